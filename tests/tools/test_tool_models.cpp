// Tool commands over model files: makemesh, makeanim, makemtp and mtp, run
// as a separate program in a fresh game folder, and mtp on the sample data.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/byteorder.h"
#include "render/mesh.h"
#include "tool_run.h"

class ToolModelsTest : public TempDirTest {};

TEST_F(ToolModelsTest, MakePackageAndLoadIt) {
    tv::WriteWholeFile("src/tri0.desc",
                       "kind rigid  # one triangle\n"
                       "vertex 0 0 0  0 0 1  0 0\nvertex 100 0 0  0 0 1  1 0\nvertex 0 100 0  0 0 1  0 1\n"
                       "face 0 1 2\ntxan 0 5 9\ntxan 1 6\nglow 0 0 0 10 1 1 1\nmvtx 1 2 3 -1\n");
    tv::WriteWholeFile("src/tri1.desc", "kind rigid\nvertex 0 0 0 0 0 1 0 0\nface 0 0 0\n");
    tv::WriteWholeFile("src/arm.desc",
                       "kind skinned\nbone 1 0 0 0 root\nbone 0 0 0 10\n"
                       "vertex 0 0 0 0 0 1 0 0 0\nvertex 1 0 0 0 0 1 1 0 1\nvertex 0 1 0 0 0 1 0 1 1 0.5\n"
                       "influence 2 0 0.5\nface 0 1 2\nmorph 3 1 0 0 1\n");
    tv::WriteWholeFile("src/tri0_sv.desc",
                       "kind shadow\nsection\nsvertex 0 0 0\nsvertex 1 0 0\nsvertex 0 1 0\n"
                       "edge 0 1\nedge 1 2\nedge 2 0\nsface 0 1 2\nsface 0 2 1\n");
    tv::WriteWholeFile("src/wave.anim", "name wave\nloop 1\nlength 4800\nbone 1 0 0 0\nbone 0 0 0 10\nevent 1 0\n");
    tv::WriteWholeFile("src/pack.desc",
                       "texture a\ntexture b\nmesh tri0\nmesh tri1\nmesh arm\nshadow tri0_sv\nanim wave\n"
                       "gtt 1\ngtt 0 -1\nmodel tri0 0 0 1\nmodel tri1 1 1\nmodel arm 2\n");
    struct Made {
        const char* command;
        const char* out;
    } made[] = {
        {"makemesh src/tri0.desc src/tri0.mef", "mesh 0 3 vertices 1 triangles 0 bones\n"},
        {"makemesh src/tri1.desc src/tri1.mef", "mesh 0 1 vertices 1 triangles 0 bones\n"},
        {"makemesh src/arm.desc src/arm.mef", "mesh 1 3 vertices 1 triangles 2 bones\n"},
        {"makemesh src/tri0_sv.desc src/tri0_sv.mef", "shadow 1 sections 2 faces 3 vertices 3 edges\n"},
        {"makeanim src/wave.anim src/wave.iff", "anim wave 2 bones 1 events 0 attachments\n"},
        {"makemtp src/pack.desc pack/pack.mtp", "package 2 textures 0 palettes 3 meshes 1 shadows 1 anims 3 models\n"},
        {"pack --format ires pack/models/pack.res LOCAL:models/tri0.mef=src/tri0.mef LOCAL:models/tri1.mef=src/tri1.mef "
         "LOCAL:models/arm.mef=src/arm.mef LOCAL:models/tri0_sv.mef=src/tri0_sv.mef LOCAL:anims/wave.iff=src/wave.iff",
         ""},
        {"pack --format ires pack/textures/pack.res LOCAL:textures/a.tex=src/pack.desc LOCAL:textures/b.tex=src/pack.desc",
         ""},
    };
    std::filesystem::create_directories("pack/models");
    std::filesystem::create_directories("pack/textures");
    for (const Made& m : made) {
        SCOPED_TRACE(m.command);
        tv::ToolRun run = tv::RunTool(m.command);
        ASSERT_EQ(run.status, 0) << run.err;
        if (m.out[0] != '\0') {
            EXPECT_EQ(run.out, m.out);
        }
    }
    // The mesh header as the loader reads it: version 0.16, kind, counts.
    std::string mesh = tv::ReadWholeFile("src/tri0.mef");
    ASSERT_GT(mesh.size(), 56u + 0x88);
    EXPECT_EQ(Byte_ReadU32LE(&mesh[36]), 0x3E23D70Au);
    // Shadow faces are written as described, each with its outward normal
    // (p2 - p0) x (p1 - p0) (faces turn clockwise seen from outside) and the
    // mask of the three edges it uses.
    std::string volume = tv::ReadWholeFile("src/tri0_sv.mef");
    MeshChunk sfac = Mesh_FindChunk(reinterpret_cast<const uint8_t*>(volume.data()), MESHCHUNK_SFAC);
    ASSERT_EQ(sfac.length, 2u * 28u);
    const struct {
        uint32_t v[3];
        float normalZ;
    } faces[] = {{{0, 1, 2}, -1.0f}, {{0, 2, 1}, 1.0f}};
    for (size_t f = 0; f < 2; f++) {
        const uint8_t* record = sfac.data + 28 * f;
        for (size_t k = 0; k < 3; k++) {
            EXPECT_EQ(Byte_ReadU32LE(record + 4 * k), faces[f].v[k]) << "face " << f;
        }
        EXPECT_EQ(Byte_ReadU32LE(record + 12), 7u) << "face " << f;
        EXPECT_EQ(Byte_ReadF32LE(record + 16), 0.0f) << "face " << f;
        EXPECT_EQ(Byte_ReadF32LE(record + 20), 0.0f) << "face " << f;
        EXPECT_EQ(Byte_ReadF32LE(record + 24), faces[f].normalZ) << "face " << f;
    }

    tv::ToolRun loaded = tv::RunTool("mtp pack --prefix LOCAL:pack/ tri0 arm none");
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded.out,
              "package pack textures 2 palettes 0 meshes 3 shadowvolumes 1 anims 1 models 3\n"
              "texture 0 a\n"
              "texture 1 b\n"
              "mesh 0 tri0 rigid vertices 3 triangles 1 groups 1 bones 0 version 0.16\n"
              "mesh 1 tri1 rigid vertices 1 triangles 1 groups 1 bones 0 version 0.16\n"
              "mesh 2 arm skinned vertices 3 triangles 1 groups 1 bones 2 version 0.16\n"
              "shadowvolume 0 tri0_sv sections 1\n"
              "anim 0 wave\n"
              "model tri0 mesh pack:0 slots 2 pack:1 pack:0\n"
              "model tri1 mesh pack:1 slots 1 pack:0\n"
              "model arm mesh pack:2 slots 0\n"
              // The first slots after those the engine's start-up reserves (the sky's and the
              // cut-scene's editor model); mtp brings up the engine without the game's registrations.
              "virmodel tri0 slot 3 levels 2 tri0 tri1\n"
              "virmodel arm slot 4 levels 1 arm\n"
              "virmodel none none\n");
    tv::ToolRun server = tv::RunTool("mtp pack --prefix LOCAL:pack/ --dedicated tri0");
    ASSERT_EQ(server.status, 0) << server.err;
    EXPECT_NE(server.out.find("package pack textures 0 "), std::string::npos) << server.out;
    EXPECT_NE(server.out.find("model tri0 mesh pack:0 slots 2 - -\n"), std::string::npos) << server.out;
}

