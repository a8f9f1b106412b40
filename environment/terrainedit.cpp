// Height-field terrain editing: update handlers, samplers, the designer's
// tools and the DEM importer.
#include "environment/terrainedit.h"
#include "environment/terrainlightcalc.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/random.h"
#include "core/timer.h"
#include "environment/discard.h"
#include "environment/terrain.h"
#include "script/objectfile_load.h"

// Source of the seed for Terrain_Generate. It can be replaced, because a clock that returns a
// fixed value makes a run repeat exactly.
static TerrainEditClock terrainedit_clock = Timer_GetTime;

// Passing null puts the ordinary timer back, so the pointer is never null when Terrain_Generate
// calls through it.
void TerrainEdit_SetClock(TerrainEditClock clock) { terrainedit_clock = clock != nullptr ? clock : Timer_GetTime; }

// "Generate" stamps at most this many brushes, so that a mistyped count cannot hang the editor.
constexpr int32_t TERRAINEDIT_MAX_BRUSHES = 1000000;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A map's grid in world coordinates, from its loaded copies.
struct MapGrid {
    TerrainMapGeometry g;
    const TerrainMap* map;
};

// Grid coordinates of a world point: sample (i, j) at (i, j).
void GridUV(const TerrainMapGeometry& g, double wx, double wy, double* u, double* v) {
    *u = (wx - g.x + g.w / 2.0) / g.cx - 0.5;
    *v = (wy - g.y + g.h / 2.0) / g.cy - 0.5;
}

// Tests the heights and the loaded sizes only. Code that reads the materials or the lightmap has
// to check those pointers itself.
bool HasGrid(const TerrainMap* map) {
    return map != nullptr && map->heights != nullptr && map->loadedWidth > 0 && map->loadedHeight > 0;
}

// The terrain's maps in child order, all of them (the samplers skip the ones being sampled).
int AllMaps(const Terrain* terrain, TerrainMap** out) { return Terrain_GetMaps(terrain, out, TERRAIN_MAX_MAPS, 0); }

// The sampler's map: from the last child back (or from the one before
// `from`), the first not being sampled whose inner rectangle holds the point.
const TerrainMap* FindMap(const TerrainMap* from, const Terrain* terrain, double wx, double wy, bool inclusive,
                          double* u, double* v) {
    // Later children lie over earlier ones, so walking from the end finds the topmost map first. u
    // and v are also written for maps that are then rejected, so they mean something only when a
    // map is returned.
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    int count = AllMaps(terrain, maps);
    int start = count - 1;
    if (from != nullptr) {
        // When `from` is the first map, or is not in the list, start stays below 0. The search
        // then finds nothing, which the callers treat as no ground beneath.
        start = -1;
        for (int i = 0; i < count; i++) {
            if (maps[i] == from) start = i - 1;
        }
    }
    for (int i = start; i >= 0; i--) {
        const TerrainMap* map = maps[i];
        // A map that is being sampled is passed over, so that "Sample" reads the other maps and
        // not the grid it is about to replace.
        if (map->sampling || !HasGrid(map)) {
            continue;
        }
        TerrainMapGeometry g = TerrainMap_GetGeometry(map);
        // GridUV divides by both cell sizes. The negated comparison also turns away a NaN.
        if (!(g.cx > 0.0) || !(g.cy > 0.0)) {
            continue;
        }
        GridUV(g, wx, wy, u, v);
        const double n1 = map->loadedWidth - 1;
        const double m1 = map->loadedHeight - 1;
        // The inner rectangle runs from the first sample centre to the last, half a cell inside
        // the map's edge. With 4 samples u must lie in 0..3. A point in the outer half cell falls
        // through to the map below.
        bool inside = inclusive ? (*u >= 0.0 && *u <= n1 && *v >= 0.0 && *v <= m1)
                                : (*u > 0.0 && *u < n1 && *v > 0.0 && *v < m1);
        if (inside) {
            return map;
        }
    }
    return nullptr;
}

int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// Indices past the grid repeat the edge sample. The cubic sampler relies on this when it reads i -
// 1 and i + 2 near a border, as does the linear one at u = n - 1, where it reads i + 1.
float H(const TerrainMap* map, int i, int j) {
    i = Clamp(i, 0, map->loadedWidth - 1);
    j = Clamp(j, 0, map->loadedHeight - 1);
    return map->heights[size_t(j) * size_t(map->loadedWidth) + size_t(i)];
}

// Catmull-Rom along one axis.
double CatmullRom(double p0, double p1, double p2, double p3, double t) {
    // The cubic passes through p1 at t = 0 and p2 at t = 1, with p0 and p3 shaping the slopes. It
    // can overshoot: 0, 1, 1, 0 at t = 0.5 gives 1.125.
    const double a = -0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3;
    const double b = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
    const double c = -0.5 * p0 + 0.5 * p2;
    return ((a * t + b) * t + c) * t + p1;
}

Vec3d TerrainOrigin(const Terrain* terrain) { return terrain->position; }

// World position of sample (i, j) of a grid of n x m cells of (sx, sy) about (x, y).
double SampleAt(double centre, double extent, double cell, int i) { return centre - extent / 2.0 + (i + 0.5) * cell; }

}  // namespace

// ---------------------------------------------------------------------------
// Samplers

