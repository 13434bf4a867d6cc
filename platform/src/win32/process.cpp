#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include "child_times.h"
#include "wide_text.h"

namespace platform {

using win32::Widen;

namespace {

constexpr int kSigInt = SIGINT;
constexpr int kSigTerm = SIGTERM;

void CloseIfOpen(HANDLE& handle) {
    if (handle) ::CloseHandle(handle);
    handle = nullptr;
}

// One argument as the C library of the child takes it apart again (quotes around blanks, a
// backslash doubled where it stands before a quote).
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::wstring CommandLine(const std::string& path, const std::vector<std::string>& args) {
    std::wstring line = Quoted(Widen(path));
    for (const std::string& arg : args) line += L" " + Quoted(Widen(arg));
    return line;
}

std::wstring UpperName(const std::wstring& entry) {
    std::wstring name = entry.substr(0, entry.find(L'=', 1));  // "=C:=C:\\dir" entries start with '='
    for (wchar_t& c : name)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return name;
}

// The caller's environment with the options applied, as the block CreateProcessW takes: names
// compared without regard to case, entries sorted by name, each ended by a zero, and one more
// zero at the end.
std::wstring EnvironmentBlock(const ProcessOptions& options) {
    std::vector<std::wstring> dropped;
    for (const auto& [name, value] : options.setEnv) dropped.push_back(UpperName(Widen(name)));
    for (const std::string& name : options.unsetEnv) dropped.push_back(UpperName(Widen(name)));
    std::vector<std::wstring> entries;
    if (wchar_t* current = ::GetEnvironmentStringsW()) {
        for (const wchar_t* e = current; *e; e += wcslen(e) + 1) {
            std::wstring entry = e;
            if (std::find(dropped.begin(), dropped.end(), UpperName(entry)) == dropped.end())
                entries.push_back(std::move(entry));
        }
        ::FreeEnvironmentStringsW(current);
    }
    for (const auto& [name, value] : options.setEnv) entries.push_back(Widen(name) + L"=" + Widen(value));
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return UpperName(a) < UpperName(b);
    });
    std::wstring block;
    for (const std::wstring& entry : entries) block += entry + L'\0';
    block += L'\0';
    return block;
}

// A pipe whose one end (the child's) is inherited. It holds 64 KiB, as a pipe on Linux does: the
// system's default of a few KiB would hold a child that logs fast at every line, and a child
// whose reader pauses must come to wait as it does on Linux.
bool ChildPipe(HANDLE& parentEnd, HANDLE& childEnd, bool childReads) {
    constexpr DWORD kPipeBuffer = 64 * 1024;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, kPipeBuffer)) return false;
    parentEnd = childReads ? writeEnd : readEnd;
    childEnd = childReads ? readEnd : writeEnd;
    ::SetHandleInformation(parentEnd, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// Ctrl+C and Ctrl+Break that this process sends to a child's console reach this process too
// while it is attached there; from the first one on they are ignored here.
BOOL WINAPI IgnoreInterrupts(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

struct ChildProcess::Child {
    HANDLE process = nullptr;
    DWORD id = 0;
    HANDLE in = nullptr, out = nullptr, err = nullptr;
};

ChildProcess::ChildProcess() : child_(std::make_unique<Child>()) {}

ChildProcess::~ChildProcess() {
    if (child_->process) {
        ::TerminateProcess(child_->process, 1);
        ::WaitForSingleObject(child_->process, INFINITE);
    }
    CloseIfOpen(child_->process);
    CloseIfOpen(child_->in);
    CloseIfOpen(child_->out);
    CloseIfOpen(child_->err);
}

int ChildProcess::SigTerm() {
    return kSigTerm;
}
int ChildProcess::SigInt() {
    return kSigInt;
}
// Windows has no hang-up signal: closing the console is an event of the console (CTRL_CLOSE).
int ChildProcess::SigHup() {
    return 0;
}

// The child gets a console of its own, hidden, beside its pipes: the console is how Ctrl+C and
// Ctrl+Break reach a program on Windows (Signal). Only its three pipe ends are inherited, so that
// children started at the same time by other threads never hold each other's pipes open.
bool ChildProcess::Start(const std::string& path, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    HANDLE childIn = nullptr, childOut = nullptr, childErr = nullptr;
    Child started;
    bool piped = ChildPipe(started.in, childIn, true) && ChildPipe(started.out, childOut, false) &&
                 ChildPipe(started.err, childErr, false);
    HANDLE inherited[3] = {childIn, childOut, childErr};
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBytes(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    bool listed = piped && ::InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                  ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                              sizeof inherited, nullptr, nullptr);
    PROCESS_INFORMATION info{};
    bool created = false;
    if (listed) {
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = SW_HIDE;
        startup.StartupInfo.hStdInput = childIn;
        startup.StartupInfo.hStdOutput = childOut;
        startup.StartupInfo.hStdError = childErr;
        startup.lpAttributeList = list;
        std::wstring commandLine = CommandLine(path, args);
        std::wstring environment = EnvironmentBlock(options);
        std::wstring directory = Widen(options.workingDirectory);
        created = ::CreateProcessW(
            Widen(path).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
            CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_CONSOLE,
            environment.data(), directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &info);
        ::DeleteProcThreadAttributeList(list);
    }
    CloseIfOpen(childIn);
    CloseIfOpen(childOut);
    CloseIfOpen(childErr);
    if (!created) {
        CloseIfOpen(started.in);
        CloseIfOpen(started.out);
        CloseIfOpen(started.err);
        return false;
    }
    ::CloseHandle(info.hThread);
    started.process = info.hProcess;
    started.id = info.dwProcessId;
    *child_ = started;
    return true;
}

bool ChildProcess::WriteStdin(const std::string& bytes) {
    if (!child_->in) return false;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        if (!::WriteFile(child_->in, p, static_cast<DWORD>(left), &written, nullptr)) return false;
        p += written;
        left -= written;
    }
    return true;
}

void ChildProcess::CloseStdin() {
    CloseIfOpen(child_->in);
}

void ChildProcess::CloseStdout() {
    Drain(0);
    CloseIfOpen(child_->out);
}

// A console sends its control events to every program attached to it: this process attaches to
// the child's console for the moment it takes. Where the console cannot send Ctrl+Break (wine's
// sends Ctrl+C only), Ctrl+C goes instead: vexoio takes both for the same stop request.
void ChildProcess::Signal(int sig) {
    if (!child_->process) return;
    static const bool ignoring = ::SetConsoleCtrlHandler(IgnoreInterrupts, TRUE);
    (void)ignoring;
    bool hadConsole = ::GetConsoleWindow() != nullptr;
    ::FreeConsole();
    if (::AttachConsole(child_->id)) {
        if (sig == kSigInt || !::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0))
            ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        ::FreeConsole();
    }
    if (hadConsole) ::AttachConsole(ATTACH_PARENT_PROCESS);
}

