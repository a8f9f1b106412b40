// Graphics options: detail levels and sets, the current options and their
// script functions, the render device list, the reset, the display fitting,
// the graphics lines of config.qsc and the apply to the renderer.
#include "menus/gfxoptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/file.h"
#include "core/pc_error.h"
#include "environment/forestrender.h"
#include "environment/waterrender.h"
#include "menus/language.h"
#include "render/d3dmesh.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/lensflare.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "script/script_symbols.h"
#include "world/modelobj.h"

// Keeps three copies of the graphics choices apart: the current level and set that scripts edit,
// the values stored in each player profile, and the live settings of the renderer. Scripts change
// the current pair and copy it to the active or last profile; Config_ApplyGraphicOptions goes the
// other way, from the active profile to the current pair and on to the renderer.
// GfxOptions_WriteProfileLines writes a profile as calls to the same script functions, so running
// them rebuilds it. The device list is filled on first use, and Config_ValidateDisplaySettings
// fits each profile's device and mode to it.
float Options_ModelDetail = 0.0f;

namespace {

// Fields: texture detail, model detail, stencil shadows, texture
// compression, high-quality forests, wind on forests, lens flares,
// bullet-hit effects, water quality, terrain detail.
constexpr GfxOptionSet GFXOPTIONS_BUILTIN[3] = {
    {0, 1.0f, 1, 0, 1, 1, 1, 1, 1, 0.75f},   // High
    {1, 1.0f, 1, 1, 1, 1, 0, 1, 1, 0.5f},    // Medium
    {2, 0.75f, 0, 1, 0, 0, 0, 0, 0, 0.25f},  // Low
};
// Equal to the High set but for terrain detail, 0.5 against 0.75; it also answers for a level
// outside 0 to 2.
constexpr GfxOptionSet GFXOPTIONS_DEFAULT = {0, 1.0f, 1, 0, 1, 1, 1, 1, 1, 0.5f};

// Until the options register, the switches other modules read stay off
// (stencil shadows) or neutral; registration sets level 0 and the High set.
int32_t gfxoptions_level = 0;
GfxOptionSet gfxoptions_current = {0, 1.0f, 0, 0, 0, 0, 1, 1, 0, 0.5f};
// This and the bullet-hit switch below are kept apart from the current set: a script edit of the
// set reaches them only through Config_ApplyGraphicOptions.
float gfxoptions_terrainDetail = 0.5f;
int32_t gfxoptions_bulletHits = 1;
int32_t gfxoptions_softwareVP = 0;

RenderDeviceInfo gfxoptions_devices[CONFIG_MAX_DEVICES];
int32_t gfxoptions_deviceCount = 0;
// Set once the list is made (by the enumeration or by devices given directly).
bool gfxoptions_devicesMade = false;

// The position in each of these name tables is the stored number. Registration publishes the names
// with those numbers and GfxOptions_WriteProfileLines picks names by them, so reordering a table
// changes the name a stored number is written as.
const char* const GFXOPTIONS_DETAIL_NAMES[4] = {"GFXOPTIONS_DETAIL_HIGH", "GFXOPTIONS_DETAIL_MEDIUM",
                                                "GFXOPTIONS_DETAIL_LOW", "GFXOPTIONS_DETAIL_CUSTOM"};
const char* const GFXOPTIONS_TEXTURE_NAMES[3] = {"GFXOPTIONS_TEXTUREDETAIL_HIGH", "GFXOPTIONS_TEXTUREDETAIL_LOW",
                                                 "GFXOPTIONS_TEXTUREDETAIL_ULTRALOW"};
const char* const GFXOPTIONS_WATER_NAMES[3] = {"WATERRENDER_QUALITY_NORMAL", "WATERRENDER_QUALITY_HIGH",
                                               "WATERRENDER_QUALITY_HIGHEST"};
// Index n means 2 * n samples, so X6 is stored as 3.
const char* const GFXOPTIONS_AA_NAMES[4] = {"GFXOPTIONS_ANTIALIASING_DISABLED", "GFXOPTIONS_ANTIALIASING_X2",
                                            "GFXOPTIONS_ANTIALIASING_X4", "GFXOPTIONS_ANTIALIASING_X6"};
const char* const GFXOPTIONS_FILTER_NAMES[3] = {"DIRECT3DRENDER_FILTERINGTYPE_BILINEAR",
                                                "DIRECT3DRENDER_FILTERINGTYPE_TRILINEAR",
                                                "DIRECT3DRENDER_FILTERINGTYPE_ANISOTROPIC"};

const char* GfxOptions_Bool(int32_t value) { return value != 0 ? "TRUE" : "FALSE"; }

// The set a level selects: the profile's own set for Custom, else the built-in one.
GfxOptionSet GfxOptions_SetOfLevel(int level, const PlayerProfile* profile) {
    // Custom without a profile falls through to GfxOptions_GetBuiltInSet, which gives the default
    // set for it.
    if (level == GFXOPTIONS_CUSTOM && profile != nullptr) {
        return profile->gfx;
    }
    return *GfxOptions_GetBuiltInSet(level);
}

// The profile at the end of the list is the one the config lines address; a count outside 1 to
// CONFIG_MAX_PROFILES gives null instead of an index outside the array.
PlayerProfile* GfxOptions_LastProfile() {
    GameOptions* options = Config_GetOptions();
    if (options->profileCount <= 0 || options->profileCount > CONFIG_MAX_PROFILES) {
        return nullptr;
    }
    return &options->profiles[options->profileCount - 1];
}

// --- Script functions -------------------------------------------------------------------------

ScriptValue* GfxOptions_Result(ScriptValue* result) { return Script_SetIntValue(result, 1); }

// A call without an argument counts as 0, so a detail setter called bare selects level High.
int32_t GfxOptions_IntArg(ScriptCallContext* ctx) { return Script_GetArgCount(ctx) >= 1 ? Script_GetIntArg(0, ctx) : 0; }
float GfxOptions_RealArg(ScriptCallContext* ctx) {
    return Script_GetArgCount(ctx) >= 1 ? static_cast<float>(Script_GetRealArg(0, ctx)) : 0.0f;
}

ScriptValue* GfxOptions_NativeIsCustomDetail(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(r, gfxoptions_level == GFXOPTIONS_CUSTOM ? 1 : 0);
}
// Stores the current pair in the profile and does not touch the renderer; with no active profile
// nothing is stored and the script still gets 1.
ScriptValue* GfxOptions_NativeApplyCurrent(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    if (PlayerProfile* profile = Config_GetActivePlayerProfile()) {
        profile->detailLevel = gfxoptions_level;
        profile->gfx = gfxoptions_current;
    }
    return GfxOptions_Result(r);
}
ScriptValue* GfxOptions_NativeApplyCurrentToLast(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    if (PlayerProfile* profile = GfxOptions_LastProfile()) {
        profile->detailLevel = gfxoptions_level;
        profile->gfx = gfxoptions_current;
    }
    return GfxOptions_Result(r);
}
// Only Custom brings in the profile's own set; for High, Medium or Low the built-in set is loaded,
// whatever the profile holds in its fields.
ScriptValue* GfxOptions_NativeGetFromActive(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    if (const PlayerProfile* profile = Config_GetActivePlayerProfile()) {
        gfxoptions_level = std::clamp(profile->detailLevel, 0, GFXOPTIONS_CUSTOM);
        gfxoptions_current = GfxOptions_SetOfLevel(gfxoptions_level, profile);
    }
    return GfxOptions_Result(r);
}

// The switches of the current set: field offset in the context word.
ScriptValue* GfxOptions_NativeIsSwitch(ScriptValue* r, uintptr_t field, ScriptCallContext*) {
    // The context word is a byte offset into the set, and exactly four bytes are copied, so every
    // field named in the switch table must be an int32_t.
    int32_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(&gfxoptions_current) + field, sizeof(value));
    return Script_SetIntValue(r, value);
}
ScriptValue* GfxOptions_NativeSetSwitch(ScriptValue* r, uintptr_t field, ScriptCallContext* ctx) {
    int32_t value = GfxOptions_IntArg(ctx) != 0 ? 1 : 0;
    std::memcpy(reinterpret_cast<char*>(&gfxoptions_current) + field, &value, sizeof(value));
    return GfxOptions_Result(r);
}

