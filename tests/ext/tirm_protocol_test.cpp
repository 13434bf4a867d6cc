// The channels' replies: DATA frames into the block, the block's end in a calibration step, the
// block's restart while recording, MEZROM records and their decoding, and every malformed reply.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "dialog_harness.h"
#include "ext_log_capture.h"
#include "files/osc_files.h"

namespace {

// Frame f, word k of every DATA message the tests send.
int16_t FrameWord(uint32_t frame, uint32_t word) {
    // The word counter steps by one and the frame counter by ten, so up to ten words per frame
    // stay distinct. Frame 2047, word 1 gives 21471. From frame 3177 on, word 0 passes 32767 and
    // wraps negative; sent and expected values both come from here, so they wrap alike.
    return static_cast<int16_t>(1000 + 10 * frame + word);
}

// A DATA payload of so many frames of n words, counting frames from firstFrame.
std::vector<uint8_t> Frames(uint32_t frames, uint32_t n, uint32_t firstFrame = 0) {
    // Two bytes per word: two frames of three words make 12 bytes.
    std::vector<uint8_t> payload(2 * n * frames);
    // The words of one frame lie side by side, so frame f starts at byte 2 * f * n. A reader with
    // the wrong n would put words into the wrong streams.
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t k = 0; k < n; ++k)
            WriteU16(payload.data() + 2 * (f * n + k), static_cast<uint16_t>(FrameWord(firstFrame + f, k)));
    return payload;
}

// The arguments are the raw 16-bit words, not the decoded coefficients; sub1 is signed once
// decoded, so 0xFFFF reads back as -1.
std::vector<uint8_t> RomPayload(uint16_t mul0, uint16_t sub1, uint16_t mulU) {
    std::vector<uint8_t> payload(6);
    WriteU16(payload.data(), mul0);
    WriteU16(payload.data() + 2, sub1);
    WriteU16(payload.data() + 4, mulU);
    return payload;
}

// Reads from the very start of the message, header included. The caller must keep 4 * count within
// the message's size, as nothing here checks it.
std::vector<uint32_t> WordsOf(const Message& m, size_t count) {
    std::vector<uint32_t> words;
    for (size_t i = 0; i < count; ++i) words.push_back(ReadU32(m.data() + 4 * i));
    return words;
}

// The members are public because the lambdas of the case tables stand outside the class and reach
// the channel, the recorder and the view through a reference to the fixture.
class TirmProtocolTest : public ::testing::Test, public DialogHarness {
  public:
    void SetUp() override {
        // Three channels of one mezzanine, with the tested one in the middle: as number 1 it has a
        // non-zero offset in the ROM image, so a record stored under a wrong number shows.
        Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm8, 1), ChannelEntry(0, 0x20),
                           ChannelEntry(0, 0x21), ChannelEntry(0, 0x22)}));
        item = ChannelItem(0, 0x21);
        // Comes after the resource map so that the tests count only the commands they cause
        // themselves.
        recorder.Reset(&clock);
    }

    ChannelRecord& channel() { return Channel(0, 0x21); }
    // The words per frame are given apart from the payload, so a test can make the two disagree.
    Message Data(uint8_t n, const std::vector<uint8_t>& payload) {
        return TirmReply(0, 0x21, TIRM_MSG_DATA, n, payload);
    }
    Message MezRom(const std::vector<uint8_t>& payload) {
        return TirmReply(0, 0x21, TIRM_MSG_MEZROM, 0, payload);
    }

    // The oscillogram files of the channel as the procedure opens them.
    void OpenFiles(uint32_t streams) {
        // Only the streams whose bits are set get a file; the samples of the others still go into
        // the block.
        OscContext context{clock, Services().filesDirectory, streams};
        OpenOscFiles(channel(), streams, context);
    }
    const DialogServices& Services() const { return dialog->Services(); }
    // Matches the stream's name between underscores anywhere in the file name. Directory order is
    // unspecified, so callers that take the first entry rely on there being one file per stream.
    std::vector<std::string> FilesOf(const std::string& stream) const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
            if (entry.path().filename().string().find("_" + stream + "_") != std::string::npos)
                files.push_back(entry.path().string());
        return files;
    }
    // A running total since the item was made, so tests compare two readings and not the number
    // itself.
    int Redraws() const { return view->Item(item).redraws; }

    TreeNode* item = nullptr;
    ExtLogCapture log;
};

