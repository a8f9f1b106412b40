// The sky dome: geometry, colours, drawing and the device callbacks.
#include "environment/skydome.h"

#include <cmath>
#include <cstring>

#include "core/mathlib.h"
#include "core/mem.h"
#include "platform/gfx.h"
#include "render/direct3d.h"
#include "render/transcontext.h"

static const Vec3* skydome_sun;
static SkyDome* skydome_list;   // every live dome, newest first

// --- Geometry ------------------------------------------------------------------------------

static float SkyDome_Lerp(float x, float y, float t) { return x + (y - x) * t; }

uint32_t SkyDome_RingColour(const SkyDome* dome, float elevation, float f) {
    const float a = dome->angle;
    const float* q[4];
    float d;
    if (elevation >= a) {
        d = (elevation - a) / (MATH_PI_F / 2.0f - a);
        q[0] = dome->colours[0];
        q[1] = dome->colours[1];
        q[2] = dome->colours[2];
        q[3] = dome->colours[3];
    } else {
        d = elevation >= a / 2.0f ? elevation / (a / 2.0f) - 1.0f : 0.0f;
        q[0] = dome->colours[2];
        q[1] = dome->colours[3];
        q[2] = dome->colours[4];
        q[3] = dome->colours[5];
    }
    const float g = 1.0f - d;
    uint32_t packed = 0;
    for (int k = 0; k < 3; k++) {
        float v = SkyDome_Lerp(SkyDome_Lerp(q[0][k], q[1][k], f), SkyDome_Lerp(q[2][k], q[3][k], f), g);
        // Also turns a NaN (a degenerate angle) into black rather than an undefined conversion.
        v = v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
        packed = (packed << 8) | static_cast<uint32_t>(v * 255.0f);
    }
    return packed;
}

static uint32_t SkyDome_Pack(const float* c) {
    uint32_t packed = 0;
    for (int k = 0; k < 3; k++) {
        const float v = c[k] >= 0.0f ? (c[k] <= 1.0f ? c[k] : 1.0f) : 0.0f;
        packed = (packed << 8) | static_cast<uint32_t>(v * 255.0f);
    }
    return packed;
}

void SkyDome_BuildVertices(const SkyDome* dome, SkyDomeVertex* out) {
    out[0] = {0.0f, 0.0f, SKYDOME_RADIUS, SkyDome_Pack(dome->colours[0])};
    SkyDomeVertex* v = out + 1;
    float elevation = MATH_PI_F / 2.0f;
    for (int32_t ring = 0; ring < SKYDOME_RINGS; ring++) {
        elevation -= MATH_PI_F / 30.0f;
        if (ring == SKYDOME_RINGS - 1) {
            elevation = 0.0f;   // the horizon ring lies exactly at 0 despite rounding
        }
        const float ringRadius = std::cos(elevation) * SKYDOME_RADIUS;
        const float z = std::sin(elevation) * SKYDOME_RADIUS;
        for (int32_t i = 0; i < SKYDOME_RING_VERTICES; i++) {
            const float azimuth = static_cast<float>(i) * MATH_PI_F / 10.0f;
            const float s = static_cast<float>(i) * 0.1f;
            const float f = s < 1.0f ? 1.0f - s : s - 1.0f;
            *v++ = {std::cos(azimuth) * ringRadius, std::sin(azimuth) * ringRadius, z,
                    SkyDome_RingColour(dome, elevation, f)};
        }
    }
    // The skirt: the horizon ring again, dropped below it.
    for (int32_t i = 0; i < SKYDOME_RING_VERTICES; i++) {
        *v = v[-SKYDOME_RING_VERTICES];
        v->z = SKYDOME_SKIRT_Z;
        v++;
    }
    // The floor's centre, in the horizon's colour half way round.
    *v = {0.0f, 0.0f, SKYDOME_SKIRT_Z, SkyDome_RingColour(dome, 0.0f, 0.5f)};
}

