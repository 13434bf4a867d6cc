// The plug-in through its export VEXOExtIOCtl, as the host calls it: the entry point's codes,
// the intake on the caller's thread, and the dialog thread across CREATE and DESTROY.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "board_messages.h"
#include "ext_tirm_library.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/thread_count.h"
#include "dialog/tirm_dialog.h"
#ifdef _WIN32
#include "dialog_probe.h"
#endif

namespace ext_ui_test {
namespace {

using namespace std::chrono_literals;

constexpr int kInfo = 3, kWarn = 2;

// A G message of module 0x14 (claimed) or a format-0 one (queued, not claimed) of that length.
Message Filler(uint8_t format, uint16_t length) {
    return HeaderOnly(format, MODULE_TIRM, length);
}

// A board with one TIRM8 of `channels` channels; each new channel keeps the dialog busy for
// 70 ms before its ROM read goes out.
std::vector<Message> BoardWithChannels(uint32_t board, uint32_t channels) {
    std::vector<ResourceEntry> entries{BoardEntry(), MezzanineEntry(kMezzanineTirm8, 1)};
    for (uint32_t c = 0; c < channels; ++c) entries.push_back(ChannelEntry(board, 0x10 + c));
    return ResMap(board, entries);
}

void OfferAll(const ExtTirmLibrary& lib, const std::vector<Message>& messages) {
    for (const Message& m : messages) {
        uint32_t claimed;
        ASSERT_EQ(lib.Offer(m, &claimed), 0);
        ASSERT_EQ(claimed, 0u);
    }
}

bool RomReadsReach(const ExtTirmLibrary& lib, size_t count) {
    return WaitFor([&] { return lib.Host().Commands(TIRM_CMD_READ_MEZROM) >= count; });
}

// Sets or removes variables for the life of the object.
class EnvironmentScope {
  public:
    void Set(const std::string& name, const std::optional<std::string>& value) {
        saved_.emplace_back(name, platform::GetEnv(name));
        Put(name, value);
    }
    ~EnvironmentScope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Put(it->first, it->second);
    }

