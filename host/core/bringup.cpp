/*
 * Brings the host from its parsed options to boards that are connected or have a known test area.
 * BindLibrary must come first, because the other requests go through the function pointer it
 * finds; ReadPciList must precede AttachAndLoadBoards, which checks PCI indexes against the list.
 * Attaching and loading leave their outcome in each board's State bits, and ConnectOrSetUpBuffers
 * decides from those bits and BlockTestMode what a board gets next. A failing board is logged and
 * left behind while the others go on; a requested stop ends the pass over the boards with false.
 */
#include "core/bringup.h"

#include <cinttypes>
#include <cstring>

#include "common/ext_ioctl.h"
#include "core/board_request.h"
#include "core/callback.h"
#include "core/ext_host.h"
#include "core/host_state.h"
#include "log/log_api.h"
#include "log/log_file_name.h"
#include "log/log_sinks.h"
#include "platform/stop_request.h"

namespace {

// The table is indexed by the library's error code, so its order must follow the codes; a code
// past the end gets the fallback text.
const char* MakeImageErrorName(uint32_t code) {
    static const char* const kNames[] = {
        "MAKEIMAGEERR_OK",
        "MAKEIMAGEERR_CANT_READ_INI",
        "MAKEIMAGEERR_INI_ERRORS",
        "MAKEIMAGEERR_CANT_READ_FILE",
        "MAKEIMAGEERR_CANT_SAVEIMAGE_SMALL_BUFFER",
        "MAKEIMAGEERR_INVALID_FILE",
        "MAKEIMAGEERR_FIRST_MUSTBE_OUT",
        "MAKEIMAGEERR_INTERNAL_ERROR",
        "MAKEIMAGEERR_NOFILES",
        "MAKEIMAGEERR_CANT_SAVEIMAGE_NO_MEMORY",
        "MAKEIMAGEERR_CANT_SAVEIMAGE_OPEN",
        "MAKEIMAGEERR_CANT_SAVEIMAGE_WRITE",
        "MAKEIMAGEERR_WEIGHT_ERRORS",
    };
    return code < sizeof kNames / sizeof kNames[0] ? kNames[code] : "!!!UNKNOWN!!!";
}

// The size counts the closing zero: "a.ini" gives 6. The reference points at the caller's string,
// which has to stay alive as long as the request uses it.
FileRef NameRef(const char* name) {
    return FileRef{PFILETYPE_NAME, name, static_cast<uint32_t>(std::strlen(name) + 1)};
}

bool Stopped(const RequestResult& r) {
    return r.outcome == RequestOutcome::Stopped;
}

// The lines of one kind of load ("ImageFile" or "OutFile"); each takes board, index and file,
// the refusal also the return value twice.
struct LoadTexts {
    const char* loading;
    const char* refused;
    const char* timeout;
    const char* success;
    const char* failure;
};

// LoadByImage also uses the timeout text for the number request that comes before the load. The
// texts are format strings, so the order and types of their arguments must match the calls in
// Load.
constexpr LoadTexts kImageLoadTexts{
    "Loading board %u (index=%u) by ImageFile='%s'...\n",
    "Can't load PCI board %u (index=%u,ImageFile='%s'), VEXOIOCTL_LOAD_IMAGEFILE return %u (0x%04X)\n",
    "Timeout of load PCI board %u (index=%u,ImageFile='%s')\n",
    "Success load board %u (index=%u) ImageFile='%s'\n",
    "Error during load board %u (index=%u) by ImageFile='%s'\n",
};

constexpr LoadTexts kOutFileLoadTexts{
    "Loading board %u (index=%u) by OutFile='%s'...\n",
    "Can't load PCI board %u (index=%u,OutFile='%s'), VEXOIOCTL_LOAD_OUTFILE return %u (0x%04X)\n",
    "Timeout of load PCI board %u (index=%u,OutFile='%s')\n",
    "Success load board %u (index=%u) OutFile='%s'\n",
    "Error during load board %u (index=%u) by OutFile='%s'\n",
};

// Requests a load and reports it. False when a stop was requested.
bool Load(HostState& host, uint32_t b, uint32_t code, LoadRequest& request, const char* file,
          const LoadTexts& texts) {
    const BoardConfig& c = host.Config(b);
    BoardRuntime& rt = host.boards[b];
    HOST_LOG(LOG_INFO, texts.loading, b, c.Index, file);
    RequestResult r = RequestAndWait(host, b, code, &request, sizeof request, kLoadTimeoutMs);
    switch (r.outcome) {
        case RequestOutcome::Stopped:
            return false;
        // Refused, timed out and failed loads all return true: the board just stays without
        // BOARD_LOADED, and ConnectOrSetUpBuffers passes it over.
        case RequestOutcome::Refused:
            HOST_LOG(LOG_ERROR, texts.refused, b, c.Index, file, r.returned, r.returned);
            break;
        case RequestOutcome::TimedOut:
            HOST_LOG(LOG_ERROR, texts.timeout, b, c.Index, file);
            break;
        case RequestOutcome::Completed:
            // Completed says that the result arrived; LastError says whether the load worked, and
            // it is read after the wait because the callback writes it.
            if (rt.LastError == 0) {
                HOST_LOG(LOG_INFO, texts.success, b, c.Index, file);
                rt.State |= BOARD_LOADED;
            } else {
                HOST_LOG(LOG_ERROR, texts.failure, b, c.Index, file);
            }
            break;
    }
    return true;
}

// Image load of a PCI board, after the manufacturer number. False when a stop was requested.
bool LoadByImage(HostState& host, uint32_t b) {
    const BoardConfig& c = host.Config(b);
    BoardRuntime& rt = host.boards[b];
    // The number is only logged. Whatever comes of this request, apart from a stop, the load is
    // still tried.
    RequestResult r = RequestAndWait(host, b, VEXOIOCTL_GETNUMBER, nullptr, 0, kNumberTimeoutMs);
    if (Stopped(r)) return false;
    if (r.outcome == RequestOutcome::TimedOut)
        HOST_LOG(LOG_ERROR, kImageLoadTexts.timeout, b, c.Index, c.ImageFile);
    else if (r.outcome == RequestOutcome::Completed && rt.LastError == 0 && rt.ManufacturerNumber != 0)
        HOST_LOG(LOG_INFO, "Manufacter board number %u\n", rt.ManufacturerNumber.load());

    LoadRequest request{};
    // The load flags alone can lead here without a file name. The request then carries an empty
    // memory reference instead of a name.
    request.file = c.ImageFile[0] ? NameRef(c.ImageFile) : FileRef{PFILETYPE_MEMORY, nullptr, 0};
    request.LoadFlags = c.LoadFlags;
    return Load(host, b, VEXOIOCTL_LOAD_IMAGEFILE, request, c.ImageFile, kImageLoadTexts);
}

bool LoadByOutFile(HostState& host, uint32_t b) {
    const BoardConfig& c = host.Config(b);
    LoadRequest request{NameRef(c.OutFile), c.LoadFlags};
    return Load(host, b, VEXOIOCTL_LOAD_OUTFILE, request, c.OutFile, kOutFileLoadTexts);
}

// Attach (and load) of a PCI board. False when a stop was requested.
bool AttachPci(HostState& host, uint32_t b) {
    const BoardConfig& c = host.Config(b);
    BoardRuntime& rt = host.boards[b];
    char logName[24];
    // The board index is one hexadecimal digit up to 15, so board 10 logs to BoardA.log.
    std::snprintf(logName, sizeof logName, "Board%01X.log", b);
    LogOpen(b, logName);
    // After a failed list request the count is 0, and every PCI index is turned away here.
    if (c.Index >= host.pciList.count) {
        HOST_LOG(LOG_ERROR, "Can't set PCI board %u, invalid index=%u >= BoardsCount=%u", b, c.Index,
                 host.pciList.count);
        return true;
    }
    SetPciRequest request{c.Index, c.CpuType};
    RequestResult r = RequestAndWait(host, b, VEXOIOCTL_SET_PCI, &request, sizeof request, kAttachTimeoutMs);
    switch (r.outcome) {
        case RequestOutcome::Stopped:
            return false;
        case RequestOutcome::Refused:
            HOST_LOG(LOG_ERROR, "Can't set PCI board %u (index=%u), VEXOIOCTL_SET_PCI return %u (0x%04X)\n",
                     b, c.Index, r.returned, r.returned);
            return true;
        case RequestOutcome::TimedOut:
            HOST_LOG(LOG_ERROR, "Timeout of set PCI board %u (index=%u)\n", b, c.Index);
            return true;
        case RequestOutcome::Completed:
            // Set before the load is tried, so in this function BOARD_LOADED never appears without
            // BOARD_SET.
            rt.State |= BOARD_SET;
            // Extensions are given the same request the library has just accepted.
            NotifyExtensions(host, b, VEXOEXTDLLIOCTL_ONSETPCI, &request, sizeof request);
            break;
    }
    // The L2 test resets the board in SetUpL2Buffer and writes over its L2 memory, so no program
    // is loaded. BOARD_LOADED is set all the same, because ConnectOrSetUpBuffers asks for it
    // before it sets up the buffer.
    if (c.BlockTestMode == 2) {
        HOST_LOG(LOG_INFO, "Skip load of board PCI board %u (index=%u) before L2 test\n", b, c.Index);
        rt.State |= BOARD_LOADED;
        return true;
    }
    // The image goes first: with both files configured, OutFile is not used. Either of the two
    // flags is enough to take this way without an image file.
    if (c.ImageFile[0] || (c.LoadFlags & (LOAD_STARTFROMFLASH | LOAD_WAITRESTART)))
        return LoadByImage(host, b);
    if (c.OutFile[0]) return LoadByOutFile(host, b);
    HOST_LOG(LOG_INFO, "Skip load of board PCI board %u (index=%u)\n", b, c.Index);
    // With nothing to load the board is taken as it is; without this bit it would be neither
    // connected nor given a buffer.
    rt.State |= BOARD_LOADED;
    return true;
}

// Attaches a board by its network address. Failures are logged and return true, so that the next
// board still gets its turn.
bool AttachNet(HostState& host, uint32_t b) {
    const BoardConfig& c = host.Config(b);
    BoardRuntime& rt = host.boards[b];
    LogOpen(b, NetLogFileName(c.IP).c_str());
    // The address is sent with its closing zero, so the size is the string length plus one.
    uint32_t size = static_cast<uint32_t>(std::strlen(c.IP) + 1);
    RequestResult r =
        RequestAndWait(host, b, VEXOIOCTL_SET_NET, const_cast<char*>(c.IP), size, kAttachTimeoutMs);
    switch (r.outcome) {
        case RequestOutcome::Stopped:
            return false;
        case RequestOutcome::Refused:
            HOST_LOG(LOG_ERROR, "Can't set NET board %u (ip='%s'), VEXOIOCTL_SET_NET return %u (0x%04X)\n", b,
                     c.IP, r.returned, r.returned);
            break;
        case RequestOutcome::TimedOut:
            HOST_LOG(LOG_ERROR, "Timeout of set NET board %u ip='%s'\n", b, c.IP);
            break;
        case RequestOutcome::Completed:
            // A network board has no load step here, so both bits are set at once; Connect is
            // reached only with both.
            rt.State |= BOARD_SET | BOARD_LOADED;
            NotifyExtensions(host, b, VEXOEXTDLLIOCTL_ONSETNET, c.IP, size);
            break;
    }
    return true;
}

bool Connect(HostState& host, uint32_t b) {
    BoardRuntime& rt = host.boards[b];
    std::string name = BoardName(host, b);
    HOST_LOG(LOG_INFO, "Connecting to %s...\n", name.c_str());
    // An Index below kNoIndex marks a PCI board, which gets 1 second; a network board gets 30.
    uint32_t timeout = host.Config(b).Index < kNoIndex ? kConnectPciTimeoutMs : kConnectNetTimeoutMs;
    RequestResult r = RequestAndWait(host, b, VEXOIOCTL_CONNECT, nullptr, 0, timeout);
    switch (r.outcome) {
        case RequestOutcome::Stopped:
            return false;
        case RequestOutcome::Refused:
            HOST_LOG(LOG_ERROR, "Can't start connecting to %s, VEXOIOCTL_CONNECT return %u (0x%04X)\n",
                     name.c_str(), r.returned, r.returned);
            break;
        case RequestOutcome::TimedOut:
            HOST_LOG(LOG_ERROR, "Timeout of connecting to %s\n", name.c_str());
            break;
        case RequestOutcome::Completed:
            rt.State |= BOARD_CONNECTED;
            if (rt.LastError == 0)
                HOST_LOG(LOG_INFO, "Success start connecting to %s\n", name.c_str());
            else
                HOST_LOG(LOG_ERROR, "Error during start connecting to %s\n", name.c_str());
            break;
    }
    return true;
}

// Learns the board's exchange buffer from the library and fits the user's test area into it. The
// config is changed in place, so later code sees the corrected TMSAddr and BufSize.
bool SetUpExchangeBuffer(HostState& host, uint32_t b) {
    BoardConfig& c = host.options.boards[b];
    BoardRuntime& rt = host.boards[b];
    RequestResult r = RequestAndWait(host, b, VEXOIOCTL_GETBUFFER, nullptr, 0, kBufferTimeoutMs);
    switch (r.outcome) {
        case RequestOutcome::Stopped:
            return false;
        case RequestOutcome::Refused:
            HOST_LOG(LOG_ERROR,
                     "Can't get buffer of board %u (index=%u), VEXOIOCTL_GETBUFFER return %u (0x%04X)\n", b,
                     c.Index, r.returned, r.returned);
            return true;
        case RequestOutcome::TimedOut:
            HOST_LOG(LOG_ERROR, "Timeout of get buffer of PCI board %u (index=%u)\n", b, c.Index);
            return true;
        case RequestOutcome::Completed:
            break;
    }
    // The library callback writes both values; they are valid here because the wait has completed.
    uint32_t addr = rt.BufferAddr, size = rt.BufferSize;
    // In 64 bits, since a buffer may reach the top of the address space: 0xFFFF0000 + 0x10000
    // would be 0 in 32 bits, and every address would seem to lie past the end.
    uint64_t end = static_cast<uint64_t>(addr) + size;
    // kNoTmsAddr means the user gave no address. The valid range leaves out its end: for a buffer
    // at 0x1000 of 0x400 bytes, 0x13FF is accepted and 0x1400 is replaced by 0x1000.
    if (c.TMSAddr == kNoTmsAddr) {
        c.TMSAddr = addr;
    } else if (c.TMSAddr < addr || c.TMSAddr >= end) {
        HOST_LOG(LOG_ERROR,
                 "Invalid TMSAddr value 0x%08X set by user for board %u, must be in [0x%08X;0x%08X), set to "
                 "0x%08X\n",
                 c.TMSAddr, b, addr, static_cast<uint32_t>(end), addr);
        c.TMSAddr = addr;
    }
    // The test area starts at TMSAddr. Without a size of the user's it is the rest of the
    // buffer from there (the whole buffer would run past its end); a size of the user's that
    // runs past it is cut with a report.
    uint32_t room = size - (c.TMSAddr - addr);
    if (c.BufSize == 0) {
        c.BufSize = room;
    } else if (c.BufSize > room) {
        HOST_LOG(LOG_ERROR,
                 "Invalid BufSize value %u set by user for board %u, must be in [4;%u], set to %u\n",
                 c.BufSize, b, room, room);
        c.BufSize = room;
    }
    // Set after the area has been settled; the early returns above leave the board without it.
    rt.State |= BOARD_BUFFER;
    HOST_LOG(LOG_INFO, "Success get buffer of board %u: Addr=0x%08X,Size=0x%08X\n", b, addr, size);
    return true;
}

// Prepares the L2 test: resets the board and describes its L2 memory as the buffer. A refused or
// timed-out reset is logged and the area is set up nevertheless; a stop leaves before that.
bool SetUpL2Buffer(HostState& host, uint32_t b) {
    BoardConfig& c = host.options.boards[b];
    BoardRuntime& rt = host.boards[b];
    uint32_t zero = 0;
    RequestResult r = RequestAndWait(host, b, VEXOIOCTL_RESET, &zero, sizeof zero, kResetTimeoutMs);
    switch (r.outcome) {
        case RequestOutcome::Stopped:
            return false;
        case RequestOutcome::Refused:
            HOST_LOG(LOG_ERROR, "Can't reset board %u (index=%u), VEXOIOCTL_RESET return %u (0x%08X)\n", b,
                     c.Index, r.returned, r.returned);
            break;
        case RequestOutcome::TimedOut:
            HOST_LOG(LOG_ERROR, "Timeout of reset PCI board %u (index=%u)\n", b, c.Index);
            break;
        case RequestOutcome::Completed:
            HOST_LOG(LOG_INFO, "Success reset board %u (index=%u)\n", b, c.Index);
            break;
    }
    constexpr uint32_t kL2Size = 0x40000;
    // No request asks for this buffer. The host fills in itself the fields that GETBUFFER would
    // have filled for the exchange buffer.
    rt.BufferAddr = 0;
    rt.BufferSize = kL2Size;
    // Without an address the area starts at 0 and covers all 0x40000 bytes; with TMSAddr 0x10000
    // and no size of the user's it gets 0x30000.
    if (c.TMSAddr == kNoTmsAddr) c.TMSAddr = 0;
    // As in the exchange buffer: without a size of the user's the area is the rest of L2 from
    // TMSAddr (a TMSAddr outside L2 is the user's to answer for).
    if (c.BufSize == 0) c.BufSize = c.TMSAddr < kL2Size ? kL2Size - c.TMSAddr : kL2Size;
    rt.State |= BOARD_BUFFER;
    HOST_LOG(LOG_INFO, "Set buffer of board %u: Addr=0x%08X,Size=0x%08X\n", b, 0u, kL2Size);
    return true;
}

}  // namespace

