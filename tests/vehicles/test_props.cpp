// Props carried as magic objects: the dish that is shot to a stop, the
// gear-bay hatch reporting its state to the plane, the death zone asking
// the humans while its carrier moves, the part that explodes and the loose
// part pushed by shots and blasts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/app.h"
#include "core/qtask_core.h"
#include "objects/props.h"
#include "script/script_symbols.h"
#include "vehicles/plane.h"
#include "vehicles/train.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicleparts.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/magicobj.h"
#include "world/magicobjconfig.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

namespace {

// Each test creates props through the same init message a carrier would use, steps them with run
// events and hits them with weapon or explosion events, then reads their fields. Props and
// carriers talk through shared fields: the plane's gearDown, gearState and hatchState, and the
// train's vSpeed. The order in which parts are stepped therefore decides which value a part sees.
// Definitions have to outlive the props made from them.
constexpr float kPropsPi = 3.14159265f;

class PropsTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        Explosion_ResetStats();
    }
    // The port is reset first because a failed assertion can leave a test early. Kept tasks are
    // deleted next, and only then the definitions that props were made from.
    void TearDown() override {
        App_SetPort(0);
        for (QTask* t : made_) Task_Delete(t);
        made_.clear();
        for (const std::string& name : defined_) MagicObjDef_Free(MagicObjDef_Find(name.c_str()));
        HumanTest::TearDown();
    }
    // The name is numbered by the definitions made so far (prop0, prop1), which keeps them apart
    // within a test and lets TearDown find them again.
    MagicObjDef* Define(const std::string& model, const std::string& rest) {
        const std::string name = "prop" + std::to_string(defined_.size());
        defined_.push_back(name);
        Script_EvalIntText(("DefineMagicObj(\"" + name + "\", \"" + model + "\", " + rest + ")").c_str());
        return MagicObjDef_Find(name.c_str());
    }
    // The prop made as the magic object of `carrier` (NULL: a free prop under the level).
    QTask* Make(MagicObjDef* config, QTask* carrier, QTask* under = nullptr, bool filed = true) {
        // The carrier becomes the creator and under the parent; without under, the prop hangs
        // below the level. With filed false the world pointer is NULL, for a body that has no
        // model.
        MagicObjInit init{};
        init.config = config;
        init.world = filed ? world_ : nullptr;
        init.creator = carrier;
        init.attachId = -1;
        init.position = Vec3d{100000.0, 100000.0, 100000.0};
        Matrix_SetIdentity(&init.orientation);
        init.definitionName = config->name;
        return Task_Create(config->taskType, under != nullptr ? under : level_, &init);
    }
    // Hands the task to TearDown for deletion. A test that deletes a task itself must not keep it
    // as well, or it would be deleted twice.
    QTask* Keep(QTask* t) {
        made_.push_back(t);
        return t;
    }
    static void Run(QTask* t) { Task_SendEvent(t, QTASK_EVENT_RUN, nullptr); }
    // Fields that are not passed stay zero, and the trace stays NULL unless a test needs the hit
    // point.
    static void Shoot(QTask* t, float damage, Vec3 direction, const TraceResult* trace = nullptr) {
        WeaponHitInfo hit{};
        hit.trace = trace;
        hit.damage = damage;
        hit.direction = direction;
        Task_SendEvent(t, ObjMsg_GetWeaponHitEvent(), &hit);
    }

    std::vector<QTask*> made_;
    std::vector<std::string> defined_;
};

// --- RadarDish ----------------------------------------------------------------------

