// The hand picture's one way of marking fingers: marks that last until the
// next plain repaint, or across every repaint, painted by the box alone.
#include "tests/support/handfixture.h"
#include "ui/handpicturebox.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

Q_DECLARE_METATYPE(HandPictureBox::MarkLife)

namespace {

const QColor Blue(0, 0, 255);
const QColor Yellow(255, 255, 0);

HandMark fill(int fingerNo, const QColor &colour)
{
    return {centreOf(fingerNo), colour, QString(), QPoint(), Qt::black};
}

// The fixture's picture with a header field overwritten.
QByteArray patched(QByteArray bytes, int at, qint64 value, int width)
{
    if (width == 2)
        qToLittleEndian<quint16>(quint16(value), bytes.data() + at);
    else
        qToLittleEndian<qint32>(qint32(value), bytes.data() + at);
    return bytes;
}

// The same picture stored with its top row first, as a negative height says.
QByteArray topDown(const QByteArray &bytes)
{
    const qint64 pixelsAt = qFromLittleEndian<quint32>(bytes.constData() + 10);
    const qint64 bits = qFromLittleEndian<quint16>(bytes.constData() + 28);
    const qint64 stride = (249 * bits + 31) / 32 * 4;
    QByteArray flipped = patched(bytes, 22, -225, 4);
    for (int row = 0; row < 225; ++row)
        flipped.replace(pixelsAt + row * stride, stride, bytes.mid(pixelsAt + (224 - row) * stride, stride));
    return flipped;
}

QColor shown(HandPictureBox &box, int fingerNo)
{
    return QColor(box.grab().toImage().pixel(centreOf(fingerNo)));
}

}  // namespace

