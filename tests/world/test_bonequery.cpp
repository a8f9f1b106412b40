// Bone object queries: traces and line of sight against the posed skin,
// the bounding-sphere test that spares the pose, the bone a hit reports,
// vertical batches that pass bone objects, and materials from the
// object's own world.
#include <cmath>

#include "bone_test.h"
#include "game/game.h"
#include "world/gamematerial.h"
#include "world/worldquery.h"

using tv::BoneFixtureModel;
using tv::FixtureModel;
using tv::FixtureTriangle;

namespace {

constexpr uint32_t ALL = 0xFFFFFFFFu;

// A skinned body: a wall in the plane y = 0 (x -50..50, z 0..200, face
// normal towards +y) and a floor at z = 100 (normal up), on an 8-bone chain
// whose bones all sit at the origin, so the pose is the rest shape.
void BuildBody(BoneFixtureModel* m, uint16_t surface = 0, std::vector<int32_t> bones = {}) {
    std::vector<Vec3> points = {{-50, 0, 0}, {50, 0, 0}, {-50, 0, 200}, {50, 0, 200},
                                {-50, -50, 100}, {50, -50, 100}, {-50, 50, 100}, {50, 50, 100}};
    std::vector<FixtureTriangle> tris = {{{0, 1, 2}, surface}, {{1, 3, 2}, surface},
                                         {{4, 6, 5}, surface}, {{5, 6, 7}, surface}};
    m->Build(points, tris, {{-1, 0}, {-1, 4}}, {}, 300.0f);
    if (bones.empty()) bones.assign(points.size(), 0);
    m->SetVertexBones(bones);
    m->SetSkeleton({1, 1, 1, 1, 1, 1, 1, 0}, std::vector<Vec3>(8, Vec3{0, 0, 0}));
}

}  // namespace

class BoneQueryTest : public BoneTest {
protected:
    QMaterial materials[8]{};
    void SetUp() override {
        BoneTest::SetUp();
        for (int i = 0; i < 8; i++) {
            materials[i].transparency = 0.0f;
            CubeWorld_SetMaterial(world, i, &materials[i]);
        }
        materials[4].transparency = 0.5f;  // glass
    }
    TraceResult Trace(BoneDynCubeObj* object, Vec3d from, Vec3d to) {
        TraceResult result{};
        result.point = to;
        SegmentQuery q{&from, &to, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, &result};
        BoneObj_TraceLines(TaskOf(object), &q);
        return result;
    }
};

TEST_F(BoneQueryTest, TraceHitsThePosedSkin) {
    BoneFixtureModel m;
    BuildBody(&m);
    BoneDynCubeObj* object = NewBone(&m.model, {1000, 0, 0});
    // Materials come from the object's own world, whatever world is current.
    CubeWorld* other = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    QMaterial foreign{};
    CubeWorld_SetMaterial(other, 0, &foreign);
    Game_SetCurrentWorld(other);
    TraceResult r = Trace(object, {1000, -500, 50}, {1000, 500, 50});
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(other);
    ASSERT_EQ(r.hit, 1);
    EXPECT_EQ(r.object, TaskOf(object));
    EXPECT_NEAR(r.distance, 500.0, 1e-3);
    EXPECT_NEAR(r.point.y, 0.0, 1e-3);
    EXPECT_NEAR(r.normal.y, 1.0f, 1e-5f);
    EXPECT_EQ(r.backMaterial, nullptr) << "runs along the face";
    EXPECT_EQ(r.frontMaterial, &materials[0]);
    EXPECT_FLOAT_EQ(r.light, 1.0f);

    // Turned half round about z: the pose moves the wall's face.
    Matrix_SetRotationZ(&object->model.orientation, float(MATH_PI));
    r = Trace(object, {1000, -500, 50}, {1000, 500, 50});
    ASSERT_EQ(r.hit, 1);
    EXPECT_NEAR(r.normal.y, -1.0f, 1e-5f);
    EXPECT_EQ(r.backMaterial, &materials[0]) << "the face now looks against the segment";

    // A nearer stored hit stays.
    TraceResult stored{};
    stored.hit = 1;
    stored.distance = 100.0;
    stored.point = {1000, -400, 50};
    Vec3d from = {1000, -500, 50}, to = {1000, 500, 50};
    SegmentQuery q{&from, &to, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, &stored};
    BoneObj_TraceLines(TaskOf(object), &q);
    EXPECT_EQ(stored.object, nullptr);
}

// GetNextZ is not answered: vertical batches pass bone objects; ordinary traces do not.
TEST_F(BoneQueryTest, VerticalBatchPassesThrough) {
    BoneFixtureModel m;
    BuildBody(&m);
    BoneDynCubeObj* object = NewBone(&m.model, {0, 0, 0});
    FileBone(object);
    Vec3d start = {10, 20, 1000};
    double offset = -2000.0;
    TraceResult vertical{};
    World_TraceVertical(world, &vertical, &start, 1, &offset, WORLDQUERY_NO_TAG, nullptr, ALL & ~WORLDQUERY_MASK_ALWAYS_TESTED);
    EXPECT_EQ(vertical.hit, 0);
    Vec3d end = {12, 20, -1000};  // slanted: an ordinary trace
    TraceResult traced{};
    traced.point = end;
    World_TraceLines(world, &start, &end, &traced, 1, WORLDQUERY_NO_TAG, nullptr, ALL & ~WORLDQUERY_MASK_ALWAYS_TESTED);
    EXPECT_EQ(traced.hit, 1);
    EXPECT_EQ(traced.object, TaskOf(object));
}

