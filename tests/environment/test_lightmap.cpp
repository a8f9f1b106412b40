// Static lightmaps: ".olm" names, checks and loading, blank sets, the
// LightmapInfo buttons and scopes, texel widening, hemicube form factors and
// the progress text.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../render/model_files.h"
#include "../render/gfx_test.h"
#include "../world/anim_test.h"
#include "terrain_test.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/ptrarray.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "environment/lightmap.h"
#include "platform/gfx.h"
#include "render/meshcollision.h"
#include "render/texture.h"
#include "world/gamematerial.h"
#include "world/worldquery.h"

namespace {

// One millisecond apart on purpose. A lightmap file counts as current only when its date is later
// than the mesh's, so OLM_LATER is the smallest date that passes, while a file dated OLM_MESH_DATE
// itself is stale.
constexpr DateTime OLM_MESH_DATE{2003, 5, 6, 7, 8, 9, 10};
constexpr DateTime OLM_LATER{2003, 5, 6, 7, 8, 9, 11};

// An ".olm" image: header, entries and texel blocks of one colour.
std::string OlmImage(const DateTime& date, const std::vector<std::pair<int, int>>& sizes, uint32_t colour = 0xFF808080u,
                     float version = LIGHTMAP_FILE_VERSION, float meshVersion = 0.16f, int32_t count = -1) {
    // The header comes to 60 bytes: two floats (8), seven date words (28), two run-time words (8),
    // then count, two statistics and a last word (16). The tests that cut the image short rely on
    // this size.
    tv::Blob b;
    b.F32(version).F32(meshVersion);
    for (int32_t w : {date.year, date.month, date.day, date.hour, date.minute, date.second, date.millisecond}) b.I32(w);
    b.U32(0xAAAAAAAAu).U32(0xBBBBBBBBu);  // run-time words: whatever the file holds
    // A negative count means "as many as there are entries". Passing 3 with two sizes gives a
    // header that disagrees with its own entries. The 3 and 4 written after it come back as
    // statisticA and statisticB of a loaded set.
    b.I32(count >= 0 ? count : int32_t(sizes.size())).I32(3).I32(4).U32(0xCCCCCCCCu);
    // An entry takes 52 bytes, 48 zeros and two 16-bit sizes, and the texel blocks follow after
    // the last entry. A zero or negative size still gets its entry but adds no texels, so a bad
    // size can be written without a huge loop. Sizes 4 x 2 and 8 x 8 give 60 + 2 x 52 + 72 x 4 =
    // 452 bytes.
    for (auto [w, h] : sizes) b.Zero(48).U16(uint32_t(w)).U16(uint32_t(h));
    for (auto [w, h] : sizes)
        for (int i = 0; i < std::max(w, 0) * std::max(h, 0); i++) b.U32(colour);
    return b.bytes;
}

// A rigid model of one lightmapped level: the fixture model plus a MESH
// chunk (version 0.16 and the date) and the lightmap descriptor.
struct LightmapModel : tv::FixtureModel {
    std::string image;
    explicit LightmapModel(const std::vector<std::pair<int, int>>& sizes, DateTime date = OLM_MESH_DATE) {
        // A single triangle in the plane z = 0 with its right angle at the origin and legs of
        // 1000. The trace tests aim at it by these coordinates.
        Build({{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}}, {{{0, 1, 2}, 0}}, {{-1, 2}}, {}, 5000.0f);
        tv::Blob header;
        header.F32(0.16f);
        for (int32_t w : {date.year, date.month, date.day, date.hour, date.minute, date.second, date.millisecond})
            header.I32(w);
        // Version (4), date (28) and kind (4) fill the first 36 bytes, and zeros pad the chunk to
        // its full header size.
        header.I32(MESH_KIND_LIGHTMAPPED).Zero(MESH_HEADER_SIZE - 36);
        // One descriptor of 8 bytes for each lightmap: width, height and four zero bytes. The
        // loader's answers are compared with these sizes, and their number is the count that a
        // file must match.
        tv::Blob ltmp;
        for (auto [w, h] : sizes) ltmp.U16(uint32_t(w)).U16(uint32_t(h)).Zero(4);
        image = tv::KzffImage({{MESHCHUNK_MESH, header.bytes}, {MESHCHUNK_LTMP, ltmp.bytes}});
        // The mesh points into the bytes of image, so image must stay unchanged for as long as the
        // mesh is used, and a copy of this struct would still point at the first one's bytes.
        mesh.container = reinterpret_cast<const uint8_t*>(image.data());
        mesh.headerData = Mesh_FindChunk(mesh.container, MESHCHUNK_MESH).data;
        // The parsed header is filled in by hand to agree with the chunk bytes above. The version
        // must equal the default meshVersion of OlmImage, or the file meant to be valid would be
        // refused.
        mesh.header.kind = MESH_KIND_LIGHTMAPPED;
        mesh.header.version = 0.16f;
    }
};

// Binary mode keeps the bytes as given, with no newline translation. The stream is a temporary, so
// the file is flushed and closed when the statement ends and can be read straight afterwards.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

// The fixture keeps a task tree under root, one model shared by the objects placed in it, and a
// list of files to remove. A test places objects, writes files with Olm, then makes a LightmapInfo
// and triggers it with Press or the after-load event; only then do the objects have items to look
// at.
class LightmapTest : public AnimTest {
protected:
    // Set in the constructor because it runs before SetUp, where the base fixture starts up.
    LightmapTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    QTask* root = nullptr;
    // 4 x 2 + 8 x 8 = 72 texels for one object's set, the figure behind the texelsAllocated
    // checks.
    LightmapModel model{{{4, 2}, {8, 8}}};
    std::vector<std::string> written;

