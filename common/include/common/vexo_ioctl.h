#pragma once
// Interface of the board maker's host exchange library VEXO.dll: its one entry point
// VEXOIOCtl, the control codes, the records passed through it and the callback contract.
//
// Conventions
//  - Every call has seven arguments: board, code, input pointer and size, output pointer and
//    size, pointer to the written output size (may be null). The result is 0 when the request
//    was accepted (async) or done (sync), else an error code.
//  - Board 0..15 addresses one board; board 16 (VEXO_BOARD_LIBRARY) the library itself.
//  - Fields that hold a host memory address are pointer-sized (8 bytes in a 64-bit build);
//    every other field is a u32 in the order given, board-side addresses included. Records
//    are passed with their sizeof. In a 32-bit build the records have the historic sizes
//    (checked below).
//  - An async request is accepted by VEXOIOCtl and completes later on a library thread: the
//    library calls the host's callback with code + 256 (VEXO_RESULT_CODE), the board index and
//    a result record that begins with a VEXOResult.
//  - Unasked, the library calls the callback with the board message codes 521/522 and the
//    events 523, 576..579.
#include <cstddef>
#include <cstdint>

#include "common/vexo_call.h"

extern "C" {

typedef uint32_t(VEXO_CALL* PFN_VEXOIOCtl)(uint32_t board, uint32_t code, void* in, uint32_t inSize,
                                           void* out, uint32_t outSize, uint32_t* realOutSize);
// The host's callback has the same shape.
typedef PFN_VEXOIOCtl PFN_VEXOCallback;

// Exported by the library under this plain name.
uint32_t VEXO_CALL VEXOIOCtl(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                             uint32_t outSize, uint32_t* realOutSize);

}  // extern "C"

constexpr uint32_t VEXO_MAX_BOARDS = 16;
constexpr uint32_t VEXO_BOARD_LIBRARY = 16;
constexpr uint32_t VEXO_RESULT_OFFSET = 256;  // a result code is the request code + 256

constexpr uint32_t VEXO_RESULT_CODE(uint32_t requestCode) {
    return requestCode + VEXO_RESULT_OFFSET;
}

// Synchronous requests to the library (board 16).
constexpr uint32_t VEXOIOCTL_CREATE = 1;        // in: the callback's address (pointer-sized); out: VEXOResult
constexpr uint32_t VEXOIOCTL_DESTROY = 2;       // out: VEXOResult
constexpr uint32_t VEXOIOCTL_GET_PCI = 3;       // out: PciBoardList, or VEXOResult on failure
constexpr uint32_t VEXOIOCTL_MAKE_IMAGE = 7;    // in: MakeImageRequest; out: MakeImageResult
constexpr uint32_t VEXOIOCTL_GET_VERSION = 16;  // out: u32 version

// Asynchronous board requests.
constexpr uint32_t VEXOIOCTL_SET_PCI = 257;  // in: SetPciRequest
constexpr uint32_t VEXOIOCTL_SET_NET = 258;  // in: address text with its terminator
constexpr uint32_t VEXOIOCTL_CLEAR = 259;
constexpr uint32_t VEXOIOCTL_LOAD_OUTFILE = 260;    // in: LoadRequest
constexpr uint32_t VEXOIOCTL_LOAD_IMAGEFILE = 261;  // in: LoadRequest
constexpr uint32_t VEXOIOCTL_CONNECT = 262;
constexpr uint32_t VEXOIOCTL_DISCONNECT = 263;
constexpr uint32_t VEXOIOCTL_RESET = 264;  // in: u32 0
// Synchronous board requests for messages to a board.
constexpr uint32_t VEXOIOCTL_ALLOC_MES_TO_BOARD = 265;  // in: u32 size; out: buffer address (pointer-sized)
constexpr uint32_t VEXOIOCTL_SEND_MES_TO_BOARD = 266;   // in: that address (pointer-sized)
// Asynchronous block-test requests.
constexpr uint32_t VEXOIOCTL_GETBUFFER = 288;  // result words 20..27: address, size
constexpr uint32_t VEXOIOCTL_READBLOCK = 289;  // in: BlockRequest; result 32..35 PerformCount
constexpr uint32_t VEXOIOCTL_WRITEBLOCK = 290;
constexpr uint32_t VEXOIOCTL_COMPAREBLOCK = 291;  // result 36..39 xor result
constexpr uint32_t VEXOIOCTL_SETBLOCK = 292;
constexpr uint32_t VEXOIOCTL_XORBLOCK = 293;        // result 36..39 xor result
constexpr uint32_t VEXOIOCTL_GETNUMBER = 294;       // result 20..23 manufacturer number
constexpr uint32_t VEXOIOCTL_ISHOSTTOCPUINT = 295;  // result 20..23 non-zero while pending
constexpr uint32_t VEXOIOCTL_SETHOSTTOCPUINT = 296;
constexpr uint32_t VEXOIOCTL_VEXOTEST = 313;           // in: address of a VEXOTestRequest (pointer-sized)
constexpr uint32_t VEXOIOCTL_VEXOTEST_BYDRIVER = 352;  // in: address of a VEXOTestRequest (pointer-sized)
constexpr uint32_t VEXOIOCTL_STARTBOARDSINTS = 353;    // board 0
constexpr uint32_t VEXOIOCTL_STOPBOARDSINTS = 354;     // board 0

