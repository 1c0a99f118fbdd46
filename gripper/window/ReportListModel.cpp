/*
 * Mirrors a report list that grows, drops its oldest lines or is emptied. The constructor and
 * Refresh note its size, drop count and clear count; rowCount and data answer from these notes, so
 * a view sees a change only after Refresh has announced it.
 */
#include "gripper/window/ReportListModel.h"

#include <algorithm>

namespace gripper {

T_ReportListModel::T_ReportListModel(T_ReportList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list), shown_(list.Lines().size()), first_(list.Dropped()),
      clears_(list.Clears())
{
}

int T_ReportListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

QVariant T_ReportListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || static_cast<std::size_t>(index.row()) >= shown_)
        return {};
    // The list may have moved on since the last Refresh: a row whose line it let go is empty.
    const std::size_t line = first_ + static_cast<std::size_t>(index.row());
    if (line < list_.Dropped() || line - list_.Dropped() >= list_.Lines().size())
        return {};
    return QString::fromLatin1(list_.Lines()[line - list_.Dropped()]);
}

bool T_ReportListModel::Refresh()
{
    const std::size_t size = list_.Lines().size();
    // With 5 rows shown, first_ at 10 and Dropped() now 12, the two top rows go. The cap covers a
    // list that dropped more lines than the model shows.
    const std::size_t gone = std::min(list_.Dropped() - first_, shown_);
    if (list_.Clears() != clears_ || shown_ - gone > size) {
        beginResetModel();
        shown_ = size;
        first_ = list_.Dropped();
        clears_ = list_.Clears();
        endResetModel();
        return size > 0;
    }
    if (gone > 0) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(gone - 1));
        shown_ -= gone;
        first_ = list_.Dropped();
        endRemoveRows();
    }
    first_ = list_.Dropped();
    if (size == shown_)
        return false;
    // Row numbers are inclusive: growing from 3 to 5 lines announces rows 3 to 4.
    beginInsertRows(QModelIndex(), static_cast<int>(shown_), static_cast<int>(size - 1));
    shown_ = size;
    endInsertRows();
    return true;
}

} // namespace gripper