// Clears a signal left on a board's event, so that the first wait does not wake for it, and then
// marks the event as created. It has no way to fail and returns 0.
int CreateCompleteEvents(HostState& host) {
    for (uint32_t b = 0; b < host.BoardCount(); ++b) {
        host.boards[b].CompleteEvent.Reset();
        host.boards[b].eventCreated = true;
    }
    return 0;
}

// Loads the library, finds its entry point and has it create its objects. The return value tells
// the steps apart: 4 for the load, 5 for the symbol, 6 for the creation.
int BindLibrary(HostState& host) {
    const std::string& path = host.options.global.FileDLL;
    host.library = platform::Module::Load(path);
    if (!host.library.IsLoaded()) {
        HOST_LOG(LOG_ERROR, "Can't LoadLibrary('%s'), stop executing\n", path.c_str());
        return 4;
    }
    host.VEXOIOCtl = reinterpret_cast<PFN_VEXOIOCtl>(host.library.Symbol("VEXOIOCtl"));
    if (!host.VEXOIOCtl) {
        HOST_LOG(LOG_ERROR, "Can't find funcion GetProcAddress('%s') in '%s', stop executing\n", "VEXOIOCtl",
                 path.c_str());
        return 5;
    }
    // The version packs four fields: 0x12030004 is logged as 1.2.03.0004. Failing to get it is
    // only a warning, and binding goes on.
    uint32_t version = 0;
    uint32_t written = 0;
    if (host.VEXOIOCtl(VEXO_BOARD_LIBRARY, VEXOIOCTL_GET_VERSION, nullptr, 0, &version, sizeof version,
                       &written) != 0)
        HOST_LOG(LOG_WARN, "Can't get version from '%s'\n", path.c_str());
    else
        HOST_LOG(LOG_INFO, "VEXO version of '%s' is %01X.%01X.%02X.%04X\n", path.c_str(), version >> 28,
                 (version >> 24) & 0xF, (version >> 16) & 0xFF, version & 0xFFFF);

    // The input of CREATE is the address of this variable, so the library receives a pointer to
    // the function pointer. After that it has a way to call LibraryCallback.
    PFN_VEXOCallback callback = &LibraryCallback;
    VEXOResult result{};
    uint32_t r = host.VEXOIOCtl(VEXO_BOARD_LIBRARY, VEXOIOCTL_CREATE, &callback, sizeof callback, &result,
                                sizeof result, &written);
    if (r != 0) {
        HOST_LOG(LOG_ERROR,
                 "Can't create DLL objects by VEXOIOCTL_CREATE return %u (0x%04X), stop executing\n", r, r);
        LogVEXOResult(result);
        return 6;
    }
    // Stays unset on the failures above, so it tells whether the library holds objects created for
    // this host.
    host.libraryCreated = true;
    return 0;
}

