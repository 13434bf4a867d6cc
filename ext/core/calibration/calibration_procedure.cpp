// The calibration procedure and its neighbours: the buttons, the channel timers, the steps, the
// stop of a channel's stream and the erase of the checked channels' calibration.
#include <charconv>
#include <string>
#include <vector>

#include "analysis/channel_analysis.h"
#include "calibration/channel_transitions.h"
#include "common/tirm_message.h"
#include "dialog/dialog_settings.h"
#include "plugin/ext_log.h"
#include "files/osc_files.h"
#include "files/rom_image.h"
#include "dialog/tirm_dialog.h"

namespace {

constexpr uint32_t kEraseKey = 0x44;  // 'D'
constexpr int32_t kEraseSpacingMs = 300;
// The ROM writes after the inverse step, per board: the first after a second, then one every
// 300 ms.
constexpr uint32_t kFirstWriteDelayMs = 1000;
constexpr uint32_t kWriteSpacingMs = 300;

constexpr const char* kEraseCaption = "СТЕРЕТЬ калибровку выбранных каналов???";

constexpr const char* kAlreadyRunningText =
    "Калибровка некоторых каналов уже запущена, дождитесь окончания или остановите процесс, прежде чем "
    "начать калибровку других каналов";
constexpr const char* kAlreadyRunningCaption = "Каналы уже калибруются";
constexpr const char* kImpossibleLine = "Калибровка невозможна\n";
constexpr const char* kInvalidValuesCaption = "Недопустимые значения";

struct StepPrompt {
    const char* caption;
    const char* text;
};
constexpr StepPrompt kSinePrompt{
    "Подключите синусоиду",
    "Подключите к ОБОИМ проводам выбранных каналов ОДНО И ТО ЖЕ синусоидальное напряжение указанной "
    "частоты и с указанным значением средневыпрямленного напряжения. Когда все будет готово, нажмите "
    "\"ОК\". Для прерывания калибровки нажмите \"Отмена\""};
constexpr StepPrompt kDirectPrompt{
    "Подключите ПРЯМОЕ постоянное напряжение",
    "Подключите к проводам выбранных каналов ПРЯМОЕ постоянное напряжение с указанным значением. Когда "
    "все будет готово, нажмите \"ОК\". Для прерывания калибровки нажмите \"Отмена\""};
constexpr StepPrompt kInversePrompt{
    "Подключите ОБРАТНОЕ постоянное напряжение",
    "Подключите к проводам выбранных каналов ОБРАТНОЕ постоянное напряжение с указанным значением. Когда "
    "все будет готово, нажмите \"ОК\". Для прерывания калибровки нажмите \"Отмена\""};

// The reference values an operator may give, bounds included, and the line a value outside
// its bounds adds to the message.
struct ReferenceRule {
    int control;
    double CalibrationReference::*value;
    double low;
    double high;
    const char* line;  // three "%4.1f": the value and the bounds
};
constexpr ReferenceRule kReferenceRules[] = {
    {IDC_SIN_U, &CalibrationReference::SinU, 48.828125, 353.5533906,  // 500 V / sqrt(2)
     "Недопустимое значение синусоидального средневыпрямленного напряжения %4.1f В [%4.1f;%4.1f]\n"},
    {IDC_SIN_HZ, &CalibrationReference::SinHz, 24.4140625, 125,
     "Недопустимое значение частоты синусоиды %4.1f Гц [%4.1f;%4.1f]\n"},
    {IDC_DC_U, &CalibrationReference::U, 48.828125, 500,
     "Недопустимое значение постоянного напряжения %4.1f В [%4.1f;%4.1f]\n"},
};

// As printf's "%4.1f" in the C locale: the dialog's host may run under a locale with a
// decimal comma, which the operator's message must not show.
std::string Fixed41(double value) {
    char text[400];  // the largest double in full, with room to spare
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    std::string number(text, result.ec == std::errc() ? result.ptr : text);
    return number.size() < 4 ? std::string(4 - number.size(), ' ') + number : number;
}

// The line with its three "%4.1f" filled in.
std::string FillLine(const char* line, const double (&values)[3]) {
    static constexpr std::string_view kMarker = "%4.1f";
    std::string text, rest = line;
    for (double value : values) {
        size_t at = rest.find(kMarker);
        if (at == std::string::npos) break;
        text += rest.substr(0, at) + Fixed41(value);
        rest.erase(0, at + kMarker.size());
    }
    return text + rest;
}

// NaN, which a typed "nan" reads as, is within no bounds.
bool WithinBounds(double value, double low, double high) {
    return value >= low && value <= high;
}

}  // namespace

