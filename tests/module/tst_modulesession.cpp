// The module session and the library loader, against the simulator built as
// the module library.
#include "module/modulelibrary.h"
#include "module/modulesession.h"
#include "module/station.h"
#include "tests/support/modulefixture.h"

#include <QTest>
#include <cstring>
#include <memory>

namespace {

// Poll callback for a scan: returning 1 lets it continue, while stopScanning's 0 makes the scan
// end with VXM_ERROR_ABANDONED.
int32_t VXM_CALL keepScanning()
{
    return 1;
}
int32_t VXM_CALL stopScanning()
{
    return 0;
}

using Template = QByteArray;

// The only message the session shows when the port cannot be opened, whatever the cause.
const QString portFailure = QStringLiteral("Kann Comport nicht öffnen");

}  // namespace

class TestModuleSession : public QObject
{
    Q_OBJECT

private:
    // Replaced by init before each test function, so call counts and collected messages are read
    // from that test's own fixture.
    std::unique_ptr<ModuleFixture> fx;

    // One capture as the scan worker makes it; an empty result when it failed.
    Template capture()
    {
        // The poll callback has to be set before ScanFinger; if either call fails, the empty
        // result tells the caller the capture failed.
        if (!fx->library.ScanFingerSetCallBack(keepScanning) || !fx->library.ScanFinger(1))
            return {};
        uint8_t buffer[VXM_TEMPLATE_SIZE] = {};
        // Passed in as the buffer's capacity and returned as the template's length; a value
        // outside 1..VXM_TEMPLATE_SIZE is rejected.
        int32_t length = VXM_TEMPLATE_SIZE;
        if (!fx->library.GetTemplate(&length, buffer) || length <= 0 || length > VXM_TEMPLATE_SIZE)
            return {};
        return Template(reinterpret_cast<const char *>(buffer), length);
    }

    // The station puts the person and the finger into the header before it
    // hands a template back to the module.
    static Template withHeader(Template t, int64_t pid, uint8_t finger)
    {
        // Pads with zeros or truncates, so the template always has the full module size before the
        // header is written.
        t.resize(VXM_TEMPLATE_SIZE, '\0');
        // Writes the person number little-endian into bytes 0 to 7; for 17, byte 0 is 0x11 and the
        // rest are zero. The uint64_t cast keeps the bytes of a negative number as two's
        // complement.
        for (int i = 0; i < 8; ++i)
            t[i] = char((uint64_t(pid) >> (8 * i)) & 0xFF);
        t[8] = char(finger);
        return t;
    }

    // Points into t's data, so it is valid only while that template exists and is unchanged.
    const uint8_t *bytes(const Template &t) { return reinterpret_cast<const uint8_t *>(t.constData()); }

private slots:
    void init()
    {
        fx = std::make_unique<ModuleFixture>();
        const QString error = fx->error();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(fx->library.loadError().isEmpty());
    }

