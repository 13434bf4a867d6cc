#pragma once
// Drives the real VEXO.dll of the build: loads it, creates it with a bench text of the test,
// and records every callback it makes. The recorder also checks the library's promises as the
// calls come: callbacks of one board never overlap, a board message is 521 then 522 with no
// other message in between, and nothing comes after DESTROY has returned.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/vexo_ioctl.h"
#include "platform/module.h"
#include "support/temp_dir.h"

namespace simtest {

struct Event {
    uint32_t board = 0;
    uint32_t code = 0;
    std::vector<uint8_t> data;  // result record, message, or text with its terminator
    std::chrono::steady_clock::time_point when;

    uint32_t Word(size_t offset) const;
    bool Failed() const;  // any VEXOResult word non-zero
    std::string Text() const {
        return data.empty() ? std::string() : std::string(reinterpret_cast<const char*>(data.data()));
    }
};

// What the test's callback does with board messages.
struct HostBehaviour {
    uint32_t slowMessageMs = 0;      // time spent in each 522
    uint32_t refuseFromSize = 8192;  // no buffer for messages of this size or more
    // Called inside the callback (after recording) for every event.
    std::function<void(const Event&)> hook;
};

class Recorder {
  public:
    static Recorder& Get();
    static uint32_t Callback(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                             uint32_t outSize, uint32_t* realOutSize);

    void Reset(HostBehaviour behaviour = {});
    void SetDestroyed(bool destroyed);

    std::vector<Event> Events();
    std::vector<Event> EventsOf(uint32_t board, uint32_t code);
    std::vector<std::string> Violations();
    // Waits until the predicate over all events holds; false on time-out.
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done, uint32_t timeoutMs = 3000);
    // Waits for the n-th (1-based) event of board and code.
    bool WaitForCount(uint32_t board, uint32_t code, size_t n, uint32_t timeoutMs = 3000);

  private:
    uint32_t Handle(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                    uint32_t* realOutSize);

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Event> events_;
    std::vector<std::string> violations_;
    HostBehaviour behaviour_;
    bool destroyed_ = false;
    int depth_[17] = {};
    int messageBoard_ = -1;
    uint32_t messageSize_ = 0;
    uint8_t buffer_[65536];
};

// The library under test, loaded from the build (or from a copy elsewhere).
class Sim {
  public:
    explicit Sim(const std::string& path = VEXO_DLL_PATH);
    ~Sim();

    bool Loaded() const { return ioctl_ != nullptr; }
    uint32_t Call(uint32_t board, uint32_t code, void* in = nullptr, uint32_t inSize = 0, void* out = nullptr,
                  uint32_t outSize = 0, uint32_t* realOutSize = nullptr);

    // Writes the bench text to a file named by VEXOSIM_CONFIG and creates the library.
    uint32_t Create(const std::string& bench, VEXOResult* result = nullptr, HostBehaviour behaviour = {});
    // Creates with whatever VEXOSIM_CONFIG says now.
    uint32_t CreateAsIs(VEXOResult* result = nullptr, HostBehaviour behaviour = {});
    uint32_t Destroy();

    // An async request and its result; fails the test when it does not come.
    Event Run(uint32_t board, uint32_t code, void* in = nullptr, uint32_t inSize = 0,
              uint32_t timeoutMs = 3000);
    // Attaches board b to PCI index (cpu), loads an out file and connects.
    void BringUpPci(uint32_t board, uint32_t index, uint32_t cpu, const std::string& outFile);

    const testsupport::TempDir& Dir() const { return dir_; }

  private:
    platform::Module module_;
    PFN_VEXOIOCtl ioctl_ = nullptr;
    bool created_ = false;
    testsupport::TempDir dir_;
};

// The debug texts (destination 0x0B10xxxx) among the messages of a board.
std::vector<Event> DebugTexts(const std::vector<Event>& events, uint32_t board);
std::string DebugText(const Event& message);

// Path of the demo out file for the processor in the build's firmware directory.
std::string DemoOut(uint32_t cpu = 1);
std::string DemoImage(uint32_t cpu = 1);

}  // namespace simtest
