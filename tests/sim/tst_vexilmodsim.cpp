// The module simulator through its exported functions, as the station and its
// tests use it. Finger delay 0 throughout; every test starts from RESET, which
// also makes the random sequence repeat.
#include "sim/vexilmodsim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kThreshold60 = 80;  // matching threshold at the station's default security

// Scans with the module's first argument set to 1, then reads the template into a full-size
// buffer, passing its capacity in length and getting back the length actually written. It returns
// an empty array if either call fails, so callers can test for failure with isEmpty(). The result
// is cut to the reported length: 161 bytes for format 0 and 216 for format 1.
QByteArray capture()
{
    if (!VXMScanFinger(1))
        return {};
    QByteArray t(VXM_TEMPLATE_SIZE, '\0');
    int32_t length = VXM_TEMPLATE_SIZE;
    if (!VXMGetTemplate(&length, reinterpret_cast<uint8_t *>(t.data())))
        return {};
    t.truncate(length);
    return t;
}

// Gives a byte pointer into the array for the simulator's uint8_t parameters. It is valid only
// while the array lives unchanged.
const uint8_t *bytes(const QByteArray &t)
{
    return reinterpret_cast<const uint8_t *>(t.constData());
}

// As the station keeps templates: a 216-byte buffer, bytes 0-7 the person id,
// byte 8 the finger number.
QByteArray asStationWritesIt(QByteArray t, qint64 personId, uint8_t fingerNo)
{
    // Pads a 161-byte format 0 template to 216 bytes with zeros, so the simulator can always read
    // a full buffer. The zeros come after the template's own bytes, so the tail checks elsewhere
    // still see them.
    t.resize(VXM_TEMPLATE_SIZE, '\0');
    // Writes the id little-endian through an unsigned cast. For example, 4711 is 0x1267, giving
    // bytes 67 12 00 00 00 00 00 00. A negative id such as -5 becomes FB FF FF FF FF FF FF FF, so
    // it survives the round trip through the store.
    for (int i = 0; i < 8; ++i)
        t[i] = char(uint64_t(personId) >> (8 * i));
    t[8] = char(fingerNo);
    return t;
}

// The outcome of comparing two templates already in memory. The score is widened to int so that
// min and max can be taken against plain ints.
struct Comparison
{
    bool matched;
    int score;
};

// Loads both templates into slots 0 and 1 with person and finger zeroed, then asks for a match
// with second argument 1. This differs from identify only in that argument. Both inputs are padded
// to 216 bytes first, because VXMSetTemplate takes no length.
Comparison compare(const QByteArray &a, const QByteArray &b)
{
    const QByteArray fa = asStationWritesIt(a, 0, 0), fb = asStationWritesIt(b, 0, 0);
    VXMSetTemplate(bytes(fa), 0);
    VXMSetTemplate(bytes(fb), 1);
    uint8_t score = 0, finger = 0;
    int64_t person = 0;
    const bool matched = VXMMatchTemplate(1, 1, &score, &person, &finger);
    return {matched, score};
}

// Hands the store the padded 216-byte buffer, but passes the template's own length (161 or 216).
// The store therefore sees which format it received. The id and finger number also sit in the
// buffer's first nine bytes.
bool writeTemplate(const QByteArray &t, qint64 personId, uint8_t fingerNo)
{
    const QByteArray buffer = asStationWritesIt(t, personId, fingerNo);
    // VXMWriteTemplate takes its id and length through pointers, so they are copied into locals of
    // the API's exact types.
    const int64_t pid = personId;
    const int32_t length = t.size();
    return VXMWriteTemplate(&pid, &fingerNo, bytes(buffer), &length);
}

// fingerNo is an int so it compares directly with the int column of the identification data rows.
struct Identification
{
    bool matched;
    qint64 personId;
    int fingerNo;
};

// Matches the template of the most recent VXMScanFinger against the store, so it must follow a
// successful scan. On no match the tests expect person 0 and finger 0.
Identification identify()
{
    uint8_t score = 0, finger = 0;
    int64_t person = 0;
    const bool matched = VXMMatchTemplate(1, 0, &score, &person, &finger);
    return {matched, person, finger};
}

// The tests rely on this call with id 0 and zero arguments to empty the whole store.
// emptiedStoreIdentifiesNobody checks that it does.
void clearStore()
{
    const int64_t zero = 0;
    VXMDeleteTemplate(&zero, 0, 0);
}

