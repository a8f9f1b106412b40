// HeightMap, TextureModifier and TerrainLightMap on a tile terrain loaded
// through an OLELoader: sizes and cells, tables and stacks, the edit state's
// height tile, the tile writers, and the loader's unload of its tasks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "../world/anim_test.h"
#include "core/app.h"
#include "environment/heightmap.h"
#include "environment/oleloader.h"
#include "environment/terrainlightmap.h"
#include "environment/tileterrain.h"
#include "environment/tileterraincollision.h"
#include "engine_test.h"
#include "render/texture.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/worldquery.h"

namespace {

// Writes a very small terrain to disk, loads it through an OLELoader task, and checks how height,
// texture and lightmap tasks register in it. SetUp packs the binary files with this helper, which
// grows the buffer as needed and stores a word in the host's byte order, and then Updates the
// loader so that world->tileTerrain exists. NewTile and NewLightMap fill in a task's fields and
// Update it, which gives it a table index. Enter and leave events then push the object on its
// type's stack and take it off, and terrain queries read the pushed state. Deleting the loader
// unloads the terrain, so TearDown does that before the other tasks go.
void TileObj_Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    if (out.size() < at + 4) out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}

// A terrain whose root has eight children, all one leaf with a flat plane
// through its centre; empty tile directories; lightmap records of sides 2, 0, 4.
class TileObjTest : public AnimTest {
protected:
    // Set in the constructor because the base SetUp, which starts the engine parts, runs after it.
    TileObjTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    QMaterial below{}, above{};
    // The world's own two materials, put back in TearDown because below and above die with the
    // fixture.
    QMaterial* savedMaterials[2]{};
    OLELoader* loader = nullptr;

