#pragma once
// vexoio's own start-up entry (RunVexoio: start-up, bring-up, extension host, run loop,
// teardown) on a thread of the test process, so that the test can reach the plug-in's dialog in
// the same process. The program looks for its library and extensions beside the running
// executable and writes its files into the process's working directory.
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tirm_e2e {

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

  private:
    std::vector<std::string> args_;
    std::future<int> exitCode_;
    std::thread thread_;
    std::optional<int> result_;
};

}  // namespace tirm_e2e
