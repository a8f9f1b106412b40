// Lights: directional records and the ambient colour announced through the
// render mode's AddLightsource and RemoveLightsource methods, the Direct3D
// handlers of both, and the frame lists of point and spot lights.
#include "render/light.h"

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/pc_error.h"
#include "platform/gfx.h"
#include "render/direct3d.h"
#include "render/rendermode.h"

static Lightsource light_records[LIGHT_RECORDS];
static Lightsource* light_nextFree[LIGHT_RECORDS];  // the free-list link of each free record
static Lightsource* light_freeHead;
static bool light_isFree[LIGHT_RECORDS];  // on the free list: a second Light_Remove must not link it again
static int32_t light_addMethod = -1;
static int32_t light_removeMethod = -1;

static PointLightEntry light_points[LIGHT_MAX_POINTS];
static SpotLightEntry light_spots[LIGHT_MAX_SPOTS];
static int32_t light_pointCount;
static int32_t light_spotCount;
static int32_t light_active[LIGHT_MAX_ACTIVE];
static int32_t light_activeCount;
static int32_t light_depth;
static int32_t light_frameCodes[LIGHT_FRAME_CODES];
static int32_t light_frameFill;

int32_t Light_GetAddMethod() { return light_addMethod; }
int32_t Light_GetRemoveMethod() { return light_removeMethod; }
int32_t Light_GetIndex(const Lightsource* light) { return static_cast<int32_t>(light - light_records); }

/*
Light_Init: the three records free in the order 0, 1, 2 and the two
methods (the Direct3D object renderer installs the Direct3D mode's handlers).
*/
void Light_Init() {
    for (int32_t i = 0; i < LIGHT_RECORDS; i++) {
        light_nextFree[i] = i + 1 < LIGHT_RECORDS ? &light_records[i + 1] : nullptr;
        light_isFree[i] = true;
    }
    light_freeHead = &light_records[0];
    light_addMethod = RenderMode_CreateMethod("AddLightsource");
    light_removeMethod = RenderMode_CreateMethod("RemoveLightsource");
    Light_ResetFrame();
    light_activeCount = 0;
    light_depth = 0;
}

void Light_FreeMethods() {
    RenderMode_FreeMethod(light_addMethod);
    RenderMode_FreeMethod(light_removeMethod);
    light_addMethod = light_removeMethod = -1;
}

static void Light_Announce(int32_t method, int32_t kind, void* data, int32_t index) {
    LightsourceArgs args{kind, data, index};
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), method, &args);
}

/*
Light_Add: the first free record, filled and announced; NULL when all three
are in use or the program runs without graphics.
*/
Lightsource* Light_Add(const float* direction, const float* colour, const float* third, uint8_t type, uint8_t flag) {
    if (!App_IsGraphicsEnabled() || light_freeHead == nullptr) {
        return nullptr;
    }
    Lightsource* light = light_freeHead;
    light_freeHead = light_nextFree[Light_GetIndex(light)];
    light_isFree[Light_GetIndex(light)] = false;
    std::memcpy(light->direction, direction, sizeof(light->direction));
    std::memcpy(light->colour, colour, sizeof(light->colour));
    std::memcpy(light->third, third, sizeof(light->third));
    light->type = type;
    light->flag = flag;
    Light_Announce(light_addMethod, LIGHTSOURCE_DIRECTIONAL, light, Light_GetIndex(light));
    return light;
}

void Light_Update(Lightsource* light) {
    if (App_IsGraphicsEnabled() && light != nullptr) {
        Light_Announce(light_addMethod, LIGHTSOURCE_DIRECTIONAL, light, Light_GetIndex(light));
    }
}

void Light_SetAmbient(const float* colour) {
    if (App_IsGraphicsEnabled()) {
        Light_Announce(light_addMethod, LIGHTSOURCE_AMBIENT, const_cast<float*>(colour), 0);
    }
}

/*
Light_Remove: the device light off and the record back at the head of the
free list. A record that is free already (removed twice) or not one of the
pool's is left alone: linking a free record again would hand it out twice.
*/
void Light_Remove(Lightsource* light) {
    if (!App_IsGraphicsEnabled() || light == nullptr) {
        return;
    }
    const int32_t index = Light_GetIndex(light);
    if (index < 0 || index >= LIGHT_RECORDS || light_isFree[index]) {
        return;
    }
    Light_Announce(light_removeMethod, LIGHTSOURCE_DIRECTIONAL, light, index);
    light_nextFree[index] = light_freeHead;
    light_freeHead = light;
    light_isFree[index] = true;
}

// ---------------------------------------------------------------------------
// Direct3D handlers

/*
Light_AmbientChannel: one ambient channel times 255, truncated, held to
0..255: a colour raised above 1.0 (humans brighten the ambient around
their draw) must saturate its channel, not carry into the next one.
*/
static uint32_t Light_AmbientChannel(float value) {
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) {
        return 0;  // negative, or not a number
    }
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(static_cast<int32_t>(scaled));
}

