// tessavoor-tool terrain on the sample terrain level, against the same
// queries asked in this process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/resource.h"
#include "discard_test.h"
#include "engine_start.h"
#include "game_folder.h"
#include "environment/dirlight.h"
#include "environment/flatsky.h"
#include "environment/globallight.h"
#include "environment/terrain.h"
#include "tool_run.h"
#include "world/gamematerial.h"
#include "world/worldquery.h"

namespace {

class TerrainToolTest : public DiscardFixture {
protected:
    void SetUp() override {
        DiscardFixture::SetUp();
        // The level's light and sky objects load with it.
        std::filesystem::create_directories("levels");
        std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/terrain", "levels/terrain",
                              std::filesystem::copy_options::recursive);
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
    }
    bool gameStarted = false;
    void TearDown() override {
        Task_DeleteChildren(level);
        if (gameStarted) tv::Engine_Stop(tv::ENGINE_GAME);
        Resource_FreeAny("MISSION:heightmaps/heightmaps.res");
        DiscardFixture::TearDown();
    }
    // The game's registrations over the engine the fixture started (the
    // materials the level names are the game's), in the test's folder with
    // the weapons archive they keep resident.
    void StartGame() {
        tv::ProvideWeaponsArchive(".");
        tv::Engine_Start(tv::ENGINE_GAME);
        gameStarted = true;
    }
    static int MaterialIndex(CubeWorld* w, const QMaterial* m) {
        for (int i = 0; m != nullptr && i < CUBEWORLD_MATERIALS; i++) {
            if (w->materials[i] == m) return i;
        }
        return -1;
    }
    // The answer line the tool prints for --z X,Y, asked here.
    std::string AskHere(double x, double y) {
        Vec3d start{x, y, 2147483648.0};
        const double down = -2.0 * 2147483648.0;
        TraceResult r{};
        r.point = {x, y, start.z + down};
        World_TraceVertical2(world, &r, &start, 1, &down, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
        char line[256];
        if (!r.hit) {
            std::snprintf(line, sizeof(line), "z %.17g %.17g none\n", x, y);
        } else {
            std::snprintf(line, sizeof(line), "z %.17g %.17g height %.17g normal %.9g %.9g %.9g material %d light %.9g\n",
                          x, y, r.point.z, r.normal.x, r.normal.y, r.normal.z, MaterialIndex(world, r.backMaterial),
                          r.light);
        }
        return line;
    }
};

TEST_F(TerrainToolTest, AnswersGroundQueriesAsTheLevelDoes) {
    const double points[][2] = {{0, 0}, {163840, 163840}, {300000, -500000}, {-819000, 819000}, {12345, 67890}};
    std::string args = "terrain levels/terrain/objects.qsc";
    for (const auto& p : points) args += " --z " + std::to_string(int(p[0])) + "," + std::to_string(int(p[1]));
    tv::ToolRun run = tv::RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The level loader's order: MISSION:, the height-map archive, then the objects.
    File_RegisterAlias("MISSION:", "LOCAL:levels/terrain/");
    ASSERT_NE(Resource_Load("MISSION:heightmaps/heightmaps.res", nullptr), nullptr);
    StartGame();
    GameMaterial_LoadParameters();
    GameMaterial_FillWorldTable(world);
    ASSERT_NE(LoadText("objects.qsc", tv::ReadWholeFile("levels/terrain/objects.qsc")), nullptr);
    std::string here;
    for (const auto& p : points) here += AskHere(p[0], p[1]);
    const size_t at = run.out.find("\nz ");
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(at + 1), here);
    EXPECT_NE(here.find("z 163840 163840 none"), std::string::npos) << "the discard area's hole";
    EXPECT_NE(run.out.find("map 1 size 64 64 position 0 0 0 extent 100 100\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("coverage 1 levels 7 offset 96 96 shift 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("lightmaps-invalid 0"), std::string::npos) << "the archive's .tlm grids loaded";
}

// The sample grids are what Generate makes with the script's seed time, lit
// by a preview calculation at noon.
TEST_F(TerrainToolTest, SampleGridsComeFromGenerate) {
    tv::ToolRun loaded = tv::RunTool("terrain levels/terrain/objects.qsc --z 1000,-2000 --trace 0,0,400000,0,0,-400000");
    tv::ToolRun made = tv::RunTool(
        "terrain levels/terrain/objects.qsc --clock 20261214 --press Generate "
        "--press 'Calculate preview lightmaps' --steps 4 --z 1000,-2000 "
        "--trace 0,0,400000,0,0,-400000 --write grids");
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    ASSERT_EQ(made.status, 0) << made.err;
    auto answers = [](const std::string& out) { return out.substr(out.find("\nz ") + 1); };
    std::string madeAnswers = answers(made.out);
    EXPECT_EQ(madeAnswers.substr(0, madeAnswers.find("wrote")), answers(loaded.out));
    EXPECT_NE(made.out.find("wrote 1 grids"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size("grids/heightmap000.thm"), 52u + 128u * 128u * 4u);
    EXPECT_EQ(std::filesystem::file_size("grids/heightmap001.tmm"), 44u + 64u * 64u);
    // Both maps (128 x 128 and 64 x 64) were lit, one a step.
    EXPECT_NE(made.out.find("lightmaps 0 busy 0 preview 1 map 1 done 20480 total 20480"), std::string::npos)
        << made.out;
}

// The sample's material grids use both materials: grass on the flat top at
// the origin, rock on the steep slope at -249600, 416000 (its ground leans
// more than 15 degrees, normal z below cos 15 degrees = 0.966); the world
// material is each TerrainMaterial's "Game material" (Grass 0, Rock 1).
TEST_F(TerrainToolTest, SampleGroundIsGrassAndRock) {
    tv::ToolRun run = tv::RunTool("terrain levels/terrain/objects.qsc --z 0,0 --z -249600,416000");
    ASSERT_EQ(run.status, 0) << run.err;
    struct Case {
        const char* point;
        int material;
        bool steep;
    } cases[] = {{"0 0", 0, false}, {"-249600 416000", 1, true}};
    for (const Case& c : cases) {
        const size_t at = run.out.find(std::string("z ") + c.point + " height ");
        ASSERT_NE(at, std::string::npos) << run.out;
        std::istringstream line(run.out.substr(at));
        std::string word;
        double x, y, height, nx, ny, nz;
        int material = -1;
        line >> word >> x >> y >> word >> height >> word >> nx >> ny >> nz >> word >> material;
        EXPECT_EQ(material, c.material) << c.point;
        EXPECT_EQ(nz < std::cos(15.0 * 3.14159265358979 / 180.0), c.steep) << c.point << " normal z " << nz;
    }
}

// The lightmap calculations run from the level's steps although the sample
// places its terrain under a Static container (which runs none of its
// children): a preview lights a map of up to 16768 samples a step, so both
// maps (16384 and 4096 samples) are done after two steps; a full one lights
// 20 a step, so it takes ceil(16384 / 20) + ceil(4096 / 20) = 820 + 205
// steps. The ground light changes from the one the sample was lit with.
TEST_F(TerrainToolTest, CalculationsOfThePlacedSampleFinishInTheirSteps) {
    tv::ToolRun stored = tv::RunTool("terrain levels/terrain/objects.qsc --z 0,0");
    ASSERT_EQ(stored.status, 0) << stored.err;
    auto light = [](const std::string& out) {
        const size_t at = out.find(" light ");
        return at == std::string::npos ? std::string() : out.substr(at + 7, out.find('\n', at) - at - 7);
    };
    ASSERT_FALSE(light(stored.out).empty()) << stored.out;
    struct Case {
        const char* press;
        const char* time;
        int steps;
        const char* line;
    } cases[] = {
        {"Calculate preview lightmaps", "7", 1, "lightmaps 0 busy 1 preview 1 map 1 done 16384 total 20480"},
        {"Calculate preview lightmaps", "7", 2, "lightmaps 0 busy 0 preview 1 map 1 done 20480 total 20480"},
        {"Calculate lightmaps", "12", 1024, "lightmaps 0 busy 1 preview 0 map 1 done 20464 total 20480"},
        {"Calculate lightmaps", "12", 1025, "lightmaps 0 busy 0 preview 0 map 1 done 20480 total 20480"},
    };
    for (const Case& c : cases) {
        tv::ToolRun run = tv::RunTool(std::string("terrain levels/terrain/objects.qsc --press '") + c.press +
                                      "' --steps " + std::to_string(c.steps) + " --time " + c.time + " --z 0,0");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(std::string(c.line) + "\n"), std::string::npos) << c.press << " " << c.steps << "\n"
                                                                              << run.out;
        if (run.out.find("busy 0") != std::string::npos) {
            EXPECT_NE(light(run.out), light(stored.out)) << c.press << "\n" << run.out;
        }
    }
}

// A full calculation runs 20 samples a step; pressed without steps nothing is lit yet.
TEST_F(TerrainToolTest, StepsRunAPressedCalculation) {
    tv::ToolRun full = tv::RunTool("terrain levels/terrain/objects.qsc --press 'Calculate lightmaps' --steps 2");
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_NE(full.out.find("lightmaps 0 busy 1 preview 0 map 0 done 40 total 20480"), std::string::npos) << full.out;
    tv::ToolRun idle = tv::RunTool("terrain levels/terrain/objects.qsc --steps 3");
    ASSERT_EQ(idle.status, 0) << idle.err;
    EXPECT_NE(idle.out.find("lightmaps 0 busy 0 preview 0 map 0 done 0 total 0"), std::string::npos) << idle.out;
}

// A calculation that has not reached a sample yet leaves its light to the
// ground queries: pressed without steps (preview or full), and a full
// calculation whose two steps lit the first 40 samples of the wide map
// (its first row, far from the point asked), answer as the loaded level.
TEST_F(TerrainToolTest, APressedCalculationKeepsTheLightItHasNotReplaced) {
    tv::ToolRun loaded = tv::RunTool("terrain levels/terrain/objects.qsc --z 0,0");
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    const std::string answer = loaded.out.substr(loaded.out.find("\nz ") + 1);
    EXPECT_NE(answer.find(" light 1.38039219\n"), std::string::npos) << answer;
    for (const char* press : {"--press 'Calculate preview lightmaps'", "--press 'Calculate lightmaps'",
                              "--press 'Calculate lightmaps' --steps 2"}) {
        tv::ToolRun run = tv::RunTool(std::string("terrain levels/terrain/objects.qsc ") + press + " --z 0,0");
        ASSERT_EQ(run.status, 0) << press << run.err;
        EXPECT_EQ(run.out.substr(run.out.find("\nz ") + 1), answer) << press;
    }
}

// Terrains written by hand with sizes at and past their ranges: a level of one terrain
// with a base map and, when given, a detail map, both centred at the origin.
std::string TerrainToolTest_Level(const char* terrain, const char* base, const char* detail) {
    std::string text =
        "Task_DeclareParameters(\"Terrain\", \"Position\", \"ObjectPos\", \"World width\", \"Real32\",\n"
        "  \"World height\", \"Real32\");\n"
        "Task_DeclareParameters(\"TerrainMap\", \"ID\", \"Int32\", \"Map width\", \"Int32\", \"Map height\", "
        "\"Int32\",\n"
        "  \"Position\", \"ObjectPos\", \"World width\", \"Real32\", \"World height\", \"Real32\");\n"
        "Task_New(1, \"Static\", \"\",\n"
        "  Task_New(2, \"Terrain\", \"Ground\", 0, 0, 0, " + std::string(terrain) + ",\n"
        "    Task_New(3, \"TerrainMap\", \"Base\", 0, " + base + ")";
    if (detail != nullptr) text += ",\n    Task_New(4, \"TerrainMap\", \"Detail\", 1, " + std::string(detail) + ")";
    return text + "));\n";
}

// Sizes past the range are clamped (1 m .. 524288 m); a detail map too fine for the drawn
// grid is refused and named; offsets and shifts otherwise follow the rule.
TEST_F(TerrainToolTest, MapSizesKeepToTheirRangesAndFinestGrid) {
    struct Case {
        const char* what;
        std::string level;
        const char* options;
        std::vector<std::string> lines;
    } cases[] = {
        // Base cells of 4000 m / 1024 = 16000 units beside 0.0001 m, clamped to 1 m (cells of
        // 4 units): e = 4000, base shift floor(log2 4000) = 11; the detail's first sample
        // centre lies (8192000 - 8000 - 2048 + 2) / 16000 = 511.37 base cells in: 511 x 4000.
        {"fine beside coarse", TerrainToolTest_Level("4000, 4000", "1024, 1024, 0, 0, 0, 4000, 4000",
                                                     "1024, 1024, 0, 0, 0, 0.0001, 0.0001"),
         "",
         {"map 1 size 1024 1024 position 0 0 0 extent 1 1", "coverage 0 levels 11 offset 0 0 shift 11",
          "coverage 1 levels 11 offset 2044000 2044000 shift 0"}},
        // -50 x 1e30 m becomes 1 x 524288 m; a vertical trace hits where it goes down (within
        // a metre: the cells are 4 km long) instead of at y = 0.
        {"negative and huge", TerrainToolTest_Level("400, 400", "128, 128, 0, 0, 0, -50, 1e30", nullptr),
         "--trace 100,100000,400000,100,100000,-400000",
         {"map 0 size 128 128 position 0 0 0 extent 1 524288", "hit 100 "}},
        // Cells of 100000 m / 2 beside 1 m / 1024: a ratio of 51,200,000, 1024 << 25 finest cells.
        {"too fine", TerrainToolTest_Level("100000, 100000", "2, 1024, 0, 0, 0, 100000, 100000",
                                           "1024, 1024, 0, 0, 0, 1, 1"),
         "",
         {"terrain 0 position 0 0 0 size 100000 100000 maps 1 ", "map 1 refused"}},
    };
    std::filesystem::create_directories("levels/sizes");
    for (const Case& c : cases) {
        tv::WriteWholeFile("levels/sizes/objects.qsc", c.level);
        tv::ToolRun run = tv::RunTool(std::string("terrain levels/sizes/objects.qsc ") + c.options);
        ASSERT_EQ(run.status, 0) << c.what << "\n" << run.err;
        for (const std::string& line : c.lines) {
            EXPECT_NE(run.out.find(line), std::string::npos) << c.what << ": " << line << "\n" << run.out;
        }
        const size_t hit = run.out.find("hit ");
        if (hit != std::string::npos) {
            double x = 0, y = 0;
            ASSERT_EQ(std::sscanf(run.out.c_str() + hit, "hit %lf %lf", &x, &y), 2) << run.out;
            EXPECT_NEAR(y, 100000.0, 4096.0) << c.what << "\n" << run.out;
        }
        EXPECT_EQ(run.out.find("-2147483648"), std::string::npos) << c.what << "\n" << run.out;
    }
}

TEST_F(TerrainToolTest, BadArgumentsAreRefused) {
    struct Case {
        const char* arguments;
        int status;
        const char* message;
    } cases[] = {
        {"terrain levels/terrain/objects.qsc --press Nothing", 1, "no button 'Nothing'"},
        {"terrain levels/terrain/objects.qsc --press Detail", 1, "no button 'Detail'"},
        {"terrain levels/terrain/objects.qsc --press-map 7:Apply", 1, "no map with ID 7"},
        {"terrain levels/terrain/objects.qsc --press-map x:Apply", 2, "ID:BUTTON"},
        {"terrain levels/terrain/objects.qsc --z 1", 2, "bad option"},
        {"terrain levels/terrain/objects.qsc --trace 1,2,3", 2, "bad option"},
        {"terrain levels/terrain/objects.qsc --steps -1", 2, "bad option"},
        {"terrain levels/terrain/objects.qsc --steps 1.5", 2, "bad option"},
        {"terrain levels/terrain/objects.qsc --steps 2 --time 25", 2, "bad option"},
        {"terrain material/material.qsc", 1, "holds no Terrain"},
        {"terrain levels/terrain/objects.qsc --mission nowhere", 1, "not found"},
    };
    for (const Case& c : cases) {
        tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << "\n" << run.err;
    }
}

}  // namespace
