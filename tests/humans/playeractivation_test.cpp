// Tests of the player's use of level objects: activation by type (newly
// pressed keys, types that start at once, dropped answers), doors and
// switches with their noise and network message, the script activation's
// id bounds, the ladder's start from below, from the water and from the
// top and its end, the fence's start, noise and end, wires climbed or slid
// by their slope and let go 0.75 m from their ends, the reset by script, the
// AI noises, the activation message's bytes, and the usable objects' offers.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/actionstack.h"
#include "core/app.h"
#include "core/byteorder.h"
#include "human_test_support.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "humans/humanview.h"
#include "humans/playeractivation.h"
#include "humans/playerstates.h"
#include "humans/staterecord.h"
#include "game/gamestate.h"
#include "net/netgamemsgs.h"
#include "net/netclock.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "objects/levelobjects.h"
#include "render/mesh.h"
#include "render/meshcollision.h"
#include "render/mtp.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

constexpr double ACT_M = 4096.0;            // a metre in world units
// Held in double for the heading and slope sums; the tests cast to float only where a heading is
// handed to a query.
constexpr double ACT_PI = 3.14159265358979;

// A model held in memory with magic vertices only.
struct ActModel {
    // The mesh, its level and the model point at one another inside this object, and the mesh also
    // points into the vertex list, so all four have to live and die together.
    Mesh mesh{};
    MTPModel level{};
    VirModel model{};
    std::vector<uint8_t> vertices;
    explicit ActModel(std::initializer_list<Vec3> points) {
        for (const Vec3& p : points) {
            // Each entry is zeroed first; the position fills bytes 0 to 11 as three little-endian
            // floats and the word at 12 is all ones.
            uint8_t entry[MESH_MAGIC_VERTEX_SIZE] = {};
            Byte_WriteU32LE(entry, std::bit_cast<uint32_t>(p.x));
            Byte_WriteU32LE(entry + 4, std::bit_cast<uint32_t>(p.y));
            Byte_WriteU32LE(entry + 8, std::bit_cast<uint32_t>(p.z));
            Byte_WriteU32LE(entry + 12, 0xFFFFFFFFu);
            vertices.insert(vertices.end(), entry, entry + MESH_MAGIC_VERTEX_SIZE);
        }
        // Taken only after the last insert, because a growing vector moves its bytes and would
        // leave an earlier pointer dangling.
        mesh.slots.magicVertices = vertices.data();
        mesh.header.magicVertexCount = int16_t(points.size());
        // 8192 units are 2 m.
        mesh.header.sphereRadius = 8192.0f;
        level.mesh = &mesh;
        model.levels[0] = &level;
        model.levelCount = 1;
        std::strcpy(model.name, "acttest");
    }
    ~ActModel() { MeshCollision_Free(&mesh); }  // the empty collision state a sight test made for it
    // A copy would keep pointers into the first object's members, and its destructor would free
    // collision data through a mesh it shares by address.
    ActModel(const ActModel&) = delete;
    ActModel& operator=(const ActModel&) = delete;
};

// The answer the test object gives GetActivate.
int32_t& ActAnswer() {
    // One value for the whole program: the handler is a plain function without access to the
    // fixture, so the answer has to lie where both can reach it.
    static int32_t answer = 0;
    return answer;
}
// The event's data points at the caller's int32_t. An object without this handler leaves that
// value as it was, which is what the silent type is for.
void Act_AnswerHandler(QTask*, void* data) { *static_cast<int32_t*>(data) = ActAnswer(); }

// Movement states entered stay entered, so that a test sees them (the
// actions' own states are other modules').
StateRecordFn act_enter[HPSTATE_COUNT];
// Empty on purpose. The real enter functions could move on to another state at once, and the test
// would then never see the one that was chosen.
void Act_HoldEnter(StateRecord*, QTask*) {}

