// LZ codec and bit streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/lz.h"
#include "core/mem.h"
#include "core/random.h"
#include "engine_test.h"

namespace {

// Puts the LZ codec into its slot before each test, because Codec_Compress and Codec_Decompress
// reach a codec through its slot number. The tests send data through both calls and compare the
// result, or write and read streams bit by bit to pin down the format. The BitStream tests do
// without this fixture, since they touch no slot.
class LZTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Codec_SetSlot(CODEC_LZ, &LZ_Codec);
    }
};

// Allocates the upper bound for the input size, then cuts the vector to the bytes really written.
// A failed compression, which reports 0, gives an empty vector.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& input) {
    std::vector<uint8_t> out(Codec_CompressBound(input.size()));
    size_t n = Codec_Compress(CODEC_LZ, out.data(), out.size(), input.data(), input.size());
    out.resize(n);
    return out;
}

std::vector<uint8_t> RandomBytes(size_t size) {
    RandomState state;
    Random_Seed(&state);
    std::vector<uint8_t> bytes(size);
    // Uses bits 24 to 31 of each random number.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(Random_Next(&state) >> 24);
    return bytes;
}

// The tokens of an LZ stream, as (is match, length) pairs.
std::vector<std::pair<bool, int>> Tokens(const std::vector<uint8_t>& stream) {
    std::vector<std::pair<bool, int>> tokens;
    BitReader reader;
    LZBits_InitReader(&reader, stream.data(), stream.size());
    // Skips the codec number in the first byte.
    LZBits_ReadBits(&reader, 8);
    for (;;) {
        // A set flag bit is followed by an 8-bit literal; a clear one by an 11-bit position and a
        // 7-bit length.
        if (LZBits_ReadBit(&reader)) {
            LZBits_ReadBits(&reader, 8);
            tokens.emplace_back(false, 1);
            continue;
        }
        // Position 0 is the end token and has no length field. A stream that is cut short ends
        // here too, because the reader supplies zero bits past its end.
        if (LZBits_ReadBits(&reader, 11) == 0) break;
        // Lengths are stored less 3, so the field values 0 to 127 stand for 3 to 130 bytes.
        tokens.emplace_back(true, static_cast<int>(LZBits_ReadBits(&reader, 7)) + 3);
    }
    return tokens;
}

}  // namespace

TEST(BitStream, WriteAndReadMostSignificantFirst) {
    uint8_t buffer[4] = {};
    BitWriter writer;
    LZBits_InitWriter(&writer, buffer, sizeof(buffer));
    // 101 followed by 00001 makes the byte 10100001, or 0xA1.
    LZBits_WriteBits(&writer, 3, 5);
    LZBits_WriteBits(&writer, 5, 1);
    LZBits_Flush(&writer);
    EXPECT_EQ(LZBits_WrittenBytes(&writer, buffer), 1u);
    EXPECT_EQ(buffer[0], 0xA1);

    // The bits 1 and 1010 1011 1100 fill 11010101, or 0xD5, and leave 11100, which the flush pads
    // to 11100000, or 0xE0.
    LZBits_WriteBit(&writer, 1);
    LZBits_WriteBits(&writer, 12, 0xABC);
    LZBits_Flush(&writer);  // the partial byte is padded with zeros
    EXPECT_EQ(LZBits_WrittenBytes(&writer, buffer), 3u);
    EXPECT_EQ(buffer[1], 0xD5);
    EXPECT_EQ(buffer[2], 0xE0);
    LZBits_Flush(&writer);  // nothing pending: nothing stored
    EXPECT_EQ(LZBits_WrittenBytes(&writer, buffer), 3u);

    BitReader reader;
    LZBits_InitReader(&reader, buffer, 3);
    EXPECT_EQ(LZBits_ReadBits(&reader, 3), 5u);
    EXPECT_EQ(LZBits_ReadBits(&reader, 5), 1u);
    EXPECT_EQ(LZBits_ReadBit(&reader), 1);
    EXPECT_EQ(LZBits_ReadBits(&reader, 12), 0xABCu);
    EXPECT_EQ(reader.overrun, 0);
    // 21 bits have been read so far. These three are the padding of the last byte, still within
    // the 24 bits, so they are no overrun.
    EXPECT_EQ(LZBits_ReadBits(&reader, 3), 0u);
    EXPECT_EQ(reader.overrun, 0);
    // Past the end: zero bits, and the reader says so.
    EXPECT_EQ(LZBits_ReadBits(&reader, 8), 0u);
    EXPECT_EQ(reader.overrun, 1);
}

