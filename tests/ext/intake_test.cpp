// The intake on the host's callback thread (classify, queue, post), the once-per-process
// resource-map request, and the drain on the dialog thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dialog_harness.h"
#include "ext_log_capture.h"

namespace {

class IntakeTest : public ::testing::Test, public DialogHarness {
  protected:
    // Offers without draining; returns the result and the claimed flag.
    std::pair<int32_t, uint32_t> Offer(const Message& message) {
        uint32_t claimed = 7;
        int32_t result =
            dialog->PostBoardMessage(message.data(), static_cast<uint32_t>(message.size()), &claimed);
        return {result, claimed};
    }
};

TEST_F(IntakeTest, ShortOrMissingMessagesAreRefused) {
    Message eleven = HeaderOnly(kFormatTirm, MODULE_TIRM, 12);
    uint32_t claimed = 7;
    EXPECT_EQ(dialog->PostBoardMessage(eleven.data(), 11, &claimed), 1);
    EXPECT_EQ(claimed, 0u);
    EXPECT_EQ(dialog->PostBoardMessage(nullptr, 16, &claimed), 1);
    EXPECT_EQ(dialog->PostBoardMessage(eleven.data(), 0, nullptr), 1);
    EXPECT_EQ(poster.Events().size(), 0u);
    EXPECT_EQ(recorder.ResourceMapRequests(), 0u);  // refused before the request

    // Exactly 12 bytes are taken and classified.
    EXPECT_EQ(Offer(eleven), (std::pair<int32_t, uint32_t>{0, 1}));
    EXPECT_EQ(poster.Count(DialogEvent::BoardMessages), 1u);
}

TEST_F(IntakeTest, ClassificationDecidesQueueAndClaim) {
    struct Case {
        const char* name;
        uint8_t format;
        uint32_t sourceWord;
        uint32_t claimed;
        bool queued;
    } cases[] = {
        {"TIRM message", kFormatTirm, BoardAddress::Make(2, 1, MODULE_TIRM, 5).word, 1, true},
        {"TIRM module with bits 22 and 23 set", kFormatTirm,
         BoardAddress::Make(0, 0, MODULE_TIRM, 0).word | 0x00C00000u, 1, true},
        {"G of another module", kFormatTirm, BoardAddress::Make(0, 0, MODULE_DEBUGTEXT, 0).word, 0, false},
        {"format 0 of module 0x14", kFormatOther, BoardAddress::Make(0, 0, MODULE_TIRM, 0).word, 0, true},
        {"format 0 of another module", kFormatOther, BoardAddress::Make(0, 0, MODULE_BLOCKTEST, 0).word, 0,
         false},
        {"another format", 0x33, BoardAddress::Make(0, 0, MODULE_TIRM, 0).word, 0, false},
    };
    for (const Case& c : cases) {
        Message m = HeaderOnly(c.format, 0, 20);
        WriteU32(m.data() + 8, c.sourceWord);
        size_t postsBefore = poster.Count(DialogEvent::BoardMessages);
        EXPECT_EQ(Offer(m), (std::pair<int32_t, uint32_t>{0, c.claimed})) << c.name;
        EXPECT_EQ(poster.Count(DialogEvent::BoardMessages), postsBefore + (c.queued ? 1 : 0)) << c.name;
        EXPECT_EQ(dialog->OnBoardMessages(), 0);
        EXPECT_EQ(dialog->OnBoardMessages(), 0);  // the look the drain asked for finds nothing more
    }
}

TEST_F(IntakeTest, AFullQueueRefusesWith3AndAGMessageStaysClaimed) {
    // Records of 4 + 8188 bytes: fifteen fit into 131072 bytes, the sixteenth does not.
    inboundQueueBytes = 131072;
    Recreate();
    Message big = HeaderOnly(kFormatOther, MODULE_TIRM, 8188);
    int accepted = 0;
    while (Offer(big).first == 0) ASSERT_LT(++accepted, 100);
    EXPECT_EQ(accepted, 15);
    Message g = HeaderOnly(kFormatTirm, MODULE_TIRM, 8188);
    EXPECT_EQ(Offer(g), (std::pair<int32_t, uint32_t>{3, 1}));
    EXPECT_EQ(Offer(big), (std::pair<int32_t, uint32_t>{3, 0}));
    EXPECT_EQ(poster.Count(DialogEvent::BoardMessages), 1u);  // one wake-up for all fifteen

    // After a drain there is room again.
    dialog->OnBoardMessages();
    EXPECT_EQ(Offer(g).first, 0);
}

TEST_F(IntakeTest, OneDrainHandlesEverythingQueuedInArrivalOrder) {
    // A map's entries count only after its header: out of order they would be lost.
    for (const Message& m : ResMap(
             0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1), ChannelEntry(0, 2)}))
        ASSERT_EQ(Offer(m).first, 0);
    EXPECT_EQ(poster.Count(DialogEvent::BoardMessages), 1u);
    EXPECT_EQ(view->ItemCount(), 0u);

    EXPECT_EQ(dialog->OnBoardMessages(), 0);
    EXPECT_EQ(view->TreeText(),
              "[0] Плата Тисна-1\n  [0] Мезонин TIRM4\n    [0] Канал TIRM\n    [1] Канал TIRM\n");
    // The later posts find the queue empty.
    EXPECT_EQ(dialog->OnBoardMessages(), 0);
    EXPECT_EQ(view->ItemCount(), 4u);
}

