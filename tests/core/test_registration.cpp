// The start-up and shutdown registration lists: the steps run in the fixed
// order, every type a later step names exists by then, and after shutdown
// no task type and no event remains.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/tasktypes.h"
#include "engine_start.h"
#include "core/app.h"
#include "app/app_subsystems.h"
#include "core/core.h"
#include "app/flow.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "script/debugconsole.h"
#include "script/script_expr.h"
#include "engine_test.h"
#include "temp_dir.h"
#include "game_folder.h"

#include "registration_lists.inc"

namespace {

std::vector<std::string> g_registrationTrace;

void RegistrationTrace(const char* step) {
    g_registrationTrace.emplace_back(step);
    // The core start-up of the first step installs the program's own
    // handlers: keep the test's, so a fatal error cannot end the process.
    tv::InstallCaptureHandlers();
}

void CollectTypeName(const TaskTypeInfo* info, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(info->name ? info->name : "?");
}
void CollectEventName(const TaskEventInfo* info, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(info->name ? info->name : "?");
}

}  // namespace

TEST(RegistrationLists, RunInOrderAndLeaveNothingBehind) {
    tv::PrivateWorkingFolder folder;
    tv::ProvideRequiredScripts(".");
    App_ResetState();
    tv::InstallCaptureHandlers();
    Mem_Init();
    g_registrationTrace.clear();
    App_SetStepTrace(RegistrationTrace);
    // Tasks other tests of this process left behind are not this test's.
    int tasksBefore = Task_GetCount();

    ASSERT_EQ(App_Init(), 1);
    const std::vector<std::string> startup(std::begin(kStartupSteps), std::end(kStartupSteps));
    ASSERT_EQ(startup.size(), 207u);
    EXPECT_EQ(g_registrationTrace, startup);

    // Parents exist before the types that name them.
    uint16_t fireType = TaskType_FindNoFail("FireType");
    ASSERT_NE(fireType, QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(QTaskTypes[fireType].parent, TaskType_FindNoFail("WeaponTypeParameters"));
    EXPECT_NE(Flow_GetRoot(), nullptr);
    EXPECT_GT(Task_GetCount(), 1);
    EXPECT_EQ(App_GetFirstFlowEvent(), FLOW_EVENT_INTRO);
    EXPECT_EQ(Flow_GetRequestedEvent(), FLOW_EVENT_INTRO);
    EXPECT_STREQ(App_GetTitle(), "VARNEX2 - Quiet Lantern");
    EXPECT_EQ(App_GetCompiledScriptsOnly(), 1);
    EXPECT_STREQ(App_GetVersion(), "1.0");

    g_registrationTrace.clear();
    App_Shutdown();
    const std::vector<std::string> shutdown(std::begin(kShutdownSteps), std::end(kShutdownSteps));
    ASSERT_EQ(shutdown.size(), 228u);
    EXPECT_EQ(g_registrationTrace, shutdown);

    std::vector<std::string> types;
    std::vector<std::string> events;
    EXPECT_EQ(TaskType_Enumerate(CollectTypeName, &types), 0);
    EXPECT_EQ(TaskEvent_Enumerate(CollectEventName, &events), 0);
    EXPECT_TRUE(types.empty()) << types.front();
    EXPECT_TRUE(events.empty()) << events.front();
    EXPECT_EQ(Task_GetCount(), tasksBefore);
    EXPECT_EQ(Flow_GetRoot(), nullptr);
    EXPECT_TRUE(tv::CapturedReports().fatals.empty());

    App_SetStepTrace(nullptr);
    PC_ClearHandlers();
}

namespace {

std::vector<std::string> ConsoleNames() {
    std::vector<std::string> names;
    for (int32_t id = DebugConsole_GetFirstID(); id != -1; id = DebugConsole_GetNextID(id)) {
        DebugConsole_Push(id);
        names.emplace_back(DebugConsole_GetName());
        DebugConsole_Pop();
    }
    return names;
}

}  // namespace

TEST(CoreStart, OutputChannelsInOrderAndGoneAfterShutdown) {
    Mem_FreeAll();  // blocks of earlier tests in this process
    int liveBefore = Mem_GetLiveCount();
    App_ResetState();
    Engine_Init();
    tv::InstallCaptureHandlers();
    const std::vector<std::string> expected = {"Default", "RenderInfo Log", "RenderInfo", "SoundInfo Log", "SoundInfo",
                                               "NetworkInfo Log", "NetworkInfo Send Log", "NetworkInfo Receive Log",
                                               "NetworkInfo", "telnetd"};
    EXPECT_EQ(ConsoleNames(), expected);
    EXPECT_EQ(DebugConsole_GetCurrentID(), DebugConsole_GetDefaultID());
    EXPECT_EQ(Core_GetDefaultChannel(), DebugConsole_GetDefaultID());
    EXPECT_NE(RenderInfo_GetChannel(), RenderInfo_GetLogChannel());
    EXPECT_NE(SoundInfo_GetChannel(), SoundInfo_GetLogChannel());
    Engine_Quit();
    EXPECT_EQ(DebugConsole_GetFirstID(), -1);
    EXPECT_EQ(Mem_GetLiveCount(), liveBefore);
    PC_ClearHandlers();
}

TEST(CoreStart, ScriptsReachTheFlowAndTheApplication) {
    tv::PrivateWorkingFolder folder;
    tv::ProvideRequiredScripts(".");
    App_ResetState();
    tv::InstallCaptureHandlers();
    App_SetStepTrace(RegistrationTrace);
    ASSERT_EQ(App_Init(), 1);
    App_SetStepTrace(nullptr);

    EXPECT_EQ(Script_EvalIntText("FLOW_EVENT_RESTART_GAME"), FLOW_EVENT_RESTART_GAME);
    EXPECT_EQ(Script_EvalIntText("Flow_RequestEvent(FLOW_EVENT_MAINMENU)"), 1);
    EXPECT_EQ(Flow_GetRequestedEvent(), FLOW_EVENT_MAINMENU);
    EXPECT_EQ(Script_EvalIntText("Flow_IsPlayCredits()"), 0);
    EXPECT_EQ(Script_EvalIntText("App_IsClient()"), 0);
    App_SetPort(27001);
    App_SetServerAddress("127.0.0.1");
    EXPECT_EQ(Script_EvalIntText("App_IsClient()"), 1);

    size_t size = 0;
    const char* version = static_cast<const char*>(Resource_Load("GLOBAL:version", &size));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, App_GetVersion());
    EXPECT_EQ(size, std::strlen(App_GetVersion()) + 1);

    App_SetPort(-1);
    App_Shutdown();
    EXPECT_EQ(TaskType_Enumerate(nullptr, nullptr), 0);
    PC_ClearHandlers();
}

