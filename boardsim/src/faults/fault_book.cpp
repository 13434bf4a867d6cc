/*
 * Finds a board's fault for a request code and counts requests to decide whether it applies.
 */
#include "faults/fault_book.h"

namespace boardsim {

const FaultSpec* FaultBook::Find(uint32_t board, uint32_t code) const {
    const std::map<uint32_t, FaultSpec>& faults =
        board < VEXO_MAX_BOARDS ? bench_.boards[board].faults : bench_.libraryFaults;
    auto it = faults.find(code);
    return it == faults.end() ? nullptr : &it->second;
}

const FaultSpec* FaultBook::Take(uint32_t board, uint32_t code) {
    const FaultSpec* f = Find(board, code);
    if (!f) return nullptr;
    std::lock_guard<std::mutex> g(m_);
    uint32_t& counter = seen_[{board, code}];
    uint32_t seen = counter;
    // Stops at the maximum; wrapping to 0 would start the skipped requests over.
    if (counter != UINT32_MAX) ++counter;
    if (seen < f->skip) return nullptr;
    // With skip 2 and count 3, requests 0 and 1 pass, 2 to 4 are hit, and later ones pass.
    if (f->count != 0 && seen - f->skip >= f->count) return nullptr;
    return f;
}

}  // namespace boardsim
