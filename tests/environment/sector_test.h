// Test support for the sector and portal suites: models held in memory with
// collision sets and portal records, bound to model slots by name so that a
// building's magic-object definitions find its rooms, and a fixture with the
// sector types, a counting DrawRigidMesh and a camera at the origin looking
// along +z (x right, y down; 320 pixels per unit of x / z on 640 x 480).
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../world/rigid_test.h"
#include "core/indexedpool.h"
#include "environment/portal.h"
#include "environment/sector.h"
#include "game/game.h"
#include "portal_view.h"
#include "render/direct3d.h"
#include "render/frustum.h"
#include "render/meshrender.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/cameracube.h"
#include "world/eventqueue.h"
#include "world/magicobj.h"

// A model with portal records besides the fixture model's parts.
struct SectorFixtureModel : tv::FixtureModel {
    std::vector<uint8_t> port, ptfc, ptvx;
    int32_t vertices = 0, triangles = 0;

    // A portal of the id over a convex polygon (a fan of triangles).
    void AddPortal(int32_t id, const std::vector<Vec3>& polygon) {
        const int32_t n = int32_t(polygon.size());
        AddRecord(vertices, n, triangles, n - 2, id);
        for (int32_t k = 1; k + 1 < n; k++) {
            for (int32_t w : {vertices, vertices + k, vertices + k + 1}) tv::PutU32(&ptfc, uint32_t(w));
        }
        for (const Vec3& p : polygon) {
            for (float f : {p.x, p.y, p.z}) tv::PutF32(&ptvx, f);
        }
        vertices += n;
        triangles += n - 2;
        Rebind();
    }
    void AddRecord(int32_t firstVertex, int32_t vertexCount, int32_t firstTriangle, int32_t triangleCount,
                   int32_t id) {
        for (int32_t w : {firstVertex, vertexCount, firstTriangle, triangleCount, id}) tv::PutU32(&port, uint32_t(w));
        mesh.header.portalCount = int16_t(port.size() / PORTAL_RECORD_SIZE);
        Rebind();
    }
    void Rebind() {
        mesh.slots.portals = port.empty() ? nullptr : port.data();
        mesh.slots.portalLength = uint32_t(port.size());
        mesh.slots.portalFaces = ptfc.empty() ? nullptr : ptfc.data();
        mesh.slots.portalFaceLength = uint32_t(ptfc.size());
        mesh.slots.portalVertices = ptvx.empty() ? nullptr : ptvx.data();
        mesh.slots.portalVertexLength = uint32_t(ptvx.size());
    }
    void Sphere(Vec3 centre, float radius) {
        mesh.header.sphereCentre[0] = centre.x;
        mesh.header.sphereCentre[1] = centre.y;
        mesh.header.sphereCentre[2] = centre.z;
        mesh.header.sphereRadius = radius;
    }
};

