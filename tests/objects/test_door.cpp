// Tests of doors: the swing over the open time, the states of a door held
// part-way, the lock expression and picking, humans stopping a door, the
// both-ways swing, the open-step counter seen by scripts, the portal link
// and its counters, the AI's door search and the graph's link traces, the
// immediate open-close, network records and the per-instance variables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/aigraph.h"
#include "ai/humanai.h"
#include "app/startup.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_test.h"
#include "environment/sector.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/gameitem.h"
#include "game_folder.h"
#include "humans/human.h"
#include "objects/door.h"
#include "objects/levelobjects.h"
#include "render/mtp.h"
#include "sound/sounddef.h"
#include "script/script_expr.h"
#include "script/serialize_load.h"
#include "core/serialize.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/worldquery.h"

namespace {

// Drives doors by sending them run events, one per step, and checks the opening, the lock, the
// hold, the portals, the traces and the network records they answer with. Each test gets a fresh
// world and level. Make places a door, a test adjusts its fields, Apply makes placement and
// expressions take effect, and Step moves that door alone. Rooms of a test type, registered once
// for the suite, answer the portal traces and carry the counters a linked door changes. A level's
// load is imitated by sending the after-load event once the rooms exist.
constexpr double kDoorMetre = 4096.0;

// Valid between SetUpTestSuite and TearDownTestSuite, and undefined outside them.
uint16_t door_roomType = QTASK_TYPE_UNDEFINED;

// A room of a test building: it answers the door's portal traces that run
// along its direction (+y or -y) with its portal index, at the door's plane.
struct DoorTestRoom {
    // Has to stay the first member: the handlers cast the task pointer straight to a room.
    Sector sector;
    int32_t direction;   // +1 answers segments running along +y, -1 along -y
    int32_t portal;      // the index it answers with
    double planeY;       // where the portal lies
};

// Starts the counters at 1, an open portal. A linked closed door brings its counter to 0, and 1 is
// what must be back after the door is gone.
void DoorTestRoom_Create(QTask* task, void*) {
    DoorTestRoom* room = reinterpret_cast<DoorTestRoom*>(task);
    std::memset(room->sector.portalOpen, 1, sizeof(room->sector.portalOpen));
}
// Set for events that the room should take without doing anything.
void DoorTestRoom_Nothing(QTask*, void*) {}
void DoorTestRoom_Trace(QTask* task, void* data) {
    const DoorTestRoom* room = reinterpret_cast<const DoorTestRoom*>(task);
    const SegmentQuery* q = static_cast<const SegmentQuery*>(data);
    // Rooms answer nothing but a door's portal search, so they never get in the way of the other
    // traces in this file.
    if (q->tag != Door_AttachToPortal_Event) return;
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        // Drops segments running the other way and also level ones, whose zero length in y would
        // be divided by on the next line. For a segment from y -100 to 100, direction +1 gives 200
        // and goes on, -1 gives -200 and is skipped.
        if ((e.y - s.y) * room->direction <= 0.0) continue;
        // How far along the segment the plane lies: from y -100 to 100 with the plane at 0 it is
        // 0.5. Outside 0 to 1 the segment ends before the plane or starts past it.
        const double t = (room->planeY - s.y) / (e.y - s.y);
        if (t < 0.0 || t > 1.0) continue;
        TraceResult& r = q->results[i];
        r.hit = 1;
        r.object = task;
        // The portal index travels in the surface class, and the door reads it from there.
        r.surfaceClass = int16_t(room->portal);
        r.point = Vec3d{s.x + t * (e.x - s.x), room->planeY, s.z + t * (e.z - s.z)};
        r.distance = t;
    }
}

class DoorTest : public ::testing::Test {
protected:
    // The engine, the game folder and the common model package come from the
    // level-object programme's environment (objects_env.cpp).
    static void SetUpTestSuite() {
        // Based on the sector type but sized for the larger room, so the extra fields behind the
        // sector have memory.
        door_roomType = TaskType_Create(0, int32_t(sizeof(DoorTestRoom)), "DoorTestRoom", Sector_Type);
        TaskType_SetHandler(door_roomType, QTASK_EVENT_CREATE, DoorTestRoom_Create);
        TaskType_SetHandler(door_roomType, QTASK_EVENT_DELETE, DoorTestRoom_Nothing);
        TaskType_SetHandler(door_roomType, QTASK_EVENT_RUN, DoorTestRoom_Nothing);
        TaskType_SetHandler(door_roomType, QTASK_EVENT_TRACELINES, DoorTestRoom_Trace);
        TaskType_SetHandler(door_roomType, QTASK_EVENT_GETNEXTZ, DoorTestRoom_Nothing);
        TaskType_SetHandler(door_roomType, QTASK_EVENT_LINEOFSIGHT, DoorTestRoom_Nothing);
        TaskType_SetFlags(door_roomType, RIGIDOBJ_CLASS_FLAG);
    }
    static void TearDownTestSuite() { TaskType_DeleteAndClear(&door_roomType); }
    void SetUp() override {
        Game_SetMode(0);
        // The world is made and set current before the level is created under it; TearDown undoes
        // this in reverse.
        world_ = CubeWorld_Create(64);
        Game_SetCurrentWorld(world_);
        level_ = Level_Create(nullptr);
    }
    void TearDown() override {
        // Rooms have no parent, so deleting the level would not free them, and they can be taken
        // out of the world only while it exists. The ids are cleared while their doors are still
        // alive, and the level goes before the world its doors are filed in.
        DropRooms();
        for (QTask* t : defined_) LevelQTaskID_ClearDefined(t);
        defined_.clear();
        Task_Delete(level_);
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(world_);
        // Undoes a test that switched to multiplayer.
        Game_SetMode(0);
    }

