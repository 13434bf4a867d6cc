/*
 * Runs the simulated board library for the tests and records what it calls back. Sim loads the
 * library and sends requests through its single entry point, while callbacks arrive on other
 * threads at the one Recorder, which stores them as Events and notes broken rules as violations.
 * Sim::Run joins the two: it sends a request and waits in the Recorder for the result, whose code
 * is the request code plus 256. The Recorder must be reset before CREATE and told of DESTROY after
 * it returned; Sim does both.
 */
#include "sim_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "common/board_message.h"
#include "platform/environment.h"

namespace simtest {

// Outside the data this gives a marker instead of reading on: in a 20-byte record Word(16) is the
// last real word and Word(20) gives 0xDEADBEEF.
uint32_t Event::Word(size_t offset) const {
    return offset + 4 <= data.size() ? ReadU32(data.data() + offset) : 0xDEADBEEF;
}

// A record shorter than 20 bytes also counts as failed, because the marker for its missing words
// is not zero. An empty Event, which Sim::Run returns when no result came, is thus a failure.
bool Event::Failed() const {
    uint32_t any = 0;
    for (size_t i = 0; i < 5; ++i) any |= Word(4 * i);
    return any != 0;
}

// The callback is a plain function without a context argument, so its state has to be reachable
// from anywhere.
Recorder& Recorder::Get() {
    static Recorder r;
    return r;
}

uint32_t Recorder::Callback(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                            uint32_t outSize, uint32_t* realOutSize) {
    return Get().Handle(board, code, in, inSize, out, outSize, realOutSize);
}

// Must run before CREATE, since callbacks may come as soon as the library lives. A messageBoard_
// of -1 means that no message is in delivery.
void Recorder::Reset(HostBehaviour behaviour) {
    std::lock_guard<std::mutex> g(m_);
    events_.clear();
    violations_.clear();
    behaviour_ = behaviour;
    destroyed_ = false;
    messageBoard_ = -1;
    for (int& d : depth_) d = 0;
}

void Recorder::SetDestroyed(bool destroyed) {
    std::lock_guard<std::mutex> g(m_);
    destroyed_ = destroyed;
}

uint32_t Recorder::Handle(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                          uint32_t outSize, uint32_t* realOutSize) {
    // Boards 0 to 15 have a depth counter each; all other numbers share the last one.
    uint32_t slot = board < 16 ? board : 16;
    Event e;
    e.board = board;
    e.code = code;
    e.when = std::chrono::steady_clock::now();
    uint32_t result = 0;
    uint32_t slowMs = 0;
    std::function<void(const Event&)> hook;
    Event copy;
    {
        // The lock covers the bookkeeping but is released for the hook and the sleep. The hook may
        // therefore call the library or the Recorder, and other boards can call back meanwhile.
        std::lock_guard<std::mutex> g(m_);
        if (destroyed_) violations_.push_back("callback " + std::to_string(code) + " after DESTROY returned");
        // The counter stays raised until the callback ends, through hook and sleep, so a second
        // callback for the same board finds 2 and is noted.
        if (++depth_[slot] > 1)
            violations_.push_back("overlapping callbacks for board " + std::to_string(board));
        if (code == VEXOIOCTL_ALLOC_MES_FROM_BOARD) {
            // A message takes two callbacks: 521 asks for a buffer of a given size, 522 says that
            // it has been filled. There is one buffer for all boards, so a second 521 before the
            // 522 would overwrite the first message.
            if (messageBoard_ != -1) violations_.push_back("521 while another message is in delivery");
            if (!in || inSize != 4 || !out || outSize != sizeof(void*)) {
                violations_.push_back("521 with wrong arguments");
            } else {
                std::memcpy(&messageSize_, in, 4);
                // From refuseFromSize upwards the answer is a null buffer. messageBoard_ then
                // stays as it was, so a 522 for the refused message is noted as one without its
                // 521.
                void* buffer = messageSize_ < behaviour_.refuseFromSize ? buffer_ : nullptr;
                std::memcpy(out, &buffer, sizeof buffer);
                if (realOutSize) *realOutSize = sizeof buffer;
                if (buffer) messageBoard_ = static_cast<int>(board);
                e.data.resize(4);
                std::memcpy(e.data.data(), &messageSize_, 4);
            }
        } else if (code == VEXOIOCTL_MES_FROM_BOARD) {
            void* address = nullptr;
            if (!in || inSize != sizeof(void*)) {
                violations_.push_back("522 with wrong arguments");
            } else {
                std::memcpy(&address, in, sizeof address);
                // The 522 must name the buffer that was handed out and come from the board that
                // asked for it. The bytes are copied at once, because the next message reuses the
                // buffer.
                if (address != buffer_ || messageBoard_ != static_cast<int>(board))
                    violations_.push_back("522 without its 521");
                else
                    e.data.assign(buffer_, buffer_ + messageSize_);
            }
            // Cleared even after a violation, so that one wrong 522 does not make the following
            // messages look wrong too.
            messageBoard_ = -1;
            slowMs = behaviour_.slowMessageMs;
        } else if (in && inSize > 0) {
            e.data.assign(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + inSize);
        }
        hook = behaviour_.hook;
        // e is moved into the list on the next line, so the hook needs its own copy.
        if (hook) copy = e;
        events_.push_back(std::move(e));
    }
    // Waiting tests are woken before the hook runs, so a test can see an event whose callback has
    // not finished yet.
    cv_.notify_all();
    if (hook) hook(copy);
    if (slowMs) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
    {
        std::lock_guard<std::mutex> g(m_);
        --depth_[slot];
    }
    return result;
}

// Returns a copy, so the caller can go through it without the lock while new events come in.
std::vector<Event> Recorder::Events() {
    std::lock_guard<std::mutex> g(m_);
    return events_;
}

std::vector<Event> Recorder::EventsOf(uint32_t board, uint32_t code) {
    std::lock_guard<std::mutex> g(m_);
    std::vector<Event> out;
    for (const auto& e : events_)
        if (e.board == board && e.code == code) out.push_back(e);
    return out;
}

std::vector<std::string> Recorder::Violations() {
    std::lock_guard<std::mutex> g(m_);
    return violations_;
}

// done is called with the lock held and must not call the Recorder, whose mutex cannot be taken
// twice. At the timeout it is asked once more and its answer is returned.
bool Recorder::WaitFor(const std::function<bool(const std::vector<Event>&)>& done, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return done(events_); });
}

