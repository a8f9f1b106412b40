// Dynamic geometry: per-client batches in pooled dynamic vertex and index
// buffers, appended without waiting and discarded at most once a frame,
// kept alive across device loss through the device and display callbacks.
#include "render/dyngeom.h"

#include <cstring>

#include "core/indexedpool.h"
#include "core/pc_error.h"
#include "render/direct3d.h"
#include "render/display.h"

// The pools as they start every run; failed creations halve a copy.
static constexpr DynGeomDescriptor DYNGEOM_VERTEX_TABLE[DYNGEOM_VERTEX_POOLS] = {
    {100, 6, 0x208, D3DPOOL_DEFAULT, 16384, 32, 0x112},
    {100, 6, 0x208, D3DPOOL_DEFAULT, 1000, 24, 0x142},
    {100, 6, 0x208, D3DPOOL_DEFAULT, 4096, 28, 0x202},
    {100, 6, 0x208, D3DPOOL_DEFAULT, 65535, 36, 0x152},
    {100, 6, 0x208, D3DPOOL_DEFAULT, 16384, 28, 0x144},
};
static constexpr DynGeomDescriptor DYNGEOM_INDEX_TABLE[DYNGEOM_INDEX_POOLS] = {
    {D3DFMT_INDEX16, 7, 0x208, D3DPOOL_DEFAULT, 180000, 2, 1},
};

static DynGeomDescriptor dyngeom_vertexDescriptors[DYNGEOM_VERTEX_POOLS];
static DynGeomDescriptor dyngeom_indexDescriptors[DYNGEOM_INDEX_POOLS];
static DynGeomPool dyngeom_vertexPools[DYNGEOM_VERTEX_POOLS];
static DynGeomPool dyngeom_indexPools[DYNGEOM_INDEX_POOLS];

// The usage of a new buffer: software processing when the device does its
// vertex work on the CPU.
static uint32_t DynGeom_Usage(const DynGeomDescriptor* descriptor) {
    return descriptor->usage | (Direct3D_IsHardwareVP() ? 0u : D3DUSAGE_SOFTWAREPROCESSING);
}

DynGeomPool* DynGeom_GetVertexPool(int32_t index) {
    return index >= 0 && index < DYNGEOM_VERTEX_POOLS ? &dyngeom_vertexPools[index] : nullptr;
}

DynGeomPool* DynGeom_GetIndexPool(int32_t index) {
    return index >= 0 && index < DYNGEOM_INDEX_POOLS ? &dyngeom_indexPools[index] : nullptr;
}

/*
DynGeom_Init: the pools from their table, and the callbacks that drop the
buffers when the device goes, make them again when it comes back and
discard their contents once a frame.
*/
void DynGeom_Init() {
    for (int i = 0; i < DYNGEOM_VERTEX_POOLS; i++) {
        dyngeom_vertexDescriptors[i] = DYNGEOM_VERTEX_TABLE[i];
        dyngeom_vertexPools[i] = DynGeomPool{&dyngeom_vertexDescriptors[i],
                                             IndexedPool_Create(4, sizeof(DynGeomVertexSlot), alignof(void*), 4, 1)};
    }
    for (int i = 0; i < DYNGEOM_INDEX_POOLS; i++) {
        dyngeom_indexDescriptors[i] = DYNGEOM_INDEX_TABLE[i];
        dyngeom_indexPools[i] = DynGeomPool{&dyngeom_indexDescriptors[i],
                                            IndexedPool_Create(4, sizeof(DynGeomIndexSlot), alignof(void*), 4, 1)};
    }
    Direct3D_AddModeSetCallback(DynGeom_ModeSetCallback);
    Direct3D_AddReleaseCallback(DynGeom_ReleaseAll);
    Direct3D_AddRestoreCallback(DynGeom_ModeSetCallback);
    Direct3D_AddLostCallback(DynGeom_ReleaseAll);
    Display_RegisterCallback(&Display_FrameEndList, DynGeom_SetDiscardAll);
}

