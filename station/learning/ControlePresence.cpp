#include "station/learning/ControlePresence.h"

#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/CarteLasers.h"
#include "station/motion/Robot.h"
#include "station/stock/OperationsStock.h"

#include <QSqlRecord>

#include <cmath>
#include <optional>

namespace {

const QString kTagPresence = QStringLiteral("I");
const QString kFamillePresence = QStringLiteral("I");
constexpr Son kSon = Son::TPoserLaBoiteSurEtagere_wav;
const QString kHorsZone = QStringLiteral("Err:I05-Hors Zone deplacement");
const QString kErreurMesure = QStringLiteral(" erreur mesure laser");
const QString kArretDemande = QStringLiteral("Arret demandé par utilisateur");

// What the check reads of a box row.
struct Boite {
    qint32 index = 0;
    QString Lieu, Cip, Libelle;
    qint32 PosX = 0, PosZ = 0, PosY = 0, Face = 0;
    qint32 Largeur = 0, Longueur = 0, Hauteur = 0;
};

Boite LitBoite(const QSqlRecord& r)
{
    Boite b;
    b.index = Entier(r.value(QStringLiteral("index")));
    b.Lieu = NzTexte(r.value(QStringLiteral("Lieu")));
    b.Cip = NzTexte(r.value(QStringLiteral("Cip")));
    b.Libelle = NzTexte(r.value(QStringLiteral("Libelle")));
    b.PosX = Entier(r.value(QStringLiteral("PosX")));
    b.PosZ = Entier(r.value(QStringLiteral("PosZ")));
    b.PosY = Entier(r.value(QStringLiteral("PosY")));
    b.Face = Entier(r.value(QStringLiteral("Face")));
    b.Largeur = Entier(r.value(QStringLiteral("Largeur")));
    b.Longueur = Entier(r.value(QStringLiteral("Longueur")));
    b.Hauteur = Entier(r.value(QStringLiteral("Hauteur")));
    return b;
}

// diff as a whole percentage of longueur, halves to the even neighbour.
qint64 Pourcentage(qint64 diff, qint32 longueur)
{
    return ArrondiLong(static_cast<double>(diff) * 100.0 / longueur);
}

// A signed number in a column of four; a longer one is shown whole rather than cut.
QString Signe4(qint64 v)
{
    return TexteSigne(v).leftJustified(4);
}

// One run of the check: its result, its prefix and the lane it is on.
class Passage {
public:
    Passage(Station& station, Robot& robot, CarteLasers& lasers, bool simulation)
        : station_(station), robot_(robot), lasers_(lasers), simulation_(simulation),
          prefixe_(simulation ? QStringLiteral("Simulation ") : QString())
    {
    }

    QString Execute(const QString& filtre, bool effaceListe);

private:
    // What became of a step: go on with the lane, leave the lane for the next row, or end
    // the scan (resultat_ says why).
    enum class Suite { Continue, LaneSuivante, Fin };

    void Liste(const QString& texte)
    {
        OperatorInterface& op = station_.Operator();
        op.SetListeTexte(op.ListeTexte() + texte);
    }
    Suite Lane(const Boite& b);
    // The carriage moved so that the laser looks at the box's place (dx further along X),
    // and its distance there; under ChkSimulLaser simule past the tray's edge.
    Suite Mesure(const Boite& b, qint32 laser, qint32 dx, qint32 simule, qint64& m);
    // The front box not where it is recorded: looks behind it for the box (or the back of the
    // shelf) the laser sees and deletes the boxes in front of that one, which ends the lane.
    // Continue when the laser sees none of them.
    Suite ChercheBoiteVue(const Boite& b, qint64 m, qint64 diff, qint32 profondeur);
    // The lane's boxes in front of base + 1, deleted unless in a dry run, and their lines.
    Suite Supprime(const Boite& b, qint64 m, qint64 base);
    // A box without a length: no distance can be judged against it, so the lane is left.
    Suite NonMesurable(qint32 index)
    {
        Liste(QStringLiteral(" non mesurable: longueur 0 (i=") + TexteEntier(index) + QLatin1Char(')') + CrLf());
        return Suite::LaneSuivante;
    }
    Suite Echoue(const platform::DbError& e)
    {
        resultat_ = TexteErreurBase(e, kFamillePresence);
        return Suite::Fin;
    }

