#pragma once
// What the fuzz targets of the dialog's model share: messages copied into heap blocks of exactly
// their length, a host whose pAppIOCtl calls fail by the input's bits and reads every byte it is
// handed, and the tree's items by position.
#include <cstdint>
#include <cstring>
#include <memory>

#include "dialog/tirm_dialog.h"

namespace fuzzsupport {

// Bit i: the i-th call of pAppIOCtl fails with 3, repeating every 8 calls. Set per input.
inline uint8_t g_failures = 0;
inline uint32_t g_calls = 0;
inline volatile uint8_t g_sink = 0;

// Reads every byte, so that a block handed over too short is caught here.
inline void Touch(const void* data, size_t size) {
    for (size_t i = 0; i < size; ++i) g_sink = g_sink ^ static_cast<const uint8_t*>(data)[i];
}

inline uint32_t FuzzAppIOCtl(uint32_t, uint32_t, void* in, uint32_t inSize, void*, uint32_t, uint32_t*) {
    Touch(in, inSize);
    return (g_failures >> (g_calls++ % 8)) & 1 ? 3 : 0;
}

inline void StartInput(uint8_t failures) {
    g_failures = failures;
    g_calls = 0;
}

// The message in a block of exactly its size.
inline std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    return copy;
}

// The n-th item in tree order, if there are that many.
inline TreeNode* NthItem(CTIRMDlg& dialog, uint32_t n) {
    TreeNode* found = nullptr;
    dialog.WalkAll([&](TreeNode* item) {
        if (n-- == 0) found = item;
    });
    return found;
}

}  // namespace fuzzsupport