    // The temporary stream closes at the end of the statement, so the file is complete before the
    // loader opens it. Names are relative to the current directory.
    static void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    void SetUp() override {
        AnimTest::SetUp();
        App_SetTerrainLightmapsEnabled(1);
        App_SetTerrainLightmapsSuppressed(0);
        std::vector<uint8_t> ctr(3 * 32, 0), cmd, lmp;
        // Three records of 32 bytes: record 0 stays blank, record 1 is the root with all eight
        // child bits set, and record 2 is the leaf.
        ctr[32 + 24] = 0xFF;
        TileObj_Put32(ctr, 32 + 28, 0xFFFFFFFFu);
        // Each child entry is 16 bits and names record 2. Writing the low byte is enough because
        // the buffer starts zeroed.
        for (int k = 0; k < 8; k++) ctr[32 + k * 2] = 2;
        TileObj_Put32(ctr, 64 + 28, 0);
        TileObj_Put32(cmd, 0, 2 | 8 << 16);   // two triangles, vertices 8 bytes on
        TileObj_Put32(cmd, 4, 4);             // four vertices
        // Three vertex numbers in a byte each: triangles 0, 2, 1 and 0, 3, 2 share the diagonal
        // and cover the square.
        TileObj_Put32(cmd, 8, 0 | 2 << 8 | 1 << 16);
        TileObj_Put32(cmd, 12, 0 | 3 << 8 | 2 << 16);
        const int corners[4][2] = {{0, 0}, {48, 0}, {48, 48}, {0, 48}};
        for (int v = 0; v < 4; v++) {
            // Six bits per coordinate: x from bit 26, y from bit 20, z from bit 14. The height 24
            // is half of 48, which puts the plane through the centre. The casts matter, as 48 <<
            // 26 does not fit a signed int.
            TileObj_Put32(cmd, 16 + v * 4, uint32_t(corners[v][0]) << 26 | uint32_t(corners[v][1]) << 20 | 24u << 14);
        }
        // Zeroed directories hold no tiles, so the tests can count on entry 0 being the first free
        // one.
        std::vector<uint8_t> directory(TILETERRAIN_DIRECTORY_BYTES, 0);
        // Each lightmap record is a side followed by side times side bytes: 2 with four bytes, 0
        // with none, and 4 with sixteen. Every record is put at the current size, so it follows
        // the last one directly.
        TileObj_Put32(lmp, 0, 2);
        lmp.insert(lmp.end(), {1, 2, 3, 4});
        TileObj_Put32(lmp, lmp.size(), 0);
        TileObj_Put32(lmp, lmp.size(), 4);
        lmp.resize(lmp.size() + 16, 7);
        std::vector<uint8_t> tex(QIMG_LIST_HEADER, 0);
        std::memcpy(tex.data(), "QIMG", 4);
        TileObj_Put32(tex, 4, 7);
        Write("flat.tex", tex);
        Write("flat.ctr", ctr);
        Write("flat.cmd", cmd);
        Write("flat.bit", directory);
        Write("flat.hmp", directory);
        Write("flat.lmp", lmp);
        std::string script = "CreateTerrainTileMap(0";
        for (int i = 0; i < 64; i++) script += ", 0";
        std::ofstream("flat.qsc") << script << ");\n";
        loader = reinterpret_cast<OLELoader*>(Task_Create(OLELoader_GetTypeID(), level, nullptr));
        // The loader gets only the base name that all the files written above share.
        std::snprintf(loader->terrainFilename, sizeof loader->terrainFilename, "flat");
        Update(&loader->task);
        ASSERT_NE(world->tileTerrain, nullptr);
        savedMaterials[0] = world->materials[0];
        savedMaterials[1] = world->materials[1];
        // Two distinct objects, so a material query has valid and separate pointers for the two
        // sides of the surface.
        world->materials[0] = &below;
        world->materials[1] = &above;
    }
    void TearDown() override {
        // The loader first: its unload deletes tasks among its siblings.
        if (loader != nullptr) Task_Delete(&loader->task);
        Task_DeleteChildren(level);
        world->materials[0] = savedMaterials[0];
        world->materials[1] = savedMaterials[1];
        AnimTest::TearDown();
    }
    // The fields have to be set before Update, which snaps the size, picks the bitmap entry and
    // registers the object. Callers should read bitmapId and size back, since both can differ from
    // what was asked.
    TileModifierObj* NewTile(uint16_t type, Vec3d at, int32_t bitmapId, int32_t size, int32_t levelValue) {
        TileModifierObj* o = reinterpret_cast<TileModifierObj*>(Task_Create(type, level, nullptr));
        o->base.obj.position = at;
        o->bitmapId = bitmapId;
        o->size = size;
        o->level = levelValue;
        o->multipleHeight = 0;
        Update(&o->base.obj.task);
        return o;
    }
    // The index must be in place before Update, which looks up the texture to show; -1 asks for
    // none.
    TerrainLightMap* NewLightMap(int32_t index) {
        TerrainLightMap* m = reinterpret_cast<TerrainLightMap*>(Task_Create(TerrainLightMap_GetTypeID(), level, nullptr));
        m->textureIndex = index;
        Update(&m->base.obj.task);
        return m;
    }
};

TEST(TileModifierSize, SizesAndCells) {
    // Sizes go down to a power of two and are held between 8 and 256: 100 becomes 64 and 255
    // becomes 128, while 7 and -5 are raised to 8.
    const int32_t sizes[][2] = {{100, 64}, {7, 8}, {300, 256}, {16, 16}, {255, 128}, {-5, 8}};
    for (const auto& s : sizes) EXPECT_EQ(TileModifier_SnapSize(s[0]), s[1]) << s[0];
    // A cell is 2 to the power 31 - level, so level 12 gives 2 to the 19th, or 524288.
    EXPECT_EQ(TileModifier_CellSize(12), int64_t{1} << 19);
    EXPECT_EQ(TileModifier_CellSize(10), int64_t{1} << 21);
}

