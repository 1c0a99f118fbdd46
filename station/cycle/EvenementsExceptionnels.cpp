/*
 * Keeps a list of text items with one selected entry and a coloured label, builds items from
 * operator entries and the base, and carries out an item handed to it. An item is its own command:
 * a leading keyword gives the action, and fixed character positions hold its arguments, so the
 * builders and ExecuteEvenementExceptionnel must keep the same layout. Running an item does not
 * take it off the list; that is a separate call which compares the text. Results come back as
 * text, with a database failure also given apart in erreur.
 */
#include "station/cycle/EvenementsExceptionnels.h"

#include "station/boxes/ManipulationBoites.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/InventaireLaser.h"
#include "station/motion/Robot.h"
#include "station/stock/PlacesAutomate.h"

#include <QSqlRecord>

namespace {

// Passed only by the absolute move; the other messages here use the empty tag given to Message in
// the constructor.
const QString kTagEvenements = QStringLiteral("C");
const QString kInconnue = QStringLiteral("Err:XXX inconnue");
const QString kAnnulation = QStringLiteral("Err:XXX annulation demandée");
const QString kAjout = QStringLiteral(" ajout Events : ");

// The cabinet letters "*" stands for in the recognition builder.
const QString kMeubles = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789");

// The characters of an item from position debut (counted from 1) on, at most longueur of
// them (-1: to the end); whatever lies beyond the item's end is no character of it.
QString CaracteresItem(const QString& item, qsizetype debut, qsizetype longueur = -1)
{
    // With "Inven. A01" and debut 8, mid starts at offset 7 and gives "A01".
    return item.mid(debut - 1, longueur);
}

} // namespace

EvenementsExceptionnels::EvenementsExceptionnels(Station& station, Robot& robot)
    : station_(station), robot_(robot), Message(station.Messages(), QString(), AfficheurMessages::Heure::Avant)
{
}

// ------------------------------------------------------------------ the list and the label

void EvenementsExceptionnels::Selectionne(int index)
{
    // An index outside the list counts as no selection, so selection_ is either -1 or a valid
    // position when an item is read through it.
    const int selection = index >= 0 && index < items_.size() ? index : -1;
    if (selection == selection_)
        return;
    selection_ = selection;
    emit SelectionChanged();
}

// Appends at the end with no check for duplicates: the same item asked for twice stands twice in
// the list.
void EvenementsExceptionnels::Ajoute(const QString& message, const QString& item)
{
    Message(message);
    items_.append(item);
    emit ItemsChanged();
}

// The index must be valid, which both callers ensure first. Removing an entry ahead of the
// selected one shifts it: with 3 selected, removing 1 leaves 2 selected, still the same item.
void EvenementsExceptionnels::Retire(int index)
{
    items_.removeAt(index);
    emit ItemsChanged();
    // The selection stays on its item; the removed one leaves none.
    if (selection_ == index)
        selection_ = -1;
    else if (selection_ > index)
        --selection_;
    else
        return;
    emit SelectionChanged();
}

// The list can change between reading its front item and removing it, so the text is compared
// first. If another item now stands in front, or the list is empty, nothing is removed.
void EvenementsExceptionnels::RetirePremierSi(const QString& texte)
{
    if (!items_.isEmpty() && items_.front() == texte)
        Retire(0);
}

// Text and colour are both stored before the single signal, so a listener never sees the new text
// with the old colour.
void EvenementsExceptionnels::AfficheLibelle(const QString& texte, quint32 couleur)
{
    libelle_ = texte;
    couleurLibelle_ = couleur;
    emit LibelleChanged();
}

void EvenementsExceptionnels::Lst_Events_Exceptionnels_DblClick()
{
    if (selection_ < 0)
        return;
    // The text is read for the message before Retire, which changes both the list and the
    // selection.
    Message(QStringLiteral(" suppr. EVENTS: ") + items_.at(selection_));
    Retire(selection_);
}

void EvenementsExceptionnels::Bt_Supp_All_Events_Click()
{
    items_.clear();
    emit ItemsChanged();
    Selectionne(-1);
}

// ------------------------------------------------------------------ the builders

QString EvenementsExceptionnels::Saisie(int message)
{
    // Upper case because the builders compare the entry with codes case-sensitively: "a01" has to
    // match "A01".
    return station_.Operator().InputBox(station_.Traduction().Message(message), QString(), QString()).toUpper();
}

