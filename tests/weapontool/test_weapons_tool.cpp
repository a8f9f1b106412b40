// tessavoor-tool weapons and the draw command's weapon natives, run as
// programs in a private game folder: ids in definition order, refusals
// beyond the caches naming the file, and crosshair pixels at 640 x 480.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "temp_dir.h"
#include "tool_run.h"

namespace {

const char* kAmmoDeclaration = "Task_DeclareParameters(\"AmmoType\", \"Ammo ID\", \"String32\");\n";
const char* kWeaponDeclaration =
    "Task_DeclareParameters(\"WeaponType\", \"Weapon ID\", \"String32\", \"Weapon Name\", \"String256\", "
    "\"Sight Display Type\", \"EnumInt32\");\n";

std::string Ammo(const std::string& id) { return "Task_New(-1, \"AmmoType\", \"\", \"" + id + "\");\n"; }

std::string Weapon(const std::string& id, int sight) {
    return "Task_New(-1, \"WeaponType\", \"\", \"" + id + "\", \"" + id + "\", " + std::to_string(sight) + ");\n";
}

class WeaponsTool : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
    // Loads a 24-bit top-down Targa the tool wrote.
    void Load(const std::string& path) {
        image = tv::ReadWholeFile(path);
        ASSERT_GE(image.size(), 18u);
        width = static_cast<uint8_t>(image[12]) | (static_cast<uint8_t>(image[13]) << 8);
        height = static_cast<uint8_t>(image[14]) | (static_cast<uint8_t>(image[15]) << 8);
    }
    // The brightest channel of a pixel.
    int Level(int x, int y) const {
        size_t i = 18 + 3 * (static_cast<size_t>(y) * width + x);
        int level = 0;
        for (int c = 0; c < 3; c++) {
            level = std::max(level, int(uint8_t(image[i + c])));
        }
        return level;
    }
    bool Lit(int x, int y) const { return Level(x, y) > 40; }
    // Lit within two pixels of (x, y): lines one pixel wide fall on either
    // side of a point between pixel centres.
    bool LitNear(int x, int y) const {
        for (int dy = -2; dy <= 2; dy++) {
            for (int dx = -2; dx <= 2; dx++) {
                if (Lit(x + dx, y + dy)) {
                    return true;
                }
            }
        }
        return false;
    }
    int CountLit() const {
        int n = 0;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                n += Lit(x, y) ? 1 : 0;
            }
        }
        return n;
    }
    // Draws the crosshair of weapon 0 (of the given sight) at the precision and divisor.
    void DrawSight(int sight, double precision, double divisor) {
        tv::WriteWholeFile("weapons/weapon.qsc", std::string(kWeaponDeclaration) + Weapon("WEAPON_ID_SIGHT", sight));
        tv::WriteWholeFile("scene.qsc", "Display_SetClearColour(0, 0, 0);\nWeaponType_DrawCrosshair(0, " +
                                            std::to_string(precision) + ", " + std::to_string(divisor) + ");\n");
        tv::ToolRun run = tv::RunTool("draw scene.qsc out.tga --size 640x480");
        ASSERT_EQ(run.status, 0) << run.err;
        Load("out.tga");
        ASSERT_EQ(width, 640);
        ASSERT_EQ(height, 480);
    }
    std::string image;
    int width = 0;
    int height = 0;
};

