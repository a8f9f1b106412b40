// Mission 10's usable objects driven from outside: the program itself
// (tessavoor-tool play Level10) and the world command on the mission's
// level, run as separate programs over the sample game folder. The values
// expected are the rules of the objects and the mission's own settings
// (data/missions/m10, scripts/make_mission10_level.py).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "objects_play_support.h"

namespace {

// Steps of a second; a blast that reaches a crate's capacity sets it off
// "Explosion delay" x 30 + 1 steps later (the crates' delay is 1 s).
constexpr int OBJPLAY_STEPS_PER_SECOND = 30;
constexpr int OBJPLAY_CRATE_DELAY_STEPS = 1 * OBJPLAY_STEPS_PER_SECOND + 1;

// The mission's level as the world command loads it: its folder, the common
// models, the depot (location) and the objects package (level).
const char* const OBJPLAY_WORLD =
    "world missions/m10/objects.qsc --mission missions/m10 --common --package building --package objects";
// A camera in the study's doorway, 1 m up, looking along +y at the two crates.
const char* const OBJPLAY_CAMERA = "100000,118500,104096,-1.5708,0,0";
// The middle of the east crate's lower half, and a point where the crate's top was, in the 640 x 480 shot.
constexpr int OBJPLAY_LOW_X = 400, OBJPLAY_LOW_Y = 370;
constexpr int OBJPLAY_HIGH_X = 240, OBJPLAY_HIGH_Y = 260;

class ObjectsPlayTest : public objplay::DataFolderTest {};

using ObjPlayPixel = objplay::Pixel;
constexpr auto ObjPlay_Lines = objplay::Lines;
constexpr auto ObjPlay_Pixel = objplay::ReadPixel;

// The line after the console's echo of `eval EXPR` (the value the console printed), or "".
std::string ObjPlay_Eval(const std::vector<std::string>& lines, const std::string& expression, int occurrence = 0) {
    for (size_t k = 0; k + 1 < lines.size(); k++) {
        if (lines[k] == "eval " + expression && occurrence-- == 0) {
            for (size_t j = k + 1; j < lines.size(); j++) {
                if (!lines[j].empty()) return lines[j];
            }
        }
    }
    return "";
}

TEST_F(ObjectsPlayTest, ThePlayerOpensTheStudyDoorWithTheUseKey) {
    // The player starts before the study door's handle, facing it; E at step 20
    // toggles it, and its 1 s swing (30 steps) ends before step 60.
    const tv::ToolRun run = tv::RunTool("play Level10 --key 20:E --steps 60 --every 15 --watch Door_3.isOpen");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = ObjPlay_Lines(run.out);
    const struct {
        const char* line;
    } expected[] = {{"1: flow event 4 mission 10"},
                    {"15: watch Door_3.isOpen = 0.000000"},
                    {"45: watch Door_3.isOpen = 0.000000"},
                    {"60: watch Door_3.isOpen = 1.000000"},
                    {"end 60 running"}};
    for (const auto& e : expected) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), e.line), lines.end()) << e.line << "\n" << run.out;
    }
}

