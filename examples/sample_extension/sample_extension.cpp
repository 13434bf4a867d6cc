// SampleExt: the smallest useful vexoio extension, to copy when you write your own.
//
// What it does:
//   - logs through the host's functions, every line starting with the name the host gave it;
//   - reports each board event the host tells it about (PCI list, attach, load, connect, ...);
//   - counts the board messages it is offered, without claiming them, so the host still logs
//     them; the counts are reported when the extension is destroyed;
//   - sends one message to board 0 when it is created, and one each time a board connects.
//
// How to try it: copy SampleExt.dll into the "vexoextdlls" directory beside vexoio and start
// vexoio with a board. The guide (extensions.txt in the SDK, docs/extensions.md in the source
// tree) explains the interface in full.
//
// The rules that matter most, in short:
//   - Export exactly one function, VEXOExtIOCtl, with C linkage (see the build file).
//   - Every call returns a result: 0 success, 1 bad arguments, 3 no resource, 4 wrong state.
//   - ONMESSAGE comes on the library's thread: look at the message or copy it, never block.
//   - pAppIOCtl may be called from any thread from CREATE until DESTROY returns; threads of
//     your own must be stopped and joined in DESTROY.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/ext_ioctl.h"
#include "common/ext_message.h"
#include "common/printf_check.h"

namespace {

// Shown by the host as [1.0.00.0001].
constexpr uint32_t kVersion = 0x10000001;

// The host's services. They are handed over on the host's main thread before CREATE, and the
// host publishes the extension to its other threads only afterwards, so plain variables do.
PFN_LogString g_logString = nullptr;
PFN_AppIOCtl g_appIOCtl = nullptr;
char g_name[260] = "SampleExt";

// Written on the library's threads, read on the main thread: atomics.
constexpr uint32_t kBoards = 16;
std::atomic<uint32_t> g_messages[kBoards] = {};
std::atomic<uint32_t> g_otherMessages{0};
std::atomic<bool> g_created{false};
std::atomic<bool> g_helloPending{false};  // the hello of CREATE could not be queued yet

constexpr int kInfo = 3;
constexpr int kWarn = 2;

// One log line "<name>: <text>" with the caller's source line. Safe on any thread: the text
// is built on the caller's stack.
void Log(int level, int line, const char* format, ...) VEXO_PRINTF_CHECK(3, 4);
void Log(int level, int line, const char* format, ...) {
    if (!g_logString) return;
    char text[512];
    int n = std::snprintf(text, sizeof text, "%s: ", g_name);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + n, sizeof text - n, format, args);
    va_end(args);
    // The host shows the file name after the last backslash: "SampleExt".
    g_logString(level, line, ".\\SampleExt", text);
}

#define SAMPLE_LOG(level, ...) Log((level), __LINE__, __VA_ARGS__)

// Queues a short text message for board 0's debug module (module 0x10). The host routes a
// message by the board bits (28..31) of its destination word, not by the board argument.
uint32_t SendToBoard0(const char* text) {
    if (!g_appIOCtl) return 5;
    uint8_t message[64] = {};
    size_t textLength = std::strlen(text);
    if (textLength > sizeof message - VEXO_MESSAGE_HEADER_SIZE - 1)
        textLength = sizeof message - VEXO_MESSAGE_HEADER_SIZE - 1;
    uint16_t length = static_cast<uint16_t>(VEXO_MESSAGE_HEADER_SIZE + textLength + 1);
    uint32_t destination = VexoAddress(0, 0, VEXO_MODULE_DEBUGTEXT, 0);
    uint32_t source = VexoAddress(0, VEXO_NODE_HOST, 0, 0);
    VexoWriteMessageHeader(message, length, 0, 0, destination, source);
    std::memcpy(message + VEXO_MESSAGE_HEADER_SIZE, text, textLength);
    // The host copies the message before it returns: the buffer may live on the stack.
    return g_appIOCtl(0, APPIOCTL_MES_TO_BOARD, message, length, nullptr, 0, nullptr);
}

void SendHello() {
    uint32_t r = SendToBoard0("hello from the sample extension");
    // 5: the host's queue does not exist yet. That happens during CREATE of the first
    // extension loaded; the sample tries again at the next event.
    g_helloPending.store(r == 5);
    if (r == 0)
        SAMPLE_LOG(kInfo, "hello queued for board 0");
    else if (r != 5)
        SAMPLE_LOG(kWarn, "hello for board 0 refused, pAppIOCtl returned %u", r);
}

const char* EventName(uint32_t code) {
    switch (code) {
        case VEXOEXTDLLIOCTL_ONPCILIST:
            return "PCI board list read";
        case VEXOEXTDLLIOCTL_ONSETPCI:
            return "attached (PCI)";
        case VEXOEXTDLLIOCTL_ONSETNET:
            return "attached (network)";
        case VEXOEXTDLLIOCTL_ONRESET:
            return "reset";
        case VEXOEXTDLLIOCTL_ONLOAD:
            return "loaded";
        case VEXOEXTDLLIOCTL_ONCONNECT:
            return "connected";
        case VEXOEXTDLLIOCTL_ONDISCONNECT:
            return "disconnected";
        case VEXOEXTDLLIOCTL_ONERRORFROMBOARD:
            return "reported an error";
        case VEXOEXTDLLIOCTL_ONSTARTBOARDSINTS:
            return "interrupts started";
        case VEXOEXTDLLIOCTL_ONSTOPBOARDSINTS:
            return "interrupts stopped";
        case VEXOEXTDLLIOCTL_ONGETNUMBER:
            return "number read";
        default:
            return nullptr;
    }
}

