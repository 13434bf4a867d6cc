#pragma once
// The log calls of the system. These four keep a C ABI: they are handed to extensions as
// function pointers (see common/ext_ioctl.h) and may be called from any thread.
#include <cstdint>

#include "common/printf_check.h"
#include "common/vexo_call.h"

extern "C" {

// printf-style host line: level (low 8 bits), line (low 16 bits), caller's source path.
// Returns the length of the line written, CR LF included.
int VEXO_CALL LogPrintf(int level, int line, const char* file, const char* format, ...)
    VEXO_PRINTF_CHECK(4, 5);
// A ready text as a host line; text may be null.
int VEXO_CALL LogString(int level, int line, const char* file, const char* text);
// One line with a typed array (see log_array.h for the element type codes).
int VEXO_CALL LogArray(int level, int line, const char* file, const char* prefix, const void* array, int type,
                       int count);
// A typed array split into lines of countPerLine elements; only the first carries the prefix.
int VEXO_CALL LogArrayLines(int level, int line, const char* file, const char* prefix, const void* array,
                            int type, int totalCount, int countPerLine);

}  // extern "C"

// Severities.
constexpr int LOG_FATAL = 0;
constexpr int LOG_ERROR = 1;
constexpr int LOG_WARN = 2;
constexpr int LOG_INFO = 3;
constexpr int LOG_DEBUG = 4;

// Source path of every line the program writes itself; the line shows "main".
constexpr const char* kHostLogFile = ".\\main";

#define HOST_LOG(level, ...) LogPrintf((level), __LINE__, kHostLogFile, __VA_ARGS__)
