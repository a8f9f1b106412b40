// Weapon definitions (first cut: types and neutral lookups).
#include "weapons/weapontype.h"

uint16_t WeaponType_Type = QTASK_TYPE_UNDEFINED;
uint16_t WeaponTypeContainer_Type = QTASK_TYPE_UNDEFINED;
uint16_t WeaponTypeParameterContainer_Type = QTASK_TYPE_UNDEFINED;
uint16_t WeaponTypeCreateParameters_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeDeleteParameters_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeGet_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeCheckForDuplicate_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeEnumTypes_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeLoadSprite_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeUnLoadSprite_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeDrawIcon_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeFindChildren_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeGetAnim_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponTypeGetAmmoInfo_Event = QTASK_EVENT_UNDEFINED;
uint16_t WeaponGetPrecision_Event = QTASK_EVENT_UNDEFINED;

void WeaponType_Register() {
    WeaponType_Type = TaskType_Create(0, sizeof(WeaponType), "WeaponType", QTask_GetTypeID());
    WeaponTypeContainer_Type = TaskType_Create(0, sizeof(QTask), "WeaponTypeContainer", QTask_GetTypeID());
    WeaponTypeDeleteParameters_Event = TaskEvent_Create(QTask_GetTypeID(), "WeaponType-DeleteParameters");
}
void WeaponType_Unregister() {
    TaskType_DeleteAndClear(&WeaponType_Type);
    TaskType_DeleteAndClear(&WeaponTypeContainer_Type);
    TaskEvent_DeleteAndClear(&WeaponTypeDeleteParameters_Event);
}
QTask* WeaponType_LoadDefinitions(QTask* parent) { return Task_Create(WeaponTypeContainer_Type, parent, nullptr); }
WeaponType* WeaponType_GetFromID(int32_t) { return nullptr; }
WeaponType* WeaponType_GetFromIDText(const char*) { return nullptr; }
WeaponType* WeaponType_FindByFixedModel(const char*) { return nullptr; }
void WeaponType_EnumTypes(void (*)(QTask*, void*), void*) {}
void WeaponType_LoadAllSprites() {}
void WeaponType_UnloadAllSprites() {}
void WeaponType_GetIconRect(WeaponIconRect*) {}
QTask* WeaponType_GetContainer() { return nullptr; }
int32_t WeaponType_GetCreatedCount() { return 0; }
uint32_t WeaponType_GetLookupBroadcasts() { return 0; }
const char* WeaponType_GetClassWord(int32_t) { return nullptr; }
void WeaponType_FormatIconText(const WeaponType*, int32_t, char* out, int size) {
    if (size > 0) out[0] = 0;
}
void WeaponType_DrawIcon(WeaponType*, const WeaponStatusRequest*, int32_t, int32_t) {}
float WeaponType_CrosshairRadius(int32_t, float, float) { return 1.0f; }
void WeaponType_DrawCrosshair(const WeaponType*, float, float, int32_t, const WeaponCrosshairStyle*, int32_t,
                              int32_t) {}
void WeaponType_GetCrosshairStyle(WeaponCrosshairStyle*) {}
ParamEnumeration* WeaponType_GetCategoryList() { return nullptr; }
ParamEnumeration* WeaponType_GetClassList() { return nullptr; }
ParamEnumeration* WeaponType_GetSightList() { return nullptr; }
ParamEnumeration* WeaponType_GetAmmoDisplayList() { return nullptr; }
ParamEnumeration* WeaponType_GetWeaponIdList() { return nullptr; }
ParamEnumeration* WeaponType_GetTaskTypeList() { return nullptr; }
ParamEnumeration* WeaponType_GetDetectionRangeList() { return nullptr; }
