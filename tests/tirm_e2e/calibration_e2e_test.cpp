// A calibration from end to end, as an operator makes it: vexoio's own start-up, bring-up and
// run loop in this process, the simulator (VEXO.dll) with the default bench's TIRM mezzanines
// and its reference signals, and the plug-in ExtTIRM.dll loaded by the host from its extension
// directory. The test works only through the dialog's controls: it clicks the tree's check boxes
// and the oscillogram boxes, presses Calibrate, answers each prompt with OK, and reads what the
// tree shows. The simulator's inspection request tells the channels' true wires, which the
// coefficients must match, and the ROM records the channels hold at the end.
//
// The streams run faster than real time ([Tirm] Speed); the dialog's 3 s pauses and the ROM
// writes 300 ms apart are real time, so a case takes some tens of seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "calibration_files.h"
#include "common/board_message.h"
#include "dialog_driver.h"
#include "exthost/host_run.h"
#include "host_thread.h"
#include "own_process.h"
#include "sim_inspection.h"
#include "support/temp_dir.h"

namespace tirm_e2e {
namespace {

// Waits, generous for the sanitizer builds on a busy machine with two cores. A step takes
// about 4 s (a block of 2048 frames, the 3 s pause, the analyses), the ROM writes 1 s plus
// 300 ms per channel.
constexpr uint32_t kStartMs = 120000;  // the window, the resource maps and every channel's ROM read
constexpr uint32_t kUiMs = 20000;      // what a click changes
constexpr uint32_t kStepMs = 120000;   // one calibration step, or the ROM writes after the last
constexpr uint32_t kStopMs = 60000;    // the host's orderly end
constexpr uint32_t kCaseMs = 600000;   // the whole case in its own process

// How close the coefficients come to the true wires. The words themselves round Mul0 to 1/32768
// and MulU to 1/65536 (under 5e-5 relative) and Sub1 to a whole count (0.5). The estimates
// from 2040 samples with the bench's noise (0.7 counts, plus the converter's rounding) add about
// 5e-5 relative for Mul0 (the two sine amplitudes), 1e-4 for MulU (the means of the two DC
// steps) and 0.1 count for Sub1 (mostly Mul0's error times a zero level of 2048). Over the
// default bench's 16 channels the largest deviations seen were 1.1e-4, 2.1e-4 and 0.49.
constexpr double kMul0Relative = 5e-4;
constexpr double kMulURelative = 5e-4;
constexpr double kSub1Counts = 1.0;

constexpr const char* kCalibrationMode = "[Options]\nMode=calibrate\n";
// The host loaded the plug-in from its extension directory and the dialog has started.
constexpr const char* kNotCalibrated = "Не откалиброван";
constexpr const char* kCalibrated = "Откалиброван ";
const char* const kOscillogramBoxes[] = {"Провод 0 (W0)", "Провод 1 (W1)", "Разница (UW)", "Итоговое (US)"};

struct Prompt {
    const char* caption;
    const char* text;
};
const Prompt kPrompts[] = {
    {"Подключите синусоиду",
     "Подключите к ОБОИМ проводам выбранных каналов ОДНО И ТО ЖЕ синусоидальное напряжение указанной "
     "частоты и с указанным значением средневыпрямленного напряжения. Когда все будет готово, нажмите "
     "\"ОК\". Для прерывания калибровки нажмите \"Отмена\""},
    {"Подключите ПРЯМОЕ постоянное напряжение",
     "Подключите к проводам выбранных каналов ПРЯМОЕ постоянное напряжение с указанным значением. Когда "
     "все будет готово, нажмите \"ОК\". Для прерывания калибровки нажмите \"Отмена\""},
    {"Подключите ОБРАТНОЕ постоянное напряжение",
     "Подключите к проводам выбранных каналов ОБРАТНОЕ постоянное напряжение с указанным значением. Когда "
     "все будет готово, нажмите \"ОК\". Для прерывания калибровки нажмите \"Отмена\""},
};

std::string Describe(const std::vector<ChannelRow>& rows) {
    std::ostringstream out;
    out << rows.size() << " channels:";
    for (const ChannelRow& r : rows) out << "\n  " << r.Name() << (r.checked ? " [x] " : " [ ] ") << r.status;
    return out.str();
}

std::string Names(const std::vector<ChannelRow>& rows) {
    std::string names;
    for (const ChannelRow& r : rows) names += (names.empty() ? "" : " ") + r.Name();
    return names;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The coefficients of a status strip "Откалиброван Mul0=0.996769; Sub1=16; MulU=0.496201".
std::optional<RomCoefficients> ShownCoefficients(const std::string& status) {
    if (!StartsWith(status, kCalibrated)) return std::nullopt;
    double values[3];
    const char* keys[] = {"Mul0=", "; Sub1=", "; MulU="};
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        at = status.find(keys[i], at);
        if (at == std::string::npos) return std::nullopt;
        at += std::string_view(keys[i]).size();
        auto [end, ec] = std::from_chars(status.data() + at, status.data() + status.size(), values[i]);
        if (ec != std::errc()) return std::nullopt;
        at = static_cast<size_t>(end - status.data());
    }
    return RomCoefficients{values[0], values[1], values[2]};
}

// Ordered by board, then channel address: the order of the ROM writes.
std::vector<ChannelRow> ByBoardAndAddress(std::vector<ChannelRow> rows) {
    std::sort(rows.begin(), rows.end(), [](const ChannelRow& a, const ChannelRow& b) {
        return std::pair(a.board, a.Address()) < std::pair(b.board, b.Address());
    });
    return rows;
}

struct WriteFaultCase {
    const char* fault;   // the simulator's channel fault
    const char* failure;  // the channel's status afterwards
};
constexpr WriteFaultCase kSilentWrite{"silentwrite", "Запись ПЗУ: нет ответа за 5 сек"};
constexpr WriteFaultCase kRefusedWrite{"refusewrite", "Запись ПЗУ: ПЗУ сохранило прежнюю запись"};

class CalibrationThroughTheDialog : public ::testing::Test {
  protected:
    void WriteFaultEndsInAFailure(const WriteFaultCase& fault);

