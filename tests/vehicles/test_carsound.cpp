// The car's engine sound and the "Can fire" detector, both driven by level
// expressions over a script variable.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "car_test_support.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"

namespace {

using vtest::CarTest;
using vtest::kMetre;

// Runs a car through its run event and watches what its two level expressions do to the engine
// sound task and the detector. SetUp writes a one-entry sound definition, loads it and ties a
// script variable to switch_, so a test changes an expression's value by assigning that member.
// The order is MakeCar, SetExpression, Apply to compile, then one Run per step. Both expressions
// are evaluated during the run event, so a new switch_ value shows only after the next Run.
class CarExpressionTest : public CarTest {
protected:
    void SetUp() override {
        CarTest::SetUp();
        std::filesystem::create_directories("carsounds");
        std::FILE* file = std::fopen("carsounds/sounds.qsc", "w");
        ASSERT_NE(file, nullptr);
        std::fprintf(file, "DefineSound(\"car_engine\", \"x\", 0, 0, 0, 0.8, 0, 50, 0, -1, -1, -1, TRUE);\r\n");
        std::fclose(file);
        // The definition file has to be written and closed before this call, which loads the
        // folder's sounds.
        system_ = SoundSys_Create(nullptr, "LOCAL:carsounds");
        ASSERT_NE(system_, nullptr);
        ASSERT_NE(SoundDef_Find("car_engine"), nullptr);
        std::snprintf(block_.engineSound, sizeof(block_.engineSound), "%s", "car_engine");
        Script_RegisterIntVariable(kSwitch, &switch_);
    }
    void TearDown() override {
        ScriptSymbol* symbol = nullptr;
        // The symbol is looked up first because a failed assertion in SetUp can leave it
        // unregistered. It has to go while the fixture lives, since it refers to the member
        // switch_.
        if (Script_FindSymbol(kSwitch, &symbol)) Script_RemoveSymbol(kSwitch);
        CarTest::TearDown();
        Task_Delete(system_);
    }
    static void SetExpression(LevelExpression* expression, const char* text) {
        // The expression owns its text, so the old copy is freed before a new one replaces it.
        if (expression->source != nullptr) Mem_Free(expression->source);
        expression->source = ObjectFile_CopyText(text);
    }
    void Apply(Car* car) {
        // The parameters applied keep the type the test gave (the car has no model).
        LevelExpression_Compile(&car->playSound, Task(car));
        LevelExpression_Compile(&car->canFire, Task(car));
    }
    void Run(Car* car) {
        Task_SendEvent(Task(car), QTASK_EVENT_RUN, nullptr);
        step_++;
    }

    static constexpr const char* kSwitch = "CarTest_switch";
    int32_t switch_ = 1;
    QTask* system_ = nullptr;
};

TEST_F(CarExpressionTest, AnEmptyPlaySoundPlaysTheEngine) {
    Car* car = MakeCar(10.0 * kMetre);
    Run(car);
    QTask* sound = QTaskRef_GetTask(car->engineSound);
    ASSERT_NE(sound, nullptr);
    // The sound is a child task of the car, which ties its lifetime to the car's.
    EXPECT_EQ(sound->parent, Task(car));
    Run(car);
    EXPECT_EQ(QTaskRef_GetTask(car->engineSound), sound) << "the playing sound is kept";
}

TEST_F(CarExpressionTest, PlaySoundAtZeroStopsTheEngineAndANonZeroValueStartsANewOne) {
    Car* car = MakeCar(10.0 * kMetre);
    SetExpression(&car->playSound, kSwitch);
    Apply(car);
    switch_ = 1;
    Run(car);
    ASSERT_NE(QTaskRef_GetTask(car->engineSound), nullptr);
    switch_ = 0;
    Run(car);
    EXPECT_EQ(QTaskRef_GetTask(car->engineSound), nullptr);
    // An empty reference alone could mean that the car merely let go of the sound. Counting the
    // car's children shows that the task itself is gone.
    int instances = 0;
    for (QTask* c = Task_GetFirstChild(Task(car)); c != nullptr; c = Task_GetNextSibling(c)) instances++;
    EXPECT_EQ(instances, 0) << "the stopped sound is deleted";
    switch_ = 2;
    Run(car);
    EXPECT_NE(QTaskRef_GetTask(car->engineSound), nullptr);
}

TEST_F(CarExpressionTest, CanFireDroppingToZeroReinitialisesTheDetectorOnce) {
    Car* car = MakeCar(10.0 * kMetre);
    SetExpression(&car->canFire, kSwitch);
    Apply(car);
    switch_ = 1;
    Run(car);
    EXPECT_EQ(car->gunActive, 1);
    // Marks that a re-initialisation overwrites.
    car->detector.ownerTeam = 55;
    switch_ = 0;
    Run(car);
    EXPECT_EQ(car->gunActive, 0);
    EXPECT_NE(car->detector.ownerTeam, 55) << "the detector was set up again";
    car->detector.ownerTeam = 55;
    Run(car);
    EXPECT_EQ(car->detector.ownerTeam, 55) << "staying at 0 does nothing further";
}

}  // namespace
