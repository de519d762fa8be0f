#include "ui/databasewait.h"

#include "ui/frontwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

}  // namespace

DatabaseWait::~DatabaseWait()
{
    removeNotice();
}

QString DatabaseWait::noticeText(int seconds, const QString &what)
{
    return QStringLiteral("Warte auf die Datenbank … (%1 s)\n%2").arg(seconds).arg(what);
}

void DatabaseWait::wait(const Wait &wait)
{
    if (wait.finished())
        return;
    const bool windows = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    QEventLoop loop;
    m_loops.push_back(&loop);
    if (m_loops.size() == 1) {
        // The operator's clicks and keys wait with the station rather than
        // start something beside the call under way; the notice alone
        // takes them.
        QCoreApplication::instance()->installEventFilter(this);
        if (windows)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QElapsedTimer since;
    since.start();
    // The answer wakes the wait at once; the ticks keep the notice's
    // seconds moving and end a wait whose wake-up was missed.
    QTimer ticks;
    ticks.setInterval(100);
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        if (wait.finished())
            loop.quit();
        else if (windows && since.elapsed() + wait.waitedMs >= noticeAfterMs && m_loops.back() == &loop)
            showNotice(wait, since.elapsed() + wait.waitedMs);
    });
    ticks.start();
    while (!wait.finished())
        loop.exec();
    m_loops.pop_back();
    if (m_loops.empty()) {
        removeNotice();
        QCoreApplication::instance()->removeEventFilter(this);
        if (windows)
            QGuiApplication::restoreOverrideCursor();
    }
}

void DatabaseWait::wake()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (QEventLoop *loop : m_loops)
                loop->quit();
        },
        Qt::QueuedConnection);
}

void DatabaseWait::showNotice(const Wait &wait, qint64 elapsedMs)
{
    if (!m_notice) {
        QWidget *host = frontWindow();
        if (!host)
            return;
        // A child of the window in front, not a window of its own: it stays
        // with the dialog the operator works in.
        auto *frame = new QFrame(host);
        m_notice = frame;
        frame->setObjectName(QStringLiteral("databaseWait"));
        frame->setFrameShape(QFrame::Box);
        frame->setAutoFillBackground(true);
        frame->setBackgroundRole(QPalette::ToolTipBase);
        frame->setForegroundRole(QPalette::ToolTipText);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(12, 12, 12, 12);
        m_text = new QLabel(m_notice);
        m_text->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_text);
        m_cancel = new QPushButton(QStringLiteral("Abbrechen"), m_notice);
        m_cancel->setObjectName(QStringLiteral("databaseWaitCancel"));
        layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
        m_cancelled = false;
        const auto cancel = wait.cancel;
        QObject::connect(m_cancel, &QPushButton::clicked, m_notice, [this, cancel] {
            if (m_cancelled)
                return;
            m_cancelled = true;
            m_cancel->setEnabled(false);
            m_cancel->setText(QStringLiteral("Wird abgebrochen …"));
            if (cancel)
                cancel();
        });
    }
    const QString text = noticeText(int(elapsedMs / 1000), wait.what ? wait.what() : QString());
    if (m_text->text() != text) {
        m_text->setText(text);
        m_notice->adjustSize();
    }
    const QWidget *host = m_notice->parentWidget();
    m_notice->move((host->width() - m_notice->width()) / 2, (host->height() - m_notice->height()) / 2);
    m_notice->show();
    m_notice->raise();
}

void DatabaseWait::removeNotice()
{
    // Deleted rather than kept: the next wait may be in front of another
    // window. Forgotten first: the event filter sees its last events.
    QWidget *notice = m_notice.data();
    m_notice = nullptr;
    m_text = nullptr;
    m_cancel = nullptr;
    delete notice;
}

bool DatabaseWait::eventFilter(QObject *watched, QEvent *event)
{
    // Window-level events go on to the widget they are meant for, which is
    // where this decides.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (w == m_notice.data())
            return false;
    if (event->type() == QEvent::Close && event->spontaneous()) {
        // A window closed from its title bar would end a dialog whose
        // call is still out.
        event->ignore();
        return true;
    }
    return isInput(event->type());
}

}  // namespace ui
