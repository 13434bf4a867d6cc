/*
 * Loads the extension DLLs, passes board events and messages to them, and sends their own messages
 * on to the boards. LoadExtensions fills a slot and publishes it through count; NotifyExtensions
 * and OnMessageFromBoard then reach it through CallExtension, which counts the calls in progress.
 * In the other direction AppIOCtl copies a message into a ring queue and signals, and
 * RelayExtensionMessages drains the queue into the library. At the end DestroySlot waits for
 * running calls before it sends DESTROY, and a module is freed only after that.
 */
#include "core/ext_host.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/board_message.h"
#include "core/host_state.h"
#include "core/module_release.h"
#include "log/log_api.h"
#include "log/log_array.h"
#include "platform/dir_search.h"
#include "platform/paths.h"
#include "platform/tick.h"

namespace {

constexpr uint32_t kRelayWaitMs = 10;

void LogRefusals(const ExtensionSlot& slot, OfferRefusals::Line line) {
    if (line.count == 1)
        HOST_LOG(LOG_ERROR, "ExtDLL: VEXOEXTDLLIOCTL_ONMESSAGE of '%s' return 0x%08X\n", slot.name,
                 line.result);
    else if (line.count > 1)
        HOST_LOG(LOG_ERROR,
                 "ExtDLL: VEXOEXTDLLIOCTL_ONMESSAGE of '%s' return 0x%08X, %u times since the last line\n",
                 slot.name, line.result, line.count);
}

// Runs f(entry) unless the slot has no entry or its DESTROY has begun; false when skipped.
template <class F>
bool CallExtension(ExtensionSlot& slot, F&& f) {
    // Count first, then look at the flag. If the flag is seen, the call is skipped; if not,
    // DestroySlot, which sets the flag before it reads the count, is bound to see this call and
    // wait. Testing the flag before counting would let DESTROY overtake a call.
    uint32_t before = slot.calls.fetch_add(1, std::memory_order_acq_rel);
    PFN_VEXOExtIOCtl entry = nullptr;
    if (!(before & ExtensionSlot::kDestroyBegun)) entry = slot.entry.load(std::memory_order_acquire);
    if (entry) f(entry);
    slot.calls.fetch_sub(1, std::memory_order_acq_rel);
    return entry != nullptr;
}

// Sends DESTROY once no other call is in progress; no call starts after this has begun.
void DestroySlot(ExtensionSlot& slot) {
    slot.calls.fetch_or(ExtensionSlot::kDestroyBegun, std::memory_order_acq_rel);
    // Waits for the calls already counted in. An extension call that led back here for its own
    // slot would wait for itself forever.
    while ((slot.calls.load(std::memory_order_acquire) & ~ExtensionSlot::kDestroyBegun) != 0)
        std::this_thread::yield();
    // Taking the entry out makes DESTROY go out once: a second DestroySlot, as in FreeExtensions
    // after DestroyExtensions, finds null and returns.
    PFN_VEXOExtIOCtl entry = slot.entry.exchange(nullptr, std::memory_order_acq_rel);
    if (!entry) return;
    LogRefusals(slot, slot.refusals.TakeRest());
    int32_t r = entry(0, VEXOEXTDLLIOCTL_DESTROY, nullptr, 0, nullptr, 0, nullptr);
    if (r != 0) HOST_LOG(LOG_ERROR, "ExtDLL: VEXOEXTDLLIOCTL_DESTROY of '%s' return 0x%08X\n", slot.name, r);
}

void* FunctionAddress(auto* function) {
    return reinterpret_cast<void*>(function);
}

void CreateMessagePath(ExtensionHost& ext) {
    ext.evtExtMessage.Reset();
    ext.messageEventCreated.store(true);
    ext.producerLockCreated = true;
    ext.queue.store(CreateQueue(kExtMessageQueueSize));
}

}  // namespace

