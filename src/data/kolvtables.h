// The tables of a Kolv installation as a set, for saying which of them a
// write changed: the data module notes them from each statement it runs, and
// the change watch hands them to whoever follows the changes.
#pragma once

#include <QFlags>
#include <QString>

namespace kolv {

enum class Table : unsigned {
    Persons = 1 << 0,      // fingerid
    Templates = 1 << 1,    // Fingerdata
    Archive = 1 << 2,      // Fingerdata_archiv
    Assignments = 1 << 3,  // fingerid_to_geraet
    Journal = 1 << 4,      // fingerstatus
    Tree = 1 << 5,         // geraetetree
    Settings = 1 << 6,     // ini
    Other = 1 << 7,        // any other table (the service's own, for instance)
};
Q_DECLARE_FLAGS(Tables, Table)
Q_DECLARE_OPERATORS_FOR_FLAGS(Tables)

// Every table: a change whose tables are not known.
constexpr Tables allTables()
{
    return Tables(Table::Persons) | Table::Templates | Table::Archive | Table::Assignments | Table::Journal |
           Table::Tree | Table::Settings | Table::Other;
}

// What the terminal directory is built from.
constexpr Tables directoryTables()
{
    return Tables(Table::Tree) | Table::Settings;
}

// The table a statement writes to ("insert into", "update", "delete from"),
// or none for a statement that writes no table.
Tables tablesWrittenBy(const QString &sql);

// The tables as a short text ("fingerid,ini") and back; an unknown name
// reads as Table::Other.
QString tableNames(Tables tables);
Tables tablesNamed(const QString &names);

}  // namespace kolv
