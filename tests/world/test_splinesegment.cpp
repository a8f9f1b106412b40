// Spline object segments: sampling of curved and straight segments, the
// bending map, the model extent, bent sphere trees, traces, line of sight,
// the BSP answers and the limits that leave a segment without collision.
#include <cmath>
#include <list>
#include <string>

#include "../render/model_files.h"
#include "render/mtp.h"
#include "render/rigidobjrender.h"
#include "rigid_test.h"
#include "world/gamematerial.h"
#include "world/splinesegment.h"
#include "world/worldquery.h"

using tv::FixtureNode;
using tv::FixtureSurface;
using tv::FixtureTriangle;

namespace {

// A segment model: collision sets (both the same) and a render vertex array
// over the same points, bound to a model slot of the name.
struct SplineSegmentModel {
    tv::FixtureModel fixture;
    std::string image;
    void Make(const char* name, const std::vector<Vec3>& points, const std::vector<FixtureTriangle>& triangles,
              std::vector<FixtureSurface> surfaces = {{-1, 2}}, std::vector<FixtureNode> tree = {},
              float radius = 1000.0f) {
        fixture.Build(points, triangles, surfaces, tree, radius);
        tv::Blob vrtx;
        for (const Vec3& p : points) vrtx.F32(p.x).F32(p.y).F32(p.z).Zero(MESH_VERTEX_SIZE_RIGID - 12);
        image = tv::KzffImage({{MESHCHUNK_VRTX, vrtx.bytes}});
        fixture.mesh.container = reinterpret_cast<const uint8_t*>(image.data());
        fixture.mesh.header.vertexCount = int32_t(points.size());
        VirModel* slot = MTP_NewVirModel(name);
        *slot = fixture.model;
        std::strcpy(slot->name, name);
    }
};

// A flat quad from x0 to x1 across y -500..500 at z = 0, two triangles whose face normal is -z.
void Quad(std::vector<Vec3>* points, std::vector<FixtureTriangle>* tris, float x0, float x1) {
    uint16_t b = uint16_t(points->size());
    points->insert(points->end(), {{x0, -500, 0}, {x1, -500, 0}, {x0, 500, 0}, {x1, 500, 0}});
    tris->push_back({{b, uint16_t(b + 1), uint16_t(b + 2)}, 0});
    tris->push_back({{uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)}, 0});
}

