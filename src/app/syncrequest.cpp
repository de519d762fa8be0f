#include "app/syncrequest.h"

#include "data/clock.h"
#include "data/datetimevalue.h"
#include "data/settingskeys.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "data/trail.h"
#include "module/station.h"
#include "ui/operatorui.h"

#include <cmath>

namespace {

TrailEntry syncEntry(const QDateTime &at)
{
    TrailEntry entry;
    entry.action = TrailAction::SyncRequested;
    entry.details = at.isValid() ? QStringLiteral("für ") + datetimevalue::formatDayMinute(at, QStringLiteral(":"))
                                 : QStringLiteral("sofort");
    return entry;
}

}  // namespace

QDateTime app::nextSyncDateTime(const QDateTime &now, const QDateTime &nowAgain, double syncTime)
{
    const double today = std::trunc(datetimevalue::fromDateTime(now));
    double t = today + datetimevalue::timeOfDay(syncTime);
    // Wall-clock values, compared as the Kolv service compares them.
    if (datetimevalue::fromDateTime(nowAgain) > t)
        t += 1.0;
    // In the time zone of the clock; a time the spring change skips is the
    // first one after it, never "no time" (which would request at once).
    return datetimevalue::toDateTimeIn(t, now);
}

void app::QuorvelKolvGerteupdate1Click(Station &station)
{
    using namespace settingskeys;
    if (!station.DataChanged &&
        !station.prompts->confirm(QStringLiteral("Sie haben keine Daten verändert-Trotzdem Abgleich auslösen ??"),
                                  OperatorUi::Default::No))
        return;
    Tdbini &settings = *station.Settings;
    QDateTime at;
    if (station.SyncMode == 1) {
        const QDateTime now = station.clock->now();
        at = app::nextSyncDateTime(now, station.clock->now(), station.SyncTime);
    }
    // One transaction, so that the service never sees the request without its
    // time. A failed write ends here with the database's text: a request that
    // was not written must not be confirmed.
    // Asked when the connection broke during the commit: the request landed
    // when its trail entry did.
    const auto mark = std::make_shared<TrailMark>();
    station.dm->transaction(data::trailCheck(QStringLiteral("die Anforderung des Abgleichs"), mark), [&] {
        settings.WriteBool(pelvar, doUpdate, true);
        if (at.isValid())
            settings.WriteFloat(pelvar, doUpdateTime, datetimevalue::fromDateTime(at));
        *mark = data::appendTrail(*station.dm, *station.clock, syncEntry(at));
    });
    if (at.isValid())
        station.prompts->message(QStringLiteral("Terminal-Synchronisation wird ausgelöst am: ") +
                                 datetimevalue::formatDayMinute(at, datetimevalue::timeSeparator()));
    else
        station.prompts->message(QStringLiteral("wurde ausgelöst"));
}

ServiceStatus app::readServiceStatus(Tdbini &settings)
{
    using namespace settingskeys;
    // The three settings in one read; their keys and texts are made once.
    static const QString aliveKey = Tdbini::settingsKey(service, isAlive);
    static const QString requestKey = Tdbini::settingsKey(pelvar, doUpdate);
    static const QString lastKey = Tdbini::settingsKey(pelvar, didUpdate);
    static const QStringList keys{aliveKey, requestKey, lastKey};
    static const QString running = QStringLiteral("Dienst:läuft"), stopped = QStringLiteral("Dienst:aus");
    static const QString requested = QStringLiteral("Abgleich: angefordert"), idle = QStringLiteral("Abgleich: aus");
    static const QString lastLead = QStringLiteral("letzter Abgleich:");
    const QHash<QString, QString> stored = settings.ReadKeys(keys);
    const auto alive = stored.constFind(aliveKey);
    const auto request = stored.constFind(requestKey);
    const auto last = stored.constFind(lastKey);
    ServiceStatus status;
    status.service = alive != stored.cend() && Tdbini::boolOf(*alive) ? running : stopped;
    status.request = request != stored.cend() && Tdbini::boolOf(*request) ? requested : idle;
    status.last = lastLead + (last != stored.cend() ? *last : defaultDidUpdate);
    return status;
}
