// The level flow: completion and failure through its expressions, the tick
// and time-of-day counters, the play-time limit and its script interface.
#include <gtest/gtest.h>

#include <optional>

#include "core/core.h"
#include "core/input.h"
#include "core/qtask_core.h"
#include "game_folder.h"
#include "working_folder.h"
#include "game/levelflow.h"
#include "level_test.h"

namespace {

bool LevelFlowTest_HasSymbol(const char* name) {
    ScriptSymbol* symbol = nullptr;
    return Script_FindSymbol(name, &symbol) != 0 && symbol != nullptr;
}

class LevelFlowTest : public LevelTest {
protected:
    std::optional<tv::PrivateWorkingFolder> gameFolder;
    // The level flow is the game's: the game's registrations start with the
    // engine's, in a game folder of their own holding the weapons archive
    // they keep resident.
    LevelFlowTest() { parts |= tv::ENGINE_GAME; }
    void SetUp() override {
        gameFolder.emplace();
        tv::ProvideWeaponsArchive(".");
        LevelTest::SetUp();
    }
    void TearDown() override {
        Task_DeleteChildren(level);
        Keyboard_Get()->current[0x02] = 0;
        EditorState_Get()->active = 0;
        EditorState_Get()->playing = 0;
        LevelTest::TearDown();
        gameFolder.reset();
    }
    // A level flow with level id 1 ("LevelFlow_1") and its expressions compiled.
    LevelFlow* NewFlow(const char* complete, const char* failed) {
        LevelFlow* flow = New<LevelFlow>(LevelFlow_Type);
        LevelQTaskID_Define(&flow->task, 1);
        if (complete != nullptr) SetText(&flow->completeExpr.source, complete);
        if (failed != nullptr) SetText(&flow->failedExpr.source, failed);
        Task_SendEvent(&flow->task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
        Task_SendEvent(&flow->task, Param_GetUpdateInternalDataEvent(), nullptr);
        return flow;
    }
};

// The flow's complete and failed bytes, from which the mission state is set in the same step
// (1 for complete, then 2 for failed), for the Complete and Failed expressions of the level
// designer. The state itself is the Game task's: the game's own tests and the play tests see it.
TEST_F(LevelFlowTest, CompleteAndFailedFollowTheExpressions) {
    struct Case {
        const char* name;
        const char* complete;
        const char* failed;
        int steps;
        int8_t complete8;  // the flow's bytes after the steps
        int8_t failed8;
    };
    const Case cases[] = {
        {"not yet at tick 89 (step 90)", "LevelFlow_1.nTick >= 90", "", 90, 0, 0},
        {"complete at tick 90 (step 91)", "LevelFlow_1.nTick >= 90", "", 91, 1, 0},
        {"complete and failed in one step end failed", "1", "1", 1, 0, 1},
        {"a value of 256 is false (narrowed to 8 bits)", "256", "", 3, 0, 0},
        {"a value of 257 is true", "257", "", 1, 1, 0},
        {"failed alone", "", "LevelFlow_1.nTick == 4", 5, 0, 1},
        {"an expression that does not compile is skipped", "1 +", "", 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelFlow* flow = NewFlow(c.complete, c.failed);
        for (int step = 0; step < c.steps; step++) Run(&flow->task);
        EXPECT_EQ(flow->complete, c.complete8);
        EXPECT_EQ(flow->failed, c.failed8);
        EXPECT_EQ(flow->tick, c.steps);
        Task_Delete(&flow->task);
    }
}

// Complete turns true in the very step its expression does, as scripts see it.
TEST_F(LevelFlowTest, CompletionShowsInThatStep) {
    LevelFlow* flow = NewFlow("LevelFlow_1.nTick >= 90", "");
    Run(&flow->task, 90);
    EXPECT_EQ(flow->tick, 90);
    EXPECT_EQ(Eval("LevelFlow_1.isComplete"), 0.0);
    Run(&flow->task);
    EXPECT_EQ(Eval("LevelFlow_1.isComplete"), 1.0);
}

// A failed mission keeps running: the counters advance, both expressions are evaluated
// and failed stays set.
TEST_F(LevelFlowTest, FailedMissionKeepsRunning) {
    LevelFlow* flow = NewFlow("LevelFlow_1.nTick >= 10", "LevelFlow_1.nTick >= 5");
    Run(&flow->task, 6);
    EXPECT_EQ(Eval("LevelFlow_LevelFailed()"), 1.0);
    EXPECT_EQ(LevelFlow_IsLevelFailed(), 1);
    Run(&flow->task, 10);
    EXPECT_EQ(flow->tick, 16);
    EXPECT_EQ(flow->timeOfDayTick, 16);
    EXPECT_EQ(LevelFlow_IsLevelFailed(), 1);
    EXPECT_EQ(flow->complete, 0) << "failed clears complete every step";
    EXPECT_EQ(flow->previousFailed, 1);
}

TEST_F(LevelFlowTest, TimeOfDayAndTicksLeft) {
    LevelFlow* flow = NewFlow("", "");
    EXPECT_EQ(Eval("LevelFlow_SetTimeOfDay(12)"), 0.0);
    EXPECT_EQ(flow->timeOfDayTick, 1296000);
    EXPECT_EQ(Eval("LevelFlow_1.nTimeOfDayTick"), 1296000.0);
    flow->startTime = 6.5f;
    EXPECT_FLOAT_EQ(LevelFlow_GetTimeOfDay(), 18.5f);
    Eval("LevelFlow_SetTimeOfDay()");
    EXPECT_EQ(flow->timeOfDayTick, 1296000) << "without an hour nothing changes";
    EXPECT_EQ(LevelFlow_GetTicksLeft(), 0) << "a max play time of 0 leaves no ticks";
    flow->maxLevelPlayTime = 10.0f;
    Run(&flow->task, 30);
    EXPECT_EQ(LevelFlow_GetTicksLeft(), 270);
    Run(&flow->task, 300);
    EXPECT_EQ(LevelFlow_GetTicksLeft(), 0) << "never negative";
    EXPECT_EQ(Eval("LevelFlow_IsCountryUSA()"), 0.0);
}

// An hour or play time past what a 32-bit tick holds saturates, as every
// real-to-int conversion of a script does, instead of wrapping negative.
TEST_F(LevelFlowTest, TimesBeyondTheTickRangeSaturate) {
    LevelFlow* flow = NewFlow("", "");
    const struct {
        const char* call;
        int32_t tick;
    } cases[] = {
        {"LevelFlow_SetTimeOfDay(20000)", INT32_MAX},
        {"LevelFlow_SetTimeOfDay(-20000)", INT32_MIN},
        {"LevelFlow_SetTimeOfDay(1.0e300)", INT32_MAX},
        {"LevelFlow_SetTimeOfDay(19880)", 2147040000},
    };
    for (const auto& c : cases) {
        Eval(c.call);
        EXPECT_EQ(flow->timeOfDayTick, c.tick) << c.call;
    }
    flow->maxLevelPlayTime = 1.0e9f;
    Run(&flow->task, 3);
    EXPECT_EQ(LevelFlow_GetTicksLeft(), INT32_MAX - 3) << "a play time past the range is the longest there is";
}

TEST_F(LevelFlowTest, WithoutAFlowTheNativesAnswerZero) {
    EXPECT_EQ(LevelFlow_GetCurrent(), nullptr);
    EXPECT_EQ(Eval("LevelFlow_SetTimeOfDay(12)"), 0.0);
    EXPECT_EQ(Eval("LevelFlow_LevelFailed()"), 0.0);
    EXPECT_EQ(LevelFlow_GetTicksLeft(), 0);
    EXPECT_EQ(LevelFlow_GetTimeOfDay(), 0.0f);
    EXPECT_EQ(LevelFlow_IsLevelFailed(), 0);
}

// The flow's variables and the digit-key bytes live as long as the flow; the keys are read each step.
TEST_F(LevelFlowTest, ScriptVariablesAndKeys) {
    LevelFlow* flow = NewFlow("", "");
    EXPECT_EQ(LevelFlow_GetCurrent(), flow);
    EXPECT_TRUE(LevelFlowTest_HasSymbol("LevelFlow_1.nTick"));
    Keyboard_Get()->current[0x02] = 0x80;  // the 1 key of the top row
    Run(&flow->task);
    EXPECT_EQ(Eval("Key1.isPressed"), -128.0) << "a held key reads as the byte 128";
    EXPECT_EQ(Eval("Key0.isPressed"), 0.0);
    EXPECT_EQ(Eval("LevelFlow_1.nTick"), 1.0);
    EXPECT_EQ(Eval("LevelFlow_1.eDifficulty"), static_cast<double>(flow->difficulty));
    Keyboard_Get()->current[0x02] = 0;
    Task_Delete(&flow->task);
    EXPECT_EQ(LevelFlow_GetCurrent(), nullptr);
    EXPECT_FALSE(LevelFlowTest_HasSymbol("LevelFlow_1.nTick"));
    EXPECT_FALSE(LevelFlowTest_HasSymbol("Key1.isPressed"));
}

// While the level editor is open and not playing, the flow does nothing.
TEST_F(LevelFlowTest, EditorOpenStopsTheFlow) {
    LevelFlow* flow = NewFlow("1", "");
    EditorState_Get()->active = 1;
    Run(&flow->task, 3);
    EXPECT_EQ(flow->tick, 0);
    EXPECT_EQ(flow->complete, 0);
    EditorState_Get()->playing = 1;
    Run(&flow->task);
    EXPECT_EQ(flow->tick, 1);
    EXPECT_EQ(flow->complete, 1);
}

}  // namespace
