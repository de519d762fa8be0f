/*
 * Runs a nested event loop that skips user input until a finished predicate holds. During the wait
 * it shows a wait cursor and, after m_noticeAfter ms, a notice on the front window whose text is
 * re-read on each 100 ms tick. wake() quits the running loop so that finished is checked at once.
 * showNow shows and repaints the notice for work done on this thread. The notice is deleted when
 * wait ends and in the destructor.
 */
#include "ui/workwait.h"

#include "ui/frontwindow.h"
#include "ui/waitnotice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

namespace ui {

WorkWait::WorkWait(std::function<QString()> text, int noticeAfter) : m_text(std::move(text)), m_noticeAfter(noticeAfter)
{}

WorkWait::~WorkWait()
{
    // data() is null if the host window already deleted the label, and deleting null does nothing.
    delete m_notice.data();
}

void WorkWait::wait(const std::function<bool()> &finished)
{
    if (finished())
        return;
    // Without a QApplication no cursor or widget is touched, yet the loop still runs until
    // finished holds.
    const bool windows = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (windows)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    m_loop = &loop;
    QElapsedTimer since;
    since.start();
    // The completion wakes the wait at once; the ticks keep the notice's
    // figures moving and end a wait whose wake-up was missed.
    QTimer ticks;
    ticks.setInterval(100);
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        if (finished())
            loop.quit();
        else if (windows && since.elapsed() >= m_noticeAfter)
            showNotice();
    });
    ticks.start();
    if (windows && m_noticeAfter <= 0)
        showNotice();
    // Any quit ends exec, so the loop is re-entered until finished really holds.
    while (!finished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Cleared before the local loop goes out of scope, so a later wake() cannot quit a destroyed
    // loop.
    m_loop = nullptr;
    delete m_notice.data();
    if (windows)
        QGuiApplication::restoreOverrideCursor();
}

void WorkWait::wake()
{
    if (m_loop)
        m_loop->quit();
}

void WorkWait::showNow()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    showNotice();
    if (m_notice)
        m_notice->repaint();
}

void WorkWait::showNotice()
{
    if (!m_notice) {
        QWidget *host = frontWindow();
        // With no front window nothing shows this time; the next tick tries again.
        if (!host)
            return;
        m_notice = newWaitNotice(*host, QStringLiteral("workWait"));
    }
    showWaitNotice(*m_notice, m_text ? m_text() : QString());
}

}  // namespace ui
