// Which section of the operator's guide belongs to which window, so that F1
// opens the guide where the operator stands. The sections are the anchors
// (id) of docs/anleitung/index.html.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace app {

// The section for a window class (its Qt class name); empty for a class
// that has none of its own (a file chooser: the window below it counts).
QString helpSection(const QString &windowClass);

// The section for the window in front, starting at widget: the first
// window, going from widget's window to the window it belongs to, that has
// a section; the guide's beginning when none has.
QString helpSectionFor(const QWidget *widget);

// Every section the table names, for the check that the guide holds them.
QStringList helpSections();

// The guide file with the section as its fragment.
QString guideUrl(const QString &guideFile, const QString &section);

}  // namespace app
