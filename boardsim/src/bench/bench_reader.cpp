/*
 * Turns an ini text into a Bench and answers the lookups that fall back from a board's values to
 * the bench's. A read starts from the default bench, which the reader then changes in place,
 * section by section and key by key, until the first problem. The number of PCI boards is settled
 * before the sections are walked; rules that tie several values together are checked after them,
 * when the values are final. A failed read can leave the bench partly changed, so its contents
 * count only after a true result.
 */
#include <cstddef>
#include <set>

#include "bench/bench.h"
#include "library/request_names.h"
#include "platform/ini_file.h"
#include "tirm/tirm_bench_reader.h"

namespace boardsim {

// The board's own settings come first, then the bench's, and at each level the value for the code
// beats the general one. So a board's LatencyMs also beats the bench's value for a code: with 500
// for a code in [Bench] and LatencyMs=5 in [Board3], board 3 takes 5 and a board without settings
// takes 500.
uint32_t Bench::LatencyOf(uint32_t board, uint32_t code) const {
    if (board < VEXO_MAX_BOARDS) {
        const BoardBehaviour& b = boards[board];
        if (auto it = b.latencyByCode.find(code); it != b.latencyByCode.end()) return it->second;
        if (b.latencyMs) return *b.latencyMs;
    }
    if (auto it = latencyByCode.find(code); it != latencyByCode.end()) return it->second;
    return latencyMs;
}

uint32_t Bench::HeartbeatOf(uint32_t board) const {
    // Tests whether the optional is set, not its value, so HeartbeatMs=0 in a board section
    // overrides the bench's 1000.
    if (board < VEXO_MAX_BOARDS && boards[board].heartbeatMs) return *boards[board].heartbeatMs;
    return heartbeatMs;
}

PciBoardSpec DefaultPciBoard(uint32_t i) {
    PciBoardSpec p;
    p.info.Type = (i % 2 == 0) ? 0x1111 : 0x1114;
    p.info.IOAddr0 = 0xE000 + 0x800 * i;
    p.info.IOSize0 = 0x100;
    p.info.IOAddr1 = 0xE400 + 0x800 * i;
    p.info.IOSize1 = 0x80;
    // Slots lie 16 MiB apart and the second window starts 8 MiB into the slot, behind the 4 MiB of
    // the first. Slot 15 gets 0xFF000000 and 0xFF800000, so even the last window ends below 4 GiB.
    p.info.MemAddr0 = 0xF0000000u + 0x01000000u * i;
    p.info.MemSize0 = 0x400000;
    p.info.MemAddr1 = 0xF0800000u + 0x01000000u * i;
    p.info.MemSize1 = 0x10000;
    p.cpuType = (i % 2 == 0) ? 1 : 2;
    p.number = 1001 + i;
    // This buffer meets the check at the end of ReadAll, so a board whose section has no buffer
    // keys passes it.
    p.bufferAddr = 0x80000000u;
    p.bufferSize = 0x10000;
    p.flashHoldsImage = (i % 2 == 0);
    return p;
}

Bench DefaultBench() {
    Bench b;
    b.pci = {DefaultPciBoard(0), DefaultPciBoard(1)};
    // The literal is a well-formed address, so the optional holds a value and may be dereferenced
    // unchecked.
    b.net = {*ParseNetAddress("10.0.0.100")};
    b.tirm = DefaultTirmBench();
    return b;
}

namespace {

// Applies one parsed ini file to a bench it holds by reference, so the bench must outlive the
// reader. A handler that finds a problem stores the text and returns false, and its callers pass
// the false up at once; that keeps the first problem as the one reported.
class Reader {
  public:
    Reader(const std::string& path, Bench& bench) : path_(path), bench_(bench) {}

    bool Read(const platform::IniFile& ini, std::string& error) {
        bool ok = ReadAll(ini);
        if (!ok) error = error_;
        return ok;
    }

