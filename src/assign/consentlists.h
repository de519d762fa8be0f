// The consent lists of "Übersicht": persons whose templates rest on no
// recorded consent, revoked persons that still have biometric data (a row
// there is a fault: revocation deletes it), and consents old enough for a
// review. Each is a few selects over the whole installation.
#pragma once

#include "ui/texttable.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <cstdint>

class Tdm;

namespace assign {

struct ConsentListPerson
{
    int32_t pid = 0;
    QString name;
    QString detail;  // what the list says of the person
};

// Persons with at least one template in Fingerdata whose last consent event
// is not a consent given (none recorded, or revoked), by number.
QVector<ConsentListPerson> templatesWithoutConsent(Tdm &dm);

// Persons whose last event is a revocation and who still have templates,
// archived scans or "+" rows the service has not applied, by number, with
// what is left.
QVector<ConsentListPerson> revokedWithData(Tdm &dm);

// Persons whose consent in force was signed before cutoff, oldest first,
// with its date.
QVector<ConsentListPerson> consentsSignedBefore(Tdm &dm, const QDate &cutoff);
// The cutoff for "older than years years" on today.
QDate consentCutoff(const QDate &today, int years);

TextTable consentListTable(const QVector<ConsentListPerson> &persons, const QString &detailTitle);

}  // namespace assign
