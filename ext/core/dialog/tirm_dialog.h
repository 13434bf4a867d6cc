#pragma once
// CTIRMDlg: the calibration dialog's model and procedures, without any screen. It learns the
// boards, their TIRM mezzanines and channels from the boards' resource maps, keeps them as a
// checked tree, talks to the channels (TIRM commands and replies), calibrates them, records
// oscillograms and keeps the ROM image. It reaches the screen only through DialogView and is
// driven by the view's handlers, all on the dialog thread; PostBoardMessage alone runs on the
// host's callback thread.
//
// Where the parts live:
//   tirm_dialog.cpp          construction, intake (PostBoardMessage), dispatch, resource-map request
//   resource_map.cpp         OnResourceMap: building and rebuilding the tree
//   channel_tree.cpp         items, walks, removal, FindChannelItem
//   check_logic.cpp          check boxes and their states
//   item_look.cpp            item texts, text colours, status texts and colours
//   dialog_settings.cpp      first show and close: the settings file
//   tirm_protocol.cpp        SendTirmCommand, OnTirmMessage
//   calibration_procedure.cpp  the buttons, StartCalibrationStep, timers, erase
//   channel_activity.cpp     what a channel does: its timer, stream end, ROM write and counts
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "analysis/calibration_reference.h"
#include "calibration/calibration_run.h"
#include "calibration/channel_transitions.h"
#include "files/rom_image.h"
#include "common/ext_ioctl.h"
#include "common/message_ring_queue.h"
#include "dialog/dialog_clock.h"
#include "dialog/dialog_poster.h"
#include "dialog/dialog_view.h"
#include "live_view/signal_views.h"
#include "calibration/step_progress.h"
#include "dialog/tree_node.h"

// What the dialog is given by its owner.
struct DialogServices {
    PFN_AppIOCtl pAppIOCtl = nullptr;  // sends messages to boards; may be null
    DialogView* view = nullptr;        // the screen, used on the dialog thread only
    DialogPoster* poster = nullptr;    // wakes the dialog thread from the callback thread
    DialogClock* clock = nullptr;      // pauses and local time; null: the system clock
    std::string iniPath;               // the settings file, section "Options"
    std::string filesDirectory;        // where "tirm.rom", "calibrated" and oscillograms go; empty: the
                                       // current directory
    // Bytes of the inbound queue; 0: kInboundQueueBytes.
    size_t inboundQueueBytes = 0;
    // Whether the boards' resource maps have been requested: once per process, never cleared, so
    // a dialog created again after DESTROY does not ask again. Null: the module's own flag.
    std::atomic<bool>* resourceMapRequested = nullptr;
};

struct OscContext;

// The frames of a DATA reply: frameBytes apart, the first streams words of each stored.
struct DataFrames {
    const uint8_t* bytes;
    uint32_t frameBytes;
    uint32_t streams;
    uint32_t count;
};
// Stores frames first.. into the channel's block from its loaded position while the block has
// room, and advances loaded; returns how many it stored.
uint32_t StoreFrames(ChannelRecord& channel, const DataFrames& frames, uint32_t first);

// Text and colour of a channel's status strip.
struct ChannelStatus {
    std::string text;
    Colour colour;
};

// The inbound queue holds about a second of the fastest streams a bench can send (512 channels
// at 4,000 frames a second each, in messages of 10 to 50 frames: about 17 MB a second), so that
// the dialog thread may stop for a while (opening 2,048 files, a busy machine) without a loss.
constexpr size_t kInboundQueueBytes = size_t{16} << 20;
// Messages one drain handles before it lets the dialog's other events (paints, timers, buttons)
// run; it posts itself again for the rest.
constexpr uint32_t kDrainBatch = 4096;
// The same after this long: some replies cost a file replacement each (a ROM record), and a
// drain of many of them would hold the dialog for longer than its events may wait.
constexpr uint64_t kDrainBudgetMs = 10;

