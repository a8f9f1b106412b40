// The map computer in this process: the program's own start-up with the
// Level4 switch loads mission 4 (the yard of the sample data); then the
// computer is opened, its pages, tabs, pointer, resources and items are
// checked on that one loaded level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/flow.h"
#include "core/app.h"
#include "core/commandline.h"
#include "core/flowclock.h"
#include "core/input.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "core/random.h"
#include "computer_test.h"
#include "engine_test.h"
#include "environment/rain.h"
#include "game/computer.h"
#include "game/computeritems.h"
#include "game/computermap.h"
#include "game/computerobjectives.h"
#include "game/computersave.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "menus/menuitem.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "render/font.h"
#include "render/mtp.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "sound/sound.h"
#include "world/viewportqtask.h"

namespace {

// The empty subclass gives the suite its name. The helpers below are free functions that reach the
// open computer through the Computer_ and ComputerMenu_ globals, so they work on whichever
// computer is open at the call.
class ComputerTest : public ComputerLevelTest {};

// Opens the computer on a page; a page that built no tab column (none of its
// own yet) gets the column built under it here, as every page builds it.
QTask* ComputerTest_OpenWithTabs(int32_t page) {
    // Computer_New takes no page, so the start page has to be set before the call.
    Computer_SetStartPage(page);
    QTask* computer = Computer_New(LevelQTaskID_GetTask(0));
    ComputerMenu* menu = ComputerMenu_GetCurrent();
    // A second column under a page that already has one would double its tabs, so the column is
    // built only while there is no item holder.
    if (computer != nullptr && menu != nullptr && ComputerMenu_GetItems() == nullptr) {
        QTask* shown = Task_GetFirstChild(&menu->task);
        int32_t first = 0;
        int32_t last = 0;
        // The column hangs under the shown page, or under the menu itself when no page task
        // exists. The page passed is the current one, not the argument, because the computer may
        // open on another page than the one asked for. The two output values are not needed here.
        ComputerMenu_Show(shown != nullptr ? shown : &menu->task, &first, &last, Computer_GetCurrentPage());
    }
    return computer;
}

// The tabs under the item holder: ids in creation order, and their text items.
std::vector<ComputerTextItem*> ComputerTest_Tabs() {
    std::vector<ComputerTextItem*> tabs;
    MenuItemTask* holder = ComputerMenu_GetItems();
    // Without a holder the list is empty, so callers can loop over it unchecked.
    if (holder == nullptr) {
        return tabs;
    }
    for (QTask* child = Task_GetFirstChild(&holder->task); child != nullptr; child = Task_GetNextSibling(child)) {
        // Other kinds of item may hang under the same holder, so the type is checked before the
        // cast. The cast itself needs the task to stand at the very start of ComputerTextItem.
        if (TaskType_IsA(child->type, ComputerTextItem_Type)) {
            tabs.push_back(reinterpret_cast<ComputerTextItem*>(child));
        }
    }
    return tabs;
}

std::vector<int32_t> ComputerTest_TabIds() {
    std::vector<int32_t> ids;
    for (ComputerTextItem* tab : ComputerTest_Tabs()) {
        ids.push_back(tab->item.item.id);
    }
    return ids;
}

// The active tab after the holder's update (a pending item becomes active).
int32_t ComputerTest_ActiveId() {
    MenuItemTask* holder = ComputerMenu_GetItems();
    if (holder != nullptr) {
        // The event goes to the items below the holder and must be sent before the search, or a
        // tab that is still pending would be missed.
        Task_SendEventToChildren(&holder->task, MenuItem_GetUpdateActiveEvent(), nullptr);
    }
    MenuItem* active = holder != nullptr ? MenuItem_FindActive(&holder->task) : nullptr;
    // 0 stands for no holder or no active tab; the tabs in these cases have ids from 1 to 4, so it
    // cannot be mistaken for one.
    return active != nullptr ? active->item.id : 0;
}

TEST_F(ComputerTest, OpeningTheMapHidesTheWorldBehindTheOverlayAndHangsTheCamera225mAboveTheGround) {
    // The rain switch is remembered rather than taken to be on, since closing must bring back the
    // earlier state, whatever it was.
    const int32_t rainBefore = Rain_IsDrawEnabled();
    ASSERT_NE(Open(COMPUTER_PAGE_MAP), nullptr);
    EXPECT_EQ(Computer_GetCurrentPage(), COMPUTER_PAGE_MAP);
    ASSERT_NE(ComputerMap_GetCurrent(), nullptr);
    EXPECT_EQ(ComputerMap_GetCurrent()->parent, &ComputerMenu_GetCurrent()->task);
    EXPECT_EQ(Computer_GetMapOwner(), Player());
    EXPECT_EQ(Rain_IsDrawEnabled(), 0);
    // The computer cleared both switches; the map sets both again, so that the world is drawn from its camera
    // (the renderer walks the world only while the first is set).
    EXPECT_EQ(Viewport()->clear, 1);
    EXPECT_EQ(Viewport()->drawWorld, 1);
    // One menu step runs before the camera and the game's view are read.
    RunMenu();
    Vec3d camera{};
    ComputerMap_GetCameraPosition(&camera);
    // The yard's floor is at z 0 under the player: the camera hangs 225 m (921600 units) above it.
    EXPECT_DOUBLE_EQ(camera.z, 921600.0);
    const QObj* player = reinterpret_cast<const QObj*>(Player());
    // 225 m are 921600 units, so a metre is 4096 units and the tolerance of 1 unit is about a
    // quarter of a millimetre.
    EXPECT_NEAR(camera.x, player->position.x, 1.0);
    EXPECT_NEAR(camera.y, player->position.y, 1.0);
    // The game view shows the map camera.
    EXPECT_EQ(Game_GetCurrentGame()->view.owner, ComputerMap_GetCurrent());
    Computer_Close();
    // Nothing runs between the close and these checks: the computer, its menu and its map must be
    // gone as soon as Computer_Close returns.
    EXPECT_EQ(Computer_GetCurrent(), nullptr);
    EXPECT_EQ(ComputerMenu_GetCurrent(), nullptr);
    EXPECT_EQ(ComputerMap_GetCurrent(), nullptr);
    // After closing, the world must be drawn and the rain switch must stand as before, or the
    // player would return to a changed view.
    EXPECT_EQ(Viewport()->clear, 1);
    EXPECT_EQ(Viewport()->drawWorld, 1);
    EXPECT_EQ(Rain_IsDrawEnabled(), rainBefore);
}

TEST_F(ComputerTest, TheFourZoomLevelsGiveHalfAnglesOf45And15And625And1Degrees) {
    const struct {
        int32_t level;
        double degrees;
    } cases[] = {{0, 45.0}, {1, 15.0}, {2, 6.25}, {3, 1.0}};
    // The map stays open for all four levels, so each level is reached from the view of the one
    // before it.
    ASSERT_NE(Open(COMPUTER_PAGE_MAP), nullptr);
    for (const auto& c : cases) {
        ComputerMap_SetZoomLevel(c.level);
        // Sixty steps give the view time to settle on the new level before it is measured.
        for (int step = 0; step < 60; step++) {
            RunMenu();
        }
        // The view factor is the tangent of the half angle, not the angle: 45 degrees give 1, 15
        // give about 0.268, 6.25 about 0.110 and 1 about 0.0175. The tolerance is relative because
        // a fixed one that suits the first level would be far too loose for the last.
        const double expected = std::tan(c.degrees * 3.14159265358979 / 180.0);
        EXPECT_NEAR(ComputerMap_GetViewFactor(), expected, expected * 1e-4) << "level " << c.level;
        // The game's view must carry the same tangent, so the zoom reaches the picture and not
        // just the map's own state.
        EXPECT_NEAR(Game_GetCurrentGame()->view.fieldOfView, expected, expected * 1e-4) << "level " << c.level;
    }
}

TEST_F(ComputerTest, PageRequestsCloseOnTheShownPageAndOnTheMapKeyWithoutAMap) {
    const struct {
        int32_t mapOn;
        int32_t open;
        int32_t asked;
        int32_t shownAfterOpening;
        // The answer expected from ComputerMenu_RequestPage: true means that the request amounts
        // to closing the computer.
        bool closes;
        // The page left waiting in the menu afterwards, 0 when the request closes the computer or
        // is ignored.
        int32_t requested;
    } cases[] = {
        {1, COMPUTER_PAGE_MAP, COMPUTER_PAGE_MAP, COMPUTER_PAGE_MAP, true, 0},
        {1, COMPUTER_PAGE_MAP, COMPUTER_PAGE_LOG, COMPUTER_PAGE_MAP, false, COMPUTER_PAGE_LOG},
        {1, COMPUTER_PAGE_LOG, COMPUTER_PAGE_LOG, COMPUTER_PAGE_LOG, true, 0},
        {1, COMPUTER_PAGE_HEADQUARTERS, COMPUTER_PAGE_MAP, COMPUTER_PAGE_HEADQUARTERS, false, COMPUTER_PAGE_MAP},
        // Without the map, the map key shows the objectives, and pressed again closes.
        {0, COMPUTER_PAGE_MAP, COMPUTER_PAGE_MAP, COMPUTER_PAGE_OBJECTIVES, true, 0},
        // Without the map, on another page, the map key does nothing.
        {0, COMPUTER_PAGE_LOG, COMPUTER_PAGE_MAP, COMPUTER_PAGE_LOG, false, 0},
    };
    for (const auto& c : cases) {
        // Whether the level has a map decides which page the opening ends on, so it is set before
        // Open.
        Computer_SetMapOn(c.mapOn);
        ASSERT_NE(Open(c.open), nullptr);
        EXPECT_EQ(Computer_GetCurrentPage(), c.shownAfterOpening) << "opened on " << c.open;
        EXPECT_EQ(ComputerMenu_RequestPage(c.asked), c.closes) << "opened on " << c.open << ", asked " << c.asked;
        // A true answer only reports that the computer is to close. The menu still exists at this
        // point, and the case closes it itself below.
        ASSERT_NE(ComputerMenu_GetCurrent(), nullptr);
        EXPECT_EQ(ComputerMenu_GetCurrent()->requestedPage, c.requested) << "opened on " << c.open;
        Computer_Close();
    }
}

TEST_F(ComputerTest, OpeningTheMapAgainAndAgainTakesOneModelSlot) {
    // The model table holds a few hundred slots for a whole level; a player
    // opens the map many times in one.
    Computer_SetMapOn(1);
    ASSERT_NE(Open(COMPUTER_PAGE_MAP), nullptr);
    Computer_Close();
    // The count is taken after the first opening, which may itself add the model. Later openings
    // are measured against it.
    const int32_t taken = MTP_GetVirModelCount();
    int named = 0;
    // The total alone would not show a model entered twice during the first opening, so the slots
    // of that name are counted too.
    for (int32_t i = 0; i < taken; i++) named += std::strcmp(MTP_GetVirModels()[i].name, "mapcomputer") == 0 ? 1 : 0;
    EXPECT_EQ(named, 1);
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(Open(COMPUTER_PAGE_MAP), nullptr);
        Computer_Close();
    }
    // A slot taken per opening would give taken + 3 here.
    EXPECT_EQ(MTP_GetVirModelCount(), taken);
}