// ---- DATA ----

struct DataCase {
    // Becomes part of the test's name, so it must be unique and hold only characters that
    // GoogleTest accepts there.
    const char* name;
    uint8_t state;
    // A plain function pointer: the lambda can't capture and gets the fixture as an argument. It
    // runs inside the test, when the fixture is already set up.
    std::vector<Message> (*messages)(TirmProtocolTest&);
    std::function<void(TirmProtocolTest&)> check;
};

// Works on its own copy, so the caller's payload keeps its length.
std::vector<uint8_t> Cut(std::vector<uint8_t> payload, size_t size) {
    payload.resize(size);
    return payload;
}

const DataCase kDataCases[] = {
    {"ThreeWordsFillW0W1AndUW", CS_ROM_REQUEST,
     [](TirmProtocolTest& t) { return std::vector<Message>{t.Data(3, Frames(2, 3))}; },
     [](TirmProtocolTest& t) {
         EXPECT_EQ(t.channel().loaded, 2);
         for (int f = 0; f < 2; ++f) {
             for (int k = 0; k < 3; ++k) EXPECT_EQ(t.channel().samples[k][f], FrameWord(f, k));
             // A frame of three words has nothing for the fourth stream, which must stay at zero
             // and not take the next frame's first word.
             EXPECT_EQ(t.channel().samples[STREAM_US][f], 0);
         }
     }},
    {"SixWordsFillAllFourAndSkipTheRest", CS_ROM_REQUEST,
     [](TirmProtocolTest& t) { return std::vector<Message>{t.Data(6, Frames(3, 6))}; },
     [](TirmProtocolTest& t) {
         // Words 4 and 5 have no stream, yet they count in the stride: frame 1 starts at word 6 of
         // the payload.
         EXPECT_EQ(t.channel().loaded, 3);
         for (int f = 0; f < 3; ++f)
             for (int k = 0; k < 4; ++k) EXPECT_EQ(t.channel().samples[k][f], FrameWord(f, k));
     }},
    {"ATenBytePayloadStoresOneFrame", CS_ROM_REQUEST,
     [](TirmProtocolTest& t) { return std::vector<Message>{t.Data(4, Cut(Frames(2, 4), 10))}; },
     [](TirmProtocolTest& t) {
         // A frame of four words takes 8 of the 10 bytes. The 2 left over are the first word of
         // frame 1, value 1010, which must not reach the block.
         EXPECT_EQ(t.channel().loaded, 1);
         EXPECT_EQ(t.channel().samples[STREAM_US][0], FrameWord(0, 3));
         EXPECT_EQ(t.channel().samples[STREAM_W0][1], 0);
     }},
    {"TheBlockStopsAt2048AndLaterMessagesAreIgnored", CS_NOT_CALIBRATED,
     [](TirmProtocolTest& t) {
         // Seven messages carry 2100 frames. The last starts at frame 1800, so 248 of its frames
         // fit and 52 are dropped.
         std::vector<Message> messages;
         for (uint32_t first = 0; first < 2100; first += 300)
             messages.push_back(t.Data(4, Frames(300, 4, first)));
         return messages;
     },
     [](TirmProtocolTest& t) {
         EXPECT_EQ(t.channel().loaded, kBlockSamples);
         EXPECT_EQ(t.channel().samples[STREAM_W1][2047], FrameWord(2047, 1));
         EXPECT_TRUE(t.recorder.Sent().empty());  // outside a step nothing is stopped
         EXPECT_TRUE(t.view->timerCalls.empty());
     }},
};

class DataReplies : public TirmProtocolTest, public ::testing::WithParamInterface<DataCase> {};

