// The menu manager: screen changes and fades, leaving the menus, keys, the
// Tab focus, the demo timer, the fixed lists and bad input.
#include <gtest/gtest.h>

#include "app/flow.h"
#include "core/input.h"
#include "core/levelid.h"
#include "core/resarchive.h"
#include "core/resource.h"
#include "engine_test.h"
#include "game/gamestate.h"
#include "game/mission.h"
#include "menu_test.h"
#include "menus/menuwindow.h"
#include "render/display.h"
#include "render/screen.h"
#include "script/script_expr.h"

// Runs a script text as the menus' click and escape scripts do.
static void Native(const char* text) { Script_EvalIntText(text); }

class MenuManagerTest : public MenuTest {
protected:
    // Steps while the action stays the same; how many steps it held.
    int StepsIn(int action, int limit = 100) {
        // The manager is fetched anew for each test of the loop, because a step may delete it. A
        // result equal to limit means that the action had not changed by then.
        int n = 0;
        while (n < limit && MenuManager_Get() != nullptr && MenuManager_Get()->action == action) {
            Step();
            n++;
        }
        return n;
    }
};

TEST_F(MenuManagerTest, ShowsTheDefaultScreenAndFadesInEightStepsPlusTwoDrawsWithoutOwnDisplay) {
    MenuManager* m = LoadStandard();
    ASSERT_NE(m, nullptr);
    // The id is set by the load already, but the screen's task is looked up only in the first
    // step, which is why currentScreen is checked after it.
    EXPECT_EQ(m->currentScreenId, 900);
    EXPECT_EQ(m->action, MENUACTION_SHOW);
    Step();
    EXPECT_EQ(m->action, MENUACTION_FADEIN);
    EXPECT_EQ(m->currentScreen, LevelQTaskID_GetTask(900));
    // Fade level 0 to 16 by 2 a step, then two draws before the last level counts.
    EXPECT_EQ(StepsIn(MENUACTION_FADEIN), 8 + 2);
    EXPECT_EQ(m->action, MENUACTION_INTERACTIVE);
    EXPECT_EQ(m->fadeLevel, 16);
    ASSERT_EQ(m->itemCount, 3);
    EXPECT_EQ(m->activeItem, m->items[0]);
    EXPECT_TRUE(m->items[0]->highlighted);
}

TEST_F(MenuManagerTest, PushShowsTheNextScreenAndPopReturns) {
    MenuManager* m = LoadStandard();
    Settle();
    Native("MenuManager_PushScreen(917)");
    // The push takes effect at once on the action and the stack, while the new screen waits until
    // the old one has faded out. The one entry on the stack is 900, the screen to return to.
    EXPECT_EQ(m->action, MENUACTION_FADEOUT);
    EXPECT_EQ(m->stackDepth, 1);
    EXPECT_EQ(StepsIn(MENUACTION_FADEOUT), 8 + 2);
    EXPECT_EQ(m->action, MENUACTION_SHOW);
    // MENUACTION_SHOW lasts a single step: it sets the new screen and goes on to the fade in.
    Step();
    EXPECT_EQ(m->action, MENUACTION_FADEIN);
    EXPECT_EQ(m->currentScreenId, 917);
    EXPECT_EQ(m->currentScreen, LevelQTaskID_GetTask(917));
    Settle();
    EXPECT_EQ(m->action, MENUACTION_INTERACTIVE);
    EXPECT_EQ(m->itemCount, 1);

    Native("MenuManager_PopScreen(0)");
    EXPECT_EQ(m->action, MENUACTION_FADEOUT);
    // nextAction holds what follows the fade out. A pop goes on with MENUACTION_SHOW_NOINIT, where
    // the push above went on with MENUACTION_SHOW.
    EXPECT_EQ(m->nextAction, MENUACTION_SHOW_NOINIT);
    Settle();
    EXPECT_EQ(m->currentScreenId, 900);
    EXPECT_EQ(m->stackDepth, 0);
    EXPECT_EQ(m->itemCount, 3);
}

