// The extension host called directly: pAppIOCtl's results, the relay pass against a fake
// library, the offers, and the guard that keeps an offer and the same extension's DESTROY apart.
#include "core/ext_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/board_message.h"
#include "common/ext_ioctl.h"
#include "host/host_test_support.h"

namespace {

// Builds a message of exactly the given size. The header is assembled in a side buffer and copied
// only as far as it fits, so sizes below a full header, such as 8, stay inside the vector. Bytes
// behind the header carry the low byte of their own index (offset 300 holds 44), so a shifted or
// cut copy shows up in a comparison.
std::vector<uint8_t> Message(uint32_t destination, uint32_t size, uint32_t source = 0x0B000000) {
    std::vector<uint8_t> m(size, 0);
    uint8_t header[kMessageHeaderSize];
    WriteMessageHeader(header, static_cast<uint16_t>(size), 0, 0, destination, source);
    std::memcpy(m.data(), header, std::min<size_t>(size, sizeof header));
    for (size_t i = kMessageHeaderSize; i < size; ++i) m[i] = static_cast<uint8_t>(i);
    return m;
}

// The queued size is the vector's size, not the header's length field. The call takes no host: it
// works on whichever one SetActiveHost installed last, here the fixture's.
uint32_t Send(std::vector<uint8_t>& m, uint32_t board = 0, uint32_t code = APPIOCTL_MES_TO_BOARD) {
    return AppIOCtl(board, code, m.data(), static_cast<uint32_t>(m.size()), nullptr, 0, nullptr);
}

// A host whose message path exists, as after the first extension was loaded.
class ExtHost : public hosttest::HostFixture {
  protected:
    // The base fixture has to run first because it provides the host that the following lines
    // fill. Event flag and queue are both needed: with either one missing, AppIOCtl answers 5.
    void SetUp() override {
        HostFixture::SetUp();
        host->ext.evtExtMessage.Reset();
        host->ext.messageEventCreated = true;
        host->ext.queue = CreateQueue(kExtMessageQueueSize);
        ASSERT_NE(host->ext.queue.load(), nullptr);
    }
    // The host must still exist while its event and queue are given back, so the base fixture's
    // part comes last.
    void TearDown() override {
        CloseExtensionMessageEvent(*host);
        FreeExtensionQueue(*host);
        HostFixture::TearDown();
    }
    // A slot with the given entry, as loading fills it.
    void AddSlot(const char* name, PFN_VEXOExtIOCtl entry) {
        // The new slot is the one just behind the current count. The count goes up only after name
        // and entry are in place, so whoever goes by the count finds a complete slot. The caller
        // must not add more slots than the array holds.
        ExtensionSlot& slot = host->ext.slots[host->ext.count.load()];
        std::strncpy(slot.name, name, sizeof slot.name - 1);
        slot.entry = entry;
        host->ext.count.fetch_add(1);
    }
    // The library's two calls for a message from board b.
    void Receive(uint32_t board, const std::vector<uint8_t>& m, uint32_t announced = 0) {
        // An announced size of 0 stands for the message's own size.
        uint32_t size = announced ? announced : static_cast<uint32_t>(m.size());
        void* buffer = nullptr;
        uint32_t written = 0;
        // First call: the host answers with the address of a buffer for the announced size. The
        // caller then fills that buffer and passes the same address back in the second call, which
        // is where the offers and the logging happen.
        ASSERT_EQ(OnAllocMessageFromBoard(*host, &size, 4, &buffer, sizeof buffer, &written), 0u);
        ASSERT_NE(buffer, nullptr);
        // The copy is capped at the receive buffer's size, so an oversized test message can't
        // write past the host's memory.
        std::memcpy(buffer, m.data(), std::min<size_t>(m.size(), kReceiveBufferSize));
        EXPECT_EQ(OnMessageFromBoard(*host, board, &buffer, sizeof buffer), 0u);
    }
};

// ---- pAppIOCtl -------------------------------------------------------------------------

struct AppCase {
    // One argument check: code, null flag and size go into the call, result is what must come
    // back. The message itself has 64 bytes in each case, so size may be anything up to 64.
    const char* name;
    uint32_t code;
    bool nullMessage;
    uint32_t size;
    uint32_t result;
};
void PrintTo(const AppCase& c, std::ostream* os) {
    *os << c.name;
}

class AppIOCtlResults : public ExtHost, public ::testing::WithParamInterface<AppCase> {};

TEST_P(AppIOCtlResults, ChecksItsArguments) {
    const AppCase& c = GetParam();
    std::vector<uint8_t> m = Message(0x00100000, 64);
    // Board argument 7 matches nothing in the message, whose destination is on board 0; the call
    // must accept it all the same.
    uint32_t r = AppIOCtl(7, c.code, c.nullMessage ? nullptr : m.data(), c.size, nullptr, 0, nullptr);
    EXPECT_EQ(r, c.result);
    uint32_t length = 0;
    const uint8_t* queued = Front(host->ext.queue, &length);
    if (c.result == 0) {
        ASSERT_NE(queued, nullptr);
        // The record is as long as the size argument says. In the 8-byte case the header's length
        // field still reads 64, so a queue that went by the header would fail here.
        EXPECT_EQ(length, c.size);
        EXPECT_EQ(std::memcmp(queued, m.data(), c.size), 0);
    } else {
        // A refused call must leave no record behind, not even an empty one.
        EXPECT_EQ(queued, nullptr);
    }
}

// The limit between 7 and 8 bytes comes from the destination word, which occupies offsets 4 to 7:
// with 8 bytes the message can be routed, with 7 the word is incomplete.
INSTANTIATE_TEST_SUITE_P(Cases, AppIOCtlResults,
                         ::testing::Values(AppCase{"Queued", APPIOCTL_MES_TO_BOARD, false, 64, 0},
                                           AppCase{"ShortestRoutable", APPIOCTL_MES_TO_BOARD, false, 8, 0},
                                           AppCase{"OddLength", APPIOCTL_MES_TO_BOARD, false, 13, 0},
                                           AppCase{"OtherCode", 0x10000002, false, 64, 1},
                                           AppCase{"CodeZero", 0, false, 64, 1},
                                           AppCase{"NullMessage", APPIOCTL_MES_TO_BOARD, true, 64, 1},
                                           AppCase{"SizeZero", APPIOCTL_MES_TO_BOARD, false, 0, 1},
                                           AppCase{"NoDestinationWord", APPIOCTL_MES_TO_BOARD, false, 7, 1}),
                         [](const ::testing::TestParamInfo<AppCase>& info) {
                             return std::string(info.param.name);
                         });

// Takes away queue, event and active host one at a time and restores each before the next, so each
// 5 has a single cause. The closing 0 shows that the restored path works again.
TEST_F(ExtHost, AppIOCtlWithoutQueueAnswers5) {
    std::vector<uint8_t> m = Message(0x00100000, 16);
    FreeExtensionQueue(*host);
    EXPECT_EQ(Send(m), 5u);
    host->ext.queue = CreateQueue(kExtMessageQueueSize);
    CloseExtensionMessageEvent(*host);
    EXPECT_EQ(Send(m), 5u) << "no event";
    host->ext.messageEventCreated = true;
    SetActiveHost(nullptr);
    EXPECT_EQ(Send(m), 5u) << "no host";
    SetActiveHost(host.get());
    EXPECT_EQ(Send(m), 0u);
}

TEST_F(ExtHost, FullQueueAnswers3AndStillSignals) {
    std::vector<uint8_t> m = Message(0x00100000, 8192);
    uint32_t accepted = 0;
    while (Send(m) == 0) ++accepted;
    // Records of 4 + 8192 bytes, one always left free: 15 fit into 131072 bytes.
    EXPECT_EQ(accepted, 15u);
    // A timeout of 0 only polls, so a missing signal fails the check at once instead of blocking
    // the test.
    EXPECT_EQ(host->ext.evtExtMessage.Wait(0), platform::WaitResult::Signalled);
    EXPECT_EQ(Send(m), 3u);
    EXPECT_EQ(host->ext.evtExtMessage.Wait(0), platform::WaitResult::Signalled) << "also after a refusal";
    // This message can't fit even into an empty queue, since its size alone equals the queue's.
    // Its 16-bit length field wraps to 0, so the refusal has to come from the size argument.
    std::vector<uint8_t> tooBig = Message(0x00100000, 131072);
    EXPECT_EQ(Send(tooBig), 3u);
    // The next record has to wrap to the start, so it needs the first two records gone.
    Pop(host->ext.queue);
    // Fifteen records take 15 * 8196 = 122940 bytes, which leaves 8132 at the end, too few for
    // another 8196. One popped record frees exactly 8196 at the start, and the place that must
    // stay free makes that too small as well.
    EXPECT_EQ(Send(m), 3u);
    Pop(host->ext.queue);
    EXPECT_EQ(Send(m), 0u) << "room again after the consumer took two";
}

// Four producers send 2000 messages each while the test thread consumes. With their 4-byte
// prefixes the records add up to (16 + 20 + 24 + 28) * 2000 = 176000 bytes, more than the queue's
// 131072, so it must be drained while the producers are still running.
TEST_F(ExtHost, ConcurrentCallersAreSerialised) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // The producer's number goes into the top four destination bits and also sets the
            // length: producer 2 sends 20 bytes to 0x20000000. The consumer can thus check one
            // against the other.
            std::vector<uint8_t> m = Message(static_cast<uint32_t>(t) << 28, 12 + 4 * t);
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) {
                // The source word serves as a sequence number, rewritten before each send. The
                // message is resent unchanged while the queue is full, so no number is skipped.
                WriteU32(m.data() + 8, static_cast<uint32_t>(i));
                while (Send(m) == 3) std::this_thread::yield();
            }
            done.fetch_add(1);
        });
    }
    // Releases all producers together, so that their calls really compete.
    go = true;
    // This thread is the consumer: each producer's messages arrive whole and in its order.
    int next[kThreads] = {};
    int received = 0;
    while (received < kThreads * kPerThread) {
        uint32_t length = 0;
        const uint8_t* m = Front(host->ext.queue, &length);
        if (!m) {
            std::this_thread::yield();
            continue;
        }
        uint32_t t = ReadU32(m + 4) >> 28;
        ASSERT_LT(t, static_cast<uint32_t>(kThreads));
        // Record length, header length and producer number must agree; records mixed up by two
        // producers would break this. The sequence number then proves the order within one
        // producer, while the order between producers is left open.
        EXPECT_EQ(length, 12 + 4 * t);
        EXPECT_EQ(ReadU16(m), length);
        EXPECT_EQ(ReadU32(m + 8), static_cast<uint32_t>(next[t]));
        ++next[t];
        ++received;
        // The record may be dropped only now, because m points into the queue and the producers
        // can reuse the space after the pop.
        Pop(host->ext.queue);
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(done.load(), kThreads);
}

