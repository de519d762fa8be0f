// An operator's write while another program holds the database's writer lock:
// the station shows a busy cursor, and after a second a notice on the window
// in front; the write goes through when the lock comes free in time, and
// fails with its error, writing nothing, when it does not.
#include "app/stationprogram.h"
#include "data/tdm.h"
#include "enrol/tscanfingerform.h"
#include "module/tsaveidform.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPushButton>
#include <QtTest>

namespace {

// What the station has drawn of each window since the last clear(): the
// regions of every paint of the window and its controls, in the window's
// coordinates.
class DrawnRegions : public QObject
{
public:
    DrawnRegions() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            QWidget *window = widget->window();
            drawn[window] += static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(window, QPoint()));
        }
        return false;
    }
    void clear() { drawn.clear(); }
    // Whether the whole of the window was drawn.
    bool whole(QWidget *window) const { return (QRegion(window->rect()) - drawn.value(window)).isEmpty(); }

    QHash<QWidget *, QRegion> drawn;
};

// Passes everything on to the station's own watcher and looks at the window
// while the write waits. The waiting thread runs no event loop, so the other
// connection lets go of the lock from here.
class Onlooker : public WriteWatcher
{
public:
    Onlooker(ui::DatabaseWait &station, KolvFixture &kolv, int releaseAfterMs)
        : m_station(station), m_kolv(kolv), m_releaseAfterMs(releaseAfterMs)
    {}
    void writeStarted() override
    {
        m_station.writeStarted();
        const QCursor *cursor = QGuiApplication::overrideCursor();
        busyCursor = cursor && cursor->shape() == Qt::WaitCursor;
    }
    void waiting(int elapsedMs) override
    {
        m_station.waiting(elapsedMs);
        QLabel *notice = m_station.notice();
        if (elapsedMs < ui::DatabaseWait::noticeAfterMs - 100 && notice)
            noticeTooEarly = true;
        if (elapsedMs >= ui::DatabaseWait::noticeAfterMs + 200 && notice && noticeText.isEmpty()) {
            noticeText = notice->text();
            noticeVisible = notice->isVisible() && notice->window() == QApplication::activeWindow();
            noticeWindow = notice->window();
            if (onNotice)
                onNotice();
        }
        if (m_releaseAfterMs >= 0 && elapsedMs >= m_releaseAfterMs && !released) {
            released = true;
            m_kolv.releaseWriteLock();
        }
    }
    void writeEnded() override { m_station.writeEnded(); }

    // Called once the notice has shown, while the write still waits.
    std::function<void()> onNotice;

    bool busyCursor = false;
    bool noticeTooEarly = false;
    bool noticeVisible = false;
    QString noticeText;
    QWidget *noticeWindow = nullptr;
    bool released = false;

private:
    ui::DatabaseWait &m_station;
    KolvFixture &m_kolv;
    int m_releaseAfterMs;
};

}  // namespace

class DatabaseWaitTest : public QObject
{
    Q_OBJECT

private slots:
    void syncRequestWaitsForTheLock_data()
    {
        QTest::addColumn<int>("releaseAfterMs");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("stored");
        QTest::newRow("released after 1.5 s") << 1500 << "wurde ausgelöst"
                                              << "1";
        QTest::newRow("never released") << -1 << "gesperrt"
                                        << "";
    }

    void syncRequestWaitsForTheLock()
    {
        QFETCH(int, releaseAfterMs);
        QFETCH(QString, told);
        QFETCH(QString, stored);
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        KolvFixture &kolv = rig.kolv;
        ScriptedOperatorUi &ui = rig.ui;
        StationProgram &program = rig.program();
        QVERIFY(QTest::qWaitForWindowExposed(program.mainform.get()));
        // Short where the wait is to fail; the usual one where it is to succeed,
        // which leaves room for a server's lock held by a test running beside.
        program.dm->setLockTimeout(releaseAfterMs < 0 ? 2500 : kolv::defaultLockTimeoutMs);
        Onlooker onlooker(program.databaseWait, kolv, releaseAfterMs);
        program.dm->setWriteWatcher(&onlooker);

        kolv.holdWriteLock();
        ui.setNextAnswer(true);  // nothing changed: request it all the same
        rig.triggerMenu("QuorvelKolvGerteupdate1");
        if (releaseAfterMs < 0)
            kolv.releaseWriteLock();
        program.dm->setWriteWatcher(&program.databaseWait);

        QVERIFY(onlooker.busyCursor);
        QVERIFY(!onlooker.noticeTooEarly);
        QVERIFY(onlooker.noticeVisible);
        QVERIFY2(onlooker.noticeText.startsWith("Warte auf die Datenbank"), qPrintable(onlooker.noticeText));
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY2(ui.messages[0].contains(told), qPrintable(ui.messages[0]));
        // Gone with the wait, whatever its end.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(program.mainform->findChild<QLabel *>("databaseWait"), nullptr);
        QCOMPARE(kolv.value("select wert from ini where schluessel='PELVAR_DOUPDATE'").toString(), stored);
    }

