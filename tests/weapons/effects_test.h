// Test support for the impact-effect suites (decal rings, impact effects,
// tracers, flashes, cases, hits on humans): a world with a Level in it, and
// walls: rigid objects whose surface is the square |y|, |z| < half of the
// plane x = 0 in their own frame, facing +x, answering line-of-sight and
// segment traces. The engine is up through the program's start-up (the
// suite's environment).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/qtask.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "menus/config.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace effects_test {

struct Wall {
    RigidDynCubeObj rigid;
    double half;         // half the side of the square
    void* material;      // the QMaterial a trace reports (back side), may be NULL
};

inline uint16_t& WallType() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    return type;
}

// The fraction of the segment where it crosses the wall's square, or -1.
inline double WallCross(const Wall* wall, const Vec3d& a, const Vec3d& b) {
    const Vec3d& p = wall->rigid.model.base.obj.position;
    const double ax = a.x - p.x, bx = b.x - p.x;
    if ((ax > 0) == (bx > 0) || ax == bx) {
        return -1.0;
    }
    const double t = ax / (ax - bx);
    const double y = a.y + (b.y - a.y) * t - p.y, z = a.z + (b.z - a.z) * t - p.z;
    return std::fabs(y) < wall->half && std::fabs(z) < wall->half ? t : -1.0;
}

inline void WallSight(QTask* task, void* data) {
    SightQuery* q = static_cast<SightQuery*>(data);
    if (WallCross(reinterpret_cast<Wall*>(task), *q->from, *q->to) >= 0.0) {
        q->blocked = 1;
        q->visibility = 0.0f;
    }
}

inline void WallTrace(QTask* task, void* data) {
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    Wall* wall = reinterpret_cast<Wall*>(task);
    for (int i = 0; i < q->count; i++) {
        const double t = WallCross(wall, q->starts[i], q->ends[i]);
        if (t < 0.0) continue;
        const Vec3d& a = q->starts[i];
        const Vec3d& b = q->ends[i];
        const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        TraceResult& r = q->results[i];
        if (r.hit && r.distance <= t * length) continue;
        r.object = task;
        r.hit = 1;
        r.distance = t * length;
        r.point = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
        r.normal = {1, 0, 0};
        r.backMaterial = a.x > wall->rigid.model.base.obj.position.x ? static_cast<QMaterial*>(wall->material) : nullptr;
        r.frontMaterial = a.x > wall->rigid.model.base.obj.position.x ? nullptr : static_cast<QMaterial*>(wall->material);
        r.light = 2.0f;
    }
}

// A world and a Level; walls made by a test are deleted with the Level.
class EffectsTest : public ::testing::Test {
protected:
    CubeWorld* world = nullptr;
    QTask* level = nullptr;

    void SetUp() override {
        if (WallType() == QTASK_TYPE_UNDEFINED) {
            WallType() = TaskType_Create(0, sizeof(Wall), "EffectsTestWall", RigidDynCubeObj_GetTypeID());
            TaskType_SetHandler(WallType(), QTASK_EVENT_LINEOFSIGHT, WallSight);
            TaskType_SetHandler(WallType(), QTASK_EVENT_TRACELINES, WallTrace);
        }
        // The options start with one default profile when there is no config file.
        if (Config_GetActivePlayerProfile() == nullptr) {
            Config_Load("effects_test_config.qsc");
        }
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        Game_SetCurrentWorld(world);
        level = Level_Create(nullptr);
    }
    void TearDown() override {
        for (Wall* w : walls) {
            CubeWorld_Remove(world, &w->rigid.model.base);
        }
        walls.clear();
        Task_Delete(level);
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(world);
    }
    // A wall at x with the square's half side, filed in the world.
    Wall* MakeWall(double x, double half, void* material = nullptr) {
        Wall* w = reinterpret_cast<Wall*>(Task_Create(WallType(), level, nullptr));
        RigidObj_Reset(&w->rigid, world);
        w->rigid.model.base.obj.position = {x, 0, 0};
        w->half = half;
        w->material = material;
        CubeWorld_Insert(&w->rigid.model.base, &w->rigid.model.base.obj.position, world, float(half * 2.0));
        walls.push_back(w);
        return w;
    }
    void DeleteWall(Wall* w) {
        CubeWorld_Remove(world, &w->rigid.model.base);
        for (size_t i = 0; i < walls.size(); i++) {
            if (walls[i] == w) walls.erase(walls.begin() + long(i));
        }
        Task_Delete(&w->rigid.model.base.obj.task);
    }
    // A hit on the wall's face (x = wall + 0) at y, z, with the normal +x.
    static TraceResult HitOn(const Wall* w, double y, double z, Vec3 normal = {1, 0, 0}) {
        TraceResult r{};
        r.object = const_cast<QTask*>(&w->rigid.model.base.obj.task);
        r.hit = 1;
        r.point = {w->rigid.model.base.obj.position.x, y, z};
        r.normal = normal;
        r.light = 2.0f;
        return r;
    }

    std::vector<Wall*> walls;

public:
    static TraceResult HitOnPublic(const Wall* w, double y, double z, Vec3 normal = {1, 0, 0}) {
        return HitOn(w, y, z, normal);
    }
};

}  // namespace effects_test
