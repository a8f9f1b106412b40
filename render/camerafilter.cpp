// Camera filters: the four filter task types, their render methods (the
// Direct3D drawing of pre-transformed lines and bands, and the mode-
// independent methods that forward to it), the shared time code, camera
// number and random generator, and the computer filter.
#include "render/camerafilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/resource.h"
#include "core/timer.h"
#include "platform/gfx.h"
#include "render/direct3d.h"
#include "render/d3dmesh.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/rendermode.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "script/script_symbols.h"

namespace {

// Setting names are kept up to this many bytes (a full LOCAL: path).
constexpr int CAMERAFILTER_NAME_SIZE = 260;
// The world layer whose depth range the filters' depth values use.
constexpr int32_t CAMERAFILTER_LAYER = 1;
// The noise streaks are at most this long (pixels).
constexpr float LINEFILTER_STREAK_LENGTH = 50.0f;
// The band filter's bands are this fraction of the view's height; after
// this many steps of the period they are shifted by half a band.
constexpr float BANDFILTER_BAND_FRACTION = 0.05f;
constexpr int32_t BANDFILTER_SHIFT_STEP = 45;
// The corner marks: two strokes this long, each two pixels thick.
constexpr int32_t HANDICAMFILTER_MARK_LENGTH = 50;
// The computer filter's glitch lasts this many frames; it starts on 2 in 100 tries.
constexpr int32_t COMPUTERFILTER_GLITCH_FRAMES = 5;
constexpr uint32_t COMPUTERFILTER_GLITCH_CHANCE = 2;
// Band boundaries: the top, a half band, twenty bands and the bottom, with room to spare.
constexpr int32_t BANDFILTER_MAX_EDGES = 26;
// Streaks per row and specks per band draw are held here, so that a wild
// noise value costs a bounded frame instead of hanging it.
constexpr float CAMERAFILTER_MAX_NOISE = 100.0f;

// What the filter's draw handler hands the render methods.
struct CameraFilterPrimitive {
    RenderPrimitive header;
    int32_t unused;
    QTask* filter;
};

struct ComputerFilterPrimitive {
    RenderPrimitive header;
    int32_t unused;
    int32_t glitchAllowed;
};

// The pre-transformed vertex of every filter draw.
struct CameraFilterVertex {
    float x, y, z, rhw;
    uint32_t colour;  // A8R8G8B8
    float u, v;
};
constexpr uint32_t CAMERAFILTER_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The method ids, in the order they are claimed.
struct CameraFilterMethods {
    int32_t drawLine = -1, drawBand = -1, drawHandiCam = -1, drawComputer = -1;
    int32_t line = -1, wideScreen = -1, band = -1, handiCam = -1, computer = -1;
};

struct CameraFilterModule {
    uint16_t lineType = QTASK_TYPE_UNDEFINED;
    uint16_t wideScreenType = QTASK_TYPE_UNDEFINED;
    uint16_t bandType = QTASK_TYPE_UNDEFINED;
    uint16_t handiCamType = QTASK_TYPE_UNDEFINED;
    CameraFilterMethods methods;
    int32_t cameraNumber = 1;
    char captionFont[CAMERAFILTER_NAME_SIZE] = "";
    float captionX = 0.0f, captionY = 0.0f, captionOffsetX = 0.0f, captionOffsetY = 0.0f;
    char symbolName[CAMERAFILTER_NAME_SIZE] = "";
    int32_t symbolX = 0, symbolY = 0;
    char timeCodeFont[CAMERAFILTER_NAME_SIZE] = "";
    int32_t timeCodeX = 0, timeCodeY = 0;
    double timeCode = CAMERAFILTER_TIMECODE_START;
    int32_t glitchCounter = 0;
    int32_t parity = 0;
    uint32_t texels[CAMERAFILTER_BAND_TEXELS * CAMERAFILTER_BAND_TEXELS]{};
    uint32_t seed[3]{};
};

CameraFilterModule camerafilter;

const char* const CAMERAFILTER_CONSTANTS[] = {"CAMERAFILTER_TYPE_NONE", "CAMERAFILTER_TYPE_LINE",
                                              "CAMERAFILTER_TYPE_BAND", "CAMERAFILTER_TYPE_BAND_UPDATE",
                                              "CAMERAFILTER_TYPE_HANDICAM"};

void CameraFilter_CopyName(char* out, const char* name) {
    std::snprintf(out, CAMERAFILTER_NAME_SIZE, "%s", name != nullptr ? name : "");
}

// A byte of a 0..1 colour component (out-of-range values are held at the ends).
uint32_t CameraFilter_Byte(float value, float scale) {
    float scaled = value * scale;
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

uint32_t CameraFilter_Colour(uint32_t alpha, const float* colour) {
    return alpha << 24 | CameraFilter_Byte(colour[0], 255.0f) << 16 | CameraFilter_Byte(colour[1], 255.0f) << 8 |
           CameraFilter_Byte(colour[2], 255.0f);
}

float CameraFilter_Limit(float value) {
    if (!(value > 0.0f)) {
        return 0.0f;  // also NaN
    }
    return value > 1.0f ? 1.0f : value;
}

// ---------------------------------------------------------------------------
// Device drawing

// The depth of the filter plane and its vertex depth values.
struct CameraFilterDepth {
    float z, rhw;
};

/*
CameraFilter_Depth: the filter lies at its depth, but never nearer than the
near distance; z is the depth a world point at that distance has in the
world layer, from the projection the device holds.
*/
CameraFilterDepth CameraFilter_Depth(float depth) {
    const float nearDistance = TransContext_GetNearDistance();
    const float d = depth > nearDistance ? depth : nearDistance;
    const TransContextLayer* layer = TransContext_GetLayer(CAMERAFILTER_LAYER);
    GfxMatrix projection{};
    Plat_GfxDeviceGetTransform(Direct3D.device, D3DTS_PROJECTION, &projection);
    const float q = projection.m[2][2];
    const float rhw = 1.0f / (TRANSCONTEXT_DEVICE_SCALE * d);
    const float n = TRANSCONTEXT_DEVICE_SCALE * nearDistance;
    return CameraFilterDepth{layer->minZ + (layer->maxZ - layer->minZ) * q * (1.0f - n * rhw), rhw};
}

// The device states of one filter method.
struct CameraFilterStates {
    uint32_t depthTest;
    uint32_t colourArg;
    uint32_t alphaArg;
    uint32_t sourceBlend, destinationBlend;
};

void CameraFilter_RS(uint32_t state, uint32_t value) { Plat_GfxDeviceSetRenderState(Direct3D.device, state, value); }
void CameraFilter_TSS(uint32_t stage, uint32_t state, uint32_t value) {
    Plat_GfxDeviceSetTextureStageState(Direct3D.device, stage, state, value);
}

void CameraFilter_SetStates(const CameraFilterStates& states) {
    CameraFilter_RS(D3DRS_ZBIAS, 0);
    CameraFilter_RS(D3DRS_FOGENABLE, 0);
    CameraFilter_RS(D3DRS_SPECULARENABLE, 0);
    CameraFilter_RS(D3DRS_LIGHTING, 0);
    CameraFilter_RS(D3DRS_ALPHATESTENABLE, 0);
    CameraFilter_RS(D3DRS_CULLMODE, D3DCULL_NONE);
    CameraFilter_RS(D3DRS_DITHERENABLE, 1);
    CameraFilter_RS(D3DRS_ZENABLE, states.depthTest);
    CameraFilter_RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    CameraFilter_RS(D3DRS_ZWRITEENABLE, 0);
    CameraFilter_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    CameraFilter_TSS(0, D3DTSS_COLORARG1, states.colourArg);
    CameraFilter_TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    CameraFilter_TSS(0, D3DTSS_ALPHAARG1, states.alphaArg);
    CameraFilter_TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    CameraFilter_TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    CameraFilter_RS(D3DRS_ALPHABLENDENABLE, 1);
    CameraFilter_RS(D3DRS_SRCBLEND, states.sourceBlend);
    CameraFilter_RS(D3DRS_DESTBLEND, states.destinationBlend);
    if (states.colourArg == D3DTA_DIFFUSE) {
        Direct3D_SetTexture(0, nullptr);
    }
    Direct3D_SetVertexShader(CAMERAFILTER_FVF);
    // Drawing from memory leaves the device's stream and index bindings unknown.
    Direct3D_Cache.streamBuffer[0] = -1;
    Direct3D_Cache.streamStride[0] = -1;
    Direct3D_Cache.indexBuffer = -1;
    Direct3D_Cache.baseIndex = -1;
}

// The states set here are not the ones the shared switches remember.
void CameraFilter_ForgetSwitches() {
    for (StateSwitch* stateSwitch : {Direct3D_StageSwitch, Direct3D_BlendSwitch, Direct3D_MaterialSwitch}) {
        if (stateSwitch != nullptr) {
            stateSwitch->current = -1;
        }
    }
}

void CameraFilter_BindTexture(const Texture* texture, uint32_t filter) {
    CameraFilter_TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    CameraFilter_TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    CameraFilter_TSS(0, D3DTSS_MINFILTER, filter);
    CameraFilter_TSS(0, D3DTSS_MAGFILTER, filter);
    CameraFilter_TSS(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    CameraFilter_TSS(0, D3DTSS_TEXCOORDINDEX, 0);
    Direct3D_SetTexture(0, static_cast<PlatGfxTexture*>(texture != nullptr ? texture->bindTexture : nullptr));
}

// A line list collected in draws of at most `limit` vertices.
struct CameraFilterLines {
    CameraFilterVertex vertices[LINEFILTER_DRAW_VERTICES];
    int32_t count = 0;
    int32_t limit;
    CameraFilterDepth depth;
    explicit CameraFilterLines(int32_t maxVertices, CameraFilterDepth at) : limit(maxVertices), depth(at) {}
    void Flush() {
        if (count >= 2) {
            Direct3D_DrawPrimitiveUP(D3DPT_LINELIST, static_cast<uint32_t>(count / 2), vertices,
                                     sizeof(CameraFilterVertex));
        }
        count = 0;
    }
    void Add(float x0, float y0, uint32_t colour0, float x1, float y1, uint32_t colour1) {
        if (count + 2 > limit) {
            Flush();
        }
        vertices[count++] = CameraFilterVertex{x0, y0, depth.z, depth.rhw, colour0, 0.0f, 0.0f};
        vertices[count++] = CameraFilterVertex{x1, y1, depth.z, depth.rhw, colour1, 0.0f, 0.0f};
    }
};

const ClipWindowPrimitive& CameraFilter_View() { return Viewport_GetCurrent()->clip.window; }

/*
CameraFilter_ScanLines: a pair of lines on rows y and y + 1 every four rows
while a whole group of four fits in the view, from its left to its right
edge, the left vertex with alpha `left` and the right one with `right`.
*/
void CameraFilter_ScanLines(CameraFilterLines* lines, const float* colour, uint32_t left, uint32_t right) {
    const ClipWindowPrimitive& view = CameraFilter_View();
    const float x0 = static_cast<float>(static_cast<int32_t>(view.x));
    const float x1 = static_cast<float>(static_cast<int32_t>(view.x + view.width));
    const uint32_t colourLeft = CameraFilter_Colour(left, colour);
    const uint32_t colourRight = CameraFilter_Colour(right, colour);
    for (float y = view.y; y + 4.0f <= view.y + view.height; y += 4.0f) {
        const float row = static_cast<float>(static_cast<int32_t>(y));
        lines->Add(x0, row, colourLeft, x1, row, colourRight);
        lines->Add(x0, row + 1.0f, colourLeft, x1, row + 1.0f, colourRight);
    }
}

/*
LineFilter_DrawNoise: noise k = noise x 10 streaks per row; below one a
streak every 1 / k rows. Each streak starts at a random point of its row,
runs up to 50 pixels (cut at the right edge) in a random grey.
*/
void LineFilter_DrawNoise(CameraFilterLines* lines, float noise) {
    const ClipWindowPrimitive& view = CameraFilter_View();
    const float k = std::min(noise, CAMERAFILTER_MAX_NOISE) * 10.0f;
    const float step = k < 1.0f ? 1.0f / k : 1.0f;
    const int32_t perRow = k < 1.0f ? 1 : static_cast<int32_t>(k);
    const uint32_t alpha = CameraFilter_Byte(noise, 255.0f);
    const float right = view.x + view.width;
    // Rows are counted, not summed, and a hair is added before truncating:
    // a step meant to be whole (1 / 0.5 from a noise of 0.05) comes out just
    // below it in floats, which would put the first two streaks on
    // neighbouring rows.
    const double top = view.y, bottom = static_cast<double>(view.y) + view.height;
    for (int32_t n = 0; top + n * static_cast<double>(step) + step <= bottom; n++) {
        const float y = static_cast<float>(static_cast<int32_t>(top + n * static_cast<double>(step) + 1e-3));
        for (int32_t i = 0; i < perRow; i++) {
            const float x0 = view.x + CameraFilter_Random() * view.width;
            const uint32_t grey = static_cast<uint32_t>(CameraFilter_Random() * 255.0f);
            float x1 = x0 + CameraFilter_Random() * LINEFILTER_STREAK_LENGTH;
            x1 = std::min(x1, right);
            const uint32_t colour = alpha << 24 | grey << 16 | grey << 8 | grey;
            lines->Add(x0, y, colour, x1, y, colour);
        }
    }
}

QTask* CameraFilter_TaskOf(void* argument) {
    return argument != nullptr ? static_cast<CameraFilterPrimitive*>(argument)->filter : nullptr;
}

bool CameraFilter_DeviceReady() { return Direct3D.device != nullptr && !Direct3D_IsDeviceLost(); }

// "DrawLineFilter": scan lines with a ramp of alpha, then the noise streaks.
int Direct3D_DrawLineFilter(void* argument) {
    LineFilter* filter = reinterpret_cast<LineFilter*>(CameraFilter_TaskOf(argument));
    if (filter == nullptr || !CameraFilter_DeviceReady()) {
        return 0;
    }
    CameraFilter_SetStates({1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA});
    CameraFilterLines lines(LINEFILTER_DRAW_VERTICES, CameraFilter_Depth(filter->depth));
    CameraFilter_ScanLines(&lines, filter->colour, 25, 127);
    lines.Flush();
    if (filter->noise > 0.0f) {
        LineFilter_DrawNoise(&lines, filter->noise);
        lines.Flush();
    }
    CameraFilter_ForgetSwitches();
    return 0;
}

// The band boundaries of the view: band k lies between boundaries k and k + 1.
struct BandFilterBands {
    float left, width, bandHeight;
    float edges[BANDFILTER_MAX_EDGES];
    int32_t count = 0;
};

BandFilterBands BandFilter_Bands(const BandFilter* filter) {
    const ClipWindowPrimitive& view = CameraFilter_View();
    BandFilterBands bands{};
    bands.left = static_cast<float>(static_cast<int32_t>(view.x));
    bands.width = view.width;
    bands.bandHeight = BANDFILTER_BAND_FRACTION * view.height;
    const float top = static_cast<float>(static_cast<int32_t>(view.y));
    const float bottom = top + static_cast<float>(static_cast<int32_t>(view.height));
    const int32_t capacity = BANDFILTER_MAX_EDGES;
    bands.edges[bands.count++] = top;
    float y = filter->stepCounter > BANDFILTER_SHIFT_STEP ? top + bands.bandHeight / 2.0f : top;
    // A view without height has its one boundary; the table holds every band of any other.
    while (bands.bandHeight > 0.0f && y < bottom && bands.count < capacity - 1) {
        bands.edges[bands.count++] = y;
        y += bands.bandHeight;
    }
    bands.edges[bands.count++] = bottom;
    return bands;
}

// Draws bands first, first + 2, ... as two triangles each.
void BandFilter_DrawBands(const BandFilterBands& bands, int32_t first, CameraFilterDepth depth) {
    CameraFilterVertex vertices[6 * (BANDFILTER_MAX_EDGES / 2 + 1)];
    int32_t count = 0;
    const float x0 = bands.left, x1 = bands.left + bands.width;
    const float u1 = bands.width / CAMERAFILTER_BAND_TEXELS;
    for (int32_t k = first; k + 1 < bands.count; k += 2) {
        const float y0 = bands.edges[k], y1 = bands.edges[k + 1];
        if (!(y1 > y0)) {
            continue;
        }
        // The texture repeats every 16 pixels and starts afresh in each band.
        const float v1 = (y1 - y0) / CAMERAFILTER_BAND_TEXELS;
        const CameraFilterVertex tl{x0, y0, depth.z, depth.rhw, 0xFFFFFFFFu, 0.0f, 0.0f};
        const CameraFilterVertex tr{x1, y0, depth.z, depth.rhw, 0xFFFFFFFFu, u1, 0.0f};
        const CameraFilterVertex bl{x0, y1, depth.z, depth.rhw, 0xFFFFFFFFu, 0.0f, v1};
        const CameraFilterVertex br{x1, y1, depth.z, depth.rhw, 0xFFFFFFFFu, u1, v1};
        for (const CameraFilterVertex& v : {tl, tr, bl, tr, br, bl}) {
            vertices[count++] = v;
        }
    }
    if (count > 0) {
        Direct3D_DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(count / 3), vertices,
                                 sizeof(CameraFilterVertex));
    }
}

/*
BandFilter_NoiseTexels: noise x 256 specks, each a random texel whose red,
green and blue are multiplied by a random factor (its alpha stays).
*/
void BandFilter_NoiseTexels(const BandFilter* filter) {
    const int32_t specks = static_cast<int32_t>(std::min(filter->noise, CAMERAFILTER_MAX_NOISE) * 256.0f);
    for (int32_t i = 0; i < specks; i++) {
        const int32_t index = static_cast<int32_t>(CameraFilter_Random() * 256.0f) & 0xFF;
        const float factor = CameraFilter_Random();
        uint32_t& texel = camerafilter.texels[index];
        uint32_t out = texel & 0xFF000000u;
        for (int shift : {16, 8, 0}) {
            out |= static_cast<uint32_t>(static_cast<float>((texel >> shift) & 0xFF) * factor) << shift;
        }
        texel = out;
    }
}

// Fills the texel table with the colour scaled by `scale` (rows in pairs: half, full, ...).
uint32_t BandFilter_Texel(const BandFilter* filter, float scale) {
    return CameraFilter_Byte(filter->colour[0], scale) << 16 | CameraFilter_Byte(filter->colour[1], scale) << 8 |
           CameraFilter_Byte(filter->colour[2], scale);
}

void BandFilter_Download(BandFilter* filter) {
    BandFilter_NoiseTexels(filter);
    Texture_Download(&filter->texture, nullptr, 4 * CAMERAFILTER_BAND_TEXELS, CAMERAFILTER_BAND_TEXELS,
                     CAMERAFILTER_BAND_TEXELS, TEXFMT_A8R8G8B8, camerafilter.texels);
    CameraFilter_BindTexture(&filter->texture, D3DTEXF_POINT);
}

/*
"DrawBandFilter": the odd bands with striped texels (darker stripes every
two rows), the even bands with the flat colour, both with specks; the
blend multiplies the picture by the texture.
*/
int Direct3D_DrawBandFilter(void* argument) {
    BandFilter* filter = reinterpret_cast<BandFilter*>(CameraFilter_TaskOf(argument));
    if (filter == nullptr || filter->maxNoise == 0.0f || !CameraFilter_DeviceReady()) {
        return 0;
    }
    CameraFilter_SetStates({0, D3DTA_TEXTURE, D3DTA_TEXTURE, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO});
    const CameraFilterDepth depth = CameraFilter_Depth(filter->depth);
    const BandFilterBands bands = BandFilter_Bands(filter);
    const uint32_t half = BandFilter_Texel(filter, 128.0f);
    const uint32_t full = BandFilter_Texel(filter, 255.0f);
    for (int32_t row = 0; row < CAMERAFILTER_BAND_TEXELS; row++) {
        const uint32_t texel = (row / 2) % 2 == 0 ? half : full;
        std::fill_n(camerafilter.texels + row * CAMERAFILTER_BAND_TEXELS, CAMERAFILTER_BAND_TEXELS, texel);
    }
    BandFilter_Download(filter);
    BandFilter_DrawBands(bands, 1, depth);
    std::fill(std::begin(camerafilter.texels), std::end(camerafilter.texels), full);
    BandFilter_Download(filter);
    BandFilter_DrawBands(bands, 0, depth);
    Direct3D_SetTexture(0, nullptr);
    CameraFilter_ForgetSwitches();
    return 0;
}

// "DrawHandiCamFilter": constant-alpha scan lines and four white corner marks.
int Direct3D_DrawHandiCamFilter(void* argument) {
    HandiCamFilter* filter = reinterpret_cast<HandiCamFilter*>(CameraFilter_TaskOf(argument));
    if (filter == nullptr || !CameraFilter_DeviceReady()) {
        return 0;
    }
    CameraFilter_SetStates({0, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA});
    const CameraFilterDepth depth = CameraFilter_Depth(filter->depth);
    CameraFilterLines lines(HANDICAMFILTER_DRAW_VERTICES, depth);
    CameraFilter_ScanLines(&lines, filter->colour, 76, 76);
    lines.Flush();
    const ClipWindowPrimitive& view = CameraFilter_View();
    struct Corner {
        float fx, fy;
        int32_t sx, sy;
    };
    const Corner corners[4] = {{0.1f, 0.2f, 1, 1}, {0.9f, 0.2f, -1, 1}, {0.1f, 0.8f, 1, -1}, {0.9f, 0.8f, -1, -1}};
    CameraFilterLines marks(4 * 4 * 2, depth);
    const uint32_t white = 0xFFFFFFFFu;
    const int32_t length = HANDICAMFILTER_MARK_LENGTH;
    for (const Corner& c : corners) {
        const int32_t x = static_cast<int32_t>(view.x + c.fx * view.width);
        const int32_t y = static_cast<int32_t>(view.y + c.fy * view.height);
        const auto f = [](int32_t v) { return static_cast<float>(v); };
        marks.Add(f(x), f(y), white, f(x + length * c.sx), f(y), white);
        marks.Add(f(x), f(y), white, f(x), f(y + length * c.sy), white);
        marks.Add(f(x), f(y + c.sy), white, f(x + length * c.sx), f(y + c.sy), white);
        marks.Add(f(x + c.sx), f(y), white, f(x + c.sx), f(y + length * c.sy), white);
    }
    marks.Flush();
    CameraFilter_ForgetSwitches();
    return 0;
}

/*
"DrawComputerFilter": a glitch may start (2 in 100) while allowed, which
clears the permission; the quad shows the frame parity's line-filter
texture, two further on during a glitch.
*/
int Direct3D_DrawComputerFilter(void* argument) {
    if (argument == nullptr) {
        return 0;
    }
    int32_t* glitchAllowed = static_cast<int32_t*>(argument);
    if (*glitchAllowed) {
        CameraFilter_Random();
        if (camerafilter.seed[0] % 100 < COMPUTERFILTER_GLITCH_CHANCE) {
            camerafilter.glitchCounter = COMPUTERFILTER_GLITCH_FRAMES;
            *glitchAllowed = 0;
        }
    }
    const int32_t index = ComputerFilter_GetNextTexture();
    if (camerafilter.glitchCounter > 0) {
        camerafilter.glitchCounter--;
    }
    camerafilter.parity ^= 1;
    if (!CameraFilter_DeviceReady()) {
        return 0;
    }
    const Texture* texture = D3DMesh_GetEffectTexture(D3DMESH_EFFECT_LINEFILTER1 + index);
    CameraFilter_SetStates({0, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR});
    CameraFilter_BindTexture(texture, D3DTEXF_LINEAR);
    const ClipWindowPrimitive& view = CameraFilter_View();
    const uint32_t grey = 0x80808080u;
    const CameraFilterVertex quad[4] = {{0.0f, 0.0f, 0.0f, 1.0f, grey, 0.0f, 0.0f},
                                        {view.width, 0.0f, 0.0f, 1.0f, grey, 40.0f, 0.0f},
                                        {0.0f, view.height, 0.0f, 1.0f, grey, 0.0f, 30.0f},
                                        {view.width, view.height, 0.0f, 1.0f, grey, 40.0f, 30.0f}};
    Direct3D_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(CameraFilterVertex));
    Direct3D_SetTexture(0, nullptr);
    CameraFilter_ForgetSwitches();
    return 0;
}

// ---------------------------------------------------------------------------
// Mode-independent methods

// Calls the current mode's handler of a Draw method, when it has one.
void CameraFilter_Forward(int32_t method, void* argument) {
    if (argument != nullptr && method >= 0 && RenderMode_Dispatch.handlers[method] != nullptr) {
        RenderMode_Dispatch.handlers[method](argument);
    }
}

int CameraFilter_LineMethod(void* argument) {
    CameraFilter_Forward(camerafilter.methods.drawLine, argument);
    return 0;
}

int CameraFilter_BandMethod(void* argument) {
    CameraFilter_Forward(camerafilter.methods.drawBand, argument);
    return 0;
}

int CameraFilter_HandiCamMethod(void* argument) {
    CameraFilter_Forward(camerafilter.methods.drawHandiCam, argument);
    return 0;
}

int CameraFilter_ComputerMethod(void* argument) {
    if (argument != nullptr) {
        CameraFilter_Forward(camerafilter.methods.drawComputer,
                             &static_cast<ComputerFilterPrimitive*>(argument)->glitchAllowed);
    }
    return 0;
}

// "WideScreenFilter": the view becomes the picture's rectangle; a bar of the
// filter colour at its bottom and one at its top.
int CameraFilter_WideScreenMethod(void* argument) {
    WideScreenFilter* filter = reinterpret_cast<WideScreenFilter*>(CameraFilter_TaskOf(argument));
    if (filter == nullptr) {
        return 0;
    }
    const ViewportRect rect{filter->x, filter->y, filter->width, filter->height};
    Viewport_SetRect(Viewport_GetCurrent(), &rect);
    const float* c = filter->colour;
    Draw2D_RectDepth(filter->x, filter->y + filter->height - filter->barHeight, filter->width, filter->barHeight, c[0],
                     c[1], c[2], 0, -1, 1.0f);
    Draw2D_RectDepth(filter->x, filter->y, filter->width, filter->barHeight, c[0], c[1], c[2], 0, -1, 1.0f);
    return 0;
}

// The filter's primitive record in this frame's scratch memory (NULL when full).
CameraFilterPrimitive* CameraFilter_Record(QTask* task, int32_t method) {
    auto* record = static_cast<CameraFilterPrimitive*>(RenderScratch_Alloc(sizeof(CameraFilterPrimitive)));
    if (record != nullptr) {
        *record = CameraFilterPrimitive{{nullptr, method}, 0, task};
    }
    return record;
}

// Runs the filter's method at once, after the batch of the previous immediate primitive.
void CameraFilter_RunNow(QTask* task, int32_t method) {
    CameraFilterPrimitive* record = CameraFilter_Record(task, method);
    if (record != nullptr) {
        RenderMode_RunPrimitive(nullptr);
        RenderMode_RunPrimitive(&record->header);
    }
}

// ---------------------------------------------------------------------------
// Handlers

void LineFilter_Draw(QTask* task, void*) { CameraFilter_RunNow(task, camerafilter.methods.line); }

void WideScreenFilter_Draw(QTask* task, void*) {
    WideScreenFilter* filter = reinterpret_cast<WideScreenFilter*>(task);
    CameraFilterPrimitive* record = CameraFilter_Record(task, camerafilter.methods.wideScreen);
    if (record == nullptr) {
        return;
    }
    // Queued after the clip-window change, which is pushed later and so runs first.
    Viewport_PushRecord(0, &record->header);
    ClipWindowPrimitive window{};
    window.x = filter->x;
    window.y = filter->y;
    window.width = filter->width;
    window.height = filter->height;
    window.halfWidth = filter->width * 0.5f;
    window.halfHeight = filter->height * 0.5f;
    Viewport_QueueClipWindow(0, &window);
}

/*
BandFilter_Run: the noise decays; the step counter runs 0..period; when the
jump counter reaches the interval a jump comes: the counter restarts at a
random 0..0.7 of the interval and the noise takes a random share of the
maximum.
*/
void BandFilter_Run(QTask* task, void*) {
    BandFilter* filter = reinterpret_cast<BandFilter*>(task);
    const float decay = filter->stepPeriod > 0 ? 4.0f / static_cast<float>(filter->stepPeriod) : filter->noise;
    filter->noise -= std::min(filter->noise, decay);
    filter->stepCounter = filter->stepCounter < filter->stepPeriod ? filter->stepCounter + 1 : 0;
    if (filter->jumpCounter < filter->jumpInterval) {
        filter->jumpCounter++;
    } else {
        filter->jumpCounter =
            static_cast<int32_t>(CameraFilter_Random() * static_cast<float>(filter->jumpInterval) * 0.7f);
        filter->noise = CameraFilter_Random() * filter->maxNoise;
    }
}

void CameraFilter_Text(Sprite* font, float x, float y, float depth, const char* text) {
    TextObj* object = TextObj_Create(font, x, y, text);
    TextObj_SetRGB(object, CAMERAFILTER_TEXT_GREY, CAMERAFILTER_TEXT_GREY, CAMERAFILTER_TEXT_GREY);
    TextObj_SetDepth(object, depth);
    TextObj_SetFlags(object, 0, CAMERAFILTER_TEXT_FLAGS);
    TextObj_DrawPlain(object);
    TextObj_Free(object);
}

void BandFilter_Draw(QTask* task, void*) {
    BandFilter* filter = reinterpret_cast<BandFilter*>(task);
    CameraFilter_RunNow(task, camerafilter.methods.band);
    const ClipWindowPrimitive& view = CameraFilter_View();
    if (filter->maxNoise != 0.0f) {
        if (filter->font != nullptr) {
            char caption[32];
            std::snprintf(caption, sizeof(caption), "CAMERA %d", filter->cameraNumber);
            const float x = static_cast<float>(static_cast<int32_t>(view.x + view.width * camerafilter.captionX +
                                                                    camerafilter.captionOffsetX));
            const float y = static_cast<float>(static_cast<int32_t>(view.y + view.height * camerafilter.captionY +
                                                                    camerafilter.captionOffsetY));
            CameraFilter_Text(filter->font, x, y, filter->depth, caption);
        }
        return;
    }
    const float x = static_cast<float>(static_cast<int32_t>(view.x));
    const float y = static_cast<float>(static_cast<int32_t>(view.y));
    const float width = static_cast<float>(static_cast<int32_t>(view.width));
    const float height = static_cast<float>(static_cast<int32_t>(view.height));
    Draw2D_RectDepth(x, y, width, height, filter->colour[0] * 128.0f, filter->colour[1] * 128.0f,
                     filter->colour[2] * 128.0f, BANDFILTER_TINT_FLAGS, 0, filter->depth);
}

void BandFilter_Delete(QTask* task, void*) {
    BandFilter* filter = reinterpret_cast<BandFilter*>(task);
    if (filter->font != nullptr) {
        Font_Release(filter->font);
        filter->font = nullptr;
    }
    Texture_DeAlloc(&filter->texture);
}

// HandiCamFilter_Run: the shared time code at 24 frames a second, and the blink.
void HandiCamFilter_Run(QTask* task, void*) {
    HandiCamFilter* filter = reinterpret_cast<HandiCamFilter*>(task);
    const uint32_t now = Timer_GetTime();
    const int32_t dt = Timer_Diff(now, filter->lastTime);
    filter->lastTime = now;
    camerafilter.timeCode += dt * 0.024;
    filter->blinkPhase += static_cast<float>(dt) * 0.001f;
    if (filter->blinkPhase > HANDICAMFILTER_BLINK_CYCLE) {
        filter->blinkPhase = 0.0f;
    }
}

void HandiCamFilter_DrawSymbol(HandiCamFilter* filter, const ClipWindowPrimitive& view) {
    if (filter->symbol.frames == nullptr) {
        return;
    }
    const int32_t frameWidth = Sprite_GetDefaultWidth(&filter->symbol);
    if (frameWidth <= 0) {
        return;
    }
    const float left = view.x + 0.1f * view.width + static_cast<float>(camerafilter.symbolX);
    const float top = view.y + 0.2f * view.height + static_cast<float>(camerafilter.symbolY);
    const float width = 0.07f * view.width;
    const float height =
        width * static_cast<float>(Sprite_GetDefaultHeight(&filter->symbol)) / static_cast<float>(frameWidth);
    // The image is drawn flipped: its top corners on the lower edge.
    const float points[8] = {left, top + height, left + width, top + height, left, top, left + width, top};
    const float alpha = filter->blinkPhase < HANDICAMFILTER_BLINK_SHOW ? 0.0f : 1.0f;
    Draw2D_SpriteQuadAlphaDepth(&filter->symbol, points, 128.0f, 128.0f, 128.0f, alpha, filter->depth, 0,
                                HANDICAMFILTER_SYMBOL_FLAGS, 0);
}

void HandiCamFilter_Draw(QTask* task, void*) {
    HandiCamFilter* filter = reinterpret_cast<HandiCamFilter*>(task);
    CameraFilter_RunNow(task, camerafilter.methods.handiCam);
    const ClipWindowPrimitive& view = CameraFilter_View();
    if (filter->font != nullptr) {
        char text[32];
        CameraFilter_FormatTimeCode(camerafilter.timeCode, text, sizeof(text));
        const float x = static_cast<float>(
            static_cast<int32_t>(view.x + 0.9f * view.width - static_cast<float>(camerafilter.timeCodeX)));
        const float y = static_cast<float>(
            static_cast<int32_t>(view.y + 0.8f * view.height - static_cast<float>(camerafilter.timeCodeY)));
        CameraFilter_Text(filter->font, x, y, filter->depth, text);
    }
    HandiCamFilter_DrawSymbol(filter, view);
}

void HandiCamFilter_Delete(QTask* task, void*) {
    HandiCamFilter* filter = reinterpret_cast<HandiCamFilter*>(task);
    if (filter->symbol.frames != nullptr) {
        Sprite_Free(&filter->symbol);
    }
    filter->symbol = Sprite{};
    if (filter->font != nullptr) {
        Font_Release(filter->font);
        filter->font = nullptr;
    }
}

// A font of the settings, or NULL when none is set or its file is missing.
Sprite* CameraFilter_GetFont(const char* name) {
    if (name[0] == '\0' || !Resource_Exists(name)) {
        return nullptr;
    }
    return Font_Get(name);
}

void CameraFilter_ClaimMethods() {
    CameraFilterMethods& m = camerafilter.methods;
    m.drawLine = RenderMode_CreateMethod("DrawLineFilter");
    m.drawBand = RenderMode_CreateMethod("DrawBandFilter");
    m.drawHandiCam = RenderMode_CreateMethod("DrawHandiCamFilter");
    m.drawComputer = RenderMode_CreateMethod("DrawComputerFilter");
    m.line = RenderMode_CreateMethod("LineFilter");
    m.wideScreen = RenderMode_CreateMethod("WideScreenFilter");
    m.band = RenderMode_CreateMethod("BandFilter");
    m.handiCam = RenderMode_CreateMethod("HandiCamFilter");
    m.computer = RenderMode_CreateMethod("ComputerFilter");
    const int32_t direct3d = Direct3D_GetModeIndex();
    if (direct3d >= 0) {
        RenderMode_SetMethod(direct3d, m.drawLine, Direct3D_DrawLineFilter);
        RenderMode_SetMethod(direct3d, m.drawBand, Direct3D_DrawBandFilter);
        RenderMode_SetMethod(direct3d, m.drawHandiCam, Direct3D_DrawHandiCamFilter);
        RenderMode_SetMethod(direct3d, m.drawComputer, Direct3D_DrawComputerFilter);
    }
    RenderMode_SetMethodAll(m.line, CameraFilter_LineMethod);
    RenderMode_SetMethodAll(m.wideScreen, CameraFilter_WideScreenMethod);
    RenderMode_SetMethodAll(m.band, CameraFilter_BandMethod);
    RenderMode_SetMethodAll(m.handiCam, CameraFilter_HandiCamMethod);
    RenderMode_SetMethodAll(m.computer, CameraFilter_ComputerMethod);
}

void CameraFilter_ReleaseMethods() {
    CameraFilterMethods& m = camerafilter.methods;
    for (int32_t* id : {&m.drawLine, &m.drawBand, &m.drawHandiCam, &m.drawComputer, &m.line, &m.wideScreen, &m.band,
                        &m.handiCam, &m.computer}) {
        if (*id >= 0) {
            RenderMode_SetMethodAll(*id, nullptr);
            RenderMode_FreeMethod(*id);
            *id = -1;
        }
    }
}

template <typename T>
T* CameraFilter_New(uint16_t type, QTask* parent) {
    return reinterpret_cast<T*>(Task_Create(type, parent, nullptr));
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

void CameraFilter_Register() {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(CAMERAFILTER_CONSTANTS)); i++) {
        Script_RegisterIntConstant(CAMERAFILTER_CONSTANTS[i], i);
    }
    CameraFilterModule& m = camerafilter;
    // The four types: Draw on the screen's Draw event, Run each tick, Delete
    // (NULL: none for the letterbox).
    struct TypeRow {
        uint16_t* type;
        int32_t size;
        const char* name;
        QTaskHandler draw, run, remove;
    };
    const TypeRow rows[] = {
        {&m.lineType, sizeof(LineFilter), "LineFilter", LineFilter_Draw, QTask_Nothing, QTask_Nothing},
        {&m.wideScreenType, sizeof(WideScreenFilter), "WideScreenFilter", WideScreenFilter_Draw, QTask_Nothing,
         nullptr},
        {&m.bandType, sizeof(BandFilter), "BandFilter", BandFilter_Draw, BandFilter_Run, BandFilter_Delete},
        {&m.handiCamType, sizeof(HandiCamFilter), "HandiCamFilter", HandiCamFilter_Draw, HandiCamFilter_Run,
         HandiCamFilter_Delete},
    };
    for (const TypeRow& row : rows) {
        *row.type = TaskType_Create(0, row.size, row.name, QTask_GetTypeID());
        TaskType_SetHandler(*row.type, Screen_GetDrawEvent(), row.draw);
        TaskType_SetHandlerNoArg(*row.type, QTASK_EVENT_RUN, row.run);
        if (row.remove != nullptr) {
            TaskType_SetHandlerNoArg(*row.type, QTASK_EVENT_DELETE, row.remove);
        }
    }
    CameraFilter_ClaimMethods();
    m.seed[0] = 0x1085D7B6u;
    m.seed[1] = 0x478ABDAFu;
    m.seed[2] = 0x7E60CAF9u;
    m.timeCode = CAMERAFILTER_TIMECODE_START;
    m.cameraNumber = 1;
    m.glitchCounter = 0;
    m.parity = 0;
}

