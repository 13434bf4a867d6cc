/*
 * Parses the text of a fault into a FaultSpec and decides whether its words suit a request code.
 * Parsing splits the text into words with offsets, reads each keyword with its operands, and then
 * rejects combinations that contradict each other. The request code is not known to the parser, so
 * FaultWordsFit is a separate step on the finished spec. Both report a problem as text, and the
 * parser adds a position.
 */
#include "faults/fault.h"

#include <optional>
#include <vector>

#include "boardsim/sim_codes.h"
#include "platform/ini_file.h"

namespace boardsim {

namespace {

// Points into the parsed text and must not outlive it.
struct Word {
    std::string_view text;
    size_t offset;
};

std::vector<Word> SplitWords(std::string_view text) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',') ++i;
        // Separators at the end of the text leave i equal to start, and no empty word is stored.
        if (i > start) words.push_back({text.substr(start, i - start), start});
    }
    return words;
}

// "C:I[:E[:X]]" of the records word.
bool ParseRecord(std::string_view text, InjectedRecord& record) {
    // In the order they are written. Fields left out keep the caller's values: "7:100" sets code 7
    // and iteration 100 and leaves the other two alone.
    uint32_t* fields[] = {&record.code, &record.iteration, &record.vexoError, &record.xorResult};
    size_t n = 0;
    while (n < 4) {
        size_t colon = text.find(':');
        auto v = platform::ParseIniUnsigned(text.substr(0, colon));
        if (!v) return false;
        *fields[n++] = *v;
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
        // Reached only when a colon followed the field just read, so "1:2:3:4:5" is rejected here
        // after its fourth number.
        if (n == 4) return false;  // a fifth field
    }
    // Code and iteration are required; "7" alone stops at n = 1 and fails.
    return n >= 2;
}

}  // namespace