float TerrainMaps_SampleHeightLinear(const TerrainMap* from, const Terrain* terrain, double x, double y) {
    double u, v;
    const Vec3d o = TerrainOrigin(terrain);
    // The caller's point is relative to the terrain while map positions are in the world, hence
    // the added origin. The inclusive test lets points exactly on the outermost sample centres
    // count as inside.
    const TerrainMap* map = FindMap(from, terrain, x + o.x, y + o.y, true, &u, &v);
    if (map == nullptr) {
        return 0.0f;
    }
    const int i = static_cast<int>(std::floor(u));
    const int j = static_cast<int>(std::floor(v));
    const float fu = static_cast<float>(u - i);
    const float fv = static_cast<float>(v - j);
    // Two blends along x, on rows j and j + 1, then one along y between their results.
    const float a = H(map, i, j) + fu * (H(map, i + 1, j) - H(map, i, j));
    const float b = H(map, i, j + 1) + fu * (H(map, i + 1, j + 1) - H(map, i, j + 1));
    return a + fv * (b - a);
}

float TerrainMaps_SampleHeightCubic(const TerrainMap* from, const Terrain* terrain, double x, double y) {
    double u, v;
    const Vec3d o = TerrainOrigin(terrain);
    // The strict test leaves points on the outermost sample centres to the map below, unlike the
    // linear sampler.
    const TerrainMap* map = FindMap(from, terrain, x + o.x, y + o.y, false, &u, &v);
    if (map == nullptr) {
        return 0.0f;
    }
    const int i = static_cast<int>(std::floor(u));
    const int j = static_cast<int>(std::floor(v));
    const double fu = u - i;
    const double fv = v - j;
    double rows[4];
    for (int r = 0; r < 4; r++) {
        // One curve along x for each of the rows j - 1 to j + 2. The last curve then runs along y
        // through the four results.
        rows[r] = CatmullRom(H(map, i - 1, j - 1 + r), H(map, i, j - 1 + r), H(map, i + 1, j - 1 + r),
                             H(map, i + 2, j - 1 + r), fu);
    }
    return static_cast<float>(CatmullRom(rows[0], rows[1], rows[2], rows[3], fv));
}

uint8_t TerrainMaps_SampleMaterial(const TerrainMap* from, const Terrain* terrain, double x, double y) {
    double u, v;
    const Vec3d o = TerrainOrigin(terrain);
    const TerrainMap* map = FindMap(from, terrain, x + o.x, y + o.y, false, &u, &v);
    // Material 0 is the answer both where no map lies and where the map found has no material
    // grid.
    if (map == nullptr || map->materials == nullptr) {
        return 0;
    }
    // The cell holding the point: (u + 0.5) is the distance from the map's edge in cells.
    const int i = Clamp(static_cast<int>(std::floor(u + 0.5)), 0, map->loadedWidth - 1);
    const int j = Clamp(static_cast<int>(std::floor(v + 0.5)), 0, map->loadedHeight - 1);
    return map->materials[size_t(j) * size_t(map->loadedWidth) + size_t(i)];
}

Vec3 TerrainMaps_SampleLight(const TerrainMap* from, const Terrain* terrain, double x, double y) {
    double u, v;
    const Vec3d o = TerrainOrigin(terrain);
    const TerrainMap* map = FindMap(from, terrain, x + o.x, y + o.y, false, &u, &v);
    // Black is returned where there is no map or no lightmap. Otherwise the result is red, green
    // and blue in 0..1, with the alpha byte left out.
    if (map == nullptr || map->lightmap == nullptr) {
        return Vec3{0.0f, 0.0f, 0.0f};
    }
    const int i = static_cast<int>(std::floor(u));
    const int j = static_cast<int>(std::floor(v));
    const float fu = static_cast<float>(u - i);
    const float fv = static_cast<float>(v - j);
    // The channels are unpacked before blending, since interpolating the packed colour would carry
    // from one byte into the next.
    auto channel = [map](int ci, int cj, int shift) {
        ci = Clamp(ci, 0, map->loadedWidth - 1);
        cj = Clamp(cj, 0, map->loadedHeight - 1);
        uint32_t c = map->lightmap[size_t(cj) * size_t(map->loadedWidth) + size_t(ci)];
        return static_cast<float>((c >> shift) & 0xFFu) / 255.0f;
    };
    float out[3];
    const int shifts[3] = {16, 8, 0};
    for (int k = 0; k < 3; k++) {
        const float a = channel(i, j, shifts[k]) + fu * (channel(i + 1, j, shifts[k]) - channel(i, j, shifts[k]));
        const float b =
            channel(i, j + 1, shifts[k]) + fu * (channel(i + 1, j + 1, shifts[k]) - channel(i, j + 1, shifts[k]));
        out[k] = a + fv * (b - a);
    }
    return Vec3{out[0], out[1], out[2]};
}

// ---------------------------------------------------------------------------
// Brushes and "Generate"

