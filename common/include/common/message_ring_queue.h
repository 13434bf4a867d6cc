#pragma once
// First-in first-out store of variable-length board messages in one fixed block of memory.
//
// The block holds a small header and the buffer. Each message is stored as a record: a 32-bit
// length word followed by the message bytes, padded to a multiple of 4, so a record occupies
// 4 + round4(length) bytes. A length word of 0 is the wrap marker: the record that belongs there
// continues at the start of the buffer, whose length word is the real one.
//
// Room rules: a record is placed only when it ends strictly before the end of the buffer and,
// while the writer is behind the reader, strictly before the read position. So read == write
// always means empty, and a message that does not fit is refused without changing anything.
//
// One producer and one consumer at a time (callers with several producers serialise them
// around Reserve, the copy and Commit). The producer calls Reserve, copies the message into
// the returned space and calls Commit; the consumer calls Front, handles the message in place
// and calls Pop. Message bytes are never copied while the positions are synchronised.
#include <cstddef>
#include <cstdint>

struct MessageRingQueue;

// One block holding the header and round4(capacity) bytes of buffer; null when the heap
// refuses (or the size cannot be represented). A capacity below 12 yields a queue that refuses
// every message.
MessageRingQueue* CreateQueue(size_t capacity);
void DestroyQueue(MessageRingQueue* queue);  // accepts null

// Places the length word of a new record and returns where the message bytes go, or null
// when the record does not fit (also for length 0, which would read as a wrap marker). The
// record becomes visible to the consumer with Commit(). A reservation that is not committed
// is given up by the next Reserve.
uint8_t* Reserve(MessageRingQueue* queue, uint32_t length);
// Makes the reserved record visible; does nothing without an open reservation.
void Commit(MessageRingQueue* queue);

// The oldest message in place and its length, or null with length 0 when empty. The bytes stay
// valid and unchanged until Pop(). length may be null.
const uint8_t* Front(MessageRingQueue* queue, uint32_t* length);
// Removes the oldest message; does nothing when empty.
void Pop(MessageRingQueue* queue);

// The buffer's size in bytes (the rounded capacity) and its first byte, for diagnostics.
size_t QueueCapacity(const MessageRingQueue* queue);
const uint8_t* QueueBuffer(const MessageRingQueue* queue);
