/*
 * Carries out the requests made of one board and plays the program that runs on it. Execute passes
 * a request to the step for its code, which checks the attachment, changes the board's state and
 * returns a VEXOResult; Callback packs that into a record for the gate. Messages go another way:
 * Deliver hands the host's to the firmware, Send puts the firmware's into the pump. Advance
 * handles what has fallen due, and NextDeadline tells when that is next. Loading, connecting and
 * memory access need an attached board, and memory_ exists only while that is a PCI board.
 */
#include "board/board.h"

#include "boardsim/sim_codes.h"
#include "common/board_message.h"

namespace boardsim {

namespace {
constexpr uint32_t kLoadFlagZeroSdram = 0x00000002;
constexpr uint32_t kLoadFlagWaitRestart = 0x20000000;

SimTime After(SimTime t, uint32_t ms) {
    return t + std::chrono::milliseconds(ms);
}
}  // namespace

// index also picks the board's entry in bench.boards, so it must be below VEXO_MAX_BOARDS.
Board::Board(uint32_t index, const Bench& bench, CallbackGate& gate, MessagePump& pump, BoardPool& pool,
             FaultBook& faults)
    : index_(index),
      bench_(bench),
      behaviour_(bench.boards[index]),
      gate_(gate),
      pump_(pump),
      pool_(pool),
      faults_(faults),
      clock_(index) {}

// Gives the wait in milliseconds that the request's content calls for. SetNet applies the same
// Answers test, so on an unattached board the address that costs netNoAnswerMs is also the one
// refused with SIMERR_NET_NO_ANSWER.
uint32_t Board::ExtraDelayMs(const Request& r) const {
    switch (r.code) {
        case VEXOIOCTL_LOAD_OUTFILE:
        case VEXOIOCTL_LOAD_IMAGEFILE:
            return (r.loadFlags & kLoadFlagWaitRestart) ? bench_.waitRestartMs : 0;
        case VEXOIOCTL_SET_NET:
            for (const auto& a : bench_.net)
                if (Answers(a, r.net)) return 0;
            return bench_.netNoAnswerMs;
        default:
            return 0;
    }
}

void Board::Report(uint32_t code, const VEXOResult& result, const ResultWords& words) {
    Callback(VEXO_RESULT_CODE(code), result, words);
}

void Board::ReportBoardError(const VEXOResult& result) {
    Callback(VEXOIOCTL_ERROR_FROM_BOARD, result, {});
}

// Lays the five error words at offsets 0 to 16 and the result words from offset 20, so a GETBUFFER
// result with its two words is 28 bytes long. words.count must not exceed kMax, the room in the
// record. The record is a local buffer and gone once Call has returned.
void Board::Callback(uint32_t code, const VEXOResult& result, const ResultWords& words) {
    uint8_t record[sizeof(VEXOResult) + 4 * ResultWords::kMax];
    const uint32_t w[5] = {result.VEXOIOCtlErr, result.VEXOError, result.VEXODriverError, result.WinSockErr,
                           result.WinAPIErr};
    for (size_t i = 0; i < 5; ++i) WriteU32(record + 4 * i, w[i]);
    for (size_t i = 0; i < words.count; ++i) WriteU32(record + sizeof(VEXOResult) + 4 * i, words.value[i]);
    gate_.Call(index_, code, record, static_cast<uint32_t>(sizeof(VEXOResult) + 4 * words.count));
}

VEXOResult Board::Error(uint32_t simError) const {
    VEXOResult r{};
    r.VEXOIOCtlErr = simError;
    return r;
}

// Sends at most one callback for the request itself. There is none when the fault says never, when
// a shutdown cut a test step short, or when the code has no case below.
void Board::Execute(const Request& r, SimTime now) {
    // The words behind the VEXOResult that a code's result carries (zero when it failed).
    ResultWords words;
    // The counts are set before faults and checks, so that a refused or injected result is as long
    // as a good one.
    if (r.code == VEXOIOCTL_GETBUFFER) words.count = 2;
    if (r.code == VEXOIOCTL_GETNUMBER || r.code == VEXOIOCTL_ISHOSTTOCPUINT) words.count = 1;
    // Only value[3] and value[4] are filled for block operations: 20 + 4 * 3 = 32 and 20 + 4 * 4 =
    // 36.
    if (BlockOpOfRequest(r.code)) words.count = 5;  // PerformCount at 32, XorResult at 36
    if (r.code == VEXOIOCTL_VEXOTEST || r.code == VEXOIOCTL_VEXOTEST_BYDRIVER) words.count = 2;

    // These three kinds of fault replace the operation, so the board's state stays as it was: a
    // CONNECT with an injected result opens no link. Faults that only alter data or add error
    // records fall through to the switch.
    if (r.fault) {
        if (r.fault->never) return;
        if (r.fault->hasResult) {
            Report(r.code, r.fault->result, words);
            return;
        }
        if (r.fault->fromBoard) {
            ReportBoardError(r.fault->boardError);
            return;
        }
    }
    VEXOResult result{};
    switch (r.code) {
        case VEXOIOCTL_SET_PCI:
            result = SetPci(r);
            break;
        case VEXOIOCTL_SET_NET:
            result = SetNet(r);
            break;
        case VEXOIOCTL_CLEAR:
            result = Clear();
            break;
        case VEXOIOCTL_LOAD_OUTFILE:
        case VEXOIOCTL_LOAD_IMAGEFILE:
            result = Load(r, now);
            break;
        case VEXOIOCTL_CONNECT:
            result = Connect(now);
            break;
        case VEXOIOCTL_DISCONNECT:
            result = Disconnect();
            break;
        case VEXOIOCTL_RESET:
            result = Reset();
            break;
        case VEXOIOCTL_GETBUFFER:
        case VEXOIOCTL_GETNUMBER:
            // The attachment is checked first because a network board has no memory_ to ask and no
            // valid pciIndex_.
            if (attachment_ == Attachment::None) {
                result = Error(SIMERR_NOT_SET);
            } else if (attachment_ == Attachment::Net) {
                result = Error(SIMERR_NOT_PCI);
            } else if (r.code == VEXOIOCTL_GETBUFFER) {
                words.value[0] = memory_->BufferAddr();
                words.value[1] = memory_->BufferSize();
            } else {
                words.value[0] = bench_.pci[pciIndex_].number;
            }
            break;
        case VEXOIOCTL_READBLOCK:
        case VEXOIOCTL_WRITEBLOCK:
        case VEXOIOCTL_COMPAREBLOCK:
        case VEXOIOCTL_SETBLOCK:
        case VEXOIOCTL_XORBLOCK: {
            // An operation that already ran when it was accepted is only reported here; a second
            // run would act on the memory again.
            BlockOutcome o = r.ranAtOnce ? *r.ranAtOnce : Block(r, r.blockData.data());
            result = o.result;
            words.value[3] = o.perform;
            words.value[4] = o.xorResult;
            break;
        }
        case VEXOIOCTL_VEXOTEST:
        case VEXOIOCTL_VEXOTEST_BYDRIVER: {
            std::optional<VEXOResult> step = TestStep(r, words);
            // No value means that the library is shutting down: the host gets neither a result nor
            // a filled record.
            if (!step) return;
            result = *step;
            break;
        }
        case VEXOIOCTL_ISHOSTTOCPUINT:
        case VEXOIOCTL_SETHOSTTOCPUINT:
            result = HostInterrupt(r, now, words);
            break;
        case VEXOIOCTL_STARTBOARDSINTS:
        // Needs no attached board and so succeeds on any; the switch lies in the pool that the
        // boards share.
        case VEXOIOCTL_STOPBOARDSINTS:
            pool_.SetBoardInts(r.code == VEXOIOCTL_STARTBOARDSINTS);
            break;
        default:
            return;
    }
    Report(r.code, result, words);
    // The firmware speaks on a new link only after the host has heard that it is open.
    if (r.code == VEXOIOCTL_CONNECT) FirmwareLinkUp(now);
}

// Replaces whatever ran before. The state is set before the new Firmware is built, since that gets
// the board itself. A load passes the current time as bootTime, while SetPci passes the stored
// one, so a program found running keeps its age.
void Board::StartProgram(const ProgramInfo& program, SimTime bootTime) {
    firmware_.reset();
    hostIntPending_ = false;
    running_ = true;
    program_ = program;
    bootTime_ = bootTime;
    firmware_ = std::make_unique<Firmware>(*this);
}

// Does not tell the firmware about the link, so callers close the link first.
void Board::StopProgram() {
    firmware_.reset();
    running_ = false;
    hostIntPending_ = false;  // a reset clears the interrupt latch
}

// First half of opening a link. The firmware is not told yet; FirmwareLinkUp does that once the
// host's callback has been made.
void Board::OpenLink() {
    if (!linkUp_) {
        linkUp_ = true;
        firmwareLinkPending_ = true;
    }
}

void Board::FirmwareLinkUp(SimTime now) {
    if (firmwareLinkPending_ && linkUp_ && firmware_) firmware_->LinkUp(now);
    firmwareLinkPending_ = false;
}

// LinkDown runs while linkUp_ is still true, so anything the firmware sends from it still enters
// the pump. Discard therefore comes last.
void Board::CloseLink() {
    firmwareLinkPending_ = false;
    if (linkUp_) {
        if (firmware_) firmware_->LinkDown();
        linkUp_ = false;
    }
    pump_.Discard(index_);
}

VEXOResult Board::SetPci(const Request& r) {
    if (attachment_ != Attachment::None) return Error(SIMERR_ALREADY_SET);
    if (r.pci.Index >= bench_.pci.size()) return Error(SIMERR_INDEX_RANGE);
    const PciBoardSpec& pciBoard = bench_.pci[r.pci.Index];
    // The index and processor checks come before the claim, so a refused request leaves no PCI
    // board claimed.
    if (r.pci.CpuType != pciBoard.cpuType) {
        VEXOResult e = Error(SIMERR_CPU_MISMATCH);
        e.VEXOError = pciBoard.cpuType;  // the processor the board has
        return e;
    }
    PciBoardState state;
    if (!pool_.ClaimPci(r.pci.Index, index_, state)) return Error(SIMERR_IN_USE);
    attachment_ = Attachment::Pci;
    pciIndex_ = r.pci.Index;
    memory_ = std::make_unique<BoardMemory>(pciBoard.bufferAddr, pciBoard.bufferSize);
    if (behaviour_.stuckBit) memory_->SetStuckBit(*behaviour_.stuckBit);
    hostIntPending_ = false;
    // The pool's state tells whether a program was left running by an earlier attachment; if so,
    // CONNECT works without a new load.
    if (state.running) StartProgram(state.program, state.bootTime);
    return {};
}

VEXOResult Board::SetNet(const Request& r) {
    if (attachment_ != Attachment::None) return Error(SIMERR_ALREADY_SET);
    bool answers = false;
    for (const auto& a : bench_.net) answers = answers || Answers(a, r.net);
    if (!answers) {
        VEXOResult e = Error(SIMERR_NET_NO_ANSWER);
        e.WinSockErr = WSA_TIMED_OUT;
        return e;
    }
    if (!pool_.ClaimNet(r.net, index_)) return Error(SIMERR_IN_USE);
    attachment_ = Attachment::Net;
    net_ = r.net;
    memory_.reset();
    // A network board counts as running since the pool's power-on, so it can be connected at once,
    // without a load.
    StartProgram(ProgramInfo{"netboard", 1, 0x00000400, 0, "network"}, pool_.PowerOn());
    return {};
}

VEXOResult Board::Clear() {
    if (attachment_ == Attachment::None) return {};  // nothing attached: nothing to clear
    CloseLink();
    connected_ = false;
    linkLossAt_.reset();
    reconnectAt_.reset();
    // The state must reach the pool before StopProgram sets running_ to false, or the next SET_PCI
    // would find the board without its program.
    if (attachment_ == Attachment::Pci)
        pool_.ReleasePci(pciIndex_, PciBoardState{running_, program_, bootTime_});
    if (attachment_ == Attachment::Net) pool_.ReleaseNet(net_);
    StopProgram();
    memory_.reset();
    attachment_ = Attachment::None;
    hostIntPending_ = false;
    return {};
}

VEXOResult Board::Load(const Request& r, SimTime now) {
    if (attachment_ == Attachment::None) return Error(SIMERR_NOT_SET);
    if (attachment_ == Attachment::Net) return Error(SIMERR_NOT_PCI);
    if (connected_) return Error(SIMERR_CONNECTED);
    const PciBoardSpec& pciBoard = bench_.pci[pciIndex_];
    LoadPlan plan =
        PlanLoad(r.code, r.load, r.loadFlags, pciBoard.cpuType, pciBoard.flashHoldsImage, *memory_);
    const VEXOResult& e = plan.error;
    // Leaving before the fill, the writes and StartProgram keeps the present program running when
    // a load is refused.
    if (e.VEXOIOCtlErr | e.VEXOError | e.VEXODriverError | e.WinSockErr | e.WinAPIErr) return e;
    // Zeroing has to precede the sections, or it would wipe them.
    if (r.loadFlags & kLoadFlagZeroSdram) memory_->Fill(0);
    for (const auto& s : plan.sections)
        memory_->Write(s.address, s.bytes.data(), static_cast<uint32_t>(s.bytes.size()));
    StartProgram(plan.program, now);
    return {};
}

VEXOResult Board::Connect(SimTime now) {
    if (attachment_ == Attachment::None) return Error(SIMERR_NOT_SET);
    if (!running_) return Error(SIMERR_NOT_LOADED);
    // connected_ without linkUp_ means that the link broke and awaits its reconnection. CONNECT
    // then goes on, cancels that deadline and reopens the link right away.
    if (connected_ && linkUp_) return {};
    connected_ = true;
    reconnectAt_.reset();
    OpenLink();
    linkLossAt_.reset();
    // Armed only here and not by the reconnection in Advance, so the link breaks at most once per
    // successful CONNECT.
    if (behaviour_.linkLossAfterMs > 0) linkLossAt_ = After(now, behaviour_.linkLossAfterMs);
    return {};
}

VEXOResult Board::Disconnect() {
    if (attachment_ == Attachment::None) return Error(SIMERR_NOT_SET);
    CloseLink();
    connected_ = false;
    linkLossAt_.reset();
    reconnectAt_.reset();
    return {};
}

VEXOResult Board::Reset() {
    if (attachment_ == Attachment::None) return Error(SIMERR_NOT_SET);
    if (attachment_ == Attachment::Net) return Error(SIMERR_NOT_PCI);
    CloseLink();
    connected_ = false;
    linkLossAt_.reset();
    reconnectAt_.reset();
    // Comes after CloseLink, which still needs firmware_ to announce the loss. With running_
    // false, BlockAccess admits L2 and CONNECT is refused until the next load.
    StopProgram();  // held in reset; L2 stays reachable
    return {};
}

// False when no program runs or the link is down; the message then does not reach the firmware.
bool Board::Deliver(const std::vector<uint8_t>& message, SimTime now) {
    if (!firmware_ || !linkUp_) return false;
    firmware_->Message(now, message.data(), message.size());
    return true;
}

bool Board::Send(std::vector<uint8_t> message) {
    if (!linkUp_) return false;
    if (!gathering_) return pump_.Push(index_, std::move(message));
    // Set even if the push fails; the cost is at most one needless wake-up.
    gathered_ = true;
    return pump_.Push(index_, std::move(message), false);
}

namespace {

// An empty value means no deadline, so the other one wins; two empty values give an empty result.
std::optional<SimTime> Earlier(const std::optional<SimTime>& a, const std::optional<SimTime>& b) {
    if (!a) return b;
    if (!b) return a;
    return *a < *b ? a : b;
}

}  // namespace

std::optional<SimTime> Board::NextDeadline() const {
    return Earlier(NextLinkDeadline(), NextFirmwareDeadline());
}

// At most one of the two is set: Connect clears the reconnection before arming the loss, and
// Advance clears the loss before arming the reconnection.
std::optional<SimTime> Board::NextLinkDeadline() const {
    return Earlier(linkLossAt_, reconnectAt_);
}

std::optional<SimTime> Board::NextFirmwareDeadline() const {
    return firmware_ ? firmware_->NextDeadline() : std::nullopt;
}

void Board::Advance(SimTime now) {
    if (linkLossAt_ && *linkLossAt_ <= now) {
        linkLossAt_.reset();
        CloseLink();
        // Counts from this tick, not from the due time: with a loss due at 200 ms, a tick at 203
        // and reconnectAfterMs 50, the link returns from 253 on. With 0 it returns within this
        // same call.
        reconnectAt_ = After(now, behaviour_.reconnectAfterMs);
        VEXOResult lost = Error(SIMERR_LINK_LOST);
        // The kind of attachment decides which word carries the cause: the driver error for PCI,
        // the socket error for a network board.
        if (attachment_ == Attachment::Pci) lost.VEXODriverError = DRIVER_LINK_DOWN;
        if (attachment_ == Attachment::Net) lost.WinSockErr = WSA_CONNECTION_RESET;
        Report(VEXOIOCTL_DISCONNECT, lost);
    }
    if (reconnectAt_ && *reconnectAt_ <= now) {
        reconnectAt_.reset();
        // connected_ stays true through a link loss, which marks the link as still wanted by the
        // host.
        if (connected_ && running_) {
            OpenLink();
            Report(VEXOIOCTL_CONNECT, {});
            FirmwareLinkUp(now);
        }
    }
    if (AdvanceFirmware(now)) pump_.Wake(index_);
}

// Returns true when messages were gathered. The wake-up is left to the caller, who must call
// pump_.Wake then, as Advance does.
bool Board::AdvanceFirmware(SimTime now) {
    if (!firmware_) return false;
    // The messages of one pass (all channels whose frames fell due by this tick) wake the pump
    // once, after the last of them.
    gathering_ = true;
    gathered_ = false;
    firmware_->Advance(now);
    gathering_ = false;
    return gathered_;
}

void Board::ClearHostInterrupt() {
    // The exchange counts a clear only if an interrupt was pending. Two raises before one clear
    // thus give 2 raised and 1 cleared.
    if (hostIntPending_.exchange(false)) ++hostIntsCleared_;
}

// Decides whether a block request or test step may touch the range; callers must ask before using
// memory_, which is null without a PCI board. The exchange buffer is open at any time, L2 only
// while no program runs. VEXOError holds the refused address, which can be 0, so VEXOIOCtlErr is
// what marks the failure.
VEXOResult Board::BlockAccess(uint32_t address, uint32_t size) const {
    if (attachment_ == Attachment::None) return Error(SIMERR_NOT_SET);
    if (attachment_ == Attachment::Net) return Error(SIMERR_NOT_PCI);
    VEXOResult e{};
    switch (memory_->RegionOf(address, size)) {
        case MemoryRegion::None:
            e = Error(SIMERR_BLOCK_RANGE);
            e.VEXOError = address;
            break;
        case MemoryRegion::L2:
            if (running_) {
                e = Error(SIMERR_L2_RUNNING);
                e.VEXOError = address;
            }
            break;
        case MemoryRegion::Buffer:
            break;
    }
    return e;
}

namespace {

bool AnyError(const VEXOResult& r) {
    return (r.VEXOIOCtlErr | r.VEXOError | r.VEXODriverError | r.WinSockErr | r.WinAPIErr) != 0;
}

// The board's memory as a driver-side step sees it: the test area, the bench's data faults
// (taken per operation) and the PerformCount of each operation.
class MemoryTarget : public StepTarget {
  public:
    MemoryTarget(BoardMemory& memory, FaultBook& faults, PerformClock& clock,
                 const std::atomic<bool>& stopping, uint32_t board, uint32_t address, uint32_t size,
                 bool byDriver)
        : memory_(memory),
          faults_(faults),
          clock_(clock),
          stopping_(stopping),
          board_(board),
          address_(address),
          size_(size),
          byDriver_(byDriver) {}

