// Discard areas: the mesh's triangulation, DiscardTask's list and
// rectangle, the point test, DiscardTerrain and DiscardTerrainArea.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "discard_test.h"
#include "world/cameracube.h"

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts from a zeroed mesh.
// TerrainDiscardMesh_Init has to come before any triangle is added, since it sets the four corner
// points.
class DiscardMeshTest : public ::testing::Test {
protected:
    TerrainDiscardMesh mesh{};
    // Edges are stored with the smaller point number first, so the arguments are sorted before
    // comparing and may be given in either order.
    bool HasEdge(int a, int b) const {
        for (int e = 0; e < mesh.edgeCount; e++) {
            if (mesh.edges[e][0] == std::min(a, b) && mesh.edges[e][1] == std::max(a, b)) return true;
        }
        return false;
    }
    // DiscardMesh_Area2 gives twice the signed area, hence the halving. An overlap raises the sum
    // and a gap lowers it, but a clockwise triangle would subtract, which is why the tests check
    // the signs as well.
    double TotalArea() const {
        double sum = 0.0;
        for (int t = 0; t < mesh.triangleCount; t++) sum += DiscardMesh_Area2(mesh, t) / 2.0;
        return sum;
    }
};

TEST_F(DiscardMeshTest, EmptyMeshIsTwoTrianglesAboutTheRisingDiagonal) {
    // The arguments are the centre and the full size, so the rectangle runs from 0 to 100 on both
    // axes. Points 0 to 3 are (0, 0), (0, 100), (100, 0) and (100, 100).
    TerrainDiscardMesh_Init(&mesh, 50.0, 50.0, 100.0f, 100.0f);
    ASSERT_EQ(mesh.pointCount, 4);
    EXPECT_FLOAT_EQ(mesh.points[1].x, 0.0f);
    EXPECT_FLOAT_EQ(mesh.points[1].y, 100.0f);
    EXPECT_EQ(TerrainDiscardMesh_Triangulate(&mesh), 2);
    EXPECT_EQ(mesh.pointCount, 4);
    // Four sides and one diagonal.
    EXPECT_EQ(mesh.edgeCount, 5);
    EXPECT_TRUE(HasEdge(0, 3)) << "(min x, min y) to (max x, max y)";
    EXPECT_FALSE(HasEdge(1, 2));
    for (int t = 0; t < 2; t++) EXPECT_GT(DiscardMesh_Area2(mesh, t), 0.0) << "counter-clockwise";
    EXPECT_DOUBLE_EQ(TotalArea(), 100.0 * 100.0);
}

TEST_F(DiscardMeshTest, MatchingInputTriangleIsRemovedAndASecondRunChangesNothing) {
    TerrainDiscardMesh_Init(&mesh, 50.0, 50.0, 100.0f, 100.0f);
    // These are points 0, 1 and 3, the half above the rising diagonal, so half of the 10000 square
    // units remain. The triangle is given clockwise although the mesh's own are counter-clockwise:
    // matching does not depend on the winding.
    ASSERT_TRUE(TerrainDiscardMesh_AddTriangle(&mesh, 0, 0, 0, 100, 100, 100));
    EXPECT_EQ(mesh.pointCount, 4) << "the corners are reused";
    EXPECT_EQ(TerrainDiscardMesh_Triangulate(&mesh), 1);
    EXPECT_DOUBLE_EQ(TotalArea(), 5000.0);
    // A copy of the whole structure, so the comparison after the second run covers the points,
    // edges, triangles and counts together.
    TerrainDiscardMesh before = mesh;
    EXPECT_EQ(TerrainDiscardMesh_Triangulate(&mesh), 1);
    EXPECT_EQ(std::memcmp(&before, &mesh, sizeof(mesh)), 0);
}

