#include "tirm_fixture.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "common/board_message.h"
#include "common/resource_map.h"
#include "platform/environment.h"
#include "tirm/resource_map_messages.h"

namespace simtest {

namespace {

constexpr uint32_t kStatusModule = 0x12;
constexpr uint32_t kWaitMs = 10000;

bool IsReportOf(const Event& e, uint32_t board) {
    return e.board == board && e.code == VEXOIOCTL_MES_FROM_BOARD && e.data.size() >= 24 &&
           MessageSource(e.data.data()).Module() == kStatusModule;
}

// Looks at neither event code nor board, so callers must pass messages of the right board:
// Messages filters them, and Block tests both itself.
bool IsTirmReply(const Event& e, uint16_t channel, uint8_t type) {
    if (e.data.size() < kTirmHeaderSize) return false;
    const uint8_t* m = e.data.data();
    return MessageFormat(m) == kFormatTirm && MessageSource(m).Module() == MODULE_TIRM &&
           TirmChannelAddress(MessageSource(m).word) == channel && TirmCode(m) == type;
}

}  // namespace

// The variable belongs to the process and would otherwise carry this test's bench into the next
// one.
void TirmFixture::TearDown() {
    platform::UnsetEnv("VEXOSIM_CONFIG");
}

// Looks for RomFile anywhere in the text. Without it the line goes into an existing [Tirm] section
// or a new one at the end, so a bench with just [Tirm0] gets its own [Tirm]. The text must end in
// a newline for that.
void TirmFixture::Start(const std::string& bench, bool boardOne) {
    std::string text = bench;
    if (text.find("RomFile") == std::string::npos) {
        std::string line = "RomFile=" + RomFile() + "\n";
        size_t tirm = text.find("[Tirm]\n");
        if (tirm == std::string::npos)
            text += "[Tirm]\n" + line;
        else
            text.insert(tirm + 7, line);
    }
    // A failed assertion leaves just this function; the caller runs on, which is why Sync and
    // Block ask HasFatalFailure.
    ASSERT_EQ(sim.Create(text), 0u) << text;
    BringUp(0);
    if (boardOne) BringUp(1);
}

void TirmFixture::BringUp(uint32_t board) {
    sim.BringUpPci(board, board, board % 2 == 0 ? 1 : 2, DemoOut(board % 2 == 0 ? 1 : 2));
}

std::vector<Event> TirmFixture::Messages(uint32_t board) {
    return Recorder::Get().EventsOf(board, VEXOIOCTL_MES_FROM_BOARD);
}

// The library provides the buffer: ask for one of the message's size, fill it, then pass the
// address of the pointer, not of the message. When the allocation is refused, its code is returned
// and nothing is sent.
uint32_t TirmFixture::Send(uint32_t board, const std::vector<uint8_t>& message) {
    uint32_t size = static_cast<uint32_t>(message.size());
    void* buffer = nullptr;
    uint32_t real = 0;
    uint32_t r = sim.Call(board, VEXOIOCTL_ALLOC_MES_TO_BOARD, &size, 4, &buffer, sizeof buffer, &real);
    if (r != 0) return r;
    std::memcpy(buffer, message.data(), message.size());
    return sim.Call(board, VEXOIOCTL_SEND_MES_TO_BOARD, &buffer, sizeof buffer);
}

size_t TirmFixture::Sync(uint32_t board) {
    if (HasFatalFailure()) return 0;  // the library is not there: no waiting
    auto reports = [&](const std::vector<Event>& events) {
        size_t n = 0;
        for (const auto& e : events) n += IsReportOf(e, board);
        return n;
    };
    size_t before = reports(Recorder::Get().Events());
    std::vector<uint8_t> m(16, 0);
    WriteMessageHeader(m.data(), 16, 0, 0, BoardAddress::Make(board, 0xA, kStatusModule, 0).word, 0x0B000000);
    EXPECT_EQ(Send(board, m), 0u);
    EXPECT_TRUE(
        Recorder::Get().WaitFor([&](const std::vector<Event>& e) { return reports(e) > before; }, kWaitMs));
    std::vector<Event> messages = Messages(board);
    // Finds report number before + 1: with two older reports it is the third, and its index is
    // returned. On a time-out the result is the message count, so the range covers whatever
    // arrived.
    size_t seen = 0;
    for (size_t i = 0; i < messages.size(); ++i)
        if (IsReportOf(messages[i], board) && ++seen > before) return i;
    return messages.size();
}

void TirmFixture::Command(uint32_t board, uint16_t channel, uint8_t code, uint8_t argument,
                          const std::vector<uint8_t>& payload, uint32_t core) {
    uint32_t destination = boardsim::TirmChannelWord(board, core, channel);
    std::vector<uint8_t> m(kTirmHeaderSize + payload.size());
    WriteTirmMessage(m.data(), destination, TirmCommandSource(destination), code, argument, payload.data(),
                     static_cast<uint16_t>(payload.size()));
    EXPECT_EQ(Send(board, m), 0u);
}

void TirmFixture::SendMapRequest(uint32_t board) {
    std::vector<uint8_t> m(kResourceMapRequestSize);
    WriteResourceMapRequest(m.data());
    // The host routes by the board bits: a request with other bits goes to that board.
    WriteU32(m.data() + 4, BoardAddress{kResourceMapAddress}.WithBoard(board).word);
    EXPECT_EQ(Send(board, m), 0u);
}

std::vector<Event> TirmFixture::RomReplies(uint32_t board, uint16_t channel, size_t from, size_t to) {
    std::vector<Event> messages = Messages(board), out;
    for (size_t i = from; i < to && i < messages.size(); ++i)
        if (IsTirmReply(messages[i], channel, TIRM_MSG_MEZROM)) out.push_back(messages[i]);
    return out;
}

MezRomRecord TirmFixture::ReadRom(uint32_t board, uint16_t channel) {
    size_t before = Messages(board).size();
    Command(board, channel, TIRM_CMD_READ_MEZROM, 0);
    size_t end = Sync(board);
    std::vector<Event> replies = RomReplies(board, channel, before, end);
    EXPECT_EQ(replies.size(), 1u) << "one MEZROM reply of channel " << channel;
    // The expectation above does not stop the function, so a missing or short reply has to end
    // here with an empty record.
    if (replies.empty() || replies[0].data.size() < kTirmHeaderSize + 6) return {};
    return MezRomRecord::Read(replies[0].data.data() + kTirmHeaderSize);
}

MezRomRecord TirmFixture::WriteRom(uint32_t board, uint16_t channel, const MezRomRecord& record) {
    std::vector<uint8_t> payload(MezRomRecord::kSize);
    record.Write(payload.data());
    size_t before = Messages(board).size();
    Command(board, channel, TIRM_CMD_WRITE_MEZROM, 0, payload);
    size_t end = Sync(board);
    std::vector<Event> replies = RomReplies(board, channel, before, end);
    EXPECT_EQ(replies.size(), 1u) << "one MEZROM reply of channel " << channel;
    if (replies.empty() || replies[0].data.size() < kTirmHeaderSize + 6) return {};
    return MezRomRecord::Read(replies[0].data.data() + kTirmHeaderSize);
}

std::vector<TirmFrame> TirmFixture::Frames(uint32_t board, uint16_t channel, size_t from, size_t to) {
    std::vector<Event> messages = Messages(board);
    std::vector<TirmFrame> frames;
    for (size_t i = from; i < to && i < messages.size(); ++i) {
        const Event& e = messages[i];
        if (!IsTirmReply(e, channel, TIRM_MSG_DATA)) continue;
        const uint8_t* m = e.data.data();
        size_t words = TirmArgument(m), bytes = TirmPayloadLength(m);
        EXPECT_EQ(words, kTirmStreams);
        EXPECT_EQ(MessageLength(m), kTirmHeaderSize + bytes);
        // A message with another frame width or a length beyond its data is skipped, as the loop
        // below reads by that length.
        if (words != kTirmStreams || kTirmHeaderSize + bytes > e.data.size()) continue;
        // A frame is four signed 16-bit words, 8 bytes; an incomplete one at the end is dropped. A
        // payload of 20 bytes gives frames at 0 and 8, since 16 + 8 exceeds 20.
        for (size_t at = kTirmHeaderSize; at + 8 <= kTirmHeaderSize + bytes; at += 8)
            frames.push_back(TirmFrame{
                static_cast<int16_t>(ReadU16(m + at)), static_cast<int16_t>(ReadU16(m + at + 2)),
                static_cast<int16_t>(ReadU16(m + at + 4)), static_cast<int16_t>(ReadU16(m + at + 6))});
    }
    return frames;
}

std::vector<TirmFrame> TirmFixture::Block(uint32_t board, uint16_t channel, size_t count,
                                          const std::vector<uint8_t>& startPayload) {
    if (HasFatalFailure()) return {};
    size_t before = Messages(board).size();
    Command(board, channel, TIRM_CMD_ACQUIRE, 1, startPayload);
    bool full = Recorder::Get().WaitFor(
        [&](const std::vector<Event>& events) {
            size_t index = 0, frames = 0;
            for (const auto& e : events) {
                if (e.board != board || e.code != VEXOIOCTL_MES_FROM_BOARD) continue;
                if (index++ >= before && IsTirmReply(e, channel, TIRM_MSG_DATA))
                    frames += TirmPayloadLength(e.data.data()) / 8;
            }
            return frames >= count;
        },
        kWaitMs);
    Command(board, channel, TIRM_CMD_ACQUIRE, 0);
    size_t end = Sync(board);
    std::vector<TirmFrame> frames = Frames(board, channel, before, end);
    EXPECT_TRUE(full && frames.size() >= count) << frames.size() << " frames of channel " << channel;
    return frames;
}

boardsim::SimTirmChannel TirmFixture::Inspect(uint32_t board, uint16_t channel) {
    boardsim::SimTirmChannel c{};
    uint32_t address = channel, real = 0;
    EXPECT_EQ(sim.Call(board, boardsim::VEXOSIM_IOCTL_GET_TIRM_CHANNEL, &address, 4, &c, sizeof c, &real),
              0u);
    EXPECT_EQ(real, sizeof c);
    return c;
}

std::vector<std::string> TirmFixture::Texts(uint32_t board, const std::string& part) {
    std::vector<std::string> out;
    for (const auto& t : DebugTexts(Recorder::Get().Events(), board))
        if (DebugText(t).find(part) != std::string::npos) out.push_back(DebugText(t));
    return out;
}

namespace {

int16_t WireOf(const TirmFrame& f, int wire) {
    return wire == 0 ? f.w0 : f.w1;
}

}  // namespace

// Divides by the frames really used, so n may exceed them; without a frame, 0 / 0 gives NaN.
double Mean(const std::vector<TirmFrame>& frames, int wire, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n && i < frames.size(); ++i) sum += WireOf(frames[i], wire);
    return sum / static_cast<double>(std::min(n, frames.size()));
}

