// The simulator's own exports beside the module library contract, for tests
// and for driving a demonstration (see README.md).
#pragma once

#ifndef VXM_DECLARE_EXPORTS
#define VXM_DECLARE_EXPORTS
#endif
#include "module/vexilmod.h"

#ifdef __cplusplus
extern "C" {
#endif

// One command of the control language, e.g. "FINGER anna-3"; 1 when understood.
VXM_EXPORT int32_t VXM_CALL VXMSimCommand(const char *line);

// How often a contract function (e.g. "VXMComClose") was entered since the
// library was loaded or reset; "placements" counts finger placements,
// retakes included. -1 for a name it does not count.
VXM_EXPORT int32_t VXM_CALL VXMSimCallCount(const char *functionName);

// The template at INDEX (0 = the oldest) of the module's store as it is now,
// as VXMWriteTemplate was given it: the person id and finger number of the
// call, and the bytes, of which at most *length are copied into buffer;
// *length then holds the template's whole length. Any pointer may be null.
// 1 when the store holds that many templates, else 0.
VXM_EXPORT int32_t VXM_CALL VXMSimStoredTemplate(int32_t index, int64_t *personId, uint8_t *fingerNo, uint8_t *buffer,
                                                 int32_t *length);

#ifdef __cplusplus
}
#endif