// Reads the plateaux of this station's cabinets of one type, a cabinet being matched by the first
// character of the plateau code. False means a failed statement, already traced under the caller's
// name; no matching plateau is still true, with an empty list.
bool EvenementsExceptionnels::Plateaux(const QString& typeMeuble, const QString& procedure, QList<Plateau>& plateaux)
{
    plateaux.clear();
    QList<QSqlRecord> lignes;
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT p.CodePlateau, p.posXgauche, p.posXdroit, p.posZgauche, p.posZdroit "
                       "FROM ULX_DescPlateaux p INNER JOIN ULX_DescMeubles m "
                       "ON substr(p.CodePlateau, 1, 1) = m.NomMeuble "
                       "WHERE m.typeMeuble = ? AND m.CodeChargeur = ? ORDER BY p.CodePlateau"),
        {typeMeuble, station_.NumChargeur}, lignes);
    if (e.failed()) {
        station_.Messages().TraceErreurBase(procedure, e);
        return false;
    }
    for (const QSqlRecord& r : lignes)
        plateaux.append({NzTexte(r.value(0)), Entier(r.value(1)), Entier(r.value(2)), Entier(r.value(3)),
                         Entier(r.value(4))});
    return true;
}

void EvenementsExceptionnels::Bt_Ajout_Event_ControleEtagere_Click()
{
    if (station_.UtilisateurSav.isEmpty()) {
        Message(QStringLiteral(" ***** Vous n'avez pas le droit d'utiliser cette fonction (controle "
                               "étagère), vous devez être un utilisateur identifié *****"));
        JoueSon(station_, Son::FinCyCleAutomatique);
        return;
    }
    const QString saisie = Saisie(50);
    // One character is a cabinet or "*", three are a full plateau code. Any other length, an empty
    // entry included, ends without a message.
    if (saisie.size() != 1 && saisie.size() != 3)
        return;
    QList<Plateau> plateaux;
    if (!Plateaux(QStringLiteral("E"), QStringLiteral("Bt_Ajout_Event_ControleEtagere_Click"), plateaux))
        return;
    for (const Plateau& p : plateaux) {
        // One prefix test serves both lengths: "B" takes each plateau of cabinet B, "B02" that
        // plateau. The keyword and its space fill nine characters, so the code starts at position
        // 10, where the execution reads it.
        if (saisie == QLatin1String("*") || p.Code.startsWith(saisie))
            Ajoute(kAjout + QStringLiteral("controle étagère ") + p.Code, QStringLiteral("CtrlEtg. ") + p.Code);
        OperationsStock::TraiteEvenements();
    }
}

void EvenementsExceptionnels::Bt_Ajout_Events_Inventaire_Click()
{
    const QString procedure = QStringLiteral("Bt_Ajout_Events_Inventaire_Click");
    const QString saisie = Saisie(51);
    if (saisie.isEmpty())
        return;

    // The length of the entry decides what it names: one or three characters a cabinet or plateau,
    // five a chute, anything else a product. A product code of one or three characters therefore
    // cannot be entered here.
    if (saisie.size() == 1 || saisie.size() == 3) {
        QList<Plateau> plateaux;
        if (!Plateaux(QStringLiteral("A"), procedure, plateaux))
            return;
        // A plateau whose corners are not all learnt has no chute the laser could find.
        for (const Plateau& p : plateaux) {
            if ((saisie == QLatin1String("*") || p.Code.startsWith(saisie)) && p.posXgauche > 0 && p.posXdroit > 0 &&
                p.posZgauche > 0 && p.posZdroit > 0)
                Ajoute(kAjout + QStringLiteral("inventaire ") + p.Code, QStringLiteral("Inven. ") + p.Code);
            OperationsStock::TraiteEvenements();
        }
        return;
    }

    if (saisie.size() == 5) {
        QList<QSqlRecord> goulottes;
        const platform::DbError e = station_.BaseDAO.rows(
            QStringLiteral("SELECT CodeGoulotte FROM ULX_DescGoulottes WHERE CodeGoulotte = ? LIMIT 1"), {saisie},
            goulottes);
        if (e.failed()) {
            station_.Messages().TraceErreurBase(procedure, e);
            return;
        }
        if (!goulottes.isEmpty()) {
            Ajoute(kAjout + QStringLiteral("inventaire ") + saisie, QStringLiteral("Inven. ") + saisie);
            return;
        }
        // No return here: a five-character entry that is no known chute is still tried as a
        // product code below.
        Message(kAjout + saisie + QStringLiteral(" n'est pas une goulotte valide pour l'ulmix"));
    }

    // Anything else names a product, as scanned or typed.
    CodeBarreLu code;
    code.CodeLu = saisie;
    const QString cip = CodesBarres::DecodeCodeBarre(code);
    PlacesAutomate places(station_);
    qint32 stock = 0, capacite = 0, nbGoulottes = 0, face = 0, capaciteValide = 0, nbValides = 0, sommeMini = 0;
    bool sousMini = false;
    (void)places.CalculPlacesDispoAutomate(cip, stock, capacite, nbGoulottes, face, capaciteValide, nbValides,
                                           sousMini, sommeMini);
    // Tested before the chute count, which would otherwise stay at zero after a failed read and
    // report the product as absent from the machine.
    if (places.DerniereErreur.failed()) {
        station_.Messages().TraceErreurBase(procedure, places.DerniereErreur);
        return;
    }
    // The decoded code is queued, not the raw entry, since the inventory later matches its target
    // against the chutes' products.
    if (nbGoulottes >= 1)
        Ajoute(kAjout + QStringLiteral("inventaire ") + cip, QStringLiteral("Inven. ") + cip);
    else
        Message(kAjout + cip +
                QStringLiteral(" n'est pas un produit dans l'automate (avec une goulotte ulmix valide)"));
}

