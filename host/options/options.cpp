#include "options/options.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "log/log_api.h"
#include "platform/paths.h"

// Every argument is one option word. The words are tried in the order of kOptionWords and the
// first word that the argument begins with wins; the rest of the argument after a word that
// ends in '=' is the option's value. A faulty option is reported and parsing goes on, so one
// run lists every faulty option; the last refusal decides the exit code.
//
// Refusals beyond the per-option checks:
// - An option that would change a record past the 16th board ("Too many boards ...").
// - A value longer than kMaxOptionValue characters ("Too long value ..."). The value is not
//   stored, but a closing option still closes its board, so that later boards keep the numbers
//   the operator gave them.
// - A number above 4294967295 ("Too large number ..."): it is never cut down to 32 bits, so it
//   cannot turn into a different, valid value. The setting keeps its value.
// Numbers are the leading decimal digits of the value; a value that does not start with a digit
// (an empty one, "-1", "abc") reads as 0.

namespace {

constexpr int kExitUnknownOption = 1;
constexpr int kExitInvalidValue = 2;

enum class Scope {
    Global,  // changes a global setting
    Board,   // changes the current board's record
};

enum class Value {
    None,    // a plain word
    Text,    // "word=" with a text value
    Number,  // "word=" with a decimal number
};

// How an option moves the board count.
enum class Counting {
    None,
    Close,    // "image=", "outfile=", "noload": closes the current board
    Address,  // "ip=": closes a PCI board given by "index=", then describes the next board
};

struct Context {
    ParsedOptions& out;
    const std::string& programDir;
    const char* arg = nullptr;    // the whole argument
    const char* value = nullptr;  // the text after the option word
    uint32_t number = 0;          // the value read as a number (Value::Number)

    uint32_t BoardNumber() const { return out.boardCount; }
    BoardConfig& Board() { return out.boards[out.boardCount]; }
    void Refuse(int code) { out.exitCode = code; }
};

void CloseBoard(Context& c) {
    BoardConfig& board = c.Board();
    if (board.Index == kNoIndex) board.Index = c.BoardNumber();
    c.out.PciInUse = true;
    ++c.out.boardCount;
}

// Number of the board that an "ip=" option describes.
uint32_t AddressBoard(Context& c) {
    return c.BoardNumber() + (c.Board().Index < kNoIndex ? 1 : 0);
}

// The board counting of "ip=": a PCI board given by "index=" is closed without a load file,
// then the next board takes the address (none when it was refused) and is closed as well.
void DescribeAddressBoard(Context& c, const char* ip) {
    if (c.Board().Index < kNoIndex) ++c.out.boardCount;
    if (ip != nullptr) c.Board().IP = ip;
    ++c.out.boardCount;
}

void ApplyCounting(Context& c, Counting counting) {
    if (counting == Counting::Close) CloseBoard(c);
    if (counting == Counting::Address) DescribeAddressBoard(c, nullptr);
}

// Reads the leading decimal digits of text. False (and a reported refusal) for a number that
// does not fit in 32 bits.
bool ReadNumber(Context& c, std::string_view text, uint32_t& number) {
    uint64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') break;
        value = value * 10 + static_cast<uint64_t>(ch - '0');
        if (value > std::numeric_limits<uint32_t>::max()) {
            HOST_LOG(LOG_ERROR, "Too large number in option '%s' (at most %u), value ignored\n", c.arg,
                     std::numeric_limits<uint32_t>::max());
            c.Refuse(kExitInvalidValue);
            return false;
        }
    }
    number = static_cast<uint32_t>(value);
    return true;
}

void SetTestFlags(Context& c, uint32_t clear, uint32_t set) {
    c.Board().TestFlags = (c.Board().TestFlags & ~clear) | set;
}

void SetExecutor(Context& c, uint32_t executor) {
    c.Board().TestFlags = (c.Board().TestFlags & ~TEST_EXECUTOR_MASK) | executor;
}

