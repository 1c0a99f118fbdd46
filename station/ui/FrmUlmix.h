#pragma once

#include <QHash>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>

class QCheckBox;
class QLayout;
class QPlainTextEdit;
class QTabWidget;
class BonsLivraison;
class ContenuTampon;
class ApprentissageGeometrie;
class AccesService;
class ControlePresence;
class OutilsGeometrie;
class CycleAuto;
class SuperviseurCycle;
class EvenementsExceptionnels;
class IndicateurEjection;
class IntroductionTampon;
class InventaireLaser;
class ListeEjections;
class OutilsDeplacement;
class PanneauAutomate;
class PanneauDeplacements;
class OutilsGripper;
class OutilsLasers;
class TestsLedsTampon;
class AstucesDuJour;
class BoutonsEditions;
class PanneauxTampon;
class PlacesAutomate;
class Robot;
class Station;
class ZoneMessages;

// The station's main window: the operator's and the technician's single permanent window.
// Every control carries its station name as objectName, so code and tests find it with
// findChild. Elements of an indexed control (Lbl_GripperFace(0..2), ...) all share the
// control's name and hold their index in the dynamic property "index"; indexed() returns
// them in index order.
class FrmUlmix : public QWidget {
    Q_OBJECT
public:
    explicit FrmUlmix(Station& station, QWidget* parent = nullptr);

    Station& station() { return station_; }

    // Fixes the window's size for a screen of this free area: the design size, or larger
    // where the controls need it, within the screen. Unless done before, the window does so
    // for its own screen when it is first shown, once every control was added.
    void FixeTaille(const QSize& ecran);
    // The message zone.
    QPlainTextEdit* Fstatus() const { return fstatus_; }

    // The motion layer, which the PLC sub-tab reads its flags through; without it that
    // sub-tab reads nothing.
    void AttacheRobot(Robot& robot) { robot_ = &robot; }

    // The order list, the manual entry and the "Ejection" label follow these models; Timer1
    // ticks the indicator.
    void AttacheEjections(ListeEjections& liste, IndicateurEjection& indicateur);

    // The loading zone's message label and its keypad and delivery-note frames follow the
    // panels' model; the buttons beside the code entry and "Ordre Plateau" run its operations.
    void AttachePanneauxTampon(PanneauxTampon& panneaux);

    // The loading zone's contents list and delivery-note frame follow their models, and hand
    // them their clicks (FrmUlmixZoneChargement.cpp); the forced-storage button follows the
    // panels.
    void AttacheZoneChargement(PanneauxTampon& panneaux, ContenuTampon& contenu, BonsLivraison& bons);
    // The intake: the keypad's 18 keys in Frame_Clavier_Tampon, Enter in the code box, and
    // the window's function keys (Form_KeyDown), which act whatever control has the focus.
    void AttacheIntroductionTampon(IntroductionTampon& intro, PanneauxTampon& panneaux, BonsLivraison& bons);
    // The function keys F1 to F9, only without Shift, Ctrl or Alt.
    void Form_KeyDown(int touche, Qt::KeyboardModifiers modificateurs);

    // "inventaire physique de l'automate" counts the machine's chutes with the lasers.
    void AttacheInventaireLaser(InventaireLaser& inventaire);

    // "Contrôle présence boites sur étags" checks the shelf boxes lane by lane with the lasers.
    void AttacheControlePresence(ControlePresence& controle);

    // "Liste réserves Automate dans étag" lists the shelf products that could restock the
    // dispensing machine.
    void AttachePlacesAutomate(PlacesAutomate& places);

    // The product card behind the loading zone's card button (its closing gives the code entry
    // the focus back), and the shelf occupancy bar following the information report.
    void AttacheEditions(PanneauxTampon& panneaux);

    // The automatic cycle: its start and stop buttons, the cancel and emergency keys, the
    // shown button with its shortcut label, the duty running in blue and the status colours.
    void AttacheCycle(SuperviseurCycle& superviseur, CycleAuto& cycle);
    // The queue of exceptional events, its label and its buttons follow the model.
    void AttacheEvenementsExceptionnels(EvenementsExceptionnels& evenements);

