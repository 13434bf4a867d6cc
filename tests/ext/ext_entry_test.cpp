// The entry point's switch over the module state, with a dialog owner that only records, and
// the settings path beside the module.
#include "plugin/ext_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/board_message.h"
#include "plugin/ext_log.h"
#include "ext_log_capture.h"
#include "platform/paths.h"

namespace {

// Lives in the fixture and outlasts the owners that write to it. result and claimed go the other
// way: the test sets them and the owner hands them back.
struct OwnerLog {
    int created = 0;
    int destroyed = 0;
    PFN_AppIOCtl appIOCtl = nullptr;
    std::vector<std::vector<uint8_t>> messages;
    int32_t result = 0;
    uint32_t claimed = 0;
};

class RecordingOwner : public DialogOwner {
  public:
    explicit RecordingOwner(OwnerLog& log) : log_(log) { ++log_.created; }
    ~RecordingOwner() override { ++log_.destroyed; }
    int32_t PostBoardMessage(const uint8_t* message, uint32_t length, uint32_t* claimed) override {
        log_.messages.emplace_back(message, message + length);
        if (claimed) *claimed = log_.claimed;
        return log_.result;
    }

  private:
    OwnerLog& log_;
};

uint32_t DummyAppIOCtl(uint32_t, uint32_t, void*, uint32_t, void*, uint32_t, uint32_t*) {
    return 0;
}

int32_t Call(uint32_t code, void* in = nullptr, uint32_t inSize = 0, void* out = nullptr,
             uint32_t outSize = 0) {
    return ExtTirmIOCtl(0, code, in, inSize, out, outSize, nullptr);
}

class ExtEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The factory runs at CREATE, not here. It captures this fixture, so it must not stay set
        // after the test.
        SetDialogOwnerFactory([this](PFN_AppIOCtl appIOCtl) {
            log.appIOCtl = appIOCtl;
            return std::make_unique<RecordingOwner>(log);
        });
    }
    void TearDown() override {
        // The owner must go while log still exists, because its destructor counts there. The
        // factory and the name outlive a test, so both are put back; the size 7 is the six letters
        // of ExtDLL and the terminator.
        Call(VEXOEXTDLLIOCTL_DESTROY);
        SetDialogOwnerFactory(nullptr);
        SetExtName("ExtDLL", 7);
    }
    OwnerLog log;
};

TEST_F(ExtEntryTest, CreateTwiceKeepsTheFirstOwnerAndDestroyEndsIt) {
    // The function pointer itself travels as the input pointer, with an input size of 0.
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_CREATE, reinterpret_cast<void*>(&DummyAppIOCtl)), 0);
    EXPECT_EQ(log.appIOCtl, &DummyAppIOCtl);
    // The second CREATE is refused with 4 without running the factory, so created stays 1.
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_CREATE, reinterpret_cast<void*>(&DummyAppIOCtl)), 4);
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.destroyed, 0);
    EXPECT_TRUE(ExtTirmCreated());

    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_DESTROY), 0);
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_DESTROY), 0);  // without an owner
    EXPECT_EQ(log.destroyed, 1);

    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_CREATE), 0);  // again after DESTROY
    EXPECT_EQ(log.created, 2);
}

// An exception from the factory must not leave the entry point: bad_alloc comes out as 3, just
// like a missing factory or one that returns null. No owner remains afterwards, so a message is
// answered with 4.
TEST_F(ExtEntryTest, CreateFailsWith3WhenNoOwnerComesUp) {
    struct Case {
        const char* name;
        DialogOwnerFactory factory;
    } cases[] = {
        {"no factory", nullptr},
        {"factory gives none", [](PFN_AppIOCtl) { return std::unique_ptr<DialogOwner>(); }},
        {"factory throws", [](PFN_AppIOCtl) -> std::unique_ptr<DialogOwner> { throw std::bad_alloc(); }},
    };
    for (auto& c : cases) {
        SetDialogOwnerFactory(c.factory);
        EXPECT_EQ(Call(VEXOEXTDLLIOCTL_CREATE), 3) << c.name;
        EXPECT_FALSE(ExtTirmCreated()) << c.name;
        uint32_t claimed = 9;
        EXPECT_EQ(Call(VEXOEXTDLLIOCTL_ONMESSAGE, &claimed, 12, &claimed, 4), 4) << c.name;
    }
}

TEST_F(ExtEntryTest, OnMessageChecksItsArgumentsAndForwardsToTheOwner) {
    uint8_t message[16] = {16, 0, kFormatTirm};
    // The owner never reports 9, so if the flag still holds it, the refused call has not written
    // there.
    uint32_t claimed = 9;
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_ONMESSAGE, message, 16, &claimed, 4), 4);  // before CREATE
    EXPECT_EQ(claimed, 9u);

    ASSERT_EQ(Call(VEXOEXTDLLIOCTL_CREATE), 0);
    // A null message, a length of 0 and a flag buffer of 3 bytes, one too few, are each refused
    // with 1 before the owner is called.
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_ONMESSAGE, nullptr, 16, &claimed, 4), 1);
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_ONMESSAGE, message, 0, &claimed, 4), 1);
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_ONMESSAGE, message, 16, &claimed, 3), 1);
    EXPECT_EQ(claimed, 9u);
    EXPECT_TRUE(log.messages.empty());

    // The owner's 3 must come back unchanged as the result of the entry point.
    log.result = 3;
    log.claimed = 1;
    // The flag is written from the second byte on, so its address need not be a multiple of four;
    // ReadU32 reads it back from there.
    uint8_t unaligned[8] = {};
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_ONMESSAGE, message, 16, unaligned + 1, 4), 3);
    EXPECT_EQ(ReadU32(unaligned + 1), 1u);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], std::vector<uint8_t>(message, message + 16));
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_ONMESSAGE, message, 12, nullptr, 0), 3);  // the flag is optional
}

