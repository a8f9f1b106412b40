// Rigid object geometry queries: traces, line of sight and the BSP
// generator's counts over a model built in memory, and the collision-set
// check that keeps a bad set from answering.
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "render/light.h"
#include "render/renderobjects.h"
#include "rigid_test.h"
#include "world/gamematerial.h"
#include "world/trianglequery.h"
#include "world/worldquery.h"

using tv::FixtureModel;
using tv::FixtureNode;
using tv::FixtureSurface;
using tv::FixtureTriangle;

namespace {

// A 2000-unit square at height z: two triangles whose face normal points
// down (-z) unless `up`, with the given surface.
void AddSquare(std::vector<Vec3>* points, std::vector<FixtureTriangle>* tris, float z, bool up, uint16_t surface) {
    uint16_t base = uint16_t(points->size());
    points->insert(points->end(), {{-1000, -1000, z}, {1000, -1000, z}, {-1000, 1000, z}, {1000, 1000, z}});
    if (up) {
        tris->push_back({{base, uint16_t(base + 2), uint16_t(base + 1)}, surface});
        tris->push_back({{uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)}, surface});
    } else {
        tris->push_back({{base, uint16_t(base + 1), uint16_t(base + 2)}, surface});
        tris->push_back({{uint16_t(base + 1), uint16_t(base + 3), uint16_t(base + 2)}, surface});
    }
}

}  // namespace

class RigidQueryTest : public RigidTest {
protected:
    QMaterial materials[8]{};
    void SetUp() override {
        RigidTest::SetUp();
        for (int i = 0; i < 8; i++) {
            materials[i].transparency = 0.0f;
            CubeWorld_SetMaterial(world, i, &materials[i]);
        }
        materials[4].transparency = 0.5f;  // glass
        *Scene_GetLights() = SceneLights{};
    }
    // Traces one segment straight at the object, as the world's traces do
    // unless told otherwise.
    TraceResult Trace(RigidDynCubeObj* object, Vec3d from, Vec3d to, int32_t ignored = 0, int32_t oneSided = 0) {
        TraceResult result{};
        result.point = to;
        SegmentQuery q{&from, &to, 1, WORLDQUERY_NO_TAG, nullptr, 0, oneSided, ignored, WORLDQUERY_SIGNATURE, &result};
        RigidObj_TraceLines(&object->model.base.obj.task, &q);
        return result;
    }
};

// The answers over one table of models and segments.
TEST_F(RigidQueryTest, TraceTable) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, bool>> squares;  // height, normal up; surface 0 each
        FixtureSurface surface;
        Vec3d from, to;
        int32_t ignored;
        bool hit;
        double distance;
        int32_t triangle;
        bool against;
        uint8_t nearTie;
    };
    const Case cases[] = {
        {"along the face", {{0.0f, false}}, {-1, 2}, {-500, -500, 1000}, {-500, -500, -1000}, 0, true, 1000.0, 0, false, 0},
        {"against the face", {{0.0f, false}}, {-1, 2}, {-500, -500, -1000}, {-500, -500, 1000}, 0, true, 1000.0, 0, true, 0},
        {"coincident windings: against wins", {{0.0f, false}, {0.0f, true}}, {-1, 2}, {-500, -500, 1000}, {-500, -500, -1000},
         0, true, 1000.0, 2, true, 1},
        {"against 30 behind an along hit replaces it", {{0.0f, false}, {-30.0f, true}}, {-1, 2}, {0, 0, 1000},
         {0, 0, -1000}, 0, true, 1030.0, 2, true, 1},
        {"along 30 nearer than an against hit does not", {{0.0f, true}, {30.0f, false}}, {-1, 2}, {0, 0, 1000},
         {0, 0, -1000}, 0, true, 1000.0, 0, true, 1},
        {"a clearly nearer hit wins", {{-500.0f, false}, {0.0f, false}}, {-1, 2}, {-500, -500, 1000}, {-500, -500, -1000}, 0,
         true, 1000.0, 2, false, 0},
        {"the ignored material never stops", {{0.0f, false}}, {-1, 0}, {-500, -500, 1000}, {-500, -500, -1000}, 0, false, 0, 0,
         false, 0},
        {"another material id stops", {{0.0f, false}}, {-1, 0}, {-500, -500, 1000}, {-500, -500, -1000}, -1, true, 1000.0, 0,
         false, 0},
        {"a class other than -1 is one-sided only", {{0.0f, false}}, {3, 2}, {-500, -500, -1000}, {-500, -500, 1000}, 0, false, 0,
         0, false, 0},
        {"a segment beside the triangles", {{0.0f, false}}, {-1, 2}, {5000, -500, 1000}, {5000, -500, -1000}, 0, false, 0,
         0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3> points;
        std::vector<FixtureTriangle> tris;
        for (auto [z, up] : c.squares) AddSquare(&points, &tris, z, up, 0);
        FixtureModel model;
        model.Build(points, tris, {c.surface}, {}, 20000.0f);
        RigidDynCubeObj* object = NewRigid(&model.model, {0, 0, 0});
        TraceResult r = Trace(object, c.from, c.to, c.ignored);
        EXPECT_EQ(r.hit, c.hit ? 1 : 0);
        if (c.hit) {
            EXPECT_NEAR(r.distance, c.distance, 1e-3);
            EXPECT_EQ(r.triangle / 2 * 2, c.triangle);
            EXPECT_EQ(r.backMaterial != nullptr, c.against);
            EXPECT_EQ(r.frontMaterial != nullptr, !c.against);
            EXPECT_EQ(r.nearTie, c.nearTie);
            EXPECT_EQ(r.object, &object->model.base.obj.task);
        } else {
            EXPECT_EQ(r.object, nullptr);
        }
        Task_Delete(&object->model.base.obj.task);
    }
}

