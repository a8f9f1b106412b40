// The forest's trace grid: tree boxes from the model's collision geometry,
// filed in square cells; a segment's lookup walks the cells under it row by
// row and keeps the trees whose box it passes through.
#include "environment/forestgrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "environment/forest.h"
#include "render/mesh.h"
#include "render/meshcollision.h"

namespace {

// The grid is at most this many cells a side; a tree over more cells than
// FORESTGRID_WIDE_TREE is asked by every segment instead of being filed.
constexpr int32_t FORESTGRID_MAX_SIDE = 1024;
constexpr int64_t FORESTGRID_WIDE_TREE = 256;
// An orientation further than this from a rotation is not bounded by its box.
constexpr double FORESTGRID_MAX_SKEW = 1e-3;
// World units every box grows by, and the share of its size it grows by
// besides, for the float rounding of the rigid trace in the tree's own frame.
constexpr double FORESTGRID_MARGIN = 64.0;
constexpr double FORESTGRID_MARGIN_SHARE = 1e-4;
// The share of a segment's distance from the forest's position it grows by.
constexpr double FORESTGRID_SEGMENT_SHARE = 4e-6;

struct ForestGridLocalBox {
    double lo[3], hi[3];
    bool any;      // a vertex was seen
    bool bounded;  // every vertex was finite
};

/*
ForestGrid_ModelBox: the box of every vertex of every collision set of the
level's mesh: whichever set a trace asks, its triangles lie inside.
*/
ForestGridLocalBox ForestGrid_ModelBox(Mesh* mesh) {
    ForestGridLocalBox box{{0, 0, 0}, {0, 0, 0}, false, true};
    if (mesh != nullptr) {
        const int sets = MeshCollision_GetSetCount(mesh);
        for (int s = 0; s < sets; s++) {
            const CollisionSet* set = MeshCollision_GetSet(mesh, s);
            if (set == nullptr || set->vertices == nullptr) {
                continue;
            }
            for (int32_t v = 0; v < set->vertexCount; v++) {
                const double p[3] = {set->vertices[v].x, set->vertices[v].y, set->vertices[v].z};
                for (int a = 0; a < 3; a++) {
                    if (!std::isfinite(p[a])) {
                        box.bounded = false;
                        continue;
                    }
                    box.lo[a] = box.any ? std::min(box.lo[a], p[a]) : p[a];
                    box.hi[a] = box.any ? std::max(box.hi[a], p[a]) : p[a];
                }
                box.any = true;
            }
        }
    }
    return box;
}

/*
ForestGrid_TreeBox: the tree's box relative to the forest's position. The
rigid trace takes a point to the tree's frame by the transposed orientation
and the scale, so a point of the model box stands at position + M (s l);
an orientation that is not a rotation within FORESTGRID_MAX_SKEW, a scale
of zero or anything not finite gives no box.
*/
bool ForestGrid_TreeBox(const ForestGridLocalBox& local, const ForestTree& tree, ForestGridBox* out) {
    const float* m = tree.orientation.m;
    const double s[3] = {tree.scale.x, tree.scale.y, tree.scale.z};
    const double p[3] = {tree.position.x, tree.position.y, tree.position.z};
    for (int k = 0; k < 9; k++) {
        if (!std::isfinite(m[k])) return false;
    }
    for (int a = 0; a < 3; a++) {
        if (!std::isfinite(s[a]) || s[a] == 0.0 || !std::isfinite(p[a])) return false;
    }
    double skew = 0.0;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            double dot = 0.0;
            for (int k = 0; k < 3; k++) dot += double(m[k * 3 + i]) * double(m[k * 3 + j]);
            skew = std::max(skew, std::fabs(dot - (i == j ? 1.0 : 0.0)));
        }
    }
    if (skew > FORESTGRID_MAX_SKEW) {
        return false;
    }
    double centre[3], half[3], far = 0.0;
    for (int j = 0; j < 3; j++) {
        centre[j] = s[j] * 0.5 * (local.lo[j] + local.hi[j]);
        half[j] = std::fabs(s[j]) * 0.5 * (local.hi[j] - local.lo[j]);
        const double reach = std::fabs(s[j]) * std::max(std::fabs(local.lo[j]), std::fabs(local.hi[j]));
        far += reach * reach;
    }
    far = std::sqrt(far);
    const double margin = FORESTGRID_MARGIN + (FORESTGRID_MARGIN_SHARE + 8.0 * skew) * far;
    for (int i = 0; i < 3; i++) {
        double c = 0.0, e = 0.0;
        for (int j = 0; j < 3; j++) {
            c += double(m[i * 3 + j]) * centre[j];
            e += std::fabs(double(m[i * 3 + j])) * half[j];
        }
        out->lo[i] = p[i] + c - e - margin;
        out->hi[i] = p[i] + c + e + margin;
    }
    return true;
}

