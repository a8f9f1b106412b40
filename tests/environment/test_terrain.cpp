// Height-field terrain: task types, slot tables, grid files, the point query,
// GetNextZ and TraceLines answers, pyramids and coverage grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "core/byteorder.h"
#include "core/levelid.h"
#include "core/resarchive.h"
#include "script/objectfile_load.h"
#include "terrain_test.h"
#include "world/gamematerial.h"
#include "world/worldquery.h"

namespace {

class TerrainData : public TerrainFixture {};
class TerrainQueries : public TerrainFixture {
protected:
    Terrain* t = nullptr;
    TerrainMap* map = nullptr;
    // A 4 x 4 map of 4 m at the origin: cells of 4096 units, sample i at x = -8192 + (i + 0.5) x 4096.
    void SetUp() override {
        TerrainFixture::SetUp();
        t = NewTerrain(0, 0, 0, 4, 4);
        map = NewMap(t, 4, 4, 0, 0, 4, 4);
        Terrain_SetCurrent(t);
    }
    // World x of grid coordinate u on the 4 x 4 map.
    static float X(double u) { return float((u + 0.5) * 4096.0 - 8192.0); }
    void SetCell(float h00, float h10, float h01, float h11, uint8_t m00 = 0, uint8_t m10 = 0, uint8_t m01 = 0,
                 uint8_t m11 = 0) {
        // Cell (1, 1): corners (1, 1), (2, 1), (1, 2), (2, 2).
        map->heights[1 * 4 + 1] = h00;
        map->heights[1 * 4 + 2] = h10;
        map->heights[2 * 4 + 1] = h01;
        map->heights[2 * 4 + 2] = h11;
        map->materials[1 * 4 + 1] = m00;
        map->materials[1 * 4 + 2] = m10;
        map->materials[2 * 4 + 1] = m01;
        map->materials[2 * 4 + 2] = m11;
    }
};

// ---------------------------------------------------------------------------
// Types, parameters and slots

TEST_F(TerrainData, DefaultsFollowTheParentTerrain) {
    Terrain* t = NewTerrain(100, 200, 300, 500, 250);
    EXPECT_EQ(t->worldWidth, 500.0f);
    EXPECT_EQ(t->lightmapsInvalid, 1);
    EXPECT_EQ(world->alwaysTested, Terrain_State.terrains) << "the terrain list is the always-tested list";
    ASSERT_EQ(Terrain_State.terrains->count, 1);
    Terrain* fresh = reinterpret_cast<Terrain*>(Task_Create(Terrain_Type, level, nullptr));
    EXPECT_EQ(fresh->detail, 0.2f);
    EXPECT_EQ(fresh->brushCount, 1000);
    EXPECT_EQ(fresh->shadowSamples, 2);
    EXPECT_EQ(fresh->maxBrushSize, 200.0f);
    TerrainMap* map = reinterpret_cast<TerrainMap*>(Task_Create(TerrainMap_Type, TaskOf(t), nullptr));
    EXPECT_EQ(map->id, 0);
    EXPECT_EQ(map->mapWidth, 128);
    EXPECT_EQ(map->position.x, 100.0);
    EXPECT_EQ(map->worldHeight, 250.0f);
    EXPECT_EQ(map->softenEdgeSize, 0.1f);
    EXPECT_EQ(map->reloadRequest, 1);
    EXPECT_EQ(ParamList_GetForType(Terrain_Type)->count, 20);
    EXPECT_EQ(ParamList_GetForType(TerrainMap_Type)->count, 12);
    EXPECT_EQ(ParamList_GetForType(TerrainMaterial_Type)->count, 7);
    Task_Delete(TaskOf(fresh));
    EXPECT_EQ(Terrain_State.terrains->count, 1);
}

TEST_F(TerrainData, MapSizesAreClampedThenRoundedUpToAPowerOfTwo) {
    struct Case {
        int32_t in, out;
    } cases[] = {{1, 2}, {3, 4}, {1000, 1024}, {2000, 1024}, {0, 2}, {-7, 2}, {128, 128}, {129, 256}};
    Terrain* t = NewTerrain();
    for (const Case& c : cases) {
        EXPECT_EQ(TerrainMap_ClampSize(c.in), c.out) << c.in;
        TerrainMap* map = NewMap(t, c.in, 4, 0, 0, 100, 100);
        EXPECT_EQ(map->mapWidth, c.out) << c.in;
        EXPECT_EQ(map->loadedWidth, c.out) << c.in;
        Task_Delete(&map->task);
    }
}

// "World width" and "World height" keep to 1 m .. 524288 m (the cube world's edge) on the
// terrain and on its maps; a value that is no number takes the default 1000; each change warns.
TEST_F(TerrainData, WorldSizesAreKeptWithinTheirRange) {
    struct Case {
        float in, out;
    } cases[] = {{400.0f, 400.0f},          {1.0f, 1.0f},         {524288.0f, 524288.0f}, {-50.0f, 1.0f},
                 {0.0001f, 1.0f},           {0.0f, 1.0f},         {1e30f, 524288.0f},     {NAN, 1000.0f},
                 {INFINITY, 1000.0f},       {-INFINITY, 1000.0f}};
    for (const Case& c : cases) {
        Terrain* t = NewTerrain(0, 0, 0, c.in, c.in);
        reports().warnings.clear();
        Update(TaskOf(t));
        EXPECT_EQ(t->worldWidth, c.out) << c.in;
        EXPECT_EQ(t->worldHeight, c.out) << c.in;
        TerrainMap* map = NewMap(t, 4, 4, 0, 0, c.in, 400.0f);
        EXPECT_EQ(map->worldWidth, c.out) << c.in;
        EXPECT_EQ(map->loadedWorldWidth, c.out) << c.in;
        EXPECT_EQ(map->worldHeight, 400.0f) << c.in;
        const size_t warned = c.in == c.out ? 0u : 3u;   // terrain width and height, map width
        EXPECT_EQ(reports().warnings.size(), warned) << c.in;
        if (warned > 0) {
            EXPECT_NE(reports().warnings.back().find("\"World width\""), std::string::npos);
        }
        Task_Delete(TaskOf(t));
    }
    const ParamListEntry* entry = ParamList_FindEntry(ParamList_GetForType(TerrainMap_Type), "World height");
    ASSERT_NE(ParamListEntry_GetRange(entry), nullptr);
    EXPECT_EQ(ParamListEntry_GetRange(entry)->maximum, 524288.0);
}

TEST_F(TerrainData, SlotTablesAreFatalWhenFullOrCorrupt) {
    Terrain* t = NewTerrain();
    for (int i = 0; i < TERRAIN_MAX_MAPS; i++) NewMap(t, 2, 2, 0, 0, 10, 10);
    EXPECT_FATAL(Task_Create(TerrainMap_Type, TaskOf(t), nullptr), "Too many heightmaps");
    for (int i = 0; i < TERRAIN_MAX_MATERIALS; i++) Update(Task_Create(TerrainMaterial_Type, TaskOf(t), nullptr));
    EXPECT_FATAL(Task_Create(TerrainMaterial_Type, TaskOf(t), nullptr), "Too many materials");
}

TEST_F(TerrainData, DuplicateAndOutOfRangeIdsAreFatal) {
    Terrain* t = NewTerrain();
    NewMap(t, 2, 2, 0, 0, 10, 10, 3);
    EXPECT_FATAL(NewMap(t, 2, 2, 0, 0, 10, 10, 3), "Duplicate heightmap IDs");
    EXPECT_FATAL(NewMap(t, 2, 2, 0, 0, 10, 10, 10), "Heightmap ID 10 out of range (0 to 9)");
    EXPECT_FATAL(NewMap(t, 2, 2, 0, 0, 10, 10, 999), "Heightmap ID 999 out of range (0 to 9)");
}

TEST_F(TerrainData, DeletingAMapWhoseSlotIsFreeIsFatal) {
    Terrain* t = NewTerrain();
    TerrainMap* map = NewMap(t, 2, 2, 0, 0, 10, 10, 4);
    Terrain_State.mapSlots[4] = 0;
    EXPECT_FATAL(Task_SendEvent(&map->task, QTASK_EVENT_DELETE, nullptr), "ID error in heightmap system");
    Terrain_State.mapSlots[4] = 1;
    Task_Delete(&map->task);
    EXPECT_EQ(Terrain_State.mapSlots[4], 0);
    // A map deleted before its first update holds no slot and goes quietly.
    Task_Delete(Task_Create(TerrainMap_Type, TaskOf(t), nullptr));
}

// A missing texture keeps the designer's file name, is flagged and warned about once.
TEST_F(TerrainData, MissingTextureKeepsItsNameAndIsFlagged) {
    Terrain* t = NewTerrain();
    TerrainMaterial* mat =
        reinterpret_cast<TerrainMaterial*>(Task_Create(TerrainMaterial_Type, TaskOf(t), nullptr));
    std::strcpy(mat->texture, "C:\\art\\rock.tex");
    mat->mappingStyle = 7;
    mat->textureScale = 0.5f;
    reports().warnings.clear();
    Update(&mat->task);
    EXPECT_STREQ(mat->texture, "MISSION:textures/rock.tex");
    EXPECT_EQ(mat->textureMissing[0], 1);
    EXPECT_EQ(mat->textureLoaded[0], 0);
    EXPECT_EQ(mat->mappingStyle, 2);
    EXPECT_EQ(mat->textureScale, 1.0f);
    EXPECT_EQ(reports().warnings.size(), 1u);
    Update(&mat->task);
    EXPECT_STREQ(mat->texture, "MISSION:textures/rock.tex");
    EXPECT_EQ(reports().warnings.size(), 1u) << "the same name is not tried again";
    EXPECT_EQ(mat->detailTexture[0], '\0');
    EXPECT_EQ(mat->textureMissing[1], 0) << "an empty name is no texture, not a missing one";
}

// ---------------------------------------------------------------------------
// Grid files

std::vector<uint8_t> GridImage(int32_t kind, int32_t w, int32_t h, size_t sampleBytes, uint8_t fill) {
    const int header = kind == TERRAIN_KIND_HEIGHTS ? TERRAIN_HEIGHTS_HEADER : TERRAIN_GRID_HEADER;
    const int at = kind == TERRAIN_KIND_HEIGHTS ? 44 : 36;
    std::vector<uint8_t> image(size_t(header) + size_t(w) * h * sampleBytes, fill);
    std::memset(image.data(), 0, size_t(header));
    Byte_WriteU32LE(image.data(), TERRAIN_FILE_WORD);
    Byte_WriteU32LE(image.data() + 32, uint32_t(kind));
    Byte_WriteU32LE(image.data() + at, uint32_t(w));
    Byte_WriteU32LE(image.data() + at + 4, uint32_t(h));
    return image;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST_F(TerrainData, MissingGridsAreFlatZeroAndWhite) {
    Terrain* t = NewTerrain();
    Terrain_State.mapsChanged = 0;
    TerrainMap* map = NewMap(t, 4, 2, 0, 0, 10, 10);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(map->heights[i], 0.0f);
        EXPECT_EQ(map->materials[i], 0);
        EXPECT_EQ(map->lightmap[i], TERRAIN_WHITE);
    }
    EXPECT_EQ(map->heightsFromFile + map->materialsFromFile + map->lightmapFromFile, 0);
    EXPECT_EQ(t->lightmapsInvalid, 1) << "no .tlm: lightmaps stay invalid";
    EXPECT_EQ(Terrain_State.mapsChanged, 1);
}

TEST_F(TerrainData, WrittenGridsLoadBack) {
    Terrain* t = NewTerrain();
    TerrainMap* map = NewMap(t, 4, 2, 0, 0, 10, 10, 7);
    for (int i = 0; i < 8; i++) {
        map->heights[i] = 1.5f * i - 3;
        map->materials[i] = uint8_t(i);
        map->lightmap[i] = 0xFF000000u | uint32_t(i * 0x010203);
    }
    t->lightmapsInvalid = 0;  // the grid holds light, as a calculation leaves it
    ASSERT_EQ(TerrainMap_WriteFiles(map, "MISSION:heightmaps"), 1)
        << (reports().warnings.empty() ? "" : reports().warnings.back());
    std::vector<uint8_t> thm = GridImage(TERRAIN_KIND_HEIGHTS, 4, 2, 4, 0);
    EXPECT_EQ(std::filesystem::file_size("mission/heightmaps/heightmap007.thm"), thm.size());
    Task_Delete(&map->task);
    t->lightmapsInvalid = 1;  // the loaded .tlm clears it again
    TerrainMap* again = NewMap(t, 4, 2, 0, 0, 10, 10, 7);
    EXPECT_EQ(again->heightsFromFile + again->materialsFromFile + again->lightmapFromFile, 3);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(again->heights[i], 1.5f * i - 3);
        EXPECT_EQ(again->materials[i], i);
        EXPECT_EQ(again->lightmap[i], 0xFF000000u | uint32_t(i * 0x010203));
    }
    EXPECT_EQ(t->lightmapsInvalid, 0) << "a .tlm makes the lightmaps valid";
}