    // A door placed at a point, its y axis turned by `heading`, with a model
    // (the tripod mount "700_01_1": 0.6 m square, 0.85 m tall from its
    // origin, its magic vertex 0 0.9 m up) unless told none.
    Door* Make(Vec3d at = {0.0, 0.0, 0.0}, float heading = 0.0f, const char* model = "700_01_1") {
        // The door hangs under the level and is deleted with it, unless the test deletes it
        // earlier. An empty model name gives a door without a model, for tests that fill in trace
        // results themselves.
        QTask* task = Task_Create(Door_Type, level_, nullptr);
        Door* d = Door_FromTask(task);
        d->startPosition = at;
        Matrix_SetRotationZ(&d->OriginalOrientation, heading);
        std::snprintf(d->modelName, sizeof(d->modelName), "%s", model);
        Apply(d);
        return d;
    }
    static QTask* Task(Door* d) { return &d->rigid.model.base.obj.task; }
    // Needed again after a change to placement, stops or expressions. Fields such as the open time
    // may be set without it.
    static void Apply(Door* d) { Task_SendEvent(Task(d), Param_GetUpdateInternalDataEvent(), nullptr); }
    // Runs the door alone, not the level, so neither the world nor any other task moves on.
    static void Step(Door* d, int steps = 1) {
        for (int i = 0; i < steps; i++) Task_SendEventNoArg(Task(d), QTASK_EVENT_RUN);
    }
    static void SetExpression(LevelExpression* e, const char* text) {
        // The expression owns its text, taken from the engine's allocator, so the old one is freed
        // there. The new text has no effect until it is compiled, by Apply or by
        // LevelExpression_Compile.
        if (e->source != nullptr) Mem_Free(e->source);
        const size_t n = std::strlen(text);
        e->source = static_cast<char*>(Mem_Alloc(1, n + 1));
        std::memcpy(e->source, text, n + 1);
    }
    // A room answering the portal traces, filed in the world.
    QTask* Room(int32_t direction, int32_t portal) {
        // Created without a parent: rooms_ owns it and DropRooms deletes it.
        QTask* task = Task_Create(door_roomType, nullptr, nullptr);
        DoorTestRoom* room = reinterpret_cast<DoorTestRoom*>(task);
        room->direction = direction;
        room->portal = portal;
        room->planeY = 0.0;
        const Vec3d centre{0.0, 0.0, 0.0};
        // 4.0e6 units is nearly a kilometre, so the room is found by traces around a door near the
        // origin.
        CubeWorld_Insert(&room->sector.rigid.model.base, &centre, world_, 4.0e6f);
        rooms_.push_back(task);
        return task;
    }
    void DropRooms() {
        for (QTask* room : rooms_) {
            // Out of the world first, so that it holds no pointer to a deleted room.
            CubeWorld_Remove(world_, &reinterpret_cast<DoorTestRoom*>(room)->sector.rigid.model.base);
            Task_Delete(room);
        }
        rooms_.clear();
    }
    static int32_t Counter(QTask* room, int32_t portal) {
        return reinterpret_cast<DoorTestRoom*>(room)->sector.portalOpen[portal];
    }
    double Variable(Door* d, int id, const char* field) {
        // The first call with an id defines it and registers the variables; later calls with the
        // same id just evaluate. A door must have this done before a script can see it, so a test
        // makes its first call before the steps it wants to observe.
        if (LevelQTaskID_Find(Task(d)) != id) {
            LevelQTaskID_Define(Task(d), id);
            defined_.push_back(Task(d));
            Task_SendEventNoArg(Task(d), QTask_GetRegisterLevelScriptSymbolsEvent());
        }
        char unique[128];
        QTask_GetUniqueName(Task(d), unique, sizeof(unique));
        const std::string text = std::string(unique) + "." + field;
        return Script_EvalRealTextValue(text.c_str());
    }

    CubeWorld* world_ = nullptr;
    QTask* level_ = nullptr;
    std::vector<QTask*> rooms_;
    // Doors whose ids TearDown has to clear. Do not delete such a door within a test without
    // taking it off this list.
    std::vector<QTask*> defined_;
};

// --- Swing and states -------------------------------------------------------------------

