// The operator's window while the database keeps the station waiting: another
// program holds the writer lock, or a table the station reads. Every
// statement runs on the station's data thread, so the window's event loop
// keeps turning (a test timer of 100 ms is never held up for a second), a
// notice after a moment says what the station waits for, "Abbrechen" on it
// ends the wait with nothing stored, and no timer opens a box.
#include "app/stationprogram.h"
#include "app/tmainform.h"
#include "assign/tzuweisungsform.h"
#include "data/dberror.h"
#include "data/tdm.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {

// The longest the window's event loop stood still while it lives: a timer
// of 100 ms notes how long each of its turns took.
class LoopGap : public QObject
{
public:
    LoopGap()
    {
        m_since.start();
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = qMax(m_longest, m_since.restart());
            if (onTurn)
                onTurn(m_clock.elapsed());
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 longest() const { return qMax(m_longest, m_since.elapsed()); }
    // Told at each turn, with the ms since the start.
    std::function<void(qint64)> onTurn;

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

}  // namespace

class DatabaseWaitTest : public QObject
{
    Q_OBJECT

private slots:
    // The synchronisation request writes one setting: it waits for another
    // program's writer lock, the window painting and the notice showing,
    // and goes through when the lock comes free in time.
    void writeWaitsForTheLock_data()
    {
        QTest::addColumn<int>("releaseAfterMs");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("stored");
        QTest::newRow("released after 1.5 s") << 1500 << "wurde ausgelöst"
                                              << "1";
        QTest::newRow("never released") << -1 << "gesperrt"
                                        << "";
    }

    void writeWaitsForTheLock()
    {
        QFETCH(int, releaseAfterMs);
        QFETCH(QString, told);
        QFETCH(QString, stored);
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        KolvFixture &kolv = rig.kolv;
        StationProgram &program = rig.program();
        QVERIFY(QTest::qWaitForWindowExposed(program.mainform.get()));
        // Short where the wait is to fail; the usual one where it is to succeed,
        // which leaves room for a server's lock held by a test running beside.
        program.dm->setLockTimeout(releaseAfterMs < 0 ? 2500 : kolv::defaultLockTimeoutMs);

        bool busyCursor = false, noticeTooEarly = false;
        QString noticeText;
        LoopGap gap;
        gap.onTurn = [&](qint64 ms) {
            const QCursor *cursor = QGuiApplication::overrideCursor();
            busyCursor = busyCursor || (cursor && cursor->shape() == Qt::WaitCursor);
            auto *notice = program.mainform->findChild<QFrame *>("databaseWait");
            if (notice && notice->isVisible() && ms < 200)
                noticeTooEarly = true;
            if (notice && notice->isVisible() && noticeText.isEmpty())
                noticeText = notice->findChild<QLabel *>()->text();
            // The other program lets go from the test's thread: its event
            // loop turns while the station waits.
            if (releaseAfterMs >= 0 && ms >= releaseAfterMs && kolv.other().isOpen())
                kolv.releaseWriteLock();
        };
        kolv.holdWriteLock();
        rig.ui.setNextAnswer(true);  // nothing changed: request it all the same
        rig.triggerMenu("QuorvelKolvGerteupdate1");
        if (releaseAfterMs < 0)
            kolv.releaseWriteLock();

        QVERIFY2(gap.longest() < 1000, qPrintable(QString::number(gap.longest())));
        QVERIFY(busyCursor);
        QVERIFY(!noticeTooEarly);
        QVERIFY2(noticeText.startsWith("Warte auf die Datenbank"), qPrintable(noticeText));
        QVERIFY2(noticeText.contains("Ein anderes Programm schreibt gerade."), qPrintable(noticeText));
        QCOMPARE(rig.ui.messages.size(), 1);
        QVERIFY2(rig.ui.messages[0].contains(told), qPrintable(rig.ui.messages[0]));
        // Gone with the wait, whatever its end.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(program.mainform->findChild<QFrame *>("databaseWait"), nullptr);
        QCOMPARE(kolv.value("select wert from ini where schluessel='PELVAR_DOUPDATE'").toString(), stored);
    }