// The face normal is (p2 - p0) x (p1 - p0); the scale reaches the distance and the point, not the normal.
TEST_F(RigidQueryTest, NormalAndScale) {
    // A wall at local x = 500 whose normal points to -x.
    FixtureModel model;
    model.Build({{500, -1000, -1000}, {500, 1000, -1000}, {500, -1000, 1000}}, {{{0, 1, 2}, 0}}, {{-1, 2}}, {},
                2000.0f);
    RigidDynCubeObj* object = NewRigid(&model.model, {0, 0, 0});
    object->model.scale = {2.0f, 1.0f, 1.0f};
    TraceResult r = Trace(object, {0, -100, 100}, {2000, -100, 100});
    ASSERT_EQ(r.hit, 1);
    EXPECT_NEAR(r.distance, 1000.0, 1e-3);
    EXPECT_NEAR(r.point.x, 1000.0, 1e-3);
    EXPECT_NEAR(r.localPoint.x, 500.0f, 1e-3);
    EXPECT_FLOAT_EQ(r.normal.x, -1.0f);
    EXPECT_FLOAT_EQ(r.localNormal.x, -1.0f);
    // The weights of p2 and p1 give the hit back.
    EXPECT_NEAR(-1000.0f + 2000.0f * r.bary[1], -100.0f, 1e-2);
    EXPECT_NEAR(-1000.0f + 2000.0f * r.bary[0], 100.0f, 1e-2);
    // A stored hit that is nearer stays.
    TraceResult nearer{};
    nearer.hit = 1;
    nearer.distance = 10.0;
    nearer.point = {10, -100, 100};
    Vec3d from{0, -100, 100}, to{2000, -100, 100};
    SegmentQuery q{&from, &to, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, &nearer};
    RigidObj_TraceLines(&object->model.base.obj.task, &q);
    EXPECT_EQ(nearer.distance, 10.0);
    EXPECT_EQ(nearer.object, nullptr);
}

