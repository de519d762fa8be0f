#include "ui/changefollower.h"

#include "data/changewatch.h"
#include "data/stationerror.h"
#include "data/tdm.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <utility>

ChangeFollower::ChangeFollower(QWidget &window, ChangeWatch *watch, std::function<void(kolv::Tables)> readAgain)
    : QObject(&window), m_watch(watch), m_readAgain(std::move(readAgain))
{
    window.installEventFilter(this);
    if (watch)
        connect(watch, &ChangeWatch::changed, this, &ChangeFollower::take);
}

ChangeFollower::~ChangeFollower() = default;

void ChangeFollower::setBusyWhile(std::function<bool()> busy)
{
    m_busyWhile = std::move(busy);
}

bool ChangeFollower::eventFilter(QObject *watched, QEvent *event)
{
    // The window's own show handler runs after this one and reads: what is
    // committed from here on comes as a change. Shown again after being
    // minimised, or hidden by it, the window follows on.
    if (event->spontaneous())
        return false;
    if (event->type() == QEvent::Show) {
        if (m_watch && !m_following) {
            m_watch->follow();
            m_following = true;
        }
        m_pending = {};
    } else if (event->type() == QEvent::Hide && m_following) {
        if (m_watch)
            m_watch->unfollow();
        m_following = false;
    }
    return QObject::eventFilter(watched, event);
}

void ChangeFollower::take(kolv::Tables tables)
{
    if (!m_following)
        return;
    m_pending |= tables;
    readPending();
}

void ChangeFollower::staleSeen()
{
    m_pending |= kolv::allTables();
    readSoon();
}

void ChangeFollower::readSoon()
{
    QTimer::singleShot(0, this, &ChangeFollower::readPending);
}

void ChangeFollower::readPending()
{
    if (!m_pending || m_holds > 0 || (m_busyWhile && m_busyWhile()) || !m_following)
        return;
    // An action waiting for the database runs the event loop: the window's
    // reading would start beside it. It reads once the action is through.
    if (Tdm::operatorWaiting()) {
        QTimer::singleShot(50, this, &ChangeFollower::readPending);
        return;
    }
    const kolv::Tables tables = std::exchange(m_pending, {});
    try {
        m_readAgain(tables);
    } catch (const StationError &) {
        m_pending |= tables;
    }
}

ChangeFollower::Hold::Hold(ChangeFollower &follower) : m_follower(follower)
{
    ++m_follower.m_holds;
}

ChangeFollower::Hold::~Hold()
{
    if (--m_follower.m_holds == 0)
        m_follower.readSoon();
}