bool SineReferenceAccepted(const CalibrationReference& reference) {
    for (const ReferenceRule& rule : kReferenceRules)
        if ((rule.value == &CalibrationReference::SinU || rule.value == &CalibrationReference::SinHz) &&
            !WithinBounds(reference.*rule.value, rule.low, rule.high))
            return false;
    return true;
}

// ---- the channel tables ----

TreeNode* CTIRMDlg::TableItem(uint32_t board, uint32_t address) const {
    if (board >= kBoards || address >= kChannelAddresses || !pChanItems[board]) return nullptr;
    return (*pChanItems[board])[address];
}

std::vector<CTIRMDlg::ChannelSlot> CTIRMDlg::ChannelSlots() {
    std::vector<ChannelSlot> slots;
    WalkAll([&](TreeNode* item) {
        ChannelRecord* channel = GetChannelRecord(item);
        if (!channel) return;
        uint32_t address = TirmChannelAddress(channel->AddressWord());
        if (TableItem(channel->board, address) == item)
            slots.push_back(ChannelSlot{channel->board, address, item});
    });
    return slots;
}

TreeNode* CTIRMDlg::Revisit(const ChannelSlot& slot) const {
    TreeNode* item = TableItem(slot.board, slot.address);
    return slot.ref.Is(item) ? item : nullptr;
}

uint32_t CTIRMDlg::CheckedStreamBits() const {
    static constexpr int kBoxes[kStreams] = {IDC_OSC_W0, IDC_OSC_W1, IDC_OSC_UW, IDC_OSC_US};
    uint32_t bits = 0;
    for (int stream = 0; stream < kStreams; ++stream)
        if (View().ControlChecked(kBoxes[stream])) bits |= StreamBit(stream);
    return bits;
}

OscContext CTIRMDlg::OscFiles() {
    return OscContext{clock_, services_.filesDirectory, CheckedStreamBits()};
}

// ---- the timers ----

void CTIRMDlg::OnTimer(uint32_t id) {
    HandlerScope scope(*this);
    if (closed_) return;
    if (id == kStepLineTimerId) return OnStepLineTimer();
    if (IsRomReadTimer(id)) return OnRomReadTimer(id - kRomReadTimerBase);
    OnCalibrationTimer(id);
}

void CTIRMDlg::OnCalibrationTimer(uint32_t id) {
    // Every channel timer fires once.
    View().KillTimer(id);
    const uint32_t board = (id - 1) / 65536;
    if (board >= kBoards) {
        ExtLogArray(EXT_LOG_ERROR, __LINE__, kDlgFile, "Unknown timer", &id, kLogArrayWords, 1);
        return;
    }
    const uint32_t address = id - 1 - board * 65536;
    TreeNode* item = TableItem(board, address);
    ChannelRecord* channel = GetChannelRecord(item);
    if (!channel) return;
    OnChannelTimer(ChannelSlot{board, address, item}, *channel);
}

// The timer does what it was armed for. One that fires while none is armed is stale (a window
// timer already due when it was killed): only in a passed step's state is that worth a word.
void CTIRMDlg::OnChannelTimer(const ChannelSlot& slot, ChannelRecord& channel) {
    const ChannelTimer purpose = channel.timer;
    channel.timer = ChannelTimer::None;
    channel.timerMs = 0;
    switch (purpose) {
        case ChannelTimer::AnalysisPause:
            if (IsLoadState(channel.state) && channel.loaded == kBlockSamples) OnStepAnalysed(slot.item);
            return;
        case ChannelTimer::WriteDelay:
            WriteRom(slot, channel);
            return;
        case ChannelTimer::LoadTimeout:
            OnLoadTimeout(slot, channel);
            return;
        case ChannelTimer::WriteTimeout:
            OnRomWriteTimeout(slot, channel);
            return;
        case ChannelTimer::StepEnd: {
            const uint8_t finishedStep = LoadStateOfPassed(channel.state);
            if (finishedStep != 0 && nCalibrating > 0 && StepFinished(finishedStep))
                StartCalibrationStep(finishedStep);
            return;
        }
        case ChannelTimer::None:
            if (IsCalibrationStepState(channel.state) && !IsLoadState(channel.state))
                OnStepAnalysed(slot.item);
            return;
    }
}

