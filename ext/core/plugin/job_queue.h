#pragma once
// The jobs of the plug-in's one dialog thread, run one after the other. The view's UiThread owns
// one and decides how its thread is started, identified and ended; the queue itself holds no
// thread: the thread runs Loop() until Stop().
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tirm {

class JobQueue {
  public:
    JobQueue() = default;
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Queues the job once startThread (called under the queue's lock, so that one thread is
    // started however many post at once) holds; nothing is queued when it returns false or throws.
    bool Post(std::function<void()> job, const std::function<bool()>& startThread);
    // How to cut the running job short when the thread has to end; set and cleared by the job.
    void SetInterrupt(std::function<void()> interrupt);
    // Drops the waiting jobs, cuts the running one short, and makes Loop() return.
    void Stop();
    // The thread's work: runs the jobs until Stop().
    void Loop();

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::function<void()> interrupt_;
    bool stopping_ = false;
};

}  // namespace tirm