// Tests call the player's activation code directly instead of running whole steps: they make an
// object with Usable or Answering, set the key with Key, and hand the object over with Use. For
// ladders, fences and wires Use only raises a start flag; the test then calls the matching update
// function, which does the start, the hold and the end. What happened is read from the player's
// fields and from the recorded AI events and network messages.
class PlayerActivationTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        // Two task types differing in one point: the first answers the activation question, the
        // second has no handler for it.
        answering_ = TaskType_Create(0, sizeof(QTask), "ActTestAnswering", QTask_GetTypeID());
        TaskType_SetHandler(answering_, ObjMsg_GetGetActivateEvent(), Act_AnswerHandler);
        silent_ = TaskType_Create(0, sizeof(QTask), "ActTestSilent", QTask_GetTypeID());
        const StateRecordFn* table = HumanPlayer_GetEnterTable();
        // The table is copied so that the replacements below do not touch the program's own. The
        // copy is static and therefore outlives the player that points to it.
        for (int i = 0; i < HPSTATE_COUNT; i++) act_enter[i] = table[i];
        for (int i = HPSTATE_PICK_LOCK; i <= HPSTATE_MP_FLY; i++) {
            // Death and hit keep their real enter functions.
            if (i != HPSTATE_DEATH && i != HPSTATE_HIT) act_enter[i] = Act_HoldEnter;
        }
        act_enter[HPSTATE_SILENT_KILL] = Act_HoldEnter;
        H()->State.enterTable = act_enter;
        // These records and the menu are kept outside the fixture; without clearing them a test
        // would count what an earlier one left behind.
        HumanAI_ClearSentEvents();
        NetManager_ClearSent();
        ActionMenu_Clear();
        // Saved because tests may change the application's settings; TearDown writes it back.
        noGraphics_ = App_GetState()->noGraphics;
    }
    void TearDown() override {
        App_SetDedicated(0);
        App_GetState()->noGraphics = noGraphics_;
        // Level ids are cleared while the tasks still exist, so a test that deletes a made task
        // must take it out of the list first. The two task types are deleted last, after the base
        // teardown, since tasks of them were created under the level.
        for (QTask* t : made_) {
            LevelQTaskID_ClearDefined(t);
        }
        made_.clear();
        htest::PlayerTest::TearDown();
        TaskType_DeleteAndClear(&answering_);
        TaskType_DeleteAndClear(&silent_);
    }

    int32_t Now() { return H()->State.nStateState; }
    const Vec3d& Pos() { return H()->bone.model.base.obj.position; }
    void Place(double x, double y, double z) {
        const Vec3d at{x, y, z};
        Human_MoveTo(H(), &at);
    }
    // The activate key held in this step; `before` says whether it was held in the last one.
    void Key(bool before) {
        // A newly pressed key is a channel at 1 now and at 0 in the last step. Both are written
        // directly because these tests act outside a step, so nothing carries the current value
        // over to the last one.
        H()->avChannel[HPACTIVATION_CHANNEL] = 1.0f;
        H()->avLastChannel[HPACTIVATION_CHANNEL] = before ? 1.0f : 0.0f;
    }
    // A usable object of `type` at a place, turned by `heading` about z, with a model when given.
    QTask* Usable(uint16_t type, Vec3d at, float heading = 0.0f, ActModel* model = nullptr) {
        QTask* task = Task_Create(type, level_, nullptr);
        EditRigidObj* e = reinterpret_cast<EditRigidObj*>(task);
        // Doors and fences keep their placement in fields of their own; everything else takes it
        // through the common editable part.
        if (Door* door = Door_FromTask(task)) {
            door->startPosition = at;
            Matrix_SetRotationZ(&door->OriginalOrientation, heading);
        } else if (Fence* fence = Fence_FromTask(task)) {
            fence->position = at;
            fence->gamma = heading;
        } else {
            e->placedPosition = at;
            Matrix_SetRotationZ(&e->placedOrientation, heading);
        }
        // Sent after the placement is written, so that whatever the object derives from it starts
        // from the final values. The model is set only afterwards.
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        if (model != nullptr) ModelObj_SetModel(&model->model, &e->rigid.model, 0);
        made_.push_back(task);
        return task;
    }
    // The answer is shared, so it belongs to the object made last: a second call also changes what
    // earlier objects reply.
    QTask* Answering(int32_t answer) {
        ActAnswer() = answer;
        QTask* task = Task_Create(answering_, level_, nullptr);
        made_.push_back(task);
        return task;
    }
    // Uses an object as the weapon machine does when the menu's selection is it.
    void Use(QTask* object) { HumanPlayer_ActivateObject(player_, object); }
    // Letting go has three parts: no object is held, the lock is open, and the activate button is
    // being checked again.
    bool Released() {
        return Human_GetActivatedObject(H()) == nullptr && H()->isLockActivate == 0 && H()->isCheckActivateButton == 1;
    }
    // The AI events of one type sent since the test began.
    std::vector<AIEvent> Events(int32_t type) {
        std::vector<AIEvent> out;
        // The count may go past what is stored, so the loop is held to the number of events kept.
        const int kept = HumanAI_GetSentEventCount() < AI_SENT_EVENTS_KEPT ? HumanAI_GetSentEventCount()
                                                                             : AI_SENT_EVENTS_KEPT;
        for (int i = 0; i < kept; i++) {
            const AIEvent* e = HumanAI_GetSentEvent(i);
            // The event is copied but its position remains a pointer, so it should be read before
            // further events are sent.
            if (e != nullptr && e->type == type) out.push_back(*e);
        }
        return out;
    }
    // The fields of the last 'ACTI' sent; false when none was.
    bool LastActi(NetActivateMessage* out) {
        // Searched from the newest back. A message counts only when it has the exact size and also
        // parses, so other kinds of message are passed over.
        for (int i = NetManager_GetSentCount() - 1; i >= 0; i--) {
            const uint8_t* bytes = nullptr;
            const int size = NetManager_GetSent(i, &bytes);
            if (size == NETMSG_ACTI_BYTES && NetActivate_Read(bytes, size, out)) return true;
        }
        return false;
    }
    float Heading() {
        // For a turn about z, element 3 is the sine and element 0 the cosine. Heading 0 faces +y,
        // pi faces -y and pi/2 faces -x.
        const Matrix33& m = H()->bone.model.orientation;
        return std::atan2(m.m[3], m.m[0]);
    }

    uint16_t answering_ = QTASK_TYPE_UNDEFINED;
    uint16_t silent_ = QTASK_TYPE_UNDEFINED;
    std::vector<QTask*> made_;
    int32_t noGraphics_ = 0;
};

// The heading difference folded into -pi..pi.
double PlayerAct_AngleGap(double a, double b) {
    // fmod leaves a value between -2 pi and 2 pi, so one correction is enough. For -3.1 and 3.1
    // the difference of -6.2 becomes about 0.083, the short way round.
    double d = std::fmod(a - b, 2.0 * ACT_PI);
    if (d > ACT_PI) d -= 2.0 * ACT_PI;
    if (d < -ACT_PI) d += 2.0 * ACT_PI;
    return d;
}

// --- Activation by type ---------------------------------------------------------------------------

TEST_F(PlayerActivationTest, EachTypeStartsItsStateOnANewlyPressedKeyAndHeldKeysLetGo) {
    // Types 1, 2, 7, 8 and 9 are absent here because the switch, door, wire, ladder and fence have
    // tests of their own.
    const struct {
        int32_t type;
        int32_t state;     // entered on a newly pressed key
        bool atOnce;       // also with the key held
    } cases[] = {{3, HPSTATE_SEARCH_CABINET, false}, {4, HPSTATE_USE_COMPUTER, false},
                 {5, HPSTATE_STATIONARY_GUN, false}, {10, HPSTATE_TIMED_ACTION, false},
                 {12, HPSTATE_TIMED_ACTION_SURFACE, false}, {11, HPSTATE_C4, true},
                 {13, HPSTATE_SILENT_KILL, true}};
    for (const auto& c : cases) {
        for (bool held : {false, true}) {
            // Every round starts from standing, so a state left by the previous type cannot be
            // mistaken for an entry.
            StateRecord_SetState(&H()->State, Task(), HPSTATE_STAND);
            QTask* object = Answering(c.type);
            Key(held);
            Use(object);
            // A held key is refused for all but the two types marked as starting at once.
            const bool enters = !held || c.atOnce;
            EXPECT_EQ(Now(), enters ? c.state : HPSTATE_STAND) << "type " << c.type << " held " << held;
            if (enters) {
                EXPECT_EQ(Human_GetActivatedObject(H()), object) << "type " << c.type;
                EXPECT_EQ(H()->isLockActivate, 1);
                EXPECT_EQ(H()->nActivateTime, 0);
            } else {
                EXPECT_TRUE(Released()) << "type " << c.type;
            }
            // Lets go of the object and its lock, so that the next round begins with a free
            // player.
            HumanPlayer_ResetActions(player_);
        }
    }
}

TEST_F(PlayerActivationTest, UnknownTypesAndObjectsWithoutAnAnswerAreDroppedAndLetGo) {
    // 0 and 14 lie just outside the range of types, 6 is a gap within it, and the other two are
    // far out.
    for (int32_t type : {0, 6, 14, -1, 1000}) {
        Key(false);
        // Set to 0 first, so the 1 that Released looks for has to come from this drop.
        H()->isCheckActivateButton = 0;
        Use(Answering(type));
        EXPECT_TRUE(Released()) << "type " << type;
        EXPECT_EQ(Now(), HPSTATE_STAND);
    }
    QTask* silent = Task_Create(silent_, level_, nullptr);
    Key(false);
    Use(silent);
    EXPECT_TRUE(Released());
    // This object was never put on the list of made tasks, so the test deletes it itself.
    Task_Delete(silent);
}

