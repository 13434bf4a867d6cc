// Fuzz target: the settings files. The input is a section name, a key, a value and a file's text,
// separated by zero bytes (the text may hold further zero bytes). Checked:
//   - a text the parser takes is written by ToText so that it parses again to the same sections,
//     entries and values, and writes the same text again;
//   - a key that the single-key writer sets reads back as written, and no other key changes;
//   - the parser's own writer gives back what was set.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "platform/ini_file.h"

namespace {

using platform::IniFile;

void Check(bool condition) {
    if (!condition) std::abort();
}

bool SameContents(const IniFile& a, const IniFile& b) {
    if (a.Sections().size() != b.Sections().size()) return false;
    for (size_t s = 0; s < a.Sections().size(); ++s) {
        const auto& x = a.Sections()[s];
        const auto& y = b.Sections()[s];
        if (x.name != y.name || x.entries.size() != y.entries.size()) return false;
        for (size_t e = 0; e < x.entries.size(); ++e)
            if (x.entries[e].key != y.entries[e].key || x.entries[e].value != y.entries[e].value) return false;
    }
    return true;
}

void CheckTextRoundTrip(const IniFile& parsed) {
    std::string text = parsed.ToText();
    IniFile again;
    Check(again.Parse(text));
    Check(SameContents(parsed, again));
    Check(again.ToText() == text);
}

// Setting one key leaves every other key's value as it was (the first few keys of the text, so
// that a long text costs no more than a short one).
void CheckOthersKept(const IniFile& parsed, const std::string& before, const std::string& after,
                     const std::string& section, const std::string& key) {
    int budget = 16;
    for (const auto& s : parsed.Sections())
        for (const auto& e : s.entries) {
            if (--budget < 0) return;
            if (platform::IniNameEquals(s.name, section) && platform::IniNameEquals(e.key, key)) continue;
            Check(platform::ProfileStringIn(before, s.name, e.key) == platform::ProfileStringIn(after, s.name, e.key));
        }
}

void CheckSingleKey(const std::string& text, const IniFile* parsed, const std::string& section,
                    const std::string& key, const std::string& value) {
    std::optional<std::string> changed = platform::WithProfileString(text, section, key, value);
    if (!changed) return;
    Check(platform::ProfileStringIn(*changed, section, key) == value);
    if (parsed) CheckOthersKept(*parsed, text, *changed, section, key);
    // The value now read, written back, reads the same again.
    std::optional<std::string> again = platform::WithProfileString(*changed, section, key, value);
    Check(again && platform::ProfileStringIn(*again, section, key) == value);
}

void CheckSetString(IniFile parsed, const std::string& section, const std::string& key, const std::string& value) {
    std::string all = section + key + value;
    if (all.find('\0') != std::string::npos) return;
    if (!platform::WithProfileString("", section, key, value)) return;  // names the files cannot hold
    parsed.SetString(section, key, value);
    IniFile again;
    Check(again.Parse(parsed.ToText()));
    Check(again.GetString(section, key, "\x01missing") == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto pieces = fuzzinput::Pieces(data, size, 4);
    pieces.resize(4);
    const std::string& section = pieces[0];
    const std::string& key = pieces[1];
    const std::string& value = pieces[2];
    const std::string& text = pieces[3];

    IniFile parsed;
    bool ok = parsed.Parse(text);
    if (ok) CheckTextRoundTrip(parsed);
    CheckSingleKey(text, ok ? &parsed : nullptr, section, key, value);
    if (ok) CheckSetString(parsed, section, key, value);
    return 0;
}
