// Mission 12's sub-level driven from outside: the object-file writer, the
// world command and the program itself on the sample game folder. The
// crates and the switch of the study live in missions/m12/sub.qsc, which
// the level names through SubLevel_40 (scripts/make_mission12_level.py).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "objects_play_support.h"
#include "tool_run.h"
#include "sample_links.h"

namespace {

// The sample data/ linked into a private working folder (the suite's engine
// is already up: the shared sample-folder fixture would start another).
class Mission12PlayTest : public ::testing::Test {
protected:
    std::optional<tv::PrivateWorkingFolder> folder;
    void SetUp() override {
        folder.emplace();
        tv::LinkSampleData(".");
    }
    void TearDown() override { folder.reset(); }
};

std::vector<std::string> M12_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t M12_Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

TEST_F(Mission12PlayTest, TheWrittenLevelKeepsTheSubLevelLineAndNoneOfItsTasks) {
    const tv::ToolRun run = tv::RunTool("objects --definitions missions/m12/objects.qsc written.qsc");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string written = tv::ReadWholeFile("written.qsc");
    EXPECT_EQ(M12_Count(written, ", \"SubLevel\", \""), 1u) << written;
    EXPECT_EQ(M12_Count(written, "\"missions/m12/sub.qsc\""), 1u) << written;
    for (const char* type : {", \"ExplodeObject\", \"", ", \"Switch\", \""}) {
        EXPECT_EQ(M12_Count(written, type), 0u) << type << "\n" << written;
    }
}

TEST_F(Mission12PlayTest, TheSubLevelsTasksExistInTheWorldAndInPlay) {
    const tv::ToolRun world = tv::RunTool(
        "world missions/m12/objects.qsc --mission missions/m12 --common --package building --package objects "
        "--print 41 --print 42 --print 43");
    ASSERT_EQ(world.status, 0) << world.err;
    const std::vector<std::string> lines = M12_Lines(world.out);
    // The two crates 0.1 m apart in the study and the switch on the lobby's east wall, as the sub-level file places them.
    for (const char* start : {"object 41 ExplodeObject position 97747", "object 42 ExplodeObject position 102253",
                              "object 43 Switch position 108090"}) {
        const bool found = std::any_of(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return l.rfind(start, 0) == 0; });
        EXPECT_TRUE(found) << start << "\n" << world.out;
    }

    const tv::ToolRun play = tv::RunTool("play Level12 --steps 3 --watch Switch_43.isOn --watch ExplodeObject_41.isExploded");
    ASSERT_EQ(play.status, 0) << play.err;
    const std::vector<std::string> played = M12_Lines(play.out);
    for (const char* line : {"1: flow event 4 mission 12", "3: watch Switch_43.isOn = 0.000000",
                             "3: watch ExplodeObject_41.isExploded = 0.000000", "end 3 running"}) {
        EXPECT_NE(std::find(played.begin(), played.end(), line), played.end()) << line << "\n" << play.out;
    }
}

TEST_F(Mission12PlayTest, TheGoodsLiftClimbsItsStopsOneTripAtATime) {
    // Always sent up, the lift leaves stop 0 on the first step; a 3 m trip at
    // 2 m/s takes at least 45 steps (more with the start and the slow-down
    // of the last tenth), so it is still under way at step 30, stands at
    // stop 1 on some later watch and at the last stop, 2, by step 150,
    // where sending it up changes nothing.
    const tv::ToolRun run = tv::RunTool("play Level12 --steps 150 --every 30 --watch Lift_5.nCurrentFloor");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = M12_Lines(run.out);
    for (const char* line : {"30: watch Lift_5.nCurrentFloor = 0.000000", "150: watch Lift_5.nCurrentFloor = 2.000000",
                             "end 150 running"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << run.out;
    }
    const bool atFirst = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("watch Lift_5.nCurrentFloor = 1.000000") != std::string::npos;
    });
    EXPECT_TRUE(atFirst) << run.out;
}

// The mission's level as the world command loads it: its folder, the common
// models, the depot (location) and the objects package (level).
const char* const M12_WORLD =
    "world missions/m12/objects.qsc --mission missions/m12 --common --package building --package objects";

// The position a `--print ID` line gives for the object, from the occurrence-th such line.
bool M12_Position(const std::vector<std::string>& lines, int id, int occurrence, double xyz[3]) {
    const std::string start = "object " + std::to_string(id) + " ";
    for (const std::string& line : lines) {
        if (line.rfind(start, 0) != 0 || occurrence-- != 0) continue;
        const size_t at = line.find(" position ");
        return at != std::string::npos &&
               std::sscanf(line.c_str() + at, " position %lf %lf %lf", &xyz[0], &xyz[1], &xyz[2]) == 3;
    }
    return false;
}

TEST_F(Mission12PlayTest, TheYardsMachineryStandsInTheWorldWithItsModels) {
    const tv::ToolRun run = tv::RunTool(std::string(M12_WORLD) +
                                        " --print 5 --print 55 --print 56 --print 57 --print 58 --print 59 --print 60"
                                        " --print 61 --print 62 --print 63");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = M12_Lines(run.out);
    const struct {
        const char* object;
        const char* model;
    } expected[] = {{"object 5 Lift ", "model lift_1 "},
                    {"object 55 Elevator ", "model elev_1 "},
                    {"object 56 ElevatorFloorIndicator ", "model elind_off_1 "},
                    {"object 57 RotatingObject ", "model fan_1 "},
                    {"object 58 ConveyorBelt ", "model belt_1 "},
                    {"object 59 HumanSoldier ", nullptr},
                    {"object 60 Ladder ", "model ladder_1 "},
                    {"object 61 Wire ", "model wire_1 "},
                    {"object 62 Wire ", "model wire_1 "},
                    {"object 63 Cabinet ", "model cabinet_1 "}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.object);
        auto at = std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.rfind(e.object, 0) == 0; });
        ASSERT_NE(at, lines.end()) << run.out;
        if (e.model == nullptr) continue;
        // The object's model line follows its position, orientation and scale.
        auto model = std::find_if(at + 1, lines.end(), [](const std::string& l) { return l.rfind("model ", 0) == 0; });
        ASSERT_NE(model, lines.end()) << run.out;
        EXPECT_EQ(model->rfind(e.model, 0), 0u) << *model;
    }
    // The cabinet carries its two drawers as magic objects.
    EXPECT_EQ(M12_Count(run.out, "magicobj Drawer drawer_1 "), 2u) << run.out;
    // Each wire is scaled to its length: sqrt(30^2 + 1) and sqrt(25^2 + 1) m.
    EXPECT_NE(run.out.find("scale 1 30.0166"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("scale 1 25.0199"), std::string::npos) << run.out;
}

