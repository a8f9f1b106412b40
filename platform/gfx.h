// The graphics device: an object, adapters and a device with the calls and
// constants of the Direct3D-8-shaped renderer, drawn through OpenGL 3.3
// core. Results are the device's result codes (0 = success); formats, usage
// and lock flags, render states and primitive types carry the numeric values
// the renderer was written for.
#pragma once

#include <cstdint>

struct PlatWindow;

// 1 when the graphics device can open on this machine: a window system is
// reachable and gives an OpenGL 3.3 core context. The answer is taken once
// and kept.
int Plat_CanOpenGraphicsDevice();

using GfxResult = int32_t;

// --- Result codes -------------------------------------------------------------------------
constexpr GfxResult GFX_OK = 0;
constexpr GfxResult GFX_RESULT(uint32_t code) { return static_cast<GfxResult>(0x88760000u | code); }
constexpr GfxResult E_FAIL = static_cast<GfxResult>(0x80004005u);
constexpr GfxResult E_OUTOFMEMORY = static_cast<GfxResult>(0x8007000Eu);
constexpr GfxResult E_INVALIDARG = static_cast<GfxResult>(0x80070057u);
constexpr GfxResult D3DERR_OUTOFVIDEOMEMORY = GFX_RESULT(380);
constexpr GfxResult D3DERR_WRONGTEXTUREFORMAT = GFX_RESULT(2072);
constexpr GfxResult D3DERR_UNSUPPORTEDCOLOROPERATION = GFX_RESULT(2073);
constexpr GfxResult D3DERR_UNSUPPORTEDCOLORARG = GFX_RESULT(2074);
constexpr GfxResult D3DERR_UNSUPPORTEDALPHAOPERATION = GFX_RESULT(2075);
constexpr GfxResult D3DERR_UNSUPPORTEDALPHAARG = GFX_RESULT(2076);
constexpr GfxResult D3DERR_TOOMANYOPERATIONS = GFX_RESULT(2077);
constexpr GfxResult D3DERR_CONFLICTINGTEXTUREFILTER = GFX_RESULT(2078);
constexpr GfxResult D3DERR_UNSUPPORTEDFACTORVALUE = GFX_RESULT(2079);
constexpr GfxResult D3DERR_CONFLICTINGRENDERSTATE = GFX_RESULT(2081);
constexpr GfxResult D3DERR_UNSUPPORTEDTEXTUREFILTER = GFX_RESULT(2082);
constexpr GfxResult D3DERR_CONFLICTINGTEXTUREPALETTE = GFX_RESULT(2086);
constexpr GfxResult D3DERR_DRIVERINTERNALERROR = GFX_RESULT(2087);
constexpr GfxResult D3DERR_NOTFOUND = GFX_RESULT(2150);
constexpr GfxResult D3DERR_MOREDATA = GFX_RESULT(2151);
constexpr GfxResult D3DERR_DEVICELOST = GFX_RESULT(2152);
constexpr GfxResult D3DERR_DEVICENOTRESET = GFX_RESULT(2153);
constexpr GfxResult D3DERR_NOTAVAILABLE = GFX_RESULT(2154);
constexpr GfxResult D3DERR_INVALIDDEVICE = GFX_RESULT(2155);
constexpr GfxResult D3DERR_INVALIDCALL = GFX_RESULT(2156);

// --- Formats ------------------------------------------------------------------------------
constexpr int32_t GFX_FOURCC(char a, char b, char c, char d) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(a)) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24));
}
constexpr int32_t D3DFMT_UNKNOWN = 0;
constexpr int32_t D3DFMT_R8G8B8 = 20;
constexpr int32_t D3DFMT_A8R8G8B8 = 21;
constexpr int32_t D3DFMT_X8R8G8B8 = 22;
constexpr int32_t D3DFMT_R5G6B5 = 23;
constexpr int32_t D3DFMT_X1R5G5B5 = 24;
constexpr int32_t D3DFMT_A1R5G5B5 = 25;
constexpr int32_t D3DFMT_A4R4G4B4 = 26;
constexpr int32_t D3DFMT_R3G3B2 = 27;
constexpr int32_t D3DFMT_A8 = 28;
constexpr int32_t D3DFMT_A8R3G3B2 = 29;
constexpr int32_t D3DFMT_X4R4G4B4 = 30;
constexpr int32_t D3DFMT_D32 = 71;
constexpr int32_t D3DFMT_D24S8 = 75;
constexpr int32_t D3DFMT_D24X8 = 77;
constexpr int32_t D3DFMT_D24X4S4 = 79;
constexpr int32_t D3DFMT_D16 = 80;
constexpr int32_t D3DFMT_INDEX16 = 101;
constexpr int32_t D3DFMT_INDEX32 = 102;
constexpr int32_t D3DFMT_DXT1 = GFX_FOURCC('D', 'X', 'T', '1');
constexpr int32_t D3DFMT_DXT2 = GFX_FOURCC('D', 'X', 'T', '2');
constexpr int32_t D3DFMT_DXT3 = GFX_FOURCC('D', 'X', 'T', '3');
constexpr int32_t D3DFMT_DXT4 = GFX_FOURCC('D', 'X', 'T', '4');
constexpr int32_t D3DFMT_DXT5 = GFX_FOURCC('D', 'X', 'T', '5');