  private:
    static void Put(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            platform::SetEnv(name, *value);
        else
            platform::UnsetEnv(name);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Threads of the process; the first call starts and joins one, so that helper threads the
// sanitizers start with the first thread are already counted.
size_t ThreadCount() {
    static bool settled = (std::thread([] {}).join(), true);
    (void)settled;
    return platform::ProcessThreadCount();
}

TEST(ExtTirmDll, ExportsTheEntryPointOnly) {
    ExtTirmLibrary lib;
    ASSERT_TRUE(lib.Loaded());
    EXPECT_EQ(lib.Call(VEXOEXTDLLIOCTL_DESTROY), 0) << "DESTROY without CREATE";
    uint32_t claimed;
    EXPECT_EQ(lib.Offer(HeaderOnly(kFormatTirm, MODULE_TIRM, 16), &claimed), 4) << "no instance yet";
}

TEST(ExtTirmDll, AnswersTheHostsCodes) {
    ExtTirmLibrary lib;
    ASSERT_EQ(lib.LoadSequence(), 0);
    struct Case {
        const char* what;
        uint32_t code;
        uint32_t outSize;
        bool withOut;
        int32_t result;
        uint32_t out;  // the output word afterwards (preset 0xAAAAAAAA)
    };
    const Case cases[] = {
        {"version", VEXOEXTDLLIOCTL_GET_VERSION, 4, true, 0, 0x10097010},
        {"version into 3 bytes", VEXOEXTDLLIOCTL_GET_VERSION, 3, true, 1, 0xAAAAAAAA},
        {"version without output", VEXOEXTDLLIOCTL_GET_VERSION, 4, false, 1, 0xAAAAAAAA},
        {"a board notification", VEXOEXTDLLIOCTL_ONRESET, 4, true, 0, 0xAAAAAAAA},
        {"an unknown code", 1234, 4, true, 0, 0xAAAAAAAA},
        {"a name without text", VEXOEXTDLLIOCTL_SET_NAME, 0, false, 1, 0xAAAAAAAA},
    };
    for (const Case& c : cases) {
        uint32_t out = 0xAAAAAAAA;
        EXPECT_EQ(lib.Call(c.code, nullptr, 0, c.withOut ? &out : nullptr, c.outSize), c.result) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

TEST(ExtTirmDll, CreateTwiceKeepsTheFirstDialog) {
    ExtTirmLibrary lib;
    ASSERT_EQ(lib.LoadSequence(), 0);
    std::vector<HostLogLine> started = lib.Host().Matching("DlgThread started OK");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].text, "ExtTIRM.dll: DlgThread started OK");
    EXPECT_EQ(started[0].level, kInfo);
    EXPECT_EQ(started[0].line, 31);
    EXPECT_EQ(started[0].file, ".\\TIRMDlgCtrl");

    EXPECT_EQ(lib.Create(), 4);
    EXPECT_EQ(lib.Host().Matching("DlgThread started OK").size(), 1u);
    // The first dialog still takes the boards' messages.
    OfferAll(lib, BoardWithChannels(0, 1));
    EXPECT_TRUE(RomReadsReach(lib, 1));
    EXPECT_EQ(lib.Host().ResourceMapRequests(), 1u);
    EXPECT_EQ(lib.Destroy(), 0);
    EXPECT_EQ(lib.Destroy(), 0) << "a second DESTROY";
    uint32_t claimed;
    EXPECT_EQ(lib.Offer(HeaderOnly(kFormatTirm, MODULE_TIRM, 16), &claimed), 4) << "after DESTROY";
}

// The dialog's application object takes the locale from the environment; numbers of the
// process (the host's log lines, the dialog's texts) keep the decimal point all the same.
TEST(ExtTirmDll, NumbersKeepTheCLocaleAfterCreate) {
    EnvironmentScope env;
    env.Set("LC_ALL", "C.UTF-8");
    ExtTirmLibrary lib;
    ASSERT_EQ(lib.LoadSequence(), 0);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(lib.Destroy(), 0);
}

TEST(ExtTirmDll, ClassifiesOfferedMessagesOnTheCallersThread) {
    ExtTirmLibrary lib;
    ASSERT_EQ(lib.LoadSequence(), 0);
    struct Case {
        const char* what;
        Message message;
        int32_t result;
        uint32_t claimed;
    };
    Message elevenBytes = HeaderOnly(kFormatTirm, MODULE_TIRM, 12);
    elevenBytes.pop_back();
    const Case cases[] = {
        {"11 bytes", elevenBytes, 1, 0},
        {"a 12-byte TIRM message", HeaderOnly(kFormatTirm, MODULE_TIRM, 12), 0, 1},
        {"a 12-byte format-0 message of module 0x14", HeaderOnly(kFormatOther, MODULE_TIRM, 12), 0, 0},
        {"a G message of the debug module", HeaderOnly(kFormatTirm, MODULE_DEBUGTEXT, 16), 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t claimed;
        EXPECT_EQ(lib.Offer(c.message, &claimed), c.result) << c.what;
        EXPECT_EQ(claimed, c.claimed) << c.what;
    }
}

TEST(ExtTirmDll, AFullQueueRefusesWithTheClaimedFlagOfTheKind) {
    ExtTirmLibrary lib;
    ASSERT_EQ(lib.LoadSequence(), 0);
    // The board's first ROM read goes out while its map is drained. The library refuses it, and
    // the box that says so holds that drain, so that nothing empties the queue meanwhile.
    uint32_t first;
    ASSERT_EQ(lib.Offer(HeaderOnly(kFormatTirm, MODULE_TIRM, 16), &first), 0);
    ASSERT_TRUE(WaitFor([&] { return lib.Host().ResourceMapRequests() == 1; }));
    lib.Host().SetAppIOCtlResult(1);
    OfferAll(lib, BoardWithChannels(0, 8));
    ASSERT_TRUE(RomReadsReach(lib, 1));
    const uint16_t big = 8000;
    const int fits = static_cast<int>(kInboundQueueBytes / (4 + big));  // records of 4 + 8000 bytes
    int accepted = 0;
    int32_t result = 0;
    uint32_t claimed = 0;
    for (; accepted < 3 * fits; ++accepted) {
        result = lib.Offer(Filler(kFormatTirm, big), &claimed);
        if (result != 0) break;
        EXPECT_EQ(claimed, 1u);
    }
    EXPECT_EQ(result, 3);
    EXPECT_EQ(claimed, 1u) << "a refused TIRM message is still claimed";
    EXPECT_GE(accepted, fits) << "the queue holds " << kInboundQueueBytes << " bytes";
    EXPECT_EQ(lib.Offer(Filler(kFormatOther, big), &claimed), 3);
    EXPECT_EQ(claimed, 0u);
    lib.Host().SetAppIOCtlResult(0);
    EXPECT_EQ(lib.Destroy(), 0);
}

TEST(ExtTirmDll, CreateDestroyCreateRunsANewDialog) {
    ExtTirmLibrary lib;
    ASSERT_EQ(lib.LoadSequence(), 0);
    OfferAll(lib, BoardWithChannels(0, 1));
    ASSERT_TRUE(RomReadsReach(lib, 1));
    ASSERT_EQ(lib.Destroy(), 0);
    EXPECT_TRUE(std::filesystem::exists(lib.IniPath())) << "the settings are written at close";

    ASSERT_EQ(lib.Create(), 0);
    EXPECT_EQ(lib.Host().Matching("DlgThread started OK").size(), 2u);
    OfferAll(lib, BoardWithChannels(0, 2));
    EXPECT_TRUE(RomReadsReach(lib, 3)) << "the second dialog handles its messages";
    EXPECT_EQ(lib.Host().ResourceMapRequests(), 1u) << "requested once per process";
    EXPECT_EQ(lib.Destroy(), 0);
}

TEST(ExtTirmDll, DestroyWhileMessagesPourIn) {
    ExtTirmLibrary lib;
    ASSERT_EQ(lib.LoadSequence(), 0);
    // The host never runs an offer and DESTROY at once; its guard is this lock.
    std::mutex hostGuard;
    std::atomic<bool> stop{false};
    std::atomic<int> beforeDestroy{0}, unexpected{0}, refusedAfter{0};
    std::atomic<bool> destroyed{false};
    std::thread callback([&] {
        std::vector<Message> map = BoardWithChannels(0, 6);
        size_t next = 0;
        while (!stop) {
            Message m =
                next < map.size() ? map[next++] : Filler(next++ % 2 ? kFormatTirm : kFormatOther, 600);
            std::lock_guard lock(hostGuard);
            uint32_t claimed;
            int32_t r = lib.Offer(m, &claimed);
            if (destroyed)
                refusedAfter += r == 4;
            else if (r == 0 || r == 3)
                ++beforeDestroy;
            else
                ++unexpected;
        }
    });
    ASSERT_TRUE(RomReadsReach(lib, 1));
    {
        std::lock_guard lock(hostGuard);
        EXPECT_EQ(lib.Destroy(), 0);
        destroyed = true;
    }
    ASSERT_TRUE(WaitFor([&] { return refusedAfter > 10; }));
    stop = true;
    callback.join();
    EXPECT_GT(beforeDestroy, 6);
    EXPECT_EQ(unexpected, 0);
}

#ifndef _WIN32
// Qt's choice of a platform; the Win32 dialog needs none.
TEST(ExtTirmDll, WithoutADisplayTheDialogRunsOffscreenWithOneWarning) {
    EnvironmentScope env;
    env.Set("QT_QPA_PLATFORM", std::nullopt);
    env.Set("WAYLAND_DISPLAY", std::nullopt);
    env.Set("DISPLAY", std::nullopt);
    ExtTirmLibrary lib;
    ASSERT_EQ(lib.LoadSequence(), 0);
    std::vector<HostLogLine> warnings = lib.Host().Matching("not visible");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, kWarn);
    OfferAll(lib, BoardWithChannels(0, 1));
    EXPECT_TRUE(RomReadsReach(lib, 1));
}

TEST(ExtTirmDll, ADisplayThatCannotBeOpenedFallsBackToOffscreen) {
    EnvironmentScope env;
    env.Set("QT_QPA_PLATFORM", std::nullopt);
    env.Set("WAYLAND_DISPLAY", std::nullopt);
    env.Set("DISPLAY", ":987");
    ExtTirmLibrary lib;
    ASSERT_EQ(lib.LoadSequence(), 0);
    std::vector<HostLogLine> warnings = lib.Host().Matching("not visible");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, kWarn);
    EXPECT_NE(warnings[0].text.find("could not be opened"), std::string::npos) << warnings[0].text;
    OfferAll(lib, BoardWithChannels(0, 1));
    EXPECT_TRUE(RomReadsReach(lib, 1));
}

#endif

TEST(ExtTirmDll, UnloadingEndsTheDialogThread) {
    size_t before = ThreadCount();
    {
        ExtTirmLibrary lib;
        ASSERT_EQ(lib.LoadSequence(), 0);
        ASSERT_EQ(lib.Destroy(), 0);
        EXPECT_GT(ThreadCount(), before) << "the dialog thread outlives DESTROY";
        ASSERT_EQ(lib.Create(), 0);
        ASSERT_EQ(lib.Destroy(), 0);
        EXPECT_TRUE(lib.Unload());
    }
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == before; }))
        << ThreadCount() << " threads, " << before << " before";
}

