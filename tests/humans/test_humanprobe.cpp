// Human collision probes over small rigid boxes built in memory: the roof and
// the pose-room mask, walls, corners and sliding, the step down and the
// ledge, humans keeping apart, the prone turn, the slope sample, the one
// batch per wall probe, and answers without normals.
#include <cmath>
#include <memory>
#include <vector>

#include "../world/rigid_test.h"
#include "human_test_support.h"
#include "humans/humanprobe.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace {

constexpr double kProbeMetre = 4096.0;

// A closed axis-aligned box of rigid triangles (both faces count), its faces
// turned outwards, centred on the object's position.
void HumanProbeTest_BuildBox(tv::FixtureModel* model, const Vec3& half) {
    std::vector<Vec3> points;
    for (int i = 0; i < 8; i++) {
        points.push_back(Vec3{(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z});
    }
    // Each face by its four corners, in order around it.
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    std::vector<tv::FixtureTriangle> triangles;
    for (const auto& f : faces) {
        for (int k = 0; k < 2; k++) {
            uint16_t a = f[0], b = f[k + 1], c = f[k + 2];
            const Vec3& p0 = points[a];
            const Vec3& p1 = points[b];
            const Vec3& p2 = points[c];
            // The face normal is (p2 - p0) x (p1 - p0); outwards means along the centre of the triangle.
            const Vec3 u{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
            const Vec3 v{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
            const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            const Vec3 centre{(p0.x + p1.x + p2.x) / 3, (p0.y + p1.y + p2.y) / 3, (p0.z + p1.z + p2.z) / 3};
            if (n.x * centre.x + n.y * centre.y + n.z * centre.z < 0.0f) std::swap(b, c);
            triangles.push_back(tv::FixtureTriangle{{a, b, c}, 0});  // surface 0: material 1 (0 is ignored)
        }
    }
    const float radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    model->Build(points, triangles, {{-1, 1}}, {}, radius);
}

}  // namespace

class HumanProbeTest : public htest::HumanTest {
protected:
    void SetUp() override {
        htest::HumanTest::SetUp();
        Game_SetCurrentWorld(world_);
    }
    // A static box from lo to hi (world units) under the level, filed in the world.
    void Box(Vec3d lo, Vec3d hi) {
        models_.push_back(std::make_unique<tv::FixtureModel>());
        tv::FixtureModel* model = models_.back().get();
        HumanProbeTest_BuildBox(model, Vec3{float((hi.x - lo.x) / 2), float((hi.y - lo.y) / 2), float((hi.z - lo.z) / 2)});
        auto* object = reinterpret_cast<RigidDynCubeObj*>(Task_Create(RigidDynCubeObj_Type, level_, nullptr));
        RigidObj_Reset(object, world_);
        object->model.base.obj.position = Vec3d{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        RigidObj_SetModel(&model->model, object);
        DynCubeObjRegisterData record{0, world_, 0};
        Task_SendEvent(&object->model.base.obj.task, DynCubeObjRegister_Event, &record);
    }
    // The floor: a slab 0.5 m thick whose top is at z, from x0 to x1 and 20 m across around y.
    void Floor(double z, double x0 = -40960.0, double x1 = 40960.0, double y = 0.0) {
        Box(Vec3d{x0, y - 40960.0, z - 2048.0}, Vec3d{x1, y + 40960.0, z});
    }
    // A standing human at a point, facing +y, in the world.
    Human* Standing(double x, double y, double z, int32_t pose = 0) {
        Human* h = MakeHuman("velko_1", x, y, z);
        Matrix_SetIdentity(&h->bone.model.orientation);
        h->ePose = pose;
        h->isInWorld = 1;
        h->groundProbeStartOffset = 1228.8f;
        return h;
    }
    // One wall probe from the human's position towards the target; the flags after it.
    int32_t Wall(Human* h, Vec3d* target) {
        Vec3d from = *Human_GetPosition(h);
        Vec3d displacement{};
        int32_t flags = 0;
        Human_ProbeCollision(h, &from, target, &displacement, &flags);
        EXPECT_DOUBLE_EQ(displacement.x, target->x - from.x);
        EXPECT_DOUBLE_EQ(displacement.y, target->y - from.y);
        return flags;
    }
    // Walks the human by a wished move per step through the wall probe; returns the last displacement.
    Vec3d Walk(Human* h, double dx, double dy, int steps) {
        Vec3d displacement{};
        for (int i = 0; i < steps; i++) {
            Vec3d from = *Human_GetPosition(h);
            Vec3d target{from.x + dx, from.y + dy, from.z};
            int32_t flags = 0;
            Human_ProbeCollision(h, &from, &target, &displacement, &flags);
            *Human_GetPosition(h) = target;
        }
        return displacement;
    }

    std::vector<std::unique_ptr<tv::FixtureModel>> models_;
};

// The roof over the feet decides which poses have room (bit 0 stand, 1 kneel,
// 2 lie, 3 jump); the lying bit is never the probe's. The floor under the
// feet, whose faces the trace meets from both sides, is no roof: a room's
// floor never kept its occupant from standing.
TEST_F(HumanProbeTest, RoofLeavesThePosesThatFit) {
    struct Case {
        const char* name;
        int32_t pose;
        double roof;  // metres above the feet; 0: none
        uint8_t room;
        bool floor = false;  // standing on a floor whose top is at the feet
    };
    const Case cases[] = {
        {"standing, open sky", 0, 0.0, 15},
        {"standing on a floor, open sky", 0, 0.0, 15, true},
        {"standing on a floor under 2.4 m: everything", 0, 2.4, 15, true},
        {"standing on a floor under 1.5 m: crouching only", 0, 1.5, HUMANPROBE_ROOM_KNEEL | HUMANPROBE_ROOM_LIE, true},
        {"lying on a floor, open sky", 2, 0.0, 15, true},
        {"standing under 1.5 m: crouching only", 0, 1.5, HUMANPROBE_ROOM_KNEEL | HUMANPROBE_ROOM_LIE},
        {"standing under 2.0 m: no jump", 0, 2.0, 7},
        {"standing under 2.4 m: everything", 0, 2.4, 15},
        {"crouching under 1.5 m", 1, 1.5, HUMANPROBE_ROOM_KNEEL | HUMANPROBE_ROOM_LIE},
        {"lying under 1.4 m: not even crouching", 2, 1.4, HUMANPROBE_ROOM_LIE},
        {"lying under 1.6 m: crouching", 2, 1.6, HUMANPROBE_ROOM_KNEEL | HUMANPROBE_ROOM_LIE},
        {"lying under 2.0 m: no jump", 2, 2.0, 7},
    };
    double x = 0.0;  // each case 25 m from the last
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 102400.0;
        const double roof = c.roof * kProbeMetre;
        if (c.roof > 0.0) Box(Vec3d{x - 8192, -8192, roof}, Vec3d{x + 8192, 8192, roof + 2048});
        if (c.floor) Box(Vec3d{x - 8192, -8192, -2048}, Vec3d{x + 8192, 8192, 0});
        Human* h = Standing(x, 0, 0, c.pose);
        h->poseRoomMask = 0;
        Vec3d target{x, 0, 0};
        Wall(h, &target);
        EXPECT_EQ(h->poseRoomMask, c.room);
        // A rising target stays down under a roof.
        Vec3d rising{x, 0, 2000};
        Wall(h, &rising);
        EXPECT_DOUBLE_EQ(rising.z, c.roof > 0.0 ? 0.0 : 2000.0);
    }
}

// A diagonal walk into a right-angle corner stops short of both walls; a
// walk along or slanting into one wall slides along it.
TEST_F(HumanProbeTest, CornersStopAndWallsSlide) {
    // Walls: x >= 4096 and y >= 4096 (one metre from the origin), 3 m high.
    Box(Vec3d{4096, -40960, 0}, Vec3d{8192, 40960, 12288});
    Box(Vec3d{-40960, 4096, 0}, Vec3d{4096, 8192, 12288});
    struct Case {
        const char* name;
        Vec3d start;
        double dx, dy;
        bool stops;
    };
    const Case cases[] = {
        {"diagonal into the corner", {0, 0, 0}, 600, 600, true},
        {"slanting into the x wall, away from the corner", {3000, -20000, 0}, 300, -800, false},
        {"along the x wall", {3000, -20000, 0}, 0, -800, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Human* h = Standing(c.start.x, c.start.y, c.start.z);
        const Vec3d last = Walk(h, c.dx, c.dy, 20);
        const Vec3d& p = *Human_GetPosition(h);
        // Never nearer than 0.1 m to either wall.
        EXPECT_LE(p.x, 4096.0 - 409.6 + 1e-3);
        EXPECT_LE(p.y, 4096.0 - 409.6 + 1e-3);
        if (c.stops) {
            EXPECT_NEAR(last.x, 0.0, 1e-6);
            EXPECT_NEAR(last.y, 0.0, 1e-6);
        } else {
            EXPECT_NEAR(last.y, c.dy, 1e-3) << "the move along the wall is kept whole";
            EXPECT_NEAR(last.x, 0.0, 1e-3) << "nothing into the wall";
        }
        Task_Delete(htest::HumanTest::TaskOf(h));
    }
}

// A wall the body's square entered pushes it back out to 0.1 m and reports contact.
TEST_F(HumanProbeTest, PenetrationPushesOut) {
    Box(Vec3d{4096, -40960, 0}, Vec3d{8192, 40960, 12288});
    Human* h = Standing(4096 - 200, 0, 0);
    Vec3d target = *Human_GetPosition(h);
    const int32_t flags = Wall(h, &target);
    EXPECT_NE(flags & HUMAN_SIGNAL_WALL, 0);
    EXPECT_NEAR(target.x, 4096 - 409.6, 1e-2);
    // Away from every wall nothing is touched.
    Human* free = Standing(-20000, 0, 0);
    Vec3d still = *Human_GetPosition(free);
    EXPECT_EQ(Wall(free, &still) & HUMAN_SIGNAL_WALL, 0);
    EXPECT_DOUBLE_EQ(still.x, -20000.0);
}

// The wall probe is one batch of the world's traces: standing, four heights
// (the knee and three more) of eight directions and the move, and the roof:
// 37 segments moving, 33 standing still; lying, no knee: 28 and 25.
TEST_F(HumanProbeTest, WallProbeIsOneBatch) {
    Human* h = Standing(0, 0, 0);
    for (int pose : {0, 2}) {
        h->ePose = pose;
        const int moving = pose == 2 ? 28 : 37, still = pose == 2 ? 25 : 33;
        for (auto [move, segments] : {std::pair<double, int>{300.0, moving}, std::pair<double, int>{0.0, still}}) {
            CubeWorld_ClearQueryCounters();
            Vec3d target{move, 0, 0};
            Wall(h, &target);
            EXPECT_EQ(WorldQuery_GetStats()->traceCalls, 1) << "pose " << pose;
            EXPECT_EQ(WorldQuery_GetStats()->segments, segments) << "pose " << pose;
        }
    }
    // A pose the probe does not know traces nothing and keeps the target.
    h->ePose = 7;
    CubeWorld_ClearQueryCounters();
    Vec3d target{300, 200, 0};
    Wall(h, &target);
    EXPECT_EQ(WorldQuery_GetStats()->traceCalls, 0);
    EXPECT_DOUBLE_EQ(target.x, 300.0);
}

// The ground probe follows a 0.15 m step down (step height 0.2 m); at 0.25 m
// the body loses the ground and falls.
TEST_F(HumanProbeTest, StepDownAndLedge) {
    struct Case {
        double drop;  // metres
        bool onGround;
    };
    const Case cases[] = {{0.15, true}, {0.25, false}, {0.0, true}};
    double y = 0.0;  // each case 50 m from the last
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drop);
        y += 204800.0;
        Floor(0.0, -40960, 0, y);
        Floor(-c.drop * kProbeMetre, 0, 40960, y);
        Human* h = Standing(-400, y, 0);
        const Vec3d from = *Human_GetPosition(h);
        Vec3d target{800, y, 0};
        Vec3d out{};
        int32_t flags = HUMAN_SIGNAL_ON_GROUND;
        Human_ProbeGround(h, &from, &target, &out, &flags, HUMAN_DEFAULT_STEP_HEIGHT);
        EXPECT_EQ((flags & HUMAN_SIGNAL_ON_GROUND) != 0, c.onGround);
        EXPECT_NEAR(h->vDistanceToGround, c.drop * kProbeMetre, 1e-2);
        EXPECT_NEAR(target.z, c.onGround ? -c.drop * kProbeMetre : 0.0, 1e-2);
        EXPECT_DOUBLE_EQ(out.z, target.z - from.z);
        EXPECT_EQ(h->groundProbe.hit, 1);
        EXPECT_NEAR(h->groundProbe.tGroundNormal.z, 1.0f, 1e-5f);
        EXPECT_EQ(h->isShadowPosValid, 1);
        EXPECT_EQ(Human_GetGroundObject(h) != nullptr, c.onGround);
        if (c.onGround && c.drop > 0.0) {
            // Walking down: the angle of the move, as a share of a right angle.
            const double angle = std::asin(-c.drop * kProbeMetre / std::sqrt(1200.0 * 1200.0 + std::pow(c.drop * kProbeMetre, 2)));
            EXPECT_NEAR(h->vGroundAngle, angle, 1e-4);
            EXPECT_NEAR(h->vGroundAngleFactor, angle * 2.0 / M_PI, 1e-4);
        }
    }
}

// The roof query over the ground probe sets the roof bit within 1.8 m of the
// probe point; with no ground at all the body falls and has no shadow.
TEST_F(HumanProbeTest, RoofSignalAndNoGround) {
    Human* h = Standing(0, 0, 0);
    Vec3d from = *Human_GetPosition(h), target = from, out{};
    int32_t flags = HUMAN_SIGNAL_ON_GROUND | HUMAN_SIGNAL_ROOF;
    Human_ProbeGround(h, &from, &target, &out, &flags, HUMAN_DEFAULT_STEP_HEIGHT);
    EXPECT_EQ(flags & (HUMAN_SIGNAL_ON_GROUND | HUMAN_SIGNAL_ROOF), 0);
    EXPECT_EQ(h->isShadowPosValid, 0);
    EXPECT_EQ(h->groundProbe.hit, 0);
    Floor(0.0);
    Box(Vec3d{-8192, -8192, 6144}, Vec3d{8192, 8192, 8192});
    Human_ProbeGround(h, &from, &target, &out, &flags, HUMAN_DEFAULT_STEP_HEIGHT);
    EXPECT_NE(flags & HUMAN_SIGNAL_ON_GROUND, 0);
    EXPECT_NE(flags & HUMAN_SIGNAL_ROOF, 0);
    EXPECT_NEAR(h->vDistanceToRoof, 6144 - 1228.8, 1e-2);
}

// A body that sank below a floor is lifted back onto it; a dead one is only lifted, never snapped down.
TEST_F(HumanProbeTest, SunkBodiesAndDeadOnes) {
    // A single upward-facing floor at z 0 (a thin box would show its underside first).
    Floor(0.0);
    Human* h = Standing(0, 0, -6000);
    Vec3d from = *Human_GetPosition(h), target = from, out{};
    int32_t flags = 0;
    Human_ProbeGround(h, &from, &target, &out, &flags, HUMAN_DEFAULT_STEP_HEIGHT);
    EXPECT_EQ(flags & HUMAN_SIGNAL_ON_GROUND, 0) << "the slab's underside faces down: no ground";
    // A dead body just above the ground stays where it is, one just inside is lifted.
    Human* dead = Standing(1000, 0, 400);
    dead->isDead = 1;
    for (auto [z, expected] : {std::pair<double, double>{400.0, 400.0}, std::pair<double, double>{-300.0, 0.0}}) {
        Vec3d f{1000, 0, z}, t = f, o{};
        int32_t fl = 0;
        Human_ProbeGround(dead, &f, &t, &o, &fl, HUMAN_DEFAULT_STEP_HEIGHT);
        EXPECT_NE(fl & HUMAN_SIGNAL_ON_GROUND, 0);
        EXPECT_NEAR(t.z, expected, 1e-2);
    }
}

// Living humans in the world keep 0.75 m apart horizontally unless 1.8 m apart in height; moving away is allowed.
TEST_F(HumanProbeTest, HumansKeepApart) {
    struct Case {
        const char* name;
        Vec3d other;
        bool dead, inWorld;
        Vec3d target;
        bool blocked;
    };
    const Case cases[] = {
        {"walking into another", {0, 3500, 0}, false, true, {0, 600, 0}, true},
        {"stopping 0.75 m short is fine", {0, 3700, 0}, false, true, {0, 600, 0}, false},
        {"one 1.8 m higher passes", {0, 3500, 7372.8 + 1}, false, true, {0, 600, 0}, false},
        {"one 1.7 m higher does not", {0, 3500, 6963.2}, false, true, {0, 600, 0}, true},
        {"a dead one is no obstacle", {0, 3500, 0}, true, false, {0, 600, 0}, false},
        {"one out of the world is none", {0, 3500, 0}, false, false, {0, 600, 0}, false},
        {"moving away from one too close", {0, 1000, 0}, false, true, {0, -300, 0}, false},
        {"sideways but nearer, too close", {0, 1000, 0}, false, true, {200, 200, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Human* h = Standing(0, 0, 0);
        Human* other = Standing(c.other.x, c.other.y, c.other.z);
        other->isDead = c.dead ? 1 : 0;
        other->isInWorld = c.inWorld ? 1 : 0;
        const Vec3d from = *Human_GetPosition(h);
        Vec3d target = c.target, out{};
        Human_CollideHumans(h, &target, &from, &out);
        const Vec3d expected = c.blocked ? from : c.target;
        EXPECT_DOUBLE_EQ(target.x, expected.x);
        EXPECT_DOUBLE_EQ(target.y, expected.y);
        EXPECT_DOUBLE_EQ(out.y, target.y - from.y);
        Task_Delete(htest::HumanTest::TaskOf(other));
        Task_Delete(htest::HumanTest::TaskOf(h));
    }
}

// A lying body turning its head into a wall is blocked on that side and pushed away from it; the other way is free.
TEST_F(HumanProbeTest, ProneTurn) {
    Floor(0.0);
    Box(Vec3d{1500, -40960, 0}, Vec3d{4096, 40960, 12288});  // a wall 0.37 m to the right
    Human* h = Standing(0, 0, 0, 2);
    const Matrix33 identity = h->bone.model.orientation;
    struct Case {
        float angle;  // radians; negative turns the head to the right
        int free;
        int32_t flags;
        int substeps;  // of 10 degrees, for a blocked turn
    };
    const Case cases[] = {
        {-1.5707964f, 0, HUMANPROBE_TURN_RIGHT, 9},
        {1.5707964f, 1, 0, 0},
        {0.0f, 1, 0, 0},
        // A turn of more than a whole round (here far beyond an int's range of
        // sub-steps) sweeps the whole round once.
        {-1.0e20f, 0, HUMANPROBE_TURN_RIGHT, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const float s = c.angle < 0.0f ? -1.0f : 1.0f;
        const Vec3 first{-s * 204.8f, 2048.0f, 819.2f}, second{s * 204.8f, -819.2f, 819.2f};
        int32_t flags = -1;
        Vec3 push{9, 9, 9};
        CubeWorld_ClearQueryCounters();
        EXPECT_EQ(Human_ProbeProneTurn(&first, &identity, h, Human_GetPosition(h), &second, c.angle, &flags, &push),
                  c.free);
        EXPECT_EQ(flags & (HUMANPROBE_TURN_LEFT | HUMANPROBE_TURN_RIGHT), c.flags);
        if (c.free) {
            EXPECT_EQ(push.x, 0.0f);
        } else {
            EXPECT_NEAR(push.x, -1.0f, 1e-5f) << "away from the wall";
            EXPECT_EQ(WorldQuery_GetStats()->traceCalls, 1) << "one batch for the whole sweep";
            EXPECT_EQ(WorldQuery_GetStats()->segments, 2 * c.substeps) << "sub-steps of 10 degrees, two points each";
        }
    }
}

// The slope sample moves the smoothed normal a thirtieth of the way to the ground's normal.
TEST_F(HumanProbeTest, TraceGroundSmoothsTheNormal) {
    Human* h = Standing(0, 0, 0, 2);
    EXPECT_EQ(Human_TraceGround(h), 0) << "nothing below";
    // Flat ground: the normal (0, 0, 1).
    Box(Vec3d{-40960, -40960, -2048}, Vec3d{40960, 40960, 0});
    EXPECT_EQ(Human_TraceGround(h), 1);
    EXPECT_NEAR(h->smoothGroundNormal.z, 1.0f, 1e-6f) << "flat ground keeps it";
    h->smoothGroundNormal = Vec3{0.6f, 0.0f, 0.8f};
    EXPECT_EQ(Human_TraceGround(h), 1);
    EXPECT_NEAR(h->smoothGroundNormal.x, 0.6f - 0.6f / 30.0f, 1e-6f);
    EXPECT_NEAR(h->smoothGroundNormal.z, 0.8f + 0.2f / 30.0f, 1e-6f);
}

// The graph ground interpolates between two nodes by the share of the way, within 0..1.
TEST_F(HumanProbeTest, GraphGroundAlongTheLink) {
    struct Case {
        Vec3d a, b, p;
        double height;
        float fraction;
    };
    const Case cases[] = {
        {{0, 0, 0}, {4000, 0, 400}, {1000, 0, 100}, 100.0, 0.25f},
        {{0, 0, 0}, {4000, 0, 400}, {9000, 0, 0}, 400.0, 1.0f},
        {{0, 0, 0}, {0, 0, 0}, {500, 0, 0}, 0.0, 0.0f},
    };
    for (const Case& c : cases) {
        float f = -1.0f;
        EXPECT_NEAR(HumanProbe_GraphGroundHeight(c.a, c.b, c.p, &f), c.height, 1e-2);
        EXPECT_NEAR(f, c.fraction, 1e-3f);
    }
}

namespace {

// A filed object that answers every segment with a hit 0.05 m along it and no normal (zero, or NaN).
float humanprobe_fakeNormal;
void HumanProbeTest_AnswerWithoutNormal(QTask* task, void* data) {
    auto* q = static_cast<SegmentQuery*>(data);
    for (int i = 0; i < q->count; i++) {
        TraceResult& r = q->results[i];
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        const double l = std::sqrt((e.x - s.x) * (e.x - s.x) + (e.y - s.y) * (e.y - s.y) + (e.z - s.z) * (e.z - s.z));
        const double t = l > 0.0 ? 204.8 / l : 0.0;
        r.object = task;
        r.hit = 1;
        r.distance = 204.8;
        r.point = Vec3d{s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t, s.z + (e.z - s.z) * t};
        r.normal = Vec3{humanprobe_fakeNormal, humanprobe_fakeNormal, humanprobe_fakeNormal};
        r.light = humanprobe_fakeNormal;
    }
}

bool HumanProbeTest_Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool HumanProbeTest_Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Answers without a normal, and zero movement, leave nothing NaN anywhere the probes write.
TEST_F(HumanProbeTest, NoNormalsAndNoMovementGiveNothingNaN) {
    uint16_t type = TaskType_Create(0, sizeof(DynCubeObj), "HumanProbeNoNormal", DynCubeObj_Type);
    TaskType_SetFlags(type, RIGIDOBJ_CLASS_FLAG);
    TaskType_SetHandler(type, QTASK_EVENT_TRACELINES, HumanProbeTest_AnswerWithoutNormal);
    TaskType_SetHandler(type, QTASK_EVENT_GETNEXTZ, HumanProbeTest_AnswerWithoutNormal);
    auto* object = reinterpret_cast<DynCubeObj*>(Task_Create(type, level_, nullptr));
    object->obj.position = Vec3d{0, 0, 0};
    object->obj.radius = 40960.0f;
    CubeWorld_Insert(object, &object->obj.position, world_, object->obj.radius);
    for (float normal : {0.0f, NAN}) {
        humanprobe_fakeNormal = normal;
        for (int32_t pose : {0, 1, 2}) {
            for (double move : {0.0, 300.0}) {
                SCOPED_TRACE(testing::Message() << "normal " << normal << " pose " << pose << " move " << move);
                Human* h = Standing(0, 0, 0, pose);
                const Vec3d from = *Human_GetPosition(h);
                Vec3d target{from.x + move, from.y, from.z}, displacement{}, out{};
                int32_t flags = 0;
                Human_ProbeCollision(h, &from, &target, &displacement, &flags);
                EXPECT_TRUE(HumanProbeTest_Finite(target));
                EXPECT_TRUE(HumanProbeTest_Finite(displacement));
                Human_ProbeGround(h, &from, &target, &out, &flags, HUMAN_DEFAULT_STEP_HEIGHT);
                EXPECT_TRUE(HumanProbeTest_Finite(target));
                EXPECT_TRUE(HumanProbeTest_Finite(out));
                EXPECT_TRUE(HumanProbeTest_Finite(h->groundProbe.tGroundNormal));
                EXPECT_TRUE(HumanProbeTest_Finite(h->tShadowNormal));
                EXPECT_TRUE(std::isfinite(h->vGroundAngle));
                EXPECT_TRUE(std::isfinite(h->vLightLevel));
                EXPECT_TRUE(std::isfinite(h->vDistanceToGround));
                Human_CollideHumans(h, &target, &from, &out);
                EXPECT_TRUE(HumanProbeTest_Finite(out));
                const Vec3 a{0, 2048, 819.2f}, b{0, -819.2f, 819.2f};
                Vec3 push{};
                Human_ProbeProneTurn(&a, &h->bone.model.orientation, h, &from, &b, 0.5f, &flags, &push);
                EXPECT_TRUE(HumanProbeTest_Finite(push));
                Human_TraceGround(h);
                EXPECT_TRUE(HumanProbeTest_Finite(h->smoothGroundNormal));
                Task_Delete(htest::HumanTest::TaskOf(h));
            }
        }
    }
    CubeWorld_Remove(world_, object);
    Task_Delete(&object->obj.task);
    TaskType_DeleteAndClear(&type);
}