// Timer id of a channel: board index * 65536 + channel address + 1.
constexpr uint32_t ChannelTimerId(uint32_t board, uint32_t address) {
    return board * 65536u + address + 1u;
}
// The step line's countdown: far past every channel's id.
constexpr uint32_t kStepLineTimerId = 0x7FFF0001;

// --- The tree's ROM reads and the intake's wake-ups ---
// Each board's ROM reads keep this distance on a timer of the board's own (started by every
// read), so that boards read side by side and the dialog thread never waits.
constexpr uint32_t kRomReadSpacingMs = 70;
// The timer runs a little longer: a view's timers may fire up to 5 % early (Qt's coarse ones).
constexpr uint32_t kRomReadTimerMs = kRomReadSpacingMs + kRomReadSpacingMs / 14;
constexpr uint32_t kRomReadTimerBase = 0x7FFC0000;  // + board; far past every channel's id
constexpr uint32_t RomReadTimerId(uint32_t board) {
    return kRomReadTimerBase + board;
}
constexpr bool IsRomReadTimer(uint32_t id) {
    return id >= kRomReadTimerBase && id < kRomReadTimerBase + kBoards;
}
// While messages keep coming the dialog thread looks at the queue again this long after each
// drain instead of being woken per message; the intake posts only when no look is due. Short
// enough that no message waits 20 ms for it, also on a view whose timers tick every 15.6 ms.
constexpr uint32_t kDrainAgainMs = 5;
// The line of a complete tree: "ROM records of N channels read in T ms".
std::string TreeReadyLine(uint32_t channels, uint64_t milliseconds);

// The erase question for that many checked channels (erase_question.cpp).
std::string EraseQuestion(uint32_t channels);

class CTIRMDlg {
  public:
    explicit CTIRMDlg(const DialogServices& services);
    ~CTIRMDlg();
    CTIRMDlg(const CTIRMDlg&) = delete;
    CTIRMDlg& operator=(const CTIRMDlg&) = delete;

    // --- Host's callback thread ---
    // Classifies, copies into the inbound queue and posts BoardMessages unless a drain is
    // posted already and has not begun. 0 done, 1 no message or shorter than 12 bytes, 3 queue
    // full (the message's channel is told at the next drain), 5 no queue. claimed may be null.
    int32_t PostBoardMessage(const uint8_t* message, uint32_t length, uint32_t* claimed);
    // The once-per-process resource-map request; a refusal posts ExchangeErrorMessage.
    void SendResMapRequest();

    // --- Dialog thread: handlers the view calls ---
    // A handler that shows a message box lets the view run its event loop, which may deliver
    // further handlers; they run, except that OnBoardMessages does not drain twice at once and
    // OnCloseDlg is held back until the handler that showed the box has returned (ClosePending).
    void OnShowWindow();  // first show: loads the settings
    void OnCloseDlg();    // WM_CLOSEDLG: saves the settings, removes every item, ends the dialog
    // OnCloseDlg came while a message box was open. The view should then end its open boxes
    // (answering with their negative button); the model treats any answer as that one and closes
    // as soon as the handler that asked returns.
    bool ClosePending() const { return closePending_; }
    int OnBoardMessages();      // WM_BOARDMESSAGES: drains the inbound queue; 0
    void ShowExchangeError();   // the message box of a refused resource-map request
    void OnTimer(uint32_t id);  // WM_TIMER: OnCalibrationTimer
    void OnRomReadTimer(uint32_t board);  // a board's ROM-read pace (resource_map.cpp)
    // A click on the tree; onCheckBox: the hit was exactly on the item's check box. Returns
    // true when the click was handled (the view must not toggle the box itself).
    bool OnTreeClick(TreeNode* item, bool onCheckBox);
    // Key-down in the tree (virtual key codes: 'D' is 0x44). The key always goes on to the tree.
    void OnTreeKeyDown(uint32_t virtualKey, bool ctrl, bool shift);
    // The erase of the checked channels' calibration from the tree's menu: the same question
    // as Ctrl+Shift+D.
    void OnEraseCommand();
    void OnCalibrateButton();
    // The live signal view of a filed channel opens and closes (signal_view_dialog.cpp); false:
    // no channel there. The snapshot is what the view draws now.
    bool OpenSignalView(uint32_t board, uint32_t address);
    void CloseSignalView(uint32_t board, uint32_t address);
    SignalSnapshot SignalViewSnapshot(uint32_t board, uint32_t address);
    // The live views' time base (kTimeBasesMs), kept in the settings as "ViewTimeBaseMs".
    unsigned SignalViewTimeBase() const;
    void SetSignalViewTimeBase(unsigned milliseconds);
    void OnOscillogramsButton();
    void OnStopButton();