// A save and a reload keep the ground's light, as the drawing shows it (no
// lightmap pass while the lightmaps are invalid: the material colours
// unchanged; otherwise twice the lightmap colour) and as the ground queries
// read it. The lightmaps are invalid at create (no .tlm: a white stand-in)
// and after "Generate"; a .tlm an earlier save left must not come back then.
TEST_F(TerrainData, ASaveAndReloadKeepsTheLight) {
    struct Light {
        float drawn;  // red channel factor of the drawing
        float query;  // the point query's light
    };
    auto lightOf = [](Terrain* t, TerrainMap* map) {
        Terrain_SetCurrent(t);
        TerrainPoint p{};
        EXPECT_EQ(Terrain_QueryPoint(0.0f, 0.0f, &p), 1);
        const float red = float((map->lightmap[5] >> 16) & 0xFF) / 255.0f;
        return Light{t->lightmapsInvalid ? 1.0f : 2.0f * red, Terrain_State.light};
    };
    struct Case {
        const char* what;
        bool lit;       // a calculation's light in the grid (valid lightmaps)
        bool generate;  // "Generate" afterwards (invalid again)
        bool tlmLeft;   // an earlier save's .tlm in the folder
        bool tlmAfter;  // a .tlm in the folder after the save
    } cases[] = {
        {"white stand-in, no .tlm loaded", false, false, false, false},
        {"white stand-in over an earlier save", false, false, true, false},
        {"lit ground", true, false, false, true},
        {"lit, then generated", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("mission/heightmaps");
        std::filesystem::create_directories("mission/heightmaps");
        Terrain* t = NewTerrain();
        TerrainMap* map = NewMap(t, 4, 4, 0, 0, 10, 10, 3);
        ASSERT_EQ(t->lightmapsInvalid, 1);
        if (c.tlmLeft) {
            WriteFile("mission/heightmaps/heightmap003.tlm",
                      GridImage(TERRAIN_KIND_LIGHTMAP, 4, 4, 4, 0x20));  // dark: 0x20202020
        }
        if (c.lit) {
            std::fill_n(map->lightmap, 16, 0xFF606060u);
            t->lightmapsInvalid = 0;  // as a finished calculation leaves it
        }
        if (c.generate) {
            t->generate = 1;
            Update(TaskOf(t));
            ASSERT_EQ(t->lightmapsInvalid, 1);
        }
        const Light before = lightOf(t, map);
        ASSERT_EQ(TerrainMap_WriteFiles(map, "MISSION:heightmaps"), 1)
            << (reports().warnings.empty() ? "" : reports().warnings.back());
        EXPECT_EQ(std::filesystem::exists("mission/heightmaps/heightmap003.tlm"), c.tlmAfter);
        Task_Delete(TaskOf(t));
        Terrain* again = NewTerrain();
        TerrainMap* reloaded = NewMap(again, 4, 4, 0, 0, 10, 10, 3);
        EXPECT_EQ(reloaded->heightsFromFile, 1);
        const Light after = lightOf(again, reloaded);
        EXPECT_EQ(again->lightmapsInvalid, c.tlmAfter ? 0 : 1);
        EXPECT_FLOAT_EQ(after.drawn, before.drawn);
        if (c.generate) {
            // The light computed for the old ground is gone with it: the
            // queries read the loader's white stand-in, as at create.
            EXPECT_FLOAT_EQ(after.query, 2.0f);
        } else {
            EXPECT_FLOAT_EQ(after.query, before.query);
        }
        Task_Delete(TaskOf(again));
    }
}

TEST_F(TerrainData, AGridOfAnotherSizeOrCutShortLeavesTheMapFlat) {
    Terrain* t = NewTerrain();
    std::vector<uint8_t> wide = GridImage(TERRAIN_KIND_HEIGHTS, 8, 2, 4, 0x41);
    WriteFile("mission/heightmaps/heightmap000.thm", wide);
    std::vector<uint8_t> shortMaterials = GridImage(TERRAIN_KIND_MATERIALS, 4, 2, 1, 3);
    shortMaterials.pop_back();
    WriteFile("mission/heightmaps/heightmap000.tmm", shortMaterials);
    TerrainMap* map = NewMap(t, 4, 2, 0, 0, 10, 10, 0);
    EXPECT_EQ(map->heightsFromFile, 0);
    EXPECT_EQ(map->materialsFromFile, 0);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(map->heights[i], 0.0f);
        EXPECT_EQ(map->materials[i], 0);
    }
}

