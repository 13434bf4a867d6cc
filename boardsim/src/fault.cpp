/*
 * Turns the text of a fault into a FaultSpec. The text is split into words that remember their
 * offsets, one pass reads each keyword with its numbers, and the combinations are checked last.
 * The first error ends the parse, and the spec may then be partly filled.
 */
#include "fault.h"

#include <optional>
#include <vector>

#include "platform/ini_file.h"

namespace boardsim {

namespace {

// A view into the caller's text, usable only while that text lives.
struct Word {
    std::string_view text;
    size_t offset;
};

// Runs of separators count as one: "delay, 5" gives "delay" at offset 0 and "5" at offset 7.
std::vector<Word> SplitWords(std::string_view text) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',') ++i;
        if (i > start) words.push_back({text.substr(start, i - start), start});
    }
    return words;
}

}  // namespace

bool ParseFault(std::string_view text, FaultSpec& fault, std::string& why, size_t& offset) {
    fault = FaultSpec();
    std::vector<Word> words = SplitWords(text);
    offset = 0;
    if (words.empty()) {
        why = "empty fault (refuse, result, delay, never)";
        return false;
    }
    // Reads the number at a word index, which is at least 1 because a keyword precedes it. For
    // "result 1 2" the third number is missing, so the reason names '2' and the offset is 10, the
    // end of the text.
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
    bool any = false;
    for (size_t i = 0; i < words.size();) {
        std::string_view w = words[i].text;
        size_t at = words[i].offset;
        if (platform::IniNameEquals(w, "refuse")) {
            if (!number(i + 1, fault.refuseCode)) return false;
            if (fault.refuseCode == 0) {
                offset = words[i + 1].offset;
                why = "a refusal needs a non-zero return code";
                return false;
            }
            i += 2;
        } else if (platform::IniNameEquals(w, "result")) {
            uint32_t* target[] = {&fault.result.VEXOIOCtlErr, &fault.result.VEXOError,
                                  &fault.result.VEXODriverError, &fault.result.WinSockErr,
                                  &fault.result.WinAPIErr};
            for (size_t k = 0; k < 5; ++k)
                if (!number(i + 1 + k, *target[k])) return false;
            fault.hasResult = true;
            i += 6;
        } else if (platform::IniNameEquals(w, "delay")) {
            if (!number(i + 1, fault.delayMs)) return false;
            i += 2;
        } else if (platform::IniNameEquals(w, "never")) {
            fault.never = true;
            i += 1;
        } else if (platform::IniNameEquals(w, "count")) {
            if (!number(i + 1, fault.count)) return false;
            i += 2;
            // Skips the line that sets any, since a count only limits a fault and is none itself.
            continue;
        } else {
            offset = at;
            why = "unknown fault word '" + std::string(w) + "' (refuse, result, delay, never, count)";
            return false;
        }
        any = true;
    }
    if (!any) {
        why = "'count' alone is no fault";
        return false;
    }
    // Checked after the loop so that word order does not matter. The offset is still 0 here, so
    // these errors point to the start of the text.
    if (fault.refuseCode != 0 && (fault.hasResult || fault.delayMs || fault.never)) {
        why = "'refuse' cannot be combined with result, delay or never";
        return false;
    }
    if (fault.never && (fault.hasResult || fault.delayMs)) {
        why = "'never' cannot be combined with result or delay";
        return false;
    }
    return true;
}

}  // namespace boardsim
