// The dialog's intake of recorded streams on one thread, files included: 512 channels (16 boards
// with four TIRM8 each) record all four streams into 2,048 files, and DATA replies of 30 frames
// of four words go through PostBoardMessage (the host's callback thread) and the drain of the
// inbound queue (the dialog thread), in turns of 64 messages, as fast as one thread can.
// Beside it the bare file-writing loop for the same bytes: the same number of bytes a turn into
// the same 2,048 files, in the 4,096-byte pieces the recording writes.
//
// Each runs unpinned (the headline figure) and pinned to one CPU. After the runs the ratio of
// the intake's time to the bare loop's is printed; the intake's rate is in its frames/s column
// (target: at least 4 million).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board_messages.h"
#include "fake_clock.h"
#include "fake_view.h"
#include "files/osc_files.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "cpu_pin.h"
#include "ratio_reporter.h"
#include "sixteen_boards.h"
#include "support/temp_dir.h"
#include "dialog/tirm_dialog.h"

namespace {

using namespace sixteen_boards;

constexpr uint32_t kMessagesPerTurn = 64;
constexpr size_t kPieceBytes = 4096;

// A dialog with the 512 channels recording all four streams into files of a fresh directory.
struct RecordingDialog {
    RecordingDialog() {
        dialog = std::make_unique<CTIRMDlg>(ServicesIn(directory, &view, &clock, &requested));
        for (uint32_t board = 0; board < kBenchBoards; ++board) Deliver(BoardMap(board));
        for (uint32_t board = 0; board < kBenchBoards; ++board)
            for (uint32_t m = 0; m < kMezzaninesPerBoard; ++m)
                for (uint32_t c = 0; c < kChannelsPerMezzanine; ++c) Deliver({ErasedRom(board, ChannelAddress(m, c))});
        for (int id : {IDC_OSC_W0, IDC_OSC_W1, IDC_OSC_UW, IDC_OSC_US}) view.SetControlChecked(id, true);
        dialog->OnOscillogramsButton();
    }
    ~RecordingDialog() { dialog->OnStopButton(); }

    void Deliver(const std::vector<Message>& messages) {
        for (const Message& m : messages)
            dialog->PostBoardMessage(m.data(), static_cast<uint32_t>(m.size()), nullptr);
        dialog->OnBoardMessages();
    }

    testsupport::TempDir directory;
    FakeClock clock;
    FakeView view{&clock};
    std::atomic<bool> requested{true};
    std::unique_ptr<CTIRMDlg> dialog;
};

void BM_IntakeWithFiles(benchmark::State& state) {
    CpuPin pin(state.range(0) != 0);
    RecordingDialog recording;
    if (recording.dialog->OscRecording() != static_cast<int32_t>(kChannelCount)) {
        state.SkipWithError("not every channel records");
        return;
    }
    const std::vector<Message> messages = DataMessages(7);
    CTIRMDlg& dialog = *recording.dialog;
    uint64_t refused = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < messages.size(); ++i) {
            const Message& m = messages[i];
            uint32_t claimed = 0;
            refused += dialog.PostBoardMessage(m.data(), static_cast<uint32_t>(m.size()), &claimed) != 0;
            if ((i + 1) % kMessagesPerTurn == 0) dialog.OnBoardMessages();
        }
        dialog.OnBoardMessages();
    }
    if (refused) state.SkipWithError("the intake refused messages");
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * messages.size() * kFramesPerMessage,
                           benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * messages.size() * kFramesPerMessage *
                            kWordsPerFrame * 2);
}
BENCHMARK(BM_IntakeWithFiles)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("pinned")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The same bytes a turn into 2,048 files, in whole pieces, one file after the other.
void BM_BareFileWrites(benchmark::State& state) {
    CpuPin pin(state.range(0) != 0);
    testsupport::TempDir directory;
    std::vector<platform::File> files;
    for (uint32_t i = 0; i < kChannelCount * kStreams; ++i)
        files.push_back(platform::File::CreateTruncate(directory.file("f" + std::to_string(i) + ".raw")));
    const size_t bytesPerTurn = size_t{kChannelCount} * kFramesPerMessage * kWordsPerFrame * 2;
    std::vector<uint8_t> piece(kPieceBytes, 0x5A);
    size_t carried = 0, next = 0;
    bool failed = false;
    for (auto _ : state) {
        for (carried += bytesPerTurn; carried >= kPieceBytes; carried -= kPieceBytes) {
            failed |= !files[next].Write(piece.data(), piece.size());
            next = (next + 1) % files.size();
        }
    }
    if (failed) state.SkipWithError("a write failed");
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kChannelCount * kFramesPerMessage,
                           benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerTurn));
}
BENCHMARK(BM_BareFileWrites)->Arg(0)->Arg(1)->ArgName("pinned")->Unit(benchmark::kMicrosecond)->UseRealTime();


void PrintRatio(const RatioReporter& reporter, const char* what, const std::string& slow,
                const std::string& fast) {
    const double s = reporter.Seconds(slow), f = reporter.Seconds(fast);
    if (s > 0 && f > 0) std::printf("%-52s %8.2f\n", what, s / f);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintRatio(reporter, "intake with files / bare file writes, unpinned",
               "BM_IntakeWithFiles/pinned:0/real_time", "BM_BareFileWrites/pinned:0/real_time");
    PrintRatio(reporter, "intake with files / bare file writes, pinned",
               "BM_IntakeWithFiles/pinned:1/real_time", "BM_BareFileWrites/pinned:1/real_time");
    benchmark::Shutdown();
    return 0;
}
