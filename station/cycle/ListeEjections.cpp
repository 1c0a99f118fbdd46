/*
 * Keeps the operator's list of open ejection lines and turns an entered code or chosen product
 * into a manual order. An entry goes from AjoutSelectEject to AjoutDemandeEjection, which looks
 * for the boxes, writes the order through Commandes and leaves its reference in derniereRef_.
 * After an order is added, a line deleted or old orders purged, the list is rebuilt from the order
 * tables rather than patched. That rebuild also watches refAnnoncee_, the order last announced to
 * the operator, so this reference must be cleared or set in step with the message.
 */
#include "station/cycle/ListeEjections.h"

#include "station/core/CodesBarres.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QSqlRecord>

#include <cmath>
#include <limits>

namespace {

// IndicateurEjection tests the same tab with its own literals, so the name and the index must
// change in both places.
const QString kOnglets = QStringLiteral("SSTab_Msgs");
constexpr int kOngletEjections = 2;

QString G(const QString& texte, int largeur)
{
    return FormateChamp(texte, largeur, QStringLiteral("G"));
}

qint32 QuantiteSaisie(const QString& texte)
{
    // With the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    const double v = std::nearbyint(Parametres::ValeurNumerique(texte));
    // A quantity beyond any stock is kept within the column's range rather than wrapped.
    if (v > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (v < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    // Converting a double outside the range of qint32 is undefined in C++, so both bounds come
    // first: 3000000000 has already returned 2147483647.
    return static_cast<qint32>(v);
}

} // namespace

ListeEjections::ListeEjections(Station& station)
    : station_(station), Message(station.Messages(), kTagEjection, AfficheurMessages::Heure::Avant)
{
}

// Traces the failure and builds the text that AjoutDemandeEjection returns in place of "Ok".
QString ListeEjections::erreurBase(const QString& procedure, const platform::DbError& e)
{
    station_.Messages().TraceErreurBase(procedure, e);
    return QStringLiteral("Err:A99-") + e.text;
}

QString ListeEjections::TexteLigne(const LigneCommande& l)
{
    // The pattern fills the 8 characters of its column, as in "05 14:30"; a line without a valid
    // date gets a blank field, so the columns after it stay aligned.
    const QString date = l.DateReception.isValid() ? l.DateReception.toString(QStringLiteral("dd HH:mm")) : QString();
    return G(date, 8) + QLatin1Char('|') + G(QString::number(l.RefCdeInterne), 7) + QLatin1Char('|') +
           G(l.NumTransaction, 8) + QLatin1Char('|') + G(QString::number(l.QaSortirUlmix), 2) + QStringLiteral("x ") +
           G(l.Cip, 13) + QLatin1Char('|') + G(l.Libelle, 25) + QLatin1Char('|') + G(l.NomSortieUtilise, 3) +
           QLatin1Char('|') + G(l.EtatDemande, 20) + QLatin1Char('|') + QString::number(l.LigAtraiterPar) +
           QStringLiteral("| ");
}

QString ListeEjections::TexteProduit(const QString& libelle, const QString& cip, qint32 nbBoites, bool fgAutomate)
{
    return G(libelle, 30) + QLatin1Char(' ') + G(cip, 13) + QStringLiteral(" x") + G(QString::number(nbBoites), 3) +
           QLatin1Char(' ') + (fgAutomate ? QStringLiteral("a") : QStringLiteral(" "));
}

QString ListeEjections::CipDuProduit(const QString& item)
{
    // Matches the layout of TexteProduit: the label takes positions 0 to 29, a space position 30,
    // the code 31 to 43. A change of width there must be made here too. A text too short, or no
    // product chosen, gives an empty code, which AjoutSelectEject answers with a message.
    return item.mid(31, 13).trimmed();
}

void ListeEjections::MAJ_list_Ejection_PrgUlmix()
{
    // Progress mark quoted in the failure trace: a read that fails is reported with EtatAvance=1.
    int etatAvance = 0;
    Message(QStringLiteral(" mise à jour liste des produits à éjecter de l'ULMIX"));
    lignes_.clear();
    etatAvance = 1;
    Commandes commandes(station_);
    QList<LigneCommande> ouvertes;
    const bool lu = commandes.LignesOuvertes(ouvertes);
    if (lu) {
        etatAvance = 2;
        bool annonceeAttend = false;
        for (const LigneCommande& l : ouvertes) {
            // The detail index and the order reference are kept beside the text, so a deletion
            // does not have to parse the displayed line.
            lignes_ << LigneListeEjection{TexteLigne(l), l.IndexDetail, l.RefCdeInterne};
            // An order can have several lines, as for a whole shelf; it still waits while one of
            // them is open.
            annonceeAttend = annonceeAttend || l.RefCdeInterne == refAnnoncee_;
        }
        etatAvance = 3;
        // The boxes announced have left (or their lines were deleted): the message says so
        // instead of announcing them still.
        if (refAnnoncee_ != 0 && !annonceeAttend) {
            msgSaisie_ = codeAnnonce_ + QStringLiteral(" éjectée par le cycle automatique");
            refAnnoncee_ = 0;
            emit SaisieChanged();
        }
    }
    if (!lu) {
        // The list stays as far as it was filled: empty here.
        const platform::DbError& e = commandes.DerniereErreur;
        station_.Messages().AfficheMessage(Traces::Horodatage(false) +
                                               QStringLiteral(" Erreur dans MAJ_list_Ejection_PrgUlmix n° ") +
                                               QString::number(e.number) + QLatin1Char(' ') + e.text +
                                               QStringLiteral(" [EtatAvance=") + QString::number(etatAvance) +
                                               QLatin1Char(']'),
                                           QString());
        // After a failed read the tab, its title and the announcement stay as they were: an empty
        // list here does not mean that the boxes have left.
        emit ListeChanged();
        return;
    }
    OngletsModel& onglets = station_.Onglets();
    if (lignes_.isEmpty()) {
        onglets.SetVisible(kOnglets, kOngletEjections, false);
        emit ListeChanged();
    } else {
        onglets.SetVisible(kOnglets, kOngletEjections, true);
        // The tab in front is noted, the ejection tab is selected while the new title and list are
        // signalled, then the noted tab comes back, so the operator's view is kept.
        const int courant = onglets.Courant(kOnglets);
        onglets.Selectionne(kOnglets, kOngletEjections);
        // The bare title is saved once and each count is added to it; otherwise a list going from
        // 3 lines to 2 would end in "(3) (2)".
        if (titreSauve_.isEmpty())
            titreSauve_ = titreOnglet_;
        titreOnglet_ = titreSauve_ + QStringLiteral(" (") + QString::number(lignes_.size()) + QLatin1Char(')');
        emit ListeChanged();
        onglets.Selectionne(kOnglets, courant);
    }
    OperationsStock::TraiteEvenements();
}

void ListeEjections::MajListeCde()
{
    MAJ_list_Ejection_PrgUlmix();
    // The text returned by this refresh goes to the messages here, whereas adding an order or
    // purging drops it.
    station_.Messages().AfficheMessage(station_.Freres().RafraichitListeCdes(), QString());
}

void ListeEjections::SupprimeLigneListe(int ligne)
{
    // A double click with no line selected deletes nothing.
    if (ligne < 0 || ligne >= lignes_.size())
        return;
    // A copy, so the text, index and reference do not depend on lignes_, which is cleared at each
    // rebuild.
    const LigneListeEjection choisie = lignes_.at(ligne);
    Message(QStringLiteral(" suppression Eject de : ") + choisie.texte, QString());
    SupprimeLigneEjection(choisie.indexDetail);
    // A line of the boxes announced deleted: nothing is announced any more.
    if (choisie.refCde == refAnnoncee_) {
        // Cleared before the rebuild below, which would otherwise find the order gone and announce
        // it as ejected by the cycle.
        refAnnoncee_ = 0;
        msgSaisie_.clear();
        emit SaisieChanged();
    }
    MAJ_list_Ejection_PrgUlmix();
}

// A failure is only traced. SupprimeLigneListe then reads the tables again, so a line still open
// there shows again.
void ListeEjections::SupprimeLigneEjection(qint64 indexDetail)
{
    Commandes commandes(station_);
    if (!commandes.SupprimeLigneEjection(indexDetail))
        station_.Messages().TraceErreurBase(QStringLiteral("SupprimeLigneEjection"), commandes.DerniereErreur);
}

void ListeEjections::ChargeListeProduits()
{
    produits_.clear();
    // Read whole before the walk: a window event handled during it may run statements of its
    // own, which a server connection cannot run while it still sends the rows.
    QList<QSqlRecord> lignes;
    // The zone is part of the grouping, so one product can give several items: two boxes in zone E
    // and three in zone T make an item x2 and an item x3.
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT Cip, Libelle, count(\"index\"), FgAutomate, Zone FROM ULX_ListeProduits "
                       "WHERE CodeChargeur = ? AND (Zone = 'E' OR Zone = 'T' OR Zone = 'G') "
                       "GROUP BY CodeChargeur, Zone, Cip, Libelle, FgAutomate ORDER BY Libelle, Zone, Cip"),
        {station_.NumChargeur}, lignes);
    for (const QSqlRecord& r : std::as_const(lignes)) {
        produits_ << TexteProduit(NzTexte(r.value(1)), NzTexte(r.value(0)), Entier(r.value(2)),
                                  Entier(r.value(3)) != 0);
        OperationsStock::TraiteEvenements();
    }
    station_.Messages().TraceErreurBase(QStringLiteral("CmbProdAeject"), e);
    emit ProduitsChanged();
}

void ListeEjections::ChargeListeSorties()
{
    sorties_.clear();
    sortieSelectionnee_ = -1;
    QList<QSqlRecord> lignes;
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT Sortie, [vol-maxi1boite], sortieSiExclusion FROM [base SORTIES] ORDER BY rowid"), {},
        lignes);
    for (const QSqlRecord& r : std::as_const(lignes)) {
        const QString sortie = NzTexte(r.value(0));
        if (!sortie.isEmpty()) {
            sorties_ << sortie.toUpper();
            // The station never redirects an order: it only warns that some exit would.
            if (!NzTexte(r.value(2)).isEmpty() && NzVar(r.value(1)).toDouble() > 0)
                sortiesEnRouge_ = true;
        }
        OperationsStock::TraiteEvenements();
    }
    station_.Messages().TraceErreurBase(QStringLiteral("ChargeListeSorties"), e);
    // A default exit that is not in the list gives -1, raised to 0 to select the first exit; an
    // empty list keeps -1.
    if (!sorties_.isEmpty())
        sortieSelectionnee_ = std::max(0, static_cast<int>(sorties_.indexOf(station_.Params().SortieParDefaut)));
    emit SortiesChanged();
}

