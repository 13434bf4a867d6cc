#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

using platform::IniError;
using platform::IniFile;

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
    EXPECT_EQ(latency->valuePosition, 15u);
    EXPECT_EQ(ini.GetString("PCI0", "Name", "x"), "  padded  ");
    EXPECT_EQ(ini.Find("Pci0", "Name")->valuePosition, 7u);
    EXPECT_EQ(ini.GetString("Pci0", "Empty", "x"), "");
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
    EXPECT_EQ(error.line, 0u);
    EXPECT_NE(error.message.find("cannot read"), std::string::npos);
    EXPECT_FALSE(ini.Save(dir.file("no/such/dir/x.ini")));
}

}  // namespace
