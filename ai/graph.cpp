// Navigation graphs: the Graph task type, its node array and link list, the
// attachment frame node positions live in, node criteria and the editor's
// GraphNode proxy. The graph files are in ai/graphfile.cpp, the path search
// in ai/pathsearch.cpp.
#include "ai/graph.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/editorobj.h"
#include "world/worldquery.h"

uint16_t Graph_Type = QTASK_TYPE_UNDEFINED;
uint16_t GraphNode_Type = QTASK_TYPE_UNDEFINED;
uint16_t Graph_UpdateData_Event = QTASK_EVENT_UNDEFINED;
uint16_t Graph_InitData_Event = QTASK_EVENT_UNDEFINED;
uint16_t Graph_DisplayRoute_Event = QTASK_EVENT_UNDEFINED;
uint16_t Graph_LoadGraph_Event = QTASK_EVENT_UNDEFINED;
uint16_t Graph_SaveGraph_Event = QTASK_EVENT_UNDEFINED;
uint16_t Graph_CreateNode_Event = QTASK_EVENT_UNDEFINED;
uint16_t Graph_UpdateNode_Event = QTASK_EVENT_UNDEFINED;
uint16_t Graph_PrintNode_Event = QTASK_EVENT_UNDEFINED;
uint16_t Graph_LoadNode_Event = QTASK_EVENT_UNDEFINED;
uint16_t Graph_SaveNode_Event = QTASK_EVENT_UNDEFINED;
uint16_t GraphNode_StartsEnterHandler_Event = QTASK_EVENT_UNDEFINED;

// Set up by ai/graphfile.cpp: the Graph parameter type's handlers and the field registry.
void GraphFile_Register();
void GraphFile_Unregister();