bool Recorder::WaitForCount(uint32_t board, uint32_t code, size_t n, uint32_t timeoutMs) {
    return WaitFor(
        [&](const std::vector<Event>& events) {
            size_t count = 0;
            for (const auto& e : events) count += (e.board == board && e.code == code);
            return count >= n;
        },
        timeoutMs);
}

Sim::Sim(const std::string& path) {
    module_ = platform::Module::Load(path);
    if (module_.IsLoaded()) ioctl_ = reinterpret_cast<PFN_VEXOIOCtl>(module_.Symbol("VEXOIOCtl"));
}

// DESTROY has to come before the module is freed, or the library's threads would run in unloaded
// code. The violations are read in between, when no more callbacks are due; front() is evaluated
// only if the check fails, so the list is not empty then.
Sim::~Sim() {
    if (created_) Destroy();
    EXPECT_TRUE(Recorder::Get().Violations().empty()) << Recorder::Get().Violations().front();
    module_.Free();
}

uint32_t Sim::Call(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                   uint32_t* realOutSize) {
    return ioctl_(board, code, in, inSize, out, outSize, realOutSize);
}

uint32_t Sim::Create(const std::string& bench, VEXOResult* result, HostBehaviour behaviour) {
    std::string path = dir_.file("bench.ini");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // CREATE. Binary mode keeps the line ends as the test wrote them.
    std::ofstream(path, std::ios::binary) << bench;
    platform::SetEnv("VEXOSIM_CONFIG", path);
    return CreateAsIs(result, behaviour);
}