    // --- Drawing, asked by the view ---
    const std::vector<std::unique_ptr<TreeNode>>& TopLevelItems() const { return topLevel_; }
    // "[3] Плата Тисна-1", "[1] Мезонин TIRM8", "[0] Канал TIRM".
    static std::string ItemText(const ItemRecord& record);
    // Text colour of an item by its record's check state.
    static Colour ItemTextColour(const TreeNode& item);
    // Whether a checked box shows the partial tick: only some of the item's channels are checked.
    // The box's value stays checked; only its look differs.
    static bool ShowsPartialTick(const TreeNode& item);
    static ChannelStatus ChannelStatusOf(const ChannelRecord& channel);

    // --- The model ---
    void OnResourceMap(const uint8_t* message, uint32_t length);
    TreeNode* InsertTreeItem(TreeNode* parent, std::unique_ptr<ItemRecord> record);
    static ItemRecord* GetItemRecord(const TreeNode* item);
    static ChannelRecord* GetChannelRecord(const TreeNode* item);
    TreeNode* FindChannelItem(uint32_t addressWord) const;
    void RedrawItem(TreeNode* item);
    // Children before their parent; the operation may remove the item it is given.
    template <class Operation>
    void WalkSubtree(TreeNode* item, Operation&& operation);
    template <class Operation>
    void WalkAll(Operation&& operation);
    void RemoveItem(TreeNode* item);
    void SetSubtreeCheck(TreeNode* item, bool checked);
    void UpdateCheckState(TreeNode* item);

    // --- Channels (TIRM protocol and calibration) ---
    void SendTirmCommand(ChannelRecord& channel, uint8_t code, uint8_t argument, uint16_t payloadLength,
                         const void* payload);
    void OnTirmMessage(const uint8_t* message, uint32_t length);
    void StartCalibrationStep(uint8_t finishedStep);
    void OnCalibrationTimer(uint32_t id);
    void OnStepAnalysed(TreeNode* item);

    // Read by tests and the view.
    DialogView& View() const { return *services_.view; }
    const DialogServices& Services() const { return services_; }
    MessageRingQueue* Inbound() const { return pInbound; }
    int32_t Calibrating() const { return nCalibrating; }
    // Channels with a block still to analyse or a ROM write still to send (nPending): counted
    // from the channels' states, which alone decide when a step ends.
    int32_t Pending() const;
    int32_t OscRecording() const { return nOscRecording; }
    // The reference values and tolerances of the last Calibrate.
    const CalibrationReference& Reference() const { return reference; }
    TreeNode* BoardItem(uint32_t board) const { return board < kBoards ? hBoardItem[board] : nullptr; }
    // How often the step line's figures were counted over every channel.
    uint64_t StepProgressRecounts() const { return stepRecounts_; }

  private:
    friend class HandlerScope;

    // Intake and drain (tirm_dialog.cpp).
    void NoteRefused(const uint8_t* message);
    void TakeRefusals();
    // Every message of the channel refused so far, also those the drain has not taken yet.
    uint32_t LostSoFar(const ChannelRecord& channel) const;
    void Dispatch(const uint8_t* message, uint32_t length);
    void PostDrain();