void Terrain_StampBrush(Terrain* terrain, float size, float strength, float power, const Vec3d* centre) {
    // The size is the brush's radius in world units and a divisor below. The negated test also
    // stops a NaN.
    if (!(size > 0.0f)) {
        return;
    }
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    const int count = AllMaps(terrain, maps);
    // Every map is stamped and not just the topmost, so the ground under a detail map gets the
    // same brush.
    for (int k = 0; k < count; k++) {
        TerrainMap* map = maps[k];
        if (!HasGrid(map)) {
            continue;
        }
        const TerrainMapGeometry g = TerrainMap_GetGeometry(map);
        if (!(g.w > 0.0) || !(g.h > 0.0)) {
            continue;
        }
        // Samples per world unit, the inverse of the cell size. It turns the centre and the radius
        // into grid coordinates for the loop bounds.
        const double s = g.n / g.w;
        const double t = g.m / g.h;
        const double ci = (centre->x - g.x + g.w / 2.0) * s - 0.5;
        const double cj = (centre->y - g.y + g.h / 2.0) * t - 0.5;
        // Holding the bounds to 0..n keeps the indices inside the grid when the brush reaches past
        // the map or misses it. In the latter case the range is empty.
        const double i0 = std::fmax(0.0, std::fmin(double(g.n), ci - s * size));
        const double i1 = std::fmax(0.0, std::fmin(double(g.n), ci + s * size));
        const double j0 = std::fmax(0.0, std::fmin(double(g.m), cj - t * size));
        const double j1 = std::fmax(0.0, std::fmin(double(g.m), cj + t * size));
        for (int j = int(std::floor(j0)); j < int(std::floor(j1)); j++) {
            const double wy = g.y - g.h / 2.0 + (j + 0.5) / t;
            for (int i = int(std::floor(i0)); i < int(std::floor(i1)); i++) {
                const double wx = g.x - g.w / 2.0 + (i + 0.5) / s;
                const double dx = wx - centre->x;
                const double dy = wy - centre->y;
                // Distance as a fraction of the radius, held at 1 because the cell rectangle has
                // corners outside the circle. There the cosine term comes to 0.
                const double d = std::fmin(1.0, std::sqrt(dx * dx + dy * dy) / size);
                // A raised cosine, 1 at the centre and 0 at the rim; the power narrows it. Halfway
                // out the base is 0.5, so a power of 2 leaves 0.25.
                const double w = std::pow((std::cos(d * kPi) + 1.0) / 2.0, double(power));
                // The brush adds to what is there, so overlapping brushes pile up. The peak is
                // size * strength, which makes wide brushes high as well.
                map->heights[size_t(j) * size_t(map->loadedWidth) + size_t(i)] += static_cast<float>(w * size * strength);
            }
        }
    }
    // Only flags are set here. The pyramids are rebuilt later by the update handler, once for a
    // whole run of brushes.
    Terrain_State.pyramidsUpToDate = 0;
    Terrain_State.mapsChanged = 1;
}

/*
Terrain_Generate: one seed per press from the clock, then per brush four
draws: size (a diameter in metres, biased to small brushes by r1^2),
falloff power, and a centre that keeps the brush inside the terrain.
*/
void Terrain_Generate(Terrain* terrain) {
    const uint32_t t = terrainedit_clock();
    // All three state words come from the one clock value, so equal clock values with equal
    // parameters give the same hills.
    RandomState random{t ^ 0xC8FB1A07u, (t << 15) + 0x39EA7756u, 0x7FF13CCDu - (t << 9)};
    int32_t brushes = terrain->brushCount;
    if (brushes > TERRAINEDIT_MAX_BRUSHES) {
        PC_Warning("Terrain: %d brushes asked, %d stamped", brushes, TERRAINEDIT_MAX_BRUSHES);
        brushes = TERRAINEDIT_MAX_BRUSHES;
    }
    // Half the terrain's sides in world units: 4096 units to the metre, halved.
    const double ex = terrain->worldWidth * 2048.0;
    const double ey = terrain->worldHeight * 2048.0;
    for (int32_t b = 0; b < brushes; b++) {
        // The draws are separate statements because the order of calls inside one expression is
        // not fixed. Reordering them would change the terrain made from a given seed.
        const double r1 = Random_Fraction(&random);
        const double r2 = Random_Fraction(&random);
        const double r3 = Random_Fraction(&random);
        const double r4 = Random_Fraction(&random);
        // The diameter in metres times 2048 is the radius in world units. With sizes 10 to 110 and
        // r1 = 0.5 the diameter is 0.25 * 100 + 10 = 35 metres, so the radius is 71680 units.
        const double size =
            (r1 * r1 * (terrain->maxBrushSize - terrain->minBrushSize) + terrain->minBrushSize) * 2048.0;
        const double power = terrain->minBrushPower + (terrain->maxBrushPower - terrain->minBrushPower) * r2;
        // At r3 = 0 the brush touches the low x edge and at r3 = 1 the high one. This holds as
        // long as the radius is not larger than half the side.
        const Vec3d centre = {r3 * (2.0 * ex - 2.0 * size) + (terrain->position.x - ex) + size,
                              r4 * (2.0 * ey - 2.0 * size) + (terrain->position.y - ey) + size, terrain->position.z};
        // A strength of 0.1 makes each peak a tenth of the radius: a brush 35 metres across rises
        // 1.75 metres.
        Terrain_StampBrush(terrain, static_cast<float>(size), 0.1f, static_cast<float>(power), &centre);
    }
}

// Every map's heights and materials to 0 ("Clear", and the start of "Generate").
static void Terrain_ClearMaps(Terrain* terrain) {
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    const int count = AllMaps(terrain, maps);
    for (int k = 0; k < count; k++) {
        TerrainMap* map = maps[k];
        // A negative size counts as 0, since converting it to size_t would give a huge cell count.
        const size_t cells = size_t(map->loadedWidth > 0 ? map->loadedWidth : 0) *
                             size_t(map->loadedHeight > 0 ? map->loadedHeight : 0);
        if (map->heights != nullptr) {
            for (size_t c = 0; c < cells; c++) map->heights[c] = 0.0f;
        }
        if (map->materials != nullptr) {
            std::memset(map->materials, 0, cells);
        }
    }
    Terrain_State.mapsChanged = 1;
}

// ---------------------------------------------------------------------------
// "Apply", "Sample", softening and synchronising

// The next power of two of a count above 1 (0 and 1 stay).
static int64_t NextPowerOfTwo(int64_t k) {
    // 5 becomes 8, while 8 stays 8. The bound in the loop below keeps the shift from overflowing
    // for very large counts.
    if (k <= 1) {
        return k;
    }
    int64_t p = 1;
    while (p < k && p < (int64_t{1} << 40)) p <<= 1;
    return p;
}