  private:
    // The result is false in every case, so a handler can store the text and stop with a single
    // "return Fail(...)".
    bool Fail(uint32_t line, uint32_t position, const std::string& problem) {
        error_ = path_ + " line " + std::to_string(line) + " position " + std::to_string(position) + ": " +
                 problem;
        return false;
    }
    bool FailValue(const platform::IniEntry& e, const std::string& problem) {
        return Fail(e.line, e.valuePosition, problem);
    }

    // Both limits are inclusive. On failure out keeps its old value.
    bool Unsigned(const platform::IniEntry& e, uint32_t min, uint32_t max, uint32_t& out) {
        auto v = platform::ParseIniUnsigned(e.value);
        if (!v || *v < min || *v > max)
            return FailValue(e, "value '" + e.value + "' of " + e.key + " is not a number in " +
                                    std::to_string(min) + ".." + std::to_string(max));
        out = *v;
        return true;
    }

    // Matches the prefix followed by one or two decimal digits with a value below VEXO_MAX_BOARDS;
    // index is written only on a match. A bare prefix doesn't match, which keeps [Tirm] apart from
    // [Tirm3]. Callers use the index on arrays without a further check against VEXO_MAX_BOARDS.
    static bool IndexedName(std::string_view name, std::string_view prefix, uint32_t& index) {
        if (name.size() <= prefix.size() || !platform::IniNameEquals(name.substr(0, prefix.size()), prefix))
            return false;
        std::string_view digits = name.substr(prefix.size());
        if (digits.size() > 2) return false;
        for (char c : digits)
            if (c < '0' || c > '9') return false;
        auto v = platform::ParseIniUnsigned(digits);
        if (!v || *v >= VEXO_MAX_BOARDS) return false;
        index = *v;
        return true;
    }

    // "Fault.X" and "Latency.X": the request code of X, checked against what the section allows.
    bool RequestKey(const platform::IniEntry& e, std::string_view prefix, bool librarySection,
                    uint32_t& code) {
        // The key must be longer than the prefix. Callers get here through HasPrefix, which
        // ensures it.
        std::string_view name = std::string_view(e.key).substr(prefix.size());
        auto c = RequestCodeOf(name);
        RequestKind kind = c ? KindOfRequest(*c) : RequestKind::Unknown;
        // With librarySection set only GET_PCI fits; otherwise the request must be one that goes
        // to a board, synchronous or not. An unknown name has kind Unknown and fits neither.
        bool fits = librarySection ? (c && *c == VEXOIOCTL_GET_PCI)
                                   : (kind == RequestKind::BoardAsync || kind == RequestKind::BoardSync);
        // The position is moved past the prefix to point at the name itself: for a key "Fault.XYZ"
        // at position 1 the error gives position 7.
        if (!fits)
            return Fail(e.line, e.keyPosition + static_cast<uint32_t>(prefix.size()),
                        "'" + std::string(name) + "' is no request that " +
                            (librarySection ? "[Bench] can fault (GET_PCI)" : "a board section can name"));
        code = *c;
        return true;
    }

    // The key selects the request and the value describes the fault. The map is changed only after
    // the checks on both have passed, so a rejected entry leaves it as it was.
    bool FaultEntry(const platform::IniEntry& e, bool librarySection, std::map<uint32_t, FaultSpec>& faults) {
        uint32_t code;
        std::string_view name = std::string_view(e.key).substr(std::string_view("Fault.").size());
        // ANSWERS is accepted in board sections only and bypasses the request lookup; its fault is
        // filed under kFaultAnswers in the same map as those of the requests.
        if (!librarySection && platform::IniNameEquals(name, "ANSWERS"))
            code = kFaultAnswers;
        else if (!RequestKey(e, "Fault.", librarySection, code))
            return false;
        FaultSpec f;
        std::string why;
        size_t offset;
        // ParseFault's offset counts from the start of the value, so adding valuePosition gives
        // the place in the line.
        if (!ParseFault(e.value, f, why, offset))
            return Fail(e.line, e.valuePosition + static_cast<uint32_t>(offset), why);
        // A request that isn't BoardAsync takes no fault but a plain refusal. ANSWERS is exempt,
        // as it names no request whose kind could be looked up.
        if (code != kFaultAnswers && KindOfRequest(code) != RequestKind::BoardAsync && !f.OnlyRefuse())
            return FailValue(e, "only 'refuse' fits the synchronous request " + RequestNameOf(code));
        if (std::string misfit = FaultWordsFit(f, code); !misfit.empty()) return FailValue(e, misfit);
        faults[code] = f;
        return true;
    }

