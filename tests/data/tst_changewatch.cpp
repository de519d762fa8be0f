// How a station learns what is committed on its installation: its own
// writes, another program of ours (which notifies on a server), and a writer
// that tells nobody; and that nothing is announced while nothing changes.
#include "data/changewatch.h"
#include "data/dberror.h"
#include "data/kolvinstallation.h"
#include "data/kolvtables.h"
#include "data/personnelnumber.h"
#include "data/serverwatchdog.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "tests/support/kolvfixture.h"
#include "tests/support/serverrelay.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

using kolv::Table;
using kolv::Tables;

Q_DECLARE_METATYPE(kolv::Tables)

class TestChangeWatch : public QObject
{
    Q_OBJECT

    std::unique_ptr<KolvFixture> kolv;
    std::unique_ptr<Tdm> otherStation;

    // Every change announced within a while, joined.
    static Tables collect(QSignalSpy &spy, int waitMs)
    {
        QTest::qWait(waitMs);
        Tables all;
        for (const QList<QVariant> &signal : spy)
            all |= signal.at(0).value<Tables>();
        spy.clear();
        return all;
    }
    // A person stored by the station itself, another station of ours (which
    // notifies on a server) or the Kolv software (which tells nobody).
    void insertPersonAs(const QString &writer)
    {
        const QString insert = QStringLiteral("insert into fingerid (pid,name) values (7,'A')");
        if (writer == "own")
            kolv->dm().transaction([&] { kolv->dm().execute(insert); });
        else if (writer == "other station")
            otherStation->transaction([&] { otherStation->execute(insert); });
        else
            kolv->sql(insert);
    }
    static int lookMs(KolvFixture &kolv)
    {
        return kolv.onServer() ? ChangeWatch::serverLookMs : ChangeWatch::sqliteLookMs;
    }

private slots:
    void initTestCase() { qRegisterMetaType<kolv::Tables>(); }

    void init()
    {
        kolv = std::make_unique<KolvFixture>();
        QVERIFY2(kolv->ok(), qPrintable(kolv->error()));
        otherStation = std::make_unique<Tdm>(QStringLiteral("other-station-") + QUuid::createUuid().toString());
        otherStation->setConnectionPath(kolv->dictionaryFile());
        kolv->dm().open();
    }
    void cleanup()
    {
        otherStation.reset();
        kolv.reset();
    }

