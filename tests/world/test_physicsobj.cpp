// Rigid-body stepping: a small derived body type against axis-aligned
// blocks that answer traces and ground probes like solid boxes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/mem.h"
#include "core/qtask.h"
#include "cubeworld_test.h"
#include "world/gamematerial.h"
#include "world/physicsobj.h"
#include "world/worldquery.h"

namespace {

// A solid box in the world; traces report the first face they cross, with
// its outward normal.
struct TestBlock {
    DynCubeObj dyn;
    Vec3d lo, hi;
    int32_t hitAnswer;     // the PhysicsObjHit answer
    int32_t anonymous;     // 1: hits name no object, as the ground's answers do
    QMaterial* material;
    int32_t moves;         // PhysicsObjMove received
};

void Block_Trace(QTask* task, void* data) {
    TestBlock* block = reinterpret_cast<TestBlock*>(task);
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    if (q->tag != WORLDQUERY_NO_TAG && q->tag < QTASK_MAX_EVENTS && QTask_GetHandler(q->tag, task->type) != nullptr) {
        Task_SendEvent(task, q->tag, q->data);
        if (*static_cast<uint8_t*>(q->data) == 0) {
            return;
        }
    }
    const double lo[3] = {block->lo.x, block->lo.y, block->lo.z};
    const double hi[3] = {block->hi.x, block->hi.y, block->hi.z};
    for (int i = 0; i < q->count; i++) {
        const double s[3] = {q->starts[i].x, q->starts[i].y, q->starts[i].z};
        const double e[3] = {q->ends[i].x, q->ends[i].y, q->ends[i].z};
        double best = 2.0;
        int bestAxis = -1;
        double bestSign = 0.0;
        for (int axis = 0; axis < 3; axis++) {
            for (int side = 0; side < 2; side++) {
                double c = side ? hi[axis] : lo[axis];
                if (s[axis] == e[axis] || (s[axis] - c) * (e[axis] - c) > 0.0) {
                    continue;
                }
                double t = (c - s[axis]) / (e[axis] - s[axis]);
                bool inside = true;
                for (int other = 0; other < 3; other++) {
                    double p = s[other] + (e[other] - s[other]) * t;
                    if (other != axis && (p < lo[other] || p > hi[other])) {
                        inside = false;
                    }
                }
                if (inside && t < best) {
                    best = t;
                    bestAxis = axis;
                    bestSign = side ? 1.0 : -1.0;
                }
            }
        }
        if (bestAxis < 0) {
            continue;
        }
        double d[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
        double distance = best * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        TraceResult& r = q->results[i];
        if (r.hit && !(distance < r.distance)) {
            continue;
        }
        r.hit = 1;
        r.distance = distance;
        r.object = block->anonymous ? nullptr : task;
        r.point = {s[0] + d[0] * best, s[1] + d[1] * best, s[2] + d[2] * best};
        r.normal = {0.0f, 0.0f, 0.0f};
        (&r.normal.x)[bestAxis] = static_cast<float>(bestSign);
        bool against = d[bestAxis] * bestSign < 0.0;
        r.backMaterial = against ? block->material : nullptr;
        r.frontMaterial = against ? nullptr : block->material;
    }
}

void Block_Hit(QTask* task, void* data) {
    static_cast<PhysicsObjHitMessage*>(data)->answer = reinterpret_cast<TestBlock*>(task)->hitAnswer;
}
void Block_Move(QTask* task, void*) { reinterpret_cast<TestBlock*>(task)->moves++; }

CubeWorld* g_world;
void Body_Create(QTask* task, void*) {
    PhysicsObj* body = reinterpret_cast<PhysicsObj*>(task);
    ModelObj_Reset(&body->rigid.model, g_world);
    PhysicsObj_InitBody(body);
}
void Body_Run(QTask*, void*) {}
void Body_Delete(QTask* task, void*) { PhysicsBody_FreeForces(&reinterpret_cast<PhysicsObj*>(task)->body); }

const float CORNER = 2048.0f;  // half of a 1 m box
const int BOX_CONTACTS = 14;   // its corners and face centres

}  // namespace

class PhysicsObjTest : public WorldTest {
protected:
    uint16_t bodyType = QTASK_TYPE_UNDEFINED;
    uint16_t blockType = QTASK_TYPE_UNDEFINED;
    PhysicsObjType boxType{};
    QMaterial hard{};
    std::vector<QTask*> tasks;

