// tessavoor-tool play, run as a separate program on the sample game folder:
// the program's own start-up, the flow events it carries out, the frames it
// writes, and the arguments it refuses.
#include <fnmatch.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"
#include "sample_links.h"

namespace {

using tv::ReadWholeFile;

/*
A game folder of its own for each test: every entry of the sample data/
linked into the temporary folder, so that what the program writes (its
configuration, the frames) stays there and the sample folder is left alone.
*/
class ToolPlayTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        tv::LinkSampleData(".");
    }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
        if (line == wanted) {
            return true;
        }
    }
    return false;
}

TEST_F(ToolPlayTest, StartsAsTheProgramPrintsFlowEventsAndWritesFrames) {
    tv::ToolRun run = tv::RunTool("play --steps 5 --shot 2:early.tga --shot 5:frame.tga --shot 5:again.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 4u) << run.out;
    // The program starts with the intro: flow event 2, carried out in the first step.
    EXPECT_EQ(lines.front(), "flow 2 1") << run.out;
    EXPECT_EQ(lines.back(), "end 5 running") << run.out;
    for (const char* file : {"early.tga", "frame.tga"}) {
        SCOPED_TRACE(file);
        std::string shot;
        for (const std::string& line : lines) {
            if (line.rfind(std::string("shot "), 0) == 0 && line.find(file) != std::string::npos) {
                shot = line;
            }
        }
        ASSERT_FALSE(shot.empty()) << run.out;
        long step = 0;
        int width = 0;
        int height = 0;
        char name[64] = {};
        ASSERT_EQ(std::sscanf(shot.c_str(), "shot %ld %63s %d %d", &step, name, &width, &height), 4) << shot;
        EXPECT_EQ(step, std::string(file) == "early.tga" ? 2 : 5);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        // A 24-bit Targa of the printed size, top row first.
        std::string image = ReadWholeFile(file);
        ASSERT_EQ(image.size(), 18u + static_cast<size_t>(width) * static_cast<size_t>(height) * 3u);
        const uint8_t* header = reinterpret_cast<const uint8_t*>(image.data());
        EXPECT_EQ(header[2], 2);
        EXPECT_EQ(header[12] | (header[13] << 8), width);
        EXPECT_EQ(header[14] | (header[15] << 8), height);
        EXPECT_EQ(header[16], 24);
    }
    // Two shots of one step hold the same frame.
    EXPECT_EQ(ReadWholeFile("again.tga"), ReadWholeFile("frame.tga"));
}

// One pixel of a 24-bit Targa written top row first, as red, green, blue.
struct PlayRgb {
    double r, g, b;
};
PlayRgb Pixel(const std::string& image, int width, int x, int y) {
    size_t at = 18u + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3u;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(image.data()) + at;
    return PlayRgb{static_cast<double>(p[2]), static_cast<double>(p[1]), static_cast<double>(p[0])};
}
// `over` blended onto `under` with alpha a, colours on 0..255.
PlayRgb Blend(const PlayRgb& under, const PlayRgb& over, double a) {
    return PlayRgb{under.r * (1.0 - a) + over.r * a, under.g * (1.0 - a) + over.g * a, under.b * (1.0 - a) + over.b * a};
}
// Within the display's 16-bit steps (8 levels of red and blue) and the
// picture's own grain between neighbouring pixels.
bool Near(const PlayRgb& a, const PlayRgb& b) {
    return std::fabs(a.r - b.r) <= 10.0 && std::fabs(a.g - b.g) <= 10.0 && std::fabs(a.b - b.b) <= 10.0;
}
std::string Show(const PlayRgb& c) {
    return "(" + std::to_string(static_cast<int>(c.r)) + "," + std::to_string(static_cast<int>(c.g)) + "," +
           std::to_string(static_cast<int>(c.b)) + ")";
}

TEST_F(ToolPlayTest, TheMainMenuFollowsTheIntroWithItsFrameDrawn) {
    // Escape held from the start skips the intro in its first step: events 2 and 3.
    tv::ToolRun run = tv::RunTool("play --steps 200 --hold 1:Escape --shot 200:main.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    EXPECT_TRUE(HasLine(lines, "flow 2 1")) << run.out;
    EXPECT_TRUE(HasLine(lines, "flow 3 2")) << run.out;
    // The main menu's own display.
    ASSERT_TRUE(HasLine(lines, "shot 200 main.tga 640 480")) << run.out;
    std::string image = ReadWholeFile("main.tga");
    ASSERT_EQ(image.size(), 18u + 640u * 480u * 3u);
    auto at = [&](int x, int y) { return Pixel(image, 640, x, y); };

    // Screen 900's frame is (40, 40)-(600, 440) on the 640 by 480 page,
    // moved one pixel right and down: edges at x 41 and 601, y 41 and 441,
    // the band line 20 below the top edge at y 61. A line of width 1 is
    // drawn half a pixel up and left, on the border between two pixel rows
    // (or columns): either may light, but exactly one. Lines are colour
    // (65.28, 80.64, 125.44) of 128 at alpha 0.2; the band panel between the
    // top edge and the band line is (0.2, 0.5, 1.0) at alpha 0.2; the
    // gradient below it ends in black at alpha 0.05. Fully faded in by step 200.
    const PlayRgb line{65.28 / 128.0 * 255.0, 80.64 / 128.0 * 255.0, 125.44 / 128.0 * 255.0};
    const PlayRgb panel{0.2 * 255.0, 0.5 * 255.0, 255.0};
    const PlayRgb black{0.0, 0.0, 0.0};
    auto lit = [&](const PlayRgb& under) { return Blend(under, line, 0.2); };
    auto band = [&](const PlayRgb& under) { return Blend(under, panel, 0.2); };
    // One of two neighbouring pixels holds the line over what lies under it.
    auto oneLit = [&](const char* what, PlayRgb a, PlayRgb underA, PlayRgb b, PlayRgb underB) {
        bool first = Near(a, lit(underA)) && Near(b, underB);
        bool second = Near(a, underA) && Near(b, lit(underB));
        EXPECT_TRUE(first || second) << what << ": " << Show(a) << " " << Show(b) << " want " << Show(lit(underA))
                                     << " " << Show(underB) << " or " << Show(underA) << " " << Show(lit(underB));
    };
    for (int x : {100, 540}) {
        SCOPED_TRACE(x);
        PlayRgb above = at(x, 30);  // the picture alone, above the frame
        EXPECT_TRUE(Near(at(x, 50), band(above))) << Show(at(x, 50)) << " want " << Show(band(above));
        oneLit("top edge", at(x, 40), above, at(x, 41), band(above));
        oneLit("band line", at(x, 60), at(x, 55), at(x, 61), at(x, 55));
        PlayRgb below = at(x, 460);  // the picture alone, below the frame
        oneLit("bottom edge", at(x, 440), Blend(below, black, 0.05), at(x, 441), below);
    }
    for (int y : {45, 55}) {
        SCOPED_TRACE(y);
        PlayRgb left = at(30, y);
        oneLit("left edge", at(40, y), left, at(41, y), band(left));
        PlayRgb right = at(610, y);
        oneLit("right edge", at(600, y), band(right), at(601, y), right);
    }
}

/*
Without the Level switch the program shows the two logos before the main
menu: the intro is made in step 1, loads the first logo in step 2, and
each logo takes 122 steps (30 fading in, held to 90, 30 fading out, one
below zero), so the main menu is asked for in step 246. At step 60 the
first logo is shown at full brightness: its sides above the sea hold its
flat ground.
*/
TEST_F(ToolPlayTest, TheIntroShowsBothLogosBeforeTheMainMenu) {
    tv::ToolRun run = tv::RunTool("play --steps 400 --shot 60:logo.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(lines.front(), "flow 2 1") << run.out;
    EXPECT_TRUE(HasLine(lines, "flow 3 246")) << run.out;
    int mainMenus = 0;
    for (const std::string& line : lines) {
        mainMenus += line.rfind("flow 3 ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(mainMenus, 1) << run.out;
    // The logos are shown in the menus' display; the ground of "harrowlight.jpg" is (18, 30, 52).
    ASSERT_TRUE(HasLine(lines, "shot 60 logo.tga 640 480")) << run.out;
    std::string image = ReadWholeFile("logo.tga");
    ASSERT_EQ(image.size(), 18u + 640u * 480u * 3u);
    const PlayRgb ground{18.0, 30.0, 52.0};
    for (int y : {8, 300}) {
        for (int x : {8, 630}) {
            EXPECT_TRUE(Near(Pixel(image, 640, x, y), ground)) << x << "," << y << ": " << Show(Pixel(image, 640, x, y));
        }
    }
}

TEST_F(ToolPlayTest, SwitchesReachTheProgramsCommandLine) {
    // The Level switch starts a mission without the intro: flow event 4 first.
    tv::ToolRun run = tv::RunTool("play Level2 --steps 2");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "flow 4 1") << run.out;
    EXPECT_FALSE(HasLine(lines, "flow 2 1")) << run.out;
}

TEST_F(ToolPlayTest, KeysAndMouseAreFedAsWindowMessages) {
    // Every named kind of key, a move to negative coordinates, a press and
    // a release: the run takes them all and keeps going.
    tv::ToolRun run = tv::RunTool(
        "play --steps 4 --key 1:Down,Enter,escape,a,Z,0,9,F1,F12,Space,Tab,Backspace,PageDown,Home,Alt,Ctrl "
        "--key 1:Up --mouse 2:-20,32767 --mouse 3:100,200,1 --mouse 4:100,200,0");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).back(), "end 4 running") << run.out;
}

// Console lines run before their step, watches after every K-th step, both in the
// "ScriptDebugger" console; the flow event lines name the mission.
TEST_F(ToolPlayTest, ConsoleLinesAndWatches) {
    tv::ToolRun run = tv::RunTool("play --steps 4 --hold 1:Escape --every 2 --watch '1 + 2' --watch 'TASKTYPE_LEVELFLOW > 0' "
                                  "--at '3:eval 10 / 4' --at '3:nosuchcommand'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {
        "flow 2 1", "1: flow event 2 mission 0", "flow 3 2", "2: flow event 3 mission 0",
        "2: watch 1 + 2 = 3.000000", "2: watch TASKTYPE_LEVELFLOW > 0 = 1.000000",
        "3: at eval 10 / 4", "3: console 2.500000",
        "3: at nosuchcommand", "3: console Unknown command: 'nosuchcommand'",
        "4: watch 1 + 2 = 3.000000", "4: watch TASKTYPE_LEVELFLOW > 0 = 1.000000", "end 4 running"};
    EXPECT_EQ(Lines(run.out), expected) << run.out;
}

/*
Mission 1 played through with its recording: the player reaches the signal
house, the level flow's Complete value turns true in step 201, the next
step loads mission 2, and the options written then show mission 2 reached
up to the profile's difficulty and mission 1's score. Mission 2's load
records no score: its player's statistics have no time yet.
*/
TEST_F(ToolPlayTest, LevelFlowCompletesTheMissionAndTheScoreIsKept) {
    tv::ToolRun run = tv::RunTool("play Level1 Playback:recordings/campaign_m01 --steps 203 --every 1 "
                                  "--watch LevelFlow_1.isComplete");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    EXPECT_TRUE(HasLine(lines, "1: flow event 4 mission 1")) << run.out;
    EXPECT_TRUE(HasLine(lines, "200: watch LevelFlow_1.isComplete = 0.000000")) << run.out;
    EXPECT_TRUE(HasLine(lines, "201: watch LevelFlow_1.isComplete = 1.000000")) << run.out;
    EXPECT_TRUE(HasLine(lines, "202: flow event 4 mission 2")) << run.out;
    tv::ToolRun config = tv::RunTool("config");
    ASSERT_EQ(config.status, 0) << config.err;
    std::vector<std::string> options = Lines(config.out);
    // A new player plays on Medium (1): the list's second entry is now reached there and on
    // the easier difficulty, not on Hard.
    EXPECT_TRUE(HasLine(options, "difficulty 0 1")) << config.out;
    EXPECT_TRUE(HasLine(options, "reached 0 1 1 0")) << config.out;
    // Mission 1 on Medium in 201 steps, never spotted, no shot, full health; nothing for mission 2.
    EXPECT_TRUE(HasLine(options, "score 0 1 1 201 0 0 0 100")) << config.out;
    EXPECT_EQ(config.out.find("score 0 2 "), std::string::npos) << config.out;
}

/*
Mission 1 with its level flow's Complete and Failed both true from tick 30:
the mission ends failed in that step (failed clears complete) and keeps
running: no next mission is loaded, and the counters go on.
*/
TEST_F(ToolPlayTest, CompleteAndFailedInOneStepEndFailedAndTheLevelKeepsRunning) {
    namespace fs = std::filesystem;
    fs::path data = fs::path(TV_SOURCE_DIR) / "data" / "missions";
    fs::remove("missions");
    fs::create_directories("missions/m01");
    fs::create_symlink(data / "m02", "missions/m02");
    for (const char* file : {"list.qsc", "list.qvm", "m01/mission.qsc", "m01/mission.qvm"}) {
        fs::copy_file(data / file, fs::path("missions") / file);
    }
    std::string objects = ReadWholeFile((data / "m01/objects.qsc").string());
    const std::string flow = "\"AreaActivate_32.nActive > 0\",\n  \"HumanPlayer_0.isDead + (LevelFlow_1.nTick >= 5400)\"";
    size_t at = objects.find(flow);
    ASSERT_NE(at, std::string::npos) << "mission 1's level flow: complete at the signal house, failed at dawn";
    objects.replace(at, flow.size(), "\"LevelFlow_1.nTick >= 30\", \"LevelFlow_1.nTick >= 30\"");
    tv::WriteWholeFile("missions/m01/objects.qsc", objects);
    ASSERT_EQ(tv::RunTool("compile missions/m01/objects.qsc").status, 0);

    tv::ToolRun run = tv::RunTool("play Level1 --steps 40 --every 10 --watch LevelFlow_1.nTick "
                                  "--watch LevelFlow_1.isComplete --watch 'LevelFlow_LevelFailed()'");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    EXPECT_TRUE(HasLine(lines, "30: watch LevelFlow_LevelFailed() = 0.000000")) << run.out;
    EXPECT_TRUE(HasLine(lines, "40: watch LevelFlow_1.nTick = 40.000000")) << run.out;
    EXPECT_TRUE(HasLine(lines, "40: watch LevelFlow_1.isComplete = 0.000000")) << run.out;
    EXPECT_TRUE(HasLine(lines, "40: watch LevelFlow_LevelFailed() = 1.000000")) << run.out;
    EXPECT_EQ(run.out.find("mission 2"), std::string::npos) << run.out;
    EXPECT_TRUE(HasLine(lines, "end 40 running")) << run.out;
}

TEST_F(ToolPlayTest, BadArgumentsAreRefusedBeforeAnythingStarts) {
    struct Case {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"play --steps 0", "bad step count '0' (1 to 1000000)"},
        {"play --steps ten", "bad step count 'ten'"},
        {"play --steps 1000001", "bad step count '1000001'"},
        {"play --steps", "--steps needs a value"},
        {"play --frames 3", "unknown option '--frames'"},
        {"play --steps 10 --key 3:Enter,Nokey", "unknown key name 'Nokey'"},
        {"play --steps 10 --key 3:Enter,,Up", "unknown key name ''"},
        {"play --steps 10 --key Enter", "bad --key 'Enter' (STEP:... with STEP from 1)"},
        {"play --steps 10 --key 0:Enter", "bad --key '0:Enter'"},
        {"play --steps 10 --key 11:Enter", "bad --key '11:Enter': the step is beyond --steps 10"},
        {"play --steps 10 --mouse 2:40000,0", "bad --mouse '2:40000,0' (STEP:X,Y[,BUTTONS]"},
        {"play --steps 10 --mouse 2:1,2,8", "bad --mouse '2:1,2,8'"},
        {"play --steps 10 --mouse 2:1", "bad --mouse '2:1'"},
        {"play --steps 10 --mouse 2:1,2,3,4", "bad --mouse '2:1,2,3,4'"},
        {"play --steps 10 --mouse 2:1.5,2", "bad --mouse '2:1.5,2'"},
        {"play --steps 10 --shot 4:", "bad --shot '4:' (STEP:FILE.tga)"},
        {"play --shot 2:a.tga", "bad --shot '2:a.tga': the step is beyond --steps 1"},
        {"play --steps 10 --every 0", "bad --every '0' (1 to 1000000)"},
        {"play --steps 10 --watch ' '", "bad --watch ' ' (an expression)"},
        {"play --steps 10 --at 'eval 1'", "bad --at 'eval 1' (STEP:LINE with STEP from 1)"},
        {"play --steps 10 --at 0:eval", "bad --at '0:eval'"},
        {"play --steps 10 --at 3:", "bad --at '3:'"},
        {"play --steps 10 --at '11:eval 1'", "bad --at '11:eval 1': the step is beyond --steps 10"},
        {"play --steps 3 --key 2:A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P --key 2:Q,R,S,T,U,V,W,X,Y,Z,0,1,2,3,4,5,6",
         "more than 32 keys at step 2"},
        {"play --steps 3 --mouse 1:1,1 --mouse 1:2,2 --mouse 1:3,3 --mouse 1:4,4 --mouse 1:5,5 --mouse 1:6,6 "
         "--mouse 1:7,7 --mouse 1:8,8 --mouse 1:9,9 --mouse 1:10,10 --mouse 1:11,11 --mouse 1:12,12 "
         "--mouse 1:13,13 --mouse 1:14,14 --mouse 1:15,15 --mouse 1:16,16 --mouse 1:17,17",
         "more than 16 --mouse at step 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // Nothing ran: no flow event, no end line.
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace

namespace {

/*
An options file that does not load never stops the program: an empty image,
a file the resource layer would take for an archive, random bytes, and text
that fails, each give the defaults and a warning naming the file, and the
file is kept aside under ".damaged" (a second bad file beside the first gets
a number). The next start finds nothing to complain about.
*/
TEST_F(ToolPlayTest, ADamagedOptionsFileGivesTheDefaultsAndIsKeptAside) {
    std::string noise;
    uint32_t seed = 12345;
    for (int i = 0; i < 700; i++) {
        seed = seed * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(seed >> 24));
    }
    struct Case {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"config.qvm", ""},
        {"config.qvm", std::string("RESOURCE") + std::string(40, '\0')},
        {"config.qvm", noise},
        {"config.qvm", std::string("QIMG") + std::string(60, '\x7f')},
        {"config.qsc", "GOVersion(5);\r\nGOStart(0);\r\nGOPlayer(\"Ann\";\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" of ") + std::to_string(c.bytes.size()) + " bytes");
        for (const char* stale : {"config.qvm", "config.qsc", "config.qvm.damaged", "config.qsc.damaged",
                                  "config.qvm.damaged.1", "warninglog.txt"}) {
            std::filesystem::remove(stale);
        }
        tv::WriteWholeFile(c.file, c.bytes);
        tv::ToolRun run = tv::RunTool("play --steps 5");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(HasLine(Lines(run.out), "end 5 running")) << run.out;
        std::string log = run.err + ReadWholeFile("warninglog.txt");
        EXPECT_NE(log.find(std::string("options file PLAYER:") + c.file + " does not load"), std::string::npos) << log;
        EXPECT_NE(log.find("defaults are used"), std::string::npos) << log;
        EXPECT_EQ(ReadWholeFile(std::string(c.file) + ".damaged"), c.bytes);

        // The defaults were used: the program's new file holds the new player's profile.
        tv::ToolRun config = tv::RunTool("config");
        ASSERT_EQ(config.status, 0) << config.err;
        EXPECT_NE(config.out.find("profiles 1 0\npassword none\nprofile 0 Arlen Velko\n"), std::string::npos)
            << config.out;

        // A second bad image beside the kept one: kept under a number, the first untouched.
        std::filesystem::remove("config.qsc");
        tv::WriteWholeFile("config.qvm", "RESOURCE");
        run = tv::RunTool("play --steps 2");
        ASSERT_EQ(run.status, 0) << run.err;
        if (std::string(c.file) == "config.qvm") {
            EXPECT_EQ(ReadWholeFile("config.qvm.damaged"), c.bytes);
            EXPECT_EQ(ReadWholeFile("config.qvm.damaged.1"), "RESOURCE");
        } else {
            EXPECT_EQ(ReadWholeFile("config.qvm.damaged"), "RESOURCE");
        }
    }
}

}  // namespace

namespace {

bool PlayIgnoredByTheRepository(const std::vector<std::string>& patterns, const std::string& name) {
    for (const std::string& pattern : patterns) {
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_PATHNAME) == 0) {
            return true;
        }
    }
    return false;
}

/*
A run of the program in a clean copy of the sample game folder changes none
of the folder's files; what it writes (the player's options, settings and
logs) is all ignored by the repository, so that running from the source tree
leaves it clean.
*/
class PlayerFilesTest : public TempDirTest {};

TEST_F(PlayerFilesTest, ARunChangesNoFileOfTheGameFolderAndWritesOnlyIgnoredOnes) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(TV_SOURCE_DIR) / "data";
    std::vector<std::string> ignored;
    std::istringstream rules(ReadWholeFile(fs::path(TV_SOURCE_DIR) / ".gitignore"));
    for (std::string line; std::getline(rules, line);) {
        if (line.rfind("data/", 0) == 0) {
            ignored.push_back(line.substr(5));
            if (line.back() == '/') {
                ignored.back().pop_back();
            }
        } else if (!line.empty() && line[0] != '#' && line[0] != '/' && line.find('/') == std::string::npos) {
            ignored.push_back(line);  // a name ignored in every folder
        }
    }
    const fs::path game = dir / "game";
    fs::create_directories(game);
    // The folder as a clean clone has it: the program's own files left out.
    for (const auto& entry : fs::directory_iterator(data)) {
        std::string name = entry.path().filename().string();
        if (!PlayIgnoredByTheRepository(ignored, name)) {
            fs::copy(entry.path(), game / name, fs::copy_options::recursive);
        }
    }
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
        if (entry.is_regular_file()) {
            before[fs::relative(entry.path(), game).string()] = ReadWholeFile(entry.path());
        }
    }
    fs::path old = fs::current_path();
    fs::current_path(game);
    tv::ToolRun run = tv::RunTool("play --steps 5");
    fs::current_path(old);
    ASSERT_EQ(run.status, 0) << run.err;

    std::set<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
        std::string name = fs::relative(entry.path(), game).string();
        if (!entry.is_regular_file()) {
            continue;
        }
        auto found = before.find(name);
        if (found == before.end()) {
            written.insert(name);
            EXPECT_TRUE(PlayIgnoredByTheRepository(ignored, name.substr(0, name.find('/')))) << name;
        } else {
            EXPECT_TRUE(ReadWholeFile(entry.path()) == found->second) << name << " changed";
        }
    }
    for (const auto& [name, bytes] : before) {
        EXPECT_TRUE(fs::exists(game / name)) << name << " removed";
    }
    // The player's options were written, from the defaults.
    EXPECT_TRUE(written.count("config.qvm") || written.count("config.qsc"));
}

}  // namespace
