// Making images and loading boards: the image ini and its errors, the checks of the load
// requests, loads from memory and from flash.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "boardsim/image_file.h"
#include "boardsim/out_file.h"
#include "boardsim/sim_codes.h"
#include "platform/environment.h"
#include "sim_harness.h"

namespace simtest {
namespace {

using namespace boardsim;

// Zero latency keeps the loads fast. A test that needs other bench settings has to create the
// simulator anew with its own text.
constexpr const char* kQuiet = "[Bench]\nLatencyMs=0\nHeartbeatMs=0\n";

void WriteFile(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read at once. Binary mode keeps the bytes exact.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The smallest program the tests need: one section of 32 bytes whose first byte is the entry
// point. Type 1 matches the boards that report TMS6713, type 2 those that report TMS6412.
OutFile Program(uint32_t cpu, uint32_t address = 0x100) {
    OutFile out;
    out.cpuType = cpu;
    out.entryPoint = address;
    out.programName = "testprog";
    Section s;
    s.address = address;
    s.bytes.assign(32, 0x11);
    out.sections.push_back(s);
    return out;
}

class ImageTest : public ::testing::Test {
  protected:
    // Each file stands for one outcome: a.out is good for type 1, b64.out has the other processor
    // type, and t.bin is no program at all.
    void SetUp() override {
        ASSERT_EQ(sim.Create(kQuiet), 0u);
        WriteFile(File("a.out"), EncodeOutFile(Program(1)));
        WriteFile(File("b64.out"), EncodeOutFile(Program(2)));
        WriteFile(File("t.bin"), std::string(100, 'T'));
        std::string damaged = EncodeOutFile(Program(1));
        // One flipped bit in the last byte leaves the start of the file intact, so it is still
        // recognised as an out file and is refused as damaged, not as the wrong kind.
        damaged.back() ^= 0x01;
        WriteFile(File("damaged.out"), damaged);
        // The section at 0x50000 lies outside the board's memory, so the file itself is well
        // formed and only the load refuses it.
        WriteFile(File("far.out"), EncodeOutFile(Program(1, 0x50000)));
    }
    // The environment belongs to the process and outlives the fixture, so a value left here would
    // reach the tests that run after this one.
    void TearDown() override { platform::UnsetEnv("VEXOSIM_CONFIG"); }

    std::string File(const std::string& name) const { return sim.Dir().file(name); }

    // The value returned says whether the request was accepted; errors in the ini or its files
    // come in result.error while the call still returns 0. The sizes of the names include the
    // terminating zero.
    uint32_t Make(const std::string& ini, const std::string& image, MakeImageResult& result, uint32_t& real) {
        MakeImageRequest r{{PFILETYPE_NAME, ini.c_str(), static_cast<uint32_t>(ini.size() + 1)},
                           {PFILETYPE_NAME, image.c_str(), static_cast<uint32_t>(image.size() + 1)}};
        // The pattern makes sure that a zero or a null found in the result was written by the call
        // and was not there before.
        std::memset(&result, 0xEE, sizeof result);
        real = 0;
        return sim.Call(VEXO_BOARD_LIBRARY, VEXOIOCTL_MAKE_IMAGE, &r, sizeof r, &result, sizeof result,
                        &real);
    }

    Event Load(uint32_t board, uint32_t code, const FileRef& file, uint32_t flags = 0) {
        LoadRequest r{file, flags};
        return sim.Run(board, code, &r, sizeof r);
    }
    // The request points into the path, so the string has to live until the call returns. A
    // temporary passed as the argument does.
    Event LoadFile(uint32_t board, uint32_t code, const std::string& path, uint32_t flags = 0) {
        return Load(board, code, {PFILETYPE_NAME, path.c_str(), static_cast<uint32_t>(path.size() + 1)},
                    flags);
    }
    // A load needs the processor type of its board, so tests attach a board before they load it. A
    // failed ASSERT leaves only this helper, not the calling test.
    void Attach(uint32_t board, uint32_t index, uint32_t cpu) {
        SetPciRequest r{index, cpu};
        ASSERT_FALSE(sim.Run(board, VEXOIOCTL_SET_PCI, &r, sizeof r).Failed());
    }
    // The first text after CONNECT names the program that runs.
    std::string FirstBootText(uint32_t board) {
        // Loading comes first: the program is loaded by the caller, then CONNECT makes its texts
        // arrive. If none comes in time the result is an empty string, and the caller's search in
        // it fails with a clear message.
        EXPECT_FALSE(sim.Run(board, VEXOIOCTL_CONNECT).Failed());
        EXPECT_TRUE(Recorder::Get().WaitFor([&](const auto& ev) { return !DebugTexts(ev, board).empty(); }));
        auto texts = DebugTexts(Recorder::Get().Events(), board);
        return texts.empty() ? std::string() : DebugText(texts[0]);
    }

    Sim sim;
};

TEST_F(ImageTest, TheSampleImageIniMakesAnImageThatLoads) {
    std::string image = File("made.img");
    MakeImageResult result;
    uint32_t real;
    ASSERT_EQ(Make(std::string(VEXO_FIRMWARE_DIR) + "/vexo_demo.ini", image, result, real), 0u);
    EXPECT_EQ(real, sizeof(MakeImageResult));
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(result.line, 0u);
    EXPECT_EQ(result.position, 0u);
    ASSERT_EQ(result.image.PFILETYPE, PFILETYPE_NAME);
    ASSERT_NE(result.image.address, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(result.image.address)), image);
    // The size of the returned name counts its terminating zero, as in the requests.
    EXPECT_EQ(result.image.size, image.size() + 1);

    ImageFile decoded;
    std::string why;
    ASSERT_TRUE(DecodeImageFile(ReadFile(image), decoded, why)) << why;
    ASSERT_EQ(decoded.parts.size(), 2u);
    // The parts keep the order of the ini, with the program first and the data behind it at its
    // load address.
    EXPECT_EQ(decoded.parts[0].kind, ImagePartKind::Out);
    EXPECT_EQ(decoded.parts[1].kind, ImagePartKind::Data);
    EXPECT_EQ(decoded.parts[1].loadAddress, 0x20000u);
    // The comparison is byte for byte, so a change to the sample ini, to the files it names or to
    // the image format requires the shipped image to be made again.
    EXPECT_EQ(ReadFile(image), ReadFile(DemoImage(1))) << "the shipped image is the one the ini makes";

    Attach(0, 0, 1);
    EXPECT_FALSE(LoadFile(0, VEXOIOCTL_LOAD_IMAGEFILE, image).Failed());
    EXPECT_NE(FirstBootText(0).find("'vexodemo' started from image on TMS6713"), std::string::npos);
}

struct IniCase {
    const char* ini;  // written as case.ini; "-" for none
    uint32_t error, line, position;
};

class MakeImageErrors : public ImageTest, public ::testing::WithParamInterface<IniCase> {};

TEST_P(MakeImageErrors, ReportCodeLineAndPosition) {
    const IniCase& c = GetParam();
    std::string ini = File("case.ini");
    // For "-" nothing is written, so the ini that the request names does not exist.
    if (std::string(c.ini) != "-") WriteFile(ini, c.ini);
    MakeImageResult result;
    uint32_t real;
    // The call succeeds even though no image is made. The error, its place in the ini, a null
    // image name and the absence of an output file together make up the report.
    EXPECT_EQ(Make(ini, File("case.img"), result, real), 0u);
    EXPECT_EQ(real, sizeof(MakeImageResult));
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(result.position, c.position);
    EXPECT_EQ(result.image.address, nullptr);
    EXPECT_FALSE(std::filesystem::exists(File("case.img")));
}

// Lines and positions count from 1, and 0, 0 means the error has no place in the ini. The position
// points at the key, the section name or the value that is wrong: in "  Data = t.bin" the value
// starts at column 10. For "Data=t.bin, 12z" it is column 12, directly behind the comma. The same
// t.bin gives different codes as the first Out and as a later one, and a later program must have
// the processor type of the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeImageErrors,
    ::testing::Values(IniCase{"-", MAKEIMAGEERR_CANT_READ_INI, 0, 0},
                      IniCase{"[Image]\nCpu=1\n[Files]\nOut a.out\n", MAKEIMAGEERR_INI_ERRORS, 4, 1},
                      IniCase{"[Files]\nOut=a.out\nFile=t.bin\n", MAKEIMAGEERR_INI_ERRORS, 3, 1},
                      IniCase{"[Image]\nCpu=7\n[Files]\nOut=a.out\n", MAKEIMAGEERR_INI_ERRORS, 2, 5},
                      IniCase{"[Files]\nOut=a.out\n  Data = t.bin\n", MAKEIMAGEERR_INI_ERRORS, 3, 10},
                      IniCase{"[Files]\nOut=a.out\nData=t.bin, 12z\n", MAKEIMAGEERR_INI_ERRORS, 3, 12},
                      IniCase{"[Imagine]\n", MAKEIMAGEERR_INI_ERRORS, 1, 2},
                      IniCase{"[Image]\nCpu=1\n", MAKEIMAGEERR_NOFILES, 0, 0},
                      IniCase{"[Files]\nData=t.bin, 0x100\nOut=a.out\n", MAKEIMAGEERR_FIRST_MUSTBE_OUT, 2, 1},
                      IniCase{"[Files]\nOut=t.bin\n", MAKEIMAGEERR_FIRST_MUSTBE_OUT, 2, 5},
                      IniCase{"[Files]\nOut=missing.out\n", MAKEIMAGEERR_CANT_READ_FILE, 2, 5},
                      IniCase{"[Files]\nOut=a.out\nOut=t.bin\n", MAKEIMAGEERR_INVALID_FILE, 3, 5},
                      IniCase{"[Files]\nOut=damaged.out\n", MAKEIMAGEERR_INVALID_FILE, 2, 5},
                      IniCase{"[Image]\nCpu=2\n[Files]\nOut=a.out\n", MAKEIMAGEERR_INVALID_FILE, 4, 5},
                      IniCase{"[Files]\nOut=a.out\nOut=b64.out\n", MAKEIMAGEERR_INVALID_FILE, 3, 5}));

TEST_F(ImageTest, AnImageThatCannotBeSavedIsReported) {
    WriteFile(File("ok.ini"), "[Files]\nOut=a.out\n");
    MakeImageResult result;
    uint32_t real;
    EXPECT_EQ(Make(File("ok.ini"), File("no/such/dir/x.img"), result, real), 0u);
    EXPECT_EQ(result.error, MAKEIMAGEERR_CANT_SAVEIMAGE_OPEN);
    // On Linux this device can be opened but every write to it fails for lack of space, which
    // separates the write error from the open error above. Where it does not exist this half is
    // skipped.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(Make(File("ok.ini"), "/dev/full", result, real), 0u);
        EXPECT_EQ(result.error, MAKEIMAGEERR_CANT_SAVEIMAGE_WRITE);
        // The failed write must not end in the removal of the device as if it were a half-written
        // image.
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
}

TEST_F(ImageTest, MakeImageChecksItsArguments) {
    MakeImageResult result;
    // Starting at 7 shows that a refused call still sets the size to 0.
    uint32_t real = 7;
    std::string ini = File("a.ini");
    MakeImageRequest memory{{PFILETYPE_MEMORY, ini.c_str(), 4}, {PFILETYPE_NAME, ini.c_str(), 6}};
    // A size of 3 ends inside the path, so no terminating zero lies within the bytes given.
    MakeImageRequest unterminated{{PFILETYPE_NAME, ini.c_str(), 3}, {PFILETYPE_NAME, ini.c_str(), 3}};
    EXPECT_EQ(sim.Call(16, VEXOIOCTL_MAKE_IMAGE, &memory, sizeof memory, &result, sizeof result, &real), 1u);
    EXPECT_EQ(
        sim.Call(16, VEXOIOCTL_MAKE_IMAGE, &unterminated, sizeof unterminated, &result, sizeof result, &real),
        1u);
    // Here the input is cut to 12 bytes, and in the next call the space for the result is.
    EXPECT_EQ(sim.Call(16, VEXOIOCTL_MAKE_IMAGE, &memory, 12, &result, sizeof result, &real), 1u);
    EXPECT_EQ(sim.Call(16, VEXOIOCTL_MAKE_IMAGE, &memory, sizeof memory, &result, 12, &real), 1u);
    EXPECT_EQ(real, 0u);
}

// Two codes are expected for each load: the simulator's own in word 0 and the more detailed one in
// word 4. Both are 0 for a load that works.
struct LoadCase {
    uint32_t code;
    const char* file;  // in the test directory, or the demo files
    uint32_t simError, vexoError;
};

class LoadChecks : public ImageTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadChecks, FileKindAndContentAreChecked) {
    const LoadCase& c = GetParam();
    Attach(0, 0, 1);
    std::string name = c.file;
    // The demo files are taken from where they are shipped; any other name is looked up in the
    // test directory, where missing.out is never written.
    std::string path = name == "demo.img" ? DemoImage(1) : name == "demo.out" ? DemoOut(1) : File(name);
    Event e = LoadFile(0, c.code, path);
    EXPECT_EQ(e.data.size(), 20u);
    EXPECT_EQ(e.Word(0), c.simError);
    EXPECT_EQ(e.Word(4), c.vexoError);
    // Word 16 carries the operating system's error, and its value differs between platforms, so
    // only its being set is checked.
    if (c.simError == SIMERR_FILE_READ) {
        EXPECT_NE(e.Word(16), 0u) << "the system's error";
    }
}

