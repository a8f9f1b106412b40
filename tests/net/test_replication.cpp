// Player replication: the quantisers and position packing, the pose
// updates (HNUP and the packed ZNUP), the bodies of the player messages
// with their field checks, the team and model names, the death texts, and
// the network manager's handlers: a client speaks only for itself, only the
// server sends the settings and scores, and a joining client's session
// record becomes the server's. Expected offsets and values come from the
// message tables; bodies are laid out here byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/flowclock.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "engine_test.h"
#include "tool_profile_folder.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/mapcontrol.h"
#include "net/teammanager.h"
#include "net/replication.h"
#include "net/session.h"

namespace {

// Puts the lowest byte first whatever the host's byte order, since each shift brings the next byte
// down and the cast keeps only its low eight bits. For example, 0x01020304 is stored as 04 03 02
// 01. The caller provides the four bytes of room.
void Repl_PutLE32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; i++) at[i] = uint8_t(v >> (8 * i));
}
// Each byte is widened to 32 bits before its shift, so a top byte of 0x80 or more never shifts
// into the sign of an int. Fields that may be negative are cast back to int32_t where they are
// checked.
uint32_t Repl_LE32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
// The four wire bytes of a code: its letters, last first.
void Repl_PutCode(uint8_t* at, const char* letters) {
    // The letters are taken from index 3 down to 0, so "CRPL" is laid out as L, P, R, C. The
    // string must hold at least four characters.
    for (int i = 0; i < 4; i++) at[i] = uint8_t(letters[3 - i]);
}

// Builds a pose whose first byte and first word depend on the id, 10 + id and 1000 + id. Entries
// that share a position, as in the packed tests, can still be told apart, and an entry decoded
// into the wrong slot fails the comparison.
NetPoseEntry Repl_Entry(uint8_t id, int32_t x, int32_t y, int32_t z) {
    NetPoseEntry e{};
    e.clientId = id;
    e.position[0] = x;
    e.position[1] = y;
    e.position[2] = z;
    e.bytes[0] = uint8_t(10 + id);
    e.bytes[1] = 127;
    e.bytes[2] = 200;
    e.words[0] = uint16_t(1000 + id);
    e.words[1] = 65534;
    const uint8_t state[5] = {3, 4, 5, 255, 1};
    std::memcpy(e.state, state, 5);
    return e;
}

// Compares field by field instead of the whole struct, because padding bytes inside an entry carry
// no meaning and may differ between one built here and one read back.
bool Repl_SameEntry(const NetPoseEntry& a, const NetPoseEntry& b) {
    return a.clientId == b.clientId && std::memcmp(a.position, b.position, sizeof(a.position)) == 0 &&
           std::memcmp(a.bytes, b.bytes, 3) == 0 && a.words[0] == b.words[0] && a.words[1] == b.words[1] &&
           std::memcmp(a.state, b.state, 5) == 0;
}

}  // namespace

// --- Quantisers and positions ----------------------------------------------------------------

TEST(ReplicationCodec, QuantisersFollowTheirTable) {
    // The same table has to hold for small and large ranges, which shows that the quantisers
    // depend on the ratio x / r and not on the size of x.
    for (float r : {1.0f, 20.0f, 40960.0f}) {
        struct Case {
            float x;
            int32_t byte;
        };
        // The byte codes run from 0 to 254 with 127 as zero, and values beyond the range are
        // clamped to its ends. The last case lies just over half a step above zero: for r = 20 a
        // step is 20 / 127 = 0.157, so 0.0787 rounds up to 128.
        const Case cases[] = {
            {0.0f, 127}, {r, 254}, {-r, 0}, {2 * r, 254}, {-2 * r, 0}, {0.5f / 127.0f * r * 1.0001f, 128},
        };
        for (const Case& c : cases) EXPECT_EQ(NetManager_QuantizeToByte(c.x, r), c.byte) << c.x << " over " << r;
        EXPECT_EQ(NetManager_QuantizeToWord(-r, r), 0) << r;
        EXPECT_EQ(NetManager_QuantizeToWord(r, r), 65534) << r;
        EXPECT_EQ(NetManager_QuantizeToWord(0.0f, r), 32767) << r;
        // Restored: the ends of the range come back whole, a step loses at most half a step.
        EXPECT_FLOAT_EQ(NetManager_DequantizeByte(254, r), r);
        EXPECT_FLOAT_EQ(NetManager_DequantizeWord(0, r), -r);
        // Half a step is the most that rounding to the nearest code can lose. The factor 1.001
        // leaves room for float rounding.
        EXPECT_LE(NetManager_ByteQuantizationError(0.3f * r, r), 0.5f * r / 127.0f * 1.001f);
        // A word step is about 258 times finer than a byte step, so float rounding is a larger
        // share of it and the margin is wider than for bytes.
        EXPECT_LE(NetManager_WordQuantizationError(-0.7f * r, r), 0.5f * r / 32767.0f * 1.01f);
    }
    // What the wire cannot carry becomes the middle, never an undefined conversion.
    EXPECT_EQ(NetManager_QuantizeToByte(std::numeric_limits<float>::quiet_NaN(), 1.0f), 127);
    // An infinity still has a sign, so it is clamped to the top code like any other value beyond
    // the range. A NaN has no side to clamp to.
    EXPECT_EQ(NetManager_QuantizeToWord(std::numeric_limits<float>::infinity(), 1.0f), 65534);
    // A range of 0 would mean dividing by zero, so the value is not looked at and the middle code
    // comes back.
    EXPECT_EQ(NetManager_QuantizeToByte(3.0f, 0.0f), 127);
}

// Truncation is told from flooring by the negative case: -0.019 m is -1.9 hundredths, which gives
// -1 where flooring would give -2. Metres too large for 32 bits saturate, as 1e12 does, and do not
// wrap.
TEST(ReplicationCodec, PositionsAreHundredthsTruncatedTowardZero) {
    struct Case {
        double metres;
        int32_t hundredths;
    };
    const Case cases[] = {
        {-0.019, -1}, {0.019, 1}, {0.0, 0}, {1.5, 150}, {-2.25, -225}, {0.004, 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN},
    };
    for (const Case& c : cases) {
        // The third axis is a NaN in every case, so each row also checks that an unusable
        // coordinate packs to 0 whatever the other axes hold.
        const Vec3d in{c.metres, -c.metres, std::numeric_limits<double>::quiet_NaN()};
        // Starts at 7 so that an expected 0 can only come from the packer having written it.
        int32_t out[3] = {7, 7, 7};
        NetManager_PackPosition(&in, out);
        EXPECT_EQ(out[0], c.hundredths) << c.metres;
        EXPECT_EQ(out[2], 0) << "not a number";
    }
    // Unpacking divides by 100 again, so -1 returns as -0.01. What truncation cut off on the way
    // in is lost.
    const int32_t packed[3] = {150, -1, 0};
    Vec3d back{};
    NetManager_UnpackPosition(packed, &back);
    EXPECT_DOUBLE_EQ(back.x, 1.5);
    EXPECT_DOUBLE_EQ(back.y, -0.01);
}