// Heights that are NaN or infinite would reach every query and the pyramids: the file is
// refused with its name and the sample, and the map starts flat as without a file.
TEST_F(TerrainData, AHeightFileWithANonFiniteHeightIsRefused) {
    const float bad[] = {NAN, INFINITY, -INFINITY};
    for (float value : bad) {
        Terrain* t = NewTerrain();
        std::vector<uint8_t> thm = GridImage(TERRAIN_KIND_HEIGHTS, 4, 2, 4, 0);
        Byte_WriteF32LE(thm.data() + TERRAIN_HEIGHTS_HEADER + 4 * 6, value);
        float out[8];
        EXPECT_EQ(TerrainGrid_Parse(thm.data(), thm.size(), TERRAIN_KIND_HEIGHTS, 4, 2, nullptr), -1) << value;
        EXPECT_EQ(TerrainGrid_Parse(thm.data(), thm.size(), TERRAIN_KIND_HEIGHTS, 4, 2, out), -1) << value;
        WriteFile("mission/heightmaps/heightmap000.thm", thm);
        reports().warnings.clear();
        TerrainMap* map = NewMap(t, 4, 2, 0, 0, 10, 10, 0);
        EXPECT_EQ(map->heightsFromFile, 0) << value;
        for (int i = 0; i < 8; i++) EXPECT_EQ(map->heights[i], 0.0f) << value;
        ASSERT_FALSE(reports().warnings.empty()) << value;
        const std::string& w = reports().warnings.front();
        EXPECT_NE(w.find("heightmap000.thm"), std::string::npos) << w;
        EXPECT_NE(w.find("height 6 (column 2, row 1)"), std::string::npos) << w;
        Task_Delete(TaskOf(t));
    }
    std::filesystem::remove("mission/heightmaps/heightmap000.thm");
}

TEST_F(TerrainData, GridParseChecksEveryHeaderFieldAndTheLength) {
    std::vector<uint8_t> good = GridImage(TERRAIN_KIND_LIGHTMAP, 2, 2, 4, 0x80);
    uint32_t out[4];
    EXPECT_EQ(TerrainGrid_Parse(good.data(), good.size(), TERRAIN_KIND_LIGHTMAP, 2, 2, out), 1);
    EXPECT_EQ(out[3], 0x80808080u);
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        size_t cut;
    } cases[] = {{"format word", 0, 0, 0},  {"kind", 32, 0, 0},     {"width", 36, 3, 0},
                 {"height", 40, 1, 0},      {"one byte short", 0, 0x0A, 1}, {"header only", 0, 0x0A, 16}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        bad.resize(bad.size() - c.cut);
        EXPECT_EQ(TerrainGrid_Parse(bad.data(), bad.size(), TERRAIN_KIND_LIGHTMAP, 2, 2, out), 0) << c.what;
    }
    EXPECT_EQ(TerrainGrid_Parse(good.data(), 10, TERRAIN_KIND_LIGHTMAP, 2, 2, out), 0) << "shorter than a header";
}

TEST_F(TerrainData, TheLooseFileBeatsTheArchiveMember) {
    Terrain* t = NewTerrain();
    std::vector<uint8_t> member = GridImage(TERRAIN_KIND_MATERIALS, 2, 2, 1, 9);
    ResArchiveEntry entry{"heightmap001.tmm", member.data(), member.size(), nullptr};
    ASSERT_EQ(ResArchive_WriteResource("MISSION:heightmaps/heightmaps.res", &entry, 1), 1);
    // As the level loader does before the level's objects are made.
    ASSERT_NE(Resource_Load("MISSION:heightmaps/heightmaps.res", nullptr), nullptr);
    TerrainMap* fromArchive = NewMap(t, 2, 2, 0, 0, 10, 10, 1);
    EXPECT_EQ(fromArchive->materialsFromFile, 1);
    EXPECT_EQ(fromArchive->materials[0], 9) << "no loose file: the member";
    Task_Delete(&fromArchive->task);
    EXPECT_EQ(Resource_Exists("heightmap001.tmm"), 1) << "the member stays with its archive";
    WriteFile("mission/heightmaps/heightmap001.tmm", GridImage(TERRAIN_KIND_MATERIALS, 2, 2, 1, 4));
    TerrainMap* loose = NewMap(t, 2, 2, 0, 0, 10, 10, 1);
    EXPECT_EQ(loose->materials[0], 4);
    Resource_FreeAny("MISSION:heightmaps/heightmaps.res");
}

// ---------------------------------------------------------------------------
// Point query

