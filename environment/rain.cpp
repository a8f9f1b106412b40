// Rain and snow around the camera: the drop pattern and its fall, the grid
// of ground traces that follows the camera, the vertex fill and the square
// draws through sorted rendering, and the device callbacks.
#include "environment/rain.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/mem.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "platform/gfx.h"
#include "render/direct3d.h"
#include "render/rendermode.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "script/debugconsole.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

int32_t RainSwitch = 1;

static uint16_t rain_type = QTASK_TYPE_UNDEFINED;
static Rain* rain_current;
static RandomState rain_random;
static Vec3 rain_offsets[RAIN_MAX_DENSITY];
static int32_t rain_console = -1;

// The square in single precision, as the pattern is laid out, and the
// grid's offset from the camera and its wrap.
static const double RAIN_S = static_cast<double>(RAIN_SQUARE);
static const double RAIN_GRID_OFFSET = 5.5 * RAIN_S;
static const double RAIN_WRAP = RAIN_GRID * RAIN_S;
// The three bands: their span and the camera's offset to their middle.
static const double RAIN_BANDS_SPAN = RAIN_BANDS * RAIN_BAND;
static const double RAIN_BANDS_HALF = RAIN_BANDS_SPAN / 2.0;
// A grid point's clip code: bit 5 always; all eight column points of a
// square beyond the same edge leave another bit set in the AND of them.
constexpr int32_t RAIN_CLIP_ALWAYS = 32;
constexpr int32_t RAIN_CLIP_BEHIND = 16;
constexpr uint32_t RAIN_TRACE_MASK = 0xC8000000u;
constexpr uint32_t RAIN_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

static Rain* Rain_Of(QTask* task) { return reinterpret_cast<Rain*>(task); }
static QTask* Rain_Task(Rain* rain) { return &rain->base.obj.task; }

static float Rain_Clamp01(float value) { return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f; }

// ---------------------------------------------------------------------------
// Vertex buffer and device callbacks

static void Rain_ReleaseBuffer(Rain* rain) {
    if (rain->vertexBuffer != nullptr) {
        Plat_GfxVertexBufferRelease(rain->vertexBuffer);
        rain->vertexBuffer = nullptr;
    }
}

// Buffers of the default pool go with a lost device; without a device (or
// when the device refuses) the rain is simulated but draws nothing.
static void Rain_CreateBuffer(Rain* rain) {
    Rain_ReleaseBuffer(rain);
    if (Direct3D.device == nullptr) {
        return;
    }
    if (Plat_GfxDeviceCreateVertexBuffer(Direct3D.device, RAIN_VERTICES * sizeof(RainVertex),
                                         D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, RAIN_FVF, D3DPOOL_DEFAULT,
                                         &rain->vertexBuffer) != GFX_OK) {
        rain->vertexBuffer = nullptr;
    }
}

static void Rain_DeviceRestored() {
    if (rain_current != nullptr) {
        Rain_CreateBuffer(rain_current);
    }
}

static void Rain_DeviceLost() {
    if (rain_current != nullptr) {
        Rain_ReleaseBuffer(rain_current);
    }
}

// ---------------------------------------------------------------------------
// Creation and settings

Rain* Rain_Create(CubeWorld* world, Texture* texture, int32_t rainFlag, double heightOffset, double extraLength) {
    Rain* rain = Rain_Of(Task_Create(rain_type, nullptr, nullptr));
    DynCubeObj_Init(&rain->base);
    rain->world = world;
    if (world != nullptr) {
        CubeWorld_AddAlwaysDrawn(world, &rain->base);
        rain->listed = 1;
    }
    rain->dropCount = 0;
    rain->snow = rainFlag ? 0 : 1;
    rain->texture = texture;
    rain->alpha = 0.3125f;
    rain->red = rain->green = rain->blue = 1.0f;
    rain->density = RAIN_MAX_DENSITY;
    rain->intensity = 0.0f;
    rain->on = 0;
    rain->spawn = 0.0f;
    rain->heightOffset = heightOffset;
    rain->traceLength = heightOffset + extraLength;
    rain->vertexBuffer = nullptr;
    rain->drawCalls = rain->quads = 0;
    std::memset(rain->quarters, 0, sizeof(rain->quarters));
    Rain_CreateBuffer(rain);
    rain_current = rain;
    return rain;
}

