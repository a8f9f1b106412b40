// BSP trees: the "BSPC" file written and read back, refused damage, the
// segment trace and the editor type's file name.
#include <cstring>

#include "bsp_test.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/param.h"
#include "world/worldquery.h"

namespace {

// The data of chunk `index` of a KZFF image.
std::string BspTreeTest_Chunk(const std::string& image, int index) {
    // The image must stay alive while this runs, because the container, chunk and data pointers
    // all point into its bytes. The returned string is a copy.
    const uint8_t* container = reinterpret_cast<const uint8_t*>(image.data());
    const uint8_t* chunk = Chunk_FirstChild(container);
    // Stops at null as soon as the chunks run out, so an index past the last chunk gives an empty
    // string. A chunk without data gives the same, and callers cannot tell the two apart.
    for (int i = 0; i < index && chunk != nullptr; i++) chunk = Chunk_Next(container, chunk);
    if (chunk == nullptr) return {};
    uint32_t length = 0;
    KZFF_GetChunkInfo(chunk, &length, nullptr);
    const uint8_t* data = Chunk_GetData(container, chunk);
    return data != nullptr ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
}

// A KZFF image of form `form` holding the chunks in order.
std::string BspTreeTest_Image(uint32_t form, const std::vector<std::string>& chunks) {
    KZFFNode* root = KZFF_CreateContainer(form);
    // A chunk's name follows from its place in the list, not from its content: header, nodes,
    // vertices, then one surplus name. A fifth chunk would wrap round to BSPH again.
    const uint32_t ids[] = {KZFF_FourCC("BSPH"), KZFF_FourCC("BSPN"), KZFF_FourCC("BSPV"), KZFF_FourCC("MORE")};
    for (size_t i = 0; i < chunks.size(); i++) {
        KZFFNode* chunk = KZFF_CreateChunk(ids[i % 4]);
        KZFF_SetChunkData(chunk, chunks[i].empty() ? nullptr : chunks[i].data(), uint32_t(chunks[i].size()), 0);
        KZFF_AddChild(root, chunk);
    }
    // An EXPECT, because the ASSERT macros return from the function without a value and so do not
    // compile in a helper that returns a string.
    EXPECT_EQ(KZFF_WriteFile(root, "image.tmp"), 1);
    KZFF_Free(root);
    return tv::ReadWholeFile("image.tmp");
}

}  // namespace

// With the devices and the engine's types started (the editor's tree type among them).
class BspTreeTest : public BspTest {
protected:
    BspTreeTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
};

TEST_F(BspTreeTest, NTrianglesWriteNPlusOneNodesAndReadBackInOrder) {
    std::vector<BspTestTriangle> floors;
    // The floors are parallel and 1000 units apart, so none splits another and each triangle makes
    // exactly one node. With the unused node 0 that gives 5 + 1 = 6.
    for (int i = 0; i < 5; i++) floors.push_back(BspTest_Floor(1000.0 * i));
    Generate(floors);
    ASSERT_EQ(tree->nodeCount, 6);
    ASSERT_EQ(BspTree_WriteFile(tree, "five.bsp"), 1);
    std::string image = tv::ReadWholeFile("five.bsp");
    EXPECT_EQ(KZFF_GetForm(image.data()), KZFF_FourCC("BSPC"));
    EXPECT_EQ(BspTreeTest_Chunk(image, 1).size(), 6u * BSPTREE_NODE_SIZE);

    BspTree* copy = NewTree();
    ASSERT_EQ(BspTree_ReadFile(copy, "five.bsp"), 1);
    EXPECT_EQ(BspTree_GetCurrent(), copy);
    ASSERT_EQ(copy->nodeCount, 6);
    ASSERT_EQ(copy->vertexCount, tree->vertexCount);
    // The comparison is byte for byte, so child numbers, corner numbers, normals and flags must
    // all survive, and in the same order. A reader that renumbered the nodes would fail here even
    // if the tree had the same shape.
    EXPECT_EQ(std::memcmp(copy->nodes, tree->nodes, sizeof(BspNode) * 6), 0);
    EXPECT_EQ(std::memcmp(copy->vertices, tree->vertices, sizeof(BspVertex) * size_t(tree->vertexCount)), 0);
    EXPECT_DOUBLE_EQ(copy->origin.x, tree->origin.x);
    EXPECT_DOUBLE_EQ(copy->origin.z, tree->origin.z);
    // Node 0 holds zeros; the root is node 1 and has the flag of the first-chosen triangle.
    BspNode zero{};
    EXPECT_EQ(std::memcmp(&copy->nodes[0], &zero, sizeof zero), 0);
    EXPECT_NE(copy->nodes[1].flags, 0);
}

