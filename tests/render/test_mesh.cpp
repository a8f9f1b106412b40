// Mesh files: the version check, skeletons, texture animations, containers
// shared between packages, shadow-volume sections, and the refusal of files
// whose sizes, counts or indices do not fit their chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_test.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/rendermode.h"

namespace {

// SetUp zeroes both counters before each test, since these globals outlive the fixture object. The
// version test also borrows g_loads as a serial number for its mesh names, which works because it
// installs no counting handler.
int g_loads;
int g_unloads;
int CountLoad(void*) { return ++g_loads; }
int CountUnload(void*) { return ++g_unloads; }

class MeshFiles : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        g_loads = g_unloads = 0;
    }
    // Registers the built image under the given name, then loads it by that name, so a test that
    // holds several meshes at once passes a different name for each. The caller frees the result
    // with MTP_FreeMesh.
    Mesh* Load(const tv::MeshLayout& layout, const char* name = "m") {
        files.Mesh(name, tv::MeshImage(layout));
        return MTP_LoadMesh(name);
    }
};

TEST_F(MeshFiles, VersionMustBeExactly016) {
    // The last value is the next float above 0.16f. It also prints as 0.16, so its message names
    // the same version twice; a comparison with a tolerance or of rounded text would let it
    // through.
    for (float version : {0.17f, 0.15f, 0.16000001f}) {
        tv::MeshLayout layout;
        layout.version = version;
        std::string name = "v" + std::to_string(g_loads++);
        char expected[256];
        std::snprintf(expected, sizeof(expected),
                      "Mesh \"%s\" and source code are incompatible. (Mesh \"%s\" is version %0.2f, source code is "
                      "version 0.16.)",
                      name.c_str(), name.c_str(), static_cast<double>(version));
        EXPECT_FATAL(Load(layout, name.c_str()), expected);
    }
    // The untouched default layout must load, which shows that the refusals above came from the
    // version alone.
    Mesh* mesh = Load(tv::MeshLayout{});
    EXPECT_EQ(mesh->header.kind, MESH_KIND_RIGID);
    EXPECT_EQ(mesh->header.vertexCount, 4);
    EXPECT_FLOAT_EQ(mesh->header.sphereRadius, 100.0f);
    MTP_FreeMesh(mesh);
}

TEST_F(MeshFiles, SkeletonSlotsFollowTheBones) {
    Mesh* rigid = Load(tv::MeshLayout{}, "rigid");
    EXPECT_EQ(rigid->slots.skeleton, nullptr);
    EXPECT_EQ(rigid->slots.boneOffsets, nullptr);

    // Five bones: offsets after the five child counts rounded up to eight bytes.
    tv::MeshLayout named;
    named.kind = MESH_KIND_SKINNED;
    // One child count per bone: 2 + 1 + 1 + 0 + 0 = 4 children, which with the root makes the five
    // bones. Counts that end early or ask for more bones are refused, as the malformed rows below
    // show.
    named.hierarchy = {2, 1, 1, 0, 0};
    named.boneNames = true;
    Mesh* skinned = Load(named, "named");
    MeshChunk hier = Mesh_FindChunk(skinned->container, MESHCHUNK_HIER);
    EXPECT_NE(skinned->slots.skeleton, nullptr);
    EXPECT_EQ(skinned->slots.boneOffsets, hier.data + 8);
    ASSERT_NE(skinned->slots.boneNames, nullptr);
    // Names lie in records of 16 bytes, so the one for bone 1 starts at byte 16.
    EXPECT_STREQ(reinterpret_cast<const char*>(skinned->slots.boneNames + 16), "bone1");

    // The copy keeps the kind and the hierarchy, so the missing names are the only reason for
    // boneNames to be null while the skeleton is still set.
    tv::MeshLayout unnamed = named;
    unnamed.boneNames = false;
    Mesh* bare = Load(unnamed, "bare");
    EXPECT_NE(bare->slots.skeleton, nullptr);
    EXPECT_EQ(bare->slots.boneNames, nullptr);
    for (Mesh* mesh : {rigid, skinned, bare}) {
        MTP_FreeMesh(mesh);
    }
}

