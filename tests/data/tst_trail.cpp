// The audit trail's table and entries, its filtered reading page by page,
// and the CSV files its lists are exported to. In the time zone of Berlin,
// so that local days and UTC differ.
#include "data/clock.h"
#include "data/csvfile.h"
#include "data/dberror.h"
#include "data/operatoridentity.h"
#include "data/stationerror.h"
#include "data/trail.h"
#include "data/trailreading.h"
#include "data/trailschema.h"
#include "tests/support/csvreader.h"
#include "tests/support/kolvfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

// The Clock member is set once in initTestCase and passed to every appendTrail, so each entry
// written by the station carries the same fixed time.
class TestTrail : public QObject
{
    Q_OBJECT

    Clock clock;

    // Keeps the order in which the rows were read, so the expected lists check order as well as
    // membership.
    QStringList ids(const QVector<TrailRow> &rows)
    {
        QStringList result;
        for (const TrailRow &r : rows)
            result << QString::number(r.id);
        return result;
    }

    // Entries with chosen ids, times (UTC) and actions, written as another
    // station would have written them.
    void entry(KolvFixture &kolv, int id, const QString &utc, const QString &action, QVariant pid,
               QVariant pidTo = QVariant(QMetaType::fromType<int>()))
    {
        // The text is parsed without a zone and then marked as UTC; the local column is its
        // conversion, e.g. "2024-12-05 23:00:00" UTC becomes "2024-12-06 00:00:00" in Berlin.
        const QDateTime t = QDateTime::fromString(utc, "yyyy-MM-dd HH:mm:ss");
        QDateTime asUtc(t.date(), t.time(), Qt::UTC);
        // The token is id times 7, so each entry gets its own token; pid_neu defaults to a null
        // int, so it is bound as an SQL NULL.
        kolv.sql(
            QStringLiteral("insert into %1 (id,token,zeit_lokal,zeit_utc,station,konto,aktion,pid,pid_neu) "
                           "values (?,?,?,?,?,?,?,?,?)")
                .arg(data::trailTable()),
            {id, id * 7, asUtc.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"), utc, "pc", "op", action, pid, pidTo});
    }

private slots:
    void initTestCase()
    {
        // TZ is set and tzset is called before any time is converted, so every local time in these
        // tests is Berlin's, one hour ahead of UTC in December.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        data::setOperatorIdentity({QStringLiteral("anna.schmidt"), QStringLiteral("empfang-pc")});
        // 05:59 local on 6 December is written as 04:59 UTC, as the first test expects.
        clock.set(QDateTime(QDate(2024, 12, 6), QTime(5, 59, 0)));
    }

    void entryHoldsTimeIdentityAndWhat()
    {
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        TrailEntry e;
        e.action = TrailAction::Renumbered;
        e.pid = 17;
        e.pidTo = 4711;
        e.fingers = {2, 7};
        e.terminals = {"1", "4"};
        e.details = "Name geändert";
        TrailMark mark;
        // mark receives the id and token of the new entry, which trailEntryStored uses later to
        // find it.
        kolv.dm().transaction([&] { mark = data::appendTrail(kolv.dm(), clock, e); });
        // Expected: local time, UTC one hour earlier, station, account, the action's stored name,
        // finger and terminal lists joined by commas, and finger_neu NULL shown as empty through
        // coalesce.
        QCOMPARE(kolv.rows(QStringLiteral("select zeit_lokal, zeit_utc, station, konto, aktion, pid, pid_neu, finger, "
                                          "coalesce(cast(finger_neu as varchar(12)), ''), geraete, details from %1")
                               .arg(data::trailTable())),
                 QStringList{"2024-12-06 05:59:00|2024-12-06 04:59:00|empfang-pc|anna.schmidt|renumbered|17|4711|2,7||"
                             "1,4|Name geändert"});
        QVERIFY(mark.id > 0);
        QVERIFY(data::trailEntryStored(kolv.dm(), mark));
        TrailMark other = mark;
        // Flipping the token's lowest bit keeps the id but changes the token, so the stored-check
        // must compare both.
        other.token ^= 1;
        QVERIFY(!data::trailEntryStored(kolv.dm(), other));
    }

    // An installation from before the trail: the first write creates the
    // table with its indexes, inside its transaction, so that a rolled-back
    // write leaves the installation as it was.
    void createdAtTheFirstWrite_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::newRow("committed") << true;
        QTest::newRow("rolled back") << false;
    }

    void createdAtTheFirstWrite()
    {
        QFETCH(bool, committed);
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        // Dropping the table sets up an installation that has no trail yet.
        kolv.sql(QStringLiteral("drop table %1").arg(data::trailTable()));
        QVERIFY(!data::trailExists(kolv.dm()));
        TrailEntry e;
        e.action = TrailAction::SyncRequested;
        TrailMark mark;
        const auto write = [&] {
            kolv.dm().transaction([&] {
                mark = data::appendTrail(kolv.dm(), clock, e);
                // Throwing inside the transaction rolls it back, together with the table the write
                // created.
                if (!committed)
                    throw DbError("Abbruch");
            });
        };
        if (committed)
            write();
        else
            QVERIFY_THROWS_EXCEPTION(DbError, write());
        QCOMPARE(data::trailExists(kolv.dm()), committed);
        QCOMPARE(data::trailEntryStored(kolv.dm(), mark), committed);
        if (!committed)
            return;
        // Indexes whose names begin with the table's name; on the server the primary key's index
        // is left out of the count.
        const QString indexes =
            kolv.onServer()
                ? "select count(*) from pg_indexes where tablename='pelvar_protokoll' and "
                  "schemaname=current_schema() and indexname like 'pelvar_protokoll_%' and indexname not like '%_pkey'"
                : "select count(*) from sqlite_master where type='index' and "
                  "tbl_name='pelvar_protokoll' and name like 'pelvar_protokoll_%'";
        QCOMPARE(kolv.value(indexes).toInt(), 4);
        // The next write finds it there.
        kolv.dm().transaction([&] { data::appendTrail(kolv.dm(), clock, e); });
        QCOMPARE(kolv.value("select count(*) from pelvar_protokoll").toInt(), 2);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("pid");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("ids");  // newest first

        const QDate none;
        // Newest first; entries 1 and 2 share a second, so the id decides and 2 comes before 1.
        QTest::newRow("all") << "" << none << none << "" << QStringList{"7", "6", "5", "4", "3", "2", "1"};
        // A renumbering belongs to both numbers.
        QTest::newRow("number 5") << "5" << none << none << "" << QStringList{"4", "2", "1"};
        // Entry 5 has pid 7, and entry 4 has pid_neu 7.
        QTest::newRow("number 7") << "7" << none << none << "" << QStringList{"5", "4"};
        // The 6th in Berlin runs from 23:00 UTC on the 5th to 23:00 UTC on the 6th.
        QTest::newRow("one local day") << "" << QDate(2024, 12, 6) << QDate(2024, 12, 6) << ""
                                       << QStringList{"5", "4", "3"};
        // Entry 6, at 23:00 UTC on the 6th, is 00:00 on the 7th in Berlin; entry 7, at 23:30 UTC
        // on 31 December, is 00:30 on 1 January, so the last day is included.
        QTest::newRow("from a day on") << "" << QDate(2024, 12, 7) << QDate(2025, 1, 1) << "" << QStringList{"7", "6"};
        QTest::newRow("action") << "" << none << none << "assigned" << QStringList{"6", "3", "2"};
        QTest::newRow("action and number") << "7" << none << none << "renumbered" << QStringList{"4"};
        // Entry 3 is at 00:00 local on the 6th and so counts; entry 6 falls on the 7th and is left
        // out.
        QTest::newRow("action, number and day")
            << "8" << QDate(2024, 12, 6) << QDate(2024, 12, 6) << "assigned" << QStringList{"3"};
        QTest::newRow("nothing") << "9" << none << none << "" << QStringList{};
    }

    void filters()
    {
        QFETCH(QString, pid);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, action);
        QFETCH(QStringList, ids);
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        // A null int, for entry 7, which has no number.
        const QVariant null(QMetaType::fromType<int>());
        entry(kolv, 1, "2024-12-05 22:59:59", "enrolled", 5);
        entry(kolv, 2, "2024-12-05 22:59:59", "assigned", 5);  // the same second: the id orders them
        entry(kolv, 3, "2024-12-05 23:00:00", "assigned", 8);
        entry(kolv, 4, "2024-12-06 12:00:00", "renumbered", 5, 7);
        entry(kolv, 5, "2024-12-06 22:59:59", "unassigned", 7);
        entry(kolv, 6, "2024-12-06 23:00:00", "assigned", 8);
        entry(kolv, 7, "2024-12-31 23:30:00", "sync_requested", null);
        TrailFilter filter;
        if (!pid.isEmpty())
            filter.pid = pid.toInt();
        filter.from = from;
        filter.to = to;
        filter.action = action;
        // No start position and a page size of 100, well above the 7 entries.
        QCOMPARE(this->ids(data::readTrailPage(kolv.dm(), filter, {}, 100)), ids);
    }

