// The pickups' wire forms: the 20-byte 'RQPU' take request and the 46-byte
// network item record of a gun pickup, their field offsets, and the records
// that are dropped; and the server's check of a take request.
#include "pickup_test_support.h"

#include <cstring>

namespace {

// Joins the bytes by shifts, lowest byte first, so the little-endian layout is spelled out here
// and does not depend on the host's own byte order. The top byte is made unsigned first, because
// shifting a value of 0x80 or more by 24 would overflow an int.
int32_t PickupWireI32(const uint8_t* b) { return int32_t(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24)); }
uint16_t PickupWireU16(const uint8_t* b) { return uint16_t(b[0] | (b[1] << 8)); }
// Collects the bits from byte 7 down to byte 0, so the last byte on the wire ends up holding the
// sign and upper exponent, then copies them into a double unchanged.
double PickupWireF64(const uint8_t* b) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; i--) bits = (bits << 8) | b[i];
    double v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

// Each field gets a different value, so two fields swapped on the wire or in the reader would
// show.
TEST(PickupWire, TakeRequestIsTwentyBytesCodeTimeItemWeaponClient) {
    const GunPickupTakeRequest request{123456, 17, 3, 9};
    uint8_t bytes[32];
    // The filler makes a write past the 20 bytes visible: byte 20 must still be 0xAA afterwards.
    std::memset(bytes, 0xAA, sizeof(bytes));
    ASSERT_EQ(GunPickup_WriteTakeRequest(&request, bytes, sizeof(bytes)), 20);
    EXPECT_EQ(0, std::memcmp(bytes, "UPQR", 4)) << "the code 'RQPU' as a little-endian word";
    EXPECT_EQ(PickupWireI32(bytes + 4), 123456);
    EXPECT_EQ(PickupWireI32(bytes + 8), 17);
    EXPECT_EQ(PickupWireI32(bytes + 12), 3);
    EXPECT_EQ(PickupWireI32(bytes + 16), 9);
    EXPECT_EQ(bytes[20], 0xAA);
    GunPickupTakeRequest back{};
    ASSERT_EQ(GunPickup_ReadTakeRequest(bytes, 20, &back), 1);
    EXPECT_EQ(back.netTime, 123456);
    EXPECT_EQ(back.itemId, 17);
    EXPECT_EQ(back.weaponId, 3);
    EXPECT_EQ(back.clientId, 9);
    struct Case {
        const char* what;
        int32_t size;
        int corruptCode;
    };
    // The first 20 bytes stay valid in the size cases, so 19 and 21 can only be refused for their
    // length. A request must be exactly 20 bytes.
    const Case dropped[] = {{"short", 19, 0}, {"long", 21, 0}, {"another code", 20, 1}, {"empty", 0, 0}};
    for (const Case& c : dropped) {
        uint8_t copy[32];
        std::memcpy(copy, bytes, sizeof(copy));
        if (c.corruptCode) copy[0] = 'X';
        EXPECT_EQ(GunPickup_ReadTakeRequest(copy, c.size, &back), 0) << c.what;
    }
    EXPECT_EQ(GunPickup_WriteTakeRequest(&request, bytes, 19), 0) << "no room";
}

TEST(PickupWire, ItemRecordIsAHeaderAndFortyBytes) {
    const GunPickupItemData record{5, 28, {90, 1}, Vec3d{4096.5, -8192.25, 122.88}};
    uint8_t bytes[64];
    ASSERT_EQ(GunPickup_WriteItemRecord(42, GunPickup_Type, &record, bytes, sizeof(bytes)), 46);
    EXPECT_EQ(PickupWireU16(bytes), 42);
    // The 6-byte header is id, data size and task type, two bytes each. The size counts only what
    // follows: 4 for the weapon, 4 for the clip, 8 for the two ammo counts and 24 for the position
    // make 40.
    EXPECT_EQ(PickupWireU16(bytes + 2), 40);
    EXPECT_EQ(PickupWireU16(bytes + 4), GunPickup_Type);
    EXPECT_EQ(PickupWireI32(bytes + 6), 5);
    EXPECT_EQ(PickupWireI32(bytes + 10), 28);
    EXPECT_EQ(PickupWireI32(bytes + 14), 90);
    EXPECT_EQ(PickupWireI32(bytes + 18), 1);
    EXPECT_EQ(PickupWireF64(bytes + 22), 4096.5);
    EXPECT_EQ(PickupWireF64(bytes + 30), -8192.25);
    EXPECT_EQ(PickupWireF64(bytes + 38), 122.88);
    int32_t id = -1;
    GunPickupItemData back{};
    ASSERT_EQ(GunPickup_ReadItemRecord(bytes, 46, &id, &back), 1);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(back.weaponId, 5);
    EXPECT_EQ(back.clip, 28);
    EXPECT_EQ(back.ammo[0], 90);
    EXPECT_EQ(back.ammo[1], 1);
    EXPECT_EQ(back.position.z, 122.88);
    struct Case {
        const char* what;
        int offset;  // byte changed, -1 none
        uint8_t value;
        int32_t size;
    };
    // Each row breaks one rule of a valid record. Setting byte 1 to 0x80 turns id 42 into 0x802A,
    // which is 32810 and above the highest accepted id, 32767.
    const Case dropped[] = {
        {"short", -1, 0, 45},          {"long", -1, 0, 47},
        {"data size 41", 2, 41, 46},   {"another task type", 4, uint8_t(GunPickup_Type + 1), 46},
        {"item id 32768 on", 1, 0x80, 46}, {"position not a number", 45, 0x7F, 46},
    };
    for (const Case& c : dropped) {
        uint8_t copy[64];
        std::memcpy(copy, bytes, sizeof(copy));
        if (c.offset >= 0) copy[c.offset] = c.value;
        // A NaN needs both top bytes of z: 0x7F followed by 0xF8 sets the whole exponent and a
        // fraction bit. With 0x7F alone, the 0x5E left from 122.88 would give a huge but finite
        // number.
        if (c.offset == 45) copy[44] = 0xF8;
        EXPECT_EQ(GunPickup_ReadItemRecord(copy, c.size, &id, &back), 0) << c.what;
    }
}