TEST_F(MenuManagerTest, PopOnAnEmptyStackDoesNothing) {
    MenuManager* m = LoadStandard();
    Settle();
    Native("MenuManager_PopScreen(0)");
    // With no screen to return to, not even a fade out begins.
    EXPECT_EQ(m->action, MENUACTION_INTERACTIVE);
    EXPECT_EQ(m->currentScreenId, 900);
    EXPECT_EQ(m->stackDepth, 0);
}

/*
Leaving with an empty stack to start the game deletes the manager and asks
for the game when the game's mission exists; a mission id that no mission
has is refused with a warning, and the manager shows the screen it was
leaving to, with input enabled again.
*/
TEST_F(MenuManagerTest, LeaveWithAnEmptyStackDeletesTheManagerAndAsksForTheGame) {
    // The mission is defined only if it is not there yet, so an existing mission 77 is used as it
    // is.
    if (Mission_Find(77) == nullptr) {
        Native("DefineMission(77, \"S\", \"P\", \"T\", \"X\", \"Test\", \"\", \"\", \"m\", \"m\", \"m\", \"\", "
               "\"\", \"\")");
    }
    ASSERT_NE(Mission_Find(77), nullptr);
    ASSERT_EQ(Mission_Find(99), nullptr);
    struct Case {
        int mission;
        bool starts;
    } cases[] = {{77, true}, {99, false}};
    int saved = Game_GetMissionID();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        Game_SetMissionID(c.mission);
        // The warnings are counted for each case, so those of an earlier load must not remain in
        // the list.
        tv::CapturedReports().warnings.clear();
        LoadStandard();
        Settle();
        Native("MenuManager_LeaveMenus(900, MENUMANAGER_STARTGAME, 0)");
        // The script only begins the leave. The manager lives on through the fade with its input
        // disabled, and goes in a later step.
        ASSERT_NE(MenuManager_Get(), nullptr);
        EXPECT_FALSE(MenuManager_Get()->inputEnabled);
        // The loop ends in either outcome: the manager is gone, or it is interactive again after
        // the refusal. MenuManager_Exists is asked before the action is read, as there may be no
        // manager left after a step.
        for (int i = 0; i < 40 && MenuManager_Exists() && MenuManager_Get()->action != MENUACTION_INTERACTIVE; i++) {
            Step();
        }
        if (c.starts) {
            EXPECT_FALSE(MenuManager_Exists());
            // The task tree is searched too, so that a manager which is merely no longer
            // registered does not count as deleted.
            EXPECT_EQ(Task_FindChild(parent, MenuManager_GetTypeID()), nullptr);
            EXPECT_EQ(MenuManager_TakeRequestedFlowEvent(), FLOW_EVENT_GAME);
            EXPECT_TRUE(tv::CapturedReports().warnings.empty());
        } else {
            ASSERT_TRUE(MenuManager_Exists());
            EXPECT_EQ(MenuManager_Get()->action, MENUACTION_INTERACTIVE);
            EXPECT_EQ(MenuManager_Get()->currentScreenId, 900);
            EXPECT_TRUE(MenuManager_Get()->inputEnabled);
            EXPECT_EQ(MenuManager_TakeRequestedFlowEvent(), 0);
            ASSERT_EQ(tv::CapturedReports().warnings.size(), 1u);
            EXPECT_NE(tv::CapturedReports().warnings[0].find("the mission ID 99 does not exist."), std::string::npos)
                << tv::CapturedReports().warnings[0];
            // After the refusal the manager is still under parent, so the case deletes it itself;
            // in the other case the leave has done so.
            Task_Delete(reinterpret_cast<QTask*>(MenuManager_Get()));
        }
    }
    Game_SetMissionID(saved);
}