void EvenementsExceptionnels::Bt_Ajout_Events_RecoGoulX_Click()
{
    const QString saisie = Saisie(52);
    if (saisie.isEmpty())
        return;
    QList<Plateau> plateaux;
    if (!Plateaux(QStringLiteral("A"), QStringLiteral("Bt_Ajout_Events_RecoGoulX_Click"), plateaux))
        return;
    for (const Plateau& p : plateaux) {
        const QString meuble = p.Code.left(1);
        // The empty test matters because contains() is true for an empty string. "*" covers only
        // the characters of kMeubles, so a plateau starting with 0 is left out of it, though "0"
        // typed alone would select it.
        const bool choisi = (saisie == QLatin1String("*") && !meuble.isEmpty() && kMeubles.contains(meuble)) ||
                            (saisie.size() == 1 && meuble == saisie) || (saisie.size() == 3 && p.Code == saisie);
        // The code is padded to five characters, so "A01" gives "A01  " before " noclear". The
        // execution reads three characters from position 8 and looks for the word anywhere in the
        // item.
        if (choisi)
            Ajoute(kAjout + QStringLiteral("recherche positions goulottes sur plateau: ") + p.Code,
                   QStringLiteral("Rgoul. ") + (p.Code + QStringLiteral("     ")).left(5) +
                       QStringLiteral(" noclear"));
        OperationsStock::TraiteEvenements();
        // A stop request ends the adding only; the plateaux already queued stay in the list.
        if (station_.ArretDemande)
            break;
    }
}

void EvenementsExceptionnels::Bt_Ajout_Events_Control2000_Click()
{
    // Coordinates are zero-padded to five digits because they are read by position: x at 11 to 15,
    // the slash at 16, z at 17 to 21.
    Ajoute(kAjout + QStringLiteral("position 2000/2000"), QStringLiteral("PositAbs. 02000/02000"));
}

void EvenementsExceptionnels::Bt_Ajout_Events_Pos_Repos_Click()
{
    ManipulationBoites boites(robot_);
    ManipulationBoites::PositionSpeciale repos;
    // False is a failed statement and is traced; a read that succeeds without usable coordinates
    // is caught by the range test below.
    if (!boites.LitPositionSpeciale(QStringLiteral("%REPO-01"), QStringLiteral("g.CodeGoulotte"), repos)) {
        station_.Messages().TraceErreurBase(QStringLiteral("Bt_Ajout_Events_Pos_Repos_Click"), boites.DerniereErreur);
        return;
    }
    const qint32 x = repos.PosX;
    const qint32 z = repos.PosZ;
    // The item holds five digits per axis: a position beyond them is no place to send the
    // carriage to, as one cut to its last five digits would be the wrong one.
    constexpr qint32 kMax = 99999;
    if (x <= 0 || z <= 0 || x > kMax || z > kMax) {
        Message(QStringLiteral(" position repos inconnue"));
        return;
    }
    // Pads by prefixing zeros and keeping the last five characters: 1234 becomes "000001234", then
    // "01234". The words added after z lie beyond position 21 and are not read as coordinates.
    const auto cinqChiffres = [](qint32 v) { return (QStringLiteral("00000") + QString::number(v)).right(5); };
    Ajoute(kAjout + QStringLiteral("position repos ") + QString::number(x) + QLatin1Char('/') + QString::number(z),
           QStringLiteral("PositAbs. ") + cinqChiffres(x) + QLatin1Char('/') + cinqChiffres(z) +
               QStringLiteral(" position de repos"));
}