TEST_F(DoorTest, AHalfSecondDoorOpensInFifteenStepsToExactlyOneAndClosesAgain) {
    Door* d = Make();
    // At 30 steps a second, half a second is 15 steps, so the fourteenth still finds the door
    // moving.
    d->openTime = 0.5f;
    ASSERT_EQ(Door_GetState(Task(d)), DOOR_STATE_CLOSED);
    Door_Toggle(Task(d), nullptr);
    Step(d, 14);
    EXPECT_EQ(d->isOpen, 0) << "still moving after 14 steps";
    EXPECT_EQ(Door_GetState(Task(d)), DOOR_STATE_OPENING);
    Step(d);
    EXPECT_EQ(d->isOpen, 1);
    // Compared exactly: the end must be 1 itself, although fifteen additions of a fifteenth need
    // not sum to it in floating point.
    EXPECT_EQ(d->vRealPos, 1.0f);
    EXPECT_EQ(Door_GetState(Task(d)), DOOR_STATE_OPEN);
    // Swung by the placed 90 degrees about its own z axis: its x axis now points along +y.
    EXPECT_NEAR(d->rigid.model.orientation.m[3], 1.0f, 1e-5f);
    Door_Toggle(Task(d), nullptr);
    // One step to see the closing state, then fourteen more, which make the fifteen of the way
    // back.
    Step(d);
    EXPECT_EQ(Door_GetState(Task(d)), DOOR_STATE_CLOSING);
    Step(d, 14);
    EXPECT_EQ(d->isClosed, 1);
    EXPECT_EQ(d->vRealPos, 0.0f);
    EXPECT_EQ(Door_GetState(Task(d)), DOOR_STATE_CLOSED);
}

TEST_F(DoorTest, ASlidingDoorMovesAlongItsStopsWithoutTurning) {
    Door* d = Make({kDoorMetre, 0.0, 0.0}, 1.5707964f);
    // With no angle the door does not swing; its stop one metre out along x makes it a sliding
    // door. Both fields need the Apply below, which works out vDistance.
    d->maxAngle = 0.0f;
    d->vOriginalStopX = 1.0f;
    Apply(d);
    EXPECT_NEAR(d->vDistance, 1.0f, 1e-6f);
    Door_Toggle(Task(d), nullptr);
    // The open time is left at its default, so this also relies on that being no more than half a
    // second.
    Step(d, 15);
    ASSERT_EQ(d->isOpen, 1);
    // One metre along its own x axis, which the placed turn points along +y.
    EXPECT_NEAR(d->rigid.model.base.obj.position.x, kDoorMetre, 1e-3);
    EXPECT_NEAR(d->rigid.model.base.obj.position.y, kDoorMetre, 1e-3);
    EXPECT_NEAR(d->rigid.model.orientation.m[0], d->OriginalOrientation.m[0], 1e-6f);
}

TEST_F(DoorTest, ADoorHeldPartWayReportsOpeningBelowSixTenthsAndOpenAbove) {
    struct Case {
        float at;
        int32_t state;
    };
    const Case cases[] = {{0.5f, DOOR_STATE_OPENING}, {0.7f, DOOR_STATE_OPEN}};
    for (const Case& c : cases) {
        Door* d = Make();
        // Put part-way by hand, without Apply. While the hold count is above 0 a step lowers it by
        // one and leaves the door where it is.
        d->vRealPos = c.at;
        d->isOpenDoor = 1;
        d->nHoldCount = 10;
        Step(d);
        EXPECT_EQ(d->vRealPos, c.at) << "held";
        EXPECT_EQ(d->isOpen, 1) << "a door held part-way is open";
        // isOpen is 1 in both cases, but the reported state also looks at the opening: 0.5 is
        // below 0.6 and still counts as opening, 0.7 counts as open.
        EXPECT_EQ(Door_GetState(Task(d)), c.state) << c.at;
        EXPECT_EQ(d->nHoldCount, 9);
    }
}

TEST_F(DoorTest, OpenCloseShowsTheDoorFullyOpenForAStepThenItSwingsShut) {
    Door* d = Make();
    DoorOpenCloseData open{1, 1};
    Task_SendEvent(Task(d), Door_OpenClose_Event, &open);
    // The opening jumps to 1 at once, with no step run. As the door is still wanted closed, the
    // next step already starts to shut it.
    EXPECT_EQ(d->vRealPos, 1.0f);
    EXPECT_EQ(d->isOpenDoor, 0) << "the wanted state is not changed";
    Step(d);
    EXPECT_LT(d->vRealPos, 1.0f);
    EXPECT_EQ(Door_GetState(Task(d)), DOOR_STATE_CLOSING);
    // Sixteen steps in all, one more than a full swing of half a second needs.
    Step(d, 15);
    EXPECT_EQ(Door_GetState(Task(d)), DOOR_STATE_CLOSED);
}

