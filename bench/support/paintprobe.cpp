/*
 * Waits until every widget of a set has painted: a filter on each marks its flag on a Paint event,
 * arm clears all flags, and wait runs the event loop until every flag is set or five seconds pass.
 * Call arm before whatever should cause the paint.
 */
#include "bench/support/paintprobe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <algorithm>

PaintProbe::PaintProbe(std::vector<QWidget *> widgets) : m_painted(widgets.size(), false)
{
    for (QWidget *w : widgets) {
        m_widgets.emplace_back(w);
        w->installEventFilter(this);
    }
}

PaintProbe::~PaintProbe()
{
    // A QPointer turns null when its widget is destroyed, so filters come off only surviving
    // widgets.
    for (const QPointer<QWidget> &w : m_widgets)
        if (w)
            w->removeEventFilter(this);
}

void PaintProbe::arm()
{
    std::fill(m_painted.begin(), m_painted.end(), false);
}

bool PaintProbe::wait()
{
    QElapsedTimer guard;
    guard.start();
    while (!std::all_of(m_painted.begin(), m_painted.end(), [](bool p) { return p; })) {
        if (guard.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

bool PaintProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        for (size_t i = 0; i < m_widgets.size(); ++i)
            if (m_widgets[i] == watched)
                m_painted[i] = true;
    }
    return QObject::eventFilter(watched, event);
}
