#pragma once
// A fault that the bench injects into one request code (or into the firmware's block-test
// answers, the pseudo request ANSWERS):
//   refuse N          VEXOIOCtl returns N at once; nothing is queued
//   result W0 .. W4   the request completes with these VEXOResult words and does nothing
//   boarderror W0 .. W4  the board answers the request with an error of its own: the host
//                     hears 576 (VEXOIOCTL_ERROR_FROM_BOARD) with these words instead of the
//                     request's result, and the request does nothing
//   delay MS          the request completes MS milliseconds later than it would
//   never             the request is accepted and never completes (and does nothing)
//   flip OFFSET MASK  READBLOCK: the byte at OFFSET of the data read is xored with MASK
//   difference MASK   COMPAREBLOCK, XORBLOCK: a difference is reported, XorResult MASK
//   records C:I[:E[:X]] ...  VEXOTEST, VEXOTEST_BYDRIVER: error records of driver code C at
//                     iteration I (VEXOError E, XorResult X) are added to the step
//   corrupt OFFSET MASK, length VALUE, small, big, past, late MS   ANSWERS (below)
//   count N           the fault hits only N requests of the code (default: every one)
//   skip N            ... after the first N requests of the code went by untouched
// Words are separated by blanks or commas; "delay" may be combined with the others but
// "refuse" and "never"; "result" and "boarderror" exclude each other. Which words fit which request is
// checked by FaultWordsFit.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/vexo_ioctl.h"

namespace boardsim {

// The pseudo request code of the firmware's answers to the block-test messages.
constexpr uint32_t kFaultAnswers = 0x7F11;

// A malformed answer buffer written by the firmware.
enum class AnswerFault {
    None,
    Corrupt,  // the byte at offset (from the buffer start) xored with mask
    Length,   // the length word replaced by value
    Small,    // the first answer's length field 10
    Big,      // the first answer's length field 2052
    Past,     // the last answer's length field 4 bytes beyond what remains
};

struct InjectedRecord {
    uint32_t code = 0;
    uint32_t iteration = 0;
    uint32_t vexoError = 0;
    uint32_t xorResult = 0;
};

struct FaultSpec {
    uint32_t refuseCode = 0;  // non-zero: refuse
    bool hasResult = false;
    VEXOResult result{};
    bool fromBoard = false;  // boarderror
    VEXOResult boardError{};
    uint32_t delayMs = 0;
    bool never = false;
    uint32_t count = 0;  // 0: every request
    uint32_t skip = 0;

    bool flip = false;
    uint32_t flipOffset = 0;
    uint32_t flipMask = 0;
    bool difference = false;
    uint32_t differenceMask = 0;
    std::vector<InjectedRecord> records;

    AnswerFault answer = AnswerFault::None;
    uint32_t answerOffset = 0;
    uint32_t answerMask = 0;
    uint32_t answerValue = 0;
    uint32_t lateMs = 0;  // ANSWERS: the interrupt is cleared this much later

    bool OnlyRefuse() const {
        return !hasResult && !fromBoard && delayMs == 0 && !never && !DataFault() &&
               answer == AnswerFault::None && lateMs == 0;
    }
    // The request does not run: it never completes, or completes with the bench's words.
    bool ReplacesRequest() const { return never || hasResult || fromBoard; }
    // Faults that act on the data of a block operation, also inside a driver-side step.
    bool DataFault() const { return flip || difference || !records.empty(); }
};

// False with a reason and the 0-based offset of the offending word in text.
bool ParseFault(std::string_view text, FaultSpec& fault, std::string& why, size_t& offset);
// Empty when every word of the fault fits the request code, else the reason.
std::string FaultWordsFit(const FaultSpec& fault, uint32_t code);

}  // namespace boardsim