// The board is of type 1 in every case. The kind is judged by the content, since a good image is
// refused as an out file and a good out file as an image. For b64.out the second code is 2, the
// same number as the type the file was made with.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadChecks,
    ::testing::Values(LoadCase{VEXOIOCTL_LOAD_IMAGEFILE, "demo.img", 0, 0},
                      LoadCase{VEXOIOCTL_LOAD_OUTFILE, "demo.out", 0, 0},
                      LoadCase{VEXOIOCTL_LOAD_IMAGEFILE, "demo.out", SIMERR_FILE_KIND, LOADERR_NOT_IMAGE},
                      LoadCase{VEXOIOCTL_LOAD_OUTFILE, "demo.img", SIMERR_FILE_KIND, LOADERR_NOT_OUTFILE},
                      LoadCase{VEXOIOCTL_LOAD_OUTFILE, "t.bin", SIMERR_FILE_KIND, LOADERR_NOT_OUTFILE},
                      LoadCase{VEXOIOCTL_LOAD_OUTFILE, "missing.out", SIMERR_FILE_READ, 0},
                      LoadCase{VEXOIOCTL_LOAD_OUTFILE, "damaged.out", SIMERR_FILE_INVALID, LOADERR_DAMAGED},
                      LoadCase{VEXOIOCTL_LOAD_OUTFILE, "b64.out", SIMERR_FILE_CPU, 2},
                      LoadCase{VEXOIOCTL_LOAD_OUTFILE, "far.out", SIMERR_FILE_INVALID,
                               LOADERR_OUTSIDE_MEMORY}));

