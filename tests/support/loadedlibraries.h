// Whether this process has a shared library mapped, from /proc/self/maps:
// what a start loaded, whether linked or opened later.
#pragma once

#include <QFile>
#include <QString>

// True when a mapped file's name starts with prefix ("libpq.so").
inline bool libraryLoaded(const QString &prefix)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (line.contains('/') && path.section(QLatin1Char('/'), -1).startsWith(prefix))
            return true;
    }
    return false;
}
