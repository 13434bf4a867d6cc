#pragma once
// Shared part of the test extensions ("probes"): what the host hands over at load time, a
// record file per extension that the tests read back, and helpers to build and send messages.
//
// Record file: <VEXO_PROBE_DIR>/<name>.rec, one line per event, where <name> is the name the
// host gives with VEXOEXTDLLIOCTL_SET_NAME (lines recorded before it are kept until then).
// Without VEXO_PROBE_DIR nothing is recorded. Plan file: <VEXO_PROBE_DIR>/<name>.plan, read at
// CREATE, tells a probe which messages to send and when (see Plan).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/ext_ioctl.h"

// The one export of a probe. On Windows a marked export also keeps the linker from exporting
// everything else.
#ifdef _WIN32
#define PROBE_EXPORT extern "C" __declspec(dllexport)
#else
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace probe {

// One message a probe sends through pAppIOCtl.
struct PlannedSend {
    std::string when;           // "create" or "connect"
    uint32_t connectBoard = 0;  // for "connect": the board whose ONCONNECT triggers it
    uint32_t destination = 0;
    uint32_t boardArgument = 0;
    uint32_t size = 0;  // bytes; 0: header, text and its terminator
    std::string text;   // payload from offset 12 (the simulator's debug module echoes it)
};

// Lines of the plan file:
//   create DEST BOARDARG SIZE TEXT...
//   connect BOARD DEST BOARDARG SIZE TEXT...
//   hammer THREADS DEST SIZE
//   offerdelay MICROSECONDS
// Numbers are decimal or 0x-hexadecimal; DEST is the destination word.
struct Plan {
    std::vector<PlannedSend> sends;
    uint32_t hammerThreads = 0;
    uint32_t hammerDestination = 0;
    uint32_t hammerSize = 16;
    uint32_t offerDelayUs = 0;
};

class Probe {
  public:
    explicit Probe(const char* defaultName, uint32_t version) : name_(defaultName), version_(version) {}
    ~Probe();

    // Records the call and serves codes 5 to 10 (the host functions, the name, the version).
    // Returns true when the code was one of those; result holds the answer.
    bool Common(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                int32_t& result);

    void Record(const std::string& line);
    // "name: text" through the host's LogString at the given level.
    void Log(int level, const std::string& text);

    // Reads the plan file; an unreadable line is recorded as "PLAN ERROR ...".
    Plan ReadPlan();
    // Sends every planned message of the kind (and board, for "connect"); records each result.
    void SendPlanned(const Plan& plan, const std::string& when, uint32_t board);
    uint32_t Send(const PlannedSend& send);

    PFN_AppIOCtl AppIOCtl() const { return appIOCtl_.load(std::memory_order_acquire); }
    const std::string& Name() const { return name_; }

  private:
    void WriteLine(const std::string& line);

    std::string name_;
    bool named_ = false;
    uint32_t version_;
    PFN_LogString logString_ = nullptr;
    std::atomic<PFN_AppIOCtl> appIOCtl_{nullptr};
    std::vector<std::string> pending_;  // lines recorded before the name was known
    void* file_ = nullptr;              // std::FILE*
    std::mutex lock_;
};

// "code=C board=B in=N out=M" for a call.
std::string Describe(uint32_t board, uint32_t code, uint32_t inSize, uint32_t outSize);
std::string Hex(const void* bytes, size_t n);
std::string Hex32(uint32_t v);
// Builds a message: length, format 0, argument 0, destination, source 0x0B000000, text from 12.
std::vector<uint8_t> BuildMessage(uint32_t destination, uint32_t size, const std::string& text);

}  // namespace probe