    void openModuleReportsPortFailure_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("portFails");
        // A named port fails only because the simulator was told PORTFAIL; an empty name fails on
        // its own.
        QTest::newRow("port refused") << QStringLiteral("COM3") << true;
        QTest::newRow("no bridge detected") << QString() << false;
    }

    void openModuleReportsPortFailure()
    {
        QFETCH(QString, port);
        QFETCH(bool, portFails);
        fx->station.ComPort = port;
        if (portFails)
            QVERIFY(fx->sim.command("PORTFAIL"));

        // When the port fails, initialisation is never tried: VXMInit is not called and
        // ModuleInitialised stays false.
        QVERIFY(!fx->session.OpenModule());
        QCOMPARE(fx->ui.messages, QStringList{portFailure});
        QVERIFY(!fx->station.ModuleOpen);
        QVERIFY(!fx->session.ModuleInitialised);
        QCOMPARE(fx->sim.calls("VXMInit"), 0);
    }

    void openModuleInitialisesOnceUntilSettingsChange()
    {
        QVERIFY(fx->session.OpenModule());
        // A second OpenModule on an open, initialised module neither reopens the port nor
        // initialises again.
        QVERIFY(fx->session.OpenModule());
        QVERIFY(fx->station.ModuleOpen);
        QVERIFY(fx->session.ModuleInitialised);
        QCOMPARE(fx->sim.calls("VXMComOpen"), 1);  // an open port is not opened again
        QCOMPARE(fx->sim.calls("VXMInit"), 1);

        fx->session.CloseModule();
        QVERIFY(!fx->station.ModuleOpen);
        QVERIFY(fx->session.ModuleInitialised);  // survives the closing of the port
        QCOMPARE(fx->sim.calls("VXMComClose"), 1);

        // Reopening after a close opens the port again, but the kept ModuleInitialised skips
        // VXMInit.
        QVERIFY(fx->session.OpenModule());
        QCOMPARE(fx->sim.calls("VXMComOpen"), 2);
        QCOMPARE(fx->sim.calls("VXMInit"), 1);

        fx->session.ModuleInitialised = false;  // what accepting new settings does
        QVERIFY(fx->session.OpenModule());
        QCOMPARE(fx->sim.calls("VXMInit"), 2);
        QVERIFY(fx->ui.messages.isEmpty());
    }

    void failedInitialisationIsSilentAndRetried()
    {
        // An initialisation failure shows no message and leaves the port open, so the next
        // OpenModule only repeats VXMInit.
        QVERIFY(fx->sim.command("INITFAIL"));
        QVERIFY(!fx->session.OpenModule());
        QVERIFY(fx->ui.messages.isEmpty());
        QVERIFY(fx->station.ModuleOpen);  // the port stays open for the next attempt
        QVERIFY(!fx->session.ModuleInitialised);

        QVERIFY(fx->session.OpenModule());
        QCOMPARE(fx->sim.calls("VXMComOpen"), 1);
        QCOMPARE(fx->sim.calls("VXMInit"), 2);
    }

    void capturesOfOneFingerMatchEachOther()
    {
        QVERIFY(fx->sim.command("FINGER anna-3"));
        QVERIFY(fx->session.OpenModule());
        QList<Template> scans;
        for (int i = 0; i < 3; ++i) {
            const Template t = capture();
            QVERIFY2(!t.isEmpty(), qPrintable(QString::number(fx->library.GetLastErrorNum())));
            scans << withHeader(t, 17, 3);
        }
        // Cleared first so that slots 0 and 1 hold only the two scans being compared.
        QVERIFY(fx->session.ClearModule());
        for (int a = 0; a < 3; ++a) {
            for (int b = a + 1; b < 3; ++b) {
                QVERIFY(fx->library.SetTemplate(bytes(scans[a]), 0));
                QVERIFY(fx->library.SetTemplate(bytes(scans[b]), 1));
                uint8_t score = 0;
                int64_t pid = -1;
                uint8_t finger = 0;
                QVERIFY2(fx->library.MatchTemplate(1, 1, &score, &pid, &finger),
                         qPrintable(QStringLiteral("pair %1-%2").arg(a).arg(b)));
                // A match must score at least 20 above the station's Security setting.
                QVERIFY2(score >= 20 + fx->station.Security, qPrintable(QString::number(score)));
            }
        }

        // Another finger does not pass for this one.
        QVERIFY(fx->sim.command("FINGER bert-1"));
        // Stamped with a different person and finger so that a mistaken match would be visible.
        const Template other = withHeader(capture(), 42, 1);
        QVERIFY(fx->library.SetTemplate(bytes(scans[0]), 0));
        QVERIFY(fx->library.SetTemplate(bytes(other), 1));
        uint8_t score = 0;
        int64_t pid = 0;
        uint8_t finger = 0;
        QVERIFY(!fx->library.MatchTemplate(1, 1, &score, &pid, &finger));
        fx->session.CloseModule();
    }

    void identifiesAmongWrittenTemplates()
    {
        QVERIFY(fx->session.OpenModule());
        QVERIFY(fx->sim.command("FINGER anna-3"));
        const Template anna = withHeader(capture(), 17, 3);
        QVERIFY(fx->sim.command("FINGER bert-1"));
        const Template bert = withHeader(capture(), 4000000000LL, 1);  // beyond 32 bits: the id is 64-bit
        QVERIFY(anna.size() == VXM_TEMPLATE_SIZE && bert.size() == VXM_TEMPLATE_SIZE);

        QVERIFY(fx->session.ClearModule());
        // Stores both stamped templates in the module, where the fresh captures below are matched
        // against them.
        QVERIFY(fx->library.WriteTemplate(17, 3, bytes(anna), VXM_TEMPLATE_SIZE));
        QVERIFY(fx->library.WriteTemplate(4000000000LL, 1, bytes(bert), VXM_TEMPLATE_SIZE));

        struct Case
        {
            const char *finger;
            int64_t pid;
            uint8_t fingerNo;
        };
        for (const Case &c : {Case{"FINGER bert-1", 4000000000LL, 1}, Case{"FINGER anna-3", 17, 3}}) {
            QVERIFY(fx->sim.command(c.finger));
            QVERIFY(!capture().isEmpty());
            uint8_t score = 0;
            int64_t pid = 0;
            uint8_t finger = 0;
            // Each fresh capture must find the stored template with its own person and finger,
            // tried bert first and then anna.
            QVERIFY2(fx->library.MatchTemplate(1, 0, &score, &pid, &finger), c.finger);
            QCOMPARE(pid, c.pid);
            QCOMPARE(finger, c.fingerNo);
        }

        // An emptied store identifies nobody.
        QVERIFY(fx->session.ClearModule());
        QVERIFY(!capture().isEmpty());
        uint8_t score = 0;
        // Starts at -1 so the check below shows that a failed match writes 0 into pid.
        int64_t pid = -1;
        uint8_t finger = 0;
        QVERIFY(!fx->library.MatchTemplate(1, 0, &score, &pid, &finger));
        QCOMPARE(pid, int64_t(0));
        fx->session.CloseModule();
    }

    void failedCaptureGivesItsErrorNumber_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("error");
        QTest::newRow("abandoned through the poll function") << QByteArray() << true << int(VXM_ERROR_ABANDONED);
        QTest::newRow("scripted module error") << QByteArray("ERROR 7") << false << 7;
        // Error 0 still counts as a failed scan; the number is passed through as the module gives
        // it.
        QTest::newRow("scripted error 0") << QByteArray("ERROR 0") << false << 0;
    }

    void failedCaptureGivesItsErrorNumber()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, stop);
        QFETCH(int, error);
        QVERIFY(fx->session.OpenModule());
        if (!command.isEmpty())
            QVERIFY(fx->sim.command(command.constData()));
        QVERIFY(fx->library.ScanFingerSetCallBack(stop ? stopScanning : keepScanning));
        QVERIFY(!fx->library.ScanFinger(1));
        QCOMPARE(fx->library.GetLastErrorNum(), error);
        // The module is fine afterwards.
        QVERIFY(!capture().isEmpty());
        fx->session.CloseModule();
    }

    // The template conversion is optional: a library without it loads as a
    // complete one, and only the formats it converts (and format 0, which the
    // station reads itself) can be checked for duplicates.
    void conversionIsOptional_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("readsFormat1");
        QTest::newRow("simulator") << SimControl::binDir() << true << true;
        QTest::newRow("library without conversion") << QStringLiteral(PLAIN_MODULE_DIR) << true << false;
        // A library lacking one of the twelve contract functions does not load at all, while one
        // lacking only the conversion does.
        QTest::newRow("function of the twelve missing") << QStringLiteral(INCOMPLETE_MODULE_DIR) << false << false;
    }

    void conversionIsOptional()
    {
        QFETCH(QString, dir);
        QFETCH(bool, loaded);
        QFETCH(bool, readsFormat1);
        // A template of format 1 from the simulator, whatever library is under test.
        QVERIFY(fx->session.OpenModule());
        const Template format1 = capture();
        QCOMPARE(format1.size(), VXM_TEMPLATE_SIZE);
        fx->session.CloseModule();

        ModuleLibrary library(dir);
        QCOMPARE(library.loaded(), loaded);
        QCOMPARE(library.loadError().isEmpty(), loaded);
        // A missing conversion never shows up in the load error, even when the load fails for
        // another reason.
        QVERIFY(!library.loadError().contains(QStringLiteral("VXMConvertTemplate")));
        // Format 0 is readable with every library here; format 1 only with a conversion; 2 and -1
        // with none.
        QVERIFY(library.canReadFormat(0));
        QCOMPARE(library.canReadFormat(1), readsFormat1);
        QVERIFY(!library.canReadFormat(2));
        QVERIFY(!library.canReadFormat(-1));

        // Filled beforehand so the check below shows that a refused conversion clears the output.
        QByteArray compact("left over");
        QCOMPARE(library.ConvertTemplate(1, format1, &compact), readsFormat1);
        if (!readsFormat1) {
            QVERIFY(compact.isEmpty());
            return;
        }
        // The compact layout of format 0: the header kept, the count within the 161 bytes.
        QCOMPARE(compact.size(), 161);
        QCOMPARE(compact.left(10), format1.left(10));
        // The count in byte 10 must leave its records within 161 bytes: 11 + 3 × 50 = 161, so at
        // most 50.
        QVERIFY(uint8_t(compact[10]) >= 20 && 11 + 3 * uint8_t(compact[10]) <= 161);
        // Refused: a format the library does not know, and a template too short for its header.
        QVERIFY(!library.ConvertTemplate(2, format1, &compact));
        QVERIFY(compact.isEmpty());
        QVERIFY(!library.ConvertTemplate(1, format1.left(10), &compact));
    }

    void unusableLibraryFailsAsAClosedPort_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no library") << QStringLiteral("/nonexistent-station-dir") << QString();
        // The empty reason for the missing directory makes the contains check below pass for any
        // error text.
        QTest::newRow("function missing") << QStringLiteral(INCOMPLETE_MODULE_DIR) << QStringLiteral("VXMInit");
    }

    void unusableLibraryFailsAsAClosedPort()
    {
        QFETCH(QString, dir);
        QFETCH(QString, reason);
        ModuleLibrary broken(dir);
        QVERIFY(!broken.loaded());
        QVERIFY2(
            broken.loadError().startsWith(QStringLiteral("Die Modulbibliothek vexilmod konnte nicht geladen werden: ")),
            qPrintable(broken.loadError()));
        QVERIFY(broken.loadError().contains(reason));

        uint8_t buffer[VXM_TEMPLATE_SIZE] = {};
        int32_t length = VXM_TEMPLATE_SIZE;
        uint8_t score = 0, finger = 0;
        int64_t pid = 0;
        QVERIFY(!broken.ComOpen("COM3"));
        QVERIFY(!broken.Init(1, 60, 40, 7));
        QVERIFY(!broken.ScanFinger(1));
        // An unloaded library reports -1 as its last error, and every other call fails.
        QCOMPARE(broken.GetLastErrorNum(), -1);
        QVERIFY(!broken.GetTemplate(&length, buffer));
        QVERIFY(!broken.MatchTemplate(1, 1, &score, &pid, &finger));
        QVERIFY(!broken.DeleteTemplate(0, 0, 0));
        QVERIFY(!broken.FirmwareUpdate("/etc/hostname"));

        ModuleSession brokenSession(fx->station, broken);
        QVERIFY(!brokenSession.OpenModule());
        QVERIFY(!brokenSession.OpenModule());
        // The load error is shown once, on the first attempt; after that, each failed OpenModule
        // adds only the port message.
        QCOMPARE(fx->ui.messages, (QStringList{broken.loadError(), portFailure, portFailure}));
        QVERIFY(!fx->station.ModuleOpen);
        QVERIFY(!brokenSession.ClearModule());
    }
};

QTEST_GUILESS_MAIN(TestModuleSession)
#include "tst_modulesession.moc"