void CTIRMDlg::OnStepAnalysed(TreeNode* item) {
    ChannelRecord* channel = GetChannelRecord(item);
    if (!channel) return;
    const uint8_t step = channel->state;
    bool passed = false;
    switch (step) {
        case CS_SINE_LOAD:
            passed = AnalyseSinus(*channel, reference);
            break;
        case CS_DIRECT_LOAD:
            passed = AnalyseDc(*channel, reference, false);
            break;
        case CS_INVERT_LOAD:
            passed = AnalyseDc(*channel, reference, true);
            break;
        default:
            ExtLogPrintf(EXT_LOG_ERROR, __LINE__, kDlgFile,
                         "Internal error: Unknown calibrate state 0x%02X [Board=%u,Mez=%u,MezChannel=%u]",
                         step, static_cast<unsigned>(channel->board),
                         static_cast<unsigned>(channel->mezzanine), static_cast<unsigned>(channel->number));
            return;
    }
    // The block's stream stopped when it was whole and its pause has ended: a failed channel
    // leaves the calibration with nothing left running.
    if (passed)
        WriteDiffOscillograms(*channel, OscFiles());
    else
        ChangeCalibrating(-1);
    RedrawItem(item);
    if (nCalibrating > 0 && StepFinished(step)) StartCalibrationStep(step);
}

// Every channel that took part in the step has left its acquisition code: analysed (passed or
// failed), stopped, or removed with its board.
bool CTIRMDlg::StepFinished(uint8_t loadState) const {
    bool loading = false;
    ForEachFiledChannel([&](const ChannelRecord& channel) { loading = loading || channel.state == loadState; });
    return !loading;
}

// ---- the steps ----

void CTIRMDlg::OnCalibrateButton() {
    HandlerScope scope(*this);
    if (closed_) return;
    // A run is one unit: it is over when every ROM command of it has been answered or has timed
    // out, its erases included.
    if (nCalibrating > 0 || run_.Active()) {
        Ask(kAlreadyRunningText, kAlreadyRunningCaption, MessageIcon::Error, MessageButtons::Ok);
        return;
    }
    std::string problems;
    for (const ReferenceRule& rule : kReferenceRules) {
        double value = DecimalValue(View().ControlText(rule.control));
        reference.*rule.value = value;
        if (!WithinBounds(value, rule.low, rule.high))
            problems += FillLine(rule.line, {value, rule.low, rule.high});
    }
    problems += RefusedTolerances(services_.iniPath);
    if (!problems.empty()) {
        Ask(problems + kImpossibleLine, kInvalidValuesCaption, MessageIcon::Error, MessageButtons::Ok);
        return;
    }
    ReadCalibrationTolerances(services_.iniPath, reference);
    verifyAfterWrite_ = ReadVerifyAfterWrite(services_.iniPath);
    StartCalibrationStep(0);
}

