// The station's windows as the program entry wires them: start-up connects
// before any dialog exists, each menu item still opens its own dialog, and
// the dialogs that open one another work together.
#include "app/stationprogram.h"
#include "app/tsetupform.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "data/inifile.h"
#include "data/tdbini.h"
#include "enrol/tscanfingerform.h"
#include "module/tsaveidform.h"
#include "module/ttestinfoform.h"
#include "tests/support/simcontrol.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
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

    // Closing asks to synchronise only when something was stored, and the
    // question's answer decides the request; the last terminal group is
    // remembered in data.ini unless the operator declined. Both ways out
    // reach it: "Beenden" in the menu and the window's close button.
    void closingAsksForTheSynchronisation_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dataChanged");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("lastGroup");
        for (const char *how : {"Beenden", "close button"}) {
            QTest::addRow("%s, nothing changed: no question", how) << how << false << false << false << "Verwaltung";
            QTest::addRow("%s, changed, declined", how) << how << true << false << false << "Alle";
            QTest::addRow("%s, changed, accepted", how) << how << true << true << true << "Verwaltung";
        }
    }

    void closingAsksForTheSynchronisation()
    {
        QFETCH(QString, how);
        QFETCH(bool, dataChanged);
        QFETCH(bool, answer);
        QFETCH(bool, requested);
        QFETCH(QString, lastGroup);
        // The last window closing would end the test's event loops too.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        IniFile ini(rig.programDir() + "data.ini");
        ini.writeString("PELVAR", "LASTGERGROUP", "Alle");
        rig.station().LastTerminalGroup = "Verwaltung";
        rig.station().DataChanged = dataChanged;
        rig.ui.setNextAnswer(answer);
        if (how == "Beenden")
            rig.triggerMenu("Beenden1");
        else
            QVERIFY(rig.mainform().close());
        QVERIFY(!rig.mainform().isVisible());
        QCOMPARE(rig.ui.questions.size(), dataChanged ? 1 : 0);
        if (dataChanged) {
            QCOMPARE(rig.ui.questions[0], QString("Sie haben Daten erzeugt/geändert - Terminals abgleichen ??"));
            QCOMPARE(rig.ui.defaults[0], OperatorUi::Default::Yes);
        }
        QCOMPARE(rig.settings().ReadBool("PELVAR", "DOUPDATE", false), requested);
        QCOMPARE(rig.ui.messages, requested ? QStringList{"wurde ausgelöst"} : QStringList{});
        QCOMPARE(ini.readString("PELVAR", "LASTGERGROUP", ""), lastGroup);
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
            retype(control<QLineEdit>(&enrolment, "pidedit"), "5");
            retype(control<QLineEdit>(&enrolment, "nameedit"), "B");
            transferShown = whileOpen(
                transfer,
                [&] {
                    // The attempt waits for a finger until the result dialog closes.
                    QVERIFY(sim.command("NOFINGER"));
                    clickThroughWindow(control<QPushButton>(&transfer, "Button1"));
                    resultShown = result.isVisible();
                    clickThroughWindow(control<QPushButton>(&transfer, "BitBtn2"));
                },
                [&] { clickThroughWindow(control<QPushButton>(&enrolment, "BitBtn1")); });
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
