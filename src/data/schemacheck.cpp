#include "data/schemacheck.h"

#include "data/rights.h"

#include "data/dberror.h"
#include "data/kolvinstallation.h"
#include "data/tdm.h"

#include <QStringList>

namespace {

struct Table
{
    const char *name;
    QStringList columns;
};

// What the station's statements name, table by table.
const Table &tableAt(int i)
{
    static const Table tables[] = {
        {"fingerid", {"pid", "name"}},
        {"Fingerdata", {"PID", "FID", "Datatype", "fdata"}},
        {"Fingerdata_archiv",
         {"PID", "FID", "Scannumber", "Datatype", "score", "ranking", "selected", "fingerselected", "bestscanindex",
          "fdata"}},
        {"fingerid_to_geraet", {"pid", "geraet"}},
        {"fingerstatus", {"pid", "geraet", "action", "postet", "id"}},  // id: the order rows were written in
        {"geraetetree", {"typ", "typid", "parentref", "ref", "bezeichnung", "level"}},
        {"ini", {"schluessel", "wert"}},
    };
    return tables[i];
}
constexpr int tableCount = 7;

}  // namespace

QString data::missingSchemaMessage(const QString &dictionaryFile, const QString &missing)
{
    return QStringLiteral("Die Datenbank %1 ist nicht vollständig, es fehlt: %2").arg(dictionaryFile, missing);
}

void data::checkSchema(Tdm &dm)
{
    // One select per table that names every column and reads its first row:
    // it fails on either engine when anything is missing, and on SQLite when
    // the table's first page lies beyond the end of a cut-off file. Only then
    // is asked what exactly is missing.
    // A file that is no database, or whose first page is damaged, fails
    // before any table can be asked for; its driver text is the message.
    if (dm.engine() == kolv::Engine::Sqlite)
        dm.execute(QStringLiteral("select count(*) from sqlite_master"));
    QStringList failed;
    QString firstError;
    for (int i = 0; i < tableCount; ++i) {
        const Table &table = tableAt(i);
        const QString sql = QStringLiteral("select %1 from %2 limit 1")
                                .arg(table.columns.join(QLatin1Char(',')), QString::fromLatin1(table.name));
        try {
            dm.execute(sql);
        } catch (const UnreachableError &) {
            // Nothing can be asked yet; no table is missing for that.
            throw;
        } catch (const DbError &e) {
            if (firstError.isEmpty())
                firstError = e.text();
            failed << QString::fromLatin1(table.name);
        }
    }
    if (failed.isEmpty())
        return;
    // Tables the login may not read are there all the same: what is
    // missing then is a right, and the message says which.
    if (isRefusal(firstError))
        throw DbError(firstError);
    // Asked one by one with statements that read no row, so that a table
    // whose pages are damaged is not taken for a missing one.
    const auto names = [&dm](const QString &columns, const QString &table) {
        try {
            dm.execute(QStringLiteral("select %1 from %2 where 1=0").arg(columns, table));
            return true;
        } catch (const UnreachableError &) {
            throw;
        } catch (const DbError &) {
            return false;
        }
    };
    QStringList missing;
    for (int i = 0; i < tableCount; ++i) {
        const Table &table = tableAt(i);
        const QString name = QString::fromLatin1(table.name);
        if (!failed.contains(name))
            continue;
        if (!names(QStringLiteral("1"), name)) {
            missing << QStringLiteral("Tabelle ") + name;
            continue;
        }
        for (const QString &column : table.columns)
            if (!names(column, name))
                missing << QStringLiteral("Spalte ") + name + QLatin1Char('.') + column;
    }
    // Nothing the lists can name: the driver's own text says what is wrong.
    if (missing.isEmpty())
        throw DbError(firstError);
    throw DbError(data::missingSchemaMessage(dm.connectionPath(), missing.join(QStringLiteral(", "))));
}