// --- Pose updates ---------------------------------------------------------------------------

TEST(ReplicationCodec, PoseUpdateHoldsOnlyWholeEntries) {
    // The coordinates differ in sign, size and axis, so swapped axes or entries show up.
    const NetPoseEntry entries[2] = {Repl_Entry(3, 100, -200, 300), Repl_Entry(4, -1, 0, 1)};
    uint8_t out[128];
    // Twelve bytes of header and two entries of 32 end at 76. The total of 80 has four more bytes
    // after the last entry, which the reader can do without.
    ASSERT_EQ(NetPoseUpdate_Write(777, entries, 2, out, int32_t(sizeof(out))), 16 + 32 * 2);
    // The table: code, time, count byte, then entries of 32 bytes from 12.
    EXPECT_EQ(out[0], 'P');
    EXPECT_EQ(out[3], 'H');
    EXPECT_EQ(Repl_LE32(out + 4), 777u);
    EXPECT_EQ(out[8], 2);
    EXPECT_EQ(out[12], 3);                         // id
    EXPECT_EQ(int32_t(Repl_LE32(out + 12 + 8)), -200);  // y
    EXPECT_EQ(out[12 + 16], 13);                   // first quantised byte
    EXPECT_EQ(out[12 + 26], 5);                    // movement state
    EXPECT_EQ(out[44], 4);                         // the second entry's id
    struct Case {
        int32_t length;
        int32_t entries;
    };
    // The count byte says 2 throughout, but the length decides how many entries come back. The
    // first entry fills 12 to 43 and the second 44 to 75, so 76 bytes hold both, 75 only one, and
    // 43 none. A cut entry is dropped whole.
    const Case cases[] = {{80, 2}, {76, 2}, {75, 1}, {44, 1}, {43, 0}, {12, 0}};
    for (const Case& c : cases) {
        NetPoseEntry in[4];
        int32_t time = 0;
        EXPECT_EQ(NetPoseUpdate_Read(out, c.length, &time, in, 4), c.entries) << c.length;
        if (c.entries > 0) {
            EXPECT_TRUE(Repl_SameEntry(in[0], entries[0]));
        }
    }
    int32_t time = 0;
    NetPoseEntry in[4];
    // Below 12 bytes even the header is incomplete. This is reported as -1, apart from the 0 of a
    // header with no whole entry behind it.
    EXPECT_EQ(NetPoseUpdate_Read(out, 11, &time, in, 4), -1);
}

TEST(ReplicationCodec, PackedPoseUpdateOfOnePositionDecodesToTheBase) {
    // With one shared position there is no spread on any axis, so the base alone holds the
    // coordinates, and only the ids and the id-based fields differ.
    const NetPoseEntry entries[3] = {Repl_Entry(1, 5000, -7000, 12), Repl_Entry(2, 5000, -7000, 12),
                                     Repl_Entry(3, 5000, -7000, 12)};
    uint8_t out[256];
    // 28 + 14 x 3 + 9 bits in 2 bytes.
    ASSERT_EQ(NetPackedPoseUpdate_Write(42, entries, 3, out, int32_t(sizeof(out))), 28 + 42 + 2);
    EXPECT_EQ(out[8], 3);
    // The three widths for x, y and z. An axis without spread still takes one bit per entry, which
    // is where the 3 x 3 = 9 bits of the stream come from.
    EXPECT_EQ(out[9], 1);
    EXPECT_EQ(out[10], 1);
    EXPECT_EQ(out[11], 1);
    // The base is the lowest value on each axis, here the shared position itself, stored in full
    // 32-bit words.
    EXPECT_EQ(int32_t(Repl_LE32(out + 12)), 5000);
    EXPECT_EQ(int32_t(Repl_LE32(out + 16)), -7000);
    EXPECT_EQ(int32_t(Repl_LE32(out + 20)), 12);
    EXPECT_EQ(out[24], 1);        // the first packed entry's id
    EXPECT_EQ(out[24 + 1], 11);   // its first quantised byte
    // The fixed part of an entry has 13 bytes in use: the id, three bytes, two words and five
    // state bytes. The fourteenth is filler and has to be written as 0.
    EXPECT_EQ(out[24 + 13], 0);
    NetPoseEntry in[3];
    int32_t time = 0;
    NetReplStatus status = NETREPL_OK;
    ASSERT_EQ(NetPackedPoseUpdate_Read(out, 72, &time, in, 3, &status), 3);
    EXPECT_EQ(time, 42);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(Repl_SameEntry(in[i], entries[i])) << i;
}

// The spread on x alone varies here while y and z stay at 0. Entry 1 holds the high value and the
// others the low one, so the base has to be found by searching and cannot simply be the first
// entry's position.
TEST(ReplicationCodec, PackedPoseWidthsFollowTheSpread) {
    struct Case {
        int32_t low, high;
        int width;
    };
    // The width is the number of bits needed for high - low. A spread of 255 takes 8 bits and 256
    // takes 9; -2 to 1 is a spread of 3 and takes 2. The last row spans 2^32 - 1, which a signed
    // 32-bit difference could not hold.
    const Case cases[] = {
        {0, 1, 1}, {0, 2, 2}, {-2, 1, 2}, {10, 14, 3}, {0, 255, 8}, {0, 256, 9}, {INT32_MIN, INT32_MAX, 32},
    };
    for (const Case& c : cases) {
        const NetPoseEntry entries[3] = {Repl_Entry(1, c.high, 0, 0), Repl_Entry(2, c.low, 0, 0),
                                         Repl_Entry(3, c.low, 0, 0)};
        uint8_t widths[3];
        int32_t base[3];
        NetPackedPoseUpdate_Plan(entries, 3, widths, base);
        EXPECT_EQ(widths[0], c.width) << c.low << ".." << c.high;
        EXPECT_EQ(base[0], c.low);
        uint8_t out[256];
        const int32_t size = NetPackedPoseUpdate_Write(1, entries, 3, out, int32_t(sizeof(out)));
        // Each entry takes the x width plus one bit each for y and z, and the stream is rounded up
        // to whole bytes. For a width of 9 that is 3 x 11 = 33 bits, or 5 bytes, giving 28 + 42 +
        // 5 = 75.
        ASSERT_EQ(size, 28 + 42 + (3 * (c.width + 2) + 7) / 8);
        NetPoseEntry in[3];
        int32_t time = 0;
        NetReplStatus status = NETREPL_OK;
        ASSERT_EQ(NetPackedPoseUpdate_Read(out, size, &time, in, 3, &status), 3);
        for (int i = 0; i < 3; i++) EXPECT_TRUE(Repl_SameEntry(in[i], entries[i])) << c.low << " entry " << i;
    }
}

