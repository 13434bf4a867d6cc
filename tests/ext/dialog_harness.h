#pragma once
// A CTIRMDlg with every fake around it: view, poster, clock, the recorded pAppIOCtl, a
// settings file and a files directory in a fresh temporary directory, and a resource-map flag
// of its own. Deliver() plays the host and the dialog thread: the intake, then the drain.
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
        return result;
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
    std::string directoryOverride;  // where the files go instead of the temporary directory
    AppIOCtlRecorder& recorder = AppIOCtlRecorder::Instance();
    std::unique_ptr<FakeView> view;
    std::unique_ptr<CTIRMDlg> dialog;
};