TEST_F(WeaponsTool, IdsFollowTheOrderOfDefinition) {
    tv::WriteWholeFile("weapons/ammo.qsc", std::string(kAmmoDeclaration) + Ammo("AMMO_ID_A") + Ammo("AMMO_ID_B") +
                                               Ammo("AMMO_ID_C"));
    tv::WriteWholeFile("weapons/weapon.qsc", std::string(kWeaponDeclaration) + Weapon("WEAPON_ID_W", 1) +
                                                 Weapon("WEAPON_ID_X", 2) + Weapon("WEAPON_ID_Y", 3) +
                                                 Weapon("WEAPON_ID_Z", 4));
    tv::ToolRun run = tv::RunTool("weapons");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* line : {"ammo 0 AMMO_ID_A\n", "ammo 1 AMMO_ID_B\n", "ammo 2 AMMO_ID_C\n",
                             "weapon 0 WEAPON_ID_W\n", "weapon 1 WEAPON_ID_X\n", "weapon 2 WEAPON_ID_Y\n",
                             "weapon 3 WEAPON_ID_Z\n", "sight 3 4\n", "slot 0 0 none - clip 0 ammo -1\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    }
    EXPECT_EQ(run.out.find("weapon 4 "), std::string::npos);
}

// A 101st weapon and a 256th ammunition are refused, naming the file; the
// others keep their ids.
TEST_F(WeaponsTool, DefinitionsBeyondTheCachesAreRefused) {
    std::string ammo = kAmmoDeclaration;
    for (int i = 0; i < 256; i++) {
        ammo += Ammo("AMMO_ID_N" + std::to_string(i));
    }
    std::string weapons = kWeaponDeclaration;
    for (int i = 0; i < 101; i++) {
        weapons += Weapon("WEAPON_ID_N" + std::to_string(i), 1);
    }
    tv::WriteWholeFile("weapons/ammo.qsc", ammo);
    tv::WriteWholeFile("weapons/weapon.qsc", weapons);
    tv::ToolRun run = tv::RunTool("weapons");
    EXPECT_NE(run.out.find("ammo 254 AMMO_ID_N254\n"), std::string::npos);
    EXPECT_EQ(run.out.find("AMMO_ID_N255"), std::string::npos);
    EXPECT_NE(run.out.find("weapon 99 WEAPON_ID_N99\n"), std::string::npos);
    EXPECT_EQ(run.out.find("WEAPON_ID_N100"), std::string::npos);
    EXPECT_NE(run.err.find("LOCAL:weapons/ammo.qsc"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("weapons/weapon.qsc defines more than 100 weapons"), std::string::npos) << run.err;
}

// Sight 2 (shotgun): n = round(2 pi r / 6) chords. At r = 3 that is 3, a
// triangle with corners at the angles 0, 120 and 240 degrees: the middle
// of its left side, 1.5 left of the centre, is drawn; the circle's point 3
// left of it is not. r = 480 x precision x pi/240 / divisor.
TEST_F(WeaponsTool, ShotgunSightIsChordsOfItsRadius) {
    const double pi = 3.14159265358979;
    struct Case {
        double precision;
        double divisor;
    } cases[] = {{3.0 / (2.0 * pi), 1.0}, {6.0 / (2.0 * pi), 2.0}};
    for (const Case& c : cases) {
        DrawSight(2, c.precision, c.divisor);
        // The centre of a 640 x 480 screen with lines 1 wide.
        const int cx = 320;
        const int cy = 240;
        EXPECT_TRUE(Lit(cx + 3, cy)) << "the corner at 0 degrees";
        EXPECT_TRUE(Lit(cx - 2, cy)) << "the middle of the side facing 180 degrees";
        EXPECT_FALSE(Lit(cx - 5, cy)) << "no circle through (-3, 0)";
        EXPECT_FALSE(Lit(cx, cy - 8));
        EXPECT_GT(CountLit(), 6);
        EXPECT_LT(CountLit(), 80);
    }
}

// A precision whose radius is far beyond the screen (and beyond a 32-bit
// count of chords) draws nothing near the centre, and nothing fails.
TEST_F(WeaponsTool, ShotgunSightOfAHugePrecisionIsOffTheScreen) {
    DrawSight(2, 1.0e12, 1.0);
    for (auto [x, y] : {std::pair{320, 240}, {323, 240}, {420, 240}, {320, 100}}) {
        EXPECT_FALSE(LitNear(x, y)) << x << "," << y;
    }
}

// Sight 4 (assault rifle): four strokes from r to r + 8 turned by pi/4, an X.
TEST_F(WeaponsTool, AssaultRifleSightIsAnX) {
    // r = 480 x 2 x pi/240 / 1 = 12.57: strokes from 12.6 to 20.6 along the diagonals.
    DrawSight(4, 2.0, 1.0);
    const int cx = 320;
    const int cy = 240;
    const int d = static_cast<int>(std::lround(16.5 * 0.70710678));
    for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
            EXPECT_TRUE(LitNear(cx + sx * d, cy + sy * d)) << sx << "," << sy;
        }
    }
    for (auto [x, y] : {std::pair{cx + 16, cy}, {cx - 16, cy}, {cx, cy + 16}, {cx, cy - 16}, {cx, cy}}) {
        EXPECT_FALSE(LitNear(x, y)) << x << "," << y;
    }
}