TEST_F(IntakeTest, TheResourceMapIsRequestedOncePerProcess) {
    ExtLogCapture log;
    Deliver(HeaderOnly(kFormatOther, MODULE_DEBUGTEXT, 40));  // any message triggers it
    Deliver(HeaderOnly(kFormatTirm, MODULE_TIRM, 16));
    Recreate();  // DESTROY and CREATE: the flag stays
    Deliver(HeaderOnly(kFormatTirm, MODULE_TIRM, 16));

    std::vector<SentMessage> sent = recorder.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].board, 0u);
    EXPECT_EQ(sent[0].code, APPIOCTL_MES_TO_BOARD);
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{16, 0, 0, 0, 0x00, 0x00, 0x14, 0x0A, 0x00, 0x00, 0x14,
                                                   0x0A, 0, 0, 0, 0xFF}));
    std::vector<CapturedLine> lines = log.Matching("SendResMapRequest()!");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "ExtDLL: SendResMapRequest()!");
    EXPECT_EQ(lines[0].level, EXT_LOG_WARN);
    EXPECT_EQ(lines[0].line, 177);
    EXPECT_EQ(lines[0].file, ".\\TIRMDlg");
}

TEST_F(IntakeTest, ARefusedRequestPostsOneErrorBoxAndIsRetried) {
    recorder.QueueResults({3, 5});
    Message m = HeaderOnly(kFormatOther, MODULE_DEBUGTEXT, 20);
    Offer(m);
    Offer(m);  // refused again while the first box waits: no second box
    EXPECT_EQ(recorder.ResourceMapRequests(), 2u);
    EXPECT_EQ(poster.Count(DialogEvent::ExchangeErrorMessage), 1u);
    EXPECT_TRUE(view->messages.empty());  // nothing shown on the callback thread

    dialog->ShowExchangeError();
    ASSERT_EQ(view->messages.size(), 1u);
    EXPECT_EQ(view->messages[0].text, "pAppIOCtl() завершился неудачно!");
    EXPECT_EQ(view->messages[0].caption, "Ошибка обмена");
    EXPECT_EQ(view->messages[0].buttons, MessageButtons::Ok);

    Offer(m);  // accepted now
    Offer(m);
    EXPECT_EQ(recorder.ResourceMapRequests(), 3u);
    EXPECT_TRUE(resourceMapRequested.load());
    EXPECT_EQ(poster.Count(DialogEvent::ExchangeErrorMessage), 1u);
}

