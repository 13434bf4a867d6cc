#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

namespace {
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}
}  // namespace

// A pid above zero means a child that is still to be reaped; a descriptor of -1 is closed or was
// never opened.
struct ChildProcess::Child {
    int pid = -1;
    int in = -1, out = -1, err = -1;
};

ChildProcess::ChildProcess() : child_(std::make_unique<Child>()) {}

// A child that Wait has not collected is killed first, because the waitpid that follows blocks
// until it is gone.
ChildProcess::~ChildProcess() {
    if (child_->pid > 0) {
        ::kill(child_->pid, SIGKILL);
        int st = 0;
        ::waitpid(child_->pid, &st, 0);
    }
    CloseFd(child_->in);
    CloseFd(child_->out);
    CloseFd(child_->err);
}

int ChildProcess::SigTerm() {
    return SIGTERM;
}
int ChildProcess::SigInt() {
    return SIGINT;
}
int ChildProcess::SigHup() {
    return SIGHUP;
}

bool ChildProcess::Start(const std::string& path, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    int pin[2], pout[2], perr[2];
    // Close-on-exec keeps the pipe ends out of the new program, while the copies dup2 puts on 0, 1
    // and 2 survive. Otherwise the child would hold the write end of its own stdin and never see
    // end of file there.
    if (::pipe2(pin, O_CLOEXEC) != 0) return false;
    if (::pipe2(pout, O_CLOEXEC) != 0) return false;
    if (::pipe2(perr, O_CLOEXEC) != 0) return false;

    // Everything the child needs is prepared before fork().
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        // An inherited entry named in setEnv is left out here and appended below with its new
        // value. A name in both setEnv and unsetEnv therefore ends up set.
        bool drop = options.setEnv.count(name) > 0;
        for (const auto& u : options.unsetEnv) drop = drop || u == name;
        if (!drop) envStore.push_back(entry);
    }
    for (const auto& [k, v] : options.setEnv) envStore.push_back(k + "=" + v);
    std::vector<char*> envp;
    // These pointers lead into the strings of envStore, so they are taken after it has stopped
    // growing; a reallocation would leave them dangling. The same holds for argStore.
    for (auto& s : envStore) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{path};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStore) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::dup2(pin[0], 0);
        ::dup2(pout[1], 1);
        ::dup2(perr[1], 2);
        // Signals ignored or blocked by the test runner must not leak into the child.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        // The parent sees 126 for a failed chdir and 127 for a failed execve as ordinary exit
        // codes. _exit skips the atexit handlers and stdio buffers copied from the parent.
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) _exit(126);
        ::execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent then closes the child's ends. If it kept pout[1] or perr[1], its reads would not
    // reach end of file and the last drain in Wait would not finish.
    child_->pid = pid;
    ::close(pin[0]);
    ::close(pout[1]);
    ::close(perr[1]);
    child_->in = pin[1];
    child_->out = pout[0];
    child_->err = perr[0];
    return true;
}

bool ChildProcess::WriteStdin(const std::string& bytes) {
    if (child_->in < 0) return false;
    // The child may have gone already; a write to a closed pipe must not kill the tests.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    const char* p = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        // A pipe may take part of the bytes, so p and left advance by what was written. With
        // SIGPIPE ignored, a vanished reader shows up as a failed write and the result is false.
        ssize_t n = ::write(child_->in, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::sigaction(SIGPIPE, &old, nullptr);
    return ok;
}

void ChildProcess::CloseStdin() {
    CloseFd(child_->in);
}

void ChildProcess::CloseStdout() {
    Drain(0);
    CloseFd(child_->out);
}

void ChildProcess::Signal(int sig) {
    if (child_->pid > 0) ::kill(child_->pid, sig);
}

// Makes one pass: waits up to waitMs for either pipe, then does a single read of up to 64 KiB from
// each one that is ready.
void ChildProcess::Drain(int waitMs) {
    pollfd fds[2];
    int n = 0;
    if (child_->out >= 0) fds[n++] = {child_->out, POLLIN, 0};
    if (child_->err >= 0) fds[n++] = {child_->err, POLLIN, 0};
    if (n == 0) {
        // With both pipes closed the time is still slept, so the loop in Wait does not spin while
        // the child lives on.
        if (waitMs > 0) ::poll(nullptr, 0, waitMs);
        return;
    }
    if (::poll(fds, static_cast<nfds_t>(n), waitMs) <= 0) return;
    for (int i = 0; i < n; ++i) {
        // A hang-up is read as well, since bytes may remain in the pipe; the later read that
        // returns 0 closes it.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[65536];
        ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
        bool isOut = fds[i].fd == child_->out;
        if (r > 0) {
            (isOut ? outBuf_ : errBuf_).append(buf, static_cast<size_t>(r));
        } else if (r == 0 || errno != EINTR) {
            CloseFd(isOut ? child_->out : child_->err);
        }
    }
}

std::string ChildProcess::OutputSoFar() {
    Drain(0);
    return outBuf_;
}

bool ChildProcess::WaitForOutput(const std::string& text, uint32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The whole buffer is searched on each round, so text split across two reads is found, as is
    // text that arrived before this call.
    while (outBuf_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (child_->out < 0) return outBuf_.find(text) != std::string::npos;
        Drain(20);
    }
    return true;
}

ProcessOutcome ChildProcess::Wait(uint32_t timeoutMs) {
    ProcessOutcome outcome;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool done = false;
    while (!done) {
        // Draining between the checks lets a child that prints more than a pipe holds go on and
        // exit instead of blocking in write.
        Drain(10);
        pid_t r = ::waitpid(child_->pid, &status, WNOHANG);
        if (r == child_->pid) {
            done = true;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            outcome.timedOut = true;
            ::kill(child_->pid, SIGKILL);
            ::waitpid(child_->pid, &status, 0);
            done = true;
        }
    }
    // The pid is reaped and may be reused by the system, so the destructor and Signal must not
    // send to it any more.
    child_->pid = -1;
    while (child_->out >= 0 || child_->err >= 0) Drain(100);
    CloseFd(child_->in);
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.termSignal = WTERMSIG(status);
    }
    outcome.out = std::move(outBuf_);
    outcome.err = std::move(errBuf_);
    return outcome;
}

ProcessOutcome RunProcess(const std::string& path, const std::vector<std::string>& args,
                          const ProcessOptions& options, const std::string& stdinBytes, uint32_t timeoutMs) {
    ChildProcess child;
    if (!child.Start(path, args, options)) return {};
    if (!stdinBytes.empty()) child.WriteStdin(stdinBytes);
    // Closed even when nothing was written, so that a child reading to end of file gets one.
    child.CloseStdin();
    return child.Wait(timeoutMs);
}

}  // namespace platform
