// The map computer on the sample missions: mission 9 (mission 4's yard with
// two plan pictures) shows the plans on page 1 in place of the map; on
// mission 4 the remote mine the player lays is set off by a click on the
// map, and the HQ page's upload writes a save slot that loads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "computer_test.h"
#include "core/file.h"
#include "core/input.h"
#include "core/levelid.h"
#include "game/computer.h"
#include "game/computermap.h"
#include "game/computerobjectives.h"
#include "game/computersave.h"
#include "game/savegame.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanplayernet.h"
#include "menus/menuitem.h"
#include "tga_shot.h"
#include "tool_run.h"
#include "weapons/bomb.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "sample_links.h"

namespace {

constexpr double COMPUTERSAMPLE_METRE = 4096.0;
constexpr int COMPUTERSAMPLE_KEY_RETURN = 0x1C;  // the Return key's scan code

// --- Mission 9: the plans ---------------------------------------------------------------------

class ComputerPlanLevelTest : public ComputerLevelTest {
protected:
    static void SetUpTestSuite() { StartMission("quiet Window WinInput Level9"); }
    static ComputerPlanMenu* PlanMenu() {
        ComputerMenu* menu = ComputerMenu_GetCurrent();
        return menu != nullptr
                   ? reinterpret_cast<ComputerPlanMenu*>(Task_FindChild(&menu->task, ComputerPlanMenu_Type))
                   : nullptr;
    }
    // Select held on an arrow button (5 previous, 6 next) for one run of the menu, then let go.
    static void PressArrow(int32_t id) {
        MenuItemTask* holder = ComputerMenu_GetItems();
        ASSERT_NE(holder, nullptr);
        MenuItem* button = MenuItem_FindById(&holder->task, id);
        ASSERT_NE(button, nullptr) << id;
        const MenuActivation held{id, 0, 0, 0, 0, int32_t(COMPUTER_BUTTON_SELECT), int32_t(COMPUTER_BUTTON_SELECT)};
        button->item.callback(button, &held);
        const MenuActivation released{id, 0, 0, 0, 0, 0, 0};
        button->item.callback(button, &released);
    }
};

TEST_F(ComputerPlanLevelTest, PageOneShowsTheTwoPlansInPlaceOfTheMapAndTheArrowsTurnThem) {
    ASSERT_EQ(Game_GetMissionID(), 9);
    ASSERT_EQ(ComputerPlan_GetCount(), 2);
    for (int32_t i = 0; i < 2; i++) {
        const ComputerPlan* plan = reinterpret_cast<const ComputerPlan*>(ComputerPlan_Get(i));
        ASSERT_NE(plan, nullptr);
        EXPECT_NE(plan->picture, nullptr) << plan->fileName;
    }
    ASSERT_NE(Open(COMPUTER_PAGE_MAP), nullptr);
    EXPECT_EQ(Computer_GetCurrentPage(), COMPUTER_PAGE_MAP);
    ComputerPlanMenu* plans = PlanMenu();
    ASSERT_NE(plans, nullptr);
    EXPECT_EQ(Task_FindChild(&ComputerMenu_GetCurrent()->task, ComputerMap_Type), nullptr);
    EXPECT_EQ(ComputerMap_GetCurrent(), nullptr);
    EXPECT_EQ(ComputerMap_DrawingMapView, 0);
    EXPECT_EQ(plans->index, 0);
    // The page runs and draws in the program's own steps.
    ComputerTest_Step();
    ASSERT_EQ(PlanMenu(), plans);
    const struct {
        int32_t button, index;
    } presses[] = {{6, 1}, {6, 1}, {5, 0}, {5, 0}, {6, 1}};
    for (const auto& p : presses) {
        PressArrow(p.button);
        EXPECT_EQ(plans->index, p.index) << "button " << p.button;
    }
    // The map key on the plans closes the computer, as on the map.
    EXPECT_TRUE(ComputerMenu_RequestPage(COMPUTER_PAGE_MAP));
}

// --- Mission 4: the remote mine and the HQ page -----------------------------------------------

class ComputerSampleTest : public ComputerLevelTest {
protected:
    static HumanPlayer* Player4() {
        QTask* task = LevelQTaskID_GetTask(0);
        return task != nullptr && HumanPlayer_IsHumanPlayer(task) ? reinterpret_cast<HumanPlayer*>(task) : nullptr;
    }
};

/*
The player of mission 4 carries the remote mine layer: laid with its own
weapon definition on the yard 3 m north of the player, the mine is a remote
one and waits; the map over it, a left click at the pointer (the middle of
the screen) arms it with 9 steps to go.
*/
TEST_F(ComputerSampleTest, TheRemoteMineThePlayerLaysIsSetOffByAClickOnTheMap) {
    HumanPlayer* player = Player4();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->human.pWeaponHandler, nullptr);
    EXPECT_NE(WeaponHandler_CanUseWeapon("WEAPON_ID_REMOTEMINE", player->human.pWeaponHandler), 0);
    WeaponType* weapon = WeaponType_GetFromIDText("WEAPON_ID_REMOTEMINE");
    ASSERT_NE(weapon, nullptr);
    QTask* layer = WeaponType_GetSlotObject(weapon, 0);
    ASSERT_NE(layer, nullptr);