TEST_F(TerrainQueries, TheDiagonalTieTakesTheLowerTriangle) {
    SetCell(0, 10, 20, 100);
    TerrainPoint p;
    // fu = 0.25, fv = 0.75: 1 - fu = fv.
    ASSERT_EQ(Terrain_QueryPoint(X(1.25), X(1.75), &p), 1);
    EXPECT_FLOAT_EQ(p.height, 17.5f);
    // Lower triangle slopes: dx = 10 / 4096, dy = 20 / 4096.
    double len = std::sqrt(std::pow(10 / 4096.0, 2) + std::pow(20 / 4096.0, 2) + 1);
    EXPECT_NEAR(p.normal.x, -10 / 4096.0 / len, 1e-7);
    EXPECT_NEAR(p.normal.y, -20 / 4096.0 / len, 1e-7);
    // Just past the diagonal the upper triangle's slopes: dx = (100 - 20) / 4096.
    ASSERT_EQ(Terrain_QueryPoint(X(1.26), X(1.76), &p), 1);
    EXPECT_LT(p.normal.x, -70 / 4096.0 / 1.01);
}

TEST_F(TerrainQueries, OneOddMaterialOwnsHalfACellAroundItsCorner) {
    SetCell(0, 0, 0, 0, 2, 2, 2, 5);
    struct Case {
        double f;
        uint8_t material;
    } cases[] = {{0.8, 5}, {0.75, 2}, {0.1, 2}};
    for (const Case& c : cases) {
        TerrainPoint p;
        ASSERT_EQ(Terrain_QueryPoint(X(1 + c.f), X(1 + c.f), &p), 1);
        EXPECT_EQ(p.material, c.material) << c.f;
    }
    // Mixed corners: the nearest.
    SetCell(0, 0, 0, 0, 1, 2, 3, 4);
    TerrainPoint p;
    Terrain_QueryPoint(X(1.6), X(1.2), &p);
    EXPECT_EQ(p.material, 2);
}

TEST_F(TerrainQueries, LightComesFromTheGridWithOrWithoutATexture) {
    map->lightmap[1 * 4 + 2] = 0xFF102030;  // nearest corner of (1.7, 1.2): (2, 1)
    TerrainPoint p;
    Terrain_QueryPoint(X(1.7), X(1.2), &p);
    const float expected = float((0x10 + 0x20 + 0x30) / 3) * 2.0f / 255.0f;
    EXPECT_FLOAT_EQ(Terrain_State.light, expected);
    map->textureExists = 0;  // as on a server that makes no textures
    Terrain_State.light = -1;
    Terrain_QueryPoint(X(1.7), X(1.2), &p);
    EXPECT_FLOAT_EQ(Terrain_State.light, expected);
}

TEST_F(TerrainQueries, OutsideEveryInnerRectangleTheFirstMapAnswersClamped) {
    Fill(t, map, [](int i, int j) { return float(i * 10 + j); });
    TerrainMap* detail = NewMap(t, 4, 4, 0, 0, 2, 2);
    Fill(t, detail, [](int, int) { return 500.0f; });
    Terrain_SetCurrent(t);
    TerrainPoint p;
    ASSERT_EQ(Terrain_QueryPoint(0, 0, &p), 1);
    EXPECT_EQ(p.map, 1);
    EXPECT_EQ(p.height, 500.0f);
    // Far beyond the last sample in x, level with row 2: h(3, 2) = 32.
    ASSERT_EQ(Terrain_QueryPoint(1e6f, X(2), &p), 1);
    EXPECT_EQ(p.map, 0);
    EXPECT_FLOAT_EQ(p.height, 32.0f);
    EXPECT_EQ(Terrain_SampleHeight(1e6, X(2)), 32.0);
}

TEST_F(TerrainQueries, SampleHeightWithoutMapsIsTheBaseHeight) {
    Terrain* bare = NewTerrain(0, 0, 777);
    Terrain_SetCurrent(bare);
    EXPECT_EQ(Terrain_SampleHeight(10, 10), 777.0);
    TerrainPoint p;
    EXPECT_EQ(Terrain_QueryPoint(10, 10, &p), 0);
    Terrain_SetCurrent(t);
    t->position.z = 100;
    Fill(t, map, [](int, int) { return 5.0f; });
    EXPECT_EQ(Terrain_SampleHeight(10, 10), 105.0);
}

// ---------------------------------------------------------------------------
// GetNextZ and TraceLines

