// Tile terrain collision: descent, the leaf decision and the edit state.
#include "environment/tileterraincollision.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "environment/heightmap.h"
#include "environment/tileterrain.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"

// ---------------------------------------------------------------------------
// Edit state

static TileTerrainEditState tileterrain_edit;
// There is one saved slot, so a second save overwrites the first, and a restore before any save
// brings back the zeroed state.
static TileTerrainEditState tileterrain_savedEdit;
static int32_t tileterrain_status;

void TileTerrain_ResetEditState() { tileterrain_edit = TileTerrainEditState{}; }
void TileTerrain_SaveEditState() { tileterrain_savedEdit = tileterrain_edit; }
void TileTerrain_RestoreEditState() { tileterrain_edit = tileterrain_savedEdit; }
// The caller gets the live state, so a change to activeHeight affects the next
// TileTerrain_SideAtPoint.
TileTerrainEditState* TileTerrain_GetEditState() { return &tileterrain_edit; }

/*
TileTerrain_ClearEditState: every query starts without an active height tile;
a new world also starts with its texture-slot table cleared (the first word
of each working record).
*/
void TileTerrain_ClearEditState(CubeWorld* world) {
    TileTerrain_ResetEditState();
    if (world != nullptr && world->tileTerrainBlocks[0] != nullptr) {
        uint32_t* records = static_cast<uint32_t*>(world->tileTerrainBlocks[0]);
        for (int32_t i = 0; i < TILETERRAIN_WORK_RECORDS; i++) {
            // A record is four 32-bit words; the other three keep their contents.
            records[i * 4] = 0;
        }
    }
}

void TileTerrain_ClearStatus(CubeWorld*) { tileterrain_status = 0; }
int32_t TileTerrain_GetStatus() { return tileterrain_status; }

// ---------------------------------------------------------------------------
// Descent

// Floor, then the origin offset; held within 32 bits (the root cube) so a
// wild coordinate cannot overflow the conversion.
static int32_t TileTerrain_IntegerAxis(double v, int32_t offset) {
    // Only a NaN differs from itself. It must be caught here, because fmin would return its other
    // operand and send the point to the upper bound.
    if (!(v == v)) {
        v = 0.0;
    }
    // Flooring puts -0.5 in unit -1, where truncation would give 0. The clamp is wider than 32
    // bits so that the offset can still bring a value back into range: 3e9 with an offset of -2e9
    // gives 1e9.
    const double f = std::floor(std::fmax(-4294967296.0, std::fmin(4294967296.0, v)));
    int64_t i = static_cast<int64_t>(f) + offset;
    if (i < INT32_MIN) i = INT32_MIN;
    if (i > INT32_MAX) i = INT32_MAX;
    return static_cast<int32_t>(i);
}

static int32_t TileTerrain_Unflipped(const CubeWorld* world, const Vec3d* point, int axis) {
    const double v[3] = {point->x, point->y, point->z};
    return TileTerrain_IntegerAxis(v[axis], world != nullptr ? world->originOffset[axis] : 0);
}

void TileTerrain_IntegerPoint(const CubeWorld* world, const Vec3d* point, int32_t out[3]) {
    for (int a = 0; a < 3; a++) {
        // Descent reads bits 30 down to 15. After the flip -1 becomes 0xBFFFFFFF, with bit 30
        // clear, and 0 becomes 0x40000000, with bit 30 set, so bit order matches spatial order
        // across zero.
        out[a] = int32_t(uint32_t(TileTerrain_Unflipped(world, point, a)) ^ 0x40000000u);
    }
}

void TileTerrain_StartCursor(CubeWorld* world, TileTerrainCursor* cursor) {
    cursor->halfSize = 1 << TILETERRAIN_ROOT_DEPTH;
    cursor->depth = TILETERRAIN_ROOT_DEPTH;
    cursor->orientation = 0;
    cursor->x = cursor->y = cursor->z = 0;
    cursor->world = world;
    const TileTerrain* t = world != nullptr ? world->tileTerrain : nullptr;
    // A null node makes the descent return 0 levels and the side test return 0, so callers need no
    // check of their own.
    cursor->node = t != nullptr && t->nodeCount > TILETERRAIN_ROOT_NODE ? &t->nodes[TILETERRAIN_ROOT_NODE] : nullptr;
}

