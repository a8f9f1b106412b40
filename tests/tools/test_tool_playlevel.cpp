// tessavoor-tool play with the Level switch, run as a separate program on the
// sample game folder: the level load's named steps, the level's world in the
// frame, the debug completion key moving through the mission list, and the
// fatal errors of a level that cannot load.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tool_run.h"
#include "sample_links.h"

namespace {

using tv::ReadWholeFile;

// A game folder of links to every entry of the sample data/ (what the
// program writes stays in the test's folder); `without` names a file of
// data/common/ left out, by giving common/ itself as a folder of links.
void PlayLevel_LinkGameFolder(const std::string& without) {
    std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        if ((!without.empty() && entry.path().filename() == "common") ||
            tv::SampleLinks_IsPlayerFile(entry.path().filename().string())) {
            continue;
        }
        std::filesystem::create_symlink(entry.path(), entry.path().filename());
    }
    if (without.empty()) {
        return;
    }
    std::filesystem::create_directories("common/sprites");
    for (const auto& entry : std::filesystem::directory_iterator(data / "common")) {
        if (entry.path().filename() != "sprites") {
            std::filesystem::create_symlink(entry.path(), std::filesystem::path("common") / entry.path().filename());
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(data / "common" / "sprites")) {
        if (entry.path().filename() != without) {
            std::filesystem::create_symlink(entry.path(), std::filesystem::path("common/sprites") / entry.path().filename());
        }
    }
}

std::vector<std::string> PlayLevel_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool PlayLevel_Has(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
        if (line == wanted) {
            return true;
        }
    }
    return false;
}