TEST_F(TerrainQueries, AVerticalQueryHitsOnlyWhenItsRangeHoldsTheGround) {
    Fill(t, map, [](int, int) { return 500.0f; });
    struct Case {
        double z0, z1;
        int hit;
    } cases[] = {{1000, -1000, 1}, {1000, 600, 0}, {1000, 500, 1}, {400, 300, 0}, {-100, 800, 1}};
    for (const Case& c : cases) {
        Vec3d start{100, 200, c.z0};
        double offset = c.z1 - c.z0;
        TraceResult r{};
        World_TraceVertical(world, &r, &start, 1, &offset, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
        EXPECT_EQ(r.hit, c.hit) << c.z0 << " to " << c.z1;
        if (c.hit) {
            EXPECT_EQ(r.object, TaskOf(t));
            EXPECT_EQ(r.point.z, 500.0);
            EXPECT_EQ(r.distance, std::fabs(c.z0 - 500));
            EXPECT_EQ(r.normal.z, 1.0f);
            EXPECT_FLOAT_EQ(r.light, 2.0f) << "white";
        }
    }
}

TEST_F(TerrainQueries, GetNextZReplacesOnlyAStrictlyNearerHitAndGivesTheGameMaterial) {
    Fill(t, map, [](int, int) { return 0.0f; });
    TerrainMaterial* mat =
        reinterpret_cast<TerrainMaterial*>(Task_Create(TerrainMaterial_Type, TaskOf(t), nullptr));
    mat->id = 0;
    mat->gameMaterial = 3;
    Update(&mat->task);
    QMaterial* material = reinterpret_cast<QMaterial*>(&world);  // any distinct address
    QMaterial* before = world->materials[3];
    world->materials[3] = material;
    Vec3d s{0, 0, 100}, e{0, 0, -100};
    QTask other{};
    TraceResult r{};
    r.hit = 1;
    r.object = &other;
    r.distance = 100;
    SegmentQuery q{&s, &e, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, &r};
    Terrain_GetNextZHandler(TaskOf(t), &q);
    EXPECT_EQ(r.object, &other) << "an equal distance keeps the stored hit";
    r.distance = 100.5;
    Terrain_GetNextZHandler(TaskOf(t), &q);
    EXPECT_EQ(r.object, TaskOf(t));
    EXPECT_EQ(r.backMaterial, material);
    world->materials[3] = before;
}

TEST_F(TerrainQueries, ABaseHitUnderACoveringDetailMapIsDropped) {
    Fill(t, map, [](int, int) { return 0.0f; });
    TerrainMap* detail = NewMap(t, 4, 4, 0, 0, 2, 2);
    Fill(t, detail, [](int, int) { return 1000.0f; });
    // Rising from below the base map: the base is nearer, but the detail map owns the point.
    Vec3d s{100, 300, -2000}, e{900, 700, 3000};
    TraceResult r{};
    World_TraceLines(world, &s, &e, &r, 1, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
    ASSERT_EQ(r.hit, 1);
    EXPECT_NEAR(r.point.z, 1000.0, 1e-3);
    EXPECT_EQ(r.object, TaskOf(t));
    EXPECT_EQ(Terrain_State.current, t);
    // Outside the detail map the base map answers, also along a cell's diagonal.
    Vec3d s2{6000, 6000, -2000}, e2{6100, 6100, 3000};
    World_TraceLines(world, &s2, &e2, &r, 1, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
    ASSERT_EQ(r.hit, 1);
    EXPECT_NEAR(r.point.z, 0.0, 1e-3);
}

TEST_F(TerrainData, SegmentAgainstATriangle) {
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    struct Case {
        const char* what;
        Vec3 p0, p1;
        int hit;
    } cases[] = {{"through the inside", {0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, 1},
                 {"through an edge", {0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}, 1},
                 {"through a corner", {0, 0, 1}, {0, 0, -1}, 1},
                 {"beside it", {0.6f, 0.6f, 1}, {0.6f, 0.6f, -1}, 0},
                 {"stopping short", {0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.5f}, 0},
                 {"parallel", {0.2f, 0.2f, 1}, {0.3f, 0.2f, 1}, 0}};
    for (const Case& k : cases) {
        Vec3 p{};
        EXPECT_EQ(Terrain_IntersectTriangle(a, b, c, k.p0, k.p1, &p), k.hit) << k.what;
        if (k.hit) {
            EXPECT_EQ(p.z, 0.0f) << k.what;
        }
    }
}

// The nearest crossing of a segment with every cell of its box, split as the trace splits them.
bool BruteForceHit(const TerrainMap* m, Vec3 a, Vec3 b, Vec3* best) {
    const int n = m->loadedWidth, rows = m->loadedHeight;
    auto h = [&](int i, int j) { return m->heights[std::min(j, rows - 1) * n + std::min(i, n - 1)]; };
    bool found = false;
    float bestD = 0;
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < n; c++) {
            Vec3 v00{float(c), float(r), h(c, r)}, v10{float(std::min(c + 1, n - 1)), float(r), h(c + 1, r)};
            Vec3 v01{float(c), float(std::min(r + 1, rows - 1)), h(c, r + 1)};
            Vec3 v11{float(std::min(c + 1, n - 1)), float(std::min(r + 1, rows - 1)), h(c + 1, r + 1)};
            Vec3 tri[2][3] = {{v00, v10, v11}, {v00, v11, v01}};
            if (std::fabs(v00.z - v11.z) > std::fabs(v10.z - v01.z)) {
                Vec3 other[2][3] = {{v00, v10, v01}, {v01, v10, v11}};
                std::memcpy(tri, other, sizeof(tri));
            }
            for (auto& t3 : tri) {
                Vec3 p;
                if (!Terrain_IntersectTriangle(t3[0], t3[1], t3[2], a, b, &p)) continue;
                float d = (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y) + (p.z - a.z) * (p.z - a.z);
                if (!found || d < bestD) {
                    found = true;
                    bestD = d;
                    *best = p;
                }
            }
        }
    }
    return found;
}

// The walk along the major axis finds what testing every cell finds, whichever way the segment runs.
TEST_F(TerrainData, TheCellWalkFindsTheNearestCrossingInEveryDirection) {
    Terrain* t = NewTerrain(0, 0, 0, 64, 64);
    TerrainMap* m = NewMap(t, 16, 16, 0, 0, 64, 64);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> bump(-3000, 3000), coord(-160000, 160000), height(-9000, 9000);
    Fill(t, m, [&](int, int) { return bump(random); });
    int hits = 0;
    for (int k = 0; k < 300; k++) {
        Vec3d s{coord(random), coord(random), height(random)}, e{coord(random), coord(random), height(random)};
        TraceResult r{};
        World_TraceLines(world, &s, &e, &r, 1, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
        // The same segment clipped to the grid, in grid space.
        TerrainMapGeometry g = TerrainMap_GetGeometry(m);
        double u0, v0, u1, v1;
        TerrainMap_GridCoords(g, s.x, s.y, &u0, &v0);
        TerrainMap_GridCoords(g, e.x, e.y, &u1, &v1);
        Vec3 a{float(u0), float(v0), float(s.z)}, b{float(u1), float(v1), float(e.z)};
        Vec3 p;
        bool expected = BruteForceHit(m, a, b, &p);
        if (!expected) {
            EXPECT_EQ(r.hit, 0) << k;
            continue;
        }
        hits++;
        ASSERT_EQ(r.hit, 1) << k;
        double wx = (double(p.x) + 0.5) * g.cx - g.w / 2;
        EXPECT_NEAR(r.point.x, wx, 2.0) << k;
        EXPECT_NEAR(r.point.z, p.z, 2.0) << k;
    }
    EXPECT_GT(hits, 30);
}

// The answers of the culled walk, field for field, against those of every cell in the segment's box.
void TerrainTest_ExpectSameTraces(const std::vector<Vec3d>& starts, const std::vector<Vec3d>& ends, CubeWorld* world,
                      int* hits) {
    const int n = int(starts.size());
    std::vector<TraceResult> fast(static_cast<size_t>(n)), full(static_cast<size_t>(n));
    World_TraceLines(world, starts.data(), ends.data(), fast.data(), n, WORLDQUERY_NO_TAG, nullptr,
                     WORLDQUERY_MASK_ALWAYS_TESTED);
    World_SetExhaustiveTraces(1);
    World_TraceLines(world, starts.data(), ends.data(), full.data(), n, WORLDQUERY_NO_TAG, nullptr,
                     WORLDQUERY_MASK_ALWAYS_TESTED);
    World_SetExhaustiveTraces(0);
    for (int k = 0; k < n; k++) {
        const TraceResult &a = fast[size_t(k)], &b = full[size_t(k)];
        *hits += b.hit;
        const bool same = a.hit == b.hit && a.object == b.object && a.point.x == b.point.x &&
                          a.point.y == b.point.y && a.point.z == b.point.z &&
                          (!a.hit || (a.distance == b.distance && a.normal.x == b.normal.x &&
                                      a.normal.y == b.normal.y && a.normal.z == b.normal.z &&
                                      a.localPoint.x == b.localPoint.x && a.localPoint.y == b.localPoint.y &&
                                      a.localPoint.z == b.localPoint.z && a.backMaterial == b.backMaterial));
        EXPECT_TRUE(same) << "segment " << k << " (" << starts[size_t(k)].x << ", " << starts[size_t(k)].y << ", "
                          << starts[size_t(k)].z << ") to (" << ends[size_t(k)].x << ", " << ends[size_t(k)].y
                          << ", " << ends[size_t(k)].z << "): " << a.hit << " " << a.point.z << " against " << b.hit
                          << " " << b.point.z;
    }
}

/*
The segments the culling is most likely to get wrong, against the answer of
every cell: level shots just over, at and under a cell's highest corner
(around the cull's height margin too), shots ending on or passing through
that corner, vertical ones (on sample points and grid lines as well),
shots along a grid column, a grid row and a cell diagonal, long shots
skimming the whole map's highest point (across it), and shots starting under the
ground. A 32 x 32 map of 128 m: cells of 16384 units, rolling ground with
a few sharp peaks, so that the blocks the walk jumps differ in height.
*/
TEST_F(TerrainData, CulledTracesAnswerAsEveryCellOnTheSegmentsNearestTheCull) {
    Terrain* t = NewTerrain(0, 0, 0, 128, 128);
    TerrainMap* m = NewMap(t, 32, 32, 0, 0, 128, 128);
    Fill(t, m, [](int i, int j) {
        const float rolling = 6000.0f * std::sin(i * 0.4f) * std::cos(j * 0.3f);
        return (i * 7 + j * 13) % 29 == 0 ? rolling + 40000.0f : rolling;
    });
    Terrain_SetCurrent(t);
    const int n = 32;
    auto at = [](double u) { return (u + 0.5) * 16384.0 - 262144.0; };  // world x (or y) of grid coordinate u
    auto h = [&](int i, int j) { return double(m->heights[std::clamp(j, 0, n - 1) * n + std::clamp(i, 0, n - 1)]); };
    auto cellMax = [&](int c, int r) { return std::max({h(c, r), h(c + 1, r), h(c, r + 1), h(c + 1, r + 1)}); };
    double highest = -1e30, lowest = 1e30;
    int peakI = 0, peakJ = 0;
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            if (h(i, j) > highest) peakI = i, peakJ = j;
            highest = std::max(highest, h(i, j));
            lowest = std::min(lowest, h(i, j));
        }
    }
    // Heights about a cell's highest corner: under, at, over it and about the cull's margin of 64 units.
    const double offsets[] = {-64.0, -1.0, -0.001, 0.0, 0.001, 1.0, 63.9, 64.0, 64.1, 200.0};
    using Make = std::function<void(std::mt19937&, int, Vec3d*, Vec3d*)>;
    std::uniform_int_distribution<int> cell(0, n - 2), sample(0, n - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0), turn(0.0, 2.0 * M_PI);
    // Along grid column i (or row j) from one side of the map past the other, level over the line's
    // highest sample or down to the map's lowest; rows run the other way.
    auto alongGridLine = [&](bool column) -> Make {
        return [&, column](std::mt19937& rng, int k, Vec3d* s, Vec3d* e) {
            const int line = sample(rng);
            double top = -1e30;
            for (int q = 0; q < n; q++) top = std::max(top, column ? h(line, q) : h(q, line));
            const double z0 = top + offsets[k % 10], z1 = k % 2 == 0 ? z0 : lowest;
            const double from = column ? at(-1.5) : at(n + 0.5), to = column ? at(n + 0.5) : at(-1.5);
            *s = column ? Vec3d{at(line), from, z0} : Vec3d{from, at(line), z0};
            *e = column ? Vec3d{at(line), to, z1} : Vec3d{to, at(line), z1};
        };
    };
    struct Case {
        const char* what;
        Make make;
        int minimumHits;
    } cases[] = {
        {"level over, at and under a cell's highest corner",
         [&](std::mt19937& rng, int k, Vec3d* s, Vec3d* e) {
             const int c = cell(rng), r = cell(rng);
             const double z = cellMax(c, r) + offsets[k % 10], a = turn(rng), l = 3 * 16384.0;
             const double x = at(c + unit(rng)), y = at(r + unit(rng));
             *s = {x - l * std::cos(a), y - l * std::sin(a), z};
             *e = {x + l * std::cos(a), y + l * std::sin(a), z};
         },
         20},
        {"ending on or passing through a cell's highest corner",
         [&](std::mt19937& rng, int k, Vec3d* s, Vec3d* e) {
             const int c = cell(rng), r = cell(rng);
             int bi = c, bj = r;
             for (int dj = 0; dj < 2; dj++)
                 for (int di = 0; di < 2; di++)
                     if (h(c + di, r + dj) > h(bi, bj)) bi = c + di, bj = r + dj;
             const Vec3d corner{at(bi), at(bj), h(bi, bj) + offsets[k % 10]};
             const double a = turn(rng), l = (1.0 + 4.0 * unit(rng)) * 16384.0, rise = (0.05 + unit(rng)) * l;
             *s = {corner.x - l * std::cos(a), corner.y - l * std::sin(a), corner.z + rise};
             *e = k % 2 == 0 ? corner : Vec3d{corner.x + l * std::cos(a), corner.y + l * std::sin(a), corner.z - rise};
         },
         100},
        {"vertical, on sample points, grid lines and between",
         [&](std::mt19937& rng, int k, Vec3d* s, Vec3d* e) {
             const double x = k % 3 == 0 ? at(sample(rng)) : at(sample(rng) + unit(rng));
             const double y = k % 3 == 1 ? at(sample(rng)) : at(sample(rng) + (k % 3 == 0 ? 0.0 : unit(rng)));
             *s = {x, y, k % 4 == 0 ? lowest - 1000.0 : highest + 1000.0};
             *e = {x, y, k % 4 == 0 ? highest + 1000.0 : lowest - 1000.0};
         },
         150},
        {"along a grid column", alongGridLine(true), 100},
        {"along a grid row, the other way", alongGridLine(false), 100},
        {"along a cell diagonal",
         [&](std::mt19937& rng, int k, Vec3d* s, Vec3d* e) {
             const int i = cell(rng) / 2, j = cell(rng) / 2, steps = 1 + int(unit(rng) * 12.0);
             double top = -1e30;
             for (int q = 0; q <= steps; q++) top = std::max(top, h(i + q, j + q));
             const bool down = k % 2 == 1;
             *s = {at(i), at(j), top + offsets[k % 10]};
             *e = {at(i + steps), at(j + steps), down ? lowest : top + offsets[k % 10]};
         },
         60},
        {"skimming the whole map's highest point",
         [&](std::mt19937& rng, int k, Vec3d* s, Vec3d* e) {
             const double a = turn(rng), l = 200 * 4096.0, z = highest + offsets[k % 10];
             // Half of them over the peak's sample itself.
             const double x = at(peakI + (k % 2) * (unit(rng) - 0.5)), y = at(peakJ + (k % 2) * (unit(rng) - 0.5));
             *s = {x - l * std::cos(a), y - l * std::sin(a), z};
             *e = {x + l * std::cos(a), y + l * std::sin(a), z - (k % 3 == 0 ? 100.0 : 0.0)};
         },
         20},
        {"starting under the ground",
         [&](std::mt19937& rng, int, Vec3d* s, Vec3d* e) {
             const double x = at(n * unit(rng)), y = at(n * unit(rng)), a = turn(rng), l = 20 * 4096.0 * unit(rng);
             *s = {x, y, Terrain_SampleHeight(x, y) - 500.0};
             *e = {x + l * std::cos(a), y + l * std::sin(a), s->z + (unit(rng) - 0.3) * l};
         },
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(41);
        std::vector<Vec3d> starts(256), ends(256);
        for (int k = 0; k < 256; k++) c.make(rng, k, &starts[size_t(k)], &ends[size_t(k)]);
        int hits = 0;
        TerrainTest_ExpectSameTraces(starts, ends, world, &hits);
        EXPECT_GE(hits, c.minimumHits);
    }
}

// ---------------------------------------------------------------------------
// Pyramids and coverage

TEST_F(TerrainData, PyramidLevelsHalveTheLargerSide) {
    Terrain* t = NewTerrain();
    TerrainMap* m = NewMap(t, 256, 128, 0, 0, 100, 100);
    Fill(t, m, [](int i, int j) { return float(i + j); });
    ASSERT_EQ(m->pyramidLevels, 9);
    EXPECT_EQ(m->pyramidColumns[8], 256);
    EXPECT_EQ(m->pyramidRows[8], 128);
    EXPECT_EQ(m->pyramidColumns[1], 2);
    EXPECT_EQ(m->pyramidRows[1], 1);
    EXPECT_EQ(m->pyramidColumns[0], 1);
    EXPECT_EQ(m->pyramidRows[0], 0) << "level 0 is empty";
    // Finest cell (0, 0): corners 0, 1, 1, 2; the last column reaches one sample only.
    EXPECT_EQ(m->pyramid[8][0], 0.0f);
    EXPECT_EQ(m->pyramid[8][1], 2.0f);
    EXPECT_EQ(m->pyramidRange[8], 2.0f);
    // Level 1: cell (0, 0) spans finest columns 0..127 and rows 0..126 (row 127, the last, never
    // counts), so its highest corner is h(128, 127); cell (1, 0) stops at column 254, reaching h(255, 127).
    EXPECT_EQ(m->pyramid[1][0], 0.0f);
    EXPECT_EQ(m->pyramid[1][1], 128.0f + 127.0f);
    EXPECT_EQ(m->pyramid[1][3], 255.0f + 127.0f);
}

// Every pyramid cell of maps of many shapes holds what its definition gives:
// the finest cell the range of its four corner samples (the last column and
// row repeat the last sample), each coarser cell the range of the 2 x 2 finer
// cells under it, counting neither the finest level's last column nor its
// last row (a cell past them takes the last counted one); per level the
// largest range.
TEST_F(TerrainData, EveryPyramidCellHoldsTheRangeOfWhatLiesUnderIt) {
    const struct {
        int32_t n, m;
    } shapes[] = {{2, 2}, {2, 8}, {8, 2}, {4, 2}, {64, 16}, {16, 32}, {128, 64}};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> heights(-300.0f, 900.0f);
    for (const auto& shape : shapes) {
        Terrain* t = NewTerrain();
        TerrainMap* map = NewMap(t, shape.n, shape.m, 0, 0, 100, 100);
        Fill(t, map, [&](int, int) { return heights(random); });
        const int32_t n = map->loadedWidth, m = map->loadedHeight, levels = map->pyramidLevels;
        ASSERT_EQ(n, shape.n);
        ASSERT_EQ(m, shape.m);
        auto h = [&](int32_t i, int32_t j) { return map->heights[std::min(j, m - 1) * n + std::min(i, n - 1)]; };
        std::vector<float> expected(size_t(2) * n * m);
        float range = 0.0f;
        for (int32_t j = 0; j < m; j++) {
            for (int32_t i = 0; i < n; i++) {
                const float corners[] = {h(i, j), h(i + 1, j), h(i, j + 1), h(i + 1, j + 1)};
                expected[2 * (size_t(j) * n + i)] = *std::min_element(std::begin(corners), std::end(corners));
                expected[2 * (size_t(j) * n + i) + 1] = *std::max_element(std::begin(corners), std::end(corners));
                range = std::max(range, expected[2 * (size_t(j) * n + i) + 1] - expected[2 * (size_t(j) * n + i)]);
            }
        }
        const std::string what = std::to_string(n) + " x " + std::to_string(m);
        ASSERT_EQ(map->pyramidColumns[levels - 1], n) << what;
        for (int32_t k = levels - 1; k >= 0; k--) {
            const int32_t cols = map->pyramidColumns[k], rows = map->pyramidRows[k];
            ASSERT_EQ(cols, n >> (levels - 1 - k)) << what;
            ASSERT_EQ(rows, m >> (levels - 1 - k)) << what;
            for (size_t c = 0; c < size_t(2) * cols * rows; c++) {
                ASSERT_EQ(map->pyramid[k][c], expected[c]) << what << " level " << k << " value " << c;
            }
            EXPECT_EQ(map->pyramidRange[k], range) << what << " level " << k;
            if (k == 0) break;
            // The next coarser level from this one.
            const int32_t lastCol = std::min(cols - 1, n - 2), lastRow = std::min(rows - 1, m - 2);
            const int32_t coarseCols = map->pyramidColumns[k - 1], coarseRows = map->pyramidRows[k - 1];
            std::vector<float> coarse(size_t(2) * coarseCols * coarseRows);
            range = 0.0f;
            for (int32_t j = 0; j < coarseRows; j++) {
                for (int32_t i = 0; i < coarseCols; i++) {
                    float lo = INFINITY, hi = -INFINITY;
                    for (int32_t dj = 0; dj < 2; dj++) {
                        for (int32_t di = 0; di < 2; di++) {
                            const int32_t fi = std::max(0, std::min(2 * i + di, lastCol));
                            const int32_t fj = std::max(0, std::min(2 * j + dj, lastRow));
                            lo = std::min(lo, expected[2 * (size_t(fj) * cols + fi)]);
                            hi = std::max(hi, expected[2 * (size_t(fj) * cols + fi) + 1]);
                        }
                    }
                    coarse[2 * (size_t(j) * coarseCols + i)] = lo;
                    coarse[2 * (size_t(j) * coarseCols + i) + 1] = hi;
                    range = std::max(range, hi - lo);
                }
            }
            expected = coarse;
        }
        Task_Delete(TaskOf(t));
    }
}

// An object file's maps have their pyramids once the load is done, whether
// the file makes the terrain with them or puts a map under a terrain that
// is there already; no rebuild is left waiting.
TEST_F(TerrainData, PyramidsAreThereOnceAnObjectFileIsLoaded) {
    auto write = [](const char* path, const char* text) { std::ofstream(path, std::ios::binary) << text; };
    write("terrain.qsc", "Task_New(71, \"Terrain\", \"\",\n  Task_New(72, \"TerrainMap\", \"\"));\n");
    ASSERT_NE(Task_LoadObjectFile("terrain.qsc", level, 0), nullptr);
    QTask* terrainTask = LevelQTaskID_GetTask(71);
    ASSERT_NE(terrainTask, nullptr);
    Terrain* t = reinterpret_cast<Terrain*>(terrainTask);
    TerrainMap* first = reinterpret_cast<TerrainMap*>(LevelQTaskID_GetTask(72));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->loadedWidth, 128);
    EXPECT_EQ(first->pyramidLevels, 8);
    EXPECT_EQ(first->pyramidColumns[7], 128);
    EXPECT_NE(first->pyramid[7], nullptr);
    EXPECT_EQ(Terrain_State.pyramidsUpToDate, 1);
    EXPECT_EQ(t->pyramidsAwaitLoad, 0);

    write("map.qsc", "Task_New(73, \"TerrainMap\", \"\");\n");
    ASSERT_NE(Task_LoadObjectFile("map.qsc", terrainTask, 0), nullptr);
    TerrainMap* second = reinterpret_cast<TerrainMap*>(LevelQTaskID_GetTask(73));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pyramidLevels, 8);
    EXPECT_NE(second->pyramid[7], nullptr);
    EXPECT_EQ(Terrain_State.pyramidsUpToDate, 1);
    EXPECT_EQ(t->pyramidsAwaitLoad, 0);

    // Outside a load an update builds them at once, as before.
    TerrainMap* third = NewMap(t, 4, 4, 0, 0, 10, 10);
    EXPECT_EQ(third->pyramidLevels, 3);
    EXPECT_EQ(Terrain_State.pyramidsUpToDate, 1);
}

