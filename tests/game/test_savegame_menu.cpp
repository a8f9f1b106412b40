// The menus' save page in this process: the program's own start-up loads
// mission 2 (with its in-game menu) in a game folder of links to the sample
// data; the save page's list box (980) is filled through its collect
// script, and the save request native is refused or carried out by the
// player's next step.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/levelid.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/savegame.h"
#include "humans/humanplayer.h"
#include "menus/menuwindow.h"
#include "menus/scrolllistbox.h"
#include "program_session.h"
#include "script/script_expr.h"
#include "core/file.h"

namespace {

HumanPlayer* SaveMenuTest_Player() {
    QTask* task = LevelQTaskID_GetTask(0);
    return task != nullptr && HumanPlayer_IsHumanPlayer(task) ? reinterpret_cast<HumanPlayer*>(task) : nullptr;
}

// The slot's file in the session's game folder, which is its player folder too.
std::string SaveMenuTest_SlotName(int slot) {
    char name[SAVEGAME_NAME_MAX];
    SaveGame_ActiveSlotName(name, sizeof(name), Game_GetMissionID(), slot);
    const std::string full = name;
    EXPECT_EQ(full.rfind(FILE_PLAYER_ALIAS, 0), 0u) << full;
    return full.substr(std::strlen(FILE_PLAYER_ALIAS));
}

class SaveGameMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tv::ProgramSession_Start("quiet Window WinInput Level2", "tv_savemenu", {"savegames/missions"});
    }
    static void TearDownTestSuite() { tv::ProgramSession_Stop(); }
    void SetUp() override {
        ASSERT_NE(Game_GetCurrent(), nullptr);
        ASSERT_NE(SaveMenuTest_Player(), nullptr);
    }
    // The save page's list, filled afresh.
    static ScrollListBox* FillSavePage() {
        QTask* task = LevelQTaskID_GetTask(980);
        if (task == nullptr || !TaskType_IsA(task->type, ScrollListBox_GetTypeID())) {
            return nullptr;
        }
        Task_SendEvent(task, MenuWindow_GetInitDataEvent(), nullptr);
        return reinterpret_cast<ScrollListBox*>(task);
    }
};

/*
The list holds slots 0 to 4 under their numbers, never the quick-save slot:
a free slot (and one whose file is no valid save) reads "Empty Slot" as a
language key; a slot holding a save, its date and mission time, as the load
list shows them.
*/
TEST_F(SaveGameMenuTest, TheSavePageListsFiveSlotsFreeOrTaken) {
    ASSERT_EQ(Game_SaveToSlot(1), 1);
    ASSERT_EQ(Game_SaveToSlot(SAVEGAME_QUICKSAVE_SLOT), 1);
    std::filesystem::create_directories("savegames");
    {
        std::FILE* bad = std::fopen(SaveMenuTest_SlotName(3).c_str(), "wb");
        ASSERT_NE(bad, nullptr);
        std::fputs("SaveGameInfo(63, 2, 90);\r\nBreakScript();\r\n", bad);
        std::fclose(bad);
    }
    ScrollListBox* box = FillSavePage();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count, 5);
    for (int slot = 0; slot < 5; slot++) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(box->entries[slot].key, slot);
        if (slot == 1) {
            EXPECT_EQ(box->entries[slot].translate, 0);
            EXPECT_EQ(box->entries[slot].name[0], '(');
            EXPECT_NE(std::strstr(box->entries[slot].name, ") Mission Time: 0:00:"), nullptr) << box->entries[slot].name;
        } else {
            EXPECT_EQ(box->entries[slot].translate, 1);
            EXPECT_STREQ(box->entries[slot].name, "menusystem/Empty Slot");
        }
    }
    for (int slot : {1, 3, SAVEGAME_QUICKSAVE_SLOT}) {
        std::filesystem::remove(SaveMenuTest_SlotName(slot));
    }
}

/*
A save asked for from the menu is the player's save request: refused (0,
nothing asked) for the quick-save slot, a slot out of range, a locked
player and in multiplayer; taken (1) for slots 0 to 4, and the player's
next step writes the slot.
*/
TEST_F(SaveGameMenuTest, ASaveFromTheMenuIsMadeInThePlayersNextStep) {
    HumanPlayer* player = SaveMenuTest_Player();
    struct Case {
        const char* what;
        const char* call;
        bool locked;
        int mode;
    } refused[] = {
        {"the quick-save slot", "Game_SetMenuSaveToSlot(5)", false, 0},
        {"below the slots", "Game_SetMenuSaveToSlot(-1)", false, 0},
        {"the restart number", "Game_SetMenuSaveToSlot(12345678)", false, 0},
        {"a locked player", "Game_SetMenuSaveToSlot(2)", true, 0},
        {"multiplayer", "Game_SetMenuSaveToSlot(2)", false, 1},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        player->isLockAction = c.locked ? 1 : 0;
        Game_SetMode(c.mode);
        EXPECT_EQ(Script_EvalIntText(c.call), 0);
        EXPECT_EQ(player->saveRequest, 0);
        player->isLockAction = 0;
        Game_SetMode(0);
    }

    const std::string slot = SaveMenuTest_SlotName(2);
    std::filesystem::remove(slot);
    EXPECT_EQ(Script_EvalIntText("Game_SetMenuSaveToSlot(2)"), 1);
    EXPECT_EQ(player->saveRequest, 3);
    EXPECT_FALSE(std::filesystem::exists(slot));
    tv::ProgramSession_Step();
    EXPECT_EQ(player->saveRequest, 0);
    EXPECT_TRUE(std::filesystem::exists(slot));
    EXPECT_STREQ(SaveGame_GetLastStatus(), "Saving complete");
    std::filesystem::remove(slot);
}

}  // namespace
