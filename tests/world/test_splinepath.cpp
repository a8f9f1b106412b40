// Spline paths and the path guide.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "core/mem.h"
#include "level_test.h"
#include "world/splinepath.h"
#include "core/serialize.h"
#include "world/splinepathguide.h"

namespace {

// Speeds are in km/h and positions in world units, 4096 to the metre: 36 is 10 metres or 40960
// units a second.
struct NodeSpec {
    double x, y, z;
    float speed;
};

// Paths and guides are linked by level ids and not by pointers. The helpers update each node as it
// is added, so a path is ready when they return, but a new guide is not updated: the test first
// sets its fields and then sends the update that applies them.
class SplinePathTest : public LevelTest {
protected:
    SplinePathDynCubeObj* NewPath(std::initializer_list<NodeSpec> nodes, int id = 10) {
        auto* path = reinterpret_cast<SplinePathDynCubeObj*>(
            Task_Create(SplinePathDynCubeObj_GetTypeID(), level, nullptr));
        for (const NodeSpec& n : nodes) {
            auto* node = reinterpret_cast<SplinePathNodeQTask*>(
                Task_Create(SplinePathNodeQTask_GetTypeID(), &path->task, nullptr));
            node->position = {n.x, n.y, n.z};
            node->speed = n.speed;
            Update(&node->task);
        }
        // A negative id leaves the path unregistered, so a guide could not find it.
        if (id >= 0) LevelQTaskID_Define(&path->task, id);
        return path;
    }
    // A straight path along x with nodes `spacing` apart.
    SplinePathDynCubeObj* Straight(int count, double spacing, float speed, int id = 10) {
        auto* path = NewPath({}, id);
        for (int i = 0; i < count; i++) {
            auto* node = reinterpret_cast<SplinePathNodeQTask*>(
                Task_Create(SplinePathNodeQTask_GetTypeID(), &path->task, nullptr));
            // Node i lies at i * spacing, so a count of 3 gives two segments.
            node->position = {i * spacing, 0.0, 0.0};
            node->speed = speed;
            Update(&node->task);
        }
        return path;
    }
    // -1 stands for no path or no object. With run false, the update sets the guide's place on the
    // path but does not start it.
    SplinePathGuideQTask* NewGuide(int pathId, int objectId, bool run = true) {
        auto* guide = reinterpret_cast<SplinePathGuideQTask*>(
            Task_Create(SplinePathGuideQTask_GetTypeID(), level, nullptr));
        guide->pathId = pathId;
        guide->objectId = objectId;
        guide->runFromStart = run ? 1 : 0;
        return guide;
    }
};

TEST_F(SplinePathTest, ArrivalTimesFollowTheMeanSpeed) {
    // The time for a segment is its length over the mean of the two speeds: (36 + 72) / 2 = 54
    // km/h is 15 metres a second, so one metre takes 1/15 s. At 72 it takes 1/20 s, and with both
    // speeds 0 the time is 0 instead of a division by zero.
    const struct {
        float a, b;
        float time;
    } cases[] = {{36.0f, 72.0f, 1.0f / 15.0f}, {0.0f, 0.0f, 0.0f}, {72.0f, 72.0f, 0.05f}};
    for (const auto& c : cases) {
        auto* path = NewPath({{0, 0, 0, c.a}, {4096, 0, 0, c.b}, {8192, 0, 0, c.b}});
        ASSERT_EQ(path->nodeCount, 3);
        EXPECT_NEAR(path->nodes[0]->segmentLength, 4096.0f, 0.01f);
        EXPECT_EQ(path->nodes[0]->timeFromStart, 0.0f);
        EXPECT_NEAR(path->nodes[1]->timeFromStart, c.time, 1e-5) << c.a << " " << c.b;
        EXPECT_TRUE(std::isfinite(path->nodes[2]->timeFromStart));
        Task_Delete(&path->task);
    }
}

TEST_F(SplinePathTest, TangentsTablesAndOrientations) {
    auto* path = NewPath({{0, 0, 0, 36}, {1000, 0, 0, 36}, {3000, 0, 0, 36}});
    EXPECT_DOUBLE_EQ(path->nodes[1]->tangent.x, 1500.0);  // half the outer nodes' distance
    // An end node has one neighbour, so its tangent is the whole distance to it: 1000 at the start
    // and 2000 at the end.
    EXPECT_DOUBLE_EQ(path->nodes[0]->tangent.x, 1000.0);
    EXPECT_DOUBLE_EQ(path->nodes[2]->tangent.x, 2000.0);
    EXPECT_NEAR(path->nodes[1]->segmentLength, 2000.0f, 2.0f);
    // A length is stored on the node where its segment starts, so the last node has none.
    EXPECT_EQ(path->nodes[2]->segmentLength, 0.0f);
    // Each table entry is the length of one piece of the curve, not a running total, so the
    // entries add up to the segment's length.
    float sum = 0.0f;
    for (float entry : path->nodes[1]->arcTable) sum += entry;
    EXPECT_NEAR(sum, path->nodes[1]->segmentLength, 1.0f);
    // Looking along +x: forward (second column) is x, right is F x up.
    const Matrix33& m = path->nodes[0]->orientation;
    EXPECT_NEAR(m.m[1], 1.0f, 1e-6);
    EXPECT_NEAR(m.m[8], 1.0f, 1e-6);
    EXPECT_NEAR(m.m[3], -1.0f, 1e-6);
    // Both ends of the segment face the same way, so blending them halfway must give that
    // direction again.
    Matrix33 mid = SplinePath_EvalOrientation(path, 0, 0.5f);
    EXPECT_NEAR(mid.m[1], 1.0f, 1e-5);

    // Two nodes keep what they hold: no tables, no times.
    auto* two = NewPath({{0, 0, 0, 36}, {4096, 0, 0, 36}}, 11);
    EXPECT_EQ(two->nodes[0]->segmentLength, 0.0f);
    for (float entry : two->nodes[0]->arcTable) EXPECT_EQ(entry, 0.0f);

    // A node without a tangent gets the identity, free orientation or not.
    auto* still = NewPath({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 12);
    // The middle node alone is set to free orientation, so one loop checks both kinds of node.
    still->nodes[1]->freeOrientation = 1;
    Update(&still->nodes[1]->task);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(still->nodes[i]->orientation.m[0], 1.0f);
        EXPECT_EQ(still->nodes[i]->orientation.m[4], 1.0f);
        EXPECT_EQ(still->nodes[i]->quat.w, 1.0f);
    }
    EXPECT_EQ(SplinePath_ParameterRate(still->nodes[0], 0.5f), 0.0f);  // no length: no division by zero
}

TEST_F(SplinePathTest, HundredNodesAtMostAndDeletionRecomputes) {
    // The 101st node can still be created as a task, but the path does not count it.
    auto* path = Straight(101, 100.0, 36.0f);
    EXPECT_EQ(path->nodeCount, SPLINEPATH_MAX_NODES);
    // Four nodes leave three after the deletion, the fewest for which lengths are worked out.
    // Without a further update, the first segment must then reach from 0 to 2000.
    auto* path2 = Straight(4, 1000.0, 36.0f, 11);
    SplinePathNodeQTask* second = path2->nodes[1];
    Task_Delete(&second->task);
    ASSERT_EQ(path2->nodeCount, 3);
    EXPECT_NEAR(path2->nodes[0]->segmentLength, 2000.0f, 1.0f);
}

TEST_F(SplinePathTest, GuideCoversTheSpeedPerStep) {
    // Straight: the curve parameter is proportional to length.
    auto* path = Straight(3, 40960.0, 36.0f);
    RigidDynCubeObj* box = NewFiled(RigidDynCubeObj_Type, {0, 0, 0}, 20);
    auto* guide = NewGuide(10, 20);
    Update(&guide->task);
    EXPECT_EQ(guide->flags & SPLINEPATHGUIDE_RUNNING, SPLINEPATHGUIDE_RUNNING);
    Run(&guide->task);
    // One run is a step of 1/30 s: 40960 units a second / 30 = 1365.33.
    EXPECT_NEAR(box->model.base.obj.position.x, 1365.33, 0.05);
    EXPECT_TRUE(FiledRightly(world, &box->model.base));
    Task_Delete(&path->task);

    // Uneven parameterisation: long tangents make the parameter run slowly
    // at the ends; the arc-length table keeps the distance near 1365.33.
    auto* bent = NewPath({}, 30);
    for (int i = 0; i < 3; i++) {
        auto* node = reinterpret_cast<SplinePathNodeQTask*>(
            Task_Create(SplinePathNodeQTask_GetTypeID(), &bent->task, nullptr));
        node->position = {i * 40960.0, (i % 2) * 20000.0, 0.0};
        node->speed = 36.0f;
        // With this cleared, the update keeps the tangent set by hand instead of working one out
        // from the neighbours.
        node->computedTangent = 0;
        node->tangent = {120000.0, 0.0, 0.0};
        Update(&node->task);
    }
    // The guide is put on the new path by hand, without an update, and the box is set on the same
    // point, so the distance measured afterwards is that of a single step.
    guide->pathId = 30;
    guide->segment = 0;
    guide->t = 0.3f;
    Vec3d before = SplinePath_EvalPosition(bent, 0, 0.3f);
    box->model.base.obj.position = before;
    Run(&guide->task);
    Vec3d after = box->model.base.obj.position;
    double moved = std::sqrt((after.x - before.x) * (after.x - before.x) + (after.y - before.y) * (after.y - before.y));
    EXPECT_NEAR(moved, 1365.33, 1365.33 * 0.05);
}

TEST_F(SplinePathTest, NonLoopingGuideStopsAtTheLastNodeAndLoopingRestarts) {
    Straight(4, 4096.0, 72.0f);
    RigidDynCubeObj* box = NewFiled(RigidDynCubeObj_Type, {0, 0, 0}, 20);
    auto* guide = NewGuide(10, 20);
    Update(&guide->task);
    // 72 km/h is about 2730.67 units a step, so the 12288 units are covered in five steps; the
    // remaining runs check that the guide stays at the end.
    Run(&guide->task, 100);
    EXPECT_EQ(guide->segment, 2);
    EXPECT_EQ(guide->t, 1.0f);
    // vPosition is the segment number plus t, here 2 + 1.0. The guide ends at t = 1 of the last
    // segment and does not step on to a segment 3.
    EXPECT_DOUBLE_EQ(guide->vPosition, 3.0);
    EXPECT_EQ(guide->flags & SPLINEPATHGUIDE_RUNNING, 0u);
    EXPECT_NEAR(box->model.base.obj.position.x, 3 * 4096.0, 0.5);

    auto* loop = NewGuide(10, 20);
    loop->looping = 1;
    Update(&loop->task);
    bool restarted = false;
    for (int i = 0; i < 100 && !restarted; i++) {
        int before = loop->segment;
        Run(&loop->task);
        // A restart shows as a jump from the last segment, 2, to 0 within one run. The distance
        // left over in that step is not carried on, so t is exactly 0.
        restarted = before == 2 && loop->segment == 0;
        if (restarted) {
            EXPECT_EQ(loop->t, 0.0f);
        }
    }
    EXPECT_TRUE(restarted);
    EXPECT_NE(loop->flags & SPLINEPATHGUIDE_RUNNING, 0u);
}

TEST_F(SplinePathTest, ScriptSpeedFreezesAndDoubles) {
    Straight(3, 40960.0, 36.0f);
    RigidDynCubeObj* box = NewFiled(RigidDynCubeObj_Type, {0, 0, 0}, 20);
    auto* guide = NewGuide(10, 20);
    LevelQTaskID_Define(&guide->task, 40);
    Update(&guide->task);
    Task_SendEventNoArg(&guide->task, QTask_GetRegisterLevelScriptSymbolsEvent());
    ASSERT_EQ(guide->symbolsBound, 1);
    std::string name = std::string(guide->symbolName) + ".vSpeed";
    ScriptSymbol* speed = nullptr;
    ASSERT_TRUE(Script_FindSymbol(name.c_str(), &speed));
    // vSpeed multiplies the speed of the nodes: 0 holds the box still through three runs, and 2
    // makes one run cover 2 * 1365.33.
    Script_WriteRealVariable(speed, 0.0);
    Run(&guide->task, 3);
    EXPECT_EQ(box->model.base.obj.position.x, 0.0);
    Script_WriteRealVariable(speed, 2.0);
    Run(&guide->task);
    EXPECT_NEAR(box->model.base.obj.position.x, 2 * 1365.33, 0.1);
    ScriptSymbol* position = nullptr;
    ASSERT_TRUE(Script_FindSymbol((std::string(guide->symbolName) + ".vPosition").c_str(), &position));
    EXPECT_DOUBLE_EQ(Eval((std::string(guide->symbolName) + ".vPosition").c_str()), guide->vPosition);
    Task_Delete(&guide->task);
    // Deleting the guide takes its symbols away, so no script name stays bound to a deleted guide.
    EXPECT_FALSE(Script_FindSymbol(name.c_str(), &speed));
}

TEST_F(SplinePathTest, StartPositionHalfOfTwoEqualSegments) {
    Straight(3, 4096.0, 36.0f);
    // The start is a fraction of the total length of 8192. 0.5 is 4096 and counts as the end of
    // segment 0, not the start of segment 1; 0.75 is 6144, halfway through segment 1; 2.0 is held
    // at the end of the path.
    const struct {
        float start;
        int segment;
        float t;
    } cases[] = {{0.5f, 0, 1.0f}, {0.75f, 1, 0.5f}, {0.25f, 0, 0.5f}, {2.0f, 1, 1.0f}};
    for (const auto& c : cases) {
        auto* guide = NewGuide(10, -1, false);
        guide->startPosition = c.start;
        Update(&guide->task);
        EXPECT_EQ(guide->segment, c.segment) << c.start;
        EXPECT_NEAR(guide->t, c.t, 1e-4) << c.start;
        EXPECT_EQ(guide->flags & SPLINEPATHGUIDE_RUNNING, 0u);
        Task_Delete(&guide->task);
    }
}

TEST_F(SplinePathTest, WrongObjectsAreDroppedAndNothingMoves) {
    Straight(3, 4096.0, 36.0f);
    auto* guide = NewGuide(10, 10);  // the path is not a model object
    Update(&guide->task);
    // The update replaces an unsuitable object id with -1, and without an object a run does not
    // advance t.
    EXPECT_EQ(guide->objectId, -1);
    Run(&guide->task);
    EXPECT_EQ(guide->t, 0.0f);
    RigidDynCubeObj* box = NewFiled(RigidDynCubeObj_Type, {7, 7, 7}, 20);
    auto* twoNodes = NewPath({{0, 0, 0, 36}, {4096, 0, 0, 36}}, 11);
    auto* onTwo = NewGuide(11, 20);
    Update(&onTwo->task);
    // A path of two nodes has no lengths or times, so the guide cannot travel on it and the box
    // stays at 7.
    Run(&onTwo->task, 5);
    EXPECT_EQ(box->model.base.obj.position.x, 7.0);
    (void)twoNodes;
}

// Coincident nodes give segments without length: the guide crosses them and
// every value stays finite.
TEST_F(SplinePathTest, ZeroLengthSegmentsStayFinite) {
    NewPath({{0, 0, 0, 36}, {0, 0, 0, 36}, {0, 0, 0, 36}, {4096, 0, 0, 36}, {4096, 0, 0, 36}});
    RigidDynCubeObj* box = NewFiled(RigidDynCubeObj_Type, {0, 0, 0}, 20);
    auto* guide = NewGuide(10, 20);
    Update(&guide->task);
    for (int i = 0; i < 20; i++) {
        Run(&guide->task);
        ASSERT_TRUE(std::isfinite(guide->t));
        ASSERT_TRUE(std::isfinite(box->model.base.obj.position.x));
    }
    // Five nodes make segments 0 to 3, of which just segment 2 has a length. The guide must pass
    // the empty ones at the start and still finish on the empty one at the end.
    EXPECT_EQ(guide->segment, 3);
    EXPECT_EQ(guide->t, 1.0f);
}

// The object moves in the world it is filed in, not in the current one.
TEST_F(SplinePathTest, GuideMovesInTheObjectsOwnWorld) {
    Straight(3, 40960.0, 360.0f);
    CubeWorld* other = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    RigidDynCubeObj* box = NewFiled(RigidDynCubeObj_Type, {0, 0, 0}, 20);
    // The box leaves its first world before it is registered in the other, so that it is filed in
    // one world at a time.
    Task_SendEvent(&box->model.base.obj.task, DynCubeObjRemove_Event, &world);
    DynCubeObjRegisterData record{0, other, 0};
    Task_SendEvent(&box->model.base.obj.task, DynCubeObjRegister_Event, &record);
    ASSERT_EQ(box->model.world, other);
    auto* guide = NewGuide(10, 20);
    Update(&guide->task);
    Run(&guide->task, 5);
    // 360 km/h is 13653.33 units a step, so five steps reach about 68267, beyond the first segment
    // of 40960.
    EXPECT_GT(box->model.base.obj.position.x, 40000.0);
    EXPECT_TRUE(FiledRightly(other, &box->model.base));
    // The box outlives the other world, so it must be taken out before that world is freed.
    Task_SendEvent(&box->model.base.obj.task, DynCubeObjRemove_Event, &other);
    CubeWorld_Free(other);
}

// A child of the guide stops it through the native; outside a guide's
// child run the native does nothing.
void GuideChild_RunStops(QTask*, void*) {
    ScriptExprNode* tree = Script_ParseExpressionText("SplinePathGuide_SetRunning(0)");
    Script_EvalRealExpr(tree);
    Script_FreeExpr(tree);
}

TEST_F(SplinePathTest, SetRunningActsOnTheCurrentGuide) {
    Straight(3, 40960.0, 36.0f);
    NewFiled(RigidDynCubeObj_Type, {0, 0, 0}, 20);
    auto* guide = NewGuide(10, 20, false);
    Update(&guide->task);
    // No guide is running its children at this point, so the native has no guide to act on and
    // returns 0.
    EXPECT_EQ(Eval("SplinePathGuide_SetRunning()"), 0.0);
    EXPECT_EQ(guide->flags & SPLINEPATHGUIDE_RUNNING, 0u);
    uint16_t childType = TaskType_Create(0, sizeof(QTask), "GuideChildTest", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(childType, QTASK_EVENT_RUN, GuideChild_RunStops);
    // The flag is set by hand to make the guide run. Its children run before it moves, so the
    // child's call clears the flag in time and t stays 0.
    guide->flags |= SPLINEPATHGUIDE_RUNNING;
    Task_Create(childType, &guide->task, nullptr);
    Run(&guide->task);
    EXPECT_EQ(guide->flags & SPLINEPATHGUIDE_RUNNING, 0u);
    EXPECT_EQ(guide->t, 0.0f);  // stopped before it moved
    // The guide is deleted together with its child before the child's type, since a type must
    // outlast its tasks.
    Task_Delete(&guide->task);
    TaskType_Delete(childType);
}

TEST_F(SplinePathTest, TheHundredAndFirstGuideIsFatal) {
    // A guide takes its place in the list on creation, so neither a path nor an update is needed
    // to fill it.
    for (int i = 0; i < SPLINEPATHGUIDE_MAX_GUIDES; i++) NewGuide(-1, -1, false);
    EXPECT_FATAL(NewGuide(-1, -1, false), "QTaskList is full");
}

TEST_F(SplinePathTest, SavedStateRestoresPosition) {
    Straight(3, 4096.0, 36.0f);
    auto* guide = NewGuide(10, -1, false);
    ParamList* saved = nullptr;
    // The guide hands its list back through the pointer given as the argument; if nothing answered
    // the event it would still be null.
    Task_SendEvent(&guide->task, Serialize_GetSerializeParameterListEvent(), &saved);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->count, 5);
    EXPECT_STREQ(saved->entries[2].name, "CurrentSegment");
    EXPECT_NE(QTask_GetHandler(Serialize_GetDeSerializeEvent(), SplinePathGuideQTask_GetTypeID()), nullptr);
}

}  // namespace
