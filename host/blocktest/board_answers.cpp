/*
 * Asks whether the board still has the host's interrupt pending and, once it has not, reads the
 * exchange buffer back and walks through the messages in it. BoardIntCheck does the request and
 * the read, then hands the bytes to CheckBoardAnswers, which checks each length before it uses the
 * message and sorts messages by the upper half of their destination. Answers to test messages are
 * compared with the board's PatternBuffer, so that buffer must still hold what was sent. The read
 * buffer belongs to the host's state and is shared by the boards, one request after the other.
 */
#include "blocktest/board_answers.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "blocktest/block_operation.h"
#include "blocktest/block_test.h"
#include "blocktest/test_pattern.h"
#include "common/board_message.h"
#include "core/board_request.h"
#include "core/host_state.h"
#include "log/log_api.h"
#include "log/log_array.h"

namespace {

// The pattern's messages carry 0x0B110000 as source. An answer has source and destination
// exchanged, so this is the upper half of its destination.
constexpr uint32_t kAnswerDestinationHigh = 0x0B11;
// Keeps 14 bits of the word count, which is the low 16 bits of word 0 divided by 4; the upper half
// of word 0 stays out of the length.
constexpr uint32_t kPayloadWordCountMask = 16383;

// Whether an answer (len bytes at m, len >= 12) is the first test message of the pattern
// with destination and source exchanged. Pattern words that would lie past its end count as
// differences.
bool AnswerMatchesPattern(const uint8_t* m, uint32_t len, const uint8_t* pattern, uint32_t patternSize) {
    // The reads of the pattern's three header words below need this much room.
    if (patternSize < kPatternMessagesOffset + kMessageHeaderSize) return false;
    const uint8_t* p = pattern + kPatternMessagesOffset;
    uint32_t room = patternSize - kPatternMessagesOffset;
    uint32_t patternWord0 = ReadU32(p);
    if (ReadU32(m) != patternWord0) return false;
    if (ReadU32(m + 4) != ReadU32(p + 8)) return false;
    // The pattern's destination holds the board index, so the caller must have stamped the index
    // into the answer's source word before this comparison.
    if (ReadU32(m + 8) != ReadU32(p + 4)) return false;
    // Signed, so that a length under three words gives a negative count and the loop does not run.
    // A 64-byte message has 16 words, 3 of them header, which leaves 13 to compare.
    int64_t payloadWords = static_cast<int64_t>((patternWord0 / 4) & kPayloadWordCountMask) - 3;
    for (int64_t k = 0; k < payloadWords; ++k) {
        uint64_t offset = kMessageHeaderSize + 4 * static_cast<uint64_t>(k);
        // Word 0 matched, so the answer is as long as the pattern's message; either side
        // ending early is a difference all the same.
        if (offset + 4 > len || offset + 4 > room) return false;
        if (ReadU32(m + offset) != ReadU32(p + offset)) return false;
    }
    return true;
}

// Rounds up to whole words: 13 bytes are dumped as 4 words, so up to three bytes after the message
// are read and must lie inside the buffer.
void DumpMessage(int level, const char* prefix, const uint8_t* m, uint32_t len) {
    LogArrayLines(level, __LINE__, kHostLogFile, prefix, m, kArrayHex32, static_cast<int>((len + 3) / 4), 8);
}

}  // namespace