namespace {

struct GraphNodeSizeClass {
    uint16_t type;
    int32_t size;
    uint8_t inUse;
};

struct GraphCriteria {
    uint8_t inUse;
    char name[64];
};

BlockPool graph_linkPool;
bool graph_linkPoolUp = false;
QTaskList* graph_list = nullptr;
ParamList* graph_params = nullptr;
ParamList* graphnode_params = nullptr;
GraphNodeSizeClass graph_sizes[GRAPH_NODESIZE_CLASSES];
GraphCriteria graph_criteria[NODECRITERIA_BITS];

Graph* AsGraph(QTask* task) { return reinterpret_cast<Graph*>(task); }

GraphNodeRecord* Graph_Slot(const Graph* graph, int32_t index) {
    return reinterpret_cast<GraphNodeRecord*>(graph->nodes + size_t(index) * size_t(graph->nodeSize));
}

// M v with a row-by-row matrix, in double precision.
Vec3d Graph_Rotate(const Matrix33& m, const Vec3d& v) {
    return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
            m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

// Mᵀ v.
Vec3d Graph_RotateBack(const Matrix33& m, const Vec3d& v) {
    return {m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
            m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
}

// Marks every slot of the array free.
void Graph_ClearSlots(Graph* graph, int32_t from) {
    for (int32_t i = from; i < graph->capacity; i++) {
        GraphNodeRecord* node = Graph_Slot(graph, i);
        std::memset(node, 0, size_t(graph->nodeSize));
        node->id = -1;
    }
}

}  // namespace

/*
Graph_AllocNodes: a fresh node array of the given capacity (capped at the
id limit: nothing past it can ever be used), every slot free; the old array,
if any, is freed and the counts of its nodes dropped.
*/
void Graph_AllocNodes(Graph* graph, int32_t capacity) {
    if (graph->nodes != nullptr) {
        Mem_Free(graph->nodes);
        graph->nodes = nullptr;
    }
    capacity = capacity < 0 ? 0 : (capacity > GRAPH_MAX_NODES ? GRAPH_MAX_NODES : capacity);
    graph->nodeSize = Graph_GetNodeSize(graph);
    graph->capacity = capacity;
    graph->nodeCount = 0;
    graph->lowestFreeId = 0;
    if (capacity > 0) {
        graph->nodes = static_cast<uint8_t*>(Mem_Alloc(alignof(GraphNodeRecord), size_t(capacity) * size_t(graph->nodeSize)));
        Graph_ClearSlots(graph, 0);
    }
}

// --- Node-size classes ---------------------------------------------------------------

void Graph_RegisterNodeSize(uint16_t type, int32_t size) {
    for (GraphNodeSizeClass& c : graph_sizes) {
        if (!c.inUse) {
            // A record smaller than the shared fields would be written past.
            c = {type, size < GRAPHNODE_RECORD_SIZE ? GRAPHNODE_RECORD_SIZE : size, 1};
            return;
        }
    }
    PC_Fatal("NO FREE NODESIZE ELEMENTS");
}

void Graph_UnregisterNodeSize(uint16_t type) {
    for (GraphNodeSizeClass& c : graph_sizes) {
        if (c.inUse && c.type == type) {
            c = {};
        }
    }
}

int32_t Graph_GetNodeSize(const Graph* graph) {
    for (const GraphNodeSizeClass& c : graph_sizes) {
        if (c.inUse && c.type == graph->task.type) {
            return c.size;
        }
    }
    PC_Fatal("Undefined GraphNodeDataSize");
}

// --- Node criteria -----------------------------------------------------------------------

/*
NodeCriteria_Register: the first free bit goes to the name, which becomes
an integer script constant of that bit, so that criteria texts can name it.
*/
uint32_t NodeCriteria_Register(const char* name) {
    for (int bit = 0; bit < NODECRITERIA_BITS; bit++) {
        GraphCriteria& c = graph_criteria[bit];
        if (!c.inUse) {
            c.inUse = 1;
            std::snprintf(c.name, sizeof(c.name), "%s", name);
            Script_RegisterIntConstant(c.name, int32_t(1u << bit));
            return 1u << bit;
        }
    }
    PC_Fatal("Unable to register NodeCriteria %s", name);
}

void NodeCriteria_Unregister(uint32_t mask) {
    for (int bit = 0; bit < NODECRITERIA_BITS; bit++) {
        GraphCriteria& c = graph_criteria[bit];
        if ((mask & (1u << bit)) != 0 && c.inUse) {
            Script_RemoveSymbol(c.name);
            c = {};
        }
    }
}

uint32_t NodeCriteria_Find(const char* name) {
    for (int bit = 0; bit < NODECRITERIA_BITS; bit++) {
        if (graph_criteria[bit].inUse && std::strcmp(graph_criteria[bit].name, name) == 0) {
            return 1u << bit;
        }
    }
    return 0;
}

const char* NodeCriteria_GetName(int bit) {
    if (bit < 0 || bit >= NODECRITERIA_BITS || !graph_criteria[bit].inUse) {
        return nullptr;
    }
    return graph_criteria[bit].name;
}

// --- Lookups -------------------------------------------------------------------------------

/*
Graph_FindByID: the listed graph with the LevelQTaskID; each graph looks its
own id up once and keeps it.
*/
Graph* Graph_FindByID(int32_t levelId) {
    if (graph_list == nullptr || levelId < 0) {
        return nullptr;
    }
    for (int i = 0; i < graph_list->count; i++) {
        Graph* graph = AsGraph(graph_list->items[i]);
        if (graph->levelId < 0) {
            graph->levelId = LevelQTaskID_Find(&graph->task);
        }
        if (graph->levelId == levelId) {
            return graph;
        }
    }
    return nullptr;
}

int Graph_GetListedCount() { return graph_list != nullptr ? graph_list->count : 0; }

Graph* Graph_GetListed(int index) {
    if (graph_list == nullptr || index < 0 || index >= graph_list->count) {
        return nullptr;
    }
    return AsGraph(graph_list->items[index]);
}

GraphNodeRecord* Graph_GetNode(int32_t id, const Graph* graph) {
    if (graph == nullptr || graph->nodes == nullptr || id < 0 || id >= graph->capacity) {
        return nullptr;
    }
    GraphNodeRecord* node = Graph_Slot(graph, id);
    return node->id == -1 ? nullptr : node;
}

void Graph_GetNodeWorldPos(const GraphNodeRecord* node, Vec3d* out) {
    const Graph* graph = node->graph;
    if (graph == nullptr || graph->attach.position == nullptr) {
        *out = node->position;
        return;
    }
    Vec3d p = node->position;
    if (graph->attach.orientation != nullptr) {
        p = Graph_Rotate(*graph->attach.orientation, p);
    }
    const Vec3d& a = *graph->attach.position;
    *out = {p.x + a.x, p.y + a.y, p.z + a.z};
}

void Graph_SetNodeWorldPos(Graph* graph, int32_t id, const Vec3d* world) {
    GraphNodeRecord* node = Graph_GetNode(id, graph);
    if (node == nullptr) {
        return;
    }
    if (graph->attach.position == nullptr) {
        node->position = *world;
        return;
    }
    const Vec3d& a = *graph->attach.position;
    Vec3d d{world->x - a.x, world->y - a.y, world->z - a.z};
    node->position = graph->attach.orientation != nullptr ? Graph_RotateBack(*graph->attach.orientation, d) : d;
}

void Graph_GetNodeFrame(const GraphNodeRecord* node, Matrix33* out) {
    Matrix33 turn;
    Matrix_SetRotationZ(&turn, node->gamma);
    const Graph* graph = node->graph;
    if (graph != nullptr && graph->attach.orientation != nullptr) {
        Matrix_Multiply(*graph->attach.orientation, turn, out);
    } else {
        *out = turn;
    }
}

/*
Graph_IsPointInNode: the node's square area is radius (plus the margin)
metres to each side of its centre in the node's own frame. A point straight
above or below the centre counts as outside, as it always has: callers use
it to tell a point that merely stands on a node's axis.
*/
bool Graph_IsPointInNode(float margin, int heightCheck, const Vec3d* point, const GraphNodeRecord* node) {
    Vec3d centre;
    Graph_GetNodeWorldPos(node, &centre);
    Vec3d d{point->x - centre.x, point->y - centre.y, point->z - centre.z};
    if (heightCheck && std::fabs(d.z) > GRAPH_UNITS_PER_METRE) {
        return false;
    }
    if (d.x == 0.0 && d.y == 0.0) {
        return false;
    }
    Matrix33 frame;
    Graph_GetNodeFrame(node, &frame);
    Vec3d local = Graph_RotateBack(frame, {d.x, d.y, 0.0});
    double half = (double(node->radius) + double(margin)) * GRAPH_UNITS_PER_METRE;
    return std::fabs(local.x) <= half && std::fabs(local.y) <= half;
}

// --- Making nodes and links ------------------------------------------------------------------

/*
Graph_GrowNodes: the array grows in steps of 100 past the id that needs a
slot; the old records keep their slots, then Graph-InitData tells the graph.
*/
static void Graph_GrowNodes(Graph* graph, int32_t id) {
    // A capacity read from an object file before any array was made counts as none.
    int32_t base = graph->nodes != nullptr ? graph->capacity : 0;
    int32_t capacity = base + ((id - base) / GRAPH_GROW_STEP) * GRAPH_GROW_STEP + GRAPH_GROW_STEP;
    if (capacity > GRAPH_MAX_NODES) {
        capacity = GRAPH_MAX_NODES;
    }
    graph->nodeSize = Graph_GetNodeSize(graph);
    auto* nodes = static_cast<uint8_t*>(Mem_Alloc(alignof(GraphNodeRecord), size_t(capacity) * size_t(graph->nodeSize)));
    uint8_t* old = graph->nodes;
    int32_t oldCapacity = base;
    graph->nodes = nodes;
    graph->capacity = capacity;
    Graph_ClearSlots(graph, 0);
    if (old != nullptr) {
        std::memcpy(nodes, old, size_t(oldCapacity) * size_t(graph->nodeSize));
        Mem_Free(old);
    }
    Task_SendEventNoArg(&graph->task, Graph_InitData_Event);
}

/*
Graph_CreateNode: a node in its slot. Ids outside 0..1999 (negative ones
too) are refused: the path search's tables hold 2000 ids. A taken slot
means two nodes with one id in the data, which stays fatal.
*/
GraphNodeRecord* Graph_CreateNode(const char* criteriaText, Graph* graph, int32_t id, const Vec3d* position,
                                  float gamma, float radius, QMaterial* material, float light, int32_t onTerrain) {
    if (id < 0 || id >= GRAPH_MAX_NODES) {
        return nullptr;
    }
    if (graph->nodes == nullptr || id >= graph->capacity) {
        Graph_GrowNodes(graph, id);
    }
    GraphNodeRecord* node = Graph_Slot(graph, id);
    if (node->id != -1) {
        PC_Fatal("GRAPHNODE ID ALREADY USED (node %d)", id);
    }
    std::memset(node, 0, sizeof(GraphNodeRecord));
    node->id = id;
    node->position = *position;
    node->gamma = gamma;
    node->radius = radius;
    node->diameter = 2.0f * radius;
    node->light = light;
    node->onTerrain = onTerrain;
    std::snprintf(node->criteriaText, sizeof(node->criteriaText), "%s", criteriaText != nullptr ? criteriaText : "");
    node->criteria = node->criteriaText[0] != '\0' ? Script_EvalIntText(node->criteriaText) : 0;
    node->graph = graph;
    node->material = material;
    node->sector = nullptr;
    node->occupancy = 0.0f;
    Task_SendEvent(&graph->task, Graph_CreateNode_Event, node);
    graph->nodeCount++;
    while (graph->lowestFreeId < graph->capacity && Graph_Slot(graph, graph->lowestFreeId)->id != -1) {
        graph->lowestFreeId++;
    }
    return node;
}

/*
Graph_CreateLink: an undirected link entered in the first empty slot of
each node. A node with all 64 slots taken keeps the link listed and counted
but does not see it. Ids that name no node make nothing: a link needs both
ends to have a length and slots.
*/
GraphLink* Graph_CreateLink(Graph* graph, int32_t first, int32_t second, int32_t type) {
    GraphNodeRecord* a = Graph_GetNode(first, graph);
    GraphNodeRecord* b = Graph_GetNode(second, graph);
    if (a == nullptr || b == nullptr || !graph_linkPoolUp) {
        return nullptr;
    }
    auto* link = static_cast<GraphLink*>(Pool_Alloc(&graph_linkPool));
    std::memset(link, 0, sizeof(GraphLink));
    link->first = first;
    link->second = second;
    link->type = type;
    link->graph = graph;
    List_AddTail(&link->node, &graph->links);
    for (GraphNodeRecord* n : {a, b}) {
        for (GraphLink*& slot : n->links) {
            if (slot == nullptr) {
                slot = link;
                break;
            }
            if (slot == link) {
                break;  // a link from a node to itself takes one slot
            }
        }
    }
    Vec3d pa, pb;
    Graph_GetNodeWorldPos(a, &pa);
    Graph_GetNodeWorldPos(b, &pb);
    link->length = float(Vec3d_Distance(pa, pb));
    graph->linkCount++;
    return link;
}

void Graph_RemoveLink(GraphLink* link) {
    Graph* graph = link->graph;
    for (int32_t id : {link->first, link->second}) {
        GraphNodeRecord* node = Graph_GetNode(id, graph);
        if (node == nullptr) continue;
        for (GraphLink*& slot : node->links) {
            if (slot == link) {
                slot = nullptr;
            }
        }
    }
    graph->linkCount--;
    List_Remove(&link->node);
    Pool_Free(&graph_linkPool, link);
}

void Graph_AddNodeOccupancy(Graph* graph, int32_t id, float amount) {
    GraphNodeRecord* node = Graph_GetNode(id, graph);
    if (node != nullptr) {
        float v = node->occupancy + amount;
        node->occupancy = v > 0.0f ? v : 0.0f;
    }
}

// --- Handlers ---------------------------------------------------------------------------------

void Graph_Create(QTask* task, void*) {
    Graph* graph = AsGraph(task);
    graph->relative = 0;
    graph->attach = {};
    graph->attach.word0 = -1;
    graph->position = {};
    graph->levelId = -1;
    graph->lowestFreeId = 0;
    graph->capacity = 0;
    graph->nodeCount = 0;
    graph->linkCount = 0;
    graph->nodesToAdd = 1;
    graph->update = 0;
    graph->cleared[0] = graph->cleared[1] = 0;
    graph->registerNodes = 0;
    graph->showNodeLinks = 0;
    graph->addDistance = 4.0f;
    graph->nodes = nullptr;
    graph->nodeSize = 0;
    List_Init(&graph->links);
    if (graph_list != nullptr) {
        QTaskList_Add(graph_list, task);
    }
    if (Attach_Event < QTASK_MAX_EVENTS) {
        Task_SendEventUp(task, Attach_Event, &graph->attach);
    }
}

void Graph_PrepareDelete(QTask* task, void*) {
    Graph* graph = AsGraph(task);
    if (graph_list != nullptr) {
        QTaskList_RemoveIfPresent(graph_list, task);
    }
    while (!List_IsEmpty(&graph->links)) {
        Graph_RemoveLink(reinterpret_cast<GraphLink*>(graph->links.head));
    }
}

void Graph_Delete(QTask* task, void*) {
    Graph* graph = AsGraph(task);
    if (graph_list != nullptr) {
        QTaskList_RemoveIfPresent(graph_list, task);  // a graph deleted without PrepareDelete
    }
    while (!List_IsEmpty(&graph->links)) {
        Graph_RemoveLink(reinterpret_cast<GraphLink*>(graph->links.head));
    }
    if (graph->nodes != nullptr) {
        Mem_Free(graph->nodes);
        graph->nodes = nullptr;
    }
    graph->capacity = 0;
    graph->nodeCount = 0;
}

static void Graph_UpdateInternalData(QTask* task, void*) { AsGraph(task)->levelId = LevelQTaskID_Find(task); }

static void Graph_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = graph_params; }

static void Graph_UpdateAttachment(QTask* task, void*) { Task_SendEventToChildren(task, UpdateAttachment_Event, nullptr); }

/*
Graph_ParentChanged: the graph asks its new ancestors for their frame; when
the frame moved to another object, every node is re-expressed so that it
keeps its world position and heading.
*/
static void Graph_ParentChanged(QTask* task, void*) {
    Graph* graph = AsGraph(task);
    AttachAnswer old = graph->attach;
    AttachAnswer fresh{};
    fresh.word0 = -1;
    if (Attach_Event < QTASK_MAX_EVENTS) {
        Task_SendEventUp(task, Attach_Event, &fresh);
    }
    if (fresh.position == old.position) {
        return;
    }
    graph->attach = fresh;
    for (int32_t i = 0; i < graph->capacity && graph->nodes != nullptr; i++) {
        GraphNodeRecord* node = Graph_Slot(graph, i);
        if (node->id == -1) continue;
        // The node's world pose under the old frame.
        Vec3d world = node->position;
        Matrix33 turn, rotation;
        Matrix_SetRotationZ(&turn, node->gamma);
        rotation = turn;
        if (old.position != nullptr) {
            if (old.orientation != nullptr) {
                world = Graph_Rotate(*old.orientation, world);
                Matrix_Multiply(*old.orientation, turn, &rotation);
            }
            world = {world.x + old.position->x, world.y + old.position->y, world.z + old.position->z};
        }
        // Expressed in the new frame.
        Vec3d p = world;
        Matrix33 local = rotation;
        if (fresh.position != nullptr) {
            p = {world.x - fresh.position->x, world.y - fresh.position->y, world.z - fresh.position->z};
            if (fresh.orientation != nullptr) {
                p = Graph_RotateBack(*fresh.orientation, p);
                Matrix33 back;
                const float* m = fresh.orientation->m;
                back.m[0] = m[0], back.m[1] = m[3], back.m[2] = m[6];
                back.m[3] = m[1], back.m[4] = m[4], back.m[5] = m[7];
                back.m[6] = m[2], back.m[7] = m[5], back.m[8] = m[8];
                back.counter = 0;
                Matrix_Multiply(back, rotation, &local);
            }
        }
        node->position = p;
        node->gamma = std::atan2(local.m[3], local.m[0]);
    }
}

/*
Graph_UpdateInternalDataAfterLoad: the file positions already hold the
graph position and are in the attachment frame; nodes off terrain learn the
sector (room) they stand in from the world.
*/
void Graph_UpdateInternalDataAfterLoad(QTask* task, void*) {
    Graph* graph = AsGraph(task);
    graph->relative = 1;
    graph->position = {};
    CubeWorld* world = Game_GetCurrentWorld();
    for (int32_t i = 0; i < graph->capacity && graph->nodes != nullptr; i++) {
        GraphNodeRecord* node = Graph_Slot(graph, i);
        if (node->id == -1) continue;
        node->sector = nullptr;
        if (node->onTerrain || world == nullptr || GetSector_Event >= QTASK_MAX_EVENTS) continue;
        Vec3d p;
        Graph_GetNodeWorldPos(node, &p);
        CameraSectorRecord record{};
        record.cameraPosition = &p;
        CubeWorld_EventAtPoint(world, GetSector_Event, &record, &p, 0xFFFFFFFFu);
        node->sector = record.sector;
    }
}

// --- GraphNode --------------------------------------------------------------------------------

static void GraphNode_Run(QTask* task, void*) { Task_Delete(task); }

static void GraphNode_Create(QTask* task, void*) { reinterpret_cast<GraphNodeTask*>(task)->nodeId = -1; }

static void GraphNode_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = graphnode_params; }

