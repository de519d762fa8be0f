/*
 * Wraps the module library loaded at run time. The first call that needs it loads the library and
 * resolves its functions under the recursive mutex. Every public call then takes that mutex,
 * checks ready() and forwards to the resolved pointer, turning a nonzero result into true. A
 * failure to load or resolve is recorded once in m_error and makes every later call fail without a
 * retry.
 */
#include "module/modulelibrary.h"

#include <QDir>
#include <QMutexLocker>

namespace {

// Resolves one function; on failure records the first missing name.
template <typename F>
void resolve(QLibrary &library, const char *name, F *target, QString *missing)
{
    *target = reinterpret_cast<F>(library.resolve(name));
    // Only the first missing name is kept, so the error names that one even when several are
    // absent; the remaining resolves still run.
    if (!*target && missing->isEmpty())
        *missing = QString::fromLatin1(name);
}

}  // namespace

ModuleLibrary::ModuleLibrary(const QString &programDir)
{
    // Only the program's directory is searched, so that a library elsewhere on
    // the system path can never stand in for the module's own.
    m_library.setFileName(QDir(programDir).filePath(QStringLiteral("vexilmod")));
}

bool ModuleLibrary::ready()
{
    // Loaded at the first call, not at start: the station's window shows
    // before it is needed. Called with the mutex held, so that two threads
    // asking first load it once.
    if (m_tried)
        return m_loaded;
    // Set before the attempt, so a failed load is never retried; m_loaded stays false and every
    // call fails at once.
    m_tried = true;
    if (!m_library.load()) {
        m_error =
            QStringLiteral("Die Modulbibliothek vexilmod konnte nicht geladen werden: %1").arg(m_library.errorString());
        return false;
    }

    QString missing;
    resolve(m_library, "VXMComOpen", &m_comOpen, &missing);
    resolve(m_library, "VXMInit", &m_init, &missing);
    resolve(m_library, "VXMComClose", &m_comClose, &missing);
    resolve(m_library, "VXMScanFingerSetCallBack", &m_setCallBack, &missing);
    resolve(m_library, "VXMScanFinger", &m_scanFinger, &missing);
    resolve(m_library, "VXMGetLastErrorNum", &m_lastError, &missing);
    resolve(m_library, "VXMGetTemplate", &m_getTemplate, &missing);
    resolve(m_library, "VXMSetTemplate", &m_setTemplate, &missing);
    resolve(m_library, "VXMMatchTemplate", &m_match, &missing);
    resolve(m_library, "VXMWriteTemplate", &m_write, &missing);
    resolve(m_library, "VXMDeleteTemplate", &m_delete, &missing);
    resolve(m_library, "VXMFirmwareUpdate", &m_firmware, &missing);
    // All twelve functions are resolved before this check, and any missing one unloads the library
    // and fails the load as a whole.
    if (!missing.isEmpty()) {
        m_error = QStringLiteral("Die Modulbibliothek vexilmod konnte nicht geladen werden: "
                                 "die Funktion %1 fehlt in %2")
                      .arg(missing, m_library.fileName());
        m_library.unload();
        return false;
    }
    // Resolved after the check, and with no name recorded: a null m_convert leaves the library
    // loaded, and canReadFormat and ConvertTemplate then return false.
    m_convert = reinterpret_cast<VXMConvertTemplate_t>(m_library.resolve("VXMConvertTemplate"));
    m_loaded = true;
    return true;
}

bool ModuleLibrary::loaded()
{
    QMutexLocker lock(&m_mutex);
    return ready();
}

const QString &ModuleLibrary::loadError()
{
    QMutexLocker lock(&m_mutex);
    // Triggers the load so that m_error is filled in; before any attempt it would still be empty.
    ready();
    return m_error;
}

ModuleLibrary::~ModuleLibrary()
{
    // The library stays mapped: a worker's poll function may still be
    // registered in it, and unloading buys nothing at program end.
}

bool ModuleLibrary::ComOpen(const QByteArray &port)
{
    QMutexLocker lock(&m_mutex);
    return ready() && m_comOpen(port.constData()) != 0;
}

