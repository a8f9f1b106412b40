// Tests of the player's weapon-handling machine: the numbering, firing
// without a weapon, dry fire, reloading round by round, the change sound,
// the grenade's pin and cooking, recoil and the perfect shot, and the
// animation triggers of the player.
#include <cmath>
#include <cstring>
#include <string>

#include "playeraction_test_support.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/actionstack.h"
#include "core/random.h"
#include "game/game.h"
#include "humans/humanview.h"
#include "engine_test.h"
#include "world/animtrigger.h"

namespace {

using htest::ActionTest;

// Drives the player's weapon-handling machine one step at a time and checks the state it lands in,
// the clip, the sounds and the signals. The fixture has already run the step that enters the ready
// state; most tests then give a weapon, hold it, and call Step with the channels pressed in that
// step. A Step without arguments releases every key. Loops that wait for a transition carry a
// guard counter, so a machine stuck in a state fails an expectation instead of hanging the run.
// Some tests enter a state or call a handler directly, outside a step.
class PlayerActionTest : public ActionTest {};

// The eleven states, numbered as the machine's documentation gives them.
TEST_F(PlayerActionTest, StatesAreNumberedAsDocumented) {
    // The number stands as a literal beside each enumerator, so inserting or reordering a state
    // fails here even though every name still compiles.
    const struct {
        int32_t state;
        int32_t number;
        const char* name;
    } rows[] = {
        {HPACTION_BUSY, 0, "busy"},         {HPACTION_READY, 1, "ready"},    {HPACTION_FIRE, 2, "fire"},
        {HPACTION_IDLE, 3, "idle"},         {HPACTION_RELEASED, 4, "released"}, {HPACTION_RELOAD, 5, "reload"},
        {HPACTION_CHANGE, 6, "change"},     {HPACTION_PEEK, 7, "peek"},      {HPACTION_COMPUTER, 8, "computer"},
        {HPACTION_DRY_FIRE, 9, "dry fire"}, {HPACTION_THROW, 10, "throw"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.state, row.number);
        EXPECT_STREQ(HumanPlayer_GetActionName(row.number), row.name);
    }
    // 11 and -1 lie just outside 0..10, so the lookup must check both ends before it reads a name.
    EXPECT_STREQ(HumanPlayer_GetActionName(11), "?");
    EXPECT_STREQ(HumanPlayer_GetActionName(-1), "?");
    EXPECT_EQ(HPASIGNAL_KEPT_MASK, 0xc8f7001eu);
}

// Relies on SetUp's own step: the ready state is the result of that step, not merely the record's
// initial value.
TEST_F(PlayerActionTest, TheMachineStartsReady) { EXPECT_EQ(Action(), HPACTION_READY); }

TEST_F(PlayerActionTest, WithoutAWeaponTheReadyStateNeitherFiresNorReloads) {
    ASSERT_EQ(HumanPlayer_GetHeldWeapon(player_), nullptr);
    for (int channel : {HPCHANNEL_FIRE, HPCHANNEL_ALTERNATE_FIRE, HPCHANNEL_RELOAD}) {
        // Three steps cover both the new press and the held key. The empty step at the end of the
        // loop releases the channel before the next one is tried.
        Steps(3, {{channel, 1.0f}});
        EXPECT_EQ(Action(), HPACTION_READY) << channel;
        EXPECT_EQ(player_->isFire, 0) << channel;
        Step();
    }
    // Counted over all three channels: without a weapon there is not even a dry-fire click.
    EXPECT_EQ(HumanPlayer_GetActionStats()->sounds, 0);
}

TEST_F(PlayerActionTest, AnEmptyWeaponDryFiresOncePerPull) {
    Give("WEAPON_ID_PISTOL", 0);
    Hold("WEAPON_ID_PISTOL");
    // Giving the pistol with 0 must leave neither a loaded clip nor spare rounds, or the pulls
    // below would not test an empty weapon.
    ASSERT_EQ(Info().clip, 0);
    ASSERT_EQ(Info().pool, 0);
    for (int pull = 1; pull <= 2; pull++) {
        // Ten held steps are one pull: the sound count is 1 after the first ten and 2 after the
        // second, not 10 and 20. The released step brings the machine back to ready, from where
        // the next pull clicks again.
        Steps(10, {{HPCHANNEL_FIRE, 1.0f}});
        EXPECT_EQ(Action(), HPACTION_DRY_FIRE);
        EXPECT_EQ(HumanPlayer_GetActionStats()->sounds, pull);
        EXPECT_STREQ(HumanPlayer_GetActionStats()->lastSound, "guns_dry_1");
        Step();
        EXPECT_EQ(Action(), HPACTION_READY);
    }
}

TEST_F(PlayerActionTest, WithUnlimitedAmmunitionAnEmptyWeaponReloads) {
    Give("WEAPON_ID_PISTOL", 0);
    Hold("WEAPON_ID_PISTOL");
    // The only difference from the dry-fire test. One step of fire now leads straight to the
    // reload, and the sound count of 0 shows that no click comes first.
    player_->isUnlimitedAmmo = 1;
    Step({{HPCHANNEL_FIRE, 1.0f}});
    EXPECT_EQ(Action(), HPACTION_RELOAD);
    EXPECT_EQ(HumanPlayer_GetActionStats()->sounds, 0);
}

TEST_F(PlayerActionTest, ALoadedWeaponFiresAndCountsDown) {
    Give("WEAPON_ID_PISTOL", 1);
    Hold("WEAPON_ID_PISTOL");
    // Read from the handler rather than written as a number, since the size of a full clip comes
    // from the weapon's data.
    const int32_t before = Info().clip;
    ASSERT_GT(before, 0);
    Step({{HPCHANNEL_FIRE, 1.0f}});
    EXPECT_EQ(Action(), HPACTION_FIRE);
    EXPECT_EQ(Info().clip, before - 1);
    // Letting go passes through the released state; the machine is not back in ready after this
    // one step.
    Step();
    EXPECT_EQ(Action(), HPACTION_RELEASED);
}

// A pump gun loads shells one by one; fire between two shells ends the reload.
TEST_F(PlayerActionTest, ARoundByRoundReloadStopsWhenFireIsPressedBetweenRounds) {
    WeaponType* shotgun = Weapon("WEAPON_ID_SHOTGUN");
    // The whole test rests on this property of the weapon data; without it the clip would not pass
    // through 3 and 4 on its way up.
    ASSERT_TRUE(shotgun->slots[0].reloadIndividually);
    Give("WEAPON_ID_SHOTGUN", 1);
    Hold("WEAPON_ID_SHOTGUN");
    // The 24 spare shells are far more than the 6 needed to go from 2 to 8, so the reload can only
    // stop early because of the fire key.
    WeaponHandler_AddAmmo(Info().ammo->ammoId, handler_, 24);
    handler_->active->clip[0] = 2;
    const int32_t size = Info().clipSize;
    ASSERT_EQ(size, 8);
    Step({{HPCHANNEL_RELOAD, 1.0f}});
    ASSERT_EQ(Action(), HPACTION_RELOAD);
    // Shells go in one at a time while the loop plays.
    int guard = 0;
    while (Info().clip < 4 && guard++ < 200) Step();
    // Reached from 2 by two shells of the loop. The assert also catches a wait that ran into its
    // guard.
    ASSERT_EQ(Info().clip, 4);
    EXPECT_EQ(player_->eCurrentUpperBody, HPUPPER_RELOAD_LOOP);
    // Fire held until the loop gives way to the end: one more shell, no further ones.
    guard = 0;
    while (player_->eCurrentUpperBody == HPUPPER_RELOAD_LOOP && guard++ < 200) Step({{HPCHANNEL_FIRE, 1.0f}});
    EXPECT_EQ(player_->eCurrentUpperBody, HPUPPER_RELOAD_END);
    const int32_t stopped = Info().clip;
    // The shell under way when fire is pressed still goes in, 4 + 1 = 5, and the end animation
    // adds none.
    EXPECT_EQ(stopped, 5);
    guard = 0;
    while (Action() == HPACTION_RELOAD && guard++ < 200) Step();
    EXPECT_EQ(Action(), HPACTION_READY);
    EXPECT_EQ(Info().clip, stopped);
    EXPECT_LT(Info().clip, size);
}

TEST_F(PlayerActionTest, AReloadWithoutARoundLoopFillsTheClipAtOnce) {
    Give("WEAPON_ID_RIFLE", 1);
    Hold("WEAPON_ID_RIFLE");
    // With 60 spare rounds the 27 missing ones are available, so the clip goes from 3 to its full
    // 30.
    WeaponHandler_AddAmmo(Info().ammo->ammoId, handler_, 60);
    handler_->active->clip[0] = 3;
    // The sent events are kept outside the fixture; clearing them here makes sure that the noise
    // found below comes from this reload.
    HumanAI_ClearSentEvents();
    Step({{HPCHANNEL_RELOAD, 1.0f}});
    ASSERT_EQ(Action(), HPACTION_RELOAD);
    int guard = 0;
    while (Action() == HPACTION_RELOAD && guard++ < 200) Step();
    EXPECT_EQ(Action(), HPACTION_READY);
    EXPECT_EQ(Info().clip, 30);
    // The AI hears the reload 5 m around.
    bool heard = false;
    // The list may hold other events of the same steps, so it is searched for a match. The range
    // 20480 is 5 × 4096 world units.
    for (int i = 0; i < HumanAI_GetSentEventCount(); i++) {
        const AIEvent* e = HumanAI_GetSentEvent(i);
        if (e->type == 44 && e->range == 20480.0f && e->flags == 0x442) heard = true;
    }
    EXPECT_TRUE(heard);
}

// The sound of a change is "changeweapon_0N", N from the game's random state.
TEST_F(PlayerActionTest, TheChangeSoundFollowsTheRandomState) {
    Give("WEAPON_ID_PISTOL", 1);
    Give("WEAPON_ID_RIFLE", 1);
    Hold("WEAPON_ID_PISTOL");
    for (int round = 0; round < 4; round++) {
        const char* next = round % 2 == 0 ? "WEAPON_ID_RIFLE" : "WEAPON_ID_PISTOL";
        // The prediction draws from a copy, which leaves the game's own state untouched. It holds
        // only while the change's sound is the first draw of the step. A word whose low two bits
        // are 2 gives "changeweapon_03".
        RandomState copy = *Game_GetLevelRandom();
        const uint32_t word = Random_Next(&copy);
        const std::string expected = "changeweapon_0" + std::to_string((word & 3u) + 1u);
        player_->nChangeWeaponID = Id(next);
        Step();
        ASSERT_EQ(Action(), HPACTION_CHANGE);
        EXPECT_EQ(HumanPlayer_GetActionStats()->lastSound, expected);
        int guard = 0;
        while (Action() != HPACTION_READY && guard++ < 200) Step();
        EXPECT_EQ(HumanPlayer_GetHeldWeapon(player_), Weapon(next));
        // The request is used up once the new weapon is in the hand; -1 stands for no request.
        EXPECT_EQ(player_->nChangeWeaponID, -1);
        EXPECT_EQ(H()->isWeaponReady, 1);
    }
}

// A grenade held at the throw's hold point stays in the hand, cooking, until released.
TEST_F(PlayerActionTest, AGrenadeHeldPastThePinFreezesTheThrowAndCooks) {
    Give("WEAPON_ID_GRENADE", 1);
    Hold("WEAPON_ID_GRENADE");
    // The throw is entered directly, so the tick count starts here and reads 8 after the eight
    // steps below.
    StateRecord_SetState(&player_->Action, Task(), HPACTION_THROW);
    ASSERT_EQ(Action(), HPACTION_THROW);
    Steps(8, {{HPCHANNEL_FIRE, 1.0f}});
    EXPECT_EQ(player_->nGrenadeTickTime, 8);
    // The first-person model reaches its hold point.
    QTask* model = Task_Create(QTask_GetTypeID(), Task(), nullptr);
    // The record names the model's task and not the player's, which makes the handler signal the
    // weapon machine. The same trigger with the player's own task goes to the movement machine, as
    // the body trigger test shows.
    AnimTriggerFireRecord trigger{model, nullptr, HUMANANIM_TRIGGER_STOPANIMATION, nullptr};
    HumanPlayer_TriggerAnimTriggerHandler(nullptr, &trigger);
    EXPECT_NE(player_->Action.bStateSignal & HPASIGNAL_HOLD_POINT, 0);
    Step({{HPCHANNEL_FIRE, 1.0f}});
    // Taken after one held step with the signal set. That step and the 20 that follow make the
    // held time of 21.
    const int32_t frozen = HumanPlayer_GetWeaponAnimPosition(player_);
    Steps(20, {{HPCHANNEL_FIRE, 1.0f}});
    EXPECT_EQ(Action(), HPACTION_THROW);
    EXPECT_EQ(player_->nGrenadeHeldTime, 21);
    EXPECT_EQ(HumanPlayer_GetWeaponAnimPosition(player_), frozen);
    EXPECT_STRNE(HumanPlayer_GetActionStats()->lastSound, "grenade_throw");
    // The first step without fire plays the throw sound and clears the hold signal; the held time
    // keeps its 21. The animation position is compared only after one more step.
    Step();
    EXPECT_STREQ(HumanPlayer_GetActionStats()->lastSound, "grenade_throw");
    EXPECT_EQ(player_->Action.bStateSignal & HPASIGNAL_HOLD_POINT, 0);
    EXPECT_EQ(player_->nGrenadeHeldTime, 21);
    Step();
    EXPECT_GT(HumanPlayer_GetWeaponAnimPosition(player_), frozen);
    // The model's throw trigger makes the throw a shot of the grenade.
    trigger.key = HUMANANIM_TRIGGER_THROWGRENADE;
    HumanPlayer_TriggerAnimTriggerHandler(nullptr, &trigger);
    EXPECT_EQ(player_->isFire, 1);
    // The test created the model under the player's task and deletes it itself.
    Task_Delete(model);
}

TEST_F(PlayerActionTest, NoThrowWhileLying) {
    Give("WEAPON_ID_GRENADE", 1);
    Hold("WEAPON_ID_GRENADE");
    H()->ePose = 2;
    StateRecord_SetState(&player_->Action, Task(), HPACTION_THROW);
    // Checked without a step in between: the refusal happens while the state is being set, so the
    // machine never waits in the throw.
    EXPECT_EQ(Action(), HPACTION_READY);
}

// Recoil widens the spread by 0.4 of the sum of the two kick angles.
TEST_F(PlayerActionTest, RecoilAddsTwoFifthsOfTheKicks) {
    Give("WEAPON_ID_RIFLE", 1);
    Hold("WEAPON_ID_RIFLE");
    // Row one: 1.0 + 0.4 × (0.5 + 0.25) = 1.3. Row two shows that the sum is signed: 0.4 × (0.6 -
    // 0.4) = 0.08, where magnitudes would give 0.4.
    const struct {
        float alpha, gamma, before, after;
    } rows[] = {{0.5f, 0.25f, 1.0f, 1.3f}, {0.6f, -0.4f, 0.0f, 0.08f}, {0.0f, 0.0f, 2.0f, 2.0f}};
    for (const auto& row : rows) {
        WeaponHandler_SetKick(handler_, 5.0f, 0.3f, row.alpha, row.gamma);
        player_->vActualWeaponPrecision = row.before;
        HumanPlayer_ApplyRecoil(player_);
        EXPECT_NEAR(player_->vActualWeaponPrecision, row.after, 1e-6f);
        EXPECT_FLOAT_EQ(player_->vCrossHairDamping, 0.3f);
    }
}

TEST_F(PlayerActionTest, WeaponPrecisionIsTheSumOfBothSpreads) {
    player_->vActualWeaponPrecision = 1.5f;
    player_->vActualModifiedPrecision = 0.75f;
    // The precision starts at 0, so the 2.25 must have been written by the event's handler.
    WeaponPrecisionRequest request{0.0f, 1.0f};
    Task_SendEvent(Task(), WeaponGetPrecision_Event, &request);
    EXPECT_FLOAT_EQ(request.precision, 2.25f);
}

// The angle between two frames' forward (second) columns.
float PlayerActionTest_ForwardAngle(const Matrix33& a, const Matrix33& b) {
    // The matrix is stored row by row, so elements 1, 4 and 7 form the second column.
    const float dot = a.m[1] * b.m[1] + a.m[4] * b.m[4] + a.m[7] * b.m[7];
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN; the clamp prevents that.
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, dot)));
}

