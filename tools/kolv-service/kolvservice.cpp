/*
 * Does one tick of the service on the ini table and the journal. handlePendingRequest checks the
 * sync request and, when it is due, applies the journal, stamps DIDUPDATE and clears DOUPDATE in
 * one transaction. setAlive writes the liveness flag. requestLogLine formats a handled request
 * with the same timestamp text that DIDUPDATE gets.
 */
#include "tools/kolv-service/kolvservice.h"

#include "data/settingskeys.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "tools/kolv-service/inirows.h"

namespace kolvservice {

void setAlive(Tdm &db, bool alive)
{
    db.transaction([&] {
        writeIni(db, Tdbini::settingsKey(settingskeys::service, settingskeys::isAlive),
                 alive ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

QString didUpdateText(const QDateTime &now)
{
    return now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

std::optional<ApplyResult> handlePendingRequest(Tdm &db, const QDateTime &now)
{
    // The check runs every second and needs no write lock; only a due request
    // takes one, and then looks again in case the request changed meanwhile.
    if (!requestDue(readSyncRequest(db), now))
        return std::nullopt;
    // Stays empty when the second check, inside the transaction, finds the request no longer due;
    // the caller then logs nothing.
    std::optional<ApplyResult> result;
    db.transaction([&] {
        if (!requestDue(readSyncRequest(db), now))
            return;
        // Comes before applyJournal, which deletes from and inserts into service_terminal_store.
        ensureTerminalStore(db);
        result = applyJournal(db);
        writeIni(db, Tdbini::settingsKey(settingskeys::pelvar, settingskeys::didUpdate), didUpdateText(now));
        writeIni(db, Tdbini::settingsKey(settingskeys::pelvar, settingskeys::doUpdate), QStringLiteral("0"));
    });
    return result;
}

QString requestLogLine(const QDateTime &now, const ApplyResult &result)
{
    // For example, applied 3, added 2, removed 1 and terminals 1 give "Abgleich: 3 Einträge
    // angewandt (2 +, 1 -), 1 Terminal".
    QString line =
        didUpdateText(now) + QStringLiteral(" Abgleich: %1 %2 angewandt (%3 +, %4 -), %5 %6")
                                 .arg(result.applied)
                                 .arg(result.applied == 1 ? QStringLiteral("Eintrag") : QStringLiteral("Einträge"))
                                 .arg(result.added)
                                 .arg(result.removed)
                                 .arg(result.terminals)
                                 .arg(result.terminals == 1 ? QStringLiteral("Terminal") : QStringLiteral("Terminals"));
    // Journal rows whose action is neither + nor - are left out of the counts above and are
    // mentioned only when there are any.
    if (result.unknown > 0)
        line += QStringLiteral(", %1 mit unbekannter Aktion übergangen").arg(result.unknown);
    return line;
}

}  // namespace kolvservice
