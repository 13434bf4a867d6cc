#pragma once
// The host's callback, called so that calls for one board never overlap: every call for board
// b runs under b's lock (the library itself, board 16, has its own). A thread may hold a
// board's lock across several calls (a board message is 521 followed by 522).
#include <cstdint>
#include <mutex>

#include "common/vexo_ioctl.h"

namespace boardsim {

class CallbackGate {
  public:
    explicit CallbackGate(PFN_VEXOCallback callback) : callback_(callback) {}
    CallbackGate(const CallbackGate&) = delete;
    CallbackGate& operator=(const CallbackGate&) = delete;

    // Holds board's lock; pass the guard to CallHeld.
    std::unique_lock<std::mutex> Hold(uint32_t board) {
        return std::unique_lock<std::mutex>(locks_[Slot(board)]);
    }
    uint32_t CallHeld(const std::unique_lock<std::mutex>& held, uint32_t board, uint32_t code, void* in,
                      uint32_t inSize, void* out, uint32_t outSize, uint32_t* realOutSize);
    // Takes the lock for one call.
    uint32_t Call(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out = nullptr,
                  uint32_t outSize = 0, uint32_t* realOutSize = nullptr);

  private:
    static uint32_t Slot(uint32_t board) { return board < VEXO_MAX_BOARDS ? board : VEXO_MAX_BOARDS; }

    PFN_VEXOCallback callback_;
    std::mutex locks_[VEXO_MAX_BOARDS + 1];
};

}  // namespace boardsim