TEST_F(ObjectsPlayTest, TheStartBoxCountsThePlayerAndTheFrontDoorOpensToTheHack) {
    // The 2 m box of CRITERIA_HUMAN around the start holds the player; the front
    // door is locked while the desk computer is not hacked; a hack requested
    // at step 10 is applied at the terminal's next step, and the door's lock
    // follows its expression at the door's step after that.
    const tv::ToolRun run = tv::RunTool(
        "play Level10 --steps 12 --at '10:eval Terminal_SetHacked(7)' --watch AreaActivate_20.nActive "
        "--watch Door_4.isLocked --watch Terminal_7.isHacked");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = ObjPlay_Lines(run.out);
    for (const char* line : {"1: watch AreaActivate_20.nActive = 1.000000", "9: watch Door_4.isLocked = 1.000000",
                             "10: console 1.000000", "10: watch Terminal_7.isHacked = 1.000000",
                             "12: watch Door_4.isLocked = 0.000000"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << run.out;
    }
}

TEST_F(ObjectsPlayTest, ConsoleNativesReachOnlyTheirOwnType) {
    // Each native answers 1 for an object of its type and 0 for any other id.
    const struct {
        const char* call;
        const char* answer;
    } cases[] = {
        {"Switch_Press(9)", "1.000000"},           {"Switch_Press(3)", "0.000000"},
        {"Door_Toggle(3)", "1.000000"},            {"Door_Toggle(9)", "0.000000"},
        {"Door_Toggle(4000)", "0.000000"},         {"Terminal_SetHacked(7)", "1.000000"},
        {"Terminal_SetHacked(-1)", "0.000000"},    {"GenericTBA_SetFinished(8)", "1.000000"},
        {"GenericTBA_SetFinished(7)", "0.000000"}, {"Switch_Press(11)", "0.000000"},
    };
    std::string command = OBJPLAY_WORLD;
    for (const auto& c : cases) command += std::string(" --console 'eval ") + c.call + "'";
    // One step applies the press and the two completions.
    command += " --steps 1 --console 'eval Switch_9.isOn' --console 'eval Terminal_7.isHackedThisTick'"
               " --console 'eval GenericTBA_8.isFinished' --console 'eval GenericTBA_8.isExploded'"
               " --console 'eval GenericTBA_8.isActive'";
    const tv::ToolRun run = tv::RunTool(command);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = ObjPlay_Lines(run.out);
    for (const auto& c : cases) {
        EXPECT_EQ(ObjPlay_Eval(lines, c.call), c.answer) << c.call << "\n" << run.out;
    }
    // A finished code pad that cannot explode shows its opened model: it counts as exploded and inactive.
    for (const char* expression : {"Switch_9.isOn", "Terminal_7.isHackedThisTick", "GenericTBA_8.isFinished",
                                   "GenericTBA_8.isExploded"}) {
        EXPECT_EQ(ObjPlay_Eval(lines, expression), "1.000000") << expression << "\n" << run.out;
    }
    EXPECT_EQ(ObjPlay_Eval(lines, "GenericTBA_8.isActive"), "0.000000") << run.out;
}

TEST_F(ObjectsPlayTest, BlownCratesGoOffAfterTheirDelayAndShowTheirCharredModel) {
    // A blast of 5 between the crates reaches both beyond their capacity of 2;
    // they go off together 31 steps later. A shot 40 steps after the blast
    // shows the charred heaps where the pine crates stood, against a shot of
    // the untouched crates.
    const std::string crates = "eval ExplodeObject_11.isExploded + ExplodeObject_12.isExploded";
    const struct {
        const char* blast;
        const char* file;
        bool destroyed;
    } cases[] = {{"--explosion 100000,128672,102048,4096,4096,5", "crate.tga", true},
                 {"--explosion-hit 100000,128672,102048,4096,4096,5,WEAPON_ID_GRENADE", "hit.tga", true},
                 {"", "whole.tga", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const tv::ToolRun run = tv::RunTool(std::string(OBJPLAY_WORLD) + " " + c.blast + " --steps " +
                                            std::to_string(OBJPLAY_CRATE_DELAY_STEPS - 1) + " --console '" + crates +
                                            "' --steps 1 --console '" + crates + "' --steps " +
                                            std::to_string(40 - OBJPLAY_CRATE_DELAY_STEPS) + " --shot " + c.file +
                                            "," + OBJPLAY_CAMERA);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = ObjPlay_Lines(run.out);
        EXPECT_EQ(ObjPlay_Eval(lines, crates.substr(5), 0), "0.000000") << run.out;
        EXPECT_EQ(ObjPlay_Eval(lines, crates.substr(5), 1), c.destroyed ? "2.000000" : "0.000000") << run.out;
        ObjPlayPixel low{}, high{};
        ASSERT_TRUE(ObjPlay_Pixel(c.file, OBJPLAY_LOW_X, OBJPLAY_LOW_Y, &low));
        ASSERT_TRUE(ObjPlay_Pixel(c.file, OBJPLAY_HIGH_X, OBJPLAY_HIGH_Y, &high));
        if (c.destroyed) {
            // Charred (22, 20, 18) under the depot's lamps of 0.6: nearly black (13 at most).
            EXPECT_LE(low.r, 14);
            EXPECT_LE(low.g, 14);
            EXPECT_LE(low.b, 14);
            // Above the low heap the study's green far wall shows.
            EXPECT_GT(high.g, high.r + 30);
        } else {
            // Pine (214, 176, 104) under the same lamps, top and bottom.
            for (const ObjPlayPixel& p : {low, high}) {
                EXPECT_NEAR(p.r, 128, 10);
                EXPECT_GT(p.r, p.b + 20);
            }
        }
    }
}

TEST_F(ObjectsPlayTest, TheObjectAndStateToolsKnowTheTypesThroughTheStartUp) {
    // The tools make no types of their own: what the program's start-up
    // registers reads mission 10 back whole, and writes it as it reads it.
    const tv::ToolRun objects = tv::RunTool("objects missions/m10/objects.qsc first.qsc");
    ASSERT_EQ(objects.status, 0) << objects.err;
    const tv::ToolRun again = tv::RunTool("objects first.qsc second.qsc");
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string first = tv::ReadWholeFile("first.qsc");
    EXPECT_EQ(first, tv::ReadWholeFile("second.qsc"));
    const tv::ToolRun state = tv::RunTool("state missions/m10/objects.qsc state.qsc");
    ASSERT_EQ(state.status, 0) << state.err;
    const std::string saved = tv::ReadWholeFile("state.qsc");
    const struct {
        int id;
        const char* type;
    } objectsOfMission[] = {{3, "Door"},       {4, "Door"},          {5, "Door"},           {7, "Terminal"},
                            {8, "GenericTBA"}, {9, "Switch"},        {11, "ExplodeObject"}, {12, "ExplodeObject"},
                            {20, "AreaActivate"}};
    for (const auto& o : objectsOfMission) {
        const std::string task = "Task_New(" + std::to_string(o.id) + ", \"" + o.type + "\"";
        EXPECT_NE(first.find(task), std::string::npos) << task << "\n" << first;
        const std::string record = "DefineTaskState(" + std::to_string(o.id) + ", \"" + o.type + "\"";
        EXPECT_NE(saved.find(record), std::string::npos) << record << "\n" << saved;
    }
}

TEST_F(ObjectsPlayTest, AnExplosionHitRefusesABadWeapon) {
    const struct {
        const char* value;
        int status;
    } cases[] = {{"100000,128672,102048,4096,4096,5,7", 0},
                 {"100000,128672,102048,4096,4096,5,WEAPON_ID_RIFLE", 0},
                 {"100000,128672,102048,4096,4096,5", 0},
                 {"100000,128672,102048,4096,4096,5,NO_SUCH_WEAPON", 2},
                 {"100000,128672,102048,4096,4096,5,1.5", 2},
                 {"100000,128672,102048,4096,4096,5,", 2},
                 {"100000,128672,102048,-1,4096,5,7", 2}};
    for (const auto& c : cases) {
        const tv::ToolRun run = tv::RunTool(std::string(OBJPLAY_WORLD) + " --explosion-hit " + c.value);
        EXPECT_EQ(run.status, c.status) << c.value << "\n" << run.err;
        if (c.status == 2) {
            EXPECT_NE(run.err.find("--explosion-hit needs X,Y,Z,RADIUS,FALLOFF,DAMAGE[,WEAPON]"), std::string::npos)
                << run.err;
        } else {
            EXPECT_NE(run.out.find("human 0 damage"), std::string::npos) << run.out;
        }
    }
}

}  // namespace
