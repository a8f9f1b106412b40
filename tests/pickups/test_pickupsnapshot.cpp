// A gun pickup lying on the server reaches a client through the game-item
// snapshot: it is created there under the server's id, the id finds it (as a
// pickup message naming it would), and a snapshot without it takes it away.
#include "pickup_test_support.h"

#include <cstring>
#include <vector>

#include "net/gameitem.h"

namespace {

class PickupSnapshotTest : public ptest::PickupTest {};

TEST_F(PickupSnapshotTest, AServersPickupArrivesUnderItsIdAndLeavesWithTheNextSnapshot) {
    Game_SetMode(1);
    const WeaponType* rifle = WeaponType_GetFromIDText("WEAPON_ID_RIFLE");
    ASSERT_NE(rifle, nullptr);
    const GunPickupItemData server{rifle->id, 17, {30, 0}, Vec3d{40960.0, 8192.0, 0.0}};
    // The body: code, time, one record, part 0 of 1, the record, 4 zero bytes.
    std::vector<uint8_t> body = {'M', 'I', 'M', 'G', 9, 0, 0, 0, 1, 0, 0, 1};
    uint8_t record[46];
    ASSERT_EQ(GunPickup_WriteItemRecord(700, GunPickup_Type, &server, record, sizeof(record)), 46);
    body.insert(body.end(), record, record + 46);
    body.insert(body.end(), 4, 0);
    EXPECT_EQ(NetworkGameItem_ApplySnapshot(body.data(), int32_t(body.size())), 1);
    QTask* pickup = NetworkGameItem_GetObject(700);
    ASSERT_NE(pickup, nullptr) << "created under the server's id";
    EXPECT_EQ(GunPickup_GetItemID(pickup), 700);
    EXPECT_EQ(GunPickup_GetWeaponID(pickup), rifle->id);
    EXPECT_EQ(GunPickup_GetAmmoInClip(pickup), 17);
    EXPECT_EQ(NetworkGameItem_ApplySnapshot(body.data(), int32_t(body.size())), 1) << "again: an update";
    EXPECT_EQ(NetworkGameItem_GetObject(700), pickup);
    // This peer's own snapshot carries it back with the same record.
    uint8_t again[46];
    ASSERT_EQ(NetworkGameItem_WriteRecord(700, again, sizeof(again)), 46);
    EXPECT_EQ(std::memcmp(again, record, 46), 0);
    const uint8_t empty[] = {'M', 'I', 'M', 'G', 10, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    NetworkGameItem_ApplySnapshot(empty, int32_t(sizeof(empty)));
    EXPECT_EQ(NetworkGameItem_GetObject(700), nullptr) << "gone from the server, gone here";
    Game_SetMode(0);
}

}  // namespace
