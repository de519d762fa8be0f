/*
 * Writes an HTML document laid out by a caller's function as an A4 PDF through a QSaveFile.
 */
#include "ui/htmlpdf.h"

#include "data/stationerror.h"

#include <QAbstractTextDocumentLayout>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace {

StationError cannotWrite(const QString &path, const QString &reason)
{
    return StationError(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2").arg(path, reason));
}

}  // namespace

void ui::writeHtmlPdf(const QString &path, const QString &title, double pointSize,
                      const std::function<void(QTextDocument &doc)> &layout)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotWrite(path, file.errorString());
    QPdfWriter writer(&file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Quorvel-Pelvar"));

    QTextDocument doc;
    // The layout measures with the writer's 300 dpi device, so the pages counted while laying out
    // are the ones printed.
    doc.documentLayout()->setPaintDevice(&writer);
    QFont font = doc.defaultFont();
    font.setPointSizeF(pointSize);
    doc.setDefaultFont(font);
    // The writer's 15 mm margins already frame the page; a document margin would be added inside
    // them.
    doc.setDocumentMargin(0);
    // The printable area in device pixels, within the margins.
    doc.setPageSize(QSizeF(writer.width(), writer.height()));
    // An exception thrown by the layout leaves the save file uncommitted, so the existing file is
    // not replaced.
    layout(doc);
    doc.print(&writer);
    // Only commit replaces the target file with what was written.
    if (!file.commit())
        throw cannotWrite(path, file.errorString());
}
