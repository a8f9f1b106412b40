// Exploding props: when shots and blasts set them off, the chain to a
// neighbour, the destroyed model and the blast (or none), immunity, the
// explosion expression, the shooter's hit count and the saved countdown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../humans/human_test_support.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/serialize.h"
#include "objects/explodeobject.h"
#include "render/mtp.h"
#include "script/script_expr.h"
#include "script/serialize_load.h"
#include "weapons/ammotype.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

namespace {

// Drives crates through the same events the game sends (parameters applied, weapon hit, explosion
// hit) and steps the level until they explode or a limit passes. The fixture builds each crate,
// sends it made-up shots and blasts, and reads the outcome from its fields, its shown model, its
// script variable and the global detonation count. Parameters take effect only through Apply,
// which also puts a crate back to intact, so a test sets fields, applies them and only then does
// damage. Hits are handled inside the send, while explosions happen in a later step.
constexpr double kExplodeMetre = 4096.0;
// The crates of these tests: a 1 m box, broken into the other box.
constexpr const char* kCrateModel = "box0";
// Must differ from the intact model, since the tests tell a broken crate from a whole one by which
// model pointer it shows.
constexpr const char* kBrokenModel = "box1";

// A task that counts the HumanHitByYou it is sent.
int explodetest_hitsCounted = 0;
void ExplodeTest_CountHit(QTask*, void*) { explodetest_hitsCounted++; }

// Crates are created under the base fixture's level_, so its RunStep runs them along with
// everything else there.
class ExplodeObjectTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        // The detonation count is global, so it is cleared here to let tests compare it with
        // absolute numbers.
        Explosion_ResetStats();
    }
    // A crate at a place (metres), as a level file makes it: parameters set, then applied.
    ExplodeObject* Crate(double x, double y = 0.0, int id = -1) {
        QTask* task = Task_Create(ExplodeObject_Type, level_, nullptr);
        ExplodeObject* e = ExplodeObject_FromTask(task);
        e->object.placedPosition = Vec3d{x * kExplodeMetre, y * kExplodeMetre, 0.0};
        std::snprintf(e->object.modelName, sizeof(e->object.modelName), "%s", kCrateModel);
        std::snprintf(e->destroyedModel, sizeof(e->destroyedModel), "%s", kBrokenModel);
        // The id comes before the symbol event because the script variable carries it: id 11 gives
        // ExplodeObject_11.isExploded. A crate without an id gets neither here.
        if (id >= 0) LevelQTaskID_Define(task, id);
        Apply(e);
        if (id >= 0) Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
        return e;
    }
    static QTask* TaskOf(ExplodeObject* e) { return &e->object.rigid.model.base.obj.task; }
    static void Apply(ExplodeObject* e) { Task_SendEvent(TaskOf(e), Param_GetUpdateInternalDataEvent(), nullptr); }
    static void SetExpression(ExplodeObject* e, const char* text) {
        // The crate holds its own copy of the text, so the old one is freed before the pointer is
        // replaced. The new text needs an Apply afterwards to take effect.
        if (e->expression.source != nullptr) Mem_Free(e->expression.source);
        e->expression.source = ObjectFile_CopyText(text);
    }
    // Returned as a pointer, to be compared with what MTP_GetVirModel gives for a model name.
    static const VirModel* Shown(ExplodeObject* e) { return e->object.rigid.model.model; }
    // A shot of `damage`, by a shooter with ammunition when given.
    static void Shoot(ExplodeObject* e, float damage, QTask* shooter = nullptr, AmmoType* ammo = nullptr) {
        TraceResult trace{};
        trace.object = TaskOf(e);
        trace.hit = 1;
        trace.point = e->object.rigid.model.base.obj.position;
        // The hit points at the local trace, which is enough because the event is handled before
        // Task_SendEvent returns.
        WeaponHitInfo hit{&trace, damage, Vec3{1.0f, 0.0f, 0.0f}, shooter, nullptr, ammo};
        Task_SendEvent(TaskOf(e), ObjMsg_GetWeaponHitEvent(), &hit);
    }
    // A blast centred on the crate whose damage there is `damage`.
    static void Blast(ExplodeObject* e, float damage) {
        // The record keeps only a pointer to the centre, so this local copy has to outlive the
        // send below.
        const Vec3d centre = e->object.rigid.model.base.obj.position;
        ExplosionHitInfo info{};
        info.record.centre = &centre;
        info.record.damage = damage;
        info.record.innerRadius = float(kExplodeMetre);
        info.record.falloff = float(kExplodeMetre);
        info.record.exclusion = WeaponCollisionRecord{1, {nullptr, nullptr, nullptr}, 1.0f};
        info.ownerType = EXPLOSION_NO_OWNER_TYPE;
        info.constant = EXPLOSION_HIT_CONSTANT;
        info.ownerTeam = -1;
        Task_SendEvent(TaskOf(e), ObjMsg_GetExplosionHitEvent(), &info);
    }
    // The steps run until the crate has exploded (counting the step that explodes it), 0 when it has not within `limit`.
    int StepsUntilExploded(ExplodeObject* e, int limit = 200) {
        // Counting starts at 1, so 1 means the very next step and 0 is free to mean never. A crate
        // that has already exploded on entry still costs one step and returns 1, so check
        // isExploded first where that matters.
        for (int n = 1; n <= limit; n++) {
            RunStep();
            if (e->isExploded) return n;
        }
        return 0;
    }
    static double Variable(const std::string& name) { return Script_EvalRealTextValue(name.c_str()); }
};

}  // namespace

