// Human natives, pickups, model load and body sounds.
#include "humans/humannatives.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "core/levelid.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/random.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/playeractivation.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "sound/sounddefbase.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/animtrigger.h"
#include "world/boneobj.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/modelobj.h"

// The foot-step variant of each step, walked by nFeetSoundSequence.
static constexpr int32_t humansound_feetSequence[HUMANSOUND_FEET_SEQUENCE] = {
    0, 1, 2, 3, 4, 5, 6, 7, 3, 6, 1, 4, 2, 0, 7, 5, 1, 3, 5, 7, 0, 2, 4, 6, 0, 2, 4, 7, 5, 1, 3};
static constexpr int32_t humansound_ladderSequence[HUMANSOUND_LADDER_SEQUENCE] = {0, 1, 2, 3, 1, 2, 1, 2, 3, 2, 1, 0};
static constexpr int32_t humansound_swimSequence[HUMANSOUND_SWIM_SEQUENCE] = {1, 2, 3, 4, 2, 3, 1, 4, 2, 1, 4, 3};
static constexpr const char* humansound_waterSteps[8] = {"water_w_01", "water_w_02", "water_w_03", "water_w_04",
                                                          "water_w_05", "water_w_06", "water_w_07", "water_w_08"};
// The HumanPlayer states in which foot steps are silent (Part of the player's state table).
static constexpr int32_t HUMANSOUND_SILENT_STATE_A = 1;
static constexpr int32_t HUMANSOUND_SILENT_STATE_B = 24;
static constexpr double HUMAN_UNITS_PER_METRE = 4096.0;
static constexpr int32_t HUMAN_POSE_CROUCHING = 1;

static int32_t humansound_swimCounter;
static int32_t humansound_bodyFallCounter;
static HumanSoundListener humansound_listener;
static void* humansound_listenerUser;

static Human* HumanNatives_AsHuman(QTask* task) { return reinterpret_cast<Human*>(task); }

// A task of the Human type or a type derived from it.
static bool HumanNatives_IsHuman(const QTask* task) {
    return task != nullptr && Human_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, Human_Type);
}

static QTask* HumanNatives_Ground(const Human* human) { return QTaskRef_GetTask(human->ptGroundQTaskRef); }
static QTask* HumanNatives_Task(Human* human) { return &human->bone.model.base.obj.task; }

void HumanSound_SetListener(HumanSoundListener listener, void* user) {
    humansound_listener = listener;
    humansound_listenerUser = user;
}

void HumanSound_ResetCounters() {
    humansound_swimCounter = 0;
    humansound_bodyFallCounter = 0;
}

static void HumanSound_Tell(const char* name, const Vec3d* position, float volumeB) {
    if (humansound_listener != nullptr && name != nullptr && name[0] != '\0') {
        HumanSoundEvent event{name, position, volumeB};
        humansound_listener(&event, humansound_listenerUser);
    }
}

// The player's own human: its sounds play under its view (no 3D distance).
static bool HumanSound_IsPlayer(const Human* human) {
    return HumanPlayer_Type != QTASK_TYPE_UNDEFINED &&
           TaskType_IsA(human->bone.model.base.obj.task.type, HumanPlayer_Type);
}

/*
=============
Human_PlaySoundAt

The player's human plays under its view; another human with a position
plays under the level's free-standing sound parent, placed there; else the
sound plays under the human. A name the mission does not define gives NULL.
=============
*/
QTask* Human_PlaySoundAt(const char* soundName, Human* human, const Vec3d* position) {
    HumanSound_Tell(soundName, position, -1.0f);
    QTask* instance = nullptr;
    if (HumanSound_IsPlayer(human) && human->pHumanView != nullptr) {
        instance = SoundDef_CreateInstance(soundName, human->pHumanView);
    } else if (position != nullptr && Core_GetEffectsParent() != nullptr) {
        instance = SoundDef_CreateInstance(soundName, Core_GetEffectsParent());
        if (instance != nullptr) {
            SoundDef_SetPosition(instance, position);
        }
    } else {
        instance = SoundDef_CreateInstance(soundName, HumanNatives_Task(human));
    }
    return instance;
}

