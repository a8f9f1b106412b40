// Sectors: the GetSector answer, registering objects with rooms, the
// interior sphere, the building's rooms from its model, portal counters and
// the checks of portal records.
#include <cmath>

#include "app/startup.h"
#include "core/app.h"
#include "render/display.h"
#include "render/screen.h"
#include "script/debugconsole.h"
#include "sector_test.h"
#include "world/viewportqtask.h"
#include "world/worldquery.h"

namespace {

// The GetSector answer of the building for a point (the traces start at the point).
GetSectorRecord Locate(SectorObject* building, Vec3d point) {
    GetSectorRecord record{};
    record.cameraPosition = &point;
    SectorObject_GetSectorHandler(&building->sector.rigid.model.base.obj.task, &record);
    record.cameraPosition = nullptr;
    return record;
}

QTask* T(Sector* room) { return &room->rigid.model.base.obj.task; }
QTask* T(RigidDynCubeObj* object) { return &object->model.base.obj.task; }

}  // namespace

// The rooms of a building come from its model's definitions whose models have portals.
TEST_F(SectorTest, BuildingMakesItsRoomsAndOtherMagicObjects) {
    RoomModel("roomA", 0, 0, 4000, 4000, 0, 3000);
    SectorFixtureModel* house = Model("house");
    AddRoom(house, "roomA");
    AddRoom(house, "lamp");  // no model: a plain magic object, which needs the MagicObj type
    SectorObject* building = NewBuilding("house", {1000, 0, 0});
    std::vector<Sector*> rooms = Rooms(building);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0]->rigid.model.base.drawQueue, SECTOR_DRAW_QUEUE_ROOM);
    EXPECT_EQ(rooms[0]->rigid.model.base.obj.position.x, 1000.0);
    EXPECT_EQ(building->sector.rigid.model.base.drawQueue, SECTOR_DRAW_QUEUE_BUILDING);
    for (int id : {0, 17, 63}) EXPECT_EQ(rooms[0]->portalOpen[id], 1);
    EXPECT_EQ(T(rooms[0])->parent, building->interior);
}

TEST_F(SectorTest, GetSectorFindsTheEnclosingRoom) {
    RoomModel("roomA", 0, 0, 4000, 4000, 0, 3000);
    RoomModel("roomB", 10000, 0, 14000, 4000, 0, 3000);
    RoomModel("floorOnly", 20000, 0, 24000, 4000, 0, 3000, true, false);
    RoomModel("ceilingOnly", 20000, 0, 24000, 4000, 0, 3000, false, true);
    RoomModel("twinA", 30000, 0, 34000, 4000, 0, 3000);
    RoomModel("twinB", 30000, 0, 34000, 4000, 0, 3000);
    SectorFixtureModel* house = Model("house", 40000.0f);
    for (const char* room : {"roomA", "roomB", "floorOnly", "ceilingOnly", "twinA", "twinB"}) AddRoom(house, room);
    SectorObject* building = NewBuilding("house");
    std::vector<Sector*> rooms = Rooms(building);
    ASSERT_EQ(rooms.size(), 6u);
    struct Case {
        Vec3d point;
        Sector* room;
        double distance;
    } cases[] = {
        {{2000, 2000, 1000}, rooms[0], 1000},      // in room A: the floor is nearer
        {{12000, 2000, 2500}, rooms[1], 500},      // in room B: the ceiling is nearer
        {{22000, 2000, 1500}, nullptr, 0},          // floor of one room, ceiling of another: neither
        {{32000, 2000, 1500}, rooms[4], 1500},     // equal distances: the first stays
        {{50000, 2000, 1500}, nullptr, 0},          // outside every room
    };
    for (const Case& c : cases) {
        GetSectorRecord record = Locate(building, c.point);
        EXPECT_EQ(record.sector, c.room ? T(c.room) : nullptr) << c.point.x;
        if (c.room != nullptr) {
            EXPECT_EQ(record.interior, &building->sector.rigid.model.base.obj.task);
            EXPECT_NEAR(record.distance, c.distance, 1.0);
        }
    }
}

