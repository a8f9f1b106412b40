// SmoothQTask, NoiseQTask, RotateAttachment and MoveRigidObj.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/mem.h"
#include "level_test.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class ValueHelpers : public LevelTest {};

// From 0 with an increment of 0.1, nine runs give about 0.9 and the tenth gives 1.0. Ten additions
// of 0.1 fall one rounding unit short of 1 in binary, which EXPECT_DOUBLE_EQ tolerates, being a
// comparison within four units.
TEST_F(ValueHelpers, SmoothReachesTheIdealAtItsSpeed) {
    SmoothQTask* s = New<SmoothQTask>(SmoothQTask_GetTypeID());
    s->initialIdeal = 1.0;
    s->increment = 0.1;
    // A step of 0 switches quantising off; the default step would truncate the fractions this test
    // watches.
    s->step = 0.0;
    Update(&s->task);
    Run(&s->task, 9);
    EXPECT_LT(s->real, 1.0);
    Run(&s->task);
    EXPECT_DOUBLE_EQ(s->real, 1.0);
    Run(&s->task);
    EXPECT_DOUBLE_EQ(s->real, 1.0) << "not past the ideal";
}

TEST_F(ValueHelpers, SmoothQuantisesTowardZeroAndClamps) {
    struct Case {
        double real, step, minimum, maximum, expected;
    } cases[] = {
        {0.7, 1.0, 0.0, 1.0, 0.0},    // truncated by the step
        {-0.7, 1.0, -1.0, 1.0, 0.0},  // toward zero, not down
        {2.5, 0.0, 0.0, 1.0, 1.0},    // no step: only clamped
        {1e300, 1e-300, 0.0, 1.0, 1.0},  // a quotient beyond any integer keeps the value
        {0.5, kNaN, 0.0, 1.0, 0.5},
    };
    // The quotient real / step is cut to a whole number, multiplied back and then clamped. For 0.7
    // with step 1 that gives 0. For 1e300 with step 1e-300 the quotient overflows to infinity, so
    // the value is kept and the clamp alone brings it to 1. A NaN step likewise leaves 0.5 as it
    // is.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SmoothQTask_Quantise(c.real, c.step, c.minimum, c.maximum), c.expected) << c.real;
    }
    // Here the step keeps its default, so the same truncation is seen through a real run: 0.7
    // becomes 0.
    SmoothQTask* s = New<SmoothQTask>(SmoothQTask_GetTypeID());
    s->initialReal = s->initialIdeal = 0.7;
    Update(&s->task);
    Run(&s->task);
    EXPECT_DOUBLE_EQ(s->real, 0.0);
}

// A value expression that gives NaN or an infinity is ignored: the last ideal stays.
TEST_F(ValueHelpers, SmoothIgnoresValuesThatAreNotFinite) {
    EXPECT_DOUBLE_EQ(SmoothQTask_Approach(0.5, kNaN, 0.1, 0.1), 0.5);
    EXPECT_DOUBLE_EQ(SmoothQTask_Approach(0.5, kInf, 0.1, 0.1), 0.5);
    // The ideal is finite here but the third argument is infinite; that too returns the current
    // value unchanged.
    EXPECT_DOUBLE_EQ(SmoothQTask_Approach(0.5, 1.0, kInf, 0.1), 0.5);
    SmoothQTask* s = New<SmoothQTask>(SmoothQTask_GetTypeID());
    s->increment = s->decrement = 0.25;
    s->step = 0.0;
    s->initialIdeal = 0.5;
    Update(&s->task);
    Run(&s->task, 2);
    // 1e308 * 10 overflows to infinity, and infinity minus infinity is NaN, so the expression
    // parses normally and fails to be finite only when evaluated.
    SetText(&s->value.source, "1e308 * 10 - 1e308 * 10");
    Update(&s->task);
    // Set by hand after Update, so the check does not depend on what Update does to the current
    // value. At 0.25 a run, three runs would be enough to carry it visibly away from 0.5.
    s->real = 0.5;
    Run(&s->task, 3);
    EXPECT_DOUBLE_EQ(s->real, 0.5);
}

TEST_F(ValueHelpers, NoiseOutsideCaptureIsTheSmoothedValue) {
    NoiseQTask* n = New<NoiseQTask>(NoiseQTask_GetTypeID());
    n->initialIdeal = 1.0;
    n->increment = 0.25;
    n->step = 0.0;
    n->randomMinimum = 0.1;
    n->randomMaximum = 0.2;
    n->timeMinimum = 2;
    n->timeMaximum = 5;
    Update(&n->task);
    Run(&n->task, 2);
    // Two runs of 0.25 give exactly 0.5. The noise is drawn all the same, from 0.1 up to but not
    // including 0.2, but it is not added to the output.
    EXPECT_DOUBLE_EQ(n->output, 0.5);
    EXPECT_GE(n->noise, 0.1);
    EXPECT_LT(n->noise, 0.2);
}

TEST_F(ValueHelpers, MorphValueWrapsIntoTheUnitRange) {
    struct Case {
        double in, out;
    } cases[] = {{1.5, 0.5}, {-0.5, 0.5}, {0.25, 0.25}, {1.0, 1.0}, {2.0, 1.0}, {-2.0, 0.0}, {7.25, 0.25},
                 {-1e18, 0.0}, {kNaN, 0.75}, {kInf, 0.75}, {-kInf, 0.75}};
    // Values above 1 come down by whole numbers and negative ones go up, so 2.0 ends at 1 but -2.0
    // at 0. At -1e18 neighbouring doubles lie 128 apart, so a loop adding 1 would never move. For
    // NaN and the infinities the second argument, 0.75, is returned.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(MoveRigidObj_WrapValue(c.in, 0.75), c.out) << c.in;
    }
}

