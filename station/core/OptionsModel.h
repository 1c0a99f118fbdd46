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

    // Whether the operator may change a box (all boxes are enabled unless code says otherwise).
    [[nodiscard]] bool Enabled(const QString& name) const { return !disabled_.contains(name); }
    void SetEnabled(const QString& name, bool enabled);

    // The design default of a box (ticked or not when the window is built).
    [[nodiscard]] static bool DesignDefault(const QString& name);
    // The twelve option boxes saved in the settings store, in the order start-up restores them.
    static const QStringList& SavedOptionBoxes();
    // The simulation switches (never saved; unticked at every start).
    static const QStringList& SimulationSwitches();

signals:
    void ValueChanged(const QString& name, bool ticked);
    void EnabledChanged(const QString& name, bool enabled);

private:
    QHash<QString, bool> values_;
    QSet<QString> disabled_;
};