void SkyDome_BuildIndices(uint16_t* out) {
    // The cap around the zenith: (0, previous, next).
    for (int32_t i = 0; i < SKYDOME_RING_VERTICES; i++) {
        *out++ = 0;
        *out++ = static_cast<uint16_t>(i == 0 ? SKYDOME_RING_VERTICES : i);
        *out++ = static_cast<uint16_t>(i + 1);
    }
    // A strip from each ring to the one below, down to the skirt.
    for (int32_t o = 1 + SKYDOME_RING_VERTICES; o < SKYDOME_FLOOR_VERTEX; o += SKYDOME_RING_VERTICES) {
        for (int32_t i = 0; i < SKYDOME_RING_VERTICES; i++) {
            const int32_t j = i == 0 ? SKYDOME_RING_VERTICES - 1 : i - 1;
            const uint16_t triangle[6] = {
                static_cast<uint16_t>(o + i - SKYDOME_RING_VERTICES), static_cast<uint16_t>(o + j - SKYDOME_RING_VERTICES),
                static_cast<uint16_t>(o + i),                         static_cast<uint16_t>(o + j - SKYDOME_RING_VERTICES),
                static_cast<uint16_t>(o + j),                         static_cast<uint16_t>(o + i)};
            std::memcpy(out, triangle, sizeof(triangle));
            out += 6;
        }
    }
    // The floor: (centre, next, previous) over the skirt, wound as the cap is seen from inside.
    const int32_t skirt = 1 + SKYDOME_RINGS * SKYDOME_RING_VERTICES;
    for (int32_t i = 0; i < SKYDOME_RING_VERTICES; i++) {
        *out++ = static_cast<uint16_t>(SKYDOME_FLOOR_VERTEX);
        *out++ = static_cast<uint16_t>(skirt + (i + 1) % SKYDOME_RING_VERTICES);
        *out++ = static_cast<uint16_t>(skirt + i);
    }
}

// --- Buffers -------------------------------------------------------------------------------

static void SkyDome_FillVertices(SkyDome* dome) {
    void* data = nullptr;
    if (dome->vertexBuffer == nullptr ||
        Plat_GfxVertexBufferLock(dome->vertexBuffer, 0, 0, &data, D3DLOCK_DISCARD) != GFX_OK || data == nullptr) {
        return;
    }
    SkyDome_BuildVertices(dome, static_cast<SkyDomeVertex*>(data));
    Plat_GfxVertexBufferUnlock(dome->vertexBuffer);
}

static void SkyDome_FillIndices(SkyDome* dome) {
    void* data = nullptr;
    if (dome->indexBuffer == nullptr ||
        Plat_GfxIndexBufferLock(dome->indexBuffer, 0, 0, &data, D3DLOCK_DISCARD) != GFX_OK || data == nullptr) {
        return;
    }
    SkyDome_BuildIndices(static_cast<uint16_t*>(data));
    Plat_GfxIndexBufferUnlock(dome->indexBuffer);
}

static void SkyDome_ReleaseBuffers(SkyDome* dome) {
    if (dome->vertexBuffer != nullptr) {
        Plat_GfxVertexBufferRelease(dome->vertexBuffer);
        dome->vertexBuffer = nullptr;
    }
    if (dome->indexBuffer != nullptr) {
        Plat_GfxIndexBufferRelease(dome->indexBuffer);
        dome->indexBuffer = nullptr;
    }
}

// Creates both buffers (a failure leaves that buffer absent and the dome
// undrawn) and fills them: indices, then vertices.
static void SkyDome_CreateBuffers(SkyDome* dome) {
    if (Direct3D.device == nullptr) {
        return;
    }
    SkyDome_ReleaseBuffers(dome);
    const uint32_t usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (Plat_GfxDeviceCreateVertexBuffer(Direct3D.device, SKYDOME_VERTICES * sizeof(SkyDomeVertex), usage,
                                         D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &dome->vertexBuffer) != GFX_OK) {
        dome->vertexBuffer = nullptr;
    }
    if (Plat_GfxDeviceCreateIndexBuffer(Direct3D.device, SKYDOME_INDICES * sizeof(uint16_t), usage, D3DFMT_INDEX16,
                                        D3DPOOL_DEFAULT, &dome->indexBuffer) != GFX_OK) {
        dome->indexBuffer = nullptr;
    }
    SkyDome_FillIndices(dome);
    SkyDome_FillVertices(dome);
}

static void SkyDome_ReleaseAll() {
    for (SkyDome* dome = skydome_list; dome != nullptr; dome = dome->next) {
        SkyDome_ReleaseBuffers(dome);
    }
}

static void SkyDome_RestoreAll() {
    for (SkyDome* dome = skydome_list; dome != nullptr; dome = dome->next) {
        SkyDome_CreateBuffers(dome);
    }
}

/*
SkyDome_CallbacksLinked: whether the domes' device callbacks are in the
device layer's lists. They are linked by the first dome and stay while the
layer runs (walking no dome when none is left): a removed callback keeps
its pool slot, so linking them again with every first dome of a level
would use up the layer's pool after some levels. The layer's start clears
its lists, and the next dome links them anew.
*/
static bool SkyDome_CallbacksLinked() {
    for (const Direct3DCallback* entry = Direct3D.restoreList; entry != nullptr; entry = entry->next) {
        if (entry->function == SkyDome_RestoreAll) {
            return true;
        }
    }
    return false;
}

// --- Interface -----------------------------------------------------------------------------