TEST_F(MenuManagerTest, LeaveWithStackedScreensOnlyPops) {
    MenuManager* m = LoadStandard();
    Settle();
    Native("MenuManager_PushScreen(917)");
    Settle();
    Native("MenuManager_PushScreen(919)");
    Settle();
    // 919 is on show, with 900 and 917 stacked below it. The leave takes away one level and brings
    // back 917, so neither its screen 900 nor the start of the game comes into play.
    ASSERT_EQ(m->stackDepth, 2);
    Native("MenuManager_LeaveMenus(900, MENUMANAGER_STARTGAME, 0)");
    // 40 steps are more than the change needs: 10 for the fade out, 1 to show the screen and 10
    // for the fade in make 21. The rest would reveal a leave that goes on after the pop.
    for (int i = 0; i < 40; i++) {
        Step();
    }
    ASSERT_TRUE(MenuManager_Exists());
    EXPECT_EQ(m->stackDepth, 1);
    EXPECT_EQ(m->currentScreenId, 917);
    EXPECT_EQ(MenuManager_TakeRequestedFlowEvent(), 0);
}

TEST_F(MenuManagerTest, QuitDeletesTheManagerAndAsksToQuit) {
    LoadStandard();
    Settle();
    Native("MenuManager_LeaveMenus(900, MENUMANAGER_QUIT, 0)");
    // The step that ends the leave deletes the manager, so the loop asks for it before each
    // further step.
    for (int i = 0; i < 40 && MenuManager_Exists(); i++) {
        Step();
    }
    EXPECT_FALSE(MenuManager_Exists());
    EXPECT_EQ(MenuManager_TakeRequestedFlowEvent(), FLOW_EVENT_QUIT);
}

TEST_F(MenuManagerTest, UpAndDownWrapRoundTheItemList) {
    MenuManager* m = LoadStandard();
    Settle();
    ASSERT_EQ(m->itemCount, 3);
    // From item 0, up wraps to item 2, the last of three; down then wraps back to 0, and a second
    // down moves on to 1. Each key gets a step of its own, so every move can be checked alone.
    Keyboard_PushChar(KEYCHAR_UP);
    Step();
    EXPECT_EQ(m->activeItem, m->items[2]);
    EXPECT_TRUE(m->items[2]->highlighted);
    EXPECT_FALSE(m->items[0]->highlighted);
    Keyboard_PushChar(KEYCHAR_DOWN);
    Step();
    EXPECT_EQ(m->activeItem, m->items[0]);
    Keyboard_PushChar(KEYCHAR_DOWN);
    Step();
    EXPECT_EQ(m->activeItem, m->items[1]);
}

// A selectable frame hands the key code the manager gave it, and its
// highlight, to the windows inside it.
TEST_F(MenuManagerTest, EnterLeftAndRightReachTheActiveItemsWindows) {
    std::string body = "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"0\",\n"
                       "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
                       "    Task_New(-1, \"MenuFrame\", \"\", 100, 100, 200, 30, 0, 1, Task_New(-1, \"MenuWindow\", \"\")),\n"
                       "    Task_New(-1, \"MenuFrame\", \"\", 100, 140, 200, 30, 0, 1, Task_New(-1, \"MenuWindow\", \"\"))));\n";
    MenuManager* m = Load("keys", body);
    Settle();
    // Only the two frames count as items; the windows inside them do not enter the list.
    ASSERT_EQ(m->itemCount, 2);
    MenuWindow* inner = reinterpret_cast<MenuWindow*>(Task_GetFirstChild(&m->items[0]->task));
    MenuWindow* other = reinterpret_cast<MenuWindow*>(Task_GetFirstChild(&m->items[1]->task));
    ASSERT_NE(inner, nullptr);
    const int32_t codes[] = {KEYCHAR_RETURN, KEYCHAR_LEFT, KEYCHAR_RIGHT};
    for (int32_t code : codes) {
        // Item 0 stays active for all three keys, as none of them moves the activation. The window
        // keeps its code after the step, whereas the frame's own is back at 0 once it has been
        // handed on.
        Keyboard_PushChar(code);
        Step();
        EXPECT_EQ(inner->inputCode, code);
        EXPECT_TRUE(inner->highlighted);
        EXPECT_EQ(other->inputCode, 0);
        EXPECT_EQ(m->items[0]->inputCode, 0) << "the frame clears its own code";
    }
}

