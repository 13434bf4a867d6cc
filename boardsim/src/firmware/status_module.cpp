/*
 * Sends a paced series of reports, and one extra report for each message that arrives while
 * linked. OnLinkUp arms next_, and OnDeadline sends and rearms it until sent_ reaches the bench's
 * count. OnLinkDown disarms it.
 */
#include "firmware/status_module.h"

#include "common/board_message.h"

namespace boardsim {

void StatusModule::SendReport(FirmwareContext& ctx, SimTime now, uint32_t bytes) {
    // The header and the two words written below fill 20 bytes, so a smaller count would overrun
    // the vector.
    if (bytes < 20) bytes = 20;
    std::vector<uint8_t> m(bytes, 0);
    uint32_t source = BoardAddress::Make(0, ctx.Core(), MODULE_STATUS, 0).word;
    WriteMessageHeader(m.data(), static_cast<uint16_t>(bytes), 0, 0, kStatusDestination, source);
    ++number_;
    WriteU32(m.data() + 12, 0x00010000u | (number_ & 0xFFFF));
    WriteU32(m.data() + 16, ctx.Clock8(now));
    for (uint32_t i = 20; i < bytes; ++i) m[i] = static_cast<uint8_t>(i - 20);
    ctx.Send(std::move(m));
}

void StatusModule::OnLinkUp(FirmwareContext& ctx, SimTime now, bool first) {
    linked_ = true;
    // A reconnect keeps sent_, so the series resumes where it stopped.
    if (first) sent_ = 0;
    next_.reset();
    if (sent_ < ctx.Behaviour().otherMessages) next_ = now;
}

void StatusModule::OnLinkDown(FirmwareContext&) {
    linked_ = false;
    next_.reset();
}

void StatusModule::OnMessage(FirmwareContext& ctx, SimTime now, const uint8_t*, size_t) {
    // Leaves sent_ alone, so answers do not shorten the series.
    if (linked_) SendReport(ctx, now, 24);
}

void StatusModule::OnDeadline(FirmwareContext& ctx, SimTime now) {
    const BoardBehaviour& b = ctx.Behaviour();
    next_.reset();
    if (!linked_ || sent_ >= b.otherMessages) return;
    ++sent_;
    SendReport(ctx, now, b.otherBytes);
    if (sent_ < b.otherMessages) next_ = now + std::chrono::milliseconds(b.otherPeriodMs);
}

}  // namespace boardsim
