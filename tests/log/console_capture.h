#pragma once
// The log's console as a test reads it: while the object lives, what the log says on the
// console lands in one string (the log writes it from its own threads too, hence the lock).
#include <cstddef>
#include <mutex>
#include <string>

#include "log/log_sinks.h"

namespace logtest {

class ConsoleCapture {
  public:
    ConsoleCapture() {
        {
            std::lock_guard<std::mutex> g(Lock());
            Captured().clear();
        }
        LogSetConsoleWriter(&Write, false);
        LogInitConsole();
    }
    ~ConsoleCapture() { LogSetConsoleWriter(nullptr, false); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string Text() const {
        std::lock_guard<std::mutex> g(Lock());
        return Captured();
    }

  private:
    // The writer is a plain function, so what it writes into lives outside the object.
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::string& Captured() {
        static std::string text;
        return text;
    }
    static void Write(const void* bytes, size_t n) {
        std::lock_guard<std::mutex> g(Lock());
        Captured().append(static_cast<const char*>(bytes), n);
    }
};

// How often part stands in text (overlapping places count).
inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace logtest