TEST_F(ComputerTest, TheTabOfTheShownPageIsLeftOutAndTheTabsStandFromTheColumnFoot) {
    const struct {
        int32_t mode;
        int32_t mapOn;
        int32_t page;
        std::vector<int32_t> tabs;  // creation order: from the foot of the column upwards
    } cases[] = {
        {GAME_GAMEMODE_SINGLEPLAYER, 1, COMPUTER_PAGE_MAP, {4, 2, 3}},
        {GAME_GAMEMODE_SINGLEPLAYER, 1, COMPUTER_PAGE_OBJECTIVES, {4, 1, 3}},
        {GAME_GAMEMODE_SINGLEPLAYER, 1, COMPUTER_PAGE_LOG, {4, 1, 2}},
        {GAME_GAMEMODE_SINGLEPLAYER, 1, COMPUTER_PAGE_HEADQUARTERS, {1, 2, 3}},
        {GAME_GAMEMODE_SINGLEPLAYER, 0, COMPUTER_PAGE_LOG, {4, 2}},
        // In multiplayer there is no HQ tab.
        {GAME_GAMEMODE_MULTIPLAYER, 1, COMPUTER_PAGE_OBJECTIVES, {1, 3}},
        {GAME_GAMEMODE_MULTIPLAYER, 1, COMPUTER_PAGE_MAP, {2, 3}},
    };
    float w = 0.0f;
    float h = 0.0f;
    Computer_GetScreenSize(&w, &h);
    for (const auto& c : cases) {
        // Mode and map switch are both read while the tab column is built, so they must be in
        // place before the computer opens.
        Game_SetMode(c.mode);
        Computer_SetMapOn(c.mapOn);
        ASSERT_NE(ComputerTest_OpenWithTabs(c.page), nullptr);
        EXPECT_EQ(ComputerTest_TabIds(), c.tabs) << "page " << c.page << " mode " << c.mode;
        const std::vector<ComputerTextItem*> tabs = ComputerTest_Tabs();
        for (size_t i = 0; i < tabs.size(); i++) {
            EXPECT_FLOAT_EQ(tabs[i]->x, 0.15625f * w);
            // On a 640 x 480 screen the column stands at x 100 and the first tab at y 364, each
            // further tab 16 higher: 348, then 332. Both are fractions of the screen, so the check
            // holds at other sizes.
            EXPECT_NEAR(tabs[i]->y, (0.7583333f - 0.033333335f * float(i)) * h, 0.01f) << "tab " << i;
        }
        // The topmost tab is the active one.
        if (!tabs.empty()) {
            // Tabs are created from the foot upwards, so the last in the list is the topmost.
            EXPECT_EQ(ComputerTest_ActiveId(), tabs.back()->item.item.id);
        }
        Computer_Close();
    }
}

