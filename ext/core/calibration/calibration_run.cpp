/*
 * Keeps the list of channels in one calibration run and turns it into report rows and an operator
 * summary. The dialog adds a channel when its sine step starts, notes each confirmed ROM record,
 * and may collect the rows once no member is busy. Channels are looked up afresh through the tree
 * item stored at joining, so a member whose item has gone is reported from its own saved copy.
 * Collecting the rows empties the list, which lets the calibrate button start another run. The
 * text functions at the end work on those rows alone and share no state with the run.
 */
#include "calibration/calibration_run.h"

#include "common/tirm_message.h"
#include "dialog/tree_node.h"

namespace {

// A pending ROM write is tested separately because it can outlast the step: a channel whose state
// is no longer a step state still holds the run open until its write is settled.
bool Busy(const ChannelRecord& channel) {
    return IsCalibrationStepState(channel.state) || channel.state == CS_VERIFY_LOAD || HasRomWrite(channel);
}

}  // namespace

void CalibrationRun::Join(uint32_t board, uint32_t address, TreeNode* item, ChannelRecord& channel) {
    // Old measurements are cleared because the report takes both its figures and its
    // hasCoefficients flag from here.
    channel.measured = StepMeasurements{};
    Member joined;
    joined.board = board;
    joined.address = address;
    joined.item = TreeNodeRef(item);
    joined.mezzanine = channel.mezzanine;
    joined.number = channel.number;
    joined.addressWord = channel.AddressWord();
    // A channel joining again at the same board and address replaces its entry in place. It keeps
    // its position in the report and loses the earlier written flag and confirmed row, so there is
    // never a second row for one address.
    for (Member& member : members_)
        if (member.board == board && member.address == address) {
            member = joined;
            return;
        }
    members_.push_back(joined);
}

bool CalibrationRun::Has(uint32_t board, uint32_t address, const TreeNode* item) const {
    for (const Member& member : members_)
        if (member.board == board && member.address == address && member.item.Is(item)) return true;
    return false;
}

// Call this after the channel's state has been updated, since the result is derived from that
// state. A later confirmation overwrites the earlier one, so an erase confirmed after new
// coefficients leaves the erased words and a row that is not Calibrated.
void CalibrationRun::NoteWritten(const ChannelRecord& channel, const MezRomRecord& record,
                                 const std::string& statusText) {
    const uint32_t address = TirmChannelAddress(channel.AddressWord());
    for (Member& member : members_)
        if (member.board == channel.board && member.address == address) {
            member.written = true;
            member.words = record;
            member.confirmedCalibrated = channel.state == CS_CALIBRATED && !record.IsErased();
            CalibrationReportRow& row = member.confirmed;
            row.measured = channel.measured;
            row.hasCoefficients = channel.measured.sine;
            row.Mul0 = channel.Mul0;
            row.Sub1 = channel.Sub1;
            row.MulU = channel.MulU;
            row.result = member.confirmedCalibrated ? CalibrationResult::Calibrated
                         : channel.state == CS_FAILED ? CalibrationResult::Failed
                                                      : CalibrationResult::Stopped;
            row.text = channel.state == CS_FAILED ? channel.failureText : statusText;
        }
}

const ChannelRecord* CalibrationRun::Find(const Member& member, const Lookup& lookup) const {
    TreeNode* item = lookup(member.board, member.address);
    // The identity check keeps a different item now filed at the same address from being reported
    // as this member.
    if (!member.item.Is(item)) return nullptr;
    return AsChannel(item->record.get());
}

// An empty run also counts as over, so a caller must test Active() as well to tell a finished run
// from none.
bool CalibrationRun::Over(const Lookup& lookup) const {
    for (const Member& member : members_) {
        const ChannelRecord* channel = Find(member, lookup);
        if (channel && Busy(*channel)) return false;
    }
    return true;
}