    // Pages continue after the last row of the one before, also among rows
    // of the same second, so that none is shown twice or left out.
    void pagesContinueWhereTheyEnded()
    {
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        // 23 entries, five to a second (second = id/5), so pages break inside a second; every
        // third one is "deleted", and pid = id%4 gives the pid filter a share of the entries.
        for (int id = 1; id <= 23; ++id)
            entry(kolv, id, QStringLiteral("2024-12-06 10:00:%1").arg(id / 5, 2, 10, QLatin1Char('0')),
                  id % 3 ? "assigned" : "deleted", id % 4);
        for (const TrailFilter &filter :
             {TrailFilter{}, TrailFilter{{}, {}, {}, "assigned"}, TrailFilter{3, {}, {}, {}}}) {
            const QStringList whole = ids(data::readTrailPage(kolv.dm(), filter, {}, 100));
            QStringList paged;
            std::optional<TrailPosition> after;
            for (;;) {
                // Pages of 4; a short page ends the loop, and a full last page leads to one more
                // read that returns empty.
                const QVector<TrailRow> page = data::readTrailPage(kolv.dm(), filter, after, 4);
                paged << ids(page);
                if (page.size() < 4)
                    break;
                // The next page starts after this row, which also works among rows of the same
                // second, as the comparison with the whole list shows.
                after = data::positionAfter(page.last());
            }
            QCOMPARE(paged, whole);
            QStringList streamed;
            // Batches of 5; each callback returns true and every row is expected to arrive, so
            // true lets the reading go on.
            data::forEachTrailRow(
                kolv.dm(), filter,
                [&](const TrailRow &r) {
                    streamed << QString::number(r.id);
                    return true;
                },
                5);
            QCOMPARE(streamed, whole);
        }
        // A limit of 3 with no position gives the three newest entries.
        QCOMPARE(ids(data::readTrailPage(kolv.dm(), {}, {}, 3)), (QStringList{"23", "22", "21"}));
    }