    // "Abbrechen" on the notice ends a write that waits: nothing is stored,
    // the operator is told so, and the station does not wait out the lock.
    // Also when the wait's event loop ran something that asked the data
    // module too (a queued handler: its call waits behind the write), which
    // must not make the write pass for a read.
    void cancelEndsAHeldWrite_data()
    {
        QTest::addColumn<bool>("callWhileWaiting");
        QTest::newRow("the write alone") << false;
        QTest::newRow("another call while it waits") << true;
    }
    void cancelEndsAHeldWrite()
    {
        QFETCH(bool, callWhileWaiting);
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        KolvFixture &kolv = rig.kolv;
        StationProgram &program = rig.program();
        QVERIFY(QTest::qWaitForWindowExposed(program.mainform.get()));
        bool clicked = false;
        bool called = !callWhileWaiting;
        const auto visibleCancel = [&] {
            auto *cancel = program.mainform->findChild<QPushButton *>("databaseWaitCancel");
            return cancel && cancel->isVisible() ? cancel : nullptr;
        };
        // The other call waits inside this timer's handler; the click comes
        // from a timer of its own, which runs in that call's wait.
        LoopGap gap;
        gap.onTurn = [&](qint64) {
            if (!called && visibleCancel()) {
                called = true;
                program.station.dm->signIn();
            }
        };
        QTimer clicker;
        clicker.setInterval(50);
        connect(&clicker, &QTimer::timeout, [&] {
            if (QPushButton *cancel = visibleCancel(); cancel && called && !clicked) {
                clicked = true;
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        clicker.start();
        kolv.holdWriteLock();
        rig.ui.setNextAnswer(true);
        QElapsedTimer took;
        took.start();
        rig.triggerMenu("QuorvelKolvGerteupdate1");
        const qint64 ms = took.elapsed();
        kolv.releaseWriteLock();

        QVERIFY(clicked);
        QVERIFY2(ms < kolv::defaultLockTimeoutMs / 2, qPrintable(QString::number(ms)));
        QCOMPARE(rig.ui.messages,
                 QStringList{"Abgebrochen: die Änderung wurde nicht gespeichert; es ist alles wie zuvor."});
        QCOMPARE(kolv.value("select wert from ini where schluessel='PELVAR_DOUPDATE'").toString(), QString());
        QCOMPARE(program.mainform->findChild<QFrame *>("databaseWait"), nullptr);
        // The station goes on: the same request now goes through, once the
        // connection that the cancel gave up on the server is made again (a
        // request before that is told that the station is connecting).
        QTRY_VERIFY_WITH_TIMEOUT(program.station.dm->connectionState().connected, 10000);
        rig.ui.setNextAnswer(true);
        rig.triggerMenu("QuorvelKolvGerteupdate1");
        QCOMPARE(kolv.value("select wert from ini where schluessel='PELVAR_DOUPDATE'").toString(), QString("1"));
    }

    // Another session holds the tables the status tick and "Personen
    // zuweisen" read (a schema change or a VACUUM FULL of the Kolv software
    // takes such a lock): the status bar says the database is silent, no box
    // opens from the tick, the window keeps turning, and the assignment
    // window fills once the lock goes.
    void tablesLockedElsewhere()
    {
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        KolvFixture &kolv = rig.kolv;
        if (!kolv.onServer())
            QSKIP("On SQLite in WAL mode no other program can keep the station from reading.");
        StationProgram &program = rig.program();
        QVERIFY(QTest::qWaitForWindowExposed(program.mainform.get()));
        QTRY_COMPARE(program.mainform->statusText(0), QStringLiteral("Dienst:aus"));
        const int persons = kolv.value("select count(*) from fingerid").toInt();

        QSqlDatabase other = kolv.other();
        QVERIFY(other.transaction());
        QSqlQuery lock(other);
        QVERIFY(lock.exec("lock table ini, fingerid in access exclusive mode"));
        // The rig runs the ticks by hand; here the window's own timer does.
        program.mainform->timer().start();
        bool silenceShown = false, released = false;
        LoopGap gap;
        gap.onTurn = [&](qint64 ms) {
            silenceShown = silenceShown ||
                           program.mainform->statusText(2).startsWith("Datenbank antwortet nicht – letzte Antwort vor");
            if (ms >= 4500 && !released) {
                released = true;
                other.rollback();
            }
        };
        // The tick has time to find the silence before the window opens.
        QTest::qWait(2600);
        int shown = -1;
        QVERIFY(whileOpen(
            rig.zuweisungsform(),
            [&] { shown = control<QTableView>(&rig.zuweisungsform(), "pgrid")->model()->rowCount(); },
            [&] { rig.triggerMenu("Zuweisen1"); }));
        if (!released)
            other.rollback();

        QVERIFY(released);
        QVERIFY(silenceShown);
        QVERIFY2(gap.longest() < 1000, qPrintable(QString::number(gap.longest())));
        QCOMPARE(rig.ui.messages, QStringList());
        QCOMPARE(shown, persons);
        QTRY_COMPARE(program.mainform->statusText(2).startsWith("letzter Abgleich:") ||
                         program.mainform->statusText(2) == QStringLiteral("wieder verbunden"),
                     true);
    }

    // A reading the server gives up on after its statement limit, because
    // another session holds the table: the operator reads it in German,
    // with the table named and the server's own text below.
    void serverLimitIsToldInGerman()
    {
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        if (!kolv.onServer())
            QSKIP("the server's statement limit");
        kolv.dm().open();
        QSqlDatabase other = kolv.other();
        QSqlQuery lock(other);
        // A schema change at work, not a session idle inside its
        // transaction, which the server would end after a few seconds.
        QVERIFY(lock.exec("set idle_in_transaction_session_timeout = 0"));
        QVERIFY(other.transaction());
        QVERIFY(lock.exec("lock table ini in access exclusive mode"));
        QString told;
        try {
            kolv.dm().forEachRow("select wert from ini", {}, [](const QSqlQuery &) {});
        } catch (const DbError &e) {
            told = e.text();
        }
        other.rollback();
        QVERIFY2(told.startsWith("Der Datenbankserver hat die Abfrage nach 7 s abgebrochen (eine andere Sitzung "
                                 "hält eine Sperre auf der Tabelle ini).\nMeldung des Servers: "),
                 qPrintable(told));
        QVERIFY2(told.contains("statement timeout"), qPrintable(told));
    }
};

QTEST_MAIN(DatabaseWaitTest)
#include "tst_databasewait.moc"
