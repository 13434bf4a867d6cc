#pragma once
// The receive side of the library: one fifo per board for the messages the boards send, and
// one thread that hands them to the host, one message at a time for the whole library. For
// each message it asks the host for a buffer (521, for the size), copies the message there and
// hands it over (522), so the host is asked again before every message. A host that gives no
// buffer makes the message dropped (counted).
//
// The fifo watch: when a board's fifo holds more than the high mark, the host hears 578 for
// that board; when it has drained below the low mark again, 579. A fifo that would grow beyond
// its size drops the message (counted).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "boardsim/sim_codes.h"
#include "library/callback_gate.h"

namespace boardsim {

struct FifoLimits {
    uint32_t high = 65536;
    uint32_t low = 16384;
    uint32_t size = 1048576;
};

class MessagePump {
  public:
    MessagePump(CallbackGate& gate, FifoLimits limits) : gate_(gate), limits_(limits) {}
    ~MessagePump() { Stop(); }
    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;

    void Start();
    // Ends the thread after the delivery in progress; queued messages are dropped.
    void Stop();

    // Queues a message of board (its source word gets the board index); false when the fifo
    // has no room and the message was dropped.
    bool Push(uint32_t board, std::vector<uint8_t> message);
    // The link of the board closed: its queued messages are dropped. Called by the board's own
    // thread before it reports the closed link, so that no message of the old link follows.
    void Discard(uint32_t board);

    void AddStats(uint32_t board, SimBoardStats& stats);
    // True when the calling thread is the pump's thread.
    bool OnOwnThread();

  private:
    struct Fifo {
        std::deque<std::vector<uint8_t>> queue;
        size_t bytes = 0;
        size_t peak = 0;
        bool reportedBig = false;
        uint32_t queued = 0, delivered = 0, refused = 0, overflow = 0, discarded = 0;
    };

    bool HasWork(const Fifo& f) const;
    void Run();
    void Deliver(const std::unique_lock<std::mutex>& held, uint32_t board, std::vector<uint8_t>& message);

    CallbackGate& gate_;
    const FifoLimits limits_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    Fifo fifos_[VEXO_MAX_BOARDS];
    std::thread thread_;
};

}  // namespace boardsim
