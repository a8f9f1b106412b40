// The AI graph: cover sectors, cover computation against walls, the cover
// file's bytes and its reader's checks, nearest-node searches and dropping
// nodes to the ground.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ai/aigraph.h"
#include "ai_test_support.h"
#include "core/kzff.h"
#include "core/mem.h"

namespace {

using aitest::AIWorldTest;
using aitest::WallBox;

constexpr double AIGRAPH_TEST_PI = 3.14159265358979323846;

class AIGraphTest : public AIWorldTest {
protected:
    void SetUp() override {
        AIWorldTest::SetUp();
        // The base fixture is set up first because the graph is created under its level_. The
        // level id 7 selects the cover file, graphcover7.dat, that the save and load tests use.
        graph_ = reinterpret_cast<AIGraph*>(Task_Create(AIGraph_GetTypeID(), level_, nullptr));
        graph_->graph.levelId = 7;
    }
    GraphNodeRecord* Node(int32_t id, const Vec3d& at, const char* criteria = "") {
        return Graph_CreateNode(criteria, &graph_->graph, id, &at, 0.0f, 1.0f, nullptr, 0.0f, 0);
    }
    // A wall 0.25 m thick whose near face is 0.5 m from the origin along +x, 4 m wide, `height` world units high.
    static WallBox WallAtPlusX(double height) { return WallBox{{2048.0, -8192.0, 0.0}, {3072.0, 8192.0, height}, 0.0f}; }
    // Whether direction k's 2 m line from the origin reaches the wall's face 0.5 m away along +x.
    static bool FacesWall(int k) { return 8192.0 * std::cos(k * 2.0 * AIGRAPH_TEST_PI / 32.0) >= 2048.0 + 1e-6; }

    AIGraph* graph_ = nullptr;
};

TEST_F(AIGraphTest, SectorsFromTheNode) {
    // The node is away from the origin, so a sector computed from the point alone would come out
    // wrong.
    const Vec3d node{1000.0, 2000.0, 300.0};
    struct Case {
        const char* what;
        Vec3d point;
        int sector;
    };
    // A sector is 11.25 degrees wide and counted anticlockwise from +x, rounding down: 50 / 11.25
    // = 4.4 gives 4. A point a hair below +x has an angle just under 360 degrees and so falls in
    // the last sector, 31, not in 0.
    const Case cases[] = {
        {"+x", {5000.0, 2000.0, 300.0}, 0},
        {"+y", {1000.0, 6000.0, 300.0}, 8},
        {"-x", {-3000.0, 2000.0, 300.0}, 16},
        {"-y", {1000.0, -2000.0, 300.0}, 24},
        {"the node itself", {1000.0, 2000.0, 300.0}, 0},
        {"just below +x", {5000.0, 1999.0, 300.0}, 31},
        {"50 degrees", {1000.0 + 2571.15, 2000.0 + 3064.18, 300.0}, 4},
        {"straight above", {1000.0, 2000.0, 900.0}, 8},  // acos(0) is a right angle
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AIGraph_CoverSector(&c.point, &node), c.sector) << c.what;
    }
}

TEST_F(AIGraphTest, GraphTypeAndCriteria) {
    EXPECT_TRUE(TaskType_IsA(AIGraph_GetTypeID(), Graph_GetTypeID()));
    EXPECT_EQ(AIGraph_CriteriaVehicle(), 1u);
    EXPECT_EQ(AIGraph_CriteriaDoor(), 2u);
    EXPECT_EQ(AIGraph_CriteriaView(), 4u);
    EXPECT_EQ(AIGraph_CriteriaStair(), 8u);
    EXPECT_EQ(graph_->coverMidOffset, 1.0);
    EXPECT_EQ(graph_->linkWidth, 0.3);
    EXPECT_EQ(graph_->maxLinkLength, 30.0);
    ASSERT_NE(Node(3, {0, 0, 0}, "NODECRITERIA_DOOR | NODECRITERIA_STAIR"), nullptr);
    // The names in the string are parsed and their bits joined: door 2 and stair 8 make 10.
    EXPECT_EQ(Graph_GetNode(3, &graph_->graph)->criteria, 10);
}

