#include "data/tdbini.h"
#include "enrol/tbioscanfinger.h"
#include "enrol/tscanfingerform.h"
#include "module/modulesession.h"
#include "module/station.h"
#include "module/tsaveidform.h"
#include "module/tscanningform.h"
#include "tests/support/handfixture.h"
#include "tests/support/simcontrol.h"
#include "tests/support/stationrig.h"
#include "tests/support/storedrows.h"
#include "tests/support/windowinput.h"
#include "ui/handpicturebox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>

// The enrolment dialog of the wired station and its scanning dialog on the
// simulated module: the operator points at fingers, double-clicks one and
// presses "Start" and "Abbrechen".
class TestEnrolment : public QObject
{
    Q_OBJECT

private:
    SimControl sim;
    std::unique_ptr<StationRig> rig;
    Tscanningform *scanning = nullptr;
    Tscanfingerform *form = nullptr;

    QString memo() { return control<QPlainTextEdit>(scanning, "scanmemo")->toPlainText(); }
    QString results() { return control<QPlainTextEdit>(form, "resultmemo")->toPlainText(); }
    void setScanLimit(int n) { rig->settings().WriteInteger("PELVAR", "NOFSCANS", n); }
    HandPictureBox *picbox() { return control<HandPictureBox>(form, "picbox"); }
    // The pointer moved over the hand picture to pos.
    void point(QPoint pos) { moveThroughWindow(picbox(), pos); }
    void clickScanning(const char *button) { clickThroughWindow(control<QPushButton>(scanning, button)); }

    // How the pointer's events reach the hand picture: through its window, as
    // the window system delivers them (which first runs whatever is queued),
    // or sent straight to the picture, leaving queued events queued, as on a
    // machine too busy to run them before the operator's next click.
    enum class Delivery { ThroughWindow, Straight };

