// A ROM write counts only when the board's answer holds the record sent: a write the ROM
// refuses, one never answered and one the library refuses end as failures, and "tirm.rom",
// "calibrated", the complete image and the report take a record only on its confirmation. A
// channel's ROM commands go out one at a time, and a late answer confirms nothing newer
// (procedure_bench.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext_log_capture.h"
#include "files/rom_image.h"
#include "platform/file_replace.h"
#include "procedure_bench.h"
#include "support/temp_dir.h"

namespace {

constexpr ChannelKey kA{0, 0x10}, kB{0, 0x11}, kC{1, 0x10};
constexpr MezRomRecord kOld{0x8111, 3, 0x7C00};  // an older calibration in B's ROM

class RomWriteBench : public ProcedureBench {
  public:
    ~RomWriteBench() { platform::SetReplaceInterruptionForTesting({}); }
    std::string File(const char* name) const { return testsupport::ReadFile(directory.file(name)); }
    MezRomRecord ImageRecord(uint32_t number) const {
        const std::string image = File(kRomImageName);
        return image.size() >= 6 * (number + 1)
                   ? MezRomRecord::Read(reinterpret_cast<const uint8_t*>(image.data()) + 6 * number)
                   : MezRomRecord{0, 0, 0};
    }
    // Answers and fires timers until the channel reaches the state (at most 100 rounds).
    void RunUntil(ChannelKey key, uint8_t state) {
        for (int round = 0; round < 100 && Record(key).state != state; ++round) {
            Answer();
            if (Record(key).state == state || !FireNextTimer()) break;
        }
        ASSERT_EQ(Record(key).state, state);
    }
    size_t Writes() const { return Commands(TIRM_CMD_WRITE_MEZROM).size(); }
};

class RomWriteTest : public ::testing::Test, public RomWriteBench {
  protected:
    ExtLogCapture log;
};

enum class WriteFault { RomRefuses, NeverAnswered, LibraryRefuses };

// B's write goes wrong in three ways; A and C are calibrated. B ends failed with its text, its
// ROM record in every file is the one the ROM kept, and the summary counts it as failed.
TEST_F(RomWriteTest, AWriteEndsOnlyWithTheRecordSent) {
    struct Case {
        WriteFault fault;
        const char* text;
        uint64_t failsAfterMs;  // from B's write time
    } cases[] = {
        {WriteFault::RomRefuses, "Запись ПЗУ: ПЗУ сохранило прежнюю запись", 0},
        {WriteFault::NeverAnswered, "Запись ПЗУ: нет ответа за 5 сек", 5000},
        {WriteFault::LibraryRefuses, "Запись ПЗУ: команда не отправлена", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RomWriteBench fresh;
        fresh.bench[kB].rom = kOld;
        fresh.Deliver(RomMessage(kB, kOld));  // B shows the older calibration
        fresh.SetChecked(kB, true);
        fresh.bench[kB].refusesWrites = c.fault == WriteFault::RomRefuses;
        fresh.bench[kB].answersWrites = c.fault != WriteFault::NeverAnswered;
        fresh.Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
        fresh.RunUntil(kC, CS_CALIBRATED);  // board 1 writes beside board 0, whose B comes last
        ASSERT_EQ(fresh.Record(kB).state, CS_ROM_WRITE_PAUSE);
        if (c.fault == WriteFault::LibraryRefuses) fresh.recorder.QueueResults({5});
        while (fresh.Record(kB).state == CS_ROM_WRITE_PAUSE) ASSERT_TRUE(fresh.FireNextTimer());
        const uint64_t writeAt = fresh.clock.nowMs;
        fresh.Settle();

        const ChannelRecord& b = fresh.Record(kB);
        ASSERT_EQ(b.state, CS_FAILED);
        EXPECT_EQ(b.failureText, c.text);
        EXPECT_GE(fresh.clock.nowMs, writeAt + c.failsAfterMs);
        EXPECT_EQ(fresh.Record(kA).state, CS_CALIBRATED);
        EXPECT_EQ(fresh.Record(kC).state, CS_CALIBRATED);
        EXPECT_EQ(fresh.dialog->Calibrating(), 0);
        // B is number 1; A and C share number 0, C stored last.
        EXPECT_EQ(fresh.ImageRecord(1), kOld);
        EXPECT_EQ(fresh.ImageRecord(0), fresh.Record(kC).rom);
        EXPECT_EQ(fresh.File(kCalibratedCountName), "2");
        const std::string complete = fresh.File(kChannelImageName);
        char line[64];
        std::snprintf(line, sizeof line, "0,0,1,0x%08X,0x8111,0x0003,0x7C00\n", b.AddressWord());
        EXPECT_NE(complete.find(line), std::string::npos) << complete;
        const std::string report = fresh.File(kCalibrationReportName);
        EXPECT_NE(report.find(",failed,"), std::string::npos) << report;
        ASSERT_EQ(fresh.view->summaries.size(), 1u);
        EXPECT_EQ(fresh.view->summaries[0].text.rfind("Откалибровано: 2, не откалибровано: 1", 0), 0u)
            << fresh.view->summaries[0].text;
        const std::vector<CapturedLine> lines = log.Matching(c.text);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().level, EXT_LOG_ERROR);
        EXPECT_NE(lines.back().text.find("[Board=0,Mez=0,MezChannel=1]"), std::string::npos) << lines.back().text;
        if (c.fault == WriteFault::RomRefuses) {
            const MezRomRecord sent =
                MezRomRecord::Read(fresh.Commands(TIRM_CMD_WRITE_MEZROM)[1].payload.data());
            char words[64];
            std::snprintf(words, sizeof words, "written %04X %04X %04X, the ROM holds 8111 0003 7C00",
                          sent.mul0, static_cast<uint16_t>(sent.sub1), sent.mulU);
            EXPECT_NE(lines.back().text.find(words), std::string::npos) << lines.back().text;
        }
    }
}

// Every record of the bench in the complete image, one line per board, mezzanine and channel,
// while "tirm.rom" keeps one record per channel number.
TEST_F(RomWriteTest, TheCompleteImageHoldsEveryChannel) {
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();
    std::string expected = "board,mezzanine,channel,address,mul0,sub1,mulu\n";
    for (ChannelKey key : {kA, kB, kC}) {
        const ChannelRecord& channel = Record(key);
        char line[80];
        std::snprintf(line, sizeof line, "%u,0,%u,0x%08X,0x%04X,0x%04X,0x%04X\n", key.first, channel.number,
                      channel.AddressWord(), channel.rom.mul0, static_cast<uint16_t>(channel.rom.sub1),
                      channel.rom.mulU);
        expected += line;
    }
    EXPECT_EQ(File(kChannelImageName), expected);
    EXPECT_EQ(File(kCalibratedCountName), "2");
}

// A failed replace of an image file shows in the summary with the file, and in the log.
TEST_F(RomWriteTest, AnImageFileThatCannotBeWrittenIsShown) {
    for (const char* name : {kRomImageName, kCalibratedCountName, kChannelImageName}) {
        SCOPED_TRACE(name);
        RomWriteBench fresh;
        fresh.Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
        fresh.RunUntil(kA, CS_ROM_WRITE_PAUSE);
        const std::string path = fresh.directory.file(name);
        platform::SetReplaceInterruptionForTesting(
            [path](const std::string&, const std::string& target) { return target != path; });
        fresh.Settle();
        platform::SetReplaceInterruptionForTesting({});
        ASSERT_EQ(fresh.view->summaries.size(), 1u);
        EXPECT_NE(fresh.view->summaries[0].text.find("\nФайл не записан: " + path + ": "), std::string::npos)
            << fresh.view->summaries[0].text;
        EXPECT_FALSE(log.Matching("Cannot write " + path).empty());
    }
}

// A write that falls due while the channel's read is unanswered waits for it, at most for the
// write's time-out; then it goes, and its own answer ends it.
TEST_F(RomWriteTest, AWriteWaitsForTheChannelsOutstandingRead) {
    bench[kA].answersReads = false;
    SetChecked(kB, false);
    SetChecked(kC, false);
    Calibrate({MessageAnswer::Ok});
    dialog->OnStopButton();  // a read goes to A and is never answered
    Answer();
    ASSERT_EQ(recorder.TirmCommands(TIRM_CMD_READ_MEZROM).size(), 4u);
    SetChecked(kA, true);
    view->answers.push_back(MessageAnswer::Yes);
    dialog->OnEraseCommand();
    ASSERT_TRUE(FireNextTimer());  // the erase is due at once
    Answer();
    EXPECT_EQ(Writes(), 0u);
    EXPECT_EQ(Record(kA).state, CS_ROM_WRITE);
    const uint64_t dueAt = clock.nowMs;
    Settle();
    ASSERT_EQ(Writes(), 1u);
    EXPECT_EQ(Commands(TIRM_CMD_WRITE_MEZROM)[0].atMs, dueAt + 5000);
    EXPECT_EQ(Record(kA).state, CS_NOT_CALIBRATED);
}

// B's write is answered only after its time-out, when the erase that followed has gone out:
// the late answer (the coefficients) neither confirms nor fails the erase, whose own answer
// ends it.
TEST_F(RomWriteTest, ALateAnswerConfirmsNothingNewer) {
    bench[kB].answersWrites = false;
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    Settle();
    ASSERT_EQ(Record(kB).state, CS_FAILED);
    const MezRomRecord coefficients = MezRomRecord::Read(Commands(TIRM_CMD_WRITE_MEZROM)[1].payload.data());

    SetChecked(kA, false);
    SetChecked(kC, false);
    SetChecked(kB, true);
    view->answers.push_back(MessageAnswer::Yes);
    dialog->OnEraseCommand();
    ASSERT_TRUE(FireNextTimer());
    ASSERT_EQ(Writes(), 4u);  // the erase went out
    Deliver(RomMessage(kB, coefficients));
    EXPECT_EQ(Record(kB).state, CS_ROM_WRITE);
    Deliver(RomMessage(kB, MezRomRecord::Erased()));
    EXPECT_EQ(Record(kB).state, CS_NOT_CALIBRATED);
    EXPECT_EQ(ImageRecord(1), MezRomRecord::Erased());
}

// A crash between the replaces of "tirm.rom" and "calibrated": the next dialog finds the
// pair out of step and counts the image again before anything else is stored.
TEST_F(RomWriteTest, ADialogStartedAfterACrashBetweenTheReplacesMendsTheCount) {
    Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    RunUntil(kA, CS_ROM_WRITE_PAUSE);
    const std::string count = directory.file(kCalibratedCountName);
    platform::SetReplaceInterruptionForTesting(
        [count](const std::string&, const std::string& target) { return target != count; });
    while (Record(kA).state == CS_ROM_WRITE_PAUSE) ASSERT_TRUE(FireNextTimer());
    Answer();  // A's write is confirmed: "tirm.rom" holds its record, "calibrated" does not count it
    platform::SetReplaceInterruptionForTesting({});
    ASSERT_EQ(ImageRecord(0), Record(kA).rom);
    ASSERT_EQ(File(kCalibratedCountName), "0");

    Recreate();
    EXPECT_EQ(File(kCalibratedCountName), "1");
}

}  // namespace