// A model with more planes than this is left to the rigid trace alone.
constexpr size_t FORESTGRID_MAX_PLANES = 64;
// Corners within this of a plane join it; the plane's slab grows by it.
constexpr double FORESTGRID_PLANE_JOIN = 1e-3;
// The plane test's slab: this many units, the shares of the segment's reach
// and of the model's, for the rounding of the rigid trace in single precision.
constexpr double FORESTGRID_PLANE_SLACK = 1.0;
constexpr double FORESTGRID_PLANE_SHARE = 1e-5;

/*
ForestGrid_ModelPlanes: the planes of every triangle of every collision set
of the level's mesh; triangles in one plane share it, its box grown by
theirs. A triangle with no plane (its corners in a line) or too many planes
leave the test off, so that only the rigid trace decides.
*/
bool ForestGrid_ModelPlanes(Mesh* mesh, std::vector<ForestGridPlane>* planes, double* reach) {
    planes->clear();
    *reach = 0.0;
    if (mesh != nullptr) {
        const int sets = MeshCollision_GetSetCount(mesh);
        for (int s = 0; s < sets; s++) {
            const CollisionSet* set = MeshCollision_GetSet(mesh, s);
            if (set == nullptr) {
                continue;
            }
            for (int32_t t = 0; t < set->triangleCount; t++) {
                const CollisionTriangle& tri = set->triangles[t];
                double p[3][3];
                for (int k = 0; k < 3; k++) {
                    if (tri.v[k] >= set->vertexCount) return false;
                    const CollisionVertex& v = set->vertices[tri.v[k]];
                    p[k][0] = v.x, p[k][1] = v.y, p[k][2] = v.z;
                    for (int a = 0; a < 3; a++) {
                        if (!std::isfinite(p[k][a])) return false;
                        *reach = std::max(*reach, std::fabs(p[k][a]));
                    }
                }
                const double e1[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
                const double e2[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
                double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                               e1[0] * e2[1] - e1[1] * e2[0]};
                const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                const double e1Length = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
                const double e2Length = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
                if (!(length > 1e-6 * e1Length * e2Length) || length == 0.0) {
                    return false;
                }
                for (double& c : n) c /= length;
                ForestGridPlane* into = nullptr;
                for (ForestGridPlane& plane : *planes) {
                    bool inside = true;
                    for (int k = 0; k < 3 && inside; k++) {
                        const double off = plane.n[0] * p[k][0] + plane.n[1] * p[k][1] + plane.n[2] * p[k][2] - plane.d;
                        inside = std::fabs(off) <= FORESTGRID_PLANE_JOIN;
                    }
                    const double facing = std::fabs(plane.n[0] * n[0] + plane.n[1] * n[1] + plane.n[2] * n[2]);
                    if (inside && facing > 1.0 - 1e-9) {
                        into = &plane;
                        break;
                    }
                }
                if (into == nullptr) {
                    if (planes->size() >= FORESTGRID_MAX_PLANES) {
                        return false;
                    }
                    ForestGridPlane plane{};
                    for (int a = 0; a < 3; a++) {
                        plane.n[a] = n[a];
                        plane.lo[a] = plane.hi[a] = p[0][a];
                    }
                    plane.d = n[0] * p[0][0] + n[1] * p[0][1] + n[2] * p[0][2];
                    plane.thickness = FORESTGRID_PLANE_JOIN;
                    planes->push_back(plane);
                    into = &planes->back();
                }
                for (int k = 0; k < 3; k++) {
                    for (int a = 0; a < 3; a++) {
                        into->lo[a] = std::min(into->lo[a], p[k][a]);
                        into->hi[a] = std::max(into->hi[a], p[k][a]);
                    }
                }
            }
        }
    }
    // The widest planes first: a segment that may hit the model most often crosses one of them, and
    // the test ends at the first plane it crosses inside the box of its triangles.
    auto extent = [](const ForestGridPlane& plane) {
        const double x = plane.hi[0] - plane.lo[0], y = plane.hi[1] - plane.lo[1], z = plane.hi[2] - plane.lo[2];
        return x * y + y * z + z * x;
    };
    std::stable_sort(planes->begin(), planes->end(),
                     [&](const ForestGridPlane& u, const ForestGridPlane& v) { return extent(u) > extent(v); });
    return true;
}

// The cell index of coordinate v on a grid from `origin` with `count` cells
// of 1 / `perCell`, held inside it. Filing and lookups both use it, so a box
// and a segment that overlap always share a cell, whatever the rounding.
inline int32_t ForestGrid_CellOf(double v, double origin, double perCell, int32_t count) {
    const double at = (v - origin) * perCell;
    if (!(at >= 0.0)) return 0;
    if (at >= double(count - 1)) return count - 1;
    return int32_t(at);
}

// How far the lookup of a..b widens every box: its rounding in the tree's frame grows with distance.
double ForestGrid_SegmentSlack(const ForestGrid* grid, const Vec3d& a, const Vec3d& b) {
    const double far = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(b.x), std::fabs(b.y),
                                 std::fabs(b.z)});
    return FORESTGRID_SEGMENT_SHARE * (far + grid->reach);
}

