// The game session in this process: the program's own start-up with the
// Level switch on the sample game folder loads mission 1; then the session's
// state, its script constants and natives and the level restart are checked
// on that one loaded level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/flow.h"
#include "core/app.h"
#include "core/commandline.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "core/resource.h"
#include "game/game.h"
#include "game/mission.h"
#include "game/gamestate.h"
#include "menus/menumanager.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "render/mtp.h"
#include "script/script_expr.h"
#include "sound/sound.h"
#include "program_session.h"
#include "temp_dir.h"

namespace {

// One simulation step of the flow and the frame after it.
void GameSession_Step() {
    ASSERT_NE(Flow_GetRoot(), nullptr);
    EXPECT_TRUE(tv::ProgramSession_Step()) << "the flow did not step";
}

int GameSession_PackageCount() {
    int count = 0;
    while (MTP_GetPackage(count) != nullptr) {
        count++;
    }
    return count;
}

// Mission 1, loaded once for the suite by the program's own start-up.
class GameSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tv::ProgramSession_Start("quiet Window WinInput Level1", "tv_game"); }
    static void TearDownTestSuite() { tv::ProgramSession_Stop(); }
};

TEST_F(GameSessionTest, TheLevelSwitchLoadsTheMissionBehindTheFullProgressBar) {
    GameTask* game = Game_GetCurrentGame();
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->mission, nullptr);
    EXPECT_EQ(game->mission->missionID, 1);
    EXPECT_EQ(Game_GetMissionState(), GAME_MISSION_RUNNING);
    EXPECT_EQ(Game_GetLoadAdvance(), GAME_LOAD_SCREEN_STEPS);
    // The load suspended the flow's timing and resumed it.
    EXPECT_EQ(Flow_GetPauseNesting(), 0);
    EXPECT_EQ(Flow_GetFrequency(), GAME_FREQUENCY);
    EXPECT_EQ(Game_GetCurrentWorld(), game->world);
    // The level's start took the player (LevelQTaskID 0) into slot 0.
    ASSERT_NE(LevelQTaskID_GetTask(0), nullptr);
    EXPECT_EQ(Game_GetPlayerTask(0), LevelQTaskID_GetTask(0));
    EXPECT_EQ(Game_GetPlayerTask(4), nullptr);
    EXPECT_EQ(Game_GetPlayerTask(-1), nullptr);
}

TEST_F(GameSessionTest, ScriptsReadTheSessionConstants) {
    ASSERT_NE(Game_GetCurrent(), nullptr);
    // The stored double, not the nearest double to pi.
    EXPECT_EQ(Script_EvalRealTextValue("MATH_PI"), 3.1415926535897944);
    EXPECT_NE(Script_EvalRealTextValue("MATH_PI"), 3.141592653589793);
    EXPECT_EQ(Script_EvalRealTextValue("WORLD_METER"), 4096.0);
    EXPECT_EQ(Script_EvalIntText("GAME_FREQUENCY"), 30);
    EXPECT_EQ(Script_EvalIntText("GAME_GAMEMODE_SINGLEPLAYER"), 0);
    EXPECT_EQ(Script_EvalIntText("GAME_GAMEMODE_MULTIPLAYER"), 1);
}

TEST_F(GameSessionTest, NativesSetTheModePauseAndMusic) {
    ASSERT_NE(Game_GetCurrent(), nullptr);
    // Any mode is stored as given.
    EXPECT_EQ(Script_EvalIntText("Game_SetGameMode(7)"), 1);
    EXPECT_EQ(Script_EvalIntText("Game_GetGameMode()"), 7);
    struct {
        int mode;
        int wanted;
    } pauses[] = {{GAME_GAMEMODE_MULTIPLAYER, 0}, {GAME_GAMEMODE_SINGLEPLAYER, 1}};
    for (const auto& c : pauses) {
        Game_SetMode(c.mode);
        Game_SetPaused(1);
        EXPECT_EQ(Game_IsPaused(), c.wanted) << "mode " << c.mode;
    }
    // A paused game does not run its level: the platform's clock stands still.
    // (The closed in-game menu resumes a paused game: it rests suspended here.)
    MenuManager_Suspend(1);
    int32_t tick = Script_EvalIntText("LevelTimer_11.nTick");
    GameSession_Step();
    EXPECT_EQ(Script_EvalIntText("LevelTimer_11.nTick"), tick);
    MenuManager_Suspend(0);
    Game_SetPaused(0);
    EXPECT_EQ(Game_IsPaused(), 0);
    GameSession_Step();
    EXPECT_EQ(Script_EvalIntText("LevelTimer_11.nTick"), tick + 1);

    struct {
        int dedicated;
        int wanted;
    } music[] = {{1, 0}, {0, 1}};
    for (const auto& c : music) {
        App_SetDedicated(c.dedicated);
        Script_EvalIntText("Game_DisableMusic()");
        EXPECT_EQ(Script_EvalIntText("Game_EnableMusic()"), 1);
        EXPECT_EQ(Game_IsMusicEnabled(), c.wanted) << "dedicated " << c.dedicated;
    }
    // A dedicated server has no graphics: this process keeps its display.
    App_SetDedicated(0);
    App_SetGraphicsEnabled(1);
    Script_EvalIntText("Game_DisableMusic()");
    EXPECT_EQ(Game_IsMusicEnabled(), 0);
    Script_EvalIntText("Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER)");
    EXPECT_EQ(Game_GetMode(), GAME_GAMEMODE_SINGLEPLAYER);
}

