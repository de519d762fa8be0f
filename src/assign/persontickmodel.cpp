/*
 * A list model of persons whose check boxes are derived from one set of ticked numbers rather than
 * stored per row. setPersons replaces the rows and empties the set, setTicked swaps in a whole new
 * set, and setTick adds or drops one number. A toggle in the view reaches setData, which only
 * emits tickToggled; the check box changes only when the receiver later calls setTick.
 */
#include "assign/persontickmodel.h"

#include <QColor>

PersonTickModel::PersonTickModel(QObject *parent) : QAbstractListModel(parent) {}

void PersonTickModel::setPersons(QVector<PersonRow> rows)
{
    // The reset tells attached views to drop their indexes before the rows are replaced; ticks are
    // cleared because numbers of the old set need not belong to the new rows.
    beginResetModel();
    m_rows = std::move(rows);
    m_ticked.clear();
    endResetModel();
}

void PersonTickModel::setTicked(QSet<int32_t> pids)
{
    // The swap takes the new set without copying it, and the old set leaves with the parameter;
    // every row is signalled because any of them may have changed.
    m_ticked.swap(pids);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

void PersonTickModel::setTick(int row, bool ticked)
{
    const PersonRow *p = person(row);
    // Rows out of range, or without a valid number, cannot be ticked and emit nothing.
    if (!p || !p->pidValid)
        return;
    if (ticked)
        m_ticked.insert(p->pid);
    else
        m_ticked.remove(p->pid);
    emit dataChanged(index(row), index(row), {Qt::CheckStateRole});
}

const PersonRow *PersonTickModel::person(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

bool PersonTickModel::isTicked(int row) const
{
    const PersonRow *p = person(row);
    // A row without a valid number is never ticked, even when the set holds its number.
    return p && p->pidValid && m_ticked.contains(p->pid);
}

int PersonTickModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PersonTickModel::data(const QModelIndex &index, int role) const
{
    const PersonRow *p = person(index.row());
    if (!p)
        return {};
    if (role == Qt::DisplayRole)
        return p->pidValid ? p->name : p->name + QStringLiteral(" (") + invalidPidText() + QLatin1Char(')');
    // The state is computed from the set on each call; nothing per row is kept.
    if (role == Qt::CheckStateRole)
        return isTicked(index.row()) ? Qt::Checked : Qt::Unchecked;
    if (!p->pidValid && role == Qt::ToolTipRole)
        return invalidPidRefusal(*p);
    if (!p->pidValid && role == Qt::ForegroundRole)
        return QColor(Qt::red);
    return {};
}

Qt::ItemFlags PersonTickModel::flags(const QModelIndex &index) const
{
    const PersonRow *p = person(index.row());
    if (!p)
        return Qt::NoItemFlags;
    // Without a valid number there is nothing to assign.
    if (!p->pidValid)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

bool PersonTickModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !person(index.row()))
        return false;
    // Anything other than Qt::Checked, PartiallyChecked included, counts as unticked.
    const bool ticked = value.toInt() == Qt::Checked;
    // True is returned even when nothing changes, yet the check box stays as it was until setTick
    // follows the stored assignment.
    if (ticked != isTicked(index.row()))
        emit tickToggled(index.row(), ticked);
    return true;
}