TEST_F(PropsTest, DishHitOnceStopsAfterSpeedOverAccelerationSecondsAndNeverTurnsAgain) {
    // At 30 steps a second, 120 with a deceleration of 240 loses 8 a step and reaches 0 in the
    // 15th; 90 with 30 loses 1 a step and needs 90.
    const struct {
        float speed, acceleration;
        int steps;  // speed / acceleration seconds at 30 steps a second
    } cases[] = {{90.0f, 30.0f, 90}, {45.0f, 45.0f, 30}, {120.0f, 240.0f, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        MagicObjDef* def = Define("", "TASKTYPE_RADARDISH, \"\", " + std::to_string(c.speed) + ", " +
                                          std::to_string(c.acceleration));
        ASSERT_NE(def, nullptr);
        RadarDish* dish = reinterpret_cast<RadarDish*>(Make(def, nullptr));
        QTask* t = &dish->magic.rigid.model.base.obj.task;
        for (int i = 0; i < 45; i++) Run(t);  // turning at full speed
        EXPECT_FLOAT_EQ(dish->speed, c.speed);
        EXPECT_GE(dish->angle, 0.0f);
        EXPECT_LT(dish->angle, 360.0f);
        Shoot(t, 1.0f, Vec3{1.0f, 0.0f, 0.0f});
        // Runs one step fewer than the table says, with the speed still above 0 after each. The
        // single step after the loop must then bring it to exactly 0.
        for (int i = 1; i < c.steps; i++) {
            Run(t);
            ASSERT_GT(dish->speed, 0.0f) << "step " << i;
        }
        Run(t);
        EXPECT_EQ(dish->speed, 0.0f);
        const float angle = dish->angle;
        const Matrix33 pose = dish->magic.rigid.model.orientation;
        // Four more seconds of steps: angle and orientation must stay exactly equal, not merely
        // close, so a tiny remaining speed would show up.
        for (int i = 0; i < 120; i++) Run(t);
        EXPECT_EQ(dish->angle, angle);
        for (int k = 0; k < 9; k++) EXPECT_EQ(dish->magic.rigid.model.orientation.m[k], pose.m[k]);
        Task_Delete(t);
    }
}

// --- Hatch --------------------------------------------------------------------------

TEST_F(PropsTest, HatchSwingingOpenReportsOpenThenMovingThenClosedInItsNinetyFirstStep) {
    MagicObjDef* def = Define("", "TASKTYPE_HATCH, 90");
    ASSERT_NE(def, nullptr);
    Plane* plane = Plane_FromTask(Keep(Task_Create(Plane_Type, level_, nullptr)));
    ASSERT_NE(plane, nullptr);
    plane->gearDown = 1;  // made with the gear down: the hatch starts at 0
    QTask* parts = Vehicle_GetPartContainer(&plane->vehicle);
    Hatch* hatch = reinterpret_cast<Hatch*>(Make(def, &plane->vehicle.physics.rigid.model.base.obj.task, parts));
    EXPECT_EQ(hatch->angle, 0.0f);
    // No gear is created in this test, so nothing reports for it. The retracted state is written
    // by hand, as a raised hatch waits for it before it closes.
    plane->gearDown = 0;   // raised, and the gears report retracted
    plane->gearState = 0;
    const double a = kPropsPi / 2.0;
    for (int n = 1; n <= 100; n++) {
        Run(&hatch->magic.rigid.model.base.obj.task);
        // The angle after n steps towards A from 0: A (1 - 0.97^n).
        const double angle = a * (1.0 - std::pow(0.97, n));
        // The hatch reports 1 for open, 0 for closed and -1 in between, each end being 0.1 rad
        // wide. With A = 1.5708 the angle is 0.093 after 2 steps and 0.137 after 3, so open ends
        // there. The rest, A x 0.97^n, is 0.101 after 90 steps and 0.098 after 91, so closed
        // begins at 91.
        const int expected = angle < 0.1 ? 1 : (a - angle < 0.1 ? 0 : -1);
        ASSERT_NEAR(hatch->angle, angle, 1e-4) << "step " << n;
        ASSERT_EQ(plane->hatchState, expected) << "step " << n;
        if (n <= 2) {
            EXPECT_EQ(plane->hatchState, 1) << n;
        }
        if (n == 90) {
            EXPECT_EQ(plane->hatchState, -1);
        }
        if (n == 91) {
            EXPECT_EQ(plane->hatchState, 0);
        }
    }
    // Lowered again: it swings back to 0 and reports open.
    plane->gearDown = 1;
    for (int n = 0; n < 200; n++) Run(&hatch->magic.rigid.model.base.obj.task);
    EXPECT_EQ(plane->hatchState, 1);
}

TEST_F(PropsTest, LoweredGearWaitsForItsHatchToReportOpenAndRaisedHatchWaitsForTheGear) {
    Plane* plane = Plane_FromTask(Keep(Task_Create(Plane_Type, level_, nullptr)));
    ASSERT_NE(plane, nullptr);
    // Must be set before the two parts are created, since they take their starting angle from it.
    plane->gearDown = 0;  // made with the gear up: gear and hatch start at their maximum
    QTask* carrier = &plane->vehicle.physics.rigid.model.base.obj.task;
    QTask* parts = Vehicle_GetPartContainer(&plane->vehicle);
    Hatch* hatch = reinterpret_cast<Hatch*>(Make(Define("", "TASKTYPE_HATCH, 90"), carrier, parts));
    Gear* gear = reinterpret_cast<Gear*>(Make(Define("", "TASKTYPE_GEAR, 90"), carrier, parts));
    const float closed = 90.0f * kPropsPi / 180.0f;
    EXPECT_NEAR(hatch->angle, closed, 1e-6f);
    EXPECT_NEAR(gear->angle, closed, 1e-6f);
    // The hatch is stepped before the gear, so the gear sees the hatch state of the same step,
    // while the hatch sees the gear state of the step before.
    auto step = [&] {
        Run(&hatch->magic.rigid.model.base.obj.task);
        Run(&gear->magic.rigid.model.base.obj.task);
    };
    plane->gearDown = 1;
    int opened = -1;
    for (int n = 1; n <= 400 && opened < 0; n++) {
        step();
        // In the step that reports open, the gear runs after the hatch and may already move, so
        // its angle is checked only in steps without that report.
        if (plane->hatchState == 1) {
            opened = n;
        } else {
            ASSERT_NEAR(gear->angle, closed, 1e-6f) << "the gear moved before the hatch was open, step " << n;
        }
    }
    // Fails if the hatch never reported open within 400 steps; otherwise the loop would have ended
    // quietly with opened at -1.
    ASSERT_GT(opened, 0);
    for (int n = 0; n < 400; n++) step();
    EXPECT_EQ(plane->gearState, 1);   // down
    EXPECT_LT(gear->angle, 0.1f);
    EXPECT_EQ(plane->hatchState, 1);  // still open
    // Raised: the hatch stays open until the gear reports retracted.
    plane->gearDown = 0;
    // The hatch angle is checked only while the gear still reports something other than retracted.
    // Once gearState is 0 the hatch may swing, and both must report 0 by the end.
    for (int n = 1; n <= 600; n++) {
        step();
        if (plane->gearState != 0) {
            ASSERT_LT(hatch->angle, 0.1f) << "the hatch closed before the gear was up, step " << n;
        }
    }
    EXPECT_EQ(plane->gearState, 0);
    EXPECT_EQ(plane->hatchState, 0);
}

TEST_F(PropsTest, HatchAndExplodingPartTagItemsAreMadeWithTheirDefaultsAndRanges) {
    const struct {
        uint16_t type;
        std::vector<std::string> names;
    } cases[] = {{Hatch_Type, {"HATCH - Max angle"}},
                 {ExplodeMagicObj_Type,
                  {"EXPLODEMAGICOBJ - Damaged model", "EXPLODEMAGICOBJ - Sound",
                   "EXPLODEMAGICOBJ - Max damage before destruction", "EXPLODEMAGICOBJ - Explosion radius",
                   "EXPLODEMAGICOBJ - Explosion falloff radius", "EXPLODEMAGICOBJ - Explosion damage",
                   "EXPLODEMAGICOBJ - Delay", "EXPLODEMAGICOBJ - Fragments", "EXPLODEMAGICOBJ - Fireballs"}}};
    std::vector<MagicObjConfig*> configs;
    for (const auto& c : cases) {
        // The config is made without an init message, so the items and parameters checked below
        // come from the handler call.
        MagicObjConfig* config = reinterpret_cast<MagicObjConfig*>(Keep(Task_Create(MagicObjConfig_Type, level_, nullptr)));
        config->taskType = c.type;
        MagicObjTagItemsMessage message{config, nullptr};
        TaskType_CallHandler(MagicObjUpdateTagItems_Event, c.type, &message);
        for (const std::string& name : c.names) EXPECT_NE(TagItem_Find(&config->task, name.c_str()), nullptr) << name;
        ASSERT_NE(config->parameters, nullptr);
        configs.push_back(config);
    }
    // The configs follow the order of the table: the hatch first, the exploding part second.
    EXPECT_EQ(static_cast<const HatchParameters*>(configs[0]->parameters)->maxAngle, 90.0f);
    const auto* e = static_cast<const ExplodeMagicObjParameters*>(configs[1]->parameters);
    EXPECT_STREQ(e->damagedModel, "603_03_1");
    EXPECT_STREQ(e->sound, "explosion0");
    EXPECT_EQ(e->maxDamage, 3.0f);
    EXPECT_EQ(e->radius, 5.0f);
    EXPECT_EQ(e->falloff, 5.0f);
    EXPECT_EQ(e->damage, 3.0f);
    EXPECT_EQ(e->delay, 0.0f);
    EXPECT_EQ(e->fragments, 5);
    EXPECT_EQ(e->fireballs, 6);

    // Values written outside their declared ranges are read at the range's ends.
    MagicObjConfig* hatch = reinterpret_cast<MagicObjConfig*>(Keep(Task_Create(MagicObjConfig_Type, level_, nullptr)));
    hatch->taskType = Hatch_Type;
    // The item has to hold 500 before the handler runs, because the handler reads it into the
    // block. It comes out as 180; likewise a radius of -5 becomes 0, 50 fragments become 10 and -1
    // fireballs become 0.
    TagItem_GetReal32("HATCH - Max angle", &hatch->task, 1, 500.0f);
    MagicObjTagItemsMessage hatchMessage{hatch, nullptr};
    TaskType_CallHandler(MagicObjUpdateTagItems_Event, Hatch_Type, &hatchMessage);
    EXPECT_EQ(static_cast<const HatchParameters*>(hatch->parameters)->maxAngle, 180.0f);
    MagicObjConfig* part = reinterpret_cast<MagicObjConfig*>(Keep(Task_Create(MagicObjConfig_Type, level_, nullptr)));
    part->taskType = ExplodeMagicObj_Type;
    TagItem_GetReal32("EXPLODEMAGICOBJ - Explosion radius", &part->task, 1, -5.0f);
    TagItem_GetInt32("EXPLODEMAGICOBJ - Fragments", &part->task, 1, 50);
    TagItem_GetInt32("EXPLODEMAGICOBJ - Fireballs", &part->task, 1, -1);
    MagicObjTagItemsMessage partMessage{part, nullptr};
    TaskType_CallHandler(MagicObjUpdateTagItems_Event, ExplodeMagicObj_Type, &partMessage);
    const auto* clamped = static_cast<const ExplodeMagicObjParameters*>(part->parameters);
    EXPECT_EQ(clamped->radius, 0.0f);
    EXPECT_EQ(clamped->fragments, 10);
    EXPECT_EQ(clamped->fireballs, 0);
}

// --- DeathZone ----------------------------------------------------------------------

TEST_F(PropsTest, DeathZoneOnATrainAsksEveryHumanOnEveryStepOnlyWhileItMoves) {
    PhysicsObjType type{};
    type.mass = 60000.0f;
    Train* train = Train_FromTask(Keep(Task_Create(Train_Type, level_, nullptr)));
    ASSERT_NE(train, nullptr);
    train->vehicle.physics.type = &type;
    QTask* carrier = &train->vehicle.physics.rigid.model.base.obj.task;
    MagicObjDef* def = Define("", "TASKTYPE_DEATHZONE");
    ASSERT_NE(def, nullptr);
    DeathZone* zone = reinterpret_cast<DeathZone*>(Make(def, carrier, Vehicle_GetPartContainer(&train->vehicle)));
    const int humans = 3;
    for (int i = 0; i < humans; i++) MakeHuman("velko_1", 0.0, 0.0, 1000.0 * i);
    // The count is taken from the list, not assumed to be 3, so humans made elsewhere in the
    // fixture do not upset the comparison.
    const int listed = Human_GetList()->count;
    ASSERT_GE(listed, humans);
    const struct {
        float speed;
        int asked;
    } cases[] = {{0.0f, 0}, {3000.0f, listed}, {-200.0f, listed}};
    // A negative speed counts as moving too. Asking three times in a row must give the same
    // number, so the zone may not skip humans it has already asked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        train->vSpeed = c.speed;
        for (int step = 0; step < 3; step++) EXPECT_EQ(DeathZone_Ask(zone), c.asked) << "step " << step;
    }
    // On a wagon the head's speed counts, not the wagon's own.
    Train* wagon = Train_FromTask(Task_Create(Train_Type, carrier, nullptr));
    ASSERT_NE(wagon, nullptr);
    wagon->vehicle.physics.type = &type;
    DeathZone* onWagon = reinterpret_cast<DeathZone*>(
        Make(def, &wagon->vehicle.physics.rigid.model.base.obj.task, Vehicle_GetPartContainer(&wagon->vehicle)));
    // The two speeds are set against each other both ways: wagon 0 and head 3000 asks everyone,
    // wagon 3000 and head 0 asks no one.
    wagon->vSpeed = 0.0f;
    train->vSpeed = 3000.0f;
    EXPECT_EQ(DeathZone_Ask(onWagon), listed);
    wagon->vSpeed = 3000.0f;
    train->vSpeed = 0.0f;
    EXPECT_EQ(DeathZone_Ask(onWagon), 0);
}

