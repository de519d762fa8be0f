// The parts of a window the station's style paints once into an image and
// afterwards copies: scroll bars, the sections of headers and the panels of
// text fields. The style's
// scroll bar is gradients and outlines, and Qt's raster engine spreads a
// fill of more than about a hundred lines over its own threads, so the
// operator's thread wakes them and waits at every paint; a header section
// is a gradient, its text and the style's bookkeeping of its own pictures;
// a field's panel is a rounded, antialiased outline, stroked anew each time.
// Both look the same at every showing of their window until the list
// scrolls, changes length or the section changes.
//
// An image is kept under everything the part is painted from: its option
// (size, state, palette and colour group, and the scroll bar's range,
// position, page and controls, or the section's text, icon, alignment,
// place and sort mark, or the panel's frame widths and features), the
// painter's font for a section, the widget and the style, the target's
// pixel format and scale (PartImages, paintedimages.h). Scroll bars and
// sections are kept where they come out opaque; a panel, whose rounded
// corners let the window show through, with the pixels beneath it.
#pragma once

#include "ui/paintedimages.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QStyle;
class QStyleOptionFrame;
class QStyleOptionHeader;
class QStyleOptionSlider;

namespace ui {

class StyleImages
{
public:
    // Paint as BASE draws them, from their kept images where there are some.
    void paintScrollBar(const QStyle *base, const QStyleOptionSlider &option, QPainter *painter, const QWidget *widget);
    void paintHeaderSection(const QStyle *base, const QStyleOptionHeader &option, QPainter *painter,
                            const QWidget *widget);
    void paintLineEditPanel(const QStyle *base, const QStyleOptionFrame &option, QPainter *painter,
                            const QWidget *widget);

    // Some hundreds of pictures of a window's scroll bars and sections.
    static constexpr qsizetype CapacityBytes = 2 * 1024 * 1024;
    const PartImages &kept() const { return m_images; }

private:
    // A number for each widget for its life: a widget made where a destroyed
    // one was gets another, so that it is never shown the other's parts
    // (the style may paint a part by where its widget sits: a text field in
    // a combo box otherwise).
    struct Seen
    {
        QPointer<const QWidget> widget;
        quint64 number = 0;
    };
    quint64 widgetNumber(const QWidget *widget);
    static constexpr qsizetype MostWidgets = 4096;

    PartImages m_images{CapacityBytes};
    QHash<const QWidget *, Seen> m_widgets;
    quint64 m_lastNumber = 0;
};

}  // namespace ui