// A 128-sample base map over 1000 m and a detail map of 64 samples over 250 m (half the
// base's cell size) whose first sample centre is the start of base cell (40, 40).
class TerrainDetail : public TerrainFixture {
protected:
    Terrain* t = nullptr;
    TerrainMap* base = nullptr;
    TerrainMap* detail = nullptr;
    void SetUp() override {
        TerrainFixture::SetUp();
        t = NewTerrain();
        base = NewMap(t, 128, 128, 0, 0, 1000, 1000);
        const double baseCell = 1000 * 4096.0 / 128, cell = baseCell / 2;
        const double x = -500 * 4096.0 + 40 * baseCell + 125 * 4096.0 - cell / 2 + baseCell / 2;
        detail = NewMap(t, 64, 64, x, x, 250, 250);
        Terrain_BuildCoverage(t);
    }
};

TEST_F(TerrainDetail, ADetailMapAtHalfTheCellSizeShiftsTheBaseMapOneLevel) {
    EXPECT_EQ(base->levelShift, 1);
    EXPECT_EQ(detail->levelShift, 0);
    EXPECT_EQ(base->offsetX, 0);
    EXPECT_EQ(detail->offsetX, 2 * 40) << "e = 2 finest cells per base cell";
    EXPECT_EQ(detail->offsetY, 80);
    ASSERT_EQ(base->coverageLevels, 8);
    EXPECT_EQ(detail->coverageLevels, 7);
    // Base cells 40 .. 70 lie under the detail map; 39 and 72 do not.
    const uint8_t* grid = base->coverage[0];
    EXPECT_EQ(grid[50 * 128 + 50], 1);
    EXPECT_EQ(grid[40 * 128 + 40], 1);
    EXPECT_EQ(grid[50 * 128 + 39], 0);
    EXPECT_EQ(grid[50 * 128 + 72], 0);
    EXPECT_EQ(detail->coverage[0][0], 0) << "nothing lies over the last map";
    // Moved by less than the tolerance, it still covers base cell 40.
    detail->loadedPosition.x += 4.0;
    Terrain_BuildCoverage(t);
    EXPECT_EQ(base->coverage[0][50 * 128 + 40], 1);
    detail->loadedPosition.x += 1.0;
    Terrain_BuildCoverage(t);
    EXPECT_EQ(base->coverage[0][50 * 128 + 40], 0);
}