    // Board 0 sends its resource map when its link opens and again in answer to the dialog's
    // request, and the dialog then builds that board's part of the tree anew; board 1 sends its
    // map once. The host logs every message of the maps (header and entries: 16 of board 0's, 7
    // of board 1's) after the dialog has queued and posted it, so a look posted to the dialog
    // thread after the last of them sees the tree that stays.
    static void WaitForTheDefaultBenchsMaps(HostThread& host) {
        ASSERT_TRUE(host.WaitForLog("<--[  0x00000010 0x0B140000 0x00140000 0x010D000F ]", 2, kStartMs));
        ASSERT_TRUE(host.WaitForLog("0x0B140000 0x00140000", 32, kStartMs));
        ASSERT_TRUE(host.WaitForLog("0x0B140000 0x10140000", 7, kStartMs));
    }

    // Checks the four oscillogram boxes, as the operator does before a calibration.
    void CheckOscillogramBoxes() {
        for (const char* box : kOscillogramBoxes) {
            ASSERT_EQ(dialog.ControlChecked(box), std::optional<bool>(false)) << box;
            ASSERT_TRUE(dialog.ClickControl(box)) << box;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUiMs);
        for (const char* box : kOscillogramBoxes)
            while (dialog.ControlChecked(box) != std::optional<bool>(true)) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << box << " stays clear";
            }
    }

    // The summary boxes open once there are that many, or when the time runs out.
    std::vector<ShownBox> WaitForSummaryBoxes(size_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUiMs);
        std::vector<ShownBox> boxes = dialog.SummaryBoxes();
        while (boxes.size() != count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            boxes = dialog.SummaryBoxes();
        }
        return boxes;
    }

    // The plug-in up, its window open and the default bench's 16 channels read: every record
    // starts erased, and an erased record ticks its channel.
    void WaitForEveryChannelReadAndTicked(HostThread& host, std::vector<ChannelRow>& rows) {
        ASSERT_TRUE(host.WaitForLog(kPluginLoaded, kStartMs));
        ASSERT_TRUE(dialog.WaitForWindow(kStartMs));
        WaitForTheDefaultBenchsMaps(host);
        ASSERT_TRUE(dialog.WaitForChannels(
            [](const std::vector<ChannelRow>& r) {
                return r.size() == 16 && std::all_of(r.begin(), r.end(), [](const ChannelRow& c) {
                           return c.status == kNotCalibrated && c.checked;
                       });
            },
            kStartMs, &rows))
            << Describe(rows);
    }

