/*
 * Checks the bit layout of board messages and the two decisions taken on them.
 * ClassifyOfferedMessage decides whether a message is rejected, ignored, queued, or queued and
 * claimed; ClassifyQueuedMessage then sorts a queued one into resource map, Tirm or drop. The
 * field tests compare against literal bytes and words, so a reader and a writer that share the
 * same error do not pass. The classification tests build their input with MakeMessage from table
 * rows, many of which differ from a neighbour in just one property.
 */
#include "common/board_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a message of exactly `size` bytes whose header also states that size. The buffer is first
// made large enough for header and code word and cut down at the end, so an 11-byte message can be
// built without writing out of bounds. Bytes not written hold 0xCC, which keeps them from passing
// for zero fields. The argument comes last here, but before the addresses in WriteMessageHeader.
std::vector<uint8_t> MakeMessage(size_t size, uint8_t format, uint32_t destination, uint32_t source,
                                 uint32_t codeWord = 0, uint8_t argument = 0) {
    std::vector<uint8_t> m(size < kCodeWordMessageSize ? kCodeWordMessageSize : size, 0xCC);
    WriteMessageHeader(m.data(), static_cast<uint16_t>(size), format, argument, destination, source);
    WriteU32(m.data() + kCodeWordOffset, codeWord);
    m.resize(size);
    return m;
}

TEST(BoardMessage, HeaderFieldsAreLittleEndian) {
    // Length in bytes 0-1, format in 2, argument in 3, destination in 4-7, source in 8-11. The low
    // byte comes first, so 0x34, 0x12 reads as 0x1234.
    const uint8_t m[12] = {0x34, 0x12, 0x47, 0x02, 0x78, 0x56, 0x34, 0x12, 0x05, 0x00, 0x14, 0x3B};
    EXPECT_EQ(MessageLength(m), 0x1234);
    EXPECT_EQ(MessageFormat(m), kFormatTirm);
    EXPECT_EQ(MessageFormatArgument(m), kFormatArgumentTirm);
    EXPECT_EQ(MessageDestination(m).word, 0x12345678u);
    EXPECT_EQ(MessageSource(m).word, 0x3B140005u);

    uint8_t written[12] = {};
    WriteMessageHeader(written, 0x1234, kFormatTirm, 2, 0x12345678, 0x3B140005);
    EXPECT_EQ(std::vector<uint8_t>(written, written + 12), std::vector<uint8_t>(m, m + 12));
}

// An address word and the fields expected from it: board in bits 28-31, node in 24-27, module in
// 16-21, sub in 0-15. Bits 22-23 belong to no field.
struct AddressCase {
    uint32_t word;
    uint32_t board, node, module, sub;
};

class AddressFields : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressFields, SplitsTheWord) {
    const AddressCase& c = GetParam();
    BoardAddress a{c.word};
    EXPECT_EQ(a.Board(), c.board);
    EXPECT_EQ(a.Node(), c.node);
    EXPECT_EQ(a.Module(), c.module);
    EXPECT_EQ(a.Sub(), c.sub);
}

// Two rows mark the width of the module field. In 0x3BD40123 the module byte is 0xD4; without its
// top two bits it is 0x14, MODULE_TIRM. In 0x00340000 the byte 0x34 has bit 21 set and must stay
// 0x34, which a five-bit mask would turn into 0x14.
INSTANTIATE_TEST_SUITE_P(
    BoardMessage, AddressFields,
    ::testing::Values(AddressCase{0x0A140000, 0, 0xA, MODULE_TIRM, 0},       // map request
                      AddressCase{0x0B100000, 0, 0xB, MODULE_DEBUGTEXT, 0},  // host
                      AddressCase{0x7A110000, 7, 0xA, MODULE_BLOCKTEST, 0},  // block test
                      AddressCase{0x3BD40123, 3, 0xB, MODULE_TIRM, 0x0123},  // bits 22-23 set
                      AddressCase{0x00340000, 0, 0, 0x34, 0},                // bit 21 counts
                      AddressCase{0xFFFFFFFF, 15, 15, 0x3F, 0xFFFF}));

TEST(BoardMessage, AddressesAreBuiltAndReboarded) {
    EXPECT_EQ(BoardAddress::Make(3, kHostNode, MODULE_TIRM, 0x123).word, 0x3B140123u);
    EXPECT_EQ(BoardAddress::Make(0, 0xA, MODULE_TIRM, 0).word, kResourceMapAddress);
    // WithBoard changes the top four bits only. Bits 22-23 survive although no field reads them,
    // so the word is not rebuilt from its fields.
    EXPECT_EQ(BoardAddress{0xFFFFFFFF}.WithBoard(2).word, 0x2FFFFFFFu);
    EXPECT_EQ(BoardAddress{0x5A140007}.WithBoard(0).word, 0x0A140007u);
    EXPECT_EQ(BlockTestDestination(0), 0x0A110000u);
    EXPECT_EQ(BlockTestDestination(9), 0x9A110000u);
}