TEST_F(TileObjTest, HeightMapSnapsAndTakesTheFirstFreeEntry) {
    // The box is the level 12 cell around the position. 600000 lies in the cell starting at
    // 524288, and -10 in the one starting at -524288, as cells are rounded down.
    TileModifierObj* h = NewTile(HeightMap_GetTypeID(), {600000.0, -10.0, 5.0}, 7, 100, 12);
    EXPECT_EQ(h->bitmapId, 0) << "an empty entry named: the first free one is taken";
    EXPECT_EQ(h->size, 64);
    EXPECT_EQ(h->tableIndex, 0);
    EXPECT_DOUBLE_EQ(h->boxMax.x - h->boxMin.x, 524288.0) << "Level 12: cells of 2^19";
    EXPECT_DOUBLE_EQ(h->boxMin.x, 524288.0);
    EXPECT_DOUBLE_EQ(h->boxMin.y, -524288.0);
    ASSERT_NE(world->tileTerrain->heights->tiles[0], nullptr);
    EXPECT_EQ(world->tileTerrain->heights->entries[0].side, 64u);
    const TileRenderRecord* r = HeightMap_GetRenderRecord(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sideCode, 3) << "side 64: 0 for 8 up to 5 for 256";
    EXPECT_EQ(r->levelShift, 30 - 12 - 5) << "a sample is 2^13 units: 2^19 / 64";
    EXPECT_EQ(r->tile, world->tileTerrain->heights->tiles[0]);
    TileModifierObj* second = NewTile(HeightMap_GetTypeID(), {0.0, 0.0, 0.0}, 0, 300, 12);
    EXPECT_EQ(second->size, 64) << "naming a filled entry takes its side";
    // Deleting an object moves the last one into its place and changes that object's tableIndex,
    // so an index kept from before a delete may be out of date.
    Task_Delete(&h->base.obj.task);
    EXPECT_EQ(HeightMap_GetCount(), 1);
    EXPECT_EQ(second->tableIndex, 0) << "the last entry takes the freed place";
}

TEST_F(TileObjTest, TheTableHolds255ObjectsOfAType) {
    // 255 is also the largest count at which index + 1 still fits the single byte an object has in
    // the packed texture stack.
    for (int i = 0; i < TILEMODIFIER_TABLE_SIZE; i++) {
        NewTile(TextureModifier_GetTypeID(), {double(i), 0.0, 0.0}, -1, 32, 10);
    }
    EXPECT_EQ(TextureModifier_GetCount(), 255);
    EXPECT_FATAL(NewTile(TextureModifier_GetTypeID(), {0.0, 0.0, 0.0}, -1, 32, 10), "Too many texturemodfiers");
}

TEST_F(TileObjTest, TextureModifierStackKeepsTheLastFourAndAbortsPast20) {
    std::vector<TileModifierObj*> objects;
    // Makes one object more than the stack holds. Each one takes the entry it names, since all the
    // entries before it are filled by then.
    for (int i = 0; i <= TEXTUREMODIFIER_STACK_SIZE; i++) {
        objects.push_back(NewTile(TextureModifier_GetTypeID(), {0.0, 0.0, 0.0}, i, 8, 10));
        ASSERT_EQ(objects.back()->bitmapId, i);
    }
    for (int i = 0; i < 5; i++) Task_SendEvent(&objects[i]->base.obj.task, QTASK_EVENT_ENTERIMMEDIATELY, nullptr);
    // Objects 0 to 4 are pushed as 1 to 5. Only the last four fit in the word, so 1 drops out of
    // it but stays on the stack.
    EXPECT_EQ(TextureModifier_GetPacked(), 0x02030405u) << "newest in the low byte, as index + 1";
    Task_SendEvent(&objects[4]->base.obj.task, QTASK_EVENT_LEAVEIMMEDIATELY, nullptr);
    EXPECT_EQ(TextureModifier_GetPacked(), 0x01020304u) << "the fourth-newest comes back in the top byte";
    // Four objects are left on the stack, and numbers 4 to 19 bring it to exactly 20.
    for (int i = 4; i < TEXTUREMODIFIER_STACK_SIZE; i++) {
        Task_SendEvent(&objects[i]->base.obj.task, QTASK_EVENT_ENTERIMMEDIATELY, nullptr);
    }
    EXPECT_EQ(TextureModifier_GetStackCount(), TEXTUREMODIFIER_STACK_SIZE);
    TileModifierObj* extra = NewTile(TextureModifier_GetTypeID(), {0.0, 0.0, 0.0}, 40, 8, 10);
    EXPECT_FATAL(Task_SendEvent(&extra->base.obj.task, QTASK_EVENT_ENTERIMMEDIATELY, nullptr),
                 "Too many items in texture modifier stack!");
    // The event makes an object add its own table index to the query, whether or not other objects
    // are on the stack.
    TileModifierQuery query{};
    Task_SendEvent(&objects[3]->base.obj.task, QTASK_EVENT_MODIFYGROUNDMATERIAL, &query);
    ASSERT_EQ(query.count, 1);
    EXPECT_EQ(query.items[0], objects[3]->tableIndex);
}

