// The soldier type: registration and lists, creation values, the step's
// order, the channel-to-signal map, the kind tables, the eye, the
// seen-dead bits, load and saved-state handling, and the brain stand-in.
#include <cmath>
#include <set>
#include <string>

#include "core/serialize.h"
#include "script/serialize_load.h"
#include "soldier_test_support.h"
#include "weapons/weapontypeanim.h"

namespace {

using stest::SoldierTest;

// A test's own update handler: it holds a state without changing it.
void SoldierTypeTest_Hold(StateRecord*, QTask*) {}

// --- Registration ----------------------------------------------------------------------------
TEST_F(SoldierTest, TypeDerivesFromHumanWithItsConstantAndLists) {
    const uint16_t type = HumanSoldier_GetTypeID();
    // The checks below look things up by this id, so an unregistered type ends the test here.
    ASSERT_NE(type, QTASK_TYPE_UNDEFINED);
    EXPECT_STREQ(TaskType_GetName(type), "HumanSoldier");
    EXPECT_TRUE(TaskType_IsA(type, Human_GetTypeID()));
    EXPECT_EQ(htest::Constant("TASKTYPE_HUMANSOLDIER"), int32_t(type));
    EXPECT_TRUE(Human_IsHuman(Task()));
    EXPECT_TRUE(HumanSoldier_IsSoldier(Task()));
    EXPECT_FALSE(HumanSoldier_IsSoldier(level_));
    EXPECT_EQ(QTask_GetHandler(QTASK_EVENT_GETNEXTZ, type), nullptr);
    EXPECT_EQ(QTask_GetHandler(QTASK_EVENT_GETMATERIAL, type), nullptr);

    // The object-file list: the Human's, then the two published integers.
    ParamList* objects = nullptr;
    // The event's handler writes its list into the pointer passed as data. The pointer starts
    // null, so the assertion after it also catches an event that nobody answered.
    Task_SendEvent(Task(), Param_GetParameterListEvent(), &objects);
    ASSERT_NE(objects, nullptr);
    // "Team" stands for the Human's part, so finding it shows that the soldier adds to the
    // inherited list and does not replace it. Entries are found by their exact text: "Heirachy" is
    // the key as registered and must be spelled the same way here.
    for (const char* name : {"Team", "Bone Heirachy", "Stand Animation"}) {
        EXPECT_NE(ParamList_FindEntry(objects, name), nullptr) << name;
    }
    // The saved-state list: the Human's, then four more.
    ParamList* saved = nullptr;
    Task_SendEvent(Task(), Serialize_GetSerializeParameterListEvent(), &saved);
    ASSERT_NE(saved, nullptr);
    // "State" comes from the Human's list and the other four from the soldier's. An entry that
    // drops out of this list is no longer written to a saved game, and the two squad words and the
    // camera flag would be lost on a load.
    for (const char* name : {"State", "iStateLastUsedToSetMainAnimation", "abSeenDeadBySquadBitField0",
                             "abSeenDeadBySquadBitField1", "isSeenDeadByCamera"}) {
        EXPECT_NE(ParamList_FindEntry(saved, name), nullptr) << name;
    }
}

// Reads a new soldier before any step has run, because a step already changes some of these
// values: vMoveSpeedFactor is 0 here and 1 after the first delayed run.
TEST_F(SoldierTest, CreationSetsTheValuesOfTheRecordAndTheStateMachine) {
    HumanSoldier* s = MakeSoldier(8192.0, 0.0, 0.0);
    Human* h = &s->human;
    EXPECT_EQ(s->pWeaponLayerHandler, &HumanSoldier_WeaponIdle);
    EXPECT_EQ(s->nBodyAnimFlags, 0u);
    EXPECT_EQ(s->boneHeirachy, 1);
    EXPECT_EQ(s->standAnimation, -1);
    EXPECT_EQ(s->isWalkMode, 1);
    EXPECT_EQ(s->isRepeatAnimation, 0);
    EXPECT_FLOAT_EQ(s->vHeavyHitThreshold, 0.33f);
    EXPECT_EQ(s->vHitDamageSinceLoad, 0.0f);
    EXPECT_EQ(s->vMoveSpeedFactor, 0.0f);
    EXPECT_EQ(s->eDyingStage, 0);
    // The OR of the two words is 0 only if both are 0, so one check covers all 64 squad bits.
    EXPECT_EQ(s->abSeenDeadBySquadBitField0 | s->abSeenDeadBySquadBitField1, 0u);
    EXPECT_EQ(h->groundProbeStartOffset, 4096.0f);
    EXPECT_EQ(h->wallProbeExtraHeight, 0.0f);
    EXPECT_EQ(h->isObjectCollision, 0);
    ASSERT_NE(h->pWeaponHandler, nullptr);
    EXPECT_NE(h->pWeaponHandler->unlimitedAmmo, 0);
    EXPECT_EQ(h->pAnimKindTable, HumanSoldier_GetKindSlotTable());
    // The state machine reaches the channel reader through this pointer. The channel tests below
    // call the same function directly to see its result without a whole step.
    EXPECT_EQ(h->State.signal, &HumanSoldier_ReadChannels);
    EXPECT_EQ(h->State.nStatePreviousState, -1);
    EXPECT_EQ(h->State.nStateSequence, 1);
    EXPECT_EQ(h->State.nStateCompletedSequence, -1);
    EXPECT_EQ(h->State.bStateSignal, 0);
    // The brain child found its body.
    HumanAI* brain = HumanAI_FromTask(h->pHumanAI);
    // The fields below are read through this pointer, so a missing brain has to end the test
    // first.
    ASSERT_NE(brain, nullptr);
    EXPECT_EQ(brain->human, &h->bone.model.base.obj.task);
    EXPECT_EQ(brain->nGrenadeWeaponID, -1);
    EXPECT_EQ(brain->eAIType, HUMANAI_TYPE_C1_NORMAL_SOLDIER);
}

// Creation only puts the enter handler of kind 0 in place. The first update runs it, and it
// installs the handler that carries on the state, so the pointer differs afterwards although the
// kind is still 0. Until then no animation kind has been chosen and nMainAnimKind is -1.
TEST_F(SoldierTest, ANewSoldierEntersKindZeroAtItsFirstUpdateNotAtCreation) {
    Human* h = H();
    EXPECT_EQ(Kind(), 0);
    // At creation the current handler is kind 0's enter handler, not yet run.
    EXPECT_EQ(h->State.handler, HumanSoldier_GetEnterTable()[0]);
    EXPECT_EQ(h->anim.nMainAnimKind, -1);
    Step();
    EXPECT_EQ(Kind(), 0);
    EXPECT_NE(h->State.handler, HumanSoldier_GetEnterTable()[0]);
    EXPECT_EQ(h->ePose, 0);
    // Standing on the floor: the ground probe's bit is carried into the next word.
    Step();
    // Bit 0x2 needs two steps: the first step's probe sets it, and the second step's channel
    // reading keeps it as one of the carried bits.
    EXPECT_NE(Signals() & 0x2u, 0u);
    EXPECT_NEAR(h->bone.model.base.obj.position.z, 0.0, 0.01);
}

// --- The delayed run ---------------------------------------------------------------------------
TEST_F(SoldierTest, EveryDelayedRunResetsTheSpeedFactorAndSetsVisibilityByPose) {
    Step();
    // The factor was 0 at creation, so 1 here is already the work of the first delayed run.
    EXPECT_EQ(soldier_->vMoveSpeedFactor, 1.0f);
    const struct {
        int32_t pose;
        float visibility;
    } cases[] = {{0, 1.0f}, {1, 0.8f}, {2, 0.6f}};
    for (const auto& c : cases) {
        // Pose and factor are written by hand, then a handler that does nothing takes the place of
        // the body state. Otherwise the state could set either one during the step, and the values
        // read afterwards would not show what the delayed run did. The 3.0 differs from the
        // expected 1.0, so a factor that was merely left alone fails.
        H()->ePose = c.pose;
        soldier_->vMoveSpeedFactor = 3.0f;
        StateRecord_SetHandler(&H()->State, SoldierTypeTest_Hold);
        Step();
        EXPECT_FLOAT_EQ(H()->vVisibilityFactor, c.visibility) << c.pose;
        EXPECT_EQ(soldier_->vMoveSpeedFactor, 1.0f) << c.pose;
    }
}

// --- Channels -------------------------------------------------------------------------------------
TEST_F(SoldierTest, ChannelsSetTheirSignalBitsWhenNotZero) {
    // Channels 23, 27 and 31 are left out because they do more than set a bit; they have tests of
    // their own below. Channel and bit numbers follow no formula, so a new channel needs its own
    // row: channel 8 gives bit 11 (0x800), but channel 24 gives bit 13 (0x2000).
    const struct {
        int channel;
        uint32_t bit;
    } map[] = {{2, 0x20},       {3, 0x40},       {4, 0x80},        {5, 0x100},       {6, 0x200},
               {8, 0x800},      {24, 0x2000},    {25, 0x100000},   {26, 0x200000},   {29, 0x800000},
               {30, 0x1000000}, {32, 0x2000000}, {33, 0x4000000},  {34, 0x20000000}, {35, 0x80000},
               {36, 0x40000000}, {37, 0x80000000u}};
    for (const auto& m : map) {
        // The rule is "not equal to zero", not "greater than zero": -1.0 sets the bit, while -0.0
        // compares equal to 0.0 and does not.
        for (float value : {0.5f, -1.0f, -0.0f, 0.0f}) {
            H()->avChannel[m.channel] = value;
            // Calling the reader directly skips the brain, which would otherwise send its own
            // channels over the value just written.
            HumanSoldier_ReadChannels(&H()->State, Task());
            const bool set = value != 0.0f;
            EXPECT_EQ((Signals() & m.bit) != 0, set) << m.channel << " " << value;
            H()->avChannel[m.channel] = 0.0f;
        }
    }
}

TEST_F(SoldierTest, TheSignalWordKeepsOnlyTheCarriedBits) {
    // Walk mode has its own bit, 0x40000, which is built afresh from isWalkMode at each reading.
    // It is switched off here so that only carried bits remain.
    soldier_->isWalkMode = 0;
    // With all 32 bits set beforehand, what survives is exactly the carry mask: 0xE for bits 1 to
    // 3, 0x3C000 for bits 14 to 17 and 0x18000000 for bits 27 and 28, together 0x1803C00E.
    H()->State.bStateSignal = -1;
    HumanSoldier_ReadChannels(&H()->State, Task());
    // Bits 1, 2, 3, 14, 15, 16, 17, 27 and 28 are kept; bit 0 may come from the animation.
    EXPECT_EQ(Signals() & ~0x1u, 0x1803C00Eu);
    // The opposite case: nothing to carry and no channel set, so walk mode's bit 18 is the only
    // one that may appear.
    H()->State.bStateSignal = 0;
    soldier_->isWalkMode = 1;
    HumanSoldier_ReadChannels(&H()->State, Task());
    EXPECT_EQ(Signals() & ~0x1u, 0x40000u);
}

// NaN compares unequal to zero, so without this cleaning it would count as a set channel and raise
// its signal bit, and an infinite turn rate would reach the heading.
TEST_F(SoldierTest, NonFiniteChannelsReadAsZero) {
    const float nan = std::nanf("");
    Step({{2, nan}, {4, INFINITY}, {0, -INFINITY}});
    EXPECT_EQ(H()->avChannel[2], 0.0f);
    EXPECT_EQ(H()->avChannel[4], 0.0f);
    EXPECT_EQ(H()->avChannel[0], 0.0f);
    // 0xA0 is 0x20 and 0x80 together, the bits of channels 2 and 4.
    EXPECT_EQ(Signals() & 0xA0u, 0u);
}

TEST_F(SoldierTest, AHugeTurnRateIsHeldToHalfATurnAStep) {
    Step();
    // These rates are finite, so the rule that zeroes NaN and infinity does not catch them; the
    // limit of 1.0 either way must. 40.0 becomes 1.0 and -3.0e38 becomes -1.0, written back into
    // the channel itself. The heading and its matrix must then still be finite.
    for (float rate : {3.0e38f, -3.0e38f, 40.0f}) {
        Step({{0, rate}});
        EXPECT_EQ(H()->avChannel[0], rate > 0.0f ? 1.0f : -1.0f) << rate;
        EXPECT_TRUE(std::isfinite(H()->vGamma)) << rate;
        EXPECT_TRUE(std::isfinite(H()->bone.model.orientation.m[0])) << rate;
    }
    // A rate inside the limit passes through unchanged.
    Step({{0, 0.25f}});
    EXPECT_EQ(H()->avChannel[0], 0.25f);
}

TEST_F(SoldierTest, ChannelTwentySevenActivatesTheLevelIdOnceAndIsConsumed) {
    Step();
    // The fraction is cut off, not rounded: 7.6 names level id 7. The channel is set back to 0
    // once read, and bit 22 (0x400000) is not a carried bit, so the following step no longer shows
    // the request.
    Step({{27, 7.6f}});
    EXPECT_EQ(soldier_->nActivateTargetID, 7);
    EXPECT_EQ(H()->avChannel[27], 0.0f);
    EXPECT_NE(Signals() & 0x400000u, 0u);
    Step();
    EXPECT_EQ(Signals() & 0x400000u, 0u);
}

TEST_F(SoldierTest, AtAStationaryGunChannelTwentySevenOnlySetsItsBit) {
    Step();
    // The 3 is a marker: if channel 27 were handled in the ordinary way it would be replaced by 7.
    soldier_->nActivateTargetID = 3;
    H()->State.nStateState = SOLDIERKIND_STATIONARY_GUN;
    // The kind is set by hand without entering the state, and the hold handler keeps the gun's own
    // update from running. With no gun attached, that state would send the soldier back to
    // standing.
    StateRecord_SetHandler(&H()->State, SoldierTypeTest_Hold);
    Step({{27, 7.6f}});
    EXPECT_NE(Signals() & 0x400000u, 0u);
    EXPECT_EQ(soldier_->nActivateTargetID, 3);
    EXPECT_FLOAT_EQ(H()->avChannel[27], 7.6f);
}

TEST_F(SoldierTest, ChannelTwentySevenOutOfRangeDoesNothing) {
    Step();
    soldier_->nActivateTargetID = 3;
    // Valid ids run from 0 to 4095. The range has to be checked on the float, before the
    // conversion, because converting a value such as 1.0e30 to an integer is undefined. A refused
    // value is still consumed: the channel goes back to 0, but no bit is set and the old id stays.
    for (float value : {-1.0f, 4096.0f, 1.0e30f, -1.0e30f}) {
        Step({{27, value}});
        EXPECT_EQ(soldier_->nActivateTargetID, 3) << value;
        EXPECT_EQ(Signals() & 0x400000u, 0u) << value;
        EXPECT_EQ(H()->avChannel[27], 0.0f) << value;
    }
    // The upper edge: 4095.9 is below 4096 and is cut to 4095, so it is still accepted.
    Step({{27, 4095.9f}});
    EXPECT_EQ(soldier_->nActivateTargetID, 4095);
}

TEST_F(SoldierTest, ChannelThirtyOneDrawsTheWeaponItNamesAndIgnoresOthers) {
    // The rifle is in hand and the pistol only carried, so a refused value must leave the rifle
    // and a valid one must move to the pistol.
    Arm("WEAPON_ID_RIFLE");
    WeaponHandler_GiveWeapon(H()->pWeaponHandler, "WEAPON_ID_PISTOL", 1);
    WeaponType* rifle = WeaponType_GetFromIDText("WEAPON_ID_RIFLE");
    WeaponType* pistol = WeaponType_GetFromIDText("WEAPON_ID_PISTOL");
    ASSERT_NE(rifle, nullptr);
    ASSERT_NE(pistol, nullptr);
    for (float value : {-3.0f, 1000.0f, 1.0e30f}) {
        Step({{31, value}});
        // A change of weapon may still be under way, so the weapon asked for counts first and the
        // active one only when none is asked for.
        const WeaponItem* wanted = H()->pWeaponHandler->wanted != nullptr ? H()->pWeaponHandler->wanted
                                                                          : H()->pWeaponHandler->active;
        ASSERT_NE(wanted, nullptr);
        EXPECT_EQ(wanted->weapon, rifle) << value;
    }
    // The added 0.25 shows that the id is read with its fraction dropped, as on channel 27.
    const float pistolId = float(htest::Constant("WEAPON_ID_PISTOL")) + 0.25f;
    Steps(3, {{31, pistolId}});
    const WeaponItem* wanted =
        H()->pWeaponHandler->wanted != nullptr ? H()->pWeaponHandler->wanted : H()->pWeaponHandler->active;
    ASSERT_NE(wanted, nullptr);
    EXPECT_EQ(wanted->weapon, pistol);
}

TEST_F(SoldierTest, ChannelTwentyThreeHeldTogglesWalkModeEveryStep) {
    ASSERT_EQ(soldier_->isWalkMode, 1);
    // The toggle acts per step, not per press: walk mode starts at 1, and three steps with the
    // channel held give 0, 1, 0. A brain that wants a single change must send the channel for one
    // step only.
    const uint8_t expected[] = {0, 1, 0};
    for (uint8_t e : expected) {
        Step({{23, 1.0f}});
        EXPECT_EQ(soldier_->isWalkMode, e);
    }
    // With the channel at 0 the mode keeps its last value, and its signal bit follows it.
    Step();
    EXPECT_EQ(soldier_->isWalkMode, 0);
    EXPECT_EQ(Signals() & 0x40000u, 0u);
}

TEST_F(SoldierTest, LockedChannelsKeepBothVectorsAndTheOldChannelsAct) {
    Step({{25, 1.0f}, {2, 0.5f}});
    // The 0.75 is planted in the previous-step vector. An ordinary step copies the current
    // channels over it, so finding it afterwards proves that the copy was held back too.
    H()->avLastChannel[5] = 0.75f;
    H()->isLockChannel = 1;
    // The brain sends channel 4, but the lock keeps it out. The signals are still worked out from
    // the kept values, so channel 2 goes on raising 0x20 while 0x80 for channel 4 never appears.
    Step({{4, 1.0f}});
    EXPECT_EQ(H()->avChannel[25], 1.0f);
    EXPECT_EQ(H()->avChannel[2], 0.5f);
    EXPECT_EQ(H()->avChannel[4], 0.0f);
    EXPECT_EQ(H()->avLastChannel[5], 0.75f);
    EXPECT_NE(Signals() & 0x20u, 0u);
    EXPECT_EQ(Signals() & 0x80u, 0u);
}

TEST_F(SoldierTest, TheHitRequestIsSeenByOneUpdateOnly) {
    Step();
    StateRecord_SetHandler(&H()->State, SoldierTypeTest_Hold);
    // Bits 16 and 17 are both in the carry mask, so reading the channels alone keeps them. Over a
    // whole step only bit 16 goes: it is cleared once the state's update has had its chance to see
    // it, which keeps one hit from being handled twice.
    H()->State.bStateSignal |= int32_t(0x10000 | 0x20000);
    HumanSoldier_ReadChannels(&H()->State, Task());
    EXPECT_NE(Signals() & 0x10000u, 0u);
    Step();
    EXPECT_EQ(Signals() & 0x10000u, 0u);
    EXPECT_NE(Signals() & 0x20000u, 0u);
}

// --- Kind tables ----------------------------------------------------------------------------------
// The slot name each kind plays, in kind order.
const char* const soldiertype_slotNames[SOLDIER_KIND_COUNT] = {
    "stand", "stand_turn_mp_shuffle", "stand_lowerbody", "stand_run_panick", "stand_run_fwd_full",
    "stand_run_forward", "stand_walk_forward", "civilian_walk", "stand_roll_left_to_kneel",
    "stand_roll_right_to_kneel", "fire", "reload", "stand_throw_grenade", "stand_lowthrow_grenade",
    "stand_close_combat", "tense", "weaponraise", "fire", "fire", "stand_to_kneel", "kneel_to_stand", "stand_to_flat",
    "lieflat_to_stand", "stand_run_forward", "stand_run_left", "stand_run_right", "stand_run_backward", "kneel",
    "kneel_lowerbody", "kneel_run_backward", "kneel_roll_left_to_kneel", "kneel_roll_right_to_kneel", "kneel_fire",
    "kneel_reload", "kneel_fire", "kneel_to_flat", "lieflat", "lieflat_fire", "lieflat_reload", "stand",
    "tba_silent_kill_guard", "tense_hit_stomach", "lieflat_hit", "lieflat_die_headshot", "lieflat_die_headshot",
    "lieflat_die_normal", "lieflat_die_normal", "lieflat_die_front_explosion", "kneel_die_front_explosion",
    "kneel_die_headshot", "kneel_die_normal1", "kneel_die_normal2", "kneel_die_normal3", "kneel_die_normal4",
    "kneel_die_normal1", "kneel_die_normal2", "kneel_die_normal1", "kneel_die_normal2", "kneel_die_normal3",
    "kneel_die_normal4", "kneel_die_normal1", "kneel_die_normal2", "kneel_die_front_explosion", "stand",
    "stand_die_flying", "stand_die_headshot", "stand_die_headshot1", "stand_die_headshot2", "stand_die_backshot",
    "stand_die_backshot1", "stand_die_backshot2", "stand_die_normal", "stand_die_normal1", "stand_die_normal2",
    "stand_die_normal3", "stand_die_normal4", "stand_die_normal5", "stand_die_normal7", "stand_die_normal8",
    "stand_die_normal6", "stand_die_front_explosion", "stand_die_front_explosion", "stand_die_back_explosion",
    "stand_die_back_explosion", "stand", "stand_fire_stationarygun", "stand", "tense_hit_right_leg",
    "tense_hit_right_arm", "tense_hit_left_leg", "tense_hit_left_arm", "tense_hit_stomach", "running_jump",
    "crouch_jump", "tense_hit_stomach", "pick_lock", "tba_filing_search", "stand", "none", "hack_computer",
    "press_alarm", "lieflat", "tense", "tense_lowerbody", "stand_bugged_by_fly", "stand_clean_weapon", "stand_sneze",
    "stand_wipe_nose", "stand_streatch_neck", "stand_scratch_ass", "stand_clean_weapon", "stand_brush_pants",
    "stand_loose", "stand_inspect_weapon", "stand_study_ground", "tense_hit_torso", "tense_hit_torso1",
    "tense_hit_torso2", "tense_hit_left_leg1", "tense_hit_left_leg2", "tense_hit_left_leg2", "tense_hit_right_leg1",
    "tense_hit_right_leg2", "tense_hit_right_leg3", "tense_hit_left_arm1", "tense_hit_left_arm2",
    "tense_hit_left_arm3", "tense_hit_right_arm1", "tense_hit_right_arm2", "tense_hit_right_arm3", "tense_hit_torso",
    "tense_hit_torso1", "tense_hit_torso2", "tense_hit_left_leg1", "tense_hit_left_leg2", "tense_hit_left_leg2",
    "tense_hit_right_leg1", "tense_hit_right_leg2", "tense_hit_right_leg3", "tense_hit_left_arm1",
    "tense_hit_left_arm2", "tense_hit_left_arm3", "tense_hit_right_arm1", "tense_hit_right_arm2",
    "tense_hit_right_arm3", "kneel_hit_left_leg", "kneel_hit_left_leg1", "kneel_hit_left_leg2", "kneel_hit_left_leg3",
    "kneel_hit_right_leg", "kneel_hit_right_leg1", "kneel_hit_right_leg2", "kneel_hit_right_leg3"};

// The slot list above is indexed by kind. A list longer than SOLDIER_KIND_COUNT does not compile,
// and a shorter one leaves null entries that fail the comparison here, so a kind added to the enum
// must get its name at the same position.
TEST_F(SoldierTest, EveryKindPlaysTheSlotOfItsAnimationName) {
    for (int32_t kind = 0; kind < SOLDIER_KIND_COUNT; kind++) {
        const int32_t slot = HumanSoldier_GetKindSlot(kind);
        const char* name = WeaponTypeAnim_GetName(slot);
        ASSERT_NE(name, nullptr) << kind;
        EXPECT_STREQ(name, soldiertype_slotNames[kind]) << "kind " << kind << " slot " << slot;
    }
    // Slots that the table names twice are told apart by number.
    const struct {
        int32_t kind, slot;
    } numbered[] = {{10, 78}, {17, 78}, {32, 110}, {34, 110}, {41, 143}, {91, 143}, {94, 163}, {39, 0},
                    {63, 0},  {84, 0},  {86, 0},   {97, 56},  {101, 120}, {36, 120}, {102, 60}, {15, 60}};
    // Comparing names cannot tell such slots apart: kinds 41, 91 and 94 all play
    // "tense_hit_stomach", yet the first two use slot 143 and the last uses slot 163.
    for (const auto& n : numbered) EXPECT_EQ(HumanSoldier_GetKindSlot(n.kind), n.slot) << n.kind;
}

TEST_F(SoldierTest, ExactlyTheBodyStatesHaveEnterHandlersAndNoKindHasALeaveHandler) {
    // Kinds missing from this set, such as 10, 11, 15 and 16, have no enter handler: the weapon
    // layer plays them on the upper body while the soldier stays in another body state.
    std::set<int32_t> states = {0, 1, 3, 5, 6, 8, 9, 12, 14, 84, 85, 86, 100, 101, 102};
    for (int32_t k = 19; k <= 27; k++) states.insert(k);
    for (int32_t k = 29; k <= 31; k++) states.insert(k);
    for (int32_t k = 35; k <= 83; k++) states.insert(k);
    const StateRecordFn* enter = HumanSoldier_GetEnterTable();
    const StateRecordFn* leave = HumanSoldier_GetLeaveTable();
    for (int32_t kind = 0; kind < SOLDIER_KIND_COUNT; kind++) {
        // The comparison works both ways: a listed kind without a handler fails, and so does a
        // handler on a kind that is not listed.
        EXPECT_EQ(enter[kind] != nullptr, states.count(kind) == 1) << kind;
        EXPECT_EQ(leave[kind], nullptr) << kind;
    }
    // Kinds 0 and 102 share their entry.
    EXPECT_EQ(enter[0], enter[102]);
}

TEST_F(SoldierTest, TheFireDetectorAllowsFourStepsBetweenChanges) {
    const StateSequence* sequence = HumanSoldier_GetSequenceTable();
    // The loop below reads four entries, so the count must hold first.
    ASSERT_EQ(sequence->stepCount, 4);
    // Each entry is mode, window, mask. The mask 0x200 is the bit that channel 6 sets, so the
    // whole sequence watches one signal. The mode alternates 1, 0, 1, 0, and only the first entry
    // has no window.
    const StateSequenceStep expected[4] = {{1, 0, 0x200}, {0, 4, 0x200}, {1, 4, 0x200}, {0, 4, 0x200}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(sequence->steps[i].mode, expected[i].mode) << i;
        EXPECT_EQ(sequence->steps[i].window, expected[i].window) << i;
        EXPECT_EQ(sequence->steps[i].mask, expected[i].mask) << i;
    }
}

// --- Eye -----------------------------------------------------------------------------------------
TEST_F(SoldierTest, TheEyeFollowsThePostureAndTheHeading) {
    // With 4096 units to the metre, the standing eye is 1.65 m up, the kneeling one 1.2 m up and
    // 0.1 m to the side, the lying one 0.3 m up and 2 m ahead. A change of posture uses the
    // posture it starts from: kind 21, standing to lying, has the standing eye, and kind 22, lying
    // to standing, has the lying one.
    const struct {
        int32_t kind;
        Vec3 local;
    } cases[] = {{0, {0.0f, 0.0f, 6758.4f}},      {5, {0.0f, 0.0f, 6758.4f}},      {20, {-409.6f, 0.0f, 4915.2f}},
                 {27, {-409.6f, 0.0f, 4915.2f}},  {32, {-409.6f, 0.0f, 4915.2f}},  {35, {-409.6f, 0.0f, 4915.2f}},
                 {22, {0.0f, 8192.0f, 1228.8f}},  {36, {0.0f, 8192.0f, 1228.8f}},  {37, {0.0f, 8192.0f, 1228.8f}},
                 {38, {0.0f, 8192.0f, 1228.8f}},  {21, {0.0f, 0.0f, 6758.4f}},     {39, {0.0f, 0.0f, 6758.4f}},
                 {101, {0.0f, 0.0f, 6758.4f}}};
    // At heading 0 the local and world axes agree, so swapped axes or a wrong turn direction could
    // go unnoticed; the second heading brings them out.
    for (float gamma : {0.0f, 1.2f}) {
        HumanSoldier* s = MakeSoldier(4096.0, -8192.0, 409.6, gamma);
        const Matrix33& m = s->human.bone.model.orientation;
        for (const auto& c : cases) {
            // Only the kind number is changed and no step is run, so the offset has to follow from
            // the kind and the orientation alone.
            s->human.State.nStateState = c.kind;
            Vec3 local{};
            Vec3d world{};
            HumanSoldier_GetEyeOffset(s, &world, &local);
            EXPECT_FLOAT_EQ(local.x, c.local.x) << c.kind;
            EXPECT_FLOAT_EQ(local.y, c.local.y) << c.kind;
            EXPECT_FLOAT_EQ(local.z, c.local.z) << c.kind;
            // The forward axis is the orientation's second column.
            const double fx = m.m[1], fy = m.m[4];
            // The local offset is turned by the heading and added to the soldier's position, while
            // the height is added as it is. Kneeling at heading 0, the eye is at x 4096 - 409.6 =
            // 3686.4, y -8192 and z 409.6 + 4915.2 = 5324.8.
            EXPECT_NEAR(world.x, 4096.0 + c.local.y * fx + c.local.x * m.m[0], 0.01) << c.kind;
            EXPECT_NEAR(world.y, -8192.0 + c.local.y * fy + c.local.x * m.m[3], 0.01) << c.kind;
            EXPECT_NEAR(world.z, 409.6 + c.local.z, 0.01) << c.kind;
        }
        // Lying fire: 2 m ahead along the heading, 0.3 m up.
        s->human.State.nStateState = 37;
        Vec3d eye{};
        // The local offset is an optional result: null is passed when only the world position is
        // wanted.
        HumanSoldier_GetEyeOffset(s, &eye, nullptr);
        EXPECT_NEAR(std::hypot(eye.x - 4096.0, eye.y + 8192.0), 8192.0, 0.01);
        EXPECT_NEAR(eye.z - 409.6, 1228.8, 0.01);
        // Both headings use the same spot, so the first soldier has to go before the next one is
        // made there.
        Task_Delete(&s->human.bone.model.base.obj.task);
    }
}

TEST_F(SoldierTest, TheBrainKeepsTheEyeOfItsBodyEachStep) {
    Step();
    Vec3d eye{};
    HumanSoldier_GetEyeOffset(soldier_, &eye, nullptr);
    // The answer to the weapon's request for a firing position starts from the brain's copy of the
    // eye, so a copy that was not renewed would fire from where the soldier used to be.
    EXPECT_NEAR(brain_->tEyePosition.z, eye.z, 0.01);
    EXPECT_NEAR(brain_->tEyePosition.z - H()->bone.model.base.obj.position.z, 6758.4, 0.01);
}

// --- Seen-dead bits ------------------------------------------------------------------------------
TEST_F(SoldierTest, SeenDeadBitsBySquad) {
    // Squads 0 to 31 use the first word and 32 to 63 the second, with the bit being the squad
    // modulo 32: squad 63 is bit 31 of the second word. Numbers outside 0 to 63 have no bit, so
    // setting them changes nothing and asking for them gives false.
    const struct {
        int32_t squad;
        uint32_t word0, word1;
    } cases[] = {{0, 0x1u, 0}, {31, 0x80000000u, 0}, {32, 0, 0x1u}, {63, 0, 0x80000000u}, {64, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        soldier_->abSeenDeadBySquadBitField0 = soldier_->abSeenDeadBySquadBitField1 = 0;
        EXPECT_FALSE(HumanSoldier_IsSeenDeadBySquad(soldier_, c.squad)) << c.squad;
        HumanSoldier_SetSeenDeadBySquad(soldier_, c.squad);
        EXPECT_EQ(soldier_->abSeenDeadBySquadBitField0, c.word0) << c.squad;
        EXPECT_EQ(soldier_->abSeenDeadBySquadBitField1, c.word1) << c.squad;
        EXPECT_EQ(HumanSoldier_IsSeenDeadBySquad(soldier_, c.squad), c.word0 != 0 || c.word1 != 0) << c.squad;
    }
    // With the whole second word set, squad 64 would read as seen if its number were wrapped round
    // to a valid bit. The range check has to refuse it.
    soldier_->abSeenDeadBySquadBitField1 = 0xFFFFFFFFu;
    EXPECT_FALSE(HumanSoldier_IsSeenDeadBySquad(soldier_, 64));
}

// --- Load and saved states -----------------------------------------------------------------------
TEST_F(SoldierTest, AfterALoadASoldierWithABrainTakesTheHitTableOfItsType) {
    // The table is shared by the whole program, so it is copied here and put back at the end;
    // other tests would otherwise see the changed multipliers.
    const HumanHitTable saved = SoldierHitTable[2];
    // Each body part gets a different value, for example 0.8 for part 3, so a multiplier taken
    // from the wrong row shows up.
    for (int p = 0; p < HUMANBODYPART_COUNT; p++) SoldierHitTable[2].rows[p].multiplier = 0.5f + float(p) * 0.1f;
    // The type is given as text. It reaches eAIType only through the update event sent next, and
    // that number picks the hit table after the load.
    std::snprintf(brain_->aiTypeText, sizeof(brain_->aiTypeText), "%s", "HUMANAI_TYPE_C2_NORMAL_SOLDIER");
    Task_SendEvent(&brain_->task, Param_GetUpdateInternalDataEvent(), nullptr);
    ASSERT_EQ(brain_->eAIType, 2);
    // The damage block is filled with leftovers that the after-load event must clear: the maximum
    // goes back to 1, the damage to 0 and the last hit part to -1.
    H()->damage.maxDamage = 7.0f;
    H()->damage.damage = 0.4f;
    H()->damage.parts[3].damage = 0.2f;
    H()->damage.lastHitBodyPart = 5;
    Task_SendEventNoArg(Task(), QTask_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_EQ(H()->damage.maxDamage, 1.0f);
    EXPECT_EQ(H()->damage.hitTable, &SoldierHitTable[2]);
    EXPECT_EQ(H()->damage.damage, 0.0f);
    EXPECT_EQ(H()->damage.lastHitBodyPart, -1);
    for (int p = 0; p < HUMANBODYPART_COUNT; p++) {
        EXPECT_EQ(H()->damage.parts[p].damage, 0.0f) << p;
        // Besides the pointer to the table, each part holds its own copy of the multiplier, and
        // both must come from the new type.
        EXPECT_FLOAT_EQ(H()->damage.parts[p].multiplier, 0.5f + float(p) * 0.1f) << p;
    }
    SoldierHitTable[2] = saved;
}

TEST_F(SoldierTest, WithoutABrainTheDamageBlockIsLeftAsItWas) {
    Task_Delete(&brain_->task);
    // The deleted brain cleared the soldier's own link to it. The test's pointer is cleared by
    // hand so that nothing uses it afterwards.
    brain_ = nullptr;
    EXPECT_EQ(H()->pHumanAI, nullptr);
    // The 7.0 must survive, because without a brain there is no type to choose a hit table by and
    // the reset is skipped.
    H()->damage.maxDamage = 7.0f;
    Task_SendEventNoArg(Task(), QTask_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_EQ(H()->damage.maxDamage, 7.0f);
    // It stands with its channels at 0.
    Steps(3);
    EXPECT_EQ(Kind(), 0);
}

TEST_F(SoldierTest, ALivingSoldierOfTeamOneLeavesTheDeadBodiesAfterALoad) {
    QTaskList* dead = HumanSoldier_GetDeadBodies();
    ASSERT_NE(dead, nullptr);
    // The living soldier is put on the list by hand, as a wrong leftover that the after-load event
    // has to remove.
    QTaskList_AddUnique(dead, Task());
    Task_SendEventNoArg(Task(), QTask_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_FALSE(QTaskList_Find(dead, Task(), nullptr));
    // A dead soldier stays; a deleted one leaves.
    H()->isDead = 1;
    QTaskList_AddUnique(dead, Task());
    Task_SendEventNoArg(Task(), QTask_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_TRUE(QTaskList_Find(dead, Task(), nullptr));
    Task_Delete(Task());
    soldier_ = nullptr;
    // Deleting the soldier must also take it off the list, or the list would keep a pointer to
    // freed memory.
    EXPECT_EQ(dead->count, 0);
}

TEST_F(SoldierTest, ASavedLivingSoldierStandsAgainWithAFreshWeaponLayer) {
    Arm();
    Steps(2);
    // Only the angle is changed, not the orientation matrix. The 0.7 found in the matrix at the
    // end can therefore only come from the load, which rebuilds it.
    H()->vGamma = 0.7f;
    // Bits 0 and 31 of the second word mark squads 32 and 63. The top bit also checks that the
    // full 32-bit value survives being written and read.
    soldier_->abSeenDeadBySquadBitField1 = 0x80000001u;
    soldier_->isSeenDeadByCamera = 1;
    const std::string file = (htest::GameDir() / "soldier_state.qsc").string();
    ASSERT_EQ(Serialize_Serialize(file.c_str(), level_), 1);
    // After the save, two kinds of change are made. The seen-dead word and the camera flag are
    // wiped, and the file must bring them back. The values after them are set as if in the middle
    // of a fight, and the load must reset them, since the weapon layer and the body state start
    // afresh.
    soldier_->abSeenDeadBySquadBitField1 = 0;
    soldier_->isSeenDeadByCamera = 0;
    soldier_->nBodyAnimFlags = 1;
    soldier_->vHitDamageSinceLoad = 0.5f;
    soldier_->pWeaponLayerHandler = HumanSoldier_WeaponFire;
    H()->pWeaponHandler->firingState = 1;
    H()->State.nStateState = 27;
    Serialize_DeSerialize(file.c_str(), level_);
    EXPECT_EQ(soldier_->abSeenDeadBySquadBitField1, 0x80000001u);
    EXPECT_EQ(soldier_->isSeenDeadByCamera, 1);
    EXPECT_EQ(soldier_->nBodyAnimFlags, 0u);
    EXPECT_EQ(soldier_->vHitDamageSinceLoad, 0.0f);
    EXPECT_EQ(soldier_->pWeaponLayerHandler, &HumanSoldier_WeaponIdle);
    EXPECT_EQ(H()->pWeaponHandler->firingState, 0);
    EXPECT_EQ(soldier_->eDyingStage, 0);
    EXPECT_EQ(Kind(), 0);
    EXPECT_EQ(H()->isRotateUpperBody, 1);
    EXPECT_EQ(H()->isLockOrientation, 0);
    // The heading is rebuilt from vGamma.
    const Matrix33& m = H()->bone.model.orientation;
    // For a heading a, m[0] is its cosine and m[3] its sine, so atan2 gives the angle back.
    EXPECT_NEAR(std::atan2(m.m[3], m.m[0]), 0.7, 1e-4);
}

TEST_F(SoldierTest, ASavedDeadSoldierLiesDeadAgain) {
    Steps(2);
    // The soldier is marked dead without playing a death, and no step follows the load, so the
    // final dying stage must be set by the load itself.
    H()->isDead = 1;
    H()->damage.damage = 1.0f;
    const std::string file = (htest::GameDir() / "soldier_dead.qsc").string();
    ASSERT_EQ(Serialize_Serialize(file.c_str(), level_), 1);
    Serialize_DeSerialize(file.c_str(), level_);
    EXPECT_EQ(soldier_->eDyingStage, 2);
    // The brain has to learn of the death as well, because a brain that is not marked dead goes on
    // playing voices.
    EXPECT_EQ(brain_->isDead, 1);
    EXPECT_EQ(H()->isBodySettled, 1);
    EXPECT_EQ(H()->isBloodPoolPlaced, 1);
    EXPECT_EQ(H()->isLockOrientation, 1);
    EXPECT_EQ(H()->isRotateUpperBody, 0);
}

// --- The brain stand-in ------------------------------------------------------------------------
TEST_F(SoldierTest, TheBrainStandInSendsWhatItWasGivenOnceAndNamesItsType) {
    float channels[HUMANAI_CHANNELS] = {};
    channels[2] = 1.0f;
    HumanAI_SetChannels(brain_, channels);
    RunStep();
    EXPECT_EQ(H()->avChannel[2], 1.0f);
    // The brain clears its channels after sending them, so a request lasts one step unless it is
    // given again. The soldier keeps the sent value for one more step in avLastChannel.
    EXPECT_EQ(brain_->avChannel[2], 0.0f);
    RunStep();
    EXPECT_EQ(H()->avChannel[2], 0.0f);
    EXPECT_EQ(H()->avLastChannel[2], 1.0f);
    // A type may be written by name or as a number. "4" is accepted, while "6" and the name for no
    // type both give -1.
    const struct {
        const char* text;
        int32_t type;
    } types[] = {{"HUMANAI_TYPE_C1_NORMAL_SOLDIER", 0}, {"HUMANAI_TYPE_C3_TOUGH_SOLDIER", 5}, {"4", 4},
                 {"HUMANAI_TYPE_NONE", -1},          {"6", -1},                          {"", -1}};
    for (const auto& t : types) EXPECT_EQ(HumanAI_TypeFromText(t.text), t.type) << t.text;
    // The position of a name in the array must equal the script constant of that name, so the
    // array cannot be reordered on its own.
    for (int32_t i = 0; i < HUMANAI_TYPE_COUNT; i++) EXPECT_EQ(htest::Constant(HumanAI_TypeNames[i]), i);
    // No throw is ever found; the target falls back to the reference position.
    Vec3d start{0.0, 0.0, 0.0};
    Matrix33 o{};
    Vec3 v{};
    // The -5 is a marker that shows the step count is left untouched when no throw is found.
    int32_t steps = -5;
    EXPECT_EQ(HumanAI_FindGrenadeThrow(&start, &o, &v, brain_, &steps), 0);
    EXPECT_EQ(steps, -5);
    brain_->tReferencePosition = Vec3d{1.0, 2.0, 3.0};
    brain_->tTargetPosition = Vec3d{4.0, 5.0, 6.0};
    Vec3d target{};
    HumanAI_GetTargetPosition(brain_, &target);
    EXPECT_EQ(target.x, 1.0);
    // Both positions were already set, so the flag alone decides: x is 1.0 from the reference
    // position before it and 4.0 from the target after it.
    brain_->isTargetLive = 1;
    HumanAI_GetTargetPosition(brain_, &target);
    EXPECT_EQ(target.x, 4.0);
    // A dead brain says nothing.
    HumanAI_PlayVoice("GV_75_01", brain_, 1);
    EXPECT_EQ(brain_->nVoiceCount, 1);
    EXPECT_STREQ(brain_->szLastVoice, "GV_75_01");
    brain_->isDead = 1;
    HumanAI_PlayVoice("GV_69_03", brain_, 1);
    EXPECT_EQ(brain_->nVoiceCount, 1);
}

}  // namespace
