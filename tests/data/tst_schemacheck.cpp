// The start-up check of the database's tables and columns knows every table
// and column the station's statements use. The cases are not listed by hand:
// they are derived from the statements in the station's sources, so that a
// column added to a statement and forgotten in the check fails here. Each
// table and each column one of the statements cannot do without is taken
// away in turn, and the check must name exactly it.
#include "data/dberror.h"
#include "data/schemacheck.h"
#include "data/tdm.h"
#include "tests/support/kolvfixture.h"
#include "tools/kolv-setup/kolvschema.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// The tables of the Kolv software; tables of the station's own are made
// where missing and never refused.
const QStringList kolvTables = {"fingerid",    "Fingerdata", "Fingerdata_archiv", "fingerid_to_geraet", "fingerstatus",
                                "geraetetree", "ini"};

// The text of every string literal in SOURCE, adjacent literals joined as
// the compiler joins them; comments and character literals are skipped.
QStringList stringLiterals(const QString &source)
{
    QStringList found;
    QString current;
    bool inLiteral = false;  // a run of adjacent literals is open
    int i = 0;
    const int n = int(source.size());
    const auto endRun = [&] {
        if (inLiteral)
            found << current;
        current.clear();
        inLiteral = false;
    };
    while (i < n) {
        const QChar c = source[i];
        if (c == '/' && i + 1 < n && source[i + 1] == '/') {
            while (i < n && source[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            const int end = int(source.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 2;
        } else if (c == '\'') {
            ++i;
            while (i < n && source[i] != '\'')
                i += source[i] == '\\' ? 2 : 1;
            ++i;
            endRun();
        } else if (c == '"') {
            inLiteral = true;
            ++i;
            while (i < n && source[i] != '"') {
                if (source[i] == '\\' && i + 1 < n) {
                    const QChar e = source[i + 1];
                    current += e == 'n' ? QChar('\n') : e == 't' ? QChar('\t') : e;
                    i += 2;
                } else {
                    current += source[i++];
                }
            }
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else {
            endRun();
            ++i;
        }
    }
    endRun();
    return found;
}

// Every statement text of the station's sources that reads or writes rows.
// Texts built with placeholders (%1) are left out: their fixed parts name
// columns that other statements name too.
QStringList stationStatements()
{
    static const QRegularExpression statement(QStringLiteral("^\\s*(select|insert|update|delete)\\s"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QDirIterator files(QStringLiteral(STATION_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString &literal : stringLiterals(QString::fromUtf8(file.readAll())))
            if (statement.match(literal).hasMatch() && !literal.contains(QLatin1Char('%')) &&
                !statements.contains(literal))
                statements << literal;
    }
    return statements;
}

// A Kolv database made by the installation's own schema code, and the
// statements that prepare on it (those of the server alone do not).
class Derivation
{
public:
    Derivation() : m_name(QStringLiteral("derive-") + QUuid::createUuid().toString())
    {
        m_error = kolv::createInstallation(m_dir.path(), false);
        if (!m_error.isEmpty())
            return;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(m_dir.filePath(QLatin1String(kolv::dictionaryPath())));
        if (!db.open()) {
            m_error = db.lastError().text();
            return;
        }
        for (const QString &sql : stationStatements())
            if (prepares(sql))
                m_statements << sql;
    }
    ~Derivation()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    const QString &error() const { return m_error; }
    const QStringList &statements() const { return m_statements; }

    QStringList columnsOf(const QString &table)
    {
        return run(QStringLiteral("select name from pragma_table_info('%1')").arg(table));
    }
    // The statements that no longer prepare once CHANGE (an alter statement)
    // is made; the change is undone by UNDO.
    QStringList failingAfter(const QString &change, const QString &undo)
    {
        QStringList failing;
        run(change);
        for (const QString &sql : m_statements)
            if (!prepares(sql))
                failing << sql;
        run(undo);
        return failing;
    }

private:
    bool prepares(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        return q.prepare(sql);
    }
    QStringList run(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        QStringList rows;
        if (!q.exec(sql))
            m_error = q.lastError().text() + QStringLiteral(": ") + sql;
        while (q.next())
            rows << q.value(0).toString();
        return rows;
    }

    QTemporaryDir m_dir;
    QString m_name;
    QString m_error;
    QStringList m_statements;
};

}  // namespace

class TestSchemaCheck : public QObject
{
    Q_OBJECT

private slots:
    void namesWhatAStatementNeeds_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");  // empty: the whole table is missing
        QTest::addColumn<QString>("missing");
        Derivation derived;
        QVERIFY2(derived.error().isEmpty(), qPrintable(derived.error()));
        for (const QString &table : kolvTables) {
            const QString away = table + QStringLiteral("_away");
            const QStringList needing = derived.failingAfter(QString("alter table %1 rename to %2").arg(table, away),
                                                             QString("alter table %1 rename to %2").arg(away, table));
            // Every Kolv table is used by the station; the extraction found its statements.
            QVERIFY2(!needing.isEmpty(), qPrintable("no statement found that uses " + table));
            QTest::addRow("table %s", qPrintable(table)) << table << QString() << "Tabelle " + table;
            for (const QString &column : derived.columnsOf(table)) {
                const QString change = QString("alter table %1 rename column %2 to %2_away").arg(table, column);
                const QString undo = QString("alter table %1 rename column %2_away to %2").arg(table, column);
                if (!derived.failingAfter(change, undo).isEmpty())
                    QTest::addRow("column %s.%s", qPrintable(table), qPrintable(column))
                        << table << column << "Spalte " + table + "." + column;
            }
        }
        QVERIFY2(derived.error().isEmpty(), qPrintable(derived.error()));
    }

    void namesWhatAStatementNeeds()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, missing);
        KolvFixture kolv(false);
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        checkSchema(kolv.dm());
        if (column.isEmpty())
            kolv.sql(QString("alter table %1 rename to %1_away").arg(table));
        else
            kolv.sql(QString("alter table %1 rename column %2 to %2_away").arg(table, column));
        QString error;
        try {
            checkSchema(kolv.dm());
        } catch (const DbError &e) {
            error = e.text();
        }
        QVERIFY2(error.endsWith("es fehlt: " + missing, Qt::CaseInsensitive), qPrintable(error));
        QCOMPARE(error, missingSchemaMessage(kolv.dictionaryFile(), error.mid(error.indexOf("es fehlt: ") + 10)));
    }

    // Several things missing at once are all named, in the check's order,
    // so that the one repair the maintainer makes is the whole one.
    void namesEverythingMissingAtOnce_data()
    {
        QTest::addColumn<QStringList>("away");  // "table" or "table.column"
        QTest::addColumn<QString>("missing");
        QTest::newRow("two tables") << QStringList{"geraetetree", "fingerid"}
                                    << "Tabelle fingerid, Tabelle geraetetree";
        QTest::newRow("two columns of one table")
            << QStringList{"Fingerdata_archiv.bestscanindex", "Fingerdata_archiv.ranking"}
            << "Spalte Fingerdata_archiv.ranking, Spalte Fingerdata_archiv.bestscanindex";
        QTest::newRow("tables and columns")
            << QStringList{"ini.wert", "fingerid", "Fingerdata_archiv.ranking", "fingerstatus"}
            << "Tabelle fingerid, Spalte Fingerdata_archiv.ranking, Tabelle fingerstatus, Spalte ini.wert";
    }

    void namesEverythingMissingAtOnce()
    {
        QFETCH(QStringList, away);
        QFETCH(QString, missing);
        KolvFixture kolv(false);
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        for (const QString &name : away) {
            const QString table = name.section('.', 0, 0);
            const QString column = name.section('.', 1);
            if (column.isEmpty())
                kolv.sql(QString("alter table %1 rename to %1_away").arg(table));
            else
                kolv.sql(QString("alter table %1 rename column %2 to %2_away").arg(table, column));
        }
        QString error;
        try {
            checkSchema(kolv.dm());
        } catch (const DbError &e) {
            error = e.text();
        }
        QVERIFY2(error.compare(missingSchemaMessage(kolv.dictionaryFile(), missing), Qt::CaseInsensitive) == 0,
                 qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSchemaCheck)
#include "tst_schemacheck.moc"