// After 60 still steps a shot goes exactly along the view; before, it spreads within the precision.
TEST_F(PlayerActionTest, AfterSixtyStillStepsAShotGoesExactlyAlongTheView) {
    Give("WEAPON_ID_RIFLE", 1);
    Hold("WEAPON_ID_RIFLE");
    Step({{HPCHANNEL_ALTERNATE_FIRE, 1.0f}});
    Step();
    ASSERT_LT(player_->nPerfectShotTimer, 60);
    Vec3d eye{};
    Matrix33 view{};
    // Both spreads are set again before every shot, so the total is 3 + 1 = 4 degrees however many
    // steps have passed. Only the still-step timer differs between the two batches.
    auto ask = [&]() {
        player_->vActualWeaponPrecision = 3.0f;
        player_->vActualModifiedPrecision = 1.0f;
        WeaponParentParameters q{};
        q.spread = 1;
        Task_SendEvent(Task(), WeaponGetParentParameters_Event, &q);
        Human_GetFirePoint(H(), &eye, &view);
        EXPECT_DOUBLE_EQ(q.position[2], eye.z);
        return PlayerActionTest_ForwardAngle(q.orientation, view);
    };
    float largest = 0.0f;
    // The largest of 20 shots is taken because a single random one may fall close to the view.
    for (int i = 0; i < 20; i++) largest = std::fmax(largest, ask());
    EXPECT_GT(largest, 0.0f);
    // The limit is 4 degrees in radians, about 0.0698, with a little room for rounding.
    EXPECT_LE(largest, 4.0f * 0.017453292f + 1e-5f);
    int guard = 0;
    while (player_->nPerfectShotTimer < 60 && guard++ < 100) Step();
    // At most 60 steps may be needed, so the timer has to advance in every still step.
    EXPECT_LE(guard, 60);
    for (int i = 0; i < 20; i++) EXPECT_EQ(ask(), 0.0f);
}

