#include "tirm/tirm_bench_reader.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>
#include <vector>

#include "common/resource_map.h"

namespace boardsim {

namespace {

// Limit per board, counted after an item is expanded: a tirm8 item adds nine entries, the
// mezzanine and its eight channels.
constexpr size_t kMaxMapEntries = 1024;

struct Word {
    // A view into the entry's value, so a Word must not outlive the IniEntry it was cut from.
    std::string_view text;
    uint32_t offset = 0;  // in the value
};
using Item = std::vector<Word>;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value's items (separated by commas), each as its words (separated by blanks). With
// commasSeparateWords every word is an item of its own.
std::vector<Item> ItemsOf(std::string_view value, bool commasSeparateWords = false) {
    // Starting with one item makes n commas give n + 1 items. "a,,b" yields an empty item in the
    // middle and an empty value yields a single empty item; callers test for these to report a
    // missing step or map entry.
    std::vector<Item> items(1);
    size_t pos = 0;
    while (pos < value.size()) {
        char c = value[pos];
        if (c == ',') {
            items.emplace_back();
            ++pos;
        } else if (IsBlank(c)) {
            ++pos;
        } else {
            size_t start = pos;
            while (pos < value.size() && value[pos] != ',' && !IsBlank(value[pos])) ++pos;
            items.back().push_back(Word{value.substr(start, pos - start), static_cast<uint32_t>(start)});
        }
    }
    if (commasSeparateWords) {
        std::vector<Item> words;
        // Flattening drops empty items, so here doubled or trailing commas have no effect, and
        // each resulting item holds exactly one word.
        for (const auto& item : items)
            for (const auto& w : item) words.push_back(Item{w});
        return words;
    }
    return items;
}

class SectionReader {
  public:
    SectionReader(const platform::IniFile::Section& section, std::optional<uint32_t> board,
                  const std::string& benchPath, TirmBench& tirm, BenchProblem& problem)
        : section_(section), board_(board), benchPath_(benchPath), tirm_(tirm), problem_(problem) {}

    bool Read() {
        if (!board_) {
            for (const auto& e : section_.entries)
                if (!BenchKey(e)) return false;
            return true;
        }
        // The map first: the channel keys name channels of it.
        for (const auto& e : section_.entries)
            if (platform::IniNameEquals(e.key, "Map") && !MapKey(e)) return false;
        // Without a Map key in the section, channel keys are checked against the map the bench
        // already had when it was passed in.
        for (const auto& e : section_.entries)
            if (!platform::IniNameEquals(e.key, "Map") && !ChannelKey(e)) return false;
        return true;
    }

  private:
    // Always returns false, so that a caller can record the problem and give up in one return
    // statement. The offset counts from the start of the value.
    bool Fail(const platform::IniEntry& e, uint32_t offset, const std::string& text) {
        problem_ = BenchProblem{e.line, e.valuePosition + offset, text};
        return false;
    }
    // As Fail, but the offset counts from the start of the key, for problems in the key's name or
    // its channel address.
    bool FailKey(const platform::IniEntry& e, uint32_t offset, const std::string& text) {
        problem_ = BenchProblem{e.line, e.keyPosition + offset, text};
        return false;
    }

    // Both bounds are inclusive. out is written only on success, so a default placed there
    // beforehand survives a failed word.
    bool Unsigned(const platform::IniEntry& e, const Word& w, uint32_t min, uint32_t max, const char* what,
                  uint32_t& out) {
        auto v = platform::ParseIniUnsigned(w.text);
        if (!v || *v < min || *v > max)
            return Fail(e, w.offset,
                        "'" + std::string(w.text) + "' is no " + what + " " + std::to_string(min) + ".." +
                            std::to_string(max));
        out = *v;
        return true;
    }

