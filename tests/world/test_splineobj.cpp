// Spline objects and waypoints: the editing steps (segments, span counts,
// model names, filing by the display switch, the turn and move handles,
// reloads) and the placement of movers along a path by distance.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "rigid_test.h"
#include "world/gamematerial.h"
#include "world/splineobj.h"
#include "world/splinesegment.h"
#include "world/worldquery.h"

using tv::FixtureModel;
using tv::FixtureTriangle;

// Each test gets an empty path registered under one level id in a world that is current. Tests
// append waypoints, change fields directly and then send the update event, which is the step that
// rebuilds segments, lengths and filing. Placement and the length queries go through the id, so
// they also exercise the lookup.
class SplineObjTest : public RigidTest {
protected:
    SplineObj* path = nullptr;
    // SplineObj functions find the path by this id; the tests use 1234, 5000 and -1 as ids that
    // belong to no path.
    static constexpr int32_t kPathId = 77;

    // The world is made current before any task is created, because a waypoint belongs to the
    // world it is made in.
    void SetUp() override {
        RigidTest::SetUp();
        Game_SetCurrentWorld(world);
        path = reinterpret_cast<SplineObj*>(Task_Create(SplineObj_Type, nullptr, nullptr));
        LevelQTaskID_Define(&path->task, kPathId);
    }
    // The path goes first, while the world still exists and is current. A test that deletes the
    // path itself must set the pointer to null, or it would be deleted twice here.
    void TearDown() override {
        if (path != nullptr) {
            Task_Delete(&path->task);
        }
        Game_SetCurrentWorld(nullptr);
        RigidTest::TearDown();
    }
    // The flag travels as the event's argument. Null means an ordinary edit; ReloadMovesNothing
    // passes a pointer to 1 to mark a reload.
    static void Update(QTask* task, int32_t* flag = nullptr) {
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), flag);
    }
    static QTask* T(SplineObjWaypoint* w) { return SplineObjWaypoint_AsTask(w); }
    // A waypoint appended to the path at p facing along the x axis turned by yaw.
    SplineObjWaypoint* Add(Vec3d p, float yaw = 0.0f) {
        SplineObjWaypoint* w =
            reinterpret_cast<SplineObjWaypoint*>(Task_Create(SplineObjWaypoint_Type, &path->task, nullptr));
        // Creation has already given the waypoint a default position beside its neighbour, so the
        // position is overwritten here and the update that follows rebuilds with the wanted one.
        w->position = p;
        Matrix_FromAngles(&w->orientation, 0.0f, 0.0f, yaw);
        Update(T(w));
        return w;
    }
    // A straight path along x from x0 with the given segment lengths.
    std::vector<SplineObjWaypoint*> Straight(const std::vector<double>& lengths, double x0 = 100000.0) {
        // There is one waypoint more than there are lengths: {1000, 2000} gives x = 100000, 101000
        // and 103000.
        std::vector<SplineObjWaypoint*> w{Add({x0, 100000, 100000})};
        for (double l : lengths) {
            x0 += l;
            w.push_back(Add({x0, 100000, 100000}));
        }
        return w;
    }
    struct Placed {
        std::vector<Vec3d> positions;
        std::vector<Matrix33> orientations;
        uint8_t success = 0;
    };
    // Places one mover at the distance and one more for each spacing. A spacing counts from the
    // mover before it, negative meaning further back, so 900 with {-300, -300} asks for 900, 600
    // and 300.
    Placed Place(float distance, std::vector<float> spacings = {}, const Vec3* offset = nullptr,
                 int32_t id = kPathId) {
        Placed p;
        // The arrays are sized before the call because the function writes through plain pointers,
        // while the count it receives is that of the spacings, one less than the results.
        p.positions.resize(spacings.size() + 1);
        p.orientations.resize(spacings.size() + 1);
        SplineObj_PlaceAtDistance(id, p.orientations.data(), p.positions.data(), &p.success, distance,
                                  int32_t(spacings.size()), spacings.data(), offset);
        return p;
    }
    int SegmentsUnder(SplineObjWaypoint* w) {
        int count = 0;
        for (QTask* c = Task_GetFirstChild(T(w)); c != nullptr; c = Task_GetNextSibling(c)) {
            count += c->type == SplineObjSegment_Type;
        }
        return count;
    }
};

