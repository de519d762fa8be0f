// The errors that end an operator's action. The action's boundary (guard.h)
// shows the text; what the action wrote so far is rolled back.
#pragma once

#include <QString>
#include <stdexcept>

class StationError : public std::runtime_error
{
public:
    explicit StationError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};