    // Once the plug-in is up and every channel read and ticked: board 0 unticked, then a
    // calibration of board 1's channels with OK at each prompt.
    void CalibrateBoardOneOnly(HostThread& host, std::vector<ChannelRow>& rows) {
        WaitForEveryChannelReadAndTicked(host, rows);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dialog.ClickTreeCheckBox({0}));
        ASSERT_TRUE(dialog.WaitForChannels(
            [](const std::vector<ChannelRow>& r) {
                return r.size() == 16 && std::all_of(r.begin(), r.end(), [](const ChannelRow& c) {
                           return c.checked == (c.board == 1);
                       });
            },
            kUiMs, &rows))
            << Describe(rows);
        CalibrateWithOkAtEachPrompt();
    }

    // Presses Calibrate and OK at each of the three prompts, each shown once every channel has
    // finished the step before.
    void CalibrateWithOkAtEachPrompt() {
        ASSERT_TRUE(dialog.ClickControl("Откалибровать"));
        uint32_t wait = kUiMs;
        for (const Prompt& prompt : kPrompts) {
            std::optional<ShownBox> box = dialog.AnswerBox(BoxButton::Ok, wait);
            ASSERT_TRUE(box) << "no prompt \"" << prompt.caption << "\"\n" << Describe(dialog.Channels());
            EXPECT_EQ(box->caption, prompt.caption);
            EXPECT_EQ(box->text, prompt.text);
            wait = kStepMs;
        }
    }

    // The channel's ROM record now, from the simulator; the coefficients shown, the ROM's and the
    // true ones agree.
    RomWords ExpectCalibratedAsItsWires(const SimulatorInspection& sim, const ChannelRow& row) {
        SCOPED_TRACE(row.Name() + " " + row.status);
        std::optional<boardsim::SimTirmChannel> wires = sim.Channel(row.board, row.Address());
        if (!wires) {
            ADD_FAILURE() << "the simulator knows no such channel";
            return kErasedRecord;
        }
        RomWords words{wires->romMul0, wires->romSub1, wires->romMulU};
        RomCoefficients rom = DecodeRom(words[0], words[1], words[2]);
        TrueCoefficients truth = TrueCoefficientsOf(*wires);
        std::optional<RomCoefficients> shown = ShownCoefficients(row.status);
        EXPECT_TRUE(shown);
        if (shown) {
            // The strip shows the words the channel's ROM answered with, to its six decimals.
            EXPECT_NEAR(shown->Mul0, rom.Mul0, 1e-6);
            EXPECT_EQ(shown->Sub1, rom.Sub1);
            EXPECT_NEAR(shown->MulU, rom.MulU, 1e-6);
        }
        EXPECT_NEAR(rom.Mul0, truth.Mul0, kMul0Relative * truth.Mul0);
        EXPECT_NEAR(rom.Sub1, truth.Sub1, kSub1Counts);
        EXPECT_NEAR(rom.MulU, truth.MulU, kMulURelative * truth.MulU);
        return words;
    }

    // A calibrated channel's files: W0, W1, UW and US of each of the three steps, a block of 2048
    // samples each. Wire 0 saw the sine once and DC twice; US, the difference in volts through
    // the new coefficients, is 0 for the sine (the same on both wires), +96 and -96 V for DC.
    static void ExpectFilesOfThreeSteps(const std::vector<OscillogramFile>& files, const ChannelRow& row) {
        SCOPED_TRACE(row.Name());
        for (const char* stream : {"W0", "W1", "UW", "US"}) {
            std::vector<const OscillogramFile*> found = FilesOf(files, row.Name(), stream);
            ASSERT_EQ(found.size(), 3u) << stream;
            for (const OscillogramFile* f : found) EXPECT_EQ(f->samples.size(), 2048u) << f->name;
        }
        int sines = 0;
        for (const OscillogramFile* f : FilesOf(files, row.Name(), "W0")) {
            int swing = Summarise(f->samples).Swing();
            EXPECT_TRUE(swing > 1000 || swing < 40) << f->name << " swings " << swing << " counts";
            sines += swing > 1000;
        }
        EXPECT_EQ(sines, 1);
        std::vector<double> volts;
        for (const OscillogramFile* f : FilesOf(files, row.Name(), "US"))
            volts.push_back(Summarise(f->samples).mean);
        std::sort(volts.begin(), volts.end());
        ASSERT_EQ(volts.size(), 3u);
        EXPECT_NEAR(volts[0], -96, 3);
        EXPECT_NEAR(volts[1], 0, 3);
        EXPECT_NEAR(volts[2], 96, 3);
    }

    // "tirm.rom" keeps 128 bytes of records by channel number, the last one stored winning (the
    // boards write side by side, so any of the channels of that number); "calibrated" counts
    // those that hold coefficients.
    static void ExpectRomImage(const RunLayout& layout,
                               const std::map<uint32_t, std::vector<RomWords>>& byNumber) {
        std::string image = testsupport::ReadFile((layout.Run() / "tirm.rom").string());
        ASSERT_EQ(image.size(), 128u);
        int calibrated = 0;
        for (uint32_t number = 0; number < 21; ++number) {
            auto it = byNumber.find(number);
            const std::vector<RomWords> expected =
                it == byNumber.end() ? std::vector<RomWords>{kErasedRecord} : it->second;
            const RomWords held = ImageRecord(image, number);
            EXPECT_NE(std::find(expected.begin(), expected.end(), held), expected.end()) << "record " << number;
            calibrated += held != kErasedRecord;
        }
        EXPECT_EQ(image.substr(126), "\xFF\xFF");  // the first word of record 21
        EXPECT_EQ(testsupport::ReadFile((layout.Run() / "calibrated").string()), std::to_string(calibrated));
        // Nothing else was left behind, such as a temporary file of the image; every oscillogram
        // is named in a description beside it.
        std::string descriptions;
        std::vector<std::string> oscillograms;
        for (const auto& entry : std::filesystem::directory_iterator(layout.Run())) {
            std::string name = entry.path().filename().string();
            if (IsOscillogramDescriptionName(name)) descriptions += testsupport::ReadFile(entry.path().string());
            if (IsOscillogramName(name)) oscillograms.push_back(name);
            bool known = name == "tirm.rom" || name == "calibrated" || name == "calibration_report.csv" ||
                         name == "tirm_channels.csv" || name.ends_with(".log") || IsOscillogramName(name) ||
                         IsOscillogramDescriptionName(name);
            EXPECT_TRUE(known) << name;
        }
        for (const std::string& name : oscillograms)
            EXPECT_NE(descriptions.find("\"" + name + "\""), std::string::npos) << name << " has no description";
    }

    // The host's log of the run: only the expected ERROR lines, no FATAL ones.
    static void ExpectErrorLinesOnlyWith(const RunLayout& layout, const std::string& part) {
        std::vector<exthost::LogLine> log =
            exthost::ParseLog(testsupport::ReadFile((layout.Run() / "PC.log").string()));
        ASSERT_FALSE(log.empty());
        int found = 0;
        for (const exthost::LogLine& line : log) {
            if (line.level != "ERROR" && line.level != "FATAL") continue;
            bool expected =
                line.level == "ERROR" && !part.empty() && line.text.find(part) != std::string::npos;
            EXPECT_TRUE(expected) << line.level << " " << line.text;
            found += expected;
        }
        if (!part.empty()) {
            EXPECT_GE(found, 1) << "no ERROR line with " << part;
        }
    }

    DialogDriver dialog;
};

