// The operator's side of waiting for the data thread (DataWaiter): the
// windows keep painting and can be moved, the mouse pointer shows that the
// station is busy, the operator's input to the windows waits, and once the
// wait has lasted a moment a notice on the window in front says what the
// station waits for and since when, with "Abbrechen" to give up: a read is
// dropped, a write rolled back (the data module then says so).
#pragma once

#include "data/datawaiter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QEventLoop;
#include <QFrame>
class QLabel;
class QPushButton;

namespace ui {

class DatabaseWait : public QObject, public DataWaiter
{
public:
    static constexpr int noticeAfterMs = 300;

    DatabaseWait() = default;
    ~DatabaseWait() override;
    DatabaseWait(const DatabaseWait &) = delete;
    DatabaseWait &operator=(const DatabaseWait &) = delete;

    void wait(const Wait &wait) override;
    void wake() override;

    // The notice while it shows, else null; its button is "Abbrechen".
    QFrame *notice() const { return static_cast<QFrame *>(m_notice.data()); }
    // Its text after SECONDS of waiting for WHAT.
    static QString noticeText(int seconds, const QString &what);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNotice(const Wait &wait, qint64 elapsedMs);
    void removeNotice();

    std::vector<QEventLoop *> m_loops;
    // A QFrame; held as a widget, since the event filter meets it while it
    // is being destroyed, no longer a frame.
    QPointer<QWidget> m_notice;
    QLabel *m_text = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_cancelled = false;
};

}  // namespace ui