    void tablesOfAStatement_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<Tables>("tables");
        QTest::newRow("insert, two blanks") << "insert into  fingerid (pid,name) values(?,?)" << Tables(Table::Persons);
        QTest::newRow("update, other case") << "UPDATE Fingerdata set fid=?" << Tables(Table::Templates);
        QTest::newRow("archive, not the templates")
            << "delete from fingerdata_archiv where pid=?" << Tables(Table::Archive);
        QTest::newRow("assignments") << "delete from fingerid_to_geraet where pid=?" << Tables(Table::Assignments);
        QTest::newRow("journal") << "insert into  fingerstatus (pid) values(?)" << Tables(Table::Journal);
        QTest::newRow("settings") << "update ini set wert=? where schluessel=?" << Tables(Table::Settings);
        QTest::newRow("a table of its own") << "insert into service_terminal_store select 1" << Tables(Table::Other);
        QTest::newRow("select") << "select * from fingerid" << Tables();
        QTest::newRow("pragma") << "pragma data_version" << Tables();
        QTest::newRow("blanks before") << "  \n delete from ini" << Tables(Table::Settings);
    }
    void tablesOfAStatement()
    {
        QFETCH(QString, sql);
        QFETCH(Tables, tables);
        QCOMPARE(kolv::tablesWrittenBy(sql), tables);
        QCOMPARE(kolv::tablesNamed(kolv::tableNames(kolv::allTables())), kolv::allTables());
    }

    // Whether the transactions completed between two server snapshots are
    // all among those that notified.
    void completionsExplainedByNotifications_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QList<qint64>>("notified");
        QTest::addColumn<bool>("unexplained");
        QTest::newRow("nothing") << "100:100:"
                                 << "100:100:" << QList<qint64>() << false;
        QTest::newRow("one, notified") << "100:100:"
                                       << "101:101:" << QList<qint64>({100}) << false;
        QTest::newRow("one, silent") << "100:100:"
                                     << "101:101:" << QList<qint64>() << true;
        QTest::newRow("two, one silent") << "100:100:"
                                         << "102:102:" << QList<qint64>({101}) << true;
        QTest::newRow("still running is no change") << "100:100:"
                                                    << "100:102:100,101" << QList<qint64>() << false;
        QTest::newRow("a running one ended, notified") << "100:102:100,101"
                                                       << "102:102:" << QList<qint64>({100, 101}) << false;
        QTest::newRow("a running one ended, silent") << "100:102:100,101"
                                                     << "101:102:101" << QList<qint64>({101}) << true;
        QTest::newRow("no earlier look") << ""
                                         << "100:100:" << QList<qint64>() << true;
        QTest::newRow("too many to walk") << "100:100:"
                                          << "900000:900000:" << QList<qint64>() << true;
    }
    void completionsExplainedByNotifications()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QList<qint64>, notified);
        QFETCH(bool, unexplained);
        const std::set<qint64> told(notified.cbegin(), notified.cend());
        QCOMPARE(
            changes::unexplainedCompletion(changes::Snapshot::parse(before), changes::Snapshot::parse(after), told),
            unexplained);
    }

    // Who writes, and what the watch then says: the station itself names
    // the tables. On SQLite, where only the file's version tells, any other
    // writer counts as every table; on a server another program of ours
    // names them in its notification, and for a writer that tells nobody
    // the tables' fingerprints name them.
    void whatTheWatchSays_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("named");  // the tables written, rather than all
        const bool server = !KolvFixture::testServer().isNull();
        QTest::newRow("the station itself") << "own" << true;
        QTest::newRow("another station") << "other station" << server;
        QTest::newRow("the Kolv software") << "silent" << server;
    }
    void whatTheWatchSays()
    {
        QFETCH(QString, writer);
        QFETCH(bool, named);
        ChangeWatch watch(kolv->dm());
        QSignalSpy spy(&watch, &ChangeWatch::changed);
        watch.follow();
        // Nothing is said while nothing changes (on a server, whatever other
        // databases and installations there do meanwhile).
        QCOMPARE(collect(spy, lookMs(*kolv) + 300), Tables());

        insertPersonAs(writer);
        const Tables expected = named ? Tables(Table::Persons) : kolv::allTables();
        // Said with these tables, and no more once it was said. (On a server
        // a look that runs before a commit's notification has arrived counts
        // the commit as silent and says it a second time, from the tables.)
        QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 2 * lookMs(*kolv) + 1000);
        QCOMPARE(collect(spy, 2 * lookMs(*kolv) + 300), expected);
        QCOMPARE(collect(spy, lookMs(*kolv) + 300), Tables());
        watch.unfollow();
    }

    // A window that was hidden relies on the counts when it is shown again:
    // what any writer committed while nobody followed is counted by the time
    // follow() returns, and nothing more once nothing changed.
    void followCountsWhatCameUnfollowed_data() { whatTheWatchSays_data(); }
    void followCountsWhatCameUnfollowed()
    {
        QFETCH(QString, writer);
        ChangeWatch watch(kolv->dm());
        QVERIFY(watch.follow());
        watch.unfollow();
        const quint64 before = watch.changesTo(Table::Persons);
        insertPersonAs(writer);
        QTest::qWait(100);  // on a server, its notification arrives meanwhile, or not
        QVERIFY(watch.follow());
        QVERIFY(watch.changesTo(Table::Persons) > before);
        watch.unfollow();
        const ChangeWatch::Counts settled = watch.counts();
        QVERIFY(watch.follow());
        QVERIFY(watch.counts() == settled);
        watch.unfollow();
    }

    // One look serves an action: its checks, and a window shown within it,
    // cost one exchange between them; what the station itself committed
    // within the action is still told to the later checks.
    void oneLookPerAction()
    {
        Tdm &dm = kolv->dm();
        ChangeWatch watch(dm);
        watch.check();
        const quint64 before = dm.roundTrips();
        {
            const ChangeWatch::Action action;
            watch.checkNow();
            watch.check();
            watch.follow();
            watch.unfollow();
            QCOMPARE(dm.roundTrips() - before, quint64(1));
            const quint64 persons = watch.changesTo(Table::Persons);
            dm.transaction([&] { dm.execute("insert into fingerid (pid,name) values (7,'A')"); });
            const quint64 written = dm.roundTrips();
            QVERIFY(watch.checkNow().testFlag(Table::Persons));
            QVERIFY(watch.changesTo(Table::Persons) > persons);
            watch.follow();
            watch.unfollow();
            QCOMPARE(dm.roundTrips() - written, quint64(0));
        }
        // The next action looks again.
        const quint64 next = dm.roundTrips();
        watch.checkNow();
        QCOMPARE(dm.roundTrips() - next, quint64(1));
    }

    // A writer that tells nobody commits, and the look that finds it cannot
    // read the tables' fingerprints (another program holds a table locked
    // past the station's lock timeout). The change is not lost with that
    // look: the next one, after the lock is gone, announces it, although
    // the only transaction completed in between is one that notified.
    void failedFingerprintReadIsReadAgain()
    {
        if (!kolv->onServer())
            QSKIP("fingerprints are read on the server only");
        Tdm &dm = kolv->dm();
        dm.setLockTimeout(300);
        ChangeWatch watch(dm);
        QSignalSpy spy(&watch, &ChangeWatch::changed);
        watch.check();
        QCOMPARE(collect(spy, 100), Tables());

        // The holder's transaction names no tables when it ends, as a station
        // that only read would.
        kolv->sql("begin");
        kolv->sql("lock table geraetetree in access exclusive mode");
        otherStation->open();
        QSqlQuery silent(otherStation->database());
        QVERIFY2(silent.exec("insert into fingerid (pid,name) values (7,'Stumm, Sven')"),
                 qPrintable(silent.lastError().text()));
        watch.check();
        QCOMPARE(collect(spy, 100), Tables());
        QVERIFY(dm.connected());
        kolv->sql("select pg_notify('kolv_changes', current_schema() || ';' || txid_current() || ';')");
        kolv->sql("commit");
        QTest::qWait(200);  // its notification reaches the station
        watch.check();
        QVERIFY(collect(spy, 200).testFlag(Table::Persons));
    }

    // The station writes, and the action then fails (a presumption, the
    // operator's input): the transaction is rolled back. The station's own
    // watch knows that number as its own: it is no writer of another
    // program, whose fingerprints would have to be read, and nothing is
    // announced.
    void ownRollbackIsNoForeignWrite()
    {
        Tdm &dm = kolv->dm();
        ChangeWatch watch(dm);
        QSignalSpy spy(&watch, &ChangeWatch::changed);
        watch.check();
        QCOMPARE(collect(spy, 100), Tables());
        qint64 own = -1;
        QVERIFY_THROWS_EXCEPTION(InputError, dm.transaction([&] {
            dm.execute("insert into fingerid (pid,name) values (8,'Zurück, Zora')");
            if (kolv->onServer())
                dm.forEachRow("select txid_current()", {}, [&](const QSqlQuery &q) { own = q.value(0).toLongLong(); });
            throw InputError("abgebrochen");
        }));
        QCOMPARE(kolv->value("select count(*) from fingerid where pid=8").toInt(), 0);
        watch.check();
        QCOMPARE(collect(spy, 200), Tables());
        if (kolv->onServer()) {
            QVERIFY(own > 0);
            QCOMPARE(dm.lastTransactionNumber(), std::optional<qint64>(own));
            QVERIFY2(!watch.unexplainedAtLastLook().count(own), "the station's own rollback taken for another writer");
        }
    }

    // The server stops answering just as the watch subscribes to the other
    // stations' notifications: the subscription waits no longer than any
    // other exchange, the connection is given up, and once the server
    // answers again the next look subscribes on a new one and hears the
    // other stations.
    void subscriptionIsBounded()
    {
        if (!kolv->onServer())
            QSKIP("needs the database server (KOLV_TEST_SERVER)");
        ServerRelay relay(kolv->serverConnect());
        QVERIFY2(relay.ok(), qPrintable(relay.error()));
        QTemporaryDir dir;
        const QString dictionary = dir.filePath("kolv.add");
        QFile description(dictionary);
        QVERIFY(description.open(QIODevice::WriteOnly));
        description.write(kolv::serverDescription(relay.connect()));
        description.close();
        Tdm station(QStringLiteral("watched through the relay"));
        station.setConnectionPath(dictionary);
        station.open();
        ChangeWatch watch(station);
        QSignalSpy spy(&watch, &ChangeWatch::changed);
        // Let go by the relay after 30 s, so that an unbounded wait fails
        // the test instead of hanging it.
        relay.holdAnswers(30000);
        QElapsedTimer took;
        took.start();
        watch.check();
        const qint64 elapsed = took.elapsed();
        relay.releaseAnswers();
        QVERIFY2(elapsed < data::serverWaitLimitMs + 4000, qPrintable(QString::number(elapsed)));
        QVERIFY(!station.connected());

        station.open();
        watch.check();
        spy.clear();
        otherStation->transaction(
            [&] { otherStation->execute("insert into fingerid (pid,name) values (9,'Neu, Nina')"); });
        QTRY_VERIFY_WITH_TIMEOUT((watch.check(), !spy.isEmpty()), 5000);
        QVERIFY(collect(spy, 100).testFlag(Table::Persons));
    }

    // A change of the tree or its settings makes the data module read the
    // terminal directory again; records handed out before stay valid.
    void directoryFollowsTheTree()
    {
        ChangeWatch watch(kolv->dm());
        watch.follow();
        Tdbini settings(kolv->dm());
        kolv->dm().LoadTerminals(settings);
        const int before = kolv->dm().TerminalCount();
        const tgeraet *first = kolv->dm().GetTerminal(0);
        const QString firstName = first->bezeichnung;
        otherStation->transaction([&] {
            otherStation->execute("insert into geraetetree (typ,typid,parentref,level,bezeichnung) "
                                  "values ('G','9','1',1,'Pforte')");
            otherStation->execute("insert into ini (schluessel,wert) values ('DOCKPORT9_FINGERTYPE','1')");
        });
        QTRY_VERIFY_WITH_TIMEOUT((kolv->dm().LoadTerminals(settings), kolv->dm().TerminalCount() == before + 1),
                                 2 * lookMs(*kolv) + 1000);
        QCOMPARE(first->bezeichnung, firstName);
        watch.unfollow();
    }
};

QTEST_GUILESS_MAIN(TestChangeWatch)
#include "tst_changewatch.moc"
