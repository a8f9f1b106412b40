// Dynamic geometry: triangles built on the CPU every frame go into pooled
// dynamic buffers, one slot pair per client (keyed by the client's state
// callback), and are drawn with one indexed draw per batch.
#pragma once

#include <cstdint>

#include "platform/gfx.h"

struct IndexedPool;

constexpr int DYNGEOM_VERTEX_POOLS = 5;
constexpr int DYNGEOM_INDEX_POOLS = 1;
// Below this many elements a buffer is not worth having: creation stops.
constexpr int32_t DYNGEOM_MIN_CAPACITY = 256;

// What both callbacks of a flush receive.
struct DynGeomBatchInfo {
    int32_t vertices;
    int32_t triangles;
    int32_t items;
    void* data;
};
using DynGeomCallback = void (*)(DynGeomBatchInfo* info);

struct DynGeomDescriptor {
    int32_t format;
    int32_t type;
    uint32_t usage;
    int32_t pool;
    int32_t capacity;     // elements; halved for the run by failed creations
    int32_t elementSize;  // bytes
    uint32_t fvf;         // vertex format; 1 for index pools
};

struct DynGeomPool {
    DynGeomDescriptor* descriptor;
    IndexedPool* slots;
};

struct DynGeomIndexSlot;
struct DynGeomVertexSlot {
    PlatGfxVertexBuffer* buffer;
    DynGeomPool* pool;
    DynGeomIndexSlot* indices;
    uint8_t* write;         // the locked buffer's start; NULL when not locked
    int32_t base;           // first vertex of the current batch
    int32_t batchVertices;
    int32_t batchItems;
    int32_t discard;        // 1: the next lock discards
    DynGeomCallback owner;  // NULL: free
    DynGeomCallback afterDraw;
};

struct DynGeomIndexSlot {
    PlatGfxIndexBuffer* buffer;
    DynGeomPool* pool;
    uint8_t* write;
    int32_t base;
    int32_t requestFirst;   // first index of the latest request
    int32_t batchIndices;
    int32_t discard;
    DynGeomCallback owner;
    DynGeomCallback afterDraw;
};

// A client's handle on its open batch (NULL: none).
using DynGeomHandle = DynGeomVertexSlot*;

void DynGeom_Init();
void DynGeom_Quit();
// Reserves n vertices and 3t indices in the owner's batch. The vertex
// write pointer is NULL when the request cannot be served (more than the
// pool holds, or a lock that failed): the caller skips its writes.
void DynGeom_Begin(int32_t vertexPool, int32_t indexPool, int32_t n, int32_t items, const uint16_t* indices,
                   int32_t bias, DynGeomCallback afterDraw, void* overflowData, DynGeomCallback owner, int32_t t,
                   uint8_t** vertices, int32_t* firstVertex, DynGeomHandle* handle);
void DynGeom_Flush(DynGeomHandle* handle, void* data);
void DynGeom_GetIndexCursor(DynGeomHandle handle, uint8_t** write, int32_t* first);
void DynGeom_ReleaseAll();
void DynGeom_ModeSetCallback();
void DynGeom_SetDiscardAll();
DynGeomPool* DynGeom_GetVertexPool(int32_t index);
DynGeomPool* DynGeom_GetIndexPool(int32_t index);