// Loads the level's whole set, so switches edited one by one before this call are lost; for Custom
// the set comes from the active profile.
ScriptValue* GfxOptions_NativeSetDetailFromScript(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    gfxoptions_level = std::clamp(GfxOptions_IntArg(ctx), 0, GFXOPTIONS_CUSTOM);
    gfxoptions_current = GfxOptions_SetOfLevel(gfxoptions_level, Config_GetActivePlayerProfile());
    return GfxOptions_Result(r);
}
// Changes the level alone and leaves the set, because the config lines that follow give each field
// themselves.
ScriptValue* GfxOptions_NativeSetDetailFromConfig(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    gfxoptions_level = std::clamp(GfxOptions_IntArg(ctx), 0, GFXOPTIONS_CUSTOM);
    return GfxOptions_Result(r);
}
ScriptValue* GfxOptions_NativeGetDetail(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(r, gfxoptions_level);
}
ScriptValue* GfxOptions_NativeSetTextureDetail(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    // Stored as given; the range is held later, where the value is applied or written.
    gfxoptions_current.textureDetail = GfxOptions_IntArg(ctx);
    return GfxOptions_Result(r);
}
ScriptValue* GfxOptions_NativeGetTextureDetail(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(r, gfxoptions_current.textureDetail);
}
// The bias is the other end of model detail: a bias of 0.25 stores a detail of 0.75, and
// Config_ApplyGraphicOptions turns it back into 0.25.
ScriptValue* GfxOptions_NativeSetLODBias(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    gfxoptions_current.modelDetail = 1.0f - GfxOptions_RealArg(ctx);
    return GfxOptions_Result(r);
}
ScriptValue* GfxOptions_NativeSetModelDetail(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    gfxoptions_current.modelDetail = GfxOptions_RealArg(ctx);
    return GfxOptions_Result(r);
}
ScriptValue* GfxOptions_NativeGetModelDetail(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    // The setters store without a limit, so the value is held on reading: a bias of 1.5 stores
    // -0.5 and reads as 0.
    return Script_SetRealValue(r, std::clamp(gfxoptions_current.modelDetail, 0.0f, 1.0f));
}
ScriptValue* GfxOptions_NativeSetWater(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    gfxoptions_current.waterQuality = GfxOptions_IntArg(ctx);
    return GfxOptions_Result(r);
}
ScriptValue* GfxOptions_NativeGetWater(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(r, gfxoptions_current.waterQuality);
}
ScriptValue* GfxOptions_NativeGetTerrain(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    return Script_SetRealValue(r, gfxoptions_current.terrainDetail);
}
ScriptValue* GfxOptions_NativeSetTerrain(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    gfxoptions_current.terrainDetail = std::clamp(GfxOptions_RealArg(ctx), 0.0f, 1.0f);
    return GfxOptions_Result(r);
}
// Antialiasing and filtering live in the profile, outside the set, so they are read from it
// directly and give 0 when no profile is active.
ScriptValue* GfxOptions_NativeGetAA(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    return Script_SetIntValue(r, profile != nullptr ? profile->antialiasing : 0);
}
// Writes straight to the profile, so no apply-current call is needed to store it. The context word
// picks the profile: 1 for the config variant, which addresses the last one, 0 for the active one.
ScriptValue* GfxOptions_NativeSetAA(ScriptValue* r, uintptr_t last, ScriptCallContext* ctx) {
    PlayerProfile* profile = last ? GfxOptions_LastProfile() : Config_GetActivePlayerProfile();
    if (profile != nullptr) {
        profile->antialiasing = GfxOptions_IntArg(ctx);
    }
    return GfxOptions_Result(r);
}
ScriptValue* GfxOptions_NativeGetFilter(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    return Script_SetIntValue(r, profile != nullptr ? profile->filtering : 0);
}
ScriptValue* GfxOptions_NativeSetFilter(ScriptValue* r, uintptr_t last, ScriptCallContext* ctx) {
    PlayerProfile* profile = last ? GfxOptions_LastProfile() : Config_GetActivePlayerProfile();
    if (profile != nullptr) {
        profile->filtering = GfxOptions_IntArg(ctx);
    }
    return GfxOptions_Result(r);
}

