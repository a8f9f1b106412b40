// Bone objects: the skeleton's tree order, the pose update, the model
// change that keeps the bones, filing radius, bone helpers by index and by
// name, attach points, skeletons the object refuses, and moving and
// deleting in the object's own world.
#include <cmath>
#include <string>

#include "bone_test.h"
#include "game/game.h"
#include "render/modelres.h"
#include "world/cubeworld.h"

using tv::BoneFixtureModel;

namespace {

// Poses small skeletons built by a fixture model and checks the positions, rotations, radii and
// events that result. Bone orientations are written straight into the object's bones;
// BoneObj_UpdateBones then walks from parent to child and turns offsets into positions relative to
// the object, which the world getters add to the object's own position. Changing the model decides
// whether the bones and their pose survive. A counter task type, shared through the globals here,
// records how often a pose update announces itself.
int g_interpolates;
uint16_t g_counterType = QTASK_TYPE_UNDEFINED;
void CountInterpolate(QTask*, void*) { g_interpolates++; }

// A quaternion holds the half angle: a quarter turn gives z = w = sin(45 degrees), about 0.7071.
Quat AboutZ(float angle) { return {0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2), 0}; }

void ExpectNear(const Vec3& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-3f) << what;
    EXPECT_NEAR(v.y, y, 1e-3f) << what;
    EXPECT_NEAR(v.z, z, 1e-3f) << what;
}

}  // namespace

// Adds the counter type around each test. It is deleted after the base tear-down because a test
// may leave a counter task under its object, and the type has to outlive its tasks.
class BoneObjTest : public BoneTest {
protected:
    void SetUp() override {
        BoneTest::SetUp();
        g_interpolates = 0;
        g_counterType = TaskType_Create(0, sizeof(QTask), "InterpolateCounter", QTask_GetTypeID());
        TaskType_SetHandlerNoArg(g_counterType, BoneInterpolate_Event, CountInterpolate);
    }
    void TearDown() override {
        BoneTest::TearDown();
        TaskType_DeleteAndClear(&g_counterType);
    }
};

// Tree (2, 1, 0, 0): bones 1 and 2 hang on bone 0, bone 3 on bone 1.
TEST_F(BoneObjTest, TreeOrderGivesParents) {
    BoneFixtureModel m;
    // Each tree entry is a number of children, handed out in bone order: bone 0 takes the next two
    // bones, 1 and 2, then bone 1 takes the next free one, 3. Reading the counts depth first would
    // wrongly hang bone 2 on bone 1.
    m.SetSkeleton({2, 1, 0, 0}, {{1, 2, 3}, {10, 0, 0}, {0, 20, 0}, {0, 5, 0}});
    BoneDynCubeObj* object = NewBone(&m.model);
    ASSERT_EQ(object->boneCount, 4);
    // Bone 1 turned a quarter about z: only its child, bone 3, follows.
    object->bones[1].orientation = AboutZ(float(MATH_HALF_PI));
    EXPECT_EQ(BoneObj_UpdateBones(object), 1);
    ExpectNear(object->bones[0].position, 1, 2, 3, "bone 0: the root offset");
    ExpectNear(object->bones[1].position, 11, 2, 3, "bone 1 from bone 0");
    ExpectNear(object->bones[2].position, 1, 22, 3, "bone 2 from bone 0, not turned");
    // The offset (0, 5, 0) turned a quarter about z becomes (-5, 0, 0), and 11 - 5 = 6.
    ExpectNear(object->bones[3].position, 6, 2, 3, "bone 3 from bone 1, turned with it");
    EXPECT_NEAR(object->bones[3].rotation.m[3], 1.0f, 1e-5f) << "bone 3 inherits bone 1's rotation";
}

