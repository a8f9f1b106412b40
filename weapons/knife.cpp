// Knife: the melee fire type, its fan of short traces and its blow.
#include "weapons/knife.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "game/game.h"
#include "humans/human.h"
#include "render/modelres.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/firetype.h"
#include "weapons/gunshot.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

// Defines a fire type whose blow is a fan of short line traces instead of a bullet. Knife_Register
// creates the task type, binds its handlers and builds the parameter list that exposes the tunable
// fields. On a fire event, Knife_FireHandler calls Knife_Trace at successive angles until one
// reports a hit, then fills the fire record with the delay and recoil damping. Knife_Trace picks
// the hit sound and sends the damage event to the target. The parameter list, the animation
// counter and the statistics are file-level state shared by the knives.
uint16_t Knife_Type = QTASK_TYPE_UNDEFINED;


namespace {

// Radians in one degree: "Trace FOV" is kept in degrees, while Knife_Trace turns by radians.
constexpr float KNIFE_DEGREES = 0.017453292f;
// Size given to ParamList_Create; it matches the nine entries added in Knife_Register, so change
// both together.
constexpr int KNIFE_PARAMETERS = 9;

// Built in Knife_Register and freed in Knife_Unregister; Knife_GetParameterList hands out this
// same pointer for each knife, so callers must not free it.
ParamList* knife_params;
KnifeStats knife_stats;
// Shared by every knife: successive blows cycle through the names.
int32_t knife_animCounter;

// The cast relies on the QTask being the first member of Knife; keep it there.
Knife* AsKnife(QTask* task) { return reinterpret_cast<Knife*>(task); }

// Counts the filled names. Knife_GetAnimHandler uses the result as an upper bound on its index, so
// the names are expected to be filled from the front.
int32_t Knife_CountNames(const Knife* knife) {
    int32_t n = 0;
    for (const auto& name : knife->fireAnim1st) {
        if (name[0] != '\0') n++;
    }
    return n;
}

// Defaults for a new knife. The names become fire_knife_1st, fire_knife1_1st and fire_knife2_1st,
// which gives an animCount of 3.
void Knife_CreateHandler(QTask* task, void*) {
    Knife* knife = AsKnife(task);
    knife->traces = 3;
    knife->traceFov = 30.0f;
    knife->delay = 0.5f;
    knife->damageFactor = 0.3f;
    std::snprintf(knife->fireAnim1st[0], KNIFE_NAME_SIZE, "fire_knife_1st");
    for (int i = 1; i < KNIFE_ANIM_NAMES; i++) {
        std::snprintf(knife->fireAnim1st[i], KNIFE_NAME_SIZE, "fire_knife%d_1st", i);
    }
    knife->fireAnim3rd[0] = '\0';
    knife->fireSound[0] = '\0';
    knife->animCount = Knife_CountNames(knife);
}

void Knife_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = knife_params; }

// animCount is derived from the names, so it has to be counted again once parameters have changed;
// otherwise the animation cycle would run on the old count.
void Knife_UpdateInternalData(QTask* task, void*) {
    Knife* knife = AsKnife(task);
    knife->animCount = Knife_CountNames(knife);
}

void Knife_CreateParameters(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(Knife_Type, static_cast<WeaponParamCreateRequest*>(data));
}

/*
Knife_GetAnimHandler: first-person blows cycle through the knife's names
(the counter is shared by every knife); third person has one name.
*/
void Knife_GetAnimHandler(QTask* task, void* data) {
    Knife* knife = AsKnife(task);
    WeaponAnimRequest* request = static_cast<WeaponAnimRequest*>(data);
    if (request == nullptr) {
        return;
    }
    if (request->kind == WEAPONANIM_1ST_FIRE) {
        if (knife->animCount <= 0) {
            return;
        }
        // The check comes before the index is used because the shared counter may have been
        // advanced by a knife with more names. With three names it gives 0, 1, 2, and the stored 3
        // then wraps to 0.
        if (knife_animCounter < 0 || knife_animCounter >= knife->animCount) {
            knife_animCounter = 0;
        }
        const char* name = knife->fireAnim1st[knife_animCounter];
        // Advances even when the request has no model, so such a request still uses up one turn of
        // the cycle.
        knife_animCounter++;
        if (request->model != nullptr) {
            request->result = ModelRes_FindAnim(request->model, name);
        }
    } else if (request->kind == WEAPONANIM_3RD_FIRE) {
        if (request->model != nullptr && knife->fireAnim3rd[0] != '\0') {
            request->result = ModelRes_FindAnim(request->model, knife->fireAnim3rd);
        }
    }
}

// Maps the traced surface to its game material, preferring the back material when both are set.
// The match is by address against the QMaterial embedded in each game material, so a material from
// elsewhere gives null and the blow makes no surface sound.
const GameMaterial* Knife_FindGameMaterial(const TraceResult* hit) {
    const QMaterial* material = hit->backMaterial != nullptr ? hit->backMaterial : hit->frontMaterial;
    if (material == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < GAMEMATERIAL_COUNT; i++) {
        const GameMaterial* g = GameMaterial_Get(i);
        if (g != nullptr && &g->q == material) return g;
    }
    return nullptr;
}

