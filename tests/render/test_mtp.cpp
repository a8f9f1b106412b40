// Model packages and virtual models: binding slots to levels by name, slots
// reserved at start-up, the slot limit, the common package's indices, loads
// without a device, per-bone vertex lists, packages loaded twice or freed
// while another draws from them, and malformed packages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include <filesystem>

#include "core/app.h"
#include "core/byteorder.h"
#include "core/resource.h"
#include "model_test.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "temp_dir.h"

namespace {

class Packages : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        files.Mesh("quad", tv::MeshImage(tv::MeshLayout{}));
    }
    // A package of models on the mesh "quad", each with one texture slot on GTT entry 0.
    MTPFile* LoadModels(const std::string& name, std::vector<std::string> models) {
        tv::PackageLayout layout;
        layout.meshes = {"quad"};
        layout.models = models;
        layout.inst.assign(models.size(), {0, 0});
        layout.gtt = {0};
        files.Add("RAM:", name, tv::PackageImage(layout));
        return MTP_Load(name.c_str());
    }
};

TEST_F(Packages, LevelsAreFoundByRaisingTheLastCharacter) {
    LoadModels("p", {"box0", "box1", "box3", "a9", "a:", "a;"});
    int32_t before = MTP_GetVirModelCount();
    VirModel* box = MTP_GetVirModel("box0");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->levelCount, 2);  // "box2" is missing: "box3" is never looked at
    EXPECT_STREQ(box->levels[1]->name, "box1");
    EXPECT_EQ(box->levels[2], nullptr);
    VirModel* a = MTP_GetVirModel("a9");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->levelCount, 3);
    EXPECT_STREQ(a->levels[2]->name, "a;");
    EXPECT_EQ(MTP_GetVirModelCount(), before + 2);
    EXPECT_EQ(MTP_GetVirModel("box0"), box);  // the same handle again

    // An undefined name takes no slot; "none" is returned even without levels.
    EXPECT_EQ(MTP_GetVirModel("nothing"), nullptr);
    EXPECT_EQ(MTP_GetVirModelCount(), before + 2);
    VirModel* none = MTP_NewVirModel("none");
    EXPECT_EQ(MTP_GetVirModel("none"), none);
    EXPECT_EQ(none->levelCount, 0);
    MTP_NewVirModel("empty");
    EXPECT_EQ(MTP_GetVirModel("empty"), nullptr);
}

TEST_F(Packages, ReservedSlotsFollowTheirPackage) {
    VirModel* missing = MTP_GetVirModels();
    EXPECT_STREQ(missing->name, "missing");
    VirModel* reserved = MTP_NewVirModel("lvl0");
    VirModel_SetStartupCount();
    EXPECT_EQ(reserved->levelCount, 0);
    MTPFile* level = LoadModels("level", {"lvl0", "lvl1", "extra"});
    EXPECT_EQ(reserved->levelCount, 2);
    VirModel* extra = MTP_GetVirModel("extra");
    ASSERT_NE(extra, nullptr);
    MTP_Free(level);
    EXPECT_EQ(reserved->levelCount, 0);
    EXPECT_EQ(reserved->levels[0], nullptr);
    // A slot without levels is not handed out by name, but it is found.
    EXPECT_EQ(MTP_GetVirModel("lvl0"), nullptr);
    EXPECT_EQ(MTP_FindVirModel("lvl0"), reserved);
    EXPECT_EQ(MTP_FindVirModel("no such model"), nullptr);
    EXPECT_EQ(extra->levelCount, 0);
    // The next level starts from the start-up count: the level's slot is reused.
    VirModel_ResetToStartupCount();
    LoadModels("next", {"other"});
    EXPECT_EQ(MTP_GetVirModel("other"), extra);
    EXPECT_EQ(MTP_GetVirModel("lvl0"), nullptr);
}