QString ListeEjections::AjoutDemandeEjection(const QString& code, qint32& quantite, QString& sortie)
{
    CodeBarreLu lu;
    lu.CodeLu = code;
    const QString cip = CodesBarres::DecodeCodeBarre(lu);
    if (sortie.isEmpty())
        sortie = station_.Params().SortieParDefaut;

    Commandes commandes(station_);
    QList<BoiteCommandable> boites;
    if (!commandes.BoitesCommandables(cip, false, boites))
        return erreurBase(QStringLiteral("AjoutDemandeEjection"), commandes.DerniereErreur);
    // A separate copy, because a shelf order goes to the default exit while the caller's sortie
    // keeps the exit chosen.
    QString sortieCommande = sortie;
    QList<QPair<QString, qint32>> lignes;
    QStringList libelles;
    if (!boites.isEmpty()) {
        // However many boxes are found, the product makes one order line: four boxes in stock and
        // a quantity of 2 give a single line of 2.
        lignes << qMakePair(boites.front().Cip, quantite);
        libelles << boites.front().Libelle;
    } else if (cip.size() == 3) {
        // Not a product in stock: a shelf name, every box of it to the default exit.
        if (!commandes.BoitesCommandables(cip, true, boites))
            return erreurBase(QStringLiteral("AjoutDemandeEjection"), commandes.DerniereErreur);
        if (!boites.isEmpty()) {
            quantite = 1;
            sortieCommande = station_.Params().SortieParDefaut;
            // One line of quantity 1 per box, so a shelf of 12 boxes gives 12 lines. The labels
            // are added in the same order because the message loop below reads both lists with one
            // index.
            for (const BoiteCommandable& b : boites) {
                lignes << qMakePair(b.Cip, 1);
                libelles << b.Libelle;
            }
        }
    }
    if (lignes.isEmpty())
        return QStringLiteral("Err:A01-boite pas en stock");

    qint64 ref = 0;
    if (!commandes.AjouteCommandeManuelle(Maintenant(), sortieCommande, lignes, ref))
        return erreurBase(QStringLiteral("AjoutDemandeEjection"), commandes.DerniereErreur);
    // The method answers with a text, so the reference reaches AjoutSelectEject through this
    // member.
    derniereRef_ = ref;
    for (qsizetype i = 0; i < lignes.size(); ++i)
        Message(QStringLiteral(" ajout Eject: ") + QString::number(lignes.at(i).second) + QStringLiteral("x ") +
                lignes.at(i).first + QStringLiteral("  ") + libelles.at(i));
    MAJ_list_Ejection_PrgUlmix();
    (void)station_.Freres().RafraichitListeCdes();
    return QStringLiteral("Ok");
}