TEST_F(BoneQueryTest, SegmentMissingTheSphereBuildsNoPose) {
    BoneFixtureModel m;
    BuildBody(&m);
    BoneDynCubeObj* object = NewBone(&m.model, {0, 0, 0});
    int32_t builds = BoneObj_GetPoseBuildCount();
    TraceResult r = Trace(object, {5000, -500, 50}, {5000, 500, 50});
    EXPECT_EQ(r.hit, 0);
    EXPECT_EQ(r.object, nullptr);
    EXPECT_EQ(BoneObj_GetPoseBuildCount(), builds);
    Trace(object, {0, -500, 50}, {0, 500, 50});
    EXPECT_EQ(BoneObj_GetPoseBuildCount(), builds + 1);
    // Two segments through the sphere in one call build it once.
    Vec3d from[2] = {{0, -500, 50}, {10, -500, 50}}, to[2] = {{0, 500, 50}, {10, 500, 50}};
    TraceResult results[2]{};
    SegmentQuery q{from, to, 2, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, results};
    BoneObj_TraceLines(TaskOf(object), &q);
    EXPECT_EQ(BoneObj_GetPoseBuildCount(), builds + 2);
    EXPECT_EQ(results[0].hit + results[1].hit, 2);
}

TEST_F(BoneQueryTest, HitReportsTheTrianglesBone) {
    struct Case {
        int32_t b0, b1, b2, expected;
    };
    const Case cases[] = {{3, 5, 5, 5}, {3, 5, 7, 3}, {5, 5, 3, 5}, {4, 4, 4, 4}, {3, 7, 5, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(BoneObj_TriangleBone(c.b0, c.b1, c.b2), c.expected);
        BoneFixtureModel m;
        // The wall's first triangle (vertices 0, 1, 2) is hit at x = -40, z = 10.
        BuildBody(&m, 0, {c.b0, c.b1, c.b2, 0, 0, 0, 0, 0});
        BoneDynCubeObj* object = NewBone(&m.model);
        TraceResult r = Trace(object, {-40, -500, 10}, {-40, 500, 10});
        ASSERT_EQ(r.hit, 1);
        EXPECT_EQ(r.triangle, 0);
        EXPECT_EQ(r.reserved1, c.expected) << c.b0 << c.b1 << c.b2;
    }
}

// Behind a glass pane of transparency 0.5 an opaque body blocks the sight entirely.
TEST_F(BoneQueryTest, GlassThenBodyBlocks) {
    FixtureModel glass;
    std::vector<Vec3> points = {{-1000, -200, -1000}, {1000, -200, -1000}, {-1000, -200, 1000}, {1000, -200, 1000}};
    glass.Build(points, {{{0, 1, 2}, 0}, {{1, 3, 2}, 0}}, {{-1, 4}}, {}, 2000.0f);
    RigidDynCubeObj* pane = NewRigid(&glass.model, {0, 0, 0});
    File(pane);
    BoneFixtureModel m;
    BuildBody(&m);
    BoneDynCubeObj* object = NewBone(&m.model, {0, 0, 0});
    FileBone(object);
    Vec3d from = {0, -500, 50}, to = {0, 500, 50};
    SightResult out{};
    World_LineOfSight(world, &from, &to, WORLDQUERY_NO_TAG, nullptr, ALL & ~WORLDQUERY_MASK_ALWAYS_TESTED,
                      WORLDQUERY_LOS_OBJECTS, &out);
    EXPECT_FLOAT_EQ(out.visibility, 0.0f);
    // The body alone, asked after the glass: blocked, visibility 0.
    SightQuery q{&from, &to, WORLDQUERY_NO_TAG, nullptr, world, 1, nullptr, 1.0f, 0.5f};
    BoneObj_LineOfSight(TaskOf(object), &q);
    EXPECT_EQ(q.blocked, 1);
    EXPECT_FLOAT_EQ(q.visibility, 0.0f);
    EXPECT_EQ(q.material, nullptr) << "bone objects leave the nearest material";
    // Through glass skin only: attenuated where the segment runs against the face.
    BoneFixtureModel clear;
    BuildBody(&clear, 1);
    BoneDynCubeObj* ghost = NewBone(&clear.model, {0, 0, 0});
    for (bool against : {false, true}) {
        SightQuery g{against ? &to : &from, against ? &from : &to, WORLDQUERY_NO_TAG, nullptr, world, 0, nullptr,
                     1.0f, 1.0f};
        BoneObj_LineOfSight(TaskOf(ghost), &g);
        EXPECT_EQ(g.blocked, 1);
        EXPECT_FLOAT_EQ(g.visibility, against ? 0.5f : 1.0f);
    }
}

TEST_F(BoneQueryTest, ScaledObjectReportsUnscaledDistance) {
    BoneFixtureModel m;
    BuildBody(&m);
    BoneDynCubeObj* object = NewBone(&m.model, {0, 0, 0});
    object->model.scale = {2, 2, 2};
    TraceResult r = Trace(object, {0, -500, 150}, {0, 500, 150});
    ASSERT_EQ(r.hit, 1);
    EXPECT_NEAR(r.distance, 500.0, 1e-3);
}
