// Missiles: the missile block of a physics-object type, where a new missile
// aims, a bomb that falls and explodes on the ground, a keyboard missile
// with no key held, burning out, leaving the world, weapon shots, a load
// that removes missiles and trails, and a missing model or type.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/input.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "objects/levelobjects.h"
#include "render/mtp.h"
#include "render/particle2d.h"
#include "vehicles/missile.h"
#include "weapons/firetype.h"
#include "weapons/gun.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"
#include "world/rigidobj.h"
#include "world/trianglequery.h"
#include "world/worldquery.h"

namespace {

constexpr double kMetre = 4096.0;

// A rocket of a real launcher's figures: 2.2 kg, 85 mm x 0.93 m, one
// contact at its nose, a burn of 1 s used at 1 a second, a trail of puffs
// from 0.2 m to 1.5 m in 2 s, emitted every step.
std::string MissileTest_Def(uint16_t type, const std::string& model, int missileType, const std::string& tail = "") {
    return "DefinePhysicsObjType(" + std::to_string(type) + ", 0, 2.2, 0.085, 0.93, 0.085, \"rocket\", \"\", \"" +
           model + "\", 1, -1, 0, 0, 0.1, 0.0, 0.5, 0.5, 0.01, " +
           "0.0, 2.0, 0.8, 0.0, 0.8, 2.0, 0.8, 10.0, 0.1, 0.1, 0, 0.93, 10.0, 10.0, " + "1, " +
           std::to_string(missileType) + ", 1.0, 1.0, 0.0, 0.2, 1.5, 1.0, 2.0, \"smoke2.spr\", \"\"" + tail + ")";
}

// A wall that answers traces only when the query lets it take part (as the
// world's rigid objects do): the plane y = `at`, facing -y.
struct MissileTestWall {
    htest::TestPlanes planes;
};

void MissileTestWall_Trace(QTask* task, void* data) {
    const SegmentQuery* q = static_cast<const SegmentQuery*>(data);
    if (!TriangleQuery_TagAllows(task, q->tag, q->data)) return;
    htest::TestPlanes_Trace(task, data);
}

uint16_t MissileTestWall_Type() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    if (type == QTASK_TYPE_UNDEFINED || !TaskType_IsDefined(type)) {
        type = TaskType_Create(0, sizeof(MissileTestWall), "MissileTestWall", QTask_GetTypeID());
        TaskType_SetHandler(type, QTASK_EVENT_TRACELINES, MissileTestWall_Trace);
        TaskType_SetHandler(type, QTASK_EVENT_GETNEXTZ, MissileTestWall_Trace);
        TaskType_SetHandler(type, ObjMsg_GetWeaponCollisionEvaluateEvent(), ObjMsg_CollideUnlessListed);
        TaskType_SetFlags(type, RIGIDOBJ_CLASS_FLAG);
    }
    return type;
}

class MissileTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        errors_.clear();
        Script_SetErrorHandler([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &errors_);
        Missile_ResetStats();
        // A model of the package without a physics type carries the test's missile type.
        static std::string model;
        if (model.empty()) {
            VirModel* models = MTP_GetVirModels();
            for (int32_t i = 0; i < MTP_GetVirModelCount() && model.empty(); i++) {
                const char* name = models[i].name;
                if (name[0] != '\0' && std::strlen(name) < 16 && PhysicsObjType_Find(name) == nullptr) model = name;
            }
            ASSERT_FALSE(model.empty());
            Script_EvalIntText(MissileTest_Def(Missile_Type, model, MISSILE_TYPE_MISSILE_BALLISTIC).c_str());
        }
        model_ = model;
        block_ = const_cast<MissilePhysicsBlock*>(Missile_GetBlock(PhysicsObjType_Find(model_.c_str())));
        ASSERT_NE(block_, nullptr) << errors_;
        saved_ = *block_;
    }
    void TearDown() override {
        if (block_ != nullptr) *block_ = saved_;
        Missile_DeleteAll();
        Script_SetErrorHandler(nullptr, nullptr);
        HumanTest::TearDown();
    }
    void Ground() { surfaces_.push_back(htest::TestPlane{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, 0.0}); }
    // A missile at height z (metres) flying along +y at `speed` m/s.
    Missile* Launch(int type, double z, float speed, const Vec3d* target = nullptr) {
        block_->missileType = type;
        Matrix33 o;
        Matrix_SetIdentity(&o);
        const Vec3d at{0.0, 0.0, z * kMetre};
        return Missile_FromTask(
            Missile_Create(model_.c_str(), level_, nullptr, nullptr, &at, &o, speed, target, nullptr, 7));
    }
    static Vec3d& Position(Missile* m) { return m->vehicle.physics.rigid.model.base.obj.position; }
    static Matrix33& Orientation(Missile* m) { return m->vehicle.physics.rigid.model.orientation; }
    static QTask* Task(Missile* m) { return &m->vehicle.physics.rigid.model.base.obj.task; }

    std::string errors_;
    std::string model_;
    MissilePhysicsBlock* block_ = nullptr;
    MissilePhysicsBlock saved_{};
};

