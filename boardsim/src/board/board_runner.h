#pragma once
// The thread of one board number: it carries out the board's requests one after another, each
// after its latency, delivers the messages the host sent to the board, and runs the board's
// deadlines in between while it is awake. The thread starts with the first request.
//
// A pass of the thread reads the clock once: it delivers a waiting message, or takes the next
// request and carries it out when it is due, or else runs the board's deadlines that are due;
// then it waits for the next piece of work, its request's due time or the link's next deadline.
// The firmware's next deadline it hands to the library's deadline thread (deadline_thread.h),
// which runs the firmware's pass while the board is idle, so that a board whose streams run
// and that is asked nothing sleeps through them. Requests wait on a ring of kept slots, and the
// copies of the host's data go back to a few spare buffers, so that a run of requests
// allocates nothing.
//
// A block operation that would run at once (no latency, no delay, the board idle: nothing
// waiting, nothing under way) runs while it is accepted, in the caller's thread, on the host's
// data where they are; the board's thread then only reports its result, in its turn. While
// such an operation runs the caller holds the board (the board's thread and other callers of
// the board wait for it), so the board's state has one user at a time and the order of the
// board's requests stays the order in which they were accepted.
//
// Before the thread sleeps it spins for a short while (platform/spin_wait.h): the host sends
// its next request within microseconds of the last result when it is kept busy, and a request
// that finds the thread spinning costs neither side a wake-up. It spins only when its last wait
// was that short, so that an idle board, or one whose host is slow, costs no CPU. It sleeps on
// the word that counts the posts (platform/atomic_wait.h), and a post makes the wake-up call
// only when it finds the thread asleep.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/deadline_thread.h"
#include "board/slot_ring.h"
#include "platform/atomic_wait.h"
#include "platform/spin_wait.h"

namespace boardsim {

class BoardRunner {
  public:
    BoardRunner(uint32_t index, const Bench& bench, CallbackGate& gate, MessagePump& pump, BoardPool& pool,
                FaultBook& faults, DeadlineThread& deadlines);
    ~BoardRunner() { Stop(); }
    BoardRunner(const BoardRunner&) = delete;
    BoardRunner& operator=(const BoardRunner&) = delete;

    // RET_OK, RET_NO_ROOM when too many requests wait, RET_NO_OBJECT after Stop.
    uint32_t Post(Request&& request);
    // A block operation (READBLOCK .. XORBLOCK) with the host's data at source (all but READ,
    // valid during the call): it runs at once or takes a copy of them. Returns as Post.
    uint32_t PostBlock(Request&& request, const uint8_t* source);
    uint32_t PostMessage(std::vector<uint8_t> message);
    // Ends the thread after the callback in progress; waiting requests are dropped.
    void Stop();
    // From the deadline thread: runs the firmware's pass due by now as the board's holder, when
    // the board is idle (its thread asleep, nothing waiting for it), and hands the firmware's
    // next deadline back. False when the board was not idle: its own thread runs the pass.
    // messagesSent tells whether the pass sent messages (the pump is not woken for them).
    bool RunPassAsHolder(SimTime now, bool& messagesSent);

    bool LinkUp() const { return board_.LinkUp(); }
    const Board& State() const { return board_; }  // for the counters it offers other threads
    size_t MessagesWaiting();
    uint32_t MessagesReceived() const { return received_.load(); }
    // When the last of them was received (steady clock, nanoseconds since its epoch; 0: none).
    int64_t LastReceivedNs() const { return lastReceivedNs_.load(); }
    uint32_t BlockOpsAtOnce() const { return atOnce_.load(); }
    uint32_t Sleeps() const { return sleeps_.load(std::memory_order_relaxed); }
    // An empty buffer for the copy of a request's data, with the room of an earlier copy.
    std::vector<uint8_t> SpareBuffer();
    // True when the calling thread is the board's thread.
    bool OnOwnThread();

  private:
    uint32_t StartLocked();
    // Waits while a caller holds the board for an operation run at once.
    void WaitForHolderLocked(std::unique_lock<std::mutex>& lk);
    // Queues the request (when not stopped), lets the lock go and wakes who waits.
    uint32_t QueueAndRelease(Request&& request, std::unique_lock<std::mutex>& lk);
    void Run();
    // Keeps the buffer of a request carried out among the spares, when there is room.
    void RecycleLocked(std::vector<uint8_t>& buffer);
    // Something for the thread came (a request, a message, the end of a holder, Stop). Told
    // after the lock was let go, so that the woken thread does not run into it. The count and
    // the thread's sleeping flag meet as in Dekker's handshake (both sequentially consistent):
    // either the post sees the sleeper and wakes it, or the sleeper's wait finds the count moved.
    void Posted() {
        posts_.fetch_add(1);
        if (!sleeping_.load()) return;
        wokenAt_.Stamp();
        platform::WakeWaiter(posts_);
    }
    // Waits until wake() holds or the deadline has come. First, when the last wait was over
    // within a spin window, it spins without the lock until something is posted (for at most
    // the window, not past the deadline); then it sleeps on posts_, without the lock.
    template <class Wake>
    void AwaitLocked(std::unique_lock<std::mutex>& lk, const std::optional<SimTime>& deadline, Wake&& wake);

    static constexpr size_t kMaxWaiting = 1024;
    static constexpr size_t kMaxSpares = 4;
    static constexpr size_t kMaxSpareBytes = 4 * 1024 * 1024;  // larger copies are freed

    const uint32_t index_;
    const Bench& bench_;
    DeadlineThread& deadlines_;
    Board board_;  // touched by the thread, or by a caller that holds the board
    std::mutex m_;
    std::condition_variable heldCv_;  // callers wait on it for the holder of the board
    SlotRing<Request> requests_;
    SlotRing<std::vector<uint8_t>> messages_;
    std::vector<std::vector<uint8_t>> spares_;
    bool stop_ = false;
    bool working_ = false;  // the board's thread is in a pass (it uses the board)
    bool held_ = false;     // a caller runs an operation on the board
    bool busy_ = false;     // the thread has taken a request that has not been carried out
    bool awaitsHolder_ = false;  // the thread woke and waits for the holder to be done
    uint32_t heldWaiters_ = 0;
    std::thread thread_;
    std::atomic<uint32_t> posts_{0};     // counts Posted; the word the thread sleeps on
    std::atomic<bool> sleeping_{false};  // the thread sleeps on posts_
    platform::WakeUpTime wokenAt_;     // when a post last found it asleep
    platform::SpinChoice spinChoice_;  // of the board's thread
    std::atomic<uint32_t> received_{0};
    std::atomic<int64_t> lastReceivedNs_{0};
    std::atomic<uint32_t> atOnce_{0};
    std::atomic<uint32_t> sleeps_{0};  // the thread's blocking waits
    // The thread's own: the request taken from the ring, and when it is due.
    Request current_;
    SimTime due_{};
};

}  // namespace boardsim
