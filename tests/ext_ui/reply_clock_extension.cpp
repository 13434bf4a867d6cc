// A test extension that times what the calibration plug-in hears: loaded before ExtTIRM.dll
// (its file name sorts first), it is offered every board message first, claims none, and notes
// each resource-map header and each MEZROM reply with the time it came, one line each, in
// $VEXO_PROBE_DIR/reply_clock.rec:
//   header board=B entries=N ms=T
//   entry board=B type=0xTTTT address=0xAAAAAAAA ms=T
//   mezrom source=0xSSSSSSSS ms=T
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/board_message.h"
#include "common/ext_ioctl.h"
#include "common/resource_map.h"
#include "common/tirm_message.h"

namespace {

// Guards g_file: opening, closing and writing each take this lock, so a line is never written to a
// file being closed.
std::mutex g_mutex;
std::FILE* g_file = nullptr;

// The time is read before the lock is taken, so waiting for another thread doesn't delay the
// stamp; lines may therefore land slightly out of time order. The clock is steady, so only
// differences between stamps mean anything.
void Note(const std::string& text) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    std::lock_guard lock(g_mutex);
    // Without the directory variable, or outside create and destroy, notes are dropped silently.
    if (!g_file) return;
    std::fprintf(g_file, "%s ms=%lld\n", text.c_str(), static_cast<long long>(ms));
    // Flushing each line lets a reader see it while the file is still open.
    std::fflush(g_file);
}

// Pads with zeros to at least the given digits and never cuts: 0x1A with 4 digits gives 0x001A.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*" PRIX32, digits, value);
    return text;
}

void Open() {
    const char* dir = std::getenv("VEXO_PROBE_DIR");
    std::lock_guard lock(g_mutex);
    // Append mode keeps the lines of an earlier create; a repeated create keeps the file already
    // open.
    if (dir && !g_file) g_file = std::fopen((std::string(dir) + "/reply_clock.rec").c_str(), "a");
}

void Close() {
    std::lock_guard lock(g_mutex);
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
}

void OnMessage(const uint8_t* m, uint32_t size) {
    if (size < kMessageHeaderSize || MessageSource(m).Module() != MODULE_TIRM) return;
    uint32_t source = MessageSource(m).word;
    if (MessageFormat(m) == kFormatTirm && size >= kTirmHeaderSize && TirmCode(m) == TIRM_MSG_MEZROM) {
        Note("mezrom source=" + Hex(source, 8));
        return;
    }
    // The size is checked before the code word is read, as a shorter message would be read past
    // its end.
    if (MessageFormat(m) != kFormatOther || size < kCodeWordMessageSize) return;
    CodeWord code{ReadU32(m + kCodeWordOffset)};
    if (code.Code() != MSG_RESMAP) return;
    // The board is the top four bits of the source: 0x10000010 gives 1.
    std::string board = std::to_string(source >> 28);
    // Nonzero flags mark the header, whose count is the number of entries; zero flags mean a
    // single entry.
    if (code.Flags() != 0) {
        Note("header board=" + board + " entries=" + std::to_string(code.Count()));
    } else if (size >= kResourceEntryMessageSize) {
        ResourceEntry entry = ResourceEntry::Read(m + kResourceEntryOffset);
        Note("entry board=" + board + " type=" + Hex(entry.Type(), 4) +
             " address=" + Hex(entry.Address(), 8));
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t VEXOExtIOCtl(uint32_t, uint32_t code, void* in,
                                                                       uint32_t inSize, void* out,
                                                                       uint32_t outSize, uint32_t*) {
    switch (code) {
        case VEXOEXTDLLIOCTL_CREATE:
            Open();
            return 0;
        case VEXOEXTDLLIOCTL_DESTROY:
            Close();
            return 0;
        case VEXOEXTDLLIOCTL_ONMESSAGE:
            if (in && inSize) OnMessage(static_cast<const uint8_t*>(in), inSize);
            return 0;
        case VEXOEXTDLLIOCTL_GET_VERSION:
            if (!out || outSize < 4) return 1;
            std::memset(out, 0, 4);
            return 0;
        default:
            return 0;
    }
}