TEST_F(MissileTest, TheBlockIsReadInOrderWithItsUnits) {
    EXPECT_EQ(saved_.smokeKind, MISSILE_SMOKE_NORMAL);
    EXPECT_EQ(saved_.missileType, MISSILE_TYPE_MISSILE_BALLISTIC);
    EXPECT_FLOAT_EQ(saved_.burnTime, 1.0f);
    EXPECT_FLOAT_EQ(saved_.burnRate, 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(saved_.smokeStartSize, 0.2f * 4096.0f);
    EXPECT_FLOAT_EQ(saved_.smokeEndSize, 1.5f * 4096.0f);
    EXPECT_FLOAT_EQ(saved_.smokeInterval, 1.0f);
    EXPECT_FLOAT_EQ(saved_.smokeLifetime, 2.0f);
    EXPECT_STREQ(saved_.smokeSprite, "smoke2.spr");
    EXPECT_STREQ(saved_.flightSound, "");
}

TEST_F(MissileTest, ADefinitionMissingAValueIsRefused) {
    const std::string text = MissileTest_Def(Missile_Type, "mtshort", 0);
    // Cut the sound name: the block ends one value early.
    const std::string cut = text.substr(0, text.rfind(", \"\")")) + ")";
    Script_EvalIntText(cut.c_str());
    EXPECT_NE(errors_, "");
    EXPECT_EQ(Missile_GetBlock(PhysicsObjType_Find("mtshort")), nullptr);
}

TEST_F(MissileTest, ANewMissileAimsByItsGuidance) {
    Ground();
    const Vec3d point{5000.0, 9000.0, 300.0};
    struct Case {
        int type;
        const Vec3d* given;
        Vec3d expected;
    } cases[] = {
        {MISSILE_TYPE_MISSILE_DIRECT, nullptr, {0.0, 1000.0 * kMetre, 100.0 * kMetre}},
        {MISSILE_TYPE_MISSILE_DIRECT, &point, {0.0, 1000.0 * kMetre, 100.0 * kMetre}},
        {MISSILE_TYPE_MISSILE_BALLISTIC, nullptr, {0.0, 10000.0 * kMetre, 100.0 * kMetre}},
        {MISSILE_TYPE_MISSILE_ANTITANK, nullptr, {0.0, 10000.0 * kMetre, 100.0 * kMetre}},
        {MISSILE_TYPE_MISSILE_BALLISTIC, &point, point},
        {MISSILE_TYPE_BOMB, &point, point},
    };
    for (const Case& c : cases) {
        Missile* m = Launch(c.type, 100.0, 100.0f, c.given);
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(m->target.x, c.expected.x, 1.0) << c.type;
        EXPECT_NEAR(m->target.y, c.expected.y, 1.0) << c.type;
        EXPECT_NEAR(m->target.z, c.expected.z, 1.0) << c.type;
        // 100 m/s is 13653.334 world units a step along its forward axis.
        EXPECT_NEAR(m->vehicle.physics.body.velocity.y, 13653.334f, 0.5f);
        EXPECT_EQ(m->owner, 7);
        Task_Delete(Task(m));
    }
}

TEST_F(MissileTest, ABombFallsAndExplodesOnTheGround) {
    Ground();
    block_->vehicle.coefficients[7] = 0.0f;  // no thrust
    Missile* m = Launch(MISSILE_TYPE_BOMB, 20.0, 0.0f);
    ASSERT_NE(m, nullptr);
    QTask* task = Task(m);
    double last = Position(m).z;
    int steps = 0;
    for (; steps < 300 && Alive(task); steps++) {
        last = Position(m).z;
        RunStep();
    }
    ASSERT_FALSE(Alive(task));
    EXPECT_GT(steps, 10);  // 20 m takes about 2 s
    EXPECT_LT(last, 2.0 * kMetre);
    const MissileStats* s = Missile_GetStats();
    EXPECT_EQ(s->explosions, 1);
    EXPECT_EQ(s->leftWorld, 0);
    EXPECT_FLOAT_EQ(s->lastDamage, 5.0f);
    EXPECT_FLOAT_EQ(s->lastRadius, 8192.0f);
    EXPECT_FLOAT_EQ(s->lastFalloff, 12288.0f);
}

TEST_F(MissileTest, ABallisticMissileExplodesWithTheWideBlast) {
    Ground();
    Missile* m = Launch(MISSILE_TYPE_MISSILE_BALLISTIC, 3.0, 0.0f);
    ASSERT_NE(m, nullptr);
    m->fuel = 0.0f;
    for (int i = 0; i < 300 && Alive(Task(m)); i++) RunStep();
    EXPECT_EQ(Missile_GetStats()->explosions, 1);
    EXPECT_FLOAT_EQ(Missile_GetStats()->lastDamage, 0.6f);
    EXPECT_FLOAT_EQ(Missile_GetStats()->lastRadius, 40960.0f);
    EXPECT_FLOAT_EQ(Missile_GetStats()->lastFalloff, 40960.0f);
}

TEST_F(MissileTest, AKeyboardMissileFliesStraightWithNoArrowHeld) {
    Ground();
    Missile* m = Launch(MISSILE_TYPE_MISSILE_KEYBOARD, 100.0, 100.0f);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 10; i++) RunStep();
    ASSERT_TRUE(Alive(Task(m)));
    for (int i = 0; i < 3; i++) EXPECT_EQ(m->vehicle.controls[i], 0.0f);
    const Matrix33& o = Orientation(m);
    EXPECT_FLOAT_EQ(o.m[4], 1.0f);  // still along +y
    EXPECT_NEAR(Position(m).x, 0.0, 1e-6);
}

TEST_F(MissileTest, TheMotorPushesAlongTheMissilesOwnAxis) {
    // A burning direct missile launched along any heading keeps to its line
    // (gravity aside): the push is along its nose, wherever that points.
    Ground();
    const struct {
        float yaw, pitch;  // radians: turned left from +y, raised
    } cases[] = {{0.0f, 0.0f}, {1.5707964f, 0.0f}, {-0.9827f, 0.0f}, {2.5f, 0.3f}, {0.7f, -0.2f}};
    for (const auto& c : cases) {
        Matrix33 yaw, pitch, o;
        Matrix_SetRotationZ(&yaw, c.yaw);
        Matrix_SetRotationX(&pitch, c.pitch);
        Matrix_Multiply(yaw, pitch, &o);
        const Vec3 forward{o.m[1], o.m[4], o.m[7]};
        block_->missileType = MISSILE_TYPE_MISSILE_DIRECT;
        const Vec3d at{0.0, 0.0, 100.0 * kMetre};
        Missile* m = Missile_FromTask(
            Missile_Create(model_.c_str(), level_, nullptr, nullptr, &at, &o, 20.0f, nullptr, nullptr, 0));
        ASSERT_NE(m, nullptr);
        const float before = 20.0f * 136.53334f;
        for (int i = 0; i < 5; i++) RunStep();
        const Vec3& v = m->vehicle.physics.body.velocity;
        const float along = v.x * forward.x + v.y * forward.y + v.z * forward.z;
        // 10 kg of force on 2.2 kg outruns the drag at 20 m/s.
        EXPECT_GT(along, before) << c.yaw << " " << c.pitch;
        // Off the line: only what gravity's 5 steps give (at most 5 x 44.6 units a step).
        const Vec3 off{v.x - forward.x * along, v.y - forward.y * along, v.z - forward.z * along};
        EXPECT_LT(std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z), 5.0f * 44.6f) << c.yaw << " " << c.pitch;
        Task_Delete(Task(m));
    }
}

