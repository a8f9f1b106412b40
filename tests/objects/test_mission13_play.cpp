// Mission 13 driven from outside: the world command and the program itself
// on the sample game folder (scripts/make_mission13_level.py). The house
// front stands 15 m north of the rifleman (level id 0, facing north at the
// middle window); its three panes are glass magic objects of the model
// "glasspane_1".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "objects_play_support.h"
#include "tool_run.h"

namespace {

class Mission13PlayTest : public objplay::DataFolderTest {};

const char* const M13_WORLD =
    "world missions/m13/objects.qsc --mission missions/m13 --common --package car --package house";

// The middle window's opening from 3 m in front of the wall at eye height,
// looking north: the opening fills the middle of the 640 x 480 frame.
const char* const M13_CAMERA = "655360,172032,7000,-1.5708,0,0";

// The house front's street face (world y) and the rifleman's feet.
constexpr double M13_HOUSE_Y = 122880.0 + 15.0 * 4096.0;
constexpr double M13_WINDOW_X = 655360.0;

struct M13_Impact {
    double x, y, z;
    int material;
};

std::vector<M13_Impact> M13_Impacts(const std::vector<std::string>& lines) {
    std::vector<M13_Impact> out;
    for (const std::string& line : lines) {
        M13_Impact i{};
        int shooter = 0, object = 0;
        if (std::sscanf(line.c_str(), "impact %d %d %lf %lf %lf %d", &shooter, &object, &i.x, &i.y, &i.z,
                        &i.material) == 6) {
            out.push_back(i);
        }
    }
    return out;
}

int M13_Brightness(const objplay::Pixel& p) { return p.r + p.g + p.b; }

// A 24-bit Targa shot read once (the tool writes the top row first).
struct M13_Image {
    std::string bytes;
    int width = 0, height = 0;
    size_t first = 0;
    explicit M13_Image(const std::string& file) : bytes(tv::ReadWholeFile(file)) {
        if (bytes.size() < 18) return;
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
        const int w = b[12] | (b[13] << 8), h = b[14] | (b[15] << 8);
        first = 18 + b[0];
        if (b[16] == 24 && bytes.size() >= first + size_t(w) * size_t(h) * 3) width = w, height = h;
    }
    // Channel 0 blue, 1 green, 2 red.
    int At(int x, int y, int channel) const {
        return uint8_t(bytes[first + (size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel)]);
    }
};

// Grey glass pixels (light, red, green and blue within 30 of each other) in
// the box of the frame from x0, y0 to x1, y1; -1 when the shot is unreadable.
int M13_GreyPixels(const std::string& file, int x0, int y0, int x1, int y1) {
    const M13_Image image(file);
    if (image.width < x1 || image.height < y1) return -1;
    int count = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            const int b = image.At(x, y, 0), g = image.At(x, y, 1), r = image.At(x, y, 2);
            const int lo = std::min({r, g, b}), hi = std::max({r, g, b});
            if (lo > 100 && hi - lo < 30) count++;
        }
    }
    return count;
}

// Thin bright streaks: pixels lighter in red and blue than both pixels two
// to their left and right (a falling drop over the green ground); the
// smooth ground alone has none.
int M13_Streaks(const std::string& file) {
    const M13_Image image(file);
    if (image.width == 0) return -1;
    int count = 0;
    for (int y = image.height * 5 / 8; y < image.height - 10; y++) {
        for (int x = 3; x < image.width - 3; x++) {
            bool streak = true;
            for (int channel : {0, 2}) {
                const int c = image.At(x, y, channel);
                streak = streak && c >= image.At(x - 2, y, channel) + 8 && c >= image.At(x + 2, y, channel) + 8;
            }
            if (streak) count++;
        }
    }
    return count;
}

// The rifle's fire selector turned twice (single shot to burst to automatic):
// ten steps of fire at 750 rounds a minute send six rounds. A pane breaks once
// the damage of its hits reaches its threshold, drawn between 0.75 and 1.5;
// five rounds of 0.35 pass the highest.
const char* const M13_AUTOMATIC_FIRE = " --trigger 0,1,1 --steps 1 --trigger 0,1,1 --steps 1 --trigger 0,0,10 --steps 10";