TEST(ReplicationCodec, PackedPoseUpdateReadsOnlyWhatTheMessageHolds) {
    NetPoseEntry entries[4];
    // The axes spread over 3000, 231 and 3, so they take 12, 8 and 2 bits. An entry then has 22
    // bits in the stream and never ends on the same bit of a byte as the one before it.
    for (int i = 0; i < 4; i++) entries[i] = Repl_Entry(uint8_t(i + 1), i * 1000, -i * 77, i);
    uint8_t out[256];
    const int32_t size = NetPackedPoseUpdate_Write(9, entries, 4, out, int32_t(sizeof(out)));
    ASSERT_GT(size, 0);
    // Bits per entry, read from the widths the writer stored so that the cut below follows the
    // planner.
    const int32_t bits = out[9] + out[10] + out[11];
    NetPoseEntry in[4];
    int32_t time = 0;
    NetReplStatus status = NETREPL_OK;
    // A stream cut inside the third entry's bits gives two entries; a message
    // that ends inside the fixed entries gives none of their bits.
    const int32_t streamStart = 24 + 14 * 4;
    // Three entries need 66 bits. (66 - 1) / 8 gives 8 bytes, or 64 bits, which hold two entries
    // of 22 bits but stop two bits short of the third.
    EXPECT_EQ(NetPackedPoseUpdate_Read(out, streamStart + (bits * 3 - 1) / 8, &time, in, 4, &status), 2);
    // The bit stream begins only after the fixed parts of all four entries, at 80. At 52 bytes two
    // fixed parts are present but no position bits, so not even the first entry can be completed.
    EXPECT_EQ(NetPackedPoseUpdate_Read(out, 24 + 14 * 2, &time, in, 4, &status), 0);
    // The whole message is there, but the caller's array has room for two. The reader stops at
    // that capacity.
    EXPECT_EQ(NetPackedPoseUpdate_Read(out, size, &time, in, 2, &status), 2);
    // A width above 32 refuses the message.
    out[10] = 33;
    EXPECT_EQ(NetPackedPoseUpdate_Read(out, size, &time, in, 4, &status), -1);
    EXPECT_EQ(status, NETREPL_BAD_WIDTH);
    // One byte short of the 24-byte header. The bad width is still in the buffer, yet the status
    // is NETREPL_SHORT, so the length is checked before the widths are used.
    EXPECT_EQ(NetPackedPoseUpdate_Read(out, 23, &time, in, 4, &status), -1);
    EXPECT_EQ(status, NETREPL_SHORT);
}

// The last valid kind is 108; anything above it becomes 255, which stands for none. Movement and
// action are checked separately, so one bad value leaves the other as it was.
TEST(ReplicationCodec, PoseStatesOutsideTheKindTableAreNone) {
    struct Case {
        uint8_t movement, action;
        uint8_t movementAfter, actionAfter;
    };
    const Case cases[] = {{0, 108, 0, 108}, {109, 255, 255, 255}, {200, 3, 255, 3}};
    for (const Case& c : cases) {
        NetPoseEntry e = Repl_Entry(1, 0, 0, 0);
        e.state[NETREPL_STATE_MOVEMENT] = c.movement;
        e.state[NETREPL_STATE_ACTION] = c.action;
        e.state[0] = 250;  // a rate byte is a quantised value: kept
        NetPoseEntry_CheckStates(&e);
        EXPECT_EQ(e.state[NETREPL_STATE_MOVEMENT], c.movementAfter);
        EXPECT_EQ(e.state[NETREPL_STATE_ACTION], c.actionAfter);
        EXPECT_EQ(e.state[0], 250);
    }
}

// --- Message bodies ---------------------------------------------------------------------------

TEST(ReplicationMessages, CreatePlayerLaysOutItsFields) {
    // The struct starts zeroed, so the position words at 16 and 20 are expected to be 0 as well.
    NetCreatePlayerMessage m{};
    m.netTime = 1234;
    m.clientId = 2;
    m.team = 1;
    m.currentWeapon = -1;
    for (int i = 0; i < NETREPL_WEAPON_SLOTS; i++) {
        m.weapons[i] = -1;
        // A different count in each slot, so that a shifted array would be noticed: slot 2 holds 6
        // and slot 4 holds 12.
        m.ammo[i] = i * 3;
    }
    // The writer passes the id through unchanged, as the word at 28 + 16 shows. It is the reader
    // that turns an id it cannot find into -1, while the ammo of that slot is kept.
    m.weapons[4] = 77;  // no weapon list: unknown
    m.viewFactor = 1.0f;
    m.dead = 1;
    m.newPlayer = 1;
    m.bandwidth = 300;
    std::strcpy(m.name, "alice");
    std::strcpy(m.model, "chn1_1");
    uint8_t out[224];
    NetCreatePlayer_Write(&m, out);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), 4), "LPRC");
    EXPECT_EQ(Repl_LE32(out + 8), 2u);
    EXPECT_EQ(Repl_LE32(out + 12), 1u);
    EXPECT_EQ(Repl_LE32(out + 16) | Repl_LE32(out + 20), 0u);
    EXPECT_EQ(Repl_LE32(out + 24), 0xFFFFFFFFu);
    EXPECT_EQ(Repl_LE32(out + 28 + 16), 77u);
    // The weapons start at 28 and the ammo at 80, which leaves 13 slots of four bytes. The ammo
    // then ends at 132, where the view factor begins.
    EXPECT_EQ(Repl_LE32(out + 80 + 8), 6u);
    EXPECT_EQ(Repl_LE32(out + 132), 0x3F800000u);  // 1.0f
    EXPECT_EQ(out[136], 1);
    EXPECT_EQ(out[137], 1);
    EXPECT_EQ(Repl_LE32(out + 140), 300u);
    // The name has 64 bytes, 144 to 207, and the model the last 16, 208 to 223. Both have to hold
    // their terminating null within those bytes.
    EXPECT_STREQ(reinterpret_cast<const char*>(out + 144), "alice");
    EXPECT_STREQ(reinterpret_cast<const char*>(out + 208), "chn1_1");
    NetCreatePlayerMessage back{};
    ASSERT_EQ(NetCreatePlayer_Read(out, 224, &back), NETREPL_OK);
    EXPECT_EQ(back.weapons[4], -1);  // unknown to the weapon list
    EXPECT_EQ(back.ammo[4], 12);
    EXPECT_EQ(back.bandwidth, 300);
    EXPECT_STREQ(back.name, "alice");
    EXPECT_STREQ(back.model, "chn1_1");
}

