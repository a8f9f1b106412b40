// tessavoor-tool world --shot of every sample level from the camera the
// README documents for it: each shot shows what its level lays out (the
// ground, the sky, the models, the forest's trunks and leaves, the pond's
// surface, rain streaks with the scene behind them, the humans standing on
// the floor), and the forest's leaves sway between two shots 30 steps apart.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// The colours a probe accepts.
enum class Look {
    Black,   // nothing drawn there
    Lit,     // drawn, any colour
    Grey,    // a plain grey or stone surface: lit, no channel far from the others
    Green,   // leaves, grass, a green door: green well above red and blue
    Brown,   // wood, earth, a crate: red above green above blue
    Blue,    // water: blue above red, bright
    Sky,     // the terrain's bright daylight sky
    Streak,  // rain seen against the dark: lit, and not a white sheet
    Dim,     // the dark showing between the streaks
};

struct Probe {
    const char* what;
    int x0, y0, x1, y1;  // the pixels probed, x1 and y1 excluded
    Look look;
    double share;  // the part of the pixels that must look so
};

struct LevelShot {
    const char* level;
    const char* options;  // package, mission and steps before the shot
    const char* camera;   // X,Y,Z,A,B,G
    Probe probes[4];
};

struct Rgb {
    int r, g, b;
};

Rgb PixelAt(const std::string& image, int x, int y) {
    size_t at = 18 + (static_cast<size_t>(y) * kWidth + x) * 3;
    return {static_cast<uint8_t>(image[at + 2]), static_cast<uint8_t>(image[at + 1]), static_cast<uint8_t>(image[at])};
}

bool Looks(Rgb c, Look look) {
    const int sum = c.r + c.g + c.b;
    const int high = std::max(c.r, std::max(c.g, c.b)), low = std::min(c.r, std::min(c.g, c.b));
    switch (look) {
        case Look::Black:
            return high <= 8;
        case Look::Lit:
            return high > 8;
        case Look::Grey:
            return high > 16 && high - low <= high / 3 + 8;
        case Look::Green:
            return c.g > 40 && c.g > c.r + 30 && c.g > c.b + 30;
        case Look::Brown:
            return c.r > 12 && c.r > c.g && c.g > c.b && c.r < 200;
        case Look::Blue:
            return c.b > 120 && c.b >= c.r + 20;
        case Look::Sky:
            return low > 150;
        case Look::Streak:
            return high > 8 && sum < 600;
        case Look::Dim:
            return high < 120;
    }
    return false;
}

// The part of the probe's pixels that look as it asks.
double Share(const std::string& image, const Probe& p) {
    int hits = 0, all = 0;
    for (int y = p.y0; y < p.y1; y++) {
        for (int x = p.x0; x < p.x1; x++) {
            hits += Looks(PixelAt(image, x, y), p.look) ? 1 : 0;
            all++;
        }
    }
    return all == 0 ? 0.0 : static_cast<double>(hits) / all;
}

class ToolLevelShotsTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::string data = std::string(TV_SOURCE_DIR) + "/data";
        std::filesystem::copy(data, ".", std::filesystem::copy_options::recursive);
    }
};

