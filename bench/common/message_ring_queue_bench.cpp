// Throughput of MessageRingQueue between two threads, side by side with a mutex-guarded deque of
// byte vectors and a lock-free single-producer single-consumer queue of fixed-size byte arrays.
//
// Every channel carries the same bytes in the same way: the producer copies each message in
// once and retries (yielding) while the channel is full; the consumer copies each message out
// into a sink buffer, as the run loop does when it hands a message to the library, and yields
// while the channel is empty. Each channel buffers about as many messages as the ring queue's
// 131072 bytes hold. One benchmark iteration moves a batch of messages and ends when the
// consumer has taken the last one, so the figures are end to end.
#include <benchmark/benchmark.h>
#include <readerwriterqueue/readerwriterqueue.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "common/message_ring_queue.h"

namespace {

constexpr size_t kQueueBytes = 131072;
constexpr int64_t kBatch = 1 << 15;

// Messages held by the other channels: what the ring queue holds of records of that size.
constexpr size_t MessagesHeld(size_t size) { return kQueueBytes / (4 + (size + 3) / 4 * 4); }

class RingChannel {
public:
    explicit RingChannel(size_t) : queue_(CreateQueue(kQueueBytes)) {}
    ~RingChannel() { DestroyQueue(queue_); }
    RingChannel(const RingChannel&) = delete;
    RingChannel& operator=(const RingChannel&) = delete;

    bool TrySend(const uint8_t* message, size_t size) {
        uint8_t* place = Reserve(queue_, static_cast<uint32_t>(size));
        if (place == nullptr) return false;
        std::memcpy(place, message, size);
        Commit(queue_);
        return true;
    }
    bool TryReceive(uint8_t* sink) {
        uint32_t length = 0;
        const uint8_t* message = Front(queue_, &length);
        if (message == nullptr) return false;
        std::memcpy(sink, message, length);
        Pop(queue_);
        return true;
    }

private:
    MessageRingQueue* queue_;
};

class MutexDequeChannel {
public:
    explicit MutexDequeChannel(size_t size) : limit_(MessagesHeld(size)) {}

    bool TrySend(const uint8_t* message, size_t size) {
        if (pending_.empty()) pending_.assign(message, message + size);
        std::lock_guard<std::mutex> guard(mutex_);
        if (messages_.size() >= limit_) return false;  // the built message is kept for the retry
        messages_.push_back(std::move(pending_));
        pending_.clear();
        return true;
    }
    bool TryReceive(uint8_t* sink) {
        std::vector<uint8_t> message;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (messages_.empty()) return false;
            message = std::move(messages_.front());
            messages_.pop_front();
        }
        std::memcpy(sink, message.data(), message.size());
        return true;
    }

private:
    size_t limit_;
    std::vector<uint8_t> pending_;
    std::mutex mutex_;
    std::deque<std::vector<uint8_t>> messages_;
};

// Fixed-size arrays: the queue cannot carry variable lengths, so each element is exactly one
// message of the benchmarked size; read in place through peek() and released with pop().
template <size_t kSize>
class LockFreeChannel {
public:
    explicit LockFreeChannel(size_t) : queue_(MessagesHeld(kSize)) {}

    bool TrySend(const uint8_t* message, size_t) {
        return queue_.try_emplace(*reinterpret_cast<const std::array<uint8_t, kSize>*>(message));
    }
    bool TryReceive(uint8_t* sink) {
        const std::array<uint8_t, kSize>* message = queue_.peek();
        if (message == nullptr) return false;
        std::memcpy(sink, message->data(), kSize);
        queue_.pop();
        return true;
    }

private:
    moodycamel::ReaderWriterQueue<std::array<uint8_t, kSize>> queue_;
};

template <class Channel, size_t kSize>
void Transfer(benchmark::State& state) {
    Channel channel(kSize);
    std::atomic<int64_t> received{0};
    std::atomic<bool> stop{false};

    std::thread consumer([&] {
        std::vector<uint8_t> sink(kSize);
        int64_t count = 0;
        for (;;) {
            if (channel.TryReceive(sink.data())) {
                benchmark::DoNotOptimize(sink.data());
                received.store(++count, std::memory_order_release);
            } else if (stop.load(std::memory_order_acquire)) {
                break;
            } else {
                std::this_thread::yield();
            }
        }
    });

    std::array<uint8_t, kSize> message;
    for (size_t i = 0; i < kSize; ++i) message[i] = static_cast<uint8_t>(i * 7 + 1);
    int64_t sent = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < kBatch; ++i) {
            std::memcpy(message.data(), &sent, sizeof sent);
            while (!channel.TrySend(message.data(), kSize)) std::this_thread::yield();
            ++sent;
        }
        while (received.load(std::memory_order_acquire) != sent) std::this_thread::yield();
    }
    stop.store(true, std::memory_order_release);
    consumer.join();

    state.SetItemsProcessed(sent);
    state.SetBytesProcessed(sent * static_cast<int64_t>(kSize));
}

void RingQueue64(benchmark::State& state) { Transfer<RingChannel, 64>(state); }
void MutexDeque64(benchmark::State& state) { Transfer<MutexDequeChannel, 64>(state); }
void LockFreeQueue64(benchmark::State& state) { Transfer<LockFreeChannel<64>, 64>(state); }
void RingQueue1024(benchmark::State& state) { Transfer<RingChannel, 1024>(state); }
void MutexDeque1024(benchmark::State& state) { Transfer<MutexDequeChannel, 1024>(state); }
void LockFreeQueue1024(benchmark::State& state) { Transfer<LockFreeChannel<1024>, 1024>(state); }

}  // namespace

BENCHMARK(RingQueue64)->UseRealTime();
BENCHMARK(MutexDeque64)->UseRealTime();
BENCHMARK(LockFreeQueue64)->UseRealTime();
BENCHMARK(RingQueue1024)->UseRealTime();
BENCHMARK(MutexDeque1024)->UseRealTime();
BENCHMARK(LockFreeQueue1024)->UseRealTime();

BENCHMARK_MAIN();
