// The floor of the benchmarks that drop, throw or drive things: the plane
// z = 0 everywhere, answering segment traces and vertical probes with an
// upward normal.
#pragma once

#include <cmath>

#include "core/qtask.h"
#include "world/cubeworld.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace tv {

inline void BenchFloor_Trace(QTask* task, void* data) {
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        if (s.z == e.z || (s.z > 0.0) == (e.z > 0.0) || s.z < 0.0) continue;
        const double t = s.z / (s.z - e.z);
        const double dx = e.x - s.x, dy = e.y - s.y, dz = e.z - s.z;
        const double distance = t * std::sqrt(dx * dx + dy * dy + dz * dz);
        TraceResult& r = q->results[i];
        if (r.hit && !(distance < r.distance)) continue;
        r.hit = 1;
        r.object = task;
        r.distance = distance;
        r.point = {s.x + dx * t, s.y + dy * t, 0.0};
        r.normal = {0.0f, 0.0f, 1.0f};
    }
}

// The floor as an object of its own type (named `typeName`) under `level`,
// filed in `world` over the whole of it. The type is deleted with Free, after
// the level that holds the object.
struct BenchFloor {
    uint16_t type = QTASK_TYPE_UNDEFINED;
    DynCubeObj* object = nullptr;

    void Make(const char* typeName, QTask* level, CubeWorld* world) {
        type = TaskType_Create(0, sizeof(DynCubeObj), typeName, QTask_GetTypeID());
        TaskType_SetHandler(type, QTASK_EVENT_TRACELINES, BenchFloor_Trace);
        TaskType_SetHandler(type, QTASK_EVENT_GETNEXTZ, BenchFloor_Trace);
        TaskType_SetFlags(type, RIGIDOBJ_CLASS_FLAG);
        object = reinterpret_cast<DynCubeObj*>(Task_Create(type, level, nullptr));
        const Vec3d centre{0.0, 0.0, 0.0};
        CubeWorld_Insert(object, &centre, world, 4.0e6f);
    }
    void Free() { TaskType_DeleteAndClear(&type); }
};

}  // namespace tv
