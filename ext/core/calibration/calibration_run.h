#pragma once
// The channels that took part in one calibration, from their sine step until each has left it
// (calibrated, failed or stopped) and no ROM write of theirs is scheduled or unanswered. The
// dialog asks after every handler whether the run is over; it then writes the calibration
// report and shows its summary.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/calibration_report.h"
#include "dialog/item_records.h"

#include "dialog/tree_node.h"

class CalibrationRun {
  public:
    // The item filed at a board and channel address now, or null.
    using Lookup = std::function<TreeNode*(uint32_t board, uint32_t address)>;
    // The channel's status text as the tree shows it.
    using StatusText = std::function<std::string(const ChannelRecord&)>;

    bool Active() const { return !members_.empty(); }
    // The channel enters its sine step.
    void Join(uint32_t board, uint32_t address, TreeNode* item, ChannelRecord& channel);
    // Whether the channel joined the run (the item filed at board and address).
    bool Has(uint32_t board, uint32_t address, const TreeNode* item) const;
    // The board confirmed a record in the channel's ROM; the channel's state and status text as
    // they are after the confirmation stay the member's row should its item go meanwhile.
    void NoteWritten(const ChannelRecord& channel, const MezRomRecord& record, const std::string& statusText);
    // No member is in a step or has a ROM write to come or to be answered (a member whose
    // item has gone has left).
    bool Over(const Lookup& lookup) const;
    // The report's rows as the members stand now, in the order they joined; the run is empty
    // afterwards. A member still busy counts as stopped.
    std::vector<CalibrationReportRow> Finish(const Lookup& lookup, const StatusText& status,
                                             const LocalTime& now);

  private:
    struct Member {
        uint32_t board = 0;
        uint32_t address = 0;
        TreeNodeRef item;
        // What is known of the member once its item may be gone.
        uint32_t mezzanine = 0;
        uint32_t number = 0;
        uint32_t addressWord = 0;
        bool written = false;
        MezRomRecord words = MezRomRecord::Erased();
        bool confirmedCalibrated = false;  // the last record confirmed holds the new coefficients
        CalibrationReportRow confirmed;    // the row as it stood at the last confirmation
    };
    const ChannelRecord* Find(const Member& member, const Lookup& lookup) const;
    CalibrationReportRow RowOf(const Member& member, const Lookup& lookup, const StatusText& status) const;

    std::vector<Member> members_;
};

// The summary of a finished run: how many calibrated, how many failed (each with the first
// piece of its failure text), how many stopped, and where the report went (empty: not written).
std::string CalibrationSummary(const std::vector<CalibrationReportRow>& rows, const std::string& reportPath,
                               const std::string& reportFailure = std::string());
// The first piece of a failure text: up to its first ';'.
std::string FirstFailurePiece(const std::string& failureText);
// The summary for the step line: the counts, then on a line of its own where the report went.
std::string SummaryLine(const std::string& summary);