TEST_F(Packages, The601stNameIsFatal) {
    LoadModels("p", {"m"});
    while (MTP_GetVirModelCount() < MTP_MAX_VIRMODELS) {
        MTP_NewVirModel(("s" + std::to_string(MTP_GetVirModelCount())).c_str());
    }
    EXPECT_FATAL(MTP_GetVirModel("m"), "MTP_nLODVirModel >= 600");
    EXPECT_FATAL(MTP_NewVirModel("n"), "MTP_nLODVirModel >= 600");
    EXPECT_FATAL(MTP_GetVirModel("sixteen_chars_xx"), "\"sixteen_chars_xx\" is longer than 15 characters");
}

TEST_F(Packages, HighIndicesNameTheCommonPackage) {
    tv::PackageLayout common;
    common.textures = {"t0", "t1", "t2", "t3"};
    files.Textures({"t0", "t1", "t2", "t3", "own"});
    common.meshes = {"quad", "quad2"};
    files.Mesh("quad2", tv::MeshImage(tv::MeshLayout{}));
    common.models = {"c"};
    common.inst = {{0, 0}};
    common.gtt = {1};
    files.Add("RAM:", "common", tv::PackageImage(common));
    MTPFile* first = MTP_Load("common");
    ASSERT_EQ(first->textureCount, 4);

    tv::PackageLayout level;
    level.textures = {"own"};
    level.meshes = {"quad"};
    level.models = {"shared", "own", "past"};
    // GTT entries: the common fourth texture, the own one, a texture past both ends.
    level.gtt = {0x2003, 0, 5};
    level.inst = {{0x2001, 0, 1, 2, 7, -1}, {0, 1}, {9}};
    files.Add("RAM:", "level", tv::PackageImage(level));
    MTPFile* second = MTP_Load("level");
    MTPModel* shared = MTP_FindModel("shared");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->mesh, reinterpret_cast<Mesh*>(first->meshes.head->ptNext));
    ASSERT_EQ(shared->slotCount, 5);
    EXPECT_EQ(shared->textures[0], MTP_GetTexture(first, 3));
    EXPECT_EQ(shared->textures[1], MTP_GetTexture(second, 0));
    EXPECT_EQ(shared->textures[2], nullptr);  // texture 5 of a one-texture package
    EXPECT_EQ(shared->textures[3], nullptr);  // GTT entry 7 does not exist
    EXPECT_EQ(shared->textures[4], nullptr);
    EXPECT_EQ(MTP_FindModel("own")->mesh, reinterpret_cast<Mesh*>(second->meshes.head));
    EXPECT_EQ(MTP_FindModel("past")->mesh, nullptr);  // mesh index past the list
    EXPECT_EQ(MTP_FindModel("past")->slotCount, 0);
}

TEST_F(Packages, DedicatedServerLoadsEveryTableWithoutTextures) {
    App_SetDedicated(1);
    files.Mesh("sv", tv::ShadowImage({{0, 0, 0, 2, 3}}, {{0, 1, 2, 7}, {0, 2, 1, 7}}, 3, 3, {{{0, 1}}, {{1, 2}}, {{2, 0}}}));
    tv::PackageLayout layout;
    layout.textures = {"t0"};
    layout.meshes = {"quad"};
    layout.shadows = {"sv"};
    layout.models = {"m"};
    layout.inst = {{0, 0}};
    layout.gtt = {0};
    // No texture archive: a dedicated server never asks for it.
    files.keep.push_back(tv::PackageImage(layout));
    tv::AddResource("RAM:server.mtp", files.keep.back());
    tv::AddResource("RAM:models/server.res", files.keep.back());
    MTPFile* package = MTP_Load("server");
    EXPECT_EQ(package->textureCount, 0);
    EXPECT_EQ(package->textures, nullptr);
    EXPECT_EQ(List_Count(&package->meshes), 1);
    EXPECT_EQ(List_Count(&package->models), 1);
    EXPECT_NE(MTP_FindShadowVolume("sv"), nullptr);
    MTPModel* model = MTP_FindModel("m");
    ASSERT_EQ(model->slotCount, 1);
    EXPECT_EQ(model->textures[0], nullptr);
    EXPECT_EQ(reinterpret_cast<Mesh*>(package->meshes.head)->slots.renderData, nullptr);
    VirModel* slot = MTP_GetVirModel("m");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->levelCount, 1);
    // Freed while still a server, as it was loaded.
    MTP_Free(package);
    App_SetDedicated(0);
}

