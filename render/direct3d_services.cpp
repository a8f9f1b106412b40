// Services of the Direct3D render mode shared by every module that draws
// through the device: device callbacks, the binding cache, state switches,
// the dynamic ring buffers, matrices, pixel formats and result names.
#include <cstdio>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/mathlib.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "render/direct3d.h"

// Sits between the drawing code and Direct3D.device, which must be set before bindings, draws or
// buffer creation are used. The binding functions record in Direct3D_Cache what they pass to the
// device, and the state switches remember the entry applied last, so both are only valid while
// nothing else changes the device. Direct3D_ResetStateCache marks both as unknown in one go.
// Switches must be allocated before functions are registered in them, and dynamic buffers created
// before a lock can succeed. The callback pool and the switches have fixed sizes, and running out
// of either ends in PC_Fatal.
Direct3DLayer Direct3D;
Direct3DStateCache Direct3D_Cache;
StateSwitch* Direct3D_StageSwitch;
StateSwitch* Direct3D_BlendSwitch;
StateSwitch* Direct3D_MaterialSwitch;
StateSwitch* Direct3D_ClipSwitch;

// One pool serves all four lists, so the limit of 32 applies to their total and not to each list.
static Direct3DCallback direct3d_callbackPool[DIRECT3D_CALLBACKS];

// The stride must equal the byte size of the vertex the format code describes. For the first row
// that is position 12 + normal 12 + texture pair 8 = 32; for the last, a diffuse colour of 4 more
// gives 36. Change the two together, since buffer sizes and lock offsets are computed from the
// stride alone.
DynamicVB Direct3D_DynamicVBs[DIRECT3D_DYNAMIC_VBS] = {
    {nullptr, 4096, 0, 32, 0x112},   // position, normal, one texture pair
    {nullptr, 4096, 0, 24, 0x142},   // position, diffuse, one texture pair
    {nullptr, 4096, 0, 28, 0x144},   // pretransformed position, diffuse, one texture pair
    {nullptr, 65535, 0, 28, 0x202},  // position, two texture pairs
    {nullptr, 16384, 0, 36, 0x152},  // position, normal, diffuse, one texture pair
};
DynamicIB Direct3D_DynamicIndices = {nullptr, D3DFMT_INDEX16, 500000};

// Must stay in step with the capacity above: 500000 indices of 16 bits take 1000000 bytes.
static constexpr uint32_t DIRECT3D_INDEX_BYTES = 1000000;

// ---------------------------------------------------------------------------
// Device callbacks

void Direct3D_ClearCallbacks() {
    // Zeroing the pool sets each function to null, which is what marks an entry as free. The list
    // heads have to be cleared along with it, or they would still point at entries that the next
    // registration reuses.
    std::memset(direct3d_callbackPool, 0, sizeof(direct3d_callbackPool));
    Direct3D.modeSetList = Direct3D.releaseList = Direct3D.lostList = Direct3D.restoreList = nullptr;
}

/*
Direct3D_AddCallback: the first free pool entry goes to the head of the
list, so lists run newest first. Removed entries keep their pool slot.
*/
void Direct3D_AddCallback(Direct3DCallback** list, Direct3DCallbackFn function) {
    // The function must not be null, because a null function is how the search recognises a free
    // entry. The same function may be added twice and then runs twice.
    for (Direct3DCallback& entry : direct3d_callbackPool) {
        if (entry.function == nullptr) {
            entry.function = function;
            entry.next = *list;
            *list = &entry;
            return;
        }
    }
    PC_Fatal("No more Direct3D callbacks available.");
}

int Direct3D_RemoveCallback(Direct3DCallback** list, Direct3DCallbackFn function) {
    // Walks the links rather than the entries, so unlinking the head and unlinking a later entry
    // are the same assignment. A function registered twice needs two removals. The entry's
    // function and next fields stay as they were.
    for (Direct3DCallback** link = list; *link != nullptr; link = &(*link)->next) {
        if ((*link)->function == function) {
            *link = (*link)->next;
            return 1;
        }
    }
    return 0;
}

// A callback added during the run goes to the head of the list, behind the walk, and is therefore
// first called on the next run.
void Direct3D_RunCallbacks(Direct3DCallback* list) {
    for (Direct3DCallback* entry = list; entry != nullptr;) {
        Direct3DCallback* next = entry->next;  // a callback may unlink itself
        entry->function();
        entry = next;
    }
}

