// The graphics device: an object, adapters and a device with the calls and
// constants of the Direct3D-8-shaped renderer, drawn through OpenGL 3.3
// core. Results are the device's result codes (0 = success); formats, usage
// and lock flags, render states and primitive types carry the numeric values
// the renderer was written for.
#pragma once

#include <cstddef>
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
constexpr uint32_t D3DRS_FILLMODE = 8;
constexpr uint32_t D3DRS_SHADEMODE = 9;
constexpr uint32_t D3DRS_ZWRITEENABLE = 14;
constexpr uint32_t D3DRS_ALPHATESTENABLE = 15;
constexpr uint32_t D3DRS_LASTPIXEL = 16;
constexpr uint32_t D3DRS_SRCBLEND = 19;
constexpr uint32_t D3DRS_DESTBLEND = 20;
constexpr uint32_t D3DRS_CULLMODE = 22;
constexpr uint32_t D3DRS_ZFUNC = 23;
constexpr uint32_t D3DRS_ALPHAREF = 24;
constexpr uint32_t D3DRS_ALPHAFUNC = 25;
constexpr uint32_t D3DRS_DITHERENABLE = 26;
constexpr uint32_t D3DRS_ALPHABLENDENABLE = 27;
constexpr uint32_t D3DRS_FOGENABLE = 28;
constexpr uint32_t D3DRS_SPECULARENABLE = 29;
constexpr uint32_t D3DRS_FOGCOLOR = 34;
constexpr uint32_t D3DRS_FOGTABLEMODE = 35;
constexpr uint32_t D3DRS_FOGSTART = 36;  // float bits
constexpr uint32_t D3DRS_FOGEND = 37;    // float bits
constexpr uint32_t D3DRS_FOGDENSITY = 38;  // float bits
constexpr uint32_t D3DRS_ZBIAS = 47;
constexpr uint32_t D3DRS_RANGEFOGENABLE = 48;
constexpr uint32_t D3DRS_STENCILENABLE = 52;
constexpr uint32_t D3DRS_STENCILFAIL = 53;
constexpr uint32_t D3DRS_STENCILZFAIL = 54;
constexpr uint32_t D3DRS_STENCILPASS = 55;
constexpr uint32_t D3DRS_STENCILFUNC = 56;
constexpr uint32_t D3DRS_STENCILREF = 57;
constexpr uint32_t D3DRS_STENCILMASK = 58;
constexpr uint32_t D3DRS_STENCILWRITEMASK = 59;
constexpr uint32_t D3DRS_TEXTUREFACTOR = 60;
constexpr uint32_t D3DRS_CLIPPING = 136;
constexpr uint32_t D3DRS_LIGHTING = 137;
constexpr uint32_t D3DRS_AMBIENT = 139;
constexpr uint32_t D3DRS_FOGVERTEXMODE = 140;
constexpr uint32_t D3DRS_COLORVERTEX = 141;
constexpr uint32_t D3DRS_LOCALVIEWER = 142;
constexpr uint32_t D3DRS_NORMALIZENORMALS = 143;
constexpr uint32_t D3DRS_DIFFUSEMATERIALSOURCE = 145;
constexpr uint32_t D3DRS_SPECULARMATERIALSOURCE = 146;
constexpr uint32_t D3DRS_AMBIENTMATERIALSOURCE = 147;
constexpr uint32_t D3DRS_EMISSIVEMATERIALSOURCE = 148;
constexpr uint32_t D3DRS_SOFTWAREVERTEXPROCESSING = 153;
constexpr uint32_t D3DRS_MULTISAMPLEANTIALIAS = 161;
constexpr uint32_t D3DRS_COLORWRITEENABLE = 168;
constexpr uint32_t D3DRS_BLENDOP = 171;
constexpr uint32_t GFX_RENDER_STATES = 256;

// Values of the render states.
constexpr uint32_t D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3;
constexpr uint32_t D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_INVSRCCOLOR = 4,
                   D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6, D3DBLEND_DESTALPHA = 7,
                   D3DBLEND_INVDESTALPHA = 8, D3DBLEND_DESTCOLOR = 9, D3DBLEND_INVDESTCOLOR = 10,
                   D3DBLEND_SRCALPHASAT = 11;
