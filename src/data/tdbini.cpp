/*
 * Reads and writes settings in the table ini, one text value per key built from a section and a
 * key. Typed reads go through read, which reports whether a row exists, and then convert the text
 * with integerOf, boolOf or floatOf; a missing row or a text that will not convert gives the
 * default. Writes turn the value into text and go through WriteString. Several keys can be read at
 * once, either by listing them or by a key prefix; the listed and prefix forms are handed back as
 * Tdm::Read for the caller to run with other reads.
 */
#include "data/tdbini.h"

#include "data/datetimevalue.h"
#include "data/tdm.h"

#include <QLocale>
#include <QVariant>

Tdbini::Tdbini(Tdm &table) : m_table(table), m_decimal(QLocale::system().decimalPoint()) {}

QString Tdbini::settingsKey(const QString &section, const QString &key)
{
    // Example: section PELVAR and key comport give PELVAR_COMPORT; letters outside a to z, such as
    // ä, stay as they are.
    QString result = section + QLatin1Char('_') + key;
    for (QChar &c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

bool Tdbini::read(const QString &key, QString *value)
{
    // Typed, so that the status line's reads every second come straight from
    // the engine; wert holds texts only (its type makes numbers texts too).
    bool found = false;
    m_table.forEachTypedRow(QStringLiteral("select wert from ini where schluessel=?"), {key},
                            [&](const RowReader &row) {
                                // Should several rows share the key, the first row read wins.
                                if (!found)
                                    *value = row.text(0);
                                found = true;
                            });
    return found;
}

QHash<QString, QString> Tdbini::ReadKeys(const QStringList &keys)
{
    QHash<QString, QString> values;
    // An empty list returns at once; keysRead would otherwise build "in (?)" with no value bound
    // to it.
    if (keys.isEmpty())
        return values;
    const Tdm::Read read = keysRead(keys, &values);
    m_table.forEachTypedRow(read.sql, read.values, read.visit);
    return values;
}

Tdm::Read Tdbini::keysRead(const QStringList &keys, QHash<QString, QString> *values, bool lockRows)
{
    // Example: three keys give "in (?,?,?)", with the three keys bound in the same order.
    QString sql = QStringLiteral("select schluessel, wert from ini where schluessel in (?");
    for (int i = 1; i < keys.size(); ++i)
        sql += QStringLiteral(",?");
    sql += QLatin1Char(')');
    if (lockRows)
        sql += QStringLiteral(" for update");
    QVariantList bound;
    for (const QString &key : keys)
        bound << key;
    return {sql, bound, [keys, values](const RowReader &row) {
                // The key compares as the engine compared it: one of those asked.
                for (const QString &key : keys) {
                    // A row goes under the first asked key it matches; a row matching none is
                    // dropped.
                    if (row.sameText(0, key)) {
                        values->insert(key, row.text(1));
                        break;
                    }
                }
            }};
}

Tdm::Read Tdbini::keysStartingWith(const QString &prefix, QHash<QString, QString> *values)
{
    // LIKE ignores the case of ASCII letters on SQLite only; the callers
    // look up exact keys, as a read by key would find them on both engines.
    QString pattern = prefix;
    // A '%' in the prefix becomes '_', which matches exactly one character, so it cannot stand for
    // a run of characters; '_' stays a wildcard, so the rows found may include keys that match
    // only through it.
    pattern.replace(QLatin1Char('%'), QLatin1Char('_'));
    return {QStringLiteral("select schluessel, wert from ini where schluessel like ?"),
            {pattern + QLatin1Char('%')},
            [values](const RowReader &row) {
                const QString key = row.text(0);
                // A key already present in VALUES keeps its value, whether it was put there before
                // the read or by an earlier row.
                if (!values->contains(key))
                    values->insert(key, row.text(1));
            }};
}

int Tdbini::integerOf(const QString &text, int defaultValue)
{
    bool ok = false;
    // Base 10 only, so texts such as "1.5", "0x10" or an empty text fail and give the default.
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

QString Tdbini::ReadString(const QString &section, const QString &key, const QString &defaultValue)
{
    QString value;
    return read(settingsKey(section, key), &value) ? value : defaultValue;
}

void Tdbini::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString k = settingsKey(section, key);
    // Both statements in one transaction (or the caller's), so that two
    // writers of a new key cannot both insert it.
    m_table.transaction([&] {
        // Zero rows updated means no row has the key yet, so one is inserted.
        if (m_table.execute(QStringLiteral("update ini set wert=? where schluessel=?"), {value, k}) == 0)
            m_table.execute(QStringLiteral("insert into ini (schluessel,wert) values(?,?)"), {k, value});
    });
}

void Tdbini::transaction(const std::function<void()> &work)
{
    m_table.transaction(work);
}

int Tdbini::ReadInteger(const QString &section, const QString &key, int defaultValue)
{
    QString text;
    if (!read(settingsKey(section, key), &text))
        return defaultValue;
    return integerOf(text, defaultValue);
}

int Tdbini::ReadInteger(const QString &section, const QString &key, int defaultValue, int lowest, int highest)
{
    const int value = ReadInteger(section, key, defaultValue);
    // Example: NOFSCANS stored as 12, read with the range 1 to 10, gives the default 3, just as an
    // unreadable text would.
    return value >= lowest && value <= highest ? value : defaultValue;
}

void Tdbini::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

bool Tdbini::ReadBool(const QString &section, const QString &key, bool defaultValue)
{
    QString text;
    if (!read(settingsKey(section, key), &text))
        return defaultValue;
    return boolOf(text);
}

void Tdbini::WriteBool(const QString &section, const QString &key, bool value)
{
    // boolOf reads only "1" as true, so any other text stored by someone else reads as false.
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString Tdbini::floatText(double value, const QString &decimalSeparator)
{
    // Fifteen significant digits in 'g' format, then '.' is swapped for the separator: 0.75 with
    // ',' becomes "0,75".
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

bool Tdbini::parseFloat(const QString &text, const QString &decimalSeparator, double *value)
{
    // Only the operator's separator counts: "0.75" does not parse where it is a comma.
    QString normal = text.trimmed();
    if (decimalSeparator != QLatin1String(".")) {
        if (normal.contains(QLatin1Char('.')))
            return false;
        normal.replace(decimalSeparator, QLatin1String("."));
    }
    bool ok = false;
    *value = normal.toDouble(&ok);
    return ok;
}

double Tdbini::ReadFloat(const QString &section, const QString &key, double defaultValue)
{
    QString text;
    if (!read(settingsKey(section, key), &text))
        return defaultValue;
    return floatOf(text, defaultValue);
}

double Tdbini::floatOf(const QString &text, double defaultValue) const
{
    double value = 0.0;
    // A text that will not parse is taken as 0.0, which then faces the same range check as any
    // parsed value.
    if (!parseFloat(text, m_decimal, &value))
        value = 0.0;
    // Written as a negated in-range test so that a NaN, which fails every comparison, also gives
    // the default.
    if (!(value >= datetimevalue::minValue && value < datetimevalue::maxValue))
        return defaultValue;
    return value;
}

void Tdbini::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, floatText(value, m_decimal));
}
