// tessavoor-tool weapons: loads the ammunition and weapon definitions as the
// root task does and prints them; with --model builds both animation tables
// of every weapon for a model. Also the draw command's weapon natives
// (WeaponType_DrawCrosshair, WeaponType_DrawIcon), which load the
// definitions the same way on first use.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "render/anim.h"
#include "render/display.h"
#include "render/font.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/textobj.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "tools/tool_world.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"

namespace {

int g_weaponErrors;

void Weapons_ScriptError(const char* text, void*) {
    g_weaponErrors++;
    std::fprintf(stderr, "%s\n", text);
}

void Weapons_ScriptMessage(const char* text, void*) { std::fprintf(stderr, "%s\n", text); }

// The task the definitions hang under while the tool runs (the root task's
// place in the program), NULL until loaded.
QTask* g_definitionsRoot;

/*
Tool_LoadWeaponDefinitions: the ammunition, then the weapons, under a task
of their own, as the root task loads them at start-up. Scripts run from
their text; no compiled images are written beside them.
*/
void Tool_LoadWeaponDefinitions() {
    if (g_definitionsRoot != nullptr) {
        return;
    }
    App_SetCompileScripts(0);
    Script_SetErrorHandler(Weapons_ScriptError, nullptr);
    Script_SetWarningHandler(Weapons_ScriptMessage, nullptr);
    Script_SetMessageHandler(Weapons_ScriptMessage, nullptr);
    g_definitionsRoot = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(g_definitionsRoot);
    WeaponType_LoadDefinitions(g_definitionsRoot);
}

void Tool_UnloadWeaponDefinitions() {
    if (g_definitionsRoot != nullptr) {
        Task_Delete(g_definitionsRoot);
        g_definitionsRoot = nullptr;
    }
}

// A task type's name, "none" for TASKTYPE_NONE or a type that is not defined.
const char* TypeName(int32_t type) {
    if (type < 0 || type >= QTASK_MAX_TYPES || !TaskType_IsDefined(type)) {
        return "none";
    }
    return TaskType_GetName(static_cast<uint16_t>(type));
}

void PrintAmmo(QTask* task, void*) {
    const AmmoType* a = reinterpret_cast<const AmmoType*>(task);
    std::printf("ammo %d %.*s\n", a->id, int(sizeof(a->ammoId)), a->ammoId);
}

void PrintWeapon(QTask* task, void*) {
    WeaponType* w = reinterpret_cast<WeaponType*>(task);
    const char* word = WeaponType_GetClassWord(w->weaponClass);
    std::printf("weapon %d %.*s\n", w->id, int(sizeof(w->weaponId)), w->weaponId);
    std::printf("class %d %d %s\n", w->id, w->weaponClass, word != nullptr ? word : "?");
    std::printf("category %d %d\n", w->id, w->category);
    std::printf("sight %d %d\n", w->id, w->sightDisplayType);
    std::printf("modes %d %d\n", w->id, w->availableFireModes);
    for (int32_t m = 0; m < w->availableFireModes && m < WEAPONTYPE_FIREMODE_COUNT; m++) {
        std::printf("mode %d %d %d %.*s\n", w->id, m, w->roundsInSuccession[m], 31,
                    w->fireModeName[m][0] != '\0' ? w->fireModeName[m] : "-");
    }
    WeaponAmmoInfo info;
    WeaponType_QueryAmmoInfo(w, &info);
    for (int32_t s = 0; s < WEAPONTYPE_SLOT_COUNT; s++) {
        QTask* object = WeaponType_GetSlotObject(w, s);
        const AmmoType* ammo = info.slot[s].ammoType;
        std::printf("slot %d %d %s %s clip %d ammo %d\n", w->id, s, TypeName(w->slots[s].chosenType),
                    object != nullptr ? TaskType_GetName(object->type) : "-", info.slot[s].clipSize,
                    ammo != nullptr ? ammo->id : -1);
    }
}

// The skeleton hierarchy of a model's first level, NULL without bones.
const uint8_t* ModelHierarchy(const char* name) {
    VirModel* model = MTP_GetVirModel(name);
    if (model == nullptr || model->levelCount < 1 || model->levels[0] == nullptr ||
        model->levels[0]->mesh == nullptr) {
        return nullptr;
    }
    return model->levels[0]->mesh->slots.skeleton;
}

struct ModelRequest {
    const char* name;
    const uint8_t* hierarchy;
};

void PrintTables(QTask* task, void* user) {
    const ModelRequest* request = static_cast<const ModelRequest*>(user);
    WeaponType* w = reinterpret_cast<WeaponType*>(task);
    for (int32_t t = 0; t < 2; t++) {
        WeaponTypeAnim_BuildTables(request->hierarchy, w->animTables[t]);
        int filled = 0;
        for (int32_t i = 0; i < WEAPONANIM_NAME_COUNT; i++) {
            const AnimRecord* entry = WeaponTypeAnim_GetEntry(w->animTables[t], i);
            if (entry != nullptr) {
                filled++;
                std::printf("anim %d %d %d %s %s\n", w->id, t, i, WeaponTypeAnim_GetName(i),
                            entry->name != nullptr ? entry->name : "?");
            }
        }
        std::printf("table %d %d %s filled %d\n", w->id, t, request->name, filled);
    }
}

// --- The draw command's natives ---------------------------------------------------

Sprite* g_iconFont;
std::string g_iconFontName;

// WeaponType_DrawCrosshair(weapon id, precision, divisor): the weapon's sight
// at the centre of the display in the active profile's crosshair look.
ScriptValue* Tool_DrawCrosshair(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Tool_LoadWeaponDefinitions();
    WeaponType* weapon = WeaponType_GetFromID(Script_GetIntArg(0, ctx));
    if (weapon == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: WeaponType_DrawCrosshair: no weapon %d\n", Script_GetIntArg(0, ctx));
        return Script_SetEmptyValue(result);
    }
    WeaponCrosshairStyle style;
    WeaponType_GetCrosshairStyle(&style);
    DisplayMode* mode = Display_GetMode();
    int32_t width = mode != nullptr ? mode->width : 640;
    int32_t height = mode != nullptr ? mode->height : 480;
    WeaponType_DrawCrosshair(weapon, static_cast<float>(Script_GetRealArg(1, ctx)),
                             static_cast<float>(Script_GetRealArg(2, ctx)), 1, &style, width, height);
    return Script_SetEmptyValue(result);
}

// WeaponType_DrawIcon(weapon id, fire mode, "font"): the WeaponType-DrawIcon
// event with the text in that font.
ScriptValue* Tool_DrawIcon(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Tool_LoadWeaponDefinitions();
    WeaponType* weapon = WeaponType_GetFromID(Script_GetIntArg(0, ctx));
    if (weapon == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: WeaponType_DrawIcon: no weapon %d\n", Script_GetIntArg(0, ctx));
        return Script_SetEmptyValue(result);
    }
    char fontName[256];
    Script_GetStringArg(2, ctx, fontName, sizeof(fontName));
    if (g_iconFont == nullptr) {
        g_iconFont = Font_Get(fontName);
        g_iconFontName = fontName;
    }
    TextObj* text = g_iconFont != nullptr ? TextObj_New(g_iconFont, 64, 1) : nullptr;
    WeaponStatusRequest request{};
    request.slot = -1;
    request.fireMode = Script_GetIntArg(1, ctx);
    request.text = text;
    if (!weapon->weaponSpriteLoaded) {
        Task_SendEvent(&weapon->header, WeaponTypeLoadSprite_Event, nullptr);
    }
    Task_SendEvent(&weapon->header, WeaponTypeDrawIcon_Event, &request);
    if (text != nullptr) {
        TextObj_Free(text);
    }
    return Script_SetEmptyValue(result);
}

}  // namespace

