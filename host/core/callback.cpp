/*
 * Sorts the library's calls back into the host into request results, board messages and library
 * events. LibraryCallback finds the active host and passes on to HandleLibraryCallback, which
 * sends result codes to OnResult, message codes to the extension host and receive queue codes to
 * OnRxFifo. OnResult is the other half of a wait on the main thread: it stores the record's
 * values, then LastError, then marks ExpectedCode as answered, and last sets the board's event.
 * The waiting side depends on that order, since the boards report on library threads.
 */
#include "core/callback.h"

#include <cstring>
#include <mutex>

#include "common/ext_ioctl.h"
#include "core/host_state.h"
#include "log/log_api.h"
#include "log/log_sinks.h"

namespace {

// Not owned. It is a plain pointer without a lock, so it must be set before the library can call
// back and stay valid until the last call has returned.
HostState* g_activeHost = nullptr;

// Copies the bytes instead of casting the pointer, so the record needs no alignment. No size is
// checked: the caller must know that offset + 4 bytes are there.
uint32_t Word(const void* record, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}

// Must accept the same codes that ResultName names. A result code left out here would end in the
// unknown-code branch of HandleLibraryCallback, and a request waiting for it would not be
// completed by its result.
bool IsRequestResult(uint32_t code) {
    return (code >= 513 && code <= 520) || (code >= 544 && code <= 552) || code == 569 || code == 576 ||
           (code >= 608 && code <= 610);
}

// Board event notification for a result code, 0 for none.
uint32_t NotificationFor(uint32_t code) {
    switch (code) {
        case VEXOIOCTL_RESET_RESULT:
            return VEXOEXTDLLIOCTL_ONRESET;
        case VEXOIOCTL_LOAD_OUTFILE_RESULT:
        case VEXOIOCTL_LOAD_IMAGEFILE_RESULT:
            return VEXOEXTDLLIOCTL_ONLOAD;
        case VEXOIOCTL_CONNECT_RESULT:
            return VEXOEXTDLLIOCTL_ONCONNECT;
        case VEXOIOCTL_DISCONNECT_RESULT:
            return VEXOEXTDLLIOCTL_ONDISCONNECT;
        case VEXOIOCTL_ERROR_FROM_BOARD:
            return VEXOEXTDLLIOCTL_ONERRORFROMBOARD;
        case VEXOIOCTL_STARTBOARDSINTS_RESULT:
            return VEXOEXTDLLIOCTL_ONSTARTBOARDSINTS;
        case VEXOIOCTL_STOPBOARDSINTS_RESULT:
            return VEXOEXTDLLIOCTL_ONSTOPBOARDSINTS;
        case VEXOIOCTL_GETNUMBER_RESULT:
            return VEXOEXTDLLIOCTL_ONGETNUMBER;
        default:
            return 0;
    }
}

// ExpectedCode holds a request code while the main thread waits for its result; 0 (none yet)
// and kNoExpectedCode (its result came) are no request codes.
bool AwaitsResult(uint32_t expected) {
    return expected != 0 && expected != kNoExpectedCode;
}

// Returns 3 for a board index without a runtime entry, otherwise 0, even if the record holds an
// error: errors travel through LastError. A null or short record counts as kUnknownResult and
// still ends a wait for this code.
uint32_t OnResult(HostState& host, uint32_t board, uint32_t code, const void* in, uint32_t inSize) {
    if (board >= host.BoardCount()) {
        HOST_LOG(LOG_ERROR, "IOCtl call from unknown board %u", board);
        return 3;
    }
    BoardRuntime& rt = host.boards[board];
    uint32_t summary;
    if (!in || inSize < sizeof(VEXOResult)) {
        HOST_LOG(LOG_ERROR, "Unknown result\n");
        summary = kUnknownResult;
    } else {
        // The extensions run here on the library's thread, before the error check and before
        // anything is stored. So they also see failed results, a slow one delays the waiting main
        // thread, and none may change the record, which is read again below.
        if (uint32_t notification = NotificationFor(code))
            NotifyExtensions(host, board, notification, in, inSize);
        // The OR is zero only if all five result words are zero. It tells failure from success but
        // not which word failed: 0x1 and 0x4 give 0x5. LogVEXOResult prints the words apart.
        summary = Word(in, 0) | Word(in, 4) | Word(in, 8) | Word(in, 12) | Word(in, 16);
        bool keepWords = true;
        uint32_t expected = rt.ExpectedCode.load();
        if (summary != 0 || code == VEXOIOCTL_ERROR_FROM_BOARD) {
            if (const char* name = ResultName(code)) HOST_LOG(LOG_ERROR, "%s", name);
            LogVEXOResult(in, inSize);
        } else if (code == VEXOIOCTL_CONNECT_RESULT) {
            // A connect the host waits for gets no success line here; only one without a matching
            // request is logged. Disconnect and reset follow the same rule.
            if (expected != VEXOIOCTL_CONNECT)
                HOST_LOG(LOG_INFO, "Success connected to %s\n", BoardName(host, board).c_str());
        } else if (code == VEXOIOCTL_DISCONNECT_RESULT) {
            if (expected != VEXOIOCTL_DISCONNECT)
                HOST_LOG(LOG_INFO, "Success disconnected from %s\n", BoardName(host, board).c_str());
            keepWords = false;
        } else if (code == VEXOIOCTL_RESET_RESULT) {
            if (expected != VEXOIOCTL_RESET)
                HOST_LOG(LOG_INFO, "Success reset %s\n", BoardName(host, board).c_str());
            keepWords = false;
        }
        if (keepWords) {
            // Reached with error words too. A payload is taken only if the record is long enough,
            // so a short one leaves the former value: 28 bytes are the 20 of the five result words
            // plus two more words.
            switch (code) {
                case VEXOIOCTL_GETBUFFER_RESULT:
                    if (inSize >= 28) {
                        rt.BufferAddr = Word(in, VEXO_RESULT_WORD0);
                        rt.BufferSize = Word(in, VEXO_RESULT_WORD1);
                    }
                    break;
                case VEXOIOCTL_READBLOCK_RESULT:
                case VEXOIOCTL_WRITEBLOCK_RESULT:
                case VEXOIOCTL_COMPAREBLOCK_RESULT:
                case VEXOIOCTL_SETBLOCK_RESULT:
                case VEXOIOCTL_XORBLOCK_RESULT:
                    if (inSize >= 36) host.BlockResultWord = Word(in, VEXO_RESULT_PERFORM);
                    if ((code == VEXOIOCTL_COMPAREBLOCK_RESULT || code == VEXOIOCTL_XORBLOCK_RESULT) &&
                        inSize >= 40)
                        rt.XorResult = Word(in, VEXO_RESULT_XOR);
                    break;
                case VEXOIOCTL_GETNUMBER_RESULT:
                    if (inSize >= 24) rt.ManufacturerNumber = Word(in, VEXO_RESULT_WORD0);
                    break;
                case VEXOIOCTL_ISHOSTTOCPUINT_RESULT:
                    if (inSize >= 24) host.BlockResultWord = Word(in, VEXO_RESULT_WORD0);
                    break;
                default:
                    break;
            }
        }
    }
    // An error the board reports fails the request its host waits for, whatever that is: the
    // wait ends at once instead of running into its time-out. Without error words it still fails.
    const bool fromBoard = code == VEXOIOCTL_ERROR_FROM_BOARD;
    if (fromBoard && summary == 0) summary = kUnknownResult;
    // Must come before the exchange below: a thread that finds kNoExpectedCode may read LastError
    // at once.
    rt.LastError = summary;
    uint32_t expected = rt.ExpectedCode.load();
    // The exchange succeeds only if ExpectedCode still holds the value just loaded. If the main
    // thread has put in another request meanwhile, that one stays pending and is not ended by this
    // older result.
    if (code == expected + VEXO_RESULT_OFFSET || (fromBoard && AwaitsResult(expected)))
        rt.ExpectedCode.compare_exchange_strong(expected, kNoExpectedCode);
    // Set for expected and unexpected results alike, so a wake-up alone proves nothing: the
    // waiting side has to look at ExpectedCode.
    if (rt.eventCreated.load()) rt.CompleteEvent.Set();
    return 0;
}

// Keeps the console off while a board's receive queue is big. With boards 0 and 2 reported the
// mask is 5; board 0 going back to normal leaves 4 and the console stays off, then board 2 leaves
// 0 and turns it on.
void OnRxFifo(HostState& host, uint32_t board, bool big) {
    // The mask has a bit for boards 0..31; an index beyond it is reported and changes nothing.
    uint32_t bit = board < 32 ? (1u << board) : 0;
    if (big) HOST_LOG(LOG_ERROR, "Very big Rx fifo size for board %u", board);
    {
        // The boards report on different library threads. The mask and the console switch
        // change in one step, so that the console always follows the mask: a late "on" for one
        // board must not win over another board's "off" that came in between.
        std::lock_guard<std::mutex> g(host.rxFifoSwitch);
        uint32_t mask = host.RxOverflowMask.load();
        mask = big ? (mask | bit) : (mask & ~bit);
        host.RxOverflowMask.store(mask);
        if (big)
            LogConsoleOutput(false);
        else if (mask == 0)
            LogConsoleOutput(true);
    }
    if (!big) HOST_LOG(LOG_INFO, "Rx fifo size normal for board %u", board);
}

}  // namespace