// One row makes a pair of script functions that share two generic handlers; the offset tells them
// which field to work on.
struct GfxOptionsSwitch {
    const char* isName;
    const char* setName;
    size_t field;
};
const GfxOptionsSwitch GFXOPTIONS_SWITCHES[] = {
    {"GfxOptions_IsStencilShadows", "GfxOptions_SetStencilShadows", offsetof(GfxOptionSet, stencilShadows)},
    {"GfxOptions_IsTextureCompression", "GfxOptions_SetTextureCompression",
     offsetof(GfxOptionSet, textureCompression)},
    {"GfxOptions_IsHighQualityForests", "GfxOptions_SetHighQualityForests",
     offsetof(GfxOptionSet, highQualityForests)},
    {"GfxOptions_IsWindOnForests", "GfxOptions_SetWindOnForests", offsetof(GfxOptionSet, windOnForests)},
    {"GfxOptions_IsLensFlares", "GfxOptions_SetLensFlares", offsetof(GfxOptionSet, lensFlares)},
    {"GfxOptions_IsBulletHitEffects", "GfxOptions_SetBulletHitEffects", offsetof(GfxOptionSet, bulletHitEffects)},
};

}  // namespace

// The highest filtering mode the device supports (-1: none), leaving the mode in force as it was.
int32_t GfxOptions_HighestFilterMode() {
    int32_t previous = Direct3DRender_GetFilterMode();
    // Asks for the top mode and takes what the renderer then reports as the most it will do; the
    // earlier mode is put back afterwards.
    Direct3DRender_SetFilterMode(D3DMESH_FILTER_ANISOTROPIC);
    int32_t highest = Direct3DRender_GetFilterMode();
    Direct3DRender_ForceFilterMode(previous);
    return highest;
}

