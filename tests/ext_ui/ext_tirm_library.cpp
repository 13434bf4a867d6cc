/*
 * Runs the plug-in inside the test process and records what it sends back. ExtTirmLibrary loads a
 * fresh copy of the library, finds its export and passes control codes through it; among the
 * arguments are pointers to StandInHost's static functions. Calls to those functions append to
 * lists in one process-wide object, guarded by a mutex, and the tests read copies of the lists.
 * Constructing another ExtTirmLibrary clears that shared record, so two of them cannot keep
 * separate ones.
 */
#include "ext_tirm_library.h"

#include <filesystem>
#include <functional>
#include <thread>

#include "common/board_message.h"
#include "common/resource_map.h"
#include "common/tirm_message.h"

namespace ext_ui_test {

// The callbacks are plain function pointers that carry no object, so they find their state here.
StandInHost& StandInHost::Instance() {
    static StandInHost host;
    return host;
}

void StandInHost::Reset() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    messages_.clear();
    result_ = 0;
}

int StandInHost::LogString(int level, int line, const char* file, const char* text) {
    StandInHost& host = Instance();
    std::lock_guard lock(host.mutex_);
    // A std::string must not be built from a null pointer, so a null file or text is kept as an
    // empty string.
    host.lines_.push_back({level, line, file ? file : "", text ? text : ""});
    return 0;
}

int StandInHost::LogArray(int level, int line, const char* file, const char* text, const void*, int, int) {
    return LogString(level, line, file, text);
}

uint32_t StandInHost::AppIOCtl(uint32_t, uint32_t code, void* in, uint32_t inSize, void*, uint32_t,
                               uint32_t*) {
    // Other codes and empty messages get 1 and leave no record; the result set by a test applies
    // only to board messages.
    if (code != APPIOCTL_MES_TO_BOARD || !in || inSize == 0) return 1;
    StandInHost& host = Instance();
    std::lock_guard lock(host.mutex_);
    const auto* bytes = static_cast<const uint8_t*>(in);
    // The bytes are copied before returning, and the message is recorded whatever result_ says, so
    // refused sends count too.
    host.messages_.push_back({{bytes, bytes + inSize}, std::chrono::steady_clock::now()});
    return host.result_;
}

std::vector<HostLogLine> StandInHost::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<HostLogLine> StandInHost::Matching(const std::string& part) const {
    std::vector<HostLogLine> found;
    // Lines() locks and returns a copy. Holding mutex_ here as well would deadlock, since it is
    // not recursive.
    for (const HostLogLine& l : Lines())
        if (l.text.find(part) != std::string::npos) found.push_back(l);
    return found;
}

std::vector<HostMessage> StandInHost::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

size_t StandInHost::Commands(uint8_t code) const {
    size_t n = 0;
    // The size is tested first, so a message shorter than the header is skipped before its fields
    // are read.
    for (const HostMessage& m : Messages())
        if (m.bytes.size() >= kTirmHeaderSize && MessageFormat(m.bytes.data()) == kFormatTirm &&
            TirmCode(m.bytes.data()) == code)
            ++n;
    return n;
}

size_t StandInHost::ResourceMapRequests() const {
    size_t n = 0;
    for (const HostMessage& m : Messages())
        if (m.bytes.size() == kResourceMapRequestSize &&
            ReadU32(m.bytes.data() + kCodeWordOffset) == kResourceMapRequestCodeWord)
            ++n;
    return n;
}

void StandInHost::SetAppIOCtlResult(uint32_t result) {
    std::lock_guard lock(mutex_);
    result_ = result;
}

namespace {

// Qt's core module brings in the compiler's OpenMP runtime (through its hash library), which
// keeps a block in its globals for good. Unloaded with the plug-in, the block would count as a
// leak; loaded here for the whole process it stays reachable. The plug-in's own memory is still
// checked.
void KeepOpenMpRuntimeLoaded() {
#ifndef _WIN32
    [[maybe_unused]] static platform::Module openMp = platform::Module::Load("libgomp.so.1");
#endif
}

}  // namespace

ExtTirmLibrary::ExtTirmLibrary() {
    KeepOpenMpRuntimeLoaded();
    StandInHost::Instance().Reset();
    std::string copy = dir_.file("ExtTIRM.dll");
    std::filesystem::copy_file(EXT_TIRM_PATH, copy);
    module_ = platform::Module::Load(copy);
    if (module_.IsLoaded()) entry_ = reinterpret_cast<PFN_VEXOExtIOCtl>(module_.Symbol(VEXO_EXT_ENTRY_NAME));
}

ExtTirmLibrary::~ExtTirmLibrary() {
    // After an explicit Unload entry_ is null, and no DESTROY is sent to a library already
    // released.
    if (!entry_) return;
    Destroy();
    Unload();
}

bool ExtTirmLibrary::Unload() {
    // Cleared before the library is freed, so a later Call returns -1 instead of jumping into
    // unloaded code.
    entry_ = nullptr;
    return module_.IsLoaded() && module_.Free();
}

int32_t ExtTirmLibrary::Call(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize) const {
    return entry_ ? entry_(0, code, in, inSize, out, outSize, nullptr) : -1;
}

int32_t ExtTirmLibrary::LoadSequence(const std::string& name) {
    Call(VEXOEXTDLLIOCTL_SET_LOGSTRING, reinterpret_cast<void*>(&StandInHost::LogString));
    Call(VEXOEXTDLLIOCTL_SET_LOGARRAY, reinterpret_cast<void*>(&StandInHost::LogArray));
    // The size includes the terminating zero: "ExtTIRM.dll" has 11 characters and is passed as 12.
    Call(VEXOEXTDLLIOCTL_SET_NAME, const_cast<char*>(name.c_str()), static_cast<uint32_t>(name.size() + 1));
    return Create();
}

int32_t ExtTirmLibrary::Create() const {
    return Call(VEXOEXTDLLIOCTL_CREATE, reinterpret_cast<void*>(&StandInHost::AppIOCtl));
}

int32_t ExtTirmLibrary::Offer(const std::vector<uint8_t>& message, uint32_t* claimed) const {
    *claimed = 0xFF;
    return Call(VEXOEXTDLLIOCTL_ONMESSAGE, const_cast<uint8_t*>(message.data()),
                static_cast<uint32_t>(message.size()), claimed, sizeof *claimed);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // The deadline is checked only after done() has failed, so a zero timeout still tests once
        // and a condition met during the last sleep counts.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace ext_ui_test