/*
TerrainMap_Resample: the map takes whole reference cells (a power of two
of them on each side, the aspect of the reference kept), its centre snaps
to the reference grid, and its new grids are read from the maps at the new
sample positions. The lightmap starts white.
*/
void TerrainMap_Resample(TerrainMap* q, TerrainMap* p, Terrain* terrain) {
    // These values become divisors and allocation sizes below, so the map is left untouched if one
    // of them is not positive.
    if (q->loadedWidth <= 0 || q->loadedHeight <= 0 || !(q->loadedWorldWidth > 0.0f) ||
        !(q->loadedWorldHeight > 0.0f) || p->mapWidth <= 0 || p->mapHeight <= 0) {
        PC_Warning("Terrain: map %d has no grid to resample against", q->id);
        return;
    }
    // q may be the same map as p when the first map is applied. The geometry is therefore copied
    // out before anything in p changes.
    const TerrainMapGeometry qg = TerrainMap_GetGeometry(q);
    const double qx = qg.w / q->loadedWidth;
    const double qy = qg.h / q->loadedHeight;
    // A map narrower than one reference cell still takes one.
    auto cellsOf = [](double extent, double cell) {
        // The cap at 2^30 keeps the conversion to an integer defined and the later rounding to a
        // power of two small.
        const double k = std::floor(extent / cell);
        return std::isfinite(k) ? static_cast<int64_t>(std::fmax(0.0, std::fmin(k, 1073741824.0))) : int64_t{1};
    };
    // With reference cells of 4 metres, a width of 100 metres holds 25 cells. That rounds up to 32
    // cells, or 128 metres.
    int64_t kx = NextPowerOfTwo(cellsOf(p->worldWidth * 4096.0, qx));
    int64_t ky = NextPowerOfTwo(cellsOf(p->worldHeight * 4096.0, qy));
    kx = kx < 1 ? 1 : kx;
    ky = ky < 1 ? 1 : ky;
    double wx = double(kx) * qx;
    double wy = double(ky) * qy;
    // f compares the new map's aspect with the reference's, and the side that is too short is
    // stretched. On a square reference with square cells, 32 x 16 cells give f = 2, and the height
    // doubles to 32 cells.
    const double f = (wx / wy) / (double(q->loadedWorldWidth) / double(q->loadedWorldHeight));
    if (f <= 1.0) {
        wx = wx / f;
    } else {
        wy = wy * f;
    }
    const int n = p->mapWidth;
    const int m = p->mapHeight;
    const double sx = wx / n;
    const double sy = wy / m;
    // One reference cell before the reference's first sample centre, so that ox plus a whole
    // number of cells lands on sample centres.
    const double ox = qg.x - (qg.w + qx) / 2.0;
    const double oy = qg.y - (qg.h + qy) / 2.0;
    // The centre plus half a new cell is where sample n / 2 lies, and that point is rounded to a
    // reference sample. With ox = -10, qx = 4, sx = 1 and a position of 3, the centre becomes 1.5
    // and the sample lands on 2.
    const double nx = std::floor((sx / 2.0 + p->position.x - ox) / qx + 0.5) * qx - sx / 2.0 + ox;
    const double ny = std::floor((sy / 2.0 + p->position.y - oy) / qy + 0.5) * qy - sy / 2.0 + oy;
    const size_t cells = size_t(n) * size_t(m);
    // The new grids are separate blocks because the sampler may still be reading p's old ones
    // while they are filled.
    float* heights = static_cast<float*>(Mem_Alloc(16, cells * sizeof(float)));
    uint8_t* materials = static_cast<uint8_t*>(Mem_Alloc(16, cells));
    uint32_t* lightmap = static_cast<uint32_t*>(Mem_Alloc(16, cells * sizeof(uint32_t)));
    const Vec3d o = terrain->position;
    for (int j = 0; j < m; j++) {
        // The samplers add the terrain's position back, so it is taken off here.
        const double y = SampleAt(ny, wy, sy, j) - o.y;
        for (int i = 0; i < n; i++) {
            const double x = SampleAt(nx, wx, sx, i) - o.x;
            // With no starting map the topmost map at the point answers. That can be p itself,
            // unless its sampling flag is set.
            heights[size_t(j) * n + i] = TerrainMaps_SampleHeightCubic(nullptr, terrain, x, y);
            materials[size_t(j) * n + i] = TerrainMaps_SampleMaterial(nullptr, terrain, x, y);
            lightmap[size_t(j) * n + i] = TERRAIN_WHITE;
        }
    }
    // The old grids may go only now that the last sample has been read. From here on the loaded
    // copies must match the new blocks.
    TerrainMap_FreeGrids(p);
    // The snapped centre and adjusted sizes go into the loaded copies only. The parameters keep
    // the values that were entered.
    p->loadedPosition = {nx, ny, p->position.z};
    p->loadedWorldWidth = static_cast<float>(wx / 4096.0);
    p->loadedWorldHeight = static_cast<float>(wy / 4096.0);
    p->loadedWidth = n;
    p->loadedHeight = m;
    p->heights = heights;
    p->materials = materials;
    p->lightmap = lightmap;
    p->heightsFromFile = p->materialsFromFile = p->lightmapFromFile = 0;
    p->heightBytes = static_cast<int32_t>(cells * sizeof(float));
    // TerrainMap_FreeGrids also dropped the lightmap texture, so it is made again from the white
    // colours.
    TerrainMap_UpdateLightmapTexture(p);
    Terrain_State.mapsChanged = 1;
}

