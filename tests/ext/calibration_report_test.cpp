// The calibration report "calibration_report.csv" and the summary of a calibration, on the small
// simulated bench of the procedure's tests: the file's bytes after whole, failed, stopped and
// repeated calibrations, and a report whose replace is cut short.
#include "files/calibration_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/file_replace.h"
#include "procedure_bench.h"

namespace {

constexpr ChannelKey kA{0, 0x10}, kB{0, 0x11}, kC{1, 0x10};
const std::string kHeader =
    "time,board,mezzanine,channel,address,result,Mul0,Sub1,MulU,Mul0_word,Sub1_word,MulU_word,"
    "sine_hz_w0,sine_v_w0,sine_hz_w1,sine_v_w1,direct_v,inverse_v,text,as_left_us_v,as_left";
// The header before the check after the write had its columns.
const std::string kOldHeader =
    "time,board,mezzanine,channel,address,result,Mul0,Sub1,MulU,Mul0_word,Sub1_word,MulU_word,"
    "sine_hz_w0,sine_v_w0,sine_hz_w1,sine_v_w1,direct_v,inverse_v,text";

using Fields = std::vector<std::string>;

// A CSV line as a spreadsheet splits it: quoted fields may hold commas and doubled quotes.
Fields SplitCsv(const std::string& line) {
    // Starting with one empty field keeps back() valid from the first character, and a line that
    // ends in a comma yields a last empty field.
    Fields fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // The doubled quote has to be tested before the single one. In "a ""b""" the last three
        // quotes are a pair, which adds one literal quote, and then the closing quote.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Only CR LF ends a line, so a bare line feed inside a quoted text stays in its line. Empty input
// gives no lines.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without its end";
        // Without this break, npos + 2 would wrap to 1 and the loop would go over the same bytes
        // again without end.
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The mask keeps the text at four digits even for a word whose upper bits are set: 0xFFFF8000
// gives "0x8000".
std::string Hex4(unsigned word) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", word & 0xFFFF);
    return text;
}

enum Column {
    TIME,
    BOARD,
    MEZ,
    CHANNEL,
    ADDRESS,
    RESULT,
    MUL0,
    SUB1,
    MULU,
    MUL0_WORD,
    SUB1_WORD,
    MULU_WORD,
    HZ_W0,
    V_W0,
    HZ_W1,
    V_W1,
    DIRECT_V,
    INVERSE_V,
    TEXT,
    AS_LEFT_V,
    AS_LEFT,
    kColumns
};

class CalibrationReportTest : public ::testing::Test, public ProcedureBench {
  protected:
    std::string ReportBytes() {
        // Binary mode keeps the CR LF pairs on platforms that would translate them. A file that
        // cannot be opened reads as an empty string.
        std::ifstream file(directory.file(kCalibrationReportName), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    // The report's rows, after checking its one header line.
    std::vector<Fields> Rows() {
        std::vector<std::string> lines = Lines(ReportBytes());
        std::vector<Fields> rows;
        // A missing or empty report gives no rows and no failure here, so the callers check the
        // row count themselves.
        if (lines.empty()) return rows;
        EXPECT_EQ(lines[0], kHeader);
        for (size_t i = 1; i < lines.size(); ++i) {
            rows.push_back(SplitCsv(lines[i]));
            EXPECT_EQ(rows.back().size(), static_cast<size_t>(kColumns)) << lines[i];
        }
        return rows;
    }
    void RunWholeCalibration() {
        // One Ok for each prompt in turn: the sine, the direct voltage and the inverse voltage.
        Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
        Settle();
    }
};

TEST_F(CalibrationReportTest, AWholeCalibrationWritesOneRowPerChannelWithTheWordsAsWritten) {
    RunWholeCalibration();
    std::vector<Fields> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    for (const Fields& row : rows) {
        // The calibrated stream read the inverse DC of 96 V after the write.
        EXPECT_EQ(row[AS_LEFT], "passed");
        EXPECT_NEAR(std::stod(row[AS_LEFT_V]), -96, 96 * 0.3);
    }
    std::vector<Command> writes = Commands(TIRM_CMD_WRITE_MEZROM);
    ASSERT_EQ(writes.size(), 3u);
    const ChannelKey order[] = {kA, kB, kC};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Fields& row = rows[i];
        const ChannelRecord& channel = Record(order[i]);
        EXPECT_EQ(row[TIME], "2026-03-14 09:26:53");
        EXPECT_EQ(row[BOARD], std::to_string(order[i].first));
        EXPECT_EQ(row[MEZ], "0");
        EXPECT_EQ(row[CHANNEL], std::to_string(channel.number));
        char address[16];
        std::snprintf(address, sizeof address, "0x%08X", channel.AddressWord());
        EXPECT_EQ(row[ADDRESS], address);
        EXPECT_EQ(row[RESULT], "calibrated");
        const MezRomRecord sent = MezRomRecord::Read(writes[i].payload.data());
        EXPECT_EQ(row[MUL0_WORD], Hex4(sent.mul0));
        EXPECT_EQ(row[SUB1_WORD], Hex4(static_cast<uint16_t>(sent.sub1)));
        EXPECT_EQ(row[MULU_WORD], Hex4(sent.mulU));
        EXPECT_DOUBLE_EQ(std::stod(row[MUL0]), channel.Mul0);
        EXPECT_DOUBLE_EQ(std::stod(row[SUB1]), channel.Sub1);
        EXPECT_DOUBLE_EQ(std::stod(row[MULU]), channel.MulU);
        for (Column hz : {HZ_W0, HZ_W1}) EXPECT_NEAR(std::stod(row[hz]), 50, 1);
        for (Column volts : {V_W0, V_W1}) EXPECT_NEAR(std::stod(row[volts]), 220 * 1.41421356, 220 * 0.3);
        EXPECT_NEAR(std::stod(row[DIRECT_V]), 96, 96 * 0.3);
        EXPECT_NEAR(std::stod(row[INVERSE_V]), -96, 96 * 0.3);
        EXPECT_EQ(row[TEXT], CTIRMDlg::ChannelStatusOf(channel).text);
    }
    ASSERT_EQ(view->summaries.size(), 1u);
    EXPECT_EQ(view->summaries[0].caption, "Калибровка завершена");
    EXPECT_EQ(view->summaries[0].text, "Откалибровано: 3, не откалибровано: 0, остановлено: 0\nОтчёт: " +
                                           directory.file(kCalibrationReportName));
}

TEST_F(CalibrationReportTest, AFailedChannelShowsItsFailureAndTheErasedRecordItGot) {
    // An unchecked channel takes no part and gets no row, hence two rows below.
    SetChecked(kC, false);
    bench[kB].deadDirectStep = true;
    RunWholeCalibration();
    std::vector<Fields> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][RESULT], "calibrated");
    const Fields& failed = rows[1];
    EXPECT_EQ(failed[RESULT], "failed");
    EXPECT_EQ(failed[TEXT], Record(kB).failureText);
    // An erased record has all bits set in its words, and the report shows these words as they
    // were written.
    for (Column word : {MUL0_WORD, SUB1_WORD, MULU_WORD}) EXPECT_EQ(failed[word], "0xFFFF");
    EXPECT_FALSE(failed[HZ_W0].empty());
    EXPECT_NEAR(std::stod(failed[DIRECT_V]), 0, 5);
    // The channel failed before the inverse step, so that value is empty, while the direct one was
    // measured and reads near 0.
    EXPECT_EQ(failed[INVERSE_V], "");
    ASSERT_EQ(view->summaries.size(), 1u);
    const std::string& summary = view->summaries[0].text;
    // rfind with position 0 can match only at the start, so a result of 0 means that the summary
    // begins with this text.
    EXPECT_EQ(
        summary.rfind("Откалибровано: 1, не откалибровано: 1, остановлено: 0\nплата 0, мезонин 0, канал 1: "
                      "На проводе 0: Напряжение ",
                      0),
        0u)
        << summary;
    EXPECT_EQ(summary.find(';'), std::string::npos) << "only the first piece of the failure";
}

