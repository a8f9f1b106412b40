// Navigation graphs: the Graph task with its array of node records and its
// list of undirected links, node positions kept in the frame of the object
// the graph is attached to, the node-criteria bits, the editor's GraphNode
// proxy, the graph files (current hashed form and older unnamed form) and
// the A* path search over one graph with its fixed pool of entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/list.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/tagitem.h"

struct QMaterial;

// Node ids index the path search's fixed lookup tables: they stay below this.
constexpr int GRAPH_MAX_NODES = 2000;
// The node array grows in steps of this many slots past the id that needs it.
constexpr int GRAPH_GROW_STEP = 100;
constexpr int GRAPHNODE_MAX_LINKS = 64;
constexpr int GRAPHNODE_CRITERIA_TEXT = 256;
// Links come from a pool of blocks of this many links.
constexpr int GRAPH_LINK_BLOCK = 1024;
// Graph and derived types each register one node-size class.
constexpr int GRAPH_NODESIZE_CLASSES = 4;
constexpr int NODECRITERIA_BITS = 32;
// World units per metre.
constexpr double GRAPH_UNITS_PER_METRE = 4096.0;

struct Graph;

// One link between two nodes of a graph; entered in the link slots of both.
struct GraphLink {
    ListNode node;       // in the graph's link list
    int32_t first;       // node ids
    int32_t second;
    int32_t type;
    Graph* graph;
    float length;        // world units between the nodes' world positions when made
};

// One slot of a graph's node array; id -1 marks a free slot.
struct GraphNodeRecord {
    int32_t id;
    Vec3d position;       // world units, in the graph's attachment frame
    float gamma;          // heading about the vertical axis, radians
    float radius;         // metres: half the side of the node's square area
    float diameter;
    float light;          // 0 or more
    int32_t onTerrain;
    int32_t criteria;     // NODECRITERIA_ bits
    char criteriaText[GRAPHNODE_CRITERIA_TEXT];  // the expression that gave the bits
    Graph* graph;
    QMaterial* material;  // NULL: none
    GraphLink* links[GRAPHNODE_MAX_LINKS];  // NULL: empty slot
    QTask* sector;        // for nodes off terrain, the sector holding the node (after loading)
    float occupancy;      // extra cost of entering the node, world units, never below 0
};

// The record size both Graph and AIGraph register as their node-size class.
constexpr int32_t GRAPHNODE_RECORD_SIZE = int32_t(sizeof(GraphNodeRecord));

struct Graph {
    QTask task;
    uint8_t relative;         // node positions are already in the attachment frame
    AttachAnswer attach;      // position and orientation NULL without an answering ancestor
    Vec3d position;           // "Graph position": added to file positions while relative is clear
    int32_t levelId;          // cached LevelQTaskID, -1 until looked up
    int32_t lowestFreeId;
    int32_t capacity;
    int32_t nodeCount;
    int32_t linkCount;
    int32_t nodesToAdd;       // editor settings
    uint8_t update;
    uint8_t cleared[2];
    uint8_t registerNodes;
    uint8_t showNodeLinks;
    float addDistance;
    uint8_t* nodes;           // capacity x node size bytes
    int32_t nodeSize;         // the node-size class of the graph's type
    ListHeader links;         // every GraphLink of the graph
};

// The editor's proxy of one node (deletes itself on its first Run in the game).
struct GraphNodeTask {
    QTask task;
    int32_t nodeId;
};

// --- Registration ------------------------------------------------------------------
extern uint16_t Graph_Type;
extern uint16_t GraphNode_Type;
// The named events of Graph (data in brackets): UpdateData, InitData (none),
// DisplayRoute, LoadGraph (GraphStream), SaveGraph (GraphStream), CreateNode
// (GraphNodeRecord), UpdateNode, PrintNode, LoadNode and SaveNode (GraphNodeEvent).
extern uint16_t Graph_UpdateData_Event;
extern uint16_t Graph_InitData_Event;
extern uint16_t Graph_DisplayRoute_Event;
extern uint16_t Graph_LoadGraph_Event;
extern uint16_t Graph_SaveGraph_Event;
extern uint16_t Graph_CreateNode_Event;
extern uint16_t Graph_UpdateNode_Event;
extern uint16_t Graph_PrintNode_Event;
extern uint16_t Graph_LoadNode_Event;
extern uint16_t Graph_SaveNode_Event;
extern uint16_t GraphNode_StartsEnterHandler_Event;
void Graph_Register();
void Graph_Unregister();
void GraphNode_Register();
void GraphNode_Unregister();
uint16_t Graph_GetTypeID();
// Graph's parameter list, which a derived type extends (ParamList_CopyExtend).
struct ParamList;
ParamList* Graph_GetParameterList();
// The shared handlers a derived type keeps when it sets its own.
void Graph_Create(QTask* task, void* data);
void Graph_PrepareDelete(QTask* task, void* data);
void Graph_Delete(QTask* task, void* data);
void Graph_UpdateInternalDataAfterLoad(QTask* task, void* data);

// Node-size classes: the fatal "NO FREE NODESIZE ELEMENTS" past four.
void Graph_RegisterNodeSize(uint16_t type, int32_t size);
void Graph_UnregisterNodeSize(uint16_t type);
// The node record size of the graph's type; the fatal "Undefined GraphNodeDataSize" without a class.
int32_t Graph_GetNodeSize(const Graph* graph);