// ---- relay pass ------------------------------------------------------------------------

struct LibraryCall {
    uint32_t board;
    uint32_t code;
    uint32_t size;               // ALLOC: asked size
    std::vector<uint8_t> bytes;  // SEND: the message in the buffer
};

struct FakeLibrary {
    std::vector<LibraryCall> calls;
    std::vector<std::vector<uint8_t>> buffers;
    uint32_t allocRefusedBoard = 99, allocRefusal = 3;
    uint32_t allocNullBoard = 99;
    uint32_t sendRefusedBoard = 99, sendRefusal = 4;
    uint32_t requeueLimit = 0;  // each SEND queues a new message, up to this many in all
    uint32_t requeued = 0;
} g_library;

// Plays both library calls of a delivery. ALLOC hands out a buffer through out; SEND receives that
// address back, looks up the buffer by it and records its contents. Each call is logged before any
// refusal, so tests also see the attempts that failed.
uint32_t FakeVEXOIOCtl(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                       uint32_t* realOutSize) {
    if (code == VEXOIOCTL_ALLOC_MES_TO_BOARD) {
        EXPECT_EQ(inSize, 4u);
        EXPECT_EQ(outSize, sizeof(void*));
        uint32_t size;
        std::memcpy(&size, in, 4);
        g_library.calls.push_back({board, code, size, {}});
        void* none = nullptr;
        // The relay must clear the address first, because an ALLOC can return 0 without writing
        // one. A stale address would then be taken for a buffer.
        EXPECT_EQ(std::memcmp(out, &none, sizeof none), 0) << "address preset to null";
        if (board == g_library.allocRefusedBoard) return g_library.allocRefusal;
        if (board == g_library.allocNullBoard) return 0;
        // The 0xEE filling makes bytes that the relay fails to write stand out when the buffer is
        // compared with the message.
        g_library.buffers.emplace_back(size, 0xEE);
        void* buffer = g_library.buffers.back().data();
        std::memcpy(out, &buffer, sizeof buffer);
        if (realOutSize) *realOutSize = sizeof buffer;
        return 0;
    }
    if (code == VEXOIOCTL_SEND_MES_TO_BOARD) {
        EXPECT_EQ(inSize, sizeof(void*));
        void* buffer;
        std::memcpy(&buffer, in, sizeof buffer);
        LibraryCall call{board, code, 0, {}};
        for (const auto& b : g_library.buffers)
            if (b.data() == buffer) call.bytes = b;
        EXPECT_FALSE(call.bytes.empty()) << "a buffer the library did not hand out";
        g_library.calls.push_back(call);
        // Queues the delivered message again from inside the send, on the relay's own thread. The
        // relay therefore has to cope with a producer call in the middle of its pass.
        if (g_library.requeued < g_library.requeueLimit) {
            ++g_library.requeued;
            std::vector<uint8_t> m = call.bytes;
            AppIOCtl(0, APPIOCTL_MES_TO_BOARD, m.data(), static_cast<uint32_t>(m.size()), nullptr, 0,
                     nullptr);
        }
        return board == g_library.sendRefusedBoard ? g_library.sendRefusal : 0;
    }
    ADD_FAILURE() << "unexpected code " << code;
    return 2;
}