int32_t TileTerrain_DescendInteger(const int32_t point[3], TileTerrainCursor* cursor, int32_t limit) {
    const TileTerrain* t = cursor->world != nullptr ? cursor->world->tileTerrain : nullptr;
    if (t == nullptr || cursor->node == nullptr) {
        return 0;
    }
    int32_t levels = 0;
    // Each level lowers the depth by one, from 30 at the root to 14, so a cursor that has already
    // descended has fewer levels left whatever the limit.
    while (levels < limit && cursor->depth > TILETERRAIN_DEEPEST) {
        const int32_t d = cursor->depth;
        const int32_t xb = (point[0] >> d) & 1, yb = (point[1] >> d) & 1, zb = (point[2] >> d) & 1;
        // The bits name a child in space, while the mask, children and orientations of a node are
        // indexed by stored slot. The accumulated orientation translates between them, as a shared
        // node can appear turned differently in each place.
        const int32_t stored = TileTerrain_StoredChild(cursor->orientation, xb, yb, zb);
        const TileTerrainNode* node = cursor->node;
        // With no child here the cursor stays on the last cell that exists, and the caller looks
        // for a leaf there.
        if (!(node->childMask & (1 << stored))) {
            break;
        }
        // Child indices and codes were checked against the node file when it was built.
        cursor->orientation = TileTerrain_ComposeOrientation(cursor->orientation, node->orientation[stored]);
        // The local node still points to the parent, so the child index and the orientation
        // composed above come from the same node.
        cursor->node = &t->nodes[node->children[stored]];
        cursor->depth = d - 1;
        cursor->halfSize >>= 1;
        // The mask clears every bit below the full edge of the new cell. After the first step the
        // half size is 2^29, so the low 30 bits go and 0x40000005 gives the corner 0x40000000.
        const uint32_t mask = ~((uint32_t(cursor->halfSize) << 1) - 1u);
        cursor->x = int32_t(uint32_t(point[0]) & mask);
        cursor->y = int32_t(uint32_t(point[1]) & mask);
        cursor->z = int32_t(uint32_t(point[2]) & mask);
        levels++;
    }
    return levels;
}

int32_t TileTerrain_Descend(CubeWorld* world, const Vec3d* point, TileTerrainCursor* cursor, int32_t limit) {
    int32_t p[3];
    TileTerrain_IntegerPoint(world, point, p);
    return TileTerrain_DescendInteger(p, cursor, limit);
}

int32_t TileTerrain_CommonLevels(const int32_t lo[3], const int32_t hi[3]) {
    uint32_t differ = 0;
    for (int a = 0; a < 3; a++) {
        // A set bit means the two corners part at that bit on at least one axis; the highest such
        // bit over all axes limits the shared path.
        differ |= uint32_t(lo[a]) ^ uint32_t(hi[a]);
    }
    int32_t highest = -1;
    for (int b = 31; b >= 0; b--) {
        if (differ & (1u << b)) {
            highest = b;
            break;
        }
    }
    // Bit 31 is not a descent level, and a difference in bit 30 already separates the corners at
    // the root's children.
    if (highest > 30) {
        return 0;
    }
    // If bit 20 is the highest difference, bits 30 to 21 agree and 10 levels are shared. Below bit
    // 14 the formula would pass the maximum of 16, and equal points leave highest at -1, so both
    // cases take the maximum.
    return highest > 13 ? TILETERRAIN_ROOT_DEPTH - highest : TILETERRAIN_MAX_LEVELS;
}

// ---------------------------------------------------------------------------
// Leaf decision

static Vec3d Sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
static Vec3d AddScaled(const Vec3d& a, const Vec3d& d, double t) { return {a.x + d.x * t, a.y + d.y * t, a.z + d.z * t}; }
static double Dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The height tile's value at (x, y) in world units (bilinear, clamped to the tile).
static double TileTerrain_HeightAt(int32_t record, double x, double y) {
    const TileRenderRecord* r = HeightMap_GetRenderRecord(record - 1);
    // Zero leaves the vertex where the cell put it. The accepted codes 0 to 5 give sides of 8 to
    // 256 cells.
    if (r == nullptr || r->tile == nullptr || r->sideCode < 0 || r->sideCode > 5) {
        return 0.0;
    }
    const int32_t side = 8 << r->sideCode;
    double u = (x - r->minX) * r->scale;
    double v = (y - r->minY) * r->scale;
    u = std::fmax(0.0, std::fmin(double(side), u == u ? u : 0.0));
    v = std::fmax(0.0, std::fmin(double(side), v == v ? v : 0.0));
    // At the far edge the index is held one cell back and the fraction becomes 1. With side 8 and
    // u = 8, iu is 7 and fu is 1, so iu + 1 reads the last of the 9 samples in the row.
    const int32_t iu = std::min(int32_t(u), side - 1), iv = std::min(int32_t(v), side - 1);
    const double fu = u - iu, fv = v - iv;
    const int32_t row = side + 1;
    auto at = [&](int32_t a, int32_t b) { return double(int8_t(r->tile[b * row + a])); };
    const double h = at(iu, iv) * (1 - fu) * (1 - fv) + at(iu + 1, iv) * fu * (1 - fv) + at(iu, iv + 1) * (1 - fu) * fv +
                     at(iu + 1, iv + 1) * fu * fv;
    // A sample of 64 means no displacement, and each step is 256 units: 65 raises the vertex by
    // 256 and 0 lowers it by 16384.
    return (h - 64.0) * 256.0;
}