TEST_F(SectorTest, BuildingWithoutRoomsUsesItsOwnSphereAndAnswersNothing) {
    SectorFixtureModel* house = Model("house");
    house->Sphere({10, 20, 30}, 500);
    SectorObject* building = NewBuilding("house");
    EXPECT_TRUE(Rooms(building).empty());
    EXPECT_FLOAT_EQ(building->interiorCentre[0], 10);
    EXPECT_FLOAT_EQ(building->interiorCentre[2], 30);
    EXPECT_FLOAT_EQ(building->interiorRadius, 500);
    EXPECT_EQ(Locate(building, {0, 0, 0}).sector, nullptr);
}

TEST_F(SectorTest, InteriorSphereMergesAsTheModelGivesThem) {
    struct Case {
        const char* what;
        std::vector<std::array<float, 4>> spheres;
        std::array<float, 4> expected;
    } cases[] = {
        {"equal centres keep the larger radius", {{0, 0, 0, 100}, {0, 0, 0, 300}}, {0, 0, 0, 300}},
        {"a contained sphere goes", {{0, 0, 0, 1000}, {100, 0, 0, 200}}, {0, 0, 0, 1000}},
        {"the container comes second", {{100, 0, 0, 200}, {0, 0, 0, 1000}}, {0, 0, 0, 1000}},
        {"two overlapping ones span both", {{0, 0, 0, 1000}, {3000, 0, 0, 1000}}, {1500, 0, 0, 2500}},
        {"one sphere stays", {{5, 6, 7, 8}}, {5, 6, 7, 8}},
    };
    for (Case& c : cases) {
        float out[4];
        Sector_MergeSpheres(reinterpret_cast<float(*)[4]>(c.spheres.data()), int32_t(c.spheres.size()), out);
        for (int k = 0; k < 4; k++) EXPECT_NEAR(out[k], c.expected[size_t(k)], 1e-2) << c.what << " " << k;
    }
}

TEST_F(SectorTest, RegisteredObjectsDrawFromTheirRoom) {
    RoomModel("roomA", 0, 0, 4000, 4000, 0, 3000);
    SectorFixtureModel* house = Model("house");
    AddRoom(house, "roomA");
    SectorObject* building = NewBuilding("house");
    Sector* room = Rooms(building)[0];
    DynCubeObjRegisterData filing{0, world, 0};

    RigidDynCubeObj* chair = NewInterior({2000, 2000, 500});
    Task_SendEvent(T(chair), DynCubeObjRegister_Event, &filing);
    EXPECT_TRUE(DynCubeObj_IsFiled(&chair->model.base));
    EXPECT_EQ(chair->model.base.drawQueue, 12);
    EXPECT_EQ(chair->model.base.sector, T(room));
    EXPECT_EQ(chair->model.base.excluded, 1);  // not queued by the cube walk
    EXPECT_EQ(Sector_GetObjectCount(room), 1);

    // A second registration leaves one slot.
    EXPECT_EQ(Sector_RegisterObject(T(chair), nullptr, world, &chair->model.base.obj.position), 1);
    EXPECT_EQ(Sector_GetObjectCount(room), 1);

    Sector_RemoveObject(T(chair));
    EXPECT_EQ(chair->model.base.drawQueue, 5);
    EXPECT_EQ(chair->model.base.sector, nullptr);
    EXPECT_EQ(chair->model.base.excluded, 0);
    EXPECT_EQ(Sector_GetObjectCount(room), 0);

    // The direct-draw flag never registers, by filing or by Register Interior.
    RigidDynCubeObj* lamp = NewInterior({2000, 1000, 500});
    lamp->directDraw = 1;
    Task_SendEvent(T(lamp), DynCubeObjRegister_Event, &filing);
    Task_SendEvent(T(lamp), RegisterInterior_Event, nullptr);
    EXPECT_EQ(lamp->model.base.sector, nullptr);
    EXPECT_EQ(Sector_GetObjectCount(room), 0);

    // Deleting the room unregisters what it held.
    Sector_ReRegisterObject(T(chair), world, &chair->model.base.obj.position);
    EXPECT_EQ(Sector_GetObjectCount(room), 1);
    Task_Delete(T(room));
    EXPECT_EQ(chair->model.base.sector, nullptr);
    EXPECT_EQ(chair->model.base.excluded, 0);
    EXPECT_EQ(Sector_RegisterObject(T(chair), nullptr, world, &chair->model.base.obj.position), 0);
}