// --- Creation, usage, pools, locks ------------------------------------------------------
constexpr uint32_t D3D_SDK_VERSION = 220;
constexpr int32_t D3DDEVTYPE_HAL = 1;
constexpr uint32_t D3DENUM_NO_WHQL_LEVEL = 2;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;
constexpr int32_t D3DRTYPE_SURFACE = 1;
constexpr int32_t D3DPOOL_DEFAULT = 0;
constexpr int32_t D3DPOOL_MANAGED = 1;
constexpr int32_t D3DPOOL_SYSTEMMEM = 2;
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x8000;
constexpr uint32_t D3DCLEAR_TARGET = 1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 2;
constexpr uint32_t D3DCLEAR_STENCIL = 4;
constexpr int32_t D3DSWAPEFFECT_DISCARD = 1;
constexpr int32_t D3DSWAPEFFECT_FLIP = 2;
constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 1;
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr uint32_t D3DSGR_NO_CALIBRATION = 0;

// --- Capabilities ------------------------------------------------------------------------
constexpr uint32_t D3DTEXOPCAPS_MODULATE = 0x8;
constexpr uint32_t D3DTEXOPCAPS_MODULATE2X = 0x10;
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP = 0x800;
constexpr uint32_t D3DPRASTERCAPS_ANISOTROPY = 0x20000;
constexpr uint32_t D3DSTENCILCAPS_KEEP = 0x1;
constexpr uint32_t D3DSTENCILCAPS_REPLACE = 0x4;
constexpr uint32_t D3DSTENCILCAPS_INCRSAT = 0x8;
constexpr uint32_t D3DSTENCILCAPS_DECRSAT = 0x10;
constexpr uint32_t D3DPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr uint32_t D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
constexpr uint32_t D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr uint32_t D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;

// --- Render states, vertex formats, primitives -----------------------------------------
constexpr uint32_t D3DRS_ZENABLE = 7;
constexpr uint32_t D3DRS_ZWRITEENABLE = 14;
constexpr uint32_t D3DRS_SRCBLEND = 19;
constexpr uint32_t D3DRS_DESTBLEND = 20;
constexpr uint32_t D3DRS_CULLMODE = 22;
constexpr uint32_t D3DRS_ALPHABLENDENABLE = 27;
constexpr uint32_t D3DRS_CLIPPING = 136;
constexpr uint32_t D3DRS_MULTISAMPLEANTIALIAS = 161;
constexpr uint32_t GFX_RENDER_STATES = 256;
constexpr uint32_t D3DFVF_XYZ = 0x002;
constexpr uint32_t D3DFVF_XYZRHW = 0x004;
constexpr uint32_t D3DFVF_NORMAL = 0x010;
constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
constexpr uint32_t D3DFVF_SPECULAR = 0x080;
constexpr int32_t D3DPT_POINTLIST = 1;
constexpr int32_t D3DPT_LINELIST = 2;
constexpr int32_t D3DPT_LINESTRIP = 3;
constexpr int32_t D3DPT_TRIANGLELIST = 4;
constexpr int32_t D3DPT_TRIANGLESTRIP = 5;
constexpr int32_t D3DPT_TRIANGLEFAN = 6;

// --- Records ----------------------------------------------------------------------------------
struct GfxGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

struct GfxAdapterIdentifier {
    char driver[512];
    char description[512];
    uint32_t vendorId;
    uint32_t deviceId;
    uint32_t subSysId;
    uint32_t revision;
    GfxGuid deviceIdentifier;
};

struct GfxDisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
    int32_t format;
};