// Descriptions with a fault: the tool names the file and line and writes nothing.
TEST_F(ToolModelsTest, BadDescriptionsNameTheLine) {
    struct Case {
        const char* command;
        const char* text;
        const char* error;
    } cases[] = {
        {"makemesh", "kind rigid\nvertex 1 2\n", "bad.desc:2: 'vertex' takes 8 to 8 values, 2 given"},
        {"makemesh", "kind round\n", "bad.desc:1: unknown kind 'round'"},
        {"makemesh", "vertex 0 0 0 0 0 0 0 0\n", "bad.desc:1: 'vertex' needs a 'kind'"},
        {"makemesh", "kind rigid\n\n# note\nface 0 1 x\n", "bad.desc:4: 'x' is not a whole number in 0..65535"},
        {"makemesh", "kind rigid\nsphere 0 0 0 nan\n", "bad.desc:2: 'nan' is not a number"},
        {"makemesh", "kind shadow\nsvertex 0 0 0\n", "bad.desc:2: 'svertex' needs a 'section' first"},
        // Shadow sections must be closed: a one-sided triangle, a side that is
        // no edge between faces of different normals, and a closed first
        // section before an open second one.
        {"makemesh", "kind shadow\nsection\nsvertex 0 0 0\nsvertex 1 0 0\nsvertex 0 1 0\nedge 0 1\nedge 1 2\nedge 2 0\n"
                     "sface 0 1 2\n",
         "bad.desc: section 0 is not closed: side 0-1 is crossed 1 more times one way"},
        {"makemesh", "kind shadow\nsection\nsvertex 0 0 0\nsvertex 1 0 0\nsvertex 0 1 0\nedge 0 1\nedge 1 2\n"
                     "sface 0 1 2\nsface 0 2 1\n",
         "bad.desc: section 0 face 0: side 0-2 is not one of the section's edges and the face has no partner of its "
         "normal there"},
        {"makemesh", "kind shadow\nsection\nsvertex 0 0 0\nsvertex 1 0 0\nsvertex 0 1 0\nedge 0 1\nedge 1 2\nedge 2 0\n"
                     "sface 0 1 2\nsface 0 2 1\nsection\nsvertex 0 0 0\nsvertex 1 0 0\nsvertex 0 1 0\nedge 0 1\n"
                     "edge 1 2\nedge 2 0\nsface 0 1 2\nsface 1 2 0\n",
         "bad.desc: section 1 is not closed: side 0-1 is crossed 2 more times one way"},
        {"makemesh", "kind skinned\nbone 2 0 0 0 lower left fingers\nbone 0 0 0 0 lower left fingernail\n",
         "bad.desc:3: bone name 'lower left fingernail' matches bone 0's over its first 16 characters"},
        {"makemesh", "", "bad.desc: no 'kind' line"},
        {"makemesh", "kind rigid\nwind 16 0 1 0 1\n", "bad.desc:2: '16' is not a whole number in 0..15"},
        {"makemesh", "kind rigid\nwind 0 0 1 0\n", "bad.desc:2: 'wind' takes 5 to 5 values, 4 given"},
        {"makemtp", "model a_name_that_is_long 0\n", "bad.desc:1: model name 'a_name_that_is_long' is longer"},
        {"makemtp", "textures a\n", "bad.desc:1: unknown directive 'textures'"},
        {"makeanim", "name x\n", "bad.desc: an animation needs a 'name' and at least one 'bone'"},
        {"makeanim", "name x\nevent 1\n", "bad.desc:2: 'event' takes 2 to 62 values, 1 given"},
        {"makeanim", "name x\nbone 0 0 0 0\nkey 256 0 0 0 0 1\n", "bad.desc:3: '256' is not a whole number in 0..255"},
        {"makeanim", "name x\nbone 0 0 0 0\nroot 0 0 0\n", "bad.desc:3: 'root' takes 4 to 4 values, 3 given"},
        {"makeanim", "name x\nbone 0 0 0 0\nattachment a_long_lamp_name 0 0\n", "bad.desc:3: attachment name"},
        {"makeanim", "name x\nbone 0 0 0 0\nplace 0 0 0 0 0 0 1\n",
         "bad.desc:3: 'place' takes 6 values, or 10 with a rotation, 7 given"},
        {"makeanim", "name x\nbone 0 0 0 0\nplace 0 0 0 0 0 0 0 0 1 1\n",
         "bad.desc:3: 'place' rotation is not a unit quaternion (length 1.41421)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tv::WriteWholeFile("bad.desc", c.text);
        tv::ToolRun run = tv::RunTool(std::string(c.command) + " bad.desc out.bin");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists("out.bin"));
    }
}

