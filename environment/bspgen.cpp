// BSP generation: the objects in a box list their triangles, an ordering
// pass chooses the order in which they enter the tree, and each triangle is
// inserted in turn, split in three where it crosses a node's plane. All
// plane and distance comparisons use the 1 cm tolerance.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/mem.h"
#include "core/pc_error.h"
#include "environment/bsptree.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace {

constexpr int32_t BSPGEN_STACK_STEP = 1001;
constexpr int32_t BSPGEN_NODE_START = 1002;
constexpr int32_t BSPGEN_NODE_STEP = 1001;
constexpr int32_t BSPGEN_VERTEX_SLACK = 1000;

uint32_t bspgen_limit = BSPTREE_MAX_INDEX;

// A triangle waiting on the generation stack: where its insertion resumes
// (node 0: from the root) and on which side of that node (255: new), and
// the node record it becomes.
struct BspWork {
    uint32_t startNode;
    uint8_t side;
    BspNode node;
};

// The tree being built; it replaces the tree's content only when complete.
struct BspBuild {
    std::vector<BspNode> nodes;
    std::vector<BspVertex> vertices;
    std::vector<BspWork> stack;
    Vec3d origin{};
    bool full = false;  // a node or vertex number went past the limit
};

// Grows like the tree's arrays: nodes from 1002 by 1001, vertices to the need plus 1000.
void BspGen_ReserveNodes(BspBuild* b) {
    if (b->nodes.size() == b->nodes.capacity()) {
        b->nodes.reserve(b->nodes.empty() ? BSPGEN_NODE_START : b->nodes.capacity() + BSPGEN_NODE_STEP);
    }
}

void BspGen_Push(BspBuild* b, const BspWork& w) {
    if (b->stack.size() == b->stack.capacity()) {
        b->stack.reserve(b->stack.capacity() + BSPGEN_STACK_STEP);
    }
    b->stack.push_back(w);
}

// A new vertex, or 0 with the build marked full when its number does not fit.
uint32_t BspGen_AddVertex(BspBuild* b, const BspVertex& v) {
    if (b->vertices.size() > bspgen_limit) {
        b->full = true;
        return 0;
    }
    if (b->vertices.size() == b->vertices.capacity()) {
        b->vertices.reserve(b->vertices.size() + 1 + BSPGEN_VERTEX_SLACK);
    }
    b->vertices.push_back(v);
    return uint32_t(b->vertices.size() - 1);
}

// A new node holding the record, or 0 with the build marked full.
uint32_t BspGen_AddNode(BspBuild* b, const BspNode& node) {
    if (b->nodes.size() > bspgen_limit) {
        b->full = true;
        return 0;
    }
    BspGen_ReserveNodes(b);
    b->nodes.push_back(node);
    BspNode_SetChild(&b->nodes.back(), BSPTREE_FRONT, 0);
    BspNode_SetChild(&b->nodes.back(), BSPTREE_BACK, 0);
    return uint32_t(b->nodes.size() - 1);
}

const BspVertex& BspGen_Vertex(const BspBuild& b, const BspNode& node, int k) {
    return b.vertices[BspNode_Corner(node, k)];
}

bool BspGen_Near(const BspVertex& a, const BspVertex& c) {
    return std::fabs(double(a.x) - c.x) < BSPTREE_TOLERANCE && std::fabs(double(a.y) - c.y) < BSPTREE_TOLERANCE &&
           std::fabs(double(a.z) - c.z) < BSPTREE_TOLERANCE;
}

// A triangle two of whose corners lie within the tolerance of each other on every axis.
bool BspGen_Degenerate(const BspBuild& b, const BspNode& t) {
    const BspVertex &a = BspGen_Vertex(b, t, 0), &c = BspGen_Vertex(b, t, 1), &d = BspGen_Vertex(b, t, 2);
    return BspGen_Near(a, c) || BspGen_Near(c, d) || BspGen_Near(d, a);
}

// n . (V - P) of node c's plane at a vertex.
double BspGen_Distance(const BspBuild& b, const BspNode& c, const BspVertex& v) {
    const BspVertex& p = BspGen_Vertex(b, c, 0);
    return double(c.normal[0]) * (double(v.x) - p.x) + double(c.normal[1]) * (double(v.y) - p.y) +
           double(c.normal[2]) * (double(v.z) - p.z);
}

