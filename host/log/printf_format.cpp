#include "log/printf_format.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "log/digit_pairs.h"
#include "log/printf_words.h"

namespace {

// Widths and precisions up to this are handled here; larger ones (and overflowing ones) are
// left to the C library, which decides on memory and overflow errors.
constexpr int64_t kFastFieldLimit = 4096;
// A conversion handed to the C library is copied out of the format into this much room.
constexpr size_t kMaxSpecLength = 64;

enum class Length : uint8_t { kNone, kChar, kShort, kLong, kLongLong, kMax, kSize, kPtrdiff };

// What a conversion done by the C library takes from the argument list (after any '*'
// fields), integers aside.
enum class ArgKind : uint8_t { kNone, kDouble, kLongDouble, kWideChar, kWideString };

struct ConversionSpec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    bool library = false;  // grouping flags or fields too wide: the C library converts
    int64_t width = 0;
    int64_t precision = -1;  // -1: none
    int stars[2] = {0, 0};   // '*' values as taken from the arguments, in order
    int starCount = 0;
    Length length = Length::kNone;
};

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

using printfwords::CopyText;

constexpr struct PowersOf10 {
    uint64_t value[20];
    constexpr PowersOf10() : value() {
        uint64_t p = 1;
        for (uint64_t& v : value) {
            v = p;
            p *= 10;
        }
    }
} kPowersOf10;

// How many digits v has in the base (at least one).
inline size_t DigitCount(uint64_t v, unsigned base) {
    size_t bits = static_cast<size_t>(std::bit_width(v));
    size_t n;
    if (base == 10) {
        size_t t = (bits * 1233) >> 12;  // about bits * log10(2)
        n = t + (v >= kPowersOf10.value[t]);
    } else {
        n = base == 16 ? (bits + 3) / 4 : (bits + 2) / 3;
    }
    return n ? n : 1;
}

// The digits of v in the base (at least one), written backwards in front of end.
inline char* Digits(char* end, uint64_t v, unsigned base, bool upper) {
    char* d = end;
    if (base == 10) {
        while (v >= 100) {
            uint64_t q = v / 100;
            d -= 2;
            std::memcpy(d, kDigitPairs.text + 2 * (v - q * 100), 2);
            v = q;
        }
        if (v >= 10) {
            d -= 2;
            std::memcpy(d, kDigitPairs.text + 2 * v, 2);
        } else {
            *--d = static_cast<char>('0' + v);
        }
    } else if (base == 16) {
        const char* hex = upper ? kUpperHex : kLowerHex;
        do {
            *--d = hex[v & 15];
            v >>= 4;
        } while (v);
    } else {
        do {
            *--d = static_cast<char>('0' + (v & 7));
            v >>= 3;
        } while (v);
    }
    return d;
}

// The bounded output: keeps what fits (one byte stays for the terminating zero) and counts
// everything. For log text it writes CR and LF as spaces and notes what it cannot vouch for.
template <bool kLogText>
class Output {
  public:
    Output(char* out, size_t size) : p_(out), end_(size ? out + size - 1 : out), hasRoom_(size != 0) {}

    // Text without zero bytes.
    [[gnu::always_inline]] void Put(const char* s, size_t n) {
        size_t k = Fit(n);
        CopyText<kLogText>(p_, s, k);
        p_ += k;
        total_ += n;
    }
    void NoteUnchecked() { unchecked_ = true; }
    // One character, a zero byte included.
    void Put(char c) {
        if (c == '\0') unchecked_ = true;
        if (kLogText && (c == '\r' || c == '\n')) c = ' ';
        if (p_ < end_) *p_++ = c;
        ++total_;
    }
    // The digits of v in the base, written in place.
    [[gnu::always_inline]] void PutDigits(uint64_t v, unsigned base, bool upper) {
        size_t n = DigitCount(v, base);
        if (static_cast<size_t>(end_ - p_) >= n) {
            Digits(p_ + n, v, base, upper);
            p_ += n;
        } else {
            char digits[24];
            Digits(digits + n, v, base, upper);
            size_t k = Fit(n);
            CopyText<false>(p_, digits, k);
            p_ += k;
        }
        total_ += n;
    }
    // Spaces or zeros.
    void Fill(char c, size_t n) {
        size_t k = Fit(n);
        if (k <= 8) {
            for (size_t i = 0; i < k; ++i) p_[i] = c;
        } else {
            std::memset(p_, c, k);
        }
        p_ += k;
        total_ += n;
    }
    // Room for a C library call that writes its own terminating zero.
    char* Cursor() const { return hasRoom_ ? p_ : nullptr; }
    size_t RoomWithZero() const { return hasRoom_ ? static_cast<size_t>(end_ - p_) + 1 : 0; }
    // Counts n characters that a C library call has just written (as far as they fit).
    void Advance(size_t n) {
        p_ += Fit(n);
        total_ += n;
        unchecked_ = true;
    }
    // Whether some of the text may hold a zero byte, or a CR or LF as it came.
    bool Unchecked() const { return unchecked_; }
    void Terminate() {
        if (hasRoom_) *p_ = '\0';
    }
    size_t Total() const { return total_; }

