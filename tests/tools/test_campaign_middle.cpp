// The middle of the single-player campaign played through the real program:
// `tessavoor-tool play LevelN Playback:recordings/campaign_mNN` in a game
// folder of links to the sample data. A recorded play-through meets the
// mission's objective and the flow goes on to the next mission of the list;
// a player who does nothing, or who plays it badly, fails it; every text the
// mission's objects name stands in the language archives of all six
// languages.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sample_game_folder.h"
#include "tool_run.h"

namespace {

class CampaignMiddlePlayTest : public SampleGameFolderTest {
protected:
    void SetUp() override {
        SampleGameFolderTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
};

// The step of the line "STEP: flow event 4 mission M" (the flow loading
// mission M), or -1 when the run printed none.
long CampaignMiddle_LoadStep(const std::string& out, int mission) {
    const std::string tail = ": flow event 4 mission " + std::to_string(mission) + "\n";
    const size_t at = out.find(tail);
    if (at == std::string::npos) return -1;
    const size_t start = out.rfind('\n', at);
    return std::strtol(out.c_str() + (start == std::string::npos ? 0 : start + 1), nullptr, 10);
}

// The value the watch EXPR printed after STEP, or -1 when it printed none.
double CampaignMiddle_Watch(const std::string& out, long step, const std::string& expr) {
    const std::string line = std::to_string(step) + ": watch " + expr + " = ";
    const size_t at = out.find(line);
    return at == std::string::npos ? -1.0 : std::strtod(out.c_str() + at + line.size(), nullptr);
}

struct CampaignMiddleMission {
    int id;
    int next;             // the mission after it in data/missions/list.qsc
    const char* recording;
    long steps;           // the recording's length: the play-through ends within it
    const char* failed;         // the flow's failed flag
    const char* failRecording;  // a play-through that fails it; none: doing nothing fails it
    const char* failAt;         // a console line that brings the failure's clock forward, or none
    long failSteps;             // the mission has failed after these
};

const CampaignMiddleMission CAMPAIGN_MIDDLE_MISSIONS[] = {
    // Mission 13: the car's blast kills a rifleman who stays by it.
    {13, 4, "recordings/campaign_m13", 110, "LevelFlow_33.isFailed", "recordings/campaign_m13_close", nullptr, 110},
    // Mission 4: the guard changes a minute (1800 steps) in, brought forward to
    // ten steps before; a player still in the yard then has failed.
    {4, 5, "recordings/campaign_m04", 289, "LevelFlow_2.isFailed", nullptr, "2:eval LevelFlow_2.nTick = 1790", 20},
    // Mission 5: a player who runs straight into the hall is seen by the guard
    // by the doorway, who tells his squad.
    {5, 11, "recordings/campaign_m05", 917, "LevelFlow_2.isFailed", "recordings/campaign_m05_seen", nullptr, 805},
    // Mission 11: the lobby camera raises the alarm after three seconds of sight.
    {11, 6, "recordings/campaign_m11", 110, "LevelFlow_1.isFailed", nullptr, nullptr, 100},
};

/*
Each recording meets its mission's objective: the flow loads the next
mission of the list within the recording, and the level had not failed
before (the flag read every ten steps stays 0 while the level is there).
*/
TEST_F(CampaignMiddlePlayTest, EachRecordedPlayThroughCompletesItsMission) {
    for (const CampaignMiddleMission& m : CAMPAIGN_MIDDLE_MISSIONS) {
        SCOPED_TRACE("mission " + std::to_string(m.id));
        const tv::ToolRun run = tv::RunTool("play Level" + std::to_string(m.id) + " Playback:" + m.recording +
                                            " --steps " + std::to_string(m.steps) + " --every 10 --watch " +
                                            m.failed);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(CampaignMiddle_LoadStep(run.out, m.id), 1) << run.out;
        const long done = CampaignMiddle_LoadStep(run.out, m.next);
        ASSERT_GT(done, 1) << run.out;
        for (long step = 10; step < done; step += 10) {
            EXPECT_EQ(CampaignMiddle_Watch(run.out, step, m.failed), 0.0) << "step " << step << "\n" << run.out;
        }
    }
}

// A player who does nothing, or plays the failing recording, fails the
// mission, and the flow never moves on.
TEST_F(CampaignMiddlePlayTest, APlayerWhoPlaysItWrongFailsEachMission) {
    for (const CampaignMiddleMission& m : CAMPAIGN_MIDDLE_MISSIONS) {
        SCOPED_TRACE("mission " + std::to_string(m.id));
        const std::string playback = m.failRecording != nullptr ? std::string(" Playback:") + m.failRecording : "";
        const std::string at = m.failAt != nullptr ? std::string(" --at '") + m.failAt + "'" : "";
        const tv::ToolRun run = tv::RunTool("play Level" + std::to_string(m.id) + playback + at + " --steps " +
                                            std::to_string(m.failSteps) + " --every " +
                                            std::to_string(m.failSteps) + " --watch " + m.failed);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(CampaignMiddle_Watch(run.out, m.failSteps, m.failed), 1.0) << run.out;
        EXPECT_EQ(CampaignMiddle_LoadStep(run.out, m.next), -1) << run.out;
    }
}

// Mission 11's camera: the alarm the failure is made of.
TEST_F(CampaignMiddlePlayTest, TheDepotWatchFailsWhenTheCameraRaisesTheAlarm) {
    const tv::ToolRun run =
        tv::RunTool("play Level11 --steps 100 --every 5 --watch AlarmControl_4.isAlarm --watch LevelFlow_1.isFailed");
    ASSERT_EQ(run.status, 0) << run.err;
    for (long step = 5; step <= 100; step += 5) {
        EXPECT_EQ(CampaignMiddle_Watch(run.out, step, "AlarmControl_4.isAlarm"),
                  CampaignMiddle_Watch(run.out, step, "LevelFlow_1.isFailed"))
            << "step " << step << "\n" << run.out;
    }
    EXPECT_EQ(CampaignMiddle_Watch(run.out, 85, "LevelFlow_1.isFailed"), 0.0) << run.out;
}

/*
Mission 13's flow completes on the car's "isExploded", a variable a level
script may set as well as the car's own explosion. Set from the console on
a car that never exploded, the mission completes and the next one loads: the
car, still in the world, leaves it with the level (a car flagged exploded
used to stay linked in the world's cubes after its deletion, and the
player's removal then wrote into freed memory).
*/
TEST_F(CampaignMiddlePlayTest, ACarFlaggedExplodedByAScriptLeavesTheWorldWithItsLevel) {
    const tv::ToolRun run = tv::RunTool("play Level13 --steps 40 --at '30:eval Car_31.isExploded = 1'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("AddressSanitizer"), std::string::npos) << run.err;
    EXPECT_GT(CampaignMiddle_LoadStep(run.out, 4), 1) << run.out;
}

// The objectives' and the status messages' texts of each mission, in each language's archives.
TEST_F(CampaignMiddlePlayTest, EveryTextTheMissionsNameIsInEachLanguage) {
    struct Text {
        const char* archive;
        const char* key;
    };
    const Text texts[] = {
        {"objectives.res", "m04_check_crates"},
        {"objectives.res", "m04_find_gap"},
        {"objectives.res", "m04_cross_yard"},
        {"objectives.res", "m04_before_change"},
        {"messages.res", "m04_hq_briefing1"},
        {"messages.res", "m04_hq_briefing2"},
        {"messages.res", "m04_failed_time"},
        {"objectives.res", "m13_wreck_car"},
        {"messages.res", "m13_hq_briefing1"},
        {"messages.res", "m13_hq_briefing2"},
        {"messages.res", "m13_failed_killed"},
        {"objectives.res", "m05_reach_corner"},
        {"objectives.res", "m05_unseen"},
        {"messages.res", "m05_hq_briefing1"},
        {"messages.res", "m05_hq_briefing2"},
        {"messages.res", "m05_failed_seen"},
        {"objectives.res", "m11_reach_machine_room"},
        {"messages.res", "m11_hq_briefing1"},
        {"messages.res", "m11_hq_briefing2"},
        {"messages.res", "m11_failed_alarm"},
    };
    for (const char* language : {"ENGLISH", "USA", "FRENCH", "GERMAN", "ITALIAN", "SPANISH"}) {
        for (const Text& text : texts) {
            const std::string archive = tv::ReadWholeFile(std::string("language/") + language + "/" + text.archive);
            const std::string member = std::string(language) + "/" + text.key;
            EXPECT_NE(archive.find(member), std::string::npos) << member << " in " << text.archive;
        }
    }
}

}  // namespace
