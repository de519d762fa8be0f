#include "data/personnelnumber.h"
#include "enrol/tscanfingerform.h"
#include "module/modulelibrary.h"
#include "module/modulesession.h"
#include "module/station.h"
#include "module/tbiotestfinger.h"
#include "module/tsaveidform.h"
#include "module/ttestinfoform.h"
#include "tests/support/handfixture.h"
#include "tests/support/simcontrol.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"
#include "ui/handpicturebox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <algorithm>

// The transfer dialog and its result dialog of the wired station, on the
// enrolment dialog's finger and scan lists, with the simulated module.
class TestSaveid : public QObject
{
    Q_OBJECT

    SimControl sim;
    std::unique_ptr<StationRig> rig;
    KolvFixture *kolv = nullptr;
    FingerList *fingers = nullptr;
    ScanList *scans = nullptr;

    Station &station() { return rig->station(); }
    ModuleLibrary &library() { return rig->program().library; }
    TsaveidForm &transfer() { return rig->saveidform(); }
    Ttestinfoform &resultDialog() { return rig->testinfoform(); }
    void click(QWidget *window, const char *button) { clickThroughWindow(control<QPushButton>(window, button)); }
    // A click on finger n of the transfer dialog's hand picture.
    void clickFinger(int n)
    {
        clickThroughWindow(control<HandPictureBox>(&transfer(), "picbox"), QPoint(centreOf(n).x(), 90));
    }

    // A finger with one scan, its best score given; the template is a real
    // capture of the named virtual finger when one is asked for.
    void scanned(int fingerNo, int bestScore, const char *virtualFinger = nullptr)
    {
        Tscan &scan = rig->scanned(fingerNo, bestScore);
        scan.Score = 0;
        scan.TemplateLength = 20;
        if (virtualFinger) {
            QVERIFY(sim.command(QByteArray("FINGER ") + virtualFinger));
            QVERIFY(library().ScanFinger(1));
            int32_t length = TEMPLATE_SIZE;
            QVERIFY(library().GetTemplate(&length, scan.Template));
            scan.TemplateLength = length;
        }
    }

    // The transfer dialog shown for the person, ready for "Testen".
    TsaveidForm &showTransfer(int32_t pid)
    {
        transfer().show();
        transfer().setPerson(pid, QStringLiteral("B"), false);
        return transfer();
    }

    // "Testen" for person 5, whose attempt then waits for a finger that does not come.
    TsaveidForm &startWaitingAttempt()
    {
        TsaveidForm &form = showTransfer(5);
        [&] {
            QVERIFY(sim.command("NOFINGER"));
            click(&form, "Button1");
            // The simulator's counters wait for the capture; only the dialog is asked now.
            QTest::qWait(200);
            QVERIFY(form.testRunning());
        }();
        return form;
    }

    // The ranking a finished series runs: ascending best score in the list,
    // Rank 1 for the highest.
    void rank() { rig->scanfingerform().RankFingers(); }

private slots:
    void initTestCase() { QVERIFY2(sim.ok(), qPrintable(sim.error())); }

    void init()
    {
        rig = std::make_unique<StationRig>();
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        QVERIFY(sim.reset());
        kolv = &rig->kolv;
        station().ComPort = QStringLiteral("COM3");
        fingers = &rig->scanfingerform().Fingers;
        scans = &rig->scanfingerform().Scans;
    }
    void cleanup() { rig.reset(); }

