// Scroll bars and header sections under the station's style are copied from
// images painted before, with the very pixels of the style painting them in
// place, and a change of anything they show paints them anew.
#include "ui/stationstyle.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QtTest>
#include <memory>
#include <new>

namespace {

// A scroll bar that hands out the option it is painted with (its paint
// event shows all its parts).
class Bar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;
    QStyleOptionSlider option() const
    {
        QStyleOptionSlider o;
        initStyleOption(&o);
        o.subControls = QStyle::SC_All;
        return o;
    }
};

// A style whose scroll bars let what lies beneath them show through.
class SeeThroughStyle : public QProxyStyle
{
public:
    SeeThroughStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("fusion"))) {}
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        if (control == CC_ScrollBar)
            painter->fillRect(option->rect.adjusted(2, 2, -2, -2), QColor(40, 90, 200, 90));
        else
            QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

// A style that paints a text field's panel by where the field sits, as
// some styles do: none inside a spin box (which draws its own).
class WhereItSitsStyle : public QProxyStyle
{
public:
    WhereItSitsStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("fusion"))) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_PanelLineEdit && widget && qobject_cast<const QAbstractSpinBox *>(widget->parentWidget()))
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

QStyle *baseStyle(const QString &look)
{
    if (look == QLatin1String("see-through"))
        return new SeeThroughStyle;
    return QStyleFactory::create(QStringLiteral("fusion"));
}

// A window that paints its own background, which its children's palettes
// know nothing of: a colour running from left to right, so that the pixels
// beneath a child are those of its own place and no other.
class Backdrop : public QWidget
{
public:
    QColor colour = QColor(240, 240, 240);

protected:
    void paintEvent(QPaintEvent *) override
    {
        QLinearGradient running(0, 0, width(), height());
        running.setColorAt(0, colour);
        running.setColorAt(1, colour.darker(160));
        QPainter(this).fillRect(rect(), running);
    }
};

QImage paint(const QStyle &style, const QStyleOptionSlider &option, const QWidget &widget, qreal scale = 1)
{
    QImage image(option.rect.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &widget);
    return image;
}

}  // namespace

class TestStyleImages : public QObject
{
    Q_OBJECT

private slots:
    void samePixelsAsTheStyle_data()
    {
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("look");
        QTest::addColumn<bool>("kept");
        QTest::newRow("vertical, at the top") << Qt::Vertical << 0 << "" << true;
        QTest::newRow("vertical, in the middle") << Qt::Vertical << 10000 << "" << true;
        QTest::newRow("vertical, at the end") << Qt::Vertical << 19980 << "" << true;
        QTest::newRow("horizontal") << Qt::Horizontal << 300 << "" << true;
        QTest::newRow("disabled") << Qt::Vertical << 10000 << "disabled" << true;
        QTest::newRow("handle pressed") << Qt::Vertical << 10000 << "pressed" << true;
        QTest::newRow("right to left") << Qt::Horizontal << 300 << "rtl" << true;
        // Painted in place: a see-through scroll bar, a painter that rotates,
        // a screen scaled twice (the painter's scale).
        QTest::newRow("scaled twice") << Qt::Vertical << 10000 << "scale" << false;
        QTest::newRow("see-through") << Qt::Vertical << 10000 << "see-through" << false;
        QTest::newRow("rotating painter") << Qt::Vertical << 10000 << "rotated" << false;
    }

