// Portal visibility: the walk over a building's rooms (counted by the rooms'
// DrawRigidMesh calls), the rectangles it leaves on the rooms, and the
// triangle clipper that bounds a portal on the screen.
#include <array>
#include <cfloat>
#include <cmath>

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

// A room on the current path is not entered again through another portal.
TEST_F(SectorTest, RoomOnThePathIsNotEnteredAgain) {
    SectorFixtureModel* roomA = Model("roomA");
    roomA->AddPortal(0, Door(1000));
    roomA->AddPortal(1, Door(2000));
    roomA->AddPortal(2, Door(3000));
    SectorFixtureModel* roomB = Model("roomB");
    roomB->AddPortal(1, Door(2000));
    roomB->AddPortal(2, Door(3000));
    SectorFixtureModel* house = Model("house");
    house->AddPortal(0, Door(1000));
    AddRoom(house, "roomA");
    AddRoom(house, "roomB");
    SectorObject* building = NewBuilding("house");
    Sector* a = Rooms(building)[0];
    Sector* b = Rooms(building)[1];
    Walk(building);
    EXPECT_EQ(SeenCount(a), 1);  // only from the house: B's portal 2 leads back onto the path
    EXPECT_EQ(SeenCount(b), 2);  // through A's portals 1 and 2
    EXPECT_EQ(Draws("roomA"), 1);
    EXPECT_EQ(Draws("roomB"), 1);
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
