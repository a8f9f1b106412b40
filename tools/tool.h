// Subcommands of tessavoor-tool.
#pragma once

#include <cstdint>
#include <cstdio>

// What a command brings up of the engine (the start-up profile it runs under).
enum ToolNeeds {
    TOOL_NEEDS_GAME,     // the whole program's start-up: a game folder (world, play, objects, ...)
    TOOL_NEEDS_ENGINE,   // the engine's types without the game's registrations: models, object files
    TOOL_NEEDS_DISPLAY,  // files, resources, script and the devices: drawing and reading back
    TOOL_NEEDS_FILES,    // files, resources and script: runs in any folder
    // files, resources and script, and in a game folder the game's
    // registrations too (compile: calls to names nothing registered are named)
    TOOL_NEEDS_FILES_OR_GAME,
};

// One option of a command: its name, how many arguments follow it, and
// their form as help shows it. A command's table ends with a NULL name.
struct ToolOption {
    const char* name;  // "--steps"
    int values;        // the arguments it takes (0: a flag)
    const char* form;  // "N", "X,Y,Z"; "" for a flag
};

struct ToolCommand {
    const char* name;
    // "SYNOPSIS: what it does" (what it does alone for a command that takes
    // no arguments). Help shows it whole; a bad command line the synopsis.
    const char* usage;
    int (*run)(int argc, char** argv);  // arguments after the command name
    ToolNeeds needs = TOOL_NEEDS_GAME;
    // Every option the command reads (NULL: it takes none); help lists them,
    // and arguments are checked against them before the command runs.
    const ToolOption* options = nullptr;
};

// The option of that name in a command's table; NULL when it has none.
const ToolOption* Tool_FindOption(const ToolOption* options, const char* name);
// The table of the named command's options (NULL when it takes none).
const ToolOption* Tool_OptionsOf(const char* command);
// Checks a command's arguments against its table: every argument that
// starts with "--" (and is not an option's value) is one of its options,
// followed by as many values as it takes. 0, or 2 with the fault named on
// standard error.
int Tool_CheckOptions(const ToolCommand* command, int argc, char** argv);

// A bad command line of a command: "tessavoor-tool NAME: PROBLEM" (when a
// problem is given), then the command's usage from its row of the table,
// "usage: tessavoor-tool NAME SYNOPSIS" and under it every option of its
// table with its values' form, as help shows them, all on standard error.
// Gives 2, the status of a bad command line.
int Tool_UsageError(const char* command, const char* problem = nullptr);
// The command of that name in the command table (NULL: none).
const ToolCommand* Tool_Find(const char* name);
// The list of commands with their options (with a name, that command alone).
void Tool_Usage(FILE* out, const char* only);

// Whether the game's registrations (and with them every native a script may
// call) were brought up for the running command.
bool Tool_GameRegistered();
void Tool_SetGameRegistered(bool registered);

// The table of subcommands, ended by an entry with a NULL name.
const ToolCommand* Tool_Commands();

// The one number parser of every option: a whole decimal number from
// minimum to maximum as the whole of text (an optional '-', then digits);
// false for anything else, a number past the range however many digits it
// has included (the caller names the option in its message).
bool Tool_ParseLong(const char* text, long minimum, long maximum, long* out);
bool Tool_ParseInt(const char* text, int minimum, int maximum, int* out);
// A size WxH, each a whole number from minimum to maximum, as the whole of text.
bool Tool_ParseSize(const char* text, int minimum, int maximum, int* width, int* height);

// Subcommands defined in their own files.
int Tool_Console(int argc, char** argv);
int Tool_Compile(int argc, char** argv);
int Tool_Run(int argc, char** argv);
int Tool_ParamTypes(int argc, char** argv);
int Tool_ParamDict(int argc, char** argv);

// The device calls and the camera as natives of the draw command's scenes.
void Tool_RegisterDeviceNatives();
// Opens the Direct3D mode headless, windowed at width x height x 32 on the
// offscreen window driver; false (with the message on standard error) when
// there is no window.
bool Tool_OpenDisplay(int width, int height);
// Writes 24-bit pixels (blue, green, red), top row first, as a Targa image.
bool Tool_WriteTarga(const char* path, const uint8_t* pixels, int width, int height);