void ListeEjections::AjoutSelectEject(SaisieEjection& saisie)
{
    QString code;
    // A typed code wins over a chosen product, which then stays selected for a later entry.
    if (!saisie.code.isEmpty()) {
        code = saisie.code;
        saisie.code.clear();
    } else {
        code = CipDuProduit(saisie.produit);
        // Filled again when the product list next gets the focus.
        saisie.produit.clear();
        produits_.clear();
        emit ProduitsChanged();
    }
    if (code.isEmpty()) {
        msgSaisie_ = QStringLiteral(" *********  Vous devez commencer par taper un CIP ou selectionner un produit  **********");
    } else {
        qint32 quantite = QuantiteSaisie(saisie.quantite);
        // The exit chosen stays as it is in the list whatever exit the order went to.
        QString sortie = saisie.sortie;
        derniereRef_ = 0;
        // Adding the order rebuilds the list; with no reference set, that rebuild cannot report an
        // earlier order as ejected. The new reference is taken only after "Ok".
        refAnnoncee_ = 0;
        if (AjoutDemandeEjection(code, quantite, sortie) == QLatin1String("Ok")) {
            msgSaisie_ = code + QStringLiteral(" cette boite sera éjecter par le cycle automatique");
            refAnnoncee_ = derniereRef_;
            codeAnnonce_ = code;
        } else {
            msgSaisie_ = code + QStringLiteral(" ** Ce PRODUIT n'est pas éjectable de l'ULMIX **");
            JoueSon(station_, Son::ProduitNonEjectable);
        }
    }
    saisie.quantite = QStringLiteral("1");
    emit SaisieChanged();
}