    Station& station_;
    Robot& robot_;
    CarteLasers& lasers_;
    const bool simulation_;
    const QString prefixe_;
    QString resultat_ = kOk;
    QString cle_;
};

QString Passage::Execute(const QString& filtre, bool effaceListe)
{
    Traces& m = station_.Messages();
    OperatorInterface& op = station_.Operator();
    platform::Database& db = station_.BaseDAO;
    station_.ArretDemande = false;
    if (filtre.size() != 1 && filtre.size() != 3)
        return resultat_;

    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" Controle Présence boites sur étagères  filtre=") + filtre +
                         QStringLiteral("  ") + prefixe_,
                     kTagPresence);
    if (effaceListe)
        op.SetListeTexte(QString());
    op.AfficheListe();
    Liste(Traces::Horodatage() + QStringLiteral(" Controle Présence boites sur étagères  filtre=") + filtre +
          QStringLiteral("   ") + prefixe_ + CrLf());

    // A cabinet letter or a tray code picks the places that begin with it, "*" every place.
    QString sql = QStringLiteral("SELECT \"index\", Lieu, PosX, PosZ, PosY, Face, Largeur, Longueur, Hauteur, Cip, Libelle "
                                 "FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'E'");
    QVariantList params{station_.NumChargeur};
    if (filtre != QLatin1String("*")) {
        sql += QStringLiteral(" AND substr(Lieu, 1, ?) = ? COLLATE NOCASE");
        params << filtre.size() << filtre;
    }
    sql += QStringLiteral(" ORDER BY Lieu, PosX, PosY, \"index\"");
    QList<QSqlRecord> lignes;
    const platform::DbError e = db.rows(sql, params, lignes);
    if (e.failed())
        (void)Echoue(e);

    for (const QSqlRecord& r : std::as_const(lignes)) {
        const Boite b = LitBoite(r);
        // A box deleted since the rows were read (by this run or meanwhile) is no longer there
        // to check.
        QVariant existe;
        const platform::DbError ex =
            db.value(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE \"index\" = ?"), {b.index}, existe);
        if (ex.failed()) {
            (void)Echoue(ex);
            break;
        }
        if (existe.toInt() > 0) {
            const QString cle = CleColonne(b.Lieu, b.PosX);
            Suite suite = Suite::Continue;
            if (cle != cle_) {
                cle_ = cle;
                suite = Lane(b);
            }
            if (suite == Suite::Fin)
                break;
            if (suite == Suite::Continue)
                m.AfficheMessageSuite(QStringLiteral(" "), kTagPresence);
        }
        if (station_.ArretDemande) {
            resultat_ = kArretDemande;
            break;
        }
        OperationsStock::TraiteEvenements();
    }

    // However the scan ended, no laser stays on.
    (void)lasers_.CommandeLaser(0, QStringLiteral("OFF"));
    if (resultat_ != kOk) {
        m.AfficheMessageSuite(resultat_, kTagPresence);
        Liste(resultat_ + CrLf());
    }
    op.AfficheListe();
    if (!m.LigneMessageTerminee && m.EtiquetteDernierMessage == kTagPresence)
        m.AfficheMessage(QString(), kTagPresence);
    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" fin controle présence boites sur étagères  ") + filtre, kTagPresence);
    return resultat_;
}

Passage::Suite Passage::Lane(const Boite& b)
{
    Traces& m = station_.Messages();
    m.AfficheMessageSuite(b.Lieu, kTagPresence);
    Liste(FormateChamp(cle_, 9, kChampAGauche) + QLatin1Char(' ') + FormateChamp(b.Cip, 13, kChampAGauche) +
          QLatin1Char(' ') + FormateChamp(b.Libelle, 20, kChampAGauche) + QLatin1Char(' '));
    if (b.Longueur == 0)
        return NonMesurable(b.index);

    // The horizontal laser of the box's face alone.
    const qint32 laser = b.Face == 1 ? 1 : 3;
    const QString allumage = lasers_.AllumeSeul(laser);
    if (allumage != kOk) {
        resultat_ = QStringLiteral("Err:I03-defaut reponse carte control Lasers: ") + allumage;
        return Suite::Fin;
    }

    const ParamLaser& p = station_.Params().TabLasers[static_cast<std::size_t>(laser)];
    qint64 mesure = 0;
    Suite suite = Mesure(b, laser, 0, 100, mesure);
    if (suite != Suite::Continue)
        return suite;

    // From here on distances are from the tray's front edge.
    mesure -= p.DistLaserPlateau;
    qint64 diff = mesure - b.PosY;
    Liste(QStringLiteral("   ") + Signe4(Pourcentage(diff, b.Longueur)) + QStringLiteral("% (") + TexteEntier(diff) +
          QStringLiteral("mm) "));

    QVariant prof;
    platform::DbError e = station_.BaseDAO.value(
        QStringLiteral("SELECT profondeur FROM ULX_DescMeubles WHERE NomMeuble = ?"), {b.Lieu.left(1)}, prof);
    if (e.failed())
        return Echoue(e);
    const qint32 profondeur = Entier(prof);

    if (std::abs(static_cast<double>(diff) / b.Longueur) > 0.3) {
        suite = ChercheBoiteVue(b, mesure, diff, profondeur);
        if (suite != Suite::Continue)
            return suite;
    }

    // Beside the box the laser looks at the back of the shelf.
    Liste(CrLf());
    suite = Mesure(b, laser, b.Largeur / 2 + 10, 320, mesure);
    if (suite != Suite::Continue)
        return suite;
    mesure -= p.DistLaserPlateau;
    diff = mesure - profondeur;
    if (std::abs(diff) > 20) {
        station_.Messages().AfficheMessageSuite(QStringLiteral("f"), kTagPresence);
        (void)JoueSon(station_, kSon);
        Liste(QStringLiteral("    diff FOND = ") + Signe4(diff) + QStringLiteral("mm / ") + TexteEntier(profondeur) +
              QStringLiteral("mm   ") + QStringLiteral("ERREUR ") + QStringLiteral("  Ylu=") + TexteEntier(mesure) +
              QStringLiteral(" mm") + CrLf());
    }
    return Suite::Continue;
}