TEST_F(CalibrationThroughTheDialog, EveryChannelOfTheDefaultBenchEndsCalibrated) {
    std::optional<RunLayout> layout = OwnProcessLayout();
    // 16 channels at four times real time keep the dialog's inbound queue well short of full.
    if (!layout) return RunCurrentCaseInOwnProcess({kCalibrationMode, 4, "", ""}, kCaseMs);
    HostThread host(DefaultBenchCommandLine());
    std::vector<ChannelRow> rows;
    ASSERT_NO_FATAL_FAILURE(WaitForEveryChannelReadAndTicked(host, rows));
    EXPECT_EQ(
        Names(ByBoardAndAddress(rows)),
        "B0M01C0 B0M01C1 B0M01C2 B0M01C3 B0M02C0 B0M02C1 B0M02C2 B0M02C3 B0M02C4 B0M02C5 B0M02C6 B0M02C7 "
        "B1M01C0 B1M01C1 B1M01C2 B1M01C3");

    // The operator clears the second board's box and checks it again.
    auto checkedBut = [](std::optional<uint32_t> clearedBoard) {
        return [clearedBoard](const std::vector<ChannelRow>& r) {
            return r.size() == 16 && std::all_of(r.begin(), r.end(), [clearedBoard](const ChannelRow& c) {
                       return c.checked == (c.board != clearedBoard);
                   });
        };
    };
    ASSERT_TRUE(dialog.ClickTreeCheckBox({1}));
    ASSERT_TRUE(dialog.WaitForChannels(checkedBut(1), kUiMs, &rows)) << Describe(rows);
    ASSERT_TRUE(dialog.ClickTreeCheckBox({1}));
    ASSERT_TRUE(dialog.WaitForChannels(checkedBut(std::nullopt), kUiMs, &rows)) << Describe(rows);
    CheckOscillogramBoxes();
    CalibrateWithOkAtEachPrompt();

    ASSERT_TRUE(dialog.WaitForChannels(
        [](const std::vector<ChannelRow>& r) {
            return r.size() == 16 && std::all_of(r.begin(), r.end(), [](const ChannelRow& c) {
                       return StartsWith(c.status, kCalibrated);
                   });
        },
        kStepMs, &rows))
        << Describe(rows);
    EXPECT_FALSE(dialog.BoxOpen());
    EXPECT_TRUE(StartsWith(dialog.StepLine(), "Откалибровано: 16, не откалибровано: 0, остановлено: 0"))
        << dialog.StepLine();
    EXPECT_NE(dialog.StepLine().find("Отчёт:\u00A0"), std::string::npos)
        << dialog.StepLine();
    std::vector<ShownBox> summaries = WaitForSummaryBoxes(1);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].caption, "Калибровка завершена");
    EXPECT_TRUE(StartsWith(summaries[0].text, "Откалибровано: 16, не откалибровано: 0, остановлено: 0\nОтчёт: "))
        << summaries[0].text;
    EXPECT_TRUE(dialog.SaveTreePicture(SCREENSHOT_DIR "/tirm_calibrated.png"));

    // Channels of one number share a record of the image; the writes went in board and address
    // order, so the last board's wins.
    std::map<uint32_t, std::vector<RomWords>> image;
    std::string complete = "board,mezzanine,channel,address,mul0,sub1,mulu\n";
    {
        SimulatorInspection sim(layout->Library().string());
        ASSERT_TRUE(sim.Ready());
        for (const ChannelRow& row : ByBoardAndAddress(rows)) {
            const RomWords words = ExpectCalibratedAsItsWires(sim, row);
            image[row.channel].push_back(words);
            char line[96];
            std::snprintf(line, sizeof line, "%u,%u,%u,0x%08X,0x%04X,0x%04X,0x%04X\n", row.board, row.mezzanine,
                          row.channel, BoardAddress::Make(row.board, 0, MODULE_TIRM, row.Address()).word, words[0], words[1],
                          words[2]);
            complete += line;
        }
    }
    ASSERT_EQ(host.Stop(kStopMs), std::optional<int>(0));

    ExpectRomImage(*layout, image);
    // The complete image holds every channel's record, in board, mezzanine and channel order.
    EXPECT_EQ(testsupport::ReadFile((layout->Run() / "tirm_channels.csv").string()), complete);
    std::vector<OscillogramFile> files = OscillogramFiles(layout->Run());
    EXPECT_EQ(files.size(), 16u * 12u);
    for (const ChannelRow& row : rows) ExpectFilesOfThreeSteps(files, row);
    ExpectErrorLinesOnlyWith(*layout, "");
    // The boxes the operator checked are kept for the next time.
    EXPECT_NE(testsupport::ReadFile(layout->Settings().string()).find("OscUS=1"), std::string::npos);
}

