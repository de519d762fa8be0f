#include "app/scannersettings.h"

#include "data/clock.h"
#include "data/consent.h"
#include "data/datetimevalue.h"
#include "data/kolvinstallation.h"
#include "data/presumptions.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "data/trail.h"
#include "module/station.h"

#include <QSysInfo>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace settingskeys;

// One setting of the dialog: how its value is shown (the text the trail and
// the messages use, and what tells a change), written and taken over.
struct Field
{
    QString key;
    QString label;
    bool ownToComputer;
    std::function<QString(const ScannerSettings &)> shown;
    std::function<void(Tdbini &, const QString &storedKey, const ScannerSettings &)> write;
    std::function<void(ScannerSettings &to, const ScannerSettings &from)> take;
};

template <typename T>
Field integerField(const QString &key, const char *label, T ScannerSettings::*member, bool ownToComputer = false)
{
    return {key,
            QString::fromUtf8(label),
            ownToComputer,
            [member](const ScannerSettings &v) { return QString::number(v.*member); },
            [member](Tdbini &s, const QString &k, const ScannerSettings &v) { s.WriteInteger(pelvar, k, v.*member); },
            [member](ScannerSettings &to, const ScannerSettings &from) { to.*member = from.*member; }};
}

QString timeText(double value)
{
    return datetimevalue::toDateTime(value).time().toString(QStringLiteral("HH:mm"));
}

// In the dialog's order, which the trail entry and the messages keep.
const std::vector<Field> &fields()
{
    static const std::vector<Field> all{
        {comPort, QStringLiteral("Port"), true, [](const ScannerSettings &v) { return v.comPort; },
         [](Tdbini &s, const QString &k, const ScannerSettings &v) { s.WriteString(pelvar, k, v.comPort); },
         [](ScannerSettings &to, const ScannerSettings &from) { to.comPort = from.comPort; }},
        integerField(dataFormat, "Datenformat", &ScannerSettings::dataFormat),
        integerField(security, "Sicherheit", &ScannerSettings::security),
        integerField(quality, "Qualität", &ScannerSettings::quality),
        integerField(minMinutiae, "Minimum-Minuzien", &ScannerSettings::minMinutiae),
        integerField(nofScans, "Anzahl Scans/ Finger", &ScannerSettings::nofScans),
        integerField(portType, "Schnittstelle", &ScannerSettings::portType, true),
        integerField(syncMode, "Datenabgleich", &ScannerSettings::syncMode),
        // Only the time of day is shown and used: the day is not a change.
        {syncTime, QStringLiteral("Uhrzeit"), false, [](const ScannerSettings &v) { return timeText(v.syncTime); },
         [](Tdbini &s, const QString &k, const ScannerSettings &v) { s.WriteFloat(pelvar, k, v.syncTime); },
         [](ScannerSettings &to, const ScannerSettings &from) { to.syncTime = from.syncTime; }},
        {checkDuplicates, QStringLiteral("Auf doppelte Finger prüfen"), false,
         [](const ScannerSettings &v) { return v.checkDuplicates ? QStringLiteral("1") : QStringLiteral("0"); },
         [](Tdbini &s, const QString &k, const ScannerSettings &v) { s.WriteBool(pelvar, k, v.checkDuplicates); },
         [](ScannerSettings &to, const ScannerSettings &from) { to.checkDuplicates = from.checkDuplicates; }},
        {data::consentkeys::legalBasis, QStringLiteral("Rechtsgrundlage"), false,
         [](const ScannerSettings &v) {
             return v.legalBasis.isEmpty() ? QStringLiteral("nicht festgelegt") : v.legalBasis;
         },
         [](Tdbini &s, const QString &k, const ScannerSettings &v) { s.WriteString(pelvar, k, v.legalBasis); },
         [](ScannerSettings &to, const ScannerSettings &from) { to.legalBasis = from.legalBasis; }},
        {data::consentkeys::agreement, QStringLiteral("Betriebsvereinbarung"), false,
         [](const ScannerSettings &v) { return v.agreement; },
         [](Tdbini &s, const QString &k, const ScannerSettings &v) { s.WriteString(pelvar, k, v.agreement); },
         [](ScannerSettings &to, const ScannerSettings &from) { to.agreement = from.agreement; }},
    };
    return all;
}

