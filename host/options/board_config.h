#pragma once
// What the command line says: one BoardConfig per board (16, numbered 0..15 in command-line
// order), the global settings and the exit code of parsing.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kMaxBoards = 16;
constexpr uint32_t kNoIndex = 16;            // Index not given: a network board unless closed
constexpr uint32_t kNoTmsAddr = 0xFFFFFFFF;  // TMSAddr not given
constexpr size_t kMaxOptionValue = 259;      // longest accepted option value (path length)

// Defaults and limits of the numeric options.
constexpr uint32_t kDefaultStepIterations = 32;
constexpr uint32_t kDefaultMesSize = 248;
constexpr uint32_t kMinMesSize = 12;
constexpr uint32_t kMaxMesSize = 2048;
constexpr uint32_t kMaxBufSize = 262144;            // 0x40000
constexpr uint32_t kTmsAddrForbidden = 0x40000000;  // bit 30 of TMSAddr must be clear
constexpr uint32_t kDefaultTestSize = 16777216;     // 16 MiB
constexpr uint32_t kMinTestSize = 16;
constexpr uint32_t kMaxTestSize = 1073741824;  // 1 GiB

// Shortest accepted texts of the file and address options.
constexpr size_t kMinFileNameLength = 5;  // "dll=", "image=", "outfile="
constexpr size_t kMinIpLength = 7;        // "ip="

// CPU types sent with the attach request.
constexpr uint32_t CPU_TMS6713 = 1;
constexpr uint32_t CPU_TMS6412 = 2;
constexpr uint32_t CPU_TMS6424 = 3;

// LoadFlags bits.
constexpr uint32_t LOAD_TESTSDRAM = 0x00000001;
constexpr uint32_t LOAD_ZEROSDRAM = 0x00000002;
constexpr uint32_t LOAD_SKIPCHECKLEVELTIME = 0x00000004;
constexpr uint32_t LOAD_SKIPASSERT = 0x00000008;
constexpr uint32_t LOAD_SKIPZEROFILLVARS = 0x00000010;
constexpr uint32_t LOAD_WAITRESTART = 0x20000000;
constexpr uint32_t LOAD_SYNCBYWDT = 0x40000000;
constexpr uint32_t LOAD_STARTFROMFLASH = 0x80000000;

// TestFlags bits.
constexpr uint32_t TEST_WRITEREAD = 0x001;
constexpr uint32_t TEST_COMPARE = 0x002;
constexpr uint32_t TEST_SETXOR = 0x004;
constexpr uint32_t TEST_STOPBYERROR = 0x008;
constexpr uint32_t TEST_USEINTS = 0x010;
constexpr uint32_t TEST_DISINTSALLITERS = 0x020;
constexpr uint32_t TEST_EMULINTDURWR = 0x040;
constexpr uint32_t TEST_READONLY = 0x080;
constexpr uint32_t TEST_WRITEONLY = 0x100;
constexpr uint32_t TEST_EXECUTOR_MASK = 0xC0000000;
constexpr uint32_t TEST_BYDRIVER = 0x00000000;
constexpr uint32_t TEST_BYDLL = 0x40000000;
constexpr uint32_t TEST_BYAPPL = 0x80000000;
constexpr uint32_t kDefaultTestFlags = 0x17;

struct BoardConfig {
    uint32_t Index = kNoIndex;
    uint32_t CpuType = CPU_TMS6713;
    // Text fields point into the argument words themselves ("" when not given).
    const char* IP = "";
    const char* ImageFile = "";
    const char* OutFile = "";
    uint32_t LoadFlags = 0;
    uint32_t BlockTestMode = 0;  // 0 none, 1 "blocktest", 2 "blocktestl2"
    uint32_t TestFlags = kDefaultTestFlags;
    uint32_t StepIterations = kDefaultStepIterations;
    uint32_t MesSize = kDefaultMesSize;
    uint32_t BufSize = 0;  // 0: the whole board buffer
    uint32_t TMSAddr = kNoTmsAddr;
};

struct GlobalSettings {
    std::string FileDLL;            // program directory + "VEXO.dll" unless "dll=" says otherwise
    const char* FileIni = nullptr;  // "makeimage=", null when not given
    const char* FileBin = nullptr;  // "saveimage=", null when not given
    bool WaitOnExit = false;
    uint32_t TestSize = kDefaultTestSize;
    uint32_t NewNsAMPause = 0;
};

struct ParsedOptions {
    BoardConfig boards[kMaxBoards];
    uint32_t boardCount = 0;
    GlobalSettings global;
    bool PciInUse = false;
    int exitCode = 0;  // 0: go on; else the code to end with
};
