#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The option boxes and switches that domain code consults, keyed by the control's name.
// The window's check boxes are bound to it both ways; domain code reads it at the moment
// it decides, so a change takes effect at the next decision.
class OptionsModel : public QObject {
    Q_OBJECT
public:
    explicit OptionsModel(QObject* parent = nullptr);

    // The state of a box; a name never set reads its design default (unticked if unknown).
    bool Value(const QString& name) const;
    // Sets a box; emits ValueChanged only when the state changes.
    void SetValue(const QString& name, bool ticked);

    // The design default of a box (ticked or not when the window is built).
    static bool DesignDefault(const QString& name);
    // The twelve option boxes saved in the settings store, in the order start-up restores them.
    static const QStringList& SavedOptionBoxes();
    // The simulation switches (never saved; unticked at every start).
    static const QStringList& SimulationSwitches();

signals:
    void ValueChanged(const QString& name, bool ticked);

private:
    QHash<QString, bool> values_;
};