TEST_F(AIGraphTest, CoverAgainstWallsOfEachHeight) {
    struct Case {
        const char* what;
        double height;       // world units
        int32_t facingMask;  // of each direction that reaches the wall
        bool record;
    };
    // Each mask bit stands for one test line, the lowest line being bit 0, and is set when the
    // wall stops that line. A record needs a direction that is blocked low down but open at the
    // top, so masks 3 and 7 qualify while 15 does not.
    const Case cases[] = {
        {"1.5 m wall: bits 0 to 2", 6144.0, 7, true},
        {"1 m wall: the 0.3 and 0.5 m lines", 4096.0, 3, true},
        {"3 m wall: every line, nothing to fire over", 12288.0, 15, false},
    };
    Node(0, {0, 0, 0});
    for (const Case& c : cases) {
        boxes_ = {WallAtPlusX(c.height)};
        // Each computation starts afresh: the 1 m wall leaves a record for node 0, and the 3 m
        // wall must then yield none.
        AIGraph_ComputeCover(graph_);
        CoverRecord* r = AIGraph_FindCover(graph_, 0);
        ASSERT_EQ(r != nullptr, c.record) << c.what;
        // The assertion above has already established that a missing record was expected here.
        if (r == nullptr) continue;
        EXPECT_EQ(r->flags, 0) << c.what;
        for (int k = 0; k < AIGRAPH_COVER_DIRECTIONS; k++) {
            EXPECT_EQ(r->masks[k], FacesWall(k) ? c.facingMask : 0) << c.what << " direction " << k;
        }
    }
    // The 3 m wall with a 1 m crate behind the node: the crate's directions make it a cover.
    boxes_ = {WallAtPlusX(12288.0), WallBox{{-3072.0, -2048.0, 0.0}, {-2048.0, 2048.0, 4096.0}, 0.0f}};
    AIGraph_ComputeCover(graph_);
    CoverRecord* r = AIGraph_FindCover(graph_, 0);
    ASSERT_NE(r, nullptr);
    // Once one direction qualifies, the record keeps the masks of all of them, including the 15
    // that would not have earned a record by itself.
    EXPECT_EQ(r->masks[0], 15);
    EXPECT_EQ(r->masks[16], 3);
}

TEST_F(AIGraphTest, ANodeInTheOpenGetsNoRecord) {
    Node(0, {0, 0, 0});
    // Node 1 is 10 m out, so its 2 m lines end far short of the wall's back face at 3072.
    Node(1, {40960.0, 0, 0});
    boxes_ = {WallAtPlusX(6144.0)};
    AIGraph_ComputeCover(graph_);
    EXPECT_EQ(AIGraph_CoverCount(graph_), 1);
    EXPECT_NE(AIGraph_FindCover(graph_, 0), nullptr);
    EXPECT_EQ(AIGraph_FindCover(graph_, 1), nullptr);
}

TEST_F(AIGraphTest, CoverFromAPointAndTakingIt) {
    Node(0, {0, 0, 0});
    boxes_ = {WallAtPlusX(6144.0)};
    AIGraph_ComputeCover(graph_);
    CoverRecord* r = AIGraph_FindCover(graph_, 0);
    ASSERT_NE(r, nullptr);
    // Seen from the node, east lies in direction 0, which the wall blocks, and west in direction
    // 16, which is open.
    const Vec3d east{40960.0, 0, 0}, west{-40960.0, 0, 0};
    EXPECT_TRUE(AIGraph_IsCoverFrom(r, &graph_->graph, &east));
    EXPECT_FALSE(AIGraph_IsCoverFrom(r, &graph_->graph, &west));
    r->flags |= AIGRAPH_COVER_TAKEN;
    // The cover is released by node id, not by record, and only the taken flag was set, so the
    // flags return to 0.
    AIGraph_ReleaseCover(graph_, 0);
    EXPECT_EQ(r->flags, 0);
    // The copy names a node the graph does not have, and the answer must be false rather than a
    // read through a missing node. Its link fields are copied as well, but it is never put in a
    // list.
    CoverRecord ghost = *r;
    ghost.nodeId = 55;
    EXPECT_FALSE(AIGraph_IsCoverFrom(&ghost, &graph_->graph, &east));
}

