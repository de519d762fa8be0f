// The module library, loaded at run time from the program's directory.
//
// One object per run. Every call goes through it, and it lets one thread into
// the library at a time: a second thread waits until the first has left. When
// the library or one of its twelve functions is missing, loaded() is false,
// loadError() says why in German, and every call fails (false, error number -1),
// so that module operations fail as a port that cannot be opened does.
//
// The template conversion is optional: a library without it is complete, and
// the duplicate check then reads only format-0 templates.
#pragma once

#include "module/vexilmod.h"

#include <QByteArray>
#include <QLibrary>
#include <QRecursiveMutex>
#include <QString>

class ModuleLibrary
{
public:
    // "vexilmod" (libvexilmod.so, vexilmod.dll) from programDir, loaded at
    // the first call that needs it (loaded() and loadError() too).
    explicit ModuleLibrary(const QString &programDir);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary &) = delete;
    ModuleLibrary &operator=(const ModuleLibrary &) = delete;

    bool loaded();
    const QString &loadError();

    bool ComOpen(const QByteArray &port);
    bool Init(uint8_t dataFormat, uint8_t security, uint8_t quality, uint8_t minMinutiae);
    bool ComClose();
    bool ScanFingerSetCallBack(VXMPollFunction poll);
    bool ScanFinger(uint8_t mode);
    int32_t GetLastErrorNum();
    bool GetTemplate(int32_t *length, uint8_t *buffer);
    bool SetTemplate(const uint8_t *templ, uint8_t slot);
    bool MatchTemplate(uint8_t selectorA, uint8_t selectorB, uint8_t *score, int64_t *personId, uint8_t *fingerNo);
    bool WriteTemplate(int64_t personId, uint8_t fingerNo, const uint8_t *templ, int32_t length);
    bool DeleteTemplate(int64_t personId, uint8_t fingerNo, int32_t flags);
    bool FirmwareUpdate(const QByteArray &path);

    // Whether the duplicate check can read templates of the data format:
    // format 0 itself, any other when the library converts it (asked of the
    // library; a library that failed to load converts nothing). Like every
    // call into the library, both wait while a capture holds it.
    bool canReadFormat(int dataFormat);
    // A template of the data format in the compact layout of format 0, through
    // the library's conversion; false when the library has none, does not
    // convert that format, or refuses the template. *out is left empty then.
    bool ConvertTemplate(int dataFormat, const QByteArray &in, QByteArray *out);

    // Holds the library for a sequence of calls that belong together (a
    // capture with its template read-out). The calls above take it too; it is
    // recursive, so they may be made while it is held.
    class Hold
    {
    public:
        explicit Hold(ModuleLibrary &lib) : m_lib(lib) { m_lib.m_mutex.lock(); }
        ~Hold() { m_lib.m_mutex.unlock(); }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        ModuleLibrary &m_lib;
    };

private:
    // Loads the library unless it was tried already; whether it is loaded.
    // Only with the mutex held.
    bool ready();

    QLibrary m_library;
    QRecursiveMutex m_mutex;
    bool m_tried = false;
    bool m_loaded = false;
    QString m_error;

    VXMComOpen_t m_comOpen = nullptr;
    VXMInit_t m_init = nullptr;
    VXMComClose_t m_comClose = nullptr;
    VXMScanFingerSetCallBack_t m_setCallBack = nullptr;
    VXMScanFinger_t m_scanFinger = nullptr;
    VXMGetLastErrorNum_t m_lastError = nullptr;
    VXMGetTemplate_t m_getTemplate = nullptr;
    VXMSetTemplate_t m_setTemplate = nullptr;
    VXMMatchTemplate_t m_match = nullptr;
    VXMWriteTemplate_t m_write = nullptr;
    VXMDeleteTemplate_t m_delete = nullptr;
    VXMFirmwareUpdate_t m_firmware = nullptr;
    VXMConvertTemplate_t m_convert = nullptr;  // optional
};