class TestHandPictureBox : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QByteArray good;
    QString programDir() const { return dir.path() + QLatin1Char('/'); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        writeHandFiles(programDir());
        QFile file(programDir() + "hands_small_256.bmp");
        QVERIFY(file.open(QIODevice::ReadOnly));
        good = file.readAll();
        // A colour table, as the real picture has (which holds more colours, hence 8 bits).
        QVERIFY(qFromLittleEndian<quint16>(good.constData() + 28) <= 8);
    }

    // The picture file as found in the program folder: the box uses it only
    // when it is what the finger regions were made for, and otherwise says
    // why in the box, fills nothing and never reads past what it holds.
    void damagedPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");  // "missing": no file
        QTest::addColumn<QString>("problem");   // a part of the note; empty: usable
        QImage rgb(249, 225, QImage::Format_RGB32);
        rgb.fill(HandSkin);
        QByteArray deep;
        {
            QBuffer buffer(&deep);
            buffer.open(QIODevice::WriteOnly);
            rgb.save(&buffer, "BMP");
        }
        QImage wide(250, 225, QImage::Format_Indexed8);
        wide.setColorTable({HandSkin.rgb()});
        wide.fill(0);
        QByteArray wrongSize;
        {
            QBuffer buffer(&wrongSize);
            buffer.open(QIODevice::WriteOnly);
            wide.save(&buffer, "BMP");
        }
        QTest::newRow("as written") << good << "";
        QTest::newRow("top row first") << topDown(good) << "";
        QTest::newRow("missing") << QByteArray("missing") << "fehlt";
        QTest::newRow("empty") << QByteArray() << "ist leer";
        QTest::newRow("a text") << QByteArray("[APPLICATION]\r\nDATAPATH=C:\\Kolv\r\n") << "keine BMP-Datei";
        QTest::newRow("header cut") << good.left(30) << "keine BMP-Datei";
        QTest::newRow("rows cut") << good.left(good.size() / 2) << "abgeschnitten";
        QTest::newRow("last byte cut") << good.chopped(1) << "abgeschnitten";
        QTest::newRow("huge width") << patched(good, 18, 0x7fffffff, 4) << "Pixel groß";
        QTest::newRow("negative width") << patched(good, 18, -249, 4) << "Pixel groß";
        QTest::newRow("most negative height") << patched(good, 22, INT32_MIN, 4) << "Pixel groß";
        QTest::newRow("huge header") << patched(good, 14, 0x7fffffff, 4) << "unbekannten BMP-Kopf";
        QTest::newRow("pixels beyond the end") << patched(good, 10, 0x7ffffff0, 4) << "abgeschnitten";
        QTest::newRow("palette of 100000 colours") << patched(good, 46, 100000, 4) << "Farbtabelle";
        QTest::newRow("palette past the pixels") << patched(good, 10, 54, 4) << "Farbtabelle";
        QTest::newRow("run-length compressed") << patched(good, 30, 1, 4) << "komprimiert";
        QTest::newRow("24 bits") << deep << "24 Bit je Pixel statt 8 Bit";
        QTest::newRow("announces 24 bits") << patched(good, 28, 24, 2) << "24 Bit je Pixel";
        QTest::newRow("250 x 225") << wrongSize << "250 x 225 Pixel";
        QTest::newRow("2 MB") << good + QByteArray(2 << 20, '\0') << "Bytes groß";
    }
    void damagedPicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QTemporaryDir folder;
        const QString dir = folder.path() + QLatin1Char('/');
        if (bytes != "missing") {
            QFile file(dir + "hands_small_256.bmp");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        HandPictureBox box;
        box.setProgramDir(dir);
        box.setMarkLife(HandPictureBox::MarkLife::Lasting);
        QCOMPARE(box.hasPicture(), problem.isEmpty());
        QVERIFY2(box.pictureProblem().contains(problem), qPrintable(box.pictureProblem()));
        // Seeds off the picture are left alone, whatever the picture.
        box.setMarks(
            {fill(2, Yellow), {QPoint(-1, -1), Blue, {}, {}, Qt::black}, {QPoint(249, 225), Blue, {}, {}, Qt::black}});
        const QImage image = box.grab().toImage();
        QCOMPARE(image.size(), QSize(249, 225));
        if (problem.isEmpty()) {
            QCOMPARE(QColor(image.pixel(centreOf(2))), Yellow);
            QCOMPARE(QColor(image.pixel(centreOf(3))), HandSkin);
            QCOMPARE(QColor(image.pixel(24 * 2 - 20, 41)), QColor(Qt::black));
            return;
        }
        // The note in the box, nothing flooded.
        QCOMPARE(QColor(image.pixel(centreOf(2))), QColor(211, 211, 211));
        QCOMPARE(QColor(image.pixel(2, 2)), QColor(211, 211, 211));
    }

    void pictureIsReadOnce()
    {
        QTemporaryDir folder;
        const QString dir = folder.path() + QLatin1Char('/');
        writeHandFiles(dir);
        HandPictureBox box;
        box.setProgramDir(dir);
        box.setMarkLife(HandPictureBox::MarkLife::Lasting);
        QVERIFY(QFile::remove(dir + "hands_small_256.bmp"));
        box.setMarks({fill(4, Blue)});
        QCOMPARE(shown(box, 4), Blue);
        QCOMPARE(shown(box, 5), HandSkin);
        // A new folder reads again.
        box.setProgramDir(dir);
        QVERIFY(!box.hasPicture());
    }

    void marksLastAsTheDialogSays_data()
    {
        QTest::addColumn<HandPictureBox::MarkLife>("life");
        QTest::addColumn<QColor>("afterRepaint");
        QTest::newRow("until repaint") << HandPictureBox::MarkLife::UntilRepaint << HandSkin;
        QTest::newRow("lasting") << HandPictureBox::MarkLife::Lasting << Yellow;
    }
    void marksLastAsTheDialogSays()
    {
        QFETCH(HandPictureBox::MarkLife, life);
        QFETCH(QColor, afterRepaint);
        HandPictureBox box;
        box.setProgramDir(programDir());
        box.setMarkLife(life);
        QVERIFY(box.hasPicture());

        box.setMarks({fill(2, Yellow), fill(5, Blue)});
        QCOMPARE(QColor(box.pixel(centreOf(2).x(), centreOf(2).y())), Yellow);
        // The whole finger area inside its outline, not beyond it.
        QCOMPARE(QColor(box.pixel(24 * 2 - 19, 41)), Yellow);
        QCOMPARE(QColor(box.pixel(24 * 2 - 20, 41)), QColor(Qt::black));
        QCOMPARE(shown(box, 2), Yellow);  // the paint the marks asked for
        QCOMPARE(shown(box, 2), afterRepaint);
        QCOMPARE(shown(box, 1), HandSkin);

        // Marks set again recolour the fingers marked before.
        box.setMarks({fill(2, Blue), fill(5, Yellow)});
        QCOMPARE(shown(box, 2), Blue);
        QCOMPARE(QColor(box.pixel(centreOf(5).x(), centreOf(5).y())), Yellow);

        box.clearMarks();
        QCOMPARE(shown(box, 2), HandSkin);
        QCOMPARE(shown(box, 2), HandSkin);
    }

    void labelIsWrittenOnTheFill()
    {
        HandPictureBox box;
        box.setProgramDir(programDir());
        box.setMarkLife(HandPictureBox::MarkLife::Lasting);
        const QPoint at(centreOf(3).x() - 3, 50);
        box.setMarks({{centreOf(3), Blue, QStringLiteral("3"), at, Qt::white}});
        const QImage image = box.grab().toImage();
        const QRect text = QFontMetrics(box.font())
                               .boundingRect(QStringLiteral("3"))
                               .translated(at.x(), at.y() + QFontMetrics(box.font()).ascent());
        // The glyph's pixels are white or, at antialiased edges, white blended into blue.
        int light = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                light += qRed(image.pixel(x, y)) > 128;
        QVERIFY(light > 0);
        QCOMPARE(QColor(image.pixel(centreOf(3))), Blue);
        QCOMPARE(QColor(image.pixel(at + QPoint(0, -1))), Blue);
    }

    void noPictureNoFill_data()
    {
        QTest::addColumn<HandPictureBox::MarkLife>("life");
        QTest::newRow("until repaint") << HandPictureBox::MarkLife::UntilRepaint;
        QTest::newRow("lasting") << HandPictureBox::MarkLife::Lasting;
    }
    void noPictureNoFill()
    {
        QFETCH(HandPictureBox::MarkLife, life);
        QTemporaryDir empty;
        HandPictureBox box;
        box.setProgramDir(empty.path() + QLatin1Char('/'));
        box.setMarkLife(life);
        QVERIFY(!box.hasPicture());
        const QColor before(box.pixel(5, 5));
        box.setMarks({{QPoint(5, 5), Blue, QStringLiteral("1"), QPoint(2, 2), Qt::white}});
        // The note on the missing picture stays readable: nothing is flooded.
        QCOMPARE(QColor(box.pixel(5, 5)), before);
        QCOMPARE(QColor(box.grab().toImage().pixel(5, 5)), before);
    }
};

QTEST_MAIN(TestHandPictureBox)
#include "tst_handpicturebox.moc"