// The blend weight of a sample: its distance to the nearest edge (a
// fraction of the map) over the edge size, held to 0..1.
static float SoftenWeight(const TerrainMap* map, int i, int j, float edgeSize) {
    // Fractions are taken at sample centres, so they stay strictly between 0 and 1 and even an
    // edge sample keeps a little of its own height.
    const float u = (i + 0.5f) / map->loadedWidth;
    const float v = (j + 0.5f) / map->loadedHeight;
    float b;
    // The two diagonals cut the map into four triangles, each nearest to one edge. For u = 0.9, v
    // = 0.3 the sum is above 1 and u is larger, so the distance is 0.1; with an edge size of 0.2
    // the weight is 0.5.
    if (u + v <= 1.0f) {
        b = u <= v ? u : v;
    } else {
        b = u <= v ? 1.0f - v : 1.0f - u;
    }
    const float r = b / edgeSize;
    return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

// True for the terrain's first map, which has nothing beneath it.
static bool IsFirstMap(const Terrain* terrain, const TerrainMap* map) {
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    return AllMaps(terrain, maps) > 0 && maps[0] == map;
}

// Calls visit(index, x, y) for every sample of the map, x and y relative to the terrain.
template <typename Visit>
static void TerrainMap_ForEachSample(const TerrainMap* map, const Terrain* terrain, Visit visit) {
    // Positions come from the loaded copies, which describe the grid as it is, and not from
    // parameters that may have been edited since.
    const TerrainMapGeometry g = TerrainMap_GetGeometry(map);
    const Vec3d o = terrain->position;
    for (int j = 0; j < map->loadedHeight; j++) {
        const double y = SampleAt(g.y, g.h, g.cy, j) - o.y;
        for (int i = 0; i < map->loadedWidth; i++) {
            visit(i, j, SampleAt(g.x, g.w, g.cx, i) - o.x, y);
        }
    }
}

void TerrainMap_SoftenEdges(TerrainMap* map, Terrain* terrain, float edgeSize) {
    // The first map has no ground to blend into. The edge size is a divisor in SoftenWeight and so
    // must be above 0.
    if (IsFirstMap(terrain, map) || !HasGrid(map) || !(edgeSize > 0.0f)) {
        return;
    }
    TerrainMap_ForEachSample(map, terrain, [&](int i, int j, double x, double y) {
        const float r = SoftenWeight(map, i, j, edgeSize);
        // Passing the map itself makes the search start below it. The heights rewritten here are
        // thus never read back as ground.
        const float under = TerrainMaps_SampleHeightLinear(map, terrain, x, y);
        float& h = map->heights[size_t(j) * map->loadedWidth + i];
        // The edge takes the ground beneath and the inside keeps its own height: 100 beneath, 200
        // own and a weight of 0.25 give 125. Where no map lies beneath, the edge sinks towards 0.
        h = under * (1.0f - r) + r * h;
    });
    Terrain_State.mapsChanged = 1;
}

void TerrainMap_SoftenLightmapEdges(Terrain* terrain, TerrainMap* map, float edgeSize) {
    if (IsFirstMap(terrain, map) || !HasGrid(map) || map->lightmap == nullptr || !(edgeSize > 0.0f)) {
        return;
    }
    TerrainMap_ForEachSample(map, terrain, [&](int i, int j, double x, double y) {
        const float r = SoftenWeight(map, i, j, edgeSize);
        // Where no lit map lies beneath, this is black, so the edge darkens there.
        const Vec3 under = TerrainMaps_SampleLight(map, terrain, x, y);
        uint32_t& c = map->lightmap[size_t(j) * map->loadedWidth + i];
        const float own[3] = {((c >> 16) & 0xFFu) / 255.0f, ((c >> 8) & 0xFFu) / 255.0f, (c & 0xFFu) / 255.0f};
        const float mixed[3] = {under.x * (1.0f - r) + own[0] * r, under.y * (1.0f - r) + own[1] * r,
                                under.z * (1.0f - r) + own[2] * r};
        // The result is made fully opaque; the old alpha is not carried over.
        uint32_t out = 0xFF000000u;
        for (int k = 0; k < 3; k++) {
            // Held to 0..255 before the conversion, so that no channel spills into the next byte.
            // The fraction is cut off: 127.5 is stored as 127.
            float value = mixed[k] * 255.0f;
            value = value < 0.0f ? 0.0f : (value > 255.0f ? 255.0f : value);
            out |= uint32_t(value) << (16 - 8 * k);
        }
        c = out;
    });
    TerrainMap_UpdateLightmapTexture(map);
}

void TerrainMap_Synchronise(TerrainMap* map, Terrain* terrain) {
    if (HasGrid(map)) {
        TerrainMap_ForEachSample(map, terrain, [&](int i, int j, double x, double y) {
            // The topmost map at each sample decides the height, so a covered map takes over the
            // relief of the map above it.
            map->heights[size_t(j) * map->loadedWidth + i] = TerrainMaps_SampleHeightLinear(nullptr, terrain, x, y);
        });
        Terrain_State.mapsChanged = 1;
    }
    // Runs the map's whole update, so any tool flags still set on it act here too.
    TerrainMap_UpdateInternalDataHandler(&map->task, nullptr);
}

// ---------------------------------------------------------------------------
// DEM import

constexpr size_t DEM_RECORD = 1024;
// The first record of a profile starts with 144 bytes of header; its further records hold values
// from their first byte.
constexpr size_t DEM_FIRST_VALUE = 144;
constexpr size_t DEM_VALUE = 6;
// World units per foot: 4096 * 0.3048.
constexpr double DEM_FEET = 1248.4608;
constexpr double DEM_METRES = 4096.0;

// Accepts a relative path, alone or after LOCAL: or MISSION:. Returns 0 for an empty name, another
// device, a second colon, a leading separator or a ".." component.
int TerrainEdit_IsSafeDemName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    const char* path = name;
    const char* colon = std::strchr(name, ':');
    if (colon != nullptr) {
        const size_t length = size_t(colon - name);
        auto is = [&](const char* device) {
            if (std::strlen(device) != length) return false;
            for (size_t k = 0; k < length; k++) {
                // The device name is compared without regard to case. The cast matters because
                // toupper is undefined for negative char values.
                if (std::toupper(static_cast<unsigned char>(name[k])) != device[k]) return false;
            }
            return true;
        };
        if (!is("LOCAL") && !is("MISSION")) {
            return 0;
        }
        path = colon + 1;
        if (std::strchr(path, ':') != nullptr) {
            return 0;
        }
    }
    // Tested after the device has been taken off, so "LOCAL:/x" is refused just as "/x" is.
    if (path[0] == '/' || path[0] == '\\') {
        return 0;
    }
    // No component may be "..".
    const char* c = path;
    while (*c != '\0') {
        const char* end = c;
        while (*end != '\0' && *end != '/' && *end != '\\') end++;
        // Only a component of exactly two dots is refused, so a file name such as "a..b" passes.
        if (end - c == 2 && c[0] == '.' && c[1] == '.') {
            return 0;
        }
        // Steps over the separator, but stays on the terminator at the end so that the loop stops.
        c = *end != '\0' ? end + 1 : end;
    }
    return 1;
}