TEST_F(MissileTest, ABurntOutMissileStopsPushingAndTumblesInTheSameStep) {
    Ground();
    Missile* burning = Launch(MISSILE_TYPE_MISSILE_DIRECT, 100.0, 50.0f);
    Missile* spent = Launch(MISSILE_TYPE_MISSILE_DIRECT, 200.0, 50.0f);
    ASSERT_NE(burning, nullptr);
    ASSERT_NE(spent, nullptr);
    spent->fuel = 0.0f;
    const float before = spent->vehicle.physics.body.velocity.y;
    RunStep();
    // The burning one keeps its heading and is pushed; the spent one turns and is not.
    EXPECT_FLOAT_EQ(Orientation(burning).m[4], 1.0f);
    EXPECT_GT(burning->vehicle.physics.body.velocity.y, spent->vehicle.physics.body.velocity.y);
    EXPECT_LT(Orientation(spent).m[4], 1.0f);
    EXPECT_LE(spent->vehicle.physics.body.velocity.y, before);
}

TEST_F(MissileTest, OneFarAboveEverythingLeavesTheWorld) {
    struct Case {
        bool ground;
        double height;  // metres
        bool stays;
    } cases[] = {{false, 10.0, false}, {true, 1001.0, false}, {true, 900.0, true}};
    for (const Case& c : cases) {
        surfaces_.clear();
        if (c.ground) Ground();
        Missile_ResetStats();
        step_ = 0;  // a step the world check runs in
        Missile* m = Launch(MISSILE_TYPE_MISSILE_DIRECT, c.height, 10.0f);
        ASSERT_NE(m, nullptr);
        QTask* task = Task(m);
        RunStep();
        EXPECT_EQ(Alive(task), c.stays) << c.height;
        EXPECT_EQ(Missile_GetStats()->leftWorld, c.stays ? 0 : 1);
        if (Alive(task)) Task_Delete(task);
    }
}

TEST_F(MissileTest, AMissileFliesThroughItsLauncherButNotThroughOthers) {
    Ground();
    std::vector<htest::TestPlane> wallPlanes{
        htest::TestPlane{Vec3{0.0f, -1.0f, 0.0f}, Vec3{0.0f, -1.0f, 0.0f}, -2.0 * kMetre}};
    for (bool ownLauncher : {true, false}) {
        Missile_ResetStats();
        QTask* wall = Task_Create(MissileTestWall_Type(), level_, nullptr);
        MissileTestWall* w = reinterpret_cast<MissileTestWall*>(wall);
        w->planes.planes = &wallPlanes;
        const Vec3d centre{0.0, 0.0, 0.0};
        CubeWorld_Insert(&w->planes.obj, &centre, world_, float(htest::TEST_PLANES_RADIUS));
        block_->missileType = MISSILE_TYPE_MISSILE_DIRECT;
        Matrix33 o;
        Matrix_SetIdentity(&o);
        const Vec3d at{0.0, 0.0, 10.0 * kMetre};
        QTask* task = Missile_Create(model_.c_str(), level_, ownLauncher ? wall : nullptr, nullptr, &at, &o, 50.0f,
                                     nullptr, nullptr, 0);
        ASSERT_NE(task, nullptr);
        for (int i = 0; i < 5 && Alive(task); i++) RunStep();  // 50 m/s: past the wall 2 m ahead
        EXPECT_EQ(Missile_GetStats()->explosions, ownLauncher ? 0 : 1) << ownLauncher;
        if (Alive(task)) Task_Delete(task);
        CubeWorld_Remove(world_, &w->planes.obj);
        Task_Delete(wall);
    }
}