    // The upper bound is always inclusive, the lower one only with minIncluded; a frequency uses 0
    // as an excluded bound so that 0 Hz is refused.
    bool Number(const platform::IniEntry& e, const Word& w, double min, double max, bool minIncluded,
                const char* what, double& out) {
        double v = 0;
        // from_chars ignores the locale, so the decimal separator is always a point. It stops at
        // the first character that does not fit, and comparing end with the word's end therefore
        // refuses "50Hz". A leading plus sign is not accepted either.
        auto [end, ec] = std::from_chars(w.text.data(), w.text.data() + w.text.size(), v);
        bool fits = ec == std::errc() && end == w.text.data() + w.text.size() && std::isfinite(v) &&
                    (minIncluded ? v >= min : v > min) && v <= max;
        if (!fits) {
            char range[64];
            std::snprintf(range, sizeof range, "%s%g..%g", minIncluded ? "" : "above ", min, max);
            return Fail(e, w.offset, "'" + std::string(w.text) + "' is no " + what + " " + range);
        }
        out = v;
        return true;
    }

    bool Words(const platform::IniEntry& e, const Item& item, size_t min, size_t max, const char* form) {
        if (item.size() >= min && item.size() <= max) return true;
        // With too many words the problem points at the first surplus one, with too few at the
        // last one present: "sine 50" is reported at the 50, "zero 1" at the 1.
        uint32_t at = item.size() > max ? item[max].offset : (item.empty() ? 0 : item.back().offset);
        return Fail(e, at, std::string("expected ") + form);
    }

    bool BenchKey(const platform::IniEntry& e) {
        // The value is taken whole, without splitting at blanks or commas, so a problem with it is
        // reported at its start.
        Item whole = {Word{e.value, 0}};
        if (platform::IniNameEquals(e.key, "Seed"))
            return Unsigned(e, whole[0], 0, 0xFFFFFFFF, "seed", tirm_.seed);
        if (platform::IniNameEquals(e.key, "Speed"))
            return Unsigned(e, whole[0], 1, 200, "speed", tirm_.speed);
        if (platform::IniNameEquals(e.key, "Noise"))
            return Number(e, whole[0], 0, 1000, true, "noise in counts", tirm_.noise);
        if (platform::IniNameEquals(e.key, "RomFile")) return RomFileKey(e);
        if (platform::IniNameEquals(e.key, "Script")) return ScriptValue(e, tirm_.script);
        return FailKey(e, 0, "unknown key '" + e.key + "' in [Tirm]");
    }

    bool RomFileKey(const platform::IniEntry& e) {
        if (e.value.empty()) return Fail(e, 0, "RomFile names no file");
        std::filesystem::path file(e.value);
        // A bench file cfg/bench.ini with RomFile = rom.ini gives the file rom.ini in cfg,
        // whatever the current directory is. An absolute path is kept as it stands.
        if (file.is_relative()) file = std::filesystem::path(benchPath_).parent_path() / file;
        tirm_.romFile = file.string();
        return true;
    }

    bool ScriptValue(const platform::IniEntry& e, SignalScript& script) {
        // The steps replace the previous script instead of extending it.
        script.clear();
        for (const Item& item : ItemsOf(e.value)) {
            // An empty value also arrives here, as one empty item. A script read successfully thus
            // has at least one step, which TirmChannel::Acquire needs because it takes the next
            // step modulo the script's length.
            if (item.empty()) return Fail(e, 0, "empty step in the script (sine HZ VOLTS, dc VOLTS, zero)");
            SignalStep step;
            if (!Step(e, item, step)) return false;
            script.push_back(step);
        }
        return true;
    }

    bool Step(const platform::IniEntry& e, const Item& item, SignalStep& step) {
        std::string_view kind = item[0].text;
        if (platform::IniNameEquals(kind, "sine")) {
            step.kind = SignalStep::Kind::Sine;
            // The && chain checks the word count before item[1] and item[2] are touched. The limit
            // of 250 Hz is half of the 500 frames per second of signal, the highest frequency that
            // such sampling can represent.
            return Words(e, item, 3, 3, "sine HZ VOLTS") &&
                   Number(e, item[1], 0, 250, false, "frequency in Hz", step.hz) &&
                   Number(e, item[2], 0, 1000, true, "sine voltage", step.volts);
        }
        if (platform::IniNameEquals(kind, "dc")) {
            step.kind = SignalStep::Kind::Dc;
            return Words(e, item, 2, 2, "dc VOLTS") &&
                   Number(e, item[1], -5000, 5000, true, "DC voltage", step.volts);
        }
        // The step already has the kind Zero by default, so only surplus words need checking.
        if (platform::IniNameEquals(kind, "zero")) return Words(e, item, 1, 1, "zero alone");
        return Fail(e, item[0].offset,
                    "'" + std::string(kind) + "' is no step (sine HZ VOLTS, dc VOLTS, zero)");
    }