// A blast's delay is counted at 30 steps a second, and the explosion comes one step after the
// count runs out: 0.5 s gives 15 + 1 = 16 steps, 0.1 s gives 3 + 1 = 4. A fatal shot ignores the
// delay, which the 5 s case shows by exploding in step 1. Damage adds up against a default
// capacity of 1, and reaching it exactly is enough.
TEST_F(ExplodeObjectTest, AShotFillingTheCapacityExplodesNextStepAndABlastAfterTheDelay) {
    struct Case {
        const char* what;
        bool blast;
        float delaySeconds;
        float earlierShot;   // damage taken before the hit, 0 none
        float damage;
        int steps;           // until exploded; 0 never (within 200)
    } cases[] = {
        {"a shot equal to the capacity", false, 1.0f, 0.0f, 1.0f, 1},
        {"a shot equal to what is left", false, 5.0f, 0.4f, 0.6f, 1},
        {"a shot short of it", false, 1.0f, 0.0f, 0.99f, 0},
        {"a blast with the default delay", true, 1.0f, 0.0f, 1.0f, 31},
        {"a blast with half a second", true, 0.5f, 0.0f, 1.0f, 16},
        {"a blast with a tenth of a second", true, 0.1f, 0.0f, 1.0f, 4},
        {"a blast without delay", true, 0.0f, 0.0f, 1.0f, 1},
        {"a blast filling what is left", true, 1.0f, 0.5f, 0.5f, 31},
        {"a blast short of it", true, 1.0f, 0.0f, 0.5f, 0},
    };
    double x = 0.0;
    for (const Case& c : cases) {
        ExplodeObject* e = Crate(x);
        x += 20.0;  // out of reach of the blasts of the cases before
        e->explosionDelay = c.delaySeconds;
        // Applied before any damage, because applying also clears a countdown that is already
        // running.
        Apply(e);
        if (c.earlierShot > 0.0f) Shoot(e, c.earlierShot);
        if (c.blast) {
            Blast(e, c.damage);
        } else {
            Shoot(e, c.damage);
        }
        EXPECT_EQ(StepsUntilExploded(e), c.steps) << c.what;
        Task_Delete(TaskOf(e));
    }
}

// After 10 steps the first countdown would need 21 more. Getting 31 shows that the second blast
// set it back to the full second, although the crate had already taken fatal damage.
TEST_F(ExplodeObjectTest, ALaterFatalBlastStartsTheCountdownAgain) {
    ExplodeObject* e = Crate(0.0);
    Blast(e, 1.0f);
    for (int i = 0; i < 10; i++) RunStep();
    ASSERT_FALSE(e->isExploded);
    Blast(e, 1.0f);
    EXPECT_EQ(StepsUntilExploded(e), 31);
}

TEST_F(ExplodeObjectTest, TheNeighbourOfAnExplodingCrateGoesThirtyOneStepsLater) {
    ExplodeObject* first = Crate(0.0, 0.0, 11);
    ExplodeObject* neighbour = Crate(1.0, 0.0, 12);
    ExplodeObject* far = Crate(10.0, 0.0, 13);
    Shoot(first, 1.0f);
    const int firstStep = StepsUntilExploded(first, 5);
    // The neighbour's 31 steps are counted from here, so the first crate must have gone in exactly
    // one step.
    ASSERT_EQ(firstStep, 1);
    EXPECT_EQ(Shown(first), MTP_GetVirModel(kBrokenModel));
    EXPECT_EQ(Variable("ExplodeObject_11.isExploded"), 1.0);
    EXPECT_EQ(Variable("ExplodeObject_12.isExploded"), 0.0);
    EXPECT_EQ(Explosion_GetStats()->detonations, 1);
    EXPECT_EQ(StepsUntilExploded(neighbour, 60), 31) << "the neighbour goes 31 steps after the first";
    EXPECT_EQ(Variable("ExplodeObject_12.isExploded"), 1.0);
    EXPECT_EQ(Explosion_GetStats()->detonations, 2);
    // Longer than the 31 steps of a default countdown, so one started in the far crate by either
    // blast would have ended by now.
    for (int i = 0; i < 40; i++) RunStep();
    EXPECT_FALSE(far->isExploded) << "10 m is beyond both blasts";
    EXPECT_EQ(Variable("ExplodeObject_13.isExploded"), 0.0);
}

