#pragma once
// printf-style formatting with the result of the C library's vsnprintf, quicker for the
// conversions log calls use: d i u x X o c s p %% with the flags - + space # 0, width,
// precision, * and the length modifiers hh h l ll j z t (also L q Z for integers).
// Floating point, wide characters and other rare conversions go to vsnprintf one
// conversion at a time; formats with positional arguments or unknown conversions go to
// vsnprintf whole.
//
// One difference: %n is refused. Its pointer argument is taken but nothing is stored
// through it (a format with positional arguments or unknown conversions that holds a %n
// gives -1 and an empty text). Bytes of out behind the terminating zero stay as they were.
#include <cstdarg>
#include <cstddef>

#include "common/printf_check.h"

// As vsnprintf: writes at most size - 1 characters and a terminating zero (nothing when size
// is 0) and returns the length of the full output, or -1 on an error. args is read through a
// copy; the caller ends it as usual.
int FormatPrintf(char* out, size_t size, const char* format, va_list args);

// For the text of a log line: as FormatPrintf, but every CR and LF is written as a space.
// *unchecked tells whether parts of the output came from the C library or from a zero %c
// character: only then may it hold a zero byte, or a CR or LF as it came.
int FormatLogText(char* out, size_t size, const char* format, va_list args, bool* unchecked);

// The same as FormatPrintf with a variable argument list.
int FormatPrintfArgs(char* out, size_t size, const char* format, ...) VEXO_PRINTF_CHECK(3, 4);
