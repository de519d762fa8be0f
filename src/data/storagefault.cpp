/*
 * Runs after a write has failed: reads what the file system says about the file and its folder,
 * picks the most telling fact as a German clause, and wraps it in the message for the operator.
 * storageFacts gathers the facts, storageCause ranks them, and fileNotWrittenMessage joins the
 * two, falling back on the system's text when no fact applies.
 */
#include "data/storagefault.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

// Less than this free counts as full: a save or a rewritten data.ini needs
// far less, but a disk this close to full fails the next write of anyone.
constexpr quint64 nearlyFullBytes = 1024 * 1024;

QString folderOf(const QString &file)
{
    // Only the path is used, so the folder of a file that does not exist yet is still found.
    return QFileInfo(file).absolutePath();
}

}  // namespace

data::StorageFacts data::storageFacts(const QString &file)
{
    StorageFacts facts;
    const QString folder = folderOf(file);
    facts.fileExists = QFileInfo::exists(file);
#ifdef Q_OS_UNIX
    // access() answers for this process, root included; the permission bits
    // alone would not.
    const QByteArray fileName = QFile::encodeName(file);
    const QByteArray folderName = QFile::encodeName(folder);
    // A file that is not there yet counts as writable; whether it can be made is up to the folder.
    facts.fileWritable = !facts.fileExists || ::access(fileName.constData(), W_OK) == 0;
    facts.folderWritable = ::access(folderName.constData(), W_OK) == 0;
    struct statvfs fs;
    // If statvfs fails, readOnlyMount and diskFull keep their false defaults.
    if (::statvfs(folderName.constData(), &fs) == 0) {
        facts.readOnlyMount = (fs.f_flag & ST_RDONLY) != 0;
        // Blocks free to unprivileged users times the fragment size; for example, 200 blocks of
        // 4096 bytes are 819200 bytes, under 1048576, so the disk counts as full.
        facts.diskFull = quint64(fs.f_bavail) * quint64(fs.f_frsize) < nearlyFullBytes;
    }
    struct rlimit limit;
    // Any finite limit counts, however large it is.
    facts.sizeLimited = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
#else
    facts.fileWritable = !facts.fileExists || QFileInfo(file).isWritable();
    facts.folderWritable = QFileInfo(folder).isWritable();
#endif
    return facts;
}

QString data::storageCause(const QString &file, const StorageFacts &facts)
{
    // Checked from the whole file system down to the single file, with the size limit last.
    if (facts.readOnlyMount)
        return QStringLiteral("das Laufwerk mit dem Ordner %1 ist schreibgeschützt eingehängt")
            .arg(QDir::toNativeSeparators(folderOf(file)));
    if (facts.diskFull)
        return QStringLiteral("der Datenträger mit dem Ordner %1 ist voll")
            .arg(QDir::toNativeSeparators(folderOf(file)));
    if (!facts.folderWritable)
        return QStringLiteral("der Ordner %1 ist schreibgeschützt").arg(QDir::toNativeSeparators(folderOf(file)));
    if (facts.fileExists && !facts.fileWritable)
        return QStringLiteral("die Datei ist schreibgeschützt");
    if (facts.sizeLimited)
        return QStringLiteral("die Größe der Dateien, die dieses Programm schreiben darf, ist begrenzt (ulimit -f)");
    return {};
}

QString data::fileNotWrittenMessage(const QString &file, const QString &systemText)
{
    QString cause = storageCause(file, storageFacts(file));
    if (cause.isEmpty())
        cause = systemText;
    return QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2; sie bleibt, wie sie war.")
        .arg(QDir::toNativeSeparators(file), cause);
}
