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
            m_sure = m_watch->follow();
            m_atShow = m_watch->counts();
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

namespace {

// The tables among TABLES whose counts differ between A and B.
kolv::Tables differing(const ChangeWatch::Counts &a, const ChangeWatch::Counts &b, kolv::Tables tables)
{
    kolv::Tables changed;
    for (size_t bit = 0; bit < a.size(); ++bit) {
        const auto table = kolv::Table(1u << bit);
        if ((tables & table) && a[bit] != b[bit])
            changed |= table;
    }
    return changed;
}

}  // namespace

kolv::Tables ChangeFollower::changedAfter(const ChangeWatch::Counts &read, kolv::Tables tables) const
{
    return m_watch ? differing(m_watch->counts(), read, tables) : tables;
}

kolv::Tables ChangeFollower::changedSinceRead() const
{
    if (!m_watch || !m_sure || !m_everRead)
        return kolv::allTables();
    return differing(m_atShow, m_current, kolv::allTables());
}

void ChangeFollower::shownCurrent()
{
    m_current = m_atShow;
    m_everRead = true;
}

void ChangeFollower::take(kolv::Tables tables)
{
    if (!m_following)
        return;
    // News of what the window has read since (at its showing, or with an
    // earlier piece of news) needs no reading.
    if (m_everRead)
        tables = changedAfter(m_current, tables);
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
    // Counted before the reading: what is told while the rows come may be
    // missing from them, and is read again when its news arrives.
    const ChangeWatch::Counts before = m_watch ? m_watch->counts() : ChangeWatch::Counts{};
    try {
        m_readAgain(tables);
    } catch (const StationError &) {
        m_pending |= tables;
        return;
    }
    for (size_t bit = 0; bit < before.size(); ++bit)
        if (tables & kolv::Table(1u << bit))
            m_current[bit] = before[bit];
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