TEST_F(ImageTest, AnImageLoadsFromMemory) {
    std::string bytes = ReadFile(DemoImage(2));
    Attach(1, 1, 2);
    EXPECT_FALSE(Load(1, VEXOIOCTL_LOAD_IMAGEFILE,
                      {PFILETYPE_MEMORY, bytes.data(), static_cast<uint32_t>(bytes.size())})
                     .Failed());
    // Clearing the bytes before the first CONNECT means the program that boots cannot depend on
    // the caller's memory.
    bytes.clear();  // the library took its own copy
    EXPECT_NE(FirstBootText(1).find("'vexodemo64' started from image on TMS6412"), std::string::npos);
}

TEST_F(ImageTest, FlashLoadNeedsAnImageInTheFlash) {
    Attach(0, 0, 1);
    Attach(1, 1, 2);
    // A memory reference with a null address and size 0 carries no image, so the program has to
    // come from the flash. Board 0 finds one there and boots it, while board 1 reports that its
    // flash is empty.
    EXPECT_FALSE(Load(0, VEXOIOCTL_LOAD_IMAGEFILE, {PFILETYPE_MEMORY, nullptr, 0}, 0x80000000u).Failed());
    EXPECT_EQ(Load(1, VEXOIOCTL_LOAD_IMAGEFILE, {PFILETYPE_MEMORY, nullptr, 0}).Word(0), SIMERR_FLASH_EMPTY);
    EXPECT_NE(FirstBootText(0).find("'flashboot' started from flash"), std::string::npos);
}

