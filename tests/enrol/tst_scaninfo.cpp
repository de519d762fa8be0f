// The scan details listed for the finger under the pointer.
#include "enrol/scaninfo.h"

#include <QTest>

using IntList = QList<int>;

class TestScanInfo : public QObject
{
    Q_OBJECT

private slots:
    void text_data()
    {
        QTest::addColumn<int>("scanCount");
        QTest::addColumn<int>("bestScan");
        QTest::addColumn<IntList>("present");  // scan numbers with a record
        QTest::addColumn<QString>("text");
        // The list starts with the finger number; each scan gets its number, quality, minutiae
        // count and score, the best scan's number is marked with a leading asterisk, and the lines
        // end without a final newline.
        QTest::newRow("two scans, second best")
            << 2 << 2 << IntList{1, 2}
            << QStringLiteral("Finger:6\nScan:1\nQualität: 61\nAnzahl Minutien: 21\nScore:41\n"
                              "*Scan:2\nQualität: 62\nAnzahl Minutien: 22\nScore:42");
        // A scan number without its record keeps its line, without details.
        QTest::newRow("missing record") << 2 << 1 << IntList{2}
                                        << QStringLiteral("Finger:6\n*Scan:1\n"
                                                          "Scan:2\nQualität: 62\nAnzahl Minutien: 22\nScore:42");
        // A BestScan of -1 marks no scan with an asterisk.
        QTest::newRow("no best scan chosen") << 1 << -1 << IntList{1}
                                             << QStringLiteral("Finger:6\nScan:1\nQualität: 61\n"
                                                               "Anzahl Minutien: 21\nScore:41");
        // With ScanCount 0 the text is empty even though a record for scan 1 exists.
        QTest::newRow("no scans") << 0 << -1 << IntList{1} << QString();
    }
    void text()
    {
        QFETCH(int, scanCount);
        QFETCH(int, bestScan);
        QFETCH(IntList, present);
        QFETCH(QString, text);
        Tfinger finger;
        finger.FingerNo = 6;
        finger.ScanCount = scanCount;
        finger.BestScan = bestScan;
        ScanList scans;
        // Another finger's scan with the same number must not be listed.
        auto stranger = std::make_unique<Tscan>();
        // Left at the default ScanIndex; its score of 99 must never appear in the text.
        stranger->FingerNo = 7;
        stranger->Score = 99;
        scans.append(std::move(stranger));
        for (int n : present) {
            auto scan = std::make_unique<Tscan>();
            scan->FingerNo = 6;
            // Scan numbers count from 1 and ScanIndex from 0, so scan 2 is stored at index 1.
            scan->ScanIndex = n - 1;
            // Quality and minutiae are read from fixed bytes of the template, so scan 2 shows
            // quality 62, 22 minutiae and score 42.
            scan->Template[TEMPLATE_QUALITY_BYTE] = uint8_t(60 + n);
            scan->Template[TEMPLATE_MINUTIAE_BYTE] = uint8_t(20 + n);
            scan->Score = 40 + n;
            scans.append(std::move(scan));
        }
        QCOMPARE(enrol::scanInfoText(finger, scans), text);
    }
};

QTEST_APPLESS_MAIN(TestScanInfo)
#include "tst_scaninfo.moc"