void Direct3D_AddModeSetCallback(Direct3DCallbackFn function) { Direct3D_AddCallback(&Direct3D.modeSetList, function); }
void Direct3D_AddReleaseCallback(Direct3DCallbackFn function) { Direct3D_AddCallback(&Direct3D.releaseList, function); }
void Direct3D_AddLostCallback(Direct3DCallbackFn function) { Direct3D_AddCallback(&Direct3D.lostList, function); }
void Direct3D_AddRestoreCallback(Direct3DCallbackFn function) { Direct3D_AddCallback(&Direct3D.restoreList, function); }
// The four removal wrappers drop the result, so removing a function that was never added passes
// silently.
void Direct3D_RemoveModeSetCallback(Direct3DCallbackFn function) { Direct3D_RemoveCallback(&Direct3D.modeSetList, function); }
void Direct3D_RemoveReleaseCallback(Direct3DCallbackFn function) { Direct3D_RemoveCallback(&Direct3D.releaseList, function); }
void Direct3D_RemoveLostCallback(Direct3DCallbackFn function) { Direct3D_RemoveCallback(&Direct3D.lostList, function); }
void Direct3D_RemoveRestoreCallback(Direct3DCallbackFn function) { Direct3D_RemoveCallback(&Direct3D.restoreList, function); }

// ---------------------------------------------------------------------------
// Binding cache

void Direct3D_SetStreamSource(uint32_t stream, PlatGfxVertexBuffer* buffer, uint32_t stride) {
    if (stream >= DIRECT3D_STREAMS) {
        return;  // the cache has eight streams; a larger number is a caller's slip
    }
    // Recorded but not compared: each valid call reaches the device even if the binding is
    // unchanged.
    Direct3D_Cache.streamBuffer[stream] = reinterpret_cast<intptr_t>(buffer);
    Direct3D_Cache.streamStride[stream] = stride;
    Plat_GfxDeviceSetStreamSource(Direct3D.device, stream, buffer, stride);
}

void Direct3D_SetIndices(PlatGfxIndexBuffer* buffer, uint32_t baseIndex) {
    Direct3D_Cache.indexBuffer = reinterpret_cast<intptr_t>(buffer);
    Direct3D_Cache.baseIndex = baseIndex;
    Plat_GfxDeviceSetIndices(Direct3D.device, buffer, baseIndex);
}

void Direct3D_SetVertexShader(uint32_t handle) {
    Direct3D_Cache.vertexShader = handle;
    Plat_GfxDeviceSetVertexShader(Direct3D.device, handle);
}

/*
Direct3D_SetTexture: the one cached binding that skips the device when the
stage already holds the texture.
*/
void Direct3D_SetTexture(uint32_t stage, PlatGfxTexture* texture) {
    // The cache holds 0 for a stage with no texture and -1 for an unknown one. Passing null is
    // thus skipped on an empty stage but still reaches the device after a cache reset.
    if (stage >= DIRECT3D_STAGES || Direct3D_Cache.texture[stage] == reinterpret_cast<intptr_t>(texture)) {
        return;
    }
    Direct3D_Cache.texture[stage] = reinterpret_cast<intptr_t>(texture);
    Plat_GfxDeviceSetTexture(Direct3D.device, stage, texture);
}

void Direct3D_ForgetTexture(PlatGfxTexture* texture) {
    // A null texture would match each stage cached as 0, which has nothing to forget.
    if (texture == nullptr) {
        return;
    }
    // The search runs through all stages without stopping at the first match, because one texture
    // can be bound to several.
    for (uint32_t stage = 0; stage < DIRECT3D_STAGES; stage++) {
        if (Direct3D_Cache.texture[stage] == reinterpret_cast<intptr_t>(texture)) {
            // With the device already gone there is nothing to unbind, but the cache entry must
            // still be cleared.
            if (Direct3D.device != nullptr) {
                Plat_GfxDeviceSetTexture(Direct3D.device, stage, nullptr);
            }
            Direct3D_Cache.texture[stage] = 0;
        }
    }
}

void Direct3D_DrawIndexedPrimitive(int32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                   uint32_t count) {
    Plat_GfxDeviceDrawIndexedPrimitive(Direct3D.device, type, minIndex, vertexCount, startIndex, count);
}

