// World object base types: QObj, DynCubeObj and the FirstPerson view offer.
#include "world/qobj.h"

#include <cstring>

#include "render/rendermode.h"
#include "render/frustum.h"
#include "render/light.h"
#include "world/cubeworld.h"
#include "world/eventqueue.h"
#include "world/worldquery.h"

uint16_t QObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t GetObjectBoundingSphere_Event = QTASK_EVENT_UNDEFINED;
uint16_t DynCubeObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t DynCubeObjInGameEval_Event = QTASK_EVENT_UNDEFINED;
uint16_t FirstPerson_Event = QTASK_EVENT_UNDEFINED;
static QTaskList* qobj_firstPersonListeners;

// ---------------------------------------------------------------------------
// QObj

/*
QObj_Register: the built-in drawing and camera events (5 to 8), the named
bounding-sphere request and the root type of world objects.
*/
void QObj_Register() {
    uint16_t root = QTask_GetTypeID();
    TaskEvent_Define(QTASK_EVENT_ENTER, root, "Enter");
    TaskEvent_Define(QTASK_EVENT_LEAVE, root, "Leave");
    TaskEvent_Define(QTASK_EVENT_SETPOSITION, root, "SetPosition");
    TaskEvent_Define(QTASK_EVENT_GETCAMERATARGET, root, "GetCameraTarget");
    GetObjectBoundingSphere_Event = TaskEvent_Create(root, "GetObjectBoundingSphere");
    QObj_Type = TaskType_Create(0, sizeof(QObj), "QObj", root);
}

void QObj_Unregister() {
    TaskType_DeleteAndClear(&QObj_Type);
    TaskEvent_Delete(QTASK_EVENT_GETCAMERATARGET);
    TaskEvent_Delete(QTASK_EVENT_ENTER);
    TaskEvent_Delete(QTASK_EVENT_LEAVE);
    TaskEvent_Delete(QTASK_EVENT_SETPOSITION);
    TaskEvent_DeleteAndClear(&GetObjectBoundingSphere_Event);
}

uint16_t QObj_GetTypeID() { return QObj_Type; }
uint16_t QObj_GetBoundingSphereEvent() { return GetObjectBoundingSphere_Event; }

// ---------------------------------------------------------------------------
// DynCubeObj

void DynCubeObj_Init(DynCubeObj* object) {
    std::memset(reinterpret_cast<char*>(object) + sizeof(QTask), 0, sizeof(DynCubeObj) - sizeof(QTask));
    object->drawQueue = DYNCUBEOBJ_DEFAULT_QUEUE;
}

static void DynCubeObj_CreateHandler(QTask* task, void* data) { DynCubeObj_Init(reinterpret_cast<DynCubeObj*>(task)); }