TEST_F(MeshFiles, TextureAnimationsInFileOrder) {
    tv::MeshLayout layout;
    for (int i = 0; i < 3; i++) {
        // Twelve bytes per chunk: slot, value and four bytes of data, hence the dataLength of 4
        // below. The slots fall as 7, 6, 5, so a loader that sorted by slot instead of keeping
        // file order would fail.
        layout.extra.push_back({MESHCHUNK_TXAN, tv::Blob().I32(7 - i).I32(100 + i).U32(0xABC0 + i).bytes});
        layout.extra.push_back({MESHCHUNK_GLOW, ""});  // other chunks between them
    }
    Mesh* mesh = Load(layout);
    // A fatal assertion, because the loop below indexes textureAnims by this count.
    ASSERT_EQ(mesh->textureAnimCount, 3);
    for (int i = 0; i < 3; i++) {
        const MeshTextureAnim& anim = mesh->textureAnims[i];
        EXPECT_EQ(anim.textureSlot, 7 - i);
        EXPECT_EQ(anim.value, 100 + i);
        EXPECT_EQ(anim.sourceSlot, 0);
        EXPECT_EQ(Byte_ReadU32LE(anim.data), 0xABC0u + static_cast<uint32_t>(i));
        EXPECT_EQ(anim.dataLength, 4u);
    }
    Mesh* plain = Load(tv::MeshLayout{}, "plain");
    EXPECT_EQ(plain->textureAnimCount, 0);
    EXPECT_EQ(plain->textureAnims, nullptr);
    MTP_FreeMesh(mesh);
    MTP_FreeMesh(plain);
}

TEST_F(MeshFiles, SameMeshInTwoPackagesSharesOneContainer) {
    int32_t mode = RenderMode_Create("counting");
    RenderMode_SetMethod(mode, MTP_GetLoadModelMethod(), CountLoad);
    RenderMode_SetMethod(mode, MTP_GetUnloadModelMethod(), CountUnload);
    // The counting mode has to be selected before the packages load, or their load calls would not
    // reach CountLoad.
    RenderMode_Select(mode);
    files.Mesh("box", tv::MeshImage(tv::MeshLayout{}));
    tv::PackageLayout layout;
    layout.meshes = {"box"};
    layout.models = {"a"};
    layout.inst = {{0}};
    files.Add("RAM:", "first", tv::PackageImage(layout));
    // Only the model name changes; the second package still lists the mesh "box", which is what
    // makes the two share.
    layout.models = {"b"};
    files.Add("RAM:", "second", tv::PackageImage(layout));
    MTPFile* first = MTP_Load("first");
    MTPFile* second = MTP_Load("second");
    // The cast relies on the list node sitting at the very start of Mesh.
    Mesh* owner = reinterpret_cast<Mesh*>(first->meshes.head);
    Mesh* sharer = reinterpret_cast<Mesh*>(second->meshes.head);
    // A non-null image marks the mesh that holds the file. The sharer has only the container
    // pointer, so code that frees a mesh must not take a null image to mean an empty mesh.
    EXPECT_NE(owner->image, nullptr);
    EXPECT_EQ(sharer->image, nullptr);
    EXPECT_EQ(sharer->container, owner->container);
    EXPECT_EQ(g_loads, 1);
    // The sharer goes first while the owner still holds the container, so no unload may run yet.
    // Freeing the owner then brings the single unload that matches the single load.
    MTP_Free(second);
    EXPECT_EQ(g_unloads, 0);
    MTP_Free(first);
    EXPECT_EQ(g_unloads, 1);
}

TEST_F(MeshFiles, ShadowVolumeSectionsPointIntoTheirChunks) {
    // A 56-byte SMES: two sections, each a closed two-sided triangle, the
    // second starting at face 2, vertex 3, edge 3.
    std::string image =
        tv::ShadowImage({{0, 0, 0, 2, 3}, {2, 3, 3, 2, 3}}, {{0, 1, 2, 7}, {0, 2, 1, 7}, {0, 1, 2, 7}, {0, 2, 1, 7}}, 6,
                        6, {{{0, 1}}, {{1, 2}}, {{2, 0}}, {{0, 1}}, {{1, 2}}, {{2, 0}}});
    files.Mesh("sv", image);
    ShadowVolumeMesh* volume = MTP_LoadShadowVolume("sv");
    ASSERT_EQ(volume->sectionCount, 2);
    // The section pointers lead into these kept file bytes, not into a copy, so the bytes must
    // outlive the volume. The last kept entry is "sv", the one file this test registers.
    const uint8_t* container = reinterpret_cast<const uint8_t*>(files.keep.back().data());
    // Each offset is the section's start index times the record size: 2 faces of 28 bytes give 56,
    // 3 vertices of 12 give 36 and 3 edges of 8 give 24.
    EXPECT_EQ(volume->sections[1].faces, Mesh_FindChunk(container, MESHCHUNK_SFAC).data + 56);
    EXPECT_EQ(volume->sections[1].vertices, Mesh_FindChunk(container, MESHCHUNK_SVTX).data + 36);
    EXPECT_EQ(volume->sections[1].edges, Mesh_FindChunk(container, MESHCHUNK_EDGE).data + 24);
    EXPECT_EQ(volume->sections[1].bone, -1);
    // The file bytes stay as they were: indices, not addresses.
    EXPECT_EQ(Byte_ReadU32LE(Mesh_FindChunk(container, MESHCHUNK_SMES).data + 28), 2u);
    MTP_FreeShadowVolume(volume);
}