void Direct3D_DrawPrimitive(int32_t type, uint32_t startVertex, uint32_t count) {
    Plat_GfxDeviceDrawPrimitive(Direct3D.device, type, startVertex, count);
}

void Direct3D_DrawPrimitiveUP(int32_t type, uint32_t count, const void* vertices, uint32_t stride) {
    // Direct3D leaves stream 0 unset after a draw from user memory, so the cache is set to match.
    Direct3D_Cache.streamBuffer[0] = 0;
    Direct3D_Cache.streamStride[0] = 0;
    Plat_GfxDeviceDrawPrimitiveUP(Direct3D.device, type, count, vertices, stride);
}

void Direct3D_DrawIndexedPrimitiveUP(int32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t count,
                                     const void* indices, int32_t indexFormat, const void* vertices, uint32_t stride) {
    // The indexed form also leaves the index buffer unset, so both that binding and stream 0 are
    // cleared in the cache.
    Direct3D_Cache.streamBuffer[0] = 0;
    Direct3D_Cache.streamStride[0] = 0;
    Direct3D_Cache.indexBuffer = 0;
    Direct3D_Cache.baseIndex = 0;
    Plat_GfxDeviceDrawIndexedPrimitiveUP(Direct3D.device, type, minIndex, vertexCount, count, indices, indexFormat,
                                         vertices, stride);
}

void Direct3D_ResetStateCache() {
    // Treats the cache as a flat array of words, which holds only while each member is an
    // intptr_t. The value -1 equals neither null nor a real texture address, so the next
    // Direct3D_SetTexture on each valid stage goes through to the device.
    intptr_t* words = reinterpret_cast<intptr_t*>(&Direct3D_Cache);
    for (size_t i = 0; i < sizeof(Direct3D_Cache) / sizeof(intptr_t); i++) {
        words[i] = -1;
    }
    // Forgetting the current entry makes the next valid StateSwitch_Apply call its function again.
    // Registered functions and their indices are kept. The null test allows a reset before the
    // switches are allocated or after they are freed.
    for (StateSwitch* stateSwitch : {Direct3D_StageSwitch, Direct3D_BlendSwitch, Direct3D_MaterialSwitch,
                                     Direct3D_ClipSwitch}) {
        if (stateSwitch != nullptr) {
            stateSwitch->current = -1;
        }
    }
}

// ---------------------------------------------------------------------------
// State switches

static StateSwitch* StateSwitch_Alloc() {
    // Clearing the block gives a count of 0 and empty slots; current then needs its own value,
    // since 0 would claim that the first entry is already applied.
    StateSwitch* stateSwitch = static_cast<StateSwitch*>(Mem_Alloc(alignof(StateSwitch), sizeof(StateSwitch)));
    std::memset(stateSwitch, 0, sizeof(*stateSwitch));
    stateSwitch->guardFront = 0xABCDABCDu;
    stateSwitch->current = -1;
    stateSwitch->capacity = STATESWITCH_CAPACITY;
    stateSwitch->guardBack = 0xDCBADCBAu;
    return stateSwitch;
}

// Overwrites the four pointers, so call StateSwitch_FreeAll before allocating again. Functions
// have to be registered afresh afterwards.
void StateSwitch_AllocAll() {
    Direct3D_StageSwitch = StateSwitch_Alloc();
    Direct3D_BlendSwitch = StateSwitch_Alloc();
    Direct3D_MaterialSwitch = StateSwitch_Alloc();
    Direct3D_ClipSwitch = StateSwitch_Alloc();
}

// Iterates over the addresses of the globals so that each can be set to null, which makes a second
// call harmless.
void StateSwitch_FreeAll() {
    for (StateSwitch** stateSwitch : {&Direct3D_StageSwitch, &Direct3D_BlendSwitch, &Direct3D_MaterialSwitch,
                                      &Direct3D_ClipSwitch}) {
        if (*stateSwitch != nullptr) {
            Mem_Free(*stateSwitch);
            *stateSwitch = nullptr;
        }
    }
}

// Indices follow the order of registration, starting at 0. For the clipping switch the function
// for DIRECT3D_CLIP_ON must therefore be registered first and the one for DIRECT3D_CLIP_OFF
// second.
int32_t StateSwitch_Register(StateSwitch* stateSwitch, StateSwitchFn function) {
    if (stateSwitch->count >= stateSwitch->capacity) {
        PC_Fatal("State switch full (limit %d entries)", stateSwitch->capacity);
    }
    stateSwitch->slots[stateSwitch->count] = function;
    return stateSwitch->count++;
}