// A pushed HeightMap is the edit state's height tile: the plane is lifted by (value - 64) x 256.
TEST_F(TileObjTest, PushedHeightTileDisplacesTheLeaf) {
    // At level 1 a cell is 2 to the 30th, twice h, so the tile placed at h covers the whole root
    // child.
    const double h = 536870912.0;   // a root child's half size; its plane is at z = h
    TileModifierObj* hm = NewTile(HeightMap_GetTypeID(), {h, h, h}, 0, 8, 1);
    uint8_t* tile = world->tileTerrain->heights->tiles[hm->bitmapId];
    ASSERT_NE(tile, nullptr);
    // A tile of side 8 has 9 samples each way, as both edges are stored. The value 68 gives (68 -
    // 64) * 256 = 1024 units.
    std::memset(tile, 64 + 4, 9 * 9);   // +1024 units everywhere
    // The point is 500 units above the flat plane, so it is above it before the lift of 1024 and
    // below it afterwards.
    const Vec3d p{h + 1000.0, h + 1000.0, h + 500.0};
    TileTerrainCursor cursor;
    // The same cursor is used before and after the push, so the height tile must be looked up at
    // each query and not when the cursor is started.
    TileTerrain_StartCursor(world, &cursor);
    EXPECT_EQ(TileTerrain_SideAtPoint(&cursor, &p, 0), 1);
    Task_SendEvent(&hm->base.obj.task, QTASK_EVENT_ENTERIMMEDIATELY, nullptr);
    // Stored as index + 1, which leaves 0 free to mean that no height tile is active.
    EXPECT_EQ(HeightMap_GetTop(), hm->tableIndex + 1);
    EXPECT_EQ(TileTerrain_GetEditState()->activeHeight, hm->tableIndex + 1);
    EXPECT_EQ(TileTerrain_SideAtPoint(&cursor, &p, 0), 0) << "the lifted plane is above the point";
    // The save has to come before the query, because the query leaves the edit state cleared; the
    // restore then brings the pushed tile back.
    TileTerrain_SaveEditState();
    QMaterial* m = nullptr;
    World_GetMaterials(world, &m, &p, 1, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
    EXPECT_EQ(TileTerrain_GetEditState()->activeHeight, 0) << "every query clears the edit state";
    TileTerrain_RestoreEditState();
    EXPECT_EQ(TileTerrain_GetEditState()->activeHeight, hm->tableIndex + 1);
    Task_SendEvent(&hm->base.obj.task, QTASK_EVENT_LEAVEIMMEDIATELY, nullptr);
    EXPECT_EQ(HeightMap_GetTop(), 0);
}

TEST_F(TileObjTest, WritersRoundTripAndRefuseAnUnwritableFile) {
    TileModifierObj* hm = NewTile(HeightMap_GetTypeID(), {0.0, 0.0, 0.0}, 3, 16, 12);
    TileModifierObj* tm = NewTile(TextureModifier_GetTypeID(), {0.0, 0.0, 0.0}, 2, 32, 10);
    TileDirectory* heights = world->tileTerrain->heights;
    TileDirectory* bits = world->tileTerrain->bits;
    // A marked byte in each tile, so that the comparison below cannot pass on tiles that were
    // never written.
    heights->tiles[hm->bitmapId][5] = 0x85;
    bits->tiles[tm->bitmapId][7] = 0x5A;
    ASSERT_TRUE(HeightMap_WriteBitFile(world));
    ASSERT_TRUE(HeightMap_WriteHeightFile(world));
    // Both files are read back by the parser and compared entry by entry: the side, whether there
    // is a tile, and the tile's bytes.
    for (const auto& [name, kind, dir] : {std::tuple{"flat.bit", int32_t(TILEDIRECTORY_BITS), bits},
                                          std::tuple{"flat.hmp", int32_t(TILEDIRECTORY_HEIGHTS), heights}}) {
        std::ifstream in(name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TileDirectory* back = TileDirectory_Parse(bytes.data(), bytes.size(), kind, name);
        ASSERT_NE(back, nullptr) << name;
        for (int i = 0; i < TILETERRAIN_DIRECTORY_ENTRIES; i++) {
            EXPECT_EQ(back->entries[i].side, dir->entries[i].side) << name << " " << i;
            ASSERT_EQ(back->tiles[i] != nullptr, dir->tiles[i] != nullptr) << name << " " << i;
            if (dir->tiles[i] != nullptr) {
                EXPECT_EQ(std::memcmp(back->tiles[i], dir->tiles[i], TileDirectory_TileBytes(kind, dir->entries[i].side)),
                          0)
                    << name << " " << i;
                // Directory entries are 12 bytes long, and the first word says whether the entry
                // has data. A pointer saved there would make the file differ from run to run.
                uint32_t slot;
                std::memcpy(&slot, bytes.data() + i * 12, 4);
                EXPECT_EQ(slot, 1u) << "an entry with data holds 1, never an address";
            }
        }
        TileDirectory_Free(back);
    }
    // A part file that cannot be replaced (a folder with a file in it): nothing changes.
    std::filesystem::create_directories("flat.bit.part/keep");
    std::ifstream before("flat.bit", std::ios::binary);
    std::vector<uint8_t> old((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    // Changes the tile in memory, so a write that went through after all would show up as a
    // difference from the old file.
    bits->tiles[tm->bitmapId][7] = 0x11;
    tv::CapturedReports().warnings.clear();
    EXPECT_FALSE(HeightMap_WriteBitFile(world));
    ASSERT_FALSE(tv::CapturedReports().warnings.empty());
    EXPECT_NE(tv::CapturedReports().warnings.back().find("File 'flat.bit' could not be opened for writing."),
              std::string::npos)
        << tv::CapturedReports().warnings.back();
    std::ifstream after("flat.bit", std::ios::binary);
    std::vector<uint8_t> now((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, old);
    // The blocking folder has to go, or later writes of flat.bit in this directory would fail as
    // well.
    std::filesystem::remove_all("flat.bit.part");
}

TEST_F(TileObjTest, LightMapsTakeBlockSlotsAndTheStackHolds64) {
    TerrainLightMap* none = NewLightMap(-1);
    EXPECT_EQ(none->shown, nullptr) << "TextureIndex -1 shows nothing";
    // A lightmap with nothing to show is not pushed, so the count stays at 0.
    Task_SendEvent(&none->base.obj.task, QTASK_EVENT_ENTERIMMEDIATELY, nullptr);
    EXPECT_EQ(TerrainLightMap_GetStackCount(), 0);
    TerrainLightMap* empty = NewLightMap(1);
    EXPECT_EQ(empty->shown, nullptr) << "slot 1's record had side 0";
    TerrainLightMap* filled = NewLightMap(2);
    ASSERT_TRUE(TileTerrain_HasLightmapBlock());
    ASSERT_EQ(TileTerrain_GetLightmapSlot(2)->side, 4);
    ASSERT_NE(TileTerrain_GetLightmapSlot(2)->texture, nullptr);
    ASSERT_NE(filled->shown, nullptr);
    // The task shows the texture held by the loaded block's slot; it does not make one of its own.
    EXPECT_EQ(filled->shown, TileTerrain_GetLightmapSlot(2)->texture);
    const TerrainLightMapRecord* r = TerrainLightMap_GetRecord(filled->slot);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->shift, 13);
    EXPECT_FLOAT_EQ(r->texelScale, 2.0f);
    std::vector<TerrainLightMap*> maps;
    // One more than the stack holds. They can all name slot 0, since several tasks may show the
    // same lightmap.
    for (int i = 0; i < TERRAINLIGHTMAP_STACK_SIZE + 1; i++) maps.push_back(NewLightMap(0));
    tv::CapturedReports().warnings.clear();
    for (TerrainLightMap* m : maps) Task_SendEvent(&m->base.obj.task, QTASK_EVENT_ENTERIMMEDIATELY, nullptr);
    EXPECT_EQ(TerrainLightMap_GetStackCount(), TERRAINLIGHTMAP_STACK_SIZE);
    EXPECT_FALSE(tv::CapturedReports().warnings.empty()) << "the 65th push is refused with a warning";
    // The refused object keeps its flag at 0. Unlike the texture modifier stack, a full lightmap
    // stack is not fatal.
    EXPECT_EQ(maps.back()->pushed, 0);
    // This is the oldest entry, not the newest, so objects may leave in any order.
    Task_SendEvent(&maps[0]->base.obj.task, QTASK_EVENT_LEAVEIMMEDIATELY, nullptr);
    EXPECT_EQ(TerrainLightMap_GetStackCount(), TERRAINLIGHTMAP_STACK_SIZE - 1);
}

TEST_F(TileObjTest, TheLightMapTableTakes2047) {
    // One place of the table is not available to objects, so it is full one short of its size.
    // Index -1 keeps textures out of this test.
    for (int i = 0; i < TERRAINLIGHTMAP_TABLE_SIZE - 1; i++) NewLightMap(-1);
    EXPECT_EQ(TerrainLightMap_GetCount(), 2047);
    EXPECT_FATAL(NewLightMap(-1), "Too many lightmaps whene generated");
}

TEST_F(TileObjTest, OwnLightmapFileName) {
    char name[256];
    // The folder "lightmap" goes in between the directory and the base name, and the number is
    // added to the base name. Without a directory, the path simply starts at that folder.
    TerrainLightMap_FileName("LOCAL:levels/tile/tile", 12, name, sizeof name);
    EXPECT_STREQ(name, "LOCAL:levels/tile/lightmap/tile12.lmp");
    TerrainLightMap_FileName("flat", 3, name, sizeof name);
    EXPECT_STREQ(name, "lightmap/flat3.lmp");
}

TEST_F(TileObjTest, LoaderAppliedTwiceLoadsOnceAndDeletesItsHeightMaps) {
    // The HeightMap sits one level deeper than the loader's siblings, to check that the unload
    // also finds it under another task.
    QTask* holder = Task_Create(QTask_GetTypeID(), level, nullptr);
    TileModifierObj* hm = reinterpret_cast<TileModifierObj*>(Task_Create(HeightMap_GetTypeID(), holder, nullptr));
    hm->multipleHeight = 0;
    Update(&hm->base.obj.task);
    EXPECT_EQ(HeightMap_GetCount(), 1);
    Update(&loader->task);   // unloads (with the HeightMap), then loads again
    ASSERT_NE(world->tileTerrain, nullptr);
    // The unload has deleted the task, so hm must not be used from here on.
    EXPECT_EQ(Task_GetFirstChild(holder), nullptr);
    EXPECT_EQ(HeightMap_GetCount(), 0);
    TileModifierObj* again = reinterpret_cast<TileModifierObj*>(Task_Create(HeightMap_GetTypeID(), level, nullptr));
    again->multipleHeight = 0;
    Update(&again->base.obj.task);
    Task_Delete(&loader->task);
    // Cleared so that TearDown does not delete the loader a second time.
    loader = nullptr;
    EXPECT_EQ(world->tileTerrain, nullptr);
    for (QTask* t = Task_GetFirstChild(level); t != nullptr; t = Task_GetNextSibling(t)) {
        EXPECT_NE(t->type, HeightMap_GetTypeID()) << "deleting the loader deletes the HeightMap tasks";
    }
}

}  // namespace
