// DialogDriver on Windows: the plug-in's Win32 dialog in this process, reached through its
// windows' own messages (ext/win32/probe): posted clicks on the tree's check boxes and on the
// window's buttons, the buttons of its message boxes, and the rows and their status strips
// read on the dialog's thread.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "dialog_driver.h"
#include "dialog_probe.h"

namespace tirm_e2e {

namespace {

namespace probe = tirm_win32_probe;

// WaitForWindow and AnswerBox sleep this long between two looks. Waits for rows use the slower
// period in dialog_driver_common.cpp.
constexpr auto kPollPeriod = std::chrono::milliseconds(20);

// The number in "[n] ..."; -1 when the text does not begin so.
int LeadingNumber(const std::string& text) {
    // Two characters cannot hold a bracketed digit, so the size test also covers empty text before
    // text[0] is read.
    if (text.size() < 3 || text[0] != '[') return -1;
    size_t close = text.find(']');
    // The closing bracket at index 1 means "[]", which holds no number.
    if (close == std::string::npos || close < 2) return -1;
    int number = 0;
    // Only the characters between the brackets count: for "[12] x" close is 3, and number goes 0,
    // 1, 12.
    for (size_t i = 1; i < close; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

// The row of the item at that path, or nothing.
std::optional<size_t> RowOf(const std::vector<probe::TreeRow>& rows, const ItemPath& path) {
    // The rows are a flat list in tree order, so the board and mezzanine numbers are carried down
    // from the last row of depth 0 and 1. For the path {0, 1, 2}, rows "[0]", "[1]", "[2]" at
    // depths 0, 1, 2 match at index 2. Levels left at -1 in the path select the board or mezzanine
    // row itself.
    int board = -1, mezzanine = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const probe::TreeRow& row = rows[i];
        int number = LeadingNumber(row.text);
        ItemPath here{board, -1, -1};
        if (row.depth == 0) board = number, mezzanine = -1, here = {number, -1, -1};
        if (row.depth == 1) mezzanine = number, here = {board, number, -1};
        if (row.depth == 2) here = {board, mezzanine, number};
        if (here.board == path.board && here.mezzanine == path.mezzanine && here.channel == path.channel) return i;
    }
    return std::nullopt;
}

// Walks the rows like RowOf, but keeps those of depth 2 alone, each with the numbers of the board
// and mezzanine rows above it. The order of the tree is kept.
std::vector<ChannelRow> ChannelsOf(const std::vector<probe::TreeRow>& rows) {
    std::vector<ChannelRow> channels;
    int board = -1, mezzanine = -1;
    for (const probe::TreeRow& row : rows) {
        int number = LeadingNumber(row.text);
        if (row.depth == 0) board = number, mezzanine = -1;
        if (row.depth == 1) mezzanine = number;
        // Board and mezzanine rows have done their part by updating the carried numbers.
        if (row.depth != 2) continue;
        ChannelRow channel;
        channel.board = static_cast<uint32_t>(board);
        channel.mezzanine = static_cast<uint32_t>(mezzanine);
        channel.channel = static_cast<uint32_t>(number);
        channel.checked = row.checked;
        channel.status = row.status;
        channels.push_back(std::move(channel));
    }
    return channels;
}

probe::BoxButton ProbeButton(BoxButton button) {
    switch (button) {
        case BoxButton::Cancel:
            return probe::BoxButton::Cancel;
        case BoxButton::Yes:
            return probe::BoxButton::Yes;
        case BoxButton::No:
            return probe::BoxButton::No;
        // Ok leaves the switch for the final return, so every path returns a value without a
        // default label that would hide a missing enumerator from compiler warnings.
        case BoxButton::Ok:
            break;
    }
    return probe::BoxButton::Ok;
}

}  // namespace

// The clock is checked before the window, so a timeout of 0 returns false without looking.
// WaitForChannels, in contrast, looks at least once.
bool DialogDriver::WaitForWindow(uint32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (probe::DialogShown()) return true;
        std::this_thread::sleep_for(kPollPeriod);
    }
    return false;
}

std::vector<ChannelRow> DialogDriver::Channels() {
    return ChannelsOf(probe::TreeRows());
}

// The index comes from a snapshot taken just before the click, so the tree must keep its rows
// between the two calls. A path without a row gives false and no click.
bool DialogDriver::ClickTreeCheckBox(const ItemPath& path) {
    std::optional<size_t> row = RowOf(probe::TreeRows(), path);
    return row && probe::ClickTreeCheckBox(*row);
}

bool DialogDriver::ClickControl(const std::string& text) {
    return probe::ClickControl(text);
}

std::optional<bool> DialogDriver::ControlChecked(const std::string& text) {
    return probe::ControlChecked(text);
}

// Tries the press again until a box answers or the time runs out, so it may be called before the
// box has appeared. The caption and text come from the same call that pressed the button.
std::optional<ShownBox> DialogDriver::AnswerBox(BoxButton button, uint32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::optional<probe::ShownBox> box = probe::PressBoxButton(ProbeButton(button)))
            return ShownBox{box->caption, box->text};
        std::this_thread::sleep_for(kPollPeriod);
    }
    return std::nullopt;
}

bool DialogDriver::BoxOpen() {
    return probe::BoxOpen();
}

std::vector<ShownBox> DialogDriver::SummaryBoxes() {
    std::vector<ShownBox> boxes;
    for (const probe::ShownBox& box : probe::SummaryBoxes()) boxes.push_back(ShownBox{box.caption, box.text});
    return boxes;
}

std::string DialogDriver::StepLine() {
    return probe::StepLine();
}

bool DialogDriver::SaveTreePicture(const std::string& path) {
    std::error_code error;
    // With the error code, a directory that cannot be made does not throw; the result of
    // SavePicture alone decides what the caller gets.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return probe::SavePicture(path, true);
}

}  // namespace tirm_e2e
