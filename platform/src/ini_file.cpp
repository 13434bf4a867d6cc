/*
 * Reads and changes settings text made of [section] headers and key=value lines, in two ways.
 * IniFile parses a whole text into sections, entries and kept comment lines, edits them in memory
 * and writes everything out again; a syntax error leaves it empty. The profile functions instead
 * find one key's byte offsets in the text and replace or insert just that entry, then swap the
 * file in atomically. Both share the rules for blanks, quotes and name comparison, but the profile
 * scan skips malformed lines where Parse fails.
 */
#include "platform/ini_file.h"

#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/file.h"
#include "platform/file_replace.h"

namespace platform {

namespace {

// Blanks around names and values. A carriage return counts as one, so that a line ending in
// several of them ("\r\r\n", as a text editor may leave it) reads as every other line does.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The line without the carriage returns of its line end.
size_t EndWithoutCarriageReturns(std::string_view text, size_t begin, size_t end) {
    while (end > begin && text[end - 1] == '\r') --end;
    return end;
}

// Folds A to Z only, whatever the locale; the bytes of UTF-8 characters stay as they are, so names
// with other letters compare exactly.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Index of the first non-blank character at or after from, or text.size().
size_t SkipBlanks(std::string_view text, size_t from) {
    while (from < text.size() && IsBlank(text[from])) ++from;
    return from;
}

// Length of text without trailing blanks.
size_t TrimmedEnd(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    return end;
}

std::string_view Trim(std::string_view text) {
    size_t begin = SkipBlanks(text, 0);
    // For "   " begin is 3 and the trimmed end 0, so the length wraps to a huge number; substr
    // clamps it and the result is empty.
    return text.substr(begin, TrimmedEnd(text) - begin);
}

// Reported positions count bytes from 1.
uint32_t Pos(size_t index) {
    return static_cast<uint32_t>(index + 1);
}

// Returns false in every case, so that a parser can report and return in one statement; a null
// error just drops the details.
bool Fail(IniError* error, uint32_t line, uint32_t position, std::string message) {
    if (error) {
        error->line = line;
        error->position = position;
        error->message = std::move(message);
    }
    return false;
}

bool NeedsQuotes(std::string_view value) {
    // An empty value needs none: "key=" already reads back as empty.
    if (value.empty()) return false;
    if (IsBlank(value.front()) || IsBlank(value.back())) return true;
    // A value that itself starts and ends with quotes would lose them when read back.
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

}  // namespace

bool IniNameEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The whole trimmed text must be a number: "12abc" and "- 5" give nothing. Hexadecimal takes a
// plus sign but no minus.
std::optional<int64_t> ParseIniInteger(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    uint64_t base = 10;
    // A bare "0x" is too short for this branch, stays decimal and fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (negative) return std::nullopt;
        base = 16;
        text.remove_prefix(2);
    }
    constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t value = 0;
    for (char c : text) {
        uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint64_t>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<uint64_t>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<uint64_t>(c - 'A' + 10);
        else
            return std::nullopt;
        // Tests before multiplying, so value never passes the limit. After 922337203685477580 a
        // digit 7 still fits, giving the largest int64_t; for 8 the quotient is one lower and the
        // text is refused.
        if (value > (kLimit - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    // value is at most the largest int64_t, so the negation cannot overflow; the smallest int64_t
    // itself is not accepted.
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

std::optional<uint32_t> ParseIniUnsigned(std::string_view text) {
    auto v = ParseIniInteger(text);
    if (!v || *v < 0 || *v > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) return std::nullopt;
    return static_cast<uint32_t>(*v);
}

bool IniFile::Parse(std::string_view text, IniError* error) {
    leadingLines_.clear();
    sections_.clear();
    keptLines_.clear();
    // A UTF-8 byte order mark is dropped: ToText does not write it back, and positions in the
    // first line count from behind it.
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);

    uint32_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line feed ends at the end of the text, which also ends the loop.
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line =
            text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        start = next;
        ++lineNumber;
        line = line.substr(0, EndWithoutCarriageReturns(line, 0, line.size()));

        size_t first = SkipBlanks(line, 0);
        if (first == line.size() || line[first] == ';' || line[first] == '#') {
            // A kept line remembers its section's index and how many entries came before it. A
            // comment after the second entry of the first section is stored as {0, 2}, and ToText
            // puts it back there. Lines ahead of any section have no index and go to
            // leadingLines_.
            if (sections_.empty())
                leadingLines_.emplace_back(line);
            else
                keptLines_.push_back(
                    {sections_.size() - 1, sections_.back().entries.size(), std::string(line)});
            continue;
        }
        // Blank and comment lines have been kept by now, so this test covers only headers and
        // entries.
        if (line.find('\0') != std::string_view::npos) {
            *this = IniFile();
            return Fail(error, lineNumber, Pos(line.find('\0')), "zero byte in the text");
        }

        if (line[first] == '[') {
            size_t close = line.find(']', first);
            if (close == std::string_view::npos) {
                *this = IniFile();
                return Fail(error, lineNumber, Pos(line.size()), "missing ']' after the section name");
            }
            std::string_view name = Trim(line.substr(first + 1, close - first - 1));
            if (name.empty()) {
                *this = IniFile();
                return Fail(error, lineNumber, Pos(first), "empty section name");
            }
            // Only blanks or a comment may follow the bracket, and such a comment is not stored.
            size_t after = SkipBlanks(line, close + 1);
            if (after < line.size() && line[after] != ';' && line[after] != '#') {
                *this = IniFile();
                return Fail(error, lineNumber, Pos(after), "unexpected text after the section name");
            }
            Section section;
            section.name = std::string(name);
            section.line = lineNumber;
            // For "[ net ]" this is 3, the place of the 'n' rather than of the bracket.
            section.namePosition = Pos(SkipBlanks(line, first + 1));
            sections_.push_back(std::move(section));
            continue;
        }

        // The first '=' divides the line, so "a=b=c" has the key "a" and the value "b=c".
        size_t equals = line.find('=', first);
        if (equals == std::string_view::npos) {
            *this = IniFile();
            return Fail(error, lineNumber, Pos(first), "expected 'key=value' or '[section]'");
        }
        std::string_view key = Trim(line.substr(first, equals - first));
        if (key.empty()) {
            *this = IniFile();
            return Fail(error, lineNumber, Pos(equals), "missing key before '='");
        }
        // The entry is added to sections_.back() below, which needs at least one section.
        if (sections_.empty()) {
            *this = IniFile();
            return Fail(error, lineNumber, Pos(first), "key outside a section");
        }
        IniEntry entry;
        entry.key = std::string(key);
        entry.line = lineNumber;
        entry.keyPosition = Pos(first);
        size_t valueStart = SkipBlanks(line, equals + 1);
        // In "key=   " the trimmed end (4) lies before the value's start (7); the larger of the
        // two keeps the length from wrapping.
        size_t valueEnd = std::max(valueStart, TrimmedEnd(line));
        std::string_view value = line.substr(valueStart, valueEnd - valueStart);
        // One pair of quotes is taken off and the blanks inside stay: k=" a " yields " a " at
        // position 4. A ';' behind a value does not start a comment but belongs to the value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
            ++valueStart;
        }
        entry.value = std::string(value);
        entry.valuePosition = Pos(valueStart);
        sections_.back().entries.push_back(std::move(entry));
    }
    return true;
}

bool IniFile::Load(const std::string& path, IniError* error) {
    std::string contents;
    FileReadError why;
    if (!ReadWholeFile(path, kMaxSettingsFileBytes, contents, &why)) {
        *this = IniFile();
        return Fail(error, 0, 0, "cannot read the file: " + why.text);
    }
    return Parse(contents, error);
}

std::string IniFile::ToText() const {
    std::string out;
    for (const auto& line : leadingLines_) out += line + "\n";
    for (size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        if (section.line == 0 && !out.empty() && out.size() >= 2 && out.substr(out.size() - 2) != "\n\n")
            out += "\n";
        out += "[" + section.name + "]\n";
        // Writes the kept lines that stand before the given entry. Lines sharing a place come out
        // in the order they were read, because keptLines_ is scanned from the front.
        auto emitKept = [&](size_t before) {
            for (const auto& kept : keptLines_)
                if (kept.section == s && kept.before == before) out += kept.text + "\n";
        };
        for (size_t e = 0; e < section.entries.size(); ++e) {
            emitKept(e);
            const IniEntry& entry = section.entries[e];
            out += entry.key + "=";
            out += NeedsQuotes(entry.value) ? "\"" + entry.value + "\"" : entry.value;
            out += "\n";
        }
        // The lines behind the last entry carry the entry count as their place, which the loop
        // above does not reach.
        emitKept(section.entries.size());
    }
    return out;
}

bool IniFile::Save(const std::string& path) const {
    // Rewrites the file in place from the whole model, whereas WriteProfileString goes through
    // ReplaceFileAtomically.
    File file = File::CreateTruncate(path);
    if (!file.IsOpen()) return false;
    bool ok = file.Write(ToText());
    file.Close();
    return ok;
}

// The first section of a name wins; entries under a later header of the same name are not found by
// lookups, though ToText still writes them.
const IniFile::Section* IniFile::FindSection(std::string_view section) const {
    for (const auto& s : sections_)
        if (IniNameEquals(s.name, section)) return &s;
    return nullptr;
}

IniFile::Section* IniFile::FindSectionMutable(std::string_view section) {
    for (auto& s : sections_)
        if (IniNameEquals(s.name, section)) return &s;
    return nullptr;
}

const IniEntry* IniFile::Find(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return nullptr;
    for (const auto& e : s->entries)
        if (IniNameEquals(e.key, key)) return &e;
    return nullptr;
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
    const IniEntry* e = Find(section, key);
    return e ? e->value : std::string(defaultValue);
}

// Text that is no integer, or one out of range, gives the default just as a missing key does.
int64_t IniFile::GetInt(std::string_view section, std::string_view key, int64_t defaultValue) const {
    const IniEntry* e = Find(section, key);
    if (!e) return defaultValue;
    auto v = ParseIniInteger(e->value);
    return v ? *v : defaultValue;
}

// Changes the first matching entry and keeps its spelling of the key; a missing section is added
// at the end.
void IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
    Section* s = FindSectionMutable(section);
    if (!s) {
        Section added;
        added.name = std::string(section);
        sections_.push_back(std::move(added));
        // Taken after push_back, which may move the sections to new memory.
        s = &sections_.back();
    }
    for (auto& e : s->entries) {
        if (IniNameEquals(e.key, key)) {
            e.value = std::string(value);
            return;
        }
    }
    // Comments and blank lines at the end of a section stay behind the added key only when
    // they are followed by another section (they then belong to it visually).
    IniEntry entry;
    entry.key = std::string(key);
    entry.value = std::string(value);
    size_t index = static_cast<size_t>(s - sections_.data());
    // With two entries and a blank line stored at place 2, the new entry gets index 2. Moving the
    // line to place 3 writes it after the new entry; in the last section it stays at 2 and comes
    // before it.
    size_t position = s->entries.size();
    bool last = index + 1 == sections_.size();
    if (!last) {
        // Keep the trailing blank lines after the new entry.
        for (auto& kept : keptLines_)
            if (kept.section == index && kept.before == position) kept.before = position + 1;
    }
    s->entries.push_back(std::move(entry));
}

void IniFile::SetInt(std::string_view section, std::string_view key, int64_t value) {
    SetString(section, key, std::to_string(value));
}

bool IniFile::RemoveKey(std::string_view section, std::string_view key) {
    Section* s = FindSectionMutable(section);
    if (!s) return false;
    size_t index = static_cast<size_t>(s - sections_.data());
    bool removed = false;
    // Removes every entry of that name. After an erase the index stays, because the next entry has
    // moved into this place.
    for (size_t e = 0; e < s->entries.size();) {
        if (IniNameEquals(s->entries[e].key, key)) {
            s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(e));
            // Places behind the removed entry move down by one. When entry 1 goes, a comment at
            // place 2 moves to 1, while one at place 1 stays and now precedes the entry that
            // followed.
            for (auto& kept : keptLines_)
                if (kept.section == index && kept.before > e) --kept.before;
            removed = true;
        } else {
            ++e;
        }
    }
    return removed;
}

