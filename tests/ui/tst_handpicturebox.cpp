// The hand picture's one way of marking fingers: marks that last until the
// next plain repaint, or across every repaint, painted by the box alone.
#include "tests/support/handfixture.h"
#include "ui/handpicturebox.h"

#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(HandPictureBox::MarkLife)

namespace {

const QColor Blue(0, 0, 255);
const QColor Yellow(255, 255, 0);

HandMark fill(int fingerNo, const QColor &colour)
{
    return {centreOf(fingerNo), colour, QString(), QPoint(), Qt::black};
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
    QString programDir() const { return dir.path() + QLatin1Char('/'); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        writeHandFiles(programDir());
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
        const QRect text = QFontMetrics(box.font()).boundingRect(QStringLiteral("3")).translated(
            at.x(), at.y() + QFontMetrics(box.font()).ascent());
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