// --- The cover file ----------------------------------------------------------------------------

uint32_t AIGraphTest_U32(const std::vector<uint8_t>& b, size_t at) {
    // Bytes are joined lowest first, independent of the machine's own order. The at() calls throw
    // on a file that is too short instead of reading past its end.
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}
// Rounds v up to a multiple of a: with a = 4, 20 stays 20 and 21 becomes 24. The alignment must
// not be 0.
size_t AIGraphTest_Align(size_t v, size_t a) { return (v + a - 1) / a * a; }
std::vector<uint8_t> AIGraphTest_Read(const std::string& path) {
    // A file that cannot be opened gives an empty vector, which the caller's size check catches.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(AIGraphTest, SavedFileHoldsTheHeaderAndOneRecordPerCover) {
    Node(0, {0, 0, 0});
    // Node 4 shares node 0's position, so both get the same masks and only the flags and id tell
    // their records apart. Node 9 is 20 m away in the open and must not appear in the file.
    Node(4, {0, 0, 0});
    Node(9, {81920.0, 0, 0});
    boxes_ = {WallAtPlusX(6144.0)};
    AIGraph_ComputeCover(graph_);
    ASSERT_EQ(AIGraph_CoverCount(graph_), 2);
    // The flag is set so that the saved bytes show it, while loading has to drop it again.
    AIGraph_FindCover(graph_, 4)->flags = AIGRAPH_COVER_TAKEN;
    AIGraph_SaveCover(graph_);
    const std::vector<uint8_t> b = AIGraphTest_Read(aitest::CoverFile(7).string());
    // The container header is four 4-byte fields followed by the form id, 20 bytes in all, which
    // the checks below index directly.
    ASSERT_GE(b.size(), 20u);
    // The container: "KZFF", its length, alignment, next, form "AICC".
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "KZFF");
    EXPECT_EQ(AIGraphTest_U32(b, 4), b.size());
    EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 20), "AICC");
    std::vector<std::string> ids;
    std::vector<std::vector<uint8_t>> datas;
    size_t at = AIGraphTest_Align(20, AIGraphTest_U32(b, 8));
    // Each chunk starts with 16 bytes: id, data length, alignment and next. The last is the
    // distance from this chunk's start to the following one, and 0 marks the end.
    for (;;) {
        const uint32_t length = AIGraphTest_U32(b, at + 4), align = AIGraphTest_U32(b, at + 8),
                       next = AIGraphTest_U32(b, at + 12);
        // Alignment counts from the start of the file, not from the start of the chunk.
        const size_t data = AIGraphTest_Align(at + 16, align);
        ids.emplace_back(b.begin() + long(at), b.begin() + long(at) + 4);
        datas.emplace_back(b.begin() + long(data), b.begin() + long(data + length));
        if (next == 0) break;
        at += next;
    }
    // One header chunk comes first, then one chunk for each of the two covers, in node order.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], "AICH");
    ASSERT_EQ(datas[0].size(), 8u);
    EXPECT_EQ(AIGraphTest_U32(datas[0], 0), 2u);
    EXPECT_EQ(AIGraphTest_U32(datas[0], 4), 1u);
    const int32_t nodes[2] = {0, 4};
    for (int i = 0; i < 2; i++) {
        const std::vector<uint8_t>& d = datas[size_t(i) + 1];
        EXPECT_EQ(ids[size_t(i) + 1], "AICN");
        // The layout is 8 zero bytes, the flags at 8, 32 masks of 4 bytes from 12, and the node id
        // at 12 + 128 = 140, which makes 144.
        ASSERT_EQ(d.size(), 144u);
        EXPECT_EQ(AIGraphTest_U32(d, 0), 0u);
        EXPECT_EQ(AIGraphTest_U32(d, 4), 0u);
        EXPECT_EQ(AIGraphTest_U32(d, 8), i == 1 ? 1u : 0u);
        for (int k = 0; k < 32; k++) {
            EXPECT_EQ(AIGraphTest_U32(d, 12 + 4 * size_t(k)), FacesWall(k) ? 7u : 0u) << k;
        }
        EXPECT_EQ(AIGraphTest_U32(d, 140), uint32_t(nodes[i]));
    }
    // Read back into a graph with the same nodes: the same records, none taken.
    AIGraph_FreeCover(graph_);
    AIGraph_LoadCover(graph_);
    ASSERT_EQ(AIGraph_CoverCount(graph_), 2);
    CoverRecord* r = AIGraph_FindCover(graph_, 4);
    ASSERT_NE(r, nullptr);
    // The file holds 1 here, so the flag is cleared on loading and not on saving.
    EXPECT_EQ(r->flags, 0);
    EXPECT_EQ(r->masks[0], 7);
    EXPECT_EQ(r->masks[16], 0);
}

