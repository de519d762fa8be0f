// The station's windows as the program entry wires them: start-up connects
// before any dialog exists, and each menu item still opens its own dialog.
#include "app/stationprogram.h"
#include "app/tsetupform.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "data/clock.h"
#include "data/inifile.h"
#include "enrol/tscanfingerform.h"
#include "tests/support/kolvfixture.h"
#include "tests/support/scriptedoperatorui.h"
#include "tests/support/simcontrol.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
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
        KolvFixture kolv;
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        QTemporaryDir programDir;
        for (const char *file : {"finger.bin", "hands_small_256.bmp"})
            QVERIFY(QFile::copy(SimControl::binDir() + "/" + file, programDir.filePath(file)));
        IniFile(programDir.filePath("data.ini")).writeString("APPLICATION", "DATAPATH", kolv.dir());
        Clock clock;
        ScriptedOperatorUi ui;
        StationProgram program(clock, ui, programDir.path(), SimControl::binDir());
        program.mainform->show();
        QTRY_VERIFY(program.station.Settings != nullptr);
        QCOMPARE(ui.messages, QStringList());

        QString opened;
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            opened = modal ? modal->metaObject()->className() : "none";
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
        });
        program.mainform->findChild<QAction *>(action)->trigger();
        QCOMPARE(opened, dialog);
        QCOMPARE(ui.messages, QStringList());
    }
};

QTEST_MAIN(TestStationProgram)
#include "tst_stationprogram.moc"
