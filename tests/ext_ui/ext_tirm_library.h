#pragma once
// The real ExtTIRM.dll in a test process, as the host sees it: a copy in a fresh directory (so
// its settings file ExtTIRM.ini lands there), loaded through platform::Module and called only
// through its export VEXOExtIOCtl. The host's log functions are stand-ins that keep every line,
// its pAppIOCtl one that keeps every message with the time it came.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/ext_ioctl.h"
#include "platform/module.h"
#include "support/temp_dir.h"

namespace ext_ui_test {

struct HostLogLine {
    int level = 0;
    int line = 0;
    std::string file;
    std::string text;
};

struct HostMessage {
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
};

// The host's side of the calls: one per process, reset by each ExtTirmLibrary.
class StandInHost {
  public:
    static StandInHost& Instance();
    void Reset();

    static int LogString(int level, int line, const char* file, const char* text);
    static int LogArray(int level, int line, const char* file, const char* text, const void*, int, int);
    static uint32_t AppIOCtl(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                             uint32_t outSize, uint32_t* realOutSize);

    std::vector<HostLogLine> Lines() const;
    std::vector<HostLogLine> Matching(const std::string& part) const;
    std::vector<HostMessage> Messages() const;
    // TIRM commands of that code sent so far.
    size_t Commands(uint8_t code) const;
    size_t ResourceMapRequests() const;
    void SetAppIOCtlResult(uint32_t result);

  private:
    mutable std::mutex mutex_;
    std::vector<HostLogLine> lines_;
    std::vector<HostMessage> messages_;
    uint32_t result_ = 0;
};

class ExtTirmLibrary {
  public:
    ExtTirmLibrary();
    ~ExtTirmLibrary();  // DESTROY if created, then unload

    // The host's load sequence: the log functions, the name, CREATE; returns CREATE's result.
    int32_t LoadSequence(const std::string& name = "ExtTIRM.dll");
    int32_t Call(uint32_t code, void* in = nullptr, uint32_t inSize = 0, void* out = nullptr,
                 uint32_t outSize = 0) const;
    int32_t Create() const;
    int32_t Destroy() const { return Call(VEXOEXTDLLIOCTL_DESTROY); }
    // ONMESSAGE with a claimed flag preset to 0xFF (so that a write shows).
    int32_t Offer(const std::vector<uint8_t>& message, uint32_t* claimed) const;
    // Unloads now; true when the system let it go.
    bool Unload();

    bool Loaded() const { return module_.IsLoaded(); }
    std::string IniPath() const { return dir_.file("ExtTIRM.ini"); }
    const testsupport::TempDir& Directory() const { return dir_; }
    StandInHost& Host() const { return StandInHost::Instance(); }

  private:
    testsupport::TempDir dir_;
    platform::Module module_;
    PFN_VEXOExtIOCtl entry_ = nullptr;
};

// Waits until the predicate holds, at most timeout; true when it did.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace ext_ui_test
