// Bone object traces and the object's tag: a query the body lets pass (a
// collision probe through a human) neither hits it nor works out its pose;
// a query it lets in brings the pose up to date and hits the skin.
#include "bone_test.h"
#include "world/gamematerial.h"
#include "world/worldquery.h"

using tv::BoneFixtureModel;

namespace {

// The tag's answer: the query's first byte, set by the body's handler.
void LetPass(QTask*, void* data) { *static_cast<uint8_t*>(data) = 0; }

// A wall in the plane y = 0 (x -50..50, z 0..200) on a two-bone skeleton at the origin.
void BuildWall(BoneFixtureModel* m) {
    m->Build({{-50, 0, 0}, {50, 0, 0}, {-50, 0, 200}, {50, 0, 200}}, {{{0, 1, 2}, 0}, {{1, 3, 2}, 0}}, {{-1, 0}},
             {}, 300.0f);
    m->SetVertexBones({0, 0, 1, 1});
    m->SetSkeleton({1, 0}, {Vec3{0, 0, 0}, Vec3{0, 0, 0}});
}

}  // namespace

class BoneQueryTagTest : public BoneTest {
protected:
    QMaterial material{};
    void SetUp() override {
        BoneTest::SetUp();
        CubeWorld_SetMaterial(world, 0, &material);
    }
    // One segment through the wall with the collision tag; the answer byte starts as "collides".
    TraceResult Trace(BoneDynCubeObj* object) {
        Vec3d from{0, -500, 50}, to{0, 500, 50};
        TraceResult result{};
        result.point = to;
        uint8_t answer = 1;
        SegmentQuery q{&from, &to, 1, QTASK_EVENT_COLLISIONEVAL, &answer, 0, 0, 0, WORLDQUERY_SIGNATURE, &result};
        BoneObj_TraceLines(TaskOf(object), &q);
        return result;
    }
    SightQuery Sight(BoneDynCubeObj* object, uint8_t* answer) {
        static Vec3d from{0, -500, 50}, to{0, 500, 50};
        SightQuery q{&from, &to, QTASK_EVENT_COLLISIONEVAL, answer, world, 0, nullptr, 1.0f, 1.0f};
        BoneObj_LineOfSight(TaskOf(object), &q);
        return q;
    }
};

TEST_F(BoneQueryTagTest, APassingQueryLeavesThePoseAlone) {
    BoneFixtureModel m;
    BuildWall(&m);
    BoneDynCubeObj* object = NewBone(&m.model);
    ASSERT_NE(object->poseChanged, 0);
    const int32_t updates = BoneObj_GetUpdateCount();
    const int32_t builds = BoneObj_GetPoseBuildCount();

    // Without a handler for the tag the body takes part: pose brought up to date, skin hit.
    TraceResult hit = Trace(object);
    EXPECT_EQ(hit.hit, 1);
    EXPECT_EQ(hit.object, TaskOf(object));
    EXPECT_EQ(BoneObj_GetUpdateCount(), updates + 1);
    EXPECT_EQ(object->poseChanged, 0);

    // The body lets collision queries pass: no hit, and its changed pose is not worked out.
    TaskType_SetHandler(BoneDynCubeObj_Type, QTASK_EVENT_COLLISIONEVAL, LetPass);
    object->poseChanged = 1;
    const int32_t buildsBefore = BoneObj_GetPoseBuildCount();
    TraceResult passed = Trace(object);
    EXPECT_EQ(passed.hit, 0);
    EXPECT_EQ(passed.object, nullptr);
    uint8_t answer = 1;
    SightQuery sight = Sight(object, &answer);
    EXPECT_EQ(sight.blocked, 0);
    EXPECT_FLOAT_EQ(sight.visibility, 1.0f);
    EXPECT_EQ(BoneObj_GetUpdateCount(), updates + 1);
    EXPECT_EQ(BoneObj_GetPoseBuildCount(), buildsBefore);
    EXPECT_NE(object->poseChanged, 0) << "the pose waits for the query that needs it";
    EXPECT_GT(buildsBefore, builds);
}
