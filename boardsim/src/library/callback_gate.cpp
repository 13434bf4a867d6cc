/*
 * Runs the host's callback under a lock per board, taken either for one call or by the caller for
 * several.
 */
#include "library/callback_gate.h"

namespace boardsim {

// The guard is not checked; it must come from Hold for this same board.
uint32_t CallbackGate::CallHeld(const std::unique_lock<std::mutex>&, uint32_t board, uint32_t code, void* in,
                                uint32_t inSize, void* out, uint32_t outSize, uint32_t* realOutSize) {
    return callback_(board, code, in, inSize, out, outSize, realOutSize);
}

uint32_t CallbackGate::Call(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                            uint32_t outSize, uint32_t* realOutSize) {
    auto held = Hold(board);
    return CallHeld(held, board, code, in, inSize, out, outSize, realOutSize);
}

}  // namespace boardsim
