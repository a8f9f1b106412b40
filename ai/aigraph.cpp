// The AI's navigation graph: node criteria, nearest-node searches, drop to
// ground and the cover data with its file.
#include "ai/aigraph.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "environment/forest.h"
#include "game/game.h"
#include "world/worldquery.h"

uint16_t AIGraph_Type = QTASK_TYPE_UNDEFINED;
uint16_t AIGraph_NodeLinkCheck_Event = QTASK_EVENT_UNDEFINED;

namespace {

ParamList* aigraph_params = nullptr;
uint32_t aigraph_vehicle, aigraph_door, aigraph_view, aigraph_stair;

AIGraph* AsAIGraph(QTask* task) { return reinterpret_cast<AIGraph*>(task); }

double AIGraph_DistanceSquared(const Vec3d& a, const Vec3d& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The other end of a link seen from a node.
GraphNodeRecord* AIGraph_Neighbour(const GraphLink* link, const GraphNodeRecord* from, Graph* graph) {
    return Graph_GetNode(link->first == from->id ? link->second : link->first, graph);
}

}  // namespace

uint16_t AIGraph_GetTypeID() { return AIGraph_Type; }
uint32_t AIGraph_CriteriaVehicle() { return aigraph_vehicle; }
uint32_t AIGraph_CriteriaDoor() { return aigraph_door; }
uint32_t AIGraph_CriteriaView() { return aigraph_view; }
uint32_t AIGraph_CriteriaStair() { return aigraph_stair; }

uint16_t AIGraph_GetNodeLinkCheckEvent() {
    if (AIGraph_NodeLinkCheck_Event == QTASK_EVENT_UNDEFINED) {
        AIGraph_NodeLinkCheck_Event = TaskEvent_Create(QTask_GetTypeID(), "AIGraph_NodeLinkCheck");
    }
    return AIGraph_NodeLinkCheck_Event;
}

// --- Searches --------------------------------------------------------------------------

/*
AIGraph_FindNearestNode: view nodes are look-out points, never places to
go to; vehicle nodes only for those who may ride. Of equal distances the
lowest id wins.
*/
int AIGraph_FindNearestNode(Graph* graph, GraphNodeRecord** out, const Vec3d* point, int allowVehicle) {
    *out = nullptr;
    double best = 0.0;
    for (int32_t id = 0; graph != nullptr && id < graph->capacity; id++) {
        GraphNodeRecord* node = Graph_GetNode(id, graph);
        if (node == nullptr || (node->criteria & int32_t(aigraph_view)) != 0 ||
            (!allowVehicle && (node->criteria & int32_t(aigraph_vehicle)) != 0)) {
            continue;
        }
        Vec3d p;
        Graph_GetNodeWorldPos(node, &p);
        const double d = AIGraph_DistanceSquared(p, *point);
        if (*out == nullptr || d < best) {
            *out = node;
            best = d;
        }
    }
    return *out != nullptr ? 1 : 0;
}

/*
AIGraph_FindNodeNear: a walk over links towards a point; a vehicle node is
entered only from another vehicle node. The first step is taken even when it
leads away, so that a caller always leaves its node when it can.
*/
GraphNodeRecord* AIGraph_FindNodeNear(int steps, const Vec3d* point, GraphNodeRecord* start, Graph* graph) {
    GraphNodeRecord* current = start;
    for (int step = 0; current != nullptr && step < steps; step++) {
        GraphNodeRecord* best = nullptr;
        double bestDistance = 0.0;
        const bool onVehicle = (current->criteria & int32_t(aigraph_vehicle)) != 0;
        for (const GraphLink* link : current->links) {
            if (link == nullptr) continue;
            GraphNodeRecord* next = AIGraph_Neighbour(link, current, graph);
            if (next == nullptr || next == current ||
                ((next->criteria & int32_t(aigraph_vehicle)) != 0 && !onVehicle)) {
                continue;
            }
            Vec3d p;
            Graph_GetNodeWorldPos(next, &p);
            const double d = AIGraph_DistanceSquared(p, *point);
            if (best == nullptr || d < bestDistance) {
                best = next;
                bestDistance = d;
            }
        }
        if (best == nullptr) {
            break;
        }
        if (step > 0) {
            Vec3d here;
            Graph_GetNodeWorldPos(current, &here);
            if (!(bestDistance < AIGraph_DistanceSquared(here, *point))) {
                break;
            }
        }
        current = best;
    }
    return current;
}

/*
AIGraph_CoverSector: the direction from the node to the point as one of 32
sectors counted from +x towards +y. The angle is taken against the full
three-dimensional length, as the stored cover data was made with it.
*/
int AIGraph_CoverSector(const Vec3d* point, const Vec3d* nodePosition) {
    const double dx = point->x - nodePosition->x, dy = point->y - nodePosition->y, dz = point->z - nodePosition->z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (length == 0.0) {
        return 0;
    }
    double c = dx / length;
    c = c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
    // The arc cosine's own pi, so that the axes fall on whole sectors.
    constexpr double pi = std::numbers::pi;
    double angle = std::acos(c);
    if (dy < 0.0) {
        angle = 2.0 * pi - angle;
    }
    const int sector = int(angle * AIGRAPH_COVER_DIRECTIONS / (2.0 * pi));
    return sector >= AIGRAPH_COVER_DIRECTIONS ? 0 : sector;
}

bool AIGraph_IsCoverFrom(const CoverRecord* record, Graph* graph, const Vec3d* point) {
    GraphNodeRecord* node = Graph_GetNode(record->nodeId, graph);
    if (node == nullptr) {
        return false;
    }
    Vec3d p;
    Graph_GetNodeWorldPos(node, &p);
    return record->masks[AIGraph_CoverSector(point, &p)] != 0;
}

CoverRecord* AIGraph_FindCover(AIGraph* graph, int32_t nodeId) {
    LIST_FOREACH(n, &graph->covers) {
        CoverRecord* record = reinterpret_cast<CoverRecord*>(n);
        if (record->nodeId == nodeId) {
            return record;
        }
    }
    return nullptr;
}

void AIGraph_ReleaseCover(AIGraph* graph, int32_t nodeId) {
    CoverRecord* record = AIGraph_FindCover(graph, nodeId);
    if (record != nullptr) {
        record->flags &= ~AIGRAPH_COVER_TAKEN;
    }
}

int AIGraph_CoverCount(AIGraph* graph) { return List_Count(&graph->covers); }

void AIGraph_FreeCover(AIGraph* graph) {
    while (!List_IsEmpty(&graph->covers)) {
        Mem_Free(List_RemHead(&graph->covers));
    }
}

static CoverRecord* AIGraph_AddCover(AIGraph* graph, const int32_t* masks, int32_t nodeId) {
    auto* record = static_cast<CoverRecord*>(Mem_Alloc(alignof(CoverRecord), sizeof(CoverRecord)));
    std::memset(record, 0, sizeof(CoverRecord));
    std::memcpy(record->masks, masks, sizeof(record->masks));
    record->nodeId = nodeId;
    List_AddTail(&record->link, &graph->covers);
    return record;
}

// --- Cover computation -------------------------------------------------------------------

/*
AIGraph_ComputeCover: from every node, 32 horizontal lines of 2 m at each of
four heights in one batch. A direction covers when something low stops a
line and the line at 1.9 m passes over it: a soldier can crouch behind it
and fire over it. Three such directions make the node a cover.
*/
void AIGraph_ComputeCover(AIGraph* graph) {
    AIGraph_FreeCover(graph);
    CubeWorld* world = Game_GetCurrentWorld();
    const uint32_t flags = (Forest_GetClassFlag() & AIGRAPH_COVER_FLAGS_KEEP) | AIGRAPH_COVER_FLAGS_ADD;
    constexpr int count = AIGRAPH_COVER_HEIGHTS * AIGRAPH_COVER_DIRECTIONS;
    Vec3d starts[count], ends[count];
    TraceResult results[count];
    for (int32_t id = 0; id < graph->graph.capacity; id++) {
        GraphNodeRecord* node = Graph_GetNode(id, &graph->graph);
        if (node == nullptr) continue;
        Vec3d at;
        Graph_GetNodeWorldPos(node, &at);
        for (int h = 0; h < AIGRAPH_COVER_HEIGHTS; h++) {
            for (int k = 0; k < AIGRAPH_COVER_DIRECTIONS; k++) {
                const double angle = k * 2.0 * MATH_PI / AIGRAPH_COVER_DIRECTIONS;
                Vec3d& s = starts[h * AIGRAPH_COVER_DIRECTIONS + k];
                s = {at.x, at.y, at.z + AIGRAPH_COVER_HEIGHT[h]};
                ends[h * AIGRAPH_COVER_DIRECTIONS + k] = {s.x + AIGRAPH_COVER_REACH * std::cos(angle),
                                                          s.y + AIGRAPH_COVER_REACH * std::sin(angle), s.z};
            }
        }
        std::memset(results, 0, sizeof(results));
        if (world != nullptr) {
            World_TraceLines(world, starts, ends, results, count, WORLDQUERY_NO_TAG, nullptr, flags);
        }
        int32_t masks[AIGRAPH_COVER_DIRECTIONS] = {};
        bool anyHit = false;
        for (int i = 0; i < count; i++) {
            if (results[i].hit) {
                masks[i % AIGRAPH_COVER_DIRECTIONS] |= 1 << (i / AIGRAPH_COVER_DIRECTIONS);
                anyHit = true;
            }
        }
        int covering = 0;
        for (int32_t m : masks) {
            if ((m & 7) != 0 && (m & 8) == 0) covering++;
        }
        if (anyHit && covering >= AIGRAPH_COVER_MIN_DIRECTIONS) {
            AIGraph_AddCover(graph, masks, id);
        }
    }
}

// --- Cover file ------------------------------------------------------------------------------

void AIGraph_GetCoverPath(const AIGraph* graph, char* out, size_t size) {
    std::snprintf(out, size, "MISSION:graphs/graphcover%d.dat", graph->graph.levelId);
}

/*
AIGraph_SaveCover: the header and one 144-byte record per cover in list
order, field by field, little-endian. The record's first 8 bytes carry
nothing (zeros); its flags are written but never read back.
*/
void AIGraph_SaveCover(AIGraph* graph) {
    const int count = AIGraph_CoverCount(graph);
    uint8_t header[AIGRAPH_COVER_HEADER_BYTES];
    Byte_WriteU32LE(header, uint32_t(count));
    Byte_WriteU32LE(header + 4, uint32_t(AIGRAPH_COVER_VERSION));
    auto* records = static_cast<uint8_t*>(Mem_Alloc(4, size_t(count > 0 ? count : 1) * AIGRAPH_COVER_NODE_BYTES));
    KZFFNode* root = KZFF_CreateContainer(AIGRAPH_COVER_FORM);
    KZFFNode* head = KZFF_CreateChunk(AIGRAPH_COVER_HEADER);
    KZFF_SetChunkData(head, header, AIGRAPH_COVER_HEADER_BYTES, 4);
    KZFF_AddChild(root, head);
    int i = 0;
    LIST_FOREACH(n, &graph->covers) {
        const CoverRecord* record = reinterpret_cast<const CoverRecord*>(n);
        uint8_t* out = records + size_t(i++) * AIGRAPH_COVER_NODE_BYTES;
        std::memset(out, 0, 8);
        Byte_WriteU32LE(out + 8, uint32_t(record->flags));
        for (int k = 0; k < AIGRAPH_COVER_DIRECTIONS; k++) {
            Byte_WriteU32LE(out + 12 + 4 * k, uint32_t(record->masks[k]));
        }
        Byte_WriteU32LE(out + 140, uint32_t(record->nodeId));
        KZFFNode* chunk = KZFF_CreateChunk(AIGRAPH_COVER_NODE);
        KZFF_SetChunkData(chunk, out, AIGRAPH_COVER_NODE_BYTES, 4);
        KZFF_AddChild(root, chunk);
    }
    char path[256];
    AIGraph_GetCoverPath(graph, path, sizeof(path));
    KZFF_WriteFile(root, path);
    KZFF_Free(root);
    Mem_Free(records);
}

/*
AIGraph_ReadCoverImage: a container of form "AICC" whose first chunk holds
the record count and version 1; every later chunk is a record. A record
shorter than 144 bytes would be read past its end, and one naming no node of
the graph would give cover at a place that does not exist: both are passed
over. Flags are cleared: no cover is taken at load.
*/
bool AIGraph_ReadCoverImage(AIGraph* graph, const void* image, size_t size) {
    if (!KZFF_CheckImage(image, size) || KZFF_GetForm(image) != AIGRAPH_COVER_FORM) {
        return false;
    }
    AIGraph_FreeCover(graph);
    KZFF_ClearError();
    const uint8_t* chunk = Chunk_FirstChild(image);
    if (chunk == nullptr || KZFF_GetId(chunk) == KZFF_ID) {
        return false;
    }
    uint32_t length = 0;
    KZFF_GetChunkInfo(chunk, &length, nullptr);
    const uint8_t* data = Chunk_GetData(image, chunk);
    if (data == nullptr || length < AIGRAPH_COVER_HEADER_BYTES ||
        int32_t(Byte_ReadU32LE(data + 4)) != AIGRAPH_COVER_VERSION) {
        return false;
    }
    for (chunk = Chunk_Next(image, chunk); chunk != nullptr; chunk = Chunk_Next(image, chunk)) {
        if (KZFF_GetId(chunk) == KZFF_ID) continue;  // a nested container holds no record
        KZFF_GetChunkInfo(chunk, &length, nullptr);
        data = Chunk_GetData(image, chunk);
        if (data == nullptr || length < AIGRAPH_COVER_NODE_BYTES) continue;
        const int32_t nodeId = int32_t(Byte_ReadU32LE(data + 140));
        if (Graph_GetNode(nodeId, &graph->graph) == nullptr) continue;
        int32_t masks[AIGRAPH_COVER_DIRECTIONS];
        for (int k = 0; k < AIGRAPH_COVER_DIRECTIONS; k++) {
            masks[k] = int32_t(Byte_ReadU32LE(data + 12 + 4 * k));
        }
        AIGraph_AddCover(graph, masks, nodeId);
    }
    KZFF_ClearError();
    return true;
}

// A missing file, another form or another version leave the graph without cover data.
void AIGraph_LoadCover(AIGraph* graph) {
    char path[256];
    AIGraph_GetCoverPath(graph, path, sizeof(path));
    if (!Resource_Find(path, nullptr) && !File_Exists(path)) {
        return;
    }
    size_t size = 0;
    void* image = Resource_Load(path, &size);
    if (image == nullptr) {
        return;
    }
    AIGraph_ReadCoverImage(graph, image, size);
    Resource_FreeByData(image);
}

// --- Drop to ground ------------------------------------------------------------------------

/*
AIGraph_DropNodesToGround: each node goes to the floor below it, or to the
surface above when that is nearer (a node placed just under a floor) or
the only one; doors let these lines through.
*/
void AIGraph_DropNodesToGround(AIGraph* graph) {
    CubeWorld* world = Game_GetCurrentWorld();
    if (world == nullptr) {
        return;
    }
    const uint16_t tag = AIGraph_GetNodeLinkCheckEvent();
    for (int32_t id = 0; id < graph->graph.capacity; id++) {
        GraphNodeRecord* node = Graph_GetNode(id, &graph->graph);
        if (node == nullptr) continue;
        Vec3d at;
        Graph_GetNodeWorldPos(node, &at);
        const Vec3d start{at.x, at.y, at.z + AIGRAPH_DROP_RAISE};
        const Vec3d starts[2] = {start, start};
        const Vec3d ends[2] = {{start.x, start.y, start.z - AIGRAPH_DROP_REACH},
                               {start.x, start.y, start.z + AIGRAPH_DROP_REACH}};
        TraceResult results[2] = {};
        uint8_t pass[8] = {1};
        World_TraceLines(world, starts, ends, results, 2, tag, pass, AIGRAPH_DROP_FLAGS);
        const Vec3d* to = nullptr;
        if (results[0].hit) {
            to = &results[0].point;
            if (results[1].hit &&
                std::fabs(results[1].point.z - start.z) < std::fabs(results[0].point.z - start.z)) {
                to = &results[1].point;
            }
        } else if (results[1].hit) {
            to = &results[1].point;
        }
        if (to != nullptr) {
            Graph_SetNodeWorldPos(&graph->graph, id, to);
        }
    }
}

// --- Handlers -----------------------------------------------------------------------------------

static void AIGraph_Create(QTask* task, void* data) {
    Graph_Create(task, data);
    AIGraph* g = AsAIGraph(task);
    g->coverMidOffset = 1.0;
    g->coverTopOffset = 2.0;
    g->maxHeightDifference = 3.0;
    g->linkWidth = 0.3;
    g->linkGroundDistance = 1.0;
    g->preciseStep = 0.05;
    g->maxLinkLength = 30.0;
    g->preciseLinks = 0;
    g->updateCoverInfo = 0;
    g->floodFill = 0;
    g->dropNodes = 0;
    List_Init(&g->covers);
}

static void AIGraph_Delete(QTask* task, void* data) {
    Graph_Delete(task, data);
    AIGraph_FreeCover(AsAIGraph(task));
}

/*
AIGraph_UpdateInternalData: a graph placed without a LevelQTaskID takes the
lowest free one (its files are named by it); offsets above 100 were given in
world units. The editor's buttons compute and write the cover data or drop
the nodes.
*/
static void AIGraph_UpdateInternalData(QTask* task, void*) {
    AIGraph* g = AsAIGraph(task);
    if (LevelQTaskID_Find(task) < 0) {
        const int id = LevelQTaskID_FindFree();
        if (id < LEVELQTASKID_COUNT) {
            LevelQTaskID_Define(task, id);
        }
    }
    if (g->coverMidOffset > 100.0) g->coverMidOffset /= 4096.0;
    if (g->coverTopOffset > 100.0) g->coverTopOffset /= 4096.0;
    g->graph.levelId = LevelQTaskID_Find(task);
    if (g->graph.update && g->updateCoverInfo) {
        AIGraph_ComputeCover(g);
        AIGraph_SaveCover(g);
    }
    if (g->dropNodes) {
        AIGraph_DropNodesToGround(g);
    }
}

static void AIGraph_UpdateInternalDataAfterLoad(QTask* task, void* data) {
    Graph_UpdateInternalDataAfterLoad(task, data);
    AIGraph* g = AsAIGraph(task);
    if (g->graph.levelId < 0) {
        g->graph.levelId = LevelQTaskID_Find(task);
    }
    AIGraph_LoadCover(g);
}

static void AIGraph_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = aigraph_params; }

