#pragma once
// Talks to the simulated TIRM mezzanines through the real library, as the calibration plug-in
// would: commands to a channel's address word, replies picked out of the board's messages.
// The status module (0x12) answers every message with one report, which serves as a marker:
// whatever a board sent before the report to a later message was sent before that message
// reached the board.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "boardsim/sim_codes.h"
#include "common/tirm_message.h"
#include "sim_harness.h"

namespace simtest {

// The bench lines every TIRM test starts from: no latency, no heartbeat.
constexpr const char* kQuietBench = "[Bench]\nLatencyMs=0\nHeartbeatMs=0\n";

struct TirmFrame {
    int16_t w0, w1, uw, us;
};

class TirmFixture : public ::testing::Test {
  protected:
    void TearDown() override;

    // Creates the library with the bench text (a [Tirm] RomFile in the test's directory is
    // added unless the text names one) and brings up boards 0 (PCI 0) and, when asked, 1 (PCI 1).
    void Start(const std::string& bench, bool boardOne = true);
    void BringUp(uint32_t board);
    std::string RomFile() const { return sim.Dir().file("mezrom.ini"); }

    // Messages the board sent so far (522 events, in order).
    std::vector<Event> Messages(uint32_t board);
    // Sends a message to the board's status module and waits for its answer; returns the
    // number of the board's messages before that answer.
    size_t Sync(uint32_t board);
    uint32_t Send(uint32_t board, const std::vector<uint8_t>& message);
    void Command(uint32_t board, uint16_t channel, uint8_t code, uint8_t argument,
                 const std::vector<uint8_t>& payload = {}, uint32_t core = 0);
    void SendMapRequest(uint32_t board);

    // The MEZROM replies of a channel among messages [from, to).
    std::vector<Event> RomReplies(uint32_t board, uint16_t channel, size_t from, size_t to);
    MezRomRecord ReadRom(uint32_t board, uint16_t channel);
    MezRomRecord WriteRom(uint32_t board, uint16_t channel, const MezRomRecord& record);
    // The DATA frames of a channel in messages [from, to).
    std::vector<TirmFrame> Frames(uint32_t board, uint16_t channel, size_t from, size_t to);
    // Starts a stream, waits for count frames, stops it and returns the frames of the stream
    // (at least count). The start carries the payload given.
    std::vector<TirmFrame> Block(uint32_t board, uint16_t channel, size_t count = 2048,
                                 const std::vector<uint8_t>& startPayload = {});
    boardsim::SimTirmChannel Inspect(uint32_t board, uint16_t channel);
    // The debug texts of the board that contain part.
    std::vector<std::string> Texts(uint32_t board, const std::string& part);

    Sim sim;
};

// Mean and the amplitude of the component at hz of a wire's samples over the first n of them.
double Mean(const std::vector<TirmFrame>& frames, int wire, size_t n);
double Amplitude(const std::vector<TirmFrame>& frames, int wire, size_t n, double hz);
// The frequency (Hz) of the strongest component between fromHz and toHz, in steps of 500 / n Hz.
double PeakFrequency(const std::vector<TirmFrame>& frames, int wire, size_t n, double fromHz, double toHz);
double Deviation(const std::vector<TirmFrame>& frames, int wire, size_t n);

}  // namespace simtest