    void noTrailReadsEmpty()
    {
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        kolv.sql(QStringLiteral("drop table %1").arg(data::trailTable()));
        // A missing table reads as empty, in all three reading functions, rather than as an error.
        QVERIFY(data::readTrailPage(kolv.dm(), {}, {}, 10).isEmpty());
        QVERIFY(data::readEntriesOf(kolv.dm(), 5).isEmpty());
        QVERIFY(data::trailStart(kolv.dm()).local.isEmpty());
    }

    void csvField_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Müller"
                               << "Müller";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("separator") << "Tor;Süd"
                                   << "\"Tor;Süd\"";
        QTest::newRow("quote") << "Tor \"Süd\""
                               << "\"Tor \"\"Süd\"\"\"";
        QTest::newRow("line break") << "a\nb"
                                    << "\"a\nb\"";
        QTest::newRow("blank at the end") << "Meier "
                                          << "\"Meier \"";
        QTest::newRow("apostrophe inside") << "Tor 'Süd'"
                                           << "Tor 'Süd'";
        // A leading minus is left alone when the value is a number, unlike "-Meier" below.
        QTest::newRow("negative number") << "-5"
                                         << "-5";
        QTest::newRow("decimal") << "0,75"
                                 << "0,75";
        // Protected by a leading apostrophe, then quoted because of its inner quotes, which are
        // doubled.
        QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                                 << "\"'=HYPERLINK(\"\"x\"\")\"";
        QTest::newRow("plus") << "+49 30 1234"
                              << "'+49 30 1234";
        QTest::newRow("minus") << "-Meier"
                               << "'-Meier";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        // A leading tab gets the apostrophe and no quotes; a leading carriage return gets both.
        QTest::newRow("tab") << "\t=1+2"
                             << "'\t=1+2";
        QTest::newRow("carriage return") << "\r=1+2"
                                         << "\"'\r=1+2\"";
    }

    void csvField()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(data::csvField(value), field);
    }

    void csvFileReadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("liste.csv");
        const QStringList header{"Personal-ID", "Name", "Geräte"};
        const QVector<QStringList> rows{{"5", "Özdemir; Ayşe", "Tor 'Süd' (4)"},
                                        {"-7", "=1+2", "Halle \"2\""},
                                        {"8", "Zeilen\r\numbruch", ""},
                                        {"9", "\t=HYPERLINK(\"x\")", "\r@SUM(A1)"},
                                        {"+10", "-Meier", "+49 30 1234"}};
        data::writeCsv(path, header, rows);
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // The file begins with the UTF-8 byte order mark, separates fields with semicolons and
        // ends lines with CRLF; "Geräte" is in UTF-8.
        QVERIFY(raw.readAll().startsWith("\xEF\xBB\xBFPersonal-ID;Name;Ger\xC3\xA4te\r\n5;"));
        const CsvContents csv = readCsv(path);
        QVERIFY2(csv.error.isEmpty(), qPrintable(csv.error));
        QVERIFY(csv.bom);
        QVERIFY(csv.crlf);
        // A spreadsheet shows each protected field with its apostrophe and
        // runs none of them.
        QCOMPARE(csv.formulas, QStringList());
        // What the reader sees after unquoting: "-7" stays a number, while "+10" gets an
        // apostrophe, because a leading plus is protected even on a number.
        const QVector<QStringList> shown{{"5", "Özdemir; Ayşe", "Tor 'Süd' (4)"},
                                         {"-7", "'=1+2", "Halle \"2\""},
                                         {"8", "Zeilen\r\numbruch", ""},
                                         {"9", "'\t=HYPERLINK(\"x\")", "'\r@SUM(A1)"},
                                         {"'+10", "'-Meier", "'+49 30 1234"}};
        QCOMPARE(csv.lines, QVector<QStringList>{header} + shown);
    }

    // A file that cannot be written is reported by name, and an older file
    // of that name stays as it was.
    void csvFileThatCannotBeWritten()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath("fehlt/liste.csv");
        try {
            // The folder "fehlt" does not exist, so writeCsv must throw a StationError instead of
            // returning.
            data::writeCsv(missing, {"a"}, {});
            QFAIL("written");
        } catch (const StationError &e) {
            QVERIFY2(e.text().startsWith("Die Datei " + missing + " konnte nicht geschrieben werden"),
                     qPrintable(e.text()));
        }
        const QString old = dir.filePath("alt.csv");
        data::writeCsv(old, {"alt"}, {{"1"}});
        {
            // Opening the old name with a new header and one row and then dropping the object
            // without committing must leave the earlier contents.
            data::CsvFile file(old, {"neu"});
            file.row({"2"});
            // Never committed, as when writing fails before the end.
        }
        QCOMPARE(readCsv(old).lines, (QVector<QStringList>{{"alt"}, {"1"}}));
    }
};

QTEST_GUILESS_MAIN(TestTrail)
#include "tst_trail.moc"
