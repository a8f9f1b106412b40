// World queries: which objects each walk asks, with which event, in which
// order, and what the caller's records hold afterwards.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "core/pc_error.h"
#include "cubeworld_test.h"
#include "world/eventqueue.h"
#include "world/gamematerial.h"
#include "world/worldquery.h"

namespace {

// Every call a test type receives, in order.
struct Call {
    QTask* task;
    uint16_t event;
};
std::vector<Call> g_queryCalls;
// The distance at which a probe reports a hit on every segment (0: no hit).
double g_hitDistance;

void Record(QTask* task, uint16_t event) { g_queryCalls.push_back({task, event}); }

void ProbeTrace(QTask* task, void* data) {
    Record(task, QTASK_EVENT_TRACELINES);
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    if (g_hitDistance <= 0.0) {
        return;
    }
    for (int i = 0; i < q->count; i++) {
        TraceResult& r = q->results[i];
        if (!r.hit || g_hitDistance < r.distance) {
            r.object = task;
            r.hit = 1;
            r.distance = g_hitDistance;
            r.point = q->starts[i];
        }
    }
}
void ProbeNextZ(QTask* task, void*) { Record(task, QTASK_EVENT_GETNEXTZ); }
void ProbeSight(QTask* task, void*) { Record(task, QTASK_EVENT_LINEOFSIGHT); }
void ProbeMaterial(QTask* task, void*) { Record(task, QTASK_EVENT_GETMATERIAL); }
void ProbeCustom(QTask* task, void*) { Record(task, 999); }

int CountOf(uint16_t event) {
    return static_cast<int>(std::count_if(g_queryCalls.begin(), g_queryCalls.end(), [&](const Call& c) { return c.event == event; }));
}

}  // namespace

class WorldQueryTest : public WorldTest {
protected:
    uint16_t probeType = QTASK_TYPE_UNDEFINED;  // a filed object that answers every query
    uint16_t fixedType = QTASK_TYPE_UNDEFINED;  // a member of the always-tested list
    uint16_t customEvent = QTASK_EVENT_UNDEFINED;
    QTask* fixed = nullptr;

    void SetUp() override {
        WorldTest::SetUp();
        probeType = TaskType_Create(0, sizeof(DynCubeObj), "Probe", DynCubeObj_Type);
        fixedType = TaskType_Create(0, sizeof(QTask), "Fixed", QTask_GetTypeID());
        customEvent = TaskEvent_Create(QTask_GetTypeID(), "Custom");
        for (uint16_t type : {probeType, fixedType}) {
            TaskType_SetHandler(type, QTASK_EVENT_TRACELINES, ProbeTrace);
            TaskType_SetHandler(type, QTASK_EVENT_GETNEXTZ, ProbeNextZ);
            TaskType_SetHandler(type, QTASK_EVENT_LINEOFSIGHT, ProbeSight);
            TaskType_SetHandler(type, QTASK_EVENT_GETMATERIAL, ProbeMaterial);
        }
        TaskType_SetHandler(probeType, customEvent, ProbeCustom);
        fixed = Task_Create(fixedType, nullptr, nullptr);
        world->alwaysTested = QTaskList_New(4);
        QTaskList_Add(world->alwaysTested, fixed);
        g_queryCalls.clear();
        g_hitDistance = 0.0;
    }
    void TearDown() override {
        QTaskList_Delete(world->alwaysTested);
        world->alwaysTested = nullptr;
        WorldTest::TearDown();
    }
    DynCubeObj* Probe(double x, double y, double z, float radius) { return Filed(x, y, z, radius, probeType); }
};