void Knife_PlaySoundAt(const char* name, const Vec3d* point) {
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    // Recorded before the sound is created, so the statistics show the name asked for even if no
    // instance results.
    std::snprintf(knife_stats.lastHitSound, sizeof(knife_stats.lastHitSound), "%s", name);
    // The sound is parented to the current level, or to the top of the task tree when there is no
    // level.
    QTask* parent = Level_GetCurrent();
    if (QTask* sound = SoundDef_CreateInstance(name, parent != nullptr ? parent : QTask_WalkTop())) {
        Task_SendEvent(sound, SetSoundPosition_Event, const_cast<Vec3d*>(point));
    }
}

/*
Knife_FireHandler: up to "Traces" traces from -FOV/2 in steps of FOV/n,
stopping at the first that hits; a miss still costs the refire delay and
plays the fire sound.
*/
void Knife_FireHandler(QTask* task, void* data) {
    Knife* knife = AsKnife(task);
    WeaponFireRequest* record = static_cast<WeaponFireRequest*>(data);
    if (record == nullptr) {
        return;
    }
    // "Traces" below 1 (a hand-edited file) still gives one blow.
    const int32_t n = knife->traces >= 1 ? knife->traces : 1;
    // With the defaults, 30 degrees over 3 traces is a step of 10, so the traces go out at -15, -5
    // and 5 degrees.
    const float step = knife->traceFov / float(n) * KNIFE_DEGREES;
    float angle = -knife->traceFov / 2.0f * KNIFE_DEGREES;
    for (int32_t i = 0; i < n; i++) {
        if (Knife_Trace(record, knife, angle)) {
            // Stopping here limits a blow to one target; going on could damage the same body
            // several times.
            break;
        }
        angle += step;
    }
    // A blow spends no ammunition, hit or miss.
    record->roundsUsed = 0;
    // Seconds to game steps at 30 a second, with the fraction dropped: the default 0.5 gives 15
    // steps.
    record->busySteps = int32_t(knife->delay * 30.0f);
    record->kickDamping = 0.1f;
    record->crosshairDamping = 0.01f;
    record->alphaKick = 0.01f;
    if (record->handler != nullptr && knife->fireSound[0] != '\0') {
        knife_stats.fireSounds++;
        WeaponHandler_PlayWeaponSound(knife->fireSound, 0, record->handler);
    }
}

}  // namespace

/*
Knife_Trace: one 3 m segment turned about the vertical by `angle`; the
first thing met takes the blow: a stab or a punch sound on a human, the
material's knife sound elsewhere, and WeaponHit with the knife's damage.
*/
bool Knife_Trace(WeaponFireRequest* record, Knife* knife, float angle) {
    Matrix33 turned;
    Matrix_RotateZ(record->orientation, &turned, angle);
    // The second column of the turned matrix is the forward direction of the blow.
    const Vec3 d{turned.m[1], turned.m[4], turned.m[7]};
    // Counted before the world is looked up, so a trace attempted without a world is included.
    knife_stats.traces++;
    knife_stats.lastDirection = d;
    const Vec3d start{record->position[0], record->position[1], record->position[2]};
    const Vec3d end{start.x + d.x * KNIFE_REACH, start.y + d.y * KNIFE_REACH, start.z + d.z * KNIFE_REACH};
    WeaponCollisionRecord query{0, {nullptr, record->holder, nullptr}, 1.0f};
    TraceResult hit{};
    CubeWorld* world = Game_GetCurrentWorld();
    if (world == nullptr) {
        return false;
    }
    World_TraceLines(world, &start, &end, &hit, 1, ObjMsg_GetWeaponCollisionEvaluateEvent(), &query, 0xFFFFFFFFu);
    // A hit without an object counts as a miss, and the fan moves on to its next angle.
    if (!hit.hit || hit.object == nullptr) {
        return false;
    }
    QTask* target = hit.object;
    const uint16_t humanType = Human_GetTypeID();
    // The type is checked for being defined first, so the IsA test is not made against an
    // unregistered human type.
    const bool human = TaskType_IsDefined(humanType) && TaskType_IsA(target->type, humanType);
    if (human) {
        const bool knifeWeapon = record->weapon != nullptr && record->weapon->weaponClass == WEAPONTYPE_KNIFE;
        // A knife-class weapon has one fixed sound. Other weapons draw one of two punches from the
        // level's random generator, which advances that generator's sequence only on this branch.
        const char* name = knifeWeapon ? "stab_01"
                                       : (Random_Range(Game_GetLevelRandom(), 2) == 0 ? "punched_01" : "punched_02");
        Knife_PlaySoundAt(name, &hit.point);
    } else if (const GameMaterial* material = Knife_FindGameMaterial(&hit)) {
        // The knife's sound is the name stored after the grenade hit sounds.
        char name[GAMEMATERIAL_NAME + 1];
        std::memcpy(name, material->text, GAMEMATERIAL_NAME);
        name[GAMEMATERIAL_NAME] = '\0';
        Knife_PlaySoundAt(name, &hit.point);
    }
    const uint16_t event = ObjMsg_GetWeaponHitEvent();
    // Targets whose type has no handler for the hit event, such as plain scenery, are skipped, yet
    // the function still returns true so that they stop the blow.
    if (event != QTASK_EVENT_UNDEFINED && QTask_GetHandler(event, target->type) != nullptr) {
        // Both this record and the trace result it points to live on the stack, so a handler must
        // copy what it wants to keep.
        WeaponHitInfo info{};
        info.trace = &hit;
        info.damage = knife->damageFactor;
        info.direction = d;
        // The shooter is the parent task of the weapon handler, or null when the record carries no
        // handler.
        info.shooter = record->handler != nullptr ? record->handler->header.parent : nullptr;
        info.weapon = record->weapon;
        info.ammo = nullptr;
        Task_SendEvent(target, event, &info);
        knife_stats.hitsSent++;
    }
    return true;
}

