#include "gripper/window/ReportListModel.h"

namespace gripper {

T_ReportListModel::T_ReportListModel(T_ReportList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list), shown_(list.Lines().size()), clears_(list.Clears())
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
    return QString::fromLatin1(list_.Lines()[static_cast<std::size_t>(index.row())]);
}

bool T_ReportListModel::Refresh()
{
    const std::size_t size = list_.Lines().size();
    if (list_.Clears() != clears_ || size < shown_) {
        beginResetModel();
        shown_ = size;
        clears_ = list_.Clears();
        endResetModel();
        return size > 0;
    }
    if (size == shown_)
        return false;
    beginInsertRows(QModelIndex(), static_cast<int>(shown_), static_cast<int>(size - 1));
    shown_ = size;
    endInsertRows();
    return true;
}

} // namespace gripper
