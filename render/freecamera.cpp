// The free camera.
#include "render/freecamera.h"

#include "render/screen.h"
#include "world/camtask.h"
#include "world/qobj.h"

// Gives the engine a camera task that submits its own view on the run event while its active byte
// is set. FreeCamera_Register must run before FreeCamera_Create, because the type id it stores is
// what the new task is made from. A new camera starts switched off, so it offers no view until its
// owner sets the byte.
static uint16_t freecamera_type = QTASK_TYPE_UNDEFINED;

// While switched on, the camera offers its view for this frame.
static void FreeCamera_Run(QTask* task, void*) {
    // The cast relies on the QTask being the first member of FreeCamera.
    FreeCamera* camera = reinterpret_cast<FreeCamera*>(task);
    if (camera->active == 0) {
        return;
    }
    FirstPerson_SubmitView(static_cast<int32_t>(Screen_GetFrameCount()), AnimCam_GetViewRecord(), camera->owner,
                           &camera->position, &camera->orientation, camera->zoom, FREECAMERA_ASPECT,
                           FREECAMERA_PRIORITY, &camera->task, 0);
}

static void FreeCamera_Delete(QTask*, void*) {}

void FreeCamera_Register() {
    freecamera_type = TaskType_Create(0, sizeof(FreeCamera), "FreeCamera", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(freecamera_type, QTASK_EVENT_RUN, FreeCamera_Run);
    TaskType_SetHandlerNoArg(freecamera_type, QTASK_EVENT_DELETE, FreeCamera_Delete);
}

void FreeCamera_Unregister() { TaskType_DeleteAndClear(&freecamera_type); }

uint16_t FreeCamera_GetTypeID() { return freecamera_type; }

FreeCamera* FreeCamera_Create(QTask* owner) {
    FreeCamera* camera = reinterpret_cast<FreeCamera*>(Task_Create(freecamera_type, nullptr, nullptr));
    Matrix_SetIdentity(&camera->orientation);
    camera->position = Vec3d{0, 0, 0};
    camera->zoom = 1.0f;
    camera->word = 1;
    camera->active = 0;
    camera->owner = owner;
    return camera;
}