void CameraFilter_Unregister() {
    CameraFilterModule& m = camerafilter;
    CameraFilter_ReleaseMethods();
    TaskType_DeleteAndClear(&m.handiCamType);
    TaskType_DeleteAndClear(&m.bandType);
    TaskType_DeleteAndClear(&m.wideScreenType);
    TaskType_DeleteAndClear(&m.lineType);
    for (const char* name : CAMERAFILTER_CONSTANTS) {
        Script_RemoveSymbol(name);
    }
}

uint16_t LineFilter_GetTypeID() { return camerafilter.lineType; }
uint16_t WideScreenFilter_GetTypeID() { return camerafilter.wideScreenType; }
uint16_t BandFilter_GetTypeID() { return camerafilter.bandType; }
uint16_t HandiCamFilter_GetTypeID() { return camerafilter.handiCamType; }

// ---------------------------------------------------------------------------
// Creation and settings

LineFilter* LineFilter_Create(QTask* parent, float red, float green, float blue, float depth) {
    LineFilter* filter = CameraFilter_New<LineFilter>(camerafilter.lineType, parent);
    filter->colour[0] = red;
    filter->colour[1] = green;
    filter->colour[2] = blue;
    filter->depth = depth;
    filter->noise = 0.0f;
    return filter;
}

