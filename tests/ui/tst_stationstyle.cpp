// The station's style: a menu bar's overflow icon is Qt's own picture, read
// without Qt's image format plugins; every other icon is the base style's.
#include "tests/support/loadedlibraries.h"
#include "ui/stationstyle.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QtTest>
#include <memory>

namespace {

QImage comparable(const QIcon &icon, QSize size)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TestStationStyle : public QObject
{
    Q_OBJECT

private slots:
    // First, before anything in this program reads a picture: a main window
    // with its menu bar, made and shown under the style, has loaded none of
    // the plugins (GIF, ICO, JPEG with its library).
    void menuBarLoadsNoImagePlugin()
    {
        ui::installStationStyle();
        ui::installStationStyle();  // once is enough: no second wrapping
        QVERIFY(qobject_cast<ui::StationStyle *>(QApplication::style()));
        QVERIFY(!qobject_cast<ui::StationStyle *>(static_cast<QProxyStyle *>(QApplication::style())->baseStyle()));
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("Programm"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList mapped;
        for (const char *library : {"libqgif.so", "libqico.so", "libqjpeg.so", "libjpeg.so"})
            if (libraryLoaded(library))
                mapped << library;
        QCOMPARE(mapped, QStringList());
    }

    // The overflow icon is the one Qt's style gives, pixel for pixel, at
    // each of its sizes, in both directions.
    void overflowIconIsQtsOwn_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }
    void overflowIconIsQtsOwn()
    {
        QFETCH(Qt::LayoutDirection, direction);
        const std::unique_ptr<QStyle> qt(QStyleFactory::create(QStringLiteral("fusion")));
        ui::StationStyle ours(QStyleFactory::create(QStringLiteral("fusion")));
        QStyleOption option;
        option.direction = direction;
        const QIcon theirs = qt->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option, nullptr);
        const QIcon mine = ours.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option, nullptr);
        QVERIFY(!theirs.availableSizes().isEmpty());
        QCOMPARE(mine.availableSizes(), theirs.availableSizes());
        for (const QSize &size : theirs.availableSizes())
            QCOMPARE(comparable(mine, size), comparable(theirs, size));
        // Mirrored pictures differ: the direction was followed.
        const QSize size = theirs.availableSizes().constFirst();
        option.direction = direction == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight;
        QVERIFY(comparable(ours.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option, nullptr), size) !=
                comparable(mine, size));
        // Any other icon is the base style's own.
        QCOMPARE(comparable(ours.standardIcon(QStyle::SP_ArrowBack, &option, nullptr), QSize(16, 16)),
                 comparable(qt->standardIcon(QStyle::SP_ArrowBack, &option, nullptr), QSize(16, 16)));
    }
};

QTEST_MAIN(TestStationStyle)
#include "tst_stationstyle.moc"
