#pragma once
// The receive side of the library: one fifo per board for the messages the boards send, and
// the threads that hand them to the host. For each message a thread asks the host for a
// buffer (521, for the size), copies the message there and hands it over (522), so the host
// is asked again before every message. A host that gives no buffer makes the message dropped
// (counted). Messages go to the host one at a time for the whole library (the host has one
// receive buffer), whichever thread delivers them.
//
// The fifo watch: when a board's fifo holds more than the high mark, the host hears 578 for
// that board; when it has drained below the low mark again, 579. A fifo that would grow beyond
// its size drops the message (counted).
//
// By default one thread delivers for every board, the boards taking turns. With a thread per
// board (the bench's DeliveryPerBoard), each board's messages and fifo events come from a
// thread of its own, as the boards of the maker's library run independently: the events of two
// boards may then reach the host at the same time. Before a thread sleeps it spins for a short
// while (platform/spin_wait.h), so that a board that sends again soon costs no wake-up; it
// spins only when its last wait was that short.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "boardsim/sim_codes.h"
#include "library/callback_gate.h"
#include "platform/spin_wait.h"

namespace boardsim {

struct FifoLimits {
    uint32_t high = 65536;
    uint32_t low = 16384;
    uint32_t size = 1048576;
};

enum class DeliveryThreads { OneForAll, OnePerBoard };

class MessagePump {
  public:
    MessagePump(CallbackGate& gate, FifoLimits limits, DeliveryThreads threads = DeliveryThreads::OneForAll);
    ~MessagePump() { Stop(); }
    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;

    void Start();
    // Ends the threads after the deliveries in progress; queued messages are dropped.
    void Stop();

    // Queues a message of board (its source word gets the board index); false when the fifo
    // has no room and the message was dropped. With wake false the board's lane is not told:
    // a board that sends several messages in one pass tells it once, with Wake, after the last.
    bool Push(uint32_t board, std::vector<uint8_t> message, bool wake = true);
    void Wake(uint32_t board) {
        if (board < VEXO_MAX_BOARDS) Posted(board);
    }
    // Wake for every board of the mask (bit b: board b), each delivery thread told once.
    void WakeBoards(uint32_t boards);
    // The link of the board closed: its queued messages are dropped. Called by the board's own
    // thread before it reports the closed link, so that no message of the old link follows.
    void Discard(uint32_t board);

    void AddStats(uint32_t board, SimBoardStats& stats);
    // True when the calling thread is one of the pump's threads.
    bool OnOwnThread();

  private:
    struct Fifo {
        std::deque<std::vector<uint8_t>> queue;
        size_t bytes = 0;
        size_t peak = 0;
        bool reportedBig = false;
        uint32_t queued = 0, delivered = 0, refused = 0, overflow = 0, discarded = 0;
    };
    // A delivery thread and the boards it serves, [first, first + count).
    struct Lane {
        uint32_t first = 0, count = 0;
        uint32_t next = 0;  // the board whose turn comes first
        std::condition_variable cv;
        std::atomic<uint32_t> posts{0};   // raised with every change the lane may have to act on
        platform::SpinChoice spinChoice;  // of the lane's thread
        uint32_t sleeps = 0;              // the thread's blocking waits (under m_)
        std::thread thread;
    };

    bool HasWork(const Fifo& f) const;
    bool HasWork(const Lane& lane) const;
    Lane& LaneOf(uint32_t board) { return *lanes_[lanes_.size() == 1 ? 0 : board]; }
    // Tells the lane of the board that its fifo changed: after letting m_ go, so that a lane
    // that spins does not run into it.
    void Posted(uint32_t board) {
        Lane& lane = LaneOf(board);
        lane.posts.fetch_add(1, std::memory_order_release);
        lane.cv.notify_one();  // only the lane's thread waits
    }
    void Run(Lane& lane);
    // Waits until the lane has work; false when the pump stops. board is the one to serve.
    bool NextBoard(Lane& lane, uint32_t& board);
    void Serve(uint32_t board);
    void Deliver(const std::unique_lock<std::mutex>& held, uint32_t board, std::vector<uint8_t>& message);

    CallbackGate& gate_;
    const FifoLimits limits_;
    std::mutex m_;
    bool stop_ = false;
    bool started_ = false;
    Fifo fifos_[VEXO_MAX_BOARDS];
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::mutex deliveryMutex_;  // one message at a time for the whole library
};

}  // namespace boardsim
