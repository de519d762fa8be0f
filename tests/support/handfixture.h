// A stand-in hand picture for window tests, simpler to reason about than the
// real one: ten finger areas of one colour inside black outlines, side by
// side, with the matching region file. Finger n spans x 24n-20 .. 24n and
// y 40 .. 140 of the picture box.
#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QtGlobal>

// The colour of every finger area before it is marked.
inline const QColor HandSkin(240, 210, 180);

// Writes hands_small_256.bmp and finger.bin into dir (ending in a delimiter).
void writeHandFiles(const QString &dir);

inline QPoint centreOf(int fingerNo)
{
    return {24 * fingerNo - 10, 90};
}