int LoadExtensions(HostState& host, const std::string& programDir) {
    ExtensionHost& ext = host.ext;
    std::string dir = platform::PathJoin(programDir, "vexoextdlls");
    for (const std::string& entryName : platform::FindFiles(platform::PathJoin(dir, "*.dll"))) {
        std::string path = platform::PathJoin(dir, entryName);
        std::string name = platform::FileNameOf(path).substr(0, kExtensionNameSize - 1);
        HOST_LOG(LOG_INFO, "ExtDLL: Found dll '%s'\n", name.c_str());
        uint32_t index = ext.count.load();
        if (index >= kMaxExtensions) {
            HOST_LOG(LOG_ERROR, "ExtDLL: No free slot for '%s' (at most %u extensions), skip dll\n",
                     name.c_str(), kMaxExtensions);
            continue;
        }
        platform::Module module = platform::Module::Load(path);
        if (!module.IsLoaded()) {
            HOST_LOG(LOG_ERROR, "ExtDLL: Can't LoadLibrary('%s'), skip dll\n", name.c_str());
            continue;
        }
        auto entry = reinterpret_cast<PFN_VEXOExtIOCtl>(module.Symbol(VEXO_EXT_ENTRY_NAME));
        if (!entry) {
            HOST_LOG(LOG_ERROR, "ExtDLL: Can't find function by GetProcAddress('%s') in '%s', skip dll\n",
                     VEXO_EXT_ENTRY_NAME, name.c_str());
            module.Free();
            continue;
        }

        ExtensionSlot& slot = ext.slots[index];
        std::memset(slot.name, 0, sizeof slot.name);
        std::memcpy(slot.name, name.data(), name.size());
        // The log functions and the name go in before CREATE, so that the extension has them
        // there. No board event reaches it during these calls, because its slot is not yet
        // published.
        entry(0, VEXOEXTDLLIOCTL_SET_LOGPRINTF, FunctionAddress(&LogPrintf), 0, nullptr, 0, nullptr);
        entry(0, VEXOEXTDLLIOCTL_SET_LOGSTRING, FunctionAddress(&LogString), 0, nullptr, 0, nullptr);
        entry(0, VEXOEXTDLLIOCTL_SET_LOGARRAY, FunctionAddress(&LogArray), 0, nullptr, 0, nullptr);
        entry(0, VEXOEXTDLLIOCTL_SET_LOGARRAYLINES, FunctionAddress(&LogArrayLines), 0, nullptr, 0, nullptr);
        entry(0, VEXOEXTDLLIOCTL_SET_NAME, slot.name, static_cast<uint32_t>(name.size() + 1), nullptr, 0,
              nullptr);
        int32_t created =
            entry(0, VEXOEXTDLLIOCTL_CREATE, FunctionAddress(&AppIOCtl), 0, nullptr, 0, nullptr);
        slot.version = 0;
        if (created != 0) {
            HOST_LOG(LOG_ERROR, "ExtDLL: VEXOEXTDLLIOCTL_CREATE of '%s' return 0x%08X\n", slot.name, created);
        } else {
            entry(0, VEXOEXTDLLIOCTL_GET_VERSION, nullptr, 0, &slot.version, 4, nullptr);
            // For example, 0x12030004 is printed as [1.2.03.0004].
            uint32_t v = slot.version;
            HOST_LOG(LOG_INFO, "ExtDLL: Success load and create '%s' [%01X.%01X.%02X.%04X]\n", slot.name,
                     v >> 28, (v >> 24) & 0xF, (v >> 16) & 0xFF, v & 0xFFFF);
        }
        slot.module = std::move(module);
        slot.calls.store(0);
        // The order matters: calls, then entry, and count last, so that a thread which reads the
        // new count finds the slot complete.
        slot.entry.store(entry, std::memory_order_release);
        ext.count.store(index + 1, std::memory_order_release);
        // Only the first extension creates the message path. Until then AppIOCtl answers 5, also
        // for a message sent from that extension's own CREATE.
        if (index == 0) CreateMessagePath(ext);
    }
    return 0;
}

void NotifyExtensions(HostState& host, uint32_t board, uint32_t code, const void* in, uint32_t inSize) {
    ExtensionHost& ext = host.ext;
    uint32_t count = ext.count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        CallExtension(ext.slots[i], [&](PFN_VEXOExtIOCtl entry) {
            entry(board, code, const_cast<void*>(in), inSize, nullptr, 0, nullptr);
        });
    }
}