    void samePixelsAsTheStyle()
    {
        QFETCH(Qt::Orientation, orientation);
        QFETCH(int, value);
        QFETCH(QString, look);
        QFETCH(bool, kept);
        const std::unique_ptr<QStyle> qt(baseStyle(look));
        ui::StationStyle ours(baseStyle(look));
        Bar bar(orientation);
        bar.setRange(0, 19980);
        bar.setPageStep(20);
        bar.setValue(value);
        bar.resize(orientation == Qt::Vertical ? QSize(16, 420) : QSize(420, 16));
        bar.setEnabled(look != QLatin1String("disabled"));
        if (look == QLatin1String("rtl"))
            bar.setLayoutDirection(Qt::RightToLeft);
        QStyleOptionSlider option = bar.option();
        if (look == QLatin1String("pressed")) {
            option.activeSubControls = QStyle::SC_ScrollBarSlider;
            option.state |= QStyle::State_Sunken;
        }
        const qreal scale = look == QLatin1String("scale") ? 2 : 1;
        const auto painted = [&](const QStyle &style) {
            if (look != QLatin1String("rotated"))
                return paint(style, option, bar, scale);
            QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(image.width() / 2.0, image.height() / 2.0);
            painter.rotate(3);
            painter.translate(-image.width() / 2.0, -image.height() / 2.0);
            style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar);
            return image;
        };
        const QImage expected = painted(*qt);
        QCOMPARE(painted(ours), expected);  // the first time, into its image
        QCOMPARE(painted(ours), expected);  // again, from it
        QCOMPARE(ours.keptImages().keptBytes() > 0, kept);
    }

    // One image for each look shown, kept until the capacity is reached;
    // then all are dropped at once and the bars are painted anew, right.
    void onePictureEachAndBounded()
    {
        const std::unique_ptr<QStyle> qt(QStyleFactory::create(QStringLiteral("fusion")));
        ui::StationStyle ours(QStyleFactory::create(QStringLiteral("fusion")));
        Bar bar(Qt::Vertical);
        bar.setRange(0, 100000);
        bar.resize(16, 420);
        for (int value = 0; value < 300; ++value) {
            bar.setValue(value * 300);
            const QStyleOptionSlider option = bar.option();
            const QImage image = paint(ours, option, bar);
            if (value < 5) {
                QCOMPARE(ours.keptImages().keptImages(), qsizetype(value + 1));
                paint(ours, option, bar);  // the same look again
                QCOMPARE(ours.keptImages().keptImages(), qsizetype(value + 1));
            }
            QVERIFY(ours.keptImages().keptBytes() <= ui::StyleImages::CapacityBytes);
            if (value % 50 == 0 || value == 299)
                QCOMPARE(image, paint(*qt, option, bar));
        }
        QVERIFY(ours.keptImages().keptImages() < 300);
    }

    // A table's headers in each style: the same pixels, and painted again
    // from the kept images without keeping more.
    void headerSectionsAsTheStylePaintsThem_data()
    {
        QTest::addColumn<QString>("look");
        QTest::newRow("plain") << "";
        QTest::newRow("a coloured title") << "coloured";
        QTest::newRow("a bold title") << "bold";
        QTest::newRow("sorted") << "sorted";
        QTest::newRow("a row selected") << "selected";
        QTest::newRow("a title too long for its section") << "long";
    }

    void headerSectionsAsTheStylePaintsThem()
    {
        QFETCH(QString, look);
        QStandardItemModel model(6, 3);
        model.setHorizontalHeaderLabels({QStringLiteral("PID"), QStringLiteral("Name"), QStringLiteral("OK")});
        if (look == QLatin1String("coloured"))
            model.setHeaderData(1, Qt::Horizontal, QColor(255, 255, 0), Qt::BackgroundRole);
        if (look == QLatin1String("bold")) {
            QFont bold;
            bold.setBold(true);
            model.setHeaderData(0, Qt::Horizontal, bold, Qt::FontRole);
        }
        if (look == QLatin1String("long"))
            model.setHeaderData(2, Qt::Horizontal, QStringLiteral("Übertragen an alle Geräte"));
        const std::unique_ptr<QStyle> qt(QStyleFactory::create(QStringLiteral("fusion")));
        ui::StationStyle ours(QStyleFactory::create(QStringLiteral("fusion")));
        const auto shown = [&](QTableView &table, QStyle *style) {
            table.setModel(&model);
            table.horizontalHeader()->setStyle(style);
            table.verticalHeader()->setStyle(style);
            table.resize(320, 200);
            table.show();
            if (look == QLatin1String("sorted"))
                table.horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
            if (look == QLatin1String("selected"))
                table.selectRow(2);
            table.horizontalHeader()->setSortIndicatorShown(look == QLatin1String("sorted"));
            return QTest::qWaitForWindowExposed(&table);
        };
        QTableView theirs, mine;
        QVERIFY(shown(theirs, qt.get()));
        QVERIFY(shown(mine, &ours));
        QCoreApplication::processEvents();
        for (const auto header : {&QTableView::horizontalHeader, &QTableView::verticalHeader}) {
            const QImage expected = (theirs.*header)()->viewport()->grab().toImage();
            QCOMPARE((mine.*header)()->viewport()->grab().toImage(), expected);
        }
        const qsizetype images = ours.keptImages().keptImages();
        QVERIFY(images > 0);
        for (const auto header : {&QTableView::horizontalHeader, &QTableView::verticalHeader}) {
            const QImage expected = (theirs.*header)()->viewport()->grab().toImage();
            QCOMPARE((mine.*header)()->viewport()->grab().toImage(), expected);
        }
        QCOMPARE(ours.keptImages().keptImages(), images);

        // Changed in place, one after the other: each section's title, font
        // and colour.
        QFont italic;
        italic.setItalic(true);
        for (const int role : {int(Qt::DisplayRole), int(Qt::FontRole), int(Qt::BackgroundRole)}) {
            for (int column = 0; column < 3; ++column)
                model.setHeaderData(column, Qt::Horizontal,
                                    role == Qt::DisplayRole ? QVariant(QStringLiteral("Spalte %1").arg(column))
                                    : role == Qt::FontRole  ? QVariant(italic)
                                                            : QVariant(QColor(200, 230, 255)),
                                    role);
            QCoreApplication::processEvents();
            QCOMPARE(mine.horizontalHeader()->viewport()->grab().toImage(),
                     theirs.horizontalHeader()->viewport()->grab().toImage());
        }
    }

    // A text field on a window in each style: the same pixels, where the
    // field's rounded corners let the window's background show through, and
    // again after the background changed beneath an unchanged field.
    void textFieldAsTheStylePaintsIt_data()
    {
        QTest::addColumn<QString>("look");
        QTest::newRow("plain") << "";
        QTest::newRow("with the focus") << "focus";
        QTest::newRow("disabled") << "disabled";
        QTest::newRow("read only") << "readonly";
    }

    void textFieldAsTheStylePaintsIt()
    {
        QFETCH(QString, look);
        // A cursor that does not blink between two grabs.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        const std::unique_ptr<QStyle> qt(QStyleFactory::create(QStringLiteral("fusion")));
        ui::StationStyle ours(QStyleFactory::create(QStringLiteral("fusion")));
        // One window, its field painted in one style and then in the other
        // (only one window at a time has the focus).
        Backdrop window;
        auto *field = new QLineEdit(&window);
        field->setGeometry(10, 10, 300, 24);
        field->setText(QStringLiteral("Öztürk"));
        field->setEnabled(look != QLatin1String("disabled"));
        field->setReadOnly(look == QLatin1String("readonly"));
        window.resize(320, 44);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (look == QLatin1String("focus")) {
            window.activateWindow();
            field->setFocus();
            QTRY_VERIFY(field->hasFocus());
        }
        const auto grabbed = [&](QStyle *style) {
            field->setStyle(style);
            QCoreApplication::processEvents();
            return window.grab().toImage();
        };
        for (const QColor background : {QColor(240, 240, 240), QColor(255, 220, 120)}) {
            window.colour = background;
            const QImage expected = grabbed(qt.get());
            QCOMPARE(grabbed(&ours), expected);  // into its image
            QCOMPARE(grabbed(&ours), expected);  // from it
        }
        QVERIFY(ours.keptImages().keptBytes() > 0);
    }

    // A text field made where a destroyed one was is painted as itself,
    // under a style that draws no panel for a field inside a spin box and
    // one for a field of its own, with the same option.
    void fieldInTheRoomOfAnother()
    {
        const WhereItSitsStyle qt;
        ui::StationStyle ours(new WhereItSitsStyle);
        QWidget plain;
        QStyleOptionFrame option;
        option.initFrom(&plain);
        option.rect = QRect(0, 0, 200, 24);
        option.lineWidth = 1;
        option.state |= QStyle::State_Sunken;
        const auto painted = [&](const QStyle &style, const QWidget *field) {
            QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(240, 240, 240));
            QPainter painter(&image);
            style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, field);
            return image;
        };
        // Both in the same room, as the heap may well give it.
        void *room = ::operator new(sizeof(QLineEdit));
        QImage inSpinBox;
        {
            QSpinBox spin;
            auto *first = new (room) QLineEdit(&spin);
            inSpinBox = painted(qt, first);
            QCOMPARE(painted(ours, first), inSpinBox);
            first->setParent(nullptr);
            first->~QLineEdit();
        }
        auto *second = new (room) QLineEdit(&plain);
        second->setParent(nullptr);
        const QImage ofItsOwn = painted(qt, second);
        const QImage mine = painted(ours, second);
        second->~QLineEdit();
        ::operator delete(room);
        QVERIFY(ofItsOwn != inSpinBox);
        QCOMPARE(mine, ofItsOwn);
    }
};

QTEST_MAIN(TestStyleImages)
#include "tst_styleimages.moc"
