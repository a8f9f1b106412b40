// The Flow root task: the step schedule under a simulated clock, drawing
// turns, interpolated frames, the timing pause and the flow events.
#include <cstring>
#include <string>

#include "core/app.h"
#include "flow_setup.h"
#include "app/flow.h"
#include "core/input.h"
#include "core/inputport.h"
#include "core/qtask_core.h"
#include "engine_test.h"
#include "game_folder.h"
#include "temp_dir.h"
#include "game/game.h"
#include "net/networkconfig.h"
#include "menus/introscreen.h"
#include "render/renderobjects.h"
#include "render/screen.h"
#include "sound/sounddef.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "world/gamematerial.h"
#include "world/magicobj.h"
#include "world/magicobjconfig.h"

namespace {

uint32_t g_now;
uint32_t g_stepCost;
uint32_t g_drawCost;
bool g_allowInterpolation;
std::string g_log;

uint32_t FakeClock() { return g_now; }
void FakeSleep(uint32_t ms) {}

void ProbeRun(QTask*, void*) {
    g_log += 'S';
    g_now += g_stepCost;
    if (g_allowInterpolation) {
        Flow_SetInterpolation(1);
    }
}
void ProbeDraw(QTask*, void*) {
    g_log += 'D';
    g_now += g_drawCost;
}
void ProbeInterpolate(QTask*, void*) { g_log += 'I'; }

// Registers what the root task instantiates and creates the root with one
// probe child that logs steps, frames and interpolation calls.
class FlowTest : public EngineTest {
protected:
    // Other test processes write the program's files in the shared working folder.
    tv::PrivateWorkingFolder folder_;
    void SetUp() override {
        EngineTest::SetUp();
        tv::ProvideRequiredScripts(".");
        tv::ProvideMainMenu(".");
        g_now = 1000;
        g_stepCost = 0;
        g_drawCost = 0;
        g_allowInterpolation = false;
        g_log.clear();
        App_ResetState();
        App_SetFullscreen(0);
        Flow_SetTimeSource(FakeClock);
        Flow_SetSleepFunction(FakeSleep);
        tv::RegisterFlowPrerequisites();
        // The game's own level load is not the flow's subject: here the Game
        // task the game event makes stays empty.
        for (uint16_t event : {QTASK_EVENT_CREATE, QTASK_EVENT_RUN, QTASK_EVENT_DELETE}) {
            TaskType_SetHandler(Game_Type, event, QTask_Nothing);
        }
        probeType = TaskType_Create(0, sizeof(QTask), "Probe", QTask_GetTypeID());
        TaskType_SetHandlerNoArg(probeType, QTASK_EVENT_RUN, ProbeRun);
        TaskType_SetHandlerNoArg(probeType, Screen_GetDrawEvent(), ProbeDraw);
        TaskType_SetHandlerNoArg(probeType, Flow_GetDrawInterpolateEvent(), ProbeInterpolate);
        flow = reinterpret_cast<FlowTask*>(Task_Create(Flow_GetTypeID(), nullptr, nullptr));
        probe = Task_Create(probeType, &flow->header, nullptr);
        QTaskList_Add(Flow_GetDrawList(), probe);
    }
    void TearDown() override {
        tv::UnregisterFlowPrerequisites();
        EngineTest::TearDown();
    }
    // One turn of the main cycle: returns false when the frame was left.
    bool Turn() {
        try {
            Task_SendEventNoArg(&flow->header, QTASK_EVENT_RUN);
        } catch (const AppFrameExit&) {
            return false;
        }
        return true;
    }
    void Turns(int n, uint32_t advance) {
        for (int i = 0; i < n; i++) {
            Turn();
            g_now += advance;
        }
    }
    uint32_t Due() const {
        return flow->startTime + flow->timeOffset +
               static_cast<uint32_t>(static_cast<int64_t>((1000.0 / flow->frequency) * flow->stepCount));
    }
    uint16_t probeType = QTASK_TYPE_UNDEFINED;
    FlowTask* flow = nullptr;
    QTask* probe = nullptr;
};

int Count(const std::string& s, char c) {
    int n = 0;
    for (char x : s) {
        n += (x == c) ? 1 : 0;
    }
    return n;
}

}  // namespace

