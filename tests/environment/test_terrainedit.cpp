// Terrain editing: Clear and Generate, Sample, softening, the DEM importer
// and the terrain's discard mesh rebuild.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/param.h"
#include "discard_test.h"
#include "environment/terrain.h"
#include "environment/terrainedit.h"

namespace {

// Stands in for the real clock that seeds Generate. It is a file-level value that keeps its
// setting from one test to the next in the same process, so a test that depends on the seed sets
// it first.
uint32_t g_clock = 1000;
uint32_t FixedClock() { return g_clock; }

class TerrainEditTest : public DiscardFixture {
protected:
    Terrain* terrain = nullptr;

    // The clock is replaced before the terrain exists, so no terrain code in these tests sees the
    // real time. The 100 m size is what the discard mesh test later measures as 50 m on each side
    // of the origin.
    void SetUp() override {
        DiscardFixture::SetUp();
        TerrainEdit_SetClock(FixedClock);
        terrain = reinterpret_cast<Terrain*>(Task_Create(Terrain_GetTypeID(), level, nullptr));
        terrain->worldWidth = terrain->worldHeight = 100.0f;
    }
    // The terrain and its maps are deleted while the level they hang from still exists, and only
    // then are the default clock and the base fixture's state restored.
    void TearDown() override {
        Task_DeleteChildren(level);
        TerrainEdit_SetClock(nullptr);
        DiscardFixture::TearDown();
    }
    // A map of n x n samples centred at (x, y) over `metres`, its grids loaded (flat).
    TerrainMap* NewMap(int n, double x, double y, float metres) {
        // Order of creation matters: the first map under the terrain acts as the base, and a later
        // one lies on top of it.
        TerrainMap* map = reinterpret_cast<TerrainMap*>(Task_Create(TerrainMap_GetTypeID(), &terrain->base.obj.task, nullptr));
        map->mapWidth = map->mapHeight = n;
        // The position is in world units, 4096 to the metre, while the size below is in metres. An
        // x of 500000 is therefore about 122 m.
        map->position = {x, y, 0.0};
        map->worldWidth = map->worldHeight = metres;
        // This update loads the grids; the tests touch heights and materials only after it.
        Update(&map->task);
        return map;
    }
    // Returns a copy, so a test can compare the grid before and after an edit.
    static std::vector<float> Heights(const TerrainMap* map) {
        return std::vector<float>(map->heights, map->heights + size_t(map->loadedWidth) * map->loadedHeight);
    }
    static void Fill(TerrainMap* map, float height, uint8_t material) {
        for (int i = 0; i < map->loadedWidth * map->loadedHeight; i++) {
            // The small ramp (0 to 6 over the base height) makes the ground uneven, so an edit
            // that smooths or shifts samples shows up in a comparison.
            map->heights[i] = height + float(i % 7);
            map->materials[i] = material;
        }
    }
    // Holds the flag at 1 for exactly one update, then releases it so that the next press is again
    // a change from 0 to 1.
    void Press(uint8_t* button, QTask* task) {
        *button = 1;
        Update(task);
        *button = 0;
    }
};

TEST_F(TerrainEditTest, GenerateWithoutBrushesClearsAndInvalidatesLightmaps) {
    TerrainMap* map = NewMap(8, 0, 0, 100.0f);
    Fill(map, 5.0f, 3);
    // With no brushes, Generate has only its clearing step left, so each sample must end at
    // exactly 0.
    terrain->brushCount = 0;
    terrain->lightmapsInvalid = 0;
    Press(&terrain->generate, &terrain->base.obj.task);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(map->heights[i], 0.0f);
        EXPECT_EQ(map->materials[i], 0);
    }
    EXPECT_EQ(terrain->lightmapsInvalid, 1);
    Fill(map, 5.0f, 3);
    terrain->lightmapsInvalid = 0;
    Press(&terrain->clear, &terrain->base.obj.task);
    EXPECT_EQ(map->heights[10], 0.0f);
    EXPECT_EQ(terrain->lightmapsInvalid, 0) << "Clear alone keeps the lightmaps";
}

// One seed time gives one terrain; another time another one.
TEST_F(TerrainEditTest, GenerateIsSeededByTheClock) {
    TerrainMap* map = NewMap(32, 0, 0, 100.0f);
    terrain->brushCount = 20;
    terrain->minBrushSize = 10.0f;
    terrain->maxBrushSize = 40.0f;
    g_clock = 1234;
    Press(&terrain->generate, &terrain->base.obj.task);
    std::vector<float> first = Heights(map);
    float top = 0.0f;
    for (float h : first) top = std::max(top, h);
    EXPECT_GT(top, 0.0f) << "the brushes raised the ground";
    // The same seed over already generated ground must give the same heights, which holds only if
    // Generate clears first instead of adding to what is there.
    Press(&terrain->generate, &terrain->base.obj.task);
    EXPECT_EQ(Heights(map), first);
    g_clock = 1235;
    Press(&terrain->generate, &terrain->base.obj.task);
    EXPECT_NE(Heights(map), first);
}