// A cover image made with the container writer: a header chunk (count,
// version) and the given records (node id, length of the chunk).
struct AIGraphTestRecord {
    int32_t node;
    uint32_t length;
};
void AIGraphTest_WriteImage(const char* path, uint32_t form, int32_t version,
                            const std::vector<AIGraphTestRecord>& records) {
    std::vector<std::vector<uint8_t>> datas;
    datas.push_back(std::vector<uint8_t>(8, 0));
    // The count includes the malformed records too, so it can exceed the number the reader keeps.
    Byte_WriteU32LE(datas[0].data(), uint32_t(records.size()));
    Byte_WriteU32LE(datas[0].data() + 4, uint32_t(version));
    for (const AIGraphTestRecord& r : records) {
        std::vector<uint8_t> d(r.length, 0);
        // A record shorter than 144 has no room for the id at bytes 140 to 143, so it stays all
        // zero.
        if (r.length >= 144) {
            Byte_WriteU32LE(d.data() + 12, 5u);  // direction 0: bits 0 and 2
            Byte_WriteU32LE(d.data() + 140, uint32_t(r.node));
        }
        datas.push_back(d);
    }
    KZFFNode* root = KZFF_CreateContainer(form);
    for (size_t i = 0; i < datas.size(); i++) {
        KZFFNode* c = KZFF_CreateChunk(i == 0 ? AIGRAPH_COVER_HEADER : AIGRAPH_COVER_NODE);
        // The buffers in datas outlive KZFF_WriteFile, so this works whether a chunk copies its
        // data or only points to it.
        KZFF_SetChunkData(c, datas[i].data(), uint32_t(datas[i].size()), 4);
        KZFF_AddChild(root, c);
    }
    KZFF_WriteFile(root, path);
    KZFF_Free(root);
}

