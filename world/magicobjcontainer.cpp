// Magic-object containers.
#include "world/magicobjcontainer.h"

#include "render/renderobjects.h"
#include "render/shadowvolume.h"
#include "world/magicobj.h"
#include "world/tagitem.h"

// Gives the magic objects of one carrier a common parent task. Run and MagicObjEnter travel down
// from the container to its children, while Attach and GetShadowInfo go the other way: they are
// answered by the handlers of the owner's type, run on the owner itself. An Attach that a magic
// object sends up therefore fills in the carrier's pose, not one of the container's.
uint16_t MagicObjContainer_Type = QTASK_TYPE_UNDEFINED;

namespace {

void MagicObjContainer_Run(QTask* task, void*) { Task_RunChildren(task); }

// Every magic object is drawn with the carrier's message, in child order.
void MagicObjContainer_Enter(QTask* task, void* data) { Task_SendEventToChildren(task, MagicObjEnter_Event, data); }

/*
MagicObjContainer_Relay: Attach and GetShadowInfoEvent are the owner's to
answer: its handler runs with the owner as the task and the data unchanged.
*/
void MagicObjContainer_Relay(uint16_t event, QTask* task, void* data) {
    // The owner is a plain pointer that this code neither deletes nor clears, so the carrier has
    // to outlive its container.
    QTask* owner = reinterpret_cast<MagicObjContainer*>(task)->owner;
    // An event that was not registered has an id outside the handler table, so the range is
    // checked before the lookup.
    if (owner == nullptr || event >= QTASK_MAX_EVENTS) {
        return;
    }
    QTaskHandler handler = QTask_GetHandler(event, owner->type);
    if (handler != nullptr) {
        handler(owner, data);
    }
}

void MagicObjContainer_Attach(QTask* task, void* data) { MagicObjContainer_Relay(Attach_Event, task, data); }
void MagicObjContainer_ShadowInfo(QTask* task, void* data) {
    MagicObjContainer_Relay(GetShadowInfo_Event, task, data);
}

}  // namespace

void MagicObjContainer_Register() {
    MagicObjContainer_Type =
        TaskType_Create(0, int32_t(sizeof(MagicObjContainer)), "MagicObjContainer", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(MagicObjContainer_Type, QTASK_EVENT_RUN, MagicObjContainer_Run);
    if (MagicObjEnter_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(MagicObjContainer_Type, MagicObjEnter_Event, MagicObjContainer_Enter);
    }
    if (Attach_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(MagicObjContainer_Type, Attach_Event, MagicObjContainer_Attach);
    }
    if (GetShadowInfo_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(MagicObjContainer_Type, GetShadowInfo_Event, MagicObjContainer_ShadowInfo);
    }
}

void MagicObjContainer_Unregister() { TaskType_DeleteAndClear(&MagicObjContainer_Type); }

// The parent may be null: ModelObj_SetModel passes none and keeps the container by its own
// pointer.
QTask* MagicObjContainer_Create(QTask* parent, QTask* owner) {
    QTask* task = Task_Create(MagicObjContainer_Type, parent, nullptr);
    reinterpret_cast<MagicObjContainer*>(task)->owner = owner;
    return task;
}