// Deleting an object whose registered flag a world insertion cleared leaves no slot behind.
TEST_F(SectorTest, DeletedObjectLeavesNoSlot) {
    RoomModel("roomA", 0, 0, 4000, 4000, 0, 3000);
    SectorFixtureModel* house = Model("house");
    AddRoom(house, "roomA");
    SectorObject* building = NewBuilding("house");
    Sector* room = Rooms(building)[0];
    RigidDynCubeObj* chair = NewInterior({2000, 2000, 500});
    ASSERT_EQ(Sector_RegisterObject(T(chair), &building->sector.rigid.model.base.obj.task, world, nullptr), 1);
    CubeWorld_Insert(&chair->model.base, &chair->model.base.obj.position, world, 10.0f);
    EXPECT_EQ(chair->model.base.excluded, 0);
    Task_Delete(T(chair));
    EXPECT_EQ(Sector_GetObjectCount(room), 0);
}

// Remove Interior reaches the objects of a building placed away from the origin.
TEST_F(SectorTest, RemovingABuildingAwayFromTheOriginFreesItsObjects) {
    RoomModel("roomA", 0, 0, 4000, 4000, 0, 3000)->Sphere({2000, 2000, 1500}, 3000);
    SectorFixtureModel* house = Model("house");
    AddRoom(house, "roomA");
    const Vec3d at{400000, 300000, 0};
    SectorObject* building = NewBuilding("house", at);
    RigidDynCubeObj* chair = NewInterior({at.x + 2000, at.y + 2000, 500});
    DynCubeObjRegisterData filing{0, world, 0};
    Task_SendEvent(T(chair), DynCubeObjRegister_Event, &filing);
    ASSERT_NE(chair->model.base.sector, nullptr);
    DynCubeObjRemoveData removal{world};
    Task_SendEvent(&building->sector.rigid.model.base.obj.task, DynCubeObjRemove_Event, &removal);
    EXPECT_EQ(chair->model.base.sector, nullptr);
    EXPECT_EQ(Sector_GetObjectCount(Rooms(building)[0]), 0);
}

TEST_F(SectorTest, PortalCountersOpenAndClose) {
    RoomModel("roomA", 0, 0, 4000, 4000, 0, 3000);
    SectorFixtureModel* house = Model("house");
    AddRoom(house, "roomA");
    Sector* room = Rooms(NewBuilding("house"))[0];
    struct Step {
        const char* call;
        int open;
        int8_t expected;
    } steps[] = {{"change", 1, 2}, {"change", 0, 1}, {"change", 0, 0}, {"change", 0, 0},
                 {"set", 1, 1},    {"change", 1, 2}, {"set", 0, 0},    {"set", 1, 1}};
    for (const Step& s : steps) {
        if (s.call[0] == 'c') {
            Sector_ChangePortalCount(s.open, room, 5);
        } else {
            Sector_SetPortalOpen(s.open, room, 5);
        }
        EXPECT_EQ(room->portalOpen[5], s.expected) << s.call << " " << s.open;
    }
    Sector_SetPortalOpen(0, room, 64);  // outside the counters: nothing
    Sector_SetPortalOpen(0, room, -1);
    EXPECT_EQ(room->portalOpen[63], 1);
}

TEST_F(SectorTest, PortalCentreIsTheMeanOfThatIdsVertices) {
    SectorFixtureModel* roomModel = RoomModel("roomA", 0, 0, 4000, 4000, 0, 3000);
    roomModel->AddPortal(7, SectorTest_Quad(0, 0, 200, 200, 1000));
    SectorFixtureModel* house = Model("house");
    house->AddPortal(7, SectorTest_Quad(400, 400, 600, 600, 1000));
    AddRoom(house, "roomA");
    SectorObject* building = NewBuilding("house");
    Walk(building);  // the building being drawn
    RigidDynCubeObj* door = NewInterior({10, 20, 30});
    Vec3d centre;
    Sector_GetPortalCentre(T(door), 7, &centre);
    EXPECT_NEAR(centre.x, 300 + 10, 1e-3);
    EXPECT_NEAR(centre.y, 300 + 20, 1e-3);
    EXPECT_NEAR(centre.z, 1000 + 30, 1e-3);
}

