/*
 * Generates printf formats with matching arguments and checks the program's own formatters against
 * the C library. SingleConversionCase and SeveralConversionsCase build a Case from a stream of
 * choices, and Compare turns its argument list back into a typed variadic call. CompareWith makes
 * that call through vsnprintf, FormatPrintf and FormatLogText and describes a difference if it
 * finds one. Generator and dispatcher have to agree on types: an argument kind added to one needs
 * a branch in the other, or the formatters read their arguments wrongly.
 */
#include "printf_check.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <sstream>

#include "log/printf_format.h"

namespace printfcheck {

// Reads just enough bytes for the bound, high byte first, and takes the remainder: with bound 5
// the byte 12 gives 2. Once the data has run out no byte is read and the result is 0, so a short
// input still yields a complete case. The bound must not be 0.
uint64_t ByteChoices::Below(uint64_t bound) {
    uint64_t v = 0;
    size_t bytes = bound <= 0x100 ? 1 : bound <= 0x10000 ? 2 : 8;
    for (size_t i = 0; i < bytes && pos_ < size_; ++i) v = (v << 8) | data_[pos_++];
    return v % bound;
}

namespace {

template <typename T, size_t N>
const T& Pick(Choices& c, const T (&items)[N]) {
    // The result refers into the array, so the array has to outlive it; the tables here are static
    // or at namespace scope.
    return items[c.Below(N)];
}

// The null entry checks how a missing string is printed, and "%d %s" that an argument is copied
// and not read as a format.
const char* const kTexts[] = {
    "",
    "a",
    "hello",
    "two  spaces\tand a tab",
    "\xD0\x96\xD1\x83\xD0\xBA",
    "\r\n",
    "%d %s",
    nullptr,
    "a much longer text that runs past the small buffers of these checks, 0123456789"};
// The last text has no multibyte form in the "C" locale, where the library then returns an error
// instead of a length.
const wchar_t* const kWideTexts[] = {L"", L"abc", L"wide text", nullptr, L"\u0416"};
const char* const kLiterals[] = {"", "x", "abc ", "\xD0\x96", "%%", "\n", "a longer literal 0123456789 "};
// Stored as a string, so users of this table subtract 1 from sizeof to keep the terminator out of
// the draw.
const char kIntegerConversions[] = "diuxXo";
const char kRealConversions[] = "aAeEfFgG";
// Letters that are no conversion of the C library.
const char kUnknownConversions[] = "yYkKrRvJNQTV";

// Half of the draws are meant for the edges: digit count changes, type limits and values just past
// them. The rest are random numbers of a random bit length.
long long RandomInteger(Choices& c) {
    static const long long kEdges[] = {0,
                                       1,
                                       -1,
                                       7,
                                       8,
                                       9,
                                       10,
                                       15,
                                       16,
                                       99,
                                       100,
                                       127,
                                       128,
                                       -128,
                                       -129,
                                       255,
                                       256,
                                       32767,
                                       -32768,
                                       65535,
                                       65536,
                                       INT_MAX,
                                       INT_MIN,
                                       UINT_MAX,
                                       LLONG_MAX,
                                       LLONG_MIN,
                                       1000000007,
                                       0x7FFFFFFFFFLL,
                                       -4294967296LL};
    if (c.OneIn(2)) return Pick(c, kEdges);
    uint64_t v = (c.Below(1ull << 32) << 32) | c.Below(1ull << 32);
    // Choosing the bit length first gives small numbers the same chance as large ones. With 3 bits
    // the mask is 7 and the value lies in 0 to 7.
    unsigned bits = static_cast<unsigned>(c.Below(65));
    // A shift by 64 is undefined for a 64-bit type, so the full width is handled apart.
    v = bits == 64 ? v : v & ((1ull << bits) - 1);
    // Negates in unsigned arithmetic, which wraps and cannot overflow.
    if (c.OneIn(2)) v = 0 - v;
    return static_cast<long long>(v);
}

double RandomReal(Choices& c) {
    // 5e-324 is the smallest positive double, 0.5 and 2.5 are ties when rounded to no decimals,
    // and 999.9999 carries into a new digit at low precision.
    static const double kEdges[] = {0.0,
                                    -0.0,
                                    1.0,
                                    1.5,
                                    -2.25,
                                    0.1,
                                    123456.789,
                                    1e300,
                                    1e-300,
                                    5e-324,
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN(),
                                    999.9999,
                                    0.5,
                                    2.5};
    if (c.OneIn(2)) return Pick(c, kEdges);
    // The 1 + keeps the divisor from being 0.
    return static_cast<double>(RandomInteger(c)) / static_cast<double>(1 + c.Below(100000));
}

std::string Flags(Choices& c) {
    static const char kFlags[] = "-+ #0";
    std::string f;
    size_t n = c.Below(4);
    // Flags may repeat or contradict each other, as in "--" or "+ ", which the formatter has to
    // accept as the library does.
    for (size_t i = 0; i < n; ++i) f += kFlags[c.Below(5)];
    if (c.OneIn(40)) f += '\'';
    return f;
}

// The text of a width and precision with the values of their '*' fields. stars keeps the order of
// the text, width before precision, because printf takes the arguments in that order.
struct Fields {
    std::string text;
    std::vector<Arg> stars;
};

Arg IntArg(long long v) {
    Arg a;
    a.kind = Arg::kInt;
    // Narrows here, so the stored number is the one the call will pass: 4294967295 becomes -1.
    a.integer = static_cast<int>(v);
    return a;
}

Fields WidthAndPrecision(Choices& c, bool allowStars) {
    Fields f;
    // Values 0 to 2 fall to the default, so half of the draws have no width.
    switch (c.Below(6)) {
        case 3:
            // A drawn 0 stands right after the flags and is read as the '0' flag, not as a width.
            f.text += std::to_string(c.Below(12));
            break;
        case 4:
            f.text += std::to_string(c.Below(40));
            break;
        case 5:
            if (allowStars) {
                f.text += '*';
                // Gives -30 to 30. A negative width means left alignment with its absolute value.
                f.stars.push_back(IntArg(static_cast<long long>(c.Below(61)) - 30));
            }
            break;
        default:
            break;
    }
    switch (c.Below(7)) {
        case 3:
            // A point without digits means precision 0.
            f.text += '.';
            break;
        case 4:
            f.text += '.' + std::to_string(c.Below(12));
            break;
        case 5:
            f.text += '.' + std::to_string(c.Below(40));
            break;
        case 6:
            if (allowStars) {
                f.text += ".*";
                // Gives -6 to 39. A negative precision counts as none at all.
                f.stars.push_back(IntArg(static_cast<long long>(c.Below(46)) - 6));
            }
            break;
        default:
            break;
    }
    return f;
}

// One conversion with its arguments. Restricted conversions only take int, long long,
// text and double arguments.
void AddConversion(Choices& c, Case& out, bool restricted) {
    Fields fields = WidthAndPrecision(c, true);
    std::string directive = "%" + Flags(c) + fields.text;
    // Star values go in ahead of the value itself, since printf consumes them first.
    for (const Arg& a : fields.stars) out.args.push_back(a);
    Arg value;
    bool hasValue = true;
    // The shares out of 100 are 35 integers, 10 characters, 17 texts, 8 pointers, 20 reals, 3 each
    // for %m and %%, and 4 unknown letters. In a restricted case the pointer share falls through
    // to the reals.
    uint64_t kind = c.Below(100);
    if (kind < 35) {
        static const char* const kLengths[] = {"",  "",  "",  "hh", "h", "l", "ll",
                                               "j", "z", "t", "L",  "q", "Z"};
        // Leaves out l, j, z, t and Z, because RunRestricted has no branch that passes a long.
        static const char* const kRestrictedLengths[] = {"", "", "hh", "h", "ll", "L", "q"};
        std::string length = restricted ? Pick(c, kRestrictedLengths) : Pick(c, kLengths);
        directive += length + kIntegerConversions[c.Below(sizeof kIntegerConversions - 1)];
        long long v = RandomInteger(c);
        // hh and h arguments are promoted to int in a variadic call, so they are passed as int.
        if (length.empty() || length[0] == 'h') {
            value = IntArg(v);
        } else if (length == "ll" || length == "L" || length == "q") {
            value.kind = Arg::kLongLong;
            value.integer = v;
        } else {
            // One kind serves l, j, z, t and Z, which relies on long being as wide as intmax_t,
            // size_t and ptrdiff_t.
            value.kind = Arg::kLong;
            value.integer = v;
        }
    } else if (kind < 45) {
        // %c converts to unsigned char, so 300 prints as 44, a comma, and -1 as 255. The 0 puts a
        // zero byte into the middle of the output, the case that FormatLogText has to report as
        // unchecked.
        static const int kChars[] = {'a', 'Z', 0, ' ', '\n', 0xD0, 255, 300, -1};
        static const int kWideChars[] = {'a', 'Z', 0, 0x416};
        bool wide = !restricted && c.OneIn(5);
        directive += wide ? "lc" : "c";
        value = IntArg(wide ? Pick(c, kWideChars) : Pick(c, kChars));
    } else if (kind < 62) {
        if (!restricted && c.OneIn(6)) {
            directive += "ls";
            value.kind = Arg::kWideString;
            value.wide = Pick(c, kWideTexts);
        } else {
            directive += "s";
            value.kind = Arg::kString;
            value.text = Pick(c, kTexts);
        }
    } else if (kind < 70 && !restricted) {
        // These addresses are only printed, never read through.
        static const uintptr_t kPointers[] = {0, 1, 0xDEADBEEF, UINTPTR_MAX,
                                              static_cast<uintptr_t>(0x7FFC12345678ull)};
        directive += "p";
        value.kind = Arg::kPointer;
        value.pointer = reinterpret_cast<const void*>(Pick(c, kPointers));
    } else if (kind < 90) {
        bool longDouble = !restricted && c.OneIn(5);
        if (longDouble)
            directive += "L";
        else if (c.OneIn(4))
            directive += "l";
        directive += kRealConversions[c.Below(sizeof kRealConversions - 1)];
        value.kind = longDouble ? Arg::kLongDouble : Arg::kDouble;
        value.real = RandomReal(c);
        value.longReal = value.real;
        // Far beyond the range of a double, so a formatter that narrows the argument would print
        // infinity.
        if (longDouble && c.OneIn(4)) value.longReal = -1e4000L;
    } else if (kind < 93) {
        // Prints the message for errno and takes no argument, which is why CompareWith sets errno
        // before each call.
        directive += "m";
        hasValue = false;
    } else if (kind < 96) {
        directive += "%";
        hasValue = false;
    } else {
        directive += kUnknownConversions[c.Below(sizeof kUnknownConversions - 1)];
        hasValue = false;
    }
    out.format += directive;
    // The value comes last, and RunValue depends on that order.
    if (hasValue) out.args.push_back(value);
}

void AddLiteral(Choices& c, Case& out) {
    size_t n = c.Below(3);
    for (size_t i = 0; i < n; ++i) out.format += Pick(c, kLiterals);
}

// Size 0 only measures, size 1 has room for the terminator alone, the middle ranges cut many
// outputs, and 4096 gives ordinary ones room to finish.
size_t RandomSize(Choices& c) {
    switch (c.Below(5)) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return c.Below(16);
        case 3:
            return c.Below(120);
        default:
            return 4096;
    }
}

int OursLogText(char* out, size_t size, bool* unchecked, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // unchecked is an output; the caller sets it to false before the call.
    int n = FormatLogText(out, size, format, args, unchecked);
    va_end(args);
    return n;
}

std::string Blanked(std::string t) {
    for (char& ch : t)
        if (ch == '\r' || ch == '\n') ch = ' ';
    return t;
}

// What a log line shows of a text: up to its first zero byte, line breaks blanked.
std::string Shown(const std::string& t) {
    // Without a zero byte find returns npos, and substr then takes the whole text.
    return Blanked(t.substr(0, t.find('\0')));
}

// The log-text form against the library's output: the same result; line breaks already
// blanked and no zero byte unless it says the text is unchecked; the same text as shown.
std::string LogTextDifference(const std::vector<char>& want, int wantN, int logN, bool unchecked,
                              const std::vector<char>& log, size_t size) {
    if (logN != wantN)
        return "log text result " + std::to_string(logN) + ", library " + std::to_string(wantN);
    // After an error the contents of the buffer are not compared, and with size 0 nothing was
    // written.
    if (wantN < 0 || size == 0) return "";
    // A result of 20 in a buffer of 16 leaves 15 characters to compare; the last byte is the
    // terminator.
    size_t written = std::min(static_cast<size_t>(wantN), size - 1);
    // Built by length, so zero bytes inside the output are kept for the checks below.
    std::string w(want.data(), written), g(log.data(), written);
    if (!unchecked && w.find('\0') != std::string::npos)
        return "log text holds a zero byte but is not unchecked";
    if (!unchecked && g != Blanked(w))
        return "log text \"" + g + "\", library blanked \"" + Blanked(w) + "\"";
    // Reached with differing bytes only when the text is unchecked. What follows the first zero
    // byte may then differ, because a log line does not show it.
    if (Shown(g) != Shown(w)) return "log text shows \"" + Shown(g) + "\", library \"" + Shown(w) + "\"";
    return "";
}

template <typename... A>
Outcome CompareWith(const Case& c, A... args) {
    // Each buffer gets 16 extra bytes of a fixed pattern, so a write past the size given to the
    // formatter leaves a trace.
    constexpr size_t kGuard = 16;
    constexpr char kUntouched = 0x5A;
    std::vector<char> want(c.size + kGuard, kUntouched);
    std::vector<char> got(c.size + kGuard, kUntouched);
    // Set again before each call, because %m prints errno and the call before may have changed it.
    errno = EINVAL;
    // A null buffer is allowed when the size is 0, and the call still returns the full length.
    int wantN = Library(c.size ? want.data() : nullptr, c.size, c.format.c_str(), args...);
    errno = EINVAL;
    int gotN = Ours(c.size ? got.data() : nullptr, c.size, c.format.c_str(), args...);
    std::vector<char> log(c.size + kGuard, kUntouched);
    bool unchecked = false;
    errno = EINVAL;
    int logN = OursLogText(c.size ? log.data() : nullptr, c.size, &unchecked, c.format.c_str(), args...);
    Outcome o;
    std::ostringstream why;
    std::string logDifference = LogTextDifference(want, wantN, logN, unchecked, log, c.size);
    if (!logDifference.empty()) {
        why << logDifference;
    } else if (wantN != gotN) {
        why << "result " << gotN << ", library " << wantN;
    } else if (wantN >= 0 && want != got) {
        why << "text \"" << std::string(got.data(), got.size()) << "\", library \""
            << std::string(want.data(), want.size()) << "\"";
    } else {
        // After an error the texts are not compared, so this loop is what finds a write into the
        // guard bytes.
        for (size_t i = c.size; i < got.size(); ++i)
            if (got[i] != kUntouched) why << "byte " << i << " past the buffer written";
    }
    o.description = why.str();
    o.same = o.description.empty();
    // The case is described only on failure, after same has been taken from the still empty text.
    if (!o.same) o.description += " for " + Describe(c);
    return o;
}

// Passes the arguments of a case in their own types; Depth bounds the argument count.
template <int Depth, typename... A>
Outcome RunRestricted(const Case& c, size_t i, A... args) {
    // Ends the recursion at compile time; without this branch the template would instantiate
    // itself without end.
    if constexpr (Depth == 0) {
        return CompareWith(c, args...);
    } else {
        // A case with fewer arguments than the depth allows stops here.
        if (i == c.args.size()) return CompareWith(c, args...);
        const Arg& a = c.args[i];
        switch (a.kind) {
            case Arg::kLongLong:
                return RunRestricted<Depth - 1>(c, i + 1, args..., a.integer);
            case Arg::kString:
                return RunRestricted<Depth - 1>(c, i + 1, args..., a.text);
            case Arg::kDouble:
                return RunRestricted<Depth - 1>(c, i + 1, args..., a.real);
            default:
                // Compare lets only four kinds through, so what remains here is kInt.
                return RunRestricted<Depth - 1>(c, i + 1, args..., static_cast<int>(a.integer));
        }
    }
}

template <typename... Stars>
Outcome RunValue(const Case& c, const Arg& v, Stars... stars) {
    // The stars are already plain ints and stand before the value, in the order the format
    // consumes them. Each branch passes the value in exactly the type its conversion reads.
    switch (v.kind) {
        case Arg::kInt:
            return CompareWith(c, stars..., static_cast<int>(v.integer));
        case Arg::kLong:
            return CompareWith(c, stars..., static_cast<long>(v.integer));
        case Arg::kLongLong:
            return CompareWith(c, stars..., v.integer);
        case Arg::kString:
            return CompareWith(c, stars..., v.text);
        case Arg::kWideString:
            return CompareWith(c, stars..., v.wide);
        case Arg::kPointer:
            return CompareWith(c, stars..., v.pointer);
        case Arg::kDouble:
            return CompareWith(c, stars..., v.real);
        case Arg::kLongDouble:
            return CompareWith(c, stars..., v.longReal);
    }
    return CompareWith(c, stars...);
}

// Each further argument multiplies the instantiations by four; with four arguments the deepest
// level alone has 256.
constexpr int kMaxRestrictedArgs = 4;

}  // namespace

