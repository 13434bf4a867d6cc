/*
 * Routes the log into memory for as long as a LogCapture object lives. The constructor replaces
 * the console writer with one that drops its input and installs an observer; each observed line
 * goes through Split into its columns and is appended in order. Tests read the result through
 * lines() or texts(). The destructor takes both hooks out again, and since they are global,
 * captures must not overlap.
 */
#pragma once
// Collects the lines the program logs while a test runs, and keeps the console quiet.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_line.h"
#include "log/log_sinks.h"

namespace optionstest {

struct LoggedLine {
    uint32_t level = 0;
    std::string file;  // the file column, without its padding
    uint32_t line = 0;
    std::string text;  // the text column, without CR LF and without the space a final newline became
};

class LogCapture {
  public:
    LogCapture() {
        LogSetConsoleWriter(&Discard, false);
        LogSetLineObserver(
            [this](uint32_t level, std::string_view line) { lines_.push_back(Split(level, line)); });
    }
    ~LogCapture() {
        LogSetLineObserver(nullptr);
        LogSetConsoleWriter(nullptr, false);
    }
    // The observer holds this object's address, so a copy would not receive any lines itself.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LoggedLine>& lines() const { return lines_; }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines_) out.push_back(l.text);
        return out;
    }

  private:
    static void Discard(const void*, size_t) {}

    static LoggedLine Split(uint32_t level, std::string_view line) {
        LoggedLine out;
        out.level = level;
        // Too short for the fixed columns: the line is kept as marked text, so a comparison shows
        // it instead of substr or stoul throwing.
        if (line.size() < kLogPrefixLength + 2) {
            out.text = "<short line: " + std::string(line) + ">";
            return out;
        }
        // The name is right-aligned in 16 columns, so the padding to strip is in front.
        std::string_view file = line.substr(31, 16);
        out.file = std::string(file.substr(file.find_first_not_of(' ') == std::string_view::npos
                                               ? file.size()
                                               : file.find_first_not_of(' ')));
        out.line = static_cast<uint32_t>(std::stoul(std::string(line.substr(48, 4))));
        std::string_view text = line.substr(kLogPrefixLength);
        if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") text.remove_suffix(2);
        if (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        out.text = std::string(text);
        return out;
    }

    std::vector<LoggedLine> lines_;
};

}  // namespace optionstest