TEST_F(MissileTest, AShotNeverStopsAMissile) {
    Missile* m = Launch(MISSILE_TYPE_MISSILE_DIRECT, 100.0, 10.0f);
    ASSERT_NE(m, nullptr);
    WeaponCollisionRecord record{};
    record.answer = 1;
    Task_SendEvent(Task(m), ObjMsg_GetWeaponCollisionEvaluateEvent(), &record);
    EXPECT_EQ(record.answer, 0);
}

TEST_F(MissileTest, LoadingASavedGameRemovesMissilesAndTrails) {
    Ground();
    Missile* m = Launch(MISSILE_TYPE_MISSILE_DIRECT, 100.0, 100.0f);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(QTaskRef_GetTask(m->smoke), nullptr);
    QTaskRef* trail = Task_NewRef(QTaskRef_GetTask(m->smoke));
    EXPECT_EQ(Missile_SmokeListCount(), 1);
    RunStep();
    QTask* task = Task(m);
    Task_SendEvent(task, Serialize_GetDeSerializeDoneEvent(), nullptr);
    EXPECT_FALSE(Alive(task));
    EXPECT_EQ(QTaskRef_GetTask(trail), nullptr);
    Task_ReleaseRef(trail);
    // A second missile's trail outlives it until the list is emptied.
    Missile* other = Launch(MISSILE_TYPE_MISSILE_DIRECT, 100.0, 100.0f);
    ASSERT_NE(other, nullptr);
    QTaskRef* second = Task_NewRef(QTaskRef_GetTask(other->smoke));
    Task_Delete(Task(other));
    EXPECT_EQ(Missile_SmokeListCount(), 1);
    EXPECT_NE(QTaskRef_GetTask(second), nullptr);
    Missile_DeleteAll();
    EXPECT_EQ(Missile_SmokeListCount(), 0);
    EXPECT_EQ(QTaskRef_GetTask(second), nullptr);
    Task_ReleaseRef(second);
}

TEST_F(MissileTest, ALauncherFiresTheModelOfItsParameters) {
    Ground();
    WeaponParamCreateRequest create{-1, nullptr, nullptr};
    TaskType_CallHandler(WeaponTypeCreateParameters_Event, Missile_Type, &create);
    ASSERT_NE(create.result, nullptr);
    MissileParameters* params = reinterpret_cast<MissileParameters*>(create.result);
    EXPECT_STREQ(params->model, "110_02_1");  // the default without a tag item
    std::snprintf(params->model, sizeof(params->model), "%s", model_.c_str());
    Human* shooter = MakeHuman("velko_1", 0.0, -4096.0, 0.0);
    Matrix33 o;
    Matrix_SetIdentity(&o);
    const double at[3] = {0.0, 0.0, 100.0 * kMetre};
    ProjectileRequest p{};
    p.user = TaskOf(shooter);
    p.position = at;
    p.orientation = &o;
    p.orientation2 = &o;
    p.speed = 115.0f;
    p.parameters = create.result;
    p.callerWord = 3;  // steps since the pull: not the rocket's
    const int32_t launcher = Script_EvalIntText("WEAPON_ID_RPG7");
    p.weapon = WeaponType_GetFromID(launcher);
    ASSERT_NE(p.weapon, nullptr) << errors_;
    TaskType_CallHandler(WeaponCreateProjectile_Event, Missile_Type, &p);
    EXPECT_EQ(Missile_GetStats()->created, 1);
    Missile* fired = nullptr;
    for (QTask* c = Task_GetFirstChild(level_); c != nullptr; c = Task_GetNextSibling(c)) {
        if (Missile* m = Missile_FromTask(c)) fired = m;
    }
    ASSERT_NE(fired, nullptr);
    EXPECT_EQ(QTaskRef_GetTask(fired->launcher), TaskOf(shooter));
    EXPECT_NEAR(fired->vehicle.physics.body.velocity.y, 115.0f * 136.53334f, 1.0f);
    // The blast carries the firing weapon, by which a car knows a rocket hit it.
    EXPECT_EQ(fired->owner, launcher);
    Task_Delete(create.result);
}

