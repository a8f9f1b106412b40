// Bit streams and the flag sequence detector.
#include <gtest/gtest.h>

#include <cstring>

#include "core/qtask.h"
#include "engine_test.h"
#include "world/bitstream.h"
#include "world/flagsequence.h"

namespace {

// Packs and unpacks bit fields in small word buffers, then drives a flag sequence record step by
// step. Each stream test puts a BitStream over a local array with BitStream_Init, which resets the
// positions and the failed mark but leaves the words as they are; fields then fill each word from
// its lowest bit up. The sequence tests share one record through their fixture: FlagSequence_Init
// must bind it to its steps first, and each FlagSequence_Evaluate then advances the state and
// leaves the index of a completed sequence, or -1, in the result.
TEST(BitStreamTest, FiveThenThirtyBitsRoundTripAcrossWords) {
    uint32_t words[4] = {};
    BitStream stream;
    BitStream_Init(&stream, words, 4);
    EXPECT_EQ(BitStream_Write(0x15, &stream, 5), 1);
    EXPECT_EQ(BitStream_Write(0x2345678Au & 0x3fffffff, &stream, 30), 1);
    EXPECT_EQ(stream.writePosition, 35);
    // The value sits at bits 5 to 34, so its top three bits (100 in binary) land in the second
    // word. The check holds only because bit 29 of the value is set.
    EXPECT_NE(words[1], 0u);  // the 30-bit value straddles into the second word
    EXPECT_EQ(BitStream_Read(5, &stream), 0x15u);
    EXPECT_EQ(BitStream_Read(30, &stream), 0x2345678Au & 0x3fffffff);
    EXPECT_EQ(stream.failed, 0);
}

TEST(BitStreamTest, ThirtyTwoBitReadsAtZeroAndEight) {
    uint32_t words[2] = {0x44332211u, 0x88776655u};
    uint8_t bytes[8];
    std::memcpy(bytes, words, sizeof(bytes));
    BitStream stream;
    BitStream_Init(&stream, words, 2);
    EXPECT_EQ(BitStream_Read(32, &stream), 0x44332211u);
    BitStream_Init(&stream, words, 2);
    // From bit 8 the read takes the upper 24 bits of word 0 (0x443322) and the low 8 bits of word
    // 1 (0x55), which join to 0x55443322. The comparison with raw bytes assumes a little-endian
    // machine.
    stream.readPosition = 8;
    uint32_t expected;
    std::memcpy(&expected, bytes + 1, 4);  // the next four bytes of the stream
    EXPECT_EQ(BitStream_Read(32, &stream), expected);
    EXPECT_EQ(expected, 0x55443322u);
}

TEST(BitStreamTest, ByteLengthAndHighestBit) {
    uint32_t words[1] = {};
    BitStream stream;
    BitStream_Init(&stream, words, 1);
    BitStream_Write(0x1ff, &stream, 9);
    // Nine bits round up to two whole bytes.
    EXPECT_EQ(BitStream_ByteLength(&stream), 2);
    struct {
        uint32_t x;
        // Zero has no set bit but answers 0, the same as 1, so a caller that must tell them apart
        // has to test for zero first.
        int bit;
    } cases[] = {{0, 0}, {1, 0}, {255, 7}, {256, 8}, {0xffffffffu, 31}};
    for (const auto& c : cases) EXPECT_EQ(BitStream_HighestBit(c.x), c.bit) << c.x;
}

TEST(BitStreamTest, WordStartOverwritesAndHighBitsAreDropped) {
    // Starting from all ones shows that a write at bit 0 of a word replaces the whole word: four
    // bits leave 0xf, not 0xffffffff. A buffer therefore needs no clearing before writing, but a
    // write there also wipes whatever the rest of that word held.
    uint32_t words[2] = {0xffffffffu, 0xffffffffu};
    BitStream stream;
    BitStream_Init(&stream, words, 2);
    BitStream_Write(0xff, &stream, 4);  // bits above the width do not reach the next field
    EXPECT_EQ(words[0], 0xfu);
    // 4 + 28 bits end exactly on the word boundary, so the next write starts word 1 and clears its
    // old ones.
    BitStream_Write(0, &stream, 28);
    BitStream_Write(0, &stream, 32);
    EXPECT_EQ(words[1], 0u);
}

// Widths a remote peer chose and positions past the buffer are refused:
// nothing is read or written, the value is 0 and the stream notes it.
TEST(BitStreamTest, RefusesBadWidthsAndAccessPastTheEnd) {
    uint32_t words[3] = {0xffffffffu, 0xffffffffu, 0xdeadbeefu};
    BitStream stream;
    BitStream_Init(&stream, words, 2);  // the third word is not part of the stream
    // Zero is refused like the negative and oversized widths, and the read position stays put, so
    // a refused read consumes nothing.
    for (int n : {0, -1, 33, 64}) {
        EXPECT_EQ(BitStream_Read(n, &stream), 0u) << n;
        EXPECT_EQ(stream.readPosition, 0);
    }
    EXPECT_EQ(stream.failed, 1);
    BitStream_Init(&stream, words, 2);
    // 40 + 24 = 64 is exactly the end of two words, so this read is still allowed; the one after
    // it is the first to fail.
    stream.readPosition = 40;
    EXPECT_EQ(BitStream_Read(24, &stream), 0xffffffu);
    EXPECT_EQ(BitStream_Read(1, &stream), 0u);  // bit 64 lies past the end
    EXPECT_EQ(stream.failed, 1);
    EXPECT_EQ(stream.readPosition, 64);
    BitStream_Init(&stream, words, 2);
    // 60 + 5 = 65 passes the end by one bit. The write is refused whole, not cut to the four bits
    // that fit, and the guard word stays untouched.
    stream.writePosition = 60;
    EXPECT_EQ(BitStream_Write(1, &stream, 5), 0);
    EXPECT_EQ(words[2], 0xdeadbeefu);
    // A null buffer holds no bits, whatever word count is passed with it.
    BitStream_Init(&stream, nullptr, 5);
    EXPECT_EQ(BitStream_Read(1, &stream), 0u);
    EXPECT_EQ(BitStream_Write(1, &stream, 1), 0);
}

// --- Flag sequences --------------------------------------------------------

int flagseq_postCalls;
void FlagSeqPost(FlagSequenceRecord*, void*) { flagseq_postCalls++; }
// Changes the flags from inside an evaluation, which shows whether that evaluation or the next one
// sees them.
void FlagSeqPreSets(FlagSequenceRecord* record, void*) { record->flags = 0x4; }

// Holds a zeroed record for each test. Step overwrites the flags before evaluating, so nothing
// carries over between steps except the sequence state.
class FlagSequenceTest : public ::testing::Test {
protected:
    FlagSequenceRecord record{};
    int Step(uint32_t flags) {
        record.flags = flags;
        FlagSequence_Evaluate(&record, nullptr);
        return record.result;
    }
};

TEST_F(FlagSequenceTest, OneStepCompletesWheneverTheBitIsSet) {
    static const FlagSequenceStep steps[] = {{1, 0, 0x4}};
    // Sequence 0 has no step list and must never complete, so a match is reported as index 1.
    static const FlagSequence sequences[] = {{1, nullptr}, {1, steps}};
    static const FlagSequenceCallback table[] = {nullptr, FlagSeqPost};
    flagseq_postCalls = 0;
    ASSERT_EQ(FlagSequence_Init(&record, table, 1, nullptr, 0, 2, sequences), 1);
    EXPECT_EQ(record.result, -1);
    EXPECT_EQ(record.spare, -1);
    const struct {
        uint32_t flags;
        int result;
    } cases[] = {{0x4, 1}, {0x0, -1}, {0x7, 1}, {0x3, -1}, {0xffffffffu, 1}};
    for (const auto& c : cases) EXPECT_EQ(Step(c.flags), c.result) << std::hex << c.flags;
    // The post callback ran on all five evaluations, including the two that ended in -1.
    EXPECT_EQ(flagseq_postCalls, 5);
}

TEST_F(FlagSequenceTest, SetThenClearResetsAfterHoldRunsOut) {
    // Each step reads as wanted state, hold, mask: bit 0 must be set, then be clear again, with a
    // hold of 3 on the second step.
    static const FlagSequenceStep steps[] = {{1, 0, 0x1}, {0, 3, 0x1}};
    static const FlagSequence sequences[] = {{2, steps}};
    FlagSequence_Init(&record, nullptr, 0, nullptr, 0, 1, sequences);
    EXPECT_EQ(Step(0x1), -1);
    EXPECT_EQ(record.state[0][0], 1);
    // Completing step 0 moves the state to step 1 and loads that step's hold, 3, as the countdown.
    EXPECT_EQ(record.state[0][1], 3);
    EXPECT_EQ(Step(0x1), -1);
    EXPECT_EQ(Step(0x1), -1);
    EXPECT_EQ(record.state[0][0], 1);
    EXPECT_EQ(Step(0x1), -1);  // the third set evaluation after the first step
    // The evaluation that uses up the hold only resets. Bit 0 is set here and would match step 0,
    // yet the state stays 0 until the next call.
    EXPECT_EQ(record.state[0][0], 0);
    EXPECT_EQ(record.state[0][1], 0);
    // Within the hold the clear completes the sequence.
    Step(0x1);
    Step(0x1);
    EXPECT_EQ(Step(0x0), 0);
    EXPECT_EQ(record.state[0][0], 0);
}

TEST_F(FlagSequenceTest, FirstStepNeverCountsDownAndHoldZeroAllowsNoFailure) {
    // The hold of 9 on the first step is never loaded: while the sequence waits to start there is
    // nothing to time out, so the countdown stays 0.
    static const FlagSequenceStep steps[] = {{1, 9, 0x2}, {1, 0, 0x8}};
    static const FlagSequence sequences[] = {{2, steps}};
    FlagSequence_Init(&record, nullptr, 0, nullptr, 0, 1, sequences);
    for (int i = 0; i < 3; i++) {
        Step(0);
        EXPECT_EQ(record.state[0][0], 0);
        EXPECT_EQ(record.state[0][1], 0);
    }
    Step(0x2);
    EXPECT_EQ(record.state[0][0], 1);
    Step(0x2);  // hold 0: the first failure starts over
    EXPECT_EQ(record.state[0][0], 0);
}

TEST_F(FlagSequenceTest, PreCallbackChangesCountFromTheNextEvaluation) {
    static const FlagSequenceStep steps[] = {{1, 0, 0x4}};
    static const FlagSequence sequences[] = {{1, steps}};
    FlagSequence_Init(&record, nullptr, 0, FlagSeqPreSets, 0, 1, sequences);
    // Evaluate is called directly because Step would overwrite the flags that the callback left.
    // The first call tests the zero flags from before the callback; the second finds 0x4.
    FlagSequence_Evaluate(&record, nullptr);
    EXPECT_EQ(record.result, -1);
    FlagSequence_Evaluate(&record, nullptr);
    EXPECT_EQ(record.result, 0);
}

TEST_F(FlagSequenceTest, MoreThanTwentySequencesAreRefused) {
    static FlagSequenceStep steps[] = {{1, 0, 0x1}};
    static FlagSequence sequences[FLAGSEQUENCE_MAX_SEQUENCES + 1];
    for (auto& s : sequences) s = {1, steps};
    // A refused Init leaves no sequences bound, so evaluating the record afterwards is harmless
    // and gives -1.
    EXPECT_EQ(FlagSequence_Init(&record, nullptr, 0, nullptr, 0, FLAGSEQUENCE_MAX_SEQUENCES + 1, sequences), 0);
    EXPECT_EQ(record.sequenceCount, 0);
    EXPECT_EQ(Step(0x1), -1);
    EXPECT_EQ(FlagSequence_Init(&record, nullptr, 0, nullptr, 0, FLAGSEQUENCE_MAX_SEQUENCES, sequences), 1);
    EXPECT_EQ(Step(0x1), FLAGSEQUENCE_MAX_SEQUENCES - 1);  // the last completed one
}

class FlagSequenceEventTest : public EngineTest {};

TEST_F(FlagSequenceEventTest, GetStateIsItsOwnEvent) {
    FlagSequence_InitEvents();
    uint16_t event = FlagSequence_GetStateEvent();
    EXPECT_NE(event, QTASK_EVENT_UNDEFINED);
    // A second event with the same name gets its own id, so events must be compared by id and not
    // by name.
    uint16_t other = TaskEvent_Create(QTask_GetTypeID(), "GetState");
    EXPECT_NE(other, event);
    TaskEvent_DeleteAndClear(&other);
    FlagSequence_QuitEvents();
    EXPECT_EQ(FlagSequence_GetStateEvent(), QTASK_EVENT_UNDEFINED);
}

}  // namespace
