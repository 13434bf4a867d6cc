// CTIRMDlg: construction, the intake on the host's callback thread, the resource-map request and
// the drain of the inbound queue on the dialog thread.
#include "tirm_dialog.h"

#include <cstring>

#include "common/board_message.h"
#include "common/resource_map.h"
#include "ext_log.h"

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
      pInbound(CreateQueue(kMessageQueueCapacity)) {
    nCurMez.fill(kMezzanineSlots);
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
    if (!room) return 3;
    std::memcpy(room, message, length);
    Commit(pInbound);
    if (services_.poster) services_.poster->Post(DialogEvent::BoardMessages);
    return 0;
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
    uint32_t length = 0;
    while (!closePending_) {
        const uint8_t* message = Front(pInbound, &length);
        if (!message) break;
        switch (ClassifyQueuedMessage(message, length)) {
            case QueuedClass::ResourceMap:
                OnResourceMap(message, length);
                break;
            case QueuedClass::Tirm:
                OnTirmMessage(message, length);
                break;
            case QueuedClass::Drop:
                break;
        }
        Pop(pInbound);
    }
    draining_ = false;
    return 0;
}

MessageAnswer CTIRMDlg::Ask(const std::string& text, const std::string& caption, MessageIcon icon,
                            MessageButtons buttons) {
    MessageAnswer answer = View().ShowMessage(text, caption, icon, buttons);
    return closePending_ ? NegativeAnswer(buttons) : answer;
}