void StateSwitch_Apply(StateSwitch* stateSwitch, int32_t entry, void* argument) {
    // Only the entry is compared, not the argument: applying the current entry with a different
    // argument does nothing. An index outside the registered range is ignored and leaves the
    // current entry as it is.
    if (entry == stateSwitch->current || entry < 0 || entry >= stateSwitch->count) {
        return;
    }
    stateSwitch->current = entry;
    stateSwitch->slots[entry](argument);
}

// ---------------------------------------------------------------------------
// Dynamic buffers

/*
Direct3D_CreateDynamicBuffers: the five vertex rings in table order, then
the index buffer; each ring starts at vertex 0.
*/
void Direct3D_CreateDynamicBuffers() {
    uint32_t usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    // Direct3D wants vertex buffers marked for software processing when the device does not
    // transform vertices in hardware.
    if (!Direct3D_IsHardwareVP()) {
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    }
    // Overwrites each buffer pointer, so earlier buffers must have been released first.
    for (DynamicVB& entry : Direct3D_DynamicVBs) {
        GfxResult result = Plat_GfxDeviceCreateVertexBuffer(Direct3D.device,
                                                            static_cast<uint32_t>(entry.stride * entry.capacity),
                                                            usage, entry.fvf, D3DPOOL_DEFAULT, &entry.buffer);
        if (result != GFX_OK) {
            DIRECT3D_FATAL("Couldn't create dynamic vertex buffer", result);
        }
        entry.next = 0;
    }
    Plat_GfxDeviceCreateIndexBuffer(Direct3D.device, DIRECT3D_INDEX_BYTES, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                    D3DFMT_INDEX16, D3DPOOL_DEFAULT, &Direct3D_DynamicIndices.buffer);
}

// Buffers in the default pool must be released before a Direct3D device can be reset, and created
// again afterwards. The null pointers left here make Direct3D_LockDynamicBuffer return no data in
// between.
void Direct3D_ReleaseDynamicBuffers() {
    for (DynamicVB& entry : Direct3D_DynamicVBs) {
        if (entry.buffer != nullptr) {
            Plat_GfxVertexBufferRelease(entry.buffer);
            entry.buffer = nullptr;
        }
    }
    if (Direct3D_DynamicIndices.buffer != nullptr) {
        Plat_GfxIndexBufferRelease(Direct3D_DynamicIndices.buffer);
        Direct3D_DynamicIndices.buffer = nullptr;
    }
}

/*
Direct3D_LockDynamicBuffer: appends lock NOOVERWRITE; only a reservation
that does not fit behind the next free vertex restarts the ring with
DISCARD. One that ends exactly at the capacity still fits.
*/
void Direct3D_LockDynamicBuffer(DynamicVB* entry, int32_t n, void** data, int32_t* first) {
    *data = nullptr;
    *first = 0;
    if (entry->buffer == nullptr || n <= 0 || n > entry->capacity) {
        return;  // no buffer (device gone) or a reservation the ring cannot hold
    }
    // With a capacity of 4096 and next at 4000, a request for 96 vertices gives 4096 and fits; a
    // following request for 1 gives 4097 and starts over at vertex 0.
    if (entry->next + n > entry->capacity) {
        entry->next = 0;
    }
    // NOOVERWRITE promises the device that vertices already handed out stay untouched, so it need
    // not wait for draws still reading them. DISCARD asks for fresh memory instead, which is why
    // it is used whenever writing starts at vertex 0.
    uint32_t flags = entry->next == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    void* pointer = nullptr;
    if (Plat_GfxVertexBufferLock(entry->buffer, static_cast<uint32_t>(entry->next * entry->stride),
                                 static_cast<uint32_t>(n * entry->stride), &pointer, flags) != GFX_OK) {
        return;
    }
    *data = pointer;
    *first = entry->next;
    // Advances only after a successful lock, so a failed one uses up no vertices and a failed
    // restart is tried again with DISCARD.
    entry->next += n;
}

// ---------------------------------------------------------------------------
// Conversions and names

