// What the kept images of painted parts share: whether a painter's pixels can
// be copied from an image painted before, and the writing of their keys.
#pragma once

#include <QImage>
#include <cstring>
#include <type_traits>

class QPainter;
class QString;

namespace ui {

// The pixel format the painter draws into, or Invalid where a part is painted
// in place: another engine, a transformation beyond whole-pixel moves (a
// whole scale of the device apart), a translucent or composing painter.
QImage::Format copyableTarget(const QPainter *painter);
// The device pixel ratio of the painter's target (after copyableTarget).
qreal targetScale(const QPainter *painter);

// Writes the fields of a key one after the other into a buffer long enough
// for them (an append each would cost more than the rest of a kept part).
class KeyWriter
{
public:
    explicit KeyWriter(char *at) : m_at(at) {}
    template <class T>
    void add(const T &value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(m_at, &value, sizeof value);
        m_at += sizeof value;
    }
    void add(const QString &text);
    char *end() const { return m_at; }

private:
    char *m_at;
};

}  // namespace ui
