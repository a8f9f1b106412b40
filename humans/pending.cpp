// Neutral stand-ins for the services of humans and the player, until the humans subsystem is built.
#include "humans/pending.h"

#include <cstdio>

#include "core/commandline.h"
#include "game/pending.h"
#include "core/qtask.h"
#include "humans/human.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"

uint16_t HumanCamera_Type = QTASK_TYPE_UNDEFINED;
uint16_t Human_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanPlayerConfig_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanPlayer_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanPlayerInput_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanSoldier_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanAIConfig_Type = QTASK_TYPE_UNDEFINED;

void HumanAIConfig_LoadSettings() {}

void HumanCamera_Register() {
    HumanCamera_Type = TaskType_Create(0, sizeof(QTask), "HumanCamera", QTask_GetTypeID());
}

void HumanPlayerConfig_Register() {
    HumanPlayerConfig_Type = TaskType_Create(0, sizeof(QTask), "HumanPlayerConfig", QTask_GetTypeID());
}

void HumanPlayer_Register() {
    HumanPlayer_Type = TaskType_Create(0, sizeof(QTask), "HumanPlayer", QTask_GetTypeID());
}

// The Record: and Playback: switches: file names and flags of player input
// recording and playback.
static char humans_recordFile[256];
static char humans_playbackFile[256];
static int humans_record;
static int humans_playback;

static void HumanPlayerInput_OnRecord(const char* value) {
    if (value[0] != '\0') {
        std::snprintf(humans_recordFile, sizeof(humans_recordFile), "%s", value);
        humans_record = 1;
    }
}

static void HumanPlayerInput_OnPlayback(const char* value) {
    if (value[0] != '\0') {
        std::snprintf(humans_playbackFile, sizeof(humans_playbackFile), "%s", value);
        humans_playback = 1;
    }
}

const char* HumanPlayerInput_GetRecordFile() { return humans_record ? humans_recordFile : nullptr; }
const char* HumanPlayerInput_GetPlaybackFile() { return humans_playback ? humans_playbackFile : nullptr; }

void HumanPlayerInput_Register() {
    HumanPlayerInput_Type = TaskType_Create(0, sizeof(QTask), "HumanPlayerInput", QTask_GetTypeID());
    CommandLine_ParseStoredSwitch(HumanPlayerInput_OnRecord, "Record:");
    CommandLine_ParseStoredSwitch(HumanPlayerInput_OnPlayback, "Playback:");
}

void HumanSoldier_Register() {
    HumanSoldier_Type = TaskType_Create(0, sizeof(QTask), "HumanSoldier", QTask_GetTypeID());
}

void HumanAIConfig_Register() {
    HumanAIConfig_Type = TaskType_Create(0, sizeof(QTask), "HumanAIConfig", QTask_GetTypeID());
}

void HumanAIConfig_Unregister() {
    TaskType_DeleteAndClear(&HumanAIConfig_Type);
}

void HumanCamera_Unregister() {
    TaskType_DeleteAndClear(&HumanCamera_Type);
}

void HumanPlayerConfig_Unregister() {
    TaskType_DeleteAndClear(&HumanPlayerConfig_Type);
}

void HumanPlayerInput_Unregister() {
    TaskType_DeleteAndClear(&HumanPlayerInput_Type);
}

void HumanPlayer_Unregister() {
    TaskType_DeleteAndClear(&HumanPlayer_Type);
}

void HumanSoldier_Unregister() {
    TaskType_DeleteAndClear(&HumanSoldier_Type);
}

void Human_PickModelVariant(char*) {}

int HumanCamera_ShowsFirstPersonOf(QTask*, QTask*) { return 0; }

// --- Stand-ins of the animation module ---------------------------------------------------
void HumanAnim_InitBones(Human*, int32_t) {}
void HumanAnim_Release(Human*) {}
void HumanAnim_SetMainAnim(void*, float, Human*, float) {}
void HumanAnim_PlayWeaponAnim(int32_t, Human*, float, float) {}
void HumanAnim_PlayWeaponAnimAtEnd(int32_t, Human*, float) {}
void HumanAnim_CrossFade(float, Human*, void*, float) {}
void HumanAnim_BlendWeaponAnim(int32_t, Human*, float, float) {}
void HumanAnim_CrossFadeByName(Human*, const char*, float, float) {}
void HumanAnim_ReleaseUpperBody(Human*, float) {}
void HumanAnim_SetSpeed(Human*, float) {}
HumanAnimatedInfo* HumanAnim_GetAnimatedInfo(VirModel*) { return nullptr; }
void HumanAnim_MapBonePart(VirModel*, const char*, int32_t) {}
int32_t HumanAnim_GetBonePart(VirModel*, int32_t) { return HUMANBODYPART_UPPER_BODY; }
bool HumanAnim_IsBlendDone(Human*) { return true; }
void HumanAnim_Step(Human*) {}
void* Human_GetWeaponAnimTable(Human*) { return nullptr; }

