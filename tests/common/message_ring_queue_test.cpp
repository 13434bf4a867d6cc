#include "common/message_ring_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct QueueDeleter {
    void operator()(MessageRingQueue* queue) const { DestroyQueue(queue); }
};
using QueuePtr = std::unique_ptr<MessageRingQueue, QueueDeleter>;

QueuePtr MakeQueue(size_t capacity) {
    QueuePtr queue(CreateQueue(capacity));
    EXPECT_NE(queue, nullptr);
    return queue;
}

uint32_t WordAt(const MessageRingQueue* queue, size_t offset) {
    uint32_t word;
    std::memcpy(&word, QueueBuffer(queue) + offset, sizeof word);
    return word;
}

long OffsetOf(const MessageRingQueue* queue, const uint8_t* p) {
    return p == nullptr ? -1 : static_cast<long>(p - QueueBuffer(queue));
}

std::vector<uint8_t> Snapshot(const MessageRingQueue* queue) {
    return std::vector<uint8_t>(QueueBuffer(queue), QueueBuffer(queue) + QueueCapacity(queue));
}

// Reserves, fills with the given byte and commits; the record must fit.
void Push(MessageRingQueue* queue, uint32_t length, uint8_t fill) {
    uint8_t* place = Reserve(queue, length);
    ASSERT_NE(place, nullptr) << "push of " << length;
    std::memset(place, fill, length);
    Commit(queue);
}

// Steps that bring a queue into the state a case starts from: a positive number pushes a
// message of that length, kPop removes the oldest one.
constexpr int kPop = 0;

struct RoomCase {
    const char* name;
    size_t capacity;
    std::vector<int> steps;
    uint32_t length;
    long expectedOffset;  // of the returned message bytes from the first buffer byte; -1: refused
    long wrapMarkerAt;    // where a wrap marker must stand after the reservation; -1: none
};

class RoomRules : public ::testing::TestWithParam<RoomCase> {};

TEST_P(RoomRules, PlacesOrRefusesTheRecord) {
    const RoomCase& c = GetParam();
    QueuePtr queue = MakeQueue(c.capacity);
    uint8_t fill = 1;
    for (int step : c.steps) {
        if (step == kPop) {
            ASSERT_NE(Front(queue.get(), nullptr), nullptr);
            Pop(queue.get());
        } else {
            Push(queue.get(), static_cast<uint32_t>(step), fill++);
        }
    }
    uint32_t frontLength = 0;
    const uint8_t* front = Front(queue.get(), &frontLength);
    const std::vector<uint8_t> before = Snapshot(queue.get());

    uint8_t* place = Reserve(queue.get(), c.length);

    EXPECT_EQ(OffsetOf(queue.get(), place), c.expectedOffset);
    if (place == nullptr) {
        EXPECT_EQ(Snapshot(queue.get()), before) << "a refusal changed the buffer";
    } else {
        EXPECT_EQ(WordAt(queue.get(), static_cast<size_t>(c.expectedOffset) - 4), c.length);
    }
    if (c.wrapMarkerAt >= 0) {
        EXPECT_EQ(WordAt(queue.get(), static_cast<size_t>(c.wrapMarkerAt)), 0u);
    }
    // The reservation is not visible yet: the consumer still sees what it saw before.
    uint32_t length = 0;
    EXPECT_EQ(Front(queue.get(), &length), front);
    EXPECT_EQ(length, frontLength);
}