// One conversion of any kind, with at most two star values and one value, which is what the
// unrestricted part of Compare can pass.
Case SingleConversionCase(Choices& c) {
    Case out;
    AddLiteral(c, out);
    AddConversion(c, out, false);
    AddLiteral(c, out);
    out.size = RandomSize(c);
    return out;
}

Case SeveralConversionsCase(Choices& c) {
    Case out;
    size_t conversions = 2 + c.Below(3);
    for (size_t i = 0; i < conversions; ++i) {
        // Built apart from out, so a conversion that does not fit can be dropped without leaving
        // text or arguments behind.
        Case one;
        AddConversion(c, one, true);
        // With three arguments in place, a conversion that brings two more would make five and is
        // left out, so such a case has fewer conversions than drawn.
        if (out.args.size() + one.args.size() > kMaxRestrictedArgs) continue;
        AddLiteral(c, out);
        out.format += one.format;
        out.args.insert(out.args.end(), one.args.begin(), one.args.end());
    }
    AddLiteral(c, out);
    out.size = RandomSize(c);
    return out;
}

Outcome Compare(const Case& c) {
    // A case without arguments stays restricted and returns below, so the code after that can rely
    // on a last argument.
    bool restricted = c.args.size() <= kMaxRestrictedArgs;
    for (const Arg& a : c.args)
        if (a.kind != Arg::kInt && a.kind != Arg::kLongLong && a.kind != Arg::kString &&
            a.kind != Arg::kDouble)
            restricted = false;
    if (restricted) return RunRestricted<kMaxRestrictedArgs>(c, 0);
    // Otherwise: '*' fields (int) first, then one value of any kind.
    size_t stars = c.args.size() - 1;
    const Arg& v = c.args.back();
    // The default stands for two stars. A case with more arguments has to be restricted, since
    // only the first two and the last are passed here.
    switch (stars) {
        case 0:
            return RunValue(c, v);
        case 1:
            return RunValue(c, v, static_cast<int>(c.args[0].integer));
        default:
            return RunValue(c, v, static_cast<int>(c.args[0].integer), static_cast<int>(c.args[1].integer));
    }
}