/*
Direct3D_MakeMatrix: rows 1-3 are the rotation's columns, so that the
device's row vectors see the rotation the engine applies to column vectors.
*/
void Direct3D_MakeMatrix(Direct3DMatrix* out, const Matrix33* rotation, const float* translation) {
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            // Swaps the indices: out->m[0][1] comes from element 3 of the rotation and
            // out->m[1][0] from element 1.
            out->m[row][column] = rotation->m[column * 3 + row];
        }
        out->m[row][3] = 0.0f;
    }
    // Row vectors take their translation from the last row. A null translation gives a pure
    // rotation.
    for (int column = 0; column < 3; column++) {
        out->m[3][column] = translation != nullptr ? translation[column] : 0.0f;
    }
    out->m[3][3] = 1.0f;
}

/*
Direct3D_MatrixLookAtLH: forward = normalise(at - eye), right =
normalise(up x forward), the third axis = forward x right.
*/
void Direct3D_MatrixLookAtLH(Direct3DMatrix* out, const float* eye, const float* at, const float* up) {
    auto normalise = [](float* v) {
        float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A vector of length zero is left as it is rather than divided by zero. This happens when
        // eye and look-at point coincide, or when up is parallel to the view direction.
        if (length > 0.0f) {
            v[0] /= length;
            v[1] /= length;
            v[2] /= length;
        }
    };
    // The result must not share storage with an input, as c is written while a and b are still
    // being read.
    auto cross = [](const float* a, const float* b, float* c) {
        c[0] = a[1] * b[2] - a[2] * b[1];
        c[1] = a[2] * b[0] - a[0] * b[2];
        c[2] = a[0] * b[1] - a[1] * b[0];
    };
    float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    normalise(z);
    float x[3];
    cross(up, z, x);
    normalise(x);
    float y[3];
    // Needs no normalising: forward and right are unit vectors at right angles, so their product
    // has length 1 too.
    cross(z, x, y);
    const float* axes[3] = {x, y, z};
    for (int column = 0; column < 3; column++) {
        for (int row = 0; row < 3; row++) {
            out->m[row][column] = axes[column][row];
        }
        out->m[column][3] = 0.0f;
        // Minus the dot product of axis and eye moves the eye to the origin. With the eye at (0,
        // 0, -5) looking at the origin and up (0, 1, 0), the axes are the unit axes and the last
        // row is (0, 0, 5), which puts the origin 5 units ahead.
        out->m[3][column] = -(axes[column][0] * eye[0] + axes[column][1] * eye[1] + axes[column][2] * eye[2]);
    }
    out->m[3][3] = 1.0f;
}

int Direct3D_FormatBits(int32_t format) {
    // Counts stored bits, including unused ones, so X1R5G5B5 gives 16 and X8R8G8B8 gives 32. An
    // unlisted format gives 0, which callers have to check before dividing by it.
    switch (format) {
        case D3DFMT_R8G8B8: return 24;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: return 32;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A8R3G3B2:
        case D3DFMT_X4R4G4B4: return 16;
        case D3DFMT_R3G3B2:
        case D3DFMT_A8: return 8;
        case D3DFMT_DXT1:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5: return 32;
        default: return 0;
    }
}

struct Direct3DLayoutRow {
    int32_t format;
    Direct3DFormatLayout layout;  // shifts alpha, red, green, blue; then bits
};

// A channel's mask is ((1 << bits) - 1) << shift; red in R5G6B5 has 5 bits at shift 11, giving
// 0xF800. Test the bit count to see whether a channel exists, not the shift: blue sits at shift 0,
// and X4R4G4B4 has an alpha shift but no alpha bits.
static constexpr Direct3DLayoutRow DIRECT3D_LAYOUTS[] = {
    {D3DFMT_R8G8B8, {0, 16, 8, 0, 0, 8, 8, 8}},    {D3DFMT_A8R8G8B8, {24, 16, 8, 0, 8, 8, 8, 8}},
    {D3DFMT_X8R8G8B8, {0, 16, 8, 0, 0, 8, 8, 8}},  {D3DFMT_R5G6B5, {0, 11, 5, 0, 0, 5, 6, 5}},
    {D3DFMT_X1R5G5B5, {0, 10, 5, 0, 0, 5, 5, 5}},  {D3DFMT_A1R5G5B5, {15, 10, 5, 0, 1, 5, 5, 5}},
    {D3DFMT_A4R4G4B4, {12, 8, 4, 0, 4, 4, 4, 4}},  {D3DFMT_R3G3B2, {0, 5, 2, 0, 0, 3, 3, 2}},
    {D3DFMT_A8, {0, 0, 0, 0, 8, 0, 0, 0}},         {D3DFMT_A8R3G3B2, {8, 5, 2, 0, 8, 3, 3, 2}},
    {D3DFMT_X4R4G4B4, {12, 8, 4, 0, 0, 4, 4, 4}},
};