// A result record starts with five words; all zero means the request succeeded.
bool ResultFailed(const void* in, uint32_t inSize) {
    if (!in || inSize < 20) return false;
    uint32_t words[5];
    std::memcpy(words, in, sizeof words);
    return (words[0] | words[1] | words[2] | words[3] | words[4]) != 0;
}

void OnBoardEvent(uint32_t board, uint32_t code, const void* in, uint32_t inSize) {
    const char* name = EventName(code);
    if (!name) return;  // a code this extension does not know: ignore it
    if (code == VEXOEXTDLLIOCTL_ONPCILIST) {
        SAMPLE_LOG(kInfo, "%s", name);
    } else if (code == VEXOEXTDLLIOCTL_ONSETNET && in && inSize > 0) {
        // The address text, zero-terminated within inSize.
        int n = static_cast<int>(strnlen(static_cast<const char*>(in), inSize));
        SAMPLE_LOG(kInfo, "board %u %s at %.*s", board, name, n, static_cast<const char*>(in));
    } else {
        SAMPLE_LOG(kInfo, "board %u %s%s", board, name, ResultFailed(in, inSize) ? " (failed)" : "");
    }
    if (g_helloPending.exchange(false)) SendHello();
    if (code == VEXOEXTDLLIOCTL_ONCONNECT && !ResultFailed(in, inSize)) {
        char text[48];
        std::snprintf(text, sizeof text, "board %u connected", board);
        uint32_t r = SendToBoard0(text);
        if (r != 0) SAMPLE_LOG(kWarn, "message for board 0 refused, pAppIOCtl returned %u", r);
    }
}

// Called on the library's thread for every board message. Copy what you need and return;
// never wait here. This sample only counts.
int32_t OnMessage(const void* in, uint32_t inSize, void* out, uint32_t outSize) {
    if (!in || inSize == 0 || (out && outSize < 4)) return 1;
    if (inSize >= VEXO_MESSAGE_HEADER_SIZE) {
        // The host has written the receiving board into the source word.
        uint32_t board = VexoAddressBoard(VexoMessageSource(static_cast<const uint8_t*>(in)));
        g_messages[board].fetch_add(1, std::memory_order_relaxed);
    } else {
        g_otherMessages.fetch_add(1, std::memory_order_relaxed);
    }
    // Writing 1 to *out would claim the message: no extension after this one would see it and
    // the host would not log it. The sample leaves the flag as the host set it (0).
    return 0;
}

void ReportCounts() {
    for (uint32_t b = 0; b < kBoards; ++b) {
        uint32_t n = g_messages[b].load(std::memory_order_relaxed);
        if (n) SAMPLE_LOG(kInfo, "board %u sent %u messages", b, n);
    }
    if (uint32_t n = g_otherMessages.load()) SAMPLE_LOG(kInfo, "%u messages too short for a header", n);
}

}  // namespace

// The single export. Same seven arguments as every call of the host; realOutSize is unused.
extern "C" __attribute__((visibility("default"))) int32_t VEXO_CALL VEXOExtIOCtl(uint32_t board,
                                                                                 uint32_t code, void* in,
                                                                                 uint32_t inSize, void* out,
                                                                                 uint32_t outSize,
                                                                                 uint32_t* /*realOutSize*/) {
    switch (code) {
        // Load sequence, in this order: 5, 6, 7, 8, 9, 1 and, when CREATE returned 0, 10.
        case VEXOEXTDLLIOCTL_SET_LOGPRINTF:
        case VEXOEXTDLLIOCTL_SET_LOGARRAY:
        case VEXOEXTDLLIOCTL_SET_LOGARRAYLINES:
        case VEXOEXTDLLIOCTL_SET_HOSTFUNC:
            return 0;  // not used by this sample
        case VEXOEXTDLLIOCTL_SET_LOGSTRING:
            g_logString = reinterpret_cast<PFN_LogString>(in);
            return 0;
        case VEXOEXTDLLIOCTL_SET_NAME:
            if (!in || inSize == 0) return 1;
            std::snprintf(g_name, sizeof g_name, "%.*s",
                          static_cast<int>(strnlen(static_cast<char*>(in), inSize)), static_cast<char*>(in));
            return 0;
        case VEXOEXTDLLIOCTL_CREATE:
            if (g_created) return 4;
            g_appIOCtl = reinterpret_cast<PFN_AppIOCtl>(in);
            g_created = true;
            SAMPLE_LOG(kInfo, "created");
            SendHello();
            return 0;
        case VEXOEXTDLLIOCTL_GET_VERSION:
            if (!out || outSize < 4) return 1;
            std::memcpy(out, &kVersion, sizeof kVersion);
            return 0;
        case VEXOEXTDLLIOCTL_ONMESSAGE:
            if (!g_created) return 4;
            return OnMessage(in, inSize, out, outSize);
        case VEXOEXTDLLIOCTL_DESTROY:
            // Stop and join your own threads here: after DESTROY returns, pAppIOCtl must not be
            // called any more and the library may be unloaded.
            if (g_created) ReportCounts();
            SAMPLE_LOG(kInfo, "destroyed");
            g_created = false;
            g_appIOCtl = nullptr;
            return 0;
        default:
            OnBoardEvent(board, code, in, inSize);
            return 0;  // unknown codes are answered with 0
    }
}