void Rain_Destroy(Rain* rain, CubeWorld* world) {
    if (rain == nullptr) {
        return;
    }
    if (rain_current == rain) {
        rain_current = nullptr;
    }
    Rain_ReleaseBuffer(rain);
    if (rain->listed && world != nullptr) {
        CubeWorld_RemoveAlwaysDrawn(world, &rain->base);
        rain->listed = 0;
    }
    Task_Delete(Rain_Task(rain));
}

void Rain_SetOn(Rain* rain, int32_t on) { rain->on = on != 0 ? 1 : 0; }
void Rain_Stop(Rain* rain) { rain->intensity = 0.0f; }
void Rain_SetAlpha(Rain* rain, float alpha) { rain->alpha = Rain_Clamp01(alpha); }

void Rain_SetColour(Rain* rain, float red, float green, float blue) {
    rain->red = Rain_Clamp01(red);
    rain->green = Rain_Clamp01(green);
    rain->blue = Rain_Clamp01(blue);
}

int32_t Rain_SetDensity(Rain* rain, int32_t density) {
    rain->density = density < 1 ? 1 : (density > RAIN_MAX_DENSITY ? RAIN_MAX_DENSITY : density);
    return rain->density;
}

Rain* Rain_GetCurrent() { return rain_current; }
void Rain_SetDrawEnabled(int32_t value) { RainSwitch = value; }
int32_t Rain_IsDrawEnabled() { return RainSwitch; }
const Vec3* Rain_GetOffsets() { return rain_offsets; }

// ---------------------------------------------------------------------------
// Simulation

static uint32_t Rain_PackColour(const Rain* rain) {
    const float values[4] = {rain->alpha, rain->red, rain->green, rain->blue};
    uint32_t packed = 0;
    for (float v : values) {
        packed = (packed << 8) | static_cast<uint32_t>(Rain_Clamp01(v) * 255.0f);
    }
    return packed;
}

// Snow drifts: a new random drift every 30 to 59 updates; a flake leaving
// the square comes back on the other side with its tile bit flipped.
static void Rain_Drift(RainDrop* drop) {
    const int32_t before = drop->driftTimer;
    drop->driftTimer--;
    if (before < 0) {
        drop->driftTimer += 30 + static_cast<int32_t>(Random_Range(&rain_random, 30));
        drop->driftX = static_cast<float>((Random_Fraction(&rain_random) - 0.5) * 136.53334);
        drop->driftY = static_cast<float>((Random_Fraction(&rain_random) - 0.5) * 136.53334);
    }
    float* coordinates[2] = {&drop->x, &drop->y};
    const float drift[2] = {drop->driftX, drop->driftY};
    for (int axis = 0; axis < 2; axis++) {
        float& c = *coordinates[axis];
        c += drift[axis];
        if (c < 0.0f) {
            c += RAIN_SQUARE;
            drop->tiles ^= 1 << axis;
        } else if (c > RAIN_SQUARE) {
            c -= RAIN_SQUARE;
            drop->tiles ^= 1 << axis;
        }
    }
}

/*
Rain_Update: one step. The intensity fades toward the on byte; while it is
above 0 every drop falls (wrapping round the band), flakes drift, and the
fall distance spawns new drops until the pattern holds 80.
*/
void Rain_Update(Rain* rain) {
    rain->packed = Rain_PackColour(rain);
    if (rain->on) {
        rain->intensity = rain->intensity + RAIN_FADE < 1.0f ? rain->intensity + RAIN_FADE : 1.0f;
    } else {
        rain->intensity = rain->intensity - RAIN_FADE > 0.0f ? rain->intensity - RAIN_FADE : 0.0f;
    }
    const float fall = rain->snow ? RAIN_FALL_SNOW : RAIN_FALL_RAIN;
    if (rain->intensity == 0.0f) {
        return;
    }
    for (int32_t n = 0; n < rain->dropCount; n++) {
        RainDrop* drop = &rain->drops[n];
        drop->height -= fall;
        if (drop->height < 0.0f) {
            drop->height += RAIN_BAND;
        }
        if (rain->snow) {
            Rain_Drift(drop);
        }
    }
    rain->spawn += fall;
    // A drop for each whole step of fall: 80 after exactly 12 updates of rain and 120 of snow.
    while (rain->spawn >= RAIN_SPAWN_STEP && rain->dropCount < RAIN_MAX_DROPS) {
        RainDrop* drop = &rain->drops[rain->dropCount++];
        drop->x = static_cast<float>(Random_Fraction(&rain_random) * RAIN_SQUARE);
        drop->y = static_cast<float>(Random_Fraction(&rain_random) * RAIN_SQUARE);
        drop->height = RAIN_BAND - fall;
        drop->driftTimer = 0;
        drop->driftX = drop->driftY = 0.0f;
        drop->tiles = static_cast<int32_t>(Random_Next(&rain_random) & 3u);
        rain->spawn -= RAIN_SPAWN_STEP;
    }
}

