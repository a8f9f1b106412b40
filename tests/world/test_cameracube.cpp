// Camera cubes: the draw queues, the passes and the camera-cube events of a frame.
#include <string>
#include <vector>

#include "cubeworld_test.h"
#include "render/renderobjects.h"
#include "script/debugconsole.h"
#include "world/cameracube.h"
#include "world/eventqueue.h"
#include "environment/tileterrain.h"

namespace {
std::vector<std::string> g_log;
void LogEnter(QTask* task, void*) { g_log.push_back("enter " + std::to_string(reinterpret_cast<DynCubeObj*>(task)->drawQueue)); }
void LogEnterCube(QTask*, void*) { g_log.push_back("enter cube"); }
void LogLeaveCube(QTask*, void*) { g_log.push_back("leave cube"); }
QTask* g_sectorSeen;
double g_sectorY;
void SeeSector(QTask* task, void* data) {
    LogEnter(task, data);
    g_sectorSeen = CameraCube_GetCameraSector();
    g_sectorY = CameraCube_GetCameraSectorPosition()->y;
}
}  // namespace

class CameraCubeTest : public WorldTest {
protected:
    uint16_t drawnType = QTASK_TYPE_UNDEFINED;
    // The camera cubes with the engine's other render modules.
    CameraCubeTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    void SetUp() override {
        WorldTest::SetUp();
        drawnType = TaskType_Create(0, sizeof(DynCubeObj), "Drawn", DynCubeObj_Type);
        TaskType_SetHandler(drawnType, QTASK_EVENT_ENTER, LogEnter);
        TaskType_SetHandler(drawnType, QTASK_EVENT_ENTERCAMERACUBE, LogEnterCube);
        TaskType_SetHandler(drawnType, QTASK_EVENT_LEAVECAMERACUBE, LogLeaveCube);
        RenderCameraState* camera = Render_GetCamera();
        camera->position = {0, 0, 0};
        Matrix33 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        camera->matrix = identity;
        camera->zoomX = 1.0f;
        camera->zoomY = 0.75f;
        camera->worldDrawing = 1;
        CameraCube_SetSplitPass(0);
        g_log.clear();
    }
    void TearDown() override {
        TaskType_Delete(drawnType);
        WorldTest::TearDown();
    }
    // An object in front of the camera on a draw queue.
    DynCubeObj* Drawn(int queue, double z = 50000.0, float radius = 0.0f) {
        DynCubeObj* o = Filed(0.0, 0.0, z, radius, drawnType);
        o->drawQueue = queue;
        return o;
    }
};

TEST_F(CameraCubeTest, QueuesRunInPassOrder) {
    Drawn(15);
    Drawn(0);
    Drawn(5, 300000.0);
    DynCubeObj* hidden = Drawn(3);
    hidden->excluded = 1;
    Filed(0.0, 0.0, -50000.0, 0.0f, drawnType)->drawQueue = 7;  // behind the camera
    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter 0", "enter 5", "enter 15"}));
    EXPECT_EQ(EventQueue_FreeCount(), EVENTQUEUE_NODES);
}

TEST_F(CameraCubeTest, AlwaysDrawnObjectsEnterFarOutsideTheView) {
    DynCubeObj* sky = NewObj(0.0, 0.0, -9.0e8, 0.0f, drawnType);
    sky->drawQueue = 2;
    CubeWorld_AddAlwaysDrawn(world, sky);
    Viewport_DrawWorld(world, 1, nullptr);
    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter 2", "enter 2"}));
    CubeWorld_RemoveAlwaysDrawn(world, sky);
}

TEST_F(CameraCubeTest, WithoutUpdateNothingEnters) {
    Drawn(4);
    DynCubeObj* sky = NewObj(0, 0, 0, 0, drawnType);
    CubeWorld_AddAlwaysDrawn(world, sky);
    Viewport_DrawWorld(world, 0, nullptr);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(EventQueue_FreeCount(), EVENTQUEUE_NODES);
    CubeWorld_RemoveAlwaysDrawn(world, sky);
}

TEST_F(CameraCubeTest, CameraCubeEventsAroundThePasses) {
    Drawn(0, 10.0, 5000.0f);   // its sphere holds the camera
    Drawn(15, 20.0, 5000.0f);
    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter cube", "enter cube", "enter 0", "enter 15", "leave cube",
                                               "leave cube"}));
}

TEST_F(CameraCubeTest, SplitPassDrawsQueue12EarlyAndDrops13) {
    for (int q : {13, 12, 6, 5}) {
        Drawn(q);
    }
    CameraCube_SetSplitPass(1);
    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter 5", "enter 12", "enter 6"}));
    EXPECT_EQ(EventQueue_FreeCount(), EVENTQUEUE_NODES);
    g_log.clear();
    CameraCube_SetSplitPass(0);
    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter 5", "enter 6", "enter 12", "enter 13"}));
}

TEST_F(CameraCubeTest, DrawDistance) {
    EXPECT_FLOAT_EQ(CameraCube_DrawDistance(1000.0f, 0.25f), 2000.0f);
    EXPECT_FLOAT_EQ(CameraCube_DrawDistance(1000.0f, 2.0f), 1000.0f);
    EXPECT_FLOAT_EQ(CameraCube_DrawDistance(10.0f, 1.0f), 70.0f);
}