TEST_F(ValueHelpers, MoveRigidObjBlendsItsTwoPoses) {
    MoveRigidObj* m = New<MoveRigidObj>(MoveRigidObj_GetTypeID());
    m->position[0] = {0, 0, 0};
    m->position[1] = {4096, -8192, 0};
    m->gamma[1] = 1.0f;
    QTask* task = &m->rigid.model.base.obj.task;
    Update(task);
    EXPECT_DOUBLE_EQ(m->value, 0.0) << "pose 1 then pose 0 are checked: the last edit found wins";
    // 1.5 wraps to 0.5, halfway between the poses: x is 0.5 * 4096 = 2048 and y is 0.5 * -8192 =
    // -4096.
    m->value = 1.5;
    Run(task);
    EXPECT_DOUBLE_EQ(m->lastApplied, 0.5);
    const Vec3d& p = m->rigid.model.base.obj.position;
    EXPECT_DOUBLE_EQ(p.x, 2048);
    EXPECT_DOUBLE_EQ(p.y, -4096);
    m->value = -0.5;
    Run(task);
    EXPECT_DOUBLE_EQ(m->lastApplied, 0.5);
    // With a morph expression the run overwrites value with its result, so the -0.5 set by hand is
    // gone and x becomes 0.25 * 4096 = 1024.
    SetText(&m->morph.source, "0.25");
    Update(task);
    Run(task);
    EXPECT_DOUBLE_EQ(m->value, 0.25);
    EXPECT_DOUBLE_EQ(m->rigid.model.base.obj.position.x, 1024);
    SetText(&m->morph.source, "1e308 * 10");
    Update(task);
    Run(task);
    EXPECT_DOUBLE_EQ(m->lastApplied, 0.25) << "a morph value that is not finite moves nothing";
}

// A magic object of the carrier's model container, spun by the native from a child's run.
struct SpeedCall {
    // Adds nothing to QTask; the type exists to carry a run handler of its own.
    QTask task;
};
uint16_t g_callType = QTASK_TYPE_UNDEFINED;
int g_calls;
void Call_Run(QTask*, void*) {
    // The native is called on the first run alone. The later runs then show that the attachment
    // keeps moving toward the target without being told again.
    if (g_calls++ == 0) {
        ScriptExprNode* tree = Script_ParseExpressionText("RotateAttachment_SetTargetSpeed(0, 30, 0.1)");
        Script_EvalRealExpr(tree);
        Script_FreeExpr(tree);
    }
}

TEST_F(ValueHelpers, RotateAttachmentReachesItsTargetSpeed) {
    tv::FixtureModel fixture;
    fixture.Build({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {{{0, 1, 2}, 0}}, {{-1, 0}});
    RigidDynCubeObj* carrier = NewRigid(&fixture.model, {0, 0, 0}, level);
    QTask* container = Task_Create(MagicObjContainer_Type, level, nullptr);
    carrier->model.magicContainer = container;
    RigidDynCubeObj* lamp = reinterpret_cast<RigidDynCubeObj*>(Task_Create(MagicObj_Type, container, nullptr));
    RigidObj_Reset(lamp, world);
    RigidObj_SetModel(&fixture.model, lamp);
    Matrix_SetIdentity(&lamp->model.relativeOrientation);

    // Made a child of the carrier, whose magic container holds the lamp it has to find.
    RotateAttachment* r = New<RotateAttachment>(RotateAttachment_GetTypeID(), &carrier->model.base.obj.task);
    std::snprintf(r->modelName, sizeof(r->modelName), "fixture");
    g_callType = TaskType_Create(0, sizeof(SpeedCall), "TestSpeedCall", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(g_callType, QTASK_EVENT_RUN, Call_Run);
    g_calls = 0;
    // The caller sits below the attachment, so its handler runs inside the attachment's run, where
    // the native takes effect.
    Task_Create(g_callType, &r->task, nullptr);
    Update(&r->task);
    // Update must have resolved the reference to the lamp; an ASSERT, because the rest of the test
    // has nothing to spin without it.
    ASSERT_EQ(QTaskRef_GetTask(r->magic), &lamp->model.base.obj.task);
    // At an even rate, 29 of 30 runs reach about 0.0967, still below 0.1; the next run arrives.
    Run(&r->task, 29);
    EXPECT_LT(r->current[0], 0.1f);
    Run(&r->task);
    EXPECT_NEAR(r->current[0], 0.1f, 1e-6f);
    Run(&r->task, 5);
    EXPECT_NEAR(r->current[0], 0.1f, 1e-6f) << "held at the target";
    // The spun orientation stays a rotation.
    const float* m = lamp->model.relativeOrientation.m;
    // After 35 runs of accumulated turning, the first three elements must still form a vector of
    // length 1, or the lamp would slowly be scaled.
    EXPECT_NEAR(m[0] * m[0] + m[1] * m[1] + m[2] * m[2], 1.0f, 1e-5f);
    // Deleted before g_callType, since the caller below it is a task of that type.
    Task_Delete(&r->task);
    carrier->model.magicContainer = nullptr;  // the test's container, deleted here
    Task_Delete(container);
    TaskType_DeleteAndClear(&g_callType);
    fixture.model.levels[0] = nullptr;
}

// The native acts only inside a RotateAttachment's run, and needs its three arguments.
TEST_F(ValueHelpers, TargetSpeedOutsideARunDoesNothing) {
    // The same text as in Call_Run, so the difference lies purely in where it is evaluated; the
    // result is a plain 0.
    EXPECT_EQ(Eval("RotateAttachment_SetTargetSpeed(0, 30, 0.1)"), 0.0);
}

}  // namespace
