// Rigid object geometry queries: traces, line of sight and the BSP
// generator's counts over a model built in memory, and the collision-set
// check that keeps a bad set from answering.
#include <cmath>
#include <string>

#include "render/light.h"
#include "render/renderobjects.h"
#include "rigid_test.h"
#include "world/gamematerial.h"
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