    // The one-finger question answered with "Ja" while another program holds
    // the writer lock: the save waits. The question and the transfer dialog
    // are closed, but what they covered is drawn by the event loop, which does
    // not run during the wait; so before the notice shows, every window still
    // open is drawn anew, and the screen shows no question beside the notice.
    void answeredQuestionLeavesTheScreenBeforeTheNotice()
    {
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        StationProgram &program = rig.program();
        Tscanfingerform &enrolment = rig.scanfingerform();
        TsaveidForm &transfer = rig.saveidform();
        Onlooker onlooker(program.databaseWait, rig.kolv, 1500);
        DrawnRegions regions;
        bool transferOpenAtNotice = true, enrolmentDrawn = false, mainDrawn = false;
        onlooker.onNotice = [&] {
            transferOpenAtNotice = transfer.isVisible();
            enrolmentDrawn = regions.whole(&enrolment);
            mainDrawn = regions.whole(program.mainform.get());
        };
        bool transferShown = false;
        QVERIFY(whileOpen(
            enrolment,
            [&] {
                rig.scanned(3, 40);
                enrolment.RankFingers();
                retype(control<QLineEdit>(&enrolment, "pidedit"), "7");
                retype(control<QLineEdit>(&enrolment, "nameedit"), "Jürgens");
                transferShown = whileOpen(
                    transfer,
                    [&] {
                        rig.ui.setNextAnswer(true);  // "Sie haben nur einen Finger gewählt-Weiter ??"
                        program.dm->setWriteWatcher(&onlooker);
                        rig.kolv.holdWriteLock();
                        QCoreApplication::processEvents();
                        regions.clear();
                        clickThroughWindow(control<QPushButton>(&transfer, "BitBtn1"));
                    },
                    [&] { clickThroughWindow(control<QPushButton>(&enrolment, "BitBtn1")); });
            },
            [&] { rig.triggerMenu("Erfassen1"); }));
        program.dm->setWriteWatcher(&program.databaseWait);
        QVERIFY(transferShown);
        QCOMPARE(rig.ui.questions, QStringList{"Sie haben nur einen Finger gewählt-Weiter ??"});
        QVERIFY(onlooker.released);
        QVERIFY2(onlooker.noticeText.startsWith("Warte auf die Datenbank"), qPrintable(onlooker.noticeText));
        QVERIFY(!transferOpenAtNotice);
        QCOMPARE(onlooker.noticeWindow, &enrolment);
        QVERIFY(enrolmentDrawn);
        QVERIFY(mainDrawn);
        QCOMPARE(rig.kolv.value("select name from fingerid where pid=7").toString(), QString("Jürgens"));
        QCOMPARE(rig.ui.messages, QStringList());
    }

    // A write from a modal dialog (a tick in an assignment window, say): the
    // notice goes on that dialog, in front of the main window.
    void noticeGoesOnTheDialogInFront()
    {
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        QMainWindow main;
        main.resize(500, 300);
        main.show();
        QDialog dialog(&main);
        dialog.resize(300, 200);
        dialog.setModal(true);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        ui::DatabaseWait wait;
        Onlooker onlooker(wait, kolv, 1500);
        kolv.dm().setWriteWatcher(&onlooker);
        kolv.holdWriteLock();
        kolv.dm().transaction([&] { kolv.dm().execute("insert into fingerid (pid,name) values(?,?)", {4, "Dora"}); });
        kolv.dm().setWriteWatcher(nullptr);

        QVERIFY(onlooker.released);
        QCOMPARE(onlooker.noticeWindow, &dialog);
        QCOMPARE(dialog.findChild<QLabel *>("databaseWait"), nullptr);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(kolv.value("select name from fingerid where pid=4").toString(), QString("Dora"));
    }
};

QTEST_MAIN(DatabaseWaitTest)
#include "tst_databasewait.moc"
