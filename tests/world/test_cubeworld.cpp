// Cube world: filing, moves, removal, the start cube and the material table.
#include <cmath>
#include <limits>
#include <random>

#include "cubeworld_test.h"

using CubeWorldTest = WorldTest;

// A cube's size is half its edge, so a finest cube of size 8192 spans 16384 units. An object goes
// into the smallest cube that holds its whole sphere, and the root takes what is too large for it.
// Position counts as much as radius: centre x 1048566 with radius 20 crosses 2^20, so the cube
// from 0 to 2^21 is needed, of size 1 << 20. At the origin even radius 1 needs the root, because
// its children meet there.
TEST_F(CubeWorldTest, FilingSizes) {
    struct Case {
        const char* what;
        double x, y, z;
        float radius;
        uint32_t size;
    } cases[] = {
        {"radius 0", 100.0, 100.0, 100.0, 0.0f, 8192},
        {"small sphere inside one finest cube", 5000.0, 5000.0, 5000.0, 100.0f, 8192},
        {"sphere across the 2^20 boundary", 1048576.0 - 10, 5000.0, 5000.0, 20.0f, 1u << 20},
        {"radius above 2^30", 0.0, 0.0, 0.0, 2.0e9f, CUBEWORLD_ROOT_SIZE},
        {"radius above 2^31", 10.0, 10.0, 10.0, 3.0e10f, CUBEWORLD_ROOT_SIZE},
        {"sphere across the origin", 0.0, 0.0, 0.0, 1.0f, CUBEWORLD_ROOT_SIZE},
    };
    for (const Case& c : cases) {
        DynCubeObj* object = Filed(c.x, c.y, c.z, c.radius);
        ASSERT_NE(object->cube, nullptr) << c.what;
        EXPECT_EQ(object->cube->size, c.size) << c.what;
        EXPECT_TRUE(FiledRightly(world, object)) << c.what;
        CubeWorld_Remove(world, object);
        Task_Delete(&object->obj.task);
    }
    // Only the root is left, so the removals gave back every cube the cases had made.
    EXPECT_EQ(CubeWorld_NodesUsed(world), 1);
}

// At the root a set bit selects the negative half: -1 and 0 part there.
TEST_F(CubeWorldTest, MinusOneAndZeroInDifferentRootChildren) {
    DynCubeObj* a = Filed(-1.0, 0.0, 0.0, 0.0f);
    DynCubeObj* b = Filed(0.0, 0.0, 0.0, 0.0f);
    // Climbs to the cube just below the root. The cube passed in must not be the root itself,
    // since its null parent would be followed; radius 0 keeps both objects below it.
    auto rootChild = [](CubeNode* cube) {
        while (cube->parent->parent != nullptr) {
            cube = cube->parent;
        }
        return cube;
    };
    EXPECT_NE(rootChild(a->cube), rootChild(b->cube));
    // Bit 0 of the octant belongs to x: -1 sets it, while y and z at 0 leave their bits clear.
    EXPECT_EQ(rootChild(a->cube)->octant, 1u);
    EXPECT_EQ(rootChild(b->cube)->octant, 0u);
}

TEST_F(CubeWorldTest, SmallMoveInFinestCubeKeepsListPlace) {
    DynCubeObj* a = Filed(100.0, 100.0, 100.0, 10.0f);
    DynCubeObj* b = Filed(200.0, 200.0, 200.0, 10.0f);
    ASSERT_EQ(a->cube, b->cube);
    // Filing links at the head of the list, so b, filed last, comes first.
    ASSERT_EQ(ListOf(a->cube), (std::vector<DynCubeObj*>{b, a}));
    Vec3d to{103.0, 100.0, 100.0};
    CubeWorld_Move(&to, a, world, 10.0f);
    // Relinking would have put a ahead of b; the unchanged order shows that the list was not
    // touched, though the position was written.
    EXPECT_EQ(ListOf(a->cube), (std::vector<DynCubeObj*>{b, a}));
    EXPECT_EQ(a->obj.position.x, 103.0);
}

