// The medipack fire type (see medipack.h).
#include "objects/medipack.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "humans/human.h"
#include "menus/statusscreen.h"
#include "render/modelres.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/objmessages.h"

uint16_t Medipack_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t MEDIPACK_PARAM_FLAGS = 7;
constexpr int MEDIPACK_PARAMETERS = 12;
constexpr float MEDIPACK_STEPS_PER_SECOND = 30.0f;
// The kick of a used round: damping, then the alpha and gamma kicks.
constexpr float MEDIPACK_KICK_DAMPING = 0.1f;
constexpr float MEDIPACK_KICK = 0.01f;

ParamList* medipack_params;

Medipack* Medipack_Of(QTask* task) { return reinterpret_cast<Medipack*>(task); }

void Medipack_OnCreate(QTask* task, void*) {
    Medipack* m = Medipack_Of(task);
    std::memset(reinterpret_cast<char*>(m) + sizeof(QTask), 0, sizeof(Medipack) - sizeof(QTask));
    m->healFactor = 0.01f;
    m->roundsPerMinute = 1;
    m->ammoType = -1;
}

void Medipack_OnGetParameterList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = medipack_params;
}

void Medipack_OnCreateParameters(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(Medipack_Type, static_cast<WeaponParamCreateRequest*>(data));
}

// The six fire animations of first and third person, by name in the asking model.
void Medipack_OnGetAnim(QTask* task, void* data) {
    Medipack* m = Medipack_Of(task);
    WeaponAnimRequest* request = static_cast<WeaponAnimRequest*>(data);
    if (request == nullptr || request->model == nullptr) return;
    const char* name = nullptr;
    switch (request->kind) {
        case WEAPONANIM_1ST_FIRE: name = m->fireAnim1st; break;
        case WEAPONANIM_1ST_FIRE_HOLD: name = m->fireHoldAnim1st; break;
        case WEAPONANIM_1ST_FIRE_RELEASE: name = m->fireReleaseAnim1st; break;
        case WEAPONANIM_3RD_FIRE: name = m->fireAnim3rd; break;
        case WEAPONANIM_3RD_FIRE_HOLD: name = m->fireHoldAnim3rd; break;
        case WEAPONANIM_3RD_FIRE_RELEASE: name = m->fireReleaseAnim3rd; break;
        default: return;
    }
    char bounded[MEDIPACK_NAME_SIZE + 1];
    std::memcpy(bounded, name, MEDIPACK_NAME_SIZE);
    bounded[MEDIPACK_NAME_SIZE] = '\0';
    request->result = ModelRes_FindAnim(request->model, bounded);
}

// One round a use, one bullet a round, a clip of one, of "AmmoType".
void Medipack_OnGetAmmoInfo(QTask* task, void* data) {
    WeaponAmmoInfoEntry* entry = static_cast<WeaponAmmoInfoEntry*>(data);
    if (entry == nullptr) return;
    entry->ammoType = AmmoType_GetFromID(Medipack_Of(task)->ammoType);
    entry->roundsPerShot = 1;
    entry->bulletsPerRound = 1;
    entry->clipSize = 1;
}

// The HUD's weapon box: the user's rounds of "AmmoType" as "%4d" beside the weapon's picture.
void Medipack_OnStatusDisplay(QTask* task, void* data) {
    WeaponStatusRequest* request = static_cast<WeaponStatusRequest*>(data);
    if (request == nullptr || request->handler == nullptr || request->text == nullptr ||
        request->handler->type != WeaponHandler_Type) {
        return;
    }
    AmmoType* ammo = AmmoType_GetFromID(Medipack_Of(task)->ammoType);
    AmmoItem* pool =
        ammo != nullptr ? WeaponHandler_FindAmmoByType(reinterpret_cast<WeaponHandler*>(request->handler), ammo) : nullptr;
    char text[32];
    std::snprintf(text, sizeof(text), "%4d", pool != nullptr ? int(pool->count) : 0);
    TextObj_SetText(request->text, text);
    WeaponIconRect box{};
    box.mode = request->slot == 1 ? 1 : 0;
    box.left = float(TextObj_GetWidth(request->text));
    WeaponType_GetIconRect(&box);
    TextObj_SetPosition(request->text, float(int32_t(box.left)), float(int32_t(box.top)));
    TextObj_Draw(request->text);
}

