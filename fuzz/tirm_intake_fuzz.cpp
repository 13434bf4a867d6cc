// Fuzz target: arbitrary board messages for the calibration dialog's model, through the intake
// (PostBoardMessage, then the drain) and straight into the resource-map and TIRM handling, with
// a few operator actions in between. Every message lies in a heap block of exactly its length,
// so that a read past its end is caught; the dialog is destroyed after each input, so that
// whatever it still holds is checked for leaks.
//
// Input: a sequence of records, each a kind byte, a 16-bit little-endian length and that many
// bytes (cut at the end of the input). The first byte chooses which of the host's pAppIOCtl
// calls fail (bit i: the i-th call, repeating every 8 calls).
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "board_messages.h"
#include "common/resource_map.h"
#include "dialog_fuzz_support.h"
#include "fake_clock.h"
#include "fake_poster.h"
#include "fake_view.h"
#include "dialog/tirm_dialog.h"

namespace {

using fuzzsupport::ExactCopy;
using fuzzsupport::FuzzAppIOCtl;

// A resource-map message from a few bytes: board, header or entry, count, and the entry's bytes;
// plain random bytes rarely pass the classification.
std::vector<uint8_t> ResourceMapFrom(const uint8_t* data, size_t size) {
    if (size < 3) return {};
    uint32_t board = data[0] & 0xF;
    if (data[1] & 1) return ResMapHeader(board, data[2] & 0x1F, static_cast<uint8_t>(data[1] | 1));
    ResourceEntry entry;
    std::memcpy(entry.bytes, data + 3, std::min<size_t>(size - 3, kResourceEntrySize));
    // Mostly the known types, so that boards, mezzanines and channels appear.
    static constexpr uint16_t kTypes[] = {0x1114, kEntryTypeMezzanine, kEntryTypeChannel, kEntryTypeSkipped};
    if (data[2] & 0x80) WriteU16(entry.bytes + 4, kTypes[data[2] & 3]);
    if ((data[2] & 0xC0) == 0xC0) WriteU16(entry.bytes + 8, kMezzanineTirm8);
    std::vector<uint8_t> message = ResMapEntry(board, entry);
    if (data[2] & 0x40) message.resize(16 + (data[1] >> 1) % 20);  // a short one
    return message;
}

class Session {
  public:
    Session() {
        DialogServices services;
        services.pAppIOCtl = &FuzzAppIOCtl;
        services.view = &view_;
        services.poster = &poster_;
        services.clock = &clock_;
        services.resourceMapRequested = &requested_;
        services.inboundQueueBytes = 131072;  // small enough for an input to fill it
        dialog_ = std::make_unique<CTIRMDlg>(services);
    }

    void Offer(const uint8_t* data, size_t size) {
        auto copy = ExactCopy(data, size);
        uint32_t claimed = 0;
        dialog_->PostBoardMessage(copy.get(), static_cast<uint32_t>(size), &claimed);
        dialog_->OnBoardMessages();
    }

    void Handle(const uint8_t* data, size_t size) {
        auto copy = ExactCopy(data, size);
        switch (ClassifyQueuedMessage(copy.get(), size)) {
            case QueuedClass::ResourceMap:
                dialog_->OnResourceMap(copy.get(), static_cast<uint32_t>(size));
                break;
            case QueuedClass::Tirm:
                dialog_->OnTirmMessage(copy.get(), static_cast<uint32_t>(size));
                break;
            case QueuedClass::Drop:
                break;
        }
    }

    void Act(const uint8_t* data, size_t size) {
        if (size < 2) return;
        switch (data[0] % 5) {
            case 0:
                dialog_->OnTreeClick(NthItem(data[1]), true);
                break;
            case 1:
                view_.answers.push_back(MessageAnswer::Yes);
                dialog_->OnTreeKeyDown(0x44, true, true);
                view_.answers.clear();
                break;
            case 2:
                dialog_->OnTimer(ChannelTimerId(data[1] & 0xF, data[1] >> 4));
                break;
            case 3:
                dialog_->ShowExchangeError();
                break;
            case 4:
                dialog_->OnTreeClick(NthItem(data[1]), false);
                break;
        }
    }

    void Close() { dialog_->OnCloseDlg(); }

  private:
    TreeNode* NthItem(uint32_t n) { return fuzzsupport::NthItem(*dialog_, n); }

    FakeClock clock_;
    FakeView view_{&clock_};
    FakePoster poster_;
    std::atomic<bool> requested_{false};
    std::unique_ptr<CTIRMDlg> dialog_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzzsupport::StartInput(data[0]);
    Session session;
    size_t at = 1;
    while (at + 3 <= size) {
        uint8_t kind = data[at];
        size_t length = std::min<size_t>(ReadU16(data + at + 1), size - at - 3);
        const uint8_t* record = data + at + 3;
        at += 3 + length;
        switch (kind % 4) {
            case 0:
                session.Offer(record, length);
                break;
            case 1:
                session.Handle(record, length);
                break;
            case 2: {
                std::vector<uint8_t> message = ResourceMapFrom(record, length);
                if (kind & 4)
                    session.Handle(message.data(), message.size());
                else
                    session.Offer(message.data(), message.size());
                break;
            }
            case 3:
                session.Act(record, length);
                break;
        }
    }
    if (data[0] & 1) session.Close();
    return 0;
}
