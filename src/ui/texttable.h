// A list shown as rows of texts, as a window shows it and a CSV export
// writes it: the same texts in both, so that the file holds what the
// operator saw.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>
#include <cstdint>

struct TextTable
{
    QStringList header;
    QVector<QStringList> rows;
    // The personnel number each row stands for, where a row is a person.
    QVector<int32_t> pids;
};

class TextTableModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setTable(const TextTable &table);
    const TextTable &table() const { return m_table; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TextTable m_table;
};