TEST_F(PlayerActivationTest, ASwitchIsPressedOnlyByANewlyPressedKey) {
    Switch* sw = reinterpret_cast<Switch*>(Usable(Switch_Type, {0.0, 2.0 * ACT_M, 0.0}));
    QTask* task = reinterpret_cast<QTask*>(sw);
    // The held key is tried first, on an unpressed switch; the press count of 1 further down shows
    // that this attempt was not counted.
    Key(true);
    Use(task);
    EXPECT_EQ(sw->isPressed, 0) << "a held key does not press it again";
    EXPECT_TRUE(Released());
    Key(false);
    Use(task);
    EXPECT_EQ(sw->isPressed, 1);
    EXPECT_EQ(sw->nClientID, 0) << "the local player presses with id 0";
    EXPECT_EQ(sw->pressCount, 1);
    EXPECT_TRUE(Released());
    EXPECT_EQ(NetManager_GetSentCount(), 0) << "single player sends nothing";
}

TEST_F(PlayerActivationTest, InANetworkGameTheSwitchAndTheDoorAreSentToTheServer) {
    // Turns the game into a network game, which the next line confirms. TearDown switches it off
    // again.
    App_SetDedicated(1);
    ASSERT_TRUE(Game_IsMultiplayer());
    NetManager_SetNetTime(12345);
    QTask* sw = Usable(Switch_Type, {0.0, 2.0 * ACT_M, 0.0});
    // The id given here is the one the message must carry as its level index.
    ASSERT_TRUE(LevelQTaskID_Define(sw, 77));
    Key(false);
    Use(sw);
    NetActivateMessage m{};
    ASSERT_TRUE(LastActi(&m));
    EXPECT_EQ(m.action, 1);
    EXPECT_EQ(m.value, 1);
    EXPECT_EQ(m.levelIndex, 77);
    EXPECT_EQ(m.netTime, 12345);
    EXPECT_EQ(reinterpret_cast<Switch*>(sw)->isPressed, 0) << "the server presses it";
    // A door is sent only while it is open or closed, and not toggled here.
    Door* door = reinterpret_cast<Door*>(Usable(Door_Type, {0.0, 2.0 * ACT_M, 0.0}));
    QTask* doorTask = reinterpret_cast<QTask*>(door);
    // Without this LastActi could still find the switch's message and pass for the door.
    NetManager_ClearSent();
    Key(false);
    Use(doorTask);
    ASSERT_TRUE(LastActi(&m));
    EXPECT_EQ(m.action, 2);
    EXPECT_EQ(m.levelIndex, -1) << "a door without a level id";
    EXPECT_EQ(door->isOpenDoor, 0);
    // With isOpenDoor still 0 the door now counts as neither open nor closed, so nothing may be
    // sent even for a new key press.
    door->isClosed = 0;  // half open: moving
    NetManager_ClearSent();
    Key(false);
    Use(doorTask);
    EXPECT_FALSE(LastActi(&m));
}

TEST_F(PlayerActivationTest, DoorsArePickedWhenLockedAndPickableToggledWhenUnlocked) {
    Door* door = reinterpret_cast<Door*>(Usable(Door_Type, {0.0, 2.0 * ACT_M, 0.0}));
    QTask* task = reinterpret_cast<QTask*>(door);
    // The lock decides first: locked and pickable starts lock picking, locked alone does nothing,
    // and only an unlocked door reaches the toggle.
    door->isLocked = 1;
    door->isPickable = 1;
    Key(true);
    Use(task);
    EXPECT_EQ(Now(), HPSTATE_PICK_LOCK) << "lock picking starts on a held key too";
    EXPECT_EQ(Human_GetActivatedObject(H()), task);
    HumanPlayer_ResetActions(player_);
    door->isPickable = 0;
    Key(false);
    Use(task);
    EXPECT_EQ(Now(), HPSTATE_STAND);
    EXPECT_TRUE(Released()) << "a lock that cannot be picked leaves the player free";
    // A refused door makes no noise either.
    EXPECT_TRUE(Events(AIEVENT_DOOR).empty());
    // Unlocked: a newly pressed key toggles it, the AI hears it 5 m round the player.
    door->isLocked = 0;
    // The player is moved away from the door's x so that the noise's position tells the two apart:
    // 1000 is his, 0 would be the door's.
    Place(1000.0, 0.0, 0.0);
    Key(false);
    Use(task);
    EXPECT_EQ(door->isOpenDoor, 1);
    EXPECT_EQ(Door_GetState(task), DOOR_STATE_OPENING);
    EXPECT_TRUE(Released());
    const std::vector<AIEvent> heard = Events(AIEVENT_DOOR);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].type, 11);
    EXPECT_EQ(heard[0].flags, 0x442);
    EXPECT_FLOAT_EQ(heard[0].range, 20480.0f);
    EXPECT_DOUBLE_EQ(heard[0].position->x, 1000.0);
    Key(true);
    Use(task);
    EXPECT_EQ(door->isOpenDoor, 1) << "a held key does not toggle it back";
}

TEST_F(PlayerActivationTest, TheScriptActivationTakesOnlyIdsOfTheLevelTable) {
    Switch* sw = reinterpret_cast<Switch*>(Usable(Switch_Type, {0.0, 2.0 * ACT_M, 0.0}));
    QTask* task = reinterpret_cast<QTask*>(sw);
    // 4095 is the last id of the table, which puts 4096 just past its end.
    ASSERT_TRUE(LevelQTaskID_Define(task, 4095));
    // -1 and 4096 miss the table by one. 65536 + 4095 would become 4095 if it were cut to 16 bits
    // and would then press the switch. 4094 is in range but has no task yet.
    for (int32_t id : {-1, 4096, 65536 + 4095, 4094}) {
        HumanPlayer_ActivateByLevelId(player_, id);
        EXPECT_EQ(sw->isPressed, 0) << "id " << id;
        EXPECT_EQ(H()->isLockActivate, 0) << "id " << id;
    }
    QTask* silent = Task_Create(silent_, level_, nullptr);
    ASSERT_TRUE(LevelQTaskID_Define(silent, 4094));
    HumanPlayer_ActivateByLevelId(player_, 4094);
    EXPECT_EQ(H()->isLockActivate, 0) << "a task without an activation type is ignored";
    // The id goes before the task, so the table never points at a deleted one.
    LevelQTaskID_ClearDefined(silent);
    Task_Delete(silent);
    // The key counts as newly pressed even while it is held.
    Key(true);
    HumanPlayer_ActivateByLevelId(player_, 4095);
    EXPECT_EQ(sw->isPressed, 1);
    // This is how a held key comes to count as new: the call sets last step's value to 0.
    EXPECT_EQ(H()->avLastChannel[HPACTIVATION_CHANNEL], 0.0f);
}