const GfxOptionSet* GfxOptions_GetBuiltInSet(int level) {
    // Never null: a level outside the table, Custom included, gets the default set.
    return (level >= 0 && level < 3) ? &GFXOPTIONS_BUILTIN[level] : &GFXOPTIONS_DEFAULT;
}
const GfxOptionSet* GfxOptions_GetDefaultSet() { return &GFXOPTIONS_DEFAULT; }
int32_t GfxOptions_GetCurrentLevel() { return gfxoptions_level; }
GfxOptionSet* GfxOptions_GetCurrentSet() { return &gfxoptions_current; }

float GfxOptions_GetTerrainDetailLevel() { return gfxoptions_terrainDetail; }
void GfxOptions_SetTerrainDetailLevel(float value) { gfxoptions_terrainDetail = value; }
// Read from the current set itself, so a script edit shows here at once, unlike terrain detail and
// bullet hits.
int32_t GfxOptions_IsStencilShadows() { return gfxoptions_current.stencilShadows; }
void GfxOptions_SetStencilShadows(int32_t on) { gfxoptions_current.stencilShadows = on != 0 ? 1 : 0; }
int32_t GfxOptions_GetBulletHitEffects() { return gfxoptions_bulletHits; }
void GfxOptions_SetBulletHitEffectsSwitch(int32_t on) { gfxoptions_bulletHits = on != 0 ? 1 : 0; }
int32_t GfxOptions_GetSoftwareVertexProcessing() { return gfxoptions_softwareVP; }
void GfxOptions_SetSoftwareVertexProcessing(int32_t on) { gfxoptions_softwareVP = on != 0 ? 1 : 0; }

// A higher gamma option gives a smaller exponent: 0 gives 1, 0.4 gives 0.6, and 0.95 stops at 0.1,
// so that the exponent never reaches 0.
float GfxOptions_GammaExponent(float gamma) { return std::clamp(1.0f - gamma, 0.1f, 1.0f); }

/*
GfxOptions_Register: the GfxOptions_ script functions and constants; the
current options start at level High with the High set.
*/
void GfxOptions_Register() {
    gfxoptions_level = 0;
    gfxoptions_current = GFXOPTIONS_BUILTIN[0];
    Script_RegisterIntFunction("GfxOptions_IsCustomDetail", GfxOptions_NativeIsCustomDetail, 0);
    Script_RegisterFunction("GfxOptions_ApplyCurrentOptions", GfxOptions_NativeApplyCurrent, 0);
    Script_RegisterFunction("GfxOptions_ApplyCurrentOptionsToLastPlayerProfile", GfxOptions_NativeApplyCurrentToLast,
                            0);
    Script_RegisterFunction("GfxOptions_GetGfxOptionsFromActivePlayerProfile", GfxOptions_NativeGetFromActive, 0);
    for (const GfxOptionsSwitch& s : GFXOPTIONS_SWITCHES) {
        Script_RegisterSymbol(s.isName, GfxOptions_NativeIsSwitch, s.field, 0, SCRIPT_SYMBOL_FUNCTION, SCRIPT_TYPE_INT,
                              0);
        Script_RegisterSymbol(s.setName, GfxOptions_NativeSetSwitch, s.field, -1, SCRIPT_SYMBOL_FUNCTION,
                              SCRIPT_TYPE_INT, 0);
    }
    Script_RegisterFunction("GfxOptions_SetDetailLevelFromScript", GfxOptions_NativeSetDetailFromScript, -1);
    Script_RegisterFunction("GfxOptions_SetDetailLevelFromConfigFile", GfxOptions_NativeSetDetailFromConfig, -1);
    Script_RegisterIntFunction("GfxOptions_GetDetailLevelFromScript", GfxOptions_NativeGetDetail, 0);
    Script_RegisterFunction("GfxOptions_SetTextureDetailFromScript", GfxOptions_NativeSetTextureDetail, -1);
    Script_RegisterIntFunction("GfxOptions_GetTextureDetailFromScript", GfxOptions_NativeGetTextureDetail, 0);
    Script_RegisterFunction("GfxOptions_SetLODBias", GfxOptions_NativeSetLODBias, -1);
    Script_RegisterFunction("GfxOptions_SetModelDetail", GfxOptions_NativeSetModelDetail, -1);
    Script_RegisterRealFunction("GfxOptions_GetModelDetail", GfxOptions_NativeGetModelDetail, 0);
    Script_RegisterFunction("GfxOptions_SetWaterQualityLevel", GfxOptions_NativeSetWater, -1);
    Script_RegisterIntFunction("GfxOptions_GetWaterQualityLevel", GfxOptions_NativeGetWater, 0);
    Script_RegisterRealFunction("GfxOptions_GetTerrainDetailLevel", GfxOptions_NativeGetTerrain, 0);
    Script_RegisterFunction("GfxOptions_SetTerrainDetailLevel", GfxOptions_NativeSetTerrain, -1);
    Script_RegisterIntFunction("GfxOptions_GetAntialiasingMode", GfxOptions_NativeGetAA, 0);
    Script_RegisterSymbol("GfxOptions_SetAntialiasingMode", GfxOptions_NativeSetAA, 0, -1, SCRIPT_SYMBOL_FUNCTION,
                          SCRIPT_TYPE_INT, 0);
    Script_RegisterSymbol("GfxOptions_ConfigSetAntialiasingMode", GfxOptions_NativeSetAA, 1, -1,
                          SCRIPT_SYMBOL_FUNCTION, SCRIPT_TYPE_INT, 0);
    Script_RegisterIntFunction("GfxOptions_GetTextureFilteringMode", GfxOptions_NativeGetFilter, 0);
    Script_RegisterSymbol("GfxOptions_SetTextureFilteringMode", GfxOptions_NativeSetFilter, 0, -1,
                          SCRIPT_SYMBOL_FUNCTION, SCRIPT_TYPE_INT, 0);
    Script_RegisterSymbol("GfxOptions_ConfigSetTextureFilteringMode", GfxOptions_NativeSetFilter, 1, -1,
                          SCRIPT_SYMBOL_FUNCTION, SCRIPT_TYPE_INT, 0);
    for (int i = 0; i < 4; i++) {
        Script_RegisterIntConstant(GFXOPTIONS_DETAIL_NAMES[i], i);
        Script_RegisterIntConstant(GFXOPTIONS_AA_NAMES[i], i);
    }
    for (int i = 0; i < 3; i++) {
        Script_RegisterIntConstant(GFXOPTIONS_TEXTURE_NAMES[i], i);
        Script_RegisterIntConstant(GFXOPTIONS_WATER_NAMES[i], i);
        Script_RegisterIntConstant(GFXOPTIONS_FILTER_NAMES[i], i);
    }
}