TEST(BitStream, WriterStopsAtItsCapacity) {
    uint8_t buffer[3] = {0, 0x77, 0x77};
    BitWriter writer;
    // The writer is told of one byte although the array has three; the 0x77 behind it shows
    // whether the writer keeps to that limit.
    LZBits_InitWriter(&writer, buffer, 1);
    LZBits_WriteBits(&writer, 16, 0xFFFF);
    LZBits_Flush(&writer);
    EXPECT_EQ(writer.overflow, 1);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0x77);
    // The dropped second byte does not count as written.
    EXPECT_EQ(LZBits_WrittenBytes(&writer, buffer), 1u);
}

TEST_F(LZTest, RoundTrips) {
    std::string text = "the quick brown fox jumps over the lazy dog; the quick brown fox jumps again";
    // The 5000 equal bytes are more than an 11-bit position can address (2048 places), so the
    // window has to wrap around during this case.
    struct Case {
        const char* name;
        std::vector<uint8_t> input;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"200 equal bytes", std::vector<uint8_t>(200, 'z')},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"window wrap", std::vector<uint8_t>(5000, 0)},
        {"1 MB random", RandomBytes(1 << 20)},
    };
    const int liveBefore = Mem_GetLiveCount();
    for (const Case& c : cases) {
        std::vector<uint8_t> stream = Compress(c.input);
        // The codec byte and the 12-bit end token take 20 bits, which fill three bytes even for
        // empty input.
        ASSERT_GE(stream.size(), 3u) << c.name;
        EXPECT_EQ(stream[0], 0) << "the codec number leads";
        // The extra bytes hold a marker, and the first of them is checked after decoding to catch
        // a write past the given capacity.
        std::vector<uint8_t> output(c.input.size() + 16, 0xEE);
        int64_t n = Codec_Decompress(stream.data(), stream.size(), output.data(), c.input.size());
        ASSERT_EQ(n, static_cast<int64_t>(c.input.size())) << c.name;
        EXPECT_TRUE(std::equal(c.input.begin(), c.input.end(), output.begin())) << c.name;
        EXPECT_EQ(output[c.input.size()], 0xEE) << c.name;
    }
    EXPECT_EQ(Mem_GetLiveCount(), liveBefore) << "the compressor frees its working storage";
}

TEST_F(LZTest, StreamShapes) {
    // Empty input: the number byte and the 12-bit end token, padded.
    std::vector<uint8_t> empty = Compress({});
    EXPECT_EQ(empty, (std::vector<uint8_t>{0, 0, 0}));

    // A run: one literal, then matches of at most 130 bytes.
    std::vector<uint8_t> run = Compress(std::vector<uint8_t>(200, 'z'));
    auto tokens = Tokens(run);
    ASSERT_GE(tokens.size(), 2u);
    EXPECT_FALSE(tokens[0].first);
    int total = 0;
    for (size_t i = 1; i < tokens.size(); i++) {
        EXPECT_TRUE(tokens[i].first);
        EXPECT_LE(tokens[i].second, 130);
        total += tokens[i].second;
    }
    // One literal plus 199 matched bytes give the 200 of the input.
    EXPECT_EQ(total, 199);
    // Two matches, such as 130 + 69, are enough: 8 bits for the codec, 9 for the literal, 2 * 19
    // for the matches and 12 for the end make 67 bits, or 9 bytes. A third match would need 11
    // bytes.
    EXPECT_LT(run.size(), 10u);

    // A hand-made stream whose first match has length field 127 copies 130 bytes.
    uint8_t stream[8] = {};
    BitWriter writer;
    LZBits_InitWriter(&writer, stream, sizeof(stream));
    LZBits_WriteBits(&writer, 8, 0);
    LZBits_WriteBit(&writer, 1);
    LZBits_WriteBits(&writer, 8, 'x');
    LZBits_WriteBit(&writer, 0);
    // Just one 'x' exists when this match starts, so the copy has to read bytes that the same
    // match has written before. Copying the 130 bytes as one block would not give 131 times 'x'.
    LZBits_WriteBits(&writer, 11, 1);
    LZBits_WriteBits(&writer, 7, 127);
    LZBits_WriteBit(&writer, 0);
    LZBits_WriteBits(&writer, 11, 0);
    LZBits_Flush(&writer);
    std::vector<uint8_t> output(200);
    ASSERT_EQ(Codec_Decompress(stream, LZBits_WrittenBytes(&writer, stream), output.data(), output.size()), 131);
    EXPECT_EQ(std::string(output.begin(), output.begin() + 131), std::string(131, 'x'));
}

