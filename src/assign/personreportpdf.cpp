/*
 * Turns a PersonReport into HTML and writes it as a PDF kept to one page. personReportHtml builds
 * the page and shows at most trailRows trail entries and journalRows journal rows, counting the
 * rest in a note. writePersonReportPdf calls it again and again through the document that
 * writeHtmlPdf hands it, measuring the page count each time, to find limits that fit one page.
 * Texts taken from the report are escaped before they reach the HTML.
 */
#include "assign/personreportpdf.h"

#include "data/trail.h"
#include "data/trailtext.h"
#include "ui/htmlpdf.h"

#include <QTextDocument>

namespace {

// Replaces the characters HTML reads as markup, such as < and &, with their entities.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// widths: each column's share of the page in percent, so that short words
// are not broken inside a narrow column.
QString table(const QStringList &header, const QList<QStringList> &rows, const QList<int> &widths = {})
{
    // A header cell gets a width only where widths has an entry; every cell is escaped here, so
    // callers pass plain text.
    QString html = QStringLiteral("<table cellspacing=0 cellpadding=2 border=1 width=100%><tr>");
    for (int i = 0; i < header.size(); ++i)
        html += QStringLiteral("<th align=left bgcolor=#e8e8e8%2>%1</th>")
                    .arg(esc(header[i]), i < widths.size() ? QStringLiteral(" width=%1%").arg(widths[i]) : QString());
    html += QStringLiteral("</tr>");
    for (const QStringList &row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString &cell : row)
            html += QStringLiteral("<td>%1</td>").arg(esc(cell));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// Nothing when every row was shown: 25 entries with 18 shown gives "… und 7 …".
QString leftOut(int count, const QString &what)
{
    if (count <= 0)
        return {};
    return QStringLiteral("<p><i>… und %1 %2, hier aus Platzgründen nicht aufgeführt.</i></p>").arg(count).arg(what);
}

}  // namespace

QString assign::personReportHtml(const PersonReport &report, const QHash<QString, QString> &terminalNames,
                                 int trailRows, int journalRows)
{
    QString html = QStringLiteral("<h2>Auskunft über gespeicherte Daten</h2>");
    // Without a person under the number, an italic note stands in place of the name.
    html += QStringLiteral("<p><b>Personal-ID:</b> %1<br><b>Name:</b> %2</p>")
                .arg(report.pid)
                .arg(report.found ? esc(report.name) : QStringLiteral("<i>keine Person mit dieser Nummer</i>"));
    html += QStringLiteral("<p>Erstellt am %1 von %2 an %3. Die Fingervorlagen selbst (biometrische Daten) sind "
                           "nicht abgedruckt.</p>")
                .arg(esc(report.made.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))), esc(report.account),
                     esc(report.station));

    html += QStringLiteral("<h3>Finger</h3>");
    if (report.fingers.isEmpty()) {
        html += QStringLiteral("<p>Keine Fingervorlagen und keine archivierten Scans gespeichert.</p>");
    } else {
        QList<QStringList> rows;
        for (const PersonReport::Finger &f : report.fingers)
            rows << QStringList{QString::number(f.fid), f.stored ? QStringLiteral("ja") : QStringLiteral("nein"),
                                f.stored ? f.storedWhen : QString(), QString::number(f.archivedScans)};
        html += table({QStringLiteral("Finger"), QStringLiteral("Vorlage"), QStringLiteral("gespeichert"),
                       QStringLiteral("archivierte Scans")},
                      rows, {8, 8, 68, 16});
    }

    // One paragraph: the trail below gets the room of a page.
    QStringList consents;
    for (const data::ConsentRecord &record : report.consents)
        consents << esc(data::consentRecordText(record));
    html += QStringLiteral("<p><b>Einwilligung</b> (Rechtsgrundlage der Installation: %1): %2</p>")
                .arg(esc(report.legalBasis), consents.isEmpty()
                                                 ? QStringLiteral("keine Einwilligung und kein Widerruf erfasst.")
                                                 : QStringLiteral("<br>") + consents.join(QStringLiteral("<br>")));

    html += QStringLiteral("<h3>Zugewiesene Geräte</h3><p>%1</p>")
                .arg(report.terminals.isEmpty() ? QStringLiteral("keine")
                                                : esc(report.terminals.join(QStringLiteral(", "))));

    html += QStringLiteral("<h3>Noch nicht übertragene Journalzeilen (Personal-ID %1)</h3>").arg(report.pid);
    if (report.journal.isEmpty()) {
        html += QStringLiteral("<p>keine</p>");
    } else {
        QList<QStringList> rows;
        // Only the first journalRows pending rows are listed.
        for (int i = 0; i < report.journal.size() && i < journalRows; ++i) {
            const PersonReport::JournalRow &j = report.journal[i];
            // "+" and "-" are spelled out; any other action is shown as stored.
            const QString action = j.action == QLatin1String("+")   ? QStringLiteral("+ (Vorlagen auf das Gerät)")
                                   : j.action == QLatin1String("-") ? QStringLiteral("- (vom Gerät entfernen)")
                                                                    : j.action;
            rows << QStringList{j.terminal, action, data::germanTime(j.postet)};
        }
        html += table({QStringLiteral("Gerät"), QStringLiteral("Aktion"), QStringLiteral("geschrieben")}, rows,
                      {40, 35, 25});
        // Negative or zero when every row was shown, which prints nothing.
        html += leftOut(int(report.journal.size()) - journalRows, QStringLiteral("weitere Journalzeilen"));
    }

    html += QStringLiteral("<h3>Protokoll</h3>");
    if (report.trail.isEmpty()) {
        html += report.trailStart.isEmpty()
                    ? QStringLiteral("<p>Das Protokoll hat noch keinen Eintrag.</p>")
                    : QStringLiteral("<p>Kein Eintrag zu dieser Person (das Protokoll beginnt am %1).</p>")
                          .arg(esc(data::germanTime(report.trailStart)));
    } else {
        QList<QStringList> rows;
        for (int i = 0; i < report.trail.size() && i < trailRows; ++i) {
            // Of the row's texts, the second is not printed.
            const QStringList t = data::trailRowTexts(report.trail[i], terminalNames);
            // Time, station, account, action, number, finger, terminals, details.
            rows << QStringList{t[0], t[2], t[3], t[4], t[5], t[6], t[7], t[8]};
        }
        html += table({QStringLiteral("Zeit"), QStringLiteral("Station"), QStringLiteral("Konto"),
                       QStringLiteral("Aktion"), QStringLiteral("Personal-ID"), QStringLiteral("Finger"),
                       QStringLiteral("Geräte"), QStringLiteral("Einzelheiten")},
                      rows, {17, 10, 9, 20, 10, 7, 14, 13});
        html += leftOut(
            int(report.trail.size()) - trailRows,
            QStringLiteral("ältere Einträge (im Fenster „Protokoll“ nach Personal-ID %1 zu finden)").arg(report.pid));
        // The newest entry's chain value: "Protokoll prüfen" and this page
        // can be held against each other later, so that an entry removed or
        // rewritten since shows.
        // In groups of sixteen digits: one word of 64 would not break at the
        // page's edge and be cut off there.
        const TrailRow &newest = report.trail.first();
        // Sixty-four characters make four groups of sixteen.
        if (!newest.chain.isEmpty()) {
            QStringList groups;
            for (qsizetype i = 0; i < newest.chain.size(); i += 16)
                groups << newest.chain.mid(i, 16);
            // In a fixed-width face: one without ligatures, so that "ff" stays two digits.
            html += QStringLiteral("<p><small>Kettenwert des neuesten Eintrags (Nr. %1): <span "
                                   "style=\"font-family: monospace\">%2</span></small></p>")
                        .arg(newest.id)
                        .arg(groups.join(QLatin1Char(' ')));
        }
    }
    return html;
}