// The corner farthest from the plane decides (the earlier one on equal distances).
int BspGen_FarthestSide(const double d[3]) {
    int far = 0;
    for (int k = 1; k < 3; k++) {
        if (std::fabs(d[k]) > std::fabs(d[far])) far = k;
    }
    return d[far] < 0.0 ? BSPTREE_BACK : BSPTREE_FRONT;
}

/*
BspGen_Split: the two crossings of W's edges with node c's plane become new
vertices (snapped to a corner of node c within the tolerance); W becomes the
fragment on the lone corner's side and the other two fragments go onto the
stack to resume at node c, unless they are too small to keep.
*/
int BspGen_Split(BspBuild* b, BspWork* w, uint32_t c, const bool neg[3]) {
    const BspNode node = b->nodes[c];
    uint32_t corner[3];
    for (int k = 0; k < 3; k++) corner[k] = BspNode_Corner(w->node, k);
    int lone = neg[0] == neg[1] ? 2 : (neg[1] == neg[2] ? 0 : 1);
    uint32_t crossing[2];
    int found = 0;
    const double n[3] = {node.normal[0], node.normal[1], node.normal[2]};
    const BspVertex p = BspGen_Vertex(*b, node, 0);
    for (int edge = 0; edge < 3 && found < 2; edge++) {
        int a = edge, e = (edge + 1) % 3;
        if (neg[a] == neg[e]) continue;
        const BspVertex v = b->vertices[corner[a]], u = b->vertices[corner[e]];
        double dv = n[0] * (double(v.x) - p.x) + n[1] * (double(v.y) - p.y) + n[2] * (double(v.z) - p.z);
        double du = n[0] * (double(u.x) - v.x) + n[1] * (double(u.y) - v.y) + n[2] * (double(u.z) - v.z);
        double t = -dv / du;
        BspVertex x{float(v.x + t * (double(u.x) - v.x)), float(v.y + t * (double(u.y) - v.y)),
                    float(v.z + t * (double(u.z) - v.z))};
        for (int k = 0; k < 3; k++) {
            const BspVertex& nc = BspGen_Vertex(*b, node, k);
            if (BspGen_Near(x, nc)) {
                x = nc;
                break;
            }
        }
        crossing[found++] = BspGen_AddVertex(b, x);
        if (b->full) return 0;
    }
    const uint32_t c0 = corner[0], c1 = corner[1], c2 = corner[2], x1 = crossing[0], x2 = crossing[1];
    uint32_t fragments[3][3];
    switch (lone) {
        case 2:
            fragments[0][0] = c2, fragments[0][1] = x1, fragments[0][2] = x2;
            fragments[1][0] = c0, fragments[1][1] = c1, fragments[1][2] = x1;
            fragments[2][0] = c0, fragments[2][1] = x1, fragments[2][2] = x2;
            break;
        case 1:
            fragments[0][0] = c1, fragments[0][1] = x1, fragments[0][2] = x2;
            fragments[1][0] = c0, fragments[1][1] = x1, fragments[1][2] = x2;
            fragments[2][0] = c2, fragments[2][1] = c0, fragments[2][2] = x2;
            break;
        default:
            fragments[0][0] = c0, fragments[0][1] = x1, fragments[0][2] = x2;
            fragments[1][0] = c1, fragments[1][1] = c2, fragments[1][2] = x2;
            fragments[2][0] = c1, fragments[2][1] = x2, fragments[2][2] = x1;
            break;
    }
    // The corner each fragment starts with gives its side.
    auto sideOf = [&](uint32_t v) {
        for (int k = 0; k < 3; k++) {
            if (v == corner[k]) return neg[k] ? BSPTREE_BACK : BSPTREE_FRONT;
        }
        return BSPTREE_FRONT;
    };
    for (int f = 1; f < 3; f++) {
        BspWork piece = *w;
        for (int k = 0; k < 3; k++) BspNode_SetCorner(&piece.node, k, fragments[f][k]);
        if (BspGen_Degenerate(*b, piece.node)) continue;
        piece.startNode = c;
        piece.side = uint8_t(sideOf(fragments[f][0]));
        BspGen_Push(b, piece);
    }
    for (int k = 0; k < 3; k++) BspNode_SetCorner(&w->node, k, fragments[0][k]);
    return neg[lone] ? BSPTREE_BACK : BSPTREE_FRONT;
}