    const Vec3d at = reinterpret_cast<const QObj*>(&player->human)->position;
    const Vec3d spot{at.x, at.y + 3.0 * COMPUTERSAMPLE_METRE, 0.0};
    const int32_t before = Mine_GetList() != nullptr ? Mine_GetList()->count : 0;
    WeaponFireRequest request{};
    request.handler = player->human.pWeaponHandler;
    request.user = reinterpret_cast<QTask*>(&player->human);
    request.holder = request.user;
    request.position[0] = spot.x;
    request.position[1] = spot.y;
    request.position[2] = 0.5 * COMPUTERSAMPLE_METRE;  // half a metre above the slabs' top
    Matrix_FromDirection(Vec3{0.0f, 0.0f, -1.0f}, &request.orientation);
    request.weapon = weapon;
    Task_SendEvent(layer, WeaponFire_Event, &request);
    ASSERT_EQ(request.roundsUsed, 1) << "no mine was laid";
    ASSERT_EQ(Mine_GetList()->count, before + 1);
    QTask* laid = Mine_GetList()->items[before];
    Mine* mine = Mine_FromTask(laid);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->isRemoteMine, 1);
    EXPECT_EQ(mine->isArmed, 0);
    EXPECT_NEAR(reinterpret_cast<const QObj*>(laid)->position.z, 0.0, 1.0) << "on the slabs' top";

    ASSERT_NE(Open(COMPUTER_PAGE_MAP), nullptr);
    // The map's first step in the game; then the pointer is off the tabs.
    ComputerTest_Step();
    ClearTabs();
    ComputerMap_SetZoomLevel(0);
    ComputerMap* map = reinterpret_cast<ComputerMap*>(ComputerMap_GetCurrent());
    ASSERT_NE(map, nullptr);
    map->viewFactor = 1.0f;
    const Vec3d camera{spot.x, spot.y, 921600.0};
    ComputerMap_SetCameraPosition(&camera);
    ClickMiddle();
    EXPECT_EQ(mine->isArmed, 1);
    EXPECT_EQ(mine->nTimeBeforeExplode, 9);
    Computer_Close();
    Mine_DeleteAll();
}

/*
The HQ page with the player as the map's owner: select on the upload
choice starts uploading into the first free slot at once; nothing is saved
during the 100 steps of the upload nor the 30 of the pause after it; then
the player's request writes the slot file, which reads back as mission 4's
save and loads.
*/
TEST_F(ComputerSampleTest, TheHqUploadWritesTheSlotFileWhichLoadsBack) {
    HumanPlayer* player = Player4();
    ASSERT_NE(player, nullptr);
    char slot[SAVEGAME_NAME_MAX];
    SaveGame_ActiveSlotName(slot, sizeof(slot), 4, 0);
    // The player's folder of the session is its game folder.
    ASSERT_EQ(std::string(slot).rfind(FILE_PLAYER_ALIAS, 0), 0u) << slot;
    const char* name = slot + std::strlen(FILE_PLAYER_ALIAS);
    ASSERT_FALSE(std::filesystem::exists(name)) << name;
    const int32_t savesUsed = player->nSavesUsed;
    ASSERT_TRUE(HumanPlayer_CanSaveGame(player));

    ASSERT_NE(Open(COMPUTER_PAGE_HEADQUARTERS), nullptr);
    ComputerSaveMenu* page = ComputerSaveMenu_GetCurrent();
    ASSERT_NE(page, nullptr);
    ComputerTest_Step();
    ASSERT_EQ(ComputerSaveMenu_GetCurrent(), page);
    ASSERT_EQ(page->state, COMPUTERSAVE_STATE_MAIN);
    MenuItemTask* holder = ComputerMenu_GetItems();
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(MenuItem_FindById(&holder->task, COMPUTERSAVE_ITEM_DOWNLOAD), nullptr);
    ASSERT_NE(MenuItem_FindById(&holder->task, COMPUTERSAVE_ITEM_UPLOAD), nullptr);

    // Return newly pressed on the upload choice, which the page made active.
    Keyboard_Get()->current[COMPUTERSAMPLE_KEY_RETURN] = 0x80;
    Keyboard_Get()->previous[COMPUTERSAMPLE_KEY_RETURN] = 0;
    RunMenu();
    Keyboard_Get()->current[COMPUTERSAMPLE_KEY_RETURN] = 0;
    EXPECT_EQ(page->selectedSlot, 0);
    EXPECT_EQ(page->requestedState, COMPUTERSAVE_STATE_UPLOADING);

    int32_t uploading = 0;
    for (int step = 0; step < 200 && Computer_GetCurrent() != nullptr && !std::filesystem::exists(name); step++) {
        ComputerTest_Step();
        if (ComputerSaveMenu_GetCurrent() == page && page->state == COMPUTERSAVE_STATE_UPLOADING) {
            uploading++;
        }
        if (!std::filesystem::exists(name)) {
            EXPECT_EQ(player->saveRequest, 0) << "asked to save in step " << step;
        }
    }
    ComputerTest_Step();
    EXPECT_EQ(uploading, 100);
    ASSERT_TRUE(std::filesystem::exists(name)) << "the slot file did not appear";
    EXPECT_EQ(player->nSavesUsed, savesUsed + 1);
    EXPECT_EQ(player->newestSaveSlot, 1);
    SaveGameInfoRecord record;
    ASSERT_EQ(SaveGameInfo_Read(&record, name, 1, nullptr), 1);
    EXPECT_EQ(record.missionID, 4);
    Computer_Close();
    EXPECT_TRUE(ComputerSaveMenu_SlotUsed(0));
    ASSERT_EQ(Game_LoadFromSlot(0), 1);
    EXPECT_EQ(Game_GetMissionID(), 4);
    ASSERT_NE(Player4(), nullptr);
    std::filesystem::remove(name);
}

