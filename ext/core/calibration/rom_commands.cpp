// The commands to a channel's ROM and its answers. A MEZROM reply says which record the ROM
// holds, not which command it answers, so each channel has one ROM command outstanding at most
// and the others wait their turn: a reply answers the command outstanding. A write ends only
// with a reply that holds the record sent; another record means the ROM kept what it had. The
// image files take a record when the board's answer shows it in the ROM, never on sending.
#include <cstdio>
#include <string>
#include <utility>

#include "calibration/channel_transitions.h"
#include "common/tirm_message.h"
#include "dialog/tirm_dialog.h"
#include "files/rom_image.h"
#include "plugin/ext_log.h"

namespace {

// How long a sent ROM write waits for the channel's answer.
constexpr uint32_t kRomWriteTimeoutMs = 5000;
constexpr const char* kRomWriteTimeoutText = "Запись ПЗУ: нет ответа за 5 сек";
constexpr const char* kRomWriteRefusedText = "Запись ПЗУ: ПЗУ сохранило прежнюю запись";
constexpr const char* kRomWriteNotSentText = "Запись ПЗУ: команда не отправлена";
constexpr const char* kFileNotWrittenText = "Файл не записан: ";

std::string Words(const MezRomRecord& record) {
    char text[40];
    std::snprintf(text, sizeof text, "%04X %04X %04X", static_cast<unsigned>(record.mul0),
                  static_cast<unsigned>(static_cast<uint16_t>(record.sub1)), static_cast<unsigned>(record.mulU));
    return text;
}

bool WaitingWrite(const ChannelRecord& channel) {
    for (const RomCommand& command : channel.romWaiting)
        if (command.code == TIRM_CMD_WRITE_MEZROM) return true;
    return false;
}

bool ReadOutstandingOrWaiting(const ChannelRecord& channel) {
    if (channel.romSent && channel.romSent->code == TIRM_CMD_READ_MEZROM) return true;
    for (const RomCommand& command : channel.romWaiting)
        if (command.code == TIRM_CMD_READ_MEZROM) return true;
    return false;
}

}  // namespace

CTIRMDlg::ChannelSlot CTIRMDlg::SlotOf(const ChannelRecord& channel) const {
    const uint32_t address = TirmChannelAddress(channel.AddressWord());
    TreeNode* item = TableItem(channel.board, address);
    return ChannelSlot{channel.board, address, GetChannelRecord(item) == &channel ? item : nullptr};
}

// A read while another read is outstanding or waiting would only bring the same answer again.
bool CTIRMDlg::SendRomCommand(ChannelRecord& channel, const RomCommand& command) {
    if (command.code == TIRM_CMD_READ_MEZROM && ReadOutstandingOrWaiting(channel)) return true;
    if (channel.romSent) {
        channel.romWaiting.push_back(command);
        return true;
    }
    return TransmitRomCommand(channel, command);
}

// The command is outstanding before it goes out: the box of a refused command runs the view's
// loop, which may ask for another command to the channel, and that one must wait. False when
// the library refused it; the channel may be gone then (see ChannelSlot).
bool CTIRMDlg::TransmitRomCommand(ChannelRecord& channel, const RomCommand& command) {
    const ChannelSlot slot = SlotOf(channel);
    channel.romSent = command;
    uint8_t payload[MezRomRecord::kSize];
    command.record.Write(payload);
    const bool write = command.code == TIRM_CMD_WRITE_MEZROM;
    if (TransmitTirmCommand(channel, command.code, 0, write ? sizeof payload : 0, write ? payload : nullptr))
        return true;
    if (ChannelRecord* still = GetChannelRecord(Revisit(slot))) still->romSent.reset();
    return false;
}

// The next waiting command goes out; a write that the library refuses fails at once.
void CTIRMDlg::SendNextRomCommand(const ChannelSlot& slot) {
    for (;;) {
        ChannelRecord* channel = GetChannelRecord(Revisit(slot));
        if (!channel || channel->romSent || channel->romWaiting.empty()) return;
        const RomCommand command = channel->romWaiting.front();
        channel->romWaiting.pop_front();
        if (TransmitRomCommand(*channel, command) || command.code != TIRM_CMD_WRITE_MEZROM) continue;
        if ((channel = GetChannelRecord(Revisit(slot))) && !WaitingWrite(*channel))
            FailRomWrite(slot.item, *channel, ChannelEvent::WriteRefused, kRomWriteNotSentText);
    }
}