TEST_F(TerrainData, ASingleMapHasNoCoverage) {
    Terrain* t = NewTerrain();
    TerrainMap* m = NewMap(t, 8, 4, 0, 0, 100, 100);
    Terrain_BuildCoverage(t);
    EXPECT_EQ(m->offsetX, 0);
    EXPECT_EQ(m->offsetY, 0);
    EXPECT_EQ(m->levelShift, 0);
    ASSERT_EQ(m->coverageLevels, 3);
    for (int i = 0; i < 32; i++) EXPECT_EQ(m->coverage[0][i], 0);
}

// A 1024-sample map over 4000 m beside one over the smallest size, 1 m: the offsets and
// shifts follow the rule from the cell ratio e = floor(px / sx) and stay in range.
TEST_F(TerrainData, AVeryFineDetailMapGetsItsOffsetAndShiftByTheRule) {
    Terrain* t = NewTerrain(0, 0, 0, 4000, 4000);
    TerrainMap* base = NewMap(t, 1024, 1024, 0, 0, 4000, 4000);
    TerrainMap* detail = NewMap(t, 1024, 1024, 0, 0, 0.0001f, 0.0001f);
    Terrain_BuildCoverage(t);
    const double px = 4000 * 4096.0 / 1024, sx = 1 * 4096.0 / 1024;
    const double e = std::floor(px / sx);
    const double corner = (-(1 * 4096.0 - sx) / 2) - (-(4000 * 4096.0 - px) / 2);
    EXPECT_EQ(detail->refused, 0);
    EXPECT_EQ(detail->offsetX, int32_t(e * std::floor(corner / px + 0.5)));
    EXPECT_EQ(detail->offsetY, detail->offsetX);
    EXPECT_EQ(base->levelShift, int32_t(std::floor(std::log2(e))));
    EXPECT_EQ(detail->levelShift, 0);
    EXPECT_GT(detail->offsetX, 0);
}