// --- Graphs and nodes ------------------------------------------------------------------
// The listed graph with that LevelQTaskID, or NULL.
Graph* Graph_FindByID(int32_t levelId);
// Every listed graph, in listing order (NULL past the last).
int Graph_GetListedCount();
Graph* Graph_GetListed(int index);
// The node record, or NULL (no array, id outside 0..capacity-1, free slot).
GraphNodeRecord* Graph_GetNode(int32_t id, const Graph* graph);
void Graph_GetNodeWorldPos(const GraphNodeRecord* node, Vec3d* out);
void Graph_SetNodeWorldPos(Graph* graph, int32_t id, const Vec3d* world);
// NULL for an id outside 0..1999; fatal "GRAPHNODE ID ALREADY USED" for a taken slot.
GraphNodeRecord* Graph_CreateNode(const char* criteriaText, Graph* graph, int32_t id, const Vec3d* position,
                                  float gamma, float radius, QMaterial* material, float light, int32_t onTerrain);
// NULL (nothing made) when either id names no node of the graph.
GraphLink* Graph_CreateLink(Graph* graph, int32_t first, int32_t second, int32_t type);
void Graph_RemoveLink(GraphLink* link);
void Graph_AddNodeOccupancy(Graph* graph, int32_t id, float amount);
// Whether the point lies in the node's square area, widened by margin metres.
bool Graph_IsPointInNode(float margin, int heightCheck, const Vec3d* point, const GraphNodeRecord* node);
// The node's frame: the attachment orientation (identity without one) times
// the rotation by gamma about the vertical axis.
void Graph_GetNodeFrame(const GraphNodeRecord* node, Matrix33* out);

// --- Node criteria ----------------------------------------------------------------------
// The first free of 32 bits, published as an integer script constant of the name.
uint32_t NodeCriteria_Register(const char* name);
// Frees the bits of the mask and removes their constants.
void NodeCriteria_Unregister(uint32_t mask);
// The bit of a registered name, 0 when none.
uint32_t NodeCriteria_Find(const char* name);
// The name of one bit, NULL when it is free.
const char* NodeCriteria_GetName(int bit);

// --- Graph files --------------------------------------------------------------------------
// Typed values of the graph-file stream.
enum GraphStreamType : uint8_t {
    GRAPHSTREAM_INT8 = 0,
    GRAPHSTREAM_UINT8 = 1,
    GRAPHSTREAM_INT16 = 2,
    GRAPHSTREAM_UINT16 = 3,
    GRAPHSTREAM_INT32 = 4,
    GRAPHSTREAM_UINT32 = 5,
    GRAPHSTREAM_FLOAT = 6,
    GRAPHSTREAM_INT64 = 7,
    GRAPHSTREAM_VEC3D = 8,
    GRAPHSTREAM_TEXT = 9,
    GRAPHSTREAM_BLOCK = 10,
};
constexpr uint32_t GRAPHFILE_MAGIC = 0xFFEEDDCCu;

// The stream a graph file is read from (a bounded view of the whole file)
// or written to; derived types read and write their own fields through it.
struct FileHandle;
struct GraphStream {
    const uint8_t* data;  // reading: the file's bytes
    size_t size;
    size_t position;
    FileHandle* file;     // writing
    const char* path;     // named in errors
};
// The data of Graph-LoadNode and Graph-SaveNode.
struct GraphNodeEvent {
    GraphNodeRecord* node;
    GraphStream* stream;
};

// The field-name hash: signed upper-cased characters times a weight that starts at 1 and grows by 317.
uint32_t GraphFile_Hash(const char* name);
// Field writers of the current form (hash, type, value); derived types use them in Graph-SaveGraph/SaveNode.
void GraphStream_WriteInt(GraphStream* stream, const char* name, int32_t value);
void GraphStream_WriteFloat(GraphStream* stream, const char* name, float value);
void GraphStream_WriteVec3d(GraphStream* stream, const char* name, const Vec3d* value);
void GraphStream_WriteText(GraphStream* stream, const char* name, const char* text);
// Loads the graph file into the graph; fatal "Unable to open %s for reading" when it is missing.
void Graph_LoadFile(const char* path, Graph* graph);
// Loads graph-file bytes already in memory; name stands for the file in messages.
void Graph_LoadBytes(const uint8_t* data, size_t size, const char* name, Graph* graph);
// Writes the graph file; nothing is written (and nothing said) when it cannot be opened.
void Graph_SaveFile(const char* path, Graph* graph);
// The graph's file path "MISSION:graphs/graph%d.dat" for its LevelQTaskID.
void Graph_GetFilePath(const Graph* graph, char* out, size_t size);

// --- Path search ----------------------------------------------------------------------------
constexpr int PATHSEARCH_POOL_ENTRIES = 10000;
constexpr int32_t PATHSEARCH_STATUS_NOROUTE = 1;
// 20 m: the cost of getting on or off a vehicle.
constexpr float PATHSEARCH_VEHICLE_PENALTY = 81920.0f;

struct PathSearchEntry {
    ListNode node;
    int32_t nodeId;
    PathSearchEntry* parent;  // NULL for the start
    float g;                  // cost so far
    float h;                  // estimate to the goal
    float f;                  // g + h
    uint8_t inUse;
};

struct PathSearch {
    ListHeader open;     // sorted by f, lowest first
    ListHeader closed;
    ListHeader result;   // start to goal once a route is found
    int32_t status;      // PATHSEARCH_STATUS_ bits
    int32_t graph;       // LevelQTaskID of the stored search, -1 when none
    int32_t start;
    int32_t goal;
    float cost;          // of the last route found
};

void PathSearch_Init(PathSearch* search);
// Empties the shared entry pool (every entry free, the cursor at the start).
void PathSearch_ResetPool();
// Entries of the shared pool in use now.
int PathSearch_PoolInUse();
bool Graph_FindPath(int32_t start, PathSearch* search, int32_t graphId, int32_t goal, int32_t budget);
void Graph_ResetPathSearch(PathSearch* search);
