// Water environment maps: the "Resource list", where map faces are found,
// which slot holds which map and which map a frame draws with, the editing
// buttons (rebuild, save, the merge script) and the release of the maps.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../render/display_test.h"
#include "../world/anim_test.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/resarchive.h"
#include "core/resource.h"
#include "environment/water.h"
#include "environment/waterenvmap.h"
#include "game/gamestate.h"
#include "platform/gfx.h"
#include "platform/image.h"
#include "tool_run.h"

namespace {

// A level with water in the mission folder levels/water of a fresh game folder.
class WaterEnvmapTest : public AnimTest {
protected:
    // The flags are added in the constructor, so they are already in place when SetUp hands over
    // to AnimTest::SetUp.
    WaterEnvmapTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    // With this alias a name such as "MISSION:envmaps/a.bmp" means levels/water/envmaps/a.bmp
    // under the working folder, which is why the tests can write files by the plain path and
    // expect the game code to find them. Mission 0 is set as a known start for the tests that look
    // in a mission's level folder.
    void SetUp() override {
        AnimTest::SetUp();
        File_RegisterAlias("MISSION:", "LOCAL:levels/water/");
        std::filesystem::create_directories("levels/water/envmaps");
        Game_SetMissionID(0);
    }
    // The bodies go first, while "MISSION:" still resolves, because a body frees its archive under
    // a "MISSION:" name when it is deleted. The mission number is put back to 0 so that a test
    // which changed it leaves nothing for the next.
    void TearDown() override {
        Task_DeleteChildren(level);
        File_RemoveAlias("MISSION:");
        Game_SetMissionID(0);
        AnimTest::TearDown();
    }
    // This one event drives both the first load of a body's archive and the editing buttons, so a
    // test that sends it for one of them also runs the other if it is due.
    static void Update(Water* water) {
        Task_SendEvent(&water->obj.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    // The id becomes part of each file name: body 3 reads cubemap_3_... and water_3.res. strncpy
    // fills the rest of a field with zeros, but a text as long as the field leaves no terminator,
    // so readers of these fields must stop at the field's size. The body is a child of the level,
    // and TearDown deletes it with the level's other children.
    Water* Body(int id, const char* resourceList = "", const char* plainFile = "") {
        Water* water = reinterpret_cast<Water*>(Task_Create(Water_GetTypeID(), level, nullptr));
        LevelQTaskID_Define(&water->obj.obj.task, id);
        std::strncpy(water->resourceList, resourceList, sizeof(water->resourceList));
        std::strncpy(water->plainEnvMapFile, plainFile, sizeof(water->plainEnvMapFile));
        return water;
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that can't be opened gives an empty string and no error, so a check that some text is
    // absent says more when paired with one that finds text.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The six faces of a map in the mission's envmaps folder, but for `skip`.
    static void Faces(int id, int number, int skip = -1) {
        // The default skip of -1 equals no face number, so all six files are written. The map
        // number is padded to three digits: body 3, map 7, face 4 gives cubemap_3_007_4.bmp. The
        // content is not a bitmap, which is enough for the tests that run without a device.
        for (int face = 0; face < 6; face++) {
            if (face != skip) {
                char name[128];
                std::snprintf(name, sizeof(name), "levels/water/envmaps/cubemap_%d_%03d_%d.bmp", id, number, face);
                WriteFile(name, "face");
            }
        }
    }
    static void Press(Water* water, uint8_t* button) {
        *button = 1;
        // The button's flag is 1 for this single update and 0 again afterwards. Left at 1, it
        // would make a later Update repeat the action.
        Update(water);
        *button = 0;
    }
    // The block has room for the terminator, so the text "1" takes two bytes. Setting the source
    // changes no choice yet: selectedMap follows when the body gets its run event.
    static void SetIndexExpression(Water* water, const char* text) {
        water->mapIndex.source = static_cast<char*>(Mem_Alloc(1, std::strlen(text) + 1));
        std::strcpy(water->mapIndex.source, text);
    }
};

TEST(WaterEnvmapNames, TheResourceListReadsUpToFiveNumbersAndStopsAtTheFirstOtherText) {
    struct Case {
        const char* text;
        size_t size;
        std::vector<int32_t> numbers;
    };
    // Numbers outside the 32-bit range stop at its nearest end and are not wrapped. A sign counts
    // only directly before a digit, so "- 5" gives nothing, while "12a 3" keeps the 12 and ends at
    // the letter. With size 4 the text "12 34" is seen as "12 3", which gives 12 and 3.
    const Case cases[] = {
        {"7", 16, {7}},
        {"7 12", 16, {7, 12}},
        {"  -3\t+4 ", 16, {-3, 4}},
        {"1 2 3 4 5 6", 16, {1, 2, 3, 4, 5}},
        {"7 x 12", 16, {7}},
        {"12a 3", 16, {12}},
        {"abc", 16, {}},
        {"", 16, {}},
        {"- 5", 16, {}},
        {"99999999999", 16, {INT32_MAX}},
        {"-99999999999", 16, {INT32_MIN}},
        // A field that fills its 16 characters is read no further.
        {"1234567890123456789", 16, {INT32_MAX}},
        {"12 34", 4, {12, 3}},
    };
    for (const Case& c : cases) {
        int32_t numbers[WATERENV_SLOTS] = {};
        // Building the vector from the returned count checks the count and the values together:
        // one number too many or too few fails just as a wrong number does.
        const int32_t count = WaterEnvmap_ParseResourceList(c.text, c.size, numbers);
        EXPECT_EQ(std::vector<int32_t>(numbers, numbers + count), c.numbers) << c.text;
    }
}

TEST(WaterEnvmapNames, ResolutionIsTheLargestPowerOfTwoNotAboveTheRequestAndAtLeastOne) {
    struct Case {
        int32_t requested, resolution;
    };
    // 200 lies between 128 and 256 and so gives 128. Zero and negative requests have no power of
    // two below them and give 1. INT32_MAX gives 1 << 30, the largest power of two an int32_t can
    // hold.
    for (const Case& c : {Case{128, 128}, Case{200, 128}, Case{1, 1}, Case{3, 2}, Case{0, 1}, Case{-64, 1},
                          Case{INT32_MIN, 1}, Case{INT32_MAX, 1 << 30}}) {
        EXPECT_EQ(WaterEnvmap_Resolution(c.requested), c.resolution) << c.requested;
    }
}

TEST(WaterEnvmapNames, TheLoadedSlotIfLoadedElseTheValidLiveMapElseSlotZero) {
    Envmap live{};
    Envmap slots[WATERENV_SLOTS]{};
    int32_t loaded[WATERENV_SLOTS] = {0, 1, 0, 0, 1};
    struct Case {
        int32_t index;
        int32_t liveValid;
        const Envmap* expected;
    };
    // Index 1 wins over a valid live map because its slot is loaded. Index 2 is not loaded, so it
    // takes the live map, or slot 0 when that is not valid. The indices 5, -1 and INT32_MIN lie
    // outside the array: they must count as not loaded without reading loaded[] at all.
    for (const Case& c : {Case{1, 1, &slots[1]}, Case{4, 0, &slots[4]}, Case{2, 1, &live}, Case{2, 0, &slots[0]},
                          Case{5, 1, &live}, Case{-1, 0, &slots[0]}, Case{INT32_MIN, 1, &live}}) {
        live.rendered = c.liveValid;
        // The pointers are compared, not the contents, since the maps are zeroed alike and only
        // the address tells which one was chosen.
        EXPECT_EQ(WaterEnvmap_Choose(&live, slots, loaded, c.index), c.expected) << c.index;
    }
}

// No face files are written here, so the script is made from the list and the body's id alone,
// whether or not the bitmaps exist. The paths have the "MISSION:" alias resolved to levels/water/,
// while each member gets the bare file name, the form in which a face is later looked up in a
// loaded archive.
TEST_F(WaterEnvmapTest, MakeResourceFileWritesTheMergeScript) {
    Water* water = Body(3, "7");
    Press(water, &water->makeResourceFile);
    const std::string expected =
        "// This file is generated by Water and can safely be deleted\n"
        "\n"
        "BeginResource(\"levels/water/envmaps/water_3.res\");\n"
        "\n"
        "AddResource(\"levels/water/envmaps/cubemap_3_007_0.bmp\", \"cubemap_3_007_0.bmp\");\n"
        "AddResource(\"levels/water/envmaps/cubemap_3_007_1.bmp\", \"cubemap_3_007_1.bmp\");\n"
        "AddResource(\"levels/water/envmaps/cubemap_3_007_2.bmp\", \"cubemap_3_007_2.bmp\");\n"
        "AddResource(\"levels/water/envmaps/cubemap_3_007_3.bmp\", \"cubemap_3_007_3.bmp\");\n"
        "AddResource(\"levels/water/envmaps/cubemap_3_007_4.bmp\", \"cubemap_3_007_4.bmp\");\n"
        "AddResource(\"levels/water/envmaps/cubemap_3_007_5.bmp\", \"cubemap_3_007_5.bmp\");\n"
        "\n"
        "EndResource();\n";
    EXPECT_EQ(ReadFile("WaterMergeScript.tmp"), expected);
}

TEST_F(WaterEnvmapTest, TheMergeScriptListsThePlainFileFirstAndRefusesOneOutsideTheFolder) {
    Water* water = Body(4, "1 2", "sea");
    Press(water, &water->makeResourceFile);
    const std::string script = ReadFile("WaterMergeScript.tmp");
    const size_t plain = script.find("AddResource(\"levels/water/envmaps/sea.bmp\", \"sea.bmp\");\n");
    ASSERT_NE(plain, std::string::npos) << script;
    EXPECT_LT(plain, script.find("cubemap_4_001_0.bmp"));
    EXPECT_NE(script.find("\"cubemap_4_002_5.bmp\");\n\nEndResource();\n"), std::string::npos) << script;
    // The four names leave the envmaps folder in different ways: by a step up, by an absolute
    // path, by an alias, and by going down one folder and up two. A refusal costs one warning and
    // the plain file's own entry; the listed maps still get theirs.
    for (const char* refused : {"../sea", "/tmp/sea", "LOCAL:sea", "a/../../b"}) {
        // Cleared on every pass, so the count of one below belongs to this press alone.
        reports().warnings.clear();
        std::strncpy(water->plainEnvMapFile, refused, sizeof(water->plainEnvMapFile));
        Press(water, &water->makeResourceFile);
        const std::string again = ReadFile("WaterMergeScript.tmp");
        EXPECT_EQ(again.find("sea.bmp"), std::string::npos) << refused;
        EXPECT_NE(again.find("cubemap_4_001_0.bmp"), std::string::npos) << refused;
        EXPECT_EQ(reports().warnings.size(), 1u) << refused;
    }
    // A list that is not numbers gives a script without entries.
    Water* other = Body(5, "seven");
    Press(other, &other->makeResourceFile);
    EXPECT_EQ(ReadFile("WaterMergeScript.tmp").find("AddResource"), std::string::npos);
}

TEST(WaterEnvmapScript, EntriesAreNeverReadPastTheirCells) {
    // Two cells filled to the brim, without an end: each is cut at its cell.
    std::vector<char> cells(2 * WATERENV_CELL, 'x');
    // Exactly the 16 characters of the prefix are copied, without a terminator, so the first cell
    // runs straight into the second. The member name is what follows the prefix, at most
    // WATERENV_CELL - 16 characters, and a read past the cell would show up as further x's before
    // the closing quote.
    std::memcpy(cells.data(), "MISSION:envmaps/", 16);
    const std::string text = WaterEnvmap_MergeScriptText("water_1.res", 2, cells.data(), WATERENV_CELL);
    const std::string first = std::string(WATERENV_CELL - 16, 'x');
    EXPECT_NE(text.find("\", \"" + first + "\");\nAddResource(\""), std::string::npos);
    // An entry shorter than the folder has an empty member name.
    char shortCell[WATERENV_CELL] = "a.bmp";
    EXPECT_NE(WaterEnvmap_MergeScriptText("water_1.res", 1, shortCell, WATERENV_CELL).find("\"a.bmp\", \"\");"),
              std::string::npos);
}

// The three places are filled from the last to the first. Each new file has to hide the one found
// before it, which proves the order and not just that each place is searched.
TEST_F(WaterEnvmapTest, FacesAreLookedForInTheMissionFolderThenAsMembersThenInTheMissionsLevelFolder) {
    char name[WATERENV_PATH];
    EXPECT_EQ(WaterEnvmap_FindFace(3, 7, 0, name, sizeof(name)), 0);
    // Only in the third place: location 1, level 2 for mission 12.
    WriteFile("missions/location1/level2/envmaps/cubemap_3_007_0.bmp", "face");
    // Mission 11 is a near miss: it shares location 1 with mission 12 but not level 2, so the file
    // must stay unfound.
    Game_SetMissionID(11);
    EXPECT_EQ(WaterEnvmap_FindFace(3, 7, 0, name, sizeof(name)), 0);
    Game_SetMissionID(12);
    ASSERT_EQ(WaterEnvmap_FindFace(3, 7, 0, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "LOCAL:missions/location1/level2/envmaps/cubemap_3_007_0.bmp");
    // A loaded archive's member comes before it.
    const char face[] = "member";
    // The member carries the bare face name without a folder, and that is also the name FindFace
    // returns for it. A caller can thus tell a member from a file on disk by the missing alias.
    ResArchiveEntry entry{"cubemap_3_007_0.bmp", face, sizeof(face), nullptr};
    ASSERT_EQ(ResArchive_Write(RESARCHIVE_RESOURCE, "LOCAL:levels/water/envmaps/water_3.res", &entry, 1), 1);
    Resource_Load("MISSION:envmaps/water_3.res", nullptr);
    ASSERT_EQ(WaterEnvmap_FindFace(3, 7, 0, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "cubemap_3_007_0.bmp");
    // And the mission's own folder before both.
    Faces(3, 7);
    ASSERT_EQ(WaterEnvmap_FindFace(3, 7, 0, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "MISSION:envmaps/cubemap_3_007_0.bmp");
    // The test loaded this archive itself and no body owns it, so no body's deletion would free
    // it.
    Resource_FreeAny("MISSION:envmaps/water_3.res");
}

// A slot's number is the position in the list, not the map's number: with "7 12" slot 0 holds map
// 007 and slot 1 map 012. The index expression speaks of slots too, so "1" draws with map 012.
TEST_F(WaterEnvmapTest, SlotKHoldsTheKthListedMapAndTheIndexExpressionChoosesIt) {
    Faces(3, 7);
    Faces(3, 12);
    Water* water = Body(3, "7 12");
    WaterEnvmap_LoadSlots(water);
    EXPECT_EQ(water->mapLoaded[0], 1);
    EXPECT_EQ(water->mapLoaded[1], 1);
    EXPECT_EQ(water->mapLoaded[2], 0);
    EXPECT_EQ(water->loadedMaps[0].type, ENVMAP_CUBE);
    EXPECT_EQ(water->loadedMaps[1].type, ENVMAP_CUBE);
    SetIndexExpression(water, "1");
    Task_SendEventNoArg(&water->obj.obj.task, QTASK_EVENT_RUN);
    EXPECT_EQ(water->selectedMap, 1);
    EXPECT_EQ(Water_ChooseEnvmap(water), &water->loadedMaps[1]);
    // Which map went where: a face missing from map 012 empties slot 1 only,
    // one missing from map 007 slot 0 only.
    for (int broken : {12, 7}) {
        // Both maps are written anew on each pass because the pass before removed a face. Loading
        // again must also overwrite the earlier result: slot 1, emptied in the first pass, is full
        // again in the second.
        Faces(3, 7);
        Faces(3, 12);
        char missing[128];
        std::snprintf(missing, sizeof(missing), "levels/water/envmaps/cubemap_3_%03d_4.bmp", broken);
        std::filesystem::remove(missing);
        reports().warnings.clear();
        WaterEnvmap_LoadSlots(water);
        EXPECT_EQ(water->mapLoaded[0], broken == 12 ? 1 : 0) << broken;
        EXPECT_EQ(water->mapLoaded[1], broken == 7 ? 1 : 0) << broken;
        EXPECT_EQ(reports().warnings.size(), 1u);
    }
    // The faces' own files are let go once read.
    EXPECT_FALSE(Resource_Find("MISSION:envmaps/cubemap_3_007_0.bmp", nullptr));
    // Slot 1 still drawn; slot 0 chosen but empty, and no live map: slot 0 all the same.
    EXPECT_EQ(Water_ChooseEnvmap(water), &water->loadedMaps[1]);
    water->selectedMap = 0;
    EXPECT_EQ(Water_ChooseEnvmap(water), &water->loadedMaps[0]);
    // The fallback slot is returned even though it is not valid, so the choice yields a map to
    // point at but does not promise one that can be drawn.
    EXPECT_EQ(water->loadedMaps[0].rendered, 0);
}

TEST_F(WaterEnvmapTest, AListThatIsNotNumbersLoadsNoSlot) {
    // The faces of map 007 are on disk, so it is the list that keeps the slots empty and not a
    // missing file. "x7" shows that digits after other text are not searched for.
    Faces(3, 7);
    for (const char* list : {"", "abc", "x7"}) {
        Water* water = Body(3, list);
        WaterEnvmap_LoadSlots(water);
        for (int k = 0; k < WATERENV_SLOTS; k++) {
            EXPECT_EQ(water->mapLoaded[k], 0) << list;
        }
        EXPECT_EQ(Water_ChooseEnvmap(water), &water->loadedMaps[0]);
        // Deleted on each pass, so that two bodies with id 3 never exist side by side.
        Task_Delete(&water->obj.obj.task);
    }
}

TEST_F(WaterEnvmapTest, TheBodysArchiveIsLoadedOnceByTheFirstUpdateAndFreedWithTheBody) {
    std::vector<ResArchiveEntry> entries;
    std::vector<std::string> names;
    for (int face = 0; face < 6; face++) {
        names.push_back("cubemap_6_000_" + std::to_string(face) + ".bmp");
    }
    const char data[] = "face";
    // A second loop is needed because the entries keep pointers into the names. Had they been
    // taken while names was still growing, a reallocation could have moved the strings and left
    // those pointers dangling.
    for (const std::string& n : names) {
        entries.push_back({n.c_str(), data, sizeof(data), nullptr});
    }
    ASSERT_EQ(ResArchive_Write(RESARCHIVE_RESOURCE, "LOCAL:levels/water/envmaps/water_6.res", entries.data(), 6), 1);
    Water* water = Body(6, "0");
    // The flag is set from creation and the first update clears it, so the archive must be on disk
    // before that update.
    EXPECT_EQ(water->pendingLoad, 1);
    Update(water);
    EXPECT_EQ(water->pendingLoad, 0);
    EXPECT_TRUE(Resource_Find("MISSION:envmaps/water_6.res", nullptr));
    // The slots of the archive's members.
    WaterEnvmap_LoadSlots(water);
    EXPECT_EQ(water->mapLoaded[0], 1);
    // Unlike faces read from their own files, which are let go after loading, the members stay
    // until the body frees the whole archive.
    EXPECT_TRUE(Resource_Find("cubemap_6_000_3.bmp", nullptr));
    Task_Delete(&water->obj.obj.task);
    EXPECT_FALSE(Resource_Find("MISSION:envmaps/water_6.res", nullptr));
    EXPECT_FALSE(Resource_Find("cubemap_6_000_3.bmp", nullptr));
}

TEST_F(WaterEnvmapTest, RebuildPreparesTheLiveMapFromTheParameters) {
    Water* water = Body(3);
    struct Case {
        uint8_t cubemap;
        int32_t resolution;
        uint8_t sky, terrain, rigid, forests, splines;
        int32_t type, size, mask;
        size_t warnings;
    };
    // The content bits are sky 1, terrain 2, rigid 4, forests 8 and splines 16, so all five make
    // 31. The second case rounds 300 down to 256 without a warning; only a resolution below 1 is
    // reported, and it then becomes 1. One body serves all the cases, so each rebuild must replace
    // the mask of the last.
    const Case cases[] = {
        {1, 128, 1, 0, 0, 0, 0, ENVMAP_CUBE, 128, 1, 0},
        {0, 300, 0, 1, 1, 0, 1, ENVMAP_PLANE, 256, 2 | 4 | 16, 0},
        {1, 0, 1, 1, 1, 1, 1, ENVMAP_CUBE, 1, 31, 1},
        {1, -20, 0, 0, 0, 1, 0, ENVMAP_CUBE, 1, 8, 1},
    };
    for (const Case& c : cases) {
        water->cubemap = c.cubemap;
        water->envResolution = c.resolution;
        water->contentSky = c.sky;
        water->contentTerrain = c.terrain;
        water->contentRigid = c.rigid;
        water->contentForests = c.forests;
        water->contentSplines = c.splines;
        // A value other than 0 is planted so that the check below can tell a reset from a field
        // that was never touched.
        water->liveMap.enumWord = 5;
        reports().warnings.clear();
        Press(water, &water->rebuildEnvMap);
        EXPECT_EQ(water->liveMap.type, c.type) << c.resolution;
        EXPECT_EQ(water->liveMap.size, c.size) << c.resolution;
        EXPECT_EQ(water->liveMap.enumFlags, c.mask) << c.resolution;
        EXPECT_EQ(water->liveMap.enumWord, 0);
        EXPECT_EQ(reports().warnings.size(), c.warnings) << c.resolution;
    }
    // Without a device nothing is rendered: the body draws with slot 0.
    EXPECT_EQ(water->liveMap.rendered, 0);
    EXPECT_EQ(Water_ChooseEnvmap(water), &water->loadedMaps[0]);
}

TEST_F(WaterEnvmapTest, SaveWithoutAMapToSaveSavesNothingAndAPlainFileOutsideTheFolderIsRefused) {
    Water* water = Body(3);
    // Slots run from 0 to 4, so 5 is one past the last. With no valid live map either, the save
    // ends without a file and without a warning.
    water->envMapNumber = 5;
    reports().warnings.clear();
    Press(water, &water->saveEnvMap);
    EXPECT_TRUE(std::filesystem::is_empty("levels/water/envmaps"));
    // A loaded slot without a texture has nothing to save either.
    water->envMapNumber = 0;
    water->mapLoaded[0] = 1;
    Press(water, &water->saveEnvMap);
    EXPECT_TRUE(std::filesystem::is_empty("levels/water/envmaps"));
    EXPECT_TRUE(reports().warnings.empty());
    water->mapLoaded[0] = 0;
    // With cubemap at 0 the map is a plane, saved under the plain file's name. That name is
    // checked even though there is no map to save, and an empty one is refused like those that
    // leave the folder.
    water->cubemap = 0;
    for (const char* refused : {"", "../../evil", "/tmp/evil", "LOCAL:evil"}) {
        reports().warnings.clear();
        std::strncpy(water->plainEnvMapFile, refused, sizeof(water->plainEnvMapFile));
        Press(water, &water->saveEnvMap);
        EXPECT_EQ(reports().warnings.size(), 1u) << refused;
    }
    EXPECT_TRUE(std::filesystem::is_empty("levels/water/envmaps"));
}

TEST_F(WaterEnvmapTest, ReleasingAMapOfAnUnknownTypeIsFatalAndReleaseClearsTheMaps) {
    Water* water = Body(3);
    // The type is looked at only when there is a texture to release. It stays 2 to the end of the
    // test, yet the second release passes once the pointer is null.
    water->loadedMaps[2].type = 2;
    int fake = 0;
    water->loadedMaps[2].texture = reinterpret_cast<PlatGfxTexture*>(&fake);
    EXPECT_FATAL(Water_ReleaseEnvmaps(water), "Environmental map render: unknown type of environmental map");
    // The pointer leads to a local int and must be gone before the maps are released again, or the
    // same fatal error would come up there.
    water->loadedMaps[2].texture = nullptr;
    // Without a texture there is nothing to release: the flags are cleared.
    water->mapLoaded[1] = 1;
    water->liveMap.rendered = 1;
    Water_ReleaseEnvmaps(water);
    EXPECT_EQ(water->mapLoaded[1], 0);
    EXPECT_EQ(water->liveMap.rendered, 0);
}

TEST_F(WaterEnvmapTest, TheWaterToolsMakeResourceFileWritesTheMergeScript) {
    tv::WriteWholeFile("material/material.qsc",
                       tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
    tv::WriteWholeFile("levels/sea/objects.qsc",
                       "Task_DeclareParameters(\"Water\", \"Position\", \"ObjectPos\", \"Size\", \"Real32\",\n"
                       "  \"Resource list\", \"String16\");\n"
                       "Task_DeclareParameters(\"FlatWater\", \"Z Pos\", \"Real64\");\n"
                       "Task_New(3, \"Water\", \"Bay\", 0, 0, 0, 20, \"7 12\");\n"
                       "Task_New(4, \"FlatWater\", \"Sea\", -8192,\n"
                       "  Task_New(5, \"FlatWaterLayer\", \"Waves\"));\n");
    // The body's folder comes from the path of the objects file, hence levels/sea in the script,
    // and the id 3 from its Task_New. The values follow the declared order: three for the
    // position, one for the size, then the list.
    const tv::ToolRun run = tv::RunTool("water levels/sea/objects.qsc --press \"Make resource file\"");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("pressed Make resource file\n"), std::string::npos) << run.out;
    const std::string script = ReadFile("WaterMergeScript.tmp");
    // Comparing with 0 and not with npos demands that the script begins with this text, so nothing
    // may stand before the header.
    EXPECT_EQ(script.find("// This file is generated by Water and can safely be deleted\n\n"
                          "BeginResource(\"levels/sea/envmaps/water_3.res\");\n\n"
                          "AddResource(\"levels/sea/envmaps/cubemap_3_007_0.bmp\", \"cubemap_3_007_0.bmp\");\n"),
              0u)
        << script;
    EXPECT_NE(script.find("AddResource(\"levels/sea/envmaps/cubemap_3_012_5.bmp\", \"cubemap_3_012_5.bmp\");\n"
                          "\nEndResource();\n"),
              std::string::npos)
        << script;
}

// With a device: slots become cube textures of their faces, and "Save env.
// map" writes a loaded slot back as six bitmaps.
class WaterEnvmapDevice : public DisplayTest {
protected:
    // The types must be registered before Body can create a water task, and the display mode is
    // set last. The assertion stops a test here if there is no device, before any texture is used.
    void SetUp() override {
        DisplayTest::SetUp();
        tv::Engine_Start(tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES);
        File_RegisterAlias("MISSION:", "LOCAL:levels/water/");
        SetDirect3DMode(32, 32);
        ASSERT_NE(Direct3D.device, nullptr);
    }
    void TearDown() override {
        // These bodies have no parent, so no level deletes them. They have to go while the device
        // that owns their textures and the engine's types still exist.
        for (Water* water : bodies) {
            Task_Delete(&water->obj.obj.task);
        }
        File_RemoveAlias("MISSION:");
        tv::Engine_Stop(tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES);
        DisplayTest::TearDown();
    }
    // Face f of map n is filled with one colour that names both.
    static uint32_t FaceColour(int number, int face) { return 0xFF000000u | uint32_t(number * 16) << 16 | uint32_t(face * 40) << 8 | 0x80u; }
    static void WriteFace(const std::string& path, uint32_t colour, uint32_t size) {
        std::vector<uint32_t> pixels(size_t(size) * size, colour);
        size_t bytes = 0;
        // The encoder's buffer belongs to the caller. It is copied into the string before it is
        // given back through the platform's own free function.
        uint8_t* file = Plat_BmpEncode(pixels.data(), size, size, &bytes);
        tv::WriteWholeFile(path, std::string(reinterpret_cast<const char*>(file), bytes));
        Plat_ImageFreeBytes(file);
    }
    static uint32_t FacePixel(PlatGfxTexture* texture, int face) {
        PlatGfxSurface* surface = nullptr;
        EXPECT_EQ(Plat_GfxCubeTextureGetCubeMapSurface(texture, uint32_t(face), 0, &surface), GFX_OK);
        GfxSurfaceDesc desc{};
        Plat_GfxSurfaceGetDesc(surface, &desc);
        std::vector<uint32_t> pixels(size_t(desc.width) * desc.height);
        Plat_GfxSurfaceReadPixels(surface, pixels.data());
        Plat_GfxSurfaceRelease(surface);
        // For a 16 by 16 face this is index 128, the start of row 8. The mask drops the alpha
        // byte, so only the colour is compared.
        return pixels[pixels.size() / 2] & 0xFFFFFFu;
    }
    Water* Body(int id, const char* list) {
        Water* water = reinterpret_cast<Water*>(Task_Create(Water_GetTypeID(), nullptr, nullptr));
        LevelQTaskID_Define(&water->obj.obj.task, id);
        std::strncpy(water->resourceList, list, sizeof(water->resourceList));
        bodies.push_back(water);
        return water;
    }
    std::vector<Water*> bodies;
};

TEST_F(WaterEnvmapDevice, LoadedSlotsAreValidCubeMapsOfTheirFacesAndSaveWritesThemBack) {
    for (int number : {7, 12}) {
        for (int face = 0; face < 6; face++) {
            char path[128];
            std::snprintf(path, sizeof(path), "levels/water/envmaps/cubemap_3_%03d_%d.bmp", number, face);
            // Faces of different sizes: each is read whole.
            WriteFace(path, FaceColour(number, face), face == 2 ? 8 : 16);
        }
    }
    Water* water = Body(3, "7 12");
    WaterEnvmap_LoadSlots(water);
    for (int k = 0; k < 2; k++) {
        const int number = k == 0 ? 7 : 12;
        ASSERT_EQ(water->mapLoaded[k], 1);
        ASSERT_NE(water->loadedMaps[k].texture, nullptr);
        EXPECT_EQ(water->loadedMaps[k].rendered, 1);
        EXPECT_TRUE(Plat_GfxTextureIsCube(water->loadedMaps[k].texture));
        for (int face = 0; face < 6; face++) {
            EXPECT_EQ(FacePixel(water->loadedMaps[k].texture, face), FaceColour(number, face) & 0xFFFFFFu)
                << number << " " << face;
        }
    }
    water->selectedMap = 1;
    EXPECT_EQ(Water_ChooseEnvmap(water), &water->loadedMaps[1]);
    // Save: no live map, so loaded slot "Environmental map number" 1 (map 012), under number 1.
    water->envMapNumber = 1;
    water->saveEnvMap = 1;
    // The source bitmaps are removed before the update, so any file found afterwards was written
    // by the save, and its pixels can only have come from the slot's texture.
    std::filesystem::remove_all("levels/water/envmaps");
    std::filesystem::create_directories("levels/water/envmaps");
    Task_SendEvent(&water->obj.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    water->saveEnvMap = 0;
    for (int face = 0; face < 6; face++) {
        char path[128];
        std::snprintf(path, sizeof(path), "levels/water/envmaps/cubemap_3_001_%d.bmp", face);
        const std::string file = tv::ReadWholeFile(path);
        PlatImageInfo info{};
        char error[128];
        uint32_t* pixels = Plat_ImageDecode(file.data(), file.size(), &info, error, sizeof(error));
        ASSERT_NE(pixels, nullptr) << path;
        // The file is numbered 001 after the slot, but its colour is that of map 12, which the
        // list put there.
        EXPECT_EQ(pixels[0] & 0xFFFFFFu, FaceColour(12, face) & 0xFFFFFFu) << path;
        Plat_ImageFree(pixels);
    }
    // Released with the body.
    Task_Delete(&water->obj.obj.task);
    // The body is already deleted; left in the vector, it would be deleted a second time by
    // TearDown.
    bodies.clear();
}

}  // namespace
