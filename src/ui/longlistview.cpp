#include "ui/longlistview.h"

namespace {

// Roles whose change can alter a row's size, and so the layout of the list.
bool mayResizeRows(const QList<int> &roles)
{
    if (roles.isEmpty())
        return true;
    for (int role : roles)
        if (role == Qt::DisplayRole || role == Qt::DecorationRole || role == Qt::FontRole || role == Qt::SizeHintRole)
            return true;
    return false;
}

}  // namespace

void LongListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    const QModelIndex first = indexAt(QPoint(0, 0));
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft == bottomRight || !first.isValid()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    QModelIndex last = indexAt(QPoint(0, viewport()->height() - 1));
    if (!last.isValid())
        last = model()->index(model()->rowCount(rootIndex()) - 1, modelColumn(), rootIndex());
    const int top = qMax(topLeft.row(), first.row());
    const int bottom = qMin(bottomRight.row(), last.row());
    if (top > bottom)
        return;  // nothing of the range is in view
    if (mayResizeRows(roles)) {
        QListView::dataChanged(model()->index(top, topLeft.column(), topLeft.parent()),
                               model()->index(bottom, bottomRight.column(), bottomRight.parent()), roles);
        return;
    }
    // The plain view schedules a layout of the whole list for any change of
    // its rows, whatever the roles; a change that cannot move a row needs
    // only the rows in view painted again.
    QRect dirty;
    for (int row = top; row <= bottom; ++row)
        dirty |= visualRect(model()->index(row, topLeft.column(), topLeft.parent()));
    viewport()->update(dirty);
}