// A hole in the middle: the ring around it is triangulated, the hole is not.
TEST_F(DiscardMeshTest, AreaInsideIsCutOut) {
    TerrainDiscardMesh_Init(&mesh, 0.0, 0.0, 1000.0f, 1000.0f);
    ASSERT_TRUE(TerrainDiscardMesh_AddTriangle(&mesh, 100, 100, -100, 100, 100, -100));
    ASSERT_TRUE(TerrainDiscardMesh_AddTriangle(&mesh, -100, 100, 100, -100, -100, -100));
    // The two triangles name six corners, but two of them are shared, so the square adds four
    // points to the rectangle's four.
    EXPECT_EQ(mesh.pointCount, 8);
    int n = TerrainDiscardMesh_Triangulate(&mesh);
    // With n = 8 points and h = 4 on the outline, 2 x 8 - 4 - 2 = 10 triangles fill the rectangle;
    // taking away the two inside the square leaves 8.
    EXPECT_EQ(n, 8) << "2n - h - 2 triangles less the area's two";
    for (int t = 0; t < n; t++) EXPECT_GT(DiscardMesh_Area2(mesh, t), 0.0) << t;
    EXPECT_NEAR(TotalArea(), 1000.0 * 1000.0 - 200.0 * 200.0, 1.0);
}

TEST_F(DiscardMeshTest, CrossingRuleCountsTheFirstPointOnly) {
    // The third and fourth rows use the same two points, (5, 0) and (5, 10), in opposite order and
    // expect opposite answers. The direction of the second segment therefore matters when it only
    // touches the first.
    struct Case {
        DiscardMeshPoint s1, e1, s2, e2;
        bool crosses;
    } cases[] = {
        {{0, 0, 0}, {10, 10, 1}, {0, 10, 2}, {10, 0, 3}, true},    // an X
        {{0, 0, 0}, {10, 0, 1}, {0, 5, 2}, {10, 5, 3}, false},     // parallel
        {{0, 0, 0}, {10, 0, 1}, {5, 0, 2}, {5, 10, 3}, true},      // the other's first point on it
        {{0, 0, 0}, {10, 0, 1}, {5, 10, 2}, {5, 0, 3}, false},     // the other's second point on it
        {{5, 0, 0}, {5, 10, 1}, {0, 5, 2}, {10, 5, 3}, true},      // vertical candidate: roles swap
        {{5, 0, 0}, {5, 10, 1}, {7, 0, 2}, {7, 10, 3}, false},     // both vertical
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerrainDiscardMesh_Crosses(c.s1, c.e1, c.s2, c.e2), c.crosses)
            << c.s1.x << "," << c.s1.y << " " << c.e1.x << "," << c.e1.y << " x " << c.s2.x << "," << c.s2.y;
    }
}

TEST_F(DiscardMeshTest, FullArraysRefuseWholeTriangles) {
    TerrainDiscardMesh_Init(&mesh, 0.0, 0.0, 100000.0f, 100000.0f);
    int added = 0;
    // The triangles are one unit wide and ten apart, so no corner is shared and each accepted one
    // adds three points. The last five exceed the limit, and the point count below shows that they
    // leave no points behind.
    for (int i = 0; i < DISCARDMESH_MAX_INPUT + 5; i++) {
        float x = float(i * 10);
        added += TerrainDiscardMesh_AddTriangle(&mesh, x, 0, x + 1, 0, x, 1) ? 1 : 0;
    }
    EXPECT_EQ(added, DISCARDMESH_MAX_INPUT);
    EXPECT_EQ(mesh.inputCount, DISCARDMESH_MAX_INPUT);
    EXPECT_EQ(mesh.pointCount, 4 + 3 * DISCARDMESH_MAX_INPUT);
}

class DiscardTaskTest : public DiscardFixture {};

