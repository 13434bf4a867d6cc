#include "library/message_pump.h"

#include <cstring>
#include <string>

#include "common/board_message.h"
#include "platform/spin_wait.h"
#include "platform/thread_name.h"

namespace boardsim {

MessagePump::MessagePump(CallbackGate& gate, FifoLimits limits, DeliveryThreads threads)
    : gate_(gate), limits_(limits) {
    // The lanes are fixed here, before any thread runs, so LaneOf can read lanes_ without a lock.
    // A single lane covers all boards; otherwise lane 3 has first 3 and count 1.
    const uint32_t lanes = threads == DeliveryThreads::OnePerBoard ? VEXO_MAX_BOARDS : 1;
    for (uint32_t i = 0; i < lanes; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->first = lanes == 1 ? 0 : i;
        lane->count = lanes == 1 ? VEXO_MAX_BOARDS : 1;
        lanes_.push_back(std::move(lane));
    }
}

void MessagePump::Start() {
    std::lock_guard<std::mutex> g(m_);
    if (started_) return;
    started_ = true;
    stop_ = false;
    for (auto& lane : lanes_)
        lane->thread = std::thread([this, l = lane.get(), one = lanes_.size() == 1] {
            platform::SetCurrentThreadName(one ? "vexo-pump" : ("vexo-pump" + std::to_string(l->first)).c_str());
            Run(*l);
        });
}

void MessagePump::Stop() {
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
        // Raising posts releases a lane that spins, the notify below one that sleeps. The joins
        // come after m_ is let go, because a lane needs m_ to see stop_ and finish.
        for (auto& lane : lanes_) lane->posts.fetch_add(1, std::memory_order_release);
    }
    for (auto& lane : lanes_) lane->cv.notify_all();
    for (auto& lane : lanes_)
        if (lane->thread.joinable()) lane->thread.join();
}

bool MessagePump::Push(uint32_t board, std::vector<uint8_t> message, bool wake) {
    if (board >= VEXO_MAX_BOARDS || message.size() < kMessageHeaderSize) return false;
    StampSourceBoard(message.data(), board);
    {
        std::lock_guard<std::mutex> g(m_);
        Fifo& f = fifos_[board];
        if (f.bytes + message.size() > limits_.size) {
            ++f.overflow;
            return false;
        }
        f.bytes += message.size();
        if (f.bytes > f.peak) f.peak = f.bytes;
        ++f.queued;
        f.queue.push_back(std::move(message));
    }
    if (wake) Posted(board);
    return true;
}

void MessagePump::WakeBoards(uint32_t boards) {
    for (uint32_t b = 0; b < VEXO_MAX_BOARDS; ++b) {
        if (!(boards & (1u << b))) continue;
        Posted(b);
        if (lanes_.size() == 1) return;  // that lane serves them all
    }
}

void MessagePump::Discard(uint32_t board) {
    if (board >= VEXO_MAX_BOARDS) return;
    {
        std::lock_guard<std::mutex> g(m_);
        Fifo& f = fifos_[board];
        // Only messages still queued are counted; one that Serve has already taken out ends as
        // delivered or refused.
        f.discarded += static_cast<uint32_t>(f.queue.size());
        f.queue.clear();
        f.bytes = 0;
    }
    Posted(board);  // a fifo reported big now reports normal
}

void MessagePump::AddStats(uint32_t board, SimBoardStats& stats) {
    if (board >= VEXO_MAX_BOARDS) return;
    std::lock_guard<std::mutex> g(m_);
    const Fifo& f = fifos_[board];
    stats.messagesQueued = f.queued;
    stats.messagesDelivered = f.delivered;
    stats.messagesRefusedByHost = f.refused;
    stats.messagesFifoOverflow = f.overflow;
    stats.messagesDiscarded = f.discarded;
    stats.fifoBytesNow = static_cast<uint32_t>(f.bytes);
    stats.fifoBytesPeak = static_cast<uint32_t>(f.peak);
    stats.deliveryThreadSleeps = LaneOf(board).sleeps;
}

bool MessagePump::OnOwnThread() {
    std::lock_guard<std::mutex> g(m_);
    for (auto& lane : lanes_)
        if (lane->thread.joinable() && lane->thread.get_id() == std::this_thread::get_id()) return true;
    return false;
}

// These conditions must match what Serve acts on. If this were true where Serve does nothing, the
// lane would loop without rest; if it were false too often, an event would wait unseen. Needs m_.
bool MessagePump::HasWork(const Fifo& f) const {
    return !f.queue.empty() || (!f.reportedBig && f.bytes > limits_.high) ||
           (f.reportedBig && f.bytes < limits_.low);
}