class Relay : public ExtHost {
  protected:
    // The library state is global, so it is reset here; otherwise calls and refusals of an earlier
    // test would leak into this one.
    void SetUp() override {
        ExtHost::SetUp();
        g_library = FakeLibrary{};
        g_library.buffers.reserve(64);  // addresses stay put
        host->VEXOIOCtl = &FakeVEXOIOCtl;
    }
};

TEST_F(Relay, EveryQueuedMessageGoesToTheBoardOfItsDestination) {
    struct Sent {
        uint32_t destination, boardArgument, size;
    };
    // The board argument deliberately differs from the destination in each row: 0x30130000 is sent
    // with board 0 and must go to board 3. 0x3A140123 has bits below the top four set and still
    // means board 3, as 0x3A140123 >> 28 is 3.
    const Sent sent[] = {{0x30130000, 0, 24}, {0x00100000, 3, 13}, {0xF0100000, 1, 8}, {0x3A140123, 3, 4096}};
    std::vector<std::vector<uint8_t>> messages;
    for (const Sent& s : sent) {
        messages.push_back(Message(s.destination, s.size));
        ASSERT_EQ(Send(messages.back(), s.boardArgument), 0u);
    }
    RelayExtensionMessages(*host);

    // Each message costs one ALLOC followed by one SEND, so message i owns calls 2i and 2i + 1.
    // Allocating everything first and sending afterwards would fail here.
    ASSERT_EQ(g_library.calls.size(), 2 * std::size(sent));
    for (size_t i = 0; i < std::size(sent); ++i) {
        SCOPED_TRACE(i);
        const LibraryCall& alloc = g_library.calls[2 * i];
        const LibraryCall& send = g_library.calls[2 * i + 1];
        uint32_t board = sent[i].destination >> 28;
        EXPECT_EQ(alloc.code, VEXOIOCTL_ALLOC_MES_TO_BOARD);
        EXPECT_EQ(alloc.board, board);
        EXPECT_EQ(alloc.size, sent[i].size);
        EXPECT_EQ(send.code, VEXOIOCTL_SEND_MES_TO_BOARD);
        EXPECT_EQ(send.board, board);
        EXPECT_EQ(send.bytes, messages[i]);
    }
    EXPECT_EQ(Front(host->ext.queue, nullptr), nullptr);
    EXPECT_TRUE(Texts().empty());
}