TEST_F(ComputerTest, InMultiplayerTheHqChannelDoesNotStartOnTheHqPage) {
    Game_SetMode(GAME_GAMEMODE_MULTIPLAYER);
    ASSERT_NE(Open(COMPUTER_PAGE_HEADQUARTERS), nullptr);
    EXPECT_NE(Computer_GetCurrentPage(), COMPUTER_PAGE_HEADQUARTERS);
    // The page number alone could be right while the page was still built, so the menu is also
    // searched for the save menu's task.
    EXPECT_EQ(Task_FindChild(&ComputerMenu_GetCurrent()->task, ComputerSaveMenu_Type), nullptr);
    Computer_Close();
    // The same call in single player does end on the headquarters page, which shows that the mode
    // makes the difference.
    Game_SetMode(GAME_GAMEMODE_SINGLEPLAYER);
    ASSERT_NE(Open(COMPUTER_PAGE_HEADQUARTERS), nullptr);
    EXPECT_EQ(Computer_GetCurrentPage(), COMPUTER_PAGE_HEADQUARTERS);
}

TEST_F(ComputerTest, TheArrowKeysCycleTheTabsAndFindNoTabWhileTheMapIsDragged) {
    ASSERT_NE(ComputerTest_OpenWithTabs(COMPUTER_PAGE_OBJECTIVES), nullptr);
    MenuItemTask* holder = ComputerMenu_GetItems();
    ASSERT_NE(holder, nullptr);
    // Tabs 4, 1, 3 from the foot up; 3 is active; down walks 1, 4 and round to 3 again.
    ASSERT_EQ(ComputerTest_ActiveId(), 3);
    // Down goes towards the foot, that is backwards through the creation order 4, 1, 3: from 3 to
    // 1, to 4, round to 3, and to 1 again.
    const int32_t downwards[] = {1, 4, 3, 1};
    for (int32_t expected : downwards) {
        ASSERT_EQ(MenuItem_Move(MENUITEM_DOWN, &holder->task), 1);
        EXPECT_EQ(ComputerTest_ActiveId(), expected);
    }
    // The walk down ended on 1, so up gives 3 first, then wraps from the top to 4 at the foot,
    // then 1.
    const int32_t upwards[] = {3, 4, 1};
    for (int32_t expected : upwards) {
        ASSERT_EQ(MenuItem_Move(MENUITEM_UP, &holder->task), 1);
        EXPECT_EQ(ComputerTest_ActiveId(), expected);
    }
    // While dragging every tab disables itself when it hears the activation.
    ComputerMenu_SetDragging(1);
    // The tabs change their state on hearing an activation, so the drag flag has no effect on them
    // until one is sent. Tab 1 is named, yet all of them must end disabled.
    MenuItem_Activate(&holder->task, 1);
    for (ComputerTextItem* tab : ComputerTest_Tabs()) {
        EXPECT_EQ(tab->item.item.disabled, 1) << "tab " << tab->item.item.id;
        EXPECT_EQ(tab->item.item.active, 0) << "tab " << tab->item.item.id;
    }
    // An arrow from a tab still marked active finds only disabled tabs round
    // the ring: the move ends without a tab.
    MenuItem* three = MenuItem_FindById(&holder->task, 3);
    ASSERT_NE(three, nullptr);
    // The activation left no tab active, so one is marked by hand to give the move a starting
    // point.
    three->item.active = 1;
    // With every tab disabled the search must stop after one round and return 0; a search that
    // went on until it found an enabled tab would never end.
    EXPECT_EQ(MenuItem_Move(MENUITEM_DOWN, &holder->task), 0);
    EXPECT_EQ(MenuItem_Move(MENUITEM_UP, &holder->task), 0);
    // The menu's own arrow handling returns as well.
    Keyboard_Get()->current[0xD0] = 0x80;
    RunMenu();
    // The keyboard state and the drag flag are global and outlive this case, so both are put back
    // for the cases that follow.
    Keyboard_Get()->current[0xD0] = 0;
    ComputerMenu_SetDragging(0);
}

