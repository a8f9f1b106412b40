// The sample "common" package's humans: the skeleton the human code looks
// bones up in, the animations it plays by name, the foot-step triggers of the
// walk and run cycles, the groin's magic vertex and the models the view and
// the soldiers' variants name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/byteorder.h"
#include "model_test.h"
#include "render/anim.h"
#include "render/mesh.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "world/modelobj.h"

namespace {

constexpr float kHumanPackageUnitsPerMetre = 4096.0f;

class HumanPackage : public ModelTest {
protected:
    std::filesystem::path oldDir;
    MTPFile* package = nullptr;
    void SetUp() override {
        ModelTest::SetUp();
        oldDir = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(TV_SOURCE_DIR) / "data");
        MTP_SetPathPrefix("LOCAL:common/");
        package = MTP_Load("common");
    }
    void TearDown() override {
        if (package != nullptr) {
            MTP_Free(package);
        }
        std::filesystem::current_path(oldDir);
        ModelTest::TearDown();
    }
    // The shared hierarchy of a model's first level (fails the test without one).
    static const Mesh* MeshOf(const char* model) {
        VirModel* virModel = MTP_GetVirModel(model);
        EXPECT_NE(virModel, nullptr) << model;
        return virModel != nullptr ? VirModel_GetLevelMesh(virModel, 0) : nullptr;
    }
};

// One timed trigger record of an animation: its time, bone and key.
struct HumanPackageTrigger {
    int32_t time;
    int32_t bone;
    int32_t key;
};

// The trigger records (kind 6) of an animation's event stream, up to its end record.
std::vector<HumanPackageTrigger> HumanPackage_Triggers(const AnimRecord* anim) {
    std::vector<HumanPackageTrigger> out;
    uint32_t at = 0;
    while (at + ANIM_EVENT_HEADER <= anim->eventsSize) {
        const uint8_t* record = anim->events + at;
        const uint32_t words = Byte_ReadU16LE(record + ANIM_EVENT_LENGTH);
        if (record[0] == 255 || words == 0) {
            break;
        }
        if (record[0] == 6) {
            out.push_back({static_cast<int32_t>(Byte_ReadU32LE(record + 4)), static_cast<int32_t>(Byte_ReadU32LE(record + 12)),
                           static_cast<int16_t>(Byte_ReadU16LE(record + 16))});
        }
        at += 4 * words;
    }
    return out;
}

// The bone names the human code finds: the key bones, the limbs that map to
// body parts, and the end points the dead body's probes reach.
TEST_F(HumanPackage, VelkoHasEveryBoneTheHumanCodeNames) {
    const Mesh* mesh = MeshOf("velko_1");
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->slots.skeleton, nullptr);
    const char* bones[] = {"center", "lower body", "upper body", "shoulders", "head", "head end",
                           "upper left arm", "lower left arm", "left hand", "lower left fingers",
                           "upper right arm", "lower right arm", "right hand", "lower right fingers",
                           "upper left leg", "lower left leg", "left foot", "left toe end",
                           "upper right leg", "lower right leg", "right foot", "right toe end"};
    std::vector<int32_t> found;
    for (const char* name : bones) {
        SCOPED_TRACE(name);
        int32_t bone = ModelRes_FindBone(mesh->slots.skeleton, name);
        EXPECT_GE(bone, 0);
        EXPECT_EQ(std::find(found.begin(), found.end(), bone), found.end()) << "two names on one bone";
        found.push_back(bone);
    }
    // The body masks: the legs lie under "lower body", the arms and head do not.
    uint8_t lower[MODELRES_MAX_BONES] = {};
    ModelRes_ExpandMask(lower, ModelRes_FindBone(mesh->slots.skeleton, "lower body"), mesh->slots.skeleton);
    for (const char* name : {"upper left leg", "right foot", "left toe end"}) {
        EXPECT_EQ(lower[ModelRes_FindBone(mesh->slots.skeleton, name)], 1) << name;
    }
    for (const char* name : {"head", "left hand", "shoulders", "upper body"}) {
        EXPECT_EQ(lower[ModelRes_FindBone(mesh->slots.skeleton, name)], 0) << name;
    }
}

