#include "ui/cachedtextdelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTableView>

CachedTextDelegate::~CachedTextDelegate() = default;

const CachedTextDelegate::LaidOut &CachedTextDelegate::laidOut(const QStyleOptionViewItem &option, int width) const
{
    auto it = m_texts.find(option.text);
    if (it == m_texts.end()) {
        // Dropping all at once keeps the bookkeeping to nothing; the rows in
        // view are laid out again at their next paint.
        if (m_texts.size() >= Capacity)
            m_texts.clear();
        it = m_texts.emplace(option.text, LaidOut()).first;
    } else {
        const LaidOut &known = it->second;
        if (known.width == width && known.alignment == option.displayAlignment && known.direction == option.direction &&
            known.font == option.font)
            return known;
    }
    LaidOut &text = it->second;
    text.font = option.font;
    text.width = width;
    text.alignment = option.displayAlignment;
    text.direction = option.direction;
    // The style's own layout of an item text: no wrapping, the item's
    // direction and alignment, one line as wide as the text's place.
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    text.layout = std::make_unique<QTextLayout>(option.text, option.font);
    text.layout->setTextOption(textOption);
    // Without it the layout forgets its shaped glyphs at the end of the
    // layout, and every drawing shapes the text again.
    text.layout->setCacheEnabled(true);
    text.layout->beginLayout();
    QTextLine line = text.layout->createLine();
    const bool first = line.isValid();
    if (first) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    const bool second = text.layout->createLine().isValid();
    text.layout->endLayout();
    text.usable = first && !second && line.naturalTextWidth() <= width;
    return text;
}

void CachedTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    if (!m_gridLines) {
        m_images.paint(painter, item,
                       [this](QPainter *into, const QStyleOptionViewItem &made) { paintItem(into, made); });
        return;
    }
    // The cell without its last row and column of pixels, as the table
    // places an item beside its grid, and the grid's lines there.
    const QWidget *widget = item.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QColor grid = QColor::fromRgba(QRgb(style->styleHint(QStyle::SH_Table_GridLineColor, &item, widget)));
    m_images.paint(painter, item, [this, grid](QPainter *into, const QStyleOptionViewItem &cell) {
        const bool rightToLeft = cell.direction == Qt::RightToLeft;
        QStyleOptionViewItem inner(cell);
        inner.rect.adjust(rightToLeft ? 1 : 0, 0, rightToLeft ? 0 : -1, -1);
        paintItem(into, inner);
        const QRect &r = cell.rect;
        into->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), grid);
        into->fillRect(QRect(rightToLeft ? r.left() : r.right(), r.top(), 1, r.height()), grid);
    });
}

void CachedTextDelegate::paintItem(QPainter *painter, const QStyleOptionViewItem &item) const
{
    const QWidget *widget = item.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // The text's place is the item's whole width without its check box and
    // icon only where the selection covers the icon too; otherwise it follows
    // the text's own size. A style sheet may pad it in ways of its own.
    if (item.text.isEmpty() || !item.showDecorationSelected || (item.features & QStyleOptionViewItem::WrapText) ||
        (item.state & QStyle::State_Editing) || style->inherits("QStyleSheetStyle")) {
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        return;
    }
    QStyleOptionViewItem withoutText(item);
    withoutText.text.clear();
    withoutText.features &= ~QStyleOptionViewItem::HasDisplay;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &withoutText, widget).adjusted(margin, 0, -margin, 0);
    const LaidOut &text = laidOut(item, textRect.width());
    if (!text.usable) {
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        return;
    }
    // The style paints the item without its text and its focus frame, which
    // goes over the text.
    withoutText.state &= ~QStyle::State_HasFocus;
    style->drawControl(QStyle::CE_ItemViewItem, &withoutText, painter, widget);

    // The text in the colour and at the place the style gives it.
    const bool enabled = item.state & QStyle::State_Enabled;
    QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(item.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const bool selected = item.state & QStyle::State_Selected;
    const QRect bounds = QStyle::alignedRect(Qt::LayoutDirectionAuto, item.displayAlignment & Qt::AlignVertical_Mask,
                                             text.layout->boundingRect().size().toSize(), textRect);
    painter->save();
    painter->setClipRect(item.rect);
    painter->setPen(item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    text.layout->draw(painter, QPointF(textRect.x(), bounds.top()));
    if (item.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(item);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &withoutText, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = item.palette.color(enabled ? QPalette::Normal : QPalette::Disabled,
                                                   selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}

void ui::cacheRowTexts(QAbstractItemView *view)
{
    auto *delegate = new CachedTextDelegate(view);
    view->setItemDelegate(delegate);
    // The grid's colour must cover what lies beneath a line: the table
    // paints its lines over the viewport's background, the delegate over
    // the cell's (a selected row's highlight).
    auto *table = qobject_cast<QTableView *>(view);
    QStyleOptionViewItem option;
    option.initFrom(view);
    const QColor grid =
        table ? QColor::fromRgba(QRgb(view->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, view)))
              : QColor();
    if (table && table->showGrid() && table->gridStyle() == Qt::SolidLine && grid.alpha() == 255) {
        table->setShowGrid(false);
        delegate->paintGridLines(true);
    }
}
