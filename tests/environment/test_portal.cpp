// Portal visibility: the walk over a building's rooms (counted by the rooms'
// DrawRigidMesh calls), the rectangles it leaves on the rooms, and the
// triangle clipper that bounds a portal on the screen.
#include <array>
#include <cfloat>
#include <cmath>
#include <string>

#include "render/rigidobjrender.h"
#include "sector_test.h"

namespace {

// A door of the id in front of the camera at depth z (400 x 400 units about the view axis).
std::vector<Vec3> Door(float z, bool flipped = false) { return SectorTest_Quad(-200, -200, 200, 200, z, flipped); }

}  // namespace

class PortalWalkTest : public SectorTest {
protected:
    SectorFixtureModel* house = nullptr;
    SectorObject* building = nullptr;
    Sector *a = nullptr, *b = nullptr, *c = nullptr;

    // The house's door (id 0) leads into room A; A's portal 1 leads to rooms B
    // and C, which both carry id 1.
    void Build(bool doorFlipped = false, float doorZ = 1000) {
        SectorFixtureModel* roomA = Model("roomA");
        roomA->AddPortal(0, Door(doorZ));
        roomA->AddPortal(1, Door(2000));
        Model("roomB")->AddPortal(1, Door(2000));
        Model("roomC")->AddPortal(1, Door(2000));
        house = Model("house");
        house->AddPortal(0, Door(doorZ, doorFlipped));
        for (const char* room : {"roomA", "roomB", "roomC"}) AddRoom(house, room);
        building = NewBuilding("house");
        std::vector<Sector*> rooms = Rooms(building);
        a = rooms[0];
        b = rooms[1];
        c = rooms[2];
    }
};

TEST_F(PortalWalkTest, OpenPortalsReachEveryRoomWithTheirId) {
    Build();
    Walk(building);
    EXPECT_EQ(Draws("house"), 1);
    EXPECT_EQ(Draws("roomA"), 1);
    EXPECT_EQ(Draws("roomB"), 1);
    EXPECT_EQ(Draws("roomC"), 1);  // a third room with the same id is reached too
    EXPECT_EQ(a->drawn, 1);
    EXPECT_EQ(a->rigid.model.base.sector, &a->rigid.model.base.obj.task);
    // Room A is seen through the door: (-200, -200, 1000) .. (200, 200, 1000) on the screen.
    ASSERT_EQ(SeenCount(a), 1);
    SectorRect r = Seen(a, 0);
    EXPECT_NEAR(r.x0, 256, 1e-3);
    EXPECT_NEAR(r.y0, 176, 1e-3);
    EXPECT_NEAR(r.x1, 384, 1e-3);
    EXPECT_NEAR(r.y1, 304, 1e-3);
    const SectorView* view = Sector_GetView(&a->rigid.model.base.obj.task);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->visible, 1);
    EXPECT_EQ(view->rectCount, 1);
    // The next frame without a walk shows nothing of the rooms.
    Portal_BeginFrame();
    EXPECT_EQ(Sector_GetView(&a->rigid.model.base.obj.task)->visible, 0);
}

TEST_F(PortalWalkTest, ClosedPortalHidesOnlyTheRoomBehindIt) {
    Build();
    Sector_SetPortalOpen(0, a, 1);
    Walk(building);
    EXPECT_EQ(Draws("house"), 1);
    EXPECT_EQ(Draws("roomA"), 1);
    EXPECT_EQ(Draws("roomB"), 0);
    EXPECT_EQ(Draws("roomC"), 0);
    Sector_ChangePortalCount(1, a, 1);
    Walk(building);
    EXPECT_EQ(Draws("roomB"), 1);
}

TEST_F(PortalWalkTest, PortalFacingTheCameraCountsOnlyNearItsPlane) {
    Build(true);  // the door's normal points at the camera
    struct Case {
        double cameraZ;
        int reached;
    } cases[] = {{0, 0}, {500, 0}, {700, 1}, {900, 1}};
    for (const Case& k : cases) {
        MoveCamera({0, 0, k.cameraZ});
        Walk(building);
        EXPECT_EQ(Draws("roomA"), k.reached) << k.cameraZ;
    }
}

