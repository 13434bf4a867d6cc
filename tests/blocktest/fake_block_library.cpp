/*
 * Runs block-test requests against per-board byte vectors. A request enters through the static
 * IOCtl, which forwards to the instance in current_. Accept checks and numbers it, then either
 * runs Execute on the caller's thread or queues the job for Worker. Execute does the memory work,
 * applies the fault counters and ends in Complete, which builds the result record and hands it to
 * the host callback. callsLock_ guards the call log and the request number, while queueLock_
 * guards the queue and its flags. Board memory and fault settings have no lock, so set them before
 * requests run.
 */
#include "fake_block_library.h"

#include <algorithm>
#include <cstring>

#include "core/callback.h"
#include "core/host_state.h"

namespace bttest {

FakeBlockLibrary* FakeBlockLibrary::current_ = nullptr;

// The newest instance takes over current_, so requests from a host installed earlier reach it too.
FakeBlockLibrary::FakeBlockLibrary(bool threaded) : threaded_(threaded) {
    current_ = this;
    if (threaded_) worker_ = std::thread([this] { Worker(); });
}

FakeBlockLibrary::~FakeBlockLibrary() {
    if (threaded_) {
        {
            // The flag is set under the lock so that the worker can't miss it between testing its
            // wait condition and going to sleep.
            std::lock_guard<std::mutex> g(queueLock_);
            stopping_ = true;
        }
        queueReady_.notify_all();
        worker_.join();
    }
    // A later instance may have replaced this one; its registration must survive.
    if (current_ == this) current_ = nullptr;
}

void FakeBlockLibrary::Install(HostState& host) {
    host.VEXOIOCtl = &FakeBlockLibrary::IOCtl;
}

void FakeBlockLibrary::AddBoardMemory(uint32_t board, uint32_t base, uint32_t size) {
    Area& a = memory_[board];
    a.base = base;
    a.bytes.assign(size, 0);
}

uint32_t FakeBlockLibrary::IOCtl(uint32_t board, uint32_t code, void* in, uint32_t inSize, void*, uint32_t,
                                 uint32_t*) {
    // With no live instance the request is refused with 5, a nonzero result like those in the
    // refuse map.
    return current_ ? current_->Accept(board, code, in, inSize) : 5;
}

std::vector<FakeBlockLibrary::Call> FakeBlockLibrary::Calls() {
    std::lock_guard<std::mutex> g(callsLock_);
    return calls_;
}

size_t FakeBlockLibrary::CountOf(uint32_t code) {
    std::lock_guard<std::mutex> g(callsLock_);
    return static_cast<size_t>(
        std::count_if(calls_.begin(), calls_.end(), [code](const Call& c) { return c.code == code; }));
}

void FakeBlockLibrary::ClearCalls() {
    std::lock_guard<std::mutex> g(callsLock_);
    calls_.clear();
}

// An empty queue isn't enough: the worker pops a job before running it, so busy_ must be false as
// well. Unthreaded requests finish inside Accept, which leaves nothing to wait for.
void FakeBlockLibrary::Drain() {
    if (!threaded_) return;
    std::unique_lock<std::mutex> g(queueLock_);
    queueEmpty_.wait(g, [this] { return queue_.empty() && !busy_; });
}

// Spends one unit of a fault counter and tells whether the fault applies. A counter of 2 gives
// true, true, then false; a negative one such as kAlways is never decremented and so stays true.
bool FakeBlockLibrary::Take(int& counter) {
    if (counter == 0) return false;
    if (counter > 0) --counter;
    return true;
}

uint32_t FakeBlockLibrary::Accept(uint32_t board, uint32_t code, void* in, uint32_t inSize) {
    // The block starts zeroed, so a request that isn't a block operation is logged with address 0
    // and size 0.
    Job job{board, code, {}, nullptr};
    if (code >= VEXOIOCTL_READBLOCK && code <= VEXOIOCTL_XORBLOCK) {
        if (!in || inSize != sizeof(BlockRequest)) return 1;
        // The request is copied because a queued job can outlive the caller's structure. The host
        // buffer is still held by pointer and must stay valid until completion.
        std::memcpy(&job.block, in, sizeof job.block);
    } else if (code == VEXOIOCTL_VEXOTEST || code == VEXOIOCTL_VEXOTEST_BYDRIVER) {
        if (!in || inSize != sizeof(void*)) return 1;
        std::memcpy(&job.record, in, sizeof job.record);
    }
    uint32_t number;
    {
        std::lock_guard<std::mutex> g(callsLock_);
        // Noted before the refuse and lost checks, so refused and lost requests show up in
        // Calls(). Malformed ones have already returned and get no number.
        if (recordCalls) calls_.push_back({board, code, job.block.boardAddress, job.block.size});
        // Counted even when recordCalls is off, so the numbers in lost keep their meaning.
        number = ++requestCount_;
    }
    if (auto r = refuse.find(code); r != refuse.end()) return r->second;
    // Reports success without running the job, so the host waits for a completion that never
    // comes.
    if (lost.count(number)) return 0;
    if (!threaded_) {
        // Runs with no lock held, so the host callback may issue another request from inside it.
        Execute(job);
        return 0;
    }
    {
        std::lock_guard<std::mutex> g(queueLock_);
        queue_.push_back(job);
    }
    queueReady_.notify_one();
    return 0;
}

void FakeBlockLibrary::Worker() {
    std::unique_lock<std::mutex> g(queueLock_);
    for (;;) {
        queueReady_.wait(g, [this] { return stopping_ || !queue_.empty(); });
        // Reached with an empty queue only when stopping, so jobs queued before the destructor ran
        // are still completed.
        if (queue_.empty()) return;
        Job job = queue_.front();
        queue_.pop_front();
        busy_ = true;
        // Unlocked while the job runs, so Accept can queue more and a callback that sends a
        // request doesn't deadlock.
        g.unlock();
        Execute(job);
        g.lock();
        busy_ = false;
        if (queue_.empty()) queueEmpty_.notify_all();
    }
}

uint8_t* FakeBlockLibrary::AreaOf(uint32_t board, uint32_t address, uint32_t size) {
    auto it = memory_.find(board);
    if (it == memory_.end()) return nullptr;
    Area& a = it->second;
    // The sum is taken in 64 bits so that a large size can't wrap past the check. With base 0x1000
    // and 512 bytes, address 0x1100 allows size 256 but not 257.
    if (address < a.base || static_cast<uint64_t>(address - a.base) + size > a.bytes.size()) return nullptr;
    return a.bytes.data() + (address - a.base);
}

void FakeBlockLibrary::Complete(uint32_t board, uint32_t code, uint32_t error, uint32_t word0,
                                uint32_t xorResult) {
    // Fields not set below stay zero. The VEXO_RESULT_ constants are byte offsets, hence the
    // division by 4 to index words.
    uint32_t record[VEXO_BLOCK_RESULT_SIZE / 4] = {};
    record[1] = error;  // VEXOError
    record[VEXO_RESULT_WORD0 / 4] = word0;
    record[VEXO_RESULT_PERFORM / 4] = perform;
    record[VEXO_RESULT_XOR / 4] = xorResult;
    HandleLibraryCallback(*ActiveHost(), board, VEXO_RESULT_CODE(code), record, sizeof record, nullptr, 0,
                          nullptr);
}

namespace {

void Flip(uint8_t* p, uint32_t size, uint32_t bytes) {
    for (uint32_t i = 0; i < std::min(size, bytes); ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

}  // namespace

// Or of the 32-bit xor of the two areas (whole words; a tail byte-wise). XORBLOCK and
// COMPAREBLOCK leave the board memory as it is, so that a repeat sees the same data.
uint32_t BlockXorOr(const uint8_t* a, const uint8_t* b, uint32_t size) {
    uint32_t acc = 0;
    uint32_t i = 0;
    for (; i + 4 <= size; i += 4) {
        uint32_t x, y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        acc |= x ^ y;
    }
    // Tail bytes all land in the low 8 bits. For size 6, bytes 0 to 3 form one word and bytes 4
    // and 5 are both or-ed into the low byte.
    for (; i < size; ++i) acc |= static_cast<uint32_t>(a[i] ^ b[i]);
    return acc;
}

void FakeBlockLibrary::Execute(const Job& job) {
    constexpr uint32_t kAreaError = 0x10;
    constexpr uint32_t kDifference = 0x20;
    const BlockRequest& r = job.block;
    uint8_t* host = static_cast<uint8_t*>(r.hostBuffer);
    switch (job.code) {
        case VEXOIOCTL_READBLOCK:
        case VEXOIOCTL_WRITEBLOCK:
        case VEXOIOCTL_SETBLOCK:
        case VEXOIOCTL_COMPAREBLOCK:
        case VEXOIOCTL_XORBLOCK: {
            uint8_t* area = AreaOf(job.board, r.boardAddress, r.size);
            if (!area || !host) {
                Complete(job.board, job.code, kAreaError, 0, 0);
                return;
            }
            uint32_t xorResult = 0;
            if (job.code == VEXOIOCTL_READBLOCK) {
                std::memcpy(host, area, r.size);
                if (Take(readFlips)) Flip(host, r.size, readFlipBytes);
            } else if (job.code == VEXOIOCTL_WRITEBLOCK || job.code == VEXOIOCTL_SETBLOCK) {
                std::memcpy(area, host, r.size);
                // SETBLOCK copies like WRITEBLOCK but never uses up writeFlips, so a write fault
                // can't disturb the set and xor steps.
                if (job.code == VEXOIOCTL_WRITEBLOCK && Take(writeFlips)) Flip(area, r.size, writeFlipBytes);
            } else if (job.code == VEXOIOCTL_COMPAREBLOCK) {
                xorResult = BlockXorOr(area, host, r.size);
                // A forced difference sets one fixed bit, which makes the reported value
                // predictable: 0x00000100 when the areas are equal.
                if (Take(compareDiffers)) xorResult |= 0x00000100;
            } else {
                xorResult = BlockXorOr(area, host, r.size);
                if (Take(xorDiffers)) xorResult |= 0x00010000;
            }
            Complete(job.board, job.code, xorResult ? kDifference : 0, 0, xorResult);
            return;
        }
        case VEXOIOCTL_ISHOSTTOCPUINT: {
            uint32_t state = 0;
            if (!intStates.empty()) {
                state = intStates.front();
                intStates.pop_front();
            }
            Complete(job.board, job.code, 0, state, 0);
            return;
        }
        case VEXOIOCTL_SETHOSTTOCPUINT:
            // Runs before the completion, so whatever the hook changes is in place when the host
            // sees the request finish.
            if (onSetInt) onSetInt(job.board);
            Complete(job.board, job.code, 0, 0, 0);
            return;
        case VEXOIOCTL_VEXOTEST:
        case VEXOIOCTL_VEXOTEST_BYDRIVER:
            if (job.record) {
                // The field carries the pause in and the number of error records out.
                lastPause = job.record->pauseOrErrorCount;
                job.record->pauseOrErrorCount = 0;
                if (onTest) onTest(job.board, *job.record);
            }
            Complete(job.board, job.code, 0, 0, 0);
            return;
        default:
            Complete(job.board, job.code, 0, 0, 0);
            return;
    }
}

}  // namespace bttest