// Radius 100000 about 100 reaches below zero, so both objects lie in the root. Above the finest
// size a move links the object again at the head even if its cube stays the same, which turns the
// order b, a into a, b.
TEST_F(CubeWorldTest, SmallMoveInLargerCubeRelinksAtHead) {
    DynCubeObj* a = Filed(100.0, 100.0, 100.0, 100000.0f);
    DynCubeObj* b = Filed(200.0, 200.0, 200.0, 100000.0f);
    ASSERT_EQ(a->cube, b->cube);
    ASSERT_GT(a->cube->size, CUBEWORLD_MIN_SIZE);
    CubeNode* cube = a->cube;
    int used = CubeWorld_NodesUsed(world);
    Vec3d to{103.0, 100.0, 100.0};
    CubeWorld_Move(&to, a, world, 100000.0f);
    EXPECT_EQ(a->cube, cube);
    EXPECT_EQ(ListOf(cube), (std::vector<DynCubeObj*>{a, b}));
    EXPECT_EQ(CubeWorld_NodesUsed(world), used);
}

// A move of an object without a cube still writes its position and radius, but only an insert puts
// it in the tree.
TEST_F(CubeWorldTest, UnfiledMoveFilesNothing) {
    DynCubeObj* a = NewObj(0.0, 0.0, 0.0, 1.0f);
    Vec3d to{5000.0, 6000.0, 7000.0};
    CubeWorld_Move(&to, a, world, 50.0f);
    EXPECT_EQ(a->cube, nullptr);
    EXPECT_EQ(a->obj.position.y, 6000.0);
    EXPECT_EQ(a->obj.radius, 50.0f);
    EXPECT_EQ(CubeWorld_NodesUsed(world), 1);
}

TEST_F(CubeWorldTest, RemovingDeepCubesOnlyObjectLeavesRoot) {
    DynCubeObj* a = Filed(123456.0, -654321.0, 777.0, 0.0f);
    // The root has size 2^30 and a finest cube 2^13, so a point object needs 17 cubes below the
    // root, 18 nodes in all.
    EXPECT_EQ(CubeWorld_NodesUsed(world), 1 + (30 - 13));
    EXPECT_EQ(CubeWorld_Remove(world, a), a);
    EXPECT_EQ(a->cube, nullptr);
    EXPECT_EQ(CubeWorld_NodesUsed(world), 1);
    EXPECT_EQ(world->root->childMask, 0);
    // Removing an object that is no longer filed returns null instead of the object.
    EXPECT_EQ(CubeWorld_Remove(world, a), nullptr);
}

// A removal prunes only the emptied chain: a cube that still holds an object stays.
TEST_F(CubeWorldTest, RemovalKeepsCubesStillInUse) {
    // This sphere crosses the origin and so lies in the root, while the point object at the same
    // place makes a chain down to a finest cube.
    DynCubeObj* big = Filed(100.0, 100.0, 100.0, 100000.0f);
    DynCubeObj* small = Filed(100.0, 100.0, 100.0, 0.0f);
    CubeWorld_Remove(world, small);
    EXPECT_TRUE(FiledRightly(world, big));
    EXPECT_EQ(big->cube->childMask, 0);
    CubeWorld_Remove(world, big);
    EXPECT_EQ(CubeWorld_NodesUsed(world), 1);
}

TEST_F(CubeWorldTest, InsertBoxAndMoveBox) {
    DynCubeObj* a = NewObj(0, 0, 0, 7.0f);
    Vec3d at{1000.0, 1000.0, 1000.0};
    Vec3d lo{0.0, 0.0, 0.0}, hi{30000.0, 40000.0, 1.0};
    CubeWorld_InsertBox(a, &at, world, &lo, &hi);
    EXPECT_EQ(a->obj.radius, 0.0f);
    ASSERT_NE(a->cube, nullptr);
    // The box is 40000 long in y, more than the 32768 edge of the next smaller cube, so it takes
    // the cube from 0 to 65536, whose size is 32768.
    EXPECT_EQ(a->cube->size, 32768u);
    Vec3d same = at;
    CubeWorld_MoveBox(&same, a, world, &lo, &hi);
    EXPECT_EQ(a->obj.radius, 0.0f);  // an unchanged position does nothing
    Vec3d to{2000.0, 1000.0, 1000.0};
    CubeWorld_MoveBox(&to, a, world, &lo, &hi);
    // Half the box's diagonal: sqrt(30000^2 + 40000^2) / 2 = 25000, with the z side of 1 too small
    // to matter.
    EXPECT_FLOAT_EQ(a->obj.radius, 25000.0f);
    // The box decides the cube, not the new radius: a sphere of 25000 about x = 2000 would cross
    // zero and end up in the root.
    EXPECT_EQ(a->cube->size, 32768u);
}

