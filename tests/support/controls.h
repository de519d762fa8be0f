// Controls of the real windows by their design names, as an operator finds
// them by their place: the windows keep their controls to themselves, and
// tests, benchmarks and tools look them up here.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <QtGlobal>

// A control of a window by its design name, not one of a dialog the window
// owns (which may carry the same name); a missing one ends the run.
template <typename T>
T *control(QObject *window, const char *name)
{
    for (T *found : window->findChildren<T *>(QString::fromLatin1(name))) {
        const QWidget *widget = qobject_cast<const QWidget *>(found);
        if (!widget || !window->isWidgetType() || widget->window() == window)
            return found;
    }
    qFatal("no control %s", name);
    return nullptr;
}