// The soldiers' variants, the view models and the shadow caster are skinned
// on velko's skeleton, so that one set of animations plays on them all.
TEST_F(HumanPackage, EveryHumanModelSharesTheSkeleton) {
    const Mesh* velko = MeshOf("velko_1");
    ASSERT_NE(velko, nullptr);
    for (const char* name : {"rsg1_1", "rsg2_1", "rsg3_1", "000_01_1", "005_01_1", "shadowhi_1"}) {
        SCOPED_TRACE(name);
        const Mesh* mesh = MeshOf(name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->slots.skeleton, velko->slots.skeleton);
    }
}

// Magic vertex 1 is the groin: on "lower body", at crotch height of a 1.8 m man.
TEST_F(HumanPackage, MagicVertexOneIsTheGroin) {
    for (const char* name : {"velko_1", "rsg1_1"}) {
        SCOPED_TRACE(name);
        VirModelMagicVertex groin{};
        ASSERT_TRUE(VirModel_GetMagicVertex(MTP_GetVirModel(name), 1, &groin));
        const Mesh* mesh = MeshOf(name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(groin.bone, ModelRes_FindBone(mesh->slots.skeleton, "lower body"));
        // The bone's rest height: its offset and its parents' (the HIER chunk,
        // breadth-first: the children of each bone follow those of the bones before it).
        MeshChunk hier = Mesh_FindChunk(mesh->container, MESHCHUNK_HIER);
        ASSERT_NE(hier.data, nullptr);
        const int32_t count = ModelRes_HierarchyLength(hier.data, hier.length);
        std::vector<int32_t> parent(static_cast<size_t>(count), -1);
        int32_t next = 1;
        for (int32_t b = 0; b < count; b++) {
            for (int32_t c = 0; c < hier.data[b]; c++) parent[static_cast<size_t>(next++)] = b;
        }
        const uint8_t* offsets = hier.data + ((count + 3) & ~3);
        float z = groin.z;
        for (int32_t b = groin.bone; b >= 0; b = parent[static_cast<size_t>(b)]) {
            z += Byte_ReadF32LE(offsets + 12 * b + 8);
        }
        EXPECT_GT(z / kHumanPackageUnitsPerMetre, 0.78f);
        EXPECT_LT(z / kHumanPackageUnitsPerMetre, 0.90f);
    }
}

// The animations the human code plays by name are filed under the skeleton;
// the walk and run cycles loop and step with each foot once (trigger 1010
// on the foot's own bone), the others carry no foot step.
TEST_F(HumanPackage, NamedAnimationsAndFootStepTriggers) {
    const Mesh* mesh = MeshOf("velko_1");
    ASSERT_NE(mesh, nullptr);
    const uint8_t* skeleton = mesh->slots.skeleton;
    const int32_t left = ModelRes_FindBone(skeleton, "left foot");
    const int32_t right = ModelRes_FindBone(skeleton, "right foot");
    struct Case {
        const char* name;
        bool cycle;
    } cases[] = {
        {"stand", false},           {"stand_lowerbody", false},   {"tense", false},
        {"tense_lowerbody", false}, {"stand_run_forward", true},  {"stand_walk_forward", true},
        {"kneel", false},           {"lieflat", false},           {"tense_hit_torso", false},
        {"stand_die_normal", false}, {"stand_w", false},          {"stand_rifle", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnimRecord* anim = ModelRes_FindAnim(skeleton, c.name);
        ASSERT_NE(anim, nullptr);
        const int32_t length = static_cast<int32_t>(Byte_ReadU32LE(anim->header + 12));
        EXPECT_GT(length, 0);
        std::vector<int32_t> feet;
        for (const HumanPackageTrigger& t : HumanPackage_Triggers(anim)) {
            EXPECT_GE(t.time, 0);
            EXPECT_LE(t.time, length);
            if (t.key == 1010) {
                feet.push_back(t.bone);
            }
        }
        if (c.cycle) {
            EXPECT_EQ(Byte_ReadU32LE(anim->header + 8), 1u) << "a cycle loops";
            EXPECT_EQ(std::count(feet.begin(), feet.end(), left), 1);
            EXPECT_EQ(std::count(feet.begin(), feet.end(), right), 1);
            EXPECT_EQ(feet.size(), 2u);
        } else {
            EXPECT_TRUE(feet.empty());
        }
    }
}

}  // namespace
