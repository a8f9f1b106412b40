// Graphics options: the detail levels with their built-in sets, the current
// options the option menus edit, the render devices with their display
// modes, the reset to defaults, the fitting of a profile's device and mode,
// the graphics lines of config.qsc, and Config_ApplyGraphicOptions, which
// hands the active profile's values to the renderer, the water, the forests
// and the terrain.
#pragma once

#include <cstdint>

#include "menus/config.h"

constexpr int GFXOPTIONS_LEVELS = 4;  // High, Medium, Low, Custom
constexpr int GFXOPTIONS_CUSTOM = 3;
constexpr int CONFIG_MAX_DEVICES = 5;
constexpr int CONFIG_DEVICE_NAME = 128;
constexpr int CONFIG_MAX_MODES = 256;

struct RenderDeviceMode {
    int32_t width, height, depth;
};
struct RenderDeviceInfo {
    char name[CONFIG_DEVICE_NAME];
    char description[CONFIG_DEVICE_NAME];
    RenderDeviceMode modes[CONFIG_MAX_MODES];
    int32_t modeCount;
};

// The built-in set of a level 0..2, or the default set for any other level.
const GfxOptionSet* GfxOptions_GetBuiltInSet(int level);
const GfxOptionSet* GfxOptions_GetDefaultSet();

// The module's current options.
int32_t GfxOptions_GetCurrentLevel();
GfxOptionSet* GfxOptions_GetCurrentSet();

void GfxOptions_Register();

// --- Render devices -------------------------------------------------------------------
// Builds the device list from the Direct3D render mode's enumeration.
void GfxOptions_EnumerateDevices();
// Makes the list on first use (the enumeration brings the window system up).
void GfxOptions_EnsureDevices();
void GfxOptions_ClearDevices();
// Appends a device (at most 5); its index, or -1 when the list is full.
int Config_AddRenderDevice(const char* name, const char* description);
// A mode of at least 640 x 480 x 16 is appended to every device of its name.
void Config_AddDisplayMode(int32_t width, int32_t height, int32_t depth, const char* deviceName);
int GfxOptions_GetDeviceCount();
const RenderDeviceInfo* GfxOptions_GetDevice(int index);

// --- Profiles ---------------------------------------------------------------------------
void Config_ResetGraphicOptions(PlayerProfile* profile);
// Fits every profile's device and mode to the devices (fatal without any).
void Config_ValidateDisplaySettings();
void Config_ApplyGraphicOptions();
// The packed mode depth << 26 | width << 13 | height of the device's mode
// nearest to the active profile's; 0 for an index outside the list.
int32_t Config_GraphicOptionsGetResolution(int device);
// The 14 graphics lines of a profile.
void GfxOptions_WriteProfileLines(FileHandle* file, const PlayerProfile* profile);
// clamp(1 - gamma, 0.1, 1.0), the device gamma's exponent.
float GfxOptions_GammaExponent(float gamma);
// The highest texture filtering mode the device supports (-1: none); the mode in force is kept.
int32_t GfxOptions_HighestFilterMode();

// --- Values other modules read ----------------------------------------------------------
// The terrain detail handed to the terrain by the last apply (0.5 before any).
float GfxOptions_GetTerrainDetailLevel();
void GfxOptions_SetTerrainDetailLevel(float value);
// The stencil-shadow switch of the current set (the shadow code reads it itself).
int32_t GfxOptions_IsStencilShadows();
void GfxOptions_SetStencilShadows(int32_t on);
// The bullet-hit-effects switch of the last apply (1 before any); the shot
// traces read it. Set sets it as an apply would.
int32_t GfxOptions_GetBulletHitEffects();
void GfxOptions_SetBulletHitEffectsSwitch(int32_t on);
// The model level-of-detail bias, 1 - model detail (0: no bias toward simpler levels).
extern float Options_ModelDetail;
// The renderer's software vertex processing switch, as the profile last set it.
int32_t GfxOptions_GetSoftwareVertexProcessing();
void GfxOptions_SetSoftwareVertexProcessing(int32_t on);
