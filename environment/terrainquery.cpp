// Height-field terrain queries: the point query (height, normal, material and
// light under a point), the GetNextZ and TraceLines answers the world asks
// through its always-tested list, and the height sampler of the water code.
#include <algorithm>
#include <bit>
#include <cmath>

#include "environment/discard.h"
#include "environment/terrain.h"
#include "script/debugconsole.h"
#include "world/worldquery.h"

namespace {

// The map of geometry g holds the world point strictly inside its inner rectangle (TerrainMap_InnerContains).
inline bool TerrainQuery_Inner(const TerrainMapGeometry& g, double x, double y) {
    if (g.n <= 0 || g.m <= 0 || g.cx == 0.0 || g.cy == 0.0) {
        return false;
    }
    double u, v;
    TerrainMap_GridCoords(g, x, y, &u, &v);
    return u > 0 && u < g.n - 1 && v > 0 && v < g.m - 1;
}

/*
TerrainQuery_ChooseMap: from the last map down to the second, the first
whose inner rectangle holds the world point; the first map otherwise (also
outside it, where the clamped edge continues outwards). `geometries` are the
maps' geometries when the caller took them already (NULL: taken here).
*/
int TerrainQuery_ChooseMap(TerrainMap* const* maps, const TerrainMapGeometry* geometries, int count, double x,
                           double y) {
    for (int k = count - 1; k >= 1; k--) {
        if (maps[k]->heights != nullptr &&
            TerrainQuery_Inner(geometries != nullptr ? geometries[k] : TerrainMap_GetGeometry(maps[k]), x, y)) {
            return k;
        }
    }
    return 0;
}

// A map's cell under a world point: clamped grid position, corners and fractions.
struct TerrainCell {
    int32_t i0, j0, i1, j1;
    double fu, fv;
};

TerrainCell TerrainQuery_Cell(const TerrainMapGeometry& g, double x, double y) {
    double u, v;
    TerrainMap_GridCoords(g, x, y, &u, &v);
    // NaN and far points are held on the map: the clamped edge continues outwards.
    u = std::isnan(u) ? 0.0 : std::clamp(u, 0.0, double(g.n - 1));
    v = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, double(g.m - 1));
    TerrainCell c;
    c.i0 = int32_t(u);
    c.j0 = int32_t(v);
    c.i1 = std::min(c.i0 + 1, g.n - 1);
    c.j1 = std::min(c.j0 + 1, g.m - 1);
    c.fu = u - c.i0;
    c.fv = v - c.j0;
    return c;
}

// Height in the cell's triangle under the point, with the slopes along x and y.
float TerrainQuery_Height(const TerrainMap* map, const TerrainMapGeometry& g, const TerrainCell& c, double* dx,
                          double* dy) {
    const float* h = map->heights;
    double h00 = h[c.j0 * g.n + c.i0], h10 = h[c.j0 * g.n + c.i1];
    double h01 = h[c.j1 * g.n + c.i0], h11 = h[c.j1 * g.n + c.i1];
    // The cell is split along the diagonal from (i1, j0) to (i0, j1); a point on it is in the lower triangle.
    if (1.0 - c.fu >= c.fv) {
        *dx = (h10 - h00) / g.cx;
        *dy = (h01 - h00) / g.cy;
        return float(h00 + (h10 - h00) * c.fu + (h01 - h00) * c.fv);
    }
    *dx = (h11 - h01) / g.cx;
    *dy = (h11 - h10) / g.cy;
    return float(h11 + (h10 - h11) * (1.0 - c.fv) + (h01 - h11) * (1.0 - c.fu));
}

/*
TerrainQuery_Material: one odd corner among four owns the point only within
half a cell of it (|du| + |dv| < 0.5); otherwise the three others do; mixed
corners give the nearest corner's material.
*/
uint8_t TerrainQuery_Material(const TerrainMap* map, const TerrainCell& c, int32_t n) {
    const uint8_t* mat = map->materials;
    uint8_t L = mat[c.j0 * n + c.i0], M = mat[c.j0 * n + c.i1];
    uint8_t B = mat[c.j1 * n + c.i0], N = mat[c.j1 * n + c.i1];
    if (L == M && M == B && B == N) {
        return L;
    }
    if (L == M && M == B) {
        return c.fu + c.fv > 1.5 ? N : L;
    }
    if (M == B && B == N) {
        return c.fu + c.fv < 0.5 ? L : M;
    }
    if (L == B && B == N) {
        return (1.0 - c.fu) + c.fv < 0.5 ? M : L;
    }
    if (L == M && M == N) {
        return c.fu + (1.0 - c.fv) < 0.5 ? B : L;
    }
    int32_t i = c.i0 + int32_t(c.fu + 0.5), j = c.j0 + int32_t(c.fv + 0.5);
    return mat[std::min(j, c.j1) * n + std::min(i, c.i1)];
}