// Also hands the buffers back, so that no device resource outlives the module.
void DynGeom_Quit() {
    DynGeom_ReleaseAll();
    Direct3D_RemoveModeSetCallback(DynGeom_ModeSetCallback);
    Direct3D_RemoveReleaseCallback(DynGeom_ReleaseAll);
    Direct3D_RemoveRestoreCallback(DynGeom_ModeSetCallback);
    Direct3D_RemoveLostCallback(DynGeom_ReleaseAll);
    Display_UnregisterCallback(&Display_FrameEndList, DynGeom_SetDiscardAll);
    for (DynGeomPool& pool : dyngeom_vertexPools) {
        if (pool.slots != nullptr) {
            IndexedPool_Destroy(pool.slots);
        }
        pool.slots = nullptr;
    }
    for (DynGeomPool& pool : dyngeom_indexPools) {
        if (pool.slots != nullptr) {
            IndexedPool_Destroy(pool.slots);
        }
        pool.slots = nullptr;
    }
}

/*
DynGeom_CreateVertexBuffer: room for the descriptor's capacity; where the
device has no room the capacity halves for the rest of the run, down to a
floor below which the program stops.
*/
static PlatGfxVertexBuffer* DynGeom_CreateVertexBuffer(DynGeomDescriptor* descriptor) {
    uint32_t size = static_cast<uint32_t>(descriptor->capacity * descriptor->elementSize);
    while (Plat_GfxDeviceResourceManagerDiscardBytes(Direct3D.device, size) != GFX_OK) {
        descriptor->capacity /= 2;
        if (descriptor->capacity < DYNGEOM_MIN_CAPACITY) {
            PC_Fatal("Dynamic Geometry: Out of agp memory");
        }
        size = static_cast<uint32_t>(descriptor->capacity * descriptor->elementSize);
    }
    PlatGfxVertexBuffer* buffer = nullptr;
    while (Plat_GfxDeviceCreateVertexBuffer(Direct3D.device, size, DynGeom_Usage(descriptor), descriptor->fvf,
                                            descriptor->pool, &buffer) != GFX_OK) {
        descriptor->capacity /= 2;
        if (descriptor->capacity < DYNGEOM_MIN_CAPACITY) {
            PC_Fatal("Dynamic Geometry: Can not create vertex buffer");
        }
        size = static_cast<uint32_t>(descriptor->capacity * descriptor->elementSize);
        Plat_GfxDeviceResourceManagerDiscardBytes(Direct3D.device, size);
    }
    return buffer;
}

static PlatGfxIndexBuffer* DynGeom_CreateIndexBuffer(const DynGeomDescriptor* descriptor, const char* message) {
    PlatGfxIndexBuffer* buffer = nullptr;
    uint32_t size = static_cast<uint32_t>(descriptor->capacity * descriptor->elementSize);
    if (Plat_GfxDeviceCreateIndexBuffer(Direct3D.device, size, DynGeom_Usage(descriptor), descriptor->format,
                                        descriptor->pool, &buffer) != GFX_OK) {
        PC_Fatal("%s", message);
    }
    return buffer;
}

// Locks a whole buffer for the batch; a failed lock leaves NULL, never a stray pointer.
static uint8_t* DynGeom_LockVertices(DynGeomVertexSlot* slot, uint32_t flags) {
    void* data = nullptr;
    if (slot->buffer == nullptr || Plat_GfxVertexBufferLock(slot->buffer, 0, 0, &data, flags) != GFX_OK) {
        return nullptr;
    }
    return static_cast<uint8_t*>(data);
}

static uint8_t* DynGeom_LockIndices(DynGeomIndexSlot* slot, uint32_t flags) {
    void* data = nullptr;
    if (slot->buffer == nullptr || Plat_GfxIndexBufferLock(slot->buffer, 0, 0, &data, flags) != GFX_OK) {
        return nullptr;
    }
    return static_cast<uint8_t*>(data);
}