TEST(BoardMessage, StampingReplacesOnlyTheSourceBoardBits) {
    // The source starts with board 15, all four bits set. Merging 3 in without clearing them first
    // would leave 15.
    std::vector<uint8_t> m = MakeMessage(20, kFormatOther, 0x0B100000, 0xF0140005, 0x12345678);
    std::vector<uint8_t> before = m;
    StampSourceBoard(m.data(), 3);
    EXPECT_EQ(MessageSource(m.data()).word, 0x30140005u);
    // In little-endian order the top byte of the source word, bytes 8-11, is byte 11. Its value
    // was checked through the word above, so it is copied over and the comparison covers all the
    // other bytes.
    before[11] = m[11];  // only the top byte of the source word may differ
    EXPECT_EQ(m, before);
    // Board 0 must clear the 3 stamped before, so stamping twice leaves the last board.
    StampSourceBoard(m.data(), 0);
    EXPECT_EQ(MessageSource(m.data()).word, 0x00140005u);
}

struct DebugCase {
    uint32_t destination;
    bool debugText;
};

class DebugTextDestination : public ::testing::TestWithParam<DebugCase> {};

TEST_P(DebugTextDestination, ComparesTheWholeUpperHalfWord) {
    EXPECT_EQ(IsDebugTextDestination(BoardAddress{GetParam().destination}), GetParam().debugText);
}

// The upper half must be exactly 0x0B10, while the lower half is free. This is stricter than
// comparing fields: 0x0BD00000 has the same node and module as 0x0B100000, yet it is no debug text
// because of bits 22-23.
INSTANTIATE_TEST_SUITE_P(BoardMessage, DebugTextDestination,
                         ::testing::Values(DebugCase{0x0B100000, true}, DebugCase{0x0B10FFFF, true},
                                           DebugCase{0x1B100000, false},  // board bits set
                                           DebugCase{0x0BD00000, false},  // bits 22-23 set
                                           DebugCase{0x0A100000, false},  // another node
                                           DebugCase{0x0B110000, false},  // block-test module
                                           DebugCase{0x0B140000, false}));

TEST(BoardMessage, CodeWordFields) {
    CodeWord request{kResourceMapRequestCodeWord};
    EXPECT_EQ(request.Flags(), 0xFFu);
    EXPECT_EQ(request.Code(), 0u);
    EXPECT_EQ(request.Count(), 0u);
    // Splits into flags 0x01, code 0x0D and count 5.
    CodeWord header{0x010D0005};
    EXPECT_EQ(header.Flags(), 1u);
    EXPECT_EQ(header.Code(), MSG_RESMAP);
    EXPECT_EQ(header.Count(), 5u);
    std::vector<uint8_t> m = MakeMessage(36, kFormatOther, 0x0B140000, 0x0A140000, 0x000D0000);
    EXPECT_EQ(MessageCodeWord(m.data()).word, 0x000D0000u);
}

// One message and the class expected when it is offered. The name becomes the test's suffix, so it
// must be unique within the table and may hold no blanks or punctuation.
struct OfferCase {
    const char* name;
    size_t size;
    uint8_t format;
    uint32_t destination;
    uint32_t source;
    uint8_t argument;
    OfferClass expected;
};

class OfferedMessage : public ::testing::TestWithParam<OfferCase> {};

TEST_P(OfferedMessage, IsClassified) {
    const OfferCase& c = GetParam();
    // The code word is 0 in these cases, so a resource map message is queued on its format and
    // source module alone. Its code is examined later, by ClassifyQueuedMessage.
    std::vector<uint8_t> m = MakeMessage(c.size, c.format, c.destination, c.source, 0, c.argument);
    EXPECT_EQ(ClassifyOfferedMessage(m.data(), m.size()), c.expected);
}

constexpr uint32_t kChannel = 0x0A140012;  // board 0, module 0x14, channel 0x12
// The same module and channel as kChannel, but at node 0xB, the host.
constexpr uint32_t kHost = 0x0B140012;