    // The learning run of the frame "Reconnaissances" and the technician's tools around the
    // geometry and the box rows; "Vérifie la taille des goulottes automate" stays disabled.
    void AttacheApprentissage(ApprentissageGeometrie& apprentissage, OutilsGeometrie& outils);
    // The motion tools of the technical tabs: manual move, jog keys and speed, endurance
    // series, homing, special positions, controller settings and the PLC panel follow
    // station/tools.
    void AttacheOutilsDeplacement(OutilsDeplacement& outils, PanneauDeplacements& panneau, PanneauAutomate& automate);
    // The password box's service access; the message area's clear button, error list, trace
    // viewer and journal extracts; the deletion of the memorised laser detections.
    void AttacheZoneMessages(AccesService& acces, ZoneMessages& zone);
    // The "Gripper" tab's tests, loads, stores, program launch and firmware update, and its
    // box-count limit boxes; "Réglages IR Fingers" opens the finger settings window.
    void AttacheOutilsGripper(OutilsGripper& outils);
    // The laser frame's orders, read-outs, listings and calibration, and the shelf scan test,
    // on the laser chosen in Cmb_NumLaser.
    void AttacheOutilsLasers(OutilsLasers& outils);
    // The LED test frame's six buttons and the two Bre2 card buttons.
    void AttacheTestsLeds(TestsLedsTampon& tests);
    // The tips window behind "!" and AfficheAstuces; fichier gives the tips file's path.
    void AttacheAstuces(AstucesDuJour& astuces, std::function<QString()> fichier);
    // Shows the tips window, not modal (the open one brought forward).
    void AfficheAstuces();
    // The report buttons, the user manual, the parameter editor (modal) and the move graph.
    void AttacheBoutonsEditions(BoutonsEditions& boutons);

    // While the loading zone's code entry shows, actions that end give it the focus back.
    void RegleFocus();

    // The elements of an indexed control, element i at position i.
    template <class T = QWidget>
    QList<T*> indexed(const QString& name) const
    {
        QList<T*> items = findChildren<T*>(name);
        std::sort(items.begin(), items.end(), [](const T* a, const T* b) {
            return a->property("index").toInt() < b->property("index").toInt();
        });
        return items;
    }

    // Each named button runs its method of cible when clicked; the connections live as long as
    // contexte.
    template <class T>
    void RelieBoutons(const QObject* contexte, T& cible,
                      std::initializer_list<std::pair<const char*, void (std::type_identity_t<T>::*)()>> boutons)
    {
        for (const auto& [nom, action] : boutons)
            connect(findChild<QPushButton*>(QLatin1String(nom)), &QPushButton::clicked, contexte,
                    [&cible, action = action] { (cible.*action)(); });
    }

    // Each element of an indexed control runs action with its index when clicked; the
    // connections live as long as contexte.
    template <class B = QPushButton>
    void RelieIndexes(const QString& nom, const QObject* contexte, const std::function<void(int)>& action)
    {
        for (B* element : indexed<B>(nom)) {
            const int index = element->property("index").toInt();
            connect(element, &B::clicked, contexte, [action, index] { action(index); });
        }
    }

protected:
    // Focus and Enter on the manual ejection entry, clicks on the "Ejection" label.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool tailleFixee_ = false;

    QLayout* BuildTopRow();
    QWidget* BuildMessageArea();
    void BuildZoneChargement(QWidget* page);
    // The controls of the contents list and of the delivery-note frame.
    void BuildCadresZoneChargement(QWidget* page);
    void BuildCycleAuto(QWidget* page);
    void BuildTestParametres(QWidget* page);
    QTabWidget* BuildTestSubTabs(QWidget* page);
    void BuildReconnaissance(QWidget* page);
    void BuildGripper(QWidget* page);
    // The gripper test frame and the load and store frames of the "Gripper" tab.
    void RemplitCadresGripper();
    // The laser frame's selector and buttons (FrmUlmixLasers.cpp).
    void RemplitCadreLasers();
    // The LED test frame's buttons (FrmUlmixLeds.cpp).
    void RemplitCadreLedsTampon();
    void BuildEject(QWidget* page);
    void BuildInvEdition(QWidget* page);
    // The motion tools' controls in their frames (FrmUlmixDeplacements.cpp).
    void BuildOutilsDeplacement();

    // Ties every check box to the option of the same name, both ways.
    void BindOptions();
    // The text boxes domain code reads, bound to the option model both ways.
    void BindTextes();
    // Shows the carriage position and the gripper contents as the station's models change.
    void BindEtatRobot();
    // Ties the tab controls to the tabs model, both ways; the tab handlers run on every change
    // of selection, by the operator or by code.
    void BindOnglets();
    void OngletSelectionne(const QString& onglets, int onglet);
    // Lists the sound folder's files into List_Sons, the first one selected.
    void RemplitListeSons();
    // Shows the station's error list in tab 1 of the message area as it changes.
    void BindListeErreurs();

    Station& station_;
    QPlainTextEdit* fstatus_ = nullptr;
    QHash<QString, QCheckBox*> optionBoxes_;
    Robot* robot_ = nullptr;
    // What the function keys reach, once AttacheIntroductionTampon is called.
    IntroductionTampon* introduction_ = nullptr;
    PanneauxTampon* panneauxIntro_ = nullptr;
    BonsLivraison* bonsIntro_ = nullptr;
    ListeEjections* ejections_ = nullptr;
    AstucesDuJour* astuces_ = nullptr;
    std::function<QString()> fichierAstuces_;
    // "Ajout Sélection": the manual entry's controls handed to the order list and back.
    void AjoutSelectEject();
};
