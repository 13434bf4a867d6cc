// Throughput of MessageRingQueue between two threads, side by side with a mutex-guarded deque of
// byte vectors and a lock-free single-producer single-consumer queue of fixed-size elements.
//
// Every channel carries the same bytes in the same way: the producer copies each message in
// once and retries (spinning briefly, then yielding) while the channel is full; the consumer
// copies each message out into a sink buffer, as the run loop does when it hands a message to
// the library, and waits the same way while the channel is empty. Each channel buffers about as
// many messages as the ring queue's 131072 bytes hold. A transfer ends when the consumer has
// taken the last message, so the figures are end to end.
//
// Two kinds of benchmark:
//  - <Channel>/<size>: messages/s and bytes/s of one channel, repeated and interleaved with the
//    others (see main).
//  - Paired/<size>: rounds that move the same number of messages through each channel right
//    after one another and compare their times; the median of the per-round ratios is the
//    figure least disturbed by changes in machine load.
#include <benchmark/benchmark.h>
#include <readerwriterqueue/readerwriterqueue.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/message_ring_queue.h"

namespace {

constexpr size_t kQueueBytes = 131072;
constexpr int64_t kBatch = 1 << 15;
constexpr int kPairedRounds = 25;
constexpr const char* kVersusDeque = "xMutexDeque";
constexpr const char* kVersusLockFree = "xLockFreeQueue";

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

// Fixed-size elements: the queue cannot carry variable lengths, so each element is exactly one
// message of the benchmarked size, copied in once where the queue constructs it, read in place
// through peek() and released with pop().
template <size_t kSize>
class LockFreeChannel {
  public:
    explicit LockFreeChannel(size_t) : queue_(MessagesHeld(kSize)) {}

    bool TrySend(const uint8_t* message, size_t) { return queue_.try_emplace(message); }
    bool TryReceive(uint8_t* sink) {
        const Element* element = queue_.peek();
        if (element == nullptr) return false;
        std::memcpy(sink, element->bytes, kSize);
        queue_.pop();
        return true;
    }

  private:
    struct Element {
        explicit Element(const uint8_t* message) { std::memcpy(bytes, message, kSize); }
        uint8_t bytes[kSize];
    };
    moodycamel::ReaderWriterQueue<Element> queue_;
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

// What the two threads of a transfer share besides the channel, each word on a cache line of
// its own so that the consumer's count does not disturb the producer's work.
struct TransferState {
    alignas(64) std::atomic<int64_t> received{0};
    alignas(64) std::atomic<bool> stop{false};
};

// A channel with its consumer thread running; Move() sends messages from the calling thread.
template <class Channel, size_t kSize>
class TransferRig {
  public:
    TransferRig() : channel_(std::make_unique<Channel>(kSize)), shared_(std::make_unique<TransferState>()) {
        for (size_t i = 0; i < kSize; ++i) message_[i] = static_cast<uint8_t>(i * 7 + 1);
        consumer_ = std::thread([&channel = *channel_, &shared = *shared_] {
            std::vector<uint8_t> sink(kSize);
            int64_t count = 0;
            Backoff idle;
            for (;;) {
                if (channel.TryReceive(sink.data())) {
                    benchmark::DoNotOptimize(sink.data());
                    shared.received.store(++count, std::memory_order_release);
                    idle.Reset();
                } else if (shared.stop.load(std::memory_order_acquire)) {
                    break;
                } else {
                    idle.Wait();
                }
            }
        });
    }
    ~TransferRig() {
        shared_->stop.store(true, std::memory_order_release);
        consumer_.join();
    }
    TransferRig(const TransferRig&) = delete;
    TransferRig& operator=(const TransferRig&) = delete;

    // Sends count messages and returns, in seconds, when the consumer has taken them all.
    double Move(int64_t count) {
        auto begin = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < count; ++i) {
            std::memcpy(message_.data(), &sent_, sizeof sent_);
            Backoff full;
            while (!channel_->TrySend(message_.data(), kSize)) full.Wait();
            ++sent_;
        }
        while (shared_->received.load(std::memory_order_acquire) != sent_) std::this_thread::yield();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    int64_t Sent() const { return sent_; }

