#include "tests/support/csvreader.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// A cell a spreadsheet program evaluates: one that begins with a formula's
// sign, or with a tab or a carriage return, which some programs drop before
// they read the sign; a plain number, negative or with a sign, is a number.
bool wouldRun(const QString &field)
{
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+([.,][0-9]+)?$"));
    const QString text = field.trimmed();
    return !field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.front()) && !number.match(text).hasMatch();
}

}  // namespace

CsvContents readCsv(const QString &path)
{
    CsvContents csv;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        csv.error = file.errorString();
        return csv;
    }
    QByteArray bytes = file.readAll();
    csv.bom = bytes.startsWith("\xEF\xBB\xBF");
    if (csv.bom)
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    QStringList fields;
    QString field;
    bool quoted = false;
    const auto endField = [&] {
        if (wouldRun(field))
            csv.formulas << field;
        fields << field;
        field.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            endField();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            endField();
            csv.lines << fields;
            fields.clear();
            ++i;
        } else if (c == QLatin1Char('\n')) {
            csv.crlf = false;
            endField();
            csv.lines << fields;
            fields.clear();
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !fields.isEmpty()) {
        csv.crlf = false;
        endField();
        csv.lines << fields;
    }
    return csv;
}
