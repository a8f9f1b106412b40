// The tile terrain: orientation codes, the file images (".ctr", ".cmd",
// ".bit", ".hmp", ".lmp") and their refusal when malformed, the material
// script, and loading and unloading through the OLELoader task.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../world/anim_test.h"
#include "core/resource.h"
#include "environment/heightmap.h"
#include "environment/oleloader.h"
#include "environment/tileterrain.h"
#include "engine_test.h"
#include "fatal_guard.h"
#include "render/texture.h"

namespace {

// --- Orientation codes ----------------------------------------------------------

TEST(TileTerrainOrientation, CompositionTableForAllPairs) {
    // Row r, column c holds the code for applying c first and r after it. Codes 0 to 3 are quarter
    // turns and adding 4 mirrors. Order matters: r = 1, c = 4 gives 5, but r = 4, c = 1 gives 7,
    // because a mirror reverses the sense of the turns that come before it.
    const uint32_t expected[8][8] = {
        {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 0, 5, 6, 7, 4}, {2, 3, 0, 1, 6, 7, 4, 5}, {3, 0, 1, 2, 7, 4, 5, 6},
        {4, 7, 6, 5, 0, 3, 2, 1}, {5, 4, 7, 6, 1, 0, 3, 2}, {6, 5, 4, 7, 2, 1, 0, 3}, {7, 6, 5, 4, 3, 2, 1, 0},
    };
    for (uint32_t r = 0; r < 8; r++) {
        for (uint32_t c = 0; c < 8; c++) {
            EXPECT_EQ(TileTerrain_ComposeOrientation(r, c), expected[r][c]) << "r " << r << " c " << c;
        }
    }
}

TEST(TileTerrainOrientation, OrderTableForAllOctants) {
    // Each row lists the stored child for the octants in the order y * 2 + x. The lookup undoes
    // the orientation: under code 1 a stored (x, y) ends up at (-y, x), so the octant with low x
    // and low y comes from stored low x and high y, which is slot 2.
    const int32_t order[8][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2},
                                 {1, 0, 3, 2}, {3, 1, 2, 0}, {2, 3, 0, 1}, {0, 2, 1, 3}};
    for (uint32_t r = 0; r < 8; r++) {
        for (int z = 0; z < 2; z++) {
            for (int y = 0; y < 2; y++) {
                for (int x = 0; x < 2; x++) {
                    // Orientation acts on x and y only, so the upper z layer uses the same row
                    // with 4 added.
                    EXPECT_EQ(TileTerrain_StoredChild(r, x, y, z), order[r][y * 2 + x] + 4 * z)
                        << "r " << r << " octant " << x << y << z;
                }
            }
        }
    }
}

// Vertices are mirrored first, then turned by quarter turns (x, y) -> (-y, x).
TEST(TileTerrainOrientation, VerticesAreMirroredThenTurned) {
    // Every case starts from (1, 2). For code 5 the mirror gives (-1, 2) and one turn then gives
    // (-2, -1); turning first and mirroring after would give (2, 1), which is the result of code
    // 7.
    struct Case {
        uint32_t code;
        float x, y;
    } cases[] = {{0, 1, 2}, {1, -2, 1}, {2, -1, -2}, {3, 2, -1}, {4, -1, 2}, {5, -2, -1}, {6, 1, -2}, {7, 2, 1}};
    for (const Case& c : cases) {
        float x = 1.0f, y = 2.0f;
        TileTerrain_OrientVertex(c.code, &x, &y);
        EXPECT_FLOAT_EQ(x, c.x) << c.code;
        EXPECT_FLOAT_EQ(y, c.y) << c.code;
    }
}

// --- File images -----------------------------------------------------------------

class TileTerrainFileTest : public EngineTest {};

// Writing at the current size appends a word, and writing at a lower offset overwrites in place.
// The constructor below needs the first, the spoiled images the second.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    if (out.size() < at + 4) out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}
void PutS16(std::vector<uint8_t>& out, size_t at, int16_t v) {
    if (out.size() < at + 2) out.resize(at + 2);
    std::memcpy(out.data() + at, &v, 2);
}
// Coordinates run from 0 to 48 with 24 as the cell's centre, six bits each from bits 26, 20 and
// 14.
uint32_t VertexWord(int x, int y, int z) { return uint32_t(x) << 26 | uint32_t(y) << 20 | uint32_t(z) << 14; }