constexpr uint32_t D3DBLENDOP_ADD = 1, D3DBLENDOP_SUBTRACT = 2, D3DBLENDOP_REVSUBTRACT = 3, D3DBLENDOP_MIN = 4,
                   D3DBLENDOP_MAX = 5;
constexpr uint32_t D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3;
constexpr uint32_t D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_LESSEQUAL = 4, D3DCMP_GREATER = 5,
                   D3DCMP_NOTEQUAL = 6, D3DCMP_GREATEREQUAL = 7, D3DCMP_ALWAYS = 8;
constexpr uint32_t D3DSTENCILOP_KEEP = 1, D3DSTENCILOP_ZERO = 2, D3DSTENCILOP_REPLACE = 3, D3DSTENCILOP_INCRSAT = 4,
                   D3DSTENCILOP_DECRSAT = 5, D3DSTENCILOP_INVERT = 6, D3DSTENCILOP_INCR = 7, D3DSTENCILOP_DECR = 8;
constexpr uint32_t D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3;
constexpr uint32_t D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2;

// Texture-stage states and their values.
constexpr uint32_t D3DTSS_COLOROP = 1;
constexpr uint32_t D3DTSS_COLORARG1 = 2;
constexpr uint32_t D3DTSS_COLORARG2 = 3;
constexpr uint32_t D3DTSS_ALPHAOP = 4;
constexpr uint32_t D3DTSS_ALPHAARG1 = 5;
constexpr uint32_t D3DTSS_ALPHAARG2 = 6;
constexpr uint32_t D3DTSS_TEXCOORDINDEX = 11;
constexpr uint32_t D3DTSS_ADDRESSU = 13;
constexpr uint32_t D3DTSS_ADDRESSV = 14;
constexpr uint32_t D3DTSS_BORDERCOLOR = 15;
constexpr uint32_t D3DTSS_MAGFILTER = 16;
constexpr uint32_t D3DTSS_MINFILTER = 17;
constexpr uint32_t D3DTSS_MIPFILTER = 18;
constexpr uint32_t D3DTSS_MIPMAPLODBIAS = 19;  // float bits
constexpr uint32_t D3DTSS_MAXMIPLEVEL = 20;
constexpr uint32_t D3DTSS_MAXANISOTROPY = 21;
constexpr uint32_t D3DTSS_TEXTURETRANSFORMFLAGS = 24;
constexpr uint32_t GFX_STAGE_STATES = 32;
constexpr uint32_t D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3, D3DTOP_MODULATE = 4,
                   D3DTOP_MODULATE2X = 5, D3DTOP_MODULATE4X = 6, D3DTOP_ADD = 7, D3DTOP_ADDSIGNED = 8,
                   D3DTOP_ADDSIGNED2X = 9, D3DTOP_SUBTRACT = 10, D3DTOP_ADDSMOOTH = 11,
                   D3DTOP_BLENDDIFFUSEALPHA = 12, D3DTOP_BLENDTEXTUREALPHA = 13, D3DTOP_BLENDFACTORALPHA = 14,
                   D3DTOP_BLENDTEXTUREALPHAPM = 15, D3DTOP_BLENDCURRENTALPHA = 16;
constexpr uint32_t D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2, D3DTA_TFACTOR = 3, D3DTA_SPECULAR = 4,
                   D3DTA_COMPLEMENT = 0x10, D3DTA_ALPHAREPLICATE = 0x20;
constexpr uint32_t D3DTSS_TCI_PASSTHRU = 0, D3DTSS_TCI_CAMERASPACENORMAL = 0x10000,
                   D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;
constexpr uint32_t D3DTTFF_DISABLE = 0, D3DTTFF_COUNT1 = 1, D3DTTFF_COUNT2 = 2, D3DTTFF_COUNT3 = 3,
                   D3DTTFF_COUNT4 = 4, D3DTTFF_PROJECTED = 256;
constexpr uint32_t D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3, D3DTADDRESS_BORDER = 4;
constexpr uint32_t D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2, D3DTEXF_ANISOTROPIC = 3;