TEST_F(BoneObjTest, IdentityPoseAddsOffsets) {
    BoneFixtureModel m;
    m.SetSkeleton({1, 0}, {{0, 0, 100}, {0, 10, 0}});
    BoneDynCubeObj* object = NewBone(&m.model);
    BoneObj_UpdateBones(object);
    ExpectNear(object->bones[1].position, 0, 10, 100, "bone 1");
    Vec3d world;
    // The object moves after the pose update and needs no new one, since bone positions are
    // relative to it: (0, 10, 100) plus (1000, 0, 0).
    object->model.base.obj.position = {1000, 0, 0};
    BoneObj_GetBoneWorldPos(1, object, &world);
    EXPECT_DOUBLE_EQ(world.x, 1000.0);
    EXPECT_DOUBLE_EQ(world.y, 10.0);
    EXPECT_DOUBLE_EQ(world.z, 100.0);
}

TEST_F(BoneObjTest, SameSkeletonKeepsBonesAndRotations) {
    BoneFixtureModel a, b, other;
    a.SetSkeleton({1, 0}, {{0, 0, 0}, {0, 10, 0}});
    b.SetSkeleton({1, 0}, {{0, 0, 0}, {0, 10, 0}});
    other.SetSkeleton({2, 0, 0}, {{0, 0, 0}, {0, 10, 0}, {0, 0, 10}});
    BoneDynCubeObj* object = NewBone(&a.model);
    BoneRecord* bones = object->bones;
    bones[1].orientation = AboutZ(1.0f);
    BoneObj_SetModel(object, &b.model);
    // A different model with an equal skeleton keeps the same bone array, so pointers into it and
    // the rotations set by hand stay good. The pose is still marked as changed, so the next update
    // recomputes it.
    EXPECT_EQ(object->bones, bones);
    EXPECT_FLOAT_EQ(object->bones[1].orientation.z, std::sin(0.5f));
    EXPECT_EQ(object->poseChanged, 1);
    // Three bones instead of two start a new pose. The saved bones pointer must not be used from
    // here on.
    BoneObj_SetModel(object, &other.model);
    ASSERT_EQ(object->boneCount, 3);
    EXPECT_FLOAT_EQ(object->bones[1].orientation.w, 1.0f) << "a new skeleton starts in the rest pose";
    BoneObj_SetModel(object, nullptr);
    EXPECT_EQ(object->bones, nullptr);
    EXPECT_EQ(object->boneCount, 0);
    // Without a model the radius falls back to 1, not 0.
    EXPECT_FLOAT_EQ(object->boundingRadius, 1.0f);
}

TEST_F(BoneObjTest, UnchangedPoseReturnsZeroAndSendsNothing) {
    BoneFixtureModel m;
    m.SetSkeleton({0}, {{0, 0, 0}});
    BoneDynCubeObj* object = NewBone(&m.model);
    // The counter has to be a child of the object, since the pose update sends its event down to
    // the object's children.
    Task_Create(g_counterType, TaskOf(object), nullptr);
    EXPECT_EQ(BoneObj_UpdateBones(object), 1);
    EXPECT_EQ(g_interpolates, 1);
    EXPECT_EQ(BoneObj_UpdateBones(object), 0);
    EXPECT_EQ(g_interpolates, 1);
}

TEST_F(BoneObjTest, OuterRadiusAddsRootOffset) {
    BoneFixtureModel m;
    m.SetSkeleton({0}, {{3, 4, 0}});
    m.mesh.header.sphereRadius = 10.0f;
    BoneDynCubeObj* object = NewBone(&m.model);
    // The root offset (3, 4, 0) has length 5, added to the mesh sphere of 10. Filing must use the
    // sum, or the cubes the object is filed in could miss part of the mesh.
    EXPECT_FLOAT_EQ(BoneObj_GetOuterRadius(object), 15.0f);
    FileBone(object);
    EXPECT_FLOAT_EQ(object->model.base.obj.radius, 15.0f);
}