// The world's own traces and sight lines go through the cube world to the object.
TEST_F(RigidQueryTest, WorldTracesAndSight) {
    struct Case {
        const char* name;
        FixtureSurface surface;
        bool traceHits;
        bool sightClear;
        float visibility;
    };
    const Case cases[] = {
        {"ordinary opaque", {-1, 2}, true, false, 0.0f},
        {"material 0 never stops a world trace", {-1, 0}, false, false, 0.0f},
        {"class 3 is ignored by both", {3, 2}, false, true, 1.0f},
        {"no material blocks at once", {-1, 65535}, true, false, 0.0f},
        {"glass halves the sight", {-1, 4}, true, false, 0.5f},
        {"an id past the table reads entry 0", {-1, 70}, true, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3> points;
        std::vector<FixtureTriangle> tris;
        AddSquare(&points, &tris, 0.0f, false, 0);
        FixtureModel model;
        model.Build(points, tris, {c.surface}, {}, 1500.0f);
        RigidDynCubeObj* object = NewRigid(&model.model, {100000, 100000, 50000});
        File(object);
        Vec3d from{99500, 99500, 49000}, to{99500, 99500, 51000};
        TraceResult r{};
        r.point = to;
        World_TraceLines(world, &from, &to, &r, 1, WORLDQUERY_NO_TAG, nullptr, RIGIDOBJ_CLASS_FLAG);
        EXPECT_EQ(r.hit == 1, c.traceHits);
        SightResult sight{};
        bool clear = World_LineOfSight(world, &from, &to, WORLDQUERY_NO_TAG, nullptr, RIGIDOBJ_CLASS_FLAG,
                                       WORLDQUERY_LOS_OBJECTS, &sight);
        EXPECT_EQ(clear, c.sightClear);
        EXPECT_FLOAT_EQ(sight.visibility, c.visibility);
        if (c.surface.material == 4) {
            EXPECT_EQ(sight.material, &materials[4]);
        }
        if (c.surface.material == 70) {
            EXPECT_EQ(r.backMaterial, &materials[0]);
        }
        // Another mask does not ask rigid objects at all.
        TraceResult other{};
        World_TraceLines(world, &from, &to, &other, 1, WORLDQUERY_NO_TAG, nullptr, 0x1);
        EXPECT_EQ(other.hit, 0);
        Task_Delete(&object->model.base.obj.task);
    }
}

TEST_F(RigidQueryTest, LightWithoutLightmap) {
    std::vector<Vec3> points;
    std::vector<FixtureTriangle> tris;
    AddSquare(&points, &tris, 0.0f, false, 0);
    FixtureModel model;
    model.Build(points, tris, {{-1, 2}}, {}, 5000.0f);
    RigidDynCubeObj* object = NewRigid(&model.model, {0, 0, 0});
    // Beyond the object's box the segment is not tested at all.
    EXPECT_EQ(Trace(object, {-6000, -500, 1000}, {-6000, -500, -1000}).hit, 0);
    *Scene_GetLights() = SceneLights{{0.2f, 0.2f, 0.2f}, nullptr};
    EXPECT_NEAR(Trace(object, {-500, -500, 1000}, {-500, -500, -1000}).light, 0.2f, 1e-6);
    // A sun along the world normal (-z) adds its colour times the cosine.
    Lightsource sun{};
    sun.direction[2] = -1.0f;
    sun.colour[0] = sun.colour[1] = sun.colour[2] = 0.3f;
    Scene_GetLights()->sun = &sun;
    EXPECT_NEAR(Trace(object, {-500, -500, 1000}, {-500, -500, -1000}).light, 0.5f, 1e-6);
    sun.direction[2] = 1.0f;
    EXPECT_NEAR(Trace(object, {-500, -500, 1000}, {-500, -500, -1000}).light, 0.2f, 1e-6);
}

TEST_F(RigidQueryTest, BspGeneration) {
    std::vector<Vec3> points;
    std::vector<FixtureTriangle> tris;
    AddSquare(&points, &tris, 0.0f, false, 0);
    FixtureModel model;
    model.Build(points, tris, {{-1, 65535}});
    RigidDynCubeObj* object = NewRigid(&model.model, {100, 0, 0});
    BspSizeRecord size{10, 30};
    Task_SendEvent(&object->model.base.obj.task, BspGenerationSize_Event, &size);
    EXPECT_EQ(size.vertexCount, 14);
    EXPECT_EQ(size.indexCount, 36);
    std::vector<Vec3d> vertices(14);
    std::vector<int32_t> indices(36);
    std::vector<uint8_t> flags(12);
    std::vector<float> normals(36);
    BspListRecord list{vertices.data(), indices.data(), flags.data(), normals.data(), 14, 36, 10, 30};
    Task_SendEvent(&object->model.base.obj.task, BspGenerationList_Event, &list);
    EXPECT_EQ(list.vertexCounter, 14);
    EXPECT_EQ(list.indexCounter, 36);
    EXPECT_EQ(indices[30], 10);
    EXPECT_EQ(flags[10], 1);
    EXPECT_FLOAT_EQ(normals[32], -1.0f);
    EXPECT_DOUBLE_EQ(vertices[10].x, -900.0);
}

TEST_F(RigidQueryTest, CollisionEvalAndMaterial) {
    FixtureModel model;
    model.Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, 0}}, {{-1, 2}});
    RigidDynCubeObj* object = NewRigid(&model.model, {0, 0, 0});
    QTask* task = &object->model.base.obj.task;
    CollisionQuery q{7, task};
    Task_SendEvent(task, QTASK_EVENT_COLLISIONEVAL, &q);
    EXPECT_EQ(q.collides, 0);
    q.asking = nullptr;
    Task_SendEvent(task, QTASK_EVENT_COLLISIONEVAL, &q);
    EXPECT_EQ(q.collides, 1);
}