    bool MapKey(const platform::IniEntry& e) {
        TirmBoardSetup& setup = tirm_.boards[*board_];
        setup.map.clear();
        std::vector<Item> items = ItemsOf(e.value);
        // An empty Map value is a valid way to remove a board's map. Channel keys in the same
        // section then fail, as no channel is left for them to name.
        if (items.size() == 1 && items[0].empty()) return true;  // no map
        std::set<uint16_t> channels;
        for (const Item& item : items) {
            if (item.empty()) return Fail(e, 0, "empty entry in the map");
            size_t before = setup.map.size();
            if (!MapItem(e, item, setup.map)) return false;
            // One item can add several entries, so all those from the old size on are checked.
            // After "tirm4 1" has taken 0x10..0x13, "channel 0x12" is refused at its first word.
            for (size_t i = before; i < setup.map.size(); ++i) {
                const TirmMapItem& added = setup.map[i];
                if (added.kind == TirmMapItem::Kind::Channel && !channels.insert(added.channel).second)
                    return Fail(e, item[0].offset, "channel address " + Hex(added.channel) + " given twice");
            }
            if (setup.map.size() > kMaxMapEntries)
                return Fail(e, item[0].offset, "more than " + std::to_string(kMaxMapEntries) + " entries");
        }
        return true;
    }

    static std::string Hex(uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%03X", v);
        return text;
    }

    // Appends the entries of one item to the map: a mezzanine item becomes a group through
    // Mezzanine, the other kinds become a single entry. Duplicate addresses and the total size are
    // left to MapKey.
    bool MapItem(const platform::IniEntry& e, const Item& item, std::vector<TirmMapItem>& map) {
        std::string_view kind = item[0].text;
        struct Tirm {
            const char* name;
            uint16_t type;
            uint32_t channels;
        };
        // The names that imply a type word and a channel count. The count is only a default, which
        // a third word in the item overrides.
        static const Tirm kTirms[] = {
            {"tirm4", kMezzanineTirm4, 4}, {"tirm8", kMezzanineTirm8, 8}, {"tirm4b", kMezzanineTirm4b, 4}};
        for (const auto& t : kTirms)
            if (platform::IniNameEquals(kind, t.name)) return Mezzanine(e, item, 1, t.type, t.channels, map);
        if (platform::IniNameEquals(kind, "mezzanine")) {
            uint32_t type;
            // type is assigned by Unsigned before Mezzanine reads it, because && evaluates from
            // left to right. The channel count 0 means that a mezzanine given by its type has no
            // channels unless the item states a number.
            return Words(e, item, 3, 4, "mezzanine TYPE NUMBER [CHANNELS]") &&
                   Unsigned(e, item[1], 0, 0xFFFF, "mezzanine type", type) &&
                   Mezzanine(e, item, 2, static_cast<uint16_t>(type), 0, map);
        }
        TirmMapItem single;
        uint32_t value = 0;
        if (platform::IniNameEquals(kind, "board")) {
            single.kind = TirmMapItem::Kind::Board;
            // Set before the optional word is read, so that "board" alone keeps the default type
            // for this board number while "board 0x1114" overwrites it.
            value = DefaultTirmBoardType(*board_);
            if (!Words(e, item, 1, 2, "board [TYPE]") ||
                (item.size() == 2 && !Unsigned(e, item[1], 0x1000, 0x1FFF, "board type", value)))
                return false;
        } else if (platform::IniNameEquals(kind, "channel")) {
            single.kind = TirmMapItem::Kind::Channel;
            uint32_t address;
            if (!Words(e, item, 2, 2, "channel ADDRESS") ||
                !Unsigned(e, item[1], 0, 0xFFF, "channel address", address))
                return false;
            single.channel = static_cast<uint16_t>(address);
            value = kEntryTypeChannel;
        } else if (platform::IniNameEquals(kind, "skip")) {
            if (!Words(e, item, 1, 1, "skip alone")) return false;
            value = kEntryTypeSkipped;
        } else if (platform::IniNameEquals(kind, "entry")) {
            if (!Words(e, item, 2, 2, "entry TYPE") || !Unsigned(e, item[1], 0, 0xFFFF, "entry type", value))
                return false;
        } else {
            return Fail(
                e, item[0].offset,
                "'" + std::string(kind) +
                    "' is no map entry (board, tirm4, tirm8, tirm4b, mezzanine, channel, skip, entry)");
        }
        single.type = static_cast<uint16_t>(value);
        map.push_back(single);
        return true;
    }