const Field &field(const QString &key)
{
    for (const Field &f : fields())
        if (f.key == key)
            return f;
    qFatal("no setting %s", qPrintable(key));
}

QString storedKey(const Field &f, const QString &computerName)
{
    return f.ownToComputer ? app::computerKey(f.key, computerName) : f.key;
}

// The rows to read: each setting's, and the computer's own beside the site's.
QStringList rowKeys(const QString &computerName)
{
    QStringList keys;
    for (const Field &f : fields()) {
        keys << Tdbini::settingsKey(pelvar, f.key);
        if (f.ownToComputer && !computerName.isEmpty())
            keys << Tdbini::settingsKey(pelvar, storedKey(f, computerName));
    }
    return keys;
}

StoredSettings fromRows(const Tdbini &settings, const QHash<QString, QString> &rows, const QString &computerName,
                        double defaultSyncTime)
{
    StoredSettings stored;
    for (const Field &f : fields()) {
        auto row = rows.constFind(Tdbini::settingsKey(pelvar, storedKey(f, computerName)));
        if (row == rows.cend())
            row = rows.constFind(Tdbini::settingsKey(pelvar, f.key));
        if (row != rows.cend())
            stored.texts.insert(f.key, *row);
    }
    const auto integer = [&](const QString &key, int defaultValue) {
        const auto text = stored.texts.constFind(key);
        return text == stored.texts.cend() ? defaultValue : Tdbini::integerOf(*text, defaultValue);
    };
    // As the single reads of the settings store read them; the 8-bit fields
    // keep the low byte of what is stored.
    ScannerSettings &v = stored.values;
    v.comPort = stored.texts.value(comPort, defaultComPort);
    v.portType = integer(portType, defaultPortType);
    v.dataFormat = uint8_t(integer(dataFormat, defaultDataFormat));
    v.security = uint8_t(integer(security, defaultSecurity));
    v.quality = uint8_t(integer(quality, defaultQuality));
    v.minMinutiae = uint8_t(integer(minMinutiae, defaultMinMinutiae));
    const int scans = integer(nofScans, defaultNofScans);
    v.nofScans = scans >= lowestNofScans && scans <= highestNofScans ? scans : defaultNofScans;
    v.syncMode = uint8_t(integer(syncMode, defaultSyncMode));
    const auto time = stored.texts.constFind(syncTime);
    v.syncTime = time == stored.texts.cend() ? defaultSyncTime : settings.floatOf(*time, defaultSyncTime);
    v.checkDuplicates = stored.texts.value(checkDuplicates, QStringLiteral("1")) != QLatin1String("0");
    // Read as the enrolment reads it: an unknown text is no basis.
    switch (data::legalBasisOf(stored.texts.value(data::consentkeys::legalBasis), {}).basis) {
    case data::LegalBasis::Consent:
        v.legalBasis = data::consentkeys::consent;
        break;
    case data::LegalBasis::WorksAgreement:
        v.legalBasis = data::consentkeys::worksAgreement;
        break;
    case data::LegalBasis::Unset:
        v.legalBasis.clear();
        break;
    }
    v.agreement = stored.texts.value(data::consentkeys::agreement).trimmed();
    return stored;
}

// The change as the operator reads it: the value stored now and the one the
// dialog showed.
QString staleLine(const Field &f, const ScannerSettings &now, const ScannerSettings &shown)
{
    // The computer's own settings change only here, or (while it has none
    // of its own) as the site's default.
    const QString where = f.ownToComputer ? QStringLiteral("sie wurde inzwischen an anderer Stelle geändert.")
                                          : QStringLiteral("sie wurde an einer anderen Station geändert.");
    return QStringLiteral("Die Einstellung '%1' ist inzwischen %2 statt %3: %4")
        .arg(f.label, f.shown(now), f.shown(shown), where);
}

// The trail's text of a stored setting: the text as stored ("(fehlt)" when
// there is none), the time of day for SYNCTIME.
QString storedText(const Field &f, const StoredSettings &stored)
{
    const auto text = stored.texts.constFind(f.key);
    if (text == stored.texts.cend())
        return QStringLiteral("(fehlt)");
    return f.key == syncTime ? f.shown(stored.values) : *text;
}

}  // namespace

