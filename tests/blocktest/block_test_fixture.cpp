/*
 * Sets up a host on the fake block library for each test and gives access to what it logged. SetUp
 * installs the fake, AddTestBoard describes a board to both host and fake, and SetUpTest follows
 * once the boards are there. The stop request and the recorded waits are shared by the whole
 * process, so SetUp clears them.
 */
#include "block_test_fixture.h"

#include <filesystem>

#include "platform/stop_request.h"

namespace bttest {

std::vector<uint32_t>& InstantWaits::Asked() {
    static std::vector<uint32_t> asked;
    return asked;
}

platform::WaitResult InstantWaits::Wait(platform::AutoResetEvent& event, uint32_t timeoutMs) {
    Asked().push_back(timeoutMs);
    return event.Wait(0);
}

void BlockTestFixture::SetUp() {
    HostFixture::SetUp();
    platform::ClearStopRequest();
    lib = std::make_unique<FakeBlockLibrary>(threaded);
    lib->Install(*host);
    // A worker thread needs real waits, as an instant one would time out before it completes a
    // request.
    if (!threaded) host->wait = &InstantWaits::Wait;
    InstantWaits::Asked().clear();
}

void BlockTestFixture::TearDown() {
    // The fake goes before the host it is installed on.
    lib.reset();
    platform::ClearStopRequest();
    HostFixture::TearDown();
}

uint32_t BlockTestFixture::AddTestBoard(const TestBoardSpec& board) {
    uint32_t b = host->options.boardCount;
    AddBoard(b);
    BoardConfig& c = host->options.boards[b];
    c.BlockTestMode = board.mode;
    c.TestFlags = board.flags;
    c.BufSize = board.bufSize;
    c.MesSize = board.mesSize;
    c.TMSAddr = board.bufferAddr + board.tmsOffset;
    BoardRuntime& rt = host->boards[b];
    rt.State = BOARD_SET | BOARD_LOADED | BOARD_BUFFER;
    rt.BufferAddr = board.bufferAddr;
    rt.BufferSize = board.bufferSize;
    lib->AddBoardMemory(b, board.bufferAddr, board.bufferSize);
    return b;
}

void BlockTestFixture::SetUpTest() {
    BlockTestSetup(*host);
    ClearLines();
    std::filesystem::remove(dir.file("BlockTest.log"));
}

std::string BlockTestFixture::BlockTestLog() const {
    return testsupport::ReadFile(dir.file("BlockTest.log"));
}

std::vector<std::string> BlockTestFixture::TextsWith(const std::string& part) {
    std::vector<std::string> found;
    for (const auto& t : Texts())
        if (t.find(part) != std::string::npos) found.push_back(t);
    return found;
}

size_t BlockTestFixture::CountLines(const std::string& part) {
    return TextsWith(part).size();
}

int BlockTestFixture::LevelOf(const std::string& part) {
    std::lock_guard<std::mutex> g(linesLock);
    // The search starts behind the line's prefix, so a level name there does not match.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(part, kLogPrefixLength) != std::string::npos) return static_cast<int>(levels[i]);
    return -1;
}

}  // namespace bttest
