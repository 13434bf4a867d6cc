#pragma once
// Places where a file is expected but none that can be read whole stands: a device that never
// ends, a pipe nobody writes into, a directory, and a (sparse) file larger than its kind may be.
// Devices and pipes are reached through names inside a test directory, so that a reader that
// wrongly replaced the file would only replace that name.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace testsupport {

enum class Unreadable { EndlessDevice, Pipe, Directory, Oversize };

inline const char* NameOf(Unreadable kind) {
    switch (kind) {
        case Unreadable::EndlessDevice: return "EndlessDevice";
        case Unreadable::Pipe: return "Pipe";
        case Unreadable::Directory: return "Directory";
        case Unreadable::Oversize: return "Oversize";
    }
    return "?";
}

inline void PrintTo(Unreadable kind, std::ostream* out) {
    *out << NameOf(kind);
}

inline std::vector<Unreadable> AllUnreadable() {
    return {Unreadable::EndlessDevice, Unreadable::Pipe, Unreadable::Directory, Unreadable::Oversize};
}

// Makes the unreadable thing under name in dir; oversize is the size of the oversized file.
// Empty when this system has no such thing (no pipe on Windows, whose device is "\\.\NUL").
inline std::string MakeUnreadable(const TempDir& dir, const std::string& name, Unreadable kind, uint64_t oversize) {
    std::string path = dir.file(name);
    std::error_code ec;
    switch (kind) {
        case Unreadable::EndlessDevice:
#ifdef _WIN32
            return "\\\\.\\NUL";
#else
            std::filesystem::create_symlink("/dev/zero", path, ec);
            return ec ? std::string() : path;
#endif
        case Unreadable::Pipe: {
#ifdef _WIN32
            return {};
#else
            platform::ProcessOutcome made = platform::RunProcess("/usr/bin/mkfifo", {path});
            return made.exitCode == 0 ? path : std::string();
#endif
        }
        case Unreadable::Directory:
            std::filesystem::create_directory(path, ec);
            return ec ? std::string() : path;
        case Unreadable::Oversize: {
            { std::ofstream(path, std::ios::binary).put('x'); }
            std::filesystem::resize_file(path, oversize, ec);
            return ec ? std::string() : path;
        }
    }
    return {};
}

}  // namespace testsupport