// Every channel failing the direct step ends the calibration there, with nothing written.
TEST_F(CalibrationReportTest, EveryChannelFailingEndsTheReportAtThatStep) {
    for (ChannelKey key : kChannels) bench[key].deadDirectStep = true;
    RunWholeCalibration();
    std::vector<Fields> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    for (const Fields& row : rows) {
        EXPECT_EQ(row[RESULT], "failed");
        // Empty, unlike the 0xFFFF of the test above, because no record was written to these
        // channels.
        EXPECT_EQ(row[MUL0_WORD], "");
        EXPECT_EQ(row[INVERSE_V], "");
    }
}

TEST_F(CalibrationReportTest, AStoppedCalibrationReportsItsChannelsAsStopped) {
    // The sine prompt is accepted and the direct one cancelled, so the stop comes between the two
    // steps.
    Calibrate({MessageAnswer::Ok, MessageAnswer::Cancel});
    Settle();
    std::vector<Fields> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    for (const Fields& row : rows) {
        EXPECT_EQ(row[RESULT], "stopped");
        EXPECT_EQ(row[MUL0_WORD], "");
        EXPECT_FALSE(row[HZ_W0].empty()) << "the sine step was measured";
        EXPECT_EQ(row[DIRECT_V], "");
    }
}

TEST_F(CalibrationReportTest, ACalibrationCutShortByTheDialogsCloseIsReported) {
    Calibrate({MessageAnswer::Ok});
    // The report is read straight after the close, without Settle, so the rows must be on disk
    // when OnCloseDlg returns.
    dialog->OnCloseDlg();
    std::vector<Fields> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    for (const Fields& row : rows) EXPECT_EQ(row[RESULT], "stopped");
    EXPECT_TRUE(view->summaries.empty());
}

