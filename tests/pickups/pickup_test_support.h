// Test support for the pickup suites: the human suites' start-up and level,
// with surfaces that answer traces as the terrain and as water do (test
// types derived from theirs, answering only traces), and helpers that make
// pickups and step them.
#pragma once

#include <cmath>
#include <vector>

#include "../humans/human_test_support.h"
#include "environment/terrain.h"
#include "environment/water.h"
#include "weapons/ammopickup.h"
#include "weapons/genericpickup.h"
#include "weapons/gunpickup.h"
#include "weapons/pickup.h"
#include "world/objmessages.h"

namespace ptest {

constexpr float kPi = 3.14159265f;

inline uint16_t& SurfaceType(int kind) {
    static uint16_t types[2] = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED};
    return types[kind];
}

// Trace-answering planes of the terrain's (kind 0) or the water's (kind 1)
// type: every other handler of the real type is replaced by nothing.
inline void MakeSurfaceTypes() {
    const uint16_t bases[2] = {Terrain_GetTypeID(), Water_GetTypeID()};
    const char* names[2] = {"PickupTestTerrain", "PickupTestWater"};
    for (int kind = 0; kind < 2; kind++) {
        if (SurfaceType(kind) != QTASK_TYPE_UNDEFINED || bases[kind] >= QTASK_MAX_TYPES) continue;
        const uint16_t t = TaskType_Create(0, sizeof(htest::TestPlanes), names[kind], bases[kind]);
        for (uint16_t e = 0; e < QTASK_MAX_EVENTS; e++) {
            if (QTask_GetHandler(e, t) != nullptr) TaskType_SetHandler(t, e, QTask_Nothing);
        }
        TaskType_SetHandler(t, QTASK_EVENT_TRACELINES, htest::TestPlanes_Trace);
        TaskType_SetHandler(t, QTASK_EVENT_GETNEXTZ, htest::TestPlanes_Trace);
        TaskType_SetFlags(t, RIGIDOBJ_CLASS_FLAG);
        SurfaceType(kind) = t;
    }
}

class PickupTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        MakeSurfaceTypes();
        holder_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        NetworkGameItem_ResetStandIns();
    }
    void TearDown() override {
        for (htest::TestPlanes* s : surfaceObjects_) CubeWorld_Remove(world_, &s->obj);
        surfaceObjects_.clear();
        Task_Delete(holder_);
        NetworkGameItem_ResetStandIns();
        NetManager_SetServer(0);
        HumanTest::TearDown();
    }
    // A surface of the terrain (0) or water (1) kind made of planes, filed everywhere.
    void AddSurface(int kind, std::vector<htest::TestPlane>* planes) {
        ASSERT_NE(SurfaceType(kind), QTASK_TYPE_UNDEFINED);
        auto* s = reinterpret_cast<htest::TestPlanes*>(Task_Create(SurfaceType(kind), holder_, nullptr));
        s->planes = planes;
        const Vec3d centre{0.0, 0.0, 0.0};
        CubeWorld_Insert(&s->obj, &centre, world_, float(htest::TEST_PLANES_RADIUS));
        surfaceObjects_.push_back(s);
    }
    // A ground plane through (0, 0, z) with the given normal, answered from above.
    static htest::TestPlane Ground(Vec3 n, double z = 0.0) { return htest::TestPlane{n, n, n.z * z}; }

    static GunPickup* AsGun(QTask* task) { return reinterpret_cast<GunPickup*>(task); }
    static QTask* TaskOfGun(GunPickup* p) { return &p->rigid.model.base.obj.task; }

    QTask* Drop(const char* weaponId, Vec3d at, float yaw = 0.0f, int falling = 1, int gentle = 0) {
        GunPickupRequest r{};
        r.weaponType = WeaponType_GetFromIDText(weaponId);
        r.position = at;
        Matrix_SetIdentity(&r.orientation);
        r.yaw = yaw;
        r.falling = falling;
        r.gentle = gentle;
        r.clip = 30;
        return GunPickup_Create(&r);
    }
    // Steps until the pickup rests (at most `limit` steps); the steps taken.
    int StepUntilRest(QTask* task, int limit = 300) {
        for (int i = 0; i < limit; i++) {
            if (!AsGun(task)->isMoving) return i;
            RunStep();
        }
        return limit;
    }

    QTask* holder_ = nullptr;
    std::vector<htest::TestPlanes*> surfaceObjects_;
};

}  // namespace ptest