void Tool_RegisterWeaponNatives() {
    Script_RegisterFunction("WeaponType_DrawCrosshair", Tool_DrawCrosshair, 3);
    Script_RegisterFunction("WeaponType_DrawIcon", Tool_DrawIcon, 3);
}

// Frees what the natives loaded, in the mode the scene drew in.
void Tool_ReleaseWeapons() {
    if (g_definitionsRoot != nullptr) {
        WeaponType_UnloadAllSprites();
    }
    if (g_iconFont != nullptr) {
        Font_ReleaseByName(g_iconFontName.c_str());
        g_iconFont = nullptr;
    }
    Tool_UnloadWeaponDefinitions();
}

/*
Tool_Weapons: the definitions as the root task loads them, then each
model's tables. The inventory options of a holderless weapon handler are
read in the second part of the option loop below.
*/
int Tool_Weapons(int argc, char** argv) {
    std::vector<const char*> packages;
    std::vector<const char*> models;
    std::vector<ToolWeaponOp> inventory;
    const char* statePath = nullptr;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--package") == 0 && i + 1 < argc) {
            if (!ToolWorld_PackageName(argv[i + 1])) {
                std::fprintf(stderr, "tessavoor-tool weapons: --package takes a folder name: %s\n", argv[i + 1]);
                return 2;
            }
            packages.push_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) {
            models.push_back(argv[++i]);
        }
        else if (ToolWeapons_ParseInventoryOption(argc, argv, &i, &inventory, &statePath)) {
            continue;
        } else {
            return Tool_UsageError("weapons", ("unknown option " + std::string(argv[i])).c_str());
        }
    }
    g_weaponErrors = 0;
    for (const char* package : packages) {
        // As the model command loads a package of the common folder.
        MTP_SetPathPrefix("LOCAL:common/");
        if (MTP_Load(package) == nullptr) {
            std::fprintf(stderr, "tessavoor-tool weapons: cannot load package %s\n", package);
            return 1;
        }
        std::printf("package %s\n", package);
    }
    Tool_LoadWeaponDefinitions();
    AmmoType_EnumTypes(PrintAmmo, nullptr);
    WeaponType_EnumTypes(PrintWeapon, nullptr);
    int result = g_weaponErrors == 0 ? 0 : 1;
    for (const char* name : models) {
        ModelRequest request{name, ModelHierarchy(name)};
        if (request.hierarchy == nullptr) {
            std::fprintf(stderr, "tessavoor-tool weapons: model %s has no skeleton\n", name);
            result = 1;
            continue;
        }
        WeaponType_EnumTypes(PrintTables, &request);
    }
    if (!inventory.empty() || statePath != nullptr) {
        if (ToolWeapons_RunInventory(inventory, statePath) != 0) {
            result = 1;
        }
    }
    Tool_UnloadWeaponDefinitions();
    return result;
}