// Covers the three ways a delivery can fail: ALLOC refused (board 2), ALLOC succeeding without an
// address (board 6) and SEND refused (board 4). Board 5 is queued last, so its delivery proves
// that none of them stops the pass.
TEST_F(Relay, RefusalsAreReportedAndTheRelayGoesOn) {
    g_library.allocRefusedBoard = 2;
    g_library.allocNullBoard = 6;
    g_library.sendRefusedBoard = 4;
    std::vector<uint8_t> toTwo = Message(0x20100000, 16), toSix = Message(0x60100000, 16),
                         toFour = Message(0x40100000, 16), toFive = Message(0x50100000, 16);
    for (auto* m : {&toTwo, &toSix, &toFour, &toFive}) ASSERT_EQ(Send(*m), 0u);
    RelayExtensionMessages(*host);

    std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Can't alloc message to board 2,VEXOIOCTL_ALLOC_MES_TO_BOARD return 3 (0x0003) ");
    // The null address is reported as a failure although the library returned 0, so the text shows
    // a return value of 0.
    EXPECT_EQ(texts[1], "Can't alloc message to board 6,VEXOIOCTL_ALLOC_MES_TO_BOARD return 0 (0x0000) ");
    EXPECT_EQ(texts[2], "Can't send message to board 4,VEXOIOCTL_SEND_MES_TO_BOARD return 4 (0x0004) ");
    for (uint32_t level : levels) EXPECT_EQ(level, 1u);
    // Board 5's message still went out, and nothing stays queued.
    ASSERT_FALSE(g_library.calls.empty());
    EXPECT_EQ(g_library.calls.back().code, VEXOIOCTL_SEND_MES_TO_BOARD);
    EXPECT_EQ(g_library.calls.back().board, 5u);
    EXPECT_EQ(Front(host->ext.queue, nullptr), nullptr);
}

