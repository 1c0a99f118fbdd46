#pragma once

// A report list of the background duties as a list view's model. The duties own the lines;
// the model follows them after each tick.

#include "gripper/process/ReportFiles.h"

#include <QAbstractListModel>

#include <cstddef>

namespace gripper {

class T_ReportListModel : public QAbstractListModel {
public:
    explicit T_ReportListModel(T_ReportList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Takes in what changed in the list since the last call: lines the full list let go
    // leave the top (a selection on a kept line stays on it), lines appended become new
    // rows, an emptied list shows anew. True when rows were added.
    bool Refresh();

private:
    T_ReportList& list_;
    std::size_t shown_ = 0;
    // The list's Dropped() when the rows were last taken in: row r shows the line that had
    // r + first_ lines dropped before it, until the next Refresh.
    std::size_t first_ = 0;
    std::size_t clears_ = 0;
};

} // namespace gripper
