/*
 * Produces the board's debug texts while a host link is up. OnLinkUp sends the boot texts on the
 * first link and sets the times for heartbeat and flood; OnDeadline sends what is due and sets the
 * next time, and NextDeadline reports the earlier of the two. OnLinkDown clears both times but
 * keeps the counters, so a flood that was broken off goes on at a later link.
 */
#include "firmware/debug_text_module.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/board_message.h"
#include "firmware/debug_text.h"

namespace boardsim {

namespace {

std::string Format(const char* format, auto... args) {
    // Longer text is cut to 511 characters.
    char buf[512];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

const char* CpuName(uint32_t cpu) {
    switch (cpu) {
        case 1:
            return "TMS6713";
        case 2:
            return "TMS6412";
        case 3:
            return "TMS6424";
        default:
            return "TMS????";
    }
}

// Joins the names of the set bits with blanks: 0x5 gives "testsdram skipcheckleveltime". Bits
// without a name are left out, so "none" also stands for a value with unnamed bits alone.
std::string FlagNames(uint32_t flags) {
    static const std::pair<uint32_t, const char*> kNames[] = {
        {0x00000001, "testsdram"},  {0x00000002, "zerosdram"},        {0x00000004, "skipcheckleveltime"},
        {0x00000008, "skipassert"}, {0x00000010, "skipzerofillvars"}, {0x20000000, "waitrestart"},
        {0x40000000, "syncbywdt"},  {0x80000000, "startfromflash"}};
    std::string names;
    for (const auto& [bit, name] : kNames) {
        if (flags & bit) {
            if (!names.empty()) names += ' ';
            names += name;
        }
    }
    return names.empty() ? "none" : names;
}

SimTime After(SimTime t, uint32_t ms) {
    return t + std::chrono::milliseconds(ms);
}

}  // namespace

uint32_t DebugTextModule::ModuleId() const {
    return MODULE_DEBUGTEXT;
}

void DebugTextModule::SendBootSequence(FirmwareContext& ctx, SimTime now) {
    const ProgramInfo& p = ctx.Program();
    SimTime boot = ctx.BootTime();
    // The texts were written while the board booted; a link opened sooner than the boot took
    // sees them no later than now.
    auto at = [&](uint32_t us) { return std::min(boot + std::chrono::microseconds(us), now); };
    // The delays are multiples of 125 us, which is one unit of the time field in a debug text: 125
    // is unit 1 after boot, 2125 is unit 17.
    ctx.Text(at(125), LEVEL_INFO, CTX_RESET, "boot.c", 41,
             Format("Firmware '%s' started from %s on %s, entry 0x%08X", p.name.c_str(), p.origin.c_str(),
                    CpuName(p.cpuType), p.entryPoint));
    if (BoardMemory* m = ctx.Memory())
        ctx.Text(at(250), LEVEL_DEBUG, CTX_RESET, "boot.c", 58,
                 Format("L2 256 KiB at 0x00000000, exchange buffer at 0x%08X, %u bytes", m->BufferAddr(),
                        m->BufferSize()));
    ctx.Text(at(500), LEVEL_INFO, CTX_MAIN, "main.c", 112,
             Format("Load flags 0x%08X (%s)", p.loadFlags, FlagNames(p.loadFlags).c_str()));
    // This text depends on the load flag alone; no memory is tested here.
    if (p.loadFlags & 0x1) ctx.Text(at(1500), LEVEL_INFO, CTX_MAIN, "sdram.c", 27, "SDRAM test passed");
    ctx.Text(at(2000), LEVEL_DEBUG, CTX_RTM, "rtm.c", 77, "Real-time monitor running, 4 tasks");
    ctx.Text(at(2125), LEVEL_WARN, CTX_10MS, "timer.c", 203, "10 ms timer started 3 ticks late");
    ctx.Text(at(2250), LEVEL_DEBUG, CTX_125US, "adc.c", 19, "125 us sampling interrupt armed");
    ctx.Text(at(2500), LEVEL_INFO, CTX_MAIN, "main.c", 140, "Ready");
}

void DebugTextModule::OnLinkUp(FirmwareContext& ctx, SimTime now, bool first) {
    linked_ = true;
    if (first) SendBootSequence(ctx, now);
    ctx.Text(now, LEVEL_INFO, CTX_HPI, "link.c", 64, first ? "Host link up" : "Host link up again");
    uint32_t period = ctx.HeartbeatMs();
    // Cleared first, so that a period of 0 leaves the heartbeat off.
    nextHeartbeat_.reset();
    if (period > 0) nextHeartbeat_ = After(now, period);
    nextFlood_.reset();
    // Just a first link starts the flood again. If 40 of 100 texts were sent before the link went
    // down, the next link carries on with number 41.
    if (first) flooded_ = 0;
    if (flooded_ < ctx.Behaviour().floodCount) nextFlood_ = now;
}

void DebugTextModule::OnLinkDown(FirmwareContext&) {
    linked_ = false;
    nextHeartbeat_.reset();
    nextFlood_.reset();
}

void DebugTextModule::OnMessage(FirmwareContext& ctx, SimTime now, const uint8_t* message, size_t size) {
    if (!linked_) return;
    // The message must hold at least its header, since the subtraction is unsigned. The text need
    // not end in a zero: it runs to the first zero or to the end of the message.
    std::string text(reinterpret_cast<const char*>(message) + kMessageHeaderSize, size - kMessageHeaderSize);
    text = text.substr(0, text.find('\0'));
    ctx.Text(now, LEVEL_INFO, CTX_HPI, "debug.c", 88, "Host says: " + text.substr(0, 200));
}

std::optional<SimTime> DebugTextModule::NextDeadline() const {
    if (nextHeartbeat_ && nextFlood_) return std::min(*nextHeartbeat_, *nextFlood_);
    return nextHeartbeat_ ? nextHeartbeat_ : nextFlood_;
}

void DebugTextModule::OnDeadline(FirmwareContext& ctx, SimTime now) {
    if (nextHeartbeat_ && *nextHeartbeat_ <= now) {
        // Not set back by a new link, so the numbering runs on across links.
        ++heartbeats_;
        auto up = std::chrono::duration_cast<std::chrono::milliseconds>(now - ctx.BootTime()).count();
        ctx.Text(now, LEVEL_INFO, CTX_10MS, "main.c", 200,
                 Format("Heartbeat %u, up %llu ms", heartbeats_, static_cast<unsigned long long>(up)));
        // Keep the period without drifting, but never fire twice for one late wake-up.
        SimTime next = After(*nextHeartbeat_, ctx.HeartbeatMs());
        // With a period of 1000 ms and a heartbeat due at 5000, a wake-up at 5020 sets the next to
        // 6000. A wake-up at 6300 has already missed 6000 and sets it to 7300.
        nextHeartbeat_ = next > now ? next : After(now, ctx.HeartbeatMs());
    }
    if (nextFlood_ && *nextFlood_ <= now) {
        const BoardBehaviour& b = ctx.Behaviour();
        // Ends at the burst size or the total, whichever comes first: a count of 10 with a burst
        // of 4 sends 4, 4 and 2.
        for (uint32_t i = 0; i < b.floodBurst && flooded_ < b.floodCount; ++i) {
            ++flooded_;
            std::string text = Format("Flood %u of %u ", flooded_, b.floodCount);
            // Brings the text to exactly floodTextBytes together with the cut below. "Flood 1 of
            // 10 " has 14 characters, so a size of 20 adds six stars and a size of 5 leaves
            // "Flood".
            if (text.size() < b.floodTextBytes) text.append(b.floodTextBytes - text.size(), '*');
            ctx.Text(now, LEVEL_DEBUG, CTX_125US, "flood.c", 12, text.substr(0, b.floodTextBytes));
        }
        // Stays empty once the count is reached, which ends the flood.
        nextFlood_.reset();
        if (flooded_ < b.floodCount) nextFlood_ = After(now, b.floodPeriodMs);
    }
}

}  // namespace boardsim