// ---- the write ----

// The scheduled time has come. A channel that passed every step gets its new coefficients; a
// failed one that stayed checked gets the erased record and keeps its state and failure text.
// Either write then waits for its answer, at most kRomWriteTimeoutMs, also while it waits for
// an earlier command's answer.
void CTIRMDlg::WriteRom(const ChannelSlot& slot, ChannelRecord& channel) {
    const ChannelTransition* write = FindTransition(channel, ChannelEvent::WriteDue);
    if (!write) return;
    const MezRomRecord record = write->action == ChannelAction::SendErase ? MezRomRecord::Erased() : channel.rom;
    channel.state = write->to;
    ArmChannelTimer(channel, ChannelTimer::WriteTimeout, kRomWriteTimeoutMs);
    const bool sent = SendRomCommand(channel, RomCommand{TIRM_CMD_WRITE_MEZROM, record});
    ChannelRecord* still = GetChannelRecord(Revisit(slot));
    if (!still) return;
    if (!sent)
        FailRomWrite(slot.item, *still, ChannelEvent::WriteRefused, kRomWriteNotSentText);
    else
        RedrawItem(slot.item);
}

// The write's time is up. A write still waiting behind an earlier command gives that one up
// and goes out now, with a time of its own; a sent one has failed.
void CTIRMDlg::OnRomWriteTimeout(const ChannelSlot& slot, ChannelRecord& channel) {
    if (channel.romSent) {
        channel.romSent.reset();
        ++channel.romAnswersOwed;
    }
    if (WaitingWrite(channel)) {
        ArmChannelTimer(channel, ChannelTimer::WriteTimeout, kRomWriteTimeoutMs);
    } else {
        FailRomWrite(slot.item, channel, ChannelEvent::WriteUnanswered, kRomWriteTimeoutText);
    }
    SendNextRomCommand(slot);
}

// The write is over without its record in the ROM: what the ROM holds is what a reply said, or
// unknown; the channel shows the failure and leaves its calibration.
void CTIRMDlg::FailRomWrite(TreeNode* item, ChannelRecord& channel, ChannelEvent event, const char* text,
                            const std::string& detail) {
    const ChannelTransition* failure = FindTransition(channel, event);
    if (!failure) return;
    EndRomWrite(channel);
    // An erase that was never answered is no erase a later answer could confirm.
    channel.eraseRequested = false;
    channel.state = failure->to;
    channel.failureText = text;
    ExtLogPrintf(EXT_LOG_ERROR, __LINE__, kDlgFile, "%s [Board=%u,Mez=%u,MezChannel=%u]%s", text,
                 static_cast<unsigned>(channel.board), static_cast<unsigned>(channel.mezzanine),
                 static_cast<unsigned>(channel.number), detail.c_str());
    RedrawItem(item);
}

// ---- the answers ----

void CTIRMDlg::OnMezRomReply(TreeNode* item, ChannelRecord& channel, const MezRomRecord& record) {
    const ChannelSlot slot = SlotOf(channel);
    std::optional<RomCommand> answered = channel.romSent;
    if (answered && answered->code == TIRM_CMD_WRITE_MEZROM && record != answered->record &&
        channel.romAnswersOwed > 0) {
        // The late answer of a command given up before this write went out: it tells what the
        // ROM held then and confirms nothing of the write, which still waits.
        --channel.romAnswersOwed;
        answered.reset();
    } else if (answered) {
        channel.romSent.reset();
    } else if (channel.romAnswersOwed > 0) {
        --channel.romAnswersOwed;
    }
    if (answered && answered->code == TIRM_CMD_WRITE_MEZROM)
        OnWriteAnswer(item, channel, answered->record, record);
    else
        OnReadAnswer(item, channel, record);
    SendNextRomCommand(slot);
}