TEST_F(IntakeTest, ARefusedRomReadShowsTheExchangeErrorAndTheChannelStillWaits) {
    recorder.QueueResults({0, 3});  // the map request goes, the channel's read is refused
    Deliver(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1)}));
    ASSERT_EQ(view->messages.size(), 1u);
    EXPECT_EQ(view->messages[0].text, "pAppIOCtl() завершился неудачно!");
    EXPECT_EQ(view->messages[0].caption, "Ошибка обмена");
    EXPECT_EQ(Channel(0, 1).state, CS_ROM_REQUEST);
}

// While a box of an earlier message is open, the view's loop may deliver the drain again; the
// running drain keeps the order and nothing is handled twice.
TEST_F(IntakeTest, ADrainFromInsideAMessageBoxLeavesTheWorkToTheRunningOne) {
    recorder.QueueResults({0, 3});
    std::vector<Message> map =
        ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm4, 0), ChannelEntry(0, 1), ChannelEntry(0, 2)});
    for (const Message& m : map) Offer(m);
    view->whileMessageShown = [this](const ShownMessage&) { dialog->OnBoardMessages(); };
    dialog->OnBoardMessages();
    FireRomReadTimers();
    EXPECT_EQ(view->TreeText(),
              "[0] Плата Тисна-1\n  [0] Мезонин TIRM4\n    [0] Канал TIRM\n    [1] Канал TIRM\n");
    EXPECT_EQ(recorder.TirmCommands(TIRM_CMD_READ_MEZROM).size(), 2u);
}

// The dialog thread drains only when it is woken, as its event loop does: whatever the callback
// thread queues, in whatever interleaving, is followed by a wake-up that finds it.
TEST_F(IntakeTest, EveryQueuedMessageIsFollowedByAWakeUpThatFindsIt) {
    constexpr int kMessages = 20000;
    std::atomic<bool> done{false};
    std::thread callback([&] {
        Message m = TirmReply(0, 1, TIRM_MSG_DATA, 4, std::vector<uint8_t>(64, 1));
        for (int i = 0; i < kMessages; ++i)
            while (dialog->PostBoardMessage(m.data(), static_cast<uint32_t>(m.size()), nullptr) == 3)
                std::this_thread::yield();
        done = true;
    });
    size_t wakeUps = 0;
    // A post of the callback thread, or a look again that the drain asked for.
    auto wakeUpsPosted = [&] {
        return poster.Count(DialogEvent::BoardMessages) + poster.LaterCount(DialogEvent::BoardMessages);
    };
    while (!done || wakeUps < wakeUpsPosted()) {
        if (wakeUps == wakeUpsPosted()) {
            std::this_thread::yield();
            continue;
        }
        ++wakeUps;
        dialog->OnBoardMessages();
    }
    callback.join();
    uint32_t length = 0;
    EXPECT_EQ(Front(dialog->Inbound(), &length), nullptr);
    EXPECT_LE(poster.Count(DialogEvent::BoardMessages), static_cast<size_t>(kMessages));
    EXPECT_LE(poster.LaterCount(DialogEvent::BoardMessages), static_cast<size_t>(kMessages));
}

// A drain hands the loop back after a batch and wakes itself for the rest.
TEST_F(IntakeTest, ALongQueueIsDrainedInBatchesThatWakeTheNext) {
    Message m = TirmReply(0, 1, TIRM_MSG_DATA, 4, std::vector<uint8_t>(8, 1));
    for (uint32_t i = 0; i < 2 * kDrainBatch + 1; ++i) ASSERT_EQ(Offer(m).first, 0);
    EXPECT_EQ(poster.Count(DialogEvent::BoardMessages), 1u);
    for (size_t wakeUps = 1; wakeUps <= 3; ++wakeUps) {
        ASSERT_EQ(poster.Count(DialogEvent::BoardMessages), wakeUps);
        dialog->OnBoardMessages();
    }
    uint32_t length = 0;
    EXPECT_EQ(Front(dialog->Inbound(), &length), nullptr);
    EXPECT_EQ(poster.Count(DialogEvent::BoardMessages), 3u);
    ASSERT_EQ(poster.LaterCount(DialogEvent::BoardMessages), 1u);  // the last batch asks to look again
    dialog->OnBoardMessages();
    Offer(m);  // the queue was found empty: the next message wakes the thread again
    EXPECT_EQ(poster.Count(DialogEvent::BoardMessages), 4u);
}

