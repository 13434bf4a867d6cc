// First show and close of the dialog: the settings it loads and saves, and the end of its items.
#include "dialog/dialog_settings.h"

#include <charconv>
#include <cmath>

#include "platform/ini_file.h"
#include "dialog/tirm_dialog.h"

namespace {

// Room of the texts read from the settings file, and the longest control text written back.
constexpr size_t kTextRoom = 255;
constexpr size_t kToleranceRoom = 127;
// Counted in characters, not bytes: 254 Cyrillic letters take 508 bytes in UTF-8.
constexpr size_t kWrittenCharacters = 254;

struct EditSetting {
    int control;
    const char* key;
    const char* defaultText;
};
// One table drives both the load on first show and the save on close, so a new row is read and
// written without further code.
constexpr EditSetting kEdits[] = {
    {IDC_SIN_U, "SinU", "220"}, {IDC_SIN_HZ, "SinHz", "50"}, {IDC_DC_U, "U", "96"}};

struct BoxSetting {
    int control;
    const char* key;
};
constexpr BoxSetting kBoxes[] = {
    {IDC_OSC_W0, "OscW0"}, {IDC_OSC_W1, "OscW1"}, {IDC_OSC_UW, "OscUW"}, {IDC_OSC_US, "OscUS"}};

// Shown in calibration mode, in this order.
constexpr int kCalibrationControls[] = {IDC_SIN_U_LABEL, IDC_SIN_U, IDC_SIN_HZ_LABEL, IDC_SIN_HZ,
                                        IDC_DC_U_LABEL,  IDC_DC_U,  IDC_CALIBRATE};

// At most that many UTF-8 characters.
std::string FirstCharacters(const std::string& text, size_t characters) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // Cuts only where a character starts, so no UTF-8 sequence is split. With a limit of 2,
        // "aбв" reaches the lead byte of "в" at offset 3 with count 2 and returns "aб".
        if (starts && count++ == characters) return text.substr(0, i);
    }
    return text;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string ToleranceText(const std::string& iniPath, const char* key) {
    return platform::ReadProfileString(iniPath, kSettingsSection, key, "", kToleranceRoom);
}

double Tolerance(const std::string& iniPath, const char* key, double defaultValue) {
    std::string text = ToleranceText(iniPath, key);
    // A missing key and an empty one both arrive as empty text and take the default, whereas "abc"
    // is present and becomes 0, which the range check then refuses.
    return text.empty() ? defaultValue : DecimalValue(text);
}

struct ToleranceRule {
    const char* key;
    // A member pointer lets one loop check each tolerance in the structure.
    double CalibrationReference::*value;
    double high;             // bound included; the low bound 0 is not
    const char* highText;    // as the operator's message shows it
};
constexpr ToleranceRule kToleranceRules[] = {
    {"dHz", &CalibrationReference::dHz, 0.5, "0.5"},
    {"dZero", &CalibrationReference::dZero, 0.5, "0.5"},
    {"PeakNoiseU", &CalibrationReference::PeakNoiseU, 48.828125, "48.828125"},
    {"dScale", &CalibrationReference::dScale, 0.5, "0.5"},
};

// NaN fails both comparisons, so it is refused as well.
bool ToleranceHolds(double value, double high) {
    return std::isfinite(value) && value > 0 && value <= high;
}

}  // namespace

// Parsing stops at the first character that does not fit, so "0.05 V" gives 0.05 and "0,5" gives
// 0. With "+-5" the plus is left in place, from_chars fails on it and the result is 0.
double DecimalValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    // from_chars takes a '-' but no '+'.
    if (i + 1 < text.size() && text[i] == '+' && text[i + 1] != '-') ++i;
    double value = 0;
    auto result =
        std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    // An out-of-range number such as "1e999" also sets an error and ends as 0. The words "inf" and
    // "nan" do parse, which is why ToleranceHolds tests for a finite value.
    return result.ec == std::errc() ? value : 0.0;
}

bool ReadVerifyAfterWrite(const std::string& iniPath) {
    return Tolerance(iniPath, "VerifyAfterWrite", 1) != 0;
}

