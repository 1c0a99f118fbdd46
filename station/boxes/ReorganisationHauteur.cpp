/*
 * Moves groups of boxes from the shelves to trays with less usable height when the height saved
 * reaches a given gain. A call first stores what the gripper holds, then works through a list of
 * columns: it reads the front boxes, looks for a place, loads them and stores them again. The
 * list, its position and its gain outlive the call, so one stopped by a warning or an error
 * resumes at the entry it had not finished. In simulation, moves are searched and counted but not
 * carried out.
 */
#include "station/boxes/ReorganisationHauteur.h"

#include "station/boxes/ManipulationBoites.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"
#include "station/stock/CedePlace.h"

#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace {

const QString kTagReorganisation = QStringLiteral("O");

// A tray must be this much higher than the gain to be worth listing: no box is lower.
constexpr qint32 kHauteurMinBoite = 22;

} // namespace

// The front boxes of one column that one GET may take together.
struct ReorganisationHauteur::Colonne {
    // Front box first, all of one product, width and height, which lets Essaie shrink the group
    // from the back just by lowering its count.
    std::vector<BoiteARanger> boites;
    // Read from the front box only, like lieu, and taken as valid for the whole group.
    qint32 face = 0;
    QString lieu;
};

ReorganisationHauteur::ReorganisationHauteur(Robot& robot, ManipulationBoites& boites)
    : OperationsStock(robot.station, QStringLiteral("B")),
      Message(station_.Messages(), kTagReorganisation, AfficheurMessages::Heure::Avant), boites_(boites),
      chargement_(robot), rangement_(robot, boites), places_(robot.station)
{
}

// Essaie builds one log line out of several of these calls and ends it with FinLigne when the
// column is dealt with.
void ReorganisationHauteur::Suite(const QString& texte)
{
    station_.Messages().AfficheMessageSuite(texte, kTagReorganisation);
}

void ReorganisationHauteur::FinLigne()
{
    station_.Messages().AfficheMessage(QString(), kTagReorganisation);
}

// gain is also an output: the caller gets the value raised to at least 0. The comparison with
// gain_ comes before that, so after a list made for 0, a call with -5 lists the shelves again,
// while the next one, now holding 0, resumes.
QString ReorganisationHauteur::OptimiseRangementHauteur(qint32& gain, bool simulation, bool relance, qint32& deplacees)
{
    DerniereErreur = {};
    // A cancel left from an earlier sequence must not stop this one; an emergency stays.
    station_.ArretDemande = false;
    deplacees = 0;
    if (gain_ != gain || relance) {
        liste_.clear();
        index_ = 0;
    }
    gain = std::max(gain, 0);
    Message(QStringLiteral(" lance Optimisation pour un gain minimum de ") + TexteEntier(gain) + QStringLiteral(" mm"));

    // The duration of a call whose initial storing failed counts from the call's start.
    double debut = station_.Messages().Chrono();
    const QString resultat = optimise(gain, simulation, deplacees, debut);

    if (station_.Options().TraceDetaillee())
        Message(QStringLiteral(" Status de fin fonction Optimisation= ") + resultat);
    // Rounds to tenths of a second: 12345 ms gives 123.45, then 123, then 12.3 s.
    const double secondes = std::round((station_.Messages().Chrono() - debut) / 100.0) / 10.0;
    Message(QLatin1Char(' ') + TexteEntier(deplacees) + QStringLiteral(" boites déplacées en ") + QString::number(secondes) +
                QStringLiteral(" s"),
            QString());
    return resultat;
}

// Leaves the position unchanged when it stops on a warning or an error, which is how the next call
// finds the same entry again. debut is moved past the initial storing, so that the duration covers
// the moves alone.
QString ReorganisationHauteur::optimise(qint32 gain, bool simulation, qint32& deplacees, double& debut)
{
    const QString initial = RangementInitial(simulation);
    if (!initial.isEmpty())
        return initial;

    debut = station_.Messages().Chrono();
    if (liste_.empty()) {
        if (!ConstruitListe(gain))
            return ResultatEchec(DerniereErreur);
        index_ = 0;
        // Recorded only once the list is built, so that gain_ describes the list that is kept.
        gain_ = gain;
        if (station_.Options().TraceDetaillee())
            station_.Messages().AfficheMessage(
                QString::number(std::llround(station_.Messages().Chrono() - debut)) + QStringLiteral(" ms"), QString());
    }

    const auto nb = static_cast<qint32>(liste_.size());
    // i counts from 1 and index_ is the last entry done: with 4 done, the loop starts at 5 and
    // reads liste_[4].
    for (qint32 i = index_ + 1; i <= nb; ++i) {
        const PlaceReorganisation place = liste_[static_cast<std::size_t>(i - 1)];
        if (place.Lieu.isEmpty())
            continue;
        QString avertissement;
        // Checked between columns, before anything is loaded, so a stop noticed here leaves no
        // group on its way.
        if (!Arret(avertissement))
            return ResultatEchec(DerniereErreur);
        if (!avertissement.isEmpty())
            return avertissement;
        const QString fin = Essaie(i, place, gain, simulation, deplacees);
        if (!fin.isEmpty())
            return fin;
        // Reached only when Essaie ended normally; a column that ended in an error stays listed
        // and is tried again.
        liste_[static_cast<std::size_t>(i - 1)].Lieu.clear();
        index_ = i;
        TraiteEvenements();
    }
    // Exhausted: the next call lists the shelves again.
    liste_.clear();
    index_ = 0;
    return kOk;
}