TEST_F(MenuManagerTest, SuspendStopsRunAndDrawAndResumes) {
    MenuManager* m = LoadStandard();
    Settle();
    MenuManager_Suspend(1);
    EXPECT_EQ(m->action, MENUACTION_SUSPENDED);
    // The key stays in the queue, because a suspended manager does not read the keyboard. The
    // first step after the resume takes it and moves the activation to item 1.
    Keyboard_PushChar(KEYCHAR_DOWN);
    Step();
    EXPECT_EQ(m->activeItem, m->items[0]);
    MenuManager_Suspend(0);
    EXPECT_EQ(m->action, MENUACTION_INTERACTIVE);
    Step();
    EXPECT_EQ(m->activeItem, m->items[1]);
}

TEST_F(MenuManagerTest, EscapeIsSeenWhileInputIsDisabledOtherKeysAreDropped) {
    // The text is the screen's escape script. Its push makes it visible that the script ran: the
    // action and the stack depth change.
    MenuManager* m = LoadStandard("MenuManager_PushScreen(917)");
    Settle();
    m->inputEnabled = 0;
    // Both keys are queued before the one step, so the step must get past the dropped key to reach
    // Escape. Had the down key counted, item 1 would be active.
    Keyboard_PushChar(KEYCHAR_DOWN);
    Keyboard_PushChar(KEYCHAR_ESCAPE);
    Step();
    EXPECT_EQ(m->activeItem, m->items[0]);
    // The screen's escape script ran (and enabled input again).
    EXPECT_EQ(m->action, MENUACTION_FADEOUT);
    EXPECT_EQ(m->stackDepth, 1);
    EXPECT_TRUE(m->inputEnabled);
    EXPECT_FALSE(m->escape);
}

TEST_F(MenuManagerTest, EscapeWithoutAnEscapeScriptOnlyClearsTheFlag) {
    MenuManager* m = LoadStandard();
    Settle();
    Keyboard_PushChar(KEYCHAR_ESCAPE);
    Step();
    // The same key leaves the action alone when there is no script to run. The flag must still be
    // cleared, or the Escape would remain pending for later steps.
    EXPECT_EQ(m->action, MENUACTION_INTERACTIVE);
    EXPECT_FALSE(m->escape);
}

TEST_F(MenuManagerTest, TabWalksTheEditListAndBack) {
    MenuManager* m = LoadStandard();
    Settle();
    ASSERT_EQ(m->itemCount, 3);
    // The edit list is built when a screen is shown. The tab stops are set on a screen already on
    // show, so it has to be shown again before the list holds items 1 and 2.
    m->items[1]->tabStop = 1;
    m->items[2]->tabStop = 1;
    MenuManager_ShowScreen(m, 900, 0);
    ASSERT_EQ(m->editCount, 2);
    MenuWindow* first = m->edits[0];
    MenuWindow* second = m->edits[1];
    // Tab goes from the item list to the first edit, then to the second, then back to the item
    // list. While an edit has the focus no item is active, so the highlight goes from item 0 and
    // returns only at the end.
    Keyboard_PushChar(KEYCHAR_TAB);
    Step();
    EXPECT_EQ(m->activeItem, nullptr);
    EXPECT_FALSE(m->items[0]->highlighted);
    EXPECT_TRUE(first->tabFocus);
    Keyboard_PushChar(KEYCHAR_TAB);
    Step();
    EXPECT_FALSE(first->tabFocus);
    EXPECT_TRUE(second->tabFocus);
    Keyboard_PushChar(KEYCHAR_TAB);
    Step();
    EXPECT_FALSE(second->tabFocus);
    EXPECT_EQ(m->activeItem, m->items[0]);
    EXPECT_TRUE(m->items[0]->highlighted);
}