// A chain of n nodes stacked 10 units apart in z, each the front child of the
// one below, on three vertices of its own: numbers past 65535 on both counts.
static void BspTreeTest_Chain(BspTree* tree, int32_t n) {
    // Node 0 is a placeholder, since child number 0 means no child; the chain therefore uses nodes
    // 1 to n. For n = 70000 this makes 70001 nodes and 210000 vertices.
    int32_t nodes = n + 1, vertices = 3 * n;
    BspNode* node = static_cast<BspNode*>(Mem_Alloc(alignof(BspNode), sizeof(BspNode) * size_t(nodes)));
    BspVertex* vertex = static_cast<BspVertex*>(Mem_Alloc(alignof(BspVertex), sizeof(BspVertex) * size_t(vertices)));
    // Clears what the loop leaves unset: the whole of node 0, the back children, the flags and the
    // x and y of each normal.
    std::memset(node, 0, sizeof(BspNode) * size_t(nodes));
    for (int32_t i = 1; i <= n; i++) {
        float z = 10.0f * float(i);
        // Node i lies at z = 10i and owns vertices 3(i - 1) to 3(i - 1) + 2, so node 1 has 0, 1, 2
        // and node 2 has 3, 4, 5.
        uint32_t v = uint32_t(3 * (i - 1));
        vertex[v] = {-1000, -1000, z};
        vertex[v + 1] = {1000, -1000, z};
        vertex[v + 2] = {0, 1000, z};
        for (int k = 0; k < 3; k++) BspNode_SetCorner(&node[i], k, v + uint32_t(k));
        // The last node gets child 0, which ends the chain.
        BspNode_SetChild(&node[i], BSPTREE_FRONT, i < n ? uint32_t(i + 1) : 0);
        node[i].normal[2] = 1.0f;
    }
    // Both arrays come from Mem_Alloc and are handed to the tree here; this function must not free
    // them afterwards.
    BspTree_Adopt(tree, node, nodes, nodes, vertex, vertices, vertices, {0, 0, 0});
}

TEST_F(BspTreeTest, WideFieldsAreThreeBytesMostSignificantFirstAndDeepTreesTrace) {
    const int32_t n = 70000;
    BspTreeTest_Chain(tree, n);
    ASSERT_EQ(BspTree_WriteFile(tree, "chain.bsp"), 1);
    std::string nodes = BspTreeTest_Chunk(tv::ReadWholeFile("chain.bsp"), 1);
    ASSERT_EQ(nodes.size(), size_t(n + 1) * BSPTREE_NODE_SIZE);
    // Node 65537 is picked because its numbers need the third byte. Its front child starts at byte
    // 0 of the record and its first corner at byte 6. The third corner ends at byte 14.
    const uint8_t* record = reinterpret_cast<const uint8_t*>(nodes.data()) + size_t(65537) * BSPTREE_NODE_SIZE;
    // Front child 65538 = 0x010002; first corner 3 x 65536 = 0x030000, third 0x030002.
    EXPECT_EQ(record[0], 0x01);
    EXPECT_EQ(record[1], 0x00);
    EXPECT_EQ(record[2], 0x02);
    EXPECT_EQ(record[6], 0x03);
    EXPECT_EQ(record[7], 0x00);
    EXPECT_EQ(record[8], 0x00);
    EXPECT_EQ(record[14], 0x02);

    BspTree* copy = NewTree();
    ASSERT_EQ(BspTree_ReadFile(copy, "chain.bsp"), 1);
    EXPECT_EQ(BspNode_Child(copy->nodes[65537], BSPTREE_FRONT), 65538u);
    // From above the whole stack the walk goes 70000 nodes deep before it turns back.
    Vec3d from{0, 0, 10.0 * n + 5}, to{0, 0, 5};
    // The segment runs from z = 700005 to z = 5 and crosses all 70000 planes, the lowest being at
    // z = 10. The hit must be the top one, 5 units from the start. A walk that recursed would need
    // one call per node here.
    TraceResult r{};
    BspTree_TraceSegment(copy, &from, &to, &r);
    ASSERT_EQ(r.hit, 1);
    EXPECT_NEAR(r.point.z, 10.0 * n, 1e-3);
    EXPECT_NEAR(r.distance, 5.0, 1e-3);
}