// Every reader refuses what a peer could make harmful, and says why.
TEST(ReplicationMessages, ReadersRefuseBadFields) {
    // Each row starts from an all-zero body and spoils one thing in it. The first four letters of
    // `what` choose the reader and `code` goes into the body, so the two can disagree, as they do
    // in the last row.
    struct Case {
        const char* what;
        const char* code;
        int32_t length;
        int32_t offset;     // a 32-bit field to set, -1 none
        uint32_t value;
        int32_t fillFrom;   // bytes from here to fillTo set non-zero, -1 none
        int32_t fillTo;
        NetReplStatus expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t nanBits;
    // Copies the bit pattern, since a cast to an integer would convert the value, and converting a
    // NaN that way is undefined.
    std::memcpy(&nanBits, &nan, 4);
    // Teams run from -1 to 1 and bodies from 0 to 2, so the rows sit on both sides of those
    // limits. 0x7FF80000 at 12 is the upper half of the position's first double, which starts at
    // 8; with a lower half of 0 it is a NaN.
    const Case cases[] = {
        {"CRPL team 2", "CRPL", 224, 12, 2, -1, 0, NETREPL_BAD_TEAM},
        {"CRPL team -2", "CRPL", 224, 12, 0xFFFFFFFEu, -1, 0, NETREPL_BAD_TEAM},
        {"CRPL team -1", "CRPL", 224, 12, 0xFFFFFFFFu, -1, 0, NETREPL_OK},
        {"CRPL name without end", "CRPL", 224, -1, 0, 144, 208, NETREPL_BAD_TEXT},
        {"CRPL model without end", "CRPL", 224, -1, 0, 208, 224, NETREPL_BAD_TEXT},
        {"CRPL short", "CRPL", 223, -1, 0, -1, 0, NETREPL_SHORT},
        {"SETT body 3", "SETT", 88, 16, 3, -1, 0, NETREPL_BAD_BODY},
        {"SETT body -1", "SETT", 88, 16, 0xFFFFFFFFu, -1, 0, NETREPL_BAD_BODY},
        {"SETT team 7", "SETT", 88, 12, 7, -1, 0, NETREPL_BAD_TEAM},
        {"SETT name without end", "SETT", 88, -1, 0, 24, 88, NETREPL_BAD_TEXT},
        {"SETT body 2", "SETT", 88, 16, 2, -1, 0, NETREPL_OK},
        {"DROP angle not a number", "DROP", 72, 36, nanBits, -1, 0, NETREPL_NOT_FINITE},
        {"DROP yaw not a number", "DROP", 72, 44, nanBits, -1, 0, NETREPL_NOT_FINITE},
        {"DROP position not a number", "DROP", 72, 12, 0x7FF80000u, -1, 0, NETREPL_NOT_FINITE},
        {"DEPL short", "DEPL", 15, -1, 0, -1, 0, NETREPL_SHORT},
        {"TSCR short", "TSCR", 47, -1, 0, -1, 0, NETREPL_SHORT},
        {"INIT short", "INIT", 215, -1, 0, -1, 0, NETREPL_SHORT},
        {"EQUI short", "EQUI", 23, -1, 0, -1, 0, NETREPL_SHORT},
        {"CRPL under another code", "DEPL", 224, -1, 0, -1, 0, NETREPL_BAD_CODE},
    };
    for (const Case& c : cases) {
        // Always 256 bytes, more than the longest message here. In the short rows the missing byte
        // therefore exists in memory, and only the length passed in can make the reader refuse.
        std::vector<uint8_t> body(256, 0);
        Repl_PutCode(body.data(), c.code);
        if (c.offset >= 0) Repl_PutLE32(body.data() + c.offset, c.value);
        // A start of -1 fails the first condition at once, so such rows fill nothing. Otherwise
        // the whole text field becomes 'x' and no terminating null is left inside it.
        for (int32_t i = c.fillFrom; i >= 0 && i < c.fillTo; i++) body[size_t(i)] = 'x';
        const std::string want(c.what, 4);
        NetReplStatus got = NETREPL_OK;
        if (want == "CRPL") {
            NetCreatePlayerMessage m{};
            got = NetCreatePlayer_Read(body.data(), c.length, &m);
        } else if (want == "SETT") {
            NetSettingsMessage m{};
            got = NetSettings_Read(body.data(), c.length, &m);
        } else if (want == "DROP") {
            NetDropMessage m{};
            got = NetDrop_Read(body.data(), c.length, &m);
        } else if (want == "DEPL") {
            NetDestroyPlayerMessage m{};
            got = NetDestroyPlayer_Read(body.data(), c.length, &m);
        } else if (want == "TSCR") {
            NetTeamScoreMessage m{};
            got = NetTeamScore_Read(body.data(), c.length, &m);
        } else if (want == "INIT") {
            NetInitMessage m{};
            got = NetInit_Read(body.data(), c.length, &m);
        } else if (want == "EQUI") {
            NetEquipMessage m{};
            got = NetEquip_Read(body.data(), c.length, &m);
        }
        EXPECT_EQ(got, c.expected) << c.what << ": " << NetRepl_StatusText(got);
    }
    // A view factor that is not a finite number above 0 reads as unzoomed.
    uint8_t crpl[224] = {};
    // Nothing but the code and the view factor is set. Team 0 and empty texts are accepted, so the
    // NaN is the only odd field, and it is replaced without the message being refused.
    Repl_PutCode(crpl, "CRPL");
    Repl_PutLE32(crpl + 132, nanBits);
    NetCreatePlayerMessage m{};
    ASSERT_EQ(NetCreatePlayer_Read(crpl, 224, &m), NETREPL_OK);
    EXPECT_EQ(m.viewFactor, 1.0f);
}

// Each body written and read again gives its fields back, at the table's offsets.
TEST(ReplicationMessages, BodiesRoundTrip) {
    NetDestroyPlayerMessage depl{55, 3, NETREPL_REASON_LEFT};
    // Left uninitialised on purpose of the check below: the bytes after the reason, 13 to 15, can
    // only be relied on as 0 if the writer fills them.
    uint8_t d[16];
    NetDestroyPlayer_Write(&depl, d);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), 4), "LPED");
    EXPECT_EQ(Repl_LE32(d + 8), 3u);
    EXPECT_EQ(d[12], 1);
    EXPECT_EQ(d[13] | d[14] | d[15], 0);
    NetDestroyPlayerMessage deplBack{};
    ASSERT_EQ(NetDestroyPlayer_Read(d, 16, &deplBack), NETREPL_OK);
    EXPECT_EQ(deplBack.clientId, 3);

    NetTeamScoreMessage tscr{9, {4, 6}, 2, 90000, -1, -1, 30, 600, 1};
    uint8_t t[48];
    NetTeamScore_Write(&tscr, t);
    // The eleven words from 4 to 47 in order. The 0 after 90000, at 24, matches no value given to
    // the struct above; the two -1 fields follow it at 28 and 32.
    const uint32_t tscrWords[] = {9, 4, 6, 2, 90000, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 30, 600, 1};
    for (int i = 0; i < 11; i++) EXPECT_EQ(Repl_LE32(t + 4 + 4 * i), tscrWords[i]) << "word at " << 4 + 4 * i;
    NetTeamScoreMessage tscrBack{};
    ASSERT_EQ(NetTeamScore_Read(t, 48, &tscrBack), NETREPL_OK);
    EXPECT_EQ(tscrBack.score[1], 6);
    EXPECT_EQ(tscrBack.objtime, 600);
    EXPECT_EQ(tscrBack.loading, 1);

    NetEquipMessage equi{5, 1, 33, 10000, 4};
    uint8_t e[24];
    NetEquip_Write(&equi, e);
    EXPECT_EQ(e[8], 1);
    EXPECT_EQ(Repl_LE32(e + 12), 33u);
    EXPECT_EQ(Repl_LE32(e + 16), 10000u);
    EXPECT_EQ(Repl_LE32(e + 20), 4u);

    NetDropMessage drop{};
    drop.netTime = 8;
    // Positions in a drop travel as doubles, not as hundredths, so all three axes survive exactly.
    // They take 8 to 31, followed by three float angles and the yaw at 44.
    drop.position = Vec3d{4096.0, -8192.5, 12.25};
    drop.angles[2] = 1.5f;
    drop.yaw = -0.25f;
    drop.weaponId = -1;
    // The largest 16-bit value. Had it been sign-extended on the way it would read as -1, which
    // the weapon id above uses, so it has to come back as 65535.
    drop.itemId = 65535;
    drop.loadedRounds = 30;
    drop.ammo[1] = 90;
    drop.clientId = 7;
    uint8_t r[72];
    NetDrop_Write(&drop, r);
    EXPECT_EQ(Repl_LE32(r + 52), 65535u);  // zero-extended
    EXPECT_EQ(Repl_LE32(r + 68), 7u);
    NetDropMessage dropBack{};
    ASSERT_EQ(NetDrop_Read(r, 72, &dropBack), NETREPL_OK);
    EXPECT_DOUBLE_EQ(dropBack.position.y, -8192.5);
    EXPECT_EQ(dropBack.angles[2], 1.5f);
    EXPECT_EQ(dropBack.itemId, 65535);
    EXPECT_EQ(dropBack.ammo[1], 90);

    NetSettingsMessage sett{1, 2, 0, 2, 4, "bob"};
    uint8_t s[88];
    NetSettings_Write(&sett, s);
    EXPECT_EQ(Repl_LE32(s + 16), 2u);
    EXPECT_EQ(Repl_LE32(s + 20), 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(s + 24), "bob");

    NetInitMessage init{};
    init.netTime = 3;
    // Each byte holds its own index, so a record copied to the wrong place is noticed. It starts
    // at 12, hence 76 is expected at 12 + 76.
    for (int i = 0; i < NETREPL_SESSION_BYTES; i++) init.session[i] = uint8_t(i);
    uint8_t in[216];
    NetInit_Write(&init, in);
    EXPECT_EQ(Repl_LE32(in + 8), 0u);  // not read: 0
    EXPECT_EQ(in[12 + 76], 76);

    NetworkClientStats blocks[2]{};
    blocks[0].id = 1;
    blocks[0].lossPercent = 2.5f;
    blocks[1].id = 2;
    blocks[1].objectives = 3;
    // A header of 12 bytes and two blocks of 72. The id is the first word of a block and the
    // objectives the last, at 68.
    uint8_t st[12 + 144];
    ASSERT_EQ(NetStats_Write(6, blocks, 2, st, int32_t(sizeof(st))), 156);
    EXPECT_EQ(Repl_LE32(st + 8), 2u);
    EXPECT_EQ(Repl_LE32(st + 12 + 72), 2u);
    EXPECT_EQ(Repl_LE32(st + 12 + 72 + 68), 3u);
    EXPECT_EQ(NetStats_Count(st, 156), 2);
    // As with the pose updates, the length limits the count: 155 bytes hold one whole block and 71
    // bytes of the second. Below the 12-byte header the answer is -1.
    EXPECT_EQ(NetStats_Count(st, 155), 1);  // only whole blocks
    EXPECT_EQ(NetStats_Count(st, 11), -1);
    NetworkClientStats back{};
    NetStats_ReadBlock(st, 0, &back);
    EXPECT_EQ(back.lossPercent, 2.5f);
}

