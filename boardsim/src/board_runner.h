#pragma once
// The thread of one board number: it carries out the board's requests one after another, each
// after its latency, delivers the messages the host sent to the board, and runs the firmware's
// deadlines in between. The thread starts with the first request.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "board.h"

namespace boardsim {

class BoardRunner {
  public:
    BoardRunner(uint32_t index, const Bench& bench, CallbackGate& gate, MessagePump& pump, BoardPool& pool,
                FaultBook& faults);
    ~BoardRunner() { Stop(); }
    BoardRunner(const BoardRunner&) = delete;
    BoardRunner& operator=(const BoardRunner&) = delete;

    // RET_OK, RET_NO_ROOM when too many requests wait, RET_NO_OBJECT after Stop.
    uint32_t Post(Request request);
    uint32_t PostMessage(std::vector<uint8_t> message);
    // Ends the thread after the callback in progress; waiting requests are dropped.
    void Stop();

    bool LinkUp() const { return board_.LinkUp(); }
    const Board& State() const { return board_; }  // for the counters it offers other threads
    size_t MessagesWaiting();
    uint32_t MessagesReceived() const { return received_.load(); }

  private:
    struct Pending {
        Request request;
        SimTime due;
    };
    uint32_t StartLocked();
    void Run();

    static constexpr size_t kMaxWaiting = 1024;

    const uint32_t index_;
    const Bench& bench_;
    Board board_;  // only the thread touches it (but for LinkUp)
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Request> requests_;
    std::deque<std::vector<uint8_t>> messages_;
    bool stop_ = false;
    std::thread thread_;
    std::atomic<uint32_t> received_{0};
};

}  // namespace boardsim
