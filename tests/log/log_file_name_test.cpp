// The log file of a network board: a plain name in the current directory, whatever the
// address text holds.
#include "log/log_file_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "log/log_sinks.h"
#include "support/temp_dir.h"

namespace {

// address is the raw text given for the board, file the exact name expected from it.
struct NameCase {
    const char* name;
    std::string address;
    std::string file;
};

std::ostream& operator<<(std::ostream& os, const NameCase& c) {
    return os << c.name;
}

class NetLogName : public ::testing::TestWithParam<NameCase> {};

TEST_P(NetLogName, IsAPlainNameInTheCurrentDirectory) {
    std::string file = NetLogFileName(GetParam().address.c_str());
    EXPECT_EQ(file, GetParam().file);
    // Holds only when the name has no directory part; what counts as a separator depends on the
    // platform, so the exact comparison above covers backslashes.
    EXPECT_EQ(std::filesystem::path(file).filename().string(), file);
    // The 4 characters of ".log" come off first, since their dot after a name ending in a dot
    // would look like "..".
    EXPECT_EQ(file.substr(0, file.size() - 4).find(".."), std::string::npos);
}

// The first colon becomes a dash and later ones underscores, so "fe80::1:2" gives "fe80-_1_2". A
// control counts as one character even as two UTF-8 bytes. Device names are matched without regard
// to case, up to the first dot and ignoring trailing blanks, and get an underscore in front;
// "nul:1" has become "nul-1" and needs none.
INSTANTIATE_TEST_SUITE_P(
    Addresses, NetLogName,
    ::testing::Values(NameCase{"address", "10.0.0.100", "10.0.0.100.log"},
                      NameCase{"firstColonIsADash", "10.0.0.1:22222", "10.0.0.1-22222.log"},
                      NameCase{"relativeUpwards", "../../x", "______x.log"},
                      NameCase{"absoluteWithPort", "/some/dir/y:1", "_some_dir_y-1.log"},
                      NameCase{"backslashesAndDrive", "C:\\temp\\..\\z", "C-_temp____z.log"},
                      NameCase{"furtherColons", "fe80::1:2", "fe80-_1_2.log"},
                      NameCase{"refusedByWindows", "a<b>c\"d|e?f*g", "a_b_c_d_e_f_g.log"},
                      NameCase{"controls", "a\x1b[2J\tb\x7f\xC2\x9B", "a_[2J_b__.log"},
                      NameCase{"singleDotsStay", "host.example.net", "host.example.net.log"},
                      NameCase{"onlyDots", "..", "__.log"},
                      NameCase{"console", "CON", "_CON.log"},
                      NameCase{"deviceInLowerCase", "nul", "_nul.log"},
                      NameCase{"deviceAndPortIsAName", "nul:1", "nul-1.log"},
                      NameCase{"deviceBeforeADot", "Com1.x", "_Com1.x.log"},
                      NameCase{"deviceWithBlanks", "aux ", "_aux .log"},
                      NameCase{"notQuiteADevice", "COM10", "COM10.log"},
                      NameCase{"deviceInside", "xCON", "xCON.log"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetLogFile, IsCreatedInTheCurrentDirectory) {
    testsupport::TempDir dir{true};
    std::filesystem::create_directory("inner");
    // One level down, so a name that climbed would land in the parent, where the second check
    // looks.
    std::filesystem::current_path("inner");
    LogInitConsole();
    LogOpen(0, NetLogFileName("../x:1").c_str());
    LogCloseAll();
    // The two dots and the slash become three underscores, the colon a dash.
    EXPECT_TRUE(std::filesystem::exists("___x-1.log"));
    EXPECT_FALSE(std::filesystem::exists("../x-1.log"));
    // Leaves inner before dir is destroyed, so the process is not standing in that subdirectory
    // then.
    std::filesystem::current_path(dir.path());
}

}  // namespace