void ApplyDll(Context& c) {
    if (std::strlen(c.value) < kMinFileNameLength) {
        HOST_LOG(LOG_ERROR, "Invalid filename '%s' for DLL\n", c.value);
        c.Refuse(kExitInvalidValue);
        return;
    }
    c.out.global.FileDLL = platform::PathJoin(c.programDir, c.value);
}

void ApplyIndex(Context& c) {
    if (c.number >= kNoIndex) {
        HOST_LOG(LOG_ERROR, "Invalid index=%u for board %u\n", c.number, c.BoardNumber());
        c.Refuse(kExitInvalidValue);
        return;
    }
    c.Board().Index = c.number;
    c.out.PciInUse = true;
}

void ApplyImage(Context& c) {
    if (std::strlen(c.value) < kMinFileNameLength) {
        HOST_LOG(LOG_ERROR, "Invalid filename '%s' for ImageFile of board %u\n", c.value, c.BoardNumber());
        c.Refuse(kExitInvalidValue);
    } else {
        c.Board().ImageFile = c.value;
    }
    CloseBoard(c);
}

void ApplyOutFile(Context& c) {
    if (std::strlen(c.value) < kMinFileNameLength) {
        HOST_LOG(LOG_ERROR, "Invalid filename '%s' for OutFile of board %u\n", c.value, c.BoardNumber());
        c.Refuse(kExitInvalidValue);
    } else {
        c.Board().OutFile = c.value;
    }
    CloseBoard(c);
}

void ApplyIp(Context& c) {
    if (std::strlen(c.value) < kMinIpLength) {
        HOST_LOG(LOG_ERROR, "Invalid ip-address '%s' for board %u\n", c.value, AddressBoard(c));
        c.Refuse(kExitInvalidValue);
        DescribeAddressBoard(c, nullptr);
        return;
    }
    DescribeAddressBoard(c, c.value);
}

void ApplyStepIterations(Context& c) {
    if (c.number == 0) {
        HOST_LOG(LOG_ERROR, "Invalid StepIterations=%u for board %u\n", c.number, c.BoardNumber());
        c.Refuse(kExitInvalidValue);
        return;
    }
    c.Board().StepIterations = c.number;
}

void ApplyMesSize(Context& c) {
    if (c.number < kMinMesSize || c.number > kMaxMesSize || c.number % 4 != 0) {
        HOST_LOG(LOG_ERROR, "Invalid MesSize=%u for board %u\n", c.number, c.BoardNumber());
        c.Refuse(kExitInvalidValue);
        return;
    }
    c.Board().MesSize = c.number;
}

void ApplyBufSize(Context& c) {
    if (c.number > kMaxBufSize || c.number % 4 != 0) {
        HOST_LOG(LOG_ERROR, "Invalid BufSize=%u for board %u\n", c.number, c.BoardNumber());
        c.Refuse(kExitInvalidValue);
        return;
    }
    c.Board().BufSize = c.number;
}

// "testsize=N", "Nk", "Nm" or "Ng" (either case). The product is formed in 64 bits: N has at
// most 32 bits and the unit at most 30, so nothing wraps and every size above 1 GiB is refused.
void ApplyTestSize(Context& c) {
    std::string_view text = c.value;
    uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k':
            case 'K':
                unit = 1024;
                break;
            case 'm':
            case 'M':
                unit = 1048576;
                break;
            case 'g':
            case 'G':
                unit = 1073741824;
                break;
        }
        if (unit != 1) text.remove_suffix(1);
    }
    uint32_t number = 0;
    if (!ReadNumber(c, text, number)) return;
    uint64_t size = number * unit;
    if (size < kMinTestSize || size > kMaxTestSize) {
        HOST_LOG(LOG_ERROR, "Invalid TestSize=%llu, use default TestSize=%u\n",
                 static_cast<unsigned long long>(size), c.out.global.TestSize);
        c.Refuse(kExitInvalidValue);
        return;
    }
    c.out.global.TestSize = static_cast<uint32_t>(size);
}

