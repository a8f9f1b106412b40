// Tile terrain collision: the descent through shared, oriented nodes, the
// leaf decision, the batch descent to the common cell, the material
// fallback of the world's query, and DiscardTerrain's cube.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "discard_test.h"
#include "environment/discard.h"
#include "environment/tileterrain.h"
#include "environment/tileterraincollision.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/worldquery.h"

namespace {

// Grows the image on demand, with resize filling any gap with zeros, so words can be written at
// their file offsets in any order. memcpy stores the value in host byte order.
void TileCollide_Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    if (out.size() < at + 4) out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}
void TileCollide_Put16(std::vector<uint8_t>& out, size_t at, int16_t v) {
    if (out.size() < at + 2) out.resize(at + 2);
    std::memcpy(out.data() + at, &v, 2);
}
// Packs a cell vertex: x from bit 26, y from bit 20, z from bit 14. The cell runs from 0 to 48 on
// each axis with 24 as its centre, so every coordinate fits in six bits.
uint32_t TileCollide_Vertex(int x, int y, int z) { return uint32_t(x) << 26 | uint32_t(y) << 20 | uint32_t(z) << 14; }

// The root (node 1) has all eight children. Stored child 0 is node 3, a
// leaf without triangles; the others are node 2, one leaf whose plane rises
// with x (z = x / 2 from the centre), under the codes below.
constexpr uint8_t tilecollide_codes[8] = {0, 1, 2, 3, 5, 6, 4, 0};
// Builds the node, cell and bit images in memory. A node takes 32 bytes: eight 16-bit child
// indices at 0, eight orientation codes at 16, the child mask at 24 and the cell offset at 28.
// Node 0 stays zero, and the root is node 1, so its bytes begin at 32.
struct TileCollideImages {
    std::vector<uint8_t> ctr, cmd, bit;
    TileCollideImages() {
        ctr.assign(4 * 32, 0);
        ctr[32 + 24] = 0xFF;
        TileCollide_Put32(ctr, 32 + 28, 0xFFFFFFFFu);
        for (int k = 0; k < 8; k++) {
            // Writes only the low byte of the 16-bit index, which is enough for nodes 2 and 3
            // because assign zeroed the high byte.
            ctr[32 + k * 2] = k == 0 ? 3 : 2;
            ctr[32 + 16 + k] = tilecollide_codes[k];
        }
        TileCollide_Put32(ctr, 2 * 32 + 28, 0);
        // Node 3's cell starts where node 2's ends: 8 bytes of header, 2 triangles of 4 bytes and
        // 4 vertices of 4 bytes make 32.
        TileCollide_Put32(ctr, 3 * 32 + 28, 32);
        TileCollide_Put16(cmd, 0, 2);
        // The vertex offset counts from the start of the triangles, not of the cell: 8 bytes of
        // triangles put the vertices at byte 16. The two counts after it, 4 and 0, add up to the
        // four vertices.
        TileCollide_Put16(cmd, 2, 8);
        TileCollide_Put16(cmd, 4, 4);
        TileCollide_Put16(cmd, 6, 0);
        // Normal (p2 - p0) x (p1 - p0) up: triangles (0, 2, 1) and (0, 3, 2).
        TileCollide_Put32(cmd, 8, 0 | 2 << 8 | 1 << 16);
        TileCollide_Put32(cmd, 12, 0 | 3 << 8 | 2 << 16);
        // z goes from 12 at x = 0 to 36 at x = 48. Measured from the centre 24, that is -h/2 at x
        // = -h and +h/2 at x = +h, hence the slope of one half.
        TileCollide_Put32(cmd, 16, TileCollide_Vertex(0, 0, 12));
        TileCollide_Put32(cmd, 20, TileCollide_Vertex(48, 0, 36));
        TileCollide_Put32(cmd, 24, TileCollide_Vertex(48, 48, 36));
        TileCollide_Put32(cmd, 28, TileCollide_Vertex(0, 48, 12));
        TileCollide_Put16(cmd, 32, 0);   // node 3's cell: no triangles
        TileCollide_Put16(cmd, 34, 0);
        TileCollide_Put16(cmd, 36, 0);
        TileCollide_Put16(cmd, 38, 0);
        bit.assign(TILETERRAIN_DIRECTORY_BYTES, 0);
    }
};

