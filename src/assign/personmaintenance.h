// The writing side of person maintenance. Each operator action is one write
// transaction, so that a failing statement leaves nothing half-written and the
// journal never announces a change that was rolled back. Each checks inside
// it, after the writer lock, what the window it came from showed (the person
// under the number with the name, the terminal, the template on its finger):
// when that no longer holds, it writes nothing and throws StaleViewError.
#pragma once

#include "data/presumptions.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class Tdm;
class Clock;

namespace assign {

// Each action below appends its audit trail entry (data/trail.h) inside its
// transaction; an action that changes nothing writes none.

// A tick or untick: the assignment row and its journal row ("+" or "-"),
// for a stored person and a terminal of the directory (terminalName is what
// the window calls it). When the assignment already is as wanted (another
// station made it meanwhile) nothing is written and false returned.
bool setAssignment(Tdm &dm, const Clock &clock, const data::ShownPerson &person, const QString &terminalId,
                   const QString &terminalName, bool assigned);

// One journal row with action for each terminal, in list order. A part of
// the actions below; it writes no trail entry of its own.
void appendJournalRows(Tdm &dm, const Clock &clock, int32_t pid, const QStringList &terminalIds, const QString &action);

// Deletes the person with every stored row: the journal rows go first, then a
// "-" row for every terminal of the directory and for any other terminal the
// person is assigned to (the service takes the person off wherever it may
// be), then assignments, templates, archive and person.
void deletePerson(Tdm &dm, const Clock &clock, const data::ShownPerson &person, const QStringList &allTerminalIds);

// Throws InputError "Personalid ist schon <name> zugeordnet" when another
// person than oldPid holds newPid.
void checkNumberFree(Tdm &dm, int32_t oldPid, int32_t newPid);

// Stores a changed number and name; a part of changePerson, which writes the
// trail entry for the whole action. With a new number the templates, the
// archive and the assignment rows move with the person, and bytes 0-7 of
// every stored template (both tables) are rewritten to the new number, so
// that what the terminals receive names the right person. Runs inside the
// caller's transaction when there is one. Throws InputError when the new
// number is taken, before anything is written.
void storePersonChange(Tdm &dm, int32_t oldPid, int32_t newPid, const QString &name);

// "Eintrag bearbeiten" after OK, in one transaction: the number and name
// (storePersonChange) of the person as shown, and with a new number the
// journal rows for the terminals the person is assigned to as stored (those
// of the directory, in its order; directoryIds): "-" rows under the old
// number (also for an assigned terminal outside the directory), pause(), "+"
// rows under the new one. The pause runs inside the transaction, so that the
// Kolv service, which waits on the lock, never sees the person taken off
// without being put back. A name alone and the same number write no journal
// row: each "<" journalled its move already. A failure anywhere rolls back
// everything.
void changePerson(Tdm &dm, const Clock &clock, const data::ShownPerson &person, int32_t newPid, const QString &name,
                  const QStringList &directoryIds, const std::function<void()> &pause);

// Moves the person's stored template from finger oldFid to newFid, fid and
// header byte 8, and the finger's archive rows with it, so that a rescan
// shows the finger where it now is. Archive rows already at newFid (scans of
// a finger without a stored template) change places with them: nothing is
// lost and each finger number keeps one series. In the same transaction a
// "+" row for each terminal of the directory the person is assigned to, so
// that the terminals take the template under its new finger whatever the
// dialog does next. Throws InputError "Finger <n> hat bereits eine
// gespeicherte Vorlage" when another stored template of the person has
// newFid, and StaleViewError when the person or the template at oldFid is
// gone. A move onto the same finger writes nothing.
void moveStoredTemplate(Tdm &dm, const Clock &clock, const data::ShownPerson &person, int32_t oldFid, int32_t newFid,
                        const QStringList &directoryIds);

// "Einwilligung widerrufen", in one transaction for the person as shown:
// every stored template and archived scan of the person deleted, a "-"
// journal row for every terminal the person is assigned to (the terminals
// drop the templates), the revocation recorded with its date, and its trail
// entry. The person and the assignments stay, so that badge and PIN keep
// working; the person cannot be scanned again without a new consent
// (enrol/consentstep.h).
void revokeConsent(Tdm &dm, const Clock &clock, const data::ShownPerson &person, const QDate &revokedOn);

}  // namespace assign