void ListeEjections::PurgeDemandesEjection(qint32 jours)
{
    Message(QStringLiteral(" Efface de la base toutes les demandes d'éjection > ") + QString::number(jours) +
            QStringLiteral(" jour(s)"));
    Commandes commandes(station_);
    QList<qint64> refs;
    // The limit keeps the time of day: 7 days asked on the 20th at 14:00 gives the 13th at 14:00.
    bool ok = commandes.EntetesAnterieurs(Maintenant().addDays(-jours), refs);
    // The first failure ends the loop and skips the step after it, so DerniereErreur still
    // describes that failure when it is traced.
    for (qsizetype i = 0; ok && i < refs.size(); ++i) {
        ok = commandes.SupprimeEntete(refs.at(i));
        OperationsStock::TraiteEvenements();
    }
    int orphelines = 0;
    if (ok) {
        // Runs after the headers are deleted, so that lines left without one by the loop can be
        // removed as well.
        ok = commandes.SupprimeLignesOrphelines(orphelines);
        OperationsStock::TraiteEvenements();
    }
    if (!ok)
        station_.Messages().TraceErreurBase(QStringLiteral("PurgeDemandesEjection"), commandes.DerniereErreur);
    // Done even after a failure, since some headers may already be gone.
    MAJ_list_Ejection_PrgUlmix();
    (void)station_.Freres().RafraichitListeCdes();
}
