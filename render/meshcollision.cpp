// Collision sets of a mesh, decoded from the file's chunks on first use.
#include "render/meshcollision.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/byteorder.h"
#include "core/pc_error.h"
#include "render/mesh.h"

// Turns a mesh's raw collision chunks into native arrays once and serves them to queries from a
// cached state. A query takes the cached state or builds it by decoding, checking and deriving
// each set in turn. Shapes and node boxes come after the check, because they follow indices
// without testing them. A failed load is cached too, with a set count of zero, so it is neither
// retried nor reported again. The mesh holds the state until it is freed, and sets handed out
// point into it.
struct MeshCollisionState {
    int setCount;  // 0 when the mesh has no sets or they failed the check
    // Each set holds raw pointers into the vectors below, so those must not be resized once a set
    // is filled, and a copy of the state would still point into the original.
    CollisionSet sets[MESH_COLLISION_SETS];
    std::vector<CollisionTriangle> triangles[MESH_COLLISION_SETS];
    std::vector<CollisionVertex> vertices[MESH_COLLISION_SETS];
    std::vector<CollisionSurface> surfaces[MESH_COLLISION_SETS];
    std::vector<CollisionNode> nodes[MESH_COLLISION_SETS];
    std::vector<CollisionTriangleShape> shapes[MESH_COLLISION_SETS];
    std::vector<CollisionNodeBox> nodeBoxes[MESH_COLLISION_SETS];
};