// FireType_Type must already be registered, since it is passed as the parent type. The parameter
// offsets come from the Knife layout, so fields can be moved without editing numbers here.
void Knife_Register() {
    Knife_Type = TaskType_Create(0, int32_t(sizeof(Knife)), "Knife", FireType_Type);
    TaskType_SetHandler(Knife_Type, QTASK_EVENT_CREATE, Knife_CreateHandler);
    TaskType_SetHandler(Knife_Type, Param_GetParameterListEvent(), Knife_GetParameterList);
    TaskType_SetHandler(Knife_Type, Param_GetUpdateInternalDataEvent(), Knife_UpdateInternalData);
    TaskType_SetHandler(Knife_Type, WeaponTypeCreateParameters_Event, Knife_CreateParameters);
    TaskType_SetHandler(Knife_Type, WeaponTypeGetAnim_Event, Knife_GetAnimHandler);
    TaskType_SetHandler(Knife_Type, WeaponTypeGetAmmoInfo_Event, FireType_GetAmmoInfoHandler);
    TaskType_SetHandler(Knife_Type, WeaponFire_Event, Knife_FireHandler);
    TaskType_SetHandler(Knife_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);

    knife_params = ParamList_Create(KNIFE_PARAMETERS);
    ParamList_AddRanged(knife_params, int(offsetof(Knife, traces)), ParamType_GetInt32(), "Traces", PARAM_FLAG_SAVE, 1,
                        10);
    ParamList_AddRanged(knife_params, int(offsetof(Knife, traceFov)), ParamType_GetReal32(), "Trace FOV",
                        PARAM_FLAG_SAVE, 0, 180);
    ParamList_Add(knife_params, "Delay (seconds)", ParamType_GetReal32(), int(offsetof(Knife, delay)), PARAM_FLAG_SAVE,
                  nullptr);
    ParamList_AddRanged(knife_params, int(offsetof(Knife, damageFactor)), ParamType_GetReal32(), "Damage Factor",
                        PARAM_FLAG_SAVE, 0, 10);
    ParamList_Add(knife_params, "1st Fire Anim", ParamType_GetString32(), int(offsetof(Knife, fireAnim1st)),
                  PARAM_FLAG_SAVE, nullptr);
    // The three names lie back to back in one array, so the entries point at byte offsets 0, 32
    // and 64 from its start.
    ParamList_Add(knife_params, "1st Fire Anim1", ParamType_GetString32(),
                  int(offsetof(Knife, fireAnim1st) + KNIFE_NAME_SIZE), PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(knife_params, "1st Fire Anim2", ParamType_GetString32(),
                  int(offsetof(Knife, fireAnim1st) + 2 * KNIFE_NAME_SIZE), PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(knife_params, "3rd Fire Anim", ParamType_GetString32(), int(offsetof(Knife, fireAnim3rd)),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(knife_params, "Fire Sound", ParamType_GetString32(), int(offsetof(Knife, fireSound)),
                  PARAM_FLAG_SAVE, nullptr);
    Script_RegisterIntConstant("TASKTYPE_KNIFE", Knife_Type);
    knife_animCounter = 0;
}

// Undoes Knife_Register. The list pointer is cleared after freeing so that no stale address is
// left behind, and the type id is reset along with the deletion.
void Knife_Unregister() {
    Script_RemoveSymbol("TASKTYPE_KNIFE");
    ParamList_Free(knife_params);
    knife_params = nullptr;
    TaskType_DeleteAndClear(&Knife_Type);
}

// Gives the index the next first-person blow will try, before the wrap check; it can therefore
// equal the name count.
int32_t Knife_GetAnimCounter() { return knife_animCounter; }
const KnifeStats* Knife_GetStats() { return &knife_stats; }
void Knife_ResetStats() { knife_stats = KnifeStats{}; }