// ---------------------------------------------------------------------------
// Grid and queueing

/*
Rain_BuildGrid: the 12 x 12 points around the camera, each traced down for
its ground (rain is stopped by what counts as ground for it), stored four
times so that the 10 x 10 window from the origin is contiguous.
*/
static void Rain_BuildGrid(Rain* rain, const Vec3d* camera) {
    double start[2];
    const double c[2] = {camera->x, camera->y};
    for (int axis = 0; axis < 2; axis++) {
        const double k = std::floor((c[axis] - RAIN_GRID_OFFSET) / RAIN_S + 0.5);
        int32_t o = static_cast<int32_t>(std::fmod(k, RAIN_GRID));
        if (o < 0) {
            o += RAIN_GRID;
        }
        rain->origin[axis] = o;
        start[axis] = (k - o) * RAIN_S;
    }
    GroundEvaluateRecord record{1, Rain_Task(rain)};
    const double offset = -rain->traceLength;
    for (int32_t j = 0; j < RAIN_GRID; j++) {
        const double y = start[1] + j * RAIN_S + (j < rain->origin[1] ? RAIN_WRAP : 0.0);
        for (int32_t i = 0; i < RAIN_GRID; i++) {
            const double x = start[0] + i * RAIN_S + (i < rain->origin[0] ? RAIN_WRAP : 0.0);
            const Vec3d point{x, y, camera->z + rain->heightOffset};
            TraceResult result{};
            if (rain->world != nullptr) {
                record.answer = 1;
                World_TraceVertical2(rain->world, &result, &point, 1, &offset, ObjMsg_GetGetNextZEvaluateEvent(),
                                     &record, RAIN_TRACE_MASK);
            } else {
                result.point = {x, y, point.z + offset};
            }
            for (int32_t dj = 0; dj <= RAIN_GRID; dj += RAIN_GRID) {
                for (int32_t di = 0; di <= RAIN_GRID; di += RAIN_GRID) {
                    RainGridPoint& p = rain->grid[j + dj][i + di];
                    p.x = x;
                    p.y = y;
                    p.ground = result.point.z;
                }
            }
        }
    }
}

/*
Rain_ClipCode: bit 5 always; behind the camera, bit 4 and the sides by the
sign of the view position; in front, the screen edges the point lies beyond
(0 left, 1 top, 2 right, 3 bottom).
*/
int32_t Rain_ClipCode(const Vec3d* point, float* depth) {
    const TransContext* view = TransContext_GetActive();
    const float* r = view->rotation;
    const double d[3] = {point->x - view->position.x, point->y - view->position.y, point->z - view->position.z};
    const float vx = static_cast<float>(r[0] * d[0] + r[1] * d[1] + r[2] * d[2]);
    const float vy = static_cast<float>(r[3] * d[0] + r[4] * d[1] + r[5] * d[2]);
    const float vz = static_cast<float>(r[6] * d[0] + r[7] * d[1] + r[8] * d[2]);
    *depth = vz;
    int32_t code = RAIN_CLIP_ALWAYS;
    if (vz <= 0.0f) {
        code |= RAIN_CLIP_BEHIND;
        code |= vx <= 0.0f ? 1 : 4;
        code |= vy <= 0.0f ? 2 : 8;
        return code;
    }
    const float sx = view->scaleX * vx / vz + view->centreX;
    const float sy = view->scaleY * vy / vz + view->centreY;
    const float halfWidth = std::fabs(view->scaleX * view->horizontalTangent);
    const float halfHeight = std::fabs(view->scaleY * view->verticalTangent);
    const float left = view->centreX - halfWidth, top = view->centreY - halfHeight;
    if (sx < left) {
        code |= 1;
    } else if (sx > view->centreX + halfWidth) {
        code |= 4;
    }
    if (sy < top) {
        code |= 2;
    } else if (sy > view->centreY + halfHeight) {
        code |= 8;
    }
    return code;
}

