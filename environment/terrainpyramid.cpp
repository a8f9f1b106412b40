// Height-field terrain map pyramids (per level the minimum and maximum
// height of each cell) and coverage grids (per level and cell the later,
// finer map that covers it), with each map's place in the finest grid.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "environment/terrain.h"

void TerrainMap_FreePyramid(TerrainMap* map) {
    for (int k = 0; k < TERRAIN_MAX_LEVELS; k++) {
        Mem_Free(map->pyramid[k]);
        map->pyramid[k] = nullptr;
        map->pyramidColumns[k] = map->pyramidRows[k] = 0;
        map->pyramidRange[k] = 0.0f;
    }
    map->pyramidLevels = 0;
}

void TerrainMap_FreeCoverage(TerrainMap* map) {
    for (int k = 0; k < TERRAIN_MAX_LEVELS; k++) {
        Mem_Free(map->coverage[k]);
        map->coverage[k] = nullptr;
        map->coverageColumns[k] = map->coverageRows[k] = 0;
    }
    map->coverageLevels = 0;
}

static int32_t TerrainPyramid_LevelCount(int32_t n, int32_t m) {
    int32_t larger = std::max(n, m), levels = 0;
    while (larger > 0) {
        levels++;
        larger >>= 1;
    }
    return std::min(levels, TERRAIN_MAX_LEVELS);
}

/*
TerrainPyramid_Detail: where the first map's finest cells find the pyramid
cell of a finer map that covers them: for each map number a coverage byte
may hold, that map's pyramid level matching the first map's cells, or none
when the number names no map or the map has no such level.
*/
struct TerrainPyramidDetail {
    const float* level = nullptr;  // none: the cells it covers take nothing from it
    int32_t cols = 0, rows = 0, offsetX = 0, offsetY = 0;
};

static void TerrainPyramid_FindDetails(TerrainMap* const* maps, int count, const TerrainMap* first,
                                       TerrainPyramidDetail* details) {
    const int32_t s = first->levelShift;
    for (int b = 1; b < count && b < 256; b++) {
        const TerrainMap* d = maps[b];
        const int32_t level = d->pyramidLevels - s - 1;
        if (s < 0 || s > 30 || level < 0 || level >= d->pyramidLevels || d->pyramid[level] == nullptr) {
            continue;
        }
        const int32_t cols = d->pyramidColumns[level], rows = d->pyramidRows[level];
        if (cols < 1 || rows < 1) {
            continue;
        }
        details[b] = TerrainPyramidDetail{d->pyramid[level], cols, rows, d->offsetX, d->offsetY};
    }
}

/*
TerrainPyramid_CoveredRange: for the first map, a finest cell whose two
opposite coverage bytes name one finer map starts from that map's pyramid
cell at the same place, so that the base map's ranges include the detail
lying over it. 0 when the cell is not covered or the detail has no such cell.
*/
static int TerrainPyramid_CoveredRange(const TerrainMap* first, const TerrainPyramidDetail* details, int count,
                                       const uint8_t* coverRow, const uint8_t* coverBelow, int32_t i, int32_t j,
                                       float* lo, float* hi) {
    const int32_t cc = first->coverageColumns[0];
    uint8_t b = coverRow[std::min(i, cc - 1)];
    uint8_t b2 = coverBelow[std::min(i + 1, cc - 1)];
    if (b == 0 || b2 == 0 || b >= count || details[b].level == nullptr) {
        return 0;
    }
    const TerrainPyramidDetail& d = details[b];
    const int32_t s = first->levelShift;
    int32_t col = std::clamp((int32_t(uint32_t(i) << s) - d.offsetX) >> s, 0, d.cols - 1);
    int32_t row = std::clamp((int32_t(uint32_t(j) << s) - d.offsetY) >> s, 0, d.rows - 1);
    const float* cell = d.level + 2 * (size_t(row) * d.cols + col);
    *lo = cell[0];
    *hi = cell[1];
    return 1;
}