#ifndef _WIN32
TEST(ExtTirmDll, UnloadingWithTheDialogOpenClosesIt) {
    size_t before = ThreadCount();
    {
        ExtTirmLibrary lib;
        ASSERT_EQ(lib.LoadSequence(), 0);
        EXPECT_TRUE(lib.Unload());
    }
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == before; }));
}
#else
// DESTROY while the dialog shows a message box (the refused resource-map request): the box is
// answered, the dialog closes and its thread is free for the next CREATE.
TEST(ExtTirmDll, DestroyWhileABoxIsOpenAnswersItAndEndsTheDialog) {
    ExtTirmLibrary lib;
    ASSERT_EQ(lib.LoadSequence(), 0);
    lib.Host().SetAppIOCtlResult(1);
    uint32_t claimed;
    ASSERT_EQ(lib.Offer(HeaderOnly(kFormatTirm, MODULE_TIRM, 16), &claimed), 0);
    ASSERT_TRUE(WaitFor([] { return tirm_win32_probe::BoxOpen(); }));
    EXPECT_EQ(lib.Destroy(), 0);
    EXPECT_FALSE(tirm_win32_probe::BoxOpen());
    EXPECT_FALSE(tirm_win32_probe::DialogShown());
    lib.Host().SetAppIOCtlResult(0);
    ASSERT_EQ(lib.Create(), 0);
    EXPECT_TRUE(tirm_win32_probe::DialogShown());
    EXPECT_FALSE(tirm_win32_probe::BoxOpen()) << "a new dialog asks nothing of the old box";
}