TEST_F(MenuManagerTest, DemoTimerNeeds3601IdleStepsAndStopsWithAStackedScreen) {
    LoadStandard("", 1);
    Settle();
    // These steps show that the count starts again: without that, 20 + 1 + 3600 = 3621 steps would
    // be past the limit, and the manager would be gone before the check below.
    for (int i = 0; i < 20; i++) {
        Step();
    }
    // A key the menu drops: the step is not idle, and the count starts again.
    Keyboard_PushChar('a');
    Step();
    for (int i = 0; i < 3600; i++) {
        Step();
    }
    ASSERT_TRUE(MenuManager_Exists());
    EXPECT_EQ(MenuManager_TakeRequestedFlowEvent(), 0);
    // The 3601st idle step in a row is the one that deletes the manager and asks for the intro.
    Step();
    EXPECT_FALSE(MenuManager_Exists());
    EXPECT_EQ(MenuManager_TakeRequestedFlowEvent(), FLOW_EVENT_INTRO2);
}

TEST_F(MenuManagerTest, DemoTimerDoesNotRunWithAStackedScreen) {
    LoadStandard("", 1);
    Settle();
    Native("MenuManager_PushScreen(917)");
    Settle();
    // 4000 steps are well past the 3601 that end the menu when nothing is stacked.
    for (int i = 0; i < 4000; i++) {
        Step();
    }
    EXPECT_TRUE(MenuManager_Exists());
    EXPECT_EQ(MenuManager_TakeRequestedFlowEvent(), 0);
}

TEST_F(MenuManagerTest, FlowPushesStackThreeScreens) {
    MenuManager* m = LoadStandard();
    // The pushes come from code, with no step between them, so the stack must take them without
    // waiting for a fade. Each one stacks the screen that was current: 900, 900, then 917, with
    // 924 current.
    MenuManager_Push(900, MENUACTION_SHOW_NOFADE, 0);
    MenuManager_Push(917, MENUACTION_SHOW_NOFADE, 0);
    MenuManager_Push(924, MENUACTION_SHOW_NOFADE, 0);
    EXPECT_EQ(m->stackDepth, 3);
    EXPECT_EQ(m->currentScreenId, 924);
    // 924 names no screen: the manager runs and draws nothing but stays.
    Step();
    EXPECT_EQ(m->currentScreen, nullptr);
    // The pop works from an id that names no screen as well, and returns to 917, the last one
    // stacked.
    Native("MenuManager_PopScreen(0)");
    Settle();
    EXPECT_EQ(m->currentScreenId, 917);
}

TEST_F(MenuManagerTest, PopupShowsOverTheScreenAndCloses) {
    MenuManager* m = LoadStandard();
    Settle();
    Native("MenuManager_ActivatePopupScreen(917)");
    Step();
    // The popup has a pointer of its own beside the current screen. The item list is taken over by
    // the popup, with the single item of 917, and goes back to the three of 900 once it closes.
    EXPECT_EQ(m->popup, LevelQTaskID_GetTask(917));
    EXPECT_EQ(m->action, MENUACTION_POPUP_FADEIN);
    EXPECT_EQ(m->itemCount, 1);
    Settle();
    Native("MenuManager_DeactivatePopuScreen()");
    // The closing takes several steps; the bound of 20 keeps a popup that never closes from
    // hanging the loop.
    for (int i = 0; i < 20 && m->action != MENUACTION_INTERACTIVE; i++) {
        Step();
    }
    EXPECT_EQ(m->popup, nullptr);
    EXPECT_EQ(m->action, MENUACTION_INTERACTIVE);
    EXPECT_EQ(m->itemCount, 3);
}

TEST_F(MenuManagerTest, SetEnabledZeroKeepsTheMenuClosedOneMakesItIdle) {
    MenuManager* m = LoadStandard();
    Settle();
    Native("MenuManager_SetEnabled(0)");
    // The step after each call shows that the state holds: a disabled or idle manager does not go
    // back to showing its screen.
    Step();
    EXPECT_EQ(m->action, MENUACTION_DISABLED);
    Native("MenuManager_SetEnabled(1)");
    Step();
    EXPECT_EQ(m->action, MENUMANAGER_IDLE);
    EXPECT_EQ(MenuManager_IsOpen(), 0);
}