    // "ADDRESS BIT LEVEL": the byte's board address, the bit 0..7 and the level it reads as.
    bool StuckBitEntry(const platform::IniEntry& e, BoardBehaviour& b) {
        // Fields are split at blanks, tabs and commas, and a run of these counts as one separator:
        // "4096, 3 1" gives address 4096, bit 3, level 1.
        std::string_view v = e.value;
        uint32_t fields[3];
        size_t pos = 0;
        for (size_t k = 0; k < 3; ++k) {
            while (pos < v.size() && (v[pos] == ' ' || v[pos] == '\t' || v[pos] == ',')) ++pos;
            size_t start = pos;
            while (pos < v.size() && v[pos] != ' ' && v[pos] != '\t' && v[pos] != ',') ++pos;
            auto n = platform::ParseIniUnsigned(v.substr(start, pos - start));
            // The limit depends on the field: the whole 32-bit range for the address, 7 for the
            // bit, 1 for the level.
            uint32_t max = k == 0 ? 0xFFFFFFFF : k == 1 ? 7 : 1;
            // start equals pos when the value ran out of fields, as for the level in "4096 3"; the
            // error then points at the end of the value.
            if (start == pos || !n || *n > max)
                return Fail(e.line, e.valuePosition + static_cast<uint32_t>(start),
                            "StuckBit is ADDRESS BIT LEVEL (bit 0..7, level 0 or 1)");
            fields[k] = *n;
        }
        while (pos < v.size() && (v[pos] == ' ' || v[pos] == '\t')) ++pos;
        // Only blanks and tabs were skipped behind the level, so a fourth field or even a trailing
        // comma, as in "4096 3 1,", is refused.
        if (pos != v.size())
            return Fail(e.line, e.valuePosition + static_cast<uint32_t>(pos),
                        "StuckBit is ADDRESS BIT LEVEL, nothing more");
        b.stuckBit = StuckBit{fields[0], fields[1], fields[2]};
        return true;
    }

    bool LatencyEntry(const platform::IniEntry& e, std::map<uint32_t, uint32_t>& latencies) {
        uint32_t code;
        // The section flag is false for [Bench] too: its latencies are fallbacks for board
        // requests, so the names allowed are the same as in a board section.
        if (!RequestKey(e, "Latency.", false, code)) return false;
        // A synchronous board request passes RequestKey, since it can be faulted, and has to be
        // turned away here. The error points at the key because the value isn't at fault.
        if (KindOfRequest(code) != RequestKind::BoardAsync)
            return Fail(e.line, e.keyPosition, RequestNameOf(code) + " is synchronous and has no latency");
        return Unsigned(e, 0, 60000, latencies[code]);
    }

    // The key must be strictly longer than the prefix, so a bare "Fault." is no match and ends as
    // an unknown key.
    static bool HasPrefix(const std::string& key, std::string_view prefix) {
        return key.size() > prefix.size() &&
               platform::IniNameEquals(std::string_view(key).substr(0, prefix.size()), prefix);
    }