// --- Waypoints ---------------------------------------------------------------------------

TEST_F(SplineObjTest, OneWaypointHasNoSegment) {
    SplineObjWaypoint* w = Add({100000, 100000, 100000});
    EXPECT_EQ(w->segment, nullptr);
    EXPECT_EQ(path->totalLength, 0.0f);
    EXPECT_EQ(SplineObj_GetWaypointCount(kPathId), 1);
    // A path of length 0 still succeeds if it has a waypoint: every mover lands on it, whatever
    // the distance or spacing.
    Placed p = Place(500.0f, {300.0f});
    EXPECT_EQ(p.success, 1);
    for (const Vec3d& q : p.positions) {
        EXPECT_EQ(q.x, 100000.0);
    }
}

TEST_F(SplineObjTest, SegmentsFollowWaypointsAndDeletion) {
    std::vector<SplineObjWaypoint*> w = Straight({1000, 2000});
    // A segment belongs to the waypoint at its end and runs from the one before, so the first
    // waypoint has none and w[1] owns the stretch of 1000.
    EXPECT_EQ(w[0]->segment, nullptr);
    ASSERT_NE(w[1]->segment, nullptr);
    ASSERT_NE(w[2]->segment, nullptr);
    EXPECT_EQ(SegmentsUnder(w[1]), 1);
    EXPECT_NEAR(w[1]->segment->length, 1000.0f, 0.01f);
    EXPECT_NEAR(path->totalLength, 3000.0f, 0.05f);
    EXPECT_NEAR(SplineObj_GetLength(kPathId), 3000.0f, 0.05f);
    EXPECT_EQ(SplineObj_GetLengthToWaypoint(kPathId, 0), 0.0f);
    EXPECT_NEAR(SplineObj_GetLengthToWaypoint(kPathId, 1), 1000.0f, 0.01f);
    EXPECT_EQ(SplineObj_GetLengthToWaypoint(kPathId, 2), path->totalLength);
    // An index past the last waypoint is answered with the full length, exactly as for the last
    // one. GetWaypointPos below is stricter and returns false for such an index.
    EXPECT_EQ(SplineObj_GetLengthToWaypoint(kPathId, 9), path->totalLength);
    Vec3d at{};
    ASSERT_TRUE(SplineObj_GetWaypointPos(kPathId, 2, &at));
    EXPECT_EQ(at.x, 103000.0);
    EXPECT_FALSE(SplineObj_GetWaypointPos(kPathId, 3, &at));
    // Deleting the middle one joins its neighbours.
    Task_Delete(T(w[1]));
    // No update is sent after the deletion, so deleting must itself rebuild the next segment. The
    // new one spans 1000 + 2000 = 3000 and the total stays the same.
    ASSERT_NE(w[2]->segment, nullptr);
    EXPECT_NEAR(w[2]->segment->length, 3000.0f, 0.05f);
    EXPECT_NEAR(path->totalLength, 3000.0f, 0.05f);
    // Deleting the first deletes the second's segment: it becomes the first.
    Task_Delete(T(w[0]));
    EXPECT_EQ(w[2]->segment, nullptr);
    EXPECT_EQ(SegmentsUnder(w[2]), 0);
    EXPECT_EQ(path->totalLength, 0.0f);
    EXPECT_EQ(SplineObj_GetWaypointCount(kPathId), 1);
}

