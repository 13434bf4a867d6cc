#pragma once
// Interface between vexoio and its extensions: the single export VEXOExtIOCtl of an extension
// shared object, its control codes, the host functions handed over at load time and the host's
// message function pAppIOCtl. Valid C99 and C++: an extension may be written in either. C++
// sees the codes as typed constants, C as enumeration constants of the same values.
#include <stdint.h>

#include "common/vexo_call.h"

#ifdef __cplusplus
#define VEXO_EXT_CODE(name, value) constexpr uint32_t name = value;
extern "C" {
#else
#define VEXO_EXT_CODE(name, value) enum { name = value };
#endif

// The extension's export, "VEXOExtIOCtl". Same seven-argument shape as the library's entry.
// Result: 0 success, 1 bad arguments, 3 resource failure, 4 wrong state, 5 missing object.
typedef int32_t(VEXO_CALL* PFN_VEXOExtIOCtl)(uint32_t board, uint32_t code, void* in, uint32_t inSize,
                                             void* out, uint32_t outSize, uint32_t* realOutSize);

// The host's message function, handed over with VEXOEXTDLLIOCTL_CREATE. Only code, in and
// inSize are used. Result: 0 queued, 1 other code / null message / size 0, 3 no room, 5 no queue.
typedef uint32_t(VEXO_CALL* PFN_AppIOCtl)(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                                          uint32_t outSize, uint32_t* realOutSize);

// Host log functions. level: low 8 bits count; line: low 16 bits count; file: the caller's
// source path (only the name after its last backslash is shown). Each returns the length of
// the line written, CR LF included.
typedef int(VEXO_CALL* PFN_LogPrintf)(int level, int line, const char* file, const char* format, ...);
typedef int(VEXO_CALL* PFN_LogString)(int level, int line, const char* file, const char* text);
// type: element type code (low 8 bits); count: elements (low 16 bits).
typedef int(VEXO_CALL* PFN_LogArray)(int level, int line, const char* file, const char* prefix,
                                     const void* array, int type, int count);
typedef int(VEXO_CALL* PFN_LogArrayLines)(int level, int line, const char* file, const char* prefix,
                                          const void* array, int type, int totalCount, int countPerLine);

#ifdef __cplusplus
}  // extern "C"
constexpr const char* VEXO_EXT_ENTRY_NAME = "VEXOExtIOCtl";
#else
#define VEXO_EXT_ENTRY_NAME "VEXOExtIOCtl"
#endif

// Control codes of VEXOExtIOCtl.
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_CREATE, 1)     // in: pAppIOCtl (the function address itself)
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_ONMESSAGE, 2)  // in: message, inSize: its length field; out: u32 claimed
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_DESTROY, 3)
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_SET_HOSTFUNC, 4)       // not sent by this host
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_SET_LOGPRINTF, 5)      // in: PFN_LogPrintf
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_SET_LOGSTRING, 6)      // in: PFN_LogString
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_SET_LOGARRAY, 7)       // in: PFN_LogArray
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_SET_LOGARRAYLINES, 8)  // in: PFN_LogArrayLines
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_SET_NAME, 9)           // in: zero-terminated name, inSize: length + 1
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_GET_VERSION, 10)       // out: u32 version
// Board event notifications: (board, code, in, inSize, null, 0).
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_ONPCILIST, 11)          // board 0, PciBoardList
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_ONSETPCI, 64)           // SetPciRequest
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_ONSETNET, 65)           // address text, length + 1
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_ONRESET, 66)            // result record of 520
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_ONLOAD, 67)             // result record of 516 / 517
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_ONCONNECT, 68)          // result record of 518
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_ONDISCONNECT, 69)       // result record of 519
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_ONERRORFROMBOARD, 70)   // result record of 576
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_ONSTARTBOARDSINTS, 71)  // result record of 609
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_ONSTOPBOARDSINTS, 72)   // result record of 610
VEXO_EXT_CODE(VEXOEXTDLLIOCTL_ONGETNUMBER, 73)        // result record of 550

// pAppIOCtl code: queue a message for the board in bits 28..31 of its destination word.
VEXO_EXT_CODE(APPIOCTL_MES_TO_BOARD, 0x10000001)

#undef VEXO_EXT_CODE