TEST_F(DoorTest, ValuesThatAreNoNumbersNeitherStallTheDoorNorCarryItAway) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        float openTime, slider, stopX, angle;
        float placed;  // the opening it is placed at
        // An open time that is zero, negative or no number must finish in a single step; the
        // others take the usual 15 for half a second.
        int steps;     // to open
    };
    const Case cases[] = {
        {"open time 0", 0.0f, 0.0f, 0.0f, 90.0f, 0.0f, 1},
        {"open time no number", nan, 0.0f, 0.0f, 90.0f, 0.0f, 1},
        {"negative open time", -1.0f, 0.0f, 0.0f, 90.0f, 0.0f, 1},
        {"slider no number", 0.5f, nan, 0.0f, 90.0f, 0.0f, 15},
        {"slider beyond 1", 0.5f, 3.0f, 0.0f, 90.0f, 1.0f, 1},
        {"endless slide", 0.5f, 0.0f, INFINITY, 90.0f, 0.0f, 15},
        {"swing no number", 0.5f, 0.0f, 1.0f, nan, 0.0f, 15},
    };
    for (const Case& c : cases) {
        Door* d = Make({kDoorMetre, 0.0, 0.0});
        // Written before Apply, which has to bring the slider into range: no number becomes 0, and
        // 3 becomes 1.
        d->openTime = c.openTime;
        d->vRealPos = c.slider;
        d->vOriginalStopX = c.stopX;
        d->maxAngle = c.angle;
        Apply(d);
        EXPECT_EQ(d->vRealPos, c.placed) << c.name;
        Door_Toggle(Task(d), nullptr);
        // The door must reach its open state even with an endless slide or a swing that is no
        // number, and its position and turn must stay finite, since nothing could bring them back
        // from infinity.
        Step(d, c.steps);
        EXPECT_EQ(Door_GetState(Task(d)), DOOR_STATE_OPEN) << c.name;
        const Vec3d& at = d->rigid.model.base.obj.position;
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) << c.name;
        EXPECT_TRUE(std::isfinite(d->rigid.model.orientation.m[0])) << c.name;
    }
}

TEST_F(DoorTest, TheDoorSoundsItsStartItsMoveAndItsEndsAndAMissingNamePlaysNothing) {
    std::filesystem::create_directories("doorsounds");
    std::FILE* file = std::fopen("doorsounds/sounds.qsc", "w");
    ASSERT_NE(file, nullptr);
    // Defines door_close as well, though the door below asks for no_such_sound instead, so that
    // one name alone is missing.
    for (const char* name : {"door_open_start", "door_move", "door_open", "door_shut_start", "door_close"}) {
        std::fprintf(file, "DefineSound(\"%s\", \"x\", 0, 0, 0, 0.8, 0, 50, 0, -1, -1, -1, FALSE);\r\n", name);
    }
    std::fclose(file);
    QTask* system = SoundSys_Create(level_, "LOCAL:doorsounds");
    ASSERT_NE(system, nullptr);
    // Shows that the file was read; otherwise every sound would be missing and the counts below
    // would mean nothing.
    ASSERT_NE(SoundDef_Find("door_move"), nullptr);
    Door* d = Make();
    std::snprintf(d->beginOpenSound, sizeof(d->beginOpenSound), "door_open_start");
    std::snprintf(d->moveSound, sizeof(d->moveSound), "door_move");
    std::snprintf(d->openSound, sizeof(d->openSound), "door_open");
    std::snprintf(d->beginCloseSound, sizeof(d->beginCloseSound), "door_shut_start");
    std::snprintf(d->closeSound, sizeof(d->closeSound), "no_such_sound");
    // A playing sound is a child task of the door, so counting the children counts the sounds.
    auto sounds = [&] {
        int n = 0;
        for (QTask* c = Task_GetFirstChild(Task(d)); c != nullptr; c = Task_GetNextSibling(c)) n++;
        return n;
    };
    Door_Toggle(Task(d), nullptr);
    Step(d);
    EXPECT_EQ(sounds(), 2) << "the start and the move";
    ASSERT_NE(QTaskRef_GetTask(d->moveSoundRef), nullptr);
    // Steps 2 to 14 of 15: the move sound has to last for all of them, started anew if it runs
    // out.
    for (int i = 0; i < 13; i++) {
        Step(d);
        EXPECT_NE(QTaskRef_GetTask(d->moveSoundRef), nullptr) << "a move sound plays while it moves, step " << i;
    }
    Step(d);
    ASSERT_EQ(d->isOpen, 1);
    EXPECT_EQ(d->moveSoundRef, nullptr) << "the move sound ends with the move";
    const int open = sounds();
    Door_Toggle(Task(d), nullptr);
    Step(d, 15);
    ASSERT_EQ(d->isClosed, 1);
    // An upper bound, not an equality, because children counted after the opening may have ended
    // by now.
    EXPECT_LE(sounds(), open + 1) << "the close sound names no definition: only the start of the close plays";
    // Deleted here, ahead of TearDown, while the level it hangs under still exists.
    Task_Delete(system);
}

// --- Lock ------------------------------------------------------------------------------

TEST_F(DoorTest, TheLockFollowsTheLowEightBitsOfItsExpressionUntilPicked) {
    struct Case {
        const char* expression;
        uint8_t locked;
    };
    const Case cases[] = {{"1", 1}, {"256", 0}, {"257", 1}, {"0", 0}, {"3 * (", 1}};
    for (const Case& c : cases) {
        Door* d = Make();
        // The lock is 1 beforehand, so "3 * (" shows that a text that does not compile leaves it
        // alone. For the others the low byte decides: 256 is 0x100 and gives 0, 257 is 0x101 and
        // gives 1.
        d->isLocked = 1;  // what an expression that does not compile leaves
        SetExpression(&d->lockedExpression, c.expression);
        Apply(d);
        // Apply compiles the expression; the step evaluates it.
        Step(d);
        EXPECT_EQ(d->isLocked, c.locked) << c.expression;
        EXPECT_EQ(Door_IsLocked(Task(d)), c.locked != 0) << c.expression;
    }
    Door* picked = Make();
    picked->isPickable = 1;
    SetExpression(&picked->lockedExpression, "1");
    Apply(picked);
    Step(picked);
    ASSERT_TRUE(Door_IsLocked(Task(picked)));
    EXPECT_TRUE(Door_CanPickLock(Task(picked)));
    // The expression still says 1 in each of the three steps, so without the picked flag the door
    // would lock itself again.
    picked->isPicked = 1;
    Step(picked, 3);
    EXPECT_FALSE(Door_IsLocked(Task(picked))) << "a picked door stays unlocked";
    picked->isOpenDoor = 1;
    EXPECT_FALSE(Door_CanPickLock(Task(picked))) << "not while it is wanted open";
    EXPECT_FALSE(Door_CanPickLock(level_)) << "what is no door";
}

