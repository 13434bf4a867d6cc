/*
 * Posting threads fill two queues under one mutex and wake a worker, which empties them and drives
 * the board with the mutex released. A message goes first, then the current request once it is
 * due, then the board's own deadline; otherwise the thread sleeps. Only one request is off the
 * queue at a time, so requests run in the order posted.
 */
#include "board_runner.h"

#include "boardsim/sim_codes.h"

namespace boardsim {

BoardRunner::BoardRunner(uint32_t index, const Bench& bench, CallbackGate& gate, MessagePump& pump,
                         BoardPool& pool, FaultBook& faults)
    : index_(index), bench_(bench), board_(index, bench, gate, pump, pool, faults) {}

// The caller holds m_, so two first posts at once still create one thread; that thread then waits
// in Run until the poster lets go.
uint32_t BoardRunner::StartLocked() {
    if (stop_) return RET_NO_OBJECT;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    return RET_OK;
}

uint32_t BoardRunner::Post(Request request) {
    {
        std::lock_guard<std::mutex> g(m_);
        if (stop_) return RET_NO_OBJECT;
        if (requests_.size() >= kMaxWaiting) return RET_NO_ROOM;
        requests_.push_back(std::move(request));
        StartLocked();
    }
    cv_.notify_all();
    return RET_OK;
}

uint32_t BoardRunner::PostMessage(std::vector<uint8_t> message) {
    {
        std::lock_guard<std::mutex> g(m_);
        if (stop_) return RET_NO_OBJECT;
        messages_.push_back(std::move(message));
        StartLocked();
    }
    cv_.notify_all();
    return RET_OK;
}

size_t BoardRunner::MessagesWaiting() {
    std::lock_guard<std::mutex> g(m_);
    return messages_.size();
}

void BoardRunner::Stop() {
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
        board_.RequestStop();
        requests_.clear();
        messages_.clear();
    }
    cv_.notify_all();
    // Joined with m_ released, because Run must lock it to see stop_.
    if (thread_.joinable()) thread_.join();
}

void BoardRunner::Run() {
    std::optional<Pending> current;
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        if (stop_) return;
        SimTime now = SimClock::now();
        if (!messages_.empty()) {
            std::vector<uint8_t> message = std::move(messages_.front());
            messages_.pop_front();
            lk.unlock();
            if (board_.Deliver(message, now)) ++received_;
            lk.lock();
            continue;
        }
        if (!current && !requests_.empty()) {
            Request r = std::move(requests_.front());
            requests_.pop_front();
            uint32_t ms =
                bench_.LatencyOf(index_, r.code) + board_.ExtraDelayMs(r) + (r.faulted ? r.fault.delayMs : 0);
            // The latency counts from here, not from Post: two requests of 10 ms posted together
            // are due after about 10 and 20 ms.
            current = Pending{std::move(r), now + std::chrono::milliseconds(ms)};
        }
        if (current && current->due <= now) {
            Request r = std::move(current->request);
            current.reset();
            lk.unlock();
            board_.Execute(r, now);
            lk.lock();
            continue;
        }
        lk.unlock();
        std::optional<SimTime> deadline = board_.NextDeadline();
        if (deadline && *deadline <= now) {
            board_.Advance(now);
            lk.lock();
            continue;
        }
        lk.lock();
        if (current && (!deadline || current->due < *deadline)) deadline = current->due;
        // Work posted while the mutex was released above is seen here before sleeping, so its
        // notification cannot be lost. New requests do not wake the thread while one is pending,
        // as they could not start yet.
        auto wake = [&] { return stop_ || !messages_.empty() || (!current && !requests_.empty()); };
        if (deadline)
            cv_.wait_until(lk, *deadline, wake);
        else
            cv_.wait(lk, wake);
    }
}

}  // namespace boardsim
