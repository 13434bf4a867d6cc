#include "plugin/job_queue.h"

namespace tirm {

bool JobQueue::Post(std::function<void()> job, const std::function<bool()>& startThread) {
    std::lock_guard lock(mutex_);
    if (!startThread()) return false;
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return true;
}

void JobQueue::SetInterrupt(std::function<void()> interrupt) {
    std::lock_guard lock(mutex_);
    interrupt_ = std::move(interrupt);
}

void JobQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
        if (interrupt_) interrupt_();
    }
    wake_.notify_all();
}

void JobQueue::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace tirm
