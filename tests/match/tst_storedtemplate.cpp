// Reading stored templates for the duplicate check: format 0 directly, other
// formats through the module library's conversion when it has one, and what
// cannot be read reported with its reason.
// First: it declares the simulator's exported functions, which the module
// library's header (included by modulelibrary.h) only declares when asked first.
#include "tests/match/simfingers.h"

#include "match/storedtemplate.h"
#include "module/modulelibrary.h"

#include <QTest>

namespace {

enum Conversion { None, Simulator, LibraryWithout, Refusing, Damaging };

match::TemplateConversion conversion(Conversion kind, ModuleLibrary &simulator, ModuleLibrary &without, int format)
{
    switch (kind) {
    case None:
        return {};
    case Simulator:
        return [&simulator](int f, const QByteArray &in, QByteArray *out) {
            return simulator.ConvertTemplate(f, in, out);
        };
    case LibraryWithout:
        // As the station passes it: only for a format the library converts.
        if (!without.canReadFormat(format))
            return {};
        return [&without](int f, const QByteArray &in, QByteArray *out) { return without.ConvertTemplate(f, in, out); };
    case Refusing:
        return [](int, const QByteArray &, QByteArray *) { return false; };
    case Damaging:
        return [](int, const QByteArray &, QByteArray *out) {
            *out = QByteArray(20, '\0');
            (*out)[10] = char(5);  // five records claimed, three bytes there
            return true;
        };
    }
    return {};
}

}  // namespace

class TestStoredTemplate : public QObject
{
    Q_OBJECT

private:
    ModuleLibrary m_simulator{qEnvironmentVariable("STATION_BIN_DIR")};
    ModuleLibrary m_without{QStringLiteral(PLAIN_MODULE_DIR)};

private slots:
    void initTestCase()
    {
        QVERIFY2(m_simulator.loaded(), qPrintable(m_simulator.loadError()));
        QVERIFY2(m_without.loaded(), qPrintable(m_without.loadError()));
    }

    void init() { QVERIFY(simfingers::open()); }

    void readsOrReports_data()
    {
        QTest::addColumn<int>("captured");  // data format of the capture
        QTest::addColumn<int>("length");    // bytes kept of it (0: all)
        QTest::addColumn<int>("format");    // format the station reads it in
        QTest::addColumn<int>("conversion");
        QTest::addColumn<int>("status");
        const int read = int(match::ReadStatus::Read);
        QTest::newRow("format 0") << 0 << 0 << 0 << int(None) << read;
        QTest::newRow("format 0, a conversion not used") << 0 << 0 << 0 << int(Refusing) << read;
        QTest::newRow("format 1 through the simulator's conversion") << 1 << 0 << 1 << int(Simulator) << read;
        QTest::newRow("format 1 without a conversion")
            << 1 << 0 << 1 << int(None) << int(match::ReadStatus::NoConversion);
        QTest::newRow("format 1, library without conversion")
            << 1 << 0 << 1 << int(LibraryWithout) << int(match::ReadStatus::NoConversion);
        QTest::newRow("format 1, conversion refused")
            << 1 << 0 << 1 << int(Refusing) << int(match::ReadStatus::ConversionFailed);
        QTest::newRow("format 2 the simulator does not know")
            << 1 << 0 << 2 << int(Simulator) << int(match::ReadStatus::ConversionFailed);
        QTest::newRow("format 1, conversion delivers a damaged template")
            << 1 << 0 << 1 << int(Damaging) << int(match::ReadStatus::Damaged);
        QTest::newRow("format 0 with 160 bytes")
            << 0 << 160 << 0 << int(Simulator) << int(match::ReadStatus::WrongLength);
        QTest::newRow("format 1 read as format 0 (216 bytes)")
            << 1 << 0 << 0 << int(Simulator) << int(match::ReadStatus::WrongLength);
        QTest::newRow("length fits no format")
            << 0 << 100 << -1 << int(Simulator) << int(match::ReadStatus::WrongLength);
    }

    void readsOrReports()
    {
        QFETCH(int, captured);
        QFETCH(int, length);
        QFETCH(int, format);
        QFETCH(int, conversion);
        QFETCH(int, status);
        QByteArray t = simfingers::capture("anna-3", captured);
        QVERIFY(!t.isEmpty());
        if (length)
            t.resize(length, '\0');
        const match::ReadTemplate read =
            match::readTemplate(format, t, ::conversion(Conversion(conversion), m_simulator, m_without, format));
        QCOMPARE(int(read.status), status);
        QCOMPARE(read.finger.minutiaCount() > 20, status == int(match::ReadStatus::Read));
        QCOMPARE(match::readStatusText(read.status, format).isEmpty(), status == int(match::ReadStatus::Read));
    }

    void damagedFormat0Reported()
    {
        QByteArray t = simfingers::capture("anna-3", 0);
        t[10] = char(51);
        QCOMPARE(match::readTemplate(0, t).status, match::ReadStatus::Damaged);
    }

    // The same placement captured in format 0, and in format 1 and converted:
    // the station reads the same minutiae at the same places either way, to
    // the layout's 0.1 mm.
    void conversionKeepsTheMinutiae_data()
    {
        QTest::addColumn<QByteArray>("finger");
        QTest::newRow("anna-3") << QByteArray("anna-3");
        QTest::newRow("bert-1") << QByteArray("bert-1");
    }

    void conversionKeepsTheMinutiae()
    {
        QFETCH(QByteArray, finger);
        const QByteArray native = simfingers::capture(finger, 0);
        QVERIFY(simfingers::open());
        QByteArray converted;
        QVERIFY(m_simulator.ConvertTemplate(1, simfingers::capture(finger, 1), &converted));
        QCOMPARE(converted.size(), 161);
        const auto a = simfingers::minutiae(native), b = simfingers::minutiae(converted);
        QVERIFY(a.size() >= 20);
        QCOMPARE(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            QVERIFY2(std::abs(a[i].x - b[i].x) <= 1 && std::abs(a[i].y - b[i].y) <= 1,
                     qPrintable(QString("minutia %1").arg(i)));
            QCOMPARE(a[i].angle, b[i].angle);
            QCOMPARE(a[i].type, b[i].type);
        }
    }
};

QTEST_GUILESS_MAIN(TestStoredTemplate)
#include "tst_storedtemplate.moc"