TEST_F(FlowTest, CreateBuildsTheLongLivedTasks) {
    EXPECT_EQ(Flow_GetRoot(), flow);
    EXPECT_NE(Flow_GetScreen(), nullptr);
    EXPECT_NE(Flow_GetInputPort(), nullptr);
    EXPECT_EQ(Flow_HasNetManager(), 1);
    EXPECT_NE(flow->detachedTree, nullptr);
    EXPECT_EQ(QTask_GetDetachedRoot(), flow->detachedTree);
    EXPECT_EQ(Flow_GetFrequency(), GAME_FREQUENCY);
    EXPECT_EQ(Sound_GetFrequency(), GAME_FREQUENCY);
    EXPECT_EQ(Flow_GetState(), 0);
    EXPECT_NE(Task_FindChild(&flow->header, AmmoTypeContainer_Type), nullptr);
    EXPECT_NE(Task_FindChild(&flow->header, WeaponTypeContainer_Type), nullptr);
    // Both configuration files yield no task: two default containers.
    EXPECT_NE(Task_FindChild(&flow->header, MagicObjConfigContainer_Type), nullptr);
    EXPECT_NE(Task_FindLastChild(&flow->header, MagicObjConfigContainer_Type),
              Task_FindChild(&flow->header, MagicObjConfigContainer_Type));
    EXPECT_EQ(MagicObj_GetConfigFileName(), nullptr);
    EXPECT_NE(App_GetActivationCallback(), nullptr);
    Task_Delete(&flow->header);
    EXPECT_EQ(Flow_GetRoot(), nullptr);
    EXPECT_EQ(App_GetActivationCallback(), nullptr);
    EXPECT_EQ(QTask_GetDetachedRoot(), nullptr);
}

TEST_F(FlowTest, CheapDrawingAlternatesOneStepAndOneFrame) {
    Turns(400, 1);
    // Nothing is drawn before the first step (the root's creation counts as
    // a flow event); afterwards every step is followed by exactly one frame.
    ASSERT_EQ(g_log.substr(0, 2), "SD");
    EXPECT_EQ(g_log.find("DD"), std::string::npos) << g_log;
    EXPECT_EQ(g_log.find("SS"), std::string::npos) << g_log;
    EXPECT_GE(Count(g_log, 'S'), 11);
    EXPECT_EQ(Count(g_log, 'I'), 0);
    EXPECT_EQ(flow->frameCount, Count(g_log, 'D'));
    EXPECT_EQ(flow->stepCount, Count(g_log, 'S'));
    EXPECT_EQ(Flow_GetPublishedStepCount(), flow->stepCount);
}

TEST_F(FlowTest, SlowStepsRunElevenThenOneFrameAndDropOverdueTime) {
    Turns(3, 1);
    // A machine that cannot keep up: every step takes 60 ms of the 33 it has.
    g_stepCost = 60;
    g_now += 100;
    std::string before = g_log;
    g_log.clear();
    uint32_t frameAt = 0;
    uint32_t dueAfterFrame = 0;
    for (int turn = 0; turn < 40; turn++) {
        size_t frames = Count(g_log, 'D');
        Turn();
        if (static_cast<size_t>(Count(g_log, 'D')) > frames && frameAt == 0) {
            frameAt = g_now;
            dueAfterFrame = Due();
        }
        g_now += 1;
    }
    // 11 steps, then a forced frame, and again.
    EXPECT_EQ(g_log.substr(0, 24), "SSSSSSSSSSSDSSSSSSSSSSSD") << before << "|" << g_log;
    // The overdue time is written off: the next step is due exactly now.
    EXPECT_EQ(dueAfterFrame, frameAt);
}