TEST_F(MissileTest, AFiredRocketFliesWithTheLevelsMovingObjects) {
    // A loaded level holds a Static part (which steps none of its children)
    // and a Dynamic part; a rocket fired there must fly, and its trail age.
    Ground();
    QTask* still = Task_Create(Static_GetTypeID(), level_, nullptr);
    QTask* moving = Task_Create(Dynamic_GetTypeID(), level_, nullptr);
    ASSERT_EQ(Dynamic_GetCurrent(), moving);
    Matrix33 o;
    Matrix_SetIdentity(&o);
    const double at[3] = {0.0, 0.0, 100.0 * kMetre};
    WeaponParamCreateRequest create{-1, nullptr, nullptr};
    TaskType_CallHandler(WeaponTypeCreateParameters_Event, Missile_Type, &create);
    ASSERT_NE(create.result, nullptr);
    std::snprintf(reinterpret_cast<MissileParameters*>(create.result)->model, 16, "%s", model_.c_str());
    ProjectileRequest p{};
    p.position = at;
    p.orientation = &o;
    p.orientation2 = &o;
    p.speed = 115.0f;
    p.parameters = create.result;
    TaskType_CallHandler(WeaponCreateProjectile_Event, Missile_Type, &p);
    Task_Delete(create.result);
    Missile* fired = Missile_FromTask(Task_GetFirstChild(moving));
    ASSERT_NE(fired, nullptr);
    QTaskRef* rocket = Task_NewRef(Task(fired));
    QTaskRef* trail = Task_NewRef(QTaskRef_GetTask(fired->smoke));
    ASSERT_NE(QTaskRef_GetTask(trail), nullptr);
    EXPECT_EQ(QTaskRef_GetTask(trail)->parent, moving);
    // Ten steps at 115 m/s and more: well over 30 m down range.
    for (int i = 0; i < 10; i++) RunStep();
    ASSERT_NE(QTaskRef_GetTask(rocket), nullptr);
    EXPECT_GT(Position(fired).y, 30.0 * kMetre);
    ASSERT_NE(QTaskRef_GetTask(trail), nullptr);
    const Particle2DSystem* puffs = reinterpret_cast<const Particle2DSystem*>(QTaskRef_GetTask(trail));
    EXPECT_GT(puffs->liveCount, 0);
    // Once the rocket is gone the trail stays until its last puff (at most
    // 0.9 x 2 s old) has died, then goes by itself.
    Task_Delete(Task(fired));
    EXPECT_NE(QTaskRef_GetTask(trail), nullptr);
    for (int i = 0; i < 60; i++) RunStep();
    EXPECT_EQ(QTaskRef_GetTask(trail), nullptr);
    Task_ReleaseRef(trail);
    Task_ReleaseRef(rocket);
    Task_Delete(still);
    Task_Delete(moving);
}

