/*
 * Moves the gripper's parameter record between memory and its XML file. One table pairs element
 * names with record members and drives both loading and saving, so a further length needs a
 * member, a table entry and a larger array size, while the two integers are handled by hand.
 * Loading opens the file before it enters the shared record's lock, and saving writes from a copy,
 * so other users of the record do not wait for the disk.
 */
#include "gripper/files/GripperParameter.h"

#include "gripper/files/ValueTexts.h"
#include "gripper/files/XmlFile.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace gripper {

T_SharedRecord<T_Gripper_Parameter> Global_GripperPar_Values;

namespace {

using FloatField = T_NamedField<T_Gripper_Parameter, double>;

// File order: Length is written before Height.
constexpr std::array<FloatField, 16> kFloatFields{{
    {"Clamp_Dist", &T_Gripper_Parameter::Clamp_Dist},
    {"HeadRoll_Dist", &T_Gripper_Parameter::HeadRoll_Dist},
    {"Finger_Length", &T_Gripper_Parameter::Finger_Length},
    {"C1_HomePos", &T_Gripper_Parameter::C1_HomePos},
    {"C2_HomePos", &T_Gripper_Parameter::C2_HomePos},
    {"C12_HomeOffset", &T_Gripper_Parameter::C12_HomeOffset},
    {"CB_LightBarrier_Dist", &T_Gripper_Parameter::CB_LightBarrier_Dist},
    {"CHECK_Prepare", &T_Gripper_Parameter::CHECK_Prepare},
    {"CHECK_OpenVform", &T_Gripper_Parameter::CHECK_OpenVform},
    {"CHECK_Test", &T_Gripper_Parameter::CHECK_Test},
    {"PUSH_Prepare", &T_Gripper_Parameter::PUSH_Prepare},
    {"PUSH_OpenVform", &T_Gripper_Parameter::PUSH_OpenVform},
    {"PUSH_Test", &T_Gripper_Parameter::PUSH_Test},
    {"IDENTIFY_Offset_Width", &T_Gripper_Parameter::IDENTIFY_Offset_Width},
    {"IDENTIFY_Offset_Length", &T_Gripper_Parameter::IDENTIFY_Offset_Length},
    {"IDENTIFY_Offset_Height", &T_Gripper_Parameter::IDENTIFY_Offset_Height},
}};

} // namespace

T_Grevon_GripperPar::T_Grevon_GripperPar(const QString& parameterFolder, T_SharedRecord<T_Gripper_Parameter>& values)
    : values_(values)
    , fileName_(QDir(parameterFolder).filePath(QString::fromLatin1(GripperParameterFileName)))
{
    // The order of the tests matters: a file that exists but failed to load stops at the second
    // one and is not overwritten with the values in memory. If writing a missing file fails too,
    // LastError() holds the save's message, because SaveToXML clears the load's first.
    if (!LoadFromXML(fileName_) && !QFileInfo::exists(fileName_) && SaveToXML(fileName_))
        lastError_.clear();
}

bool T_Grevon_GripperPar::LoadFromXML(const QString& fileName)
{
    lastError_.clear();
    T_XmlDocument doc;
    const T_XmlElement group = OpenValueGroup(doc, fileName, lastError_);
    if (group.IsNull())
        return false;
    T_LeafReader reader;
    // The file is already read: only its values are taken over under the record's lock.
    values_.Update([&](T_Gripper_Parameter& v) {
        reader.Integer(group, QStringLiteral("G"), v.G);
        reader.Integer(group, QStringLiteral("B"), v.B);
        for (const FloatField& f : kFloatFields)
            reader.Float(group, f.Tag(), v.*f.Member);
        // Needs both lengths from the file, so it waits for a complete load; otherwise the earlier
        // value stays. A Finger_Length of 100 and a CB_LightBarrier_Dist of 40 give 30.
        if (reader.Ok())
            v.Half_Finger_LB_Dist = (v.Finger_Length - v.CB_LightBarrier_Dist) * 0.5;
    });
    if (!reader.Ok())
        lastError_ = fileName + QStringLiteral(": ") + reader.Error();
    return reader.Ok();
}

bool T_Grevon_GripperPar::SaveToXML(const QString& fileName)
{
    lastError_.clear();
    // One copy for the whole file, so its elements belong together even if another thread updates
    // the record meanwhile.
    const T_Gripper_Parameter v = values_.Get();
    T_XmlWriter xml;
    xml.Begin(QStringLiteral("Gripper_Parameter"), QStringLiteral("String"), QStringLiteral("Grevon Null Series"));
    xml.Leaf(QStringLiteral("G"), QStringLiteral("Integer"), IntegerText(v.G));
    xml.Leaf(QStringLiteral("B"), QStringLiteral("Integer"), IntegerText(v.B));
    // Two decimals limit what survives a save and reload: 12.345 is written as 12.35.
    for (const FloatField& f : kFloatFields)
        xml.Leaf(f.Tag(), QStringLiteral("Float"), FixedFloatText(v.*f.Member, 2));
    xml.End();
    return xml.Save(fileName, lastError_);
}

} // namespace gripper