TEST_F(CalibrationThroughTheDialog, AChannelWithABrokenWireFailsAndGetsTheErasedRecord) {
    std::optional<RunLayout> layout = OwnProcessLayout();
    // Board 1's channel 0x11 was calibrated before; its wire 1 is broken now.
    if (!layout)
        return RunCurrentCaseInOwnProcess({kCalibrationMode, 10, "[Tirm1]\nFault.0x11=broken 1\n",
                                           "[Board1]\n0x011 = 0x7F96 0x0010 0x7F07\n"},
                                          kCaseMs);
    HostThread host(DefaultBenchCommandLine());
    ASSERT_TRUE(host.WaitForLog(kPluginLoaded, kStartMs));
    ASSERT_TRUE(dialog.WaitForWindow(kStartMs));
    WaitForTheDefaultBenchsMaps(host);
    auto isBroken = [](const ChannelRow& c) { return c.board == 1 && c.Address() == 0x11; };

    // A valid record clears its channel's box, an erased one checks it.
    std::vector<ChannelRow> rows;
    ASSERT_TRUE(dialog.WaitForChannels(
        [&](const std::vector<ChannelRow>& r) {
            return r.size() == 16 && std::all_of(r.begin(), r.end(), [&](const ChannelRow& c) {
                       return isBroken(c) ? StartsWith(c.status, kCalibrated) && !c.checked
                                          : c.status == kNotCalibrated && c.checked;
                   });
        },
        kStartMs, &rows))
        << Describe(rows);

    // The operator calibrates board 1 only: clears board 0 and checks the calibrated channel.
    ASSERT_TRUE(dialog.ClickTreeCheckBox({0}));
    ASSERT_TRUE(dialog.ClickTreeCheckBox({1, 1, 1}));
    ASSERT_TRUE(dialog.WaitForChannels(
        [](const std::vector<ChannelRow>& r) {
            return r.size() == 16 && std::all_of(r.begin(), r.end(), [](const ChannelRow& c) {
                       return c.checked == (c.board == 1);
                   });
        },
        kUiMs, &rows))
        << Describe(rows);
    CheckOscillogramBoxes();
    CalibrateWithOkAtEachPrompt();

    // It fails at the sine step and stays checked: after the inverse step, which the others
    // pass, it gets the erased record between their writes. The last of them is answered after
    // it.
    std::string failure;
    ASSERT_TRUE(dialog.WaitForChannels(
        [&](const std::vector<ChannelRow>& r) {
            return r.size() == 16 && std::all_of(r.begin(), r.end(), [&](const ChannelRow& c) {
                       if (c.board == 0) return c.status == kNotCalibrated;
                       if (isBroken(c)) return StartsWith(c.status, "На проводе 1: ");
                       return StartsWith(c.status, kCalibrated);
                   });
        },
        kStepMs, &rows))
        << Describe(rows);
    EXPECT_FALSE(dialog.BoxOpen());
    EXPECT_TRUE(dialog.SaveTreePicture(SCREENSHOT_DIR "/tirm_calibration_failed.png"));

    std::map<uint32_t, std::vector<RomWords>> image;
    {
        SimulatorInspection sim(layout->Library().string());
        ASSERT_TRUE(sim.Ready());
        for (const ChannelRow& row : ByBoardAndAddress(rows)) {
            if (row.board != 1) continue;
            if (!isBroken(row)) {
                image[row.channel].push_back(ExpectCalibratedAsItsWires(sim, row));
                continue;
            }
            failure = row.status;
            std::optional<boardsim::SimTirmChannel> wires = sim.Channel(1, 0x11);
            ASSERT_TRUE(wires);
            EXPECT_EQ(wires->brokenWire, 1);
            EXPECT_EQ((RomWords{wires->romMul0, wires->romSub1, wires->romMulU}), kErasedRecord);
            EXPECT_TRUE(row.checked);
        }
    }
    // The failure text names what the sine step found on wire 1: no amplitude.
    EXPECT_NE(failure.find("Амплитуда"), std::string::npos) << failure;
    ASSERT_EQ(host.Stop(kStopMs), std::optional<int>(0));

    ExpectRomImage(*layout, image);
    std::vector<OscillogramFile> files = OscillogramFiles(layout->Run());
    for (const ChannelRow& row : rows) {
        if (row.board == 1 && !isBroken(row)) ExpectFilesOfThreeSteps(files, row);
    }
    // The failed channel recorded its wires at the sine step only; the unchecked board nothing.
    EXPECT_EQ(FilesOf(files, "B1M01C1", "W0").size(), 1u);
    EXPECT_EQ(FilesOf(files, "B1M01C1", "W1").size(), 1u);
    EXPECT_EQ(FilesOf(files, "B1M01C1", "UW").size() + FilesOf(files, "B1M01C1", "US").size(), 0u);
    EXPECT_EQ(files.size(), 3u * 12u + 2u);
    ExpectErrorLinesOnlyWith(*layout, failure);
}