TEST_F(MissileTest, AnEmissionLaysOutPuffsByTheTrailsRules) {
    // Start size 0.2 m (819.2 units), end 1.5 m, life 2 s, every step.
    Ground();
    block_->vehicle.coefficients[7] = 0.0f;  // no thrust: the speed stays near its launch value
    const struct {
        float speed;      // m/s
        float startSize;  // metres
    } cases[] = {{100.0f, 0.2f}, {300.0f, 0.2f}, {10.0f, 5.0f}, {0.0f, 0.2f}};
    for (const auto& c : cases) {
        block_->smokeStartSize = c.startSize * float(kMetre);
        Missile* m = Launch(MISSILE_TYPE_MISSILE_DIRECT, 100.0, c.speed);
        ASSERT_NE(m, nullptr);
        Particle2DSystem* puffs = reinterpret_cast<Particle2DSystem*>(QTaskRef_GetTask(m->smoke));
        ASSERT_NE(puffs, nullptr);
        // The puffs grow from the start to the end size over the lifetime.
        EXPECT_NEAR(puffs->scaleGrowth, (1.5f / c.startSize - 1.0f) / 60.0f, 1e-5f);
        puffs->scaleGrowth = 0.0f;  // the sizes below as emitted
        const Vec3d from = Position(m);
        RunStep();
        const Vec3d to = Position(m);
        // As many puffs as start sizes fit in the step's travel, at least one.
        const double travel = m->vehicle.physics.body.speed;
        const int expected = std::max(1, int(travel / (double(c.startSize) * kMetre)));
        ASSERT_EQ(puffs->liveCount, expected) << c.speed << " m/s, " << c.startSize << " m";
        const float scale = puffs->live[0]->scale;
        EXPECT_GE(scale, 0.15f);
        EXPECT_LE(scale, 0.45f);
        for (int i = 0; i < puffs->liveCount; i++) {
            const Particle2D* p = puffs->live[i];
            EXPECT_EQ(p->scale, scale);  // one size factor per emission
            // A life of 2 s x 30 x 0.6 to 0.9 steps.
            EXPECT_GE(1.0f / p->decay, 36.0f - 0.01f);
            EXPECT_LE(1.0f / p->decay, 54.0f + 0.01f);
            EXPECT_LE(std::fabs(p->angularSpeed), 0.0188f + 1e-6f);
            // On the step's path.
            EXPECT_GE(p->position.y, std::min(from.y, to.y) - 1.0);
            EXPECT_LE(p->position.y, std::max(from.y, to.y) + 1.0);
        }
        Task_Delete(Task(m));
        Missile_DeleteAll();
    }
}

TEST_F(MissileTest, GuidedMissilesSteerTowardsTheirAimPoint) {
    // The missile stands 100 m up looking along +y; the pitch target is the
    // aim point's angle above the forward axis, the yaw target its angle to
    // the right, in radians, at most 1.
    Ground();
    const double up = 100.0 * kMetre;
    const struct {
        int type;
        Vec3d target;   // metres from the missile
        float pitch, yaw;
    } cases[] = {
        // Anti-tank beyond 30 m: 25 m above the target.
        {MISSILE_TYPE_MISSILE_ANTITANK, {0.0, 1000.0, 0.0}, std::atan2(25.0f, 1000.0f), 0.0f},
        {MISSILE_TYPE_MISSILE_ANTITANK, {0.0, 1000.0, -100.0}, std::atan2(-75.0f, 1000.0f), 0.0f},
        {MISSILE_TYPE_MISSILE_ANTITANK, {0.0, 31.0, 0.0}, std::atan2(25.0f, 31.0f), 0.0f},
        // Within 30 m: as ballistic, an eighth of the distance above it.
        {MISSILE_TYPE_MISSILE_ANTITANK, {0.0, 29.0, 0.0}, std::atan2(29.0f / 8.0f, 29.0f), 0.0f},
        {MISSILE_TYPE_MISSILE_BALLISTIC, {0.0, 400.0, 0.0}, std::atan2(50.0f, 400.0f), 0.0f},
        {MISSILE_TYPE_MISSILE_BALLISTIC, {300.0, 400.0, 0.0}, std::atan2(62.5f, 400.0f), std::atan2(300.0f, 400.0f)},
        {MISSILE_TYPE_MISSILE_BALLISTIC, {-300.0, 400.0, 0.0}, std::atan2(62.5f, 400.0f), -std::atan2(300.0f, 400.0f)},
        // Far above: the pitch is held at full control.
        {MISSILE_TYPE_MISSILE_BALLISTIC, {0.0, 10.0, 100.0}, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const Vec3d target{c.target.x * kMetre, c.target.y * kMetre, up + c.target.z * kMetre};
        Missile* m = Launch(c.type, 100.0, 0.0f, &target);
        ASSERT_NE(m, nullptr);
        RunStep();
        EXPECT_NEAR(m->vehicle.controlTargets[0], c.pitch, 1e-3f) << c.type << " " << c.target.y;
        EXPECT_NEAR(m->vehicle.controlTargets[2], c.yaw, 1e-3f) << c.type << " " << c.target.y;
        Task_Delete(Task(m));
    }
}

TEST_F(MissileTest, ABallisticMissileTurnsUpAndTowardsItsTarget) {
    // A target 400 m ahead and 300 m to the right: with 2 degrees a step of
    // pitch and yaw at full control the missile's nose comes up and round.
    Ground();
    const Vec3d target{300.0 * kMetre, 400.0 * kMetre, 100.0 * kMetre};
    Missile* m = Launch(MISSILE_TYPE_MISSILE_BALLISTIC, 100.0, 50.0f, &target);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 10; i++) RunStep();
    ASSERT_TRUE(Alive(Task(m)));
    const Matrix33& o = Orientation(m);
    EXPECT_GT(o.m[1], 0.1f);  // the forward axis has turned right
    EXPECT_GT(o.m[7], 0.01f); // and up
    EXPECT_GT(m->vehicle.controls[2], 0.0f);
    EXPECT_GT(m->vehicle.controls[0], 0.0f);
}

