/*
 * Builds the operator's German texts for a statement the server gave up on. serverGaveUpText turns
 * a SQLSTATE and the server's message into a sentence that begins with serverGaveUpLead, with the
 * server's own text on a new line. withLockHolders recognises such texts by that lead and puts the
 * locked tables into the first sentence.
 */
#include "data/servermessages.h"

#include "data/kolvinstallation.h"

#include <QByteArray>

namespace {

QString serverSays(const QString &message)
{
    return QStringLiteral("\nMeldung des Servers: ") + message;
}

}  // namespace

QString data::serverGaveUpLead()
{
    return QStringLiteral("Der Datenbankserver hat die Abfrage ");
}

QString data::serverGaveUpText(const char *sqlstate, const QString &message)
{
    // A null sqlstate reads as empty, so no case matches and the result is empty.
    const QByteArray state(sqlstate ? sqlstate : "");
    // query_canceled: the statement limit, or the station's own cancel
    // request (the operator gave up; the data module says that itself).
    if (state == "57014" && message.contains(QLatin1String("statement timeout")))
        return serverGaveUpLead() +
               QStringLiteral("nach %1 s abgebrochen.").arg(kolv::serverStatementTimeoutMs / 1000) +
               serverSays(message);
    if (state == "57014")
        return QStringLiteral("Abgebrochen.") + serverSays(message);
    // lock_not_available: the lock limit of the session.
    if (state == "55P03")
        return serverGaveUpLead() + QStringLiteral("abgebrochen: sie hat zu lange auf eine Sperre gewartet.") +
               serverSays(message);
    // Empty makes errorText show the server's message as it stands.
    return {};
}

QString data::withLockHolders(const QString &text, const QString &tables)
{
    if (tables.isEmpty() || !text.startsWith(serverGaveUpLead()))
        return text;
    // This is the newline that serverSays puts before the server's text, so lead is the operator's
    // sentence alone.
    const int end = text.indexOf(QLatin1Char('\n'));
    QString lead = text.left(end);
    // A comma picks the plural wording: "a, b" gives "den Tabellen a, b".
    const bool several = tables.contains(QLatin1Char(','));
    const QString holders = QStringLiteral(" (eine andere Sitzung hält eine Sperre auf %1 %2)")
                                .arg(several ? QStringLiteral("den Tabellen") : QStringLiteral("der Tabelle"), tables);
    // Before the sentence's end.
    if (lead.endsWith(QLatin1Char('.')))
        lead.insert(lead.size() - 1, holders);
    else
        lead += holders;
    return lead + text.mid(end);
}
