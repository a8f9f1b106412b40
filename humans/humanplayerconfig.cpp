// Humans: the player configuration. The HumanPlayerConfig container and its
// HumanPlayerConfigItem tasks come from "LOCAL:humanplayer/humanplayer.qsc";
// each item, once its parameters are set, runs its weapon cycle and ammo
// limit scripts and copies its values into the player settings and the two
// hit tables. The player model check of the level start builds every
// weapon's animation tables for the first-person and the player model.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "humans/humanplayer.h"
#include "humans/human.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "script/objectfile_load.h"
#include "script/script_expr.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"

uint16_t HumanPlayerConfig_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t HUMANPLAYERCONFIG_PARAM_FLAGS = 7;
constexpr uint8_t HUMANPLAYERCONFIG_EDITOR_ONLY = 6;
constexpr float HUMANPLAYERCONFIG_THROW_DEFAULT = 15.0f;
constexpr int HUMANPLAYERCONFIG_ITEM_FIELDS = 46;
constexpr const char* HUMANPLAYERCONFIG_FILE = "LOCAL:humanplayer/humanplayer.qsc";
constexpr const char* HUMANPLAYERCONFIG_FIRST_PERSON_MODEL = "000_01_1";
constexpr const char* HUMANPLAYERCONFIG_PLAYER_MODEL = "velko_1";

uint16_t humanplayerconfig_itemType = QTASK_TYPE_UNDEFINED;
ParamList* humanplayerconfig_params;
ParamList* humanplayerconfig_itemParams;
QTask* humanplayerconfig_current;

// The body-part names of the multiplier parameters, in body-part order.
const char* const humanplayerconfig_partNames[HUMANBODYPART_COUNT] = {
    "Right foot",  "Right lower leg", "Right upper leg", "Right hand", "Right lower arm", "Right upper arm",
    "Left foot",   "Left lower leg",  "Left upper leg",  "Left hand",  "Left lower arm",  "Left upper arm",
    "Upperbody",   "Chest",           "Back",            "Groin",      "Head"};
// The multiplier parameter names, made once (the list keeps pointers to them).
char humanplayerconfig_singleNames[HUMANBODYPART_COUNT][64];
char humanplayerconfig_multiNames[HUMANBODYPART_COUNT][64];

HumanPlayerConfigItem* AsItem(QTask* task) { return reinterpret_cast<HumanPlayerConfigItem*>(task); }

void HumanPlayerConfig_CreateHandler(QTask* task, void*) { reinterpret_cast<HumanPlayerConfig*>(task)->saveAll = 0; }

void HumanPlayerConfig_DeleteHandler(QTask* task, void*) {
    if (humanplayerconfig_current == task) {
        humanplayerconfig_current = nullptr;
    }
}

void HumanPlayerConfig_GetParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = humanplayerconfig_params;
}

void HumanPlayerConfig_Nothing(QTask*, void*) {}

void HumanPlayerConfigItem_CreateHandler(QTask* task, void*) {
    HumanPlayerConfigItem* item = AsItem(task);
    std::memset(reinterpret_cast<uint8_t*>(item) + sizeof(QTask), 0, sizeof(HumanPlayerConfigItem) - sizeof(QTask));
    item->throwingBaseVelocity = HUMANPLAYERCONFIG_THROW_DEFAULT;
}

void HumanPlayerConfigItem_DeleteHandler(QTask* task, void*) {
    HumanPlayerConfigItem* item = AsItem(task);
    for (char** text : {&item->weaponCycleScript, &item->ammoLimitScript}) {
        if (*text != nullptr) {
            Mem_Free(*text);
            *text = nullptr;
        }
    }
}

void HumanPlayerConfigItem_GetParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = humanplayerconfig_itemParams;
}

/*
HumanPlayerConfigItem_UpdateInternalDataHandler: the item's scripts run
(an empty one changes nothing), then the item becomes the settings in force.
*/
void HumanPlayerConfigItem_UpdateInternalDataHandler(QTask* task, void*) {
    HumanPlayerConfigItem* item = AsItem(task);
    for (const char* script : {item->weaponCycleScript, item->ammoLimitScript}) {
        if (script != nullptr && script[0] != '\0') {
            Script_EvalIntText(script);
        }
    }
    HumanPlayer_ApplyConfig(item);
}

#define HPC_FIELD(field) int(offsetof(HumanPlayerConfigItem, field))