TEST_F(Packages, BoneListsOnlyForSkinnedLevelZero) {
    // Four vertices: 0 and 1 on bone 0, 2 and 3 on bone 1; the second group
    // covers vertices 2..3 again.
    tv::MeshLayout skin;
    skin.kind = MESH_KIND_SKINNED;
    skin.hierarchy = {1, 0};
    skin.vertexBones = {0, 0, 1, 1};
    skin.groups = {{0, 1, 0, 4}, {3, 1, 2, 2}};
    files.Mesh("skin", tv::MeshImage(skin));
    tv::PackageLayout layout;
    layout.meshes = {"quad", "skin"};
    layout.models = {"rigid", "skinned"};
    layout.inst = {{0}, {1}};
    files.Add("RAM:", "p", tv::PackageImage(layout));
    MTPFile* package = MTP_Load("p");
    VirModel* rigid = MTP_GetVirModel("rigid");
    VirModel* skinned = MTP_GetVirModel("skinned");
    EXPECT_EQ(rigid->boneLists, nullptr);
    ASSERT_NE(skinned->boneLists, nullptr);
    EXPECT_EQ(skinned->boneLists[0].count, 2);
    ASSERT_EQ(skinned->boneLists[1].count, 4);
    EXPECT_EQ(skinned->boneLists[1].vertices[3], 3);
    EXPECT_EQ(skinned->boneLists[2].count, 0);
    MTP_Free(package);
    EXPECT_EQ(skinned->boneLists, nullptr);  // given back with the level
}

TEST_F(Packages, SkinnedMeshesBeyondTheBoneListsAreRefused) {
    struct Case {
        uint8_t bones;
        int32_t vertices;
        uint32_t bone;
        const char* needle;
    } cases[] = {
        {51, 4, 50, "vertex 0 is on bone 50"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        tv::MeshLayout skin;
        skin.kind = MESH_KIND_SKINNED;
        skin.hierarchy.assign(c.bones, 0);
        skin.hierarchy[0] = static_cast<uint8_t>(c.bones - 1);
        skin.vertices = c.vertices;
        skin.vertexBones.assign(static_cast<size_t>(c.vertices), c.bone);
        skin.groups = {{0, 2, 0, static_cast<uint32_t>(c.vertices)}};
        std::string name = "skin" + std::to_string(i++);
        files.Mesh(name, tv::MeshImage(skin));
        tv::PackageLayout layout;
        layout.meshes = {name};
        layout.models = {name};
        layout.inst = {{0}};
        files.Add("RAM:", name, tv::PackageImage(layout));
        MTP_NewVirModel(name.c_str());
        EXPECT_FATAL(MTP_Load(name.c_str()), c.needle);
        // The half-made package goes with a fresh start of the modules.
        tv::Engine_Stop(kParts);
        tv::Engine_Start(kParts);
        MTP_SetPathPrefix("RAM:");
    }
}

// A bone's list holds every vertex the mesh puts on it, however many.
TEST_F(Packages, BoneListsGrowWithTheirBone) {
    for (int32_t vertices : {1000, 1001, 4000}) {
        SCOPED_TRACE(vertices);
        tv::MeshLayout skin;
        skin.kind = MESH_KIND_SKINNED;
        skin.hierarchy = {1, 0};
        skin.vertices = vertices;
        skin.vertexBones.assign(static_cast<size_t>(vertices), 1);
        skin.vertexBones[0] = 0;
        skin.groups = {{0, 2, 0, static_cast<uint32_t>(vertices)}};
        std::string name = "big" + std::to_string(vertices);
        files.Mesh(name, tv::MeshImage(skin));
        tv::PackageLayout layout;
        layout.meshes = {name};
        layout.models = {name};
        layout.inst = {{0}};
        files.Add("RAM:", name, tv::PackageImage(layout));
        MTPFile* package = MTP_Load(name.c_str());
        VirModel* model = MTP_GetVirModel(name.c_str());
        ASSERT_NE(model, nullptr);
        ASSERT_NE(model->boneLists, nullptr);
        EXPECT_EQ(model->boneLists[0].count, 1);
        ASSERT_EQ(model->boneLists[1].count, vertices - 1);
        EXPECT_EQ(model->boneLists[1].vertices[0], 1);
        EXPECT_EQ(model->boneLists[1].vertices[vertices - 2], vertices - 1);
        MTP_Free(package);
    }
}

// A second load of one package is the same package with one user more: the
// first free leaves everything its models point into (here the sample
// package, whose files the resource manager really frees).
TEST_F(Packages, ASecondLoadOfOnePackageCountsAUser) {
    const std::filesystem::path oldDir = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(TV_SOURCE_DIR) / "data");
    MTP_SetPathPrefix("LOCAL:common/");
    MTPFile* first = MTP_Load("common");
    const int resources = Resource_Count();
    MTPFile* second = MTP_Load("common");
    EXPECT_EQ(second, first);
    EXPECT_EQ(List_Count(MTP_GetPackageList()), 1);
    EXPECT_EQ(Resource_Count(), resources);
    MTP_Free(first);
    EXPECT_EQ(List_Count(MTP_GetPackageList()), 1);
    VirModel* box = MTP_GetVirModel("box0");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->levelCount, 2);
    uint32_t sum = 0;
    LIST_FOREACH(link, &second->meshes) {
        const Mesh* mesh = reinterpret_cast<const Mesh*>(link);
        int32_t vertexFirst = 0, vertexCount = 0;
        Mesh_GetGroupVertexRange(mesh, 0, &vertexFirst, &vertexCount);
        sum += static_cast<uint32_t>(vertexCount) + static_cast<uint32_t>(mesh->headerData[0]);
    }
    LIST_FOREACH(link, &second->shadowVolumes) {
        const ShadowVolumeMesh* volume = reinterpret_cast<const ShadowVolumeMesh*>(link);
        for (int32_t i = 0; i < volume->sectionCount; i++) {
            sum += volume->sections[i].faces[0];
        }
    }
    EXPECT_GT(sum, 0u);
    EXPECT_STREQ(MTP_FindModel("box0")->name, "box0");
    MTP_Free(second);
    EXPECT_EQ(List_Count(MTP_GetPackageList()), 0);
    EXPECT_EQ(MTP_GetVirModel("box0"), nullptr);
    std::filesystem::current_path(oldDir);
}