    // The name label is narrower than the longest name: what does not fit is
    // cut with a hint and the whole name is one hover away; markup stays text.
    void personNameShownWholeOrWithTooltip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fits");
        QTest::newRow("short") << QStringLiteral("Änne Öztürk") << true;
        QTest::newRow("fifty characters")
            << QStringLiteral("Maximiliane-Walburga Überreiter-Hohenzollernschmid") << false;
        QTest::newRow("markup") << QStringLiteral("<b>Ärger</b>") << true;
    }
    void personNameShownWholeOrWithTooltip()
    {
        QFETCH(QString, name);
        QFETCH(bool, fits);
        QVERIFY(name.size() <= 50);
        TsaveidForm &form = transfer();
        form.setPerson(17, name, false);
        form.show();
        QLabel *label = control<QLabel>(&form, "namelabel");
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        if (fits) {
            QCOMPARE(label->text(), name);
            QCOMPARE(label->toolTip(), QString());
        } else {
            QVERIFY(label->text().endsWith(QChar(0x2026)));
            QVERIFY(name.startsWith(label->text().chopped(1)));
            QCOMPARE(label->toolTip(), name);
        }
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // Best scores 80, 60 and 70: the two best-ranked fingers (80 and 70)
    // are preselected, whatever their places in the list.
    void preselectionAndFingerChoice()
    {
        scanned(2, 80);
        scanned(5, 60);
        scanned(8, 70);
        rank();
        TsaveidForm &form = transfer();
        form.show();
        QVERIFY(fingers->byNumber(2)->Selected);
        QVERIFY(fingers->byNumber(8)->Selected);
        QVERIFY(!fingers->byNumber(5)->Selected);
        // Green selected, yellow scanned, white without scans.
        HandPictureBox *picbox = control<HandPictureBox>(&form, "picbox");
        QCOMPARE(QColor(picbox->pixel(centreOf(2).x(), 90)), QColor(0, 128, 0));
        QCOMPARE(QColor(picbox->pixel(centreOf(5).x(), 90)), QColor(255, 255, 0));
        QCOMPARE(QColor(picbox->pixel(centreOf(1).x(), 90)), QColor(255, 255, 255));

        click(&form, "BitBtn1");
        QCOMPARE(form.result(), int(QDialog::Accepted));
        form.show();

        // A finger without scans is not chosen; clicking it only repaints.
        clickFinger(1);
        QVERIFY(!fingers->byNumber(1)->Selected);
        clickFinger(5);
        QCOMPARE(QColor(picbox->pixel(centreOf(5).x(), 90)), QColor(0, 128, 0));
        click(&form, "BitBtn1");
        QCOMPARE(rig->ui.messages.value(0), QStringLiteral("Sie haben mehr als zwei Finger gewählt"));

        clickFinger(5);
        clickFinger(2);
        rig->ui.setNextAnswer(false);
        form.setResult(0);
        click(&form, "BitBtn1");
        QCOMPARE(rig->ui.questions.value(0), QStringLiteral("Sie haben nur einen Finger gewählt-Weiter ??"));
        QCOMPARE(rig->ui.defaults.value(0), OperatorUi::Default::No);
        QVERIFY(form.isVisible());

        clickFinger(8);
        click(&form, "BitBtn1");
        QCOMPARE(rig->ui.messages.value(1), QStringLiteral("Sie haben keinen Finger gewählt"));
        QVERIFY(form.isVisible());
    }

    void terminalsAndGroups()
    {
        // Groups of one level in German order: the umlaut beside its letter, not after "Z".
        kolv->sql("insert into geraetetree (typ,typid,parentref,ref,level,bezeichnung) "
                  "select 'O','90',parentref,'90',level,'Ämter' from geraetetree where bezeichnung='Werk Süd'");
        station().LastTerminalGroup = QStringLiteral("Werk Süd");
        TsaveidForm &form = transfer();
        form.show();
        QComboBox *groups = control<QComboBox>(&form, "Ggroupbox");
        QCOMPARE(groups->itemText(0), QStringLiteral("Alle"));
        QVERIFY(groups->findText("Ämter") >= 0);
        QCOMPARE(groups->findText("Ämter") + 1, groups->findText("Außenstelle"));
        QCOMPARE(form.choice().group, QStringLiteral("Werk Süd"));
        QListWidget *gbox = control<QListWidget>(&form, "gbox");
        QCOMPARE(gbox->item(0)->text(), QStringLiteral("Geräte"));
        QVERIFY(!(gbox->item(0)->flags() & Qt::ItemIsUserCheckable));
        QCOMPARE(gbox->count(), 4);  // Halle 2, Lager, Tor 'Süd'
        click(&form, "setallbtn");
        QCOMPARE(int(form.choice().terminals.size()), 3);
        QCOMPARE(form.choice().terminals[2].bezeichnung, QStringLiteral("Tor 'Süd'"));

        // Chosen with the keyboard, by the start of its name.
        groups->setFocus();
        QTest::keyClicks(groups, "Au");
        QCOMPARE(groups->currentText(), QStringLiteral("Außenstelle"));
        QCOMPARE(gbox->count(), 1);
        click(&form, "setallbtn");
        QVERIFY(form.choice().terminals.empty());
        QCOMPARE(station().LastTerminalGroup, QStringLiteral("Außenstelle"));
    }

    void testWritesEveryScannedFingerAndIdentifies()
    {
        QVERIFY(library().ComOpen("COM3"));
        QVERIFY(library().Init(1, 60, 40, 7));
        scanned(2, 80, "anna-2");
        scanned(5, 60, "anna-5");
        scanned(8, 70, "anna-8");
        library().ComClose();
        rank();
        TsaveidForm &form = showTransfer(17);
        Ttestinfoform &info = resultDialog();

        // The finger not selected is written too, and recognised. It comes
        // late enough that the running attempt is seen however busy the
        // machine is.
        QVERIFY(sim.command("FINGER anna-2"));
        QVERIFY(sim.command("DELAY 1500"));
        click(&form, "Button1");
        QCOMPARE(info.lines().mid(0, 6),
                 (QStringList{"Initialisiere Scanner", "Lösche Scannerdatenbank", "schreibe Datenbank: Finger 5",
                              "schreibe Datenbank: Finger 8", "schreibe Datenbank: Finger 2", "Bitte Finger scannen"}));
        QCOMPARE(sim.calls("VXMWriteTemplate"), 3);
        QVERIFY(!control<QPushButton>(&info, "ntestbtn")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(&info, "ntestbtn")->isEnabled(), 10000);
        QVERIFY(sim.command("DELAY 0"));
        QCOMPARE(info.lines().mid(6, 4), (QStringList{"Ergebnis:", "Scan erfolgreich", "Personalid=17", "Fingerid=2"}));
        QVERIFY(info.lines().value(10).startsWith("Trefferquote="));

        QVERIFY(sim.command("FINGER"));
        QVERIFY(sim.command("UNKNOWN"));
        click(&info, "ntestbtn");
        QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(&info, "ntestbtn")->isEnabled(), 5000);
        QCOMPARE(info.lines().mid(11),
                 (QStringList{"-------------------", "Bitte Finger scannen", "Ergebnis:", "Scan nicht erfolgreich"}));

        info.close();
        QVERIFY(!station().ModuleOpen);
        QCOMPARE(sim.calls("VXMComClose"), 2);
    }

    // What "Testen" leaves in the module: every scanned finger's best
    // template, in the order of the finger list, under the person's number;
    // bytes 0-7 the number (64-bit little-endian, sign-extended), byte 8 the
    // finger, the rest as captured. Whatever the store held before is gone.
    void testStoresEachFingerWithItsHeader_data()
    {
        QTest::addColumn<QString>("pidText");
        QTest::addColumn<qint64>("pid");
        QTest::newRow("plain") << "17" << qint64(17);
        QTest::newRow("leading zero, not octal") << "010" << qint64(10);
        QTest::newRow("negative, sign-extended") << "-5" << qint64(-5);
        QTest::newRow("largest") << "2147483647" << qint64(2147483647);
        QTest::newRow("above 255, all bytes") << "16909060" << qint64(0x01020304);
    }
    void testStoresEachFingerWithItsHeader()
    {
        QFETCH(QString, pidText);
        QFETCH(qint64, pid);
        QVERIFY(library().ComOpen("COM3"));
        QVERIFY(library().Init(1, 60, 40, 7));
        scanned(2, 80, "anna-2");
        scanned(5, 60, "anna-5");
        scanned(8, 70, "anna-8");
        // A template of someone else, from an earlier test on this module.
        uint8_t stale[TEMPLATE_SIZE] = {};
        std::copy_n(scans->FindScan(2, 1)->Template, TEMPLATE_SIZE, stale);
        QVERIFY(library().WriteTemplate(99, 1, stale, scans->FindScan(2, 1)->TemplateLength));
        library().ComClose();
        QCOMPARE(sim.stored().size(), 1);
        rank();
        TsaveidForm &form = showTransfer(data::personnelNumber(pidText));  // as the enrolment dialog reads it
        Ttestinfoform &info = resultDialog();

        QVERIFY(sim.command("FINGER anna-5"));
        click(&form, "Button1");
        const QList<SimControl::StoredTemplate> stored = sim.stored();
        QCOMPARE(stored.size(), 3);
        const QList<int> order{5, 8, 2};
        for (int i = 0; i < 3; ++i) {
            const int finger = order[i];
            const Tscan *scan = scans->FindScan(finger, 1);
            const QByteArray captured(reinterpret_cast<const char *>(scan->Template), scan->TemplateLength);
            const QByteArray &bytes = stored[i].bytes;
            QCOMPARE(stored[i].personId, pid);
            QCOMPARE(stored[i].fingerNo, finger);
            QCOMPARE(bytes.size(), scan->TemplateLength);
            QCOMPARE(qFromLittleEndian<qint64>(bytes.constData()), pid);
            QCOMPARE(int(uchar(bytes[8])), finger);
            QCOMPARE(bytes.mid(9), captured.mid(9));
            // The scan in memory keeps what the module delivered.
            QCOMPARE(captured.left(9), QByteArray(9, '\0'));
        }
        QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(&info, "ntestbtn")->isEnabled(), 5000);
        QVERIFY(info.lines().contains("Fingerid=5"));
        QVERIFY(info.lines().contains("Personalid=" + QString::number(pid)));
        info.close();
    }

    // The operator's way through a test: every button pressed with the mouse
    // while the transfer dialog (and the enrolment dialog under it) run
    // their own modal loops.
    void resultDialogTakesInputWhileTheTransferDialogIsOpen()
    {
        Tscanfingerform &enrolment = rig->scanfingerform();
        TsaveidForm &form = transfer();
        Ttestinfoform &info = resultDialog();
        QPushButton *next = control<QPushButton>(&info, "ntestbtn");
        const auto attemptDone = [&] { return QTest::qWaitFor([&] { return next->isEnabled(); }, 5000); };

        bool firstResult = false, secondResult = false, thirdResult = false, besideNotOver = false;
        QStringList afterTransferClosed;
        bool transferShown = false, closedWhileTransferOpen = false, stillOpenAfterTransfer = false,
             moduleClosed = false;
        // "Erfassen" opens the enrolment dialog, whose "OK" opens the transfer dialog.
        const auto inEnrolment = [&] {
            QVERIFY(library().ComOpen("COM3"));
            QVERIFY(library().Init(1, 60, 40, 7));
            scanned(2, 80, "anna-2");
            scanned(5, 60, "anna-5");
            library().ComClose();
            rank();
            retype(control<QLineEdit>(&enrolment, "pidedit"), "17");
            retype(control<QLineEdit>(&enrolment, "nameedit"), "B");
            transferShown = whileOpen(
                form,
                [&] {
                    QVERIFY(sim.command("FINGER anna-2"));
                    click(&form, "Button1");
                    firstResult = attemptDone();
                    besideNotOver = !info.frameGeometry().intersects(form.frameGeometry());
                    QVERIFY(sim.command("FINGER anna-5"));
                    clickThroughWindow(next);
                    secondResult = attemptDone() && info.lines().contains("Fingerid=5");
                    QVERIFY(sim.command("FINGER anna-2"));
                    clickThroughWindow(next);
                    thirdResult = attemptDone() && info.lines().count("Fingerid=2") == 2;
                    click(&form, "BitBtn2");
                },
                [&] { click(&enrolment, "BitBtn1"); });
            // The transfer dialog is closed, the enrolment dialog still open.
            stillOpenAfterTransfer = info.isVisible() && enrolment.isVisible();
            QVERIFY(sim.command("FINGER anna-5"));
            clickThroughWindow(next);
            attemptDone();
            afterTransferClosed = info.lines();
            click(&info, "cancelbtn");
            closedWhileTransferOpen = !info.isVisible();
            moduleClosed = !station().ModuleOpen;
            rig->ui.setNextAnswer(true);  // the scans are discarded
            enrolment.reject();
        };
        QVERIFY(whileOpen(enrolment, inEnrolment, [&] { rig->triggerMenu("Erfassen1"); }));
        QVERIFY(transferShown);
        QVERIFY(firstResult);
        QVERIFY(secondResult);
        QVERIFY(thirdResult);
        QVERIFY(besideNotOver);
        QVERIFY(stillOpenAfterTransfer);
        QCOMPARE(afterTransferClosed.count("Fingerid=5"), 2);
        QVERIFY(closedWhileTransferOpen);
        QVERIFY(moduleClosed);
        QVERIFY(!enrolment.isVisible());
        QCOMPARE(rig->ui.messages, QStringList());
    }

    void closingTheResultDialogWhileTheTransferDialogRuns()
    {
        scanned(3, 50);
        TsaveidForm &form = transfer();
        Ttestinfoform &info = resultDialog();
        form.setPerson(5, QStringLiteral("B"), false);
        bool closed = false, moduleClosed = false;
        QTimer::singleShot(0, &form, [&] {
            QVERIFY(sim.command("NOFINGER"));
            clickThroughWindow(control<QPushButton>(&form, "Button1"));
            QVERIFY(form.testRunning());
            // The window's own close button, as the operator closes it.
            keyThroughWindow(&info, Qt::Key_Escape);
            closed = !info.isVisible();
            moduleClosed = !station().ModuleOpen;
            form.reject();
        });
        form.exec();
        QVERIFY(closed);
        QVERIFY(moduleClosed);
        QVERIFY(!form.testRunning());
    }

    void closingDuringAnAttemptAbandonsIt()
    {
        scanned(3, 50);
        scanned(4, 60);
        TsaveidForm &form = startWaitingAttempt();
        Ttestinfoform &info = resultDialog();

        // A second "Testen" would enter the library beside the waiting capture.
        click(&form, "Button1");
        QCOMPARE(rig->ui.messages.value(0), QStringLiteral("Es läuft bereits ein Test"));

        const QStringList before = info.lines();
        info.close();
        // The port was closed only once the capture had given up in the library.
        QVERIFY(!station().ModuleOpen);
        QCOMPARE(sim.calls("VXMComClose"), 1);
        QCOMPARE(sim.calls("VXMDeleteTemplate"), 1);
        QCOMPARE(sim.calls("VXMScanFinger"), 1);
        QTest::qWait(200);
        QCOMPARE(info.lines(), before);
        QVERIFY(!form.testRunning());
    }

    void anotherUserOfTheModuleEndsTheTest()
    {
        scanned(3, 50);
        TsaveidForm &form = startWaitingAttempt();
        Ttestinfoform &info = resultDialog();
        // The enrolment dialog starts a scan: the waiting attempt must go first.
        // The module session is asked straight, as the enrolment dialog asks
        // it: the transfer dialog, open beside, would block a click there.
        QVERIFY(rig->program().module.OpenModule());
        QVERIFY(!info.isVisible());
        QVERIFY(!form.testRunning());
        QCOMPARE(sim.calls("VXMComClose"), 1);
        QVERIFY(station().ModuleOpen);
    }

    void closingAfterAFailedInitialisationClosesThePort()
    {
        scanned(3, 50);
        TsaveidForm &form = showTransfer(5);
        Ttestinfoform &info = resultDialog();
        QVERIFY(sim.command("INITFAIL"));
        click(&form, "Button1");
        QCOMPARE(info.lines(), QStringList{"Initialisiere Scanner"});
        QVERIFY(station().ModuleOpen);
        clickThroughWindow(control<QPushButton>(&info, "cancelbtn"));
        QVERIFY(!info.isVisible());
        QVERIFY(!station().ModuleOpen);
        QCOMPARE(sim.calls("VXMComClose"), 1);
    }

    // A number the enrolment dialog cannot read never reaches the transfer
    // dialog, so nothing of it reaches the module.
    void badNumberWritesNothingToTheModule()
    {
        Tscanfingerform &enrolment = rig->scanfingerform();
        enrolment.RescanMode = false;
        enrolment.show();
        scanned(3, 50);
        retype(control<QLineEdit>(&enrolment, "pidedit"), "12a");
        retype(control<QLineEdit>(&enrolment, "nameedit"), "B");
        click(&enrolment, "BitBtn1");
        QCOMPARE(rig->ui.messages.value(0), QStringLiteral("'12a' ist kein gültiger Integerwert für Feld 'PID'"));
        QVERIFY(!transfer().isVisible());
        QCOMPARE(sim.calls("VXMWriteTemplate"), 0);
        QVERIFY(!station().ModuleOpen);
        enrolment.close();
    }
};

QTEST_MAIN(TestSaveid)
#include "tst_saveid.moc"