// --- Ladders ---------------------------------------------------------------------------------------

// A ladder 4 m high (foot vertex 0 at its origin, top vertex 1) with a rung span of 3 m: 10 rungs.
struct PlayerActLadder {
    // Vertices 0 and 1 give the height of 16384 units, 2 and 3 the span of 12288. The tests still
    // write the rung count themselves, since the model is attached only after the ladder has
    // updated its data.
    ActModel model{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 16384.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 12288.0f}};
};

TEST_F(PlayerActivationTest, TheRungCountIsHeldToTheLaddersValidRange) {
    // The span is divided by 0.3 m and cut off, not rounded: 2.9 m gives 9.67 and so 9. Negative
    // spans and NaN give 0, while infinity and huge values stop at the maximum.
    const struct {
        double span;
        int32_t steps;
    } spans[] = {{3.0 * ACT_M, 10}, {2.9 * ACT_M, 9}, {0.0, 0}, {-ACT_M, 0}, {NAN, 0}, {INFINITY, LADDER_MAX_STEPS},
                 {1.0e30, LADDER_MAX_STEPS}};
    for (const auto& s : spans) EXPECT_EQ(Ladder_StepsFromSpan(s.span), s.steps) << s.span;
    // Rungs of a height: 0.3 m each, rounded; one higher from the water; 0 .. steps - 6.
    const struct {
        double height;
        int32_t steps;
        int swimming;
        int32_t rung;
    } rungs[] = {{0.0, 10, 0, 0},    {0.0, 10, 1, 1},     {1228.8, 10, 0, 1},  {1800.0, 10, 0, 1},
                 {1900.0, 10, 0, 2}, {8192.0, 10, 0, 4},  {-5000.0, 10, 0, 0}, {50000.0, 40, 1, 14},
                 {4096.0, 3, 1, 0},  {NAN, 10, 0, 0},     {4096.0, 0, 0, 0},   {4915.2, 20, 1, 5},
                 {4096.0, INT32_MIN, 1, 0}, {4096.0, -3, 0, 0}, {4096.0, INT32_MAX, 0, 3}};
    for (const auto& r : rungs) {
        EXPECT_EQ(HumanPlayer_LadderRung(r.height, 0.0, 16384.0, r.steps, r.swimming), r.rung)
            << r.height << " steps " << r.steps << " swimming " << r.swimming;
    }
}

TEST_F(PlayerActivationTest, ALadderFromBelowStartsOnTheRungAtTheFeetAndOneHigherFromTheWater) {
    PlayerActLadder ladder;
    QTask* task = Usable(Ladder_Type, {0.0, 0.0, 0.0}, 0.0f, &ladder.model);
    reinterpret_cast<Ladder*>(task)->stepCount = 10;
    for (int swimming : {0, 1}) {
        // 1300 units above the foot is 1.06 rungs of 0.3 m, so rung 1, or 2 when swimming.
        Place(0.0, 2000.0, 1300.0);
        player_->isSwimming = uint8_t(swimming);
        player_->isLadderActivateTop = 0;
        // Given a speed on purpose, so that the zero found after the start proves it was cleared.
        H()->tSpeed = Vec3{5.0f, 5.0f, 5.0f};
        Key(false);
        Use(task);
        ASSERT_EQ(player_->isInitClimbLadder, 1);
        // Use has only raised the start flag; this call puts the player on the ladder and clears
        // the flag.
        HumanPlayer_UpdateLadder(player_);
        const int32_t rung = 1 + swimming;
        EXPECT_EQ(player_->nCurrentStep, rung) << "swimming " << swimming;
        EXPECT_EQ(player_->nSteps, 10);
        // The height comes from dividing the ladder evenly, 16384 / 10 = 1638.4 a rung, and not
        // from the 0.3 m used to choose the rung.
        EXPECT_NEAR(Pos().z, 16384.0 * rung / 10.0, 1e-3);
        EXPECT_NEAR(Pos().y, 0.0, 1e-3);
        EXPECT_NEAR(PlayerAct_AngleGap(Heading(), ACT_PI), 0.0, 1e-4) << "facing the ladder";
        EXPECT_EQ(Now(), HPSTATE_LADDER_CLIMB);
        EXPECT_EQ(player_->isClimbLadder, 1);
        EXPECT_EQ(player_->isInitClimbLadder, 0);
        // From here on come the locks and settings that the climb takes over. The block after the
        // end checks their counterparts, so one added to the start needs its release there too.
        EXPECT_EQ(H()->isLockActivate, 1);
        EXPECT_EQ(H()->isLockOrientation, 1);
        EXPECT_EQ(H()->isDisableCollision, 1);
        EXPECT_EQ(H()->isDisableDeltaTranslationScale, 1);
        EXPECT_EQ(player_->isLockAction, 1);
        EXPECT_EQ(H()->eHumanCameraMode, 3);
        EXPECT_EQ(H()->isShadow, 1);
        EXPECT_EQ(H()->simpleShadow, 0);
        EXPECT_EQ(H()->attachObject, task);
        EXPECT_EQ(H()->tSpeed.x, 0.0f);
        // The view is checked only when the player has one.
        if (HumanView* view = reinterpret_cast<HumanView*>(H()->pHumanView)) {
            EXPECT_EQ(view->isLockOrientation, 1);
        }
        // The movement state ends it: everything is given back.
        player_->isDeInitClimbLadder = 1;
        HumanPlayer_UpdateLadder(player_);
        EXPECT_EQ(player_->isClimbLadder, 0);
        EXPECT_EQ(player_->isDeInitClimbLadder, 0);
        EXPECT_TRUE(Released());
        EXPECT_EQ(H()->isLockOrientation, 0);
        EXPECT_EQ(H()->isDisableCollision, 0);
        EXPECT_EQ(H()->isDisableDeltaTranslationScale, 0);
        EXPECT_EQ(player_->isLockAction, 0);
        EXPECT_EQ(H()->eHumanCameraMode, 1);
        EXPECT_EQ(H()->isShadow, 0);
        EXPECT_EQ(H()->simpleShadow, 1);
        EXPECT_EQ(H()->attachObject, nullptr);
        // Ending the climb leaves the movement state alone here, so the second round is put back
        // to standing by hand.
        StateRecord_SetState(&H()->State, Task(), HPSTATE_STAND);
    }
    player_->isSwimming = 0;
}

