#include "ui/workwait.h"

#include "ui/frontwindow.h"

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
    delete m_notice.data();
}

void WorkWait::wait(const std::function<bool()> &finished)
{
    if (finished())
        return;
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
    while (!finished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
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

void WorkWait::showNotice()
{
    if (!m_notice) {
        QWidget *host = frontWindow();
        if (!host)
            return;
        // A child of the window in front, as the database wait's notice is:
        // it stays with the dialog the operator works in.
        auto *label = new QLabel(host);
        label->setObjectName(QStringLiteral("workWait"));
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::Box);
        label->setMargin(12);
        label->setAutoFillBackground(true);
        label->setBackgroundRole(QPalette::ToolTipBase);
        label->setForegroundRole(QPalette::ToolTipText);
        m_notice = label;
    }
    const QString text = m_text ? m_text() : QString();
    if (m_notice->text() != text) {
        m_notice->setText(text);
        m_notice->adjustSize();
    }
    QWidget *host = m_notice->parentWidget();
    m_notice->move((host->width() - m_notice->width()) / 2, (host->height() - m_notice->height()) / 2);
    m_notice->show();
    m_notice->raise();
}

}  // namespace ui