// A package that a later one still draws from is refused before anything
// is freed; freeing the later one first frees both.
TEST_F(Packages, APackageALaterOneDrawsFromIsNotFreedFirst) {
    files.Textures({"t0"});
    files.Mesh("solo", tv::MeshImage(tv::MeshLayout{}));
    struct Case {
        const char* what;
        tv::PackageLayout later;
    } cases[] = {
        // A model on the common package's second mesh.
        {"\"onfirst\"", {{}, {"solo"}, {}, {"onfirst"}, {{0x2001}}, {}}},
        // A model on the common package's texture.
        {"\"ontexture\"", {{}, {"solo"}, {}, {"ontexture"}, {{0, 0}}, {0x2000}}},
        // A mesh file the common package brought in.
        {"\"quad\"", {{}, {"quad"}, {}, {"sharer"}, {{0}}, {}}},
    };
    tv::PackageLayout common;
    common.textures = {"t0"};
    common.meshes = {"quad", "solo"};
    common.models = {"c"};
    common.inst = {{0}};
    files.Add("RAM:", "common", tv::PackageImage(common));
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "later" + std::to_string(i++);
        const std::string path = "RAM:" + name + ".mtp";
        MTPFile* first = MTP_Load("common");
        files.Add("RAM:", name, tv::PackageImage(c.later));
        MTPFile* later = MTP_Load(name.c_str());
        EXPECT_FATAL(MTP_Free(first), "Model package 'RAM:common.mtp' cannot be freed: package '" + path +
                                          "' still uses it (" + c.what + "); free '" + path + "' first");
        EXPECT_EQ(List_Count(MTP_GetPackageList()), 2);
        EXPECT_NE(MTP_FindModel("c"), nullptr);
        MTP_Free(later);
        MTP_Free(first);
        EXPECT_EQ(List_Count(MTP_GetPackageList()), 0);
    }
}