    // Resource map (resource_map.cpp).
    void StartResourceMap(uint32_t board, uint16_t entries);
    void AddResourceEntry(uint32_t board, const ResourceEntry& entry);
    void AddBoard(uint32_t board, const ResourceEntry& entry);
    void AddMezzanine(uint32_t board, const ResourceEntry& entry);
    void AddChannel(uint32_t board, const ResourceEntry& entry);
    void RequestRom(TreeNode* item);
    void ReadWaitingRoms(uint32_t board);
    void RebuildFromRepeatedMap(uint32_t board);
    void TakeMapEntry(uint32_t board, const ResourceEntry& entry);
    void NoteRomReply(const uint8_t* message, uint32_t length);
    void ReportTreeReady();

    // Tree (channel_tree.cpp).
    std::vector<std::unique_ptr<TreeNode>>& ChildrenOf(TreeNode* parent);
    static size_t SortedPosition(const std::vector<std::unique_ptr<TreeNode>>& siblings,
                                 const ItemRecord& record);
    void ForgetBoard(uint32_t board);
    template <class Operation>
    void WalkChildren(std::vector<std::unique_ptr<TreeNode>>& children, Operation& operation);

    // Check logic (check_logic.cpp).
    void RecountCheck(TreeNode* item);

    // Replies (tirm_protocol.cpp).
    void OnMezRomReply(TreeNode* item, ChannelRecord& channel, const MezRomRecord& record);
    void TakeErasedRecord(TreeNode* item, ChannelRecord& channel);
    void TakeCalibratedRecord(TreeNode* item, ChannelRecord& channel);
    void OnDataReply(TreeNode* item, ChannelRecord& channel, const uint8_t* payload, uint32_t payloadLength,
                     uint32_t wordsPerFrame);
    void OnRecordedData(TreeNode* item, ChannelRecord& channel, const uint8_t* payload,
                        uint32_t payloadLength, uint32_t wordsPerFrame);

    // Channels (calibration_procedure.cpp). A message box of a failed command lets the view
    // deliver other events, a tree rebuild among them, so the procedure finds its channels
    // through the channel tables again after every command.
    struct ChannelSlot {
        ChannelSlot(uint32_t board_, uint32_t address_, TreeNode* item_)
            : board(board_), address(address_), item(item_), ref(item_) {}
        uint32_t board;
        uint32_t address;
        TreeNode* item;
        TreeNodeRef ref;  // tells the item from a later one made at its address
    };
    TreeNode* TableItem(uint32_t board, uint32_t address) const;
    // The filed channels' records in the order of board and address, for a look that runs no
    // command and opens no box (the scan after every handler): the boards without a table, most
    // of the sixteen, are passed over at once.
    template <class Visit>
    void ForEachFiledChannel(Visit&& visit) const {
        for (uint32_t board = 0; board < kBoards; ++board) {
            if (!pChanItems[board]) continue;
            for (TreeNode* item : *pChanItems[board])
                if (ChannelRecord* channel = GetChannelRecord(item)) visit(*channel);
        }
    }
    std::vector<ChannelSlot> ChannelSlots();           // the filed channel items in tree order
    TreeNode* Revisit(const ChannelSlot& slot) const;  // the item if it is still filed there
    void OnChannelTimer(const ChannelSlot& slot, ChannelRecord& channel);
    bool ConfirmStep(uint8_t finishedStep);
    const ChannelTransition* StepTransition(TreeNode* item, const ChannelRecord& channel, ChannelEvent event);
    void StartChannelStep(const ChannelSlot& slot, ChannelRecord& channel, const ChannelTransition& step,
                          uint32_t& writeDelay);
    bool StepFinished(uint8_t loadState) const;
    void StopChannels();
    void StartRecording(const ChannelSlot& slot);
    void EraseChannel(const ChannelSlot& slot);
    void AskAndErase();
    uint32_t CheckedChannels();  // (erase_question.cpp)
    // What the operator's actions leave behind (operator_notes.cpp).
    bool AnyChannelChecked(const char* forWhat);
    bool ChannelsCheckedToCalibrate();
    bool ChannelsAndStreamsCheckedToRecord();
    static std::string EraseName(const ChannelRecord& channel);
    void NoteEraseRequested(const std::vector<std::string>& channels);
    void NoteEraseAnswer(const ChannelRecord& channel, const MezRomRecord& record);
    void NoteRecordingStarted(const ChannelRecord& channel, const std::string& description);
    void NoteRecordingStopped(const ChannelRecord& channel);
    MessageAnswer AskCautiously(const std::string& text, const std::string& caption);