// Sight 7 (grenade): a 2 x 2 dot at the centre; sight 0: nothing.
TEST_F(WeaponsTool, GrenadeSightIsADotAndNoneIsNothing) {
    DrawSight(7, 5.0, 1.0);
    EXPECT_EQ(CountLit(), 4);
    int near = 0;
    for (int y = 238; y <= 242; y++) {
        for (int x = 318; x <= 322; x++) {
            near += Lit(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(near, 4);
    DrawSight(0, 5.0, 1.0);
    EXPECT_EQ(CountLit(), 0);
}

// The sample definitions load as the program loads them.
TEST_F(WeaponsTool, SampleDefinitionsLoad) {
    std::string out = std::filesystem::current_path().string() + "/out.txt";
    std::string command = std::string("cd ") + TV_SOURCE_DIR + "/data && " + TV_TOOL_PATH + " weapons > " + out +
                          " 2> " + out + ".err";
    ASSERT_EQ(std::system(command.c_str()), 0) << tv::ReadWholeFile(out + ".err");
    std::string text = tv::ReadWholeFile(out);
    for (const char* line : {"weapon 0 WEAPON_ID_KNIFE\n", "weapon 1 WEAPON_ID_RIFLE\n", "mode 1 1 3 Burst\n",
                             "mode 1 2 30 Auto\n", "slot 1 1 FireMode FireMode clip 1 ammo -1\n",
                             "weapon 4 WEAPON_ID_BINOCULARS\n", "weapon 5 WEAPON_ID_THERMICAL\n",
                             "weapon 6 WEAPON_ID_C4BOMB\n", "ammo 0 AMMO_ID_556X45\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
}

// The rifle's icon box over black at 640 x 480, drawn from the sample
// folder's weapons archive: the rifle's HUD sprite (96 x 32, a light grey
// silhouette) stands right-aligned at 0.984375 of the width, above its
// mode text; the bluish box behind it and the text hold no such grey.
TEST_F(WeaponsTool, IconBoxDrawsTheSampleIcon) {
    const std::string here = std::filesystem::current_path().string();
    tv::WriteWholeFile("icon.qsc", "Display_SetClearColour(0, 0, 0);\nWeaponType_DrawIcon(1, 1, \"LOCAL:debug.fnt\");\n");
    std::string command = std::string("cd ") + TV_SOURCE_DIR + "/data && " + TV_TOOL_PATH + " draw " + here +
                          "/icon.qsc " + here + "/icon.tga --size 640x480 > " + here + "/icon.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << tv::ReadWholeFile(here + "/icon.txt");
    Load("icon.tga");
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    const int right = 630;  // 640 x 0.984375
    int ink = 0, left = width, last = 0, outside = 0;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            size_t i = 18 + 3 * (static_cast<size_t>(y) * width + x);
            const int b = uint8_t(image[i]), g = uint8_t(image[i + 1]), r = uint8_t(image[i + 2]);
            if (r > 180 && g > 180 && b > 170 && std::abs(r - b) < 40) {
                ink++;
                left = std::min(left, x);
                last = std::max(last, x);
                outside += (x < right - 96 || x >= right || y < 350 || y > 460) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(ink, 400) << "the silhouette of the rifle";
    EXPECT_EQ(outside, 0);
    EXPECT_GE(left, right - 96);
    EXPECT_GT(last, right - 16) << "the muzzle reaches the right edge of the sprite";
}

// The inventory options on the sample definitions, run in the order given:
// the pools and the carried list they leave. An addition never leaves a pool
// below 0, with or without a limit, and never above a limit other than -1;
// a refill carries every weapon and adds 100 to every pool; a take or a
// clear leaves nothing carried.
TEST_F(WeaponsTool, InventoryOptionsOnTheSampleDefinitions) {
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        const char* options;
        int status;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"--give WEAPON_ID_RIFLE --ammo AMMO_ID_556X45,60 --limit AMMO_ID_556X45,50",
         0,
         {"pool AMMO_ID_556X45 50 50\n", "Carrying: WEAPON_ID_RIFLE\n"},
         {"Carrying: WEAPON_ID_KNIFE"}},
        {"--limit AMMO_ID_9X19,40 --ammo AMMO_ID_9X19,3 --ammo AMMO_ID_9X19,-5", 0, {"pool AMMO_ID_9X19 0 40\n"}, {}},
        {"--limit AMMO_ID_9X19,40 --ammo AMMO_ID_9X19,50", 0, {"pool AMMO_ID_9X19 40 40\n"}, {}},
        {"--ammo AMMO_ID_9X19,3 --ammo AMMO_ID_9X19,50", 0, {"pool AMMO_ID_9X19 53 -1\n"}, {}},
        // Without a limit a pool still never goes below 0: taking more than it holds empties it.
        {"--ammo AMMO_ID_9X19,3 --ammo AMMO_ID_9X19,-5", 0, {"pool AMMO_ID_9X19 0 -1\n"}, {}},
        {"--ammo AMMO_ID_556X45,-1", 0, {"pool AMMO_ID_556X45 0 -1\n"}, {}},
        {"--ammo AMMO_ID_556X45,3 --ammo AMMO_ID_556X45,-5 --ammo AMMO_ID_556X45,2", 0,
         {"pool AMMO_ID_556X45 2 -1\n"}, {}},
        {"--ammo AMMO_ID_556X45,3 --ammo AMMO_ID_556X45,-3", 0, {"pool AMMO_ID_556X45 0 -1\n"}, {}},
        {"--give WEAPON_ID_RIFLE --take WEAPON_ID_RIFLE", 0, {"Weapon_ListCarriedWeapons\n"}, {"Carrying:"}},
        {"--refill",
         0,
         {"pool AMMO_ID_556X45 100 -1\n", "pool AMMO_ID_C4 100 -1\n", "Carrying: WEAPON_ID_KNIFE\n",
          "Carrying: WEAPON_ID_C4BOMB\n"},
         {}},
        {"--give WEAPON_ID_KNIFE --give WEAPON_ID_PISTOL --ammo AMMO_ID_9X19,20 --clear",
         0,
         {"pool AMMO_ID_9X19 0 -1\n"},
         {"Carrying:"}},
        {"--give WEAPON_ID_NONE", 1, {}, {"Carrying:"}},
        {"--ammo AMMO_ID_9X19", 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string command = std::string("cd ") + TV_SOURCE_DIR + "/data && " + TV_TOOL_PATH + " weapons " +
                              c.options + " > " + here + "/inv.txt 2> " + here + "/inv.err";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status) << tv::ReadWholeFile(here + "/inv.err");
        const std::string out = tv::ReadWholeFile(here + "/inv.txt");
        for (const std::string& line : c.present) {
            EXPECT_NE(out.find(line), std::string::npos) << line << out;
        }
        for (const std::string& text : c.absent) {
            EXPECT_EQ(out.find(text), std::string::npos) << text;
        }
        if (c.status != 0) {
            // The error names the option.
            EXPECT_NE(tv::ReadWholeFile(here + "/inv.err").find(std::string(c.options).substr(0, 6)),
                      std::string::npos);
        }
    }
    // The saved state: a task-state record of the handler with anchor id 1,
    // its last value "iActiveWeapon", the drawn pistol's item (one item per
    // weapon in definition order: knife, rifle, pistol).
    std::string command = std::string("cd ") + TV_SOURCE_DIR + "/data && " + TV_TOOL_PATH +
                          " weapons --give WEAPON_ID_PISTOL --state " + here + "/state.qsc > " + here + "/inv.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << tv::ReadWholeFile(here + "/inv.txt");
    EXPECT_NE(tv::ReadWholeFile(here + "/inv.txt").find("state " + here + "/state.qsc\n"), std::string::npos);
    const std::string state = tv::ReadWholeFile(here + "/state.qsc");
    EXPECT_EQ(state.rfind("DefineTaskState(1, \"WeaponHandler\", ", 0), 0u) << state;
    ASSERT_GE(state.size(), 6u);
    EXPECT_EQ(state.substr(state.size() - 6), ", 2);\n") << state;
}

}  // namespace