    // Points at the finger and double-clicks it; body runs inside the
    // scanning dialog's own modal loop. Returns when the dialog has closed.
    void runSeries(int fingerNo, const std::function<void()> &body, Delivery delivery = Delivery::ThroughWindow)
    {
        if (delivery == Delivery::ThroughWindow) {
            point(centreOf(fingerNo));
        } else {
            QMouseEvent move(QEvent::MouseMove, centreOf(fingerNo), picbox()->mapToGlobal(centreOf(fingerNo)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(picbox(), &move);
        }
        QCOMPARE(form->CurrentFinger->FingerNo, fingerNo);
        bool ran = false;
        // A timer of this call's own: when no dialog opens, it goes with the
        // call instead of running the body later, in some other loop.
        QTimer inDialog;
        inDialog.setSingleShot(true);
        connect(&inDialog, &QTimer::timeout, scanning, [&] {
            ran = true;
            body();
            // Whatever the body left open must not block the test.
            if (scanning->isVisible())
                scanning->reject();
        });
        inDialog.start(0);
        if (delivery == Delivery::ThroughWindow)
            doubleClickThroughWindow(picbox(), centreOf(fingerNo));
        else
            QTest::mouseDClick(picbox(), Qt::LeftButton, {}, centreOf(fingerNo));
        QVERIFY(!scanning->isVisible());
        QVERIFY(ran);
    }

    // "Fingerdaten löschen" chosen from the context menu opened at pos.
    void deleteFingerDataAt(QPoint pos, const std::function<void()> &whileMenuOpen = {})
    {
        QVERIFY(chooseFromContextMenu(picbox(), pos, QStringLiteral("Fingerdaten löschen"), whileMenuOpen));
    }

    Tfinger &finger(int n) { return *form->Fingers.byNumber(n); }

private slots:
    void initTestCase() { QVERIFY2(sim.ok(), qPrintable(sim.error())); }

    void init()
    {
        rig = std::make_unique<StationRig>(false);
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        QVERIFY(sim.reset());
        rig->station().ComPort = "COM3";
        setScanLimit(3);
        scanning = &rig->scanningform();
        form = &rig->scanfingerform();
        form->show();
    }

    void cleanup() { rig.reset(); }

    void fullSeriesIsScoredAndRanked()
    {
        setScanLimit(2);
        runSeries(6, [&] {
            QCOMPARE(scanning->windowTitle(), QStringLiteral("Scanning"));
            clickScanning("scanbtn");
            QTRY_COMPARE_WITH_TIMEOUT(memo(), QStringLiteral("Warten"), 3000);
            QTRY_VERIFY_WITH_TIMEOUT(!scanning->isVisible(), 5000);
        });
        QCOMPARE(finger(6).ScanCount, 2);
        QCOMPARE(form->Scans.size(), 2);
        QCOMPARE(results(), QStringLiteral("OK\nOK"));
        QCOMPARE(finger(6).Rank, 1);
        QVERIFY(finger(6).BestScan == 1 || finger(6).BestScan == 2);
        QCOMPARE(finger(6).BestScore, form->Scans.FindScan(6, finger(6).BestScan)->Score);
        QVERIFY(form->Scans.FindScan(6, finger(6).BestScan)->Best);
        QCOMPARE(finger(1).Rank, -1);
        QCOMPARE(sim.calls("VXMMatchTemplate"), 2);
        QVERIFY(!rig->station().ModuleOpen);  // closed after the series
    }

    // A number of scans per finger that no enrolment can take, stored by
    // another program: the double-click reads the default and the series
    // runs, instead of "Es sind bereits 0 Scans vorhanden" on every finger.
    void scanLimitOutsideTheRangeReadsAsTheDefault_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-1";
        QTest::newRow("above the highest") << "11";
    }
    void scanLimitOutsideTheRangeReadsAsTheDefault()
    {
        QFETCH(QString, stored);
        rig->settings().WriteString("PELVAR", "NOFSCANS", stored);
        runSeries(4, [&] {
            clickScanning("scanbtn");
            QTRY_VERIFY_WITH_TIMEOUT(!scanning->isVisible(), 10000);
        });
        QCOMPARE(rig->ui.messages, QStringList());
        QCOMPARE(finger(4).ScanCount, 3);
    }

    // Three fingers scanned on the module: the transfer dialog offers the two
    // best-ranked ones, so that "OK" without a click on the hand stores the
    // best finger's template for the terminals, never the weakest.
    void bestFingersGoToTheTerminalsWithoutAClick()
    {
        setScanLimit(2);
        for (int n : {2, 5, 8})
            runSeries(n, [&] {
                clickScanning("scanbtn");
                QTRY_VERIFY_WITH_TIMEOUT(!scanning->isVisible(), 5000);
            });
        QStringList best;
        for (int rank : {1, 2})
            for (int n : {2, 5, 8})
                if (finger(n).Rank == rank)
                    best << QString::number(n);
        QCOMPARE(best.size(), 2);
        retype(control<QLineEdit>(form, "pidedit"), "41");
        retype(control<QLineEdit>(form, "nameedit"), "Brandt");
        TsaveidForm &transfer = rig->saveidform();
        QStringList offered;
        const bool shown = whileOpen(
            transfer,
            [&] {
                for (int n : {2, 5, 8})
                    if (finger(n).Selected)
                        offered << QString::number(n);
                clickThroughWindow(control<QPushButton>(&transfer, "BitBtn1"));
            },
            [&] { clickThroughWindow(control<QPushButton>(form, "BitBtn1")); });
        QVERIFY(shown);
        QCOMPARE(rig->ui.messages, QStringList());
        std::sort(best.begin(), best.end());
        QCOMPARE(offered, best);
        QCOMPARE(rig->kolv.rows("select fid from Fingerdata where pid=41 order by fid"), best);
    }

    void oneScanLimitClosesWithoutWaiting()
    {
        setScanLimit(1);
        QStringList seen;
        runSeries(2, [&] {
            clickScanning("scanbtn");
            seen << memo();
            QTRY_VERIFY_WITH_TIMEOUT(!scanning->isVisible(), 3000);
        });
        QCOMPARE(seen, QStringList{"Scanne Finger Nr.2\nScan Nr.1"});
        QCOMPARE(finger(2).ScanCount, 1);
        QCOMPARE(form->Scans.at(0).Score, 10);
        QCOMPARE(finger(2).BestScan, 1);
    }

    void oneScanScoresWithOnlyCloseModule()
    {
        point(centreOf(4));
        auto scan = std::make_unique<Tscan>();
        scan->FingerNo = 4;
        form->Scans.append(std::move(scan));
        finger(4).ScanCount = 1;
        const char *functions[] = {"VXMComOpen",     "VXMInit",          "VXMDeleteTemplate",
                                   "VXMSetTemplate", "VXMMatchTemplate", "VXMScanFinger"};
        // Scored straight: a series through the controls captures first, and
        // the calls counted here are the scoring's alone.
        form->ScoreFinger(finger(4));
        for (const char *f : functions)
            QCOMPARE(sim.calls(f), 0);
        QCOMPARE(sim.calls("VXMComClose"), 1);
        QCOMPARE(form->Scans.at(0).Score, 10);
    }

    void scanLimitMessage()
    {
        setScanLimit(3);
        point(centreOf(5));
        finger(5).ScanCount = 3;
        bool opened = false;
        QTimer::singleShot(0, scanning, [&] {
            opened = scanning->isVisible();
            scanning->reject();
        });
        doubleClickThroughWindow(picbox(), centreOf(5));
        QCOMPARE(rig->ui.messages, QStringList{"Es sind bereits 3 Scans vorhanden"});
        QVERIFY(!opened);
        QTest::qWait(10);  // lets the pending check run outside any dialog
    }

    void portFailureReturnsToStart()
    {
        QVERIFY(sim.command("PORTFAIL"));
        runSeries(3, [&] {
            clickScanning("scanbtn");
            QCOMPARE(rig->ui.messages, QStringList{"Kann Comport nicht öffnen"});
            QVERIFY(control<QPushButton>(scanning, "scanbtn")->isEnabled());
            QVERIFY(!control<QPushButton>(scanning, "cnxbtn")->isEnabled());
            QVERIFY(control<QPlainTextEdit>(scanning, "scanmemo")->isHidden());
            QVERIFY(!form->KeepScanning);
        });
        QCOMPARE(finger(3).ScanCount, 0);
    }

    void failedOrCancelledScanEndsTheSeries_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("module error") << false << "7";
        QTest::newRow("Abbrechen") << true << "abgebrochen";
    }