    void SetUp() override {
        AnimTest::SetUp();
        Lightmap_LoadLevel();
        root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    }
    void TearDown() override {
        // The reverse of SetUp: the objects, which hold pointers to lightmap items, go before the
        // level's lightmap state.
        Task_Delete(root);
        Lightmap_FreeLevel();
        // Several tests use the same file names, so a file left behind would be picked up by the
        // next one. A path may be listed more than once; removing a file that is already gone only
        // returns false.
        for (const std::string& f : written) std::filesystem::remove(f);
        AnimTest::TearDown();
    }
    void Olm(const std::string& path, const std::string& bytes) {
        WriteFile(path, bytes);
        written.push_back(path);
    }
    // With the default id the object has no level id of its own, and its lightmap name then
    // depends on the tasks above it.
    RigidDynCubeObj* Object(QTask* parent, int id = -1) {
        RigidDynCubeObj* o = NewRigid(&model.model, {0, 0, 0}, parent);
        if (id >= 0) LevelQTaskID_Define(&o->model.base.obj.task, id);
        return o;
    }
    LightmapInfo* Info(QTask* parent) {
        return LightmapInfo_From(Task_Create(LightmapInfo_Type, parent, nullptr));
    }
    // The item stays null until an enumeration that covers the object has given it one, so tests
    // check it before reading through it.
    static LightmapItem* Item(RigidDynCubeObj* o, int k = 0) { return static_cast<LightmapItem*>(o->lightmapSets[k]); }
    // Works as a button in the editor does: the flag is set, then the update event makes the
    // LightmapInfo act on it. The handler clears the flag again, which the calculate test checks.
    static void Press(LightmapInfo* info, uint8_t LightmapInfo::*button) {
        info->*button = 1;
        Task_SendEvent(&info->task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
};

TEST_F(LightmapTest, NamesFollowTheNearestLevelIdAndTheRunningCount) {
    RigidDynCubeObj* building = Object(root, 12);
    // No id here: the name takes 12 from the parent, and the running count goes from 0000 to 0001
    // to keep the two apart.
    RigidDynCubeObj* below = Object(&building->model.base.obj.task);
    LightmapInfo* info = Info(root);
    Press(info, &LightmapInfo::update);
    ASSERT_NE(Item(building), nullptr);
    ASSERT_NE(Item(below), nullptr);
    EXPECT_STREQ(Item(building)->name, "0012_0000_1.olm");
    EXPECT_STREQ(Item(below)->name, "0012_0001_1.olm");
    EXPECT_EQ(building->lightmapSet, building->lightmapSets[0]);
    EXPECT_EQ(Lightmap_FindItem("0012_0001_1.olm"), Item(below));
    char name[32];
    // The id is padded to four digits, the 2 becomes the letter b, the 3 is the running count, and
    // the last index is shown counting from 1, so 1 is written as 2.
    Lightmap_FormatName(name, sizeof(name), 7, 2, 3, 1);
    EXPECT_STREQ(name, "0007b_0003_2.olm");
}

TEST_F(LightmapTest, AValidFileLoadsAndEveryFaultyOneGivesAWhiteSet) {
    const std::vector<std::pair<int, int>> sizes{{4, 2}, {8, 8}};
    const std::string valid = OlmImage(OLM_LATER, sizes);
    // The cuts follow the layout of OlmImage. 59 bytes is one short of the header, and 60 + 52
    // leaves the header and the first of two entries with no texels. A refused file must still
    // leave a usable white set of the mesh's own sizes.
    struct Case {
        const char* what;
        std::string bytes;
        int fromFile;
    } cases[] = {
        {"valid", valid, 1},
        {"dated equal to the mesh (stale)", OlmImage(OLM_MESH_DATE, sizes), 0},
        {"dated before the mesh", OlmImage({2002, 1, 1, 0, 0, 0, 0}, sizes), 0},
        {"another format version", OlmImage(OLM_LATER, sizes, 0xFF808080u, 0.11f), 0},
        {"another mesh version", OlmImage(OLM_LATER, sizes, 0xFF808080u, LIGHTMAP_FILE_VERSION, 0.15f), 0},
        {"a count that differs", OlmImage(OLM_LATER, {{4, 2}}), 0},
        {"a count that differs from the entries", OlmImage(OLM_LATER, sizes, 0xFF808080u, 0.12f, 0.16f, 3), 0},
        {"a zero width", OlmImage(OLM_LATER, {{0, 2}, {8, 8}}), 0},
        {"a negative height", OlmImage(OLM_LATER, {{4, -2}, {8, 8}}), 0},
        {"one texel short", valid.substr(0, valid.size() - 1), 0},
        {"entries cut", valid.substr(0, 60 + 52), 0},
        {"header cut", valid.substr(0, 59), 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh lightmap level. An update keeps sets that already exist,
        // so an item left from the case before would hide what the new file does. The objects go
        // first because they point to the items.
        Task_DeleteChildren(root);
        Lightmap_FreeLevel();
        Lightmap_LoadLevel();
        RigidDynCubeObj* o = Object(root, 12);
        Olm("lightmaps/0012_0000_1.olm", c.bytes);
        // Drops any copy of the file still held as a resource, so that the bytes just written are
        // the ones read.
        Resource_FreeAny("LOCAL:lightmaps/0012_0000_1.olm");
        LightmapInfo* info = Info(root);
        Press(info, &LightmapInfo::update);
        LightmapItem* item = Item(o);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->set, nullptr);
        EXPECT_EQ(item->fromFile, c.fromFile);
        EXPECT_EQ(item->view.count, 2);
        // The sizes are stored flat as width, height, width, height, so index 0 is the first width
        // and index 3 the second height.
        EXPECT_EQ(item->set->sizes[0], 4);
        EXPECT_EQ(item->set->sizes[3], 8);
        EXPECT_EQ(info->texelsAllocated, 4 * 2 + 8 * 8);
        // 3 and 4 are the words OlmImage put in the header. A white set starts with both at 0.
        EXPECT_EQ(info->statisticA, c.fromFile ? 3 : 0);
        EXPECT_EQ(info->statisticB, c.fromFile ? 4 : 0);
        if (c.fromFile) {
            // The file bytes stay as read; the run-time words are the side record's.
            EXPECT_EQ(Byte_ReadU32LE(item->set->bytes + LIGHTMAP_AT_LIVE), 0xBBBBBBBBu);
            // The set is live although the file's own word for it is 0xBBBBBBBB: the state is kept
            // beside the bytes and not taken from them.
            EXPECT_EQ(item->set->live, 1);
            EXPECT_EQ(item->set->resourceOwned, 0);
            // The texels stay with the set, after the file's resource is gone.
            ASSERT_NE(item->set->texels[1], nullptr);
            EXPECT_EQ(item->set->texels[1][63], 0xFF808080u);
        } else {
            // A white set is stamped with the current format version and the mesh's version, as a
            // good file would be.
            EXPECT_EQ(item->set->header.version, LIGHTMAP_FILE_VERSION);
            EXPECT_EQ(item->set->header.meshVersion, 0.16f);
            EXPECT_EQ(item->set->header.statisticA, 0);
            ASSERT_NE(item->set->texels[1], nullptr);
            EXPECT_EQ(item->set->texels[1][63], LIGHTMAP_WHITE);
        }
        EXPECT_EQ(Resource_Find("LOCAL:lightmaps/0012_0000_1.olm", nullptr), 0);  // released again
    }
}

TEST_F(LightmapTest, AnInvalidCandidateGivesWayToTheNumberedFile) {
    RigidDynCubeObj* o = Object(root, 12);
    // The file with the object's own name exists but is stale, being dated the same as the mesh.
    // The search must go on to the name built from the LightmapInfo's filename and a five-digit
    // number.
    Olm("lightmaps/0012_0000_1.olm", OlmImage(OLM_MESH_DATE, {{4, 2}, {8, 8}}));
    Olm("lightmaps/olmbase_00000.olm", OlmImage(OLM_LATER, {{4, 2}, {8, 8}}));
    LightmapInfo* info = Info(root);
    std::strcpy(info->filename, "olmbase");
    // The after-load event starts the search by itself, with no button pressed.
    Task_SendEventNoArg(&info->task, QTask_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_EQ(Item(o)->fromFile, 1);
}

TEST_F(LightmapTest, ObjectsOfOneNameShareAnItemAndItsSet) {
    RigidDynCubeObj* a = Object(root);
    RigidDynCubeObj* b = Object(root);
    PtrArray* list = PtrArray_Create(4, 4, 1);
    LightmapEnumRecord record{nullptr, 0, 21, 0, list, {0, 0, 0}};
    // Both objects are collected with the same record, so they arrive at the same name and the
    // second finds the first one's item. The list still counts 2, one for each call.
    Lightmap_CollectFileNames(a->lightmapSets, &a->model.base.obj.task, &model.model, &record);
    Lightmap_CollectFileNames(b->lightmapSets, &b->model.base.obj.task, &model.model, &record);
    ASSERT_NE(a->lightmapSets[0], nullptr);
    EXPECT_EQ(a->lightmapSets[0], b->lightmapSets[0]);
    EXPECT_EQ(Item(a)->owner, &b->model.base.obj.task);  // the latest object's
    EXPECT_EQ(PtrArray_Count(list), 2);
    // Loading once through a is enough for b, since the set hangs on the shared item.
    Lightmap_LoadFile(0, Item(a), 0, "", -1);
    EXPECT_EQ(Item(b)->set, Item(a)->set);
    PtrArray_Destroy(list);
}

TEST_F(LightmapTest, CalculateBlanksEverySetAndUpdateKeepsThem) {
    RigidDynCubeObj* o = Object(root, 12);
    RigidDynCubeObj* child = Object(&o->model.base.obj.task);
    // Only the parent has a file, so Calculate has to replace one loaded set and one that is
    // already white.
    Olm("lightmaps/0012_0000_1.olm", OlmImage(OLM_LATER, {{4, 2}, {8, 8}}));
    LightmapInfo* info = Info(root);
    Task_SendEventNoArg(&info->task, QTask_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_EQ(Item(o)->fromFile, 1);
    Press(info, &LightmapInfo::calculate);
    EXPECT_EQ(info->calculate, 0);
    for (RigidDynCubeObj* x : {o, child}) {
        EXPECT_EQ(Item(x)->fromFile, 0);
        EXPECT_EQ(Item(x)->set->texels[0][0], LIGHTMAP_WHITE);
    }
    // Two objects of 72 texels each give 144, and all of them are blank.
    EXPECT_EQ(info->texelsAllocated, 2 * (4 * 2 + 8 * 8));
    EXPECT_EQ(info->blankTexels, info->texelsAllocated);
    LightmapBlock* kept = Item(o)->set;
    // The valid file is still on disk, yet Update must not load it over the blanked set. The same
    // pointer and an unchanged total of 144 show that nothing was made anew.
    Press(info, &LightmapInfo::update);
    EXPECT_EQ(info->update, 0);
    EXPECT_EQ(Item(o)->set, kept);
    EXPECT_EQ(Item(o)->fromFile, 0);
    EXPECT_EQ(info->texelsAllocated, 2 * (4 * 2 + 8 * 8));
}

TEST_F(LightmapTest, AnObjectWithItsOwnLightmapInfoIsLeftToIt) {
    RigidDynCubeObj* building = Object(root, 30);
    RigidDynCubeObj* inside = Object(&building->model.base.obj.task);
    LightmapInfo* own = Info(&building->model.base.obj.task);
    LightmapInfo* level = Info(root);
    // The building has a LightmapInfo among its children, so the level's enumeration passes over
    // the building and what is below it. The caller owns the returned array and destroys it.
    PtrArray* items = Lightmap_Enumerate(&level->task);
    EXPECT_EQ(PtrArray_Count(items), 0);
    PtrArray_Destroy(items);
    EXPECT_EQ(Item(inside), nullptr);
    Press(own, &LightmapInfo::update);
    ASSERT_NE(Item(inside), nullptr);
    // Running number 0001, because the building itself is 0000: a LightmapInfo covers its parent
    // object as well as the objects beside it, which also gives the total of 2 x 72 texels.
    EXPECT_STREQ(Item(inside)->name, "0030_0001_1.olm");
    EXPECT_EQ(own->texelsAllocated, 2 * (4 * 2 + 8 * 8));
}

TEST_F(LightmapTest, ObjectsWithNoLevelIdGetAWhiteSetOfTheirOwn) {
    RigidDynCubeObj* a = Object(root);
    RigidDynCubeObj* b = Object(root);
    LightmapInfo* info = Info(root);
    Press(info, &LightmapInfo::update);
    ASSERT_NE(Item(a), nullptr);
    // Without a level id anywhere above them both names are empty, and an empty name must not make
    // two objects share an item.
    EXPECT_NE(Item(a), Item(b));
    EXPECT_STREQ(Item(a)->name, "");
    EXPECT_EQ(Item(a)->fromFile, 0);
    EXPECT_EQ(Item(a)->set->texels[0][0], LIGHTMAP_WHITE);
}

TEST_F(LightmapTest, ACorruptLightmapArchiveIsFatal) {
    // Sends the mission path to a folder of the test's own, and is removed at the end so that
    // later tests do not see it.
    File_RegisterAlias("MISSION:", "LOCAL:olmmission/");
    // A file that is no archive cannot be loaded as the lightmap archive; a
    // damaged archive is refused by the resource layer's own check, which
    // names the file too.
    struct Case {
        const char* bytes;
        const char* fatal;
    } cases[] = {{"nothing a reader could use", "Failed to load resource: 'MISSION:lightmaps/lightmaps.res'"},
                 {"RESOURCE\x05", "lightmaps/lightmaps.res"}};
    for (const Case& c : cases) {
        Olm("olmmission/lightmaps/lightmaps.res", c.bytes);
        EXPECT_FATAL(Lightmap_LoadLevel(), c.fatal);
        // A failed load must not leave the archive registered as a resource, or the next case
        // would meet the old one.
        EXPECT_EQ(Resource_Find("MISSION:lightmaps/lightmaps.res", nullptr), 0);
    }
    File_RemoveAlias("MISSION:");
}

// A trace hit on a lightmapped triangle takes its light from the texel of
// the set's lightmap under the hit's lightmap coordinates: (R + G + B) x
// 0.0026143792, white 2.0, at x = (int)(width x u), y = (int)(height x v),
// read from the texels the set keeps, so that the answer is the same with
// graphics running (LightmapDeviceTest) and without (a dedicated server).
// The second lightmap (8 x 8) holds colour (30 x, 30 y, 7) at texel (x, y).
class LightmapTraceCases {
public:
    static std::string Image() {
        tv::Blob b;
        // Same layout as OlmImage, with texels that differ by position so that a wrong row, column
        // or lightmap shows up as a wrong light.
        b.F32(LIGHTMAP_FILE_VERSION).F32(0.16f);
        for (int32_t w : {2004, 1, 1, 0, 0, 0, 0}) b.I32(w);
        b.U32(0).U32(0).I32(2).I32(0).I32(0).U32(0);
        for (auto [w, h] : {std::pair{4, 2}, std::pair{8, 8}}) b.Zero(48).U16(uint32_t(w)).U16(uint32_t(h));
        for (int i = 0; i < 4 * 2; i++) b.U32(0xFFFFFFFFu);
        // Rows are the outer loop, so texel (x, y) is at y x 8 + x. The largest channel is 30 x 7
        // = 210, which stays within its byte. The alpha of 0x80 must have no effect on the light.
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) b.U32(0x80000000u | uint32_t(30 * x) << 16 | uint32_t(30 * y) << 8 | 7u);
        return b.bytes;
    }
    static float Light(int r, int g, int b) { return float(r + g + b) * 0.0026143792f; }
    struct Case {
        const char* what;
        uint16_t lightmap;
        float u, v;  // at every vertex: the hit's coordinates whatever its weights
        float light;
    };
    // For "inside", 8 x 0.3 = 2.4 and 8 x 0.6 = 4.8 are cut to texel (2, 4), of colour (60, 120,
    // 7) and light 187 x 0.0026143792 = 0.489. For the last case, 12 and -2 are held to the edge
    // texel (7, 0).
    static std::vector<Case> Cases() {
        return {
            {"white", 0, 0.5f, 0.5f, 2.0f},
            {"inside", 1, 0.3f, 0.6f, Light(60, 120, 7)},      // texel (2, 4)
            {"last texel", 1, 0.99f, 0.9f, Light(210, 210, 7)},  // texel (7, 7)
            {"past 1 and below 0: the edge", 1, 1.5f, -0.25f, Light(210, 0, 7)},
        };
    }
};

class LightmapTraceTest : public LightmapTest {
protected:
    // Traces down onto the model's triangle lit by a set made from Image();
    // `device` tells whether the set's textures must be on the device.
    void ExpectTraceLights(bool device) {
        const std::string image = LightmapTraceCases::Image();
        LightmapBlock* block =
            Lightmap_MakeSet(reinterpret_cast<const uint8_t*>(image.data()), image.size(), 2, nullptr);
        for (int i = 0; i < 2; i++) EXPECT_EQ(block->textures[i]->deviceTexture != nullptr, device) << i;
        // Only a view: it borrows the block's arrays, so it must not be used after the block is
        // freed.
        LightmapSet set{block->header.count, block->textures, block->images};
        QMaterial materials[8]{};
        for (int i = 0; i < 8; i++) CubeWorld_SetMaterial(world, i, &materials[i]);
        RigidDynCubeObj* o = Object(root);
        o->lightmapSet = &set;
        for (const LightmapTraceCases::Case& c : LightmapTraceCases::Cases()) {
            SCOPED_TRACE(c.what);
            // Each face is three vertices, surface, lightmap index, a word; a vertex x, y, z, u, v.
            Byte_WriteU16LE(model.faces.data() + 8, c.lightmap);
            // A vertex is five floats, 20 bytes, with u at byte 12 and v at byte 16. Giving the
            // three corners the same pair makes the interpolated coordinates exact wherever the
            // hit falls.
            for (size_t v = 0; v < 3; v++) {
                Byte_WriteF32LE(model.vertices.data() + 20 * v + 12, c.u);
                Byte_WriteF32LE(model.vertices.data() + 20 * v + 16, c.v);
            }
            // The collision sets are read from the chunks at first use: again from the edited ones.
            MeshCollision_Free(&model.mesh);
            TraceResult r{};
            // The segment crosses z = 0 at (100, 100), well inside the triangle.
            Vec3d from{100, 100, 100}, to{100, 100, -100};
            r.point = to;
            SegmentQuery q{&from, &to, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, &r};
            RigidObj_TraceLines(&o->model.base.obj.task, &q);
            ASSERT_EQ(r.hit, 1);
            EXPECT_NEAR(r.light, c.light, 1e-5);
        }
        // The set has two lightmaps, so 2 is the first index past the end.
        EXPECT_EQ(Lightmap_SampleTexel(&set, 2, 0.5f, 0.5f), 0u);   // no such lightmap
        EXPECT_EQ(Lightmap_SampleTexel(&set, -1, 0.5f, 0.5f), 0u);
        LightmapSet textured{1, block->textures, nullptr};           // textures alone: no texels to read
        EXPECT_EQ(Lightmap_SampleTexel(&textured, 0, 0.5f, 0.5f), 0u);
        // The object must let go of the set before the block is freed, as it lives on until
        // TearDown.
        o->lightmapSet = nullptr;
        Lightmap_Free(block);
    }
};

TEST_F(LightmapTraceTest, WithoutGraphicsTracesReadTheSetsTexels) { ExpectTraceLights(false); }

// The same set and traces with the Direct3D display up: the textures are on
// the device, and the light is the same.
class LightmapDeviceTest : public LightmapTraceTest {
protected:
    // The display is opened before the test makes its set, so that the textures are created on the
    // device, and TearDown closes it before the base fixture goes.
    void SetUp() override {
        LightmapTraceTest::SetUp();
        TerrainTest_OpenDisplay(64);
    }
    void TearDown() override {
        TerrainTest_CloseDisplay();
        LightmapTraceTest::TearDown();
    }
};

TEST_F(LightmapDeviceTest, WithGraphicsTracesReadTheSameLight) {
    // Without a device this test would only repeat the one without graphics.
    ASSERT_NE(Direct3D.device, nullptr);
    ExpectTraceLights(true);
}

// The 16-bit channels are shifted up with their low bits left at zero: 31 becomes 31 x 8 = 0xF8
// and 63 becomes 63 x 4 = 0xFC, so a white 5-6-5 texel falls short of 0xFFFFFF. Alpha is dropped.
TEST(LightmapTexel, TexelsWidenToEightBitsByTheirFormat) {
    struct Case {
        uint32_t texel;
        int32_t format;
        uint32_t rgb;
    } cases[] = {
        {0xFFFF, D3DFMT_R5G6B5, 0xF8FCF8},  {0xF800, D3DFMT_R5G6B5, 0xF80000},
        {0x07E0, D3DFMT_R5G6B5, 0x00FC00},  {0x001F, D3DFMT_R5G6B5, 0x0000F8},
        {0x80112233u, D3DFMT_A8R8G8B8, 0x112233}, {0xFFFFFFFFu, D3DFMT_X8R8G8B8, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lightmap_WidenTexel(c.texel, c.format), c.rgb) << std::hex << c.texel;
    }
    // A white texel is light 2.0 for the traces.
    const uint32_t white = Lightmap_WidenTexel(0xFFFFFFFFu, D3DFMT_A8R8G8B8);
    // 3 x 255 = 765, and 765 x 0.0026143792 is 2.0.
    EXPECT_NEAR(float((white >> 16) & 0xFF) + float((white >> 8) & 0xFF) + float(white & 0xFF), 2.0f / 0.0026143792f,
                1e-3);
}

TEST(LightmapHemicube, FormFactorsOfTopAndFourSidesSumToOne) {
    // Two resolutions, one with an even half (32) and one with an odd half (75).
    for (int32_t a : {64, 150}) {
        LightHemicube* cube = LightHemicube_Create(a);
        ASSERT_EQ(cube->half, a / 2);
        double top = 0, side = 0;
        // A side face has only a / 2 rows of a texels, since the horizon cuts it in half. One
        // table serves the four sides, hence the factor 4 in the sum, which is close to 1 but not
        // exact because the faces are divided into finite texels.
        for (int32_t i = 0; i < a * a; i++) top += cube->topFactors[i];
        for (int32_t i = 0; i < a * (a / 2); i++) side += cube->sideFactors[i];
        EXPECT_NEAR(top + 4 * side, 1.0, 0.01) << "a = " << a;
        // Row 0 of a side is the edge at the top face (|z| = 1); the last row is at the horizon.
        EXPECT_GT(cube->sideFactors[a / 2], cube->sideFactors[(a / 2 - 1) * a + a / 2]);
        LightHemicube_Free(cube);
    }
}

TEST(LightmapProgress, TextShowsPercentElapsedAndTimeLeft) {
    char text[512];
    // A quarter done in 10000 ms means 40 s in all, so 30 s are left.
    LightProgress_FormatText(text, sizeof(text), 0.25f, 10000, "Object lightmaps");
    EXPECT_STREQ(text,
                 "Object lightmaps\n\n25% complete\n\nElapsed time:          0:00:10\nEstimated time left:   0:00:30\n\n"
                 "Press and hold Ctrl+Shift+C to cancel\n");
    // With nothing done yet there is no rate to estimate from, and the time left must read zero
    // instead of coming from a division by zero.
    LightProgress_FormatText(text, sizeof(text), 0.0f, 5000, "T");
    EXPECT_NE(std::string(text).find("0% complete"), std::string::npos);
    EXPECT_NE(std::string(text).find("left:   0:00:00"), std::string::npos);
}
