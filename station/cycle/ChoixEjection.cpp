#include "station/cycle/ChoixEjection.h"

#include "station/boxes/ChargementGripper.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/cycle/ListeEjections.h"
#include "station/stock/Commandes.h"

#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// The date that stands for no expiry.
const QDate kSansPeremption(2099, 12, 31);
// What one load may hold at most, whatever the gripper takes.
constexpr qint32 kEmplacementsRangee = 10;

QString Millisecondes(double debut, double fin) { return TexteEntier(std::llround(fin - debut)); }

} // namespace

// A box of the product, as the choice reads it.
struct ChoixEjection::Candidat {
    qint32 Index = 0;
    QString Libelle, Lieu;
    qint32 PosX = 0, Largeur = 0;
    QDate Peremption;
    QDate Insertion;
    qint32 InsertionSecondes = 0;
    bool InsertionLue = false;
    QString Colonne;
    // The front box of its column, the only one taken without moving another.
    bool Devant = false;
};

ChoixEjection::ChoixEjection(Station& station, ListeEjections& liste) : OperationsStock(station), liste_(liste) {}

QString ChoixEjection::CodeSortie(const QString& nomSortie)
{
    if (nomSortie.startsWith(QLatin1Char('S')))
        return QStringLiteral("0") + nomSortie.mid(1, 1);
    return (QStringLiteral("00") + nomSortie).right(2);
}

void ChoixEjection::TraceErreur(const QString& procedure)
{
    station_.Messages().TraceErreurBase(procedure, DerniereErreur);
}

qint32 ChoixEjection::rechSiEject(qint32& indexDetail, QString& sortie, QString& libelle, QString& colonne,
                                  qint32& quantite, qint32& nbBoites)
{
    Traces& m = station_.Messages();
    const double debut = m.Chrono();
    indexDetail = 0;
    sortie.clear();
    libelle.clear();
    colonne.clear();
    quantite = 0;
    nbBoites = 0;

    Commandes commandes(station_);
    QList<LigneCommande> file;
    if (!commandes.FileEjection(file, 1)) {
        DerniereErreur = commandes.DerniereErreur;
        TraceErreur(QStringLiteral("rechSiEject"));
        return 0;
    }
    if (file.isEmpty())
        return 0;
    const LigneCommande& ligne = file.front();
    quantite = ligne.QaSortirUlmix;
    sortie = CodeSortie(ligne.NomSortieUtilise);
    indexDetail = static_cast<qint32>(ligne.IndexDetail);

    const qint32 index = ChoixBoiteAEjecter(ligne.Cip, quantite, nbBoites, libelle, colonne);
    if (index == 0) {
        indexDetail = 0;
        // A failed read says nothing of the stock: the line stays for the next call.
        if (DerniereErreur.ok()) {
            m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" le produit ") + ligne.Cip +
                                 QStringLiteral(" n'est plus dans l'ulmix --> modification de la cdeZ ") +
                                 TexteEntier(ligne.RefCdeInterne),
                             kTagEjection);
            if (!commandes.LibereLigne(ligne.IndexDetail, QStringLiteral("Err: produit absent de l'ULMIX")))
                station_.Messages().TraceErreurBase(QStringLiteral("rechSiEject"), commandes.DerniereErreur);
            liste_.MajListeCde();
        }
    }
    // A released line ends the look without its time.
    if (index != 0 && station_.Options().TraceDetaillee())
        m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" T rechSiEject =") +
                             Millisecondes(debut, m.Chrono()) + QStringLiteral("ms"),
                         kTagEjection);
    return index;
}