// A small terrain: node 1 (the root) has children 2 (code 0) and 2 again
// under code 5 (shared); node 2 is a leaf whose cell holds two triangles.
struct TileTerrainImages {
    std::vector<uint8_t> ctr, cmd, bit, hmp, lmp;
    // Fills one small valid image per file kind. Every size is exact, so the malformed cases can
    // break a file by changing one field or cutting a few bytes.
    TileTerrainImages() {
        ctr.assign(3 * 32, 0);
        // A set bit in the mask makes that child slot count. Both slots lead to node 2, and the
        // code at byte 16 + 1 turns the second use of it.
        ctr[32 + 24] = 0x03;   // root: stored children 0 and 1
        ctr[32 + 0] = 2;
        ctr[32 + 2] = 2;
        ctr[32 + 17] = 5;
        PutU32(ctr, 64 + 28, 0);   // node 2: leaf at cell offset 0
        PutS16(cmd, 0, 2);          // two triangles
        PutS16(cmd, 2, 8);          // vertices 8 bytes after the triangles' start
        PutS16(cmd, 4, 3);
        PutS16(cmd, 6, 1);          // four vertices
        PutU32(cmd, 8, 0 | 1 << 8 | 2 << 16);
        PutU32(cmd, 12, 0 | 2 << 8 | 3 << 16);
        // All four corners have z = 24, so the cell is a flat square at the height of its centre.
        PutU32(cmd, 16, VertexWord(0, 0, 24));
        PutU32(cmd, 20, VertexWord(48, 0, 24));
        PutU32(cmd, 24, VertexWord(48, 48, 24));
        PutU32(cmd, 28, VertexWord(0, 48, 24));
        bit.assign(TILETERRAIN_DIRECTORY_BYTES, 0);
        // A directory entry takes 12 bytes with the side in its last word. The other words stay 0,
        // and the tile bytes are appended straight behind the directory.
        PutU32(bit, 3 * 12 + 8, 8);   // entry 3: an 8 x 8 bit tile
        for (int i = 0; i < 8; i++) bit.push_back(uint8_t(0xA0 + i));
        hmp.assign(TILETERRAIN_DIRECTORY_BYTES, 0);
        PutU32(hmp, 0 * 12 + 8, 16);   // entry 0: a 16 x 16 height tile
        // A height tile of side 16 holds 17 x 17 samples, one more than its side along each axis.
        // The values wrap at 256, so the last one, 288, is stored as 32.
        for (int i = 0; i < 17 * 17; i++) hmp.push_back(uint8_t(i));
        // Three records follow each other: side 2 with its 4 bytes, side 0 with no data, and side
        // 1 with a single byte. Each starts right where the one before it ends.
        PutU32(lmp, 0, 2);
        lmp.insert(lmp.end(), {1, 2, 3, 4});
        PutU32(lmp, lmp.size(), 0);
        PutU32(lmp, lmp.size(), 1);
        lmp.push_back(9);
    }
    // The base name is given without an extension; error texts name the file that failed, such as
    // 'small.cmd'. The result is null when an image is refused.
    TileTerrain* Build() const {
        return TileTerrain_Build(bit.data(), bit.size(), hmp.data(), hmp.size(), cmd.data(), cmd.size(), ctr.data(),
                                 ctr.size(), "small");
    }
};