// Collision sets are checked once per model: a bad set answers nothing and
// names the model in one warning.
TEST_F(RigidQueryTest, BadCollisionSets) {
    struct Case {
        const char* name;
        std::vector<FixtureTriangle> tris;
        std::vector<FixtureNode> tree;
        bool good;
    };
    std::vector<FixtureNode> deep;
    for (uint16_t i = 0; i < 101; i++) {
        deep.push_back({{0, 0, 0}, 1e9f, 0, uint16_t(i == 100 ? 1 : 0), uint16_t(i == 100 ? 0 : i + 1), 0});
    }
    std::vector<FixtureNode> ninetyNine(deep.begin(), deep.begin() + 99);
    ninetyNine.back().child = 0;
    ninetyNine.back().count = 1;
    const Case cases[] = {
        {"good", {{{0, 1, 2}, 0}}, {}, true},
        {"vertex past the array", {{{0, 1, 3}, 0}}, {}, false},
        {"surface past the array", {{{0, 1, 2}, 1}}, {}, false},
        {"node past the triangles", {{{0, 1, 2}, 0}}, {{{0, 0, 0}, 1e9f, 0, 2, 0, 0}}, false},
        {"child past the nodes", {{{0, 1, 2}, 0}}, {{{0, 0, 0}, 1e9f, 0, 0, 5, 0}}, false},
        {"cycle", {{{0, 1, 2}, 0}}, {{{0, 0, 0}, 1e9f, 0, 0, 1, 0}, {{0, 0, 0}, 1e9f, 0, 1, 0, 1}}, false},
        {"101 levels", {{{0, 1, 2}, 0}}, deep, false},
        {"99 levels", {{{0, 1, 2}, 0}}, ninetyNine, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports().warnings.clear();
        FixtureModel model;
        model.Build({{-1000, -1000, 0}, {1000, -1000, 0}, {-1000, 1000, 0}}, c.tris, {{-1, 2}}, c.tree, 5000.0f);
        RigidDynCubeObj* object = NewRigid(&model.model, {0, 0, 0});
        TraceResult r = Trace(object, {-500, -500, 1000}, {-500, -500, -1000});
        EXPECT_EQ(r.hit, c.good ? 1 : 0);
        Trace(object, {-500, -500, 1000}, {-500, -500, -1000});
        if (c.good) {
            EXPECT_TRUE(reports().warnings.empty());
        } else {
            ASSERT_EQ(reports().warnings.size(), 1u);
            EXPECT_NE(reports().warnings[0].find("fixture"), std::string::npos);
        }
        Task_Delete(&object->model.base.obj.task);
    }
}

// An object whose model lies off its origin (a sign on a tall post, a tree
// stood on its foot) is found by the world's traces and sight lines wherever
// its triangles are: the cube world files it by the whole reach of its
// model, not by the sphere's radius about the origin. Each case traces
// straight through the model's square, far from the origin, and asks the
// object directly too: the two answers agree.
TEST_F(RigidQueryTest, OffCentreModelFoundByWorldTraces) {
    struct Case {
        const char* name;
        float height;       // the square and the model's sphere centre above the origin (model space)
        float side;         // and beside it, along x
        bool turned;        // a quarter turn about y: the model's +z points along world +x
        float scale;
        bool moved;         // filed elsewhere first, then moved to the position
    };
    const float upright[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float onItsSide[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    const Case cases[] = {
        {"centred (the reference)", 0.0f, 0.0f, false, 1.0f, false},
        {"raised 10 m above the origin", 40000.0f, 0.0f, false, 1.0f, false},
        {"raised and beside it", 30000.0f, 30000.0f, false, 1.0f, false},
        {"raised, turned on its side", 40000.0f, 0.0f, true, 1.0f, false},
        {"raised and scaled twice", 20000.0f, 0.0f, false, 2.0f, false},
        {"raised, moved after filing", 40000.0f, 0.0f, false, 1.0f, true},
    };
    const Vec3d position{100000, 100000, 50000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float* m = c.turned ? onItsSide : upright;
        std::vector<Vec3> points;
        std::vector<FixtureTriangle> tris;
        AddSquare(&points, &tris, c.height, false, 0);
        for (Vec3& p : points) p.x += c.side;
        FixtureModel model;
        model.Build(points, tris, {{-1, 2}}, {}, 1500.0f);
        model.mesh.header.sphereCentre[0] = c.side;
        model.mesh.header.sphereCentre[2] = c.height;
        RigidDynCubeObj* object = NewRigid(&model.model, c.moved ? Vec3d{-300000, 200000, 0} : position);
        for (int k = 0; k < 9; k++) object->model.orientation.m[k] = m[k];
        object->model.scale = {c.scale, c.scale, c.scale};
        File(object);
        if (c.moved) {
            SetPositionRecord move{};
            move.position = position;
            move.orientation = object->model.orientation;
            Task_SendEvent(&object->model.base.obj.task, QTASK_EVENT_SETPOSITION, &move);
        }
        // A point of the square in model space, and the segment through it across the square's plane.
        auto placed = [&](Vec3 local) {
            const Vec3 s{local.x * c.scale, local.y * c.scale, local.z * c.scale};
            return Vec3d{position.x + m[0] * s.x + m[1] * s.y + m[2] * s.z,
                         position.y + m[3] * s.x + m[4] * s.y + m[5] * s.z,
                         position.z + m[6] * s.x + m[7] * s.y + m[8] * s.z};
        };
        Vec3d from = placed({c.side + 500, 500, c.height - 1000}), to = placed({c.side + 500, 500, c.height + 1000});
        TraceResult direct = Trace(object, from, to);
        ASSERT_EQ(direct.hit, 1);
        TraceResult r{};
        r.point = to;
        World_TraceLines(world, &from, &to, &r, 1, WORLDQUERY_NO_TAG, nullptr, RIGIDOBJ_CLASS_FLAG);
        EXPECT_EQ(r.hit, 1);
        EXPECT_EQ(r.object, &object->model.base.obj.task);
        EXPECT_EQ(r.distance, direct.distance);
        SightResult sight{};
        EXPECT_FALSE(World_LineOfSight(world, &from, &to, WORLDQUERY_NO_TAG, nullptr, RIGIDOBJ_CLASS_FLAG,
                                       WORLDQUERY_LOS_OBJECTS, &sight));
        Task_Delete(&object->model.base.obj.task);
    }
}

// The shapes and node boxes a collision set keeps for the traces answer
// every segment as the corners and the sphere tree alone do, to the bit:
// random segments (some with a prior hit, in each side mode) against a
// tree of a trunk and crossed two-sided boards, a sliver, a triangle in a
// line and one with a corner that is not a number, filed in a two-level
// sphere tree, once over the set as kept and once over a copy that keeps
// nothing.
TEST_F(RigidQueryTest, KeptShapesAnswerAsCorners) {
    std::vector<Vec3> points = {
        // The trunk's four sides.
        {1024, -1024, 0}, {1024, 1024, 0}, {1024, 1024, 16384}, {1024, -1024, 16384},
        {-1024, 1024, 0}, {-1024, -1024, 0}, {-1024, -1024, 16384}, {-1024, 1024, 16384},
        // Two crossed boards of the crown.
        {-12288, 0, 12288}, {12288, 0, 12288}, {12288, 0, 36864}, {-12288, 0, 36864},
        {-8689, -8689, 12288}, {8689, 8689, 12288}, {8689, 8689, 36864}, {-8689, -8689, 36864},
        // A sliver, three corners in a line, and a corner that is not a number.
        {0, 0, 40000}, {9000, 1, 40000}, {0, 2, 40001}, {0, 0, 0}, {100, 100, 100}, {200, 200, 200},
        {NAN, 0, 20000},
    };
    std::vector<FixtureTriangle> tris = {
        {{0, 2, 1}, 0}, {{0, 3, 2}, 0}, {{4, 6, 5}, 0}, {{4, 7, 6}, 0},
        {{8, 9, 10}, 1}, {{8, 10, 11}, 1}, {{8, 10, 9}, 1}, {{8, 11, 10}, 1},
        {{12, 13, 14}, 2}, {{12, 14, 15}, 2}, {{12, 14, 13}, 2}, {{12, 15, 14}, 2},
        {{16, 17, 18}, 0}, {{19, 20, 21}, 0}, {{22, 13, 14}, 0}, {{0, 1, 2}, 3},
    };
    // A root over four leaves of four triangles, each leaf's sphere round its corners' box.
    std::vector<FixtureNode> tree = {{{0, 0, 20000}, 40000, 0, 0, 1, 0}};
    for (uint16_t leaf = 0; leaf < 4; leaf++) {
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (uint16_t t = uint16_t(leaf * 4); t < leaf * 4 + 4; t++) {
            for (uint16_t v : tris[t].v) {
                const float p[3] = {points[v].x, points[v].y, points[v].z};
                for (int a = 0; a < 3; a++) {
                    if (p[a] == p[a]) lo[a] = std::fmin(lo[a], p[a]), hi[a] = std::fmax(hi[a], p[a]);
                }
            }
        }
        const float c[3] = {0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2])};
        const float r = 0.5f * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                         (hi[2] - lo[2]) * (hi[2] - lo[2])) + 1.0f;
        tree.push_back({{c[0], c[1], c[2]}, r, uint16_t(leaf * 4), 4, 0, uint16_t(leaf < 3 ? leaf + 2 : 0)});
    }
    FixtureModel model;
    model.Build(points, tris, {{-1, 2}, {-1, 3}, {3, 2}, {-1, 65535}}, tree, 40000.0f);
    const CollisionSet* kept = MeshCollision_GetSet(&model.mesh, 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->shapes, nullptr);
    ASSERT_NE(kept->nodeBoxes, nullptr);
    CollisionSet plain = *kept;
    plain.shapes = nullptr;
    plain.nodeBoxes = nullptr;
    std::mt19937 rng(50);
    std::uniform_real_distribution<float> x(-20000, 20000), z(-4000, 44000);
    int hits = 0;
    for (int i = 0; i < 4000; i++) {
        SCOPED_TRACE(i);
        const Vec3 start{x(rng), x(rng), z(rng)};
        // Every fourth segment runs straight down, as the ground traces do.
        const Vec3 end = i % 4 == 3 ? Vec3{start.x, start.y, z(rng)} : Vec3{x(rng), x(rng), z(rng)};
        const Vec3 prior{start.x + 0.5f * (end.x - start.x), start.y + 0.5f * (end.y - start.y),
                         start.z + 0.5f * (end.z - start.z)};
        const Vec3* priorAt = i % 5 == 0 ? &prior : nullptr;
        const int sides = i % 3 == 0 ? TRIANGLEQUERY_TWO_SIDED : (i % 3 == 1 ? TRIANGLEQUERY_ONE_SIDED : TRIANGLEQUERY_ANY_CLASS);
        TraceBest a, b;
        TriangleQuery_FindNearest(kept, kept->vertices, kept->nodes, start, end, priorAt, i % 2 == 0, sides, 3, &a);
        TriangleQuery_FindNearest(&plain, plain.vertices, plain.nodes, start, end, priorAt, i % 2 == 0, sides, 3, &b);
        ASSERT_EQ(a.taken, b.taken);
        hits += a.taken;
        if (!a.taken) continue;
        EXPECT_EQ(a.triangle, b.triangle);
        EXPECT_EQ(std::memcmp(&a.distance, &b.distance, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&a.hit, &b.hit, sizeof(TriangleHit)), 0);
        EXPECT_EQ(a.against, b.against);
        EXPECT_EQ(a.nearTie, b.nearTie);
    }
    // The segments meet the model often enough for the comparison to mean something.
    EXPECT_GT(hits, 400);
}

