// BspTree and BspTreeEdit: the task types, the current tree, the segment
// trace and the editor type that loads a tree from its file.
#include "environment/bsptree.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "world/worldquery.h"

uint16_t BspGenerationSize_Event = QTASK_EVENT_UNDEFINED;
uint16_t BspGenerationList_Event = QTASK_EVENT_UNDEFINED;
static uint16_t bsptree_type = QTASK_TYPE_UNDEFINED;
static uint16_t bsptree_editType = QTASK_TYPE_UNDEFINED;
static BspTree* bsptree_current;
static ParamList* bsptree_editParams;

static const char* const BSPTREE_DEFAULT_FILE = "ChangeThis.bsp";

BspTree* BspTree_GetCurrent() { return bsptree_current; }
void BspTree_SetCurrent(BspTree* tree) { bsptree_current = tree; }
uint16_t BspTree_GetTypeID() { return bsptree_type; }
uint16_t BspTreeEdit_GetTypeID() { return bsptree_editType; }
uint16_t BspTree_GetSizeEvent() { return BspGenerationSize_Event; }
uint16_t BspTree_GetListEvent() { return BspGenerationList_Event; }

void BspTree_Clear(BspTree* tree) {
    Mem_Free(tree->nodes);
    Mem_Free(tree->vertices);
    Mem_Free(tree->path);
    tree->nodes = nullptr;
    tree->vertices = nullptr;
    tree->path = nullptr;
    tree->nodeCount = tree->nodeCapacity = 0;
    tree->vertexCount = tree->vertexCapacity = 0;
    tree->pathCapacity = 0;
}

/*
BspTree_Adopt: the trace walks a path from the root down, so its stack
never holds more entries than the tree has nodes; it is sized here, once
per tree, rather than fixed (a generated tree's depth has no bound).
*/
void BspTree_Adopt(BspTree* tree, BspNode* nodes, int32_t nodeCount, int32_t nodeCapacity, BspVertex* vertices,
                   int32_t vertexCount, int32_t vertexCapacity, const Vec3d& origin) {
    BspTree_Clear(tree);
    tree->nodes = nodes;
    tree->nodeCount = nodeCount;
    tree->nodeCapacity = nodeCapacity;
    tree->vertices = vertices;
    tree->vertexCount = vertexCount;
    tree->vertexCapacity = vertexCapacity;
    tree->origin = origin;
    if (nodeCount > 0) {
        tree->path = static_cast<uint32_t*>(Mem_Alloc(alignof(uint32_t), sizeof(uint32_t) * size_t(nodeCount)));
        tree->pathCapacity = nodeCount;
    }
}

// ---------------------------------------------------------------------------
// Trace

namespace {

Vec3 BspTree_Vertex(const BspTree* tree, uint32_t index) {
    const BspVertex& v = tree->vertices[index];
    return Vec3{v.x, v.y, v.z};
}

// The plane's value at a point: >= 0 on the front side.
float BspTree_Side(const BspTree* tree, const BspNode& node, const Vec3& p) {
    Vec3 c = BspTree_Vertex(tree, BspNode_Corner(node, 0));
    return node.normal[0] * (p.x - c.x) + node.normal[1] * (p.y - c.y) + node.normal[2] * (p.z - c.z);
}

struct BspPath {
    uint32_t* entries;
    int32_t count;
    int32_t capacity;
    // The path is always a chain from the root, so it never outgrows the node count.
    void Push(uint32_t node) {
        if (count < capacity) {
            entries[count++] = node;
        }
    }
};

// Steps down from the node, at each node to the child on the point's side, pushing each node passed.
void BspTree_Descend(const BspTree* tree, BspPath* path, uint32_t node, const Vec3& s) {
    while (node != 0) {
        path->Push(node);
        const BspNode& n = tree->nodes[node];
        node = BspNode_Child(n, BspTree_Side(tree, n, s) >= 0.0f ? BSPTREE_FRONT : BSPTREE_BACK);
    }
}

}  // namespace