// --- Single keys in place ---

namespace {

// One line of a settings file as byte offsets into its text: [begin, end) is the content
// without the line end, next is where the following line begins.
struct ProfileLine {
    size_t begin = 0, end = 0, next = 0;
};

enum class ProfileLineKind { Other, Section, Entry };

// What a line is, with its section name or its key, and for an entry where its value starts.
struct ProfileLineView {
    ProfileLineKind kind = ProfileLineKind::Other;
    std::string_view name;
    size_t valueBegin = 0;  // offset into the text, blanks after '=' skipped
};

// For "a\r\nb" at 0 the content ends at 1 and the next line begins at 3. next is always beyond
// begin while text is left, so a scan ends.
ProfileLine LineAt(std::string_view text, size_t begin) {
    size_t newline = text.find('\n', begin);
    ProfileLine line{begin, newline == std::string_view::npos ? text.size() : newline,
                     newline == std::string_view::npos ? text.size() : newline + 1};
    line.end = EndWithoutCarriageReturns(text, line.begin, line.end);
    return line;
}

ProfileLineView ViewOf(std::string_view text, const ProfileLine& line) {
    size_t begin = line.begin;
    // The byte order mark stays in the text here and is only stepped over, so offsets still fit
    // the file as it is.
    if (begin == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") begin = 3;
    std::string_view content = text.substr(begin, line.end - begin);
    size_t first = SkipBlanks(content, 0);
    // Blank, comment and malformed lines all come back as Other, which the search passes over.
    if (first == content.size() || content[first] == ';' || content[first] == '#') return {};
    if (content[first] == '[') {
        size_t close = content.find(']', first);
        if (close == std::string_view::npos) return {};
        return {ProfileLineKind::Section, Trim(content.substr(first + 1, close - first - 1)), 0};
    }
    size_t equals = content.find('=', first);
    if (equals == std::string_view::npos) return {};
    std::string_view key = Trim(content.substr(first, equals - first));
    if (key.empty()) return {};
    // SkipBlanks counts from the start of content; adding begin turns that into an offset in the
    // whole text, where the value is replaced.
    return {ProfileLineKind::Entry, key, begin + SkipBlanks(content, equals + 1)};
}

// Where a key stands in a text: its line when found, else where a new entry of the section
// would go (npos when the section is missing).
struct ProfileSpot {
    bool found = false;
    ProfileLine line;
    size_t valueBegin = 0;
    size_t insertAt = std::string_view::npos;
};

// The insert place moves behind the header and then behind each entry, not behind blanks or
// comments. In "[a]\nx=1\n\n[b]\n" a new key of "a" goes to offset 8, straight after "x=1" and
// ahead of the blank line.
ProfileSpot FindProfileKey(std::string_view text, std::string_view section, std::string_view key) {
    ProfileSpot spot;
    bool inSection = false;
    for (size_t begin = 0; begin < text.size();) {
        ProfileLine line = LineAt(text, begin);
        begin = line.next;
        ProfileLineView view = ViewOf(text, line);
        if (view.kind == ProfileLineKind::Section) {
            if (inSection) break;  // only the first section of the name counts
            inSection = IniNameEquals(view.name, section);
            if (inSection) spot.insertAt = line.next;
        } else if (inSection && view.kind == ProfileLineKind::Entry) {
            if (IniNameEquals(view.name, key)) {
                spot.found = true;
                spot.line = line;
                spot.valueBegin = view.valueBegin;
                return spot;
            }
            spot.insertAt = line.next;
        }
    }
    return spot;
}

// Trims and unquotes as IniFile::Parse does, so both ways of reading give the same value.
std::string_view ProfileValue(std::string_view text, const ProfileSpot& spot) {
    size_t begin = std::min(spot.valueBegin, spot.line.end);
    std::string_view value = text.substr(begin, spot.line.end - begin);
    value = value.substr(0, TrimmedEnd(value));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// At most maxBytes bytes, never ending inside a UTF-8 character.
std::string CutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // text[n] is the first byte cut off; while it continues a character, the cut moves back to
    // that character's first byte. Cutting the bytes 61 C3 A9 to 2 stops at n = 1 and leaves just
    // 61.
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return std::string(text.substr(0, n));
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Names that the reader finds again as they are: the reader takes a name without the blanks
// around it, so a name with blanks at either end is refused rather than written under another.
bool ValidProfileNames(std::string_view section, std::string_view key, std::string_view value) {
    // A line break in any of the three would start a further line in the file.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    if (section.empty() || Trim(section) != section || section.find(']') != std::string_view::npos)
        return false;
    // The reader divides at the first '=', so a key containing one would come back shortened.
    if (key.empty() || Trim(key) != key || key.find('=') != std::string_view::npos) return false;
    // With one of these in front, the entry would read back as a header or a comment.
    return key.front() != '[' && key.front() != ';' && key.front() != '#';
}

// The line end of new lines: that of the file's first line, CR LF in a file without one.
std::string_view LineEndOf(std::string_view text) {
    size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return "\r\n";
    return newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

std::string EncodedValue(std::string_view value) {
    return NeedsQuotes(value) ? "\"" + std::string(value) + "\"" : std::string(value);
}

// The file's text; a missing file reads as empty. False when it exists but cannot be read.
bool ReadProfileText(const std::string& path, std::string& text) {
    if (ReadWholeFile(path, kMaxSettingsFileBytes, text)) return true;
    std::error_code ec;
    bool exists = std::filesystem::exists(path, ec);
    text.clear();
    // A failed existence check also returns false, so that a file which may exist is not taken for
    // empty and then replaced.
    return !exists && !ec;
}

std::string WithProfileKey(std::string text, const ProfileSpot& spot, std::string_view section,
                           std::string_view key, std::string_view value) {
    // This view refers to a string literal, not into text, so it stays valid while text is edited
    // below.
    std::string_view lineEnd = LineEndOf(text);
    if (spot.found) {
        size_t begin = std::min(spot.valueBegin, spot.line.end);
        // Only the value up to the line's end is replaced; the key's spelling, the blanks around
        // '=' and the line end remain. "Port = 80" set to 81 becomes "Port = 81".
        text.replace(begin, spot.line.end - begin, EncodedValue(value));
        return text;
    }
    std::string entry = std::string(key) + "=" + EncodedValue(value) + std::string(lineEnd);
    size_t at = spot.insertAt == std::string_view::npos ? text.size() : spot.insertAt;
    // A last line without a line end gets one before anything follows it.
    if (at == text.size() && !text.empty() && text.back() != '\n') {
        text += lineEnd;
        // The end has moved by the added line end, and the entry must go behind it.
        at = text.size();
    }
    // A missing section is appended along with its first entry: an empty text becomes
    // "[a]\r\nk=1\r\n" for k=1 in section a.
    if (spot.insertAt == std::string_view::npos)
        entry = "[" + std::string(section) + "]" + std::string(lineEnd) + entry;
    text.insert(at, entry);
    return text;
}

}  // namespace

// No result means the key is missing; a key with nothing after '=' gives an empty string.
std::optional<std::string> ProfileStringIn(std::string_view text, std::string_view section,
                                           std::string_view key) {
    ProfileSpot spot = FindProfileKey(text, section, key);
    if (!spot.found) return std::nullopt;
    return std::string(ProfileValue(text, spot));
}

std::optional<std::string> WithProfileString(std::string text, std::string_view section, std::string_view key,
                                             std::string_view value) {
    if (!ValidProfileNames(section, key, value)) return std::nullopt;
    ProfileSpot spot = FindProfileKey(text, section, key);
    // spot holds offsets rather than pointers, so it still fits the text after the move.
    return WithProfileKey(std::move(text), spot, section, key, value);
}

std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue, size_t maxBytes) {
    std::string text;
    // A file that cannot be read counts like a missing key, and the default is cut to maxBytes
    // too.
    if (!ReadWholeFile(path, kMaxSettingsFileBytes, text)) return CutUtf8(defaultValue, maxBytes);
    std::optional<std::string> value = ProfileStringIn(text, section, key);
    return CutUtf8(value ? *value : defaultValue, maxBytes);
}

// More lenient than ParseIniInteger: it takes the leading decimal digits and ignores the rest.
// "12abc" gives 12, while "0x10", "abc" and an empty value give 0; the default is used only when
// the file cannot be read or the key is missing.
int64_t ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                       int64_t defaultValue) {
    std::string text;
    if (!ReadWholeFile(path, kMaxSettingsFileBytes, text)) return defaultValue;
    std::optional<std::string> found = ProfileStringIn(text, section, key);
    if (!found) return defaultValue;
    std::string_view value = *found;
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        int digit = value[i] - '0';
        // Sticks at the largest int64_t instead of overflowing, and further digits leave it there;
        // the negation below therefore fits too.
        number = number > (kMax - digit) / 10 ? kMax : number * 10 + digit;
    }
    return negative ? -number : number;
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    // Checked before the file is read; WithProfileString checks the names again for its direct
    // callers.
    if (path.empty() || !ValidProfileNames(section, key, value)) return false;
    std::string text;
    // A missing file starts out empty and is created by the replacement; one that exists but
    // cannot be read, or exceeds the size limit, stays untouched.
    if (!ReadProfileText(path, text)) return false;
    std::optional<std::string> changed = WithProfileString(std::move(text), section, key, value);
    return changed && ReplaceFileAtomically(path, *changed);
}

}  // namespace platform