TEST_F(DoorTest, OpenAndCloseExpressionsSetTheWantedStateAndTheOpenStepsAreCounted) {
    Door* d = Make();
    SetExpression(&d->openExpression, "1");
    Apply(d);
    // Also defines id 3101 and registers the variables before the door first moves.
    EXPECT_EQ(Variable(d, 3101, "nDoorOpenTicks"), 0.0);
    Step(d);
    EXPECT_EQ(d->isOpenDoor, 1) << "the open expression opens the closed door";
    Step(d, 14);
    ASSERT_EQ(d->isOpen, 1);
    // The opening ends in step 15, which does not count; the three steps after it do.
    Step(d, 3);
    EXPECT_EQ(Variable(d, 3101, "nDoorOpenTicks"), 3.0);
    EXPECT_EQ(Variable(d, 3101, "isOpen"), 1.0);
    SetExpression(&d->closeExpression, "1");
    // Compiled on its own, so the door's other parameters are not applied again while it stands
    // open. The open expression is still 1, but it matters for a closed door and does not keep
    // this one from closing.
    LevelExpression_Compile(&d->closeExpression, Task(d));
    Step(d);
    EXPECT_EQ(d->isOpenDoor, 0) << "the close expression closes the open door";
    EXPECT_EQ(d->nOpenTicks, 4) << "counted in the step it was still open";
    // The step before began with the door open and counted it as the fourth; this one finds it
    // moving, and the counter goes back to 0.
    Step(d);
    EXPECT_EQ(Variable(d, 3101, "nDoorOpenTicks"), 0.0) << "0 on the first step it is not open";
    Task_SendEventNoArg(Task(d), QTask_GetRemoveLevelScriptSymbolsEvent());
}

// --- Humans in the way and the swing direction ---------------------------------------------------

TEST_F(DoorTest, AHumanStopsADoorOnlyOnTheSideItSwingsTo) {
    struct Case {
        const char* name;
        // A positive angle opens towards +y and closes towards -y, a negative one the other way
        // round, and 0 is a sliding door. A sliding door is stopped from either side, but only
        // while it closes.
        float maxAngle;
        uint8_t wantedOpen;
        double side;  // where the human stands along the door's y axis (world units)
        bool stopped;
    };
    const Case cases[] = {
        {"sliding, opening, in front", 0.0f, 1, 2048.0, false},
        {"sliding, opening, behind", 0.0f, 1, -2048.0, false},
        {"sliding, closing, in front", 0.0f, 0, 2048.0, true},
        {"sliding, closing, behind", 0.0f, 0, -2048.0, true},
        {"hinged +, opening, in front", 90.0f, 1, 2048.0, true},
        {"hinged +, opening, behind", 90.0f, 1, -2048.0, false},
        {"hinged +, closing, behind", 90.0f, 0, -2048.0, true},
        {"hinged -, opening, behind", -90.0f, 1, -2048.0, true},
        {"hinged -, closing, in front", -90.0f, 0, 2048.0, true},
        {"hinged -, closing, behind", -90.0f, 0, -2048.0, false},
    };
    Human* human = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level_, nullptr));
    for (const Case& c : cases) {
        // Without a model the door cannot meet the segment itself, so the hit is filled in by hand
        // and the test looks at the door's reaction alone.
        Door* d = Make({0.0, 0.0, 0.0}, 0.0f, "");
        d->maxAngle = c.maxAngle;
        d->isOpenDoor = c.wantedOpen;
        // Half open, so the door has room to move either way and a missing movement can only come
        // from the hold.
        d->vRealPos = 0.5f;
        Vec3d starts[1] = {{0.0, c.side, 0.0}};
        Vec3d ends[1] = {{0.0, 0.0, 0.0}};
        TraceResult results[1] = {};
        results[0].hit = 1;  // the segment met the door
        results[0].object = Task(d);
        ObjectCollisionRecord record{1, &human->bone.model.base.obj.task};
        SegmentQuery q{};
        q.starts = starts;
        q.ends = ends;
        q.count = 1;
        // This tag, with the record naming who asks, marks the trace as a collision check; the
        // door decides from both whether to hold.
        q.tag = ObjMsg_GetObjectCollisionEvaluateEvent();
        q.data = &record;
        q.results = results;
        Task_SendEvent(Task(d), QTASK_EVENT_TRACELINES, &q);
        EXPECT_EQ(d->nHoldCount > 0, c.stopped) << c.name;
        if (c.stopped) {
            EXPECT_EQ(d->nHoldCount, DOOR_HOLD_BLOCKED) << c.name;
        }
        // Held, it does not move, and the AI sees it blocking.
        const float before = d->vRealPos;
        Step(d);
        EXPECT_EQ(d->vRealPos == before, c.stopped) << c.name;
    }
    // Only humans stop doors.
    Door* d = Make({0.0, 0.0, 0.0}, 0.0f, "");
    // No angle and not wanted open: a closing sliding door, which would hold for a human on either
    // side. The asker is the one difference here.
    d->maxAngle = 0.0f;
    Vec3d start{0.0, 2048.0, 0.0}, end{0.0, 0.0, 0.0};
    TraceResult result{};
    result.hit = 1;
    result.object = Task(d);
    ObjectCollisionRecord record{1, level_};
    SegmentQuery q{&start, &end, 1, ObjMsg_GetObjectCollisionEvaluateEvent(), &record, 0, 0, 0, 0, &result};
    Task_SendEvent(Task(d), QTASK_EVENT_TRACELINES, &q);
    EXPECT_EQ(d->nHoldCount, 0);
}

