/*
 * Reads the site's consent template, fills its three placeholders and has ui::writeHtmlPdf turn
 * the result into a PDF; reading, filling and writing are separate calls.
 */
#include "enrol/consentform.h"

#include "data/stationerror.h"
#include "ui/htmlpdf.h"

#include <QFile>
#include <QTextDocument>

QString enrol::readConsentTemplate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StationError(QStringLiteral("Die Vorlage der Einwilligungserklärung %1 kann nicht gelesen werden: %2")
                               .arg(path, file.errorString()));
    // The whole file is read as UTF-8 with no check of the placeholders, so a template that lacks
    // one is printed without that field.
    return QString::fromUtf8(file.readAll());
}

QString enrol::consentFormHtml(const QString &templateHtml, int32_t pid, const QString &name, const QDate &printedOn)
{
    QString html = templateHtml;
    html.replace(QStringLiteral("{{PERSONALID}}"), QString::number(pid));
    // Only the name is escaped; the number and the date in dd.MM.yyyy form carry no HTML
    // characters.
    html.replace(QStringLiteral("{{NAME}}"), name.toHtmlEscaped());
    html.replace(QStringLiteral("{{DATUM}}"), printedOn.toString(QStringLiteral("dd.MM.yyyy")));
    return html;
}

void enrol::writeConsentFormPdf(const QString &html, int32_t pid, const QString &path)
{
    ui::writeHtmlPdf(path, QStringLiteral("Einwilligung Personal-ID %1").arg(pid), 10.5,
                     [&](QTextDocument &doc) { doc.setHtml(html); });
}