// Puts the built terrain into the world and points material 0 at below and material 1 at above, so
// a test can tell by pointer which side of the plane answered.
class TileCollisionTest : public DiscardFixture {
protected:
    QMaterial below{}, above{};
    QMaterial* savedMaterials[2]{};
    void SetUp() override {
        DiscardFixture::SetUp();
        // The images die when SetUp returns while the terrain lives on through the test body, so
        // the terrain must not keep pointers into these vectors.
        TileCollideImages images;
        world->tileTerrain = TileTerrain_Build(images.bit.data(), images.bit.size(), nullptr, 0, images.cmd.data(),
                                               images.cmd.size(), images.ctr.data(), images.ctr.size(), "collide");
        ASSERT_NE(world->tileTerrain, nullptr);
        // The world's own pointers are saved because below and above are members of the fixture
        // and vanish with it; TearDown has to put the originals back before the base class tears
        // the world down.
        savedMaterials[0] = world->materials[0];
        savedMaterials[1] = world->materials[1];
        world->materials[0] = &below;
        world->materials[1] = &above;
    }
    void TearDown() override {
        TileTerrain_Destroy(world->tileTerrain);
        world->tileTerrain = nullptr;
        world->materials[0] = savedMaterials[0];
        world->materials[1] = savedMaterials[1];
        DiscardFixture::TearDown();
    }
    // Starts a fresh cursor at the root for each point, so no result depends on the point asked
    // before. Gives 1 above the nearest triangle, 0 below it or where the cell has no triangles.
    int Side(const Vec3d& p) {
        TileTerrainCursor cursor;
        TileTerrain_StartCursor(world, &cursor);
        return TileTerrain_SideAtPoint(&cursor, &p, 0);
    }
};

constexpr double TILECOLLIDE_H = 536870912.0;   // half size of a root child: 2^29

TEST_F(TileCollisionTest, NeighboursAcrossZeroTakeDifferentRootChildren) {
    TileTerrainCursor a, b;
    TileTerrain_StartCursor(world, &a);
    TileTerrain_StartCursor(world, &b);
    // Zero belongs to the upper half. With y and z positive, the stored child under code 0 is x +
    // 2y + 4z, so -1 leads to child 6 and 0 to child 7.
    const Vec3d left{-1.0, 5.0, 5.0}, right{0.0, 5.0, 5.0};
    EXPECT_EQ(TileTerrain_Descend(world, &left, &a, 1), 1);
    EXPECT_EQ(TileTerrain_Descend(world, &right, &b, 1), 1);
    EXPECT_NE(a.x, b.x);
    EXPECT_EQ(a.orientation, tilecollide_codes[6]) << "x = -1: the lower x half (stored 6 under the root's code 0)";
    EXPECT_EQ(b.orientation, tilecollide_codes[7]);
    EXPECT_EQ(a.halfSize, 1 << 29);
}

TEST_F(TileCollisionTest, AChildlessNodeIsALeafForEveryDepthLimit) {
    TileTerrainCursor c;
    TileTerrain_StartCursor(world, &c);
    const Vec3d p{1000.0, 1000.0, 1000.0};
    // The limit is far deeper than the tree, yet the result is 1: the descent stops at node 2, one
    // level below the root, and returns the levels it really went down.
    EXPECT_EQ(TileTerrain_Descend(world, &p, &c, TILETERRAIN_MAX_LEVELS), 1);
    EXPECT_EQ(c.node, &world->tileTerrain->nodes[2]);
    EXPECT_EQ(c.node->childMask, 0);
}

