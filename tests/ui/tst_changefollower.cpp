// A window following the installation's changes: a reading that fails for a
// moment (the server blinked, a lock, the statement limit) keeps what it was
// to read, and the window reads it at the next chance, whatever that is.
#include "data/changewatch.h"
#include "data/dberror.h"
#include "data/tdm.h"
#include "ui/changefollower.h"

#include <QTest>
#include <QWidget>

class TestChangeFollower : public QObject
{
    Q_OBJECT

private slots:
    void failedReadingIsReadAgainAtTheNextChance_data()
    {
        QTest::addColumn<int>("chance");
        QTest::addColumn<int>("expected");  // the tables of the second reading
        const int persons = int(kolv::Table::Persons);
        QTest::newRow("another change is told") << 0 << (persons | int(kolv::Table::Assignments));
        QTest::newRow("an action of the window ends") << 1 << persons;
        QTest::newRow("the window is free again (a menu closed)") << 2 << persons;
    }
    // The first reading of a change of the persons fails; the fault goes
    // away without a change being told. The next chance reads the persons
    // again, together with whatever came meanwhile, and only once.
    void failedReadingIsReadAgainAtTheNextChance()
    {
        QFETCH(int, chance);
        QFETCH(int, expected);
        Tdm dm(QStringLiteral("follower"));  // never connected: the changes are told by hand
        ChangeWatch watch(dm);
        QWidget window;
        QList<int> readings;
        bool failing = true;
        auto *follower = new ChangeFollower(window, &watch, [&](kolv::Tables tables) {
            readings << int(tables);
            if (failing)
                throw DbError(QStringLiteral("Die Verbindung zum Datenbankserver wurde unterbrochen."));
        });
        window.show();
        emit watch.changed(kolv::Table::Persons);
        QCOMPARE(readings, QList<int>{int(kolv::Table::Persons)});
        failing = false;
        switch (chance) {
        case 0:
            emit watch.changed(kolv::Table::Assignments);
            break;
        case 1: {
            const ChangeFollower::Hold action(*follower);
        } break;
        default:
            follower->readSoon();
        }
        QTRY_COMPARE(readings.size(), 2);
        QCOMPARE(readings[1], expected);
        // Nothing is left over for a third reading.
        follower->readSoon();
        QTest::qWait(50);
        QCOMPARE(readings.size(), 2);
    }

    // While the reading keeps failing, what was missed gathers: the reading
    // that succeeds at last gets every table told meanwhile.
    void repeatedFailuresGather()
    {
        Tdm dm(QStringLiteral("follower"));
        ChangeWatch watch(dm);
        QWidget window;
        QList<int> readings;
        int failures = 2;
        new ChangeFollower(window, &watch, [&](kolv::Tables tables) {
            readings << int(tables);
            if (failures-- > 0)
                throw DbError(QStringLiteral("Zeitlimit der Anweisung überschritten"));
        });
        window.show();
        emit watch.changed(kolv::Table::Persons);
        emit watch.changed(kolv::Table::Templates);
        emit watch.changed(kolv::Table::Assignments);
        const int all = int(kolv::Table::Persons) | int(kolv::Table::Templates) | int(kolv::Table::Assignments);
        QCOMPARE(readings,
                 (QList<int>{int(kolv::Table::Persons), int(kolv::Table::Persons) | int(kolv::Table::Templates), all}));
    }
};

QTEST_MAIN(TestChangeFollower)
#include "tst_changefollower.moc"
