#include "log/printf_format.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace {

// Widths and precisions up to this are handled here; larger ones (and overflowing ones) are
// left to the C library, which decides on memory and overflow errors.
constexpr int64_t kFastFieldLimit = 4096;
// A conversion handed to the C library is copied out of the format into this much room.
constexpr size_t kMaxSpecLength = 64;

enum class Length : uint8_t { kNone, kChar, kShort, kLong, kLongLong, kMax, kSize, kPtrdiff };

// What the conversion takes from the argument list (after any '*' fields).
enum class ArgKind : uint8_t { kNone, kSigned, kUnsigned, kDouble, kLongDouble, kWideChar, kWideString };

struct Spec {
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

constexpr struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
} kDigitPairs;

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// The bounded output: keeps what fits (one byte stays for the terminating zero) and counts
// everything.
class Output {
  public:
    Output(char* out, size_t size) : p_(out), end_(size ? out + size - 1 : out), hasRoom_(size != 0) {}

    void Put(const char* s, size_t n) {
        size_t k = Fit(n);
        if (k) std::memcpy(p_, s, k);
        p_ += k;
        total_ += n;
    }
    void Put(char c) {
        if (p_ < end_) *p_++ = c;
        ++total_;
    }
    void Fill(char c, size_t n) {
        size_t k = Fit(n);
        if (k) std::memset(p_, c, k);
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
    }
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
    size_t total_ = 0;
};

// A number with its sign character (0 for none), as the integer conversions and %p show it.
void PutNumber(Output& o, const Spec& s, uint64_t magnitude, char sign, unsigned base, bool upper,
               bool hexPrefix) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* d = end;
    if (magnitude != 0 || s.precision != 0) {
        if (base == 10) {
            while (magnitude >= 100) {
                d -= 2;
                std::memcpy(d, kDigitPairs.text + 2 * (magnitude % 100), 2);
                magnitude /= 100;
            }
            if (magnitude >= 10) {
                d -= 2;
                std::memcpy(d, kDigitPairs.text + 2 * magnitude, 2);
            } else {
                *--d = static_cast<char>('0' + magnitude);
            }
        } else if (base == 16) {
            const char* hex = upper ? kUpperHex : kLowerHex;
            do {
                *--d = hex[magnitude & 15];
                magnitude >>= 4;
            } while (magnitude);
        } else {
            do {
                *--d = static_cast<char>('0' + (magnitude & 7));
                magnitude >>= 3;
            } while (magnitude);
        }
    }
    size_t digitCount = static_cast<size_t>(end - d);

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
    if (base == 8 && s.alt && zeros == 0 && (digitCount == 0 || *d != '0')) zeros = 1;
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
    o.Put(d, digitCount);
    if (s.left && pad) o.Fill(' ', pad);
}