// --- Registration ------------------------------------------------------------------------------

uint16_t Graph_GetTypeID() { return Graph_Type; }
ParamList* Graph_GetParameterList() { return graph_params; }

void Graph_Register() {
    Pool_Init(&graph_linkPool, alignof(GraphLink), sizeof(GraphLink), GRAPH_LINK_BLOCK, GRAPH_LINK_BLOCK);
    Pool_SetName(&graph_linkPool, "GraphLink");
    graph_linkPoolUp = true;
    graph_list = QTaskList_New(16);
    Graph_Type = TaskType_Create(0, sizeof(Graph), "Graph", QTask_GetTypeID());
    uint16_t type = Graph_Type;
    uint16_t owner = QTask_GetTypeID();
    Graph_UpdateData_Event = TaskEvent_Create(owner, "Graph-UpdateData");
    Graph_InitData_Event = TaskEvent_CreateNoArg(owner, "Graph-InitData");
    Graph_DisplayRoute_Event = TaskEvent_Create(owner, "Graph-DisplayRoute");
    Graph_LoadGraph_Event = TaskEvent_Create(owner, "Graph-LoadGraph");
    Graph_SaveGraph_Event = TaskEvent_Create(owner, "Graph-SaveGraph");
    Graph_CreateNode_Event = TaskEvent_Create(owner, "Graph-CreateNode");
    Graph_UpdateNode_Event = TaskEvent_Create(owner, "Graph-UpdateNode");
    Graph_PrintNode_Event = TaskEvent_Create(owner, "Graph-PrintNode");
    Graph_LoadNode_Event = TaskEvent_Create(owner, "Graph-LoadNode");
    Graph_SaveNode_Event = TaskEvent_Create(owner, "Graph-SaveNode");
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, Graph_Create);
    TaskType_SetHandler(type, QTASK_EVENT_RUN, QTask_Nothing);
    TaskType_SetHandler(type, QTASK_EVENT_PREPAREDELETE, Graph_PrepareDelete);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, Graph_Delete);
    TaskType_SetHandler(type, QTASK_EVENT_PARENTCHANGED, Graph_ParentChanged);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), Graph_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), Graph_GetParameterList);
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, UpdateAttachment_Event, Graph_UpdateAttachment);
    }
    TaskType_SetHandler(type, QTask_GetUpdateInternalDataAfterLoadEvent(), Graph_UpdateInternalDataAfterLoad);
    graph_params = ParamList_Create(8);
    ParamList_Add(graph_params, "Graph position", ParamType_GetObjectPos(), offsetof(Graph, position), 1, nullptr);
    ParamList_Add(graph_params, "Relative", ParamType_GetBool8(), offsetof(Graph, relative), 1, nullptr);
    ParamList_Add(graph_params, "Update", ParamType_GetPushButton(), offsetof(Graph, update), 7, nullptr);
    ParamList_Add(graph_params, "Register Nodes", ParamType_GetBool8(), offsetof(Graph, registerNodes), 6, nullptr);
    ParamList_Add(graph_params, "Show Node Links", ParamType_GetBool8(), offsetof(Graph, showNodeLinks), 6, nullptr);
    // The Graph parameter type's handlers take the graph itself as their value.
    ParamList_Add(graph_params, "Graphdata", ParamType_GetGraph(), 0, 7, nullptr);
    ParamList_Add(graph_params, "NodesToAdd", ParamType_GetInt32(), offsetof(Graph, nodesToAdd), 6, nullptr);
    ParamList_Add(graph_params, "AddDistance", ParamType_GetReal32(), offsetof(Graph, addDistance), 6, nullptr);
    Graph_RegisterNodeSize(type, GRAPHNODE_RECORD_SIZE);
    GraphFile_Register();
}

