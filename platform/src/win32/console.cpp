#include "platform/console.h"

#include <windows.h>

#include <mutex>
#include <string>

#include "console_attribute.h"
#include "wide_text.h"

namespace platform::console {

namespace {

// Index = attribute 0..15. Bits: 1 blue, 2 green, 4 red, 8 bright; ANSI colours: 1 red, 2 green, 4 blue.
constexpr const char* kSequences[16] = {
    "\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m", "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[37m",
    "\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m", "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m",
};

// Standard output as found at the first use. A console gets its text as UTF-16 (so that Russian
// text shows whole whatever the console's code page) and its colours as text attributes; a pipe
// or a file gets the bytes as they are.
struct Output {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool console = false;
    WORD startAttribute = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    std::mutex m;
    std::string carry;  // the start of a UTF-8 character whose rest comes with the next write
    bool gone = false;  // a write failed: the pipe's reader or the console went away (guarded by m)
    DWORD goneError = 0;
};

Output& Stdout() {
    static Output* output = [] {
        auto* o = new Output;  // never destroyed: lines may still be written while the process ends
        o->handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (o->handle != INVALID_HANDLE_VALUE && o->handle != nullptr &&
            ::GetConsoleScreenBufferInfo(o->handle, &info)) {
            o->console = true;
            o->startAttribute = info.wAttributes;
        }
        return o;
    }();
    return *output;
}

// Length of the part of bytes that ends on a whole UTF-8 character.
size_t WholeCharacters(const std::string& bytes) {
    size_t end = bytes.size();
    for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (needed > back) end = bytes.size() - back;
        break;
    }
    return end;
}

bool Gone(Output& o) {
    o.gone = true;
    o.goneError = ::GetLastError();
    return false;
}

bool WriteConsoleText(Output& o, const void* bytes, size_t length) {
    o.carry.append(static_cast<const char*>(bytes), length);
    size_t whole = WholeCharacters(o.carry);
    std::wstring text = win32::Widen(std::string_view(o.carry.data(), whole));
    o.carry.erase(0, whole);
    const wchar_t* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(left < 16384 ? left : 16384);
        if (!::WriteConsoleW(o.handle, p, chunk, &written, nullptr) || written == 0) return Gone(o);
        p += written;
        left -= written;
    }
    return true;
}

bool WriteBytes(Output& o, const void* bytes, size_t length) {
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(length < (1u << 30) ? length : (1u << 30));
        if (!::WriteFile(o.handle, p, chunk, &written, nullptr) || written == 0) return Gone(o);
        p += written;
        length -= written;
    }
    return true;
}

}  // namespace

bool StdoutIsTerminal() {
    return Stdout().console;
}

const char* AttributeSequence(uint16_t attribute) {
    return kSequences[attribute & 0x0F];
}

void SetTextAttribute(uint16_t attribute) {
    Output& o = Stdout();
    if (!o.console) return;
    std::lock_guard<std::mutex> g(o.m);
    ::SetConsoleTextAttribute(o.handle, attribute);
}

void RestoreAttribute() {
    Output& o = Stdout();
    if (!o.console) return;
    std::lock_guard<std::mutex> g(o.m);
    ::SetConsoleTextAttribute(o.handle, o.startAttribute);
}

bool WriteStdout(const void* bytes, size_t length) {
    Output& o = Stdout();
    if (o.handle == INVALID_HANDLE_VALUE || o.handle == nullptr) return false;
    std::lock_guard<std::mutex> g(o.m);
    if (o.gone) return false;
    return o.console ? WriteConsoleText(o, bytes, length) : WriteBytes(o, bytes, length);
}

bool StdoutGone() {
    Output& o = Stdout();
    std::lock_guard<std::mutex> g(o.m);
    return o.gone;
}

uint32_t StdoutGoneError() {
    Output& o = Stdout();
    std::lock_guard<std::mutex> g(o.m);
    return o.goneError;
}

}  // namespace platform::console

namespace platform::win32 {

void RestoreConsoleAttributeAtOnce() {
    console::Output& o = console::Stdout();
    if (o.console) ::SetConsoleTextAttribute(o.handle, o.startAttribute);
}

}  // namespace platform::win32