    void failedOrCancelledScanEndsTheSeries()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, lastLine);
        runSeries(7, [&] {
            clickScanning("scanbtn");
            QTRY_COMPARE_WITH_TIMEOUT(memo(), QStringLiteral("Warten"), 3000);
            QVERIFY(sim.command(cancel ? "NOFINGER" : "ERROR 7"));
            QTRY_COMPARE_WITH_TIMEOUT(memo(), QStringLiteral("Scanne Finger Nr.7\nScan Nr.2"), 3000);
            if (cancel) {
                QTest::qWait(100);
                QVERIFY(scanning->isVisible());
                clickScanning("cnxbtn");
            }
            QTRY_VERIFY_WITH_TIMEOUT(!scanning->isVisible(), 3000);
        });
        QCOMPARE(results(), "OK\n" + lastLine);
        QCOMPARE(finger(7).ScanCount, 1);
        QCOMPARE(form->Scans.size(), 1);
        QCOMPARE(form->Scans.at(0).Score, 10);
        QCOMPARE(finger(7).BestScan, 1);
        QCOMPARE(finger(7).Rank, 1);
    }

    // "Abbrechen" in the pause between two scans ends the series there, as
    // it does during a capture: the pause's end starts no scan, the results
    // say "abgebrochen", and the scans taken are kept and scored.
    void cancelWhileWaitingEndsTheSeries()
    {
        setScanLimit(3);
        bool closedAtOnce = false;
        runSeries(1, [&] {
            clickScanning("scanbtn");
            QTRY_COMPARE_WITH_TIMEOUT(memo(), QStringLiteral("Warten"), 3000);
            clickScanning("cnxbtn");
            QVERIFY(!form->KeepScanning);
            closedAtOnce = !scanning->isVisible();
        });
        QVERIFY(closedAtOnce);
        QTest::qWait(1300);  // past the end of the pause
        QCOMPARE(sim.calls("VXMScanFinger"), 1);
        QCOMPARE(results(), QStringLiteral("OK\nabgebrochen"));
        QCOMPARE(finger(1).ScanCount, 1);
        QCOMPARE(finger(1).BestScan, 1);
        QCOMPARE(finger(1).Rank, 1);

        // The next series of the finger runs as usual.
        runSeries(1, [&] {
            clickScanning("scanbtn");
            QTRY_VERIFY_WITH_TIMEOUT(!scanning->isVisible(), 5000);
        });
        QCOMPARE(finger(1).ScanCount, 3);
    }

    // "Start" has the focus when the dialog opens and answers Enter, as the
    // other dialogs' buttons do; Enter while the series runs ends nothing.
    void enterPressesStart()
    {
        setScanLimit(2);
        bool startFocused = false;
        runSeries(5, [&] {
            startFocused = scanning->focusWidget() == control<QPushButton>(scanning, "scanbtn");
            keyThroughWindow(scanning, Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(memo(), QStringLiteral("Warten"), 3000);
            keyThroughWindow(scanning, Qt::Key_Enter);
            QTRY_VERIFY_WITH_TIMEOUT(!scanning->isVisible(), 5000);
        });
        QVERIFY(startFocused);
        QCOMPARE(results(), QStringLiteral("OK\nOK"));
        QCOMPARE(finger(5).ScanCount, 2);
    }

    void closingWhileWaitingStartsNoScan()
    {
        runSeries(8, [&] {
            clickScanning("scanbtn");
            QTRY_COMPARE_WITH_TIMEOUT(memo(), QStringLiteral("Warten"), 3000);
            scanning->close();  // the window's close button
        });
        QTest::qWait(1300);
        QCOMPARE(sim.calls("VXMScanFinger"), 1);
        QCOMPARE(finger(8).ScanCount, 1);
        QCOMPARE(form->Scans.at(0).Score, 10);
        QCOMPARE(results(), QStringLiteral("OK"));
    }

    void closingDuringACaptureScoresOnceTheWorkerLeft()
    {
        int errorReads = 0;
        int closes = 0;
        runSeries(9, [&] {
            clickScanning("scanbtn");
            QTRY_COMPARE_WITH_TIMEOUT(memo(), QStringLiteral("Warten"), 3000);
            // The simulator answers nobody while a capture runs: count first.
            closes = sim.calls("VXMComClose");
            QVERIFY(sim.command("NOFINGER"));
            QTRY_COMPARE_WITH_TIMEOUT(memo(), QStringLiteral("Scanne Finger Nr.9\nScan Nr.2"), 3000);
            QTest::qWait(100);  // the capture now waits for a finger
            scanning->close();
            // Scoring waited for the worker: its capture and error read-out are done.
            errorReads = sim.calls("VXMGetLastErrorNum");
        });
        QCOMPARE(errorReads, 1);
        QCOMPARE(finger(9).ScanCount, 1);
        QCOMPARE(form->Scans.at(0).Score, 10);
        QCOMPARE(finger(9).BestScan, 1);
        // The abandoned capture reports later; it is listed, but neither adds
        // a scan nor scores a second time.
        QTRY_COMPARE_WITH_TIMEOUT(results(), QStringLiteral("OK\nabgebrochen"), 3000);
        QTest::qWait(50);
        QCOMPARE(sim.calls("VXMComClose"), closes + 1);
        QCOMPARE(form->Scans.size(), 1);

        // The finger can be opened again and takes the missing scans.
        setScanLimit(2);
        runSeries(9, [&] {
            clickScanning("scanbtn");
            QTRY_VERIFY_WITH_TIMEOUT(!scanning->isVisible(), 3000);
        });
        QCOMPARE(finger(9).ScanCount, 2);
        QCOMPARE(form->Scans.FindScan(9, 2)->ScanIndex, 1);
    }

    void lateResultDoesNotTouchTheNextSeries()
    {
        // Closing during a capture and opening another finger at once: the
        // first capture's result arrives while the second series is open.
        setScanLimit(1);
        runSeries(
            2,
            [&] {
                QVERIFY(sim.command("NOFINGER"));
                clickScanning("scanbtn");
                QTest::qWait(100);
                scanning->close();
                // Without an event loop: the abandoned capture's result is posted
                // now and is delivered only once the next series is open.
                QThread::msleep(200);
            },
            Delivery::Straight);
        bool openAtStart = false;
        runSeries(
            3,
            [&] {
                openAtStart = scanning->isVisible();
                clickScanning("scanbtn");
                QTRY_VERIFY_WITH_TIMEOUT(!scanning->isVisible(), 3000);
            },
            Delivery::Straight);
        QVERIFY(openAtStart);
        QTRY_COMPARE_WITH_TIMEOUT(results(), QStringLiteral("abgebrochen\nOK"), 3000);
        QCOMPARE(finger(2).ScanCount, 0);
        QCOMPARE(finger(3).ScanCount, 1);
        QCOMPARE(finger(3).BestScan, 1);  // scored when its own series closed
        QCOMPARE(form->Scans.at(0).Score, 10);
    }

    void pointerListsScansAndMarksFingers()
    {
        auto add = [this](int fingerNo, int index, int quality, int minutiae, int score) {
            auto s = std::make_unique<Tscan>();
            s->FingerNo = fingerNo;
            s->ScanIndex = index;
            s->Template[9] = uint8_t(quality);
            s->Template[10] = uint8_t(minutiae);
            s->Score = score;
            form->Scans.append(std::move(s));
        };
        add(2, 0, 61, 23, 40);
        add(2, 1, 70, 31, 45);
        add(3, 0, 50, 20, 10);
        finger(2).ScanCount = 2;
        finger(2).BestScan = 2;
        finger(2).BestScore = 45;
        finger(3).ScanCount = 1;
        finger(3).BestScan = 1;
        finger(3).BestScore = 10;
        form->RankFingers();

        point(QPoint(0, 0));  // outside every finger: nothing changes
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("kein Finger gewählt"));
        QVERIFY(!form->CurrentFinger);

        point(centreOf(2));
        QCOMPARE(results(), QStringLiteral("Finger:2\nScan:1\nQualität: 61\nAnzahl Minutien: 23\nScore:40\n"
                                           "*Scan:2\nQualität: 70\nAnzahl Minutien: 31\nScore:45"));
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Finger:2"));

        point(centreOf(1));
        QCOMPARE(results(), QString());  // a finger without scans lists nothing
        HandPictureBox *picbox = control<HandPictureBox>(form, "picbox");
        auto colourAt = [picbox](int n) { return QColor(picbox->pixel(centreOf(n).x(), centreOf(n).y())); };
        QCOMPARE(colourAt(1), QColor(0, 0, 255));
        QCOMPARE(colourAt(2), QColor(0, 128, 0));
        QCOMPARE(colourAt(3), QColor(255, 255, 0));
        QCOMPARE(colourAt(4), QColor(255, 255, 255));
        // The fill covers the drawn finger area, not beyond its outline.
        QCOMPARE(QColor(picbox->pixel(24 * 3 - 19, 41)), QColor(255, 255, 0));
        QCOMPARE(QColor(picbox->pixel(24 * 3 - 20, 41)), QColor(Qt::black));

        // The paint the marks asked for shows them on the screen; any later
        // repaint shows the plain picture again.
        const QPoint onScreen = picbox->mapTo(form, centreOf(2));
        QTRY_COMPARE(QColor(form->screen()->grabWindow(form->winId()).toImage().pixel(onScreen)), QColor(0, 128, 0));
        QCOMPARE(QColor(picbox->grab().toImage().pixel(centreOf(2))), HandSkin);
        QCOMPARE(colourAt(2), HandSkin);
    }

    void deletingFingerData()
    {
        deleteFingerDataAt(centreOf(5));  // before any finger was current: nothing

        for (int n : {4, 5}) {
            auto s = std::make_unique<Tscan>();
            s->FingerNo = n;
            form->Scans.append(std::move(s));
            finger(n).ScanCount = 1;
            finger(n).BestScan = 1;
            finger(n).BestScore = 10 * n;
        }
        finger(4).Selected = true;
        form->RankFingers();
        QCOMPARE(finger(4).Rank, 2);

        point(centreOf(5));
        // A move that reaches the picture while the menu is open (sent before
        // the menu took the pointer): the menu keeps finger 5.
        deleteFingerDataAt(centreOf(5), [this] {
            QMouseEvent move(QEvent::MouseMove, centreOf(4), picbox()->mapToGlobal(centreOf(4)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(picbox(), &move);
        });
        QCOMPARE(form->CurrentFinger->FingerNo, 4);
        // The picture shows it at once: finger 5, the best until now, white;
        // finger 4, now the only one, under the pointer.
        auto colourAt = [this](int n) { return QColor(picbox()->pixel(centreOf(n).x(), centreOf(n).y())); };
        QCOMPARE(colourAt(5), QColor(255, 255, 255));
        QCOMPARE(colourAt(4), QColor(0, 0, 255));
        QCOMPARE(form->Scans.size(), 1);
        QCOMPARE(form->Scans.at(0).FingerNo, 4);
        QCOMPARE(finger(5).ScanCount, 0);
        QCOMPARE(finger(5).BestScan, -1);
        QCOMPARE(finger(5).Rank, -1);
        QCOMPARE(finger(4).Rank, 1);
        QVERIFY(finger(4).Selected);
    }

    // A rescan opens with the person's stored scans, which are stored
    // already: leaving it asks only once something changed since, a new
    // scan or a finger's scans deleted, as a new enrolment asks for any scan.
    // Leaving stores nothing either way.
    void leavingARescanAsksOnlyAfterAChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::newRow("nothing changed") << "" << false << false;
        QTest::newRow("the pointer moved over the fingers") << "point" << false << false;
        QTest::newRow("a new scan, Nein") << "scan" << false << true;
        QTest::newRow("a new scan, Ja") << "scan" << true << true;
        QTest::newRow("a stored finger's scans deleted, Nein") << "delete" << false << true;
        QTest::newRow("a stored finger's scans deleted, Ja") << "delete" << true << true;
        // The change of an enrolment left before does not count for the rescan.
        QTest::newRow("after an enrolment with scans was left") << "earlier" << false << false;
    }
    void leavingARescanAsksOnlyAfterAChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        stored::insertPerson(rig->kolv, {12, "Alt, Otto", {2, 3}, 2, {}});
        const QStringList before = rig->stored();
        setScanLimit(1);
        if (change == "earlier") {
            runSeries(6, [&] {
                clickScanning("scanbtn");
                QTRY_VERIFY_WITH_TIMEOUT(!scanning->isVisible(), 5000);
            });
            rig->ui.setNextAnswer(true);
            clickThroughWindow(control<QPushButton>(form, "BitBtn2"));
            QCOMPARE(rig->ui.questions, QStringList{"Scandaten verwerfen ??"});
            rig->ui.questions.clear();
        }
        form->hide();
        control<QLineEdit>(form, "pidedit")->setText("12");
        control<QLineEdit>(form, "nameedit")->setText("Alt, Otto");
        form->RescanMode = true;
        form->show();
        QCOMPARE(finger(2).ScanCount, 2);
        QCOMPARE(form->Scans.size(), 4);
        if (change == "point") {
            point(centreOf(2));
            point(centreOf(7));
        } else if (change == "scan") {
            runSeries(6, [&] {
                clickScanning("scanbtn");
                QTRY_VERIFY_WITH_TIMEOUT(!scanning->isVisible(), 5000);
            });
            QCOMPARE(finger(6).ScanCount, 1);
        } else if (change == "delete") {
            point(centreOf(3));
            deleteFingerDataAt(centreOf(3));
            QCOMPARE(finger(3).ScanCount, 0);
        }
        rig->ui.setNextAnswer(answer);
        clickThroughWindow(control<QPushButton>(form, "BitBtn2"));
        QCOMPARE(rig->ui.questions, asked ? QStringList{"Scandaten verwerfen ??"} : QStringList());
        QCOMPARE(form->isVisible(), asked && !answer);
        QCOMPARE(rig->stored(), before);
        QVERIFY(!rig->station().DataChanged);
    }

    // The name field stops at 50 characters, counted as characters: typing
    // on stops there, and 50 characters outside the Basic Multilingual
    // Plane (100 UTF-16 units) fit whole.
    void nameFieldCountsCharacters()
    {
        QLineEdit *edit = control<QLineEdit>(form, "nameedit");
        edit->setFocus();
        QTest::keyClicks(edit, QString(60, 'a'));
        QCOMPARE(edit->text(), QString(50, 'a'));
        edit->clear();
        const QString clef = QString::fromUcs4(U"\U0001D11E");
        edit->insert(clef.repeated(50));
        QCOMPARE(edit->text(), clef.repeated(50));
        edit->insert(QStringLiteral("x"));
        QCOMPARE(edit->text(), clef.repeated(50));
    }

    // A damaged region file: one message naming it when the dialog is made,
    // and pointer moves and clicks over the picture reach no finger.
    void unusableRegionFile()
    {
        QTemporaryDir badDir;
        writeHandFiles(badDir.path() + "/");
        QFile regions(badDir.path() + "/finger.bin");
        QVERIFY(regions.open(QIODevice::ReadWrite));
        const char extreme[8] = {0, 0, 0, '\x80', '\xff', '\xff', '\xff', '\x7f'};  // Left INT32_MIN, Top INT32_MAX
        regions.write(extreme, 8);
        regions.close();
        // The regions are read when the dialog is made, which the program does once.
        Station &station = rig->station();
        station.ProgramDir = badDir.path() + "/";
        Tscanfingerform damaged(station, *scanning);
        station.ProgramDir = rig->programDir();
        damaged.show();
        QCOMPARE(rig->ui.messages.size(), 1);
        QVERIFY2(rig->ui.messages[0].contains(QDir::toNativeSeparators(badDir.path() + "/finger.bin")),
                 qPrintable(rig->ui.messages[0]));
        HandPictureBox *picbox = control<HandPictureBox>(&damaged, "picbox");
        for (int n = 1; n <= 10; ++n)
            moveThroughWindow(picbox, centreOf(n));
        doubleClickThroughWindow(picbox, centreOf(3));
        QVERIFY(!damaged.CurrentFinger);
        QVERIFY(!scanning->isVisible());
        QCOMPARE(rig->ui.messages.size(), 1);
    }

    void showingResetsTheFingers()
    {
        finger(3).ScanCount = 2;
        finger(3).BestScan = 1;
        finger(3).Rank = 1;
        form->Scans.append(std::make_unique<Tscan>());
        point(centreOf(3));
        QVERIFY(!results().isEmpty());
        form->hide();
        form->show();
        QVERIFY(!form->CurrentFinger);
        QCOMPARE(form->Scans.size(), 0);
        QCOMPARE(finger(3).ScanCount, 0);
        QCOMPARE(finger(3).BestScan, 0);
        QCOMPARE(finger(3).Rank, 0);
        // Nothing of the finger pointed at before stays in view.
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("kein Finger gewählt"));
        QCOMPARE(results(), QString());
    }

    void destroyingWhileTheWorkerWaitsInAHandOver()
    {
        point(centreOf(2));
        // Started without the scanning dialog's loop, which would run the hand-over.
        scanning->Finger = &finger(2);
        form->StartScan();
        QVERIFY(form->ScanWorker());
        // No event loop runs, so the hand-over cannot: the worker waits in it.
        QThread::msleep(300);
        QCOMPARE(sim.calls("VXMScanFinger"), 1);
        QElapsedTimer timer;
        timer.start();
        // The program ends, its windows first: the enrolment dialog goes while its worker waits.
        rig->endProgram();
        QVERIFY(timer.elapsed() < 2000);
        QTest::qWait(50);  // the dropped hand-over must not reach the freed dialog
    }
};

QTEST_MAIN(TestEnrolment)
#include "tst_enrolment.moc"
