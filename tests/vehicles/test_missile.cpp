// Missiles: the missile block of a physics-object type, where a new missile
// aims, a bomb that falls and explodes on the ground, a keyboard missile
// with no key held, burning out, leaving the world, weapon shots, a load
// that removes missiles and trails, and a missing model or type.
#include <cmath>
#include <cstring>
#include <string>

#include "../humans/human_test_support.h"
#include "core/input.h"
#include "core/serialize.h"
#include "objects/pending.h"
#include "render/mtp.h"
#include "vehicles/missile.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"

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
