// What the installation's programs commit, for a window that shows stored
// rows: followed while the window is shown (from before it reads), gathered
// while the window is busy (one of its handlers runs, its dialogs and
// questions included, or a menu of it is open) and handed to the window's
// reading as soon as it may read again, so that a chosen menu item or a
// running action never moves to another row.
#pragma once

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
    kolv::Tables m_pending;
    int m_holds = 0;
    bool m_following = false;
};