// Bone names are the rest of their line, blanks inside kept; a name longer
// than 16 characters is stored in its first 16, as bone lookups compare them.
TEST_F(ToolModelsTest, BoneNamesTakeTheRestOfTheLine) {
    tv::WriteWholeFile("names.desc",
                       "kind skinned\nbone 2 0 0 4014 center\nbone 0 0 0 -123  lower   body\n"
                       "bone 0 0 0 -400 lower right fingers\nbone 0 0 0 0\n"
                       "vertex 0 0 0 0 0 1 0 0 0\nvertex 1 0 0 0 0 1 1 0 1\nvertex 0 1 0 0 0 1 0 1 2\nface 0 1 2\n");
    tv::ToolRun run = tv::RunTool("makemesh names.desc names.mef");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "mesh 1 3 vertices 1 triangles 4 bones\n");
    std::string file = tv::ReadWholeFile("names.mef");
    const std::string bnam("BNAM", 4);
    size_t at = file.find(std::string("MANB", 4));
    if (at == std::string::npos) at = file.find(bnam);
    ASSERT_NE(at, std::string::npos);
    // The chunk's data follows its 16-byte header: four names of 16 bytes.
    const std::string names = file.substr(at + 16, 64);
    EXPECT_EQ(names.substr(0, 16), std::string("center") + std::string(10, '\0'));
    EXPECT_EQ(names.substr(16, 16), std::string("lower body") + std::string(6, '\0'));
    EXPECT_EQ(names.substr(32, 16), "lower right fing");
    EXPECT_EQ(names.substr(48, 16), std::string(16, '\0'));
}