struct GfxCaps {
    uint32_t textureOpCaps;
    uint32_t maxSimultaneousTextures;
    uint32_t maxTextureBlendStages;
    uint32_t stencilCaps;
    uint32_t textureFilterCaps;
    uint32_t rasterCaps;
    uint32_t textureCaps;
    uint32_t maxAnisotropy;
    uint32_t maxTextureWidth;
    uint32_t maxTextureHeight;
    uint32_t vertexShaderVersion;  // major << 8 | minor
    uint32_t maxStreams;
};

struct GfxPresentParams {
    uint32_t backBufferWidth;
    uint32_t backBufferHeight;
    int32_t backBufferFormat;
    uint32_t backBufferCount;
    int32_t multiSampleType;  // samples, 0 = none
    int32_t swapEffect;
    PlatWindow* deviceWindow;
    int32_t windowed;
    int32_t enableAutoDepthStencil;
    int32_t autoDepthStencilFormat;
    uint32_t flags;
    uint32_t fullScreenRefreshRate;
    uint32_t presentationInterval;
};

struct GfxViewport {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    float minZ;
    float maxZ;
};

// A 4x4 matrix acting on row vectors, as the device's transforms are given.
struct GfxMatrix {
    float m[4][4];
};

// Transform states: the view, the projection, the eight texture transforms
// and the world matrix.
constexpr uint32_t D3DTS_VIEW = 2;
constexpr uint32_t D3DTS_PROJECTION = 3;
constexpr uint32_t D3DTS_TEXTURE0 = 16;
constexpr uint32_t D3DTS_WORLD = 256;

struct GfxLockedRect {
    int32_t pitch;
    void* bits;
};

