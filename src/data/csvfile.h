// Lists written as CSV files the way German spreadsheet programs open them
// with a double click: UTF-8 with a byte order mark (without it they read the
// file in the Windows code page), ';' between fields (',' is the decimal
// separator there), lines ending in CR LF, and a field quoted where it holds
// ';', '"', a line break or blanks at its ends, quotes doubled inside.
//
// A text that begins with '=', '+', '-' or '@' would be taken for a formula
// and run (a name typed as "=HYPERLINK(...)"); so would one that begins with
// a tab or a carriage return, which some programs drop before they look at
// the rest (names and terminal names written by the Kolv software can hold
// them). Such a field is written with an apostrophe in front, which the
// programs show as text. Numbers, negative ones too, are written as they are.
#pragma once

#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QVector>

namespace data {

// One field, quoted and protected as above.
QString csvField(const QString &value);
// The fields of one line joined, without the line end.
QString csvLine(const QStringList &fields);

// Writes a CSV file through a temporary file that replaces the target only
// when everything was written, so that a failure leaves an older file whole.
class CsvFile
{
public:
    // Opens the temporary file and writes the byte order mark and the header.
    // Throws StationError naming the file when it cannot be opened.
    CsvFile(const QString &path, const QStringList &header);
    void row(const QStringList &fields);
    // Replaces the target. Throws StationError naming the file on failure.
    void commit();

private:
    void write(const QString &line);

    QSaveFile m_file;
    QString m_path;
    bool m_failed = false;
};

// A whole list at once: header and rows. Throws StationError as above.
void writeCsv(const QString &path, const QStringList &header, const QVector<QStringList> &rows);

}  // namespace data