TEST_F(PortalWalkTest, PortalBehindTheNearDistanceIsInvisible) {
    Build(true, -1000);  // behind the camera, its normal pointing away from it
    Walk(building);
    EXPECT_EQ(Draws("house"), 1);
    EXPECT_EQ(Draws("roomA"), 0);
}

TEST_F(PortalWalkTest, BuildingBeyondItsLevelsDrawsNothing) {
    Build();
    MoveCamera({0, 0, -1e7});
    Walk(building);
    EXPECT_TRUE(drawn.empty());
}

// Rooms are drawn with the clip-plane sets in force when their building's walk ran, even
// when the renderer's sets were replaced before the rooms' queue is drawn.
TEST_F(PortalWalkTest, RoomsAreDrawnWithTheClipPlanesSavedAtTheWalk) {
    Build();
    IndexedPool* rects = IndexedPool_Create(4, sizeof(FrustumRect), alignof(FrustumRect), 4, 1);
    *static_cast<FrustumRect*>(IndexedPool_Alloc(rects)) = FrustumRect{0, 0, 400, 480};
    const float first[2] = {0, 0}, second[2] = {640, 480};
    Frustum_SetClipRects(first, second, rects);
    ASSERT_EQ(Frustum_GetSetCount(), 1);
    const FrustumPlaneSet saved = Frustum_GetPlaneSets()[0];
    drawn.clear();
    records.clear();
    Portal_BeginFrame();
    Task_SendEvent(&building->sector.rigid.model.base.obj.task, QTASK_EVENT_ENTER, nullptr);
    Frustum_FrameEnd();   // another walk's sets, or none, before the rooms are drawn
    EventQueue_Flush(CameraCube_GetQueue(SECTOR_DRAW_QUEUE_ROOM));
    ASSERT_EQ(Draws("roomA"), 1);
    ASSERT_EQ(records.size(), drawn.size());
    for (size_t i = 0; i < records.size(); i++) {
        ASSERT_EQ(records[i].clipPlaneCount, 1) << drawn[i];
        ASSERT_NE(records[i].clipPlanes, nullptr) << drawn[i];
        for (int k = 0; k < 4; k++) {
            for (int c = 0; c < 3; c++) {
                EXPECT_EQ(records[i].clipPlanes[0].planes[k].normal[c], saved.planes[k].normal[c]) << drawn[i];
            }
        }
    }
    // Without sets at the walk, the rooms get none.
    Walk(building);
    for (const MeshDrawRecord& record : records) {
        EXPECT_EQ(record.clipPlaneCount, 0);
        EXPECT_EQ(record.clipPlanes, nullptr);
    }
    IndexedPool_Destroy(rects);
}

// A room on the current path is not entered again through another portal. A room reached
// a second time is walked again only when the new rectangle reaches outside every rectangle
// it was already walked from: A's portal 2 nearer than portal 1 shows B larger (walked
// again), farther shows it smaller, inside what portal 1 showed (skipped).
TEST_F(SectorTest, RoomOnThePathIsNotEnteredAgain) {
    struct Case {
        float portal2Depth;
        int32_t seenB;
    } cases[] = {{1500, 2}, {3000, 1}};
    for (const Case& k : cases) {
        // Models of their own per case: a name binds one model slot.
        const std::string suffix = std::to_string(int(k.portal2Depth));
        const std::string nameA = "roomA" + suffix, nameB = "roomB" + suffix, nameHouse = "house" + suffix;
        SectorFixtureModel* roomA = Model(nameA.c_str());
        roomA->AddPortal(0, Door(1000));
        roomA->AddPortal(1, Door(2000));
        roomA->AddPortal(2, Door(k.portal2Depth));
        SectorFixtureModel* roomB = Model(nameB.c_str());
        roomB->AddPortal(1, Door(2000));
        roomB->AddPortal(2, Door(k.portal2Depth));
        SectorFixtureModel* house = Model(nameHouse.c_str());
        house->AddPortal(0, Door(1000));
        AddRoom(house, nameA.c_str());
        AddRoom(house, nameB.c_str());
        SectorObject* building = NewBuilding(nameHouse.c_str());
        Sector* a = Rooms(building)[0];
        Sector* b = Rooms(building)[1];
        Walk(building);
        EXPECT_EQ(SeenCount(a), 1) << k.portal2Depth;  // only from the house: B's portal 2 leads back onto the path
        EXPECT_EQ(SeenCount(b), k.seenB) << k.portal2Depth;
        EXPECT_EQ(Draws(nameA.c_str()), 1) << k.portal2Depth;
        EXPECT_EQ(Draws(nameB.c_str()), 1) << k.portal2Depth;
        Task_Delete(&building->sector.rigid.model.base.obj.task);
    }
}