// Sample reads the other maps only. With none present there is nothing to read, so height and
// material fall to 0 and the lightmap to white.
TEST_F(TerrainEditTest, SampleOnTheOnlyMapLeavesItFlat) {
    TerrainMap* map = NewMap(8, 0, 0, 100.0f);
    Fill(map, 9.0f, 4);
    Press(&map->sample, &map->task);
    // Stops the test if the grid is not 8 wide, because the loop below counts on 64 samples.
    ASSERT_EQ(map->loadedWidth, 8);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(map->heights[i], 0.0f) << i;
        EXPECT_EQ(map->materials[i], 0) << i;
        EXPECT_EQ(map->lightmap[i], TERRAIN_WHITE);
    }
    EXPECT_EQ(map->sampling, 0);
}

TEST_F(TerrainEditTest, SofteningTheFirstMapChangesNothingALaterOnePullsItsRim) {
    TerrainMap* base = NewMap(16, 0, 0, 100.0f);
    Fill(base, 3.0f, 1);
    std::vector<float> before = Heights(base);
    Press(&base->softenEdges, &base->task);
    EXPECT_EQ(Heights(base), before);
    // A map beside the terrain lies over nothing: its rim goes to 0, its middle stays.
    TerrainMap* loose = NewMap(16, 500000.0, 0, 20.0f);
    for (int i = 0; i < 256; i++) loose->heights[i] = 100.0f;
    loose->softenEdgeSize = 0.25f;
    Press(&loose->softenEdges, &loose->task);
    // The first sample's centre is half a sample in, 0.5 / 16 = 0.03125 of the width. Divided by
    // the 0.25 rim that is 0.125, so 100 becomes 12.5. The corner is scaled once, not once per
    // axis.
    EXPECT_FLOAT_EQ(loose->heights[0], 100.0f * (0.5f / 16.0f) / 0.25f);
    // This sample's centre is 0.46875 of the width from its nearest edge, beyond the 0.25 rim, so
    // it keeps its height.
    EXPECT_FLOAT_EQ(loose->heights[8 * 16 + 8], 100.0f);
}

// Apply snaps a map's samples onto the first map's grid and reads its heights
// from the maps (itself included); Sample reads only the others.
TEST_F(TerrainEditTest, ApplySnapsToTheFirstMapsGrid) {
    TerrainMap* base = NewMap(128, 0, 0, 400.0f);
    for (int i = 0; i < 128 * 128; i++) base->heights[i] = 7.0f;
    TerrainMap* detail = NewMap(64, 1000.0, 0, 100.0f);
    Press(&detail->apply, &detail->task);
    // Base samples are 400 / 128 = 3.125 m or 12800 units apart, with centres at odd multiples of
    // 6400. Detail samples are 6400 apart, with centres 3200 off the map's position. From 1000,
    // the nearest position that lines them up is 3200.
    EXPECT_DOUBLE_EQ(detail->loadedPosition.x, 3200.0) << "sample centres on the base's";
    EXPECT_FLOAT_EQ(detail->loadedWorldWidth, 100.0f);
    EXPECT_FLOAT_EQ(detail->heights[0], 0.0f) << "its own heights lie on top";
    Press(&detail->sample, &detail->task);
    EXPECT_DOUBLE_EQ(detail->loadedPosition.x, 3200.0);
    EXPECT_FLOAT_EQ(detail->heights[0], 7.0f);
    EXPECT_FLOAT_EQ(detail->heights[64 * 64 - 1], 7.0f);
}

// Synchronising takes every map's heights from the topmost map there (the detail map over the base).
TEST_F(TerrainEditTest, SynchroniseTakesTheTopmostMapsHeights) {
    TerrainMap* base = NewMap(16, 0, 0, 400.0f);
    for (int i = 0; i < 256; i++) base->heights[i] = 7.0f;
    NewMap(16, 0, 0, 100.0f);
    Press(&terrain->syncMaps, &terrain->base.obj.task);
    // Base samples are 25 m apart, so this one is centred at 12.5 m, inside the detail map's 50 m
    // reach. Sample 0 is at -187.5 m, well outside it.
    EXPECT_FLOAT_EQ(base->heights[8 * 16 + 8], 0.0f) << "under the detail map";
    EXPECT_FLOAT_EQ(base->heights[0], 7.0f) << "beside it";
}

