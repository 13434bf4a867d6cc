#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/key_decoder.h"
#include "platform/stop_request.h"
#include "terminal_state.h"

namespace platform::keyboard {

namespace {

constexpr int kEscapeSettleMs = 30;  // time after which an ESC without followers is a lone ESC

struct KeyboardState {
    std::mutex m;
    bool begun = false;
    bool terminal = false;
    bool ended = false;
    KeyDecoder decoder{false};
};

KeyboardState& State() {
    static KeyboardState s;
    return s;
}

// Reads what standard input has now; waits up to waitMs for the first byte.
// Returns false when nothing arrived.
bool Pump(KeyboardState& s, int waitMs) {
    if (s.ended) return false;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    int r = ::poll(&pfd, 1, waitMs);
    if (r <= 0) return false;
    if (pfd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
        if (pfd.revents & POLLNVAL) {
            s.ended = true;
            return false;
        }
        uint8_t buf[256];
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            s.decoder.Feed(buf, static_cast<size_t>(n));
            return true;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) s.ended = true;
    }
    return false;
}

// Next decoded key; settles a pending ESC by waiting briefly for followers.
int Decode(KeyboardState& s) {
    int key = s.decoder.Next(s.ended);
    if (key >= 0 || !s.decoder.HasPending()) return key;
    // An incomplete sequence or character: give its rest a moment to arrive.
    while (Pump(s, kEscapeSettleMs)) {
        key = s.decoder.Next(s.ended);
        if (key >= 0 || !s.decoder.HasPending()) return key;
    }
    return s.decoder.Next(true);
}

void EnsureBegun(KeyboardState& s) {
    if (s.begun) return;
    s.begun = true;
    s.terminal = ::isatty(STDIN_FILENO) == 1;
    s.decoder = KeyDecoder(s.terminal);
}

int pendingKey = -1;  // a key decoded by KeyAvailable() and not read yet (guarded by State().m)

}  // namespace

void Begin() {
    KeyboardState& s = State();
    std::lock_guard<std::mutex> g(s.m);
    EnsureBegun(s);
    if (s.terminal) internal::EnterRawInput();
}

void End() {
    KeyboardState& s = State();
    std::lock_guard<std::mutex> g(s.m);
    internal::RestoreTerminal();
}

bool KeyAvailable() {
    KeyboardState& s = State();
    std::lock_guard<std::mutex> g(s.m);
    EnsureBegun(s);
    if (pendingKey >= 0) return true;
    Pump(s, 0);
    pendingKey = Decode(s);
    return pendingKey >= 0;
}

int ReadKey() {
    KeyboardState& s = State();
    std::lock_guard<std::mutex> g(s.m);
    EnsureBegun(s);
    int key = pendingKey;
    pendingKey = -1;
    if (key >= 0) return key;
    Pump(s, 0);
    return Decode(s);
}

bool InputEnded() {
    KeyboardState& s = State();
    std::lock_guard<std::mutex> g(s.m);
    EnsureBegun(s);
    return s.ended && pendingKey < 0 && !s.decoder.HasPending();
}

int WaitKey() {
    for (;;) {
        if (KeyAvailable()) return ReadKey();
        if (InputEnded() || StopRequested()) return -1;
        KeyboardState& s = State();
        std::lock_guard<std::mutex> g(s.m);
        Pump(s, 20);
    }
}

}  // namespace platform::keyboard