bool ModuleLibrary::Init(uint8_t dataFormat, uint8_t security, uint8_t quality, uint8_t minMinutiae)
{
    QMutexLocker lock(&m_mutex);
    return ready() && m_init(dataFormat, security, quality, minMinutiae) != 0;
}

bool ModuleLibrary::ComClose()
{
    QMutexLocker lock(&m_mutex);
    return ready() && m_comClose() != 0;
}

bool ModuleLibrary::ScanFingerSetCallBack(VXMPollFunction poll)
{
    QMutexLocker lock(&m_mutex);
    return ready() && m_setCallBack(poll) != 0;
}

bool ModuleLibrary::ScanFinger(uint8_t mode)
{
    QMutexLocker lock(&m_mutex);
    return ready() && m_scanFinger(mode) != 0;
}

int32_t ModuleLibrary::GetLastErrorNum()
{
    QMutexLocker lock(&m_mutex);
    // -1 stands for a library that could not be loaded.
    return ready() ? m_lastError() : -1;
}

bool ModuleLibrary::GetTemplate(int32_t *length, uint8_t *buffer)
{
    QMutexLocker lock(&m_mutex);
    return ready() && m_getTemplate(length, buffer) != 0;
}

bool ModuleLibrary::SetTemplate(const uint8_t *templ, uint8_t slot)
{
    QMutexLocker lock(&m_mutex);
    return ready() && m_setTemplate(templ, slot) != 0;
}

bool ModuleLibrary::MatchTemplate(uint8_t selectorA, uint8_t selectorB, uint8_t *score, int64_t *personId,
                                  uint8_t *fingerNo)
{
    QMutexLocker lock(&m_mutex);
    return ready() && m_match(selectorA, selectorB, score, personId, fingerNo) != 0;
}

bool ModuleLibrary::WriteTemplate(int64_t personId, uint8_t fingerNo, const uint8_t *templ, int32_t length)
{
    QMutexLocker lock(&m_mutex);
    // The library takes the person, finger and length by pointer, so the by-value arguments are
    // passed as the addresses of local copies.
    return ready() && m_write(&personId, &fingerNo, templ, &length) != 0;
}

bool ModuleLibrary::DeleteTemplate(int64_t personId, uint8_t fingerNo, int32_t flags)
{
    QMutexLocker lock(&m_mutex);
    return ready() && m_delete(&personId, fingerNo, flags) != 0;
}

bool ModuleLibrary::FirmwareUpdate(const QByteArray &path)
{
    QMutexLocker lock(&m_mutex);
    return ready() && m_firmware(path.constData()) != 0;
}

bool ModuleLibrary::canReadFormat(int dataFormat)
{
    // Format 0 needs no library, so this returns true even when loading failed, without taking the
    // mutex.
    if (dataFormat == 0)
        return true;
    QMutexLocker lock(&m_mutex);
    // Probes the conversion with no buffers, and a nonzero result counts as the format being
    // converted. Formats outside 1 to 255 do not fit the library's byte argument.
    return ready() && m_convert && dataFormat > 0 && dataFormat <= 255 &&
           m_convert(nullptr, 0, uint8_t(dataFormat), nullptr, nullptr) != 0;
}

bool ModuleLibrary::ConvertTemplate(int dataFormat, const QByteArray &in, QByteArray *out)
{
    // Cleared first so that every false return leaves *out empty.
    out->clear();
    QMutexLocker lock(&m_mutex);
    if (!ready() || !m_convert || dataFormat < 0 || dataFormat > 255 || in.isEmpty())
        return false;
    // The compact layout never needs more room than a template of the largest format.
    QByteArray buffer(VXM_TEMPLATE_SIZE, '\0');
    // length goes in as the buffer size and comes back as the converted size. A result outside 0
    // to VXM_TEMPLATE_SIZE is refused, so the truncate stays within the buffer.
    int32_t length = VXM_TEMPLATE_SIZE;
    if (!m_convert(reinterpret_cast<const uint8_t *>(in.constData()), int32_t(in.size()), uint8_t(dataFormat),
                   reinterpret_cast<uint8_t *>(buffer.data()), &length) ||
        length < 0 || length > VXM_TEMPLATE_SIZE)
        return false;
    buffer.truncate(length);
    *out = buffer;
    return true;
}
