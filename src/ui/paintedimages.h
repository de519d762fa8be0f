// What the kept images of painted parts share: whether a painter's pixels can
// be copied from an image painted before, and the writing of their keys.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPalette>
#include <cstring>
#include <functional>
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

// Writes the fields of a key one after the other into a buffer (an append
// each would cost more than the rest of a kept part). What does not fit is
// not written, and the key is then not usable.
class KeyWriter
{
public:
    KeyWriter(char *at, const char *end) : m_at(at), m_end(end) {}
    template <class T>
    void add(const T &value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        write(&value, sizeof value);
    }
    void add(const QString &text);
    char *end() const { return m_at; }
    bool overflowed() const { return m_overflowed; }

private:
    void write(const void *data, size_t bytes)
    {
        if (bytes > size_t(m_end - m_at)) {
            m_overflowed = true;
            return;
        }
        std::memcpy(m_at, data, bytes);
        m_at += bytes;
    }

    char *m_at;
    const char *m_end;
    bool m_overflowed = false;
};

// Palettes and fonts as small numbers that stand for what they hold, for the
// keys of kept images. An option's palette is a new one with a new cache key
// whenever a view or a model gives it a colour (it is changed at every paint
// then), and a font's own key is a string built at every call: both are told
// apart by content here, and each seen before is found again at the cost of
// a comparison. A palette's current colour group is not part of it.
class LookNumbers
{
public:
    int palette(const QPalette &palette);
    int font(const QFont &font);
    // Distinct palettes and fonts numbered.
    qsizetype size() const { return m_palettes.size() + m_fonts.size(); }
    void clear();

    // Beyond it, the images that use the numbers are dropped with them.
    static constexpr qsizetype Most = 64;

private:
    QList<QPalette> m_palettes;
    QHash<qint64, int> m_paletteByCacheKey;
    QList<QFont> m_fonts;
};

// Parts painted once into an image and afterwards copied from it, so that
// the copy has the very pixels of painting the part in place. What lies
// beneath a part decides how:
// - Ignored: the part is kept only where every pixel of it comes out opaque
//   (a scroll bar): it hides whatever lies beneath.
// - Kept: the part is painted over a copy of the target's pixels beneath it
//   and used where the same pixels lie there again (a field's rounded
//   corners over a window).
// - Painted: the caller knows what the target holds beneath the part and
//   paints it first into the image (an item over its view's background
//   and row panel); the key must hold what that is painted from.
// Any painter that is not a plain one gets the part painted in place.
class PartImages
{
public:
    using WriteKey = std::function<void(KeyWriter &, LookNumbers &)>;
    using Paint = std::function<void(QPainter *)>;
    enum class Beneath { Ignored, Kept, Painted };

    explicit PartImages(qsizetype capacityBytes) : m_capacity(capacityBytes) {}

    // Paints the part at RECT as PAINTPART paints it, from the image kept
    // under the key WRITEKEY writes (everything the part is painted from,
    // the painter's font among it where the part has a text; the target and
    // the render hints are added here), else into a new one. The new image
    // is painted with the painter's font, pen, hints and direction, over
    // what PAINTBENEATH paints for Beneath::Painted.
    void paint(QPainter *painter, const QRect &rect, const WriteKey &writeKey, const Paint &paintPart,
               Beneath beneath = Beneath::Ignored, const Paint &paintBeneath = {});

    qsizetype keptBytes() const { return m_bytes; }
    qsizetype keptImages() const { return m_images.size(); }

private:
    struct Kept
    {
        // Null for a part painted in place.
        QImage image;
        // What lay beneath, for a part painted over it.
        QImage beneath;
    };

    // Null where the key did not fit even the largest buffer.
    const QByteArray *keyOf(const QPainter *painter, QImage::Format format, size_t beneathHash,
                            const WriteKey &writeKey);

    qsizetype m_capacity;
    QHash<QByteArray, Kept> m_images;
    qsizetype m_bytes = 0;
    LookNumbers m_looks;
    QByteArray m_key;
};

}  // namespace ui