namespace {

// Every row the start-up walks, at every level of the nested lists, in order.
std::vector<std::string> g_allRows;
void TraceAll(const char* step) {
    g_allRows.emplace_back(step);
    tv::InstallCaptureHandlers();
}

void TraceEveryList(StepListTrace trace) {
    App_SetStepTrace(trace);
    TaskTypes_SetTrace(trace);
    RenderObjects_SetTrace(trace);
    Core_SetTrace(trace);
}

// Whether `part` is `whole` with rows left out (same order).
bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t at = 0;
    for (const std::string& row : whole) {
        if (at < part.size() && part[at] == row) {
            at++;
        }
    }
    return at == part.size();
}

}  // namespace

// The game, the tool and the test harness walk the same lists: the tool's
// profile runs the game's rows exactly, and a test's parts run a subset of
// them in the same order.
TEST(StartupProfiles, GameToolAndHarnessWalkTheSameRows) {
    tv::PrivateWorkingFolder folder;
    tv::ProvideRequiredScripts(".");
    App_ResetState();
    tv::InstallCaptureHandlers();

    g_allRows.clear();
    TraceEveryList(TraceAll);
    ASSERT_EQ(App_Init(), 1);
    std::vector<std::string> game = g_allRows;
    App_Shutdown();
    TraceEveryList(nullptr);
    // The registration list's own rows are among them, in their order.
    EXPECT_TRUE(IsSubsequence(std::vector<std::string>(std::begin(kStartupSteps), std::end(kStartupSteps)), game));
    // The program's own lists in their nesting: the registration list's first
    // row runs the task-type list, whose first row runs the render objects,
    // whose first row runs the engine core, whose first rows set up failures.
    ASSERT_GE(game.size(), 4u);
    EXPECT_EQ(game[0], "TaskTypes_RegisterAll");
    EXPECT_EQ(game[1], "ObjectSystem_Init");
    EXPECT_EQ(game[2], "Core_Init");
    EXPECT_EQ(game[3], "PC_SetupMessageHandlers");
    EXPECT_NE(std::find(game.begin(), game.end(), "BreakPoint"), game.end());
    EXPECT_NE(std::find(game.begin(), game.end(), "RotateAttachment"), game.end());
    EXPECT_NE(std::find(game.begin(), game.end(), "WaterRender_Init"), game.end());
    EXPECT_NE(std::find(game.begin(), game.end(), "EnvironmentRender_Setup"), game.end());

    App_ResetState();
    g_allRows.clear();
    TraceEveryList(TraceAll);
    App_StartProfile(APP_PROFILE_TOOL);
    std::vector<std::string> tool = g_allRows;
    tv::InstallCaptureHandlers();
    App_StopProfile(APP_PROFILE_TOOL);
    TraceEveryList(nullptr);
    EXPECT_EQ(tool, game);

    App_ResetState();
    g_allRows.clear();
    TraceEveryList(TraceAll);
    tv::Engine_Start(tv::ENGINE_CORE | tv::ENGINE_OBJECT_LAYER);
    std::vector<std::string> harness = g_allRows;
    tv::Engine_Stop(tv::ENGINE_CORE | tv::ENGINE_OBJECT_LAYER);
    TraceEveryList(nullptr);
    EXPECT_TRUE(IsSubsequence(harness, game));
    for (const char* row : {"Mem_Init", "File_Init", "Resource_Init", "DebugConsole_Init", "Script_Init", "QTask_Init",
                            "FirstPerson_Init", "Param_Init", "QTask_RegisterCore", "RunDelayed"}) {
        EXPECT_NE(std::find(harness.begin(), harness.end(), row), harness.end()) << row;
    }
    // Parts a test did not ask for stay down: no display, sound or types.
    for (const char* row : {"PC_SetupMessageHandlers", "Display_Init", "Sound_Startup", "Terrain", "Flow_Init"}) {
        EXPECT_EQ(std::find(harness.begin(), harness.end(), row), harness.end()) << row;
    }
    EXPECT_EQ(TaskType_Enumerate(nullptr, nullptr), 0);
    PC_ClearHandlers();
}

// A process that brings the engine core and the object layer up and down
// many times (a fuzz entry recovering from fatal errors, a long suite) starts
// each time: the display's callback pool, which the object layer uses and a
// start without the display never emptied, does not run out.
TEST(StartupProfiles, TheObjectLayerStartsAgainAndAgainInOneProcess) {
    constexpr unsigned kParts = tv::ENGINE_CORE | tv::ENGINE_OBJECT_LAYER;
    // More starts than the pool has nodes.
    for (int run = 0; run < 40; run++) {
        App_ResetState();
        tv::InstallCaptureHandlers();
        bool started = true;
        try {
            tv::Engine_Start(kParts);
        } catch (const tv::FatalCaught& fatal) {
            started = false;
            ADD_FAILURE() << "start " << run << ": " << fatal.text;
        }
        tv::InstallCaptureHandlers();
        tv::Engine_Stop(kParts);
        if (!started) {
            break;
        }
    }
    EXPECT_TRUE(tv::CapturedReports().fatals.empty());
    PC_ClearHandlers();
}