Passage::Suite Passage::Mesure(const Boite& b, qint32 laser, qint32 dx, qint32 simule, qint64& m)
{
    const ParamLaser& p = station_.Params().TabLasers[static_cast<std::size_t>(laser)];
    qint32 x = 0, z = 0;
    if (!PositionControleLaser(station_.Params(), laser, qint64{b.PosX} + dx, b.PosZ, x, z)) {
        resultat_ = kHorsZone;
        Liste(kHorsZone + CrLf());
        return Suite::LaneSuivante;
    }
    const QString depl = robot_.Depl.demDeplXZ(x, z, QStringLiteral("Depl.Normal"));
    if (depl != kOk) {
        // A move the operator's cancel abandoned is the cancel, not a fault of the carriage.
        resultat_ = station_.ArretDemande && !station_.ArretUrgenceDemande ? kArretDemande
                                                                             : QStringLiteral("Err:I04-") + depl;
        return Suite::Fin;
    }
    qint32 brut = 0;
    const QString mesure = lasers_.MesureLaser(laser, brut, 7);
    if (EstErreur(mesure)) {
        resultat_ = QStringLiteral("Err:I03-Defaut rep. laser ") + mesure;
        return Suite::Fin;
    }
    m = Parametres::ValeurEntiere(mesure);
    if (station_.Options().Value(QStringLiteral("ChkSimulLaser")))
        m = qint64{p.DistLaserPlateau} + simule;
    if (station_.Options().TraceDetaillee())
        station_.Messages().AfficheMessageSuite(QStringLiteral(" (") + cle_ + QStringLiteral(" m=") + TexteEntier(m) +
                                                    QStringLiteral(") "),
                                                kTagPresence);
    if (m == 0) {
        Liste(kErreurMesure + CrLf());
        return Suite::LaneSuivante;
    }
    return Suite::Continue;
}

Passage::Suite Passage::ChercheBoiteVue(const Boite& b, qint64 m, qint64 diff, qint32 profondeur)
{
    station_.Messages().AfficheMessageSuite(QStringLiteral("b"), kTagPresence);
    (void)JoueSon(station_, kSon);
    Liste(QStringLiteral("ERREUR ") + QStringLiteral("  Ylu=") + TexteEntier(m) + QStringLiteral(" Ybase=") + TexteEntier(b.PosY) +
          QStringLiteral("  L=") + TexteEntier(b.Longueur) + QStringLiteral(" H=") + TexteEntier(b.Hauteur) + QStringLiteral(" mm"));

    qint64 base = b.PosY;
    while (diff > 0) {
        OperationsStock::TraiteEvenements();
        // The next box of the lane behind base, else the back of the shelf.
        QList<QSqlRecord> suivante;
        const platform::DbError e = station_.BaseDAO.rows(
            QStringLiteral("SELECT PosY, Longueur, \"index\" FROM ULX_ListeProduits "
                           "WHERE CodeChargeur = ? AND Zone = 'E' AND Lieu = ? AND PosX = ? AND PosY > ? "
                           "ORDER BY PosY, \"index\" LIMIT 1"),
            {station_.NumChargeur, b.Lieu, b.PosX, base + 1}, suivante);
        if (e.failed())
            return Echoue(e);
        qint64 prochaine = profondeur;
        qint32 longueur = 75;
        const bool fond = suivante.isEmpty();
        if (!fond) {
            prochaine = Entier(suivante.front().value(0));
            longueur = Entier(suivante.front().value(1));
        }
        if (prochaine == 0)
            break;
        if (longueur == 0)
            return NonMesurable(Entier(suivante.front().value(2)));
        diff = m - prochaine;
        if (std::abs(static_cast<double>(diff) / longueur) <= 0.2) {
            const QString texte = prefixe_ + QStringLiteral(" valeur correcte ") + TexteEntier(Pourcentage(diff, longueur)) +
                                  QStringLiteral("% pour boite suivante, supprime les boites précedentes posY < ") +
                                  TexteEntier(base + 1);
            Liste(CrLf() + texte + CrLf());
            station_.Messages().AfficheMessage(texte, kTagPresence);
            return Supprime(b, m, base);
        }
        // The back of the shelf was the last thing to compare with: the laser sees beyond it.
        if (fond)
            break;
        base = prochaine;
    }
    return Suite::Continue;
}

