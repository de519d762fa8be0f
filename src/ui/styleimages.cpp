/*
 * Paints three style parts (scroll bars, header sections and line-edit panels) through m_images.
 * Each paint method passes m_images a key-writing lambda and a drawing lambda. The key lambda
 * writes the fields shared by every part, then the fields of that part's own option type. The
 * drawing lambda calls the base style into the painter it is given. widgetNumber supplies the
 * per-widget part of every key, keyed by address but renewed when a QPointer shows the old widget
 * is gone.
 */
#include "ui/styleimages.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QStyleOptionSlider>
#include <QWidget>
#include <iterator>

namespace ui {

namespace {

// The kind of part (an element's number, kept apart by the kind of element).
void writeCommon(KeyWriter &w, LookNumbers &looks, char kind, int element, const QStyle *base,
                 const QStyleOption &option, quint64 widget)
{
    // The kind character keeps the element numbers apart, since CC_ScrollBar, CE_Header and
    // PE_PanelLineEdit come from different enums and may share a value.
    w.add(kind);
    w.add(element);
    w.add(widget);
    w.add(base);
    // Only the rect's size goes into the key, not its position, so the same part at another place
    // can be served from one image.
    w.add(option.rect.size());
    w.add(int(option.state));
    w.add(option.direction);
    w.add(looks.palette(option.palette));
    w.add(option.palette.currentColorGroup());
}

}  // namespace

quint64 StyleImages::widgetNumber(const QWidget *widget)
{
    // A null widget gets 0, which no real widget ever gets, because m_lastNumber starts at 0 and
    // is incremented before use.
    if (!widget)
        return 0;
    auto known = m_widgets.find(widget);
    // known->widget is a QPointer and reads null once its widget is destroyed. A stale entry at a
    // reused address therefore falls through and gets a fresh number.
    if (known != m_widgets.end() && known->widget)
        return known->number;
    // New, or another widget where a destroyed one was.
    if (known == m_widgets.end() && m_widgets.size() >= MostWidgets) {
        for (auto it = m_widgets.begin(); it != m_widgets.end();)
            it = it->widget ? std::next(it) : m_widgets.erase(it);
        if (m_widgets.size() >= MostWidgets)
            m_widgets.clear();  // numbers are not given twice: nothing is mistaken
    }
    // Numbers only grow, so a renumbered widget can never match a key written under its old
    // number.
    const Seen seen{widget, ++m_lastNumber};
    // insert replaces a stale entry already stored under the same address.
    m_widgets.insert(widget, seen);
    return seen.number;
}

void StyleImages::paintScrollBar(const QStyle *base, const QStyleOptionSlider &option, QPainter *painter,
                                 const QWidget *widget)
{
    const quint64 number = widgetNumber(widget);
    m_images.paint(
        painter, option.rect,
        [&](KeyWriter &w, LookNumbers &looks) {
            writeCommon(w, looks, 'C', QStyle::CC_ScrollBar, base, option, number);
            w.add(int(option.subControls));
            w.add(int(option.activeSubControls));
            w.add(option.orientation);
            w.add(option.minimum);
            w.add(option.maximum);
            w.add(option.sliderPosition);
            w.add(option.sliderValue);
            w.add(option.singleStep);
            w.add(option.pageStep);
            w.add(option.upsideDown);
        },
        [&](QPainter *into) { base->drawComplexControl(QStyle::CC_ScrollBar, &option, into, widget); });
}

void StyleImages::paintHeaderSection(const QStyle *base, const QStyleOptionHeader &option, QPainter *painter,
                                     const QWidget *widget)
{
    // The V2 fields are read only when the option really is a QStyleOptionHeaderV2. Otherwise
    // fixed defaults stand in, and the bool added after them records which case applied.
    const auto *v2 = qstyleoption_cast<const QStyleOptionHeaderV2 *>(&option);
    const quint64 number = widgetNumber(widget);
    m_images.paint(
        painter, option.rect,
        [&](KeyWriter &w, LookNumbers &looks) {
            writeCommon(w, looks, 'E', QStyle::CE_Header, base, option, number);
            // The painter's font is part of the key too, because it is not carried in the option.
            w.add(looks.font(painter->font()));
            w.add(option.section);
            w.add(int(option.textAlignment));
            w.add(int(option.iconAlignment));
            // The icon enters the key by its cacheKey rather than by its pixels.
            w.add(option.icon.cacheKey());
            w.add(option.position);
            w.add(option.selectedPosition);
            w.add(option.sortIndicator);
            w.add(option.orientation);
            w.add(v2 != nullptr);
            w.add(v2 ? v2->textElideMode : Qt::ElideNone);
            w.add(v2 ? bool(v2->isSectionDragTarget) : false);
            w.add(option.text);
        },
        [&](QPainter *into) { base->drawControl(QStyle::CE_Header, &option, into, widget); });
}

void StyleImages::paintLineEditPanel(const QStyle *base, const QStyleOptionFrame &option, QPainter *painter,
                                     const QWidget *widget)
{
    const quint64 number = widgetNumber(widget);
    // Only this part passes Beneath::Kept as well, for the panel whose rounded corners let the
    // window show through.
    m_images.paint(
        painter, option.rect,
        [&](KeyWriter &w, LookNumbers &looks) {
            writeCommon(w, looks, 'P', QStyle::PE_PanelLineEdit, base, option, number);
            w.add(option.lineWidth);
            w.add(option.midLineWidth);
            w.add(int(option.features));
            w.add(option.frameShape);
        },
        [&](QPainter *into) { base->drawPrimitive(QStyle::PE_PanelLineEdit, &option, into, widget); },
        PartImages::Beneath::Kept);
}

}  // namespace ui
