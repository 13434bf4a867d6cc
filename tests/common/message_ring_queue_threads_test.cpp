// One producer thread and one consumer thread on a small queue, checked against a reference
// model: the producer's list of the messages that Reserve accepted. Every accepted message must
// come out exactly once, in order and byte for byte; every refusal is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "common/message_ring_queue.h"

namespace {

constexpr size_t kCapacity = 1024;
constexpr uint32_t kAttempts = 30000;

// Random message lengths, from a few bytes to more than the queue holds.
uint32_t MessageLength(std::mt19937& random) {
    uint32_t pick = random() % 100;
    if (pick < 60) return 1 + random() % 64;                       // small
    if (pick < 95) return 65 + random() % 400;                     // large: many wraps
    return static_cast<uint32_t>(kCapacity - 16 + random() % 40);  // fits only in luck, or never
}

// Byte i of message number seq.
uint8_t MessageByte(uint32_t seq, size_t i) {
    return static_cast<uint8_t>(seq * 131 + i * 7 + (seq >> 8));
}

struct Received {
    uint32_t length;
    std::vector<uint8_t> bytes;
};

TEST(MessageRingQueueThreads, EveryAcceptedMessageArrivesOnceInOrder) {
    std::unique_ptr<MessageRingQueue, void (*)(MessageRingQueue*)> queue(CreateQueue(kCapacity),
                                                                         DestroyQueue);
    ASSERT_NE(queue, nullptr);
    const uint8_t* bufferStart = QueueBuffer(queue.get());
    const uint8_t* bufferEnd = bufferStart + QueueCapacity(queue.get());

    std::vector<uint32_t> accepted;  // sequence numbers, producer only until joined
    std::vector<uint32_t> lengths(kAttempts);
    uint32_t refused = 0;
    std::atomic<bool> producerDone{false};
    std::atomic<uint32_t> popped{0};

    std::vector<Received> received;  // consumer only until joined
    int outOfBounds = 0;
    int wraps = 0;

    std::thread consumer([&] {
        std::mt19937 pace(7);
        const uint8_t* previous = nullptr;
        for (;;) {
            uint32_t length = 0;
            const uint8_t* message = Front(queue.get(), &length);
            if (message == nullptr) {
                if (producerDone.load(std::memory_order_acquire)) {
                    message = Front(queue.get(), &length);  // anything committed just before the end
                    if (message == nullptr) break;
                } else {
                    std::this_thread::yield();
                    continue;
                }
            }
            if (message < bufferStart || message + length > bufferEnd) ++outOfBounds;
            if (previous != nullptr && message < previous) ++wraps;
            previous = message;
            received.push_back(Received{length, std::vector<uint8_t>(message, message + length)});
            if (received.size() > kAttempts) break;           // a broken queue hands out more than was sent
            if (pace() % 16 == 0) std::this_thread::yield();  // now and then a slow consumer
            Pop(queue.get());
            popped.fetch_add(1, std::memory_order_release);
        }
    });

    std::mt19937 random(2024);
    for (uint32_t seq = 0; seq < kAttempts; ++seq) {
        uint32_t length = MessageLength(random);
        lengths[seq] = length;
        uint8_t* place = Reserve(queue.get(), length);
        if (place == nullptr) {
            ++refused;
            // Let the consumer take at least one message before the next attempt, so that the
            // run goes on however the two threads are scheduled.
            uint32_t taken = popped.load(std::memory_order_acquire);
            while (taken < accepted.size() && popped.load(std::memory_order_acquire) == taken) {
                std::this_thread::yield();
            }
            continue;
        }
        for (size_t i = 0; i < length; ++i) place[i] = MessageByte(seq, i);
        Commit(queue.get());
        accepted.push_back(seq);
    }
    producerDone.store(true, std::memory_order_release);
    consumer.join();

    EXPECT_EQ(accepted.size() + refused, kAttempts);
    EXPECT_GT(refused, 0u);
    EXPECT_GT(accepted.size(), kAttempts / 4);
    EXPECT_GT(wraps, 10);
    EXPECT_EQ(outOfBounds, 0);
    ASSERT_EQ(received.size(), accepted.size());
    for (size_t k = 0; k < accepted.size(); ++k) {
        uint32_t seq = accepted[k];
        ASSERT_EQ(received[k].length, lengths[seq]) << "message " << k;
        for (size_t i = 0; i < lengths[seq]; ++i) {
            ASSERT_EQ(received[k].bytes[i], MessageByte(seq, i)) << "message " << k << " byte " << i;
        }
    }
    EXPECT_EQ(Front(queue.get(), nullptr), nullptr);
}

// The producer retries every refused message until it is taken, as a sender that must not lose
// anything would: then nothing is lost at all, whatever the consumer's pace.
TEST(MessageRingQueueThreads, RetriedMessagesAllArrive) {
    std::unique_ptr<MessageRingQueue, void (*)(MessageRingQueue*)> queue(CreateQueue(256), DestroyQueue);
    ASSERT_NE(queue, nullptr);
    constexpr uint32_t kMessages = 20000;
    std::vector<uint32_t> seen;
    std::atomic<bool> abandoned{false};
    std::thread consumer([&] {
        while (seen.size() < kMessages && !abandoned.load(std::memory_order_acquire)) {
            uint32_t length = 0;
            const uint8_t* message = Front(queue.get(), &length);
            if (message == nullptr) {
                std::this_thread::yield();
                continue;
            }
            uint32_t seq = 0;
            std::memcpy(&seq, message, sizeof seq);
            if (length != 4 + seq % 97) seq = UINT32_MAX;
            seen.push_back(seq);
            Pop(queue.get());
        }
    });
    for (uint32_t seq = 0; seq < kMessages; ++seq) {
        uint32_t length = 4 + seq % 97;
        uint8_t* place;
        // A broken queue stays full; a busy machine only slows the consumer down, so the judge
        // is a message that waits long, not the time of the whole run.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((place = Reserve(queue.get(), length)) == nullptr) {
            if (std::chrono::steady_clock::now() > giveUp) break;
            std::this_thread::yield();
        }
        if (place == nullptr) {
            ADD_FAILURE() << "message " << seq << " never found room";
            abandoned.store(true, std::memory_order_release);
            break;
        }
        std::memset(place, 0xEE, length);
        std::memcpy(place, &seq, sizeof seq);
        Commit(queue.get());
    }
    consumer.join();
    ASSERT_EQ(seen.size(), kMessages);
    for (uint32_t seq = 0; seq < kMessages; ++seq) ASSERT_EQ(seen[seq], seq);
}

}  // namespace