TEST_F(MissileTest, AMissingModelOrTypeLosesTheShotWithoutEndingTheGame) {
    Matrix33 o;
    Matrix_SetIdentity(&o);
    const Vec3d at{0.0, 0.0, 4096.0};
    for (const char* name : {"no_such_model", "velko_1"}) {
        EXPECT_EQ(Missile_Create(name, level_, nullptr, nullptr, &at, &o, 100.0f, nullptr, nullptr, 0), nullptr);
    }
    EXPECT_EQ(Missile_GetStats()->refused, 2);
    EXPECT_EQ(Missile_GetStats()->created, 0);
}

TEST_F(MissileTest, APlacedMissileWithoutItsModelIsMarkedAndRemoved) {
    struct Case {
        const char* given;
        const char* kept;
    } cases[] = {{"nosuchrocket", "** nosuchroc **"}, {"**marked**", "**marked**"}};
    for (const Case& c : cases) {
        QTask* task = Task_Create(Missile_Type, level_, nullptr);
        Missile* m = Missile_FromTask(task);
        ASSERT_NE(m, nullptr);
        std::snprintf(m->vehicle.physics.modelName, sizeof(m->vehicle.physics.modelName), "%s", c.given);
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_STREQ(m->vehicle.physics.modelName, c.kept);
        RunStep();
        EXPECT_FALSE(Alive(task));
    }
}

TEST_F(MissileTest, AZeroSmokeSizeIsGuarded) {
    Ground();
    block_->smokeStartSize = 0.0f;
    Missile* m = Launch(MISSILE_TYPE_MISSILE_DIRECT, 100.0, 100.0f);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 3; i++) RunStep();
    EXPECT_TRUE(std::isfinite(Position(m).y));
}

TEST_F(MissileTest, LaunchLineGuidanceOnItsLineHasNoNaN) {
    Ground();
    const Vec3d target{0.0, 1000.0 * kMetre, 100.0 * kMetre};
    Missile* m = Launch(MISSILE_TYPE_HIND_HELICOPTER, 100.0, 100.0f, &target);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 3; i++) RunStep();
    for (int i = 0; i < 3; i++) EXPECT_TRUE(std::isfinite(m->vehicle.controls[i]));
    EXPECT_TRUE(std::isfinite(Orientation(m).m[4]));
}

}  // namespace