static void Rain_WriteQuad(RainVertex* out, const float* centre, float w, float h, uint32_t colour) {
    static const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
    static const int order[6] = {0, 1, 2, 1, 2, 3};
    for (int n = 0; n < 6; n++) {
        const float* c = corners[order[n]];
        out[n] = {centre[0] + c[0] * w, centre[1] + c[1] * h, centre[2], colour, c[2], c[3]};
    }
}

/*
Rain_FillVertices: every drop's quads into the quarter its tile bits
select, highest drop first and on backwards round the list, so that each
quarter's height list descends and a square draws a leading run of it. The
quads are turned to face the camera: their centres are taken into view
orientation and the corners laid along the view axes; the world transform
(the camera rows scaled to device units) turns them back.
*/
void Rain_FillVertices(Rain* rain, RainVertex* vertices) {
    const float* r = TransContext_GetActive()->rotation;
    const float scale = 81.92f * rain->intensity;
    const float w = rain->snow ? scale : 3.0f * scale;
    const float h = rain->snow ? scale : 10.0f * scale;
    const uint32_t colour = rain->snow ? 0xFFFFFFFFu : rain->packed;
    for (RainQuarter& q : rain->quarters) {
        q.count = 0;
    }
    int32_t first = 0;
    for (int32_t n = 1; n < rain->dropCount; n++) {
        // The last of equal heights (spawned together) leads, so the whole group comes first.
        if (rain->drops[n].height >= rain->drops[first].height) {
            first = n;
        }
    }
    const int32_t density = rain->density;
    for (int32_t step = 0; step < rain->dropCount; step++) {
        const RainDrop& drop = rain->drops[(first - step + rain->dropCount) % rain->dropCount];
        RainQuarter& quarter = rain->quarters[drop.tiles & 3];
        RainVertex* out = vertices + (drop.tiles & 3) * density * RAIN_MAX_DROPS * RAIN_QUAD_VERTICES +
                          quarter.count * density * RAIN_QUAD_VERTICES;
        for (int32_t k = 0; k < density; k++) {
            const float p[3] = {drop.x + rain_offsets[k].x, drop.y + rain_offsets[k].y,
                                drop.height + rain_offsets[k].z};
            const float v[3] = {r[0] * p[0] + r[1] * p[1] + r[2] * p[2], r[3] * p[0] + r[4] * p[1] + r[5] * p[2],
                                r[6] * p[0] + r[7] * p[1] + r[8] * p[2]};
            Rain_WriteQuad(out + k * RAIN_QUAD_VERTICES, v, w, h, colour);
        }
        quarter.heights[quarter.count++] = drop.height;
    }
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            rain->transform[row][column] = r[row * 3 + column] * TRANSCONTEXT_DEVICE_SCALE;
        }
        rain->transform[row][3] = 0.0f;
    }
    rain->transform[3][0] = rain->transform[3][1] = rain->transform[3][2] = 0.0f;
    rain->transform[3][3] = 1.0f;
}


/*
Rain_Queue: the vertex fill, then the clip codes and depths of the window's
columns, then one sorted item per square that is not wholly beyond one edge
of the view.
*/
static void Rain_Queue(Rain* rain, const Vec3d* camera) {
    void* data = nullptr;
    if (rain->vertexBuffer != nullptr &&
        Plat_GfxVertexBufferLock(rain->vertexBuffer, 0, 0, &data, D3DLOCK_DISCARD) == GFX_OK && data != nullptr) {
        Rain_FillVertices(rain, static_cast<RainVertex*>(data));
        Plat_GfxVertexBufferUnlock(rain->vertexBuffer);
    }
    const double base = std::floor((camera->z - RAIN_BANDS_HALF) / RAIN_BAND + 0.5) * RAIN_BAND;
    const int32_t oi = rain->origin[0], oj = rain->origin[1];
    for (int32_t j = oj; j < oj + RAIN_WINDOW; j++) {
        for (int32_t i = oi; i < oi + RAIN_WINDOW; i++) {
            RainGridPoint& p = rain->grid[j][i];
            const Vec3d bottom{p.x, p.y, base}, top{p.x, p.y, base + RAIN_BANDS_SPAN};
            float d0 = 0.0f, d1 = 0.0f;
            p.clip = Rain_ClipCode(&bottom, &d0) & Rain_ClipCode(&top, &d1);
            p.depth = (d0 + d1) * 0.5f;
        }
    }
    for (int32_t j = oj; j < oj + RAIN_WINDOW - 1; j++) {
        for (int32_t i = oi; i < oi + RAIN_WINDOW - 1; i++) {
            const RainGridPoint* q[4] = {&rain->grid[j][i], &rain->grid[j][i + 1], &rain->grid[j + 1][i],
                                         &rain->grid[j + 1][i + 1]};
            if ((q[0]->clip & q[1]->clip & q[2]->clip & q[3]->clip) != RAIN_CLIP_ALWAYS) {
                continue;
            }
            float depth = q[0]->depth;
            for (const RainGridPoint* p : q) {
                depth = p->depth > depth ? p->depth : depth;
            }
            auto* item = static_cast<RainSquareItem*>(SortRender_AddItem(Rain_DrawSquare, sizeof(RainSquareItem), depth));
            if (item != nullptr) {
                *item = {rain, i, j, base};
            }
        }
    }
}

