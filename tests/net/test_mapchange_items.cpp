// A map change, not only a restart of the map, ends the old map's round for
// the players' items: the C4 bomb's carrier gives it up and draws his knife
// before the carry-over of the weapons is written for the next map, and the
// objective chain starts again at its first objective.
#include "game/game.h"
#include "game/gamestate.h"
#include "game/netmission.h"
#include "net/mapcontrol.h"
#include "team_test.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weaponnet.h"
#include "weapons/weapontype.h"

namespace {

class MapChangeItemsTest : public teamtest::TeamFixture {
protected:
    void SetUp() override {
        TeamFixture::SetUp();
        missionId_ = Game_GetMissionID();
        mode_ = Game_GetMode();
        MapControl_Reset();
        Game_SetMode(GAME_GAMEMODE_MULTIPLAYER);
        WeaponHandler_BindGameModeHandlers();
    }
    void TearDown() override {
        MapControl_Reset();
        Game_SetMissionID(missionId_);
        Game_SetMode(mode_);
        WeaponHandler_BindGameModeHandlers();
        TeamFixture::TearDown();
    }
    // A living player's human carrying the knife and `held`, with `held` drawn.
    WeaponHandler* Carrying(NetworkClient* client, const char* held) {
        Human* human = Attach(client);
        WeaponHandler* handler = human->pWeaponHandler;
        EXPECT_NE(handler, nullptr);
        if (handler == nullptr) return nullptr;
        WeaponHandler_GiveWeapon(handler, "WEAPON_ID_KNIFE", 1);
        WeaponHandler_GiveWeapon(handler, held, 1);
        WeaponHandler_Activate(handler, held, 1);
        return handler;
    }
    static const char* Held(WeaponHandler* handler) {
        return handler->active != nullptr && handler->active->weapon != nullptr ? handler->active->weapon->weaponId
                                                                                 : "";
    }
    int32_t missionId_ = 0;
    int32_t mode_ = 0;
};

TEST_F(MapChangeItemsTest, TheBombCarrierGivesTheBombUpAndTheOthersKeepTheirWeapons) {
    NetworkClient* attacker = Make(1, 0);
    NetworkClient* defender = Make(2, 1);
    WeaponHandler* carrier = Carrying(attacker, "WEAPON_ID_C4BOMB");
    WeaponHandler* other = Carrying(defender, "WEAPON_ID_GLOCK");
    ASSERT_NE(carrier, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_STREQ(Held(carrier), "WEAPON_ID_C4BOMB");
    NetMission_SetCurrentObjective(3);

    // The server's own change of map (the half every machine runs).
    NetManager_ChangeLocalMap(30);

    EXPECT_FALSE(WeaponHandler_IsCarried(carrier, "WEAPON_ID_C4BOMB"));
    EXPECT_STREQ(Held(carrier), "WEAPON_ID_KNIFE");
    EXPECT_TRUE(WeaponHandler_IsCarried(other, "WEAPON_ID_GLOCK"));
    EXPECT_STREQ(Held(other), "WEAPON_ID_GLOCK");
    EXPECT_EQ(NetMission_eCurrentObjective, 1);
    EXPECT_EQ(Game_GetMissionID(), 30);
}

}  // namespace
