// Test support for the discard-area suites: the editor-object fixture with
// the devices and the engine's types (the three discard types among them) started, and a small ground type that owns a
// discard mesh and rebuilds it as the terrain does (init, DiscardMesh to
// each direct child, triangulate).
#pragma once

#include <cstring>

#include "../world/anim_test.h"
#include "environment/discard.h"
#include "world/qobj.h"

struct DiscardTestGround {
    DynCubeObj base;
    TerrainDiscardMesh mesh;
    float width, height;   // world units
    int32_t rebuilds;
};

// Twice the signed area of a mesh triangle (positive: counter-clockwise).
inline double DiscardMesh_Area2(const TerrainDiscardMesh& m, int t) {
    const DiscardMeshPoint& a = m.points[m.triangles[t][0]];
    const DiscardMeshPoint& b = m.points[m.triangles[t][1]];
    const DiscardMeshPoint& c = m.points[m.triangles[t][2]];
    return double(b.x - a.x) * double(c.y - a.y) - double(b.y - a.y) * double(c.x - a.x);
}

class DiscardFixture : public AnimTest {
protected:
    uint16_t groundType = QTASK_TYPE_UNDEFINED;

    static void GroundCreate(QTask* task, void*) {
        DiscardTestGround* g = reinterpret_cast<DiscardTestGround*>(task);
        DynCubeObj_Init(&g->base);
        g->width = g->height = 100000.0f;
        g->rebuilds = 0;
        TerrainDiscardMesh_Init(&g->mesh, 0.0, 0.0, g->width, g->height);
    }
    static void GroundRebuild(QTask* task, void*) {
        DiscardTestGround* g = reinterpret_cast<DiscardTestGround*>(task);
        TerrainDiscardMesh_Init(&g->mesh, g->base.obj.position.x, g->base.obj.position.y, g->width, g->height);
        Task_SendEventToChildren(task, DiscardTask_GetDiscardMeshEvent(), &g->mesh);
        TerrainDiscardMesh_Triangulate(&g->mesh);
        g->rebuilds++;
    }

    DiscardFixture() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    void SetUp() override {
        AnimTest::SetUp();
        groundType = TaskType_Create(0, int32_t(sizeof(DiscardTestGround)), "DiscardTestGround", DynCubeObj_Type);
        TaskType_SetHandler(groundType, QTASK_EVENT_CREATE, GroundCreate);
        TaskType_SetHandlerNoArg(groundType, DiscardTask_GetUpdateDiscardMeshEvent(), GroundRebuild);
    }
    void TearDown() override {
        Task_DeleteChildren(level);
        TaskType_DeleteAndClear(&groundType);
        AnimTest::TearDown();
    }
    DiscardTestGround* NewGround(Vec3d position = {0, 0, 0}) {
        DiscardTestGround* g = reinterpret_cast<DiscardTestGround*>(Task_Create(groundType, level, nullptr));
        g->base.obj.position = position;
        return g;
    }
    // An area of the given size (metres) at a position, updated with "Update" pressed.
    DiscardTask* NewArea(QTask* parent, Vec3d position, float width, float height) {
        DiscardTask* d = reinterpret_cast<DiscardTask*>(Task_Create(DiscardTask_GetTypeID(), parent, nullptr));
        d->position = position;
        d->width = width;
        d->height = height;
        Update(&d->task);
        return d;
    }
};
