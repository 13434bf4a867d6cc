#include "common/message_ring_queue.h"

#include <atomic>
#include <cstring>
#include <new>

// Synchronisation. The queue has exactly one producer and one consumer, and each position has a
// single writer: only the producer moves write (in Commit), only the consumer moves read (in
// Pop). So the two positions are atomic words instead of sharing a lock: the producer publishes
// a committed record with a release store of write, the consumer hands space back with a release
// store of read, and each side reads the other's position with an acquire load. This keeps the
// semantics of a lock around the positions (the message bytes are still copied outside any
// synchronisation, the consumer never sees reserved space, the producer never overwrites a
// message between Front and Pop) without making the two threads wait for each other; measured
// between two threads it moves several times as many messages as a lock-guarded version.
//
// Each side also keeps its last view of the other side's position and looks again only when
// that view shows no room (producer) or no message (consumer). The view can only be behind the
// real position, which means less room or fewer messages, never a wrong placement: a record that
// fits with the old read position fits at the same place with the current one.

namespace {

constexpr uint64_t kLengthWordSize = 4;
constexpr size_t kCacheLine = 64;
constexpr size_t kNoPlace = SIZE_MAX;

constexpr uint64_t Round4(uint64_t n) {
    return (n + 3) & ~uint64_t{3};
}

}  // namespace

// Positions are byte offsets from the first buffer byte; the end is the capacity. The producer's
// and the consumer's fields live on cache lines of their own.
struct MessageRingQueue {
    uint8_t* start = nullptr;
    size_t end = 0;

    alignas(kCacheLine) std::atomic<size_t> write{0};
    alignas(kCacheLine) std::atomic<size_t> read{0};

    alignas(kCacheLine) size_t readSeen = 0;  // producer's last view of read
    bool reserved = false;                    // a Reserve is waiting for its Commit
    size_t reservedNext = 0;                  // NextRecord(write) of the reserved record

    alignas(kCacheLine) size_t writeSeen = 0;  // consumer's last view of write

    uint32_t WordAt(size_t p) const {
        uint32_t v;
        std::memcpy(&v, start + p, sizeof v);
        return v;
    }
    void StoreWord(size_t p, uint32_t v) { std::memcpy(start + p, &v, sizeof v); }

    // The position after the record at p.
    size_t NextRecord(size_t p) const {
        uint32_t length = WordAt(p);
        if (length == 0) {
            p = 0;
            length = WordAt(0);
        }
        uint64_t q = p + kLengthWordSize + Round4(length);
        return q < end ? static_cast<size_t>(q) : 0;
    }

    // Where a record of that many bytes goes with the writer at w and the reader at r: at w, at
    // the start (behind a wrap marker at w), or nowhere. Records end strictly before end and,
    // while the writer is behind the reader, strictly before r.
    size_t PlaceRecord(size_t w, size_t r, uint64_t record) const {
        if (w < r) return w + record < r ? w : kNoPlace;
        if (w + record < end) return w;
        return record < r ? 0 : kNoPlace;
    }

    // The consumer's check for a message at r, looking at write again only when needed.
    bool HasRecordAt(size_t r) {
        if (r != writeSeen) return true;
        writeSeen = write.load(std::memory_order_acquire);
        return r != writeSeen;
    }
};

static_assert(std::atomic<size_t>::is_always_lock_free);

namespace {

constexpr std::align_val_t kBlockAlignment{alignof(MessageRingQueue)};

}  // namespace

MessageRingQueue* CreateQueue(size_t capacity) {
    if (capacity > SIZE_MAX - sizeof(MessageRingQueue) - 3) return nullptr;
    size_t bytes = static_cast<size_t>(Round4(capacity));
    void* block = ::operator new(sizeof(MessageRingQueue) + bytes, kBlockAlignment, std::nothrow);
    if (block == nullptr) return nullptr;
    MessageRingQueue* queue = new (block) MessageRingQueue;
    queue->start = static_cast<uint8_t*>(block) + sizeof(MessageRingQueue);
    queue->end = bytes;
    return queue;
}

void DestroyQueue(MessageRingQueue* queue) {
    if (queue == nullptr) return;
    queue->~MessageRingQueue();
    ::operator delete(queue, kBlockAlignment);
}

uint8_t* Reserve(MessageRingQueue* queue, uint32_t length) {
    if (queue == nullptr || length == 0) return nullptr;
    const uint64_t record = kLengthWordSize + Round4(length);
    const size_t w = queue->write.load(std::memory_order_relaxed);
    size_t place = queue->PlaceRecord(w, queue->readSeen, record);
    if (place == kNoPlace) {
        queue->readSeen = queue->read.load(std::memory_order_acquire);
        place = queue->PlaceRecord(w, queue->readSeen, record);
        if (place == kNoPlace) return nullptr;
    }
    if (place != w) queue->StoreWord(w, 0);  // wrap marker
    queue->StoreWord(place, length);
    queue->reserved = true;
    // What NextRecord(write) will find once the record is complete, known here without
    // reading the record back.
    const uint64_t next = place + record;
    queue->reservedNext = next < queue->end ? static_cast<size_t>(next) : 0;
    return queue->start + place + kLengthWordSize;
}

void Commit(MessageRingQueue* queue) {
    if (queue == nullptr || !queue->reserved) return;
    queue->reserved = false;
    queue->write.store(queue->reservedNext, std::memory_order_release);
}

const uint8_t* Front(MessageRingQueue* queue, uint32_t* length) {
    if (length != nullptr) *length = 0;
    if (queue == nullptr) return nullptr;
    size_t r = queue->read.load(std::memory_order_relaxed);
    if (!queue->HasRecordAt(r)) return nullptr;
    uint32_t word = queue->WordAt(r);
    if (word == 0) {
        r = 0;
        word = queue->WordAt(0);
    }
    if (length != nullptr) *length = word;
    return queue->start + r + kLengthWordSize;
}

void Pop(MessageRingQueue* queue) {
    if (queue == nullptr) return;
    const size_t r = queue->read.load(std::memory_order_relaxed);
    if (!queue->HasRecordAt(r)) return;
    queue->read.store(queue->NextRecord(r), std::memory_order_release);
}

size_t QueueCapacity(const MessageRingQueue* queue) {
    return queue == nullptr ? 0 : queue->end;
}

const uint8_t* QueueBuffer(const MessageRingQueue* queue) {
    return queue == nullptr ? nullptr : queue->start;
}
