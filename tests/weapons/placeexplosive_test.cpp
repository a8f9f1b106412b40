// The explosive placing spot: its defaults and level parameters, its offer
// to the activation search (ahead of the eye, within its radius, inside the
// view cone, never against an earlier answer, never while inactive), its
// answer to GetActivate and the surface action it starts, which moves the
// charge it names and moves nothing when it names none.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "humans/humanquery.h"
#include "humans/playerstates.h"
#include "minelaying_support.h"
#include "objects/levelobjects.h"
#include "script/objectfile_load.h"
#include "temp_dir.h"
#include "weapons/placeexplosivetba.h"
#include "world/editrigidobj.h"
#include "world/objmessages.h"

namespace {

// Drives placing spots through the event interface the player's activation search uses. A fixture
// builds spots in a level, fills a query as an eye would and sends it to one chosen spot, so a
// test reads the outcome from the query's answer and its two limits. Distances are in world units,
// 4096 to the metre, while the spot's radius is in metres. The last test skips the search: it
// hands a spot straight to the player, steps the simulation and checks where the charge ends up.
constexpr double PLACESPOT_PI = 3.14159265358979;
// The player's activation cone: 45 degrees each way.
constexpr float PLACESPOT_CONE = float(PLACESPOT_PI / 4.0);
constexpr int PLACESPOT_CH_ACTIVATE = 9;

// Suite-wide sample data is loaded once and shared, while spots are created per test under level_.
// The helpers build on each other: Spot makes the object, TaskOf gives the handle that events
// need, Query and Ask probe it, and Step advances the player.
class PlaceExplosiveTest : public htest::PlayerTest {
protected:
    static void SetUpTestSuite() { minelaying_support::SampleData_Load(); }
    static void TearDownTestSuite() { minelaying_support::SampleData_Unload(); }

    // A spot whose magic vertex 1 (no model: its origin) is at x, y, z.
    PlaceExplosiveTBA* Spot(double x, double y, double z) {
        // The task is the first part of the spot's nested structure, so the cast down here and the
        // member walk in TaskOf are two directions of the same mapping.
        QTask* task = Task_Create(PlaceExplosiveTBA_Type, level_, nullptr);
        PlaceExplosiveTBA* spot = reinterpret_cast<PlaceExplosiveTBA*>(task);
        EditRigidObj& placed = spot->tba.explode.object;
        placed.placedPosition = Vec3d{x, y, z};
        Matrix_SetIdentity(&placed.placedOrientation);
        placed.placedOrientation.counter = 0;
        // The placed position and orientation must be written before this call, which is what
        // applies them to the object.
        EditRigidObj_Update(&placed);
        return spot;
    }
    static QTask* TaskOf(PlaceExplosiveTBA* spot) { return &spot->tba.explode.object.rigid.model.base.obj.task; }

    // The player's query from an eye at the origin looking along +y (or turned about z).
    static HumanActivateQuery Query(float heading = 0.0f, Vec3d eye = Vec3d{0.0, 0.0, 0.0}) {
        // Value initialisation leaves the answer null, which the tests rely on: a query that
        // already holds an answer is not taken over by a spot.
        HumanActivateQuery q{};
        q.eyePosition = eye;
        Matrix_SetRotationZ(&q.eyeOrientation, heading);
        q.eyeOrientation.counter = 0;
        q.bodyOrientation = q.eyeOrientation;
        q.coneHorizontal = PLACESPOT_CONE;
        q.coneVertical = PLACESPOT_CONE;
        q.range = 6.0f;
        return q;
    }
    static void Ask(PlaceExplosiveTBA* spot, HumanActivateQuery* q) {
        Task_SendEvent(TaskOf(spot), EvaluateActivate_Event, q);
    }

