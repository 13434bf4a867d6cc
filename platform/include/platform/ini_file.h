#pragma once
// Settings files of sections, keys and values (the private-profile role):
//
//   ; a comment line (also '#')
//   [Section]
//   Key = value
//
// Section and key names are matched without regard to ASCII letter case. A value is the text
// after the first '=', with surrounding blanks removed; one pair of enclosing double quotes is
// removed as well, so "  padded  " keeps its blanks. Blanks are spaces, tabs and carriage
// returns. Comments are whole lines only. Lines end in LF, with any carriage returns before it
// (LF, CR LF, CR CR LF read alike); a UTF-8 byte order mark at the start is skipped. A file
// above kMaxSettingsFileBytes, or one that is not a regular file, is not read.
//
// Every section and entry keeps the line it came from and the character positions (1-based)
// of its key and value, so that users of the file can report a bad value exactly. Saving
// writes the comments and blank lines back where they were.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where and why a text could not be read. Line and position are 1-based; both are 0 when the
// file itself could not be read.
struct IniError {
    uint32_t line = 0;
    uint32_t position = 0;
    std::string message;
};

struct IniEntry {
    std::string key;
    std::string value;
    uint32_t line = 0;  // 0 for entries added by Set
    uint32_t keyPosition = 0;
    uint32_t valuePosition = 0;  // of the first character of the value (inside quotes)
};

class IniFile {
  public:
    struct Section {
        std::string name;
        uint32_t line = 0;
        uint32_t namePosition = 0;
        std::vector<IniEntry> entries;
    };

    // Replaces the contents with the parsed text. On a syntax error the contents are left
    // empty and the error tells where.
    bool Parse(std::string_view text, IniError* error = nullptr);
    // Reads and parses a file. A file that cannot be read gives line 0 and the system's reason.
    bool Load(const std::string& path, IniError* error = nullptr);

    // The text that Save writes.
    std::string ToText() const;
    // Writes the whole file anew; false when it cannot be written.
    bool Save(const std::string& path) const;

    const std::vector<Section>& Sections() const { return sections_; }
    const Section* FindSection(std::string_view section) const;
    // The first entry of that key in the first section of that name.
    const IniEntry* Find(std::string_view section, std::string_view key) const;

    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const;
    // Decimal (optionally signed) or 0x-hexadecimal; a missing key or a value that is not
    // wholly such a number gives the default.
    int64_t GetInt(std::string_view section, std::string_view key, int64_t defaultValue) const;

    // Sets the first entry of the key, adding the section (at the end) and the key (at the end
    // of its section) when they are missing.
    void SetString(std::string_view section, std::string_view key, std::string_view value);
    void SetInt(std::string_view section, std::string_view key, int64_t value);
    // Removes every entry of the key; false when there was none.
    bool RemoveKey(std::string_view section, std::string_view key);

  private:
    Section* FindSectionMutable(std::string_view section);

    std::vector<std::string> leadingLines_;  // comments before the first section
    std::vector<Section> sections_;
    // Comment and blank lines inside sections, kept for saving.
    struct KeptLine {
        size_t section;  // index into sections_
        size_t before;   // index of the entry they precede (entries.size() = at the end)
        std::string text;
    };
    std::vector<KeptLine> keptLines_;
};

// Strict number reading shared by users of settings files: decimal or 0x-hexadecimal, the
// whole text (blanks around it allowed), optional leading '-' for decimal.
std::optional<int64_t> ParseIniInteger(std::string_view text);
// As above, limited to 0..UINT32_MAX.
std::optional<uint32_t> ParseIniUnsigned(std::string_view text);

// ASCII case-insensitive comparison used for section and key names.
bool IniNameEquals(std::string_view a, std::string_view b);

// --- Single keys of a settings file, read and written in place (the private-profile calls) ---
// These read the file line by line and forgive what the parser above refuses: a line that is
// neither "[Section]" nor "key=value" (nor a ';' or '#' comment) is skipped when reading and
// kept when writing. Only the first section of a name counts, and in it the first entry of a key.
// Names are matched without regard to ASCII letter case; values are read as by IniFile (blanks
// around them removed, one pair of enclosing double quotes removed).

// The key's value, or defaultValue when the file, the section or the key is missing (an entry
// "key=" gives the empty text). At most maxBytes bytes, cut back to a whole UTF-8 character.
std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue, size_t maxBytes);
// The key's value as a decimal integer: optional sign and the digits that follow, anything after
// them ignored; 0 when the value starts with no number; defaultValue when the key is missing.
int64_t ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                       int64_t defaultValue);
// Sets one key. Every other byte of the file stays as it was: an existing entry keeps its key
// text, its blanks and its line end, and only its value changes; a missing key is added behind
// the section's last entry, a missing section at the end of the file, a missing file is
// created. New lines end as the file's first line does (CR LF in a new file). Values with blanks
// at either end, or enclosed in double quotes, are written inside double quotes so that they read
// back unchanged. The file is replaced as a whole, never left half written. False, with the file
// unchanged, when it cannot be read or written (an empty path names no file), when a name or the
// value holds a line break, when a name has blanks at either end (the reader would not find it),
// when the key is empty, starts with '[', ';' or '#' or holds '=', or when the section is empty
// or holds ']'. Whatever it writes, ReadProfileString reads back unchanged.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

// The two above on a file's text: the key's whole value (nullopt when the section or the key is
// missing), and the text with the key set (nullopt when WriteProfileString refuses the names or
// the value).
std::optional<std::string> ProfileStringIn(std::string_view text, std::string_view section,
                                           std::string_view key);
std::optional<std::string> WithProfileString(std::string text, std::string_view section, std::string_view key,
                                             std::string_view value);

}  // namespace platform
