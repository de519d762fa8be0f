// Reads a CSV file back as a German spreadsheet program opens it: UTF-8 after
// its byte order mark, ';' between fields, quoted fields with doubled
// quotes, CR LF between lines. A field protected against formula execution
// (an apostrophe before '=', '+', '-' or '@') reads as the text it protects.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

struct CsvContents
{
    bool bom = false;
    bool crlf = true;  // every line ended in CR LF
    QVector<QStringList> lines;
    QString error;  // empty when the file could be read
};

CsvContents readCsv(const QString &path);
