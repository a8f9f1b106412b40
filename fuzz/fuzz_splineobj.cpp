// Fuzz entry: random waypoint lists built into a spline path (positions,
// orientations, span counts, the path's switches and handles, coincident
// and far-apart waypoints), then trains placed along it at random
// distances and spacings; every placed position and orientation must be
// finite, and the path length too.
// Input: a header of 8 bytes (path flags, spans per segment, gamma, a
// position handle of 3 x int8, waypoint count), then per waypoint 10
// bytes (x, y, z as int16, three angle bytes, NumAreas, flags), then
// placement records of 6 bytes (distance as int16 steps, car count, three
// spacing bytes repeated over the cars) until the input ends.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/levelid.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "splineobj_scene.h"
#include "world/splineobj.h"
#include "fuzz_live.h"

namespace {

constexpr int32_t kPathId = 3;
constexpr int kMaxWaypoints = 40;
constexpr int kMaxCars = 24;

void Quiet(const char*) {}
void AfterFatal(const char*, va_list) { __builtin_trap(); }

void Start() {
    PC_SetAllHandlers(nullptr, AfterFatal);  // no one reads warnings: they go unformatted
    PC_SetFatalHandler(Quiet);
    tv::SplineObjScene_Start();
}

int16_t I16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Check(bool finite) {
    if (!finite) {
        __builtin_trap();
    }
}
bool Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Matrix33& m) {
    for (float f : m.m) {
        if (!std::isfinite(f)) {
            return false;
        }
    }
    return true;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    if (size < 8) {
        return 0;
    }
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    SplineObj* path = reinterpret_cast<SplineObj*>(Task_Create(SplineObj_Type, nullptr, nullptr));
    LevelQTaskID_Define(&path->task, kPathId);
    path->linearSegments = p[0] & 1;
    path->displayWaypoints = (p[0] >> 1) & 1;
    path->snapLength = (p[0] >> 2) & 1;
    path->automaticOrientation = (p[0] >> 3) & 1;
    path->matricesPerSegment = int8_t(p[1]);
    path->collisionLod = int8_t(p[2]);
    const float gamma = float(p[3]) * 0.05f;
    const Vec3 move{float(int8_t(p[4])) * 100.0f, float(int8_t(p[5])) * 100.0f, float(int8_t(p[6])) * 100.0f};
    const int count = p[7] % (kMaxWaypoints + 1);
    p += 8;
    for (int i = 0; i < count && end - p >= 10; i++, p += 10) {
        QTask* task = Task_Create(SplineObjWaypoint_Type, &path->task, nullptr);
        SplineObjWaypoint* w = reinterpret_cast<SplineObjWaypoint*>(task);
        // Coarse steps keep some waypoints coincident and reach across the world.
        w->position = {100000.0 + I16(p) * 16.0, 100000.0 + I16(p + 2) * 16.0, 100000.0 + I16(p + 4) * 16.0};
        Matrix_FromAngles(&w->orientation, p[6] * 0.05f, p[7] * 0.05f, p[8] * 0.05f);
        w->numAreas = int8_t(p[9]) >> 2;
        w->align = p[9] & 1;
        w->flip = (p[9] >> 1) & 1;
        w->automaticOrientation = (p[9] >> 7) & 1;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    path->gamma = gamma;
    path->position = move;
    Task_SendEvent(&path->task, Param_GetUpdateInternalDataEvent(), nullptr);
    Check(std::isfinite(path->totalLength) && std::isfinite(SplineObj_GetLength(kPathId)));
    std::vector<Vec3d> positions(kMaxCars);
    std::vector<Matrix33> orientations(kMaxCars);
    std::vector<float> spacings(kMaxCars);
    const Vec3 offset{30.0f, -20.0f, 10.0f};
    for (; end - p >= 6; p += 6) {
        const float distance = float(I16(p)) * 7.5f;
        const int cars = 1 + p[2] % kMaxCars;
        for (int k = 0; k + 1 < cars; k++) {
            spacings[k] = float(int8_t(p[3 + k % 3])) * 40.0f;
        }
        uint8_t success = 0;
        const bool withOffset = (p[2] & 0x80) != 0;
        SplineObj_PlaceAtDistance(kPathId, orientations.data(), positions.data(), &success, distance, cars - 1,
                                  spacings.data(), withOffset ? &offset : nullptr);
        Check(success == (count > 0 ? 1 : 0) || success == 0);
        if (success) {
            for (int k = 0; k < cars; k++) {
                Check(Finite(positions[k]) && Finite(orientations[k]));
            }
        }
    }
    Task_Delete(&path->task);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