// The poll function: counts its calls and says stop at call number stopAt.
int g_pollCalls = 0;
// Zero means the poll never says stop. With 3, calls one and two return 1 (go on) and call three
// returns 0 (stop).
int g_pollStopAt = 0;
int32_t VXM_CALL countingPoll()
{
    ++g_pollCalls;
    return g_pollStopAt > 0 && g_pollCalls >= g_pollStopAt ? 0 : 1;
}

// The line itself is the failure message, so a refused command names itself in the test log.
void command(const char *line)
{
    QVERIFY2(VXMSimCommand(line), line);
}

}  // namespace

// Each slot starts from a freshly reset simulator (see init), so tests do not depend on their
// order.
class TestVexilmodSim : public QObject
{
    Q_OBJECT

private:
    // Opens the port, then initialises with the given format, security 60 and the minimum quality
    // and minutiae. Open must come first: initialising or scanning without a port fails with error
    // 1.
    void openModule(uint8_t format = 1, uint8_t quality = 40, uint8_t minMinutiae = 7)
    {
        QVERIFY(VXMComOpen("COM3"));
        QVERIFY(VXMInit(format, 60, quality, minMinutiae));
    }

private slots:
    // Set once for the whole process before any simulator call. Tests that need a wait use the
    // DELAY script command instead.
    void initTestCase() { qputenv("VEXILMOD_FINGER_DELAY_MS", "0"); }

    void init()
    {
        // Clears a script path that a failed scriptFileReadAsItGrows could leave behind, so no
        // test reads another's script.
        qunsetenv("VEXILMOD_SCRIPT");
        command("RESET");
        g_pollCalls = 0;
        g_pollStopAt = 0;
        // Removes the poll function, so a stop-at count left from a previous test cannot cancel
        // this test's captures.
        VXMScanFingerSetCallBack(nullptr);
    }

    void scanNeedsOpenPortAndInitialisation()
    {
        // The port check comes before the initialisation check: with neither done, the error is 1,
        // not 2.
        QVERIFY(!VXMScanFinger(1));
        QCOMPARE(VXMGetLastErrorNum(), 1);
        QVERIFY(!VXMComOpen(""));
        QCOMPARE(VXMGetLastErrorNum(), 3);
        QVERIFY(VXMComOpen("/dev/ttyUSB0"));
        QVERIFY(!VXMScanFinger(1));
        QCOMPARE(VXMGetLastErrorNum(), 2);
        // Only formats 0 and 1 initialise. A refused VXMInit leaves the earlier state, so the next
        // call still initialises normally.
        QVERIFY(!VXMInit(2, 60, 40, 7));  // no such data format
        QVERIFY(VXMInit(1, 60, 40, 7));
        QVERIFY(!capture().isEmpty());
        // The module stays initialised across closing the port, as the
        // station expects: it initialises once per run.
        QVERIFY(VXMComClose());
        QVERIFY(!VXMScanFinger(1));
        QCOMPARE(VXMGetLastErrorNum(), 1);
        QVERIFY(VXMComOpen("/dev/ttyUSB0"));
        QVERIFY(!capture().isEmpty());
    }