TEST_F(Mission13PlayTest, RifleRoundsBreakTheMiddlePaneIntoShardsFallingInFrontOfTheHouse) {
    const std::string camera = M13_CAMERA;
    const tv::ToolRun run = tv::RunTool(std::string(M13_WORLD) + " --shot whole.tga," + camera +
                                        " --select 0,WEAPON_ID_RIFLE --shots" + M13_AUTOMATIC_FIRE +
                                        " --shot glass.tga," + camera + " --track GlassShatter");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = objplay::Lines(run.out);
    // The round meets glass (material 4) in the middle window's plane, between
    // its sill (1.0 m) and its top (2.4 m).
    const std::vector<M13_Impact> impacts = M13_Impacts(lines);
    ASSERT_FALSE(impacts.empty()) << run.out;
    EXPECT_EQ(impacts[0].material, 4);
    EXPECT_NEAR(impacts[0].x, M13_WINDOW_X, 0.6 * 4096.0);
    EXPECT_GE(impacts[0].y, M13_HOUSE_Y);
    EXPECT_LE(impacts[0].y, M13_HOUSE_Y + 0.3 * 4096.0);
    EXPECT_GT(impacts[0].z, 1.0 * 4096.0);
    EXPECT_LT(impacts[0].z, 2.4 * 4096.0);
    // One burst of shards lives on (30 steps from the hit).
    int bursts = 0;
    for (const std::string& line : lines) {
        if (line.rfind("track ", 0) == 0 && line.find(" GlassShatter ") != std::string::npos) bursts++;
    }
    EXPECT_EQ(bursts, 1) << run.out;
    // The whole pane tints the sky behind it; once broken the window shows the sky as it is.
    objplay::Pixel whole{}, broken{};
    ASSERT_TRUE(objplay::ReadPixel("whole.tga", 320, 200, &whole));
    ASSERT_TRUE(objplay::ReadPixel("glass.tga", 320, 200, &broken));
    EXPECT_GT(M13_Brightness(broken), M13_Brightness(whole) + 60);
    // Nine steps after the hit the shards fall past the sill in front of the
    // brick below the window (the frame's rows 330 to 420 under the opening),
    // where the whole pane's frame shows only dark brick.
    EXPECT_EQ(M13_GreyPixels("whole.tga", 240, 330, 400, 420), 0);
    EXPECT_GT(M13_GreyPixels("glass.tga", 240, 330, 400, 420), 20);
}

// The console's answer to `eval NAME` (the last number it printed); -1 when none.
double M13_Eval(const std::string& out, const std::string& name) {
    const std::string asked = "eval " + name;
    const size_t at = out.find(asked);
    if (at == std::string::npos) return -1.0;
    double value = -1.0;
    for (const std::string& line : objplay::Lines(out.substr(at + asked.size()))) {
        if (std::sscanf(line.c_str(), "%lf", &value) == 1) return value;
    }
    return -1.0;
}

TEST_F(Mission13PlayTest, ARocketThroughTheMiddleWindowBreaksThePaneAndFliesOn) {
    // Standing, the rifleman faces the middle window 15 m north; a rocket's
    // body passes through glass, breaking it at once, as any body does.
    const tv::ToolRun run = tv::RunTool(std::string(M13_WORLD) +
                                        " --select 0,WEAPON_ID_RPG7 --track Missile --trigger 0,0,1"
                                        " --track GlassShatter --steps 6 --state after.qsc");
    ASSERT_EQ(run.status, 0) << run.err;
    int bursts = 0;
    double beyond = 0.0;
    for (const std::string& line : objplay::Lines(run.out)) {
        long step = 0;
        char type[32] = {};
        int id = 0;
        double x = 0.0, y = 0.0, z = 0.0;
        const int read =
            std::sscanf(line.c_str(), "track %ld %31s %d position %lf %lf %lf", &step, type, &id, &x, &y, &z);
        if (read >= 3 && std::string(type) == "GlassShatter") bursts++;
        if (read == 6 && std::string(type) == "Missile") beyond = std::max(beyond, y);
    }
    EXPECT_GT(bursts, 0) << run.out;
    // The rocket flies on through the opening, past the wall.
    EXPECT_GT(beyond, M13_HOUSE_Y + 10.0 * 4096.0) << run.out;
    // Only the middle pane (the second of the house front's, level id 40) is broken.
    const std::string state = tv::ReadWholeFile("after.qsc");
    EXPECT_NE(state.find("GlassContainer(\"1-housefront_1-40\", 1);"), std::string::npos) << state;
    EXPECT_NE(state.find("GlassContainer(\"0-housefront_1-40\", 0);"), std::string::npos) << state;
    EXPECT_NE(state.find("GlassContainer(\"2-housefront_1-40\", 0);"), std::string::npos) << state;
}

// Dark pixels (no channel above 110: the trail's grey puffs; the grass, the
// hills and the sky are all lighter in some channel) in the band of rows
// 180 to 280 left and right of the sight's cross.
int M13_DarkPixels(const std::string& file) {
    const M13_Image image(file);
    if (image.width < 520 || image.height < 280) return -1;
    int count = 0;
    for (int y = 180; y < 280; y++) {
        for (int x = 130; x < 520; x++) {
            if (x >= 290 && x < 350) continue;
            if (std::max({image.At(x, y, 0), image.At(x, y, 1), image.At(x, y, 2)}) < 110) count++;
        }
    }
    return count;
}