TEST_F(BoneObjTest, BoneByName) {
    uint8_t tree[2] = {1, 0};
    char names[32] = "hip";
    // Names sit in fixed fields of 16 bytes, in bone order, so "head" belongs to bone 1.
    std::strcpy(names + 16, "head");
    const uint8_t* cached = ModelRes_Add(nullptr, tree, names);
    BoneFixtureModel m;
    m.SetSkeleton({1, 0}, {{0, 0, 100}, {0, 10, 0}});
    // This must follow SetSkeleton, which fills the same slot; the cached skeleton is the one with
    // names.
    m.mesh.slots.skeleton = cached;
    BoneDynCubeObj* object = NewBone(&m.model);
    Vec3d at;
    BoneObj_GetBoneWorldPosByName("head", object, &at);
    // Both bones share z = 100, so y = 10 is what tells "head" from "hip".
    EXPECT_DOUBLE_EQ(at.y, 10.0);
    Matrix33 frame;
    EXPECT_FATAL(BoneObj_GetBoneWorldFrameByName("tail", object, &frame), "Bone 'tail' could not be located\n");
    // The object lets go of the model before the cached skeleton is released, so it is never left
    // using freed data.
    BoneObj_SetModel(object, nullptr);
    ModelRes_Release(cached);
}

TEST_F(BoneObjTest, MagicVertexFollowsItsBone) {
    BoneFixtureModel m;
    m.SetSkeleton({1, 0}, {{0, 0, 0}, {0, 10, 0}});
    // Each magic vertex is three floats and a bone index. The data pointer is taken only after the
    // last append, because a growing vector may move its storage.
    std::vector<uint8_t> mvtx;
    for (float f : {1.0f, 0.0f, 0.0f}) tv::PutF32(&mvtx, f);
    tv::PutU32(&mvtx, 1);
    for (float f : {1.0f, 0.0f, 0.0f}) tv::PutF32(&mvtx, f);
    tv::PutU32(&mvtx, 7);  // a bone the skeleton lacks
    m.mesh.slots.magicVertices = mvtx.data();
    m.mesh.header.magicVertexCount = 2;
    BoneDynCubeObj* object = NewBone(&m.model);
    object->bones[1].orientation = AboutZ(float(MATH_HALF_PI));
    object->model.scale = {2, 2, 2};
    Vec3 local;
    // No pose update was asked for, yet the answer must show the new turn. (1, 0, 0) turns to (0,
    // 1, 0), bone 1's offset makes it (0, 11, 0), and the scale of 2 gives (0, 22, 0).
    BoneObj_GetMagicVertexLocal(0, object, &local);
    ExpectNear(local, 0, 22, 0, "turned with bone 1, then scaled");
    BoneObj_GetMagicVertexLocal(1, object, &local);
    ExpectNear(local, 0, 0, 0, "missing bone");
    BoneObj_GetMagicVertexLocal(2, object, &local);
    ExpectNear(local, 0, 0, 0, "past the count");
}

// An attached object gets a bone's frame as its attach point; an index past the bones is ignored.
TEST_F(BoneObjTest, AttachAnswersBone) {
    BoneFixtureModel m;
    m.SetSkeleton({1, 0}, {{0, 0, 0}, {0, 10, 0}});
    BoneDynCubeObj* object = NewBone(&m.model);
    for (int32_t bone : {1, 2, -1}) {
        AttachAnswer answer{};
        answer.word1 = bone;
        Task_SendEvent(TaskOf(object), Attach_Event, &answer);
        // The object's own position is answered even when the bone index is bad; only the point
        // fields stay null. All of them point into the object, so they are good only as long as it
        // and its bones are.
        EXPECT_EQ(answer.position, &object->model.base.obj.position);
        EXPECT_EQ(answer.pointPosition, bone == 1 ? &object->bones[1].position : nullptr) << bone;
        EXPECT_EQ(answer.pointOrientation, bone == 1 ? &object->bones[1].rotation : nullptr) << bone;
    }
}

