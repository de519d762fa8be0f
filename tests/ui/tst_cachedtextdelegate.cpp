// Rows painted with laid-out texts kept from earlier paints look exactly as
// the style paints them: the same pixels in a grid and in a list, at the first
// paint and when painted again from what was kept, for plain, aligned,
// selected, ticked, coloured, bold, decorated, too long and broken texts.
#include "ui/cachedtextdelegate.h"
#include "ui/paintedimages.h"

#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>
#include <functional>

namespace {

QIcon squareIcon()
{
    QPixmap p(16, 16);
    p.fill(Qt::darkGreen);
    return QIcon(p);
}

// Three rows of the case's item between plain neighbours, in one column.
void fill(QStandardItemModel &model, const QString &text, const QString &look)
{
    model.clear();
    model.setColumnCount(1);
    for (int row = 0; row < 7; ++row) {
        auto *item = new QStandardItem(row >= 2 && row < 5 ? text : QStringLiteral("Müller, Jörg %1").arg(row));
        if (row >= 2 && row < 5) {
            if (look == QLatin1String("right"))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (look == QLatin1String("ticked") || look == QLatin1String("unticked")) {
                item->setCheckable(true);
                item->setCheckState(look == QLatin1String("ticked") ? Qt::Checked : Qt::Unchecked);
            }
            if (look == QLatin1String("red"))
                item->setForeground(QColor(Qt::red));
            if (look == QLatin1String("bold")) {
                QFont bold;
                bold.setBold(true);
                item->setFont(bold);
            }
            if (look == QLatin1String("icon"))
                item->setIcon(squareIcon());
            if (look == QLatin1String("disabled"))
                item->setEnabled(false);
        }
        model.appendRow(item);
    }
}

QImage painted(QAbstractItemView &view, QAbstractItemDelegate *delegate)
{
    // A new delegate lays the rows out again before they are painted.
    view.setItemDelegate(delegate);
    QCoreApplication::processEvents();
    return view.viewport()->grab().toImage();
}

// A table that hands out the options it paints an item with.
class OptionTable : public QTableView
{
public:
    QStyleOptionViewItem optionFor(const QModelIndex &index) const
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        return option;
    }

    // The item at index painted by delegate alone into a white 180 x 24
    // image, its option changed first by adjust.
    QImage paintedBy(QAbstractItemDelegate &delegate, const QModelIndex &index,
                     const std::function<void(QStyleOptionViewItem &)> &adjust = {}) const
    {
        QStyleOptionViewItem option = optionFor(index);
        option.rect = QRect(0, 0, 180, 24);
        if (adjust)
            adjust(option);
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
        return image;
    }
};

}  // namespace