void ApplyAfterMasterPause(Context& c) {
    if (c.number == 0) {
        HOST_LOG(LOG_ERROR, "Invalid NewNsAMPause=%u\n", c.number);
        c.Refuse(kExitInvalidValue);
        return;
    }
    c.out.global.NewNsAMPause = c.number;
}

void ApplyTmsAddr(Context& c) {
    if ((c.number & kTmsAddrForbidden) != 0) {
        HOST_LOG(LOG_ERROR, "Invalid TMSAddr=%u for board %u\n", c.number, c.BoardNumber());
        c.Refuse(kExitInvalidValue);
        return;
    }
    c.Board().TMSAddr = c.number;
}

struct OptionWord {
    const char* word;
    Scope scope;
    Value value;
    Counting counting;
    void (*apply)(Context&);
};

// The order matters: the first word the argument begins with wins, so longer words come before
// the words they begin with ("blocktestl2" before "blocktest", "sxwrc" before "sxwr" before
// "sx", "wrc" before "wr"), and the one-letter words "r" and "w" take what is left.
constexpr OptionWord kOptionWords[] = {
    {"dll=", Scope::Global, Value::Text, Counting::None, ApplyDll},
    {"index=", Scope::Board, Value::Number, Counting::None, ApplyIndex},
    {"image=", Scope::Board, Value::Text, Counting::Close, ApplyImage},
    {"outfile=", Scope::Board, Value::Text, Counting::Close, ApplyOutFile},
    {"6412", Scope::Board, Value::None, Counting::None, [](Context& c) { c.Board().CpuType = CPU_TMS6412; }},
    {"6424", Scope::Board, Value::None, Counting::None, [](Context& c) { c.Board().CpuType = CPU_TMS6424; }},
    {"blocktestl2", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().BlockTestMode = 2; }},
    {"blocktest", Scope::Board, Value::None, Counting::None, [](Context& c) { c.Board().BlockTestMode = 1; }},
    {"ip=", Scope::Board, Value::Text, Counting::Address, ApplyIp},
    {"waitonexit", Scope::Global, Value::None, Counting::None,
     [](Context& c) { c.out.global.WaitOnExit = true; }},
    {"makeimage=", Scope::Global, Value::Text, Counting::None,
     [](Context& c) { c.out.global.FileIni = c.value; }},
    {"saveimage=", Scope::Global, Value::Text, Counting::None,
     [](Context& c) { c.out.global.FileBin = c.value; }},
    {"noload", Scope::Board, Value::None, Counting::Close, CloseBoard},
    {"testsdram", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().LoadFlags |= LOAD_TESTSDRAM; }},
    {"zerosdram", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().LoadFlags |= LOAD_ZEROSDRAM; }},
    {"skipcheckleveltime", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().LoadFlags |= LOAD_SKIPCHECKLEVELTIME; }},
    {"skipassert", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().LoadFlags |= LOAD_SKIPASSERT; }},
    {"skipzerofillvars", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().LoadFlags |= LOAD_SKIPZEROFILLVARS; }},
    {"startfromflash", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().LoadFlags |= LOAD_STARTFROMFLASH; }},
    {"syncbywdt", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().LoadFlags |= LOAD_SYNCBYWDT; }},
    {"waitrestart", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().LoadFlags |= LOAD_WAITRESTART; }},
    {"sxwrc", Scope::Board, Value::None, Counting::None, [](Context& c) { SetTestFlags(c, 0x180, 0x007); }},
    {"sxwr", Scope::Board, Value::None, Counting::None, [](Context& c) { SetTestFlags(c, 0x182, 0x005); }},
    {"sx", Scope::Board, Value::None, Counting::None, [](Context& c) { SetTestFlags(c, 0x183, 0x004); }},
    // Spelled out as the usage text explains "w"; otherwise "wr" below would take it.
    {"writeonly", Scope::Board, Value::None, Counting::None,
     [](Context& c) { SetTestFlags(c, 0x087, 0x100); }},
    {"wrc", Scope::Board, Value::None, Counting::None, [](Context& c) { SetTestFlags(c, 0x184, 0x003); }},
    {"wr", Scope::Board, Value::None, Counting::None, [](Context& c) { SetTestFlags(c, 0x186, 0x001); }},
    {"r", Scope::Board, Value::None, Counting::None, [](Context& c) { SetTestFlags(c, 0x107, 0x080); }},
    {"w", Scope::Board, Value::None, Counting::None, [](Context& c) { SetTestFlags(c, 0x087, 0x100); }},
    {"stopbyerror", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().TestFlags |= TEST_STOPBYERROR; }},
    {"bydll", Scope::Board, Value::None, Counting::None, [](Context& c) { SetExecutor(c, TEST_BYDLL); }},
    {"bydriver", Scope::Board, Value::None, Counting::None,
     [](Context& c) { SetExecutor(c, TEST_BYDRIVER); }},
    {"byappl", Scope::Board, Value::None, Counting::None, [](Context& c) { SetExecutor(c, TEST_BYAPPL); }},
    {"usenotints", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().TestFlags &= ~TEST_USEINTS; }},
    {"disintsalliters", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().TestFlags |= TEST_DISINTSALLITERS; }},
    {"emulintdurwr", Scope::Board, Value::None, Counting::None,
     [](Context& c) { c.Board().TestFlags |= TEST_EMULINTDURWR; }},
    {"stepiter=", Scope::Board, Value::Number, Counting::None, ApplyStepIterations},
    {"messize=", Scope::Board, Value::Number, Counting::None, ApplyMesSize},
    {"bufsize=", Scope::Board, Value::Number, Counting::None, ApplyBufSize},
    // The suffix is read by the option itself.
    {"testsize=", Scope::Global, Value::Text, Counting::None, ApplyTestSize},
    {"aftermasterpause=", Scope::Global, Value::Number, Counting::None, ApplyAfterMasterPause},
    {"tmsaddr=", Scope::Board, Value::Number, Counting::None, ApplyTmsAddr},
};

