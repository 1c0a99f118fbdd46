#pragma once

// A report list of the background duties as a list view's model. The duties own the lines;
// the model follows them after each tick.

#include "gripper/process/BackgroundDuties.h"

#include <QAbstractListModel>

#include <cstddef>

namespace gripper {

class T_ReportListModel : public QAbstractListModel {
public:
    explicit T_ReportListModel(T_ReportList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Takes in what changed in the list since the last call: lines appended become new
    // rows (the selection stays), an emptied list shows anew. True when rows were added.
    bool Refresh();

private:
    T_ReportList& list_;
    std::size_t shown_ = 0;
    std::size_t clears_ = 0;
};

} // namespace gripper