TEST_F(PlayerActivationTest, ALadderFromTheTopStartsSixRungsBelowItAndTwoPointFourMetresDown) {
    PlayerActLadder ladder;
    QTask* task = Usable(Ladder_Type, {0.0, 0.0, 0.0}, 0.5f, &ladder.model);
    reinterpret_cast<Ladder*>(task)->stepCount = 10;
    // Level with the top and on the side away from the foot, as someone about to climb down would
    // stand.
    Place(0.0, -3000.0, 16384.0);
    player_->isLadderActivateTop = 1;
    Key(false);
    Use(task);
    HumanPlayer_UpdateLadder(player_);
    // 10 rungs less 6. The height agrees: 9830.4 units are 2.4 m, which leaves 6553.6, the same as
    // 4 × 1638.4.
    EXPECT_EQ(player_->nCurrentStep, 4);
    EXPECT_NEAR(Pos().z, 16384.0 - 9830.4, 1e-3);
    EXPECT_NEAR(Pos().x, 0.0, 1e-3);
    EXPECT_NEAR(PlayerAct_AngleGap(Heading(), 0.5 + ACT_PI), 0.0, 1e-4);
    EXPECT_EQ(Now(), HPSTATE_LADDER_ENTER_TOP);
    // A ladder of fewer than six rungs starts from its first.
    HumanPlayer_ResetActions(player_);
    // 4 - 6 would be -2, which has to be held at rung 0.
    reinterpret_cast<Ladder*>(task)->stepCount = 4;
    Key(false);
    Use(task);
    HumanPlayer_UpdateLadder(player_);
    EXPECT_EQ(player_->nCurrentStep, 0);
    player_->isLadderActivateTop = 0;
}

TEST_F(PlayerActivationTest, AScriptMoveEndsTheClimbAndRestartsBothMachines) {
    PlayerActLadder ladder;
    QTask* task = Usable(Ladder_Type, {0.0, 0.0, 0.0}, 0.0f, &ladder.model);
    reinterpret_cast<Ladder*>(task)->stepCount = 10;
    player_->isLadderActivateTop = 0;
    Key(false);
    Use(task);
    HumanPlayer_UpdateLadder(player_);
    ASSERT_EQ(Now(), HPSTATE_LADDER_CLIMB);
    // Set by hand so that the reset has something to clear.
    player_->isProgressBar = 1;
    // Called in mid-climb without the end flag, so the reset alone has to undo everything the
    // start took over.
    HumanPlayer_ResetActions(player_);
    EXPECT_EQ(Now(), HPSTATE_STAND);
    EXPECT_EQ(player_->Action.nStateState, HUMANPLAYER_ACTION_READY);
    EXPECT_TRUE(Released());
    EXPECT_EQ(player_->isClimbLadder, 0);
    EXPECT_EQ(H()->attachObject, nullptr) << "the body is not carried back onto the ladder";
    EXPECT_EQ(player_->isProgressBar, 0);
    EXPECT_EQ(player_->isLockAction, 0);
    EXPECT_EQ(H()->eHumanCameraMode, 1);
}

// --- Fences --------------------------------------------------------------------------------------

TEST_F(PlayerActivationTest, AFenceStartsOnItsLineFacingAcrossAndIsHeardWhileClimbed) {
    // The end vertices are 4 m to either side of the origin, which makes a fence 8 m long lying
    // along its own x axis.
    ActModel model{{-4.0f * 4096.0f, 0.0f, 0.0f}, {4.0f * 4096.0f, 0.0f, 0.0f}};
    const float heading = 0.3f;
    QTask* fence = Usable(Fence_Type, {10000.0, 20000.0, 0.0}, heading, &model);
    for (double side : {1.0, -1.0}) {
        // 1 m along the fence and 1.5 m off its line, on either side.
        const double c = std::cos(heading), s = std::sin(heading);
        // In the fence's frame (c, s) points along it and (-s, c) off it; the next line adds both
        // parts to its origin.
        const double along = ACT_M, off = 1.5 * ACT_M * side;
        Place(10000.0 + c * along - s * off, 20000.0 + s * along + c * off, 0.0);
        Key(false);
        Use(fence);
        ASSERT_EQ(player_->isInitClimbFence, 1);
        HumanPlayer_UpdateFence(player_);
        // The metre along the fence is kept and the 1.5 m off it is dropped.
        EXPECT_NEAR(Pos().x, 10000.0 + c * along, 1e-2);
        EXPECT_NEAR(Pos().y, 20000.0 + s * along, 1e-2);
        // From the positive side he has to turn right round to face across; from the negative side
        // he faces along the fence's own heading.
        EXPECT_NEAR(PlayerAct_AngleGap(Heading(), heading + (side > 0 ? ACT_PI : 0.0)), 0.0, 1e-4)
            << "facing across the fence from side " << side;
        EXPECT_EQ(Now(), HPSTATE_FENCE_CLIMB);
        EXPECT_EQ(player_->isClimbFence, 1);
        EXPECT_EQ(H()->eHumanCameraMode, 3);
        // Cleared after the start, so the count below covers exactly the three updates, one noise
        // for each.
        HumanAI_ClearSentEvents();
        for (int k = 0; k < 3; k++) HumanPlayer_UpdateFence(player_);
        const std::vector<AIEvent> heard = Events(AIEVENT_FENCE);
        ASSERT_EQ(heard.size(), 3u);
        EXPECT_EQ(heard[0].type, 12);
        EXPECT_EQ(heard[0].flags, 0x442);
        EXPECT_FLOAT_EQ(heard[0].range, 20480.0f);
        player_->isDeInitClimbFence = 1;
        HumanPlayer_UpdateFence(player_);
        EXPECT_EQ(player_->isClimbFence, 0);
        EXPECT_TRUE(Released());
        EXPECT_EQ(H()->eHumanCameraMode, 1);
        EXPECT_EQ(player_->isLockAction, 0);
        StateRecord_SetState(&H()->State, Task(), HPSTATE_STAND);
    }
}

// --- Wires ---------------------------------------------------------------------------------------

QTask* PlayerAct_Wire(PlayerActivationTest*, QTask* task, Vec3d start, Vec3d stop) {
    // The points are written after the object has had its update event and no second one is sent,
    // so the slope test and the player's code have to read them at the time of use.
    Wire* w = reinterpret_cast<Wire*>(task);
    w->startPosition = start;
    w->stopPosition = stop;
    return task;
}