INSTANTIATE_TEST_SUITE_P(
    MessageRingQueue, RoomRules,
    ::testing::Values(RoomCase{"FirstMessageAtStart", 16, {}, 8, 4, -1},
                      RoomCase{"RecordMayNotEndExactlyAtEnd", 16, {}, 12, -1, -1},
                      RoomCase{"LengthNinePadsToTwelveAndDoesNotFit", 16, {}, 9, -1, -1},
                      RoomCase{"AfterPopRecordWouldEndExactlyAtRead", 16, {8, kPop}, 8, -1, -1},
                      RoomCase{"AfterPopSmallRecordWrapsToStart", 16, {8, kPop}, 4, 4, 12},
                      RoomCase{"EmptyQueueInTheMiddlePlacesInPlace", 32, {4, kPop}, 8, 12, -1},
                      RoomCase{"BehindReaderFitsStrictlyBeforeRead", 48, {8, 8, 8, kPop, kPop, 8}, 4, 16, 36},
                      RoomCase{"BehindReaderMayNotEndExactlyAtRead", 48, {8, 8, 8, kPop, kPop, 8}, 8, -1, 36},
                      RoomCase{"WrapRefusedWhenStartRecordReachesRead", 48, {8, 8, 8, kPop}, 8, -1, -1},
                      RoomCase{"FitsBeforeEndWithoutWrapping", 48, {8, 8, 8, kPop}, 4, 40, -1},
                      RoomCase{"FullQueueRefuses", 32, {8, 8}, 4, -1, -1},
                      RoomCase{"LengthZeroIsRefused", 16, {}, 0, -1, -1},
                      RoomCase{"LargestLengthIsRefused", 16, {}, 0xFFFFFFFFu, -1, -1},
                      RoomCase{"LengthFiveOccupiesTwelveBytes", 32, {5}, 4, 16, -1}),
    [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

TEST(MessageRingQueue, FreshQueueIsEmpty) {
    QueuePtr queue = MakeQueue(64);
    uint32_t length = 99;
    EXPECT_EQ(Front(queue.get(), &length), nullptr);
    EXPECT_EQ(length, 0u);
    Pop(queue.get());  // nothing to remove
    EXPECT_EQ(Front(queue.get(), &length), nullptr);
    EXPECT_EQ(OffsetOf(queue.get(), Reserve(queue.get(), 8)), 4);
}

TEST(MessageRingQueue, FrontReadsTheWrappedRecordFromStart) {
    QueuePtr queue = MakeQueue(16);
    Push(queue.get(), 8, 0x11);
    uint32_t length = 0;
    EXPECT_EQ(OffsetOf(queue.get(), Front(queue.get(), &length)), 4);
    EXPECT_EQ(length, 8u);
    Pop(queue.get());
    EXPECT_EQ(Front(queue.get(), nullptr), nullptr);

    EXPECT_EQ(Reserve(queue.get(), 8), nullptr);
    Push(queue.get(), 4, 0x22);
    EXPECT_EQ(WordAt(queue.get(), 12), 0u);  // wrap marker where the writer stood
    EXPECT_EQ(WordAt(queue.get(), 0), 4u);

    const uint8_t* message = Front(queue.get(), &length);
    EXPECT_EQ(OffsetOf(queue.get(), message), 4);
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(std::vector<uint8_t>(message, message + 4), std::vector<uint8_t>(4, 0x22));
    Pop(queue.get());
    EXPECT_EQ(Front(queue.get(), &length), nullptr);
    // Reader and writer both stand at 8 now: a 4-byte record would end at the end, and at the
    // start it would end at the read position.
    EXPECT_EQ(Reserve(queue.get(), 4), nullptr);
}

TEST(MessageRingQueue, MessageOfLengthFiveKeepsItsLength) {
    QueuePtr queue = MakeQueue(32);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    uint8_t* place = Reserve(queue.get(), 5);
    ASSERT_NE(place, nullptr);
    std::memcpy(place, bytes, 5);
    Commit(queue.get());
    Push(queue.get(), 4, 9);  // the next record starts 12 bytes after the first

    uint32_t length = 0;
    const uint8_t* message = Front(queue.get(), &length);
    ASSERT_EQ(length, 5u);
    EXPECT_EQ(std::memcmp(message, bytes, 5), 0);
    Pop(queue.get());
    EXPECT_EQ(OffsetOf(queue.get(), Front(queue.get(), &length)), 16);
    EXPECT_EQ(length, 4u);
}

TEST(MessageRingQueue, RecordBecomesVisibleOnlyWithCommit) {
    QueuePtr queue = MakeQueue(64);
    uint8_t* place = Reserve(queue.get(), 8);
    ASSERT_NE(place, nullptr);
    std::memset(place, 7, 8);
    EXPECT_EQ(Front(queue.get(), nullptr), nullptr);
    Pop(queue.get());  // must not step over the reserved record
    Commit(queue.get());
    uint32_t length = 0;
    EXPECT_EQ(Front(queue.get(), &length), place);
    EXPECT_EQ(length, 8u);
}

TEST(MessageRingQueue, CommitWithoutReservationChangesNothing) {
    QueuePtr queue = MakeQueue(64);
    Commit(queue.get());
    EXPECT_EQ(Front(queue.get(), nullptr), nullptr);

    Push(queue.get(), 8, 1);
    Commit(queue.get());  // a second Commit of the same record
    Pop(queue.get());
    EXPECT_EQ(Front(queue.get(), nullptr), nullptr);

    ASSERT_EQ(Reserve(queue.get(), 100), nullptr);
    Commit(queue.get());  // after a refusal
    EXPECT_EQ(Front(queue.get(), nullptr), nullptr);
}

TEST(MessageRingQueue, UncommittedReservationIsGivenUpByTheNextOne) {
    QueuePtr queue = MakeQueue(36);
    Push(queue.get(), 8, 1);
    Push(queue.get(), 8, 2);
    Pop(queue.get());
    Pop(queue.get());                                              // reader and writer at 24
    ASSERT_EQ(OffsetOf(queue.get(), Reserve(queue.get(), 8)), 4);  // wraps, marker at 24
    uint8_t* place = Reserve(queue.get(), 4);                      // fits where the writer stands
    EXPECT_EQ(OffsetOf(queue.get(), place), 28);
    EXPECT_EQ(WordAt(queue.get(), 24), 4u);  // the marker is gone
    std::memset(place, 3, 4);
    Commit(queue.get());
    uint32_t length = 0;
    const uint8_t* message = Front(queue.get(), &length);
    EXPECT_EQ(message, place);
    EXPECT_EQ(length, 4u);
    Pop(queue.get());
    EXPECT_EQ(Front(queue.get(), nullptr), nullptr);
}

TEST(MessageRingQueue, RefusalLeavesTheQueueUsableByBothSides) {
    QueuePtr queue = MakeQueue(32);
    Push(queue.get(), 8, 1);
    Push(queue.get(), 8, 2);
    ASSERT_EQ(Reserve(queue.get(), 4), nullptr);

    // The consumer goes on from another thread while the producer keeps being refused.
    std::thread consumer([&] {
        uint32_t length = 0;
        const uint8_t* message = Front(queue.get(), &length);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(length, 8u);
        EXPECT_EQ(message[0], 1);
        Pop(queue.get());
    });
    consumer.join();

    uint8_t* place = Reserve(queue.get(), 4);  // the retry finds the room at the start
    EXPECT_EQ(OffsetOf(queue.get(), place), 4);
    std::memset(place, 3, 4);
    Commit(queue.get());
    for (uint8_t expected : {2, 3}) {
        const uint8_t* message = Front(queue.get(), nullptr);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message[0], expected);
        Pop(queue.get());
    }
    EXPECT_EQ(Front(queue.get(), nullptr), nullptr);
}

struct CapacityCase {
    size_t requested;
    size_t rounded;
};

class CapacityRounding : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(CapacityRounding, RoundsUpToWholeWords) {
    QueuePtr queue = MakeQueue(GetParam().requested);
    EXPECT_EQ(QueueCapacity(queue.get()), GetParam().rounded);
}

INSTANTIATE_TEST_SUITE_P(MessageRingQueue, CapacityRounding,
                         ::testing::Values(CapacityCase{0, 0}, CapacityCase{1, 4}, CapacityCase{13, 16},
                                           CapacityCase{15, 16}, CapacityCase{16, 16},
                                           CapacityCase{131071, 131072}, CapacityCase{131072, 131072}));

TEST(MessageRingQueue, RoundedCapacityIsUsableToTheLastWord) {
    QueuePtr queue = MakeQueue(13);
    Push(queue.get(), 8, 1);  // record [0, 12)
    Pop(queue.get());
    Push(queue.get(), 4, 2);  // wraps: the marker takes bytes 12 to 15
    EXPECT_EQ(WordAt(queue.get(), 12), 0u);
}

TEST(MessageRingQueue, TinyQueuesRefuseEverything) {
    for (size_t capacity : {0, 4, 8}) {
        QueuePtr queue = MakeQueue(capacity);
        EXPECT_EQ(Reserve(queue.get(), 1), nullptr) << capacity;
        EXPECT_EQ(Front(queue.get(), nullptr), nullptr) << capacity;
    }
}

TEST(MessageRingQueue, UnrepresentableCapacityGivesNoQueue) {
    EXPECT_EQ(CreateQueue(SIZE_MAX), nullptr);
    EXPECT_EQ(CreateQueue(SIZE_MAX - 2), nullptr);
}

TEST(MessageRingQueue, NullQueueIsHarmless) {
    DestroyQueue(nullptr);
    EXPECT_EQ(Reserve(nullptr, 4), nullptr);
    Commit(nullptr);
    uint32_t length = 7;
    EXPECT_EQ(Front(nullptr, &length), nullptr);
    EXPECT_EQ(length, 0u);
    Pop(nullptr);
    EXPECT_EQ(QueueCapacity(nullptr), 0u);
}

// Single-threaded run against a plain deque: random sizes and random interleaving of pushes and
// pops over many laps. Every accepted message comes out in order and unchanged; a refusal
// happens only when the queue is not empty or the record could not fit an empty one.
TEST(MessageRingQueue, MatchesAFifoOverManyWraps) {
    constexpr size_t kCapacity = 200;
    QueuePtr queue = MakeQueue(kCapacity);
    std::mt19937 random(12345);
    std::uniform_int_distribution<uint32_t> size(1, 90);
    std::deque<std::vector<uint8_t>> expected;
    int refused = 0;
    int wrapped = 0;
    const uint8_t* previous = nullptr;
    for (int i = 0; i < 20000; ++i) {
        if (random() % 2 == 0) {
            std::vector<uint8_t> message(size(random));
            for (size_t k = 0; k < message.size(); ++k) message[k] = static_cast<uint8_t>(i * 31 + k);
            uint8_t* place = Reserve(queue.get(), static_cast<uint32_t>(message.size()));
            if (place == nullptr) {
                ++refused;
                // Records of at most 96 bytes, under half the capacity, always fit an empty queue.
                EXPECT_FALSE(expected.empty()) << "an empty queue refused " << message.size() << " bytes";
                continue;
            }
            ASSERT_LE(place + message.size(), QueueBuffer(queue.get()) + kCapacity);
            std::memcpy(place, message.data(), message.size());
            Commit(queue.get());
            expected.push_back(std::move(message));
        } else {
            uint32_t length = 0;
            const uint8_t* message = Front(queue.get(), &length);
            if (expected.empty()) {
                ASSERT_EQ(message, nullptr);
                continue;
            }
            ASSERT_NE(message, nullptr);
            if (previous != nullptr && message < previous) ++wrapped;
            previous = message;
            ASSERT_EQ(std::vector<uint8_t>(message, message + length), expected.front());
            expected.pop_front();
            Pop(queue.get());
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(wrapped, 100);
}

}  // namespace
