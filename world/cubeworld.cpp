// The cube world: filing, moving and removing objects in the level's octree.
#include "world/cubeworld.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/mem.h"
#include "core/pc_error.h"
#include "environment/tileterraincollision.h"
#include "sound/sounddefsound.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "environment/tileterrain.h"

// ---------------------------------------------------------------------------
// Conversions and sizes

/*
CubeWorld_ToCubeAxis: one world axis to cube space, truncated toward zero
and shifted by the origin offset. A position outside the root cube, or not
a number at all, would make the float-to-integer conversion undefined and
the offset sum overflow: both are held to the root's range instead.
*/
int32_t CubeWorld_ToCubeAxis(double value, int32_t offset) {
    constexpr double limit = static_cast<double>(CUBEWORLD_ROOT_SIZE);
    if (!(value == value)) {
        value = 0.0;
    } else if (value < -limit) {
        value = -limit;
    } else if (value > limit) {
        value = limit;
    }
    int64_t v = static_cast<int64_t>(value) + offset;
    constexpr int64_t low = -static_cast<int64_t>(CUBEWORLD_ROOT_SIZE);
    constexpr int64_t high = static_cast<int64_t>(CUBEWORLD_ROOT_SIZE) - 1;
    if (v < low) {
        v = low;
    } else if (v > high) {
        v = high;
    }
    return static_cast<int32_t>(v);
}

CubePoint CubeWorld_ToCube(const CubeWorld* world, const Vec3d* position) {
    return {CubeWorld_ToCubeAxis(position->x, world->originOffset[0]),
            CubeWorld_ToCubeAxis(position->y, world->originOffset[1]),
            CubeWorld_ToCubeAxis(position->z, world->originOffset[2])};
}

// A radius as an integer: 2^31 - 1 above 2^31 (and for a radius that is not
// a number), 0 for a negative one, else truncated.
int32_t CubeWorld_RadiusToInt(float radius) {
    if (!(radius == radius) || radius > 2147483648.0f) {
        return INT32_MAX;
    }
    if (radius <= 0.0f) {
        return 0;
    }
    if (radius >= 2147483648.0f) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(radius);
}

// The size of the cube whose octant bit is D's highest set bit, within the
// sizes that hold objects.
static uint32_t CubeWorld_SizeFromBits(uint64_t d) {
    if (d == 0) {
        return CUBEWORLD_MIN_SIZE;
    }
    int bit = std::bit_width(d) - 1;
    if (bit >= CUBEWORLD_ROOT_DEPTH) {
        return CUBEWORLD_ROOT_SIZE;
    }
    uint32_t size = 1u << bit;
    return size < CUBEWORLD_MIN_SIZE ? CUBEWORLD_MIN_SIZE : size;
}

// The corner sums are taken in 64 bits: a radius near 2^31 would overflow them in 32.
static uint64_t CubeWorld_SpanBits(int32_t c, int32_t r) {
    return static_cast<uint64_t>((static_cast<int64_t>(c) - r) ^ (static_cast<int64_t>(c) + r));
}

/*
CubeWorld_TargetSize: the smallest cube on the path of the centre that holds
the sphere's box; the highest bit in which the box corners differ is that
cube's octant bit.
*/
uint32_t CubeWorld_TargetSize(CubePoint c, int32_t r) {
    if (r == 0) {
        return CUBEWORLD_MIN_SIZE;
    }
    return CubeWorld_SizeFromBits(CubeWorld_SpanBits(c.x, r) | CubeWorld_SpanBits(c.y, r) |
                                  CubeWorld_SpanBits(c.z, r));
}

// The box rule: the corners are (min, max - 1).
uint32_t CubeWorld_BoxSize(CubePoint lo, CubePoint hi) {
    auto span = [](int32_t a, int32_t b) {
        return static_cast<uint64_t>(static_cast<int64_t>(a) ^ (static_cast<int64_t>(b) - 1));
    };
    return CubeWorld_SizeFromBits(span(lo.x, hi.x) | span(lo.y, hi.y) | span(lo.z, hi.z));
}