void Graph_Unregister() {
    GraphFile_Unregister();
    Graph_UnregisterNodeSize(Graph_Type);
    if (graph_params != nullptr) {
        ParamList_Free(graph_params);
        graph_params = nullptr;
    }
    for (uint16_t* event : {&Graph_UpdateData_Event, &Graph_InitData_Event, &Graph_DisplayRoute_Event,
                            &Graph_LoadGraph_Event, &Graph_SaveGraph_Event, &Graph_CreateNode_Event,
                            &Graph_UpdateNode_Event, &Graph_PrintNode_Event, &Graph_LoadNode_Event,
                            &Graph_SaveNode_Event}) {
        if (*event != QTASK_EVENT_UNDEFINED) {
            TaskEvent_DeleteAndClear(event);
        }
    }
    TaskType_DeleteAndClear(&Graph_Type);
    if (graph_list != nullptr) {
        QTaskList_Delete(graph_list);
        graph_list = nullptr;
    }
    if (graph_linkPoolUp) {
        Pool_Release(&graph_linkPool);
        graph_linkPoolUp = false;
    }
}

void GraphNode_Register() {
    GraphNode_Type = TaskType_Create(0, sizeof(GraphNodeTask), "GraphNode", EditorRigidObj_GetTypeID());
    TaskType_SetFlags(GraphNode_Type, 0x4000000u);
    TaskType_SetHandler(GraphNode_Type, QTASK_EVENT_CREATE, GraphNode_Create);
    TaskType_SetHandler(GraphNode_Type, QTASK_EVENT_RUN, GraphNode_Run);
    TaskType_SetHandler(GraphNode_Type, Param_GetParameterListEvent(), GraphNode_GetParameterList);
    GraphNode_StartsEnterHandler_Event = TaskEvent_Create(QTask_GetTypeID(), "GraphNode_StartsEnterHandlerEvent");
    graphnode_params = ParamList_Create(1);
    ParamList_Add(graphnode_params, "Node ID", ParamType_GetInt32(), offsetof(GraphNodeTask, nodeId), 2, nullptr);
}

void GraphNode_Unregister() {
    if (graphnode_params != nullptr) {
        ParamList_Free(graphnode_params);
        graphnode_params = nullptr;
    }
    if (GraphNode_StartsEnterHandler_Event != QTASK_EVENT_UNDEFINED) {
        TaskEvent_DeleteAndClear(&GraphNode_StartsEnterHandler_Event);
    }
    TaskType_DeleteAndClear(&GraphNode_Type);
}
