#include "ui/databasewait.h"

#include "ui/frontwindow.h"
#include "ui/waitnotice.h"

#include <QApplication>
#include <QLabel>
#include <QThread>

namespace ui {

DatabaseWait::~DatabaseWait()
{
    removeNotice();
    if (m_cursor)
        QGuiApplication::restoreOverrideCursor();
}

bool DatabaseWait::onInterfaceThread()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString DatabaseWait::noticeText(int seconds)
{
    return QStringLiteral("Warte auf die Datenbank … (%1 s)\nEin anderes Programm schreibt gerade.").arg(seconds);
}

void DatabaseWait::writeStarted()
{
    if (!onInterfaceThread() || m_cursor)
        return;
    m_cursor = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void DatabaseWait::waiting(int elapsedMs)
{
    if (elapsedMs < noticeAfterMs || !onInterfaceThread())
        return;
    const int seconds = elapsedMs / 1000;
    if (!m_notice) {
        QWidget *host = frontWindow();
        if (!host)
            return;
        redrawOpenWindows();
        m_notice = newWaitNotice(*host, QStringLiteral("databaseWait"));
        m_shownSeconds = -1;
    }
    if (seconds == m_shownSeconds)
        return;
    m_shownSeconds = seconds;
    showWaitNotice(*m_notice, noticeText(seconds));
    // Painted at once: the event loop does not run while the station waits.
    m_notice->repaint();
}

void DatabaseWait::redrawOpenWindows()
{
    // A question answered just before the write, and the dialog it came from,
    // are closed but still pictured on the screen: what they covered is
    // redrawn by the event loop, which does not run during the wait. Drawn
    // anew here, the open windows replace them, so that the notice never
    // stands beside a question that looks still asked.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        window->repaint();
        // A control that paints all of its area (the hand picture, a list's
        // viewport) is left out of its window's repaint: it is asked itself.
        for (QWidget *control : window->findChildren<QWidget *>())
            if (control->window() == window && control->isVisible())
                control->repaint();
    }
}

void DatabaseWait::writeEnded()
{
    if (!onInterfaceThread())
        return;
    removeNotice();
    if (m_cursor) {
        m_cursor = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

void DatabaseWait::removeNotice()
{
    // Deleted rather than kept: the next wait may be in front of another window.
    delete m_notice.data();
    m_notice = nullptr;
    m_shownSeconds = -1;
}

}  // namespace ui
