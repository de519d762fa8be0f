// The consent form a person signs before the first scan, filled with the
// number and name and written as a one-page PDF for printing. Its text is
// the site's: einwilligung.html beside the program, which a site adapts
// (company, whom to ask); the station fills {{PERSONALID}}, {{NAME}} and
// {{DATUM}}.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

namespace enrol {

// The form's file name beside the program.
inline QString consentTemplateName()
{
    return QStringLiteral("einwilligung.html");
}

// The site's text from path. Throws StationError naming the file when it
// cannot be read: a form with another text than the site's must not be printed.
QString readConsentTemplate(const QString &path);

// The template with the fields filled in, each escaped for HTML.
QString consentFormHtml(const QString &templateHtml, int32_t pid, const QString &name, const QDate &printedOn);

// Writes it as PDF. Throws StationError naming the file.
void writeConsentFormPdf(const QString &html, int32_t pid, const QString &path);

}  // namespace enrol
