// Navigation graphs: nodes, links, the attachment frame, node areas, and
// the graph files in both forms with the faults a file may hold.
#include <cmath>
#include <fstream>

#include "graph_test.h"
#include "core/mathlib.h"
#include "core/param.h"
#include "world/tagitem.h"

namespace {

// Initialising this constant registers the environment before main runs, and GoogleTest then owns
// the object. Nothing reads the pointer; it exists so that the initialiser runs.
const ::testing::Environment* const g_graphEnvironment =
    ::testing::AddGlobalTestEnvironment(new tv::GraphEnvironment);

using tv::GraphBytes;

// A carrier that answers Attach with its pose: at (8192, 0, 0), turned 90 degrees about the vertical.
struct GraphTestCarrier {
    // Must stay the first member: the attach handler and the tests cast between QTask* and
    // GraphTestCarrier*, which works only while both start at the same address.
    QTask task;
    Vec3d position;
    Matrix33 orientation;
};
// Stays undefined until GraphCarrierEnvironment::SetUp fills it, so it may be read only while
// tests run and not from another static initialiser.
uint16_t g_graphCarrierType = QTASK_TYPE_UNDEFINED;

// Hands out the addresses of the carrier's own fields, not copies. A graph attached to it
// therefore sees each later move of the carrier, and the carrier has to live as long as those
// pointers are used.
void GraphTestCarrier_Attach(QTask* task, void* data) {
    auto* carrier = reinterpret_cast<GraphTestCarrier*>(task);
    auto* answer = static_cast<AttachAnswer*>(data);
    answer->position = &carrier->position;
    answer->orientation = &carrier->orientation;
}

class GraphTest : public tv::GraphTestBase {
protected:
    // Empties the captured reports after the base has set up, so that a test starts without
    // anything reported before it.
    void SetUp() override {
        GraphTestBase::SetUp();
        tv::CapturedReports() = tv::Reports{};
    }
    // The graph's file as written by Graph_SaveFile.
    std::string Saved(Graph* g, int levelId) {
        // The engine takes the path with its MISSION: prefix while the read helper takes the plain
        // one, and both must lead to the same file.
        Graph_SaveFile(("MISSION:" + FilePath(levelId)).c_str(), g);
        return tv::ReadWholeFile(FilePath(levelId));
    }
    // A fresh graph of that id loaded from the bytes.
    Graph* Loaded(int levelId, const std::string& bytes) {
        // The level id picks both the file name and the new graph's id, so the bytes have to be on
        // disk before the graph loads them.
        tv::WriteWholeFile(FilePath(levelId), bytes);
        Graph* g = NewGraph(levelId);
        Graph_LoadFile(("MISSION:" + FilePath(levelId)).c_str(), g);
        return g;
    }
    // Counts by asking for each slot up to the capacity instead of trusting nodeCount, so a test
    // can see what is really stored.
    static int UsedNodes(const Graph* g) {
        int n = 0;
        for (int i = 0; i < g->capacity; i++) n += Graph_GetNode(i, g) != nullptr ? 1 : 0;
        return n;
    }
};

// --- Nodes and links --------------------------------------------------------------------

TEST_F(GraphTest, NodeIdsGrowTheArrayInStepsOfAHundredAndStayWithinTheLimit) {
    Graph* g = NewGraph(-1);
    ASSERT_NE(Node(g, 250, 0, 0), nullptr);
    // Index 250 does not fit in 100 or 200 slots, so the array grows to the next full hundred
    // above it, 300.
    EXPECT_EQ(g->capacity, 300);
    // The slots added by the growth must read as empty; only the one asked for holds a node.
    for (int id = 0; id < 300; id++) {
        EXPECT_EQ(Graph_GetNode(id, g) != nullptr, id == 250) << id;
    }
    // Tries both sides of the limit: 2000 is the first id refused and 1999 the last one taken. Id
    // 5 comes last to show that a low slot can still be filled after refusals and a growth to
    // 2000.
    const struct {
        int id;
        bool made;
    } cases[] = {{2000, false}, {1999, true}, {-1, false}, {-2000, false}, {5, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(Node(g, c.id, 0, 0) != nullptr, c.made) << c.id;
    }
    EXPECT_EQ(g->capacity, 2000);
    // Refused ids leave the count alone: 250, 1999 and 5 make three.
    EXPECT_EQ(g->nodeCount, 3);
    // An id in use is fatal, unlike an id out of range, which just gives null.
    EXPECT_FATAL(Node(g, 250, 0, 0), "GRAPHNODE ID ALREADY USED");
}

TEST_F(GraphTest, NodesUnderATurnedCarrierLiveInItsFrame) {
    // The carrier has to exist before the graph, since it is passed as the parent that answers the
    // graph's Attach.
    GraphTestCarrier* carrier = reinterpret_cast<GraphTestCarrier*>(Task_Create(g_graphCarrierType, root, nullptr));
    carrier->position = {8192.0, 0.0, 0.0};
    Matrix_SetRotationZ(&carrier->orientation, float(M_PI / 2));
    Graph* g = NewGraph(-1, &carrier->task);
    // Comparing addresses, not values, shows that the graph holds the carrier's live position.
    ASSERT_EQ(g->attach.position, &carrier->position);
    Node(g, 0, 0, 0);
    Node(g, 1, 4096, 0);
    Vec3d w;
    Graph_GetNodeWorldPos(Graph_GetNode(0, g), &w);
    EXPECT_NEAR(w.x, 8192.0, 1e-6);
    EXPECT_NEAR(w.y, 0.0, 1e-6);
    EXPECT_NEAR(w.z, 0.0, 1e-6);
    // One metre along the carrier's x is one metre along the world's y once turned.
    Graph_GetNodeWorldPos(Graph_GetNode(1, g), &w);
    EXPECT_NEAR(w.x, 8192.0, 1e-3);
    EXPECT_NEAR(w.y, 4096.0, 1e-3);
    // Setting a world position stores it in the carrier's frame.
    Vec3d target{8192.0 - 4096.0, 0.0, 100.0};
    // The target lies 4096 to the -x side of the carrier in the world. After the quarter turn the
    // carrier's y points along the world's -x, so the stored position becomes (0, 4096, 100).
    Graph_SetNodeWorldPos(g, 0, &target);
    EXPECT_NEAR(Graph_GetNode(0, g)->position.x, 0.0, 1e-3);
    EXPECT_NEAR(Graph_GetNode(0, g)->position.y, 4096.0, 1e-3);
    EXPECT_NEAR(Graph_GetNode(0, g)->position.z, 100.0, 1e-9);
    // A link's length is fixed when made: moving the carrier leaves it.
    Node(g, 2, 0, 0);
    // Node 0 was moved above, so a new node 2 at the frame's origin gives a known distance: node 1
    // is at x 4096, hence a length of 4096.
    GraphLink* link = Graph_CreateLink(g, 1, 2, 0);
    ASSERT_NE(link, nullptr);
    EXPECT_NEAR(link->length, 4096.0f, 0.01f);
    carrier->position.x += 50000.0;
    EXPECT_NEAR(link->length, 4096.0f, 0.01f);
}

TEST_F(GraphTest, AGraphMovedUnderAnotherCarrierKeepsItsNodesWhereTheyAre) {
    GraphTestCarrier* carrier = reinterpret_cast<GraphTestCarrier*>(Task_Create(g_graphCarrierType, root, nullptr));
    carrier->position = {8192.0, 0.0, 0.0};
    Matrix_SetRotationZ(&carrier->orientation, float(M_PI / 2));
    Graph* g = NewGraph(-1);
    // The graph has no carrier yet, so these are world coordinates: 4096 in x and 4096 in y away
    // from where the carrier stands.
    GraphNodeRecord* n = Node(g, 0, 12288, 4096, 100);
    n->gamma = 0.25f;
    // Changing the parent attaches the graph anew and rewrites each node's position and heading
    // into the new frame. The record pointer n is used again below, so the conversion has to
    // happen in place.
    Task_SetParent(&g->task, &carrier->task);
    ASSERT_EQ(g->attach.position, &carrier->position);
    Vec3d w;
    Graph_GetNodeWorldPos(n, &w);
    EXPECT_NEAR(w.x, 12288.0, 1e-3);
    EXPECT_NEAR(w.y, 4096.0, 1e-3);
    EXPECT_NEAR(w.z, 100.0, 1e-6);
    // In the carrier's frame: 1 m ahead along its x (the world's y), 1 m to its -y (the world's x).
    EXPECT_NEAR(n->position.x, 4096.0, 1e-3);
    EXPECT_NEAR(n->position.y, -4096.0, 1e-3);
    // The heading is kept in the world: a quarter turn less in the turned frame.
    EXPECT_NEAR(n->gamma, 0.25 - M_PI / 2, 1e-5);
}

TEST_F(GraphTest, TheGraphdataValuePrintsTheCountsAndWritesTheFile) {
    Graph* g = NewGraph(39);
    Node(g, 0, 0, 0);
    Node(g, 1, 4096, 0);
    Node(g, 2, 8192, 0);
    Graph_CreateLink(g, 0, 1, 0);
    Graph_CreateLink(g, 1, 2, 0);
    // Removes a file left by an earlier run, so that the read below can only find one written by
    // Param_Print.
    std::filesystem::remove(FilePath(39));
    char text[64];
    // Printing this value has a side effect: besides filling the text it saves the graph to the
    // file of its level id.
    Param_Print(ParamType_GetGraph(), nullptr, g, 0, text, sizeof(text));
    // The order is nodes, capacity, links. Three nodes fit in the first hundred slots, so the
    // capacity is still 100.
    EXPECT_STREQ(text, "3, 100, 2");
    // Loads the bytes under another id, because graph 39 is still alive.
    Graph* h = Loaded(38, tv::ReadWholeFile(FilePath(39)));
    EXPECT_EQ(h->nodeCount, 3);
    EXPECT_EQ(h->linkCount, 2);
}

TEST_F(GraphTest, PointInNodeUsesTheSquareAreaButNeverTheExactAxis) {
    Graph* g = NewGraph(-1);
    // The radius is in metres and positions are in units of 4096 to the metre, so this node
    // reaches 8192 units to each side of (1000, 2000).
    GraphNodeRecord* n = Node(g, 0, 1000, 2000, 0, "", 2.0f);
    const struct {
        double dx, dy, dz;
        float margin;
        int heightCheck;
        bool inside;
    } cases[] = {
        {0, 0, 0, 0, 0, false},         // the exact centre
        {0, 0, 2048, 0, 0, false},      // straight above it
        {4096, 0, 0, 0, 0, true},       // 1 m aside a 2 m node
        {0, -4096, 0, 0, 1, true},
        {8192, 8192, 0, 0, 0, true},    // the corner
        {8193, 0, 0, 0, 0, false},      // just past the side
        {12288, 0, 0, 1.0f, 0, true},   // within the margin
        {4096, 0, 4097, 0, 1, false},   // too far above with the height check
        {4096, 0, 4097, 0, 0, true},    // ... and without it
    };
    // The offsets are added to the node's position, so each case reads as a distance from its
    // centre. With a margin of 1 m the reach is 2 + 1 m, or 12288 units, and a point exactly on
    // that edge is still inside.
    for (const auto& c : cases) {
        Vec3d p{1000 + c.dx, 2000 + c.dy, c.dz};
        EXPECT_EQ(Graph_IsPointInNode(c.margin, c.heightCheck, &p, n), c.inside)
            << c.dx << "," << c.dy << "," << c.dz << " margin " << c.margin;
    }
    // A node turned by 45 degrees: its corner lies along the world's axis.
    n->gamma = float(M_PI / 4);
    // The offset is about 10650 units. Unturned, the side at 8192 would leave the point out;
    // turned by 45 degrees, the corner reaches 8192 * 1.414, about 11585, and takes it in.
    Vec3d alongAxis{1000 + 8192 * 1.3, 2000, 0};
    EXPECT_TRUE(Graph_IsPointInNode(0.0f, 0, &alongAxis, n));
}

TEST_F(GraphTest, ASixtyFifthLinkIsCountedButNotSlotted) {
    // A real level id is needed here, since Graph_FindPath looks the graph up by its number.
    Graph* g = NewGraph(31);
    Node(g, 0, 0, 0);
    for (int i = 1; i <= 65; i++) {
        Node(g, i, 4096.0 * i, 0);
        // The 65th call also returns a link: a full slot table at one end does not make the
        // creation fail.
        ASSERT_NE(Graph_CreateLink(g, 0, i, 0), nullptr);
    }
    EXPECT_EQ(g->linkCount, 65);
    const GraphNodeRecord* hub = Graph_GetNode(0, g);
    // All 64 slots of the hub are taken by the links to nodes 1 to 64.
    for (int s = 0; s < GRAPHNODE_MAX_LINKS; s++) {
        EXPECT_NE(hub->links[s], nullptr);
    }
    EXPECT_EQ(Graph_GetNode(65, g)->links[0]->second, 65);
    // The hub does not see its 65th link; the far end does.
    PathSearch search;
    PathSearch_Init(&search);
    // The search follows a node's slots. None of the hub's leads to 65, and nodes 1 to 64 link
    // back to the hub alone, so there is no way out. From 65 the link sits in slot 0, so the same
    // link works in that direction.
    EXPECT_FALSE(Graph_FindPath(0, &search, 31, 65, -1));
    EXPECT_TRUE(Graph_FindPath(65, &search, 31, 0, -1));
    // Gives the found route's entries back to the pool that all searches share.
    Graph_ResetPathSearch(&search);
    // Links that name a missing node make nothing.
    EXPECT_EQ(Graph_CreateLink(g, 0, 70, 0), nullptr);
    EXPECT_EQ(Graph_CreateLink(g, -1, 1, 0), nullptr);
    EXPECT_EQ(g->linkCount, 65);
}

TEST_F(GraphTest, CriteriaTextsGiveTheRegisteredBits) {
    // Each criterion owns one bit, so that several can be combined in one node's criteria value.
    EXPECT_EQ(NodeCriteria_Find("NODECRITERIA_VEHICLE"), 1u);
    EXPECT_EQ(NodeCriteria_Find("NODECRITERIA_DOOR"), 2u);
    EXPECT_EQ(NodeCriteria_Find("NODECRITERIA_VIEW"), 4u);
    EXPECT_EQ(NodeCriteria_Find("NODECRITERIA_STAIR"), 8u);
    Graph* g = NewGraph(-1);
    // Names joined by a bar are combined bit by bit: 2 | 8 = 10.
    EXPECT_EQ(Node(g, 0, 0, 0, 0, "NODECRITERIA_DOOR | NODECRITERIA_STAIR")->criteria, 10);
    EXPECT_EQ(Node(g, 1, 0, 0, 0, "")->criteria, 0);
    // A new name takes the next free bit, 16 after 8. The registry is shared by the whole program,
    // so the test must unregister the name again or it would remain for the tests that follow.
    uint32_t extra = NodeCriteria_Register("NODECRITERIA_TESTEXTRA");
    EXPECT_EQ(extra, 16u);
    EXPECT_EQ(Node(g, 2, 0, 0, 0, "NODECRITERIA_TESTEXTRA")->criteria, 16);
    NodeCriteria_Unregister(extra);
    EXPECT_EQ(NodeCriteria_Find("NODECRITERIA_TESTEXTRA"), 0u);
}

// --- Files --------------------------------------------------------------------------------

TEST_F(GraphTest, NameHashesFollowTheFormat) {
    // The engine's hash and the test builder's own are each held to a fixed number. Comparing them
    // only with each other would let both drift together.
    EXPECT_EQ(GraphFile_Hash("abc"), 63598u);
    EXPECT_EQ(GraphBytes::Hash("abc"), 63598u);
    const struct {
        const char* name;
        uint32_t hash;
    } fields[] = {{"nMaxNodes", 867046},       {"nNodeID", 472526},       {"tNodePosition", 1917589},
                  {"vNodeGamma", 1015452},     {"vNodeRadius", 1323043},  {"nNodeMaterial", 1816105},
                  {"vNodeLightValue", 2512094}, {"nNodeOnTerrain", 2182656}, {"nNodeCriteria", 1823717},
                  {"nLinkID1", 593994},        {"nLinkID2", 596214},      {"eLinkType", 895267}};
    // The numbers are written out and not computed, because files already on disk store these
    // hashes: a changed hash function would no longer recognise their fields.
    for (const auto& f : fields) {
        EXPECT_EQ(GraphFile_Hash(f.name), f.hash) << f.name;
    }
}

TEST_F(GraphTest, ASavedFileStartsWithTheMagicAndTheCapacityField) {
    Graph* g = NewGraph(40);
    // Id 250 raises the capacity to 300, so the header is checked with a value other than the
    // initial 100.
    Node(g, 250, 0, 0);
    std::string bytes = Saved(g, 40);
    const uint8_t expected[] = {0xCC, 0xDD, 0xEE, 0xFF, 0x04, 0xE6, 0x3A, 0x0D, 0x00, 0x00, 0x05, 0x05, 0x2C, 0x01, 0x00, 0x00};
    ASSERT_GE(bytes.size(), sizeof(expected));
    for (size_t i = 0; i < sizeof(expected); i++) {
        EXPECT_EQ(uint8_t(bytes[i]), expected[i]) << "byte " << i;
    }
    // The node follows as the format writes it.
    GraphBytes node;
    node.NodeFields(250, 0, 0, 0, "");
    // The comparison runs to the end of the file, so it also shows that nothing is written after
    // the last node when there are no links.
    EXPECT_EQ(bytes.substr(sizeof(expected)), node.b);
}

TEST_F(GraphTest, SaveAndLoadGiveTheSameNodesAndLinksInLinkListOrder) {
    Graph* g = NewGraph(41);
    // These fractions are exact in binary floating point, which lets the loaded values be compared
    // for equality without a tolerance.
    Vec3d p{4096.5, -8192.25, 123.0};
    Graph_CreateNode("NODECRITERIA_DOOR", g, 3, &p, 1.5f, 2.0f, nullptr, 0.75f, 1);
    Node(g, 7, 0, 4096, 0, "NODECRITERIA_VEHICLE | NODECRITERIA_STAIR", 3.0f);
    Node(g, 120, 9000, 9000);
    // The links have types 2, 1 and 0, so each can be told apart when the order is checked.
    Graph_CreateLink(g, 120, 3, 2);
    Graph_CreateLink(g, 3, 7, 1);
    Graph_CreateLink(g, 7, 120, 0);
    std::string first = Saved(g, 41);
    Graph* h = Loaded(42, first);
    ASSERT_EQ(h->capacity, g->capacity);
    EXPECT_EQ(h->nodeCount, 3);
    EXPECT_EQ(h->linkCount, 3);
    for (int id : {3, 7, 120}) {
        const GraphNodeRecord* a = Graph_GetNode(id, g);
        const GraphNodeRecord* b = Graph_GetNode(id, h);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(b->position.x, a->position.x);
        EXPECT_EQ(b->position.y, a->position.y);
        EXPECT_EQ(b->position.z, a->position.z);
        EXPECT_EQ(b->gamma, a->gamma);
        EXPECT_EQ(b->radius, a->radius);
        // The diameter has to follow from the radius after loading: node 7 with radius 3 must come
        // back with 6.
        EXPECT_EQ(b->diameter, 2 * a->radius);
        EXPECT_EQ(b->light, a->light);
        EXPECT_EQ(b->onTerrain, a->onTerrain);
        EXPECT_EQ(b->criteria, a->criteria);
        EXPECT_STREQ(b->criteriaText, a->criteriaText);
    }
    const int order[][3] = {{120, 3, 2}, {3, 7, 1}, {7, 120, 0}};
    int k = 0;
    LIST_FOREACH(n, &h->links) {
        const GraphLink* link = reinterpret_cast<const GraphLink*>(n);
        // Stops before the table of three rows would be read past its end.
        ASSERT_LT(k, 3);
        EXPECT_EQ(link->first, order[k][0]);
        EXPECT_EQ(link->second, order[k][1]);
        EXPECT_EQ(link->type, order[k][2]);
        k++;
    }
    // Written again, the file is the same.
    Graph_SaveFile(("MISSION:" + FilePath(43)).c_str(), h);
    // Comparing the bytes covers whatever the field checks above do not look at.
    EXPECT_EQ(tv::ReadWholeFile(FilePath(43)), first);
}

TEST_F(GraphTest, FieldNamesInOtherLetterCaseLoadTheSame) {
    GraphBytes upper, lower;
    upper.Magic().FieldInt("NMAXNODES", 10);
    upper.FieldInt("NNODEID", 4).FieldVec("TNODEPOSITION", 1, 2, 3).FieldReal("VNODERADIUS", 2.5f);
    upper.FieldText("NNODECRITERIA", "NODECRITERIA_DOOR");
    lower.Magic().FieldInt("nmaxnodes", 10);
    lower.FieldInt("nnodeid", 4).FieldVec("tnodeposition", 1, 2, 3).FieldReal("vnoderadius", 2.5f);
    lower.FieldText("nnodecriteria", "NODECRITERIA_DOOR");
    // Both files go through the same checks, so field names must be matched without regard to
    // letter case.
    for (const GraphBytes* file : {&upper, &lower}) {
        Graph* g = Loaded(44, file->b);
        EXPECT_EQ(g->capacity, 10);
        const GraphNodeRecord* n = Graph_GetNode(4, g);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->position.z, 3.0);
        EXPECT_EQ(n->radius, 2.5f);
        EXPECT_EQ(n->criteria, 2);
        // The second pass makes a graph with the same id 44, so the first one is deleted before
        // it.
        Task_Delete(&g->task);
    }
}

TEST_F(GraphTest, AnOlderFormFileLoads) {
    GraphBytes old;
    // This form has no magic. It opens with three plain integers: the node count, the capacity and
    // the link count.
    old.Int(3).Int(50).Int(2);
    // The three nodes end differently after the radius: text at once, a real and then text, or a
    // real, an integer and then text. The loader has to recognise each tail by itself, or the next
    // node would be read from the wrong place.
    old.Int(0).Vec(0, 0, 0).Real(0.5f).Real(1.0f).Text("");                     // no extras
    old.Int(5).Vec(4096, 0, 0).Real(0.0f).Real(2.0f).Real(9.0f).Text("NODECRITERIA_DOOR");  // the unused real
    old.Int(9).Vec(8192, 0, 0).Real(0.0f).Real(1.0f).Real(9.0f).Int(-1).Text("NODECRITERIA_STAIR");  // and a material
    // Links are plain triples of first node, second node and type: 0 to 5 with type 1, and 5 to 9
    // with type 3.
    old.Int(0).Int(5).Int(1).Int(5).Int(9).Int(3);
    Graph* g = Loaded(45, old.b);
    EXPECT_EQ(g->capacity, 50);
    EXPECT_EQ(g->nodeCount, 3);
    EXPECT_EQ(g->linkCount, 2);
    ASSERT_NE(Graph_GetNode(9, g), nullptr);
    EXPECT_EQ(Graph_GetNode(0, g)->gamma, 0.5f);
    EXPECT_EQ(Graph_GetNode(5, g)->criteria, 2);
    EXPECT_EQ(Graph_GetNode(9, g)->criteria, 8);
    EXPECT_EQ(Graph_GetNode(9, g)->position.x, 8192.0);
    // The extra real, 9.0, is read past and not taken for the light value.
    EXPECT_EQ(Graph_GetNode(9, g)->light, 0.0f);
    // Node 5 is an end of both links, so its second slot holds the one to node 9, of type 3.
    EXPECT_EQ(Graph_GetNode(5, g)->links[1]->type, 3);
}

TEST_F(GraphTest, UnknownFieldsAndNodesWithoutCriteria) {
    GraphBytes file;
    file.Magic().FieldInt("nMaxNodes", 10);
    file.FieldInt("nNodeID", 1).FieldVec("tNodePosition", 1, 1, 1);
    // It stands in the middle of node 1. Its value must be skipped by its full size, or the radius
    // after it would be misread; the position read before it has to survive.
    file.Head("tSomethingNew", 8).Vec(7, 7, 7);  // an unknown field with a type-8 value
    file.FieldReal("vNodeRadius", 3.0f).FieldText("nNodeCriteria", "");
    // Node 2 never gets its criteria: the next node's id overwrites it.
    file.FieldInt("nNodeID", 2).FieldVec("tNodePosition", 2, 2, 2).FieldReal("vNodeRadius", 5.0f);
    // A node is made when its criteria field arrives, so this one is made with no position or
    // radius of its own. It must get zeros and not node 2's position of (2, 2, 2) and radius of 5,
    // which means a new id clears the values gathered so far.
    file.FieldInt("nNodeID", 3).FieldText("nNodeCriteria", "");
    Graph* g = Loaded(46, file.b);
    ASSERT_NE(Graph_GetNode(1, g), nullptr);
    EXPECT_EQ(Graph_GetNode(1, g)->position.x, 1.0);
    EXPECT_EQ(Graph_GetNode(1, g)->radius, 3.0f);
    EXPECT_EQ(Graph_GetNode(2, g), nullptr);
    ASSERT_NE(Graph_GetNode(3, g), nullptr);
    EXPECT_EQ(Graph_GetNode(3, g)->position.x, 0.0);
    EXPECT_EQ(Graph_GetNode(3, g)->radius, 0.0f);
    EXPECT_EQ(g->nodeCount, 2);
}

TEST_F(GraphTest, FilePositionsTakeTheGraphPositionUnlessRelative) {
    GraphBytes file;
    file.Magic().FieldInt("nMaxNodes", 4).NodeFields(0, 100, 200, 300, "");
    tv::WriteWholeFile(FilePath(47), file.b);
    for (int relative = 0; relative < 2; relative++) {
        Graph* g = NewGraph(47);
        // The flag and the position have to be set before the load, which uses them while it
        // places the nodes: 100 + 1000 = 1100, or plain 100 when relative.
        g->relative = uint8_t(relative);
        g->position = {1000, 2000, 3000};
        Graph_LoadFile(("MISSION:" + FilePath(47)).c_str(), g);
        ASSERT_NE(Graph_GetNode(0, g), nullptr);
        EXPECT_EQ(Graph_GetNode(0, g)->position.x, relative ? 100.0 : 1100.0);
        EXPECT_EQ(Graph_GetNode(0, g)->position.z, relative ? 300.0 : 3300.0);
        Task_Delete(&g->task);
        // Together with the deletion this frees id 47 for the graph of the second pass.
        LevelQTaskID_ClearDefinedFlag(47);
    }
}

// Faults a graph file may hold: each is refused or passed over and the rest loads.
TEST_F(GraphTest, FaultyFilesLoadWhatIsWhole) {
    // One faulty file with what must remain of it: the capacity, exactly these node ids, and the
    // number of links.
    struct Case {
        const char* what;
        GraphBytes file;
        int capacity;
        std::vector<int> nodes;
        int links;
    };
    std::vector<Case> cases;
    // Two whole nodes come first, so a case built on this shows that a later fault does not cost
    // what was already read.
    auto base = [] {
        GraphBytes f;
        f.Magic().FieldInt("nMaxNodes", 20).NodeFields(1, 0, 0, 0, "").NodeFields(2, 4096, 0, 0, "");
        return f;
    };
    {
        GraphBytes f = base();
        // The link follows the two refused nodes, so it is made only if the reader stays in step
        // past them.
        f.NodeFields(-5, 0, 0, 0, "").NodeFields(2000, 0, 0, 0, "").LinkFields(1, 2, 0);
        cases.push_back({"ids outside 0..1999", f, 20, {1, 2}, 1});
    }
    {
        GraphBytes f = base();
        // Id 7 is within the capacity of 20 but has no node, and -1 is out of range. Only the last
        // link, between 2 and 1, is made.
        f.LinkFields(1, 7, 0).LinkFields(-1, 2, 0).LinkFields(2, 1, 0);
        cases.push_back({"links to missing nodes", f, 20, {1, 2}, 1});
    }
    {
        GraphBytes f;
        // A negative capacity is ignored and the graph keeps its initial 100 slots.
        f.Magic().FieldInt("nMaxNodes", -1).NodeFields(1, 0, 0, 0, "");
        cases.push_back({"a negative capacity", f, 100, {1}, 0});
    }
    {
        GraphBytes f;
        // The value is held to the limit of 2000 slots, so a file cannot ask for an array of a
        // thousand million.
        f.Magic().FieldInt("nMaxNodes", 1000000000).NodeFields(1, 0, 0, 0, "");
        cases.push_back({"a huge capacity", f, 2000, {1}, 0});
    }
    {
        GraphBytes f = base();
        // The id is not taken from a real, so no node 3 appears, and the node after it loads as
        // usual.
        f.Head("nNodeID", 5).Real(3.0f);  // the value's type byte says real
        f.NodeFields(4, 0, 0, 0, "");
        cases.push_back({"a value of another type", f, 20, {1, 2, 4}, 0});
    }
    {
        GraphBytes f = base();
        // Here the value is an integer but the type word before it differs. Node 5 is not made;
        // node 6 is.
        f.Head("nNodeID", 6).Int(5).NodeFields(6, 0, 0, 0, "");
        cases.push_back({"a type word of another type", f, 20, {1, 2, 6}, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph* g = Loaded(48, c.file.b);
        EXPECT_EQ(g->capacity, c.capacity);
        // The count together with the check of each id proves that exactly the listed nodes exist
        // and no others.
        EXPECT_EQ(UsedNodes(g), int(c.nodes.size()));
        for (int id : c.nodes) {
            EXPECT_NE(Graph_GetNode(id, g), nullptr) << id;
        }
        EXPECT_EQ(g->linkCount, c.links);
        Task_Delete(&g->task);
        LevelQTaskID_ClearDefinedFlag(48);
    }
}

TEST_F(GraphTest, ATextWithoutItsZeroIsEndedAtItsLength) {
    GraphBytes f;
    // The criteria value is put together by hand, because the builder's text helper is not meant
    // for a text lacking its terminator.
    f.Magic().FieldInt("nMaxNodes", 4).FieldInt("nNodeID", 1).Head("nNodeCriteria", 9);
    f.Byte(9).Byte(4).Byte('1').Byte('|').Byte('2').Byte('X');  // four bytes, no zero
    // A whole node follows directly, so the reader must go on right after the four bytes, neither
    // sooner nor later.
    f.NodeFields(2, 0, 0, 0, "");
    Graph* g = Loaded(49, f.b);
    ASSERT_NE(Graph_GetNode(1, g), nullptr);
    // All four characters are kept and the end is added in memory; nothing of the next field may
    // run into the text.
    EXPECT_EQ(std::string(Graph_GetNode(1, g)->criteriaText), "1|2X");
    EXPECT_NE(Graph_GetNode(2, g), nullptr);
}

TEST_F(GraphTest, AFileCutAnywhereEndsCleanly) {
    GraphBytes f;
    f.Magic().FieldInt("nMaxNodes", 20).NodeFields(1, 0, 0, 0, "NODECRITERIA_DOOR").NodeFields(2, 4096, 0, 0, "");
    f.LinkFields(1, 2, 0);
    GraphBytes old;
    old.Int(2).Int(20).Int(1).Int(1).Vec(0, 0, 0).Real(0).Real(1).Text("").Int(2).Vec(1, 0, 0).Real(0).Real(1).Text("");
    old.Int(1).Int(2).Int(0);
    // Both forms are cut at each possible length, from no bytes at all to one byte short.
    for (const std::string& whole : {f.b, old.b}) {
        for (size_t cut = 0; cut < whole.size(); cut++) {
            // Cut copies, so that the reader sees nothing past the cut.
            std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
            Graph* g = NewGraph(50);
            Graph_LoadBytes(part.data(), part.size(), "cut.dat", g);
            // Only whole records are made.
            EXPECT_LE(g->linkCount, 0) << cut;
            // An id of which only some bytes were read must not make a node, so only 1 and 2 may
            // appear.
            for (int id = 0; id < g->capacity; id++) {
                if (Graph_GetNode(id, g) != nullptr) {
                    EXPECT_TRUE(id == 1 || id == 2) << cut;
                }
            }
            Task_Delete(&g->task);
            LevelQTaskID_ClearDefinedFlag(50);
        }
        // Loads the uncut bytes as well, which shows that the links above were absent because of
        // the cut alone.
        Graph* g = Loaded(50, whole);
        EXPECT_EQ(g->linkCount, 1);
        Task_Delete(&g->task);
        LevelQTaskID_ClearDefinedFlag(50);
    }
}

TEST_F(GraphTest, FatalFaultsNameTheFile) {
    {
        GraphBytes f;
        // The same id twice in one file is fatal, just as it is when nodes are made by hand.
        f.Magic().FieldInt("nMaxNodes", 4).NodeFields(1, 0, 0, 0, "").NodeFields(1, 0, 0, 0, "");
        tv::WriteWholeFile(FilePath(51), f.b);
        Graph* g = NewGraph(51);
        EXPECT_FATAL(Graph_LoadFile(("MISSION:" + FilePath(51)).c_str(), g), "GRAPHNODE ID ALREADY USED");
    }
    {
        GraphBytes f;
        f.Magic().FieldInt("nMaxNodes", 4).Head("nNodeID", 11).Int(1);
        tv::WriteWholeFile(FilePath(52), f.b);
        Graph* g = NewGraph(52);
        EXPECT_FATAL(Graph_LoadFile(("MISSION:" + FilePath(52)).c_str(), g), "Unknown GRAPHSTREAM_PARAMETERTYPE");
        // Each check matches one text, so the load runs twice. The file fails before any node is
        // made, so the second run meets the same fault, and its message must name the file.
        EXPECT_FATAL(Graph_LoadFile(("MISSION:" + FilePath(52)).c_str(), g), "graph52.dat");
    }
    {
        Graph* g = NewGraph(53);
        // No test here writes a file for graph 53, so opening it fails.
        EXPECT_FATAL(Graph_LoadFile("MISSION:graphs/graph53.dat", g), "Unable to open MISSION:graphs/graph53.dat for reading");
    }
}

}  // namespace

// The carrier type lives for the whole program, beside the graph types.
class GraphCarrierEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The size covers the whole carrier, so that a created task has room for the position and
        // orientation behind its QTask part.
        g_graphCarrierType = TaskType_Create(0, sizeof(GraphTestCarrier), "GraphTestCarrier", QTask_GetTypeID());
        // Without this handler the carrier would not answer Attach with its pose.
        TaskType_SetHandler(g_graphCarrierType, Attach_Event, GraphTestCarrier_Attach);
    }
    void TearDown() override { TaskType_DeleteAndClear(&g_graphCarrierType); }
};
// Defined after g_graphEnvironment in the same file, so it is registered later. GoogleTest sets
// environments up in that order and tears them down in reverse, so the carrier type goes before
// the graph environment does.
static const ::testing::Environment* const g_graphCarrierEnvironment =
    ::testing::AddGlobalTestEnvironment(new GraphCarrierEnvironment);