    // "KIND [TYPE] NUMBER [CHANNELS]" from word first on: the number and the channel count.
    bool Mezzanine(const platform::IniEntry& e, const Item& item, size_t first, uint16_t type,
                   uint32_t channels, std::vector<TirmMapItem>& map) {
        // first is the index of the number: 1 in "tirm4 1", 2 in "mezzanine 0x2014 1 4". In the
        // second form MapItem has already checked the word count, which makes item[first] valid in
        // both.
        if (first == 1 && !Words(e, item, 2, 3, "TIRM NUMBER [CHANNELS]")) return false;
        uint32_t number;
        if (!Unsigned(e, item[first], 0, 255, "mezzanine number", number)) return false;
        // At most 16 channels fit, since the next mezzanine number's addresses start 16 higher.
        if (item.size() > first + 1 &&
            !Unsigned(e, item[first + 1], 0, kChannelsPerMezzanineSlot, "channel count", channels))
            return false;
        AddTirmMezzanine(map, type, static_cast<uint8_t>(number), channels);
        return true;
    }

    // "Script.ADDRESS", "Fault.ADDRESS", "Wires.ADDRESS".
    bool ChannelKey(const platform::IniEntry& e) {
        static const char* const kKinds[] = {"Script.", "Fault.", "Wires."};
        for (const char* kind : kKinds) {
            std::string_view prefix(kind);
            // A bare "Script." without an address matches no kind and ends as an unknown key.
            if (e.key.size() <= prefix.size() ||
                !platform::IniNameEquals(std::string_view(e.key).substr(0, prefix.size()), prefix))
                continue;
            uint16_t address = 0;
            if (!ChannelOfKey(e, prefix.size(), address)) return false;
            // Creates the channel's setup on first use; further keys of other kinds for the same
            // address fill in the same one.
            TirmChannelSetup& setup = tirm_.boards[*board_].channels[address];
            std::string name(prefix.substr(0, prefix.size() - 1));
            // The parsed address is compared, not the key's text, so two spellings of one address
            // count as the same key. The kind is part of the entry, which lets a channel have one
            // Script, one Fault and one Wires.
            if (!seen_.insert(name + Hex(address)).second)
                return FailKey(e, 0, name + " of channel " + Hex(address) + " given twice");
            if (name == "Script") {
                setup.script.emplace();
                return ScriptValue(e, *setup.script);
            }
            if (name == "Fault") return FaultValue(e, setup.faults);
            return WiresValue(e, setup.wires);
        }
        return FailKey(
            e, 0,
            "unknown key '" + e.key + "' in a [Tirm0..Tirm15] section (Map, Script.A, Fault.A, Wires.A)");
    }