// Changes a word of a chunk's data, or (offset -1) the chunk's length, in an image.
void PatchChunk(std::string* image, uint32_t id, int offset, uint32_t value) {
    const uint8_t* c = reinterpret_cast<const uint8_t*>(image->data());
    const uint8_t* header = Mesh_FindChunkHeader(c, id, nullptr);
    // On failure this returns from the helper only; the calling test goes on with the image
    // unpatched.
    ASSERT_NE(header, nullptr);
    // The length word sits 4 bytes into the chunk header, while data offsets count from the
    // header's end. Patching a length moves no bytes: VRTX set to 96 still has its 128 bytes in
    // the image, but declares room for three 32-byte vertices instead of four.
    size_t at = static_cast<size_t>(header - c) + (offset < 0 ? 4 : KZFF_CHUNK_HEADER + static_cast<size_t>(offset));
    Byte_WriteU32LE(&(*image)[at], value);
}

// One fault per row, each refused with a message naming the file.
TEST_F(MeshFiles, MalformedFilesAreRefused) {
    using Layout = tv::MeshLayout;
    // The function pointers accept only lambdas without captures, so a row has to carry its values
    // inside its own lambda.
    struct Case {
        const char* what;
        // Called for every row without a null check, so a row that only edits bytes passes an
        // empty lambda.
        void (*change)(Layout&);
        // Runs on the finished image, for a count or length that must disagree with the rest of
        // the file; null when the layout change is enough.
        void (*edit)(std::string*);
        // Text expected after the file name. Ranges in it exclude their end: a group of 2
        // triangles from index 3 covers 3 + 2 * 3 = 9, past the 6 indices in FACE, and 4 vertices
        // from 1 end at 5, past the 4 in VRTX.
        const char* needle;
    } cases[] = {
        {"kind 2", [](Layout& s) { s.kind = 2; }, nullptr, "Mesh format not supported"},
        {"word 0x28", [](Layout&) {}, [](std::string* i) { PatchChunk(i, MESHCHUNK_MESH, 0x28, 1); },
         "Mesh format not supported"},
        {"no D3DR", [](Layout& s) { s.d3dr = false; }, nullptr, "D3DR holds 0 bytes"},
        {"face index", [](Layout& s) { s.faces[4] = 4; }, nullptr, "FACE index 4 of triangle 1"},
        {"VRTX short", [](Layout&) {}, [](std::string* i) { PatchChunk(i, MESHCHUNK_VRTX, -1, 96); },
         "VRTX holds 96 bytes, 128 needed"},
        {"FACE short", [](Layout&) {}, [](std::string* i) { PatchChunk(i, MESHCHUNK_D3DR, 4, 3); },
         "FACE holds 12 bytes, 18 needed"},
        {"REND short", [](Layout&) {}, [](std::string* i) { PatchChunk(i, MESHCHUNK_D3DR, 8, 2); },
         "REND holds 32 bytes, 64 needed"},
        {"group past FACE", [](Layout& s) { s.groups = {{3, 2, 0, 4}}; }, nullptr, "REND group 0 uses indices 3..9"},
        {"group past VRTX", [](Layout& s) { s.groups = {{0, 2, 1, 4}}; }, nullptr, "REND group 0 uses vertices 1..5"},
        {"lightmap index", [](Layout& s) { s.kind = MESH_KIND_LIGHTMAPPED; },
         [](std::string* i) { PatchChunk(i, MESHCHUNK_LTMP, -1, 0); }, "REND group 0 names lightmap 0 of 0"},
        {"hierarchy too short", [](Layout& s) { s.kind = MESH_KIND_SKINNED; s.hierarchy = {0, 0}; }, nullptr,
         "HIER child counts end the hierarchy at bone 1 of 2"},
        {"hierarchy too long", [](Layout& s) { s.kind = MESH_KIND_SKINNED; s.hierarchy = {1, 1}; }, nullptr,
         "HIER child counts describe more bones"},
        {"HIER short", [](Layout& s) { s.kind = MESH_KIND_SKINNED; s.hierarchy = {1, 0}; },
         [](std::string* i) { PatchChunk(i, MESHCHUNK_HIER, -1, 20); }, "HIER holds 20 bytes, 28 needed"},
        {"vertex bone", [](Layout& s) { s.kind = MESH_KIND_SKINNED; s.hierarchy = {0}; s.vertexBones = {0, 1}; }, nullptr,
         "VRTX record 1 names bone 1 of 1"},
        {"glow count", [](Layout& s) { s.glowCount = 2; s.extra = {{MESHCHUNK_GLOW, std::string(40, 'g')}}; }, nullptr,
         "GLOW holds 40 bytes, 64 needed"},
        {"short TXAN", [](Layout& s) { s.extra = {{MESHCHUNK_TXAN, "abcd"}}; }, nullptr, "TXAN 0 holds 4 bytes"},
        {"morph vertex", [](Layout& s) { s.extra = {{MESHCHUNK_MRPH, tv::Blob().U32(1).Zero(60).I32(4).Zero(12).bytes}}; },
         nullptr, "MRPH record 0 moves vertex 4 of 4"},
        {"morph count", [](Layout& s) { s.extra = {{MESHCHUNK_MRPH, tv::Blob().U32(2).Zero(60).I32(0).Zero(12).bytes}}; },
         nullptr, "MRPH holds 80 bytes, 96 needed"},
        {"collision table", [](Layout& s) { s.extra = {{MESHCHUNK_CMSH, std::string(32, 'c')}}; }, nullptr,
         "CMSH holds 32 bytes, 64 needed"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh layout per row keeps one row's fault from hiding the next one's.
        Layout layout;
        c.change(layout);
        std::string image = tv::MeshImage(layout);
        if (c.edit != nullptr) {
            c.edit(&image);
        }
        std::string name = "bad" + std::to_string(i++);
        files.Mesh(name, image);
        EXPECT_FATAL(MTP_LoadMesh(name.c_str()), "Mesh file 'LOCAL:models/" + name + ".mef': " + c.needle);
    }
    EXPECT_FATAL(MTP_LoadMesh("absent"), "Failed to load resource: 'LOCAL:models/absent.mef'");
    files.Mesh("text", "not a container at all");
    EXPECT_FATAL(MTP_LoadMesh("text"), "Mesh file 'LOCAL:models/text.mef' is not a chunk container.");
}

TEST_F(MeshFiles, MalformedShadowVolumesAreRefused) {
    struct Case {
        // A section lists first face, first vertex, first edge, face count and vertex count. The
        // fourth number of a face is a bit mask of edges: 2 sets bit 1 and so uses edge 1, which
        // is past an EDGE chunk of one entry. Vertex numbers are relative to the section, so
        // vertex 3 is refused in a section of 3 although the file holds 4.
        std::string image;
        // Only a fragment of the message, without the file name.
        const char* needle;
    } cases[] = {
        {tv::ShadowImage({{1, 0, 0, 1, 3}}, {{0, 1, 2, 0}}, 3, 0), "SMES section 0 uses faces 1..+1 past SFAC (1)"},
        {tv::ShadowImage({{0, 1, 0, 1, 3}}, {{0, 1, 2, 0}}, 3, 0), "SMES section 0 uses vertices 1..+3 past SVTX"},
        {tv::ShadowImage({{0, 0, 0, 1, 51}}, {{0, 1, 2, 0}}, 51, 0), "or over 50"},
        {tv::ShadowImage({{0, 0, 2, 1, 3}}, {{0, 1, 2, 0}}, 3, 1), "SMES section 0 starts at edge 2 past EDGE (1)"},
        {tv::ShadowImage({{0, 0, 0, 1, 3}}, {{0, 1, 3, 0}}, 4, 0), "SFAC face 0 of section 0 names vertex 3 of 3"},
        {tv::ShadowImage({{0, 0, 0, 1, 3}}, {{0, 1, 2, 2}}, 3, 1), "SFAC face 0 of section 0 uses edge 1 past EDGE"},
        {tv::ShadowImage({{0, 0, 0, 1, 3}}, {{0, 1, 2, 1}}, 3, 1, {{{0, 5}}}), "EDGE 0 of section 0 joins vertices"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        std::string name = "sv" + std::to_string(i++);
        files.Mesh(name, c.image);
        EXPECT_FATAL(MTP_LoadShadowVolume(name.c_str()), c.needle);
    }
}

}  // namespace