// Reserve and Commit put a message into the queue without AppIOCtl, which would also set the
// event. Only after Set does the pass deliver it, with two calls: ALLOC and SEND.
TEST_F(Relay, WithoutSignalThePassOnlyWaits) {
    // Committed behind the event's back: the pass waits for the event, not for the queue.
    uint8_t* room = Reserve(host->ext.queue, 16);
    ASSERT_NE(room, nullptr);
    std::vector<uint8_t> m = Message(0x00100000, 16);
    std::memcpy(room, m.data(), 16);
    Commit(host->ext.queue);
    RelayExtensionMessages(*host);
    EXPECT_TRUE(g_library.calls.empty());
    host->ext.evtExtMessage.Set();
    RelayExtensionMessages(*host);
    EXPECT_EQ(g_library.calls.size(), 2u);
}

TEST_F(Relay, WithoutExtensionsThePassSleeps) {
    CloseExtensionMessageEvent(*host);
    std::vector<uint8_t> m = Message(0x00100000, 16);
    EXPECT_EQ(Send(m), 5u);
    RelayExtensionMessages(*host);
    EXPECT_TRUE(g_library.calls.empty());
}

// A pass ends even while producers queue faster than the library takes messages: the run loop
// must get back to its keys. Here every delivery queues the next message at once.
TEST_F(Relay, PassEndsWhileProducersKeepQueueing) {
    // A pass that ran until the queue was empty would go on until the fake stops at this limit;
    // requeued would then equal kLimit and the check below would fail. The limit keeps even that
    // case finite.
    constexpr uint32_t kLimit = 200000;
    g_library.requeueLimit = kLimit;
    g_library.buffers.reserve(kLimit + 16);
    std::vector<std::vector<uint8_t>> first;
    for (int i = 0; i < 4; ++i) {
        // The index in the low destination bits makes the four messages differ, so their order can
        // be checked.
        first.push_back(Message(0x00100000 | static_cast<uint32_t>(i), 64));
        ASSERT_EQ(Send(first.back()), 0u);
    }
    RelayExtensionMessages(*host);
    EXPECT_LT(g_library.requeued, kLimit) << "the pass only ended when the producer gave up";
    // What was queued when the pass began went out in it.
    ASSERT_GE(g_library.calls.size(), 8u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_library.calls[2 * i + 1].bytes, first[i]);
    // What is left is served by the next pass without waiting for a new signal.
    g_library.requeueLimit = 0;
    RelayExtensionMessages(*host);
    EXPECT_EQ(Front(host->ext.queue, nullptr), nullptr);
}

// ---- offers ----------------------------------------------------------------------------

struct Offer {
    uint32_t board, inSize, outSize, flag;
    std::vector<uint8_t> bytes;
};

// Shared record of the three fake extensions. claimer is the index of the one that claims
// messages, -1 for none, and result holds what each returns for an offer.
struct FakeExtensions {
    std::mutex m;
    std::vector<std::pair<int, Offer>> offers;  // extension index, offer
    int claimer = -1;
    int32_t result[3] = {0, 0, 0};
} g_ext;