void CheckBoardAnswers(HostState& host, uint32_t b, uint8_t* buffer, uint32_t size) {
    if (size < 4) return;
    uint32_t length = ReadU32(buffer);
    // The length does not count its own word, hence size - 4; the check above keeps that from
    // wrapping.
    if (length > size - 4) {
        HOST_LOG(LOG_ERROR, "Invalid buffer size %u bytes (must <= %u bytes) from board %u \n", length,
                 size - 4, b);
        return;
    }
    const TestBoard& tb = host.blockTest.boards[b];
    uint32_t patternSize = host.Config(b).BufSize;
    uint32_t at = kPatternMessagesOffset;
    uint32_t remaining = length;
    while (remaining > 0) {
        uint8_t* m = buffer + at;
        // A single byte left cannot hold the length field; it reads as a too small message.
        uint32_t len = remaining >= 2 ? ReadU16(m) : m[0];
        // Besides covering the header reads below, the minimum makes each pass consume something,
        // so the loop ends.
        if (len < kMessageHeaderSize) {
            HOST_LOG(LOG_ERROR, "Very small message size %u bytes (must >= %u bytes) from board %u \n", len,
                     static_cast<uint32_t>(kMessageHeaderSize), b);
            return;
        }
        if (len > kMaxAnswerMessage) {
            HOST_LOG(LOG_ERROR, "Very big message size %u bytes (must <= %u bytes) from board %u \n", len,
                     kMaxAnswerMessage, b);
            return;
        }
        if (len > remaining) {
            HOST_LOG(LOG_ERROR,
                     "Big message size %u bytes (must <= %u bytes), oversize buffer from board %u \n", len,
                     remaining, b);
            return;
        }
        // The next message starts on a 4-byte boundary: 13 bytes consume 16. The last one may end
        // unpadded, and the minimum then brings remaining to exactly 0 instead of wrapping.
        uint32_t consumed = std::min((len + 3) & ~3u, remaining);
        remaining -= consumed;
        at += consumed;

        // Has to come before the comparison, which expects the board index in the source word.
        StampSourceBoard(m, b);
        uint32_t destinationHigh = MessageDestination(m).High();
        if (destinationHigh == kDebugTextDestinationHigh) {
            LogBoardDebugText(m, len);
        } else if (destinationHigh == kAnswerDestinationHigh) {
            if (tb.PatternBuffer && !AnswerMatchesPattern(m, len, tb.PatternBuffer.get(), patternSize))
                DumpMessage(LOG_ERROR, "Corrupted VEXOTest message", m, len);
        } else {
            DumpMessage(LOG_INFO, "<--", m, len);
        }
    }
}

// Returns 0 with busy set when the interrupt is still pending; that is no failure, and the buffer
// is left unread until a later call finds it taken.
int BoardIntCheck(HostState& host, uint32_t b, bool& busy) {
    busy = false;
    RequestResult r = RequestAndWait(host, b, VEXOIOCTL_ISHOSTTOCPUINT, nullptr, 0, kIntStateTimeoutMs);
    switch (r.outcome) {
        case RequestOutcome::Completed:
            break;
        case RequestOutcome::Refused:
            HOST_LOG(LOG_ERROR, "Can't get int to board %u state, returns %u (0x%04X)\n", b, r.returned,
                     r.returned);
            return 1;
        case RequestOutcome::TimedOut:
            HOST_LOG(LOG_ERROR, "Timeout of get int to board %u state\n", b);
            return 1;
        case RequestOutcome::Stopped:
            return 1;
    }
    if (host.BlockResultWord.load() != 0) {
        busy = true;
        return 0;
    }

    BlockTestState& t = host.blockTest;
    // Three bytes more than are read, so that a dump of a message ending at the very end
    // (rounded up to whole words) stays inside.
    if (!t.AnswerBuffer) t.AnswerBuffer.reset(new (std::nothrow) uint8_t[kAnswerBufferSize + 4]);
    if (!t.AnswerBuffer) {
        HOST_LOG(LOG_ERROR, "Can't read answers of board %u, no memory for them\n", b);
        return 1;
    }
    // A larger exchange buffer is read just up to the size of the host's own buffer.
    uint32_t size = std::min(host.boards[b].BufferSize.load(), kAnswerBufferSize);
    uint8_t* buffer = t.AnswerBuffer.get();
    // Clears what an earlier read left, including the spare bytes a rounded-up dump may show.
    std::memset(buffer, 0, kAnswerBufferSize + 4);
    BlockRequest request{host.boards[b].BufferAddr.load(), size, buffer};
    if (!StartBlockOperation(host, b, VEXOIOCTL_READBLOCK, request)) return 1;
    CheckBoardAnswers(host, b, buffer, size);
    return 0;
}