constexpr uint32_t D3DFVF_XYZ = 0x002;
constexpr uint32_t D3DFVF_XYZRHW = 0x004;
constexpr uint32_t D3DFVF_NORMAL = 0x010;
constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
constexpr uint32_t D3DFVF_SPECULAR = 0x080;
constexpr uint32_t D3DFVF_TEX1 = 0x100;
constexpr uint32_t D3DFVF_TEX2 = 0x200;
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

// A colour of four floats, red first.
struct GfxColourValue {
    float r, g, b, a;
};

constexpr uint32_t D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3;
// The device draws directional lights; point and spot lights are kept but
// give no light.
struct GfxLight {
    uint32_t type;
    GfxColourValue diffuse;
    GfxColourValue specular;
    GfxColourValue ambient;
    float position[3];
    float direction[3];
    float range;
    float falloff;
    float attenuation0, attenuation1, attenuation2;
    float theta;
    float phi;
};
constexpr uint32_t GFX_LIGHTS = 8;

struct GfxMaterial {
    GfxColourValue diffuse;
    GfxColourValue ambient;
    GfxColourValue specular;
    GfxColourValue emissive;
    float power;
};

// The programmable vertex path: a declaration of input registers read from
// the vertex streams and a GLSL text whose main() reads the inputs `v0`..`v15` it
// declares, the constants `c[GFX_SHADER_CONSTANTS]`, and ends by calling
// `ff_emit(position)` with the clip position (depth 0..w) after writing the
// outputs `ff_diffuse`, `ff_tex0`..`ff_tex2` (vec4) and `ff_fog` (float, 1 =
// no fog). It may also write `ff_specular` (vec4, the stages' D3DTA_SPECULAR
// argument; zero when it does not). The outputs feed the same texture
// stages, alpha test, fog and blending as fixed-function draws.
constexpr uint32_t D3DVSDT_FLOAT1 = 0, D3DVSDT_FLOAT2 = 1, D3DVSDT_FLOAT3 = 2, D3DVSDT_FLOAT4 = 3,
                   D3DVSDT_D3DCOLOR = 4, D3DVSDT_UBYTE4 = 5, D3DVSDT_SHORT2 = 6, D3DVSDT_SHORT4 = 7;
constexpr uint32_t GFX_STREAMS = 8;
struct GfxVertexElement {
    uint32_t stream;  // 0..GFX_STREAMS-1; a draw needs every stream named bound
    uint32_t reg;     // input register 0..15
    uint32_t type;    // D3DVSDT_...
    uint32_t offset;  // bytes from the start of the vertex
};
constexpr uint32_t GFX_SHADER_CONSTANTS = 96;
// Handles of programmable shaders have the top bit set; FVF codes never do.
constexpr uint32_t GFX_SHADER_HANDLE_BIT = 0x80000000u;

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
// A value the device does not know for a state is ignored (the state keeps
// its value) with one warning per state and value.
GfxResult Plat_GfxDeviceSetRenderState(PlatGfxDevice* device, uint32_t state, uint32_t value);
GfxResult Plat_GfxDeviceGetRenderState(PlatGfxDevice* device, uint32_t state, uint32_t* out);
// Stages 0-7 keep their states; stages 0-2 are drawn.
GfxResult Plat_GfxDeviceSetTextureStageState(PlatGfxDevice* device, uint32_t stage, uint32_t state, uint32_t value);
GfxResult Plat_GfxDeviceGetTextureStageState(PlatGfxDevice* device, uint32_t stage, uint32_t state, uint32_t* out);
// Lights 0..GFX_LIGHTS-1; the first three enabled ones light a draw.
GfxResult Plat_GfxDeviceSetLight(PlatGfxDevice* device, uint32_t index, const GfxLight* light);
GfxResult Plat_GfxDeviceLightEnable(PlatGfxDevice* device, uint32_t index, int32_t enable);
GfxResult Plat_GfxDeviceGetLight(PlatGfxDevice* device, uint32_t index, GfxLight* out);
GfxResult Plat_GfxDeviceGetLightEnable(PlatGfxDevice* device, uint32_t index, int32_t* out);
GfxResult Plat_GfxDeviceSetMaterial(PlatGfxDevice* device, const GfxMaterial* material);
// The programmable path: a handle (GFX_SHADER_HANDLE_BIT set) for
// Plat_GfxDeviceSetVertexShader. A text that does not compile is a fatal
// error carrying the compiler's log.
GfxResult Plat_GfxDeviceCreateVertexShader(PlatGfxDevice* device, const GfxVertexElement* elements, uint32_t count,
                                           const char* glsl, uint32_t* handle);
