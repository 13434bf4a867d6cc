#include "log/printf_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "printf_check.h"

namespace {

using printfcheck::Library;
using printfcheck::Ours;

// The formatter writes what the GNU C library writes, also where the C standard leaves the text
// open or the library goes beyond it (%m, "0x.." and "(nil)" for %p, the lengths q, Z and L with
// integers, a blank flag with unsigned conversions, a null %s cut by a precision). The
// comparisons with the C library therefore run where it is the GNU one; MinGW's C library on
// Windows writes those otherwise.
#ifdef __GLIBC__
constexpr bool kLibraryIsGnu = true;
#else
constexpr bool kLibraryIsGnu = false;
#endif
constexpr const char* kNotGnuLibrary =
    "compares with the GNU C library's extensions, which this C library lacks";

// Formats with both at the full size and at a few cut sizes (null buffer included); returns
// a description of the first difference, or "" when they agree.
template <typename... A>
std::string Difference(const std::string& format, A... args) {
    static char want[8192];
    static char got[8192];
    int full = Library(nullptr, 0, format.c_str(), args...);
    std::vector<size_t> sizes = {0, 1, 2, 7, sizeof want};
    if (full > 0) sizes.push_back(static_cast<size_t>(full) < sizeof want ? static_cast<size_t>(full) : 100);
    for (size_t size : sizes) {
        // The part that may be written, and a little behind it that must stay as it is.
        size_t used = full >= 0 && static_cast<size_t>(full) < size ? static_cast<size_t>(full) + 1 : size;
        size_t region = std::min(used + 16, sizeof want);
        std::fill(want, want + region, 'W');
        std::fill(got, got + region, 'W');
        errno = ERANGE;
        int wantN = Library(size ? want : nullptr, size, format.c_str(), args...);
        errno = ERANGE;
        int gotN = Ours(size ? got : nullptr, size, format.c_str(), args...);
        std::string where = "\"" + format + "\" size " + std::to_string(size) + ": ";
        if (wantN != gotN)
            return where + "result " + std::to_string(gotN) + ", library " + std::to_string(wantN);
        if (wantN >= 0 && std::string(want, region) != std::string(got, region))
            return where + "\"" + std::string(got, region) + "\", library \"" + std::string(want, region) +
                   "\"";
    }
    return "";
}

#define EXPECT_LIKE_LIBRARY(...) EXPECT_EQ(Difference(__VA_ARGS__), "")

// Every flag set, width and precision (digits and '*') with every integer conversion and
// length modifier, over values at the edges of each type.
TEST(FormatPrintfLikeLibrary, IntegerConversionsAllFieldCombinations) {
    if (!kLibraryIsGnu) GTEST_SKIP() << kNotGnuLibrary;
    const char* const flagSets[] = {"",   "-",  "+",  " ",  "#",  "0",   "-0",   "+0",
                                    " 0", "#0", "-+", "+ ", "-#", "#+0", "-+ #0"};
    const char* const widths[] = {"", "1", "6", "22", "*"};
    const char* const precisions[] = {"", ".", ".0", ".1", ".4", ".21", ".*"};
    const char* const lengths[] = {"hh", "h", "", "l", "ll", "j", "z", "t", "L", "q", "Z"};
    const long long values[] = {0, 1, -1, 8, 255, -128, 4096, -32769, INT_MIN, INT_MAX, LLONG_MIN, LLONG_MAX};
    const int stars[][2] = {{9, 3}, {-9, -1}, {0, 0}};
    int failures = 0;
    for (const char* flags : flagSets)
        for (const char* width : widths)
            for (const char* precision : precisions)
                for (const char* length : lengths)
                    for (char conversion : std::string("diuxXo")) {
                        std::string format =
                            std::string("<%") + flags + width + precision + length + conversion + ">";
                        std::string l = length;
                        for (long long v : values)
                            for (const auto& star : stars) {
                                std::string d;
                                bool w = width[0] == '*', p = std::string(precision) == ".*";
                                auto run = [&](auto typed) {
                                    if (w && p) return Difference(format, star[0], star[1], typed);
                                    if (w) return Difference(format, star[0], typed);
                                    if (p) return Difference(format, star[1], typed);
                                    return Difference(format, typed);
                                };
                                if (l.empty() || l[0] == 'h')
                                    d = run(static_cast<int>(v));
                                else if (l == "ll" || l == "L" || l == "q")
                                    d = run(v);
                                else
                                    d = run(static_cast<long>(v));
                                if (!d.empty() && ++failures <= 20) ADD_FAILURE() << d << " value " << v;
                                if (!w && !p) break;  // the star values do not matter
                            }
                    }
    EXPECT_EQ(failures, 0);
}

TEST(FormatPrintfLikeLibrary, TextCharacterAndPointerConversions) {
    if (!kLibraryIsGnu) GTEST_SKIP() << kNotGnuLibrary;
    const char* const fields[] = {"",     "-",     "0",    "+",  " ",  "#",   "8",
                                  "-8",   "08",    ".0",   ".2", ".5", ".6",  ".7",
                                  "12.3", "-12.3", "3.10", "*",  ".*", "*.*", "-+ #08.3"};
    const char* const texts[] = {"", "a", "hello", "(null)", "\xD0\x96\xD1\x83", nullptr};
    const int chars[] = {'a', 0, 0xFF, -1, 300};
    const void* const pointers[] = {nullptr, reinterpret_cast<void*>(1), reinterpret_cast<void*>(0xDEADBEEF),
                                    reinterpret_cast<void*>(UINTPTR_MAX)};
    for (const char* field : fields) {
        std::string f = field;
        bool w = f.find('*') == 0, p = f.find(".*") != std::string::npos;
        auto run = [&](const std::string& format, auto value) {
            if (w && p) return Difference(format, -7, 2, value);
            if (w) return Difference(format, 7, value);
            if (p) return Difference(format, 3, value);
            return Difference(format, value);
        };
        for (const char* t : texts) EXPECT_EQ(run("[%" + f + "s]", t), "") << (t ? t : "null");
        for (int c : chars) EXPECT_EQ(run("[%" + f + "c]", c), "") << c;
        for (const void* ptr : pointers) EXPECT_EQ(run("[%" + f + "p]", ptr), "") << ptr;
    }
}

// Conversions the C library does for us, one at a time, between fast ones.
TEST(FormatPrintfLikeLibrary, ConversionsLeftToTheLibrary) {
    if (!kLibraryIsGnu) GTEST_SKIP() << kNotGnuLibrary;
    EXPECT_LIKE_LIBRARY("%d %f %s", 1, 2.5, "x");
    EXPECT_LIKE_LIBRARY("%.3f|%10.2e|%-+g|%#G|%a|%A|%F", 3.14159, -1234.5, 0.0001, 2.0, 1.0, -0.5, 1e10);
    EXPECT_LIKE_LIBRARY("%*.*f|%-*f|%.*e", 12, 3, 2.5, -9, 1.25, -1, 7.0);
    EXPECT_LIKE_LIBRARY("%f %f %f %e", INFINITY, -INFINITY, NAN, -0.0);
    EXPECT_LIKE_LIBRARY("%Lf|%10.3Lg|%lf", 1.5L, -2e300L, 3.0);
    EXPECT_LIKE_LIBRARY("%llf|%qf", 1.5L, 2.5L);  // both long double in this C library
    EXPECT_LIKE_LIBRARY("%lc|%5lc|%-3C|%ls|%.2ls|%S|%ls", static_cast<wint_t>('a'), static_cast<wint_t>('b'),
                        static_cast<wint_t>('c'), L"wide", L"wide", L"S",
                        static_cast<const wchar_t*>(nullptr));
    EXPECT_LIKE_LIBRARY("%ls", L"\u0416");  // not representable here: an error in both
    EXPECT_LIKE_LIBRARY("[%m] [%20m] [%-.3m] %d", 5);
    EXPECT_LIKE_LIBRARY("%'d %'u %'x %Id %'s %'c %'p", 1234567, 7654321u, 0xABCDu, 42, "s", 'c',
                        static_cast<void*>(nullptr));
    EXPECT_LIKE_LIBRARY("%5000d|%.5000u|%-4097s|", 1, 2u, "x");
    EXPECT_LIKE_LIBRARY("%*d|%.*d", 5000, 1, 5000, 2);
    EXPECT_LIKE_LIBRARY("%99999999999d", 1);   // a width past int: an error
    EXPECT_LIKE_LIBRARY("%.99999999999d", 1);  // and a precision
    EXPECT_LIKE_LIBRARY("%0000000000000000000000000000000000000000000000000000000000000000000000005d", 3);
}

// Formats the C library has to do as a whole.
TEST(FormatPrintfLikeLibrary, FormatsLeftWholeToTheLibrary) {
    EXPECT_LIKE_LIBRARY("%2$s %1$d %2$s", 7, "two");
    EXPECT_LIKE_LIBRARY("%1$*2$d|", 5, 8);
    EXPECT_LIKE_LIBRARY("%d %y %d", 1, 2);
    EXPECT_LIKE_LIBRARY("%5% %-3%|%d", 9);
    EXPECT_LIKE_LIBRARY("ends in %");
    EXPECT_LIKE_LIBRARY("%d ends in %", 4);
    EXPECT_LIKE_LIBRARY("%hs|%hhc|%jp", "h", 'c', static_cast<void*>(nullptr));
    EXPECT_LIKE_LIBRARY("%.-3d", 5);
    EXPECT_LIKE_LIBRARY("%hf %zf %jf", 1.0, 2.0, 3.0);
}

TEST(FormatPrintfLikeLibrary, OutputCutAtEverySize) {
    if (!kLibraryIsGnu) GTEST_SKIP() << kNotGnuLibrary;
    const char* format = "pre %s|%-6d|%08.3x|%c|%p|%.2f|%%|%lld|%ls end";
    const char* text = "\xD0\x96text";
    char want[256];
    char got[256];
    int full =
        Library(nullptr, 0, format, text, -42, 0xBEEFu, 'q', static_cast<void*>(want), 1.5, -7LL, L"w");
    ASSERT_GT(full, 40);
    for (size_t size = 0; size <= static_cast<size_t>(full) + 2; ++size) {
        std::fill(std::begin(want), std::end(want), '#');
        std::fill(std::begin(got), std::end(got), '#');
        int a = Library(size ? want : nullptr, size, format, text, -42, 0xBEEFu, 'q',
                        static_cast<void*>(want), 1.5, -7LL, L"w");
        int b = Ours(size ? got : nullptr, size, format, text, -42, 0xBEEFu, 'q', static_cast<void*>(want),
                     1.5, -7LL, L"w");
        ASSERT_EQ(a, b) << size;
        ASSERT_EQ(std::string(want, sizeof want), std::string(got, sizeof got)) << size;
    }
}

TEST(FormatPrintf, CountConversionStoresNothing) {
    int count = -5;
    long long wide = -6;
    char out[32];
    EXPECT_EQ(FormatPrintfArgs(out, sizeof out, "ab%ncd%lln|%d", &count, &wide, 3), 6);
    EXPECT_STREQ(out, "abcd|3");
    EXPECT_EQ(count, -5);
    EXPECT_EQ(wide, -6);
    // Where the library would have to do the whole format, it is refused as a whole.
    EXPECT_EQ(FormatPrintfArgs(out, sizeof out, "%1$d%2$n", 1, &count), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(Ours(out, sizeof out, "%y%n", &count), -1);
    EXPECT_EQ(count, -5);
}

// Random conversions (any kind, with '*' fields) and random mixed formats, at random sizes.
TEST(FormatPrintfRandomized, SingleConversions) {
    if (!kLibraryIsGnu) GTEST_SKIP() << kNotGnuLibrary;
    printfcheck::RandomChoices choices(0x5EEDu);
    int failures = 0;
    for (int i = 0; i < 150000; ++i) {
        printfcheck::Outcome o = printfcheck::Compare(printfcheck::SingleConversionCase(choices));
        if (!o.same && ++failures <= 20) ADD_FAILURE() << o.description;
    }
    EXPECT_EQ(failures, 0);
}

TEST(FormatPrintfRandomized, SeveralConversions) {
    if (!kLibraryIsGnu) GTEST_SKIP() << kNotGnuLibrary;
    printfcheck::RandomChoices choices(0xF0F0u);
    int failures = 0;
    for (int i = 0; i < 100000; ++i) {
        printfcheck::Outcome o = printfcheck::Compare(printfcheck::SeveralConversionsCase(choices));
        if (!o.same && ++failures <= 20) ADD_FAILURE() << o.description;
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