  private:
    std::unique_ptr<Channel> channel_;
    std::unique_ptr<TransferState> shared_;
    std::vector<uint8_t> message_ = std::vector<uint8_t>(kSize);
    int64_t sent_ = 0;
    std::thread consumer_;
};

template <class Channel, size_t kSize>
void Transfer(benchmark::State& state) {
    TransferRig<Channel, kSize> rig;
    for (auto _ : state) rig.Move(kBatch);
    state.SetItemsProcessed(rig.Sent());
    state.SetBytesProcessed(rig.Sent() * static_cast<int64_t>(kSize));
}

// One round of a paired comparison: a fresh rig per channel, warmed up by two fills of the
// queue, then the timed transfer.
template <class Channel, size_t kSize>
double TimedRound(int64_t count) {
    TransferRig<Channel, kSize> rig;
    rig.Move(2 * static_cast<int64_t>(MessagesHeld(kSize)));
    return rig.Move(count);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <size_t kSize>
void Paired(benchmark::State& state) {
    const int64_t count = static_cast<int64_t>(2 << 20) / static_cast<int64_t>(kSize) + 8192;
    std::vector<double> versusDeque;
    std::vector<double> versusLockFree;
    int round = 0;
    for (auto _ : state) {
        double times[3] = {};          // ring queue, deque, lock-free queue
        for (int k = 0; k < 3; ++k) {  // the order turns from round to round
            switch ((round + k) % 3) {
                case 0:
                    times[0] = TimedRound<RingChannel, kSize>(count);
                    break;
                case 1:
                    times[1] = TimedRound<MutexDequeChannel, kSize>(count);
                    break;
                default:
                    times[2] = TimedRound<LockFreeChannel<kSize>, kSize>(count);
                    break;
            }
        }
        versusDeque.push_back(times[1] / times[0]);
        versusLockFree.push_back(times[2] / times[0]);
        ++round;
    }
    state.counters[kVersusDeque] = Median(versusDeque);
    state.counters[kVersusLockFree] = Median(versusLockFree);
}

// Prints the queue's throughput as a multiple of the other two channels' throughput, from the
// medians of the repetitions, from the fastest repetition of each (without repetitions: from the
// single runs) and from the paired rounds.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            auto deque = run.counters.find(kVersusDeque);
            auto lockFree = run.counters.find(kVersusLockFree);
            if (deque != run.counters.end() && lockFree != run.counters.end()) {
                paired_[name] = {deque->second.value, lockFree->second.value};
                continue;
            }
            auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end()) continue;
            if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
                medians_[name] = fastest_[name] = rate->second.value;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[name] = rate->second.value;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == kFastest) {
                fastest_[name] = rate->second.value;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* size : {"64", "1024"}) {
            for (auto [label, rates] :
                 {std::pair{"medians", &medians_}, std::pair{"fastest runs", &fastest_}}) {
                double ring = Rate(*rates, "MessageRingQueue", size);
                double deque = Rate(*rates, "MutexDeque", size);
                double lockFree = Rate(*rates, "LockFreeQueue", size);
                if (ring <= 0 || deque <= 0 || lockFree <= 0) continue;
                std::printf("%s-byte messages (%s): MessageRingQueue %.2fx MutexDeque, %.2fx LockFreeQueue\n",
                            size, label, ring / deque, ring / lockFree);
            }
            auto paired = paired_.find(std::string("Paired/") + size);
            if (paired != paired_.end()) {
                std::printf(
                    "%s-byte messages (paired rounds): MessageRingQueue %.2fx MutexDeque, %.2fx "
                    "LockFreeQueue\n",
                    size, paired->second.first, paired->second.second);
            }
        }
    }

    static constexpr const char* kFastest = "max";

  private:
    using Rates = std::map<std::string, double>;
    static double Rate(const Rates& rates, const std::string& channel, const std::string& size) {
        auto it = rates.find(channel + "/" + size);
        return it == rates.end() ? 0.0 : it->second;
    }
    Rates medians_;
    Rates fastest_;
    std::map<std::string, std::pair<double, double>> paired_;
};

// Applied to the times it gives the slowest repetition, to the rates the fastest one.
double Largest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

void Register(const char* name, void (*transfer)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, transfer)
        ->UseRealTime()
        ->ComputeStatistics(RatioReporter::kFastest, Largest);
}

}  // namespace

// Machine load and thread placement make single runs of two-thread transfers vary a lot, so by
// default every benchmark is repeated, the repetitions of all benchmarks are interleaved and the
// channels are compared by their medians and by their fastest runs. Arguments given on the command
// line override these defaults.
int main(int argc, char** argv) {
    Register("MessageRingQueue/64", Transfer<RingChannel, 64>);
    Register("MutexDeque/64", Transfer<MutexDequeChannel, 64>);
    Register("LockFreeQueue/64", Transfer<LockFreeChannel<64>, 64>);
    Register("MessageRingQueue/1024", Transfer<RingChannel, 1024>);
    Register("MutexDeque/1024", Transfer<MutexDequeChannel, 1024>);
    Register("LockFreeQueue/1024", Transfer<LockFreeChannel<1024>, 1024>);
    benchmark::RegisterBenchmark("Paired/64", Paired<64>)->Iterations(kPairedRounds)->Repetitions(1);
    benchmark::RegisterBenchmark("Paired/1024", Paired<1024>)->Iterations(kPairedRounds)->Repetitions(1);

    static char repetitions[] = "--benchmark_repetitions=20";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.1";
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
