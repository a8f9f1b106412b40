// The render mode "Direct3D": the graphics device and the services that
// every module drawing through it shares (device callbacks, the binding
// cache, state switches, dynamic buffers, matrices, formats, result names).
#pragma once

#include <cstdint>

#include "platform/gfx.h"
#include "platform/window.h"

struct Matrix33;
struct DisplayMode;

constexpr int DIRECT3D_CALLBACKS = 32;
constexpr int DIRECT3D_STAGES = 8;
constexpr int DIRECT3D_STREAMS = 8;
constexpr int DIRECT3D_DYNAMIC_VBS = 5;
constexpr int STATESWITCH_CAPACITY = 16;

// --- Device callbacks ---------------------------------------------------------------------
using Direct3DCallbackFn = void (*)();
struct Direct3DCallback {
    Direct3DCallback* next;
    Direct3DCallbackFn function;  // NULL: the pool entry is free
};

// The layer record.
struct Direct3DLayer {
    int32_t antialiasing;  // even, 0 = none
    PlatGfx* d3d;
    PlatGfxDevice* device;
    Direct3DCallback* modeSetList;
    Direct3DCallback* releaseList;
    Direct3DCallback* lostList;
    Direct3DCallback* restoreList;
    int32_t multiSampleLimit16;  // R5G6B5 back buffer
    int32_t multiSampleLimit32;  // X8R8G8B8 back buffer
};
extern Direct3DLayer Direct3D;

void Direct3D_ClearCallbacks();
void Direct3D_AddCallback(Direct3DCallback** list, Direct3DCallbackFn function);
// Unlinks the first entry of the list with the function; 1 when one was found.
int Direct3D_RemoveCallback(Direct3DCallback** list, Direct3DCallbackFn function);
void Direct3D_RunCallbacks(Direct3DCallback* list);
void Direct3D_AddModeSetCallback(Direct3DCallbackFn function);
void Direct3D_AddReleaseCallback(Direct3DCallbackFn function);
void Direct3D_AddLostCallback(Direct3DCallbackFn function);
void Direct3D_AddRestoreCallback(Direct3DCallbackFn function);
void Direct3D_RemoveModeSetCallback(Direct3DCallbackFn function);
void Direct3D_RemoveReleaseCallback(Direct3DCallbackFn function);
void Direct3D_RemoveLostCallback(Direct3DCallbackFn function);
void Direct3D_RemoveRestoreCallback(Direct3DCallbackFn function);

// --- Binding cache --------------------------------------------------------------------------
// 27 words; -1 means the device's binding is not known.
struct Direct3DStateCache {
    intptr_t streamBuffer[DIRECT3D_STREAMS];
    intptr_t streamStride[DIRECT3D_STREAMS];
    intptr_t indexBuffer;
    intptr_t baseIndex;
    intptr_t vertexShader;
    intptr_t texture[DIRECT3D_STAGES];
};
extern Direct3DStateCache Direct3D_Cache;

void Direct3D_SetStreamSource(uint32_t stream, PlatGfxVertexBuffer* buffer, uint32_t stride);
void Direct3D_SetIndices(PlatGfxIndexBuffer* buffer, uint32_t baseIndex);
void Direct3D_SetVertexShader(uint32_t handle);
void Direct3D_SetTexture(uint32_t stage, PlatGfxTexture* texture);
// Every stage whose cached binding is the texture (about to be released) is
// unbound, so that a new texture the device makes at the same address is
// bound again rather than taken for the cached one.
void Direct3D_ForgetTexture(PlatGfxTexture* texture);
void Direct3D_DrawIndexedPrimitive(int32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                   uint32_t count);
void Direct3D_DrawPrimitive(int32_t type, uint32_t startVertex, uint32_t count);
void Direct3D_DrawPrimitiveUP(int32_t type, uint32_t count, const void* vertices, uint32_t stride);
void Direct3D_DrawIndexedPrimitiveUP(int32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t count,
                                     const void* indices, int32_t indexFormat, const void* vertices, uint32_t stride);
void Direct3D_ResetStateCache();

