#pragma once
// A host with test boards on the fake block library, captured log lines and a temporary
// working directory that receives "BlockTest.log".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../host/host_test_support.h"
#include "blocktest/block_test.h"
#include "fake_block_library.h"
#include "log/log_api.h"
#include "support/temp_dir.h"

namespace bttest {

// Completion waits that never block: a request the fake did not complete has timed out. The
// time-outs asked for are recorded.
class InstantWaits {
  public:
    static platform::WaitResult Wait(platform::AutoResetEvent& event, uint32_t timeoutMs);
    static std::vector<uint32_t>& Asked();
};

struct TestBoardSpec {
    uint32_t mode = 1;
    uint32_t flags = TEST_BYAPPL | 0x17;
    uint32_t bufSize = 4096;
    uint32_t mesSize = 248;
    uint32_t bufferAddr = 0x80000000;
    uint32_t bufferSize = 8192;
    uint32_t tmsOffset = 0;  // TMSAddr - BufferAddr
};

class BlockTestFixture : public hosttest::HostFixture {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a board that bring-up gave a test buffer; returns its number.
    uint32_t AddTestBoard(const TestBoardSpec& board = {});
    // BlockTestSetup, then its captured lines and "BlockTest.log" cleared.
    void SetUpTest();

    std::string BlockTestLog() const;
    // Captured texts containing the given part.
    size_t CountLines(const std::string& part);
    // Level of the first captured line containing the part, or -1.
    int LevelOf(const std::string& part);
    std::vector<std::string> TextsWith(const std::string& part);

    TestBoard& Board(uint32_t b) { return host->blockTest.boards[b]; }
    BlockStats& Stats(uint32_t b, uint32_t slot) { return host->blockTest.boards[b].Stats[slot]; }

    testsupport::TempDir dir{true};
    std::unique_ptr<FakeBlockLibrary> lib;
    bool threaded = false;  // set before SetUp by fixtures that want a worker thread
};

}  // namespace bttest
