// Map computer objects and markers: the ComputerObject task, the drawing
// record's projection and the marker drawing helpers.
#include "game/computerobject.h"

#include "core/qtask.h"
#include "game/conditionalcontainer.h"
#include "game/pending.h"

uint16_t DrawComputerObject_Event = QTASK_EVENT_UNDEFINED;
uint16_t DrawCameraCone_Event = QTASK_EVENT_UNDEFINED;
uint16_t ComputerObject_Type = QTASK_TYPE_UNDEFINED;

/*
ComputerObject_Register: the events any task type may answer to draw itself
on the map, and the task type that sends them.
*/
void ComputerObject_Register() {
    DrawComputerObject_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "DrawComputerObject");
    DrawCameraCone_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "DrawCameraCone");
    ConditionalContainer_BindMapEvents();
    ComputerObject_Type = TaskType_Create(0, sizeof(ComputerObject), "ComputerObject", QTask_GetTypeID());
}

void DrawComputerObject_DeleteEvent() { TaskEvent_DeleteAndClear(&DrawComputerObject_Event); }
void DrawCameraCone_DeleteEvent() { TaskEvent_DeleteAndClear(&DrawCameraCone_Event); }
void ComputerObject_DeleteType() { TaskType_DeleteAndClear(&ComputerObject_Type); }

int32_t ComputerObject_GetKindMask(const QTask* task) {
    return task != nullptr ? reinterpret_cast<const ComputerObject*>(task)->kindMask : 0;
}
void ComputerObject_SetKindMask(QTask* task, int32_t mask) {
    if (task != nullptr) reinterpret_cast<ComputerObject*>(task)->kindMask = mask;
}

void ComputerObject_StartRecord(ComputerObjectDrawInfo* info, const Vec3d& cameraPosition,
                                const Matrix33& cameraOrientation, float viewFactor) {
    *info = ComputerObjectDrawInfo{};
    info->cameraPosition = cameraPosition;
    info->cameraOrientation = cameraOrientation;
    info->viewFactor = viewFactor;
    info->shape = MARKER_NONE;
    info->colour = MARKER_COLOR_NONE;
}

ComputerObjectScreenPoint ComputerObject_ProjectToScreen(float, float, float, const ComputerObjectDrawInfo*, int) {
    return ComputerObjectScreenPoint{};
}
ComputerObjectScreenPoint ComputerObject_ProjectPoint(const ComputerObjectDrawInfo*, const Vec3d&) {
    return ComputerObjectScreenPoint{};
}
Vec3d ComputerObject_TraceGround(const ComputerObjectDrawInfo* info) { return info->objectPosition; }
void ComputerObject_DrawMarker(const ComputerObjectDrawInfo*) {}
void ComputerObject_DrawShape(const ComputerObjectDrawInfo*) {}
void ComputerObject_DrawLabel(const ComputerObjectDrawInfo*) {}
void ComputerObject_DrawRigidObject(QTask*, void*) {}
void ComputerObject_DrawVehicle(QTask*, void*) {}
bool ComputerObject_GetMarkerColour(int32_t, float*) { return false; }
