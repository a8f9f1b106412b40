// Fuzz entry: animation event streams through the stream check, and those it
// passes through binding, moves past both ends, trigger points and the
// interpolation of a four-bone skeleton (fuzz_animstream.h gives the input).
#include <cstdarg>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "environment/pending.h"
#include "fuzz_animstream.h"
#include "render/mesh.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/animtrigger.h"
#include "world/cubeworld.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/pending.h"
#include "world/tagitem.h"

namespace {

BoneDynCubeObj* g_owner;
AnimController* g_controller;
const uint8_t* g_hierarchy;
const uint8_t kTree[4] = {2, 1, 0, 0};
const float kOffsets[12] = {0, 0, 100, 0, 10, 0, 0, 0, 0, 0, 0, 0};
Mesh g_mesh{};
MTPModel g_level{};
VirModel g_model{};

void Quiet(const char*) {}
void AfterFatal(const char*, va_list) { __builtin_trap(); }

void Start() {
    PC_SetAllHandlers(Quiet, AfterFatal);
    Mem_Init();
    File_Init();
    Resource_Init();
    Script_Init();
    QTask_Init();
    FirstPerson_Init();
    AttachEvents_Init();
    BspGeneration_InitEvents();
    ModelObj_Register();
    BoneDynCubeObj_Register();
    MagicObjContainer_Type = TaskType_Create(0, sizeof(QTask), "MagicObjContainer", QTask_GetTypeID());
    MagicObj_InitEvents();
    ModelRes_Init();
    AnimTrigger_Register();
    AnimController_Register();
    g_hierarchy = ModelRes_Add(nullptr, kTree, nullptr);
    g_mesh.header.kind = MESH_KIND_SKINNED;
    g_mesh.header.boneCount = 4;
    g_mesh.header.sphereRadius = 50.0f;
    g_mesh.slots.skeleton = kTree;
    g_mesh.slots.boneOffsets = reinterpret_cast<const uint8_t*>(kOffsets);
    std::strcpy(g_mesh.name, "fuzz");
    g_level.mesh = &g_mesh;
    g_model.levels[0] = &g_level;
    g_model.levelCount = 1;
    std::strcpy(g_model.name, "fuzz");
    CubeWorld* world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    g_owner = reinterpret_cast<BoneDynCubeObj*>(Task_Create(BoneDynCubeObj_Type, nullptr, nullptr));
    BoneObj_Reset(world, g_owner);
    BoneObj_SetModel(g_owner, &g_model);
    g_controller = AnimController_New(g_owner, &g_owner->model.base.obj.task, g_owner->boneTree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    animfuzz::Drive(data, size, g_owner, g_controller, g_hierarchy);
    return 0;
}