/*
TerrainMap_BuildPyramid: the finest level holds each sample cell's range
over its four corners; each coarser level the range of the 2 x 2 cells
below it, never counting the finest level's last column and row (they
reach past the last sample). Per level the largest range is kept.
*/
void TerrainMap_BuildPyramid(TerrainMap* const* maps, int count, int index) {
    TerrainMap* map = maps[index];
    TerrainMap_FreePyramid(map);
    const int32_t n = map->loadedWidth, m = map->loadedHeight;
    if (n <= 0 || m <= 0 || map->heights == nullptr) {
        return;
    }
    const int32_t L = TerrainPyramid_LevelCount(n, m);
    map->pyramidLevels = L;
    for (int32_t k = 0; k < L; k++) {
        map->pyramidColumns[k] = n >> (L - 1 - k);
        map->pyramidRows[k] = m >> (L - 1 - k);
        size_t cells = size_t(map->pyramidColumns[k]) * size_t(map->pyramidRows[k]);
        map->pyramid[k] = cells > 0 ? static_cast<float*>(Mem_Alloc(16, cells * 2 * sizeof(float))) : nullptr;
    }
    // Only the first map takes in the detail over it, and only with a coverage grid.
    TerrainPyramidDetail details[256];
    const bool covered = index == 0 && map->coverageLevels >= 1 && map->coverage[0] != nullptr;
    if (covered) {
        TerrainPyramid_FindDetails(maps, count, map, details);
    }
    const int32_t coverColumns = covered ? map->coverageColumns[0] : 0;
    const float* h = map->heights;
    float* fine = map->pyramid[L - 1];
    float range = 0.0f;
    for (int32_t j = 0; j < m; j++) {
        const float* row = h + size_t(j) * n;
        const float* below = h + size_t(std::min(j + 1, m - 1)) * n;
        float* out = fine + 2 * size_t(j) * n;
        // The coverage rows of this sample row and the next (the last row repeats).
        const uint8_t* coverRow = nullptr;
        const uint8_t* coverBelow = nullptr;
        if (covered) {
            const int32_t cc = map->coverageColumns[0], cr = map->coverageRows[0];
            coverRow = map->coverage[0] + std::min(j, cr - 1) * cc;
            coverBelow = map->coverage[0] + std::min(j + 1, cr - 1) * cc;
        }
        // The cell's left corners are the previous cell's right ones; the
        // last cell's right corners are its own (the last sample).
        float here = row[0], hereBelow = below[0];
        const float* rowNext = n > 1 ? row + 1 : row;
        const float* belowNext = n > 1 ? below + 1 : below;
        for (int32_t i = 0; i < n; i++) {
            const float next = *rowNext, nextBelow = *belowNext;
            if (i + 2 < n) {
                rowNext++;
                belowNext++;
            }
            float lo = here, hi = lo;
            float clo, chi;
            // Most cells lie under no detail: their first coverage byte says so.
            if (covered && coverRow[std::min(i, coverColumns - 1)] != 0 &&
                TerrainPyramid_CoveredRange(map, details, count, coverRow, coverBelow, i, j, &clo, &chi)) {
                lo = std::min(lo, clo);
                hi = std::max(hi, chi);
            }
            lo = std::min(lo, hereBelow);
            hi = std::max(hi, hereBelow);
            lo = std::min(lo, nextBelow);
            hi = std::max(hi, nextBelow);
            lo = std::min(lo, next);
            hi = std::max(hi, next);
            out[0] = lo;
            out[1] = hi;
            out += 2;
            range = std::max(range, hi - lo);
            here = next;
            hereBelow = nextBelow;
        }
    }
    map->pyramidRange[L - 1] = range;
    for (int32_t k = L - 2; k >= 0; k--) {
        const int32_t cols = map->pyramidColumns[k], rows = map->pyramidRows[k];
        const int32_t fcols = map->pyramidColumns[k + 1], frows = map->pyramidRows[k + 1];
        const int32_t lastCol = std::min(fcols - 1, n - 2), lastRow = std::min(frows - 1, m - 2);
        const float* finer = map->pyramid[k + 1];
        float* level = map->pyramid[k];
        range = 0.0f;
        for (int32_t j = 0; j < rows; j++) {
            // The two finer rows under this row, and per cell the two finer columns.
            const float* rowCells[2] = {finer + 2 * size_t(std::max(0, std::min(2 * j, lastRow))) * fcols,
                                        finer + 2 * size_t(std::max(0, std::min(2 * j + 1, lastRow))) * fcols};
            float* out = level + 2 * size_t(j) * cols;
            // Cells whose two finer columns both lie within the counted ones need no clamping.
            const int32_t unclamped = lastCol >= 1 ? std::min(cols, (lastCol + 1) / 2) : 0;
            // Cells whose two finer columns both lie within the counted ones
            // take the four finer cells side by side.
            const float* upper = rowCells[0];
            const float* lower = rowCells[1];
            for (int32_t i = 0; i < unclamped; i++, upper += 4, lower += 4, out += 2) {
                float lo = INFINITY, hi = -INFINITY;
                for (const float* cells : {upper, lower}) {
                    lo = std::min(lo, cells[0]);
                    hi = std::max(hi, cells[1]);
                    lo = std::min(lo, cells[2]);
                    hi = std::max(hi, cells[3]);
                }
                out[0] = lo;
                out[1] = hi;
                range = std::max(range, hi - lo);
            }
            for (int32_t i = unclamped; i < cols; i++, out += 2) {
                const size_t fi0 = 2 * size_t(std::max(0, std::min(2 * i, lastCol)));
                const size_t fi1 = 2 * size_t(std::max(0, std::min(2 * i + 1, lastCol)));
                float lo = INFINITY, hi = -INFINITY;
                for (const float* cells : rowCells) {
                    lo = std::min(lo, cells[fi0]);
                    hi = std::max(hi, cells[fi0 + 1]);
                    lo = std::min(lo, cells[fi1]);
                    hi = std::max(hi, cells[fi1 + 1]);
                }
                out[0] = lo;
                out[1] = hi;
                range = std::max(range, hi - lo);
            }
        }
        map->pyramidRange[k] = range;
    }
    Terrain_State.pyramidsUpToDate = 1;
}