// An empty return means go on. A simulation leaves the gripper's boxes where they are.
QString ReorganisationHauteur::RangementInitial(bool simulation)
{
    if (simulation) {
        Message(QStringLiteral(" Simulation Rangement initial du gripper"));
        return {};
    }
    Message(QStringLiteral(" Rangement initial du gripper"));
    return RangeGripper(QString(), QStringLiteral("Err:B01-Optimise(Range initial) "));
}

// Only an answer that EstErreur recognises is reported, under the caller's own prefix and with the
// storing's database error. Other answers, warnings included, give an empty string and let the
// sequence continue.
QString ReorganisationHauteur::RangeGripper(const QString& exclus, const QString& erreur)
{
    TourRangement tour;
    tour.TraceReponses = true;
    const QString reponse = rangement_.RangeToutLeGripper(QString(), exclus, tour);
    return EstErreur(reponse) ? Enveloppe(erreur + reponse, rangement_.DerniereErreur) : QString();
}

// The query filters on the tray alone, the loop on the column's lowest box. For a gain of 30,
// trays from 52 mm are read; a tray of 60 with a lowest box of 40 leaves 20 and is dropped, one of
// 80 with a box of 45 leaves 35 and is listed.
bool ReorganisationHauteur::ConstruitListe(qint32 gain)
{
    station_.Messages().AfficheMessage(QStringLiteral(" generation de la liste des produits en facade..."), QString());
    liste_.clear();
    QList<QSqlRecord> lignes;
    // The lowest trays first: a column moved off a high tray never makes a lower entry useless.
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT p.Lieu, p.PosX, Min(t.HauteurUtile) AS MinDeHauteurUtile, "
                           "Min(p.Hauteur) AS MinDehauteur "
                           "FROM ULX_ListeProduits p INNER JOIN ULX_DescPlateaux t ON p.Lieu = t.CodePlateau "
                           "WHERE p.Zone = 'E' AND p.CodeChargeur = ? GROUP BY p.Lieu, p.PosX "
                           "HAVING Min(t.HauteurUtile) >= ? ORDER BY Min(t.HauteurUtile), p.Lieu, p.PosX"),
            {station_.NumChargeur, gain + kHauteurMinBoite}, lignes)))
        return false;
    for (const QSqlRecord& r : std::as_const(lignes)) {
        PlaceReorganisation p{NzTexte(r.value(0)), Entier(r.value(1)), Entier(r.value(2)), Entier(r.value(3))};
        // Once NbMaxPlaces is reached further rows are ignored; given the sort, those are the
        // highest trays.
        if (p.MinDeHauteurUtile - p.MinDehauteur >= gain && static_cast<qint32>(liste_.size()) < NbMaxPlaces)
            liste_.push_back(std::move(p));
        TraiteEvenements();
    }
    return true;
}

// False means a database error. A stop request comes back as true with a text in avertissement, so
// the caller has to test both.
bool ReorganisationHauteur::Arret(QString& avertissement)
{
    // Matched by position with the members of TextesCedePlace, which is why B15 stands second
    // despite its number.
    static const TextesCedePlace textes{
        QStringLiteral("Avt:B11-Optimise(Annul. demandée)"), QStringLiteral("Avt:B15-Optimise(plus de cycle auto)"),
        QStringLiteral("Avt:B12-Optimise(Ejection A faire)"), QStringLiteral("Avt:B13-Optimise(Rgt A faire)"),
        QStringLiteral("Avt:B14-Organise(fonction décoché)")};
    platform::DbError e;
    if (!AvertissementCedePlace(station_, QStringLiteral("Chk_AutoReorganisation"), textes, avertissement, e))
        return !Echec(e);
    return true;
}