// Reads all that the pipes hold; waits up to waitMs for the first bytes (or the end of a pipe).
void ChildProcess::Drain(int waitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        bool any = false;
        for (HANDLE* pipe : {&child_->out, &child_->err}) {
            DWORD available = 0;
            while (*pipe) {
                if (!::PeekNamedPipe(*pipe, nullptr, 0, nullptr, &available, nullptr)) {
                    CloseIfOpen(*pipe);  // the child's end is closed: the output is complete
                    any = true;
                    break;
                }
                if (available == 0) break;
                char buf[65536];
                DWORD got = 0;
                if (!::ReadFile(*pipe, buf, std::min<DWORD>(available, sizeof buf), &got, nullptr) ||
                    got == 0)
                    break;
                (pipe == &child_->out ? outBuf_ : errBuf_).append(buf, got);
                any = true;
            }
        }
        if (any || (!child_->out && !child_->err) || std::chrono::steady_clock::now() >= deadline) return;
        ::Sleep(1);
    }
}

std::string ChildProcess::OutputSoFar() {
    Drain(0);
    return outBuf_;
}

bool ChildProcess::WaitForOutput(const std::string& text, uint32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (outBuf_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!child_->out) return outBuf_.find(text) != std::string::npos;
        Drain(20);
    }
    return true;
}

ProcessOutcome ChildProcess::Wait(uint32_t timeoutMs) {
    ProcessOutcome outcome;
    if (!child_->process) return outcome;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Drain(10);
        if (::WaitForSingleObject(child_->process, 0) == WAIT_OBJECT_0) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome.timedOut = true;
            ::TerminateProcess(child_->process, 1);
            ::WaitForSingleObject(child_->process, INFINITE);
            break;
        }
    }
    DWORD code = 0;
    ::GetExitCodeProcess(child_->process, &code);
    win32::AddEndedChildTimes(child_->process);
    CloseIfOpen(child_->process);
    // The pipes end with the child, unless a program that it started holds them open.
    auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((child_->out || child_->err) && std::chrono::steady_clock::now() < drained) Drain(100);
    CloseIfOpen(child_->out);
    CloseIfOpen(child_->err);
    CloseIfOpen(child_->in);
    outcome.exited = !outcome.timedOut;
    outcome.exitCode = static_cast<int>(code);
    outcome.out = std::move(outBuf_);
    outcome.err = std::move(errBuf_);
    return outcome;
}

ProcessOutcome RunProcess(const std::string& path, const std::vector<std::string>& args,
                          const ProcessOptions& options, const std::string& stdinBytes, uint32_t timeoutMs) {
    ChildProcess child;
    if (!child.Start(path, args, options)) return {};
    if (!stdinBytes.empty()) child.WriteStdin(stdinBytes);
    child.CloseStdin();
    return child.Wait(timeoutMs);
}

}  // namespace platform
