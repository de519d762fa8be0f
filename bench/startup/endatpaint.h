// How both programs of the start-up benchmark end: at once, without tearing
// down, as soon as a status bar label has painted with a text (after the
// paint, not at its start). Header only and on Qt Widgets alone, so that the
// baseline program links nothing else.
#pragma once

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

class EndAtPaint : public QObject
{
public:
    explicit EndAtPaint(QLabel *label) : m_label(label) { label->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint && !m_label->text().isEmpty())
            QTimer::singleShot(0, [] {
                std::fflush(stdout);
                std::_Exit(0);
            });
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel *m_label;
};
