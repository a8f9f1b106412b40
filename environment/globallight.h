// The global light: a level's ambient light, fog, sky and water colours
// over the time of day. Its GlobalLightKeyframe children give the values at
// given times; the light blends between the nearest two for the camera's
// time and, once per viewport and frame, publishes the result to the
// renderers (Environment_Light, Environment_Fog, GlobalLight_Colour) and
// hands the time on to the flat skies. The most recently created global
// light is the current one.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct CubeWorld;
struct FirstPersonView;

// Category 0 is the terrain, 1 to 4 the object categories.
constexpr int32_t GLOBALLIGHT_CATEGORIES = 5;
// Keyframe fog densities are scaled by this when they are published.
constexpr float GLOBALLIGHT_FOG_SCALE = 0.0005f;
// Each keyframe category may follow another; chains settle in this many passes.
constexpr int32_t GLOBALLIGHT_LINK_PASSES = 5;

// One category's light: ambient colour, fog colour, fog density and a colour
// scale (a 3 x 3 matrix by rows, identity by default).
struct GlobalLightCategory {
    float ambient[3];
    float fogColour[3];
    float fogDensity;
    float colourScale[9];
};

struct GlobalLight {
    QTask task;
    CubeWorld* world;
    float skyColour[3];
    float waterAmbient[3];
    float waterColour[3];
    float radiosityIntensity;   // "Radiosity intensity " (the name ends with a blank)
    float radiosityGamma;
    float radiosityFadeout;
    float radiositySoftness;    // "Radiosity dirlight softness", 0.02 .. 0.3
    GlobalLightCategory categories[GLOBALLIGHT_CATEGORIES];
    float minTime, maxTime;     // of the keyframe children
    float currentTime;          // the time the current values belong to
    float filterAmbient[3];     // Texture filter ambient colour
    float filterScale[3];       // Texture filter scale
    float filterGamma;          // Texture filter gamma
    uint8_t terrainShadows;     // Radiosity terrain shadows
    uint8_t resetFilter;        // push button
    uint8_t updateTextures;     // push button
};

struct GlobalLightKeyframeCategory {
    GlobalLightCategory light;
    int32_t link;               // -1: own values; L >= 0: follows category L
};

struct GlobalLightKeyframe {
    QTask task;
    float skyColour[3];
    float waterAmbient[3];
    float waterColour[3];
    float time;
    float previousTime;
    GlobalLightKeyframeCategory categories[GLOBALLIGHT_CATEGORIES];
    uint8_t linkAllSliders;
};

// --- What the global light publishes each frame -------------------------------------
// A category's light as the renderers read it; the fog density is already
// scaled by GLOBALLIGHT_FOG_SCALE.
struct EnvironmentCategoryLight {
    float ambient[3];
    float fogColour[3];
    float fogDensity;
};
struct EnvironmentLight {
    EnvironmentCategoryLight terrain;                               // the terrain's lighting
    EnvironmentCategoryLight categories[GLOBALLIGHT_CATEGORIES];    // per category (0 = terrain)
    const float* colourScales[GLOBALLIGHT_CATEGORIES];              // nine floats each; NULL: none
    float skyColour[3];
    int32_t published;                                              // 1 once a global light published
};
extern EnvironmentLight Environment_Light;

// The level's fog as the object renderers read it: colour (0..1), density of
// the exponential fog (per world unit) and the fog switch; the global light
// sets it from the terrain category each frame, the flat sky sets the colour
// (and colourBytes) when it is edited. No fog until a level sets it.
struct FogSettings {
    float colour[3];
    float density;
    int32_t enabled;
    uint8_t colourBytes[3];
};
extern FogSettings Environment_Fog;
// The global light colour (three floats, not clamped) that flat-coloured
// polygon lists draw with: the terrain's ambient colour. Black until a level
// sets it.
extern float GlobalLight_Colour[3];

// --- Registration and operations --------------------------------------------------------
void GlobalLight_Register();
void GlobalLight_Unregister();
uint16_t GlobalLight_GetTypeID();
uint16_t GlobalLightKeyframe_GetTypeID();
// Recomputes the light's values for its current time.
void GlobalLight_Evaluate(GlobalLight* light);
// Stores the time in the current global light and evaluates it when it differs.
void GlobalLight_SetTime(float time);
GlobalLight* GlobalLight_GetCurrent();
// The per-viewport routine: takes the camera's time of day, evaluates,
// hands the time to the flat skies and publishes.
void GlobalLight_ViewportRoutine(FirstPersonView* camera);