    void templateLayoutFollowsFormat_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("tail");  // the last bytes, after the unused minutia records
        // Format 0 ends in a fixed three-byte tail, and its 161 bytes leave room for at most 49
        // records. Format 1 has no tail and fills all 216 bytes.
        QTest::newRow("format 0") << 0 << 161 << QByteArray("\x56\xFF\xFF", 3);
        QTest::newRow("format 1") << 1 << 216 << QByteArray();
    }
    void templateLayoutFollowsFormat()
    {
        QFETCH(int, format);
        QFETCH(int, length);
        QFETCH(QByteArray, tail);
        openModule(uint8_t(format));
        command("FINGER anna-3");
        const QByteArray t = capture();
        QCOMPARE(t.size(), length);
        // Bytes 0-8 belong to the station's person id and finger number, so a fresh capture leaves
        // them zero. Byte 9 is the quality and byte 10 the record count.
        QCOMPARE(t.left(9), QByteArray(9, '\0'));
        const int quality = uint8_t(t[9]), count = uint8_t(t[10]);
        // The lower bound is the minimum quality that openModule passes by default.
        QVERIFY(quality >= 40 && quality <= 100);
        const int end = length - int(tail.size());
        // Records are three bytes each, starting at byte 11, and must end before the tail. For
        // example, 30 records in format 0 fill bytes 11-100, and bytes 101-157 must be zero before
        // the tail at 158.
        QVERIFY2(count >= 20 && 11 + 3 * count <= end, qPrintable(QString::number(count)));
        QCOMPARE(t.mid(11 + 3 * count, end - 11 - 3 * count), QByteArray(end - 11 - 3 * count, '\0'));
        QCOMPARE(t.right(tail.size()), tail);
    }

    // Takes three captures of each of five scripted fingers. Every ordered pair of different
    // captures of one finger must match. Capture i of a finger must not match capture i of any
    // other finger.
    void scansOfOneFingerMatchOthersDoNot()
    {
        openModule();
        const QList<QByteArray> ids = {"anna-3", "anna-4", "bert-1", "carla-10", "dieter-7"};
        QList<QList<QByteArray>> scans;
        for (const QByteArray &id : ids) {
            command(("FINGER " + id).constData());
            QList<QByteArray> three;
            for (int i = 0; i < 3; ++i)
                three << capture();
            scans << three;
        }
        // Starts at the extremes of a uint8_t score so that the first comparison always replaces
        // them.
        int lowestGenuine = 255, highestImpostor = 0;
        for (int f = 0; f < scans.size(); ++f) {
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    if (i == j)
                        continue;
                    const Comparison c = compare(scans[f][i], scans[f][j]);
                    QVERIFY2(c.matched,
                             qPrintable(QString("%1 scans %2/%3: %4").arg(ids[f]).arg(i).arg(j).arg(c.score)));
                    lowestGenuine = qMin(lowestGenuine, c.score);
                }
                for (int g = 0; g < scans.size(); ++g) {
                    if (g == f)
                        continue;
                    const Comparison c = compare(scans[f][i], scans[g][i]);
                    QVERIFY2(!c.matched, qPrintable(QString("%1 vs %2: %3").arg(ids[f], ids[g]).arg(c.score)));
                    highestImpostor = qMax(highestImpostor, c.score);
                }
            }
        }
        // The scores must also keep a margin from the threshold of 80: genuine pairs at least 110
        // and impostors at most 60. A small change to the scoring then cannot quietly swap the
        // outcomes.
        QVERIFY2(lowestGenuine >= kThreshold60 + 30 && highestImpostor <= kThreshold60 - 20,
                 qPrintable(QString("genuine >= %1, impostor <= %2").arg(lowestGenuine).arg(highestImpostor)));
    }

    // Format 0 in the compact card layout: positions in 0.1 mm within the
    // sensor's 13 x 18.3 mm, each record a ridge ending (01) or a bifurcation
    // (10) in its top two bits.
    void format0RecordsInCompactLayout()
    {
        openModule(0);
        for (const char *finger : {"FINGER anna-3", "FINGER bert-1"}) {
            command(finger);
            const QByteArray t = capture();
            const int count = uint8_t(t[10]);
            // 20 is the smallest count any capture has, and 49 is all that fits: (161 - 11 header
            // - 3 tail) / 3.
            QVERIFY(count >= 20 && count <= 49);
            int bifurcations = 0;
            for (int i = 0; i < count; ++i) {
                const uint8_t x = uint8_t(t[11 + 3 * i]), y = uint8_t(t[12 + 3 * i]),
                              type = uint8_t(t[13 + 3 * i]) >> 6;
                QVERIFY2(x <= 131 && y <= 183, qPrintable(QString("record %1: %2, %3").arg(i).arg(x).arg(y)));
                QVERIFY(type == 1 || type == 2);
                bifurcations += type == 2 ? 1 : 0;
            }
            // Both ridge endings and bifurcations must occur among the records.
            QVERIFY(bifurcations > 0 && bifurcations < count);
        }
    }

    // Templates written by earlier versions of the simulator (format 0 in the
    // words of format 1, cut at 161 bytes) are still matched and identified,
    // beside the compact format 0 and format 1, in the slots and in the store.
    void earlierFormat0TemplatesStillMatch_data()
    {
        QTest::addColumn<QByteArray>("other");
        QTest::addColumn<int>("otherFormat");
        QTest::addColumn<bool>("matched");
        QTest::newRow("against compact format 0") << QByteArray("anna-3") << 0 << true;
        QTest::newRow("against format 1") << QByteArray("anna-3") << 1 << true;
        QTest::newRow("against an earlier format 0") << QByteArray("anna-3") << -1 << true;
        QTest::newRow("another finger") << QByteArray("bert-1") << 0 << false;
    }
    void earlierFormat0TemplatesStillMatch()
    {
        QFETCH(QByteArray, other);
        QFETCH(int, otherFormat);
        QFETCH(bool, matched);
        openModule(1);
        // Builds the older layout from a format 1 capture. It keeps the first 161 bytes and caps
        // the count at 50, the most records that fit in the 150 bytes after the header. It then
        // zeroes everything after the last record. With 40 records, bytes 131-160 become zero and
        // the size stays 161. With 50 or more, nothing is replaced.
        auto earlierFormat0 = [&](const QByteArray &finger) {
            // Re-initialises to format 1 each time, because the other branch may have switched the
            // module to format 0.
            VXMInit(1, 60, 40, 7);
            command(("FINGER " + finger).constData());
            QByteArray t = capture().left(161);
            t[10] = char(qMin(50, int(uint8_t(t[10]))));
            t.replace(11 + 3 * uint8_t(t[10]), 161, QByteArray(150 - 3 * uint8_t(t[10]), '\0'));
            return t;
        };
        const QByteArray earlier = earlierFormat0("anna-3");
        QCOMPARE(earlier.size(), 161);
        QByteArray second;
        if (otherFormat < 0) {
            second = earlierFormat0(other);
        } else {
            QVERIFY(VXMInit(uint8_t(otherFormat), 60, 40, 7));
            command(("FINGER " + other).constData());
            second = capture();
        }
        // Checks the comparison in both slot orders, so neither slot position is assumed to hold a
        // particular layout.
        QCOMPARE(compare(earlier, second).matched, matched);
        QCOMPARE(compare(second, earlier).matched, matched);

        clearStore();
        // The older template goes into the store at its 161-byte length. Identifying a fresh scan
        // of the other finger then exercises the store's matching path as well as the slots.
        QVERIFY(writeTemplate(earlier, 4711, 3));
        command(("FINGER " + other).constData());
        QVERIFY(VXMScanFinger(1));
        const Identification id = identify();
        QCOMPARE(id.matched, matched);
        // When there is no match, the person id must be 0, not the stored 4711.
        QCOMPARE(id.personId, matched ? qint64(4711) : qint64(0));
    }

    // The optional conversion into the compact layout of format 0: asked
    // without a template it says which formats it converts; the header's
    // first ten bytes are kept and the result matches the template it came from.
    void convertsIntoCompactLayout_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("converts");
        QTest::newRow("format 0") << 0 << true;
        QTest::newRow("format 1") << 1 << true;
        QTest::newRow("format 2") << 2 << false;
    }
    void convertsIntoCompactLayout()
    {
        QFETCH(int, format);
        QFETCH(bool, converts);
        // With no template and no output, the call only reports whether the format converts.
        // Format 2 is refused.
        QCOMPARE(bool(VXMConvertTemplate(nullptr, 0, uint8_t(format), nullptr, nullptr)), converts);
        // Format 2 cannot be initialised, so its row converts a format 1 capture declared as
        // format 2.
        openModule(uint8_t(qMin(format, 1)));
        command("FINGER anna-3");
        // Gives the original a non-zero person id and finger number. This makes the check that the
        // header's first ten bytes are copied meaningful.
        const QByteArray original = asStationWritesIt(capture(), 4711, 3).left(format == 0 ? 161 : 216);
        // Filled with a non-zero pattern, so any byte the conversion leaves unwritten shows up in
        // the header or tail comparison.
        QByteArray compact(216, '\x55');
        // Goes in as the buffer's capacity and comes back as the converted length.
        int32_t length = 216;
        const bool ok = VXMConvertTemplate(bytes(original), int32_t(original.size()), uint8_t(format),
                                           reinterpret_cast<uint8_t *>(compact.data()), &length);
        QCOMPARE(ok, converts);
        if (!converts) {
            // Error 8 is the conversion's refusal code, the same as for bad arguments below.
            QCOMPARE(VXMGetLastErrorNum(), 8);
            return;
        }
        QCOMPARE(length, 161);
        compact.truncate(length);
        QCOMPARE(compact.left(10), original.left(10));
        QVERIFY(uint8_t(compact[10]) >= 20 && uint8_t(compact[10]) <= 49);
        QCOMPARE(compact.right(3), QByteArray("\x56\xFF\xFF", 3));
        const Comparison c = compare(compact, original);
        // The score must reach 200, far above the threshold of 80. Conversion should lose almost
        // nothing of the minutiae.
        QVERIFY2(c.matched && c.score >= 200, qPrintable(QString::number(c.score)));
    }

    void conversionRefusesBadArguments_data()
    {
        QTest::addColumn<int>("inLength");
        QTest::addColumn<int>("outLength");
        QTest::addColumn<bool>("withOut");
        // Ten bytes stop short of byte 10, the record count. 217 bytes exceed a template, 160 is
        // one byte short of a compact result, and the last row gives no output buffer.
        QTest::newRow("shorter than the header") << 10 << 216 << true;
        QTest::newRow("longer than a template") << 217 << 216 << true;
        QTest::newRow("no room for the result") << 216 << 160 << true;
        QTest::newRow("no output buffer") << 216 << 216 << false;
    }
    void conversionRefusesBadArguments()
    {
        QFETCH(int, inLength);
        QFETCH(int, outLength);
        QFETCH(bool, withOut);
        openModule(1);
        QByteArray in = capture();
        in.resize(inLength, '\0');
        QByteArray out(216, '\0');
        int32_t length = outLength;
        QVERIFY(!VXMConvertTemplate(bytes(in), inLength, 1, withOut ? reinterpret_cast<uint8_t *>(out.data()) : nullptr,
                                    &length));
        QCOMPARE(VXMGetLastErrorNum(), 8);
        // On refusal, the in/out length must come back untouched.
        QCOMPARE(length, outLength);
    }

    // The threshold follows the security value plus 20. If one pair scores 150, security 130 still
    // matches and 131 does not. At the default security of 60 this gives kThreshold60.
    void securityRaisesThreshold()
    {
        openModule();
        command("FINGER anna-3");
        const QByteArray a = capture(), b = capture();
        const int score = compare(a, b).score;
        QVERIFY(VXMInit(1, uint8_t(score - 20), 40, 7));
        QVERIFY(compare(a, b).matched);
        QVERIFY(VXMInit(1, uint8_t(score - 19), 40, 7));
        QVERIFY(!compare(a, b).matched);
    }

    // With no FINGER command the simulator picks the finger itself. It keeps the same one within a
    // port session and presents a different one after the port is reopened.
    void demoFingerChangesWithPortSession()
    {
        openModule();
        const QByteArray a1 = capture(), a2 = capture();
        VXMComClose();
        QVERIFY(VXMComOpen("COM3"));
        const QByteArray b1 = capture();
        QVERIFY(compare(a1, a2).matched);
        QVERIFY(!compare(a1, b1).matched);
    }

    void identificationFindsStoredFinger_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<qint64>("personId");
        QTest::addColumn<int>("fingerNo");
        QTest::newRow("first written") << QByteArray("FINGER anna-3") << qint64(4711) << 3;
        // 2147483647 and -5 check that the full eight-byte id, including its sign, survives
        // writing and identification. Finger 10 checks byte 8.
        QTest::newRow("middle, large id") << QByteArray("FINGER bert-1") << qint64(2147483647) << 1;
        QTest::newRow("negative id") << QByteArray("FINGER carla-10") << qint64(-5) << 10;
        QTest::newRow("unknown finger") << QByteArray("UNKNOWN") << qint64(0) << 0;
        QTest::newRow("finger never written") << QByteArray("FINGER emil-2") << qint64(0) << 0;
    }
    void identificationFindsStoredFinger()
    {
        QFETCH(QByteArray, setup);
        QFETCH(qint64, personId);
        QFETCH(int, fingerNo);
        // Format 0 makes the store hold 161-byte templates.
        openModule(0);
        struct Enrolled
        {
            const char *finger;
            qint64 personId;
            uint8_t fingerNo;
        };
        const Enrolled enrolled[] = {
            {"FINGER anna-3", 4711, 3}, {"FINGER bert-1", 2147483647, 1}, {"FINGER carla-10", -5, 10}};
        QList<QByteArray> templates;
        for (const Enrolled &e : enrolled) {
            command(e.finger);
            templates << capture();
        }
        // The store is emptied first, so only these three enrolments can be found.
        clearStore();
        for (int i = 0; i < 3; ++i)
            QVERIFY(writeTemplate(templates[i], enrolled[i].personId, enrolled[i].fingerNo));
        command("FINGER anna-3");
        command(setup.constData());
        QVERIFY(VXMScanFinger(1));
        const Identification id = identify();
        // A person id of 0 in the data marks the rows where no stored finger should be found.
        QCOMPARE(id.matched, personId != 0);
        QCOMPARE(id.personId, personId);
        QCOMPARE(id.fingerNo, fingerNo);
    }

    void emptiedStoreIdentifiesNobody()
    {
        openModule();
        command("FINGER anna-3");
        // Writes the capture that FINGER anna-3 produced. The following scan presents the same
        // finger, so it is found, until the store is cleared.
        QVERIFY(writeTemplate(capture(), 12, 4));
        QVERIFY(VXMScanFinger(1));
        QVERIFY(identify().matched);
        clearStore();
        QVERIFY(VXMScanFinger(1));
        QVERIFY(!identify().matched);
    }

    // Without a script: identification captures present one of the stored
    // fingers, now and then an unknown one. A template captured before the
    // library was reset (as if in an earlier run) must be recognised too.
    void demoIdentificationPresentsStoredFingers_data()
    {
        QTest::addColumn<bool>("earlierRun");
        QTest::newRow("captured in this run") << false;
        QTest::newRow("captured in an earlier run") << true;
    }
    void demoIdentificationPresentsStoredFingers()
    {
        QFETCH(bool, earlierRun);
        openModule();
        // Two port sessions give two different automatic fingers, as
        // demoFingerChangesWithPortSession shows.
        const QByteArray first = capture();
        VXMComClose();
        QVERIFY(VXMComOpen("COM3"));
        const QByteArray second = capture();
        VXMComClose();
        if (earlierRun) {
            // RESET between capturing and storing. The module is then opened and initialised
            // again, as at the start of a run.
            command("RESET");
            QVERIFY(VXMComOpen("COM3"));
            QVERIFY(VXMInit(1, 60, 40, 7));
        } else {
            QVERIFY(VXMComOpen("COM3"));
        }
        clearStore();
        QVERIFY(writeTemplate(first, 11, 2));
        QVERIFY(writeTemplate(second, 22, 7));
        int recognised = 0, rejected = 0;
        // Thirty unscripted identification scans. At least half must find one of the two stored
        // fingers with its own finger number, and at least one must present an unknown finger.
        for (int attempt = 0; attempt < 30; ++attempt) {
            QVERIFY(VXMScanFinger(1));
            const Identification id = identify();
            if (!id.matched) {
                ++rejected;
                QCOMPARE(id.personId, qint64(0));
                continue;
            }
            ++recognised;
            QVERIFY2((id.personId == 11 && id.fingerNo == 2) || (id.personId == 22 && id.fingerNo == 7),
                     qPrintable(QString::number(id.personId)));
        }
        QVERIFY(recognised >= 15);
        QVERIFY(rejected > 0);
    }

    void pollFunctionCancelsCapture_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::newRow("no finger comes") << QByteArray("NOFINGER");
        QTest::newRow("finger slow to come") << QByteArray("DELAY 5000");
    }
    void pollFunctionCancelsCapture()
    {
        QFETCH(QByteArray, setup);
        openModule();
        command(setup.constData());
        // The poll says stop on its third call. The capture must then fail with error 4 after
        // exactly three calls and well within the 5000 ms delay.
        g_pollStopAt = 3;
        QVERIFY(VXMScanFingerSetCallBack(countingPoll));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!VXMScanFinger(1));
        QCOMPARE(VXMGetLastErrorNum(), 4);
        QCOMPARE(g_pollCalls, 3);
        QVERIFY(timer.elapsed() < 2000);
        // The next capture is an ordinary one again.
        g_pollStopAt = 0;
        command("DELAY 0");
        QVERIFY(VXMScanFinger(1));
    }

    void pollFunctionAskedWhileWaiting()
    {
        openModule();
        QVERIFY(VXMScanFingerSetCallBack(countingPoll));
        QVERIFY(VXMScanFinger(1));
        // The poll is asked at least once even when the finger comes at once.
        QVERIFY(g_pollCalls >= 1);  // even without a delay
        g_pollCalls = 0;
        command("DELAY 300");
        QVERIFY(VXMScanFinger(1));
        // Over a 300 ms wait, at least six calls means the poll is asked at least every 50 ms or
        // so.
        QVERIFY2(g_pollCalls >= 300 / 50, qPrintable(QString::number(g_pollCalls)));
    }

    void scriptedFailureHitsNextCallOnly_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("error");
        QTest::newRow("ERROR 7") << QByteArray("ERROR 7") << int(Scan) << 7;
        // ERROR 0 still makes the call fail, yet the last error reads 0.
        QTest::newRow("ERROR 0") << QByteArray("ERROR 0") << int(Scan) << 0;
        QTest::newRow("PORTFAIL") << QByteArray("PORTFAIL") << int(Open) << 3;
        QTest::newRow("INITFAIL") << QByteArray("INITFAIL") << int(Init) << 11;
        // Firmware and template-read failures are scripted separately from scan failures.
        QTest::newRow("FIRMWAREFAIL") << QByteArray("FIRMWAREFAIL") << int(Firmware) << 7;
        QTest::newRow("TEMPLATEFAIL") << QByteArray("TEMPLATEFAIL") << int(ReadTemplate) << 9;
    }
    void scriptedFailureHitsNextCallOnly()
    {
        QFETCH(QByteArray, command);
        QFETCH(int, operation);
        QFETCH(int, error);
        QTemporaryDir dir;
        // The firmware file must exist and be non-empty, or the Firmware row would fail for a
        // reason other than the script.
        const QString firmware = dir.filePath("pelvar.fw");
        QFile f(firmware);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("firmware") > 0);
        f.close();
        openModule();
        ::command(command.constData());
        // The first call hits the scripted failure, and the identical second call must succeed,
        // showing the failure is used up.
        QVERIFY(!run(Operation(operation), firmware));
        QCOMPARE(VXMGetLastErrorNum(), error);
        QVERIFY(run(Operation(operation), firmware));
    }

    void firmwareNeedsReadableNonEmptyFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("file") << "fw.bin" << QByteArray("\x01\x02", 2) << true;
        // An empty file, a name never created in the temporary directory, and the directory itself
        // must all be refused.
        QTest::newRow("empty file") << "fw.bin" << QByteArray() << false;
        QTest::newRow("missing file") << "" << QByteArray() << false;
        QTest::newRow("directory") << "." << QByteArray() << false;
    }
    void firmwareNeedsReadableNonEmptyFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, loaded);
        QTemporaryDir dir;
        QString path = dir.filePath("missing.bin");
        if (name == ".") {
            path = dir.path();
        } else if (!name.isEmpty()) {
            path = dir.filePath(name);
            // f is closed at the end of this block, so the content is on disk before the update
            // reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        openModule();
        QCOMPARE(bool(VXMFirmwareUpdate(path.toLocal8Bit().constData())), loaded);
    }

    void poorPlacementsAreRetaken_data()
    {
        QTest::addColumn<QStringList>("placements");
        QTest::addColumn<bool>("captured");
        QTest::addColumn<int>("placed");
        // Initialised with minimum quality 50 and minimum minutiae 12, PLACE q m sets one
        // placement's quality and minutiae count. A placement at exactly both minimums is taken at
        // once.
        QTest::newRow("good at once, minimum quality and minutiae") << QStringList{"PLACE 50 12"} << true << 1;
        // One value below its minimum makes the module retake the finger. The next placement,
        // unscripted, is accepted, so two are counted.
        QTest::newRow("quality too low") << QStringList{"PLACE 49 40"} << true << 2;
        QTest::newRow("too few minutiae") << QStringList{"PLACE 90 11"} << true << 2;
        QTest::newRow("two poor ones") << QStringList{"PLACE 10 40", "PLACE 90 3"} << true << 3;
        // Five poor placements in a row make the capture fail with error 5, after five placements
        // have been counted.
        QTest::newRow("gives up") << QStringList(5, "PLACE 10 40") << false << 5;
    }
    void poorPlacementsAreRetaken()
    {
        QFETCH(QStringList, placements);
        QFETCH(bool, captured);
        QFETCH(int, placed);
        openModule(1, 50, 12);
        for (const QString &p : placements)
            command(p.toLatin1().constData());
        const QByteArray t = capture();
        QCOMPARE(!t.isEmpty(), captured);
        // Counts placements since the RESET in init.
        QCOMPARE(VXMSimCallCount("placements"), placed);
        if (captured) {
            QVERIFY(uint8_t(t[9]) >= 50);
            QVERIFY(uint8_t(t[10]) >= 12);
        } else {
            QCOMPARE(VXMGetLastErrorNum(), 5);
        }
    }

    void scriptFileReadAsItGrows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("module.script");
        QFile script(path);
        // Unbuffered appends reach the file immediately, so each one is visible to the simulator's
        // next call.
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        // The simulator reads the script path from the environment.
        qputenv("VEXILMOD_SCRIPT", QFile::encodeName(path));
        auto append = [&](const QByteArray &text) { QCOMPARE(script.write(text), qint64(text.size())); };

        openModule();
        append("# a comment, then a failure\nERROR 7\n");
        QVERIFY(!VXMScanFinger(1));
        QCOMPARE(VXMGetLastErrorNum(), 7);
        // The ERROR line is consumed by the failing scan and not read again.
        QVERIFY(VXMScanFinger(1));  // read once, not again

        append("PORTFAIL");  // still being typed
        VXMComClose();
        // A line without its end yet is not acted on, so this open succeeds.
        QVERIFY(VXMComOpen("COM3"));
        append("\r\n");
        VXMComClose();
        // Once the line end arrives, PORTFAIL applies to the next open only.
        QVERIFY(!VXMComOpen("COM3"));
        QVERIFY(VXMComOpen("COM3"));
        qunsetenv("VEXILMOD_SCRIPT");
    }

    void commandsAndCounts_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("understood");
        QTest::newRow("finger") << QByteArray("FINGER anna-3") << true;
        // The command word is case-insensitive. A bare FINGER returns to the automatic finger, and
        // a blank line is accepted.
        QTest::newRow("lower case") << QByteArray("finger anna-3") << true;
        QTest::newRow("automatic finger again") << QByteArray("FINGER") << true;
        QTest::newRow("blank") << QByteArray("   ") << true;
        QTest::newRow("unknown word") << QByteArray("SMUDGE") << false;
        QTest::newRow("error without number") << QByteArray("ERROR seven") << false;
        QTest::newRow("argument too many") << QByteArray("NOFINGER 3") << false;
        // Quality above 100 is out of range, matching the 40-100 range of captured quality bytes.
        QTest::newRow("quality out of range") << QByteArray("PLACE 101 30") << false;
    }
    void commandsAndCounts()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, understood);
        QCOMPARE(VXMSimCommand(line.constData()), understood ? 1 : 0);
        // Calls are counted by exported function name since RESET, even when, as here, the port
        // was never opened.
        VXMComClose();
        QCOMPARE(VXMSimCallCount("VXMComClose"), 1);
        QCOMPARE(VXMSimCallCount("VXMComOpen"), 0);
        // -1 marks a name the simulator does not count, as distinct from 0 calls.
        QCOMPARE(VXMSimCallCount("VXMComClosed"), -1);
    }

private:
    // Declared after the slots that use it. Member function bodies see the whole class, so this is
    // allowed.
    enum Operation { Open, Init, Scan, ReadTemplate, Firmware };

    bool run(Operation op, const QString &firmware)
    {
        switch (op) {
        case Open:
            // Closes first, because openModule left the port open and the scripted failure must
            // hit a fresh open.
            VXMComClose();
            return VXMComOpen("COM3");
        case Init:
            return VXMInit(1, 60, 40, 7);
        case Scan:
            return VXMScanFinger(1);
        case ReadTemplate: {
            uint8_t buffer[VXM_TEMPLATE_SIZE];
            int32_t length = VXM_TEMPLATE_SIZE;
            // The read needs a successful scan first, so TEMPLATEFAIL's failure comes from
            // VXMGetTemplate itself.
            return VXMScanFinger(1) && VXMGetTemplate(&length, buffer);
        }
        case Firmware:
            return VXMFirmwareUpdate(firmware.toLocal8Bit().constData());
        }
        // Reached only if a value outside the enum is cast into Operation.
        return false;
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestVexilmodSim)
#include "tst_vexilmodsim.moc"
