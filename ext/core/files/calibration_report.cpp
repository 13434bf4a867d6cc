#include "files/calibration_report.h"

#include "files/field_text.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/system_error.h"

namespace {

// Far above years of calibrations (a row is some 200 bytes).
constexpr uint64_t kMaxReportBytes = 64u << 20;

const char* ResultName(CalibrationResult result) {
    switch (result) {
        case CalibrationResult::Calibrated:
            return "calibrated";
        case CalibrationResult::Failed:
            return "failed";
        case CalibrationResult::Erased:
            return "erased";
        case CalibrationResult::Stopped:
            break;
    }
    return "stopped";
}

std::string TimeText(const LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

// As spreadsheets read it: quoted, with quotes doubled, when it holds a separator.
std::string Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

void Add(std::string& line, const std::string& field) {
    line += ',';
    line += field;
}

void AddIf(std::string& line, bool present, double value) {
    Add(line, present ? ShortestDecimal(value) : std::string());
}

const char* AsLeftName(AsLeftVerdict verdict) {
    switch (verdict) {
        case AsLeftVerdict::Passed:
            return "passed";
        case AsLeftVerdict::Failed:
            return "failed";
        case AsLeftVerdict::NoData:
            return "no data";
        case AsLeftVerdict::Stopped:
            return "stopped";
        case AsLeftVerdict::None:
            break;
    }
    return "";
}

// The header of the reports written before the check after the write had its columns. Those
// columns came at the end, so an old report's rows stay where they were under the new header.
constexpr std::string_view kHeaderBeforeAsLeft =
    "time,board,mezzanine,channel,address,result,Mul0,Sub1,MulU,Mul0_word,Sub1_word,MulU_word,"
    "sine_hz_w0,sine_v_w0,sine_hz_w1,sine_v_w1,direct_v,inverse_v,text";

// An old report's header line becomes the new one; any other first line stays as it is.
void RenewHeader(std::string& contents) {
    const size_t end = contents.find('\n');
    if (end == std::string::npos) return;
    const size_t length = end > 0 && contents[end - 1] == '\r' ? end - 1 : end;
    if (std::string_view(contents).substr(0, length) == kHeaderBeforeAsLeft)
        contents.replace(0, length, CalibrationReportHeader());
}

}  // namespace

std::string CalibrationReportHeader() {
    return std::string(kHeaderBeforeAsLeft) + ",as_left_us_v,as_left";
}

std::string CalibrationReportLine(const CalibrationReportRow& row) {
    std::string line = TimeText(row.time);
    Add(line, std::to_string(row.board));
    Add(line, std::to_string(row.mezzanine));
    Add(line, std::to_string(row.channel));
    Add(line, HexField(row.address, 8));
    Add(line, ResultName(row.result));
    AddIf(line, row.hasCoefficients, row.Mul0);
    AddIf(line, row.hasCoefficients, row.Sub1);
    AddIf(line, row.hasCoefficients, row.MulU);
    for (uint16_t word : {row.words.mul0, static_cast<uint16_t>(row.words.sub1), row.words.mulU})
        Add(line, row.written ? HexField(word, 4) : std::string());
    const StepMeasurements& m = row.measured;
    for (int wire = 0; wire < 2; ++wire) {
        AddIf(line, m.sine, m.sineHz[wire]);
        AddIf(line, m.sine, m.sineV[wire]);
    }
    AddIf(line, m.direct, m.directV);
    AddIf(line, m.inverse, m.inverseV);
    Add(line, Field(row.text));
    const bool read = m.asLeft == AsLeftVerdict::Passed || m.asLeft == AsLeftVerdict::Failed;
    AddIf(line, read, m.asLeftV);
    Add(line, AsLeftName(m.asLeft));
    return line;
}

std::string AppendCalibrationReport(const std::string& directory, const std::vector<CalibrationReportRow>& rows,
                                    std::string* failure) {
    // The summary names the report in full, wherever the program was started.
    const std::string path = platform::AbsolutePath(platform::PathJoin(directory, kCalibrationReportName));
    auto refuse = [&](const std::string& reason) {
        if (failure) *failure = path + ": " + reason;
        return std::string();
    };
    std::string contents;
    platform::FileReadError why;
    if (!platform::ReadWholeFile(path, kMaxReportBytes, contents, &why)) {
        if (!platform::IsFileNotFound(why)) return refuse("не прочитан (" + why.text + ")");
        contents.clear();
    }
    // A report cut short by hand still gets its rows on lines of their own.
    if (!contents.empty() && contents.back() != '\n') contents += "\r\n";
    if (contents.empty()) contents = CalibrationReportHeader() + "\r\n";
    RenewHeader(contents);
    for (const CalibrationReportRow& row : rows) contents += CalibrationReportLine(row) + "\r\n";
    if (!platform::ReplaceFileAtomically(path, contents))
        return refuse("не записан (" + platform::SystemErrorText(platform::LastSystemError()) + ")");
    return path;
}