GfxResult Plat_GfxDeviceDeleteVertexShader(PlatGfxDevice* device, uint32_t handle);
// The shader assembler. The device knows the vertex shaders of the renderer
// by their vs.1.1 text (compared instruction by instruction, blanks and
// comments aside) and holds a GLSL text for each, as the programmable path
// takes it; the GLSL is compiled at once so that a fault shows here. GFX_OK
// with the GLSL text; D3DERR_INVALIDCALL with the reason in `errors` (a text
// the device does not know, or the compiler's log).
GfxResult Plat_GfxDeviceAssembleShader(PlatGfxDevice* device, const char* text, size_t length, const char** glsl,
                                       char* errors, size_t errorSize);
GfxResult Plat_GfxDeviceSetVertexShaderConstant(PlatGfxDevice* device, uint32_t reg, const float* values,
                                                uint32_t count);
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
// A level's pixels as 32-bit A8R8G8B8, top row first (width x height words);
// a read queued for the level is taken from its pixel buffer.
GfxResult Plat_GfxTextureReadLevel(PlatGfxTexture* texture, uint32_t level, uint32_t* out);
// Starts an asynchronous read of a level (a 32-bit format) into a pixel
// buffer with a fence, so that the next Plat_GfxTextureReadLevel of that
// level waits only for what the driver has not done yet. One read is queued
// per texture; a new one replaces it.
GfxResult Plat_GfxTextureQueueRead(PlatGfxTexture* texture, uint32_t level);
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

// Image surfaces in system memory and the front buffer read into one.
GfxResult Plat_GfxDeviceCreateImageSurface(PlatGfxDevice* device, uint32_t width, uint32_t height, int32_t format,
                                           PlatGfxSurface** out);
GfxResult Plat_GfxDeviceGetFrontBuffer(PlatGfxDevice* device, PlatGfxSurface* surface);
GfxResult Plat_GfxSurfaceLockRect(PlatGfxSurface* surface, GfxLockedRect* out, uint32_t flags);
GfxResult Plat_GfxSurfaceUnlockRect(PlatGfxSurface* surface);
uint32_t Plat_GfxSurfaceRelease(PlatGfxSurface* surface);

// --- Render targets and cube textures ----------------------------------------------------------
// Faces of a cube texture: +X, -X, +Y, -Y, +Z, -Z. A face's top row is the
// first row of its surface, as for every surface of the device.
constexpr uint32_t D3DCUBEMAP_FACE_POSITIVE_X = 0, D3DCUBEMAP_FACE_NEGATIVE_X = 1, D3DCUBEMAP_FACE_POSITIVE_Y = 2,
                   D3DCUBEMAP_FACE_NEGATIVE_Y = 3, D3DCUBEMAP_FACE_POSITIVE_Z = 4, D3DCUBEMAP_FACE_NEGATIVE_Z = 5;
constexpr uint32_t GFX_CUBE_FACES = 6;
constexpr int32_t D3DMULTISAMPLE_NONE = 0;

struct GfxRect {
    int32_t left, top, right, bottom;
};
struct GfxPoint {
    int32_t x, y;
};

// A cube texture of edge x edge faces; its levels are read and written
// through the faces' surfaces. A stage holding a cube texture samples it
// with the first three components of its coordinates as the direction.
GfxResult Plat_GfxDeviceCreateCubeTexture(PlatGfxDevice* device, uint32_t edge, uint32_t levels, uint32_t usage,
                                          int32_t format, int32_t pool, PlatGfxTexture** out);
