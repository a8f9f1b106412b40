// The render-object start-up: the steps run in their fixed order, the
// shutdown runs them backwards, and afterwards no task type, event or
// tracked block is left; a running telnet server stops; the built-in
// debug font is the static resource.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <stdlib.h>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "engine_test.h"
#include "render/debugfont.h"
#include "render/renderobjects.h"
#include "script/telnet.h"

namespace {

std::vector<std::string> g_renderObjectSteps;

void RenderObjectsRecord(const char* step) {
    g_renderObjectSteps.emplace_back(step);
    // The core start-up installs the program's own handlers: keep the test's.
    tv::InstallCaptureHandlers();
}

void RenderObjectsTypeName(const TaskTypeInfo* info, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(info->name ? info->name : "?");
}
void RenderObjectsEventName(const TaskEventInfo* info, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(info->name ? info->name : "?");
}

// The start-up order.
const char* const kRenderObjectsStartup[] = {
    "Core_Init", "Script_Init", "Diag_InstallScriptHandlers", "QTask_Init",
    "RenderObjects_RegisterTypes",
    "FirstPerson_Init", "OcclusionDraw_Init", "CameraCube_Init", "Hazinglayers_Register", "BspTree_Register",
    "MTP_Init", "LightObj_Register", "MTP_NewVirModel Sky", "Sprite3D_Register", "MagicObj_InitEvents", "Attach",
    "ModelRes_Init", "ShadowVolume_Register", "ModelObj_Register", "DrawEnvmap", "RigidObj_RenderInit",
    "BoneDynCubeObj_Register", "MagicObj_Register", "BoneMagicObj_Register", "AnimController_Register",
    "AnimBlender_Register", "PolyListDynCubeObj_Register", "SplineObjSegment_Register", "Shadow_Register",
    "MeshRender_Init", "Sector_Register", "MagicObjContainer_Register", "Rain_Register",
    "EnvironmentRender_AddCallbacks", "LightmapDraw_Init", "D3DMesh_Init", "WaterRender_Init", "TerrainRender_Init",
    "EnvironmentRender_Setup",
    "SoundSys_Register", "SoundDefBase_Register", "SoundSysMicrophone_Register", "SoundDefGroup_Register",
    "SoundDefSound_Register", "SoundDefGraph_Register", "SoundDefTriggerOnce_Register",
    "Screen_Register", "ViewportQTask_Register", "FreeCamera_Register",
    "DebugFont_Register",
    "FadeOut_Register", "ParticleSystem_Register", "SpriteParticleSystemDynCubeObj", "FlashTask_Register",
    "CameraFilter_Register",
};

TEST(RenderObjectsStart, StepsInOrderThenBackwardsLeavingNothing) {
    Mem_FreeAll();  // blocks of earlier tests in this process
    const int liveBefore = Mem_GetLiveCount();
    // A folder of its own, with telnet settings that let the server start on a free port.
    const std::filesystem::path oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_renderobjects_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    std::filesystem::current_path(dir);
    {
        std::ofstream("telnetd.cfg") << "user Admin\npassword s3cret\nport 0\nbind 127.0.0.1\n";
    }
    App_ResetState();
    tv::InstallCaptureHandlers();
    g_renderObjectSteps.clear();
    RenderObjects_SetTrace(RenderObjectsRecord);
    RenderObjects_Init();
    const std::vector<std::string> startup(std::begin(kRenderObjectsStartup), std::end(kRenderObjectsStartup));
    EXPECT_EQ(g_renderObjectSteps, startup);

    // The effect and light types exist, with their parents.
    for (const char* name : {"FreeCamera", "PointlightDynCubeObj", "SpotlightDynCubeObj", "Sprite3D", "FlashTask",
                             "ParticleSystemDynCubeObj", "FadeOutStart", "FadeOutEnd"}) {
        EXPECT_NE(TaskType_FindNoFail(name), QTASK_TYPE_UNDEFINED) << name;
    }
    EXPECT_EQ(QTaskTypes[TaskType_FindNoFail("SpriteParticleSystemDynCubeObj")].parent,
              TaskType_FindNoFail("ParticleSystemDynCubeObj"));
    // The built-in debug font is a static resource of its fixed size, a KZFF image of form FONT.
    size_t size = 0;
    const uint8_t* font = static_cast<const uint8_t*>(Resource_Load(DEBUGFONT_NAME, &size));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(size, 20604u);
    EXPECT_EQ(std::memcmp(font, "KZFF", 4), 0);
    EXPECT_NE(std::memchr(font, 'F', 16), nullptr);

    // A running telnet server stops with the render objects.
    Telnet_Start();
    EXPECT_TRUE(Telnet_IsRunning());

    // Shutdown: the steps that have an undoing, backwards, with the telnet
    // server's stop and the frame counter's reset after the types.
    // The types' steps undo within their own step, which is traced first.
    const auto typesAt = std::find(startup.begin(), startup.end(), "RenderObjects_RegisterTypes");
    const auto typesEnd = std::find(startup.begin(), startup.end(), "SoundSys_Register");
    auto undone = [](const std::string& step) { return step != "MTP_NewVirModel Sky" && step != "DebugFont_Register"; };
    std::vector<std::string> expected;
    for (auto i = startup.end(); i != typesEnd;) {
        --i;
        if (undone(*i)) {
            expected.push_back(*i);
        }
    }
    expected.emplace_back("RenderObjects_RegisterTypes");
    for (auto i = typesEnd; i != typesAt + 1;) {
        --i;
        if (undone(*i)) {
            expected.push_back(*i);
        }
    }
    for (const char* step : {"TelnetServer_Stop", "Screen_ResetFrameCount", "QTask_Init", "Script_Init", "Core_Init"}) {
        expected.emplace_back(step);
    }
    g_renderObjectSteps.clear();
    RenderObjects_Quit();
    EXPECT_EQ(g_renderObjectSteps, expected);
    EXPECT_FALSE(Telnet_IsRunning());
    std::filesystem::current_path(oldDir);
    std::filesystem::remove_all(dir);
    RenderObjects_SetTrace(nullptr);

    std::vector<std::string> types;
    std::vector<std::string> events;
    EXPECT_EQ(TaskType_Enumerate(RenderObjectsTypeName, &types), 0);
    EXPECT_EQ(TaskEvent_Enumerate(RenderObjectsEventName, &events), 0);
    EXPECT_TRUE(types.empty()) << types.front();
    EXPECT_TRUE(events.empty()) << events.front();
    EXPECT_EQ(Mem_GetLiveCount(), liveBefore);
    EXPECT_TRUE(tv::CapturedReports().fatals.empty());
    PC_ClearHandlers();
}

}  // namespace