void HumanPlayerConfig_BuildLists() {
    humanplayerconfig_params = ParamList_Create(1);
    ParamList_Add(humanplayerconfig_params, "Save all settings", ParamType_GetPushButton(),
                  int(offsetof(HumanPlayerConfig, saveAll)), HUMANPLAYERCONFIG_EDITOR_ONLY, nullptr);

    ParamList* l = ParamList_Create(HUMANPLAYERCONFIG_ITEM_FIELDS);
    humanplayerconfig_itemParams = l;
    const uint8_t f = HUMANPLAYERCONFIG_PARAM_FLAGS;
    const int r32 = ParamType_GetReal32();
    ParamList_Add(l, "Movement speed scale", r32, HPC_FIELD(movementSpeedScale), f, nullptr);
    ParamList_Add(l, "Forward jump speed (km/h)", r32, HPC_FIELD(forwardJumpSpeed), f, nullptr);
    ParamList_Add(l, "Upward jump speed (km/h)", r32, HPC_FIELD(upwardJumpSpeed), f, nullptr);
    ParamList_Add(l, "In air control speed (km/h)", r32, HPC_FIELD(inAirControlSpeed), f, nullptr);
    ParamList_Add(l, "Throwing base velocity (km/h)", r32, HPC_FIELD(throwingBaseVelocity), f, nullptr);
    ParamList_Add(l, "Peek length right/left (m)", r32, HPC_FIELD(peekLengthSideways), f, nullptr);
    ParamList_Add(l, "Peek length up from crouch (m)", r32, HPC_FIELD(peekLengthUp), f, nullptr);
    ParamList_Add(l, "Time to reach peek length (s)", r32, HPC_FIELD(peekTime), f, nullptr);
    ParamList_Add(l, "Max damage scale", r32, HPC_FIELD(maxDamageScale), f, nullptr);
    ParamList_Add(l, "Electric fence damage scale", r32, HPC_FIELD(electricFenceDamageScale), f, nullptr);
    for (int p = 0; p < HUMANBODYPART_COUNT; p++) {
        std::snprintf(humanplayerconfig_singleNames[p], sizeof(humanplayerconfig_singleNames[p]),
                      "%s damage multiplier SINGLEPLAYER", humanplayerconfig_partNames[p]);
        ParamList_Add(l, humanplayerconfig_singleNames[p], r32,
                      HPC_FIELD(singlePlayerMultipliers) + p * int(sizeof(float)), f, nullptr);
    }
    for (int p = 0; p < HUMANBODYPART_COUNT; p++) {
        std::snprintf(humanplayerconfig_multiNames[p], sizeof(humanplayerconfig_multiNames[p]),
                      "%s damage multiplier MULTIPLAYER", humanplayerconfig_partNames[p]);
        ParamList_Add(l, humanplayerconfig_multiNames[p], r32,
                      HPC_FIELD(multiplayerMultipliers) + p * int(sizeof(float)), f, nullptr);
    }
    ParamList_Add(l, "Define weapon cycle script", ParamType_GetVarString(), HPC_FIELD(weaponCycleScript), f, nullptr);
    ParamList_Add(l, "Define ammo limit script", ParamType_GetVarString(), HPC_FIELD(ammoLimitScript), f, nullptr);
}

// The skeleton a model's animations are keyed by (its first level's), NULL without one.
const uint8_t* HumanPlayerConfig_ModelKey(VirModel* model) {
    Mesh* mesh = VirModel_GetLevelMesh(model, 0);
    return mesh != nullptr ? mesh->slots.skeleton : nullptr;
}

struct HumanPlayerConfigBuild {
    const uint8_t* model;
    int table;   // 0 first person, 1 third person
};

void HumanPlayerConfig_BuildWeaponTable(QTask* definition, void* user) {
    const HumanPlayerConfigBuild* build = static_cast<const HumanPlayerConfigBuild*>(user);
    WeaponType* weapon = reinterpret_cast<WeaponType*>(definition);
    if (weapon->animTables[build->table] != nullptr) {
        WeaponTypeAnim_BuildTables(build->model, weapon->animTables[build->table]);
    }
}

}  // namespace

// --- Registration ------------------------------------------------------------------------------
void HumanPlayerConfig_Register() {
    HumanPlayerConfig_Type =
        TaskType_Create(0, int32_t(sizeof(HumanPlayerConfig)), "HumanPlayerConfig", QTask_GetTypeID());
    uint16_t type = HumanPlayerConfig_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, HumanPlayerConfig_CreateHandler);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, HumanPlayerConfig_DeleteHandler);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), HumanPlayerConfig_GetParameterListHandler);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), HumanPlayerConfig_Nothing);
    TaskType_SetAllowSaveAll(type);

    humanplayerconfig_itemType =
        TaskType_Create(0, int32_t(sizeof(HumanPlayerConfigItem)), "HumanPlayerConfigItem", QTask_GetTypeID());
    type = humanplayerconfig_itemType;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, HumanPlayerConfigItem_CreateHandler);
    TaskType_SetHandler(type, QTASK_EVENT_RUN, HumanPlayerConfig_Nothing);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, HumanPlayerConfigItem_DeleteHandler);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), HumanPlayerConfigItem_GetParameterListHandler);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), HumanPlayerConfigItem_UpdateInternalDataHandler);
    TaskType_SetAllowSaveNoChildren(type);
    HumanPlayerConfig_BuildLists();
}