namespace {

/*
Collision_Decode: record `k` of CMSH with its chunks, into native records.
A chunk shorter than its record's count asks for is a fault: the count is
the file's word and the chunk is the only thing that backs it.
*/
bool Collision_Decode(const Mesh* mesh, MeshCollisionState* state, int k, char* error, int errorSize) {
    // The table is indexed without a length test here, so the caller must ensure it is not null
    // and keep k below MESH_COLLISION_SETS.
    const uint8_t* record = mesh->slots.collisionTable + static_cast<size_t>(k) * MESH_COLLISION_RECORD_SIZE;
    CollisionSet* set = &state->sets[k];
    int32_t counts[4] = {static_cast<int32_t>(Byte_ReadU32LE(record)), static_cast<int32_t>(Byte_ReadU32LE(record + 4)),
                         0, static_cast<int32_t>(Byte_ReadU32LE(record + 12))};
    set->triangleCount = counts[0];
    set->vertexCount = counts[1];
    set->word = static_cast<int32_t>(Byte_ReadU32LE(record + 8));
    set->nodeCount = counts[3];
    const uint8_t* const* chunks = mesh->slots.collisionChunks[k];
    const uint32_t* lengths = mesh->slots.collisionLengths[k];
    // The surface count comes from the chunk's length, not from the record. A partial surface at
    // the end is dropped: 10 bytes give 2 surfaces.
    counts[2] = static_cast<int32_t>(lengths[2] / COLLISION_SURFACE_SIZE);
    set->surfaceCount = counts[2];
    static const char* const names[4] = {"CFCE", "CVTX", "CMAT", "CSPH"};
    static const uint32_t sizes[4] = {COLLISION_TRIANGLE_SIZE, COLLISION_VERTEX_SIZE, COLLISION_SURFACE_SIZE,
                                      COLLISION_NODE_SIZE};
    for (int c = 0; c < 4; c++) {
        // Negative counts are refused first, as the cast would make them huge. The product needs
        // 64 bits: 400,000,000 triangles of 12 bytes would wrap to 505,032,704 in 32 bits and
        // could pass. A chunk longer than needed is accepted, and a null one only when its count
        // is zero.
        if (counts[c] < 0 || static_cast<uint64_t>(counts[c]) * sizes[c] > lengths[c] ||
            (counts[c] > 0 && chunks[c] == nullptr)) {
            std::snprintf(error, static_cast<size_t>(errorSize), "set %d: %s holds %u bytes for %d records", k,
                          names[c], lengths[c], counts[c]);
            return false;
        }
    }
    state->triangles[k].resize(static_cast<size_t>(counts[0]));
    for (int32_t i = 0; i < counts[0]; i++) {
        const uint8_t* p = chunks[0] + static_cast<size_t>(i) * COLLISION_TRIANGLE_SIZE;
        CollisionTriangle& t = state->triangles[k][static_cast<size_t>(i)];
        for (int j = 0; j < 3; j++) t.v[j] = Byte_ReadU16LE(p + 2 * j);
        t.surface = Byte_ReadU16LE(p + 6);
        t.lightmap = Byte_ReadU16LE(p + 8);
        t.word = Byte_ReadU16LE(p + 10);
    }
    state->vertices[k].resize(static_cast<size_t>(counts[1]));
    for (int32_t i = 0; i < counts[1]; i++) {
        const uint8_t* p = chunks[1] + static_cast<size_t>(i) * COLLISION_VERTEX_SIZE;
        CollisionVertex& v = state->vertices[k][static_cast<size_t>(i)];
        v = {Byte_ReadF32LE(p), Byte_ReadF32LE(p + 4), Byte_ReadF32LE(p + 8), Byte_ReadF32LE(p + 12),
             Byte_ReadF32LE(p + 16)};
    }
    state->surfaces[k].resize(static_cast<size_t>(counts[2]));
    for (int32_t i = 0; i < counts[2]; i++) {
        const uint8_t* p = chunks[2] + static_cast<size_t>(i) * COLLISION_SURFACE_SIZE;
        // The class is read as unsigned and cast to signed, so the bytes FF FF become -1, the
        // ordinary surface.
        state->surfaces[k][static_cast<size_t>(i)] = {static_cast<int16_t>(Byte_ReadU16LE(p)), Byte_ReadU16LE(p + 2)};
    }
    state->nodes[k].resize(static_cast<size_t>(counts[3]));
    for (int32_t i = 0; i < counts[3]; i++) {
        const uint8_t* p = chunks[3] + static_cast<size_t>(i) * COLLISION_NODE_SIZE;
        CollisionNode& n = state->nodes[k][static_cast<size_t>(i)];
        for (int j = 0; j < 3; j++) n.centre[j] = Byte_ReadF32LE(p + 4 * j);
        n.radius = Byte_ReadF32LE(p + 12);
        n.firstTriangle = Byte_ReadU16LE(p + 16);
        n.triangleCount = Byte_ReadU16LE(p + 18);
        n.firstChild = Byte_ReadU16LE(p + 20);
        n.nextSibling = Byte_ReadU16LE(p + 22);
    }
    // Pointers are taken only after the resizes above, which may move the storage. An empty vector
    // may give null here, so readers must go by the counts.
    set->triangles = state->triangles[k].data();
    set->vertices = state->vertices[k].data();
    set->surfaces = state->surfaces[k].data();
    set->nodes = state->nodes[k].data();
    // Null until the check has passed, since nothing can be derived from unchecked indices.
    set->shapes = nullptr;
    set->nodeBoxes = nullptr;
    if (!MeshCollision_CheckSet(set, error, errorSize)) {
        return false;
    }
    // The traces' view of the checked set: every triangle's shape and every node's boxes.
    state->shapes[k].resize(static_cast<size_t>(counts[0]));
    for (int32_t i = 0; i < counts[0]; i++) {
        state->shapes[k][static_cast<size_t>(i)] = MeshCollision_Shape(set->triangles[i], set->vertices, set->surfaces);
    }
    state->nodeBoxes[k].resize(static_cast<size_t>(counts[3]));
    // The shapes are complete at this point; the node boxes are built from their corner boxes.
    set->shapes = state->shapes[k].data();
    MeshCollision_NodeBoxes(set, set->shapes, state->nodeBoxes[k].data());
    set->nodeBoxes = state->nodeBoxes[k].data();
    return true;
}

// Returns a state even when there is nothing to load or a set fails, which lets the caller use a
// null pointer to mean not yet loaded.
MeshCollisionState* Collision_Load(Mesh* mesh) {
    MeshCollisionState* state = new MeshCollisionState{};
    if (mesh->slots.collisionTable == nullptr) {
        return state;
    }
    char error[160];
    // All or nothing: setCount is raised only after the loop, so one bad set hides the good ones
    // decoded before it. For instance, 6 vertices need 120 bytes, so a 100-byte CVTX chunk in set
    // 0 leaves the whole mesh without collision.
    for (int k = 0; k < MESH_COLLISION_SETS; k++) {
        if (!Collision_Decode(mesh, state, k, error, static_cast<int>(sizeof(error)))) {
            PC_Warning("Model \"%s\": collision %s; it takes no hits\n", mesh->name, error);
            return state;
        }
    }
    state->setCount = MESH_COLLISION_SETS;
    return state;
}

}  // namespace

