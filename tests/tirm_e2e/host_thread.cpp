/*
 * Runs RunVexoio on a second thread and lets the test thread follow it through two channels: log
 * lines, collected under logMutex_, and a future that carries the exit code. Stop takes the code
 * out of the future once and keeps it in result_, which later calls read instead.
 */
#include "host_thread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/startup.h"
#include "log/log_sinks.h"
#include "platform/stop_request.h"
#include "platform/thread_name.h"
#ifdef _WIN32
#include "dialog_probe.h"
#endif

namespace tirm_e2e {

std::vector<std::string> DefaultBenchCommandLine() {
    const std::string firmware = VEXO_FIRMWARE_DIR;
    return {"image=" + firmware + "/vexo_demo.img", "index=1", "6412", "image=" + firmware + "/vexo_demo_6412.img"};
}

HostThread::HostThread(std::vector<std::string> args) : args_(std::move(args)) {
#ifdef _WIN32
    // Under wine, this process's first call into the window system must not meet the plug-in's
    // load on the program's thread: both would wait for the other for good.
    tirm_win32_probe::ConnectToTheWindowSystem();
#endif
    // argv points into the strings of args_, so args_ must stay unchanged until the thread is
    // joined.
    args_.insert(args_.begin(), "vexoio");
    // Set before the thread starts, so that its first lines are recorded too.
    LogSetLineObserver([this](uint32_t, std::string_view line) { Observe(line); });
    std::packaged_task<int()> run([this] {
        platform::SetCurrentThreadName("vexoio-main");
        std::vector<const char*> argv;
        for (const std::string& a : args_) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        return RunVexoio(static_cast<int>(args_.size()), argv.data());
    });
    exitCode_ = run.get_future();
    thread_ = std::thread(std::move(run));
}

HostThread::~HostThread() {
    if (thread_.joinable() && !Stop(60000)) {
        // Nothing else can end it; the run that started this process reports the exit code.
        std::fprintf(stderr, "vexoio did not end within 60 s of the stop request\n");
        std::fflush(stderr);
        // Destroying a joinable std::thread would call std::terminate; _Exit may leave stdio
        // unflushed, hence the fflush.
        std::_Exit(3);
    }
}

bool HostThread::Ended() const {
    // After get() the future is no longer valid to wait on, so result_ is tested first.
    return result_ || exitCode_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::optional<int> HostThread::Stop(uint32_t timeoutMs) {
    if (result_) return result_;
    platform::RequestStop();
    if (exitCode_.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        return std::nullopt;
    result_ = exitCode_.get();
    thread_.join();
    LogSetLineObserver(nullptr);
    return result_;
}

void HostThread::Observe(std::string_view line) {
    std::lock_guard lock(logMutex_);
    lines_.emplace_back(line);
    logged_.notify_all();
}

// The caller holds logMutex_. A line counts once, however often it holds the text.
size_t HostThread::Logged(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : lines_) n += line.find(part) != std::string::npos;
    return n;
}

bool HostThread::WaitForLog(const std::string& part, size_t count, uint32_t timeoutMs) {
    std::unique_lock lock(logMutex_);
    // Lines logged before the call count too: with count 2 and one match already there, one more
    // ends the wait.
    return logged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return Logged(part) >= count; });
}

}  // namespace tirm_e2e
