/*
 * Maps the Qt class names of the station's windows to anchors of the guide through one fixed
 * table. helpSection looks up one class name, and helpSectionFor climbs from a widget's window
 * through the windows owning it until one is in the table. helpSections lists every anchor, and
 * guideUrl builds the file URL with the anchor as its fragment.
 */
#include "app/helptopics.h"

#include <QUrl>
#include <QWidget>
#include <utility>

namespace {

// The class names of the station's windows (see stationprogram.h) and of
// Qt's message box, which every message of the station uses.
const std::pair<const char *, const char *> sections[] = {
    {"Tmainform", "hauptfenster"},
    {"Tscanfingerform", "erfassen"},
    {"Tscanningform", "scannen"},
    {"TsaveidForm", "uebertragen"},
    {"Ttestinfoform", "testen"},
    {"Tzuweisungsform", "personen-zuweisen"},
    {"Tchdataform", "aendern"},
    {"Tgzuweisenform", "geraete-zuweisen"},
    {"Tfingersuchform", "finger-suchen"},
    {"TSetupform", "einstellungen"},
    {"Tprotokollform", "protokoll"},
    {"Tuebersichtform", "uebersicht"},
    {"TAboutForm", "ueber"},
    {"QMessageBox", "meldungen"},
};

}  // namespace

QString app::helpSection(const QString &windowClass)
{
    // An exact, case-sensitive comparison; the first matching entry wins.
    for (const auto &[name, section] : sections)
        if (windowClass == QLatin1String(name))
            return QString::fromLatin1(section);
    return {};
}

QString app::helpSectionFor(const QWidget *widget)
{
    // The walk goes from the widget's window to its parent's window and ends at a window with no
    // parent. For example, a file chooser over TsaveidForm is not in the table, so the next step
    // gives "uebertragen". A null widget gives the empty section.
    for (const QWidget *window = widget ? widget->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        const QString section = helpSection(QString::fromLatin1(window->metaObject()->className()));
        if (!section.isEmpty())
            return section;
    }
    return {};
}

QStringList app::helpSections()
{
    QStringList all;
    for (const auto &entry : sections)
        all << QString::fromLatin1(entry.second);
    return all;
}

QString app::guideUrl(const QString &guideFile, const QString &section)
{
    // fromLocalFile makes a file URL of the path; an empty section leaves the URL without a "#".
    QUrl url = QUrl::fromLocalFile(guideFile);
    if (!section.isEmpty())
        url.setFragment(section);
    return url.toString();
}