SkyDome* SkyDome_Create() {
    SkyDome* dome = static_cast<SkyDome*>(Mem_Alloc(alignof(SkyDome), sizeof(SkyDome)));
    std::memset(dome, 0, sizeof(*dome));
    // A clear day until the owner sets its colours: pale at the horizon, deep blue above.
    static const float start[6][3] = {{0.2f, 0.4f, 0.8f}, {0.2f, 0.4f, 0.8f}, {0.4f, 0.6f, 0.9f},
                                      {0.4f, 0.6f, 0.9f}, {0.7f, 0.8f, 0.9f}, {0.7f, 0.8f, 0.9f}};
    std::memcpy(dome->colours, start, sizeof(start));
    dome->angle = MATH_PI_F / 8.0f;
    if (!SkyDome_CallbacksLinked()) {
        // Buffers of the default pool go with a lost device and return with its reset.
        Direct3D_AddReleaseCallback(SkyDome_ReleaseAll);
        Direct3D_AddLostCallback(SkyDome_ReleaseAll);
        Direct3D_AddRestoreCallback(SkyDome_RestoreAll);
    }
    dome->next = skydome_list;
    skydome_list = dome;
    SkyDome_CreateBuffers(dome);
    return dome;
}

void SkyDome_Delete(SkyDome* dome) {
    if (dome == nullptr) {
        return;
    }
    for (SkyDome** link = &skydome_list; *link != nullptr; link = &(*link)->next) {
        if (*link == dome) {
            *link = dome->next;
            break;
        }
    }
    SkyDome_ReleaseBuffers(dome);
    Mem_Free(dome);
}

void SkyDome_SetColours(SkyDome* dome, const float* c5, const float* zenith, const float* c2, const float* c3,
                        const float* c4) {
    const float* sources[6] = {zenith, zenith, c2, c3, c4, c5};
    for (int i = 0; i < 6; i++) {
        std::memcpy(dome->colours[i], sources[i], sizeof(dome->colours[i]));
    }
    SkyDome_FillVertices(dome);
}

void SkyDome_SetAngle(SkyDome* dome, float radians) { dome->angle = radians; }

void SkyDome_SetSunDirection(const Vec3* direction) { skydome_sun = direction; }
const Vec3* SkyDome_GetSunDirection() { return skydome_sun; }

float SkyDome_TurnAngle(const Vec3* sun) {
    return sun != nullptr ? std::atan2(sun->x, sun->y) + MATH_PI_F / 2.0f : 0.0f;
}

static void SkyDome_RenderState(uint32_t state, uint32_t value) {
    Plat_GfxDeviceSetRenderState(Direct3D.device, state, value);
}

/*
SkyDome_Draw: the dome with depth test and writes off, so that everything
drawn after it lies in front; turned about the vertical axis toward the sun
and scaled to render units, with no translation so that it stays centred on
the viewer.
*/
void SkyDome_Draw(SkyDome* dome) {
    if (dome == nullptr || Direct3D.device == nullptr || dome->vertexBuffer == nullptr ||
        dome->indexBuffer == nullptr) {
        return;
    }
    Direct3D_ResetStateCache();
    SkyDome_RenderState(D3DRS_ALPHABLENDENABLE, 0);
    SkyDome_RenderState(D3DRS_FOGENABLE, 0);
    SkyDome_RenderState(D3DRS_ZENABLE, 0);
    SkyDome_RenderState(D3DRS_ZWRITEENABLE, 0);
    SkyDome_RenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    SkyDome_RenderState(D3DRS_SPECULARENABLE, 0);
    SkyDome_RenderState(D3DRS_LIGHTING, 0);
    SkyDome_RenderState(D3DRS_DITHERENABLE, 1);
    SkyDome_RenderState(D3DRS_ALPHATESTENABLE, 0);
    SkyDome_RenderState(D3DRS_CLIPPING, 1);
    Plat_GfxDeviceSetTextureStageState(Direct3D.device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    Plat_GfxDeviceSetTextureStageState(Direct3D.device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    Plat_GfxDeviceSetTextureStageState(Direct3D.device, 0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    Plat_GfxDeviceSetTextureStageState(Direct3D.device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Plat_GfxDeviceSetTextureStageState(Direct3D.device, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    Matrix33 turn;
    Matrix_SetRotationZ(&turn, SkyDome_TurnAngle(skydome_sun));
    for (float& value : turn.m) {
        value *= TRANSCONTEXT_DEVICE_SCALE;
    }
    Direct3DMatrix world;
    Direct3D_MakeMatrix(&world, &turn, nullptr);
    GfxMatrix m;
    std::memcpy(&m, &world, sizeof(m));
    Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_WORLD, &m);

    Direct3D_SetStreamSource(0, dome->vertexBuffer, sizeof(SkyDomeVertex));
    Direct3D_SetIndices(dome->indexBuffer, 0);
    Direct3D_SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, SKYDOME_VERTICES, 0, SKYDOME_TRIANGLES);
}
