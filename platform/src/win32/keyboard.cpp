#include "platform/keyboard.h"

#include <conio.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/key_decoder.h"
#include "platform/stop_request.h"

namespace platform::keyboard {

namespace {

constexpr int kSettleMs = 30;  // time after which the rest of a cut-off character is not awaited

// Standard input is either a console, read key by key, or anything else (a pipe, a file), whose
// bytes are the keys. Those are read by a thread of their own, since a pipe cannot be asked
// whether bytes are waiting in every case (wine's pipes to other programs cannot).
struct KeyboardState {
    std::mutex m;
    std::condition_variable arrived;
    bool begun = false;
    bool console = false;
    bool ended = false;  // no byte will come any more
    HANDLE input = INVALID_HANDLE_VALUE;
    KeyDecoder decoder{false};
    int pendingKey = -1;  // decoded by KeyAvailable() and not read yet
};

KeyboardState& State() {
    static KeyboardState* s = new KeyboardState;  // the reader thread may outlive main()
    return *s;
}

void ReadInput(KeyboardState* s) {
    uint8_t buffer[256];
    for (;;) {
        DWORD got = 0;
        BOOL ok = ::ReadFile(s->input, buffer, sizeof buffer, &got, nullptr);
        std::lock_guard<std::mutex> g(s->m);
        if (!ok || got == 0) {
            s->ended = true;
            s->arrived.notify_all();
            return;
        }
        s->decoder.Feed(buffer, got);
        s->arrived.notify_all();
    }
}

// Must run under the lock.
void EnsureBegun(KeyboardState& s) {
    if (s.begun) return;
    s.begun = true;
    s.input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (s.input == INVALID_HANDLE_VALUE || s.input == nullptr) {
        s.ended = true;
    } else if (::GetConsoleMode(s.input, &mode)) {
        s.console = true;
    } else {
        std::thread(ReadInput, &s).detach();
    }
}

// A key of the console, as the same code that a terminal's UTF-8 gives on Linux: ASCII as it
// stands, Cyrillic letters as their code page 1251 codes. Arrows and function keys (a 0 or 0xE0
// followed by their scan code) and other characters are no keys of this program.
int NextConsoleKey() {
    while (::_kbhit()) {
        wint_t c = ::_getwch();
        if (c == 0 || c == 0xE0) {
            ::_getwch();
            continue;
        }
        if (c < 0x80) return static_cast<int>(c);
        int code = Cp1251FromCodePoint(c);
        if (code >= 0) return code;
    }
    return -1;
}

// The next key from the input bytes; a character cut off at the end of what arrived gets a
// moment for its rest. Runs under the lock.
int NextPipeKey(KeyboardState& s, std::unique_lock<std::mutex>& g) {
    int key = s.decoder.Next(s.ended);
    if (key >= 0 || !s.decoder.HasPending()) return key;
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
    while (!s.ended && s.arrived.wait_until(g, settle) == std::cv_status::no_timeout) {
        key = s.decoder.Next(s.ended);
        if (key >= 0 || !s.decoder.HasPending()) return key;
    }
    return s.decoder.Next(true);
}

int NextKey(KeyboardState& s, std::unique_lock<std::mutex>& g) {
    return s.console ? NextConsoleKey() : NextPipeKey(s, g);
}

}  // namespace

void Begin() {
    KeyboardState& s = State();
    std::lock_guard<std::mutex> g(s.m);
    EnsureBegun(s);
}

// The console's mode is never changed: its keys are read one by one whatever the mode.
void End() {}

bool KeyAvailable() {
    KeyboardState& s = State();
    std::unique_lock<std::mutex> g(s.m);
    EnsureBegun(s);
    if (s.pendingKey < 0) s.pendingKey = NextKey(s, g);
    return s.pendingKey >= 0;
}

int ReadKey() {
    KeyboardState& s = State();
    std::unique_lock<std::mutex> g(s.m);
    EnsureBegun(s);
    int key = s.pendingKey;
    s.pendingKey = -1;
    return key >= 0 ? key : NextKey(s, g);
}

bool InputEnded() {
    KeyboardState& s = State();
    std::lock_guard<std::mutex> g(s.m);
    EnsureBegun(s);
    return s.ended && s.pendingKey < 0 && !s.decoder.HasPending();
}

int WaitKey() {
    constexpr DWORD kLookMs = 20;
    for (;;) {
        if (KeyAvailable()) return ReadKey();
        if (InputEnded() || StopRequested()) return -1;
        KeyboardState& s = State();
        if (s.console) {
            ::WaitForSingleObject(s.input, kLookMs);
        } else {
            std::unique_lock<std::mutex> g(s.m);
            s.arrived.wait_for(g, std::chrono::milliseconds(kLookMs));
        }
    }
}

}  // namespace platform::keyboard
