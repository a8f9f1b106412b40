// The AI's navigation graph: a Graph with the AI's node criteria, the
// nearest-node and walk-towards searches, dropping nodes to the ground and
// per-node cover data (in which of 32 directions something blocks a line at
// four heights), computed in the editor and kept in
// "MISSION:graphs/graphcover%d.dat" beside the graph file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/graph.h"
#include "core/kzff.h"
#include "core/list.h"

constexpr int AIGRAPH_COVER_DIRECTIONS = 32;
constexpr int AIGRAPH_COVER_HEIGHTS = 4;
// Heights of the cover lines above a node (0.3, 0.5, 1.2 and 1.9 m).
constexpr double AIGRAPH_COVER_HEIGHT[AIGRAPH_COVER_HEIGHTS] = {1228.8, 2048.0, 4915.2, 7782.4};
// Length of a cover line: 2 m.
constexpr double AIGRAPH_COVER_REACH = 8192.0;
// A node offers cover with at least this many covering directions.
constexpr int AIGRAPH_COVER_MIN_DIRECTIONS = 3;
// The cover record's taken flag.
constexpr int32_t AIGRAPH_COVER_TAKEN = 1;
// Drop to ground: the lines start 0.1 m above the node and reach 100 m.
constexpr double AIGRAPH_DROP_RAISE = 409.6;
constexpr double AIGRAPH_DROP_REACH = 409600.0;
constexpr uint32_t AIGRAPH_DROP_FLAGS = 0x98000000u;
// Cover lines: the forest's flag word masked with this, or-ed with the next.
constexpr uint32_t AIGRAPH_COVER_FLAGS_KEEP = 0x67FFFFFFu;
constexpr uint32_t AIGRAPH_COVER_FLAGS_ADD = 0x18000000u;

// The cover file: form "AICC", a header chunk "AICH" (record count, version)
// and one "AICN" chunk per record.
constexpr uint32_t AIGRAPH_COVER_FORM = KZFF_FourCC("AICC");
constexpr uint32_t AIGRAPH_COVER_HEADER = KZFF_FourCC("AICH");
constexpr uint32_t AIGRAPH_COVER_NODE = KZFF_FourCC("AICN");
constexpr int32_t AIGRAPH_COVER_VERSION = 1;
constexpr uint32_t AIGRAPH_COVER_HEADER_BYTES = 8;
// 8 bytes that carry nothing, flags, 32 masks, node id.
constexpr uint32_t AIGRAPH_COVER_NODE_BYTES = 144;

struct CoverRecord {
    ListNode link;
    int32_t flags;  // AIGRAPH_COVER_TAKEN while an AI uses the cover
    int32_t masks[AIGRAPH_COVER_DIRECTIONS];  // per direction, bit i: the line at height i was blocked
    int32_t nodeId;
};

struct AIGraph {
    Graph graph;
    double coverMidOffset;      // metres: eye height above a node for cover sight tests
    double coverTopOffset;      // metres
    double maxHeightDifference; // link-building settings, kept for the editor
    double linkWidth;
    double linkGroundDistance;
    double preciseStep;
    double maxLinkLength;
    uint8_t preciseLinks;
    uint8_t updateCoverInfo;    // with Update: compute the cover data and write the file
    uint8_t floodFill;          // push buttons
    uint8_t dropNodes;
    ListHeader covers;          // CoverRecords
};

extern uint16_t AIGraph_Type;
extern uint16_t AIGraph_NodeLinkCheck_Event;
void AIGraph_Register();
void AIGraph_Unregister();
uint16_t AIGraph_GetTypeID();
// The node criteria bits AIGraph registered.
uint32_t AIGraph_CriteriaVehicle();
uint32_t AIGraph_CriteriaDoor();
uint32_t AIGraph_CriteriaView();
uint32_t AIGraph_CriteriaStair();
// The query event of the ground traces (made on first use): doors let them pass.
uint16_t AIGraph_GetNodeLinkCheckEvent();

// The nearest used node to the point (never a view node; a vehicle node only
// when allowed); 0 with *out NULL when none qualifies.
int AIGraph_FindNearestNode(Graph* graph, GraphNodeRecord** out, const Vec3d* point, int allowVehicle);
// From the start node, up to `steps` steps to the linked neighbour nearest
// the point: the first step always, later ones while the distance shrinks.
GraphNodeRecord* AIGraph_FindNodeNear(int steps, const Vec3d* point, GraphNodeRecord* start, Graph* graph);
// The direction 0..31 from the node position to the point (0 when they coincide).
int AIGraph_CoverSector(const Vec3d* point, const Vec3d* nodePosition);
bool AIGraph_IsCoverFrom(const CoverRecord* record, Graph* graph, const Vec3d* point);
void AIGraph_ReleaseCover(AIGraph* graph, int32_t nodeId);
CoverRecord* AIGraph_FindCover(AIGraph* graph, int32_t nodeId);
int AIGraph_CoverCount(AIGraph* graph);
void AIGraph_FreeCover(AIGraph* graph);
void AIGraph_ComputeCover(AIGraph* graph);
// The cover file's path for the graph's LevelQTaskID.
void AIGraph_GetCoverPath(const AIGraph* graph, char* out, size_t size);
void AIGraph_SaveCover(AIGraph* graph);
void AIGraph_LoadCover(AIGraph* graph);
// Reads a cover file's image into the graph's cover list (the loader's checks:
// form, version, chunk sizes, node ids); false when the image is ignored.
bool AIGraph_ReadCoverImage(AIGraph* graph, const void* image, size_t size);
void AIGraph_DropNodesToGround(AIGraph* graph);
