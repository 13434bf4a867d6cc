#include "ui_thread.h"

#include "platform/thread_name.h"

namespace tirm_ui {

namespace {

// Destroyed when the library is unloaded, after every owner is gone.
UiThread g_uiThread;

}  // namespace

UiThread& UiThread::Instance() {
    return g_uiThread;
}

UiThread::~UiThread() {
    jobs_.Stop();
    if (thread_.joinable()) thread_.join();
}

void UiThread::Post(std::function<void()> job) {
    jobs_.Post(std::move(job), [this] {
        if (!thread_.joinable())
            thread_ = std::thread([this] {
                platform::SetCurrentThreadName("tirm-dialog");
                jobs_.Loop();
            });
        return true;
    });
}

void UiThread::SetInterrupt(std::function<void()> interrupt) {
    jobs_.SetInterrupt(std::move(interrupt));
}

}  // namespace tirm_ui