/*
DynGeom_AcquireVertexSlot: the owner's open slot as it is; else the last
free slot with a buffer; else a new slot with a new buffer. A slot taken
anew is locked, discarding when it is flagged to.
*/
static DynGeomVertexSlot* DynGeom_AcquireVertexSlot(DynGeomPool* pool, DynGeomCallback owner) {
    DynGeomVertexSlot* free = nullptr;
    for (int i = 0; i < IndexedPool_Count(pool->slots); i++) {
        auto* slot = static_cast<DynGeomVertexSlot*>(IndexedPool_Get(pool->slots, i));
        if (slot->owner == owner) {
            return slot;
        }
        if (slot->owner == nullptr && slot->buffer != nullptr) {
            free = slot;
        }
    }
    if (free == nullptr) {
        free = static_cast<DynGeomVertexSlot*>(IndexedPool_Alloc(pool->slots));
        std::memset(free, 0, sizeof(*free));
        free->pool = pool;
        free->buffer = DynGeom_CreateVertexBuffer(pool->descriptor);
    }
    free->write = DynGeom_LockVertices(free, free->discard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
    free->discard = 0;
    free->batchVertices = 0;
    free->batchItems = 0;
    free->owner = owner;
    return free;
}

static DynGeomIndexSlot* DynGeom_AcquireIndexSlot(DynGeomPool* pool, DynGeomCallback owner) {
    DynGeomIndexSlot* free = nullptr;
    for (int i = 0; i < IndexedPool_Count(pool->slots); i++) {
        auto* slot = static_cast<DynGeomIndexSlot*>(IndexedPool_Get(pool->slots, i));
        if (slot->owner == owner) {
            return slot;
        }
        if (slot->owner == nullptr && slot->buffer != nullptr) {
            free = slot;
        }
    }
    if (free == nullptr) {
        free = static_cast<DynGeomIndexSlot*>(IndexedPool_Alloc(pool->slots));
        std::memset(free, 0, sizeof(*free));
        free->pool = pool;
        free->buffer = DynGeom_CreateIndexBuffer(pool->descriptor, "Dynamic Geometry: Can not create vertex buffer");
    }
    free->write = DynGeom_LockIndices(free, free->discard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
    free->discard = 0;
    free->batchIndices = 0;
    free->owner = owner;
    return free;
}

/*
DynGeom_Begin: room for n vertices and 3t indices behind the owner's batch;
a request that does not fit behind it draws the batch first and starts the
buffers afresh. Client indices are rebased onto the batch as they are copied.
*/
void DynGeom_Begin(int32_t vertexPool, int32_t indexPool, int32_t n, int32_t items, const uint16_t* indices,
                   int32_t bias, DynGeomCallback afterDraw, void* overflowData, DynGeomCallback owner, int32_t t,
                   uint8_t** vertices, int32_t* firstVertex, DynGeomHandle* handle) {
    *vertices = nullptr;
    *firstVertex = 0;
    DynGeomPool* vpool = DynGeom_GetVertexPool(vertexPool);
    DynGeomPool* ipool = DynGeom_GetIndexPool(indexPool);
    // A request larger than a whole buffer can never be served: refused, the caller skips.
    if (vpool == nullptr || ipool == nullptr || vpool->slots == nullptr || owner == nullptr || n < 0 || t < 0 ||
        n > vpool->descriptor->capacity || 3 * t > ipool->descriptor->capacity) {
        return;
    }
    DynGeomVertexSlot* vslot = DynGeom_AcquireVertexSlot(vpool, owner);
    DynGeomIndexSlot* islot = DynGeom_AcquireIndexSlot(ipool, owner);
    vslot->indices = islot;
    *handle = vslot;
    if (vslot->base + vslot->batchVertices + n > vpool->descriptor->capacity ||
        islot->base + islot->batchIndices + 3 * t > ipool->descriptor->capacity) {
        DynGeomHandle flushing = vslot;
        DynGeom_Flush(&flushing, overflowData);
        vslot->base = 0;
        islot->base = 0;
        vslot->owner = owner;
        islot->owner = owner;
        vslot->afterDraw = afterDraw;
        islot->afterDraw = afterDraw;
        vslot->write = DynGeom_LockVertices(vslot, D3DLOCK_DISCARD);
        islot->write = DynGeom_LockIndices(islot, D3DLOCK_DISCARD);
    }
    vslot->pool = vpool;
    islot->pool = ipool;
    // A lock that failed (or a buffer lost with the device) gives no pointer to write through.
    if (vslot->write == nullptr || islot->write == nullptr) {
        return;
    }
    int32_t at = islot->base + islot->batchIndices;
    int32_t shift = vslot->base + vslot->batchVertices - bias;
    if (indices != nullptr) {
        if (ipool->descriptor->format == D3DFMT_INDEX32) {
            auto* out = reinterpret_cast<uint32_t*>(islot->write) + at;
            for (int32_t i = 0; i < 3 * t; i++) {
                out[i] = static_cast<uint32_t>(indices[i] + shift);
            }
        } else {
            auto* out = reinterpret_cast<uint16_t*>(islot->write) + at;
            for (int32_t i = 0; i < 3 * t; i++) {
                out[i] = static_cast<uint16_t>(indices[i] + shift);
            }
        }
    }
    islot->requestFirst = at;
    islot->batchIndices += 3 * t;
    *vertices = vslot->write;
    *firstVertex = vslot->base + vslot->batchVertices;
    vslot->batchVertices += n;
    vslot->batchItems += items;
    vslot->afterDraw = afterDraw;
    islot->afterDraw = afterDraw;
}

/*
DynGeom_Flush: the batch drawn with one indexed draw, after the owner set
its states; the next batch appends behind it. A batch without vertices or
without indices draws nothing.
*/
void DynGeom_Flush(DynGeomHandle* handle, void* data) {
    DynGeomVertexSlot* vslot = *handle;
    *handle = nullptr;
    if (vslot == nullptr) {
        return;
    }
    DynGeomIndexSlot* islot = vslot->indices;
    if (vslot->buffer != nullptr && vslot->write != nullptr) {
        Plat_GfxVertexBufferUnlock(vslot->buffer);
    }
    vslot->write = nullptr;
    if (islot != nullptr && islot->buffer != nullptr && islot->write != nullptr) {
        Plat_GfxIndexBufferUnlock(islot->buffer);
    }
    if (islot != nullptr) {
        islot->write = nullptr;
    }
    if (islot == nullptr || vslot->batchVertices == 0 || islot->batchIndices == 0 || vslot->buffer == nullptr ||
        islot->buffer == nullptr) {
        vslot->owner = nullptr;
        vslot->afterDraw = nullptr;
        if (islot != nullptr) {
            islot->owner = nullptr;
            islot->afterDraw = nullptr;
        }
        return;
    }
    DynGeomBatchInfo info{vslot->batchVertices, islot->batchIndices / 3, vslot->batchItems, data};
    vslot->owner(&info);
    const DynGeomDescriptor* descriptor = vslot->pool->descriptor;
    Direct3D_SetVertexShader(descriptor->fvf);
    Direct3D_SetStreamSource(0, vslot->buffer, static_cast<uint32_t>(descriptor->elementSize));
    Direct3D_SetIndices(islot->buffer, 0);
    GfxMatrix identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_WORLD, &identity);
    Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<uint32_t>(vslot->base),
                                  static_cast<uint32_t>(vslot->batchVertices), static_cast<uint32_t>(islot->base),
                                  static_cast<uint32_t>(islot->batchIndices / 3));
    if (vslot->afterDraw != nullptr) {
        vslot->afterDraw(&info);
    }
    vslot->base += vslot->batchVertices;
    islot->base += islot->batchIndices;
    vslot->owner = nullptr;
    islot->owner = nullptr;
    vslot->afterDraw = nullptr;
    islot->afterDraw = nullptr;
    vslot->batchVertices = 0;
    islot->batchIndices = 0;
    vslot->batchItems = 0;
}