/*
TerrainQuery_Light: the nearest corner's lightmap colour, (R + G + B) / 3
scaled to 0..2. Read from the grid itself, so a dedicated server without
textures gives the same light as a drawing client.
*/
float TerrainQuery_Light(const TerrainMap* map, const TerrainCell& c, int32_t n) {
    int32_t i = std::min(c.i0 + int32_t(c.fu + 0.5), c.i1), j = std::min(c.j0 + int32_t(c.fv + 0.5), c.j1);
    if (map->lightmap == nullptr) {
        DebugConsole_Printf("\nlight at(%d,%d):no lightmap found", i, j);
        return 0.0f;
    }
    uint32_t colour = map->lightmap[j * n + i];
    int32_t sum = int32_t((colour >> 16) & 0xFF) + int32_t((colour >> 8) & 0xFF) + int32_t(colour & 0xFF);
    return float(sum / 3) * 2.0f / 255.0f;
}

// A terrain's game materials as a batch of answers asks them: the last material number's answer
// is kept, since the terrain's material children do not change while it answers.
struct TerrainMaterialCache {
    const Terrain* terrain;
    int number = -1;
    QMaterial* material = nullptr;
    QMaterial* Get(int materialNumber) {
        if (materialNumber != number) {
            material = Terrain_GetGameMaterial(terrain, materialNumber);
            number = materialNumber;
        }
        return material;
    }
};

}  // namespace

/*
TerrainQuery_Maps: the point query over a list of maps, the point in world
coordinates; 0 when no map answers. `geometries` are the maps' geometries
when the caller took them already for a batch (NULL: taken here).
*/
static int TerrainQuery_Maps(TerrainMap* const* maps, const TerrainMapGeometry* geometries, int count, double x,
                             double y, TerrainPoint* out, float* light) {
    if (count <= 0) {
        return 0;
    }
    int k = TerrainQuery_ChooseMap(maps, geometries, count, x, y);
    const TerrainMap* map = maps[k];
    TerrainMapGeometry g = geometries != nullptr ? geometries[k] : TerrainMap_GetGeometry(map);
    if (map->heights == nullptr || g.n <= 0 || g.m <= 0 || g.cx == 0.0 || g.cy == 0.0) {
        return 0;
    }
    TerrainCell c = TerrainQuery_Cell(g, x, y);
    double dx, dy;
    out->height = TerrainQuery_Height(map, g, c, &dx, &dy);
    double length = std::sqrt(dx * dx + dy * dy + 1.0);
    out->normal = Vec3{float(-dx / length), float(-dy / length), float(1.0 / length)};
    out->material = map->materials != nullptr ? TerrainQuery_Material(map, c, g.n) : 0;
    out->map = k;
    *light = TerrainQuery_Light(map, c, g.n);
    return 1;
}

int Terrain_QueryPoint(float x, float y, TerrainPoint* out) {
    const Terrain* t = Terrain_State.current;
    if (t == nullptr) {
        return 0;
    }
    return TerrainQuery_Maps(Terrain_State.maps, nullptr, Terrain_State.mapsCollected, double(x) + t->position.x,
                             double(y) + t->position.y, out, &Terrain_State.light);
}

double Terrain_SampleHeight(double x, double y) {
    const Terrain* t = Terrain_State.current;
    if (t == nullptr) {
        return 0.0;
    }
    TerrainPoint p;
    float light;
    if (!TerrainQuery_Maps(Terrain_State.maps, nullptr, Terrain_State.mapsCollected, x, y, &p, &light)) {
        return t->position.z;
    }
    return double(p.height) + t->position.z;
}

