/*
 * Plays the board's side of the block test. An interrupt from the host sets a service time; when
 * that is due, Answer reads the exchange buffer and writes the answers back, and the interrupt is
 * cleared at once or after an extra delay. serviceAt_ and clearAt_ hold the progress of this, and
 * NextDeadline reports the earlier one so that OnDeadline gets called. Test messages from the
 * message path need neither time and are answered directly in OnMessage.
 */
#include "firmware/block_test_module.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/board_message.h"
#include "firmware/debug_text.h"

namespace boardsim {

namespace {

constexpr uint32_t kTestNode = 0xA;
constexpr uint16_t kSmallLength = 10;
// Both lengths are invalid on purpose: 10 is below the 12-byte header, and 2052 is one 4-byte step
// above the largest test message.
constexpr uint16_t kBigLength = kMaxTestMessage + 4;

std::string Format(const char* format, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

bool IsTestMessage(const uint8_t* m) {
    BoardAddress d = MessageDestination(m);
    return d.Module() == MODULE_BLOCKTEST && d.Node() == kTestNode;
}

// The answer to a test message in place: destination and source words exchanged.
void ExchangeAddresses(uint8_t* m) {
    uint32_t destination = ReadU32(m + 4);
    WriteU32(m + 4, ReadU32(m + 8));
    WriteU32(m + 8, destination);
}

// Next multiple of 4: 13 becomes 16, and 16 stays 16.
uint32_t RoundUp4(uint32_t n) {
    return (n + 3) & ~3u;
}

}  // namespace

uint32_t BlockTestModule::ModuleId() const {
    return MODULE_BLOCKTEST;
}

void BlockTestModule::OnMessage(FirmwareContext& ctx, SimTime, const uint8_t* message, size_t size) {
    if (!linked_ || !IsTestMessage(message)) return;
    // The message is read-only, so the addresses are exchanged in a copy.
    std::vector<uint8_t> answer(message, message + size);
    ExchangeAddresses(answer.data());
    ctx.Send(std::move(answer));
}

void BlockTestModule::OnHostInterrupt(FirmwareContext& ctx, SimTime now) {
    if (!ctx.Memory() || serviceAt_ || clearAt_) return;  // one service for an interrupt pending
    serviceAt_ = now + std::chrono::milliseconds(ctx.Behaviour().hostIntServiceMs);
}

std::optional<SimTime> BlockTestModule::NextDeadline() const {
    if (serviceAt_ && clearAt_) return std::min(*serviceAt_, *clearAt_);
    // With neither time set this returns the empty clearAt_, meaning no deadline.
    return serviceAt_ ? serviceAt_ : clearAt_;
}

void BlockTestModule::OnDeadline(FirmwareContext& ctx, SimTime now) {
    if (serviceAt_ && *serviceAt_ <= now) {
        // Reset before the answer, so that from here on clearAt_ alone marks the interrupt as
        // pending. With a delay of 5 ms, a service at 100 ms leaves it pending until a call at 105
        // ms or later.
        serviceAt_.reset();
        uint32_t lateMs = Answer(ctx, now);
        if (lateMs == 0)
            ctx.ClearHostInterrupt();
        else
            clearAt_ = now + std::chrono::milliseconds(lateMs);
    }
    if (clearAt_ && *clearAt_ <= now) {
        clearAt_.reset();
        ctx.ClearHostInterrupt();
    }
}

uint32_t BlockTestModule::Answer(FirmwareContext& ctx, SimTime now) {
    BoardMemory* memory = ctx.Memory();
    if (!memory) return 0;
    ++answered_;
    const uint32_t area = std::min(memory->BufferSize(), kAnswerAreaSize);
    if (area < 4) return 0;
    std::vector<uint8_t> in(area);
    memory->Read(memory->BufferAddr(), in.data(), area);

    // The first four bytes are kept free for the total length, which is known at the end.
    std::vector<uint8_t> out(4, 0);
    // Offsets rather than pointers, because out may move in memory as it grows.
    std::vector<size_t> answers;  // offsets of the answers in out
    uint32_t others = 0;
    std::string problem;
    // A length beyond the area (a buffer larger than the area holds more messages): the
    // messages within the area are answered, the rest is not read.
    const uint32_t length = ReadU32(in.data());
    // With an area of 32768 and a length word of 40000, the loop looks at 32764 bytes.
    const bool cut = length > area - 4;
    uint32_t at = 4, remaining = cut ? area - 4 : length;
    while (remaining > 0) {
        const uint8_t* m = in.data() + at;
        // A single byte left cannot hold the 16-bit length. Its value is either below the header
        // size or above what remains, so it never passes as a message.
        uint32_t len = remaining >= 2 ? ReadU16(m) : m[0];
        // A message of valid length that runs over the end of a cut area ends the loop without a
        // warning, as its rest lies outside the area.
        if (len >= kMessageHeaderSize && len <= kMaxTestMessage && len > remaining && cut) break;
        if (len < kMessageHeaderSize || len > kMaxTestMessage || len > remaining) {
            problem = Format("message of %u bytes at byte %u, %u bytes left", len, at, remaining);
            break;
        }
        // The last message may come without its padding: 13 bytes with 13 left take 13, not 16. As
        // len is at least the header size, the loop moves on in each round.
        uint32_t consumed = std::min(RoundUp4(len), remaining);
        if (IsTestMessage(m)) {
            answers.push_back(out.size());
            out.insert(out.end(), m, m + consumed);
            ExchangeAddresses(out.data() + answers.back());
        } else {
            ++others;
        }
        at += consumed;
        remaining -= consumed;
    }
    out.resize(std::min<size_t>(RoundUp4(static_cast<uint32_t>(out.size())), area), 0);

    std::string text;
    uint8_t level = LEVEL_INFO;
    uint32_t period = ctx.Behaviour().answerTextPeriod;
    if (!problem.empty()) {
        text = "Block test: " + problem +
               Format(", %u messages answered", static_cast<unsigned>(answers.size()));
        level = LEVEL_WARN;
    } else if (period != 0 && (answered_ - 1) % period == 0) {
        text = Format("Block test: %u test messages answered (interrupt %u)",
                      static_cast<unsigned>(answers.size()), answered_);
        if (others) text += Format(", %u other messages left", others);
    }
    if (!text.empty()) {
        DebugTextFields f;
        f.core = ctx.Core();
        f.context = CTX_HPI;
        f.time8 = ctx.Clock8(now);
        f.line = level == LEVEL_WARN ? 57 : 71;
        f.level = level;
        f.file = "blocktest.c";
        f.text = text;
        std::vector<uint8_t> t = EncodeDebugText(f);
        t.resize(RoundUp4(static_cast<uint32_t>(t.size())), 0);
        // A text that does not fit is dropped whole; the answers come first.
        if (out.size() + t.size() <= area) out.insert(out.end(), t.begin(), t.end());
    }
    // The length does not count its own word: two answers of 16 bytes give 32.
    WriteU32(out.data(), static_cast<uint32_t>(out.size() - 4));

    uint32_t lateMs = 0;
    // Taken after the regular answer is complete, so that a fault changes finished bytes and is
    // not overwritten by the length word.
    if (const FaultSpec* f = ctx.TakeFault(kFaultAnswers)) {
        lateMs = f->lateMs;
        switch (f->answer) {
            case AnswerFault::None:
                break;
            case AnswerFault::Corrupt:
                if (f->answerOffset < out.size()) out[f->answerOffset] ^= static_cast<uint8_t>(f->answerMask);
                break;
            case AnswerFault::Length:
                WriteU32(out.data(), f->answerValue);
                break;
            case AnswerFault::Small:
                if (!answers.empty()) WriteU16(out.data() + answers.front(), kSmallLength);
                break;
            case AnswerFault::Big:
                if (!answers.empty()) WriteU16(out.data() + answers.front(), kBigLength);
                break;
            case AnswerFault::Past:
                if (!answers.empty()) {
                    // Makes the last answer claim four bytes more than are left. With 20 bytes
                    // from its start to the end it claims 24.
                    size_t left = out.size() - answers.back();
                    WriteU16(out.data() + answers.back(),
                             static_cast<uint16_t>(std::min<size_t>(left + 4, 0xFFFF)));
                }
                break;
        }
    }
    memory->Write(memory->BufferAddr(), out.data(), static_cast<uint32_t>(out.size()));
    return lateMs;
}

}  // namespace boardsim