// ------------------------------------------------------------------ running an item

QString EvenementsExceptionnels::ExecuteEvenementExceptionnel(const QString& item, platform::DbError& erreur)
{
    // Cleared first so that a failure left by an earlier item is not taken for this one's.
    erreur = {};
    // An earlier cancel does not stop the event. The emergency flag is the operator's to clear
    // through the acknowledged restart: an event after the emergency key ends at its first move.
    station_.ArretDemande = false;
    if (item.isEmpty())
        return kOk;
    // Keywords are recognised in any case, but the arguments are cut from the item as it was
    // written.
    const QString mot = item.toUpper();
    if (mot.left(6) == QLatin1String("INVEN."))
        return Inventaire(CaracteresItem(item, 8).trimmed(), erreur);
    if (mot.left(6) == QLatin1String("RGOUL.")) {
        // This step is a callable that may not be set; the item then ends with an error text while
        // erreur stays ok.
        if (!ReconnaissanceGoulottesPlateau)
            return QStringLiteral("Err:G99-reconnaissance des goulottes non disponible");
        // The learning layer answers with text only: its own database error is read from it.
        const QString r = ReconnaissanceGoulottesPlateau(CaracteresItem(item, 8, 3).trimmed(),
                                                         !mot.contains(QLatin1String("NOCLEAR")), false);
        erreur = ErreurBaseDuTexte(r);
        return r;
    }
    if (mot.left(8) == QLatin1String("CTRLETG.")) {
        if (!ControlePresenceBoites)
            return QStringLiteral("Err:I99-controle présence boites non disponible");
        // The word SIMUL anywhere in the item turns on the last argument; the builder above does
        // not write it.
        const QString r = ControlePresenceBoites(CaracteresItem(item, 10, 3).trimmed(), false,
                                                 mot.contains(QLatin1String("SIMUL")));
        erreur = ErreurBaseDuTexte(r);
        return r;
    }
    if (mot.left(9) == QLatin1String("POSITABS."))
        return PositionAbsolue(item);
    return kInconnue;
}

QString EvenementsExceptionnels::Inventaire(const QString& cible, platform::DbError& erreur)
{
    if (cible.isEmpty())
        return kOk;
    QList<GoulotteProduit> goulottes;
    const platform::DbError e = GoulottesProduitsPresents(station_.BaseDAO, goulottes);
    if (e.failed()) {
        erreur = e;
        return TexteErreurBase(e, QStringLiteral("I"));
    }
    // Stays "inconnue" when no chute matches the target. One counted chute turns it into Ok, even
    // if its answer was a failure InventaireBloque does not hold as blocking: the walk goes on to
    // the next.
    QString resultat = kInconnue;
    for (const GoulotteProduit& g : goulottes) {
        if (g.Designee(cible)) {
            const QString r = station_.InventaireGoulotteLaser(g.Cip, g.Posit, false);
            // A count the base refused to keep stops the walk as a blocking failure does: the
            // chutes after it would be counted on records already out of step.
            erreur = ErreurBaseDuTexte(r);
            if (erreur.failed())
                return r;
            // A count the operator's cancel abandoned (its move stopped) is the cancel, not a
            // failure of the board or the carriage that would hold the queue.
            if (station_.ArretDemande)
                return kAnnulation;
            if (InventaireBloque(r))
                return r;
            resultat = kOk;
        }
        // Looked at for chutes outside the target too, so a long walk without any match can still
        // be cancelled.
        if (station_.ArretDemande)
            return kAnnulation;
        OperationsStock::TraiteEvenements();
    }
    return resultat;
}

QString EvenementsExceptionnels::PositionAbsolue(const QString& item)
{
    // For "PositAbs. 02000/02000" this reads "02000" twice, giving x and z of 2000.
    const qint32 x = Parametres::ValeurEntiere(CaracteresItem(item, 11, 5));
    const qint32 z = Parametres::ValeurEntiere(CaracteresItem(item, 17, 5));
    const QString r = robot_.Depl.demDeplXZ(x, z, QStringLiteral("Depl.Normal"));
    if (r != kOk) {
        Message(QStringLiteral(" Erreur-défaut positionnement (") + r + QLatin1Char(')'), kTagEvenements);
        return r;
    }
    Message(QStringLiteral(" ") + r + QStringLiteral("   tempo de 5s......"), kTagEvenements);
    // The five-second wait comes only after a successful move; a failed one has already returned
    // its answer.
    station_.Messages().Attente(5000);
    return kOk;
}
