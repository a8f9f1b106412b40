// Byte order: values in both orders, and the bounded reader and writer at and
// past the end of their span.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/byteorder.h"

namespace {

// The bytes 01 02 ... 08 and what each read makes of them.
const uint8_t kCounting[8] = {1, 2, 3, 4, 5, 6, 7, 8};

}  // namespace

TEST(ByteOrder, IntegersInBothOrders) {
    EXPECT_EQ(Byte_ReadU16LE(kCounting), 0x0201u);
    EXPECT_EQ(Byte_ReadU16BE(kCounting), 0x0102u);
    EXPECT_EQ(Byte_ReadU32LE(kCounting), 0x04030201u);
    EXPECT_EQ(Byte_ReadU32BE(kCounting), 0x01020304u);
    EXPECT_EQ(Byte_ReadU64LE(kCounting), 0x0807060504030201ull);
    EXPECT_EQ(Byte_ReadU64BE(kCounting), 0x0102030405060708ull);
    // Unaligned, and with the top bit set (no sign spreads into the result).
    const uint8_t high[5] = {0, 0xFF, 0xFE, 0x80, 0x90};
    EXPECT_EQ(Byte_ReadU32LE(high + 1), 0x9080FEFFu);
    EXPECT_EQ(Byte_ReadU32BE(high + 1), 0xFFFE8090u);
    EXPECT_EQ(Byte_ReadU16BE(high + 3), 0x8090u);

    uint8_t out[8] = {};
    Byte_WriteU64BE(out, 0x0102030405060708ull);
    EXPECT_EQ(std::memcmp(out, kCounting, 8), 0);
    Byte_WriteU64LE(out, 0x0807060504030201ull);
    EXPECT_EQ(std::memcmp(out, kCounting, 8), 0);
    Byte_WriteU32BE(out, 0xA1B2C3D4u);
    Byte_WriteU16LE(out + 4, 0xE5F6u);
    const uint8_t expected[6] = {0xA1, 0xB2, 0xC3, 0xD4, 0xF6, 0xE5};
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
    static_assert(Byte_Load<uint32_t>("KZFF", true) == 0x46465A4Bu);
}