TEST_F(DoorTest, ADoorOpeningBothWaysSwingsAwayFromItsUser) {
    struct Case {
        uint8_t bothWays;
        float placed;
        // The side the user stands on picks the sign, not the placed angle: at -4096 the door
        // takes +90 even when placed with -90. Without the both-ways flag the placed angle stays.
        double userY;  // along the door's y axis
        float angle;
    };
    const Case cases[] = {
        {1, 90.0f, -kDoorMetre, 90.0f}, {1, 90.0f, kDoorMetre, -90.0f},  {1, -90.0f, -kDoorMetre, 90.0f},
        {1, -90.0f, kDoorMetre, -90.0f}, {0, 90.0f, kDoorMetre, 90.0f},  {0, -90.0f, -kDoorMetre, -90.0f},
    };
    for (const Case& c : cases) {
        Door* d = Make({kDoorMetre, kDoorMetre, 0.0}, 3.1415927f);
        d->isOpenBothWays = c.bothWays;
        d->maxAngle = c.placed;
        Apply(d);
        // The door is turned half round: its y axis points along -y of the world.
        const Vec3d user{kDoorMetre, kDoorMetre - c.userY, 0.0};
        Door_Toggle(Task(d), &user);
        EXPECT_EQ(d->maxAngle, c.angle) << int(c.bothWays) << " " << c.placed << " " << c.userY;
        // The second toggle closes the door. A new angle now would make it jump to the other side
        // instead of swinging back the way it came.
        Door_Toggle(Task(d), &user);
        EXPECT_EQ(d->maxAngle, c.angle) << "closing keeps the swing";
    }
}

// --- Portal ----------------------------------------------------------------------------------

TEST_F(DoorTest, TheLinkedPortalIsOpenForDrawingWhileTheDoorIsNotClosed) {
    QTask* front = Room(+1, 7);
    QTask* back = Room(-1, 9);
    Door* d = Make();
    // The door looks for its portals on this event, so the rooms must be in the world before it is
    // sent.
    Task_SendEventNoArg(Task(d), QTask_GetUpdateInternalDataAfterLoadEvent());
    // Index 0 comes from the trace along +y, index 1 from the one along -y.
    ASSERT_EQ(d->portalIndex[0], 7);
    ASSERT_EQ(d->portalIndex[1], 9);
    EXPECT_EQ(Counter(front, 7), 0) << "closed: the portal is shut";
    EXPECT_EQ(Counter(back, 9), 0);
    Door_Toggle(Task(d), nullptr);
    std::vector<int32_t> seen;
    for (int i = 0; i < 40; i++) {
        Step(d);
        // Toggled after step 20, when the door has been open since step 14. It then closes over
        // steps 21 to 35, so the 40 steps cover a whole cycle and some rest at the end.
        if (i == 20) Door_Toggle(Task(d), nullptr);
        const bool closed = Door_GetState(Task(d)) == DOOR_STATE_CLOSED;
        // Compared after each step, so a counter that follows the door one step late already
        // fails.
        EXPECT_EQ(Counter(front, 7) > 0, !closed) << "step " << i;
        EXPECT_EQ(Counter(back, 9) > 0, !closed) << "step " << i;
    }
    EXPECT_EQ(Door_GetState(Task(d)), DOOR_STATE_CLOSED);
    // Unlinked (the door is deleted): the portal is left open.
    Task_Delete(Task(d));
    EXPECT_EQ(Counter(front, 7), 1);
    EXPECT_EQ(Counter(back, 9), 1);
}

