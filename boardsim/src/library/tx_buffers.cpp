/*
 * Lends zero-filled buffers to the host and keeps each in a map of its board under its own
 * address, so that Take recognises by lookup what Allocate handed out.
 */
#include "library/tx_buffers.h"

namespace boardsim {

void* TxBuffers::Allocate(uint32_t board, uint32_t size) {
    // An empty vector need not have an address to serve as a key.
    if (board >= VEXO_MAX_BOARDS || size == 0) return nullptr;
    std::vector<uint8_t> buffer(size, 0);
    void* address = buffer.data();
    std::lock_guard<std::mutex> g(m_);
    out_[board].emplace(address, std::move(buffer));  // moving keeps the same storage
    return address;
}

bool TxBuffers::Take(uint32_t board, const void* address, std::vector<uint8_t>& bytes) {
    if (board >= VEXO_MAX_BOARDS) return false;
    std::lock_guard<std::mutex> g(m_);
    auto it = out_[board].find(address);
    if (it == out_[board].end()) return false;
    // The storage the host filled is passed on without a copy; a second Take of the address fails.
    bytes = std::move(it->second);
    out_[board].erase(it);
    return true;
}

size_t TxBuffers::Outstanding(uint32_t board) {
    if (board >= VEXO_MAX_BOARDS) return 0;
    std::lock_guard<std::mutex> g(m_);
    return out_[board].size();
}

}  // namespace boardsim
