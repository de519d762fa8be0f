/*
 * Opens a named Qt SQL connection to the server on a thread of its own, so the thread that asks is
 * not held up while it signs in, and then gives the connection's driver to that asking thread. The
 * shared State, guarded by its mutex, carries the result from the worker: wait() blocks until the
 * worker has set finished, take() then yields the connection or the error text, and the destructor
 * closes and removes a connection that was handed over but never taken.
 */
#include "data/serverconnect.h"

#include <QSqlDriver>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <thread>

struct ServerConnectAttempt::State
{
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    bool handedOver = false;
    bool taken = false;
    QString name;
    QString error;
    kolv::SignInFailure signInFailure;
    QThread *owner = nullptr;
    std::thread thread;
};

ServerConnectAttempt::ServerConnectAttempt(const kolv::Dictionary &dictionary, const QString &name, int lockTimeoutMs,
                                           const std::function<void(QSqlDatabase &)> &prepare,
                                           const std::function<void()> &finished, const kolv::SignIn &signIn)
    : m_state(std::make_shared<State>())
{
    m_state->name = name;
    m_state->owner = QThread::currentThread();
    // Every argument is captured by value, since the constructor's references end before the
    // worker does.
    m_state->thread = std::thread([state = m_state, dictionary, lockTimeoutMs, prepare, finished, signIn] {
        kolv::SignInFailure signInFailure;
        QString error = kolv::openConnection(dictionary, state->name, lockTimeoutMs, signIn, &signInFailure);
        bool handedOver = false;
        {
            QSqlDatabase db = QSqlDatabase::database(state->name, false);
            if (error.isEmpty() && prepare)
                prepare(db);
            // prepare runs here, on the worker, before the handover; an open connection is the
            // only case that is handed over.
            if (error.isEmpty() && db.isOpen()) {
                // No handle to the connection may stay on this thread: the
                // driver belongs to the owner from here on.
                db.driver()->moveToThread(state->owner);
                handedOver = true;
            } else {
                if (error.isEmpty())
                    error = QStringLiteral("Die Verbindung endete, bevor sie benutzt werden konnte.");
                db.close();
            }
        }
        // A failed attempt removes its connection name at once, so nothing of it is left for the
        // owner.
        if (!handedOver)
            QSqlDatabase::removeDatabase(state->name);
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->error = error;
            state->signInFailure = signInFailure;
            state->handedOver = handedOver;
            state->finished = true;
        }
        // Notified after the lock is released; the finished callback runs on the worker thread,
        // after the outcome is published.
        state->ended.notify_all();
        if (finished)
            finished();
    });
}

ServerConnectAttempt::~ServerConnectAttempt()
{
    wait();
    // Joined after waiting, because the worker may still be inside the finished callback.
    m_state->thread.join();
    if (m_state->handedOver && !m_state->taken) {
        QSqlDatabase::database(m_state->name, false).close();
        QSqlDatabase::removeDatabase(m_state->name);
    }
}

bool ServerConnectAttempt::finished() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->finished;
}

void ServerConnectAttempt::wait()
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->ended.wait(lock, [this] { return m_state->finished; });
}

QSqlDatabase ServerConnectAttempt::take(QString *error, kolv::SignInFailure *signInFailure)
{
    wait();
    if (signInFailure)
        *signInFailure = m_state->signInFailure;
    // error is written only on this path, so it must not be null when the connection can fail.
    if (!m_state->handedOver) {
        *error = m_state->error;
        return {};
    }
    m_state->taken = true;
    return QSqlDatabase::database(m_state->name, false);
}