TEST_P(DataReplies, AreStoredFrameByFrame) {
    const DataCase& c = GetParam();
    // The state is set directly, without running a calibration, so each case tests only how the
    // reply is handled in that state.
    channel().state = c.state;
    for (const Message& m : c.messages(*this)) Deliver(m);
    c.check(*this);
    // An incomplete last frame is no error as long as one whole frame came before it.
    EXPECT_TRUE(log.Matching("Invalid").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DataReplies, ::testing::ValuesIn(kDataCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TirmProtocolTest, TheMessageThatCompletesAStepsBlockStopsOnceAndArmsOneTimer) {
    channel().state = CS_DIRECT_LOAD;
    OpenFiles(StreamBit(STREAM_W0));
    std::vector<int> redrawsAfter;
    // 24 messages: the first 20 bring 2000 samples, the 21st fills the block with 48 of its
    // frames, and three more arrive as they would from a channel that has not stopped yet.
    for (uint32_t first = 0; first < 2400; first += 100) {
        Deliver(Data(4, Frames(100, 4, first)));
        redrawsAfter.push_back(Redraws());
    }

    std::vector<SentMessage> sent = recorder.Sent();
    // The three late messages find the block full and must not send the stop again or arm a second
    // timer.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Command(), TIRM_CMD_ACQUIRE);
    EXPECT_EQ(sent[0].Argument(), 0);
    EXPECT_EQ(sent[0].Destination(), ChannelAddressWord(0, 0x21));
    ASSERT_EQ(view->timerCalls.size(), 1u);
    // The timer's id is the channel's address plus one, 0x22 here.
    EXPECT_EQ(view->timerCalls[0].id, 0x21u + 1);
    EXPECT_EQ(view->timerCalls[0].milliseconds, 3000u);
    // The state does not change when the block fills; it is the full block that turns the status
    // text to the pause.
    EXPECT_EQ(channel().state, CS_DIRECT_LOAD);
    EXPECT_EQ(CTIRMDlg::ChannelStatusOf(channel()).text, "Пауза и анализ...");
    // The file is closed with the whole block; every message changed the whole percentage
    // (100 frames are 4.9 %) until the block was full, and later ones redraw nothing.
    std::vector<std::string> files = FilesOf("W0");
    ASSERT_EQ(files.size(), 1u);
    // 2048 samples of two bytes.
    EXPECT_EQ(std::filesystem::file_size(files[0]), 4096u);
    EXPECT_FALSE(channel().files[STREAM_W0].IsOpen());
    for (size_t i = 1; i < redrawsAfter.size(); ++i)
        EXPECT_EQ(redrawsAfter[i] - redrawsAfter[i - 1], i <= 20 ? 1 : 0) << "message " << i;
}

TEST_F(TirmProtocolTest, AStepRedrawsOnlyWhenTheWholePercentageChanges) {
    channel().state = CS_SINE_LOAD;
    // The block is empty and stands at 0 %, so a first message that leaves it below 1 % changes
    // nothing on the screen.
    int before = Redraws();
    Deliver(Data(4, Frames(20, 4)));  // 0.97 %
    EXPECT_EQ(Redraws(), before);
    Deliver(Data(4, Frames(1, 4)));  // 21 samples: 1.02 %
    EXPECT_EQ(Redraws(), before + 1);
    EXPECT_EQ(CTIRMDlg::ChannelStatusOf(channel()).text, "Загрузка данных 1%...");
}

// A recording fills the whole block before it writes it, in one piece per stream, and then
// starts over; a message that runs past the block's end loses nothing.
TEST_F(TirmProtocolTest, RecordingWritesWholeBlocksAndKeepsEveryFrame) {
    channel().state = CS_OSC_RECORD;
    OpenFiles(StreamBit(STREAM_W0) | StreamBit(STREAM_US));
    // Stops 48 frames short of a full block, so nothing may have been written yet.
    for (uint32_t first = 0; first < 2000; first += 100) Deliver(Data(4, Frames(100, 4, first)));
    EXPECT_EQ(channel().loaded, 2000);
    // Counts only samples already written to the files; those still in the block are in loaded,
    // and RecordedSamples adds the two.
    EXPECT_EQ(channel().recorded, 0u);
    EXPECT_EQ(RecordedSamples(channel()), 2000u);  // what the status counts
    EXPECT_EQ(std::filesystem::file_size(FilesOf("W0")[0]), 0u);
    Deliver(Data(4, Frames(100, 4, 2000)));  // 48 frames fill the block, 52 start the next one
    EXPECT_EQ(channel().recorded, 2048u);
    EXPECT_EQ(channel().loaded, 52);
    // Starting over must reset the written position along with the fill, or the next block would
    // be written from the wrong place.
    EXPECT_EQ(channel().written, 0);
    EXPECT_EQ(channel().samples[STREAM_W0][0], FrameWord(2048, 0));
    EXPECT_EQ(std::filesystem::file_size(FilesOf("W0")[0]), 4096u);

    // Ten more seconds in messages of 250 frames: one redraw per recorded second.
    int before = Redraws();
    // 5000 frames in ten seconds make 500 a second, so the redraws come as the total passes 2500,
    // 3000 and so on up to 7000.
    for (uint32_t first = 2100; first < 7100; first += 250) Deliver(Data(4, Frames(250, 4, first)));
    EXPECT_EQ(Redraws() - before, 10);
    // Closing writes the unfinished block: three whole blocks make 6144 samples, and the remaining
    // 956 reach the files only here.
    CloseOscFiles(channel());
    EXPECT_EQ(channel().recorded, 7100u);
    for (const char* stream : {"W0", "US"}) {
        std::vector<std::string> files = FilesOf(stream);
        ASSERT_EQ(files.size(), 1u) << stream;
        EXPECT_EQ(std::filesystem::file_size(files[0]), 2u * 7100) << stream;
    }
    std::ifstream file(FilesOf("W0")[0], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Checks the order across the block boundaries at 2048, 4096 and 6144, where a lost or
    // repeated frame would shift all that follow. ASSERT stops at the first mismatch instead of
    // reporting thousands.
    for (uint32_t i = 0; i < 7100; ++i)
        ASSERT_EQ(static_cast<int16_t>(ReadU16(bytes.data() + 2 * i)), FrameWord(i, 0)) << i;
}

// ---- MEZROM ----

TEST_F(TirmProtocolTest, ARecordThatIsNotAllFfffIsCalibrated) {
    // The box starts checked in both the view and the tree's record, so that its clearing by the
    // reply can be seen.
    view->SetItemCheck(item, true);
    dialog->UpdateCheckState(item);
    Deliver(MezRom(RomPayload(0xFFFF, 0xFFFF, 0x1234)));

    EXPECT_EQ(channel().state, CS_CALIBRATED);
    // 0xFFFF / 32768 gives 1.99997, and below 0x1234 / 65536 = 4660 / 65536 gives 0.07111; the two
    // multipliers have different scales.
    EXPECT_NEAR(channel().Mul0, 1.99997, 5e-6);
    EXPECT_EQ(channel().Sub1, -1);
    EXPECT_NEAR(channel().MulU, 0.07111, 5e-6);
    EXPECT_EQ(channel().rom, (MezRomRecord{0xFFFF, -1, 0x1234}));
    EXPECT_FALSE(view->Item(item).checked);
    EXPECT_EQ(item->record->check, CHECK_NONE);
    EXPECT_EQ(CTIRMDlg::ChannelStatusOf(channel()).text,
              "Откалиброван Mul0=1.999969; Sub1=-1; MulU=0.071106");
    // Channel 0x21 is number 1 of its mezzanine: bytes 6..11 of the image.
    std::ifstream rom(directory.file("tirm.rom"), std::ios::binary);
    std::vector<unsigned char> image((std::istreambuf_iterator<char>(rom)), std::istreambuf_iterator<char>());
    ASSERT_EQ(image.size(), 128u);
    // Each word is stored low byte first, so 0x1234 appears as 34 12.
    EXPECT_EQ(std::vector<unsigned char>(image.begin() + 6, image.begin() + 12),
              (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12}));
}

TEST_F(TirmProtocolTest, RecordsByTheChannelsState) {
    // Differs from every record in the table, so a record taken by mistake can't pass for the old
    // one.
    const MezRomRecord held{0x1111, 2, 0x3333};
    struct Case {
        uint8_t state;
        MezRomRecord record;
        uint8_t stateAfter;
        bool checkedAfter;
        bool taken;  // the channel's rom and coefficients now hold the record
    } cases[] = {
        {CS_ROM_REQUEST, MezRomRecord::Erased(), CS_NOT_CALIBRATED, true, true},
        {CS_CALIBRATED, {0x8000, 0, 0x7D00}, CS_CALIBRATED, false, true},
        // A failed channel keeps its state, its box and its failure text.
        {CS_FAILED, MezRomRecord::Erased(), CS_FAILED, false, true},
        // A recording channel takes the record and goes on recording, its box as it was.
        {CS_OSC_RECORD, {0x8000, 0, 0x7D00}, CS_OSC_RECORD, false, true},
        // In a step, or with a write scheduled, the reply answers an older read: the step and
        // the write keep the channel's record and state.
        {CS_DIRECT_DONE, {0x8000, 0, 0x7D00}, CS_DIRECT_DONE, false, false},
        {CS_SINE_LOAD, MezRomRecord::Erased(), CS_SINE_LOAD, false, false},
        {CS_ROM_WRITE_PAUSE, {0x8000, 0, 0x7D00}, CS_ROM_WRITE_PAUSE, false, false},
        // No write of the channel's is outstanding: the reply answers a read and ends no write.
        {CS_ROM_WRITE, {0x8000, 0, 0x7D00}, CS_ROM_WRITE, false, false},
        {CS_ROM_WRITE, MezRomRecord::Erased(), CS_ROM_WRITE, false, false},
    };
    const std::string failure = "На проводе 1: Смещение нуля 30.0";
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // One channel serves all rows, so everything a reply may change is set again before each.
        channel().state = c.state;
        channel().rom = held;
        // Differs from the 1.0 that 0x8000 decodes to, which shows whether the coefficients were
        // computed.
        channel().Mul0 = 0.5;
        channel().failureText = failure;
        view->SetItemCheck(item, false);
        dialog->UpdateCheckState(item);
        int before = Redraws();
        uint8_t payload[6];
        c.record.Write(payload);
        Deliver(MezRom(std::vector<uint8_t>(payload, payload + 6)));

        EXPECT_EQ(channel().state, c.stateAfter);
        EXPECT_EQ(view->Item(item).checked, c.checkedAfter);
        EXPECT_EQ(channel().rom, c.taken ? c.record : held);
        // An erased record is taken into rom but is not decoded, so the coefficient keeps its
        // earlier value even where taken is true.
        EXPECT_EQ(channel().Mul0, c.taken && !c.record.IsErased() ? 1.0 : 0.5);
        // The item is redrawn even when the channel keeps its own record and state.
        EXPECT_GT(Redraws(), before);
        if (c.state == CS_FAILED) {
            EXPECT_EQ(CTIRMDlg::ChannelStatusOf(channel()).text, failure);
        }
        // Every record goes into the image under the channel's number.
        std::ifstream rom(directory.file("tirm.rom"), std::ios::binary);
        std::vector<unsigned char> image((std::istreambuf_iterator<char>(rom)),
                                         std::istreambuf_iterator<char>());
        ASSERT_EQ(image.size(), 128u);
        // Holds also for the rows where the channel did not take the record: the image and the
        // channel's rom may differ after such a reply.
        EXPECT_EQ(MezRomRecord::Read(image.data() + 6), c.record);
    }
}

// ---- malformed replies ----

struct MalformedCase {
    const char* name;
    // Built when the test runs, not while the table is initialized.
    Message (*message)();
    const char* text;
    size_t words;  // dumped: the first six (MEZROM) or eight (DATA) that lie inside the message
};

// Changes only the declared length and leaves the bytes, so the two can contradict each other.
Message WithPayloadLength(Message m, uint16_t length) {
    WriteU16(m.data() + kTirmPayloadLengthOffset, length);
    return m;
}
// The message's own length is its first 16-bit word; here too the buffer keeps its size.
Message WithMessageLength(Message m, uint16_t length) {
    WriteU16(m.data(), length);
    return m;
}

// With 16 bytes ahead of the payload, an empty one leaves four whole words to dump. A payload of 6
// bytes makes 22 in all, so five words and no partial sixth. Where the declared message length is
// 20, the dump ends there although the buffer is longer.
const MalformedCase kMalformedCases[] = {
    {"DataWithoutPayload", [] { return TirmReply(0, 0x21, TIRM_MSG_DATA, 4, {}); },
     "Invalid TIRM DATA message", 4},
    {"DataWithNoWordsPerFrame", [] { return TirmReply(0, 0x21, TIRM_MSG_DATA, 0, Frames(8, 4)); },
     "Invalid TIRM DATA message", 8},
    {"DataShorterThanAFrame", [] { return TirmReply(0, 0x21, TIRM_MSG_DATA, 4, Cut(Frames(1, 4), 6)); },
     "Invalid TIRM DATA message", 5},
    {"DataPayloadPastTheEnd",
     [] { return WithPayloadLength(TirmReply(0, 0x21, TIRM_MSG_DATA, 4, Frames(1, 4)), 9); },
     "Invalid TIRM DATA message", 6},
    {"DataPayloadPastTheMessagesOwnLength",
     [] { return WithMessageLength(TirmReply(0, 0x21, TIRM_MSG_DATA, 4, Frames(4, 4)), 20); },
     "Invalid TIRM DATA message", 5},
    {"DataWithoutItsPayloadLength",
     [] {
         // The message length is set to match the cut, so the only thing wrong is that the message
         // ends before its payload length field.
         Message m = TirmReply(0, 0x21, TIRM_MSG_DATA, 4, {});
         m.resize(14);
         return WithMessageLength(m, 14);
     },
     "Invalid TIRM DATA message", 3},
    {"MezRomOfFourBytes", [] { return TirmReply(0, 0x21, TIRM_MSG_MEZROM, 0, Cut(RomPayload(1, 2, 3), 4)); },
     "Invalid TIRM MEZROM message", 5},
    {"MezRomOfEightBytes", [] { return TirmReply(0, 0x21, TIRM_MSG_MEZROM, 0, Frames(1, 4)); },
     "Invalid TIRM MEZROM message", 6},
    {"MezRomPayloadPastTheEnd",
     [] {
         // Cuts the last two payload bytes while the payload length still says 6.
         Message m = TirmReply(0, 0x21, TIRM_MSG_MEZROM, 0, RomPayload(0x8000, 0, 0x7D00));
         m.resize(20);
         return WithMessageLength(m, 20);
     },
     "Invalid TIRM MEZROM message", 5},
};

class MalformedReplies : public TirmProtocolTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedReplies, AreLoggedWithTheWordsInsideAndChangeNothing) {
    const MalformedCase& c = GetParam();
    // In a loading step an accepted DATA reply would raise loaded, so a bad frame that slipped
    // through would be seen.
    channel().state = CS_SINE_LOAD;
    channel().rom = MezRomRecord{0x8000, 0, 0x7D00};
    int before = Redraws();
    Message m = c.message();
    Deliver(m);

