// The station's windows as the program entry wires them: start-up connects
// before any dialog exists, each menu item still opens its own dialog, and
// the dialogs that open one another work together.
#include "app/stationprogram.h"
#include "app/tsetupform.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "enrol/tscanfingerform.h"
#include "module/tsaveidform.h"
#include "module/ttestinfoform.h"
#include "tests/support/handfixture.h"
#include "tests/support/simcontrol.h"
#include "tests/support/stationrig.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestStationProgram : public QObject
{
    Q_OBJECT

private slots:
    void menuOpensItsDialog_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Erfassen") << "Erfassen1" << Tscanfingerform::staticMetaObject.className();
        QTest::newRow("Zuweisen") << "Zuweisen1" << Tzuweisungsform::staticMetaObject.className();
        QTest::newRow("Geräte zuweisen") << "Gertezuweisen1" << Tgzuweisenform::staticMetaObject.className();
        QTest::newRow("Einstellungen") << "Einstellungen1" << TSetupform::staticMetaObject.className();
    }

    void menuOpensItsDialog()
    {
        QFETCH(QString, action);
        QFETCH(QString, dialog);
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        QVERIFY(!rig.program().setupform);  // the dialogs wait for the menu
        QCOMPARE(rig.ui.messages, QStringList());

        QString opened;
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            opened = modal ? modal->metaObject()->className() : "none";
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
        });
        rig.triggerMenu(qPrintable(action));
        QCOMPARE(opened, dialog);
        QCOMPARE(rig.ui.messages, QStringList());
    }

    // "Testen" in the transfer dialog, then "Abbrechen" there: the result
    // dialog stays open beside the enrolment dialog, which is still open, and
    // still takes the operator's clicks.
    void resultDialogOutlivesTheTransferDialog()
    {
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        SimControl sim;
        QVERIFY(sim.reset());
        Tscanfingerform &enrolment = rig.scanfingerform();
        TsaveidForm &transfer = rig.saveidform();
        Ttestinfoform &result = rig.testinfoform();
        bool transferShown = false, resultShown = false, resultStayed = false, closedByClick = false;
        QTimer::singleShot(0, &enrolment, [&] {
            rig.scanned(3, 50);
            enrolment.RankFingers();
            retype(enrolment.pidedit(), "5");
            retype(enrolment.nameedit(), "B");
            transferShown = whileOpen(transfer, [&] {
                // The attempt waits for a finger until the result dialog closes.
                QVERIFY(sim.command("NOFINGER"));
                clickThroughWindow(control<QPushButton>(&transfer, "Button1"));
                resultShown = result.isVisible();
                clickThroughWindow(control<QPushButton>(&transfer, "BitBtn2"));
            }, [&] { clickThroughWindow(control<QPushButton>(&enrolment, "BitBtn1")); });
            resultStayed = result.isVisible();
            clickThroughWindow(control<QPushButton>(&result, "cancelbtn"));
            closedByClick = !result.isVisible();
            result.close();
            rig.ui.setNextAnswer(true);  // the scans are discarded
            enrolment.reject();
        });
        rig.triggerMenu("Erfassen1");
        QVERIFY(transferShown);
        QVERIFY(resultShown);
        QVERIFY(resultStayed);
        QVERIFY(closedByClick);
        QVERIFY(!rig.station().ModuleOpen);
        QCOMPARE(rig.ui.messages, QStringList());
    }
};

QTEST_MAIN(TestStationProgram)
#include "tst_stationprogram.moc"
