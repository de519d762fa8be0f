// Writing a file so that a failure leaves the old one whole: the bytes go to
// a temporary file beside it, which replaces the file only once every byte was
// written and flushed. QSaveFile alone does not do that on this Qt: it
// records errors of write() but not those of the flush in commit(), and then
// renames a cut-off (even empty) temporary file over the original.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace data {

// Returns an empty text on success, else a German message naming the file
// (data/storagefault.h). A new file gets PERMISSIONS when given (an existing
// one keeps its own); the temporary file has them before any byte is in it.
QString writeWholeFile(const QString &file, const QByteArray &bytes,
                       QFileDevice::Permissions permissions = QFileDevice::Permissions());

}  // namespace data