// While messages keep coming the callback thread posts once; the drains then look again on the
// dialog thread's own timer, each soon enough that no message waits 20 ms for it, until a look
// finds nothing. Then the next message is posted at once.
TEST_F(IntakeTest, WhileMessagesKeepComingTheDrainsLookAgainInsteadOfBeingWoken) {
    Message m = TirmReply(0, 1, TIRM_MSG_DATA, 4, std::vector<uint8_t>(8, 1));
    ASSERT_EQ(Offer(m).first, 0);
    EXPECT_EQ(poster.Count(DialogEvent::BoardMessages), 1u);
    for (int burst = 0; burst < 5; ++burst) {
        dialog->OnBoardMessages();
        ASSERT_EQ(poster.LaterCount(DialogEvent::BoardMessages), static_cast<size_t>(burst + 1));
        EXPECT_LE(poster.Later().back().second, 20u / 2) << "the look comes well within 20 ms";
        for (int i = 0; i < 50; ++i) ASSERT_EQ(Offer(m).first, 0);
        EXPECT_EQ(poster.Count(DialogEvent::BoardMessages), 1u) << "no wake-up per message";
    }
    dialog->OnBoardMessages();  // the last burst
    EXPECT_EQ(poster.LaterCount(DialogEvent::BoardMessages), 6u);
    dialog->OnBoardMessages();  // the look that finds nothing asks for no other
    EXPECT_EQ(poster.LaterCount(DialogEvent::BoardMessages), 6u);
    uint32_t length = 0;
    EXPECT_EQ(Front(dialog->Inbound(), &length), nullptr);
    ASSERT_EQ(Offer(m).first, 0);
    EXPECT_EQ(poster.Count(DialogEvent::BoardMessages), 2u);
}

// A drain whose messages take long (each ROM record replaces files) hands the thread back once
// its time is up and wakes itself for the rest, so that no other event waits long behind it.
TEST_F(IntakeTest, ADrainHandsTheThreadBackWhenItsTimeIsUp) {
    std::vector<ResourceEntry> map{BoardEntry(), MezzanineEntry(kMezzanineTirm8, 1)};
    for (uint32_t address = 0x10; address < 0x20; ++address) map.push_back(ChannelEntry(0, address));
    Deliver(ResMap(0, map));
    std::vector<uint8_t> erased(MezRomRecord::kSize);
    MezRomRecord::Erased().Write(erased.data());
    for (uint32_t address = 0x10; address < 0x20; ++address)
        ASSERT_EQ(Offer(TirmReply(0, address, TIRM_MSG_MEZROM, 0, erased)).first, 0);
    view->onRedraw = [this](TreeNode*) { clock.nowMs += 1; };
    auto answered = [this] {
        uint32_t count = 0;
        for (uint32_t address = 0x10; address < 0x20; ++address) count += Channel(0, address).state != CS_ROM_REQUEST;
        return count;
    };
    const size_t posts = poster.Count(DialogEvent::BoardMessages);

    dialog->OnBoardMessages();
    const uint32_t first = answered();
    EXPECT_GE(first, 1u);
    EXPECT_LT(first, 16u);
    EXPECT_EQ(poster.Count(DialogEvent::BoardMessages), posts + 1) << "the drain wakes itself for the rest";
    for (int round = 0; round < 16 && answered() < 16; ++round) dialog->OnBoardMessages();
    EXPECT_EQ(answered(), 16u);
}

}  // namespace