TEST_F(LZTest, BadStreamsStopAtTheBuffers) {
    std::vector<uint8_t> input = RandomBytes(4000);
    // The run gives long matches and the random rest mostly literals, so both kinds of token meet
    // the limits tested below.
    for (int i = 0; i < 1000; i++) input[i] = 'a';  // something to match
    std::vector<uint8_t> stream = Compress(input);
    std::vector<uint8_t> output(input.size() + 64, 0xEE);

    // A codec number that names no slot.
    std::vector<uint8_t> wrongCodec = stream;
    wrongCodec[0] = 1;
    EXPECT_EQ(Codec_Decompress(wrongCodec.data(), wrongCodec.size(), output.data(), input.size()), -1);
    // No input at all.
    EXPECT_EQ(Codec_Decompress(stream.data(), 0, output.data(), input.size()), -1);
    // A truncated stream runs out before its end token.
    EXPECT_EQ(Codec_Decompress(stream.data(), stream.size() / 2, output.data(), input.size()), -1);
    // An output buffer too small: decoding stops at its end.
    for (size_t capacity : {size_t{0}, size_t{1}, size_t{500}, input.size() - 1}) {
        std::fill(output.begin(), output.end(), 0xEE);
        EXPECT_EQ(Codec_Decompress(stream.data(), stream.size(), output.data(), capacity), -1) << capacity;
        EXPECT_EQ(output[capacity], 0xEE) << "nothing written past the capacity " << capacity;
    }
    // Garbage never writes past the capacity.
    RandomState state;
    Random_Seed(&state);
    for (int round = 0; round < 200; round++) {
        // At least one byte, so that garbage[0] below exists.
        std::vector<uint8_t> garbage(1 + Random_Range(&state, 300));
        for (uint8_t& b : garbage) b = static_cast<uint8_t>(Random_Next(&state));
        // Codec number 0 selects the LZ slot; with another number the garbage would be turned away
        // before it reached the decoder.
        garbage[0] = 0;
        std::fill(output.begin(), output.end(), 0xEE);
        int64_t n = Codec_Decompress(garbage.data(), garbage.size(), output.data(), 1000);
        // Garbage may fail with -1 or happen to decode to some length, so the test asks just for
        // the upper limit and an untouched marker behind it.
        EXPECT_LE(n, 1000);
        EXPECT_EQ(output[1000], 0xEE);
    }
}

TEST_F(LZTest, CompressorOutputBoundAndSlots) {
    const int liveBefore = Mem_GetLiveCount();
    std::vector<uint8_t> input = RandomBytes(1000);
    std::vector<uint8_t> small(100);
    // A thousand random bytes do not fit into 100, and the failure is reported as size 0. The live
    // count further down covers this failed call as well.
    EXPECT_EQ(Codec_Compress(CODEC_LZ, small.data(), small.size(), input.data(), input.size()), 0u);
    std::vector<uint8_t> stream = Compress(input);
    EXPECT_LE(stream.size(), Codec_CompressBound(input.size()));
    EXPECT_EQ(Mem_GetLiveCount(), liveBefore);

    // Only slot 0 exists.
    Codec_SetSlot(1, &LZ_Codec);
    EXPECT_EQ(Codec_GetSlot(1), nullptr);
    // An ASSERT, because the next line indexes the first warning.
    ASSERT_EQ(reports().warnings.size(), 1u);
    EXPECT_NE(reports().warnings[0].find("no codec slot 1"), std::string::npos);
    // An empty slot compresses nothing and decodes nothing.
    Codec_SetSlot(CODEC_LZ, nullptr);
    EXPECT_EQ(Codec_Compress(CODEC_LZ, small.data(), small.size(), input.data(), 10), 0u);
    EXPECT_EQ(Codec_Decompress(stream.data(), stream.size(), small.data(), small.size()), -1);
}