// A sound under the player's view for the player's human, else under the human.
static QTask* HumanSound_PlayOwn(const char* name, Human* human) {
    HumanSound_Tell(name, nullptr, -1.0f);
    QTask* parent = HumanSound_IsPlayer(human) && human->pHumanView != nullptr ? human->pHumanView
                                                                               : HumanNatives_Task(human);
    return SoundDef_CreateInstance(name, parent);
}

// Volume factor B of a started sound (A unchanged), told to the listener too.
static void HumanSound_SetVolumeB(QTask* instance, const char* name, const Vec3d* position, float b) {
    HumanSound_Tell(name, position, b);
    if (instance != nullptr) {
        SoundDef_SetVolume(instance, -1.0f, b);
    }
}

static const GameMaterial* HumanSound_GroundMaterial(const Human* human) {
    return static_cast<const GameMaterial*>(human->groundProbe.material);
}

/*
=============
HumanSound_FeetStep

One foot step: the next variant of the sequence at the last ground hit
point. In water the water step and a wading sound whose volume follows the
depth; on dry ground the material's running or walking name.
=============
*/
static void HumanSound_FeetStep(Human* human) {
    if (HumanNatives_Ground(human) == nullptr || human->isDead) {
        return;
    }
    int32_t index = human->nFeetSoundSequence;
    if (index < 0 || index >= HUMANSOUND_FEET_SEQUENCE) {
        index = 0;  // a restored or damaged counter starts the sequence again
    }
    const int32_t v = humansound_feetSequence[index];
    human->nFeetSoundSequence = index + 1 >= HUMANSOUND_FEET_SEQUENCE ? 0 : index + 1;
    const Vec3d* point = &human->groundProbe.hitPoint;

    if (human->wadingDepth > 0.0f) {
        Human_PlaySoundAt(humansound_waterSteps[v], human, point);
        const char* wade = (v & 1) == 0 ? "wade_01" : "wade_02";
        float volume = human->wadingDepth * HUMANSOUND_WADE_VOLUME_PER_UNIT;
        volume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
        QTask* sound = Human_PlaySoundAt(wade, human, point);
        HumanSound_SetVolumeB(sound, wade, point, volume);
        return;
    }
    if (HumanSound_IsPlayer(human) && (human->State.nStateState == HUMANSOUND_SILENT_STATE_A ||
                                       human->State.nStateState == HUMANSOUND_SILENT_STATE_B)) {
        return;
    }
    const GameMaterial* material = HumanSound_GroundMaterial(human);
    if (material == nullptr) {
        return;
    }
    const char* name = human->isRunning ? material->runSounds[v] : material->walkSounds[v];
    QTask* sound = Human_PlaySoundAt(name, human, point);
    if (sound != nullptr && Game_GetMode() == 1 && TaskType_IsA(sound->type, SoundDefBase_Type)) {
        reinterpret_cast<SoundDefBase*>(sound)->distanceScale = 1.5f;
    }
    if (human->ePose == HUMAN_POSE_CROUCHING) {
        HumanSound_SetVolumeB(sound, name, point, 0.5f);
    }
    // The step is heard in the room the human stands in.
    if (sound != nullptr) {
        SoundDef_SetSector(sound, static_cast<QTask*>(human->sector));
    }
}

/*
=============
Human_TriggerAnimTriggerHandler

The animation triggers humans answer: foot steps and the dead body's fall.
Any other trigger number is fatal, as the animation data is then wrong.
=============
*/
void Human_TriggerAnimTriggerHandler(QTask*, void* data) {
    const AnimTriggerFireRecord* record = static_cast<const AnimTriggerFireRecord*>(data);
    if (record == nullptr || record->object == nullptr || !HumanNatives_IsHuman(record->object)) {
        return;  // a row that names the type fired for an object of another kind
    }
    HumanSound_OnTrigger(HumanNatives_AsHuman(record->object), record->key);
}