/*
Bsp_ClassifyTriangle: the side of node c that W goes to. A triangle all of
whose corners lie within the tolerance of the plane goes to the side of its
farthest corner (its signs are rounding); one corner within it and the
other two on one side: their side; two within it: the third corner's side;
otherwise W is split.
*/
int Bsp_ClassifyTriangle(BspBuild* b, BspWork* w, uint32_t c) {
    const BspNode& node = b->nodes[c];
    double d[3];
    bool neg[3];
    int negs = 0, near = 0;
    for (int k = 0; k < 3; k++) {
        d[k] = BspGen_Distance(*b, node, BspGen_Vertex(*b, w->node, k));
        neg[k] = d[k] < 0.0;
        negs += neg[k] ? 1 : 0;
        near += std::fabs(d[k]) < BSPTREE_TOLERANCE ? 1 : 0;
    }
    if (negs == 0) return BSPTREE_FRONT;
    if (negs == 3) return BSPTREE_BACK;
    if (near == 3) return BspGen_FarthestSide(d);
    if (std::fabs(d[0]) < BSPTREE_TOLERANCE && neg[1] == neg[2]) return neg[1] ? BSPTREE_BACK : BSPTREE_FRONT;
    if (std::fabs(d[1]) < BSPTREE_TOLERANCE && neg[0] == neg[2]) return neg[0] ? BSPTREE_BACK : BSPTREE_FRONT;
    if (std::fabs(d[2]) < BSPTREE_TOLERANCE && neg[0] == neg[1]) return neg[0] ? BSPTREE_BACK : BSPTREE_FRONT;
    if (near == 2) return BspGen_FarthestSide(d);
    return BspGen_Split(b, w, c, neg);
}

// Links a new node for W below node c on the side.
void BspGen_Attach(BspBuild* b, const BspWork& w, uint32_t c, int side) {
    uint32_t added = BspGen_AddNode(b, w.node);
    if (added != 0) {
        BspNode_SetChild(&b->nodes[c], side, added);
    }
}

void BspGen_Insert(BspBuild* b, BspWork w) {
    if (b->nodes.empty()) {
        BspGen_ReserveNodes(b);
        b->nodes.push_back(BspNode{});
        BspGen_AddNode(b, w.node);
        return;
    }
    uint32_t c = 1;
    if (w.startNode != 0) {
        uint32_t child = BspNode_Child(b->nodes[w.startNode], w.side);
        if (child == 0) {
            BspGen_Attach(b, w, w.startNode, w.side);
            return;
        }
        c = child;
    }
    for (;;) {
        int side = Bsp_ClassifyTriangle(b, &w, c);
        if (b->full || BspGen_Degenerate(*b, w.node)) {
            return;
        }
        uint32_t child = BspNode_Child(b->nodes[c], side);
        if (child == 0) {
            BspGen_Attach(b, w, c, side);
            return;
        }
        c = child;
    }
}

// Which sides of triangle i's plane (through its first corner, with its
// listed normal) triangle k's corners lie on: 1 all on or behind, 2 all in
// front, 3 both (the plane cuts it).
int BspGen_Sides(const BspListRecord* list, int32_t i, int32_t k) {
    const Vec3d& p = list->vertices[list->indices[3 * i]];
    const float* n = list->normals + 3 * i;
    int sides = 0;
    for (int c = 0; c < 3; c++) {
        const Vec3d& v = list->vertices[list->indices[3 * k + c]];
        double d = n[0] * (v.x - p.x) + n[1] * (v.y - p.y) + n[2] * (v.z - p.z);
        sides |= d <= 0.0 ? 1 : 2;
    }
    return sides;
}

