// Rain effects: a new effect's render object, the density applied within
// 1 to 32, the change to snow (and no change when nothing changed), the
// active flag from the expression's low byte, and no render object on a
// dedicated server.
#include <gtest/gtest.h>

#include "../humans/human_test_support.h"
#include "core/app.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/serialize.h"
#include "environment/rain.h"
#include "objects/raineffect.h"
#include "script/script_symbols.h"

namespace {

// Sends rain effects their parameter and step events and reads the results off the render object
// they hold. A test changes an effect's fields first and applies them after, since the render
// object is made or replaced on application, while a step works out activity and intensity. A
// script variable bound to this double lets a test change the expression's value between steps
// without applying anything again.
double raintest_value = 0.0;

class RainEffectTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        raintest_value = 0.0;
        ScriptSymbol* existing = nullptr;
        // The symbol may still be there from an earlier test, as TearDown does not remove it. Its
        // address stays valid because the double has static storage and does not belong to the
        // fixture.
        if (!Script_FindSymbol("raintest_value", &existing)) Script_RegisterRealVariable("raintest_value", &raintest_value);
    }
    void TearDown() override {
        // The flag outlives the fixture, so a test that stops at a failed assertion must not leave
        // it set for the next one.
        App_SetDedicated(0);
        htest::HumanTest::TearDown();
    }
    RainEffect* Make(const char* expression = nullptr) {
        RainEffect* e = RainEffect_FromTask(Task_Create(RainEffect_Type, level_, nullptr));
        if (expression != nullptr) e->isActive.source = ObjectFile_CopyText(expression);
        Apply(e);
        return e;
    }
    static void Apply(RainEffect* e) { Task_SendEvent(&e->task, Param_GetUpdateInternalDataEvent(), nullptr); }
    static void Step(RainEffect* e) { Task_SendEvent(&e->task, QTASK_EVENT_RUN, nullptr); }
};

TEST_F(RainEffectTest, NewEffectRainsWhiteAtDefaultAlphaAndDensityOne) {
    RainEffect* e = Make();
    ASSERT_NE(e->rain, nullptr);
    EXPECT_EQ(e->rain->snow, 0);
    EXPECT_FLOAT_EQ(e->rain->alpha, 0.3125f);
    EXPECT_FLOAT_EQ(e->rain->red, 1.0f);
    EXPECT_FLOAT_EQ(e->rain->green, 1.0f);
    EXPECT_FLOAT_EQ(e->rain->blue, 1.0f);
    EXPECT_EQ(e->rain->density, 1);
    Step(e);
    EXPECT_EQ(e->rain->on, 1) << "no expression: always active";
    EXPECT_GT(e->rain->intensity, 0.0f);
}

TEST_F(RainEffectTest, DensityIsAppliedWithinOneToThirtyTwo) {
    // Both ends are tried at the bound and beyond it: 32 stays 32 while 33 and 1000 come down to
    // it, and 0 and -5 come up to 1.
    const struct { int32_t set, applied; } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {17, 17}, {32, 32}, {33, 32}, {1000, 32}};
    for (const auto& c : cases) {
        RainEffect* e = RainEffect_FromTask(Task_Create(RainEffect_Type, level_, nullptr));
        e->density = c.set;
        Apply(e);
        ASSERT_NE(e->rain, nullptr);
        EXPECT_EQ(e->rain->density, c.applied) << "Density " << c.set;
        Task_Delete(&e->task);
    }
}

TEST_F(RainEffectTest, TurningRainOffMakesSnowAndAnUnchangedApplyKeepsIt) {
    RainEffect* e = Make();
    e->isRain = 0;
    Apply(e);
    ASSERT_NE(e->rain, nullptr);
    EXPECT_EQ(e->rain->snow, 1);
    Rain* snow = e->rain;
    e->alpha = 0.9f;   // reaches only a new render object
    Apply(e);
    EXPECT_EQ(e->rain, snow);
    EXPECT_FLOAT_EQ(e->rain->alpha, 0.3125f);
    // Changing the kind replaces the render object, and the new one picks up the alpha of 0.9 that
    // the unchanged application left waiting.
    e->isRain = 1;
    Apply(e);
    ASSERT_NE(e->rain, nullptr);
    EXPECT_EQ(e->rain->snow, 0);
    EXPECT_FLOAT_EQ(e->rain->alpha, 0.9f);
}

TEST_F(RainEffectTest, ActiveIsTheTruncatedValuesLowByte) {
    // 256 is 0x100, whose low byte is 0, so it reads as off; 257 is 0x101 and reads as on. 0.9
    // truncates to 0, and 3 gives 1, not 3.
    const struct { double value; int on; } cases[] = {{256.0, 0}, {0.9, 0}, {1.5, 1}, {0.0, 0}, {257.0, 1}, {3.0, 1}};
    RainEffect* e = Make("raintest_value");
    ASSERT_NE(e->rain, nullptr);
    for (const auto& c : cases) {
        raintest_value = c.value;
        Step(e);
        EXPECT_EQ(e->rain->on, c.on) << "value " << c.value;
    }
}

TEST_F(RainEffectTest, SnowFadesInAgainAfterAStateWasReadButRainKeepsItsLevel) {
    RainEffect* rain = Make();
    RainEffect* snow = RainEffect_FromTask(Task_Create(RainEffect_Type, level_, nullptr));
    snow->isRain = 0;
    Apply(snow);
    for (int i = 0; i < 10; ++i) {
        Step(rain);
        Step(snow);
    }
    const float rainLevel = rain->rain->intensity;
    ASSERT_GT(snow->rain->intensity, 0.0f);
    Task_SendEvent(&rain->task, Serialize_GetDeSerializeDoneEvent(), nullptr);
    Task_SendEvent(&snow->task, Serialize_GetDeSerializeDoneEvent(), nullptr);
    EXPECT_FLOAT_EQ(rain->rain->intensity, rainLevel);
    EXPECT_FLOAT_EQ(snow->rain->intensity, 0.0f);
}

TEST_F(RainEffectTest, DedicatedServerMakesNoRenderObjectAndEvaluatesNothing) {
    // Set before Make, because applying the parameters is what would create the render object.
    App_SetDedicated(1);
    RainEffect* e = Make("raintest_value");
    EXPECT_EQ(e->rain, nullptr);
    raintest_value = 1.0;
    Step(e);
    Task_SendEvent(&e->task, Serialize_GetDeSerializeDoneEvent(), nullptr);
    EXPECT_EQ(e->rain, nullptr);
    App_SetDedicated(0);
    Apply(e);
    EXPECT_NE(e->rain, nullptr) << "made at the next application once a display is usable";
}

}  // namespace