// The entry is a plain function pointer with no room for a context, so each index gets its own
// instantiation, and the index tells the extensions apart in the record.
template <int Index>
int32_t FakeExtension(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                      uint32_t*) {
    if (code != VEXOEXTDLLIOCTL_ONMESSAGE) return 0;
    // The flag starts as 0xFFFFFFFF, so a missing out buffer can't be mistaken for a flag the host
    // had set to 0.
    Offer o{board, inSize, outSize, 0xFFFFFFFF, {}};
    if (out) std::memcpy(&o.flag, out, 4);
    // Never more than the receive buffer, so that a host fault shows as a failed check.
    o.bytes.assign(static_cast<uint8_t*>(in),
                   static_cast<uint8_t*>(in) + std::min<size_t>(inSize, kReceiveBufferSize));
    {
        std::lock_guard<std::mutex> g(g_ext.m);
        g_ext.offers.emplace_back(Index, o);
    }
    // The claim is written after the offer was recorded, so the recorded flag is the host's value.
    // The return value is independent of the claim.
    if (g_ext.claimer == Index) {
        uint32_t one = 1;
        std::memcpy(out, &one, 4);
    }
    return g_ext.result[Index];
}

class Offers : public ExtHost {
  protected:
    void SetUp() override {
        ExtHost::SetUp();
        // The fields are reset one by one because the mutex makes the struct impossible to assign
        // as a whole.
        g_ext.offers.clear();
        g_ext.claimer = -1;
        for (int32_t& r : g_ext.result) r = 0;
        AddSlot("a.dll", &FakeExtension<0>);
        AddSlot("b.dll", &FakeExtension<1>);
        AddSlot("c.dll", &FakeExtension<2>);
    }
    std::vector<int> OfferedTo() {
        std::vector<int> who;
        for (const auto& o : g_ext.offers) who.push_back(o.first);
        return who;
    }
};

// Debug text "hi" from the board's firmware, source board bits 0.
std::vector<uint8_t> DebugText(uint32_t sourceBoardBits = 0) {
    // The vector has 40 bytes but the length field says 39, so a test can tell which of the two
    // the host passes on. The zero filling also ends the file name and the text.
    std::vector<uint8_t> m(40, 0);
    WriteMessageHeader(m.data(), 39, 0, 0, 0x0B100000, (sourceBoardBits << 28) | 0x00100003);
    WriteU32(m.data() + kDebugTimeOffset, 8);
    WriteU16(m.data() + kDebugLineOffset, 12);
    m[kDebugLevelOffset] = 3;
    std::memcpy(m.data() + kDebugFileOffset, "f.c", 3);
    std::memcpy(m.data() + kDebugTextOffset, "hi", 2);
    return m;
}

TEST_F(Offers, EveryExtensionInOrderWithTheReceivingBoardStampedFirst) {
    Receive(5, DebugText(0));
    ASSERT_EQ(OfferedTo(), (std::vector<int>{0, 1, 2}));
    for (const auto& [index, o] : g_ext.offers) {
        EXPECT_EQ(o.board, 0u) << "offers carry board argument 0";
        EXPECT_EQ(o.inSize, 39u) << "the length field";
        EXPECT_EQ(o.outSize, 4u);
        EXPECT_EQ(o.flag, 0u);
        // The message came in on board 5 with source 0x00100003; the host replaces the top four
        // bits before the first offer, so all three extensions see 0x50100003.
        EXPECT_EQ(ReadU32(o.bytes.data() + 8), 0x50100003u) << "board 5 in the source word, bits 0..27 kept";
    }
    // Nobody claimed it: logged as the board's text.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 10), "INFO :5,0:");
    EXPECT_NE(lines[0].find(":hi"), std::string::npos) << lines[0];
}

