#include "data/inifile.h"

#include "data/wholefile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five unused codes
// are read as the C1 controls, as Windows does, so that they write back unchanged.
const char16_t cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromWindows1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const uchar b = uchar(c);
        text += QChar(b >= 0x80 && b < 0xA0 ? cp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

// False when a character has no Windows-1252 code.
bool toWindows1252(const QString &text, QByteArray *bytes)
{
    bytes->clear();
    bytes->reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes->append(char(u));
            continue;
        }
        int code = -1;
        for (int i = 0; i < 32 && code < 0; ++i)
            if (cp1252High[i] == u)
                code = 0x80 + i;
        if (code < 0)
            return false;
        bytes->append(char(code));
    }
    return true;
}

bool isSection(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char('['));
}

QString sectionName(const QString &trimmed)
{
    const int close = trimmed.indexOf(QLatin1Char(']'));
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';'));
}

}  // namespace

IniFile::Lines IniFile::load() const
{
    Lines result;
    QFile file(m_path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.readError = file.errorString();
        return result;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.readError = file.errorString();
        return result;
    }
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        result.encoding = little ? Lines::Encoding::Utf16LE : Lines::Encoding::Utf16BE;
        result.byteOrderMark = true;
        // A broken sequence reads as U+FFFD and stays broken when written
        // back; an odd last byte is dropped.
        QStringDecoder utf16(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        text = utf16(QByteArrayView(bytes).sliced(2, (bytes.size() - 2) & ~qsizetype(1)));
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        result.byteOrderMark = true;
        bytes.remove(0, 3);
    }
    if (result.encoding == Lines::Encoding::Utf8) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(bytes);
        if (utf8.hasError()) {
            text = fromWindows1252(bytes);
            result.encoding = Lines::Encoding::Windows1252;
            result.byteOrderMark = false;
        }
    }
    // A lone CR ends lines too (old Mac editors wrote it), and is written
    // back when the file has no other line end.
    if (text.contains(QLatin1String("\r\n")))
        result.eol = QStringLiteral("\r\n");
    else if (text.contains(QLatin1Char('\r')))
        result.eol = QStringLiteral("\r");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    result.lines = text.split(QLatin1Char('\n'));
    if (!result.lines.isEmpty() && result.lines.last().isEmpty())
        result.lines.removeLast();
    return result;
}

int IniFile::find(const QStringList &lines, const QString &section, const QString &key, int *sectionEnd)
{
    bool inSection = false;
    *sectionEnd = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (isSection(trimmed)) {
            if (inSection)
                return -1;  // only the first section of that name counts
            inSection = sectionName(trimmed).compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                *sectionEnd = i + 1;
            continue;
        }
        if (!inSection || trimmed.isEmpty() || isComment(trimmed))
            continue;
        *sectionEnd = i + 1;
        const int eq = trimmed.indexOf(QLatin1Char('='));
        if (eq > 0 && trimmed.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Lines file = load();
    int sectionEnd = -1;
    const int at = find(file.lines, section, key, &sectionEnd);
    if (at < 0)
        return defaultValue;
    return valueOf(file.lines[at]);
}

QString IniFile::valueOf(const QString &line)
{
    QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    // Like the profile functions: one pair of enclosing quotes is dropped.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

QString IniFile::readProblem() const
{
    const QString error = load().readError;
    if (error.isEmpty())
        return {};
    return QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(QDir::toNativeSeparators(m_path), error);
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    m_error.clear();
    Lines file = load();
    if (!file.readError.isEmpty()) {
        m_error = readProblem() + QStringLiteral("; sie wird nicht überschrieben, damit ihr Inhalt erhalten bleibt.");
        return false;
    }
    int sectionEnd = -1;
    const int at = find(file.lines, section, key, &sectionEnd);
    // Rewriting the same value would still rewrite the file (and the editor's
    // spacing or quotes around it) without anyone having asked for it.
    if (at >= 0 && valueOf(file.lines[at]) == value)
        return true;
    const QString entry = key + QLatin1Char('=') + value;
    if (at >= 0) {
        file.lines[at] = entry;
    } else if (sectionEnd >= 0) {
        file.lines.insert(sectionEnd, entry);
    } else {
        file.lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    }
    const QString text = file.lines.join(file.eol) + file.eol;
    QByteArray bytes;
    using Encoding = Lines::Encoding;
    if (file.encoding == Encoding::Utf16LE || file.encoding == Encoding::Utf16BE) {
        QStringEncoder utf16(file.encoding == Encoding::Utf16LE ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                             QStringEncoder::Flag::WriteBom);
        bytes = utf16(text);
    } else if (file.encoding != Encoding::Windows1252 || !toWindows1252(text, &bytes)) {
        // A value the code page cannot hold (none of the station's own texts)
        // turns the file into UTF-8 rather than losing characters.
        bytes = (file.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    }
    m_error = data::writeWholeFile(m_path, bytes);
    return m_error.isEmpty();
}