// The fixed lists refuse additions at their bound with one warning each.
TEST_F(MenuManagerTest, FixedListsRefuseAtTheBoundWithOneWarning) {
    std::string frames;
    // 40 frames and, further down, 20 pushes are both more than the lists take, so several
    // additions to a full list are tried and yet only one warning for each list may appear.
    for (int i = 0; i < 40; i++) {
        frames += ",\n    Task_New(-1, \"MenuFrame\", \"\", 10, " + std::to_string(10 + i) + ", 20, 5, 0, 1)";
    }
    std::string body = "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"0\",\n"
                       "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\"" +
                       frames + "));\n";
    MenuManager* m = Load("many", body);
    Settle();
    EXPECT_EQ(m->itemCount, MENUMANAGER_MAX_ITEMS);
    // No step runs between the pushes, so nothing can take a screen off the stack while it fills.
    for (int i = 0; i < 20; i++) {
        MenuManager_PushScreen(m, 900);
    }
    EXPECT_EQ(m->stackDepth, MENUMANAGER_MAX_STACK);
    int itemWarnings = 0, stackWarnings = 0;
    // The warnings are told apart by their text, as the list holds those of both lists together.
    // Each comparison adds 0 or 1.
    for (const std::string& w : tv::CapturedReports().warnings) {
        itemWarnings += w.find("items") != std::string::npos;
        stackWarnings += w.find("stacked screens") != std::string::npos;
    }
    EXPECT_EQ(itemWarnings, 1);
    EXPECT_EQ(stackWarnings, 1);
}

// A menu with a display of its own sets 640 x 480 at 16 bits; the first such
// menu also gives the Screen that mode as its own, and a later one keeps it.
TEST_F(MenuManagerTest, TheFirstMenuWithItsOwnDisplayGivesTheScreenItsMode) {
    if (!tv::MenuDisplayReady()) GTEST_SKIP() << "no display";
    // The load changes the display mode, so the mode and the frequency are kept here and put back
    // at the end.
    const DisplayMode before = *Display_GetMode();
    const int frequency = Flow_GetFrequency();
    const std::string body = "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
                             "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\"));\n";
    const std::string path = tv::WriteMenuScript("own", body);
    // An earlier menu in the same run may have given the Screen its mode already. That mode is
    // kept, so the size and depth can be checked only if none was stored before this load.
    const int storedBefore = Screen_IsModeStored();
    ASSERT_NE(MenuManager_Load(parent, path.c_str(), 1, 1, 0), nullptr);
    EXPECT_EQ(Display_GetMode()->width, 640);
    EXPECT_EQ(Display_GetMode()->height, 480);
    ASSERT_EQ(Screen_IsModeStored(), 1);
    if (!storedBefore) {
        EXPECT_EQ(Screen_GetCurrentMode()->width, 640);
        EXPECT_EQ(Screen_GetCurrentMode()->height, 480);
        EXPECT_EQ(Screen_GetCurrentMode()->bits, 16);
    }
    // The menu goes first, while its own mode is still set; only then are the frequency and the
    // mode put back.
    Task_DeleteChildren(parent);
    Flow_SetFrequency(frequency);
    // Display_SetMode gets a copy, since the saved mode is const.
    DisplayMode restore = before;
    Display_SetMode(&restore);
}

TEST_F(MenuManagerTest, MissingScriptIsFatal) {
    EXPECT_FATAL(MenuManager_Load(parent, "LOCAL:menus/nothere.qsc", 0, 1, 0),
                 "Failed to load menumanager: 'LOCAL:menus/nothere.qsc'");
}

TEST_F(MenuManagerTest, MissingMenuArchiveIsFatal) {
    std::string body = "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/gone.res\", \"900\", \"0\",\n"
                       "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\"));\n";
    std::string path = tv::WriteMenuScript("gone", body);
    EXPECT_FATAL(MenuManager_Load(parent, path.c_str(), 0, 1, 0),
                 "Failed to load resource: 'LOCAL:menusystem/gone.res'");
    // The fatal error leaves the load halfway, so whatever already hangs under parent is removed
    // here.
    Task_DeleteChildren(parent);
}