TEST_F(TileTerrainFileTest, NodesCellsAndDirectoriesReadBack) {
    TileTerrainImages images;
    // Taken before the build, so the comparison further down has bytes the parser never touched.
    const std::vector<uint8_t> ctrBefore = images.ctr;
    TileTerrain* t = images.Build();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nodeCount, 3);
    const TileTerrainNode& root = t->nodes[TILETERRAIN_ROOT_NODE];
    EXPECT_EQ(root.childMask, 0x03);
    EXPECT_EQ(root.children[0], 2);
    EXPECT_EQ(root.children[1], 2) << "a shared sub-tree";
    EXPECT_EQ(root.orientation[1], 5);
    const TileTerrainNode& leaf = t->nodes[2];
    EXPECT_EQ(leaf.childMask, 0) << "child mask 0: a leaf";
    // Cell offset 0 must resolve to the very start of the cell data. It is an ASSERT because the
    // lines after it read through this pointer.
    ASSERT_EQ(leaf.leaf, t->cellData);
    EXPECT_EQ(TileTerrainCell_VertexCount(leaf.leaf), 4);
    EXPECT_EQ(TileTerrainCell_Triangle(leaf.leaf, 1), uint32_t(0 | 2 << 8 | 3 << 16));
    double x, y, z;
    // A coordinate is scaled as (v - 24) / 24 times the half size: 48 becomes 2400 and 24 becomes
    // 0.
    TileTerrain_DecodeVertex(TileTerrainCell_Vertex(leaf.leaf, 2), 2400.0, &x, &y, &z);
    EXPECT_DOUBLE_EQ(x, 2400.0);
    EXPECT_DOUBLE_EQ(y, 2400.0);
    EXPECT_DOUBLE_EQ(z, 0.0);
    EXPECT_EQ(std::memcmp(t->nodeData, ctrBefore.data(), ctrBefore.size()), 0) << "the file image stays as read";
    ASSERT_NE(t->bits, nullptr);
    EXPECT_EQ(t->bits->entries[3].side, 8u);
    ASSERT_NE(t->bits->tiles[3], nullptr);
    EXPECT_EQ(t->bits->tiles[3][7], 0xA7);
    // An entry whose side is 0 has no tile, so users of the directory have to expect a null
    // pointer.
    EXPECT_EQ(t->bits->tiles[0], nullptr);
    ASSERT_NE(t->heights, nullptr);
    ASSERT_NE(t->heights->tiles[0], nullptr);
    EXPECT_EQ(t->heights->tiles[0][17 * 17 - 1], uint8_t(17 * 17 - 1));
    TileTerrain_Destroy(t);
}

TEST_F(TileTerrainFileTest, EmptyAndShortDirectories) {
    std::vector<uint8_t> empty(TILETERRAIN_DIRECTORY_BYTES, 0);
    TileDirectory* d = TileDirectory_Parse(empty.data(), empty.size(), TILEDIRECTORY_BITS, "empty.bit");
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < TILETERRAIN_DIRECTORY_ENTRIES; i++) EXPECT_EQ(d->tiles[i], nullptr);
    TileDirectory_Free(d);
    // The bytes are all 0xFF, so a side of 0 afterwards shows that nothing was taken from the
    // incomplete directory.
    std::vector<uint8_t> shortFile(100, 0xFF);
    d = TileDirectory_Parse(shortFile.data(), shortFile.size(), TILEDIRECTORY_HEIGHTS, "short.hmp");
    ASSERT_NE(d, nullptr) << "a short file gives an empty directory";
    EXPECT_EQ(d->entries[0].side, 0u);
    TileDirectory_Free(d);
}

TEST_F(TileTerrainFileTest, LightmapRecordsFillSlotsInOrder) {
    TileTerrainImages images;
    std::vector<std::pair<int32_t, int32_t>> seen;
    // The lambda captures nothing, so that it can be passed as a plain function pointer; the
    // vector to fill travels through the user argument.
    auto record = [](int32_t slot, int32_t side, const uint8_t*, void* user) {
        static_cast<std::vector<std::pair<int32_t, int32_t>>*>(user)->emplace_back(slot, side);
    };
    ASSERT_EQ(TileTerrain_ParseLightmaps(images.lmp.data(), images.lmp.size(), "small.lmp", record, &seen), 1);
    // The slot number counts records, not lightmaps with data. The callback runs for the empty
    // record too, with side 0.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 2}, {1, 0}, {2, 1}};
    EXPECT_EQ(seen, expected) << "a zero-side record keeps its slot empty; the next takes the next slot";
}