namespace {

// A fixed-width text field [offset, offset + width) of the file, as a real;
// Fortran's "D" exponent is read as "E". 0 when it holds no number.
double DemReal(const uint8_t* data, size_t offset, size_t width) {
    // Room for 31 characters and the terminator; a wider field is cut. The copy is needed because
    // fields in the file are not terminated.
    char text[32];
    size_t k = 0;
    for (; k < width && k + 1 < sizeof(text); k++) {
        char ch = static_cast<char>(data[offset + k]);
        // A zero byte becomes a blank, which keeps strtod from stopping before digits that follow
        // it. "0.300000D+02" is read as 30.
        text[k] = (ch == 'D' || ch == 'd') ? 'E' : (ch == '\0' ? ' ' : ch);
    }
    text[k] = '\0';
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // A blank field leaves end at the start of the text and counts as 0, as does an infinity or a
    // NaN.
    return (end == text || !std::isfinite(value)) ? 0.0 : value;
}

int64_t DemInt(const uint8_t* data, size_t offset, size_t width) {
    double value = DemReal(data, offset, width);
    // Limits the value before the conversion, which is undefined for a real out of range. The
    // product of two such counts is at most 4e18, which still fits 64 bits.
    if (value > 2e9) return 2000000000;
    if (value < -2e9) return -2000000000;
    return static_cast<int64_t>(value);
}

// Where the profile's values are: the offset of value e from the profile's
// record start (a value never crosses a record end).
size_t DemValueOffset(int64_t e) {
    constexpr int64_t first = int64_t((DEM_RECORD - DEM_FIRST_VALUE) / DEM_VALUE);  // 146
    constexpr int64_t per = int64_t(DEM_RECORD / DEM_VALUE);                         // 170
    if (e < first) {
        // A record's last 4 bytes are left over, since 146 or 170 values do not fill it. Value 145
        // is the last in the first record, value 146 sits at offset 1024 and value 316 at 2048.
        return DEM_FIRST_VALUE + size_t(e) * DEM_VALUE;
    }
    const int64_t rest = e - first;
    return size_t(1 + rest / per) * DEM_RECORD + size_t(rest % per) * DEM_VALUE;
}

// One elevation profile: its start row and column counted from 1, m values down each of n columns,
// and a datum in world units that is added to every value.
struct DemProfile {
    int64_t row, column, m, n;
    double datum;
    size_t start;
    size_t end;        // the next record boundary after its values
};

// The profile at a record boundary, checked against the file's end.
bool DemReadProfile(const uint8_t* data, size_t size, size_t start, double elevationScale, DemProfile* out) {
    // The first test guards the unsigned subtraction: the previous profile's end is rounded up to
    // a record and can lie past the file.
    if (start > size || size - start < DEM_RECORD) {
        return false;
    }
    const uint8_t* r = data + start;
    out->row = DemInt(r, 0, 6);
    out->column = DemInt(r, 6, 6);
    out->m = DemInt(r, 12, 6);
    out->n = DemInt(r, 18, 6);
    out->datum = DemReal(r, 72, 24) * elevationScale;
    out->start = start;
    if (out->m < 0 || out->n < 0) {
        return false;
    }
    const int64_t count = out->m * out->n;
    // Every value needs its 6 bytes inside the file.
    if (count > int64_t(size / DEM_VALUE)) {
        return false;
    }
    // An empty profile still takes up its header and so one whole record.
    const size_t last = count > 0 ? DemValueOffset(count - 1) + DEM_VALUE : DEM_FIRST_VALUE;
    if (last > size - start) {
        return false;
    }
    // Rounded up to whole records: 100 values end at byte 744, so the next profile is 1024 on; 147
    // values end at 1030, so it is 2048 on.
    out->end = start + ((last + DEM_RECORD - 1) / DEM_RECORD) * DEM_RECORD;
    return true;
}

}  // namespace

