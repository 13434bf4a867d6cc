/*
 * Keeps the calibration records in a map that is filled from a settings file at construction and
 * written back whole after each stored record. Load runs in the constructor, before threads can
 * share the object, and so takes no lock; Read and Write hold m_. A file that fails to load sets
 * problem_, which is not cleared again and keeps Write from replacing that file.
 */
#include "tirm/mezrom_store.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "common/vexo_ioctl.h"
#include "platform/file_replace.h"
#include "platform/ini_file.h"

namespace boardsim {

namespace {

// Heads each saved file. Save builds the text from the records alone, so other comments in the
// file do not survive a write.
constexpr const char* kFileComment =
    "; Calibration ROM records of the simulated TIRM channels: Mul0 Sub1 MulU words\n";

// Accepts "Board" with one or two decimal digits below VEXO_MAX_BOARDS: "Board7" gives 7. The
// digits are checked before parsing, so that "Board0x1" is refused.
std::optional<uint32_t> BoardOfSection(std::string_view name) {
    if (name.size() < 6 || !platform::IniNameEquals(name.substr(0, 5), "Board")) return std::nullopt;
    std::string_view digits = name.substr(5);
    if (digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    auto n = platform::ParseIniUnsigned(digits);
    if (!n || *n >= VEXO_MAX_BOARDS) return std::nullopt;
    return *n;
}

// "W0 W1 W2": three 16-bit words.
std::optional<MezRomRecord> ParseRecord(std::string_view text) {
    uint32_t words[3];
    size_t pos = 0;
    for (uint32_t& w : words) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        size_t start = pos;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') ++pos;
        auto n = platform::ParseIniUnsigned(text.substr(start, pos - start));
        // start equals pos when the text has run out, so "0x8000 0x0000" fails at its third word.
        // A fourth word is refused after the loop.
        if (start == pos || !n || *n > 0xFFFF) return std::nullopt;
        w = *n;
    }
    if (text.find_first_not_of(" \t", pos) != std::string_view::npos) return std::nullopt;
    // The second word is a bit pattern: 0xFFFF becomes -1, and Save writes it as 0xFFFF again.
    return MezRomRecord{static_cast<uint16_t>(words[0]), static_cast<int16_t>(words[1]),
                        static_cast<uint16_t>(words[2])};
}

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

}  // namespace

MezRomStore::MezRomStore(std::string path) : path_(std::move(path)) {
    Load();
}

void MezRomStore::Load() {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return;  // every record erased
    platform::IniFile ini;
    platform::IniError error;
    auto fail = [&](uint32_t line, uint32_t position, const std::string& what) {
        problem_ = path_ +
                   (line ? " line " + std::to_string(line) + " position " + std::to_string(position)
                         : std::string()) +
                   ": " + what;
        records_.clear();
    };
    if (!ini.Load(path_, &error)) return fail(error.line, error.position, error.message);
    for (const auto& section : ini.Sections()) {
        auto board = BoardOfSection(section.name);
        if (!board)
            return fail(section.line, section.namePosition,
                        "section [" + section.name + "] is no board (Board0..Board15)");
        for (const auto& e : section.entries) {
            auto address = platform::ParseIniUnsigned(e.key);
            if (!address || *address > 0xFFF)
                return fail(e.line, e.keyPosition, "'" + e.key + "' is no channel address 0..0xFFF");
            auto record = ParseRecord(e.value);
            if (!record)
                return fail(e.line, e.valuePosition, "'" + e.value + "' is not three words 0..0xFFFF");
            // The key is the number, not its spelling: 0x10 and 0x010 are the same channel, and
            // the later entry wins.
            records_[{*board, static_cast<uint16_t>(*address)}] = *record;
        }
    }
}

MezRomRecord MezRomStore::Read(uint32_t board, uint16_t address) {
    std::lock_guard<std::mutex> g(m_);
    // find adds nothing to the map, so a channel that was only read does not appear in the saved
    // file.
    auto it = records_.find({board, address});
    return it == records_.end() ? MezRomRecord::Erased() : it->second;
}

bool MezRomStore::Write(uint32_t board, uint16_t address, const MezRomRecord& record) {
    std::lock_guard<std::mutex> g(m_);
    records_[{board, address}] = record;
    // The record is already in the map, so it reads back even when this returns false. That
    // happens when saving fails and also, without an attempt to save, when the file could not be
    // loaded.
    return problem_.empty() && Save();
}

bool MezRomStore::Save() {
    std::string text = kFileComment;
    // No valid board has this number, so the first record opens a section. The map is sorted by
    // board and then address, which gives each board one section.
    uint32_t section = VEXO_MAX_BOARDS;
    for (const auto& [key, r] : records_) {
        if (key.first != section) {
            section = key.first;
            text += "[Board" + std::to_string(section) + "]\n";
        }
        // Without the cast a negative Sub1 would be widened with its sign: -1 would come out as
        // 0xFFFFFFFF, which ParseRecord refuses.
        text += Hex(key.second, 3) + " = " + Hex(r.mul0, 4) + " " + Hex(static_cast<uint16_t>(r.sub1), 4) +
                " " + Hex(r.mulU, 4) + "\n";
    }
    return platform::ReplaceFileAtomically(path_, text);
}

}  // namespace boardsim