// Board 1's channel 0x11 loses every ROM write (the simulator's silentwrite fault) or its ROM
// refuses it (refusewrite): its write ends without the record, and the channel shows a failure
// while the others end calibrated; the dialog then takes a new calibration.
void CalibrationThroughTheDialog::WriteFaultEndsInAFailure(const WriteFaultCase& fault) {
    std::optional<RunLayout> layout = OwnProcessLayout();
    if (!layout)
        return RunCurrentCaseInOwnProcess(
            {kCalibrationMode, 10, std::string("[Tirm1]\nFault.0x11=") + fault.fault + "\n", ""}, kCaseMs);
    HostThread host(DefaultBenchCommandLine());
    auto isSilent = [](const ChannelRow& c) { return c.board == 1 && c.Address() == 0x11; };
    std::vector<ChannelRow> rows;
    ASSERT_NO_FATAL_FAILURE(CalibrateBoardOneOnly(host, rows));

    const std::string kNoAnswer = fault.failure;
    ASSERT_TRUE(dialog.WaitForChannels(
        [&](const std::vector<ChannelRow>& r) {
            return r.size() == 16 && std::all_of(r.begin(), r.end(), [&](const ChannelRow& c) {
                       if (c.board == 0) return c.status == kNotCalibrated;
                       if (isSilent(c)) return c.status == kNoAnswer && c.checked;
                       return StartsWith(c.status, kCalibrated) && !c.checked;
                   });
        },
        kStepMs, &rows))
        << Describe(rows);
    EXPECT_FALSE(dialog.BoxOpen());
    {
        SimulatorInspection sim(layout->Library().string());
        ASSERT_TRUE(sim.Ready());
        std::optional<boardsim::SimTirmChannel> silent = sim.Channel(1, 0x11);
        ASSERT_TRUE(silent);
        EXPECT_EQ(silent->silentWrite, std::string(fault.fault) == "silentwrite" ? 1u : 0u);
        EXPECT_EQ((RomWords{silent->romMul0, silent->romSub1, silent->romMulU}), kErasedRecord);
    }

    // The calibration has ended for every channel: Calibrate is enabled and asks again, also with
    // the summary box open (it holds nothing up).
    EXPECT_EQ(WaitForSummaryBoxes(1).size(), 1u);
    ASSERT_TRUE(dialog.ClickControl("Откалибровать"));
    std::optional<ShownBox> prompt = dialog.AnswerBox(BoxButton::Cancel, kUiMs);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->caption, kPrompts[0].caption);
    ASSERT_EQ(host.Stop(kStopMs), std::optional<int>(0));
    ExpectErrorLinesOnlyWith(*layout, kNoAnswer);
}


