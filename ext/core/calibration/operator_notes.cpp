// What the operator's own actions leave behind: a box when Calibrate or Oscillograms finds
// nothing to act on, log lines naming the channels and files of an erase and a recording, and
// the report's "erased" row once the board confirms an erase.
#include <string>

#include "files/calibration_report.h"
#include "files/osc_files.h"
#include "plugin/ext_log.h"
#include "dialog/tirm_dialog.h"

namespace {

constexpr const char* kNoChannelsCaption = "Каналы не выбраны";
constexpr const char* kNoChannelsToCalibrate =
    "Не выбран ни один канал. Отметьте в дереве каналы, которые нужно откалибровать, и нажмите "
    "\"Откалибровать\" ещё раз";
constexpr const char* kNoChannelsToRecord =
    "Не выбран ни один канал. Отметьте в дереве каналы, осциллограммы которых нужно записать, и нажмите "
    "\"Осциллограммы\" ещё раз";
constexpr const char* kNoStreamsCaption = "Сигналы не выбраны";
constexpr const char* kNoStreamsToRecord =
    "Не выбран ни один сигнал для записи. Отметьте в группе \"Осциллограммы\" провода или сигналы, "
    "которые нужно записать, и нажмите \"Осциллограммы\" ещё раз";

// Builds the same bracketed form as the log lines of a stalled load or a failed ROM write, so that
// one search finds every line of a channel: board 1, mezzanine 2, channel 3 gives
// "[Board=1,Mez=2,MezChannel=3]".
std::string ChannelName(const ChannelRecord& channel) {
    return "[Board=" + std::to_string(channel.board) + ",Mez=" + std::to_string(channel.mezzanine) +
           ",MezChannel=" + std::to_string(channel.number) + "]";
}

// Cuts after the last separator of either kind: "osc/a\b.dat" gives "b.dat". A path without a
// separator comes back whole, an empty one stays empty, and one that ends in a separator gives an
// empty name.
std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool CTIRMDlg::AnyChannelChecked(const char* forWhat) {
    if (CheckedChannels() > 0) return true;
    Ask(forWhat, kNoChannelsCaption, MessageIcon::Warning, MessageButtons::Ok);
    return false;
}

bool CTIRMDlg::ChannelsCheckedToCalibrate() {
    return AnyChannelChecked(kNoChannelsToCalibrate);
}

// The channels are asked about first and a failure there returns at once, so the operator gets one
// box at a time even when neither channels nor signals are checked.
bool CTIRMDlg::ChannelsAndStreamsCheckedToRecord() {
    if (!AnyChannelChecked(kNoChannelsToRecord)) return false;
    if (CheckedStreamBits() != 0) return true;
    Ask(kNoStreamsToRecord, kNoStreamsCaption, MessageIcon::Warning, MessageButtons::Ok);
    return false;
}

void CTIRMDlg::NoteEraseRequested(const std::vector<std::string>& channels) {
    std::string list;
    for (const std::string& name : channels) list += (list.empty() ? "" : " ") + name;
    ExtLogPrintf(EXT_LOG_INFO, __LINE__, kDlgFile, "Erasing the calibration of %u channels: %s",
                 static_cast<unsigned>(channels.size()), list.c_str());
}

// Lets code outside this file name a channel exactly as the log lines here do, since ChannelName
// is local to it.
std::string CTIRMDlg::EraseName(const ChannelRecord& channel) {
    return ChannelName(channel);
}

// OnWriteAnswer clears eraseRequested as it calls this, so a request gives one row, whichever way
// the board answered.
void CTIRMDlg::NoteEraseAnswer(const ChannelRecord& channel, const MezRomRecord& record) {
    CalibrationReportRow row;
    row.time = clock_.Now();
    row.board = channel.board;
    row.mezzanine = channel.mezzanine;
    row.channel = channel.number;
    row.address = channel.AddressWord();
    row.written = true;
    // This is the record from the board's reply, not the one sent: a Failed row therefore shows
    // what the ROM kept.
    row.words = record;
    if (record.IsErased()) {
        row.result = CalibrationResult::Erased;
        row.text = "Калибровка стёрта";
        ExtLogPrintf(EXT_LOG_INFO, __LINE__, kDlgFile, "Calibration erased %s", ChannelName(channel).c_str());
    } else {
        row.result = CalibrationResult::Failed;
        row.text = "Стирание не подтверждено: ПЗУ хранит запись";
        // sub1 goes through uint16_t first because a negative value would be sign-extended: -2
        // prints as 0xFFFE, not 0xFFFFFFFE.
        ExtLogPrintf(EXT_LOG_ERROR, __LINE__, kDlgFile,
                     "Erase not confirmed %s: the ROM holds Mul0=0x%04X Sub1=0x%04X MulU=0x%04X",
                     ChannelName(channel).c_str(), static_cast<unsigned>(record.mul0),
                     static_cast<unsigned>(static_cast<uint16_t>(record.sub1)), static_cast<unsigned>(record.mulU));
    }
    std::string failure;
    // An empty result means that the row was not written. That is only logged; the channel and its
    // ROM are left as they are.
    if (AppendCalibrationReport(services_.filesDirectory, {row}, &failure).empty())
        ExtLogPrintf(EXT_LOG_ERROR, __LINE__, kDlgFile, "Cannot write the calibration report %s",
                     failure.c_str());
}

// Lists the streams whose files are open at the time of the call, so it belongs after the files
// are opened and before they are closed.
void CTIRMDlg::NoteRecordingStarted(const ChannelRecord& channel, const std::string& description) {
    std::string files;
    for (int stream = 0; stream < kStreams; ++stream)
        if (channel.files[stream].IsOpen()) files += (files.empty() ? "" : ", ") + FileName(channel.filePaths[stream]);
    // The temporary strings behind c_str() live until the call ends. Without a description both
    // the label and the name come out empty.
    ExtLogPrintf(EXT_LOG_INFO, __LINE__, kDlgFile, "Recording oscillograms %s: %s%s%s", ChannelName(channel).c_str(),
                 files.empty() ? "no file could be made" : files.c_str(), description.empty() ? "" : "; description ",
                 FileName(description).c_str());
}

// The count is read from the channel's record at the call, so that record must still describe the
// ended recording.
void CTIRMDlg::NoteRecordingStopped(const ChannelRecord& channel) {
    ExtLogPrintf(EXT_LOG_INFO, __LINE__, kDlgFile, "Recording of oscillograms ended %s: %u samples",
                 ChannelName(channel).c_str(), static_cast<unsigned>(RecordedSamples(channel)));
}