// Without the weapon magic object: the human's position raised 1 m and its orientation.
void Human_GetWeaponMagicPos(Human* human, Vec3d* position, Matrix33* orientation) {
    if (position != nullptr) {
        *position = human->bone.model.base.obj.position;
        position->z += 4096.0;
    }
    if (orientation != nullptr) {
        *orientation = human->bone.model.orientation;
    }
}

// --- Stand-ins of the model, sound and pickup services -----------------------------------
/*
Human_ReloadModel: the named model when it has a level, a mesh and a skinned
skeleton; otherwise no model (the human then deletes itself at its next run).
*/
void Human_ReloadModel(Human* human) {
    if (human->bone.model.model != nullptr) {
        HumanAnim_Release(human);
    }
    Human_PickModelVariant(human->Model);
    human->Model[sizeof(human->Model) - 1] = '\0';
    VirModel* model = human->Model[0] != '\0' ? MTP_GetVirModel(human->Model) : nullptr;
    bool skinned = false;
    for (int i = 0; model != nullptr && i < model->levelCount && i < MTP_MAX_LEVELS; i++) {
        const MTPModel* level = model->levels[i];
        skinned = skinned || (level != nullptr && level->mesh != nullptr && level->mesh->header.kind == MESH_KIND_SKINNED);
    }
    if (!skinned) {
        model = nullptr;
    }
    BoneObj_SetModel(&human->bone, model);
    if (model != nullptr) {
        HumanAnim_InitBones(human, 1);
    }
}

void Human_SetModelAndTeam(Human* human, const char* modelName, int32_t team) {
    std::snprintf(human->Model, sizeof(human->Model), "%s", modelName != nullptr ? modelName : "");
    human->Team = team;
    Human_ReloadModel(human);
}

QTask* Human_PlaySoundAt(const char*, Human*, const Vec3d*) { return nullptr; }
void Human_PlayLadderSound(Human*) {}
void Human_PlaySwimSound(Human*) {}
void Human_PlaySoundVariant(Human*, const char*, int32_t) {}
void Human_UpdateCough(Human*) {}
void Human_TriggerAnimTriggerHandler(QTask*, void*) {}
void Human_SmokeAreaHandler(QTask*, void*) {}
void Human_AmmoPickupHandler(QTask*, void*) {}
void Human_GunPickupHandler(QTask*, void*) {}

// --- Stand-ins of the natives: equip the bound weapon handler ----------------------------
namespace {
WeaponHandler* humans_nativeContext;

ScriptValue* HumanNative_AddWeapon(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (humans_nativeContext != nullptr && Script_HasArg(0, ctx) && !Game_IsMultiplayer()) {
        const WeaponType* weapon = WeaponType_GetFromID(Script_GetIntArg(0, ctx));
        if (weapon != nullptr && weapon->weaponId[0] != '\0') {
            WeaponHandler_GiveWeapon(humans_nativeContext, weapon->weaponId, 1);
        }
    }
    return Script_SetIntValue(result, 1);
}

ScriptValue* HumanNative_AddAmmo(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (humans_nativeContext == nullptr || Game_IsMultiplayer()) {
        return Script_SetIntValue(result, 2);
    }
    if (Script_GetArgCount(ctx) != 2) {
        return Script_SetIntValue(result, 0);
    }
    char name[64];
    Script_GetStringArg(0, ctx, name, int(sizeof(name)));
    WeaponHandler_AddAmmo(name, humans_nativeContext, Script_GetIntArg(1, ctx));
    return Script_SetIntValue(result, 2);
}

ScriptValue* HumanNative_Zero(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, 0);
}
}  // namespace

void Human_RegisterNatives() {
    Script_RegisterIntFunction("Human_AddWeapon", HumanNative_AddWeapon, 1);
    Script_RegisterIntFunction("Human_AddAmmo", HumanNative_AddAmmo, 2);
    Script_RegisterIntFunction("Human_AddAmmoForWeapon", HumanNative_Zero, -1);
    Script_RegisterIntFunction("Human_PopPosition", HumanNative_Zero, 4);
    Script_RegisterIntFunction("Human_GetCutSceneDeltaTime", HumanNative_Zero, 0);
}

void Human_RemoveNatives() {
    Script_RemoveSymbol("Human_AddWeapon");
    Script_RemoveSymbol("Human_AddAmmo");
    Script_RemoveSymbol("Human_AddAmmoForWeapon");
    Script_RemoveSymbol("Human_PopPosition");
    Script_RemoveSymbol("Human_GetCutSceneDeltaTime");
}

void Human_SetNativeContext(WeaponHandler* handler) { humans_nativeContext = handler; }