/*
DynCubeObj_RegisterHandler: files the object at its position with its
radius in the world of the record, then registers its children, so that
registering an object registers everything attached below it.
*/
static void DynCubeObj_RegisterHandler(QTask* task, void* data) {
    const DynCubeObjRegisterData* record = static_cast<const DynCubeObjRegisterData*>(data);
    // A record without a world (a sender's slip) files nothing.
    if (record != nullptr && record->world != nullptr) {
        DynCubeObj* object = reinterpret_cast<DynCubeObj*>(task);
        CubeWorld_Insert(object, &object->obj.position, record->world, object->obj.radius);
    }
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

// DynCubeObj_RemoveHandler: the children first, then the object itself.
static void DynCubeObj_RemoveHandler(QTask* task, void* data) {
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
    const DynCubeObjRemoveData* record = static_cast<const DynCubeObjRemoveData*>(data);
    if (record != nullptr && record->world != nullptr) {
        CubeWorld_Remove(record->world, reinterpret_cast<DynCubeObj*>(task));
    }
}

/*
DynCubeObj_Register: the filed object type and its three named events. The
parent is QObj; set-ups that bring up the object layer without the world
objects' root (some tests and tools) get the root task type instead.
*/
void DynCubeObj_Register() {
    uint16_t root = QTask_GetTypeID();
    uint16_t parent = QObj_Type != QTASK_TYPE_UNDEFINED ? QObj_Type : root;
    DynCubeObj_Type = TaskType_Create(0, sizeof(DynCubeObj), "DynCubeObj", parent);
    DynCubeObjInGameEval_Event = TaskEvent_Create(root, "DynCubeObjInGameEval");
    DynCubeObjRegister_Event = TaskEvent_Create(root, "DynCubeObjRegister");
    DynCubeObjRemove_Event = TaskEvent_Create(root, "DynCubeObjRemove");
    TaskType_SetHandler(DynCubeObj_Type, QTASK_EVENT_CREATE, DynCubeObj_CreateHandler);
    TaskType_SetHandler(DynCubeObj_Type, DynCubeObjRegister_Event, DynCubeObj_RegisterHandler);
    TaskType_SetHandler(DynCubeObj_Type, DynCubeObjRemove_Event, DynCubeObj_RemoveHandler);
}

void DynCubeObj_Unregister() {
    TaskEvent_DeleteAndClear(&DynCubeObjInGameEval_Event);
    TaskEvent_DeleteAndClear(&DynCubeObjRegister_Event);
    TaskEvent_DeleteAndClear(&DynCubeObjRemove_Event);
    TaskType_DeleteAndClear(&DynCubeObj_Type);
}

uint16_t DynCubeObj_GetTypeID() { return DynCubeObj_Type; }

void DynCubeObj_UpdateAttachments(QTask* object, QTask* magicContainer, uint16_t updateAttachmentEvent) {
    if (updateAttachmentEvent >= QTASK_MAX_EVENTS) {
        return;
    }
    if (magicContainer != nullptr) {
        Task_SendEventToChildren(magicContainer, updateAttachmentEvent, nullptr);
    }
    Task_SendEventToChildren(object, updateAttachmentEvent, nullptr);
}

/*
QObj_CallRenderMethod: a drawing routine chosen by method id rather than
by event; a mode that does not implement the method (or an id outside the
table) draws nothing.
*/
int QObj_CallRenderMethod(QTask* object, int32_t method) {
    return RenderMode_CallMethod(RenderMode_GetCurrent(), method, object);
}

// ---------------------------------------------------------------------------
// FirstPerson view offer

void FirstPerson_InitEvent() {
    FirstPerson_Event = TaskEvent_Create(QTask_GetTypeID(), "FirstPerson");
    qobj_firstPersonListeners = QTaskList_New(256);
}

void FirstPerson_QuitEvent() {
    TaskEvent_DeleteAndClear(&FirstPerson_Event);
    QTaskList_Delete(qobj_firstPersonListeners);
    qobj_firstPersonListeners = nullptr;
}

QTaskList* FirstPerson_GetListeners() { return qobj_firstPersonListeners; }

void FirstPerson_ResetView(FirstPersonView* view) {
    std::memset(&view->orientation, 0, sizeof(view->orientation));
    view->orientation.m[0] = view->orientation.m[4] = view->orientation.m[8] = 1.0f;
    view->position = {0.0, 0.0, 0.0};
    view->priority = -1.0f;
    view->nearDistance = FIRSTPERSON_NEAR;
    view->offers = 0;
    view->timeOfDay = 0.0f;
}

void FirstPerson_ResetNear(FirstPersonView* view) { view->nearDistance = FIRSTPERSON_NEAR; }

/*
FirstPerson_SubmitView: the highest level wins; within a level the best
priority wins and an equal one replaces the earlier offer. Every offer is
announced to the listeners, accepted or not.
*/
void FirstPerson_SubmitView(int32_t level, FirstPersonView* view, QTask* owner, const Vec3d* position,
                            const Matrix33* orientation, float fieldOfView, float aspect, float priority,
                            QTask* offering, int32_t valueC) {
    view->offers++;
    if (level > view->level) {
        view->level = level;
        view->priority = -1.0f;
    }
    if (priority >= view->priority) {
        view->position = *position;
        view->orientation = *orientation;
        view->fieldOfView = fieldOfView;
        view->aspect = aspect;
        view->priority = priority;
        view->offering = offering;
        view->valueC = valueC;
        view->owner = owner;
    }
    if (qobj_firstPersonListeners == nullptr || FirstPerson_Event >= QTASK_MAX_EVENTS) {
        return;
    }
    FirstPersonNotice notice{owner, offering, valueC};
    for (int i = 0; i < qobj_firstPersonListeners->count; i++) {
        Task_SendEvent(qobj_firstPersonListeners->items[i], FirstPerson_Event, &notice);
    }
}

// ---------------------------------------------------------------------------
// The root layer as one unit

/*
FirstPerson_Init: the root layer in its order: QObj, the FirstPerson event,
DynCubeObj, the light records and methods, the frustum's frame-end reset,
the deferred-event nodes and the world queries.
*/
void FirstPerson_Init() {
    QObj_Register();
    FirstPerson_InitEvent();
    DynCubeObj_Register();
    Light_Init();
    Frustum_RegisterFrameEnd();
    EventQueue_InitNodes();
    WorldQuery_Init();
}

void FirstPerson_Quit() {
    WorldQuery_Quit();
    Frustum_UnregisterFrameEnd();
    Light_FreeMethods();
    EventQueue_QuitNodes();
    DynCubeObj_Unregister();
    FirstPerson_QuitEvent();
    QObj_Unregister();
}