// Faulty portal records are told when the model is set, naming the model, and never walked.
TEST_F(SectorTest, FaultyPortalRecordsAreIgnoredWithAWarning) {
    SectorFixtureModel* m = Model("broken");
    m->AddPortal(64, SectorTest_Quad(0, 0, 1, 1, 0));           // id too large
    m->AddRecord(0, 99, 0, 2, 1);                                // vertices beyond the table
    m->AddRecord(0, 4, 5, 2, 1);                                 // triangles beyond the table
    m->AddPortal(3, SectorTest_Quad(0, 0, 1, 1, 0));             // sound
    m->mesh.header.portalCount = int16_t(m->mesh.header.portalCount + 1);  // a record past the chunk
    reports().warnings.clear();
    EXPECT_EQ(Portal_CheckModel(&m->model), 4);
    ASSERT_EQ(reports().warnings.size(), 4u);
    EXPECT_NE(reports().warnings[0].find("\"broken\""), std::string::npos);
    PortalRecord record;
    EXPECT_FALSE(Portal_Get(&m->mesh, 0, &record));
    EXPECT_TRUE(Portal_Get(&m->mesh, 3, &record));
    EXPECT_EQ(record.id, 3);
    EXPECT_FALSE(Portal_Get(&m->mesh, 4, &record));
}

// A building's traces reach its rooms' geometry.
TEST_F(SectorTest, BuildingTracesItsRooms) {
    RoomModel("roomA", 0, 0, 4000, 4000, 0, 3000);
    SectorFixtureModel* house = Model("house");
    AddRoom(house, "roomA");
    SectorObject* building = NewBuilding("house");
    const Vec3d start{2000, 2000, 2000}, end{2000, 2000, -1000};
    TraceResult result{};
    result.point = end;
    SegmentQuery query{&start, &end, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, -1, WORLDQUERY_SIGNATURE, &result};
    Task_SendEvent(&building->sector.rigid.model.base.obj.task, QTASK_EVENT_TRACELINES, &query);
    EXPECT_EQ(result.object, T(Rooms(building)[0]));
    EXPECT_NEAR(result.distance, 2000, 1);
}

// A viewport finds the room that holds its camera and names the room's model
// on the debug console. Its clear flag is the renderer's world-drawing
// switch: with it cleared the room is not drawn (the device's draw hook sees
// nothing), whatever the draw-world flag says; the room is still found.
TEST_F(SectorTest, ViewportNamesTheCameraRoomAndPassesItsClearFlagOn) {
    RoomModel("hall", 0, 0, 4000, 4000, 0, 3000);
    SectorFixtureModel* house = Model("house", 40000.0f);
    AddRoom(house, "hall");
    NewBuilding("house");
    // The screen the viewport covers, a windowed mode on the harness's
    // window (the fixture still counts the room's draws).
    App_SetWindow(tv::Engine_Window());
    App_SetFullscreen(0);
    App_SetWindowedMode(640, 480);
    ASSERT_NE(Direct3D.device, nullptr);
    RenderMode_SetMethod(Direct3D_GetModeIndex(), MeshRender_GetDrawRigidMesh(), CountDraw);
    FirstPersonView camera;
    FirstPerson_ResetView(&camera);
    camera.position = {2000, 2000, 1000};
    camera.fieldOfView = 1.0f;
    camera.aspect = 1.0f;
    QTask* screen = Screen_Create(nullptr);
    QTask* viewport = ViewportQTask_Create(screen, 0, 0, 1, 1, world, &camera, 0, 0, 0, 1.0f);
    std::string printed;
    DebugConsole_SetOutputCallback([](const char* text, void* user) { *static_cast<std::string*>(user) += text; },
                                   &printed);
    const struct {
        int32_t clear;
        bool drawn;
    } cases[] = {{1, true}, {0, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clear);
        printed.clear();
        drawn.clear();
        ViewportQTask_SetClear(viewport, c.clear);
        Task_SendEventNoArg(screen, Screen_GetDrawEvent());
        Viewport_ResetFrameList();
        EXPECT_EQ(Render_GetCamera()->worldDrawing, c.clear);
        EXPECT_EQ(Draws("hall") > 0, c.drawn) << "the room the camera is in";
        EXPECT_NE(printed.find("Camera sector: hall\n"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Camera sector: sector"), std::string::npos) << printed;
    }
    DebugConsole_ClearOutputCallback();
    Task_Delete(screen);
    Viewport_ResetFrameList();
    Render_GetCamera()->worldDrawing = 1;
    Display_UnsetMode(nullptr);
    App_SetWindow(nullptr);
}
