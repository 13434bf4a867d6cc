// The word comparisons of COMPAREBLOCK and XORBLOCK on the board's memory: the first differing
// word and the or of all word xors, for differences anywhere in a run (in the wide part, in the
// tail, in a trailing part of a word), also with a stuck bit in the memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "blockops/block_operation.h"
#include "board/board_memory.h"
#include "boardsim/sim_codes.h"

namespace {

using namespace boardsim;

std::vector<uint8_t> Bytes(uint32_t size) {
    std::vector<uint8_t> v(size);
    for (uint32_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

struct Flip {
    uint32_t offset;
    uint8_t mask;
};

struct WordCase {
    const char* name;
    uint32_t size;
    std::vector<Flip> flips;  // bytes of the second run that differ
    uint32_t first;           // xor of the first differing words
    uint32_t all;             // or of all word xors
};

class WordCompareTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordCompareTest, FirstDifferenceAndAllDifferences) {
    const WordCase& c = GetParam();
    std::vector<uint8_t> a = Bytes(c.size), b = a;
    for (const Flip& f : c.flips) b[f.offset] ^= f.mask;
    EXPECT_EQ(XorOfFirstDifference(a.data(), b.data(), c.size), c.first);
    EXPECT_EQ(XorOfAllWords(a.data(), b.data(), c.size), c.all);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordCompareTest,
    ::testing::Values(WordCase{"Equal", 4096, {}, 0, 0},
                      WordCase{"FirstByte", 4096, {{0, 0x01}}, 0x00000001, 0x00000001},
                      WordCase{"HighByteOfAWord", 4096, {{7, 0x80}}, 0x80000000, 0x80000000},
                      WordCase{"TwoWordsOfOnePair", 64, {{9, 0x02}, {12, 0x04}}, 0x00000200, 0x00000204},
                      WordCase{"FirstOfManyWins",
                               4096,
                               {{100, 0x10}, {40, 0x01}, {4000, 0x40}},
                               0x00000001,
                               0x00000011 | 0x00000040},
                      WordCase{"LastWord", 4096, {{4095, 0x08}}, 0x08000000, 0x08000000},
                      WordCase{"WordBehindTheWidePart", 12, {{9, 0x20}}, 0x00002000, 0x00002000},
                      WordCase{"TrailingPartOfAWord", 7, {{6, 0x10}}, 0x00100000, 0x00100000},
                      WordCase{"OneByte", 1, {{0, 0xFF}}, 0x000000FF, 0x000000FF},
                      WordCase{
                          "SameBitInEveryWord",
                          32,
                          {{1, 0x01}, {5, 0x01}, {9, 0x01}, {13, 0x01}, {17, 0x01}, {21, 0x01}, {25, 0x01}},
                          0x00000100,
                          0x00000100}),
    [](const ::testing::TestParamInfo<WordCase>& info) { return std::string(info.param.name); });

// COMPAREBLOCK and XORBLOCK straight on the memory with a stuck bit: the byte reads as the bit
// says, and the words around it as they are stored.
struct StuckCase {
    const char* name;
    uint32_t size;           // of the area at the buffer start
    uint32_t stuckOffset;    // of the stuck byte in the area; bit 0 stuck at 1 (written 0)
    std::vector<Flip> host;  // bytes of the host's data that differ from the memory
    uint32_t compare;        // XorResult of COMPARE
    uint32_t xorAll;         // XorResult of XOR
};

class StuckByteCompareTest : public ::testing::TestWithParam<StuckCase> {};

TEST_P(StuckByteCompareTest, TheStuckByteCountsInItsWord) {
    const StuckCase& c = GetParam();
    constexpr uint32_t kBase = 0x80000000;
    BoardMemory memory(kBase, 0x1000);
    std::vector<uint8_t> data = Bytes(c.size);
    for (auto& b : data) b &= 0xFE;  // bit 0 written as 0 everywhere
    memory.Write(kBase, data.data(), c.size);
    memory.SetStuckBit(StuckBit{kBase + c.stuckOffset, 0, 1});
    std::vector<uint8_t> host = data;
    for (const Flip& f : c.host) host[f.offset] ^= f.mask;

    BlockOutcome compare =
        RunBlockOperation(BlockOp::Compare, memory, kBase, c.size, host.data(), nullptr, nullptr);
    BlockOutcome xorAll =
        RunBlockOperation(BlockOp::Xor, memory, kBase, c.size, host.data(), nullptr, nullptr);
    EXPECT_EQ(compare.xorResult, c.compare);
    EXPECT_EQ(xorAll.xorResult, c.xorAll);
    EXPECT_EQ(compare.result.VEXOError, c.compare ? BLOCKERR_DIFFERENCE : 0u);
    EXPECT_EQ(xorAll.result.VEXOError, c.xorAll ? BLOCKERR_DIFFERENCE : 0u);

    // The same through a copy of the memory (as a driver-side step reads it): the copy shows
    // the stuck byte.
    std::vector<uint8_t> seen(c.size);
    RunBlockOperation(BlockOp::Compare, memory, kBase, c.size, host.data(), seen.data(), nullptr);
    data[c.stuckOffset] |= 0x01;
    EXPECT_EQ(seen, data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StuckByteCompareTest,
    ::testing::Values(StuckCase{"Alone", 256, 18, {}, 0x00010000, 0x00010000},
                      StuckCase{"DifferenceBefore", 256, 18, {{4, 0x80}}, 0x00000080, 0x00010080},
                      StuckCase{"DifferenceBehind", 256, 18, {{200, 0x40}}, 0x00010000, 0x00010040},
                      StuckCase{"DifferenceInTheSameWord", 256, 18, {{19, 0x02}}, 0x02010000, 0x02010000},
                      StuckCase{"HostHasTheStuckLevel", 256, 18, {{18, 0x01}}, 0, 0},
                      StuckCase{"FirstByte", 64, 0, {}, 0x00000001, 0x00000001},
                      StuckCase{"InATrailingPartOfAWord", 6, 5, {}, 0x00000100, 0x00000100},
                      StuckCase{"LastByte", 4096, 4095, {{3, 0x04}}, 0x04000000, 0x05000000}),
    [](const ::testing::TestParamInfo<StuckCase>& info) { return std::string(info.param.name); });

}  // namespace