    // The physics and rigid types with the engine's others.
    PhysicsObjTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    void SetUp() override {
        WorldTest::SetUp();
        g_world = world;
        bodyType = TaskType_Create(0, sizeof(PhysicsObj), "TestBody", PhysicsObj_GetTypeID());
        TaskType_SetHandler(bodyType, QTASK_EVENT_CREATE, Body_Create);
        TaskType_SetHandlerNoArg(bodyType, QTASK_EVENT_RUN, Body_Run);
        TaskType_SetHandlerNoArg(bodyType, QTASK_EVENT_DELETE, Body_Delete);
        blockType = TaskType_Create(0, sizeof(TestBlock), "TestBlock", DynCubeObj_Type);
        TaskType_SetHandler(blockType, QTASK_EVENT_TRACELINES, Block_Trace);
        TaskType_SetHandler(blockType, QTASK_EVENT_GETNEXTZ, Block_Trace);
        TaskType_SetHandler(blockType, PhysicsObj_GetHitEvent(), Block_Hit);
        TaskType_SetHandler(blockType, PhysicsObj_GetMoveEvent(), Block_Move);
        // A 1 m box of 100 with its 8 corners and its 6 face centres as contacts.
        boxType.mass = 100.0f;
        // Its true sides, and so the inertia of a 1 m box.
        boxType.dimensions[0] = boxType.dimensions[1] = boxType.dimensions[2] = 1.0f;
        boxType.contactCount = BOX_CONTACTS;
        for (int i = 0; i < BOX_CONTACTS; i++) {
            boxType.contacts[i] = {i, 0, 0, 0.15f, 0.0f, 0.5f};
        }
        boxType.restSpeed = 10.0f;
        boxType.restSpin = 1.0e-4f;
        hard.value2 = 1.0f;
    }
    void TearDown() override {
        for (QTask* task : tasks) {
            Task_Delete(task);
        }
        TaskType_Delete(blockType);
        TaskType_Delete(bodyType);
        WorldTest::TearDown();
    }

    TestBlock* Block(Vec3d lo, Vec3d hi) {
        TestBlock* block = reinterpret_cast<TestBlock*>(Task_Create(blockType, nullptr, nullptr));
        tasks.push_back(&block->dyn.obj.task);
        block->lo = lo;
        block->hi = hi;
        Vec3d centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        double dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
        float radius = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) / 2);
        block->dyn.obj.position = centre;
        CubeWorld_Insert(&block->dyn, &centre, world, radius);
        return block;
    }
    // A floor whose top is z = 0.
    TestBlock* Floor() { return Block({-40960, -40960, -4096}, {40960, 40960, 0}); }

    // A filed body at a position; with the box type it has its 8 corner
    // contacts (0-7) and its 6 face centres (8-13: -x, +x, -y, +y, -z, +z).
    PhysicsObj* Body(double x, double y, double z, bool typed = true) {
        PhysicsObj* body = reinterpret_cast<PhysicsObj*>(Task_Create(bodyType, nullptr, nullptr));
        tasks.push_back(&body->rigid.model.base.obj.task);
        body->rigid.model.base.obj.position = {x, y, z};
        CubeWorld_Insert(&body->rigid.model.base, &body->rigid.model.base.obj.position, world, 1.0f);
        if (typed) {
            PhysicsObj_SetType(body, &boxType);
            for (int i = 0; i < 8; i++) {
                body->contacts[i].localPosition = {(i & 1) ? CORNER : -CORNER, (i & 2) ? CORNER : -CORNER,
                                                   (i & 4) ? CORNER : -CORNER};
            }
            for (int face = 0; face < 6; face++) {
                Vec3 centre{0.0f, 0.0f, 0.0f};
                (&centre.x)[face / 2] = (face & 1) ? CORNER : -CORNER;
                body->contacts[8 + face].localPosition = centre;
            }
        } else {
            PhysicsObj_SetType(body, nullptr);
        }
        return body;
    }
    // Steps the body until it reports rest, at most `limit` steps; the steps taken.
    int Settle(PhysicsObj* body, int limit = 300) {
        int steps = 0;
        while (steps < limit && !PhysicsObj_IsAtRest(body)) {
            Step(body);
            steps++;
        }
        return steps;
    }
    // The heights of the four lowest corners of the body's box.
    static std::vector<double> LowestCorners(PhysicsObj* body) {
        std::vector<double> z;
        for (int i = 0; i < 8; i++) {
            Vec3 r = Matrix_Transform(body->rigid.model.orientation, body->contacts[i].localPosition);
            z.push_back(body->rigid.model.base.obj.position.z + r.z);
        }
        std::sort(z.begin(), z.end());
        z.resize(4);
        return z;
    }
    // Lying flat on a surface at height `top`: a whole face within 2 cm of it.
    static bool LiesFlat(PhysicsObj* body, double top) {
        for (double z : LowestCorners(body)) {
            if (std::fabs(z - top) > 0.02 * 4096.0) {
                return false;
            }
        }
        return true;
    }
    // A body at a position turned by angles in degrees (Rz Ry Rx).
    PhysicsObj* TurnedBody(double x, double y, double z, float ax, float ay, float az) {
        PhysicsObj* body = Body(x, y, z);
        const float toRadians = static_cast<float>(MATH_PI / 180.0);
        Matrix_FromAngles(&body->rigid.model.orientation, ax * toRadians, ay * toRadians, az * toRadians);
        body->previousOrientation = body->rigid.model.orientation;
        return body;
    }
    void Step(PhysicsObj* body, float gravity = PHYSICSOBJ_GRAVITY) {
        CollisionQuery filter{1, &body->rigid.model.base.obj.task};
        PhysicsObj_Step(body, gravity, 0.98f, 0.92f, world, QTASK_EVENT_COLLISIONEVAL, &filter);
    }
    int Contacts(PhysicsObj* body, float gravity = PHYSICSOBJ_GRAVITY) {
        CollisionQuery filter{1, &body->rigid.model.base.obj.task};
        return PhysicsObj_CollideContacts(body, gravity, 0.92f, world, QTASK_EVENT_COLLISIONEVAL, &filter);
    }
    // Leaves only the given slots in use, at the given body-frame points.
    static void OnlySlots(PhysicsObj* body, std::initializer_list<std::pair<int, Vec3>> slots) {
        for (PhysicsContact& c : body->contacts) {
            c.inUse = 0;
        }
        body->contactCount = 0;
        for (const auto& [slot, point] : slots) {
            body->contacts[slot].inUse = 1;
            body->contacts[slot].enabled = 1;
            body->contacts[slot].localPosition = point;
            body->contactCount++;
        }
    }
};