TEST_F(FlowTest, SuspendedTimeCausesNoCatchUpSteps) {
    Turns(100, 1);
    int stepsBefore = flow->stepCount;
    Flow_SuspendTiming();
    Flow_SuspendTiming();
    g_now += 4000;
    Flow_ResumeTiming();
    EXPECT_EQ(Flow_GetPauseNesting(), 1);
    Flow_ResumeTiming();
    EXPECT_EQ(Flow_GetPauseNesting(), 0);
    Turns(34, 1);
    // 34 ms at 30 steps a second: one or two steps, never 120.
    EXPECT_LE(flow->stepCount - stepsBefore, 2);
    EXPECT_GE(flow->stepCount - stepsBefore, 1);
}

TEST_F(FlowTest, InterpolatedFramesArePrecededByDrawInterpolate) {
    g_allowInterpolation = true;
    g_drawCost = 2;
    Turns(200, 1);
    // Several frames between steps; each one after the first follows an
    // interpolation call to the draw list.
    EXPECT_NE(g_log.find("DID"), std::string::npos) << g_log;
    for (size_t i = 1; i < g_log.size(); i++) {
        if (g_log[i] == 'D' && g_log[i - 1] != 'S') {
            EXPECT_EQ(g_log[i - 1], 'I') << "at " << i << ": " << g_log;
        }
        if (g_log[i] == 'I') {
            EXPECT_EQ(g_log[i + 1 < g_log.size() ? i + 1 : i], 'D');
        }
    }
    EXPECT_EQ(Flow_IsInterpolating(), 0);
}

TEST_F(FlowTest, NothingIsDrawnWhileInactiveFullscreenOrDedicated) {
    App_SetFullscreen(1);
    App_SetActive(0);
    Turns(200, 1);
    EXPECT_EQ(Count(g_log, 'D'), 0);
    EXPECT_GT(Count(g_log, 'S'), 3);
    App_SetActive(1);
    App_SetDedicated(1);
    g_log.clear();
    Turns(200, 1);
    EXPECT_EQ(Count(g_log, 'D'), 0);
    EXPECT_GT(Count(g_log, 'S'), 3);
}

TEST_F(FlowTest, UnknownEventChangesStateAndHoldsDrawingUntilNextStep) {
    Turns(100, 1);
    Flow_SetRequestedEvent(12);
    g_log.clear();
    ASSERT_TRUE(Turn());
    EXPECT_EQ(Flow_GetState(), 12);
    EXPECT_EQ(Flow_GetRequestedEvent(), 0);
    EXPECT_EQ(Flow_GetEventFlag(), 1);
    Turns(100, 1);
    ASSERT_NE(g_log.find('S'), std::string::npos);
    EXPECT_EQ(g_log.find('D'), g_log.find('S') + 1) << g_log;
    // Event 0 does nothing at all.
    Flow_SetRequestedEvent(0);
    Turn();
    EXPECT_EQ(Flow_GetState(), 12);
}

TEST_F(FlowTest, QuitAndExitLeaveTheFrame) {
    for (int event : {FLOW_EVENT_QUIT, FLOW_EVENT_EXIT}) {
        Flow_SetRequestedEvent(event);
        EXPECT_FALSE(Turn()) << event;
        EXPECT_EQ(Flow_GetState(), event);
    }
}

void ExitFromRun(QTask*, void*) { App_Exit(); }

