/*
 * Runs an operator action and turns any exception it throws into a message to the operator, so the
 * caller gets true or false instead.
 */
#include "ui/guard.h"

#include "data/presumptions.h"
#include "ui/operatorui.h"

#include <QString>
#include <exception>

bool ui::guarded(OperatorUi &ui, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const std::exception &e) {
        ui.message(QString::fromUtf8(e.what()));
    } catch (...) {
        // An exception not derived from std::exception has no text of its own, so a fixed German
        // one is shown.
        ui.message(QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}

bool ui::guarded(OperatorUi &ui, const std::function<void()> &action,
                 const std::function<void(const StaleViewError &)> &onStale)
{
    try {
        action();
        // Listed before the std::exception handler, because handlers are tried in order.
        return true;
    } catch (const StaleViewError &e) {
        // First, so that the window no longer claims what failed while the
        // operator reads the message.
        if (onStale)
            onStale(e);
        // The stale error's own text() is shown, not what().
        ui.message(e.text());
        return false;
    } catch (const std::exception &e) {
        ui.message(QString::fromUtf8(e.what()));
    } catch (...) {
        ui.message(QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}