TEST_F(CalibrationThroughTheDialog, ARomWriteThatIsNeverAnsweredEndsInAFailure) {
    WriteFaultEndsInAFailure(kSilentWrite);
}

TEST_F(CalibrationThroughTheDialog, ARomWriteThatTheRomRefusesEndsInAFailure) {
    WriteFaultEndsInAFailure(kRefusedWrite);
}

// Board 1's channel 0x11 computes its US stream through a wrong record (the simulator's wrongus
// fault: half the MulU word): its write is confirmed, but the check of the calibrated stream
// after it reads about half the inverse DC, so the channel fails with the value read while the
// others, checked the same way, end calibrated. The ROM keeps the record written, and the
// report's last two columns hold what each check read and its verdict.
TEST_F(CalibrationThroughTheDialog, AChannelWhoseBoardReadsThroughAWrongRecordFailsTheCheckAfterTheWrite) {
    std::optional<RunLayout> layout = OwnProcessLayout();
    if (!layout) return RunCurrentCaseInOwnProcess({kCalibrationMode, 10, "[Tirm1]\nFault.0x11=wrongus\n", ""}, kCaseMs);
    HostThread host(DefaultBenchCommandLine());
    auto isWrong = [](const ChannelRow& c) { return c.board == 1 && c.Address() == 0x11; };
    std::vector<ChannelRow> rows;
    ASSERT_NO_FATAL_FAILURE(CalibrateBoardOneOnly(host, rows));

    constexpr const char* kCheckFailed = "Проверка после записи: Напряжение ";
    ASSERT_TRUE(dialog.WaitForChannels(
        [&](const std::vector<ChannelRow>& r) {
            return r.size() == 16 && std::all_of(r.begin(), r.end(), [&](const ChannelRow& c) {
                       if (c.board == 0) return c.status == kNotCalibrated;
                       if (isWrong(c)) return StartsWith(c.status, kCheckFailed) && c.checked;
                       return StartsWith(c.status, kCalibrated) && !c.checked;
                   });
        },
        kStepMs, &rows))
        << Describe(rows);
    std::string failure;
    for (const ChannelRow& row : rows)
        if (isWrong(row)) failure = row.status;
    // About -48 V read where -96 V is connected.
    EXPECT_NE(failure.find("В вместо -96.0В"), std::string::npos) << failure;
    EXPECT_NE(failure.find("Напряжение -4"), std::string::npos) << failure;
    {
        SimulatorInspection sim(layout->Library().string());
        ASSERT_TRUE(sim.Ready());
        std::optional<boardsim::SimTirmChannel> wrong = sim.Channel(1, 0x11);
        ASSERT_TRUE(wrong);
        EXPECT_NE((RomWords{wrong->romMul0, wrong->romSub1, wrong->romMulU}), kErasedRecord)
            << "the record written stays";
    }
    std::vector<ShownBox> summaries = WaitForSummaryBoxes(1);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_TRUE(StartsWith(summaries[0].text, "Откалибровано: 3, не откалибровано: 1, остановлено: 0"))
        << summaries[0].text;
    ASSERT_EQ(host.Stop(kStopMs), std::optional<int>(0));

    const std::string report = testsupport::ReadFile((layout->Run() / "calibration_report.csv").string());
    std::istringstream lines(report);
    std::string line;
    std::getline(lines, line);
    EXPECT_NE(line.find(",text,as_left_us_v,as_left"), std::string::npos) << line;
    int passed = 0, failed = 0;
    while (std::getline(lines, line)) {
        passed += line.find(",passed\r") != std::string::npos;
        failed += line.find(",failed\r") != std::string::npos;
    }
    EXPECT_EQ(passed, 3) << report;
    EXPECT_EQ(failed, 1) << report;
    ExpectErrorLinesOnlyWith(*layout, "Проверка после записи: Напряжение");
}