// Divides by the count, not count - 1: samples 1 and 3 have mean 2 and deviation sqrt((1 + 1) / 2)
// = 1.
double Deviation(const std::vector<TirmFrame>& frames, int wire, size_t n) {
    double mean = Mean(frames, wire, n), sum = 0;
    size_t used = std::min(n, frames.size());
    for (size_t i = 0; i < used; ++i) sum += std::pow(WireOf(frames[i], wire) - mean, 2);
    return std::sqrt(sum / static_cast<double>(used));
}

// Computes a single Fourier component at hz. A real sine splits evenly between hz and -hz, hence
// the factor 2; a constant taken at hz 0 would come out doubled. The result is exact for a pure
// sine over a whole number of periods.
double Amplitude(const std::vector<TirmFrame>& frames, int wire, size_t n, double hz) {
    std::complex<double> sum = 0;
    size_t used = std::min(n, frames.size());
    for (size_t i = 0; i < used; ++i)
        sum += static_cast<double>(WireOf(frames[i], wire)) *
               std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(i) / kTirmSampleRate);
    return 2 * std::abs(sum) / static_cast<double>(used);
}

// Tries the Fourier bins from 1, which leaves out the mean, to half the sample rate. With n = 2048
// at 500 samples a second, a 50 Hz tone lies between bins 204 (49.80 Hz) and 205 (50.05 Hz) and
// gives 50.05. Returns 0 when no bin lies in the range.
double PeakFrequency(const std::vector<TirmFrame>& frames, int wire, size_t n, double fromHz, double toHz) {
    double best = 0, bestHz = 0;
    for (size_t bin = 1; bin <= n / 2; ++bin) {
        double hz = static_cast<double>(bin) * kTirmSampleRate / static_cast<double>(n);
        if (hz < fromHz || hz > toHz) continue;
        double a = Amplitude(frames, wire, n, hz);
        if (a > best) best = a, bestHz = hz;
    }
    return bestHz;
}

}  // namespace simtest
