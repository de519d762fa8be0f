#include "enrol/duplicatecheck.h"

#include "data/changewatch.h"
#include "data/dberror.h"
#include "data/kolvinstallation.h"
#include "data/tdm.h"
#include "module/modulelibrary.h"
#include "module/templateheader.h"
#include "ui/workwait.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace {

// The library's conversion for the formats it converts, asked once per
// format and task; format 0 is read without it.
class Conversions
{
public:
    explicit Conversions(ModuleLibrary *library) : m_library(library) {}

    match::TemplateConversion forFormat(int format)
    {
        if (!m_library || format <= 0)
            return {};
        auto known = m_converts.find(format);
        if (known == m_converts.end())
            known = m_converts.emplace(format, m_library->canReadFormat(format)).first;
        if (!known->second)
            return {};
        ModuleLibrary *library = m_library;
        return [library](int dataFormat, const QByteArray &in, QByteArray *out) {
            return library->ConvertTemplate(dataFormat, in, out);
        };
    }

private:
    ModuleLibrary *m_library;
    std::map<int, bool> m_converts;
};

QString preparingText(int done, int total)
{
    return QStringLiteral("Die gespeicherten Finger werden für die Prüfung auf doppelte Finger vorbereitet:\n"
                          "%1 von %2")
        .arg(done)
        .arg(total);
}

QString readingText()
{
    return QStringLiteral("Die gespeicherten Finger werden für die Prüfung auf doppelte Finger gelesen …");
}

QString comparingText(int fingers)
{
    return QStringLiteral("Der Finger wird mit %1 gespeicherten Fingern verglichen …").arg(fingers);
}

}  // namespace

namespace enrol {

void readStoredFingers(Tdm &dm, match::StoredFingers::Reading &reading, const std::function<bool()> &stopped)
{
    struct Stopped
    {};
    // One select of every row, on a server in binary form (half the bytes of
    // the hex text); the reading keeps only what it has not seen.
    Tdm::Read read{QStringLiteral("select PID,FID,Datatype,fdata from Fingerdata"),
                   {},
                   [&](const RowReader &row) {
                       if (stopped && stopped())
                           throw Stopped();
                       int32_t pid = 0, fid = 0;
                       if (!row.int32(0, pid) || !row.int32(1, fid)) {
                           reading.addUnkeyed();
                           return;
                       }
                       QVariant dataType;
                       int32_t type = 0;
                       if (row.int32(2, type))
                           dataType = type;
                       else if (!row.isNull(2))
                           dataType = row.text(2);
                       const QByteArrayView bytes = row.bytes(3);
                       const int format =
                           module::storedTemplateFormat(dataType, QByteArray::fromRawData(bytes.data(), bytes.size()));
                       reading.add(pid, fid, format, bytes);
                   },
                   true};
    try {
        dm.readTogether({read});
    } catch (const Stopped &) {
        throw DbError(QStringLiteral("Das Lesen der gespeicherten Finger wurde abgebrochen."));
    }
}

}  // namespace enrol

// One task at a time, in the order given; each start is a semaphore release,
// so that none is lost. The thread holds the check's own connection to the
// installation: made on the thread at its first use, used only there, and
// closed there when the thread ends (a connection belongs to the thread that
// opened it).
class DuplicateCheck::Worker : public QThread
{
public:
    Worker()
    {
        static std::atomic<int> count{0};
        m_connectionName = QStringLiteral("duplicatecheck-%1").arg(++count);
    }
    ~Worker() override
    {
        requestInterruption();
        m_start.release();
        wait();
    }

    void post(std::function<void()> task)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_start.release();
        if (!isRunning())
            start(QThread::LowPriority);
    }

    // On the thread only: the connection to the installation whose
    // dictionary is DICTIONARY, made anew when another one is named.
    // The operator's login: a password the operator typed is needed here
    // too, as the station never stores one.
    Tdm &connection(const QString &dictionary, const kolv::SignIn &signIn)
    {
        if (!m_dm || m_dm->connectionPath() != dictionary || m_signIn.user != signIn.user ||
            m_signIn.password != signIn.password) {
            m_dm.reset();
            m_dm = std::make_unique<Tdm>(m_connectionName);
            m_dm->setConnectionPath(dictionary);
            if (!signIn.user.isEmpty() || !signIn.password.isEmpty())
                m_dm->setSignIn(signIn);
            m_signIn = signIn;
        }
        return *m_dm;
    }

