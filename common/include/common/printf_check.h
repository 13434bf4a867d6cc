#pragma once
// Marks a function that takes a printf format and its values, so that the compiler checks its
// callers against the conversions of the C99 and GNU C libraries (%zu, %lld, ...), which the
// program's own formatter implements. MinGW's compiler checks the older Microsoft set under the
// name "printf"; its "gnu_printf" is the same check as elsewhere.
// Other compilers check nothing.
#if defined(__MINGW32__)
#define VEXO_PRINTF_CHECK(formatArgument, firstValue) \
    __attribute__((format(gnu_printf, formatArgument, firstValue)))
#elif defined(__GNUC__)
#define VEXO_PRINTF_CHECK(formatArgument, firstValue) \
    __attribute__((format(printf, formatArgument, firstValue)))
#else
#define VEXO_PRINTF_CHECK(formatArgument, firstValue)
#endif
