#pragma once
// The main thread after bring-up: the run loop until Escape (or, in a block test, until no
// board has work left), and the teardown that undoes bring-up in reverse order.
struct HostState;

constexpr int kKeyEscape = 27;

// Returns the last key read.
int RunLoop(HostState& host);
// Safe at any point after the options were parsed: every step acts only on what exists.
void Teardown(HostState& host);
