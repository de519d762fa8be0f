// A shared library the station calls without linking it, so that a start
// does not load it: opened once, when first asked, and its functions looked
// up by name. The forwarders that stand in for its functions (serverclient,
// sqliteclient) each keep the library's own signature and call through
// STATION_LOOKED_UP.
#pragma once

#include <QString>

namespace data {

class LibraryLookup
{
public:
    // Opens FILE. missingText says why it cannot be opened (%1 the file, %2
    // the loader's reason); tooOldText that it lacks a function (%1 the
    // file, %2 the function).
    LibraryLookup(const char *file, const QString &missingText, QString tooOldText);
    LibraryLookup(const LibraryLookup &) = delete;
    LibraryLookup &operator=(const LibraryLookup &) = delete;

    // Null when the library could not be opened.
    void *handle() const { return m_handle; }
    // Empty when it is open, else the German text of why not.
    const QString &missing() const { return m_missing; }
    // The function NAME; throws DbError with missing() or with the text
    // that the library lacks it.
    void *function(const char *name) const;

private:
    const char *m_file;
    void *m_handle = nullptr;
    QString m_missing;
    QString m_tooOld;
};

}  // namespace data

// The function NAME of LOOKUP (an expression giving a LibraryLookup that
// outlives every call, such as a function returning a static one), with
// NAME's own type, looked up at its first call.
#define STATION_LOOKED_UP(lookup, name)                                                                                \
    ([] {                                                                                                              \
        static const auto function = reinterpret_cast<decltype(&::name)>((lookup).function(#name));                    \
        return function;                                                                                               \
    }())
