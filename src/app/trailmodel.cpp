/*
 * Keeps the formatted texts of every fetched row and the position after the last one. restart
 * resets both and pulls the first page; the view then calls fetchMore for each further page while
 * canFetchMore is true. m_done ends the paging.
 */
#include "app/trailmodel.h"

#include "data/trailtext.h"

void TrailModel::restart(const Reader &reader, const QHash<QString, QString> &terminalNames)
{
    beginResetModel();
    m_reader = reader;
    m_names = terminalNames;
    m_texts.clear();
    m_last.reset();
    // With no reader the model is done at once, so fetchMore never calls an empty function.
    m_done = !reader;
    endResetModel();
    if (!m_done)
        fetchMore({});
}

int TrailModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_texts.size());
}

int TrailModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(data::trailHeader().size());
}

QVariant TrailModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_texts.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_texts[index.row()].value(index.column());
    // Only columns from 7 on give their full text as a tooltip.
    if (role == Qt::ToolTipRole && index.column() >= 7)
        return m_texts[index.row()].value(index.column());
    return {};
}

QVariant TrailModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal)
        return data::trailHeader().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TrailModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_done;
}

void TrailModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_done)
        return;
    QVector<TrailRow> rows;
    // A failed read ends the list where it is; the next filter change starts again.
    if (!m_reader(m_last, pageSize, rows) || rows.size() < pageSize)
        m_done = true;
    if (rows.isEmpty())
        return;
    // The next read starts after the last row of this page rather than at a row offset.
    m_last = data::positionAfter(rows.last());
    beginInsertRows({}, int(m_texts.size()), int(m_texts.size() + rows.size() - 1));
    for (const TrailRow &row : rows)
        m_texts << data::trailRowTexts(row, m_names);
    endInsertRows();
}
