/*
 * Checks the recordings of a channel's four sample streams: their names, their bytes and the JSON
 * descriptions beside them. The direct tests open, flush and close the files of a ChannelRecord,
 * whose written and loaded counters mark the part of the sample block still to be saved.
 * DataStream imitates the messages that fill this block, and the last tests send the same samples
 * as DATA replies through the whole dialog. SampleAt fixes the value of each sample, so that a
 * file's whole content can be compared and a lost, repeated or swapped sample shows.
 */
#include "files/osc_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialog_harness.h"
#include "analysis/diff_channels.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr uint32_t kW0 = StreamBit(STREAM_W0), kW1 = StreamBit(STREAM_W1), kUW = StreamBit(STREAM_UW),
                   kUS = StreamBit(STREAM_US);
constexpr uint32_t kAllStreams = kW0 | kW1 | kUW | kUS;

// The channel number becomes the low byte of the resource address, so number 3 gives 0x00140003,
// the address its description must show. The ROM record stays as the constructor leaves it, which
// a description reports as not calibrated.
std::unique_ptr<ChannelRecord> MakeChannel(uint16_t board, uint8_t mezzanine, uint8_t number) {
    return std::make_unique<ChannelRecord>(ResourceEntry::Make(0x00140000u | number, kEntryTypeChannel),
                                           board, mezzanine, number);
}

// The sample of stream k at position i of a recording: signed, both byte orders distinct.
int16_t SampleAt(int stream, uint32_t i) {
    // Stream 0 starts at -32768, -32731, and stream 1 at -31768. The values wrap about every 1771
    // samples, but 37 is odd, so a stream repeats no value within 65536 positions and a misplaced
    // sample cannot match by chance.
    return static_cast<int16_t>(static_cast<int32_t>(i * 37 + stream * 1000) % 65536 - 32768);
}

// Builds the bytes by hand, low byte first, so the expectation does not depend on the host's byte
// order. The unsigned copy keeps the shift free of sign extension: -32731 is 0x8025 and gives the
// bytes 25 80.
std::string LittleEndian(const int16_t* samples, size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        auto v = static_cast<uint16_t>(samples[i]);
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8);
    }
    return bytes;
}

// What a file holds when it got samples first..first+count-1 of a stream.
std::string Expected(int stream, uint32_t first, uint32_t count) {
    std::vector<int16_t> samples;
    for (uint32_t i = first; i < first + count; ++i) samples.push_back(SampleAt(stream, i));
    return LittleEndian(samples.data(), samples.size());
}

// Indexed by the STREAM_ constants, so the order must follow their values.
constexpr const char* kTags[kStreams] = {"W0", "W1", "UW", "US"};