static void Rain_PrintStatistics(const Rain* rain) {
    if (rain_console != -1 && (rain->drawCalls != 0 || rain->quads != 0) && DebugConsole_Push(rain_console)) {
        DebugConsole_Printf("Rain: %d draw calls, %d quads\n", rain->drawCalls, rain->quads);
        DebugConsole_Pop();
    }
}

/*
Rain_Enter: each frame, as an always-drawn object, and only under the
Direct3D render mode: with rain falling, the grid follows the camera and
the squares are queued. The statistics start again every frame.
*/
static void Rain_Enter(QTask* task, void*) {
    Rain* rain = Rain_Of(task);
    Rain_PrintStatistics(rain);
    rain->drawCalls = rain->quads = 0;
    if (RenderMode_GetCurrent() != Direct3D_GetModeIndex() || rain->intensity == 0.0f) {
        return;
    }
    const Vec3d camera = TransContext_GetActive()->position;
    Rain_BuildGrid(rain, &camera);
    Rain_Queue(rain, &camera);
}

// ---------------------------------------------------------------------------
// Drawing

static void Rain_RS(uint32_t state, uint32_t value) { Plat_GfxDeviceSetRenderState(Direct3D.device, state, value); }
static void Rain_TSS(uint32_t stage, uint32_t state, uint32_t value) {
    Plat_GfxDeviceSetTextureStageState(Direct3D.device, stage, state, value);
}