    // What a channel does (channel_activity.cpp): each activity starts and ends its timer, its
    // stream, its files and its place in the counters together. A command goes out last: the
    // channel may be gone when such a function returns (see ChannelSlot).
    void ArmChannelTimer(ChannelRecord& channel, ChannelTimer purpose, uint32_t milliseconds);
    void CancelChannelTimer(ChannelRecord& channel);
    void EndActivity(ChannelRecord& channel, uint8_t nextState);
    bool FinishActivity(ChannelRecord& channel);
    void PauseForAnalysis(TreeNode* item, ChannelRecord& channel);
    bool BlockHasGaps(const ChannelRecord& channel) const;
    void StartStream(ChannelRecord& channel);
    bool FromEarlierStream(const ChannelRecord& channel) const;
    void OnLoadTimeout(const ChannelSlot& slot, ChannelRecord& channel);
    void LoadBlockAgain(TreeNode* item, ChannelRecord& channel);
    void ScheduleRomWrite(ChannelRecord& channel, uint32_t milliseconds);
    void EndRomWrite(ChannelRecord& channel);
    // The check of the calibrated stream after a confirmed write (as_left_check.cpp).
    void StartAsLeftCheck(const ChannelSlot& slot, ChannelRecord& channel);
    void OnAsLeftBlock(TreeNode* item, ChannelRecord& channel);
    void OnAsLeftTimeout(const ChannelSlot& slot, ChannelRecord& channel);
    void FailAsLeftCheck(TreeNode* item, ChannelRecord& channel, ChannelEvent event, const std::string& text,
                         const std::string& detail);
    void EndStepWithoutRemoved(uint8_t loadState);
    void ChangeCalibrating(int delta);
    void ChangeOscRecording(int delta);
    uint32_t CheckedStreamBits() const;
    OscContext OscFiles();

    // The channel's ROM commands, one outstanding at a time, and their answers (rom_commands.cpp).
    // A command goes out last, as above.
    ChannelSlot SlotOf(const ChannelRecord& channel) const;
    bool TransmitTirmCommand(ChannelRecord& channel, uint8_t code, uint8_t argument, uint16_t payloadLength,
                             const void* payload);  // false: the library refused it
    bool SendRomCommand(ChannelRecord& channel, const RomCommand& command);
    bool TransmitRomCommand(ChannelRecord& channel, const RomCommand& command);
    void SendNextRomCommand(const ChannelSlot& slot);
    void WriteRom(const ChannelSlot& slot, ChannelRecord& channel);
    void OnRomWriteTimeout(const ChannelSlot& slot, ChannelRecord& channel);
    void FailRomWrite(TreeNode* item, ChannelRecord& channel, ChannelEvent event, const char* text,
                      const std::string& detail = {});
    void OnWriteAnswer(TreeNode* item, ChannelRecord& channel, const MezRomRecord& sent, const MezRomRecord& held);
    void OnReadAnswer(TreeNode* item, ChannelRecord& channel, const MezRomRecord& record);
    void StoreRomRecord(const ChannelRecord& channel, const MezRomRecord& record);
    void FlushRomImage();
    void NoteFileFailure(const std::string& failure);
    void RepairRomImage();

