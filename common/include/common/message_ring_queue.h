#pragma once
// First-in first-out store of variable-length board messages in one fixed block.
// (Interface only; see message_ring_queue.cpp.)
#include <cstddef>
#include <cstdint>

struct MessageRingQueue;

// One block holding the header and round4(capacity) bytes of buffer; null when the heap refuses.
MessageRingQueue* CreateQueue(size_t capacity);
void DestroyQueue(MessageRingQueue* queue);  // accepts null

// Places the length word of a new record and returns where the message bytes go, or null
// when the record does not fit. The record becomes visible with Commit().
uint8_t* Reserve(MessageRingQueue* queue, uint32_t length);
void Commit(MessageRingQueue* queue);
// The oldest message in place (and its length), or null with length 0 when empty.
const uint8_t* Front(MessageRingQueue* queue, uint32_t* length);
void Pop(MessageRingQueue* queue);
