// LogPrintf and LogString put the text straight into the line; the lines must be the ones
// of the plain route: vsnprintf into a 1024-character buffer (cut without a split UTF-8
// character), then the line builder with that text.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "log/log_api.h"
#include "log/log_line.h"
#include "log/log_sinks.h"
#include "log_test_clock.h"

namespace {

constexpr uint32_t kWhole = 777;

std::string PlainLine(int level, int line, const char* file, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = format ? std::vsnprintf(text, sizeof text, format, args) : 0;
    va_end(args);
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= sizeof text)
        text[Utf8CompleteLength(text, sizeof text - 1)] = '\0';
    else
        text[n] = '\0';
    uint32_t l = static_cast<uint32_t>(level) & 0xFF;
    char buffer[kLogLineBufferSize];
    size_t length = FormatLogLine(buffer, 0, file, kHostBoardByte, kWhole, 0, l > 5 ? 5 : l,
                                  static_cast<uint16_t>(line), text);
    return std::string(buffer, length);
}

class DirectText : public ::testing::Test {
  protected:
    void SetUp() override {
        LogSetConsoleWriter([](const void*, size_t) {}, false);
        LogInitConsole();
        clock.Advance(kWhole);
        LogSetLineObserver([this](uint32_t, std::string_view line) { lines.emplace_back(line); });
    }
    void TearDown() override {
        LogSetLineObserver(nullptr);
        LogCloseAll();
        LogSetConsoleWriter(nullptr, false);
    }
    // The line of the last call, checked against its result.
    std::string Last(int result) {
        EXPECT_EQ(lines.size(), 1u);
        std::string line = lines.empty() ? "" : lines.back();
        EXPECT_EQ(result, static_cast<int>(line.size()));
        lines.clear();
        return line;
    }
    logtest::FakeClock clock{100};
    std::vector<std::string> lines;
};

// Texts around the two limits (967 shown bytes, 1023 formatted characters) built from
// characters of one to four bytes, with line breaks and zero bytes in between.
std::string Text(std::mt19937& random, size_t length) {
    static const char* const kPieces[] = {"a",  "\xD0\x96", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\r",
                                          "\n", " "};
    std::string t;
    while (t.size() < length) t += kPieces[random() % 7];
    return t.substr(0, length);  // may end in a split character, as a caller's text may
}

TEST_F(DirectText, PrintfLinesAreThoseOfThePlainRoute) {
    std::mt19937 random(1234);
    const char* file = "C:\\src\\vexo\\module.cpp";
    for (int i = 0; i < 3000; ++i) {
        size_t length = 900 + random() % 200;
        std::string t = Text(random, length);
        int pad = static_cast<int>(random() % 70);
        int level = static_cast<int>(random() % 300);
        int line = static_cast<int>(random());
        switch (i % 4) {
            case 0:
                EXPECT_EQ(Last(LogPrintf(level, line, file, "%s", t.c_str())),
                          PlainLine(level, line, file, "%s", t.c_str()));
                break;
            case 1:
                EXPECT_EQ(Last(LogPrintf(level, line, file, "%*d:%s", pad, i, t.c_str())),
                          PlainLine(level, line, file, "%*d:%s", pad, i, t.c_str()));
                break;
            case 2: {
                // A zero byte in the output ends the text.
                int cut = static_cast<int>(random() % 1000);
                EXPECT_EQ(Last(LogPrintf(level, line, file, "%.*s%c%s", cut, t.c_str(), 0, "tail")),
                          PlainLine(level, line, file, "%.*s%c%s", cut, t.c_str(), 0, "tail"));
                break;
            }
            default:
                EXPECT_EQ(Last(LogPrintf(level, line, file, "%s%s|%.3f", t.c_str(), t.c_str(), 1.5)),
                          PlainLine(level, line, file, "%s%s|%.3f", t.c_str(), t.c_str(), 1.5));
                break;
        }
        if (HasFailure()) break;
    }
}

TEST_F(DirectText, StringLinesAreThoseOfThePlainRoute) {
    std::mt19937 random(99);
    for (int i = 0; i < 2000; ++i) {
        std::string t = Text(random, 940 + random() % 60);
        EXPECT_EQ(Last(LogString(3, 5, "f", t.c_str())), PlainLine(3, 5, "f", "%s", t.c_str()));
        if (HasFailure()) break;
    }
}

TEST_F(DirectText, EdgeFormats) {
    EXPECT_EQ(Last(LogPrintf(3, 1, "f", nullptr)), PlainLine(3, 1, "f", nullptr));
    EXPECT_EQ(Last(LogPrintf(3, 1, "f", "%s", "")), PlainLine(3, 1, "f", "%s", ""));
    EXPECT_EQ(Last(LogPrintf(3, 1, "f", "%ls", L"\u0416")), PlainLine(3, 1, "f", "%ls", L"\u0416"));  // error
    EXPECT_EQ(Last(LogPrintf(3, 1, "f", "%2000d|%s", 5, "x")), PlainLine(3, 1, "f", "%2000d|%s", 5, "x"));
    EXPECT_EQ(Last(LogPrintf(3, 1, "f", "%966d\xD0\x96", 5)), PlainLine(3, 1, "f", "%966d\xD0\x96", 5));
    EXPECT_EQ(Last(LogPrintf(3, 1, "f", "%967d", 5)), PlainLine(3, 1, "f", "%967d", 5));
    EXPECT_EQ(Last(LogPrintf(3, 1, "f", "%968d", 5)), PlainLine(3, 1, "f", "%968d", 5));
    EXPECT_EQ(Last(LogPrintf(3, 1, "f", "%1022d\xD0\x96", 5)), PlainLine(3, 1, "f", "%1022d\xD0\x96", 5));
    EXPECT_EQ(Last(LogString(3, 1, "f", nullptr)), PlainLine(3, 1, "f", nullptr));
}

}  // namespace