WideScreenFilter* WideScreenFilter_Create(QTask* parent, float red, float green, float blue, float depth, float width,
                                          float height, float x, float y, float barHeight) {
    WideScreenFilter* filter = CameraFilter_New<WideScreenFilter>(camerafilter.wideScreenType, parent);
    filter->colour[0] = red;
    filter->colour[1] = green;
    filter->colour[2] = blue;
    filter->depth = depth;
    filter->width = width;
    filter->height = height;
    filter->x = x;
    filter->y = y;
    filter->barHeight = barHeight;
    return filter;
}

BandFilter* BandFilter_Create(QTask* parent, float depth, float red, float green, float blue, int32_t period,
                              int32_t interval, float maxNoise) {
    BandFilter* filter = CameraFilter_New<BandFilter>(camerafilter.bandType, parent);
    filter->depth = depth;
    filter->noise = 0.0f;
    filter->maxNoise = maxNoise;
    filter->texture = Texture{};
    Texture_Alloc(&filter->texture, nullptr, 4 * CAMERAFILTER_BAND_TEXELS, CAMERAFILTER_BAND_TEXELS,
                  CAMERAFILTER_BAND_TEXELS, TEXFMT_A8R8G8B8, TEXFLAG_UNCOMPRESSED, 0);
    filter->stepCounter = 0;
    filter->stepPeriod = period;
    filter->jumpCounter = interval;  // the first tick jumps
    filter->jumpInterval = interval;
    filter->cameraNumber = camerafilter.cameraNumber;
    CameraFilter_SetColour(filter, red, green, blue);
    filter->font = CameraFilter_GetFont(camerafilter.captionFont);
    return filter;
}

