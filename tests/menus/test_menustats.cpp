// The menu's table of a stored mission score: the missions the list offers,
// the chosen one, and the table made again from the stored record.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/mem.h"
#include "game/mission.h"
#include "engine_test.h"
#include "menu_test.h"
#include "menus/config.h"
#include "menus/missionscore.h"
#include "script/script_expr.h"
#include "temp_dir.h"

namespace {

// Parses the text, evaluates it as a real number and frees the tree after its value has been
// taken. Text that does not parse gives 0.0, which a comparison with a nonzero result will catch.
double MenuStats_Eval(const char* text) {
    ScriptExprNode* tree = Script_ParseExpressionText(text);
    double value = tree != nullptr ? Script_EvalRealExpr(tree) : 0.0;
    Script_FreeExpr(tree);
    return value;
}

class MenuStatsTest : public MenuTest {
protected:
    // Fatal reports are captured instead of ending the program, so each one is turned into a test
    // failure here, before the base class tears down. ADD_FAILURE does not stop the loop, so all
    // of them are listed.
    void TearDown() override {
        for (const std::string& f : tv::CapturedReports().fatals) ADD_FAILURE() << f;
        MenuTest::TearDown();
    }
};

TEST_F(MenuStatsTest, ChosenMissionShowsItsStoredTable) {
    // The title font, from the sample data; the cells use it too here (the sample's
    // font4.fnt is an archive member).
    std::filesystem::create_directories("common/fonts");
    std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/common/fonts/font3.fnt", "common/fonts/font3.fnt",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories("missions/stats");
    // Both missions are defined in one script but only 22 will get a record, so choosing 22 later
    // cannot come from simply taking the first entry.
    tv::WriteWholeFile("missions/stats/mission.qsc",
                       "DefineMission(21, \"T\", \"W\", \"N\", \"1\", \"First\", \"D\", \"x\", \"missions/stats\", "
                       "\"l\", \"v\", \"l\", \"v\", \"p\");\n"
                       "DefineMission(22, \"T\", \"W\", \"N\", \"2\", \"Second\", \"D\", \"x\", \"missions/stats\", "
                       "\"l\", \"v\", \"l\", \"v\", \"p\");\n");
    tv::WriteWholeFile("missions/list.qsc", "DefineMissionListItem(21);\nDefineMissionListItem(22);\n");
    // The missions have to be known before the list box is filled, so the folder is loaded after
    // both scripts are written.
    Mission_LoadFolder("LOCAL:missions");
    Config_Load("none.qsc");
    // The score is stored in the active profile, so without one the rest of the test would have
    // nothing to read.
    ASSERT_NE(Config_GetActivePlayerProfile(), nullptr);
    // Only mission 22 has a record: rank 0 of its stored targets.
    MissionScoreRecord record{};
    record.missionID = 22;
    record.difficulty = 1;
    record.time = 500 * 30;
    record.timesSpotted = 6;
    record.health = 60;
    // The values form three rows of five, one row per rank. The row for rank 1 starts with 600
    // seconds, which is the "0:10:00" expected below as the next target after rank 0.
    const float targets[MISSIONSCORE_RANKS * MISSIONSCORE_CATEGORIES] = {900, 10, 5, 25, 20, 600, 5, 3, 50, 40,
                                                                         300, 0, 0, 75, 60};
    Config_StoreMissionScore(&record, targets);

    EXPECT_EQ(MenuStats_Eval("MenuStatsScreen_FillListBox()"), 1.0);
    // Filling the list also sets the active mission; it passes over 21, which comes first but has
    // no record.
    EXPECT_EQ(MenuStats_Eval("MenuStatsScreen_GetActiveMissionID()"), 22.0) << "the first mission with a record";
    MenuStatsScreen* stats = reinterpret_cast<MenuStatsScreen*>(Task_Create(MenuStatsScreen_Type, parent, nullptr));
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->window.width, 100);
    EXPECT_STREQ(stats->font, "LOCAL:common/fonts/font4.fnt");
    // The font is replaced before the first run event, because that event builds the table with
    // whatever name is stored here.
    std::snprintf(stats->font, sizeof(stats->font), "%s", "LOCAL:common/fonts/font3.fnt");
    Task_SendEventNoArg(&stats->window.task, QTASK_EVENT_RUN);
    // The table is held through a task reference, which gives null when there is none; the same
    // call below shows that it has gone.
    QTask* table = QTaskRef_GetTask(stats->scoreScreen);
    ASSERT_NE(table, nullptr);
    const MissionScoreScreen* screen = reinterpret_cast<const MissionScoreScreen*>(table);
    EXPECT_EQ(screen->rank, 0);
    EXPECT_STREQ(screen->cells[5][1].text, "Rank4") << "rank 0 on Medium";
    EXPECT_STREQ(screen->cells[1][2].text, "0:10:00") << "the stored targets of the next rank";
    EXPECT_STREQ(screen->title, "") << "the menu's table has no title";

    // A mission without a record shows nothing; the call wants exactly one argument.
    MenuStats_Eval("MenuStatsScreen_SetActiveMissionID(21)");
    // A new choice takes effect at the next run. The table and screen pointers from above must not
    // be used after it.
    Task_SendEventNoArg(&stats->window.task, QTASK_EVENT_RUN);
    EXPECT_EQ(QTaskRef_GetTask(stats->scoreScreen), nullptr);
    MenuStats_Eval("MenuStatsScreen_SetActiveMissionID(22, 1)");
    // The call with two arguments is refused, so the choice stays at 21 instead of going back to
    // 22.
    EXPECT_EQ(MenuStatsScreen_GetActiveMissionID(), 21);
    Task_Delete(&stats->window.task);
    // The copied font is removed after the task that used it, so a later test does not find it by
    // accident.
    std::filesystem::remove_all("common/fonts");
}

}  // namespace
