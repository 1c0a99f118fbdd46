/*
 * Keeps the gripper's usage counts from one program run to the next in an XML file. Construction
 * loads the file, creates it if there is none, or sets a copy aside if it cannot be loaded;
 * destruction saves the counts. Loading and saving walk the same table of counters, so both use
 * the same tags. Each of the two clears the last error text first and leaves its reason there when
 * it fails.
 */
#include "gripper/files/GripperCounter.h"

#include "gripper/base/ReportMailboxes.h"

#include "gripper/files/ValueTexts.h"
#include "gripper/files/XmlFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace gripper {

T_GripperOp_Counter GripperOp_Counter;

namespace {

using CounterField = T_NamedField<T_GripperOp_Counter, std::int32_t>;

// The member's name becomes the XML tag, so renaming a member also renames its entry in the file.
#define GRIPPER_COUNTER(name) CounterField{#name, &T_GripperOp_Counter::name}
// A new counter needs its line here and a larger array size; without the line it is neither loaded
// nor saved.
constexpr std::array<CounterField, 19> kCounters{{
    GRIPPER_COUNTER(GripperOp_ERROR),      GRIPPER_COUNTER(GripperOp_INIT),
    GRIPPER_COUNTER(GripperOp_IDLE),       GRIPPER_COUNTER(GripperOp_REF),
    GRIPPER_COUNTER(GripperOp_GET),        GRIPPER_COUNTER(GripperOp_PUTA),
    GRIPPER_COUNTER(GripperOp_PUTS),       GRIPPER_COUNTER(GripperOp_Empty),
    GRIPPER_COUNTER(GripperOp_TEST_GET),   GRIPPER_COUNTER(GripperOp_TEST_PUTS),
    GRIPPER_COUNTER(GripperOp_SLOT_CHECK), GRIPPER_COUNTER(GripperOp_SLOT_PUSH),
    GRIPPER_COUNTER(GripperOp_CALIBRATE),  GRIPPER_COUNTER(GripperOp_CLOSE),
    GRIPPER_COUNTER(GripperOp_ACQUIRE),    GRIPPER_COUNTER(GripperOp_RELEASE),
    GRIPPER_COUNTER(GripperOp_RESET),      GRIPPER_COUNTER(GripperOp_IDENTIFY_P),
    GRIPPER_COUNTER(GripperOp_ELSE),
}};
#undef GRIPPER_COUNTER

// Copies a file that did not load beside it ("GripperCounter_unreadable_<yyMMdd_hhmmss>.XML"),
// so that counts the next save would replace stay at hand. Returns the copy's path, or
// nothing when the copy failed.
QString KeepCopy(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString copy = info.dir().filePath(
        QStringLiteral("%1_unreadable_%2.%3")
            .arg(info.completeBaseName(),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd_hhmmss")), info.suffix()));
    // QFile::copy does not overwrite, so a second copy within the same second fails and gives the
    // empty result.
    return QFile::copy(fileName, copy) ? copy : QString();
}

} // namespace

T_Grevon_Counter::T_Grevon_Counter(const QString& statisticsFolder, T_GripperOp_Counter& counters)
    : counters_(counters)
    , fileName_(QDir(statisticsFolder).filePath(QString::fromLatin1(GripperCounterFileName)))
{
    if (LoadFromXML(fileName_))
        return;
    // No file yet is the normal first start: the current counts are written, and the failed load
    // is not reported as an error if that works.
    if (!QFileInfo::exists(fileName_)) {
        if (SaveToXML(fileName_))
            lastError_.clear();
        return;
    }
    const QString copy = KeepCopy(fileName_);
    // Appended, so that the reason the load failed stays in front.
    lastError_ += copy.isEmpty() ? QStringLiteral("; could not keep a copy of the file")
                                 : QStringLiteral("; the file is kept as ") + copy;
}

T_Grevon_Counter::~T_Grevon_Counter()
{
    // The counters are the gripper's usage figures: a save that fails is said, not lost.
    if (!SaveToXML(fileName_))
        GlobalError("FAILED : Global_Counter.SaveToXML ( " + fileName_.toStdString() + " ) : " +
                    lastError_.toStdString());
}

bool T_Grevon_Counter::LoadFromXML(const QString& fileName)
{
    lastError_.clear();
    T_XmlDocument doc;
    const T_XmlElement group = OpenValueGroup(doc, fileName, lastError_);
    // Nothing has been read at this point, so the counters keep their values, and the next save
    // writes those.
    if (group.IsNull())
        return false;
    T_LeafReader reader;
    // The loop does not stop at a counter that fails; the reader is asked once at the end whether
    // all of them were read.
    for (const CounterField& c : kCounters)
        reader.Integer(group, c.Tag(), counters_.*c.Member);
    if (!reader.Ok())
        lastError_ = fileName + QStringLiteral(": ") + reader.Error();
    return reader.Ok();
}

bool T_Grevon_Counter::SaveToXML(const QString& fileName)
{
    lastError_.clear();
    T_XmlWriter xml;
    xml.Begin(QStringLiteral("GripperOp_Counter"), QStringLiteral("String"), QStringLiteral("Hello world"));
    for (const CounterField& c : kCounters)
        xml.Leaf(c.Tag(), QStringLiteral("Integer"), IntegerText(counters_.*c.Member));
    xml.End();
    return xml.Save(fileName, lastError_);
}

} // namespace gripper
