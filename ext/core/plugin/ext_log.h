#pragma once
// The extension's log calls through the functions the host hands over. Every line starts with
// the extension's name ("ExtDLL" until the host names it). Calls before the host has handed
// over its functions are skipped. Safe on any thread: texts are built on the caller's stack.
#include <cstdint>

#include "common/ext_ioctl.h"
#include "common/printf_check.h"

// Levels as the host shows them.
constexpr int EXT_LOG_FATAL = 0;
constexpr int EXT_LOG_ERROR = 1;
constexpr int EXT_LOG_WARN = 2;
constexpr int EXT_LOG_INFO = 3;
constexpr int EXT_LOG_DEBUG = 4;

// Source file names of the extension's lines.
constexpr const char* kDlgFile = ".\\TIRMDlg";
constexpr const char* kDlgCtrlFile = ".\\TIRMDlgCtrl";

// Element type of the word dumps the extension logs: unsigned 32-bit words in hexadecimal.
constexpr int kLogArrayWords = 0x04;

// The host's services (module-wide; set on the host's main thread before CREATE).
struct ExtHostServices {
    void* hostFunction = nullptr;  // code 4: kept, never called
    PFN_LogPrintf logPrintf = nullptr;
    PFN_LogString logString = nullptr;
    PFN_LogArray logArray = nullptr;
    PFN_LogArrayLines logArrayLines = nullptr;
};
ExtHostServices& ExtServices();

// The name in front of every line; longer names are cut to 259 bytes.
void SetExtName(const char* name, uint32_t size);
const char* ExtName();

int ExtLogString(int level, int line, const char* file, const char* text);
int ExtLogPrintf(int level, int line, const char* file, const char* format, ...) VEXO_PRINTF_CHECK(4, 5);
int ExtLogArray(int level, int line, const char* file, const char* text, const void* data, int type,
                int count);