// Answers a size with the host's one receive buffer, so the library must deliver a message before
// it asks for room for the next. A size of kReceiveBufferSize or more gets a null buffer, still
// with return code 0.
uint32_t OnAllocMessageFromBoard(HostState& host, void* in, uint32_t inSize, void* out, uint32_t outSize,
                                 uint32_t* realOutSize) {
    if (!in || !out || inSize != sizeof(uint32_t) || outSize != sizeof(void*)) {
        if (realOutSize) *realOutSize = 0;
        return 3;
    }
    uint32_t size;
    std::memcpy(&size, in, sizeof size);
    void* buffer = size < kReceiveBufferSize ? host.ext.receiveBuffer : nullptr;
    host.ext.announcedSize.store(buffer ? size : 0, std::memory_order_relaxed);
    std::memcpy(out, &buffer, sizeof buffer);
    if (realOutSize) *realOutSize = sizeof(void*);
    return 0;
}

uint32_t OnMessageFromBoard(HostState& host, uint32_t board, void* in, uint32_t inSize) {
    if (!in || inSize != sizeof(void*)) return 3;
    ExtensionHost& ext = host.ext;
    void* address;
    std::memcpy(&address, in, sizeof address);
    if (address != ext.receiveBuffer) return 5;

    uint8_t* message = ext.receiveBuffer;
    uint32_t announced = ext.announcedSize.load(std::memory_order_relaxed);
    // The length field comes from the message itself and may differ from the announced size. With
    // 40 in the field and 24 announced, both usable and offerSize are 24.
    uint16_t lengthField = ReadU16(message);
    // What the host itself reads of the message stays inside it and inside the buffer.
    size_t usable = std::min<size_t>({size_t{lengthField}, size_t{announced}, kReceiveBufferSize});
    if (usable >= kMessageHeaderSize && board < 16) StampSourceBoard(message, board);

    // Extensions are offered the length field, but never more bytes than the library delivered.
    uint32_t offerSize = std::min<uint32_t>(lengthField, announced);

    // Carried from one extension to the next. The first that sets it to 1 ends the round: later
    // ones do not see the message, and it is not logged.
    uint32_t claimed = 0;
    uint32_t count = ext.count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        ExtensionSlot& slot = ext.slots[i];
        CallExtension(slot, [&](PFN_VEXOExtIOCtl entry) {
            int32_t r =
                entry(0, VEXOEXTDLLIOCTL_ONMESSAGE, message, offerSize, &claimed, sizeof claimed, nullptr);
            const uint32_t now = platform::CoarseTickCount();
            if (r != 0) {
                OfferRefusals::Lines lines = slot.refusals.OnRefusal(r, now);
                LogRefusals(slot, lines.held);
                LogRefusals(slot, lines.now);
            } else {
                // An accepted offer also gives a held line its chance; otherwise it would wait for
                // the next refusal or for DESTROY.
                LogRefusals(slot, slot.refusals.TakeDue(now));
            }
        });
        if (claimed == 1) return 0;
    }
    LogBoardMessage(message, usable);
    return 0;
}

// Returns 1 for a wrong code or a short message, 5 without a host or message path, and 3 if the
// queue has no room. A 0 means that the message was copied into the queue, not that a board got
// it.
extern "C" uint32_t AppIOCtl(uint32_t /*board*/, uint32_t code, void* in, uint32_t inSize, void* /*out*/,
                             uint32_t /*outSize*/, uint32_t* /*realOutSize*/) {
    // A message must at least hold its destination word: the relay routes by it.
    if (code != APPIOCTL_MES_TO_BOARD || !in || inSize < 8) return 1;
    HostState* host = ActiveHost();
    if (!host) return 5;
    ExtensionHost& ext = host->ext;
    MessageRingQueue* queue = ext.queue.load(std::memory_order_acquire);
    if (!ext.messageEventCreated.load(std::memory_order_acquire) || !queue) return 5;
    uint32_t result = 3;
    {
        // The lock keeps producers on different threads apart, and Commit comes after the copy so
        // that the relay does not find a half-written record.
        platform::LockGuard g(ext.producerLock);
        if (uint8_t* room = Reserve(queue, inSize)) {
            std::memcpy(room, in, inSize);
            Commit(queue);
            result = 0;
        }
    }
    ext.evtExtMessage.Set();
    return result;
}

