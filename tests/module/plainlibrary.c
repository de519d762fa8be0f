/* A library under the module library's name with the twelve functions of the
   contract and nothing more: no template conversion, as a maker's library
   without one would be. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t VXMComOpen(const char *port) { return port != 0; }
EXPORT int32_t VXMInit(uint8_t f, uint8_t s, uint8_t q, uint8_t m) { return (void)f, (void)s, (void)q, (void)m, 1; }
EXPORT int32_t VXMComClose(void) { return 1; }
EXPORT int32_t VXMScanFingerSetCallBack(int32_t (*poll)(void)) { return (void)poll, 1; }
EXPORT int32_t VXMScanFinger(uint8_t mode) { return (void)mode, 0; }
EXPORT int32_t VXMGetLastErrorNum(void) { return 9; }
EXPORT int32_t VXMGetTemplate(int32_t *length, uint8_t *buffer) { return (void)length, (void)buffer, 0; }
EXPORT int32_t VXMSetTemplate(const uint8_t *t, uint8_t slot) { return (void)t, (void)slot, 1; }
EXPORT int32_t VXMMatchTemplate(uint8_t a, uint8_t b, uint8_t *score, int64_t *pid, uint8_t *finger)
{
    return (void)a, (void)b, (void)score, (void)pid, (void)finger, 0;
}
EXPORT int32_t VXMWriteTemplate(const int64_t *pid, const uint8_t *finger, const uint8_t *t, const int32_t *length)
{
    return (void)pid, (void)finger, (void)t, (void)length, 1;
}
EXPORT int32_t VXMDeleteTemplate(const int64_t *pid, uint8_t finger, int32_t flags)
{
    return (void)pid, (void)finger, (void)flags, 1;
}
EXPORT int32_t VXMFirmwareUpdate(const char *path) { return (void)path, 0; }