const OptionWord* FindOptionWord(const char* arg) {
    for (const OptionWord& option : kOptionWords) {
        if (std::strncmp(arg, option.word, std::strlen(option.word)) == 0) return &option;
    }
    return nullptr;
}

void ParseArgument(Context& c, const char* arg) {
    c.arg = arg;
    const OptionWord* option = FindOptionWord(arg);
    if (option == nullptr) {
        HOST_LOG(LOG_ERROR, "Unknown command string option '%s'\n", arg);
        c.Refuse(kExitUnknownOption);
        return;
    }
    c.value = arg + std::strlen(option->word);

    if (option->scope == Scope::Board) {
        // The record the option would change; "ip=" after "index=" changes the next one.
        bool outside = c.BoardNumber() >= kMaxBoards ||
                       (option->counting == Counting::Address && AddressBoard(c) >= kMaxBoards);
        if (outside) {
            HOST_LOG(LOG_ERROR, "Too many boards, option '%s' ignored (at most %u boards)\n", arg,
                     kMaxBoards);
            c.Refuse(kExitInvalidValue);
            return;
        }
    }
    if (option->value != Value::None) {
        size_t length = std::strlen(c.value);
        if (length > kMaxOptionValue) {
            HOST_LOG(LOG_ERROR,
                     "Too long value of option '%s' (%zu characters, at most %zu), value ignored\n",
                     option->word, length, kMaxOptionValue);
            c.Refuse(kExitInvalidValue);
            ApplyCounting(c, option->counting);
            return;
        }
    }
    if (option->value == Value::Number && !ReadNumber(c, c.value, c.number)) return;
    option->apply(c);
}

}  // namespace

std::string ProgramDirectory() {
    return platform::DirectoryOf(platform::ExecutablePath());
}

void ParseOptions(int argc, const char* const* argv, const std::string& programDir, ParsedOptions& out) {
    out = ParsedOptions{};
    out.global.FileDLL = platform::PathJoin(programDir, "VEXO.dll");
    Context context{out, programDir};
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr) ParseArgument(context, argv[i]);
    }
    if (out.exitCode != 0) HOST_LOG(LOG_ERROR, "Some errors in options, stop executing\n");
}