TEST_F(Mission12PlayTest, TheSoldierOnTheBeltIsCarriedAlongItAtItsSpeed) {
    // The belt runs along +x at 0.5 m/s: 60 steps (2 s at 30 steps a second)
    // carry the soldier standing on it about 1 m (4,096 units) east; the
    // first step only sets him down on the belt, so one step's push
    // (0.5 x 4096 / 30 units) is the tolerance. He stays on the belt's line.
    const tv::ToolRun run = tv::RunTool(std::string(M12_WORLD) + " --print 59 --steps 60 --print 59");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = M12_Lines(run.out);
    double before[3] = {}, after[3] = {};
    ASSERT_TRUE(M12_Position(lines, 59, 0, before)) << run.out;
    ASSERT_TRUE(M12_Position(lines, 59, 1, after)) << run.out;
    const double step = 0.5 * 4096.0 / 30.0;
    EXPECT_NEAR(after[0] - before[0], 4096.0, step + 1.0) << run.out;
    EXPECT_NEAR(after[1], before[1], 1.0) << run.out;
    // On the belt's 0.3 m top, not fallen through it.
    EXPECT_NEAR(after[2], 100000.0 + 0.3 * 4096.0, 2.0) << run.out;
}

TEST_F(Mission12PlayTest, TheElevatorCarLeavesItsGroundStopUpItsShaft) {
    // A camera 10 m south of the shaft, 1.1 m up, looking north at the car's
    // middle. At the start the car (yellow paint, under the depot's lamps)
    // fills the middle of the shot; 150 steps later, sent to the top stop
    // at 2 m/s, it has climbed out of view and the yard's grey concrete
    // behind it shows there.
    const std::string camera = "165536,63136,104506,-1.5708,0,0";
    const tv::ToolRun run = tv::RunTool(std::string(M12_WORLD) + " --steps 1 --print 55 --shot start.tga," + camera +
                                        " --steps 149 --print 55 --shot later.tga," + camera);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = M12_Lines(run.out);
    double start[3] = {}, later[3] = {};
    ASSERT_TRUE(M12_Position(lines, 55, 0, start)) << run.out;
    ASSERT_TRUE(M12_Position(lines, 55, 1, later)) << run.out;
    // On its vertical path: the same x and y, between the first and the top stop (9 m up).
    EXPECT_EQ(later[0], start[0]);
    EXPECT_EQ(later[1], start[1]);
    EXPECT_GT(later[2], start[2] + 2.2 * 4096.0);
    EXPECT_LE(later[2], 100000.0 + 9.0 * 4096.0);
    objplay::Pixel car{}, sky{};
    ASSERT_TRUE(objplay::ReadPixel("start.tga", 320, 250, &car));
    ASSERT_TRUE(objplay::ReadPixel("later.tga", 320, 250, &sky));
    EXPECT_GT(car.r, car.b + 30);
    EXPECT_GT(car.g, car.b + 30);
    EXPECT_LT(sky.r, sky.b + 30);
    EXPECT_LT(sky.g, sky.b + 30);
}

TEST_F(Mission12PlayTest, TheProgramsOwnFrameShowsTheElevatorCarClimbing) {
    // The player starts on the water tank's roof facing the car 6 m away.
    // On the first step the car (yellow paint under the depot's lamps)
    // stands at its ground stop, low in the frame, the night sky at the
    // frame's middle; two seconds later, sent to the top stop at 2 m/s, it
    // has climbed into the middle of the frame.
    const tv::ToolRun run = tv::RunTool("play Level12 --steps 60 --shot 1:start.tga --shot 60:climbing.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    const struct {
        const char* file;
        int x, y;
        bool car;
    } probes[] = {{"start.tga", 512, 660, true},
                  {"start.tga", 512, 384, false},
                  {"climbing.tga", 512, 384, true}};
    for (const auto& p : probes) {
        objplay::Pixel px{};
        ASSERT_TRUE(objplay::ReadPixel(p.file, p.x, p.y, &px)) << p.file;
        if (p.car) {
            EXPECT_GT(px.r, px.b + 30) << p.file << " " << p.x << "," << p.y;
            EXPECT_GT(px.g, px.b + 30) << p.file << " " << p.x << "," << p.y;
        } else {
            EXPECT_LT(px.r + px.g + px.b, 60) << p.file << " " << p.x << "," << p.y;
        }
    }
}

TEST_F(Mission12PlayTest, TheWaterTankCarriesItsLadderAsAMagicObject) {
    const tv::ToolRun run = tv::RunTool(std::string(M12_WORLD) + " --print 64");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("model tank_1 "), std::string::npos) << run.out;
    EXPECT_EQ(M12_Count(run.out, "magicobj Ladder ladder_1 "), 1u) << run.out;
}

}  // namespace