// A viewport's camera-sector record: the sector is known while the passes
// run and named on the debug console; the interior holding the camera draws
// on queue 1; both are forgotten after the frame.
TEST_F(CameraCubeTest, CameraSectorRecord) {
    TaskType_SetHandler(drawnType, QTASK_EVENT_ENTER, SeeSector);
    Drawn(4);
    DynCubeObj* interior = NewObj(0, 0, 0, 0);
    QTask* sector = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    std::string printed;
    DebugConsole_SetOutputCallback([](const char* text, void* user) { *static_cast<std::string*>(user) += text; },
                                   &printed);
    Vec3d at{1, 2, 3};
    CameraSectorRecord record{&at, 0, sector, &interior->obj.task};
    g_sectorSeen = nullptr;
    Viewport_DrawWorld(world, 1, &record);
    DebugConsole_ClearOutputCallback();
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter 4"}));
    EXPECT_EQ(g_sectorSeen, sector);
    EXPECT_EQ(g_sectorY, 2.0);
    EXPECT_EQ(interior->drawQueue, 1);
    EXPECT_NE(printed.find("Camera sector: "), std::string::npos) << printed;
    EXPECT_EQ(CameraCube_GetCameraSector(), nullptr);
    EXPECT_EQ(CameraCube_GetCameraInterior(), nullptr);
    // Without the update flag the record is not looked at.
    interior->drawQueue = 5;
    Viewport_DrawWorld(world, 0, &record);
    EXPECT_EQ(interior->drawQueue, 5);
    Task_Delete(sector);
    Task_Delete(&interior->obj.task);
}

// The orientation tables: composition, stored child order, mask permutation, neighbours.
TEST_F(CameraCubeTest, OrientationTables) {
    for (uint32_t r = 0; r < 8; r++) {
        for (uint32_t c = 0; c < 8; c++) {
            uint32_t expected = r < 4 ? ((c ^ r) & 4) + ((c + r) & 3) : ((r - c) & 3) + ((c ^ r) & 4);
            EXPECT_EQ(CameraCube_Compose(r, c), expected) << r << "," << c;
        }
        uint8_t all = 0;
        for (uint32_t k = 0; k < 8; k++) {
            EXPECT_EQ(CameraCube_PermuteMask(r, static_cast<uint8_t>(1u << CameraCube_StoredChild(r, k))), 1u << k);
            all |= static_cast<uint8_t>(1u << CameraCube_StoredChild(r, k));
        }
        EXPECT_EQ(all, 0xFF);
    }
    // One quarter turn: geometric (+x, -y) is the stored (-x, -y) child.
    EXPECT_EQ(CameraCube_StoredChild(1, 1), 0u);
    EXPECT_EQ(CameraCube_StoredChild(6, 7), 5u);
    struct {
        int dx, dy, dz;
        uint8_t mask;
    } neighbours[] = {{0, 0, 0, 0xFF}, {1, 0, 0, 0xAA}, {-1, 0, 0, 0x55}, {0, 0, 1, 0xF0},
                      {1, 1, 0, 0x88}, {0, -1, -1, 0x03}, {1, 1, 1, 0x00}, {-1, 1, -1, 0x00}};
    for (const auto& n : neighbours) {
        EXPECT_EQ(CameraCube_NeighbourMask((n.dx + 1) + 3 * (n.dy + 1) + 9 * (n.dz + 1)), n.mask)
            << n.dx << n.dy << n.dz;
    }
    // +x under a quarter turn is +y; under a mirror it is -x.
    EXPECT_EQ(CameraCube_NeighbourBit(1, 2 + 3 + 9), 1u << (1 + 6 + 9));
    EXPECT_EQ(CameraCube_NeighbourBit(4, 2 + 3 + 9), 1u << (0 + 3 + 9));
}

// ---------------------------------------------------------------------------
// Tile terrain patches

