/*
 * Sets a table view up to behave as a single-column list of whole-row single selections, without
 * headers or grid. Its uniform row height is computed once from the style and font, and computed
 * again through event() when the widget is polished or its font or style changes.
 */
#include "ui/longlist.h"

#include "ui/roomyrows.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>

LongList::LongList(QWidget *parent) : QTableView(parent)
{
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the list, as it leaves any list, instead of walking its cells.
    setTabKeyNavigation(false);
    fitRowHeight();
}

bool LongList::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        fitRowHeight();
        break;
    default:
        break;
    }
    // The events that refit the row height are still passed on to the table.
    return QTableView::event(event);
}

void LongList::fitRowHeight()
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The check indicator is included so the measured height leaves room for the check box.
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasCheckIndicator;
    // Capitals with umlauts and letters with descenders, so the measured height covers the tallest
    // and deepest glyphs.
    option.text = QStringLiteral("ÄÖÜgjp");
    const QSize item = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    // Lowered first so the header's own minimum cannot hold rows above the fitted height.
    verticalHeader()->setMinimumSectionSize(1);
    // Whichever is larger: the style's item height, or the font height with the delegate's padding
    // above and below.
    verticalHeader()->setDefaultSectionSize(
        qMax(item.height(), fontMetrics().height() + 2 * RoomyRowsDelegate::Padding));
}