// The point of triangle (a, b, c) closest to p.
static Vec3d TileTerrain_ClosestOnTriangle(const Vec3d& p, const Vec3d& a, const Vec3d& b, const Vec3d& c) {
    const Vec3d ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    // Corners and edges are tried before the interior, and each return relies on the earlier tests
    // having failed.
    if (d1 <= 0 && d2 <= 0) return a;
    const Vec3d bp = Sub(p, b);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    // vc, vb and va are the unscaled weights of corners c, b and a. One that is not positive puts
    // the projection of p on or beyond the opposite edge.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        return AddScaled(a, ab, d1 / (d1 - d3));
    }
    const Vec3d cp = Sub(p, c);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        return AddScaled(a, ac, d2 / (d2 - d6));
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        return AddScaled(b, Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    const double denom = va + vb + vc;
    // The negated test also catches a NaN.
    if (!(denom > 0)) {
        return a;   // a degenerate triangle: its first corner stands for it
    }
    return AddScaled(AddScaled(a, ab, vb / denom), ac, vc / denom);
}

/*
TileTerrain_SideAtPoint: the nearest triangle of the leaf cell decides. Its
normal is (p2 - p0) x (p1 - p0); a mirrored cell reverses the winding, which
the sign s = -1 puts right.
*/
int32_t TileTerrain_SideAtPoint(const TileTerrainCursor* start, const Vec3d* point, int32_t levels) {
    // The descent works on a copy, so a batch can start every point from the same cursor.
    TileTerrainCursor cursor = *start;
    int32_t p[3];
    TileTerrain_IntegerPoint(cursor.world, point, p);
    TileTerrain_DescendInteger(p, &cursor, TILETERRAIN_MAX_LEVELS - levels);
    if (cursor.node == nullptr || cursor.node->leaf == nullptr) {
        return 0;
    }
    const void* cell = cursor.node->leaf;
    const int32_t triangles = TileTerrainCell_TriangleCount(cell);
    if (triangles <= 0) {
        return 0;
    }
    // Held in 64 bits because 2 * h reaches 2^31 for a root-sized cell.
    const int64_t h = cursor.halfSize;
    const CubeWorld* world = cursor.world;
    Vec3d centre;
    double* c[3] = {&centre.x, &centre.y, &centre.z};
    for (int a = 0; a < 3; a++) {
        // The cursor's own corner has bit 30 flipped, so the centre is rebuilt from the unflipped
        // coordinate. With h = 16384, offset 0 and raw = 40000, the low edge is 32768 and the
        // centre 49152.
        const int64_t raw = TileTerrain_Unflipped(world, point, a);
        *c[a] = double((raw & ~(2 * h - 1)) - world->originOffset[a] + h);
    }
    const int32_t active = tileterrain_edit.activeHeight;
    const int32_t vertices = TileTerrainCell_VertexCount(cell);
    // An index past the vertex count falls back to vertex 0, which keeps the read inside the cell.
    auto vertex = [&](int32_t index) {
        double x, y, z;
        TileTerrain_DecodeVertex(TileTerrainCell_Vertex(cell, index < vertices ? index : 0), double(h), &x, &y, &z);
        TileTerrain_OrientVertexD(cursor.orientation, &x, &y);
        Vec3d v = {centre.x + x, centre.y + y, centre.z + z};
        if (active != 0) {
            // The height is sampled after orienting and centring, since the tile is addressed by
            // world x and y.
            v.z += TileTerrain_HeightAt(active, v.x, v.y);
        }
        return v;
    };
    // This is a squared distance, so a triangle 2^31 units away or farther is not taken; the
    // normal then stays zero and the side is 0.
    double best = 4611686018427387904.0;   // 2^62
    Vec3d bestNormal{0, 0, 0}, bestPoint = *point;
    for (int32_t t = 0; t < triangles; t++) {
        // The low three bytes are vertex indices, lowest first: 0x00030201 gives p0 = 1, p1 = 2
        // and p2 = 3.
        const uint32_t tri = TileTerrainCell_Triangle(cell, t);
        const Vec3d p0 = vertex(int32_t(tri & 0xFF)), p1 = vertex(int32_t((tri >> 8) & 0xFF)),
                    p2 = vertex(int32_t((tri >> 16) & 0xFF));
        const Vec3d q = TileTerrain_ClosestOnTriangle(*point, p0, p1, p2);
        const Vec3d d = Sub(*point, q);
        const double dist = Dot(d, d);
        // On a tie the earlier triangle in the cell wins.
        if (dist < best) {
            best = dist;
            bestNormal = Vec3d_Cross(Sub(p2, p0), Sub(p1, p0));
            bestPoint = q;
        }
    }
    const double s = (cursor.orientation & 4) ? -1.0 : 1.0;
    // Only the sign counts, so the normal is not normalised. For corners (0,0,0), (1,0,0), (0,1,0)
    // it is (0,0,-1): unmirrored, a point above gives 0 and one below gives 1. A point on the
    // surface also gives 0.
    return Dot(bestNormal, Sub(*point, bestPoint)) * s > 0.0 ? 1 : 0;
}