// --- Missions 9 and 4 in the real program ---------------------------------------------------

class ComputerSamplePlayTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::LinkSampleData(".");
    }
};

/*
The map key at step 30 of mission 9 opens the computer on its plans: the
frame shows the yard plan stretched over the screen (its 320 x 240
points become 3.2 screen pixels each on the 1024 x 768 display): its dark
blue ground west of the yard, a glass wall and the green square of the
player's start.
*/
TEST_F(ComputerSamplePlayTest, TheMapKeyShowsTheYardPlan) {
    const tv::ToolRun run = tv::RunTool("play Level9 --steps 45 --key 30:M --shot 45:plan.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.out.find("shot 45 plan.tga 1024 768"), std::string::npos) << run.out;
    tv::TgaShot shot;
    ASSERT_TRUE(shot.Read("plan.tga"));
    const struct {
        const char* what;
        double px, py;  // the picture's 320 x 240 points
        int r, g, b;
    } probes[] = {
        {"ground west of the yard", 70.0, 40.0, 14, 26, 58},
        {"the west glass wall", 137.0, 70.5, 200, 220, 255},
        {"the player's start", 197.5, 138.5, 40, 220, 80},
    };
    for (const auto& p : probes) {
        const int x = int(p.px * 1024.0 / 320.0);
        const int y = int(p.py * 768.0 / 240.0);
        EXPECT_NEAR(shot.Channel(x, y, 0), p.r, 16) << p.what;
        EXPECT_NEAR(shot.Channel(x, y, 1), p.g, 16) << p.what;
        EXPECT_NEAR(shot.Channel(x, y, 2), p.b, 16) << p.what;
    }
}

/*
Mission 4 in the real program: the HQ key (I) at step 30 opens the HQ page,
Return at step 35 chooses the upload; after the 100-step upload and the
30-step pause the player's request writes slot 0 of mission 4
("savegames/PROFILE-DIFFICULTY-4-0.varnex2save") and closes the computer;
the slot loads back at step 195. The sanitizers watch the computer close
under the view it offered. The frame of step 60, during the upload, shows
the computer's casing (its sprite's olive grey, 60, 66, 58) on both sides of
the page's black.
*/
TEST_F(ComputerSamplePlayTest, TheHqUploadSavesTheSlotThatLoadsBack) {
    std::filesystem::create_directories("savegames/missions");
    const tv::ToolRun run =
        tv::RunTool("play Level4 --steps 200 --key 30:I --key 35:Enter --shot 60:hq.tga --load 195:0");
    ASSERT_EQ(run.status, 0) << run.err;
    tv::TgaShot shot;
    ASSERT_TRUE(shot.Read("hq.tga"));
    ASSERT_EQ(shot.width, 1024);
    const struct {
        const char* what;
        int x, y, r, g, b;
    } probes[] = {
        {"the casing's left side", 20, 400, 60, 66, 58},
        {"the casing's right side", 1000, 400, 60, 66, 58},
        {"the page's black", 512, 400, 0, 0, 0},
    };
    for (const auto& p : probes) {
        EXPECT_NEAR(shot.Channel(p.x, p.y, 0), p.r, 16) << p.what;
        EXPECT_NEAR(shot.Channel(p.x, p.y, 1), p.g, 16) << p.what;
        EXPECT_NEAR(shot.Channel(p.x, p.y, 2), p.b, 16) << p.what;
    }
    std::vector<std::string> slots;
    for (const auto& entry : std::filesystem::directory_iterator("savegames")) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file()) slots.push_back(name);
    }
    ASSERT_EQ(slots.size(), 1u);
    const std::string suffix = "-4-0.varnex2save";
    ASSERT_GT(slots[0].size(), suffix.size());
    EXPECT_EQ(slots[0].substr(slots[0].size() - suffix.size()), suffix) << slots[0];
    EXPECT_NE(run.out.find("195: load 0 ok"), std::string::npos) << run.out;
}

}  // namespace