TEST_F(PlayerActivationTest, AWireUpToTwoDegreesIsLevelASteeperOneInclined) {
    QTask* task = Usable(Wire_Type, {0.0, 0.0, 0.0});
    const double deg = ACT_PI / 180.0, L = 30.0 * ACT_M;
    // The limit applies to the angle in both directions. 1 m over 30 m is 1.91 degrees and level,
    // 1 m over 25 m is 2.29 degrees and inclined; the rows at 2.0 and 2.05 close in on the limit.
    const struct {
        double rise, run;
        bool inclined;
    } cases[] = {{0.0, L, false},
                 {L * std::sin(2.0 * deg), L * std::cos(2.0 * deg), false},
                 {-L * std::sin(2.0 * deg), L * std::cos(2.0 * deg), false},
                 {L * std::sin(2.05 * deg), L * std::cos(2.05 * deg), true},
                 {ACT_M, L, false},
                 {-ACT_M, L, false},
                 {ACT_M, 25.0 * ACT_M, true},
                 {-ACT_M, 25.0 * ACT_M, true}};
    for (const auto& c : cases) {
        PlayerAct_Wire(this, task, {0.0, 0.0, 8.0 * ACT_M}, {c.run, 0.0, 8.0 * ACT_M + c.rise});
        EXPECT_EQ(Wire_IsInclined(task), c.inclined) << c.rise << " over " << c.run;
    }
    // The player climbs the level one and slides down the steeper one.
    PlayerAct_Wire(this, task, {0.0, 0.0, 8.0 * ACT_M}, {L * std::cos(2.0 * deg), 0.0, 8.0 * ACT_M + L * std::sin(2.0 * deg)});
    // Use alone makes the choice between climbing and sliding, so the two start flags are enough
    // to check it.
    Key(false);
    Use(task);
    EXPECT_EQ(player_->isInitClimbWire, 1);
    EXPECT_EQ(player_->isInitSlideWire, 0);
    HumanPlayer_ResetActions(player_);
    // No update has run to use up the start flag, so it is cleared by hand before the second wire;
    // otherwise the check that climbing was not chosen would fail.
    player_->isInitClimbWire = 0;
    PlayerAct_Wire(this, task, {0.0, 0.0, 8.0 * ACT_M}, {L * std::cos(2.05 * deg), 0.0, 8.0 * ACT_M + L * std::sin(2.05 * deg)});
    Key(false);
    Use(task);
    EXPECT_EQ(player_->isInitSlideWire, 1);
    EXPECT_EQ(player_->isInitClimbWire, 0);
    player_->isInitSlideWire = 0;
}

TEST_F(PlayerActivationTest, AWireClimberIsHeldInsideItsEndsAndFallsThreeQuartersOfAMetreFromOne) {
    QTask* task = PlayerAct_Wire(this, Usable(Wire_Type, {0.0, 0.0, 0.0}), {0.0, 0.0, 8.0 * ACT_M},
                                 {10.0 * ACT_M, 0.0, 8.0 * ACT_M});
    // Grabbed beyond its start: put 0.75 m inside it.
    Place(-2.0 * ACT_M, 1000.0, 6.0 * ACT_M);
    Key(false);
    Use(task);
    HumanPlayer_UpdateWireClimb(player_);
    // 3072 units are 0.75 m. The grab at x = -2 m would project to a point before the wire and is
    // moved to the nearest allowed one.
    EXPECT_NEAR(Pos().x, 3072.0, 1e-3);
    EXPECT_NEAR(Pos().y, 0.0, 1e-3);
    EXPECT_NEAR(Pos().z, 8.0 * ACT_M, 1e-3);
    EXPECT_EQ(Now(), HPSTATE_WIRE_CLIMB);
    EXPECT_EQ(player_->isClimbWire, 1);
    EXPECT_EQ(reinterpret_cast<Wire*>(task)->isInUse, 1);
    // Along it, nothing ends; 0.75 m from its stop (and a little past) the player falls.
    H()->avLastChannel[HPACTIVATION_CHANNEL] = 1.0f;
    // The limit is 10 - 0.75 = 9.25 m. One unit before it the player still holds on, two units
    // past it he falls. Last step's key was set to 1 above, so the key cannot be what ends the
    // climb.
    Place(9.25 * ACT_M - 1.0, 0.0, 8.0 * ACT_M);
    HumanPlayer_UpdateWireClimb(player_);
    EXPECT_EQ(player_->isClimbWire, 1);
    Place(9.25 * ACT_M + 2.0, 0.0, 8.0 * ACT_M);
    HumanPlayer_UpdateWireClimb(player_);
    EXPECT_EQ(player_->isClimbWire, 0);
    EXPECT_EQ(Now(), HPSTATE_FALL);
    EXPECT_TRUE(Released());
    EXPECT_EQ(reinterpret_cast<Wire*>(task)->isInUse, 0);
    EXPECT_EQ(H()->eHumanCameraMode, 1);
    // The key pressed anew lets go mid-wire.
    Place(5.0 * ACT_M, 0.0, 8.0 * ACT_M);
    Key(false);
    Use(task);
    // The press that grabbed the wire is still marked as new here, and the update that starts the
    // climb does not take it as letting go.
    HumanPlayer_UpdateWireClimb(player_);
    ASSERT_EQ(player_->isClimbWire, 1);
    // Released before the next update, because the channels would otherwise still read as a new
    // press and end the climb.
    H()->avChannel[HPACTIVATION_CHANNEL] = 0.0f;
    HumanPlayer_UpdateWireClimb(player_);
    EXPECT_EQ(player_->isClimbWire, 1) << "no key: held on";
    Key(false);
    HumanPlayer_UpdateWireClimb(player_);
    EXPECT_EQ(player_->isClimbWire, 0);
}