// The library refuses four acquisition starts of board 0 after the host queued them (the
// simulator's send fault): those four channels get no data, fail after the block's time-out
// with a text, and the other twelve are calibrated.
TEST_F(CalibrationThroughTheDialog, AnAcquisitionWithoutDataFailsItsChannelAndTheRunGoesOn) {
    std::optional<RunLayout> layout = OwnProcessLayout();
    if (!layout)
        return RunCurrentCaseInOwnProcess(
            {kCalibrationMode, 10, "[Board0]\nFault.SEND_MES_TO_BOARD=refuse 7 skip 18 count 4\n", ""}, kCaseMs);
    HostThread host(DefaultBenchCommandLine());
    std::vector<ChannelRow> rows;
    ASSERT_NO_FATAL_FAILURE(WaitForEveryChannelReadAndTicked(host, rows));
    CalibrateWithOkAtEachPrompt();

    constexpr const char* kNoData = "Загрузка данных: нет данных за 12 сек";
    ASSERT_TRUE(dialog.WaitForChannels(
        [&](const std::vector<ChannelRow>& r) {
            return r.size() == 16 && std::all_of(r.begin(), r.end(), [&](const ChannelRow& c) {
                       return c.status == kNoData || StartsWith(c.status, kCalibrated);
                   });
        },
        kStepMs, &rows))
        << Describe(rows);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const ChannelRow& c) { return c.status == kNoData; }),
              4)
        << Describe(rows);
    std::vector<ShownBox> summaries = WaitForSummaryBoxes(1);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_TRUE(StartsWith(summaries[0].text, "Откалибровано: 12, не откалибровано: 4, остановлено: 0"))
        << summaries[0].text;
    ASSERT_EQ(host.Stop(kStopMs), std::optional<int>(0));
}

}  // namespace
}  // namespace tirm_e2e