/*
AIGraph_Register: the type, its parameters (the Graph list and the AI's
settings), its node size and the four criteria, which take bits 1, 2, 4 and
8 when nothing registered before; the path search's pool starts empty.
*/
void AIGraph_Register() {
    AIGraph_Type = TaskType_Create(0, sizeof(AIGraph), "AIGraph", Graph_GetTypeID());
    const uint16_t type = AIGraph_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, AIGraph_Create);
    TaskType_SetHandler(type, QTASK_EVENT_RUN, QTask_Nothing);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, AIGraph_Delete);
    TaskType_SetHandler(type, Graph_InitData_Event, QTask_Nothing);
    TaskType_SetHandler(type, Graph_CreateNode_Event, QTask_Nothing);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), AIGraph_UpdateInternalData);
    TaskType_SetHandler(type, QTask_GetUpdateInternalDataAfterLoadEvent(), AIGraph_UpdateInternalDataAfterLoad);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), AIGraph_GetParameterList);
    TaskType_SetAllowSaveNoChildren(type);
    aigraph_params = ParamList_CopyExtend(Graph_GetParameterList(), 11);
    const int real = ParamType_GetReal64();
    ParamList_Add(aigraph_params, "Node cover midoffset", real, offsetof(AIGraph, coverMidOffset), 7, nullptr);
    ParamList_Add(aigraph_params, "Node cover topoffset", real, offsetof(AIGraph, coverTopOffset), 7, nullptr);
    ParamList_Add(aigraph_params, "Max height difference between linked nodes", real,
                  offsetof(AIGraph, maxHeightDifference), 7, nullptr);
    ParamList_AddRanged(aigraph_params, offsetof(AIGraph, linkWidth), real, "Width of node links", 7, 0.3, 20.0);
    ParamList_Add(aigraph_params, "Link maximum distance to ground", real, offsetof(AIGraph, linkGroundDistance), 7,
                  nullptr);
    ParamList_AddRanged(aigraph_params, offsetof(AIGraph, preciseStep), real, "Precise link method step value", 7,
                        0.01, 1.0);
    ParamList_Add(aigraph_params, "Max Link-length", real, offsetof(AIGraph, maxLinkLength), 7, nullptr);
    ParamList_Add(aigraph_params, "Use precise link method (SLOW!)", ParamType_GetBool8(),
                  offsetof(AIGraph, preciseLinks), 7, nullptr);
    ParamList_Add(aigraph_params, "Update & Display CoverInfo", ParamType_GetBool8(),
                  offsetof(AIGraph, updateCoverInfo), 7, nullptr);
    ParamList_Add(aigraph_params, "Floodfill from active node", ParamType_GetPushButton(),
                  offsetof(AIGraph, floodFill), 6, nullptr);
    ParamList_Add(aigraph_params, "Drop nodes to ground", ParamType_GetPushButton(), offsetof(AIGraph, dropNodes), 6,
                  nullptr);
    Graph_RegisterNodeSize(type, GRAPHNODE_RECORD_SIZE);
    aigraph_vehicle = NodeCriteria_Register("NODECRITERIA_VEHICLE");
    aigraph_door = NodeCriteria_Register("NODECRITERIA_DOOR");
    aigraph_view = NodeCriteria_Register("NODECRITERIA_VIEW");
    aigraph_stair = NodeCriteria_Register("NODECRITERIA_STAIR");
    PathSearch_ResetPool();
}

void AIGraph_Unregister() {
    NodeCriteria_Unregister(aigraph_vehicle | aigraph_door | aigraph_view | aigraph_stair);
    aigraph_vehicle = aigraph_door = aigraph_view = aigraph_stair = 0;
    if (aigraph_params != nullptr) {
        ParamList_Free(aigraph_params);
        aigraph_params = nullptr;
    }
    if (AIGraph_NodeLinkCheck_Event != QTASK_EVENT_UNDEFINED) {
        TaskEvent_DeleteAndClear(&AIGraph_NodeLinkCheck_Event);
    }
    Graph_UnregisterNodeSize(AIGraph_Type);
    TaskType_DeleteAndClear(&AIGraph_Type);
}