// The fixture: metres, 30 m cells, three profiles; the second runs past the
// 4 x 4 map and the third spills into a second record.
TEST_F(TerrainEditTest, DemProfilePastTheMapLandsItsOtherValues) {
    TerrainMap* map = NewMap(4, 0, 0, 120.0f);
    // With its default options copy_file throws if the target exists, so the working directory
    // must not already hold a small.dem.
    std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/tests/environment/fixtures/small.dem", "small.dem");
    // Marks each sample, so those the import never writes can be told from those it sets to 0.
    for (int i = 0; i < 16; i++) map->heights[i] = -1.0f;
    std::snprintf(map->demFileName, sizeof(map->demFileName), "LOCAL:small.dem");
    Press(&map->importDem, &map->task);
    // Heights are stored row by row in world units; dividing by 4096 gives metres.
    auto h = [map](int column, int row) { return map->heights[row * 4 + column] / 4096.0f; };
    for (int row = 0; row < 4; row++) EXPECT_FLOAT_EQ(h(0, row), 110.0f + 10.0f * row) << row;
    EXPECT_FLOAT_EQ(h(1, 0), -1.0f / 4096.0f) << "before the profile's first row";
    EXPECT_FLOAT_EQ(h(1, 2), 1.0f);
    EXPECT_FLOAT_EQ(h(1, 3), 2.0f);
    for (int row = 0; row < 4; row++) EXPECT_FLOAT_EQ(h(2, row), float(row)) << row;
    // The file has three profiles for four columns, so the last column keeps its mark.
    EXPECT_FLOAT_EQ(h(3, 0), -1.0f / 4096.0f);
    EXPECT_EQ(map->importDem, 0);
}

TEST_F(TerrainEditTest, DemNamesOutsideTheGameAreRefused) {
    // The verdict depends on the text of the name alone: parent steps, absolute paths (even behind
    // a known prefix), drive letters and other prefixes are refused, and the prefix may be in
    // lower case.
    struct Case {
        const char* name;
        int safe;
    } cases[] = {{"LOCAL:dem/a.dem", 1}, {"MISSION:a.dem", 1}, {"mission:a.dem", 1}, {"a.dem", 1},
                 {"LOCAL:../a.dem", 0},  {"MISSION:x/../../a.dem", 0}, {"/etc/passwd", 0}, {"LOCAL:/etc/x", 0},
                 {"REMOTE:http://x/a.dem", 0}, {"C:\\dem\\a.dem", 0}, {"", 0}, {"..\\a.dem", 0}};
    for (const Case& c : cases) EXPECT_EQ(TerrainEdit_IsSafeDemName(c.name), c.safe) << c.name;
    TerrainMap* map = NewMap(4, 0, 0, 120.0f);
    std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/tests/environment/fixtures/small.dem", "small.dem");
    EXPECT_EQ(TerrainMap_ImportDem(map, "LOCAL:x/../small.dem"), 0);
    // A successful import would have put 110 m here.
    EXPECT_EQ(map->heights[0], 0.0f);
}

// A file that is short or inconsistent is refused whole: the map keeps its heights.
TEST_F(TerrainEditTest, BrokenDemFilesLeaveTheMapUnchanged) {
    TerrainMap* map = NewMap(4, 0, 0, 120.0f);
    std::FILE* f = std::fopen((std::string(TV_SOURCE_DIR) + "/tests/environment/fixtures/small.dem").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> good(5120);
    ASSERT_EQ(std::fread(good.data(), 1, good.size(), f), good.size());
    std::fclose(f);
    // Overwrites characters in place without a terminator, so the data keeps its length and only
    // the one field changes.
    auto set = [](std::vector<uint8_t>& d, size_t at, const char* text) { std::memcpy(d.data() + at, text, std::strlen(text)); };
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than record A", std::vector<uint8_t>(good.begin(), good.begin() + 1000)});
    cases.push_back({"x resolution 0", good});
    set(cases.back().data, 816, "0.000000D+00");
    cases.push_back({"more profiles than records", good});
    set(cases.back().data, 858, "    50");
    // The third profile spills into a second 1024-byte record; dropping that record leaves its
    // values incomplete.
    cases.push_back({"last profile cut short", std::vector<uint8_t>(good.begin(), good.end() - 1024)});
    cases.push_back({"profile values past the end", good});
    set(cases.back().data, 2048 + 12, "  9999");
    for (const Case& c : cases) {
        // Reset for each case, so a partial write by one cannot hide behind another.
        for (int i = 0; i < 16; i++) map->heights[i] = 5.0f;
        EXPECT_EQ(TerrainMap_ImportDemData(map, c.data.data(), c.data.size()), 0) << c.what;
        for (int i = 0; i < 16; i++) EXPECT_EQ(map->heights[i], 5.0f) << c.what;
    }
    // The unmodified bytes import, so each refusal above comes from its one change.
    EXPECT_EQ(TerrainMap_ImportDemData(map, good.data(), good.size()), 1);
}

TEST_F(TerrainEditTest, TerrainRebuildsItsDiscardMeshFromItsAreas) {
    NewMap(8, 0, 0, 100.0f);
    ASSERT_NE(terrain->discardMesh, nullptr);
    NewArea(&terrain->base.obj.task, {0.0, 0.0, 0.0}, 2.0f, 2.0f);
    // The outer square and the square hole give 4 + 4 points, and a ring between them splits into
    // 8 triangles.
    EXPECT_EQ(terrain->discardMesh->pointCount, 8);
    EXPECT_EQ(terrain->discardMesh->triangleCount, 8);
    EXPECT_FLOAT_EQ(terrain->discardMesh->maxX, 50.0f * 4096.0f);
    EXPECT_TRUE(DiscardArea_ContainsPoint(&terrain->base.obj.task, 4096.0f, -4096.0f));
}

}  // namespace