    bool ChannelOfKey(const platform::IniEntry& e, size_t prefixSize, uint16_t& address) {
        std::string_view text = std::string_view(e.key).substr(prefixSize);
        auto v = platform::ParseIniUnsigned(text);
        if (!v || *v > 0xFFF)
            return FailKey(e, static_cast<uint32_t>(prefixSize),
                           "'" + std::string(text) + "' is no channel address");
        // The range check above comes first, so the cast to 16 bits cannot turn a large number
        // into the address of an existing channel.
        if (!tirm_.boards[*board_].HasChannel(static_cast<uint16_t>(*v)))
            return FailKey(e, static_cast<uint32_t>(prefixSize),
                           "the map of board " + std::to_string(*board_) + " has no channel " + Hex(*v));
        address = static_cast<uint16_t>(*v);
        return true;
    }

    bool FaultValue(const platform::IniEntry& e, TirmChannelFaults& f) {
        std::vector<Item> words = ItemsOf(e.value, true);
        std::set<std::string> seen;
        for (size_t i = 0; i < words.size(); ++i) {
            const Word& w = words[i][0];
            auto next = [&](const char* form) -> const Word* {
                if (i + 1 < words.size()) return &words[++i][0];
                Fail(e, w.offset, std::string("expected ") + form);
                return nullptr;
            };
            std::string lower;
            for (char c : w.text)
                lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            if (!seen.insert(lower).second) return Fail(e, w.offset, "'" + lower + "' given twice");
            const Word* arg = nullptr;
            if (lower == "silentrom") {
                f.silentRom = true;
            } else if (lower == "silentwrite") {
                f.silentWrite = true;
            } else if (lower == "refusewrite") {
                f.refuseWrite = true;
            } else if (lower == "wrongus") {
                f.wrongUs = true;
            } else if (lower == "broken") {
                uint32_t wire;
                if (!(arg = next("broken WIRE")) || !Unsigned(e, *arg, 0, 1, "wire", wire)) return false;
                f.brokenWire = wire;
            } else if (lower == "noise") {
                double sigma;
                if (!(arg = next("noise COUNTS")) ||
                    !Number(e, *arg, 0, 1000, true, "noise in counts", sigma))
                    return false;
                f.noise = sigma;
            } else if (lower == "frequency") {
                double hz;
                if (!(arg = next("frequency HZ")) || !Number(e, *arg, 0, 250, false, "frequency in Hz", hz))
                    return false;
                f.frequency = hz;
            } else {
                return Fail(e, w.offset,
                            "'" + std::string(w.text) +
                                "' is no channel fault (broken, noise, frequency, silentrom, silentwrite, "
                                "refusewrite, wrongus)");
            }
        }
        return true;
    }

    // The order is zero level and gain of wire 0, then of wire 1: "2048 2.048 2050 2.05". The
    // optional is filled only once all four numbers have passed, so it never holds a half-read
    // set.
    bool WiresValue(const platform::IniEntry& e, std::optional<WireParameters>& wires) {
        Item item;
        for (const Item& word : ItemsOf(e.value, true)) item.push_back(word[0]);
        WireParameters p;
        if (!Words(e, item, 4, 4, "C0 X0 C1 X1") ||
            !Number(e, item[0], 0, kConverterTop, true, "zero level", p.zero[0]) ||
            !Number(e, item[1], 0, 100, false, "gain", p.gain[0]) ||
            !Number(e, item[2], 0, kConverterTop, true, "zero level", p.zero[1]) ||
            !Number(e, item[3], 0, 100, false, "gain", p.gain[1]))
            return false;
        wires = p;
        return true;
    }

    // Highest count of a 12-bit converter, 2^12 - 1; a zero level must lie within 0..4095.
    static constexpr double kConverterTop = 4095;

    const platform::IniFile::Section& section_;
    std::optional<uint32_t> board_;
    const std::string& benchPath_;
    TirmBench& tirm_;
    BenchProblem& problem_;
    // Kind and address of the channel keys met so far in this section.
    std::set<std::string> seen_;
};

}  // namespace

bool ReadTirmSection(const platform::IniFile::Section& section, std::optional<uint32_t> board,
                     const std::string& benchPath, TirmBench& tirm, BenchProblem& problem) {
    return SectionReader(section, board, benchPath, tirm, problem).Read();
}

}  // namespace boardsim