TEST_F(PlayerActivationTest, AWireSlideHangsBelowFacingDownAndLetsGoAtRest) {
    // The wire rises from its start: the slide runs back down it.
    QTask* task = PlayerAct_Wire(this, Usable(Wire_Type, {0.0, 0.0, 0.0}), {0.0, 0.0, 3.0 * ACT_M},
                                 {20.0 * ACT_M, 0.0, 8.0 * ACT_M});
    // 15 m along and only roughly at the wire's height; the start has to move him to the proper
    // place below it.
    Place(15.0 * ACT_M, 0.0, 6.0 * ACT_M);
    Key(false);
    Use(task);
    ASSERT_EQ(player_->isInitSlideWire, 1);
    HumanPlayer_UpdateWireSlide(player_);
    EXPECT_EQ(Now(), HPSTATE_WIRE_SLIDE);
    EXPECT_EQ(player_->isSlideWire, 1);
    // The length of the wire in metres, about 20.62, used to turn its run of 20 and rise of 5 into
    // a direction.
    const double len = std::sqrt(20.0 * 20.0 + 5.0 * 5.0);
    const Vec3 down = player_->tSlideWireDirection;
    EXPECT_NEAR(down.x, -20.0 / len, 1e-5);
    EXPECT_NEAR(down.z, -5.0 / len, 1e-5);
    EXPECT_EQ(player_->vSlideWireSpeed, 0.0f);
    EXPECT_NEAR(PlayerAct_AngleGap(Heading(), ACT_PI / 2.0), 0.0, 1e-4) << "facing down the wire (-x)";
    // Hanging 0.75 m below the wire's point at the player's coordinate.
    const double t = 15.0 * ACT_M * 20.0 / len + 6.0 * ACT_M * 5.0 / len - 3.0 * ACT_M * 5.0 / len;
    // t is the player's distance along the wire, (15 × 20 + 3 × 5) / 20.62, about 15.28 m. The
    // wire is 6.71 m high there, and 0.75 m less puts him at about 5.96 m.
    EXPECT_NEAR(Pos().z, 3.0 * ACT_M + t * 5.0 / len - 3072.0, 1.0);
    // Down to 0.75 m from its start, sliding fast: the player lets go at rest.
    H()->avLastChannel[HPACTIVATION_CHANNEL] = 1.0f;
    // A speed along the wire, with the same 4 to 1 ratio of run to drop, so that letting go has
    // something to stop.
    H()->tSpeed = Vec3{-300.0f, 0.0f, -75.0f};
    // The point 0.75 m along the wire from its start, 8 units further on so that it is surely past
    // the limit, and lowered by the hanging distance.
    const Vec3d end{3072.0 * 20.0 / len - 8.0, 0.0, 3.0 * ACT_M + 3072.0 * 5.0 / len - 3072.0};
    Human_MoveTo(H(), &end);
    HumanPlayer_UpdateWireSlide(player_);
    EXPECT_EQ(player_->isSlideWire, 0);
    EXPECT_EQ(Now(), HPSTATE_FALL);
    EXPECT_EQ(H()->tSpeed.x, 0.0f);
    EXPECT_EQ(H()->tSpeed.z, 0.0f);
    // Letting go also ends the slide's sound; a pointer left here would show that it was
    // forgotten.
    EXPECT_EQ(player_->activitySound[0], nullptr);
    EXPECT_EQ(reinterpret_cast<Wire*>(task)->isInUse, 0);
}

// --- Noise and the activation message ------------------------------------------------------------

TEST_F(PlayerActivationTest, StepsAreHeardFiveMetresFromTheEyeWithoutASoundOfTheGround) {
    // Without a ground material there is no footstep sound to choose, yet the AI must still hear
    // the step.
    H()->groundProbe.material = nullptr;
    // Walking and running are expected to carry equally far.
    for (int32_t running : {0, 1}) {
        HumanAI_ClearSentEvents();
        HumanPlayer_MakeStepNoise(running, H());
        const std::vector<AIEvent> heard = Events(AIEVENT_WALK);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].type, 9);
        EXPECT_EQ(heard[0].flags, 0x442);
        EXPECT_FLOAT_EQ(heard[0].range, 20480.0f);
        EXPECT_EQ(heard[0].source, Task());
        // The expected height is the view's position when there is a view, and the body's
        // otherwise.
        Vec3d eye = Pos();
        if (HumanView* view = reinterpret_cast<HumanView*>(H()->pHumanView)) eye = view->tPos;
        EXPECT_DOUBLE_EQ(heard[0].position->z, eye.z);
    }
}

TEST_F(PlayerActivationTest, TheActivationMessageIsTwentyFourLittleEndianBytes) {
    // In field order: net time, action, level index, client id and value. The time has four
    // different bytes, which makes a wrong byte order visible.
    const NetActivateMessage m{0x01020304, 8, 4095, 3, -1};
    uint8_t bytes[32] = {};
    // One byte short of the message must write nothing and return 0.
    ASSERT_EQ(NetActivate_Write(&m, bytes, 23), 0) << "no room";
    ASSERT_EQ(NetActivate_Write(&m, bytes, 32), 24);
    // The tag is a little-endian word too, so 'ACTI' appears reversed; the five fields follow at
    // four bytes each, 4 + 5 × 4 = 24.
    const uint8_t expected[24] = {'I', 'T', 'C', 'A', 4, 3, 2, 1, 8, 0, 0, 0, 0xFF, 0x0F, 0, 0,
                                  3,   0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 24; i++) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
    NetActivateMessage back{};
    ASSERT_TRUE(NetActivate_Read(bytes, 24, &back));
    EXPECT_EQ(back.netTime, m.netTime);
    EXPECT_EQ(back.action, 8);
    EXPECT_EQ(back.levelIndex, 4095);
    EXPECT_EQ(back.clientId, 3);
    EXPECT_EQ(back.value, -1);
    // The size has to match exactly: one byte less and one byte more are both refused, and so is a
    // wrong tag.
    EXPECT_FALSE(NetActivate_Read(bytes, 23, &back));
    EXPECT_FALSE(NetActivate_Read(bytes, 25, &back));
    bytes[0] = 'X';
    EXPECT_FALSE(NetActivate_Read(bytes, 24, &back));
}

TEST_F(PlayerActivationTest, ALadderSendsItsIndexInANetworkGame) {
    App_SetDedicated(1);
    PlayerActLadder ladder;
    QTask* first = Usable(Ladder_Type, {0.0, 0.0, 0.0}, 0.0f, &ladder.model);
    QTask* second = Usable(Ladder_Type, {ACT_M, 0.0, 0.0}, 0.0f, &ladder.model);
    // Ladders are numbered in the order they are made, and that number rather than a level id goes
    // out as the message's value.
    const int32_t index = Ladder_GetIndex(second);
    EXPECT_EQ(index, Ladder_GetIndex(first) + 1);
    Key(false);
    Use(second);
    NetActivateMessage m{};
    ASSERT_TRUE(LastActi(&m));
    EXPECT_EQ(m.action, 8);
    EXPECT_EQ(m.value, index);
    // Unlike the switch and the door, which wait for the server, the climb also starts locally.
    EXPECT_EQ(player_->isInitClimbLadder, 1);
    // Deleting a ladder moves the later ones down one place.
    Task_Delete(first);
    // The first ladder was the first task made, so it stands at the front. Left in the list, it
    // would be touched by TearDown after its deletion.
    made_.erase(made_.begin());
    EXPECT_EQ(Ladder_GetIndex(second), index - 1);
    HumanPlayer_ResetActions(player_);
}

// --- The usable objects' offers --------------------------------------------------------------------

// The player's activation query from where he stands, facing along `heading`.
HumanActivateQuery PlayerAct_Query(QTask* human, Vec3d at, float heading) {
    HumanActivateQuery q{};
    q.human = human;
    // The eye is 1.69 m above the feet, 1.69 × 4096 = 6922.24, so callers pass the place where the
    // asker stands.
    q.eyePosition = Vec3d{at.x, at.y, at.z + 6922.24};
    Matrix_SetRotationZ(&q.eyeOrientation, heading);
    // Head and body face the same way, so the tests need only one heading.
    q.bodyOrientation = q.eyeOrientation;
    q.coneHorizontal = q.coneVertical = HUMAN_ACTIVATE_CONE_PLAYER;
    q.range = HUMAN_ACTIVATE_RANGE;
    return q;
}

