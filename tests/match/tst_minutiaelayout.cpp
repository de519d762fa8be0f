// Reading the compact minutiae layout: where the records start, the order of
// the bits in each, and how the count in byte 10 is bounded by the bytes.
#include "match/minutiaelayout.h"

#include <QTest>

namespace {

// An 11-byte header (person 4711, finger 3, quality 77) with the count, then the records.
QByteArray layout(int count, const QByteArray &records)
{
    // Ten header bytes whose values the header comment gives; the count appended next becomes byte
    // 10, so a record-free layout is 11 bytes long.
    QByteArray t("\x67\x12\0\0\0\0\0\0\x03\x4d", 10);
    // char(count) keeps only the low byte, so a count of 255 is stored as 0xff and the decoder
    // must bound it against the length.
    t.append(char(count));
    return t + records;
}

// Joins each minutia as x,y,type,angle with ';' between them, so an empty vector compares equal to
// an empty expected string.
QString text(const std::vector<match::Minutia> &minutiae)
{
    QStringList parts;
    for (const match::Minutia &m : minutiae)
        parts << QStringLiteral("%1,%2,%3,%4").arg(m.x).arg(m.y).arg(int(m.type)).arg(m.angle);
    return parts.join(u';');
}

}  // namespace

class TestMinutiaeLayout : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("minutiae");  // x,y,type,angle;... (type 1 ending, 2 bifurcation, 0 other)
        const int read = int(match::LayoutStatus::Read);
        const int beyond = int(match::LayoutStatus::CountBeyondLength);
        const int shortOne = int(match::LayoutStatus::TooShort);
        // As the expected values show, the third record byte carries the type in its top two bits
        // and the angle in its low six: 0x45 is 01 000101, so type 1 and angle 5.
        QTest::newRow("ridge ending") << layout(1, QByteArray("\x0a\x14\x45", 3)) << read << "10,20,1,5";
        QTest::newRow("bifurcation, largest values")
            << layout(1, QByteArray("\xff\xff\xbf", 3)) << read << "255,255,2,63";
        QTest::newRow("type other") << layout(1, QByteArray("\x01\x02\x00", 3)) << read << "1,2,0,0";
        // 0xc7 has top bits 11, which the decoder reports as type 0 while still keeping the angle
        // 7.
        QTest::newRow("reserved type read as other") << layout(1, QByteArray("\x01\x02\xc7", 3)) << read << "1,2,0,7";
        QTest::newRow("records in their order")
            << layout(2, QByteArray("\x30\x40\x60\x50\x60\x9f", 6)) << read << "48,64,1,32;80,96,2,31";
        QTest::newRow("bytes after the counted records not read")
            << layout(1, QByteArray("\x0a\x14\x45\x77\x88\x99", 6)) << read << "10,20,1,5";
        QTest::newRow("no minutiae") << layout(0, QByteArray(150, '\0')) << read << "";
        // 11 + 50 × 3 = 161 bytes exactly; each 0x41 record byte reads as 65, and its third byte
        // 01 000001 gives type 1 and angle 1.
        QTest::newRow("50 records fill 161 bytes")
            << layout(50, QByteArray(150, '\x41')) << read << QStringList(50, "65,65,1,1").join(u';');
        // 51 records would need 11 + 153 = 164 bytes, three more than the 161 present.
        QTest::newRow("51 claimed in 161 bytes") << layout(51, QByteArray(150, '\x41')) << beyond << "";
        // Three records need 9 bytes after the header but only 8 are there.
        QTest::newRow("last record cut short") << layout(3, QByteArray(8, '\x41')) << beyond << "";
        QTest::newRow("count 255 in a short template") << layout(255, QByteArray(3, '\x41')) << beyond << "";
        // left(10) removes the count byte, which makes the layout too short rather than
        // over-counted.
        QTest::newRow("header without count") << layout(0, QByteArray()).left(10) << shortOne << "";
        QTest::newRow("empty") << QByteArray() << shortOne << "";
    }

    void decodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QString, minutiae);
        // Starts with one stale entry, so the empty expectation on failing rows shows that
        // decodeLayout leaves none behind.
        std::vector<match::Minutia> decoded{match::Minutia{}};
        QCOMPARE(
            int(match::decodeLayout(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()), decoded)),
            status);
        QCOMPARE(text(decoded), minutiae);
    }
};

QTEST_GUILESS_MAIN(TestMinutiaeLayout)
#include "tst_minutiaelayout.moc"