  private:
    size_t Fit(size_t n) const {
        size_t room = static_cast<size_t>(end_ - p_);
        return n < room ? n : room;
    }
    char* p_;
    char* end_;
    bool hasRoom_;
    bool unchecked_ = false;
    size_t total_ = 0;
};

// A number with its sign character (0 for none), as the integer conversions and %p show it.
template <typename Out>
void PutNumber(Out& o, const ConversionSpec& s, uint64_t magnitude, char sign, unsigned base, bool upper,
               bool hexPrefix) {
    size_t digitCount = magnitude != 0 || s.precision != 0 ? DigitCount(magnitude, base) : 0;

    char prefix[3];
    size_t prefixLength = 0;
    if (sign) prefix[prefixLength++] = sign;
    if (hexPrefix) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = upper ? 'X' : 'x';
    }
    size_t zeros =
        s.precision > static_cast<int64_t>(digitCount) ? static_cast<size_t>(s.precision) - digitCount : 0;
    // '#' with octal: the first digit shown is a zero.
    if (base == 8 && s.alt && zeros == 0 && (digitCount == 0 || magnitude != 0)) zeros = 1;
    size_t body = prefixLength + zeros + digitCount;
    size_t width = static_cast<size_t>(s.width);
    if (s.zero && !s.left && s.precision < 0 && width > body) {
        zeros += width - body;
        body = width;
    }
    size_t pad = width > body ? width - body : 0;
    if (!s.left && pad) o.Fill(' ', pad);
    if (prefixLength) o.Put(prefix, prefixLength);
    if (zeros) o.Fill('0', zeros);
    if (digitCount) o.PutDigits(magnitude, base, upper);
    if (s.left && pad) o.Fill(' ', pad);
}

template <typename Out>
void PutPadded(Out& o, const ConversionSpec& s, const char* text, size_t length) {
    size_t width = static_cast<size_t>(s.width);
    size_t pad = width > length ? width - length : 0;
    if (!s.left && pad) o.Fill(' ', pad);
    o.Put(text, length);
    if (s.left && pad) o.Fill(' ', pad);
}

// Calls vsnprintf on a format built at run time.
int LibraryPrint(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, size, format, args);
    va_end(args);
    return n;
}

template <typename Out, typename... Value>
int LibraryConvert(Out& o, const char* directive, const ConversionSpec& s, Value... value) {
    char* out = o.Cursor();
    size_t room = o.RoomWithZero();
    switch (s.starCount) {
        case 0:
            return LibraryPrint(out, room, directive, value...);
        case 1:
            return LibraryPrint(out, room, directive, s.stars[0], value...);
        default:
            return LibraryPrint(out, room, directive, s.stars[0], s.stars[1], value...);
    }
}

// The integer argument of a signed conversion, as its length modifier gives it.
int64_t TakeSigned(Length length, va_list* ap) {
    switch (length) {
        case Length::kChar:
            return static_cast<signed char>(va_arg(*ap, int));
        case Length::kShort:
            return static_cast<short>(va_arg(*ap, int));
        case Length::kLong:
            return va_arg(*ap, long);
        case Length::kLongLong:
            return va_arg(*ap, long long);
        case Length::kMax:
            return va_arg(*ap, intmax_t);
        case Length::kSize:
            return va_arg(*ap, std::make_signed_t<size_t>);
        case Length::kPtrdiff:
            return va_arg(*ap, ptrdiff_t);
        default:
            return va_arg(*ap, int);
    }
}