// A place record's quaternion turns the attachment: a quarter turn about z
// takes its first axis to y and its second to -x, written axis after axis
// where the plain record writes the identity.
TEST_F(ToolModelsTest, PlaceRecordsTurnTheirAttachment) {
    const std::string head = "name x\nloop 0\nlength 10\nbone 0 0 0 0\nattachment lamp -1 0\n";
    tv::WriteWholeFile("plain.anim", head + "place 0 0 0 1 2 3\nend\n");
    tv::WriteWholeFile("turned.anim", head + "place 0 0 0 1 2 3 0 0 0.70710678 0.70710678\nend\n");
    ASSERT_EQ(tv::RunTool("makeanim plain.anim plain.iff").status, 0);
    ASSERT_EQ(tv::RunTool("makeanim turned.anim turned.iff").status, 0);
    const std::string plain = tv::ReadWholeFile("plain.iff");
    const std::string turned = tv::ReadWholeFile("turned.iff");
    ASSERT_EQ(plain.size(), turned.size());
    auto floats = [](std::initializer_list<float> values) {
        std::string bytes;
        for (float v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof(v));
        return bytes;
    };
    const std::string identity = floats({1, 0, 0, 0, 1, 0, 0, 0, 1});
    const size_t at = plain.find(identity + std::string(4, '\0') + floats({1, 2, 3}));
    ASSERT_NE(at, std::string::npos);
    const std::string quarter = turned.substr(at, identity.size());
    const float wanted[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++) {
        float v = 0;
        std::memcpy(&v, quarter.data() + 4 * i, sizeof(v));
        EXPECT_NEAR(v, wanted[i], 1e-6f) << i;
    }
    EXPECT_EQ(turned.substr(0, at), plain.substr(0, at));
    EXPECT_EQ(turned.substr(at + identity.size()), plain.substr(at + identity.size()));
}

// "wind" lines fill the same 16-group table as "morph" lines: a tree's wind
// groups and a skinned model's morph targets are one file form.
TEST_F(ToolModelsTest, WindGroupsAreTheMorphTable) {
    const std::string head = "kind rigid\nvertex 0 0 0 0 0 1 0 0\nvertex 1 0 0 0 0 1 0 0\nvertex 0 1 0 0 0 1 0 0\n"
                             "face 0 1 2\ngroup 0 0 1 flags 2\n";
    tv::WriteWholeFile("wind.desc", head + "wind 0 2 2048 0 2048\nwind 1 1 1024 0 1024\n");
    tv::WriteWholeFile("morph.desc", head + "morph 0 2 2048 0 2048\nmorph 1 1 1024 0 1024\n");
    ASSERT_EQ(tv::RunTool("makemesh wind.desc wind.mef").status, 0);
    ASSERT_EQ(tv::RunTool("makemesh morph.desc morph.mef").status, 0);
    EXPECT_EQ(tv::ReadWholeFile("wind.mef"), tv::ReadWholeFile("morph.mef"));
}