// A segment as the slab test takes it: its start, its direction's reciprocals and the slack.
using ForestGridRay = ForestGridSegment;

ForestGridRay ForestGrid_RayOf(const Vec3d& a, const Vec3d& b, double slack) {
    ForestGridRay ray{{a.x, a.y, a.z}, {b.x - a.x, b.y - a.y, b.z - a.z}, {0, 0, 0}, slack, true};
    for (int i = 0; i < 3; i++) ray.inv[i] = ray.d[i] != 0.0 ? 1.0 / ray.d[i] : 0.0;
    return ray;
}

// The segment against the box widened by its slack on every side (slab by slab); its part inside.
inline bool ForestGrid_RayInBox(const ForestGridBox& box, const ForestGridRay& ray, double* t0Out, double* t1Out) {
    double t0 = 0.0, t1 = 1.0;
    for (int i = 0; i < 3; i++) {
        const double lo = box.lo[i] - ray.slack, hi = box.hi[i] + ray.slack;
        if (ray.d[i] == 0.0) {
            if (ray.a[i] < lo || ray.a[i] > hi) return false;
            continue;
        }
        double ta = (lo - ray.a[i]) * ray.inv[i], tb = (hi - ray.a[i]) * ray.inv[i];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    *t0Out = t0;
    *t1Out = t1;
    return true;
}

inline bool ForestGrid_RayMeetsBox(const ForestGridBox& box, const ForestGridRay& ray) {
    double t0, t1;
    return ForestGrid_RayInBox(box, ray, &t0, &t1);
}

// The box of a tree asked by every segment: it holds every point.
ForestGridBox ForestGrid_Everywhere() {
    const double inf = std::numeric_limits<double>::infinity();
    return ForestGridBox{{-inf, -inf, -inf}, {inf, inf, inf}};
}

bool ForestGrid_Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

/*
ForestGrid_Build: the model box, then each tree's box by rank; the cell is
the mean width of the boxes (a segment then meets few trees it does not
touch), grown so that the grid stays within FORESTGRID_MAX_SIDE a side.
*/
ForestGrid* ForestGrid_Build(const VirModel* model, int32_t level, const ForestTree* const* trees, int32_t count) {
    ForestGrid* grid = new ForestGrid{};
    grid->model = model;
    grid->level = level;
    Mesh* mesh = VirModel_GetLevelMesh(model, level);
    grid->mesh = mesh;
    count = std::max(count, 0);
    grid->trees.assign(trees, trees + count);
    grid->boxes.resize(size_t(count));
    grid->frames.resize(size_t(count));
    grid->seen.assign(size_t(count), 0u);
    grid->lookup = 0;
    grid->planeTest = ForestGrid_ModelPlanes(mesh, &grid->planes, &grid->modelReach);
    grid->modelRadius = 0.0;
    for (const ForestGridPlane& plane : grid->planes) {
        // The farthest corner of the plane's box from the model's upright axis.
        const double x = std::max(std::fabs(plane.lo[0]), std::fabs(plane.hi[0]));
        const double y = std::max(std::fabs(plane.lo[1]), std::fabs(plane.hi[1]));
        grid->modelRadius = std::max(grid->modelRadius, std::sqrt(x * x + y * y));
    }
    for (size_t k = 0; k < grid->planes.size(); k++) {
        for (int a = 0; a < 3; a++) {
            grid->modelLo[a] = k == 0 ? grid->planes[k].lo[a] : std::min(grid->modelLo[a], grid->planes[k].lo[a]);
            grid->modelHi[a] = k == 0 ? grid->planes[k].hi[a] : std::max(grid->modelHi[a], grid->planes[k].hi[a]);
        }
    }
    const ForestGridLocalBox local = ForestGrid_ModelBox(mesh);
    grid->empty = !local.any && local.bounded;
    if (grid->empty) {
        return grid;
    }
    std::vector<int32_t> boxed;
    double minX = 0, maxX = 0, minY = 0, maxY = 0, width = 0.0;
    for (int32_t r = 0; r < count; r++) {
        if (!local.bounded || !ForestGrid_TreeBox(local, *trees[r], &grid->boxes[size_t(r)])) {
            grid->boxes[size_t(r)] = ForestGrid_Everywhere();
            grid->always.push_back(r);
            continue;
        }
        const ForestTree& tree = *trees[r];
        ForestGridFrame& frame = grid->frames[size_t(r)];
        const double scale[3] = {tree.scale.x, tree.scale.y, tree.scale.z};
        for (int j = 0; j < 3; j++) {
            for (int k = 0; k < 3; k++) frame.toLocal[j * 3 + k] = double(tree.orientation.m[k * 3 + j]) / scale[j];
        }
        frame.position[0] = tree.position.x, frame.position[1] = tree.position.y, frame.position[2] = tree.position.z;
        const ForestGridBox& b = grid->boxes[size_t(r)];
        for (int a = 0; a < 3; a++) {
            grid->reach = std::max({grid->reach, std::fabs(b.lo[a]), std::fabs(b.hi[a])});
        }
        grid->zLo = boxed.empty() ? b.lo[2] : std::min(grid->zLo, b.lo[2]);
        grid->zHi = boxed.empty() ? b.hi[2] : std::max(grid->zHi, b.hi[2]);
        minX = boxed.empty() ? b.lo[0] : std::min(minX, b.lo[0]);
        maxX = boxed.empty() ? b.hi[0] : std::max(maxX, b.hi[0]);
        minY = boxed.empty() ? b.lo[1] : std::min(minY, b.lo[1]);
        maxY = boxed.empty() ? b.hi[1] : std::max(maxY, b.hi[1]);
        width += std::max(b.hi[0] - b.lo[0], b.hi[1] - b.lo[1]);
        boxed.push_back(r);
    }
    if (boxed.empty()) {
        return grid;
    }
    double cell = width / double(boxed.size());
    const double side = std::max(maxX - minX, maxY - minY);
    cell = std::max({cell, side / double(FORESTGRID_MAX_SIDE), 1.0});
    grid->x0 = minX;
    grid->y0 = minY;
    grid->cell = cell;
    grid->perCell = 1.0 / cell;
    grid->nx = std::clamp(int32_t(std::ceil((maxX - minX) / cell)), 1, FORESTGRID_MAX_SIDE);
    grid->ny = std::clamp(int32_t(std::ceil((maxY - minY) / cell)), 1, FORESTGRID_MAX_SIDE);
    // Each filed tree: the cells its box covers, counted, then listed by rank.
    struct Span {
        int32_t i0, i1, j0, j1;
    };
    std::vector<Span> spans(boxed.size());
    std::vector<int32_t> counts(size_t(grid->nx) * size_t(grid->ny) + 1, 0);
    for (size_t k = 0; k < boxed.size(); k++) {
        const ForestGridBox& b = grid->boxes[size_t(boxed[k])];
        Span& s = spans[k];
        s.i0 = ForestGrid_CellOf(b.lo[0], grid->x0, grid->perCell, grid->nx);
        s.i1 = ForestGrid_CellOf(b.hi[0], grid->x0, grid->perCell, grid->nx);
        s.j0 = ForestGrid_CellOf(b.lo[1], grid->y0, grid->perCell, grid->ny);
        s.j1 = ForestGrid_CellOf(b.hi[1], grid->y0, grid->perCell, grid->ny);
        if (int64_t(s.i1 - s.i0 + 1) * int64_t(s.j1 - s.j0 + 1) > FORESTGRID_WIDE_TREE) {
            grid->always.push_back(boxed[k]);
            s.i1 = s.i0 - 1;
            continue;
        }
        for (int32_t j = s.j0; j <= s.j1; j++) {
            for (int32_t i = s.i0; i <= s.i1; i++) counts[size_t(j) * size_t(grid->nx) + size_t(i)]++;
        }
    }
    std::sort(grid->always.begin(), grid->always.end());
    grid->cellStart.assign(counts.size(), 0);
    for (size_t c = 0; c + 1 < counts.size(); c++) grid->cellStart[c + 1] = grid->cellStart[c] + counts[c];
    grid->cellRanks.resize(size_t(grid->cellStart.back()));
    std::vector<int32_t> next(grid->cellStart.begin(), grid->cellStart.end() - 1);
    for (size_t k = 0; k < boxed.size(); k++) {
        const Span& s = spans[k];
        for (int32_t j = s.j0; j <= s.j1; j++) {
            for (int32_t i = s.i0; i <= s.i1; i++) {
                grid->cellRanks[size_t(next[size_t(j) * size_t(grid->nx) + size_t(i)]++)] = boxed[k];
            }
        }
    }
    return grid;
}

void ForestGrid_Free(ForestGrid* grid) { delete grid; }

bool ForestGrid_Matches(const ForestGrid* grid, const VirModel* model, int32_t level) {
    return grid != nullptr && grid->model == model && grid->level == level &&
           grid->mesh == VirModel_GetLevelMesh(model, level);
}

bool ForestGrid_Interval(const ForestGrid* grid, int32_t rank, const Vec3d& a, const Vec3d& b, double* t0, double* t1) {
    *t0 = 0.0;
    *t1 = 1.0;
    if (!ForestGrid_Finite(a) || !ForestGrid_Finite(b)) return true;
    const ForestGridRay ray = ForestGrid_RayOf(a, b, ForestGrid_SegmentSlack(grid, a, b));
    return ForestGrid_RayInBox(grid->boxes[size_t(rank)], ray, t0, t1);
}

ForestGridSegment ForestGrid_Segment(const ForestGrid* grid, const Vec3d& a, const Vec3d& b) {
    if (!ForestGrid_Finite(a) || !ForestGrid_Finite(b)) return ForestGridSegment{{}, {}, {}, 0.0, false};
    return ForestGrid_RayOf(a, b, ForestGrid_SegmentSlack(grid, a, b));
}

bool ForestGrid_SegmentMeets(const ForestGrid* grid, int32_t rank, const ForestGridSegment& segment) {
    return !segment.finite || ForestGrid_RayMeetsBox(grid->boxes[size_t(rank)], segment);
}

bool ForestGrid_Meets(const ForestGrid* grid, int32_t rank, const Vec3d& a, const Vec3d& b) {
    return ForestGrid_SegmentMeets(grid, rank, ForestGrid_Segment(grid, a, b));
}

/*
ForestGrid_MayHit: the segment in the tree's frame as the rigid trace takes
it (the transposed orientation, then the scale), in double precision; first
the part of it inside the box of all the model's triangles (grown by the
rounding slack and the planes' thickness): a segment passing beside that
box meets no triangle, whichever way the tree is turned; nor one that stays
farther from the model's upright axis than any triangle reaches (a crown of
crossed boards fills a cylinder, not its box). Then for each
plane, the part of that within the plane's slab (its rounding slack on both
sides) and the box of that part against the box of the plane's triangles.
A tree the box lookup could not bound is always asked.
*/
bool ForestGrid_MayHit(const ForestGrid* grid, int32_t rank, const Vec3d& a, const Vec3d& b) {
    const ForestGridBox& box = grid->boxes[size_t(rank)];
    if (!grid->planeTest || !std::isfinite(box.lo[0]) || !ForestGrid_Finite(a) || !ForestGrid_Finite(b)) {
        return true;
    }
    const ForestGridFrame& f = grid->frames[size_t(rank)];
    const double da[3] = {a.x - f.position[0], a.y - f.position[1], a.z - f.position[2]};
    const double db[3] = {b.x - f.position[0], b.y - f.position[1], b.z - f.position[2]};
    double la[3], lb[3];
    for (int j = 0; j < 3; j++) {
        const double* row = f.toLocal + 3 * j;
        la[j] = row[0] * da[0] + row[1] * da[1] + row[2] * da[2];
        lb[j] = row[0] * db[0] + row[1] * db[1] + row[2] * db[2];
    }
    const double far = std::max({std::fabs(la[0]), std::fabs(la[1]), std::fabs(la[2]), std::fabs(lb[0]),
                                 std::fabs(lb[1]), std::fabs(lb[2])});
    const double slack = FORESTGRID_PLANE_SLACK + FORESTGRID_PLANE_SHARE * (far + grid->modelReach);
    double c0 = 0.0, c1 = 1.0;
    {
        const double margin = slack + FORESTGRID_PLANE_JOIN;
        for (int k = 0; k < 3; k++) {
            const double lo = grid->modelLo[k] - margin, hi = grid->modelHi[k] + margin, d = lb[k] - la[k];
            if (d == 0.0) {
                if (la[k] < lo || la[k] > hi) return false;
                continue;
            }
            double ta = (lo - la[k]) / d, tb = (hi - la[k]) / d;
            if (ta > tb) std::swap(ta, tb);
            c0 = std::max(c0, ta);
            c1 = std::min(c1, tb);
            if (c0 > c1) return false;
        }
        // The part inside the box against the upright cylinder round the model's axis that holds every triangle.
        const double ux = lb[0] - la[0], uy = lb[1] - la[1], uu = ux * ux + uy * uy;
        double t = uu > 0.0 ? -(la[0] * ux + la[1] * uy) / uu : c0;
        t = std::clamp(t, c0, c1);
        const double px = la[0] + t * ux, py = la[1] + t * uy, reach = grid->modelRadius + margin;
        if (px * px + py * py > reach * reach) return false;
    }
    for (const ForestGridPlane& plane : grid->planes) {
        const double margin = slack + plane.thickness;
        const double fa = plane.n[0] * la[0] + plane.n[1] * la[1] + plane.n[2] * la[2] - plane.d;
        const double fb = plane.n[0] * lb[0] + plane.n[1] * lb[1] + plane.n[2] * lb[2] - plane.d;
        if ((fa > margin && fb > margin) || (fa < -margin && fb < -margin)) {
            continue;
        }
        double t0 = c0, t1 = c1;
        if (fa != fb) {
            double ta = (-margin - fa) / (fb - fa), tb = (margin - fa) / (fb - fa);
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if (t0 > t1) continue;
        }
        bool overlaps = true;
        for (int k = 0; k < 3 && overlaps; k++) {
            const double u = la[k] + t0 * (lb[k] - la[k]), v = la[k] + t1 * (lb[k] - la[k]);
            overlaps = std::max(u, v) >= plane.lo[k] - margin && std::min(u, v) <= plane.hi[k] + margin;
        }
        if (overlaps) {
            return true;
        }
    }
    return false;
}

/*
ForestGrid_Lookup: the part of the segment within the height of every filed
box (widened by the slack), then the rows of cells that part's y range
covers; in each, the cells under the part inside the row (both widened by
the slack); every tree met for the first time in this lookup is kept, with
the part of the segment inside it, when the segment passes through its
box. The trees without a box come too.
*/
void ForestGrid_Lookup(ForestGrid* grid, const Vec3d& a, const Vec3d& b, std::vector<ForestGridMeet>* meets) {
    meets->clear();
    if (grid->empty) {
        return;
    }
    const int32_t count = int32_t(grid->trees.size());
    if (!ForestGrid_Finite(a) || !ForestGrid_Finite(b)) {
        for (int32_t r = 0; r < count; r++) meets->push_back(ForestGridMeet{r, 0.0, 1.0});
        return;
    }
    const double slack = ForestGrid_SegmentSlack(grid, a, b);
    const ForestGridRay ray = ForestGrid_RayOf(a, b, slack);
    ForestGridMeet meet{};
    for (int32_t r : grid->always) {
        if (ForestGrid_RayInBox(grid->boxes[size_t(r)], ray, &meet.enter, &meet.leave)) {
            meet.rank = r;
            meets->push_back(meet);
        }
    }
    auto byRank = [](const ForestGridMeet& x, const ForestGridMeet& y) { return x.rank < y.rank; };
    if (grid->nx <= 0 || grid->ny <= 0) {
        return;
    }
    // The part of the segment at the height of the filed boxes: each box's part lies within it.
    double z0 = 0.0, z1 = 1.0;
    if (ray.d[2] == 0.0) {
        if (a.z < grid->zLo - slack || a.z > grid->zHi + slack) return;
    } else {
        double ta = (grid->zLo - slack - a.z) * ray.inv[2], tb = (grid->zHi + slack - a.z) * ray.inv[2];
        if (ta > tb) std::swap(ta, tb);
        z0 = std::max(z0, ta);
        z1 = std::min(z1, tb);
        if (z0 > z1) return;
    }
    if (++grid->lookup == 0) {
        std::fill(grid->seen.begin(), grid->seen.end(), 0u);
        grid->lookup = 1;
    }
    const double cell = grid->cell;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double ya = a.y + z0 * dy, yb = a.y + z1 * dy;
    const double xa0 = a.x + z0 * dx, xb0 = a.x + z1 * dx;
    const double yLo = std::min(ya, yb) - slack, yHi = std::max(ya, yb) + slack;
    const double xLo = std::min(xa0, xb0) - slack, xHi = std::max(xa0, xb0) + slack;
    if (yHi < grid->y0 || yLo > grid->y0 + grid->ny * cell || xHi < grid->x0 || xLo > grid->x0 + grid->nx * cell) {
        std::sort(meets->begin(), meets->end(), byRank);
        return;
    }
    const int32_t j0 = ForestGrid_CellOf(yLo, grid->y0, grid->perCell, grid->ny);
    const int32_t j1 = ForestGrid_CellOf(yHi, grid->y0, grid->perCell, grid->ny);
    // The grid's tables read through locals: a push onto `meets` may not change them.
    const int32_t* start = grid->cellRanks.data();
    const int32_t* cellStart = grid->cellStart.data();
    const ForestGridBox* boxes = grid->boxes.data();
    uint32_t* seen = grid->seen.data();
    const uint32_t lookup = grid->lookup;
    const size_t nx = size_t(grid->nx);
    for (int32_t j = j0; j <= j1; j++) {
        // The part of the segment inside the row's band (the band widened by the slack).
        double t0 = z0, t1 = z1;
        if (dy != 0.0) {
            const double bandLo = grid->y0 + j * cell - slack, bandHi = grid->y0 + (j + 1) * cell + slack;
            double ta = (bandLo - a.y) * ray.inv[1], tb = (bandHi - a.y) * ray.inv[1];
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if (t0 > t1) continue;
        }
        const double xa = a.x + t0 * dx, xb = a.x + t1 * dx;
        const double partLo = std::min(xa, xb) - slack, partHi = std::max(xa, xb) + slack;
        const int32_t i0 = ForestGrid_CellOf(partLo, grid->x0, grid->perCell, grid->nx);
        const int32_t i1 = ForestGrid_CellOf(partHi, grid->x0, grid->perCell, grid->nx);
        for (int32_t i = i0; i <= i1; i++) {
            const size_t c = size_t(j) * nx + size_t(i);
            for (int32_t k = cellStart[c], end = cellStart[c + 1]; k < end; k++) {
                const int32_t r = start[k];
                if (seen[size_t(r)] == lookup) continue;
                // A box beside the part in this row is left for the rows where the part may reach it: any
                // point of the segment in the box lies in some row's part, whose cells hold the tree. The
                // test allows the slack once more, far past the rounding of the part's ends.
                const ForestGridBox& box = boxes[size_t(r)];
                if (box.hi[0] < partLo - slack || box.lo[0] > partHi + slack) continue;
                seen[size_t(r)] = lookup;
                if (ForestGrid_RayInBox(box, ray, &meet.enter, &meet.leave)) {
                    meet.rank = r;
                    meets->push_back(meet);
                }
            }
        }
    }
    if (meets->size() > 16) {
        std::sort(meets->begin(), meets->end(), byRank);
    } else {
        ForestGrid_SortShort(meets->data(), meets->size(), byRank);
    }
}
