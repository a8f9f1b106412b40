// PullPin: the pin pull of a hand grenade. It arms the weapon handler's held
// grenade with "Explode Time (seconds)" of fuse; the handler counts it down
// and the launcher's throw carries what is left.
#include "weapons/pullpin.h"

#include <cstddef>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "render/modelres.h"
#include "script/script_symbols.h"
#include "weapons/firetype.h"
#include "weapons/projectilelauncher.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"

// Adds a fire type whose shot launches nothing and only starts a fuse. PullPin_Register builds the
// parameter list, creates the type under FireType_Type and installs the handlers, which answer by
// filling in the record passed as data. A fire event reaches PullPin_Fire, which writes the fuse
// into the user's WeaponHandler and not into the PullPin, where ProjectileLauncher_ThrowFuse later
// finds it. The type id and the parameter list are shared by the handlers and last from Register
// to Unregister.
uint16_t PullPin_Type = QTASK_TYPE_UNDEFINED;

namespace {

ParamList* pullpin_params;

PullPin* PullPin_From(QTask* task) { return reinterpret_cast<PullPin*>(task); }

void PullPin_Create(QTask* task, void*) {
    PullPin* p = PullPin_From(task);
    // Clearing starts after the QTask header, so the task's own data survives; both animation
    // names become empty, which PullPin_Named counts as unnamed.
    std::memset(reinterpret_cast<char*>(p) + sizeof(QTask), 0, sizeof(PullPin) - sizeof(QTask));
    p->explodeTime = 4.0f;
}

void PullPin_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = pullpin_params; }

void PullPin_CreateParameters(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(PullPin_Type, static_cast<WeaponParamCreateRequest*>(data));
}

// A name with no terminator in its first 32 bytes counts as unnamed, so the model search never
// gets an unterminated string.
bool PullPin_Named(const char* name) { return name[0] != '\0' && std::memchr(name, 0, 32) != nullptr; }

// The pin-pull animations of first (4) and third (17) person; other kinds stay unanswered.
void PullPin_GetAnim(QTask* task, void* data) {
    PullPin* p = PullPin_From(task);
    WeaponAnimRequest* request = static_cast<WeaponAnimRequest*>(data);
    if (request == nullptr) {
        return;
    }
    const char* name = request->kind == WEAPONANIM_1ST_FIRE   ? p->firstFireAnim
                       : request->kind == WEAPONANIM_3RD_FIRE ? p->thirdFireAnim
                                                              : nullptr;
    // When a test fails, result keeps whatever the caller put there.
    if (name != nullptr && request->model != nullptr && PullPin_Named(name)) {
        request->result = ModelRes_FindAnim(request->model, name);
    }
}

// No ammunition of its own: a pin pull spends nothing.
void PullPin_GetAmmoInfo(QTask*, void* data) {
    WeaponAmmoInfoEntry* entry = static_cast<WeaponAmmoInfoEntry*>(data);
    if (entry == nullptr) {
        return;
    }
    entry->ammoType = nullptr;
    entry->roundsPerShot = 0;
    entry->bulletsPerRound = 0;
    entry->clipSize = 1;
}

/*
PullPin_Fire: the handler's grenade is held with a fuse of "Explode Time
(seconds)"; nothing is fired and no round is spent.
*/
void PullPin_Fire(QTask* task, void* data) {
    PullPin* p = PullPin_From(task);
    WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data);
    if (request == nullptr) {
        return;
    }
    // Without a handler there is nowhere to keep the fuse, but the answers below are still
    // written.
    if (WeaponHandler* handler = request->handler) {
        handler->grenadeArmed = 1;
        // Steps are truncated at 30 a second: the default 4.0 seconds gives 120, 2.55 gives 76,
        // and a negative time gives 0. Another pull overwrites the count with the full fuse.
        handler->grenadeCountdown = ProjectileLauncher_FuseSteps(p->explodeTime);
    }
    request->roundsUsed = 0;
    request->busySteps = 0;
    request->kickDamping = PROJECTILELAUNCHER_KICK_DAMPING;
    request->crosshairDamping = PROJECTILELAUNCHER_CROSSHAIR_DAMPING;
    request->alphaKick = PROJECTILELAUNCHER_KICK;
    request->gammaKick = 0.0f;
}

void PullPin_BuildParams() {
    ParamList* list = ParamList_Create(4);
    const uint8_t f = 7;
    const int r32 = ParamType_GetReal32();
    const int s32 = ParamType_GetString32();
    auto at = [](size_t offset) { return static_cast<int>(offset); };
    // Offsets come from the struct itself, so its fields can be reordered without changes here.
    ParamList_Add(list, "1st Fire Anim", s32, at(offsetof(PullPin, firstFireAnim)), f, nullptr);
    ParamList_Add(list, "3rd Fire Anim", s32, at(offsetof(PullPin, thirdFireAnim)), f, nullptr);
    ParamList_Add(list, "Explode Time (seconds)", r32, at(offsetof(PullPin, explodeTime)), f, nullptr);
    pullpin_params = list;
}

}  // namespace

void PullPin_Register() {
    // The list comes first because PullPin_GetParameterList hands out this pointer as soon as the
    // type is in use.
    PullPin_BuildParams();
    PullPin_Type = TaskType_Create(0, sizeof(PullPin), "PullPin", FireType_Type);
    const uint16_t type = PullPin_Type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, PullPin_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, QTask_Nothing);
    // No work per step is needed here, since the running fuse lives in the handler.
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, QTask_Nothing);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), PullPin_GetParameterList);
    TaskType_SetHandler(type, WeaponTypeCreateParameters_Event, PullPin_CreateParameters);
    TaskType_SetHandler(type, WeaponTypeGetAnim_Event, PullPin_GetAnim);
    TaskType_SetHandler(type, WeaponTypeGetAmmoInfo_Event, PullPin_GetAmmoInfo);
    TaskType_SetHandler(type, WeaponFire_Event, PullPin_Fire);
    TaskType_SetAllowSaveAll(type);
    Script_RegisterIntConstant("TASKTYPE_PULLPIN", type);
}

void PullPin_Unregister() {
    Script_RemoveSymbol("TASKTYPE_PULLPIN");
    // The type goes before the list that its handler hands out.
    TaskType_DeleteAndClear(&PullPin_Type);
    ParamList_Free(pullpin_params);
    pullpin_params = nullptr;
}