void HumanSound_OnTrigger(Human* human, int32_t key) {
    switch (key) {
        case HUMANANIM_TRIGGER_FEETSOUND:
            HumanSound_FeetStep(human);
            break;
        case HUMANANIM_TRIGGER_DEADBODY_SOUND: {
            const GameMaterial* material = HumanSound_GroundMaterial(human);
            if (HumanNatives_Ground(human) != nullptr && material != nullptr) {
                Human_PlaySoundAt(material->deadBodyLandSounds[humansound_bodyFallCounter], human,
                                  &human->groundProbe.hitPoint);
                humansound_bodyFallCounter = (humansound_bodyFallCounter + 1) % HUMANSOUND_BODYFALL_COUNT;
            }
            break;
        }
        default:
            PC_Fatal("Unknown animtrigger for human: %d", key);
    }
}

void Human_PlayLadderSound(Human* human) {
    int32_t index = human->nClimbLadderSoundSequence;
    if (index < 0 || index >= HUMANSOUND_LADDER_SEQUENCE) {
        index = 0;
    }
    const int32_t v = humansound_ladderSequence[index];
    human->nClimbLadderSoundSequence = (index + 1) % HUMANSOUND_LADDER_SEQUENCE;
    if ((human->State.bStateSignal & HUMAN_SIGNAL_LADDER) == 0) {
        char name[32];
        std::snprintf(name, sizeof(name), "walk_ladder_%d", v + 1);
        Human_PlaySoundAt(name, human, &human->bone.model.base.obj.position);
    }
}

void Human_PlaySwimSound(Human* human) {
    humansound_swimCounter = (humansound_swimCounter + 1) % HUMANSOUND_SWIM_SEQUENCE;
    char name[32];
    std::snprintf(name, sizeof(name), "swim_%02d", humansound_swimSequence[humansound_swimCounter]);
    HumanSound_PlayOwn(name, human);
}

void Human_PlaySoundVariant(Human* human, const char* baseName, int32_t count) {
    if (human->hitSound != nullptr) {
        if (QTask* playing = QTaskRef_GetTask(human->hitSound)) {
            Task_Delete(playing);
        }
    }
    RandomState* random = Game_GetLevelRandom();
    const uint32_t value = random != nullptr ? Random_Next(random) : 0;
    char name[64];
    std::snprintf(name, sizeof(name), "%s%u", baseName, count > 0 ? value % uint32_t(count) : 0u);
    HumanSound_PlayOwn(name, human);
}

/*
=============
Human_UpdateCough

Each step: while the human stands in smoke and no cough plays, a cough
starts under its view and is kept referenced; the smoke flag is then
cleared for the smoke areas to set again.
=============
*/
void Human_UpdateCough(Human* human) {
    if (human->isInSmoke && QTaskRef_GetTask(human->coughSound) == nullptr && human->pHumanView != nullptr) {
        HumanSound_Tell("cough", nullptr, -1.0f);
        QTask* cough = SoundDef_CreateInstance("cough", human->pHumanView);
        if (cough != nullptr) {
            if (human->coughSound == nullptr) {
                human->coughSound = Task_NewRef(cough);
            } else {
                QTaskRef_SetTask(human->coughSound, cough);
            }
        }
    }
    human->isInSmoke = 0;
}

void Human_SmokeAreaHandler(QTask* task, void* data) {
    Human* human = HumanNatives_AsHuman(task);
    const HumanSmokeAreaData* area = static_cast<const HumanSmokeAreaData*>(data);
    if (area == nullptr) {
        return;
    }
    const Vec3d& p = human->bone.model.base.obj.position;
    const double dx = p.x - area->centre.x, dy = p.y - area->centre.y, dz = p.z - area->centre.z;
    if (dx * dx + dy * dy + dz * dz <= double(area->radius) * double(area->radius)) {
        human->isInSmoke = 1;
    }
}

// --- Model ----------------------------------------------------------------------------------

// A model a human can wear: at least one level, a mesh and a skinned skeleton.
static bool HumanModel_IsUsable(VirModel* model) {
    if (model == nullptr || model->levelCount < 1) {
        return false;
    }
    Mesh* mesh = VirModel_GetLevelMesh(model, 0);
    return mesh != nullptr && mesh->header.kind == MESH_KIND_SKINNED && mesh->header.boneCount >= 1 &&
           mesh->slots.skeleton != nullptr;
}