void DynGeom_GetIndexCursor(DynGeomHandle handle, uint8_t** write, int32_t* first) {
    if (handle == nullptr || handle->indices == nullptr) {
        *write = nullptr;
        *first = 0;
        return;
    }
    *write = handle->indices->write;
    *first = handle->indices->requestFirst;
}

// Calls fn on every slot of every pool of one kind.
template <typename Slot, typename Fn>
static void DynGeom_ForEachSlot(DynGeomPool* pools, int count, Fn fn) {
    for (int p = 0; p < count; p++) {
        if (pools[p].slots == nullptr) {
            continue;
        }
        for (int i = 0; i < IndexedPool_Count(pools[p].slots); i++) {
            fn(&pools[p], static_cast<Slot*>(IndexedPool_Get(pools[p].slots, i)));
        }
    }
}

void DynGeom_ReleaseAll() {
    DynGeom_ForEachSlot<DynGeomVertexSlot>(dyngeom_vertexPools, DYNGEOM_VERTEX_POOLS,
                                           [](DynGeomPool*, DynGeomVertexSlot* slot) {
                                               if (slot->buffer != nullptr) {
                                                   Plat_GfxVertexBufferRelease(slot->buffer);
                                                   slot->buffer = nullptr;
                                                   slot->write = nullptr;
                                                   slot->base = 0;
                                                   slot->batchVertices = 0;
                                                   slot->owner = nullptr;
                                               }
                                           });
    DynGeom_ForEachSlot<DynGeomIndexSlot>(dyngeom_indexPools, DYNGEOM_INDEX_POOLS,
                                          [](DynGeomPool*, DynGeomIndexSlot* slot) {
                                              if (slot->buffer != nullptr) {
                                                  Plat_GfxIndexBufferRelease(slot->buffer);
                                                  slot->buffer = nullptr;
                                                  slot->write = nullptr;
                                                  slot->base = 0;
                                                  slot->batchIndices = 0;
                                                  slot->owner = nullptr;
                                              }
                                          });
}

