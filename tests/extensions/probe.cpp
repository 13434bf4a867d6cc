/*
 * Shared machinery of the test extensions: it answers the host's setup calls, writes a record file
 * for the tests to read back, and sends messages planned in a text file. Host calls enter through
 * Common, which stores the log function, the name and the host's message function. The name
 * decides both file paths, so it must arrive before records reach the disk and before ReadPlan can
 * find the host-named plan. Sending works only after CREATE has delivered the message function.
 */
#include "probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/board_message.h"

namespace probe {

namespace {

std::string ProbeDir() {
    const char* dir = std::getenv("VEXO_PROBE_DIR");
    return dir ? dir : "";
}

bool ParseNumber(const std::string& token, uint32_t& value) {
    if (token.empty()) return false;
    char* end = nullptr;
    // Base 0 takes the base from the prefix: "0x10" is 16, "10" is ten, and a leading zero as in
    // "010" means octal, 8. Trailing characters or a value above 32 bits fail and leave the output
    // untouched.
    unsigned long long v = std::strtoull(token.c_str(), &end, 0);
    if (*end != '\0' || v > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

std::string RestOf(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    // Drops only the spaces between the last number and the text; spaces inside or after the text
    // are payload and stay.
    size_t start = rest.find_first_not_of(' ');
    return start == std::string::npos ? "" : rest.substr(start);
}

}  // namespace

Probe::~Probe() {
    if (file_) std::fclose(static_cast<std::FILE*>(file_));
}

std::string Describe(uint32_t board, uint32_t code, uint32_t inSize, uint32_t outSize) {
    return "code=" + std::to_string(code) + " board=" + std::to_string(board) +
           " in=" + std::to_string(inSize) + " out=" + std::to_string(outSize);
}

std::string Hex(const void* bytes, size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    std::string s(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        // High nibble first: the byte 0x3F becomes "3F".
        s[2 * i] = kDigits[b[i] >> 4];
        s[2 * i + 1] = kDigits[b[i] & 0xF];
    }
    return s;
}

std::string Hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

std::vector<uint8_t> BuildMessage(uint32_t destination, uint32_t size, const std::string& text) {
    // With size 0 the text "ping" gives 12 + 4 + 1 = 17 bytes, the last being the terminator left
    // by the zero fill.
    size_t natural = kMessageHeaderSize + text.size() + 1;
    size_t n = size != 0 ? size : natural;
    std::vector<uint8_t> m(n, 0);
    if (n >= kMessageHeaderSize) {
        WriteMessageHeader(m.data(), static_cast<uint16_t>(n), 0, 0, destination, 0x0B000000);
        // A given size wins over the text: size 14 keeps only "pi" of "ping", and size 16 fits all
        // four letters but no terminator. A larger size leaves zeros behind the text.
        size_t copy = std::min(text.size(), n - kMessageHeaderSize);
        std::memcpy(m.data() + kMessageHeaderSize, text.data(), copy);
    } else {
        // Too short for a header: whatever fits of it, for the host's argument checks.
        uint8_t header[kMessageHeaderSize];
        WriteMessageHeader(header, static_cast<uint16_t>(n), 0, 0, destination, 0x0B000000);
        std::memcpy(m.data(), header, n);
    }
    return m;
}

void Probe::WriteLine(const std::string& line) {
    // Callers hold lock_. The file is opened at the first line written, in append mode so that
    // lines already there survive; a failed open drops this line and is tried again at the next
    // one.
    if (!file_) {
        std::string dir = ProbeDir();
        if (dir.empty()) return;
        file_ = std::fopen((dir + "/" + name_ + ".rec").c_str(), "ab");
        if (!file_) return;
    }
    std::FILE* f = static_cast<std::FILE*>(file_);
    std::fputs(line.c_str(), f);
    std::fputc('\n', f);
    // Flushed per line so a test can read the record while the extension is still loaded.
    std::fflush(f);
}

void Probe::Record(const std::string& line) {
    std::lock_guard<std::mutex> g(lock_);
    // The file name depends on the host's name for the extension, so earlier lines wait in memory.
    if (!named_) {
        pending_.push_back(line);
        return;
    }
    WriteLine(line);
}

void Probe::Log(int level, const std::string& text) {
    if (!logString_) return;
    std::string line = name_ + ": " + text;
    logString_(level, __LINE__, ".\\probe", line.c_str());
}

bool Probe::Common(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                   int32_t& result) {
    std::string line = Describe(board, code, inSize, outSize);
    // The answer stays 0 unless a branch below changes it, also for codes that are left to the
    // caller.
    result = 0;
    switch (code) {
        case VEXOEXTDLLIOCTL_SET_LOGPRINTF:
        case VEXOEXTDLLIOCTL_SET_LOGARRAY:
        case VEXOEXTDLLIOCTL_SET_LOGARRAYLINES:
            // These three functions are only noted as present or null; the pointers are not kept.
            Record(line + (in ? " fn" : " null"));
            return true;
        case VEXOEXTDLLIOCTL_SET_LOGSTRING:
            logString_ = reinterpret_cast<PFN_LogString>(in);
            Record(line + (in ? " fn" : " null"));
            return true;
        case VEXOEXTDLLIOCTL_SET_NAME: {
            if (!in || inSize == 0) {
                Record(line + " no name");
                result = 1;
                return true;
            }
            const char* text = static_cast<const char*>(in);
            // The host may pass a name without a terminator, so the length is bounded by inSize.
            std::string name(text, strnlen(text, inSize));
            {
                // The scope ends before the Record call below, because Record takes the same
                // non-recursive mutex. For that reason the waiting lines go straight to WriteLine,
                // and they land in the file ahead of the line for this call.
                std::lock_guard<std::mutex> g(lock_);
                name_ = name;
                named_ = true;
                for (const std::string& p : pending_) WriteLine(p);
                pending_.clear();
            }
            // Tells whether the size given counts the terminator: "abc" with size 4 is terminated,
            // with size 3 unterminated.
            Record(line + " name=" + name + (text[inSize - 1] == '\0' ? " terminated" : " unterminated"));
            return true;
        }
        case VEXOEXTDLLIOCTL_GET_VERSION:
            if (!out || outSize < 4) {
                Record(line + " no room");
                result = 1;
                return true;
            }
            std::memcpy(out, &version_, sizeof version_);
            Record(line);
            return true;
        case VEXOEXTDLLIOCTL_CREATE:
            // The release store pairs with the acquire load in AppIOCtl(), so a thread that sees
            // the pointer also sees what was written before it.
            appIOCtl_.store(reinterpret_cast<PFN_AppIOCtl>(in), std::memory_order_release);
            Record(line + (in ? " fn" : " null"));
            return false;  // the probe decides the result
        default:
            return false;
    }
}

Plan Probe::ReadPlan() {
    Plan plan;
    std::string dir = ProbeDir();
    if (dir.empty()) return plan;
    std::ifstream file(dir + "/" + name_ + ".plan");
    std::string text;
    // A missing plan file ends the loop at once and gives the default plan, which sends nothing.
    while (std::getline(file, text)) {
        std::istringstream in(text);
        // Declared inside the loop so they start empty on each line: a missing number stays empty,
        // and ParseNumber rejects it.
        std::string kind, a, b, c, d;
        in >> kind;
        bool ok = true;
        if (kind.empty() || kind[0] == '#') continue;
        if (kind == "create") {
            PlannedSend s;
            s.when = kind;
            in >> a >> b >> c;
            // "create 0x10 0 0 ping" gives destination 16, board argument 0, size 0 and the text
            // "ping".
            ok = ParseNumber(a, s.destination) && ParseNumber(b, s.boardArgument) && ParseNumber(c, s.size);
            s.text = RestOf(in);
            if (ok) plan.sends.push_back(s);
        } else if (kind == "connect") {
            PlannedSend s;
            s.when = kind;
            in >> a >> b >> c >> d;
            ok = ParseNumber(a, s.connectBoard) && ParseNumber(b, s.destination) &&
                 ParseNumber(c, s.boardArgument) && ParseNumber(d, s.size);
            s.text = RestOf(in);
            if (ok) plan.sends.push_back(s);
        } else if (kind == "hammer") {
            in >> a >> b >> c;
            ok = ParseNumber(a, plan.hammerThreads) && ParseNumber(b, plan.hammerDestination) &&
                 ParseNumber(c, plan.hammerSize);
        } else if (kind == "offerdelay") {
            in >> a;
            ok = ParseNumber(a, plan.offerDelayUs);
        } else {
            ok = false;
        }
        // Unknown kinds and bad numbers show up in the record file, where a test can see them, and
        // reading goes on with the next line.
        if (!ok) Record("PLAN ERROR " + text);
    }
    return plan;
}

uint32_t Probe::Send(const PlannedSend& send) {
    PFN_AppIOCtl app = AppIOCtl();
    // Without a host function, before CREATE or after one that passed null, the result is all ones
    // and nothing is built.
    if (!app) return 0xFFFFFFFF;
    std::vector<uint8_t> m = BuildMessage(send.destination, send.size, send.text);
    return app(send.boardArgument, APPIOCTL_MES_TO_BOARD, m.data(), static_cast<uint32_t>(m.size()), nullptr,
               0, nullptr);
}

void Probe::SendPlanned(const Plan& plan, const std::string& when, uint32_t board) {
    for (const PlannedSend& s : plan.sends) {
        // The board matters only for "connect"; "create" entries go out whatever board is passed.
        // Entries are sent in the order of the plan file.
        if (s.when != when || (when == "connect" && s.connectBoard != board)) continue;
        uint32_t r = Send(s);
        Record("send when=" + when + " dest=" + Hex32(s.destination) +
               " boardarg=" + std::to_string(s.boardArgument) + " result=" + std::to_string(r));
        Log(3, "sent to " + Hex32(s.destination) + " during " + when + ", result " + std::to_string(r));
    }
}

}  // namespace probe