void Terrain_BuildPyramids(Terrain* terrain) {
    if (terrain != nullptr) {
        terrain->pyramidsAwaitLoad = 0;
    }
    Terrain_CollectMaps(terrain);
    for (int k = Terrain_State.mapsCollected - 1; k >= 0; k--) {
        TerrainMap_BuildPyramid(Terrain_State.maps, Terrain_State.mapsCollected, k);
    }
    Terrain_State.pyramidsUpToDate = 1;
}

/*
TerrainCoverage_Offset: a map's first sample centre relative to the first
map's, in first-map cells, rounded down after adding a half (x, or y with
`vertical`); 0 in y when a cell size is 0.
*/
static double TerrainCoverage_Offset(const TerrainMapGeometry& gs, const TerrainMapGeometry& g0, int vertical) {
    if (!vertical) {
        return std::floor(((gs.x - (gs.w - gs.cx) / 2) - (g0.x - (g0.w - g0.cx) / 2)) / g0.cx + 0.5);
    }
    if (gs.cy == 0.0 || g0.cy == 0.0) {
        return 0.0;
    }
    return std::floor(((gs.y - (gs.h - gs.cy) / 2) - (g0.y - (g0.h - g0.cy) / 2)) / g0.cy + 0.5);
}

/*
TerrainCoverage_Refuse: judges the terrain's maps afresh against the first
one and flags those whose place in the finest grid cannot be held: a cell
ratio that makes the renderer's root square (the first map's larger count
shifted by log2 of the ratio) pass the grid span, or an offset past it.
Without this the offsets were out-of-range doubles cast to int32 and the
root's S << shift overflowed. Returns the count of maps left.
*/
static int TerrainCoverage_Refuse(Terrain* terrain, TerrainMap** maps) {
    QTask* self = &terrain->base.obj.task;
    for (QTask* child = Task_GetFirstChild(self); child != nullptr; child = Task_GetNextSibling(child)) {
        if (TaskType_IsA(child->type, TerrainMap_Type)) {
            reinterpret_cast<TerrainMap*>(child)->refused = 0;
        }
    }
    const int count = Terrain_GetMaps(terrain, maps, TERRAIN_MAX_MAPS, 1);
    if (count < 2) {
        return count;
    }
    const TerrainMapGeometry g0 = TerrainMap_GetGeometry(maps[0]);
    if (g0.n <= 0 || g0.m <= 0 || !(g0.cx > 0.0)) {
        return count;
    }
    const double side = std::max(g0.n, g0.m), span = double(TERRAIN_MAX_GRID_SPAN);
    double e = 1.0;
    int refusedAny = 0;
    for (int s = 1; s < count; s++) {
        const TerrainMapGeometry gs = TerrainMap_GetGeometry(maps[s]);
        if (gs.n <= 0 || gs.m <= 0 || !(gs.cx > 0.0) || gs.cx > g0.cx) {
            continue;
        }
        const double ratio = std::floor(g0.cx / gs.cx);
        if (!std::isfinite(ratio) || side * std::exp2(std::floor(std::log2(ratio))) > span) {
            PC_Warning("Heightmap %d refused: its cells are %.0f times finer than the first map's, and the "
                       "drawn grid would pass %lld cells",
                       maps[s]->id, ratio, static_cast<long long>(TERRAIN_MAX_GRID_SPAN));
            maps[s]->refused = 1;
            refusedAny = 1;
            continue;
        }
        e = std::max(e, ratio);
    }
    for (int s = 1; s < count; s++) {
        const TerrainMapGeometry gs = TerrainMap_GetGeometry(maps[s]);
        if (maps[s]->refused || gs.n <= 0 || gs.m <= 0 || gs.w == 0.0 || gs.h == 0.0 || gs.cx > g0.cx) {
            continue;
        }
        const double ox = e * TerrainCoverage_Offset(gs, g0, 0), oy = e * TerrainCoverage_Offset(gs, g0, 1);
        if (!std::isfinite(ox) || !std::isfinite(oy) || std::fabs(ox) > span || std::fabs(oy) > span) {
            PC_Warning("Heightmap %d refused: it lies %.17g, %.17g finest cells from the first map, past the "
                       "drawn grid's %lld",
                       maps[s]->id, ox, oy, static_cast<long long>(TERRAIN_MAX_GRID_SPAN));
            maps[s]->refused = 1;
            refusedAny = 1;
        }
    }
    return refusedAny ? Terrain_GetMaps(terrain, maps, TERRAIN_MAX_MAPS, 1) : count;
}