// Stricter than Direct3D_FormatBits: a format without a row is a fatal error. That includes the
// DXT formats, whose compressed blocks have no shifts per pixel.
void Direct3D_FormatLayout(int32_t format, Direct3DFormatLayout* out) {
    for (const Direct3DLayoutRow& row : DIRECT3D_LAYOUTS) {
        if (row.format == format) {
            *out = row.layout;
            return;
        }
    }
    PC_Fatal("Format not supported");
}

struct Direct3DErrorRow {
    GfxResult code;
    const char* name;
};

// The # operator takes the argument as spelled, before macro expansion, so the name stays readable
// even where the code is itself a macro for a number.
#define DIRECT3D_ERROR_ROW(code) {code, #code}
static constexpr Direct3DErrorRow DIRECT3D_ERRORS[] = {
    DIRECT3D_ERROR_ROW(E_FAIL),
    DIRECT3D_ERROR_ROW(E_OUTOFMEMORY),
    DIRECT3D_ERROR_ROW(E_INVALIDARG),
    DIRECT3D_ERROR_ROW(D3DERR_OUTOFVIDEOMEMORY),
    DIRECT3D_ERROR_ROW(D3DERR_WRONGTEXTUREFORMAT),
    DIRECT3D_ERROR_ROW(D3DERR_UNSUPPORTEDCOLOROPERATION),
    DIRECT3D_ERROR_ROW(D3DERR_UNSUPPORTEDCOLORARG),
    DIRECT3D_ERROR_ROW(D3DERR_UNSUPPORTEDALPHAOPERATION),
    DIRECT3D_ERROR_ROW(D3DERR_UNSUPPORTEDALPHAARG),
    DIRECT3D_ERROR_ROW(D3DERR_TOOMANYOPERATIONS),
    DIRECT3D_ERROR_ROW(D3DERR_CONFLICTINGTEXTUREFILTER),
    DIRECT3D_ERROR_ROW(D3DERR_UNSUPPORTEDFACTORVALUE),
    DIRECT3D_ERROR_ROW(D3DERR_CONFLICTINGRENDERSTATE),
    DIRECT3D_ERROR_ROW(D3DERR_UNSUPPORTEDTEXTUREFILTER),
    DIRECT3D_ERROR_ROW(D3DERR_CONFLICTINGTEXTUREPALETTE),
    DIRECT3D_ERROR_ROW(D3DERR_DRIVERINTERNALERROR),
    DIRECT3D_ERROR_ROW(D3DERR_NOTFOUND),
    DIRECT3D_ERROR_ROW(D3DERR_MOREDATA),
    DIRECT3D_ERROR_ROW(D3DERR_DEVICELOST),
    DIRECT3D_ERROR_ROW(D3DERR_DEVICENOTRESET),
    DIRECT3D_ERROR_ROW(D3DERR_NOTAVAILABLE),
    DIRECT3D_ERROR_ROW(D3DERR_INVALIDDEVICE),
    DIRECT3D_ERROR_ROW(D3DERR_INVALIDCALL),
};
#undef DIRECT3D_ERROR_ROW

// The result is a string constant, so the caller can keep it and must not free it. A code without
// a row gives the fallback text.
const char* Direct3D_ErrorName(GfxResult result) {
    for (const Direct3DErrorRow& row : DIRECT3D_ERRORS) {
        if (row.code == result) {
            return row.name;
        }
    }
    return "Unknown error";
}

// Reports a fixed source name, so the line number passed in must come from that source; other
// device code names its own through Direct3D_FatalResultIn.
void Direct3D_FatalResult(const char* text, GfxResult result, int line) {
    Direct3D_FatalResultIn(text, result, "pc_direct3d", line);
}

// Declared as not returning, which rests on PC_Fatal never coming back. Callers such as
// Direct3D_CreateDynamicBuffers have no recovery path after it.
void Direct3D_FatalResultIn(const char* text, GfxResult result, const char* file, int line) {
    PC_Fatal("%s\n\nDirectX error message: %s\nFile: %s Line: %d", text, Direct3D_ErrorName(result), file, line);
}
