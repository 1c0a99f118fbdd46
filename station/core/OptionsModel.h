#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// The option boxes and switches that domain code consults, keyed by the control's name.
// The window's check boxes are bound to it both ways; domain code reads it at the moment
// it decides, so a change takes effect at the next decision.
class OptionsModel : public QObject {
    Q_OBJECT
public:
    explicit OptionsModel(QObject* parent = nullptr);

    // The state of a box; a name never set reads its design default (unticked if unknown).
    [[nodiscard]] bool Value(const QString& name) const;
    // Sets a box; emits ValueChanged only when the state changes.
    void SetValue(const QString& name, bool ticked);
    // Whether the detailed trace (Chk_Trace_Detaillee) is ticked: the extra lines of the
    // sequences, the port exchanges and the timings.
    [[nodiscard]] bool TraceDetaillee() const;

    // Whether the operator may change a box (all boxes are enabled unless code says otherwise).
    [[nodiscard]] bool Enabled(const QString& name) const { return !disabled_.contains(name); }
    void SetEnabled(const QString& name, bool enabled);

    // Whether a box is shown. A hidden box keeps its state; the code that consults it decides
    // whether it acts then. All boxes are shown but the gripper's sub-switches, which only show
    // while the gripper is simulated.
    [[nodiscard]] bool Visible(const QString& name) const { return !hidden_.contains(name); }
    void SetVisible(const QString& name, bool visible);

    // The text of a text box that domain code reads (the gripper's box limits, the days between
    // two laser counts of a chute), or its design
    // default until it is set; an unknown name reads "".
    [[nodiscard]] QString Text(const QString& name) const;
    // Sets a text; emits TextChanged only when the text changes.
    void SetText(const QString& name, const QString& text);

    // The most boxes one gripper operation carries: its pack list holds five.
    static constexpr qint32 NbMaxBoitesOperationGripper = 5;
    // The gripper's box limits, Txt_NbBMaxSurGripper, Txt_NbBMaxParGetGripper,
    // Txt_NbBMaxParPUTGripper and Txt_NbGETmaxGripper, read the one way every sequence that
    // loads, fills, stores, reorganises, ejects or restocks reads them: the number the text
    // begins with (an empty or non-numeric text counts as 0) converted to a whole number,
    // halves to the even neighbour ("2.5" reads 2, "3.5" reads 4), then held within 0 ..
    // NbMaxBoitesOperationGripper, so that no request asks for more packs than it carries
    // ("8" reads 5). What a 0 means is the caller's: a load or filling takes nothing, a put
    // still takes one box, a restock still one box per product.
    [[nodiscard]] qint32 LimiteGripper(const QString& name) const;

    // The design default of a box (ticked or not when the window is built).
    [[nodiscard]] static bool DesignDefault(const QString& name);
    // The twelve option boxes saved in the settings store, in the order start-up restores them.
    static const QStringList& SavedOptionBoxes();
    // The simulation switches (never saved; unticked at every start).
    static const QStringList& SimulationSwitches();
    // The four switches that ChkSimulGlobal sets together.
    static const QStringList& MainSimulationSwitches();
    // The switches that refine the simulated gripper.
    static const QStringList& GripperSubSwitches();

signals:
    void ValueChanged(const QString& name, bool ticked);
    void EnabledChanged(const QString& name, bool enabled);
    void VisibleChanged(const QString& name, bool visible);
    void TextChanged(const QString& name, const QString& text);

private:
    // Puts name into (marque) or out of a set of exceptions (the disabled, the hidden); true
    // when that changed the set, so a state is signalled only when it changes.
    static bool MarqueException(QSet<QString>& exceptions, const QString& name, bool marque);

    QHash<QString, bool> values_;
    QHash<QString, QString> texts_;
    QSet<QString> disabled_;
    QSet<QString> hidden_;
};