TEST_F(CalibrationReportTest, ASecondCalibrationAppendsUnderTheSameHeader) {
    RunWholeCalibration();
    const std::string first = ReportBytes();
    // All three channels are checked again so that the second calibration adds three rows.
    for (ChannelKey key : kChannels) SetChecked(key, true);
    RunWholeCalibration();
    const std::string second = ReportBytes();
    EXPECT_EQ(second.substr(0, first.size()), first);
    // A repeated header would count as a seventh row, since Rows skips only the first line.
    EXPECT_EQ(Rows().size(), 6u);
}

// A report written before the check's columns came gets the new header; its rows stay as they
// were, the check's columns empty at their end, and the new rows follow.
TEST_F(CalibrationReportTest, AnOldReportGetsTheNewHeaderAndKeepsItsRows) {
    const std::string path = directory.file(kCalibrationReportName);
    const std::string oldRow = "2025-01-01 00:00:00,0,0,0,0x00140010,calibrated,1,0,0.48828125,0x8000,0x0000,"
                               "0x7D00,50,311,50,311,96,-96,\"old, row\"";
    { std::ofstream(path, std::ios::binary) << kOldHeader << "\r\n" << oldRow << "\r\n"; }
    RunWholeCalibration();
    const std::vector<std::string> lines = Lines(ReportBytes());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines[1], oldRow);
    for (size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(SplitCsv(lines[i]).size(), static_cast<size_t>(kColumns));
    // A first line that is no header of this report stays as it is.
    const std::string foreign = "my own notes\r\n";
    { std::ofstream(path, std::ios::binary) << foreign; }
    for (ChannelKey key : kChannels) SetChecked(key, true);
    RunWholeCalibration();
    EXPECT_EQ(ReportBytes().substr(0, foreign.size()), foreign);
}

// A replace cut short, as by a crash just before the rename, leaves the old report whole.
TEST_F(CalibrationReportTest, AReplaceCutShortLeavesTheOldReportWhole) {
    RunWholeCalibration();
    const std::string first = ReportBytes();
    for (ChannelKey key : kChannels) SetChecked(key, true);
    platform::SetReplaceInterruptionForTesting([](const std::string&, const std::string& path) {
        // False cuts the replace short. It is returned only for paths that hold the report's name,
        // so other files are replaced as usual.
        return path.find(kCalibrationReportName) == std::string::npos;
    });
    RunWholeCalibration();
    // The hook is cleared before the assertions, because a failing ASSERT leaves the test at once
    // and would leave the hook set for later tests.
    platform::SetReplaceInterruptionForTesting({});
    EXPECT_EQ(ReportBytes(), first);
    ASSERT_EQ(view->summaries.size(), 2u);
    EXPECT_NE(view->summaries[1].text.find("Отчёт не записан"), std::string::npos);
}

// A report that is there but cannot be read (here: larger than any report can grow) keeps its
// rows: it is not replaced by one that holds only the new ones.
TEST_F(CalibrationReportTest, AReportThatCannotBeReadIsLeftAsItIs) {
    const std::string path = directory.file(kCalibrationReportName);
    { std::ofstream(path, std::ios::binary) << kHeader << "\r\n"; }
    const std::uintmax_t size = std::uintmax_t{65} << 20;
    std::filesystem::resize_file(path, size);  // sparse: takes no room on the disk
    RunWholeCalibration();
    EXPECT_EQ(std::filesystem::file_size(path), size);
    ASSERT_EQ(view->summaries.size(), 1u);
    EXPECT_NE(view->summaries[0].text.find("Отчёт не записан"), std::string::npos);
}