/*
Terrain_GetNextZHandler: the ground under each segment's start, taken when
it lies within the segment's height range, outside the terrain's discard
areas and strictly nearer than a stored hit. The query runs over the asking
terrain's own maps, so a second terrain never answers with the first one's.
*/
void Terrain_GetNextZHandler(QTask* task, void* data) {
    Terrain* t = reinterpret_cast<Terrain*>(task);
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    int count = Terrain_GetMaps(t, maps, TERRAIN_MAX_MAPS, 0);
    TerrainMapGeometry geometries[TERRAIN_MAX_MAPS];
    for (int k = 0; k < count; k++) {
        geometries[k] = TerrainMap_GetGeometry(maps[k]);
    }
    const Vec3d T = t->position;
    TerrainMaterialCache materials{t};
    for (int i = 0; i < q->count; i++) {
        const Vec3d& S = q->starts[i];
        const Vec3d& E = q->ends[i];
        TraceResult& R = q->results[i];
        TerrainPoint p;
        if (!TerrainQuery_Maps(maps, geometries, count, S.x, S.y, &p, &Terrain_State.light)) {
            continue;
        }
        double g = double(p.height) + T.z;
        if (g < std::min(S.z, E.z) || g > std::max(S.z, E.z)) {
            continue;
        }
        if (DiscardArea_ContainsPoint(task, float(S.x - T.x), float(S.y - T.y))) {
            continue;
        }
        double distance = std::fabs(S.z - g);
        if (R.hit && !(distance < R.distance)) {
            continue;
        }
        R.hit = 1;
        R.object = task;
        R.point = Vec3d{S.x, S.y, g};
        R.distance = distance;
        R.localPoint = Vec3{float(S.x - T.x), float(S.y - T.y), float(g - T.z)};
        R.localNormal = p.normal;
        R.normal = p.normal;
        R.light = Terrain_State.light;
        R.backMaterial = materials.Get(p.material);
        R.frontMaterial = nullptr;
        R.nearTie = 0;
    }
}

/*
TerrainQuery_InTriangle: the point (in the triangle's plane) lies in the
triangle or on its edges. Neighbouring triangles share their edges, so a
segment through an edge or a cell's diagonal hits one of them; a strict
test would let it pass between both.
*/
static bool TerrainQuery_InTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
    const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double n[3] = {std::fabs(e1[1] * e2[2] - e1[2] * e2[1]), std::fabs(e1[2] * e2[0] - e1[0] * e2[2]),
                         std::fabs(e1[0] * e2[1] - e1[1] * e2[0])};
    // Drop the axis the normal leans on most.
    const int drop = n[0] >= n[1] && n[0] >= n[2] ? 0 : (n[1] >= n[2] ? 1 : 2);
    const int i = drop == 0 ? 1 : 0, j = drop == 2 ? 1 : 2;
    const double pv[3] = {double(p.x) - a.x, double(p.y) - a.y, double(p.z) - a.z};
    const double det = e1[i] * e2[j] - e1[j] * e2[i];
    if (det == 0.0) {
        return false;
    }
    const double u = (pv[i] * e2[j] - pv[j] * e2[i]) / det;
    const double v = (e1[i] * pv[j] - e1[j] * pv[i]) / det;
    return u >= 0.0 && v >= 0.0 && u + v <= 1.0;
}

int Terrain_IntersectTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p0, const Vec3& p1,
                              Vec3* hit) {
    Vec3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
    Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 0.0f) {
        n = Vec3{n.x / length, n.y / length, n.z / length};
    }
    Vec3 d{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    Vec3 rel{p0.x - a.x, p0.y - a.y, p0.z - a.z}, at;
    if (!Plane_IntersectLine(n, d, rel, &at)) {
        return 0;
    }
    Vec3 p{at.x + a.x, at.y + a.y, at.z + a.z};
    const float pv[3] = {p.x, p.y, p.z}, s[3] = {p0.x, p0.y, p0.z}, e[3] = {p1.x, p1.y, p1.z};
    for (int axis = 0; axis < 3; axis++) {
        if (s[axis] == e[axis]) {
            if (pv[axis] != s[axis]) {
                return 0;
            }
        } else if (!(pv[axis] > std::min(s[axis], e[axis]) && pv[axis] < std::max(s[axis], e[axis]))) {
            return 0;
        }
    }
    if (!TerrainQuery_InTriangle(p, a, b, c)) {
        return 0;
    }
    *hit = p;
    return 1;
}

