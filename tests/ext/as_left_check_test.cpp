// The check after the write: once a channel's new coefficients are confirmed, a block of its
// calibrated stream (US), asked for alone while the inverse DC is still connected, must read
// -U within the DC step's tolerance before the channel counts as calibrated (procedure_bench.h:
// such an acquisition gets the last step's signal again, its US computed through the ROM).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext_log_capture.h"
#include "platform/ini_file.h"
#include "procedure_bench.h"

namespace {

constexpr ChannelKey kA{0, 0x10}, kB{0, 0x11}, kC{1, 0x10};

enum class Check { Good, WrongUs, NoData, Off };

class AsLeftCheckBench : public ProcedureBench {
  public:
    bool Enabled(int control) { return view->controls.at(control).enabled; }
    // The acquisitions of the channel that asked for the US stream only.
    size_t UsOnlyStarts(ChannelKey key) const {
        size_t starts = 0;
        for (const Command& c : Commands(TIRM_CMD_ACQUIRE))
            if (c.board == key.first && c.address == key.second && c.argument == 1 && c.payload.size() == 2 &&
                ReadU16(c.payload.data()) == StreamBit(STREAM_US))
                ++starts;
        return starts;
    }
};

// B's check meets each case; A and C pass theirs (or, switched off, make none). B's ROM keeps
// the record written in every case: a failed check writes nothing more.
TEST(AsLeftCheck, DecidesTheChannelsEnd) {
    struct Case {
        Check check;
        uint8_t state;
        const char* text;  // B's failure text, from its start
        AsLeftVerdict verdict;
        size_t usOnlyStarts;
    } cases[] = {
        {Check::Good, CS_CALIBRATED, "", AsLeftVerdict::Passed, 1},
        {Check::WrongUs, CS_FAILED, "Проверка после записи: Напряжение -4", AsLeftVerdict::Failed, 1},
        {Check::NoData, CS_FAILED, "Проверка после записи: нет данных за 12 сек", AsLeftVerdict::NoData, 1},
        {Check::Off, CS_CALIBRATED, "", AsLeftVerdict::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.check));
        ExtLogCapture log;
        AsLeftCheckBench bench;
        if (c.check == Check::Off)
            platform::WriteProfileString(bench.iniPath, "Options", "VerifyAfterWrite", "0");
        bench.bench[kB].wrongUs = c.check == Check::WrongUs;
        bench.bench[kB].answersUsOnly = c.check != Check::NoData;
        bench.Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
        bench.Settle();

        const ChannelRecord& b = bench.Record(kB);
        EXPECT_EQ(b.state, c.state);
        EXPECT_EQ(b.failureText.substr(0, std::string(c.text).size()), c.text) << b.failureText;
        EXPECT_EQ(b.measured.asLeft, c.verdict);
        EXPECT_EQ(bench.UsOnlyStarts(kB), c.usOnlyStarts);
        EXPECT_FALSE(b.rom.IsErased());
        EXPECT_EQ(bench.bench[kB].rom, b.rom);
        EXPECT_EQ(bench.Commands(TIRM_CMD_WRITE_MEZROM).size(), 3u);
        EXPECT_EQ(bench.view->Item(bench.Item(kB)).checked, c.state == CS_FAILED)
            << "a failure keeps its box";
        for (ChannelKey other : {kA, kC}) {
            EXPECT_EQ(bench.Record(other).state, CS_CALIBRATED);
            EXPECT_EQ(bench.Record(other).measured.asLeft,
                      c.check == Check::Off ? AsLeftVerdict::None : AsLeftVerdict::Passed);
            EXPECT_EQ(bench.UsOnlyStarts(other), c.usOnlyStarts);
        }
        if (c.verdict == AsLeftVerdict::Passed) {
            EXPECT_NEAR(b.measured.asLeftV, -96, 2) << "the inverse DC through the new coefficients";
        }
        // The failure's ERROR line names the channel and, when the check read something, the value.
        const std::vector<CapturedLine> errors = log.Matching("Проверка после записи");
        if (c.state == CS_FAILED) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].level, EXT_LOG_ERROR);
            EXPECT_NE(errors[0].text.find("[Board=0,Mez=0,MezChannel=1]"), std::string::npos)
                << errors[0].text;
            if (c.check == Check::WrongUs) {
                EXPECT_NEAR(b.measured.asLeftV, -48, 3) << "half the volts per count";
                EXPECT_NE(errors[0].text.find("US=-4"), std::string::npos) << errors[0].text;
            }
        } else {
            EXPECT_TRUE(errors.empty());
        }
        EXPECT_TRUE(bench.Enabled(IDC_CALIBRATE));
        ASSERT_EQ(bench.view->summaries.size(), 1u);
        EXPECT_NE(bench.view->summaries[0].text.find(c.state == CS_FAILED ? "не откалибровано: 1"
                                                                          : "не откалибровано: 0"),
                  std::string::npos)
            << bench.view->summaries[0].text;
    }
}