// The size of the smallest cube that holds both points.
uint32_t CubeWorld_CommonSize(CubePoint a, CubePoint b) {
    uint64_t d = static_cast<uint32_t>(a.x ^ b.x) | static_cast<uint32_t>(a.y ^ b.y) |
                 static_cast<uint32_t>(a.z ^ b.z);
    return CubeWorld_SizeFromBits(d);
}

Vec3d CubeWorld_ChildCentre(const Vec3d* parentCentre, uint32_t viewedIndex, uint32_t childSize) {
    double s = static_cast<double>(childSize);
    return {parentCentre->x + ((viewedIndex & 1) ? s : -s), parentCentre->y + ((viewedIndex & 2) ? s : -s),
            parentCentre->z + ((viewedIndex & 4) ? s : -s)};
}

// ---------------------------------------------------------------------------
// Nodes

static CubeNode* CubeWorld_NewNode(CubeWorld* world, uint32_t size, uint32_t octant, CubeNode* parent) {
    CubeNode* node = static_cast<CubeNode*>(Pool_Alloc(&world->nodePool));
    std::memset(node, 0, sizeof(*node));
    node->size = size;
    node->octant = octant;
    node->parent = parent;
    node->worldIndex = parent != nullptr ? parent->worldIndex : 0;
    return node;
}

static void CubeWorld_FreeNode(CubeWorld* world, CubeNode* node) { Pool_Free(&world->nodePool, node); }

static bool CubeWorld_IsEmpty(const CubeNode* node) { return node->childMask == 0 && node->objects == nullptr; }

// Detaches an empty cube from its parent and returns it to the pool.
static void CubeWorld_DropNode(CubeWorld* world, CubeNode* node) {
    CubeNode* parent = node->parent;
    parent->children[node->octant] = nullptr;
    parent->childMask = static_cast<uint8_t>(parent->childMask & ~(1u << node->octant));
    CubeWorld_FreeNode(world, node);
}

int CubeWorld_NodesUsed(const CubeWorld* world) { return world->nodePool.count; }
int CubeWorld_NodesFree(const CubeWorld* world) { return Pool_FreeCount(&world->nodePool); }

// ---------------------------------------------------------------------------
// World

/*
CubeWorld_Create: the record, its node pool and the root; the start-cube
cache is the root at once. The pool grows by another block of the initial
count when every node is in use.
*/
CubeWorld* CubeWorld_Create(int initialNodes) {
    if (initialNodes < 1) {
        initialNodes = 1;
    }
    CubeWorld* world = static_cast<CubeWorld*>(Mem_Alloc(alignof(CubeWorld), sizeof(CubeWorld)));
    std::memset(world, 0, sizeof(*world));
    Pool_Init(&world->nodePool, alignof(CubeNode), sizeof(CubeNode), initialNodes, initialNodes);
    Pool_SetName(&world->nodePool, "CubeNode");
    world->root = CubeWorld_NewNode(world, CUBEWORLD_ROOT_SIZE, 0, nullptr);
    CubeWorld_UpdateStartCube(world, 0);
    TileTerrain_ClearEditState(world);
    return world;
}

static void CubeWorld_FreeTree(CubeWorld* world, CubeNode* node) {
    for (CubeNode* child : node->children) {
        if (child != nullptr) {
            CubeWorld_FreeTree(world, child);
        }
    }
    CubeWorld_FreeNode(world, node);
}

// CubeWorld_Free: objects still filed are not touched (their cube pointers dangle as in any freed world).
void CubeWorld_Free(CubeWorld* world) {
    if (world == nullptr) {
        return;
    }
    TileTerrain_Free(world);
    for (void*& block : world->tileTerrainBlocks) {
        Mem_Free(block);
        block = nullptr;
    }
    CubeWorld_FreeTree(world, world->root);
    Pool_FreeBlocks(&world->nodePool);
    Mem_Free(world);
}

// ---------------------------------------------------------------------------
// Object lists

static void CubeWorld_LinkHead(DynCubeObj** head, DynCubeObj* object) {
    object->prev = nullptr;
    object->next = *head;
    if (*head != nullptr) {
        (*head)->prev = object;
    }
    *head = object;
}

