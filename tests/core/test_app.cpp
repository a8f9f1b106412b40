// The application record and the window procedure with its callback chain.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/app.h"
#include "core/pc_probe.h"
#include "engine_test.h"
#include "platform/window.h"

namespace {

int g_calls;
int g_activeSeen;
void* g_userSeen;
uint32_t g_lastMessage;

intptr_t PassOn(PlatWindow*, uint32_t message, uintptr_t, intptr_t) {
    g_calls++;
    g_lastMessage = message;
    return 1;
}
intptr_t Consume(PlatWindow*, uint32_t, uintptr_t, intptr_t) {
    g_calls++;
    return 0;
}
int g_lateCalls;
intptr_t Late(PlatWindow*, uint32_t, uintptr_t, intptr_t) {
    g_lateCalls++;
    return 1;
}
// Unregisters the callback after it in the chain.
intptr_t DropPassOn(PlatWindow*, uint32_t, uintptr_t, intptr_t) {
    App_UnregisterWinProcCallback(PassOn);
    return 1;
}
void OnActivation(int active, void* user) {
    g_activeSeen = active;
    g_userSeen = user;
}

// Drains the posted messages; returns how many were WM_DESTROY.
int DrainDestroys() {
    int destroys = 0;
    PlatMessage message;
    while (Plat_PeekMessage(&message)) {
        destroys += (message.message == WM_DESTROY) ? 1 : 0;
    }
    return destroys;
}

class WindowProcTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        App_SetRunning(1);
        g_calls = 0;
        DrainDestroys();
    }
    intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
        return App_WindowProc(nullptr, message, wParam, lParam);
    }
};

}  // namespace

TEST_F(WindowProcTest, AltF4PostsDestroyWhichEndsRunning) {
    EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_MENU), 0);
    EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_F4), 0);
    EXPECT_EQ(DrainDestroys(), 1);
    EXPECT_EQ(App_IsRunning(), 1);  // only the posted message ends the cycle
    EXPECT_EQ(Send(WM_DESTROY), 0);
    EXPECT_EQ(App_IsRunning(), 0);
}

TEST_F(WindowProcTest, F4WithoutAltAndAltAloneDoNothing) {
    struct Step {
        uint32_t message;
        uintptr_t key;
    };
    const std::vector<std::vector<Step>> sequences = {
        {{WM_SYSKEYDOWN, VK_F4}},
        {{WM_SYSKEYDOWN, VK_MENU}},
        {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYUP, VK_MENU}, {WM_SYSKEYDOWN, VK_F4}},
        {{WM_KEYDOWN, VK_F4}},
    };
    for (const auto& sequence : sequences) {
        Send(WM_SYSKEYUP, VK_MENU);
        for (const Step& step : sequence) {
            Send(step.message, step.key);
        }
        EXPECT_EQ(DrainDestroys(), 0);
        EXPECT_EQ(App_IsRunning(), 1);
    }
}

TEST_F(WindowProcTest, CallbacksSeeMessagesFirstAndMayConsumeThem) {
    App_RegisterWinProcCallback(PassOn);
    App_RegisterWinProcCallback(Consume);
    Send(WM_SYSKEYDOWN, VK_MENU);
    Send(WM_SYSKEYDOWN, VK_F4);
    EXPECT_EQ(g_calls, 4);
    EXPECT_EQ(DrainDestroys(), 0);  // consumed before Alt+F4 handling saw it
    App_UnregisterWinProcCallback(Consume);
    App_UnregisterWinProcCallback(Consume);  // not registered any more: ignored
    EXPECT_EQ(App_GetWinProcCallbackCount(), 1);
    Send(WM_SYSKEYDOWN, VK_MENU);
    Send(WM_SYSKEYDOWN, VK_F4);
    EXPECT_EQ(DrainDestroys(), 1);
}

TEST_F(WindowProcTest, ACallbackThatUnregistersTheNextLeavesTheRestOfTheChain) {
    App_RegisterWinProcCallback(DropPassOn);
    App_RegisterWinProcCallback(PassOn);
    App_RegisterWinProcCallback(Late);
    g_lateCalls = 0;
    Send(WM_KEYDOWN, 'A');
    EXPECT_EQ(g_calls, 0);  // unregistered before its turn: not called
    EXPECT_EQ(g_lateCalls, 1);
    EXPECT_EQ(App_GetWinProcCallbackCount(), 2);
}

TEST_F(WindowProcTest, NoCallbackRunsDuringShutdown) {
    App_RegisterWinProcCallback(Consume);
    App_SetRunning(0);
    EXPECT_EQ(Send(WM_DESTROY), 0);
    EXPECT_EQ(g_calls, 0);
}

TEST_F(WindowProcTest, SeventeenthCallbackIsFatal) {
    for (int i = 0; i < APP_MAX_WINPROC_CALLBACKS; i++) {
        App_RegisterWinProcCallback(PassOn);
    }
    EXPECT_FATAL(App_RegisterWinProcCallback(PassOn), "Failed to register WinProc callback.");
    // A freed node is taken again.
    App_UnregisterWinProcCallback(PassOn);
    App_RegisterWinProcCallback(Consume);
    EXPECT_EQ(App_GetWinProcCallbackCount(), APP_MAX_WINPROC_CALLBACKS);
}

