#pragma once
// The plug-in's one dialog thread. Qt binds its GUI thread to the first thread that creates an
// application object, and one created later on another thread loses its timers; so the thread
// lives as long as the library: the first job starts it, and unloading the library (the
// destructor of its one instance) ends it. Jobs run one after the other (JobQueue).
#include <functional>
#include <thread>

#include "plugin/job_queue.h"

namespace tirm_ui {

class UiThread {
  public:
    static UiThread& Instance();

    UiThread() = default;
    // Cuts the running job short (its interrupt) and ends the thread.
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // Queues the job, starting the thread first if it does not run yet. Throws std::system_error
    // when the thread cannot be started (nothing is queued then).
    void Post(std::function<void()> job);
    // How to cut the running job short when the thread has to end; set and cleared by the job.
    void SetInterrupt(std::function<void()> interrupt);

    bool IsUiThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  private:
    tirm::JobQueue jobs_;
    std::thread thread_;
};

}  // namespace tirm_ui