#ifndef _WIN32
// Takes away the process's right to read what its mode forbids (a root process has it), so that
// a report of mode 000 is one the process cannot open, as one of another user would be.
class NoReadOverride {
  public:
    NoReadOverride() {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (syscall(SYS_capget, &header, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        held_ = syscall(SYS_capset, &header, lowered) == 0;
    }
    ~NoReadOverride() {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (held_) syscall(SYS_capset, &header, saved_);
    }

  private:
    __user_cap_data_struct saved_[2]{};
    bool held_ = false;
};

// A report that is there but cannot be opened is never taken for "no report yet": it keeps its
// rows, and the summary says that the new ones were not written, and why.
TEST_F(CalibrationReportTest, AReportThatCannotBeOpenedKeepsItsRowsAndTheSummarySaysWhy) {
    const std::string path = directory.file(kCalibrationReportName);
    const std::string old = kHeader + "\r\nan old row\r\n";
    struct Case {
        const char* name;
        bool symlinkLoop;  // else: mode 000
    } cases[] = {{"mode 000", false}, {"a link to itself", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        view->summaries.clear();
        if (c.symlinkLoop) {
            std::filesystem::create_symlink(kCalibrationReportName, path);
        } else {
            { std::ofstream(path, std::ios::binary) << old; }
            std::filesystem::permissions(path, std::filesystem::perms::none);
        }
        for (ChannelKey key : kChannels) SetChecked(key, true);
        {
            NoReadOverride noOverride;
            RunWholeCalibration();
        }
        if (c.symlinkLoop) {
            ASSERT_TRUE(std::filesystem::is_symlink(path));
            EXPECT_EQ(std::filesystem::read_symlink(path), kCalibrationReportName);
        } else {
            std::filesystem::permissions(path, std::filesystem::perms::owner_read);
            EXPECT_EQ(ReportBytes(), old);
        }
        ASSERT_EQ(view->summaries.size(), 1u);
        EXPECT_NE(view->summaries[0].text.find("Отчёт не записан: " + path + ": не прочитан ("),
                  std::string::npos)
            << view->summaries[0].text;
    }
}
#endif

// The plug-in's files directory is the current one when the host runs it: the summary still
// names the report in full.
TEST(CalibrationReportFile, InTheCurrentDirectoryIsNamedByItsFullPath) {
    testsupport::TempDir directory(true);  // the working directory while it lives
    CalibrationReportRow row;
    row.result = CalibrationResult::Stopped;
    std::string failure;
    const std::string path = AppendCalibrationReport("", {row}, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::path(directory.file("calibration_report.csv")));
    EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
}

TEST(CalibrationReportLine, ATextWithSeparatorsIsQuotedAndAbsentValuesAreEmpty) {
    CalibrationReportRow row;
    row.time = LocalTime{2026, 1, 2, 3, 4, 5};
    row.board = 15;
    row.mezzanine = 9;
    row.channel = 3;
    row.address = 0x00F00903;
    row.result = CalibrationResult::Failed;
    row.text = "a, \"b\"\nc";
    EXPECT_EQ(CalibrationReportLine(row),
              "2026-01-02 03:04:05,15,9,3,0x00F00903,failed,,,,,,,,,,,,,\"a, \"\"b\"\"\nc\",,");
    row.text = "plain";
    EXPECT_EQ(SplitCsv(CalibrationReportLine(row))[TEXT], "plain");
    // The check's value only where the check read one; its verdict whenever it was made.
    struct Verdict {
        AsLeftVerdict verdict;
        const char* value;
        const char* name;
    } verdicts[] = {{AsLeftVerdict::None, "", ""},
                    {AsLeftVerdict::Passed, "-95.5", "passed"},
                    {AsLeftVerdict::Failed, "-48.25", "failed"},
                    {AsLeftVerdict::NoData, "", "no data"},
                    {AsLeftVerdict::Stopped, "", "stopped"}};
    for (const Verdict& v : verdicts) {
        row.measured.asLeft = v.verdict;
        row.measured.asLeftV = std::string(v.value).empty() ? 12.0 : std::stod(v.value);
        const Fields fields = SplitCsv(CalibrationReportLine(row));
        ASSERT_EQ(fields.size(), static_cast<size_t>(kColumns));
        EXPECT_EQ(fields[AS_LEFT_V], v.value) << v.name;
        EXPECT_EQ(fields[AS_LEFT], v.name);
    }
}

}  // namespace