HostState* ActiveHost() {
    return g_activeHost;
}
void SetActiveHost(HostState* host) {
    g_activeHost = host;
}

const char* ResultName(uint32_t code) {
    switch (code) {
        case 513:
            return "VEXOIOCTL_SET_PCI_RESULT\n";
        case 514:
            return "VEXOIOCTL_SET_NET_RESULT\n";
        case 515:
            return "VEXOIOCTL_CLEAR_RESULT\n";
        case 516:
            return "VEXOIOCTL_LOAD_OUTFILE_RESULT\n";
        case 517:
            return "VEXOIOCTL_LOAD_IMAGEFILE_RESULT\n";
        case 518:
            return "VEXOIOCTL_CONNECT_RESULT\n";
        case 519:
            return "VEXOIOCTL_DISCONNECT_RESULT\n";
        case 520:
            return "VEXOIOCTL_RESET_RESULT\n";
        case 544:
            return "VEXOIOCTL_GETBUFFER_RESULT\n";
        case 545:
            return "VEXOIOCTL_READBLOCK_RESULT\n";
        case 546:
            return "VEXOIOCTL_WRITEBLOCK_RESULT\n";
        case 547:
            return "VEXOIOCTL_COMPAREBLOCK_RESULT\n";
        case 548:
            return "VEXOIOCTL_SETBLOCK_RESULT\n";
        case 549:
            return "VEXOIOCTL_XORBLOCK_RESULT\n";
        case 550:
            return "VEXOIOCTL_GETNUMBER_RESULT\n";
        case 551:
            return "VEXOIOCTL_ISHOSTTOCPUINT_RESULT\n";
        case 552:
            return "VEXOIOCTL_SETHOSTTOCPUINT_RESULT\n";
        case 569:
            return "VEXOIOCTL_VEXOTEST_RESULT\n";
        case 576:
            return "VEXOIOCTL_ERROR_FROM_BOARD\n";
        case 608:
            return "VEXOIOCTL_VEXOTEST_BYDRIVER_RESULT\n";
        case 609:
            return "VEXOIOCTL_STARTBOARDSINTS_RESULT\n";
        case 610:
            return "VEXOIOCTL_STOPBOARDSINTS_RESULT\n";
        default:
            return nullptr;
    }
}