bool ReorganisationHauteur::LitColonne(const PlaceReorganisation& place, Colonne& c)
{
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT \"index\", Cip, Longueur, Largeur, Hauteur, Face, Lieu, PosX FROM ULX_ListeProduits "
                           "WHERE Lieu = ? AND PosX = ? AND CodeChargeur = ? AND Zone = 'E' ORDER BY PosY, \"index\""),
            {place.Lieu, place.PosX, station_.NumChargeur}, lignes)))
        return false;
    const OptionsModel& o = station_.Options();
    const qint32 parGet = o.LimiteGripper(QStringLiteral("Txt_NbBMaxParGetGripper"));
    const qint32 surGripper = o.LimiteGripper(QStringLiteral("Txt_NbBMaxSurGripper"));
    for (const QSqlRecord& r : std::as_const(lignes)) {
        BoiteARanger b;
        b.Index = Entier(r.value(0));
        b.Cip = NzTexte(r.value(1));
        b.Longueur = Entier(r.value(2));
        b.Largeur = Entier(r.value(3));
        b.Hauteur = Entier(r.value(4));
        if (!c.boites.empty()) {
            const BoiteARanger& avant = c.boites.back();
            // A box that differs ends the group even if matching ones follow, since those stand
            // behind it.
            if (b.Largeur != avant.Largeur || b.Cip != avant.Cip || b.Hauteur != avant.Hauteur)
                break;
        } else {
            c.face = Entier(r.value(5));
            c.lieu = CleColonne(r.value(6), r.value(7));
        }
        c.boites.push_back(b);
        // The front box is always read; with a limit of 0 the load then refuses it.
        const auto n = static_cast<qint32>(c.boites.size());
        // The smaller limit wins: with 4 per GET and 3 on the gripper, reading stops at 3.
        if (n >= parGet || n >= surGripper)
            break;
    }
    return true;
}

// Counts all of the product's shelf boxes of this station, not just the column's; face is 0 when
// there are none.
bool ReorganisationHauteur::FaceMajoritaire(const QString& cip, qint32& face)
{
    QVariant v;
    if (Echec(station_.BaseDAO.value(QStringLiteral("SELECT Face FROM ULX_ListeProduits "
                                                    "WHERE CodeChargeur = ? AND Cip = ? AND Zone = 'E' "
                                                    "GROUP BY Face ORDER BY count(\"index\") DESC, Face LIMIT 1"),
                                     {station_.NumChargeur, cip}, v)))
        return false;
    face = v.isValid() ? Entier(v) : 0;
    return true;
}

// The first character of the place code names the cabinet: tray A12 belongs to cabinet A. The
// height comes from the tray and the face from the cabinet, hence two queries. If one fails, both
// outputs keep their former values.
bool ReorganisationHauteur::Plateau(const QString& lieu, qint32& hauteurUtile, qint32& face)
{
    QVariant h, f;
    if (Echec(station_.BaseDAO.value(
            QStringLiteral("SELECT HauteurUtile FROM ULX_DescPlateaux WHERE CodePlateau = ? LIMIT 1"), {lieu}, h)) ||
        Echec(station_.BaseDAO.value(
            QStringLiteral("SELECT Face FROM ULX_DescMeubles WHERE NomMeuble = ? AND CodeChargeur = ? LIMIT 1"),
            {lieu.left(1), station_.NumChargeur}, f)))
        return false;
    hauteurUtile = Entier(h);
    face = Entier(f);
    return true;
}

