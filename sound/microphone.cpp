// The listener.
#include "sound/microphone.h"

#include "sound/sound.h"

uint16_t SoundSysMicrophone_Type = QTASK_TYPE_UNDEFINED;
uint16_t MicrophoneTrigger_Event = QTASK_EVENT_UNDEFINED;

namespace {

SoundSysMicrophone* AsMicrophone(QTask* task) { return reinterpret_cast<SoundSysMicrophone*>(task); }

void SoundSysMicrophone_CreateHandler(QTask* task, void*) {
    SoundSysMicrophone* mic = AsMicrophone(task);
    mic->orientation = Matrix33{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    mic->frozen = 0;
    mic->sector = nullptr;
    mic->camera = nullptr;
    mic->cut = 1;
    mic->followingCamera = 0;
}

void SoundSysMicrophone_DeleteHandler(QTask* task, void*) {
    SoundSysMicrophone* mic = AsMicrophone(task);
    if (mic->camera != nullptr) {
        Task_ReleaseRef(mic->camera);
        mic->camera = nullptr;
    }
}

// The velocity is the movement since the last step; after a cut (and on the
// first step) there was none.
void SoundSysMicrophone_Follow(SoundSysMicrophone* mic, const Vec3d* position, const Matrix33* orientation) {
    if (position != nullptr) {
        if (mic->cut != 0) {
            mic->position = *position;
        }
        mic->velocity = Vec3d{position->x - mic->position.x, position->y - mic->position.y,
                              position->z - mic->position.z};
        mic->position = *position;
    }
    mic->cut = 0;
    if (orientation != nullptr) {
        mic->orientation = *orientation;
    }
}

/*
SoundSysMicrophone_Run: follow the camera or the owner, hand the listener
to the driver, trigger every listed instance, then run the children.
*/
void SoundSysMicrophone_RunHandler(QTask* task, void*) {
    SoundSysMicrophone* mic = AsMicrophone(task);
    if (mic->frozen == 0) {
        // Going from the camera to the owner or back is a cut.
        int32_t camera = QTaskRef_GetTask(mic->camera) != nullptr ? 1 : 0;
        if (camera != mic->followingCamera) {
            mic->cut = 1;
            mic->followingCamera = camera;
        }
        if (camera != 0) {
            SoundSysMicrophone_Follow(mic, mic->cameraPosition, mic->cameraOrientation);
        } else {
            SoundSysMicrophone_Follow(mic, mic->ownerPosition, mic->ownerOrientation);
            if (mic->ownerSector != nullptr) {
                mic->sector = *mic->ownerSector;
            }
        }
    }
    Sound_SetListener(&mic->orientation, &mic->position, &mic->velocity);
    QTaskList* list = SoundSys_GetInstanceList();
    // A refresh may end an instance (and take it out of the list): the index
    // is only advanced while the same task still sits at it.
    for (int i = 0; list != nullptr && i < list->count;) {
        QTask* instance = list->items[i];
        MicrophoneTriggerData trigger{mic, 1};
        Task_SendEvent(instance, MicrophoneTrigger_Event, &trigger);
        if (i < list->count && list->items[i] == instance) {
            i++;
        }
    }
    Task_RunChildren(task);
}

}  // namespace

const Vec3d* SoundSysMicrophone_GetPosition(const SoundSysMicrophone* microphone) { return &microphone->position; }

void SoundSysMicrophone_Register() {
    uint16_t root = QTask_GetTypeID();
    SoundSysMicrophone_Type = TaskType_Create(0, sizeof(SoundSysMicrophone), "SoundSysMicrophone", root);
    TaskType_SetHandlerNoArg(SoundSysMicrophone_Type, QTASK_EVENT_CREATE, SoundSysMicrophone_CreateHandler);
    TaskType_SetHandlerNoArg(SoundSysMicrophone_Type, QTASK_EVENT_RUN, SoundSysMicrophone_RunHandler);
    TaskType_SetHandlerNoArg(SoundSysMicrophone_Type, QTASK_EVENT_DELETE, SoundSysMicrophone_DeleteHandler);
    MicrophoneTrigger_Event = TaskEvent_Create(root, "MicrophoneTrigger");
}

void SoundSysMicrophone_Unregister() {
    TaskEvent_DeleteAndClear(&MicrophoneTrigger_Event);
    TaskType_DeleteAndClear(&SoundSysMicrophone_Type);
}

QTask* SoundSysMicrophone_Create(QTask* parent, QTask* owner, const Vec3d* position, const Matrix33* orientation,
                                 QTask* const* sector) {
    QTask* task = Task_Create(SoundSysMicrophone_Type, parent, nullptr);
    SoundSysMicrophone* mic = AsMicrophone(task);
    mic->orientation = Matrix33{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    mic->owner = owner;
    mic->ownerPosition = position;
    mic->ownerOrientation = orientation;
    mic->ownerSector = sector;
    // Seeded from the owner: the listener starts where its owner is, not at
    // the origin, and (with the cut flag of creation) with no velocity.
    if (position != nullptr) {
        mic->position = *position;
    }
    if (orientation != nullptr) {
        mic->orientation = *orientation;
    }
    mic->velocity = Vec3d{0, 0, 0};
    return task;
}

void SoundSysMicrophone_Cut(QTask* microphone) {
    if (microphone != nullptr) {
        AsMicrophone(microphone)->cut = 1;
    }
}

void SoundSysMicrophone_AttachCamera(QTask* microphone, QTask* camera, const Vec3d* position,
                                     const Matrix33* orientation) {
    SoundSysMicrophone* mic = AsMicrophone(microphone);
    if (mic->camera != nullptr) {
        Task_ReleaseRef(mic->camera);
    }
    mic->camera = camera != nullptr ? Task_NewRef(camera) : nullptr;
    mic->cameraPosition = position;
    mic->cameraOrientation = orientation;
    mic->cut = 1;
}