TEST_F(PhysicsObjTest, InitBodyAndTypes) {
    PhysicsObj* body = Body(0, 0, 100000, false);
    EXPECT_EQ(body->body.forceCapacity, PHYSICSOBJ_FORCE_CAPACITY);
    EXPECT_NE(body->body.forces, nullptr);
    EXPECT_EQ(body->collisionDetection, 1);
    EXPECT_EQ(body->forceZ, 0);
    EXPECT_EQ(body->type, nullptr);
    EXPECT_EQ(body->traceMask, -1);
    EXPECT_EQ(body->contactCount, 0);
    const float defaults[3] = {2.7237461e-11f, 9.4861508e-11f, 2.4411458e-11f};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(body->body.inverseInertia[i], defaults[i], defaults[i] * 1e-6f) << i;
    }
    // Typed: the sides in metres x 4096, the inverse moments x 1.01.
    PhysicsObjType t{};
    t.mass = 500.0f;
    t.dimensions[0] = 1.0f;
    t.dimensions[1] = 2.0f;
    t.dimensions[2] = 3.0f;
    t.contactCount = 2;
    t.contacts[1] = {5, 11, 12, 0.4f, 13.0f, 0.7f};
    PhysicsObj_SetType(body, &t);
    PhysicsBody box{};
    PhysicsBody_InitBox(&box, 500.0f, 4096.0f, 8192.0f, 12288.0f);
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(body->body.inverseInertia[i], box.inverseInertia[i] * 1.01f) << i;
    }
    EXPECT_EQ(body->type, &t);
    EXPECT_EQ(body->contactCount, 2);
    const PhysicsContact& c = body->contacts[1];
    EXPECT_EQ(c.a, 11);
    EXPECT_EQ(c.b, 12);
    EXPECT_FLOAT_EQ(c.c, 13.0f);
    EXPECT_FLOAT_EQ(c.friction, 0.7f);
    EXPECT_EQ(c.inUse, 1);
    EXPECT_EQ(c.enabled, 1);
    // No model: the point sits at the origin.
    EXPECT_EQ(c.localPosition.x, 0.0f);
    EXPECT_EQ(body->body.forces != nullptr, true);  // the force array survives
    // Without a type the default box comes back and the stored type stays.
    PhysicsObj_SetType(body, nullptr);
    EXPECT_EQ(body->type, &t);
    EXPECT_EQ(body->contactCount, 0);
    EXPECT_NEAR(body->body.inverseInertia[0], defaults[0], defaults[0] * 1e-6f);
}

TEST_F(PhysicsObjTest, ContactTable) {
    PhysicsObj* body = Body(0, 0, 100000, false);
    PhysicsContact c{};
    c.friction = 0.25f;
    for (int i = 0; i < PHYSICSOBJ_MAX_CONTACTS; i++) {
        EXPECT_EQ(PhysicsObj_AddContact(body, &c), i);
    }
    EXPECT_EQ(PhysicsObj_AddContact(body, &c), -1);  // full: not slot 0
    EXPECT_EQ(body->contactCount, PHYSICSOBJ_MAX_CONTACTS);
    PhysicsObj_RemoveContact(body, 3);
    PhysicsObj_RemoveContact(body, 3);  // already free: no second count
    EXPECT_EQ(body->contactCount, PHYSICSOBJ_MAX_CONTACTS - 1);
    EXPECT_EQ(PhysicsObj_AddContact(body, &c), 3);
}