/*
MeshCollision_CheckSet: every index the queries follow stays inside its
array, and the sphere tree is a tree whose depth the walk stack holds: each
node is reached once from the root (a second visit means a cycle or a shared
subtree) and no path is longer than the stack.
*/
bool MeshCollision_CheckSet(const CollisionSet* set, char* error, int errorSize) {
    size_t size = static_cast<size_t>(errorSize);
    for (int32_t i = 0; i < set->triangleCount; i++) {
        const CollisionTriangle& t = set->triangles[i];
        for (int j = 0; j < 3; j++) {
            // Indices are unsigned 16-bit values, so only the upper bound needs a test.
            if (t.v[j] >= set->vertexCount) {
                std::snprintf(error, size, "triangle %d uses vertex %u of %d", i, t.v[j], set->vertexCount);
                return false;
            }
        }
        // With no surfaces even index 0 fails, so a set that has triangles must have at least one
        // surface.
        if (t.surface >= set->surfaceCount) {
            std::snprintf(error, size, "triangle %d uses surface %u of %d", i, t.surface, set->surfaceCount);
            return false;
        }
    }
    if (set->nodeCount == 0) {
        return true;
    }
    // Marks visited nodes. As a second visit ends the check, each node is expanded at most once
    // and the loop ends even on cyclic links.
    std::vector<uint8_t> seen(static_cast<size_t>(set->nodeCount), 0);
    // Depth-first over (node, depth); the root's siblings are not part of the tree.
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 1}};
    while (!stack.empty()) {
        auto [index, depth] = stack.back();
        stack.pop_back();
        if (seen[static_cast<size_t>(index)]) {
            std::snprintf(error, size, "sphere tree reaches node %d twice", index);
            return false;
        }
        seen[static_cast<size_t>(index)] = 1;
        const CollisionNode& n = set->nodes[index];
        // The root counts as depth 1, so a path of 99 nodes passes and one of 100 is refused.
        if (depth > COLLISION_WALK_DEPTH) {
            std::snprintf(error, size, "sphere tree deeper than %d", COLLISION_WALK_DEPTH);
            return false;
        }
        // The sum is done in int, so two 16-bit values cannot wrap. The end is exclusive: of 12
        // triangles, first 10 with count 2 passes and count 3 fails. Inner nodes are held to this
        // as well as leaves.
        if (static_cast<int32_t>(n.firstTriangle) + n.triangleCount > set->triangleCount) {
            std::snprintf(error, size, "node %d covers triangles %u..%u of %d", index, n.firstTriangle,
                          n.firstTriangle + n.triangleCount, set->triangleCount);
            return false;
        }
        // This must precede the pushes below, because popped indices go straight into seen and
        // nodes. A link of 0 always passes, as there is at least one node.
        if (n.firstChild >= set->nodeCount || n.nextSibling >= set->nodeCount) {
            std::snprintf(error, size, "node %d links past %d nodes", index, set->nodeCount);
            return false;
        }
        // A sibling keeps its node's depth, so a long row of children does not use up the limit;
        // only a child link adds one.
        if (index != 0 && n.nextSibling != 0) {
            stack.push_back({n.nextSibling, depth});
        }
        if (n.firstChild != 0) {
            stack.push_back({n.firstChild, depth + 1});
        }
    }
    return true;
}

// Indices are used unchecked, so the triangle must come from a set that passed
// MeshCollision_CheckSet or be known to fit both arrays.
CollisionTriangleShape MeshCollision_Shape(const CollisionTriangle& tri, const CollisionVertex* vertices,
                                           const CollisionSurface* surfaces) {
    const CollisionVertex& a = vertices[tri.v[0]];
    const CollisionVertex& b = vertices[tri.v[1]];
    const CollisionVertex& c = vertices[tri.v[2]];
    const Vec3 p0{a.x, a.y, a.z}, p1{b.x, b.y, b.z}, p2{c.x, c.y, c.z};
    CollisionTriangleShape shape{};
    const float corners[3][3] = {{p0.x, p0.y, p0.z}, {p1.x, p1.y, p1.z}, {p2.x, p2.y, p2.z}};
    for (int axis = 0; axis < 3; axis++) {
        const float u = corners[0][axis], v = corners[1][axis], w = corners[2][axis];
        // Only a NaN differs from itself. It has to be caught before the comparisons below, which
        // are false for NaN and could yield a box that leaves out a corner.
        if (u != u || v != v || w != w) {
            shape.lo[axis] = -INFINITY;
            shape.hi[axis] = INFINITY;
            continue;
        }
        // Smallest and largest of three: for 3, 1, 2 the first test fails and 1 < 2 picks 1 as the
        // low end, while 3 beats both for the high end.
        shape.lo[axis] = u < v ? (u < w ? u : w) : (v < w ? v : w);
        shape.hi[axis] = u > v ? (u > w ? u : w) : (v > w ? v : w);
    }
    shape.p0 = p0;
    // The edge to the third corner comes first, which fixes the side the normal points to: corners
    // (0,0,0), (1,0,0), (0,1,0) give (0,0,-1). Swapping the edges would flip it. Corners on one
    // line give a zero normal.
    shape.e1 = Vec3_Sub(p2, p0);
    shape.e2 = Vec3_Sub(p1, p0);
    shape.normal = Vec3_Cross(shape.e1, shape.e2);
    shape.surfaceClass = surfaces[tri.surface].surfaceClass;
    shape.material = surfaces[tri.surface].material;
    return shape;
}