TEST_F(DoorTest, APortalIndexOfSixtyFourOrMoreOrAMissingModelLeavesTheDoorUnlinked) {
    struct Case {
        int32_t portal;
        const char* model;
        uint8_t link;
        bool linked;
    };
    // 63 is the highest index that links. A larger one, a model that cannot be found or a link
    // flag of 0 leaves both sides without a portal.
    const Case cases[] = {
        {63, "700_01_1", 1, true}, {64, "700_01_1", 1, false}, {200, "700_01_1", 1, false},
        {5, "no_such_model", 1, false}, {5, "700_01_1", 0, false},
    };
    for (const Case& c : cases) {
        Room(+1, c.portal);
        Room(-1, c.portal);
        Door* d = Make({0.0, 0.0, 0.0}, 0.0f, c.model);
        // Set before the after-load event, because that is when the door reads it.
        d->isLinkToPortal = c.link;
        Task_SendEventNoArg(Task(d), QTask_GetUpdateInternalDataAfterLoadEvent());
        EXPECT_EQ(d->portalIndex[0] != DOOR_NO_PORTAL, c.linked) << c.portal << " " << c.model;
        EXPECT_EQ(d->portalIndex[1] != DOOR_NO_PORTAL, c.linked) << c.portal << " " << c.model;
        Step(d, 2);  // an unlinked door runs without portal work
        // The door goes before its rooms, since a linked one changes their counters as it is
        // deleted. Dropping the rooms then lets the next case's pair answer alone.
        Task_Delete(Task(d));
        DropRooms();
    }
}

TEST_F(DoorTest, ASavedStateResumesTheSwingAndTheRestoredPortalClosesWithTheDoor) {
    QTask* front = Room(+1, 3);
    QTask* back = Room(-1, 4);
    Door* d = Make();
    LevelQTaskID_Define(Task(d), 3102);
    defined_.push_back(Task(d));
    Task_SendEventNoArg(Task(d), QTask_GetUpdateInternalDataAfterLoadEvent());
    d->isPickable = 1;
    d->isPicked = 1;
    Door_Toggle(Task(d), nullptr);
    // 6 of 15 steps make an opening of about 0.4, under the 0.6 from which a door counts as open.
    Step(d, 6);
    const float saved = d->vRealPos;
    ASSERT_EQ(Door_GetState(Task(d)), DOOR_STATE_OPENING);
    ASSERT_EQ(Serialize_Serialize("door_state.qsc", level_), 1);
    // As a fresh load leaves it: closed, wanted closed, its portal shut.
    d->isPicked = 0;
    d->vRealPos = 0.0f;
    Apply(d);
    // Links the door again after the reset, so its portal is shut before the state is loaded.
    Task_SendEventNoArg(Task(d), QTask_GetUpdateInternalDataAfterLoadEvent());
    ASSERT_EQ(Counter(front, 3), 0);
    Serialize_DeSerialize("door_state.qsc", level_);
    EXPECT_EQ(d->vRealPos, saved);
    EXPECT_EQ(d->isPicked, 1);
    EXPECT_EQ(d->isOpenDoor, 1);
    EXPECT_EQ(Counter(front, 3), 1) << "not closed: the portal opens";
    // The door was saved part-way through its swing. If the closed pose were taken from that turn,
    // it would be off by the part already swung and the door would never shut straight again.
    EXPECT_NEAR(d->OriginalOrientation.m[0], 1.0f, 1e-6f) << "the closed pose is not taken from the swung one";
    EXPECT_NEAR(d->OriginalOrientation.m[3], 0.0f, 1e-6f);
    Step(d, 20);
    EXPECT_EQ(Door_GetState(Task(d)), DOOR_STATE_OPEN);
    Door_Toggle(Task(d), nullptr);
    Step(d, 20);
    ASSERT_EQ(Door_GetState(Task(d)), DOOR_STATE_CLOSED);
    // Opened once by the restore, it must be shut once. A portal counted twice would still be
    // above 0 here.
    EXPECT_EQ(Counter(front, 3), 0) << "closed again: the portal shuts";
    EXPECT_EQ(Counter(back, 4), 0);
}

// --- The AI and the graph -------------------------------------------------------------------

TEST_F(DoorTest, TheAISearchAtALinkFindsTheNearestDoor) {
    Door* near = Make({2.0 * kDoorMetre, 0.0, 0.0});
    Door* far = Make({5.0 * kDoorMetre, 0.0, 0.0});
    struct Case {
        Vec3d at;
        Door* found;
    };
    // From 3 m the doors are 1 m and 2 m away, from 4 m it is 2 m and 1 m. In the last case both
    // are about 40 m off, the far one nearer by less than 0.2 m.
    const Case cases[] = {
        {{3.0 * kDoorMetre, 0.0, 0.0}, near},
        {{4.0 * kDoorMetre, 0.0, 0.0}, far},
        {{5.0 * kDoorMetre, 40.0 * kDoorMetre, 0.0}, far},  // the nearest door, however far
    };
    for (const Case& c : cases) EXPECT_EQ(Door_FindNearest(&c.at), Task(c.found)) << c.at.x << " " << c.at.y;
    // A best distance of -1 means that no door has answered yet, so the first one is taken
    // whatever its distance.
    HumanAIFindActivateQuery query{Vec3d{3.0 * kDoorMetre, 0.0, 0.0}, -1.0, nullptr};
    Task_SendEvent(Task(near), HumanAI_GetFindActivateEventID(), &query);
    EXPECT_EQ(query.result, Task(near));
    EXPECT_DOUBLE_EQ(query.bestDistance, kDoorMetre * kDoorMetre) << "square distance";
    // A nearer best so far keeps it.
    HumanAIFindActivateQuery kept{Vec3d{5.0 * kDoorMetre, 0.0, 0.0}, 0.0, level_};
    Task_SendEvent(Task(far), HumanAI_GetFindActivateEventID(), &kept);
    EXPECT_EQ(kept.result, level_);
}