// --- Render devices ------------------------------------------------------------------------------

void GfxOptions_ClearDevices() {
    std::memset(gfxoptions_devices, 0, sizeof(gfxoptions_devices));
    gfxoptions_deviceCount = 0;
    gfxoptions_devicesMade = false;
}

/*
GfxOptions_EnsureDevices: the device list is made the first time it is
needed rather than at registration: enumerating brings the window system
up, which a tool command or a test that never reads the options must not
pay for (nor print its start-up lines). Without graphics the list stays as
given.
*/
void GfxOptions_EnsureDevices() {
    // A list that was given directly has the flag set and is kept; enumerating would clear it
    // first.
    if (!gfxoptions_devicesMade && App_IsGraphicsEnabled()) {
        GfxOptions_EnumerateDevices();
    }
    // Set without graphics too, so the question is settled once until GfxOptions_ClearDevices.
    gfxoptions_devicesMade = true;
}

// Returns the new device's index, or -1 when the list is full. Null strings are stored as empty
// ones, and snprintf cuts a name longer than its field but still ends it with a zero.
int Config_AddRenderDevice(const char* name, const char* description) {
    if (gfxoptions_deviceCount >= CONFIG_MAX_DEVICES) {
        return -1;
    }
    gfxoptions_devicesMade = true;
    RenderDeviceInfo& device = gfxoptions_devices[gfxoptions_deviceCount];
    std::memset(&device, 0, sizeof(device));
    std::snprintf(device.name, sizeof(device.name), "%s", name != nullptr ? name : "");
    std::snprintf(device.description, sizeof(device.description), "%s", description != nullptr ? description : "");
    return gfxoptions_deviceCount++;
}

/*
Config_AddDisplayMode: modes below 640 x 480 x 16 are not offered; a device
keeps its first 256 modes (the list is sized for them).
*/
void Config_AddDisplayMode(int32_t width, int32_t height, int32_t depth, const char* deviceName) {
    if (width < 640 || height < 480 || depth < 16 || deviceName == nullptr) {
        return;
    }
    for (int i = 0; i < gfxoptions_deviceCount; i++) {
        RenderDeviceInfo& device = gfxoptions_devices[i];
        // The name is the only link between mode and device, so the device must have been added
        // first; a mode for an unknown name is dropped, as is one beyond the list's size.
        if (std::strcmp(device.name, deviceName) == 0 && device.modeCount < CONFIG_MAX_MODES) {
            device.modes[device.modeCount++] = RenderDeviceMode{width, height, depth};
        }
    }
}