// Rooms in an N x N grid with doors between all neighbours form loops: every path through
// them was walked, so a frame cost grew exponentially with the grid. A room reached again
// through no more than it was already seen through is skipped, so each room is walked once
// and every door leads at most twice to a visit: visits <= 2 x (doors + the house door) + 1.
TEST_F(SectorTest, RoomsJoinedInLoopsAreWalkedOnce) {
    for (int n : {3, 5}) {
        const std::string houseName = "gridhouse" + std::to_string(n);
        SectorFixtureModel* house = Model(houseName.c_str());
        // Door ids: horizontal (i, j)-(i + 1, j) first, then vertical, then the house's.
        const int horizontal = (n - 1) * n, doors = 2 * (n - 1) * n, houseDoor = doors;
        std::vector<SectorFixtureModel*> grid;
        std::vector<std::string> names;
        for (int j = 0; j < n; j++) {
            for (int i = 0; i < n; i++) {
                names.push_back("grid" + std::to_string(n) + "_" + std::to_string(i) + "_" + std::to_string(j));
                grid.push_back(Model(names.back().c_str()));
            }
        }
        for (int j = 0; j < n; j++) {
            for (int i = 0; i < n; i++) {
                SectorFixtureModel* room = grid[size_t(j * n + i)];
                if (i > 0) room->AddPortal(j * (n - 1) + i - 1, Door(1000));
                if (i < n - 1) room->AddPortal(j * (n - 1) + i, Door(1000));
                if (j > 0) room->AddPortal(horizontal + (j - 1) * n + i, Door(1000));
                if (j < n - 1) room->AddPortal(horizontal + j * n + i, Door(1000));
            }
        }
        grid[0]->AddPortal(houseDoor, Door(1000));
        house->AddPortal(houseDoor, Door(1000));
        for (const std::string& name : names) AddRoom(house, name.c_str());
        SectorObject* building = NewBuilding(houseName.c_str());
        Walk(building);
        ASSERT_LE(Portal_GetVisitCount(), 2 * (doors + 1) + 1) << n << " x " << n;
        for (const std::string& name : names) EXPECT_EQ(Draws(name.c_str()), 1) << name;
        EXPECT_EQ(Portal_GetReachedCount(), n * n + 1);
        Task_Delete(&building->sector.rigid.model.base.obj.task);
    }
}

// A room seen through five rectangles keeps their union.
TEST_F(SectorTest, FiveRectanglesBecomeTheirUnion) {
    SectorFixtureModel* hall = Model("hall");
    SectorFixtureModel* house = Model("house");
    for (int id = 0; id < 5; id++) {
        float x = -500.0f + 200.0f * float(id);
        hall->AddPortal(id, SectorTest_Quad(x, -50, x + 100, 50, 1000));
        house->AddPortal(id, SectorTest_Quad(x, -50, x + 100, 50, 1000));
    }
    AddRoom(house, "hall");
    SectorObject* building = NewBuilding("house");
    Sector* room = Rooms(building)[0];
    Walk(building);
    ASSERT_EQ(SeenCount(room), 1);
    SectorRect r = Seen(room, 0);
    EXPECT_NEAR(r.x0, 160, 1e-3);
    EXPECT_NEAR(r.y0, 224, 1e-3);
    EXPECT_NEAR(r.x1, 448, 1e-3);
    EXPECT_NEAR(r.y1, 256, 1e-3);
    EXPECT_EQ(Draws("hall"), 1);
    EXPECT_EQ(Sector_GetView(&room->rigid.model.base.obj.task)->rectCount, 1);
}

