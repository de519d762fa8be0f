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
        ui.message(QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}

bool ui::guarded(OperatorUi &ui, const std::function<void()> &action,
                 const std::function<void(const StaleViewError &)> &onStale)
{
    try {
        action();
        return true;
    } catch (const StaleViewError &e) {
        ui.message(e.text());
        if (onStale)
            onStale(e);
        return false;
    } catch (const std::exception &e) {
        ui.message(QString::fromUtf8(e.what()));
    } catch (...) {
        ui.message(QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}
