// Tests of the player's swimming states: a landing in a pool 1.5 m deep
// treads water at 1.4 m of wading depth with the weapon put away, Forwards
// with Backwards keeps treading, strokes move the body and sound once each,
// and leaving the water raises the weapon, drawing one picked up meanwhile.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "environment/water.h"
#include "human_test_support.h"
#include "humans/humannatives.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "humans/playeraction.h"
#include "humans/playerlowpose.h"
#include "humans/playerstates.h"
#include "humans/playerswim.h"
#include "humans/staterecord.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

constexpr int SWCH_TURN = 0, SWCH_FORWARDS = 4, SWCH_BACKWARDS = 5;
// 1.4 m and 1.5 m in world units, and the depth hold's tolerance.
constexpr double SW_HOLD = 5734.4;
constexpr double SW_POOL = 6144.0;
constexpr double SW_TOLERANCE = 4.096;

// The names of the human sounds heard, in order.
std::vector<std::string>& PlayerSwim_Heard() {
    static std::vector<std::string> heard;
    return heard;
}
void PlayerSwim_Hear(const HumanSoundEvent* sound, void*) { PlayerSwim_Heard().push_back(sound->name); }
int PlayerSwim_Strokes() {
    int n = 0;
    for (const std::string& name : PlayerSwim_Heard()) n += name.rfind("swim_", 0) == 0 ? 1 : 0;
    return n;
}

class PlayerSwimTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        PlayerSwim_Heard().clear();
        HumanSound_SetListener(PlayerSwim_Hear, nullptr);
    }
    void TearDown() override {
        HumanSound_SetListener(nullptr, nullptr);
        htest::PlayerTest::TearDown();
    }
    StateRecord& State() { return player_->human.State; }
    int32_t Now() { return State().nStateState; }
    double Z() { return H()->bone.model.base.obj.position.z; }
    double Y() { return H()->bone.model.base.obj.position.y; }

    void Step(std::initializer_list<std::pair<int, float>> set = {}) {
        float channels[HUMAN_CHANNELS] = {};
        for (const auto& [channel, value] : set) channels[channel] = value;
        const float* data = channels;
        H()->poseRoomMask = 15;
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
    }
    void Settle() {
        for (int i = 0; i < 20; i++) Step();
        ASSERT_EQ(Now(), HPSTATE_STAND);
    }
    // A pool whose surface stands `units` above the floor at z 0 (none below 0).
    void Flood(double units) {
        if (water_ == nullptr) {
            water_ = reinterpret_cast<Water*>(Task_Create(Water_GetTypeID(), level_, nullptr));
            water_->size = 10.0f;
        }
        water_->position = Vec3d{0.0, 0.0, units};
        Task_SendEvent(&water_->obj.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    // A jump that comes down in the pool: the jump state with the body falling
    // into 1.5 m of water, stepped until the water takes it (at most 2 s).
    void JumpIntoThePool() {
        Settle();
        Flood(SW_POOL);
        H()->tSpeed = Vec3{0.0f, 0.0f, -200.0f};
        StateRecord_SetState(&State(), Task(), HPSTATE_JUMP);
        for (int k = 0; k < 60 && Now() != HPSTATE_SWIM_TREAD; k++) Step();
        ASSERT_EQ(Now(), HPSTATE_SWIM_TREAD);
    }

    Water* water_ = nullptr;
};

TEST_F(PlayerSwimTest, AJumpIntoWaterOneAndAHalfMetresDeepTreadsAtOnePointFour) {
    JumpIntoThePool();
    EXPECT_EQ(player_->isSwimming, 1);
    EXPECT_EQ(player_->isLockAction, 1);
    EXPECT_EQ(player_->Action.handler, &HumanPlayer_ActionBusyUpdate) << "the weapon machine is held busy";
    EXPECT_EQ(player_->eCurrentUpperBody, 0);
    EXPECT_EQ(player_->eRequestedUpperBody, 0);
    EXPECT_EQ(H()->anim.nMainAnimKind, HPSTATE_SWIM_TREAD);
    if (HumanView* view = reinterpret_cast<HumanView*>(H()->pHumanView)) {
        EXPECT_EQ(view->tPeekOffset.z, 2048.0f) << "the eye rises 0.5 m";
    }
    // Two seconds of treading: the body floats 0.1 m above the pool's floor,
    // where the water would let it stand, at 1.4 m of wading depth.
    for (int k = 0; k < 60; k++) {
        Step();
        ASSERT_EQ(Now(), HPSTATE_SWIM_TREAD) << "step " << k;
        ASSERT_NEAR(Z(), SW_POOL - SW_HOLD, SW_TOLERANCE) << "step " << k;
    }
    EXPECT_NEAR(H()->wadingDepth, SW_HOLD, SW_TOLERANCE);
    EXPECT_EQ(State().bStateSignal & HPSIGNAL_ON_GROUND, 0) << "afloat";
}

TEST_F(PlayerSwimTest, ForwardsWithBackwardsKeepsTreadingAndEachAloneSwims) {
    JumpIntoThePool();
    for (int k = 0; k < 5; k++) Step();
    const double y = Y();
    for (int k = 0; k < 10; k++) {
        Step({{SWCH_FORWARDS, 1.0f}, {SWCH_BACKWARDS, 1.0f}});
        ASSERT_EQ(Now(), HPSTATE_SWIM_TREAD);
    }
    EXPECT_NEAR(Y(), y, 1e-6) << "no movement";
    // Forwards alone swims forward at 1.2 m/s (163.84 units a step), still at 1.4 m.
    Step({{SWCH_FORWARDS, 1.0f}});
    ASSERT_EQ(Now(), HPSTATE_SWIM_FORWARD);
    const double start = Y();
    for (int k = 0; k < 10; k++) Step({{SWCH_FORWARDS, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_SWIM_FORWARD);
    EXPECT_NEAR(Y() - start, 10 * 163.84 * HumanPlayer_GetSpeedScale(), 1.0);
    EXPECT_NEAR(Z(), SW_POOL - SW_HOLD, SW_TOLERANCE);
    // Backwards alone turns the stroke around (0.6 m/s back); both keys tread water.
    Step({{SWCH_BACKWARDS, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_SWIM_BACKWARD);
    const double back = Y();
    for (int k = 0; k < 10; k++) Step({{SWCH_BACKWARDS, 1.0f}});
    EXPECT_NEAR(back - Y(), 10 * 81.92 * HumanPlayer_GetSpeedScale(), 1.0);
    Step({{SWCH_FORWARDS, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_SWIM_FORWARD);
    Step({{SWCH_FORWARDS, 1.0f}, {SWCH_BACKWARDS, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_SWIM_TREAD) << "swimming forward, both keys tread water";
    Step({{SWCH_TURN, 0.05f}});
    EXPECT_EQ(Now(), HPSTATE_SWIM_TREAD) << "the swimmer turns with the view";
}

TEST_F(PlayerSwimTest, OneStrokeSoundPerStroke) {
    JumpIntoThePool();
    EXPECT_EQ(PlayerSwim_Strokes(), 0) << "treading makes no stroke";
    Step({{SWCH_FORWARDS, 1.0f}});
    ASSERT_EQ(Now(), HPSTATE_SWIM_FORWARD);
    for (int k = 0; k < 20; k++) Step({{SWCH_FORWARDS, 1.0f}});
    EXPECT_EQ(PlayerSwim_Strokes(), 1) << "the stroke begun on entering, not one a step";
    // Each end of the stroke animation (its stop trigger) begins the next stroke.
    for (int stroke = 2; stroke <= 4; stroke++) {
        State().bStateSignal |= HPSIGNAL_TRIGGER_STOP;
        for (int k = 0; k < 10; k++) Step({{SWCH_FORWARDS, 1.0f}});
        EXPECT_EQ(PlayerSwim_Strokes(), stroke);
    }
}

TEST_F(PlayerSwimTest, LeavingTheWaterRaisesTheWeaponAndDrawsOnePickedUpWhileSwimming) {
    WeaponHandler* handler = H()->pWeaponHandler;
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_KNIFE", 0));
    WeaponHandler_Activate(handler, "WEAPON_ID_KNIFE", 0);
    ASSERT_NE(handler->active, nullptr);
    handler->zoomState = 1;
    JumpIntoThePool();
    EXPECT_EQ(handler->zoomState, 0) << "no zoom in the water";
    EXPECT_EQ(handler->firingState, 0);
    // A rifle picked up in the water waits to be drawn.
    const WeaponType* rifle = WeaponType_GetFromIDText("WEAPON_ID_RIFLE");
    ASSERT_NE(rifle, nullptr);
    ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_RIFLE", 0));
    player_->weaponValues[HPWEAPON_TAKE_ID] = htest::Constant("WEAPON_ID_RIFLE");
    player_->weaponValues[HPWEAPON_TAKE] = 1;
    for (int k = 0; k < 5; k++) Step();
    ASSERT_EQ(Now(), HPSTATE_SWIM_TREAD);
    EXPECT_EQ(handler->active->weapon->weaponId, std::string("WEAPON_ID_KNIFE")) << "not drawn in the water";
    // The water drains to 1.3 m: the feet find the floor, the player stands with the weapon coming up.
    Flood(5324.8);
    for (int k = 0; k < 4 && Now() != HPSTATE_STAND; k++) Step();
    ASSERT_EQ(Now(), HPSTATE_STAND);
    EXPECT_EQ(State().nStatePreviousState, HPSTATE_SWIM_TREAD);
    EXPECT_EQ(player_->isLockAction, 0);
    EXPECT_EQ(player_->eCurrentUpperBody, 12) << "the weapon is raised";
    EXPECT_EQ(player_->Action.handler, &HumanPlayer_ActionDrawUpdate);
    EXPECT_EQ(player_->weaponValues[HPWEAPON_TAKE], 0);
    ASSERT_NE(handler->active, nullptr);
    EXPECT_EQ(handler->active->weapon, rifle) << "the rifle picked up in the water is in hand";
    EXPECT_EQ(H()->stepHeight, HPLOW_STEP_HEIGHT);
    EXPECT_NEAR(Z(), 0.0, 1e-3) << "on the floor";
    if (HumanView* view = reinterpret_cast<HumanView*>(H()->pHumanView)) {
        EXPECT_EQ(view->tPeekOffset.z, 0.0f);
    }
}

TEST_F(PlayerSwimTest, WaterDrainingUnderASwimmerSetsItOnTheFloorNotThroughIt) {
    JumpIntoThePool();
    for (int k = 0; k < 3; k++) Step();
    // 0.5 m of water left: the hold would take the body 1 m down, the floor is 0.1 m below.
    Flood(2048.0);
    for (int k = 0; k < 4 && Now() != HPSTATE_STAND; k++) {
        Step();
        ASSERT_GE(Z(), -1e-3) << "step " << k;
    }
    EXPECT_EQ(Now(), HPSTATE_STAND);
    EXPECT_NEAR(Z(), 0.0, 1e-3);
}

TEST_F(PlayerSwimTest, DeathInTheWaterLetsTheWeaponMachineGo) {
    JumpIntoThePool();
    // The machine alone, with the death bit the body's own code sets.
    State().bStateSignal |= HPSIGNAL_DIED;
    StateRecord_Step(&State(), Task());
    ASSERT_EQ(Now(), HPSTATE_DEATH);
    // The swim lets the weapon machine go; the death state's entry then locks the body itself.
    EXPECT_EQ(player_->isLockAction, 1);
    EXPECT_EQ(H()->stepHeight, HPLOW_STEP_HEIGHT);
}

}  // namespace