HandiCamFilter* HandiCamFilter_Create(QTask* parent, float red, float green, float blue, float depth) {
    HandiCamFilter* filter = CameraFilter_New<HandiCamFilter>(camerafilter.handiCamType, parent);
    filter->colour[0] = red;
    filter->colour[1] = green;
    filter->colour[2] = blue;
    filter->depth = depth;
    filter->font = CameraFilter_GetFont(camerafilter.timeCodeFont);
    filter->symbol = Sprite{};
    if (camerafilter.symbolName[0] != '\0' && Resource_Exists(camerafilter.symbolName) &&
        Sprite_Load(&filter->symbol, camerafilter.symbolName) == nullptr) {
        filter->symbol = Sprite{};
    }
    filter->lastTime = Timer_GetTime();
    filter->blinkPhase = 0.0f;
    return filter;
}

void LineFilter_SetNoise(LineFilter* filter, float level) { filter->noise = level; }
void WideScreenFilter_SetBarHeight(WideScreenFilter* filter, float height) { filter->barHeight = height; }

void CameraFilter_SetColour(BandFilter* filter, float red, float green, float blue) {
    filter->colour[0] = CameraFilter_Limit(red);
    filter->colour[1] = CameraFilter_Limit(green);
    filter->colour[2] = CameraFilter_Limit(blue);
}

