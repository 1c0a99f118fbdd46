/*
 * Ties each button of the main window to a call on the report or inventory object, adding only the
 * choices that call needs. The station, reports and inventory are held by reference, so they must
 * outlive this object. Questions go through the station's operator interface and block the handler
 * until answered; refusals and failures go to the message zone. Starting a program, finding a
 * document's program and showing the parameters editor go through replaceable functions, and the
 * editor stays unset until the owner assigns it.
 */
#include "station/reports/BoutonsEditions.h"

#include "station/core/OperatorInterface.h"
#include "station/core/OptionCases.h"
#include "station/core/Parametres.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/Traces.h"
#include "station/core/Traductions.h"
#include "station/reports/Editions.h"
#include "station/startup/Demarrage.h"
#include "station/stock/Inventaire.h"

#include <QFileInfo>
#include <QProcess>

namespace {

constexpr int kMsgSeulementUlmix = 60;
constexpr int kMsgTriCip = 67;
constexpr int kMsgRobotSeul = 68;
constexpr int kMsgStocksZero = 69;

} // namespace

// The two program functions get working defaults here and may be replaced afterwards.
BoutonsEditions::BoutonsEditions(Station& station, Editions& editions, Inventaire& inventaire)
    : Lance([](const QString& programme, const QStringList& arguments) {
          // A detached program goes on running after the station ends; the result says only
          // whether it started.
          return QProcess::startDetached(programme, arguments);
      }),
      CheminExecutable([](const QString& document) { return Demarrage::CheminExecutable(document); }),
      station_(station), editions_(editions), inventaire_(inventaire)
{
}

void BoutonsEditions::message(const QString& texte) { station_.Messages().AfficheMessage(texte, QString()); }

void BoutonsEditions::Bt_Acces_Parametres_Click()
{
    // Tested before anything is saved or shown, so a refused click changes neither counters nor
    // parameters.
    if (station_.FonctionGripperEnCours) {
        message(Traces::Horodatage() +
                QStringLiteral(" fonction (ouverture param) impossible à démarrer car une fonction Gripper est en cours "
                               "*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*"));
        (void)JoueSon(station_, Son::bonjour_wav);
        return;
    }
    // The parameters read again after the editor reload the usage counters from the base:
    // the counts not yet saved are saved first.
    SauveCompteurs(station_);
    // The editor call returns once the window closes, so the reading that follows sees its edits.
    // With no editor set, the parameters are still read again.
    if (EditeurParametres)
        EditeurParametres();
    (void)station_.Params().LectureParametres();
}

// A limit of 300 lists up to 301 days; the returned short form is not used.
void BoutonsEditions::Bt_Ed_Nb_ejections_Click() { (void)editions_.EditionNbEjections(true, 300); }

void BoutonsEditions::Bt_Ed_Ref_StockMaxUlmixNonAuto_Click() { editions_.EditionRefPasEnModeAuto(); }

void BoutonsEditions::Bt_Edition_Bon_Reassort_Click()
{
    editions_.EditionBonReassort(QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("LIBELLE"));
}

void BoutonsEditions::Bt_EditionResumePositionBrelith_Ulmix_Click()
{
    const MsgAnswer r =
        station_.Operator().MsgBox(station_.Traduction().Message(kMsgSeulementUlmix), MsgButtons::YesNo);
    editions_.EditionResumePositions(r == MsgAnswer::Yes);
}

void BoutonsEditions::Bt_Infos_Click() { editions_.EditionInfos(true); }

void BoutonsEditions::Bt_InventaireInformatique_Click()
{
    OperatorInterface& op = station_.Operator();
    const Traductions& t = station_.Traduction();
    const QString tri = op.MsgBox(t.Message(kMsgTriCip), MsgButtons::YesNo) == MsgAnswer::Yes ? QStringLiteral("cip")
                                                                                               : QStringLiteral("libelle");
    const bool robotSeul =
        op.MsgBox(t.Message(kMsgRobotSeul), MsgButtons::YesNo, MsgIcon::None, QString(), 1) == MsgAnswer::Yes;
    bool stocksZero = false;
    // Asked only when the answer on the robot was not Yes, so robotSeul true goes with stocksZero
    // false.
    if (!robotSeul)
        // An empty title: the program's own.
        stocksZero = op.MsgBox(t.Message(kMsgStocksZero), MsgButtons::YesNo) == MsgAnswer::Yes;
    // The two flags are passed in the reverse order of their questions; both are bool, so the
    // compiler would accept a swap.
    inventaire_.InventaireInformatique(tri, stocksZero, robotSeul);
}

void BoutonsEditions::Bt_ManuelUtilisateur_Click()
{
    const QString manuel = station_.Params().FichierManuel;
    if (manuel.isEmpty())
        return;
    // Nothing is inserted between the two texts: one of them must carry the separator.
    const QString document = station_.RepertoireBase + manuel;
    if (!QFileInfo(document).isFile()) {
        message(Traces::Horodatage() + QStringLiteral(" Fichier ABSENT: ") + document);
        return;
    }
    const QString programme = CheminExecutable ? CheminExecutable(document) : QString();
    if (programme.isEmpty()) {
        message(Traces::Horodatage() + QStringLiteral(" Pas d'association définie ou fichier introuvable"));
        return;
    }
    message(Traces::Horodatage() + QStringLiteral(" Ouvre le manuel utilisateur"));
    // The document is one element of the argument list, so spaces in its path need no quotes.
    if (Lance && !Lance(programme, {document}))
        message(Traces::Horodatage() + QStringLiteral(" impossible de démarrer ") + programme);
}
