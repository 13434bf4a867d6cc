#include "library/library.h"

#include <cstring>

#include "boardsim/sim_codes.h"
#include "common/board_message.h"
#include "files/image_maker.h"
#include "library/request_names.h"
#include "tirm/tirm_inspection.h"

namespace boardsim {

namespace {

// A load with any bit set outside 0xE000001F is refused.
constexpr uint32_t kKnownLoadFlags = 0x0000001F | 0x20000000 | 0x40000000 | 0x80000000;
constexpr uint32_t kMaxMemoryLoad = 64 * 1024 * 1024;
// A block request larger than any memory of a board (the largest exchange buffer a bench allows).
constexpr uint32_t kMaxBlockSize = 0x10000000;

// The text of a zero-terminated argument of at most size bytes; false when it has no
// terminator within them or is empty.
bool TextArgument(const void* address, uint32_t size, std::string& text) {
    // Two bytes are the least that can hold one character and its terminator.
    if (!address || size < 2) return false;
    const char* p = static_cast<const char*>(address);
    const void* zero = std::memchr(p, 0, size);
    if (!zero) return false;
    text.assign(p, static_cast<const char*>(zero));
    return !text.empty();
}

bool NameArgument(const FileRef& f, std::string& name) {
    return f.PFILETYPE == PFILETYPE_NAME && TextArgument(f.address, f.size, name);
}

// Writes the whole record or nothing; with too small a buffer the reported length is 0.
void WriteResult(void* out, uint32_t outSize, uint32_t* realOutSize, const VEXOResult& r) {
    if (out && outSize >= sizeof(VEXOResult)) {
        std::memcpy(out, &r, sizeof r);
        if (realOutSize) *realOutSize = sizeof(VEXOResult);
    } else if (realOutSize) {
        *realOutSize = 0;
    }
}

FifoLimits LimitsOf(const Bench& b) {
    return FifoLimits{b.rxFifoHigh, b.rxFifoLow, b.rxFifoSize};
}

}  // namespace

Library::Library(PFN_VEXOCallback callback, Bench bench)
    : bench_(std::move(bench)),
      gate_(callback),
      pump_(gate_, LimitsOf(bench_),
            bench_.deliveryPerBoard ? DeliveryThreads::OnePerBoard : DeliveryThreads::OneForAll),
      pool_(bench_, SimClock::now()),
      faults_(bench_) {
    for (uint32_t b = 0; b < VEXO_MAX_BOARDS; ++b) {
        runners_[b] = std::make_unique<BoardRunner>(b, bench_, gate_, pump_, pool_, faults_, deadlines_);
        deadlines_.Attach(b, runners_[b].get());
    }
    pump_.Start();
}

void Library::Shutdown() {
    std::lock_guard<std::mutex> g(shutdownMutex_);
    closing_ = true;
    // No pass runs on a board after this: the passes hold boards that are stopped below.
    deadlines_.Stop();
    // The deliveries first: a board thread waiting to report then gets its board's turn at once.
    pump_.Stop();
    for (auto& r : runners_)
        if (r) r->Stop();
}

bool Library::OnOwnThread() {
    if (pump_.OnOwnThread() || deadlines_.OnOwnThread()) return true;
    for (auto& r : runners_)
        if (r && r->OnOwnThread()) return true;
    return false;
}

uint32_t Library::Handle(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out,
                         uint32_t outSize, uint32_t* realOutSize) {
    if (closing_) return RET_NO_OBJECT;
    // These two codes are the simulator's own and are picked out before the sorting by kind. They
    // skip its check of the board number, so each handler has to do its own.
    if (code == VEXOSIM_IOCTL_GET_STATS) return Stats(board, out, outSize, realOutSize);
    if (code == VEXOSIM_IOCTL_GET_TIRM_CHANNEL)
        return InspectTirmChannel(bench_.tirm, pool_.TirmRoms(), board, in, inSize, out, outSize,
                                  realOutSize);
    switch (KindOfRequest(code)) {
        case RequestKind::Library:
            if (board != VEXO_BOARD_LIBRARY) return RET_BAD_ARGUMENTS;
            if (code == VEXOIOCTL_GET_PCI) return GetPci(out, outSize, realOutSize);
            if (code == VEXOIOCTL_MAKE_IMAGE) return MakeImage(in, inSize, out, outSize, realOutSize);
            return RET_WRONG_STATE;  // CREATE, DESTROY and GET_VERSION are served before
        case RequestKind::BoardAsync:
            // The check guards the index into runners_ and must stay ahead of Submit, which does
            // not repeat it. The library's own board number is refused here too.
            if (board >= VEXO_MAX_BOARDS) return RET_NO_ROOM;
            return Submit(board, code, in, inSize);
        case RequestKind::BoardSync:
            if (board >= VEXO_MAX_BOARDS) return RET_NO_ROOM;
            if (code == VEXOIOCTL_ALLOC_MES_TO_BOARD)
                return AllocToBoard(board, in, inSize, out, outSize, realOutSize);
            return SendToBoard(board, in, inSize);
        case RequestKind::NotSupported:
        case RequestKind::Unknown:
            break;
    }
    return RET_NOT_SUPPORTED;
}

uint32_t Library::GetPci(void* out, uint32_t outSize, uint32_t* realOutSize) {
    if (realOutSize) *realOutSize = 0;
    if (!out) return RET_BAD_ARGUMENTS;
    // The fault is taken before the size check, so it shows even to a caller whose buffer is too
    // small for the list.
    if (const FaultSpec* f = faults_.Take(VEXO_BOARD_LIBRARY, VEXOIOCTL_GET_PCI)) {
        VEXOResult r{};
        r.VEXOIOCtlErr = SIMERR_PCI_DRIVER;
        r.VEXODriverError = DRIVER_NOT_AVAILABLE;
        WriteResult(out, outSize, realOutSize, r);
        return f->refuseCode;
    }
    // A buffer too small for the list may still hold a VEXOResult, and then carries the reason as
    // well as the return code.
    if (outSize < sizeof(PciBoardList)) {
        VEXOResult r{};
        r.VEXOIOCtlErr = RET_NO_ROOM;
        WriteResult(out, outSize, realOutSize, r);
        return RET_NO_ROOM;
    }
    PciBoardList list{};
    list.count = static_cast<uint32_t>(bench_.pci.size());
    for (size_t i = 0; i < bench_.pci.size(); ++i) list.boards[i] = bench_.pci[i].info;
    std::memcpy(out, &list, sizeof list);
    if (realOutSize) *realOutSize = sizeof list;
    return RET_OK;
}

// Returns RET_OK even when the image could not be made: the return value covers only the
// arguments, and the outcome is in result.error with its line and position.
uint32_t Library::MakeImage(void* in, uint32_t inSize, void* out, uint32_t outSize, uint32_t* realOutSize) {
    if (realOutSize) *realOutSize = 0;
    if (!in || inSize != sizeof(MakeImageRequest) || !out || outSize < sizeof(MakeImageResult))
        return RET_BAD_ARGUMENTS;
    MakeImageRequest request;
    std::memcpy(&request, in, sizeof request);
    std::string iniPath, imagePath;
    if (!NameArgument(request.ini, iniPath) || !NameArgument(request.image, imagePath))
        return RET_BAD_ARGUMENTS;

    // The qualifier is needed because the member of the same name hides the free function.
    MakeImageOutcome outcome = boardsim::MakeImage(iniPath, imagePath);
    MakeImageResult result{};
    result.error = outcome.error;
    result.line = outcome.line;
    result.position = outcome.position;
    if (outcome.error == MAKEIMAGEERR_OK) {
        std::lock_guard<std::mutex> g(imageMutex_);
        madeImageName_ = imagePath;
        result.image.PFILETYPE = PFILETYPE_NAME;
        // The host gets a pointer into madeImageName_, so the name has to live in the member and
        // not in the local string. It stays valid until the next successful call replaces it. The
        // size counts the terminator: "a.img" gives 6.
        result.image.address = madeImageName_.c_str();
        result.image.size = static_cast<uint32_t>(madeImageName_.size() + 1);
    }
    std::memcpy(out, &result, sizeof result);
    if (realOutSize) *realOutSize = sizeof result;
    return RET_OK;
}

// Builds the request in three steps: check and copy the input, ask for a fault, post to the
// runner. The input is copied because the runner may use the request after the host's call has
// returned.
uint32_t Library::Submit(uint32_t board, uint32_t code, void* in, uint32_t inSize) {
    Request r;
    const uint8_t* blockSource = nullptr;
    r.code = code;
    switch (code) {
        case VEXOIOCTL_SET_PCI:
            if (!in || inSize != sizeof(SetPciRequest)) return RET_BAD_ARGUMENTS;
            // Copied with memcpy, as the host's pointer need not be aligned for the structure.
            std::memcpy(&r.pci, in, sizeof r.pci);
            if (r.pci.CpuType < 1 || r.pci.CpuType > 3) return RET_BAD_ARGUMENTS;
            break;
        case VEXOIOCTL_SET_NET: {
            std::string text;
            if (!TextArgument(in, inSize, text)) return RET_BAD_ARGUMENTS;
            auto address = ParseNetAddress(text);
            if (!address) return RET_BAD_ARGUMENTS;
            r.net = *address;
            break;
        }
        case VEXOIOCTL_LOAD_OUTFILE:
        case VEXOIOCTL_LOAD_IMAGEFILE: {
            if (!in || inSize != sizeof(LoadRequest)) return RET_BAD_ARGUMENTS;
            LoadRequest load;
            std::memcpy(&load, in, sizeof load);
            // Refuses unknown flags outright instead of ignoring them.
            if (load.LoadFlags & ~kKnownLoadFlags) return RET_BAD_ARGUMENTS;
            r.loadFlags = load.LoadFlags;
            if (load.file.PFILETYPE == PFILETYPE_NAME) {
                r.load.kind = LoadSource::Kind::File;
                if (!NameArgument(load.file, r.load.path)) return RET_BAD_ARGUMENTS;
            } else if (load.file.PFILETYPE == PFILETYPE_MEMORY) {
                // No address and no size together ask for a start from flash. Only one of them
                // missing, such as a null address with size 100, is an error.
                if (!load.file.address && load.file.size == 0) {
                    r.load.kind = LoadSource::Kind::Flash;
                } else if (load.file.address && load.file.size > 0 && load.file.size <= kMaxMemoryLoad) {
                    r.load.kind = LoadSource::Kind::Memory;
                    // Takes a copy, so the host may free its buffer once the call returns.
                    r.load.bytes.assign(static_cast<const char*>(load.file.address), load.file.size);
                } else {
                    return RET_BAD_ARGUMENTS;
                }
            } else {
                return RET_BAD_ARGUMENTS;
            }
            break;
        }
        case VEXOIOCTL_RESET: {
            uint32_t value = 1;
            if (!in || inSize != sizeof value) return RET_BAD_ARGUMENTS;
            std::memcpy(&value, in, sizeof value);
            // The input is one 32-bit word and only the value 0 is accepted.
            if (value != 0) return RET_BAD_ARGUMENTS;
            break;
        }
        case VEXOIOCTL_READBLOCK:
        case VEXOIOCTL_WRITEBLOCK:
        case VEXOIOCTL_COMPAREBLOCK:
        case VEXOIOCTL_SETBLOCK:
        case VEXOIOCTL_XORBLOCK:
        case VEXOIOCTL_VEXOTEST:
        case VEXOIOCTL_VEXOTEST_BYDRIVER:
        case VEXOIOCTL_STARTBOARDSINTS:
        case VEXOIOCTL_STOPBOARDSINTS:
            if (uint32_t ret = TakeBlockTestInput(board, r, in, inSize, &blockSource); ret != RET_OK)
                return ret;
            break;
        default:
            break;  // CLEAR, CONNECT, DISCONNECT, GETBUFFER, GETNUMBER, the interrupt take no input
    }
    // Asked only after the input has passed, so a malformed request never reaches the fault book.
    // A nonzero refuseCode ends the request here; with 0 the request is still posted and carries
    // the fault along.
    if (const FaultSpec* f = faults_.Take(board, code)) {
        if (f->refuseCode != 0) return f->refuseCode;
        r.fault = f;  // the bench outlives the requests
    }
    // blockSource is still null for a read, whose host buffer travels in r.readDestination
    // instead.
    if (BlockOpOfRequest(code)) return runners_[board]->PostBlock(std::move(r), blockSource);
    return runners_[board]->Post(std::move(r));
}

uint32_t Library::TakeBlockTestInput(uint32_t board, Request& r, void* in, uint32_t inSize,
                                     const uint8_t** source) {
    if (r.code == VEXOIOCTL_STARTBOARDSINTS || r.code == VEXOIOCTL_STOPBOARDSINTS)
        return board == 0 ? RET_OK : RET_BAD_ARGUMENTS;  // the boards' interrupts are asked of board 0
    // The input is a pointer to the record, not the record itself, hence the size of a pointer and
    // the second null check.
    if (r.code == VEXOIOCTL_VEXOTEST || r.code == VEXOIOCTL_VEXOTEST_BYDRIVER) {
        if (!in || inSize != sizeof(void*)) return RET_BAD_ARGUMENTS;
        void* address = nullptr;
        std::memcpy(&address, in, sizeof address);
        if (!address) return RET_BAD_ARGUMENTS;
        auto* record = static_cast<VEXOTestRequest*>(address);
        TestStepInputs& t = r.test;
        t.flags = record->TestFlags;
        t.iterations = record->iterations;
        t.address = record->boardAddress;
        // The size is read from the record once; the check and the copy below both use this value,
        // so they agree even if the host changes the record meanwhile.
        t.bufSize = record->BufSize;
        t.pause = record->pauseOrErrorCount;
        // Must precede the copy, as bufSize decides how many bytes are read from writeData.
        if (t.bufSize == 0 || t.bufSize > VEXOTEST_MAX_BUFFER) return RET_BAD_ARGUMENTS;
        // Starts from the runner's spare vector so that assign can reuse its capacity.
        t.writeData = runners_[board]->SpareBuffer();
        t.writeData.assign(record->writeData, record->writeData + t.bufSize);
        // Only the address is kept, so the host's record must stay valid for as long as the
        // request uses it.
        r.record = record;
        return RET_OK;
    }
    if (!in || inSize != sizeof(BlockRequest)) return RET_BAD_ARGUMENTS;
    BlockRequest block;
    std::memcpy(&block, in, sizeof block);
    // Sizes from 1 to 0x10000000 bytes pass. The data itself is not touched here.
    if (!block.hostBuffer || block.size == 0 || block.size > kMaxBlockSize) return RET_BAD_ARGUMENTS;
    r.blockAddress = block.boardAddress;
    r.blockSize = block.size;
    // The same field serves both directions: a read fills the host's buffer, the other operations
    // take their data from it.
    if (r.code == VEXOIOCTL_READBLOCK)
        r.readDestination = block.hostBuffer;
    else
        *source = static_cast<const uint8_t*>(block.hostBuffer);
    return RET_OK;
}

// Hands out a buffer that the host fills and returns through SendToBoard. The size must be from 1
// to the bench's maxMessageToBoard.
uint32_t Library::AllocToBoard(uint32_t board, void* in, uint32_t inSize, void* out, uint32_t outSize,
                               uint32_t* realOutSize) {
    if (realOutSize) *realOutSize = 0;
    if (!in || inSize != sizeof(uint32_t) || !out || outSize < sizeof(void*)) return RET_BAD_ARGUMENTS;
    void* none = nullptr;
    // Stored first, so every refusal below leaves the host a null pointer and not an old value.
    std::memcpy(out, &none, sizeof none);
    uint32_t size;
    std::memcpy(&size, in, sizeof size);
    if (size == 0 || size > bench_.maxMessageToBoard) return RET_BAD_ARGUMENTS;
    // Comes before the link check, so a fault can show on a board that is not connected.
    if (const FaultSpec* f = faults_.Take(board, VEXOIOCTL_ALLOC_MES_TO_BOARD)) return f->refuseCode;
    BoardRunner& runner = *runners_[board];
    if (!runner.LinkUp()) return RET_WRONG_STATE;
    // Counts buffers the host still holds as well as messages already sent but waiting. With a
    // txQueue of 8, 5 held and 3 waiting refuse the next one.
    if (tx_.Outstanding(board) + runner.MessagesWaiting() >= bench_.txQueue) return RET_NO_ROOM;
    void* buffer = tx_.Allocate(board, size);
    std::memcpy(out, &buffer, sizeof buffer);
    if (realOutSize) *realOutSize = sizeof buffer;
    return RET_OK;
}

uint32_t Library::SendToBoard(uint32_t board, void* in, uint32_t inSize) {
    if (!in || inSize != sizeof(void*)) return RET_BAD_ARGUMENTS;
    void* address;
    std::memcpy(&address, in, sizeof address);
    std::vector<uint8_t> message;
    // Take checks the address against the buffers handed out for this board and moves the bytes
    // into message. It runs before the fault and link checks, so a refusal by either still uses up
    // the buffer, and another try needs a new AllocToBoard.
    if (!tx_.Take(board, address, message)) return RET_BAD_ARGUMENTS;
    // From here on the buffer is ours again, whatever the outcome.
    if (const FaultSpec* f = faults_.Take(board, VEXOIOCTL_SEND_MES_TO_BOARD)) return f->refuseCode;
    BoardRunner& runner = *runners_[board];
    if (!runner.LinkUp()) return RET_WRONG_STATE;
    return runner.PostMessage(std::move(message));
}

uint32_t Library::Stats(uint32_t board, void* out, uint32_t outSize, uint32_t* realOutSize) {
    if (realOutSize) *realOutSize = 0;
    if (board >= VEXO_MAX_BOARDS) return RET_NO_ROOM;
    if (!out || outSize < sizeof(SimBoardStats)) return RET_BAD_ARGUMENTS;
    SimBoardStats s{};
    pump_.AddStats(board, s);
    s.txBuffersOutstanding = static_cast<uint32_t>(tx_.Outstanding(board));
    s.txMessagesReceived = runners_[board]->MessagesReceived();
    s.lastReceivedNs = runners_[board]->LastReceivedNs();
    const Board& state = runners_[board]->State();
    s.hostIntsRaised = state.HostIntsRaised();
    s.hostIntsCleared = state.HostIntsCleared();
    s.hostIntPending = state.HostIntPending() ? 1 : 0;
    s.boardIntsStarted = pool_.BoardInts() ? 1 : 0;
    s.blockOpsAtOnce = runners_[board]->BlockOpsAtOnce();
    s.boardThreadSleeps = runners_[board]->Sleeps();
    s.passesOnDeadlineThread = deadlines_.PassesOf(board);
    s.deadlineThreadSleeps = deadlines_.Sleeps();
    std::memcpy(out, &s, sizeof s);
    if (realOutSize) *realOutSize = sizeof s;
    return RET_OK;
}

}  // namespace boardsim
