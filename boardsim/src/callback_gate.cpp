/*
 * Runs the callback under the board's hold and tracks whether the current thread is inside one.
 */
#include "callback_gate.h"

namespace boardsim {

namespace {
// Per thread, so other threads are unaffected; a counter, so that returning from a nested callback
// (2 to 1) still leaves the thread inside the outer one.
thread_local int t_depth = 0;
}  // namespace

bool CallbackGate::InsideCallback() {
    return t_depth > 0;
}

uint32_t CallbackGate::CallHeld(const std::unique_lock<std::mutex>&, uint32_t board, uint32_t code, void* in,
                                uint32_t inSize, void* out, uint32_t outSize, uint32_t* realOutSize) {
    ++t_depth;
    uint32_t r = callback_(board, code, in, inSize, out, outSize, realOutSize);
    --t_depth;
    return r;
}

uint32_t CallbackGate::Call(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                            uint32_t outSize, uint32_t* realOutSize) {
    auto held = Hold(board);
    return CallHeld(held, board, code, in, inSize, out, outSize, realOutSize);
}

}  // namespace boardsim
