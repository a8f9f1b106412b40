// Test support for the bone object suites: a skinned model held in memory
// (skeleton, collision vertices carried by bones) and a fixture that makes
// bone objects of it.
#pragma once

#include <cstring>
#include <vector>

#include "render/modelres.h"
#include "rigid_test.h"
#include "world/boneobj.h"

namespace tv {

struct BoneFixtureModel : FixtureModel {
    std::vector<uint8_t> tree;
    std::vector<Vec3> offsets;

    // The skeleton: child counts in breadth-first order and one offset per bone.
    void SetSkeleton(std::vector<uint8_t> counts, std::vector<Vec3> boneOffsets) {
        tree = std::move(counts);
        offsets = std::move(boneOffsets);
        mesh.header.kind = MESH_KIND_SKINNED;
        mesh.header.boneCount = int16_t(offsets.size());
        mesh.slots.skeleton = tree.data();
        mesh.slots.boneOffsets = reinterpret_cast<const uint8_t*>(offsets.data());
        Bind();
    }
    // The bone word of every collision vertex (before the sets are first decoded).
    void SetVertexBones(const std::vector<int32_t>& bones) {
        for (size_t i = 0; i < bones.size() && 20 * i + 16 <= vertices.size(); i++) {
            uint32_t v = uint32_t(bones[i]);
            std::memcpy(vertices.data() + 20 * i + 12, &v, 4);
        }
    }
};

}  // namespace tv

class BoneTest : public RigidTest {
protected:
    BoneDynCubeObj* NewBone(VirModel* model, Vec3d position = {0, 0, 0}, QTask* parent = nullptr) {
        BoneDynCubeObj* object = reinterpret_cast<BoneDynCubeObj*>(Task_Create(BoneDynCubeObj_Type, parent, nullptr));
        made.push_back(Task_NewRef(&object->model.base.obj.task));
        BoneObj_Reset(world, object);
        object->model.base.obj.position = position;
        BoneObj_SetModel(object, model);
        return object;
    }
    void FileBone(BoneDynCubeObj* object) {
        DynCubeObjRegisterData record{0, world, 0};
        Task_SendEvent(&object->model.base.obj.task, DynCubeObjRegister_Event, &record);
    }
    static QTask* TaskOf(BoneDynCubeObj* object) { return &object->model.base.obj.task; }
};