// --- Names and texts ----------------------------------------------------------------------------

TEST(ReplicationTexts, ModelNamesComeFromTheBodyOfTheTeam) {
    struct Case {
        int32_t skin, body, team;
        const char* expected;
    };
    // Team and body choose the base name, and the skin number and "_1" follow it, so skin 3 with
    // body 2 of team 0 is "csf3_1". The last row of cases has a team or body outside the table.
    const Case cases[] = {
        {1, 0, 0, "velko1_1"}, {2, 1, 0, "varnexagent2_1"}, {3, 2, 0, "csf3_1"},
        {1, 0, 1, "resg1_1"},  {4, 1, 1, "les4_1"},         {1, 2, 1, "chn1_1"},
        {1, 0, -1, "kept"},    {1, 0, 2, "kept"},           {1, 3, 0, "kept"},
    };
    for (const Case& c : cases) {
        // Refilled for each case. A team or body without a name leaves the caller's text as it
        // was, so the buffer must hold something valid before the call.
        char out[NETREPL_MODEL_BYTES] = "kept";
        NetManager_FormatModelName(c.skin, c.body, out, c.team);
        EXPECT_STREQ(out, c.expected) << c.team << "/" << c.body;
    }
    EXPECT_STREQ(NetManager_TeamBaseName(0), "VARNEX");
    EXPECT_STREQ(NetManager_TeamBaseName(1), "Vididudevi");
    // An unknown team gives an empty string and not a null pointer, so the result can be used as
    // text without a check.
    EXPECT_STREQ(NetManager_TeamBaseName(8), "");
}