/*
=============
Human_ReloadModel

Releases the animation of the old model, picks the variant, loads the new
model without the bomb backpack in single player, and sets the animation up
again. A model that is not a skinned skeleton leaves the human without one
(it deletes itself at its next run).
=============
*/
void Human_ReloadModel(Human* human) {
    BoneDynCubeObj* body = &human->bone;
    if (body->model.model != nullptr) {
        HumanAnim_Release(human);
    }
    Human_PickModelVariant(human->Model);
    const bool single = Game_GetMode() != 1;
    if (single) {
        ModelObj_ExcludeMagicObj("bombbackpack");
    }
    VirModel* model = MTP_GetVirModel(human->Model);
    if (!HumanModel_IsUsable(model)) {
        model = nullptr;
    }
    BoneObj_SetModel(body, model);
    human->deadBonesModel = nullptr;  // the dead body's bones are looked up again
    if (model != nullptr) {
        HumanAnim_InitBones(human, 1);
    }
    if (single) {
        ModelObj_ClearMagicObjExclusions();
    }
    if (human->pWeaponHandler != nullptr) {
        human->pWeaponHandler->team = human->Team;
    }
}

void Human_SetModelAndTeam(Human* human, const char* modelName, int32_t team) {
    std::snprintf(human->Model, sizeof(human->Model), "%s", modelName != nullptr ? modelName : "");
    human->Team = team;
    Human_ReloadModel(human);
}

// --- Natives ----------------------------------------------------------------------------------

static WeaponHandler* HumanNatives_Context(uintptr_t context) {
    return Game_GetMode() == 1 ? nullptr : reinterpret_cast<WeaponHandler*>(context);
}

/*
=============
HumanNatives_IdArg

A weapon or ammunition argument: a text ("WEAPON_ID_KNIFE") or the
definition's constant (WEAPON_ID_KNIFE), which is an integer and reads as
no text; the integer is then written out as its number.
=============
*/
static const char* HumanNatives_IdArg(int index, ScriptCallContext* call, char* text, int size) {
    text[0] = '\0';
    Script_GetStringArg(index, call, text, size);
    if (text[0] == '\0' || text[0] == ' ') {
        std::snprintf(text, size_t(size), "%d", Script_GetIntArg(index, call));
    }
    return text;
}

// A weapon named by its id text, or by the number its constant evaluates to.
static const char* HumanNatives_WeaponIdText(const char* text) {
    if (text == nullptr || text[0] == '\0') {
        return nullptr;
    }
    char* end = nullptr;
    const long id = std::strtol(text, &end, 10);
    if (end != text && *end == '\0') {
        const WeaponType* weapon = WeaponType_GetFromID(int32_t(id));
        return weapon != nullptr ? weapon->weaponId : nullptr;
    }
    return text;
}

ScriptValue* Human_AddWeapon(ScriptValue* result, uintptr_t context, ScriptCallContext* call) {
    WeaponHandler* handler = HumanNatives_Context(context);
    if (handler != nullptr && Script_GetArgCount(call) >= 1) {
        char text[64] = {};
        HumanNatives_IdArg(0, call, text, sizeof(text));
        if (const char* id = HumanNatives_WeaponIdText(text)) {
            WeaponHandler_GiveWeapon(handler, id, 1);
        }
    }
    return Script_SetIntValue(result, 1);
}

/*
=============
Human_AddAmmo

Without a context or in a network game nothing is added and the answer is
2; with exactly two arguments the ammunition is added (2), with any other
count nothing is added (0).
=============
*/
ScriptValue* Human_AddAmmo(ScriptValue* result, uintptr_t context, ScriptCallContext* call) {
    WeaponHandler* handler = HumanNatives_Context(context);
    if (handler == nullptr) {
        return Script_SetIntValue(result, 2);
    }
    if (Script_GetArgCount(call) != 2) {
        return Script_SetIntValue(result, 0);
    }
    char text[64] = {};
    HumanNatives_IdArg(0, call, text, sizeof(text));
    const int32_t amount = Script_GetIntArg(1, call);
    const AmmoType* ammo = nullptr;
    char* end = nullptr;
    const long id = std::strtol(text, &end, 10);
    if (end != text && *end == '\0') {
        ammo = AmmoType_GetFromID(int32_t(id));
    }
    WeaponHandler_AddAmmo(ammo != nullptr ? ammo->ammoId : text, handler, amount);
    return Script_SetIntValue(result, 2);
}

