/*
 * Turns measurement records into a fixed 108-byte block and into an XML file, and back again. Two
 * field tables drive both forms: the order of their rows sets the byte offsets, and their names
 * are the XML tags. Record IDs equal the index in the array, so adding, saving and loading all
 * count from 0. Saving builds the whole document in memory and goes to the file only when no
 * record was refused, while loading gathers errors record by record and keeps what it could read.
 */
#include "gripper/files/XMLDatabase.h"

#include "gripper/files/ValueTexts.h"
#include "gripper/files/XmlFile.h"
#include "gripper/records/LittleEndian.h"

#include <bit>

namespace gripper {

namespace {

using FlagField = T_NamedField<T_MeasData, bool>;
using ValueField = T_NamedField<T_MeasData, double>;

// Row i is byte OffFlags + i of the block, so B2_Active, row 5, is byte 25. Reordering rows
// changes the layout for whoever shares the block, and renaming one makes existing files fail to
// load that flag.
constexpr std::array<FlagField, 6> kFlags{{
    {"StateActive", &T_MeasData::StateActive},
    {"FB_Active", &T_MeasData::FB_Active},
    {"F1_Active", &T_MeasData::F1_Active},
    {"F2_Active", &T_MeasData::F2_Active},
    {"B1_Active", &T_MeasData::B1_Active},
    {"B2_Active", &T_MeasData::B2_Active},
}};

// Row i takes the eight bytes from OffPositions + 8 * i: Current_F1, row 3, starts at 28 + 24 =
// 52.
constexpr std::array<ValueField, 10> kValues{{
    {"Position_FB", &T_MeasData::Position_FB},
    {"Current_FB", &T_MeasData::Current_FB},
    {"Position_F1", &T_MeasData::Position_F1},
    {"Current_F1", &T_MeasData::Current_F1},
    {"Position_F2", &T_MeasData::Position_F2},
    {"Current_F2", &T_MeasData::Current_F2},
    {"Position_B1", &T_MeasData::Position_B1},
    {"Current_B1", &T_MeasData::Current_B1},
    {"Position_B2", &T_MeasData::Position_B2},
    {"Current_B2", &T_MeasData::Current_B2},
}};

const QString kMessung = QStringLiteral("Messung");

} // namespace

// ---------------------------------------------------------------- T_MeasData

T_MeasData::Bytes T_MeasData::Encode() const
{
    // Zero-filled so that the two padding bytes, 26 and 27, have a fixed value and not whatever
    // was in memory.
    Bytes out{};
    le::PutI32(out.data(), ID);
    le::PutU64(out.data() + OffTimestamp, std::bit_cast<std::uint64_t>(Timestamp));
    le::PutI32(out.data() + OffState, State);
    le::PutI32(out.data() + OffOperation, Operation);
    for (std::size_t i = 0; i < kFlags.size(); ++i)
        out[OffFlags + i] = this->*kFlags[i].Member ? 1 : 0;
    for (std::size_t i = 0; i < kValues.size(); ++i)
        le::PutU64(out.data() + OffPositions + 8 * i, std::bit_cast<std::uint64_t>(this->*kValues[i].Member));
    return out;
}

T_MeasData T_MeasData::Decode(std::span<const std::uint8_t, Size> in)
{
    T_MeasData m;
    m.ID = le::GetI32(in.data());
    m.Timestamp = std::bit_cast<double>(le::GetU64(in.data() + OffTimestamp));
    m.State = le::GetI32(in.data() + OffState);
    m.Operation = le::GetI32(in.data() + OffOperation);
    // Any nonzero byte counts as true, so a flag byte of 255 is encoded again as 1.
    for (std::size_t i = 0; i < kFlags.size(); ++i)
        m.*kFlags[i].Member = in[OffFlags + i] != 0;
    for (std::size_t i = 0; i < kValues.size(); ++i)
        m.*kValues[i].Member = std::bit_cast<double>(le::GetU64(in.data() + OffPositions + 8 * i));
    return m;
}

// ---------------------------------------------------------------- TXMLDatabase

bool TXMLDatabase::Reset()
{
    items_.Reset();
    return true;
}

bool TXMLDatabase::AddMeasurement(const T_MeasData& record)
{
    // Taken before Append raises the count: the first record gets ID 0, the second ID 1.
    const std::int32_t id = items_.Count();
    items_.Append(record).ID = id;
    return true;
}

bool TXMLDatabase::SaveToXML(const QString& fileName)
{
    lastError_.clear();
    QStringList errors;
    T_XmlWriter xml;
    for (std::int32_t i = 0; i < items_.Count(); ++i) {
        const T_MeasData& m = items_.Items()[static_cast<std::size_t>(i)];
        xml.BeginRecord(kMessung, i);
        const auto timestamp = DateTimeText(m.Timestamp);
        // The loop goes on after a bad time stamp so that one call reports them all. The empty
        // text below only fills the place in a document that is then not saved.
        if (!timestamp)
            errors.append(QStringLiteral("Messung %1: time stamp %2 is no date").arg(i).arg(m.Timestamp));
        xml.Leaf(QStringLiteral("Timestamp"), QStringLiteral("TDateTime"), timestamp.value_or(QString()));
        xml.Leaf(QStringLiteral("State"), QStringLiteral("Integer"), IntegerText(m.State));
        xml.Leaf(QStringLiteral("Operation"), QStringLiteral("Integer"), IntegerText(m.Operation));
        xml.Begin(QStringLiteral("Active_State"));
        for (const FlagField& f : kFlags)
            xml.Leaf(f.Tag(), QStringLiteral("Boolean"),
                     m.*f.Member ? QStringLiteral("-1") : QStringLiteral("0"));
        xml.End();
        xml.Begin(QStringLiteral("Position_Current"));
        for (const ValueField& f : kValues)
            xml.Leaf(f.Tag(), QStringLiteral("System.Double"), GeneralFloatText(m.*f.Member));
        xml.End();
        xml.End();
    }
    if (!errors.isEmpty()) {
        lastError_ = fileName + QStringLiteral(": ") + errors.join(QStringLiteral("; "));
        return false;
    }
    return xml.Save(fileName, lastError_);
}

bool TXMLDatabase::LoadFromXML(const QString& fileName)
{
    return LoadRecordFile(fileName, kMessung, items_, lastError_,
                          [](std::int32_t i, std::optional<std::int32_t> id, const T_XmlElement& e,
                             T_MeasData& m, QStringList& errors) {
        if (!id) {
            errors.append(QStringLiteral("Messung %1 has no usable ID: load ended").arg(i));
            return RecordRead::End;
        }
        // Set before the ID check, so that a record left empty still has its own position: a third
        // record that carries ID 7 is kept with ID 2 and none of its values is read.
        m.ID = i;
        // Left empty but kept, so that the records after it stay at their IDs.
        if (*id != i) {
            errors.append(QStringLiteral("Messung %1 carries ID %2: left empty").arg(i).arg(*id));
            return RecordRead::Next;
        }
        T_LeafReader reader(QStringLiteral("Messung %1: ").arg(i));
        reader.DateTime(e, QStringLiteral("Timestamp"), m.Timestamp);
        reader.Integer(e, QStringLiteral("State"), m.State);
        reader.Integer(e, QStringLiteral("Operation"), m.Operation);
        // A missing group gives one error line; the six reads under the null handle then fail
        // silently and leave their flags unchanged.
        const T_XmlElement flags = reader.Element(e, QStringLiteral("Active_State"));
        for (const FlagField& f : kFlags)
            reader.Boolean(flags, f.Tag(), m.*f.Member);
        const T_XmlElement values = reader.Element(e, QStringLiteral("Position_Current"));
        for (const ValueField& f : kValues)
            reader.Float(values, f.Tag(), m.*f.Member);
        if (!reader.Ok())
            errors.append(reader.Error());
        return RecordRead::Next;
    });
}

} // namespace gripper