namespace {

// A box of half-size 1000 about the origin: 8 corners, 12 triangles of surface 0,
// under a root with two leaves (the top and bottom faces, the four sides).
void RigidQuery_BuildBox(FixtureModel* model) {
    constexpr float h = 1000.0f;
    std::vector<Vec3> points;
    std::vector<FixtureTriangle> tris;
    for (int c = 0; c < 8; c++) {
        points.push_back({(c & 1) ? h : -h, (c & 2) ? h : -h, (c & 4) ? h : -h});
    }
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        tris.push_back({{f[0], f[1], f[2]}, 0});
        tris.push_back({{f[0], f[2], f[3]}, 0});
    }
    const float r = h * 1.7320508f + 1.0f;
    const std::vector<FixtureNode> tree = {{{0, 0, 0}, r, 0, 0, 1, 0}, {{0, 0, 0}, r, 0, 4, 0, 2}, {{0, 0, 0}, r, 4, 8, 0, 0}};
    model->Build(points, tris, {{-1, 2}}, tree, 2000.0f);
}

// The object's frame as the traces compute it, for the reference answers.
Vec3 RigidQuery_LocalOf(const RigidDynCubeObj* object, const Vec3d& w) {
    const float* m = object->model.orientation.m;
    const Vec3d& p = object->model.base.obj.position;
    const Vec3& s = object->model.scale;
    Vec3 d = {float(w.x - p.x), float(w.y - p.y), float(w.z - p.z)};
    return {(m[0] * d.x + m[3] * d.y + m[6] * d.z) / s.x, (m[1] * d.x + m[4] * d.y + m[7] * d.z) / s.y,
            (m[2] * d.x + m[5] * d.y + m[8] * d.z) / s.z};
}

}  // namespace