ScriptValue* Human_AddAmmoForWeapon(ScriptValue* result, uintptr_t context, ScriptCallContext* call) {
    WeaponHandler* handler = HumanNatives_Context(context);
    const int count = Script_GetArgCount(call);
    if (handler == nullptr || count < 2) {
        return Script_SetIntValue(result, 0);
    }
    char text[64] = {};
    HumanNatives_IdArg(0, call, text, sizeof(text));
    const int32_t amount = Script_GetIntArg(1, call);
    int32_t fireType = count >= 3 ? Script_GetIntArg(2, call) : 0;
    fireType = fireType < 0 ? 0 : fireType > 1 ? 1 : fireType;
    WeaponType* weapon = WeaponType_GetFromIDText(text);
    if (weapon != nullptr) {
        WeaponAmmoInfo info{};
        WeaponType_QueryAmmoInfo(weapon, &info);
        if (const AmmoType* ammo = info.slot[fireType].ammoType) {
            WeaponHandler_AddAmmo(ammo->ammoId, handler, amount);
        }
    }
    return Script_SetIntValue(result, 0);
}

/*
=============
Human_PopPosition

Moves the human of a level task id to a point given in metres, dropping
what it stood on, as any teleport moves a human (its eye goes with it);
the player's climbing, activation and peeking end. An id outside the level
table or a task that is not a human does nothing.
=============
*/
ScriptValue* Human_PopPosition(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    if (Script_GetArgCount(call) < 4) {
        return Script_SetIntValue(result, 0);
    }
    const int32_t id = Script_GetIntArg(0, call);
    if (id < 0 || id >= LEVELQTASKID_COUNT) {
        return Script_SetIntValue(result, 0);
    }
    QTask* task = LevelQTaskID_GetTask(id);
    if (task == nullptr || !HumanNatives_IsHuman(task)) {
        return Script_SetIntValue(result, 0);
    }
    Human* human = HumanNatives_AsHuman(task);
    const Vec3d to{Script_GetRealArg(1, call) * HUMAN_UNITS_PER_METRE, Script_GetRealArg(2, call) * HUMAN_UNITS_PER_METRE,
                   Script_GetRealArg(3, call) * HUMAN_UNITS_PER_METRE};
    Human_ClearGroundIfAny(human);
    Human_MoveTo(human, &to);
    if (HumanPlayer_IsHumanPlayer(task)) HumanPlayer_ResetActions(reinterpret_cast<HumanPlayer*>(task));
    return Script_SetIntValue(result, 0);
}

ScriptValue* Human_GetCutSceneDeltaTime(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    QTask* task = LevelQTaskID_GetTask(0);
    if (task == nullptr || !HumanNatives_IsHuman(task)) {
        return Script_SetIntValue(result, 0);
    }
    const float value = HumanNatives_AsHuman(task)->avChannel[0] * 1.5f;
    return Script_SetIntValue(result, Script_RealToInt(double(value)));
}

// --- Pickups ----------------------------------------------------------------------------------

static AmmoItem* HumanPickup_AddToPool(WeaponHandler* handler, const AmmoType* ammo, int32_t amount) {
    AmmoItem* pool = ammo != nullptr ? WeaponHandler_FindAmmoByType(handler, ammo) : nullptr;
    if (pool == nullptr) {
        return nullptr;
    }
    int64_t count = int64_t{pool->count} + amount;
    if (pool->limit != -1) {
        count = count < 0 ? 0 : count > pool->limit ? pool->limit : count;
    }
    pool->count = count > INT32_MAX ? INT32_MAX : count < INT32_MIN ? INT32_MIN : int32_t(count);
    return pool;
}

