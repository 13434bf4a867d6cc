#include "blocktest/block_test_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

void BlockTestFile::Write(const char* text) {
    if (file_.IsOpen() && text) file_.Write(text, std::strlen(text));
}

void BlockTestFile::Print(const char* format, ...) {
    if (!file_.IsOpen()) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    file_.Write(text, std::min(static_cast<size_t>(n), sizeof text - 1));
}

std::string FormatStartTime(std::time_t when) {
    std::tm local{};
    if (const std::tm* t = std::localtime(&when)) local = *t;
    // The day is filled with a blank to two places, as asctime() writes it; "%e" is not known to
    // every C library.
    char text[64];
    size_t n = std::strftime(text, sizeof text, "%a %b ", &local);
    n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, "%2d", local.tm_mday));
    n += std::strftime(text + n, sizeof text - n, " %H:%M:%S %Y\n", &local);
    return std::string(text, n);
}
