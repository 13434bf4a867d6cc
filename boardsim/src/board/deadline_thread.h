#pragma once
// One thread and one timer for the firmware deadlines of every board. The boards' streams fall
// due on one grid of the clock (tirm_module.h), so at a grid point sixteen boards would wake
// sixteen threads, and each would wake the delivery thread for its messages. Instead a board's
// thread hands its firmware's next deadline here when it goes to sleep, and this thread, at the
// earliest of them, runs the due pass of every board that is idle and then wakes the delivery
// thread once for all the messages of those passes.
//
// It runs a board's pass as a holder of the board (BoardRunner::RunPassAsHolder), under the
// rule a block operation run at once follows: only while the board's thread is asleep and
// nothing waits for it, and the board's thread and its callers wait for the holder meanwhile.
// A board that is not idle keeps its pass: its thread is awake, or about to be, and runs the
// pass in its own turn, and hands its next deadline back here when it sleeps again. A pass run
// here only sends messages (to the receive fifo); the board's results and link events, which
// call the host, stay with the board's own thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "common/vexo_ioctl.h"
#include "firmware/firmware_module.h"

namespace boardsim {

class BoardRunner;
class MessagePump;

class DeadlineThread {
  public:
    explicit DeadlineThread(MessagePump& pump) : pump_(pump) {}
    ~DeadlineThread() { Stop(); }
    DeadlineThread(const DeadlineThread&) = delete;
    DeadlineThread& operator=(const DeadlineThread&) = delete;

    // The board's runner, before any deadline of it is handed over.
    void Attach(uint32_t board, BoardRunner* runner);
    // The board's next firmware deadline, none when it has none: from the board's thread as it
    // goes to sleep, or after a pass run here. The thread starts with the first deadline.
    void Set(uint32_t board, std::optional<SimTime> deadline);
    // Ends the thread after the pass in progress; no pass runs afterwards.
    void Stop();

    uint32_t PassesOf(uint32_t board) const;
    uint32_t Sleeps() const { return sleeps_.load(std::memory_order_relaxed); }
    bool OnOwnThread();

  private:
    void Run();
    // Takes the deadlines due by now off the table: a mask of their boards.
    uint32_t TakeDueLocked(SimTime now, std::optional<SimTime>& earliest);
    void RunPasses(uint32_t boards, SimTime now);

    MessagePump& pump_;
    BoardRunner* runners_[VEXO_MAX_BOARDS] = {};
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<SimTime> deadlines_[VEXO_MAX_BOARDS];
    std::optional<SimTime> sleepsUntil_;  // while the thread sleeps with a time-out
    bool sleeping_ = false;
    bool stop_ = false;
    std::thread thread_;
    std::atomic<uint32_t> passes_[VEXO_MAX_BOARDS] = {};
    std::atomic<uint32_t> sleeps_{0};
};

}  // namespace boardsim