// The sample data: "common" loads with its models (the grenades' four, the pickups' and the soldier's
// animations, the six multiplayer bodies, the guns' cases, the emplacement's own mount and the arms'
// first-person animations among them) and "box0" binds two levels.
TEST_F(ToolModelsTest, SampleCommonPackage) {
    std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data" / "common", "common",
                          std::filesystem::copy_options::recursive);
    tv::ToolRun run = tv::RunTool("mtp common box0 skin0 missing");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* line : {"package common textures 32 palettes 0 meshes 39 shadowvolumes 1 anims 141 models 62\n",
                             "mesh 3 quad0 lightmapped vertices 4 triangles 2 groups 1 bones 0 version 0.16\n",
                             "mesh 4 skin0 skinned vertices 8 triangles 4 groups 2 bones 2 version 0.16\n",
                             "model missing mesh common:0 slots 1 common:1\n",
                             "virmodel box0 slot 3 levels 2 box0 box1\n", "virmodel skin0 slot 4 levels 1 skin0\n",
                             "virmodel missing slot 0 levels 1 missing\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    }
}

// Collision sets with a sphere tree, and magic-object definitions, as makemesh
// writes them for the world's readers.
TEST_F(ToolModelsTest, CollisionSetsAndMagicDefinitions) {
    // A 4 x 4 grid of quads: 32 triangles over 25 vertices.
    std::string text = "kind rigid\ncollision 4\nmagic lamp 0 0 100 1 0 0 0 1 0 7 -1\nmvtx 0 0 100 -1\n";
    for (int y = 0; y <= 4; y++) {
        for (int x = 0; x <= 4; x++) {
            text += "vertex " + std::to_string(x * 100) + " " + std::to_string(y * 100) + " 0 0 0 1 0 0\n";
        }
    }
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            int a = y * 5 + x;
            text += "face " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 6) + "\n";
            text += "face " + std::to_string(a) + " " + std::to_string(a + 6) + " " + std::to_string(a + 5) + "\n";
        }
    }
    tv::WriteWholeFile("grid.desc", text);
    tv::ToolRun run = tv::RunTool("makemesh grid.desc grid.mef");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string file = tv::ReadWholeFile("grid.mef");
    const uint8_t* c = reinterpret_cast<const uint8_t*>(file.data());
    MeshHeader header;
    Mesh_ReadHeader(Mesh_FindChunk(c, MESHCHUNK_MESH).data, &header);
    EXPECT_EQ(header.attachmentCount, 1);
    EXPECT_EQ(header.magicVertexCount, 1);
    char error[256];
    EXPECT_EQ(Mesh_Check(c, &header, error, sizeof(error)), 1) << error;
    MeshChunk atta = Mesh_FindChunk(c, MESHCHUNK_ATTA);
    ASSERT_EQ(atta.length, MESH_ATTACHMENT_SIZE);
    EXPECT_STREQ(reinterpret_cast<const char*>(atta.data), "lamp");
    EXPECT_EQ(Byte_ReadF32LE(atta.data + 24), 100.0f);
    EXPECT_EQ(Byte_ReadU32LE(atta.data + 52), 7u);

    MeshChunk table = Mesh_FindChunk(c, MESHCHUNK_CMSH);
    ASSERT_EQ(table.length, 64u);
    EXPECT_EQ(Byte_ReadU32LE(table.data), 32u);
    EXPECT_EQ(Byte_ReadU32LE(table.data + 4), 25u);
    uint32_t nodeCount = Byte_ReadU32LE(table.data + 12);
    MeshChunk faces = Mesh_FindChunk(c, MESHCHUNK_CFCE);
    MeshChunk vertices = Mesh_FindChunk(c, MESHCHUNK_CVTX);
    MeshChunk tree = Mesh_FindChunk(c, MESHCHUNK_CSPH);
    EXPECT_EQ(Mesh_FindChunk(c, MESHCHUNK_CMAT).data[2], 4);
    ASSERT_EQ(faces.length, 32u * 12);
    ASSERT_EQ(vertices.length, 25u * 20);
    ASSERT_EQ(tree.length, nodeCount * 24);
    // Walk the tree from the root: every triangle in exactly one leaf, each
    // leaf's sphere holding its triangles' corners, children of a node
    // inside its sphere.
    std::vector<int> seen(32, 0);
    struct Item {
        uint32_t node;
        int depth;
    };
    std::vector<Item> stack = {{0, 1}};
    int deepest = 0;
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        ASSERT_LT(item.node, nodeCount);
        deepest = std::max(deepest, item.depth);
        const uint8_t* n = tree.data + 24 * item.node;
        float cx = Byte_ReadF32LE(n), cy = Byte_ReadF32LE(n + 4), cz = Byte_ReadF32LE(n + 8), r = Byte_ReadF32LE(n + 12);
        uint32_t first = Byte_ReadU16LE(n + 16), count = Byte_ReadU16LE(n + 18);
        for (uint32_t t = first; t < first + count; t++) {
            ASSERT_LT(t, 32u);
            seen[t]++;
            for (int k = 0; k < 3; k++) {
                const uint8_t* v = vertices.data + 20 * Byte_ReadU16LE(faces.data + 12 * t + 2 * k);
                float dx = Byte_ReadF32LE(v) - cx, dy = Byte_ReadF32LE(v + 4) - cy, dz = Byte_ReadF32LE(v + 8) - cz;
                EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), r * 1.0001f);
            }
        }
        for (uint32_t child = Byte_ReadU16LE(n + 20); child != 0;
             child = Byte_ReadU16LE(tree.data + 24 * child + 22)) {
            stack.push_back({child, item.depth + 1});
        }
    }
    EXPECT_EQ(seen, std::vector<int>(32, 1));
    EXPECT_LE(deepest, 6);
    // The second set takes the second chunk of each kind.
    const uint8_t* second = Mesh_FindChunkHeader(c, MESHCHUNK_CSPH, Mesh_FindChunkHeader(c, MESHCHUNK_CSPH, nullptr));
    EXPECT_NE(second, nullptr);
}

