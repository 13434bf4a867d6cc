#include "common/message_ring_queue.h"

#include <cstring>
#include <new>

#include "platform/lock.h"

namespace {

constexpr uint64_t kLengthWordSize = 4;

constexpr uint64_t Round4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

}  // namespace

// Positions are byte offsets from the first buffer byte; the end is the capacity.
struct MessageRingQueue {
    uint8_t* start = nullptr;
    size_t end = 0;
    size_t read = 0;
    size_t write = 0;
    platform::Lock lock;
    bool reserved = false;  // a Reserve is waiting for its Commit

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
};

MessageRingQueue* CreateQueue(size_t capacity) {
    if (capacity > SIZE_MAX - sizeof(MessageRingQueue) - 3) return nullptr;
    size_t bytes = static_cast<size_t>(Round4(capacity));
    void* block = ::operator new(sizeof(MessageRingQueue) + bytes, std::nothrow);
    if (block == nullptr) return nullptr;
    MessageRingQueue* queue = new (block) MessageRingQueue;
    queue->start = static_cast<uint8_t*>(block) + sizeof(MessageRingQueue);
    queue->end = bytes;
    return queue;
}

void DestroyQueue(MessageRingQueue* queue) {
    if (queue == nullptr) return;
    queue->~MessageRingQueue();
    ::operator delete(queue);
}

uint8_t* Reserve(MessageRingQueue* queue, uint32_t length) {
    if (queue == nullptr || length == 0) return nullptr;
    const uint64_t record = kLengthWordSize + Round4(length);
    platform::LockGuard guard(queue->lock);
    const size_t w = queue->write;
    const size_t r = queue->read;
    if (w < r) {
        if (w + record >= r) return nullptr;
    } else if (w + record >= queue->end) {
        if (record >= r) return nullptr;
        queue->StoreWord(w, 0);
        queue->StoreWord(0, length);
        queue->reserved = true;
        return queue->start + kLengthWordSize;
    }
    queue->StoreWord(w, length);
    queue->reserved = true;
    return queue->start + w + kLengthWordSize;
}

void Commit(MessageRingQueue* queue) {
    if (queue == nullptr) return;
    platform::LockGuard guard(queue->lock);
    if (!queue->reserved) return;
    queue->write = queue->NextRecord(queue->write);
    queue->reserved = false;
}

const uint8_t* Front(MessageRingQueue* queue, uint32_t* length) {
    if (length != nullptr) *length = 0;
    if (queue == nullptr) return nullptr;
    platform::LockGuard guard(queue->lock);
    size_t r = queue->read;
    if (r == queue->write) return nullptr;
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
    platform::LockGuard guard(queue->lock);
    if (queue->read != queue->write) queue->read = queue->NextRecord(queue->read);
}

size_t QueueCapacity(const MessageRingQueue* queue) { return queue == nullptr ? 0 : queue->end; }

const uint8_t* QueueBuffer(const MessageRingQueue* queue) { return queue == nullptr ? nullptr : queue->start; }