// Boards stand in the order of their numbers whatever order their maps arrive in.
TEST(ExtTirmDll, BoardsStayInTheOrderOfTheirNumbers) {
    ExtTirmLibrary lib;
    ASSERT_EQ(lib.LoadSequence(), 0);
    for (uint32_t board : {2u, 0u, 1u}) OfferAll(lib, BoardWithChannels(board, 1));
    std::vector<std::string> boards;
    ASSERT_TRUE(WaitFor([&] {
        boards.clear();
        for (const tirm_win32_probe::TreeRow& row : tirm_win32_probe::TreeRows())
            if (row.depth == 0) boards.push_back(row.text);
        return boards.size() == 3;
    }));
    for (size_t i = 0; i < boards.size(); ++i)
        EXPECT_EQ(boards[i].rfind("[" + std::to_string(i) + "] Плата ", 0), 0u) << boards[i];
    EXPECT_EQ(lib.Destroy(), 0);
}

// A Return that repeats because its key is held (its release lost when an earlier box closed on
// the press) is no answer to the box it reaches; a fresh press is.
TEST(ExtTirmDll, ABoxIgnoresTheRepeatsOfAHeldKey) {
    ExtTirmLibrary lib;
    ASSERT_EQ(lib.LoadSequence(), 0);
    lib.Host().SetAppIOCtlResult(1);
    uint32_t claimed;
    ASSERT_EQ(lib.Offer(HeaderOnly(kFormatTirm, MODULE_TIRM, 16), &claimed), 0);
    ASSERT_TRUE(WaitFor([] { return tirm_win32_probe::BoxOpen(); }));
    constexpr int kReturn = 0x0D;
    for (int repeat = 0; repeat < 5; ++repeat) ASSERT_TRUE(tirm_win32_probe::PostKeyToBox(kReturn, true));
    EXPECT_FALSE(WaitFor([] { return !tirm_win32_probe::BoxOpen(); }, 500ms))
        << "a repeat answered the box";
    ASSERT_TRUE(tirm_win32_probe::PostKeyToBox(kReturn, false));
    EXPECT_TRUE(WaitFor([] { return !tirm_win32_probe::BoxOpen(); })) << "the fresh press answers the box";
    lib.Host().SetAppIOCtlResult(0);
    EXPECT_EQ(lib.Destroy(), 0);
}