TEST_F(PhysicsObjTest, BoxDroppedOnAFloorSettles) {
    Floor();
    PhysicsObj* body = Body(0, 0, CORNER + 4096.0);  // bottom 1 m above the top
    int steps = 0;
    while (steps < 300 && !PhysicsObj_IsAtRest(body)) {
        Step(body);
        steps++;
    }
    EXPECT_LT(steps, 300);
    EXPECT_NEAR(body->rigid.model.base.obj.position.z, CORNER, 81.92);
    EXPECT_GT(body->touchingCount, 0);
    EXPECT_TRUE(FiledRightly(world, &body->rigid.model.base));
    // Disturbed: exactly one call says not at rest.
    body->disturbed = 1;
    EXPECT_EQ(PhysicsObj_IsAtRest(body), 0);
    EXPECT_EQ(PhysicsObj_IsAtRest(body), 1);
    // A pending force keeps it awake.
    Vec3 f{0, 0, 1}, at{0, 0, 0};
    PhysicsBody_AddForce(&body->body, &f, &at);
    EXPECT_EQ(PhysicsObj_IsAtRest(body), 0);
}

// Every step moves the body by its velocity, however slow; the orientation turns.
TEST_F(PhysicsObjTest, SlowBodiesTranslate) {
    for (float vx : {0.5f, 40.0f, 40.96f, 42.0f}) {
        PhysicsObj* body = Body(0, 0, 100000);
        body->collisionDetection = 0;
        body->body.velocity = {vx, 0, 0};
        body->body.angularMomentum = {0, 0, 1.0e8f};
        Step(body, 0.0f);
        EXPECT_NEAR(body->rigid.model.base.obj.position.x, vx * 0.98f, 1e-3) << vx;
        EXPECT_NE(body->rigid.model.orientation.m[1], 0.0f) << vx;
        EXPECT_EQ(body->positionDelta.x, body->rigid.model.base.obj.position.x);
    }
}

TEST_F(PhysicsObjTest, ClassifyContact) {
    PhysicsBody b{};
    PhysicsBody_InitMass(&b, 1.0f, 1.0f, 1.0f, 1.0f);
    Vec3 r{0, 0, 0}, n{0, 0, 1};
    struct Case {
        float vz;
        int kind;
    } cases[] = {{1.5f, 0}, {1.0f, 1}, {-0.5f, 1}, {-1.0f, 2}, {-30.0f, 2}};
    for (const Case& k : cases) {
        b.velocity = {0, 0, k.vz};
        float vn = 0;
        EXPECT_EQ(PhysicsObj_ClassifyContact(&b, &r, &n, &vn), k.kind) << k.vz;
        EXPECT_FLOAT_EQ(vn, k.vz);
    }
}

// Every contact point that hits in a pass is resolved, together: two points
// placed evenly about the centre of mass share the impulse, so the body
// stops running into the floor without starting to spin.
TEST_F(PhysicsObjTest, EveryHittingSlotResolves) {
    Floor();
    PhysicsObj* body = Body(0, 0, 50);
    OnlySlots(body, {{2, {100, 0, -40}}, {5, {-100, 0, -40}}});
    body->body.velocity = {0, 0, -100};
    EXPECT_EQ(Contacts(body), 2);
    EXPECT_EQ(body->contacts[2].touched, 1);
    EXPECT_EQ(body->contacts[5].touched, 1);
    EXPECT_EQ(body->touchingCount, 2);
    EXPECT_FLOAT_EQ(body->contacts[2].hitNormal.z, 1.0f);
    // The distance from the point to the floor, 10 below it.
    EXPECT_NEAR(body->contacts[2].hitDistance, 10.0f, 1e-3f);
    // It may close the 10-unit gap this step, no more, and it does not bounce
    // (a rebound of 0.15 x 100 is too slow to carry it anywhere).
    EXPECT_NEAR(body->body.velocity.z, -10.0f, 0.5f);
    // Whatever spin is left moves the points by less than a unit a step.
    EXPECT_LT(std::fabs(body->body.angularVelocity.y) * 100.0f, 1.0f);
    // A fast landing bounces by the restitution.
    body = Body(0, 0, 1000);
    OnlySlots(body, {{2, {100, 0, -40}}, {5, {-100, 0, -40}}});
    body->body.velocity = {0, 0, -1000};
    EXPECT_EQ(Contacts(body), 2);
    EXPECT_NEAR(body->body.velocity.z, 0.15f * 1000.0f, 0.03f * 150.0f);
}

