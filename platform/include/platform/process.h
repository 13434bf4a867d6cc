#pragma once
// Starting another program with its standard streams connected to pipes: used by the tests
// that drive the real binaries.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct ProcessOptions {
    std::string workingDirectory;               // empty: the caller's
    std::map<std::string, std::string> setEnv;  // added to (or replacing in) the caller's environment
    std::vector<std::string> unsetEnv;          // removed from it
};

struct ProcessOutcome {
    bool exited = false;  // ended by exit() (exitCode valid)
    int exitCode = -1;
    int termSignal = 0;     // signal that ended it, 0 if none
    bool timedOut = false;  // killed because it outlived the wait
    std::string out;        // everything written to standard output
    std::string err;        // everything written to standard error
};

class ChildProcess {
  public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts path with argv[0] = path and the given arguments. False if it could not start.
    bool Start(const std::string& path, const std::vector<std::string>& args,
               const ProcessOptions& options = {});
    // Bytes for the child's standard input.
    bool WriteStdin(const std::string& bytes);
    void CloseStdin();
    // Closes the reading end of the child's standard output, as a reader such as `head` does
    // when it has read enough: the child's next write to it fails (a broken pipe). The output
    // read so far is kept.
    void CloseStdout();
    // A signal on Linux. On Windows SigInt() is Ctrl+C and SigTerm() Ctrl+Break, sent through the
    // hidden console that every child has there.
    void Signal(int sig);
    static int SigTerm();
    static int SigInt();
    // A hang-up (the terminal or session closed); 0 where the system has no such signal.
    static int SigHup();
    // Output collected so far (standard output), without waiting.
    std::string OutputSoFar();
    // Waits until output contains `text` or the time is up; true when found.
    bool WaitForOutput(const std::string& text, uint32_t timeoutMs);
    // Waits for the end (killing the child after timeoutMs) and collects its output.
    ProcessOutcome Wait(uint32_t timeoutMs);

  private:
    struct Child;  // the running program and the pipes to it, as the system knows them
    void Drain(int waitMs);
    std::unique_ptr<Child> child_;
    std::string outBuf_, errBuf_;
};

// Runs a program to its end with the given standard input (closed afterwards).
ProcessOutcome RunProcess(const std::string& path, const std::vector<std::string>& args,
                          const ProcessOptions& options = {}, const std::string& stdinBytes = {},
                          uint32_t timeoutMs = 30000);

}  // namespace platform