TEST_F(WindowProcTest, ScreenSaverIsRefusedOtherCommandsPass) {
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_SCREENSAVE), 1);
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_SCREENSAVE | 0x3), 1);
    EXPECT_EQ(Send(WM_SYSCOMMAND, 0xF060), 0);
    EXPECT_EQ(Send(WM_CREATE), 0);
    EXPECT_EQ(Send(WM_ACTIVATEAPP, 1), 0);
}

TEST_F(EngineTest, AppRecordDefaultsAndQueries) {
    App_ResetState();
    EXPECT_STREQ(App_GetTitle(), "Tessavoor");
    EXPECT_STREQ(App_GetPlayerName(), "MR_NOT_NAMED");
    EXPECT_STREQ(App_GetFileSystemConfig(), "filesys.cfg");
    EXPECT_EQ(App_GetPort(), -1);
    EXPECT_EQ(App_IsFullscreen(), 1);
    EXPECT_EQ(App_GetIntro(), 1);
    EXPECT_EQ(App_GetCompileScripts(), 1);
    EXPECT_EQ(App_GetCompiledScriptsOnly(), 0);
    EXPECT_EQ(App_IsActive(), 1);
    EXPECT_EQ(App_UseObjectLightmaps(), 1);
    App_SetObjectLightmapsSuppressed(1);
    EXPECT_EQ(App_UseObjectLightmaps(), 0);
    App_SetTerrainLightmapsEnabled(0);
    EXPECT_EQ(App_UseTerrainLightmaps(), 0);

    App_SetGraphicsEnabled(0);
    EXPECT_EQ(App_IsGraphicsEnabled(), 0);
    App_SetGraphicsEnabled(1);
    App_SetDedicated(0);
    EXPECT_EQ(App_IsGraphicsEnabled(), 1);
    App_SetDedicated(1);
    EXPECT_EQ(App_IsGraphicsEnabled(), 0);

    App_SetPort(27001);
    EXPECT_EQ(App_IsClient(), 0);
    App_SetServerAddress("10.0.0.1");
    EXPECT_EQ(App_IsClient(), 1);
    App_SetPort(0);
    EXPECT_EQ(App_IsClient(), 0);
}

TEST_F(EngineTest, SetActiveSignExtendsAndCallsTheActivationCallback) {
    App_ResetState();
    App_SetActivationCallback(OnActivation, &g_calls);
    App_SetActive(0x1FF);  // the low byte, sign-extended
    EXPECT_EQ(App_IsActive(), -1);
    EXPECT_EQ(g_activeSeen, 0x1FF);
    EXPECT_EQ(g_userSeen, &g_calls);
    App_ClearActivationCallback();
    g_activeSeen = 0;
    App_SetActive(0);
    EXPECT_EQ(App_IsActive(), 0);
    EXPECT_EQ(g_activeSeen, 0);
}

// Runs the window entry in a child whose graphics probe answers `version`;
// returns the child's exit code (95 when the entry returned) and what it
// wrote to standard error. With `lockIsFolder` a folder stands where the
// lock file belongs, so that the lock cannot be taken.
static int RunEntry(int version, bool lockIsFolder, std::string* errors) {
    static int probeVersion;
    probeVersion = version;
    char lockDir[] = "/tmp/tv_entry_XXXXXX";
    EXPECT_NE(mkdtemp(lockDir), nullptr);
    std::string lock = std::string(lockDir) + "/TessavoorGameMUTEX.lock";
    if (lockIsFolder) {
        EXPECT_EQ(mkdir(lock.c_str(), 0700), 0);
    }
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        alarm(60);  // a hung start must not hang the test
        // A lock of its own, so a game running beside the tests does not
        // make this start look like a second instance.
        setenv("XDG_RUNTIME_DIR", lockDir, 1);
        PC_SetDirectXProbe([] { return probeVersion; });
        App_Main("quiet");
        _exit(95);
    }
    close(fds[1]);
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        errors->append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::remove(lock.c_str());
    rmdir(lockDir);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WindowEntry, AGraphicsVersionBelowEightOneEndsTheProcessWithCodeOne) {
    // 8.0 (a machine without the last library of the probe) is refused.
    std::string errors;
    EXPECT_EQ(RunEntry(0x800, false, &errors), 1);
    EXPECT_NE(errors.find("This application requires DirectX version 8.1 or greater to run."), std::string::npos)
        << errors;
}

TEST(WindowEntry, ALockThatCannotBeTakenIsNotCalledASecondInstance) {
    std::string errors;
    EXPECT_EQ(RunEntry(0x801, true, &errors), 95);
    EXPECT_EQ(errors.find("already running"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Couldn't take the single-instance lock (cannot open "), std::string::npos) << errors;
    EXPECT_NE(errors.find("TessavoorGameMUTEX.lock: Is a directory)"), std::string::npos) << errors;
}