TEST_F(SplineObjTest, SpanCountStaysWithinThePathsLimit) {
    struct Case {
        int32_t pathLimit, asked, expected;
    };
    // The count asked for is held between 2 and the path's limit: 25 with limit 20 gives 20, 12
    // with limit 8 gives 8, and 0 or -7 gives 2.
    for (const Case& c : {Case{20, 25, 20}, Case{20, 5, 5}, Case{8, 12, 8}, Case{20, 0, 2}, Case{20, -7, 2}}) {
        path->matricesPerSegment = c.pathLimit;
        std::vector<SplineObjWaypoint*> w = Straight({1000});
        w[1]->numAreas = c.asked;
        Update(T(w[1]));
        EXPECT_EQ(w[1]->numAreas, c.expected) << c.pathLimit << " " << c.asked;
        EXPECT_EQ(w[1]->segment->spanCount, c.expected);
        // Without this the next case would append to the old waypoints instead of starting a path
        // of two.
        Task_DeleteChildren(&path->task);
    }
}

TEST_F(SplineObjTest, MissingWaypointModelIsMarkedOnce) {
    struct Case {
        const char* name;
        const char* marked;
    };
    // A star in front marks a name that was not found. The 15-character name loses its final x to
    // make room, so the result is again 15 characters plus the terminator. An empty name and one
    // that already has the star stay as they are.
    for (const Case& c : {Case{"nosuchmodel", "*nosuchmodel"}, Case{"fifteen_chars_x", "*fifteen_chars_"},
                          Case{"", ""}, Case{"*already", "*already"}}) {
        SplineObjWaypoint* w = Add({100000, 100000, 100000});
        std::snprintf(w->waypointModel, sizeof(w->waypointModel), "%s", c.name);
        Update(T(w));
        EXPECT_STREQ(w->waypointModel, c.marked);
        EXPECT_LT(std::strlen(w->waypointModel), size_t(SPLINEOBJ_NAME));
        Update(T(w));  // not looked up (nor marked) again
        EXPECT_STREQ(w->waypointModel, c.marked);
        EXPECT_EQ(w->rigid.model.model, nullptr);
        Task_Delete(T(w));
    }
}

