/*
 * Fits UTF-8 text to a column, measuring through the caller's callback. The text is split at line
 * feeds and each line at blanks; words that fit and all separators are copied unchanged, and wider
 * words are replaced by a shortened form. No line breaks are inserted here.
 */
#include "dialog/step_line_fit.h"

#include <vector>

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // …

// Offsets of the code points' starts, and the end.
std::vector<size_t> CodePoints(const std::string& text) {
    std::vector<size_t> starts;
    // Continuation bytes (10xxxxxx) are skipped, so a cut at these offsets never splits a
    // character.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

// The longest middle-shortened form that fits: as many code points from the start as from the
// end (the start one more when odd), around the ellipsis.
std::string ShortenedWord(const std::string& word, int columnWidth, const TextWidth& width) {
    const std::vector<size_t> starts = CodePoints(word);
    const size_t points = starts.size() - 1;
    // Stays the result when not even one code point fits beside it, even if the ellipsis itself is
    // too wide.
    std::string best = kEllipsis;
    size_t low = 0, high = points;  // kept code points
    while (low < high) {
        // Rounded up so that low = keep always advances; the search relies on width not shrinking
        // as more is kept.
        const size_t keep = (low + high + 1) / 2;
        // Keeping 5 of "abcdefgh" gives head 3 and tail 2: "abc…gh".
        const size_t head = (keep + 1) / 2, tail = keep - head;
        std::string candidate =
            word.substr(0, starts[head]) + kEllipsis + word.substr(starts[points - tail]);
        if (width(candidate) <= columnWidth) {
            best = std::move(candidate);
            low = keep;
        } else {
            high = keep - 1;
        }
    }
    return best;
}

std::string FitLine(const std::string& line, int columnWidth, const TextWidth& width) {
    std::string fitted;
    size_t at = 0;
    while (true) {
        const size_t blank = line.find(' ', at);
        // Empty between two adjacent blanks, so runs of blanks survive.
        const std::string word = line.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        fitted += width(word) <= columnWidth ? word : ShortenedWord(word, columnWidth, width);
        if (blank == std::string::npos) break;
        fitted += ' ';
        at = blank + 1;
    }
    return fitted;
}

}  // namespace

std::string FitStepLineWords(const std::string& text, int columnWidth, const TextWidth& width) {
    std::string fitted;
    size_t at = 0;
    while (true) {
        const size_t end = text.find('\n', at);
        fitted += FitLine(text.substr(at, end == std::string::npos ? std::string::npos : end - at), columnWidth,
                          width);
        if (end == std::string::npos) break;
        fitted += '\n';
        at = end + 1;
    }
    return fitted;
}
