/*
 * Opens a shared library when it is constructed and looks up its functions by name, turning either
 * failure into a DbError that carries the caller's German texts.
 */
#include "data/librarylookup.h"

#include "data/dberror.h"

#include <dlfcn.h>

namespace data {

LibraryLookup::LibraryLookup(const char *file, const QString &missingText, QString tooOldText)
    : m_file(file), m_handle(dlopen(file, RTLD_NOW | RTLD_LOCAL)), m_tooOld(std::move(tooOldText))
{
    if (m_handle)
        return;
    // Read at once: the loader's reason is gone after its next call.
    const char *reason = dlerror();
    // When the loader gives no reason, "unbekannter Grund" fills %2.
    m_missing =
        missingText.arg(QString::fromLocal8Bit(file), QString::fromLocal8Bit(reason ? reason : "unbekannter Grund"));
}

void *LibraryLookup::function(const char *name) const
{
    if (!m_handle)
        throw DbError(m_missing);
    // Looked up again on each call; the STATION_LOOKED_UP macro keeps its first result.
    void *function = dlsym(m_handle, name);
    if (!function)
        throw DbError(m_tooOld.arg(QString::fromLocal8Bit(m_file), QString::fromLatin1(name)));
    return function;
}

}  // namespace data