void HumanPlayerConfig_Unregister() {
    for (ParamList** list : {&humanplayerconfig_itemParams, &humanplayerconfig_params}) {
        if (*list != nullptr) ParamList_Free(*list);
        *list = nullptr;
    }
    humanplayerconfig_current = nullptr;
    TaskType_DeleteAndClear(&humanplayerconfig_itemType);
    TaskType_DeleteAndClear(&HumanPlayerConfig_Type);
}

uint16_t HumanPlayerConfig_GetTypeID() { return HumanPlayerConfig_Type; }
uint16_t HumanPlayerConfigItem_GetTypeID() { return humanplayerconfig_itemType; }
QTask* HumanPlayerConfig_GetCurrent() { return humanplayerconfig_current; }

/*
=============
HumanPlayerConfig_Load

The container under `parent`, remembered as the player configuration, with
the configuration file loaded into it. A missing file leaves it empty and
the settings as they were.
=============
*/
QTask* HumanPlayerConfig_Load(QTask* parent) {
    QTask* container = Task_Create(HumanPlayerConfig_Type, parent, nullptr);
    humanplayerconfig_current = container;
    Task_LoadObjectFile(HUMANPLAYERCONFIG_FILE, container, 0);
    return container;
}

/*
=============
HumanPlayer_ApplyConfig

Speeds in km/h become world units per step (4096 units a metre, 30 steps a
second), lengths in metres world units, the peek time whole steps
(truncated); the multipliers go into the two hit tables.
=============
*/
void HumanPlayer_ApplyConfig(const HumanPlayerConfigItem* item) {
    HumanPlayerSettings* s = HumanPlayer_GetSettings();
    s->movementSpeedScale = item->movementSpeedScale;
    s->forwardJumpSpeed = float(double(item->forwardJumpSpeed) * HUMANPLAYER_KMH_TO_UNITS);
    s->upwardJumpSpeed = float(double(item->upwardJumpSpeed) * HUMANPLAYER_KMH_TO_UNITS);
    s->inAirControlSpeed = float(double(item->inAirControlSpeed) * HUMANPLAYER_KMH_TO_UNITS);
    s->peekLengthSideways = item->peekLengthSideways * 4096.0f;
    s->peekLengthUp = item->peekLengthUp * 4096.0f;
    s->peekTime = HumanPlayer_SecondsToSteps(item->peekTime);
    s->maxDamage = item->maxDamageScale;
    s->electricFenceDamageScale = item->electricFenceDamageScale;
    s->throwingBaseVelocity = item->throwingBaseVelocity;
    HumanHitTable* single = const_cast<HumanHitTable*>(HumanPlayer_GetSinglePlayerHitTable());
    HumanHitTable* multi = const_cast<HumanHitTable*>(HumanPlayer_GetMultiplayerHitTable());
    for (int p = 0; p < HUMANBODYPART_COUNT; p++) {
        single->rows[p].multiplier = item->singlePlayerMultipliers[p];
        multi->rows[p].multiplier = item->multiplayerMultipliers[p];
    }
}

/*
=============
HumanPlayer_SecondsToSteps

Seconds times 30, truncated toward zero, as every level time is counted:
beyond the int32 range it stops at the limit, NaN is 0.
=============
*/
int32_t HumanPlayer_SecondsToSteps(float seconds) {
    return Param_SecondsToSteps(seconds);
}

/*
=============
HumanPlayer_CheckModelsFor

With the first-person model every weapon gets its first-person table; the
player model is required and gives every weapon its third-person table.
=============
*/
void HumanPlayer_CheckModelsFor(const char* firstPersonModel, const char* playerModel) {
    if (VirModel* firstPerson = MTP_GetVirModel(firstPersonModel)) {
        HumanPlayerConfigBuild build{HumanPlayerConfig_ModelKey(firstPerson), 0};
        WeaponType_EnumTypes(HumanPlayerConfig_BuildWeaponTable, &build);
    }
    VirModel* player = MTP_GetVirModel(playerModel);
    if (player == nullptr) {
        PC_Fatal("No %s model found", playerModel);
    }
    HumanPlayerConfigBuild build{HumanPlayerConfig_ModelKey(player), 1};
    WeaponType_EnumTypes(HumanPlayerConfig_BuildWeaponTable, &build);
}

void HumanPlayer_CheckModels() {
    HumanPlayer_CheckModelsFor(HUMANPLAYERCONFIG_FIRST_PERSON_MODEL, HUMANPLAYERCONFIG_PLAYER_MODEL);
}