bool ParseFault(std::string_view text, FaultSpec& fault, std::string& why, size_t& offset) {
    fault = FaultSpec();
    std::vector<Word> words = SplitWords(text);
    offset = 0;
    if (words.empty()) {
        why =
            "empty fault (refuse, result, boarderror, delay, never, flip, difference, records, corrupt, "
            "length, small, big, past, late)";
        return false;
    }
    // The index is at least 1, as a keyword stands before each number, so the word named in the
    // reason exists. A missing number is reported at the end of the text, a malformed one at its
    // own word.
    auto number = [&](size_t index, uint32_t& out) -> bool {
        if (index >= words.size()) {
            offset = text.size();
            why = "number missing after '" + std::string(words[index - 1].text) + "'";
            return false;
        }
        auto v = platform::ParseIniUnsigned(words[index].text);
        if (!v) {
            offset = words[index].offset;
            why = "'" + std::string(words[index].text) + "' is not a number";
            return false;
        }
        out = *v;
        return true;
    };
    // Call it only after number succeeded for the same index, which guarantees that the word
    // exists.
    auto nonZero = [&](size_t index, uint32_t value, const char* what) -> bool {
        if (value != 0) return true;
        offset = words[index].offset;
        why = std::string(what) + " needs a non-zero value";
        return false;
    };
    // The spec has room for one answer fault, so a second is refused even if it repeats the same
    // word: "small big" fails at "big".
    auto setAnswer = [&](size_t index, AnswerFault kind) -> bool {
        if (fault.answer != AnswerFault::None) {
            offset = words[index].offset;
            why = "only one of corrupt, length, small, big and past";
            return false;
        }
        fault.answer = kind;
        return true;
    };
    bool any = false;
    for (size_t i = 0; i < words.size();) {
        std::string_view w = words[i].text;
        size_t at = words[i].offset;
        auto is = [&](const char* name) { return platform::IniNameEquals(w, name); };
        if (is("refuse")) {
            if (!number(i + 1, fault.refuseCode)) return false;
            if (!nonZero(i + 1, fault.refuseCode, "a refusal")) return false;
            i += 2;
        } else if (is("result") || is("boarderror")) {
            // This name hides the word list inside the branch. The lambda number captured the list
            // itself, so it still reads the operands from there.
            VEXOResult& words = is("result") ? fault.result : fault.boardError;
            uint32_t* target[] = {&words.VEXOIOCtlErr, &words.VEXOError, &words.VEXODriverError,
                                  &words.WinSockErr, &words.WinAPIErr};
            for (size_t k = 0; k < 5; ++k)
                if (!number(i + 1 + k, *target[k])) return false;
            (is("result") ? fault.hasResult : fault.fromBoard) = true;
            // The keyword and its five numbers.
            i += 6;
        } else if (is("delay")) {
            if (!number(i + 1, fault.delayMs)) return false;
            i += 2;
        } else if (is("never")) {
            fault.never = true;
            i += 1;
        } else if (is("flip")) {
            if (!number(i + 1, fault.flipOffset) || !number(i + 2, fault.flipMask)) return false;
            if (!nonZero(i + 2, fault.flipMask, "flip")) return false;
            // The mask is meant for a single byte, where 0x100 would touch no bit.
            if (fault.flipMask > 0xFF) {
                offset = words[i + 2].offset;
                why = "the mask of flip is one byte (1..0xFF)";
                return false;
            }
            fault.flip = true;
            i += 3;
        } else if (is("difference")) {
            if (!number(i + 1, fault.differenceMask)) return false;
            if (!nonZero(i + 1, fault.differenceMask, "difference")) return false;
            fault.difference = true;
            i += 2;
        } else if (is("records")) {
            size_t k = i + 1;
            // The list has no length of its own; it ends at the first word without a colon. In
            // "records 3:10 3:20:5 count 1" two records are taken and "count" is read as the next
            // keyword.
            while (k < words.size() && words[k].text.find(':') != std::string_view::npos) {
                InjectedRecord r;
                // Set before parsing, so it stands when the record gives no error field.
                r.vexoError = BLOCKERR_DIFFERENCE;
                if (!ParseRecord(words[k].text, r)) {
                    offset = words[k].offset;
                    why =
                        "'" + std::string(words[k].text) + "' is no record CODE:ITERATION[:VEXOERROR[:XOR]]";
                    return false;
                }
                fault.records.push_back(r);
                ++k;
            }
            if (fault.records.empty()) {
                offset = k < words.size() ? words[k].offset : text.size();
                why = "records needs at least one CODE:ITERATION[:VEXOERROR[:XOR]]";
                return false;
            }
            i = k;
        } else if (is("corrupt")) {
            // Claimed before the numbers are read, so a second answer fault is reported at its
            // keyword rather than at an operand.
            if (!setAnswer(i, AnswerFault::Corrupt)) return false;
            if (!number(i + 1, fault.answerOffset) || !number(i + 2, fault.answerMask)) return false;
            if (!nonZero(i + 2, fault.answerMask, "corrupt")) return false;
            if (fault.answerMask > 0xFF) {
                offset = words[i + 2].offset;
                why = "the mask of corrupt is one byte (1..0xFF)";
                return false;
            }
            i += 3;
        } else if (is("length")) {
            if (!setAnswer(i, AnswerFault::Length)) return false;
            if (!number(i + 1, fault.answerValue)) return false;
            i += 2;
        } else if (is("small") || is("big") || is("past")) {
            AnswerFault kind = is("small") ? AnswerFault::Small
                               : is("big") ? AnswerFault::Big
                                           : AnswerFault::Past;
            if (!setAnswer(i, kind)) return false;
            i += 1;
        } else if (is("late")) {
            // There is no separate flag for this fault: lateMs of 0 means that it is absent, so 0
            // cannot be accepted as a value.
            if (!number(i + 1, fault.lateMs)) return false;
            if (!nonZero(i + 1, fault.lateMs, "late")) return false;
            i += 2;
        } else if (is("count") || is("skip")) {
            if (!number(i + 1, is("count") ? fault.count : fault.skip)) return false;
            i += 2;
            // These words only choose which requests are hit, so they must not set any.
            continue;
        } else {
            offset = at;
            why = "unknown fault word '" + std::string(w) +
                  "' (refuse, result, boarderror, delay, never, flip, difference, records, corrupt, length, "
                  "small, big, past, late, count, skip)";
            return false;
        }
        any = true;
    }
    if (!any) {
        why = "'count' and 'skip' alone are no fault";
        return false;
    }
    // The combination checks wait until all words are read, which makes the order of words
    // irrelevant. Offset stays 0 for them.
    bool data = fault.DataFault();
    bool answers = fault.answer != AnswerFault::None || fault.lateMs != 0;
    if (fault.refuseCode != 0 &&
        (fault.hasResult || fault.fromBoard || fault.delayMs || fault.never || data || answers)) {
        why = "'refuse' cannot be combined with other faults";
        return false;
    }
    if (fault.never && (fault.hasResult || fault.fromBoard || fault.delayMs || data || answers)) {
        why = "'never' cannot be combined with other faults";
        return false;
    }
    if (fault.hasResult && fault.fromBoard) {
        why = "only one of 'result' and 'boarderror'";
        return false;
    }
    // A delay is left out of this test on purpose of the format: "delay 20" may stand beside
    // either word, since the request still completes, only later. A data or answer fault may not,
    // as the request's work does not run.
    if ((fault.hasResult || fault.fromBoard) && (data || answers)) {
        why = std::string("'") + (fault.hasResult ? "result" : "boarderror") +
              "' changes nothing and cannot be combined with flip, difference, records or answer faults";
        return false;
    }
    return true;
}

// Count and skip are not looked at, because they suit every code. Flip, difference and records
// each ask for different request codes, so a spec that mixes them passes ParseFault but is turned
// down here.
std::string FaultWordsFit(const FaultSpec& f, uint32_t code) {
    bool answers = f.answer != AnswerFault::None || f.lateMs != 0;
    if (code == kFaultAnswers) {
        if (f.refuseCode || f.hasResult || f.fromBoard || f.delayMs || f.never || f.DataFault())
            return "ANSWERS takes only corrupt, length, small, big, past and late";
        return {};
    }
    // The pseudo code has returned above, so an answer fault here belongs to a real request.
    if (answers) return "corrupt, length, small, big, past and late fit only Fault.ANSWERS";
    if (f.flip && code != VEXOIOCTL_READBLOCK) return "flip fits only READBLOCK";
    if (f.difference && code != VEXOIOCTL_COMPAREBLOCK && code != VEXOIOCTL_XORBLOCK)
        return "difference fits only COMPAREBLOCK and XORBLOCK";
    if (!f.records.empty() && code != VEXOIOCTL_VEXOTEST && code != VEXOIOCTL_VEXOTEST_BYDRIVER)
        return "records fits only VEXOTEST and VEXOTEST_BYDRIVER";
    return {};
}

}  // namespace boardsim
