// A reading of the persons that builds on the last one (its names, its name
// order) gives exactly what a reading from nothing gives, whatever another
// process changed in between; unchanged names are taken over, not built anew.
#include "assign/personlistcache.h"
#include "assign/personrecords.h"
#include "data/datawaiter.h"
#include "data/tdm.h"
#include "tests/support/kolvfixture.h"

#include <QTest>
#include <QThread>
#include <functional>
#include <stdexcept>

namespace {

// Every field of every row, a null name apart from an empty one.
QStringList shown(const QVector<PersonRow> &rows)
{
    QStringList out;
    for (const PersonRow &r : rows)
        out << (r.pidValid ? QString::number(r.pid) : QStringLiteral("-")) + QLatin1Char(' ') +
                   (r.name.isNull() ? QStringLiteral("<null>") : QLatin1Char('"') + r.name + QLatin1Char('"'));
    return out;
}

// Waits as the operator's thread does once an answer is late, and then runs
// what the wait's event loop could run: a handler that reads as well.
struct HandlerDuringTheWait : DataWaiter
{
    std::function<void()> handler;
    void wait(const Wait &wait) override
    {
        while (!wait.finished())
            QThread::msleep(1);
        if (const std::function<void()> run = std::exchange(handler, {}))
            run();
    }
    void wake() override {}
};

}  // namespace

class TestPersonReading : public QObject
{
    Q_OBJECT

private slots:
    void sameAsAFreshReading_data()
    {
        QTest::addColumn<QString>("change");      // SQL run by another process between the readings
        QTest::addColumn<bool>("fileOnly");       // a value the server's integer column cannot hold
        QTest::addColumn<bool>("onlyWritten");    // on a server the rows written since are read, not all
        QTest::addColumn<bool>("namesAsBefore");  // every name is the last reading's own text
        QTest::newRow("nothing changed") << "" << false << true << true;
        QTest::newRow("rewritten with the same names")
            << "update fingerid set name=name where pid in (10,20)" << false << true << true;
        QTest::newRow("renamed") << "update fingerid set name='Zander, Ute' where pid=20" << false << true << false;
        QTest::newRow("renamed by an umlaut only")
            << "update fingerid set name='Müller, Jörg' where pid=30" << false << true << false;
        QTest::newRow("renamed by case only")
            << "update fingerid set name='MÜLLER, JÖRG' where pid=40" << false << true << false;
        QTest::newRow("renamed to a longer name")
            << "update fingerid set name='Öztürk-Abel, Zoë' where pid=10" << false << true << false;
        QTest::newRow("renumbered, name kept") << "update fingerid set pid=25 where pid=40" << false << false << false;
        QTest::newRow("two names swapped") << "update fingerid set name=case pid when 10 then 'Zander, Ute' "
                                              "else 'Öztürk, Zoë' end where pid in (10,20)"
                                           << false << true << false;
        QTest::newRow("added before all")
            << "insert into fingerid (pid,name) values (1,'Müller, Jorg')" << false << true << false;
        QTest::newRow("added with a negative number")
            << "insert into fingerid (pid,name) values (-7,'Abel, Bo')" << false << true << false;
        QTest::newRow("removed") << "delete from fingerid where pid=30" << false << false << false;
        QTest::newRow("removed one, added another")
            << "delete from fingerid where pid=30; insert into fingerid (pid,name) values (35,'Neu, Nora')" << false
            << false << false;
        QTest::newRow("all removed") << "delete from fingerid" << false << false << false;
        QTest::newRow("name emptied") << "update fingerid set name='' where pid=20" << false << true << false;
        QTest::newRow("name removed") << "update fingerid set name=null where pid=20" << false << true << false;
        QTest::newRow("number no longer a number, name kept")
            << "update fingerid set pid='zwei' where pid=20" << true << false << false;
    }