TEST_F(DoorTest, GraphLinkTracesPassThroughDoorsOtherTracesMeetThem) {
    Make({0.0, 0.0, 0.0});
    // Four metres along y at half a metre height, below the model's top of 0.85 m, so the line
    // runs through the door.
    const Vec3d from{0.0, -2.0 * kDoorMetre, 2048.0}, to{0.0, 2.0 * kDoorMetre, 2048.0};
    struct Case {
        const char* name;
        uint16_t tag;
        uint8_t pass;
        bool hit;
    };
    const Case cases[] = {
        {"a plain trace", WORLDQUERY_NO_TAG, 0, true},
        {"a link trace letting doors pass", AIGraph_GetNodeLinkCheckEvent(), 1, false},
        {"a link trace that does not", AIGraph_GetNodeLinkCheckEvent(), 0, true},
        {"the door's own portal trace", Door_AttachToPortal_Event, 0, false},
    };
    for (const Case& c : cases) {
        TraceResult result{};
        result.point = to;
        // The first byte behind a link trace tells whether doors let it through. A trace without a
        // tag gets no data at all.
        uint8_t extra[8] = {c.pass};
        World_TraceLines(world_, &from, &to, &result, 1, c.tag, c.tag == WORLDQUERY_NO_TAG ? nullptr : extra,
                         0xFFFFFFFFu);
        EXPECT_EQ(result.hit != 0, c.hit) << c.name;
    }
}

TEST_F(DoorTest, AHumansCollisionTraceThroughTheWorldHoldsAClosingSlidingDoor) {
    Human* human = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level_, nullptr));
    struct Case {
        const char* name;
        QTask* asking;
        bool held;
    };
    const Case cases[] = {{"a human", &human->bone.model.base.obj.task, true}, {"another object", level_, false}};
    for (const Case& c : cases) {
        Door* d = Make();
        d->maxAngle = 0.0f;
        d->vOriginalStopX = 1.0f;
        // Slid out by 0.2 m and not wanted open, so it is closing, yet the line at x 0 still meets
        // its model.
        d->vRealPos = 0.2f;
        Apply(d);
        const Vec3d from{0.0, -2.0 * kDoorMetre, 2048.0}, to{0.0, 2.0 * kDoorMetre, 2048.0};
        TraceResult result{};
        result.point = to;
        ObjectCollisionRecord record{1, c.asking};
        // Here the world finds the door and the door sees the trace, where the test above fills in
        // the hit by hand.
        World_TraceLines(world_, &from, &to, &result, 1, ObjMsg_GetObjectCollisionEvaluateEvent(), &record,
                         0xFFFFFFFFu);
        EXPECT_TRUE(result.hit) << c.name;
        EXPECT_EQ(d->nHoldCount == DOOR_HOLD_BLOCKED, c.held) << c.name;
        EXPECT_EQ(Door_IsBlocking(Task(d)), c.held) << c.name;
        // Otherwise the first door would still stand in the line when the second case is traced.
        Task_Delete(Task(d));
    }
}

// --- Network and activation ------------------------------------------------------------------

TEST_F(DoorTest, AReceivedRecordSetsTheLockAndFlipsARestingDoorButNotAMovingOne) {
    Door* d = Make();
    DoorItemData in{1, 1};
    Task_SendEvent(Task(d), NetworkGIUpdate_Event, &in);
    EXPECT_EQ(d->isLocked, 1);
    EXPECT_EQ(d->isOpenDoor, 1) << "open on the sender, closed here";
    // Three steps on, the door is between its ends and must ignore the wanted state of the next
    // record.
    Step(d, 3);
    DoorItemData closed{0, 0};
    Task_SendEvent(Task(d), NetworkGIUpdate_Event, &closed);
    EXPECT_EQ(d->isLocked, 0) << "the lock changes while it moves";
    EXPECT_EQ(d->isOpenDoor, 1) << "the wanted state does not";
    // With the three above this makes fifteen, so the door has come to rest open when its record
    // is asked for.
    Step(d, 12);
    // Starts with 9 in both fields, which no door would report, to show that both are written.
    DoorItemData out{9, 9};
    Task_SendEvent(Task(d), NetworkGIGetItemData_Event, &out);
    EXPECT_EQ(out.isLocked, 0);
    EXPECT_EQ(out.isOpen, 1);
    int32_t kind = 0;
    Task_SendEvent(Task(d), ObjMsg_GetGetActivateEvent(), &kind);
    EXPECT_EQ(kind, DOOR_ACTIVATE_KIND);
}

TEST_F(DoorTest, InAMultiplayerGameEachDoorIsAGameItemUntilDeleted) {
    // Set before the door is made, since it gets its item id on the way through Make.
    Game_SetMode(GAME_GAMEMODE_MULTIPLAYER);
    Door* d = Make();
    ASSERT_GE(d->gameItemId, 0);
    EXPECT_EQ(NetworkGameItem_GetObject(d->gameItemId), Task(d));
    // Copied first, as the door's memory is gone after the delete.
    const int32_t id = d->gameItemId;
    Task_Delete(Task(d));
    EXPECT_EQ(NetworkGameItem_GetObject(id), nullptr);
}

}  // namespace
