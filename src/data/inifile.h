// An initialisation file with the semantics of Windows profile files: section
// and key names are matched without regard to case, values are taken
// literally, every other line is kept as it was, and the file is created on
// the first write. QSettings does not fit (case-sensitive names on Linux,
// escapes in values, rewrites the whole file in its own form).
//
// The file is read as UTF-8 when it is valid UTF-8 (a byte order mark is
// kept), otherwise as Windows-1252, the code page of the Windows tools that
// edit it, and it is written back in the encoding it was read in. A new or
// plain ASCII file is UTF-8. A file led by a UTF-16 byte order mark (as
// Notepad's "Unicode" writes it) is UTF-16 in that byte order.
#pragma once

#include <QString>
#include <QStringList>

class IniFile
{
public:
    explicit IniFile(const QString &path) : m_path(path) {}

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // False when the file cannot be written; errorString() then says why and
    // the file stays as it was. A key that holds the value already leaves
    // the file untouched. A file that is there but cannot be read is not
    // written either: its other lines would be lost.
    bool writeString(const QString &section, const QString &key, const QString &value);
    // Why the last write failed: a German message naming the file.
    const QString &errorString() const { return m_error; }

    // Empty when the file can be read or is not there; otherwise a German
    // message naming the file and why it cannot be read. Such a file reads
    // as empty, like a missing one, so a caller that would take it for
    // missing asks this first.
    QString readProblem() const;

private:
    struct Lines
    {
        QStringList lines;
        QString eol = QStringLiteral("\n");
        enum class Encoding { Utf8, Windows1252, Utf16LE, Utf16BE } encoding = Encoding::Utf8;
        bool byteOrderMark = false;
        QString readError;  // the file is there but could not be read
    };
    Lines load() const;
    static QString valueOf(const QString &line);
    // Index of the line holding key in section, or -1; sectionEnd receives the
    // index after the section's last entry line (or -1 without the section).
    static int find(const QStringList &lines, const QString &section, const QString &key, int *sectionEnd);

    QString m_path;
    QString m_error;
};
