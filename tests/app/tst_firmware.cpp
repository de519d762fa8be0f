// Loading firmware into the module from the main window's menu, against the simulator.
#include "module/modulesession.h"
#include "module/station.h"
#include "tests/support/simcontrol.h"
#include "tests/support/stationrig.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Triggers the main window's firmware menu entry once per data row against the simulator. It then
// compares the operator's messages, the simulator's open, load and close counts, the module's open
// flag and the audit trail.
class TestFirmware : public QObject
{
    Q_OBJECT

private:
    // One simulator serves every row; firmwareladen resets it at the start of each.
    SimControl sim;
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QVERIFY(dir.isValid());
    }

    void firmwareladen_data()
    {
        QTest::addColumn<QString>("file");        // the operator's choice; empty: cancelled
        QTest::addColumn<QByteArray>("command");  // what the module is told beforehand
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("opens");
        QTest::addColumn<int>("loads");
        // A zero count means the corresponding simulator entry point was never called.
        QTest::addColumn<int>("closes");
        // The audit trail's entry for a load the library answered ("" for
        // none): the file and the result. The file name stands for the path.
        QTest::addColumn<QString>("result");

        const QStringList loaded{QStringLiteral("Firmware wurde geladen")};
        // With an empty file no next file is scripted, and nothing reaches the module.
        QTest::newRow("cancelled") << QString() << QByteArray() << QStringList() << 0 << 0 << 0 << "";
        QTest::newRow("loaded") << "firmware.bin" << QByteArray() << loaded << 1 << 1 << 1 << "geladen";
        QTest::newRow("path beyond ASCII") << "Größe-ä.bin" << QByteArray() << loaded << 1 << 1 << 1 << "geladen";
        // A failure must not look like success.
        QTest::newRow("load refused") << "firmware.bin" << QByteArray("FIRMWAREFAIL")
                                      << QStringList{QStringLiteral("Firmware konnte nicht geladen werden")} << 1 << 1
                                      << 1 << "fehlgeschlagen";
        // A refused port ends the attempt before any load or close, and no audit entry is written.
        QTest::newRow("port refused") << "firmware.bin" << QByteArray("PORTFAIL")
                                      << QStringList{QStringLiteral("Kann Comport nicht öffnen")} << 1 << 0 << 0 << "";
        // A failed initialisation leaves the port open for the next attempt.
        QTest::newRow("initialisation refused")
            << "firmware.bin" << QByteArray("INITFAIL") << QStringList() << 1 << 0 << 0 << "";
    }

    void firmwareladen()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, command);
        QFETCH(QStringList, messages);
        QFETCH(int, opens);
        QFETCH(int, loads);
        QFETCH(int, closes);
        QFETCH(QString, result);

        StationRig rig;
        QVERIFY2(rig.ok(), qPrintable(rig.error()));
        ScriptedOperatorUi &ui = rig.ui;
        const Station &station = rig.station();
        // Resetting before the command means each row's failure command applies to a fresh
        // simulator only.
        QVERIFY(sim.reset());
        if (!command.isEmpty())
            QVERIFY(sim.command(command.constData()));
        // For the cancelled row this path is never written or chosen.
        const QString path = dir.filePath(file);
        if (!file.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("\x7f"
                    "FW image");
            f.close();
            ui.setNextFile(path);
        }

        rig.triggerMenu("Firmwareladen1");

        // The chooser is asked exactly once in every row, including the cancelled one.
        QCOMPARE(ui.fileChoosers, 1);
        QCOMPARE(ui.messages, messages);
        QCOMPARE(sim.calls("VXMComOpen"), opens);
        QCOMPARE(sim.calls("VXMFirmwareUpdate"), loads);
        QCOMPARE(sim.calls("VXMComClose"), closes);
        // The module stays open only after a refused initialisation, where the port was opened and
        // never closed.
        QCOMPARE(station.ModuleOpen, opens > 0 && closes == 0 && command == "INITFAIL");
        // The audit entry names the full path, the temporary directory joined with the row's file
        // name, even for a non-ASCII name.
        QCOMPARE(rig.kolv.rows("select aktion, details from pelvar_protokoll"),
                 result.isEmpty() ? QStringList() : QStringList{"firmware|Datei: " + path + "; Ergebnis: " + result});
        // The module left open by the refused initialisation is closed here, so it does not stay
        // open after the test.
        if (station.ModuleOpen)
            rig.program().module.CloseModule();
    }
};

QTEST_MAIN(TestFirmware)
#include "tst_firmware.moc"
