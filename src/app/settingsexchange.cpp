#include "app/settingsexchange.h"

#include "app/tsetupform.h"
#include "data/clock.h"
#include "data/datetimevalue.h"
#include "data/settingskeys.h"
#include "data/tdbini.h"
#include "data/trail.h"
#include "module/modulelibrary.h"
#include "module/modulesession.h"
#include "module/station.h"
#include "ui/guard.h"

namespace {

// "Anzahl Scans/ Finger": the dialog's OK refuses what scansRefusal refuses,
// which still gives 3 here, as it reads when stored.
int32_t scansValue(const QString &text)
{
    using namespace settingskeys;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok && value >= lowestNofScans && value <= highestNofScans ? value : defaultNofScans;
}

// The settings whose stored text the save changes, old and new, as one
// entry; none when every value stays as stored. Read before the writes.
std::optional<TrailEntry> settingsEntry(Tdbini &s, const Station &station)
{
    using namespace settingskeys;
    const QString absent = QStringLiteral("\x01");
    QStringList changes;
    const auto compare = [&](const QString &label, const QString &key, const QString &newText) {
        const QString old = s.ReadString(pelvar, key, absent);
        if (old != newText)
            changes << QStringLiteral("%1 (%2): %3 → %4")
                           .arg(label, key.toUpper(), old == absent ? QStringLiteral("(fehlt)") : old, newText);
    };
    compare(QStringLiteral("Port"), comPort, station.ComPort);
    compare(QStringLiteral("Datenformat"), dataFormat, QString::number(station.DataFormat));
    compare(QStringLiteral("Sicherheit"), security, QString::number(station.Security));
    compare(QStringLiteral("Qualität"), quality, QString::number(station.Quality));
    compare(QStringLiteral("Minimum-Minuzien"), minMinutiae, QString::number(station.MinMinutiae));
    compare(QStringLiteral("Anzahl Scans/ Finger"), nofScans, QString::number(station.NofScans));
    compare(QStringLiteral("Schnittstelle"), portType, QString::number(station.PortType));
    compare(QStringLiteral("Datenabgleich"), syncMode, QString::number(station.SyncMode));
    compare(QStringLiteral("Auf doppelte Finger prüfen"), checkDuplicates,
            station.CheckDuplicates ? QStringLiteral("1") : QStringLiteral("0"));
    // Only its time of day is used: the time is what changes.
    const auto timeText = [](double value) {
        return datetimevalue::toDateTime(value).time().toString(QStringLiteral("HH:mm"));
    };
    const double unset = datetimevalue::maxValue;
    const double oldTime = s.ReadFloat(pelvar, syncTime, unset);
    if (oldTime == unset || timeText(oldTime) != timeText(station.SyncTime))
        changes << QStringLiteral("Uhrzeit (SYNCTIME): %1 → %2")
                       .arg(oldTime == unset ? QStringLiteral("(fehlt)") : timeText(oldTime),
                            timeText(station.SyncTime));
    if (changes.isEmpty())
        return std::nullopt;
    TrailEntry entry;
    entry.action = TrailAction::SettingsChanged;
    entry.details = changes.join(QStringLiteral("; "));
    return entry;
}

}  // namespace

QString app::scansRefusal(const QString &text, const QString &label)
{
    using namespace settingskeys;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return QStringLiteral("'%1' ist kein gültiger Integerwert für Feld '%2'").arg(text, label);
    if (value < lowestNofScans || value > highestNofScans)
        return QStringLiteral("'%1' ist kein gültiger Wert für Feld '%2' (%3 bis %4)")
            .arg(text, label)
            .arg(lowestNofScans)
            .arg(highestNofScans);
    return QString();
}

QString app::unreadableFormatsNote(const QStringList &formatNames)
{
    if (formatNames.isEmpty())
        return QString();
    QStringList formats;
    for (const QString &name : formatNames)
        formats << QStringLiteral("im ") + name;
    return QStringLiteral("Vorlagen %1 werden nicht auf doppelte Finger geprüft: die Modulbibliothek kann sie nicht "
                          "umwandeln.")
        .arg(formats.join(QStringLiteral(" und ")));
}