// Makes an image file when the options ask for one. Incomplete options return 2; an image the
// library could not make is logged but still returns 0.
int MakeImageIfAsked(HostState& host) {
    const GlobalSettings& g = host.options.global;
    if (!g.FileIni && !g.FileBin) return 0;
    // One name without the other cannot describe an image, so nothing is requested.
    if (!g.FileIni || !g.FileBin) {
        HOST_LOG(LOG_ERROR,
                 "Can't create image, always must present '%s' and '%s' options in command string, stop "
                 "executing\n",
                 "makeimage=", "saveimage=");
        return 2;
    }
    HOST_LOG(LOG_INFO, "Creating image '%s' by ini '%s'...\n", g.FileBin, g.FileIni);
    MakeImageRequest request{NameRef(g.FileIni), NameRef(g.FileBin)};
    MakeImageResult result{};
    uint32_t written = 0;
    uint32_t r = host.VEXOIOCtl(VEXO_BOARD_LIBRARY, VEXOIOCTL_MAKE_IMAGE, &request, sizeof request, &result,
                                sizeof result, &written);
    // Checked before the fields of result are used: unless the whole structure was written, error
    // and image say nothing about the outcome.
    if (written != sizeof result) {
        HOST_LOG(LOG_ERROR,
                 "Can't create image '%s', VEXOIOCTL_MAKE_IMAGE return %u (0x%04X), RealOutSize=%u\n",
                 g.FileBin, r, r, written);
    } else if (r != 0 || result.error != 0) {
        const char* name = MakeImageErrorName(result.error);
        HOST_LOG(LOG_ERROR, "Can't create image '%s', VEXOIOCTL_MAKE_IMAGE return %u (0x%04X)\n", g.FileBin,
                 r, r);
        HOST_LOG(LOG_INFO, "  Result=%s\n", name);
        // The position is logged only when both numbers are set, as zero stands for no position.
        if (result.line != 0 && result.position != 0)
            HOST_LOG(LOG_INFO, "  See '%s' line %u at %u\n", name, result.line, result.position);
    } else if (result.image.PFILETYPE == PFILETYPE_NAME) {
        // The name lies in the library's memory; read no further than the size it gave.
        const char* made = static_cast<const char*>(result.image.address);
        // The length goes to the %.*s of the line below, so a name without a closing zero is still
        // printed within its size.
        int len = made ? static_cast<int>(strnlen(made, result.image.size)) : 0;
        HOST_LOG(LOG_INFO, "Success create image '%.*s' by ini '%s'\n", len, made ? made : "", g.FileIni);
    } else if (result.image.PFILETYPE == PFILETYPE_MEMORY) {
        HOST_LOG(LOG_INFO, "Success create image 0x%08" PRIXPTR " (%u bytes) by ini '%s'\n",
                 reinterpret_cast<uintptr_t>(result.image.address), result.image.size, g.FileIni);
    } else {
        HOST_LOG(LOG_ERROR, "Unknown PFILETYPE for success created image by ini '%s'\n", g.FileIni);
    }
    return 0;
}

