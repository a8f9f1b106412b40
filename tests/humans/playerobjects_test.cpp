// Tests of the player's actions at objects: the grace steps after the
// start, damage and death, the action times from the objects' seconds, the
// placing at a door from either side, the cabinet's drawers on their
// triggers, the completions of terminals and timed actions, the C4 state
// against a bomb site (placing on Activate or Fire, defusing with the grace
// steps, the 136-byte placement record), the silent kill and the
// stationary gun, and the return to the pose held before.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ai/humanai.h"
#include "core/byteorder.h"
#include "human_test_support.h"
#include "humans/humananim.h"
#include "humans/humanmove.h"
#include "humans/humannatives.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "humans/humansoldier.h"
#include "humans/humanview.h"
#include "humans/playeraction.h"
#include "humans/playeractivation.h"
#include "humans/playerobjects.h"
#include "humans/playerstates.h"
#include "humans/staterecord.h"
#include "game/gamestate.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "objects/levelobjects.h"
#include "weapons/c4bombarea.h"
#include "sound/sounddef.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "world/animcontroller.h"
#include "world/editrigidobj.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

constexpr int POCH_FIRE = 6, POCH_ACTIVATE = 9;
// Handed to Place as half of this, which turns an object's y axis from north to west.
constexpr double PO_PI = 3.14159265358979;
// Allowed error for placed positions, in world units. The positions in these tests use 4096 units
// to a metre, so 0.85 m is 3481.6, and 0.01 of a unit leaves room for rounding in the rotation but
// for no real displacement.
constexpr double PO_TOLERANCE = 1e-2;

using POChannels = std::initializer_list<std::pair<int, float>>;

// The names of the human sounds heard, in order.
std::vector<std::string>& PlayerObjects_Heard() {
    // One list serves the whole test program, because the listener is a plain function with no
    // fixture to write to. SetUp therefore empties it before each test, and a test that compares
    // several actions has to empty it again between them.
    static std::vector<std::string> heard;
    return heard;
}
// Keeps a copy of the name as a string, so the list does not depend on the event after the call
// returns.
void PlayerObjects_Hear(const HumanSoundEvent* sound, void*) { PlayerObjects_Heard().push_back(sound->name); }
// Matches the whole name at any place in the list. It tells neither how often a sound was heard
// nor when, so clear the list first if an earlier sound of the same name could answer for a later
// one.
bool PlayerObjects_WasHeard(const char* name) {
    for (const std::string& n : PlayerObjects_Heard()) {
        if (n == name) return true;
    }
    return false;
}

// Fixture for a player in a level driven one step at a time. A test places an object, fills in its
// times and names, calls Start, then counts steps with Activate held or let go and reads the
// results from the player, the object, the sounds heard and the messages sent. Start enters the
// state directly, so what the entry sets can be checked before any step has run.
class PlayerObjectsTest : public htest::PlayerTest {
protected:
    // The base set-up must come first, since the steps need its player and level. The sound list
    // and the sent messages are emptied before the five idle steps, so anything heard or sent
    // during those steps is still there when the test begins.
    void SetUp() override {
        htest::PlayerTest::SetUp();
        PlayerObjects_Heard().clear();
        HumanSound_SetListener(PlayerObjects_Hear, nullptr);
        NetManager_ClearSent();
        for (int k = 0; k < 5; k++) Step();
    }
    // The listener and the game mode are global, so both are put back here. Tests that switch to
    // multiplayer rely on this and do not reset the mode themselves, even when an ASSERT ends them
    // early.
    void TearDown() override {
        HumanSound_SetListener(nullptr, nullptr);
        Game_SetMode(0);
        htest::PlayerTest::TearDown();
    }
    StateRecord& State() { return player_->human.State; }
    // The number of the state the player is in now, to be compared with the HPSTATE constants. It
    // is read afresh at each call, so it shows a change made by the step just run.
    int32_t Now() { return State().nStateState; }
    Vec3d Where() { return H()->bone.model.base.obj.position; }
    // The way the body faces (its y axis).
    Vec3 Facing() {
        // Elements 1, 4 and 7 are one column of the 3 by 3 matrix stored row by row, that is, the
        // body's y axis in world coordinates. With no turn it is (0, 1, 0), north.
        const Matrix33& m = H()->bone.model.orientation;
        return Vec3{m.m[1], m.m[4], m.m[7]};
    }

    // Runs one step with the given input. The channels go to the player first and the level's step
    // follows, so a signal bit or field that a test sets beforehand is seen within this same call.
    void Step(POChannels set = {}) {
        // All channels start at zero, so a key not named in this call counts as let go. A key held
        // over several steps has to be passed every time, which is what StepHolding does for
        // Activate.
        float channels[HUMAN_CHANNELS] = {};
        for (const auto& [channel, value] : set) channels[channel] = value;
        // The event takes the address of a pointer to the channels, not the channels themselves,
        // hence the extra variable.
        const float* data = channels;
        H()->poseRoomMask = 15;
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
    }
    void StepHolding(int steps) {
        for (int k = 0; k < steps; k++) Step({{POCH_ACTIVATE, 1.0f}});
    }

    // A placed object of a type at a point, its y axis turned by `heading` about z.
    template <typename T>
    T* Place(uint16_t type, double x, double y, double z, float heading = 0.0f) {
        // The new task is viewed both as T and as a ModelObj at the same address, so T must be a
        // type that begins with a ModelObj, as Door, Cabinet, Terminal and GenericTBA are used
        // here. Position and orientation are written straight into the object, and the other
        // fields are left for the test to fill before Start.
        QTask* task = Task_Create(type, level_, nullptr);
        T* object = reinterpret_cast<T*>(task);
        ModelObj& m = *reinterpret_cast<ModelObj*>(task);
        m.base.obj.position = Vec3d{x, y, z};
        Matrix_SetRotationZ(&m.orientation, heading);
        m.orientation.counter = 0;
        return object;
    }

    // The player starts using an object: it is the object in use, Activate is held, the state entered.
    void Start(QTask* object, int32_t state) {
        // The object, the button flags and the held key are set before the state, because entering
        // the state already works with them: tests check the action time, the placing and the
        // camera straight after Start. An object the state cannot use ends the action within this
        // call, so Now() may already be back at the former pose.
        Human_SetActivatedObject(H(), object);
        H()->isLockActivate = 1;
        H()->isCheckActivateButton = 0;
        H()->avChannel[POCH_ACTIVATE] = 1.0f;
        StateRecord_SetState(&State(), Task(), state);
    }