TEST_F(BspTreeTest, TraceTable) {
    Generate({BspTest_Floor(0.0)});
    struct Case {
        const char* name;
        Vec3d from, to;
        int hit;
        double z, distance;
    } cases[] = {
        {"ends on the triangle (t = 1)", {10, 20, -100}, {10, 20, 0}, 1, 0.0, 100.0},
        {"starts on its front, ends behind", {10, 20, 0}, {10, 20, -50}, 1, 0.0, 0.0},
        {"crosses it", {10, 20, 300}, {10, 20, -100}, 1, 0.0, 300.0},
        {"stops short", {10, 20, -100}, {10, 20, -1}, 0, 0.0, 0.0},
        {"passes beside it", {500000, 0, 100}, {500000, 0, -100}, 0, 0.0, 0.0},
        {"runs in front of it", {10, 20, 100}, {30, 20, 50}, 0, 0.0, 0.0},
    };
    // The object is preset to a non-null pointer so that the null expected below proves that a hit
    // clears it. On a miss its value is not checked.
    for (const Case& c : cases) {
        TraceResult r{};
        r.object = reinterpret_cast<QTask*>(tree);
        BspTree_TraceSegment(tree, &c.from, &c.to, &r);
        EXPECT_EQ(r.hit, c.hit) << c.name;
        // Point and distance are compared only when a hit was both expected and found; in the rows
        // that miss, the table's zeros are fillers.
        if (c.hit && r.hit) {
            EXPECT_NEAR(r.point.z, c.z, 1e-3) << c.name;
            EXPECT_NEAR(r.distance, c.distance, 1e-3) << c.name;
            // The normal stays that of the triangle, +1 in z, even in the first row, where the
            // segment comes from below. It is not turned towards the start of the segment.
            EXPECT_FLOAT_EQ(r.normal.z, 1.0f) << c.name;
            EXPECT_EQ(r.object, nullptr) << c.name;
        }
    }
}

TEST_F(BspTreeTest, TraceFindsTheNearerOfTwoFloorsFromEitherSide) {
    Generate({BspTest_Floor(0.0), BspTest_Floor(1000.0)});
    // The same two points are used in both directions. Whichever floor is the root, one of the
    // traces starts on its front side and the other on its back, so the walk has to visit the side
    // holding the start first.
    Vec3d high{0, 0, 2000}, low{0, 0, -1000};
    TraceResult down{}, up{};
    BspTree_TraceSegment(tree, &high, &low, &down);
    BspTree_TraceSegment(tree, &low, &high, &up);
    ASSERT_EQ(down.hit, 1);
    ASSERT_EQ(up.hit, 1);
    EXPECT_NEAR(down.point.z, 1000.0, 1e-3);
    EXPECT_NEAR(up.point.z, 0.0, 1e-3);
}

