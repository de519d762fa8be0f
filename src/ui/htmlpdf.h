// Documents written as PDF with Qt's own writer: A4, 15 mm margins, laid out
// on the page itself so that the page count seen while laying out is the
// printed one, and written through a temporary file, so that a failure
// leaves an older file whole.
#pragma once

#include <QString>
#include <functional>

class QTextDocument;

namespace ui {

// LAYOUT fills the document (its HTML) and may try several contents until
// one fits; what the document holds when it returns is printed. Throws
// StationError naming the file when it cannot be written.
void writeHtmlPdf(const QString &path, const QString &title, double pointSize,
                  const std::function<void(QTextDocument &doc)> &layout);

}  // namespace ui