namespace {

// One map's trace of one segment in grid space (x, y in cells, z in world units above the base).
struct TerrainTrace {
    const TerrainMap* map;
    TerrainMapGeometry g;
    QTask* terrain;
    Vec3d terrainPos;
    Vec3 start, end;       // clipped
    int found;
    int exhaustive;        // every cell of the box, none culled
    int pyramid;           // the map's min/max pyramid holds its heights (no edit awaits a rebuild)
    float best;            // squared grid-space distance from the clipped start
    int32_t bestC, bestR;  // the cell of the hit kept
    Vec3 hit;
};

// How far past a cell's square a segment may pass and still have the cell tested: a hit on the
// square's edge or corner is found by every cell sharing it, each rounding it its own way.
constexpr double TERRAINTRACE_EDGE = 0.01;

// The height of sample (i, j), indices held on the grid.
float TerrainTrace_Sample(const TerrainTrace& tr, int32_t i, int32_t j) {
    i = std::clamp(i, 0, tr.g.n - 1);
    j = std::clamp(j, 0, tr.g.m - 1);
    return tr.map->heights[j * tr.g.n + i];
}

/*
TerrainTrace_PassesAbove: the segment cannot meet the cell (columns c..c1,
rows r..r1): the part of it over the cell's square, widened by a hundredth
of a cell, is empty or runs above the cell's highest corner. A hit lies in
one of the cell's triangles, so over its square but for the rounding of the
plane and triangle tests, which the widening and the height margin (a
thousandth of the heights plus 64 units) lie far beyond; a cell the segment
could hit is never left out.
*/
bool TerrainTrace_PassesAbove(const TerrainTrace& tr, int32_t c, int32_t c1, int32_t r, int32_t r1, float highest) {
    const double e = TERRAINTRACE_EDGE;
    const double lo[2] = {c - e, r - e}, hi[2] = {c1 + e, r1 + e};
    const double s[2] = {tr.start.x, tr.start.y};
    const double d[2] = {double(tr.end.x) - tr.start.x, double(tr.end.y) - tr.start.y};
    double t0 = 0.0, t1 = 1.0;
    for (int axis = 0; axis < 2; axis++) {
        if (d[axis] == 0.0) {
            if (s[axis] < lo[axis] || s[axis] > hi[axis]) {
                return true;
            }
            continue;
        }
        double ta = (lo[axis] - s[axis]) / d[axis], tb = (hi[axis] - s[axis]) / d[axis];
        if (ta > tb) {
            std::swap(ta, tb);
        }
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) {
            return true;
        }
    }
    const double dz = double(tr.end.z) - tr.start.z;
    const double lowest = std::min(tr.start.z + dz * t0, tr.start.z + dz * t1);
    const double margin = 64.0 + 0.001 * (std::fabs(highest) + std::fabs(tr.start.z) + std::fabs(tr.end.z));
    return lowest > double(highest) + margin;
}