// Segments that graze the box of a model's triangles: those that touch or
// cross a face within the tolerance band are answered, those that pass by are not.
TEST_F(RigidQueryTest, GrazingTheSetsBox) {
    FixtureModel model;
    RigidQuery_BuildBox(&model);
    RigidDynCubeObj* object = NewRigid(&model.model, {0, 0, 0});
    struct Case {
        const char* name;
        Vec3d from, to;
        bool priorHit;  // a hit stored at `prior`, running along its face
        Vec3d prior;
        bool hit;
        double z;  // the answer's height
    };
    const Case cases[] = {
        {"ends on the top face", {0, 0, 1500}, {0, 0, 1000}, false, {}, true, 1000.0},
        {"ends 30 short of the top face", {0, 0, 1500}, {0, 0, 1030}, false, {}, false, 0.0},
        {"runs 30 above the top face", {-1500, 0, 1030}, {1500, 0, 1030}, false, {}, false, 0.0},
        {"runs 30 beside a side face", {1030, -1500, 0}, {1030, 1500, 0}, false, {}, false, 0.0},
        {"dips 10 into the top face", {-1100, 0, 1010}, {-500, 0, 990}, false, {}, true, 1000.0},
        // Running up against the bottom face: a hit within the band behind a stored one along its face wins.
        {"a stored hit 30 short of the face, within the band", {0, 0, -1500}, {0, 0, 1500}, true, {0, 0, -1030}, true,
         -1000.0},
        {"a stored hit 60 short of the face, past the band", {0, 0, -1500}, {0, 0, 1500}, true, {0, 0, -1060}, false,
         0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceResult r{};
        r.point = c.priorHit ? c.prior : c.to;
        if (c.priorHit) {
            r.hit = 1;
            r.distance = 1.0e9;  // any answer the object takes is written
            r.frontMaterial = &materials[2];
        }
        SegmentQuery q{&c.from, &c.to, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, &r};
        RigidObj_TraceLines(&object->model.base.obj.task, &q);
        EXPECT_EQ(r.object != nullptr, c.hit);
        if (c.hit) {
            EXPECT_NEAR(r.point.z, c.z, 1e-2);
        }
    }
}

// A probe's batch over a floor: most segments hover above the top face and
// are left segment by segment, the one that reaches it finds it; scaled
// taller, the box takes the hovering segments in, and each finds its side.
TEST_F(RigidQueryTest, HoveringSegmentsOfABatchAreLeftAlone) {
    FixtureModel model;
    RigidQuery_BuildBox(&model);
    constexpr int kBatch = 28;
    struct Case {
        const char* name;
        float scaleZ;
        double hoverZ;     // the hovering segments' height
        bool hoverHits;    // they run through the box
        double reachZ;     // where the one that reaches down finds the box
    };
    const Case cases[] = {
        {"over the top face", 1.0f, 1100.0, false, 1000.0},
        {"scaled to twice the height", 2.0f, 1100.0, true, 2000.0},
        {"the band above the top face", 1.0f, 1000.0 + double(RIGIDOBJ_TOLERANCE) + 1.0, false, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigidDynCubeObj* object = NewRigid(&model.model, {2.0e6, -1.0e6, 3.0e5});
        object->model.scale = {1.0f, 1.0f, c.scaleZ};
        const Vec3d at = object->model.base.obj.position;
        Vec3d starts[kBatch], ends[kBatch];
        TraceResult results[kBatch];
        for (int i = 0; i < kBatch; i++) {
            const double y = -900.0 + 60.0 * i;
            starts[i] = {at.x - 1500.0, at.y + y, at.z + c.hoverZ};
            ends[i] = {at.x + 1500.0, at.y + y, at.z + c.hoverZ};
        }
        const int reach = 17;
        starts[reach] = {at.x + 100.0, at.y + 100.0, at.z + 3000.0};
        ends[reach] = {at.x + 100.0, at.y + 100.0, at.z};
        for (int i = 0; i < kBatch; i++) {
            results[i] = TraceResult{};
            results[i].point = ends[i];
        }
        SegmentQuery q{starts, ends, kBatch, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, results};
        RigidObj_TraceLines(&object->model.base.obj.task, &q);
        for (int i = 0; i < kBatch; i++) {
            SCOPED_TRACE(i);
            if (i == reach) {
                ASSERT_EQ(results[i].hit, 1);
                EXPECT_NEAR(results[i].point.z, at.z + c.reachZ, 1e-2);
            } else if (c.hoverHits) {
                ASSERT_EQ(results[i].hit, 1);
                EXPECT_NEAR(results[i].point.x, at.x - 1000.0, 1e-2);
            } else {
                EXPECT_EQ(results[i].hit, 0);
            }
        }
    }
}

// Batches of segments near and across the faces of a posed, scaled box far
// from the origin give, segment by segment, the walk's own answer over the
// same set without its kept shapes and boxes (every triangle tested from its corners).
TEST_F(RigidQueryTest, BatchesAgreeWithTheUnboxedWalk) {
    FixtureModel model;
    RigidQuery_BuildBox(&model);
    const CollisionSet* kept = MeshCollision_GetSet(&model.mesh, 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->nodeBoxes, nullptr);
    CollisionSet plain = *kept;
    plain.shapes = nullptr;
    plain.nodeBoxes = nullptr;
    std::mt19937 rng(49);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    constexpr int kBatch = 28;
    int hits = 0, misses = 0;
    for (int round = 0; round < 120; round++) {
        SCOPED_TRACE(round);
        const Vec3d position{3.0e6 + 1.0e5 * unit(rng), -2.0e6, 5.0e5 * unit(rng)};
        RigidDynCubeObj* object = NewRigid(&model.model, position);
        // A rotation about a random axis; every third round sheared as well.
        Vec3 axis{unit(rng), unit(rng), unit(rng) + 2.0f};
        const float len = std::sqrt(Vec3_Dot(axis, axis));
        axis = {axis.x / len, axis.y / len, axis.z / len};
        const float angle = 3.14159f * unit(rng), c = std::cos(angle), s = std::sin(angle);
        float* m = object->model.orientation.m;
        const float x = axis.x, y = axis.y, z = axis.z;
        const float rot[9] = {c + x * x * (1 - c),     x * y * (1 - c) - z * s, x * z * (1 - c) + y * s,
                              y * x * (1 - c) + z * s, c + y * y * (1 - c),     y * z * (1 - c) - x * s,
                              z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)};
        std::memcpy(m, rot, sizeof(rot));
        if (round % 3 == 2) m[1] += 0.2f;
        object->model.scale = {0.5f + 1.5f * std::fabs(unit(rng)), 0.5f + 1.5f * std::fabs(unit(rng)),
                               round % 4 == 1 ? -1.0f : 1.0f};
        // Local points near a face (within twice the band), across the box, or beside it; mapped to the world.
        auto world = [&](Vec3 local) {
            Vec3 scaled{local.x * object->model.scale.x, local.y * object->model.scale.y, local.z * object->model.scale.z};
            Vec3 w = Matrix_Transform(object->model.orientation, scaled);
            return Vec3d{position.x + w.x, position.y + w.y, position.z + w.z};
        };
        // A beside round keeps its batch to a patch of the face, as a probe does.
        const bool beside = round % 2 == 0;
        const float patch[3] = {900.0f * unit(rng), 900.0f * unit(rng), 900.0f * unit(rng)};
        auto nearFace = [&](int axisIndex, float side, float offset) {
            float p[3] = {1300.0f * unit(rng), 1300.0f * unit(rng), 1300.0f * unit(rng)};
            if (beside) {
                for (int k = 0; k < 3; k++) p[k] = patch[k] + 200.0f * unit(rng);
            }
            p[axisIndex] = side * (1000.0f + offset);
            return Vec3{p[0], p[1], p[2]};
        };
        Vec3d starts[kBatch], ends[kBatch];
        TraceResult results[kBatch], expected[kBatch];
        // Most of a batch stays on one side of the box, as a probe beside a wall does; in every other
        // round all of it does, a few units either side of the tolerance band off the face, and a
        // segment reaches the face in every fourth.
        const int mainAxis = round % 3;
        const float mainSide = round % 4 < 2 ? 1.0f : -1.0f;
        const float bandEdge = beside ? float(rng() % 3) * 20.0f + 25.0f : 0.0f;
        for (int i = 0; i < kBatch; i++) {
            const bool stray = !beside && i % 7 == 6;
            const int a = stray ? int(rng() % 3) : mainAxis;
            const float side = stray ? (rng() % 2 ? 1.0f : -1.0f) : mainSide;
            Vec3 from, to;
            if (beside) {
                from = nearFace(a, side, bandEdge + 10.0f * unit(rng));
                const bool reach = round % 4 == 0 && (i == 13 || i == 20);
                to = nearFace(a, side, reach ? (i == 13 ? 0.0f : -2.0f) : bandEdge + 10.0f * unit(rng));
            } else {
                from = nearFace(a, side, 90.0f * unit(rng) + 10.0f);
                to = i % 5 == 4 ? nearFace(int(rng() % 3), -side, 200.0f * unit(rng)) : nearFace(a, side, 90.0f * unit(rng));
            }
            starts[i] = world(from);
            ends[i] = world(to);
            results[i] = TraceResult{};
            results[i].point = ends[i];
            if (i % 4 == 1) {
                // A hit stored part of the way along, as an object traced before leaves it.
                const double t = 0.5 + 0.5 * double(unit(rng));
                results[i].hit = 1;
                results[i].distance = 1.0e30;
                results[i].point = {starts[i].x + t * (ends[i].x - starts[i].x), starts[i].y + t * (ends[i].y - starts[i].y),
                                    starts[i].z + t * (ends[i].z - starts[i].z)};
            }
            expected[i] = results[i];
        }
        // The batch as a world trace hands it on, with its segments' boxes, gives the same answers to the bit.
        TraceResult withBounds[kBatch];
        std::memcpy(withBounds, results, sizeof(results));
        SegmentBounds bounds;
        const SegmentBounds* made = WorldQuery_MakeBounds(starts, ends, kBatch, &bounds);
        ASSERT_NE(made, nullptr);
        SegmentQuery boxed{starts, ends, kBatch, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, withBounds,
                           made};
        RigidObj_TraceLines(&object->model.base.obj.task, &boxed);
        SegmentQuery q{starts, ends, kBatch, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, results};
        RigidObj_TraceLines(&object->model.base.obj.task, &q);
        for (int i = 0; i < kBatch; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::memcmp(&withBounds[i], &results[i], sizeof(TraceResult)), 0);
            const Vec3 start = RigidQuery_LocalOf(object, starts[i]), end = RigidQuery_LocalOf(object, ends[i]);
            const Vec3 prior = RigidQuery_LocalOf(object, expected[i].point);
            TraceBest best;
            TriangleQuery_FindNearest(&plain, plain.vertices, plain.nodes, start, end,
                                      expected[i].hit ? &prior : nullptr, false, TRIANGLEQUERY_TWO_SIDED, 0, &best);
            ASSERT_EQ(results[i].object != nullptr, best.taken);
            if (!best.taken) {
                misses++;
                continue;
            }
            hits++;
            EXPECT_EQ(results[i].triangle, best.triangle);
            EXPECT_EQ(std::memcmp(&results[i].localPoint, &best.hit.point, sizeof(Vec3)), 0);
            EXPECT_EQ(results[i].nearTie, best.nearTie);
        }
        Task_Delete(&object->model.base.obj.task);
    }
    // Both answers come often enough for the comparison to mean something.
    EXPECT_GT(hits, 200);
    EXPECT_GT(misses, 200);
}