// A write overtaken by a later one (an erase of a channel whose write was unanswered) leaves the
// channel to the later write; its answer only shows what the ROM holds.
void CTIRMDlg::OnWriteAnswer(TreeNode* item, ChannelRecord& channel, const MezRomRecord& sent,
                             const MezRomRecord& held) {
    StoreRomRecord(channel, held);
    const bool confirmed = held == sent;
    // The operator's erase is reported once its board has answered it, whatever the answer.
    if (sent.IsErased() && std::exchange(channel.eraseRequested, false)) NoteEraseAnswer(channel, held);
    if (WaitingWrite(channel)) {
        if (confirmed) run_.NoteWritten(channel, held, ChannelStatusOf(channel).text);
        return RedrawItem(item);
    }
    if (!confirmed) {
        FailRomWrite(item, channel, ChannelEvent::WriteRefused, kRomWriteRefusedText,
                     " written " + Words(sent) + ", the ROM holds " + Words(held));
        return;
    }
    ChannelFacts facts;
    facts.asLeft = verifyAfterWrite_ && !held.IsErased();
    const ChannelTransition* end = FindTransition(channel, ChannelEvent::WriteConfirmed, facts);
    if (end && end->action == ChannelAction::CheckAsLeft) {
        // The record is in the ROM; whether the board reads through it as it should decides
        // the channel's end.
        channel.rom = held;
        run_.NoteWritten(channel, held, ChannelStatusOf(channel).text);
        StartAsLeftCheck(SlotOf(channel), channel);
        return;
    }
    if (end) {
        EndRomWrite(channel);
        channel.rom = held;
        if (end->to == kStateOfRecord) {
            if (held.IsErased())
                TakeErasedRecord(item, channel);
            else
                TakeCalibratedRecord(item, channel);
        }
    }
    run_.NoteWritten(channel, held, ChannelStatusOf(channel).text);
    RedrawItem(item);
}

// A reply that finds the channel in a calibration step or with a ROM write to come answers a
// read sent before that began. The step or the write owns the channel's record and state, so
// such a reply only goes into the image. A recording channel takes the record but goes on
// recording: its stream and its count in nOscRecording end with Stop, which asks for the record
// again.
void CTIRMDlg::OnReadAnswer(TreeNode* item, ChannelRecord& channel, const MezRomRecord& record) {
    if (!IsCalibrationStepState(channel.state) && !HasRomWrite(channel)) {
        channel.rom = record;
        if (record.IsErased())
            TakeErasedRecord(item, channel);
        else
            TakeCalibratedRecord(item, channel);
    }
    StoreRomRecord(channel, record);
    RedrawItem(item);
}

// ---- the image files ----

// The image files take the records of a handler together when it ends (FlushRomImage): a tree
// of 512 channels answers its reads in bursts, and rewriting three files for every reply would
// hold the dialog thread for seconds.
void CTIRMDlg::StoreRomRecord(const ChannelRecord& channel, const MezRomRecord& record) {
    pendingImageRecords_.push_back(StoredRomRecord{
        ChannelImageKey{channel.board, channel.mezzanine, channel.number, channel.AddressWord()}, record});
    if (handlerDepth_ == 0) FlushRomImage();
}

void CTIRMDlg::FlushRomImage() {
    if (pendingImageRecords_.empty()) return;
    std::vector<StoredRomRecord> records;
    records.swap(pendingImageRecords_);
    const std::string& directory = services_.filesDirectory;
    NoteFileFailure(StoreRomImage(directory, records));
    NoteFileFailure(StoreChannelImage(directory, records));
}

// A crash between the replaces of "tirm.rom" and "calibrated" left them out of step: the count
// is taken from the image again before anyone reads it from this dialog's files.
void CTIRMDlg::RepairRomImage() {
    const std::string failure = RepairRomCount(services_.filesDirectory);
    if (!failure.empty()) ExtLogPrintf(EXT_LOG_ERROR, __LINE__, kDlgFile, "Cannot write %s", failure.c_str());
}

// A file that could not be written is logged once for each new reason, goes into the running
// calibration's summary, and shows on the step line while no calibration runs.
void CTIRMDlg::NoteFileFailure(const std::string& failure) {
    if (failure.empty()) return;
    for (const std::string& known : fileFailures_)
        if (known == failure) return;
    fileFailures_.push_back(failure);
    ExtLogPrintf(EXT_LOG_ERROR, __LINE__, kDlgFile, "Cannot write %s", failure.c_str());
    if (!run_.Active() && !closed_) View().ShowStepLine(std::string(kFileNotWrittenText) + failure);
}