/*
Medipack_OnFire: a hurt human user (the holder when the handler names no
user) is healed by the share of his maximum
damage (never below 0 nor above the maximum) and one round is used; anyone
else uses nothing. The next round waits the delay either way; a used round
kicks.
*/
void Medipack_OnFire(QTask* task, void* data) {
    Medipack* m = Medipack_Of(task);
    WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data);
    if (request == nullptr) return;
    // A human's own weapon handler keeps no user reference (only mounted
    // guns do): the one who holds the medipack is then the one it heals.
    QTask* who = request->user != nullptr ? request->user : request->holder;
    Human* user = Human_IsHuman(who) ? reinterpret_cast<Human*>(who) : nullptr;
    if (user != nullptr && user->damage.damage != 0.0f) {
        const float healed = user->damage.damage - m->healFactor * user->damage.maxDamage;
        user->damage.damage = std::clamp(healed, 0.0f, std::max(user->damage.maxDamage, 0.0f));
        request->roundsUsed = 1;
        request->kickDamping = MEDIPACK_KICK_DAMPING;
        request->alphaKick = MEDIPACK_KICK;
        request->gammaKick = MEDIPACK_KICK;
    } else {
        request->roundsUsed = 0;
        request->kickDamping = 0.0f;
        request->alphaKick = 0.0f;
        request->gammaKick = 0.0f;
    }
    request->busySteps = Medipack_DelaySteps(m->roundsPerMinute);
}

void Medipack_Nothing(QTask*, void*) {}

void Medipack_BuildParameters() {
    ParamList* list = ParamList_Create(MEDIPACK_PARAMETERS);
    const uint8_t f = MEDIPACK_PARAM_FLAGS;
    const int s32 = ParamType_GetString32();
    auto at = [](size_t offset) { return int(offset); };
    ParamList_AddRanged(list, at(offsetof(Medipack, healFactor)), ParamType_GetReal32(),
                        "Factor of human max damage to add for each round", f, 0.0, 1.0);
    ParamList_Add(list, "Rounds Per minute", ParamType_GetInt32(), at(offsetof(Medipack, roundsPerMinute)), f, nullptr);
    ParamList_Add(list, "AmmoType", EnumParam_GetInt32Type(), at(offsetof(Medipack, ammoType)), f,
                  AmmoType_GetAmmoIdList());
    ParamList_Add(list, "1st Fire Anim", s32, at(offsetof(Medipack, fireAnim1st)), f, nullptr);
    ParamList_Add(list, "1st Fire Hold Anim", s32, at(offsetof(Medipack, fireHoldAnim1st)), f, nullptr);
    ParamList_Add(list, "1st Fire Release Anim", s32, at(offsetof(Medipack, fireReleaseAnim1st)), f, nullptr);
    ParamList_Add(list, "3rd Fire Anim", s32, at(offsetof(Medipack, fireAnim3rd)), f, nullptr);
    ParamList_Add(list, "3rd Fire Hold Anim", s32, at(offsetof(Medipack, fireHoldAnim3rd)), f, nullptr);
    ParamList_Add(list, "3rd Fire Release Anim", s32, at(offsetof(Medipack, fireReleaseAnim3rd)), f, nullptr);
    ParamList_Add(list, "Fire Sound", s32, at(offsetof(Medipack, fireSound)), f, nullptr);
    ParamList_Add(list, "Hold Sound", s32, at(offsetof(Medipack, holdSound)), f, nullptr);
    ParamList_Add(list, "Release Sound", s32, at(offsetof(Medipack, releaseSound)), f, nullptr);
    medipack_params = list;
}

}  // namespace

int32_t Medipack_DelaySteps(int32_t roundsPerMinute) {
    // A rate of 0 or less (a hand-edited definition) counts as one round a minute.
    const int32_t rate = roundsPerMinute > 0 ? roundsPerMinute : 1;
    return int32_t(60.0f / float(rate) * MEDIPACK_STEPS_PER_SECOND);
}

void Medipack_Register() {
    Medipack_BuildParameters();
    Medipack_Type = TaskType_Create(0, int32_t(sizeof(Medipack)), "Medipack", FireType_Type);
    const uint16_t t = Medipack_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Medipack_OnCreate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), Medipack_OnGetParameterList);
    TaskType_SetHandler(t, WeaponTypeCreateParameters_Event, Medipack_OnCreateParameters);
    TaskType_SetHandler(t, WeaponTypeGetAnim_Event, Medipack_OnGetAnim);
    TaskType_SetHandler(t, WeaponTypeGetAmmoInfo_Event, Medipack_OnGetAmmoInfo);
    if (StatusDisplay_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, StatusDisplay_Event, Medipack_OnStatusDisplay);
    TaskType_SetHandler(t, WeaponFire_Event, Medipack_OnFire);
    TaskType_SetHandler(t, WeaponRelease_Event, Medipack_Nothing);
    TaskType_SetHandler(t, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    Script_RegisterIntConstant("TASKTYPE_MEDIPACK", t);
}

void Medipack_Unregister() {
    Script_RemoveSymbol("TASKTYPE_MEDIPACK");
    ParamList_Free(medipack_params);
    medipack_params = nullptr;
    TaskType_DeleteAndClear(&Medipack_Type);
}