uint32_t Sim::CreateAsIs(VEXOResult* result, HostBehaviour behaviour) {
    Recorder::Get().Reset(behaviour);
    PFN_VEXOCallback callback = &Recorder::Callback;
    // Filled with ones so that a result the library did not write cannot pass for success; Destroy
    // does the same.
    VEXOResult r{1, 1, 1, 1, 1};
    uint32_t real = 0;
    uint32_t ret =
        Call(VEXO_BOARD_LIBRARY, VEXOIOCTL_CREATE, &callback, sizeof callback, &r, sizeof r, &real);
    EXPECT_EQ(real, sizeof(VEXOResult));
    if (result) *result = r;
    created_ = ret == 0;
    return ret;
}

uint32_t Sim::Destroy() {
    VEXOResult r{1, 1, 1, 1, 1};
    uint32_t ret = Call(VEXO_BOARD_LIBRARY, VEXOIOCTL_DESTROY, nullptr, 0, &r, sizeof r, nullptr);
    // The Recorder is told only after the call has returned, so callbacks during DESTROY are still
    // allowed. If DESTROY is refused, created_ stays set and the destructor tries again.
    if (ret == 0) {
        Recorder::Get().SetDestroyed(true);
        created_ = false;
        VEXOResult zero{};
        EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
    }
    return ret;
}

Event Sim::Run(uint32_t board, uint32_t code, void* in, uint32_t inSize, uint32_t timeoutMs) {
    // Counted before the call, because the result may arrive before the call returns. With 2
    // earlier results, the wait is for 3 and the new one has index 2. This needs no other request
    // of the same code open on the board.
    size_t before = Recorder::Get().EventsOf(board, code + 256).size();
    uint32_t ret = Call(board, code, in, inSize);
    EXPECT_EQ(ret, 0u) << "request " << code << " on board " << board;
    if (ret != 0) return {};
    bool came = Recorder::Get().WaitForCount(board, code + 256, before + 1, timeoutMs);
    EXPECT_TRUE(came) << "no result of request " << code << " on board " << board;
    if (!came) return {};
    return Recorder::Get().EventsOf(board, code + 256)[before];
}

// The order matters: a PCI board without an image cannot connect, and a connected one refuses a
// load. Each step waits for its result before the next is sent.
void Sim::BringUpPci(uint32_t board, uint32_t index, uint32_t cpu, const std::string& outFile) {
    SetPciRequest pci{index, cpu};
    EXPECT_FALSE(Run(board, VEXOIOCTL_SET_PCI, &pci, sizeof pci).Failed());
    LoadRequest load{{PFILETYPE_NAME, outFile.c_str(), static_cast<uint32_t>(outFile.size() + 1)}, 0};
    EXPECT_FALSE(Run(board, VEXOIOCTL_LOAD_OUTFILE, &load, sizeof load).Failed());
    EXPECT_FALSE(Run(board, VEXOIOCTL_CONNECT).Failed());
}

std::vector<Event> DebugTexts(const std::vector<Event>& events, uint32_t board) {
    std::vector<Event> out;
    // The size is tested before the destination is read, so short messages are not read past their
    // end. A message must have at least one byte of text to be taken.
    for (const auto& e : events)
        if (e.board == board && e.code == VEXOIOCTL_MES_FROM_BOARD && e.data.size() > kDebugTextOffset &&
            IsDebugTextDestination(MessageDestination(e.data.data())))
            out.push_back(e);
    return out;
}

std::string DebugText(const Event& message) {
    if (message.data.size() <= kDebugTextOffset) return {};
    const char* p = reinterpret_cast<const char*>(message.data.data() + kDebugTextOffset);
    // The text ends at the first zero or, if there is none, at the end of the message.
    return std::string(p, strnlen(p, message.data.size() - kDebugTextOffset));
}

// Processor 1 has its own file; any other number gets the 6412 one.
std::string DemoOut(uint32_t cpu) {
    return std::string(VEXO_FIRMWARE_DIR) + (cpu == 1 ? "/vexo_demo.out" : "/vexo_demo_6412.out");
}

std::string DemoImage(uint32_t cpu) {
    return std::string(VEXO_FIRMWARE_DIR) + (cpu == 1 ? "/vexo_demo.img" : "/vexo_demo_6412.img");
}

}  // namespace simtest