// Each malformed image is refused with an error naming its file, and nothing is read past the data.
TEST_F(TileTerrainFileTest, MalformedImagesAreRefused) {
    // Each function spoils one value just past its limit or cuts the data short. With three nodes,
    // child index 3 is the first bad one; 80 bytes are two and a half nodes; with four vertices,
    // index 4 is too high. The side 512 is a power of two, so only the size limit can refuse it.
    struct Case {
        const char* what;
        void (*spoil)(TileTerrainImages&);
    } cases[] = {
        {"child index past the nodes", [](TileTerrainImages& i) { i.ctr[32 + 0] = 3; }},
        {"orientation code above 7", [](TileTerrainImages& i) { i.ctr[32 + 16] = 8; }},
        {"node file cut inside a node", [](TileTerrainImages& i) { i.ctr.resize(80); }},
        {"root missing", [](TileTerrainImages& i) { i.ctr.resize(32); }},
        {"leaf offset past the cells", [](TileTerrainImages& i) { PutU32(i.ctr, 64 + 28, 1000); }},
        {"cell cut short", [](TileTerrainImages& i) { i.cmd.resize(24); }},
        {"negative triangle count", [](TileTerrainImages& i) { PutS16(i.cmd, 0, -1); }},
        {"vertex index past the vertices", [](TileTerrainImages& i) { PutU32(i.cmd, 12, 4 << 16); }},
        {"bit tile side not a power of two", [](TileTerrainImages& i) { PutU32(i.bit, 3 * 12 + 8, 12); }},
        {"bit tile side too large", [](TileTerrainImages& i) { PutU32(i.bit, 3 * 12 + 8, 512); }},
        {"bit tile past the end", [](TileTerrainImages& i) { i.bit.resize(i.bit.size() - 1); }},
        {"height tile past the end", [](TileTerrainImages& i) { i.hmp.resize(i.hmp.size() - 1); }},
    };
    for (const Case& c : cases) {
        // A new set of images for each case keeps one fault from hiding the next.
        TileTerrainImages images;
        c.spoil(images);
        // Cleared so that a message left by the previous case cannot satisfy the check below.
        tv::CapturedReports().warnings.clear();
        TileTerrain* t = images.Build();
        EXPECT_EQ(t, nullptr) << c.what;
        // When the case passes, t is null here, so the destroy call has to accept null.
        TileTerrain_Destroy(t);
        // Must be an ASSERT: back() on an empty vector is undefined behaviour.
        ASSERT_FALSE(tv::CapturedReports().warnings.empty()) << c.what;
        // The search text ends after the base name, because the extension depends on which file
        // the case spoiled.
        EXPECT_NE(tv::CapturedReports().warnings.back().find("Error in tile terrain file 'small."), std::string::npos)
            << c.what << ": " << tv::CapturedReports().warnings.back();
    }
    // Side 4 would need 16 bytes but only 3 follow, the second file ends inside its side word, and
    // the third gives a side with all bits set, far beyond the data.
    struct LmpCase {
        const char* what;
        std::vector<uint8_t> data;
    } lmpCases[] = {
        {"record past the end", {4, 0, 0, 0, 1, 2, 3}},
        {"side word cut", {1, 0}},
        {"huge side", {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const LmpCase& c : lmpCases) {
        int calls = 0;
        auto count = [](int32_t, int32_t, const uint8_t*, void* user) { ++*static_cast<int*>(user); };
        EXPECT_EQ(TileTerrain_ParseLightmaps(c.data.data(), c.data.size(), "bad.lmp", count, &calls), 0) << c.what;
        EXPECT_EQ(calls, 0) << c.what << ": a malformed file fills no slot";
    }
}

// --- Loading through the OLELoader -----------------------------------------------

class TileTerrainLoaderTest : public AnimTest {
protected:
    // The flags are added in the constructor because gtest calls SetUp only after construction, so
    // they are in place when AnimTest::SetUp runs.
    TileTerrainLoaderTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    void SetUp() override {
        AnimTest::SetUp();
    }
    void TearDown() override {
        // Loaders and other tasks a test left under the level go first, while the engine they rely
        // on is still up.
        Task_DeleteChildren(level);
        AnimTest::TearDown();
    }
    // Binary mode keeps bytes that look like line ends from being translated. The temporary stream
    // is closed at the end of the statement, so the file is complete before a loader opens it.
    static void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static void WriteText(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
    // Writes the seven files of base "small".
    void WriteTerrain(const TileTerrainImages& images, const std::string& script) {
        // The texture list is only a header with its signature and one word set; no image follows
        // it.
        std::vector<uint8_t> tex(QIMG_LIST_HEADER, 0);
        std::memcpy(tex.data(), "QIMG", 4);
        PutU32(tex, 4, 7);
        Write("small.tex", tex);
        Write("small.ctr", images.ctr);
        Write("small.cmd", images.cmd);
        Write("small.bit", images.bit);
        Write("small.hmp", images.hmp);
        Write("small.lmp", images.lmp);
        WriteText("small.qsc", script);
    }
    // Builds a script call with the full number of arguments. After the index and the value, the
    // numbers count upward in groups of seven, one group per layer, except that the fourth of each
    // group is 6. Layer 0 thus reads 0, 1, 2, 6, 4, 5, 6 and layer 1 starts with 7.
    static std::string MaterialCall(int index, int value) {
        std::string call = "CreateTerrainMaterial(" + std::to_string(index) + ", " + std::to_string(value);
        for (int i = 0; i < TILETERRAIN_MATERIAL_ARGS - 2; i++) call += ", " + std::to_string(i % 7 == 3 ? 6 : i);
        return call + ");\n";
    }
    // Entry i holds i + 1, so the last of the 64 entries reads back as 64 and a shift by one would
    // show.
    static std::string TileMapCall(int index) {
        std::string call = "CreateTerrainTileMap(" + std::to_string(index);
        for (int i = 0; i < 64; i++) call += ", " + std::to_string(i + 1);
        return call + ");\n";
    }
    // Only creates the task and sets its name; nothing is read from disk until the caller runs
    // Update. snprintf cuts a name that is too long and still ends it with a zero.
    OLELoader* NewLoader(const char* name) {
        OLELoader* loader = reinterpret_cast<OLELoader*>(Task_Create(OLELoader_GetTypeID(), level, nullptr));
        std::snprintf(loader->terrainFilename, sizeof loader->terrainFilename, "%s", name);
        return loader;
    }
};

TEST_F(TileTerrainLoaderTest, LoadsOnApplyOnceAndUnloadsOnDelete) {
    WriteTerrain(TileTerrainImages(), MaterialCall(1, 42) + TileMapCall(2));
    OLELoader* loader = NewLoader("small");
    EXPECT_EQ(loader->autoLoad, 1);
    Update(&loader->task);
    ASSERT_NE(world->tileTerrain, nullptr) << (tv::CapturedReports().warnings.empty() ? "" : tv::CapturedReports().warnings.back());
    // Valid only until the next Update, which unloads this terrain and builds another.
    const TileTerrain* first = world->tileTerrain;
    EXPECT_EQ(first->nodeCount, 3);
    EXPECT_NE(world->tileTerrainBlocks[0], nullptr);
    EXPECT_NE(world->tileTerrainBlocks[1], nullptr);
    EXPECT_STREQ(TileTerrain_GetBaseName(), "small");
    const TileTerrainMaterial* m = TileTerrainMaterial_Get(1);
    EXPECT_EQ(m->value, 42);
    // The script gave 6 in this place, which is halved to 3; the sixth value, 5, becomes 2.5.
    EXPECT_FLOAT_EQ(m->layers[0].value3Half, 3.0f) << "the third float is stored halved";
    EXPECT_FLOAT_EQ(m->layers[0].value5Half, 2.5f) << "so is the sixth value";
    EXPECT_EQ(m->layers[1].value0, 7);
    EXPECT_EQ(TileTerrainTileMap_Get(2)[63], 64);
    Update(&loader->task);   // applying again unloads first: one terrain
    ASSERT_NE(world->tileTerrain, nullptr);
    // Deleting the loader is what unloads: terrain, blocks and texture list must all be gone, with
    // no separate call.
    Task_Delete(&loader->task);
    EXPECT_EQ(world->tileTerrain, nullptr);
    EXPECT_EQ(world->tileTerrainBlocks[0], nullptr);
    EXPECT_EQ(TileTerrain_GetTextureList(world), nullptr);
}

// Applying a loader unloads before it loads, so one Update is enough to remove height maps that
// were there earlier. One sits directly under the level and one under a holder, which makes the
// search go deeper than the first level.
TEST_F(TileTerrainLoaderTest, UnloadDeletesHeightMapsAnywhereInTheTree) {
    WriteTerrain(TileTerrainImages(), TileMapCall(0));
    const uint16_t heightMap = HeightMap_GetTypeID();
    QTask* holder = Task_Create(QTask_GetTypeID(), level, nullptr);
    Task_Create(heightMap, holder, nullptr);
    Task_Create(heightMap, level, nullptr);
    OLELoader* loader = NewLoader("small");
    Update(&loader->task);
    int count = 0;
    // This loop sees only direct children of the level; the nested height map is covered by the
    // check on the holder.
    for (QTask* t = Task_GetFirstChild(level); t != nullptr; t = Task_GetNextSibling(t)) count += t->type == heightMap;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Task_GetFirstChild(holder), nullptr);
    Task_Delete(&loader->task);
    // The holder is no height map, so it outlives the unload and is still there to delete.
    Task_Delete(holder);
}

// A missing ".tex" loads nothing and keeps the designer's name (warned once).
TEST_F(TileTerrainLoaderTest, MissingTextureListKeepsTheName) {
    OLELoader* loader = NewLoader("nothere");
    Update(&loader->task);
    // The second Update shows that the missing flag holds the warning back: two attempts, one
    // message.
    Update(&loader->task);
    EXPECT_EQ(world->tileTerrain, nullptr);
    EXPECT_STREQ(loader->terrainFilename, "nothere");
    EXPECT_EQ(loader->missing, 1);
    int warnings = 0;
    for (const std::string& w : tv::CapturedReports().warnings) warnings += w.find("file not found") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST_F(TileTerrainLoaderTest, BadFilesLoadNothing) {
    struct Case {
        const char* what;
        const char* file;
        std::string script;
    } cases[] = {
        {"material index out of the table", "small.qsc", MaterialCall(TILETERRAIN_MATERIAL_COUNT, 1)},
        {"tile map with too few arguments", "small.qsc", "CreateTerrainTileMap(1, 2, 3);\n"},
        {"cut node file", "small.ctr", TileMapCall(0)},
    };
    for (const Case& c : cases) {
        TileTerrainImages images;
        // Leaves one whole node and 8 bytes of the next, so the cut falls inside the root.
        if (std::string(c.file) == "small.ctr") images.ctr.resize(40);
        WriteTerrain(images, c.script);
        tv::CapturedReports().warnings.clear();
        OLELoader* loader = NewLoader("small");
        Update(&loader->task);
        EXPECT_EQ(world->tileTerrain, nullptr) << c.what;
        bool named = false;
        // Looks through all the warnings rather than the last one, so the test does not depend on
        // what else the loader reports after the error.
        for (const std::string& w : tv::CapturedReports().warnings) {
            named = named || w.find(std::string("Error in tile terrain file '") + c.file) != std::string::npos;
        }
        EXPECT_TRUE(named) << c.what;
        // Removes the loader before the next case, which brings its own loader and a rewritten set
        // of files.
        Task_Delete(&loader->task);
    }
}

// Unlike the texture list, whose absence only gives a warning, these two files are required once a
// load has begun.
TEST_F(TileTerrainLoaderTest, MissingCellOrNodeFileIsFatal) {
    for (const char* missing : {"small.cmd", "small.ctr"}) {
        // Written again on each pass, which also restores the file the previous pass removed.
        WriteTerrain(TileTerrainImages(), TileMapCall(0));
        std::remove(missing);
        OLELoader* loader = NewLoader("small");
        // The test engine turns a fatal error into a FatalCaught exception. If Update returns
        // normally, the ADD_FAILURE behind it reports that no error came.
        try {
            Update(&loader->task);
            ADD_FAILURE() << "no fatal error without " << missing;
        } catch (const tv::FatalCaught& fatal) {
            EXPECT_NE(fatal.text.find(std::string("Failed to load resource: '") + missing + "'"), std::string::npos)
                << fatal.text;
        }
        // The exception leaves the load half way, and even then the world must not be left
        // pointing at a terrain.
        EXPECT_EQ(world->tileTerrain, nullptr) << missing;
        Task_Delete(&loader->task);
    }
}

}  // namespace