static void Rain_SetStates(const Rain* rain) {
    Rain_RS(D3DRS_ALPHABLENDENABLE, 1);
    Rain_RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Rain_RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Rain_RS(D3DRS_FOGENABLE, 0);
    Rain_RS(D3DRS_ZENABLE, static_cast<uint32_t>(Direct3D_GetDepthTestValue()));
    Rain_RS(D3DRS_ZFUNC, D3DCMP_LESS);
    Rain_RS(D3DRS_ZWRITEENABLE, 0);
    Rain_RS(D3DRS_ZBIAS, 0);
    Rain_RS(D3DRS_CULLMODE, D3DCULL_NONE);
    Rain_RS(D3DRS_SPECULARENABLE, 0);
    Rain_RS(D3DRS_LIGHTING, 0);
    Rain_RS(D3DRS_DITHERENABLE, 0);
    Rain_RS(D3DRS_ALPHATESTENABLE, 0);
    Rain_RS(D3DRS_CLIPPING, 1);
    PlatGfxTexture* texture =
        rain->texture != nullptr ? static_cast<PlatGfxTexture*>(rain->texture->bindTexture) : nullptr;
    if (texture != nullptr) {
        Rain_TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        Rain_TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        Rain_TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        Rain_TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        Rain_TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        Rain_TSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    } else {
        Rain_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        Rain_TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        Rain_TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        Rain_TSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }
    Rain_TSS(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    Rain_TSS(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    Rain_TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Rain_TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    Direct3D_SetTexture(0, texture);
    Direct3D_SetStreamSource(0, rain->vertexBuffer, sizeof(RainVertex));
    Direct3D_SetVertexShader(RAIN_FVF);
}

/*
Rain_DrawSquare: the square's quarter of the pattern in each of the three
bands from the top down; a band wholly under the square's highest ground
draws nothing, one wholly above it every drop, and one it cuts the drops
above the ground (a leading run of the descending height list).
*/
void Rain_DrawSquare(void* payload) {
    // The end of a run of squares: the states are set afresh by every square.
    if (payload == nullptr) {
        return;
    }
    const RainSquareItem* item = static_cast<const RainSquareItem*>(payload);
    Rain* rain = item->rain;
    if (!RainSwitch) {
        return;
    }
    const RainGridPoint* p = &rain->grid[item->j][item->i];
    double ground = p->ground;
    for (const RainGridPoint* q : {&rain->grid[item->j][item->i + 1], &rain->grid[item->j + 1][item->i],
                                   &rain->grid[item->j + 1][item->i + 1]}) {
        ground = q->ground > ground ? q->ground : ground;
    }
    const int32_t quarter = 2 * (static_cast<int32_t>(std::floor(p->y / RAIN_S)) & 1) +
                            (static_cast<int32_t>(std::floor(p->x / RAIN_S)) & 1);
    const bool device = Direct3D.device != nullptr && rain->vertexBuffer != nullptr;
    const Vec3d camera = TransContext_GetActive()->position;
    if (device) {
        Rain_SetStates(rain);
    }
    rain->transform[3][0] = static_cast<float>((p->x - camera.x) * TRANSCONTEXT_DEVICE_SCALE);
    rain->transform[3][1] = static_cast<float>((p->y - camera.y) * TRANSCONTEXT_DEVICE_SCALE);
    double top = item->base + RAIN_BANDS_SPAN;
    const RainQuarter& list = rain->quarters[quarter];
    for (int32_t band = 0; band < RAIN_BANDS; band++) {
        top -= RAIN_BAND;   // now the bottom of this band
        const double u = ground - top;
        if (u > RAIN_BAND) {
            continue;
        }
        int32_t drops = list.count;
        if (u >= 0.0) {
            drops = 0;
            while (drops < list.count && list.heights[drops] > u) {
                drops++;
            }
        }
        if (drops == 0) {
            continue;
        }
        rain->transform[3][2] = static_cast<float>((top - camera.z) * TRANSCONTEXT_DEVICE_SCALE);
        if (device) {
            GfxMatrix m;
            std::memcpy(&m, rain->transform, sizeof(m));
            Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_WORLD, &m);
            Direct3D_DrawPrimitive(D3DPT_TRIANGLELIST,
                                   static_cast<uint32_t>(quarter * rain->density * RAIN_MAX_DROPS * RAIN_QUAD_VERTICES),
                                   static_cast<uint32_t>(2 * drops * rain->density));
        }
        rain->drawCalls++;
        rain->quads += drops * rain->density;
    }
}

// ---------------------------------------------------------------------------
// Registration

void Rain_Register() {
    rain_random = {0xC8FB1A07u, 0x39EA7756u, 0x7FF13CCDu};
    for (Vec3& offset : rain_offsets) {
        offset.x = static_cast<float>((Random_Fraction(&rain_random) - 0.5) * 4096.0);
        offset.y = static_cast<float>((Random_Fraction(&rain_random) - 0.5) * 4096.0);
        offset.z = static_cast<float>((Random_Fraction(&rain_random) - 0.5) * 4096.0);
    }
    rain_type = TaskType_Create(0, int32_t(sizeof(Rain)), "Rain", DynCubeObj_GetTypeID());
    TaskType_SetHandler(rain_type, QTASK_EVENT_ENTER, Rain_Enter);
    // The rain is drawn through the always-drawn list, never filed in cubes.
    if (DynCubeObjRegister_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(rain_type, DynCubeObjRegister_Event, QTask_Nothing);
    }
    if (DynCubeObjRemove_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(rain_type, DynCubeObjRemove_Event, QTask_Nothing);
    }
    Direct3D_AddRestoreCallback(Rain_DeviceRestored);
    Direct3D_AddLostCallback(Rain_DeviceLost);
    rain_console = DebugConsole_Alloc("Rain", 100);
    rain_current = nullptr;
    RainSwitch = 1;
}

// The callbacks leave the shared table too, so that starting again does not fill it.
void Rain_Unregister() {
    if (rain_console != -1) {
        DebugConsole_DeAlloc(rain_console);
        rain_console = -1;
    }
    Direct3D_RemoveLostCallback(Rain_DeviceLost);
    Direct3D_RemoveRestoreCallback(Rain_DeviceRestored);
    rain_current = nullptr;
    TaskType_DeleteAndClear(&rain_type);
}

uint16_t Rain_GetTypeID() { return rain_type; }
