#pragma once

#include "station/boxes/ChargementGripper.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/boxes/RangementGripper.h"
#include "station/boxes/RemplissageGripper.h"
#include "station/core/FonctionsEnCours.h"
#include "station/core/Traces.h"

#include <QMetaObject>
#include <QString>

#include <optional>

class Robot;
class Station;

// The technician's gripper tools of the main window's "Gripper" tab, as the window's
// handlers: single operations sent to the gripper with their parameters asked or derived
// from the gripper's geometry, the reads of the gripper program's state and of the reply
// buffer, the endurance test of loads and stores, the manual loads and stores, the erasing of
// the gripper's contents, and the firmware update of the gripper's drive modules. Every
// message goes to the message zone; the questions to the operator interface.
//
// One tool at a time, and none while a gripper function, a carriage move or the automatic
// cycle runs (a tool started inside another's wait would take that one's reply or move the
// carriage under it): such a click is refused with one line. Only the program's launch, which
// exchanges nothing, stays available. A tool that moves boxes or the gripper clears the stop
// requests as it starts; when the emergency stop waits for its acknowledgement, the operator
// is asked first (Station::ConfirmeRedemarrageApresArretUrgence) and No starts nothing.
class OutilsGripper {
public:
    OutilsGripper(Robot& robot);
    ~OutilsGripper();
    OutilsGripper(const OutilsGripper&) = delete;
    OutilsGripper& operator=(const OutilsGripper&) = delete;

    // ---- Single operations (index 0..13: GET, PUTA, PUTE, CHECK, PUSH-PUTA, REF, NOP,
    // CALIBRATE, RESET, RELEASE, ACQUIRE, EMPTY, IDENTIFYPACK, PACKMOVEUNTIL).
    void Bt_TestFunctionGripper_Click(int index);
    static constexpr int NbFonctionsTest = 14;
    // Loads from the shelves and stores again until a cancel, an emergency stop or a failed
    // load.
    void Bt_test_Click();
    // The gripper program's state, version and drive modules, one line each.
    void Bt_LireStatusGrevon_Click();
    // A reply still waiting in the gripper library, within 500 ms.
    void Bt_lect_contenuDLL_Click();
    // Drops every reply waiting in the gripper library.
    void Bt_VideBufferGripper_Click();

    // The box-count limits: each change of one of the four texts keeps it in its range
    // (1..5, or 1 up to Txt_NbBMaxSurGripper for the limits per GET and of GETs). They run on
    // every change of the texts in the options model, by the window or by code.
    void Txt_NbBMaxSurGripper_Change();
    void Txt_NbBMaxParGetGripper_Change();
    void Txt_NbGETmaxGripper_Change();
    void Txt_NbBMaxParPUTGripper_Change();

    // ---- Manual loads and stores.
    void BT_Charge1BoiteDansGripper_Click();
    void Bt_ChargeGripperComplet_Click();
    void Bt_ChargeGripperCompletMB_Click();
    void Bt_Range1BoiteDuGripper_Click();
    void Bt_RangeTousLeGripper_Click();
    void Bt_VideCompletGripperSurZoneEject_Click();
    void Bt_EffaceGripperSeulTable_Click();

    // ---- The gripper program.
    void Bt_Lance_Prog_Grevon_Click();
    // Closes the gripper program and starts the update program beside it.
    void Bt_MAJ_FirmwareModuleGripper_Click();

    // The multi-box filling's source ("T" for the answers 1 and 3, else "E") and restock
    // filter (answers 3 and 4) from the operator's answer, already upper-cased.
    static void SourceChargementMB(const QString& reponse, QString& source, bool& reassort);

    // Whether a tool runs now.
    [[nodiscard]] bool OutilEnCours() const;

private:
    // A tool's start: refused (one line) while another long function runs; else its entry in
    // the record of running functions, held until it returns.
    [[nodiscard]] std::optional<FonctionsEnCours::Garde> Demarre();
    // The start of a tool that moves: Demarre, then the emergency acknowledgement and the stop
    // requests cleared; nothing (the entry released) when either refuses.
    [[nodiscard]] std::optional<FonctionsEnCours::Garde> DemarreEnEffacantArrets(const QString& quoi);
    void LimiteChange(const QString& nom, bool bornePropre);
    // The destination answer of the store tools ("" automatic).
    QString DemandeDestination();

    // The steps of a single operation, sharing what it sends; a false answer of a question
    // sends nothing.
    struct ParametresTest;
    // GET, PUTA, PUTE, CHECK, PUSH-PUTA: the product (sizes from the product base, or the
    // defaults, or 0 for "0"), the travel and the opening asked, the face.
    bool DemandeOperationBoite(int index, ParametresTest& p);
    void LitProduitTest(const QString& reponse, ParametresTest& p);
    // What the operation itself sets or asks (a fixed travel, the gripper's geometry, the
    // box's face, the belt's travel).
    bool ParametresSelonFonction(int index, ParametresTest& p);
    bool DemandeDeplacementTapis(ParametresTest& p);
    // The command sent, its reply and the sizes read shown.
    void EnvoieFonctionTest(int index, const ParametresTest& p);

    Robot& robot_;
    Station& station_;
    // Untagged lines.
    const AfficheurMessages Message;
    ManipulationBoites boites_;
    ChargementGripper chargement_;
    RangementGripper rangement_;
    RemplissageGripper remplissage_;
    QMetaObject::Connection limites_;
};
