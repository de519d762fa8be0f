// The trail's chain: entries written by the station (on the server chained
// by its trigger) check as unchanged, and an entry altered, removed or added
// afterwards with SQL past the station is found at exactly that entry; an
// older trail without the chain begins it at its next write; two stations
// writing at once leave one chain.
#include "data/clock.h"
#include "data/operatoridentity.h"
#include "data/rights.h"
#include "data/tdm.h"
#include "data/trail.h"
#include "data/trailchain.h"
#include "data/trailschema.h"
#include "tests/support/kolvfixture.h"

#include <QTest>
#include <QThread>
#include <QUuid>
#include <atomic>

using Finding = data::TrailCheck::Finding;
// Registers Finding as a metatype, so it can be a test column and be read by QFETCH.
Q_DECLARE_METATYPE(Finding)

class TestTrailChain : public QObject
{
    Q_OBJECT

    Clock clock;

    // The entries depend only on n: odd n is Enrolled and even n is Assigned, pid is 100+n
    // (distinct for each n), and details, with typographic quotes and a semicolon, are set only
    // where n is a multiple of 3.
    static TrailEntry entry(int n)
    {
        TrailEntry e;
        e.action = n % 2 ? TrailAction::Enrolled : TrailAction::Assigned;
        e.pid = 100 + n;
        e.fingers = {n % 10};
        e.terminals = {QString::number(n)};
        e.details = n % 3 ? QString() : QStringLiteral("Zeile %1 mit „Umlauten“ und ; Zeichen").arg(n);
        return e;
    }

    // Each entry is written in its own transaction, as the station writes it.
    static void write(Tdm &dm, const Clock &clock, int n)
    {
        dm.transaction([&] { data::appendTrail(dm, clock, entry(n)); });
    }

    // Ordered by id, which is the order the entries were written in.
    QList<qint64> ids(KolvFixture &kolv)
    {
        QList<qint64> result;
        for (const QString &id : kolv.rows(QStringLiteral("select id from %1 order by id").arg(data::trailTable())))
            result << id.toLongLong();
        return result;
    }

private slots:
    void initTestCase()
    {
        data::setOperatorIdentity({QStringLiteral("anna.schmidt"), QStringLiteral("empfang-pc")});
        // The fixed time appears in the expected check texts as "30.03.2025 01:59:00".
        clock.set(QDateTime(QDate(2025, 3, 30), QTime(1, 59, 0)));
    }