TEST_F(DiscardTaskTest, RectangleIsRelativeToTheParentAndEdgesAreInside) {
    DiscardTestGround* g = NewGround({1000.0, 2000.0, 0.0});
    // A width or height of 1 stands for 4096 units. The area lies 4096 to the right of its ground
    // and is 8192 wide, so in the ground's coordinates x runs from 0 to 8192 and y from -2048 to
    // 2048.
    DiscardTask* d = NewArea(&g->base.obj.task, {1000.0 + 4096.0, 2000.0, 0.0}, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(d->rectMinX, 0.0f);
    EXPECT_FLOAT_EQ(d->rectMaxX, 8192.0f);
    EXPECT_FLOAT_EQ(d->rectMinY, -2048.0f);
    EXPECT_FLOAT_EQ(d->rectMaxY, 2048.0f);
    QTask* t = &g->base.obj.task;
    EXPECT_TRUE(DiscardArea_ContainsPoint(t, 0.0f, 0.0f)) << "on the left side";
    EXPECT_TRUE(DiscardArea_ContainsPoint(t, 8192.0f, 2048.0f)) << "on a corner";
    EXPECT_TRUE(DiscardArea_ContainsPoint(t, 4096.0f, 0.0f));
    EXPECT_FALSE(DiscardArea_ContainsPoint(t, 8192.5f, 0.0f));
    EXPECT_FALSE(DiscardArea_ContainsPoint(t, 4096.0f, -2049.0f));
}

// With two grounds, an area cuts only the one it is placed under.
TEST_F(DiscardTaskTest, OnlyTheAskingTerrainsAreasCount) {
    // Both grounds are made with the same defaults and asked about the same point, so only the
    // area's parent can make the answers differ.
    DiscardTestGround* a = NewGround();
    DiscardTestGround* b = NewGround();
    NewArea(&a->base.obj.task, {0.0, 0.0, 0.0}, 1.0f, 1.0f);
    EXPECT_TRUE(DiscardArea_ContainsPoint(&a->base.obj.task, 0.0f, 0.0f));
    EXPECT_FALSE(DiscardArea_ContainsPoint(&b->base.obj.task, 0.0f, 0.0f));
    // An area under a task that is no world object has an empty rectangle.
    DiscardTask* loose = NewArea(level, {0.0, 0.0, 0.0}, 1.0f, 1.0f);
    EXPECT_FALSE(DiscardArea_ContainsPoint(level, 0.0f, 0.0f));
    // The minimum lies above the maximum, so no point can pass the inclusive test.
    EXPECT_GT(loose->rectMinX, loose->rectMaxX);
}

TEST_F(DiscardTaskTest, UpdateAndDeleteRebuildTheParentsMesh) {
    DiscardTestGround* g = NewGround();
    DiscardTask* d = NewArea(&g->base.obj.task, {0.0, 0.0, 0.0}, 2.0f, 2.0f);
    EXPECT_EQ(g->rebuilds, 1) << "Update is pressed at creation";
    EXPECT_EQ(d->update, 0);
    EXPECT_EQ(d->updated, 0);
    // The area adds its four corners to the ground's four, and the ring around it takes eight
    // triangles, as in the mesh test with a hole.
    EXPECT_EQ(g->mesh.pointCount, 8);
    EXPECT_EQ(g->mesh.triangleCount, 8);
    Update(&d->task);
    EXPECT_EQ(g->rebuilds, 1) << "a plain update does not";
    EXPECT_EQ(d->updated, 1);
    // The event's argument points to a flag; a non-zero value asks for the rebuild even though the
    // update button is not pressed.
    int32_t force = 1;
    Task_SendEvent(&d->task, Param_GetUpdateInternalDataEvent(), &force);
    EXPECT_EQ(g->rebuilds, 2) << "a forced one does";
    Task_Delete(&d->task);
    EXPECT_EQ(g->rebuilds, 3);
    // The rebuild on deletion has to run without the area being deleted; otherwise its four points
    // would still be in the mesh.
    EXPECT_EQ(g->mesh.pointCount, 4) << "the deleted area adds nothing";
    EXPECT_EQ(g->mesh.triangleCount, 2);
    EXPECT_EQ(DiscardTask_GetList()->count, 0);
}

TEST_F(DiscardTaskTest, CornersAndCameraTarget) {
    // Half extents are 2 x 2048 = 4096 in x and 1 x 2048 in y. The area has no depth of its own,
    // so z takes the larger of the two.
    DiscardTask* d = NewArea(level, {100.0, 200.0, 300.0}, 2.0f, 1.0f);
    EXPECT_DOUBLE_EQ(d->corners[0].x, 100.0 + 4096.0);
    EXPECT_DOUBLE_EQ(d->corners[3].y, 200.0 - 2048.0);
    EXPECT_DOUBLE_EQ(d->corners[7].z, 300.0 - 4096.0) << "z half extent from the larger side";
    CameraTargetRecord target{};
    Task_SendEvent(&d->task, QTASK_EVENT_GETCAMERATARGET, &target);
    EXPECT_DOUBLE_EQ(target.position.y, 200.0);
    // The radius is 8192, the full width of the area and not its half extent.
    EXPECT_FLOAT_EQ(target.radius, 2.0f * 4096.0f);
    EXPECT_FLOAT_EQ(target.orientation.m[0], 1.0f);
    EXPECT_FLOAT_EQ(target.orientation.m[8], 1.0f);
}

TEST_F(DiscardTaskTest, AnAreaThatDoesNotFitTheMeshIsSkippedWithAWarning) {
    DiscardTestGround* g = NewGround();
    g->width = g->height = 4.0e7f;
    // Each area needs two input triangles, so this makes one area more than the mesh can take.
    // They stand 20000 units apart and are 4096 wide, so they do not overlap.
    for (int i = 0; i < DISCARDMESH_MAX_INPUT / 2 + 1; i++) {
        DiscardTask* d = reinterpret_cast<DiscardTask*>(Task_Create(DiscardTask_GetTypeID(), &g->base.obj.task, nullptr));
        d->position = {double(i) * 20000.0, 0.0, 0.0};
        d->width = d->height = 1.0f;
        // A new area starts with its button pressed. Clearing it keeps the updates in this loop
        // from rebuilding the mesh, so the only rebuild whose warnings count is the one asked for
        // below.
        d->update = 0;
        Update(&d->task);
    }
    reports().warnings.clear();
    Task_SendEvent(&g->base.obj.task, DiscardTask_GetUpdateDiscardMeshEvent(), nullptr);
    EXPECT_EQ(g->mesh.inputCount, DISCARDMESH_MAX_INPUT);
    bool warned = false;
    for (const std::string& w : reports().warnings) warned |= w.find("skipped") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(DiscardTaskTest, The257thAreaIsFatal) {
    // Creation alone enters an area in the list; it needs neither a ground as its parent nor an
    // update. The limit holds for all areas together, not for each terrain.
    for (int i = 0; i < DISCARDTASK_LIST_CAPACITY; i++) Task_Create(DiscardTask_GetTypeID(), level, nullptr);
    EXPECT_EQ(DiscardTask_GetList()->count, 256);
    EXPECT_FATAL(Task_Create(DiscardTask_GetTypeID(), level, nullptr), "QTaskList is full");
}

class DiscardTerrainAreaTest : public DiscardFixture {};

// The area holds none of a rigid object's fields: nothing that would read them may run.
TEST_F(DiscardTerrainAreaTest, InheritedRigidHandlersAreDropped) {
    const uint16_t type = DiscardTerrainArea_GetTypeID();
    // The casts give every element the same type, which a braced list in a range-based for needs.
    for (uint16_t event : {uint16_t(QTASK_EVENT_ENTER), uint16_t(QTASK_EVENT_TRACELINES), uint16_t(QTASK_EVENT_GETNEXTZ),
                           uint16_t(QTASK_EVENT_LINEOFSIGHT), uint16_t(QTASK_EVENT_GETMATERIAL),
                           uint16_t(QTASK_EVENT_COLLISIONEVAL), uint16_t(QTASK_EVENT_SETPOSITION),
                           DynCubeObjRegister_Event, DynCubeObjRemove_Event}) {
        EXPECT_EQ(QTask_GetHandler(event, type), nullptr) << event;
    }
    EXPECT_NE(QTask_GetHandler(QTASK_EVENT_GETCAMERATARGET, type), nullptr);
    EXPECT_LT(sizeof(DiscardTerrainArea), sizeof(RigidDynCubeObj)) << "the fields a rigid handler would read are not there";
}

TEST_F(DiscardTerrainAreaTest, CellSnapsToTheLevelsGrid) {
    DiscardTerrainArea* a = reinterpret_cast<DiscardTerrainArea*>(Task_Create(DiscardTerrainArea_GetTypeID(), level, nullptr));
    EXPECT_EQ(a->level, 12);
    EXPECT_EQ(a->maxLevel, 16);
    a->position = {600000.0, -10.0, 5.0};
    Update(&a->task);
    // The edge halves with each level: 2^19 = 524288 at level 12, and so 2^21 at level 10 and 2^11
    // at level 20. The position 600000 falls in the second cell from zero, 524288 to 1048576.
    EXPECT_DOUBLE_EQ(a->cellMin.x, 524288.0) << "edge 2^19";
    EXPECT_DOUBLE_EQ(a->cellMax.x, 1048576.0);
    // The cell is found by rounding down, not towards zero: -10 belongs to the cell from -524288
    // to 0.
    EXPECT_DOUBLE_EQ(a->cellMin.y, -524288.0);
    EXPECT_DOUBLE_EQ(a->position.x, 600000.0) << "the position stays";
    CameraTargetRecord target{};
    Task_SendEvent(&a->task, QTASK_EVENT_GETCAMERATARGET, &target);
    // Half the edge of the cell.
    EXPECT_FLOAT_EQ(target.radius, 262144.0f);
}

TEST_F(DiscardTerrainAreaTest, FillCreatesCubesOnlyWhereTheTestPasses) {
    // The last row passes although there is no ground either: its edge is 2^11 = 2048 units, under
    // the 4096 at which probing begins, so the cell becomes a cube untested.
    struct Case {
        int32_t level, maxLevel;
        int children;
    } cases[] = {
        {12, 11, 0},   // maximum below the level: nothing
        {12, 13, 0},   // no ground anywhere: every probe fails
        {20, 20, 1},   // an edge under 4096 units has no probes and passes
    };
    for (const Case& c : cases) {
        DiscardTerrainArea* a =
            reinterpret_cast<DiscardTerrainArea*>(Task_Create(DiscardTerrainArea_GetTypeID(), level, nullptr));
        a->level = c.level;
        a->maxLevel = c.maxLevel;
        a->position = {3000.0, 3000.0, 3000.0};
        // Works as a button: the update that acts on it also clears it, even when no cube is
        // created.
        a->createCubes = 1;
        Update(&a->task);
        EXPECT_EQ(a->createCubes, 0);
        int n = 0;
        for (QTask* child = Task_GetFirstChild(&a->task); child != nullptr; child = Task_GetNextSibling(child)) {
            EXPECT_EQ(child->type, DiscardTerrain_GetTypeID());
            // The cube has the area's starting level, so the cell was taken whole and not divided.
            EXPECT_EQ(reinterpret_cast<DiscardTerrain*>(child)->level, c.level);
            n++;
        }
        EXPECT_EQ(n, c.children) << c.level << " " << c.maxLevel;
        Task_Delete(&a->task);
    }
}

TEST_F(DiscardTerrainAreaTest, DiscardTerrainFilesItselfAndLeavesOnDelete) {
    Vec3d at{5000.0, 6000.0, 7000.0};
    // At level 10 the edge is 2^21 = 2097152, so y = 6000 lies in the cube from 0 to 2097152,
    // whose centre is 1048576.
    QTask* t = DiscardTerrain_Create(level, &at, 10);
    DiscardTerrain* d = reinterpret_cast<DiscardTerrain*>(t);
    EXPECT_EQ(d->level, 10);
    EXPECT_DOUBLE_EQ(d->boxMin.y, 0.0) << "the level-10 grid cube holding the position";
    EXPECT_DOUBLE_EQ(d->model.base.obj.position.y, 1048576.0) << "filed and moved to its box centre";
    for (uint16_t event : {uint16_t(QTASK_EVENT_TRACELINES), uint16_t(QTASK_EVENT_GETNEXTZ),
                           uint16_t(QTASK_EVENT_LINEOFSIGHT), GetClosestVertex_Event}) {
        // An event number beyond the handler table has no entry to look up, so it is passed over.
        if (event >= QTASK_MAX_EVENTS) continue;
        EXPECT_EQ(QTask_GetHandler(event, DiscardTerrain_GetTypeID()), nullptr) << event;
    }
    DynCubeObjRegisterData record{0, world, 0};
    Task_SendEvent(t, DynCubeObjRegister_Event, &record);
    EXPECT_TRUE(DynCubeObj_IsFiled(&d->model.base));
    // Deleted while still filed in the world; no DynCubeObjRemove_Event is sent from here first.
    Task_Delete(t);
}

}  // namespace