namespace {

// The box of the triangles under `index` into boxes[index], children first (the check bounds the depth).
void Collision_NodeBox(const CollisionSet* set, const CollisionTriangleShape* shapes, int32_t index,
                       CollisionNodeBox* boxes) {
    const CollisionNode& n = set->nodes[index];
    CollisionNodeBox& box = boxes[index];
    // Relies on the box starting inverted, at +infinity and -infinity, so that the first real box
    // replaces both ends. Growing by a still empty child box changes nothing.
    auto grow = [&box](const float* lo, const float* hi) {
        for (int i = 0; i < 3; i++) {
            box.lo[i] = lo[i] < box.lo[i] ? lo[i] : box.lo[i];
            box.hi[i] = hi[i] > box.hi[i] ? hi[i] : box.hi[i];
        }
    };
    if (n.firstChild == 0) {
        // Only leaves use their own triangle range; an inner node's range does not add to its box.
        for (int32_t t = n.firstTriangle; t < n.firstTriangle + n.triangleCount; t++) grow(shapes[t].lo, shapes[t].hi);
    } else {
        // Each child must be finished before its box is merged. Siblings are looped over and only
        // levels recurse, so the recursion is no deeper than the checked tree.
        for (int32_t c = n.firstChild; c != 0; c = set->nodes[c].nextSibling) {
            Collision_NodeBox(set, shapes, c, boxes);
            grow(boxes[c].lo, boxes[c].hi);
        }
    }
    // A sphere box that holds the triangles' box refuses nothing the triangles' box lets through.
    box.sphereTest = false;
    for (int i = 0; i < 3; i++) {
        // Written as a negation so that a NaN in the sphere also turns the test on. For example, a
        // sphere spanning -2 to 2 does not hold triangles spanning -1 to 3, so the flag is set.
        if (!(box.sphereLo[i] <= box.lo[i] && box.hi[i] <= box.sphereHi[i])) box.sphereTest = true;
    }
}

}  // namespace

/*
MeshCollision_NodeBoxes: every node's sphere box and the box of what a walk
through it reaches. Nodes the walk never reaches (the root's siblings) keep
an empty box of triangles.
*/
void MeshCollision_NodeBoxes(const CollisionSet* set, const CollisionTriangleShape* shapes, CollisionNodeBox* boxes) {
    // Every node is seeded before the recursion starts, since a parent's box grows from these
    // values and unreached nodes keep them.
    for (int32_t i = 0; i < set->nodeCount; i++) {
        const CollisionNode& n = set->nodes[i];
        for (int a = 0; a < 3; a++) {
            boxes[i].sphereLo[a] = n.centre[a] - n.radius;
            boxes[i].sphereHi[a] = n.centre[a] + n.radius;
            boxes[i].lo[a] = INFINITY;
            boxes[i].hi[a] = -INFINITY;
        }
        boxes[i].sphereTest = true;
    }
    if (set->nodeCount > 0) {
        Collision_NodeBox(set, shapes, 0, boxes);
    }
}

static MeshCollisionState* MeshCollision_State(Mesh* mesh) {
    if (mesh->collision == nullptr) {
        mesh->collision = Collision_Load(mesh);
    }
    return mesh->collision;
}

int MeshCollision_GetSetCount(Mesh* mesh) { return mesh != nullptr ? MeshCollision_State(mesh)->setCount : 0; }

// The returned set belongs to the mesh and is valid until MeshCollision_Free. The first call may
// do the whole decode.
const CollisionSet* MeshCollision_GetSet(Mesh* mesh, int index) {
    if (mesh == nullptr || index < 0) {
        return nullptr;
    }
    MeshCollisionState* state = MeshCollision_State(mesh);
    return index < state->setCount ? &state->sets[index] : nullptr;
}

// Ends the life of every set pointer handed out for this mesh. Deleting null does nothing, so a
// mesh that was never queried can be passed. Clearing the field makes a repeated call harmless,
// and a later query would decode again.
void MeshCollision_Free(Mesh* mesh) {
    delete mesh->collision;
    mesh->collision = nullptr;
}