/*
TerrainMap_ImportDemData: record A gives the units, the resolutions and
the profile count; each profile record B a start row and column and its
elevation column. The whole file is checked before any height changes, so
that a short or inconsistent file leaves the map as it was.
*/
int TerrainMap_ImportDemData(TerrainMap* map, const uint8_t* data, size_t size) {
    if (data == nullptr || size < DEM_RECORD) {
        PC_Warning("DEM file is shorter than its first record (%zu bytes)", size);
        return 0;
    }
    if (!HasGrid(map)) {
        PC_Warning("DEM import: map %d has no grid", map->id);
        return 0;
    }
    // A unit code of 1 means feet; every other code is read as metres. Plan and elevation have
    // separate codes.
    const double planScale = DemInt(data, 528, 6) == 1 ? DEM_FEET : DEM_METRES;
    const double elevScale = DemInt(data, 534, 6) == 1 ? DEM_FEET : DEM_METRES;
    const double xres = DemReal(data, 816, 12) * planScale;
    const double zres = DemReal(data, 840, 12) * elevScale;
    const int64_t rows = DemInt(data, 852, 6);
    const int64_t columns = DemInt(data, 858, 6);
    // The x resolution is the divisor of the height scale below.
    if (!(xres > 0.0)) {
        PC_Warning("DEM file has no x resolution");
        return 0;
    }
    // Each profile takes at least one record, so a larger count cannot fit. This also bounds the
    // number of passes through the loops.
    if (rows < 0 || columns < 0 || rows * columns > int64_t(size / DEM_RECORD)) {
        PC_Warning("DEM file counts %lld x %lld profiles past its end", static_cast<long long>(rows),
                   static_cast<long long>(columns));
        return 0;
    }
    const int64_t profiles = rows * columns;
    // First pass: every profile must lie inside the file.
    size_t at = DEM_RECORD;
    for (int64_t p = 0; p < profiles; p++) {
        DemProfile profile;
        if (!DemReadProfile(data, size, at, elevScale, &profile)) {
            PC_Warning("DEM profile %lld runs past the end of the file", static_cast<long long>(p));
            return 0;
        }
        at = profile.end;
    }
    // One file sample goes to one map sample whatever their spacing, so heights are scaled by the
    // ratio of the two to keep the slopes. With map cells of 1 metre and file cells of 30, k is
    // 1/30, and a rise of 300 metres becomes 10.
    const double k = (double(map->loadedWorldWidth) / map->loadedWidth) / xres * 4096.0;
    at = DEM_RECORD;
    for (int64_t p = 0; p < profiles; p++) {
        DemProfile profile;
        // The result can be ignored, because the first pass accepted the same profile at the same
        // offset.
        DemReadProfile(data, size, at, elevScale, &profile);
        const int64_t count = profile.m * profile.n;
        for (int64_t e = 0; e < count; e++) {
            // Values run down a column before moving to the next one. With column 3, row 1 and m =
            // 10, value 4 goes to x index 2, y index 4. m is above 0 here, as otherwise count
            // would be 0.
            const int64_t c = profile.column - 1 + e / profile.m;
            const int64_t r = profile.row - 1 + e % profile.m;
            // Values outside the map are dropped, so a larger file is cropped. Samples that no
            // profile reaches keep their heights.
            if (c < 0 || c >= map->loadedWidth || r < 0 || r >= map->loadedHeight) {
                continue;
            }
            const double value = DemReal(data + profile.start, DemValueOffset(e), DEM_VALUE);
            map->heights[size_t(r) * map->loadedWidth + size_t(c)] =
                static_cast<float>((value * zres + profile.datum) * k);
        }
        at = profile.end;
    }
    Terrain_State.mapsChanged = 1;
    return 1;
}

int TerrainMap_ImportDem(TerrainMap* map, const char* fileName) {
    if (!TerrainEdit_IsSafeDemName(fileName)) {
        PC_Warning("DEM File name '%s' refused: only LOCAL: or MISSION: files without '..'", fileName);
        return 0;
    }
    size_t size = 0;
    void* data = File_Load(fileName, &size);
    if (data == nullptr) {
        return 0;
    }
    int changed = TerrainMap_ImportDemData(map, static_cast<const uint8_t*>(data), size);
    // The loaded block belongs to this function and is released whether or not the import
    // succeeded.
    File_Free(data);
    return changed;
}

// ---------------------------------------------------------------------------
// Update handlers

/*
Terrain_UpdateDiscardMeshHandler: the mesh starts from the terrain's
rectangle; each discard area among the direct children adds its triangles;
one triangulation follows.
*/
void Terrain_UpdateDiscardMeshHandler(QTask* task, void*) {
    Terrain* terrain = reinterpret_cast<Terrain*>(task);
    if (terrain->discardMesh == nullptr) {
        return;
    }
    TerrainDiscardMesh_Init(terrain->discardMesh, terrain->position.x, terrain->position.y,
                            terrain->worldWidth * 4096.0f, terrain->worldHeight * 4096.0f);
    // An event number at or above the limit is taken to mean that there is no such event, and the
    // mesh then stays the plain rectangle.
    if (DiscardTask_GetDiscardMeshEvent() < QTASK_MAX_EVENTS) {
        Task_SendEventToChildren(task, DiscardTask_GetDiscardMeshEvent(), terrain->discardMesh);
    }
    TerrainDiscardMesh_Triangulate(terrain->discardMesh);
}

void Terrain_UpdateInternalDataHandler(QTask* task, void* data) {
    Terrain* terrain = reinterpret_cast<Terrain*>(task);
    terrain->worldWidth = Terrain_ClampWorldSize(terrain->worldWidth, "Terrain", -1, "World width");
    terrain->worldHeight = Terrain_ClampWorldSize(terrain->worldHeight, "Terrain", -1, "World height");
    terrain->shadowSamples = Clamp(terrain->shadowSamples, 1, 4);
    terrain->shadowSpread = terrain->shadowSpread < 1.0f ? 1.0f : (terrain->shadowSpread > 10.0f ? 10.0f : terrain->shadowSpread);
    // A NaN passes through the clamp above, since both of its comparisons are false. An infinity
    // has already been turned into a limit.
    if (!std::isfinite(terrain->shadowSpread)) terrain->shadowSpread = 1.0f;
    Terrain_State.pyramidsUpToDate = 0;
    Terrain_CollectMaps(terrain);
    // While a calculation is busy the request flag stays set, so a later update can start it.
    if (terrain->calcPreviewLightmaps && !terrain->lightmapCalc.busy) {
        terrain->calcPreviewLightmaps = 0;
        Terrain_StartLightmaps(terrain, 1);
    }
    // Tested after the preview, so if that has set busy, the full calculation waits with its flag
    // kept.
    if (terrain->calcLightmaps && !terrain->lightmapCalc.busy) {
        terrain->calcLightmaps = 0;
        Terrain_StartLightmaps(terrain, 0);
    }
    // "Generate" clears as well, because the brushes add to the heights and would otherwise build
    // on the old relief.
    if (terrain->clear || terrain->generate) {
        Terrain_ClearMaps(terrain);
    }
    if (terrain->generate) {
        Terrain_Generate(terrain);
        terrain->lightmapsInvalid = 1;
    }
    // Follows the clamping, as the mesh's rectangle is built from the world sizes.
    Terrain_UpdateDiscardMeshHandler(task, data);
    if (terrain->updateSubmaps) {
        Terrain_BuildCoverage(terrain);
    }
    if (terrain->syncMaps) {
        TerrainMap* maps[TERRAIN_MAX_MAPS];
        const int count = AllMaps(terrain, maps);
        for (int k = 0; k < count; k++) {
            TerrainMap_Synchronise(maps[k], terrain);
        }
    }
    // Within an object file the pyramids wait for the after-load event, built
    // once over every map the file made rather than again at each statement.
    if (ObjectFile_IsLoading()) {
        terrain->pyramidsAwaitLoad = 1;
    } else {
        // Built without asking pyramidsUpToDate: synchronising runs the maps' own handler, which
        // may have set that flag again although heights changed.
        Terrain_BuildPyramids(terrain);
    }
}