static void CubeWorld_Unlink(DynCubeObj** head, DynCubeObj* object) {
    if (object->prev != nullptr) {
        object->prev->next = object->next;
    } else if (*head == object) {
        *head = object->next;
    }
    if (object->next != nullptr) {
        object->next->prev = object->prev;
    }
    object->prev = nullptr;
    object->next = nullptr;
}

void CubeWorld_AddAlwaysDrawn(CubeWorld* world, DynCubeObj* object) { CubeWorld_LinkHead(&world->alwaysDrawn, object); }
void CubeWorld_RemoveAlwaysDrawn(CubeWorld* world, DynCubeObj* object) {
    CubeWorld_Unlink(&world->alwaysDrawn, object);
}

// ---------------------------------------------------------------------------
// Filing

void CubeWorld_DescendToCube(CubeNode* cube, CubeWorld* world, DynCubeObj* object, uint32_t targetSize, int32_t x,
                             int32_t y, int32_t z) {
    world->start.valid = 0;
    CubePoint p{x, y, z};
    // A target below the start cube's size is always reached by halving; a
    // target above it (a caller's slip) stops at the start cube.
    while (cube->size > targetSize) {
        uint32_t k = CubeWorld_Octant(p, cube->size);
        cube->childMask = static_cast<uint8_t>(cube->childMask | (1u << k));
        if (cube->children[k] == nullptr) {
            cube->children[k] = CubeWorld_NewNode(world, cube->size >> 1, k, cube);
        }
        cube = cube->children[k];
    }
    CubeWorld_LinkHead(&cube->objects, object);
    object->cube = cube;
}

static void CubeWorld_File(DynCubeObj* object, const Vec3d* position, CubeWorld* world, float radius,
                           uint32_t size) {
    object->obj.position = *position;
    object->obj.radius = radius;
    object->excluded = 0;
    CubePoint c = CubeWorld_ToCube(world, position);
    CubeWorld_DescendToCube(world->root, world, object, size, c.x, c.y, c.z);
}

void CubeWorld_Insert(DynCubeObj* object, const Vec3d* position, CubeWorld* world, float radius) {
    if (object->cube != nullptr) {
        return;
    }
    CubePoint c = CubeWorld_ToCube(world, position);
    CubeWorld_File(object, position, world, radius, CubeWorld_TargetSize(c, CubeWorld_RadiusToInt(radius)));
}

void CubeWorld_InsertBox(DynCubeObj* object, const Vec3d* position, CubeWorld* world, const Vec3d* boxMin,
                         const Vec3d* boxMax) {
    if (object->cube != nullptr) {
        return;
    }
    uint32_t size = CubeWorld_BoxSize(CubeWorld_ToCube(world, boxMin), CubeWorld_ToCube(world, boxMax));
    CubeWorld_File(object, position, world, 0.0f, size);
}

/*
CubeWorld_PruneUp: climbs from a cube to its ancestor of the climb size,
returning each cube left empty to the pool on the way.
*/
CubeNode* CubeWorld_PruneUp(CubeWorld* world, uint32_t climbSize, uint32_t currentSize, CubeNode** cube) {
    CubeNode* node = *cube;
    while (currentSize < climbSize && node->parent != nullptr) {
        CubeNode* parent = node->parent;
        if (CubeWorld_IsEmpty(node)) {
            CubeWorld_DropNode(world, node);
        }
        node = parent;
        currentSize <<= 1;
    }
    *cube = node;
    return node;
}

void CubeWorld_PruneCube(CubeNode* cube, CubeWorld* world) {
    while (cube->parent != nullptr) {
        CubeNode* parent = cube->parent;
        if (CubeWorld_IsEmpty(cube)) {
            CubeWorld_DropNode(world, cube);
        }
        cube = parent;
    }
}

// Re-files a filed object after its position or radius changed (steps 5 to 10 of a move).
static void CubeWorld_Refile(DynCubeObj* object, CubeWorld* world, CubePoint oldC, CubePoint newC, uint32_t target) {
    uint32_t common = CubeWorld_CommonSize(oldC, newC);
    uint32_t current = object->cube->size;
    uint32_t climb;
    if (common >= target) {
        if (common == current && target == current) {
            return;
        }
        climb = common;
    } else {
        climb = target;
    }
    CubeNode* cube = object->cube;
    CubeWorld_Unlink(&cube->objects, object);
    object->cube = nullptr;
    if (current < climb) {
        CubeWorld_PruneUp(world, climb, current, &cube);
    }
    CubeWorld_DescendToCube(cube, world, object, target, newC.x, newC.y, newC.z);
}