TEST_F(PlayerActivationTest, AFenceIsOfferedFacingItWithinSixtyDegreesBetweenItsEnds) {
    ActModel model{{-2.0f * 4096.0f, 0.0f, 0.0f}, {2.0f * 4096.0f, 0.0f, 0.0f}};
    QTask* fence = Usable(Fence_Type, {0.0, 0.0, 0.0}, 0.0f, &model);
    // Standing 1 m before it on its negative side, turned from facing it (+y, heading 0).
    const struct {
        // The fence reaches 2 m to either side, so 1.9 m is just between its ends and 2.1 m just
        // beyond them.
        double x;
        float turn;
        bool offered;
    } cases[] = {{0.0, 59.0f, true}, {0.0, -59.0f, true}, {0.0, 61.0f, false}, {1.9 * ACT_M, 0.0f, true},
                 {2.1 * ACT_M, 0.0f, false}, {-2.1 * ACT_M, 0.0f, false}};
    for (const auto& c : cases) {
        const Vec3d at{c.x, -ACT_M, 0.0};
        // The player is moved as well as the query, so that an object looking at either finds the
        // same place.
        Place(at.x, at.y, at.z);
        HumanActivateQuery q = PlayerAct_Query(Task(), at, c.turn * float(ACT_PI / 180.0));
        Task_SendEvent(fence, ObjMsg_GetEvaluateActivateEvent(), &q);
        // The query begins with an empty answer and the fence puts itself there when it offers
        // itself; a refusal leaves it empty.
        EXPECT_EQ(q.answer == fence, c.offered) << c.x << " turned " << c.turn;
    }
    reinterpret_cast<Fence*>(fence)->isElectric = 1;
    HumanActivateQuery q = PlayerAct_Query(Task(), {0.0, -ACT_M, 0.0}, 0.0f);
    Place(0.0, -ACT_M, 0.0);
    Task_SendEvent(fence, ObjMsg_GetEvaluateActivateEvent(), &q);
    EXPECT_EQ(q.answer, nullptr) << "an electric fence is not climbed";
    int32_t type = 0;
    // Being electric only stops the offer; the fence still names its type when asked directly.
    Task_SendEvent(fence, ObjMsg_GetGetActivateEvent(), &type);
    EXPECT_EQ(type, 9);
}

TEST_F(PlayerActivationTest, ALockedDoorIsOfferedToOneStandingOnTheFloorBeforeItsHandle) {
    // A door 0.9 m wide hinged at its origin, its handle 0.8 m along it and 1 m up; used from
    // its +y side, facing it (heading pi).
    ActModel model{{3276.8f, 0.0f, 4096.0f}};
    QTask* door = Usable(Door_Type, {0.0, 0.0, 0.0}, 0.0f, &model);
    Door* d = reinterpret_cast<Door*>(door);
    // Both flags are needed for the door to be offered for lock picking.
    d->isLocked = 1;
    d->isPickable = 1;
    struct Case {
        const char* name;
        double x, y, z;  // where the asker stands (his feet)
        bool offered;
    };
    // Everyone stands 0.7 m in front of the door. The heights show that a small step is accepted
    // while a ledge or another floor is not. The last one is 1.4 m from the hinge, past the 0.9 m
    // door.
    const Case cases[] = {
        {"on the floor before the handle", 3276.8, 0.7 * ACT_M, 0.0, true},
        {"on a step 0.3 m up", 3276.8, 0.7 * ACT_M, 0.3 * ACT_M, true},
        {"on a ledge 1.5 m up", 3276.8, 0.7 * ACT_M, 1.5 * ACT_M, false},
        {"a storey below", 3276.8, 0.7 * ACT_M, -2.5 * ACT_M, false},
        {"past the door's free edge", 3276.8 + 0.6 * ACT_M, 0.7 * ACT_M, 0.0, false},
    };
    for (const Case& c : cases) {
        Place(c.x, c.y, c.z);
        // Heading pi faces -y, towards the door from its positive side.
        HumanActivateQuery q = PlayerAct_Query(Task(), {c.x, c.y, c.z}, float(ACT_PI));
        Task_SendEvent(door, ObjMsg_GetEvaluateActivateEvent(), &q);
        EXPECT_EQ(q.answer == door, c.offered) << c.name;
    }
}

TEST_F(PlayerActivationTest, EachUsableTypeAnswersItsActivationType) {
    const struct {
        uint16_t* type;
        int32_t answer;
    } cases[] = {{&Switch_Type, 1}, {&Door_Type, 2}, {&Cabinet_Type, 3}, {&Terminal_Type, 4},
                 {&Wire_Type, 7},   {&Ladder_Type, 8}, {&Fence_Type, 9}, {&GenericTBA_Type, 10}};
    for (const auto& c : cases) {
        QTask* task = Usable(*c.type, {0.0, 0.0, 0.0});
        // -5 is no type's number, so an object that does not reply cannot pass by accident.
        int32_t answer = -5;
        Task_SendEvent(task, ObjMsg_GetGetActivateEvent(), &answer);
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(PlayerActivationTest, ALadderFootIsOfferedOnlyToOneFacingIt) {
    PlayerActLadder ladder;
    QTask* task = Usable(Ladder_Type, {0.0, 0.0, 0.0}, 0.0f, &ladder.model);
    // 1 m before the foot (the ladder's +y side), on the floor the ladder stands on or on a
    // step 0.1 m up, facing it (-y: heading pi) or away.
    struct Case {
        double z;
        float heading;
        bool offered;
    };
    // Turned 0.7 from facing it, about 40 degrees, he is still offered the ladder; at 0.9, about
    // 52 degrees, he is not. The last row faces it correctly but stands 2 m below the foot.
    const Case cases[] = {{0.0, float(ACT_PI), true},          {409.6, float(ACT_PI), true},
                          {0.0, 0.0f, false},                  {409.6, float(ACT_PI) - 0.7f, true},
                          {409.6, float(ACT_PI) - 0.9f, false}, {-2.0 * ACT_M, float(ACT_PI), false}};
    for (const Case& c : cases) {
        const Vec3d at{0.0, ACT_M, c.z};
        Place(at.x, at.y, at.z);
        HumanActivateQuery q = PlayerAct_Query(Task(), at, c.heading);
        // Set to the wrong value first, so that the 0 expected after an offer must have been
        // written by the ladder. Without an offer the flag is not checked.
        player_->isLadderActivateTop = 1;
        Task_SendEvent(task, ObjMsg_GetEvaluateActivateEvent(), &q);
        EXPECT_EQ(q.answer == task, c.offered) << "heading " << c.heading << " z " << c.z;
        if (c.offered) {
            EXPECT_EQ(player_->isLadderActivateTop, 0) << "climbed from the foot";
        }
    }
}

}  // namespace