// The pixel at column x, row y (top row first) of a 24-bit Targa, as R, G, B.
struct PlayLevelPixel {
    int r, g, b;
    bool operator==(const PlayLevelPixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
PlayLevelPixel PlayLevel_PixelAt(const std::string& image, int width, int x, int y) {
    const auto* p = reinterpret_cast<const uint8_t*>(image.data()) + 18 + (static_cast<size_t>(y) * width + x) * 3;
    return PlayLevelPixel{p[2], p[1], p[0]};
}

class PlayLevelTest : public TempDirTest {};

/*
The level load's labelled steps in the order of the load, one trace line
each, all within the step that carried out the game event: the load of a
save game is left out (no slot is pending), and the flow's timing resumes
once, just before the last label. Its frame 60 shows the level: the floor
where the player's camera looks down at it, the same colour on both probes,
neither the clear colour nor black.
*/
TEST_F(PlayLevelTest, LoadsTheMissionInItsNamedStepsAndShowsTheWorld) {
    PlayLevel_LinkGameFolder("");
    tv::ToolRun run = tv::RunTool("play Level1 --trace --steps 60 --shot 60:level.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = PlayLevel_Lines(run.out);
    const std::vector<std::string> labels = {
        "Setting 3D Sound provider...", "Suspending timing...", "Finding mission...", "Initiating camera...",
        "Initiating weapon handlers...", "Creating new world...", "Registering game materials...",
        "Initiating LOD Virtual Model System...", "Loading common resource archive...",
        "Loading new resource archive...", "Loading location resources...", "Loading level resources...",
        "Loading common sounds...", "Loading location sounds...", "Loading mission sounds...",
        "Loading game sprites...", "Loading game texture resources...", "Loading effect textures...",
        "Loading lensflare textures...", "Loading game textures...", "Loading fonts...",
        "Loading computer menu resource...", "Starting game screen task...", "Starting level task...",
        "Starting sound system...", "Generic game sounddefs...", "Location specific sounddefs...",
        "Level specific sounddefs...", "Lightmaps...", "Updating LOD settings...", "Loading objects...",
        "Loading carry over...", "Setting up music...", "Loading debugconsole task...",
        "Unloading Font Resource...", "Flow_ResumeTiming", "Game has been created..."};
    std::vector<std::string> traced;
    for (const std::string& line : lines) {
        if (line.find(": load ") != std::string::npos) {
            traced.push_back(line);
        }
    }
    std::vector<std::string> expected;
    for (const std::string& label : labels) {
        expected.push_back("1: load " + label);
    }
    EXPECT_EQ(traced, expected) << run.out;
    EXPECT_TRUE(PlayLevel_Has(lines, "1: flow event 4 mission 1")) << run.out;
    EXPECT_EQ(lines.back(), "end 60 running") << run.out;

    std::string image = ReadWholeFile("level.tga");
    ASSERT_GT(image.size(), 18u);
    const auto* header = reinterpret_cast<const uint8_t*>(image.data());
    int width = header[12] | header[13] << 8;
    int height = header[14] | header[15] << 8;
    ASSERT_EQ(image.size(), 18u + static_cast<size_t>(width) * height * 3u);
    PlayLevelPixel left = PlayLevel_PixelAt(image, width, 10, height * 3 / 4);
    PlayLevelPixel middle = PlayLevel_PixelAt(image, width, width / 2, height * 3 / 4);
    const PlayLevelPixel clear{170, 132, 132};
    const PlayLevelPixel black{0, 0, 0};
    EXPECT_EQ(left, middle);
    EXPECT_FALSE(middle == clear);
    EXPECT_FALSE(middle == black);
    // The game draws in the profile's mode (1024 by 768 for a new player), the
    // view over the whole of it: no corner is left black, though the window
    // first opened at the menu's 640 by 480.
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    for (auto [x, y] : {std::pair{width - 10, 10}, std::pair{width - 10, height - 10}, std::pair{10, 10}}) {
        EXPECT_FALSE(PlayLevel_PixelAt(image, width, x, y) == black) << x << "," << y;
    }
}

/*
F12 going down with left Control and left Shift held completes the mission
in single player: mission 1 moves on to the list's next, mission 2, in that
step, and mission 2 to mission 12 after it. A mission completed by the key
records no score, while the next mission is still reached. Mission 21, the
last of the list, asks for the end-of-game pictures (event 8).
*/
TEST_F(PlayLevelTest, TheDebugKeyCompletesWithoutScoreThroughTheList) {
    PlayLevel_LinkGameFolder("");
    tv::ToolRun run = tv::RunTool("play Level1 --steps 12 --hold 4:Ctrl,Shift,F12 --hold 10:Ctrl,Shift,F12");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = PlayLevel_Lines(run.out);
    EXPECT_TRUE(PlayLevel_Has(lines, "1: flow event 4 mission 1")) << run.out;
    EXPECT_TRUE(PlayLevel_Has(lines, "4: flow event 4 mission 2")) << run.out;
    EXPECT_TRUE(PlayLevel_Has(lines, "10: flow event 4 mission 12")) << run.out;
    tv::ToolRun config = tv::RunTool("config");
    ASSERT_EQ(config.status, 0) << config.err;
    EXPECT_NE(config.out.find("reached 0 2 2 0\n"), std::string::npos) << config.out;
    EXPECT_EQ(config.out.find("score "), std::string::npos) << config.out;

    run = tv::RunTool("play Level21 --steps 6 --hold 4:Ctrl,Shift,F12");
    ASSERT_EQ(run.status, 0) << run.err;
    lines = PlayLevel_Lines(run.out);
    EXPECT_TRUE(PlayLevel_Has(lines, "1: flow event 4 mission 21")) << run.out;
    EXPECT_TRUE(PlayLevel_Has(lines, "4: flow event 8 mission 21")) << run.out;
}

// A level that cannot load ends the program with the game's message, never a crash.
TEST_F(PlayLevelTest, AMissingMissionOrSpriteArchiveIsFatal) {
    struct Case {
        const char* arguments;
        const char* without;
        const char* message;
    } cases[] = {
        {"play Level99 --steps 2", "", "The mission ID 99 does not exist."},
        {"play Level1 --steps 2", "sprites.res", "Failed to load resource: 'LOCAL:common/sprites/sprites.res'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::filesystem::path folder = std::filesystem::current_path() / (std::string("case_") + (c.without[0] ? "s" : "m"));
        std::filesystem::create_directory(folder);
        std::filesystem::path back = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        PlayLevel_LinkGameFolder(c.without);
        tv::ToolRun run = tv::RunTool(c.arguments);
        std::filesystem::current_path(back);
        EXPECT_GT(run.status, 0);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("end "), std::string::npos) << run.out;
    }
}

}  // namespace
