/*
 * Maps the tables of a Kolv installation to Table flags and back, all through the one name list,
 * so a table added there is known to every direction at once. tablesWrittenBy reads the first
 * words of a statement to find the one table it writes. tableNames joins a set into
 * comma-separated names in the list's order, and tablesNamed reads such a text back.
 */
#include "data/kolvtables.h"

#include <QStringList>
#include <array>
#include <utility>

namespace kolv {

namespace {

// The order here is the order tableNames writes the names in; the names are matched without regard
// to case, so "Fingerdata" finds Templates.
const std::array<std::pair<const char *, Table>, 8> names{{
    {"fingerid", Table::Persons},
    {"fingerdata", Table::Templates},
    {"fingerdata_archiv", Table::Archive},
    {"fingerid_to_geraet", Table::Assignments},
    {"fingerstatus", Table::Journal},
    {"geraetetree", Table::Tree},
    {"ini", Table::Settings},
    {"other", Table::Other},
}};

Table tableOf(QStringView name)
{
    for (const auto &[text, table] : names)
        if (name.compare(QLatin1StringView(text), Qt::CaseInsensitive) == 0)
            return table;
    // An unlisted name, such as a service's own table, counts as Other rather than as no table.
    return Table::Other;
}

// The word at pos and the position after it, blanks skipped before it.
QStringView wordAt(QStringView sql, qsizetype &pos)
{
    while (pos < sql.size() && sql[pos].isSpace())
        ++pos;
    const qsizetype start = pos;
    // A quoted or schema-qualified name stops at the quote or the dot, so "main.ini" gives "main"
    // and reads as Other.
    while (pos < sql.size() && (sql[pos].isLetterOrNumber() || sql[pos] == QLatin1Char('_')))
        ++pos;
    return sql.mid(start, pos - start);
}

}  // namespace

Tables tablesWrittenBy(const QString &sql)
{
    qsizetype pos = 0;
    const QStringView first = wordAt(sql, pos);
    const auto is = [](QStringView word, const char *keyword) {
        return word.compare(QLatin1StringView(keyword), Qt::CaseInsensitive) == 0;
    };
    QStringView table;
    if (is(first, "update")) {
        table = wordAt(sql, pos);
    } else if (is(first, "insert") || is(first, "delete")) {
        const QStringView into = wordAt(sql, pos);
        // Only "insert into" and "delete from" are recognised; "insert or replace into" stops at
        // "or" and gives no table.
        if (!is(into, "into") && !is(into, "from"))
            return {};
        table = wordAt(sql, pos);
    } else {
        return {};
    }
    // Example: "UPDATE ini SET wert=?" gives Settings; a bare "update" with no name after it gives
    // an empty set.
    return table.isEmpty() ? Tables() : Tables(tableOf(table));
}

QString tableNames(Tables tables)
{
    QStringList list;
    for (const auto &[text, table] : names)
        if (tables.testFlag(table))
            list << QLatin1String(text);
    return list.join(QLatin1Char(','));
}

Tables tablesNamed(const QString &text)
{
    Tables tables;
    // Empty pieces are skipped and blanks trimmed, so "fingerid, ini," gives Persons and Settings.
    for (const QStringView name : QStringView(text).split(QLatin1Char(','), Qt::SkipEmptyParts))
        tables |= tableOf(name.trimmed());
    return tables;
}

}  // namespace kolv