std::string BoardName(const HostState& host, uint32_t board) {
    const BoardConfig& c = host.Config(board);
    char text[400];
    if (c.Index < kNoIndex)
        std::snprintf(text, sizeof text, "board %u (index=%u)", board, c.Index);
    else
        std::snprintf(text, sizeof text, "board %u (ip=%s)", board, c.IP);
    return text;
}

void LogVEXOResult(const VEXOResult& r) {
    HOST_LOG(LOG_ERROR,
             "VEXOResult->\n  VEXOIOCtlErr=%u(0x%04X)\n  VEXOError=0x%08X\n  VEXODriverError=%u(0x%08X)\n  "
             "WinSockErr=%u(0x%08X)\n  WinAPIErr=%u(0x%08X)\n",
             r.VEXOIOCtlErr, r.VEXOIOCtlErr, r.VEXOError, r.VEXODriverError, r.VEXODriverError, r.WinSockErr,
             r.WinSockErr, r.WinAPIErr, r.WinAPIErr);
}

// Bytes missing from a short record count as 0, a null record prints as all zeros, and bytes after
// the five words are left out.
void LogVEXOResult(const void* record, uint32_t size) {
    VEXOResult r{};
    if (record) std::memcpy(&r, record, std::min<size_t>(size, sizeof r));
    LogVEXOResult(r);
}

uint32_t HandleLibraryCallback(HostState& host, uint32_t board, uint32_t code, void* in, uint32_t inSize,
                               void* out, uint32_t outSize, uint32_t* realOutSize) {
    if (IsRequestResult(code)) return OnResult(host, board, code, in, inSize);
    switch (code) {
        case VEXOIOCTL_ALLOC_MES_FROM_BOARD:
            return OnAllocMessageFromBoard(host, in, inSize, out, outSize, realOutSize);
        case VEXOIOCTL_MES_FROM_BOARD:
            return OnMessageFromBoard(host, board, in, inSize);
        case VEXOIOCTL_EVENT_523:
            return 0;
        case VEXOIOCTL_ERROR_INTERNAL: {
            const char* text = static_cast<const char*>(in);
            // strnlen stops at inSize and the precision in the format keeps the print within that
            // length, so the text needs no terminator. A null text prints as an empty one.
            int len = text ? static_cast<int>(strnlen(text, inSize)) : 0;
            HOST_LOG(LOG_ERROR, "VEXOIOCTL_ERROR_INTERNAL: '%.*s'\n", len, text ? text : "");
            return 0;
        }
        case VEXOIOCTL_RX_FIFO_BIG:
            OnRxFifo(host, board, true);
            return 0;
        case VEXOIOCTL_RX_FIFO_NORMAL:
            OnRxFifo(host, board, false);
            return 0;
        default:
            HOST_LOG(LOG_ERROR, "IOCtl call with unknown IOCtlCode=%u (0x%08X)\n", code, code);
            return 0;
    }
}

extern "C" uint32_t LibraryCallback(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                                    uint32_t outSize, uint32_t* realOutSize) {
    HostState* host = ActiveHost();
    if (!host) return 5;
    return HandleLibraryCallback(*host, board, code, in, inSize, out, outSize, realOutSize);
}
