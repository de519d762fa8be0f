#include "ui/itemimages.h"

#include "ui/paintedimages.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

namespace {

bool opaque(const QBrush &brush)
{
    return brush.style() == Qt::SolidPattern && brush.color().alpha() == 255;
}

}  // namespace

void ItemImages::paint(QPainter *painter, const QStyleOptionViewItem &item, const Paint &paintItem)
{
    // Only a grid's or a list's items, whose paint beneath is known: the
    // viewport's background and the style's row panel where the view
    // paints one (a grid always, a list with alternating rows). A style
    // sheet paints backgrounds of its own.
    const auto *view = qobject_cast<const QAbstractItemView *>(item.widget);
    const auto *grid = qobject_cast<const QTableView *>(view);
    const auto *list = qobject_cast<const QListView *>(view);
    const QWidget *viewport = view ? view->viewport() : nullptr;
    const QBrush background = viewport ? viewport->palette().brush(viewport->backgroundRole()) : QBrush();
    const bool rowPanel = grid || (list && list->alternatingRowColors());
    // The brushes the panels fill with are plain and opaque, so that what the
    // item paints over them comes out the same in the image.
    const auto plainFills = [&] {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::AlternateBase})
                if (!opaque(item.palette.brush(group, role)))
                    return false;
        return opaque(background) && (item.backgroundBrush.style() == Qt::NoBrush || opaque(item.backgroundBrush));
    };
    if (!(grid || list) || !viewport->autoFillBackground() || view->style()->inherits("QStyleSheetStyle") ||
        !plainFills()) {
        paintItem(painter, item);
        return;
    }
    const QColor fill = background.color();
    m_images.paint(
        painter, item.rect,
        // Everything the style and the delegate paint an item from, beside the view.
        [&](ui::KeyWriter &w, ui::LookNumbers &looks) {
            w.add(item.widget);
            w.add(item.widget->style());
            w.add(fill.rgba());
            w.add(item.rect.size());
            w.add(int(item.state));
            w.add(int(item.features));
            w.add(item.checkState);
            w.add(int(item.displayAlignment));
            w.add(int(item.decorationAlignment));
            w.add(item.decorationPosition);
            w.add(item.decorationSize);
            w.add(item.textElideMode);
            w.add(item.direction);
            w.add(item.viewItemPosition);
            w.add(item.showDecorationSelected);
            w.add(looks.palette(item.palette));
            // Not part of the palette's content, nor of its cache key, but
            // the colours drawn are the ones of this group.
            w.add(item.palette.currentColorGroup());
            w.add(item.icon.cacheKey());
            w.add(item.backgroundBrush.style());
            w.add(item.backgroundBrush.color().rgba());
            w.add(painter->layoutDirection());
            w.add(looks.font(item.font));
            w.add(item.text);
        },
        [&](QPainter *into) { paintItem(into, item); }, ui::PartImages::Beneath::Painted,
        // What the view paints beneath an item.
        [&](QPainter *into) {
            into->fillRect(item.rect, background);
            if (rowPanel) {
                QStyleOptionViewItem row(item);
                // A list paints its alternating rows unselected.
                if (!grid)
                    row.state &= ~QStyle::State_Selected;
                view->style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &row, into, view);
            }
        });
}
