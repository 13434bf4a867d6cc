// Keys that pick a single block operation: the operation's letter in either case, Latin or the
// Cyrillic letter on the same key of the Russian layout (code page 1251).
#include "blocktest/block_test.h"
#include "common/vexo_ioctl.h"
#include "core/host_state.h"
#include "log/log_api.h"

namespace {

struct KeyOperation {
    uint8_t keys[4];  // Latin lower, Latin upper, Cyrillic lower, Cyrillic upper
    uint32_t operation;
    const char* banner;
};

constexpr KeyOperation kKeyOperations[] = {
    {{0x72, 0x52, 0xEA, 0xCA}, VEXOIOCTL_READBLOCK, "ReadBlock operations...\n\n"},
    {{0x77, 0x57, 0xF6, 0xD6}, VEXOIOCTL_WRITEBLOCK, "WriteBlock operations...\n\n"},
    {{0x63, 0x43, 0xF1, 0xD1}, VEXOIOCTL_COMPAREBLOCK, "CompareBlock operations...\n\n"},
    {{0x73, 0x53, 0xFB, 0xDB}, VEXOIOCTL_SETBLOCK, "SetBlock operations...\n\n"},
    {{0x78, 0x58, 0xF7, 0xD7}, VEXOIOCTL_XORBLOCK, "XorBlock operations...\n\n"},
};

}  // namespace

uint32_t BlockTestKey(HostState&, uint32_t key) {
    key &= 0xFF;
    for (const KeyOperation& k : kKeyOperations) {
        for (uint8_t code : k.keys) {
            if (code != key) continue;
            LogString(LOG_INFO, __LINE__, kHostLogFile, k.banner);
            return k.operation;
        }
    }
    return 0;
}
