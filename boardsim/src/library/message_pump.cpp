#include "library/message_pump.h"

#include <cstring>

#include "common/board_message.h"

namespace boardsim {

void MessagePump::Start() {
    std::lock_guard<std::mutex> g(m_);
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void MessagePump::Stop() {
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool MessagePump::Push(uint32_t board, std::vector<uint8_t> message) {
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
    cv_.notify_one();  // only the pump's thread waits
    return true;
}

void MessagePump::Discard(uint32_t board) {
    if (board >= VEXO_MAX_BOARDS) return;
    {
        std::lock_guard<std::mutex> g(m_);
        Fifo& f = fifos_[board];
        f.discarded += static_cast<uint32_t>(f.queue.size());
        f.queue.clear();
        f.bytes = 0;
    }
    cv_.notify_one();  // a fifo reported big now reports normal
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
}

bool MessagePump::OnOwnThread() {
    std::lock_guard<std::mutex> g(m_);
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

bool MessagePump::HasWork(const Fifo& f) const {
    return !f.queue.empty() || (!f.reportedBig && f.bytes > limits_.high) ||
           (f.reportedBig && f.bytes < limits_.low);
}

void MessagePump::Run() {
    uint32_t next = 0;
    for (;;) {
        uint32_t board = 0;
        {
            std::unique_lock<std::mutex> lk(m_);
            cv_.wait(lk, [&] {
                if (stop_) return true;
                for (const Fifo& f : fifos_)
                    if (HasWork(f)) return true;
                return false;
            });
            if (stop_) return;
            // Boards take turns, so that a flooding board does not starve the others.
            for (uint32_t k = 0; k < VEXO_MAX_BOARDS; ++k) {
                uint32_t b = (next + k) % VEXO_MAX_BOARDS;
                if (HasWork(fifos_[b])) {
                    board = b;
                    break;
                }
            }
            next = (board + 1) % VEXO_MAX_BOARDS;
        }

        // The board's lock first, then the message: a link closed meanwhile has emptied the fifo.
        auto held = gate_.Hold(board);
        std::vector<uint8_t> message;
        bool big = false;
        {
            std::lock_guard<std::mutex> g(m_);
            Fifo& f = fifos_[board];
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
        if (!message.empty()) Deliver(held, board, message);
        bool normal = false;
        {
            std::lock_guard<std::mutex> g(m_);
            Fifo& f = fifos_[board];
            if (f.reportedBig && f.bytes < limits_.low) {
                f.reportedBig = false;
                normal = true;
            }
        }
        if (normal) gate_.CallHeld(held, board, VEXOIOCTL_RX_FIFO_NORMAL, nullptr, 0, nullptr, 0, nullptr);
    }
}

void MessagePump::Deliver(const std::unique_lock<std::mutex>& held, uint32_t board,
                          std::vector<uint8_t>& message) {
    uint32_t size = static_cast<uint32_t>(message.size());
    void* buffer = nullptr;
    uint32_t written = 0;
    uint32_t r = gate_.CallHeld(held, board, VEXOIOCTL_ALLOC_MES_FROM_BOARD, &size, sizeof size, &buffer,
                                sizeof buffer, &written);
    if (r != 0 || buffer == nullptr) {
        std::lock_guard<std::mutex> g(m_);
        ++fifos_[board].refused;
        return;
    }
    std::memcpy(buffer, message.data(), message.size());
    void* address = buffer;
    gate_.CallHeld(held, board, VEXOIOCTL_MES_FROM_BOARD, &address, sizeof address, nullptr, 0, nullptr);
    std::lock_guard<std::mutex> g(m_);
    ++fifos_[board].delivered;
}

}  // namespace boardsim