    bool BenchEntry(const platform::IniEntry& e) {
        struct Field {
            const char* key;
            uint32_t Bench::*member;
            uint32_t min, max;
        };
        // Pointers to members name a field without an object, so one static table serves every
        // call. A new plain uint32_t setting needs only a row here with its inclusive limits.
        static const Field kFields[] = {
            {"LatencyMs", &Bench::latencyMs, 0, 60000},
            {"HeartbeatMs", &Bench::heartbeatMs, 0, 3600000},
            {"NetNoAnswerMs", &Bench::netNoAnswerMs, 0, 60000},
            {"WaitRestartMs", &Bench::waitRestartMs, 0, 60000},
            {"RxFifoHigh", &Bench::rxFifoHigh, 1, 0x10000000},
            {"RxFifoLow", &Bench::rxFifoLow, 0, 0x10000000},
            {"RxFifoSize", &Bench::rxFifoSize, 1, 0x10000000},
            {"MaxMessageToBoard", &Bench::maxMessageToBoard, 12, 65535},
            {"TxQueue", &Bench::txQueue, 1, 4096},
        };
        for (const auto& f : kFields)
            if (platform::IniNameEquals(e.key, f.key)) return Unsigned(e, f.min, f.max, bench_.*f.member);
        // Accepted without a look at the value: ReadAll has already checked it and sized the board
        // list by it.
        if (platform::IniNameEquals(e.key, "PciBoards")) return true;  // read first
        if (platform::IniNameEquals(e.key, "DeliveryPerBoard")) {
            // The table holds uint32_t members only, so a bool is read as a number limited to 0..1
            // and then converted.
            uint32_t v;
            if (!Unsigned(e, 0, 1, v)) return false;
            bench_.deliveryPerBoard = v != 0;
            return true;
        }
        if (HasPrefix(e.key, "Latency.")) return LatencyEntry(e, bench_.latencyByCode);
        if (HasPrefix(e.key, "Fault.")) return FaultEntry(e, true, bench_.libraryFaults);
        return Fail(e.line, e.keyPosition, "unknown key '" + e.key + "' in [Bench]");
    }

    bool PciEntry(const platform::IniEntry& e, PciBoardSpec& p) {
        struct Field {
            const char* key;
            uint32_t* target;
            uint32_t min, max;
        };
        // These rows hold addresses inside the board passed in, so the table must be built anew on
        // each call. Made static, it would keep writing to the board of the first call. The limits
        // cover single values; how BufferAddr and BufferSize fit together is checked at the end of
        // ReadAll.
        const Field fields[] = {
            {"Type", &p.info.Type, 0, 0xFFFFFFFF},         {"IOAddr0", &p.info.IOAddr0, 0, 0xFFFFFFFF},
            {"IOSize0", &p.info.IOSize0, 0, 0xFFFFFFFF},   {"IOAddr1", &p.info.IOAddr1, 0, 0xFFFFFFFF},
            {"IOSize1", &p.info.IOSize1, 0, 0xFFFFFFFF},   {"MemAddr0", &p.info.MemAddr0, 0, 0xFFFFFFFF},
            {"MemSize0", &p.info.MemSize0, 0, 0xFFFFFFFF}, {"MemAddr1", &p.info.MemAddr1, 0, 0xFFFFFFFF},
            {"MemSize1", &p.info.MemSize1, 0, 0xFFFFFFFF}, {"Cpu", &p.cpuType, 1, 3},
            {"Number", &p.number, 0, 0xFFFFFFFF},          {"BufferAddr", &p.bufferAddr, 0, 0xFFFFFFFC},
            {"BufferSize", &p.bufferSize, 4, 0x10000000},
        };
        for (const auto& f : fields)
            if (platform::IniNameEquals(e.key, f.key)) return Unsigned(e, f.min, f.max, *f.target);
        if (platform::IniNameEquals(e.key, "Flash")) {
            uint32_t v;
            if (!Unsigned(e, 0, 1, v)) return false;
            p.flashHoldsImage = v != 0;
            return true;
        }
        return Fail(e.line, e.keyPosition, "unknown key '" + e.key + "' in a [Pci] section");
    }