void CubeWorld_Move(const Vec3d* position, DynCubeObj* object, CubeWorld* world, float radius) {
    Vec3d& stored = object->obj.position;
    if (position->x == stored.x && position->y == stored.y && position->z == stored.z &&
        radius == object->obj.radius) {
        return;
    }
    int32_t r = CubeWorld_RadiusToInt(radius);
    CubePoint newC = CubeWorld_ToCube(world, position);
    CubePoint oldC = CubeWorld_ToCube(world, &stored);
    stored = *position;
    object->obj.radius = radius;
    if (object->cube == nullptr) {
        return;
    }
    CubeWorld_Refile(object, world, oldC, newC, CubeWorld_TargetSize(newC, r));
}

void CubeWorld_MoveBox(const Vec3d* position, DynCubeObj* object, CubeWorld* world, const Vec3d* boxMin,
                       const Vec3d* boxMax) {
    Vec3d& stored = object->obj.position;
    if (position->x == stored.x && position->y == stored.y && position->z == stored.z) {
        return;
    }
    CubePoint newC = CubeWorld_ToCube(world, position);
    CubePoint oldC = CubeWorld_ToCube(world, &stored);
    stored = *position;
    double dx = boxMax->x - boxMin->x, dy = boxMax->y - boxMin->y, dz = boxMax->z - boxMin->z;
    object->obj.radius = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5);
    if (object->cube == nullptr) {
        return;
    }
    uint32_t target = CubeWorld_BoxSize(CubeWorld_ToCube(world, boxMin), CubeWorld_ToCube(world, boxMax));
    CubeWorld_Refile(object, world, oldC, newC, target);
}

DynCubeObj* CubeWorld_Remove(CubeWorld* world, DynCubeObj* object) {
    CubeNode* cube = object->cube;
    if (cube == nullptr) {
        return nullptr;
    }
    world->start.valid = 0;
    CubeWorld_Unlink(&cube->objects, object);
    CubeWorld_PruneCube(cube, world);
    object->cube = nullptr;
    return object;
}

// Collects the objects filed in a cube and its children with their cube's size.
static void CubeWorld_CollectFiled(CubeNode* cube, std::vector<std::pair<DynCubeObj*, uint32_t>>* out) {
    for (DynCubeObj* o = cube->objects; o != nullptr; o = o->next) {
        out->push_back({o, cube->size});
    }
    for (CubeNode* child : cube->children) {
        if (child != nullptr) {
            CubeWorld_CollectFiled(child, out);
        }
    }
}

/*
CubeWorld_SetOriginOffset: the one way the origin offset changes. Every
filed object sits in a cube found through the offset, so all of them are
taken out and filed again under the new one, and the walks' cached start
cube is dropped; otherwise objects filed before the change vanish from
queries and drawing. An object filed by its box (radius 0) is filed again
as a sphere that holds the cube it had, since its box is not kept.
*/
void CubeWorld_SetOriginOffset(CubeWorld* world, const int32_t offset[3]) {
    if (offset[0] == world->originOffset[0] && offset[1] == world->originOffset[1] &&
        offset[2] == world->originOffset[2]) {
        return;
    }
    std::vector<std::pair<DynCubeObj*, uint32_t>> filed;
    CubeWorld_CollectFiled(world->root, &filed);
    for (const auto& [object, size] : filed) {
        CubeWorld_Remove(world, object);
    }
    for (int i = 0; i < 3; i++) {
        world->originOffset[i] = offset[i];
    }
    world->start.valid = 0;
    for (const auto& [object, size] : filed) {
        const int32_t excluded = object->excluded;
        const Vec3d position = object->obj.position;
        float radius = object->obj.radius;
        if (radius > 0.0f) {
            CubeWorld_Insert(object, &position, world, radius);
        } else {
            // The cube it had is 2 x size on an edge: its diagonal reaches any point of the box.
            float reach = static_cast<float>(2.0 * size * 1.7320508075688772);
            CubePoint c = CubeWorld_ToCube(world, &position);
            CubeWorld_File(object, &position, world, 0.0f, CubeWorld_TargetSize(c, CubeWorld_RadiusToInt(reach)));
        }
        object->excluded = excluded;
    }
}

