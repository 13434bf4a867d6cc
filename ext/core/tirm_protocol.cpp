// The TIRM commands to a channel and the channel's replies.
#include "common/tirm_message.h"
#include "tirm_dialog.h"

namespace {

// Every command the dialog sends fits easily: the longest payload is a ROM record.
constexpr size_t kCommandRoom = 1024;

}  // namespace

void CTIRMDlg::SendTirmCommand(ChannelRecord& channel, uint8_t code, uint8_t argument, uint16_t payloadLength,
                               const void* payload) {
    if (!pAppIOCtl) return;
    if (payloadLength > kCommandRoom - kTirmHeaderSize || (payloadLength > 0 && !payload)) return;
    uint8_t message[kCommandRoom];
    uint32_t address = channel.AddressWord();
    uint16_t length = WriteTirmMessage(message, address, TirmCommandSource(address), code, argument, payload,
                                       payloadLength);
    uint32_t result = pAppIOCtl(channel.board, APPIOCTL_MES_TO_BOARD, message, length, nullptr, 0, nullptr);
    // While the dialog closes (the stop commands of its channels) there is nobody left to tell.
    if (result != 0 && !closed_)
        Ask("pAppIOCtl() завершился неудачно!", "Ошибка обмена", MessageIcon::None, MessageButtons::Ok);
}

// The replies (MEZROM and DATA) are handled with the calibration; until then they are dropped.
void CTIRMDlg::OnTirmMessage(const uint8_t* /*message*/, uint32_t /*length*/) {}
