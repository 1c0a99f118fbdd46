#pragma once

// The growing record array behind the measurement database and the job list, and the
// load of a file of list records ("Messung", "Job") into it.

#include "gripper/files/XmlFile.h"

#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace gripper {

// Count valid records at the front of an array that grows 1024 records at a time.
template <typename T>
class T_RecordArray {
public:
    static constexpr std::int32_t Step = 1024;

    T_RecordArray() : items_(Step) {}

    // Empty, with room for one step; records past it dropped, the others left.
    void Reset()
    {
        count_ = 0;
        items_.resize(Step);
    }
    // Appends a copy and returns it.
    T& Append(const T& item)
    {
        if (static_cast<std::size_t>(count_) >= items_.size())
            items_.resize(items_.size() + Step);
        T& slot = items_[static_cast<std::size_t>(count_++)];
        slot = item;
        return slot;
    }
    std::int32_t Count() const { return count_; }
    const std::vector<T>& Items() const { return items_; }

    // Zeroed room for n records in whole steps, for a load to fill before Replace.
    static std::vector<T> Room(std::size_t n)
    {
        const auto step = static_cast<std::size_t>(Step);
        return std::vector<T>(std::max(step, (n + step - 1) / step * step));
    }
    void Replace(std::vector<T>&& items, std::int32_t count)
    {
        items_ = std::move(items);
        count_ = count;
    }

private:
    std::vector<T> items_;
    std::int32_t count_ = 0;
};

// What a record reader tells the load after one record.
enum class RecordRead { Next, End };

// Loads the list records named recordName into a fresh array: read(position, ID or
// nullopt, element, record to fill, error list) fills one; the records up to the last
// one it passed with Next become the contents, the rest of the array zero. Elements of
// another name are reported. False with error set when anything was reported; a file
// that cannot be opened leaves the array as it was.
template <typename T, typename ReadRecord>
bool LoadRecordFile(const QString& fileName, const QString& recordName, T_RecordArray<T>& array,
                    QString& error, ReadRecord read)
{
    error.clear();
    T_XmlDocument doc;
    if (!doc.Open(fileName, error))
        return false;
    QStringList foreign;
    const QList<T_XmlElement> records = RecordElements(doc.Root(), recordName, foreign);
    QStringList errors;
    for (const QString& name : foreign)
        errors.append(QStringLiteral("element \"%1\" is no %2").arg(name, recordName));
    std::vector<T> items = T_RecordArray<T>::Room(static_cast<std::size_t>(records.size()));
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < records.size(); ++i) {
        const T_XmlElement& e = records[i];
        if (read(i, RecordId(e), e, items[static_cast<std::size_t>(i)], errors) == RecordRead::End)
            break;
        count = i + 1;
    }
    array.Replace(std::move(items), count);
    if (!errors.isEmpty())
        error = fileName + QStringLiteral(": ") + errors.join(QStringLiteral("; "));
    return errors.isEmpty();
}

} // namespace gripper