// ---------------------------------------------------------------------------
// Start-cube cache

/*
CubeWorld_UpdateStartCube: the cubes above the first one with several
children, no children or objects of its own hold nothing; walks begin
below them.
*/
void CubeWorld_UpdateStartCube(CubeWorld* world, int index) {
    if (world->start.valid) {
        return;
    }
    CubeNode* cube = world->root;
    Vec3d centre{0.0, 0.0, 0.0};
    int32_t depth = CUBEWORLD_ROOT_DEPTH;
    while (cube->objects == nullptr && std::popcount(static_cast<unsigned>(cube->childMask)) == 1) {
        uint32_t k = static_cast<uint32_t>(std::countr_zero(static_cast<unsigned>(cube->childMask)));
        CubeNode* child = cube->children[k];
        centre = CubeWorld_ChildCentre(&centre, CubeWorld_ViewedIndex(cube, k), child->size);
        depth--;
        cube = child;
    }
    world->start.cube = cube;
    world->start.centre = {centre.x - world->originOffset[0], centre.y - world->originOffset[1],
                           centre.z - world->originOffset[2]};
    world->start.depth = depth;
    world->start.valid = 1;
}

// ---------------------------------------------------------------------------
// Material table

void CubeWorld_SetMaterial(CubeWorld* world, int index, QMaterial* material) {
    if (index >= 0 && index < CUBEWORLD_MATERIALS) {
        world->materials[index] = material;
    }
}

// An index outside the table (a surface id from a model) reads entry 0.
QMaterial* CubeWorld_GetMaterial(const CubeWorld* world, int index) {
    if (index < 0 || index >= CUBEWORLD_MATERIALS) {
        index = 0;
    }
    return world->materials[index];
}

int CubeWorld_FindMaterial(const CubeWorld* world, const QMaterial* material) {
    for (int i = 0; i < CUBEWORLD_MATERIALS; i++) {
        if (world->materials[i] == material) {
            return i;
        }
    }
    PC_Fatal("QMaterial not found");
}

// ---------------------------------------------------------------------------
// Cube-world dump

void CubeWorld_PrintTree(CubeNode* cube, int level, FILE* file, uint32_t* total) {
    if (cube == nullptr || file == nullptr) {
        return;
    }
    auto indent = [&]() {
        for (int i = 0; i < level; i++) {
            std::fputc(' ', file);
        }
    };
    uint16_t soundType = TaskType_FindNoFail("SoundDefSound");
    uint16_t rigidType = TaskType_FindNoFail("RigidDynCubeObj");
    indent();
    std::fprintf(file, "Level %i\n", level);
    uint32_t own = 0;
    for (DynCubeObj* filed = cube->objects; filed != nullptr; filed = filed->next) {
        QTask* object = &filed->obj.task;
        own++;
        indent();
        std::fputs(TaskType_GetName(object->type) ? TaskType_GetName(object->type) : "", file);
        const char* extra = nullptr;
        if (soundType != QTASK_TYPE_UNDEFINED && TaskType_IsA(object->type, soundType)) {
            extra = SoundDefSound_GetSampleName(object);
        } else if (rigidType != QTASK_TYPE_UNDEFINED && TaskType_IsA(object->type, rigidType)) {
            extra = RigidDynCubeObj_GetModelName(object);
        }
        if (extra != nullptr) {
            std::fprintf(file, "(%s)", extra);
        }
        std::fputc('\n', file);
    }
    uint32_t inChildren = 0;
    for (int i = 0; i < 8; i++) {
        if (cube->children[i] != nullptr) {
            indent();
            std::fprintf(file, "Child: %i\n", i);
            CubeWorld_PrintTree(cube->children[i], level + 1, file, &inChildren);
        }
    }
    indent();
    std::fprintf(file, "Level: %i Tasks: %u ChildTasks: %u\n", level, own, inChildren);
    if (total != nullptr) {
        *total += own + inChildren;
    }
}