/*
GfxOptions_EnumerateDevices: the Direct3D render mode's adapters (name, then
description) and the modes it enumerated for them. The display front's mode
list is left with the count it had, so that other listings see it as before.
*/
void GfxOptions_EnumerateDevices() {
    GfxOptions_ClearDevices();
    gfxoptions_devicesMade = true;
    DisplayAdapter adapters[CONFIG_MAX_DEVICES] = {};
    int32_t count = 0;
    DisplayAdapterEnum enumeration{adapters, &count, CONFIG_MAX_DEVICES};
    int32_t* modeCount = Display_GetModeCount();
    // New modes are appended from this index on, so the loop below reads only them and the last
    // line cuts them off again.
    int32_t firstMode = *modeCount;
    RenderMode_Push(Direct3D_GetModeIndex());
    Display_Enum(0, &enumeration);
    RenderMode_Pop();
    // Devices go in before modes, since Config_AddDisplayMode finds its device by name: the
    // adapter's driver name has to equal the modes' adapterId.
    for (int32_t i = 0; i < count && i < CONFIG_MAX_DEVICES; i++) {
        Config_AddRenderDevice(adapters[i].driver, adapters[i].description);
    }
    const DisplayMode* modes = Display_GetModeList();
    for (int32_t i = firstMode; i < *modeCount; i++) {
        if (modes[i].renderMode == Direct3D_GetModeIndex()) {
            Config_AddDisplayMode(modes[i].width, modes[i].height, modes[i].bits, modes[i].adapterId);
        }
    }
    *modeCount = firstMode;
}

int GfxOptions_GetDeviceCount() {
    GfxOptions_EnsureDevices();
    return gfxoptions_deviceCount;
}
// Gives null for an index outside the list. The pointer is into the shared array, so a new
// enumeration rewrites what it shows.
const RenderDeviceInfo* GfxOptions_GetDevice(int index) {
    GfxOptions_EnsureDevices();
    return (index >= 0 && index < gfxoptions_deviceCount) ? &gfxoptions_devices[index] : nullptr;
}

// --- Profiles ------------------------------------------------------------------------------------

/*
Config_ResetGraphicOptions: the graphics defaults of a profile, then the
device gamma and the software vertex processing the device needs.
*/
void Config_ResetGraphicOptions(PlayerProfile* profile) {
    if (profile == nullptr) {
        return;
    }
    profile->transparency = 1;
    profile->depth = 32;
    profile->width = App_IsDedicated() ? 640 : 1024;
    profile->height = App_IsDedicated() ? 480 : 768;
    profile->deviceName[0] = '\0';
    profile->deviceDescription[0] = '\0';
    profile->gamma = 0.0f;
    profile->crosshairAlpha = 1.0f;
    profile->crosshairThickness = 1.0f;
    profile->crosshairColour[0] = 1.0f;
    profile->crosshairColour[1] = 0.25f;
    profile->crosshairColour[2] = 0.0f;
    profile->filtering = 1;
    profile->antialiasing = 0;
    profile->detailLevel = 0;
    profile->gfx = GFXOPTIONS_DEFAULT;
    // Acts on the device at once, whichever profile is being reset; a gamma of 0 gives exponent 1.
    Direct3D_SetGamma(GfxOptions_GammaExponent(profile->gamma));
    // Without graphics (a tool, a test) there is no device to ask, and asking opens one.
    profile->forceSoftwareVP = (App_IsGraphicsEnabled() && Direct3D_NeedsSoftwareVertexProcessing()) ? 1 : 0;
}