    // The activation messages sent so far, as {action, value} pairs.
    std::vector<std::pair<int32_t, int32_t>> ActivationsSent() {
        // Collects the messages in the order of sending, so a test can compare the full sequence
        // and notice an extra or a missing one. Call NetManager_ClearSent between two actions to
        // tell their messages apart.
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int i = 0; i < NetManager_GetSentCount(); i++) {
            const uint8_t* bytes = nullptr;
            const int size = NetManager_GetSent(i, &bytes);
            // The size is tested before the tag, so no shorter message is read past its end. The
            // action is the little-endian word at byte 8 and the value the one at byte 20.
            if (size == 24 && std::memcmp(bytes, "ITCA", 4) == 0) {
                out.emplace_back(int32_t(Byte_ReadU32LE(bytes + 8)), int32_t(Byte_ReadU32LE(bytes + 20)));
            }
        }
        return out;
    }
    // The last bomb placement record sent; empty when none.
    std::vector<uint8_t> PlacementSent() {
        std::vector<uint8_t> out;
        for (int i = 0; i < NetManager_GetSentCount(); i++) {
            const uint8_t* bytes = nullptr;
            const int size = NetManager_GetSent(i, &bytes);
            // Each match replaces the one before, which leaves the last record. The size check
            // also guarantees that callers may read every offset up to 135 once they have seen
            // that the result is not empty.
            if (size == 136 && std::memcmp(bytes, "BMOB", 4) == 0) out.assign(bytes, bytes + size);
        }
        return out;
    }

    // The completion request the player sets, or what the object's own run
    // has already turned it into.
    static bool Hacked(const Terminal* t) { return t->completionRequest != 0 || t->isHacked != 0; }
    // Both fields are checked because the object runs in the same step as the player and may have
    // used up the request before the test looks. Testing the request alone would depend on the
    // order in which the two run.
    static bool Finished(const GenericTBA* t) { return t->completionRequest != 0 || t->isFinished != 0; }

    // Whether a message sent so far holds the text.
    bool SentMentions(const char* text) {
        // Searches for the bytes of the text without its terminator at every offset, so it finds a
        // name inside any kind of message without knowing the layout. A message shorter than the
        // text is skipped by the loop's condition.
        const size_t n = std::strlen(text);
        for (int i = 0; i < NetManager_GetSentCount(); i++) {
            const uint8_t* bytes = nullptr;
            const int size = NetManager_GetSent(i, &bytes);
            for (int at = 0; at + int(n) <= size; at++) {
                if (std::memcmp(bytes + at, text, n) == 0) return true;
            }
        }
        return false;
    }

    // Ends the test's object actions in a known state: back to standing.
    void ExpectEnded(int32_t state = HPSTATE_STAND) {
        // The state differs with the pose held before, so it is a parameter. The rest is what an
        // action must give back however it ended: progress bar, action lock, body orientation
        // lock, Activate button, object in use, camera mode and both sound references. A field
        // left over here would carry on into the player's next action.
        EXPECT_EQ(Now(), state);
        EXPECT_EQ(player_->isProgressBar, 0);
        EXPECT_EQ(player_->isLockAction, 0);
        EXPECT_EQ(H()->isLockOrientation, 0);
        EXPECT_EQ(H()->isLockActivate, 0);
        EXPECT_EQ(H()->isCheckActivateButton, 1);
        EXPECT_EQ(Human_GetActivatedObject(H()), nullptr);
        EXPECT_EQ(H()->eHumanCameraMode, 1);
        EXPECT_EQ(H()->isDisableDeltaTranslationScale, 0);
        EXPECT_EQ(player_->activitySound[0], nullptr);
        EXPECT_EQ(player_->activitySound[1], nullptr);
    }
};

// --- Times ---------------------------------------------------------------------------------------

TEST_F(PlayerObjectsTest, SecondsBecomeStepsAtThirtyASecond) {
    struct Case {
        float seconds;
        bool rounded;
        int32_t steps;
    };
    // The times 30 rule at its edges: 1.25 s is 37.5 steps, giving 38 rounded and 37 cut off.
    // Negative, NaN and infinite times give 0, a huge finite time is held at
    // HPOBJ_MAX_ACTION_STEPS, and a full hour, 3600 times 30 or 108000 steps, still passes
    // unchanged.
    const Case cases[] = {
        {2.0f, false, 60},  {1.25f, true, 38},        {1.25f, false, 37}, {0.0f, true, 0},
        {-3.0f, true, 0},   {NAN, true, 0},           {INFINITY, false, 0},
        {1.0e9f, true, HPOBJ_MAX_ACTION_STEPS},       {3600.0f, false, 108000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerObjects_SecondsToSteps(c.seconds, c.rounded), c.steps) << c.seconds << " s, rounded " << c.rounded;
    }
}

// --- Picking a lock ------------------------------------------------------------------------------

TEST_F(PlayerObjectsTest, ALockTakesThePickTimeTimesThirtyRoundedAndIsPickedAtTheEnd) {
    Door* door = Place<Door>(Door_Type, 0.0, 8192.0, 0.0);
    door->vActivateTime = 1.25f;  // 37.5 steps: 38
    // A door is handed on as its innermost task, and the long member path reaches that base. The
    // same pattern serves the other object types, with their own outer members in front.
    Start(&door->rigid.model.base.obj.task, HPSTATE_PICK_LOCK);
    ASSERT_EQ(Now(), HPSTATE_PICK_LOCK);
    EXPECT_EQ(player_->nHumanPlayerActivateTime, 38);
    EXPECT_EQ(player_->nHumanPlayerActivateTimer, 0);
    EXPECT_EQ(player_->isProgressBar, 1);
    EXPECT_EQ(player_->isLockAction, 1);
    EXPECT_EQ(H()->isLockOrientation, 1);
    EXPECT_EQ(H()->eHumanCameraMode, 3);
    EXPECT_EQ(player_->nTBATimeout, 20);
    EXPECT_EQ(H()->anim.nMainAnimKind, HPOBJ_KIND_PICK_LOCK);
    // One step short of the 38: the timer counts the steps run and stands at 37, the progress
    // display is on and the door is untouched. The next step reaches 38 and completes the action
    // within that step.
    StepHolding(37);
    ASSERT_EQ(Now(), HPSTATE_PICK_LOCK);
    EXPECT_EQ(player_->nHumanPlayerActivateTimer, 37);
    EXPECT_GT(ActionMenu_GetDisplayState(), 0);
    EXPECT_EQ(door->isPicked, 0);
    StepHolding(1);
    EXPECT_EQ(door->isPicked, 1);
    EXPECT_TRUE(PlayerObjects_WasHeard("pickloop_end"));
    ExpectEnded();
    EXPECT_TRUE(ActivationsSent().empty()) << "single player tells no server";
}

TEST_F(PlayerObjectsTest, ALockedDoorActivatedIsPickedAndThenOpens) {
    Door* door = Place<Door>(Door_Type, 0.0, 8192.0, 0.0);
    door->vActivateTime = 0.5f;
    door->isLocked = 1;
    door->isPickable = 1;
    door->isClosed = 1;
    QTask* task = &door->rigid.model.base.obj.task;
    // This goes the way of a real key press instead of through Start: the door is only the target,
    // and HumanPlayer_StartActivation must find it locked and pickable, choose lock picking and
    // make it the object in use. The 0.5 s give 15 steps.
    Human_SetActivationTarget(H(), task);
    H()->avChannel[POCH_ACTIVATE] = 1.0f;
    HumanPlayer_StartActivation(H(), ACTIVATE_TYPE_DOOR);
    ASSERT_EQ(Now(), HPSTATE_PICK_LOCK);
    EXPECT_EQ(Human_GetActivatedObject(H()), task);
    EXPECT_EQ(player_->nHumanPlayerActivateTime, 15);
    StepHolding(15);
    EXPECT_EQ(door->isPicked, 1);
    // Picking alone sets isPicked. That the door also opens here shows the end of the action
    // carrying on with the activation the player asked for.
    EXPECT_EQ(door->isOpenDoor, 1) << "the picked door is toggled open";
    ExpectEnded();
}