void app::fillSetupForm(const Station &station, TSetupform &form)
{
    SetupValues v;
    v.comPort = station.ComPort;
    v.portType = station.PortType;
    v.dataFormat = station.DataFormat;
    v.security = station.Security;
    v.quality = station.Quality;
    v.minMinutiae = station.MinMinutiae;
    v.scans = QString::number(station.NofScans);
    v.syncAtTime = station.SyncMode != 0;
    v.syncTime = datetimevalue::toDateTime(station.SyncTime).time();
    v.checkDuplicates = station.CheckDuplicates;
    form.setValues(v);
    if (station.module)
        form.setFormatsReadable(station.module->library().canReadFormat(0), station.module->library().canReadFormat(1));
}

void app::takeSetupForm(Station &station, const TSetupform &form)
{
    const SetupValues v = form.values();
    station.ComPort = v.comPort;
    station.PortType = v.portType;
    station.DataFormat = uint8_t(v.dataFormat);
    station.Security = uint8_t(v.security);
    station.Quality = uint8_t(v.quality);
    station.MinMinutiae = uint8_t(v.minMinutiae);
    station.NofScans = scansValue(v.scans);
    // Only the time of day is used; the stored day stays, so that the value
    // written back differs from the old one in nothing but the time. UTC keeps
    // a time in a daylight-saving gap from being moved.
    const QDate day = datetimevalue::toDateTime(station.SyncTime).date();
    station.SyncTime = datetimevalue::fromDateTime(QDateTime(day, v.syncTime, Qt::UTC));
    station.SyncMode = v.syncAtTime ? 1 : 0;
    station.CheckDuplicates = v.checkDuplicates;
}

void app::SaveSettings(Station &station)
{
    if (!station.Settings)
        return;
    using namespace settingskeys;
    Tdbini &s = *station.Settings;
    // All or nothing: the Kolv software never reads half a set of settings.
    s.transaction([&] {
        if (const auto entry = settingsEntry(s, station))
            data::appendTrail(*station.dm, station.clock ? *station.clock : Clock(), *entry);
        s.WriteString(pelvar, comPort, station.ComPort);
        s.WriteInteger(pelvar, dataFormat, station.DataFormat);
        s.WriteInteger(pelvar, security, station.Security);
        s.WriteInteger(pelvar, quality, station.Quality);
        s.WriteInteger(pelvar, minMinutiae, station.MinMinutiae);
        s.WriteInteger(pelvar, nofScans, station.NofScans);
        s.WriteInteger(pelvar, portType, station.PortType);
        s.WriteInteger(pelvar, syncMode, station.SyncMode);
        s.WriteFloat(pelvar, syncTime, station.SyncTime);
        s.WriteBool(pelvar, checkDuplicates, station.CheckDuplicates);
    });
}

void app::LoadSettings(Station &station)
{
    using namespace settingskeys;
    Tdbini &s = *station.Settings;
    const QDateTime now = station.clock ? station.clock->now() : QDateTime::currentDateTime();
    // The 8-bit fields keep the low byte of what is stored.
    station.ComPort = s.ReadString(pelvar, comPort, defaultComPort);
    station.DataFormat = uint8_t(s.ReadInteger(pelvar, dataFormat, defaultDataFormat));
    station.Security = uint8_t(s.ReadInteger(pelvar, security, defaultSecurity));
    station.Quality = uint8_t(s.ReadInteger(pelvar, quality, defaultQuality));
    station.MinMinutiae = uint8_t(s.ReadInteger(pelvar, minMinutiae, defaultMinMinutiae));
    station.NofScans = s.ReadInteger(pelvar, nofScans, defaultNofScans, lowestNofScans, highestNofScans);
    station.SyncTime = s.ReadFloat(pelvar, syncTime, datetimevalue::fromDateTime(now));
    station.SyncMode = uint8_t(s.ReadInteger(pelvar, syncMode, defaultSyncMode));
    station.PortType = s.ReadInteger(pelvar, portType, defaultPortType);
    station.CheckDuplicates = s.ReadString(pelvar, checkDuplicates, QStringLiteral("1")) != QLatin1String("0");
}

void app::Einstellungen1Click(Station &station, TSetupform &form, const std::function<void()> &updateCaption)
{
    app::fillSetupForm(station, form);
    form.setOperatorUi(station.prompts);
    if (form.exec() == QDialog::Accepted) {
        if (station.module)
            station.module->ModuleInitialised = false;
        app::takeSetupForm(station, form);
    }
    if (updateCaption)
        updateCaption();
    if (station.prompts)
        ui::guarded(*station.prompts, [&] { app::SaveSettings(station); });
    else
        app::SaveSettings(station);
}