void CTIRMDlg::StartCalibrationStep(uint8_t finishedStep) {
    if (!ConfirmStep(finishedStep)) return;
    // The sine prompt comes first, as always; with nothing ticked the operator is told so
    // instead of the button doing nothing.
    if (finishedStep < CS_SINE_LOAD && !ChannelsCheckedToCalibrate()) return;
    const ChannelEvent event = EventAfterStep(finishedStep);
    // The tables are read afresh at every address: a box of a failed command may let a tree
    // rebuild run.
    for (uint32_t board = 0; board < kBoards; ++board) {
        // A board without a table when its turn comes has no channel to start, and nothing
        // runs for it that could give it one: most of the sixteen are passed over at once.
        if (!pChanItems[board]) continue;
        // Each board keeps its own pace of ROM writes, and the boards write side by side.
        uint32_t writeDelay = kFirstWriteDelayMs;
        for (uint32_t address = 0; address < kChannelAddresses; ++address) {
            TreeNode* item = TableItem(board, address);
            ChannelRecord* channel = GetChannelRecord(item);
            if (!channel) continue;
            if (const ChannelTransition* step = StepTransition(item, *channel, event))
                StartChannelStep(ChannelSlot{board, address, item}, *channel, *step, writeDelay);
        }
    }
}

// The operator's prompt before a step. A cancelled sine prompt starts nothing; a cancelled
// direct or inverse prompt stops the calibration as Stop does.
bool CTIRMDlg::ConfirmStep(uint8_t finishedStep) {
    if (finishedStep < CS_SINE_LOAD) {
        ShowOperatorWait();
        return Ask(kSinePrompt.text, kSinePrompt.caption, MessageIcon::Question, MessageButtons::OkCancel) ==
               MessageAnswer::Ok;
    }
    if (nCalibrating == 0) return false;
    if (finishedStep != CS_SINE_LOAD && finishedStep != CS_DIRECT_LOAD) return true;
    ShowOperatorWait();
    const StepPrompt& prompt = finishedStep == CS_SINE_LOAD ? kDirectPrompt : kInversePrompt;
    if (Ask(prompt.text, prompt.caption, MessageIcon::Question, MessageButtons::OkCancel) ==
        MessageAnswer::Ok)
        return true;
    StopChannels();
    return false;
}

// Whether and how a channel takes part in the step that the event starts. A channel with a ROM
// write scheduled or unanswered stays out: its timer and its record belong to the write. A
// channel still in the finished step's acquisition code is left to its own block (the step
// ends only when none is left there, so only a calibration started again while the prompt was
// open can have one).
const ChannelTransition* CTIRMDlg::StepTransition(TreeNode* item, const ChannelRecord& channel,
                                                  ChannelEvent event) {
    const uint32_t address = TirmChannelAddress(channel.AddressWord());
    return FindTransition(channel, event,
                          ChannelFacts{View().ItemCheck(item), run_.Has(channel.board, address, item)});
}

// The counters change before the command goes out (see ChannelSlot). A new step starts from a
// channel with no timer armed, so no pause of an earlier block can reach the new one.
void CTIRMDlg::StartChannelStep(const ChannelSlot& slot, ChannelRecord& channel, const ChannelTransition& step,
                                uint32_t& writeDelay) {
    CancelChannelTimer(channel);
    channel.state = step.to;
    channel.loaded = 0;
    channel.lostAtBlockStart = LostSoFar(channel);
    if (step.action == ChannelAction::ScheduleWrite || step.action == ChannelAction::ScheduleErase) {
        ScheduleRomWrite(channel, writeDelay);
        writeDelay += kWriteSpacingMs;
        RedrawItem(slot.item);
        return;
    }
    if (step.event == ChannelEvent::SineStepStarts) {
        ChangeCalibrating(1);
        run_.Join(slot.board, slot.address, slot.item, channel);
    }
    const uint32_t wires = CheckedStreamBits() & (StreamBit(STREAM_W0) | StreamBit(STREAM_W1));
    if (wires != 0) OpenOscFiles(channel, wires, OscFiles());
    StartStream(channel);
    SendTirmCommand(channel, TIRM_CMD_ACQUIRE, 1, 0, nullptr);
    if (Revisit(slot)) RedrawItem(slot.item);
}

// ---- Oscillograms and Stop ----

void CTIRMDlg::OnOscillogramsButton() {
    HandlerScope scope(*this);
    if (closed_ || !ChannelsAndStreamsCheckedToRecord()) return;
    for (const ChannelSlot& slot : ChannelSlots()) StartRecording(slot);
}

