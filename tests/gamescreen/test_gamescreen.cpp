// The game screen of a loaded level in this process: the program's own
// start-up with the Level switch on the sample game folder loads mission 1;
// then the tree the load built under the flow's screen, the in-game menu
// (Escape, a failed level, quitting) and the camera's area criterion are
// checked on that one level.
#include <gtest/gtest.h>

#include "app/flow.h"
#include "core/input.h"
#include "core/qtask.h"
#include "game/game.h"
#include "game/levelflow.h"
#include "game/gamestate.h"
#include "menus/statusscreen.h"
#include "game/statusmessage.h"
#include "menus/actionmenu.h"
#include "menus/gamescreen.h"
#include "menus/hints.h"
#include "menus/menumanager.h"
#include "program_session.h"
#include "objects/levelobjects.h"
#include "render/screen.h"
#include "script/script_expr.h"
#include "world/viewportqtask.h"

namespace {

void GameScreenTest_Frame() { tv::ProgramSession_Step(); }

class GameScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tv::ProgramSession_Start("quiet Window WinInput Level1", "tv_gamescreen"); }
    static void TearDownTestSuite() { tv::ProgramSession_Stop(); }
    void SetUp() override {
        game = Game_GetCurrentGame();
        ASSERT_NE(game, nullptr);
        manager = GameScreen_GetMenuManager(game->gameScreen);
        ASSERT_NE(manager, nullptr);
    }
    // The Escape key goes down in this step (it was up in the last).
    static void Escape(bool down) {
        KeyboardState* keys = Keyboard_Get();
        keys->current[1] = down ? 0x80 : 0;
        keys->previous[1] = 0;
    }
    // One step and one draw of the in-game menu alone, the level standing still.
    void MenuStep() {
        Task_SendEventNoArg(&manager->task, QTASK_EVENT_RUN);
        Task_SendEventNoArg(&manager->task, Screen_GetDrawEvent());
    }
    // Menu steps until the action is reached; false when 100 steps did not reach it.
    bool MenuStepsUntil(int32_t action) {
        for (int i = 0; i < 100 && manager->action != action; i++) MenuStep();
        return manager->action == action;
    }
    GameTask* game = nullptr;
    MenuManager* manager = nullptr;
};

TEST_F(GameScreenTest, TheLevelLoadBuildsTheScreenTree) {
    QTask* screen = game->gameScreen;
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->parent, Flow_GetScreen());
    EXPECT_EQ(screen->type, GameScreen_GetTypeID());
    // The 3D view over the whole screen, then the HUD, then the in-game menu.
    QTask* view = Task_GetFirstChild(screen);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->type, ViewportQTask_GetTypeID());
    const ViewportQTask* v = reinterpret_cast<const ViewportQTask*>(view);
    EXPECT_EQ(v->left, 0.0f);
    EXPECT_EQ(v->top, 0.0f);
    EXPECT_EQ(v->right, 1.0f);
    EXPECT_EQ(v->bottom, 1.0f);
    EXPECT_EQ(v->camera, &game->view);
    QTask* status = Task_GetNextSibling(view);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->type, StatusScreen_Type);
    QTask* menu = Task_GetNextSibling(status);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, &manager->task);
    EXPECT_EQ(MenuManager_Get(), manager);
    EXPECT_EQ(manager->action, MENUMANAGER_IDLE);
    // Under the HUD: the action menu first, then the message screen.
    QTask* actions = Task_GetFirstChild(status);
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->type, ActionMenuScreen_Type);
    EXPECT_EQ(reinterpret_cast<ActionMenuScreen*>(actions), ActionMenu_GetCurrent());
    QTask* messages = Task_GetNextSibling(actions);
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->type, StatusMessageScreen_Type);
    // The fade pass under the view: the start with no tint at level 255, then the end.
    QTask* start = Task_FindChild(view, FadeOutStart_Type);
    QTask* end = Task_FindChild(view, FadeOutEnd_Type);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    const FadeOutTask* fade = reinterpret_cast<const FadeOutTask*>(start);
    EXPECT_EQ(fade->red, 0);
    EXPECT_EQ(fade->green, 0);
    EXPECT_EQ(fade->blue, 0);
    EXPECT_EQ(fade->level, 255);
    bool startFirst = false;
    for (QTask* child = Task_GetFirstChild(view); child != nullptr; child = Task_GetNextSibling(child)) {
        if (child == start) startFirst = true;
        if (child == end) break;
    }
    EXPECT_TRUE(startFirst);
}