    bool NetEntry(const platform::IniEntry& e) {
        if (!platform::IniNameEquals(e.key, "Addresses"))
            return Fail(e.line, e.keyPosition, "unknown key '" + e.key + "' in [Net]");
        // The list replaces the default address instead of adding to it. An empty value is
        // accepted and leaves a bench on which no network address answers.
        bench_.net.clear();
        std::string_view list = e.value;
        size_t pos = 0;
        while (pos <= list.size()) {
            size_t comma = list.find(',', pos);
            size_t end = comma == std::string_view::npos ? list.size() : comma;
            size_t b = pos, t = end;
            while (b < t && (list[b] == ' ' || list[b] == '\t')) ++b;
            while (t > b && (list[t - 1] == ' ' || list[t - 1] == '\t')) --t;
            // An empty item is tolerated only when it is the whole value, that is with no comma
            // behind it and no address read before it.
            if (t > b) {
                auto a = ParseNetAddress(list.substr(b, t - b));
                if (!a)
                    return Fail(e.line, e.valuePosition + static_cast<uint32_t>(b),
                                "'" + std::string(list.substr(b, t - b)) + "' is no address a.b.c.d[:port]");
                bench_.net.push_back(*a);
            } else if (comma != std::string_view::npos || !bench_.net.empty()) {
                return Fail(e.line, e.valuePosition + static_cast<uint32_t>(b), "empty address in the list");
            }
            if (comma == std::string_view::npos) break;
            pos = comma + 1;
        }
        return true;
    }

    bool BoardEntry(const platform::IniEntry& e, BoardBehaviour& b) {
        struct Field {
            const char* key;
            uint32_t BoardBehaviour::*member;
            uint32_t min, max;
        };
        // These members have plain defaults and no fallback to the bench. LatencyMs and
        // HeartbeatMs are optionals, so they can't be rows here and are handled below.
        static const Field kFields[] = {
            {"Core", &BoardBehaviour::core, 0, 15},
            {"OtherMessages", &BoardBehaviour::otherMessages, 0, 1000000},
            {"OtherMessagePeriodMs", &BoardBehaviour::otherPeriodMs, 0, 3600000},
            {"OtherMessageBytes", &BoardBehaviour::otherBytes, 12, 65535},
            {"LinkLossAfterMs", &BoardBehaviour::linkLossAfterMs, 0, 3600000},
            {"ReconnectAfterMs", &BoardBehaviour::reconnectAfterMs, 0, 3600000},
            {"FloodCount", &BoardBehaviour::floodCount, 0, 10000000},
            {"FloodBurst", &BoardBehaviour::floodBurst, 1, 100000},
            {"FloodPeriodMs", &BoardBehaviour::floodPeriodMs, 0, 3600000},
            {"FloodTextBytes", &BoardBehaviour::floodTextBytes, 1, 4000},
            {"HostIntServiceMs", &BoardBehaviour::hostIntServiceMs, 0, 60000},
            {"AnswerTextPeriod", &BoardBehaviour::answerTextPeriod, 0, 1000000},
        };
        for (const auto& f : kFields)
            if (platform::IniNameEquals(e.key, f.key)) return Unsigned(e, f.min, f.max, b.*f.member);
        if (platform::IniNameEquals(e.key, "LatencyMs")) {
            uint32_t v;
            if (!Unsigned(e, 0, 60000, v)) return false;
            // Setting the optional is what cuts the fallback to the bench, even when the value is
            // 0.
            b.latencyMs = v;
            return true;
        }
        if (platform::IniNameEquals(e.key, "HeartbeatMs")) {
            uint32_t v;
            if (!Unsigned(e, 0, 3600000, v)) return false;
            b.heartbeatMs = v;
            return true;
        }
        if (platform::IniNameEquals(e.key, "StuckBit")) return StuckBitEntry(e, b);
        if (HasPrefix(e.key, "Latency.")) return LatencyEntry(e, b.latencyByCode);
        if (HasPrefix(e.key, "Fault.")) return FaultEntry(e, false, b.faults);
        return Fail(e.line, e.keyPosition, "unknown key '" + e.key + "' in a [Board] section");
    }