void RelayExtensionMessages(HostState& host) {
    ExtensionHost& ext = host.ext;
    MessageRingQueue* queue = ext.queue.load(std::memory_order_acquire);
    if (!ext.messageEventCreated.load()) {
        platform::SleepMs(kRelayWaitMs);
        return;
    }
    if (ext.evtExtMessage.Wait(kRelayWaitMs) != platform::WaitResult::Signalled || !queue) return;
    // A pass takes at most one queue's worth of records: everything queued when it began goes
    // out, yet producers that queue faster than the library takes messages cannot keep the run
    // loop from its keys. What is left is taken by the next pass without waiting for a signal.
    const size_t budget = QueueCapacity(queue);
    size_t taken = 0;
    uint32_t length = 0;
    while (const uint8_t* message = Front(queue, &length)) {
        if (taken >= budget) {
            ext.evtExtMessage.Set();
            break;
        }
        // Counts a 4-byte length and the data rounded up to a multiple of 4. A message of 10 bytes
        // counts 4 + 12 = 16.
        taken += 4 + ((size_t{length} + 3) & ~size_t{3});
        // The top four bits of the destination word pick the board: 0x30000000 gives 3. The
        // minimum of 8 bytes in AppIOCtl keeps this read inside the record.
        uint32_t board = ReadU32(message + 4) >> 28;
        uint32_t size = length;
        void* buffer = nullptr;
        uint32_t written = 0;
        uint32_t r = host.VEXOIOCtl(board, VEXOIOCTL_ALLOC_MES_TO_BOARD, &size, sizeof size, &buffer,
                                    sizeof buffer, &written);
        if (r != 0 || !buffer) {
            HOST_LOG(LOG_ERROR,
                     "Can't alloc message to board %u,VEXOIOCTL_ALLOC_MES_TO_BOARD return %u (0x%04X)\n",
                     board, r, r);
        } else {
            std::memcpy(buffer, message, length);
            r = host.VEXOIOCtl(board, VEXOIOCTL_SEND_MES_TO_BOARD, &buffer, sizeof buffer, nullptr, 0,
                               nullptr);
            if (r != 0)
                HOST_LOG(LOG_ERROR,
                         "Can't send message to board %u,VEXOIOCTL_SEND_MES_TO_BOARD return %u (0x%04X)\n",
                         board, r, r);
        }
        // Popped only now, because message points into the queue until it is copied. A record
        // whose alloc or send failed is dropped as well, so that one board cannot hold up the
        // messages for others.
        Pop(queue);
    }
}

void DestroyExtensions(HostState& host) {
    ExtensionHost& ext = host.ext;
    uint32_t count = ext.count.load();
    for (uint32_t i = 0; i < count; ++i) DestroySlot(ext.slots[i]);
}

void FreeExtensions(HostState& host) {
    ExtensionHost& ext = host.ext;
    uint32_t count = ext.count.load();
    bool allFreed = true;
    for (uint32_t i = 0; i < count; ++i) {
        ExtensionSlot& slot = ext.slots[i];
        DestroySlot(slot);
        if (!FreeModuleReported(slot.module)) allFreed = false;
    }
    // If a module could not be freed, count stays, and LoadExtensions does not hand out its slot
    // again.
    if (allFreed) ext.count.store(0);
}

// Only the flag falls: AppIOCtl then answers 5 and the relay just sleeps, while the queue lives on
// until FreeExtensionQueue.
void CloseExtensionMessageEvent(HostState& host) {
    host.ext.messageEventCreated.store(false);
}

void FreeExtensionQueue(HostState& host) {
    ExtensionHost& ext = host.ext;
    // The exchange turns later callers away and lets a second call return at once, but it does not
    // wait for a thread that has already read the pointer. No AppIOCtl call or relay pass may be
    // running here.
    MessageRingQueue* queue = ext.queue.exchange(nullptr);
    if (!queue) return;
    ext.producerLockCreated = false;
    DestroyQueue(queue);
}
