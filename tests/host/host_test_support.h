#pragma once
// A host with a few configured boards and every log line captured, for tests that call the
// host's functions directly.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/host_state.h"
#include "log/log_line.h"
#include "log/log_sinks.h"

namespace hosttest {

class HostFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        LogSetConsoleWriter([](const void*, size_t) {}, false);
        LogInitConsole();
        LogSetLineObserver([this](uint32_t level, std::string_view line) {
            std::lock_guard<std::mutex> g(linesLock);
            levels.push_back(level);
            lines.emplace_back(line);
        });
        host = std::make_unique<HostState>();
        SetActiveHost(host.get());
    }
    void TearDown() override {
        SetActiveHost(nullptr);
        LogSetLineObserver(nullptr);
        LogCloseAll();
        LogSetConsoleWriter(nullptr, false);
    }

    // Board b as PCI board with the given index (or a network board when ip is given).
    void AddBoard(uint32_t index, const char* ip = "") {
        uint32_t b = host->options.boardCount++;
        host->options.boards[b].Index = index;
        host->options.boards[b].IP = ip;
        host->boards[b].eventCreated = true;
    }

    // The text part of every captured line.
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> g(linesLock);
        std::vector<std::string> t;
        for (const auto& l : lines) t.push_back(l.substr(kLogPrefixLength, l.size() - kLogPrefixLength - 2));
        return t;
    }
    bool Logged(const std::string& text) {
        for (const auto& t : Texts())
            if (t.find(text) != std::string::npos) return true;
        return false;
    }
    void ClearLines() {
        std::lock_guard<std::mutex> g(linesLock);
        lines.clear();
        levels.clear();
    }

    std::unique_ptr<HostState> host;
    std::mutex linesLock;
    std::vector<std::string> lines;
    std::vector<uint32_t> levels;
};

}  // namespace hosttest