// Leaving points are not resolved; slow approaches make a soft contact; a
// hard material counts however far along the sweep it lies.
TEST_F(PhysicsObjTest, ContactPassResults) {
    struct Case {
        const char* what;
        float vz;
        double pointZ;   // of the single contact, body at the origin
        bool hardFloor;
        int result;
        int touched;
    } cases[] = {
        {"leaving", 5.0f, -10.0, false, 0, 0},
        {"soft", -0.5f, 0.1, false, 1, 1},
        {"hard", -30.0f, 10.0, false, 2, 1},
        {"beyond the sweep", -10.0f, 100.0, false, 0, 0},
    };
    for (const Case& k : cases) {
        TestBlock* floor = Floor();
        floor->material = k.hardFloor ? &hard : nullptr;
        PhysicsObj* body = Body(0, 0, 0);
        OnlySlots(body, {{0, {0, 0, static_cast<float>(k.pointZ)}}});
        body->body.velocity = {0, 0, k.vz};
        EXPECT_EQ(Contacts(body, 0.0f), k.result) << k.what;
        EXPECT_EQ(body->contacts[0].touched, k.touched) << k.what;
        CubeWorld_Remove(world, &floor->dyn);
    }
}

// A hit whose object answers PhysicsObjHit with non-zero is passed through;
// the hit after it that names no object is resolved and quartered.
TEST_F(PhysicsObjTest, HitAnswersAndQuartering) {
    struct Case {
        int32_t answer;
        int result;
    } cases[] = {{0, 2}, {1, 0}, {-1, 0}};
    for (const Case& k : cases) {
        TestBlock* glass = Block({-4096, -4096, -10}, {4096, 4096, 0});
        glass->hitAnswer = k.answer;
        PhysicsObj* body = Body(0, 0, 50);
        OnlySlots(body, {{0, {0, 0, -40}}});
        body->body.velocity = {0, 0, -100};
        EXPECT_EQ(Contacts(body), k.result) << k.answer;
        EXPECT_EQ(body->contacts[0].touched, k.result != 0 ? 1 : 0) << k.answer;
        CubeWorld_Remove(world, &glass->dyn);
    }
    // Glass over a ground that names no object: slot 0 hits the glass, slot 1 the ground.
    double speeds[2];
    for (int32_t answer : {0, 1}) {
        TestBlock* glass = Block({-4096, -4096, -10}, {0, 4096, 0});
        glass->hitAnswer = answer;
        TestBlock* ground = Block({1000, -4096, -10}, {4096, 4096, 0});
        ground->anonymous = 1;
        PhysicsObj* body = Body(0, 0, 50);
        OnlySlots(body, {{0, {-2000, 0, -40}}, {1, {2000, 0, -40}}});
        body->body.velocity = {300, 0, -100};
        int result = Contacts(body);
        EXPECT_EQ(result, 2);
        EXPECT_EQ(body->contacts[answer == 0 ? 0 : 1].touched, 1);
        speeds[answer] = body->body.velocity.x;
        CubeWorld_Remove(world, &glass->dyn);
        CubeWorld_Remove(world, &ground->dyn);
    }
    EXPECT_GT(speeds[1], 0.0);
    EXPECT_LT(speeds[1], speeds[0] * 0.5);
}

// The ground probes lift the body by the deepest point's depth and take off
// the velocity into the ground; the step's translation is unaffected.
TEST_F(PhysicsObjTest, ProbesLiftByTheDeepestDepth) {
    Floor();
    PhysicsObj* body = Body(0, 0, 0);
    OnlySlots(body, {{0, {100, 0, -300}}, {7, {-100, 0, -100}}, {9, {0, 100, 500}}});
    body->body.velocity = {10, 0, -20};
    Vec3d next{0, 0, 0};
    CollisionQuery filter{1, &body->rigid.model.base.obj.task};
    EXPECT_EQ(PhysicsObj_CollideWorld(body, world, &next, QTASK_EVENT_COLLISIONEVAL, &filter), 1);
    EXPECT_DOUBLE_EQ(next.z, 300.0);
    EXPECT_EQ(body->body.velocity.z, 0.0f);
    EXPECT_EQ(body->body.velocity.x, 10.0f);
    // All points above the ground: nothing happens.
    OnlySlots(body, {{0, {0, 0, 10}}});
    next = {0, 0, 0};
    EXPECT_EQ(PhysicsObj_CollideWorld(body, world, &next, QTASK_EVENT_COLLISIONEVAL, &filter), 0);
    EXPECT_EQ(next.z, 0.0);
}