uint64_t TakeUnsigned(Length length, va_list* ap) {
    switch (length) {
        case Length::kChar:
            return static_cast<unsigned char>(va_arg(*ap, unsigned));
        case Length::kShort:
            return static_cast<unsigned short>(va_arg(*ap, unsigned));
        case Length::kLong:
            return va_arg(*ap, unsigned long);
        case Length::kLongLong:
            return va_arg(*ap, unsigned long long);
        case Length::kMax:
            return va_arg(*ap, uintmax_t);
        case Length::kSize:
            return va_arg(*ap, size_t);
        case Length::kPtrdiff:
            return va_arg(*ap, std::make_unsigned_t<ptrdiff_t>);
        default:
            return va_arg(*ap, unsigned);
    }
}

// An integer conversion done by the C library, with the value passed in its own type.
template <typename Out>
int LibraryInteger(Out& o, const char* directive, const ConversionSpec& s, bool isSigned, uint64_t bits) {
    auto v = [&](auto typed) { return LibraryConvert(o, directive, s, typed); };
    switch (s.length) {
        case Length::kLong:
            return isSigned ? v(static_cast<long>(bits)) : v(static_cast<unsigned long>(bits));
        case Length::kLongLong:
            return isSigned ? v(static_cast<long long>(bits)) : v(static_cast<unsigned long long>(bits));
        case Length::kMax:
            return isSigned ? v(static_cast<intmax_t>(bits)) : v(static_cast<uintmax_t>(bits));
        case Length::kSize:
            return isSigned ? v(static_cast<std::make_signed_t<size_t>>(bits)) : v(static_cast<size_t>(bits));
        case Length::kPtrdiff:
            return isSigned ? v(static_cast<ptrdiff_t>(bits))
                            : v(static_cast<std::make_unsigned_t<ptrdiff_t>>(bits));
        default:
            return isSigned ? v(static_cast<int>(bits)) : v(static_cast<unsigned>(bits));
    }
}

// A conversion that takes no value, or one of a kind only the C library renders.
template <typename Out>
int LibraryOther(Out& o, const char* directive, const ConversionSpec& s, ArgKind kind, va_list* ap) {
    switch (kind) {
        case ArgKind::kDouble:
            return LibraryConvert(o, directive, s, va_arg(*ap, double));
        case ArgKind::kLongDouble:
            return LibraryConvert(o, directive, s, va_arg(*ap, long double));
        case ArgKind::kWideChar:
            // wint_t is narrower than int on some systems and then arrives promoted.
            return LibraryConvert(o, directive, s, static_cast<wint_t>(va_arg(*ap, decltype(+wint_t{}))));
        case ArgKind::kWideString:
            return LibraryConvert(o, directive, s, va_arg(*ap, const wchar_t*));
        case ArgKind::kNone:
            break;
    }
    return LibraryConvert(o, directive, s);
}

