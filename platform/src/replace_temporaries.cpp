#include "replace_temporaries.h"

#include <atomic>
#include <utility>

#include "platform/dir_search.h"
#include "platform/file_replace.h"
#include "platform/paths.h"

namespace platform {
namespace replace {
namespace {

ReplaceInterruption& Interruption() {
    static ReplaceInterruption interruption;
    return interruption;
}

std::atomic<bool> g_waitForTheDisk{true};

}  // namespace

std::string NextTemporaryName(const std::string& path, unsigned long pid) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(pid) + "-" + std::to_string(counter++);
}

unsigned long TemporaryOwner(const std::string& name) {
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos || dash + 1 == name.size()) return 0;
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    const size_t marker = name.rfind(".tmp-", dash);
    if (marker == std::string::npos || marker == 0 || marker + 5 >= dash) return 0;
    unsigned long pid = 0;
    for (size_t i = marker + 5; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 0xFFFFFFFFul / 10) return 0;
        pid = pid * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return pid;
}

bool WaitsForTheDisk() {
    return g_waitForTheDisk.load();
}

bool InterruptedBeforeRename(const std::string& temporaryPath, const std::string& path) {
    return Interruption() && !Interruption()(temporaryPath, path);
}

}  // namespace replace

void SetReplaceInterruptionForTesting(ReplaceInterruption interruption) {
    replace::Interruption() = std::move(interruption);
}

void SetReplaceWaitsForTheDiskForTesting(bool waits) {
    replace::g_waitForTheDisk.store(waits);
}

int RemoveLeftoverTemporaries(const std::string& directory) {
    int removed = 0;
    for (const std::string& name : FindFiles(PathJoin(directory, "*.tmp-*"))) {
        const unsigned long pid = replace::TemporaryOwner(name);
        if (pid == 0 || replace::ProcessRuns(pid)) continue;
        if (replace::RemoveIfRegularFile(PathJoin(directory, name))) ++removed;
    }
    return removed;
}

}  // namespace platform
