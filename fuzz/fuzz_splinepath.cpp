// Fuzz entry: a spline path of nodes made of the input, and a guide that
// moves a model object along it for 90 steps; every value the guide and
// the object hold stays finite. Input: a header of 4 bytes (node count,
// guide flags: bit 0 looping, bit 1 computed tangents off; start position
// and speed factor as fractions of 255), then per node 11 bytes: x, y, z
// (two bytes each, coarse steps), the tangent's scale (one byte), the speed
// (km/h, one byte, signed) and its orientation byte (bit 0: free).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/levelid.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "environment/bsptree.h"
#include "engine_start.h"
#include "fatal_guard.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/splinepath.h"
#include "world/splinepathguide.h"
#include "world/tagitem.h"
#include "fuzz_live.h"

namespace {

constexpr unsigned kParts = (tv::ENGINE_CORE & ~tv::ENGINE_WARNING_LOG) | tv::ENGINE_OBJECT_LAYER;
constexpr size_t kHeader = 4, kNode = 11;
CubeWorld* g_world;

void Start() {
    tv::Engine_Start(kParts);
    AttachEvents_Init();
    BspTree_Register();
    ModelObj_Register();
    SplinePathDynCubeObj_Register();
    SplinePathGuideQTask_Register();
    g_world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
}

double Coord(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<double>(v) * 64.0;
}

bool Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    if (size < kHeader) {
        return 0;
    }
    int count = data[0] % (SPLINEPATH_MAX_NODES + 8);
    if (static_cast<size_t>(count) > (size - kHeader) / kNode) {
        count = static_cast<int>((size - kHeader) / kNode);
    }
    QTask* level = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    auto* path = reinterpret_cast<SplinePathDynCubeObj*>(Task_Create(SplinePathDynCubeObj_GetTypeID(), level, nullptr));
    LevelQTaskID_Define(&path->task, 1);
    const uint8_t* p = data + kHeader;
    for (int i = 0; i < count; i++, p += kNode) {
        auto* node = reinterpret_cast<SplinePathNodeQTask*>(
            Task_Create(SplinePathNodeQTask_GetTypeID(), &path->task, nullptr));
        node->position = {Coord(p), Coord(p + 2), Coord(p + 4)};
        node->computedTangent = (data[1] & 2) ? 0 : 1;
        node->tangent = {Coord(p) * p[6] / 64.0, Coord(p + 2) * p[7] / 64.0, 0.0};
        node->speed = static_cast<float>(static_cast<int8_t>(p[8])) * 4.0f;
        node->freeOrientation = p[10] & 1;
        Task_SendEvent(&node->task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    auto* object = reinterpret_cast<ModelObj*>(Task_Create(ModelObj_GetTypeID(), level, nullptr));
    ModelObj_Reset(object, g_world);
    LevelQTaskID_Define(&object->base.obj.task, 2);
    auto* guide = reinterpret_cast<SplinePathGuideQTask*>(
        Task_Create(SplinePathGuideQTask_GetTypeID(), level, nullptr));
    guide->pathId = 1;
    guide->objectId = 2;
    guide->runFromStart = 1;
    guide->looping = data[1] & 1;
    guide->startPosition = data[2] / 255.0f;
    guide->speedFactor = data[3] / 64.0f;
    Task_SendEvent(&guide->task, Param_GetUpdateInternalDataEvent(), nullptr);
    for (int step = 0; step < 90; step++) {
        Task_SendEventNoArg(&guide->task, QTASK_EVENT_RUN);
        if (!std::isfinite(guide->t) || !std::isfinite(guide->vPosition) || !Finite(object->base.obj.position) ||
            guide->segment < 0 || (count >= 2 && guide->segment > count - 2)) {
            __builtin_trap();
        }
        for (float m : object->orientation.m) {
            if (!std::isfinite(m)) __builtin_trap();
        }
    }
    Task_Delete(level);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