// Extension 0 sees the message and leaves it, extension 1 claims it, so extension 2 is never asked
// and the text isn't logged.
TEST_F(Offers, ClaimStopsTheOffersAndTheLog) {
    g_ext.claimer = 1;
    Receive(2, DebugText());
    EXPECT_EQ(OfferedTo(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(lines.empty());
}

TEST_F(Offers, FailedOfferIsReportedAndTheOffersGoOn) {
    g_ext.result[0] = 7;
    // The claim by the last extension keeps the board's text out of the log, which leaves the
    // failure report as the only line.
    g_ext.claimer = 2;
    Receive(0, DebugText());
    EXPECT_EQ(OfferedTo(), (std::vector<int>{0, 1, 2}));
    std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "ExtDLL: VEXOEXTDLLIOCTL_ONMESSAGE of 'a.dll' return 0x00000007 ");
    EXPECT_EQ(levels[0], 1u);
}

TEST_F(Offers, DestroyedExtensionIsPassedOver) {
    // A null entry marks a slot as destroyed; the slot stays in place and the host skips it.
    // Extension 1 claims the message, so the expected list ends there.
    host->ext.slots[0].entry = nullptr;  // as after its DESTROY
    g_ext.claimer = 1;
    Receive(0, DebugText());
    EXPECT_EQ(OfferedTo(), (std::vector<int>{1}));
}

TEST_F(Offers, OfferNeverReachesBeyondWhatTheLibraryDelivered) {
    // A length field of 65535 in a message announced with 100 bytes.
    std::vector<uint8_t> m = DebugText();
    m.resize(100);
    // The offered size must be bounded by the 100 announced bytes, not by the length field, or an
    // extension would read beyond the delivered message.
    WriteU16(m.data(), 0xFFFF);
    Receive(0, m);
    ASSERT_EQ(g_ext.offers.size(), 3u);
    for (const auto& [index, o] : g_ext.offers) EXPECT_LE(o.inSize, 100u);
}

TEST_F(Offers, LargestMessageIsOffered) {
    std::vector<uint8_t> m = Message(0x0B120000, 8191, 0x00120000);
    Receive(1, m);
    ASSERT_EQ(g_ext.offers.size(), 3u);
    EXPECT_EQ(g_ext.offers[0].second.inSize, 8191u);
    // The comparison starts behind the 12 header bytes because the host has changed the source
    // word for board 1.
    EXPECT_EQ(std::memcmp(g_ext.offers[0].second.bytes.data() + 12, m.data() + 12, 8191 - 12), 0);
    uint32_t size = 8192;
    // Starts as a non-null address, so the null found afterwards must have been written by the
    // host. The call itself still returns 0: the missing buffer is shown only by the address.
    void* buffer = &size;
    EXPECT_EQ(OnAllocMessageFromBoard(*host, &size, 4, &buffer, sizeof buffer, nullptr), 0u);
    EXPECT_EQ(buffer, nullptr) << "no buffer for 8192 bytes";
}

// ---- DESTROY guard ---------------------------------------------------------------------

// An extension whose offer (or DESTROY) waits until the test lets it go on.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool holdOffer = false, holdDestroy = false;
    bool inOffer = false, inDestroy = false;
    int offers = 0, destroys = 0;
    bool overlap = false;
    std::vector<std::string> events;

    // Marks a call as running, then blocks it while its hold flag is set; with the flag clear it
    // passes straight through. The member pointers choose between the offer pair and the DESTROY
    // pair. The wait gives up the mutex, so the other kind of call can enter and be noticed.
    void Hold(bool Gate::*hold, bool Gate::*in, const char* what) {
        std::unique_lock<std::mutex> lk(m);
        // While its own flag is clear, any flag that is set belongs to the other kind of call, so
        // this records an offer and a DESTROY running at the same time.
        if ((this->*in == false) && (inOffer || inDestroy)) overlap = true;
        this->*in = true;
        events.push_back(std::string(what) + " begins");
        cv.notify_all();
        cv.wait(lk, [&] { return !(this->*hold); });
        this->*in = false;
        events.push_back(std::string(what) + " ends");
        cv.notify_all();
    }
    void Release(bool Gate::*hold) {
        std::lock_guard<std::mutex> g(m);
        this->*hold = false;
        cv.notify_all();
    }
    // Waits up to ten seconds, so a call that never arrives gives false instead of a hanging test.
    // The matching hold must be set beforehand, or the call could begin and end before the waiter
    // sees its flag.
    bool WaitFor(bool Gate::*flag) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::seconds(10), [&] { return this->*flag; });
    }
} g_gate;