    // Works in three steps: size the board list, apply the sections in file order, then check
    // values that depend on each other. The last step can't move into the key handlers, because
    // the keys may come in any order and a limit may be met only once its partner is read.
    bool ReadAll(const platform::IniFile& ini) {
        // The board count decides which [Pci] sections are allowed, so it is read first.
        uint32_t pciCount = static_cast<uint32_t>(bench_.pci.size());
        if (const platform::IniEntry* e = ini.Find("Bench", "PciBoards")) {
            if (!Unsigned(*e, 0, VEXO_MAX_BOARDS, pciCount)) return false;
        }
        // Added boards get the defaults of their slot: PciBoards=4 keeps slots 0 and 1 and adds 2
        // and 3. With a smaller count the loop does nothing and the resize drops the boards from
        // the end.
        while (bench_.pci.size() < pciCount)
            bench_.pci.push_back(DefaultPciBoard(static_cast<uint32_t>(bench_.pci.size())));
        bench_.pci.resize(pciCount);

        // Remembered so that a failed fifo check after the loop can point at the line that set the
        // value.
        const platform::IniEntry* lowEntry = nullptr;
        const platform::IniEntry* highEntry = nullptr;
        std::set<std::string> seenSections;
        for (const auto& section : ini.Sections()) {
            // Names are compared in lower case, so [pci0] after [Pci0] counts as given twice.
            std::string lower;
            for (char c : section.name)
                lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
            if (!seenSections.insert(lower).second)
                return Fail(section.line, section.namePosition, "section [" + section.name + "] given twice");
            uint32_t index = 0;
            enum { kBench, kPci, kNet, kBoard, kTirm, kTirmBoard } kind;
            if (platform::IniNameEquals(section.name, "Bench"))
                kind = kBench;
            else if (platform::IniNameEquals(section.name, "Net"))
                kind = kNet;
            else if (IndexedName(section.name, "Pci", index))
                kind = kPci;
            else if (IndexedName(section.name, "Board", index))
                kind = kBoard;
            else if (platform::IniNameEquals(section.name, "Tirm"))
                kind = kTirm;
            else if (IndexedName(section.name, "Tirm", index))
                kind = kTirmBoard;
            else
                return Fail(section.line, section.namePosition,
                            "unknown section [" + section.name +
                                "] (Bench, Pci0..Pci15, Net, Board0..Board15, Tirm, Tirm0..Tirm15)");
            // Also guards the access to bench_.pci[index] below: with PciBoards=2 only [Pci0] and
            // [Pci1] get through.
            if (kind == kPci && index >= pciCount)
                return Fail(section.line, section.namePosition,
                            "section [" + section.name + "] describes no board: PciBoards is " +
                                std::to_string(pciCount));

            // Starts empty for each section, so the same key may appear in [Board0] and [Board1].
            // TIRM keys pass through this check too, before their section is read.
            std::set<std::string> seenKeys;
            for (const auto& e : section.entries) {
                std::string key;
                for (char c : e.key)
                    key.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
                if (!seenKeys.insert(key).second)
                    return Fail(e.line, e.keyPosition, "key '" + e.key + "' given twice");
                bool ok = true;
                switch (kind) {
                    case kBench:
                        ok = BenchEntry(e);
                        if (platform::IniNameEquals(e.key, "RxFifoLow")) lowEntry = &e;
                        if (platform::IniNameEquals(e.key, "RxFifoHigh")) highEntry = &e;
                        break;
                    case kPci:
                        ok = PciEntry(e, bench_.pci[index]);
                        break;
                    case kNet:
                        ok = NetEntry(e);
                        break;
                    case kBoard:
                        ok = BoardEntry(e, bench_.boards[index]);
                        break;
                    case kTirm:
                    case kTirmBoard:
                        break;  // read as a whole below
                }
                if (!ok) return false;
            }
            // The board stays empty for the general [Tirm] and holds the index for [Tirm0] and up.
            // A problem is passed through Fail to give it the same form as the others.
            if (kind == kTirm || kind == kTirmBoard) {
                BenchProblem p;
                std::optional<uint32_t> board;
                if (kind == kTirmBoard) board = index;
                if (!ReadTirmSection(section, board, path_, bench_.tirm, p))
                    return Fail(p.line, p.position, p.text);
            }
        }
        // Either key alone can break the rule: RxFifoHigh=8000 fails against the default low mark
        // of 16384, and the error then points at RxFifoHigh. Equal marks fail too. Without either
        // key the defaults 16384 and 65536 hold, so the bare false is not reached.
        if (bench_.rxFifoLow >= bench_.rxFifoHigh) {
            const platform::IniEntry* e = lowEntry ? lowEntry : highEntry;
            return e ? FailValue(*e, "RxFifoLow must be below RxFifoHigh") : false;
        }
        // Equality is allowed here. RxFifoSize=32768 alone fails against the default high mark of
        // 65536, which is why the size's entry is looked up when RxFifoHigh isn't given.
        if (bench_.rxFifoHigh > bench_.rxFifoSize) {
            const platform::IniEntry* e = highEntry ? highEntry : ini.Find("Bench", "RxFifoSize");
            return e ? FailValue(*e, "RxFifoHigh must not exceed RxFifoSize") : false;
        }
        for (uint32_t i = 0; i < pciCount; ++i) {
            const PciBoardSpec& p = bench_.pci[i];
            // Summed in 64 bits, because a 32-bit sum could wrap and pass: 0xFFFFFFFC plus 8 would
            // become 4. An end of exactly 4 GiB is allowed.
            uint64_t end = static_cast<uint64_t>(p.bufferAddr) + p.bufferSize;
            if (p.bufferAddr % 4 != 0 || p.bufferSize % 4 != 0 || p.bufferAddr < kL2Size ||
                end > 0x100000000ull) {
                std::string name = "Pci" + std::to_string(i);
                const platform::IniEntry* e = ini.Find(name, "BufferAddr");
                if (!e) e = ini.Find(name, "BufferSize");
                std::string problem =
                    "exchange buffer of [" + name +
                    "] must be 4-byte aligned, lie above the 256 KiB of L2 and end below 4 GiB";
                return e ? FailValue(*e, problem) : Fail(0, 0, problem);
            }
        }
        return true;
    }