/*
BspGen_Order: the triangles in the order they enter the tree. Ranges are
taken first in, first out; in each the triangle that the most later ones
would cut is chosen next, and the rest are parted around its plane so that
the two parts stay balanced. Quadratic in each range's size.
*/
std::vector<int32_t> BspGen_Order(const BspListRecord* list, int32_t count) {
    std::vector<int32_t> order(static_cast<size_t>(count)), scratch(static_cast<size_t>(count)), chosen;
    std::vector<int32_t> cuts(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++) order[size_t(i)] = i;
    chosen.reserve(size_t(count));
    struct Range {
        int32_t s, e;
    };
    std::vector<Range> queue(static_cast<size_t>(count));  // circular; the ranges are disjoint, so count suffice
    size_t head = 0, queued = 1;
    queue[0] = {0, count - 1};
    while (int32_t(chosen.size()) < count && queued > 0) {
        Range r = queue[head];
        head = (head + 1) % queue.size();
        queued--;
        int32_t pivotAt = r.s;
        for (int32_t k = r.s; k <= r.e; k++) {
            int32_t n = 0;
            for (int32_t i = k + 1; i <= r.e; i++) {
                n += BspGen_Sides(list, order[size_t(i)], order[size_t(k)]) == 3 ? 1 : 0;
            }
            cuts[size_t(k)] = n;
            if (n > cuts[size_t(pivotAt)]) pivotAt = k;
        }
        int32_t pivot = order[size_t(pivotAt)];
        int32_t first = 0, second = 0;
        for (int32_t k = r.s; k <= r.e; k++) {
            if (k == pivotAt) continue;
            int32_t t = order[size_t(k)];
            int sides = BspGen_Sides(list, pivot, t);
            bool toFirst = sides == 1 || (sides == 3 && first < second);
            if (toFirst) {
                scratch[size_t(r.s + first++)] = t;
            } else {
                scratch[size_t(r.e - second++)] = t;
            }
        }
        scratch[size_t(r.s + first)] = pivot;
        std::memcpy(&order[size_t(r.s)], &scratch[size_t(r.s)], sizeof(int32_t) * size_t(r.e - r.s + 1));
        chosen.push_back(pivot);
        if (first > 0) {
            queue[(head + queued++) % queue.size()] = {r.s, r.s + first - 1};
        }
        if (second > 0) {
            queue[(head + queued++) % queue.size()] = {r.e - second + 1, r.e};
        }
    }
    return chosen;
}

}  // namespace

void BspTree_SetIndexLimit(uint32_t limit) {
    bspgen_limit = limit < BSPTREE_MAX_INDEX ? limit : BSPTREE_MAX_INDEX;
}

/*
BspTree_GenerateFromList: the listed vertices are stored relative to the
first of them, the triangles pushed in the chosen order (first chosen on
top) with the unit normal of their stored corners turned to the listed
normal's side, and inserted one by one. A tree whose node or vertex numbers
would not fit the file's three bytes is given up with a warning.
*/
int BspTree_GenerateFromList(BspTree* tree, const BspListRecord* list) {
    int32_t vertexCount = list->vertexCounter;
    int32_t triangleCount = list->indexCounter / 3;
    if (vertexCount < 3 || triangleCount < 1) {
        return 0;
    }
    BspTree_SetCurrent(tree);
    for (int32_t i = 0; i < 3 * triangleCount; i++) {
        if (list->indices[i] < 0 || list->indices[i] >= vertexCount) {
            PC_Warning("BspTree_Generate: triangle %d names vertex %d of %d", i / 3, list->indices[i], vertexCount);
            return 0;
        }
    }
    if (uint32_t(vertexCount) > bspgen_limit + 1u || uint32_t(triangleCount) > bspgen_limit) {
        PC_Warning("BspTree_Generate: %d triangles on %d vertices do not fit a BSP tree", triangleCount,
                   vertexCount);
        return 0;
    }
    BspBuild b;
    b.origin = list->vertices[0];
    b.vertices.reserve(size_t(vertexCount) + BSPGEN_VERTEX_SLACK);
    for (int32_t i = 0; i < vertexCount; i++) {
        const Vec3d& v = list->vertices[i];
        b.vertices.push_back(
            BspVertex{float(v.x - b.origin.x), float(v.y - b.origin.y), float(v.z - b.origin.z)});
    }
    std::vector<int32_t> order = BspGen_Order(list, triangleCount);
    b.stack.reserve(BSPGEN_STACK_STEP);
    for (size_t i = order.size(); i-- > 0;) {
        int32_t t = order[i];
        BspWork w{};
        w.startNode = 0;
        w.side = 255;
        for (int k = 0; k < 3; k++) BspNode_SetCorner(&w.node, k, uint32_t(list->indices[3 * t + k]));
        w.node.flags = list->flags[t];
        const BspVertex &c0 = BspGen_Vertex(b, w.node, 0), &c1 = BspGen_Vertex(b, w.node, 1),
                        &c2 = BspGen_Vertex(b, w.node, 2);
        Vec3 e1{c1.x - c0.x, c1.y - c0.y, c1.z - c0.z}, e2{c2.x - c0.x, c2.y - c0.y, c2.z - c0.z};
        Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length != 0.0f) n = {n.x / length, n.y / length, n.z / length};
        const float* listed = list->normals + 3 * t;
        if (n.x * listed[0] + n.y * listed[1] + n.z * listed[2] < 0.0f) n = {-n.x, -n.y, -n.z};
        w.node.normal[0] = n.x, w.node.normal[1] = n.y, w.node.normal[2] = n.z;
        BspGen_Push(&b, w);
    }
    while (!b.stack.empty() && !b.full) {
        BspWork w = b.stack.back();
        b.stack.pop_back();
        BspGen_Insert(&b, w);
    }
    if (b.full) {
        PC_Warning("BspTree_Generate: more than %u nodes or vertices; generation stopped", bspgen_limit);
        return 0;
    }
    int32_t nodeCount = int32_t(b.nodes.size()), nodeCapacity = int32_t(b.nodes.capacity());
    int32_t vertexCapacity = int32_t(b.vertices.capacity());
    BspNode* nodes = static_cast<BspNode*>(Mem_Alloc(alignof(BspNode), sizeof(BspNode) * size_t(nodeCapacity)));
    std::memcpy(nodes, b.nodes.data(), sizeof(BspNode) * size_t(nodeCount));
    BspVertex* vertices =
        static_cast<BspVertex*>(Mem_Alloc(alignof(BspVertex), sizeof(BspVertex) * size_t(vertexCapacity)));
    std::memcpy(vertices, b.vertices.data(), sizeof(BspVertex) * b.vertices.size());
    BspTree_Adopt(tree, nodes, nodeCount, nodeCapacity, vertices, int32_t(b.vertices.size()), vertexCapacity,
                  b.origin);
    return 1;
}