TEST_F(BspTreeTest, DamagedFilesAreRefusedWholeWithTheirName) {
    Generate({BspTest_Floor(0.0), BspTest_Floor(500.0)});
    ASSERT_EQ(BspTree_WriteFile(tree, "good.bsp"), 1);
    std::string good = tv::ReadWholeFile("good.bsp");
    const std::string header = BspTreeTest_Chunk(good, 0), nodes = BspTreeTest_Chunk(good, 1),
                      vertices = BspTreeTest_Chunk(good, 2);
    // Returns a changed copy of the node chunk and leaves the good one intact for the next row.
    // The three bytes go in most significant first. Offset 0 is the front child, 3 the back child
    // and 6 the first corner.
    auto withNode = [&](int node, int offset, uint8_t a, uint8_t b, uint8_t c) {
        std::string n = nodes;
        size_t at = size_t(node) * BSPTREE_NODE_SIZE + size_t(offset);
        n[at] = char(a), n[at + 1] = char(b), n[at + 2] = char(c);
        return n;
    };
    // The first word of the header is the node count, little-endian, unlike the three-byte fields.
    // It now says 4 while the node chunk holds 3 records.
    std::string moreNodes = header;
    Byte_WriteU32LE(moreNodes.data(), 4);
    std::string shortHeader = header.substr(0, 28);
    // The good tree has nodes 0 to 2 and vertices 0 to 5, so child 3 and vertex 6 are the first
    // numbers out of range. The row that reaches a node twice relies on the second floor hanging
    // in front of the root: the front child is already 2, and writing 2 as the back child makes
    // both sides lead to it.
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
    } cases[] = {
        {"node count beyond its chunk", {moreNodes, nodes, vertices}},
        {"node chunk not whole records", {header, nodes + "x", vertices}},
        {"vertex chunk not whole records", {header, nodes, vertices.substr(0, vertices.size() - 1)}},
        {"child out of range", {header, withNode(1, 0, 0, 0, 3), vertices}},
        {"vertex index out of range", {header, withNode(2, 6, 0, 0, 6), vertices}},
        {"node reached twice", {header, withNode(1, 3, 0, 0, 2), vertices}},
        {"cycle back to the root", {header, withNode(2, 0, 0, 0, 1), vertices}},
        {"header not 32 bytes", {shortHeader, nodes, vertices}},
        {"two chunks", {header, nodes}},
    };
    BspTree* loaded = NewTree();
    ASSERT_EQ(BspTree_ReadFile(loaded, "good.bsp"), 1);
    // One of the two floors is the root; the other hangs on one side of it.
    ASSERT_EQ(BspNode_Child(loaded->nodes[1], BSPTREE_FRONT) + BspNode_Child(loaded->nodes[1], BSPTREE_BACK), 2u);
    for (const Case& c : cases) {
        std::string image = BspTreeTest_Image(KZFF_FourCC("BSPC"), c.chunks);
        // Cleared for each row, so that an earlier row's warning cannot satisfy the check on this
        // one.
        reports().warnings.clear();
        BspNode* before = loaded->nodes;
        // Damage gives -1, while content of another kind gives 0. The pointer and count checked
        // below show that the tree loaded before is still in place after every refusal.
        EXPECT_EQ(BspTree_ReadImage(loaded, image.data(), image.size(), "LOCAL:broken.bsp"), -1) << c.name;
        EXPECT_TRUE(Warned("LOCAL:broken.bsp")) << c.name;
        EXPECT_EQ(loaded->nodes, before) << c.name;
        EXPECT_EQ(loaded->nodeCount, 3) << c.name;
    }
}

TEST_F(BspTreeTest, OtherContentLeavesTheTreeSilently) {
    Generate({BspTest_Floor(0.0)});
    // The helper still names the chunk BSPH, so only the form of the container marks this image as
    // something else.
    std::string other = BspTreeTest_Image(KZFF_FourCC("MESH"), {"abc"});
    reports().warnings.clear();
    EXPECT_EQ(BspTree_ReadImage(tree, other.data(), other.size(), "other"), 0);
    EXPECT_EQ(BspTree_ReadImage(tree, "text", 4, "text"), 0);
    EXPECT_EQ(BspTree_ReadFile(tree, "missing.bsp"), 0);
    EXPECT_TRUE(reports().warnings.empty());
    EXPECT_EQ(tree->nodeCount, 2);
}

TEST_F(BspTreeTest, EditorTypeLoadsItsFileUnderLocalOnly) {
    Generate({BspTest_Floor(0.0)});
    ASSERT_EQ(BspTree_WriteFile(tree, "level.bsp"), 1);
    struct Case {
        const char* name;
        int loads;
    } cases[] = {
        {"level.bsp", 1},      {"../level.bsp", 0},        {"/tmp/level.bsp", 0},
        {"REMOTE:level.bsp", 0}, {"sub/../../level.bsp", 0}, {"missing.bsp", 0},
    };
    for (const Case& c : cases) {
        // A new editor task for each row starts without nodes, so a count of 0 below means that
        // this row's name loaded nothing.
        BspTreeEdit* edit = reinterpret_cast<BspTreeEdit*>(NewTree(BspTreeEdit_GetTypeID()));
        EXPECT_STREQ(edit->fileName, "ChangeThis.bsp");
        EXPECT_EQ(BspTree_GetCurrent(), &edit->tree);
        std::snprintf(edit->fileName, sizeof(edit->fileName), "%s", c.name);
        reports().warnings.clear();
        Task_SendEvent(&edit->tree.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_EQ(edit->tree.nodeCount, c.loads ? 2 : 0) << c.name;
        // Derived from the name alone: a step up, a leading slash or a colon. The missing file is
        // none of these, so it must load nothing without being reported as refused.
        bool refused = std::strstr(c.name, "..") != nullptr || c.name[0] == '/' || std::strchr(c.name, ':');
        EXPECT_EQ(Warned("refused"), refused) << c.name;
        Task_Delete(&edit->tree.base.obj.task);
        // The current tree becomes null after the delete and does not fall back to the fixture's
        // own tree, which still exists.
        EXPECT_EQ(BspTree_GetCurrent(), nullptr);
    }
}