    void sameAsAFreshReading()
    {
        QFETCH(QString, change);
        QFETCH(bool, fileOnly);
        QFETCH(bool, onlyWritten);
        QFETCH(bool, namesAsBefore);
        KolvFixture kolv(false);
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        if (fileOnly && kolv.onServer())
            QSKIP("the server's integer columns hold integers only");
        const char *names[] = {"Öztürk, Zoë", "Zander, Ute", "Muller, Jörg", "Müller, jörg", "Abel, Bo"};
        int pid = 0;
        for (const char *name : names)
            kolv.sql("insert into fingerid (pid,name) values (?,?)", {pid += 10, QString::fromUtf8(name)});

        // The window either still shows the last reading (its rows are
        // shared) or let go of it first (they are taken over).
        for (const QString &field : {QStringLiteral("pid"), QStringLiteral("name")})
            for (const bool held : {true, false}) {
                const QString other = field == QLatin1String("pid") ? QStringLiteral("name") : QStringLiteral("pid");
                PersonListCache cache;
                QVector<PersonRow> first = assign::readPersons(kolv.dm(), field, &cache);
                QCOMPARE(first.size(), 5);
                QVector<const QChar *> texts;
                for (const PersonRow &row : first)
                    texts << row.name.constData();
                if (!held)
                    first.clear();
                for (const QString &statement : change.split(QStringLiteral("; "), Qt::SkipEmptyParts))
                    kolv.sql(statement);
                QVector<PersonRow> again = assign::readPersons(kolv.dm(), field, &cache);
                QCOMPARE(shown(again), shown(assign::readPersons(kolv.dm(), field)));
                if (kolv.onServer())
                    QCOMPARE(cache.onlyWritten, onlyWritten);
                // The other order, as a click on its title asks for it.
                QCOMPARE(shown(assign::keptPersons(cache, other)), shown(assign::readPersons(kolv.dm(), other)));
                if (namesAsBefore) {
                    for (int i = 0; i < texts.size(); ++i)
                        QVERIFY2(again[i].name.constData() == texts[i], "an unchanged name built anew");
                }
                // And the next reading builds on this one.
                if (!held)
                    again.clear();
                kolv.sql("insert into fingerid (pid,name) values (?,?)", {5, QStringLiteral("Ärmel, Udo")});
                QCOMPARE(shown(assign::readPersons(kolv.dm(), field, &cache)),
                         shown(assign::readPersons(kolv.dm(), field)));
                if (kolv.onServer())
                    QVERIFY(cache.onlyWritten);
                QCOMPARE(shown(assign::keptPersons(cache, other)), shown(assign::readPersons(kolv.dm(), other)));
                kolv.sql("delete from fingerid");
                pid = 0;
                for (const char *name : names)
                    kolv.sql("insert into fingerid (pid,name) values (?,?)", {pid += 10, QString::fromUtf8(name)});
            }
    }

    // The station's own write, read inside its transaction and rolled back:
    // the rows are as before again, although nothing wrote them since.
    void aRollbackOfTheStationsOwnWrite()
    {
        KolvFixture kolv(false);
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        int pid = 0;
        for (const char *name : {"Öztürk, Zoë", "Zander, Ute", "Abel, Bo"})
            kolv.sql("insert into fingerid (pid,name) values (?,?)", {pid += 10, QString::fromUtf8(name)});
        Tdm &dm = kolv.dm();
        PersonListCache cache;
        const QStringList before = shown(assign::readPersons(dm, QStringLiteral("name"), &cache));
        QStringList inside;
        try {
            dm.transaction([&] {
                dm.execute(QStringLiteral("update fingerid set name='Zwischen, Zora' where pid=20"));
                inside = shown(assign::readPersons(dm, QStringLiteral("name"), &cache));
                throw std::runtime_error("zurückgenommen");
            });
        } catch (const std::runtime_error &) {}
        QVERIFY(inside.contains(QStringLiteral("20 \"Zwischen, Zora\"")));
        QCOMPARE(shown(assign::readPersons(dm, QStringLiteral("name"), &cache)), before);
    }

    // A reading begun while another waits for its rows (its data are in,
    // its names not yet taken over) leaves the cache to the first one.
    void aReadingDuringTheWaitOfAnother()
    {
        KolvFixture kolv(false);
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        int pid = 0;
        for (const char *name : {"Öztürk, Zoë", "Zander, Ute", "Muller, Jörg", "Abel, Bo"})
            kolv.sql("insert into fingerid (pid,name) values (?,?)", {pid += 10, QString::fromUtf8(name)});
        Tdm dm(QStringLiteral("a reading during the wait"));
        dm.startThread();
        dm.setConnectionPath(kolv.dictionaryFile());
        dm.open();
        HandlerDuringTheWait waiter;
        dm.setWaiter(&waiter);
        PersonListCache cache;
        // Let go of, so that the next reading takes the names over.
        assign::readPersons(dm, QStringLiteral("name"), &cache).clear();
        const QStringList atFirst = shown(assign::readPersons(dm, QStringLiteral("name")));

        QVector<PersonRow> during;
        waiter.handler = [&] {
            kolv.sql("insert into fingerid (pid,name) values (?,?)", {5, QStringLiteral("Ärmel, Udo")});
            during = assign::readPersons(dm, QStringLiteral("name"), &cache);
        };
        // The data thread is busy for longer than a caller waits without its
        // event loop, so that the reading's wait runs the handler.
        auto *busy = new QObject;
        busy->moveToThread(dm.thread());
        QMetaObject::invokeMethod(
            busy,
            [busy] {
                QThread::msleep(Tdm::blockingWaitMs + 100);
                busy->deleteLater();
            },
            Qt::QueuedConnection);
        const QVector<PersonRow> first = assign::readPersons(dm, QStringLiteral("name"), &cache);
        QVERIFY(!waiter.handler);
        QCOMPARE(shown(first), atFirst);
        QCOMPARE(shown(during), shown(assign::readPersons(dm, QStringLiteral("name"))));
        // And the cache goes on from the first one.
        QCOMPARE(shown(assign::readPersons(dm, QStringLiteral("name"), &cache)),
                 shown(assign::readPersons(dm, QStringLiteral("name"))));
        QCOMPARE(shown(assign::keptPersons(cache, QStringLiteral("pid"))),
                 shown(assign::readPersons(dm, QStringLiteral("pid"))));
        dm.setWaiter(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestPersonReading)
#include "tst_personreading.moc"
