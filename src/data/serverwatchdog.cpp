/*
 * Keeps one table of armed sockets with deadlines for the whole process, and one background thread
 * that shuts each socket down once its deadline passes. ServerWait arms its socket when built,
 * renew gives the entry the whole limit again, and end (also run by the destructor) removes the
 * entry and reports whether the thread had shut the socket down. Every access to the table goes
 * through one mutex. Each arm takes a fresh ticket from a counter, so a ticket already disarmed is
 * not handed out again.
 */
#include "data/serverwatchdog.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace data {

namespace {

using Clock = std::chrono::steady_clock;

// One thread for the whole process: it sleeps until the earliest deadline of
// the armed sockets and shuts down each whose deadline has passed. Arming
// and renewing only take the mutex; the thread is woken only when a deadline
// comes earlier than the one it sleeps towards, so that the rows of a long
// select cost no wake-ups.
class Watchdog
{
public:
    static Watchdog &instance()
    {
        static Watchdog watchdog;
        return watchdog;
    }

    unsigned long long arm(int socket, int limitMs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The thread starts under the lock on the first arm, so a process that never waits on a
        // server starts none.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        const unsigned long long ticket = ++m_lastTicket;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        m_armed[ticket] = {socket, deadline, false};
        // Example: the thread sleeps towards a deadline 5 s away; a socket armed now for 2000 ms
        // comes earlier, so the thread is woken to sleep anew, while one due in 8 s waits for the
        // thread's next pass.
        if (deadline < m_wakeAt)
            m_wake.notify_one();
        return ticket;
    }

    void renew(unsigned long long ticket, int limitMs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_armed.find(ticket);
        // A fired entry keeps its deadline because its socket is already shut down. Renewing never
        // wakes the thread: a later deadline cannot make it wake too late, it only finds the entry
        // not yet due and sleeps again.
        if (it != m_armed.end() && !it->second.fired)
            it->second.deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    }

    bool disarm(unsigned long long ticket)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_armed.find(ticket);
        if (it == m_armed.end())
            return false;
        // Read before erasing, so end learns whether the shutdown happened; an unknown ticket
        // counts as not fired.
        const bool fired = it->second.fired;
        m_armed.erase(it);
        return fired;
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set and notified under the lock, so run cannot miss the wake-up between its check of
            // m_stop and its wait; the join then happens outside the lock, which run needs in
            // order to leave.
            m_stop = true;
            m_wake.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    struct Armed
    {
        int socket;
        Clock::time_point deadline;
        bool fired;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            const Clock::time_point now = Clock::now();
            // Worked out afresh on each pass as the earliest deadline not yet fired; fired entries
            // stay in the map until disarmed and are skipped.
            m_wakeAt = Clock::time_point::max();
            for (auto &[ticket, armed] : m_armed) {
                if (armed.fired)
                    continue;
                if (armed.deadline <= now) {
                    armed.fired = true;
#ifdef Q_OS_WIN
                    ::shutdown(SOCKET(armed.socket), SD_BOTH);
#else
                    ::shutdown(armed.socket, SHUT_RDWR);
#endif
                } else if (armed.deadline < m_wakeAt) {
                    m_wakeAt = armed.deadline;
                }
            }
            // With nothing due, the thread waits until an arm notifies; an early or spurious
            // wake-up only costs one more scan of the map.
            if (m_wakeAt == Clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, m_wakeAt);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<unsigned long long, Armed> m_armed;
    Clock::time_point m_wakeAt = Clock::time_point::max();
    unsigned long long m_lastTicket = 0;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace

ServerWait::ServerWait(int socket, int limitMs) : m_limitMs(limitMs)
{
    // A negative socket leaves m_ticket at 0, so renew and end then do nothing.
    if (socket >= 0)
        m_ticket = Watchdog::instance().arm(socket, limitMs);
}

ServerWait::~ServerWait()
{
    end();
}

void ServerWait::renew()
{
    if (m_ticket)
        Watchdog::instance().renew(m_ticket, m_limitMs);
}

bool ServerWait::end()
{
    if (m_ticket) {
        // Combined with the earlier result so that a second end, after the ticket is cleared,
        // still reports the shutdown.
        m_fired = Watchdog::instance().disarm(m_ticket) || m_fired;
        m_ticket = 0;
    }
    return m_fired;
}

}  // namespace data
