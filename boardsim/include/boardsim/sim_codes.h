#pragma once
// Numbers that the simulated library gives back: return values of VEXOIOCtl, the words of a
// failed result, and the simulator's own inspection request. docs/simulator.md explains each.
#include <cstdint>

namespace boardsim {

// Version reported by VEXOIOCTL_GET_VERSION, shown as 1.1.04.0023 (bits 31..28, 27..24, 23..16, 15..0 in
// hexadecimal).
constexpr uint32_t kLibraryVersion = 0x11040023;

// Return values of VEXOIOCtl.
constexpr uint32_t RET_OK = 0;
constexpr uint32_t RET_BAD_ARGUMENTS = 1;  // null or wrongly sized argument, bad value
constexpr uint32_t RET_NOT_SUPPORTED = 2;  // a code this library does not serve (yet)
constexpr uint32_t RET_NO_ROOM = 3;        // unknown board, output too small, queue full
constexpr uint32_t RET_WRONG_STATE = 4;    // e.g. CREATE twice, message to a board not connected
constexpr uint32_t RET_NO_OBJECT = 5;      // library objects not created (before CREATE, after DESTROY)
constexpr uint32_t RET_BENCH_ERROR = 6;    // CREATE: the bench file was refused

// VEXOIOCtlErr (word 0) of a failed result or of a refused synchronous request.
enum SimError : uint32_t {
    SIMERR_NONE = 0,
    SIMERR_INDEX_RANGE = 0x0101,    // SET_PCI: index not in the PCI board list
    SIMERR_CPU_MISMATCH = 0x0102,   // SET_PCI: the board has another processor
    SIMERR_IN_USE = 0x0103,         // PCI index or network address attached to another board
    SIMERR_ALREADY_SET = 0x0104,    // SET_PCI/SET_NET: the board is attached already
    SIMERR_NOT_SET = 0x0105,        // the board is not attached
    SIMERR_NOT_PCI = 0x0106,        // the request needs a PCI board
    SIMERR_NOT_LOADED = 0x0107,     // CONNECT: no program runs on the board
    SIMERR_CONNECTED = 0x0108,      // LOAD refused while connected
    SIMERR_NET_NO_ANSWER = 0x0201,  // SET_NET: nobody answers at that address (WinSockErr 10060)
    SIMERR_LINK_LOST = 0x0202,      // unsolicited DISCONNECT result: the link broke
    SIMERR_FILE_READ = 0x0301,      // load: the file cannot be read (WinAPIErr = system error)
    SIMERR_FILE_KIND = 0x0302,      // load: not an image / not an out file (VEXOError tells)
    SIMERR_FILE_INVALID = 0x0303,   // load: damaged file or sections outside board memory
    SIMERR_FILE_CPU = 0x0304,       // load: built for another processor
    SIMERR_FLASH_EMPTY = 0x0305,    // load from flash: the flash holds no image
    SIMERR_BENCH = 0x0401,          // CREATE: bench file refused
    SIMERR_PCI_DRIVER = 0x0402,     // GET_PCI refused (driver error in VEXODriverError)
    SIMERR_BLOCK_RANGE = 0x0501,    // block request outside L2 and the exchange buffer (VEXOError = address)
    SIMERR_L2_RUNNING = 0x0502,     // block request on L2 while the program runs (VEXOError = address)
};

// VEXOError values that go with SIMERR_FILE_KIND / SIMERR_FILE_INVALID.
constexpr uint32_t LOADERR_NOT_IMAGE = 0x8001;       // LOAD_IMAGEFILE got something else
constexpr uint32_t LOADERR_NOT_OUTFILE = 0x8002;     // LOAD_OUTFILE got something else
constexpr uint32_t LOADERR_DAMAGED = 0x8003;         // structure or checksum wrong
constexpr uint32_t LOADERR_OUTSIDE_MEMORY = 0x8004;  // a section lies outside L2 and the exchange buffer

// VEXOError values of the block test.
constexpr uint32_t BLOCKERR_DIFFERENCE = 0x8101;   // compare/xor (or a driver-side check) found a difference
constexpr uint32_t BLOCKERR_TEST_ERRORS = 0x8102;  // a driver-side step found errors (see its records)

// WinSockErr values.
constexpr uint32_t WSA_TIMED_OUT = 10060;
constexpr uint32_t WSA_CONNECTION_RESET = 10054;
// VEXODriverError values.
constexpr uint32_t DRIVER_LINK_DOWN = 0xE0000011;
constexpr uint32_t DRIVER_NOT_AVAILABLE = 0xE0000002;

// Inspection request of the simulator (board b, out: SimBoardStats). Not part of the maker's
// interface; the tests use it to see what became of the messages.
constexpr uint32_t VEXOSIM_IOCTL_GET_STATS = 0x7F01;

struct SimBoardStats {
    uint32_t messagesQueued;         // put into the board's receive fifo
    uint32_t messagesDelivered;      // handed to the host (521 then 522)
    uint32_t messagesRefusedByHost;  // the host gave no buffer (521): dropped
    uint32_t messagesFifoOverflow;   // the fifo was full: dropped
    uint32_t messagesDiscarded;      // still queued when the link closed
    uint32_t fifoBytesNow;
    uint32_t fifoBytesPeak;
    uint32_t txBuffersOutstanding;  // handed out by ALLOC_MES_TO_BOARD, not yet sent
    uint32_t txMessagesReceived;    // delivered to the firmware by SEND_MES_TO_BOARD
    uint32_t hostIntsRaised;        // SETHOSTTOCPUINT requests carried out
    uint32_t hostIntsCleared;       // interrupts the firmware cleared
    uint32_t hostIntPending;        // 1 while the host-to-CPU interrupt is pending
    uint32_t boardIntsStarted;      // 1 between STARTBOARDSINTS and STOPBOARDSINTS (library-wide)
    uint32_t blockOpsAtOnce;        // block operations that ran while they were accepted
    // When the firmware last received a message (txMessagesReceived moved): nanoseconds of the
    // process's steady clock since its epoch, 0 before the first. A caller in the same process
    // times a message's receipt by it, without having to watch the count meanwhile.
    int64_t lastReceivedNs;
    // The wake-ups the board costs: the times its own thread went to sleep, and the times the
    // delivery thread that serves it did (the one thread of all boards, unless DeliveryPerBoard).
    uint32_t boardThreadSleeps;
    uint32_t deliveryThreadSleeps;
    // The firmware passes of the board that the library's deadline thread ran (library-wide:
    // the times that thread went to sleep).
    uint32_t passesOnDeadlineThread;
    uint32_t deadlineThreadSleeps;
};

// Inspection request of the simulator (board b, in: u32 channel address 0..0xFFF, out:
// SimTirmChannel): the true wires of a simulated TIRM channel, what its bench makes of it and
// the ROM record it holds. A calibration of the channel should find Mul0 = gain1 / gain0,
// Sub1 = zero1 - zero0 * gain1 / gain0 and MulU = 1 / gain1.
constexpr uint32_t VEXOSIM_IOCTL_GET_TIRM_CHANNEL = 0x7F02;

struct SimTirmChannel {
    double zero0;  // C0: zero level of wire 0 in counts
    double gain0;  // X0: counts per volt of wire 0
    double zero1;  // C1
    double gain1;  // X1
    double noise;  // standard deviation of the noise of both wires, counts
    double phase;  // of the sine steps, radians
    uint16_t romMul0, romSub1, romMulU;  // the ROM record's words (Sub1 as its 16-bit pattern)
    uint16_t brokenWire;                 // 0 or 1, 0xFFFF: none
    uint32_t silentRom;                  // 1: ROM reads are not answered
    uint32_t silentWrite;                // 1: ROM writes are lost (not stored, not answered)
    uint32_t scriptSteps;                // steps of the channel's signal script
};

}  // namespace boardsim
