// The duplicate-finger check as the station runs it: the installation's
// stored templates (table Fingerdata) prepared once and kept in memory, kept
// current as templates are stored, moved, renumbered and deleted (by this
// station or any other program), and a new finger compared with all of them.
//
// Threads. The check has a thread of its own with a database connection of
// its own, made, used and closed on that thread: it reads the table there,
// prepares the templates and compares, so that the operator's thread neither
// reads nor prepares and the stored fingers can be made ready in the
// background from start-up (prepareAhead). The caller of check() waits for
// work still under way with the event loop running for everything but the
// operator's input, and after a second a notice on the window in front says
// what the station does (ui/workwait). Templates of other formats than 0 are
// converted by the module library on that thread; the conversion waits while
// a capture holds the library, so a caller must not check while it keeps a
// capture waiting for a finger (the verification test's background use is
// ended first).
//
// Keeping current. The change watch tells of every commit; after one that may
// have touched Fingerdata the next check (or prepareAhead) reads the table
// again and prepares only templates whose contents it has not seen; one found
// under another number or finger keeps its prepared form (StoredFingers).
// Without a change the table is not read at all.
#pragma once

#include "data/kolvtables.h"
#include "data/serversignin.h"
#include "match/fingerindex.h"
#include "match/storedfingers.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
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
// whose number or finger is not a 32-bit number are counted, not read. On a
// server the rows come in binary form. Throws DbError; whatever STOPPED
// throws once it returns true (asked every row).
void readStoredFingers(Tdm &dm, match::StoredFingers::Reading &reading, const std::function<bool()> &stopped = {});

}  // namespace enrol

class DuplicateCheck : public QObject
{
    Q_OBJECT

public:
    // dm: the operator's data module, which names the installation (its
    // connection is not used for the reading); library converts templates
    // of other formats (null: only format 0 is read); changes tells of
    // commits (null: every check reads the table).
    DuplicateCheck(Tdm &dm, ModuleLibrary *library, ChangeWatch *changes, QObject *parent = nullptr);
    // Stops the thread; a reading or preparation under way is abandoned, and
    // the thread's connection closed.
    ~DuplicateCheck() override;

    // Starts bringing the stored fingers up to date on the check's thread
    // without waiting for it: at start-up, and when a window that will check
    // soon opens. Reads the table when it changed. A reading that fails
    // there is told to nobody; the next check reads again. Throws DbError
    // (UnreachableError at once while the server cannot be reached).
    void prepareAhead();
    // The same at start-up, right after the change watch's first look on
    // its own thread (watchLooked: that look compared, so the watch tells
    // every commit after this reading began), without a call of its own to
    // the data thread. Where the watch did not look, what this reading found
    // is confirmed by the next prepareAhead or check, which looks and then
    // reads the table once more (preparing only what changed meanwhile).
    void prepareAtStartUp(bool watchLooked);
    // Whether a reading or preparation is under way.
    bool preparing() const { return m_preparing; }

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
    // read (a reading started ahead that failed is tried again first).
    Outcome check(int dataFormat, const QByteArray &templ, int threshold,
                  std::optional<int32_t> excludePid = std::nullopt);

    // How long a wait lasts before its notice shows (tests shorten it).
    void setNoticeAfter(int ms) { m_noticeAfter = ms; }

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

    // Has the thread read the table and prepare what is new when it may have
    // changed. Throws DbError.
    void refresh(bool look = true);
    // On the thread: one reading and the preparation of what it found.
    void readAndPrepare(const QString &dictionary, const kolv::SignIn &signIn, quint64 number);
    void preparationDone(const std::shared_ptr<match::StoredChanges> &changes,
                         const std::shared_ptr<std::vector<match::ReadTemplate>> &prepared);
    void readingFailed(const QString &error, quint64 number);
    void wake();

    Tdm &m_dm;
    ModuleLibrary *m_library;
    QPointer<ChangeWatch> m_changes;
    match::StoredFingers m_stored;

    bool m_stale = true;
    // The last reading was made without the watch's look: changes committed
    // before the watch's next look may have been missed.
    bool m_unwatched = false;
    // The watch's count of changes to the templates at the last reading.
    quint64 m_templateChanges = 0;
    bool m_preparing = false;
    bool m_searching = false;
    ui::WorkWait *m_wait = nullptr;
    int m_noticeAfter;
    // The readings handed to the thread so far; the last one that failed,
    // with the reason (0: the last reading did not fail).
    quint64 m_posted = 0;
    quint64 m_failedReading = 0;
    QString m_failure;
    // The work under way, for the notice: reading, then preparing.
    std::atomic<bool> m_reading{false};
    std::atomic<int> m_preparedSoFar{0};
    std::atomic<int> m_toPrepare{0};
    int m_prepared = 0;
    int m_readings = 0;
    // Last, so that it ends first: its tasks use the members above (the
    // count of prepared rows, the stored fingers) until the thread has left
    // them.
    std::unique_ptr<Worker> m_worker;
};
