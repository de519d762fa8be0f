#include "enrol/duplicatecheck.h"

#include "data/changewatch.h"
#include "data/kolvinstallation.h"
#include "data/tdm.h"
#include "module/modulelibrary.h"
#include "module/templateheader.h"
#include "ui/workwait.h"

#include <QElapsedTimer>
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

void readStoredFingers(Tdm &dm, match::StoredFingers::Reading &reading)
{
    // One select of every row; the reading keeps only what it has not seen.
    dm.forEachTypedRow(QStringLiteral("select PID,FID,Datatype,fdata from Fingerdata"), {}, [&](const RowReader &row) {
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
        const int format = module::storedTemplateFormat(dataType, QByteArray::fromRawData(bytes.data(), bytes.size()));
        reading.add(pid, fid, format, bytes);
    });
}

}  // namespace enrol

// One task at a time, in the order given; each start is a semaphore release,
// so that none is lost.
class DuplicateCheck::Worker : public QThread
{
public:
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

protected:
    void run() override
    {
        for (;;) {
            m_start.acquire();
            if (isInterruptionRequested())
                return;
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
    }

private:
    QSemaphore m_start;
    QMutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};

DuplicateCheck::DuplicateCheck(Tdm &dm, ModuleLibrary *library, ChangeWatch *changes, QObject *parent)
    : QObject(parent), m_dm(dm), m_library(library), m_changes(changes), m_noticeAfter(ui::WorkWait::noticeAfterMs),
      m_worker(std::make_unique<Worker>())
{}

DuplicateCheck::~DuplicateCheck()
{
    // The thread stops between two rows of a preparation and is gone before
    // any member it uses is.
    m_worker.reset();
}

void DuplicateCheck::prepareAhead()
{
    refresh();
}

void DuplicateCheck::refresh()
{
    // The watch looks first: it then compares its later looks with a state
    // no older than this reading, and what it found pending is heard now.
    if (m_changes) {
        m_changes->checkNow();
        // Counted by the watch as it tells, so that a change it told just
        // now on its own thread counts here before its signal arrives.
        const quint64 changes = m_changes->changesTo(kolv::Table::Templates);
        if (changes != m_templateChanges)
            m_stale = true;
        m_templateChanges = changes;
    } else {
        m_stale = true;
    }
    if (!m_stale || m_preparing || m_searching)
        return;
    match::StoredFingers::Reading reading(m_stored);
    {
        // The table is read here, on the operator's thread, where no event
        // loop runs while the rows come. When the last reading took long (a
        // large site, a distant server), and on a server before the first,
        // the notice says what happens before it starts.
        std::optional<ui::WorkWait> notice;
        m_dm.open();  // the engine is known once connected
        if (m_lastReadingMs >= m_slowReadingAfter || (m_lastReadingMs < 0 && m_dm.engine() == kolv::Engine::Server)) {
            notice.emplace([] { return readingText(); }, 0);
            notice->showNow();
        }
        QElapsedTimer took;
        took.start();
        // Cleared first, so that a change told while the rows come counts for
        // the next reading; set again when this one fails (the server
        // blinked, a lock, the statement limit), so that the next check reads
        // the table again even if no further change is told.
        m_stale = false;
        try {
            enrol::readStoredFingers(m_dm, reading);
        } catch (...) {
            m_stale = true;
            throw;
        }
        m_lastReadingMs = took.elapsed();
    }
    ++m_readings;
    auto changes = std::make_shared<match::StoredChanges>(reading.finish());
    if (changes->toPrepare.empty()) {
        m_stored.apply(*changes, {});
        return;
    }
    m_preparing = true;
    m_toPrepare = int(changes->toPrepare.size());
    m_preparedSoFar = 0;
    ModuleLibrary *library = m_library;
    m_worker->post([this, changes, library] {
        auto prepared = std::make_shared<std::vector<match::ReadTemplate>>();
        prepared->reserve(changes->toPrepare.size());
        Conversions conversions(library);
        for (const match::StoredRow &row : changes->toPrepare) {
            if (QThread::currentThread()->isInterruptionRequested())
                return;
            prepared->push_back(match::readTemplate(row.format, row.bytes, conversions.forFormat(row.format)));
            ++m_preparedSoFar;
        }
        QMetaObject::invokeMethod(
            this, [this, changes, prepared] { preparationDone(changes, prepared); }, Qt::QueuedConnection);
    });
}

void DuplicateCheck::preparationDone(const std::shared_ptr<match::StoredChanges> &changes,
                                     const std::shared_ptr<std::vector<match::ReadTemplate>> &prepared)
{
    m_stored.apply(*changes, std::move(*prepared));
    m_prepared += int(changes->toPrepare.size());
    m_preparing = false;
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
    refresh();
    ui::WorkWait wait(
        [this] {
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
    // A preparation started ahead may have begun before the latest commits.
    refresh();
    wait.wait([this] { return !m_preparing; });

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
