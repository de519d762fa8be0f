// The legal basis on which the site stores fingerprint templates, and each
// person's consent: given (signed on a date, with the form's version and a
// note) or revoked. The Kolv tables have no place for it, so the station
// keeps it in a table of its own, pelvar_einwilligung, one row per event;
// the person's last event is the state. Rows carry the number, dates and
// who recorded them, never a name (the name stays in fingerid).
//
// The table is created by kolv-setup and, where an older installation
// lacks it, by the first write that records an event (under the writer
// lock, like the trail). Reads and the writes that only follow a person
// (renumbering, deleting) treat a missing table as holding nothing.
#pragma once

#include "data/kolvinstallation.h"
#include "data/tdm.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Tdbini;

namespace data {

class Presumptions;

inline QString consentTable()
{
    return QStringLiteral("pelvar_einwilligung");
}

// The table and its index, on either engine; identifiers unquoted.
QStringList consentTableStatements(kolv::Engine engine);

// The site's setting, in table ini under PELVAR: RECHTSGRUNDLAGE holds
// "Einwilligung" or "Betriebsvereinbarung" (anything else, or no row, is
// "nicht festgelegt": the station behaves as before there was a setting),
// BETRIEBSVEREINBARUNG the agreement's name or date as the site writes it.
namespace consentkeys {
inline const QString legalBasis = QStringLiteral("RECHTSGRUNDLAGE");
inline const QString agreement = QStringLiteral("BETRIEBSVEREINBARUNG");
inline const QString consent = QStringLiteral("Einwilligung");
inline const QString worksAgreement = QStringLiteral("Betriebsvereinbarung");
}  // namespace consentkeys

enum class LegalBasis { Unset, Consent, WorksAgreement };

struct LegalBasisSetting
{
    LegalBasis basis = LegalBasis::Unset;
    QString agreement;  // with WorksAgreement: its name or date
};

LegalBasisSetting legalBasisOf(const QString &stored, const QString &agreement);
// Read from the settings table. Throws DbError.
LegalBasisSetting readLegalBasis(Tdbini &settings);
// "Einwilligung", "Betriebsvereinbarung „…“" or "Rechtsgrundlage nicht festgelegt".
QString legalBasisText(const LegalBasisSetting &setting);

enum class ConsentEvent { Given, Revoked };

// One row of the table.
struct ConsentRecord
{
    int32_t pid = 0;
    ConsentEvent event = ConsentEvent::Given;
    QDate date;    // signed on, or revoked on
    QString form;  // the form's version, as the operator typed it
    QString note;
    QString utc;      // when it was recorded, "yyyy-MM-dd HH:mm:ss"
    QString station;  // where and by whom
    QString account;
};

// What the operator records before the first scan.
struct ConsentGiven
{
    QDate signedOn;
    QString form;
    QString note;
};

enum class ConsentState { None, Given, Revoked };
// The state the events leave, oldest first: the last one decides.
ConsentState stateOf(const QVector<ConsentRecord> &records);

// Column widths where the texts are stored.
constexpr int consentFormLength = 50;
constexpr int consentNoteLength = 200;

// Whether the installation has the table. Throws DbError.
bool consentTableExists(Tdm &dm);

// The person's events, oldest first; none where the table is missing.
// Throws DbError.
QVector<ConsentRecord> readConsents(Tdm &dm, int32_t pid);

// For a write's presumptions: whether the table exists, read with them (on
// the server in the same exchange). Then, where it does, the person's
// events: a second read, made only when the first found the table.
struct ConsentReading
{
    bool tableExists = false;
    QVector<ConsentRecord> records;
};
void presumeConsentTable(Presumptions &presumed, Tdm &dm, const std::shared_ptr<ConsentReading> &reading);
// The events of pid into reading, when its table exists. Inside the write.
void readConsentsInto(Tdm &dm, int32_t pid, ConsentReading &reading);

// Appends an event inside the caller's write transaction (queued with the
// commit), creating the table there when the installation lacks it.
// Throws DbError.
void appendConsent(Tdm &dm, const Clock &clock, int32_t pid, ConsentEvent event, const QDate &date,
                   const QString &form = {}, const QString &note = {}, bool tableExists = true);

// A renumbering's and a deletion's share, inside their transaction; nothing
// where the table is missing.
void moveConsents(Tdm &dm, int32_t oldPid, int32_t newPid, bool tableExists);
void deleteConsents(Tdm &dm, int32_t pid, bool tableExists);

// "13.12.2026"
QString germanDate(const QDate &date);
// "Einwilligung vom 13.12.2026 (Formular 2024-1), erfasst am … an … von …" for the Auskunft.
QString consentRecordText(const ConsentRecord &record);

}  // namespace data