// Positions beyond the root or not finite are held to the root before conversion.
TEST_F(CubeWorldTest, PositionsOutsideTheRootAreHeld) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Converting a double outside the integer's range is undefined in C++, hence the holding. The
    // last two values lie just past either end of int32_t.
    double values[] = {1e300, -1e300, inf, -inf, nan, 2147483648.0, -2147483649.0};
    for (double v : values) {
        DynCubeObj* a = Filed(v, -v, v, 5.0f);
        EXPECT_TRUE(FiledRightly(world, a)) << v;
        Vec3d to{-v, v, 0.0};
        CubeWorld_Move(&to, a, world, 1.0e38f);
        EXPECT_TRUE(FiledRightly(world, a)) << v;
        CubeWorld_Remove(world, a);
    }
    // With this offset, 1.0e9 becomes 3147483647, which 32 bits cannot hold, so the sum must be
    // limited as well as the position.
    world->originOffset[0] = INT32_MAX;
    DynCubeObj* b = Filed(1.0e9, 0.0, 0.0, 0.0f);
    EXPECT_EQ(CubeWorld_ToCube(world, &b->obj.position).x, static_cast<int32_t>(CUBEWORLD_ROOT_SIZE - 1));
    EXPECT_TRUE(FiledRightly(world, b));
}

// The start cube skips the empty single-child chain; its centre is geometric (mirrored root).
TEST_F(CubeWorldTest, StartCubeCentre) {
    CubeWorld_UpdateStartCube(world, 0);
    EXPECT_EQ(world->start.cube, world->root);
    EXPECT_EQ(world->start.depth, 30);
    DynCubeObj* a = Filed(100.0, -100.0, 20000.0, 0.0f);
    // Filing marks the start cube as out of date, so it has to be updated before it is read again.
    EXPECT_EQ(world->start.valid, 0);
    CubeWorld_UpdateStartCube(world, 0);
    EXPECT_EQ(world->start.cube, a->cube);
    EXPECT_EQ(world->start.depth, 13);
    // The finest cube holding a spans 0 to 16384 in x, -16384 to 0 in y and 16384 to 32768 in z;
    // these are the midpoints.
    EXPECT_EQ(world->start.centre.x, 8192.0);
    EXPECT_EQ(world->start.centre.y, -8192.0);
    EXPECT_EQ(world->start.centre.z, 24576.0);
    DynCubeObj* b = Filed(-100.0, -100.0, 20000.0, 0.0f);
    CubeWorld_UpdateStartCube(world, 0);
    // With objects on both sides of x = 0 the root has two children, and a start further down
    // would miss one of them.
    EXPECT_EQ(world->start.cube, world->root);
    CubeWorld_Remove(world, b);
    CubeWorld_UpdateStartCube(world, 0);
    EXPECT_EQ(world->start.cube, a->cube);
}

