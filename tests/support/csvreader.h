// Reads a CSV file back as a German spreadsheet program opens it: UTF-8 after
// its byte order mark, ';' between fields, quoted fields with doubled
// quotes, CR LF between lines. Each field is the cell's text as the program
// takes it from the file: an apostrophe that protects a formula stays in
// front of it (a reader that dropped it could not see it missing), and the
// fields the program would run as formulas are listed apart.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

struct CsvContents
{
    bool bom = false;
    bool crlf = true;  // every line ended in CR LF
    QVector<QStringList> lines;
    QStringList formulas;  // fields that would be run as formulas, in file order
    QString error;         // empty when the file could be read
};

CsvContents readCsv(const QString &path);