TEST(ReplicationTexts, DepartureReasonsAndDeathTexts) {
    const char* reasons[] = {"mp/kicked", "mp/left", "mp/lost", "mp/shutdown", "mp/idling"};
    for (int i = 0; i < 5; i++) EXPECT_STREQ(NetManager_DestroyReasonKey(i), reasons[i]);
    // Numbers on either side of the five known reasons get a key of their own, so a reason byte
    // from the network never indexes past the table.
    EXPECT_STREQ(NetManager_DestroyReasonKey(5), "mp/goneunknown");
    EXPECT_STREQ(NetManager_DestroyReasonKey(-1), "mp/goneunknown");

    struct Case {
        NetKillFacts facts;
        const char* key;
        int32_t colour;
        int messageScroller;
    };
    // Facts in order: the two player ids, cause, body part, then three flags. Equal ids or a
    // killer of -1 are settled by the cause alone. Between two players, causes 1 and 3 win over
    // the body part, as their rows with part 16 show; under cause 0 the knife flag wins over it
    // too.
    const Case cases[] = {
        {{2, 3, 0, 17, 0, 0, 0}, "mp/maimed", 3, 0},
        {{2, 3, 0, 16, 0, 0, 1}, "mp/was_shot_head", 1, 0},
        {{2, 3, 0, 16, 1, 0, 0}, "mp/was_stabbed", 3, 0},      // the knife, whatever the body part
        {{3, 3, 2, 0, 0, 0, 0}, "mp/felldeath", 1, 0},         // a fall
        {{3, 3, 5, 0, 0, 0, 0}, "mp/suicided", 1, 0},
        {{-1, 3, 2, 0, 0, 0, 0}, "mp/felldeath", 1, 0},
        {{-1, 3, 4, 0, 0, 0, 0}, "mp/mine", 1, 0},
        {{-1, 3, 0, 0, 0, 0, 0}, "mp/sentrygun", 1, 0},
        {{2, 3, 1, 16, 0, 0, 0}, "mp/was_blown", 3, 0},
        {{2, 3, 3, 16, 0, 0, 0}, "mp/was_pummeled_to_death_by", 3, 0},
        {{2, 3, 0, 4, 0, 0, 0}, "mp/was_shot_arm", 3, 0},
        {{2, 3, 0, 10, 0, 0, 0}, "mp/was_shot_arm", 3, 0},
        {{2, 3, 0, 13, 0, 0, 0}, "mp/was_shot_chest", 3, 0},
        {{2, 3, 0, 14, 0, 0, 0}, "mp/was_shot_back", 3, 0},
        {{2, 3, 0, 15, 0, 0, 0}, "mp/was_shot_groin", 3, 0},
        {{2, 3, 0, 7, 0, 0, 0}, "mp/was_shot_leg", 3, 0},
        {{2, 3, 0, 16, 0, 1, 0}, "mp/spawnkilled", 1, 1},
    };
    for (const Case& c : cases) {
        const NetKillText text = NetManager_KillText(&c.facts);
        EXPECT_STREQ(text.key, c.key) << c.facts.bodyPart << " cause " << c.facts.cause;
        EXPECT_EQ(text.colour, c.colour) << c.key;
        EXPECT_EQ(text.messageScroller, c.messageScroller) << c.key;
    }
}

// --- The network manager's handlers -----------------------------------------------------------

namespace {

// The clock and the log tap are plain function pointers without a context argument, so what they
// use has to live at file scope. SetUp resets both for each test.
uint32_t repl_clock;
std::vector<std::string> repl_log;
uint32_t Repl_Clock() { return repl_clock; }
// Keeps a copy of the text, so the lines stay readable after the logging call has returned.
void Repl_LogTap(const char* text) { repl_log.emplace_back(text); }

// A message as the transport hands it over: sender and sequence, then the body (code first).
std::vector<uint8_t> Repl_Message(int32_t sender, const uint8_t* body, int32_t size) {
    // The sequence word is all ones, the mark of a guaranteed message, so these tests need no
    // running sequence numbers between calls.
    std::vector<uint8_t> out(size_t(NETMESSAGE_PREFIX_BYTES + size));
    Repl_PutLE32(out.data(), uint32_t(sender));
    Repl_PutLE32(out.data() + 4, 0xFFFFFFFFu);  // guaranteed
    std::memcpy(out.data() + NETMESSAGE_PREFIX_BYTES, body, size_t(size));
    return out;
}

// The engine through the program's start-up (tool profile) in a folder of its own, once for the suite.
class ReplicationHandlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_.Start("tv_replication"); }
    static void TearDownTestSuite() { engine_.Stop(); }
    // The clock and the log tap are in place before the tasks are created. Local id 0 makes the
    // test act as the server; tests of the client side set another id themselves. The sent list
    // and the log are emptied last, so a test sees only what it caused.
    void SetUp() override {
        repl_clock = 100000;
        repl_log.clear();
        Flow_SetTimeSource(Repl_Clock);
        NetManager_SetLogTap(Repl_LogTap);
        root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        manager = reinterpret_cast<NetManager*>(Task_Create(NetManager_GetTypeID(), root, nullptr));
        NetManager_PushInterruptState(&manager->header, 0);
        NetManager_SetMultiplayer(1);
        NetManager_SetLocalClientID(0);
        NetManager_ClearSent();
        repl_log.clear();
    }
    // The manager was created under the root, as the players are under the manager, so only the
    // root is deleted here. The hooks are taken out after that, so that anything logged during
    // deletion still has its tap.
    void TearDown() override {
        Task_Delete(root);
        NetMessage_ResetPeers();
        NetMessage_ClearSequences();
        NetManager_SetLogTap(nullptr);
        Flow_SetTimeSource(nullptr);
    }
    // Returns 1 when the message was taken and 0 when it was dropped. `sender` is the id claimed
    // in the message prefix, while `peer` is given to the manager separately.
    int Receive(int32_t sender, const uint8_t* body, int32_t size, int32_t peer) {
        const std::vector<uint8_t> message = Repl_Message(sender, body, size);
        return NetManager_ReceiveGameMessage(message.data(), int32_t(message.size()), peer, 1);
    }
    // Looks through the lines gathered since the last clear. Tests that loop over cases clear the
    // log first, or a line from an earlier case would match.
    bool LoggedContaining(const std::string& part) const {
        for (const std::string& text : repl_log) {
            if (text.find(part) != std::string::npos) return true;
        }
        return false;
    }
    QTask* root = nullptr;
    NetManager* manager = nullptr;
    // Shared by the whole suite, so its state outlives a single test; the root and manager above
    // are new for each one.
    static inline tv::ToolProfileFolder engine_;
};

}  // namespace

