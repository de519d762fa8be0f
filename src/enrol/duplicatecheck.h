// The duplicate-finger check as the station runs it: the installation's
// stored templates (table Fingerdata) prepared once and kept in memory, kept
// current as templates are stored, moved, renumbered and deleted (by this
// station or any other program), and a new finger compared with all of them.
//
// Threads. The table is read on the calling thread (the data module's); the
// preparation of templates and the comparisons run on a thread of the check's
// own, so that a window keeps painting. The caller of check() waits for them
// with the event loop running for everything but the operator's input, and
// after a second a notice on the window in front says what the station does
// (ui/workwait). Templates of other formats than 0 are converted by the module
// library on that thread; the conversion waits while a capture holds the
// library, so a caller must not check while it keeps a capture waiting for a
// finger (the verification test's background use is ended first).
//
// Keeping current. The change watch tells of every commit; after one that may
// have touched Fingerdata the next check (or prepareAhead) reads the table
// again and prepares only templates whose contents it has not seen; one found
// under another number or finger keeps its prepared form (StoredFingers).
// Without a change the table is not read at all.
#pragma once

#include "data/kolvtables.h"
#include "match/fingerindex.h"
#include "match/storedfingers.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class ChangeWatch;
class ModuleLibrary;
class Tdm;

namespace ui {
class WorkWait;
}

namespace enrol {

// Every row of Fingerdata into the reading: number, finger, the format the
// station reads its template in (storedTemplateFormat) and the bytes. Rows
// whose number or finger is not a 32-bit number are counted, not read.
// Throws DbError.
void readStoredFingers(Tdm &dm, match::StoredFingers::Reading &reading);

}  // namespace enrol

class DuplicateCheck : public QObject
{
    Q_OBJECT

public:
    // library converts templates of other formats (null: only format 0 is
    // read); changes tells of commits (null: every check reads the table).
    DuplicateCheck(Tdm &dm, ModuleLibrary *library, ChangeWatch *changes, QObject *parent = nullptr);
    // Stops the thread; a preparation under way is abandoned.
    ~DuplicateCheck() override;

    // Starts bringing the stored fingers up to date without waiting for it:
    // a window that will check soon has opened. Reads the table when it
    // changed. Throws DbError.
    void prepareAhead();

    struct Outcome
    {
        // The stored fingers scoring at least the threshold, best first.
        std::vector<match::FingerHit> hits;
        // Read: the new finger was compared; otherwise why it could not be.
        match::ReadStatus probe = match::ReadStatus::Read;
    };
    // The template (in the data format it was captured or stored in) against
    // every stored finger, those of excludePid left out; the stored fingers
    // are brought up to date first. Throws DbError when the table cannot be
    // read.
    Outcome check(int dataFormat, const QByteArray &templ, int threshold,
                  std::optional<int32_t> excludePid = std::nullopt);

    // How long a wait lasts before its notice shows (tests shorten it).
    void setNoticeAfter(int ms) { m_noticeAfter = ms; }
    // How long a reading of the table may have lasted before the next one
    // announces itself (tests shorten it).
    void setSlowReadingAfter(int ms) { m_slowReadingAfter = ms; }

    // Stored rows at the last reading, those in the index, and those not
    // checked because their template could not be read.
    int storedRows() const { return m_stored.rows(); }
    int fingers() const { return int(m_stored.index().size()); }
    int unread() const { return m_stored.unread(); }
    const match::StoredFingers &stored() const { return m_stored; }
    // Templates prepared and readings of the table since the start: a check
    // after no change prepares nothing and reads nothing.
    int prepared() const { return m_prepared; }
    int readings() const { return m_readings; }

private:
    class Worker;

    // Reads the table when it may have changed and hands what is new to the
    // thread. Throws DbError.
    void refresh();
    void preparationDone(const std::shared_ptr<match::StoredChanges> &changes,
                         const std::shared_ptr<std::vector<match::ReadTemplate>> &prepared);
    void wake();

    Tdm &m_dm;
    ModuleLibrary *m_library;
    QPointer<ChangeWatch> m_changes;
    match::StoredFingers m_stored;

    bool m_stale = true;
    // The watch's count of changes to the templates at the last reading.
    quint64 m_templateChanges = 0;
    bool m_preparing = false;
    bool m_searching = false;
    ui::WorkWait *m_wait = nullptr;
    int m_noticeAfter;
    int m_slowReadingAfter = 300;
    // How long the last reading of the table took, or -1 before the first.
    qint64 m_lastReadingMs = -1;
    // The preparation under way, for the notice.
    std::atomic<int> m_preparedSoFar{0};
    int m_toPrepare = 0;
    int m_prepared = 0;
    int m_readings = 0;
    // Last, so that it ends first: its tasks use the members above (the
    // count of prepared rows, the index) until the thread has left them.
    std::unique_ptr<Worker> m_worker;
};
