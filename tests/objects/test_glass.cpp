// Glass panes, shard bursts and the glass container: when a pane breaks, the
// size and number of shards a burst cuts, its life and sound, the pane keys
// and the saved lines, and restoring which panes are gone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/levelid.h"
#include "core/serialize.h"
#include "net/gameitem.h"
#include "objects/glass.h"
#include "objects/levelobjects.h"
#include "render/d3dmesh.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "script/serialize_load.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/physicsobj.h"
#include "world/worldquery.h"

namespace glasstest {

// World units in a metre. The plain numbers below are multiples of it: 8192 is 2 m, 12288 is 3 m
// and 40960 is 10 m.
constexpr float kMetre = 4096.0f;

// Creates panes under plain parent tasks and drives them by sending the game's own events, then
// reads the result through Glass_GetState: 0 is whole, 1 broken but still in the world, 2 gone
// after the container's next step.
class GlassTest : public htest::HumanTest {
protected:
    // Holds the tasks made without a parent, which nothing above them would delete. They go in
    // TearDown, last created first.
    std::vector<QTask*> extra_;

    void TearDown() override {
        for (auto it = extra_.rbegin(); it != extra_.rend(); ++it) Task_Delete(*it);
        extra_.clear();
        htest::HumanTest::TearDown();
    }
    QTask* Plain(QTask* parent) {
        QTask* t = Task_Create(QTask_GetTypeID(), parent, nullptr);
        if (parent == nullptr) extra_.push_back(t);
        return t;
    }
    QTask* Pane(QTask* parent) { return Task_Create(Glass_Type, parent, nullptr); }
    // The cast relies on the QTask being the very first member of a Glass, down through its nested
    // base structs.
    static Glass* G(QTask* t) { return reinterpret_cast<Glass*>(t); }
    // Sends one hit travelling along world +y. The trace is all zero, and both structs live on the
    // stack, so they are valid only while the event is handled.
    static void Shoot(QTask* pane, float damage) {
        TraceResult trace{};
        WeaponHitInfo hit{};
        hit.trace = &trace;
        hit.damage = damage;
        hit.direction = {0.0f, 1.0f, 0.0f};
        Task_SendEvent(pane, ObjMsg_GetWeaponHitEvent(), &hit);
    }
    // One run of the container takes broken panes out of the world, turning state 1 into 2.
    static void StepContainer() { Task_SendEvent(GlassContainer_Get(), QTASK_EVENT_RUN, nullptr); }
};

// --- Panes -------------------------------------------------------------------------------------

TEST_F(GlassTest, ThresholdIsDrawnBetweenThreeQuartersAndOneAndAHalf) {
    QTask* parent = Plain(level_);
    for (int i = 0; i < 20; i++) {
        // Each pane draws its own threshold when created, so twenty panes give twenty samples. The
        // range includes 0.75 and excludes 1.5.
        const float t = G(Pane(parent))->breakThreshold;
        EXPECT_GE(t, 0.75f);
        EXPECT_LT(t, 1.5f);
    }
}

TEST_F(GlassTest, ShotsBreakAPaneWhenTheirDamageReachesTheThreshold) {
    struct Case {
        std::vector<float> shots;
        bool broken;
    } cases[] = {
        {{1.0f}, true},           // exactly the threshold
        {{0.5f, 0.5f}, true},     // two shots reaching it together
        {{0.999f}, false},
        {{0.25f, 0.5f}, false},
    };
    QTask* parent = Plain(level_);
    for (const Case& c : cases) {
        QTask* pane = Pane(parent);
        // Replaces the random threshold, so that the cases fall exactly on it or just below.
        G(pane)->breakThreshold = 1.0f;
        // Damage adds up over the shots. 0.5 and 0.5 are exact in binary and make exactly 1.0, so
        // that case shows that reaching the threshold is enough.
        for (float d : c.shots) Shoot(pane, d);
        EXPECT_EQ(G(pane)->broken != 0, c.broken) << c.shots.size() << " shots";
    }
}

TEST_F(GlassTest, ASecondShotInTheSameStepOnlyAddsDamage) {
    QTask* pane = Pane(Plain(level_));
    G(pane)->breakThreshold = 1.0f;
    Shoot(pane, 1.2f);
    ASSERT_EQ(Glass_GetState(pane), 1);
    Shoot(pane, 0.5f);
    // The second shot still counts, 1.2 + 0.5 = 1.7, although the pane was already broken.
    EXPECT_FLOAT_EQ(G(pane)->damage, 1.7f);
    EXPECT_EQ(Glass_GetState(pane), 1);  // broken once, still in the world
    StepContainer();
    EXPECT_EQ(Glass_GetState(pane), 2);
}

TEST_F(GlassTest, ABodyImpactBreaksAtOnceAndPassesThrough) {
    QTask* pane = Pane(Plain(level_));
    G(pane)->breakThreshold = 1.4f;
    // The answer starts at 0, so the 1 checked below must come from the pane's handler.
    PhysicsObjHitMessage message{nullptr, nullptr, 0};
    Task_SendEvent(pane, PhysicsObj_GetHitEvent(), &message);
    EXPECT_EQ(message.answer, 1);
    EXPECT_EQ(Glass_GetState(pane), 1);
    // The impact carries no damage figure of its own; the pane's damage is brought up to its
    // threshold of 1.4.
    EXPECT_FLOAT_EQ(G(pane)->damage, 1.4f);
}

TEST_F(GlassTest, APaneWithoutModelIgnoresExplosions) {
    QTask* pane = Pane(Plain(level_));
    Vec3d centre{0.0, 0.0, 0.0};
    ExplosionHitInfo info{};
    info.record.centre = &centre;
    // Far above the highest possible threshold of 1.5, so a weak blast cannot be the reason why
    // the pane stays whole.
    info.record.damage = 5.0f;
    info.record.innerRadius = 8192.0f;
    info.record.falloff = 12288.0f;
    Task_SendEvent(pane, ObjMsg_GetExplosionHitEvent(), &info);
    EXPECT_EQ(Glass_GetState(pane), 0);
    EXPECT_EQ(G(pane)->damage, 0.0f);
}

TEST_F(GlassTest, ANetworkUpdateBreaksButNeverMends) {
    QTask* pane = Pane(Plain(level_));
    // The event must have got a valid number, otherwise the sends below would test nothing.
    ASSERT_LT(NetworkGIUpdate_Event, QTASK_MAX_EVENTS);
    struct Case {
        uint8_t byte;
        int state;
    } cases[] = {{0, 0}, {1, 1}, {0, 1}};
    // All the cases act on the same pane in turn. The last one sends 0 to a pane that is already
    // broken, and it must stay broken.
    for (const Case& c : cases) {
        uint8_t byte = c.byte;
        Task_SendEvent(pane, NetworkGIUpdate_Event, &byte);
        EXPECT_EQ(Glass_GetState(pane), c.state) << int(c.byte);
        // Neither 0 nor 1, so a handler that leaves the byte alone is noticed.
        uint8_t sent = 7;
        Task_SendEvent(pane, NetworkGIGetItemData_Event, &sent);
        EXPECT_EQ(sent, c.state != 0 ? 1 : 0);
    }
}

// A 2 m x 2 m pane model (its x-y plane, facing +z), as a renderer-loaded rigid mesh.
struct PaneModel {
    // The members point at one another: the model at the level, the level at the mesh, the mesh at
    // the render data, and that at the arrays. A copy would still point into the original, and the
    // object must outlive whatever uses its model.
    VirModel model{};
    MTPModel level{};
    Mesh mesh{};
    D3DMeshRenderData data{};
    // Only the position at the start of each vertex is filled in; the rest of the stride stays
    // zero.
    uint8_t vertices[4 * D3DMESH_STRIDE_RIGID] = {};
    // Two triangles sharing the diagonal from corner 0 to corner 2.
    uint16_t faces[6] = {0, 1, 2, 0, 2, 3};
    // `ox`, `oy`: the pane's centre in the model's coordinates (m).
    explicit PaneModel(float ox = 0.0f, float oy = 0.0f) {
        // h is half a side, 1 m, which gives the 2 m pane.
        const float h = kMetre, x = ox * kMetre, y = oy * kMetre;
        // The corners run counter-clockwise seen from +z, which makes the face look that way.
        const float corners[4][3] = {{x - h, y - h, 0.0f}, {x + h, y - h, 0.0f}, {x + h, y + h, 0.0f}, {x - h, y + h, 0.0f}};
        // The sphere is centred on the pane and not on the model's origin, so with an offset the
        // two differ.
        mesh.header.sphereCentre[0] = x;
        mesh.header.sphereCentre[1] = y;
        for (int i = 0; i < 4; i++) std::memcpy(vertices + i * D3DMESH_STRIDE_RIGID, corners[i], sizeof(corners[i]));
        data.kind = MESH_KIND_RIGID;
        data.triangleCount = 2;
        data.vertexCount = 4;
        data.vertices = vertices;
        data.faces = reinterpret_cast<const uint8_t*>(faces);
        mesh.slots.renderData = &data;
        mesh.header.triangleCount = 2;
        // Half the diagonal of a 2 m square: the root of 1 + 1, in metres.
        mesh.header.sphereRadius = 1.4142f * kMetre;
        level.mesh = &mesh;
        model.levels[0] = &level;
        model.levelCount = 1;
        std::snprintf(model.name, sizeof(model.name), "%s", "pane_2m");
    }
};

// --- Shatter -----------------------------------------------------------------------------------

float LongestEdge(const GlassShard& s) {
    float best = 0.0f;
    for (int k = 0; k < 3; k++) {
        // The remainder wraps the last corner round to the first, so the third edge is measured
        // too.
        const Vec3 e = Vec3_Sub(s.corners[(k + 1) % 3], s.corners[k]);
        best = std::max(best, std::sqrt(Vec3_Dot(e, e)));
    }
    return best;
}

// The shard covers the point (x, y) of the pane's plane.
bool Covers(const GlassShard& s, float x, float y) {
    float side[3];
    for (int k = 0; k < 3; k++) {
        const Vec3& p = s.corners[k];
        const Vec3& q = s.corners[(k + 1) % 3];
        // The cross product of an edge with the line to the point: its sign tells on which side of
        // the edge the point lies.
        side[k] = (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    }
    // Either all non-negative or all non-positive, so the winding of the shard does not matter.
    // Zero counts as inside, so a point on a shared edge is covered by both neighbours.
    return (side[0] >= 0.0f && side[1] >= 0.0f && side[2] >= 0.0f) ||
           (side[0] <= 0.0f && side[1] <= 0.0f && side[2] <= 0.0f);
}

// A square pane of `side` m in its x-y plane, centred on the origin, facing +z.
std::vector<float> Square(float side) {
    const float h = side * kMetre * 0.5f;
    // Nine floats a triangle, two triangles. Their common diagonal runs through the origin, so a
    // central hit lies on the edge of both.
    return {-h, -h, 0.0f, h, -h, 0.0f, h, h, 0.0f, -h, -h, 0.0f, h, h, 0.0f, -h, h, 0.0f};
}

// Cuts a square pane as a shot at `hit` would, without making a burst task, so the shards can be
// measured before anything moves them.
std::unique_ptr<GlassShardSet> Cut(float side, Vec3 hit) {
    auto set = std::make_unique<GlassShardSet>();
    // The subdivision appends to the set. Both triangles go into the same one, so the count has to
    // start at zero.
    set->count = 0;
    GlassBurstSettings s{};
    // The cut is finest about the hit, and the shards' velocities are worked out from the same
    // point.
    s.refineCentre = s.velocityCentre = hit;
    s.impactNormal = {0.0f, 0.0f, 1.0f};
    s.strength = 10.0f;
    const std::vector<float> t = Square(side);
    for (size_t i = 0; i < t.size(); i += 9) {
        GlassShatter_Subdivide(set.get(), &s, {t[i], t[i + 1], t[i + 2]}, {t[i + 3], t[i + 4], t[i + 5]},
                               {t[i + 6], t[i + 7], t[i + 8]}, GlassShatter_GetRandom());
    }
    return set;
}

TEST_F(GlassTest, ACentralShotCutsFineShardsAtTheHitAndCoarseOnesAtTheEdges) {
    auto set = Cut(2.0f, {0.0f, 0.0f, 0.0f});
    ASSERT_GT(set->count, 0);
    ASSERT_LE(set->count, GLASS_MAX_SHARDS);
    float nearest = 1e9f, largest = 0.0f;
    int covering = 0;
    for (int i = 0; i < set->count; i++) {
        const GlassShard& s = set->shards[i];
        const float d = std::sqrt(Vec3_Dot(s.centre, s.centre));
        if (d < nearest) nearest = d;
        largest = std::max(largest, LongestEdge(s));
        // 0.1 m at the hit, growing with the distance to at most 1.2 m.
        // A shard over the hit point is cut to 0.1 m; its neighbours stay near that.
        if (Covers(s, 0.0f, 0.0f)) {
            covering++;
            // The extra unit, a 4096th of a metre, allows for rounding.
            EXPECT_LE(LongestEdge(s), 0.1f * kMetre + 1.0f);
        }
        if (d < 0.05f * kMetre) {
            EXPECT_LE(LongestEdge(s), 0.15f * kMetre);
        }
        EXPECT_LE(LongestEdge(s), 1.2f * kMetre + 1.0f);
    }
    // Without a shard over the hit point the checks inside the loop would have passed without
    // testing anything.
    EXPECT_GE(covering, 1);
    EXPECT_LT(nearest, 0.05f * kMetre);
    // Shows that the size really grows towards the edges, and that the pane is not cut finely all
    // over.
    EXPECT_GT(largest, 0.6f * kMetre);
}

TEST_F(GlassTest, ABurstNeverHoldsMoreThanAThousandShards) {
    // With no edge over 1.2 m a shard covers at most about 0.62 square metres. The 1600 of this
    // pane would need more than 2500 shards, so the set has to stop at its limit.
    auto set = Cut(40.0f, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(set->count, GLASS_MAX_SHARDS);
}

TEST_F(GlassTest, TheTumbleTableStartsWithTheIdentity) {
    const Matrix33* t = GlassShatter_GetTumble(0);
    ASSERT_NE(t, nullptr);
    // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix.
    for (int i = 0; i < 9; i++) EXPECT_NEAR(t->m[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-6f);
    // An index out of range gives null and not a wrapped entry.
    EXPECT_EQ(GlassShatter_GetTumble(30), nullptr);
}

TEST_F(GlassTest, ABurstLivesThirtyStepsAndPlaysOneCrush) {
    const std::vector<float> pane = Square(2.0f);
    GlassBurstSettings s{};
    s.impactNormal = {0.0f, 0.0f, 1.0f};
    s.strength = 10.0f;
    Matrix33 identity{};
    identity.m[0] = identity.m[4] = identity.m[8] = 1.0f;
    struct Case {
        Vec3 blow;
        bool shards;  // the triangles face the blow
    } cases[] = {{{0.0f, 0.0f, 1.0f}, true}, {{0.0f, 0.0f, -1.0f}, false}};
    // Triangles facing away from the blow give no shards, yet the burst is still made, plays its
    // sound and lives just as long.
    for (const Case& c : cases) {
        const int32_t sounds = GlassShatter_GetSoundCount();
        QTask* burst = GlassShatter_FromTriangles(pane.data(), 2, c.blow, s, {0.0, 0.0, 0.0}, identity);
        ASSERT_NE(burst, nullptr);
        EXPECT_EQ(reinterpret_cast<GlassShatter*>(burst)->set.count > 0, c.shards);
        EXPECT_EQ(GlassShatter_GetSoundCount(), sounds + 1);
        EXPECT_GE(GlassShatter_GetLastSound(), 0);
        EXPECT_LE(GlassShatter_GetLastSound(), 2);
        // The burst deletes itself in its last step, which leaves the plain pointer dangling. The
        // reference reads null from then on.
        QTaskRef* ref = Task_NewRef(burst);
        for (int step = 1; step <= 30; step++) {
            // Checked before each run, so the burst must still be there going into step 30 and be
            // gone after it.
            ASSERT_NE(QTaskRef_GetTask(ref), nullptr) << "gone before step " << step;
            Task_SendEvent(burst, QTASK_EVENT_RUN, nullptr);
        }
        EXPECT_EQ(QTaskRef_GetTask(ref), nullptr);
        Task_ReleaseRef(ref);
    }
}

TEST_F(GlassTest, ShardsFallAlongTheWorldsDownInThePanesFrame) {
    const std::vector<float> pane = Square(2.0f);
    GlassBurstSettings s{};
    s.impactNormal = {0.0f, 0.0f, 1.0f};
    // No blow strength, so the test is about the fall alone.
    s.strength = 0.0f;
    // Identity, and a quarter turn about x (the world's up is the pane's -y).
    Matrix33 turns[2] = {};
    turns[0].m[0] = turns[0].m[4] = turns[0].m[8] = 1.0f;
    turns[1].m[0] = 1.0f;
    turns[1].m[5] = -1.0f;
    turns[1].m[7] = 1.0f;
    // The world's up in the pane's frame is the matrix's third row, m[6] to m[8]. For the quarter
    // turn that is (0, 1, 0), so its shards gain speed towards -y of the pane.
    const Vec3 up[2] = {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
    for (int t = 0; t < 2; t++) {
        // The normal is the third column. Passing it as the blow makes the triangles face it, so
        // there are shards to watch.
        const Vec3 face{turns[t].m[2], turns[t].m[5], turns[t].m[8]};  // the pane's normal in the world
        QTask* burst = GlassShatter_FromTriangles(pane.data(), 2, face, s, {0.0, 0.0, 0.0}, turns[t]);
        ASSERT_NE(burst, nullptr);
        GlassShatter* g = reinterpret_cast<GlassShatter*>(burst);
        ASSERT_GT(g->set.count, 0);
        const Vec3 before = g->set.shards[0].velocity;
        Task_SendEvent(burst, QTASK_EVENT_RUN, nullptr);
        const Vec3 after = g->set.shards[0].velocity;
        // 9.8 m/s squared: 44.6 units a step, each step.
        const float g2 = 9.8f * kMetre / 900.0f;
        // The 900 is 30 steps a second, squared. The velocity before less the velocity after is
        // the speed lost along up, so any starting velocity cancels out.
        EXPECT_NEAR(before.x - after.x, up[t].x * g2, 0.01f) << t;
        EXPECT_NEAR(before.y - after.y, up[t].y * g2, 0.01f) << t;
        EXPECT_NEAR(before.z - after.z, up[t].z * g2, 0.01f) << t;
        // After a single step the burst is far from the end of its life, so it has to be deleted
        // here.
        Task_Delete(burst);
    }
}

TEST_F(GlassTest, NoTrianglesMakeNoBurstAndNoSound) {
    const int32_t sounds = GlassShatter_GetSoundCount();
    Matrix33 identity{};
    identity.m[0] = identity.m[4] = identity.m[8] = 1.0f;
    // The ways to have nothing to break: no triangles, no model, and a model without triangles for
    // both a shot and an impact.
    EXPECT_EQ(GlassShatter_FromTriangles(nullptr, 0, {0.0f, 0.0f, 1.0f}, GlassBurstSettings{}, {0.0, 0.0, 0.0},
                                         identity),
              nullptr);
    EXPECT_EQ(GlassShatter_FromShot(nullptr, {0.0f, 1.0f, 0.0f}, {0.0, 0.0, 0.0}, identity, {0.0, 0.0, 0.0},
                                    {0.0f, -1.0f, 0.0f}),
              nullptr);
    PaneModel empty;
    // Only the count in the header is cleared; the render data still lists two triangles, so the
    // header's count decides.
    empty.mesh.header.triangleCount = 0;
    EXPECT_EQ(GlassShatter_FromShot(&empty.model, {0.0f, 0.0f, 1.0f}, {0.0, 0.0, 0.0}, identity, {0.0, 0.0, 0.0},
                                    {0.0f, 0.0f, 1.0f}),
              nullptr);
    EXPECT_EQ(GlassShatter_FromImpact(&empty.model, {0.0, 0.0, 0.0}, {0.0, 0.0, -4096.0}, GLASS_BLAST_STRENGTH,
                                      identity),
              nullptr);
    // One check at the end covers all the calls above, as the counter goes up with each sound.
    EXPECT_EQ(GlassShatter_GetSoundCount(), sounds);
}

TEST_F(GlassTest, AShotFacesThePaneAsItStandsInTheWorld) {
    PaneModel pane;
    // Turned a quarter about x: the pane's face (+z) looks along world -y.
    Matrix33 m{};
    m.m[0] = 1.0f;
    m.m[5] = -1.0f;
    m.m[7] = 1.0f;
    // The third column of the matrix, here (0, -1, 0).
    const Vec3 normal{m.m[2], m.m[5], m.m[8]};
    struct Case {
        float along;  // the shot along the pane's world normal (+1) or against it (-1)
        bool shards;
    } cases[] = {{1.0f, true}, {-1.0f, false}};
    for (const Case& c : cases) {
        const Vec3 d{normal.x * c.along, normal.y * c.along, normal.z * c.along};
        const Vec3d at{0.0, 0.0, 40960.0};
        QTask* burst = GlassShatter_FromShot(&pane.model, d, at, m, at, normal);
        ASSERT_NE(burst, nullptr);
        // The triangles are tested against the shot in world space. In the model's own frame the
        // face is +z, at right angles to both shots, and the two cases could not be told apart.
        EXPECT_EQ(reinterpret_cast<GlassShatter*>(burst)->set.count > 0, c.shards) << c.along;
        Task_Delete(burst);
    }
}

TEST_F(GlassTest, AnImpactBurstIsFinestAboutThePaneCentre) {
    PaneModel pane(1.0f, 1.0f);  // the model's origin at a corner of the pane
    Matrix33 identity{};
    identity.m[0] = identity.m[4] = identity.m[8] = 1.0f;
    // A body 2 m behind the pane's back, off to one side: the blow runs along the face's normal.
    const Vec3d at{0.0, 0.0, 40960.0}, source{3.0 * kMetre, 0.0, 40960.0 - 2.0 * kMetre};
    QTask* burst = GlassShatter_FromImpact(&pane.model, at, source, GLASS_BODY_STRENGTH, identity);
    ASSERT_NE(burst, nullptr);
    const GlassShardSet& set = reinterpret_cast<GlassShatter*>(burst)->set;
    ASSERT_GT(set.count, 0);
    int covering = 0;
    for (int i = 0; i < set.count; i++) {
        // The pane's centre in the model's coordinates. It is about 1.41 m from the model's
        // origin, so a cut refined about the origin would leave coarse shards here and fail the
        // size check.
        if (!Covers(set.shards[i], kMetre, kMetre)) continue;
        covering++;
        EXPECT_LE(LongestEdge(set.shards[i]), 0.1f * kMetre + 1.0f);
    }
    EXPECT_GE(covering, 1);
    Task_Delete(burst);
}

TEST_F(GlassTest, AnExplosionBreaksThePaneWheneverItDoesDamageThere) {
    PaneModel model;
    struct Case {
        double distance;  // m from the pane
        // With 2 m and 3 m as the blast's radius and falloff, 1 m is well inside and 10 m is
        // beyond both.
        bool broken;
    } cases[] = {{1.0, true}, {10.0, false}};
    for (const Case& c : cases) {
        QTask* pane = Pane(Plain(level_));
        // Model, position and orientation are written directly into the pane, which stands in for
        // loading it as a level object.
        ModelObj& m = G(pane)->magic.rigid.model;
        m.model = &model.model;
        m.base.obj.position = {0.0, 0.0, 40960.0};
        m.orientation = Matrix33{};
        m.orientation.m[0] = m.orientation.m[4] = m.orientation.m[8] = 1.0f;
        const int32_t sounds = GlassShatter_GetSoundCount();
        Vec3d centre{0.0, -c.distance * kMetre, 40960.0};
        ExplosionHitInfo info{};
        info.record.centre = &centre;
        info.record.damage = 5.0f;
        info.record.innerRadius = 8192.0f;
        info.record.falloff = 12288.0f;
        Task_SendEvent(pane, ObjMsg_GetExplosionHitEvent(), &info);
        EXPECT_EQ(Glass_GetState(pane) != 0, c.broken) << c.distance;
        // A burst plays one sound, so the counter also tells whether the pane shattered.
        EXPECT_EQ(GlassShatter_GetSoundCount(), sounds + (c.broken ? 1 : 0));
        // The pane stays in the level until TearDown, while the model is a local of this test, so
        // the pointer must not be left behind.
        m.model = nullptr;
    }
}

// --- Container ---------------------------------------------------------------------------------

TEST_F(GlassTest, TheFourthPaneOfHouse57HasItsKeyAndLine) {
    VirModel model{};
    std::snprintf(model.name, sizeof(model.name), "%s", "house_04");
    ModelObj* owner = reinterpret_cast<ModelObj*>(Task_Create(ModelObj_Type, level_, nullptr));
    // The key takes the owner's model name and level id, so both are set before it is built.
    owner->model = &model;
    ASSERT_GE(LevelQTaskID_Define(&owner->base.obj.task, 57), 0);
    QTask* holder = Plain(level_);
    QTask* fourth = nullptr;
    // After the loop this is the last of four children, with three before it, hence the 3 that
    // starts the key.
    for (int i = 0; i < 4; i++) fourth = Plain(holder);
    char key[GLASS_KEY_SIZE];
    // The owner is passed in separately; the holder here does not stand under it.
    GlassContainer_BuildKey(fourth, &owner->base.obj.task, key, sizeof(key));
    EXPECT_STREQ(key, "3-house_04-57");
    // Room for the longest key plus the text of the call around it.
    char line[GLASS_KEY_SIZE + 64];
    GlassContainer_FormatLine(key, 1, line, sizeof(line));
    EXPECT_STREQ(line, "GlassContainer(\"3-house_04-57\", 1);\r\n");
    GlassContainer_FormatLine(key, 0, line, sizeof(line));
    EXPECT_STREQ(line, "GlassContainer(\"3-house_04-57\", 0);\r\n");
    LevelQTaskID_ClearDefined(&owner->base.obj.task);
    // The model is a local, so it is detached before the owner is deleted.
    owner->model = nullptr;
    Task_Delete(&owner->base.obj.task);
}

TEST_F(GlassTest, KeysOfDeepChainsAreCutAt255Characters) {
    // A chain with no parent of its own, kept apart from the level and deleted through extra_.
    QTask* top = Plain(nullptr);
    QTask* at = top;
    for (int i = 0; i < 200; i++) at = Plain(at);
    char key[GLASS_KEY_SIZE];
    GlassContainer_BuildKey(at, at, key, sizeof(key));
    // Every level of the chain adds the two characters of "0-", so 200 levels would need about
    // 400. The key is cut to what fits and still ends with its null.
    EXPECT_EQ(std::strlen(key), 255u);
    EXPECT_EQ(std::string(key, 6), "0-0-0-");
}

// Four panes under one plain holder, with keys running from "0-" to "3-", and helpers that pass
// saved text through a real file in the test's temporary folder.
class GlassSaveTest : public GlassTest {
protected:
    std::string file_;
    QTask* panes_[4] = {};

    void SetUp() override {
        GlassTest::SetUp();
        file_ = ::testing::TempDir() + "glass_state.txt";
        QTask* holder = Plain(level_);
        // The creation order fixes the keys: panes_[i] is child i of the holder.
        for (QTask*& p : panes_) p = Pane(holder);
    }
    void Load(const std::string& text) {
        // Binary mode keeps the line ends exactly as the text has them.
        FILE* f = std::fopen(file_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        // Runs the text against the live level, so the states of the existing panes change in
        // place.
        Serialize_DeSerialize(file_.c_str(), level_);
    }
    std::vector<int> States() {
        std::vector<int> s;
        for (QTask* p : panes_) s.push_back(Glass_GetState(p));
        return s;
    }
    std::string Saved() {
        // EXPECT and not ASSERT, since a fatal check cannot return from a function that gives back
        // a value.
        EXPECT_EQ(Serialize_Serialize(file_.c_str(), level_), 1);
        FILE* f = std::fopen(file_.c_str(), "rb");
        std::string text;
        // The empty text then fails the caller's search, so a missing file does not go unnoticed.
        if (f == nullptr) return text;
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
        std::fclose(f);
        return text;
    }
};

TEST_F(GlassSaveTest, APaneBrokenInTheStepOfTheSaveComesBackWhole) {
    ASSERT_STREQ(Glass_GetKey(panes_[3]), "3-");
    Glass_ApplyNetworkByte(panes_[3], 1);
    StepContainer();                          // pane 3 is gone
    Glass_ApplyNetworkByte(panes_[2], 1);     // pane 2 breaks in the step of the save
    const std::string saved = Saved();
    // Pane 2 was only in state 1 when saved, so its line says 0; just the pane already taken out
    // of the world is written as 1.
    EXPECT_NE(saved.find("GlassContainer(\"0-\", 0);\r\nGlassContainer(\"1-\", 0);\r\n"
                         "GlassContainer(\"2-\", 0);\r\nGlassContainer(\"3-\", 1);\r\n"),
              std::string::npos)
        << saved;
    // Later the player breaks pane 0; loading twice gives the same missing panes.
    for (int round = 0; round < 2; round++) {
        // Breaks pane 0 afresh in both rounds, so each load has to bring back a pane that is
        // completely gone. The saved text is held in memory and does not change between rounds.
        Glass_ApplyNetworkByte(panes_[0], 1);
        StepContainer();
        Load(saved);
        // The container runs once more, so a pane wrongly left broken by the load would now show
        // as gone.
        StepContainer();
        EXPECT_EQ(States(), (std::vector<int>{0, 0, 0, 2})) << "load " << round;
        // Whole panes are blast targets again; the gone one is not.
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(QTaskList_Find(ObjMsg_GetRegistry(0), panes_[i], nullptr), i != 3) << i;
        }
    }
}

TEST_F(GlassSaveTest, OtherArgumentCountsAndUnknownKeysAreIgnored) {
    // The first two lines name a real pane but carry three arguments and one, so pane 1 must stay
    // whole. The third is well formed, but no pane has its key. The last is valid and shows that
    // reading went on past the others.
    Load("GlassContainer(\"1-\", 1, 5);\r\nGlassContainer(\"1-\");\r\nGlassContainer(\"9-\", 1);\r\n"
         "GlassContainer(\"2-\", 1);\r\n");
    // Pane 2 is in state 1 and not 2, because the container has not run since the load.
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 1, 0}));
}

}  // namespace glasstest
