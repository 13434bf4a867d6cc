// The configurable test extension. Every call is recorded (see probe.h); the build gives each
// shared object its character through these definitions:
//   PROBE_DEFAULT_NAME     record name until the host sends one
//   PROBE_VERSION          answer to VEXOEXTDLLIOCTL_GET_VERSION
//   PROBE_CREATE_RESULT    result of VEXOEXTDLLIOCTL_CREATE (non-zero: the CREATE fails)
//   PROBE_CLAIM_ALL        claims every message it is offered
//   PROBE_HELLO_IN_CREATE  sends "hello from <name>" to board 0's debug module during CREATE
//   PROBE_HAMMER           threads call pAppIOCtl in a tight loop from CREATE until DESTROY
//   PROBE_CRASH_IN_DESTROY logs "crashing now" at DESTROY, then writes through a null pointer
// The plan file adds sends, hammer threads and a delay in each offer.
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "common/board_message.h"
#include "probe.h"

#ifndef PROBE_CREATE_RESULT
#define PROBE_CREATE_RESULT 0
#endif
#ifndef PROBE_VERSION
#define PROBE_VERSION 0x12030405
#endif

namespace {

#ifdef PROBE_CRASH_IN_DESTROY
// Read at run time, so that the compiler cannot see the null pointer and the store is made.
int* volatile g_nowhere = nullptr;

// A real fault: the undefined-behaviour sanitizer would end the process before the store.
__attribute__((noinline, no_sanitize("null"))) void WriteThroughNull() {
    *g_nowhere = 1;
}
#endif

probe::Probe g_probe(PROBE_DEFAULT_NAME, PROBE_VERSION);
probe::Plan g_plan;

std::atomic<int> g_inFlight{0};
std::atomic<bool> g_destroyed{false};
std::atomic<bool> g_inDestroy{false};  // a DESTROY is in progress

// Hammer threads and their counts of pAppIOCtl results (0, 1, 3, 5, anything else).
std::vector<std::thread> g_hammers;
std::atomic<bool> g_stopHammers{false};
std::array<std::atomic<uint64_t>, 5> g_results{};
std::atomic<bool> g_sawFull{false};

size_t ResultSlot(uint32_t r) {
    switch (r) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 3:
            return 2;
        case 5:
            return 3;
        default:
            return 4;
    }
}

void Hammer(uint32_t destination, uint32_t size) {
    std::vector<uint8_t> m = probe::BuildMessage(destination, size, "hammer");
    PFN_AppIOCtl app = g_probe.AppIOCtl();
    while (!g_stopHammers.load(std::memory_order_relaxed)) {
        uint32_t r =
            app(0, APPIOCTL_MES_TO_BOARD, m.data(), static_cast<uint32_t>(m.size()), nullptr, 0, nullptr);
        g_results[ResultSlot(r)].fetch_add(1, std::memory_order_relaxed);
        if (r == 3 && !g_sawFull.exchange(true)) g_probe.Record("first refusal: queue full");
    }
}

void StartHammers() {
#ifdef PROBE_HAMMER
    if (g_plan.hammerThreads == 0) {
        g_plan.hammerThreads = 4;
        g_plan.hammerDestination = 0x00130000;  // board 0, a module its firmware does not serve
    }
#endif
    for (uint32_t i = 0; i < g_plan.hammerThreads; ++i)
        g_hammers.emplace_back(Hammer, g_plan.hammerDestination, g_plan.hammerSize);
}

void StopHammers() {
    if (g_hammers.empty()) return;
    g_stopHammers = true;
    for (std::thread& t : g_hammers) t.join();
    uint64_t total = 0;
    for (auto& r : g_results) total += r.load();
    g_probe.Record(
        "hammer threads=" + std::to_string(g_hammers.size()) + " calls=" + std::to_string(total) +
        " r0=" + std::to_string(g_results[0].load()) + " r1=" + std::to_string(g_results[1].load()) +
        " r3=" + std::to_string(g_results[2].load()) + " r5=" + std::to_string(g_results[3].load()) +
        " rother=" + std::to_string(g_results[4].load()));
    g_hammers.clear();
}

