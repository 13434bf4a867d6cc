/*
 * Exercises INI text in two ways. One parses a whole text strictly into sections and entries with
 * positions, changes it in memory and writes it back. The other reads or changes a single key in a
 * file and tolerates lines it cannot parse. The last group runs the single-key functions on
 * strings and checks that a value read, written and read again stays the same. Tests that touch
 * the disk use their own temporary directory, so they can run in any order.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

using platform::IniError;
using platform::IniFile;

// Lines and positions both count from 1, and blanks around section names, keys and values are
// dropped unless quotes hold them. The text mixes both line ends and starts with a byte order
// mark, which must not hinder the first comment.
TEST(IniFileParse, SectionsKeysValuesAndPositions) {
    IniFile ini;
    IniError error;
    ASSERT_TRUE(
        ini.Parse("\xEF\xBB\xBF; leading comment\r\n"
                  "[Bench]\r\n"
                  "  LatencyMs = 5 \r\n"
                  "\n"
                  "# another comment\n"
                  "[ Pci0 ]\n"
                  "Type=0x1111\n"
                  "Name=\"  padded  \"\n"
                  "Empty=\n"
                  "Path = a=b;c\n",
                  &error))
        << error.message;
    ASSERT_EQ(ini.Sections().size(), 2u);
    EXPECT_EQ(ini.Sections()[0].name, "Bench");
    EXPECT_EQ(ini.Sections()[0].line, 2u);
    EXPECT_EQ(ini.Sections()[1].name, "Pci0");
    const platform::IniEntry* latency = ini.Find("bench", "latencyms");
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->value, "5");
    EXPECT_EQ(latency->line, 3u);
    EXPECT_EQ(latency->keyPosition, 3u);
    // Two blanks, nine letters of the key, a blank, '=' and a blank fill positions 1 to 14, so the
    // value starts at 15.
    EXPECT_EQ(latency->valuePosition, 15u);
    EXPECT_EQ(ini.GetString("PCI0", "Name", "x"), "  padded  ");
    // The position points inside the quotes: Name= takes five places and the quote the sixth.
    EXPECT_EQ(ini.Find("Pci0", "Name")->valuePosition, 7u);
    EXPECT_EQ(ini.GetString("Pci0", "Empty", "x"), "");
    // Only the first '=' divides key from value, and a ';' inside a value does not start a
    // comment.
    EXPECT_EQ(ini.GetString("Pci0", "Path", ""), "a=b;c");
    EXPECT_EQ(ini.GetString("Pci0", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.GetString("Nope", "Type", "dflt"), "dflt");
    EXPECT_EQ(ini.GetInt("Pci0", "Type", 0), 0x1111);
    EXPECT_EQ(ini.GetInt("Bench", "LatencyMs", 0), 5);
}

TEST(IniFileParse, FirstOfDuplicateKeysWinsAndAllAreKept) {
    IniFile ini;
    ASSERT_TRUE(ini.Parse("[S]\nk=1\nK=2\n"));
    EXPECT_EQ(ini.GetInt("s", "k", 0), 1);
    EXPECT_EQ(ini.Sections()[0].entries.size(), 2u);
}

// message is only a fragment to be found in the reported text, so the wording around it may
// change.
struct SyntaxCase {
    const char* text;
    uint32_t line;
    uint32_t position;
    const char* message;
};

class IniFileSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(IniFileSyntax, ErrorHasLineAndPosition) {
    const SyntaxCase& c = GetParam();
    IniFile ini;
    IniError error;
    EXPECT_FALSE(ini.Parse(c.text, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.position, c.position);
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    // A failed parse leaves nothing behind, not even the valid [S] section read before the bad
    // line.
    EXPECT_TRUE(ini.Sections().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFileSyntax,
                         ::testing::Values(SyntaxCase{"[S]\nk=1\n  garbage\n", 3, 3, "expected 'key=value'"},
                                           SyntaxCase{"[S\n", 1, 3, "missing ']'"},
                                           SyntaxCase{"[S]\n  [ ]\n", 2, 3, "empty section name"},
                                           SyntaxCase{"[S] x\n", 1, 5, "unexpected text"},
                                           SyntaxCase{"[S]\n   = 4\n", 2, 4, "missing key"},
                                           SyntaxCase{"k=1\n[S]\n", 1, 1, "outside a section"},
                                           SyntaxCase{"[S]\r\nk=1\r\nbad\r\n", 3, 1, "expected"}));

TEST(IniFileParse, SectionHeaderMayCarryAComment) {
    IniFile ini;
    EXPECT_TRUE(ini.Parse("[S] ; note\nk=v\n"));
    EXPECT_EQ(ini.GetString("S", "k", ""), "v");
}

// The whole text must be one number: blanks around it are allowed, but '12abc' and '1 2' give
// nothing. Hexadecimal takes either case of prefix and digits but no sign, and a number too large
// for 64 bits is refused, not clamped.
TEST(IniFileNumbers, StrictParsing) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {{"0", 0},
                 {"  42 ", 42},
                 {"-7", -7},
                 {"0x1F", 31},
                 {"0XfF", 255},
                 {"", std::nullopt},
                 {"12abc", std::nullopt},
                 {"0x", std::nullopt},
                 {"-0x10", std::nullopt},
                 {"99999999999999999999", std::nullopt},
                 {"1 2", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(platform::ParseIniInteger(c.text), c.value) << c.text;
    EXPECT_EQ(platform::ParseIniUnsigned("4294967295"), 4294967295u);
    EXPECT_EQ(platform::ParseIniUnsigned("4294967296"), std::nullopt);
    EXPECT_EQ(platform::ParseIniUnsigned("-1"), std::nullopt);
}

// A value that is not wholly a number counts as absent here, so 12x gives the default -1.
// ReadProfileInt, tested below, takes the leading number from such text.
TEST(IniFileNumbers, GetIntFallsBackToDefaultForNonNumbers) {
    IniFile ini;
    ASSERT_TRUE(ini.Parse("[S]\na=12x\nb=0x10\n"));
    EXPECT_EQ(ini.GetInt("S", "a", -1), -1);
    EXPECT_EQ(ini.GetInt("S", "b", -1), 16);
    EXPECT_EQ(ini.GetInt("S", "c", 9), 9);
}

TEST(IniFileWrite, SetKeepsCommentsAndRoundTrips) {
    IniFile ini;
    ASSERT_TRUE(ini.Parse("; top\n[Options]\n; the view\nView=1\n\n[Other]\nx=1\n"));
    ini.SetString("options", "View", "2");
    ini.SetInt("Options", "Added", -5);
    ini.SetString("New", "Path", "  spaced ");
    // Each change lands in its own place: View is replaced on its line, Added follows the last
    // entry of [Options] before the blank line, and [New] is appended after a blank line. The path
    // is quoted because its outer blanks would otherwise be trimmed on the next parse.
    EXPECT_EQ(
        ini.ToText(),
        "; top\n[Options]\n; the view\nView=2\nAdded=-5\n\n[Other]\nx=1\n\n[New]\nPath=\"  spaced \"\n");

    testsupport::TempDir dir;
    std::string path = dir.file("settings.ini");
    ASSERT_TRUE(ini.Save(path));
    IniFile back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.GetString("New", "Path", ""), "  spaced ");
    EXPECT_EQ(back.GetInt("Options", "View", 0), 2);
    EXPECT_EQ(back.ToText(), ini.ToText());
}

// Removal takes out every entry of that name, here both a=1 and a=3, so the second call finds none
// and returns false. The comment above b stays.
TEST(IniFileWrite, RemoveKeyKeepsTheRest) {
    IniFile ini;
    ASSERT_TRUE(ini.Parse("[S]\na=1\n; about b\nb=2\na=3\n"));
    EXPECT_TRUE(ini.RemoveKey("s", "A"));
    EXPECT_FALSE(ini.RemoveKey("s", "A"));
    EXPECT_EQ(ini.ToText(), "[S]\n; about b\nb=2\n");
}

TEST(IniFileLoad, UnreadableFileReportsLineZero) {
    testsupport::TempDir dir;
    IniFile ini;
    IniError error;
    EXPECT_FALSE(ini.Load(dir.file("missing.ini"), &error));
    // Lines count from 1, so 0 marks a failure that belongs to the file and not to a place in its
    // text.
    EXPECT_EQ(error.line, 0u);
    EXPECT_NE(error.message.find("cannot read"), std::string::npos);
    EXPECT_FALSE(ini.Save(dir.file("no/such/dir/x.ini")));
}

}  // namespace

// --- Single keys in place ---

namespace profile {

using platform::ReadProfileInt;
using platform::ReadProfileString;
using platform::WriteProfileString;

// One text holds the hard cases for the lenient reader: a byte order mark, a header with inner
// blanks and a comment, a line without '=', a later duplicate of SINU and a second [Options]. SinU
// stands under [Other] first, so a search that ignored sections would return 1.
constexpr const char* kSettings =
    "\xEF\xBB\xBF; settings\r\n"
    "[Other]\r\n"
    "SinU=1\r\n"
    "[ options ] ; the dialog\r\n"
    "not an entry\r\n"
    "  SINU =  \"  230 \"  \r\n"
    "Empty=\r\n"
    "OscW1 = 1\r\n"
    "Mode=Calibrate\r\n"
    "Long=Синусоида\r\n"
    "sinu=999\r\n"
    "[Options]\r\n"
    "U=1\r\n";

TEST(ProfileRead, ValuesDefaultsAndLimits) {
    testsupport::TempDir dir;
    std::string path = dir.file("ext.ini");
    testsupport::WriteFile(path, kSettings);
    // maxBytes limits the result in bytes and applies to the default as well: dflt cut to 2 gives
    // df. For Long a limit of 7 leaves three letters, 6 bytes, since a fourth would need 8.
    struct Case {
        const char* section;
        const char* key;
        size_t maxBytes;
        const char* expected;
    } cases[] = {
        {"Options", "SinU", 255, "  230 "},     // first entry of the first section, quotes removed
        {"OPTIONS", "sinu", 255, "  230 "},     // names without regard to case
        {"Options", "Empty", 255, ""},          // present but empty: not the default
        {"Options", "Mode", 255, "Calibrate"},  // garbage lines before it are skipped
        {"Options", "U", 255, "dflt"},          // only in a second [Options]
        {"Options", "Missing", 255, "dflt"},    // missing key
        {"Missing", "SinU", 255, "dflt"},       // missing section
        {"Other", "SinU", 255, "1"},            // another section's key of the same name
        {"Options", "Long", 7, "Син"},          // cut back to whole characters (2 bytes each)
        {"Options", "Missing", 2, "df"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadProfileString(path, c.section, c.key, "dflt", c.maxBytes), c.expected)
            << c.section << "/" << c.key;
    EXPECT_EQ(ReadProfileString(dir.file("missing.ini"), "Options", "SinU", "220", 255), "220");
}

// The default 5 is used only when the key or the file is missing. A key that is present but has no
// leading number, such as abc or an empty value, gives 0.
TEST(ProfileRead, IntegersTakeTheLeadingNumber) {
    testsupport::TempDir dir;
    std::string path = dir.file("ext.ini");
    testsupport::WriteFile(path, "[S]\na=1\nb=-3\nc=12abc\nd=abc\ne=\nf=+7\n");
    struct Case {
        const char* key;
        int64_t expected;
    } cases[] = {{"a", 1}, {"b", -3}, {"c", 12}, {"d", 0}, {"e", 0}, {"f", 7}, {"missing", 5}};
    for (const auto& c : cases) EXPECT_EQ(ReadProfileInt(path, "S", c.key, 5), c.expected) << c.key;
    EXPECT_EQ(ReadProfileInt(dir.file("missing.ini"), "S", "a", 5), 5);
}

struct WriteCase {
    const char* name;
    const char* before;  // null: no file
    const char* key;
    const char* value;
    const char* after;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOnlyTheKeysLine) {
    const WriteCase& c = GetParam();
    testsupport::TempDir dir;
    std::string path = dir.file("ext.ini");
    if (c.before) testsupport::WriteFile(path, c.before);
    ASSERT_TRUE(WriteProfileString(path, "Options", c.key, c.value));
    EXPECT_EQ(testsupport::ReadFile(path), c.after);
    EXPECT_EQ(ReadProfileString(path, "Options", c.key, "dflt", 255), c.value);
}

// Blanks before the value stay and those after the old one go: '  sinu = 220  ' becomes '  sinu =
// 230'. Added lines take the line end the text already uses, and CR LF in a new file. Only the
// first matching entry changes. Since a read strips one pair of quotes, a value that has its own
// is wrapped in a second pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(
        WriteCase{"NewFile", nullptr, "SinU", "230", "[Options]\r\nSinU=230\r\n"},
        WriteCase{"ValueReplacedKeyTextBlanksAndLineEndsKept",
                  "\xEF\xBB\xBF; top\r\n[OPTIONS]  ; c\r\n  sinu = 220  \r\nU=96\r\n", "SinU", "230",
                  "\xEF\xBB\xBF; top\r\n[OPTIONS]  ; c\r\n  sinu = 230\r\nU=96\r\n"},
        WriteCase{"OtherLinesKeptByteForByte", "[Options]\nnot an entry\n\tOscW0\t=\t1\n; note\nOscW1=0\n",
                  "OscW1", "1", "[Options]\nnot an entry\n\tOscW0\t=\t1\n; note\nOscW1=1\n"},
        WriteCase{"EmptyValueFilled", "[Options]\nA=\nB=2", "A", "5", "[Options]\nA=5\nB=2"},
        WriteCase{"LastLineWithoutLineEnd", "[Options]\nA=1", "A", "22", "[Options]\nA=22"},
        WriteCase{"KeyAddedBehindTheSectionsLastEntry",
                  "[Options]\r\nA=1\r\n\r\n; next\r\n[Other]\r\nB=2\r\n", "C", "3",
                  "[Options]\r\nA=1\r\nC=3\r\n\r\n; next\r\n[Other]\r\nB=2\r\n"},
        WriteCase{"KeyAddedToAnEmptySection", "[Options]\n[Other]\nB=2\n", "C", "3",
                  "[Options]\nC=3\n[Other]\nB=2\n"},
        WriteCase{"SectionAppendedAfterALineWithoutEnd", "[Other]\nB=2", "C", "3",
                  "[Other]\nB=2\n[Options]\nC=3\n"},
        WriteCase{"FirstOfDuplicatesChanged", "[Options]\nA=1\nA=2\n[Options]\nA=3\n", "a", "9",
                  "[Options]\nA=9\nA=2\n[Options]\nA=3\n"},
        WriteCase{"BlanksKeptByQuotes", "[Options]\nA=1\n", "A", "  x ", "[Options]\nA=\"  x \"\n"},
        WriteCase{"QuotedTextKeepsItsQuotes", "[Options]\nA=1\n", "A", "\"q\"", "[Options]\nA=\"\"q\"\"\n"},
        WriteCase{"EmptyValue", "[Options]\nA=1\n", "A", "", "[Options]\nA=\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// Written out, these would not read back as given: a line break in a value starts a new line, '='
// ends the key early, a leading '[', ';' or '#' turns the entry into a header or comment, and ']'
// closes the section name. The write fails and the file keeps its bytes.
TEST(ProfileWriteRefused, BadNamesAndValuesLeaveTheFileAlone) {
    testsupport::TempDir dir;
    std::string path = dir.file("ext.ini");
    const std::string before = "[Options]\nA=1\n";
    testsupport::WriteFile(path, before);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {{"Options", "A", "1\r\nB=2"}, {"Options", "A", "1\nB"},
                 {"Options", "", "1"},         {"Options", "  ", "1"},
                 {"Options", "A=B", "1"},      {"Options", "[A", "1"},
                 {"Options", ";A", "1"},       {"Options", "#A", "1"},
                 {"Opt]ions", "A", "1"},       {"", "A", "1"},
                 {"Opt\nions", "A", "1"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(WriteProfileString(path, c.section, c.key, c.value)) << c.section << "/" << c.key;
        EXPECT_EQ(testsupport::ReadFile(path), before);
    }
}

TEST(ProfileWriteRefused, UnreadableOrUnwritablePlaces) {
    testsupport::TempDir dir;
    // A directory where the file should be cannot be read: it is not taken for a missing file.
    std::filesystem::create_directory(dir.file("ext.ini"));
    EXPECT_FALSE(WriteProfileString(dir.file("ext.ini"), "Options", "A", "1"));
    // Missing parent directories are not created, and an empty path is refused too.
    EXPECT_FALSE(WriteProfileString(dir.file("no/such/dir/ext.ini"), "Options", "A", "1"));
    EXPECT_FALSE(WriteProfileString("", "Options", "A", "1"));
}

}  // namespace profile

// --- The reader and the writer agree ---

namespace agreement {

using platform::ProfileStringIn;
using platform::WithProfileString;

// Names with blanks at either end would be written under the trimmed name, where a read with the
// same names never looks: the writer refuses them and the text stays as it was.
TEST(ProfileNames, WhatTheReaderCannotFindIsNotWritten) {
    testsupport::TempDir dir;
    std::string path = dir.file("ext.ini");
    const std::string before = "[Options]\r\nSinU=220\r\n";
    testsupport::WriteFile(path, before);
    struct Case {
        const char* section;
        const char* key;
    } cases[] = {{" Options", "SinU"}, {"Options ", "SinU"}, {"Options", " SinU"},
                 {"Options", "SinU\t"}, {"\tNew", "K"},     {"New", "K "}};
    for (const auto& c : cases) {
        EXPECT_FALSE(platform::WriteProfileString(path, c.section, c.key, "230")) << c.section << "/" << c.key;
        EXPECT_EQ(testsupport::ReadFile(path), before);
    }
}

// Every value a text gives, written back, reads the same, and what is written reads back.
TEST(ProfileValues, ReadWriteBackAndReadAgain) {
    struct Case {
        const char* name;
        std::string text;
        const char* value;  // as read
        std::string after;  // once the value read is written back (empty: unchanged)
    } cases[] = {
        {"CarriageReturnsBeforeTheLineEnd", "[S]\r\nk=v\r\r\n", "v", ""},
        {"CarriageReturnAtTheEndOfTheFile", "[S]\nk=v\r", "v", ""},
        {"BlanksAndCarriageReturnsMixed", "[S]\nk=v \r \r\n", "v", "[S]\nk=v\r\n"},
        {"QuotedBlanks", "[S]\r\nk=\"  x \"\r\r\n", "  x ", ""},
        {"SectionLineWithCarriageReturns", "[S]\r\r\nk=1\r\n", "1", ""},
        {"Empty", "[S]\r\nk=\r\r\n", "", ""},
    };
    // Carriage returns directly before the line end stay with it, so 'k=v' followed by two of them
    // is unchanged. When blanks are mixed in, the write drops the mixture and leaves a single line
    // end.
    for (const auto& c : cases) {
        EXPECT_EQ(ProfileStringIn(c.text, "S", "k"), c.value) << c.name;
        std::optional<std::string> written = WithProfileString(c.text, "S", "k", c.value);
        ASSERT_TRUE(written) << c.name;
        EXPECT_EQ(ProfileStringIn(*written, "S", "k"), c.value) << c.name;
        EXPECT_EQ(*written, c.after.empty() ? c.text : c.after) << c.name;
    }
}

// The same line ends for the strict parser: what it parses, it writes so that it parses again to
// the same values.
TEST(IniFileText, ParsedTextWrittenParsesToTheSameValues) {
    const char* texts[] = {"[S]\r\nk=v\r\r\n", "[S]\r\r\nk= v \r \r\n; c\r\r\n", "[S]\nk=\"\r\"\n"};
    for (const char* text : texts) {
        platform::IniFile first, second;
        ASSERT_TRUE(first.Parse(text)) << text;
        ASSERT_TRUE(second.Parse(first.ToText())) << text;
        EXPECT_EQ(first.GetString("S", "k", "-"), second.GetString("S", "k", "-")) << text;
        EXPECT_EQ(second.ToText(), first.ToText()) << text;
    }
    // The loop only compares two parses with each other and would pass if both lost the key and
    // gave '-'; this pins the real value.
    platform::IniFile ini;
    ASSERT_TRUE(ini.Parse("[S]\r\nk=v\r\r\n"));
    EXPECT_EQ(ini.GetString("S", "k", "-"), "v");
}

}  // namespace agreement
