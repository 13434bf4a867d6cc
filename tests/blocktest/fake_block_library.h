#pragma once
// An in-process stand-in for the vendor library's block-test requests. It keeps one memory
// area per board and does the real work of every request on it (copies, compares, fills,
// xors), then completes the request through the host's callback, either at once inside
// VEXOIOCtl or from its own worker thread. Faults are injected per request kind.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/vexo_ioctl.h"

struct HostState;

namespace bttest {

constexpr int kAlways = -1;

// Or of the 32-bit words of a xor b (a tail byte-wise): what COMPAREBLOCK and XORBLOCK report.
uint32_t BlockXorOr(const uint8_t* a, const uint8_t* b, uint32_t size);

class FakeBlockLibrary {
  public:
    // threaded: complete requests from a worker thread instead of inside VEXOIOCtl.
    explicit FakeBlockLibrary(bool threaded = false);
    ~FakeBlockLibrary();
    FakeBlockLibrary(const FakeBlockLibrary&) = delete;
    FakeBlockLibrary& operator=(const FakeBlockLibrary&) = delete;

    // Installs this library as the host's VEXOIOCtl (completions go to the active host).
    void Install(HostState& host);
    static uint32_t IOCtl(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                          uint32_t outSize, uint32_t* realOutSize);

    // Board b's memory: size bytes from board address base.
    void AddBoardMemory(uint32_t board, uint32_t base, uint32_t size);
    std::vector<uint8_t>& Memory(uint32_t board) { return memory_[board].bytes; }
    uint32_t MemoryBase(uint32_t board) { return memory_[board].base; }

    // --- faults (set before the requests run) ---
    // READBLOCK hands back data with `readFlipBytes` bytes inverted, this many times.
    int readFlips = 0;
    uint32_t readFlipBytes = 1;
    // WRITEBLOCK leaves `writeFlipBytes` bytes inverted in the board memory, this many times.
    int writeFlips = 0;
    uint32_t writeFlipBytes = 1;
    // COMPAREBLOCK / XORBLOCK report a difference this many times (with an otherwise equal area).
    int compareDiffers = 0;
    int xorDiffers = 0;
    // Requests (by 1-based number) that are accepted but never completed.
    std::set<uint32_t> lost;
    // Codes refused with the value given.
    std::map<uint32_t, uint32_t> refuse;
    // ISHOSTTOCPUINT answers, in order; when empty, 0 (handled).
    std::deque<uint32_t> intStates;

    uint32_t perform = 100;  // PerformCount of every block operation
    // The work of a VEXOTEST request (the host's record), instead of the default (nothing).
    std::function<void(uint32_t board, VEXOTestRequest& record)> onTest;
    uint32_t lastPause = 0;  // the pause the last VEXOTEST request carried
    // Called when the host raises the interrupt of a board.
    std::function<void(uint32_t board)> onSetInt;

    // --- what happened ---
    bool recordCalls = true;  // off: nothing is noted (long benchmark runs)
    struct Call {
        uint32_t board;
        uint32_t code;
        uint32_t boardAddress;  // block operations
        uint32_t size;          // block operations
    };
    std::vector<Call> Calls();
    size_t CountOf(uint32_t code);
    void ClearCalls();

    // Waits until the worker has no queued requests.
    void Drain();

  private:
    struct Area {
        uint32_t base = 0;
        std::vector<uint8_t> bytes;
    };
    struct Job {
        uint32_t board;
        uint32_t code;
        BlockRequest block;
        VEXOTestRequest* record;
    };

    uint32_t Accept(uint32_t board, uint32_t code, void* in, uint32_t inSize);
    void Execute(const Job& job);
    // The board memory of a request, or null when it lies outside the area.
    uint8_t* AreaOf(uint32_t board, uint32_t address, uint32_t size);
    void Complete(uint32_t board, uint32_t code, uint32_t error, uint32_t word0, uint32_t xorResult);
    static bool Take(int& counter);
    void Worker();

    static FakeBlockLibrary* current_;
    bool threaded_;
    std::map<uint32_t, Area> memory_;
    std::mutex callsLock_;
    std::vector<Call> calls_;
    uint32_t requestCount_ = 0;

    std::mutex queueLock_;
    std::condition_variable queueReady_;
    std::condition_variable queueEmpty_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace bttest