// Results of the asynchronous requests (request + 256).
constexpr uint32_t VEXOIOCTL_SET_PCI_RESULT = 513;
constexpr uint32_t VEXOIOCTL_SET_NET_RESULT = 514;
constexpr uint32_t VEXOIOCTL_CLEAR_RESULT = 515;
constexpr uint32_t VEXOIOCTL_LOAD_OUTFILE_RESULT = 516;
constexpr uint32_t VEXOIOCTL_LOAD_IMAGEFILE_RESULT = 517;
constexpr uint32_t VEXOIOCTL_CONNECT_RESULT = 518;
constexpr uint32_t VEXOIOCTL_DISCONNECT_RESULT = 519;
constexpr uint32_t VEXOIOCTL_RESET_RESULT = 520;
constexpr uint32_t VEXOIOCTL_GETBUFFER_RESULT = 544;
constexpr uint32_t VEXOIOCTL_READBLOCK_RESULT = 545;
constexpr uint32_t VEXOIOCTL_WRITEBLOCK_RESULT = 546;
constexpr uint32_t VEXOIOCTL_COMPAREBLOCK_RESULT = 547;
constexpr uint32_t VEXOIOCTL_SETBLOCK_RESULT = 548;
constexpr uint32_t VEXOIOCTL_XORBLOCK_RESULT = 549;
constexpr uint32_t VEXOIOCTL_GETNUMBER_RESULT = 550;
constexpr uint32_t VEXOIOCTL_ISHOSTTOCPUINT_RESULT = 551;
constexpr uint32_t VEXOIOCTL_SETHOSTTOCPUINT_RESULT = 552;
constexpr uint32_t VEXOIOCTL_VEXOTEST_RESULT = 569;
constexpr uint32_t VEXOIOCTL_VEXOTEST_BYDRIVER_RESULT = 608;
constexpr uint32_t VEXOIOCTL_STARTBOARDSINTS_RESULT = 609;
constexpr uint32_t VEXOIOCTL_STOPBOARDSINTS_RESULT = 610;

// Unasked callback codes.
// 521: in -> u32 size of the coming message (inSize 4); out -> room for the buffer address
//      (pointer-sized). The host writes its receive buffer's address (or null) there.
constexpr uint32_t VEXOIOCTL_ALLOC_MES_FROM_BOARD = 521;
// 522: in -> pointer-sized word holding the message's address (the buffer given by 521).
constexpr uint32_t VEXOIOCTL_MES_FROM_BOARD = 522;
constexpr uint32_t VEXOIOCTL_EVENT_523 = 523;         // no handling
constexpr uint32_t VEXOIOCTL_ERROR_FROM_BOARD = 576;  // result record
constexpr uint32_t VEXOIOCTL_ERROR_INTERNAL = 577;    // in: zero-terminated text
constexpr uint32_t VEXOIOCTL_RX_FIFO_BIG = 578;       // board's receive fifo too full
constexpr uint32_t VEXOIOCTL_RX_FIFO_NORMAL = 579;    // back below its low mark

// Result record of the library: five u32, all zero means success.
struct VEXOResult {
    uint32_t VEXOIOCtlErr;
    uint32_t VEXOError;
    uint32_t VEXODriverError;
    uint32_t WinSockErr;
    uint32_t WinAPIErr;
};
static_assert(sizeof(VEXOResult) == 20);

// Byte offsets of the code-specific words in a result record.
constexpr uint32_t VEXO_RESULT_WORD0 = 20;    // GETBUFFER address, GETNUMBER number, ISHOSTTOCPUINT state
constexpr uint32_t VEXO_RESULT_WORD1 = 24;    // GETBUFFER size
constexpr uint32_t VEXO_RESULT_PERFORM = 32;  // block operations: PerformCount
constexpr uint32_t VEXO_RESULT_XOR = 36;      // COMPAREBLOCK, XORBLOCK: xor result
constexpr uint32_t VEXO_BLOCK_RESULT_SIZE = 40;

constexpr uint32_t PFILETYPE_NAME = 0;    // address -> file name, size = its length + 1
constexpr uint32_t PFILETYPE_MEMORY = 1;  // address and size of a memory block

struct FileRef {
    uint32_t PFILETYPE;
    const void* address;
    uint32_t size;
};

struct SetPciRequest {
    uint32_t Index;
    uint32_t CpuType;
};
static_assert(sizeof(SetPciRequest) == 8);