/*
D3DMesh_AddLightsource: a directional record becomes device light `index`:
directional, the record's colour as diffuse (alpha 0), travelling along the
negated record direction, and enabled. The ambient colour becomes the
AMBIENT state (R << 16) | (G << 8) | B, each channel times 255 truncated
and held to a byte. Before the display has a device there is nothing to set.
*/
int D3DMesh_AddLightsource(void* argument) {
    const LightsourceArgs* args = static_cast<const LightsourceArgs*>(argument);
    if (args->kind == LIGHTSOURCE_DIRECTIONAL) {
        const Lightsource* record = static_cast<const Lightsource*>(args->data);
        GfxLight light{};
        light.type = D3DLIGHT_DIRECTIONAL;
        light.diffuse = GfxColourValue{record->colour[0], record->colour[1], record->colour[2], 0.0f};
        for (int i = 0; i < 3; i++) {
            light.direction[i] = -record->direction[i];
        }
        if (Direct3D.device != nullptr) {
            const uint32_t index = static_cast<uint32_t>(args->index);
            Plat_GfxDeviceSetLight(Direct3D.device, index, &light);
            Plat_GfxDeviceLightEnable(Direct3D.device, index, 1);
        }
        return 1;
    }
    if (args->kind == LIGHTSOURCE_AMBIENT) {
        const float* colour = static_cast<const float*>(args->data);
        const uint32_t r = Light_AmbientChannel(colour[0]);
        const uint32_t g = Light_AmbientChannel(colour[1]);
        const uint32_t b = Light_AmbientChannel(colour[2]);
        if (Direct3D.device != nullptr) {
            Plat_GfxDeviceSetRenderState(Direct3D.device, D3DRS_AMBIENT, (r << 16) | (g << 8) | b);
        }
        return 1;
    }
    PC_Fatal("Lightsource type not supported");
}

int D3DMesh_RemoveLightsource(void* argument) {
    const LightsourceArgs* args = static_cast<const LightsourceArgs*>(argument);
    if (Direct3D.device != nullptr) {
        Plat_GfxDeviceLightEnable(Direct3D.device, static_cast<uint32_t>(args->index), 0);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Frame lists

void Light_ResetFrame() {
    light_frameFill = 0;
    light_pointCount = 0;
    light_spotCount = 0;
}

/*
Light_TakeSlot: every entry counts in the depth; it is listed (its code
pushed, the slot returned) only while a slot of its kind is free and the
depth stays within the 23 codes of the stack; else -1.
*/
static int32_t Light_TakeSlot(int32_t* count, int32_t limit, int32_t code) {
    light_depth++;
    if (*count >= limit || light_depth > LIGHT_MAX_ACTIVE) {
        return -1;
    }
    int32_t slot = (*count)++;
    light_active[light_activeCount++] = code + slot;
    return slot;
}

void Light_AddPoint(const double* position, const float* colour, float radius) {
    int32_t slot = Light_TakeSlot(&light_pointCount, LIGHT_MAX_POINTS, LIGHT_CODE_POINT);
    if (slot >= 0) {
        PointLightEntry* entry = &light_points[slot];
        std::memcpy(entry->position, position, sizeof(entry->position));
        std::memcpy(entry->colour, colour, sizeof(entry->colour));
        entry->radius = radius;
    }
}

void Light_AddSpot(const double* position, const float* colour, float radius, const float* direction, float coneAngle) {
    int32_t slot = Light_TakeSlot(&light_spotCount, LIGHT_MAX_SPOTS, LIGHT_CODE_SPOT);
    if (slot >= 0) {
        SpotLightEntry* entry = &light_spots[slot];
        std::memcpy(entry->position, position, sizeof(entry->position));
        std::memcpy(entry->colour, colour, sizeof(entry->colour));
        entry->radius = radius;
        std::memcpy(entry->direction, direction, sizeof(entry->direction));
        entry->cosHalfAngle = std::cos(coneAngle * 0.5f);
    }
}

/*
Light_PopEntry: a code leaves the stack only when the depth equals the
stack's count, so a refused entry takes no code with it when withdrawn.
*/
void Light_PopEntry() {
    if (light_depth == light_activeCount && light_activeCount > 0) {
        light_activeCount--;
    }
    if (light_depth > 0) {
        light_depth--;
    }
}

/*
Light_TakeEntries: the active codes copied to the frame buffer. Once the
frame's 2300 codes are used, a draw gets a count of 0 (no lights) rather
than codes written past the buffer.
*/
const int32_t* Light_TakeEntries(int32_t* outCount) {
    int32_t count = light_activeCount;
    int32_t* start = &light_frameCodes[light_frameFill];
    if (light_frameFill + count > LIGHT_FRAME_CODES) {
        *outCount = 0;
        return light_frameCodes;
    }
    std::memcpy(start, light_active, sizeof(int32_t) * static_cast<size_t>(count));
    light_frameFill += count;
    *outCount = count;
    return start;
}

const PointLightEntry* Light_GetPoint(int32_t slot) {
    return slot >= 0 && slot < light_pointCount ? &light_points[slot] : nullptr;
}
const SpotLightEntry* Light_GetSpot(int32_t slot) { return slot >= 0 && slot < light_spotCount ? &light_spots[slot] : nullptr; }
int32_t Light_GetPointCount() { return light_pointCount; }
int32_t Light_GetSpotCount() { return light_spotCount; }
int32_t Light_GetDepth() { return light_depth; }
int32_t Light_GetActiveCount() { return light_activeCount; }
const int32_t* Light_GetActiveCodes() { return light_active; }