// The model change and the blast are independent: zero fireballs still swaps the model, and a
// destroyed model that can't be found still leaves the blast.
TEST_F(ExplodeObjectTest, TheExplosionShowsTheDestroyedModelAndBlastsOnlyWithFireballs) {
    struct Case {
        const char* what;
        int32_t fireballs;
        const char* destroyed;
        const char* shown;     // after exploding
        int detonations;
        bool neighbourGoes;
    } cases[] = {
        {"no fireballs: a new model and no blast", 0, kBrokenModel, kBrokenModel, 0, false},
        {"fireballs: a new model and a blast", 3, kBrokenModel, kBrokenModel, 1, true},
        {"a missing destroyed model keeps the intact one", 3, "nosuchmodel", kCrateModel, 1, true},
        {"no destroyed model keeps the intact one", 3, "", kCrateModel, 1, true},
    };
    for (const Case& c : cases) {
        // The expected detonations are per case, so the count starts from zero each time.
        Explosion_ResetStats();
        ExplodeObject* e = Crate(0.0, 0.0, 21);
        ExplodeObject* neighbour = Crate(0.0, 1.0, 22);
        neighbour->fireballs = 0;  // it breaks without a blast of its own
        Apply(neighbour);
        e->fireballs = c.fireballs;
        std::snprintf(e->destroyedModel, sizeof(e->destroyedModel), "%s", c.destroyed);
        Apply(e);
        Shoot(e, 1.0f);
        RunStep();
        EXPECT_TRUE(e->isExploded) << c.what;
        EXPECT_EQ(Variable("ExplodeObject_21.isExploded"), 1.0) << c.what;
        EXPECT_EQ(Shown(e), MTP_GetVirModel(c.shown)) << c.what;
        // Gives the neighbour time to finish the 31-step countdown that a blast would have
        // started.
        for (int i = 0; i < 40; i++) RunStep();
        EXPECT_EQ(Explosion_GetStats()->detonations, c.detonations) << c.what;
        EXPECT_EQ(neighbour->isExploded != 0, c.neighbourGoes) << c.what;
        // Tells a neighbour that the blast never reached from one that was damaged but did not
        // explode.
        EXPECT_EQ(neighbour->vDamage > 0.0f, c.neighbourGoes) << c.what;
        Task_Delete(TaskOf(neighbour));
        Task_Delete(TaskOf(e));
    }
}

// Immunity means hits are not even added up, so vDamage stays 0. The expression is a separate
// trigger that does not look at damage at all.
TEST_F(ExplodeObjectTest, ANegativeCapacityIsImmuneButTheExpressionStillExplodesIt) {
    ExplodeObject* e = Crate(0.0);
    e->damageScale = -1.0f;
    Apply(e);
    Shoot(e, 1000.0f);
    Blast(e, 1000.0f);
    // 40 steps outlast the default blast delay, so a countdown started by the blast would show
    // here.
    EXPECT_EQ(StepsUntilExploded(e, 40), 0);
    EXPECT_EQ(e->vDamage, 0.0f);
    SetExpression(e, "1");
    Apply(e);
    EXPECT_EQ(StepsUntilExploded(e, 2), 1);
}

// The value loses its fraction and then keeps its low eight bits; anything but zero explodes the
// crate. So 0.7 becomes 0, 1.9 becomes 1, 256 becomes 0 and -1 becomes 255. Text that does not
// compile or names an unknown symbol never sets it off.
TEST_F(ExplodeObjectTest, TheExpressionIsTruncatedToEightBitsAndABrokenOneIsNeverEvaluated) {
    struct Case {
        const char* expression;
        bool explodes;
    } cases[] = {
        {"0.7", false}, {"1.0", true}, {"1.9", true}, {"0", false}, {"256", false},
        {"-1", true},   {"2 * 0.5", true}, {"1 +", false}, {"", false}, {"NoSuchSymbol_3.isOn", false},
    };
    double x = 0.0;
    for (const Case& c : cases) {
        ExplodeObject* e = Crate(x);
        x += 20.0;  // out of reach of the blasts of the cases before
        SetExpression(e, c.expression);
        Apply(e);
        EXPECT_EQ(StepsUntilExploded(e, 3) != 0, c.explodes) << c.expression;
        Task_Delete(TaskOf(e));
    }
}

