// CTIRMDlg: construction, the intake on the host's callback thread, the resource-map request and
// the drain of the inbound queue on the dialog thread.
#include "dialog/tirm_dialog.h"

#include <algorithm>
#include <cstring>

#include "common/board_message.h"
#include "common/resource_map.h"
#include "common/tirm_message.h"
#include "plugin/ext_log.h"

namespace {

// Set once the request has reached the host; never cleared while the library stays loaded.
std::atomic<bool> g_resourceMapRequested{false};

constexpr const char* kExchangeErrorText = "pAppIOCtl() завершился неудачно!";
constexpr const char* kExchangeErrorCaption = "Ошибка обмена";

}  // namespace

CTIRMDlg::CTIRMDlg(const DialogServices& services)
    : services_(services),
      clock_(services.clock ? *services.clock : SystemDialogClock()),
      pAppIOCtl(services.pAppIOCtl),
      pInbound(CreateQueue(services.inboundQueueBytes ? services.inboundQueueBytes : kInboundQueueBytes)),
      refusedOf_(new uint32_t[kBoards * kChannelAddresses]()) {
    nCurMez.fill(kMezzanineSlots);
    RepairRomImage();
}

CTIRMDlg::~CTIRMDlg() {
    // The records and items go with the tree; a dialog ended by OnCloseDlg has removed them.
    topLevel_.clear();
    DestroyQueue(pInbound);
}

int32_t CTIRMDlg::PostBoardMessage(const uint8_t* message, uint32_t length, uint32_t* claimed) {
    if (claimed) *claimed = 0;
    if (!message || length < kMessageHeaderSize) return 1;
    if (!pInbound) return 5;
    SendResMapRequest();
    switch (ClassifyOfferedMessage(message, length)) {
        case OfferClass::QueueAndClaim:
            if (claimed) *claimed = 1;
            break;
        case OfferClass::QueueOnly:
            break;
        default:
            return 0;
    }
    uint8_t* room = Reserve(pInbound, length);
    if (!room) {
        NoteRefused(message);
        return 3;
    }
    std::memcpy(room, message, length);
    // Counted before it becomes visible: a stream that starts meanwhile takes it for an older one.
    queuedMessages_.fetch_add(1, std::memory_order_relaxed);
    Commit(pInbound);
    // One post wakes the dialog thread for everything queued until its drain finds the queue
    // empty; the drain takes the flag down before it looks for the last time. While a look of
    // its own is due (messages kept coming) the flag stays up and nothing is posted.
    if (!drainPosted_.exchange(true, std::memory_order_acq_rel)) PostDrain();
    return 0;
}

void CTIRMDlg::PostDrain() {
    if (services_.poster) services_.poster->Post(DialogEvent::BoardMessages);
}

// Runs on the callback thread: a lost TIRM message is counted for the channel it came from.
void CTIRMDlg::NoteRefused(const uint8_t* message) {
    const BoardAddress source = MessageSource(message);
    const uint32_t address = TirmChannelAddress(source.word);
    if (MessageFormat(message) != kFormatTirm || address >= kChannelAddresses) return;
    RefusedOf(source.Board(), address).fetch_add(1, std::memory_order_relaxed);
    refusedTotal_.fetch_add(1, std::memory_order_release);
}

// The refused messages of each channel go into its record: its status says its recording has
// gaps.
void CTIRMDlg::TakeRefusals() {
    const uint32_t total = refusedTotal_.load(std::memory_order_acquire);
    if (total == refusedTaken_) return;
    refusedTaken_ = total;
    for (uint32_t board = 0; board < kBoards; ++board) {
        for (uint32_t address = 0; address < kChannelAddresses; ++address) {
            const uint32_t lost = RefusedOf(board, address).exchange(0, std::memory_order_relaxed);
            if (lost == 0) continue;
            TreeNode* item = TableItem(board, address);
            if (ChannelRecord* channel = GetChannelRecord(item)) {
                channel->lostMessages += lost;
                channel->lostEver += lost;
                RedrawItem(item);
            }
        }
    }
}

uint32_t CTIRMDlg::LostSoFar(const ChannelRecord& channel) const {
    const uint32_t address = TirmChannelAddress(channel.AddressWord());
    if (channel.board >= kBoards || address >= kChannelAddresses) return channel.lostEver;
    return channel.lostEver + RefusedOf(channel.board, address).load(std::memory_order_relaxed);
}