// 1 for a cube texture.
int Plat_GfxTextureIsCube(PlatGfxTexture* texture);
// A surface standing for one level of a flat texture, or one level of one
// face of a cube texture; released with Plat_GfxSurfaceRelease before the
// texture is.
GfxResult Plat_GfxTextureGetSurfaceLevel(PlatGfxTexture* texture, uint32_t level, PlatGfxSurface** out);
GfxResult Plat_GfxCubeTextureGetCubeMapSurface(PlatGfxTexture* texture, uint32_t face, uint32_t level,
                                               PlatGfxSurface** out);
// A colour target (A8R8G8B8 or X8R8G8B8) and a depth-stencil surface (D24S8,
// D24X8, D16 or D32: all get 24-bit depth and 8-bit stencil), with
// `multiSample` samples (0 or 1: one; more than the driver has: not
// available). A multisampled target is resolved when it is copied or read.
GfxResult Plat_GfxDeviceCreateRenderTarget(PlatGfxDevice* device, uint32_t width, uint32_t height, int32_t format,
                                           int32_t multiSample, int32_t lockable, PlatGfxSurface** out);
GfxResult Plat_GfxDeviceCreateDepthStencilSurface(PlatGfxDevice* device, uint32_t width, uint32_t height,
                                                  int32_t format, int32_t multiSample, PlatGfxSurface** out);
// The current targets, each with a reference the caller releases; the
// frame's own buffers while no other target is set.
GfxResult Plat_GfxDeviceGetRenderTarget(PlatGfxDevice* device, PlatGfxSurface** out);
GfxResult Plat_GfxDeviceGetDepthStencilSurface(PlatGfxDevice* device, PlatGfxSurface** out);
// (Plat_GfxDeviceSetRenderTarget above.) The device keeps a reference to the
// targets it draws into, so that they may be released while set; setting a
// target resets the viewport to the whole target. A NULL colour target keeps
// the current one; a NULL depth surface draws without depth.
// Copies rectangles of one surface to points of another of the same pixel
// size (count 0: the whole source to (0, 0)); the rectangles must lie in
// both surfaces.
GfxResult Plat_GfxDeviceCopyRects(PlatGfxDevice* device, PlatGfxSurface* source, const GfxRect* rects, uint32_t count,
                                  PlatGfxSurface* destination, const GfxPoint* points);
// A surface's size and format.
GfxResult Plat_GfxSurfaceGetDesc(PlatGfxSurface* surface, GfxSurfaceDesc* out);
// A colour surface's pixels as 32-bit A8R8G8B8, top row first (width x
// height words); and 32-bit pixels loaded into the rectangle (0, 0, width,
// height) of a texture level's surface (`pitch` bytes a row).
GfxResult Plat_GfxSurfaceReadPixels(PlatGfxSurface* surface, uint32_t* out);
GfxResult Plat_GfxSurfaceLoadPixels(PlatGfxSurface* surface, const void* pixels, uint32_t pitch, uint32_t width,
                                    uint32_t height);

// --- Reports --------------------------------------------------------------------------------
// Where the device's warnings and fatal errors go; the engine passes its
// own. Without them warnings go to standard error and a fatal error ends
// the process there.
using GfxReportFn = void (*)(const char* text);
void Plat_GfxSetReportHandlers(GfxReportFn warning, GfxReportFn fatal);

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
    int32_t finishPresents;       // 1: present waits until the driver has drawn the frame (glFinish)
    int32_t offscreenFrame;       // 1: frames made now are drawn offscreen even where the window could take them
    uint32_t presentCopies;       // full-frame copies Present made (resolves, blits and gamma draws)
    uint32_t textureBinds;        // texture bindings that reached OpenGL
    uint32_t drawCalls;           // draw calls that reached OpenGL
    uint32_t lastLockFlags;       // the flags of the last buffer lock
    uint32_t shaderLookups;       // draws that looked their state's program up
    uint32_t shaderCompiles;      // programs that had to be made for it
    int32_t hideS3tc;             // 1: block compression counts as missing
    int32_t failStageStates;      // texture-stage state calls still to fail
    int32_t breakShaderAssembly;  // shader assemblies still to compile a broken GLSL text
};
GfxTestHooks* Plat_GfxGetTestHooks();
