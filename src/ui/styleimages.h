// The parts of a window the station's style paints once into an image and
// afterwards copies: scroll bars and the sections of headers. The style's
// scroll bar is gradients and outlines, and Qt's raster engine spreads a
// fill of more than about a hundred lines over its own threads, so the
// operator's thread wakes them and waits at every paint; a header section
// is a gradient, its text and the style's bookkeeping of its own pictures.
// Both look the same at every showing of their window until the list
// scrolls, changes length or the section changes.
//
// An image is kept under everything the part is painted from: its option
// (size, state, palette and colour group, and the scroll bar's range,
// position, page and controls, or the section's text, icon, alignment,
// place and sort mark), the painter's font for a section, the widget and
// the style, the target's pixel format and scale (opaqueimages, in
// paintedimages.h: only parts that come out opaque are kept).
#pragma once

#include "ui/paintedimages.h"

class QStyle;
class QStyleOptionHeader;
class QStyleOptionSlider;
class QWidget;

namespace ui {

class StyleImages
{
public:
    // Paint as BASE draws them, from their kept images where there are some.
    void paintScrollBar(const QStyle *base, const QStyleOptionSlider &option, QPainter *painter, const QWidget *widget);
    void paintHeaderSection(const QStyle *base, const QStyleOptionHeader &option, QPainter *painter,
                            const QWidget *widget);

    // Some hundreds of pictures of a window's scroll bars and sections.
    static constexpr qsizetype CapacityBytes = 2 * 1024 * 1024;
    const OpaqueImages &kept() const { return m_images; }

private:
    OpaqueImages m_images{CapacityBytes};
};

}  // namespace ui
