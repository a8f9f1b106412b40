// Build support shared by the animation benchmark and the event-stream fuzz
// entry: the engine started with bone objects and animation controllers
// among its types (no window), and a skinned model held in memory.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "engine_start.h"
#include "environment/bsptree.h"
#include "render/mesh.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/animcontroller.h"
#include "world/animtrigger.h"
#include "world/boneobj.h"
#include "world/magicobj.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "world/tagitem.h"

namespace tv {

// The engine core with the object layer and the engine's types (the devices
// hold their render methods; no display mode is set): bone objects, model
// resources, animation triggers and controllers among them.
inline void BoneScene_Start() {
    Engine_Start(ENGINE_CORE | ENGINE_OBJECT_LAYER | ENGINE_DEVICES | ENGINE_TYPES);
}

// A skinned model of one level over a skeleton (the tree and offsets are
// borrowed and must outlive it).
struct BoneSceneModel {
    Mesh mesh{};
    MTPModel level{};
    VirModel model{};
    void Set(const uint8_t* tree, int32_t bones, const float* offsets, float radius, const char* name) {
        mesh.header.kind = MESH_KIND_SKINNED;
        mesh.header.boneCount = int16_t(bones);
        mesh.header.sphereRadius = radius;
        mesh.slots.skeleton = tree;
        mesh.slots.boneOffsets = reinterpret_cast<const uint8_t*>(offsets);
        std::strcpy(mesh.name, name);
        level.mesh = &mesh;
        model.levels[0] = &level;
        model.levelCount = 1;
        std::strcpy(model.name, name);
    }
};

// A bone object of the model in the world, with a controller under it.
inline AnimController* BoneScene_NewPlayer(CubeWorld* world, VirModel* model, Vec3d position,
                                           BoneDynCubeObj** objectOut) {
    BoneDynCubeObj* object = reinterpret_cast<BoneDynCubeObj*>(Task_Create(BoneDynCubeObj_Type, nullptr, nullptr));
    BoneObj_Reset(world, object);
    object->model.base.obj.position = position;
    BoneObj_SetModel(object, model);
    *objectOut = object;
    return AnimController_New(object, &object->model.base.obj.task, object->boneTree);
}

}  // namespace tv