// A batch's boxes hold for the segments they were made for only: a copy of
// the record pointed at other segments is traced as if it had none; a batch
// with a coordinate that is not finite, or too large, gets none.
TEST_F(RigidQueryTest, SegmentBoxesOnlyForTheirBatch) {
    FixtureModel model;
    RigidQuery_BuildBox(&model);
    RigidDynCubeObj* object = NewRigid(&model.model, {0, 0, 0});
    // Made for two segments far above the box; the copy's second segment runs down through its top face.
    const Vec3d farStarts[2] = {{0, 0, 5000}, {100, 0, 5000}}, farEnds[2] = {{0, 0, 6000}, {100, 0, 6000}};
    SegmentBounds bounds;
    ASSERT_NE(WorldQuery_MakeBounds(farStarts, farEnds, 2, &bounds), nullptr);
    EXPECT_EQ(bounds.allLo.z, 5000.0);
    EXPECT_EQ(bounds.allHi.z, 6000.0);
    const Vec3d starts[2] = {{0, 0, 5000}, {100, 0, 1500}}, ends[2] = {{0, 0, 6000}, {100, 0, 500}};
    TraceResult results[2]{};
    results[0].point = ends[0];
    results[1].point = ends[1];
    SegmentQuery q{farStarts, farEnds, 2, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, results, &bounds};
    SegmentQuery copy = q;
    copy.starts = starts;
    copy.ends = ends;
    EXPECT_EQ(WorldQuery_BoundsOf(&q), &bounds);
    EXPECT_EQ(WorldQuery_BoundsOf(&copy), nullptr);
    RigidObj_TraceLines(&object->model.base.obj.task, &copy);
    EXPECT_EQ(results[0].hit, 0);
    ASSERT_EQ(results[1].hit, 1);
    EXPECT_NEAR(results[1].point.z, 1000.0, 1e-2);
    SegmentQuery shorter = q;
    shorter.count = 1;
    EXPECT_EQ(WorldQuery_BoundsOf(&shorter), nullptr);

    Vec3d bad[2] = {{0, 0, 0}, {0, 0, std::nan("")}};
    EXPECT_EQ(WorldQuery_MakeBounds(bad, farEnds, 2, &bounds), nullptr);
    bad[1].z = HUGE_VAL;
    EXPECT_EQ(WorldQuery_MakeBounds(farStarts, bad, 2, &bounds), nullptr);
    Vec3d many[WORLDQUERY_BOUNDS_MAX + 1] = {};
    EXPECT_EQ(WorldQuery_MakeBounds(many, many, WORLDQUERY_BOUNDS_MAX + 1, &bounds), nullptr);
    EXPECT_NE(WorldQuery_MakeBounds(many, many, WORLDQUERY_BOUNDS_MAX, &bounds), nullptr);
    EXPECT_EQ(WorldQuery_MakeBounds(many, many, 0, &bounds), nullptr);
}
