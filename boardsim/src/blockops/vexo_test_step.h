#pragma once
// A driver-side test step (VEXOIOCTL_VEXOTEST_BYDRIVER, or VEXOIOCTL_VEXOTEST on the library's
// thread): n iterations of the operation sequence that the test flags select, on the test area,
// with the write data of the host's record.
//
// Sequence of one iteration:
//   flags 0x080 (read only) or 0x100 (write only): WriteBlock when 0x100, then ReadBlock when 0x080
//   otherwise: SetBlock, XorBlock when 0x004; WriteBlock, ReadBlock when 0x001; CompareBlock when 0x002
// A ReadBlock after a WriteBlock or SetBlock of the same iteration is checked against the write
// data. A failed operation or check is an error record (driver code, VEXOError, XorResult,
// iteration); with 0x008 the step stops at the first error. The bench's injected records of
// an iteration are added after its operations. The read data are those of the last ReadBlock
// (of the last CompareBlock when the sequence has no ReadBlock); a step stopped by an error of
// an operation that does not read holds the test area as it is at the stop.
#include <cstdint>
#include <vector>

#include "blockops/block_operation.h"
#include "common/vexo_ioctl.h"
#include "faults/fault.h"

namespace boardsim {

constexpr uint32_t kTestWriteRead = 0x001;
constexpr uint32_t kTestCompare = 0x002;
constexpr uint32_t kTestSetXor = 0x004;
constexpr uint32_t kTestStopByError = 0x008;
constexpr uint32_t kTestReadOnly = 0x080;
constexpr uint32_t kTestWriteOnly = 0x100;

// The inputs of the host's record, copied when the request is accepted.
struct TestStepInputs {
    uint32_t flags = 0;
    uint32_t iterations = 0;
    uint32_t address = 0;
    uint32_t bufSize = 0;
    uint32_t pause = 0;  // NewNsAMPause; the simulated driver takes no pause
    std::vector<uint8_t> writeData;
};

struct TestStepOutputs {
    std::vector<uint8_t> readData;  // bufSize bytes
    uint32_t min[VEXOTEST_OPS] = {}, max[VEXOTEST_OPS] = {}, avr[VEXOTEST_OPS] = {};
    std::vector<TestErrorRecord> records;  // the first VEXOTEST_MAX_ERRORS
    uint32_t errors = 0;                   // every error found
    uint32_t iterationsRun = 0;
    bool stopped = false;  // the library is shutting down: the step was cut short
};

// What the step runs on: the board's memory with its faults.
class StepTarget {
  public:
    virtual ~StepTarget() = default;
    // One operation on the test area (see RunBlockOperation), PerformCount included.
    virtual BlockOutcome Operate(BlockOp op, const uint8_t* source, uint8_t* destination) = 0;
    // The test area as it is (no fault, no figures).
    virtual void ReadArea(uint8_t* destination) = 0;
    // True when the library shuts down; the step then ends before its next iteration.
    virtual bool Stopping() const = 0;
};

std::vector<BlockOp> StepSequence(uint32_t flags);

TestStepOutputs RunTestStep(const TestStepInputs& in, StepTarget& target,
                            const std::vector<InjectedRecord>& injected);

// Copies the outputs into the host's record.
void WriteStepOutputs(const TestStepOutputs& out, uint32_t bufSize, VEXOTestRequest& record);

}  // namespace boardsim