    // The end of a calibration (calibration_end.cpp): after every handler, the report and the
    // summary once the run is over, and the step line.
    void AfterHandler();
    // The live signal views (signal_view_dialog.cpp).
    bool FeedSignalViews(const ChannelRecord& channel, const uint8_t* payload, uint32_t payloadLength,
                         uint32_t wordsPerFrame);
    void KeepSignalViewStreams();
    void KeepViewStream(uint32_t board, uint32_t address);
    void EndSignalViewsOf(const ChannelRecord& channel);
    void EndSignalViews();
    void FinishRun();
    bool FinishRunIfOver();
    StepProgress CurrentStepProgress() const;
    void ShowStepProgress();
    void OnStepLineTimer();
    void ShowOperatorWait();
    struct StepLineState {
        uint32_t pausing = 0;       // blocks in their pause when the line was last drawn
        uint32_t ticksLeft = 0;     // of the pause of the step's last block
        bool operatorWait = false;  // the line shows the wait for a prompt's answer
        std::string shown;          // the line's text as last shown
    };

    // Closing (dialog_settings.cpp).
    void SaveSettings();
    void CloseNow();

    // A message box; once a close is pending every answer is the box's negative one.
    MessageAnswer Ask(const std::string& text, const std::string& caption, MessageIcon icon,
                      MessageButtons buttons);

    DialogServices services_;
    DialogClock& clock_;

    bool bFirstShow = true;
    std::vector<std::unique_ptr<TreeNode>> topLevel_;  // the tree (control 2000)
    PFN_AppIOCtl pAppIOCtl;
    MessageRingQueue* pInbound = nullptr;
    std::array<TreeNode*, kBoards> hBoardItem{};
    std::array<std::unique_ptr<std::array<TreeNode*, kMezzanineSlots>>, kBoards> pMezItems;
    std::array<std::unique_ptr<std::array<TreeNode*, kChannelAddresses>>, kBoards> pChanItems;
    std::array<uint16_t, kBoards> nEntriesLeft{};
    std::array<uint8_t, kBoards> nCurMez;
    std::array<uint8_t, kBoards> nNextChanNo{};

    // Reference values (SinU, SinHz, U from the edits) and tolerances (dHz, dZero, dScale,
    // PeakNoiseU from the settings) of a calibration.
    CalibrationReference reference;
    bool verifyAfterWrite_ = true;  // VerifyAfterWrite of the settings, read at Calibrate
    CalibrationRun run_;  // the channels of the running calibration
    // Image files that could not be written since the last summary: path and reason.
    std::vector<std::string> fileFailures_;
    std::vector<StoredRomRecord> pendingImageRecords_;  // taken by the running handler
    StepLineState stepLine_;
    SignalViews signalViews_;  // the channels with a live signal view open

    // Channels from their sine step until they fail, are stopped or the write of their new
    // coefficients is answered; the Calibrate and Stop buttons follow it and nOscRecording.
    int32_t nCalibrating = 0;
    int32_t nOscRecording = 0;
    int32_t nEraseDelay = 0;

    // Set while a refused resource-map request waits for its message box, so that a refusal
    // repeated on every board message shows one box, not a queue of them.
    std::atomic<bool> exchangeErrorPending_{false};
    // A drain is posted and has not yet found the queue empty: the intake need not post again.
    std::atomic<bool> drainPosted_{false};
    // Messages the full queue refused, per board and channel address (board * 256 + address),
    // and their total; the dialog thread takes them into the channels' records. Plain words
    // used through atomic_ref: a table of atomics is zeroed word by word, this one at once.
    std::atomic_ref<uint32_t> RefusedOf(uint32_t board, uint32_t address) const {
        return std::atomic_ref<uint32_t>(refusedOf_[board * kChannelAddresses + address]);
    }
    std::unique_ptr<uint32_t[]> refusedOf_;
    std::atomic<uint32_t> refusedTotal_{0};
    // Messages put into the inbound queue so far (callback thread), those the drain has taken
    // (dialog thread) and the number of the one being handled: a block or a recording keeps only
    // the samples of messages queued after it began (StreamStart).
    std::atomic<uint64_t> queuedMessages_{0};
    uint64_t drainedMessages_ = 0;
    uint64_t dispatchedMessage_ = 0;
    uint32_t refusedTaken_ = 0;  // of refusedTotal_, dialog thread
    bool draining_ = false;      // OnBoardMessages is on the stack
    int handlerDepth_ = 0;       // handlers on the stack (HandlerScope)
    bool closePending_ = false;  // OnCloseDlg came while a handler was on the stack
    bool closed_ = false;        // OnCloseDlg has run: every handler returns at once