/*
TerrainTrace_Cell: the cell's two triangles, split along the diagonal whose
ends differ less in height, unless the segment passes above the whole cell.
Both are tested, since a segment may cross the second nearer than the
first; a hit counts when it is nearer than this map's best (or as near and
in an earlier cell in row order) and outside the discard areas.
*/
void TerrainTrace_Cell(TerrainTrace& tr, int32_t c, int32_t r) {
    int32_t c1 = std::min(c + 1, tr.g.n - 1), r1 = std::min(r + 1, tr.g.m - 1);
    c = std::min(c, tr.g.n - 1);
    r = std::min(r, tr.g.m - 1);
    Vec3 v00{float(c), float(r), TerrainTrace_Sample(tr, c, r)};
    Vec3 v10{float(c1), float(r), TerrainTrace_Sample(tr, c1, r)};
    Vec3 v01{float(c), float(r1), TerrainTrace_Sample(tr, c, r1)};
    Vec3 v11{float(c1), float(r1), TerrainTrace_Sample(tr, c1, r1)};
    if (!tr.exhaustive && TerrainTrace_PassesAbove(tr, c, c1, r, r1, std::max(std::max(v00.z, v10.z), std::max(v01.z, v11.z)))) {
        return;
    }
    Vec3 tri[2][3];
    if (std::fabs(v00.z - v11.z) <= std::fabs(v10.z - v01.z)) {
        tri[0][0] = v00, tri[0][1] = v10, tri[0][2] = v11;
        tri[1][0] = v00, tri[1][1] = v11, tri[1][2] = v01;
    } else {
        tri[0][0] = v00, tri[0][1] = v10, tri[0][2] = v01;
        tri[1][0] = v01, tri[1][1] = v10, tri[1][2] = v11;
    }
    for (const auto& t : tri) {
        Vec3 p;
        if (!Terrain_IntersectTriangle(t[0], t[1], t[2], tr.start, tr.end, &p)) {
            continue;
        }
        float dx = p.x - tr.start.x, dy = p.y - tr.start.y, dz = p.z - tr.start.z;
        float d = dx * dx + dy * dy + dz * dz;
        // Hits at one distance: the first cell in row order keeps it (the first triangle within a cell), so
        // that the walk answers as TerrainTrace_Box, whichever order it meets the cells in.
        if (tr.found && !(d < tr.best) && !(d == tr.best && (r < tr.bestR || (r == tr.bestR && c < tr.bestC)))) {
            continue;
        }
        double wx = (double(p.x) + 0.5) * tr.g.cx + tr.g.x - tr.g.w / 2;
        double wy = (double(p.y) + 0.5) * tr.g.cy + tr.g.y - tr.g.h / 2;
        if (DiscardArea_ContainsPoint(tr.terrain, float(wx - tr.terrainPos.x), float(wy - tr.terrainPos.y))) {
            continue;
        }
        tr.found = 1;
        tr.best = d;
        tr.bestC = c;
        tr.bestR = r;
        tr.hit = p;
    }
}

// Clips the grid-space segment to [0, n - 1] x [0, m - 1]; 0 when it lies wholly outside.
int TerrainTrace_Clip(Vec3* a, Vec3* b, float maxX, float maxY) {
    double t0 = 0.0, t1 = 1.0;
    const double d[2] = {double(b->x) - a->x, double(b->y) - a->y};
    const double p[2] = {a->x, a->y};
    const double hi[2] = {maxX, maxY};
    for (int axis = 0; axis < 2; axis++) {
        if (d[axis] == 0.0) {
            if (p[axis] < 0.0 || p[axis] > hi[axis]) {
                return 0;
            }
            continue;
        }
        double ta = (0.0 - p[axis]) / d[axis], tb = (hi[axis] - p[axis]) / d[axis];
        if (ta > tb) {
            std::swap(ta, tb);
        }
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) {
            return 0;
        }
    }
    Vec3 s = *a, e = *b;
    auto at = [&](double t) {
        return Vec3{float(s.x + (e.x - s.x) * t), float(s.y + (e.y - s.y) * t), float(s.z + (e.z - s.z) * t)};
    };
    *a = t0 > 0.0 ? at(t0) : s;
    *b = t1 < 1.0 ? at(t1) : e;
    a->x = std::clamp(a->x, 0.0f, maxX);
    a->y = std::clamp(a->y, 0.0f, maxY);
    b->x = std::clamp(b->x, 0.0f, maxX);
    b->y = std::clamp(b->y, 0.0f, maxY);
    return 1;
}

/*
TerrainTrace_BlockHighest: the highest height over the cells c0..c1 x r0..r1,
read from the map's min/max pyramid at the finest level where the block spans
at most two cells a side. False when that level does not hold the block: a
coarser level covers only whole groups of cells, so a block reaching into a
ragged last column or row (or past the coarsest level) is left to the cells.
*/
bool TerrainTrace_BlockHighest(const TerrainTrace& tr, int32_t c0, int32_t c1, int32_t r0, int32_t r1, float* out) {
    const TerrainMap* map = tr.map;
    // Cells fewer than 2^k apart lie in one cell or two neighbours at shift k - 1 or k.
    int32_t shift = std::max(0, int32_t(std::bit_width(uint32_t(std::max(c1 - c0, r1 - r0)))) - 1);
    while (((c1 >> shift) - (c0 >> shift)) > 1 || ((r1 >> shift) - (r0 >> shift)) > 1) {
        shift++;
    }
    const int32_t level = map->pyramidLevels - 1 - shift;
    if (level < 0 || map->pyramid[level] == nullptr) {
        return false;
    }
    const int32_t cols = map->pyramidColumns[level], rows = map->pyramidRows[level];
    if ((c1 >> shift) >= cols || (r1 >> shift) >= rows) {
        return false;
    }
    const float* cells = map->pyramid[level];
    float highest = -INFINITY;
    for (int32_t j = r0 >> shift; j <= (r1 >> shift); j++) {
        for (int32_t i = c0 >> shift; i <= (c1 >> shift); i++) {
            highest = std::max(highest, cells[2 * (size_t(j) * cols + i) + 1]);
        }
    }
    *out = highest;
    return true;
}