// Fetches the list of PCI boards that AttachPci checks indexes against and passes it on to the
// extensions. Without PCI boards in the options nothing is asked.
void ReadPciList(HostState& host) {
    if (!host.options.PciInUse) return;
    PciBoardList list{};
    uint32_t written = 0;
    uint32_t r =
        host.VEXOIOCtl(VEXO_BOARD_LIBRARY, VEXOIOCTL_GET_PCI, nullptr, 0, &list, sizeof list, &written);
    // A return value of 0 is not enough; a list of another size would be used partly unfilled.
    if (r != 0 || written != sizeof list) {
        HOST_LOG(LOG_ERROR, "Can't get PCI boards list, VEXOIOCTL_GET_PCI return %u (0x%04X)\n", r, r);
        // An output of exactly this size is taken as an error result that the library put in the
        // place of the list.
        if (written == sizeof(VEXOResult)) LogVEXOResult(&list, sizeof(VEXOResult));
        // Empties the list, so its count of 0 makes AttachPci reject the boards rather than use
        // stale entries.
        host.pciList = PciBoardList{};
        return;
    }
    // The list holds 16 entries: a larger count is taken as 16.
    if (list.count > VEXO_MAX_BOARDS) list.count = VEXO_MAX_BOARDS;
    host.pciList = list;
    HOST_LOG(LOG_INFO, "PCI boards list (%u boards):\n", list.count);
    for (uint32_t i = 0; i < list.count; ++i) {
        const PciBoardInfo& p = list.boards[i];
        HOST_LOG(LOG_INFO,
                 "Board "
                 "%u:Type=0x%02X,IOAddr0=0x%04X,IOSize0=0x%04X,IOAddr1=0x%04X,IOSize1=0x%04X,MemAddr0=0x%04X,"
                 "MemSize0=0x%04X,MemAddr1=0x%04X,MemSize1=0x%04X\n",
                 i, p.Type, p.IOAddr0, p.IOSize0, p.IOAddr1, p.IOSize1, p.MemAddr0, p.MemSize0, p.MemAddr1,
                 p.MemSize1);
    }
    // Sent after the count was limited, so extensions see the same list as the host. A failed
    // request returns earlier and tells them nothing.
    NotifyExtensions(host, 0, VEXOEXTDLLIOCTL_ONPCILIST, &host.pciList, sizeof host.pciList);
}

