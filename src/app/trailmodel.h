// The rows of the "Protokoll" window: a page of the trail at first, the next
// page each time the view scrolls to the end, so that a trail of millions
// is read only as far as the operator looks.
#pragma once

#include "data/trailreading.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>
#include <functional>

class TrailModel : public QAbstractTableModel
{
public:
    // Reads one page after the position (none: the first); returns false
    // when reading failed (the reader has told the operator).
    using Reader = std::function<bool(const std::optional<TrailPosition> &after, int limit, QVector<TrailRow> &rows)>;

    static constexpr int pageSize = 200;

    using QAbstractTableModel::QAbstractTableModel;

    // Starts again with the first page; an empty reader shows nothing.
    void restart(const Reader &reader, const QHash<QString, QString> &terminalNames);

    const QVector<QStringList> &texts() const { return m_texts; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    Reader m_reader;
    QHash<QString, QString> m_names;
    QVector<QStringList> m_texts;
    std::optional<TrailPosition> m_last;
    bool m_done = true;
};
