// The trail's chain: every entry carries a SHA-256 over its own fields and
// the chain value of the entry before it, so that an entry changed, removed
// or slipped in afterwards breaks the chain at that place. Entries written
// before the chain existed carry none; the chain begins after them.
//
// The same text is hashed by the station (SQLite, data/trail.cpp) and by the
// server's trigger (data/trailschema.cpp): the chain value before, then each
// field in chainFields() order, null as "-", any other value as its length
// in UTF-8 bytes, ':' and the value.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class Tdm;

namespace data {

// The columns the chain covers, in their order: id, vorgaenger, token,
// zeit_lokal, zeit_utc, zeit_server, station, konto, anmeldung, adresse,
// aktion, pid, pid_neu, finger, finger_neu, geraete, details.
const QStringList &chainFields();

// The chain value (64 lower-case hex digits) of an entry with these values
// (one per chainFields(), a null QVariant for null) after PREVIOUS ("" at
// the chain's start).
QString chainValue(const QString &previous, const QVariantList &values);

// What "Protokoll prüfen" found.
struct TrailCheck
{
    enum class Finding {
        Unchanged,  // every chained entry in order
        Changed,    // an entry's fields no longer give its chain value
        Inserted,   // an entry that does not belong where it stands
        Removed,    // entries missing before an entry
    };
    Finding finding = Finding::Unchanged;
    qint64 id = 0;           // the entry where it was found (for Removed: the one after the gap)
    QString time;            // its local time as stored
    qint64 missingId = 0;    // Removed: the last missing entry's id
    qint64 checked = 0;      // chained entries checked before the finding, or all
    qint64 unchained = 0;    // entries before the chain began
    qint64 firstId = 0;      // the chain's first entry
    qint64 shortenedBy = 0;  // the entry that says the entries before firstId were removed
    QString firstTime;
    qint64 lastId = 0;  // the last entry checked in order, and its chain value
    QString lastChain;
    bool hasTrail = true;

    // "Protokoll unverändert seit Beginn (n Einträge)" or where it broke.
    QString text() const;
};

// Walks the whole trail in id order. PROGRESS hears the count so far now and
// then. Throws DbError.
TrailCheck checkTrail(Tdm &dm, const std::function<void(qint64 done)> &progress = {});

// Whether the installation's trail has the chain's columns (read once per
// installation and run; the station adds them at a write on SQLite).
bool trailChained(Tdm &dm);
// The same asked each time, of a trail that exists.
bool trailHasChainColumns(Tdm &dm);
void forgetTrailColumns(Tdm &dm);

}  // namespace data