// The 12-byte header is the shortest message accepted. After that the source module decides, then
// the format. Source 0x0A340012 has module 0x34 and is ignored, while 0x0AD40012 still has module
// 0x14 once bits 22-23 are left out, and is claimed. A destination in module 0x14 does not help
// when the source is in another module.
INSTANTIATE_TEST_SUITE_P(
    BoardMessage, OfferedMessage,
    ::testing::Values(
        OfferCase{"ElevenBytesAreRejected", 11, kFormatTirm, kHost, kChannel, 0, OfferClass::Rejected},
        OfferCase{"TwelveBytesAreEnough", 12, kFormatTirm, kHost, kChannel, 0, OfferClass::QueueAndClaim},
        OfferCase{"TirmReplyIsQueuedAndClaimed", 40, kFormatTirm, kHost, kChannel, 2,
                  OfferClass::QueueAndClaim},
        OfferCase{"FormatArgumentIsNotExamined", 40, kFormatTirm, kHost, kChannel, 0x99,
                  OfferClass::QueueAndClaim},
        OfferCase{"OnlyTheSourceModuleCounts", 40, kFormatTirm, kChannel, 0x0B100000, 2, OfferClass::Ignore},
        OfferCase{"GMessageOfAnotherModuleIsIgnored", 40, kFormatTirm, kHost, 0x0A110000, 2,
                  OfferClass::Ignore},
        OfferCase{"ModuleUsesSixBits", 40, kFormatTirm, kHost, 0x0A340012, 2, OfferClass::Ignore},
        OfferCase{"Bits22And23DoNotHideTheModule", 40, kFormatTirm, kHost, 0x0AD40012, 2,
                  OfferClass::QueueAndClaim},
        OfferCase{"ResourceMapIsQueuedNotClaimed", 36, kFormatOther, kHost, kChannel, 0,
                  OfferClass::QueueOnly},
        OfferCase{"ResourceMapWithBits22And23", 36, kFormatOther, kHost, 0x3AD40000, 0,
                  OfferClass::QueueOnly},
        OfferCase{"OtherFormatOfModule14IsIgnored", 36, 0x01, kHost, kChannel, 0, OfferClass::Ignore},
        OfferCase{"DebugTextIsIgnored", 40, kFormatOther, 0x0B100000, 0x0A100001, 0, OfferClass::Ignore},
        OfferCase{"BlockTestModuleIsIgnored", 40, kFormatOther, kHost, 0x0A110000, 0, OfferClass::Ignore}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

TEST(BoardMessage, MissingMessageIsRejected) {
    // The size of 40 would be long enough, so only the null pointer can cause the rejection.
    EXPECT_EQ(ClassifyOfferedMessage(nullptr, 40), OfferClass::Rejected);
}

// Like OfferCase, but with a code word, which matters at this stage. The destination is not
// varied; the test uses kHost throughout.
struct QueuedCase {
    const char* name;
    size_t size;
    uint8_t format;
    uint32_t source;
    uint32_t codeWord;
    QueuedClass expected;
};

class QueuedMessage : public ::testing::TestWithParam<QueuedCase> {};

TEST_P(QueuedMessage, IsDispatched) {
    const QueuedCase& c = GetParam();
    std::vector<uint8_t> m = MakeMessage(c.size, c.format, kHost, c.source, c.codeWord);
    EXPECT_EQ(ClassifyQueuedMessage(m.data(), m.size()), c.expected);
}

// The length needed depends on the format. A resource map message must hold the whole code word,
// so 16 bytes pass and 15 are dropped, while a Tirm reply needs only the 12-byte header. The code
// decides only for the resource map format: 0x000D0000 is kept and 0x000C0000 dropped. The flags
// and count do not matter there, as 0x010D0003 shows.
INSTANTIATE_TEST_SUITE_P(
    BoardMessage, QueuedMessage,
    ::testing::Values(
        QueuedCase{"ResourceMapHeader", 16, kFormatOther, kChannel, 0x010D0003, QueuedClass::ResourceMap},
        QueuedCase{"ResourceMapEntry", 36, kFormatOther, kChannel, 0x000D0000, QueuedClass::ResourceMap},
        QueuedCase{"OtherMessageCodeIsDropped", 36, kFormatOther, kChannel, 0x000C0000, QueuedClass::Drop},
        QueuedCase{"TooShortForTheCodeWordIsDropped", 15, kFormatOther, kChannel, 0x000D0000,
                   QueuedClass::Drop},
        QueuedCase{"TirmReply", 16, kFormatTirm, kChannel, 0x00000002, QueuedClass::Tirm},
        QueuedCase{"TirmReplyOfTwelveBytes", 12, kFormatTirm, kChannel, 0, QueuedClass::Tirm},
        QueuedCase{"GMessageOfAnotherModule", 16, kFormatTirm, 0x0A100000, 0, QueuedClass::Drop},
        QueuedCase{"ShorterThanTheHeader", 11, kFormatTirm, kChannel, 0, QueuedClass::Drop}),
    [](const ::testing::TestParamInfo<QueuedCase>& info) { return std::string(info.param.name); });

}  // namespace
