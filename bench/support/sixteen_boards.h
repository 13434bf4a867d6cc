#pragma once
// The bench of the dialog's benchmarks: 16 boards with four TIRM8 each, 512 channels, and the
// board messages that build its tree, answer its ROM reads and feed its recording.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "board_messages.h"
#include "dialog/tirm_dialog.h"
#include "support/temp_dir.h"

namespace sixteen_boards {

constexpr uint32_t kBenchBoards = 16;
constexpr uint8_t kMezzaninesPerBoard = 4;
constexpr uint32_t kChannelsPerMezzanine = 8;
constexpr uint32_t kChannelCount = kBenchBoards * kMezzaninesPerBoard * kChannelsPerMezzanine;
constexpr uint32_t kFramesPerMessage = 30;
constexpr uint32_t kWordsPerFrame = 4;

inline uint32_t ChannelAddress(uint32_t mezzanine, uint32_t channel) {
    return (mezzanine + 1) * 16 + channel;
}

inline std::vector<Message> BoardMap(uint32_t board) {
    std::vector<ResourceEntry> entries{BoardEntry()};
    for (uint8_t m = 0; m < kMezzaninesPerBoard; ++m) {
        entries.push_back(MezzanineEntry(kMezzanineTirm8, static_cast<uint8_t>(m + 1)));
        for (uint32_t c = 0; c < kChannelsPerMezzanine; ++c) entries.push_back(ChannelEntry(board, ChannelAddress(m, c)));
    }
    return ResMap(board, entries);
}

// The answer to a ROM read of a channel that was never calibrated.
inline Message ErasedRom(uint32_t board, uint32_t address) {
    std::vector<uint8_t> erased(MezRomRecord::kSize);
    MezRomRecord::Erased().Write(erased.data());
    return TirmReply(board, address, TIRM_MSG_MEZROM, 0, erased);
}

// One DATA message of every channel, its frames a sine (W0, W1) with the board's UW and US
// beside; channel c's sine is phaseStep * c frames ahead.
inline std::vector<Message> DataMessages(uint32_t phaseStep) {
    std::vector<Message> messages;
    for (uint32_t board = 0; board < kBenchBoards; ++board)
        for (uint32_t m = 0; m < kMezzaninesPerBoard; ++m)
            for (uint32_t c = 0; c < kChannelsPerMezzanine; ++c) {
                std::vector<uint8_t> payload(kFramesPerMessage * kWordsPerFrame * 2);
                for (uint32_t f = 0; f < kFramesPerMessage; ++f)
                    for (uint32_t k = 0; k < kWordsPerFrame; ++k) {
                        double v = 2048 + 600 * std::sin(2 * std::numbers::pi * (f + phaseStep * c) / 10.0 + k);
                        WriteU16(payload.data() + 2 * (f * kWordsPerFrame + k), static_cast<uint16_t>(v));
                    }
                messages.push_back(TirmReply(board, ChannelAddress(m, c), TIRM_MSG_DATA, kWordsPerFrame, payload));
            }
    return messages;
}

// A dialog's services with its settings and files in the directory, the resource map asked for.
inline DialogServices ServicesIn(const testsupport::TempDir& directory, DialogView* view, DialogClock* clock,
                                 std::atomic<bool>* requested) {
    DialogServices services;
    services.view = view;
    services.clock = clock;
    services.iniPath = directory.file("ExtTIRM.ini");
    services.filesDirectory = directory.path().string();
    services.resourceMapRequested = requested;
    return services;
}

}  // namespace sixteen_boards
