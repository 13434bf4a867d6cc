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
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/message_ring_queue.h"

namespace {

constexpr size_t kQueueBytes = 131072;
constexpr int64_t kBatch = 1 << 15;

// Messages held by the other channels: what the ring queue holds of records of that size.
constexpr size_t MessagesHeld(size_t size) {
    return kQueueBytes / (4 + (size + 3) / 4 * 4);
}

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

// Waiting for room or for a message: a short spin, then giving the processor away.
class Backoff {
  public:
    void Wait() {
        if (spins_ < kSpinLimit) {
            for (int i = 0; i < (1 << spins_); ++i) CpuRelax();
            ++spins_;
        } else {
            std::this_thread::yield();
        }
    }
    void Reset() { spins_ = 0; }

  private:
    static constexpr int kSpinLimit = 6;
    static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    int spins_ = 0;
};

template <class Channel, size_t kSize>
void Transfer(benchmark::State& state) {
    Channel channel(kSize);
    std::atomic<int64_t> received{0};
    std::atomic<bool> stop{false};

    std::thread consumer([&] {
        std::vector<uint8_t> sink(kSize);
        int64_t count = 0;
        Backoff idle;
        for (;;) {
            if (channel.TryReceive(sink.data())) {
                benchmark::DoNotOptimize(sink.data());
                received.store(++count, std::memory_order_release);
                idle.Reset();
            } else if (stop.load(std::memory_order_acquire)) {
                break;
            } else {
                idle.Wait();
            }
        }
    });

    std::array<uint8_t, kSize> message;
    for (size_t i = 0; i < kSize; ++i) message[i] = static_cast<uint8_t>(i * 7 + 1);
    int64_t sent = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < kBatch; ++i) {
            std::memcpy(message.data(), &sent, sizeof sent);
            Backoff full;
            while (!channel.TrySend(message.data(), kSize)) full.Wait();
            ++sent;
        }
        while (received.load(std::memory_order_acquire) != sent) std::this_thread::yield();
    }
    stop.store(true, std::memory_order_release);
    consumer.join();

    state.SetItemsProcessed(sent);
    state.SetBytesProcessed(sent * static_cast<int64_t>(kSize));
}

// Prints the queue's throughput as a multiple of the other two channels' throughput, from the
// medians of the repetitions (or the single runs without repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end()) rates_[run.run_name.function_name] = rate->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* size : {"64", "1024"}) {
            double ring = Rate("MessageRingQueue", size);
            double deque = Rate("MutexDeque", size);
            double lockFree = Rate("LockFreeQueue", size);
            if (ring <= 0) continue;
            std::printf("%s-byte messages: MessageRingQueue %.2fx MutexDeque, %.2fx LockFreeQueue\n", size,
                        deque > 0 ? ring / deque : 0.0, lockFree > 0 ? ring / lockFree : 0.0);
        }
    }

  private:
    double Rate(const std::string& channel, const std::string& size) const {
        auto it = rates_.find(channel + "/" + size);
        return it == rates_.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> rates_;
};

}  // namespace

BENCHMARK(Transfer<RingChannel, 64>)->Name("MessageRingQueue/64")->UseRealTime();
BENCHMARK(Transfer<MutexDequeChannel, 64>)->Name("MutexDeque/64")->UseRealTime();
BENCHMARK(Transfer<LockFreeChannel<64>, 64>)->Name("LockFreeQueue/64")->UseRealTime();
BENCHMARK(Transfer<RingChannel, 1024>)->Name("MessageRingQueue/1024")->UseRealTime();
BENCHMARK(Transfer<MutexDequeChannel, 1024>)->Name("MutexDeque/1024")->UseRealTime();
BENCHMARK(Transfer<LockFreeChannel<1024>, 1024>)->Name("LockFreeQueue/1024")->UseRealTime();

// Thread placement on a shared machine makes single runs of two-thread transfers vary a lot, so
// by default every benchmark is repeated, the repetitions of all benchmarks are interleaved and
// the medians are compared. Arguments given on the command line override these defaults.
int main(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=15";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.2";
    std::vector<char*> args{argv[0], repetitions, interleaving, aggregates, minTime};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
