#include "station/core/OptionsModel.h"

#include "station/core/Parametres.h"

#include <QStringList>

#include <algorithm>

namespace {

struct OptionDefault {
    const char* name;
    bool ticked;
};

// Design states of the boxes, as the window is drawn.
constexpr OptionDefault kDefaults[] = {
    {"Chk_RefusRefAucuneGoulValide", true},
    {"Chk_Confirm_Creat_New_Ref", true},
    {"Chk_Control_dim_Boites", true},
    {"Chk_AutoriseRefDifferenteMemeEtagere", false},
    {"Chk_Sens_Intro_ZoneTampon", false},
    {"Chk_UsePUTA3", false},
    {"Chk_ControlNbBoitesSurGET", true},
    {"Chk_AllumeLedsARbrelithSiPasUlmix", true},
    {"Chk_AutoriseMultiCipSurGripper", true},
    {"Chk_ConfirmeValidationClgRapide", false},
    {"Chk_AutoriseReserveBrelith", true},
    {"Chk_AutoriseReserveExterne", true},
};

// The automatic cycle's boxes (not saved): restarted after an error, the gripper emptied
// before it starts, its everyday duties ticked, the reorganisation and the demonstrations not.
constexpr OptionDefault kDefautsCycle[] = {
    {"ChkAutoRestartSurErreur", true},
    {"ChkVideGripperAvantDepartCycle", true},
    {"ChkAutoExeCdeExt", true},
    {"ChkAutoEventsExceptionnel", true},
    {"ChkAutoRangeBoiteDuTampon", true},
    {"ChkAutoReassortInterneAutomate", true},
    {"ChkAutoInventaireAutomate", true},
    {"ChkAutoPositionRepos", true},
};

// The PLC's flag boxes: hold positions and multi-positioning on the PLC, and the program's
// own repeated positioning, all ticked as drawn.
constexpr OptionDefault kDefautsAutomate[] = {
    {"Chk_AutoriseMaintientPositions", true},
    {"Chk_AutoriseMultiPositionnement", true},
    {"Chk_AutoriseMultiPositionnementVB", true},
};

} // namespace

OptionsModel::OptionsModel(QObject* parent) : QObject(parent)
{
    for (const QString& name : GripperSubSwitches())
        hidden_.insert(name);
    // Kept from an older order list; a click only refreshes the list.
    // Ticked as drawn, though nothing reads it, so it is not among the saved option boxes.
    hidden_.insert(QStringLiteral("Chk_QueEjectNonTraite"));
    values_.insert(QStringLiteral("Chk_QueEjectNonTraite"), true);
    // The running state of the cycle: shown, never changed by the operator.
    disabled_.insert(QStringLiteral("ChkCycleAuto"));
    // The demonstration from the shelves to the loading zone is not offered.
    for (const char* nom : {"ChkAutoDemoEtagVersTampon", "Txt_NbCycleDemo"}) {
        hidden_.insert(QString::fromLatin1(nom));
        disabled_.insert(QString::fromLatin1(nom));
    }
}

bool OptionsModel::Value(const QString& name) const
{
    const auto it = values_.constFind(name);
    if (it != values_.cend())
        return it.value();
    return DesignDefault(name);
}

bool OptionsModel::TraceDetaillee() const
{
    return Value(QStringLiteral("Chk_Trace_Detaillee"));
}

void OptionsModel::SetValue(const QString& name, bool ticked)
{
    const bool before = Value(name);
    values_.insert(name, ticked);
    if (before != ticked)
        emit ValueChanged(name, ticked);
}

bool OptionsModel::MarqueException(QSet<QString>& exceptions, const QString& name, bool marque)
{
    if (exceptions.contains(name) == marque)
        return false;
    if (marque)
        exceptions.insert(name);
    else
        exceptions.remove(name);
    return true;
}

void OptionsModel::SetEnabled(const QString& name, bool enabled)
{
    if (MarqueException(disabled_, name, !enabled))
        emit EnabledChanged(name, enabled);
}

void OptionsModel::SetVisible(const QString& name, bool visible)
{
    if (MarqueException(hidden_, name, !visible))
        emit VisibleChanged(name, visible);
}

QString OptionsModel::Text(const QString& name) const
{
    const auto it = texts_.constFind(name);
    if (it != texts_.cend())
        return it.value();
    // Most boxes on the gripper, per GET, per PUT, and GETs per filling.
    static const QStringList cinq{QStringLiteral("Txt_NbBMaxSurGripper"), QStringLiteral("Txt_NbBMaxParGetGripper"),
                                  QStringLiteral("Txt_NbBMaxParPUTGripper"), QStringLiteral("Txt_NbGETmaxGripper")};
    if (cinq.contains(name))
        return QStringLiteral("5");
    // Days since a chute's last laser count before the cycle counts it again.
    if (name == QLatin1String("Txt_NbJoursInventaireAutomate"))
        return QStringLiteral("10");
    // Loads of one demonstration run, and the height in mm a reorganisation must gain.
    if (name == QLatin1String("Txt_NbCycleDemo"))
        return QStringLiteral("10");
    if (name == QLatin1String("Txt_ParamAutoReorganisation"))
        return QStringLiteral("20");
    return QString();
}

void OptionsModel::SetText(const QString& name, const QString& text)
{
    const bool change = Text(name) != text;
    texts_.insert(name, text);
    if (change)
        emit TextChanged(name, text);
}

qint32 OptionsModel::LimiteGripper(const QString& name) const
{
    return std::clamp(Parametres::ValeurEntiere(Text(name)), 0, NbMaxBoitesOperationGripper);
}

bool OptionsModel::DesignDefault(const QString& name)
{
    for (const auto& d : kDefaults)
        if (name == QLatin1String(d.name))
            return d.ticked;
    for (const auto& d : kDefautsCycle)
        if (name == QLatin1String(d.name))
            return d.ticked;
    for (const auto& d : kDefautsAutomate)
        if (name == QLatin1String(d.name))
            return d.ticked;
    return false;
}

const QStringList& OptionsModel::SavedOptionBoxes()
{
    static const QStringList names = [] {
        QStringList l;
        for (const auto& d : kDefaults)
            l << QString::fromLatin1(d.name);
        return l;
    }();
    return names;
}

const QStringList& OptionsModel::SimulationSwitches()
{
    static const QStringList names =
        QStringList{QStringLiteral("ChkSimulGlobal")} + MainSimulationSwitches() + GripperSubSwitches();
    return names;
}

const QStringList& OptionsModel::MainSimulationSwitches()
{
    static const QStringList names = {QStringLiteral("ChkSimulGripper"), QStringLiteral("ChkSimulDeplXZ"),
                                      QStringLiteral("ChkSimulLaser"), QStringLiteral("ChkSimulLedsChg")};
    return names;
}

const QStringList& OptionsModel::GripperSubSwitches()
{
    static const QStringList names = {QStringLiteral("ChkSimulGetNoBox"),
                                      QStringLiteral("ChkSimulPUTerreurSeparation"),
                                      QStringLiteral("ChkSimulErreurMesure")};
    return names;
}