TEST_F(PlayerObjectsTest, LettingGoOfActivateCancelsOnlyAfterTheTwentyGraceSteps) {
    // A tap: Activate let go at once is not a cancel for 20 steps; on the 21st
    // step with it still let go the action ends.
    Door* door = Place<Door>(Door_Type, 0.0, 8192.0, 0.0);
    // 10 s are 300 steps, so neither the 21 released steps nor the run that follows can end by
    // completion too early and hide a missing cancel.
    door->vActivateTime = 10.0f;
    Start(&door->rigid.model.base.obj.task, HPSTATE_PICK_LOCK);
    for (int k = 1; k <= 20; k++) {
        Step();
        ASSERT_EQ(Now(), HPSTATE_PICK_LOCK) << "released for " << k << " steps";
    }
    Step();
    ExpectEnded();
    EXPECT_EQ(door->isPicked, 0);
    // Let go and taken up again within the grace steps: the action runs on to its end.
    Start(&door->rigid.model.base.obj.task, HPSTATE_PICK_LOCK);
    // 10 released steps, 289 held and 1 more make 300. The released steps count towards the time
    // like the others, so the pause neither stops nor restarts the timer.
    for (int k = 1; k <= 10; k++) Step();
    StepHolding(289);
    ASSERT_EQ(Now(), HPSTATE_PICK_LOCK);
    StepHolding(1);
    EXPECT_EQ(door->isPicked, 1);
    ExpectEnded();
}

TEST_F(PlayerObjectsTest, DamageCancelsToTheHitReaction) {
    Terminal* terminal = Place<Terminal>(Terminal_Type, 0.0, 8192.0, 0.0);
    terminal->hackTime = 2.0f;
    Start(&terminal->explode.object.rigid.model.base.obj.task, HPSTATE_USE_COMPUTER);
    StepHolding(3);
    // The signal is or-ed in, leaving other bits alone, and Activate stays held through the next
    // step. Letting go can thus not be the cause of the cancel, and step 4 of 60 is far from
    // completion.
    State().bStateSignal |= HPSIGNAL_DAMAGED;
    StepHolding(1);
    EXPECT_EQ(State().nStatePreviousState, HPSTATE_USE_COMPUTER);
    EXPECT_EQ(Now(), HPSTATE_HIT) << "not the pose held before";
    EXPECT_FALSE(Hacked(terminal));
    EXPECT_EQ(player_->isProgressBar, 0);
    EXPECT_EQ(Human_GetActivatedObject(H()), nullptr);
}

TEST_F(PlayerObjectsTest, DeathCancelsTheAction) {
    Door* door = Place<Door>(Door_Type, 0.0, 8192.0, 0.0);
    door->vActivateTime = 2.0f;
    Start(&door->rigid.model.base.obj.task, HPSTATE_PICK_LOCK);
    StepHolding(5);
    State().bStateSignal |= HPSIGNAL_DIED;
    // Activate is still held and only 6 of the 60 steps have run, so the death signal is the one
    // thing that can end the action here. The state that follows is left open; what counts is that
    // picking stopped and the door stayed locked.
    StepHolding(1);
    EXPECT_NE(Now(), HPSTATE_PICK_LOCK);
    EXPECT_EQ(door->isPicked, 0);
    EXPECT_EQ(player_->isProgressBar, 0);
    EXPECT_EQ(Human_GetActivatedObject(H()), nullptr);
}

TEST_F(PlayerObjectsTest, ALockPickedFromBehindTheDoorLeavesThePlayerOnHisOwnSide) {
    // The door's handle (magic vertex 0 of a door without a model: its
    // origin) at y 4 m, its y axis north. From the north the player stands
    // 0.85 m north of it facing south; from the south 0.85 m south facing north.
    struct Case {
        double startY;
        double placedY;
        float facingY;
    };
    // Worked out: the handle is at y 4096 and 0.85 m is 3481.6. From y 12288 the player lands at
    // 7577.6 facing south, from y 0 at 614.4 facing north. Placing by the door's y axis alone
    // would put both on the north side.
    const Case cases[] = {{8192.0 + 4096.0, 4096.0 + 3481.6, -1.0f}, {0.0, 4096.0 - 3481.6, 1.0f}};
    for (const Case& c : cases) {
        Vec3d start{0.0, c.startY, 0.0};
        Human_MoveTo(H(), &start);
        Door* door = Place<Door>(Door_Type, 0.0, 4096.0, 0.0);
        door->vActivateTime = 1.0f;
        Start(&door->rigid.model.base.obj.task, HPSTATE_PICK_LOCK);
        EXPECT_NEAR(Where().y, c.placedY, PO_TOLERANCE) << "from y " << c.startY;
        EXPECT_NEAR(Where().x, 0.0, PO_TOLERANCE);
        EXPECT_NEAR(Where().z, 0.0, PO_TOLERANCE) << "dropped onto the floor";
        EXPECT_NEAR(Facing().y, c.facingY, 1e-4) << "faces the door from y " << c.startY;
        StepHolding(30);
        EXPECT_EQ(door->isPicked, 1);
        // The tolerance is wider here than at the start, one unit instead of a hundredth, because
        // 30 steps of animation have run since the placing.
        EXPECT_NEAR(Where().y, c.placedY, 1.0) << "stays on his side while picking";
        ExpectEnded();
        // The door is removed so that the next case meets a new one with isPicked at 0 and nothing
        // else standing at the same place.
        Task_Delete(&door->rigid.model.base.obj.task);
    }
}

TEST_F(PlayerObjectsTest, TheActionEndsInThePoseHeldBefore) {
    struct Case {
        int32_t pose;
        int32_t state;
    };
    const Case cases[] = {{0, HPSTATE_STAND}, {1, HPSTATE_KNEEL}, {2, HPSTATE_LIE}};
    for (const Case& c : cases) {
        Terminal* terminal = Place<Terminal>(Terminal_Type, 0.0, 8192.0, 0.0);
        terminal->hackTime = 0.5f;
        // The pose is written directly, with no state change, so it is the value that Start's
        // state entry finds and has to remember. It then sets ePose to 0 for the action, and the
        // 15 steps of 0.5 s later the remembered pose picks the state to return to.
        H()->ePose = c.pose;
        Start(&terminal->explode.object.rigid.model.base.obj.task, HPSTATE_USE_COMPUTER);
        EXPECT_EQ(H()->ePose, 0) << "the body stands for the action";
        StepHolding(15);
        EXPECT_EQ(Now(), c.state) << "pose " << c.pose;
        EXPECT_TRUE(Hacked(terminal));
        Task_Delete(&terminal->explode.object.rigid.model.base.obj.task);
        // The player was left kneeling or lying by the case, so he is stood up again and the pose
        // cleared before the next one begins.
        StateRecord_SetState(&State(), Task(), HPSTATE_STAND);
        H()->ePose = 0;
    }
}

