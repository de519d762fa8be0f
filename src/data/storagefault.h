// Why a file of the station cannot be written, in words an operator can act
// on. The engine's and the system's own texts ("disk I/O error", "attempt to
// write a readonly database", "File too large") name neither the file nor
// the cause; the facts below are read from the file system when a write has
// failed and turned into one German sentence naming the file.
#pragma once

#include <QString>

namespace data {

struct StorageFacts
{
    bool fileExists = false;
    bool fileWritable = true;    // by this process
    bool folderWritable = true;  // new files (SQLite's -wal and -shm, a temporary copy) can be made
    bool readOnlyMount = false;  // the file system is mounted read-only
    bool diskFull = false;       // next to nothing is free for this process
    bool sizeLimited = false;    // the process may write files only up to a size (ulimit -f)
};

// The facts about FILE (which need not exist) and its folder, as they are now.
StorageFacts storageFacts(const QString &file);

// What keeps FILE from being written, as a clause ("der Datenträger ist
// voll"), led by the most specific fact; empty when no fact explains it.
QString storageCause(const QString &file, const StorageFacts &facts);

// "Die Datei <file> konnte nicht geschrieben werden: <cause>; sie bleibt, wie
// sie war." with the system's text as the cause where no fact explains it.
QString fileNotWrittenMessage(const QString &file, const QString &systemText);

}  // namespace data
