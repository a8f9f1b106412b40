// Lights: the three directional light records with the ambient colour,
// announced to the current render mode, and the per-frame lists of point and
// spot lights that draw records refer to by code.
#pragma once

#include <cstdint>

// A directional light record (pool of three; the position in the pool is the light index).
struct Lightsource {
    float direction[3];  // towards the light
    float colour[3];     // red, green, blue, 0..1
    float third[3];      // filled by the caller, not read here
    uint8_t type;        // filled by the caller, not read here
    uint8_t flag;
};

constexpr int32_t LIGHT_RECORDS = 3;
constexpr int32_t LIGHTSOURCE_DIRECTIONAL = 0x30000;
constexpr int32_t LIGHTSOURCE_AMBIENT = 0x40000;

// The argument of AddLightsource and RemoveLightsource.
struct LightsourceArgs {
    int32_t kind;   // LIGHTSOURCE_DIRECTIONAL or LIGHTSOURCE_AMBIENT
    void* data;     // the Lightsource, or three floats red, green, blue
    int32_t index;  // the record's light index; 0 for the ambient colour
};

// Frame lists.
constexpr int32_t LIGHT_MAX_POINTS = 10;
constexpr int32_t LIGHT_MAX_SPOTS = 10;
constexpr int32_t LIGHT_MAX_ACTIVE = 23;
constexpr int32_t LIGHT_FRAME_CODES = 2300;
constexpr int32_t LIGHT_CODE_POINT = 0x10000;
constexpr int32_t LIGHT_CODE_SPOT = 0x20000;

struct PointLightEntry {
    double position[3];
    float colour[3];
    float radius;
};

struct SpotLightEntry {
    double position[3];
    float colour[3];
    float radius;
    float direction[3];
    float cosHalfAngle;
};

void Light_Init();
// Gives the two method ids back (the records and device lights stay).
void Light_FreeMethods();
Lightsource* Light_Add(const float* direction, const float* colour, const float* third, uint8_t type, uint8_t flag);
void Light_Update(Lightsource* light);
void Light_SetAmbient(const float* colour);
void Light_Remove(Lightsource* light);
int32_t Light_GetIndex(const Lightsource* light);
int32_t Light_GetAddMethod();
int32_t Light_GetRemoveMethod();

void Light_ResetFrame();
void Light_AddPoint(const double* position, const float* colour, float radius);
void Light_AddSpot(const double* position, const float* colour, float radius, const float* direction, float coneAngle);
void Light_PopEntry();
// Copies the active codes into the frame buffer; the copy and its count
// (0 once the frame's buffer is full).
const int32_t* Light_TakeEntries(int32_t* outCount);

// The frame lists, for renderers that light per light and for tests.
const PointLightEntry* Light_GetPoint(int32_t slot);
const SpotLightEntry* Light_GetSpot(int32_t slot);
int32_t Light_GetPointCount();
int32_t Light_GetSpotCount();
int32_t Light_GetDepth();
int32_t Light_GetActiveCount();
const int32_t* Light_GetActiveCodes();

// The Direct3D mode's handlers: a directional record becomes device light
// `index`, the ambient colour the device's AMBIENT state.
int D3DMesh_AddLightsource(void* args);
int D3DMesh_RemoveLightsource(void* args);