/*
BspTree_TraceSegment: down from the root along the start's side, then back
up the path; a node whose plane separates start and end is tested against
its triangle, and the walk goes down the end's side of it unless it just
came up from there. The first triangle found is the hit.
*/
void BspTree_TraceSegment(BspTree* tree, const Vec3d* start, const Vec3d* end, TraceResult* result) {
    result->hit = 0;
    if (tree->nodeCount < 2 || tree->path == nullptr) {
        return;
    }
    const Vec3 s{float(start->x - tree->origin.x), float(start->y - tree->origin.y), float(start->z - tree->origin.z)};
    const Vec3 e{float(end->x - tree->origin.x), float(end->y - tree->origin.y), float(end->z - tree->origin.z)};
    const Vec3 d{e.x - s.x, e.y - s.y, e.z - s.z};
    BspPath path{tree->path, 0, tree->pathCapacity};
    BspTree_Descend(tree, &path, 1, s);
    uint32_t cameFrom = 0;
    while (path.count > 0) {
        uint32_t node = path.entries[--path.count];
        const BspNode& n = tree->nodes[node];
        int sideS = BspTree_Side(tree, n, s) >= 0.0f ? BSPTREE_FRONT : BSPTREE_BACK;
        int sideE = BspTree_Side(tree, n, e) >= 0.0f ? BSPTREE_FRONT : BSPTREE_BACK;
        uint32_t far = BspNode_Child(n, sideE);
        uint32_t previous = cameFrom;
        cameFrom = node;
        if (sideE == sideS || (far != 0 && far == previous)) {
            continue;
        }
        Vec3 corners[3];
        for (int k = 0; k < 3; k++) corners[k] = BspTree_Vertex(tree, BspNode_Corner(n, k));
        float nd = n.normal[0] * d.x + n.normal[1] * d.y + n.normal[2] * d.z;
        float t = (n.normal[0] * (corners[0].x - s.x) + n.normal[1] * (corners[0].y - s.y) +
                   n.normal[2] * (corners[0].z - s.z)) /
                  nd;
        if (t >= 0.0f && t <= 1.0f) {
            Vec3 p{s.x + t * d.x, s.y + t * d.y, s.z + t * d.z};
            float weights[2] = {0.0f, 0.0f};
            if (Triangle_PointInside(p, corners, weights)) {
                result->hit = 1;
                result->point = {double(p.x) + tree->origin.x, double(p.y) + tree->origin.y,
                                 double(p.z) + tree->origin.z};
                result->normal = {n.normal[0], n.normal[1], n.normal[2]};
                result->bary[0] = weights[0];
                result->bary[1] = weights[1];
                result->object = nullptr;
                result->triangle = 0;
                result->backMaterial = result->frontMaterial = nullptr;
                result->localPoint = {0.0f, 0.0f, 0.0f};
                result->localNormal = {0.0f, 0.0f, 0.0f};
                result->distance = double(t) * Vec3d_Distance(*start, *end);
                return;
            }
        }
        if (far != 0) {
            // Down the end's side; the node goes back on the path so that the
            // walk, coming up from that side, passes it by.
            path.Push(node);
            BspTree_Descend(tree, &path, far, s);
            cameFrom = 0;
        }
    }
}

// ---------------------------------------------------------------------------
// BspTree

static void BspTree_Create(QTask* task, void*) {
    BspTree* tree = reinterpret_cast<BspTree*>(task);
    DynCubeObj_Init(&tree->base);
    tree->nodes = nullptr;
    tree->vertices = nullptr;
    tree->path = nullptr;
    BspTree_Clear(tree);
    tree->origin = {0.0, 0.0, 0.0};
    bsptree_current = tree;
}

static void BspTree_Delete(QTask* task, void*) {
    BspTree* tree = reinterpret_cast<BspTree*>(task);
    if (bsptree_current == tree) {
        bsptree_current = nullptr;
    }
    BspTree_Clear(tree);
}