// Goes through the boards in order. False means a stop, never a failed board; the boards after it
// are then left untouched.
bool AttachAndLoadBoards(HostState& host) {
    for (uint32_t b = 0; b < host.BoardCount(); ++b) {
        const BoardConfig& c = host.Config(b);
        bool goOn = true;
        // A PCI index wins over a network address. A board with neither is passed over and keeps
        // its State without BOARD_SET.
        if (c.Index < kNoIndex)
            goOn = AttachPci(host, b);
        else if (c.IP[0])
            goOn = AttachNet(host, b);
        // A stop may also arrive while no request is waiting, so it is asked for after each board
        // as well.
        if (!goOn || platform::StopRequested()) return false;
    }
    return true;
}

// Gives each board its next step by mode: 0 connects, 1 sets up the exchange buffer, 2 the L2
// buffer. It relies on the State bits left by AttachAndLoadBoards and so has to run after it.
bool ConnectOrSetUpBuffers(HostState& host) {
    for (uint32_t b = 0; b < host.BoardCount(); ++b) {
        const BoardConfig& c = host.Config(b);
        uint32_t state = host.boards[b].State;
        bool goOn = true;
        // Both bits are needed to connect. The buffer branches test just BOARD_LOADED, which on a
        // PCI board is set after BOARD_SET. A network board with a block test mode matches no
        // branch and is left as it is.
        if ((state & BOARD_SET) && (state & BOARD_LOADED) && c.BlockTestMode == 0)
            goOn = Connect(host, b);
        else if (c.Index < kNoIndex && (state & BOARD_LOADED) && c.BlockTestMode == 1)
            goOn = SetUpExchangeBuffer(host, b);
        else if (c.Index < kNoIndex && (state & BOARD_LOADED) && c.BlockTestMode == 2)
            goOn = SetUpL2Buffer(host, b);
        if (!goOn || platform::StopRequested()) return false;
    }
    return true;
}