/*
TerrainTrace_SkipRows: how far the walk may jump from row r of the major
axis (walked in direction step) without testing a cell: the far row of the
largest aligned block of 2, 4, .. 16 rows, ending at or before the last row,
over which the segment runs above the highest height the pyramid gives for
the block's cells (with the cell test's margin); r itself when none. A hit at
a parameter whose major coordinate lies in the block lies on that part of the
segment, so no lower than its lowest end, and in one of the block's cells,
so no higher than their highest corner. Each block is asked once: `asked`
keeps, per size, the block last found not clear.
*/
int32_t TerrainTrace_SkipRows(const TerrainTrace& tr, bool rows, int32_t r, int32_t step, int32_t last,
                              int32_t asked[5]) {
    const double a0 = rows ? tr.start.y : tr.start.x, a1 = rows ? tr.end.y : tr.end.x;
    const double b0 = rows ? tr.start.x : tr.start.y, b1 = rows ? tr.end.x : tr.end.y;
    const double da = a1 - a0;
    const int32_t majorCells = rows ? tr.g.m : tr.g.n, minorCells = rows ? tr.g.n : tr.g.m;
    if (da == 0.0 || r < 0 || r >= majorCells) {
        return r;
    }
    for (int32_t shift = 4; shift >= 1; shift--) {
        const int32_t lo = r & ~((1 << shift) - 1), hi = lo + (1 << shift) - 1;
        if (asked[shift] == lo) {
            continue;
        }
        const int32_t far = std::clamp(step > 0 ? std::min(hi, last) : std::max(lo, last), 0, majorCells - 1);
        if (far == r) {
            continue;
        }
        const int32_t rowLo = std::min(r, far), rowHi = std::max(r, far);
        double t0 = (rowLo - a0) / da, t1 = (rowHi + 1 - a0) / da;
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        t0 = std::max(t0, 0.0);
        t1 = std::min(t1, 1.0);
        float highest;
        if (t0 <= t1) {
            const double e = TERRAINTRACE_EDGE;
            const double m0 = b0 + (b1 - b0) * t0, m1 = b0 + (b1 - b0) * t1;
            const int32_t c0 = std::clamp(int32_t(std::floor(std::min(m0, m1) - e)), 0, minorCells - 1);
            const int32_t c1 = std::clamp(int32_t(std::floor(std::max(m0, m1) + e)), 0, minorCells - 1);
            const bool known = rows ? TerrainTrace_BlockHighest(tr, c0, c1, rowLo, rowHi, &highest)
                                    : TerrainTrace_BlockHighest(tr, rowLo, rowHi, c0, c1, &highest);
            const double dz = double(tr.end.z) - tr.start.z;
            const double lowest = std::min(tr.start.z + dz * t0, tr.start.z + dz * t1);
            if (known) {
                const double margin =
                    64.0 + 0.001 * (std::fabs(highest) + std::fabs(tr.start.z) + std::fabs(tr.end.z));
                if (lowest > double(highest) + margin) {
                    return far;
                }
            }
        }
        asked[shift] = lo;
    }
    return r;
}