void ReadCalibrationTolerances(const std::string& iniPath, CalibrationReference& reference) {
    reference.dHz = Tolerance(iniPath, "dHz", kDefaultTolerances.dHz);
    reference.dZero = Tolerance(iniPath, "dZero", kDefaultTolerances.dZero);
    reference.PeakNoiseU = Tolerance(iniPath, "PeakNoiseU", kDefaultTolerances.PeakNoiseU);
    reference.dScale = Tolerance(iniPath, "dScale", kDefaultTolerances.dScale);
}

bool ReferenceTextTypable(std::string_view text) {
    constexpr size_t kLongest = 16;
    if (text.size() > kLongest) return false;
    bool point = false;
    for (char c : text) {
        // A second point fails this test and falls into the next branch, where '.' sorts below '0'
        // and is refused. A sign or an exponent letter is refused there too.
        if (c == '.' && !point) {
            point = true;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool TolerancesAccepted(const CalibrationReference& reference) {
    for (const ToleranceRule& rule : kToleranceRules)
        if (!ToleranceHolds(reference.*rule.value, rule.high)) return false;
    return true;
}

// Reads the settings file itself instead of taking values already loaded, since the message must
// quote the text as typed: "abc" is shown as "abc", not as the 0 it was parsed to.
std::string RefusedTolerances(const std::string& iniPath) {
    CalibrationReference reference;
    ReadCalibrationTolerances(iniPath, reference);
    std::string lines;
    for (const ToleranceRule& rule : kToleranceRules)
        if (!ToleranceHolds(reference.*rule.value, rule.high))
            lines += std::string("Недопустимое значение допуска ") + rule.key + " в файле настроек \"" +
                     ToleranceText(iniPath, rule.key) + "\" (0;" + rule.highText + "]\n";
    return lines;
}

void CTIRMDlg::OnShowWindow() {
    HandlerScope scope(*this);
    if (closed_ || !bFirstShow) return;
    // Cleared before any control is filled, so a later show leaves what the operator has typed
    // alone.
    bFirstShow = false;
    const std::string& ini = services_.iniPath;
    for (const EditSetting& edit : kEdits)
        View().SetControlText(edit.control, platform::ReadProfileString(ini, kSettingsSection, edit.key,
                                                                        edit.defaultText, kTextRoom));
    for (const BoxSetting& box : kBoxes)
        View().SetControlChecked(box.control,
                                 platform::ReadProfileInt(ini, kSettingsSection, box.key, 0) != 0);
    // A missing key yields "OscOnly", and any mode other than "calibrate" leaves the calibration
    // controls as the view has them.
    std::string mode = platform::ReadProfileString(ini, kSettingsSection, "Mode", "OscOnly", kTextRoom);
    if (platform::IniNameEquals(mode, "calibrate"))
        for (int control : kCalibrationControls) View().ShowControl(control, true);
}

void CTIRMDlg::OnCloseDlg() {
    if (closed_) return;
    // Inside a handler (a message box's loop delivered this) the close waits for its return.
    if (handlerDepth_ > 0) {
        // Only the request is recorded here, because the interrupted handler may still be using
        // items that CloseNow would remove.
        closePending_ = true;
        return;
    }
    CloseNow();
}

void CTIRMDlg::CloseNow() {
    closePending_ = false;
    // Set before the teardown, so that a show, close or tree click arriving during the steps below
    // returns at once. Settings are saved while the controls still exist, and EndDialog comes last
    // because it destroys the window.
    closed_ = true;
    SaveSettings();
    FinishRun();
    EndSignalViews();
    // The tables go first, so that nothing can reach an item while the items are removed.
    for (uint32_t board = 0; board < kBoards; ++board) ForgetBoard(board);
    WalkAll([this](TreeNode* item) { RemoveItem(item); });
    View().EndDialog();
}

// Failures to write are ignored: the dialog ends either way.
void CTIRMDlg::SaveSettings() {
    // Only the edits and check boxes are written; Mode and the tolerances are just read by this
    // code, so closing the dialog leaves them as they stand in the file.
    const std::string& ini = services_.iniPath;
    for (const EditSetting& edit : kEdits)
        platform::WriteProfileString(ini, kSettingsSection, edit.key,
                                     FirstCharacters(View().ControlText(edit.control), kWrittenCharacters));
    for (const BoxSetting& box : kBoxes)
        platform::WriteProfileString(ini, kSettingsSection, box.key,
                                     View().ControlChecked(box.control) ? "1" : "0");
}