// An empty return means the column is dealt with, moved or not; a text ends the whole call. The
// full group is tried first, then one box fewer as long as no place is found: if 3 boxes fit
// nowhere but 2 do, the third stays on its shelf.
QString ReorganisationHauteur::Essaie(qint32 i, const PlaceReorganisation& place, qint32 gain, bool simulation,
                                      qint32& deplacees)
{
    Colonne c;
    if (!LitColonne(place, c))
        return ResultatEchec(DerniereErreur);
    // The boxes may have left since the list was made, as it can be older than this call; such an
    // entry is simply passed.
    if (c.boites.empty()) {
        FinLigne();
        return {};
    }
    const BoiteARanger& premiere = c.boites.front();
    auto count = static_cast<qint32>(c.boites.size());
    const qint32 ecart = place.MinDeHauteurUtile - place.MinDehauteur;
    station_.Messages().AfficheMessageSuite(Traces::Horodatage() + QLatin1Char(' ') + TexteEntier(i) + QLatin1Char('/') +
                                                TexteEntier(static_cast<qint32>(liste_.size())) + QStringLiteral(" test ") +
                                                TexteEntier(count) + QStringLiteral("x ") + premiere.Cip + QLatin1Char(' ') +
                                                c.lieu + QStringLiteral(" (d=") + TexteEntier(ecart) + QStringLiteral(") ..."),
                                            kTagReorganisation);
    qint32 face = c.face;
    for (;;) {
        qint32 majoritaire = 0;
        if (!FaceMajoritaire(premiere.Cip, majoritaire))
            return ResultatEchec(DerniereErreur);
        // The search is then asked for the face where most of the product's shelf boxes stand,
        // even if this column is on the other one.
        if (majoritaire != face) {
            Suite(QStringLiteral(" (ChgFace)"));
            face = majoritaire;
        }
        QString cible, zoneCible;
        qint32 x = 0, z = 0;
        const bool trouve = places_.RechPlaceRangement(QStringLiteral("E"), count, c.boites, face, c.lieu, cible,
                                                       zoneCible, x, z, false);
        if (places_.DerniereErreur.failed())
            return ResultatEchec(places_.DerniereErreur);
        qint32 a = 0, b = 0;
        if (trouve && !Plateau(cible, a, b))
            return ResultatEchec(DerniereErreur);

        // The gain is the difference between the two trays, not the room above the box. From a
        // tray of 100 mm with a gain of 30, one of 65 saves 35 and is taken, one of 75 saves 25
        // and is not. A height or face of 0 rules the place out.
        if (trouve && a > 0 && b > 0 && place.MinDeHauteurUtile - a >= gain) {
            Suite(QStringLiteral(" Mouvement de ") + TexteEntier(count) + QStringLiteral(" bte(s) h=") + TexteEntier(premiere.Hauteur) +
                  QLatin1Char(' ') + place.Lieu + QLatin1Char('(') + TexteEntier(place.MinDeHauteurUtile) + QStringLiteral("mm)") +
                  QStringLiteral(" --> ") + cible + QLatin1Char('(') + TexteEntier(a) + QStringLiteral("mm)"));
            if (simulation) {
                Suite(QStringLiteral(" (Simulation)"));
                // No row is changed in this branch, so the columns that follow are judged as if
                // these boxes had not moved.
                deplacees += count;
            } else {
                QList<qint32> index, faces;
                for (qint32 j = 0; j < count; ++j) {
                    index << c.boites[static_cast<std::size_t>(j)].Index;
                    // The boxes are loaded for the face of the target cabinet, not for the one
                    // they are picked from.
                    faces << b;
                }
                bool largeurIncorrecte = false, nombreIncorrect = false;
                const QString charge =
                    chargement_.ChargeNBoitesDansGripper(count, index, faces, largeurIncorrecte, nombreIncorrect);
                // Counted and deleted: the GET's boxes, fewer than the column read when a
                // limit was lowered meanwhile.
                index.resize(std::min<qsizetype>(index.size(), chargement_.NbBoitesGET()));
                if (charge == kOk) {
                    Message(QStringLiteral(" Rangement de boite(s) contenu sur le gripper"), QString());
                    // The storing receives the column just left as exclus, but not cible, so it
                    // settles on the final place itself.
                    const QString range = RangeGripper(c.lieu, QStringLiteral("Err:B03-Optimise(Range) "));
                    if (!range.isEmpty())
                        return range;
                    deplacees += static_cast<qint32>(index.size());
                } else if (charge.startsWith(QStringLiteral("Avt:X23"))) {
                    // The boxes of this GET are not where their rows say: they go, and
                    // whatever the gripper may hold goes to the bin.
                    for (const qint32 indexBoite : std::as_const(index)) {
                        boites_.SupprimeBoite(indexBoite, QStringLiteral(" car absent sur l'étagere"));
                        if (boites_.DerniereErreur.failed())
                            return ResultatEchec(boites_.DerniereErreur);
                    }
                    // After the emptying the flow reaches the normal exit: the column counts as
                    // done but adds nothing to deplacees.
                    QString poubelle;
                    const QString vide = boites_.VideGripperDansPoubelle(true, poubelle);
                    if (vide != kOk)
                        return Enveloppe(QStringLiteral("Err:B04-Optimise(vide) ") + vide, boites_.DerniereErreur);
                } else {
                    // A plain warning from the load also becomes an error here and ends the call,
                    // unlike in a gripper filling, where it only stops the loop.
                    return Enveloppe(QStringLiteral("Err:B02-Optimise(Charg.) ") + charge, chargement_.DerniereErreur);
                }
            }
        } else if (trouve) {
            Suite(QStringLiteral(" pas de meilleur place (G=") + TexteEntier(place.MinDeHauteurUtile - a) + QStringLiteral("mm)"));
        } else {
            Suite(QStringLiteral(" pas d'autre place"));
        }

        // A place found ends the attempts even if it saved too little height; only a missing place
        // leads to a smaller group, and a single box is the last try.
        if (trouve || count < 2) {
            FinLigne();
            return {};
        }
        --count;
        Suite(QStringLiteral(" essaye avec ") + TexteEntier(count) + QStringLiteral("..."));
    }
}