bool MessagePump::HasWork(const Lane& lane) const {
    for (uint32_t k = 0; k < lane.count; ++k)
        if (HasWork(fifos_[lane.first + k])) return true;
    return false;
}

bool MessagePump::NextBoard(Lane& lane, uint32_t& board) {
    std::unique_lock<std::mutex> lk(m_);
    auto ready = [&] { return stop_ || HasWork(lane); };
    if (!ready()) {
        const bool spin = lane.spinChoice.Next();
        if (spin) {
            const uint32_t seen = lane.posts.load(std::memory_order_relaxed);
            lk.unlock();
            platform::SpinUntil([&] { return lane.posts.load(std::memory_order_acquire) != seen; });
            lk.lock();
        }
        if (!ready()) {
            const auto start = std::chrono::steady_clock::now();
            ++lane.sleeps;
            lane.cv.wait(lk, ready);
            lane.spinChoice.AfterBlocking(spin, std::chrono::steady_clock::now() - start);
        }
    }
    if (stop_) return false;
    // Boards take turns, so that a flooding board does not starve the others.
    for (uint32_t k = 0; k < lane.count; ++k) {
        uint32_t b = lane.first + (lane.next + k) % lane.count;
        if (HasWork(fifos_[b])) {
            board = b;
            lane.next = (b - lane.first + 1) % lane.count;
            return true;
        }
    }
    return false;  // not reached: the lane has work
}

void MessagePump::Run(Lane& lane) {
    uint32_t board = 0;
    while (NextBoard(lane, board)) Serve(board);
}

void MessagePump::Serve(uint32_t board) {
    // The board's lock first, then the message: a link closed meanwhile has emptied the fifo.
    auto held = gate_.Hold(board);
    std::vector<uint8_t> message;
    bool big = false;
    {
        std::lock_guard<std::mutex> g(m_);
        Fifo& f = fifos_[board];
        // Checked before a message is taken out, so the host hears of the full fifo ahead of the
        // message. A single message of 70000 bytes gives, with the default marks, 578, the message
        // and then 579.
        if (!f.reportedBig && f.bytes > limits_.high) {
            f.reportedBig = true;
            big = true;
        }
        if (!f.queue.empty()) {
            message = std::move(f.queue.front());
            f.queue.pop_front();
            f.bytes -= message.size();
        }
    }
    if (big) gate_.CallHeld(held, board, VEXOIOCTL_RX_FIFO_BIG, nullptr, 0, nullptr, 0, nullptr);
    // Push refuses anything shorter than a header, so an empty vector means that nothing was
    // queued.
    if (!message.empty()) Deliver(held, board, message);
    bool normal = false;
    {
        // The level is read again, since Push may have added bytes during the delivery.
        std::lock_guard<std::mutex> g(m_);
        Fifo& f = fifos_[board];
        if (f.reportedBig && f.bytes < limits_.low) {
            f.reportedBig = false;
            normal = true;
        }
    }
    if (normal) gate_.CallHeld(held, board, VEXOIOCTL_RX_FIFO_NORMAL, nullptr, 0, nullptr, 0, nullptr);
}

void MessagePump::Deliver(const std::unique_lock<std::mutex>& held, uint32_t board,
                          std::vector<uint8_t>& message) {
    uint32_t size = static_cast<uint32_t>(message.size());
    void* buffer = nullptr;
    uint32_t written = 0;
    // Held from the request for a buffer until the message is handed over, so that no other lane
    // gets the host's one buffer in between.
    std::unique_lock<std::mutex> one(deliveryMutex_);
    uint32_t r = gate_.CallHeld(held, board, VEXOIOCTL_ALLOC_MES_FROM_BOARD, &size, sizeof size, &buffer,
                                sizeof buffer, &written);
    if (r != 0 || buffer == nullptr) {
        // Let go before m_ is taken, here and below, so that the two are not held together. The
        // refused message is not queued again.
        one.unlock();
        std::lock_guard<std::mutex> g(m_);
        ++fifos_[board].refused;
        return;
    }
    std::memcpy(buffer, message.data(), message.size());
    void* address = buffer;
    gate_.CallHeld(held, board, VEXOIOCTL_MES_FROM_BOARD, &address, sizeof address, nullptr, 0, nullptr);
    one.unlock();
    std::lock_guard<std::mutex> g(m_);
    ++fifos_[board].delivered;
}

}  // namespace boardsim