int32_t GatedExtension(uint32_t, uint32_t code, void*, uint32_t, void*, uint32_t, uint32_t*) {
    if (code == VEXOEXTDLLIOCTL_ONMESSAGE) {
        {
            // The count needs its own short lock: Hold takes the same mutex, which can't be locked
            // twice by one thread, so the lock must be gone before that call.
            std::lock_guard<std::mutex> g(g_gate.m);
            ++g_gate.offers;
        }
        g_gate.Hold(&Gate::holdOffer, &Gate::inOffer, "offer");
    } else if (code == VEXOEXTDLLIOCTL_DESTROY) {
        {
            std::lock_guard<std::mutex> g(g_gate.m);
            ++g_gate.destroys;
        }
        g_gate.Hold(&Gate::holdDestroy, &Gate::inDestroy, "destroy");
    }
    return 0;
}

class DestroyGuard : public ExtHost {
  protected:
    void SetUp() override {
        ExtHost::SetUp();
        g_gate.holdOffer = g_gate.holdDestroy = g_gate.inOffer = g_gate.inDestroy = g_gate.overlap = false;
        g_gate.offers = g_gate.destroys = 0;
        g_gate.events.clear();
        AddSlot("gated.dll", &GatedExtension);
    }
};

TEST_F(DestroyGuard, DestroyWaitsForTheOfferInProgress) {
    // Set before the thread starts, so the offer is certain to stop at the gate and still be
    // running when DESTROY is requested.
    g_gate.holdOffer = true;
    std::thread library([&] { Receive(0, DebugText()); });
    ASSERT_TRUE(g_gate.WaitFor(&Gate::inOffer));
    std::thread main([&] { DestroyExtensions(*host); });
    // DESTROY has begun on the host's side; it must not reach the extension yet.
    while (!(host->ext.slots[0].calls.load() & ExtensionSlot::kDestroyBegun)) std::this_thread::yield();
    {
        std::lock_guard<std::mutex> g(g_gate.m);
        EXPECT_EQ(g_gate.destroys, 0);
    }
    g_gate.Release(&Gate::holdOffer);
    main.join();
    library.join();
    EXPECT_FALSE(g_gate.overlap);
    // The event list is read without the lock, which is fine only because both threads have been
    // joined.
    EXPECT_EQ(g_gate.events,
              (std::vector<std::string>{"offer begins", "offer ends", "destroy begins", "destroy ends"}));
    EXPECT_EQ(host->ext.slots[0].entry.load(), nullptr);

    // Offers after DESTROY pass the extension over; the message is logged instead.
    ClearLines();
    Receive(0, DebugText());
    EXPECT_EQ(g_gate.offers, 1);
    EXPECT_EQ(lines.size(), 1u);
    DestroyExtensions(*host);
    EXPECT_EQ(g_gate.destroys, 1) << "DESTROY is sent once";
}

TEST_F(DestroyGuard, NoOfferStartsWhileDestroyRuns) {
    g_gate.holdDestroy = true;
    std::thread main([&] { DestroyExtensions(*host); });
    ASSERT_TRUE(g_gate.WaitFor(&Gate::inDestroy));
    std::thread library([&] {
        for (int i = 0; i < 20; ++i) Receive(0, DebugText());
    });
    // Joined while DESTROY is still held, so the deliveries must finish without waiting for it. A
    // host that made offers wait for DESTROY would hang here.
    library.join();
    g_gate.Release(&Gate::holdDestroy);
    main.join();
    EXPECT_EQ(g_gate.offers, 0);
    EXPECT_FALSE(g_gate.overlap);
    EXPECT_EQ(lines.size(), 20u) << "each message was logged instead";
}

TEST_F(DestroyGuard, NotificationsRespectTheGuardToo) {
    g_gate.holdDestroy = true;
    std::thread main([&] { DestroyExtensions(*host); });
    ASSERT_TRUE(g_gate.WaitFor(&Gate::inDestroy));
    uint8_t result[20] = {};
    // Runs on the test's own thread while DESTROY is held. It has to return without waiting for
    // DESTROY to end, because the release comes only after it.
    NotifyExtensions(*host, 1, VEXOEXTDLLIOCTL_ONCONNECT, result, sizeof result);
    g_gate.Release(&Gate::holdDestroy);
    main.join();
    EXPECT_FALSE(g_gate.overlap);
    EXPECT_EQ(g_gate.events, (std::vector<std::string>{"destroy begins", "destroy ends"}));
}

}  // namespace