    // ENTRY is the position (1-based) of the entry the check must name, 6
    // for an entry added after the five; MISSING the position of the
    // entry named missing. On the server the statements run with triggers
    // off where BYPASS says so, as a superuser can.
    void foundAtTheEntry_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<bool>("bypass");
        QTest::addColumn<Finding>("finding");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("missing");
        const QString t = data::trailTable();
        // Each row gives the SQL run past the station, with #1 to #6 standing for entry ids, then
        // the finding and the positions it must name.
        QTest::newRow("untouched") << QStringList{} << false << Finding::Unchanged << 0 << 0;
        QTest::newRow("a number altered") << QStringList{QStringLiteral("update %1 set pid=pid+1 where id=#3").arg(t)}
                                          << false << Finding::Changed << 3 << 0;
        QTest::newRow("the time altered")
            << QStringList{QStringLiteral("update %1 set zeit_utc='2020-01-01 00:00:00' where id=#3").arg(t)} << false
            << Finding::Changed << 3 << 0;
        QTest::newRow("the login altered")
            << QStringList{QStringLiteral("update %1 set anmeldung='chef' where id=#4").arg(t)} << false
            << Finding::Changed << 4 << 0;
        QTest::newRow("details emptied") << QStringList{QStringLiteral("update %1 set details=null where id=#3").arg(t)}
                                         << false << Finding::Changed << 3 << 0;
        // Pointing entry 3's predecessor at entry 1 breaks the order at 3, which is found as an
        // insertion there.
        QTest::newRow("the chain's order altered")
            << QStringList{QStringLiteral("update %1 set vorgaenger=#1 where id=#3").arg(t)} << false
            << Finding::Inserted << 3 << 0;
        // Entry 4 is named because its predecessor is gone, and entry 3 is named as the one
        // missing.
        QTest::newRow("an entry in the middle deleted")
            << QStringList{QStringLiteral("delete from %1 where id=#3").arg(t)} << false << Finding::Removed << 4 << 3;
        QTest::newRow("the first entry deleted")
            << QStringList{QStringLiteral("delete from %1 where id=#1").arg(t)} << false << Finding::Removed << 2 << 1;
        // With 2 and 3 both gone, 4 is named and 3, its direct predecessor, is given as missing.
        QTest::newRow("two entries deleted")
            << QStringList{QStringLiteral("delete from %1 where id in (#2, #3)").arg(t)} << false << Finding::Removed
            << 4 << 3;
        const QString columns = QStringLiteral("token,zeit_lokal,zeit_utc,station,konto,aktion,pid");
        // Needs the triggers off on the server, so no trigger can chain the added row.
        QTest::newRow("an entry without chain value added")
            << QStringList{QStringLiteral("insert into %1 (id,%2) select #6,token,zeit_lokal,zeit_utc,station,konto,"
                                          "aktion,pid from %1 where id=#3")
                               .arg(t, columns)}
            << true << Finding::Inserted << 6 << 0;
        // Even with its chain values copied from entry 3, a second entry with the same predecessor
        // is found as inserted.
        QTest::newRow("an entry copied with its chain value")
            << QStringList{QStringLiteral("insert into %1 (id,vorgaenger,kette,%2) select #6,vorgaenger,kette,token,"
                                          "zeit_lokal,zeit_utc,station,konto,aktion,pid from %1 where id=#3")
                               .arg(t, columns)}
            << true << Finding::Inserted << 6 << 0;
    }

    void foundAtTheEntry()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, bypass);
        QFETCH(Finding, finding);
        QFETCH(int, entry);
        QFETCH(int, missing);
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        for (int n = 1; n <= 5; ++n)
            write(kolv.dm(), clock, n);
        QList<qint64> id = ids(kolv);
        QCOMPARE(id.size(), 5);
        // Before any change, all five entries check, and the text gives the last entry's number
        // and chain value.
        const data::TrailCheck before = data::checkTrail(kolv.dm());
        QCOMPARE(before.finding, Finding::Unchanged);
        QCOMPARE(before.checked, 5);
        QCOMPARE(before.lastId, id.last());
        QCOMPARE(before.text(), QStringLiteral("Protokoll unverändert seit Beginn (5 Einträge). Kettenwert des "
                                               "letzten Eintrags (Nr. %1): %2")
                                    .arg(id.last())
                                    .arg(before.lastChain));
        // A leading 0 makes id[1] to id[5] the 1-based positions, and id[6] is the next free id
        // for an added row.
        id.prepend(0);
        id << id.last() + 1;
        const bool server = kolv.onServer();
        // In PostgreSQL, session_replication_role = replica keeps ordinary triggers from firing;
        // it is set back to origin after the statements.
        if (bypass && server)
            kolv.sql(QStringLiteral("set session_replication_role = replica"));
        for (QString statement : statements) {
            // #1 to #5 the entries' ids, #6 a new one.
            for (int n = 6; n >= 1; --n)
                statement.replace(QStringLiteral("#%1").arg(n), QString::number(id[n]));
            kolv.sql(statement);
        }
        if (bypass && server)
            kolv.sql(QStringLiteral("set session_replication_role = origin"));
        const data::TrailCheck check = data::checkTrail(kolv.dm());
        QCOMPARE(check.finding, finding);
        if (finding == Finding::Unchanged) {
            // Untouched, the chain gives the same last value as before.
            QCOMPARE(check.lastChain, before.lastChain);
            return;
        }
        // check.id is the entry the finding names; the text names it by number and by the time it
        // was written.
        QCOMPARE(check.id, id[entry]);
        QVERIFY2(check.text().contains(QStringLiteral("Eintrag Nr. %1 vom 30.03.2025 01:59:00").arg(id[entry])),
                 qPrintable(check.text()));
        if (missing)
            QCOMPARE(check.missingId, id[missing]);
    }

    // Removing the newest entries leaves a chain that checks: only a chain
    // value kept from before (a printout, an export) shows the loss.
    void theNewestRemovedShowOnlyAgainstAnEarlierValue()
    {
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        for (int n = 1; n <= 4; ++n)
            write(kolv.dm(), clock, n);
        const data::TrailCheck before = data::checkTrail(kolv.dm());
        // Only the newest entry is deleted.
        kolv.sql(QStringLiteral("delete from %1 where id=%2").arg(data::trailTable()).arg(before.lastId));
        const data::TrailCheck after = data::checkTrail(kolv.dm());
        QCOMPARE(after.finding, Finding::Unchanged);
        // The three entries left still check; only a chain value kept from before shows that the
        // fourth is gone.
        QCOMPARE(after.checked, 3);
        QVERIFY(after.lastChain != before.lastChain);
    }

    // Shortening the trail on a server: the function removes the oldest
    // entries and records it in an entry of its own; the check then begins
    // at the first entry left, names that record, and still finds a change
    // after it. A removal without the function is found as before.
    void shortenedOnPurpose()
    {
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        if (!kolv.onServer())
            QSKIP("shortening is the server's function");
        for (const QString &statement : data::rightsStatements())
            kolv.sql(statement);
        for (int n = 1; n <= 5; ++n)
            write(kolv.dm(), clock, n);
        const QList<qint64> id = ids(kolv);
        QCOMPARE(kolv.value(QStringLiteral("select %1_kuerzen(%2)").arg(data::trailTable()).arg(id[1])).toInt(), 2);
        const qint64 record =
            kolv.value(QStringLiteral("select max(id) from %1 where aktion='trail_shortened'").arg(data::trailTable()))
                .toLongLong();
        QVERIFY(record > id.last());
        data::TrailCheck check = data::checkTrail(kolv.dm());
        QVERIFY2(check.finding == Finding::Unchanged, qPrintable(check.text()));
        QCOMPARE(check.firstId, id[2]);
        QCOMPARE(check.shortenedBy, record);
        QCOMPARE(check.checked, 4);
        QVERIFY2(check.text().startsWith(QStringLiteral("Protokoll unverändert seit Eintrag Nr. %1 vom 30.03.2025 "
                                                        "01:59:00 (4 Einträge); die Einträge davor wurden entfernt, "
                                                        "wie Eintrag Nr. %2 festhält.")
                                             .arg(id[2])
                                             .arg(record)),
                 qPrintable(check.text()));
        // A change within the entries that are left is still found at that entry.
        kolv.sql(QStringLiteral("update %1 set pid=1 where id=%2").arg(data::trailTable()).arg(id[3]));
        check = data::checkTrail(kolv.dm());
        QCOMPARE(check.finding, Finding::Changed);
        QCOMPARE(check.id, id[3]);
        // Deleting id[2], the first entry left, without the function is reported at id[3] as
        // removed.
        kolv.sql(QStringLiteral("delete from %1 where id=%2").arg(data::trailTable()).arg(id[2]));
        check = data::checkTrail(kolv.dm());
        QCOMPARE(check.finding, Finding::Removed);
        QCOMPARE(check.id, id[3]);
    }

    // A trail from before the chain: its entries stay as they are, and the
    // chain begins with the next entry; the check says from where.
    void anOlderTrailBeginsTheChain()
    {
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        const QString t = data::trailTable();
        kolv.sql(QStringLiteral("drop table %1").arg(t));
        // The table as it was before the chain: the same entry columns without vorgaenger or
        // kette, with an id column that suits each engine.
        kolv.sql(QStringLiteral("create table %1 (id %2, token bigint not null, zeit_lokal varchar(19) not null,"
                                " zeit_utc varchar(19) not null, station varchar(64) not null, konto varchar(64) not "
                                "null, aktion varchar(20) not null, pid integer, pid_neu integer, finger "
                                "varchar(30), finger_neu integer, geraete text, details text)")
                     .arg(t, kolv.onServer() ? "bigint generated by default as identity primary key"
                                             : "integer primary key"));
        // Two entries inserted directly, with tokens and pids 1 and 2.
        for (int n = 1; n <= 2; ++n)
            kolv.sql(QStringLiteral("insert into %1 (token,zeit_lokal,zeit_utc,station,konto,aktion,pid) values "
                                    "(%2,'2024-01-0%2 10:00:00','2024-01-0%2 09:00:00','pc','op','enrolled',%2)")
                         .arg(t)
                         .arg(n));
        const data::TrailCheck old = data::checkTrail(kolv.dm());
        QCOMPARE(old.finding, Finding::Unchanged);
        // Both old entries are counted as unchained, and none is checked.
        QCOMPARE(old.unchained, 2);
        QCOMPARE(old.checked, 0);
        if (kolv.onServer()) {
            // There the table's owner adds the columns and the trigger (kolv-setup).
            write(kolv.dm(), clock, 3);
            for (const QString &statement : data::trailUpgradeStatements(kolv::Engine::Server))
                kolv.sql(statement);
        }
        for (int n = 4; n <= 6; ++n)
            write(kolv.dm(), clock, n);
        // On the server, three entries precede the chain (the two old ones and write 3);
        // elsewhere, only the two old ones.
        const int unchained = kolv.onServer() ? 3 : 2;
        const QList<qint64> id = ids(kolv);
        const data::TrailCheck check = data::checkTrail(kolv.dm());
        QCOMPARE(check.finding, Finding::Unchanged);
        QCOMPARE(check.unchained, unchained);
        QCOMPARE(check.checked, 3);
        // With ids 0-based, id[unchained] is the first chained entry, e.g. id[2], the third entry,
        // where two are unchained.
        QCOMPARE(check.firstId, id[unchained]);
        QVERIFY2(check.text().startsWith(QStringLiteral("Protokoll unverändert seit Eintrag Nr. %1 vom 30.03.2025 "
                                                        "01:59:00 (3 Einträge). Die %2 älteren Einträge")
                                             .arg(id[unchained])
                                             .arg(unchained)),
                 qPrintable(check.text()));
    }

    // Two stations, each with its own connection, writing at once: the
    // writer lock orders them, and the entries form one chain.
    void twoStationsWriteOneChain()
    {
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        const QString dictionary = kolv.dictionaryFile();
        // 40 entries per station, 80 in all.
        constexpr int each = 40;
        std::vector<std::unique_ptr<QThread>> stations;
        std::atomic<int> failures{0};
        for (int s = 0; s < 2; ++s) {
            stations.emplace_back(QThread::create([&, s] {
                // Each thread opens its own Tdm, under a unique connection name, from the
                // fixture's dictionary file, so the two stations write over separate connections.
                Tdm dm(QStringLiteral("station-%1-").arg(s) + QUuid::createUuid().toString());
                dm.setConnectionPath(dictionary);
                for (int n = 0; n < each; ++n) {
                    try {
                        // Offsetting n by 1000 keeps the pids of the two stations apart (100 to
                        // 139 and 1100 to 1139), which the count of distinct pids relies on.
                        write(dm, clock, s * 1000 + n);
                    } catch (const DbError &) {
                        // Both threads may add to it, hence the atomic counter.
                        ++failures;
                    }
                }
            }));
            stations.back()->start();
        }
        for (auto &station : stations)
            QVERIFY(station->wait(60000));
        QCOMPARE(failures.load(), 0);
        const data::TrailCheck check = data::checkTrail(kolv.dm());
        QVERIFY2(check.finding == Finding::Unchanged, qPrintable(check.text()));
        // All 80 entries check as a single chain.
        QCOMPARE(check.checked, 2 * each);
        // Every entry of both is there.
        QCOMPARE(kolv.value(QStringLiteral("select count(distinct pid) from %1").arg(data::trailTable())).toInt(),
                 2 * each);
    }
};

QTEST_GUILESS_MAIN(TestTrailChain)
#include "tst_trailchain.moc"
