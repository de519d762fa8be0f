// What the installation's programs commit, for a window that shows stored
// rows: followed while the window is shown (from before it reads), gathered
// while the window is busy (one of its handlers runs, its dialogs and
// questions included, or a menu of it is open) and handed to the window's
// reading as soon as it may read again, so that a chosen menu item or a
// running action never moves to another row.
//
// It also keeps, table by table, how far the window's rows are current (the
// watch's count of changes told when its last reading of the table began),
// so that a window shown again reads only what changed while it was hidden,
// and a change it has read already is not read again when its news arrives.
#pragma once

#include "data/changewatch.h"
#include "data/kolvtables.h"

#include <QObject>
#include <QPointer>
#include <functional>

class ChangeWatch;
class QWidget;

class ChangeFollower : public QObject
{
    Q_OBJECT

public:
    // Belongs to window and follows its showing and hiding. readAgain reads
    // the tables again; where it throws a StationError, the tables are kept
    // for the next change or action (no message in the middle of the
    // operator's work: the status bar tells of a lost connection). Without
    // a watch nothing is followed.
    ChangeFollower(QWidget &window, ChangeWatch *watch, std::function<void(kolv::Tables)> readAgain);
    ~ChangeFollower() override;

    // The window is busy also while this says so; readSoon() when it ends.
    void setBusyWhile(std::function<bool()> busy);

    // Holds back reading again for its lifetime; the end of the last one
    // reads what came meanwhile.
    class Hold
    {
    public:
        explicit Hold(ChangeFollower &follower);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        ChangeFollower &m_follower;
    };

    // At the window's showing (the follower has looked just before): the
    // tables that changed since the window last read them; all of them the
    // first time, and when the watch could not be sure. The window reads
    // those and calls shownCurrent() once that reading succeeded.
    kolv::Tables changedSinceRead() const;
    void shownCurrent();

    // A write found the view out of date: everything is read again.
    void staleSeen();
    // Reads what is pending from the event loop, if the window may then.
    void readSoon();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void take(kolv::Tables tables);
    void readPending();

    QPointer<ChangeWatch> m_watch;
    std::function<void(kolv::Tables)> m_readAgain;
    std::function<bool()> m_busyWhile;
    // Which of tables have been told more often than the window has read them.
    kolv::Tables changedAfter(const ChangeWatch::Counts &read, kolv::Tables tables) const;

    kolv::Tables m_pending;
    ChangeWatch::Counts m_atShow{};   // the watch's counts when the window was shown
    ChangeWatch::Counts m_current{};  // by table: the counts the window's rows reflect
    bool m_everRead = false;
    bool m_sure = false;  // the look at the showing compared
    int m_holds = 0;
    bool m_following = false;
};