// An axis-aligned rectangle at height z over [x0, x1] x [y0, y1] as a portal polygon,
// wound so that its normal points along +z (or -z when flipped).
inline std::vector<Vec3> SectorTest_Quad(float x0, float y0, float x1, float y1, float z, bool flipped = false) {
    std::vector<Vec3> q{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    if (flipped) std::swap(q[1], q[3]);
    return q;
}

class SectorTest : public RigidTest {
protected:
    std::vector<std::unique_ptr<SectorFixtureModel>> models;
    std::vector<std::string> drawn;  // the model of each DrawRigidMesh object, in order
    std::vector<MeshDrawRecord> records;  // each DrawRigidMesh record, in order (pointers valid until the next frame)
    static SectorTest* current;

    static int CountDraw(void* argument) {
        const MeshDrawRecord* record = static_cast<const MeshDrawRecord*>(argument);
        const char* name = RigidDynCubeObj_GetModelName(record->object);
        current->drawn.push_back(name != nullptr ? name : "");
        current->records.push_back(*record);
        return 1;
    }

    // The devices (no display mode set) and the engine's types: mesh
    // drawing, models, camera cubes, magic objects and sectors.
    SectorTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    void SetUp() override {
        RigidTest::SetUp();
        current = this;
        RenderMode_Select(Direct3D_GetModeIndex());
        // Rigid meshes are counted instead of drawn.
        RenderMode_SetMethod(Direct3D_GetModeIndex(), MeshRender_GetDrawRigidMesh(), CountDraw);
        MoveCamera({0, 0, 0});
        Game_SetCurrentWorld(world);
        Portal_BeginFrame();
    }
    void TearDown() override {
        for (QTaskRef* ref : made) {
            if (QTask* task = QTaskRef_GetTask(ref)) Task_Delete(task);
            Task_ReleaseRef(ref);
        }
        made.clear();
        Portal_EndFrame();
        Game_SetCurrentWorld(nullptr);
        VirModel* slots = MTP_GetVirModels();
        for (int32_t i = 0; i < MTP_GetVirModelCount(); i++) {
            slots[i].levelCount = 0;
            slots[i].levels[0] = nullptr;
        }
        MTP_SetVirModelCount(0);
        Frustum_FrameEnd();
        models.clear();
        current = nullptr;
        RigidTest::TearDown();
    }

    // The camera (the view's and the level choice's) at a point, looking along +z.
    // No device is open to take the view's viewport: the view is set with
    // no render mode selected, and the draws go to Direct3D's methods.
    void MoveCamera(Vec3d position) {
        RenderMode_Deselect();
        tv::PortalView_Start(position);
        RenderMode_Select(Direct3D_GetModeIndex());
    }

    // A model in a named slot (rooms are found by the name of their definition).
    SectorFixtureModel* Model(const char* name, float radius = 20000.0f) {
        models.push_back(std::make_unique<SectorFixtureModel>());
        SectorFixtureModel* m = models.back().get();
        m->Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, 0}}, {{-1, 0}}, {}, radius);
        Bind(m, name);
        return m;
    }
    // A room model enclosing [x0, x1] x [y0, y1] with a floor at z0 and a ceiling at z1 (either may be left out).
    SectorFixtureModel* RoomModel(const char* name, float x0, float y0, float x1, float y1, float z0, float z1,
                                  bool floor = true, bool ceiling = true) {
        models.push_back(std::make_unique<SectorFixtureModel>());
        SectorFixtureModel* m = models.back().get();
        std::vector<Vec3> points{{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                 {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
        std::vector<tv::FixtureTriangle> faces;
        if (floor) faces.insert(faces.end(), {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}});
        if (ceiling) faces.insert(faces.end(), {{{4, 6, 5}, 0}, {{4, 7, 6}, 0}});
        m->Build(points, faces, {{-1, 0}}, {}, 60000.0f);
        m->AddPortal(63, SectorTest_Quad(x0, y0, x0 + 1, y0 + 1, z1));  // makes the definition a room
        Bind(m, name);
        return m;
    }
    void Bind(SectorFixtureModel* m, const char* name) {
        std::snprintf(m->model.name, sizeof(m->model.name), "%s", name);
        VirModel* slot = MTP_NewVirModel(name);
        slot->levels[0] = &m->level;
        slot->levelCount = 1;
        m->level.mesh = &m->mesh;
        std::snprintf(m->mesh.name, sizeof(m->mesh.name), "%s", name);
    }
    static void AddRoom(SectorFixtureModel* building, const char* room) {
        building->AddMagicDef(room, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 0);
    }
    // A building at a position with the model, filed in the world.
    SectorObject* NewBuilding(const char* model, Vec3d position = {0, 0, 0}) {
        QTask* task = Task_Create(SectorObject_Type, nullptr, nullptr);
        made.push_back(Task_NewRef(task));
        SectorObject* building = SectorObject_From(task);
        building->sector.rigid.model.base.obj.position = position;
        SectorObject_SetModel(MTP_GetVirModel(model), building);
        CubeWorld_Insert(&building->sector.rigid.model.base, &position, world,
                         RigidObj_GetRadius(&building->sector.rigid));
        return building;
    }
    // The building's rooms in order.
    static std::vector<Sector*> Rooms(SectorObject* building) {
        std::vector<Sector*> rooms;
        for (QTask* c = Task_GetFirstChild(building->interior); c != nullptr; c = Task_GetNextSibling(c)) {
            rooms.push_back(Sector_From(c));
        }
        return rooms;
    }
    // An interior object at a position (not filed).
    RigidDynCubeObj* NewInterior(Vec3d position) { return NewRigidOfType(SectorInteriorObject_Type, position); }
    RigidDynCubeObj* NewRigidOfType(uint16_t type, Vec3d position) {
        RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(Task_Create(type, nullptr, nullptr));
        made.push_back(Task_NewRef(&object->model.base.obj.task));
        RigidObj_Reset(object, world);
        object->directDraw = 0;
        object->model.base.obj.position = position;
        return object;
    }
    // One frame of the building seen from outside: the walk, then the rooms' draw queue.
    void Walk(SectorObject* building) {
        drawn.clear();
        records.clear();
        Portal_BeginFrame();
        Task_SendEvent(&building->sector.rigid.model.base.obj.task, QTASK_EVENT_ENTER, nullptr);
        EventQueue_Flush(CameraCube_GetQueue(SECTOR_DRAW_QUEUE_ROOM));
    }
    int Draws(const char* model) const { return int(std::count(drawn.begin(), drawn.end(), std::string(model))); }
    static int32_t SeenCount(Sector* room) { return IndexedPool_Count(room->seen); }
    static SectorRect Seen(Sector* room, int32_t i) { return *static_cast<SectorRect*>(IndexedPool_Get(room->seen, i)); }
};

inline SectorTest* SectorTest::current = nullptr;
