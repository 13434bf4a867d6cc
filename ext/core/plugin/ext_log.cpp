#include "plugin/ext_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

ExtHostServices g_services;
// The host's names are shorter than 260 bytes; longer ones are cut.
char g_extName[260] = "ExtDLL";

// Texts of one log call, terminator included.
constexpr size_t kTextSize = 512;

}  // namespace

ExtHostServices& ExtServices() {
    return g_services;
}

void SetExtName(const char* name, uint32_t size) {
    size_t n = strnlen(name, size);
    if (n >= sizeof g_extName) n = sizeof g_extName - 1;
    std::memcpy(g_extName, name, n);
    g_extName[n] = '\0';
}

const char* ExtName() {
    return g_extName;
}

int ExtLogString(int level, int line, const char* file, const char* text) {
    PFN_LogString logString = g_services.logString;
    if (!logString) return 0;
    char buffer[kTextSize];
    std::snprintf(buffer, sizeof buffer, "%s: %s", g_extName, text);
    return logString(level, line, file, buffer);
}

int ExtLogPrintf(int level, int line, const char* file, const char* format, ...) {
    if (!g_services.logString) return 0;
    char text[kTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return ExtLogString(level, line, file, text);
}

int ExtLogArray(int level, int line, const char* file, const char* text, const void* data, int type,
                int count) {
    PFN_LogArray logArray = g_services.logArray;
    if (!logArray) return 0;
    char buffer[kTextSize];
    std::snprintf(buffer, sizeof buffer, "%s: %s", g_extName, text);
    return logArray(level, line, file, buffer, data, type, count);
}