    // Runs one step with the given channel values. The array starts at zero on each call, so a
    // channel left out of the set counts as released, and holding a key means passing it every
    // time. Channel numbers index the array directly and must stay below HUMAN_CHANNELS.
    void Step(std::initializer_list<std::pair<int, float>> set = {}) {
        float channels[HUMAN_CHANNELS] = {};
        for (const auto& [channel, value] : set) channels[channel] = value;
        // The event takes the address of a pointer to the channels, not the array itself, hence
        // this named local.
        const float* data = channels;
        H()->poseRoomMask = 15;
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
    }
    int32_t Now() { return H()->State.nStateState; }
    // Either flag counts as finished, so the check holds whether completion has only been
    // requested or is already recorded.
    static bool Finished(const PlaceExplosiveTBA* spot) {
        return spot->tba.completionRequest != 0 || spot->tba.isFinished != 0;
    }
};

TEST_F(PlaceExplosiveTest, ASpotStartsActiveReachingThreeQuartersOfAMetreAndNamingNoCharge) {
    PlaceExplosiveTBA* spot = Spot(0.0, 0.0, 0.0);
    EXPECT_FLOAT_EQ(spot->activateRadius, 0.75f);
    EXPECT_EQ(PlaceExplosiveTBA_GetTaskToPlace(TaskOf(spot)), -1);
    EXPECT_EQ(spot->tba.isActive, 1);
    int32_t answer = 0;
    Task_SendEvent(TaskOf(spot), GetActivate_Event, &answer);
    EXPECT_EQ(answer, 12) << "a timed action at a surface";
    // A timed-action object's parameters, then the spot's two; no script constant.
    ParamList* list = ParamList_GetForType(PlaceExplosiveTBA_Type);
    ASSERT_NE(list, nullptr);
    // Guards the two lookups below, which index back from the end of the list.
    ASSERT_GE(list->count, 2);
    EXPECT_STREQ(list->entries[list->count - 2].name, "Activate radius (meters)");
    EXPECT_STREQ(list->entries[list->count - 1].name, "Task ID to place");
    EXPECT_NE(ParamList_FindEntry(list, "Activate Time (s)"), nullptr);
    EXPECT_EQ(htest::Constant("TASKTYPE_PLACEEXPLOSIVETBA"), -9999);
    EXPECT_EQ(PlaceExplosiveTBA_GetTaskToPlace(nullptr), -1);
    EXPECT_EQ(PlaceExplosiveTBA_GetTaskToPlace(level_), -1) << "what is no spot names no charge";
}

TEST_F(PlaceExplosiveTest, LevelParametersSetTheReachAndTheChargeItNames) {
    // The values after the name follow the declared order: 4.0 is the time, 1.25 the radius and 77
    // the charge's id.
    tv::WriteWholeFile("spot.qsc",
                       "Task_DeclareParameters(\"PlaceExplosiveTBA\", \"Activate Time (s)\", \"Real32\", "
                       "\"Activate radius (meters)\", \"Real32\", \"Task ID to place\", \"Int32\");\n"
                       "Task_New(-1, \"PlaceExplosiveTBA\", \"Charge spot\", 4.0, 1.25, 77);\n");
    Task_LoadObjectFile("spot.qsc", level_, 0);
    QTask* task = nullptr;
    // The spot is found by type among the level's children; if several matched, the last would be
    // kept.
    for (QTask* c = Task_GetFirstChild(level_); c != nullptr; c = Task_GetNextSibling(c)) {
        if (PlaceExplosiveTBA_FromTask(c) != nullptr) task = c;
    }
    PlaceExplosiveTBA* spot = PlaceExplosiveTBA_FromTask(task);
    ASSERT_NE(spot, nullptr);
    EXPECT_FLOAT_EQ(spot->activateRadius, 1.25f);
    EXPECT_FLOAT_EQ(spot->tba.activateTime, 4.0f);
    EXPECT_EQ(PlaceExplosiveTBA_GetTaskToPlace(task), 77);
}

TEST_F(PlaceExplosiveTest, TheSpotIsOfferedOnlyAheadWithinItsRadiusAndInsideTheCone) {
    struct Case {
        const char* what;
        Vec3d at;
        bool offered;
        double vertical;    // the angles the limits become when offered (radians)
        double horizontal;
    };
    const double side = std::atan2(1024.0, 2048.0);  // 26.6 degrees
    // The default radius is 0.75 * 4096 = 3072 units, and the case at exactly 3072 is refused, so
    // the limit itself is outside. The sideways cases isolate the cone: (2048, 1024) lies about
    // 2290 units away, well within reach, but atan2(2048, 1024) is 63 degrees against a limit of
    // 45. Swapping the two offsets gives 26.6 degrees and an offer.
    const Case cases[] = {
        {"straight ahead, 0.5 m", {0.0, 2048.0, 0.0}, true, 0.0, 0.0},
        {"ahead and to the right", {1024.0, 2048.0, 0.0}, true, 0.0, side},
        {"ahead and to the left", {-1024.0, 2048.0, 0.0}, true, 0.0, side},
        {"ahead and below", {0.0, 2048.0, -1024.0}, true, side, 0.0},
        {"behind the eye", {0.0, -2048.0, 0.0}, false, 0, 0},
        {"level with the eye, beside it", {2048.0, 0.0, 0.0}, false, 0, 0},
        {"exactly at the radius", {0.0, 3072.0, 0.0}, false, 0, 0},
        {"just beyond the radius", {0.0, 3100.0, 0.0}, false, 0, 0},
        {"out of the cone sideways (63 degrees)", {2048.0, 1024.0, 0.0}, false, 0, 0},
        {"out of the cone upwards (63 degrees)", {0.0, 1024.0, 2048.0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        PlaceExplosiveTBA* spot = Spot(c.at.x, c.at.y, c.at.z);
        // Each case needs a fresh query, because an accepted offer fills in the answer and narrows
        // both limits.
        HumanActivateQuery q = Query();
        Ask(spot, &q);
        if (c.offered) {
            EXPECT_EQ(q.answer, TaskOf(spot)) << c.what;
            EXPECT_NEAR(q.coneHorizontal, c.vertical, 1e-4) << c.what << ": the first limit is the vertical angle";
            EXPECT_NEAR(q.coneVertical, c.horizontal, 1e-4) << c.what << ": the second the horizontal one";
        } else {
            // A refusal must leave the query as it was, so that the next object asked is judged by
            // the same limits.
            EXPECT_EQ(q.answer, nullptr) << c.what;
            EXPECT_FLOAT_EQ(q.coneHorizontal, PLACESPOT_CONE) << c.what;
            EXPECT_FLOAT_EQ(q.coneVertical, PLACESPOT_CONE) << c.what;
        }
        Task_Delete(TaskOf(spot));
    }
}

TEST_F(PlaceExplosiveTest, TheViewsOwnFrameAndPlaceDecide) {
    // An eye 1.6 m up at x 10 m looking along -x (turned 90 degrees about z).
    const Vec3d eye{40960.0, 0.0, 6553.6};
    // Turning by 90 degrees carries +y onto -x, so this spot is 2048 units ahead and 1024 below
    // the eye, 26.6 degrees down. The other one has no depth along the view at all.
    PlaceExplosiveTBA* ahead = Spot(eye.x - 2048.0, 0.0, eye.z - 1024.0);
    PlaceExplosiveTBA* northward = Spot(eye.x, 2048.0, eye.z);
    HumanActivateQuery q = Query(float(PLACESPOT_PI / 2.0), eye);
    // The refused spot is asked first, since its refusal leaves the query open for the second; in
    // the other order the answer would already be taken.
    Ask(northward, &q);
    EXPECT_EQ(q.answer, nullptr) << "beside this view, though ahead of an unturned one";
    Ask(ahead, &q);
    EXPECT_EQ(q.answer, TaskOf(ahead));
}

TEST_F(PlaceExplosiveTest, ASpotNeverCompetesForAnAnsweredQuery) {
    PlaceExplosiveTBA* other = Spot(0.0, 100000.0, 0.0);
    PlaceExplosiveTBA* spot = Spot(0.0, 2048.0, 0.0);
    HumanActivateQuery q = Query();
    q.answer = TaskOf(other);
    // 0.5 differs both from the starting cone of about 0.785 and from the zero angles a spot
    // straight ahead would write, so any overwrite shows.
    q.coneHorizontal = q.coneVertical = 0.5f;
    Ask(spot, &q);
    EXPECT_EQ(q.answer, TaskOf(other)) << "straight ahead, yet the earlier answer stays";
    EXPECT_FLOAT_EQ(q.coneHorizontal, 0.5f);
    EXPECT_FLOAT_EQ(q.coneVertical, 0.5f);
    // Limits an earlier object narrowed without answering still hold the spot to them.
    PlaceExplosiveTBA* aside = Spot(1024.0, 2048.0, 0.0);
    HumanActivateQuery narrow = Query();
    // The spot's 26.6 degrees are 0.46 rad: inside the usual 45 degree cone but outside 0.3, so
    // only the narrowed limit can refuse it.
    narrow.coneHorizontal = narrow.coneVertical = 0.3f;
    Ask(aside, &narrow);
    EXPECT_EQ(narrow.answer, nullptr) << "26.6 degrees aside, outside limits of 0.3 rad";
}

TEST_F(PlaceExplosiveTest, AnInactiveSpotIsNeverOfferedAndAWiderRadiusReachesFarther) {
    PlaceExplosiveTBA* spot = Spot(0.0, 2048.0, 0.0);
    spot->tba.isActive = 0;
    // The flag is written directly, so the update event follows each change to let the spot act on
    // it.
    Task_SendEvent(TaskOf(spot), Param_GetUpdateInternalDataEvent(), nullptr);
    HumanActivateQuery q = Query();
    Ask(spot, &q);
    EXPECT_EQ(q.answer, nullptr);
    spot->tba.isActive = 1;
    Task_SendEvent(TaskOf(spot), Param_GetUpdateInternalDataEvent(), nullptr);
    Ask(spot, &q);
    EXPECT_EQ(q.answer, TaskOf(spot));

    PlaceExplosiveTBA* far = Spot(0.0, 6144.0, 0.0);
    HumanActivateQuery q2 = Query();
    Ask(far, &q2);
    EXPECT_EQ(q2.answer, nullptr) << "1.5 m is beyond the default 0.75 m";
    // No update event is sent here: the radius takes effect on the next query. 2.0 m is 8192
    // units, which covers the 6144 to this spot.
    far->activateRadius = 2.0f;
    Ask(far, &q2);
    EXPECT_EQ(q2.answer, TaskOf(far));
}

TEST_F(PlaceExplosiveTest, ADeletedSpotLeavesTheActivationList) {
    PlaceExplosiveTBA* spot = Spot(0.0, 2048.0, 0.0);
    QTaskList* list = ObjMsg_GetRegistry(0);
    ASSERT_NE(list, nullptr);
    int index = -1;
    EXPECT_TRUE(QTaskList_Find(list, TaskOf(spot), &index));
    // The task pointer is taken before deletion and serves afterwards only as the key to search
    // the list for.
    QTask* task = TaskOf(spot);
    Task_Delete(task);
    EXPECT_FALSE(QTaskList_Find(list, task, &index));
}

// The surface action against a wall 4 m north: a charge the spot names goes onto the
// wall; a spot naming none runs its time all the same and moves nothing.
TEST_F(PlaceExplosiveTest, UsingTheSpotRunsTheSurfaceActionAndMovesOnlyTheChargeItNames) {
    // The plane's normal points along -y with offset -16384, which puts the wall at y = 16384,
    // facing the player.
    surfaces_.push_back(htest::TestPlane{Vec3{0.0f, -1.0f, 0.0f}, Vec3{0.0f, -1.0f, 0.0f}, -16384.0});
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    identity.counter = 0;
    const Vec3d away{50000.0, 0.0, 0.0};
    EditRigidObj* charge = EditRigidObj_Create(level_, "", &away, &identity);
    ASSERT_NE(charge, nullptr);
    // The spot refers to its charge by level id, so the charge has to be registered under 77
    // before the second case runs.
    LevelQTaskID_Define(&charge->rigid.model.base.obj.task, 77);
    for (Step(); Now() != HPSTATE_STAND;) Step();

    struct Case {
        int32_t taskToPlace;
        bool moved;
    };
    // The case naming no charge goes first, while the charge is still at its starting place; after
    // the other case it would be on the wall and the comparison with that place would fail.
    for (const Case& c : {Case{-1, false}, Case{77, true}}) {
        // The spot lies 2048 units behind the wall plane, so a charge found at y = 16384 was put
        // on the surface and not merely copied to the spot's position.
        PlaceExplosiveTBA* spot = Spot(0.0, 16384.0 + 2048.0, 4096.0);
        spot->tba.activateTime = 1.0f;
        spot->tba.linkedLevelId = c.taskToPlace;
        // Current value 1 with last value 0 presents the key as newly pressed at the moment of
        // activation.
        H()->avChannel[PLACESPOT_CH_ACTIVATE] = 1.0f;
        H()->avLastChannel[PLACESPOT_CH_ACTIVATE] = 0.0f;
        HumanPlayer_ActivateObject(player_, TaskOf(spot));
        EXPECT_EQ(Now(), HPSTATE_TIMED_ACTION_SURFACE) << c.taskToPlace;
        // The key is held through all 30 steps, enough for the one second activation time set
        // above.
        for (int k = 0; k < 30; k++) Step({{PLACESPOT_CH_ACTIVATE, 1.0f}});
        EXPECT_TRUE(Finished(spot)) << c.taskToPlace << ": the action ran its second";
        const Vec3d& at = charge->rigid.model.base.obj.position;
        if (c.moved) {
            EXPECT_NEAR(at.y, 16384.0, 1.0) << "the charge is on the wall";
            EXPECT_NEAR(at.x, 0.0, 1.0);
        } else {
            EXPECT_DOUBLE_EQ(at.x, away.x) << "nothing named, nothing moved";
            EXPECT_DOUBLE_EQ(at.y, away.y);
        }
        // Released steps let the player return to standing, so the next case begins from the same
        // state; the cap of five makes a stuck action fail the check below instead of looping.
        for (int k = 0; k < 5 && Now() != HPSTATE_STAND; k++) Step();
        EXPECT_EQ(Now(), HPSTATE_STAND);
        Task_Delete(TaskOf(spot));
    }
}

}  // namespace
