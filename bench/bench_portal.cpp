// The portal walk of one frame over a building of 50 rooms in a row, seen
// from its door: room k is entered through portal k and left through portal
// k + 1, each a 400 x 400 opening 500 units further along the view, so that
// every room is reached; the rooms' draws go to a DrawRigidMesh that does
// nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "environment/bsptree.h"
#include "environment/portal.h"
#include "environment/sector.h"
#include "game/game.h"
#include "render/direct3d.h"
#include "render/mesh.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "script/script_symbols.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/eventqueue.h"
#include "world/magicobj.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"
#include "bench_start.h"
#include "portal_view.h"

namespace {

constexpr int kRooms = 50;

// A model held in memory with portal records and magic-object definitions.
struct BenchModel {
    Mesh mesh{};
    MTPModel level{};
    std::vector<uint8_t> port, ptfc, ptvx, atta;
    // Running totals over the portals added so far. They give the next portal's first vertex and
    // first triangle, so portals of one model share the same buffers.
    int32_t vertices = 0, triangles = 0;

    // Appends the value's raw bytes, so the type of the caller's loop variable fixes the width
    // written: four bytes for each int32_t or float.
    template <typename T>
    static void Put(std::vector<uint8_t>* b, T v) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        b->insert(b->end(), p, p + sizeof(T));
    }
    // Adds one square opening at depth z: a record of five integers (first vertex, 4 vertices,
    // first triangle, 2 triangles, id), then its indices and corners.
    void Portal(int32_t id, float z) {
        for (int32_t w : {vertices, 4, triangles, 2, id}) Put(&port, w);
        // Indices count from the start of the model's vertex buffer: a room's second portal starts
        // at vertex 4 and writes 4, 5, 6 and 4, 6, 7.
        for (int32_t w : {0, 1, 2, 0, 2, 3}) Put(&ptfc, vertices + w);
        const float q[4][2] = {{-200, -200}, {200, -200}, {200, 200}, {-200, 200}};
        for (const auto& c : q) {
            for (float f : {c[0], c[1], z}) Put(&ptvx, f);
        }
        vertices += 4;
        triangles += 2;
    }
    // Appends one attachment record that names a room's model. The zero fill ends the name, which
    // must stay under 16 bytes because the floats start at offset 16.
    void Room(const char* name) {
        size_t at = atta.size();
        atta.resize(at + MODELOBJ_MAGIC_DEF_SIZE, 0);
        std::memcpy(atta.data() + at, name, std::strlen(name));
        const float axes[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        std::memcpy(atta.data() + at + 16, axes, sizeof(axes));
    }
    // Call this last: the mesh keeps raw pointers into the vectors, and a later Portal or Room
    // could reallocate them.
    void Bind(const char* name) {
        std::snprintf(mesh.name, sizeof(mesh.name), "%s", name);
        // Large enough to hold every opening: the farthest portal lies at 26000.
        mesh.header.sphereRadius = 100000.0f;
        mesh.header.portalCount = int16_t(port.size() / PORTAL_RECORD_SIZE);
        mesh.slots.portals = port.data();
        mesh.slots.portalLength = uint32_t(port.size());
        mesh.slots.portalFaces = ptfc.data();
        mesh.slots.portalFaceLength = uint32_t(ptfc.size());
        mesh.slots.portalVertices = ptvx.data();
        mesh.slots.portalVertexLength = uint32_t(ptvx.size());
        mesh.slots.attachments = atta.empty() ? nullptr : atta.data();
        mesh.header.attachmentCount = int16_t(atta.size() / MODELOBJ_MAGIC_DEF_SIZE);
        level.mesh = &mesh;
        VirModel* slot = MTP_NewVirModel(name);
        // The registered model points into this object, which must therefore neither move nor be
        // freed while the model is in use.
        slot->levels[0] = &level;
        slot->levelCount = 1;
    }
};

int DrawNothing(void*) { return 1; }

struct Scene {
    // Held by pointer so that growth of the vector leaves each model at its address.
    std::vector<std::unique_ptr<BenchModel>> models;
    CubeWorld* world = nullptr;
    QTask* building = nullptr;

    Scene() {
        // The engine on the harness's window; the meshes the walk hands over are not drawn.
        tv::BenchStart_Display(640, 480, tv::BENCH_PARTS_ENGINE);
        // Replaces the draw function of the current mode, so it has to follow the display start.
        RenderMode_SetMethod(Direct3D_GetModeIndex(), MeshRender_GetDrawRigidMesh(), DrawNothing);
        tv::PortalView_Start({0, 0, 0});
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        Game_SetCurrentWorld(world);

        auto house = std::make_unique<BenchModel>();
        house->Portal(0, 1000);
        for (int k = 0; k < kRooms; k++) {
            char name[16];
            std::snprintf(name, sizeof(name), "room%02d_", k);
            auto room = std::make_unique<BenchModel>();
            // Neighbours repeat the portal they share, with equal id and depth: room 0 ends and
            // room 1 begins with portal 1 at 1500. The house's own portal 0 matches room 0's
            // first, at 1000.
            room->Portal(k, 1000.0f + 500.0f * float(k));
            room->Portal(k + 1, 1000.0f + 500.0f * float(k + 1));
            room->Bind(name);
            house->Room(name);
            models.push_back(std::move(room));
        }
        // Bound after the loop, when all 50 room records are in its buffer and the rooms' models
        // are registered.
        house->Bind("house_");
        building = Task_Create(SectorObject_Type, nullptr, nullptr);
        SectorObject_SetModel(MTP_GetVirModel("house_"), SectorObject_From(building));
        models.push_back(std::move(house));
    }
};

// Built on the first call, which the benchmark makes before its timed loop.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_PortalWalk50Rooms(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        Portal_BeginFrame();
        Task_SendEvent(scene.building, QTASK_EVENT_ENTER, nullptr);
        // Flushed inside the timed loop, so the queue's work counts towards the frame.
        EventQueue_Flush(CameraCube_GetQueue(SECTOR_DRAW_QUEUE_ROOM));
    }
    // Read after the loop, so it tells how far the last frame's walk came.
    state.counters["rooms"] = double(Portal_GetReachedCount());
}
BENCHMARK(BM_PortalWalk50Rooms)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
