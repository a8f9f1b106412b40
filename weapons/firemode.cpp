// FireMode: the fire type of a weapon's fire-mode switch. Its trigger
// advances the held weapon's fire mode, which selects the rounds in
// succession, the name and the fire sound's stop time of the weapon.
#include "weapons/firemode.h"

#include "core/objectfile.h"
#include "game/gamestate.h"
#include "script/script_symbols.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"

uint16_t FireMode_Type = QTASK_TYPE_UNDEFINED;

static void FireMode_CreateParameters(QTask* task, void* data) {
    WeaponTypeParameters_CreateOfType(FireMode_Type, static_cast<WeaponParamCreateRequest*>(data));
}

// Advances a fire mode; past the weapon's available modes it is 0 again.
int32_t FireMode_Next(int32_t mode, int32_t available) {
    int32_t next = mode + 1;
    return next >= available ? 0 : next;
}

/*
FireMode_Fire: one pull switches once: in a network game only the first
step of a pull, in single player only while the handler is idle. It uses
no rounds and sets no busy time.
*/
static void FireMode_Fire(QTask* task, void* data) {
    WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data);
    WeaponHandler* handler = request->handler;
    if (handler == nullptr || handler->active == nullptr || handler->active->weapon == nullptr) {
        return;
    }
    if (Game_GetMode() == 1) {
        if (request->stepsSincePull != 0) {
            return;
        }
    } else if (handler->firingState != WEAPONSTATE_IDLE) {
        return;
    }
    WeaponItem* item = handler->active;
    item->fireMode = FireMode_Next(item->fireMode, item->weapon->availableFireModes);
}

void FireMode_Register() {
    FireMode_Type = TaskType_Create(0, int32_t(sizeof(QTask)), "FireMode", FireType_Type);
    TaskType_SetHandler(FireMode_Type, WeaponTypeCreateParameters_Event, FireMode_CreateParameters);
    TaskType_SetHandler(FireMode_Type, WeaponFire_Event, FireMode_Fire);
    TaskType_SetAllowSaveAll(FireMode_Type);
    Script_RegisterIntConstant("TASKTYPE_FIREMODE", FireMode_Type);
}

void FireMode_DeleteType() {
    Script_RemoveSymbol("TASKTYPE_FIREMODE");
    TaskType_DeleteAndClear(&FireMode_Type);
}