// A map whose cells are so much finer than the first map's that the drawn grid (the first
// map's larger count shifted by log2 of the ratio) passes 2^29 cells, or that lies more
// than 2^29 finest cells away, is refused: named in a warning, out of every map list (so
// neither drawn nor queried), no coverage byte names it. Fixed and rebuilt, it is back.
TEST_F(TerrainData, MapsTheFinestGridCannotHoldAreRefused) {
    struct Case {
        const char* what;
        int32_t baseN, baseM;
        float baseSize;
        double detailX;
        int32_t detailN;
        const char* warning;
    } cases[] = {
        // Ratio floor((100000 m / 2) / (1 m / 1024)) = 51,200,000 -> 2^25; 1024 << 25 = 2^35.
        {"cells too fine", 2, 1024, 100000.0f, 0.0, 1024, "times finer"},
        // Ratio 512; 1000 km away is 2,000,000 base cells, 2^30 and more finest cells.
        {"too far away", 2, 2, 1.0f, 1000000.0 * 4096.0, 1024, "finest cells from the first map"},
    };
    for (const Case& c : cases) {
        Terrain* t = NewTerrain(0, 0, 0, c.baseSize, c.baseSize);
        TerrainMap* base = NewMap(t, c.baseN, c.baseM, 0, 0, c.baseSize, c.baseSize, 0);
        reports().warnings.clear();
        TerrainMap* detail = NewMap(t, c.detailN, c.detailN, c.detailX, 0, 1.0f, 1.0f, 1);
        for (int i = 0; i < c.detailN * c.detailN; i++) detail->heights[i] = 500.0f;
        Terrain_BuildCoverage(t);
        Terrain_BuildPyramids(t);
        EXPECT_EQ(detail->refused, 1) << c.what;
        ASSERT_FALSE(reports().warnings.empty()) << c.what;
        EXPECT_NE(reports().warnings.back().find("Heightmap 1 refused"), std::string::npos) << c.what;
        EXPECT_NE(reports().warnings.back().find(c.warning), std::string::npos) << reports().warnings.back();
        TerrainMap* maps[TERRAIN_MAX_MAPS];
        EXPECT_EQ(Terrain_GetMaps(t, maps, TERRAIN_MAX_MAPS, 0), 1) << c.what;
        EXPECT_EQ(base->levelShift, 0) << c.what;
        for (int i = 0; i < base->coverageColumns[0] * base->coverageRows[0]; i++) {
            ASSERT_EQ(base->coverage[0][i], 0) << c.what << " cell " << i;
        }
        Terrain_SetCurrent(t);
        TerrainPoint p;
        ASSERT_EQ(Terrain_QueryPoint(float(c.detailX), 0.0f, &p), 1) << c.what;
        EXPECT_EQ(p.height, 0.0f) << c.what << ": the refused map answers no query";
        // Made coarse enough and near enough, the map is taken again.
        detail->worldWidth = detail->worldHeight = c.baseSize;
        detail->mapWidth = detail->mapHeight = 2;
        detail->position.x = 0;
        detail->reloadRequest = 1;
        Update(&detail->task);
        EXPECT_EQ(detail->refused, 0) << c.what;
        EXPECT_EQ(Terrain_GetMaps(t, maps, TERRAIN_MAX_MAPS, 0), 2) << c.what;
        Task_Delete(TaskOf(t));
    }
}

// The base map's finest cells under a detail map include the detail's range.
TEST_F(TerrainDetail, BasePyramidTakesInTheDetailLyingOverIt) {
    for (int i = 0; i < 64 * 64; i++) detail->heights[i] = 900.0f;
    Terrain_BuildPyramids(t);
    const float* fine = base->pyramid[base->pyramidLevels - 1];
    EXPECT_EQ(fine[2 * (50 * 128 + 50) + 1], 900.0f);
    EXPECT_EQ(fine[2 * (50 * 128 + 10) + 1], 0.0f);
}

}  // namespace
