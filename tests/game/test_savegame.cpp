// Save games, save slots and mission carry-over in this process: the
// program's own start-up with the Level switch loads mission 1 in a game
// folder of links to the sample data (with a savegames folder of its own);
// slots are saved and loaded back, crafted slot files are listed and
// refused, and mission 1's completion carries the player's weapons into
// mission 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/flow.h"
#include "core/app.h"
#include "core/commandline.h"
#include "core/file.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "game/carryover.h"
#include "game/game.h"
#include "game/savegame.h"
#include "game/computerobjectives.h"
#include "game/statusmessage.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "game/sequencecommand.h"
#include "menus/missiontimer.h"
#include "menus/config.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "script/script_expr.h"
#include "script/script_load.h"
#include "sound/sound.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "program_session.h"

namespace {

// One simulation step of the flow and the frame after it.
void SaveGameTest_Step() {
    ASSERT_NE(Flow_GetRoot(), nullptr);
    tv::ProgramSession_Step();
}

void SaveGameTest_Steps(int count) {
    for (int i = 0; i < count; i++) {
        SaveGameTest_Step();
    }
}

std::string SaveGameTest_ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SaveGameTest_WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A save file made from a script text the way the writer compiles it (no tag).
void SaveGameTest_CompileSlot(const std::string& path, const std::string& text) {
    std::string source = path + ".src";
    SaveGameTest_WriteFile(source, text);
    std::filesystem::remove(path);
    Script_CompileToFile(source.c_str(), path.c_str(), nullptr);
    std::filesystem::remove(source);
}

// The slot's file in the session's game folder, which is its player folder too.
std::string SaveGameTest_SlotName(int mission, int slot) {
    char name[SAVEGAME_NAME_MAX];
    SaveGame_ActiveSlotName(name, sizeof(name), mission, slot);
    EXPECT_EQ(std::string(name).rfind(FILE_PLAYER_ALIAS, 0), 0u) << name;
    return name + std::strlen(FILE_PLAYER_ALIAS);
}

HumanPlayer* SaveGameTest_Player() {
    QTask* task = LevelQTaskID_GetTask(0);
    return task != nullptr && HumanPlayer_IsHumanPlayer(task) ? reinterpret_cast<HumanPlayer*>(task) : nullptr;
}

// The program's start-up with a Level switch, in a game folder of links to
// the sample data with a savegames folder of its own.
void SaveGameTest_StartProgram(const char* commandLine) {
    tv::ProgramSession_Start(commandLine, "tv_savegame", {"savegames/missions"});
}

void SaveGameTest_StopProgram() { tv::ProgramSession_Stop(); }

// Mission 1, shared by the suite's cases, which run in their order (the
// carry-over case moves on to mission 2 last).
class SaveGameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SaveGameTest_StartProgram("quiet Window WinInput Level1"); }
    static void TearDownTestSuite() { SaveGameTest_StopProgram(); }
    void SetUp() override {
        ASSERT_NE(Game_GetCurrent(), nullptr);
        ASSERT_NE(SaveGameTest_Player(), nullptr);
    }
};

// Mission 3: its level logic objects through a save and a load.
class SaveGameLevel3Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SaveGameTest_StartProgram("quiet Window WinInput Level3"); }
    static void TearDownTestSuite() { SaveGameTest_StopProgram(); }
};