TEST_F(PlayerObjectsTest, ATimedActionsAnimationNameGivesTheFirstStatePlayingItsSlot) {
    EXPECT_EQ(HumanPlayer_GetAnimKind(player_, "pick_lock"), 2) << "no weapon in hand";
    WeaponHandler* handler = H()->pWeaponHandler;
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_KNIFE", 0));
    WeaponHandler_Activate(handler, "WEAPON_ID_KNIFE", 0);
    WeaponType* knife = WeaponType_GetFromIDText("WEAPON_ID_KNIFE");
    ASSERT_NE(knife, nullptr);
    // The tables must be built against this body's bone tree before a name can be looked up
    // through the weapon. Entries of animTables may be null and are passed over.
    for (QTask* table : knife->animTables) {
        if (table != nullptr) WeaponTypeAnim_BuildTables(H()->bone.boneTree, table);
    }
    // "pick_lock" is weapon animation slot 54, played first by kind 69;
    // "hack_computer" slot 58, kind 73.
    EXPECT_EQ(HumanPlayer_GetAnimKind(player_, "pick_lock"), 69);
    EXPECT_EQ(HumanPlayer_GetAnimKind(player_, "hack_computer"), 73);
    // A name that the weapon's animations do not have gives the same kind 2 as an empty hand, so a
    // misspelt name in an object yields a default animation and no failure.
    EXPECT_EQ(HumanPlayer_GetAnimKind(player_, "no_such_animation"), 2);
}

// --- Cabinets, terminals and timed actions ----------------------------------------------------------

TEST_F(PlayerObjectsTest, DrawersOpenAndCloseOnlyOnTheirAnimationTriggers) {
    Cabinet* cabinet = Place<Cabinet>(Cabinet_Type, 0.0, 8192.0, 0.0);
    cabinet->searchTime = 3.0f;
    Start(&cabinet->object.rigid.model.base.obj.task, HPSTATE_SEARCH_CABINET);
    // 3 s at 30 steps a second are 90. The search time alone never moves the drawer: that waits
    // for the signal bits the test sets below.
    EXPECT_EQ(player_->nHumanPlayerActivateTime, 90);
    EXPECT_TRUE(PlayerObjects_WasHeard("tba_searchcab"));
    StepHolding(10);
    EXPECT_EQ(cabinet->isOpenDrawer, 0) << "no trigger yet";
    EXPECT_EQ(cabinet->isChanged, 0);
    State().bStateSignal |= HPSIGNAL_TRIGGER_OPENDRAWER;
    StepHolding(1);
    EXPECT_EQ(cabinet->isOpenDrawer, 1);
    EXPECT_EQ(cabinet->isCloseDrawer, 0);
    EXPECT_EQ(cabinet->isChanged, 1);
    EXPECT_EQ(State().bStateSignal & HPSIGNAL_TRIGGER_OPENDRAWER, 0) << "the trigger is used once";
    // isChanged is cleared by hand so that the next five steps can show it is raised once by the
    // trigger and not again while the drawer stays open.
    cabinet->isChanged = 0;
    StepHolding(5);
    EXPECT_EQ(cabinet->isChanged, 0);
    State().bStateSignal |= HPSIGNAL_TRIGGER_CLOSEDRAWER;
    StepHolding(1);
    EXPECT_EQ(cabinet->isOpenDrawer, 0);
    EXPECT_EQ(cabinet->isCloseDrawer, 1);
    EXPECT_EQ(cabinet->isChanged, 1);
    EXPECT_EQ(State().bStateSignal & HPSIGNAL_TRIGGER_CLOSEDRAWER, 0);
    EXPECT_EQ(cabinet->isSearched, 0);
    // 17 of the 90 steps have run, so the search ends on the 73rd of these. Activate stays held
    // for the other 17, and the player must remain standing and not begin again from a key that
    // was never let go.
    StepHolding(90);
    EXPECT_EQ(cabinet->isSearched, 1);
    EXPECT_EQ(cabinet->isAborted, 0);
    ExpectEnded();
}

TEST_F(PlayerObjectsTest, AnAbortedSearchMarksTheCabinetAbortedAndChanged) {
    Cabinet* cabinet = Place<Cabinet>(Cabinet_Type, 0.0, 8192.0, 0.0);
    cabinet->searchTime = 3.0f;
    Start(&cabinet->object.rigid.model.base.obj.task, HPSTATE_SEARCH_CABINET);
    // The 25 held steps outlast the 20 grace steps, which count from the start of the action and
    // not from the release. That is why a single released step is enough to end the search
    // afterwards.
    StepHolding(25);
    Step();
    EXPECT_EQ(cabinet->isAborted, 1);
    EXPECT_EQ(cabinet->isChanged, 1);
    EXPECT_EQ(cabinet->isSearched, 0);
    ExpectEnded();
}

TEST_F(PlayerObjectsTest, ATerminalIsHackedAfterItsTimeAndStandsTheBodyAtItsKeyboard) {
    Terminal* terminal = Place<Terminal>(Terminal_Type, 4096.0, 8192.0, 0.0, float(PO_PI / 2.0));
    terminal->hackTime = 1.0f;
    // Any value other than 0 serves: completion has to clear the client, and a field that was 0
    // from the start would prove nothing.
    terminal->nClientID = 7;
    Start(&terminal->explode.object.rigid.model.base.obj.task, HPSTATE_USE_COMPUTER);
    // The terminal's y axis points west (-x): the body stands 0.675 m west facing east.
    EXPECT_NEAR(Where().x, 4096.0 - 2764.8, PO_TOLERANCE);
    EXPECT_NEAR(Where().y, 8192.0, PO_TOLERANCE);
    EXPECT_NEAR(Facing().x, 1.0f, 1e-4);
    EXPECT_EQ(H()->anim.nMainAnimKind, HPOBJ_KIND_TERMINAL);
    StepHolding(29);
    EXPECT_FALSE(Hacked(terminal));
    StepHolding(1);
    EXPECT_TRUE(Hacked(terminal));
    EXPECT_EQ(terminal->nClientID, 0);
    EXPECT_TRUE(PlayerObjects_WasHeard("typecomp_end"));
    ExpectEnded();
}

TEST_F(PlayerObjectsTest, InMultiplayerTheServerHearsOfTheStartTheEndAndACancel) {
    Game_SetMode(1);
    Terminal* terminal = Place<Terminal>(Terminal_Type, 0.0, 8192.0, 0.0);
    terminal->hackTime = 1.0f;
    Start(&terminal->explode.object.rigid.model.base.obj.task, HPSTATE_USE_COMPUTER);
    StepHolding(30);
    EXPECT_FALSE(Hacked(terminal)) << "the server completes it";
    using Sent = std::vector<std::pair<int32_t, int32_t>>;
    // Each pair is an action and a value: {4, 0} tells the server of the start and {4, 1} of the
    // completion. The terminal itself stays unhacked, since in multiplayer the player's side only
    // reports.
    EXPECT_EQ(ActivationsSent(), (Sent{{4, 0}, {4, 1}}));
    NetManager_ClearSent();
    GenericTBA* tba = Place<GenericTBA>(GenericTBA_Type, 0.0, 8192.0, 0.0);
    tba->activateTime = 2.0f;
    Start(&tba->explode.object.rigid.model.base.obj.task, HPSTATE_TIMED_ACTION);
    // 21 held steps use up the grace steps, and the released one then cancels at step 22 of 60.
    // The list was cleared before, so it holds just this action's start {10, 0} and the cancel {0,
    // 0}.
    StepHolding(21);
    Step();
    EXPECT_EQ(ActivationsSent(), (Sent{{10, 0}, {0, 0}}));
    ExpectEnded();
}

