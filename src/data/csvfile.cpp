/*
 * Turns lists of texts into semicolon-separated lines and writes them through a QSaveFile. The
 * constructor opens the file and writes the byte order mark and the header, row() adds lines, and
 * commit() replaces the target. A failed write only sets a flag, so the error surfaces at
 * commit(), and a CsvFile dropped before commit() leaves the target as it was.
 */
#include "data/csvfile.h"

#include "data/stationerror.h"

#include <QRegularExpression>

namespace {

bool isNumber(const QString &value)
{
    // Takes an optional minus, digits, and one decimal part after '.' or ','. "-5" and "3,75"
    // match; "-5e3" and "+5" do not, so they get the apostrophe.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+([.,][0-9]+)?$"));
    return number.match(value).hasMatch();
}

QString cannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2").arg(path, reason);
}

}  // namespace

QString data::csvField(const QString &value)
{
    QString text = value;
    // The apostrophe goes in before the quoting test, so "=A;B" becomes "'=A;B" and is then quoted
    // as a whole.
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()) && !isNumber(text))
        text.prepend(QLatin1Char('\''));
    const bool quote = text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                       (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote)
        return text;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString data::csvLine(const QStringList &fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &f : fields)
        quoted << csvField(f);
    return quoted.join(QLatin1Char(';'));
}

data::CsvFile::CsvFile(const QString &path, const QStringList &header) : m_file(path), m_path(path)
{
    if (!m_file.open(QIODevice::WriteOnly))
        throw StationError(cannotWrite(path, m_file.errorString()));
    m_file.write("\xEF\xBB\xBF");
    row(header);
}

void data::CsvFile::write(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + "\r\n";
    // A short write is only remembered here; commit() then refuses to replace the target.
    if (m_file.write(bytes) != bytes.size())
        m_failed = true;
}

void data::CsvFile::row(const QStringList &fields)
{
    write(csvLine(fields));
}

void data::CsvFile::commit()
{
    if (m_failed || !m_file.commit())
        throw StationError(cannotWrite(m_path, m_file.errorString()));
}

void data::writeCsv(const QString &path, const QStringList &header, const QVector<QStringList> &rows)
{
    CsvFile file(path, header);
    for (const QStringList &row : rows)
        file.row(row);
    file.commit();
}