// All 22 contact points are probed, beyond the 20 points of one vertical batch.
TEST_F(PhysicsObjTest, EveryContactPointIsProbed) {
    Floor();
    PhysicsObj* body = Body(0, 0, 1000);
    for (PhysicsContact& c : body->contacts) {
        c = {};
        c.enabled = 1;
    }
    body->contactCount = 0;
    for (int i = 0; i < PHYSICSOBJ_MAX_CONTACTS; i++) {
        PhysicsContact c{};
        c.enabled = 1;
        c.localPosition = {static_cast<float>(i * 10), 0, i == 21 ? -1500.0f : -500.0f};
        EXPECT_EQ(PhysicsObj_AddContact(body, &c), i);
    }
    Vec3d next{0, 0, 1000};
    CollisionQuery filter{1, &body->rigid.model.base.obj.task};
    EXPECT_EQ(PhysicsObj_CollideWorld(body, world, &next, QTASK_EVENT_COLLISIONEVAL, &filter), 1);
    EXPECT_DOUBLE_EQ(next.z, 1500.0);
}

// With force Z the vertical velocity is dropped and the third row kept.
TEST_F(PhysicsObjTest, ForceZKeepsTheTilt) {
    PhysicsObj* body = Body(0, 0, 100000);
    Matrix_FromAngles(&body->rigid.model.orientation, 0.3f, 0.2f, 0.1f);
    body->previousOrientation = body->rigid.model.orientation;
    body->forceZ = 1;
    body->body.velocity = {100, 50, -400};
    body->body.angularMomentum = {1.0e9f, 2.0e9f, 3.0e9f};
    const Matrix33 before = body->rigid.model.orientation;
    Step(body);
    EXPECT_EQ(body->body.velocity.z, 0.0f);
    EXPECT_EQ(body->rigid.model.base.obj.position.z, 100000.0);
    for (int i = 6; i < 9; i++) {
        EXPECT_EQ(body->rigid.model.orientation.m[i], before.m[i]) << i;
    }
}

TEST_F(PhysicsObjTest, MovementQueryAndMoveNotice) {
    TestBlock* near = Block({500, -100, -100}, {700, 100, 100});
    TestBlock* far = Block({300000, -100, -100}, {300200, 100, 100});
    PhysicsObj* body = Body(0, 0, 0);
    body->collisionDetection = 0;
    body->body.velocity = {1000, 0, 0};
    body->body.angularMomentum = {0, 0, 2.0e9f};
    Step(body, 0.0f);
    PhysicsObjOrientationQuery query{};
    Vec3d rider{500, 0, 0};
    query.point = &rider;
    // Before the previous pose moves on the rider is carried by the last step.
    body->previousPosition = {0, 0, 0};
    Matrix_SetIdentity(&body->previousOrientation);
    Task_SendEvent(&body->rigid.model.base.obj.task, PhysicsObj_GetUpdateOrientationEvent(), &query);
    const Matrix33& m = body->rigid.model.orientation;
    Vec3d want{body->rigid.model.base.obj.position.x + m.m[0] * 500 - 500, m.m[3] * 500, m.m[6] * 500};
    EXPECT_NEAR(query.displacement.x, want.x, 1e-3);
    EXPECT_NEAR(query.displacement.y, want.y, 1e-3);
    EXPECT_NEAR(query.displacement.z, want.z, 1e-3);
    EXPECT_FLOAT_EQ(query.rotation.m[1], m.m[1]);
    PhysicsObj_SendMove(body, 1, 2);
    EXPECT_EQ(near->moves, 1);
    EXPECT_EQ(far->moves, 0);
}

TEST_F(PhysicsObjTest, HandlersOfTheAbstractType) {
    EXPECT_FATAL(Task_Create(PhysicsObj_GetTypeID(), nullptr, nullptr), "PhysicsObj create handler must be overloaded");
    PhysicsObj* body = Body(0, 0, 0);
    QTask* task = &body->rigid.model.base.obj.task;
    QTaskHandler run = QTask_GetHandler(QTASK_EVENT_RUN, PhysicsObj_GetTypeID());
    QTaskHandler del = QTask_GetHandler(QTASK_EVENT_DELETE, PhysicsObj_GetTypeID());
    EXPECT_FATAL(run(task, nullptr), "PhysicsObj run handler must be overloaded");
    EXPECT_FATAL(del(task, nullptr), "PhysicsObj delete handler must be overloaded");
    // CollisionEval: everything but the asker itself.
    CollisionQuery self{7, task};
    Task_SendEvent(task, QTASK_EVENT_COLLISIONEVAL, &self);
    EXPECT_EQ(self.collides, 0);
    CollisionQuery other{0, nullptr};
    Task_SendEvent(task, QTASK_EVENT_COLLISIONEVAL, &other);
    EXPECT_EQ(other.collides, 1);
    // The type's parameter block goes with the definition.
    PhysicsObjType t{};
    t.parameters = Mem_Alloc(4, 16);
    PhysicsObjTypeDeleteRecord record{&t};
    Task_SendEvent(task, PhysicsObjTypeDelete_Event, &record);
    EXPECT_EQ(t.parameters, nullptr);
}

