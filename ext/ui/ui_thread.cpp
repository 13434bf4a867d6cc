#include "ui_thread.h"

namespace tirm_ui {

namespace {

// Destroyed when the library is unloaded, after every owner is gone.
UiThread g_uiThread;

}  // namespace

UiThread& UiThread::Instance() {
    return g_uiThread;
}

UiThread::~UiThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
        if (interrupt_) interrupt_();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void UiThread::Post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread(&UiThread::Loop, this);
    jobs_.push_back(std::move(job));
    wake_.notify_one();
}

void UiThread::SetInterrupt(std::function<void()> interrupt) {
    std::lock_guard lock(mutex_);
    interrupt_ = std::move(interrupt);
}

void UiThread::Loop() {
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

}  // namespace tirm_ui
