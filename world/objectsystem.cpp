// The object system's start-up and shutdown.
#include "world/objectsystem.h"

#include "core/lz.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "world/animtrigger.h"

// Creates and deletes the object system's named events, together with the animation triggers and
// the LZ codec's slot, and keeps the root task of the world. The getters hand out the undefined id
// until ObjectSystem_CreateEvents has run, so handlers must be bound after it.
static uint16_t objsys_deactivateEvent = QTASK_EVENT_UNDEFINED;
static uint16_t objsys_activateEvent = QTASK_EVENT_UNDEFINED;
static uint16_t objsys_getStateEvent = QTASK_EVENT_UNDEFINED;

void ObjectSystem_CreateEvents() {
    objsys_deactivateEvent = TaskEvent_Create(QTask_GetTypeID(), "Deactivate");
    objsys_activateEvent = TaskEvent_Create(QTask_GetTypeID(), "Activate");
    objsys_getStateEvent = TaskEvent_Create(QTask_GetTypeID(), "GetState");
    AnimTrigger_Register();
    Codec_SetSlot(CODEC_LZ, &LZ_Codec);
}

void ObjectSystem_DeleteEvents() {
    TaskEvent_DeleteAndClear(&objsys_getStateEvent);
    TaskEvent_DeleteAndClear(&objsys_deactivateEvent);
    TaskEvent_DeleteAndClear(&objsys_activateEvent);
    AnimTrigger_Unregister();
}

static QTask* objsys_worldRoot;
// The pointer set by World_SetRoot stays in force until the next call; setting null hands the role
// back to the current level.
QTask* World_GetRoot() { return objsys_worldRoot != nullptr ? objsys_worldRoot : Level_GetCurrent(); }
void World_SetRoot(QTask* root) { objsys_worldRoot = root; }

uint16_t ObjectSystem_GetDeactivateEvent() { return objsys_deactivateEvent; }
uint16_t ObjectSystem_GetActivateEvent() { return objsys_activateEvent; }
uint16_t ObjectSystem_GetStateEvent() { return objsys_getStateEvent; }
