#pragma once
// The plug-in's one dialog thread on Windows, started by the first job and ended when the
// library is unloaded (the destructor of its one instance), as on Qt.
//
// Unloading runs that destructor under the system's loader lock, which a thread needs in order
// to end: waiting there for the thread itself would never return. So the thread's start routine
// is the system's SetEvent on an event of its own, and its work runs in an asynchronous call
// that the system makes before that routine starts: once the event is set, the thread has left
// the library's code for good, and the library may go. A thread the system has already ended
// (the process is exiting) counts as ended too.
#include <cstdint>
#include <functional>

#include "plugin/job_queue.h"

namespace tirm_win32 {

class UiThread {
  public:
    static UiThread& Instance();

    UiThread() = default;
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // Queues the job, starting the thread first if it does not run yet. False when the thread
    // could not be started (nothing is queued then).
    bool Post(std::function<void()> job);
    // How to cut the running job short when the thread has to end; set and cleared by the job.
    void SetInterrupt(std::function<void()> interrupt);

    bool IsUiThread() const;
    // Whether the thread runs the library's code still: false before it starts, once it has
    // left for good, and once the system has ended it (at the process's exit).
    bool Alive() const;

  private:
    bool Start();
    static void __stdcall RunLoop(uintptr_t self);

    tirm::JobQueue jobs_;
    void* thread_ = nullptr;  // the thread's handle
    void* ended_ = nullptr;   // set by the system once the thread is out of the library
    unsigned long threadId_ = 0;
};

}  // namespace tirm_win32