/*
DynGeom_ModeSetCallback: every slot that lost its buffer gets a new one of
the current capacity, empty and flagged to discard on its first lock.
*/
void DynGeom_ModeSetCallback() {
    static const char* const message = "Dynamic Geometry: Can not create vertex buffer in SetModeCallback";
    DynGeom_ForEachSlot<DynGeomVertexSlot>(
        dyngeom_vertexPools, DYNGEOM_VERTEX_POOLS, [](DynGeomPool* pool, DynGeomVertexSlot* slot) {
            if (slot->buffer == nullptr) {
                const DynGeomDescriptor* d = pool->descriptor;
                if (Plat_GfxDeviceCreateVertexBuffer(Direct3D.device, static_cast<uint32_t>(d->capacity * d->elementSize),
                                                     DynGeom_Usage(d), d->fvf, d->pool, &slot->buffer) != GFX_OK) {
                    PC_Fatal("%s", message);
                }
                slot->base = 0;
                slot->batchVertices = 0;
                slot->owner = nullptr;
                slot->discard = 1;
            }
        });
    DynGeom_ForEachSlot<DynGeomIndexSlot>(dyngeom_indexPools, DYNGEOM_INDEX_POOLS,
                                          [](DynGeomPool* pool, DynGeomIndexSlot* slot) {
                                              if (slot->buffer == nullptr) {
                                                  slot->buffer = DynGeom_CreateIndexBuffer(pool->descriptor, message);
                                                  slot->base = 0;
                                                  slot->batchIndices = 0;
                                                  slot->owner = nullptr;
                                                  slot->discard = 1;
                                              }
                                          });
}

void DynGeom_SetDiscardAll() {
    DynGeom_ForEachSlot<DynGeomVertexSlot>(dyngeom_vertexPools, DYNGEOM_VERTEX_POOLS,
                                           [](DynGeomPool*, DynGeomVertexSlot* slot) { slot->discard = 1; });
    DynGeom_ForEachSlot<DynGeomIndexSlot>(dyngeom_indexPools, DYNGEOM_INDEX_POOLS,
                                          [](DynGeomPool*, DynGeomIndexSlot* slot) { slot->discard = 1; });
}
