/*
 * A table model of persons with three columns (number, name, and a tick for stored templates) over
 * a vector of rows. setPersons replaces every row with a model reset, while updatePerson and
 * removePerson change one row and signal only that row. setTemplatePids replaces the set of
 * numbers that have stored templates and repaints only the OK column. Because the OK cell reads
 * both the row and that set, the two may be set in either order. Header backgrounds come from a
 * three-entry colour array.
 */
#include "assign/personmodel.h"

#include "assign/statusicons.h"

#include <QIcon>

const QColor PersonModel::SkyBlue(0xA6, 0xCA, 0xF0);
const QColor PersonModel::Silver(0xC0, 0xC0, 0xC0);

// The third entry is an invalid colour, so headerData returns no background for the OK title until
// setTitleColour gives it one.
PersonModel::PersonModel(QObject *parent) : QAbstractTableModel(parent), m_titleColours{SkyBlue, Silver, QColor()} {}

void PersonModel::setPersons(QVector<PersonRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void PersonModel::setTemplatePids(QSet<int32_t> pids)
{
    m_templatePids = std::move(pids);
    // With no rows, index(rowCount() - 1) would be row -1, so no change is signalled.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, int(PersonColumn::Ok)), index(rowCount() - 1, int(PersonColumn::Ok)));
}

const PersonRow *PersonModel::person(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

bool PersonModel::hasTemplates(int row) const
{
    const PersonRow *p = person(row);
    // A row whose number is not valid never shows the tick, even when its pid is in the set.
    return p && p->pidValid && m_templatePids.contains(p->pid);
}

void PersonModel::updatePerson(int row, const PersonRow &person)
{
    if (!this->person(row))
        return;
    m_rows[row] = person;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void PersonModel::removePerson(int row)
{
    if (!person(row))
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void PersonModel::setTitleColour(int column, const QColor &colour)
{
    m_titleColours[size_t(column)] = colour;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int PersonModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PersonModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant PersonModel::data(const QModelIndex &index, int role) const
{
    const PersonRow *p = person(index.row());
    if (!p)
        return {};
    switch (PersonColumn(index.column())) {
    case PersonColumn::Pid:
        // Only display, colour and tooltip are replaced for an invalid number; alignment still
        // falls through below, so the warning text is right-aligned too.
        if (!p->pidValid) {
            if (role == Qt::DisplayRole)
                return assign::invalidPidText();
            if (role == Qt::ForegroundRole)
                return QColor(Qt::red);
            if (role == Qt::ToolTipRole)
                return assign::invalidPidRefusal(*p);
        }
        if (role == Qt::DisplayRole)
            return p->pid;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case PersonColumn::Name:
        if (role == Qt::DisplayRole)
            return p->name;
        break;
    case PersonColumn::Ok:
        if (role == Qt::DecorationRole) {
            // The same icon every time, so that a row painted again is the
            // same item and is copied from its image (ui/itemimages.h); a
            // pixmap becomes a new icon at each paint.
            static const QIcon tick(assign::tickIcon());
            static const QIcon stop(assign::stopIcon());
            return hasTemplates(index.row()) ? tick : stop;
        }
        if (role == Qt::ToolTipRole)
            return hasTemplates(index.row()) ? QStringLiteral("Fingerdaten gespeichert")
                                             : QStringLiteral("keine Fingerdaten");
        break;
    }
    return {};
}

QVariant PersonModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A vertical header or a section outside 0 to 2 gets no data, which keeps titles[] and
    // m_titleColours in range.
    if (orientation != Qt::Horizontal || section < 0 || section >= 3)
        return {};
    if (role == Qt::DisplayRole) {
        static const char *titles[] = {"PID", "Name", "OK"};
        return QString::fromLatin1(titles[section]);
    }
    if (role == Qt::BackgroundRole && m_titleColours[size_t(section)].isValid())
        return m_titleColours[size_t(section)];
    return {};
}
