#pragma once
// vexoio's own start-up entry (RunVexoio: start-up, bring-up, extension host, run loop,
// teardown) on a thread of the test process, so that the test can reach the plug-in's dialog in
// the same process. The program looks for its library and extensions beside the running
// executable and writes its files into the process's working directory.
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tirm_e2e {

// The host's line once the plug-in is loaded and its dialog created.
inline constexpr const char* kPluginLoaded = "ExtDLL: Success load and create 'ExtTIRM.dll'";

// The demo's boards: two PCI boards, the second with a TMS6412, each from its sample image.
std::vector<std::string> DefaultBenchCommandLine();

class HostThread {
  public:
    // Starts the program with these arguments (without the program name).
    explicit HostThread(std::vector<std::string> args);
    // Stops the program if it still runs; a program that does not end ends the process.
    ~HostThread();
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    // Asks for the orderly end that Escape and SIGINT ask for and waits for it: the program's exit
    // code, or nothing when it did not end in time.
    std::optional<int> Stop(uint32_t timeoutMs);
    // Whether the program has ended by itself (a failed start-up, for instance).
    bool Ended() const;

    // Waits until the program has written a log line that holds the text. Whatever the thread
    // that wrote it did before comes before the return, also for the ThreadSanitizer: the wait
    // for the plug-in's start tells the test when the dialog's thread and Qt's application
    // object are there, in an order that it sees too.
    bool WaitForLog(const std::string& part, uint32_t timeoutMs) { return WaitForLog(part, 1, timeoutMs); }
    // The same for that many lines holding the text.
    bool WaitForLog(const std::string& part, size_t count, uint32_t timeoutMs);

  private:
    void Observe(std::string_view line);
    size_t Logged(const std::string& part) const;

    std::mutex logMutex_;
    std::condition_variable logged_;
    std::vector<std::string> lines_;
    std::vector<std::string> args_;
    std::future<int> exitCode_;
    std::thread thread_;
    std::optional<int> result_;
};

}  // namespace tirm_e2e