/*
Terrain_BuildCoverage: per map and level, each cell gets the index of the
last later map at least as fine that covers the cell (with a tolerance of
4.096 units); then every map at least as fine as the first gets its offset
in the finest grid and its level shift. Maps that cannot be placed in the
finest grid are refused first (TerrainCoverage_Refuse).
*/
void Terrain_BuildCoverage(Terrain* terrain) {
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    const int count = TerrainCoverage_Refuse(terrain, maps);
    TerrainMapGeometry g[TERRAIN_MAX_MAPS];
    for (int q = 0; q < count; q++) {
        g[q] = TerrainMap_GetGeometry(maps[q]);
    }
    for (int q = 0; q < count; q++) {
        TerrainMap* Q = maps[q];
        TerrainMap_FreeCoverage(Q);
        Q->offsetX = Q->offsetY = Q->levelShift = 0;
        const TerrainMapGeometry& gq = g[q];
        if (gq.n <= 0 || gq.m <= 0) {
            continue;
        }
        const double dx = gq.cx, dy = gq.cy;
        int32_t c = gq.n, r = gq.m, level = 0;
        while (c >= 1 && r >= 1 && level < TERRAIN_MAX_LEVELS) {
            const double fx = gq.w / c, fy = gq.h / r;
            uint8_t* grid = static_cast<uint8_t*>(Mem_Alloc(16, size_t(c) * size_t(r)));
            std::memset(grid, 0, size_t(c) * size_t(r));
            for (int s = q + 1; s < count; s++) {
                const TerrainMapGeometry& gs = g[s];
                if (gs.n <= 0 || gs.m <= 0 || gs.cx > dx || gs.cy > dy) {
                    continue;
                }
                const double xlo = gs.x - gs.w / 2 + gs.cx / 2 - TERRAIN_COVER_TOLERANCE;
                const double xhi = gs.x + gs.w / 2 + gs.cx / 2 + TERRAIN_COVER_TOLERANCE;
                const double ylo = gs.y - gs.h / 2 + gs.cy / 2 - TERRAIN_COVER_TOLERANCE;
                const double yhi = gs.y + gs.h / 2 + gs.cy / 2 + TERRAIN_COVER_TOLERANCE;
                for (int32_t l = 0; l < r; l++) {
                    const double E = gq.y - gq.h / 2 + dy / 2 + l * fy;
                    if (!(E >= ylo && E + fy <= yhi)) {
                        continue;
                    }
                    for (int32_t k = 0; k < c; k++) {
                        const double G = gq.x - gq.w / 2 + dx / 2 + k * fx;
                        if (G >= xlo && G + fx <= xhi) {
                            grid[size_t(l) * c + k] = uint8_t(s);
                        }
                    }
                }
            }
            Q->coverage[level] = grid;
            Q->coverageColumns[level] = c;
            Q->coverageRows[level] = r;
            level++;
            c >>= 1;
            r >>= 1;
        }
        Q->coverageLevels = level;
    }
    if (count == 0 || g[0].n <= 0 || g[0].m <= 0) {
        return;
    }
    const double px = g[0].cx;
    int32_t e = 1;
    for (int s = 0; s < count; s++) {
        if (g[s].cx > 0.0) {
            double ratio = std::floor(px / g[s].cx);
            if (ratio > e && ratio < 1e9) {
                e = int32_t(ratio);
            }
        }
    }
    for (int s = 0; s < count; s++) {
        const TerrainMapGeometry& gs = g[s];
        if (gs.n <= 0 || gs.m <= 0 || gs.w == 0.0 || gs.h == 0.0 || gs.cx > px) {
            continue;
        }
        // In range: TerrainCoverage_Refuse left out every later map whose offset passes the
        // grid span; only the first map's own (0) can be no number, from a position that is none.
        const double ox = e * TerrainCoverage_Offset(gs, g[0], 0), oy = e * TerrainCoverage_Offset(gs, g[0], 1);
        maps[s]->offsetX = std::isfinite(ox) ? int32_t(ox) : 0;
        maps[s]->offsetY = std::isfinite(oy) ? int32_t(oy) : 0;
        double quotient = std::floor(px / gs.cx);
        maps[s]->levelShift = quotient > 0.0 ? int32_t(std::floor(std::log2(e / quotient))) : 0;
    }
}
