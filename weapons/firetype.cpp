// Weapon parameter objects and the fire-type base: the WeaponTypeParameters
// and FireType task types, and the protocol by which a weapon creates,
// re-links and deletes the parameter objects of its two fire-type slots.
#include "weapons/firetype.h"

#include <cstring>

#include "core/objectfile.h"
#include "core/qtask_core.h"
#include "world/tagitem.h"

uint16_t WeaponTypeParameters_Type = QTASK_TYPE_UNDEFINED;
uint16_t FireType_Type = QTASK_TYPE_UNDEFINED;

// The base answer of WeaponType-DeleteParameters: delete the named task.
void WeaponTypeParameters_DeleteHandler(QTask*, void* data) {
    const WeaponParamDeleteRequest* request = static_cast<const WeaponParamDeleteRequest*>(data);
    if (request != nullptr && request->task != nullptr) {
        Task_Delete(request->task);
    }
}

/*
WeaponTypeParameters_Register: the start-up list's inline row, directly
after the weapon types: the base of every parameter type, whose one
handler deletes the task a delete request names.
*/
void WeaponTypeParameters_Register() {
    WeaponTypeParameters_Type = TaskType_Create(0, sizeof(QTask), "WeaponTypeParameters", QTask_GetTypeID());
    TaskType_SetHandler(WeaponTypeParameters_Type, WeaponTypeDeleteParameters_Event,
                        WeaponTypeParameters_DeleteHandler);
}

void WeaponTypeParameters_DeleteType() { TaskType_DeleteAndClear(&WeaponTypeParameters_Type); }

void WeaponTypeParameters_CreateOfType(uint16_t type, WeaponParamCreateRequest* request) {
    if (request == nullptr) {
        return;
    }
    request->result = Task_Create(type, request->parent, nullptr);
}

/*
FireType_FindChildrenHandler: re-link after a load. The object's container
names the slot; the weapon above it takes the object's own type as chosen
and made-for type, and a new reference to it, so that it makes no second.
*/
void FireType_FindChildrenHandler(QTask* task, void*) {
    QTask* container = task->parent;
    if (container == nullptr || container->type != WeaponTypeParameterContainer_Type) {
        return;
    }
    QTask* weaponTask = container->parent;
    if (weaponTask == nullptr || !TaskType_IsA(weaponTask->type, WeaponType_Type)) {
        return;
    }
    // The container's one field, "Parameter ID", follows the task header.
    int32_t slotIndex = 0;
    std::memcpy(&slotIndex, reinterpret_cast<const char*>(container) + sizeof(QTask), sizeof(slotIndex));
    if (slotIndex < 0 || slotIndex >= WEAPONTYPE_SLOT_COUNT) {
        return;
    }
    WeaponTypeSlot& slot = reinterpret_cast<WeaponType*>(weaponTask)->slots[slotIndex];
    slot.chosenType = task->type;
    slot.madeForType = task->type;
    if (slot.parameters != nullptr) {
        Task_ReleaseRef(slot.parameters);
    }
    slot.parameters = Task_NewRef(task);
}

// The base ammunition answer: no ammunition, no rounds, a clip of 1.
void FireType_GetAmmoInfoHandler(QTask*, void* data) {
    WeaponAmmoInfoEntry* entry = static_cast<WeaponAmmoInfoEntry*>(data);
    if (entry == nullptr) {
        return;
    }
    entry->ammoType = nullptr;
    entry->roundsPerShot = 0;
    entry->bulletsPerRound = 0;
    entry->clipSize = 1;
}

void FireType_Register() {
    FireType_Type = TaskType_Create(0, sizeof(QTask), "FireType", WeaponTypeParameters_Type);
    TaskType_SetHandler(FireType_Type, WeaponTypeGetAmmoInfo_Event, FireType_GetAmmoInfoHandler);
    TaskType_SetHandlerNoArg(FireType_Type, WeaponTypeFindChildren_Event, FireType_FindChildrenHandler);
    // Fire types are written to the weapons' file with their children.
    TaskType_SetHandler(FireType_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
}

void FireType_DeleteType() { TaskType_DeleteAndClear(&FireType_Type); }

QTaskRef* WeaponType_CreateParameters(QTask* parent, int32_t type) {
    if (type < 0 || type >= QTASK_MAX_TYPES || !TaskType_IsDefined(type) ||
        QTask_GetHandler(WeaponTypeCreateParameters_Event, static_cast<uint16_t>(type)) == nullptr) {
        return nullptr;
    }
    WeaponParamCreateRequest request{-1, parent, nullptr};
    TaskType_CallHandler(WeaponTypeCreateParameters_Event, static_cast<uint16_t>(type), &request);
    return request.result != nullptr ? Task_NewRef(request.result) : nullptr;
}

void WeaponType_DeleteParameters(QTaskRef** slot) {
    if (slot == nullptr || *slot == nullptr) {
        return;
    }
    QTask* task = QTaskRef_GetTask(*slot);
    if (task == nullptr || QTask_GetHandler(WeaponTypeDeleteParameters_Event, task->type) == nullptr) {
        return;
    }
    WeaponParamDeleteRequest request{task};
    Task_SendEvent(task, WeaponTypeDeleteParameters_Event, &request);
    Task_ReleaseRef(*slot);
    *slot = nullptr;
}

void WeaponType_QueryAmmoInfo(WeaponType* weapon, WeaponAmmoInfo* info) {
    *info = WeaponAmmoInfo{};
    if (weapon != nullptr) {
        Task_SendEvent(&weapon->header, WeaponTypeGetAmmoInfo_Event, info);
    }
}

void WeaponType_GetScaledAmmoInfo(WeaponType* weapon, float factor, int32_t counts[WEAPONTYPE_SLOT_COUNT]) {
    WeaponAmmoInfo info;
    WeaponType_QueryAmmoInfo(weapon, &info);
    for (int32_t i = 0; i < WEAPONTYPE_SLOT_COUNT; i++) {
        int32_t count = static_cast<int32_t>(static_cast<float>(info.slot[i].clipSize) * factor);
        counts[i] = count < 1 ? 1 : count;
    }
}

AmmoType* WeaponType_GetFireTypeAmmoType(WeaponType* weapon, int32_t slot) {
    if (slot < 0 || slot >= WEAPONTYPE_SLOT_COUNT) {
        return nullptr;
    }
    WeaponAmmoInfo info;
    WeaponType_QueryAmmoInfo(weapon, &info);
    return info.slot[slot].ammoType;
}

void WeaponType_GetAnim(WeaponType* weapon, WeaponAnimRequest* request) {
    request->result = nullptr;
    request->speed = 1.0f;
    if (weapon != nullptr) {
        Task_SendEvent(&weapon->header, WeaponTypeGetAnim_Event, request);
    }
}

QTask* WeaponType_GetSlotObject(const WeaponType* weapon, int32_t slot) {
    if (weapon == nullptr || slot < 0 || slot >= WEAPONTYPE_SLOT_COUNT) {
        return nullptr;
    }
    return QTaskRef_GetTask(weapon->slots[slot].parameters);
}

float WeaponTypeParameters_GetTagReal(QTask* parent, const char* name) {
    return TagItem_GetReal32(name, parent, 1, 1.0f);
}