// Windows unloads a library under its loader lock, which the dialog thread would need to close
// its window: the open dialog keeps its library loaded instead, and the process still ends
// cleanly with it. The host always ends the dialog first.
TEST(ExtTirmDll, UnloadingWithTheDialogOpenKeepsItUntilTheProcessEnds) {
    if (platform::GetEnv("EXT_TIRM_UNLOAD_OPEN") == std::optional<std::string>("1")) {
        ExtTirmLibrary lib;
        ASSERT_EQ(lib.LoadSequence(), 0);
        size_t withDialog = ThreadCount();
        EXPECT_TRUE(lib.Unload());
        EXPECT_EQ(ThreadCount(), withDialog) << "the dialog thread goes on";
        return;
    }
    platform::ProcessOptions options;
    options.setEnv = {{"EXT_TIRM_UNLOAD_OPEN", "1"}};
    platform::ProcessOutcome outcome = platform::RunProcess(
        platform::ExecutablePath(), {"--gtest_filter=ExtTirmDll.UnloadingWithTheDialogOpen*"}, options);
    ASSERT_TRUE(outcome.exited) << outcome.err;
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("[  PASSED  ] 1 test"), std::string::npos) << outcome.out;
}
#endif

// Qt outlives the plug-in in the process (its plug-ins keep it loaded) and tears down its own
// objects only as the process exits, after the dialog thread has ended. Whether that reads freed
// memory shows only now and then, so the process runs a few times, with freed memory filled.
TEST(ExtTirmDll, TheProcessEndsCleanlyAfterTheDialogThreadHasEnded) {
    platform::ProcessOptions options;
    options.setEnv = {{"MALLOC_PERTURB_", "85"}, {"QT_QPA_PLATFORM", "offscreen"}};
    for (int run = 0; run < 6; ++run) {
        platform::ProcessOutcome outcome =
            platform::RunProcess(platform::ExecutablePath(),
                                 {"--gtest_filter=ExtTirmDll.CreateDestroyCreateRunsANewDialog"}, options);
        ASSERT_TRUE(outcome.exited) << "run " << run << ": signal " << outcome.termSignal << "\n"
                                    << outcome.err;
        ASSERT_EQ(outcome.exitCode, 0) << "run " << run << "\n" << outcome.out << outcome.err;
    }
}

}  // namespace
}  // namespace ext_ui_test