// A body without a type carries the default box's weight and never reports rest.
TEST_F(PhysicsObjTest, UntypedBodyFallsAndNeverRests) {
    Floor();
    PhysicsObj* body = Body(0, 0, 3000, false);
    PhysicsContact c{};
    c.enabled = 1;
    c.localPosition = {0, 0, -1000};
    PhysicsObj_AddContact(body, &c);
    for (int i = 0; i < 100; i++) {
        Step(body);
    }
    EXPECT_NEAR(body->rigid.model.base.obj.position.z, 1000.0, 81.92);
    EXPECT_EQ(PhysicsObj_IsAtRest(body), 0);
}

// A 1 m box of its true inertia dropped flat onto a floor from every height
// between 1 cm and 30 m comes to rest within 300 steps, lying flat on it.
TEST_F(PhysicsObjTest, DropsFromEveryHeightRest) {
    Block({-40960, -40960, -4096}, {40960, 40960, 0});
    std::vector<double> heights;
    for (double h = 40.96; h < 30.0 * 4096.0; h *= 1.15) {
        heights.push_back(h);
    }
    heights.push_back(30.0 * 4096.0);
    // Heights that once rebounded for ever just above the rest speed.
    heights.push_back(104120.0 - 103072.0);
    heights.push_back(108120.0 - 103072.0);
    heights.push_back(115120.0 - 103072.0);
    for (double h : heights) {
        PhysicsObj* body = Body(0, 0, CORNER + h);
        int steps = Settle(body);
        EXPECT_LT(steps, 300) << "from " << h;
        EXPECT_TRUE(LiesFlat(body, 0.0)) << "from " << h << " at " << body->rigid.model.base.obj.position.z;
        CubeWorld_Remove(world, &body->rigid.model.base);
    }
}

// Dropped on an edge or a corner, balanced on it or not, the box tips over
// and comes to rest lying flat on a face within 300 steps.
TEST_F(PhysicsObjTest, TiltedDropsComeToRestFlat) {
    Floor();
    struct Case {
        const char* what;
        float ax, ay, az;  // degrees about x, y, z
    } cases[] = {
        {"flat, turned about the vertical", 0, 0, 30},
        {"on an edge", 20, 0, 0},
        {"just off balance on an edge", 44, 0, 0},
        {"balanced on an edge", 45, 0, 0},
        {"balanced on an edge, turned", 45, 0, 45},
        {"on a corner", 30, 25, 0},
        {"balanced on a corner", 35.26439f, 45, 0},
        {"askew", 10, 10, 10},
        {"steeply askew", 60, 30, 15},
    };
    for (const Case& k : cases) {
        for (double h : {0.5, 2.0, 10.0}) {
            PhysicsObj* body = TurnedBody(0, 0, 2 * 4096.0 + h * 4096.0, k.ax, k.ay, k.az);
            int steps = Settle(body);
            EXPECT_LT(steps, 300) << k.what << " from " << h << " m";
            EXPECT_TRUE(LiesFlat(body, 0.0)) << k.what << " from " << h << " m";
            CubeWorld_Remove(world, &body->rigid.model.base);
        }
    }
}

// Past the floor's edge (x = 40960): a box whose centre of mass is over the
// floor rests on it, however far its side overhangs the edge (by less than
// half); one whose centre of mass is beyond the edge tips over it and falls;
// one wholly beyond falls straight past.
TEST_F(PhysicsObjTest, DropsPastAnEdge) {
    Floor();
    struct Case {
        double x;       // of the centre
        bool rests;
    } cases[] = {
        {40960.0 - CORNER - 100.0, true},
        {40960.0 - 1024.0, true},   // overhanging by a quarter
        {40960.0 - 200.0, true},    // by a little less than half
        {40960.0 + 1024.0, false},
        {40960.0 + 100.0, false},
        {40960.0 + 8192.0, false},
    };
    for (const Case& k : cases) {
        PhysicsObj* body = Body(k.x, 0, CORNER + 4096.0);
        int steps = Settle(body);
        if (k.rests) {
            EXPECT_LT(steps, 300) << k.x;
            EXPECT_TRUE(LiesFlat(body, 0.0)) << k.x;
        } else {
            // Fallen off: the whole box below the floor's top.
            EXPECT_LT(body->rigid.model.base.obj.position.z, -2.0 * 4096.0) << k.x;
            EXPECT_EQ(steps, 300) << k.x;
        }
        CubeWorld_Remove(world, &body->rigid.model.base);
    }
}

