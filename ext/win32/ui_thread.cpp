#include "ui_thread.h"

#include "win32_headers.h"

namespace tirm_win32 {

namespace {

// Destroyed when the library is unloaded, after every owner is gone.
UiThread g_uiThread;

}  // namespace

UiThread& UiThread::Instance() {
    return g_uiThread;
}

bool UiThread::IsUiThread() const {
    return threadId_ != 0 && ::GetCurrentThreadId() == threadId_;
}

bool UiThread::Alive() const {
    return thread_ && ::WaitForSingleObject(ended_, 0) == WAIT_TIMEOUT &&
           ::WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT;
}

UiThread::~UiThread() {
    jobs_.Stop();
    if (!thread_) return;
    // Either the event (the thread is out of the library) or the handle (the system ended it).
    HANDLE handles[] = {ended_, thread_};
    ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    ::CloseHandle(thread_);
    ::CloseHandle(ended_);
}

bool UiThread::Start() {
    ended_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ended_) return false;
    // SetEvent(HANDLE) has the shape of a thread's start routine.
    auto start = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(&::SetEvent));
    DWORD id = 0;
    thread_ = ::CreateThread(nullptr, 0, start, ended_, CREATE_SUSPENDED, &id);
    if (thread_ && !::QueueUserAPC(reinterpret_cast<PAPCFUNC>(&UiThread::RunLoop), thread_,
                                   reinterpret_cast<ULONG_PTR>(this))) {
        ::TerminateThread(thread_, 1);
        ::CloseHandle(thread_);
        thread_ = nullptr;
    }
    if (!thread_) {
        ::CloseHandle(ended_);
        ended_ = nullptr;
        return false;
    }
    threadId_ = id;
    ::ResumeThread(thread_);
    return true;
}

void __stdcall UiThread::RunLoop(uintptr_t self) {
    reinterpret_cast<UiThread*>(self)->jobs_.Loop();
}

bool UiThread::Post(std::function<void()> job) {
    return jobs_.Post(std::move(job), [this] { return thread_ || Start(); });
}

void UiThread::SetInterrupt(std::function<void()> interrupt) {
    jobs_.SetInterrupt(std::move(interrupt));
}

}  // namespace tirm_win32