/*
TerrainTrace_Walk: the cells along the segment's major axis. In each row
(or column) the segment spans from its crossing of the row's lower edge to
that of its upper edge; the columns under that span, both widened by
TERRAINTRACE_EDGE, are tested, whichever way the segment runs, so that a
segment through a corner or along an edge tests every cell that shares it,
as TerrainTrace_Box does. Blocks of rows the segment runs above are jumped
(TerrainTrace_SkipRows). The walk ends two rows past the first hit found:
every later cell lies farther from the start.
*/
void TerrainTrace_Walk(TerrainTrace& tr) {
    const bool rows = std::fabs(tr.end.x - tr.start.x) <= std::fabs(tr.end.y - tr.start.y);
    // Major axis a (walked), minor axis b.
    const float a0 = rows ? tr.start.y : tr.start.x, a1 = rows ? tr.end.y : tr.end.x;
    const float b0 = rows ? tr.start.x : tr.start.y, b1 = rows ? tr.end.x : tr.end.y;
    const int32_t majorLimit = rows ? tr.g.m : tr.g.n, minorLimit = rows ? tr.g.n : tr.g.m;
    const double da = double(a1) - a0;
    const int32_t s = da >= 0.0 ? 1 : -1;
    const double k = da != 0.0 ? (double(b1) - b0) / da : 0.0;
    const double e = TERRAINTRACE_EDGE;
    const int32_t first = std::clamp(int32_t(std::floor(a0 - s * e)), 0, majorLimit - 1);
    const int32_t last = std::clamp(int32_t(std::floor(a1 + s * e)), 0, majorLimit - 1);
    const double bLo = std::min(b0, b1), bHi = std::max(b0, b1);
    int32_t asked[5] = {-1, -1, -1, -1, -1};
    for (int32_t r = first;; r += s) {
        if (tr.pyramid && !tr.found) {
            const int32_t far = TerrainTrace_SkipRows(tr, rows, r, s, last, asked);
            if (far != r) {
                r = far;
                if (r == last) {
                    break;
                }
                continue;
            }
        }
        // The segment's minor coordinates over the widened row, held to its own.
        const double u = b0 + (r - e - double(a0)) * k, v = b0 + (r + 1 + e - double(a0)) * k;
        const double lo = std::max(std::min(u, v), bLo) - e, hi = std::min(std::max(u, v), bHi) + e;
        const int32_t c0 = std::clamp(int32_t(std::floor(lo)), 0, minorLimit - 1);
        const int32_t c1 = std::clamp(int32_t(std::floor(hi)), 0, minorLimit - 1);
        for (int32_t c = c0; c <= c1; c++) {
            if (rows) {
                TerrainTrace_Cell(tr, c, r);
            } else {
                TerrainTrace_Cell(tr, r, c);
            }
        }
        if (r == last) {
            break;
        }
        // A hit found: the rows two past its own lie farther along the segment, so no cell there is nearer.
        if (tr.found && (double(r) - std::floor(rows ? tr.hit.y : tr.hit.x)) * s >= 1.0) {
            break;
        }
    }
}

// The exhaustive answer: every cell whose square, widened by TERRAINTRACE_EDGE, holds part of the
// clipped segment's box, none culled.
void TerrainTrace_Box(TerrainTrace& tr) {
    const double e = TERRAINTRACE_EDGE;
    const int32_t c0 = std::clamp(int32_t(std::floor(std::min(tr.start.x, tr.end.x) - e)), 0, tr.g.n - 1);
    const int32_t c1 = std::clamp(int32_t(std::floor(std::max(tr.start.x, tr.end.x) + e)), 0, tr.g.n - 1);
    const int32_t r0 = std::clamp(int32_t(std::floor(std::min(tr.start.y, tr.end.y) - e)), 0, tr.g.m - 1);
    const int32_t r1 = std::clamp(int32_t(std::floor(std::max(tr.start.y, tr.end.y) + e)), 0, tr.g.m - 1);
    for (int32_t r = r0; r <= r1; r++) {
        for (int32_t c = c0; c <= c1; c++) {
            TerrainTrace_Cell(tr, c, r);
        }
    }
}

// The last map whose inner rectangle holds the point owns it; a point in none is kept.
// The maps' geometries are taken once per batch (TerrainMap_InnerContains with them, strict).
bool TerrainTrace_Owns(TerrainMap* const* maps, const TerrainMapGeometry* geometries, int count, const TerrainMap* map,
                       double x, double y) {
    for (int k = count - 1; k >= 0; k--) {
        if (TerrainQuery_Inner(geometries[k], x, y)) {
            return maps[k] == map;
        }
    }
    return true;
}

}  // namespace

