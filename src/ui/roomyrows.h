// List rows with room between them. The style makes a row only as high as the
// font, so the dots of a capital umlaut touch the descenders of the row above.
#pragma once

#include "ui/cachedtextdelegate.h"

class QAbstractItemView;

// Their texts are kept laid out as well: these lists are repainted often.
class RoomyRowsDelegate : public CachedTextDelegate
{
public:
    // Pixels above and below the text of each row.
    static constexpr int Padding = 2;

    using CachedTextDelegate::CachedTextDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

namespace ui {

// Gives the view's rows that room; the delegate belongs to the view.
void giveRowsRoom(QAbstractItemView *view);

}  // namespace ui