// The plane of node 2's cell rises with x: z = x / 2 about the cell centre.
TEST_F(TileCollisionTest, SideOfTheNearestTriangle) {
    const double h = TILECOLLIDE_H;
    // The root's children have their centres at plus or minus h, so each point is a centre plus an
    // offset. For the first case the offset is x = h/2, where the plane stands at h/4, and the
    // point lies 1000 above it. In the mirrored cell the same offset meets the plane at -h/4, so a
    // point at h/8 is above there but below under code 0.
    struct Case {
        const char* what;
        Vec3d p;
        int side;
    } cases[] = {
        {"above, code 0", {h + h / 2, h + 10, h + h / 4 + 1000}, 1},
        {"below, code 0", {h + h / 2, h + 10, h + h / 4 - 1000}, 0},
        // Stored 6 (x < 0) has code 4: x is mirrored, so its plane falls with x.
        {"mirrored cell, same relative point", {-h + h / 2, h + 10, h + h / 8}, 1},
        {"same relative point, code 0", {h + h / 2, h + 10, h + h / 8}, 0},
        {"mirrored cell, below its plane", {-h + h / 2, h + 10, h - h / 4 - 1000}, 0},
        {"mirrored cell, above its plane", {-h + h / 2, h + 10, h - h / 4 + 1000}, 1},
        {"a cell without triangles", {-h, -h, -h}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Side(c.p), c.side) << c.what;
    }
    // The lowest octant is stored child 0, which is node 3. Its side is 0, so the lookup ends at
    // material 0.
    const Vec3d empty{-h, -h, -h};
    QMaterial* material = TileTerrain_GetMaterial(world, &empty);
    EXPECT_EQ(material, &below) << "the default material where the cell has no triangles";
}

TEST_F(TileCollisionTest, CommonLevelsOfABox) {
    // The level count is 30 minus the highest bit in which the two corners differ, held to at most
    // 16. Bit 20 gives 10; bit 13 would give 17 and is cut to 16; 0x3FFFFFFF and 0x40000000 differ
    // up to bit 30, which gives 0.
    struct Case {
        int32_t lo, hi, levels;
    } cases[] = {
        {0x40000000, 0x40000000, 16},       // one point: as deep as a lookup goes
        {0x40000000, 0x40100000, 10},       // highest differing bit 20
        {0x40000000, 0x40002000, 16},       // bit 13: not above 13
        {0x3FFFFFFF, 0x40000000, 0},        // across the root's halves
    };
    for (const Case& c : cases) {
        // Only x differs between the corners, so y and z never shorten the common path.
        const int32_t lo[3] = {c.lo, 0x40000000, 0x40000000}, hi[3] = {c.hi, 0x40000000, 0x40000000};
        EXPECT_EQ(TileTerrain_CommonLevels(lo, hi), c.levels) << std::hex << c.lo << " " << c.hi;
    }
}

TEST_F(TileCollisionTest, BatchAnswersAsEachPointFromTheRoot) {
    std::vector<Vec3d> points;
    // Fills a whole query with rows of 16 points. Over these x offsets of 0 to 300000 the plane
    // rises from 0 to 150000, while the z offsets step from +300000 down to -300000, so the points
    // fall on both sides of it.
    for (int i = 0; i < WORLDQUERY_MAX_POINTS; i++) {
        points.push_back({TILECOLLIDE_H + (i % 16) * 20000.0, TILECOLLIDE_H + (i / 16) * 20000.0,
                          TILECOLLIDE_H + 300000.0 - (i % 7) * 100000.0});
    }
    std::vector<QMaterial*> batch(points.size(), nullptr);
    std::vector<uint8_t> flags(points.size(), 1);
    TileTerrain_GetMaterials(world, batch.data(), points.data(), int32_t(points.size()), flags.data());
    int aboveCount = 0;
    for (size_t i = 0; i < points.size(); i++) {
        // The single lookup is the reference: sharing the descent to the common cell may save work
        // but must not change an answer.
        EXPECT_EQ(batch[i], TileTerrain_GetMaterial(world, &points[i])) << i;
        aboveCount += batch[i] == &above;
    }
    // Both bounds are needed, since a batch that lay wholly on one side would match the single
    // lookups without testing the leaf decision.
    EXPECT_GT(aboveCount, 0);
    EXPECT_LT(aboveCount, int(points.size()));
}