// The cameras and the probes of the README's examples. The sky of the
// levels without a sky task is the cleared frame: black.
const LevelShot kShots[] = {
    {"world", "--package world", "100000,80000,104000,-1.5708,0,0",
     {{"the slab's floor", 150, 190, 170, 210, Look::Grey, 1.0},
      {"the lamp post's head", 232, 30, 248, 50, Look::Grey, 1.0},
      {"the empty sky", 10, 10, 40, 40, Look::Black, 1.0}}},
    {"logic", "--package world", "100000,80000,104000,-1.5708,0,0",
     {{"the box above the horizon", 155, 115, 165, 125, Look::Grey, 1.0},
      {"the floor", 150, 190, 170, 210, Look::Grey, 1.0},
      {"the sky above the box", 150, 55, 170, 65, Look::Black, 1.0}}},
    {"paths", "--package paths", "100000,60000,108000,-1.45,0,0",
     {{"the box on its path", 95, 160, 112, 175, Look::Brown, 1.0},
      {"the sky above it", 95, 90, 112, 110, Look::Black, 1.0}}},
    {"bones", "--package bones", "94000,99600,102500,-1.5708,0,-1.5708",
     {{"the walker's body", 145, 55, 155, 65, Look::Brown, 1.0},
      {"the empty room behind it", 10, 10, 40, 40, Look::Black, 1.0}}},
    {"building", "--package building", "100000,80000,104096,-1.5708,0,0",
     {{"the green door of the far room", 155, 110, 165, 125, Look::Green, 1.0},
      {"the house's front wall", 150, 58, 170, 70, Look::Grey, 1.0},
      {"the night beside the house", 10, 100, 40, 140, Look::Black, 1.0}}},
    {"terrain", "--mission levels/terrain", "0,-300000,120000,-1.5708,0,0",
     {{"the daylight sky", 100, 20, 220, 40, Look::Sky, 1.0},
      {"the grass in front", 140, 215, 180, 235, Look::Green, 0.5}}},
    {"tile", "", "100000,60000,20000,-1.3,0,0", {}},
    {"water", "--mission levels/water", "0,-100000,20000,-1.5708,0,0",
     {{"the pond's surface", 140, 190, 180, 230, Look::Blue, 1.0},
      {"the earthen bank beyond it", 150, 128, 170, 132, Look::Brown, 1.0},
      {"the sky", 10, 10, 40, 40, Look::Black, 1.0}}},
    {"forest", "--package forest --mission levels/forest", "0,-290000,2060000,-1.5708,0,0",
     {{"the canopy's leaves", 80, 95, 120, 110, Look::Green, 0.9},
      {"a trunk under the leaves", 268, 122, 272, 128, Look::Brown, 0.75},
      {"the sky over the trees", 10, 10, 40, 40, Look::Black, 1.0}}},
    {"humans", "--common --package world --steps 3", "98000,80000,104096,-1.5708,0,0",
     {{"the olive soldier on the left", 134, 102, 140, 118, Look::Lit, 0.9},
      {"the tan soldier behind Velko", 166, 103, 171, 116, Look::Brown, 0.9},
      {"the grey soldier on the right", 202, 102, 210, 118, Look::Lit, 0.9},
      {"Velko's dark coat in front", 180, 80, 192, 100, Look::Lit, 0.9}}},
    {"weather", "--package world --rain rain --steps 60", "100000,80000,112288,-1.5708,0,0",
     {{"rain streaks in the dark", 0, 0, 320, 80, Look::Streak, 0.5},
      {"the night between the streaks", 0, 0, 320, 80, Look::Dim, 0.8},
      {"the wet floor through the rain", 100, 190, 200, 230, Look::Grey, 0.9},
      {"the lamp post's head through the rain", 225, 100, 260, 120, Look::Grey, 0.9}}},
};

TEST_F(ToolLevelShotsTest, EveryLevelShowsWhatItLaysOut) {
    for (const LevelShot& shot : kShots) {
        const std::string file = std::string(shot.level) + ".tga";
        tv::ToolRun run = tv::RunTool(std::string("world levels/") + shot.level + "/objects.qsc " + shot.options +
                                      " --display 320,240 --shot " + file + "," + shot.camera);
        ASSERT_EQ(run.status, 0) << shot.level << ": " << run.err;
        EXPECT_NE(run.out.find("shot " + file + " 320 240 "), std::string::npos) << shot.level << ": " << run.out;
        const std::string image = tv::ReadWholeFile(file);
        ASSERT_EQ(image.size(), 18u + kWidth * kHeight * 3) << shot.level;
        for (const Probe& probe : shot.probes) {
            if (probe.what == nullptr) {
                continue;
            }
            EXPECT_GE(Share(image, probe), probe.share) << shot.level << ": " << probe.what;
        }
    }
}

// The forest's wind moves the leaves' morph channels: 30 steps later the
// canopy's pixels have changed, while the trunks under them stand.
TEST_F(ToolLevelShotsTest, ForestLeavesMoveBetweenShotsThirtyStepsApart) {
    const std::string camera = ",0,-290000,2060000,-1.5708,0,0";
    tv::ToolRun run = tv::RunTool("world levels/forest/objects.qsc --package forest --mission levels/forest "
                                  "--display 320,240 --shot before.tga" +
                                  camera + " --steps 30 --shot after.tga" + camera);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string before = tv::ReadWholeFile("before.tga"), after = tv::ReadWholeFile("after.tga");
    ASSERT_EQ(before.size(), 18u + kWidth * kHeight * 3);
    ASSERT_EQ(after.size(), before.size());
    int leavesMoved = 0, leaves = 0;
    for (int y = 60; y < 118; y++) {
        for (int x = 0; x < kWidth; x++) {
            const bool green = Looks(PixelAt(before, x, y), Look::Green) || Looks(PixelAt(after, x, y), Look::Green);
            leaves += green ? 1 : 0;
            leavesMoved += green && before.compare(18 + (static_cast<size_t>(y) * kWidth + x) * 3, 3, after,
                                                   18 + (static_cast<size_t>(y) * kWidth + x) * 3, 3) != 0
                               ? 1
                               : 0;
        }
    }
    EXPECT_GT(leaves, 1000) << "the canopy in view";
    EXPECT_GT(leavesMoved, 0) << "the leaves swayed";
}

}  // namespace
