// The erase question: it names how many checked channels would lose their coefficients, and
// the view makes No its default answer, so that an Enter pressed by habit erases nothing.
#include "dialog/tirm_dialog.h"

namespace {

constexpr const char* kEraseQuestionText =
    "Вы уверены, что хотите СТЕРЕТЬ калибровочные коэффициенты ВСЕХ ВЫБРАННЫХ каналов???";

}  // namespace

std::string EraseQuestion(uint32_t channels) {
    return std::string(kEraseQuestionText) +
           "\n\nБудут стёрты коэффициенты каналов: " + std::to_string(channels);
}

uint32_t CTIRMDlg::CheckedChannels() {
    uint32_t checked = 0;
    for (const ChannelSlot& slot : ChannelSlots())
        if (View().ItemCheck(slot.item)) ++checked;
    return checked;
}

MessageAnswer CTIRMDlg::AskCautiously(const std::string& text, const std::string& caption) {
    MessageAnswer answer =
        View().ShowCautiousMessage(text, caption, MessageIcon::Question, MessageButtons::YesNo);
    return closePending_ ? MessageAnswer::No : answer;
}
