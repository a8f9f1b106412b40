// Level sound objects.
#include "sound/soundmanager.h"

#include <cstddef>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"

// Keeps one instance of a named sound definition alive for a level object. Setting the name and
// sending the update event creates, keeps or replaces the instance, which is held through a task
// reference; running the object runs its children. Requests for sound parameters are handed up to
// the object's parent, which knows the values.
uint16_t SoundManager_Type = QTASK_TYPE_UNDEFINED;

namespace {

ParamList* soundmanager_params;

SoundManager* AsManager(QTask* task) { return reinterpret_cast<SoundManager*>(task); }

void SoundManager_Create(QTask* task, void*) {
    SoundManager* manager = AsManager(task);
    // The first byte is enough, as an empty name is recognised by it alone.
    manager->soundDef[0] = '\0';
    manager->instance = nullptr;
}

void SoundManager_Delete(QTask* task, void*) {
    SoundManager* manager = AsManager(task);
    if (manager->instance != nullptr) {
        // Gives back only the reference, whereas the update handler uses Task_DeleteRef to end the
        // instance as well.
        Task_ReleaseRef(manager->instance);
        manager->instance = nullptr;
    }
}

void SoundManager_Run(QTask* task, void*) { Task_RunChildren(task); }

void SoundManager_UpdateParameters(QTask* task, void* data) {
    // At the root of a task tree the request ends unanswered.
    if (task->parent != nullptr) {
        Task_SendEvent(task->parent, UpdateSoundParameterList_Event, data);
    }
}

/*
SoundManager_UpdateInternalData: an empty name ends the instance; the name
the instance already plays keeps it; any other name replaces it (with none
when no definition has that name).
*/
void SoundManager_UpdateInternalData(QTask* task, void* data) {
    SoundManager* manager = AsManager(task);
    // The editor writes into this buffer directly, so the end is forced before strcmp and the
    // lookup read it.
    manager->soundDef[SOUNDDEF_NAME_SIZE - 1] = '\0';
    if (manager->soundDef[0] == '\0') {
        Task_DeleteRef(&manager->instance);
        return;
    }
    // Null data or a value of 0 passes the update down to the children; any other value keeps it
    // to this task.
    if (data == nullptr || *static_cast<const int32_t*>(data) == 0) {
        Task_SendEventToChildren(task, Param_GetUpdateInternalDataEvent(), data);
    }
    // Gives null when the instance is gone, and a new one is then made even if the name is
    // unchanged.
    QTask* instance = QTaskRef_GetTask(manager->instance);
    if (instance != nullptr) {
        // Stays null if the instance does not answer, which leads to a replacement.
        const char* playing = nullptr;
        Task_SendEvent(instance, RequestSoundDef_Event, &playing);
        if (playing != nullptr && std::strcmp(playing, manager->soundDef) == 0) {
            return;
        }
    }
    Task_DeleteRef(&manager->instance);
    instance = SoundDef_CreateInstance(manager->soundDef, task);
    // A null reference after an unknown name makes the next update try again.
    manager->instance = instance != nullptr ? Task_NewRef(instance) : nullptr;
}

void SoundManager_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = soundmanager_params; }

}  // namespace

void SoundManager_Register() {
    SoundManager_Type = TaskType_Create(0, sizeof(SoundManager), "SoundManager", QTask_GetTypeID());
    uint16_t type = SoundManager_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, SoundManager_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, SoundManager_Run);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, SoundManager_Delete);
    TaskType_SetHandler(type, UpdateSoundParameterList_Event, SoundManager_UpdateParameters);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), SoundManager_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), SoundManager_GetParameterList);
    TaskType_SetAllowSaveNoChildren(type);
    soundmanager_params = ParamList_Create(1);
    ParamList_Add(soundmanager_params, "SoundDef", ParamType_GetString32(), int(offsetof(SoundManager, soundDef)), 7,
                  nullptr);
}

void SoundManager_Unregister() {
    // Nulling the list makes a second call harmless here.
    if (soundmanager_params != nullptr) {
        ParamList_Free(soundmanager_params);
        soundmanager_params = nullptr;
    }
    TaskType_DeleteAndClear(&SoundManager_Type);
}