// A channel in a calibration step, or with a ROM write scheduled or unanswered, is left alone.
void CTIRMDlg::StartRecording(const ChannelSlot& slot) {
    TreeNode* item = Revisit(slot);
    ChannelRecord* channel = GetChannelRecord(item);
    if (!channel || CheckedStreamBits() == 0) return;
    const ChannelTransition* recording =
        FindTransition(*channel, ChannelEvent::RecordingStarts, ChannelFacts{View().ItemCheck(item)});
    if (!recording) return;
    channel->loaded = 0;
    NoteRecordingStarted(*channel, OpenOscFiles(*channel, 0, OscFiles()));
    channel->state = recording->to;
    StartStream(*channel);
    ChangeOscRecording(1);
    SendTirmCommand(*channel, TIRM_CMD_ACQUIRE, 1, 0, nullptr);
    if (Revisit(slot)) RedrawItem(item);
}

void CTIRMDlg::OnStopButton() {
    HandlerScope scope(*this);
    if (closed_) return;
    StopChannels();
}

// Every channel in a step or a recording stops and reads its ROM again; a scheduled or running
// ROM write goes on.
void CTIRMDlg::StopChannels() {
    for (const ChannelSlot& slot : ChannelSlots()) {
        ChannelRecord* channel = GetChannelRecord(Revisit(slot));
        const ChannelTransition* stop = channel ? FindTransition(*channel, ChannelEvent::Stopped) : nullptr;
        if (!stop) continue;
        if (channel->state == CS_OSC_RECORD) NoteRecordingStopped(*channel);
        if (channel->state == CS_VERIFY_LOAD) channel->measured.asLeft = AsLeftVerdict::Stopped;
        EndActivity(*channel, stop->to);
        channel = GetChannelRecord(Revisit(slot));
        if (!channel) continue;
        SendTirmCommand(*channel, TIRM_CMD_READ_MEZROM, 0, 0, nullptr);
        if (Revisit(slot)) RedrawItem(slot.item);
    }
}

// ---- erase ----

void CTIRMDlg::OnTreeKeyDown(uint32_t virtualKey, bool ctrl, bool shift) {
    HandlerScope scope(*this);
    if (closed_ || virtualKey != kEraseKey || !ctrl || !shift) return;
    AskAndErase();
}

void CTIRMDlg::OnEraseCommand() {
    HandlerScope scope(*this);
    if (!closed_) AskAndErase();
}

// The question names how many channels lose their coefficients, and No is its default.
void CTIRMDlg::AskAndErase() {
    nEraseDelay = 0;
    if (AskCautiously(EraseQuestion(CheckedChannels()), kEraseCaption) != MessageAnswer::Yes) return;
    std::vector<std::string> erased;
    for (const ChannelSlot& slot : ChannelSlots())
        if (const ChannelRecord* channel = GetChannelRecord(Revisit(slot)); channel && View().ItemCheck(slot.item))
            erased.push_back(EraseName(*channel));
    NoteEraseRequested(erased);
    for (const ChannelSlot& slot : ChannelSlots()) EraseChannel(slot);
}

// Schedules the write of the erased record to a checked channel, each channel 300 ms after the
// one before. Whatever the channel did ends first (a stream, a pause, a write of new
// coefficients still to come or unanswered), so that nothing runs on unseen and the counters
// that enable the buttons stay true. A channel outside the channel table is left alone: its
// timer would never find it.
void CTIRMDlg::EraseChannel(const ChannelSlot& slot) {
    TreeNode* item = Revisit(slot);
    ChannelRecord* channel = GetChannelRecord(item);
    const ChannelTransition* erase =
        channel ? FindTransition(*channel, ChannelEvent::EraseConfirmed, ChannelFacts{View().ItemCheck(item)})
                : nullptr;
    if (!erase) return;
    const bool streamed = FinishActivity(*channel);
    channel->rom = MezRomRecord::Erased();
    channel->eraseRequested = true;
    channel->state = erase->to;
    ScheduleRomWrite(*channel, static_cast<uint32_t>(nEraseDelay));
    nEraseDelay += kEraseSpacingMs;
    if (streamed) SendTirmCommand(*channel, TIRM_CMD_ACQUIRE, 0, 0, nullptr);
    if (Revisit(slot)) RedrawItem(item);
}
