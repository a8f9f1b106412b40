// The forest's trace grid: each tree's box (its model's collision geometry,
// every set of the level the trace asks, turned and scaled as the tree stands) filed in
// the square cells of a grid over the forest, so that a segment looks up
// only the trees whose box it passes through, in the order the k-d walk
// would ask them. Built on the first trace after the trees or the model
// change; the queries never see a tree the segment cannot touch, and never
// miss one it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/mathlib.h"
#include "render/mtp.h"

struct ForestTree;

// A tree's box, relative to the forest's position, with its rounding margin already added.
struct ForestGridBox {
    double lo[3], hi[3];
};

// A plane of the tree model's triangles (model space): unit normal n, offset
// d (n . p on the plane), how far its triangles' corners stray from it, and
// the box of those triangles.
struct ForestGridPlane {
    double n[3], d, thickness;
    double lo[3], hi[3];
};

// How a tree takes a point (relative to the forest) to its model's space:
// local = toLocal (point - position), the transposed orientation over the scale.
struct ForestGridFrame {
    double toLocal[9];
    double position[3];
};

struct ForestGrid {
    const VirModel* model;            // the tree model the boxes were measured on
    int32_t level;                    // the level of detail the rigid trace asks
    const Mesh* mesh;                 // that level's mesh then (a reload changes it)
    std::vector<const ForestTree*> trees;  // by rank: the k-d walk's order
    std::vector<ForestGridBox> boxes;      // by rank
    std::vector<ForestGridFrame> frames;   // by rank
    std::vector<int32_t> always;      // ranks of trees without a usable box, asked by every segment
    double x0, y0, cell;              // the grid's corner and cell size
    double perCell;                   // 1 / cell
    int32_t nx, ny;
    std::vector<int32_t> cellStart;   // nx x ny + 1 offsets into cellRanks
    std::vector<int32_t> cellRanks;   // ascending within a cell
    double reach;                     // the farthest tree box coordinate from the forest's position
    double zLo, zHi;                  // the height every filed tree's box lies within
    std::vector<ForestGridPlane> planes;  // every triangle's plane (none: the model has too many)
    bool planeTest;                   // the planes may be tested
    double modelReach;                // the farthest model coordinate from the model's origin
    double modelLo[3], modelHi[3];    // the box of the model's triangles (model space)
    double modelRadius;               // how far the triangles reach from the model's upright axis
    std::vector<uint32_t> seen;       // by rank: the lookup that last met the tree
    uint32_t lookup;
    bool empty;                       // the model has no collision geometry: no tree can answer
};

// The grid over `trees` (already in the k-d walk's order) of level `level` of `model`.
ForestGrid* ForestGrid_Build(const VirModel* model, int32_t level, const ForestTree* const* trees, int32_t count);
void ForestGrid_Free(ForestGrid* grid);
// Whether the grid still measures level `level` of `model` as it is now.
bool ForestGrid_Matches(const ForestGrid* grid, const VirModel* model, int32_t level);
// A tree a segment passes the box of, and where along it (0 at its start, 1 at its end).
struct ForestGridMeet {
    int32_t rank;
    double enter, leave;
};

// The trees, by rank ascending, whose box the segment a..b (relative to the
// forest's position) passes through, each with the part of the segment inside
// it (as ForestGrid_Interval gives it); a segment with a coordinate that is
// not finite gets every tree, over the whole segment.
void ForestGrid_Lookup(ForestGrid* grid, const Vec3d& a, const Vec3d& b, std::vector<ForestGridMeet>* meets);
// Whether the segment a..b (relative) may hit a triangle of the tree of rank
// `rank`: it crosses (or runs along) one of the model's planes inside the box
// of that plane's triangles, in the tree's frame. False only when no triangle
// can be hit.
bool ForestGrid_MayHit(const ForestGrid* grid, int32_t rank, const Vec3d& a, const Vec3d& b);
// Where along a..b (0 at a, 1 at b) the segment runs inside the box of rank
// `rank`: false when it does not.
bool ForestGrid_Interval(const ForestGrid* grid, int32_t rank, const Vec3d& a, const Vec3d& b, double* t0, double* t1);
// Sorts a short list in place by `less` (insertion: the lists here hold a few trees).
template <typename T, typename Less>
void ForestGrid_SortShort(T* items, size_t count, Less less) {
    for (size_t i = 1; i < count; i++) {
        T item = items[i];
        size_t k = i;
        for (; k > 0 && less(item, items[k - 1]); k--) items[k] = items[k - 1];
        items[k] = item;
    }
}

// Whether the segment a..b (relative) passes through the box of rank `rank`.
bool ForestGrid_Meets(const ForestGrid* grid, int32_t rank, const Vec3d& a, const Vec3d& b);
// The same test with the segment prepared once for many trees: its start, direction, the
// direction's reciprocals and the lookup's slack (`finite` false: a coordinate is not a
// number, and every box is met).
struct ForestGridSegment {
    double a[3], d[3], inv[3];
    double slack;
    bool finite;
};
ForestGridSegment ForestGrid_Segment(const ForestGrid* grid, const Vec3d& a, const Vec3d& b);
bool ForestGrid_SegmentMeets(const ForestGrid* grid, int32_t rank, const ForestGridSegment& segment);