    std::vector<CapturedLine> lines = log.Matching(c.text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, EXT_LOG_ERROR);
    EXPECT_EQ(lines[0].words, WordsOf(m, c.words));
    EXPECT_EQ(channel().loaded, 0);
    EXPECT_EQ(channel().state, CS_SINE_LOAD);
    EXPECT_EQ(channel().rom, (MezRomRecord{0x8000, 0, 0x7D00}));
    EXPECT_EQ(Redraws(), before);
    // In this state even a valid MEZROM reply leaves rom and state alone but does write the image,
    // so the absent file is what shows that the record was rejected.
    EXPECT_FALSE(std::filesystem::exists(directory.file("tirm.rom")));
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedReplies, ::testing::ValuesIn(kMalformedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TirmProtocolTest, RepliesOfUnknownChannelsOrTypesAreIgnoredSilently) {
    const Message ignored[] = {
        TirmReply(0, 0x23, TIRM_MSG_MEZROM, 0, RomPayload(0x8000, 0, 0x7D00)),  // no such channel
        TirmReply(2, 0x21, TIRM_MSG_DATA, 4, Frames(1, 4)),                     // no such board
        TirmReply(0, 0x21, 3, 4, Frames(1, 4)),                                 // another type
        TirmReply(0, 0x23, TIRM_MSG_DATA, 0, {}),                               // malformed, unknown
    };
    // Counts lines of every level and text, so the malformed reply of an unknown channel may not
    // be logged either: the channel is what decides first.
    const size_t linesBefore = log.Lines().size();
    for (const Message& m : ignored) Deliver(m);
    EXPECT_EQ(log.Lines().size(), linesBefore);
    EXPECT_EQ(channel().loaded, 0);
    EXPECT_FALSE(std::filesystem::exists(directory.file("tirm.rom")));
}

}  // namespace