ScannerSettings ScannerSettings::of(const Station &station)
{
    ScannerSettings v;
    v.comPort = station.ComPort;
    v.portType = station.PortType;
    v.dataFormat = station.DataFormat;
    v.security = station.Security;
    v.quality = station.Quality;
    v.minMinutiae = station.MinMinutiae;
    v.nofScans = station.NofScans;
    v.syncMode = station.SyncMode;
    v.syncTime = station.SyncTime;
    v.checkDuplicates = station.CheckDuplicates;
    v.legalBasis = station.LegalBasis;
    v.agreement = station.Agreement;
    return v;
}

void ScannerSettings::applyTo(Station &station) const
{
    station.ComPort = comPort;
    station.PortType = portType;
    station.DataFormat = dataFormat;
    station.Security = security;
    station.Quality = quality;
    station.MinMinutiae = minMinutiae;
    station.NofScans = nofScans;
    station.SyncMode = syncMode;
    station.SyncTime = syncTime;
    station.CheckDuplicates = checkDuplicates;
    station.LegalBasis = legalBasis;
    station.Agreement = agreement;
}

QString app::thisComputersName()
{
    return QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0).trimmed();
}

QString app::computerKey(const QString &key, const QString &computerName)
{
    return computerName.isEmpty() ? key : key + QLatin1Char('@') + computerName;
}

StoredSettings app::readSettings(Tdbini &settings, const QString &computerName, double defaultSyncTime)
{
    return fromRows(settings, settings.ReadKeys(rowKeys(computerName)), computerName, defaultSyncTime);
}

QStringList app::changedSettings(const ScannerSettings &shown, const ScannerSettings &wanted)
{
    QStringList changed;
    for (const Field &f : fields())
        if (f.shown(shown) != f.shown(wanted))
            changed << f.key;
    return changed;
}

ScannerSettings app::saveSettings(Tdm &dm, Tdbini &settings, const Clock &clock, const QString &computerName,
                                  const StoredSettings &shown, const ScannerSettings &wanted)
{
    const QStringList changed = changedSettings(shown.values, wanted);
    if (changed.isEmpty())
        return shown.values;
    StoredSettings now;
    const auto mark = std::make_shared<TrailMark>();
    dm.transaction(data::trailCheck(QStringLiteral("das Speichern der Einstellungen"), mark), [&] {
        data::Presumptions presumed(dm);
        QHash<QString, QString> rows;
        // On the server the rows stay locked until the commit, so that the
        // Kolv software, which takes no writer lock, cannot change them between.
        const Tdm::Read read = Tdbini::keysRead(rowKeys(computerName), &rows, dm.engine() == kolv::Engine::Server);
        presumed.read(read.sql, read.values, read.visit);
        QStringList toWrite;
        presumed.require([&] {
            // A missing SYNCTIME reads as the time the dialog showed for it,
            // so that only a time stored meanwhile counts as a change.
            now = fromRows(settings, rows, computerName, shown.values.syncTime);
            QStringList stale;
            for (const QString &key : changed) {
                const Field &f = field(key);
                // Made elsewhere already: nothing is lost, nothing to write.
                if (f.shown(now.values) == f.shown(wanted))
                    continue;
                if (f.shown(now.values) != f.shown(shown.values))
                    stale << staleLine(f, now.values, shown.values);
                toWrite << key;
            }
            if (!stale.isEmpty())
                throw StaleViewError(stale.join(QLatin1Char('\n')));
        });
        presumed.check();
        if (toWrite.isEmpty())
            return;
        QStringList details;
        for (const QString &key : toWrite) {
            const Field &f = field(key);
            f.write(settings, storedKey(f, computerName), wanted);
            details << QStringLiteral("%1 (%2): %3 → %4").arg(f.label, f.key, storedText(f, now), f.shown(wanted));
        }
        TrailEntry entry;
        entry.action = TrailAction::SettingsChanged;
        entry.details = details.join(QStringLiteral("; "));
        *mark = data::appendTrail(dm, clock, entry);
    });
    // What the write left stored: the values written, the others as read.
    for (const QString &key : changed)
        field(key).take(now.values, wanted);
    return now.values;
}