TEST(ByteOrder, RealsInBothOrders) {
    // 1.5f is 3F C0 00 00; -2.0 is C0 00 00 00 00 00 00 00.
    const uint8_t floatBE[4] = {0x3F, 0xC0, 0, 0};
    const uint8_t floatLE[4] = {0, 0, 0xC0, 0x3F};
    EXPECT_EQ(Byte_ReadF32BE(floatBE), 1.5f);
    EXPECT_EQ(Byte_ReadF32LE(floatLE), 1.5f);
    const uint8_t doubleBE[8] = {0xC0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t doubleLE[8] = {0, 0, 0, 0, 0, 0, 0, 0xC0};
    EXPECT_EQ(Byte_ReadF64BE(doubleBE), -2.0);
    EXPECT_EQ(Byte_ReadF64LE(doubleLE), -2.0);

    uint8_t out[8];
    Byte_WriteF32LE(out, 1.5f);
    EXPECT_EQ(std::memcmp(out, floatLE, 4), 0);
    Byte_WriteF64BE(out, -2.0);
    EXPECT_EQ(std::memcmp(out, doubleBE, 8), 0);
}

// One read of a given width from a span of a given size, starting at an offset.
struct ReadCase {
    const char* name;
    size_t spanSize;
    size_t skip;   // bytes skipped before the read
    int width;     // 1, 2, 4 or 8 bytes
    bool bigEndian;
    uint64_t value;  // what the read gives (0 when it fails)
    bool failed;
    size_t position;  // where the reader stands afterwards
};

TEST(ByteReader, ReadsStopCleanlyAtTheEnd) {
    const ReadCase cases[] = {
        {"u32 at the start", 8, 0, 4, false, 0x04030201u, false, 4},
        {"u32 big-endian", 8, 0, 4, true, 0x01020304u, false, 4},
        {"u32 ending exactly at the end", 8, 4, 4, false, 0x08070605u, false, 8},
        {"u32 one byte past the end", 7, 4, 4, false, 0, true, 4},
        {"u64 exactly the span", 8, 0, 8, true, 0x0102030405060708ull, false, 8},
        {"u64 from a span one short", 7, 0, 8, false, 0, true, 0},
        {"u16 big-endian ending at the end", 6, 4, 2, true, 0x0506u, false, 6},
        {"u16 from a one-byte span", 1, 0, 2, false, 0, true, 0},
        {"u8 at the last byte", 3, 2, 1, false, 3, false, 3},
        {"u8 from an empty span", 0, 0, 1, false, 0, true, 0},
        {"skip past the end fails the read after it", 4, 5, 1, false, 0, true, 0},
    };
    for (const ReadCase& c : cases) {
        ByteReader reader = ByteReader_Make(kCounting, c.spanSize);
        ByteReader_Skip(&reader, c.skip);
        uint64_t value = 0;
        switch (c.width) {
            case 1:
                value = ByteReader_ReadU8(&reader);
                break;
            case 2:
                value = c.bigEndian ? ByteReader_ReadU16BE(&reader) : ByteReader_ReadU16LE(&reader);
                break;
            case 4:
                value = c.bigEndian ? ByteReader_ReadU32BE(&reader) : ByteReader_ReadU32LE(&reader);
                break;
            default:
                value = c.bigEndian ? ByteReader_ReadU64BE(&reader) : ByteReader_ReadU64LE(&reader);
                break;
        }
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(reader.failed, c.failed) << c.name;
        EXPECT_EQ(reader.position, c.position) << c.name;
    }
}

TEST(ByteReader, FailureIsStickyAndZeroLengthReadsSucceed) {
    ByteReader reader = ByteReader_Make(kCounting, 4);
    uint8_t none[1] = {0xAA};
    EXPECT_TRUE(ByteReader_ReadBytes(&reader, none, 0));  // nothing asked, nothing moved
    EXPECT_EQ(none[0], 0xAA);
    EXPECT_EQ(ByteReader_ReadU16LE(&reader), 0x0201u);
    EXPECT_EQ(ByteReader_ReadU32LE(&reader), 0u);  // two bytes remain
    EXPECT_TRUE(reader.failed);
    // The two bytes that remain are not handed out after a failure.
    EXPECT_EQ(ByteReader_ReadU8(&reader), 0u);
    EXPECT_EQ(ByteReader_ReadF32LE(&reader), 0.0f);
    EXPECT_EQ(reader.position, 2u);

    uint8_t copy[4] = {9, 9, 9, 9};
    ByteReader whole = ByteReader_Make(kCounting, 3);
    EXPECT_FALSE(ByteReader_ReadBytes(&whole, copy, 4));
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 4), std::vector<uint8_t>(4, 0));  // zero-filled, not half-copied

    // A span with no bytes (and no address) reads nothing and fails on the first read.
    ByteReader empty = ByteReader_Make(nullptr, 16);
    EXPECT_EQ(ByteReader_Remaining(&empty), 0u);
    EXPECT_TRUE(ByteReader_Skip(&empty, 0));
    EXPECT_FALSE(empty.failed);
    EXPECT_EQ(ByteReader_ReadU8(&empty), 0u);
    EXPECT_TRUE(empty.failed);
}

TEST(ByteWriter, WritesStopCleanlyAtTheEnd) {
    uint8_t buffer[7];
    std::memset(buffer, 0xEE, sizeof(buffer));
    ByteWriter writer = ByteWriter_Make(buffer, 6);
    EXPECT_TRUE(ByteWriter_WriteU16BE(&writer, 0x0102));
    EXPECT_TRUE(ByteWriter_WriteU32LE(&writer, 0x06050403u));  // ends exactly at the end
    EXPECT_EQ(ByteWriter_Remaining(&writer), 0u);
    EXPECT_TRUE(ByteWriter_WriteBytes(&writer, nullptr, 0));
    EXPECT_FALSE(ByteWriter_WriteU8(&writer, 0x77));  // one past
    EXPECT_TRUE(writer.failed);
    const uint8_t expected[7] = {1, 2, 3, 4, 5, 6, 0xEE};
    EXPECT_EQ(std::memcmp(buffer, expected, 7), 0);

    // A write that does not fit writes nothing, and nothing after it is written.
    ByteWriter shortWriter = ByteWriter_Make(buffer, 3);
    EXPECT_FALSE(ByteWriter_WriteU32BE(&shortWriter, 0xFFFFFFFFu));
    EXPECT_FALSE(ByteWriter_WriteU8(&shortWriter, 0xFF));
    EXPECT_EQ(shortWriter.position, 0u);
    EXPECT_EQ(std::memcmp(buffer, expected, 7), 0);
}