Matrix33 Identity() {
    Matrix33 m;
    Matrix_SetIdentity(&m);
    return m;
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

class SplineSegmentTest : public RigidTest {
protected:
    QMaterial materials[CUBEWORLD_MATERIALS]{};
    std::list<SplineSegmentModel> models;
    QTask* waypoint = nullptr;

    void SetUp() override {
        RigidTest::SetUp();
        for (int i = 0; i < CUBEWORLD_MATERIALS; i++) {
            materials[i].transparency = 0.0f;
            CubeWorld_SetMaterial(world, i, &materials[i]);
        }
        waypoint = Task_Create(DynCubeObj_Type, nullptr, nullptr);
        made.push_back(Task_NewRef(waypoint));
    }
    void TearDown() override {
        // The segments go with their waypoint, before their type.
        Task_Delete(waypoint);
        RigidTest::TearDown();
    }
    SplineSegmentModel& Model(const char* name, const std::vector<Vec3>& points,
                              const std::vector<FixtureTriangle>& triangles, std::vector<FixtureNode> tree = {}) {
        models.emplace_back();
        models.back().Make(name, points, triangles, {{-1, 2}}, tree);
        return models.back();
    }
    // A quad model "quad" over x 0..1000.
    void QuadModel() {
        std::vector<Vec3> points;
        std::vector<FixtureTriangle> tris;
        Quad(&points, &tris, 0, 1000);
        Model("quad", points, tris);
    }
    SplineObjSegment* Segment(Vec3d p0, Vec3d p1, int straight, int flip, int32_t spans, const char* model,
                              const Matrix33& m0 = Identity(), const Matrix33& m1 = Identity()) {
        return SplineObjSegment_Create(waypoint, world, p0, m0, p1, m1, straight, flip, spans, 0, model);
    }
    static TraceResult Trace(SplineObjSegment* segment, Vec3d from, Vec3d to) {
        TraceResult result{};
        result.point = to;
        SegmentQuery q{&from, &to, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, &result};
        SplineObjSegment_TraceLinesHandler(&segment->rigid.model.base.obj.task, &q);
        return result;
    }
};

// Coincident waypoints: length 0 and nothing divided by it; a curved segment
// has all its points at the midpoint, a straight one keeps its orientation
// and a radius of 1.1 times the mesh radius.
TEST_F(SplineSegmentTest, CoincidentWaypointsGiveLengthZero) {
    QuadModel();
    for (int straight : {0, 1}) {
        SCOPED_TRACE(straight);
        SplineObjSegment* s = Segment({500, 500, 500}, {500, 500, 500}, straight, 0, 20, "quad");
        EXPECT_EQ(s->length, 0.0f);
        EXPECT_EQ(s->spanCount, straight ? 1 : 20);
        for (int i = 0; i <= s->spanCount; i++) {
            EXPECT_EQ(s->points[i].x, 0.0f);
            EXPECT_EQ(s->points[i].y, 0.0f);
            EXPECT_EQ(s->points[i].z, 0.0f);
            EXPECT_EQ(s->spanLengths[i], 0.0f);
        }
        EXPECT_EQ(s->rigid.model.base.obj.position.x, 500.0);
        if (straight) {
            for (int k = 0; k < 9; k++) EXPECT_EQ(s->rigid.model.orientation.m[k], Identity().m[k]);
            EXPECT_FLOAT_EQ(s->filingRadius, 1.1f * 1000.0f);
        }
        EXPECT_TRUE(Finite(SplineObjSegment_TransformPoint(s, {1000, 500, 0})));
        TraceResult r = Trace(s, {500, 500, 1500}, {500, 500, -500});
        EXPECT_TRUE(std::isfinite(r.distance));
        SplineObjSegment_Delete(s);
    }
}

// Twenty spans fill all 21 points and frames (the end frames are the
// waypoints'); a straight segment has one span whatever it is given.
TEST_F(SplineSegmentTest, SpansFillPointsAndFrames) {
    QuadModel();
    Matrix33 m0, m1;
    Matrix_FromAngles(&m0, 0.0f, 0.0f, 0.5f);
    Matrix_FromAngles(&m1, 0.25f, 0.0f, -0.5f);
    const Vec3d p0{0, 0, 0}, p1{10000, 2000, 1000};
    SplineObjSegment* s = Segment(p0, p1, 0, 0, 20, "quad", m0, m1);
    ASSERT_EQ(s->spanCount, 20);
    const double L = Vec3d_Distance(p0, p1);
    float sum = 0.0f;
    for (int i = 0; i <= 20; i++) {
        SCOPED_TRACE(i);
        const double u = i / 20.0;
        // The Hermite curve from p0 to p1 with tangents L times the first columns.
        const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
        const double h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
        const double x = h00 * p0.x + h10 * L * m0.m[0] + h01 * p1.x + h11 * L * m1.m[0];
        const double y = h00 * p0.y + h10 * L * m0.m[3] + h01 * p1.y + h11 * L * m1.m[3];
        EXPECT_NEAR(s->points[i].x, x - 5000.0, 0.05);
        EXPECT_NEAR(s->points[i].y, y - 1000.0, 0.05);
        // Every frame is a rotation.
        const float* m = s->frames[i].m;
        EXPECT_NEAR(m[0] * m[0] + m[3] * m[3] + m[6] * m[6], 1.0f, 1e-5f);
        if (i < 20) sum += s->spanLengths[i];
    }
    for (int k = 0; k < 9; k++) {
        EXPECT_EQ(s->frames[0].m[k], m0.m[k]);
        EXPECT_EQ(s->frames[20].m[k], m1.m[k]);
    }
    EXPECT_EQ(s->spanLengths[20], 0.0f);
    EXPECT_FLOAT_EQ(s->length, sum);
    EXPECT_GT(s->length, float(L));

    SplineObjSegment* straight = Segment(p0, p1, 1, 0, 20, "quad");
    EXPECT_EQ(straight->spanCount, 1);
    EXPECT_FLOAT_EQ(straight->length, float(L));
    EXPECT_FLOAT_EQ(straight->spanLengths[0], float(L));
    EXPECT_FLOAT_EQ(straight->points[1].x, 5000.0f);
    EXPECT_FLOAT_EQ(straight->points[0].y, -1000.0f);
    // One frame turned about z by the chord's yaw.
    EXPECT_NEAR(straight->frames[1].m[3], std::sin(std::atan2(2000.0, 10000.0)), 1e-6);
}

// x = max maps to t = n, taken as the last span with f = 1: exactly the end
// sample; with flip the model's max runs to the start and its min to the end.
TEST_F(SplineSegmentTest, MaxMapsToTheEndFrame) {
    QuadModel();
    Matrix33 m1;
    Matrix_FromAngles(&m1, 0.3f, 0.2f, 0.7f);
    for (int flip : {0, 1}) {
        SCOPED_TRACE(flip);
        SplineObjSegment* s = Segment({0, 0, 0}, {3000, 1000, 0}, 0, flip, 7, "quad", Identity(), m1);
        int32_t span = -1;
        float f = -1.0f;
        SplineObjSegment_SpanAt(s, flip ? 0.0f : 1000.0f, &span, &f);
        EXPECT_EQ(span, 6);
        EXPECT_EQ(f, 1.0f);
        const Vec3 end = SplineObjSegment_TransformPoint(s, {flip ? 0.0f : 1000.0f, 100, 50});
        const Matrix33& m = s->frames[7];
        EXPECT_FLOAT_EQ(end.x, s->points[7].x + m.m[1] * 100 + m.m[2] * 50);
        EXPECT_FLOAT_EQ(end.y, s->points[7].y + m.m[4] * 100 + m.m[5] * 50);
        EXPECT_FLOAT_EQ(end.z, s->points[7].z + m.m[7] * 100 + m.m[8] * 50);
        const Vec3 start = SplineObjSegment_TransformPoint(s, {flip ? 1000.0f : 0.0f, 0, 0});
        EXPECT_FLOAT_EQ(start.x, s->points[0].x);
        EXPECT_FLOAT_EQ(start.y, s->points[0].y);
    }
}

// The extent always holds x = 0: a model from x 1000 to 5000 spans 0 to 5000,
// and its first vertices map a fifth of the way along.
TEST_F(SplineSegmentTest, ExtentAlwaysHoldsZero) {
    std::vector<Vec3> points;
    std::vector<FixtureTriangle> tris;
    Quad(&points, &tris, 1000, 5000);
    Model("far", points, tris);
    SplineObjSegment* s = Segment({0, 0, 0}, {10000, 0, 0}, 0, 0, 20, "far");
    EXPECT_EQ(s->extentMin, 0.0f);
    EXPECT_EQ(s->extentMax, 5000.0f);
    int32_t span = -1;
    float f = -1.0f;
    SplineObjSegment_SpanAt(s, 1000.0f, &span, &f);
    EXPECT_EQ(span, 4);
    EXPECT_EQ(f, 0.0f);
    const Vec3 first = SplineObjSegment_TransformPoint(s, {1000, 0, 0});
    EXPECT_NEAR(first.x, s->points[4].x, 1e-3f);
    EXPECT_NEAR(first.x + 5000.0f, 2000.0f, 1.0f);
}

// Hits on a curved segment: the normal is the bent triangle's face normal,
// reversed when the segment is flipped, both as object and world normal.
TEST_F(SplineSegmentTest, FlipReversesHitNormals) {
    QuadModel();
    for (int flip : {0, 1}) {
        SCOPED_TRACE(flip);
        SplineObjSegment* s = Segment({0, 0, 0}, {1000, 0, 0}, 0, flip, 20, "quad");
        TraceResult r = Trace(s, {250, 100, 1000}, {250, 100, -1000});
        ASSERT_EQ(r.hit, 1);
        EXPECT_NEAR(r.point.z, 0.0, 1e-3);
        EXPECT_NEAR(r.distance, 1000.0, 1e-3);
        EXPECT_EQ(r.nearTie, 1);
        EXPECT_EQ(r.object, &s->rigid.model.base.obj.task);
        int32_t count = 0;
        const CollisionVertex* v = SplineObjSegment_TransformVertices(s, 0, 0, &count);
        ASSERT_EQ(count, 4);
        const CollisionTriangle& tri = MeshCollision_GetSet(&models.back().fixture.mesh, 0)->triangles[r.triangle];
        const Vec3 p0{v[tri.v[0]].x, v[tri.v[0]].y, v[tri.v[0]].z};
        const Vec3 e1{v[tri.v[2]].x - p0.x, v[tri.v[2]].y - p0.y, v[tri.v[2]].z - p0.z};
        const Vec3 e2{v[tri.v[1]].x - p0.x, v[tri.v[1]].y - p0.y, v[tri.v[1]].z - p0.z};
        const float faceZ = (e1.x * e2.y - e1.y * e2.x) > 0 ? 1.0f : -1.0f;
        EXPECT_FLOAT_EQ(r.normal.z, flip ? -faceZ : faceZ);
        EXPECT_FLOAT_EQ(r.localNormal.z, r.normal.z);
        EXPECT_FLOAT_EQ(r.normal.z, -1.0f);  // the mirrored winding turned back
        SplineObjSegment_Delete(s);
    }
}

// In a batch, a segment that misses the box is passed over and the next one is still tested.
TEST_F(SplineSegmentTest, BatchTestsTheSecondWhenTheFirstMissesTheBox) {
    QuadModel();
    SplineObjSegment* s = Segment({0, 0, 0}, {1000, 0, 0}, 0, 0, 20, "quad");
    const Vec3d starts[2] = {{50000, 50000, 1000}, {500, 0, 1000}};
    const Vec3d ends[2] = {{50000, 50000, -1000}, {500, 0, -1000}};
    TraceResult results[2]{};
    results[0].point = ends[0];
    results[1].point = ends[1];
    SegmentQuery q{starts, ends, 2, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, results};
    Task_SendEvent(&s->rigid.model.base.obj.task, QTASK_EVENT_TRACELINES, &q);
    EXPECT_EQ(results[0].hit, 0);
    EXPECT_EQ(results[1].hit, 1);
    EXPECT_NEAR(results[1].point.z, 0.0, 1e-3);
}

// A straight segment maps the model through its stretched orientation: the
// quad over x 0..1000 stretched onto a chord of 4000 along y.
TEST_F(SplineSegmentTest, StraightSegmentsStretchTheModel) {
    QuadModel();
    SplineObjSegment* s = Segment({0, 0, 0}, {0, 4000, 0}, 1, 0, 20, "quad");
    const Vec3 end = SplineObjSegment_TransformPoint(s, {1000, 0, 0});
    EXPECT_NEAR(end.y, 2000.0f, 1e-3f);
    TraceResult r = Trace(s, {0, 3000, 1000}, {0, 3000, -1000});
    ASSERT_EQ(r.hit, 1);
    EXPECT_NEAR(r.point.y, 3000.0, 1e-2);
    EXPECT_NEAR(r.point.z, 0.0, 1e-2);
    EXPECT_NEAR(r.normal.z, -1.0f, 1e-5f);
    EXPECT_NEAR(r.distance, 1000.0, 1e-2);
    // Across the stretch the distance is still counted in world units.
    TraceResult slanted = Trace(s, {0, 2000, 1000}, {0, 4000, -1000});
    ASSERT_EQ(slanted.hit, 1);
    EXPECT_NEAR(slanted.distance, std::sqrt(2.0) * 1000.0, 0.1);
    EXPECT_FLOAT_EQ(s->filingRadius, 1.1f * 4.0f * 1000.0f);
    // Built curved again, the bend is in the samples and the orientation is the identity.
    SplineObjSegment_Build(s, {0, 0, 0}, Identity(), {0, 4000, 0}, Identity(), 0, 0, 20, 0, "quad");
    for (int k = 0; k < 9; k++) EXPECT_EQ(s->rigid.model.orientation.m[k], Identity().m[k]);
    EXPECT_NE(s->bent[0].nodes, nullptr);
}

// A surface material id past the world's 64-entry table reads entry 0.
TEST_F(SplineSegmentTest, MaterialIdsPastTheTableReadEntryZero) {
    std::vector<Vec3> points;
    std::vector<FixtureTriangle> tris;
    Quad(&points, &tris, 0, 1000);
    models.emplace_back();
    models.back().Make("odd", points, tris, {{-1, 64}});
    SplineObjSegment* s = Segment({0, 0, 0}, {1000, 0, 0}, 0, 0, 20, "odd");
    TraceResult r = Trace(s, {500, 0, -1000}, {500, 0, 1000});
    ASSERT_EQ(r.hit, 1);
    EXPECT_EQ(r.backMaterial, &materials[0]);
}

// The bent copies have limits: more vertices than the shared scratch holds,
// or a sphere tree deeper than the fit stack, leave the segment without
// collision and say so once per build.
TEST_F(SplineSegmentTest, OversizedCollisionLeavesTheSegmentWithoutHits) {
    struct Case {
        const char* name;
        int32_t extraVertices;
        int32_t chain;  // nodes from the root to the leaf
        bool hits;
    };
    const Case cases[] = {
        {"at the limits", SPLINESEGMENT_MAX_BENT_VERTICES - 4, SPLINESEGMENT_FIT_DEPTH, true},
        {"one vertex too many", SPLINESEGMENT_MAX_BENT_VERTICES - 3, 1, false},
        {"one node too deep", 0, SPLINESEGMENT_FIT_DEPTH + 1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3> points;
        std::vector<FixtureTriangle> tris;
        Quad(&points, &tris, 0, 1000);
        points.resize(points.size() + size_t(c.extraVertices), Vec3{500, 0, 0});
        std::vector<FixtureNode> tree;
        for (int k = 0; k < c.chain; k++) {
            const bool leaf = k == c.chain - 1;
            tree.push_back({{500, 0, 0}, 1e9f, 0, uint16_t(leaf ? 2 : 0), uint16_t(leaf ? 0 : k + 1), 0});
        }
        const std::string name = "limit" + std::to_string(n++);
        Model(name.c_str(), points, tris, tree);
        reports().warnings.clear();
        SplineObjSegment* s = Segment({0, 0, 0}, {1000, 0, 0}, 0, 0, 20, name.c_str());
        EXPECT_EQ(Trace(s, {500, 0, 1000}, {500, 0, -1000}).hit, c.hits ? 1 : 0);
        EXPECT_EQ(s->bent[0].nodes != nullptr, c.hits);
        // The collision's warnings (the render vertices of these models are
        // also too many to draw, which is said apart).
        std::vector<std::string> collision;
        for (const std::string& w : reports().warnings) {
            if (w.find("collision set") != std::string::npos) collision.push_back(w);
        }
        EXPECT_EQ(collision.size(), c.hits ? 0u : 1u);
        if (!c.hits && !collision.empty()) {
            EXPECT_NE(collision[0].find(name), std::string::npos);
        }
        // The samples stay valid for movers.
        EXPECT_FLOAT_EQ(s->length, 1000.0f);
        SplineObjSegment_Delete(s);
    }
}

// A model whose render vertices do not fit the ring the bent copy is drawn
// from is said once, naming the model and level, when a segment takes it;
// rebuilding with the same model says nothing again.
TEST_F(SplineSegmentTest, ModelsTooLargeToBendForDrawingAreSaid) {
    struct Case {
        int32_t vertices;
        bool warned;
    };
    const Case cases[] = {{4096, false}, {4097, true}, {20000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertices);
        std::vector<Vec3> points;
        std::vector<FixtureTriangle> tris;
        Quad(&points, &tris, 0, 1000);
        points.resize(size_t(c.vertices), Vec3{500, 0, 0});
        const std::string name = "wide" + std::to_string(c.vertices);
        Model(name.c_str(), points, tris);
        reports().warnings.clear();
        SplineObjSegment* s = Segment({0, 0, 0}, {1000, 0, 0}, 0, 0, 20, name.c_str());
        const std::string said = "SplineObjSegment: model \"" + name + "\" level 0 has " +
                                 std::to_string(c.vertices) + " vertices, at most 4096 are bent for drawing";
        int count = 0;
        for (const std::string& w : reports().warnings) count += w.find(said) != std::string::npos ? 1 : 0;
        EXPECT_EQ(count, c.warned ? 1 : 0);
        SplineObjSegment_Build(s, {0, 0, 0}, Identity(), {2000, 0, 0}, Identity(), 0, 0, 20, 0, name.c_str());
        count = 0;
        for (const std::string& w : reports().warnings) count += w.find(said) != std::string::npos ? 1 : 0;
        EXPECT_EQ(count, c.warned ? 1 : 0);
        SplineObjSegment_Delete(s);
    }
}

// A bent sphere tree covers every bent triangle beneath each node.
TEST_F(SplineSegmentTest, BentSpheresCoverTheirTriangles) {
    std::vector<Vec3> points;
    std::vector<FixtureTriangle> tris;
    Quad(&points, &tris, 0, 500);
    Quad(&points, &tris, 500, 1000);
    // Root over two leaves of two triangles each; the file's radii are too small for the bent quads.
    std::vector<FixtureNode> tree = {{{500, 0, 0}, 1, 0, 0, 1, 0},
                                     {{250, 0, 0}, 1, 0, 2, 0, 2},
                                     {{750, 0, 0}, 1, 2, 2, 0, 0}};
    Model("halves", points, tris, tree);
    Matrix33 m1;
    Matrix_FromAngles(&m1, 0.0f, 0.0f, 1.5f);
    SplineObjSegment* s = Segment({0, 0, 0}, {5000, 5000, 0}, 0, 0, 10, "halves", Identity(), m1);
    ASSERT_NE(s->bent[0].nodes, nullptr);
    int32_t count = 0;
    const CollisionVertex* v = SplineObjSegment_TransformVertices(s, 0, 0, &count);
    const CollisionNode* nodes = s->bent[0].nodes;
    for (int node = 0; node < 3; node++) {
        const int first = node == 0 ? 0 : (node - 1) * 2, last = node == 0 ? 4 : first + 2;
        for (int t = first; t < last; t++) {
            for (uint16_t i : tris[size_t(t)].v) {
                const float d = std::sqrt((v[i].x - nodes[node].centre[0]) * (v[i].x - nodes[node].centre[0]) +
                                          (v[i].y - nodes[node].centre[1]) * (v[i].y - nodes[node].centre[1]) +
                                          (v[i].z - nodes[node].centre[2]) * (v[i].z - nodes[node].centre[2]));
                EXPECT_LE(d, nodes[node].radius * 1.0001f) << "node " << node << " triangle " << t;
            }
        }
    }
    // Every bent triangle is found through the tree, at its centroid.
    const Vec3d& p = s->rigid.model.base.obj.position;
    for (const FixtureTriangle& t : tris) {
        Vec3d at{p.x, p.y, p.z};
        for (uint16_t i : t.v) {
            at.x += v[i].x / 3.0;
            at.y += v[i].y / 3.0;
        }
        EXPECT_EQ(Trace(s, {at.x, at.y, 1000}, {at.x, at.y, -1000}).hit, 1) << at.x << " " << at.y;
    }
}

// Line of sight: a hit the sight line runs against blocks it with the
// material's transparency; a zero-length sight line gets no answer.
TEST_F(SplineSegmentTest, LineOfSightAttenuatesAgainstTheFace) {
    std::vector<Vec3> points;
    std::vector<FixtureTriangle> tris;
    Quad(&points, &tris, 0, 1000);
    models.emplace_back();
    models.back().Make("glass", points, tris, {{-1, 4}});
    materials[4].transparency = 0.5f;
    SplineObjSegment* s = Segment({0, 0, 0}, {1000, 0, 0}, 0, 0, 20, "glass");
    struct Case {
        const char* name;
        Vec3d from, to;
        uint8_t blocked;
        float visibility;
    };
    const Case cases[] = {
        {"against the face (-z normal, rising)", {500, 0, -1000}, {500, 0, 1000}, 1, 0.5f},
        {"along the face", {500, 0, 1000}, {500, 0, -1000}, 0, 1.0f},
        {"zero length", {500, 0, 0}, {500, 0, 0}, 0, 1.0f},
        {"beside it", {500, 3000, -1000}, {500, 3000, 1000}, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SightQuery q{&c.from, &c.to, WORLDQUERY_NO_TAG, nullptr, world, 0, nullptr, 0.0f, 1.0f};
        Task_SendEvent(&s->rigid.model.base.obj.task, QTASK_EVENT_LINEOFSIGHT, &q);
        EXPECT_EQ(q.blocked, c.blocked);
        EXPECT_FLOAT_EQ(q.visibility, c.visibility);
        if (c.blocked) {
            EXPECT_EQ(q.material, &materials[4]);
            EXPECT_NEAR(q.fraction, 0.5f, 1e-4f);
        }
    }
}

// The BSP generator gets set 0's bent triangles in world space, after what it already holds.
TEST_F(SplineSegmentTest, BspAnswersCarryTheBentTriangles) {
    QuadModel();
    SplineObjSegment* s = Segment({10000, 0, 0}, {11000, 0, 0}, 0, 0, 20, "quad");
    QTask* task = &s->rigid.model.base.obj.task;
    BspSizeRecord size{3, 6};
    Task_SendEvent(task, BspGenerationSize_Event, &size);
    EXPECT_EQ(size.vertexCount, 3 + 4);
    EXPECT_EQ(size.indexCount, 6 + 6);
    std::vector<Vec3d> vertices(7);
    std::vector<int32_t> indices(12);
    std::vector<uint8_t> flags(4);
    std::vector<float> normals(12);
    BspListRecord list{vertices.data(), indices.data(), flags.data(), normals.data(), 7, 12, 3, 6};
    Task_SendEvent(task, BspGenerationList_Event, &list);
    EXPECT_EQ(list.vertexCounter, 7);
    EXPECT_EQ(list.indexCounter, 12);
    EXPECT_EQ(indices[6], 3);  // vertex 0 after the three already there
    EXPECT_NEAR(vertices[3].x, 10000.0, 1e-2);
    EXPECT_NEAR(vertices[3].y, -500.0, 1e-2);
    EXPECT_FLOAT_EQ(normals[8], -1.0f);
    EXPECT_EQ(flags[2], 2);
    // A segment collides with every asker, itself included.
    CollisionQuery collide{0, task};
    Task_SendEvent(task, QTASK_EVENT_COLLISIONEVAL, &collide);
    EXPECT_EQ(collide.collides, 1);
}

// Without a model the samples and the length are still made, relative to the
// new midpoint, and the segment answers nothing; deleting it leaves the world.
TEST_F(SplineSegmentTest, WithoutAModelTheSamplesStayValid) {
    QuadModel();
    SplineObjSegment* s = Segment({0, 0, 0}, {1000, 0, 0}, 0, 0, 20, "quad");
    EXPECT_TRUE(DynCubeObj_IsFiled(&s->rigid.model.base));
    SplineObjSegment_Build(s, {0, 0, 0}, Identity(), {0, 3000, 0}, Identity(), 0, 0, 20, 0, "nothing");
    EXPECT_EQ(s->rigid.model.model, nullptr);
    EXPECT_EQ(s->rigid.model.base.obj.position.y, 1500.0);
    EXPECT_GT(s->length, 3000.0f);
    EXPECT_EQ(Trace(s, {0, 1500, 1000}, {0, 1500, -1000}).hit, 0);
    SplineObjSegment_Delete(s);
    EXPECT_EQ(CubeWorld_NodesUsed(world), 1);
}

// The environment-map enumeration collects a segment only when it asks for
// spline objects (flag 0x10), and never past the caller's list.
TEST_F(SplineSegmentTest, EnvironmentMapsCollectSegmentsWhenAsked) {
    QuadModel();
    SplineObjSegment* s = Segment({0, 0, 0}, {1000, 0, 0}, 0, 0, 20, "quad");
    EnvmapEntry items[1]{};
    EnvmapEntryList list{items, 0, 1};
    for (int32_t flags : {ENVMAP_ENUM_COLLECT, 0x10, 0x10}) {
        EnvmapEnumeration record{&list, 0, flags};
        Task_SendEvent(&s->rigid.model.base.obj.task, EnumerateEnvmap_Event, &record);
    }
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(items[0].object, &s->rigid.model.base.obj.task);
    EXPECT_EQ(items[0].kind, 2);
}