TEST_F(GameSessionTest, RestartRebuildsTheObjectsAndKeepsWorldAndPackages) {
    GameTask* game = Game_GetCurrentGame();
    ASSERT_NE(game, nullptr);
    CubeWorld* world = game->world;
    int packages = GameSession_PackageCount();
    ASSERT_GT(packages, 0);
    MTPFile* first = MTP_GetPackage(0);
    // The level's step box (id 7) goes; the restart makes it again.
    QTask* step = LevelQTaskID_GetTask(7);
    ASSERT_NE(step, nullptr);
    Task_Delete(step);
    ASSERT_EQ(LevelQTaskID_GetTask(7), nullptr);

    Game_RestartLevel();
    EXPECT_EQ(Game_GetCurrentGame(), game);
    EXPECT_EQ(game->world, world);
    EXPECT_EQ(Game_GetCurrentWorld(), world);
    // No package was loaded again (no MTP_Load): the same packages, no new one.
    EXPECT_EQ(GameSession_PackageCount(), packages);
    EXPECT_EQ(MTP_GetPackage(0), first);
    EXPECT_NE(LevelQTaskID_GetTask(7), nullptr);
    EXPECT_NE(LevelQTaskID_GetTask(0), nullptr);
    EXPECT_EQ(Game_GetPlayerTask(0), LevelQTaskID_GetTask(0));
    EXPECT_EQ(Game_GetLoadAdvance(), GAME_RESTART_SCREEN_STEPS);
    EXPECT_EQ(Flow_GetPauseNesting(), 0);
    GameSession_Step();
    EXPECT_EQ(Game_GetCurrentGame(), game);
}

namespace {

// A level object that asks for a delayed run at each run, as the humans do, and counts both.
struct GameSession_DelayedProbe {
    QTask task;
    int32_t runs;
    int32_t delayedRuns;
};

void GameSession_ProbeRun(QTask* task, void*) {
    reinterpret_cast<GameSession_DelayedProbe*>(task)->runs++;
    RunDelayed_Queue(task);
}

void GameSession_ProbeDelayedRun(QTask* task, void*) {
    reinterpret_cast<GameSession_DelayedProbe*>(task)->delayedRuns++;
}

}  // namespace

/*
A task of the level outside its Dynamic (where a network game puts its
players) gets its delayed run in each step as one inside the Dynamic does,
and neither gets it twice.
*/
TEST_F(GameSessionTest, DelayedRunsComeOncePerStepInsideAndOutsideTheDynamic) {
    GameTask* game = Game_GetCurrentGame();
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->level, nullptr);
    QTask* dynamic = Dynamic_GetCurrent();
    ASSERT_NE(dynamic, nullptr);
    const uint16_t type =
        TaskType_Create(0, int32_t(sizeof(GameSession_DelayedProbe)), "GameSessionDelayedProbe", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, GameSession_ProbeRun);
    TaskType_SetHandlerNoArg(type, RunDelayed_Event, GameSession_ProbeDelayedRun);
    auto* inside = reinterpret_cast<GameSession_DelayedProbe*>(Task_Create(type, dynamic, nullptr));
    auto* outside = reinterpret_cast<GameSession_DelayedProbe*>(Task_Create(type, game->level, nullptr));
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(outside, nullptr);
    inside->runs = inside->delayedRuns = 0;
    outside->runs = outside->delayedRuns = 0;
    constexpr int steps = 5;
    for (int i = 0; i < steps; i++) {
        GameSession_Step();
    }
    EXPECT_EQ(inside->runs, steps);
    EXPECT_EQ(inside->delayedRuns, steps);
    EXPECT_EQ(outside->runs, steps);
    EXPECT_EQ(outside->delayedRuns, steps);
    EXPECT_EQ(RunDelayed_GetCount(), 0);
    Task_Delete(&inside->task);
    Task_Delete(&outside->task);
    TaskType_Delete(type);
}

/*
What the session frees it found or loaded as files of their own: an archive
member (kind 1) and a static resource (kind 3) belong to their archive or to
the program and stay; the font archive, loaded as a file, goes.
*/
TEST_F(GameSessionTest, OnlyArchivesLoadedAsFilesAreFreed) {
    static const char kGameSessionStatic[] = "kept";
    ASSERT_NE(Resource_AddStatic("LOCAL:gamesession_static.txt", kGameSessionStatic, sizeof kGameSessionStatic),
              nullptr);
    std::string member;
    Resource_ForEach(nullptr, [](const ResourceInfo* info, void* user) {
        auto* name = static_cast<std::string*>(user);
        if (name->empty() && info->kind == RESOURCE_MEMBER) {
            *name = info->name;
        }
    }, &member);
    ASSERT_FALSE(member.empty());
    for (const std::string& name : {std::string("LOCAL:gamesession_static.txt"), member}) {
        Game_FreeArchive(name.c_str());
        EXPECT_TRUE(Resource_Find(name.c_str(), nullptr)) << name;
    }
    Resource_FreeAny("LOCAL:gamesession_static.txt");

    Game_LoadFonts("LOCAL:common/fonts/fonts_lo.res");
    // Resource_Find: the registered resources only (the file stays on disk).
    EXPECT_TRUE(Resource_Find("LOCAL:common/fonts/fonts_lo.res", nullptr));
    EXPECT_STREQ(Game_GetFontArchive(), "LOCAL:common/fonts/fonts_lo.res");
    Game_UnloadFonts();
    EXPECT_FALSE(Resource_Find("LOCAL:common/fonts/fonts_lo.res", nullptr));
}

}  // namespace