// The node pool grows by another block of its first count when every node is in use.
TEST_F(CubeWorldTest, NodePoolGrows) {
    // Four nodes are too few even for the first point object, which needs 18, so the pool has to
    // grow in the middle of an insert.
    CubeWorld* small = CubeWorld_Create(4);
    std::vector<DynCubeObj*> objects;
    for (int i = 0; i < 20; i++) {
        DynCubeObj* a = NewObj(i * 100000.0, -i * 300000.0, i * 7.0, 0.0f);
        CubeWorld_Insert(a, &a->obj.position, small, 0.0f);
        objects.push_back(a);
    }
    EXPECT_GT(CubeWorld_NodesUsed(small), 4);
    EXPECT_EQ((CubeWorld_NodesUsed(small) + CubeWorld_NodesFree(small)) % 4, 0);
    for (DynCubeObj* a : objects) {
        // Checked after the earlier objects have gone, so this also shows that pruning leaves the
        // remaining ones in place.
        EXPECT_TRUE(FiledRightly(small, a));
        CubeWorld_Remove(small, a);
    }
    EXPECT_EQ(CubeWorld_NodesUsed(small), 1);
    CubeWorld_Free(small);
}

// Random inserts, moves and removals: every object stays in the cube the rule gives
// it, and the tree holds exactly the cubes that lead to objects.
TEST_F(CubeWorldTest, RandomSequencesKeepTheRule) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> pos(-3.0e6, 3.0e6);
    std::uniform_real_distribution<double> step(-20000.0, 20000.0);
    std::uniform_real_distribution<float> rad(0.0f, 60000.0f);
    std::vector<DynCubeObj*> objects;
    for (int i = 0; i < 60; i++) {
        objects.push_back(Filed(pos(rng), pos(rng), pos(rng), rad(rng)));
    }
    for (int round = 0; round < 3000; round++) {
        DynCubeObj* a = objects[rng() % objects.size()];
        // Half the rounds move, a quarter remove and a quarter insert, whether or not the object
        // is filed, so repeated removals, inserts of filed objects and moves of unfiled ones all
        // come up.
        switch (rng() % 4) {
        case 0:
        case 1: {
            Vec3d to = a->obj.position;
            to.x += step(rng);
            to.z += step(rng);
            CubeWorld_Move(&to, a, world, (rng() % 3) ? a->obj.radius : rad(rng));
            break;
        }
        case 2:
            CubeWorld_Remove(world, a);
            break;
        default:
            CubeWorld_Insert(a, &a->obj.position, world, a->obj.radius);
            break;
        }
    }
    for (DynCubeObj* a : objects) {
        // An object whose last removal was not followed by an insert has no cube to check.
        if (a->cube != nullptr) {
            EXPECT_TRUE(FiledRightly(world, a));
        }
        CubeWorld_Remove(world, a);
    }
    EXPECT_EQ(CubeWorld_NodesUsed(world), 1);
}

TEST_F(CubeWorldTest, MaterialTable) {
    // The pointer serves only as a distinct address to compare; the test reads nothing through it.
    QMaterial* m = reinterpret_cast<QMaterial*>(this);
    CubeWorld_SetMaterial(world, 3, m);
    EXPECT_EQ(CubeWorld_GetMaterial(world, 3), m);
    EXPECT_EQ(CubeWorld_FindMaterial(world, m), 3);
    // An index outside the table reads as entry 0.
    EXPECT_EQ(CubeWorld_GetMaterial(world, 65535), CubeWorld_GetMaterial(world, 0));
    CubeWorld_SetMaterial(world, 64, m);  // outside the table: ignored
    // This address was never stored, and a failed lookup is fatal rather than returning an index.
    EXPECT_FATAL(CubeWorld_FindMaterial(world, reinterpret_cast<QMaterial*>(&m)), "QMaterial not found");
}

TEST_F(CubeWorldTest, AlwaysDrawnList) {
    DynCubeObj* a = NewObj(0, 0, 0, 0);
    DynCubeObj* b = NewObj(0, 0, 0, 0);
    CubeWorld_AddAlwaysDrawn(world, a);
    CubeWorld_AddAlwaysDrawn(world, b);
    EXPECT_EQ(world->alwaysDrawn, b);
    CubeWorld_RemoveAlwaysDrawn(world, b);
    EXPECT_EQ(world->alwaysDrawn, a);
    // The new head's back link must be cleared, or it would still point at the removed b.
    EXPECT_EQ(a->prev, nullptr);
    CubeWorld_RemoveAlwaysDrawn(world, a);
    EXPECT_EQ(world->alwaysDrawn, nullptr);
}