void CameraFilter_NextCameraNumber() {
    camerafilter.cameraNumber = camerafilter.cameraNumber >= CAMERAFILTER_CAMERAS ? 1 : camerafilter.cameraNumber + 1;
}

int32_t CameraFilter_GetCameraNumber() { return camerafilter.cameraNumber; }

void CameraFilter_SetCaption(const char* fontName, float xFraction, float yFraction, float xOffset, float yOffset) {
    CameraFilter_CopyName(camerafilter.captionFont, fontName);
    camerafilter.captionX = xFraction;
    camerafilter.captionY = yFraction;
    camerafilter.captionOffsetX = xOffset;
    camerafilter.captionOffsetY = yOffset;
}

void HandiCamFilter_SetSymbol(const char* fileName, int32_t xOffset, int32_t yOffset) {
    CameraFilter_CopyName(camerafilter.symbolName, fileName);
    camerafilter.symbolX = xOffset;
    camerafilter.symbolY = yOffset;
}

void HandiCamFilter_SetTimeCodeFont(const char* fontName, int32_t xOffset, int32_t yOffset) {
    CameraFilter_CopyName(camerafilter.timeCodeFont, fontName);
    camerafilter.timeCodeX = xOffset;
    camerafilter.timeCodeY = yOffset;
}