/*
The alarm brought forward at step 2: the sequence moves on to its countdown
and the mission timer runs. Saved after step 100 and loaded after step 200,
the edit variable, the level flow's tick, the sequence's cursor and stage
and the timer's ticks are those of step 100 again.
*/
TEST_F(SaveGameLevel3Test, LevelLogicIsBackAtItsSavedStep) {
    ASSERT_EQ(Game_GetMissionID(), 3);
    SaveGameTest_Step();
    Script_EvalIntText("EditVariable_30.nValue = 299");
    SaveGameTest_Steps(99);
    auto* leader = reinterpret_cast<SequenceCommand*>(LevelQTaskID_GetTask(41));
    auto* timer = reinterpret_cast<MissionTimer*>(LevelQTaskID_GetTask(50));
    ASSERT_NE(leader, nullptr);
    ASSERT_NE(timer, nullptr);
    auto values = [&]() {
        QTask* cursor = QTaskRef_GetTask(leader->cursor);
        return std::vector<int32_t>{Script_EvalIntText("EditVariable_30.nValue"), Script_EvalIntText("LevelFlow_1.nTick"),
                                    Script_EvalIntText("EditVariable_31.nValue"),
                                    cursor != nullptr ? LevelQTaskID_Find(cursor) : -1, timer->ticksLeft, timer->status};
    };
    const std::vector<int32_t> saved = values();
    EXPECT_GE(saved[1], 100);
    EXPECT_EQ(saved[3], 43);  // the countdown command
    EXPECT_LT(saved[4], 90 * 30);
    ASSERT_EQ(Game_SaveToSlot(0), 1);
    EXPECT_TRUE(std::filesystem::exists(SaveGameTest_SlotName(3, 0)));
    SaveGameTest_Steps(100);
    ASSERT_NE(values(), saved);
    ASSERT_EQ(Game_LoadFromSlot(0), 1);
    EXPECT_EQ(values(), saved);
    SaveGameInfoRecord record;
    ASSERT_EQ(SaveGameInfo_Read(&record, SaveGameTest_SlotName(3, 0).c_str(), 1, nullptr), 1);
    EXPECT_EQ(record.version, 63);
    EXPECT_EQ(record.missionID, 3);
}


// A save shows "Saving complete" in a box of the HUD's message screen at the next step, and logs it.
TEST_F(SaveGameTest, ASaveShowsSavingCompleteInAMessageBox) {
    QTask* screen = StatusMessageScreen_GetCurrent();
    ASSERT_NE(screen, nullptr);
    const int32_t logged = ComputerLog_GetCount();
    ASSERT_EQ(Game_SaveToSlot(0), 1);
    int32_t shown = -1;
    for (int step = 0; step < 3 && shown < 0; step++) {
        SaveGameTest_Step();
        for (int32_t slot = 0; slot < STATUSMESSAGE_SLOTS; slot++) {
            const StatusMessageSlot* record = StatusMessageScreen_GetSlot(screen, slot);
            if (record->used && std::strcmp(record->text, "Saving complete") == 0) shown = slot;
        }
    }
    EXPECT_GE(shown, 0);
    ASSERT_GT(ComputerLog_GetCount(), logged);
    EXPECT_STREQ(ComputerLog_GetLine(ComputerLog_GetCount() - 1), "Saving complete");
}

TEST_F(SaveGameTest, ASavedSlotLoadsBackTheStateOfItsStep) {
    const int mission = Game_GetMissionID();
    SaveGameTest_Steps(10);
    SaveGameTest_Player()->human.nTime = 4321;
    const int32_t tick = Script_EvalIntText("LevelFlow_1.nTick");
    const int32_t clock = Script_EvalIntText("LevelTimer_11.nTick");
    ASSERT_EQ(Game_SaveToSlot(0), 1);
    EXPECT_STREQ(SaveGame_GetLastStatus(), "Saving complete");
    EXPECT_EQ(Flow_GetPauseNesting(), 0);

    // The slot is a QVM image whose last text is the tag, and nothing is left beside it.
    const std::string name = SaveGameTest_SlotName(mission, 0);
    std::string bytes = SaveGameTest_ReadFile(name);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(bytes.size() - 7), std::string("Yohoo!", 7));
    EXPECT_FALSE(std::filesystem::exists(name + ".src"));
    EXPECT_FALSE(std::filesystem::exists(name + ".part"));
    SaveGameInfoRecord record;
    ASSERT_EQ(SaveGameInfo_Read(&record, name.c_str(), 1, nullptr), 1);
    EXPECT_EQ(record.version, 63);
    EXPECT_EQ(record.missionID, mission);
    EXPECT_EQ(record.missionTime, 4321);

    SaveGameTest_Steps(7);
    ASSERT_NE(Script_EvalIntText("LevelFlow_1.nTick"), tick);
    ASSERT_EQ(Game_LoadFromSlot(0), 1);
    EXPECT_STREQ(SaveGame_GetLastStatus(), "Loading complete");
    EXPECT_EQ(Script_EvalIntText("LevelFlow_1.nTick"), tick);
    EXPECT_EQ(Script_EvalIntText("LevelTimer_11.nTick"), clock);
    EXPECT_EQ(Flow_GetPauseNesting(), 0);
    // The newest slot is the one just written; the natives see it.
    EXPECT_EQ(Game_FindNewestSaveSlot(Config_GetActiveProfile(), mission), 0);
    char date[128];
    ASSERT_EQ(Game_FormatSaveSlotDate(date, sizeof(date), name.c_str()), 1);
    ASSERT_GT(std::strlen(date), 4u);
    EXPECT_EQ(date[0], '(');
    EXPECT_EQ(date[std::strlen(date) - 1], ')');
    std::filesystem::remove(name);
}

