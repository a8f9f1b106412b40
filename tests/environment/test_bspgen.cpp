// BSP generation: the ordering pass, classification against a node's plane
// with the 1 cm tolerance, three-way splits, the 24-bit limit and the
// objects' listing through the world.
#include <cstring>

#include "bsp_test.h"
#include "world/worldquery.h"

class BspGenTest : public BspTest {};

// With two triangles the first listed is always the root (ties go to the
// first), so the second shows how a triangle is placed against a node.
TEST_F(BspGenTest, SecondTriangleAgainstTheRoot) {
    struct Case {
        const char* name;
        BspTestTriangle second;
        int32_t nodes, vertices;
        bool front, back;
    } cases[] = {
        {"coplanar, farthest corner behind", {{{-500, -500, 1}, {500, -500, 2}, {0, 500, -30}}}, 3, 6, false, true},
        {"coplanar, farthest corner in front", {{{-500, -500, -1}, {500, -500, -2}, {0, 500, 30}}}, 3, 6, true, false},
        {"touching within 1 cm is not split", {{{-500, 0, 1000}, {500, 0, 1000}, {0, 0, -30}}}, 3, 6, true, false},
        {"two corners touching, the third decides", {{{-500, 0, 10}, {500, 0, -10}, {0, 0, -1000}}}, 3, 6, false, true},
        {"crossing is split in three", {{{-500, 0, 1000}, {500, 0, 1000}, {0, 0, -1000}}}, 5, 8, true, true},
        {"a sliver fragment is dropped", {{{-100, 0, 1000}, {100, 0, 1000}, {0, 0, -50}}}, 3, 8, true, false},
        {"equal triangles make two nodes", BspTest_Floor(0.0), 3, 6, true, false},
    };
    for (const Case& c : cases) {
        BspTree* t = NewTree();
        Generate({BspTest_Floor(0.0), c.second}, t);
        EXPECT_EQ(t->nodeCount, c.nodes) << c.name;
        EXPECT_EQ(t->vertexCount, c.vertices) << c.name;
        EXPECT_EQ(BspNode_Child(t->nodes[1], BSPTREE_FRONT) != 0, c.front) << c.name;
        EXPECT_EQ(BspNode_Child(t->nodes[1], BSPTREE_BACK) != 0, c.back) << c.name;
        EXPECT_EQ(t->nodes[1].flags, 1) << c.name;
    }
}

TEST_F(BspGenTest, SplitFragmentsKeepTheFlagAndMeetThePlane) {
    Generate({BspTest_Floor(0.0), {{{-500, 0, 1000}, {500, 0, 1000}, {0, 0, -1000}}}});
    ASSERT_EQ(tree->nodeCount, 5);
    // The two crossings lie in the root's plane, at x = -250 and 250.
    EXPECT_NEAR(tree->vertices[6].z + tree->origin.z, 0.0, 1e-3);
    EXPECT_NEAR(tree->vertices[7].z + tree->origin.z, 0.0, 1e-3);
    EXPECT_NEAR(std::fabs(tree->vertices[6].x + float(tree->origin.x)), 250.0, 1e-3);
    EXPECT_NEAR(std::fabs(tree->vertices[7].x + float(tree->origin.x)), 250.0, 1e-3);
    for (int32_t i = 2; i < 5; i++) {
        EXPECT_EQ(tree->nodes[i].flags, 2) << i;
        EXPECT_NEAR(std::fabs(tree->nodes[i].normal[1]), 1.0, 1e-6) << i;
    }
    // The lone corner's fragment goes behind the root; the other two in front.
    uint32_t back = BspNode_Child(tree->nodes[1], BSPTREE_BACK);
    ASSERT_NE(back, 0u);
    EXPECT_LT(tree->vertices[BspNode_Corner(tree->nodes[back], 0)].z + tree->origin.z, 0.0);
}

