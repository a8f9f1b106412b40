// The start-up and shutdown registration lists: the steps run in the fixed
// order, every type a later step names exists by then, and after shutdown
// no task type and no event remains.
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/app_subsystems.h"
#include "core/core.h"
#include "core/flow.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "script/debugconsole.h"
#include "script/script_expr.h"
#include "engine_test.h"
#include "game_folder.h"

#include "registration_lists.inc"

namespace {

std::vector<std::string> g_trace;

void Trace(const char* step) {
    g_trace.emplace_back(step);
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
    tv::ProvideRequiredScripts(".");
    App_ResetState();
    tv::InstallCaptureHandlers();
    Mem_Init();
    g_trace.clear();
    App_SetStepTrace(Trace);
    // Tasks other tests of this process left behind are not this test's.
    int tasksBefore = Task_GetCount();

    ASSERT_EQ(App_Init(), 1);
    const std::vector<std::string> startup(std::begin(kStartupSteps), std::end(kStartupSteps));
    ASSERT_EQ(startup.size(), 207u);
    EXPECT_EQ(g_trace, startup);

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

    g_trace.clear();
    App_Shutdown();
    const std::vector<std::string> shutdown(std::begin(kShutdownSteps), std::end(kShutdownSteps));
    ASSERT_EQ(shutdown.size(), 228u);
    EXPECT_EQ(g_trace, shutdown);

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
                                               "NetworkInfo", "NetworkInfo Log", "NetworkClient", "NetworkServer",
                                               "telnetd"};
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
    tv::ProvideRequiredScripts(".");
    App_ResetState();
    tv::InstallCaptureHandlers();
    App_SetStepTrace(Trace);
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