// --- State switches ---------------------------------------------------------------------------
using StateSwitchFn = void (*)(void* argument);
struct StateSwitch {
    uint32_t guardFront;  // 0xABCDABCD
    int32_t current;      // -1: none known
    int32_t count;
    int32_t capacity;
    uint32_t guardBack;   // 0xDCBADCBA
    StateSwitchFn slots[STATESWITCH_CAPACITY];
};
extern StateSwitch* Direct3D_StageSwitch;
extern StateSwitch* Direct3D_BlendSwitch;
extern StateSwitch* Direct3D_MaterialSwitch;
extern StateSwitch* Direct3D_ClipSwitch;
void StateSwitch_AllocAll();
void StateSwitch_FreeAll();
// Stores the function in the next slot; its index, or a fatal error when full.
int32_t StateSwitch_Register(StateSwitch* stateSwitch, StateSwitchFn function);
// Calls slot `entry` unless it is the one applied last.
void StateSwitch_Apply(StateSwitch* stateSwitch, int32_t entry, void* argument);
// The two entries of the clipping switch.
constexpr int32_t DIRECT3D_CLIP_ON = 0;
constexpr int32_t DIRECT3D_CLIP_OFF = 1;

// --- Dynamic buffers -------------------------------------------------------------------------
struct DynamicVB {
    PlatGfxVertexBuffer* buffer;
    int32_t capacity;  // vertices
    int32_t next;      // next free vertex
    int32_t stride;
    uint32_t fvf;
};
struct DynamicIB {
    PlatGfxIndexBuffer* buffer;
    int32_t format;
    int32_t capacity;  // indices
};
extern DynamicVB Direct3D_DynamicVBs[DIRECT3D_DYNAMIC_VBS];
extern DynamicIB Direct3D_DynamicIndices;
void Direct3D_CreateDynamicBuffers();
void Direct3D_ReleaseDynamicBuffers();
// Reserves n vertices of the ring; the write pointer and first vertex, both
// 0 when the lock fails. The caller unlocks the buffer after writing.
void Direct3D_LockDynamicBuffer(DynamicVB* entry, int32_t n, void** data, int32_t* first);

// --- Conversions and names ----------------------------------------------------------------------
struct Direct3DMatrix {
    float m[4][4];
};
void Direct3D_MakeMatrix(Direct3DMatrix* out, const Matrix33* rotation, const float* translation);
// A left-handed view matrix from the eye toward the look-at point with the
// given up direction (row vectors): its columns are the camera's right,
// up-derived and forward axes, its last row the eye moved into them.
void Direct3D_MatrixLookAtLH(Direct3DMatrix* out, const float* eye, const float* at, const float* up);
int Direct3D_FormatBits(int32_t format);
struct Direct3DFormatLayout {
    int32_t alphaShift, redShift, greenShift, blueShift;
    int32_t alphaBits, redBits, greenBits, blueBits;
};
void Direct3D_FormatLayout(int32_t format, Direct3DFormatLayout* out);
const char* Direct3D_ErrorName(GfxResult result);
// The fatal error of a failed device call, in the DirectX form.
#define DIRECT3D_FATAL(text, result) Direct3D_FatalResult((text), (result), __LINE__)
[[noreturn]] void Direct3D_FatalResult(const char* text, GfxResult result, int line);
// The same, naming another source file of the device code.
[[noreturn]] void Direct3D_FatalResultIn(const char* text, GfxResult result, const char* file, int line);

// --- The render mode ------------------------------------------------------------------------------
void Direct3D_Init();
void Direct3D_Quit();
int32_t Direct3D_GetModeIndex();
void Direct3D_SetGamma(float exponent);
int Direct3D_NeedsSoftwareVertexProcessing();
void Direct3D_FormatGuid(char* out, const GfxGuid* guid);
using Direct3DBlitHook = void (*)(void* record);
void Direct3D_SetBlitHook(Direct3DBlitHook hook);
void Direct3D_SetAntialiasing(int32_t level);
void Direct3D_SetVertexShadersOff(int32_t flag);
void Direct3D_GetMultiSampleLimits(int32_t* limit16, int32_t* limit32);
intptr_t Direct3D_WindowHook(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Layer flags that other modules read.
int Direct3D_IsHardwareVP();
int Direct3D_VertexShadersUsable();
int Direct3D_Is16BitDepth();
int Direct3D_LayerSkip();
int Direct3D_IsDeviceLost();
int32_t Direct3D_GetDepthTestValue();
const GfxCaps* Direct3D_GetCaps();
// The depth-stencil format chosen for the device (0 before any).
int32_t Direct3D_GetDepthFormat();
const GfxAdapterIdentifier* Direct3D_GetAdapterIdentifier();
int32_t Direct3D_GetBackBufferFormat();
const GfxPresentParams* Direct3D_GetPresentParams();
