#include "board/board_runner.h"

#include <algorithm>
#include <string>

#include "boardsim/sim_codes.h"
#include "platform/spin_wait.h"
#include "platform/thread_name.h"

namespace boardsim {

BoardRunner::BoardRunner(uint32_t index, const Bench& bench, CallbackGate& gate, MessagePump& pump,
                         BoardPool& pool, FaultBook& faults, DeadlineThread& deadlines)
    : index_(index), bench_(bench), deadlines_(deadlines), board_(index, bench, gate, pump, pool, faults) {}

uint32_t BoardRunner::StartLocked() {
    if (stop_) return RET_NO_OBJECT;
    if (!thread_.joinable())
        thread_ = std::thread([this] {
            platform::SetCurrentThreadName(("vexo-board" + std::to_string(index_)).c_str());
            Run();
        });
    return RET_OK;
}

void BoardRunner::WaitForHolderLocked(std::unique_lock<std::mutex>& lk) {
    while (held_ && !stop_) {
        // Counted under the lock, so that QueueAndRelease can skip the notification when nobody
        // waits.
        ++heldWaiters_;
        heldCv_.wait(lk);
        --heldWaiters_;
    }
}

uint32_t BoardRunner::QueueAndRelease(Request&& request, std::unique_lock<std::mutex>& lk) {
    uint32_t ret = RET_NO_OBJECT;
    if (!stop_) {
        requests_.push_back(std::move(request));
        ret = StartLocked();
    }
    // Read before the lock goes, as the count belongs to the mutex. The post below is made even
    // after a stop, because the board's thread may be waiting for held_ to clear.
    const bool waiters = heldWaiters_ != 0;
    lk.unlock();
    Posted();
    if (waiters) heldCv_.notify_all();
    return ret;
}

uint32_t BoardRunner::Post(Request&& request) {
    std::unique_lock<std::mutex> lk(m_);
    WaitForHolderLocked(lk);
    if (stop_) return RET_NO_OBJECT;
    if (requests_.size() >= kMaxWaiting) return RET_NO_ROOM;
    return QueueAndRelease(std::move(request), lk);
}

uint32_t BoardRunner::PostBlock(Request&& request, const uint8_t* source) {
    const FaultSpec* f = request.fault;
    // A fault that replaces the request or delays it has to take effect in the board's thread, so
    // such a request goes through the queue.
    const bool mayRunAtOnce =
        bench_.LatencyOf(index_, request.code) == 0 && (!f || (!f->ReplacesRequest() && f->delayMs == 0));
    std::unique_lock<std::mutex> lk(m_);
    WaitForHolderLocked(lk);
    if (stop_) return RET_NO_OBJECT;
    if (requests_.size() >= kMaxWaiting) return RET_NO_ROOM;
    // Both queues must be empty and the thread outside a pass with no request taken; otherwise
    // this operation would overtake work accepted earlier or share the board with the thread.
    if (mayRunAtOnce && !working_ && !busy_ && requests_.empty() && messages_.empty()) {
        held_ = true;
        lk.unlock();
        // The lock is free during the operation, and held_ keeps the board's thread and other
        // callers off the board. The outcome travels in the request, which is queued before the
        // lock is released again, so no other request gets in between.
        request.ranAtOnce = board_.Block(request, source);
        ++atOnce_;
        lk.lock();
        held_ = false;
        return QueueAndRelease(std::move(request), lk);
    }
    // The board is in use: the operation runs in its turn, on a copy of the data.
    if (source) {
        std::vector<uint8_t> copy;
        if (!spares_.empty()) {
            copy = std::move(spares_.back());
            spares_.pop_back();
        }
        // Copying a large block under the lock would stall the thread and other callers. The state
        // may change meanwhile, so the holder, the stop and the room in the queue are checked
        // again afterwards.
        lk.unlock();
        copy.assign(source, source + request.blockSize);
        request.blockData = std::move(copy);
        lk.lock();
        WaitForHolderLocked(lk);
        if (stop_) return RET_NO_OBJECT;
        if (requests_.size() >= kMaxWaiting) return RET_NO_ROOM;
    }
    return QueueAndRelease(std::move(request), lk);
}

uint32_t BoardRunner::PostMessage(std::vector<uint8_t> message) {
    std::unique_lock<std::mutex> lk(m_);
    WaitForHolderLocked(lk);
    if (stop_) return RET_NO_OBJECT;
    messages_.push_back(std::move(message));
    StartLocked();
    lk.unlock();
    Posted();
    return RET_OK;
}

size_t BoardRunner::MessagesWaiting() {
    std::lock_guard<std::mutex> g(m_);
    return messages_.size();
}

std::vector<uint8_t> BoardRunner::SpareBuffer() {
    std::lock_guard<std::mutex> g(m_);
    if (spares_.empty()) return {};
    std::vector<uint8_t> spare = std::move(spares_.back());
    spares_.pop_back();
    return spare;
}

bool BoardRunner::OnOwnThread() {
    std::lock_guard<std::mutex> g(m_);
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

void BoardRunner::RecycleLocked(std::vector<uint8_t>& buffer) {
    // A capacity of 0 means the request carried no data, and keeping it would use up a spare's
    // place for nothing.
    if (buffer.capacity() != 0 && buffer.capacity() <= kMaxSpareBytes && spares_.size() < kMaxSpares) {
        buffer.clear();
        spares_.push_back(std::move(buffer));
    }
}

bool BoardRunner::RunPassAsHolder(SimTime now, bool& messagesSent) {
    std::unique_lock<std::mutex> lk(m_);
    const bool idle = !stop_ && !held_ && !working_ && messages_.empty() && !(busy_ && due_ <= now) &&
                      (busy_ || requests_.empty());
    if (!idle) return false;
    held_ = true;
    lk.unlock();
    messagesSent = board_.AdvanceFirmware(now);
    const std::optional<SimTime> next = board_.NextFirmwareDeadline();
    lk.lock();
    held_ = false;
    deadlines_.Set(index_, next);
    const bool waiters = heldWaiters_ != 0;
    // A thread asleep for its own reasons is left asleep: the pass changed nothing it waits for.
    const bool threadWaits = awaitsHolder_;
    lk.unlock();
    if (threadWaits) Posted();
    if (waiters) heldCv_.notify_all();
    return true;
}

void BoardRunner::Stop() {
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
        board_.RequestStop();
        requests_.clear();
        messages_.clear();
        spares_.clear();
    }
    Posted();
    heldCv_.notify_all();
    // Joined without the lock, since Run needs it to see stop_. A second call, such as the
    // destructor's after an explicit Stop, finds nothing to join.
    if (thread_.joinable()) thread_.join();
}

template <class Wake>
void BoardRunner::AwaitLocked(std::unique_lock<std::mutex>& lk, const std::optional<SimTime>& deadline,
                              Wake&& wake) {
    if (wake()) return;
    const bool spin = spinChoice_.Next();
    if (spin) {
        auto window = std::chrono::duration_cast<std::chrono::nanoseconds>(platform::kSpinWindow);
        if (deadline) window = std::min(window, std::chrono::nanoseconds(*deadline - SimClock::now()));
        const uint32_t seen = posts_.load(std::memory_order_relaxed);
        lk.unlock();
        platform::SpinUntil([&] { return posts_.load(std::memory_order_acquire) != seen; }, window);
        lk.lock();
        if (wake()) return;
    }
    const SimTime start = SimClock::now();
    SimTime now = start;
    // One sleep however often the wait below returns without cause (a sanitizer cuts it in slices).
    bool slept = false;
    while (!wake() && (!deadline || now < *deadline)) {
        const uint32_t seen = posts_.load();
        sleeping_.store(true);
        if (!slept) sleeps_.fetch_add(1, std::memory_order_relaxed);
        slept = true;
        lk.unlock();
        if (deadline)
            platform::WaitWhileEqualFor(posts_, seen, *deadline - now);
        else
            platform::WaitWhileEqual(posts_, seen);
        sleeping_.store(false);
        lk.lock();
        now = SimClock::now();
    }
    wokenAt_.CheckAfterSleep(start, now);
    spinChoice_.AfterBlocking(spin, now - start);
}

void BoardRunner::Run() {
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        if (stop_) return;
        if (held_) {  // a caller runs an operation on the board; it posts its result when done
            awaitsHolder_ = true;
            AwaitLocked(lk, std::nullopt, [&] { return stop_ || !held_; });
            awaitsHolder_ = false;
            continue;
        }
        working_ = true;
        const SimTime now = SimClock::now();
        if (!messages_.empty()) {
            std::vector<uint8_t> message = messages_.pop_front();
            lk.unlock();
            // Stamped with the moment the message was taken, before the firmware could answer,
            // and before the count moves, so that who sees the count sees its time.
            if (board_.Deliver(message, now)) {
                lastReceivedNs_.store(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
                ++received_;
            }
            lk.lock();
            continue;
        }
        if (!busy_ && !requests_.empty()) {
            requests_.pop_front(current_);
            busy_ = true;
            const Request& r = current_;
            uint32_t ms =
                bench_.LatencyOf(index_, r.code) + board_.ExtraDelayMs(r) + (r.fault ? r.fault->delayMs : 0);
            due_ = now + std::chrono::milliseconds(ms);
        }
        const bool execute = busy_ && due_ <= now;
        lk.unlock();
        // Requests go before the firmware's deadlines. The deadline after a request is taken
        // without a new clock reading: one that is due by now makes the wait below return at once.
        std::vector<uint8_t> used[2];
        if (execute) {
            board_.Execute(current_, now);
            used[0] = std::move(current_.blockData);
            used[1] = std::move(current_.test.writeData);
            std::string().swap(current_.load.bytes);  // a program loaded from memory
            // The rest is overwritten by the next request taken.
        }
        std::optional<SimTime> deadline = board_.NextDeadline();
        const bool advance = !execute && deadline && *deadline <= now;
        if (advance) board_.Advance(now);
        // Read while the thread still owns the board; handed over when it goes to sleep.
        const std::optional<SimTime> firmwareDeadline = advance ? std::nullopt : board_.NextFirmwareDeadline();
        if (!advance) deadline = board_.NextLinkDeadline();
        lk.lock();
        if (execute) {
            busy_ = false;
            for (auto& buffer : used) RecycleLocked(buffer);
        }
        if (advance) continue;
        working_ = false;
        // Under the lock and after working_ fell: the deadline thread that finds the board busy
        // leaves the pass to this thread, which hands the deadline over again here.
        deadlines_.Set(index_, firmwareDeadline);
        if (busy_ && (!deadline || due_ < *deadline)) deadline = due_;
        AwaitLocked(lk, deadline,
                    [&] { return stop_ || !messages_.empty() || (!busy_ && !requests_.empty()); });
    }
}

}  // namespace boardsim