TEST_F(AIGraphTest, TheReaderIgnoresOtherFilesAndSkipsBadRecords) {
    Node(0, {0, 0, 0});
    Node(3, {4096.0, 0, 0});
    // This is the game path of the file that aitest::CoverFile(7) names on disk; the number has to
    // match the graph's levelId.
    const char* path = "MISSION:graphs/graphcover7.dat";
    struct Case {
        const char* what;
        uint32_t form;
        int32_t version;
        std::vector<AIGraphTestRecord> records;
        std::vector<int32_t> loaded;
    };
    // A file of another form leaves the list untouched, so 99 stays. With the right form but
    // version 2 the old records are already gone and nothing replaces them. A record of 143 bytes
    // is skipped without stopping the reading, and 148 bytes are accepted. Node 1 does not exist
    // in this graph.
    const Case cases[] = {
        {"good", AIGRAPH_COVER_FORM, 1, {{0, 144}, {3, 144}}, {0, 3}},
        {"version 2", AIGRAPH_COVER_FORM, 2, {{0, 144}, {3, 144}}, {}},
        {"another form", KZFF_FourCC("AICX"), 1, {{0, 144}}, {99}},
        {"a short record", AIGRAPH_COVER_FORM, 1, {{0, 143}, {3, 144}}, {3}},
        {"a longer record", AIGRAPH_COVER_FORM, 1, {{0, 148}}, {0}},
        {"unused and impossible nodes", AIGRAPH_COVER_FORM, 1, {{1, 144}, {-1, 144}, {2500, 144}, {3, 144}}, {3}},
    };
    for (const Case& c : cases) {
        // A record the file must replace (or, for a file that is not a cover file, keep).
        AIGraph_FreeCover(graph_);
        // The record comes from Mem_Alloc because the graph takes it over and frees it along with
        // its other covers; a local variable could not be used here.
        CoverRecord* old = static_cast<CoverRecord*>(Mem_Alloc(alignof(CoverRecord), sizeof(CoverRecord)));
        std::memset(old, 0, sizeof(CoverRecord));
        old->nodeId = 99;
        List_AddTail(&old->link, &graph_->covers);
        AIGraphTest_WriteImage(path, c.form, c.version, c.records);
        AIGraph_LoadCover(graph_);
        std::vector<int32_t> loaded;
        LIST_FOREACH(n, &graph_->covers) {
            // The cast from list node to record relies on link being the first member of
            // CoverRecord.
            const CoverRecord* r = reinterpret_cast<const CoverRecord*>(n);
            loaded.push_back(r->nodeId);
            // Record 99 was zeroed by hand, so only records read from the image carry the mask 5
            // (bits 0 and 2).
            if (r->nodeId != 99) {
                EXPECT_EQ(r->masks[0], 5) << c.what;
            }
        }
        EXPECT_EQ(loaded, c.loaded) << c.what;
    }
    // No file at all: nothing changes.
    ASSERT_TRUE(std::filesystem::remove(aitest::CoverFile(7)));
    AIGraph_LoadCover(graph_);
    EXPECT_EQ(AIGraph_CoverCount(graph_), 1);
}

// --- Searches ------------------------------------------------------------------------------------

TEST_F(AIGraphTest, NearestNodeIsNeverAViewNode) {
    Node(0, {0, 0, 0}, "NODECRITERIA_VIEW");
    Node(1, {4096.0, 0, 0}, "NODECRITERIA_VEHICLE");
    Node(2, {8192.0, 0, 0});
    Node(5, {-8192.0, 0, 0}, "NODECRITERIA_DOOR");
    struct Case {
        const char* what;
        Vec3d point;
        int allowVehicle;
        int32_t node;
    };
    // From the origin, node 0 is nearest but is a view node, and node 1 at 4096 counts only when
    // vehicles are allowed. Nodes 2 and 5 then tie at 8192. From x = -100, node 5 is 8092 away and
    // node 2 is 8292.
    const Case cases[] = {
        {"on the view node, vehicles allowed", {0, 0, 0}, 1, 1},
        {"on the view node, no vehicles: equal distances go to the lower id", {0, 0, 0}, 0, 2},
        {"nearer the door", {-100.0, 0, 0}, 0, 5},
    };
    for (const Case& c : cases) {
        GraphNodeRecord* out = nullptr;
        EXPECT_EQ(AIGraph_FindNearestNode(&graph_->graph, &out, &c.point, c.allowVehicle), 1) << c.what;
        ASSERT_NE(out, nullptr) << c.what;
        EXPECT_EQ(out->id, c.node) << c.what;
    }
    AIGraph* only = reinterpret_cast<AIGraph*>(Task_Create(AIGraph_GetTypeID(), level_, nullptr));
    const Vec3d p{0, 0, 0};
    Graph_CreateNode("NODECRITERIA_VIEW", &only->graph, 0, &p, 0.0f, 1.0f, nullptr, 0.0f, 0);
    // The pointer starts out set, so the null checked below shows that a failed search clears it.
    GraphNodeRecord* out = Graph_GetNode(0, &only->graph);
    EXPECT_EQ(AIGraph_FindNearestNode(&only->graph, &out, &p, 1), 0);
    EXPECT_EQ(out, nullptr);
}

