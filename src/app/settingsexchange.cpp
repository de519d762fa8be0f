#include "app/settingsexchange.h"

#include "data/consent.h"

#include "app/tsetupform.h"
#include "data/clock.h"
#include "data/datetimevalue.h"
#include "data/presumptions.h"
#include "data/settingskeys.h"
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

double nowValue(const Station &station)
{
    return datetimevalue::fromDateTime(station.clock ? station.clock->now() : QDateTime::currentDateTime());
}

// The station's fields take what is stored after a save that stored nothing.
// The port found by the detection stays while the port type is USB still;
// otherwise the detection runs again for the stored port, so that the window
// title names the port the station now expects the module on.
void follow(Station &station, const ScannerSettings &stored, const std::function<void()> &updateCaption)
{
    const bool samePort =
        station.PortType == stored.portType && (stored.portType == 0 || station.ComPort == stored.comPort);
    const QString found = station.ComPort;
    stored.applyTo(station);
    if (samePort)
        station.ComPort = found;
    else if (updateCaption)
        updateCaption();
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

void app::fillSetupForm(const Station &station, const ScannerSettings &shown, TSetupform &form)
{
    SetupValues v;
    v.comPort = shown.comPort;
    v.portType = shown.portType;
    v.dataFormat = shown.dataFormat;
    v.security = shown.security;
    v.quality = shown.quality;
    v.minMinutiae = shown.minMinutiae;
    v.scans = QString::number(shown.nofScans);
    v.syncAtTime = shown.syncMode != 0;
    v.syncTime = datetimevalue::toDateTime(shown.syncTime).time();
    v.checkDuplicates = shown.checkDuplicates;
    v.legalBasis = shown.legalBasis == data::consentkeys::consent          ? 1
                   : shown.legalBasis == data::consentkeys::worksAgreement ? 2
                                                                           : 0;
    v.agreement = shown.agreement;
    form.setValues(v);
    if (station.module)
        form.setFormatsReadable(station.module->library().canReadFormat(0), station.module->library().canReadFormat(1));
}

ScannerSettings app::takeSetupForm(const ScannerSettings &shown, const TSetupform &form)
{
    const SetupValues v = form.values();
    ScannerSettings taken;
    taken.comPort = v.comPort;
    taken.portType = v.portType;
    taken.dataFormat = uint8_t(v.dataFormat);
    taken.security = uint8_t(v.security);
    taken.quality = uint8_t(v.quality);
    taken.minMinutiae = uint8_t(v.minMinutiae);
    taken.nofScans = scansValue(v.scans);
    // Only the time of day is used; the stored day stays, so that the value
    // written back differs from the old one in nothing but the time. UTC keeps
    // a time in a daylight-saving gap from being moved.
    const QDate day = datetimevalue::toDateTime(shown.syncTime).date();
    taken.syncTime = datetimevalue::fromDateTime(QDateTime(day, v.syncTime, Qt::UTC));
    taken.syncMode = v.syncAtTime ? 1 : 0;
    taken.checkDuplicates = v.checkDuplicates;
    const QString bases[] = {QString(), data::consentkeys::consent, data::consentkeys::worksAgreement};
    taken.legalBasis = bases[qBound(0, v.legalBasis, 2)];
    // Nothing the operator could not see is changed: without an agreement
    // chosen, a stored name stays as it was.
    taken.agreement = v.legalBasis == 2 ? v.agreement : shown.agreement;
    return taken;
}

StoredSettings app::ReadSettings(Station &station)
{
    return app::readSettings(*station.Settings, station.ComputerName, nowValue(station));
}

void app::SaveSettings(Station &station, const StoredSettings &shown)
{
    const ScannerSettings stored =
        app::saveSettings(*station.dm, *station.Settings, station.clock ? *station.clock : Clock(),
                          station.ComputerName, shown, ScannerSettings::of(station));
    stored.applyTo(station);
}

void app::LoadSettings(Station &station)
{
    app::ReadSettings(station).values.applyTo(station);
}

void app::Einstellungen1Click(Station &station, TSetupform &form, const std::function<void()> &updateCaption)
{
    const auto run = [&](const std::function<void()> &action,
                         const std::function<void(const StaleViewError &)> &onStale) {
        if (station.prompts)
            return ui::guarded(*station.prompts, action, onStale);
        action();
        return true;
    };
    bool again = false;
    StoredSettings shown;
    for (;;) {
        const bool read = run([&] { shown = app::ReadSettings(station); }, {});
        // After a refused save the station follows what is stored (as last
        // read, when it cannot be read now).
        if (again)
            follow(station, shown.values, updateCaption);
        if (!read)
            return;
        again = false;
        app::fillSetupForm(station, shown.values, form);
        form.setOperatorUi(station.prompts);
        if (form.exec() != QDialog::Accepted) {
            // Nothing is stored; the port is looked for again all the same,
            // for a bridge plugged in meanwhile.
            if (updateCaption)
                updateCaption();
            return;
        }
        if (station.module)
            station.module->ModuleInitialised = false;
        app::takeSetupForm(shown.values, form).applyTo(station);
        // In USB mode the port the detection finds is the one stored.
        if (updateCaption)
            updateCaption();
        const bool saved =
            run([&] { app::SaveSettings(station, shown); }, [&](const StaleViewError &) { again = true; });
        if (saved)
            return;
        if (!again) {
            // Nothing was stored: the fields keep what was stored before.
            follow(station, shown.values, updateCaption);
            return;
        }
    }
}