// Whether the format holds something that reads as a %n conversion.
bool HasCountConversion(const char* format) {
    static constexpr char kSpecChars[] = "0123456789$*.-+ #'IhlLqjzZt";
    for (const char* f = format; (f = std::strchr(f, '%')) != nullptr;) {
        ++f;
        while (*f && std::strchr(kSpecChars, *f)) ++f;
        if (*f == 'n') return true;
        if (*f == '%') ++f;
        if (!*f) break;
    }
    return false;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a decimal field; values past the fast limit only mark it (their exact value no
// longer matters here).
int64_t ReadField(const char*& f) {
    int64_t v = 0;
    while (IsDigit(*f)) {
        if (v <= kFastFieldLimit) v = v * 10 + (*f - '0');
        ++f;
    }
    return v;
}

// Result of a conversion that only the C library can do, together with the whole format.
constexpr int kWholeFormat = -2;

template <bool kLogText>
class Formatter {
  public:
    Formatter(char* out, size_t size, va_list* ap) : o_(out, size), ap_(ap) {}

    // The length of the output, -1 for an error or kWholeFormat.
    int Run(const char* format) {
        const char* f = format;
        const char* const formatEnd = format + std::strlen(format);
        for (;;) {
            const char* percent = printfwords::Find(format, f, formatEnd, '%');
            if (percent != f) o_.Put(f, static_cast<size_t>(percent - f));
            if (percent == formatEnd) break;
            f = percent + 1;
            int r = Conversion(percent, f);
            if (r == kWholeFormat) return r;
            if (r < 0) {
                o_.Terminate();
                return -1;
            }
        }
        o_.Terminate();
        return o_.Total() > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(o_.Total());
    }

    bool Unchecked() const { return o_.Unchecked(); }

    // errno as the caller left it, for a C library call (%m shows it).
    void RestoreErrno() {
        if (errnoKept_)
            errno = errno_;
        else
            errno_ = errno;
        errnoKept_ = true;
    }

  private:
    // Takes a '*' field, or reads digits; false for a positional field.
    bool Field(const char*& f, int64_t& value, ConversionSpec& s) {
        if (*f != '*') {
            value = ReadField(f);
            return true;
        }
        ++f;
        if (IsDigit(*f)) return false;  // "*m$" or something the C library sorts out
        int v = va_arg(*ap_, int);
        s.stars[s.starCount++] = v;
        value = v;
        return true;
    }

    // A conversion without flags, fields or length, the most common kind.
    bool Plain(char conversion) {
        switch (conversion) {
            case 'd':
            case 'i': {
                int v = va_arg(*ap_, int);
                uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                if (v < 0) o_.Put('-');
                o_.PutDigits(magnitude, 10, false);
                return true;
            }
            case 'u':
            case 'x':
            case 'X': {
                unsigned v = va_arg(*ap_, unsigned);
                o_.PutDigits(v, conversion == 'u' ? 10 : 16, conversion == 'X');
                return true;
            }
            case 's': {
                const char* text = va_arg(*ap_, const char*);
                if (!text) text = "(null)";
                o_.Put(text, std::strlen(text));
                return true;
            }
            case 'c':
                o_.Put(static_cast<char>(va_arg(*ap_, int)));
                return true;
            case 'p': {
                const void* pointer = va_arg(*ap_, const void*);
                if (!pointer) {
                    o_.Put("(nil)", 5);
                } else {
                    o_.Put("0x", 2);
                    o_.PutDigits(reinterpret_cast<uintptr_t>(pointer), 16, false);
                }
                return true;
            }
            case '%':
                o_.Put('%');
                return true;
            default:
                return false;
        }
    }

    // An integer conversion with at most a '0' flag, a width of one or two digits and one of
    // the length modifiers l, ll, z ("%08X", "%5u", "%lu", "%zu"): the next most common kind.
    // Leaves f as it is when the conversion is of another kind.
    bool Quick(const char*& f) {
        const char* p = f;
        bool zero = *p == '0';
        if (zero) ++p;
        size_t width = 0;
        if (*p >= '1' && *p <= '9') {
            width = static_cast<size_t>(*p++ - '0');
            if (IsDigit(*p)) width = width * 10 + static_cast<size_t>(*p++ - '0');
        }
        Length length = Length::kNone;
        if (*p == 'l') {
            ++p;
            length = Length::kLong;
            if (*p == 'l') {
                ++p;
                length = Length::kLongLong;
            }
        } else if (*p == 'z') {
            ++p;
            length = Length::kSize;
        }
        const char conversion = *p;
        uint64_t magnitude;
        bool negative = false;
        unsigned base = 10;
        switch (conversion) {
            case 'd':
            case 'i': {
                int64_t v = TakeSigned(length, ap_);
                negative = v < 0;
                magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                break;
            }
            case 'x':
            case 'X':
                base = 16;
                [[fallthrough]];
            case 'u':
                magnitude = TakeUnsigned(length, ap_);
                break;
            default:
                return false;
        }
        size_t body = DigitCount(magnitude, base) + (negative ? 1 : 0);
        size_t pad = width > body ? width - body : 0;
        if (!zero && pad) o_.Fill(' ', pad);
        if (negative) o_.Put('-');
        if (zero && pad) o_.Fill('0', pad);
        o_.PutDigits(magnitude, base, conversion == 'X');
        f = p + 1;
        return true;
    }

    // One conversion; f points behind the '%'. Returns 0, -1 for an error or kWholeFormat.
    int Conversion(const char* directive, const char*& f) {
        if (Plain(*f)) {
            ++f;
            return 0;
        }
        if (Quick(f)) return 0;
        // "%m$": positional arguments are the C library's business.
        const char* digits = f;
        while (IsDigit(*digits)) ++digits;
        if (digits != f && *digits == '$') return kWholeFormat;

        ConversionSpec s;
        for (;; ++f) {
            char c = *f;
            if (c == '-')
                s.left = true;
            else if (c == '+')
                s.plus = true;
            else if (c == ' ')
                s.space = true;
            else if (c == '#')
                s.alt = true;
            else if (c == '0')
                s.zero = true;
            else if (c == '\'' || c == 'I')
                s.library = true;
            else
                break;
        }
        int64_t width = 0;
        if (!Field(f, width, s)) return kWholeFormat;
        if (width < 0) {
            s.left = true;
            width = -width;
        }
        s.width = width;
        if (*f == '.') {
            ++f;
            int64_t precision = 0;
            if (!Field(f, precision, s)) return kWholeFormat;
            s.precision = precision < 0 ? -1 : precision;
        }
        if (s.width > kFastFieldLimit || s.precision > kFastFieldLimit) s.library = true;
        switch (*f) {
            case 'h':
                ++f;
                s.length = Length::kShort;
                if (*f == 'h') {
                    ++f;
                    s.length = Length::kChar;
                }
                break;
            case 'l':
                ++f;
                s.length = Length::kLong;
                if (*f == 'l') {
                    ++f;
                    s.length = Length::kLongLong;
                }
                break;
            case 'L':
            case 'q':
                ++f;
                s.length = Length::kLongLong;
                break;
            case 'j':
                ++f;
                s.length = Length::kMax;
                break;
            case 'z':
            case 'Z':
                ++f;
                s.length = Length::kSize;
                break;
            case 't':
                ++f;
                s.length = Length::kPtrdiff;
                break;
            default:
                break;
        }
        const char conversion = *f;
        if (conversion == '\0') return kWholeFormat;
        ++f;
        const size_t directiveLength = static_cast<size_t>(f - directive);

        switch (conversion) {
            case 'd':
            case 'i': {
                int64_t v = TakeSigned(s.length, ap_);
                if (s.library) return Library(directive, directiveLength, s, true, static_cast<uint64_t>(v));
                uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                char sign = v < 0 ? '-' : s.plus ? '+' : s.space ? ' ' : 0;
                PutNumber(o_, s, magnitude, sign, 10, false, false);
                return 0;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                uint64_t v = TakeUnsigned(s.length, ap_);
                if (s.library) return Library(directive, directiveLength, s, false, v);
                unsigned base = conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
                PutNumber(o_, s, v, 0, base, conversion == 'X', base == 16 && s.alt && v != 0);
                return 0;
            }
            case 'c':
                if (s.length == Length::kLong)
                    return Library(directive, directiveLength, s, ArgKind::kWideChar);
                if (s.length != Length::kNone) return kWholeFormat;
                {
                    char c = static_cast<char>(static_cast<unsigned char>(va_arg(*ap_, int)));
                    if (s.library)
                        return Library(directive, directiveLength, s, false, static_cast<unsigned char>(c));
                    if (c == '\0') o_.NoteUnchecked();
                    PutPadded(o_, s, &c, 1);
                }
                return 0;
            case 's':
                if (s.length == Length::kLong)
                    return Library(directive, directiveLength, s, ArgKind::kWideString);
                if (s.length != Length::kNone) return kWholeFormat;
                {
                    const char* text = va_arg(*ap_, const char*);
                    if (s.library) return LibraryText(directive, directiveLength, s, text);
                    if (!text) text = s.precision < 0 || s.precision >= 6 ? "(null)" : "";
                    size_t n =
                        s.precision < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(s.precision));
                    PutPadded(o_, s, text, n);
                }
                return 0;
            case 'p': {
                if (s.length != Length::kNone) return kWholeFormat;
                const void* p = va_arg(*ap_, const void*);
                if (s.library) return LibraryText(directive, directiveLength, s, p);
                if (!p) {
                    PutPadded(o_, s, "(nil)", 5);
                } else {
                    char sign = s.plus ? '+' : s.space ? ' ' : 0;
                    PutNumber(o_, s, reinterpret_cast<uintptr_t>(p), sign, 16, false, true);
                }
                return 0;
            }
            case 'n':
                // Refused: the pointer is taken, nothing is stored.
                (void)va_arg(*ap_, void*);
                return 0;
            case 'a':
            case 'A':
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                if (s.length == Length::kNone || s.length == Length::kLong)
                    return Library(directive, directiveLength, s, ArgKind::kDouble);
                if (s.length == Length::kLongLong)
                    return Library(directive, directiveLength, s, ArgKind::kLongDouble);
                return kWholeFormat;
            case 'm':
                if (s.length != Length::kNone) return kWholeFormat;
                return Library(directive, directiveLength, s, ArgKind::kNone);
            case 'C':
                if (s.length != Length::kNone) return kWholeFormat;
                return Library(directive, directiveLength, s, ArgKind::kWideChar);
            case 'S':
                if (s.length != Length::kNone) return kWholeFormat;
                return Library(directive, directiveLength, s, ArgKind::kWideString);
            default:
                return kWholeFormat;
        }
    }

    // Copies the conversion out of the format; false when it is too long to copy.
    static bool CopySpec(char* to, const char* directive, size_t length) {
        if (length >= kMaxSpecLength) return false;
        std::memcpy(to, directive, length);
        to[length] = '\0';
        return true;
    }

    int Finish(int n) {
        if (n < 0) return -1;
        o_.Advance(static_cast<size_t>(n));
        return 0;
    }

    int Library(const char* directive, size_t length, const ConversionSpec& s, bool isSigned, uint64_t bits) {
        char copy[kMaxSpecLength];
        if (!CopySpec(copy, directive, length)) return kWholeFormat;
        RestoreErrno();
        return Finish(LibraryInteger(o_, copy, s, isSigned, bits));
    }

    template <typename Pointer>
    int LibraryText(const char* directive, size_t length, const ConversionSpec& s, Pointer p) {
        char copy[kMaxSpecLength];
        if (!CopySpec(copy, directive, length)) return kWholeFormat;
        RestoreErrno();
        return Finish(LibraryConvert(o_, copy, s, p));
    }

    int Library(const char* directive, size_t length, const ConversionSpec& s, ArgKind kind) {
        char copy[kMaxSpecLength];
        if (!CopySpec(copy, directive, length)) return kWholeFormat;
        RestoreErrno();
        return Finish(LibraryOther(o_, copy, s, kind, ap_));
    }

    Output<kLogText> o_;
    va_list* ap_;
    int errno_ = 0;
    bool errnoKept_ = false;
};

template <bool kLogText>
int Format(char* out, size_t size, const char* format, va_list args, bool* unchecked) {
    va_list ap;
    va_copy(ap, args);
    Formatter<kLogText> formatter(out, size, &ap);
    int n = formatter.Run(format);
    va_end(ap);
    if (n != kWholeFormat) {
        *unchecked = formatter.Unchecked();
        return n;
    }
    // Everything to the C library, from the start; a %n in such a format is refused whole.
    *unchecked = true;
    if (HasCountConversion(format)) {
        if (size) out[0] = '\0';
        return -1;
    }
    formatter.RestoreErrno();
    return std::vsnprintf(out, size, format, args);
}

}  // namespace

int FormatPrintf(char* out, size_t size, const char* format, va_list args) {
    bool unchecked;
    return Format<false>(out, size, format, args, &unchecked);
}

int FormatLogText(char* out, size_t size, const char* format, va_list args, bool* unchecked) {
    return Format<true>(out, size, format, args, unchecked);
}

int FormatPrintfArgs(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatPrintf(out, size, format, args);
    va_end(args);
    return n;
}