TEST_F(BspGenTest, OrderingPutsTheMostCutTriangleAtTheRoot) {
    // The wall is cut by both floors listed after it, the small floor by
    // nothing: the wall, listed second, is chosen first and splits each floor.
    BspTestTriangle small{{{10000, 10000, 5000}, {11000, 10000, 5000}, {10500, 11000, 5000}}};
    BspTestTriangle wall{{{-1000, 0, -2000}, {1000, 0, -2000}, {0, 0, 3000}}};
    Generate({small, wall, BspTest_Floor(0.0), BspTest_Floor(1000.0)});
    EXPECT_EQ(tree->nodes[1].flags, 2);
    EXPECT_EQ(tree->nodeCount, 9);
}

TEST_F(BspGenTest, FewerThanThreeVerticesLeaveTheTreeAlone) {
    Generate({BspTest_Floor(0.0)});
    BspNode* nodes = tree->nodes;
    BspTestList two({BspTest_Floor(5.0)});
    two.record.vertexCounter = 2;
    EXPECT_EQ(BspTree_GenerateFromList(tree, &two.record), 0);
    Vec3d lo{-1e6, -1e6, -1e6}, hi{1e6, 1e6, 1e6};
    EXPECT_EQ(BspTree_Generate(tree, world, &lo, &hi), 0);  // nothing in the world
    EXPECT_EQ(tree->nodes, nodes);
    EXPECT_EQ(tree->nodeCount, 2);
}

TEST_F(BspGenTest, NumbersPastTheLimitStopGenerationWithAWarning) {
    Generate({BspTest_Floor(0.0)});
    BspNode* nodes = tree->nodes;
    // The split needs vertices 6 and 7; the limit lets only 6 through.
    BspTree_SetIndexLimit(6);
    BspTestList list({BspTest_Floor(0.0), {{{-500, 0, 1000}, {500, 0, 1000}, {0, 0, -1000}}}});
    EXPECT_EQ(BspTree_GenerateFromList(tree, &list.record), 0);
    EXPECT_TRUE(Warned("generation stopped"));
    EXPECT_EQ(tree->nodes, nodes);
    // More vertices than numbers fail before anything is built.
    BspTree_SetIndexLimit(4);
    reports().warnings.clear();
    EXPECT_EQ(BspTree_GenerateFromList(tree, &list.record), 0);
    EXPECT_TRUE(Warned("do not fit"));
    EXPECT_EQ(tree->nodeCount, 2);
}

TEST_F(BspGenTest, RigidObjectsInTheBoxListTheirTriangles) {
    // A square of two triangles, 2000 units wide, at height 0 of its object.
    tv::FixtureModel model;
    model.Build({{-1000, -1000, 0}, {1000, -1000, 0}, {-1000, 1000, 0}, {1000, 1000, 0}},
                {{{0, 1, 2}, 0}, {{1, 3, 2}, 0}}, {{-1, 3}});
    RigidDynCubeObj* object = NewRigid(&model.model, {50000, 50000, 20000});
    CubeWorld_Insert(&object->model.base, &object->model.base.obj.position, world, RigidObj_GetRadius(object));
    Vec3d farLo{-90000, -90000, -90000}, farHi{-80000, -80000, -80000};
    EXPECT_EQ(BspTree_Generate(tree, world, &farLo, &farHi), 0);
    EXPECT_EQ(tree->nodeCount, 0);
    Vec3d lo{40000, 40000, 10000}, hi{60000, 60000, 30000};
    ASSERT_EQ(BspTree_Generate(tree, world, &lo, &hi), 1);
    EXPECT_EQ(tree->nodeCount, 3);
    EXPECT_EQ(tree->vertexCount, 4);
    EXPECT_EQ(tree->nodes[1].flags, 3);
    Vec3d from{50300, 49500, 25000}, to{50300, 49500, 15000};
    TraceResult r{};
    BspTree_TraceSegment(tree, &from, &to, &r);
    ASSERT_EQ(r.hit, 1);
    EXPECT_NEAR(r.point.z, 20000.0, 1e-2);
    EXPECT_NEAR(r.distance, 5000.0, 1e-2);
    CubeWorld_Remove(world, &object->model.base);
}