// Onto another box: a 3 m block on the floor; the dropped box rests flat on its top.
TEST_F(PhysicsObjTest, DropsOntoAnotherBoxRestOnIt) {
    Floor();
    const double top = 3 * 4096.0;
    Block({-6144, -6144, 0}, {6144, 6144, top});
    struct Case {
        double x, y;
        float ax, ay;
    } cases[] = {{0, 0, 0, 0}, {1000, -1500, 0, 0}, {0, 0, 20, 0}, {500, 500, 30, 25}};
    for (const Case& k : cases) {
        PhysicsObj* body = TurnedBody(k.x, k.y, top + 3 * 4096.0, k.ax, k.ay, 0);
        int steps = Settle(body);
        EXPECT_LT(steps, 300) << k.x << " " << k.ax;
        EXPECT_TRUE(LiesFlat(body, top)) << k.x << " " << k.ax;
        CubeWorld_Remove(world, &body->rigid.model.base);
    }
}

// Onto a box of its own size: overhanging it by less than half the box rests
// flat on its top; by more than half it tips off and comes to rest on the
// floor beside it.
TEST_F(PhysicsObjTest, DropsOntoABoxOfItsOwnSize) {
    Floor();
    const double top = 4096.0;
    Block({-CORNER, -CORNER, 0}, {CORNER, CORNER, top});
    struct Case {
        double x, y;  // of the dropped box's centre, from the block's
        bool onTop;
    } cases[] = {
        {0, 0, true}, {1024, 0, true}, {0, -1800, true}, {1500, 1500, true},
        {2400, 0, false}, {0, -3000, false}, {2300, 2300, false},
    };
    for (const Case& k : cases) {
        PhysicsObj* body = Body(k.x, k.y, top + CORNER + 0.5 * 4096.0);
        int steps = Settle(body);
        EXPECT_LT(steps, 300) << k.x << " " << k.y;
        EXPECT_TRUE(LiesFlat(body, k.onTop ? top : 0.0))
            << k.x << " " << k.y << " at z " << body->rigid.model.base.obj.position.z;
        CubeWorld_Remove(world, &body->rigid.model.base);
    }
}

// A box that tips over an edge comes to rest lying on the face next to that
// edge: its centre half a side from where the edge stood, not further.
TEST_F(PhysicsObjTest, ATippedBoxRestsBesideTheEdgeItTippedOver) {
    Floor();
    struct Case {
        const char* what;
        float ax, ay;  // degrees about x, y
        double x, y;   // where it is dropped
    } cases[] = {
        {"on an edge along x", 40, 0, 0, 0},
        {"on an edge along x, leaning the other way", -40, 0, 8192, -8192},
        {"on an edge along y", 0, 40, -8192, 4096},
    };
    for (const Case& k : cases) {
        PhysicsObj* body = TurnedBody(k.x, k.y, 2 * 4096.0, k.ax, k.ay, 0);
        int steps = Settle(body);
        EXPECT_LT(steps, 300) << k.what;
        EXPECT_TRUE(LiesFlat(body, 0.0)) << k.what;
        const Vec3d& at = body->rigid.model.base.obj.position;
        double moved = std::hypot(at.x - k.x, at.y - k.y);
        // The edge stood under the dropped centre; the tipped centre is half a
        // side from it, give or take a little sliding (10 cm).
        EXPECT_LT(moved, CORNER + 0.1 * 4096.0) << k.what << " moved " << moved;
        CubeWorld_Remove(world, &body->rigid.model.base);
    }
}

// A body that starts sunk into a surface is lifted out and rests on it.
TEST_F(PhysicsObjTest, BodyStartingInASurfaceRestsOnIt) {
    Floor();
    for (double sunk : {1.0, 40.0, 1000.0, 2000.0}) {
        PhysicsObj* body = Body(0, 0, CORNER - sunk);
        int steps = Settle(body);
        EXPECT_LT(steps, 300) << sunk;
        EXPECT_TRUE(LiesFlat(body, 0.0)) << sunk << " at " << body->rigid.model.base.obj.position.z;
        CubeWorld_Remove(world, &body->rigid.model.base);
    }
}

// Standing still on two of its points (an edge) a box is not at rest: it
// is balancing, and any disturbance tips it. On three or more it may rest.
TEST_F(PhysicsObjTest, RestNeedsThreeTouchingPoints) {
    PhysicsObj* body = Body(0, 0, 100000);
    struct Case {
        int touching;
        int rests;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}};
    for (const Case& k : cases) {
        body->touchingCount = k.touching;
        EXPECT_EQ(PhysicsObj_IsAtRest(body), k.rests) << k.touching;
    }
    // A body of fewer points rests on all of them.
    OnlySlots(body, {{0, {0, 0, -100}}});
    body->touchingCount = 1;
    EXPECT_EQ(PhysicsObj_IsAtRest(body), 1);
}