TEST_F(AIGraphTest, NodeNearWalksTowardsThePoint) {
    // A line 0 - 1 - 2 - 3 along +x, 4 m apart; node 4 off node 0 towards -x; node 5 a vehicle node off 1.
    for (int i = 0; i < 4; i++) Node(i, {16384.0 * i, 0, 0});
    Node(4, {-16384.0, 0, 0});
    Node(5, {16384.0, 100.0, 0}, "NODECRITERIA_VEHICLE");
    Graph_CreateLink(&graph_->graph, 0, 1, 0);
    Graph_CreateLink(&graph_->graph, 1, 2, 0);
    Graph_CreateLink(&graph_->graph, 2, 3, 0);
    Graph_CreateLink(&graph_->graph, 0, 4, 0);
    Graph_CreateLink(&graph_->graph, 1, 5, 0);
    GraphNodeRecord* start = Graph_GetNode(0, &graph_->graph);
    struct Case {
        const char* what;
        int steps;
        Vec3d point;
        int32_t node;
    };
    // For x = -100 the walk leaves node 0 regardless and picks node 4 (16284 away) over node 1
    // (16484). With steps left it returns to node 0, only 100 away, and stops there because no
    // neighbour is nearer. For x = 30000 it stops at node 2, 2768 away, as node 3 is 19152 away.
    // In the last case node 5 is nearer than node 1, 100 against 200, but is barred.
    const Case cases[] = {
        {"far along the line", 50, {100000.0, 0, 0}, 3},
        {"two steps only", 2, {100000.0, 0, 0}, 2},
        {"stops where it is nearest", 50, {30000.0, 0, 0}, 2},
        {"the first step is taken even away from the point", 1, {-100.0, 0, 0}, 4},
        {"and the walk comes back when it may go on", 50, {-100.0, 0, 0}, 0},
        {"a vehicle node is not entered from foot", 50, {16384.0, 200.0, 0}, 1},
    };
    for (const Case& c : cases) {
        GraphNodeRecord* n = AIGraph_FindNodeNear(c.steps, &c.point, start, &graph_->graph);
        ASSERT_NE(n, nullptr) << c.what;
        EXPECT_EQ(n->id, c.node) << c.what;
    }
}

TEST_F(AIGraphTest, NodesDropToTheGround) {
    // A floor whose top is 0.5 m below node 0, and a ceiling 0.2 m above node 1 with a floor 20 m below it.
    boxes_ = {WallBox{{-8192.0, -8192.0, -4096.0}, {8192.0, 8192.0, -2048.0}, 0.0f},
              WallBox{{32768.0, -8192.0, 819.2}, {49152.0, 8192.0, 1228.8}, 0.0f},
              WallBox{{32768.0, -8192.0, -83968.0}, {49152.0, 8192.0, -81920.0}, 0.0f}};
    Node(0, {0, 0, 0});
    Node(1, {40960.0, 0, 0});
    Node(2, {-81920.0, 0, 0});  // nothing below or above
    AIGraph_DropNodesToGround(graph_);
    EXPECT_DOUBLE_EQ(Graph_GetNode(0, &graph_->graph)->position.z, -2048.0);
    // Node 1 moves up to the underside of the slab 0.2 m above it, not down to the floor 20 m
    // below, so the surface chosen may lie above the node. Node 2 finds no surface and keeps its
    // height.
    EXPECT_DOUBLE_EQ(Graph_GetNode(1, &graph_->graph)->position.z, 819.2);
    EXPECT_DOUBLE_EQ(Graph_GetNode(2, &graph_->graph)->position.z, 0.0);
}

}  // namespace
