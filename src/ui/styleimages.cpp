#include "ui/styleimages.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionSlider>
#include <QWidget>

namespace ui {

namespace {

void writeCommon(KeyWriter &w, LookNumbers &looks, QStyle::ControlElement element, const QStyle *base,
                 const QStyleOption &option, const QWidget *widget)
{
    w.add(element);
    w.add(widget);
    w.add(base);
    w.add(option.rect.size());
    w.add(int(option.state));
    w.add(option.direction);
    w.add(looks.palette(option.palette));
    w.add(option.palette.currentColorGroup());
}

}  // namespace

void StyleImages::paintScrollBar(const QStyle *base, const QStyleOptionSlider &option, QPainter *painter,
                                 const QWidget *widget)
{
    m_images.paint(
        painter, option.rect,
        [&](KeyWriter &w, LookNumbers &looks) {
            // A scroll bar is a complex control; the element only keeps its key apart.
            writeCommon(w, looks, QStyle::CE_ScrollBarSlider, base, option, widget);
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
    const auto *v2 = qstyleoption_cast<const QStyleOptionHeaderV2 *>(&option);
    m_images.paint(
        painter, option.rect,
        [&](KeyWriter &w, LookNumbers &looks) {
            writeCommon(w, looks, QStyle::CE_Header, base, option, widget);
            w.add(looks.font(painter->font()));
            w.add(option.section);
            w.add(int(option.textAlignment));
            w.add(int(option.iconAlignment));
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

}  // namespace ui