void PutPadded(Output& o, const Spec& s, const char* text, size_t length) {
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

template <typename... Value>
int LibraryConvert(Output& o, const char* spec, const Spec& s, Value... value) {
    char* out = o.Cursor();
    size_t room = o.RoomWithZero();
    switch (s.starCount) {
        case 0:
            return LibraryPrint(out, room, spec, value...);
        case 1:
            return LibraryPrint(out, room, spec, s.stars[0], value...);
        default:
            return LibraryPrint(out, room, spec, s.stars[0], s.stars[1], value...);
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
int LibraryInteger(Output& o, const char* spec, const Spec& s, bool isSigned, uint64_t bits) {
    auto v = [&](auto typed) { return LibraryConvert(o, spec, s, typed); };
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
int LibraryOther(Output& o, const char* spec, const Spec& s, ArgKind kind, va_list* ap) {
    switch (kind) {
        case ArgKind::kDouble:
            return LibraryConvert(o, spec, s, va_arg(*ap, double));
        case ArgKind::kLongDouble:
            return LibraryConvert(o, spec, s, va_arg(*ap, long double));
        case ArgKind::kWideChar:
            return LibraryConvert(o, spec, s, va_arg(*ap, wint_t));
        case ArgKind::kWideString:
            return LibraryConvert(o, spec, s, va_arg(*ap, const wchar_t*));
        case ArgKind::kNone:
            return LibraryConvert(o, spec, s);
        case ArgKind::kSigned:
        case ArgKind::kUnsigned:
            break;
    }
    return -1;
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

class Formatter {
  public:
    Formatter(char* out, size_t size, const char* format, va_list* ap, va_list* start)
        : o_(out, size), out_(out), size_(size), format_(format), ap_(ap), start_(start), errno_(errno) {}

    int Run() {
        const char* f = format_;
        for (;;) {
            const char* literal = f;
            while (*f && *f != '%') ++f;
            if (f != literal) o_.Put(literal, static_cast<size_t>(f - literal));
            if (!*f) break;
            const char* spec = f++;
            if (*f == '%') {
                o_.Put('%');
                ++f;
                continue;
            }
            int r = Conversion(spec, f);
            if (r == kWhole) return WholeFormat();
            if (r < 0) {
                o_.Terminate();
                return -1;
            }
        }
        o_.Terminate();
        return o_.Total() > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(o_.Total());
    }

  private:
    static constexpr int kWhole = -2;

    // Everything to vsnprintf, from the start. A %n in such a format is refused as a whole.
    int WholeFormat() {
        if (HasCountConversion(format_)) {
            if (size_) out_[0] = '\0';
            return -1;
        }
        errno = errno_;
        return std::vsnprintf(out_, size_, format_, *start_);
    }

    // Takes a '*' field, or reads digits; false for a positional field.
    bool Field(const char*& f, int64_t& value, Spec& s) {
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

    // One conversion; f points behind the '%'. Returns 0, -1 for an error or kWhole.
    int Conversion(const char* spec, const char*& f) {
        // "%m$": positional arguments are the C library's business.
        const char* digits = f;
        while (IsDigit(*digits)) ++digits;
        if (digits != f && *digits == '$') return kWhole;

        Spec s;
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
        if (!Field(f, width, s)) return kWhole;
        if (width < 0) {
            s.left = true;
            width = -width;
        }
        s.width = width;
        if (*f == '.') {
            ++f;
            int64_t precision = 0;
            if (!Field(f, precision, s)) return kWhole;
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
        if (conversion == '\0') return kWhole;
        ++f;
        const size_t specLength = static_cast<size_t>(f - spec);

        switch (conversion) {
            case 'd':
            case 'i': {
                int64_t v = TakeSigned(s.length, ap_);
                if (s.library) return Library(spec, specLength, s, true, static_cast<uint64_t>(v));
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
                if (s.library) return Library(spec, specLength, s, false, v);
                unsigned base = conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
                PutNumber(o_, s, v, 0, base, conversion == 'X', base == 16 && s.alt && v != 0);
                return 0;
            }
            case 'c':
                if (s.length == Length::kLong) return Library(spec, specLength, s, ArgKind::kWideChar);
                if (s.length != Length::kNone) return kWhole;
                {
                    char c = static_cast<char>(static_cast<unsigned char>(va_arg(*ap_, int)));
                    if (s.library) return Library(spec, specLength, s, false, static_cast<unsigned char>(c));
                    PutPadded(o_, s, &c, 1);
                }
                return 0;
            case 's':
                if (s.length == Length::kLong) return Library(spec, specLength, s, ArgKind::kWideString);
                if (s.length != Length::kNone) return kWhole;
                {
                    const char* text = va_arg(*ap_, const char*);
                    if (s.library) return LibraryText(spec, specLength, s, text);
                    if (!text) text = s.precision < 0 || s.precision >= 6 ? "(null)" : "";
                    size_t n =
                        s.precision < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(s.precision));
                    PutPadded(o_, s, text, n);
                }
                return 0;
            case 'p': {
                if (s.length != Length::kNone) return kWhole;
                const void* p = va_arg(*ap_, const void*);
                if (s.library) return LibraryText(spec, specLength, s, p);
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
                    return Library(spec, specLength, s, ArgKind::kDouble);
                if (s.length == Length::kLongLong) return Library(spec, specLength, s, ArgKind::kLongDouble);
                return kWhole;
            case 'm':
                if (s.length != Length::kNone) return kWhole;
                return Library(spec, specLength, s, ArgKind::kNone);
            case 'C':
                if (s.length != Length::kNone) return kWhole;
                return Library(spec, specLength, s, ArgKind::kWideChar);
            case 'S':
                if (s.length != Length::kNone) return kWhole;
                return Library(spec, specLength, s, ArgKind::kWideString);
            default:
                return kWhole;
        }
    }

    // Copies the conversion out of the format; false when it is too long to copy.
    static bool CopySpec(char* to, const char* spec, size_t length) {
        if (length >= kMaxSpecLength) return false;
        std::memcpy(to, spec, length);
        to[length] = '\0';
        return true;
    }

    int Finish(int n) {
        if (n < 0) return -1;
        o_.Advance(static_cast<size_t>(n));
        return 0;
    }

    int Library(const char* spec, size_t length, const Spec& s, bool isSigned, uint64_t bits) {
        char copy[kMaxSpecLength];
        if (!CopySpec(copy, spec, length)) return kWhole;
        errno = errno_;
        return Finish(LibraryInteger(o_, copy, s, isSigned, bits));
    }

    template <typename Pointer>
    int LibraryText(const char* spec, size_t length, const Spec& s, Pointer p) {
        char copy[kMaxSpecLength];
        if (!CopySpec(copy, spec, length)) return kWhole;
        errno = errno_;
        return Finish(LibraryConvert(o_, copy, s, p));
    }

    int Library(const char* spec, size_t length, const Spec& s, ArgKind kind) {
        char copy[kMaxSpecLength];
        if (!CopySpec(copy, spec, length)) return kWhole;
        errno = errno_;
        return Finish(LibraryOther(o_, copy, s, kind, ap_));
    }

    Output o_;
    char* out_;
    size_t size_;
    const char* format_;
    va_list* ap_;
    va_list* start_;
    int errno_;
};

}  // namespace

int FormatPrintf(char* out, size_t size, const char* format, va_list args) {
    va_list ap;
    va_list start;
    va_copy(ap, args);
    va_copy(start, args);
    int n = Formatter(out, size, format, &ap, &start).Run();
    va_end(start);
    va_end(ap);
    return n;
}

int FormatPrintfArgs(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatPrintf(out, size, format, args);
    va_end(args);
    return n;
}