TEST_F(ImageTest, WaitRestartTakesLongerAndEveryLoadFlagIsAccepted) {
    // The simulator made in SetUp has no restart time set, so it is destroyed and created again
    // with 400 ms. The setting and both bounds below belong together and have to change together.
    platform::UnsetEnv("VEXOSIM_CONFIG");
    ASSERT_EQ(sim.Destroy(), 0u);
    // Long enough that a load without the wait stays below it on a busy machine.
    ASSERT_EQ(sim.Create("[Bench]\nLatencyMs=0\nHeartbeatMs=0\nWaitRestartMs=400\n"), 0u);
    Attach(0, 0, 1);
    auto start = std::chrono::steady_clock::now();
    // These flags are accepted without any wait. The load is timed as the counterpart to the next
    // one, where 0x20000000 adds the restart time, so a slow load here cannot pass for a wait.
    EXPECT_FALSE(LoadFile(0, VEXOIOCTL_LOAD_OUTFILE, DemoOut(1), 0x1F | 0x40000000u).Failed());
    auto plain = std::chrono::steady_clock::now() - start;
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(LoadFile(0, VEXOIOCTL_LOAD_OUTFILE, DemoOut(1), 0x20000000u).Failed());
    auto waiting = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waiting, std::chrono::milliseconds(400));
    EXPECT_LT(plain, std::chrono::milliseconds(400));
}

}  // namespace
}  // namespace simtest