// A skin's vertices are kept relative to their bones' rest positions: its
// default sphere is measured in the rest pose about the root bone, as the
// bone queries and the culling centre it on the root. A given sphere stands.
TEST_F(ToolModelsTest, ASkinsDefaultSphereIsItsRestPoseAboutTheRoot) {
    // Root 1 m up with two children: a leg 0.5 m down and an arm 0.25 m up and
    // 0.25 m aside, whose child (a hand) is 0.25 m lower. A foot vertex 0.3 m
    // ahead of and 0.4 m beside the leg's joint lies sqrt(0.09 + 0.16 + 0.25) m
    // from the root; the hand's vertex, on its joint, sqrt(0.0625) m.
    const std::string skeleton = "kind skinned\nbone 2 0 0 4096 root\nbone 0 0 0 -2048 leg\nbone 1 1024 0 1024 arm\n"
                                 "bone 0 0 0 -1024 hand\n";
    const std::string body = "vertex 0 0 0 0 0 1 0 0 0\nvertex 1228.8 1638.4 0 0 0 1 1 0 1\n"
                             "vertex 0 0 0 0 0 1 0 1 3\nface 0 1 2\n";
    struct Case {
        const char* name;
        std::string text;
        float centre[3];
        float radius;
    };
    const Case cases[] = {
        {"default", skeleton + body, {0.0f, 0.0f, 0.0f}, std::sqrt(0.5f) * 4096.0f},
        {"given", skeleton + "sphere 1 2 3 4\n" + body, {1.0f, 2.0f, 3.0f}, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tv::WriteWholeFile("skin.desc", c.text);
        tv::ToolRun run = tv::RunTool("makemesh skin.desc skin.mef");
        ASSERT_EQ(run.status, 0) << run.err;
        std::string file = tv::ReadWholeFile("skin.mef");
        MeshHeader header;
        Mesh_ReadHeader(Mesh_FindChunk(reinterpret_cast<const uint8_t*>(file.data()), MESHCHUNK_MESH).data, &header);
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(header.sphereCentre[k], c.centre[k]) << k;
        EXPECT_NEAR(header.sphereRadius, c.radius, 0.01f);
    }
}