TEST_F(ComputerTest, SelectOnATabShowsItsPageAtTheMenusNextStep) {
    ASSERT_NE(ComputerTest_OpenWithTabs(COMPUTER_PAGE_OBJECTIVES), nullptr);
    // A tab's id is the number of the page it opens, so the page constant finds the tab.
    MenuItem* log = MenuItem_FindById(&ComputerMenu_GetItems()->task, COMPUTER_PAGE_LOG);
    ASSERT_NE(log, nullptr);
    ComputerMenu_GetCurrent()->pressed = COMPUTER_BUTTON_SELECT;
    const MenuActivation record{COMPUTER_PAGE_LOG, 0, 0, 0, 0, int32_t(COMPUTER_BUTTON_SELECT),
                                int32_t(COMPUTER_BUTTON_SELECT)};
    // The handler is called directly with a hand-made activation record, so the outcome does not
    // depend on pointer position or hitboxes.
    ComputerMenu_OnTabItem(log, &record);
    EXPECT_EQ(ComputerMenu_GetCurrent()->requestedPage, COMPUTER_PAGE_LOG);
    // The computer already names the new page, while the menu only holds a request for it; the
    // page itself is exchanged in the step below.
    EXPECT_EQ(Computer_GetPage(Computer_GetCurrent()), COMPUTER_PAGE_LOG);
    RunMenu();
    EXPECT_EQ(Computer_GetCurrentPage(), COMPUTER_PAGE_LOG);
    // The request is used up by the step. Left standing, it would ask for the page again at the
    // next one.
    EXPECT_EQ(ComputerMenu_GetCurrent()->requestedPage, 0);
    EXPECT_NE(Task_FindChild(&ComputerMenu_GetCurrent()->task, ComputerLog_Type), nullptr);
    // The old page's task must be gone, or two pages would run and draw under one menu.
    EXPECT_EQ(Task_FindChild(&ComputerMenu_GetCurrent()->task, ComputerObjectives_Type), nullptr);
}