class TileTerrainWalkTest : public CameraCubeTest {
protected:
    std::vector<TileTerrainNode> nodes;
    TileTerrain terrain{};
    int leafCell = 0;
    void TearDown() override {
        world->tileTerrain = nullptr;
        CameraCubeTest::TearDown();
    }
    // A chain of single children down to a leaf: geometric octant and child
    // orientation code per level. Returns the leaf's centre.
    Vec3d Chain(const std::vector<std::pair<uint32_t, uint32_t>>& steps) {
        nodes.assign(steps.size() + 2, TileTerrainNode{});
        uint32_t r = 0;
        double c[3] = {0, 0, 0};
        for (size_t i = 0; i < steps.size(); i++) {
            auto [k, code] = steps[i];
            TileTerrainNode& node = nodes[i + 1];
            uint32_t stored = CameraCube_StoredChild(r, k);
            node.childMask = static_cast<uint8_t>(1u << stored);
            node.children[stored] = static_cast<uint16_t>(i + 2);
            node.orientation[stored] = static_cast<uint8_t>(code);
            node.leaf = &leafCell;
            r = CameraCube_Compose(r, code);
            double s = static_cast<double>(CUBEWORLD_ROOT_SIZE >> (i + 1));
            for (int a = 0; a < 3; a++) {
                c[a] += ((k >> a) & 1) ? s : -s;
            }
        }
        nodes.back().leaf = &leafCell;
        terrain = {nodes.data(), static_cast<int32_t>(nodes.size())};
        world->tileTerrain = &terrain;
        return {c[0], c[1], c[2]};
    }
    // The camera three half sizes before a cube of a depth, looking along +z at it.
    void LookAt(const Vec3d& centre, int depth) {
        Render_GetCamera()->position = {centre.x, centre.y,
                                        centre.z - 3.0 * static_cast<double>(CUBEWORLD_ROOT_SIZE >> depth)};
    }
    static std::vector<CameraCubePatch> NewPatches() {
        int n = 0;
        const CameraCubePatch* p = CameraCube_GetNewPatches(&n);
        return std::vector<CameraCubePatch>(p, p + n);
    }
    static int Reused() {
        int n = 0;
        CameraCube_GetReusedPatches(&n);
        return n;
    }
};

// A patch is listed new the first frame, drawn again from its entry the next,
// and its entry goes back when the view loses it.
TEST_F(TileTerrainWalkTest, PatchesAreNewThenReusedThenReleased) {
    std::vector<std::pair<uint32_t, uint32_t>> steps(7, {4, 0});
    Vec3d centre = Chain(steps);
    LookAt(centre, 7);
    Viewport_DrawWorld(world, 1, nullptr);
    std::vector<CameraCubePatch> patches = NewPatches();
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].depth, 7);
    EXPECT_EQ(patches[0].x, centre.x);
    EXPECT_EQ(patches[0].z, centre.z);
    EXPECT_EQ(patches[0].leaf, &leafCell);
    EXPECT_EQ(patches[0].flags, 0xFFFFu);
    CameraCubePatchEntry* entry = patches[0].entry;
    ASSERT_NE(entry->data, nullptr);
    EXPECT_EQ(entry->kind, 3);
    EXPECT_EQ(Reused(), 0);

    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_TRUE(NewPatches().empty());
    EXPECT_EQ(Reused(), 1);
    EXPECT_NE(entry->data, nullptr);

    // Turned round: nothing of the terrain is seen and the entry is free again.
    Matrix33 back{{-1, 0, 0, 0, 1, 0, 0, 0, -1}, 0};
    Render_GetCamera()->matrix = back;
    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_TRUE(NewPatches().empty());
    EXPECT_EQ(Reused(), 0);
    EXPECT_EQ(entry->data, nullptr);
    EXPECT_EQ(entry->stamp, CAMERACUBE_PATCH_FREE);
}

// Child orientations are composed on the way down, so a turned or mirrored
// subtree is found at its geometric place; cubes of depth 6 or less are never drawn.
TEST_F(TileTerrainWalkTest, OrientedSubtreesAndShallowCubes) {
    Vec3d centre = Chain({{4, 1}, {4, 5}, {6, 2}, {5, 0}, {4, 7}, {1, 3}, {4, 0}});
    LookAt(centre, 7);
    Viewport_DrawWorld(world, 1, nullptr);
    std::vector<CameraCubePatch> patches = NewPatches();
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].x, centre.x);
    EXPECT_EQ(patches[0].y, centre.y);
    EXPECT_EQ(patches[0].z, centre.z);
    EXPECT_EQ(patches[0].orientation, CameraCube_Compose(CameraCube_Compose(CameraCube_Compose(
                                          CameraCube_Compose(CameraCube_Compose(CameraCube_Compose(1, 5), 2), 0), 7), 3), 0));

    std::vector<std::pair<uint32_t, uint32_t>> shallow(6, {4, 0});
    Vec3d top = Chain(shallow);
    CameraCube_ResetPatchHash();
    LookAt(top, 6);
    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_TRUE(NewPatches().empty());
}

// A terrain with more visible patches than the frame can take: the surplus
// is counted and not drawn, and the frame ends normally.
TEST_F(TileTerrainWalkTest, TooManyPatchesAreCounted) {
    nodes.assign(3, TileTerrainNode{});
    for (int i = 1; i < 3; i++) {
        nodes[i].childMask = 0xFF;
        for (uint16_t& child : nodes[i].children) {
            child = 2;    // the subtree shares itself on every level
        }
        nodes[i].leaf = &leafCell;
    }
    terrain = {nodes.data(), 3};
    world->tileTerrain = &terrain;
    Drawn(3);
    CameraCube_SetTerrainDetail(256.0f);
    int before = CameraCube_GetPatchOverflow();
    Viewport_DrawWorld(world, 1, nullptr);
    CameraCube_SetTerrainDetail(64.0f);
    EXPECT_GT(CameraCube_GetPatchOverflow(), before);
    EXPECT_LE(NewPatches().size(), static_cast<size_t>(CAMERACUBE_PATCH_HASH));
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter 3"}));
    EXPECT_EQ(EventQueue_FreeCount(), EVENTQUEUE_NODES);
}