// Adds nothing to the base fixture; it is a suite of its own because GoogleTest does not allow
// TEST and TEST_F in the same suite.
class PickupServerTest : public ptest::PickupTest {};

// The server gives a pickup for 'RQPU' only when the item is a live pickup of
// that weapon within the server's reach of the asking human.
TEST_F(PickupServerTest, TakeRequestNeedsAKnownItemOfThatWeaponInReach) {
    Game_SetMode(1);
    NetManager_SetServer(1);
    QTask* task = Drop("WEAPON_ID_RIFLE", Vec3d{0.0, 0.0, 0.0}, 0.0f, 0);
    ASSERT_NE(task, nullptr);
    const int32_t item = GunPickup_GetItemID(task);
    ASSERT_GE(item, 0);
    const int32_t rifle = GunPickup_GetWeaponID(task);
    Human* nearBy = MakeHuman("velko_1", 4096.0, 0.0, 0.0);
    Human* farAway = MakeHuman("velko_1", 409600.0, 0.0, 0.0);
    struct Case {
        const char* what;
        int32_t item, weapon;
        Human* human;
        int given;
    };
    // The order matters, since all rows share one pickup: the refusals come first and must leave
    // it takeable, and the last row repeats the successful request. Id 70000 does not fit the item
    // record's 16-bit id, but the request's 32-bit field can carry it.
    const Case cases[] = {
        {"unknown item", item + 1, rifle, nearBy, 0},
        {"item id beyond the table", 70000, rifle, nearBy, 0},
        {"another weapon", item, rifle + 1, nearBy, 0},
        {"out of reach", item, rifle, farAway, 0},
        {"in reach", item, rifle, nearBy, 1},
        {"already given", item, rifle, nearBy, 0},
    };
    for (const Case& c : cases) {
        const GunPickupTakeRequest r{0, c.item, c.weapon, 1};
        uint8_t bytes[20];
        GunPickup_WriteTakeRequest(&r, bytes, sizeof(bytes));
        EXPECT_EQ(GunPickup_HandleTakeRequest(bytes, 20, TaskOf(c.human), 0), c.given) << c.what;
    }
    // No step has run since the take, so the task still exists and its flag can be read.
    EXPECT_TRUE(AsGun(task)->isDelete) << "given: it goes on its next step";
}

// A client makes a pickup for an item it does not hold yet, once.
TEST_F(PickupServerTest, ItemRecordMakesAPickupOfAnUnknownItemOnce) {
    Game_SetMode(1);
    const GunPickupItemData record{WeaponType_GetFromIDText("WEAPON_ID_RIFLE")->id, 12, {0, 0}, Vec3d{0.0, 0.0, 0.0}};
    uint8_t bytes[46];
    ASSERT_EQ(GunPickup_WriteItemRecord(7, GunPickup_Type, &record, bytes, sizeof(bytes)), 46);
    EXPECT_EQ(GunPickup_ApplyItemRecord(bytes, 46), 1);
    QTask* made = NetworkGameItem_GetObject(7);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(GunPickup_GetItemID(made), 7);
    EXPECT_EQ(GunPickup_GetAmmoInClip(made), 12);
    // The same bytes now return 0 because item 7 is already held.
    EXPECT_EQ(GunPickup_ApplyItemRecord(bytes, 46), 0) << "known item";
    // Uses the new id 8, so that the refusal comes from the weapon and not from an item already
    // known.
    const GunPickupItemData unknownWeapon{9999, 12, {0, 0}, Vec3d{0.0, 0.0, 0.0}};
    GunPickup_WriteItemRecord(8, GunPickup_Type, &unknownWeapon, bytes, sizeof(bytes));
    EXPECT_EQ(GunPickup_ApplyItemRecord(bytes, 46), 0) << "unknown weapon";
}

}  // namespace