TEST_F(PlayerActionTest, BodyTriggersSetTheMovementSignals) {
    const struct {
        int32_t key;
        int32_t bit;
    } rows[] = {{HUMANANIM_TRIGGER_OPENDRAWER, 0x200000},
                {HUMANANIM_TRIGGER_CLOSEDRAWER, 0x400000},
                {HUMANANIM_TRIGGER_STOPANIMATION, 0x100000},
                {HUMANANIM_TRIGGER_THROWGRENADE, 0}};
    // The signals are cleared for each row, so a bit left by the previous trigger cannot pass for
    // this one's. The throw trigger is accepted on the body but sets nothing.
    for (const auto& row : rows) {
        H()->State.bStateSignal = 0;
        AnimTriggerFireRecord trigger{Task(), nullptr, row.key, nullptr};
        HumanPlayer_TriggerAnimTriggerHandler(nullptr, &trigger);
        EXPECT_EQ(H()->State.bStateSignal, row.bit) << row.key;
    }
}

TEST_F(PlayerActionTest, AnUnknownBodyTriggerIsFatal) {
    for (int32_t key : {2, 4, 5, 9, -1}) {
        AnimTriggerFireRecord trigger{Task(), nullptr, key, nullptr};
        // The message must carry the key's number, negative ones included, so that a bad animation
        // can be traced.
        const std::string needle = "Unknown animtrigger for humanplayer: " + std::to_string(key);
        EXPECT_FATAL(HumanPlayer_TriggerAnimTriggerHandler(nullptr, &trigger), needle.c_str());
    }
}

}  // namespace