/*
BspTree_Generate: the objects whose cube meets the box say how much they
hold, then list it into arrays of that size. Triangles whose corners lie
outside what was listed (an object that listed less than it announced)
are left out.
*/
int BspTree_Generate(BspTree* tree, CubeWorld* world, const Vec3d* boxMin, const Vec3d* boxMax) {
    BspSizeRecord size{0, 0};
    CubeWorld_QueryBox(world, boxMin, BspGenerationSize_Event, &size, boxMax, 0xFFFFFFFFu);
    if (size.indexCount < 3 || size.vertexCount < 3) {
        return 0;
    }
    if (uint32_t(size.vertexCount) > bspgen_limit + 1u || uint32_t(size.indexCount / 3) > bspgen_limit) {
        PC_Warning("BspTree_Generate: %d triangles on %d vertices do not fit a BSP tree", size.indexCount / 3,
                   size.vertexCount);
        return 0;
    }
    int32_t triangles = size.indexCount / 3;
    std::vector<Vec3d> vertices(static_cast<size_t>(size.vertexCount));
    std::vector<int32_t> indices(static_cast<size_t>(size.indexCount));
    std::vector<uint8_t> flags(static_cast<size_t>(triangles));
    std::vector<float> normals(static_cast<size_t>(triangles) * 3);
    BspListRecord list{vertices.data(), indices.data(), flags.data(), normals.data(),
                       size.vertexCount, size.indexCount, 0, 0};
    CubeWorld_QueryBox(world, boxMin, BspGenerationList_Event, &list, boxMax, 0xFFFFFFFFu);
    // Only whole triangles on listed vertices go on.
    int32_t kept = 0;
    for (int32_t t = 0; t < list.indexCounter / 3; t++) {
        bool inside = true;
        for (int k = 0; k < 3; k++) {
            int32_t v = indices[size_t(3 * t + k)];
            inside = inside && v >= 0 && v < list.vertexCounter;
        }
        if (!inside) continue;
        for (int k = 0; k < 3; k++) indices[size_t(3 * kept + k)] = indices[size_t(3 * t + k)];
        for (int k = 0; k < 3; k++) normals[size_t(3 * kept + k)] = normals[size_t(3 * t + k)];
        flags[size_t(kept)] = flags[size_t(t)];
        kept++;
    }
    list.indexCounter = 3 * kept;
    return BspTree_GenerateFromList(tree, &list);
}
