// The "Auskunft" as a one-page PDF, written with Qt's own PDF writer.
#pragma once

#include "assign/personreport.h"

#include <QHash>
#include <QString>

namespace assign {

// The report as a document body (HTML), showing the newest trailRows entries
// of the trail and the first journalRows pending rows, each list followed by
// a line that counts what was left out.
QString personReportHtml(const PersonReport &report, const QHash<QString, QString> &terminalNames, int trailRows,
                         int journalRows);

// Writes the report to path as one A4 page: when everything does not fit,
// the pending journal rows after the tenth and the oldest trail entries
// are left out and counted. Written through a temporary file, so that a failure
// leaves an older file whole; throws StationError naming the file.
void writePersonReportPdf(const PersonReport &report, const QHash<QString, QString> &terminalNames,
                          const QString &path);

}  // namespace assign