void assign::writePersonReportPdf(const PersonReport &report, const QHash<QString, QString> &terminalNames,
                                  const QString &path)
{
    ui::writeHtmlPdf(path, QStringLiteral("Auskunft Personal-ID %1").arg(report.pid), 8.5, [&](QTextDocument &doc) {
        const auto pages = [&](int trailRows, int journalRows) {
            doc.setHtml(personReportHtml(report, terminalNames, trailRows, journalRows));
            return doc.pageCount();
        };
        // Every row is tried first; the limits are cut only when that takes more than one page.
        int journalRows = int(report.journal.size());
        int trailRows = int(report.trail.size());
        if (pages(trailRows, journalRows) > 1) {
            // Pending rows are the terminals' side of the same changes: a few
            // name them, the rest is counted, and the trail gets the room.
            journalRows = qMin(journalRows, 10);
            // The most trail entries that still fit: fewer never take more room.
            int fits = 0, over = trailRows + 1;
            // fits counts trail entries taken to fit and over is a count known to overflow,
            // starting at one above all entries. Each step halves the gap: with 40 entries, mid is
            // 20, then 30 or 10, and so on, until over is fits + 1.
            while (over - fits > 1) {
                const int mid = (fits + over) / 2;
                (pages(mid, journalRows) > 1 ? over : fits) = mid;
            }
            trailRows = fits;
            // Where even that overflows, journal rows go one at a time.
            while (journalRows > 0 && pages(trailRows, journalRows) > 1)
                --journalRows;
            // Sets the document to the chosen limits, since the last measurement may have left
            // other HTML in it.
            pages(trailRows, journalRows);
        }
    });
}
