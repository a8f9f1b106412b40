// Network frames and the stream scanner: the bytes a frame is made of, its
// checksum, and the frames the scanner finds in sequences of datagrams.
// Expected frames are built here from the wire layout, not by the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/mem.h"
#include "engine_test.h"
#include "net/network.h"

namespace {

using NetFramesBytes = std::vector<uint8_t>;

// A frame as the wire layout gives it: DE AD BE EF, number and index
// little-endian, checksum and length big-endian, type, three zeros, payload,
// BA DE AB EE. `check` replaces the checksum when not -1, `length` the
// payload length field.
NetFramesBytes NetFrames_Build(int type, const NetFramesBytes& payload, uint32_t number = 0, uint32_t index = 0,
                               int check = -1, int length = -1) {
    // The checksum covers the payload bytes only, so changing the number, index or type leaves it
    // the same. A payload of 1, 2, 3 gives 6, and an empty one gives 0.
    uint32_t sum = 0;
    for (uint8_t b : payload) {
        sum += b;
    }
    // Any value of 0 or more replaces the computed field, so a case can also force a zero. The
    // cast keeps the low 16 bits of a larger sum.
    uint16_t checksum = check >= 0 ? static_cast<uint16_t>(check) : static_cast<uint16_t>(sum & 0xFFFF);
    // An overriding length changes only the stated field. The payload is still written whole and,
    // without `check`, summed whole, so a case that states fewer bytes than it passes must also
    // give the checksum of the shorter part.
    uint16_t n = length >= 0 ? static_cast<uint16_t>(length) : static_cast<uint16_t>(payload.size());
    NetFramesBytes out = {0xDE, 0xAD, 0xBE, 0xEF};
    // The lowest byte goes first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; i++) {
        out.push_back(static_cast<uint8_t>(number >> (8 * i)));
    }
    for (int i = 0; i < 4; i++) {
        out.push_back(static_cast<uint8_t>(index >> (8 * i)));
    }
    // The markers, number and index fill bytes 0 to 11, so the checksum lands in bytes 12 and 13,
    // the length in 14 and 15 and the type in 16.
    out.push_back(static_cast<uint8_t>(checksum >> 8));
    out.push_back(static_cast<uint8_t>(checksum));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(type));
    // The zeros bring the header to 20 bytes, where the payload starts. With the four bytes of the
    // end marker a frame is 24 bytes longer than its payload.
    out.insert(out.end(), {0, 0, 0});
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), {0xBA, 0xDE, 0xAB, 0xEE});
    return out;
}

