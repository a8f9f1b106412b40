// Weapon animation tables (first cut).
#include "weapons/weapontypeanim.h"

uint16_t WeaponTypeAnim_Type = QTASK_TYPE_UNDEFINED;

void WeaponTypeAnim_Register() {
    WeaponTypeAnim_Type = TaskType_Create(0, sizeof(WeaponTypeAnim), "WeaponTypeAnim", QTask_GetTypeID());
}
void WeaponTypeAnim_Unregister() { TaskType_DeleteAndClear(&WeaponTypeAnim_Type); }
const char* WeaponTypeAnim_GetName(int32_t) { return nullptr; }
AnimRecord* WeaponTypeAnim_BuildTables(const uint8_t*, QTask*) { return nullptr; }
AnimRecord* WeaponTypeAnim_GetEntry(const QTask*, int32_t) { return nullptr; }
const uint8_t* WeaponTypeAnim_GetModel(const QTask*) { return nullptr; }
AnimRecord* WeaponType_GetModelAnim(const uint8_t*, const WeaponType*, int32_t) { return nullptr; }
int32_t WeaponType_FindAnimByName(const char*, const QTask*) { return 0; }