TEST_F(GameScreenTest, EscapePausesUnderTheMenuAndClosingResumes) {
    ASSERT_EQ(manager->action, MENUMANAGER_IDLE);
    ASSERT_EQ(Game_IsPaused(), 0);
    Escape(true);
    MenuStep();
    Escape(false);
    EXPECT_NE(manager->action, MENUMANAGER_IDLE);
    EXPECT_EQ(manager->currentScreenId, 900);
    EXPECT_EQ(Game_IsPaused(), 1);
    ASSERT_TRUE(MenuStepsUntil(MENUACTION_INTERACTIVE));
    // Whole frames now leave the level where it stands.
    LevelFlow* flow = LevelFlow_GetCurrent();
    ASSERT_NE(flow, nullptr);
    const int32_t tick = flow->tick;
    for (int i = 0; i < 3; i++) GameScreenTest_Frame();
    EXPECT_EQ(flow->tick, tick);
    EXPECT_EQ(Game_IsPaused(), 1);
    // "Resume" leaves the menus to idle; the next idle step resumes the game.
    EXPECT_EQ(MenuManager_Leave(0, MENUMANAGER_IDLE, 900), 1);
    ASSERT_TRUE(MenuStepsUntil(MENUMANAGER_IDLE));
    MenuStep();
    EXPECT_EQ(Game_IsPaused(), 0);
    GameScreenTest_Frame();
    EXPECT_EQ(flow->tick, tick + 1);
}

TEST_F(GameScreenTest, AFailedLevelOpensTheMenuAfter150StepsAndKeepsItOpen) {
    LevelFlow* flow = LevelFlow_GetCurrent();
    ASSERT_NE(flow, nullptr);
    ASSERT_EQ(manager->action, MENUMANAGER_IDLE);
    flow->failed = 1;
    for (int i = 0; i < 150; i++) MenuStep();
    EXPECT_EQ(manager->action, MENUMANAGER_IDLE) << "open before the 151st step";
    EXPECT_EQ(Game_IsPaused(), 0);
    MenuStep();
    EXPECT_NE(manager->action, MENUMANAGER_IDLE);
    EXPECT_EQ(Game_IsPaused(), 1);
    ASSERT_TRUE(MenuStepsUntil(MENUACTION_INTERACTIVE));
    // Leaving to idle changes nothing while the level is failed.
    const int32_t screen = manager->currentScreenId;
    EXPECT_EQ(MenuManager_Leave(0, MENUMANAGER_IDLE, 901), 1);
    EXPECT_EQ(manager->action, MENUACTION_INTERACTIVE);
    EXPECT_EQ(manager->currentScreenId, screen);
    EXPECT_EQ(manager->inputEnabled, 1);
    // Once the level is no longer failed the menu closes as usual.
    flow->failed = 0;
    EXPECT_EQ(MenuManager_Leave(0, MENUMANAGER_IDLE, 900), 1);
    ASSERT_TRUE(MenuStepsUntil(MENUMANAGER_IDLE));
    MenuStep();
    EXPECT_EQ(Game_IsPaused(), 0);
}

TEST_F(GameScreenTest, TheCameraCriterionCountsAnAreaHoldingTheViewsCamera) {
    const uint32_t bit = GameScreen_GetCameraCriteria();
    ASSERT_NE(bit, 0u);
    EXPECT_EQ(bit & (bit - 1), 0u) << "one bit";
    EXPECT_EQ(uint32_t(Script_EvalIntText("CRITERIA_CAMERA")), bit);
    const Vec3d at = game->view.position;
    struct Case {
        const char* name;
        double below, above;  // the box's corners relative to the camera, on every axis
        int32_t count;
    };
    const Case cases[] = {
        {"around the camera", -1024.0, 1024.0, 1},
        {"the camera on the box's lower corner", 0.0, 2048.0, 1},
        {"beside the camera", 100.0, 2048.0, 0},
        {"below the camera", -4096.0, -1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaActivateCount record{};
        record.boxMin = Vec3d{at.x + c.below, at.y + c.below, at.z + c.below};
        record.boxMax = Vec3d{at.x + c.above, at.y + c.above, at.z + c.above};
        GameScreen_CameraCriteriaTest(nullptr, &record);
        EXPECT_EQ(record.count, c.count);
    }
}

// Last: the flow's main menu would end the level the other cases use.
TEST_F(GameScreenTest, QuitToMainMenuAsksTheFlowForTheMainMenuInSinglePlayer) {
    ASSERT_EQ(Game_IsMultiplayer(), 0);
    MenuManager_TakeRequestedFlowEvent();
    Escape(true);
    MenuStep();
    Escape(false);
    ASSERT_TRUE(MenuStepsUntil(MENUACTION_INTERACTIVE));
    EXPECT_EQ(MenuManager_Leave(0, MENUMANAGER_QUITTOMAINMENU, 900), 1);
    int event = 0;
    for (int i = 0; i < 100 && event == 0; i++) {
        MenuStep();
        event = MenuManager_TakeRequestedFlowEvent();
    }
    EXPECT_EQ(event, FLOW_EVENT_MAINMENU);
    EXPECT_EQ(manager->action, MENUMANAGER_IDLE);
    Flow_SetRequestedEvent(FLOW_EVENT_NONE);
}

}  // namespace