struct LoadRequest {
    FileRef file;
    uint32_t LoadFlags;
};

struct MakeImageRequest {
    FileRef ini;    // PFILETYPE_NAME
    FileRef image;  // PFILETYPE_NAME
};

struct MakeImageResult {
    uint32_t error;  // MAKEIMAGEERR_*
    uint32_t line;   // for ini errors: line and position, else 0
    uint32_t position;
    FileRef image;  // the made image (a name, or a memory block owned by the library)
};

enum MakeImageError : uint32_t {
    MAKEIMAGEERR_OK = 0,
    MAKEIMAGEERR_CANT_READ_INI = 1,
    MAKEIMAGEERR_INI_ERRORS = 2,
    MAKEIMAGEERR_CANT_READ_FILE = 3,
    MAKEIMAGEERR_CANT_SAVEIMAGE_SMALL_BUFFER = 4,
    MAKEIMAGEERR_INVALID_FILE = 5,
    MAKEIMAGEERR_FIRST_MUSTBE_OUT = 6,
    MAKEIMAGEERR_INTERNAL_ERROR = 7,
    MAKEIMAGEERR_NOFILES = 8,
    MAKEIMAGEERR_CANT_SAVEIMAGE_NO_MEMORY = 9,
    MAKEIMAGEERR_CANT_SAVEIMAGE_OPEN = 10,
    MAKEIMAGEERR_CANT_SAVEIMAGE_WRITE = 11,
    MAKEIMAGEERR_WEIGHT_ERRORS = 12,
};

struct PciBoardInfo {
    uint32_t Type;
    uint32_t IOAddr0;
    uint32_t IOAddr1;
    uint32_t IOSize0;
    uint32_t IOSize1;
    uint32_t MemAddr0;
    uint32_t MemAddr1;
    uint32_t MemSize0;
    uint32_t MemSize1;
};
static_assert(sizeof(PciBoardInfo) == 36);

struct PciBoardList {
    uint32_t count;
    PciBoardInfo boards[VEXO_MAX_BOARDS];
};
static_assert(sizeof(PciBoardList) == 580);

// Input of the five block operations.
struct BlockRequest {
    uint32_t boardAddress;  // board-side address of the test area
    uint32_t size;          // bytes
    void* hostBuffer;       // source of write/set/compare/xor, destination of read
};

// Record of one driver-side (or library-thread) test step; the request carries its address.
constexpr uint32_t VEXOTEST_MAX_BUFFER = 262144;
constexpr uint32_t VEXOTEST_MAX_ERRORS = 256;
constexpr uint32_t VEXOTEST_OPS = 6;  // driver operation codes 0..5

struct TestErrorRecord {
    uint32_t code;  // driver operation code
    uint32_t VEXOError;
    uint32_t XorResult;
    uint32_t iteration;  // within the step, 0..n-1
};
static_assert(sizeof(TestErrorRecord) == 16);

struct VEXOTestRequest {
    uint32_t zero;           // 0
    uint32_t TestFlags;      // the board's flags
    uint32_t iterations;     // n
    uint32_t boardAddress;   // test area on the board
    uint32_t writeReadWord;  // 0xFEFF0100 when TestFlags has 0x001, else 0
    uint32_t BufSize;
    uint8_t writeData[VEXOTEST_MAX_BUFFER];
    uint8_t readData[VEXOTEST_MAX_BUFFER];        // out: data read in the last iteration
    uint32_t performMin[VEXOTEST_OPS];            // out
    uint32_t performMax[VEXOTEST_OPS];            // out
    uint32_t performAvr[VEXOTEST_OPS];            // out
    uint32_t pauseOrErrorCount;                   // in: NewNsAMPause (0 = default); out: error records
    TestErrorRecord errors[VEXOTEST_MAX_ERRORS];  // out
};
static_assert(sizeof(VEXOTestRequest) == 528484);
static_assert(offsetof(VEXOTestRequest, readData) == 262168);
static_assert(offsetof(VEXOTestRequest, performMin) == 524312);
static_assert(offsetof(VEXOTestRequest, pauseOrErrorCount) == 524384);
static_assert(offsetof(VEXOTestRequest, errors) == 524388);

#if UINTPTR_MAX == 0xFFFFFFFFu
// A 32-bit build has the historic layouts exactly.
static_assert(sizeof(FileRef) == 12);
static_assert(sizeof(LoadRequest) == 16);
static_assert(sizeof(MakeImageRequest) == 24);
static_assert(sizeof(MakeImageResult) == 24);
static_assert(sizeof(BlockRequest) == 12);
static_assert(offsetof(FileRef, address) == 4 && offsetof(FileRef, size) == 8);
static_assert(offsetof(LoadRequest, LoadFlags) == 12);
static_assert(offsetof(MakeImageRequest, image) == 12 && offsetof(MakeImageResult, image) == 12);
static_assert(offsetof(BlockRequest, hostBuffer) == 8);
#endif