void Human_AmmoPickupHandler(QTask* task, void* data) {
    Human* human = HumanNatives_AsHuman(task);
    HumanAmmoPickupData* pickup = static_cast<HumanAmmoPickupData*>(data);
    pickup->answer = nullptr;
    if (human->pWeaponHandler == nullptr || (human->isDead && !pickup->forced)) {
        return;
    }
    HumanPickup_AddToPool(human->pWeaponHandler, AmmoType_GetFromID(pickup->ammoId), pickup->amount);
    pickup->answer = Human_PlaySoundAt("weaponpickup_1", human, &human->bone.model.base.obj.position);
}

/*
=============
Human_PickUpWeapon

A weapon new to the handler comes with the pickup's clip and ammunition. A
weapon already carried adds only the ammunition: each fire type's pool grows
by its count, and a gun (not a grenade, mine, flashbang, smoke grenade or
medipack, whose count is the weapon itself) also gets the clip's rounds.
=============
*/
int Human_PickUpWeapon(Human* human, WeaponType* weapon, HumanGunPickupData* query) {
    WeaponHandler* handler = human->pWeaponHandler;
    if (handler == nullptr || weapon == nullptr) {
        return 0;
    }
    if (WeaponHandler_GiveWeapon(handler, weapon->weaponId, 0)) {
        WeaponHandler_SetWeaponAmmo(weapon->weaponId, query->clip, handler, query->ammo0, query->ammo1);
        return 1;
    }
    WeaponAmmoInfo info{};
    WeaponType_QueryAmmoInfo(weapon, &info);
    HumanPickup_AddToPool(handler, info.slot[0].ammoType, query->ammo0);
    HumanPickup_AddToPool(handler, info.slot[1].ammoType, query->ammo1);
    const bool countsItself = weapon->category >= 4 && weapon->category <= 8;
    if (!countsItself && info.slot[0].ammoType != nullptr) {
        WeaponHandler_AddAmmo(info.slot[0].ammoType->ammoId, handler, query->clip);
    }
    return 0;
}

void Human_GunPickupHandler(QTask* task, void* data) {
    Human* human = HumanNatives_AsHuman(task);
    HumanGunPickupData* pickup = static_cast<HumanGunPickupData*>(data);
    pickup->answer = nullptr;
    if (human->pWeaponHandler == nullptr || (human->isDead && !pickup->forced)) {
        return;
    }
    Human_PickUpWeapon(human, WeaponType_GetFromID(pickup->weaponId), pickup);
    if (Game_GetMode() == 1 && human->isDead) {
        return;
    }
    pickup->answer = Human_PlaySoundAt("weaponpickup_1", human, &human->bone.model.base.obj.position);
}

// --- Registration -----------------------------------------------------------------------------

void Human_RegisterNatives() {
    Script_RegisterIntFunction("Human_AddWeapon", Human_AddWeapon, 1);
    Script_RegisterIntFunction("Human_AddAmmo", Human_AddAmmo, -1);
    Script_RegisterIntFunction("Human_AddAmmoForWeapon", Human_AddAmmoForWeapon, -1);
    Script_RegisterIntFunction("Human_PopPosition", Human_PopPosition, 4);
    Script_RegisterIntFunction("Human_GetCutSceneDeltaTime", Human_GetCutSceneDeltaTime, 0);
}

void Human_RemoveNatives() {
    for (const char* name : {"Human_AddWeapon", "Human_AddAmmo", "Human_AddAmmoForWeapon", "Human_PopPosition",
                             "Human_GetCutSceneDeltaTime"}) {
        ScriptSymbol* symbol = nullptr;
        if (Script_FindSymbol(name, &symbol)) {
            Script_RemoveSymbol(name);
        }
    }
}

void Human_SetNativeContext(WeaponHandler* handler) {
    for (const char* name : {"Human_AddWeapon", "Human_AddAmmo", "Human_AddAmmoForWeapon"}) {
        ScriptSymbol* symbol = nullptr;
        if (Script_FindSymbol(name, &symbol)) {
            symbol->value = reinterpret_cast<uintptr_t>(handler);
        }
    }
}