// The manager frees the archives it loaded when it goes, but an archive it
// found as another archive's member or as a static resource stays with its
// owner: a second menu finds it again.
TEST_F(MenuManagerTest, ArchivesFoundAsMembersOrStaticResourcesOutliveTheManager) {
    // The bytes are static, so they outlive any resource that may still point to them. The size
    // less 1 leaves out the closing zero of the text.
    static const char bytes[] = "held elsewhere";
    const ResArchiveEntry member{"LOCAL:language/GERMAN/missions.res", bytes, sizeof(bytes) - 1, nullptr};
    // The pack has to be written and loaded before the menu, so that the manager finds the German
    // archive as its member instead of loading one itself. The static resource is added early for
    // the same reason.
    ASSERT_EQ(ResArchive_WriteResource("LOCAL:menusystem/pack.res", &member, 1), 1);
    ASSERT_NE(Resource_Load("LOCAL:menusystem/pack.res", nullptr), nullptr);
    ASSERT_NE(Resource_AddStatic("LOCAL:language/USA/missions.res", bytes, sizeof(bytes) - 1), nullptr);
    struct Case {
        const char* name;
        int kind;    // the node's kind while it is there
        bool stays;  // still registered after the manager is deleted
    };
    // The first two are found by the manager and stay; the last two it loads itself and frees when
    // it goes.
    const Case cases[] = {
        {"LOCAL:language/GERMAN/missions.res", RESOURCE_MEMBER, true},
        {"LOCAL:language/USA/missions.res", RESOURCE_STATIC, true},
        {"LOCAL:language/ENGLISH/missions.res", RESOURCE_ARCHIVE, false},
        {"LOCAL:menusystem/missionsprites.res", RESOURCE_ARCHIVE, false},
    };
    // The second round is the real proof: the kept archives must be found again with the same
    // kind, and the freed ones must load anew.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        ASSERT_NE(LoadStandard(), nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ResourceNode* node = nullptr;
            ASSERT_EQ(Resource_Find(c.name, &node), 1);
            EXPECT_EQ(node->kind, c.kind);
        }
        // Deleting the manager's task is what frees its archives, so the lookups that follow see
        // only what has another owner.
        Task_DeleteChildren(parent);
        ASSERT_EQ(MenuManager_Get(), nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Resource_Find(c.name, nullptr), c.stays ? 1 : 0);
        }
    }
    // The test is the owner of these two, and the manager has left them alone, so they are freed
    // here.
    Resource_FreeAny("LOCAL:language/USA/missions.res");
    Resource_Free("LOCAL:menusystem/pack.res");
}

// A bad widget type or parameter is the object file's error, naming the file and line.
TEST_F(MenuManagerTest, BadWidgetsAreObjectFileErrorsWithFileAndLine) {
    // The name serves twice: as the name of the script file that is written, and in the check that
    // the error names that file.
    struct Case {
        const char* name;
        const char* widget;
        const char* message;
    };
    const Case cases[] = {
        {"badtype", "Task_New(-1, \"NoSuchWidget\", \"\", 1)", "QTask type \"NoSuchWidget\" not defined in line 6 of file"},
        {"badvalues", "Task_New(-1, \"MenuFrame\", \"\", 1, 2)", "Too few parameters in line 6 of file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"0\",\n"
                           "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
                           "    " + std::string(c.widget) + "));\n";
        std::string path = tv::WriteMenuScript(c.name, body);
        bool failed = false;
        // The exception is caught by hand because its text is checked for two things, the message
        // and the file name. The failed flag catches a load that raises no error at all.
        try {
            MenuManager_Load(parent, path.c_str(), 0, 1, 0);
        } catch (const tv::FatalCaught& fatal) {
            failed = true;
            EXPECT_NE(fatal.text.find(c.message), std::string::npos) << fatal.text;
            EXPECT_NE(fatal.text.find(std::string(c.name) + ".qsc"), std::string::npos) << fatal.text;
        }
        EXPECT_TRUE(failed);
        // Both cases define screen 900, so the half-built tasks and the ids already defined are
        // cleared before the next load.
        Task_DeleteChildren(parent);
        LevelQTaskID_ClearAllDefined();
    }
}