// Nothing is put between the parts, so frames joined here lie back to back as in one datagram.
NetFramesBytes NetFrames_Join(std::initializer_list<NetFramesBytes> parts) {
    NetFramesBytes out;
    for (const NetFramesBytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Takes the bytes from `from` up to but not including `to`, so two slices sharing a cut point give
// back the whole. There is no range check: the caller keeps from <= to <= bytes.size().
NetFramesBytes NetFrames_Slice(const NetFramesBytes& bytes, size_t from, size_t to) {
    return NetFramesBytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

std::string NetFrames_Hex(const uint8_t* bytes, size_t size) {
    std::string out;
    // Two hex digits and the terminating zero that snprintf writes.
    char digits[3];
    for (size_t i = 0; i < size; i++) {
        std::snprintf(digits, sizeof(digits), "%02X", bytes[i]);
        out += digits;
    }
    return out;
}

class NetFramesTest : public EngineTest {};

}  // namespace

// The expected frames are hex text written out by hand, so this test does not depend on
// NetFrames_Build being right.
TEST_F(NetFramesTest, FramesHoldTheWireLayout) {
    struct Case {
        const char* name;
        int type;
        NetFramesBytes payload;
        uint32_t number, index;
        const char* expected;  // the whole frame, from the wire table
    };
    const Case cases[] = {
        {"server-info request: 24 bytes, empty payload", 5, {}, 0, 0,
         "DEADBEEF" "0000000000000000" "0000" "0000" "05000000" "BADEABEE"},
        {"number and index little-endian, length big-endian", 3, {1, 2, 3}, 0x01020304u, 0x0A0B0C0Du,
         "DEADBEEF" "04030201" "0D0C0B0A" "0006" "0003" "03000000" "010203" "BADEABEE"},
        {"ack: 20 zero payload bytes", 4, NetFramesBytes(20, 0), 9, 2,
         "DEADBEEF" "09000000" "02000000" "0000" "0014" "04000000" "0000000000000000000000000000000000000000"
         "BADEABEE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetPacket* packet = Network_NewPacket(static_cast<int>(c.payload.size()), c.type);
        ASSERT_NE(packet, nullptr);
        Network_SetPacketNumber(packet, c.number);
        Network_SetPacketIndex(packet, c.index);
        if (!c.payload.empty()) {
            std::memcpy(Network_PacketPayload(packet), c.payload.data(), c.payload.size());
        }
        // Stamped after the payload is copied in, since the checksum is taken from the payload
        // bytes.
        Network_StampChecksum(packet);
        EXPECT_EQ(NetFrames_Hex(packet->bytes, static_cast<size_t>(packet->size)), c.expected);
        Network_FreePacket(packet);
    }
}

TEST_F(NetFramesTest, ChecksumIsTheLowSixteenBitsOfTheByteSumBigEndian) {
    // 300 bytes of 0xFF sum to 76500, 0x12AD4: the checksum bytes are 2A D4.
    NetPacket* packet = Network_NewPacket(300, 3);
    ASSERT_NE(packet, nullptr);
    std::memset(Network_PacketPayload(packet), 0xFF, 300);
    Network_StampChecksum(packet);
    EXPECT_EQ(packet->bytes[12], 0x2A);
    EXPECT_EQ(packet->bytes[13], 0xD4);
    // 300 payload bytes and the 24 of header and end marker.
    EXPECT_EQ(packet->size, 324);
    // A frame sent again after its payload changed carries a fresh checksum.
    Network_PacketPayload(packet)[0] = 0x00;
    // The first byte went from 255 to 0, so the sum falls from 76500 to 76245. A stamp that added
    // to the old checksum field would not give this value.
    Network_StampChecksum(packet);
    EXPECT_EQ(packet->bytes[12], 0x29);  // 76245 = 0x129D5
    EXPECT_EQ(packet->bytes[13], 0xD5);
    Network_FreePacket(packet);
}

namespace {
void* NetFrames_DirtyAlloc(size_t size) {
    void* block = std::malloc(size);
    if (block != nullptr) {
        std::memset(block, 0xA5, size);  // what an old heap block could hold
    }
    return block;
}
}  // namespace

TEST_F(NetFramesTest, EveryByteOfANewFrameIsWrittenZerosWhereUnset) {
    // The filled heap is in place only while the packet is made, so a byte the constructor leaves
    // unwritten shows up as A5 in the comparison below.
    Mem_SetHeap(NetFrames_DirtyAlloc, std::free);
    NetPacket* packet = Network_NewPacket(20, 7);
    // The default heap is put back before the first ASSERT, because a failing ASSERT leaves the
    // test at once and later tests would otherwise run on the filled heap.
    Mem_SetHeap(nullptr, nullptr);
    ASSERT_NE(packet, nullptr);
    Network_StampChecksum(packet);
    NetFramesBytes expected = NetFrames_Build(7, NetFramesBytes(20, 0));
    // Sizes are compared first, as the next line reads packet->size bytes from the packet.
    ASSERT_EQ(static_cast<size_t>(packet->size), expected.size());
    EXPECT_EQ(NetFramesBytes(packet->bytes, packet->bytes + packet->size), expected);
    EXPECT_EQ(packet->size, 44);
    Network_FreePacket(packet);
}

TEST_F(NetFramesTest, NewPacketRefusesPayloadsNoReceiverCouldAssemble) {
    EXPECT_EQ(Network_NewPacket(-1, 2), nullptr);
    // A payload of 16361 bytes would make a frame of 16385, one more than the 16384 allowed.
    EXPECT_EQ(Network_NewPacket(16384 - 24 + 1, 2), nullptr);
    NetPacket* largest = Network_NewPacket(16384 - 24, 2);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->size, 16384);
    Network_FreePacket(largest);
}

namespace {

// What one found frame is compared by. The payload bytes are not kept, so two frames with equal
// header fields count as the same.
struct NetScanFound {
    int type;
    uint32_t number, index;
    int length;
    bool operator==(const NetScanFound& o) const {
        return type == o.type && number == o.number && index == o.index && length == o.length;
    }
};

// GoogleTest finds this by its name and argument type and uses it to print the fields when a
// comparison fails.
void PrintTo(const NetScanFound& f, std::ostream* os) {
    *os << "{type " << f.type << " number " << f.number << " index " << f.index << " length " << f.length << "}";
}

// Feeds the datagrams in order to one scanner (allocated alone, so that a
// write past its assembly buffer is caught) and lists what it finds, with
// the found frame's bytes checked against its stated length.
std::vector<NetScanFound> NetScan_Run(const std::vector<NetFramesBytes>& datagrams) {
    // One scanner serves the whole sequence, so a frame begun in one datagram can be finished by a
    // later one.
    auto scanner = std::make_unique<NetworkScanner>();
    std::memset(scanner.get(), 0, sizeof(NetworkScanner));
    Network_ScanReset(scanner.get());
    std::vector<NetScanFound> found;
    for (const NetFramesBytes& datagram : datagrams) {
        // An empty datagram passes length 0 and possibly a null pointer, as data() of an empty
        // vector may be null.
        Network_ScanDatagram(scanner.get(), datagram.data(), static_cast<int>(datagram.size()));
        // Each found frame is read out of the assembly buffer before the next scan, which uses the
        // same buffer.
        while (Network_ScanPacket(scanner.get())) {
            const uint8_t* frame = scanner->assembly;
            int n = Network_FramePayloadLength(frame);
            // Not an equality, because extra bytes may stand before the end marker: a stated
            // length of 3 with two extra bytes needs 27 of the 29 assembled.
            EXPECT_LE(n + 24, scanner->frameLength);
            found.push_back({Network_FrameType(frame), Network_FrameNumber(frame), Network_FrameIndex(frame), n});
        }
        // Scanning a used-up datagram again finds nothing more.
        EXPECT_EQ(Network_ScanPacket(scanner.get()), 0);
    }
    return found;
}

}  // namespace

TEST_F(NetFramesTest, ScannerFindsTheValidFramesOfDatagramSequences) {
    NetFramesBytes a = NetFrames_Build(2, {'h', 'i'}, 1, 1);
    NetFramesBytes b = NetFrames_Build(3, NetFramesBytes(40, 7), 2, 1);
    NetFramesBytes c = NetFrames_Build(6, NetFramesBytes(100, 0x33), 0, 0);
    const NetScanFound fa{2, 1, 1, 2};
    const NetScanFound fb{3, 2, 1, 40};
    const NetScanFound fc{6, 0, 0, 100};
    // Assembly stops at the inner marker with 26 bytes, while the stated payload of 8 needs 32, so
    // the frame is refused. The rest has no start marker and is skipped.
    NetFramesBytes endInPayload = NetFrames_Build(2, {1, 2, 0xBA, 0xDE, 0xAB, 0xEE, 3, 4}, 5, 1);
    // Restarting at the inner marker leaves only 10 bytes up to the end marker, too few for a
    // frame.
    NetFramesBytes startInPayload = NetFrames_Build(2, {1, 2, 0xDE, 0xAD, 0xBE, 0xEF, 3, 4}, 5, 1);
    // 16360 payload bytes make a frame of exactly 16384; the next one has 16385.
    NetFramesBytes longest = NetFrames_Build(3, NetFramesBytes(16384 - 24, 0x5A), 3, 4);
    NetFramesBytes tooLong = NetFrames_Build(3, NetFramesBytes(16384 - 24 + 1, 0x5A), 3, 4);
    NetFramesBytes unended = NetFrames_Join({{0xDE, 0xAD, 0xBE, 0xEF}, NetFramesBytes(20000, 0x11)});
    struct Case {
        const char* name;
        std::vector<NetFramesBytes> datagrams;
        std::vector<NetScanFound> expected;
    };
    // In most cases with a broken frame a good one follows, which shows that the scanner recovers.
    // In the case with bytes before the end marker, the checksum 6 is the sum of the three stated
    // bytes, not the 24 of all five.
    const Case cases[] = {
        {"two frames in one datagram, in order", {NetFrames_Join({a, b})}, {fa, fb}},
        {"a frame split over two datagrams", {NetFrames_Slice(b, 0, 30), NetFrames_Slice(b, 30, b.size())}, {fb}},
        {"split inside the start marker", {NetFrames_Slice(b, 0, 2), NetFrames_Slice(b, 2, b.size())}, {fb}},
        {"split inside the end marker",
         {NetFrames_Slice(b, 0, b.size() - 2), NetFrames_Slice(b, b.size() - 2, b.size())}, {fb}},
        {"a frame over three datagrams, then one in the last",
         {NetFrames_Slice(c, 0, 10), NetFrames_Slice(c, 10, 60), NetFrames_Join({NetFrames_Slice(c, 60, c.size()), a})},
         {fc, fa}},
        {"bytes before a start marker are ignored", {NetFrames_Join({{0x00, 0xDE, 0xAD, 0xBE, 0x42, 0xEE}, a})}, {fa}},
        {"an end marker in a payload loses that frame", {NetFrames_Join({endInPayload, a})}, {fa}},
        {"a start marker in a payload restarts assembly", {NetFrames_Join({startInPayload, b})}, {fb}},
        {"markers alone are invalid",
         {NetFrames_Join({{0xDE, 0xAD, 0xBE, 0xEF, 0xBA, 0xDE, 0xAB, 0xEE}, a})}, {fa}},
        {"a wrong checksum is dropped", {NetFrames_Join({NetFrames_Build(2, {1, 2, 3}, 0, 0, 7), a})}, {fa}},
        {"a payload length past the frame is dropped",
         {NetFrames_Join({NetFrames_Build(2, {1, 2, 3}, 0, 0, 6, 4), a})}, {fa}},
        {"bytes between payload and end marker are allowed", {NetFrames_Build(2, {1, 2, 3, 9, 9}, 1, 2, 6, 3)},
         {NetScanFound{2, 1, 2, 3}}},
        {"a frame of exactly the assembly buffer is found", {longest}, {NetScanFound{3, 3, 4, 16384 - 24}}},
        {"a frame one byte longer is dropped, the next found", {NetFrames_Join({tooLong, a})}, {fa}},
        {"20,000 bytes without end marker are dropped, the next frame found", {unended, a}, {fa}},
        {"the same spread over datagrams", {NetFrames_Slice(unended, 0, 9000), NetFrames_Slice(unended, 9000, 18000),
                                            NetFrames_Join({NetFrames_Slice(unended, 18000, unended.size()), a})},
         {fa}},
        {"empty datagrams change nothing", {{}, NetFrames_Slice(a, 0, 5), {}, NetFrames_Slice(a, 5, a.size())}, {fa}},
    };
    // Every case starts with a new scanner, so no half-assembled frame carries over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetScan_Run(c.datagrams), c.expected);
    }
}

TEST_F(NetFramesTest, ValidationHoldsThePayloadLengthAgainstTheAssembledBytes) {
    NetFramesBytes good = NetFrames_Build(2, {1, 2, 3});
    EXPECT_EQ(Network_ValidatePacket(good.data(), static_cast<int>(good.size())), 1);
    // The same bytes claimed shorter than the payload they state.
    EXPECT_EQ(Network_ValidatePacket(good.data(), static_cast<int>(good.size()) - 1), 0);
    // One byte less than the 24 that an empty frame takes.
    EXPECT_EQ(Network_ValidatePacket(good.data(), 23), 0);
}