TEST_F(Mission13PlayTest, TheRocketsSmokeTrailShowsAlongItsPath) {
    // Seen from 2.4 m east of the rocket's path, at the launcher's height,
    // looking west: the path runs across the frame along the horizon. The
    // sprites are loaded as the level start loads them (--hud).
    const std::string camera = "665360,135000,7000,-1.5708,0,1.5708";
    const tv::ToolRun run =
        tv::RunTool(std::string(M13_WORLD) + " --hud --select 0,WEAPON_ID_RPG7 --steps 6 --shot clear.tga," + camera +
                    " --trigger 0,0,1 --steps 6 --shot trail.tga," + camera);
    ASSERT_EQ(run.status, 0) << run.err;
    const int before = M13_DarkPixels("clear.tga");
    const int after = M13_DarkPixels("trail.tga");
    ASSERT_GE(before, 0);
    EXPECT_EQ(before, 0);
    // Puffs of 0.15 m growing to 1.5 m over 1.5 s, laid every step: a thick band.
    EXPECT_GT(after, 3000) << "before " << before;
}

TEST_F(Mission13PlayTest, TheKneelingLauncherWrecksTheParkedCar) {
    // Kneeling, the launcher's tube is below the car's roof; turned to the
    // car 7.2 m away, the rocket meets it and the car becomes its wreck.
    const tv::ToolRun run =
        tv::RunTool(std::string(M13_WORLD) +
                    " --select 0,WEAPON_ID_RPG7 --drive 0,missions/m13/launcher.txt --steps 46 --human 0"
                    " --console 'eval Car_31.isExploded' --trigger 0,0,1 --steps 45 --console 'eval Car_31.isExploded'");
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t trigger = run.out.find("trigger 0 0 1 rounds 1");
    ASSERT_NE(trigger, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("pose 1"), std::string::npos) << run.out;  // kneeling
    EXPECT_EQ(M13_Eval(run.out.substr(0, trigger), "Car_31.isExploded"), 0.0) << run.out;
    EXPECT_EQ(M13_Eval(run.out.substr(trigger), "Car_31.isExploded"), 1.0) << run.out;
}

TEST_F(Mission13PlayTest, TheStateCommandWritesThePanesAsASaveGameDoes) {
    // Brought up with its packages, the mission's three panes are whole.
    const tv::ToolRun whole = tv::RunTool(
        "state missions/m13/objects.qsc whole.qsc --mission missions/m13 --common --package car --package house");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string saved = tv::ReadWholeFile("whole.qsc");
    for (const char* pane : {"0", "1", "2"}) {
        const std::string line = std::string("GlassContainer(\"") + pane + "-housefront_1-40\", 0);\r\n";
        EXPECT_NE(saved.find(line), std::string::npos) << line << saved;
    }
    // After a burst of automatic fire into the middle window it is broken and gone.
    const tv::ToolRun shot = tv::RunTool(std::string(M13_WORLD) + " --select 0,WEAPON_ID_RIFLE" + M13_AUTOMATIC_FIRE +
                                         " --state broken.qsc");
    ASSERT_EQ(shot.status, 0) << shot.err;
    EXPECT_NE(shot.out.find("state broken.qsc"), std::string::npos) << shot.out;
    EXPECT_NE(tv::ReadWholeFile("broken.qsc").find("GlassContainer(\"1-housefront_1-40\", 1);\r\n"),
              std::string::npos);
    // Unknown options are refused with the usage.
    const tv::ToolRun bad = tv::RunTool("state missions/m13/objects.qsc x.qsc --packages car");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("usage: tessavoor-tool state"), std::string::npos) << bad.err;
}

TEST_F(Mission13PlayTest, TheLevelRains) {
    // The level's first frame, before any step, has no drops over the ground;
    // the program's own frame a second into the level shows many falling.
    const tv::ToolRun before = tv::RunTool(std::string(M13_WORLD) + " --shot dry.tga");
    ASSERT_EQ(before.status, 0) << before.err;
    const tv::ToolRun play = tv::RunTool("play Level13 --steps 30 --shot 30:rain.tga");
    ASSERT_EQ(play.status, 0) << play.err;
    // Edges of the house and the car give a few such pixels in both frames.
    const int dry = M13_Streaks("dry.tga");
    const int rain = M13_Streaks("rain.tga");
    ASSERT_GE(dry, 0);
    EXPECT_GT(rain, 4 * dry + 200) << "dry " << dry;
}

}  // namespace