// A check still waiting for its block holds the run: Calibrate stays disabled and no summary
// comes until its time-out, after the others have long ended.
TEST(AsLeftCheck, TheRunIsOverOnlyWhenEveryCheckHasEnded) {
    AsLeftCheckBench bench;
    bench.bench[kB].answersUsOnly = false;
    bench.Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    for (int round = 0; round < 200; ++round) {
        bench.Answer();
        if (bench.Record(kA).state == CS_CALIBRATED && bench.Record(kC).state == CS_CALIBRATED &&
            bench.Record(kB).state == CS_VERIFY_LOAD)
            break;
        ASSERT_TRUE(bench.FireNextTimer());
    }
    ASSERT_EQ(bench.Record(kB).state, CS_VERIFY_LOAD);
    const uint64_t checkStarted = bench.clock.nowMs;
    bench.SettleWithin(12000 - 1);
    EXPECT_EQ(bench.Record(kB).state, CS_VERIFY_LOAD);
    EXPECT_FALSE(bench.Enabled(IDC_CALIBRATE));
    EXPECT_TRUE(bench.Enabled(IDC_STOP));
    EXPECT_TRUE(bench.view->summaries.empty());
    bench.Settle();
    EXPECT_EQ(bench.Record(kB).state, CS_FAILED);
    EXPECT_GE(bench.clock.nowMs, checkStarted + 12000);
    EXPECT_TRUE(bench.Enabled(IDC_CALIBRATE));
    EXPECT_FALSE(bench.Enabled(IDC_STOP));
    EXPECT_EQ(bench.view->summaries.size(), 1u);
    // The check's stream was started once and stopped once.
    size_t stops = 0;
    const std::vector<ProcedureBench::Command> acquisitions = bench.Commands(TIRM_CMD_ACQUIRE);
    for (size_t i = 0; i < acquisitions.size(); ++i)
        if (acquisitions[i].board == kB.first && acquisitions[i].address == kB.second &&
            acquisitions[i].argument == 0 && acquisitions[i].atMs >= checkStarted)
            ++stops;
    EXPECT_EQ(stops, 1u);
}

// Stop during the check ends it as it ends a step: the stream stops, the ROM is read again, and
// the report says the check was stopped.
TEST(AsLeftCheck, StopEndsTheCheck) {
    AsLeftCheckBench bench;
    bench.bench[kB].answersUsOnly = false;
    bench.Calibrate({MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok});
    for (int round = 0; round < 200 && bench.Record(kB).state != CS_VERIFY_LOAD; ++round) {
        bench.Answer();
        if (bench.Record(kB).state == CS_VERIFY_LOAD) break;
        ASSERT_TRUE(bench.FireNextTimer());
    }
    ASSERT_EQ(bench.Record(kB).state, CS_VERIFY_LOAD);
    bench.dialog->OnStopButton();
    EXPECT_EQ(bench.Record(kB).measured.asLeft, AsLeftVerdict::Stopped);
    bench.Settle();
    EXPECT_EQ(bench.Record(kB).state, CS_CALIBRATED) << "what the ROM holds";
    EXPECT_TRUE(bench.Enabled(IDC_CALIBRATE));
}

}  // namespace