class OscFiles : public ::testing::Test {
  protected:
    OscFiles() { clock.localTime = {2024, 3, 5, 14, 7, 9}; }
    // The recordings, or with ".json" their descriptions.
    std::vector<std::string> Names(const std::string& extension = ".raw") const {
        // Directory iteration has no defined order; the sorting lets tests compare whole lists and
        // rely on back() being the last name.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Expects exactly one recording of the tag. If there is none it returns an empty string, so
    // the test goes on to its comparison instead of reading a file that is not there.
    std::string Only(const std::string& tag) const {
        std::vector<std::string> found;
        for (const auto& name : Names())
            if (name.find("_" + tag + "_") != std::string::npos) found.push_back(name);
        EXPECT_EQ(found.size(), 1u) << tag;
        return found.empty() ? "" : ReadFile(dir.file(found.front()));
    }
    // The mask stands for the operator's checked boxes. It matters to OpenOscFiles only when that
    // call is given no stream bits of its own.
    OscContext Context(uint32_t checkedStreams) { return OscContext{clock, directory, checkedStreams}; }

    TempDir dir;
    // Initialised from dir, so it must stay declared after it. It is a separate member because a
    // test may point the recordings elsewhere while Names() still looks into dir.
    std::string directory = dir.path().string();
    FakeClock clock;
};

struct NameCase {
    const char* name;
    LocalTime time;
    uint16_t board;
    uint8_t mezzanine;
    uint8_t number;
    uint32_t streams;
    // Must be listed in sorted order, since it is compared with the result of Names(): US, UW, W0,
    // W1.
    std::vector<std::string> files;
};

// Googletest picks this overload up for the parameter's text in its output; without it the struct
// would be dumped as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class OscFileNames : public OscFiles, public ::testing::WithParamInterface<NameCase> {};

// The board is a single hexadecimal digit (10 gives BA), the mezzanine has two decimal digits (3
// gives M03), and the channel is decimal without padding (255 gives C255). The files are closed
// with no samples delivered, as only their names count here.
TEST_P(OscFileNames, AreTimeStreamBoardMezzanineAndChannel) {
    const NameCase& c = GetParam();
    clock.localTime = c.time;
    auto channel = MakeChannel(c.board, c.mezzanine, c.number);
    OpenOscFiles(*channel, c.streams, Context(0));
    CloseOscFiles(*channel);
    EXPECT_EQ(Names(), c.files);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, OscFileNames, ::testing::Values(
    NameCase{"difference", {2024, 3, 5, 14, 7, 9}, 1, 0, 3, kUW,
             {"2024.03.05_14.07.09_UW_B1M00C3_iPCM16_500Hz.raw"}},
    NameCase{"boardAsHexDigit", {2025, 12, 31, 23, 59, 58}, 10, 3, 1, kW0,
             {"2025.12.31_23.59.58_W0_BAM03C1_iPCM16_500Hz.raw"}},
    NameCase{"allStreams", {2024, 1, 2, 3, 4, 5}, 15, 9, 255, kAllStreams,
             {"2024.01.02_03.04.05_US_BFM09C255_iPCM16_500Hz.raw",
              "2024.01.02_03.04.05_UW_BFM09C255_iPCM16_500Hz.raw",
              "2024.01.02_03.04.05_W0_BFM09C255_iPCM16_500Hz.raw",
              "2024.01.02_03.04.05_W1_BFM09C255_iPCM16_500Hz.raw"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Within one second the names run ...Hz, ...H0 ... ...H9; after that ...H9 is overwritten.
TEST_F(OscFiles, TheSameSecondTriesTenNamesAndThenReusesTheLast) {
    // Ends before the character that varies: opening 0 adds z, opening 1 adds 0, opening 10 adds
    // 9, and opening 11 finds all of these taken.
    const std::string stem = "2024.03.05_14.07.09_W0_B2M01C4_iPCM16_500H";
    auto channel = MakeChannel(2, 1, 4);
    std::vector<std::string> expected;
    for (int open = 0; open < 12; ++open) {
        OpenOscFiles(*channel, kW0, Context(0));
        // The number of the opening is the file's only sample, which tells afterwards which
        // opening wrote the file. With loaded at 1, the close saves just this one.
        channel->samples[STREAM_W0][0] = static_cast<int16_t>(open);
        channel->loaded = 1;
        CloseOscFiles(*channel);
        if (open < 11)
            expected.push_back(stem + (open == 0 ? 'z' : static_cast<char>('0' + open - 1)) + ".raw");
        // The digits sort before z, so the name added first has to move to the end of the list.
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(Names(), expected) << "open " << open;
    }
    // The explicit length is needed because the bytes contain zeros, at which a plain literal
    // would end. The file ending in 9 must hold 0x0B, the twelfth opening, and not the 0x0A of the
    // eleventh.
    EXPECT_EQ(ReadFile(dir.file(stem + "z.raw")), std::string("\x00\x00", 2));
    EXPECT_EQ(ReadFile(dir.file(stem + "0.raw")), std::string("\x01\x00", 2));
    EXPECT_EQ(ReadFile(dir.file(stem + "9.raw")), std::string("\x0B\x00", 2));  // truncated, rewritten
}

// Beside the files of one opening lies their description: what a program needs to read them in
// volts. The wires are on the converter's nominal scale around 2048 counts, the difference on the
// channel's volts per count as its ROM record gives it, the resulting signal in volts.
TEST_F(OscFiles, EachOpeningIsDescribedWithTheScaleToVoltsOfEveryFile) {
    auto channel = MakeChannel(1, 0, 3);
    // These values can be traced in the text below: -111 is written as 0xFF91, and 0x7A04 is
    // 31236, which divided by 65536 gives the 0.47662353515625 volts per count of UW. For a wire,
    // 1000 / 2048 is 0.48828125, so with the offset of -1000 a sample of 2048 is 0 volts. W1 is
    // not opened and must not be listed.
    channel->rom = MezRomRecord{0x8647, -111, 0x7A04};
    OpenOscFiles(*channel, kW0 | kUW | kUS, Context(0));
    CloseOscFiles(*channel);
    EXPECT_EQ(Names(".json"), std::vector<std::string>{"2024.03.05_14.07.09_B1M00C3.json"});
    EXPECT_EQ(ReadFile(dir.file("2024.03.05_14.07.09_B1M00C3.json")),
              "{\n"
              "  \"kind\": \"TIRM oscillogram\",\n"
              "  \"version\": 1,\n"
              "  \"start_time\": \"2024-03-05T14:07:09\",\n"
              "  \"board\": 1,\n"
              "  \"mezzanine\": 0,\n"
              "  \"channel\": 3,\n"
              "  \"address\": \"0x00140003\",\n"
              "  \"calibrated\": true,\n"
              "  \"rom\": {\"Mul0\": \"0x8647\", \"Sub1\": \"0xFF91\", \"MulU\": \"0x7A04\"},\n"
              "  \"sample_rate_hz\": 500,\n"
              "  \"sample_format\": \"s16le\",\n"
              "  \"volts\": \"sample * volts_per_count + volts_offset\",\n"
              "  \"files\": [\n"
              "    {\"file\": \"2024.03.05_14.07.09_W0_B1M00C3_iPCM16_500Hz.raw\", \"stream\": \"W0\", "
              "\"quantity\": \"wire 0, converter counts\", \"volts_per_count\": 0.48828125, \"volts_offset\": -1000},\n"
              "    {\"file\": \"2024.03.05_14.07.09_UW_B1M00C3_iPCM16_500Hz.raw\", \"stream\": \"UW\", "
              "\"quantity\": \"difference W0*Mul0+Sub1-W1, wire-1 counts\", \"volts_per_count\": 0.47662353515625, "
              "\"volts_offset\": 0},\n"
              "    {\"file\": \"2024.03.05_14.07.09_US_B1M00C3_iPCM16_500Hz.raw\", \"stream\": \"US\", "
              "\"quantity\": \"resulting signal, volts\", \"volts_per_count\": 1, \"volts_offset\": 0}\n"
              "  ]\n"
              "}\n");
}

// A second opening within the same second gets a description of its own that names its own
// files; an uncalibrated channel says so.
TEST_F(OscFiles, ASecondOpeningInTheSameSecondIsDescribedApart) {
    auto channel = MakeChannel(0, 2, 1);
    OpenOscFiles(*channel, kW1, Context(0));
    CloseOscFiles(*channel);
    OpenOscFiles(*channel, kW1, Context(0));
    CloseOscFiles(*channel);
    // The two kinds of file avoid a clash differently: the description gets _2 before its
    // extension, while the recording has the last letter of Hz replaced by 0. The description must
    // name the recording that was really opened.
    ASSERT_EQ(Names(".json"), (std::vector<std::string>{"2024.03.05_14.07.09_B0M02C1.json",
                                                         "2024.03.05_14.07.09_B0M02C1_2.json"}));
    const std::string second = ReadFile(dir.file("2024.03.05_14.07.09_B0M02C1_2.json"));
    EXPECT_NE(second.find("\"2024.03.05_14.07.09_W1_B0M02C1_iPCM16_500H0.raw\""), std::string::npos) << second;
    EXPECT_NE(second.find("\"calibrated\": false"), std::string::npos);
}

TEST_F(OscFiles, NoBitsMeansTheCheckedBoxes) {
    auto channel = MakeChannel(0, 0, 0);
    OpenOscFiles(*channel, 0, Context(kUS));
    CloseOscFiles(*channel);
    EXPECT_EQ(Names(), std::vector<std::string>{"2024.03.05_14.07.09_US_B0M00C0_iPCM16_500Hz.raw"});
    OpenOscFiles(*channel, kW1, Context(kUS));  // given bits win over the boxes
    CloseOscFiles(*channel);
    EXPECT_EQ(Names().size(), 2u);
    EXPECT_EQ(Names().back(), "2024.03.05_14.07.09_W1_B0M00C0_iPCM16_500Hz.raw");
}

TEST_F(OscFiles, FlushAppendsTheNewSamplesOfEveryOpenStream) {
    auto channel = MakeChannel(0, 0, 0);
    // All four streams are filled although two are opened, so that samples taken from the wrong
    // stream would show in the files.
    for (int k = 0; k < kStreams; ++k)
        for (int i = 0; i < kBlockSamples; ++i) channel->samples[k][i] = SampleAt(k, i);
    OpenOscFiles(*channel, kW0 | kUS, Context(0));
    EXPECT_EQ(channel->written, 0);
    EXPECT_EQ(channel->recorded, 0u);
    channel->loaded = 300;
    FlushOscFiles(*channel);
    EXPECT_EQ(channel->written, 300);
    EXPECT_EQ(channel->recorded, 300u);
    channel->loaded = 300;
    FlushOscFiles(*channel);  // nothing new
    EXPECT_EQ(channel->recorded, 300u);
    // The close has to save what no flush has taken yet: here samples 300 to 2047, which are 1748
    // of the 2048.
    channel->loaded = 2048;
    CloseOscFiles(*channel);
    EXPECT_EQ(channel->recorded, 2048u);
    EXPECT_FALSE(channel->files[STREAM_W0].IsOpen());
    EXPECT_FALSE(channel->files[STREAM_US].IsOpen());
    EXPECT_EQ(Only("W0"), Expected(STREAM_W0, 0, 2048));
    EXPECT_EQ(Only("US"), Expected(STREAM_US, 0, 2048));
    EXPECT_EQ(Names().size(), 2u);
}

// Counters that went wrong never make a flush read outside the block.
TEST_F(OscFiles, FlushStaysInsideTheBlock) {
    auto channel = MakeChannel(0, 0, 0);
    OpenOscFiles(*channel, kW0, Context(0));
    // Both ends of the range are cut to the block, -5 to 0 and 3000 to 2048, so exactly 2048
    // samples are saved.
    channel->written = -5;
    channel->loaded = 3000;
    FlushOscFiles(*channel);
    EXPECT_EQ(channel->recorded, 2048u);
    channel->written = 100;
    channel->loaded = 40;  // behind: nothing to write
    FlushOscFiles(*channel);
    // The written counter is pulled back to the loaded one, while the recorded total keeps its
    // value because nothing was saved.
    EXPECT_EQ(channel->written, 40);
    EXPECT_EQ(channel->recorded, 2048u);
    CloseOscFiles(*channel);
    EXPECT_EQ(Only("W0").size(), 4096u);
}

TEST_F(OscFiles, AFileThatCannotBeOpenedIsSkipped) {
    auto channel = MakeChannel(0, 0, 0);
    // Nothing creates this subdirectory, so every open in it fails.
    directory = dir.file("missing");
    OpenOscFiles(*channel, kAllStreams, Context(0));
    for (const auto& file : channel->files) EXPECT_FALSE(file.IsOpen());
    channel->loaded = 10;
    CloseOscFiles(*channel);
    // The counter advances even with no file open, so samples that could not be saved do not pile
    // up as unwritten.
    EXPECT_EQ(channel->written, 10);
    EXPECT_TRUE(Names().empty());
}

// Opening a stream again closes its earlier file and starts the counts anew.
TEST_F(OscFiles, ReopeningAStreamStartsANewFile) {
    auto channel = MakeChannel(0, 0, 0);
    OpenOscFiles(*channel, kW0 | kW1, Context(0));
    channel->loaded = 5;
    FlushOscFiles(*channel);
    // The new second gives the reopened stream a name of its own, so both files can be measured at
    // the end.
    clock.localTime.second = 10;
    OpenOscFiles(*channel, kW0, Context(0));
    EXPECT_EQ(channel->written, 0);
    EXPECT_EQ(channel->recorded, 0u);
    EXPECT_TRUE(channel->files[STREAM_W1].IsOpen());  // untouched
    CloseOscFiles(*channel);
    // The sizes follow from the counters. The flush saved 5 samples to each file; the reopening
    // set written back to 0 but left loaded at 5, so the close saves the same 5 again. The new W0
    // file gets them as its 10 bytes, and W1, which stayed open, has them twice, 20 bytes.
    EXPECT_EQ(ReadFile(dir.file("2024.03.05_14.07.09_W0_B0M00C0_iPCM16_500Hz.raw")).size(), 10u);
    EXPECT_EQ(ReadFile(dir.file("2024.03.05_14.07.10_W0_B0M00C0_iPCM16_500Hz.raw")).size(), 10u);
    EXPECT_EQ(ReadFile(dir.file("2024.03.05_14.07.09_W1_B0M00C0_iPCM16_500Hz.raw")).size(), 20u);
}

// The way DATA replies fill the block: frames stored while it has room, the files flushed once
// 256 samples are new; while recording, the block restarts at 0 after each flush; in a
// calibration step, the files close when the block is full.
class DataStream {
  public:
    DataStream(ChannelRecord& channel, bool recording) : channel_(channel), recording_(recording) {}

    // Stores one message's frames behind those already loaded, numbering them from the frames sent
    // so far. Frames beyond the end of the block are dropped but still counted: at 300 per
    // message, the seventh finds 1800 loaded, stores 248 and drops 52.
    void Deliver(uint32_t frames) {
        const uint32_t first = sent_;
        sent_ += frames;
        int p = channel_.loaded;
        if (p >= kBlockSamples) return;
        for (uint32_t f = 0; f < frames && p < kBlockSamples; ++f, ++p)
            for (int k = 0; k < kStreams; ++k) channel_.samples[k][p] = SampleAt(k, first + f);
        channel_.loaded = static_cast<int16_t>(p);
        // At most 255 samples stay unsaved between messages: at 100 frames per message, the first
        // flush comes with the third message and takes 300.
        if (channel_.loaded - channel_.written >= 256) FlushOscFiles(channel_);
        if (!recording_ && channel_.loaded == kBlockSamples) CloseOscFiles(channel_);
        // Must come after the flush, as equal counters are the sign that everything loaded is
        // saved. Before the next message at most 255 samples are then in the block, so 1792 new
        // frames end at 2047 and still fit.
        if (recording_ && channel_.written == channel_.loaded) channel_.loaded = channel_.written = 0;
    }

  private:
    ChannelRecord& channel_;
    bool recording_;
    uint32_t sent_ = 0;  // frames the channel has sent, stored or not
};

class CalibrationStepFiles : public OscFiles, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CalibrationStepFiles, HoldTheWholeBlockOfBothWires) {
    auto channel = MakeChannel(1, 0, 2);
    channel->loaded = 0;
    // All boxes are checked in the context, but the given bits win, so only the two wire files may
    // appear.
    OpenOscFiles(*channel, kW0 | kW1, Context(kAllStreams));
    DataStream stream(*channel, /*recording=*/false);
    while (channel->loaded < kBlockSamples) {
        stream.Deliver(GetParam());
        EXPECT_LT(channel->loaded - channel->written, 256);
        // The delivery that fills the block closes the files, so the size on the disk is compared
        // only while they are open. Reading it between messages shows that a flush does not leave
        // samples in a buffer of the process.
        if (channel->files[STREAM_W0].IsOpen()) {  // what is flushed is on the disk already
            EXPECT_EQ(fs::file_size(dir.file("2024.03.05_14.07.09_W0_B1M00C2_iPCM16_500Hz.raw")),
                      static_cast<uintmax_t>(channel->written) * 2);
        }
    }
    stream.Deliver(GetParam());  // after the block: ignored
    EXPECT_FALSE(channel->files[STREAM_W0].IsOpen());
    EXPECT_EQ(Only("W0"), Expected(STREAM_W0, 0, 2048));
    EXPECT_EQ(Only("W1"), Expected(STREAM_W1, 0, 2048));
    EXPECT_EQ(Names().size(), 2u);
}

// Some sizes divide 2048 evenly, others, such as 7, 100 and 300, end the block in the middle of a
// message, and 3000 overfills it with the first.
INSTANTIATE_TEST_SUITE_P(FramesPerMessage, CalibrationStepFiles,
                         ::testing::Values(1, 7, 100, 256, 300, 1792, 2048, 3000));

// 10 s at 500 samples per second: every sample lands once and in order, whatever the messages'
// sizes up to 1792 frames.
class TenSecondRecording : public OscFiles, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(TenSecondRecording, Gives5000SamplesPerFile) {
    const uint32_t frames = GetParam();
    auto channel = MakeChannel(0, 1, 0);
    channel->loaded = 0;
    OpenOscFiles(*channel, kAllStreams, Context(0));
    DataStream stream(*channel, /*recording=*/true);
    // The last message carries only what is left of the 5000: at 1792 frames the messages are
    // 1792, 1792 and 1416.
    for (uint32_t sent = 0; sent < 5000; sent += frames) stream.Deliver(std::min(frames, 5000 - sent));
    // Saves the rest that never reached the flush threshold. With 3 frames per message each flush
    // takes 258 samples, 19 of them take 4902, and the last 98 are saved here.
    CloseOscFiles(*channel);  // Stop
    EXPECT_EQ(channel->recorded, 5000u);
    EXPECT_EQ(channel->recorded / kTirmSampleRate, 10u);
    for (int k = 0; k < kStreams; ++k) EXPECT_EQ(Only(kTags[k]), Expected(k, 0, 5000)) << kTags[k];
}

// 255, 256 and 257 lie around the flush threshold; 1791 and 1792 come close to filling the block
// on top of an unsaved rest.
INSTANTIATE_TEST_SUITE_P(FramesPerMessage, TenSecondRecording,
                         ::testing::Values(1, 3, 100, 255, 256, 257, 1000, 1791, 1792));

// After a passed step: new UW and US files of the whole block, for the checked boxes only.
struct DiffCase {
    const char* name;
    // The boxes may include the wires, but only UW and US can lead to files here; the expected
    // streams are listed separately for that reason.
    uint32_t checkedStreams;
    std::vector<int> streams;
};

void PrintTo(const DiffCase& c, std::ostream* os) {
    *os << c.name;
}

class DiffOscillograms : public OscFiles, public ::testing::WithParamInterface<DiffCase> {};

TEST_P(DiffOscillograms, WriteTheWholeBlockOfTheCheckedDifferenceStreams) {
    auto channel = MakeChannel(3, 2, 1);
    auto reference = MakeChannel(3, 2, 1);
    for (auto* c : {channel.get(), reference.get()}) {
        c->rom = MezRomRecord{0x8000, 12, 0x0800};
        for (int i = 0; i < kBlockSamples; ++i) {
            c->samples[STREAM_W0][i] = static_cast<int16_t>(i * 9 - 9000);
            c->samples[STREAM_W1][i] = static_cast<int16_t>(7000 - i * 5);
            // A filler that must not reach the files: the difference streams have to be computed
            // anew from the wires before they are saved.
            c->samples[STREAM_UW][i] = c->samples[STREAM_US][i] = 0x5A5A;  // what DATA left there
        }
    }
    // Only the reference is computed here. The other channel keeps the filler, so its files can
    // match only if WriteDiffOscillograms does the calculation itself.
    CalcDiffChannels(*reference);
    channel->loaded = kBlockSamples;
    // Everything counts as written already, as after a finished step, and still the whole block
    // has to go into the new files.
    channel->written = kBlockSamples;
    WriteDiffOscillograms(*channel, Context(GetParam().checkedStreams));
    // The case with only the wires checked needs care: a mask of 0 makes OpenOscFiles fall back to
    // the checked boxes, which would open W0 and W1, yet no file may appear.
    ASSERT_EQ(Names().size(), GetParam().streams.size());
    for (int k : GetParam().streams)
        EXPECT_EQ(Only(kTags[k]), LittleEndian(reference->samples[k], kBlockSamples)) << kTags[k];
    for (const auto& file : channel->files) EXPECT_FALSE(file.IsOpen());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Boxes, DiffOscillograms, ::testing::Values(
    DiffCase{"none", 0, {}},
    DiffCase{"wiresOnly", kW0 | kW1, {}},
    DiffCase{"resultOnly", kUS, {STREAM_US}},
    DiffCase{"both", kAllStreams, {STREAM_UW, STREAM_US}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The same files through the dialog: the channel's DATA replies as the dialog stores them,
// from the Oscillograms button to Stop, and during the sine step of a calibration.
class OscThroughDialog : public ::testing::Test {
  protected:
    static constexpr uint32_t kAddress = 0x10;

    OscThroughDialog() {
        // The map must come first, because it creates the channel that the ROM reply below answers
        // for.
        h.Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, kAddress)}));
        std::vector<uint8_t> erased(MezRomRecord::kSize);
        MezRomRecord::Erased().Write(erased.data());
        h.Deliver(TirmReply(0, kAddress, TIRM_MSG_MEZROM, 0, erased));  // checks the channel's box
        // With all four boxes checked, a recording opens four files, and a calibration step that
        // opens only the wires shows that it does not follow the boxes.
        for (int id : {IDC_OSC_W0, IDC_OSC_W1, IDC_OSC_UW, IDC_OSC_US}) h.view->SetControlChecked(id, true);
    }

    // frames DATA frames of four words, sample i of stream k as SampleAt(k, i).
    void SendFrames(uint32_t first, uint32_t frames) {
        // Two bytes per word with the streams interleaved: stream 2 of frame 1 starts at byte (1 *
        // 4 + 2) * 2 = 12.
        std::vector<uint8_t> payload(frames * kStreams * 2);
        for (uint32_t f = 0; f < frames; ++f)
            for (int k = 0; k < kStreams; ++k)
                WriteU16(payload.data() + (f * kStreams + k) * 2,
                         static_cast<uint16_t>(SampleAt(k, first + f)));
        h.Deliver(TirmReply(0, kAddress, TIRM_MSG_DATA, kStreams, payload));
    }
    // Takes the two letters behind the time stamp as the key, so only the stamp's length matters,
    // not its value. The filter leaves out the descriptions, and two recordings of one tag would
    // share an entry.
    std::map<std::string, std::string> OscFilesByTag() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(h.directory.path())) {
            std::string name = entry.path().filename().string();
            if (name.find("_iPCM16_") != std::string::npos)
                files[name.substr(std::strlen("2024.03.05_14.07.09_"), 2)] = ReadFile(entry.path().string());
        }
        return files;
    }

    DialogHarness h;
};

class TenSecondsThroughDialog : public OscThroughDialog, public ::testing::WithParamInterface<uint32_t> {};

// The sizes go beyond those used with DataStream: a message of 3000 frames is longer than the
// block, and still none of its samples may be missing from the files.
TEST_P(TenSecondsThroughDialog, Gives5000SamplesPerFile) {
    h.dialog->OnOscillogramsButton();
    ASSERT_EQ(h.Channel(0, kAddress).state, CS_OSC_RECORD);
    for (uint32_t sent = 0; sent < 5000; sent += GetParam())
        SendFrames(sent, std::min(GetParam(), 5000 - sent));
    // Stop has to save the samples not yet flushed before the files are compared.
    h.dialog->OnStopButton();
    EXPECT_EQ(h.Channel(0, kAddress).recorded, 5000u);
    auto files = OscFilesByTag();
    ASSERT_EQ(files.size(), 4u);
    for (int k = 0; k < kStreams; ++k) EXPECT_EQ(files[kTags[k]], Expected(k, 0, 5000)) << kTags[k];
}

INSTANTIATE_TEST_SUITE_P(FramesPerMessage, TenSecondsThroughDialog,
                         ::testing::Values(1, 100, 255, 256, 1792, 2047, 2048, 3000));

TEST_F(OscThroughDialog, ASineStepWritesTheWholeBlockOfBothWires) {
    h.view->SetControlText(IDC_SIN_U, "220");
    h.view->SetControlText(IDC_SIN_HZ, "50");
    h.view->SetControlText(IDC_DC_U, "220");
    // Answers the sine prompt; without a scripted answer the fake view would reply with the box's
    // negative button.
    h.view->answers.push_back(MessageAnswer::Ok);
    h.dialog->OnCalibrateButton();
    ASSERT_EQ(h.Channel(0, kAddress).state, CS_SINE_LOAD);
    // Sends 52 frames more than the block holds: the twenty-first message fills the last 48
    // places, and the rest must not reach the files.
    for (uint32_t sent = 0; sent < 2100; sent += 100) SendFrames(sent, 100);
    auto files = OscFilesByTag();
    ASSERT_EQ(files.size(), 2u);  // the difference streams come with the analysis
    EXPECT_EQ(files["W0"], Expected(STREAM_W0, 0, 2048));
    EXPECT_EQ(files["W1"], Expected(STREAM_W1, 0, 2048));
}

}  // namespace