/*
Config_ValidateDisplaySettings: every profile gets an existing device (the
first when its own is gone) and the device's mode nearest to its own: the
nearest size, then the nearest depth (a 16-bit request on a device with the
same size at 32 bits keeps its size); on a dedicated server nothing is
checked.
*/
void Config_ValidateDisplaySettings() {
    if (App_IsDedicated()) {
        return;
    }
    GfxOptions_EnsureDevices();
    // The fallback further down takes device 0, so an empty list has to be stopped here.
    if (gfxoptions_deviceCount == 0) {
        PC_Fatal("No D3D drivers with hardware acceleration found.");
    }
    GameOptions* options = Config_GetOptions();
    for (int p = 0; p < options->profileCount && p < CONFIG_MAX_PROFILES; p++) {
        PlayerProfile& profile = options->profiles[p];
        const RenderDeviceInfo* device = nullptr;
        for (int i = 0; i < gfxoptions_deviceCount; i++) {
            if (std::strcmp(gfxoptions_devices[i].name, profile.deviceName) == 0) {
                device = &gfxoptions_devices[i];
                break;
            }
        }
        if (device == nullptr) {
            device = &gfxoptions_devices[0];
            std::snprintf(profile.deviceDescription, sizeof(profile.deviceDescription), "%s", device->description);
            std::snprintf(profile.deviceName, sizeof(profile.deviceName), "%s", device->name);
        }
        // With no modes to compare, a fixed 1024 x 768 x 32 is taken and the search, which would
        // end on the unfilled entry 0, is skipped.
        if (device->modeCount == 0) {
            profile.width = 1024;
            profile.height = 768;
            profile.depth = 32;
            continue;
        }
        int best = 0;
        int64_t bestDistance = INT64_MAX;
        for (int m = 0; m < device->modeCount; m++) {
            const RenderDeviceMode& mode = device->modes[m];
            // Size weighs 2^24 times as much as depth. For 1024 x 768 x 16, a mode 1024 x 768 x 32
            // scores 16, while 800 x 600 x 16 scores (168 + 224) * 2^24 = 6576668672, so the size
            // is kept. That number no longer fits 32 bits, hence int64_t.
            int64_t distance = (std::llabs(int64_t(profile.height) - mode.height) +
                                std::llabs(int64_t(profile.width) - mode.width)) *
                                   (int64_t(1) << 24) +
                               std::llabs(int64_t(profile.depth) - mode.depth);
            // Strictly less, so among equal distances the mode listed first stays.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = m;
            }
        }
        profile.width = device->modes[best].width;
        profile.height = device->modes[best].height;
        profile.depth = device->modes[best].depth;
    }
}

// Finds the mode of one device closest to the active profile and returns it packed in one integer,
// without changing the profile; no device, profile or mode gives 0.
int32_t Config_GraphicOptionsGetResolution(int index) {
    const RenderDeviceInfo* device = GfxOptions_GetDevice(index);
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    if (device == nullptr || profile == nullptr || device->modeCount == 0) {
        return 0;
    }
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int m = 0; m < device->modeCount; m++) {
        const RenderDeviceMode& mode = device->modes[m];
        // Depth dominates here, unlike in Config_ValidateDisplaySettings, and size is compared by
        // pixel count. For 1024 x 768 x 32, a mode 800 x 600 x 32 scores 306432 and 1024 x 768 x
        // 16 scores 16 * 2^24 = 268435456, so the smaller 32-bit mode wins.
        int64_t distance = std::llabs(int64_t(mode.width) * mode.height - int64_t(profile->width) * profile->height) +
                           std::llabs(int64_t(mode.depth) - profile->depth) * (int64_t(1) << 24);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = m;
        }
    }
    const RenderDeviceMode& mode = device->modes[best];
    // Depth goes from bit 26 up, width in 13 bits from bit 13 and height in the low 13, so width
    // and height must stay below 8192. 1024 x 768 x 16 packs to 1073741824 + 8388608 + 768 =
    // 1082131200. A depth of 32 sets bit 31, which makes the returned integer negative; the shifts
    // are done unsigned for that reason.
    return static_cast<int32_t>((uint32_t(mode.depth) << 26) | (uint32_t(mode.width) << 13) | uint32_t(mode.height));
}