TEST_F(ExtEntryTest, VersionNeedsFourBytes) {
    // The filling shows that a call with a size of 3 writes nothing, not even the bytes that would
    // fit.
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_GET_VERSION, nullptr, 0, out, 3), 1);
    EXPECT_EQ(ReadU32(out), 0xAAAAAAAAu);
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_GET_VERSION, nullptr, 0, nullptr, 4), 1);
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_GET_VERSION, nullptr, 0, out, 4), 0);
    EXPECT_EQ(ReadU32(out), 0x10097010u);
}

TEST_F(ExtEntryTest, UnknownCodesAndBoardNotificationsDoNothing) {
    uint8_t record[20] = {};
    // Both buffers are given with their full size, so the 0 is not owed to missing arguments.
    for (uint32_t code : {0u, 11u, 12u, 64u, 66u, 68u, 73u, 1000u, 0xFFFFFFFFu})
        EXPECT_EQ(ExtTirmIOCtl(3, code, record, sizeof record, record, sizeof record, nullptr), 0) << code;
    EXPECT_FALSE(ExtTirmCreated());
    EXPECT_EQ(log.created, 0);
}

TEST_F(ExtEntryTest, HostFunctionsAndTheNamePrefixEveryLine) {
    ExtLogCapture capture;
    ExtLogString(EXT_LOG_INFO, 1, kDlgFile, "one");
    // A null name or a size of 0 is refused with 1. The accepted size counts the terminator: 11
    // characters and 1 make 12.
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_SET_NAME, nullptr, 8), 1);
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_SET_NAME, const_cast<char*>("ExtTIRM.dll"), 0), 1);
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_SET_NAME, const_cast<char*>("ExtTIRM.dll"), 12), 0);
    ExtLogString(EXT_LOG_INFO, 2, kDlgFile, "two");
    std::vector<CapturedLine> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "ExtDLL: one");
    EXPECT_EQ(lines[1].text, "ExtTIRM.dll: two");

    // A null function switches the service off.
    EXPECT_EQ(Call(VEXOEXTDLLIOCTL_SET_LOGSTRING, nullptr), 0);
    // Without a function the call returns 0, and the capture keeps its two lines.
    EXPECT_EQ(ExtLogString(EXT_LOG_INFO, 3, kDlgFile, "three"), 0);
    EXPECT_EQ(capture.Lines().size(), 2u);
    for (uint32_t code : {VEXOEXTDLLIOCTL_SET_HOSTFUNC, VEXOEXTDLLIOCTL_SET_LOGPRINTF,
                          VEXOEXTDLLIOCTL_SET_LOGARRAY, VEXOEXTDLLIOCTL_SET_LOGARRAYLINES})
        EXPECT_EQ(Call(code, nullptr), 0);
    // The capture had set this function; the null passed in the loop has replaced it.
    EXPECT_EQ(ExtServices().logArray, nullptr);
}

// Only a dot in the file name counts, and of several the last: vexo.d and vexo.1 stay whole, while
// Ext.TIRM.dll becomes Ext.TIRM.ini. Both kinds of slash end the directory. With no dot, or no
// name at all, .ini is simply added.
TEST(IniPathForModule, ReplacesTheFileNamesExtension) {
    struct Case {
        const char* module;
        const char* ini;
    } cases[] = {
        {"/opt/vexo/vexoextdlls/ExtTIRM.dll", "/opt/vexo/vexoextdlls/ExtTIRM.ini"},
        {"/opt/vexo.d/vexoextdlls/ExtTIRM", "/opt/vexo.d/vexoextdlls/ExtTIRM.ini"},
        {"C:\\Program Files\\vexo.1\\vexoextdlls\\Ext.TIRM.dll",
         "C:\\Program Files\\vexo.1\\vexoextdlls\\Ext.TIRM.ini"},
        {"C:\\vexo.1\\ExtTIRM", "C:\\vexo.1\\ExtTIRM.ini"},
        {"ExtTIRM.dll", "ExtTIRM.ini"},
        {"ExtTIRM", "ExtTIRM.ini"},
        {"/dir/", "/dir/.ini"},
    };
    for (const auto& c : cases) EXPECT_EQ(IniPathForModule(c.module), c.ini) << c.module;
}

TEST(ExtIniPath, LiesBesideTheModuleThatHoldsTheCode) {
    // In this test the code is linked into the test program itself.
    const std::string& path = ExtIniPath();
    // The expected name is that of the test program, so renaming the program means changing this
    // line.
    EXPECT_EQ(platform::FileNameOf(path), "ext_entry_tests.ini") << path;
    EXPECT_FALSE(platform::DirectoryOf(path).empty()) << path;
}

}  // namespace