TEST_F(SplineObjTest, DisplaySwitchFilesAndAnswersTraces) {
    // Two triangles form a flat square of 2000 by 2000 around the origin. With the waypoint at z =
    // 100000, the vertical line from 101000 to 99000 meets it at the centre, on the diagonal both
    // triangles share.
    std::vector<Vec3> points{{-1000, -1000, 0}, {1000, -1000, 0}, {-1000, 1000, 0}, {1000, 1000, 0}};
    std::vector<FixtureTriangle> tris{{{0, 1, 2}, 0}, {{1, 3, 2}, 0}};
    FixtureModel model;
    model.Build(points, tris, {{-1, 2}}, {}, 2000.0f);
    QMaterial material{};
    CubeWorld_SetMaterial(world, 2, &material);
    SplineObjWaypoint* w = Add({100000, 100000, 100000});
    RigidObj_SetModel(&model.model, &w->rigid);
    const Vec3d from{100000, 100000, 101000}, to{100000, 100000, 99000};
    auto traced = [&]() {
        TraceResult r{};
        r.point = to;
        World_TraceLines(world, &from, &to, &r, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
        return r.hit == 1;
    };
    // Sends the trace event straight to the waypoint and so bypasses the world's search. This
    // checks that the waypoint itself obeys the display switch, while traced() also depends on its
    // being filed.
    auto direct = [&]() {
        TraceResult r{};
        r.point = to;
        SegmentQuery q{&from, &to, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, -1, WORLDQUERY_SIGNATURE, &r};
        Task_SendEvent(T(w), QTASK_EVENT_TRACELINES, &q);
        return r.hit == 1;
    };
    // Display off: not filed by an update nor by DynCubeObjRegister; traces pass.
    DynCubeObjRegisterData reg{0, world, 2};
    Task_SendEvent(T(w), DynCubeObjRegister_Event, &reg);
    EXPECT_EQ(w->filed, 0);
    EXPECT_FALSE(DynCubeObj_IsFiled(&w->rigid.model.base));
    EXPECT_FALSE(direct());
    EXPECT_FALSE(traced());
    // Display on: the update files it, it answers, and DynCubeObjRemove leaves it filed.
    path->displayWaypoints = 1;
    Update(T(w));
    EXPECT_EQ(w->filed, 1);
    EXPECT_TRUE(FiledRightly(world, &w->rigid.model.base));
    EXPECT_TRUE(direct());
    EXPECT_TRUE(traced());
    DynCubeObjRemoveData remove{world};
    Task_SendEvent(T(w), DynCubeObjRemove_Event, &remove);
    EXPECT_EQ(w->filed, 1);
    // Display off again: the update removes it.
    path->displayWaypoints = 0;
    Update(T(w));
    EXPECT_EQ(w->filed, 0);
    EXPECT_FALSE(DynCubeObj_IsFiled(&w->rigid.model.base));
    EXPECT_FALSE(traced());
    // The model is a local of this test but the waypoint lives until TearDown, so it must let go
    // of the model before the test returns.
    RigidObj_SetModel(nullptr, &w->rigid);
}

// A waypoint files and moves in the world it was made in, even when another world is current.
TEST_F(SplineObjTest, WaypointsStayInTheirOwnWorld) {
    SplineObjWaypoint* w = Add({100000, 100000, 100000});
    CubeWorld* other = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    // With another world current during the update, filing into the current world instead of the
    // waypoint's own would fail the checks below.
    Game_SetCurrentWorld(other);
    path->displayWaypoints = 1;
    Update(T(w));
    EXPECT_EQ(w->world, world);
    EXPECT_TRUE(FiledRightly(world, &w->rigid.model.base));
    // The move makes the second update file the waypoint again at a new place, so moving is tested
    // as well as first filing.
    w->position.x += 50000;
    Update(T(w));
    EXPECT_TRUE(FiledRightly(world, &w->rigid.model.base));
    // The current world is set back before the other one is freed, so that the game is not left
    // pointing at a freed world.
    Game_SetCurrentWorld(world);
    Task_Delete(T(w));
    CubeWorld_Free(other);
}

TEST_F(SplineObjTest, GammaTurnsWaypointsAboutTheFirst) {
    std::vector<SplineObjWaypoint*> w = {Add({100000, 100000, 100000}), Add({101000, 100000, 100000}),
                                         Add({100000, 100500, 100200})};
    EXPECT_FLOAT_EQ(path->gamma, MATH_PI_F);
    // The waypoints turn by the change in gamma, not by gamma itself: pi/2 - pi = -pi/2, about the
    // vertical axis through the first waypoint. Heights stay exactly as they were.
    path->gamma = MATH_PI_F / 2.0f;
    Update(&path->task);
    const double tolerance = 0.02;
    EXPECT_NEAR(w[0]->position.x, 100000.0, tolerance);
    EXPECT_NEAR(w[0]->position.y, 100000.0, tolerance);
    EXPECT_NEAR(w[1]->position.x, 100000.0, tolerance);  // (1000, 0) turned by -pi/2 is (0, -1000)
    EXPECT_NEAR(w[1]->position.y, 99000.0, tolerance);
    EXPECT_NEAR(w[2]->position.x, 100500.0, tolerance);  // (0, 500) turns to (500, 0)
    EXPECT_NEAR(w[2]->position.y, 100000.0, tolerance);
    EXPECT_EQ(w[2]->position.z, 100200.0);
    // The direction of travel turned the same way: +x becomes -y.
    const Matrix33& m = w[1]->orientation;
    // The first column of the matrix, m[0], m[3] and m[6], is the direction of travel, and m[8] =
    // 1 shows that up is still vertical.
    EXPECT_NEAR(m.m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m.m[3], -1.0f, 1e-6f);
    EXPECT_NEAR(m.m[8], 1.0f, 1e-6f);
    // The update stores the gamma it has applied. If it did not, the next update would see the
    // same difference and turn the path again.
    EXPECT_EQ(path->previousGamma, path->gamma);
    // The segments were rebuilt along the turned waypoints.
    EXPECT_NEAR(w[1]->segment->length, 1000.0f, 0.05f);
}

TEST_F(SplineObjTest, PositionHandleMovesByTheTurnedDifference) {
    std::vector<SplineObjWaypoint*> w = Straight({1000});
    // The handle starts at zero, so the whole vector counts as the difference. Its x and y are
    // turned by gamma before being added, but z is not: every waypoint gets -100 in x and +7 in z.
    path->position = Vec3{100.0f, 0.0f, 7.0f};
    Update(&path->task);
    // Turned by gamma = pi: (100, 0) becomes (-100, 0).
    EXPECT_NEAR(w[0]->position.x, 99900.0, 0.01);
    EXPECT_NEAR(w[1]->position.x, 100900.0, 0.01);
    EXPECT_NEAR(w[0]->position.y, 100000.0, 0.01);
    EXPECT_NEAR(w[1]->position.z, 100007.0, 0.01);
}

TEST_F(SplineObjTest, ReloadMovesNothing) {
    std::vector<SplineObjWaypoint*> w = Straight({1000, 1000});
    path->position = Vec3{500.0f, -300.0f, 20.0f};
    path->gamma = 1.0f;
    // With the flag set, the update records the handles without applying them. Treated as an edit,
    // these values would shift the path by the turned (500, -300, 20) and rotate it by 1 - pi.
    int32_t reload = 1;
    Update(&path->task, &reload);
    EXPECT_EQ(w[1]->position.x, 101000.0);
    EXPECT_EQ(w[1]->position.y, 100000.0);
    EXPECT_EQ(path->previousGamma, 1.0f);
    EXPECT_EQ(path->previousPosition.x, 500.0f);
    // A later update without the flag still moves nothing: the handles are where the waypoints are.
    Update(&path->task);
    EXPECT_EQ(w[2]->position.x, 102000.0);
    EXPECT_EQ(w[2]->position.y, 100000.0);
}

TEST_F(SplineObjTest, NewWaypointsLieBesideTheirNeighbour) {
    SplineObjWaypoint* a = Add({100000, 100000, 100000});
    // After a waypoint without a segment: the default spacing along its direction.
    SplineObjWaypoint* b =
        reinterpret_cast<SplineObjWaypoint*>(Task_Create(SplineObjWaypoint_Type, &path->task, nullptr));
    // The waypoint is created directly rather than through Add, which would overwrite the position
    // under test. It has no segment before its first update.
    EXPECT_NEAR(b->position.x, 100000.0 + SPLINEOBJ_DEFAULT_SPACING, 1e-6);
    EXPECT_EQ(b->segment, nullptr);
    // Moving b away and updating it gives b a segment reaching back to a, and the model length of
    // that segment decides how far before a the next waypoint is put.
    b->position.x = 104096;
    Update(T(b));
    // A new first waypoint lies one model length of the next segment before
    // the old first (0 here: that segment has no model) and makes it build its segment.
    SplineObjWaypoint* c =
        reinterpret_cast<SplineObjWaypoint*>(Task_CreateFirst(SplineObjWaypoint_Type, &path->task, nullptr));
    EXPECT_EQ(c->position.x, a->position.x);
    ASSERT_NE(a->segment, nullptr);
    EXPECT_EQ(SplineObj_GetWaypointCount(kPathId), 3);
    EXPECT_EQ(SplineObj_GetFirstWaypoint(path), c);
}

TEST_F(SplineObjTest, AutomaticOrientationFollowsNeighbours) {
    path->automaticOrientation = 1;
    std::vector<SplineObjWaypoint*> w = {Add({100000, 100000, 100000}), Add({101000, 100000, 100000}),
                                         Add({101000, 101000, 100000})};
    // The middle waypoint is updated again once the third exists, because its direction depends on
    // both neighbours.
    Update(T(w[1]));
    // Direction (1000, 0) + (0, 1000): the diagonal, with up kept vertical.
    const Matrix33& m = w[1]->orientation;
    EXPECT_NEAR(m.m[0], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(m.m[3], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(m.m[6], 0.0f, 1e-6f);
    EXPECT_NEAR(m.m[8], 1.0f, 1e-5f);
}

TEST_F(SplineObjTest, AlignedRunsAreStraightAndEven) {
    std::vector<SplineObjWaypoint*> w = {Add({100000, 100000, 100000}), Add({101000, 100700, 100000}),
                                         Add({101500, 99000, 100000}), Add({103000, 100000, 100000})};
    // The run starts at w[0], which is not marked itself. Both ends stay put and the points
    // between are spread evenly on the line joining them: 3000 / 3 = 1000 apart, with the sideways
    // offsets of 700 and -1000 removed.
    w[1]->align = 1;
    w[2]->align = 1;
    w[3]->align = 1;
    // One update on a waypoint inside the run is enough to move w[1] too and bring the total
    // length up to date.
    Update(T(w[2]));
    EXPECT_NEAR(w[1]->position.x, 101000.0, 1e-6);
    EXPECT_NEAR(w[1]->position.y, 100000.0, 1e-6);
    EXPECT_NEAR(w[2]->position.x, 102000.0, 1e-6);
    EXPECT_EQ(w[3]->position.x, 103000.0);
    for (SplineObjWaypoint* one : w) {
        EXPECT_NEAR(one->orientation.m[0], 1.0f, 1e-6f);
    }
    EXPECT_NEAR(path->totalLength, 3000.0f, 0.05f);
}

TEST_F(SplineObjTest, CameraTargetsAndInfo) {
    CameraTargetRecord r{};
    // Without waypoints there is no point to look at, so the path answers with the radius for an
    // empty path. Once it has some, the first waypoint is the target.
    Task_SendEvent(&path->task, QTASK_EVENT_GETCAMERATARGET, &r);
    EXPECT_EQ(r.radius, SPLINEOBJ_EMPTY_TARGET_RADIUS);
    std::vector<SplineObjWaypoint*> w = Straight({4096});
    Task_SendEvent(&path->task, QTASK_EVENT_GETCAMERATARGET, &r);
    EXPECT_EQ(r.position.x, 100000.0);
    EXPECT_EQ(r.radius, 1.0f);
    const char* text = nullptr;
    Task_SendEvent(T(w[0]), QTask_GetPrintQTaskInfoEvent(), &text);
    // The first waypoint has no segment to describe and leaves the pointer untouched.
    EXPECT_EQ(text, nullptr);
    Task_SendEvent(T(w[1]), QTask_GetPrintQTaskInfoEvent(), &text);
    ASSERT_NE(text, nullptr);
    // 4096 world units make one meter, so a segment of 4096 units is printed as 1.000000.
    EXPECT_EQ(std::string(text), "Segment length: 1.000000 meter\nModel length: 0.000000 meter\n");
}

// --- Placement ---------------------------------------------------------------------------

TEST_F(SplineObjTest, DistancesWrapAroundThePath) {
    std::vector<SplineObjWaypoint*> w = Straight({1000});
    ASSERT_NEAR(path->totalLength, 1000.0f, 0.01f);
    // A negative distance counts back from the end: -10 on a length of 1000 becomes 990.
    Placed p = Place(-10.0f);
    ASSERT_EQ(p.success, 1);
    EXPECT_NEAR(p.positions[0].x, 100990.0, 0.05);
    EXPECT_NEAR(p.positions[0].y, 100000.0, 1e-6);
    // The full length wraps to 0, so the mover stands at the first waypoint and not at the last.
    // Position and matrix are compared exactly, as they must be that waypoint's own.
    Placed q = Place(path->totalLength);
    EXPECT_EQ(q.positions[0].x, w[0]->position.x);
    EXPECT_EQ(std::memcmp(q.orientations[0].m, w[0]->orientation.m, sizeof(q.orientations[0].m)), 0);
    Placed r = Place(2.0f * path->totalLength + 250.0f);
    EXPECT_NEAR(r.positions[0].x, 100250.0, 0.05);
    // In float, 1e30 - 1000 is still 1e30, so wrapping by taking off one length at a time would
    // never end. No exact place can be expected, just a finite one.
    Placed huge = Place(1e30f);
    EXPECT_EQ(huge.success, 1);
    EXPECT_TRUE(std::isfinite(huge.positions[0].x));
}

TEST_F(SplineObjTest, TrainCarsKeepTheirSpacing) {
    Straight({1000, 1000});
    Placed p = Place(900.0f, {-300.0f, -300.0f});
    ASSERT_EQ(p.success, 1);
    EXPECT_NEAR(p.positions[0].x, 100900.0, 0.05);
    EXPECT_NEAR(p.positions[0].x - p.positions[1].x, 300.0, 0.05);
    EXPECT_NEAR(p.positions[1].x - p.positions[2].x, 300.0, 0.05);
    // Forward across the segment boundary.
    Placed f = Place(900.0f, {400.0f, 400.0f});
    // 900 + 400 = 1300 and 1300 + 400 = 1700 both lie in the second segment, which starts at 1000.
    EXPECT_NEAR(f.positions[1].x, 101300.0, 0.05);
    EXPECT_NEAR(f.positions[2].x, 101700.0, 0.05);
    // Running off either end clamps to the path's ends.
    Placed end = Place(1900.0f, {500.0f});
    // The distance of the first mover wraps, but the movers placed from it do not: 1900 + 500 =
    // 2400 stops at 2000, and 100 - 500 = -400 stops at 0.
    EXPECT_NEAR(end.positions[1].x, 102000.0, 0.05);
    Placed start = Place(100.0f, {-500.0f});
    EXPECT_NEAR(start.positions[1].x, 100000.0, 0.05);
}

TEST_F(SplineObjTest, CarsOnACurveKeepTheStraightLineSpacing) {
    path->automaticOrientation = 1;
    std::vector<SplineObjWaypoint*> w;
    for (int i = 0; i < 9; i++) {
        // Nine points, pi/8 apart, on a half circle of radius 2000 give a path about 6283 long.
        const double a = i * MATH_PI / 8.0;
        w.push_back(Add({100000 + 2000 * std::cos(a), 100000 + 2000 * std::sin(a), 100000}));
    }
    // When Add updated a waypoint its successor did not exist yet, so a second pass is needed to
    // give each one the direction from both neighbours.
    for (SplineObjWaypoint* one : w) {
        Update(T(one));
    }
    // The last spacing is positive, so the fourth mover comes forward again from the third, back
    // to about where the second stands.
    Placed p = Place(3000.0f, {-300.0f, -300.0f, 300.0f});
    ASSERT_EQ(p.success, 1);
    EXPECT_NEAR(Vec3d_Distance(p.positions[0], p.positions[1]), 300.0, 0.5);
    EXPECT_NEAR(Vec3d_Distance(p.positions[1], p.positions[2]), 300.0, 0.5);
    EXPECT_NEAR(Vec3d_Distance(p.positions[2], p.positions[3]), 300.0, 0.5);
    for (const Vec3d& q : p.positions) {
        EXPECT_NEAR(Vec3d_Distance(q, {100000, 100000, 100000}), 2000.0, 20.0);
    }
    // Each car faces along the circle (its direction of travel is perpendicular to its radius).
    for (size_t k = 0; k < p.positions.size(); k++) {
        const Matrix33& m = p.orientations[k];
        const double rx = p.positions[k].x - 100000, ry = p.positions[k].y - 100000;
        // This is the cosine of the angle between the heading and the radius. Zero means a right
        // angle, and 0.03 allows a little under two degrees.
        EXPECT_NEAR((m.m[0] * rx + m.m[3] * ry) / 2000.0, 0.0, 0.03) << k;
    }
    // Cars clamped at the path's ends take the frame of the end point.
    Placed ends = Place(100.0f, {-1000.0f, 20000.0f});
    // 100 - 1000 falls before the start and is held there; 20000 on from there is far past the end
    // and is held at the last waypoint.
    EXPECT_NEAR(ends.positions[1].x, w[0]->position.x, 0.05);
    EXPECT_NEAR(ends.positions[2].x, w[8]->position.x, 0.05);
    for (int i = 0; i < 9; i++) {
        EXPECT_NEAR(ends.orientations[1].m[i], w[0]->orientation.m[i], 1e-4f) << i;
        EXPECT_NEAR(ends.orientations[2].m[i], w[8]->orientation.m[i], 1e-4f) << i;
    }
}

TEST_F(SplineObjTest, SegmentEndsLandOnTheirLastPoint) {
    std::vector<SplineObjWaypoint*> w = Straight({1000, 1500, 700});
    // The stored float lengths are added instead of writing 2500, so the distance falls right on
    // the boundary between two segments. Whichever segment is chosen, the result must be w[2] at x
    // = 102500.
    const float twoSegments = w[1]->segment->length + w[2]->segment->length;
    Placed p = Place(twoSegments);
    ASSERT_EQ(p.success, 1);
    EXPECT_NEAR(p.positions[0].x, w[2]->position.x, 0.05);
    EXPECT_NEAR(p.positions[0].y, w[2]->position.y, 1e-6);
}

TEST_F(SplineObjTest, LocalOffsetTurnsWithTheCar) {
    std::vector<SplineObjWaypoint*> w = {Add({100000, 100000, 100000}, float(MATH_HALF_PI)),
                                         Add({100000, 101000, 100000}, float(MATH_HALF_PI))};
    // Facing +y, left is -x, so (0, 10, 5) becomes (-10, 0, 5) and the mover at 500 stands at
    // (99990, 100500, 100005).
    const Vec3 offset{0.0f, 10.0f, 5.0f};  // 10 to the left of the direction of travel (+y)
    Placed p = Place(500.0f, {-200.0f}, &offset);
    ASSERT_EQ(p.success, 1);
    EXPECT_NEAR(p.positions[0].x, 99990.0, 0.05);
    EXPECT_NEAR(p.positions[0].y, 100500.0, 0.05);
    EXPECT_NEAR(p.positions[0].z, 100005.0, 0.05);
    // The offset is applied to each mover in its own frame after the spacing: 500 - 200 = 300
    // along y, with the same 10 to the left.
    EXPECT_NEAR(p.positions[1].y, 100300.0, 0.05);
    EXPECT_NEAR(p.positions[1].x, 99990.0, 0.05);
    EXPECT_NEAR(p.orientations[1].m[3], 1.0f, 1e-5f);
}

TEST_F(SplineObjTest, UnknownPathsAndZeroLengths) {
    Placed none = Place(10.0f, {}, nullptr, 1234);
    // An unknown id is not fatal: placement reports 0 in success, and the length and count queries
    // return 0.
    EXPECT_EQ(none.success, 0);
    EXPECT_EQ(SplineObj_GetLength(1234), 0.0f);
    EXPECT_EQ(SplineObj_GetWaypointCount(-1), 0);
    EXPECT_EQ(SplineObj_GetLengthToWaypoint(5000, 3), 0.0f);
    // This path exists but has no waypoint to stand on, which also counts as a failure.
    Placed empty = Place(10.0f);
    EXPECT_EQ(empty.success, 0);
    // Coincident waypoints: segments of length 0 divide by nothing.
    std::vector<SplineObjWaypoint*> w = {Add({100000, 100000, 100000}), Add({100000, 100000, 100000}),
                                         Add({101000, 100000, 100000})};
    // The lengths are 0 and 1000. 400 lies in the second segment, and 400 - 600 = -200 is held at
    // the start, inside the segment without length.
    Placed p = Place(400.0f, {-600.0f, 50.0f});
    ASSERT_EQ(p.success, 1);
    for (const Vec3d& q : p.positions) {
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
    }
    EXPECT_NEAR(p.positions[0].x, 100400.0, 0.05);
    EXPECT_NEAR(p.positions[1].x, 100000.0, 0.05);
}