    std::string path_;
    Bench& bench_;
    std::string error_;
};

}  // namespace

namespace {

// Shared end of both entry points. The bench is reset before the load result is looked at, so its
// earlier contents are lost even when loading failed.
bool ReadIni(bool loaded, const platform::IniFile& ini, const platform::IniError& iniError,
             const std::string& path, Bench& bench, std::string& error) {
    bench = DefaultBench();
    bench.source = path;
    if (!loaded) {
        if (iniError.line == 0)
            error = path + ": " + iniError.message;
        else
            error = path + " line " + std::to_string(iniError.line) + " position " +
                    std::to_string(iniError.position) + ": " + iniError.message;
        return false;
    }
    Reader reader(path, bench);
    return reader.Read(ini, error);
}

}  // namespace

bool ParseBench(const std::string& text, const std::string& path, Bench& bench, std::string& error) {
    platform::IniFile ini;
    platform::IniError iniError;
    // The result is handed on untested, so that ReadIni words the errors of parsing and loading
    // alike.
    bool loaded = ini.Parse(text, &iniError);
    return ReadIni(loaded, ini, iniError, path, bench, error);
}

bool LoadBench(const std::string& path, Bench& bench, std::string& error) {
    platform::IniFile ini;
    platform::IniError iniError;
    bool loaded = ini.Load(path, &iniError);
    return ReadIni(loaded, ini, iniError, path, bench, error);
}

}  // namespace boardsim
