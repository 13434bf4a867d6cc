#pragma once
// A CTIRMDlg with every fake around it: view, poster, clock, the recorded pAppIOCtl, a
// settings file and a files directory in a fresh temporary directory, and a resource-map flag
// of its own. Deliver() plays the host and the dialog thread: the intake, then the drain, then
// (unless told not to) the boards' ROM-read timers as they fall due, the fake time going on to
// each, so that a tree has read its ROMs when Deliver returns.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app_ioctl_recorder.h"
#include "board_messages.h"
#include "fake_clock.h"
#include "fake_poster.h"
#include "fake_view.h"
#include "support/temp_dir.h"
#include "dialog/tirm_dialog.h"

struct DialogHarness {
    DialogHarness() {
        recorder.Reset(&clock);
        Recreate();
    }

    // A new dialog on the same fakes, files and flag (as after DESTROY and CREATE).
    void Recreate() {
        dialog.reset();
        view = std::make_unique<FakeView>(&clock);
        DialogServices services;
        services.pAppIOCtl = &AppIOCtlRecorder::Call;
        services.view = view.get();
        services.poster = &poster;
        services.clock = &clock;
        services.iniPath = iniPath;
        services.filesDirectory = directoryOverride.empty() ? directory.path().string() : directoryOverride;
        services.resourceMapRequested = &resourceMapRequested;
        services.inboundQueueBytes = inboundQueueBytes;
        dialog = std::make_unique<CTIRMDlg>(services);
    }

    // Offers the message as the host does, then drains as the dialog thread does.
    int32_t Deliver(const Message& message, uint32_t* claimed = nullptr) {
        int32_t result =
            dialog->PostBoardMessage(message.data(), static_cast<uint32_t>(message.size()), claimed);
        dialog->OnBoardMessages();
        if (readRomsAtOnce) FireRomReadTimers();
        return result;
    }
    // Fires the running ROM-read timers in the order they fall due, the fake time going on to
    // each, until none runs.
    void FireRomReadTimers() {
        for (int guard = 0; guard < 100000 && !view->romReadTimers.empty(); ++guard) {
            const TimerCall* next = nullptr;
            for (const auto& [id, call] : view->romReadTimers)
                if (!next || call.atMs + call.milliseconds < next->atMs + next->milliseconds) next = &call;
            const uint32_t id = next->id;
            clock.nowMs = std::max<uint64_t>(clock.nowMs, next->atMs + next->milliseconds);
            dialog->OnTimer(id);
        }
    }
    void Deliver(const std::vector<Message>& messages) {
        for (const Message& message : messages) Deliver(message);
    }

    ChannelRecord& Channel(uint32_t board, uint32_t address) {
        return *CTIRMDlg::GetChannelRecord(dialog->FindChannelItem(ChannelAddressWord(board, address)));
    }
    TreeNode* ChannelItem(uint32_t board, uint32_t address) {
        return dialog->FindChannelItem(ChannelAddressWord(board, address));
    }

    testsupport::TempDir directory;
    std::string iniPath = directory.file("ExtTIRM.ini");
    FakeClock clock;
    FakePoster poster;
    std::atomic<bool> resourceMapRequested{false};
    size_t inboundQueueBytes = 0;   // 0: the dialog's own size
    bool readRomsAtOnce = true;     // Deliver fires the ROM-read timers
    std::string directoryOverride;  // where the files go instead of the temporary directory
    AppIOCtlRecorder& recorder = AppIOCtlRecorder::Instance();
    std::unique_ptr<FakeView> view;
    std::unique_ptr<CTIRMDlg> dialog;
};