TEST_F(FlowTest, AppExitFromInsideAWalkEndsTheCycle) {
    uint16_t quitter = TaskType_Create(0, sizeof(QTask), "Quitter", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(quitter, QTASK_EVENT_RUN, ExitFromRun);
    QTask* child = Task_Create(quitter, &flow->header, nullptr);
    Task_Create(quitter, child, nullptr);
    App_SetRunning(1);
    g_now += 100;  // the first step is due: the quitter runs inside its walk
    App_RunFrame();
    EXPECT_EQ(App_IsRunning(), 0);
    EXPECT_EQ(QTask_GetWalkDepth(), 0);
    // Later walks still work.
    Task_Delete(child);
    g_log.clear();
    Turns(100, 1);
    EXPECT_NE(g_log.find('S'), std::string::npos);
}

TEST_F(FlowTest, IntroAndCreditsCreateIntroScreens) {
    Flow_SetRequestedEvent(FLOW_EVENT_INTRO);
    Turn();
    EXPECT_NE(Task_FindChild(Flow_GetScreen(), IntroScreen_Type), nullptr);
    EXPECT_EQ(Flow_IsPlayCredits(), 0);
    Flow_SetRequestedEvent(FLOW_EVENT_CREDITS);
    Turn();
    EXPECT_EQ(Flow_IsPlayCredits(), 1);
    EXPECT_EQ(Flow_IsPlayCredits(), 0);
    EXPECT_STREQ(Flow_GetIntroPictures()[2], "congratulations.jpg");
}

TEST_F(FlowTest, MainMenuInCommandLineNetworkGameQuits) {
    App_SetPort(27001);
    App_SetIntro(0);
    Flow_SetRequestedEvent(FLOW_EVENT_MAINMENU);
    ASSERT_TRUE(Turn());
    EXPECT_EQ(Flow_GetRequestedEvent(), FLOW_EVENT_QUIT);
    EXPECT_FALSE(Turn());
    // With the intro flag set the menu is shown instead.
    App_SetIntro(1);
    Flow_SetRequestedEvent(FLOW_EVENT_MAINMENU);
    ASSERT_TRUE(Turn());
    EXPECT_EQ(Flow_GetRequestedEvent(), 0);
    Flow_SetRequestedEvent(FLOW_EVENT_MP_FAILED);
    ASSERT_TRUE(Turn());
    EXPECT_EQ(Flow_GetState(), FLOW_EVENT_MAINMENU);
}

TEST_F(FlowTest, JoinKeepsTheCommandLinePasswordInMemoryOnly) {
    App_SetPort(27001);
    App_SetServerAddress("127.0.0.1");
    App_SetPlayerName("Agent");
    App_SetJoinPassword("hunter2");
    Flow_SetRequestedEvent(FLOW_EVENT_JOIN);
    ASSERT_TRUE(Turn());
    EXPECT_STREQ(NetworkConfig_GetPlayerName(), "Agent");
    EXPECT_STREQ(NetworkConfig_GetJoinPassword(), "");
    EXPECT_STREQ(NetworkConfig_GetSessionPassword(), "hunter2");
    // No server answers: back to the menu with the first error path.
    EXPECT_EQ(Flow_GetRequestedEvent(), FLOW_EVENT_MP_FAILED);
    NetworkConfig_SetSessionPassword("");
}

TEST_F(FlowTest, FailedWaitForServerMapReturnsToMenu) {
    Flow_ServerMapWaitFailed(flow);
    EXPECT_EQ(Flow_GetRequestedEvent(), FLOW_EVENT_MP_FAILED);
}

// The refusal table: answers 0 to 6 show their own number, a connection
// closed without an answer (8) shows "[7]" and the no-response text, any
// other answer "[8]" and the unknown-answer text.
TEST_F(FlowTest, RefusalTextsFollowTheRefusalTable) {
    struct {
        int code;
        const char* text;
    } cases[] = {{0, "[0] mp/load_access_unknown"},    {1, "[1] mp/load_access_password"},
                 {2, "[2] mp/load_access_banned"},     {3, "[3] mp/load_access_full"},
                 {4, "[4] mp/load_access_wrongmap"},   {5, "[5] mp/load_access_noID"},
                 {6, "[6] mp/load_access_IN_USE"},     {7, "[8] mp/load_access_unknown"},
                 {8, "[7] mp/load_access_noresponse"}, {42, "[8] mp/load_access_unknown"},
                 {-1, "[8] mp/load_access_unknown"}};
    for (const auto& c : cases) {
        char text[256];
        Flow_FormatRefusal(c.code, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.code;
    }
}

TEST_F(FlowTest, FrequencyRestartAndClockWrap) {
    Flow_SetFrequency(0);  // would divide by zero: taken as 1
    EXPECT_EQ(Flow_GetFrequency(), 1);
    Flow_SetFrequency(GAME_FREQUENCY);
    EXPECT_EQ(flow->stepCount, 0);
    EXPECT_EQ(flow->drawnSinceStep, 1);
    // The schedule keeps working across the 32-bit wrap of the clock.
    g_now = 0xFFFFFF00u;
    Flow_SetFrequency(GAME_FREQUENCY);
    g_log.clear();
    Turns(600, 1);
    EXPECT_GE(Count(g_log, 'S'), 17);
    EXPECT_LE(Count(g_log, 'S'), 19);
    EXPECT_EQ(g_log.find("SS"), std::string::npos);
}

TEST_F(FlowTest, TheFirstTwoStepsAfterAFrequencyRestartDoNotCountAgainstTheSchedule) {
    Turns(100, 1);  // past the root's own creation
    g_stepCost = 10;
    Flow_SetFrequency(GAME_FREQUENCY);
    uint32_t start = g_now;
    // Turn until `steps` steps have run since the restart.
    auto runUntil = [&](int steps) {
        for (int i = 0; i < 1000 && flow->stepCount < steps; i++) {
            g_now += 1;
            Turn();
        }
        ASSERT_EQ(flow->stepCount, steps);
    };
    runUntil(1);
    EXPECT_EQ(Flow_IsFirstSteps(), 1);
    runUntil(2);
    EXPECT_EQ(Flow_IsFirstSteps(), 1);
    // Step 2 is due at start + 2 x 33.33 ms plus the two steps' own 10 ms.
    EXPECT_EQ(flow->timeOffset, 20u);
    EXPECT_EQ(Due(), start + 20 + 66);
    // From the third step on the step time counts again.
    runUntil(3);
    EXPECT_EQ(Flow_IsFirstSteps(), 0);
    EXPECT_EQ(flow->timeOffset, 20u);
    EXPECT_EQ(Flow_GetPauseNesting(), 0);
}

TEST_F(FlowTest, GameAndRestartEventsRestartTheScheduleInTheGameState) {
    struct Case {
        int event;
        int state;
    } cases[] = {
        {FLOW_EVENT_GAME, FLOW_EVENT_GAME},
        {FLOW_EVENT_RESTART_GAME, FLOW_EVENT_GAME},  // restarting is playing
        {FLOW_EVENT_MAINMENU, FLOW_EVENT_MAINMENU},
    };
    for (const Case& c : cases) {
        Turns(100, 1);
        ASSERT_GT(flow->stepCount, 1);
        Flow_SetRequestedEvent(c.event);
        ASSERT_TRUE(Turn()) << c.event;
        EXPECT_EQ(Flow_GetState(), c.state) << c.event;
        EXPECT_EQ(Flow_GetRequestedEvent(), 0) << c.event;
        if (c.event != FLOW_EVENT_MAINMENU) {
            // A new schedule starts with the game.
            EXPECT_EQ(flow->stepCount, 0) << c.event;
            EXPECT_EQ(Flow_GetFrequency(), GAME_FREQUENCY);
        }
    }
    // The second intro value plays the intro as well.
    Flow_SetRequestedEvent(FLOW_EVENT_INTRO2);
    Turn();
    EXPECT_NE(Task_FindChild(Flow_GetScreen(), IntroScreen_Type), nullptr);
}

// A game folder without the material script: the root cannot be set up.
TEST_F(TempDirTest, AMissingMaterialScriptIsFatal) {
    EXPECT_FATAL(GameMaterial_LoadParameters(),
                 "GameMaterial_LoadParameters: Couldn't load script \"LOCAL:material/material.qsc\"");
}
