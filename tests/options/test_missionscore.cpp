// Mission score: the rating against the rank targets, keeping the best
// record per mission in the active profile, and the cells of the score table.
#include <gtest/gtest.h>

#include <cstring>

#include "core/qtask_core.h"
#include "engine_start.h"
#include "menus/missionscore.h"
#include "options_test.h"

namespace {

// Targets of the sample mission: time (s), times spotted, loads, health (%), accuracy (%) for
// Bodyguard, Secret Agent and VARNEX Operative.
constexpr float MISSIONSCORETEST_TARGETS[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES] = {
    {900, 10, 5, 25, 20}, {600, 5, 3, 50, 40}, {300, 0, 0, 75, 60}};

// A record of a mission played: seconds, times spotted, health, shots and hits.
MissionScoreRecord MissionScoreTest_Record(int difficulty, int seconds, int spotted, int health, int shots, int hits) {
    MissionScoreRecord r{};
    r.difficulty = difficulty;
    r.missionID = 1;
    r.time = seconds * 30;
    r.timesSpotted = spotted;
    r.health = health;
    r.shotsFired = shots;
    r.hits = hits;
    return r;
}

class MissionScoreTest : public OptionsTest {
protected:
    QTask* level = nullptr;
    MissionScoreSettings* settings = nullptr;
    void SetUp() override {
        OptionsTest::SetUp();
        ASSERT_EQ(Config_CreateNewPlayerProfile("Tester", 0), 1);
        level = Level_Create(nullptr);
        settings = reinterpret_cast<MissionScoreSettings*>(Task_Create(MissionScoreSettings_Type, level, nullptr));
        std::memcpy(settings->targets, MISSIONSCORETEST_TARGETS, sizeof(settings->targets));
    }
    void TearDown() override {
        Task_Delete(level);
        OptionsTest::TearDown();
    }
    MissionScoreScreen* Screen(const MissionScoreRecord& record, const float* targets) {
        return reinterpret_cast<MissionScoreScreen*>(
            MissionScoreScreen_New(15, level, &record, targets, 0, 0, 100, 100, "", ""));
    }
};

// The rank and the pass flags, which describe the checks against the next better rank.
TEST_F(MissionScoreTest, Rating) {
    struct Case {
        const char* name;
        MissionScoreRecord record;
        int rank;
        int32_t pass[MISSIONSCORE_CATEGORIES];
    };
    const Case cases[] = {
        {"no time: unranked, nothing passed", MissionScoreTest_Record(0, 0, 0, 100, 0, 0), -1, {0, 0, 0, 0, 0}},
        {"every rank-2 target met", MissionScoreTest_Record(0, 200, 0, 100, 10, 10), 2, {1, 1, 0, 1, 1}},
        {"rank 1, all rank-2 checks failed", MissionScoreTest_Record(0, 400, 3, 60, 10, 5), 1, {0, 0, 0, 0, 0}},
        {"rank 0: spotted too often for rank 1", MissionScoreTest_Record(0, 500, 6, 60, 10, 5), 0, {1, 0, 0, 1, 1}},
        {"too slow for any rank", MissionScoreTest_Record(0, 1000, 0, 100, 0, 0), -1, {0, 1, 0, 1, 1}},
        {"no shot fired passes accuracy", MissionScoreTest_Record(0, 200, 0, 100, 0, 0), 2, {1, 1, 0, 1, 1}},
        {"exactly at the rank-2 targets", MissionScoreTest_Record(0, 300, 0, 75, 5, 3), 2, {1, 1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t pass[MISSIONSCORE_CATEGORIES] = {9, 9, 9, 9, 9};
        EXPECT_EQ(MissionScore_Compute(&c.record, MISSIONSCORETEST_TARGETS, pass), c.rank);
        for (int i = 0; i < MISSIONSCORE_CATEGORIES; i++) EXPECT_EQ(pass[i], c.pass[i]) << "category " << i;
    }
}

TEST_F(MissionScoreTest, SwitchedOffCategoriesAndLoads) {
    float zero[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES] = {};
    MissionScoreRecord noTime = MissionScoreTest_Record(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(MissionScore_Compute(&noTime, zero, nullptr), -1);
    EXPECT_STREQ(MissionScore_RankKey(-1, 2), "Unranked");
    EXPECT_STREQ(MissionScore_RankKey(0, 0), "Rank1");
    EXPECT_STREQ(MissionScore_RankKey(2, 1), "Rank6");
    EXPECT_STREQ(MissionScore_RankKey(1, 2), "Rank8");
    // A rank-0 time target of -1 switches the time check off for every rank.
    float noTimeCheck[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES];
    std::memcpy(noTimeCheck, MISSIONSCORETEST_TARGETS, sizeof(noTimeCheck));
    noTimeCheck[0][MISSIONSCORE_TIME] = -1.0f;
    MissionScoreRecord slow = MissionScoreTest_Record(0, 5000, 0, 100, 0, 0);
    EXPECT_EQ(MissionScore_Compute(&slow, MISSIONSCORETEST_TARGETS, nullptr), -1);
    EXPECT_EQ(MissionScore_Compute(&slow, noTimeCheck, nullptr), 2);
    // Loads never count, whatever their targets say.
    float loads[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES];
    std::memcpy(loads, MISSIONSCORETEST_TARGETS, sizeof(loads));
    loads[2][MISSIONSCORE_LOADS] = -50.0f;
    MissionScoreRecord best = MissionScoreTest_Record(0, 200, 0, 100, 0, 0);
    best.counterB = 40;
    EXPECT_EQ(MissionScore_Compute(&best, loads, nullptr), 2);
}

TEST_F(MissionScoreTest, TableCells) {
    // Rank 0: the table shows rank 1's targets; the times spotted failed them.
    MissionScoreScreen* s = Screen(MissionScoreTest_Record(0, 500, 6, 60, 10, 5), &MISSIONSCORETEST_TARGETS[0][0]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rank, 0);
    EXPECT_EQ(s->targetRank, 1);
    EXPECT_STREQ(s->cells[0][2].text, "Target");
    EXPECT_STREQ(s->cells[1][0].text, "Time To Complete Mission:");
    EXPECT_STREQ(s->cells[1][1].text, "0:08:20");
    EXPECT_STREQ(s->cells[1][2].text, "0:10:00");
    EXPECT_STREQ(s->cells[2][1].text, "6");
    EXPECT_STREQ(s->cells[2][2].text, "5");
    EXPECT_EQ(s->cells[2][1].green, 0.0f) << "a failed value is red";
    EXPECT_EQ(s->cells[1][1].green, 128.0f);
    EXPECT_STREQ(s->cells[3][1].text, "60%");
    EXPECT_STREQ(s->cells[3][2].text, "50%");
    EXPECT_STREQ(s->cells[4][1].text, "50%");
    EXPECT_STREQ(s->cells[4][2].text, "40%");
    EXPECT_STREQ(s->cells[5][1].text, "Rank1");
    EXPECT_STREQ(s->title, "") << "flag 8: no title";

    // Rank 2: no target column, every value white; no shot: "Not Available".
    MissionScoreRecord best = MissionScoreTest_Record(2, 200, 0, 100, 0, 0);
    s = Screen(best, &MISSIONSCORETEST_TARGETS[0][0]);
    EXPECT_EQ(s->rank, 2);
    EXPECT_EQ(s->targetRank, -1);
    for (int row = 0; row < MISSIONSCORESCREEN_ROWS; row++) {
        EXPECT_STREQ(s->cells[row][2].text, "") << "row " << row;
        EXPECT_EQ(s->cells[row][1].green, 128.0f) << "row " << row;
    }
    EXPECT_STREQ(s->cells[4][1].text, "Not Available");
    EXPECT_STREQ(s->cells[5][1].text, "Rank9");

    // All targets 0 and no time: unranked; a time target of -1 empties the time row.
    float targets[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES] = {};
    targets[0][MISSIONSCORE_TIME] = -1.0f;
    s = Screen(MissionScoreTest_Record(0, 0, 0, 0, 0, 0), &targets[0][0]);
    EXPECT_EQ(s->rank, -1);
    EXPECT_STREQ(s->cells[5][1].text, "Unranked");
    for (int column = 0; column < MISSIONSCORESCREEN_COLUMNS; column++) EXPECT_STREQ(s->cells[1][column].text, "");
    EXPECT_STREQ(s->cells[2][0].text, "Times Spotted:");

    EXPECT_EQ(MissionScoreScreen_New(15, level, nullptr, nullptr, 0, 0, 0, 0, "", ""), nullptr);
}

// Keeping the best record: the stored one is replaced only by one at least as good
// on at least the same difficulty.
TEST_F(MissionScoreTest, RecordKeepsTheBest) {
    struct Step {
        const char* name;
        MissionScoreRecord record;
        int stored;          // MissionScore_Keep's answer
        int keptSeconds;     // the stored record's time afterwards, in seconds (0: none stored)
    };
    const Step steps[] = {
        {"a record without a time (a mission just started) is not stored", MissionScoreTest_Record(1, 0, 0, 100, 0, 0), 0, 0},
        {"the first record is stored", MissionScoreTest_Record(1, 500, 6, 60, 10, 5), 1, 500},
        {"a lower rank keeps the old", MissionScoreTest_Record(1, 1000, 0, 100, 0, 0), 0, 500},
        {"an equal rank replaces it", MissionScoreTest_Record(1, 550, 6, 60, 10, 5), 1, 550},
        {"a lower difficulty never replaces it", MissionScoreTest_Record(0, 200, 0, 100, 10, 10), 0, 550},
        {"a higher difficulty with a better rank does", MissionScoreTest_Record(2, 400, 3, 60, 10, 5), 1, 400},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(MissionScore_Keep(&s.record), s.stored);
        const MissionScoreRecord* kept = Config_FindMissionScore(1);
        EXPECT_EQ(kept != nullptr ? kept->time / 30 : 0, s.keptSeconds);
    }
    const MissionScoreRecord* kept = Config_FindMissionScore(1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->targets[2][MISSIONSCORE_HEALTH], 75.0f) << "the targets in force are kept with it";
    // Without settings in the level nothing is stored.
    Task_Delete(&settings->task);
    MissionScoreRecord other = MissionScoreTest_Record(2, 100, 0, 100, 0, 0);
    other.missionID = 2;
    EXPECT_EQ(MissionScore_Keep(&other), 0);
    EXPECT_EQ(Config_FindMissionScore(2), nullptr);
}

}  // namespace