TEST_F(TileCollisionTest, WorldQueryFallsBackToTheTerrain) {
    QMaterial contact{};
    contact.value2 = 1.0f;
    const Vec3d p{TILECOLLIDE_H + TILECOLLIDE_H / 2, TILECOLLIDE_H, TILECOLLIDE_H + TILECOLLIDE_H / 4 + 1000};
    // One start state for each case: no answer yet, an answer that must survive, and an answer
    // whose flag is cleared.
    QMaterial* results[3] = {nullptr, &contact, &below};
    const Vec3d points[3] = {p, p, p};
    uint8_t flags[3] = {1, 1, 0};
    TileTerrain_GetMaterials(world, results, points, 3, flags);
    EXPECT_EQ(results[0], &above) << "no answer: the terrain's";
    EXPECT_EQ(results[1], &contact) << "a contact material stays";
    EXPECT_EQ(results[2], &below);
    // The same point that gave above for result 0 now gets material 0, because a cleared flag
    // keeps the terrain from being asked. This is how a discard cube silences the terrain.
    results[2] = nullptr;
    TileTerrain_GetMaterials(world, results, points, 3, flags);
    EXPECT_EQ(results[2], &below) << "a cleared flag without an answer: the default material";
    QMaterial* viaWorld = nullptr;
    World_GetMaterials(world, &viaWorld, &p, 1, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
    EXPECT_EQ(viaWorld, &above);
}

// --- DiscardTerrain ------------------------------------------------------------------

TEST_F(TileCollisionTest, DiscardTerrainCutsOneGridCube) {
    const double edge = 2097152.0;   // 2^21 at level 10
    // The cube is found by rounding down to the grid, also below zero: y = -edge + 5 belongs to
    // the cube from -edge to 0, and z = 17 to the one from 0 to edge.
    Vec3d at{3.0 * edge + 100.0, -edge + 5.0, 17.0};
    DiscardTerrain* d = reinterpret_cast<DiscardTerrain*>(DiscardTerrain_Create(level, &at, 10));
    EXPECT_DOUBLE_EQ(d->boxMin.x, 3.0 * edge);
    EXPECT_DOUBLE_EQ(d->boxMax.x, 4.0 * edge);
    EXPECT_DOUBLE_EQ(d->boxMin.y, -edge);
    EXPECT_DOUBLE_EQ(d->boxMin.z, 0.0);
    // Copies are kept because the update event below may write the box again.
    const Vec3d boxMin = d->boxMin, boxMax = d->boxMax;
    // The box is open at its minimum faces and closed at its maximum faces, so a point on the face
    // between two neighbouring cubes belongs to exactly one of them.
    struct Case {
        const char* what;
        Vec3d p;
        bool inside;
    } cases[] = {
        {"on the minimum face", {3.0 * edge, -edge / 2, edge / 2}, false},
        {"on the maximum face", {4.0 * edge, -edge / 2, edge / 2}, true},
        {"inside", {3.5 * edge, -edge / 2, edge / 2}, true},
        {"outside", {4.0 * edge + 1, -edge / 2, edge / 2}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiscardTerrain_Contains(d, &c.p), c.inside) << c.what;
        MaterialQuery query{&c.p, 1, nullptr, {}, WORLDQUERY_NO_TAG, nullptr, 0};
        // The flag starts at 1, and the event clears it only for a point inside the cube. Outside
        // it must stay 1, or the terrain would lose its say there.
        query.final[0] = 1;
        Task_SendEvent(&d->model.base.obj.task, QTASK_EVENT_GETMATERIAL, &query);
        EXPECT_EQ(query.final[0], c.inside ? 0 : 1) << c.what;
    }
    // Each coordinate is one unit short of the maximum face, so snapping to the grid again has to
    // yield the very same box.
    d->model.base.obj.position = {4.0 * edge - 1.0, -1.0, edge - 1.0};
    Task_SendEvent(&d->model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_TRUE(Vec3d_Equal(d->boxMin, boxMin) && Vec3d_Equal(d->boxMax, boxMax)) << "moved within its cube";
    CameraTargetRecord target{};
    Task_SendEvent(&d->model.base.obj.task, QTASK_EVENT_GETCAMERATARGET, &target);
    EXPECT_FLOAT_EQ(target.radius, float(edge / 2));
    // Reset first, so the value 1 can only come from the event sent next.
    DiscardTerrain_Changed = 0;
    Task_SendEvent(&d->model.base.obj.task, QTASK_EVENT_ENTERIMMEDIATELY, nullptr);
    EXPECT_EQ(DiscardTerrain_Changed, 1);
    Task_Delete(&d->model.base.obj.task);
}

// --- DiscardTerrainArea over the tile terrain ---------------------------------------

// A flat ground in the always-tested list: every vertical trace that reaches
// z = h + 1000 hits it; the tile terrain under it decides the material.
int tilecollide_groundTraces;
// Answers a batch of vertical segments. A segment hits only if it starts at or above the ground
// and ends at or below it; on a miss the result is left untouched. The counter also includes
// misses, so it tells how many probes were sent.
void TileCollide_GroundNextZ(QTask*, void* data) {
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    const double ground = TILECOLLIDE_H + 1000.0;
    for (int32_t i = 0; i < q->count; i++) {
        tilecollide_groundTraces++;
        if (q->starts[i].z >= ground && q->ends[i].z <= ground) {
            q->results[i].hit = 1;
            q->results[i].point = {q->starts[i].x, q->starts[i].y, ground};
            q->results[i].distance = q->starts[i].z - ground;
        }
    }
}

TEST_F(TileCollisionTest, AreaFillProbesTheCubeAndCutsIt) {
    // A plain QTask type with one handler is enough to stand in for ground. The test owns the
    // type, the task and the list, and takes them down in reverse order of use at the end.
    const uint16_t groundType = TaskType_Create(0, int32_t(sizeof(QTask)), "TileCollideGround", QTask_GetTypeID());
    TaskType_SetHandler(groundType, QTASK_EVENT_GETNEXTZ, TileCollide_GroundNextZ);
    QTask* ground = Task_Create(groundType, nullptr, nullptr);
    world->alwaysTested = QTaskList_New(4);
    QTaskList_Add(world->alwaysTested, ground);
    above.value2 = 1.0f;   // the terrain's upper side discards; there the plane is below the ground
    DiscardTerrainArea* a =
        reinterpret_cast<DiscardTerrainArea*>(Task_Create(DiscardTerrainArea_GetTypeID(), level, nullptr));
    // Level 12 cells have an edge of 2^19, so x = H - 600000 lies in the cell from H - 1048576 to
    // H - 524288. The terrain plane there is at most H - 262144, well under the ground at H +
    // 1000, so each ground point is on the upper side.
    a->position = {TILECOLLIDE_H - 600000.0, TILECOLLIDE_H + 5000.0, TILECOLLIDE_H + 1000.0};
    a->level = 12;
    // With level and maxLevel equal there is no finer level to go to, so the filled cell has to
    // come out as a single cube.
    a->maxLevel = 12;
    a->createCubes = 1;
    tilecollide_groundTraces = 0;
    Update(&a->task);
    EXPECT_DOUBLE_EQ(a->cellMax.x - a->cellMin.x, 524288.0) << "level 12: edge 2^19";
    // The edge of 524288 divided by 4096 gives 128 probes along each axis.
    EXPECT_EQ(tilecollide_groundTraces, 128 * 128) << "one probe every 4096 units";
    QTask* child = Task_GetFirstChild(&a->task);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Task_GetNextSibling(child), nullptr);
    const Vec3d inside{a->cellMin.x + 1000.0, a->cellMin.y + 1000.0, TILECOLLIDE_H + 2000.0};
    // The terrain alone would still answer above here, which shows that the default material found
    // next comes from the cube and not from the plane.
    EXPECT_EQ(Side(inside), 1);
    QMaterial* m = nullptr;
    World_GetMaterials(world, &m, &inside, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(m, &below) << "inside the cut cube the terrain's answer is suppressed";
    Task_Delete(&a->task);
    QTaskList_Delete(world->alwaysTested);
    world->alwaysTested = nullptr;
    Task_Delete(ground);
    // The id is copied because the call takes a pointer it can clear, and groundType is const. The
    // type goes last, after its only task.
    uint16_t type = groundType;
    TaskType_DeleteAndClear(&type);
}

}  // namespace