std::string Describe(const Case& c) {
    std::ostringstream s;
    s << "format \"";
    for (char ch : c.format) {
        // Writes line breaks as escapes to keep the description of a failure on one line.
        if (ch == '\n')
            s << "\\n";
        else if (ch == '\r')
            s << "\\r";
        else
            s << ch;
    }
    s << "\" size " << c.size << " args";
    for (const Arg& a : c.args) {
        switch (a.kind) {
            case Arg::kInt:
            case Arg::kLong:
            case Arg::kLongLong:
                s << ' ' << a.integer;
                break;
            case Arg::kString:
                // Tests for null first, because a std::string cannot be built from a null pointer.
                s << (a.text ? " \"" + std::string(a.text) + "\"" : " (null)");
                break;
            case Arg::kWideString:
                s << (a.wide ? " L\"...\"" : " (null wide)");
                break;
            case Arg::kPointer:
                s << ' ' << a.pointer;
                break;
            case Arg::kDouble:
                // The stream shows six significant digits, so 999.9999 appears as 1000 and the
                // printed value may not reproduce a failure exactly.
                s << ' ' << a.real;
                break;
            case Arg::kLongDouble:
                s << ' ' << a.longReal << 'L';
                break;
        }
    }
    return s.str();
}

// The reference side. vsnprintf returns the length of the full text even when it was cut, or a
// negative number on error, and the other formatters have to return the same.
int Library(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, size, format, args);
    va_end(args);
    return n;
}

// Has the same signature as Library, so CompareWith can give both the same argument pack.
int Ours(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatPrintf(out, size, format, args);
    va_end(args);
    return n;
}

}  // namespace printfcheck
