// Model view boxes (see modelviewbox.h).
#include "menus/modelviewbox.h"

#include <cstddef>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "environment/globallight.h"
#include "menus/menumanager.h"
#include "render/mtp.h"
#include "render/screen.h"
#include "world/cubeworld.h"
#include "world/rigidobj.h"
#include "world/viewportqtask.h"

static uint16_t modelviewbox_type = QTASK_TYPE_UNDEFINED;
static ParamList* modelviewbox_params;

QTask* ModelViewBox_GetView(ModelViewBox* b) { return QTaskRef_GetTask(b->view); }
QTask* ModelViewBox_GetObject(ModelViewBox* b) { return QTaskRef_GetTask(b->object); }

/*
ModelViewBox_OnCreate: a centred 300 by 200 box with a world of its own;
the box offers its camera (at the origin, looking along the identity
orientation) for the frame and makes the 3D view that draws its world
over the whole screen, without the camera's sector step.
*/
static void ModelViewBox_OnCreate(QTask* task, void* data) {
    MenuWindow_OnCreate(task, data);
    ModelViewBox* b = reinterpret_cast<ModelViewBox*>(task);
    b->window.hAlign = ALIGNMODE_CENTRE;
    b->window.vAlign = 1;
    b->window.width = 300;
    b->window.height = 200;
    b->symbolsRegistered = 0;
    b->model = nullptr;
    b->object = nullptr;
    b->view = nullptr;
    b->world = CubeWorld_Create(MODELVIEWBOX_WORLD_NODES);
    FirstPerson_ResetView(&b->camera);
    const Vec3d origin{0.0, 0.0, 0.0};
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    FirstPerson_SubmitView(static_cast<int32_t>(Screen_GetFrameCount()), &b->camera, task, &origin, &identity, 1.0f,
                           1.0f, MODELVIEWBOX_PRIORITY, task, 0);
    b->camera.timeOfDay = 0.0f;
    // The view lives beside the menu: under the manager's parent, or the box's own parent outside a menu.
    QTask* parent = b->window.manager != nullptr ? b->window.manager->task.parent : task->parent;
    QTask* view = ViewportQTask_Create(parent, 0.0f, 0.0f, 1.0f, 1.0f, b->world, &b->camera, 0, 0, 0, 1.0f);
    if (view != nullptr) {
        ViewportQTask_SetDrawWorld(view, 0);
        b->view = Task_NewRef(view);
    }
}

static void ModelViewBox_RemoveSymbols(QTask* task, void*) {
    reinterpret_cast<ModelViewBox*>(task)->symbolsRegistered = 0;
}

// The box publishes no script variable; the flag only records the event.
static void ModelViewBox_RegisterSymbols(QTask* task, void*) {
    reinterpret_cast<ModelViewBox*>(task)->symbolsRegistered = 1;
}

/*
ModelViewBox_OnUpdateInternalData: the models' ambient grey, then the base
handler; once, the model object at the origin of the box's world with the
common package's "minefield" (no model when the package has none).
*/
static void ModelViewBox_OnUpdateInternalData(QTask* task, void* data) {
    ModelViewBox* b = reinterpret_cast<ModelViewBox*>(task);
    float* ambient = Environment_Light.categories[1].ambient;
    ambient[0] = ambient[1] = ambient[2] = 0.5f;
    MenuWindow_OnUpdateInternalData(task, data);
    if (ModelViewBox_GetObject(b) != nullptr || b->world == nullptr) {
        return;
    }
    b->model = MTP_GetVirModel(MODELVIEWBOX_MODEL);
    QTask* objectTask = Task_Create(RigidDynCubeObj_GetTypeID(), task, nullptr);
    if (objectTask == nullptr) {
        return;
    }
    RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(objectTask);
    RigidObj_Reset(object, b->world);
    object->model.world = b->world;
    if (b->model != nullptr) {
        RigidObj_SetModel(b->model, object);
    }
    const Vec3d origin{0.0, 0.0, 0.0};
    object->model.base.obj.radius = RigidObj_GetRadius(object);
    CubeWorld_Insert(&object->model.base, &origin, b->world, object->model.base.obj.radius);
    b->object = Task_NewRef(objectTask);
}

// ModelViewBox_OnDraw: the outline alone (no fill, never highlighted), then the children.
static void ModelViewBox_OnDraw(QTask* task, void*) {
    MenuWindow* w = reinterpret_cast<MenuWindow*>(task);
    int32_t fade = w->manager != nullptr ? w->manager->drawnFade : MENUMANAGER_FADE_FULL;
    float f = static_cast<float>(fade - 8) / 8.0f;
    MenuWindow_DrawBox(w, 0.0f, f < 0.0f ? 0.0f : f, 0);
    MenuWindow_OnDraw(task, nullptr);
}

static void ModelViewBox_OnDelete(QTask* task, void*) {
    ModelViewBox* b = reinterpret_cast<ModelViewBox*>(task);
    if (QTask* object = ModelViewBox_GetObject(b)) {
        Task_Delete(object);
    }
    if (QTask* view = ModelViewBox_GetView(b)) {
        Task_Delete(view);
    }
    if (b->object != nullptr) {
        Task_ReleaseRef(b->object);
        b->object = nullptr;
    }
    if (b->view != nullptr) {
        Task_ReleaseRef(b->view);
        b->view = nullptr;
    }
    if (b->world != nullptr) {
        CubeWorld_Free(b->world);
        b->world = nullptr;
    }
    ModelViewBox_RemoveSymbols(task, nullptr);
}

static void ModelViewBox_OnGetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = modelviewbox_params;
}

void ModelViewBox_Register() {
    modelviewbox_type = TaskType_Create(0, sizeof(ModelViewBox), "ModelViewBox", MenuWindow_GetTypeID());
    TaskType_SetHandler(modelviewbox_type, QTASK_EVENT_CREATE, ModelViewBox_OnCreate);
    TaskType_SetHandlerNoArg(modelviewbox_type, QTASK_EVENT_DELETE, ModelViewBox_OnDelete);
    TaskType_SetHandlerNoArg(modelviewbox_type, Screen_GetDrawEvent(), ModelViewBox_OnDraw);
    TaskType_SetHandler(modelviewbox_type, Param_GetUpdateInternalDataEvent(), ModelViewBox_OnUpdateInternalData);
    TaskType_SetHandler(modelviewbox_type, QTask_GetRegisterLevelScriptSymbolsEvent(), ModelViewBox_RegisterSymbols);
    TaskType_SetHandler(modelviewbox_type, QTask_GetRemoveLevelScriptSymbolsEvent(), ModelViewBox_RemoveSymbols);
    TaskType_SetHandler(modelviewbox_type, Param_GetParameterListEvent(), ModelViewBox_OnGetParameterList);
    TaskType_SetHandler(modelviewbox_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(modelviewbox_type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    ParamList* p = ParamList_Create(2);
    modelviewbox_params = p;
    // The box's size, under the names its files have always used.
    ParamList_AddRanged(p, offsetof(ModelViewBox, window.width), ParamType_GetInt32(), "X-Pos", 7, 0.0, 640.0);
    ParamList_AddRanged(p, offsetof(ModelViewBox, window.height), ParamType_GetInt32(), "Y-Pos", 7, 0.0, 640.0);
}

void ModelViewBox_Unregister() {
    ParamList_Free(modelviewbox_params);
    modelviewbox_params = nullptr;
    TaskType_DeleteAndClear(&modelviewbox_type);
}

uint16_t ModelViewBox_GetTypeID() { return modelviewbox_type; }