TEST_F(ExplodeObjectTest, AnotherCratesVariableInTheExpressionChainsThem) {
    ExplodeObject* first = Crate(0.0, 0.0, 31);
    // 20 m away, beyond the first crate's blast, so only the expression can set it off. It is also
    // created second, which makes it run after the first within a step and see the new value at
    // once.
    ExplodeObject* follower = Crate(20.0, 0.0, 32);
    // Crate 31 registered its variable when it was made, so the name can be resolved when the
    // follower is applied.
    SetExpression(follower, "ExplodeObject_31.isExploded");
    Apply(follower);
    // Shows that the expression alone, while it is still 0, does nothing.
    for (int i = 0; i < 5; i++) RunStep();
    EXPECT_FALSE(follower->isExploded);
    Shoot(first, 1.0f);
    RunStep();
    ASSERT_TRUE(first->isExploded);
    EXPECT_TRUE(follower->isExploded) << "the follower runs after the first in the same step";
}

// A capacity of 5 against a shot of 1 leaves the crate standing, so it is the hit that counts and
// not the destruction. An immune crate gives no count even with counted ammunition.
TEST_F(ExplodeObjectTest, AShotCountsForTheShooterWhenItsAmmunitionCountsForAccuracy) {
    uint16_t shooterType = TaskType_Create(0, sizeof(QTask), "ExplodeTestShooter", QTask_GetTypeID());
    TaskType_SetHandler(shooterType, Human_GetHitByYouEvent(), ExplodeTest_CountHit);
    QTask* shooter = Task_Create(shooterType, level_, nullptr);
    struct Case {
        const char* what;
        uint8_t accuracyScore;
        float capacity;
        int counted;
    } cases[] = {
        {"counted ammunition", 1, 5.0f, 1},
        {"uncounted ammunition", 0, 5.0f, 0},
        {"an immune crate", 1, -1.0f, 0},
    };
    for (const Case& c : cases) {
        ExplodeObject* e = Crate(0.0);
        e->damageScale = c.capacity;
        Apply(e);
        AmmoType ammo{};
        ammo.accuracyScore = c.accuracyScore;
        explodetest_hitsCounted = 0;
        Shoot(e, 1.0f, shooter, &ammo);
        // Read without running a step, since the shooter is told while the hit is being handled.
        EXPECT_EQ(explodetest_hitsCounted, c.counted) << c.what;
        Task_Delete(TaskOf(e));
    }
    // The shooter goes before the task type it was created from.
    Task_Delete(shooter);
    TaskType_DeleteAndClear(&shooterType);
}

TEST_F(ExplodeObjectTest, AStateSavedDuringACountdownResumesIt) {
    ExplodeObject* e = Crate(0.0, 0.0, 41);
    ExplodeObject* gone = Crate(0.0, 5.0, 42);
    Blast(e, 1.0f);
    for (int i = 0; i < 10; i++) RunStep();
    Shoot(gone, 1.0f);
    RunStep();
    ASSERT_TRUE(gone->isExploded);
    // The blast set the count to 30 and 11 steps have run, 10 in the loop and one for the other
    // crate's explosion. That explosion, 5 m away, did not restart the countdown.
    ASSERT_EQ(e->nDelay, 19);
    ASSERT_EQ(Serialize_Serialize("explodeobject_state.qsc", level_), 1);
    // Applying the parameters makes both intact again; the saved state takes them back.
    Apply(e);
    Apply(gone);
    // Makes sure the state is really wiped, so that what is found after loading can only come from
    // the file.
    ASSERT_EQ(e->nDelay, EXPLODEOBJECT_NO_DELAY);
    ASSERT_EQ(Shown(gone), MTP_GetVirModel(kCrateModel));
    const int detonations = Explosion_GetStats()->detonations;
    Serialize_DeSerialize("explodeobject_state.qsc", level_);
    EXPECT_EQ(e->nDelay, 19);
    EXPECT_EQ(e->vDamage, 1.0f);
    EXPECT_TRUE(gone->isExploded);
    EXPECT_EQ(Shown(gone), MTP_GetVirModel(kBrokenModel)) << "restored destroyed, without a blast";
    EXPECT_EQ(Shown(e), MTP_GetVirModel(kCrateModel));
    // 19 steps take the count to 0 and the next one explodes, which makes 31 in all with the 11
    // before saving.
    EXPECT_EQ(StepsUntilExploded(e, 40), 20) << "the countdown resumes where it stood";
    // The one extra detonation is the resumed crate's; loading the destroyed one added none.
    EXPECT_EQ(Explosion_GetStats()->detonations, detonations + 1);
}
