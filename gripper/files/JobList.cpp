/*
 * Keeps the list of gripper jobs and converts jobs to and from two forms: a fixed-size
 * little-endian byte record and an XML file. The value tables and the pack list helpers serve both
 * XML directions, so the names written are the names looked for. A load goes through
 * LoadRecordFile, which calls the lambda here for one job after another, fills a fresh array and
 * puts it in place of the old one at the end. Loading is strict: it stops at the first job that is
 * out of place or incomplete and keeps those before it.
 */
#include "gripper/files/JobList.h"

#include "gripper/files/ValueTexts.h"
#include "gripper/files/XmlFile.h"
#include "gripper/records/LittleEndian.h"

#include <cstring>

namespace gripper {

namespace {

const QString kJob = QStringLiteral("Job");
const QString kReal32 = QStringLiteral("Real32");

using PackValue = T_NamedField<T_Pack, float>;
using JobValue = T_NamedField<T_Job, float>;

constexpr std::array<PackValue, 4> kPackValues{{
    {"Width", &T_Pack::Width},
    {"Height", &T_Pack::Height},
    {"Length", &T_Pack::Length},
    {"Weight", &T_Pack::Weight},
}};

// File order.
constexpr std::array<JobValue, 4> kJobValues{{
    {"Override", &T_Job::Override},
    {"Get_Force", &T_Job::Get_Force},
    {"Put_Force", &T_Job::Put_Force},
    {"Put_Front", &T_Job::Put_Front},
}};

// Slots count from 0 in memory but from 1 in the file: slot 0 is "Packs_1".
QString PackSlotName(std::int32_t slot)
{
    return QStringLiteral("Packs_%1").arg(slot + 1);
}

void WritePackList(T_XmlWriter& xml, const QString& name, const T_PackList& list)
{
    xml.Begin(name);
    xml.Leaf(QStringLiteral("Nactive"), QStringLiteral("Integer"), IntegerText(list.Nactive));
    // Every slot is written, also those from Nactive on, because ReadPackList asks for all of them
    // and a missing one would end the load at this job.
    for (std::int32_t slot = 0; slot < T_PackList::MaxPacks; ++slot) {
        const T_Pack& pack = list.Packs[static_cast<std::size_t>(slot)];
        xml.Begin(PackSlotName(slot));
        // Codes are 8-bit texts: one Latin-1 character per byte.
        const std::string& code = pack.Barcode.Text();
        xml.Leaf(QStringLiteral("Barcode"), QStringLiteral("T_Barcode"),
                 QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size())));
        for (const PackValue& v : kPackValues)
            xml.Leaf(v.Tag(), kReal32, GeneralFloatText(pack.*v.Member));
        xml.End();
    }
    xml.End();
}

void ReadPackList(T_LeafReader& reader, const T_XmlElement& operation, const QString& name, T_PackList& list)
{
    const T_XmlElement e = reader.Element(operation, name);
    // The range keeps a count from the file within the fixed Packs array; anything outside it
    // makes the job unreadable.
    reader.Integer(e, QStringLiteral("Nactive"), list.Nactive, 0, T_PackList::MaxPacks);
    for (std::int32_t slot = 0; slot < T_PackList::MaxPacks; ++slot) {
        T_Pack& pack = list.Packs[static_cast<std::size_t>(slot)];
        const T_XmlElement p = reader.Element(e, PackSlotName(slot));
        QString code;
        // An overlong code is cut before it is assigned and is no error, unlike a missing Barcode
        // element.
        if (reader.Text(p, QStringLiteral("Barcode"), code))
            pack.Barcode.Assign(code.left(static_cast<qsizetype>(T_Barcode::MaxLength)).toLatin1().toStdString());
        for (const PackValue& v : kPackValues)
            reader.Real32(p, v.Tag(), pack.*v.Member);
    }
}

} // namespace

// ---------------------------------------------------------------- T_Job

T_Job::Bytes T_Job::Encode() const
{
    // The operation's bytes come first and the four floats follow without gaps: with a Size of 440
    // the operation takes 424 bytes, so Get_Force lies at 424, Put_Force at 428, Put_Front at 432
    // and Override at 436. Decode must use the same offsets. This order differs from the XML file,
    // where Override comes first.
    Bytes out{};
    const T_Gripper_Operation::Bytes op = Operation.Encode();
    std::memcpy(out.data(), op.data(), op.size());
    le::PutF32(out.data() + OffGet_Force, Get_Force);
    le::PutF32(out.data() + OffPut_Force, Put_Force);
    le::PutF32(out.data() + OffPut_Front, Put_Front);
    le::PutF32(out.data() + OffOverride, Override);
    return out;
}