// Skeletons the object cannot pose: the model is used without bones, with a warning naming it.
TEST_F(BoneObjTest, BadSkeletonsAreUsedWithoutBones) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tree;
        int bones;
        int vertices;
        int32_t vertexBone;
        const char* warning;
    };
    // {2, 0} promises two children but has one bone left. {0, 1} has the right total, yet bone 0
    // ends the tree before bone 1 gets a parent, so checking the sum alone would miss it. The 300
    // zeros do not close either; the single warning shows that the size limit is tested first.
    const Case cases[] = {
        {"counts that do not close", {2, 0}, 2, 3, 0, "do not close"},
        {"counts that close early", {0, 1}, 2, 3, 0, "do not close"},
        {"more than 256 bones", std::vector<uint8_t>(300, 0), 300, 3, 0, "more than 256 bones"},
        {"more than 4096 collision vertices", {0}, 1, 4097, 0, "more than 4096"},
        {"a vertex naming a missing bone", {0}, 1, 3, 1, "missing bones"},
    };
    for (const Case& c : cases) {
        BoneFixtureModel m;
        std::vector<Vec3> points(size_t(c.vertices), Vec3{0, 0, 0});
        points[1] = {10, 0, 0};
        points[2] = {0, 10, 0};
        m.Build(points, {{{0, 1, 2}, 0}}, {{-1, 0}});
        m.SetVertexBones(std::vector<int32_t>(size_t(c.vertices), c.vertexBone));
        m.SetSkeleton(c.tree, std::vector<Vec3>(size_t(c.bones), Vec3{0, 0, 0}));
        reports().warnings.clear();
        BoneDynCubeObj* object = NewBone(&m.model);
        EXPECT_EQ(object->boneCount, 0) << c.name;
        EXPECT_EQ(object->bones, nullptr) << c.name;
        EXPECT_EQ(object->model.model, &m.model) << c.name;
        ASSERT_EQ(reports().warnings.size(), 1u) << c.name;
        EXPECT_NE(reports().warnings[0].find(c.warning), std::string::npos) << reports().warnings[0];
        // An object without bones answers 1 here, so a result of 1 does not mean that bones were
        // computed.
        EXPECT_EQ(BoneObj_UpdateBones(object), 1) << "nothing to compute";
        // The fixture model dies at the end of each pass, so the object must drop it first.
        BoneObj_SetModel(object, nullptr);
    }
}

// Moving and deleting use the world the object is filed in, not the current one.
TEST_F(BoneObjTest, MoveAndDeleteInOwnWorld) {
    BoneFixtureModel m;
    m.SetSkeleton({0}, {{0, 0, 0}});
    CubeWorld* other = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    Game_SetCurrentWorld(other);
    // Counted before the object is filed, so the count after deletion shows that every node it
    // took was given back.
    int nodes = CubeWorld_NodesUsed(world);
    BoneDynCubeObj* object = NewBone(&m.model, {100, 100, 100});
    FileBone(object);
    ASSERT_TRUE(DynCubeObj_IsFiled(&object->model.base));
    SetPositionRecord record{{5000, 0, 0}, {}};
    Matrix_SetIdentity(&record.orientation);
    Task_SendEvent(TaskOf(object), QTASK_EVENT_SETPOSITION, &record);
    EXPECT_DOUBLE_EQ(object->model.base.obj.position.x, 5000.0);
    EXPECT_TRUE(FiledRightly(world, &object->model.base));
    Task_Delete(TaskOf(object));
    EXPECT_EQ(CubeWorld_NodesUsed(world), nodes) << "removed from its own world";
    // The current world is cleared before it is freed, so the global is not left pointing at it.
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(other);
}

TEST_F(BoneObjTest, SlerpHalfway) {
    Quat a[2] = {{0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}};
    Quat b[2] = {AboutZ(float(MATH_HALF_PI)), {0, 0, 0, 1, 0}};
    Quat out[2] = {};
    BoneObj_SlerpQuats(2, a, b, out, 0.5f);
    // Halfway to a quarter turn is 45 degrees, so z is sin(22.5 degrees), about 0.3827, and w
    // about 0.9239.
    Quat expected = AboutZ(float(MATH_HALF_PI) / 2);
    EXPECT_NEAR(out[0].z, expected.z, 1e-5f);
    EXPECT_NEAR(out[0].w, expected.w, 1e-5f);
    // The spherical formula divides by the sine of the angle between the two, which is 0 for equal
    // quaternions, so these need the linear blend.
    EXPECT_FLOAT_EQ(out[1].w, 1.0f) << "equal quaternions: the linear form";
}