TEST_F(PlayerObjectsTest, ATimedActionCompletesAfterItsActivateTime) {
    GenericTBA* tba = Place<GenericTBA>(GenericTBA_Type, 0.0, 8192.0, 0.0);
    tba->activateTime = 1.5f;
    tba->nClientID = 3;
    // The name has to be in the object before Start, because the animation is chosen on entering
    // the state: the controller is checked right after, with no step run.
    std::snprintf(tba->activateAnim, sizeof(tba->activateAnim), "%s", "press_alarm");
    Start(&tba->explode.object.rigid.model.base.obj.task, HPSTATE_TIMED_ACTION);
    EXPECT_EQ(player_->nHumanPlayerActivateTime, 45);
    EXPECT_STREQ(HumanAnim_GetAnimName(H()->anim.pMainAnimController), "press_alarm");
    EXPECT_NEAR(Where().y, 8192.0 + 3481.6, PO_TOLERANCE);
    StepHolding(44);
    EXPECT_FALSE(Finished(tba));
    StepHolding(1);
    EXPECT_TRUE(Finished(tba));
    EXPECT_EQ(tba->nClientID, 0);
    ExpectEnded();
}

TEST_F(PlayerObjectsTest, AnActionAgainstASurfaceStandsHalfAMetreBackFacingTheWallAndMovesItsLinkedModel) {
    // A wall across y 4 m facing south; the object's point lies on it.
    surfaces_.push_back(htest::TestPlane{Vec3{0.0f, -1.0f, 0.0f}, Vec3{0.0f, -1.0f, 0.0f}, -16384.0});
    // The object's point is at y 18432, half a metre beyond the plane at 16384, so the sight line
    // from the eye must cross the wall before it reaches the point. The crossing, not the object's
    // own point, decides where the body and the linked model go.
    GenericTBA* tba = Place<GenericTBA>(GenericTBA_Type, 0.0, 16384.0 + 2048.0, 4096.0);
    tba->activateTime = 1.0f;
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    identity.counter = 0;
    // The model starts 50000 units off to the east, so finding it at the wall can only mean that
    // the action moved it there. It is found through level id 77, which has to be defined on its
    // task and stored in linkedLevelId before Start.
    const Vec3d far{50000.0, 0.0, 0.0};
    EditRigidObj* charge = EditRigidObj_Create(level_, "", &far, &identity);
    ASSERT_NE(charge, nullptr);
    LevelQTaskID_Define(&charge->rigid.model.base.obj.task, 77);
    tba->linkedLevelId = 77;
    Start(&tba->explode.object.rigid.model.base.obj.task, HPSTATE_TIMED_ACTION_SURFACE);
    // The eye looks north at the point 4.5 m away; the wall stops the sight line at y 4 m.
    const Vec3d& placed = charge->rigid.model.base.obj.position;
    EXPECT_NEAR(placed.y, 16384.0, 1.0) << "the linked model is on the wall";
    // 300 units are about 7 cm. The step back is taken towards the eye and not straight from the
    // wall, so the distance along y is only roughly the 2048 of half a metre.
    EXPECT_NEAR(Where().y, 16384.0 - 2048.0, 300.0) << "0.5 m back towards the eye";
    EXPECT_NEAR(Facing().y, 1.0f, 1e-3) << "facing the wall";
    StepHolding(30);
    EXPECT_TRUE(Finished(tba));
    ExpectEnded();
}

TEST_F(PlayerObjectsTest, AnObjectDeletedDuringTheActionEndsItWithoutCompleting) {
    Cabinet* cabinet = Place<Cabinet>(Cabinet_Type, 0.0, 8192.0, 0.0);
    cabinet->searchTime = 2.0f;
    Start(&cabinet->object.rigid.model.base.obj.task, HPSTATE_SEARCH_CABINET);
    StepHolding(3);
    // The cabinet pointer must not be used after this, and neither may the player use his: the
    // next step has to notice that the object in use is gone and end the action, though Activate
    // is held and 57 of 60 steps remain.
    Task_Delete(&cabinet->object.rigid.model.base.obj.task);
    StepHolding(1);
    ExpectEnded();
}

TEST_F(PlayerObjectsTest, AnActionAtAnObjectOfAnotherKindEndsBeforeItStarts) {
    // A cabinet given to the lock-picking state: nothing of a door is read,
    // the player stays in the pose he held.
    Cabinet* cabinet = Place<Cabinet>(Cabinet_Type, 0.0, 8192.0, 0.0);
    StateRecord_SetState(&State(), Task(), HPSTATE_KNEEL);
    ASSERT_EQ(H()->ePose, 1);
    Start(&cabinet->object.rigid.model.base.obj.task, HPSTATE_PICK_LOCK);
    // Checked with no step in between: the refusal happens while the state is being entered. Start
    // has set isLockActivate and cleared isCheckActivateButton, so a refused action must undo
    // these as a finished one does. A null object for the silent kill takes the same way out.
    ExpectEnded(HPSTATE_KNEEL);
    Start(nullptr, HPSTATE_SILENT_KILL);
    ExpectEnded(HPSTATE_KNEEL);
}

// --- C4 ---------------------------------------------------------------------------------------------

class PlayerObjectsC4Test : public PlayerObjectsTest {
protected:
    // Adds to the base fixture a bomb site with level id 321 and a player who holds the charge.
    // The placement values differ from one another, so a field written to the wrong offset of the
    // record shows up. An ASSERT failing here also keeps the test body from running.
    void SetUp() override {
        PlayerObjectsTest::SetUp();
        site_ = reinterpret_cast<C4BombArea*>(Task_Create(C4BombArea_Type, level_, nullptr));
        ASSERT_NE(site_, nullptr);
        LevelQTaskID_Define(&site_->task, 321);
        site_->placement.position = Vec3d{4096.0, 8192.0, 614.4};
        Matrix_SetIdentity(&site_->placement.orientation);
        site_->placement.orientation.counter = 0;
        std::snprintf(site_->placement.model, sizeof(site_->placement.model), "%s", "c4_world");
        site_->placement.armTime = 5.0f;
        site_->placement.explodeTime = 90.0f;
        site_->placement.explosionRadius = 10.0f;
        site_->placement.falloffRadius = 3.0f;
        // The two weapons' animation tables for the body's model as loaded now
        // (a suite that reloads the common package leaves tables of the old one).
        for (const char* id : {"WEAPON_ID_PISTOL", "WEAPON_ID_C4BOMB"}) {
            WeaponType* weapon = WeaponType_GetFromIDText(id);
            ASSERT_NE(weapon, nullptr) << id;
            for (QTask* table : weapon->animTables) {
                if (table != nullptr) WeaponTypeAnim_BuildTables(H()->bone.boneTree, table);
            }
        }
        WeaponHandler* handler = H()->pWeaponHandler;
        ASSERT_NE(handler, nullptr);
        // The pistol is given along with the charge so that something is left to draw once the
        // charge has been used up. The charge is activated last and is the weapon in hand when the
        // test starts.
        ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_PISTOL", 0));
        ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_C4BOMB", 0));
        WeaponHandler_Activate(handler, "WEAPON_ID_C4BOMB", 0);
    }
    QTask* Site() { return &site_->task; }
    C4BombArea* site_ = nullptr;
};

