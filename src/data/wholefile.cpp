/*
 * Writes the bytes through QSaveFile and returns an empty text, or on the first failed open,
 * permission, write, flush or commit, a message from fileNotWrittenMessage.
 */
#include "data/wholefile.h"

#include "data/storagefault.h"

#include <QFileInfo>
#include <QSaveFile>

QString data::writeWholeFile(const QString &file, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    const bool existed = QFileInfo::exists(file);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return fileNotWrittenMessage(file, out.errorString());
    // Checked before the write: only a file that did not exist gets the permissions, and an empty
    // set means none are set.
    if (!existed && permissions != QFileDevice::Permissions() && !out.setPermissions(permissions))
        return fileNotWrittenMessage(file, out.errorString());
    // Not committed on any failure: the temporary file goes with the object.
    if (out.write(bytes) != bytes.size() || !out.flush())
        return fileNotWrittenMessage(file, out.errorString());
    if (!out.commit())
        return fileNotWrittenMessage(file, out.errorString());
    return {};
}
