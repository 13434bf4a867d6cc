// Board texts and other outside texts on the terminal and in the files: every control
// character shows as one space; printable text (ASCII, UTF-8, stray high bytes) stays.
#include "log/control_chars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "common/board_message.h"
#include "log/log_api.h"
#include "log/log_array.h"
#include "log/log_line.h"
#include "log/log_sinks.h"
#include "log_test_clock.h"
#include "support/temp_dir.h"

namespace {

// The texts are std::string built mostly from literals, so a row ends at its first zero byte; a
// case with a zero inside would need an explicit length.
struct BlankCase {
    const char* name;
    std::string in;
    std::string out;
};

// gtest prints the row through this when a case fails, so the listing shows a name rather than raw
// control bytes.
std::ostream& operator<<(std::ostream& os, const BlankCase& c) {
    return os << c.name;
}

class Blanking : public ::testing::TestWithParam<BlankCase> {};

TEST_P(Blanking, EveryControlIsOneSpace) {
    std::string text = GetParam().in;
    // Blanking works in place and returns the new length, which can be smaller: a C1 control in
    // UTF-8 takes two bytes but leaves one space, so c1AsUtf8 shrinks from 11 bytes to 8. Without
    // the resize the old tail would stay in the comparison.
    text.resize(BlankControls(text.data(), text.size()));
    EXPECT_EQ(text, GetParam().out);
    EXPECT_TRUE(HoldsNoControls(text.data(), text.size()));
    // The check must agree with the blanking on the untouched input too: it passes exactly the
    // texts that blanking leaves as they are, true for "plain" and false for "clearScreen".
    EXPECT_EQ(HoldsNoControls(GetParam().in.data(), GetParam().in.size()), GetParam().in == GetParam().out);
}

// Guards against blanking byte by byte: 0x9F in the first letter and 0x80 in the second would be
// C1 controls alone, but here each belongs to a two-byte sequence and must stay.
const std::string kRussian = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // continuation bytes 0x80..0x9F

// Some literals are split after an escape because a hexadecimal escape swallows every hex digit
// that follows: "\x9B" "31m" in one piece would not be the byte 0x9B. In cutLeadThenC1Byte the
// sequence lacks its third byte, so 0xE2 stays as a stray high byte and 0x9B turns into a space.
// The last row puts its control behind 40 plain bytes, where a scan that stops early would miss
// it.
INSTANTIATE_TEST_SUITE_P(
    Texts, Blanking,
    ::testing::Values(
        BlankCase{"plain", "ready 123", "ready 123"},
        BlankCase{"clearScreen", "\x1b[2Jgone", " [2Jgone"},
        BlankCase{"retitle", "\x1b]0;owned\x07 after", " ]0;owned  after"},
        BlankCase{"recolour", "\x1b[31mred", " [31mred"},
        BlankCase{"lineBreaks", "a\r\nb", "a  b"},
        BlankCase{"tabBellBackspaceDel", "\t\a\b\x7f|", "    |"},
        BlankCase{"everyC0", std::string("\x01\x02\x03\x04\x05\x06\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19"
                                         "\x1a\x1c\x1d\x1e\x1f"),
                  std::string(23, ' ')},
        BlankCase{"c1AsUtf8", "x\xC2\x9B" "31my\xC2\x80\xC2\x9F", "x 31my  "},
        BlankCase{"c1Stray", "x\x9b" "2J\x80\x9f", "x 2J  "},
        BlankCase{"nbspAndLatinStay", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
        BlankCase{"russianStays", kRussian, kRussian},
        BlankCase{"threeAndFourByteStay", "\xE2\x80\x9B\xF0\x9F\x98\x80", "\xE2\x80\x9B\xF0\x9F\x98\x80"},
        BlankCase{"cp1251LettersStay", "\xCF\xF0\xE8\xE2\xE5\xF2", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        BlankCase{"cutLeadThenC1Byte", "\xE2\x9B" "a", "\xE2 a"},
        BlankCase{"longTextControlLate", std::string(40, 'a') + "\x1b" + std::string(9, 'b'),
                  std::string(40, 'a') + " " + std::string(9, 'b')}),
    [](const auto& info) { return std::string(info.param.name); });

// What the board and the plug-ins can put on the terminal, through the real sinks: the console
// keeps the host's own colour sequences and nothing else of the kind.
class OutsideTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        // The buffer is static and outlives each fixture, so text of an earlier test has to go
        // first.
        g_console.clear();
        LogSetConsoleWriter(&Capture, true);
        LogInitConsole();
        LogOpen(kLogSlotHost, "PC.log");
        LogOpen(kLogSlotAll, "XXX.XXX.XXX.XXX.log");
        // Slot 2 matches the board number in the source word that DebugText writes.
        LogOpen(2, "Board2.log");
    }
    void TearDown() override {
        // Closing happens here because gtest destroys dir and clock only after TearDown, so both
        // still exist while the files are finished.
        LogCloseAll();
        LogSetConsoleWriter(nullptr, false);
    }
    // Static, with no fixture object at hand, hence the static buffer and the lock around it.
    static void Capture(const void* bytes, size_t n) {
        std::lock_guard<std::mutex> g(g_lock);
        g_console.append(static_cast<const char*>(bytes), n);
    }
    // The console without the host's colour sequences (an ESC '[' digits 'm' before each line).
    static std::string ConsoleText() {
        std::string text;
        for (size_t i = 0; i < g_console.size();) {
            if (g_console.compare(i, 2, "\x1b[") == 0) {
                size_t m = g_console.find('m', i);
                EXPECT_NE(m, std::string::npos);
                // The first character after ESC '[' that is neither digit nor semicolon must be
                // the 'm' just found. "\x1b[92m" passes; in "\x1b[2J" the search stops at the 'J',
                // before any 'm', and the test fails.
                EXPECT_EQ(g_console.find_first_not_of("0123456789;", i + 2), m) << "not a colour";
                i = m + 1;
                continue;
            }
            text += g_console[i++];
        }
        return text;
    }
    // CR and LF are controls themselves, so the contents are cut at each CR LF and only the part
    // between is checked.
    static void ExpectClean(const std::string& contents) {
        size_t start = 0;
        while (start < contents.size()) {
            size_t end = contents.find("\r\n", start);
            // ASSERT leaves the function here; going on with npos would wrap start round to 1 and
            // walk the text again.
            ASSERT_NE(end, std::string::npos) << "unterminated line";
            EXPECT_TRUE(HoldsNoControls(contents.data() + start, end - start))
                << contents.substr(start, end - start);
            start = end + 2;
        }
    }
    static std::vector<uint8_t> DebugText(const char* file, const std::string& text) {
        // One byte more than the text, all zero at first, so the text ends in a terminator without
        // a separate store.
        std::vector<uint8_t> m(kDebugTextOffset + text.size() + 1, 0);
        WriteU16(m.data(), static_cast<uint16_t>(m.size()));
        WriteU32(m.data() + 4, 0x0B100000);
        WriteU32(m.data() + 8, 0x20000004);  // board 2, core 0, context 4
        m[kDebugLevelOffset] = 3;
        // Fills the rest of the field with zeros, but adds no terminator when the name takes up
        // the whole field.
        std::strncpy(reinterpret_cast<char*>(m.data()) + kDebugFileOffset, file, kDebugFileFieldSize);
        std::memcpy(m.data() + kDebugTextOffset, text.data(), text.size());
        return m;
    }

    static std::mutex g_lock;
    static std::string g_console;
    testsupport::TempDir dir{true};
    logtest::FakeClock clock{100};
};

std::mutex OutsideTexts::g_lock;
std::string OutsideTexts::g_console;

TEST_F(OutsideTexts, NoControlReachesTheConsoleOrTheFiles) {
    // Holds each kind of control at once: ESC sequences, BEL, the C1 byte 0x9B both as UTF-8 and
    // alone, DEL and a tab.
    const std::string hostile = "\x1b[2J\x1b]0;title\x07\x1b[31mred\xC2\x9B" "1m\x9b" "2J\x7f\tend";
    std::vector<uint8_t> text = DebugText("t\x1b[1m.c", hostile);
    LogBoardMessage(text.data(), text.size());
    // An unclaimed message that is no debug text: a word dump, hexadecimal only.
    std::vector<uint8_t> other = DebugText("x", hostile);
    // Only the message id changes, so the same hostile bytes now take the dump path instead of the
    // text path.
    WriteU32(other.data() + 4, 0x0B110000);
    LogBoardMessage(other.data(), other.size());
    // A plug-in's own lines: texts, formats, the prefix and characters of an array.
    LogString(3, 1, ".\\ext", hostile.c_str());
    // Controls enter through the file name, a %s and a %c argument. The last one exists only after
    // formatting, so checking the format string alone would not catch it.
    LogPrintf(3, 2, ".\\ext\x1b[5m", "%s|%c|%s", hostile.c_str(), 0x1b, "\x1b]2;x\x07");
    LogArray(3, 3, ".\\ext", hostile.c_str(), hostile.data(), kArrayChars, static_cast<int>(hostile.size()));
    // The sinks buffer their lines, so the files are complete only after closing.
    LogCloseAll();

    std::string shown = ConsoleText();
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    // Two spaces stand where two controls met: BEL and ESC after "title", DEL and tab before
    // "end".
    EXPECT_NE(shown.find(" [2J ]0;title  [31mred 1m 2J  end"), std::string::npos) << shown;
    EXPECT_NE(shown.find("t [1m.c("), std::string::npos) << "the board's file column: " << shown;
    ExpectClean(shown);
    for (const char* file : {"PC.log", "XXX.XXX.XXX.XXX.log", "Board2.log"}) {
        std::string contents = testsupport::ReadFile(file);
        EXPECT_EQ(contents.find('\x1b'), std::string::npos) << file;
        ExpectClean(contents);
    }
    // The host's colours stay: one sequence before each line, green for these INFO lines.
    EXPECT_NE(g_console.find("\x1b[92m"), std::string::npos);
}

}  // namespace