protected:
    void run() override
    {
        while (!isInterruptionRequested()) {
            m_start.acquire();
            if (isInterruptionRequested())
                break;
            std::function<void()> task;
            {
                QMutexLocker lock(&m_mutex);
                if (m_tasks.empty())
                    continue;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
        m_dm.reset();
    }

private:
    QSemaphore m_start;
    QMutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    QString m_connectionName;
    std::unique_ptr<Tdm> m_dm;
    kolv::SignIn m_signIn;
};

DuplicateCheck::DuplicateCheck(Tdm &dm, ModuleLibrary *library, ChangeWatch *changes, QObject *parent)
    : QObject(parent), m_dm(dm), m_library(library), m_changes(changes), m_noticeAfter(ui::WorkWait::noticeAfterMs),
      m_worker(std::make_unique<Worker>())
{}

DuplicateCheck::~DuplicateCheck()
{
    // The thread stops between two rows of a reading or a preparation and
    // is gone, its connection closed, before any member it uses is.
    m_worker.reset();
}

void DuplicateCheck::prepareAhead()
{
    refresh();
}

void DuplicateCheck::prepareAtStartUp(bool watchLooked)
{
    if (m_changes && watchLooked && !m_preparing)
        m_templateChanges = m_changes->changesTo(kolv::Table::Templates);
    refresh(false);
    if (watchLooked && m_preparing)
        m_unwatched = false;
}

void DuplicateCheck::refresh(bool look)
{
    // The operator's connection first: it tells at once when the server
    // cannot be reached (the thread's own would wait for its connection
    // attempt), and the watch looks only on an open connection. The watch
    // then looks: it compares its later looks with a state no older than
    // this reading, and what it found pending is heard now. At start-up the
    // status tick has just found the database usable: no call is carried to
    // the data thread from the tick's answer for it.
    if (look)
        m_dm.open();
    if (m_changes && look) {
        m_changes->checkNow();
        // Counted by the watch as it tells, so that a change it told just
        // now on its own thread counts here before its signal arrives.
        const quint64 changes = m_changes->changesTo(kolv::Table::Templates);
        if (changes != m_templateChanges)
            m_stale = true;
        m_templateChanges = changes;
        // A reading made before the watch looked is read again now that it
        // has: what it saw first is known, so only changes are prepared.
        if (m_unwatched && !m_preparing) {
            m_unwatched = false;
            m_stale = true;
        }
    } else if (!m_changes) {
        m_stale = true;
    }
    if (!m_stale || m_preparing || m_searching)
        return;
    m_unwatched = m_changes && !look;
    // Cleared first, so that a change told while the rows come counts for
    // the next reading; set again when this one fails (the server blinked, a
    // lock, the statement limit), so that the next check reads the table
    // again even if no further change is told.
    m_stale = false;
    m_preparing = true;
    m_reading = true;
    m_preparedSoFar = 0;
    m_toPrepare = 0;
    m_failedReading = 0;
    const quint64 number = ++m_posted;
    const QString dictionary = m_dm.connectionPath();
    const kolv::SignIn signIn = m_dm.signIn();
    m_worker->post([this, dictionary, signIn, number] { readAndPrepare(dictionary, signIn, number); });
}

void DuplicateCheck::readAndPrepare(const QString &dictionary, const kolv::SignIn &signIn, quint64 number)
{
    // The stored fingers do not change while this runs: they change only in
    // preparationDone, after it, and no search runs meanwhile (one task at a
    // time on this thread).
    const auto stopped = [] { return QThread::currentThread()->isInterruptionRequested(); };
    match::StoredFingers::Reading reading(m_stored);
    try {
        enrol::readStoredFingers(m_worker->connection(dictionary, signIn), reading, stopped);
    } catch (const StationError &e) {
        if (stopped())
            return;
        const QString error = e.text();
        QMetaObject::invokeMethod(
            this, [this, error, number] { readingFailed(error, number); }, Qt::QueuedConnection);
        return;
    }
    auto changes = std::make_shared<match::StoredChanges>(reading.finish());
    m_toPrepare = int(changes->toPrepare.size());
    m_reading = false;
    auto prepared = std::make_shared<std::vector<match::ReadTemplate>>();
    prepared->reserve(changes->toPrepare.size());
    Conversions conversions(m_library);
    for (const match::StoredRow &row : changes->toPrepare) {
        if (stopped())
            return;
        prepared->push_back(match::readTemplate(row.format, row.bytes, conversions.forFormat(row.format)));
        ++m_preparedSoFar;
    }
    QMetaObject::invokeMethod(
        this, [this, changes, prepared] { preparationDone(changes, prepared); }, Qt::QueuedConnection);
}

void DuplicateCheck::preparationDone(const std::shared_ptr<match::StoredChanges> &changes,
                                     const std::shared_ptr<std::vector<match::ReadTemplate>> &prepared)
{
    ++m_readings;
    m_stored.apply(*changes, std::move(*prepared));
    m_prepared += int(changes->toPrepare.size());
    m_preparing = false;
    m_reading = false;
    wake();
}

void DuplicateCheck::readingFailed(const QString &error, quint64 number)
{
    m_stale = true;
    m_preparing = false;
    m_reading = false;
    m_failedReading = number;
    m_failure = error;
    wake();
}

void DuplicateCheck::wake()
{
    if (m_wait)
        m_wait->wake();
}

DuplicateCheck::Outcome DuplicateCheck::check(int dataFormat, const QByteArray &templ, int threshold,
                                              std::optional<int32_t> excludePid)
{
    // Readings handed to the thread before this check: one of them that
    // fails is read again, as asked now; one of the check's own that fails
    // ends it with the reason.
    const quint64 before = m_posted;
    // Its two looks (before and after a preparation that was under way) are
    // one; so are the looks of the checks of one action.
    const ChangeWatch::Action action;
    refresh();
    ui::WorkWait wait(
        [this] {
            if (m_reading)
                return readingText();
            return m_preparing ? preparingText(m_preparedSoFar, m_toPrepare)
                               : comparingText(int(m_stored.index().size()));
        },
        m_noticeAfter);
    m_wait = &wait;
    struct Release
    {
        DuplicateCheck &check;
        ~Release()
        {
            check.m_wait = nullptr;
            check.m_searching = false;
        }
    } release{*this};
    wait.wait([this] { return !m_preparing; });
    if (m_failedReading > before)
        throw DbError(m_failure);
    // A preparation started ahead may have begun before the latest commits,
    // or failed.
    refresh();
    wait.wait([this] { return !m_preparing; });
    if (m_failedReading)
        throw DbError(m_failure);

    // The index stays as it is until the comparison is done: no reading
    // starts while m_searching holds, and none was under way.
    m_searching = true;
    auto outcome = std::make_shared<Outcome>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    const match::FingerIndex *index = &m_stored.index();
    ModuleLibrary *library = m_library;
    m_worker->post([this, outcome, done, index, library, dataFormat, templ, threshold, excludePid] {
        Conversions conversions(library);
        match::ReadTemplate probe = match::readTemplate(dataFormat, templ, conversions.forFormat(dataFormat));
        if (probe.status == match::ReadStatus::Read)
            outcome->hits = index->search(match::FingerProbe(std::move(probe.finger)), threshold, excludePid);
        else
            outcome->probe = probe.status;
        *done = true;
        QMetaObject::invokeMethod(
            this, [this] { wake(); }, Qt::QueuedConnection);
    });
    wait.wait([&] { return done->load(); });
    return std::move(*outcome);
}
