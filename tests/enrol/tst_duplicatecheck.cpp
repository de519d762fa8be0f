// The duplicate check on an installation: a new finger is compared with the
// stored fingers as they are now, whoever stored, moved, renumbered or
// deleted them (this station, another station, the Kolv software), without
// preparing again what it prepared before; what cannot be read is counted;
// and a wait tells the operator what the station is doing.
// First: the simulator's functions are declared with the contract's header.
#include "tests/match/simfingers.h"

#include "assign/personmaintenance.h"
#include "data/changewatch.h"
#include "data/clock.h"
#include "data/dberror.h"
#include "data/tdm.h"
#include "enrol/duplicatecheck.h"
#include "match/securitythreshold.h"
#include "module/modulelibrary.h"
#include "tests/support/kolvfixture.h"

#include <QLabel>
#include <QMainWindow>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QtEndian>
#include <optional>

namespace {

const int threshold = match::duplicateThreshold(60);

enum Writer { ThisStation, OtherStation, KolvSoftware };
enum Action { Store, Delete, Move, Renumber };

QByteArray stamped(QByteArray t, int32_t pid, int finger)
{
    qToLittleEndian<qint64>(pid, t.data());
    t[8] = char(finger);
    return t;
}

// The texts of the wait notices as they are painted, however briefly, and
// whether each lay whole within its window.
class PaintedNotices : public QObject
{
public:
    PaintedNotices() { qApp->installEventFilter(this); }
    ~PaintedNotices() override { qApp->removeEventFilter(this); }
    QStringList texts;
    bool allWhole = true;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *notice = qobject_cast<QLabel *>(watched);
        if (event->type() != QEvent::Paint || !notice || notice->objectName() != QLatin1String("workWait"))
            return false;
        allWhole = allWhole && notice->parentWidget()->rect().contains(notice->geometry());
        if (texts.isEmpty() || texts.last() != notice->text())
            texts << notice->text();
        return false;
    }
};

}  // namespace

class TestDuplicateCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<KolvFixture> kolv;
    std::unique_ptr<Tdm> otherStation;
    std::unique_ptr<ChangeWatch> watch;
    std::unique_ptr<DuplicateCheck> check;
    ModuleLibrary simulator{qEnvironmentVariable("STATION_BIN_DIR")};
    ModuleLibrary withoutConversion{QStringLiteral(PLAIN_MODULE_DIR)};
    Clock clock;

    // A person with stored templates of the virtual fingers "dc-<pid>-<finger>",
    // written as the Kolv software writes (another connection).
    void person(int32_t pid, const QString &name, QList<int> fingers, int format)
    {
        kolv->sql("insert into fingerid (pid,name) values (?,?)", {pid, name});
        for (int f : fingers)
            kolv->sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (?,?,?,?)",
                      {pid, f, format, stamped(simfingers::capture(id(pid, f), format), pid, f)});
    }
    static QByteArray id(int32_t pid, int finger)
    {
        return "dc-" + QByteArray::number(pid) + "-" + QByteArray::number(finger);
    }
    // The holders the check finds for a new placement of the virtual finger.
    QString holders(const QByteArray &finger, int format = 1)
    {
        const DuplicateCheck::Outcome outcome = check->check(format, simfingers::capture(finger, format), threshold);
        QStringList found;
        for (const match::FingerHit &hit : outcome.hits)
            found << QStringLiteral("%1/%2").arg(hit.pid).arg(hit.finger);
        return found.join(u' ');
    }

    // Another station stores person 4 with finger 3, captured as "dc-new".
    void storeNewFingerElsewhere()
    {
        const QByteArray fresh = stamped(simfingers::capture("dc-new", 0), 4, 3);
        otherStation->transaction([&] {
            otherStation->execute("insert into fingerid (pid,name) values (4,'Vier')");
            otherStation->execute("insert into Fingerdata (PID,FID,Datatype,fdata) values (4,3,0,?)", {fresh});
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(simulator.loaded(), qPrintable(simulator.loadError()));
        QVERIFY2(withoutConversion.loaded(), qPrintable(withoutConversion.loadError()));
    }

    // Persons 1 (fingers 2 and 7, format 1) and 2 (finger 3, format 0).
    void init()
    {
        QVERIFY(simfingers::open());
        kolv = std::make_unique<KolvFixture>();
        QVERIFY2(kolv->ok(), qPrintable(kolv->error()));
        otherStation = std::make_unique<Tdm>(QStringLiteral("other-station-") + QUuid::createUuid().toString());
        otherStation->setConnectionPath(kolv->dictionaryFile());
        person(1, "Eins, Anna", {2, 7}, 1);
        person(2, "Zwei, Bert", {3}, 0);
        watch = std::make_unique<ChangeWatch>(kolv->dm());
        check = std::make_unique<DuplicateCheck>(kolv->dm(), &simulator, watch.get());
    }
    void cleanup()
    {
        check.reset();
        watch.reset();
        otherStation.reset();
        kolv.reset();
    }

    void followsEveryWriter_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("prepared");          // templates prepared for the change
        QTest::addColumn<QStringList>("expected");  // holders of dc-1-2, dc-1-7, dc-2-3, dc-new
        const QStringList before{"1/2", "1/7", "2/3", ""};
        const struct
        {
            Action action;
            const char *name;
            int prepared;
            QStringList holders;
        } actions[] = {
            {Store, "stores a new person's finger", 1, {"1/2", "1/7", "2/3", "4/3"}},
            {Delete, "deletes a person", 0, {"", "", "2/3", ""}},
            {Move, "moves a finger", 0, {"1/5", "1/7", "2/3", ""}},
            {Renumber, "renumbers a person", 0, {"11/2", "11/7", "2/3", ""}},
        };
        const struct
        {
            Writer writer;
            const char *name;
        } writers[] = {
            {ThisStation, "this station"}, {OtherStation, "another station"}, {KolvSoftware, "the Kolv software"}};
        for (const auto &w : writers)
            for (const auto &a : actions)
                QTest::addRow("%s %s", w.name, a.name) << int(w.writer) << int(a.action) << a.prepared << a.holders;
    }

    void followsEveryWriter()
    {
        QFETCH(int, writer);
        QFETCH(int, action);
        QFETCH(int, prepared);
        QFETCH(QStringList, expected);
        QCOMPARE(holders(id(1, 2)), QStringLiteral("1/2"));
        QCOMPARE(check->prepared(), 3);
        QCOMPARE(check->readings(), 1);
        // Later checks without a change read and prepare nothing.
        QCOMPARE(holders(id(2, 3), 0), QStringLiteral("2/3"));
        QCOMPARE(check->readings(), 1);
        QCOMPARE(check->prepared(), 3);

        const QByteArray fresh = stamped(simfingers::capture("dc-new", 0), 4, 3);
        if (writer == KolvSoftware) {
            switch (Action(action)) {
            case Store:
                kolv->sql("insert into fingerid (pid,name) values (4,'Vier')");
                kolv->sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (4,3,0,?)", {fresh});
                break;
            case Delete:
                kolv->sql("delete from Fingerdata where PID=1");
                kolv->sql("delete from fingerid where pid=1");
                break;
            case Move:
                // The Kolv software leaves byte 8 as it was.
                kolv->sql("update Fingerdata set FID=5 where PID=1 and FID=2");
                break;
            case Renumber:
                kolv->sql("update Fingerdata set PID=11 where PID=1");
                kolv->sql("update fingerid set pid=11 where pid=1");
                break;
            }
        } else {
            Tdm &dm = writer == OtherStation ? *otherStation : kolv->dm();
            const data::ShownPerson anna{1, QStringLiteral("Eins, Anna")};
            switch (Action(action)) {
            case Store:
                dm.transaction([&] {
                    dm.execute("insert into fingerid (pid,name) values (4,'Vier')");
                    dm.execute("insert into Fingerdata (PID,FID,Datatype,fdata) values (4,3,0,?)", {fresh});
                });
                break;
            case Delete:
                assign::deletePerson(dm, clock, anna, {});
                break;
            case Move:
                assign::moveStoredTemplate(dm, clock, anna, 2, 5, {});
                break;
            case Renumber:
                assign::changePerson(dm, clock, anna, 11, anna.name, {}, [] {});
                break;
            }
        }

        QCOMPARE((QStringList{holders(id(1, 2)), holders(id(1, 7)), holders(id(2, 3), 0), holders("dc-new")}),
                 expected);
        QCOMPARE(check->prepared(), 3 + prepared);
        // One reading for the change. On a server a transaction of the
        // server's own (the test server runs no background vacuum, but the
        // server may still complete one of its own meanwhile) has the watch
        // compare the tables' fingerprints, which may announce the change a
        // second time; never more.
        if (kolv->dm().engine() == kolv::Engine::Server)
            QVERIFY2(check->readings() == 2 || check->readings() == 3, qPrintable(QString::number(check->readings())));
        else
            QCOMPARE(check->readings(), 2);
        QCOMPARE(check->fingers(), kolv->value("select count(*) from Fingerdata").toInt());
    }

    // Templates the station cannot read are left out and counted; the check
    // goes on with the others. A new finger in a format the library does not
    // convert cannot be compared, and says why.
    void unreadableTemplatesAreCounted_data()
    {
        QTest::addColumn<bool>("converts");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("holdersOfFormat1");
        QTest::newRow("library converting format 1") << true << 2 << "1/2";
        QTest::newRow("library without conversion") << false << 4 << "";
    }
    void unreadableTemplatesAreCounted()
    {
        QFETCH(bool, converts);
        QFETCH(int, unread);
        QFETCH(QString, holdersOfFormat1);
        check = std::make_unique<DuplicateCheck>(kolv->dm(), converts ? &simulator : &withoutConversion, watch.get());
        kolv->sql("insert into fingerid (pid,name) values (3,'Drei')");
        // A length of no format, and a count of minutiae beyond the bytes.
        kolv->sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (3,1,1,?)", {QByteArray(100, '\x11')});
        QByteArray damaged = stamped(simfingers::capture("dc-damaged", 0), 3, 2);
        damaged[match::kCountByte] = char(60);
        kolv->sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (3,2,0,?)", {damaged});

        QCOMPARE(holders(id(2, 3), 0), QStringLiteral("2/3"));
        QCOMPARE(check->storedRows(), 5);
        QCOMPARE(check->unread(), unread);
        QCOMPARE(check->fingers(), 5 - unread);
        const DuplicateCheck::Outcome outcome = check->check(1, simfingers::capture(id(1, 2), 1), threshold);
        QCOMPARE(outcome.probe, converts ? match::ReadStatus::Read : match::ReadStatus::NoConversion);
        QCOMPARE(holders(id(1, 2), 0), holdersOfFormat1);
    }

    // A reading of the stored fingers that fails part-way (here a row the
    // database cannot read; a blink of the server, a lock or the statement
    // limit end a reading the same way) leaves them to be read again: the
    // check after it reads the table, even when the fault goes away without
    // a change being told (the news of the mend is kept from the check
    // here), and finds the finger stored before the failure.
    void aFailedReadingIsReadAgain()
    {
        QCOMPARE(holders(id(1, 2)), QStringLiteral("1/2"));
        person(3, "Drei, Cora", {4}, 1);
        // Heard before the fault is there: on the server the watch's own
        // look would otherwise fail on the table first and tell nothing.
        watch->checkNow();
        kolv->failReading("Fingerdata", {"PID", "FID", "Datatype", "fdata"}, "fdata", "PID = 3");
        QVERIFY_THROWS_EXCEPTION(DbError, holders(id(3, 4)));
        const int readings = check->readings();
        watch->blockSignals(true);
        kolv->readRowsAgain("Fingerdata");
        watch->checkNow();
        watch->blockSignals(false);
        QCOMPARE(holders(id(3, 4)), QStringLiteral("3/4"));
        QCOMPARE(check->readings(), readings + 1);
        QCOMPARE(check->storedRows(), 4);
        // Read once more and current: the next check reads nothing.
        QCOMPARE(holders(id(1, 7)), QStringLiteral("1/7"));
        QCOMPARE(check->readings(), readings + 1);
    }

    // While the stored fingers are prepared and while a finger is compared,
    // the window keeps its events and says what the station does; here the
    // work waits for the module library, which a capture would hold.
    void aWaitTellsWhatTheStationDoes()
    {
        QMainWindow window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        check->setNoticeAfter(0);
        QStringList notices;
        std::optional<ModuleLibrary::Hold> capture;
        const auto sampleThenRelease = [&] {
            QTimer::singleShot(300, &window, [&] {
                const QLabel *notice = window.findChild<QLabel *>(QStringLiteral("workWait"));
                notices << (notice && notice->isVisible() ? notice->text() : QStringLiteral("no notice"));
                capture.reset();
            });
        };
        capture.emplace(simulator);
        sampleThenRelease();
        // The first check converts the stored format-1 templates.
        QCOMPARE(holders(id(1, 7)), QStringLiteral("1/7"));
        capture.emplace(simulator);
        sampleThenRelease();
        // A later one converts only the new finger.
        QCOMPARE(holders(id(1, 2)), QStringLiteral("1/2"));
        QCOMPARE(notices.size(), 2);
        QVERIFY2(notices[0].startsWith("Die gespeicherten Finger werden für die Prüfung auf doppelte Finger "
                                       "vorbereitet:\n") &&
                     notices[0].endsWith(" von 3"),
                 qPrintable(notices[0]));
        QCOMPARE(notices[1], QStringLiteral("Der Finger wird mit 3 gespeicherten Fingern verglichen …"));
        QVERIFY(!window.findChild<QLabel *>(QStringLiteral("workWait")));
    }

    // The table is read on the check's own thread, on a connection of its
    // own, while the window paints: a reading that waits (here for a lock
    // another program holds on the table) says so in the notice, and the
    // check goes on once the lock is gone.
    void aReadingThatWaitsSaysSo()
    {
        if (!kolv->onServer())
            QSKIP("a lock that keeps a reader waiting needs the server (SQLite's WAL lets readers through)");
        QMainWindow window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        check->setNoticeAfter(0);
        QSqlDatabase holder = kolv->other();
        QVERIFY(holder.transaction());
        kolv->sql("lock table Fingerdata in access exclusive mode");
        QString notice;
        QTimer::singleShot(300, &window, [&] {
            const QLabel *label = window.findChild<QLabel *>(QStringLiteral("workWait"));
            notice = label && label->isVisible() ? label->text() : QStringLiteral("no notice");
            holder.rollback();
        });
        PaintedNotices painted;
        QCOMPARE(holders(id(1, 7)), QStringLiteral("1/7"));
        QCOMPARE(notice,
                 QStringLiteral("Die gespeicherten Finger werden für die Prüfung auf doppelte Finger gelesen …"));
        QVERIFY2(painted.allWhole, "the notice is wider than the window");
        QVERIFY(!window.findChild<QLabel *>(QStringLiteral("workWait")));
        QCOMPARE(check->readings(), 1);
    }

    // Prepared ahead (at start-up), the stored fingers are ready before the
    // first finger: its check reads no row and prepares no template, and
    // costs the operator's connection what a later check costs (the change
    // watch's looks), the preparation itself at most one look. What another
    // station stores after the preparation is still found.
    void readyBeforeTheFirstFinger()
    {
        // Connected and watched, as at the end of start-up.
        kolv->dm().open();
        watch->checkNow();
        const quint64 before = kolv->dm().roundTrips();
        check->prepareAhead();
        QVERIFY(check->preparing());
        QTRY_VERIFY(!check->preparing());
        QCOMPARE(check->readings(), 1);
        QCOMPARE(check->prepared(), 3);
        const quint64 ahead = kolv->dm().roundTrips() - before;
        QVERIFY2(ahead <= 1, qPrintable(QString::number(ahead)));

        quint64 trips = kolv->dm().roundTrips();
        QCOMPARE(holders(id(1, 2)), QStringLiteral("1/2"));
        QCOMPARE(check->readings(), 1);
        QCOMPARE(check->prepared(), 3);
        const quint64 first = kolv->dm().roundTrips() - trips;
        trips = kolv->dm().roundTrips();
        QCOMPARE(holders(id(1, 7)), QStringLiteral("1/7"));
        const quint64 later = kolv->dm().roundTrips() - trips;
        // On a server a look that finds a transaction of the server's own
        // completed reads the tables' fingerprints: one more, now and then.
        if (kolv->onServer())
            QVERIFY2(first <= later + 1 && later <= first + 1, qPrintable(QString("%1 %2").arg(first).arg(later)));
        else
            QCOMPARE(later, first);
        QCOMPARE(check->readings(), 1);

        // Another station stores a person between the preparation and the check.
        storeNewFingerElsewhere();
        QCOMPARE(holders("dc-new"), QStringLiteral("4/3"));
        QCOMPARE(check->prepared(), 4);
        QVERIFY(check->readings() >= 2);
    }

    // At start-up the reading runs right after the change watch's first
    // look, or, where that look could not compare, before the watch has
    // looked. Either way, what another station stores after the reading
    // began is found by the first check. After a look, the first check reads
    // nothing again; without one, the first look is followed by one more
    // reading (which prepares only the new finger).
    void aStartUpReadingIsConfirmed_data()
    {
        QTest::addColumn<bool>("watchLooked");
        QTest::newRow("after the watch's look") << true;
        QTest::newRow("before the watch looked") << false;
    }
    void aStartUpReadingIsConfirmed()
    {
        QFETCH(bool, watchLooked);
        if (watchLooked)
            watch->check();
        check->prepareAtStartUp(watchLooked);
        QVERIFY(check->preparing());
        QTRY_VERIFY(!check->preparing());
        QCOMPARE(check->readings(), 1);
        QCOMPARE(check->prepared(), 3);
        if (watchLooked) {
            QCOMPARE(holders(id(1, 2)), QStringLiteral("1/2"));
            QCOMPARE(check->readings(), 1);
        }
        storeNewFingerElsewhere();
        QCOMPARE(holders("dc-new"), QStringLiteral("4/3"));
        QCOMPARE(check->prepared(), 4);
        const int readings = check->readings();
        QCOMPARE(holders(id(1, 2)), QStringLiteral("1/2"));
        QCOMPARE(check->readings(), readings);
    }

    // A reading started ahead that fails (the server blinked, a lock held
    // past the lock timeout, a row that cannot be read) is told to nobody:
    // the check reads again when asked, says why when that fails too, and
    // finds the fingers once the fault is gone.
    void aFailedReadingAheadIsReadWhenAsked()
    {
        kolv->failReading("Fingerdata", {"PID", "FID", "Datatype", "fdata"}, "fdata", "PID = 2");
        check->prepareAhead();
        QTRY_VERIFY(!check->preparing());
        QCOMPARE(check->readings(), 0);
        QVERIFY_THROWS_EXCEPTION(DbError, holders(id(1, 2)));
        watch->blockSignals(true);
        kolv->readRowsAgain("Fingerdata");
        watch->checkNow();
        watch->blockSignals(false);
        QCOMPARE(holders(id(2, 3), 0), QStringLiteral("2/3"));
        QCOMPARE(check->readings(), 1);
        QCOMPARE(check->prepared(), 3);
    }

    // The program ends while the stored fingers are read or prepared: the
    // check's thread stops between two rows, its connection is closed on
    // that thread, and nothing is left behind (the sanitizer pass checks
    // for leaks).
    void endingDuringThePreparationIsClean_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("a moment later") << 40;
    }
    void endingDuringThePreparationIsClean()
    {
        QFETCH(int, afterMs);
        // 3,000 more stored templates, so that the work lasts.
        const QByteArray templ = stamped(simfingers::capture("dc-many", 1), 0, 1);
        kolv->sql("with recursive n(i) as (select 1000 union all select i + 1 from n where i < 3999)"
                  " insert into Fingerdata (PID,FID,Datatype,fdata) select i, 1, 1, ? from n",
                  {templ});
        check->prepareAhead();
        QVERIFY(check->preparing());
        if (afterMs)
            QTest::qWait(afterMs);
        QVERIFY(check->preparing());
        check.reset();
        for (const QString &name : QSqlDatabase::connectionNames())
            QVERIFY2(!name.startsWith("duplicatecheck-"), qPrintable(name));
    }
};

QTEST_MAIN(TestDuplicateCheck)
#include "tst_duplicatecheck.moc"
