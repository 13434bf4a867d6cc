// The calibration ROM of the simulated TIRM channels: the MEZROM replies, the erased default,
// writes that survive a restart of the library in the simulator's ROM file, and a damaged or
// unwritable file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tirm/resource_map_messages.h"
#include "tirm_fixture.h"

namespace simtest {
namespace {

class TirmRomTest : public TirmFixture {
  protected:
    // Opens the file anew on each call, so it shows what is on disk at that moment. A missing file
    // gives an empty string.
    std::string FileText() {
        std::ifstream in(RomFile());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(TirmRomTest, AReadOfAnErasedRecordHasTheMezromLayout) {
    Start(kQuietBench);
    size_t before = Messages(1).size();
    Command(1, 0x12, TIRM_CMD_READ_MEZROM, 0);
    std::vector<Event> replies = RomReplies(1, 0x12, before, Sync(1));
    ASSERT_EQ(replies.size(), 1u);
    const uint8_t* m = replies[0].data.data();
    // 16 bytes of header and three 16-bit words. This is an ASSERT because the checks below read
    // up to the end of the payload.
    ASSERT_EQ(replies[0].data.size(), 22u);
    EXPECT_EQ(MessageLength(m), 22u);
    EXPECT_EQ(MessageFormat(m), kFormatTirm);
    uint32_t channelWord = boardsim::TirmChannelWord(1, 0, 0x12);
    EXPECT_EQ(MessageDestination(m).word, TirmCommandSource(channelWord)) << "back to the command's source";
    EXPECT_EQ(MessageSource(m).word, channelWord);
    EXPECT_EQ(TirmCode(m), TIRM_MSG_MEZROM);
    EXPECT_EQ(TirmPayloadLength(m), 6u);
    EXPECT_TRUE(MezRomRecord::Read(m + kTirmHeaderSize).IsErased());
    EXPECT_FALSE(std::filesystem::exists(RomFile())) << "a read writes nothing";
}

TEST_F(TirmRomTest, AWrittenRecordIsReadBackAndSurvivesARestart) {
    Start(kQuietBench);
    // The middle word is signed: -5 is stored as 65536 - 5 = 65531, which is the 0xFFFB expected
    // from the inspection and in the file.
    const MezRomRecord record{0x8123, -5, 0x7D10};
    EXPECT_EQ(WriteRom(0, 0x21, record), record) << "the reply holds the record now stored";
    EXPECT_EQ(WriteRom(1, 0x10, MezRomRecord{1, 2, 3}), (MezRomRecord{1, 2, 3}));
    EXPECT_EQ(ReadRom(0, 0x21), record);
    EXPECT_TRUE(ReadRom(0, 0x20).IsErased()) << "other channels keep theirs";
    EXPECT_TRUE(ReadRom(1, 0x21 - 0x10).IsErased()) << "the same address on another board";
    EXPECT_EQ(Inspect(0, 0x21).romSub1, 0xFFFBu);
    // Only written channels are listed; 0x20 of board 0 was read above and does not appear.
    EXPECT_EQ(FileText(),
              "; Calibration ROM records of the simulated TIRM channels: Mul0 Sub1 MulU words\n"
              "[Board0]\n0x021 = 0x8123 0xFFFB 0x7D10\n[Board1]\n0x010 = 0x0001 0x0002 0x0003\n");

    // Destroying the library drops what it holds in memory. The fixture's Sim and its directory
    // stay, so the second Start finds the same ROM file, and the records can only come from there.
    ASSERT_EQ(sim.Destroy(), 0u);
    Start(kQuietBench);
    EXPECT_EQ(ReadRom(0, 0x21), record);
    EXPECT_EQ(ReadRom(1, 0x10), (MezRomRecord{1, 2, 3}));
    // Erasing writes the erased record.
    EXPECT_TRUE(WriteRom(0, 0x21, MezRomRecord::Erased()).IsErased());
    // A second restart shows that the erased record also replaced the old one in the file.
    ASSERT_EQ(sim.Destroy(), 0u);
    Start(kQuietBench);
    EXPECT_TRUE(ReadRom(0, 0x21).IsErased());
}

// A ROM that refuses writes answers each with the record it keeps; its neighbours write.
TEST_F(TirmRomTest, ARefusedWriteIsAnsweredWithTheRecordKept) {
    Start(std::string(kQuietBench) + "[Tirm0]\nFault.0x21=refusewrite\n");
    const MezRomRecord record{0x8123, -5, 0x7D10};
    // The reply looks like that of a write that worked, so a caller learns of the refusal only by
    // comparing the returned record with the one sent.
    EXPECT_TRUE(WriteRom(0, 0x21, record).IsErased());
    EXPECT_TRUE(ReadRom(0, 0x21).IsErased());
    EXPECT_EQ(WriteRom(0, 0x20, record), record);
}

TEST_F(TirmRomTest, AFileWrittenByHandIsRead) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Start. The text differs on purpose from what the simulator writes: a lower-case section,
    // indentation, a short address and decimal words.
    std::ofstream(RomFile()) << "; by hand\n[board2]\n  0x10 = 0x8000 0 32000\n";
    // Board 2 needs both lines: PciBoards=3 to exist and a map of its own, since only boards 0 and
    // 1 have one by default. Start does not bring it up, hence the BringUp below.
    Start(std::string(kQuietBench) + "PciBoards=3\n[Tirm2]\nMap=board, tirm4 1\n", false);
    BringUp(2);
    EXPECT_EQ(ReadRom(2, 0x10), (MezRomRecord{0x8000, 0, 32000}));
}

TEST_F(TirmRomTest, ADamagedFileIsKeptAndTheBoardSaysSo) {
    // Two words where a record needs three. "0x010 = " takes eight characters, so the error points
    // at position 9.
    const std::string damaged = "[Board0]\n0x010 = 0x8000 0x0000\n";
    std::ofstream(RomFile()) << damaged;
    Start(kQuietBench, false);
    Sync(0);
    std::vector<std::string> warned = Texts(0, "TIRM ROM file damaged");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find(RomFile() + " line 2 position 9: '0x8000 0x0000' is not three words 0..0xFFFF"),
              std::string::npos)
        << warned[0];
    EXPECT_TRUE(ReadRom(0, 0x10).IsErased());
    // With a damaged file the channels start erased and still take writes, but only in memory; the
    // file must keep its text to the last byte.
    EXPECT_EQ(WriteRom(0, 0x11, MezRomRecord{4, 5, 6}), (MezRomRecord{4, 5, 6}));
    EXPECT_EQ(ReadRom(0, 0x11), (MezRomRecord{4, 5, 6})) << "kept in memory";
    EXPECT_EQ(Texts(0, "TIRM channel 0x011: record kept in memory only").size(), 1u);
    EXPECT_EQ(FileText(), damaged) << "nothing of the file is lost";
}

TEST_F(TirmRomTest, AFileThatCannotBeWrittenKeepsTheRecordInMemory) {
    // The directory does not exist, so the file cannot be created. As the text names a RomFile,
    // Start adds none of its own.
    Start(std::string(kQuietBench) + "[Tirm]\nRomFile=" + sim.Dir().file("missing/dir/rom.ini") + "\n",
          false);
    EXPECT_EQ(WriteRom(0, 0x13, MezRomRecord{7, 8, 9}), (MezRomRecord{7, 8, 9}));
    EXPECT_EQ(ReadRom(0, 0x13), (MezRomRecord{7, 8, 9}));
    std::vector<std::string> warned = Texts(0, "TIRM channel 0x013: record kept in memory only");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find("cannot be written"), std::string::npos) << warned[0];
}

TEST_F(TirmRomTest, AWriteWithAnotherPayloadIsRefused) {
    Start(kQuietBench, false);
    size_t before = Messages(0).size();
    // A record is six bytes. A shorter payload gets no reply at all, unlike a refused write, and
    // must not change part of the record.
    Command(0, 0x10, TIRM_CMD_WRITE_MEZROM, 0, {1, 2, 3, 4});
    EXPECT_TRUE(RomReplies(0, 0x10, before, Sync(0)).empty());
    EXPECT_EQ(Texts(0, "TIRM channel 0x010: ROM write with 4 payload bytes ignored (6 expected)").size(), 1u);
    EXPECT_TRUE(ReadRom(0, 0x10).IsErased());
}

}  // namespace
}  // namespace simtest
