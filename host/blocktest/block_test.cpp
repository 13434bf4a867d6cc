/*
 * Supplies the block test's entry points in a form where keys select nothing, no board reports
 * busy and no step ends the test; setup clears the shared state that the batch reset and buffer
 * release later touch.
 */
#include "blocktest/block_test.h"

#include "core/host_state.h"

// Placeholder until the test itself lands: no board takes part.
void BlockTestSetup(HostState& host) {
    host.blockTest = BlockTestState{};
}
uint32_t BlockTestKey(HostState&, uint32_t) {
    return 0;
}
int BoardIntCheck(HostState&, uint32_t, bool& busy) {
    busy = false;
    return 0;
}
int BlockTestStep(HostState&, uint32_t, uint32_t) {
    return 0;
}
void BlockTestReport(HostState&, uint32_t) {}
void BlockTestResetBatch(HostState& host, uint32_t board) {
    host.blockTest.boards[board].Iteration = 0;
}
void BlockTestFreeBuffers(HostState& host) {
    for (TestBoard& b : host.blockTest.boards) {
        b.ReadBuffer.reset();
        b.PatternBuffer.reset();
    }
}