TEST_F(SaveGameTest, SlotNativesListOnlyValidHeaders) {
    const int mission = Game_GetMissionID();
    struct {
        const char* text;
        int valid;
    } headers[] = {
        {"SaveGameInfo(63, 1, 90);\r\nBreakScript();\r\n", 1},
        {"SaveGameInfo(62, 1, 90);\r\nBreakScript();\r\n", 0},
        {"SaveGameInfo(63, 1);\r\nBreakScript();\r\n", 0},
        {"BreakScript();\r\nSaveGameInfo(63, 1, 90);\r\n", 0},
    };
    const std::string name = SaveGameTest_SlotName(mission, 1);
    for (const auto& c : headers) {
        SaveGameTest_CompileSlot(name, c.text);
        ASSERT_TRUE(std::filesystem::exists(name)) << c.text;
        SaveGameInfoRecord record;
        EXPECT_EQ(SaveGameInfo_Read(&record, name.c_str(), 1, nullptr), c.valid) << c.text;
        EXPECT_EQ(Game_FindNewestSaveSlot(Config_GetActiveProfile(), mission), c.valid ? 1 : -1) << c.text;
        EXPECT_EQ(Game_LoadFromSlot(1), c.valid) << c.text;
    }
    std::filesystem::remove(name);

    // Only the quick-save slot: no counted save, yet it is the newest.
    const std::string quick = SaveGameTest_SlotName(mission, 5);
    SaveGameTest_CompileSlot(quick, "SaveGameInfo(63, 1, 90);\r\nBreakScript();\r\n");
    std::string count = "Game_GetNumberOfValidSaveGames(" + std::to_string(mission) + ")";
    EXPECT_EQ(Script_EvalIntText(count.c_str()), 0);
    EXPECT_EQ(Script_EvalIntText("Game_GetNewestSaveGameSlot()"), 5);

    // Two slots of equal file times: the lower one is the newest.
    const std::string second = SaveGameTest_SlotName(mission, 2);
    const std::string third = SaveGameTest_SlotName(mission, 3);
    SaveGameTest_CompileSlot(second, "SaveGameInfo(63, 1, 90);\r\nBreakScript();\r\n");
    SaveGameTest_CompileSlot(third, "SaveGameInfo(63, 1, 90);\r\nBreakScript();\r\n");
    auto time = std::filesystem::last_write_time(second);
    for (const std::string& path : {quick, second, third}) {
        std::filesystem::last_write_time(path, time);
    }
    EXPECT_EQ(Script_EvalIntText("Game_GetNewestSaveGameSlot()"), 2);
    EXPECT_EQ(Script_EvalIntText(count.c_str()), 2);
    // A later time wins.
    std::filesystem::last_write_time(third, time + std::chrono::seconds(5));
    EXPECT_EQ(Script_EvalIntText("Game_GetNewestSaveGameSlot()"), 3);
    // Saves of one mission are not counted under another.
    std::string other = "Game_GetNumberOfValidSaveGames(" + std::to_string(mission + 1) + ")";
    EXPECT_EQ(Script_EvalIntText(other.c_str()), 0);
    for (const std::string& path : {quick, second, third}) {
        std::filesystem::remove(path);
    }
    EXPECT_EQ(Script_EvalIntText("Game_GetNewestSaveGameSlot()"), 12345678);

    Script_EvalIntText("Game_SetMenuLoadFromSlot(3)");
    EXPECT_EQ(Game_GetSaveSlotToLoad(), 3);
    Script_EvalIntText("Game_SetMenuLoadFromSlot(12345678)");
    EXPECT_EQ(Game_GetSaveSlotToLoad(), -1);

    struct {
        int32_t ticks;
        const char* text;
    } times[] = {{108030, "1:00:01"}, {0, "0:00:00"}, {1799, "0:00:59"}, {1800, "0:01:00"}, {-30, "0:00:00"}};
    for (const auto& c : times) {
        char text[32];
        Game_FormatMissionTime(c.ticks, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.ticks;
    }
}

/*
Damaged and hostile slot files: none crashes, none is listed, and none
restores anything (the level flow's tick stays as it is).
*/
TEST_F(SaveGameTest, BadSlotsRestoreNothing) {
    const int mission = Game_GetMissionID();
    const std::string name = SaveGameTest_SlotName(mission, 4);
    const std::string change = "DefineTaskState(1, \"LevelFlow\", 0, 1, 77, 0);\r\n";
    const int32_t tick = Script_EvalIntText("LevelFlow_1.nTick");

    // A header without its stop point: checking it runs none of the records.
    SaveGameTest_CompileSlot(name, "SaveGameInfo(63, 1, 90);\r\n" + change);
    SaveGameInfoRecord record;
    SaveGameInfo_Read(&record, name.c_str(), 1, nullptr);
    Game_FindNewestSaveSlot(Config_GetActiveProfile(), mission);
    EXPECT_EQ(Script_EvalIntText("LevelFlow_1.nTick"), tick);

    // A valid slot cut short, text that is no script, a script as text, an empty file.
    SaveGameTest_CompileSlot(name, "SaveGameInfo(63, 1, 90);\r\nBreakScript();\r\n" + change);
    std::string image = SaveGameTest_ReadFile(name);
    ASSERT_GT(image.size(), 40u);
    const std::string damaged[] = {image.substr(0, image.size() / 2), "this is no script at all",
                                   "SaveGameInfo(63, 1, 90);\r\nBreakScript();\r\n" + change, ""};
    for (const std::string& bytes : damaged) {
        SaveGameTest_WriteFile(name, bytes);
        EXPECT_EQ(SaveGameInfo_Read(&record, name.c_str(), 1, nullptr), 0);
        EXPECT_EQ(Game_LoadFromSlot(4), 0);
        EXPECT_EQ(Script_EvalIntText("LevelFlow_1.nTick"), tick);
    }

    // A record naming a missing id is skipped; the rest loads.
    SaveGameTest_CompileSlot(name, "SaveGameInfo(63, 1, 90);\r\nBreakScript();\r\n"
                                   "DefineTaskState(3999, \"LevelFlow\", 0, 3999, 5, 0);\r\n" + change);
    EXPECT_EQ(Game_LoadFromSlot(4), 1);
    EXPECT_EQ(Script_EvalIntText("LevelFlow_1.nTick"), 77);

    // A file that calls what a save may not: the run fails on it, the level
    // is rebuilt from its objects at the flow's next turn, and the options
    // file is not written.
    std::filesystem::remove("config.qsc");
    SaveGameTest_CompileSlot(name, "SaveGameInfo(63, 1, 90);\r\nBreakScript();\r\n" + change +
                                       "Config_SaveConfig();\r\n");
    ASSERT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(Game_LoadFromSlot(4), 0);
    EXPECT_STREQ(SaveGame_GetLastStatus(), "Loading failed");
    EXPECT_EQ(Flow_GetRequestedEvent(), FLOW_EVENT_RESTART_GAME);
    SaveGameTest_Steps(2);
    ASSERT_NE(Game_GetCurrent(), nullptr);
    EXPECT_LT(Script_EvalIntText("LevelFlow_1.nTick"), 77);
    EXPECT_FALSE(std::filesystem::exists("config.qsc"));
    std::filesystem::remove(name);
}

TEST_F(SaveGameTest, AFailedWriteKeepsTheOldSlot) {
    const int mission = Game_GetMissionID();
    const std::string name = SaveGameTest_SlotName(mission, 3);
    ASSERT_EQ(Game_SaveToSlot(3), 1);
    const std::string before = SaveGameTest_ReadFile(name);
    // The text beside the slot cannot be made: the slot stays as it was.
    std::filesystem::create_directory(name + ".src");
    SaveGameTest_Steps(3);
    EXPECT_EQ(Game_SaveToSlot(3), 0);
    EXPECT_STREQ(SaveGame_GetLastStatus(), "Saving failed");
    EXPECT_EQ(SaveGameTest_ReadFile(name), before);
    std::filesystem::remove(name + ".src");
    std::filesystem::remove(name);

    // A "savegames" that is no folder.
    std::filesystem::rename("savegames", "savegames.kept");
    SaveGameTest_WriteFile("savegames", "not a folder");
    EXPECT_EQ(Game_SaveToSlot(0), 0);
    EXPECT_STREQ(SaveGame_GetLastStatus(), "Saving failed");
    std::filesystem::remove("savegames");
    std::filesystem::rename("savegames.kept", "savegames");
    // No slot outside 0..5.
    EXPECT_EQ(Game_SaveToSlot(6), 0);
    EXPECT_EQ(Game_LoadFromSlot(-1), 0);
}

TEST_F(SaveGameTest, DeletingAProfileMovesTheLaterProfilesFiles) {
    const char* before[] = {"savegames/0-1-3-0.varnex2save", "savegames/1-1-3-0.varnex2save",
                            "savegames/2-0-4-5.varnex2save", "savegames/missions/co010102.qsc",
                            "savegames/missions/co020203.qsc", "savegames/missions/comp0301.qsc"};
    for (const char* path : before) {
        SaveGameTest_WriteFile(path, path);
    }
    SaveGame_ProfileDeleted(1);
    // Profile 1's own files are gone; profile 2's carry index 1 now; the
    // others stay (player carry-over files name no profile).
    struct {
        const char* path;
        const char* content;  // NULL: absent
    } after[] = {
        {"savegames/0-1-3-0.varnex2save", "savegames/0-1-3-0.varnex2save"},
        {"savegames/1-1-3-0.varnex2save", nullptr},
        {"savegames/1-0-4-5.varnex2save", "savegames/2-0-4-5.varnex2save"},
        {"savegames/2-0-4-5.varnex2save", nullptr},
        {"savegames/missions/co010102.qsc", nullptr},
        {"savegames/missions/co010203.qsc", "savegames/missions/co020203.qsc"},
        {"savegames/missions/co020203.qsc", nullptr},
        {"savegames/missions/comp0301.qsc", "savegames/missions/comp0301.qsc"},
    };
    for (const auto& c : after) {
        if (c.content == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(c.path)) << c.path;
        } else {
            EXPECT_EQ(SaveGameTest_ReadFile(c.path), c.content) << c.path;
        }
    }
    for (const char* path : {"savegames/0-1-3-0.varnex2save", "savegames/1-0-4-5.varnex2save",
                             "savegames/missions/co010203.qsc", "savegames/missions/comp0301.qsc"}) {
        std::filesystem::remove(path);
    }
}