CalibrationReportRow CalibrationRun::RowOf(const Member& member, const Lookup& lookup,
                                           const StatusText& status) const {
    CalibrationReportRow row;
    row.board = member.board;
    row.mezzanine = member.mezzanine;
    row.channel = member.number;
    row.address = member.addressWord;
    row.written = member.written;
    row.words = member.words;
    const ChannelRecord* channel = Find(member, lookup);
    if (!channel) {
        // Removed with its board: what its ROM was confirmed to hold before, else stopped.
        if (!member.written) return row;
        // The saved row holds only measurements, coefficients, result and text, so the channel's
        // identity and the ROM words are filled in here.
        CalibrationReportRow known = member.confirmed;
        known.board = row.board;
        known.mezzanine = row.mezzanine;
        known.channel = row.channel;
        known.address = row.address;
        known.written = true;
        known.words = member.words;
        return known;
    }
    row.measured = channel->measured;
    row.hasCoefficients = channel->measured.sine;
    row.Mul0 = channel->Mul0;
    row.Sub1 = channel->Sub1;
    row.MulU = channel->MulU;
    // Failure is decided before the written record is looked at: a channel that fails after its
    // ROM write was confirmed still reports Failed with its own failure text.
    if (channel->state == CS_FAILED) {
        row.result = CalibrationResult::Failed;
        row.text = channel->failureText;
        return row;
    }
    row.text = status(*channel);
    // Without a confirmed write, or with an erased record confirmed last, the row keeps its
    // default result.
    if (member.written && !member.words.IsErased())
        row.result = channel->state == CS_CALIBRATED && !Busy(*channel) ? CalibrationResult::Calibrated
                                                                        : CalibrationResult::Failed;
    return row;
}

std::vector<CalibrationReportRow> CalibrationRun::Finish(const Lookup& lookup, const StatusText& status,
                                                         const LocalTime& now) {
    std::vector<CalibrationReportRow> rows;
    for (const Member& member : members_) {
        rows.push_back(RowOf(member, lookup, status));
        rows.back().time = now;
    }
    // Rows are built before the members are dropped; from here Active() is false and a second call
    // returns no rows.
    members_.clear();
    return rows;
}

std::string FirstFailurePiece(const std::string& failureText) {
    // With no ';' find gives npos and the whole text is returned; "a; b" gives "a".
    return failureText.substr(0, failureText.find(';'));
}

std::string CalibrationSummary(const std::vector<CalibrationReportRow>& rows, const std::string& reportPath,
                               const std::string& reportFailure) {
    int calibrated = 0, failed = 0, stopped = 0;
    std::string failures;
    for (const CalibrationReportRow& row : rows) {
        switch (row.result) {
            case CalibrationResult::Calibrated:
                ++calibrated;
                break;
            case CalibrationResult::Failed:
                ++failed;
                failures += "\nплата " + std::to_string(row.board) + ", мезонин " +
                            std::to_string(row.mezzanine) + ", канал " + std::to_string(row.channel) + ": " +
                            FirstFailurePiece(row.text);
                break;
            case CalibrationResult::Stopped:
                ++stopped;
                break;
            case CalibrationResult::Erased:
                break;
        }
    }
    std::string text = "Откалибровано: " + std::to_string(calibrated) +
                       ", не откалибровано: " + std::to_string(failed) +
                       ", остановлено: " + std::to_string(stopped) + failures;
    // The report line must stay last, after the failure lines, because SummaryLine takes the text
    // after the final line break.
    if (!reportPath.empty())
        text += "\nОтчёт: " + reportPath;
    else
        text += reportFailure.empty() ? "\nОтчёт не записан" : "\nОтчёт не записан: " + reportFailure;
    return text;
}

// The counts and where the report went; the failures are the box's. The report's path is joined
// to its label by a no-break space, so that the view keeps both on one line.
std::string SummaryLine(const std::string& summary) {
    const size_t firstEnd = summary.find('\n');
    if (firstEnd == std::string::npos) return summary;
    // With two failed channels the summary has four lines, and only the first and the fourth are
    // kept.
    std::string report = summary.substr(summary.rfind('\n') + 1);
    static constexpr std::string_view kReportLabel = "Отчёт: ";
    // The label's last character is a one-byte space, so dropping one byte removes just that
    // before the no-break space goes in. A line saying that no report was written does not start
    // with the label and passes unchanged.
    if (report.rfind(kReportLabel, 0) == 0)
        report = std::string(kReportLabel.substr(0, kReportLabel.size() - 1)) + "\u00A0" + report.substr(kReportLabel.size());
    return summary.substr(0, firstEnd) + "\n" + report;
}
