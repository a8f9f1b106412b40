// LaserDotSwitch: the fire type that switches a weapon's laser sight (see
// laserdotswitch.h).
#include "weapons/laserdotswitch.h"

#include "core/objectfile.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "script/script_symbols.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"

uint16_t LaserDotSwitch_Type = QTASK_TYPE_UNDEFINED;

namespace {

void LaserDotSwitch_Nothing(QTask*, void*) {}

// Release: the held weapon item's laser goes on when it was off and off when it was on.
void LaserDotSwitch_ReleaseHandler(QTask*, void* data) {
    WeaponReleaseRequest* record = static_cast<WeaponReleaseRequest*>(data);
    if (record == nullptr || record->handler == nullptr || record->handler->active == nullptr) {
        return;
    }
    WeaponItem* item = record->handler->active;
    item->laserDotOn = item->laserDotOn ? 0 : 1;
}

void LaserDotSwitch_CreateParameters(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(LaserDotSwitch_Type, static_cast<WeaponParamCreateRequest*>(data));
}

}  // namespace

void LaserDotSwitch_Register() {
    LaserDotSwitch_Type = TaskType_Create(0, int32_t(sizeof(QTask)), "LaserDotSwitch", FireType_Type);
    const uint16_t type = LaserDotSwitch_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, LaserDotSwitch_Nothing);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, LaserDotSwitch_Nothing);
    TaskType_SetHandler(type, WeaponFire_Event, LaserDotSwitch_Nothing);
    TaskType_SetHandler(type, WeaponRelease_Event, LaserDotSwitch_ReleaseHandler);
    TaskType_SetHandler(type, WeaponTypeCreateParameters_Event, LaserDotSwitch_CreateParameters);
    // The switch is written, its children are not.
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
    Script_RegisterIntConstant("TASKTYPE_LASERDOTSWITCH", type);
}

void LaserDotSwitch_DeleteType() {
    Script_RemoveSymbol("TASKTYPE_LASERDOTSWITCH");
    TaskType_DeleteAndClear(&LaserDotSwitch_Type);
}