TEST_F(ComputerTest, ThePointerStaysInsideItsRectangleWhateverTheScreenSize) {
    const struct {
        // Screen size and pointer before the clamp; ex and ey below are the pointer after it.
        float w, h, x, y;
        float ex, ey;
    } cases[] = {
        {640.0f, 480.0f, 0.0f, 0.0f, 80.0f, 40.0f},
        {640.0f, 480.0f, 1000.0f, 1000.0f, 570.0f, 380.0f},
        {1024.0f, 768.0f, -5.0f, 700.0f, 128.0f, 608.0f},
        {1024.0f, 768.0f, 500.0f, 300.0f, 500.0f, 300.0f},
        {1920.0f, 1080.0f, 1919.0f, 1.0f, 1710.0f, 90.0f},
    };
    for (const auto& c : cases) {
        float x = c.x;
        float y = c.y;
        // The limits are fractions of the screen: an eighth of the width at the left, 0.109375 at
        // the right, a twelfth of the height at the top and 0.20833 at the bottom. For 640 x 480
        // that gives x from 80 to 570 and y from 40 to 380. A point inside is left as it is, as
        // 500, 300 at 1024 x 768 shows.
        ComputerMenu_ClampCursor(&x, &y, c.w, c.h);
        EXPECT_NEAR(x, c.ex, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(y, c.ey, 0.01f) << c.w << "x" << c.h;
    }
    // Through the menu: a huge mouse motion of the owner ends on the rectangle's corner.
    ASSERT_NE(Open(COMPUTER_PAGE_LOG), nullptr);
    Human* owner = reinterpret_cast<Human*>(Player());
    float w = 0.0f;
    float h = 0.0f;
    Computer_GetScreenSize(&w, &h);
    // The menu moves its pointer by the owner's first two channels. A value of 1000 goes past the
    // limits from wherever the pointer stands.
    owner->avChannel[0] = 1000.0f;
    owner->avChannel[1] = 1000.0f;
    RunMenu();
    float x = 0.0f;
    float y = 0.0f;
    ComputerMenu_GetCursor(&x, &y);
    EXPECT_FLOAT_EQ(x, w - 0.109375f * w);
    // Either limit is accepted for y, since this case does not fix which way a positive vertical
    // motion runs.
    EXPECT_TRUE(y == 0.083333336f * h || y == h - 0.20833333f * h) << y;
    owner->avChannel[0] = -1000.0f;
    owner->avChannel[1] = -1000.0f;
    RunMenu();
    ComputerMenu_GetCursor(&x, &y);
    EXPECT_FLOAT_EQ(x, 0.125f * w);
    // The player outlives the computer, so motion left in the channels would push the pointer in
    // later cases.
    owner->avChannel[0] = 0.0f;
    owner->avChannel[1] = 0.0f;
}

TEST_F(ComputerTest, AnUnknownPageIsFatal) {
    ASSERT_NE(Open(COMPUTER_PAGE_LOG), nullptr);
    tv::InstallCaptureHandlers();
    // The pages in use are numbered 1 to 4, so 5 is the first number past them, and 0 is the
    // menu's value for no request.
    EXPECT_FATAL(ComputerMenu_ShowPage(5), "No New function for menu!!");
    EXPECT_FATAL(ComputerMenu_ShowPage(0), "No New function for menu!!");
}

// The level's fonts are loaded once per level; a case that loads the
// computer's resources again holds them meanwhile so that the release of
// the free step does not drop them.
struct ComputerTestFontHold {
    // One reference of this object's own for each font, null where the resources had none at
    // construction. It must be created before the resources are freed or loaded again, and must
    // live until they are loaded once more.
    Sprite* fonts[COMPUTER_FONTS] = {};
    ComputerTestFontHold() {
        for (int i = 0; i < COMPUTER_FONTS; i++) {
            // A font is taken only if the resources hold it now, so the hold never brings in a
            // font that was not loaded. Index 0 belongs to font1.fnt, hence i + 1.
            fonts[i] = ComputerMenu_GetResources()->fonts[i] != nullptr
                           ? Font_Get(("LOCAL:common/fonts/font" + std::to_string(i + 1) + ".fnt").c_str())
                           : nullptr;
        }
    }
    ~ComputerTestFontHold() {
        for (Sprite* font : fonts) {
            // Gives back exactly the references taken in the constructor; those of the resources
            // are not touched.
            if (font != nullptr) Font_Release(font);
        }
    }
};

TEST_F(ComputerTest, MissionSeventeenHasTheBrokenOverlayAndOthersTheWholeOne) {
    ComputerTestFontHold hold;
    const struct {
        int mission;
        const char* overlay;
        // Mission 16 stands beside 17 so that a test for a range of missions instead of the one
        // number would be noticed.
        int32_t broken;
    } cases[] = {{17, "COMPUTER:overlay_broken.spr", 1}, {4, "COMPUTER:overlay.spr", 0}, {16, "COMPUTER:overlay.spr", 0}};
    const int before = Game_GetMissionID();
    tv::InstallCaptureHandlers();
    for (const auto& c : cases) {
        // Only the mission number changes, the loaded level stays. The number must be set before
        // the load, which picks the overlay by it.
        Game_SetMissionID(c.mission);
        try {
            ComputerMenu_LoadResources();
        } catch (const tv::FatalCaught& f) {
            // With the capture handlers installed a fatal error arrives as an exception, so a
            // failed load is reported with its text instead of ending the whole program.
            FAIL() << f.text;
        }
        const ComputerResources* r = ComputerMenu_GetResources();
        ASSERT_NE(r->overlayName, nullptr);
        EXPECT_STREQ(r->overlayName, c.overlay) << "mission " << c.mission;
        EXPECT_NE(r->overlay, nullptr) << "mission " << c.mission;
        EXPECT_EQ(r->broken, c.broken) << "mission " << c.mission;
    }
    Game_SetMissionID(before);
    // The resources still belong to the last mission of the table, so they are loaded again under
    // the restored number for the checks below and the cases after.
    ComputerMenu_LoadResources();
    // Every sprite of the record is in the sample archive.
    const ComputerResources* r = ComputerMenu_GetResources();
    for (int i = 0; i < COMPUTER_HILIGHT_SPRITES; i++) {
        EXPECT_NE(r->hilight[i], nullptr) << COMPUTER_HILIGHT_NAMES[i];
    }
    for (const Sprite* s : {r->battery, r->glow, r->pointer, r->pointerHand, r->objective[0], r->objective[1], r->hud[0],
                            r->hud[1], r->compass, r->arrow[3][2], r->arrowUp[0], r->arrowDown[2], r->plus[1],
                            r->minus[1], r->sphere[2]}) {
        EXPECT_NE(s, nullptr);
    }
    for (int i = 0; i < COMPUTER_FONTS; i++) {
        EXPECT_NE(r->fonts[i], nullptr) << "font" << i + 1;
    }
}

TEST_F(ComputerTest, AMissingComputerArchiveIsFatalWithItsName) {
    ComputerTestFontHold hold;
    // Resources already in memory would hide the missing archive, so they are freed first.
    ComputerMenu_FreeResources();
    const std::filesystem::path link = *tv::g_programSessionDir / "computer";
    const std::filesystem::path aside = *tv::g_programSessionDir / "computer.aside";
    // Moving the folder entry aside makes the COMPUTER: path lead nowhere without touching the
    // archive itself.
    std::filesystem::rename(link, aside);
    tv::InstallCaptureHandlers();
    EXPECT_FATAL(ComputerMenu_LoadResources(), "Failed to load resource: 'COMPUTER:computer.res'");
    // The entry must be back before the next load, which would otherwise be fatal again and leave
    // later cases without resources.
    std::filesystem::rename(aside, link);
    ComputerMenu_LoadResources();
    EXPECT_NE(ComputerMenu_GetResources()->overlay, nullptr);
}

TEST_F(ComputerTest, TheGlowFlickersFromTheComputersOwnRandomNumbers) {
    ASSERT_NE(Open(COMPUTER_PAGE_LOG), nullptr);
    // Both states are copied by value, since the pointers lead to the live generators that the
    // frames may advance.
    const RandomState game = *Game_GetLevelRandom();
    const RandomState own = *Computer_GetDrawRandom();
    // Frames without a simulation step (the flow's clock stands still): the menu draws.
    for (int frame = 0; frame < 3; frame++) {
        App_RunFrame();
    }
    // Drawing must not use up the level's random numbers: the simulation would then depend on how
    // many frames happened to be drawn between two steps.
    EXPECT_EQ(std::memcmp(&game, Game_GetLevelRandom(), sizeof(RandomState)), 0);
    // The computer's own generator must have moved, or the check above would also pass with a glow
    // that never flickers.
    EXPECT_NE(std::memcmp(&own, Computer_GetDrawRandom(), sizeof(RandomState)), 0);
}

TEST_F(ComputerTest, ItemsMeasureTheirTextAndAButtonWithoutTextIsItsSprite) {
    ASSERT_NE(ComputerTest_OpenWithTabs(COMPUTER_PAGE_LOG), nullptr);
    MenuItemTask* holder = ComputerMenu_GetItems();
    ASSERT_NE(holder, nullptr);
    const ComputerResources* r = ComputerMenu_GetResources();
    Sprite* font = r->fonts[2];
    ASSERT_NE(font, nullptr);
    ComputerTextItem* text = ComputerTextItem_New(&holder->task, 40, 0, 0, 0, 0, 0, 100.0f, 120.0f, font, "OBJECTIVES",
                                                  1, 2, nullptr);
    ASSERT_NE(text->text, nullptr);
    // The item takes its size from the text object, and the hitbox below takes it from the item,
    // so the area under the pointer fits the words shown.
    EXPECT_FLOAT_EQ(text->width, float(TextObj_GetWidth(text->text)));
    EXPECT_FLOAT_EQ(text->height, float(TextObj_GetHeight(text->text)));
    EXPECT_GT(text->width, 0.0f);
    EXPECT_FLOAT_EQ(text->hitbox.x, 100.0f);
    EXPECT_FLOAT_EQ(text->hitbox.y, 120.0f);
    EXPECT_FLOAT_EQ(text->hitbox.width, text->width);
    // The hitbox leads back to its item's task, which ties a hit by the pointer to the item.
    EXPECT_EQ(text->hitbox.item, &text->item.task);
    EXPECT_NE(text->text->flags & COMPUTERITEM_TEXT_FLAG, 0u);
    EXPECT_FLOAT_EQ(text->text->depth, COMPUTER_DEPTH_ITEMS);

    const Sprite* arrow = r->arrow[0][0];
    ASSERT_NE(arrow, nullptr);
    ComputerButtonItem* bare = ComputerButtonItem_New(&holder->task, 41, 0, 0, 0, 0, 0, 200.0f, 50.0f, 0, font, "",
                                                      r->arrow[0][0], r->arrow[0][1], r->arrow[0][2], nullptr);
    EXPECT_EQ(bare->text, nullptr);
    // With no text object, the first frame of the sprite alone sets the size of the hitbox.
    EXPECT_FLOAT_EQ(bare->hitbox.width, float(arrow->frames[0].width));
    EXPECT_FLOAT_EQ(bare->hitbox.height, float(arrow->frames[0].height));
    ComputerButtonItem* labelled = ComputerButtonItem_New(&holder->task, 42, 0, 0, 0, 0, 0, 200.0f, 80.0f, 0, font,
                                                          "UP", r->arrow[0][0], r->arrow[0][1], r->arrow[0][2], nullptr);
    ASSERT_NE(labelled->text, nullptr);
    // The label begins where the sprite ends, and the hitbox checked next spans both, so a click
    // on the words counts as one on the button.
    EXPECT_FLOAT_EQ(labelled->text->x, 200.0f + float(arrow->frames[0].width));
    EXPECT_FLOAT_EQ(labelled->hitbox.width, float(arrow->frames[0].width + TextObj_GetWidth(labelled->text)));
    // Hitbox and label keep positions of their own. A move has to carry both along, or the button
    // would be drawn in one place and hit in another.
    ComputerButtonItem_SetPosition(labelled, 300.0f, 90.0f);
    EXPECT_FLOAT_EQ(labelled->hitbox.x, 300.0f);
    EXPECT_FLOAT_EQ(labelled->hitbox.y, 90.0f);
    EXPECT_FLOAT_EQ(labelled->text->x, 300.0f + float(arrow->frames[0].width));

    // A disabled item under the pointer never becomes active.
    ComputerTextItem* disabled = ComputerTextItem_New(&holder->task, 43, 0, 0, 0, 0, 1, 400.0f, 300.0f, font, "LOCKED",
                                                      1, 2, nullptr);
    // The item's corner is at 400, 300, so this point lies 5 to the right and 2 below, inside it,
    // with no button pressed.
    MenuItemInput input{405, 302, 0};
    MenuItemTask_SendInput(holder, &input);
    Task_SendEventNoArg(&holder->task, QTASK_EVENT_RUN);
    // The pointer moves by one pixel and now presses select, so the item is tried by motion and by
    // a press.
    input = MenuItemInput{406, 303, int32_t(COMPUTER_BUTTON_SELECT)};
    MenuItemTask_SendInput(holder, &input);
    Task_SendEventNoArg(&holder->task, QTASK_EVENT_RUN);
    // A second run leaves time for an activation that is only pending after the first, so a late
    // one would be seen too.
    Task_SendEventNoArg(&holder->task, QTASK_EVENT_RUN);
    EXPECT_EQ(disabled->item.item.active, 0);
}

}  // namespace