/*
Mission 1 ends with the player holding a knife and a pistol: the carry-over
file for mission 2 holds them, and mission 2's player (empty-handed in its
objects, carry-over on) holds both once it has loaded. Runs last: the
program is in mission 2 afterwards.
*/
TEST_F(SaveGameTest, ZCompletingAMissionCarriesTheWeaponsOver) {
    ASSERT_EQ(Game_GetMissionID(), 1);
    HumanPlayer* player = SaveGameTest_Player();
    WeaponHandler* handler = player->human.pWeaponHandler;
    ASSERT_NE(handler, nullptr);
    ASSERT_EQ(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_PISTOL", 1), 1);
    char name[SAVEGAME_NAME_MAX];
    CarryOver_MissionFileName(name, sizeof(name), Config_GetActiveProfile(), Config_GetActiveDifficulty(), 2);
    // In the player's folder, which is the session's game folder.
    ASSERT_EQ(std::string(name).rfind(FILE_PLAYER_ALIAS, 0), 0u) << name;
    const char* file = name + std::strlen(FILE_PLAYER_ALIAS);
    std::filesystem::remove(file);

    // A dead player carries nothing.
    player->human.isDead = 1;
    Game_SaveMissionCarryOver(2);
    EXPECT_FALSE(std::filesystem::exists(file));
    player->human.isDead = 0;

    Game_SetMissionState(GAME_MISSION_COMPLETE);
    for (int step = 0; step < 6 && Game_GetMissionID() != 2; step++) {
        SaveGameTest_Step();
    }
    SaveGameTest_Steps(2);
    ASSERT_EQ(Game_GetMissionID(), 2);
    ASSERT_NE(Game_GetCurrent(), nullptr);
    EXPECT_EQ(std::string(file), "savegames/missions/co" +
                                     std::string(Config_GetActiveProfile() < 10 ? "0" : "") +
                                     std::to_string(Config_GetActiveProfile()) + "0" +
                                     std::to_string(Config_GetActiveDifficulty()) + "02.qsc");
    ASSERT_TRUE(std::filesystem::exists(file));
    SaveGameInfoRecord record;
    ASSERT_EQ(SaveGameInfo_Read(&record, file, 1, nullptr), 1);
    EXPECT_EQ(record.missionID, 2);
    EXPECT_EQ(record.missionTime, 0);

    HumanPlayer* next = SaveGameTest_Player();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next->human.pWeaponHandler, nullptr);
    EXPECT_TRUE(WeaponHandler_IsCarried(next->human.pWeaponHandler, "WEAPON_ID_KNIFE"));
    EXPECT_TRUE(WeaponHandler_IsCarried(next->human.pWeaponHandler, "WEAPON_ID_PISTOL"));

    // With the switch off an existing file is ignored.
    WeaponHandler_TakeWeapon("WEAPON_ID_PISTOL", next->human.pWeaponHandler, 1);
    ASSERT_FALSE(WeaponHandler_IsCarried(next->human.pWeaponHandler, "WEAPON_ID_PISTOL"));
    next->isWeaponsCarryOver = 0;
    Game_LoadMissionCarryOver(2);
    EXPECT_FALSE(WeaponHandler_IsCarried(next->human.pWeaponHandler, "WEAPON_ID_PISTOL"));
    next->isWeaponsCarryOver = 1;

    // Another difficulty names another file: nothing to read.
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    ASSERT_NE(profile, nullptr);
    const int32_t difficulty = profile->difficulty;
    profile->difficulty = (difficulty + 1) % 3;
    Game_LoadMissionCarryOver(2);
    EXPECT_FALSE(WeaponHandler_IsCarried(next->human.pWeaponHandler, "WEAPON_ID_PISTOL"));
    profile->difficulty = difficulty;
    Game_LoadMissionCarryOver(2);
    EXPECT_TRUE(WeaponHandler_IsCarried(next->human.pWeaponHandler, "WEAPON_ID_PISTOL"));
}

}  // namespace