TEST_F(WorldQueryTest, MissReportsTheEndPoint) {
    Vec3d start{0, 0, 0}, end{1000, 2000, 3000};
    TraceResult r{};
    r.hit = 7;
    r.object = fixed;
    World_TraceLines(world, &start, &end, &r, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(r.hit, 0);
    EXPECT_EQ(r.object, nullptr);
    EXPECT_EQ(r.point.y, 2000.0);
    EXPECT_EQ(CountOf(QTASK_EVENT_TRACELINES), 1);  // the always-tested member only
}

TEST_F(WorldQueryTest, EqualDistancesKeepTheFirstQueued) {
    Probe(500, 0, 0, 100);
    Probe(-500, 0, 0, 100);
    Vec3d start{-1000, 0, 0}, end{1000, 0, 0};
    TraceResult r{};
    g_hitDistance = 100.0;
    World_TraceLines(world, &start, &end, &r, 1, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_OBJECTS);
    ASSERT_EQ(g_queryCalls.size(), 2u);
    EXPECT_EQ(r.hit, 1);
    EXPECT_EQ(r.object, g_queryCalls[0].task);
    const WorldQueryStats* stats = WorldQuery_GetStats();
    EXPECT_EQ(stats->traceCalls, 1);
    EXPECT_EQ(stats->segments, 1);
}

TEST_F(WorldQueryTest, VerticalBatchAsksGetNextZ) {
    Probe(100, 100, 0, 50);
    Vec3d starts[2] = {{100, 100, 1000}, {120, 100, 1000}};
    Vec3d ends[2] = {{100, 100, -1000}, {120, 100, -1000}};
    TraceResult r[2] = {};
    World_TraceLines(world, starts, ends, r, 2, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFF);
    ASSERT_EQ(g_queryCalls.size(), 2u);
    EXPECT_EQ(g_queryCalls[0].event, QTASK_EVENT_GETNEXTZ);
    EXPECT_NE(g_queryCalls[0].task, fixed);
    EXPECT_EQ(g_queryCalls[1].event, QTASK_EVENT_TRACELINES);
    EXPECT_EQ(g_queryCalls[1].task, fixed);
    // World_TraceVertical sends GetNextZ to the always-tested list as well.
    g_queryCalls.clear();
    double offsets[2] = {-2000.0, -2000.0};
    World_TraceVertical(world, r, starts, 2, offsets, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(CountOf(QTASK_EVENT_GETNEXTZ), 2);
    EXPECT_EQ(CountOf(QTASK_EVENT_TRACELINES), 0);
    EXPECT_EQ(r[1].point.z, -1000.0);
}

TEST_F(WorldQueryTest, SightLines) {
    Probe(0, 0, 0, 1000);
    Vec3d a{10, 10, 10};
    SightResult out{0.5f, reinterpret_cast<QMaterial*>(this)};
    EXPECT_TRUE(World_LineOfSight(world, &a, &a, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_OBJECTS,
                                  WORLDQUERY_LOS_OBJECTS, &out));
    EXPECT_EQ(g_queryCalls.size(), 0u);
    Vec3d b{-10, -10, -10};
    EXPECT_TRUE(World_LineOfSight(world, &a, &b, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_OBJECTS,
                                  WORLDQUERY_LOS_OBJECTS, &out));
    EXPECT_EQ(CountOf(QTASK_EVENT_LINEOFSIGHT), 1);
    EXPECT_EQ(out.visibility, 1.0f);
    EXPECT_EQ(out.material, nullptr);
    // A hit on the always-tested list blocks the sight line.
    g_hitDistance = 5.0;
    EXPECT_FALSE(World_LineOfSight(world, &a, &b, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFF, WORLDQUERY_LOS_OBJECTS,
                                   &out));
    EXPECT_EQ(out.visibility, 0.0f);
    EXPECT_EQ(WorldQuery_GetStats()->sightCalls, 3);
}

TEST_F(WorldQueryTest, MaterialAsksAboutTheFirstPointOnly) {
    Probe(100000, 0, 0, 1000);
    Vec3d points[2] = {{0, 0, 0}, {100000, 0, 0}};
    QMaterial* results[2] = {reinterpret_cast<QMaterial*>(this), reinterpret_cast<QMaterial*>(this)};
    World_GetMaterials(world, results, points, 2, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_OBJECTS);
    EXPECT_EQ(g_queryCalls.size(), 0u);
    EXPECT_EQ(results[0], nullptr);
    EXPECT_EQ(results[1], nullptr);
    std::swap(points[0], points[1]);
    World_GetMaterials(world, results, points, 2, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_OBJECTS);
    EXPECT_EQ(CountOf(QTASK_EVENT_GETMATERIAL), 1);
}

TEST_F(WorldQueryTest, TopBitAloneAsksOnlyTheAlwaysTested) {
    Probe(0, 0, 0, 1000);
    Vec3d s{-500, 1, 1}, e{500, 1, 1};
    TraceResult r{};
    World_TraceLines(world, &s, &e, &r, 1, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
    QMaterial* m = nullptr;
    World_GetMaterials(world, &m, &s, 1, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
    ASSERT_EQ(g_queryCalls.size(), 2u);
    for (const Call& c : g_queryCalls) {
        EXPECT_EQ(c.task, fixed);
    }
    // Mask 0 asks nobody.
    g_queryCalls.clear();
    World_TraceLines(world, &s, &e, &r, 1, WORLDQUERY_NO_TAG, nullptr, 0);
    EXPECT_EQ(g_queryCalls.size(), 0u);
}

// An always-tested object that is also filed in cubes (as a terrain is) is
// asked a trace once: by the segment walk when it finds it, else from the
// list. The exhaustive traces ask it both ways. Its answer stands either way.
TEST_F(WorldQueryTest, AnAlwaysTestedObjectFiledInCubesIsAskedATraceOnce) {
    DynCubeObj* both = Probe(0, 0, 0, 1000);
    QTaskList_Add(world->alwaysTested, &both->obj.task);
    struct Case {
        const char* what;
        Vec3d start, end;
        uint32_t mask;
        int exhaustive;
        int askedBoth;   // TraceLines calls the filed member gets
        int askedFixed;  // and the member filed nowhere
    } cases[] = {
        {"through its cube, every bit", {-500, 1, 1}, {500, 1, 1}, 0xFFFFFFFF, 0, 1, 1},
        {"through its cube, exhaustive", {-500, 1, 1}, {500, 1, 1}, 0xFFFFFFFF, 1, 2, 1},
        {"through its cube, objects only", {-500, 1, 1}, {500, 1, 1}, WORLDQUERY_MASK_OBJECTS, 0, 1, 0},
        {"through its cube, the list only", {-500, 1, 1}, {500, 1, 1}, WORLDQUERY_MASK_ALWAYS_TESTED, 0, 1, 1},
        {"far from its cube", {9000000, 1, 1}, {9000500, 1, 1}, 0xFFFFFFFF, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_queryCalls.clear();
        g_hitDistance = 25.0;
        TraceResult r{};
        World_SetExhaustiveTraces(c.exhaustive);
        World_TraceLines(world, &c.start, &c.end, &r, 1, WORLDQUERY_NO_TAG, nullptr, c.mask);
        World_SetExhaustiveTraces(0);
        int askedBoth = 0, askedFixed = 0;
        for (const Call& call : g_queryCalls) {
            EXPECT_EQ(call.event, QTASK_EVENT_TRACELINES);
            askedBoth += call.task == &both->obj.task;
            askedFixed += call.task == fixed;
        }
        EXPECT_EQ(askedBoth, c.askedBoth);
        EXPECT_EQ(askedFixed, c.askedFixed);
        // The first answerer at the shared distance keeps the hit.
        ASSERT_EQ(r.hit, 1);
        EXPECT_EQ(r.object, g_queryCalls.front().task);
        EXPECT_EQ(r.distance, 25.0);
    }
}

// Over the limits: a warning, nobody asked, the results as prepared.
TEST_F(WorldQueryTest, BatchesOverTheLimitsAskNobody) {
    Probe(0, 0, 0, 100000);
    std::vector<Vec3d> starts(300, Vec3d{-10, 0, 0}), ends(300, Vec3d{10, 5, 0});
    std::vector<TraceResult> results(300);
    results[299].hit = 1;
    int warnings = static_cast<int>(reports().warnings.size());
    World_TraceLines(world, starts.data(), ends.data(), results.data(), 257, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(results[256].hit, 0);
    EXPECT_EQ(results[256].point.y, 5.0);
    EXPECT_EQ(results[299].hit, 1);
    std::vector<QMaterial*> materials(300, reinterpret_cast<QMaterial*>(this));
    World_GetMaterials(world, materials.data(), starts.data(), 129, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(materials[128], nullptr);
    EXPECT_EQ(g_queryCalls.size(), 0u);
    EXPECT_EQ(static_cast<int>(reports().warnings.size()), warnings + 2);
}

// A vertical trace of more points than one batch holds asks in batches and
// answers every point, each with its own result.
TEST_F(WorldQueryTest, VerticalTracesBeyondOneBatchAnswerEveryPoint) {
    static int points;
    points = 0;
    TaskType_SetHandler(probeType, QTASK_EVENT_GETNEXTZ, [](QTask* task, void* data) {
        Record(task, QTASK_EVENT_GETNEXTZ);
        SegmentQuery* q = static_cast<SegmentQuery*>(data);
        for (int i = 0; i < q->count; i++) {
            q->results[i].hit = 1;
            q->results[i].object = task;
            q->results[i].point = {q->starts[i].x, q->starts[i].y, q->ends[i].z + 1.0};
            points++;
        }
    });
    DynCubeObj* probe = Probe(0, 0, 0, 100000);
    for (int count : {1, 20, 21, 45}) {
        std::vector<Vec3d> starts;
        for (int i = 0; i < count; i++) starts.push_back({double(i) * 10.0, 0, 1000});
        std::vector<double> offsets(size_t(count), -2000.0);
        std::vector<TraceResult> results(static_cast<size_t>(count));
        g_queryCalls.clear();
        points = 0;
        World_TraceVertical(world, results.data(), starts.data(), count, offsets.data(), WORLDQUERY_NO_TAG, nullptr,
                            WORLDQUERY_MASK_OBJECTS);
        EXPECT_EQ(points, count);
        EXPECT_EQ(CountOf(QTASK_EVENT_GETNEXTZ), (count + WORLDQUERY_MAX_VERTICAL - 1) / WORLDQUERY_MAX_VERTICAL);
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(results[size_t(i)].hit, 1) << count << " " << i;
            EXPECT_EQ(results[size_t(i)].object, &probe->obj.task) << count << " " << i;
            EXPECT_EQ(results[size_t(i)].point.x, double(i) * 10.0) << count << " " << i;
        }
    }
}

// The walks against a brute-force scan of every object, over random worlds.
TEST_F(WorldQueryTest, WalksAgreeWithBruteForce) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> pos(-2.0e5, 2.0e5);
    std::uniform_real_distribution<float> rad(0.0f, 20000.0f);
    std::vector<DynCubeObj*> objects;
    for (int i = 0; i < 300; i++) {
        objects.push_back(Probe(pos(rng), pos(rng), pos(rng) * 0.1, rad(rng)));
    }
    auto asked = [&]() {
        std::set<QTask*> s;
        for (const Call& c : g_queryCalls) {
            s.insert(c.task);
        }
        g_queryCalls.clear();
        return s;
    };
    auto boxMeets = [](const DynCubeObj* o, const Vec3d& lo, const Vec3d& hi) {
        const Vec3d& p = o->obj.position;
        double r = o->obj.radius;
        return p.x + r >= lo.x && p.x - r <= hi.x && p.y + r >= lo.y && p.y - r <= hi.y && p.z + r >= lo.z &&
               p.z - r <= hi.z;
    };
    for (int round = 0; round < 40; round++) {
        // Box walk: exactly the objects whose sphere box meets the box.
        Vec3d c{pos(rng), pos(rng), pos(rng) * 0.1};
        double half = std::abs(pos(rng)) * 0.3;
        Vec3d lo{c.x - half, c.y - half, c.z - half}, hi{c.x + half, c.y + half, c.z + half};
        CubeWorld_QueryBox(world, &lo, customEvent, nullptr, &hi, 0xFFFFFFFF);
        std::set<QTask*> got = asked();
        CubeWorld_QuerySphere(world, &c, customEvent, nullptr, half, 0xFFFFFFFF);
        EXPECT_EQ(asked(), got);
        std::set<QTask*> want;
        for (DynCubeObj* o : objects) {
            if (boxMeets(o, lo, hi)) {
                want.insert(&o->obj.task);
            }
        }
        EXPECT_EQ(got, want) << "box round " << round;
        // Point walk: exactly the objects whose sphere strictly holds the point.
        CubeWorld_EventAtPoint(world, customEvent, nullptr, &c, 0xFFFFFFFF);
        want.clear();
        for (DynCubeObj* o : objects) {
            double dx = c.x - o->obj.position.x, dy = c.y - o->obj.position.y, dz = c.z - o->obj.position.z;
            if (dx * dx + dy * dy + dz * dz < double(o->obj.radius) * o->obj.radius) {
                want.insert(&o->obj.task);
            }
        }
        EXPECT_EQ(asked(), want) << "point round " << round;
        // Segment walk: every object whose sphere the segment passes through is
        // asked, and only objects whose sphere box meets the segments' box.
        Vec3d s{pos(rng), pos(rng), pos(rng) * 0.1}, e{pos(rng), pos(rng), pos(rng) * 0.1};
        CubeWorld_TraceSegments(world, customEvent, nullptr, &s, &e, 1, 0xFFFFFFFF);
        got = asked();
        Vec3d slo{std::min(s.x, e.x), std::min(s.y, e.y), std::min(s.z, e.z)};
        Vec3d shi{std::max(s.x, e.x), std::max(s.y, e.y), std::max(s.z, e.z)};
        for (DynCubeObj* o : objects) {
            const Vec3d& p = o->obj.position;
            Vec3d d{e.x - s.x, e.y - s.y, e.z - s.z};
            double t = ((p.x - s.x) * d.x + (p.y - s.y) * d.y + (p.z - s.z) * d.z) / (d.x * d.x + d.y * d.y + d.z * d.z);
            t = std::clamp(t, 0.0, 1.0);
            double qx = s.x + d.x * t - p.x, qy = s.y + d.y * t - p.y, qz = s.z + d.z * t - p.z;
            bool cut = qx * qx + qy * qy + qz * qz <= double(o->obj.radius) * o->obj.radius;
            if (cut) {
                EXPECT_TRUE(got.count(&o->obj.task)) << "segment round " << round;
            }
            if (got.count(&o->obj.task)) {
                EXPECT_TRUE(boxMeets(o, slo, shi)) << "segment round " << round;
            }
        }
        // A batch of short segments far apart: every object one of them
        // passes through is asked, and only objects whose sphere box meets
        // the box of the whole batch.
        constexpr int kBatch = 4;
        Vec3d starts[kBatch], ends[kBatch];
        Vec3d blo{}, bhi{};
        for (int i = 0; i < kBatch; i++) {
            starts[i] = {pos(rng), pos(rng), pos(rng) * 0.1};
            ends[i] = {starts[i].x + pos(rng) * 0.05, starts[i].y + pos(rng) * 0.05, starts[i].z + pos(rng) * 0.01};
            Vec3d lo{std::min(starts[i].x, ends[i].x), std::min(starts[i].y, ends[i].y), std::min(starts[i].z, ends[i].z)};
            Vec3d hi{std::max(starts[i].x, ends[i].x), std::max(starts[i].y, ends[i].y), std::max(starts[i].z, ends[i].z)};
            blo = i == 0 ? lo : Vec3d{std::min(blo.x, lo.x), std::min(blo.y, lo.y), std::min(blo.z, lo.z)};
            bhi = i == 0 ? hi : Vec3d{std::max(bhi.x, hi.x), std::max(bhi.y, hi.y), std::max(bhi.z, hi.z)};
        }
        CubeWorld_TraceSegments(world, customEvent, nullptr, starts, ends, kBatch, 0xFFFFFFFF);
        got = asked();
        for (DynCubeObj* o : objects) {
            const Vec3d& p = o->obj.position;
            bool cut = false;
            for (int i = 0; i < kBatch && !cut; i++) {
                Vec3d d{ends[i].x - starts[i].x, ends[i].y - starts[i].y, ends[i].z - starts[i].z};
                double t = ((p.x - starts[i].x) * d.x + (p.y - starts[i].y) * d.y + (p.z - starts[i].z) * d.z) /
                           (d.x * d.x + d.y * d.y + d.z * d.z);
                t = std::clamp(t, 0.0, 1.0);
                double qx = starts[i].x + d.x * t - p.x, qy = starts[i].y + d.y * t - p.y,
                       qz = starts[i].z + d.z * t - p.z;
                cut = qx * qx + qy * qy + qz * qz <= double(o->obj.radius) * o->obj.radius;
            }
            if (cut) {
                EXPECT_TRUE(got.count(&o->obj.task)) << "batch round " << round;
            }
            if (got.count(&o->obj.task)) {
                EXPECT_TRUE(boxMeets(o, blo, bhi)) << "batch round " << round;
            }
        }
    }
}

// Objects coming and going change which cubes a segment walk must test
// segment by segment: each batch is tested with its own segments, whether
// the walk before it tested any cube or none (a lone object's cube).
TEST_F(WorldQueryTest, SegmentBatchesFollowTheTreeAsObjectsComeAndGo) {
    // Away from the axes' zero, where a sphere would straddle the root's octants and be filed in the root.
    constexpr double kFar = 500000000.0;  // about half the root's reach
    DynCubeObj* centre = Probe(1000, 1000, 1000, 100);
    auto trace = [&](double x0, double x1) {
        g_queryCalls.clear();
        const Vec3d s{x0, 1000, 1000}, e{x1, 1000, 1000};
        CubeWorld_TraceSegments(world, customEvent, nullptr, &s, &e, 1, 0xFFFFFFFF);
        std::set<QTask*> asked;
        for (const Call& c : g_queryCalls) asked.insert(c.task);
        return asked;
    };
    const std::set<QTask*> none;
    const std::set<QTask*> justCentre{&centre->obj.task};
    // The lone object's cube is the start cube: no cube below it to test.
    EXPECT_EQ(trace(500, 1500), justCentre);
    EXPECT_EQ(trace(9000000, 9000500), none);
    // Two more far out on either side: the root becomes the start cube, and
    // their cubes lie deep below it, each tested on the way down.
    DynCubeObj* east = Probe(kFar, 1000, 1000, 100);
    DynCubeObj* west = Probe(-kFar, 1000, 1000, 100);
    ASSERT_NE(east->cube, world->root);
    ASSERT_NE(west->cube, world->root);
    const std::set<QTask*> justEast{&east->obj.task}, justWest{&west->obj.task};
    EXPECT_EQ(trace(kFar - 500, kFar + 500), justEast);
    EXPECT_EQ(trace(-kFar - 500, -kFar + 500), justWest);
    EXPECT_EQ(trace(kFar - 500, kFar + 500), justEast);
    // Grazing: a segment ending just short of the sphere's box, then on its face.
    EXPECT_EQ(trace(-kFar - 500, -kFar - 101), none);
    EXPECT_EQ(trace(-kFar - 500, -kFar - 100), justWest);
    // Gone again: the walk starts at the lone object's cube once more.
    CubeWorld_Remove(world, east);
    CubeWorld_Remove(world, west);
    EXPECT_EQ(trace(kFar - 500, kFar + 500), none);
    EXPECT_EQ(trace(500, 1500), justCentre);
}

TEST_F(WorldQueryTest, EventQueueOrderAndExhaustion) {
    DynCubeObj* a = Probe(0, 0, 0, 1);
    DynCubeObj* b = Probe(0, 0, 0, 1);
    EventQueue q{};
    EventQueue_Add(&q, &a->obj.task, customEvent, nullptr);
    EventQueue_Push(&q, &b->obj.task, customEvent, nullptr);
    EventQueue_AddNoArg(&q, fixed, customEvent);  // no handler: dropped
    EventQueue_Flush(&q);
    ASSERT_EQ(g_queryCalls.size(), 2u);
    EXPECT_EQ(g_queryCalls[0].task, &b->obj.task);
    EXPECT_EQ(g_queryCalls[1].task, &a->obj.task);
    EXPECT_EQ(EventQueue_FreeCount(), EVENTQUEUE_NODES);
    // Exhaustion takes another block with one warning; nothing is lost.
    g_queryCalls.clear();
    int warnings = static_cast<int>(reports().warnings.size());
    for (int i = 0; i < EVENTQUEUE_NODES + 10; i++) {
        EventQueue_Add(&q, &a->obj.task, customEvent, nullptr);
    }
    EXPECT_EQ(static_cast<int>(reports().warnings.size()), warnings + 1);
    EventQueue_Flush(&q);
    EXPECT_EQ(static_cast<int>(g_queryCalls.size()), EVENTQUEUE_NODES + 10);
    EXPECT_EQ(EventQueue_FreeCount(), 2 * EVENTQUEUE_NODES);
    EventQueue_Add(&q, &a->obj.task, customEvent, nullptr);
    EventQueue_Discard(&q);
    EXPECT_EQ(q.head, nullptr);
    EXPECT_EQ(EventQueue_FreeCount(), 2 * EVENTQUEUE_NODES);
}