// Some terrain's pyramids wait for the end of the object file being loaded.
static bool Terrain_AnyAwaitingLoad() {
    // The up-to-date flag is shared by the whole module, so one waiting terrain is enough to
    // count. The list may not exist, hence the null test.
    const QTaskList* terrains = Terrain_State.terrains;
    for (int i = 0; terrains != nullptr && i < terrains->count; i++) {
        if (reinterpret_cast<const Terrain*>(terrains->items[i])->pyramidsAwaitLoad) {
            return true;
        }
    }
    return false;
}

void TerrainMap_UpdateInternalDataHandler(QTask* task, void*) {
    TerrainMap* map = reinterpret_cast<TerrainMap*>(task);
    map->softenEdgeSize =
        map->softenEdgeSize < 0.05f ? 0.05f : (map->softenEdgeSize > 0.5f ? 0.5f : map->softenEdgeSize);
    // Catches a NaN, which the clamp lets through.
    if (!std::isfinite(map->softenEdgeSize)) map->softenEdgeSize = 0.1f;
    // Pyramids a loading file left for its end are not up to date meanwhile.
    Terrain_State.pyramidsUpToDate = Terrain_AnyAwaitingLoad() ? 0 : 1;
    Terrain* terrain = Terrain_FindAncestor(task);
    if (terrain != nullptr) {
        map->position.z = terrain->position.z;
    }
    if (!map->idRegistered) {
        TerrainMap_RegisterSlot(map);
    }
    // The sizes have to be limited before the resampling below, which allocates its grids from
    // them and relies on an even sample count to line up with the reference.
    map->mapWidth = TerrainMap_ClampSize(map->mapWidth);
    map->mapHeight = TerrainMap_ClampSize(map->mapHeight);
    map->worldWidth = Terrain_ClampWorldSize(map->worldWidth, "Heightmap", map->id, "World width");
    map->worldHeight = Terrain_ClampWorldSize(map->worldHeight, "Heightmap", map->id, "World height");
    if (terrain != nullptr && (map->apply || map->sample)) {
        TerrainMap* maps[TERRAIN_MAX_MAPS];
        if (AllMaps(terrain, maps) > 0) {
            const bool sampling = map->sample != 0;
            // "Sample" hides the map from the samplers, so its new grid comes from the other maps.
            // "Apply" alone lets the map's present grid be read too.
            if (sampling) map->sampling = 1;
            TerrainMap_Resample(maps[0], map, terrain);
            if (sampling) map->sampling = 0;
            // The map's place and cell size may have changed. This comes after the sampling flag
            // is cleared, since the coverage leaves out maps that carry it.
            Terrain_BuildCoverage(terrain);
            Terrain_State.pyramidsUpToDate = 0;
        }
    }
    // Softening follows the resampling, so it works on the new grid when both are asked for in one
    // update.
    if (terrain != nullptr && map->softenEdges) {
        TerrainMap_SoftenEdges(map, terrain, map->softenEdgeSize);
        Terrain_State.pyramidsUpToDate = 0;
    }
    if (map->importDem) {
        // The name sits in a fixed buffer, and ending it here keeps the string functions inside
        // that buffer.
        map->demFileName[sizeof(map->demFileName) - 1] = '\0';
        TerrainMap_ImportDem(map, map->demFileName);
        // Cleared whether the import worked or not, so a bad file is not tried again at each
        // update.
        map->importDem = 0;
        Terrain_State.pyramidsUpToDate = 0;
    }
    if (map->reloadRequest) {
        // The loaded copies are taken before the files are read. As the reload comes after the
        // tools, its grids replace whatever they made in the same update.
        TerrainMap_TakeLoadedCopies(map);
        TerrainMap_FreeGrids(map);
        TerrainMap_LoadFiles(map);
        if (terrain != nullptr) {
            Terrain_BuildCoverage(terrain);
        }
        map->reloadRequest = 0;
        Terrain_State.pyramidsUpToDate = 0;
    }
    if (!Terrain_State.pyramidsUpToDate && terrain != nullptr) {
        if (ObjectFile_IsLoading()) {
            // The mark also makes Terrain_AnyAwaitingLoad report true, which holds the shared flag
            // at 0 in the updates of other maps until the rebuild.
            terrain->pyramidsAwaitLoad = 1;
        } else {
            Terrain_BuildPyramids(terrain);
            Terrain_State.pyramidsUpToDate = 1;
        }
    }
}