TEST_F(PlayerObjectsC4Test, PlacingTakes142StepsAndGoesOnWhileActivateOrFireIsHeld) {
    Start(Site(), HPSTATE_C4);
    ASSERT_EQ(Now(), HPSTATE_C4);
    EXPECT_EQ(site_->inUse, 1);
    EXPECT_EQ(player_->nHumanPlayerActivateTime, 142);
    EXPECT_EQ(player_->isLockAction, 0) << "the weapon machine goes on with the charge";
    EXPECT_TRUE(PlayerObjects_WasHeard("tba_placec4"));
    for (int k = 1; k <= 141; k++) {
        // Activate and Fire by turns, never neither.
        Step({{k % 2 ? POCH_ACTIVATE : POCH_FIRE, 1.0f}});
        ASSERT_EQ(Now(), HPSTATE_C4) << "step " << k;
    }
    // The last step on Activate: Fire held on would fire the C4 again.
    Step({{POCH_ACTIVATE, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_STAND);
    EXPECT_EQ(player_->Action.nStateState, HPACTION_READY);
    EXPECT_EQ(player_->isProgressBar, 0);
    // The completion is silent in single player: the site and the player are finished with, but no
    // record leaves, unlike the multiplayer test with the same 142 steps.
    EXPECT_TRUE(PlacementSent().empty()) << "single player places no bomb";
}

TEST_F(PlayerObjectsC4Test, PlacingStopsAtOnceWhenNeitherKeyIsHeld) {
    Start(Site(), HPSTATE_C4);
    Step();
    EXPECT_EQ(Now(), HPSTATE_STAND) << "no grace steps for placing";
    // The site was marked in use on entry, so a cancel has to release it. Otherwise it would stay
    // marked after the player has gone.
    EXPECT_EQ(site_->inUse, 0);
    EXPECT_EQ(player_->eRequestedUpperBody, 1);
}

TEST_F(PlayerObjectsC4Test, DefusingTakes600StepsWithTheGraceSteps) {
    QTask* bomb = Task_Create(QTask_GetTypeID(), level_, nullptr);
    // A bomb present at the site turns the same state from placing into defusing, with 600 steps
    // for 142 and the grace steps that placing does not have. A bare task is enough as the bomb.
    site_->bomb = bomb;
    Start(Site(), HPSTATE_C4);
    EXPECT_EQ(player_->nHumanPlayerActivateTime, 600);
    EXPECT_EQ(H()->eHumanCameraMode, 3);
    EXPECT_EQ(H()->anim.nMainAnimKind, HPOBJ_KIND_DEFUSE);
    EXPECT_TRUE(PlayerObjects_WasHeard("tba_c4defuse"));
    for (int k = 1; k <= 20; k++) {
        Step();
        ASSERT_EQ(Now(), HPSTATE_C4) << "Fire alone and nothing held are graced for 20 steps";
    }
    // 20 released steps, 579 held and the last one make 600, so the released steps count here as
    // well.
    StepHolding(579);
    ASSERT_EQ(Now(), HPSTATE_C4);
    StepHolding(1);
    EXPECT_EQ(Now(), HPSTATE_STAND);
    EXPECT_EQ(H()->eHumanCameraMode, 1);
    // A bomb exploded or disarmed is not defused again: the charge is placed.
    site_->bombExploded = 1;
    Start(Site(), HPSTATE_C4);
    EXPECT_EQ(player_->nHumanPlayerActivateTime, 142);
}

TEST_F(PlayerObjectsC4Test, InMultiplayerACompletedPlacementSendsTheBombRecordAndTheChargeIsGone) {
    Game_SetMode(1);
    // With this flag the body is placed by the site's own position and y axis, so the exact
    // coordinates below can be given: y is 8192 plus 3481.6 for 0.85 m, and the body faces back
    // along that axis.
    site_->usePlacement = 1;
    Start(Site(), HPSTATE_C4);
    // The body stands 0.85 m along the placement's y axis, facing it.
    EXPECT_NEAR(Where().x, 4096.0, PO_TOLERANCE);
    EXPECT_NEAR(Where().y, 8192.0 + 3481.6, PO_TOLERANCE);
    EXPECT_NEAR(Facing().y, -1.0f, 1e-4);
    StepHolding(142);
    ASSERT_EQ(Now(), HPSTATE_STAND);
    const std::vector<uint8_t> record = PlacementSent();
    ASSERT_EQ(record.size(), 136u);
    // The four letters of the tag read as one little-endian word: B is 0x42, M 0x4D and O 0x4F,
    // with the first letter in the lowest byte.
    EXPECT_EQ(Byte_ReadU32LE(&record[0]), 0x424F4D42u);
    EXPECT_EQ(int32_t(Byte_ReadU32LE(&record[8])), NetManager_GetLocalClientID(nullptr));
    EXPECT_EQ(int32_t(Byte_ReadU32LE(&record[12])), 321);
    EXPECT_EQ(int32_t(Byte_ReadU32LE(&record[16])), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&record[20]), "c4_world");
    EXPECT_DOUBLE_EQ(Byte_ReadF64LE(&record[56]), 4096.0);
    // The bomb does not lie at the placement's origin but 1228.8 units, or 0.3 m, along its y
    // axis, between the site and the body standing at 3481.6. Height and x are taken over
    // unchanged.
    EXPECT_DOUBLE_EQ(Byte_ReadF64LE(&record[64]), 8192.0 + 1228.8);
    EXPECT_DOUBLE_EQ(Byte_ReadF64LE(&record[72]), 614.4);
    // The frame turned by pi about z: x and y axes reversed.
    EXPECT_NEAR(Byte_ReadF32LE(&record[80]), -1.0f, 1e-6);
    EXPECT_NEAR(Byte_ReadF32LE(&record[96]), -1.0f, 1e-6);
    EXPECT_NEAR(Byte_ReadF32LE(&record[112]), 1.0f, 1e-6);
    EXPECT_EQ(Byte_ReadF32LE(&record[120]), 5.0f);
    EXPECT_EQ(Byte_ReadF32LE(&record[124]), 90.0f);
    EXPECT_EQ(Byte_ReadF32LE(&record[128]), 10.0f);
    EXPECT_EQ(Byte_ReadF32LE(&record[132]), 3.0f);
    using Sent = std::vector<std::pair<int32_t, int32_t>>;
    // The order is part of the check: start {11, 0}, then {0, 0}, then the completion {11, 1}. The
    // {0, 0} seen on a cancel elsewhere is also sent on a completed placement.
    EXPECT_EQ(ActivationsSent(), (Sent{{11, 0}, {0, 0}, {11, 1}}));
    WeaponHandler* handler = H()->pWeaponHandler;
    EXPECT_FALSE(WeaponHandler_IsCarried(handler, "WEAPON_ID_C4BOMB"));
    // The handler may have no active weapon at this moment, so both pointers are tested before the
    // name. If the pistol is not in hand yet, a sent message naming it is accepted as proof that
    // the change was asked for.
    const bool pistolInHand = handler->active != nullptr && handler->active->weapon != nullptr &&
                              std::strcmp(handler->active->weapon->weaponId, "WEAPON_ID_PISTOL") == 0;
    EXPECT_TRUE(pistolInHand || SentMentions("WEAPON_ID_PISTOL")) << "the sidearm is drawn, there being no primary";
}

TEST_F(PlayerObjectsC4Test, InMultiplayerACompletedDefuseSendsTheDefuseFlag) {
    Game_SetMode(1);
    QTask* bomb = Task_Create(QTask_GetTypeID(), level_, nullptr);
    site_->bomb = bomb;
    Start(Site(), HPSTATE_C4);
    StepHolding(600);
    const std::vector<uint8_t> record = PlacementSent();
    ASSERT_EQ(record.size(), 136u);
    EXPECT_EQ(int32_t(Byte_ReadU32LE(&record[12])), 321);
    // The defuse flag at byte 16 is what tells this record from a placement, which has 0 there
    // with the same tag, size and site id.
    EXPECT_EQ(int32_t(Byte_ReadU32LE(&record[16])), 1);
    using Sent = std::vector<std::pair<int32_t, int32_t>>;
    // Unlike a placement, a completed defuse sends no {11, 1}. Its last message is a second {0,
    // 0}, and the result itself travels in the record.
    EXPECT_EQ(ActivationsSent(), (Sent{{11, 0}, {0, 0}, {0, 0}}));
}

TEST_F(PlayerObjectsC4Test, ThePlacementRecordsFieldsLieAtTheirOffsetsAndTheNameStaysInItsBytes) {
    BombPlacement p{};
    p.netStep = 1234;
    p.clientId = 7;
    p.siteLevelId = -1;
    p.defuse = 1;
    std::memset(p.model, 'm', sizeof(p.model));  // no terminator: cut to 35
    p.position = Vec3d{1.5, -2.25, 3.0};
    // Multiples of one half are exact as floats, so these and the other values can be compared
    // without a tolerance after writing and reading back.
    for (int i = 0; i < 9; i++) p.orientation.m[i] = float(i) * 0.5f;
    p.orientation.counter = 9;
    p.armTime = 1.0f;
    p.explodeTime = 2.0f;
    p.explosionRadius = 3.0f;
    p.falloffRadius = 4.0f;
    uint8_t out[BOMBPLACEMENT_BYTES];
    // The buffer is filled with a value that is not zero, so bytes the writer skips cannot pass
    // for zeros it wrote. This matters most for the terminator at byte 55.
    std::memset(out, 0xAA, sizeof(out));
    BombPlacement_Write(&p, out);
    EXPECT_EQ(std::memcmp(out, "BMOB", 4), 0);
    EXPECT_EQ(Byte_ReadU32LE(out + 4), 1234u);
    EXPECT_EQ(Byte_ReadU32LE(out + 8), 7u);
    EXPECT_EQ(int32_t(Byte_ReadU32LE(out + 12)), -1);
    EXPECT_EQ(Byte_ReadU32LE(out + 16), 1u);
    for (int i = 0; i < 35; i++) EXPECT_EQ(out[20 + i], 'm') << i;
    // The name field covers bytes 20 to 55. With 36 letters and no end in the source, 35 are kept
    // and the last byte is set to 0, so a reader can treat the field as a C string.
    EXPECT_EQ(out[55], 0) << "the name ends inside its 36 bytes";
    EXPECT_EQ(Byte_ReadF64LE(out + 56), 1.5);
    EXPECT_EQ(Byte_ReadF64LE(out + 64), -2.25);
    EXPECT_EQ(Byte_ReadF64LE(out + 72), 3.0);
    for (int i = 0; i < 9; i++) EXPECT_EQ(Byte_ReadF32LE(out + 80 + 4 * i), float(i) * 0.5f);
    // The orientation's counter follows its nine floats: 80 plus 36 is 116. The four times and
    // radii then fill bytes 120 to 135.
    EXPECT_EQ(Byte_ReadU32LE(out + 116), 9u);
    EXPECT_EQ(Byte_ReadF32LE(out + 120), 1.0f);
    EXPECT_EQ(Byte_ReadF32LE(out + 124), 2.0f);
    EXPECT_EQ(Byte_ReadF32LE(out + 128), 3.0f);
    EXPECT_EQ(Byte_ReadF32LE(out + 132), 4.0f);
}

// --- The actions' sounds from the common sound folder ------------------------------------------------

TEST_F(PlayerObjectsTest, EachActionStartsItsLoopFromTheCommonSoundsOnlyADoorAtRestIsPickedAloud) {
    // The common folder's definitions, as a game loads them at the level's start.
    QTask* sounds = SoundSys_Create(level_, "LOCAL:common/sounds/");
    ASSERT_NE(sounds, nullptr);
    // The sounds the climbs and the actions' ends play by name are all defined there.
    for (const char* name : {"walk_ladder_1", "walk_ladder_2", "walk_ladder_3", "walk_ladder_4", "wire_drag_1",
                             "wire_drag_2", "wire_slide_1", "tba_fenceclimb", "pickloop_end", "typecomp_end"}) {
        EXPECT_NE(SoundDef_Find(name), nullptr) << name;
    }
    struct Case {
        const char* name;
        int32_t state;
        QTask* object;
        const char* loop;  // the action's sound; NULL: none starts
    };
    // Four doors differ in their rest state alone. Closed and open at 0.8 count as at rest and
    // sound; open at 0.3 and one that is swinging stay silent, though the lock picking itself
    // begins for all four.
    Door* closed = Place<Door>(Door_Type, 0.0, 8192.0, 0.0);
    closed->isClosed = 1;
    Door* wide = Place<Door>(Door_Type, 0.0, 8192.0, 0.0);
    wide->isClosed = 0;
    wide->isOpen = 1;
    wide->vRealPos = 0.8f;
    Door* ajar = Place<Door>(Door_Type, 0.0, 8192.0, 0.0);
    ajar->isClosed = 0;
    ajar->isOpen = 1;
    ajar->vRealPos = 0.3f;
    Door* swinging = Place<Door>(Door_Type, 0.0, 8192.0, 0.0);
    swinging->isClosed = 0;
    swinging->isOpenDoor = 1;
    for (Door* d : {closed, wide, ajar, swinging}) {
        std::snprintf(d->activateSound, sizeof(d->activateSound), "%s", "tba_picklock");
        d->vActivateTime = 2.0f;
        // The cases run at most 25 steps each, so 1000 covers all seven with plenty to spare.
        // Without the hold a door could move and change its rest state before its turn.
        d->nHoldCount = 1000;  // held where it is while the level steps
    }
    Cabinet* cabinet = Place<Cabinet>(Cabinet_Type, 0.0, 8192.0, 0.0);
    cabinet->searchTime = 2.0f;
    Terminal* terminal = Place<Terminal>(Terminal_Type, 0.0, 8192.0, 0.0);
    terminal->hackTime = 2.0f;
    std::snprintf(terminal->activateSound, sizeof(terminal->activateSound), "%s", "typeloop");
    GenericTBA* valve = Place<GenericTBA>(GenericTBA_Type, 0.0, 8192.0, 0.0);
    valve->activateTime = 2.0f;
    std::snprintf(valve->activateSound, sizeof(valve->activateSound), "%s", "tba_valve");
    const Case cases[] = {
        {"closed door", HPSTATE_PICK_LOCK, &closed->rigid.model.base.obj.task, "tba_picklock"},
        {"door open wide", HPSTATE_PICK_LOCK, &wide->rigid.model.base.obj.task, "tba_picklock"},
        {"door ajar", HPSTATE_PICK_LOCK, &ajar->rigid.model.base.obj.task, nullptr},
        {"door swinging", HPSTATE_PICK_LOCK, &swinging->rigid.model.base.obj.task, nullptr},
        {"cabinet", HPSTATE_SEARCH_CABINET, &cabinet->object.rigid.model.base.obj.task, "tba_searchcab"},
        {"terminal", HPSTATE_USE_COMPUTER, &terminal->explode.object.rigid.model.base.obj.task, "typeloop"},
        {"valve", HPSTATE_TIMED_ACTION, &valve->explode.object.rigid.model.base.obj.task, "tba_valve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case: the first two doors play the same sound that the next two must
        // not, and an old entry would make the check for silence fail.
        PlayerObjects_Heard().clear();
        Start(c.object, c.state);
        ASSERT_EQ(Now(), c.state);
        QTask* playing = QTaskRef_GetTask(player_->activitySound[1]);
        if (c.loop == nullptr) {
            EXPECT_EQ(playing, nullptr);
            EXPECT_FALSE(PlayerObjects_WasHeard("tba_picklock"));
        } else {
            // A defined sound plays as the action's own and is heard.
            EXPECT_NE(playing, nullptr);
            EXPECT_TRUE(PlayerObjects_WasHeard(c.loop));
            EXPECT_NE(SoundDef_Find(c.loop), nullptr);
        }
        // Cancelled (Activate let go after the grace steps): the sound stops with the action.
        for (int k = 0; k < 25 && Now() == c.state; k++) Step();
        ExpectEnded();
    }
    Task_Delete(sounds);
}

// --- The silent kill and the stationary gun -----------------------------------------------------------

TEST_F(PlayerObjectsTest, ASilentKillPutsTheGuardInHisVictimStateAtThePlayersPlace) {
    QTask* task = Task_Create(HumanSoldier_GetTypeID(), level_, nullptr);
    HumanSoldier* guard = reinterpret_cast<HumanSoldier*>(task);
    std::snprintf(guard->human.Model, sizeof(guard->human.Model), "%s", "velko_1");
    guard->human.Position = Vec3d{0.0, 2048.0, 0.0};
    // Sent after the model name and position are filled in, so the guard is set up from them. The
    // AI task is made as his child and gets the same event in its turn.
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    QTask* brain = Task_Create(HumanAI_Type, task, nullptr);
    Task_SendEvent(brain, Param_GetUpdateInternalDataEvent(), nullptr);
    // Gives the guard a damage limit and a hit table before the reset, and puts him in the world
    // by hand, as nothing else in the test does so.
    guard->human.damage.maxDamage = 1.0f;
    guard->human.damage.hitTable = &htest::TestHitTable();
    HumanHit_Reset(&guard->human.damage);
    guard->human.isInWorld = 1;
    // A heading other than 0 lets the test see that the guard is turned to the player's: his
    // vGamma must become 0.5. He also starts 2048 units to the north, so his matching y shows that
    // he was moved.
    Human_SetHeading(H(), 0.5f);
    Start(task, HPSTATE_SILENT_KILL);
    EXPECT_EQ(guard->human.State.nStateState, SOLDIERKIND_SILENT_KILL_VICTIM);
    EXPECT_NEAR(guard->human.bone.model.base.obj.position.y, Where().y, PO_TOLERANCE);
    EXPECT_NEAR(guard->human.vGamma, 0.5f, 1e-5);
    // The player's own kill animation of the common package plays; its length in steps
    // (frames / 160) is the action's time.
    const AnimController* main = H()->anim.pMainAnimController;
    ASSERT_NE(main, nullptr);
    ASSERT_NE(AnimController_GetAnimationName(main), nullptr);
    EXPECT_STREQ(AnimController_GetAnimationName(main), "tba_silent_kill_velko");
    const int32_t length = AnimController_GetLength(main);
    EXPECT_EQ(player_->nHumanPlayerActivateTime, length / 160);
    ASSERT_GT(length / 160, 30) << "a kill is not over in a second";
    // Nothing cancels it: Activate let go well past the grace steps, pressed anew, and damage.
    int steps = 0;
    // The 400 only bounds the loop. Damage comes at count 40 and a fresh press at 50, both well
    // after the 20 grace steps, and in between no key is held, so each way of ending the other
    // actions is tried in one run.
    for (; steps < 400 && Now() == HPSTATE_SILENT_KILL; steps++) {
        if (steps == 40) State().bStateSignal |= HPSIGNAL_DAMAGED;
        Step(steps == 50 ? POChannels{{POCH_ACTIVATE, 1.0f}} : POChannels{});
    }
    // It lasts the animation (its end is seen the step after it passed).
    EXPECT_NEAR(steps, length / 160 + 1, 2);
    ExpectEnded();
}

TEST_F(PlayerObjectsTest, AStationaryGunHoldsTheBodyBehindItUntilActivateIsPressedAgain) {
    // The gun is played by a door, which offers a placed model with a vertex to stand at. Its
    // height of 6348.8 is 1.55 m, so the body below it comes to stand at z 0.
    QTask* gun = reinterpret_cast<QTask*>(Place<Door>(Door_Type, 8192.0, 8192.0, 6348.8, float(PO_PI / 2.0)));
    Start(gun, HPSTATE_STATIONARY_GUN);
    ASSERT_EQ(Now(), HPSTATE_STATIONARY_GUN);
    // 0.05 m behind (the gun faces west: behind is east) and 1.55 m below the vertex.
    EXPECT_NEAR(Where().x, 8192.0 + 204.8, PO_TOLERANCE);
    EXPECT_NEAR(Where().y, 8192.0, PO_TOLERANCE);
    EXPECT_NEAR(Where().z, 0.0, PO_TOLERANCE);
    EXPECT_NEAR(Facing().x, -1.0f, 1e-4);
    EXPECT_EQ(H()->attachObject, gun);
    EXPECT_EQ(H()->isWeaponReady, 0);
    EXPECT_EQ(player_->isLockAction, 1);
    // The key is still down from Start, so holding it must not count as a press, or the player
    // would leave the gun as soon as he took it.
    StepHolding(10);
    EXPECT_EQ(Now(), HPSTATE_STATIONARY_GUN) << "Activate held is not pressed again";
    // A step with the key up is needed first. Only then is the next press a new one, and it ends
    // the state in that same step, releasing the gun and giving the weapon back.
    Step();
    Step({{POCH_ACTIVATE, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_STAND);
    EXPECT_EQ(H()->attachObject, nullptr);
    EXPECT_EQ(H()->isWeaponReady, 1);
    EXPECT_EQ(player_->isLockAction, 0);
    EXPECT_EQ(Human_GetActivatedObject(H()), nullptr);
    EXPECT_EQ(H()->isShadow, 0);
    EXPECT_EQ(H()->simpleShadow, 1);
}

}  // namespace