// On the server a client's CRPL, DEPL, SETT, RQDR, STAT block or HNUP entry
// names only that client; anything else is dropped before any handler.
TEST_F(ReplicationHandlerTest, ClientsSpeakOnlyForThemselves) {
    struct Case {
        const char* code;
        int32_t length;
        int32_t idOffset;   // where the named id goes (a byte for HNUP)
        int32_t count;      // the count byte or word, -1 none
        int32_t countOffset;
    };
    // STAT and HNUP can carry several blocks or entries, so they also need a count of 1 for the id
    // at 12 to be looked at. Their lengths hold just one: 12 + 72 = 84 and 12 + 32 + 4 = 48.
    const Case cases[] = {
        {"CRPL", 224, 8, -1, 0}, {"DEPL", 16, 8, -1, 0},  {"SETT", 88, 8, -1, 0},
        {"RQDR", 72, 68, -1, 0}, {"STAT", 84, 12, 1, 8},  {"HNUP", 48, 12, 1, 8},
    };
    for (const Case& c : cases) {
        // The sender is client 2: 3 is another client, 0 the server's own id, and 2 the sender
        // itself, the only one accepted.
        for (int32_t named : {3, 0, 2}) {
            std::vector<uint8_t> body(size_t(c.length), 0);
            Repl_PutCode(body.data(), c.code);
            // One byte is enough for STAT's count word as well, because the low byte comes first
            // and the rest are 0.
            if (c.count >= 0) body[size_t(c.countOffset)] = uint8_t(c.count);
            if (std::string(c.code) == "HNUP") {
                body[size_t(c.idOffset)] = uint8_t(named);
            } else {
                Repl_PutLE32(body.data() + c.idOffset, uint32_t(named));
            }
            repl_log.clear();
            const int taken = Receive(2, body.data(), c.length, 2);
            EXPECT_EQ(taken, named == 2 ? 1 : 0) << c.code << " naming " << named;
            EXPECT_EQ(LoggedContaining("naming player [" + std::to_string(named) + "]"), named != 2) << c.code;
        }
    }
}

// Only the server sends INIT, TSCR, EQUI, DROP and ZNUP.
TEST_F(ReplicationHandlerTest, OnlyTheServerSendsSettingsScoresAndDrops) {
    struct Case {
        const char* code;
        int32_t length;
    };
    // The lengths are those of complete messages, with 28 being a ZNUP without entries, so being
    // too short is not what gets them dropped.
    const Case cases[] = {{"INIT", 216}, {"TSCR", 48}, {"EQUI", 24}, {"DROP", 72}, {"ZNUP", 28}};
    for (const Case& c : cases) {
        std::vector<uint8_t> body(size_t(c.length), 0);
        Repl_PutCode(body.data(), c.code);
        EXPECT_EQ(Receive(2, body.data(), c.length, 2), 0) << c.code;
    }
}

// A client takes the team scores and the map state from TSCR; and a DEPL of
// a player it does not know is only logged.
TEST_F(ReplicationHandlerTest, ClientTakesTheScoreAndLogsUnknownDepartures) {
    // Any id but 0 makes this side a client, and the message then comes from sender 0, the server.
    NetManager_SetLocalClientID(4);
    NetTeamScoreMessage tscr{9, {3, 8}, 2, 90000, 1000, 2000, 30, 600, 0};
    uint8_t t[48];
    NetTeamScore_Write(&tscr, t);
    EXPECT_EQ(Receive(0, t, 48, 0), 1);
    EXPECT_EQ(TeamManager_GetScore(0), 3);
    EXPECT_EQ(TeamManager_GetScore(1), 8);
    int32_t round = 0, mapEnd = 0;
    // Starts at 1 while the message says 0, so the check below passes only if the state was really
    // fetched.
    int loading = 1;
    MapControl_GetScoreState(&round, &mapEnd, &loading);
    EXPECT_EQ(round, 2);
    EXPECT_EQ(mapEnd, 90000);
    EXPECT_EQ(loading, 0);
    EXPECT_EQ(NetManager_GetSessionInfo()->objectiveTimeSetting, 600);

    NetDestroyPlayerMessage depl{1, 5, NETREPL_REASON_LEFT};
    uint8_t d[16];
    NetDestroyPlayer_Write(&depl, d);
    // The answer is 1 although there is no player 5 to remove: the message itself was valid and
    // was handled.
    EXPECT_EQ(Receive(0, d, 16, 0), 1);
    EXPECT_TRUE(LoggedContaining("NetManager:DestroyPlayerHandler: No client found for [5]"));
}

// INIT leaves the client's session record equal to the server's, its own
// player count aside (the server filled it before counting the newcomer).
TEST_F(ReplicationHandlerTest, InitMakesTheSessionRecordTheServers) {
    NetManager_SetLocalClientID(1);
    NetworkSessionInfo server{};
    NetworkSessionInfo_Clear(&server);
    std::strcpy(server.serverName, "courtyard");
    server.mapId = 30;
    server.maxPlayers = 16;
    // Set to 0 to match the count on this side, where no player has been created. With any other
    // number the byte comparison below would fail on this field.
    server.players = 0;
    server.teamScore[0] = 2;
    server.teamScore[1] = 5;
    server.spawnCost = 1000;
    server.spawnTimer = 10;
    server.warmup = 30;
    NetInitMessage init{};
    init.netTime = 5;
    NetworkSessionInfo_Write(&server, init.session);
    uint8_t out[216];
    NetInit_Write(&init, out);
    EXPECT_EQ(Receive(0, out, 216, 0), 1);
    uint8_t mine[NETSESSION_INFO_BYTES];
    // Both records are compared in their written form, so struct padding and leftover bytes in
    // memory play no part.
    NetworkSessionInfo_Write(NetManager_GetSessionInfo(), mine);
    EXPECT_EQ(std::memcmp(mine, init.session, NETSESSION_INFO_BYTES), 0);
    // The scores in the session record also reach the team manager, not just the stored record.
    EXPECT_EQ(TeamManager_GetScore(1), 5);
}

