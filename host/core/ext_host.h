#pragma once
// Extension host: the plug-ins found in "vexoextdlls" beside the program, the offers of board
// messages and board events to them, and the path of their messages to the boards
// (pAppIOCtl -> ExtMessageQueue -> run loop relay -> library).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/board_message.h"
#include "common/ext_ioctl.h"
#include "common/message_ring_queue.h"
#include "core/offer_refusals.h"
#include "platform/event.h"
#include "platform/lock.h"
#include "platform/module.h"

struct HostState;

constexpr uint32_t kMaxExtensions = 32;
constexpr size_t kExtensionNameSize = 260;
constexpr size_t kExtMessageQueueSize = 131072;

struct ExtensionSlot {
    char name[kExtensionNameSize] = {};
    platform::Module module;
    std::atomic<PFN_VEXOExtIOCtl> entry{nullptr};
    uint32_t version = 0;
    // Keeps calls into the extension apart from its DESTROY: the low bits count calls in
    // progress, kDestroyBegun is set once DESTROY has begun (no call starts after that).
    std::atomic<uint32_t> calls{0};
    static constexpr uint32_t kDestroyBegun = 0x80000000u;
    OfferRefusals refusals;  // its refused board messages, logged at most once a second
};

struct ExtensionHost {
    ExtensionSlot slots[kMaxExtensions];
    std::atomic<uint32_t> count{0};  // filled slots; grows during loading only

    // Message path, created with the first filled slot.
    platform::AutoResetEvent evtExtMessage;
    std::atomic<bool> messageEventCreated{false};
    platform::Lock producerLock;
    bool producerLockCreated = false;
    std::atomic<MessageRingQueue*> queue{nullptr};

    // The single receive buffer the library fills with each board message.
    alignas(8) uint8_t receiveBuffer[kReceiveBufferSize] = {};
    std::atomic<uint32_t> announcedSize{0};  // size the library announced for the message in it
};

// Loads every "*.dll" of the extension directory (program directory + "vexoextdlls").
// Returns 0, or 3 when the message event could not be created (the caller ends the program).
int LoadExtensions(HostState& host, const std::string& programDir);

// Sends a board event to every extension that still has an entry (results ignored).
void NotifyExtensions(HostState& host, uint32_t board, uint32_t code, const void* in, uint32_t inSize);

// Library callback codes 521 and 522.
uint32_t OnAllocMessageFromBoard(HostState& host, void* in, uint32_t inSize, void* out, uint32_t outSize,
                                 uint32_t* realOutSize);
uint32_t OnMessageFromBoard(HostState& host, uint32_t board, void* in, uint32_t inSize);

// The host's message function handed to every extension with CREATE.
extern "C" uint32_t VEXO_CALL AppIOCtl(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                                       uint32_t outSize, uint32_t* realOutSize);

// One relay pass of the run loop: waits up to 10 ms for queued messages and delivers them all.
void RelayExtensionMessages(HostState& host);

// Sends DESTROY to every slot that still has an entry, in slot order, and clears the entries.
void DestroyExtensions(HostState& host);
// Teardown: DESTROY where still needed, then free the modules.
void FreeExtensions(HostState& host);
// Teardown: close evtExtMessage (reported by the caller's event step) / free the queue.
void CloseExtensionMessageEvent(HostState& host);
void FreeExtensionQueue(HostState& host);