    // --- The tree's ROM reads and repeated maps (resource_map.cpp) ---
    // A board's last map as taken, so that the same map sent again leaves the tree and its
    // channels as they are: a header announcing as many entries as the kept map starts a
    // comparison, and only the first entry that differs rebuilds the board.
    struct KeptMap {
        std::vector<ResourceEntry> entries;
        uint16_t announced = 0;
        bool comparing = false;
        size_t matched = 0;  // entries found again while comparing
    };
    std::array<KeptMap, kBoards> keptMaps_;
    // The ROM reads a board still owes, in the order its channels came, and its pace.
    struct RomReads {
        // A list: a deque would allocate for each of the sixteen boards as the dialog is made.
        std::list<std::pair<uint32_t, TreeNodeRef>> waiting;  // channel address, its item
        bool timerArmed = false;  // the spacing after the board's last read runs
    };
    std::array<RomReads, kBoards> romReads_;
    // Channels whose ROM read has gone out and whose record has not come yet, by board and
    // address; the tree is complete when none is left and no map has entries to come.
    std::array<std::bitset<kChannelAddresses>, kBoards> romAwaited_{};
    uint32_t romAwaitedCount_ = 0;
    uint32_t romRecordsRead_ = 0;  // of the build since firstMapMs_
    bool treeBuilding_ = false;    // reads have been asked since the first map
    bool mapSeen_ = false;         // a map has come since the tree was last complete
    uint64_t firstMapMs_ = 0;

    // --- The step line's figures (tirm_dialog.cpp; calibration_end.cpp reads them) ---
    // Kept up to date by the drain as DATA fills the blocks; counted anew over every channel
    // only after anything else may have changed a channel (any other handler or message).
    void RecountStepTally() const;
    void TrackedDispatch(const uint8_t* message, uint32_t length, bool& tallyKept);
    mutable StepProgressTally stepTally_;
    mutable uint64_t stepTallyAt_ = 0;  // handlersEntered_ when the tally was last right; 0: never
    uint64_t handlersEntered_ = 0;      // handlers begun (HandlerScope)
    mutable uint64_t stepRecounts_ = 0;
};

// Counts a handler of the view on the stack; the outermost one carries out a close that came
// while it ran (for example from inside a message box).
class HandlerScope {
  public:
    explicit HandlerScope(CTIRMDlg& dialog) : dialog_(dialog) {
        ++dialog_.handlerDepth_;
        ++dialog_.handlersEntered_;
    }
    ~HandlerScope() {
        // Every handler, also one nested in a box's loop, leaves the records it took in the files.
        dialog_.FlushRomImage();
        if (--dialog_.handlerDepth_ != 0) {
            if (!dialog_.closePending_ && !dialog_.closed_) dialog_.FinishRunIfOver();
            return;
        }
        if (dialog_.closePending_)
            dialog_.CloseNow();
        else if (!dialog_.closed_)
            dialog_.AfterHandler();
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

  private:
    CTIRMDlg& dialog_;
};

// The walks visit each child by position: an operation may remove the item it is given, and
// its later siblings then move up by one.
template <class Operation>
void CTIRMDlg::WalkChildren(std::vector<std::unique_ptr<TreeNode>>& children, Operation& operation) {
    for (size_t i = 0; i < children.size();) {
        TreeNode* child = children[i].get();
        WalkSubtree(child, operation);
        if (i < children.size() && children[i].get() == child) ++i;
    }
}

template <class Operation>
void CTIRMDlg::WalkSubtree(TreeNode* item, Operation&& operation) {
    if (!item) return;
    WalkChildren(item->children, operation);
    operation(item);
}

template <class Operation>
void CTIRMDlg::WalkAll(Operation&& operation) {
    WalkChildren(topLevel_, operation);
}