// A shadow volume file two packages list stays until the last of them goes,
// whichever is freed first (the file is on disk, so freeing it is real).
TEST_F(Packages, AShadowVolumeTwoPackagesListStaysForTheLast) {
    const std::filesystem::path oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_mtp_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    std::filesystem::current_path(dir);
    tv::WriteWholeFile("models/sv.mef", tv::ShadowImage({{0, 0, 0, 2, 3}}, {{0, 1, 2, 7}, {0, 2, 1, 7}}, 3, 3, {{{0, 1}}, {{1, 2}}, {{2, 0}}}));
    tv::PackageLayout layout;
    layout.shadows = {"sv"};
    files.Add("RAM:", "a", tv::PackageImage(layout));
    files.Add("RAM:", "b", tv::PackageImage(layout));
    for (bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst);
        const int resources = Resource_Count();
        MTPFile* a = MTP_Load("a");
        MTPFile* b = MTP_Load("b");
        MTP_Free(firstGoesFirst ? a : b);
        const ShadowVolumeMesh* volume = MTP_FindShadowVolume("sv");
        ASSERT_NE(volume, nullptr);
        ASSERT_EQ(volume->sectionCount, 1);
        EXPECT_EQ(Byte_ReadU32LE(volume->sections[0].faces), 0u);  // the face's first vertex
        MTP_Free(firstGoesFirst ? b : a);
        EXPECT_EQ(Resource_Count(), resources);  // the file went with the last
    }
    std::filesystem::current_path(oldDir);
    std::filesystem::remove_all(dir);
}

// Malformed packages: each refused with a message naming the package.
TEST_F(Packages, MalformedPackagesAreRefused) {
    auto valid = [] {
        tv::PackageLayout layout;
        layout.textures = {"t"};
        layout.meshes = {"quad"};
        layout.models = {"m"};
        layout.inst = {{0, 0}};
        layout.gtt = {0};
        return tv::PackageImage(layout);
    };
    std::string lengthPast = valid();
    Byte_WriteU32BE(&lengthPast[4], static_cast<uint32_t>(lengthPast.size()));
    std::string chunkPast = valid();
    Byte_WriteU32BE(&chunkPast[16], 0x10000);  // TEXF's length
    tv::PackageLayout longName;
    longName.meshes = {"quad"};
    longName.models = {"a_model_name_too_long"};
    longName.inst = {{0}};
    struct Case {
        std::string image;
        const char* needle;
    } cases[] = {
        {lengthPast, "length 140 past the file's 132 bytes"},
        {chunkPast, "chunk TEXF at byte 12 runs past the container"},
        {tv::PackageChunks({{"TEXF", tv::Blob().U32(2).Text("one").bytes}}), "TEXF counts 2 names, 1 present"},
        {tv::PackageChunks({{"MODS", tv::Blob().U32(1).bytes}}), "MODS counts 1 names, 0 present"},
        {tv::PackageChunks({{"VNAM", tv::Blob().U32(3).Zero(8).bytes}}), "VNAM count 3 does not fit its chunk"},
        {tv::PackageChunks({{"VNAM", tv::Blob().U32(1).Zero(4).Text("m").bytes},
                           {"INST", tv::Blob().I32(0).I32(3).I32(0).bytes}}),
         "INST record of model \"m\" runs past its chunk"},
        {tv::PackageChunks({{"VNAM", tv::Blob().U32(1).Zero(4).Text("m").bytes}}), "INST record of model \"m\""},
        {tv::PackageImage(longName), "model name \"a_model_name_too_long\" is longer than 15 characters"},
        {"FORM", "4 bytes, no package header"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        std::string name = "bad" + std::to_string(i++);
        files.Add("RAM:", name, c.image);
        EXPECT_FATAL(MTP_Load(name.c_str()), "Model package '" + name + "': " + c.needle);
    }
    EXPECT_FATAL(MTP_Load("absent"), "Failed to load resource: 'RAM:absent.mtp'");
}

}  // namespace
