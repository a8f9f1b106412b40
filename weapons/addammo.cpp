// AddAmmo: rounds for the human it is placed under (see addammo.h).
#include "weapons/addammo.h"

#include <cstddef>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "humans/human.h"
#include "weapons/ammotype.h"
#include "weapons/weaponinventory.h"

// Turns an ammunition name and a round count, both set as parameters, into one delivery to the
// parent task. The name is resolved to an id when the parameters are applied; the run step looks
// that id up again, passes the rounds to WeaponHandler_AddAmmo and deletes its own task.
// AddAmmo_Register creates the type and the parameter list, and AddAmmo_Unregister frees both.
uint16_t AddAmmo_Type = QTASK_TYPE_UNDEFINED;

namespace {

ParamList* addammo_params;

AddAmmo* AsAddAmmo(QTask* task) { return reinterpret_cast<AddAmmo*>(task); }

void AddAmmo_OnCreate(QTask* task, void*) {
    AddAmmo* a = AsAddAmmo(task);
    std::memset(a->idText, 0, sizeof(a->idText));
    a->ammo = 0;
    // Until the parameters are applied the id stays -1, so a run before that gives no rounds.
    a->ammoId = -1;
}

void AddAmmo_UpdateInternalData(QTask* task, void*) {
    AddAmmo* a = AsAddAmmo(task);
    // All 32 bytes may hold text, so the last is forced to the terminator before the lookup reads
    // it.
    a->idText[sizeof(a->idText) - 1] = '\0';
    AmmoType* ammo = a->idText[0] != '\0' ? AmmoType_GetFromIDText(a->idText) : nullptr;
    a->ammoId = ammo != nullptr ? ammo->id : -1;
}

/*
AddAmmo_Run: on its first step a human parent gets the rounds through its
weapon handler (as the script's Human_AddAmmo gives them); then it goes,
whatever its parent is.
*/
void AddAmmo_Run(QTask* task, void*) {
    AddAmmo* a = AsAddAmmo(task);
    QTask* parent = task->parent;
    if (parent != nullptr && Human_IsHuman(parent)) {
        WeaponHandler* handler = reinterpret_cast<Human*>(parent)->pWeaponHandler;
        // An unset id, an unknown ammunition or a human without a weapon handler gives nothing,
        // yet the task is still deleted below.
        AmmoType* ammo = a->ammoId >= 0 ? AmmoType_GetFromID(a->ammoId) : nullptr;
        if (handler != nullptr && ammo != nullptr) WeaponHandler_AddAmmo(ammo->ammoId, handler, a->ammo);
    }
    Task_Delete(task);
}

void AddAmmo_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = addammo_params; }

}  // namespace

void AddAmmo_Register() {
    AddAmmo_Type = TaskType_Create(0, int32_t(sizeof(AddAmmo)), "AddAmmo", QTask_GetTypeID());
    const uint16_t t = AddAmmo_Type;
    TaskType_SetAllowSaveNoChildren(t);
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, AddAmmo_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, AddAmmo_Run);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), AddAmmo_GetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), AddAmmo_UpdateInternalData);
    addammo_params = ParamList_Create(2);
    ParamList_Add(addammo_params, "ID", EnumParam_GetString32Type(), int(offsetof(AddAmmo, idText)), 7,
                  AmmoType_GetAmmoIdList());
    ParamList_Add(addammo_params, "Ammo", ParamType_GetInt16(), int(offsetof(AddAmmo, ammo)), 7, nullptr);
}

void AddAmmo_Unregister() {
    ParamList_Free(addammo_params);
    addammo_params = nullptr;
    TaskType_DeleteAndClear(&AddAmmo_Type);
}