// The clipper bounds what is left of a triangle after each plane: no, one and
// two vertices outside the near plane and each edge of the 640 x 480 view.
TEST_F(SectorTest, ClipperTable) {
    // A camera-space point that projects to (sx, sy) at depth z.
    auto at = [](float sx, float sy, float z = 1000.0f) {
        ClipVertex v{(sx - 320.0f) * z / 320.0f, (sy - 240.0f) * z / 320.0f, z, 0, 0, 0, 0};
        Clip_ProjectVertex(&v, PORTAL_NEAR);
        return v;
    };
    auto raw = [](float x, float y, float z) {
        ClipVertex v{x, y, z, 0, 0, 0, 0};
        Clip_ProjectVertex(&v, PORTAL_NEAR);
        return v;
    };
    struct Case {
        const char* what;
        ClipVertex v[3];
        SectorRect expected;
    } cases[] = {
        {"inside", {at(100, 100), at(200, 100), at(150, 300)}, {100, 100, 200, 300}},
        {"left one out", {at(-100, 200), at(200, 100), at(200, 300)}, {0, 100, 200, 300}},
        {"left two out", {at(-100, 100), at(-50, 300), at(200, 200)}, {0, 133.333f, 200, 280}},
        {"top one out", {at(200, -100), at(100, 200), at(300, 200)}, {100, 0, 300, 200}},
        {"top two out", {at(100, -100), at(300, -50), at(200, 200)}, {133.333f, 0, 280, 200}},
        {"right one out", {at(740, 200), at(440, 100), at(440, 300)}, {440, 100, 640, 300}},
        {"right two out", {at(740, 100), at(690, 300), at(440, 200)}, {440, 133.333f, 640, 280}},
        {"bottom one out", {at(200, 580), at(100, 280), at(300, 280)}, {100, 280, 300, 480}},
        {"bottom two out", {at(100, 580), at(300, 530), at(200, 280)}, {133.333f, 280, 280, 480}},
        {"near one out", {raw(0, -100, 1000), raw(0, 100, 1000), raw(0, 0, -1000)}, {320, 0, 320, 480}},
        {"near two out", {raw(0, 0, 1000), raw(100, 0, -1000), raw(-100, 0, -1000)}, {0, 240, 640, 240}},
    };
    for (const Case& k : cases) {
        SectorRect accumulator{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        Portal_ClipTriangle(&k.v[0], &k.v[1], &k.v[2], &accumulator, PORTAL_NEAR);
        EXPECT_NEAR(accumulator.x0, k.expected.x0, 0.01) << k.what;
        EXPECT_NEAR(accumulator.y0, k.expected.y0, 0.01) << k.what;
        EXPECT_NEAR(accumulator.x1, k.expected.x1, 0.01) << k.what;
        EXPECT_NEAR(accumulator.y1, k.expected.y1, 0.01) << k.what;
    }
    // Wholly outside one edge, or wholly behind the near plane: nothing.
    for (const auto& tri : {std::array<ClipVertex, 3>{at(-100, 100), at(-50, 300), at(-10, 200)},
                            std::array<ClipVertex, 3>{raw(0, 0, -1), raw(1, 0, -1), raw(0, 1, -1)}}) {
        SectorRect accumulator{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        Portal_ClipTriangle(&tri[0], &tri[1], &tri[2], &accumulator, PORTAL_NEAR);
        EXPECT_EQ(accumulator.x0, FLT_MAX);
    }
}

// Random triangles about the view: whatever survives the clipper lies in the
// 640 x 480 view and in front of the near plane's projection.
TEST_F(SectorTest, ClipperKeepsRandomTrianglesInTheView) {
    uint32_t state = 12345;
    auto next = [&state](float range) {
        state = state * 1664525u + 1013904223u;
        return (float(state >> 8) / float(1u << 24) * 2.0f - 1.0f) * range;
    };
    int survived = 0;
    for (int n = 0; n < 20000; n++) {
        ClipVertex v[3];
        for (ClipVertex& c : v) {
            c = ClipVertex{next(3000), next(3000), next(2000) + 500.0f, 0, 0, 0, 0};
            Clip_ProjectVertex(&c, PORTAL_NEAR);
        }
        SectorRect r{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        Portal_ClipTriangle(&v[0], &v[1], &v[2], &r, PORTAL_NEAR);
        if (r.x0 > r.x1) {
            continue;
        }
        survived++;
        ASSERT_GE(r.x0, -0.5f) << n;
        ASSERT_GE(r.y0, -0.5f) << n;
        ASSERT_LE(r.x1, 640.5f) << n;
        ASSERT_LE(r.y1, 480.5f) << n;
    }
    EXPECT_GT(survived, 1000);
}

namespace {

// What an object drawn after the buildings (queue 5) sees of the exterior rectangles.
struct OutdoorSeen {
    int calls = 0;
    int rects = -1;
    SectorRect first{};
    bool frustumList = false;
};
OutdoorSeen* outdoorSeen;
void PortalTest_WatchOutdoor(QTask*, void*) {
    outdoorSeen->calls++;
    const SectorView* view = Sector_GetOutdoorView();
    outdoorSeen->rects = view != nullptr ? view->rectCount : -1;
    if (view != nullptr && view->rectCount > 0) outdoorSeen->first = view->rects[0];
    outdoorSeen->frustumList = Frustum_GetClipRects() != nullptr;
}

}  // namespace

// With the camera in room A of a building, the walk starts there; the
// building's own portal seen from A becomes the exterior rectangle through
// which everything outside is seen, and another building is walked only
// through it.
TEST_F(PortalWalkTest, CameraBuildingKeepsItsExteriorRectangles) {
    SectorFixtureModel* roomA = Model("roomA");
    roomA->AddPortal(5, Door(2500));
    SectorFixtureModel* houseModel = Model("house");
    houseModel->AddPortal(5, Door(2500));
    AddRoom(houseModel, "roomA");
    SectorFixtureModel* shed = Model("shed");
    shed->AddPortal(0, SectorTest_Quad(-1000, -1000, 1000, 1000, 5000));
    SectorFixtureModel* shedRoom = Model("shedroom");
    shedRoom->AddPortal(0, SectorTest_Quad(-1000, -1000, 1000, 1000, 5000));
    AddRoom(shed, "shedroom");
    SectorObject* house = NewBuilding("house");
    SectorObject* other = NewBuilding("shed");
    // Both are drawn every frame (no culling by the cube walk), the watcher after them.
    for (SectorObject* b : {house, other}) {
        CubeWorld_Remove(world, &b->sector.rigid.model.base);
        CubeWorld_AddAlwaysDrawn(world, &b->sector.rigid.model.base);
    }
    uint16_t watchType = TaskType_Create(0, sizeof(RigidDynCubeObj), "PortalTestWatch", RigidDynCubeObj_Type);
    TaskType_SetHandler(watchType, QTASK_EVENT_ENTER, PortalTest_WatchOutdoor);
    RigidDynCubeObj* watcher = NewRigidOfType(watchType, {0, 0, 100000});
    CubeWorld_AddAlwaysDrawn(world, &watcher->model.base);
    OutdoorSeen seen;
    outdoorSeen = &seen;

    const Vec3d camera{0, 0, 1500};
    MoveCamera(camera);
    Render_GetCamera()->worldDrawing = 1;
    Sector* a = Rooms(house)[0];
    CameraSectorRecord record{&camera, 0, &a->rigid.model.base.obj.task, &house->sector.rigid.model.base.obj.task,
                              {}, 0.0f, 0.0};
    drawn.clear();
    Viewport_DrawWorld(world, 1, &record);
    EXPECT_EQ(seen.calls, 1);
    ASSERT_EQ(seen.rects, 1);
    EXPECT_NEAR(seen.first.x0, 256, 1e-3);  // the exit 1000 units ahead: 400 units wide
    EXPECT_NEAR(seen.first.x1, 384, 1e-3);
    EXPECT_TRUE(seen.frustumList);
    EXPECT_EQ(Draws("roomA"), 1);
    EXPECT_EQ(Draws("house"), 1);
    // The shed is seen through the exterior rectangle only: its room keeps that rectangle.
    Sector* shedroom = Rooms(other)[0];
    EXPECT_EQ(Draws("shedroom"), 1);
    ASSERT_EQ(SeenCount(shedroom), 1);
    EXPECT_NEAR(Seen(shedroom, 0).x0, 256, 1e-3);
    EXPECT_NEAR(Seen(shedroom, 0).x1, 384, 1e-3);
    // After the frame nothing outside is clipped any more.
    EXPECT_EQ(Sector_GetOutdoorView(), nullptr);

    for (SectorObject* b : {house, other}) CubeWorld_RemoveAlwaysDrawn(world, &b->sector.rigid.model.base);
    CubeWorld_RemoveAlwaysDrawn(world, &watcher->model.base);
    Task_Delete(&watcher->model.base.obj.task);
    TaskType_DeleteAndClear(&watchType);
}
