#pragma once
// Differential check of FormatPrintf against the C library's snprintf: random formats and
// arguments drawn from a source of choices (a seeded engine in the tests, the input bytes in
// the fuzz target), run through both, compared by result, text and untouched bytes past the
// buffer.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace printfcheck {

// snprintf and FormatPrintf with variable arguments, for checks that call them side by side.
int Library(char* out, size_t size, const char* format, ...);
int Ours(char* out, size_t size, const char* format, ...);

// Where the random decisions come from.
class Choices {
  public:
    virtual ~Choices() = default;
    // A value in [0, bound); bound > 0.
    virtual uint64_t Below(uint64_t bound) = 0;
    bool OneIn(uint64_t n) { return Below(n) == 0; }
};

class RandomChoices : public Choices {
  public:
    explicit RandomChoices(uint64_t seed) : engine_(seed) {}
    uint64_t Below(uint64_t bound) override { return engine_() % bound; }

  private:
    std::mt19937_64 engine_;
};

// Reads the decisions from bytes; once they run out every choice is 0.
class ByteChoices : public Choices {
  public:
    ByteChoices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Below(uint64_t bound) override;
    bool Exhausted() const { return pos_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// One argument as passed through the variable argument list.
struct Arg {
    enum Kind { kInt, kLong, kLongLong, kString, kWideString, kPointer, kDouble, kLongDouble };
    Kind kind = kInt;
    long long integer = 0;
    const char* text = nullptr;
    const wchar_t* wide = nullptr;
    const void* pointer = nullptr;
    double real = 0;
    long double longReal = 0;
};

struct Case {
    std::string format;
    std::vector<Arg> args;
    size_t size = 0;  // output buffer size; 0 passes a null buffer
};

struct Outcome {
    bool same = true;
    std::string description;  // what differs, with the format
};

// A format with one conversion (any kind, '*' fields included) between random literals.
Case SingleConversionCase(Choices& c);
// A format with several conversions of integer, character, text and floating kinds.
Case SeveralConversionsCase(Choices& c);

// Runs the case through both formatters and compares.
Outcome Compare(const Case& c);

// A readable rendering of a case for failure messages.
std::string Describe(const Case& c);

}  // namespace printfcheck