/*
Config_ApplyGraphicOptions: the active profile's level and set become the
current ones and reach the renderer; filtering, water and antialiasing are
held to what the device supports, and the profile keeps the held values.
*/
void Config_ApplyGraphicOptions() {
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    if (profile == nullptr) {
        return;
    }
    gfxoptions_level = std::clamp(profile->detailLevel, 0, GFXOPTIONS_CUSTOM);
    gfxoptions_current = GfxOptions_SetOfLevel(gfxoptions_level, profile);
    const GfxOptionSet& set = gfxoptions_current;

    // Any stored value but 1 and 2 counts as 0.
    int32_t lod = set.textureDetail == 1 ? 1 : (set.textureDetail == 2 ? 2 : 0);
    RenderMode_Push(Direct3D_GetModeIndex());
    Texture_SetLOD(lod);
    RenderMode_Pop();

    // The global and the model objects are given the same bias, 0.25 for a model detail of 0.75.
    float bias = 1.0f - set.modelDetail;
    Options_ModelDetail = bias;
    ModelObj_SetLodFactor(bias);

    Direct3D_SetGamma(GfxOptions_GammaExponent(profile->gamma));
    Texture_SetCompression(set.textureCompression);
    ForestRender_SetSortedLeaves(set.highQualityForests);
    ForestRender_SetWind(set.windOnForests);
    Lensflare_SetEnabled(set.lensFlares != 0 ? 1 : 0);
    gfxoptions_bulletHits = set.bulletHitEffects != 0 ? 1 : 0;
    gfxoptions_softwareVP = profile->forceSoftwareVP;

    int32_t highestFilter = GfxOptions_HighestFilterMode();
    Direct3DRender_SetFilterMode(profile->filtering);
    // The renderer is given the profile's own request; the limit changes only what the profile
    // stores. A stored 2 with a highest mode of 1 becomes 1, and a highest of -1 is stored as 0,
    // since the name table starts there.
    if (profile->filtering > highestFilter) {
        profile->filtering = highestFilter < 0 ? 0 : highestFilter;
    }

    // The call both sets the quality and returns the ceiling the stored value is lowered to.
    int32_t highestWater = WaterRender_SetDetail(profile->gfx.waterQuality);
    if (profile->gfx.waterQuality > highestWater) {
        profile->gfx.waterQuality = highestWater;
    }
    gfxoptions_terrainDetail = profile->gfx.terrainDetail;

    int32_t limit16 = 0;
    int32_t limit32 = 0;
    Direct3D_GetMultiSampleLimits(&limit16, &limit32);
    int32_t limit = profile->depth == 16 ? limit16 : limit32;
    // Option 3 asks for 6 samples; under a limit of 4 it gets 4. A limit of 5 is rounded down to
    // the even 4, and a negative result turns into 0.
    int32_t samples = std::min(profile->antialiasing * 2, limit);
    Direct3D_SetAntialiasing(samples < 0 ? 0 : (samples / 2) * 2);
}

// The lines are script calls that take effect in order: those up to the terrain detail fill the
// current level and set, the ConfigSet calls write straight to the last profile, and the final one
// copies the current pair there. A profile must therefore already be in the list when they are
// run.
void GfxOptions_WriteProfileLines(FileHandle* file, const PlayerProfile* profile) {
    const GfxOptionSet& set = profile->gfx;
    File_Printf(file, "GfxOptions_SetDetailLevelFromConfigFile(%s);\r\n",
                GFXOPTIONS_DETAIL_NAMES[std::clamp(profile->detailLevel, 0, 3)]);
    File_Printf(file, "GfxOptions_SetTextureDetailFromScript(%s);\r\n",
                GFXOPTIONS_TEXTURE_NAMES[std::clamp(set.textureDetail, 0, 2)]);
    // Two decimals are kept, so 0.756 comes back as 0.76.
    File_Printf(file, "GfxOptions_SetModelDetail(%.02f);\r\n", static_cast<double>(set.modelDetail));
    File_Printf(file, "GfxOptions_SetStencilShadows(%s);\r\n", GfxOptions_Bool(set.stencilShadows));
    File_Printf(file, "GfxOptions_SetTextureCompression(%s);\r\n", GfxOptions_Bool(set.textureCompression));
    File_Printf(file, "GfxOptions_SetHighQualityForests(%s);\r\n", GfxOptions_Bool(set.highQualityForests));
    File_Printf(file, "GfxOptions_SetWindOnForests(%s);\r\n", GfxOptions_Bool(set.windOnForests));
    File_Printf(file, "GfxOptions_SetLensFlares(%s);\r\n", GfxOptions_Bool(set.lensFlares));
    File_Printf(file, "GfxOptions_SetBulletHitEffects(%s);\r\n", GfxOptions_Bool(set.bulletHitEffects));
    // Any value but 0 and 1 is written as the highest quality.
    File_Printf(file, "GfxOptions_SetWaterQualityLevel(%s);\r\n",
                GFXOPTIONS_WATER_NAMES[set.waterQuality == 0 ? 0 : (set.waterQuality == 1 ? 1 : 2)]);
    File_Printf(file, "GfxOptions_SetTerrainDetailLevel(%.02f);\r\n", static_cast<double>(set.terrainDetail));
    int32_t aa = profile->antialiasing;
    // A number outside the table is written as disabled.
    File_Printf(file, "GfxOptions_ConfigSetAntialiasingMode(%s);\r\n", GFXOPTIONS_AA_NAMES[(aa >= 1 && aa <= 3) ? aa : 0]);
    int32_t filter = profile->filtering;
    File_Printf(file, "GfxOptions_ConfigSetTextureFilteringMode(%s);\r\n",
                GFXOPTIONS_FILTER_NAMES[(filter == 1 || filter == 2) ? filter : 0]);
    // Has to come last: set fields given after it would stay in the current set and not reach the
    // profile.
    File_Printf(file, "GfxOptions_ApplyCurrentOptionsToLastPlayerProfile();\r\n");
}