Passage::Suite Passage::Supprime(const Boite& b, qint64 m, qint64 base)
{
    platform::Database& db = station_.BaseDAO;
    QList<QSqlRecord> devant;
    // The lane's boxes in front of the one seen go together or not at all; their lines say
    // what the base holds, so they wait for the commit.
    const platform::DbError e = [&]() -> platform::DbError {
        std::optional<platform::Transaction> t;
        if (!simulation_) {
            t.emplace(db);
            if (t->beginError().failed())
                return t->beginError();
        }
        platform::DbError d = db.rows(QStringLiteral("SELECT \"index\", Cip, PosY FROM ULX_ListeProduits "
                                                     "WHERE CodeChargeur = ? AND Zone = 'E' AND Lieu = ? AND PosX = ? "
                                                     "AND PosY < ? ORDER BY PosY, \"index\""),
                                      {station_.NumChargeur, b.Lieu, b.PosX, base + 1}, devant);
        if (d.failed() || simulation_)
            return d;
        for (const QSqlRecord& r : std::as_const(devant)) {
            d = db.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {r.value(0)});
            if (d.failed())
                return d;
        }
        return t->commit();
    }();
    if (e.failed())
        return Echoue(e);

    for (const QSqlRecord& r : std::as_const(devant)) {
        const QString texte = QStringLiteral(" supprime boite en trop/control Etagere i=") + NzTexte(r.value(0)) +
                              QStringLiteral(" cip=") + NzTexte(r.value(1)) + QLatin1Char(' ') + cle_ +
                              QStringLiteral(" Y=") + NzTexte(r.value(2)) + QStringLiteral(" mesureLaser=") + TexteEntier(m) +
                              QStringLiteral("mm");
        Liste(prefixe_ + texte + CrLf());
        station_.Messages().AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + prefixe_ + texte, kTagPresence);
    }
    return Suite::LaneSuivante;
}

} // namespace

QString ControlePresence::ControlePresenceBoites(const QString& filtre, bool effaceListe, bool simulation)
{
    const QString bouton = QStringLiteral("Bt_Control_PresenceBoiteSurEtagere");
    // Disabled while it runs, then as it was: a check run inside another stays disabled.
    const bool actif = station_.Options().Enabled(bouton);
    station_.Options().SetEnabled(bouton, false);
    QString resultat;
    {
        const FonctionsEnCours::Garde fonction(station_.Fonctions(), FonctionLongue::Laser);
        Passage passage(station_, robot_, lasers_, simulation);
        resultat = passage.Execute(filtre, effaceListe);
    }
    station_.Options().SetEnabled(bouton, actif);
    return resultat;
}

void ControlePresence::Bt_Control_PresenceBoiteSurEtagere_Click()
{
    const std::optional<FonctionsEnCours::Garde> fonction =
        DemarreFonctionLaser(station_, QStringLiteral("contrôle présence boites"), false);
    if (!fonction)
        return;

    OperatorInterface& op = station_.Operator();
    const QString filtre = op.InputBox(station_.Traduction().Message(53)).toUpper();
    if (filtre.isEmpty())
        return;
    const bool simulation = op.MsgBox(QStringLiteral("Voulez-vous simuler les suppressions de boites superflues ?"),
                                      MsgButtons::YesNo, MsgIcon::Exclamation) == MsgAnswer::Yes;
    (void)ControlePresenceBoites(filtre, true, simulation);
}