TEST_F(PropsTest, DeathZoneKillsAHumanItReachesOnlyWhenItsTrainMovesInSinglePlayer) {
    PhysicsObjType type{};
    type.mass = 60000.0f;
    Train* train = Train_FromTask(Keep(Task_Create(Train_Type, level_, nullptr)));
    train->vehicle.physics.type = &type;
    MagicObjDef* def = Define("", "TASKTYPE_DEATHZONE");
    DeathZone* zone = reinterpret_cast<DeathZone*>(
        Make(def, &train->vehicle.physics.rigid.model.base.obj.task, Vehicle_GetPartContainer(&train->vehicle)));
    // The middle row has the same speed as the last and differs only in the port, so it shows that
    // the network game alone holds the zone back.
    const struct {
        float speed;   // world units a step
        int port;      // a server port: a network game
        bool killed;
    } cases[] = {{0.0f, 0, false}, {3000.0f, 27001, false}, {3000.0f, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        Human* h = MakeHuman("velko_1", 100000.0, 100000.0, 100000.0);
        // The kill is read as recorded damage above 0, measured against this very high maximum.
        h->damage.maxDamage = 1.0e9f;
        Vec3d centre{};
        BoneObj_GetCentreWorld(&h->bone, &centre);
        // Placed by hand on the new human's centre in each round, so a miss cannot be the reason
        // why nothing happens in the first two cases.
        zone->position = centre;          // the zone reaches the human's centre
        zone->extents = Vec3{4096.0f, 4096.0f, 4096.0f};
        zone->modelScale = 1.0f;
        train->vSpeed = c.speed;
        // The port is set around the single run event only, so making and deleting the human
        // happen with port 0.
        App_SetPort(c.port);
        Run(&zone->task);
        App_SetPort(0);
        EXPECT_EQ(h->damage.damage > 0.0f, c.killed);
        // Each case gets a new human, so damage from one round cannot count in the next.
        Task_Delete(TaskOf(h));
    }
}

// --- ExplodeMagicObj ----------------------------------------------------------------

TEST_F(PropsTest, ExplodingPartOfMaximumDamageZeroExplodesOnItsFirstStepAndOnlyOnce) {
    // Damaged model, sound, max damage, fireballs, fragments, delay, falloff, damage, radius.
    MagicObjDef* def = Define("", "TASKTYPE_EXPLODEMAGICOBJ, \"nosuchmodel\", \"explosion0\", 0, 2, 3, 0, 4, 50, 2");
    ASSERT_NE(def, nullptr);
    // The script order differs from the field order, and the unequal numbers would reveal two
    // values that were swapped.
    const auto* block = static_cast<const ExplodeMagicObjParameters*>(def->parameters);
    EXPECT_STREQ(block->damagedModel, "nosuchmodel");
    EXPECT_EQ(block->fireballs, 2);
    EXPECT_EQ(block->fragments, 3);
    EXPECT_EQ(block->falloff, 4.0f);
    EXPECT_EQ(block->damage, 50.0f);
    EXPECT_EQ(block->radius, 2.0f);
    ExplodeMagicObj* e = reinterpret_cast<ExplodeMagicObj*>(Make(def, nullptr));
    QTask* t = &e->magic.rigid.model.base.obj.task;
    // Remembered because a damaged model that cannot be found must leave this pointer as it was.
    VirModel* before = e->magic.rigid.model.model;
    EXPECT_EQ(e->exploded, 0);
    Run(t);  // the damaged model is missing: it explodes all the same and keeps its model
    EXPECT_EQ(e->exploded, 1);
    EXPECT_EQ(e->magic.rigid.model.model, before);
    for (int i = 0; i < 60; i++) Run(t);
    // Steps all of the level's children, not just the part, before the sound is read. SetUp
    // cleared the statistics, so the name comes from this test's explosion.
    Task_RunChildren(level_);
    for (int i = 0; i < 5; i++) Task_RunChildren(level_);
    EXPECT_STREQ(Explosion_GetStats()->lastSound, "explosion0");
    Task_Delete(t);
}

TEST_F(PropsTest, ExplodingPartCountsShotsUntilItsMaximumDamage) {
    MagicObjDef* def = Define("", "TASKTYPE_EXPLODEMAGICOBJ, \"nosuchmodel\", \"\", 10, 0, 0, 0, 1, 1, 1");
    ExplodeMagicObj* e = reinterpret_cast<ExplodeMagicObj*>(Make(def, nullptr));
    QTask* t = &e->magic.rigid.model.base.obj.task;
    // Damage adds up over the shots: 4.0, then 9.9, then 10.0. Reaching the maximum of 10 is
    // enough; it need not be exceeded. The delay is 0, so the step right after the third shot
    // already shows the explosion.
    const struct {
        float damage;
        int exploded;
    } shots[] = {{4.0f, 0}, {5.9f, 0}, {0.1f, 1}};
    for (const auto& s : shots) {
        Shoot(t, s.damage, Vec3{1.0f, 0.0f, 0.0f});
        Run(t);
        EXPECT_EQ(e->exploded, s.exploded) << s.damage;
    }
    Task_Delete(t);
}

// --- GenericPhysicsMagicObj ---------------------------------------------------------

TEST_F(PropsTest, LoosePartTakesAShotAtTheHitPointAndABlastAtItsCentreScaledByItsMass) {
    MagicObjDef* def = Define("", "TASKTYPE_GENERICPHYSICSMAGICOBJ");
    ASSERT_NE(def, nullptr);
    PhysicsObjType type{};
    type.mass = 40.0f;  // a wooden crate
    // Without a world: a model-less body (a filed one needs its model).
    GenericPhysicsMagicObj* part = reinterpret_cast<GenericPhysicsMagicObj*>(Make(def, nullptr, nullptr, false));
    PhysicsObj& p = part->base.physics;
    // The type is set by hand; its mass of 40 scales both pushes below.
    p.type = &type;
    QTask* t = &p.rigid.model.base.obj.task;
    // Turned a quarter about z: the world's x is the body's -y.
    Matrix_SetRotationZ(&p.rigid.model.orientation, kPropsPi / 2.0f);
    TraceResult trace{};
    // This point is already in the body's frame and must arrive in the force unchanged, while the
    // direction of the shot is turned from the world into that frame.
    trace.localPoint = Vec3{1000.0f, 200.0f, -300.0f};
    const int before = p.body.forceCount;
    // The direction is 250 long, yet the force is 100 x 40 = 4000: only where it points counts,
    // not its length.
    Shoot(t, 1.0f, Vec3{250.0f, 0.0f, 0.0f}, &trace);
    ASSERT_EQ(p.body.forceCount, before + 1);
    const PhysicsForce& shot = p.body.forces[before];
    EXPECT_NEAR(shot.force.x, 0.0f, 1e-2f);
    EXPECT_NEAR(shot.force.y, -4000.0f, 1e-2f);   // 100 x 40, along the shot in the body's frame
    EXPECT_NEAR(shot.force.z, 0.0f, 1e-2f);
    EXPECT_EQ(shot.point.x, 1000.0f);
    EXPECT_EQ(shot.point.y, 200.0f);
    EXPECT_EQ(shot.point.z, -300.0f);

    // The blast lies 8192 units straight below, so the push goes up. The quarter turn about z
    // leaves that axis alone, which is why z needs no conversion.
    const Vec3d centre{p.rigid.model.base.obj.position.x, p.rigid.model.base.obj.position.y,
                       p.rigid.model.base.obj.position.z - 8192.0};
    ExplosionHitInfo blast{};
    blast.record.centre = &centre;
    Task_SendEvent(t, ObjMsg_GetExplosionHitEvent(), &blast);
    ASSERT_EQ(p.body.forceCount, before + 2);
    const PhysicsForce& push = p.body.forces[before + 1];
    EXPECT_NEAR(push.force.z, 8000.0f, 1e-2f);    // 200 x 40, away from the blast
    EXPECT_NEAR(push.force.x, 0.0f, 1e-2f);
    EXPECT_NEAR(push.force.y, 0.0f, 1e-2f);
    EXPECT_EQ(push.point.x, 0.0f);
    EXPECT_EQ(push.point.y, 0.0f);
    EXPECT_EQ(push.point.z, 0.0f);
    // A blast at its very centre and a shot without a direction push nothing.
    const Vec3d at = p.rigid.model.base.obj.position;
    blast.record.centre = &at;
    Task_SendEvent(t, ObjMsg_GetExplosionHitEvent(), &blast);
    Shoot(t, 1.0f, Vec3{0.0f, 0.0f, 0.0f}, &trace);
    EXPECT_EQ(p.body.forceCount, before + 2);
    // Outside a world it waits instead of stepping through nothing.
    const Vec3d still = p.rigid.model.base.obj.position;
    Run(t);
    EXPECT_EQ(p.rigid.model.base.obj.position.z, still.z);
    // The type is a local variable of this test, so the body lets go of it before its task is
    // deleted.
    p.type = nullptr;
    Task_Delete(t);
}

}  // namespace
