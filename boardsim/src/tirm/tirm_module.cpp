/*
 * Connects the board's link to its TIRM channels. Link-up and incoming messages first make sure
 * the channels exist; a command is then checked for length, matched to a channel by address and
 * handed over. The channels do not wake themselves: NextDeadline reports the earliest due time
 * among them, rounded up to the tick, and OnDeadline then offers the time to every channel, each
 * of which decides whether it has anything due.
 */
#include "tirm/tirm_module.h"

#include <cstdio>
#include <string>

#include "common/resource_map.h"
#include "common/tirm_message.h"
#include "firmware/debug_text.h"
#include "tirm/resource_map_messages.h"

namespace boardsim {

uint32_t TirmModule::ModuleId() const {
    return MODULE_TIRM;
}

void TirmModule::SetUp(FirmwareContext& ctx) {
    if (setUp_) return;
    // Set before the board check, so a board number out of range is not tried again and simply has
    // no channels.
    setUp_ = true;
    const TirmBench& bench = ctx.Tirm();
    uint32_t board = ctx.BoardIndex();
    if (board >= VEXO_MAX_BOARDS) return;
    // The channels keep a plain pointer to it, so it is made first; being declared before
    // channels_, it is also destroyed after them.
    reference_ = std::make_unique<BenchReference>(bench.script);
    for (const auto& item : bench.boards[board].map) {
        if (item.kind != TirmMapItem::Kind::Channel) continue;
        MezRomRecord rom = ctx.TirmRoms().Read(board, item.channel);
        channels_.push_back(std::make_unique<TirmChannel>(bench, board, ctx.Core(), item.channel, rom, reference_.get()));
    }
}

void TirmModule::SendMap(FirmwareContext& ctx) {
    uint32_t board = ctx.BoardIndex();
    if (board >= VEXO_MAX_BOARDS) return;
    for (auto& m : ResourceMapMessages(ctx.Tirm().boards[board].map, board, ctx.Core()))
        ctx.Send(std::move(m));
}

void TirmModule::OnLinkUp(FirmwareContext& ctx, SimTime now, bool first) {
    SetUp(ctx);
    const MezRomStore& roms = ctx.TirmRoms();
    if (first && !channels_.empty() && !roms.Problem().empty())
        ctx.Text(
            now, LEVEL_WARN, CTX_MAIN, "mezrom.c", 52,
            "TIRM ROM file damaged, records read as erased and written to memory only: " + roms.Problem());
    SendMap(ctx);
}

void TirmModule::OnLinkDown(FirmwareContext&) {
    // The streams end without a report to the reference source; ROM records and script positions
    // carry over to the next link.
    for (auto& c : channels_) c->StopStream();
}

TirmChannel* TirmModule::FindChannel(uint16_t address) {
    for (auto& c : channels_)
        if (c->Address() == address) return c.get();
    return nullptr;
}

void TirmModule::OnMessage(FirmwareContext& ctx, SimTime now, const uint8_t* message, size_t size) {
    SetUp(ctx);
    if (MessageFormat(message) == kFormatTirm) return OnCommand(ctx, now, message, size);
    if (MessageFormat(message) == kFormatOther && size >= kCodeWordMessageSize &&
        MessageCodeWord(message).word == kResourceMapRequestCodeWord)
        return SendMap(ctx);
    char text[160];
    std::snprintf(text, sizeof text, "TIRM: message of format 0x%02X, %u bytes, not understood",
                  MessageFormat(message), static_cast<unsigned>(size));
    ctx.Text(now, LEVEL_WARN, CTX_HPI, "tirm.c", 71, text);
}

void TirmModule::OnCommand(FirmwareContext& ctx, SimTime now, const uint8_t* message, size_t size) {
    char text[160];
    uint32_t destination = MessageDestination(message).word;
    // The header size is tested first: only then can the payload length be read and the
    // subtraction not wrap below zero. Bytes beyond the payload are accepted.
    if (size < kTirmHeaderSize || TirmPayloadLength(message) > size - kTirmHeaderSize) {
        std::snprintf(text, sizeof text, "TIRM: command to 0x%08X of %u bytes cut short (payload length %u)",
                      destination, static_cast<unsigned>(size),
                      size >= kTirmHeaderSize ? TirmPayloadLength(message) : 0u);
        ctx.Text(now, LEVEL_WARN, CTX_HPI, "tirm.c", 81, text);
        return;
    }
    TirmChannel* channel = FindChannel(static_cast<uint16_t>(TirmChannelAddress(destination)));
    if (!channel) {
        std::snprintf(text, sizeof text, "TIRM: command %u to 0x%08X: no channel at that address",
                      TirmCode(message), destination);
        ctx.Text(now, LEVEL_WARN, CTX_HPI, "tirm.c", 88, text);
        return;
    }
    channel->Command(ctx, ctx.TirmRoms(), now, message);
}

std::optional<SimTime> TirmModule::NextDeadline() const {
    std::optional<SimTime> next;
    for (const auto& c : channels_) {
        auto d = c->NextDeadline();
        if (d && (!next || *d < *next)) next = d;
    }
    if (!next) return next;
    // Up to the next tick of the clock's own grid, the same for every board.
    const auto sinceEpoch = next->time_since_epoch();
    const auto tick = std::chrono::duration_cast<SimClock::duration>(kSendTick);
    // Rounds up: a message due at 28 ms goes out at 32, one due at 24 stays at 24. Rounding down
    // would wake the board before the frames are due, and Advance would send nothing.
    const auto ticks = (sinceEpoch + tick - SimClock::duration(1)) / tick;
    return SimTime(ticks * tick);
}

void TirmModule::OnDeadline(FirmwareContext& ctx, SimTime now) {
    // A wake-up after the tick itself (the board busy, the machine loaded) is still on time.
    const auto onTime = std::chrono::duration_cast<SimClock::duration>(2 * kSendTick);
    // The allowance is 16 ms: frames due at 28 ms, with their tick at 32, still count as on time
    // at 43 ms but as late at 44.
    for (auto& c : channels_) c->Advance(ctx, now, onTime);
}

}  // namespace boardsim