#include <cstdint>
#include <vector>
// Reads a PNG, JPEG, BMP or Targa image as 32-bit pixels (blue in the low
// byte), top row first; false with the reason on standard error.
bool Tool_LoadImage(const char* path, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels);
// The 2D drawing natives of the draw command's scenes, and the release of
// the sprites, tile maps and fonts a scene loaded.
void Tool_RegisterDraw2DNatives();
void Tool_ReleaseDraw2D();
// The draw command's model natives (packages, InitModels, effect textures,
// the infrared flag, fog, ModelObj_Draw); Tool_ModelsUsed marks the first
// time a scene draws models. Each frame of a scene
// runs between Tool_BeginModelFrame and Tool_EndModelFrame (the depth-sorted
// list); Tool_ReleaseModels frees what the scenes loaded.
void Tool_RegisterMeshNatives();
void Tool_ModelsUsed();
void Tool_BeginModelFrame();
void Tool_EndModelFrame();
void Tool_ReleaseModels();
// The draw command's natives for skinned and spline-bent objects (BoneObj_Draw, SplineObj_Draw).
void Tool_RegisterSkinNatives();
// Places a rigid object from the scene arguments first.. first + 8 (x, y,
// z, the angles ax, ay, az in degrees, the scales sx, sy, sz) with a model.
struct RigidDynCubeObj;
struct VirModel;
struct ScriptCallContext;
void Tool_PlaceRigidObject(RigidDynCubeObj* object, VirModel* model, ScriptCallContext* ctx, int first);
// The environment-map natives of the draw command's scenes (WorldObj_Place,
// Envmap_Set, Envmap_Render, Envmap_Save) and the release of their objects and map.
void Tool_RegisterEnvmapNatives();
void Tool_ReleaseEnvmap();
// The draw command's shadow natives (Dirlight_Activate, ShadowVolume_Draw,
// World_RunDrawSlots, Shadow_Draw); Tool_ReleaseShadows frees the ground shadow.
void Tool_RegisterShadowNatives();
void Tool_ReleaseShadows();
// The draw command's effect natives (GlobalLight_SetColour, PolyList_Triangle,
// PolyList_Draw, Particle2D_Create, Particle2D_Emit). Each frame runs
// between Tool_BeginEffectsFrame (last frame's lists deleted; from the second
// frame on a tick of every particle system) and Tool_EndEffectsFrame (the
// systems draw); Tool_ReleaseEffects frees what the scene made.
void Tool_RegisterEffectNatives();
// True when a native got MINIMUM to MAXIMUM arguments, else a script error naming the call.
struct ScriptCallContext;
bool Tool_ModelArgs(ScriptCallContext* ctx, int minimum, int maximum, const char* call);
void Tool_EffectsReady();
void Tool_BeginEffectsFrame();
void Tool_EndEffectsFrame();
void Tool_ReleaseEffects();
// The draw command's natives for the 3D effect objects (Flash_Create,
// Flash_GetColour, Flash_GetRadius, ParticleField_Create, ParticleField_SetLevel,
// Sprite3D_Draw, QSpriteEx_Draw, Pointlight_Create, Spotlight_Create,
// Pointlight_SetRadius, Pointlight_GetRadius, Light_GetPointCount,
// FreeCamera_Set, FreeCamera_Apply), run from the effect frame hooks.
struct CubeWorld;
CubeWorld* Tool_EffectsWorld();
void Tool_RegisterEffect3DNatives();
void Tool_BeginEffect3DFrame(bool firstFrame);
void Tool_EndEffect3DFrame();
void Tool_ReleaseEffects3D();
// The draw command's camera-filter and lens-flare natives (LineFilter_Draw,
// WideScreenFilter_Draw, BandFilter_Draw, HandiCamFilter_Draw, their
// settings, Lensflare_LoadTextures, Dirlight_Create, Lensflare_Create,
// LensflareItem_Add, Lensflare_Draw). Tool_BeginFilterFrame ticks the
// filters from the second frame on; Tool_ReleaseFilters frees the scene's.
void Tool_RegisterFilterNatives();
void Tool_BeginFilterFrame();
void Tool_ReleaseFilters();
// The usable level objects' operations (Door_Toggle, Switch_Press,
// Terminal_SetHacked, GenericTBA_SetFinished) as natives of the play and
// world commands' console lines, and their removal.
void Tool_RegisterLevelObjectNatives();
void Tool_RemoveLevelObjectNatives();
// tessavoor-tool weapons, and the draw command's weapon natives
// (WeaponType_DrawCrosshair, WeaponType_DrawIcon) with the release of what
// they loaded.
int Tool_Weapons(int argc, char** argv);
void Tool_RegisterWeaponNatives();
void Tool_ReleaseWeapons();

// The inventory options of the weapons command (--give, --ammo, --limit,
// --take, --refill, --clear, --state): ToolWeapons_ParseInventoryOption
// takes the option at argv[*index] (and its value) when it is one of them;
// ToolWeapons_RunInventory runs them in order on a handler without holder
// and prints its pools, its carried list and its category texts.
#include <string>
struct ToolWeaponOp {
    std::string kind;   // "give", "ammo", "limit", "take", "refill", "clear", "error"
    std::string id;
    int value;
};
bool ToolWeapons_ParseInventoryOption(int argc, char** argv, int* index, std::vector<ToolWeaponOp>* ops,
                                      const char** statePath);
int ToolWeapons_RunInventory(const std::vector<ToolWeaponOp>& ops, const char* statePath);