/*
Terrain_TraceLinesHandler: every map traces every segment in its own grid;
its nearest hit is kept when the map owns the point (no later map covers
it) and it is strictly nearer than the stored answer. A hit makes this
terrain current; the point query there gives the normal and material.
*/
void Terrain_TraceLinesHandler(QTask* task, void* data) {
    Terrain* t = reinterpret_cast<Terrain*>(task);
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    int count = Terrain_GetMaps(t, maps, TERRAIN_MAX_MAPS, 0);
    const Vec3d T = t->position;
    TerrainMapGeometry geometries[TERRAIN_MAX_MAPS];
    for (int k = 0; k < count; k++) {
        geometries[k] = TerrainMap_GetGeometry(maps[k]);
    }
    TerrainMaterialCache materials{t};
    bool madeCurrent = false;
    for (int k = 0; k < count; k++) {
        TerrainTrace tr{};
        tr.map = maps[k];
        tr.g = geometries[k];
        tr.terrain = task;
        tr.terrainPos = T;
        // The pyramid answers for the heights only while no edit awaits its rebuild.
        const int32_t levels = tr.map->pyramidLevels;
        tr.pyramid = Terrain_State.pyramidsUpToDate && levels > 0 && tr.map->pyramidColumns[levels - 1] == tr.g.n &&
                     tr.map->pyramidRows[levels - 1] == tr.g.m;
        if (tr.map->heights == nullptr || tr.g.n < 1 || tr.g.m < 1 || tr.g.cx == 0.0 || tr.g.cy == 0.0) {
            continue;
        }
        for (int i = 0; i < q->count; i++) {
            const Vec3d& S = q->starts[i];
            const Vec3d& E = q->ends[i];
            double u0, v0, u1, v1;
            TerrainMap_GridCoords(tr.g, S.x, S.y, &u0, &v0);
            TerrainMap_GridCoords(tr.g, E.x, E.y, &u1, &v1);
            if (!std::isfinite(u0) || !std::isfinite(v0) || !std::isfinite(u1) || !std::isfinite(v1)) {
                continue;
            }
            tr.start = Vec3{float(u0), float(v0), float(S.z - tr.g.z)};
            tr.end = Vec3{float(u1), float(v1), float(E.z - tr.g.z)};
            if (!TerrainTrace_Clip(&tr.start, &tr.end, float(tr.g.n - 1), float(tr.g.m - 1))) {
                continue;
            }
            tr.found = 0;
            tr.exhaustive = World_GetExhaustiveTraces();
            if (tr.exhaustive) {
                TerrainTrace_Box(tr);
            } else {
                TerrainTrace_Walk(tr);
            }
            if (!tr.found) {
                continue;
            }
            Vec3d w{(double(tr.hit.x) + 0.5) * tr.g.cx + tr.g.x - tr.g.w / 2,
                    (double(tr.hit.y) + 0.5) * tr.g.cy + tr.g.y - tr.g.h / 2, double(tr.hit.z) + T.z};
            if (!TerrainTrace_Owns(maps, geometries, count, tr.map, w.x, w.y)) {
                continue;
            }
            double distance = std::sqrt((w.x - S.x) * (w.x - S.x) + (w.y - S.y) * (w.y - S.y) +
                                        (w.z - S.z) * (w.z - S.z));
            TraceResult& R = q->results[i];
            if (R.hit && !(distance < R.distance)) {
                continue;
            }
            R.object = task;
            R.point = w;
            R.hit = 1;
            R.distance = distance;
            R.localPoint = Vec3{float(w.x - T.x), float(w.y - T.y), float(w.z - T.z)};
            R.backMaterial = nullptr;
            R.frontMaterial = nullptr;
            R.nearTie = 0;
            // Made current once: its collected maps are the ones taken above (the point query asks
            // those), and stay so while it answers.
            if (!madeCurrent) {
                Terrain_SetCurrent(t);
                madeCurrent = true;
            }
            TerrainPoint p{};
            float light;
            Vec3 n{0.0f, 0.0f, 0.0f};
            if (TerrainQuery_Maps(maps, geometries, count, w.x, w.y, &p, &light)) {
                R.backMaterial = materials.Get(p.material);
                n = p.normal;
            }
            R.localNormal = n;
            R.normal = n;
        }
    }
}