    BlockOutcome Operate(BlockOp op, const uint8_t* source, uint8_t* destination) override {
        uint32_t code = RequestOf(op);
        // Looks before taking: a fault of another kind under the same request code is not taken by
        // a step's operation, which then runs without a fault.
        const FaultSpec* f = faults_.Find(board_, code);
        f = f && f->DataFault() ? faults_.Take(board_, code) : nullptr;
        BlockOutcome o = RunBlockOperation(op, memory_, address_, size_, source, destination, f);
        o.perform = clock_.Count(op, size_, byDriver_);
        return o;
    }
    void ReadArea(uint8_t* destination) override { memory_.Read(address_, destination, size_); }
    bool Stopping() const override { return stopping_.load(); }

  private:
    BoardMemory& memory_;
    FaultBook& faults_;
    PerformClock& clock_;
    const std::atomic<bool>& stopping_;
    uint32_t board_, address_, size_;
    bool byDriver_;
};

}  // namespace

BlockOutcome Board::Block(const Request& r, const uint8_t* source) {
    BlockOutcome o;
    o.result = BlockAccess(r.blockAddress, r.blockSize);
    if (AnyError(o.result)) return o;
    BlockOp op = *BlockOpOfRequest(r.code);
    // COMPARE and XOR pass no destination, so they work straight on the board's memory without a
    // copy.
    uint8_t* destination = op == BlockOp::Read ? static_cast<uint8_t*>(r.readDestination) : nullptr;
    o = RunBlockOperation(op, *memory_, r.blockAddress, r.blockSize, source, destination, r.fault);
    o.perform = clock_.Count(op, r.blockSize, false);
    return o;
}

// Runs the step and writes its outputs into r.record, which must still be valid at this point. A
// step that found errors still reports its error and iteration counts; only a range refused by
// BlockAccess leaves them at 0.
std::optional<VEXOResult> Board::TestStep(const Request& r, ResultWords& words) {
    VEXOResult result = BlockAccess(r.test.address, r.test.bufSize);
    if (AnyError(result)) return result;
    MemoryTarget target(*memory_, faults_, clock_, stopping_, index_, r.test.address, r.test.bufSize,
                        r.code == VEXOIOCTL_VEXOTEST_BYDRIVER);
    static const std::vector<InjectedRecord> kNone;
    TestStepOutputs out = RunTestStep(r.test, target, r.fault ? r.fault->records : kNone);
    if (out.stopped) return std::nullopt;
    WriteStepOutputs(out, r.test.bufSize, *r.record);
    // VEXOIOCtlErr stays 0 here: the request was carried out, and only the test found errors.
    if (out.errors != 0) result.VEXOError = BLOCKERR_TEST_ERRORS;
    words.value[0] = out.errors;
    words.value[1] = out.iterationsRun;
    return result;
}

VEXOResult Board::HostInterrupt(const Request& r, SimTime now, ResultWords& words) {
    if (attachment_ == Attachment::None) return Error(SIMERR_NOT_SET);
    if (attachment_ == Attachment::Net) return Error(SIMERR_NOT_PCI);
    if (r.code == VEXOIOCTL_ISHOSTTOCPUINT) {
        words.value[0] = hostIntPending_ ? 1u : 0u;
        return {};
    }
    // Set before the firmware hears of it, so that a clear made during the call is not
    // overwritten. Without firmware the interrupt stays pending until a program starts or stops,
    // or the board is cleared.
    hostIntPending_ = true;
    ++hostIntsRaised_;
    if (firmware_) firmware_->HostInterrupt(now);
    return {};
}

}  // namespace boardsim
