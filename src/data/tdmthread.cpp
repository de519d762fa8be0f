// The data module's own thread: calls carried over from the operator's
// thread and waited for, jobs posted by timers, and the interruption of a
// call the operator gave up on.
#include "data/tdm.h"

#include "data/cancellederror.h"
#include "data/serverconnect.h"
#include "data/tdminternals.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>
#include <libpq-fe.h>
#include <sqlite3.h>

std::atomic<int> Tdm::s_waiting{0};

void Tdm::startThread()
{
    if (m_thread)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("Datenbank"));
    m_thread->start();
    m_context->moveToThread(m_thread);
}

void Tdm::stopThread()
{
    if (!m_thread)
        return;
    // The connection and the attempt end where they live; the context's
    // timer with them.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            m_attempt.reset();
            if (m_retryTimer)
                m_retryTimer->stop();
            close();
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

bool Tdm::offThread() const
{
    return m_thread && QThread::currentThread() != m_thread;
}

void Tdm::carry(const std::function<void()> &work)
{
    if (!offThread()) {
        work();
        return;
    }
    struct Answer
    {
        std::atomic<bool> done{false};
        std::exception_ptr error;
        QSemaphore ended;
    };
    const auto answer = std::make_shared<Answer>();
    // A call carried while another one is waited for (a queued handler the
    // wait's event loop ran) leaves that call's state alone: the waiting
    // call learns from it whether it wrote and was interrupted, and the
    // data thread's lock wait asks it for an "Abbrechen".
    if (s_waiting.load() == 0) {
        m_interrupted = false;
        m_carriedWrite = false;
        m_activity = Reading;
    }
    DataWaiter *waiter = m_waiter;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, &work, answer, waiter] {
            try {
                work();
            } catch (...) {
                answer->error = std::current_exception();
            }
            m_activity = Reading;
            answer->done = true;
            answer->ended.release();
            if (waiter)
                waiter->wake();
        },
        Qt::QueuedConnection);
    ++s_waiting;
    // Most answers come within milliseconds: the caller simply waits for
    // them. Only a longer wait runs the event loop (windows paint, the
    // notice shows), since everything the loop may run meanwhile (timers,
    // queued calls) would find the action half done.
    if (answer->ended.tryAcquire(1, blockingWaitMs)) {
        // Answered.
    } else if (waiter) {
        DataWaiter::Wait wait;
        wait.finished = [answer] { return answer->done.load(); };
        wait.what = [this] {
            switch (m_activity.load()) {
            case WaitingForLock:
                return QStringLiteral("Ein anderes Programm schreibt gerade.");
            case Writing:
                return QStringLiteral("Die Station speichert.");
            default:
                return QStringLiteral("Die Station liest.");
            }
        };
        wait.cancel = [this] { interrupt(); };
        wait.waitedMs = blockingWaitMs;
        waiter->wait(wait);
    } else {
        answer->ended.acquire();
    }
    --s_waiting;
    const bool interrupted = m_interrupted;
    const bool wrote = m_carriedWrite;
    if (!answer->error)
        return;
    if (interrupted) {
        try {
            std::rethrow_exception(answer->error);
        } catch (const CancelledError &) {
            throw;
        } catch (const DbError &e) {
            throw CancelledError(interruptedText(e.text(), wrote), wrote);
        }
    }
    std::rethrow_exception(answer->error);
}

QString Tdm::interruptedText(const QString &failure, bool writing) const
{
    // A commit whose outcome is open keeps its own text: it was already on
    // its way, and the station reports what became of it.
    if (failure.contains(QLatin1String("steht noch nicht fest")) ||
        failure.contains(QLatin1String("ist nicht bekannt")))
        return failure;
    if (!writing)
        return QStringLiteral("Abgebrochen: die Station wartet nicht länger auf die Datenbank.");
    return QStringLiteral("Abgebrochen: die Änderung wurde nicht gespeichert; es ist alles wie zuvor.");
}

void Tdm::post(QObject *context, std::function<void(Tdm &)> job, std::function<void(std::exception_ptr)> done)
{
    if (!m_thread) {
        // A module without a thread of its own: at once, as every call.
        std::exception_ptr error;
        try {
            job(*this);
        } catch (...) {
            error = std::current_exception();
        }
        if (done)
            done(error);
        return;
    }
    QPointer<QObject> receiver(context);
    auto run = [this, receiver, job = std::move(job), done = std::move(done)] {
        std::exception_ptr error;
        try {
            job(*this);
        } catch (...) {
            error = std::current_exception();
        }
        // Through the module's home, whose thread alone reads RECEIVER.
        QMetaObject::invokeMethod(
            m_home.get(),
            [receiver, done, error] {
                if (receiver && done)
                    done(error);
            },
            Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(m_context.get(), std::move(run), Qt::QueuedConnection);
}

void Tdm::interrupt()
{
    m_interrupted = true;
    std::lock_guard<std::mutex> lock(m_interruptible->mutex);
    if (m_interruptible->server) {
        char error[256];
        PQcancel(m_interruptible->server, error, int(sizeof error));
    }
    if (m_interruptible->file)
        sqlite3_interrupt(m_interruptible->file);
}

void Tdm::checkInterrupted() const
{
    if (m_interrupted)
        throw DbError(QStringLiteral("Abgebrochen."));
}

void Tdm::rememberInterruptible()
{
    PGcancel *cancel = nullptr;
    sqlite3 *file = nullptr;
    if (pg_conn *server = serverHandle()) {
        cancel = PQgetCancel(server);
    } else if (m_db.isOpen() && m_db.driver()) {
        const QVariant handle = m_db.driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
            file = *static_cast<sqlite3 *const *>(handle.data());
    }
    m_interruptible->set(cancel, file);
}

bool Tdm::hasUnknownOutcomes() const
{
    if (offThread())
        return const_cast<Tdm *>(this)->call([](Tdm &dm) { return dm.hasUnknownOutcomes(); });
    return !m_unknownOutcomes.empty();
}

void Tdm::terminalsChanged()
{
    if (offThread())
        return call([](Tdm &dm) { dm.terminalsChanged(); });
    m_terminalsStale = true;
}
