// Weapon parameter objects and the fire-type base (first cut).
#include "weapons/firetype.h"

uint16_t WeaponTypeParameters_Type = QTASK_TYPE_UNDEFINED;
uint16_t FireType_Type = QTASK_TYPE_UNDEFINED;

void WeaponTypeParameters_DeleteHandler(QTask* task, void* data) {}
void WeaponTypeParameters_Register() {
    WeaponTypeParameters_Type = TaskType_Create(0, sizeof(QTask), "WeaponTypeParameters", QTask_GetTypeID());
    TaskType_SetHandler(WeaponTypeParameters_Type, WeaponTypeDeleteParameters_Event,
                        WeaponTypeParameters_DeleteHandler);
}
void WeaponTypeParameters_DeleteType() { TaskType_DeleteAndClear(&WeaponTypeParameters_Type); }
void FireType_Register() {
    FireType_Type = TaskType_Create(0, sizeof(QTask), "FireType", TaskType_Find("WeaponTypeParameters"));
}
void FireType_DeleteType() { TaskType_DeleteAndClear(&FireType_Type); }
void FireType_FindChildrenHandler(QTask*, void*) {}
void FireType_GetAmmoInfoHandler(QTask*, void*) {}
void WeaponTypeParameters_CreateOfType(uint16_t, WeaponParamCreateRequest*) {}
QTaskRef* WeaponType_CreateParameters(QTask*, int32_t) { return nullptr; }
void WeaponType_DeleteParameters(QTaskRef**) {}
void WeaponType_QueryAmmoInfo(WeaponType*, WeaponAmmoInfo* info) { *info = WeaponAmmoInfo{}; }
void WeaponType_GetScaledAmmoInfo(WeaponType*, float, int32_t counts[WEAPONTYPE_SLOT_COUNT]) {
    counts[0] = counts[1] = 1;
}
AmmoType* WeaponType_GetFireTypeAmmoType(WeaponType*, int32_t) { return nullptr; }
void WeaponType_GetAnim(WeaponType*, WeaponAnimRequest*) {}
QTask* WeaponType_GetSlotObject(const WeaponType*, int32_t) { return nullptr; }
float WeaponTypeParameters_GetTagReal(QTask*, const char*) { return 1.0f; }
