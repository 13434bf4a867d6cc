/*
 * Keeps a table of one optional deadline per board and sleeps until the earliest. Set fills the
 * table under m_; Run takes the due entries off it, releases m_, has RunPasses run the boards'
 * passes, then scans again. The table, the stop flag and the sleep state are shared under m_,
 * while the counters are atomics readable without it. RunPasses reads the runners without the
 * lock, so Attach must precede a board's first Set.
 */
#include "board/deadline_thread.h"

#include "board/board_runner.h"
#include "library/message_pump.h"
#include "platform/thread_name.h"

namespace boardsim {

void DeadlineThread::Attach(uint32_t board, BoardRunner* runner) {
    std::lock_guard<std::mutex> g(m_);
    if (board < VEXO_MAX_BOARDS) runners_[board] = runner;
}

void DeadlineThread::Set(uint32_t board, std::optional<SimTime> deadline) {
    if (board >= VEXO_MAX_BOARDS) return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(m_);
        if (stop_) return;
        deadlines_[board] = deadline;
        // Removing a deadline wakes nobody: the thread at worst wakes at the old time, finds
        // nothing due and sleeps again.
        if (!deadline) return;
        if (!thread_.joinable()) {
            thread_ = std::thread([this] {
                platform::SetCurrentThreadName("vexo-deadlines");
                Run();
            });
            return;
        }
        // Only a deadline before the one the thread sleeps for changes its wait.
        wake = sleeping_ && (!sleepsUntil_ || *deadline < *sleepsUntil_);
    }
    // With a sleep until 50 ms, a deadline of 40 signals and one of 60 does not. A thread that is
    // not sleeping needs no signal, as it rescans the table before it waits.
    if (wake) cv_.notify_one();
}

void DeadlineThread::Stop() {
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
    }
    cv_.notify_all();
    // Joined without m_, which Run must retake to leave its wait. Set starts no thread once stop_
    // is set.
    if (thread_.joinable()) thread_.join();
}

uint32_t DeadlineThread::PassesOf(uint32_t board) const {
    return board < VEXO_MAX_BOARDS ? passes_[board].load(std::memory_order_relaxed) : 0;
}

bool DeadlineThread::OnOwnThread() {
    std::lock_guard<std::mutex> g(m_);
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

// With now 100 and deadlines 90, 100 and 130 for boards 0, 2 and 3, the mask is 5 and earliest
// becomes 130.
uint32_t DeadlineThread::TakeDueLocked(SimTime now, std::optional<SimTime>& earliest) {
    uint32_t due = 0;
    earliest.reset();
    for (uint32_t b = 0; b < VEXO_MAX_BOARDS; ++b) {
        std::optional<SimTime>& d = deadlines_[b];
        if (!d) continue;
        if (*d <= now) {
            due |= 1u << b;
            d.reset();  // the pass hands the next one back, or the board's thread does
        } else if (!earliest || *d < *earliest) {
            earliest = d;
        }
    }
    return due;
}

void DeadlineThread::RunPasses(uint32_t boards, SimTime now) {
    uint32_t sent = 0;
    for (uint32_t b = 0; b < VEXO_MAX_BOARDS; ++b) {
        if (!(boards & (1u << b)) || !runners_[b]) continue;
        bool messages = false;
        if (!runners_[b]->RunPassAsHolder(now, messages)) continue;
        passes_[b].fetch_add(1, std::memory_order_relaxed);
        if (messages) sent |= 1u << b;
    }
    if (sent) pump_.WakeBoards(sent);
}

void DeadlineThread::Run() {
    std::unique_lock<std::mutex> lk(m_);
    while (!stop_) {
        const SimTime now = SimClock::now();
        std::optional<SimTime> earliest;
        const uint32_t due = TakeDueLocked(now, earliest);
        if (due) {
            // A pass may hand its next deadline to Set, which locks m_ and would deadlock if it
            // were still held.
            lk.unlock();
            // One clock reading for every board's pass: passes of one grid point stay together.
            RunPasses(due, now);
            lk.lock();
            // Deadlines may have changed while m_ was free, so earliest is stale and the table is
            // scanned again.
            continue;
        }
        // m_ stays held from the scan until the wait releases it, so no Set can slip in between
        // unnoticed.
        sleeping_ = true;
        sleepsUntil_ = earliest;
        sleeps_.fetch_add(1, std::memory_order_relaxed);
        if (earliest)
            cv_.wait_until(lk, *earliest);
        else
            cv_.wait(lk);
        sleeping_ = false;
    }
}

}  // namespace boardsim