class TestCachedTextDelegate : public QObject
{
    Q_OBJECT

private slots:
    void samePixelsAsTheStyle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("look");
        QTest::addColumn<bool>("grid");
        const struct
        {
            const char *name;
            QString text;
            const char *look;
        } cases[] = {
            {"plain", QStringLiteral("Wagner, Lisa"), ""},
            {"umlauts and accents", QStringLiteral("Öztürk-Ärmel, Zoë"), ""},
            {"number on the right", QStringLiteral("123456"), "right"},
            {"ticked", QStringLiteral("Terminal Halle 3"), "ticked"},
            {"not ticked", QStringLiteral("Terminal Halle 3"), "unticked"},
            {"red", QStringLiteral("Fehler: ungültige PID"), "red"},
            {"bold", QStringLiteral("Geräte"), "bold"},
            {"with an icon", QStringLiteral("Schmidt, Anna"), "icon"},
            {"disabled", QStringLiteral("Schmidt, Anna"), "disabled"},
            {"too long, elided", QStringLiteral("Sehr langer Name ").repeated(6), ""},
            {"alternating rows", QStringLiteral("Wagner, Lisa"), "alternating"},
            {"too long, wrapped", QStringLiteral("Sehr langer Name ").repeated(6), "wrapped"},
            {"two lines", QStringLiteral("Erste Zeile\nzweite Zeile"), ""},
            {"right to left", QStringLiteral("שלום עולם"), ""},
        };
        for (const auto &c : cases) {
            QTest::newRow(qPrintable(QStringLiteral("grid: ") + QLatin1String(c.name)))
                << c.text << QString::fromLatin1(c.look) << true;
            QTest::newRow(qPrintable(QStringLiteral("list: ") + QLatin1String(c.name)))
                << c.text << QString::fromLatin1(c.look) << false;
        }
    }

    void samePixelsAsTheStyle()
    {
        QFETCH(QString, text);
        QFETCH(QString, look);
        QFETCH(bool, grid);
        QStandardItemModel model;
        fill(model, text, look);
        QTableView table;
        // As the windows' grids; a grid that wraps its texts is painted by the style alone.
        table.setWordWrap(look == QLatin1String("wrapped"));
        QListView list;
        QAbstractItemView &view = grid ? static_cast<QAbstractItemView &>(table) : list;
        // The view paints the row's panel beneath the item, selected or not.
        view.setAlternatingRowColors(look == QLatin1String("alternating"));
        view.setModel(&model);
        if (grid)
            table.setColumnWidth(0, 180);
        view.resize(220, 220);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        view.setFocus();
        // The selected row is one of the case's rows, with the focus on it.
        view.setCurrentIndex(model.index(3, 0));

        auto *plain = new QStyledItemDelegate(&view);
        auto *cached = new CachedTextDelegate(&view);
        const QImage expected = painted(view, plain);
        const QImage first = painted(view, cached);
        QVERIFY(cached->keptItems().keptImages() > 0);  // copied from images, not painted in place
        const QImage again = painted(view, cached);
        QCOMPARE(first, expected);
        QCOMPARE(again, expected);
        // And in the window itself, painted into its backing store.
        const auto onScreen = [&](QAbstractItemDelegate *delegate) {
            view.setItemDelegate(delegate);
            view.viewport()->repaint();
            return view.screen()->grabWindow(view.winId()).toImage();
        };
        const QImage shown = onScreen(plain);
        QVERIFY(shown.size().width() >= view.width());
        QCOMPARE(onScreen(cached), shown);
        QCOMPARE(onScreen(cached), shown);
    }

    // What was kept for a text is not drawn where anything that places or
    // shapes it has changed since: each of its width, font, alignment and
    // direction changed alone.
    void changedPlaceOrFont_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("change");
        QTest::newRow("narrower, now elided") << 70 << "";
        QTest::newRow("wider") << 260 << "";
        QTest::newRow("a few pixels narrower") << 176 << "";
        QTest::newRow("bold font") << 180 << "bold";
        QTest::newRow("larger font") << 180 << "larger";
        QTest::newRow("italic font") << 180 << "italic";
        QTest::newRow("wider letter spacing") << 180 << "spacing";
        QTest::newRow("left aligned") << 180 << "left";
        QTest::newRow("centred") << 180 << "centre";
        QTest::newRow("right to left") << 180 << "direction";
        // And what else an item's kept image stands for.
        QTest::newRow("ticked") << 180 << "ticked";
        QTest::newRow("selected") << 180 << "selected";
        QTest::newRow("text colour") << 180 << "colour";
        QTest::newRow("disabled") << 180 << "disabled";
        QTest::newRow("background of the view") << 180 << "base";
    }

    void changedPlaceOrFont()
    {
        QFETCH(int, width);
        QFETCH(QString, change);
        QStandardItemModel model;
        fill(model, QStringLiteral("Wagner, Lisa"), QStringLiteral("right"));
        QTableView table;
        table.setWordWrap(false);
        table.setModel(&model);
        table.setColumnWidth(0, 180);
        table.resize(300, 220);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        auto *cached = new CachedTextDelegate(&table);
        const QImage before = painted(table, cached);
        QVERIFY(cached->keptTexts() > 0);  // drawn from what was kept, not by the style
        QVERIFY(cached->keptItems().keptImages() > 0);

        table.setColumnWidth(0, width);
        QFont font = table.font();
        if (change == QLatin1String("bold"))
            font.setBold(true);
        else if (change == QLatin1String("larger"))
            font.setPointSizeF(font.pointSizeF() + 2);
        else if (change == QLatin1String("italic"))
            font.setItalic(true);
        else if (change == QLatin1String("spacing"))
            font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        table.setFont(font);
        for (int row = 2; row < 5; ++row) {
            if (change == QLatin1String("left"))
                model.item(row)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            else if (change == QLatin1String("centre"))
                model.item(row)->setTextAlignment(Qt::AlignCenter);
        }
        if (change == QLatin1String("direction"))
            table.setLayoutDirection(Qt::RightToLeft);
        for (int row = 2; change == QLatin1String("ticked") && row < 5; ++row) {
            model.item(row)->setCheckable(true);
            model.item(row)->setCheckState(Qt::Checked);
        }
        if (change == QLatin1String("selected"))
            table.selectRow(3);
        QPalette palette = table.palette();
        if (change == QLatin1String("colour"))
            palette.setColor(QPalette::Text, Qt::darkBlue);
        if (change == QLatin1String("base"))
            palette.setColor(QPalette::Base, QColor(0xf0, 0xf4, 0xff));
        table.setPalette(palette);
        table.setEnabled(change != QLatin1String("disabled"));
        const QImage expected = painted(table, new QStyledItemDelegate(&table));
        QVERIFY(expected != before);  // the change shows
        QCOMPARE(painted(table, cached), expected);
    }

    // An item painted again is copied from its image, also where the model
    // gives it a colour or a font (the option then has a new palette at
    // every paint), and items in other colours keep images of their own.
    void paintedAgainIsCopied_data()
    {
        QTest::addColumn<QString>("look");
        QTest::newRow("plain") << "";
        QTest::newRow("text colour from the model") << "red";
        QTest::newRow("font from the model") << "bold";
        QTest::newRow("colours from the model, two of them") << "two colours";
        QTest::newRow("a text longer than a key's first buffer") << "long";
    }

    void paintedAgainIsCopied()
    {
        QFETCH(QString, look);
        QStandardItemModel model;
        const QString text = look == QLatin1String("long") ? QStringLiteral("Wagner, Lisa ").repeated(100)
                                                           : QStringLiteral("Wagner, Lisa");
        fill(model, text, look == QLatin1String("two colours") ? "red" : look);
        if (look == QLatin1String("two colours"))
            for (int row = 0; row < 2; ++row)
                model.item(row)->setForeground(QColor(Qt::blue));
        QTableView table;
        table.setWordWrap(false);
        table.setModel(&model);
        table.setColumnWidth(0, 180);
        table.resize(300, 220);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        auto *cached = new CachedTextDelegate(&table);
        const QImage first = painted(table, cached);
        const qsizetype images = cached->keptItems().keptImages();
        // One each, the case's three alike rows one together.
        QCOMPARE(images, qsizetype(model.rowCount() - 2));
        for (int turn = 0; turn < 3; ++turn)
            QCOMPARE(table.viewport()->grab().toImage(), first);
        QCOMPARE(cached->keptItems().keptImages(), images);
        QCOMPARE(first, painted(table, new QStyledItemDelegate(&table)));
    }

    // The same current item in the same palette, painted once in the
    // palette's active colours and once in its inactive ones (as a view
    // paints while its window has or has not the focus): each paint has the
    // colours of its group (the style's focus frame takes its colour from
    // the palette's current group).
    void colourGroupOfThePalette()
    {
        QStandardItemModel model;
        fill(model, QStringLiteral("Wagner, Lisa"), QString());
        OptionTable table;
        table.setWordWrap(false);
        table.setModel(&model);
        QPalette palette = table.palette();
        palette.setColor(QPalette::Active, QPalette::Highlight, Qt::darkBlue);
        palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::darkRed);
        table.setPalette(palette);
        table.resize(300, 220);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        CachedTextDelegate cached;
        QStyledItemDelegate plain;
        const auto paint = [&](QAbstractItemDelegate &delegate, QPalette::ColorGroup group) {
            return table.paintedBy(delegate, model.index(3, 0), [group](QStyleOptionViewItem &option) {
                option.state |= QStyle::State_Selected | QStyle::State_HasFocus;
                option.palette.setCurrentColorGroup(group);
            });
        };
        QVERIFY(paint(plain, QPalette::Active) != paint(plain, QPalette::Inactive));
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Active})
            QCOMPARE(paint(cached, group), paint(plain, group));
        QCOMPARE(cached.keptItems().keptImages(), qsizetype(2));
    }

    // A grid given the delegate paints its lines with the cells, pixel for
    // pixel as the table paints its own grid around the style's items.
    void gridLinesAsTheTablePaintsThem_data()
    {
        QTest::addColumn<QString>("look");
        QTest::newRow("plain") << "";
        QTest::newRow("a row selected") << "selected";
        QTest::newRow("alternating rows") << "alternating";
        QTest::newRow("right to left") << "rtl";
        QTest::newRow("scrolled sideways") << "scrolled";
        QTest::newRow("a dotted grid: the table's own") << "dotted";
    }

    void gridLinesAsTheTablePaintsThem()
    {
        QFETCH(QString, look);
        QStandardItemModel model;
        fill(model, QStringLiteral("Wagner, Lisa"), QStringLiteral("ticked"));
        model.setColumnCount(3);
        for (int row = 0; row < model.rowCount(); ++row) {
            model.setItem(row, 1, new QStandardItem(QString::number(1000 + row)));
            model.setItem(row, 2, new QStandardItem(QStringLiteral("Halle %1").arg(row)));
        }
        const auto shown = [&](QTableView &table) {
            table.setWordWrap(false);
            table.setModel(&model);
            table.setColumnWidth(0, 180);
            table.resize(300, 220);
            table.setAlternatingRowColors(look == QLatin1String("alternating"));
            if (look == QLatin1String("dotted"))
                table.setGridStyle(Qt::DotLine);
            if (look == QLatin1String("rtl"))
                table.setLayoutDirection(Qt::RightToLeft);
            table.show();
            if (look == QLatin1String("selected"))
                table.selectRow(3);
            if (look == QLatin1String("scrolled"))
                table.horizontalScrollBar()->setValue(37);
            return QTest::qWaitForWindowExposed(&table);
        };
        QTableView qt;
        QVERIFY(shown(qt));
        QTableView ours;
        if (look == QLatin1String("dotted"))
            ours.setGridStyle(Qt::DotLine);
        ui::cacheRowTexts(&ours);
        QVERIFY(shown(ours));
        QCOMPARE(ours.showGrid(), look == QLatin1String("dotted"));  // else the delegate paints it
        QCoreApplication::processEvents();
        const QImage expected = qt.viewport()->grab().toImage();
        QCOMPARE(ours.viewport()->grab().toImage(), expected);
        QCOMPARE(ours.viewport()->grab().toImage(), expected);  // from the kept images
    }

    // More colours than the images number before they are all dropped,
    // twice over: each item has its own colour, also after the drop (the
    // numbers of the colours begin anew there).
    void moreColoursThanNumbered()
    {
        const int colours = int(ui::LookNumbers::Most) * 2 + 10;
        QStandardItemModel model;
        model.setColumnCount(1);
        for (int i = 0; i < colours; ++i) {
            auto *item = new QStandardItem(QStringLiteral("Wagner, Lisa"));
            item->setForeground(QColor::fromHsv(i * 359 / colours, 255, 160));
            model.appendRow(item);
        }
        OptionTable table;
        table.setWordWrap(false);
        table.setModel(&model);
        table.resize(300, 220);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        CachedTextDelegate cached;
        QStyledItemDelegate plain;
        const auto paint = [&](QAbstractItemDelegate &delegate, int row) {
            return table.paintedBy(delegate, model.index(row, 0));
        };
        for (int row = 0; row < colours; ++row)
            QCOMPARE(paint(cached, row), paint(plain, row));
        QVERIFY(cached.keptItems().keptImages() > 0);
    }

    // More texts than the delegate keeps, painted one after the other: it
    // never holds more than its capacity, holds every text up to it, and
    // still paints what the style paints once it has dropped the others.
    void keepsAtMostItsCapacity()
    {
        const int texts = int(CachedTextDelegate::Capacity) * 2 + 10;
        QStandardItemModel model;
        model.setColumnCount(1);
        for (int i = 0; i < texts; ++i)
            model.appendRow(new QStandardItem(QStringLiteral("Person %1").arg(i)));
        OptionTable table;
        table.setWordWrap(false);  // as the windows' grids, whose texts the delegate keeps
        table.setModel(&model);
        table.resize(300, 220);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        CachedTextDelegate cached;
        QStyledItemDelegate plain;
        const auto paint = [&](QAbstractItemDelegate &delegate, int row) {
            return table.paintedBy(delegate, model.index(row, 0));
        };
        for (int row = 0; row < texts; ++row) {
            const QImage image = paint(cached, row);
            const size_t kept = cached.keptTexts();
            QVERIFY2(kept <= CachedTextDelegate::Capacity, qPrintable(QString("%1 texts kept").arg(kept)));
            QVERIFY2(kept >= 1, "the text just painted is not kept");
            QVERIFY(cached.keptItems().keptBytes() <= ItemImages::CapacityBytes);
            QVERIFY(cached.keptItems().keptImages() >= 1);
            if (row < int(CachedTextDelegate::Capacity))
                QCOMPARE(kept, size_t(row + 1));
            if (row % 37 == 0 || row == texts - 1)
                QCOMPARE(image, paint(plain, row));
        }
        // Painted again, a kept text is not kept twice.
        const size_t kept = cached.keptTexts();
        paint(cached, texts - 1);
        QCOMPARE(cached.keptTexts(), kept);
    }
};

QTEST_MAIN(TestCachedTextDelegate)
#include "tst_cachedtextdelegate.moc"