T_Job T_Job::Decode(std::span<const std::uint8_t, Size> in)
{
    T_Job job;
    job.Operation = T_Gripper_Operation::Decode(in.first<T_Gripper_Operation::Size>());
    job.Get_Force = le::GetF32(in.data() + OffGet_Force);
    job.Put_Force = le::GetF32(in.data() + OffPut_Force);
    job.Put_Front = le::GetF32(in.data() + OffPut_Front);
    job.Override = le::GetF32(in.data() + OffOverride);
    return job;
}

// ---------------------------------------------------------------- T_Grevon_JobList

bool T_Grevon_JobList::Clear()
{
    jobs_.Reset();
    return true;
}

bool T_Grevon_JobList::Add(const T_Job& job)
{
    // Appending to a full array, as with the 1025th job after Clear, resizes it and may move the
    // jobs, so references to elements of Jobs() must not be kept across this call.
    jobs_.Append(job);
    return true;
}

bool T_Grevon_JobList::GetJob(std::int32_t index, T_Job& job) const
{
    // The test is against the count and not the size of the array, which has room for jobs that
    // were never added or were dropped by Clear.
    if (index < 0 || index >= jobs_.Count())
        return false;
    job = jobs_.Items()[static_cast<std::size_t>(index)];
    return true;
}

bool T_Grevon_JobList::SaveToXML(const QString& fileName)
{
    lastError_.clear();
    T_XmlWriter xml;
    for (std::int32_t i = 0; i < jobs_.Count(); ++i) {
        const T_Job& job = jobs_.Items()[static_cast<std::size_t>(i)];
        const T_Gripper_Operation& op = job.Operation;
        // The position goes out as the record's ID, which LoadFromXML compares with the position
        // it finds the job at.
        xml.BeginRecord(kJob, i);
        for (const JobValue& v : kJobValues)
            xml.Leaf(v.Tag(), kReal32, GeneralFloatText(job.*v.Member));
        xml.Begin(QStringLiteral("Operation"));
        xml.Leaf(QStringLiteral("Op_Code"), QStringLiteral("Integer"), IntegerText(op.OpCode));
        // Status is labelled Boolean but written as a number, and LoadFromXML reads it with
        // Integer; both sides must change together.
        xml.Leaf(QStringLiteral("Status"), QStringLiteral("Boolean"), IntegerText(op.Status));
        xml.Leaf(QStringLiteral("FingerPos"), kReal32, GeneralFloatText(op.FingerPos));
        xml.Leaf(QStringLiteral("FingerWidth"), kReal32, GeneralFloatText(op.FingerWidth));
        WritePackList(xml, QStringLiteral("Pack_List"), op.Pack_List);
        WritePackList(xml, QStringLiteral("Pack_OnGripper"), op.Packs_OnGripper);
        xml.End();
        xml.End();
    }
    return xml.Save(fileName, lastError_);
}

bool T_Grevon_JobList::LoadFromXML(const QString& fileName)
{
    // A job without a readable ID ends the load as well, since an empty optional never equals a
    // position.
    return LoadRecordFile(fileName, kJob, jobs_, lastError_,
                          [](std::int32_t i, std::optional<std::int32_t> id, const T_XmlElement& e,
                             T_Job& job, QStringList& errors) {
        // A job out of place or incomplete would run as a wrong command: the list ends
        // before it.
        if (id != i) {
            errors.append(QStringLiteral("Job %1 carries ID \"%2\": load ended")
                              .arg(i).arg(e.Attribute(QStringLiteral("ID")).value_or(QString())));
            return RecordRead::End;
        }
        // Filled apart from the array, so a job that fails halfway leaves its array element zero.
        T_Job read;
        T_LeafReader reader(QStringLiteral("Job %1: ").arg(i));
        for (const JobValue& v : kJobValues)
            reader.Real32(e, v.Tag(), read.*v.Member);
        const T_XmlElement op = reader.Element(e, QStringLiteral("Operation"));
        reader.Integer(op, QStringLiteral("Op_Code"), read.Operation.OpCode);
        reader.Integer(op, QStringLiteral("Status"), read.Operation.Status);
        reader.Real32(op, QStringLiteral("FingerPos"), read.Operation.FingerPos);
        reader.Real32(op, QStringLiteral("FingerWidth"), read.Operation.FingerWidth);
        ReadPackList(reader, op, QStringLiteral("Pack_List"), read.Operation.Pack_List);
        ReadPackList(reader, op, QStringLiteral("Pack_OnGripper"), read.Operation.Packs_OnGripper);
        // One test after all the reads covers the whole job, pack lists included. If job 2 lacks
        // Put_Force, the list ends up with jobs 0 and 1 and the load returns false.
        if (!reader.Ok()) {
            errors.append(reader.Error() + QStringLiteral(": load ended"));
            return RecordRead::End;
        }
        job = read;
        return RecordRead::Next;
    });
}

} // namespace gripper