void BspTree_Register() {
    uint16_t root = QTask_GetTypeID();
    BspGenerationSize_Event = TaskEvent_Create(root, "BspGenerationSize");
    BspGenerationList_Event = TaskEvent_Create(root, "BspGenerationList");
    bsptree_type = TaskType_Create(0, int32_t(sizeof(BspTree)), "BspTree", DynCubeObj_Type);
    TaskType_SetHandlerNoArg(bsptree_type, QTASK_EVENT_CREATE, BspTree_Create);
    TaskType_SetHandlerNoArg(bsptree_type, QTASK_EVENT_DELETE, BspTree_Delete);
}

void BspTree_Unregister() {
    TaskType_DeleteAndClear(&bsptree_type);
    TaskEvent_DeleteAndClear(&BspGenerationList_Event);
    TaskEvent_DeleteAndClear(&BspGenerationSize_Event);
    bsptree_current = nullptr;
}

// ---------------------------------------------------------------------------
// BspTreeEdit

static void BspTreeEdit_Create(QTask* task, void* data) {
    BspTree_Create(task, data);
    BspTreeEdit* edit = reinterpret_cast<BspTreeEdit*>(task);
    edit->pos = {0.0, 0.0, 0.0};
    edit->size[0] = edit->size[1] = edit->size[2] = 0.0f;
    edit->generate = 0;
    std::memset(edit->fileName, 0, sizeof(edit->fileName));
    std::snprintf(edit->fileName, sizeof(edit->fileName), "%s", BSPTREE_DEFAULT_FILE);
}

/*
BspTreeEdit_UpdateInternalData: the file name comes from level data; a name
that would leave the LOCAL: folder (a "..", an absolute path or a device of
its own) is refused with a warning and nothing is loaded.
*/
static void BspTreeEdit_UpdateInternalData(QTask* task, void*) {
    BspTreeEdit* edit = reinterpret_cast<BspTreeEdit*>(task);
    char name[sizeof(edit->fileName) + 1];
    std::memcpy(name, edit->fileName, sizeof(edit->fileName));
    name[sizeof(edit->fileName)] = '\0';
    if (name[0] == '\0' || !File_IsConfinedPath(name, nullptr, 0)) {
        PC_Warning("BspTreeEdit: FileName \"%s\" refused (not a file under LOCAL:)", name);
        return;
    }
    char path[sizeof("LOCAL:") + sizeof(name)];
    std::snprintf(path, sizeof(path), "LOCAL:%s", name);
    BspTree_ReadFile(&edit->tree, path);
}

static void BspTreeEdit_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = bsptree_editParams; }

void BspTreeEdit_Register() {
    bsptree_editType = TaskType_Create(0, int32_t(sizeof(BspTreeEdit)), "BspTreeEdit", bsptree_type);
    TaskType_SetHandlerNoArg(bsptree_editType, QTASK_EVENT_CREATE, BspTreeEdit_Create);
    TaskType_SetHandler(bsptree_editType, Param_GetUpdateInternalDataEvent(), BspTreeEdit_UpdateInternalData);
    TaskType_SetHandler(bsptree_editType, Param_GetParameterListEvent(), BspTreeEdit_GetParameterList);
    TaskType_SetAllowSaveNoChildren(bsptree_editType);
    ParamList* list = ParamList_Create(4);
    ParamList_Add(list, "Pos", ParamType_GetObjectPos(), int(offsetof(BspTreeEdit, pos)), 7, nullptr);
    ParamList_Add(list, "Size", ParamType_GetReal32x3(), int(offsetof(BspTreeEdit, size)), 7, nullptr);
    ParamList_Add(list, "Generate", ParamType_GetPushButton(), int(offsetof(BspTreeEdit, generate)), 7, nullptr);
    ParamList_Add(list, "FileName", ParamType_GetString32(), int(offsetof(BspTreeEdit, fileName)), 7, nullptr);
    bsptree_editParams = list;
}

void BspTreeEdit_Unregister() {
    ParamList_Free(bsptree_editParams);
    bsptree_editParams = nullptr;
    TaskType_DeleteAndClear(&bsptree_editType);
}
