// Test support for the human animation suites: a human skeleton with the
// named bones held in memory (any number of extra leaf bones under "head"
// makes a skeleton of another shape), named animations filed in its
// skeleton, weapon animation tables without a weapon subsystem, and a
// fixture with the bone, controller, blender and trigger types registered.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../world/animation_test.h"
#include "humans/humananim.h"
#include "render/modelres.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"

namespace tv {

// The bones of the human skeleton in breadth-first order with their child counts.
struct HumanAnimBoneRow {
    const char* name;
    uint8_t children;
};
inline constexpr HumanAnimBoneRow kHumanAnimSkeleton[] = {
    {"center", 2},          {"lower body", 2},     {"upper body", 1},     {"upper left leg", 1},
    {"upper right leg", 1}, {"shoulders", 3},      {"lower left leg", 1}, {"lower right leg", 1},
    {"head", 0},            {"upper left arm", 1}, {"upper right arm", 1}, {"left foot", 0},
    {"right foot", 0},      {"lower left arm", 1}, {"lower right arm", 1}, {"left hand", 1},
    {"right hand", 0},      {"left fingers", 0},
};
inline constexpr int kHumanAnimHeadIndex = 8;
inline constexpr int kHumanAnimFirstAfterHeadChildren = 13;

// A skinned human model whose skeleton is cached in the skeleton table.
struct HumanAnimSkeleton : FixtureModel {
    std::vector<uint8_t> tree;
    std::vector<char> names;
    std::vector<Vec3> offsets;
    const uint8_t* hierarchy = nullptr;
    int32_t bones = 0;

    explicit HumanAnimSkeleton(int extraUnderHead = 0, const char* name = "human") {
        // Breadth first, the head's children follow those of the bones
        // before it: "right foot", bone 12, is the last of them.
        int index = 0;
        for (const HumanAnimBoneRow& row : kHumanAnimSkeleton) {
            tree.push_back(index == kHumanAnimHeadIndex ? uint8_t(extraUnderHead) : row.children);
            AddName(row.name);
            if (index++ == kHumanAnimFirstAfterHeadChildren - 1) {
                for (int i = 0; i < extraUnderHead; i++) {
                    tree.push_back(0);
                    AddName(("extra " + std::to_string(i)).c_str());
                }
            }
        }
        bones = int32_t(tree.size());
        offsets.assign(size_t(bones), Vec3{0.0f, 0.0f, 100.0f});
        hierarchy = ModelRes_Add(nullptr, tree.data(), names.data());
        mesh.header.kind = MESH_KIND_SKINNED;
        mesh.header.boneCount = int16_t(bones);
        mesh.header.sphereRadius = 4096.0f;
        mesh.slots.skeleton = hierarchy;
        mesh.slots.boneOffsets = reinterpret_cast<const uint8_t*>(offsets.data());
        std::strncpy(mesh.name, name, sizeof(mesh.name) - 1);
        Bind();
    }
    void AddName(const char* name) {
        char field[MODELRES_BONE_NAME] = {};
        std::memcpy(field, name, std::min(std::strlen(name), sizeof(field)));
        names.insert(names.end(), field, field + sizeof(field));
    }
    int32_t Bone(const char* name) const { return ModelRes_FindBone(hierarchy, name); }
};

// A weapon table of the weapon animation name table's size, as the weapon
// definitions build it, made without the weapon subsystem.
struct HumanAnimWeaponTable {
    WeaponTypeAnim table{};
    QTask* task() { return &table.header; }
};

}  // namespace tv

class HumanAnimTest : public BoneAnimTest {
protected:
    std::vector<std::unique_ptr<tv::HumanAnimSkeleton>> skeletons;
    struct Animated {
        BoneDynCubeObj* body;
        std::unique_ptr<HumanAnimState> anim;
    };
    std::vector<Animated> animated;
    std::vector<AnimRecord*> filed;

    void TearDown() override {
        // Every body gives its slot back, so no slot outlives its skeleton.
        for (Animated& a : animated) HumanAnim_Release(a.body, a.anim.get());
        animated.clear();
        // The skeleton tables let go of the records before they are freed.
        for (AnimRecord* record : filed) ModelRes_RemoveAnim(record);
        filed.clear();
        BoneAnimTest::TearDown();
        skeletons.clear();
    }
    tv::HumanAnimSkeleton* Skeleton(int extra = 0) {
        skeletons.push_back(std::make_unique<tv::HumanAnimSkeleton>(extra));
        return skeletons.back().get();
    }
    // A named animation of `length` ticks with rest keys, filed in the skeleton's table.
    AnimRecord* Named(const tv::HumanAnimSkeleton* skeleton, const char* name, int32_t length, int32_t loop = 0) {
        tv::StreamBuilder stream;
        stream.Rest(skeleton->bones).End();
        anims.push_back(
            std::make_unique<tv::FixtureAnim>(name, stream.b, loop, length, skeleton->bones, skeleton->hierarchy));
        AnimRecord* record = &anims.back()->record;
        ModelRes_Add(record, skeleton->hierarchy, nullptr);
        filed.push_back(record);
        return record;
    }
    BoneDynCubeObj* Body(tv::HumanAnimSkeleton* skeleton) {
        BoneDynCubeObj* object = reinterpret_cast<BoneDynCubeObj*>(Task_Create(BoneDynCubeObj_Type, nullptr, nullptr));
        made.push_back(Task_NewRef(&object->model.base.obj.task));
        BoneObj_Reset(world, object);
        BoneObj_SetModel(object, &skeleton->model);
        return object;
    }
    // A body of the skeleton set up as a human (the block is released at the end).
    HumanAnimState* Animate(BoneDynCubeObj* body, int upper = 1) {
        animated.push_back({body, std::make_unique<HumanAnimState>()});
        HumanAnimState* anim = animated.back().anim.get();
        HumanAnim_ClearState(anim);
        HumanAnim_InitBones(body, anim, upper);
        return anim;
    }
    static void RunTask(QTask* task) { Task_SendEvent(task, QTASK_EVENT_RUN, nullptr); }
};