namespace {

NetCreatePlayerMessage Repl_Joining(int32_t id, const char* name, int32_t team) {
    NetCreatePlayerMessage m{};
    m.clientId = id;
    m.team = team;
    m.currentWeapon = -1;
    for (int i = 0; i < NETREPL_WEAPON_SLOTS; i++) m.weapons[i] = -1;
    m.viewFactor = 1.0f;
    m.dead = 1;
    m.newPlayer = 1;
    m.bandwidth = 300;
    std::snprintf(m.name, sizeof(m.name), "%s", name);
    // The name that body 0 and skin 1 of team 0 give. The join test expects the same body and skin
    // in the settings sent back.
    std::snprintf(m.model, sizeof(m.model), "velko1_1");
    return m;
}

// The codes of the messages sent since the last clear, in order, and to whom.
std::vector<std::string> Repl_SentCodes() {
    std::vector<std::string> codes;
    for (int i = 0; i < NetManager_GetSentCount(); i++) {
        const uint8_t* bytes = nullptr;
        NetManager_GetSent(i, &bytes);
        // Undoes the wire order, last letter first, so the lists in the tests can be written as
        // plain codes.
        codes.push_back(std::string{char(bytes[3]), char(bytes[2]), char(bytes[1]), char(bytes[0])});
    }
    return codes;
}

}  // namespace

// A joining client's CRPL on the server: the player is created, the
// newcomer hears of the players already there, gets the session and its
// settings; a second CRPL for the same id changes nothing.
TEST_F(ReplicationHandlerTest, ServerCreatesAJoiningPlayerAndBringsItUpToDate) {
    NetworkClientCreateData bob;
    NetworkClientCreateData_Init(&bob, 2, 0);
    std::strcpy(bob.name, "bob");
    bob.team = 1;
    ASSERT_NE(NetworkClient_Create(&manager->header, &bob), nullptr);
    // Creating bob directly may itself send messages; they are dropped so that the list below
    // starts with alice's arrival.
    NetManager_ClearSent();

    const NetCreatePlayerMessage alice = Repl_Joining(1, "alice", 0);
    uint8_t out[224];
    NetCreatePlayer_Write(&alice, out);
    EXPECT_EQ(Receive(1, out, 224, 1), 1);
    ASSERT_NE(NetManager_FindClient(1), nullptr);
    EXPECT_TRUE(LoggedContaining("Client[1][alice] created locally"));
    // To bob: alice's CRPL; to alice: bob's CRPL (not new), the session, her settings.
    EXPECT_EQ(Repl_SentCodes(), (std::vector<std::string>{"CRPL", "CRPL", "INIT", "SETT"}));
    const uint8_t* describe = nullptr;
    ASSERT_EQ(NetManager_GetSent(1, &describe), 224);
    EXPECT_EQ(Repl_LE32(describe + 8), 2u);
    EXPECT_EQ(describe[137], 0);  // an existing player
    EXPECT_STREQ(reinterpret_cast<const char*>(describe + 144), "bob");
    const uint8_t* settings = nullptr;
    ASSERT_EQ(NetManager_GetSent(3, &settings), 88);
    EXPECT_EQ(Repl_LE32(settings + 8), 1u);
    EXPECT_EQ(Repl_LE32(settings + 16), 0u);  // body 0
    EXPECT_EQ(Repl_LE32(settings + 20), 1u);  // skin 1
    EXPECT_STREQ(reinterpret_cast<const char*>(settings + 24), "alice");

    NetManager_ClearSent();
    // The same bytes arrive again. The message still counts as taken, but nothing is sent, so a
    // repeated join does not reach the other players.
    EXPECT_EQ(Receive(1, out, 224, 1), 1);
    EXPECT_TRUE(LoggedContaining("Createplayer: Client already exists[1]"));
    EXPECT_EQ(NetManager_GetSentCount(), 0);
}

// A leaving player's DEPL on the server goes to every client (the leaver
// included), the reason's text names the player, and the player goes.
TEST_F(ReplicationHandlerTest, ServerPassesADepartureOnAndRemovesThePlayer) {
    for (int32_t id : {1, 2}) {
        NetworkClientCreateData data;
        NetworkClientCreateData_Init(&data, id, 0);
        std::strcpy(data.name, id == 1 ? "alice" : "bob");
        ASSERT_NE(NetworkClient_Create(&manager->header, &data), nullptr);
    }
    NetManager_ClearSent();
    NetDestroyPlayerMessage depl{0, 1, NETREPL_REASON_LEFT};
    uint8_t d[16];
    NetDestroyPlayer_Write(&depl, d);
    EXPECT_EQ(Receive(1, d, 16, 1), 1);
    // One message for each of the two clients, which shows that the leaver was still in the list
    // when the departure was sent.
    EXPECT_EQ(Repl_SentCodes(), (std::vector<std::string>{"DEPL", "DEPL"}));
    EXPECT_TRUE(LoggedContaining("[1][alice]"));
    EXPECT_TRUE(LoggedContaining("mp/left"));
    EXPECT_EQ(NetManager_FindClient(1), nullptr);
    EXPECT_NE(NetManager_FindClient(2), nullptr);
}

// STAT on a client: another player's block is taken; the local player's
// own block gives its loss once more than 200 messages were counted.
TEST_F(ReplicationHandlerTest, StatisticsReachThePlayers) {
    NetManager_SetLocalClientID(1);
    for (int32_t id : {1, 2}) {
        NetworkClientCreateData data;
        // The last argument marks the player as local, which is true only for id 1, the same as
        // the local client id set above.
        NetworkClientCreateData_Init(&data, id, id == 1);
        ASSERT_NE(NetworkClient_Create(&manager->header, &data), nullptr);
    }
    NetworkClientStats blocks[2]{};
    blocks[0].id = 1;
    blocks[0].lost = 30;
    blocks[0].outOfOrder = 10;
    blocks[0].otherCount = 10;
    // The total is 30 + 10 + 10 + 150 = 200, exactly at the limit.
    blocks[0].messagesReceived = 150;  // 50 bad of 200 counted
    blocks[1].id = 2;
    blocks[1].rttLatest = 120;
    blocks[1].bandwidth = 400;
    blocks[1].frags = 7;
    uint8_t st[12 + 144];
    ASSERT_EQ(NetStats_Write(1, blocks, 2, st, int32_t(sizeof(st))), 156);
    EXPECT_EQ(Receive(0, st, 156, 0), 1);
    const NetworkClient* other = NetManager_FindClient(2);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->stats.rttLatest, 120);
    EXPECT_EQ(other->stats.bandwidth, 400);
    EXPECT_EQ(other->stats.frags, 7);
    // 200 counted is not above 200: the local loss stays.
    EXPECT_EQ(NetManager_FindClient(1)->stats.lossPercent, 0.0f);
    // One more message brings the total to 201, so the loss is now worked out: 50 of 201, or about
    // 24.9 percent.
    blocks[0].messagesReceived = 151;
    NetStats_Write(2, blocks, 2, st, int32_t(sizeof(st)));
    EXPECT_EQ(Receive(0, st, 156, 0), 1);
    EXPECT_NEAR(NetManager_FindClient(1)->stats.lossPercent, 100.0f * 50.0f / 201.0f, 1e-3f);
}