int32_t OnMessage(void* in, uint32_t inSize, void* out, uint32_t outSize) {
    if (!in || inSize == 0 || (out && outSize < 4)) {
        g_probe.Record("refused message in=" + std::to_string(inSize) + " out=" + std::to_string(outSize));
        return 1;
    }
    const uint8_t* m = static_cast<const uint8_t*>(in);
    uint32_t flag = 0xFFFFFFFF;
    if (out) std::memcpy(&flag, out, sizeof flag);
    std::string line =
        probe::Describe(0, VEXOEXTDLLIOCTL_ONMESSAGE, inSize, outSize) + " flag=" + std::to_string(flag);
    if (inSize >= kMessageHeaderSize)
        line += " dst=" + probe::Hex32(ReadU32(m + 4)) + " src=" + probe::Hex32(ReadU32(m + 8));
    line += " hex=" + probe::Hex(m, inSize);
    g_probe.Record(line);
    if (g_plan.offerDelayUs) std::this_thread::sleep_for(std::chrono::microseconds(g_plan.offerDelayUs));
#ifdef PROBE_CLAIM_ALL
    if (out) {
        uint32_t claimed = 1;
        std::memcpy(out, &claimed, sizeof claimed);
    }
#endif
    return 0;
}

struct InFlight {
    InFlight() { depth = g_inFlight.fetch_add(1) + 1; }
    ~InFlight() { g_inFlight.fetch_sub(1); }
    int depth;
};

}  // namespace

PROBE_EXPORT int32_t VEXOExtIOCtl(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                                  uint32_t outSize, uint32_t* /*realOutSize*/) {
    InFlight inFlight;
    if (g_inDestroy.load()) g_probe.Record("OVERLAP " + probe::Describe(board, code, inSize, outSize));
    if (g_destroyed.load()) g_probe.Record("AFTER DESTROY " + probe::Describe(board, code, inSize, outSize));
    int32_t result = 0;
    if (g_probe.Common(board, code, in, inSize, out, outSize, result)) return result;
    switch (code) {
        case VEXOEXTDLLIOCTL_CREATE:
            g_destroyed = false;
            g_plan = g_probe.ReadPlan();
            g_probe.Log(3, "created");
#ifdef PROBE_HELLO_IN_CREATE
            {
                probe::PlannedSend hello;
                hello.when = "create";
                hello.destination = 0x00100000;  // board 0, debug-text module
                hello.text = "hello from " + g_probe.Name();
                g_plan.sends.insert(g_plan.sends.begin(), hello);
            }
#endif
            g_probe.SendPlanned(g_plan, "create", 0);
            StartHammers();
            return PROBE_CREATE_RESULT;
        case VEXOEXTDLLIOCTL_ONMESSAGE:
            return OnMessage(in, inSize, out, outSize);
        case VEXOEXTDLLIOCTL_DESTROY:
            g_inDestroy = true;
            if (inFlight.depth > 1) g_probe.Record("OVERLAP with DESTROY");
            StopHammers();
            g_probe.Record(probe::Describe(board, code, inSize, outSize));
            g_probe.Log(3, "destroyed");
#ifdef PROBE_CRASH_IN_DESTROY
            g_probe.Log(3, "crashing now");
            WriteThroughNull();
#endif
            g_destroyed = true;
            g_inDestroy = false;
            return 0;
        case VEXOEXTDLLIOCTL_ONSETNET: {
            std::string text =
                in ? std::string(static_cast<const char*>(in), strnlen(static_cast<const char*>(in), inSize))
                   : "";
            g_probe.Record(probe::Describe(board, code, inSize, outSize) + " text=" + text);
            return 0;
        }
        case VEXOEXTDLLIOCTL_ONCONNECT:
            g_probe.Record(probe::Describe(board, code, inSize, outSize));
            g_probe.SendPlanned(g_plan, "connect", board);
            return 0;
        default:
            g_probe.Record(probe::Describe(board, code, inSize, outSize));
            return 0;
    }
}