qint32 ChoixEjection::ChoixBoiteAEjecter(const QString& cip, qint32 quantite, qint32& nbBoites, QString& libelle,
                                         QString& colonne)
{
    DerniereErreur = {};
    nbBoites = 0;
    libelle.clear();
    colonne.clear();
    if (quantite < 1 || cip.isEmpty())
        return 0;
    Traces& m = station_.Messages();
    const double debut = m.Chrono();

    // Each candidate comes with the front box of its column (this query filters neither
    // zone nor station), read in the same statement.
    QList<Candidat> candidats;
    if (Echec(station_.BaseDAO.forEachRow(
            QStringLiteral("SELECT p.\"index\", p.Libelle, p.Lieu, p.PosX, p.Largeur, p.DatePeremption, p.DateInsertion, "
                           "(SELECT f.\"index\" FROM ULX_ListeProduits f WHERE f.Lieu = p.Lieu AND f.PosX = p.PosX "
                           "ORDER BY f.PosY, f.\"index\" LIMIT 1) "
                           "FROM ULX_ListeProduits p WHERE (p.Zone = 'T' OR p.Zone = 'E') AND p.CodeChargeur = ? "
                           "AND p.Cip = ? ORDER BY p.DatePeremption, p.\"index\""),
            {station_.NumChargeur, cip}, [&candidats](const QSqlRecord& r) {
                Candidat c;
                c.Index = Entier(r.value(0));
                c.Libelle = NzTexte(r.value(1));
                c.Lieu = NzTexte(r.value(2));
                c.PosX = Entier(r.value(3));
                c.Largeur = Entier(r.value(4));
                qint32 secondes = 0;
                if (!LitMomentBase(r.value(5), c.Peremption, secondes))
                    c.Peremption = kSansPeremption;
                c.InsertionLue = LitMomentBase(r.value(6), c.Insertion, c.InsertionSecondes);
                c.Colonne = CleColonne(r.value(2), r.value(3));
                // No row in front (a column not found) counts as in front.
                c.Devant = r.value(7).isNull() || Entier(r.value(7)) == c.Index;
                candidats << c;
                return true;
            }))) {
        TraceErreur(QStringLiteral("ChoixBoiteAEjecter"));
        return 0;
    }
    if (candidats.isEmpty())
        return 0;

    const Candidat& premier = candidats.front();
    const QDate aujourdhui = Aujourdhui();
    const qint64 joursE = aujourdhui.daysTo(premier.Peremption);
    const Candidat* choix = &premier;
    for (const Candidat& c : std::as_const(candidats)) {
        // A near expiry goes first, wherever the box stands.
        if (joursE < kJoursPeremptionProche)
            break;
        if (c.Devant) {
            choix = &c;
            break;
        }
        // Passing over a box is worth it only while the expiries stay close: a ratio of the
        // days left below 0.7 stops (whole days, compared without rounding).
        const qint64 joursC = aujourdhui.daysTo(c.Peremption);
        if (10 * joursE < 7 * joursC)
            break;
        if (premier.InsertionLue && c.InsertionLue &&
            premier.Insertion.daysTo(c.Insertion) * 86400 + c.InsertionSecondes - premier.InsertionSecondes >
                kJoursInsertion * 86400)
            break;
        TraiteEvenements();
    }

    qint32 resultat = choix->Index;
    libelle = choix->Libelle;
    colonne = choix->Colonne;
    nbBoites = 1;
    if (quantite > 1) {
        qint32 premierIndex = 0, nb = 0;
        if (!Rangee(cip, quantite, *choix, premierIndex, nb)) {
            TraceErreur(QStringLiteral("ChoixBoiteAEjecter"));
            nbBoites = 0;
            libelle.clear();
            colonne.clear();
            return 0;
        }
        if (nb > 0) {
            resultat = premierIndex;
            nbBoites = nb;
        }
        if (station_.Options().TraceDetaillee())
            m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" Id plus ancien ") + TexteEntier(choix->Index) +
                                 QStringLiteral(" IdPris=") + TexteEntier(resultat) + QStringLiteral(" x") + TexteEntier(nbBoites) +
                                 QLatin1Char(' ') + libelle + QLatin1Char(' ') + colonne + QStringLiteral(" l=") +
                                 TexteEntier(choix->Largeur),
                             QString());
    }
    if (station_.Options().TraceDetaillee())
        m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" Temps rech Index et Q à éjecter = ") +
                             Millisecondes(debut, m.Chrono()) + QStringLiteral(" ms"),
                         QString());
    return resultat;
}

bool ChoixEjection::Rangee(const QString& cip, qint32 quantite, const Candidat& choix, qint32& premier,
                           qint32& nbBoites)
{
    premier = 0;
    nbBoites = 0;
    // One load never holds more than the gripper takes in one GET: the rest of the line
    // waits for the next pass.
    const qint32 q = std::min({quantite, kEmplacementsRangee, ChargementGripper::NbMaxParGet(station_)});
    std::deque<qint32> rangee;
    bool atteinte = false;
    // Read whole before the walk: a window event handled during it may run statements of its
    // own, which a server connection cannot run while it still sends the rows.
    QList<QSqlRecord> colonne;
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT \"index\", Cip, Largeur FROM ULX_ListeProduits WHERE Lieu = ? AND PosX = ? "
                       "ORDER BY PosY, \"index\""),
        {choix.Lieu, choix.PosX}, colonne);
    if (Echec(e))
        return false;
    for (const QSqlRecord& r : std::as_const(colonne)) {
        TraiteEvenements();
        const qint32 index = Entier(r.value(0));
        if (index == choix.Index)
            atteinte = true;
        // A wider box of the product breaks the run as another product does.
        const bool identique = NzTexte(r.value(1)) == cip && Entier(r.value(2)) <= choix.Largeur;
        if (!identique) {
            if (atteinte)
                break;
            rangee.clear();
            continue;
        }
        rangee.push_back(index);
        if (static_cast<qint32>(rangee.size()) > q)
            rangee.pop_front();
        if (atteinte && static_cast<qint32>(rangee.size()) == q)
            break;
    }
    if (rangee.empty())
        return true;
    premier = rangee.front();
    nbBoites = std::min(static_cast<qint32>(rangee.size()), q);
    return true;
}
