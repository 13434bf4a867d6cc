#pragma once
// A fault that the bench injects into one request code:
//   refuse N          VEXOIOCtl returns N at once; nothing is queued
//   result W0 .. W4   the request completes with these VEXOResult words and does nothing
//   delay MS          the request completes MS milliseconds later than it would
//   never             the request is accepted and never completes (and does nothing)
//   count N           the fault hits only the first N requests of the code (default: every one)
// Words are separated by blanks or commas; "delay" may be combined with "result".
#include <cstdint>
#include <string>
#include <string_view>

#include "common/vexo_ioctl.h"

namespace boardsim {

struct FaultSpec {
    uint32_t refuseCode = 0;  // non-zero: refuse
    bool hasResult = false;
    VEXOResult result{};
    uint32_t delayMs = 0;
    bool never = false;
    uint32_t count = 0;  // 0: every request

    bool OnlyRefuse() const { return !hasResult && delayMs == 0 && !never; }
};

// False with a reason and the 0-based offset of the offending word in text.
bool ParseFault(std::string_view text, FaultSpec& fault, std::string& why, size_t& offset);

}  // namespace boardsim