void CTIRMDlg::SendResMapRequest() {
    std::atomic<bool>& requested =
        services_.resourceMapRequested ? *services_.resourceMapRequested : g_resourceMapRequested;
    if (requested.load(std::memory_order_acquire)) return;
    ExtLogString(EXT_LOG_WARN, 177, kDlgFile, "SendResMapRequest()!");
    if (!pAppIOCtl) return;
    uint8_t request[kResourceMapRequestSize];
    WriteResourceMapRequest(request);
    if (pAppIOCtl(0, APPIOCTL_MES_TO_BOARD, request, sizeof request, nullptr, 0, nullptr) == 0) {
        requested.store(true, std::memory_order_release);
        return;
    }
    // The box waits for the operator on the dialog thread: the callback thread delivers every
    // board's messages and must not stop for it. The next board message tries again.
    if (!exchangeErrorPending_.exchange(true) && services_.poster)
        services_.poster->Post(DialogEvent::ExchangeErrorMessage);
}

void CTIRMDlg::ShowExchangeError() {
    HandlerScope scope(*this);
    if (!closed_) Ask(kExchangeErrorText, kExchangeErrorCaption, MessageIcon::None, MessageButtons::Ok);
    exchangeErrorPending_.store(false);
}

int CTIRMDlg::OnBoardMessages() {
    HandlerScope scope(*this);
    // A message box of an earlier message may run the view's loop, which posts this again; the
    // drain that is already running takes the messages in order.
    if (closed_ || draining_ || !pInbound) return 0;
    draining_ = true;
    TakeRefusals();
    // The step line's tally stays right through this drain when it was right before it and
    // nothing but DATA changes a channel meanwhile.
    const uint64_t entered = handlersEntered_;
    bool tallyKept = stepTallyAt_ != 0 && stepTallyAt_ + 1 == entered;
    uint32_t length = 0;
    uint32_t handled = 0;
    const uint64_t began = clock_.Milliseconds();
    while (!closePending_) {
        const uint8_t* message = Front(pInbound, &length);
        if (!message) {
            // While messages keep coming the thread looks again shortly on its own timer and
            // the intake, seeing a look due, does not wake it for every message.
            if (handled != 0 && services_.poster) {
                services_.poster->PostAfter(DialogEvent::BoardMessages, kDrainAgainMs);
                break;
            }
            // From here on the intake posts again; what it queued before is looked for once more.
            if (!drainPosted_.exchange(false, std::memory_order_acq_rel)) break;
            continue;
        }
        if (handled++ == kDrainBatch || (handled > 1 && clock_.Milliseconds() - began >= kDrainBudgetMs)) {
            drainPosted_.store(true, std::memory_order_release);
            PostDrain();
            break;
        }
        dispatchedMessage_ = drainedMessages_++;
        if (tallyKept)
            TrackedDispatch(message, length, tallyKept);
        else
            Dispatch(message, length);
        Pop(pInbound);
    }
    draining_ = false;
    if (tallyKept && handlersEntered_ == entered) stepTallyAt_ = entered;
    if (!closed_) ReportTreeReady();
    return 0;
}

void CTIRMDlg::Dispatch(const uint8_t* message, uint32_t length) {
    switch (ClassifyQueuedMessage(message, length)) {
        case QueuedClass::ResourceMap:
            OnResourceMap(message, length);
            break;
        case QueuedClass::Tirm:
            NoteRomReply(message, length);
            OnTirmMessage(message, length);
            break;
        case QueuedClass::Drop:
            break;
    }
}

// A DATA reply changes its own channel only: its share of the step line is taken out before and
// put in again after. Anything else leaves the tally to be counted anew.
void CTIRMDlg::TrackedDispatch(const uint8_t* message, uint32_t length, bool& tallyKept) {
    const bool data = ClassifyQueuedMessage(message, length) == QueuedClass::Tirm &&
                      std::min<uint32_t>(length, MessageLength(message)) > kTirmCodeOffset && TirmCode(message) == TIRM_MSG_DATA;
    if (!data) {
        tallyKept = false;
        return Dispatch(message, length);
    }
    const uint32_t source = MessageSource(message).word;
    TreeNode* item = FindChannelItem(source);
    const ChannelRecord* channel = GetChannelRecord(item);
    const StepShare before = channel ? StepShareOf(*channel) : StepShare{};
    const uint64_t entered = handlersEntered_;
    Dispatch(message, length);
    // A message box of a refused command may have let other handlers run.
    if (handlersEntered_ != entered || FindChannelItem(source) != item) {
        tallyKept = false;
        return;
    }
    if (channel) stepTally_.Change(before, StepShareOf(*channel));
}

void CTIRMDlg::RecountStepTally() const {
    stepTally_.Clear();
    ForEachFiledChannel([this](const ChannelRecord& channel) { stepTally_.Add(StepShareOf(channel)); });
    stepTallyAt_ = handlersEntered_;
    ++stepRecounts_;
}

MessageAnswer CTIRMDlg::Ask(const std::string& text, const std::string& caption, MessageIcon icon,
                            MessageButtons buttons) {
    MessageAnswer answer = View().ShowMessage(text, caption, icon, buttons);
    return closePending_ ? NegativeAnswer(buttons) : answer;
}
