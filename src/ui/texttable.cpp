/*
 * Serves a TextTable to Qt views as a flat table. The header's length sets the column count, and
 * each QStringList row supplies the display texts of one row.
 */
#include "ui/texttable.h"

void TextTableModel::setTable(const TextTable &table)
{
    // Bracketing the copy with a reset makes views drop every index and re-read all counts.
    beginResetModel();
    m_table = table;
    endResetModel();
}

int TextTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invalid root parent has rows.
    return parent.isValid() ? 0 : int(m_table.rows.size());
}

int TextTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.header.size());
}

QVariant TextTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_table.rows.size())
        return {};
    const QStringList &row = m_table.rows[index.row()];
    // A row shorter than the header yields empty cells for the missing columns rather than reading
    // past its end.
    return index.column() < row.size() ? row[index.column()] : QString();
}

QVariant TextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and sections beyond the header fall back to the base class.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= m_table.header.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_table.header[section];
}