double CameraFilter_GetTimeCode() { return camerafilter.timeCode; }
void CameraFilter_SetTimeCode(double frames) { camerafilter.timeCode = frames; }

void CameraFilter_FormatTimeCode(double frames, char* out, int size) {
    const int64_t c = frames > 0.0 ? static_cast<int64_t>(frames) : 0;
    std::snprintf(out, static_cast<size_t>(size), "%2.2d : %2.2d : %2.2d : %2.2d", 0,
                  static_cast<int>((c / 1440) % 60), static_cast<int>((c / 24) % 60), static_cast<int>(c % 24));
}

float CameraFilter_Random() {
    uint32_t* s = camerafilter.seed;
    s[2] ^= s[0] >> 7;
    s[1] ^= s[2];
    s[0] += s[1];
    return static_cast<float>(s[0] & 0xFFFFu) / 65536.0f;
}

void ComputerFilter_Draw(int32_t* glitchAllowed) {
    auto* record = static_cast<ComputerFilterPrimitive*>(RenderScratch_Alloc(sizeof(ComputerFilterPrimitive)));
    if (record == nullptr || glitchAllowed == nullptr) {
        return;
    }
    *record = ComputerFilterPrimitive{{nullptr, camerafilter.methods.computer}, 0, *glitchAllowed};
    RenderMode_RunPrimitive(nullptr);
    RenderMode_RunPrimitive(&record->header);
    *glitchAllowed = record->glitchAllowed;
}

int32_t ComputerFilter_GetNextTexture() { return camerafilter.parity + (camerafilter.glitchCounter > 0 ? 2 : 0); }