struct GfxGammaRamp {
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

struct PlatGfx;
struct PlatGfxDevice;
struct PlatGfxVertexBuffer;
struct PlatGfxIndexBuffer;
struct PlatGfxTexture;
struct PlatGfxSurface;

// --- The object and its adapters ----------------------------------------------------------
// NULL when the OpenGL library cannot be loaded.
PlatGfx* Plat_GfxCreate(uint32_t sdkVersion);
uint32_t Plat_GfxRelease(PlatGfx* gfx);
uint32_t Plat_GfxGetAdapterCount(PlatGfx* gfx);
GfxResult Plat_GfxGetAdapterIdentifier(PlatGfx* gfx, uint32_t adapter, uint32_t flags, GfxAdapterIdentifier* out);
uint32_t Plat_GfxGetAdapterModeCount(PlatGfx* gfx, uint32_t adapter);
GfxResult Plat_GfxEnumAdapterModes(PlatGfx* gfx, uint32_t adapter, uint32_t mode, GfxDisplayMode* out);
GfxResult Plat_GfxCheckDeviceFormat(PlatGfx* gfx, uint32_t adapter, int32_t deviceType, int32_t adapterFormat,
                                    uint32_t usage, int32_t resourceType, int32_t checkFormat);
GfxResult Plat_GfxCheckDeviceMultiSampleType(PlatGfx* gfx, uint32_t adapter, int32_t deviceType, int32_t format,
                                             int32_t windowed, int32_t samples);
GfxResult Plat_GfxGetDeviceCaps(PlatGfx* gfx, uint32_t adapter, int32_t deviceType, GfxCaps* out);
GfxResult Plat_GfxCreateDevice(PlatGfx* gfx, uint32_t adapter, int32_t deviceType, PlatWindow* window,
                               uint32_t behaviour, GfxPresentParams* params, PlatGfxDevice** out);
// Why the last device creation failed ("" after a success).
const char* Plat_GfxGetLastError();

// --- The device ----------------------------------------------------------------------------
uint32_t Plat_GfxDeviceRelease(PlatGfxDevice* device);
GfxResult Plat_GfxDeviceGetCaps(PlatGfxDevice* device, GfxCaps* out);
GfxResult Plat_GfxDeviceGetDisplayMode(PlatGfxDevice* device, GfxDisplayMode* out);
GfxResult Plat_GfxDeviceSetViewport(PlatGfxDevice* device, const GfxViewport* viewport);
GfxResult Plat_GfxDeviceGetViewport(PlatGfxDevice* device, GfxViewport* out);
// The transforms: D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0 + 0..7 and
// D3DTS_WORLD; any other state is an invalid call.
GfxResult Plat_GfxDeviceSetTransform(PlatGfxDevice* device, uint32_t state, const GfxMatrix* matrix);
GfxResult Plat_GfxDeviceGetTransform(PlatGfxDevice* device, uint32_t state, GfxMatrix* out);
GfxResult Plat_GfxDeviceSetClipStatus(PlatGfxDevice* device, uint32_t clipUnion, uint32_t clipIntersection);
GfxResult Plat_GfxDeviceSetRenderState(PlatGfxDevice* device, uint32_t state, uint32_t value);
GfxResult Plat_GfxDeviceBeginScene(PlatGfxDevice* device);
GfxResult Plat_GfxDeviceEndScene(PlatGfxDevice* device);
GfxResult Plat_GfxDevicePresent(PlatGfxDevice* device);
GfxResult Plat_GfxDeviceReset(PlatGfxDevice* device, GfxPresentParams* params);
GfxResult Plat_GfxDeviceResourceManagerDiscardBytes(PlatGfxDevice* device, uint32_t bytes);
GfxResult Plat_GfxDeviceClear(PlatGfxDevice* device, uint32_t flags, uint32_t colour, float z, uint32_t stencil);
GfxResult Plat_GfxDeviceSetGammaRamp(PlatGfxDevice* device, uint32_t flags, const GfxGammaRamp* ramp);
GfxResult Plat_GfxDeviceSetTexture(PlatGfxDevice* device, uint32_t stage, PlatGfxTexture* texture);
GfxResult Plat_GfxDeviceSetVertexShader(PlatGfxDevice* device, uint32_t handle);
GfxResult Plat_GfxDeviceSetStreamSource(PlatGfxDevice* device, uint32_t stream, PlatGfxVertexBuffer* buffer,
                                        uint32_t stride);
GfxResult Plat_GfxDeviceSetIndices(PlatGfxDevice* device, PlatGfxIndexBuffer* buffer, uint32_t baseVertex);
GfxResult Plat_GfxDeviceSetRenderTarget(PlatGfxDevice* device, PlatGfxSurface* target, PlatGfxSurface* depth);
GfxResult Plat_GfxDeviceDrawPrimitive(PlatGfxDevice* device, int32_t type, uint32_t startVertex, uint32_t count);
GfxResult Plat_GfxDeviceDrawIndexedPrimitive(PlatGfxDevice* device, int32_t type, uint32_t minIndex,
                                             uint32_t vertexCount, uint32_t startIndex, uint32_t count);
GfxResult Plat_GfxDeviceDrawPrimitiveUP(PlatGfxDevice* device, int32_t type, uint32_t count, const void* vertices,
                                        uint32_t stride);
GfxResult Plat_GfxDeviceDrawIndexedPrimitiveUP(PlatGfxDevice* device, int32_t type, uint32_t minIndex,
                                               uint32_t vertexCount, uint32_t count, const void* indices,
                                               int32_t indexFormat, const void* vertices, uint32_t stride);

// Buffers: Lock maps `size` bytes from `offset` (0 and 0: the whole buffer).
GfxResult Plat_GfxDeviceCreateVertexBuffer(PlatGfxDevice* device, uint32_t length, uint32_t usage, uint32_t fvf,
                                           int32_t pool, PlatGfxVertexBuffer** out);
GfxResult Plat_GfxVertexBufferLock(PlatGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, void** data,
                                   uint32_t flags);
GfxResult Plat_GfxVertexBufferUnlock(PlatGfxVertexBuffer* buffer);
// Copies bytes into the buffer at once, without a lock.
GfxResult Plat_GfxVertexBufferUpdate(PlatGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, const void* data);
uint32_t Plat_GfxVertexBufferRelease(PlatGfxVertexBuffer* buffer);
GfxResult Plat_GfxDeviceCreateIndexBuffer(PlatGfxDevice* device, uint32_t length, uint32_t usage, int32_t format,
                                          int32_t pool, PlatGfxIndexBuffer** out);
GfxResult Plat_GfxIndexBufferLock(PlatGfxIndexBuffer* buffer, uint32_t offset, uint32_t size, void** data,
                                  uint32_t flags);
GfxResult Plat_GfxIndexBufferUnlock(PlatGfxIndexBuffer* buffer);
uint32_t Plat_GfxIndexBufferRelease(PlatGfxIndexBuffer* buffer);

// Textures with levels (0 levels: the whole chain down to 1 by 1).
GfxResult Plat_GfxDeviceCreateTexture(PlatGfxDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                                      uint32_t usage, int32_t format, int32_t pool, PlatGfxTexture** out);
uint32_t Plat_GfxTextureGetLevelCount(PlatGfxTexture* texture);
GfxResult Plat_GfxTextureLockRect(PlatGfxTexture* texture, uint32_t level, GfxLockedRect* out, uint32_t flags);
GfxResult Plat_GfxTextureUnlockRect(PlatGfxTexture* texture, uint32_t level);
uint32_t Plat_GfxTextureRelease(PlatGfxTexture* texture);

// One level's description: format, size in pixels and bytes.
struct GfxSurfaceDesc {
    int32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t size;
};
GfxResult Plat_GfxTextureGetLevelDesc(PlatGfxTexture* texture, uint32_t level, GfxSurfaceDesc* out);
// Loads 32-bit A8R8G8B8 pixels (`pitch` bytes a row, top row first) into the
// rectangle (0, 0, width, height) of a level, converted to the level's
// format; a block-compressed level is filled whole (the rest zero).
GfxResult Plat_GfxTextureLoadLevel(PlatGfxTexture* texture, uint32_t level, const void* pixels, uint32_t pitch,
                                   uint32_t width, uint32_t height);
// A level's pixels as 32-bit A8R8G8B8, top row first (width x height words).
GfxResult Plat_GfxTextureReadLevel(PlatGfxTexture* texture, uint32_t level, uint32_t* out);
// Fills levels 1 and on from level 0 with the driver's own box filter.
GfxResult Plat_GfxTextureGenerateMipSubLevels(PlatGfxTexture* texture);

/*
Plat_GfxCheckTextureRequirements: the sizes, level count and format a
texture would get. Sizes stay as given up to the maximum texture size, or
round up to powers of two when the caps say D3DPTEXTURECAPS_POW2; a level
count of 0 or more than the size allows becomes the whole chain; DXT1 stays
only when the driver can store it, else it becomes A8R8G8B8; an unknown
format becomes A8R8G8B8. Any pointer may be NULL.
*/
GfxResult Plat_GfxCheckTextureRequirements(PlatGfxDevice* device, uint32_t* width, uint32_t* height,
                                           uint32_t* levels, uint32_t usage, int32_t* format, int32_t pool);

// Texture-stage states: the values kept per stage (8 stages, 32 states).
constexpr uint32_t D3DTSS_MIPMAPLODBIAS = 19;
constexpr uint32_t GFX_STAGE_STATES = 32;
GfxResult Plat_GfxDeviceSetTextureStageState(PlatGfxDevice* device, uint32_t stage, uint32_t type, uint32_t value);
GfxResult Plat_GfxDeviceGetTextureStageState(PlatGfxDevice* device, uint32_t stage, uint32_t type, uint32_t* out);

// Image surfaces in system memory and the front buffer read into one.
GfxResult Plat_GfxDeviceCreateImageSurface(PlatGfxDevice* device, uint32_t width, uint32_t height, int32_t format,
                                           PlatGfxSurface** out);
GfxResult Plat_GfxDeviceGetFrontBuffer(PlatGfxDevice* device, PlatGfxSurface* surface);
GfxResult Plat_GfxSurfaceLockRect(PlatGfxSurface* surface, GfxLockedRect* out, uint32_t flags);
GfxResult Plat_GfxSurfaceUnlockRect(PlatGfxSurface* surface);
uint32_t Plat_GfxSurfaceRelease(PlatGfxSurface* surface);

// --- Test hooks ------------------------------------------------------------------------------
// Faults and figures that tests set and read; all zero in normal runs.
struct GfxTestHooks {
    int32_t failCreateDevice;     // device creations still to fail
    int32_t onlyWidth;            // non-zero: creations at another size fail
    int32_t onlyHeight;
    int32_t losePresents;         // presents still to report a lost device
    int32_t failResets;           // resets still to fail
    int32_t overrideCaps;         // 1: the caps below replace the device's
    GfxCaps caps;
    int32_t overrideAdapter;      // 1: vendor and device ids below
    uint32_t vendorId;
    uint32_t deviceId;
    int32_t failContext;          // 1: the context "cannot be made"
    int32_t skipBlit;             // 1: present swaps without the blit
    uint32_t textureBinds;        // texture bindings that reached OpenGL
    uint32_t drawCalls;           // draw calls that reached OpenGL
    uint32_t lastLockFlags;       // the flags of the last buffer lock
    int32_t hideS3tc;             // 1: block compression counts as missing
    int32_t failStageStates;      // texture-stage state calls still to fail
};
GfxTestHooks* Plat_GfxGetTestHooks();