QMaterial* TileTerrain_MaterialAtPoint(const TileTerrainCursor* cursor, const Vec3d* point, int32_t levels) {
    CubeWorld* world = cursor->world;
    // Entry 0 serves both side 0 and a place with no leaf or triangles.
    return world != nullptr ? world->materials[TileTerrain_SideAtPoint(cursor, point, levels)] : nullptr;
}

QMaterial* TileTerrain_GetMaterial(CubeWorld* world, const Vec3d* point) {
    if (world == nullptr || world->tileTerrain == nullptr) {
        return nullptr;
    }
    // An active height tile left by an edit would displace the vertices of this lookup. The batch
    // version does not reset the state itself.
    TileTerrain_ResetEditState();
    TileTerrainCursor cursor;
    TileTerrain_StartCursor(world, &cursor);
    return TileTerrain_MaterialAtPoint(&cursor, point, 0);
}

/*
TileTerrain_GetMaterials: one descent with the box of all points (widened by
2 units across and as a vertical trace is) to the deepest cell they share,
then each point continues from there.
*/
void TileTerrain_GetMaterials(CubeWorld* world, QMaterial** results, const Vec3d* points, int32_t count,
                              const uint8_t* finalFlags) {
    if (world == nullptr || world->tileTerrain == nullptr || count <= 0) {
        return;
    }
    Vec3d lo = points[0], hi = points[0];
    for (int32_t i = 1; i < count; i++) {
        lo = {std::fmin(lo.x, points[i].x), std::fmin(lo.y, points[i].y), std::fmin(lo.z, points[i].z)};
        hi = {std::fmax(hi.x, points[i].x), std::fmax(hi.y, points[i].y), std::fmax(hi.z, points[i].z)};
    }
    // The box is at least 32774 units tall, more than the 32768 edge of the deepest cell, so
    // unless clamping intervenes the shared descent stops before the last level.
    lo = {lo.x - 2.0, lo.y - 2.0, lo.z - 16387.0};
    hi = {hi.x + 2.0, hi.y + 2.0, hi.z + 16387.0};
    int32_t ilo[3], ihi[3];
    TileTerrain_IntegerPoint(world, &lo, ilo);
    TileTerrain_IntegerPoint(world, &hi, ihi);
    TileTerrainCursor cursor;
    TileTerrain_StartCursor(world, &cursor);
    // Any point in the box could lead the way, as the shared bits are the same for all. The count
    // actually descended is passed on, because a missing child can end the path before the limit.
    const int32_t levels = TileTerrain_DescendInteger(ilo, &cursor, TileTerrain_CommonLevels(ilo, ihi));
    for (int32_t i = 0; i < count; i++) {
        // Without a flag array every point counts as flagged.
        if (finalFlags == nullptr || finalFlags[i]) {
            if (results[i] == nullptr || results[i]->value2 == 0.0f) {
                results[i] = TileTerrain_MaterialAtPoint(&cursor, &points[i], levels);
            }
        } else if (results[i] == nullptr) {
            results[i] = world->materials[0];
        }
    }
}
