// Model view boxes (see modelviewbox.h).
#include "menus/modelviewbox.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "render/d3dmesh.h"
#include "environment/globallight.h"
#include "menus/menumanager.h"
#include "render/display.h"
#include "render/light.h"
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
ModelViewBox_PlaceView: the 3D view covers the box's own rectangle on the
screen, so that the model shows inside the box's outline and the menu
around it stays as it is drawn. A quarter pixel keeps the view's
truncation to whole pixels on the box's edges.
*/
static void ModelViewBox_PlaceView(ModelViewBox* b) {
    ViewportQTask* v = reinterpret_cast<ViewportQTask*>(ModelViewBox_GetView(b));
    const DisplayMode* mode = Display_GetMode();
    if (v == nullptr || mode == nullptr || mode->width <= 0 || mode->height <= 0) {
        return;  // no display yet: the view keeps its last rectangle
    }
    const MenuWindow* w = &b->window;
    float width = static_cast<float>(mode->width);
    float height = static_cast<float>(mode->height);
    float x0 = static_cast<float>(MenuWindow_ToScreenX(w->x)) + 0.25f;
    float y0 = static_cast<float>(MenuWindow_ToScreenY(w->y)) + 0.25f;
    v->left = x0 / width;
    v->top = y0 / height;
    v->right = (x0 + static_cast<float>(w->width)) / width;
    v->bottom = (y0 + static_cast<float>(w->height)) / height;
}

/*
ModelViewBox_AimCamera: the camera looks at the model's origin from in
front (−y) and 30 degrees above, far enough back that the model's sphere
fits the narrower of the box's two fields (the view factor is the
horizontal tangent; the vertical one follows the box's shape). A box
without a model is aimed at a sphere of 1 m.
*/
static void ModelViewBox_AimCamera(ModelViewBox* b, float radius) {
    if (!(radius > 0.0f)) {
        radius = static_cast<float>(MODELVIEWBOX_DEFAULT_RADIUS);
    }
    float tangent = b->camera.fieldOfView > 0.0f ? b->camera.fieldOfView : 1.0f;
    if (b->window.width > 0 && b->window.height > 0 && b->window.height < b->window.width) {
        tangent *= static_cast<float>(b->window.height) / static_cast<float>(b->window.width);
    }
    double distance = radius * std::sqrt(1.0 + static_cast<double>(tangent) * tangent) / tangent;
    double pitch = MODELVIEWBOX_PITCH;
    b->camera.position = Vec3d{0.0, -distance * std::cos(pitch), distance * std::sin(pitch)};
    // About x by −(90° + pitch): the view axis (third column) is (0, cos, −sin).
    Matrix_FromAngles(&b->camera.orientation, static_cast<float>(-(MATH_HALF_PI + pitch)), 0.0f, 0.0f);
}

/*
ModelViewBox_OnCreate: a centred 300 by 200 box with a world of its own;
the box offers its camera for the frame and makes the 3D view that draws
its world, over the box's rectangle once the box is placed.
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
    b->common = nullptr;
    b->commonTried = 0;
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
        // The draw-world switch stays set: cleared, the world's passes would
        // not run and the model would never be drawn. The box's world has no
        // sectors, so the camera's sector step finds nothing in it anyway.
        b->view = Task_NewRef(view);
        ModelViewBox_PlaceView(b);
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
ModelViewBox_SetModel: the model object takes the model, is filed again
in the box's world at the origin with the model's radius, and the camera
is aimed at it.
*/
static void ModelViewBox_SetModel(ModelViewBox* b, VirModel* model) {
    RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(ModelViewBox_GetObject(b));
    b->model = model;
    if (object == nullptr) {
        return;
    }
    if (model != nullptr) {
        RigidObj_SetModel(model, object);
    }
    const Vec3d origin{0.0, 0.0, 0.0};
    object->model.base.obj.radius = RigidObj_GetRadius(object);
    CubeWorld_Move(&origin, &object->model.base, b->world, object->model.base.obj.radius);
    ModelViewBox_AimCamera(b, object->model.base.obj.radius);
}

/*
ModelViewBox_LoadCommonModels: outside a level no package holds the
model, so the box loads the common package itself, once, for as long as
it lives (freed on Delete), and brings the meshes to the device. A game
folder without the package leaves the box without a model.
*/
static VirModel* ModelViewBox_LoadCommonModels(ModelViewBox* b) {
    if (b->commonTried) {
        return nullptr;
    }
    b->commonTried = 1;
    if (!Resource_Exists(MODELVIEWBOX_COMMON_FILE)) {
        return nullptr;
    }
    char prefix[MTP_PREFIX_SIZE];
    std::snprintf(prefix, sizeof(prefix), "%s", MTP_GetPathPrefix());
    MTP_SetPathPrefix(MODELVIEWBOX_COMMON_PREFIX);
    b->common = MTP_Load(MODELVIEWBOX_COMMON_PACKAGE);
    MTP_SetPathPrefix(prefix);
    InitModels();
    return MTP_GetVirModel(MODELVIEWBOX_MODEL);
}

/*
ModelViewBox_OnUpdateInternalData: the models' ambient grey, then the base
handler; once, the model object at the origin of the box's world with the
common package's "minefield" (no model while no package holds it), and
the camera aimed at it; the view follows the box's place.
*/
static void ModelViewBox_OnUpdateInternalData(QTask* task, void* data) {
    ModelViewBox* b = reinterpret_cast<ModelViewBox*>(task);
    float* ambient = Environment_Light.categories[1].ambient;
    ambient[0] = ambient[1] = ambient[2] = 0.5f;
    MenuWindow_OnUpdateInternalData(task, data);
    ModelViewBox_PlaceView(b);
    if (ModelViewBox_GetObject(b) != nullptr || b->world == nullptr) {
        return;
    }
    QTask* objectTask = Task_Create(RigidDynCubeObj_GetTypeID(), task, nullptr);
    if (objectTask == nullptr) {
        return;
    }
    RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(objectTask);
    RigidObj_Reset(object, b->world);
    object->model.world = b->world;
    const Vec3d origin{0.0, 0.0, 0.0};
    object->model.base.obj.radius = RigidObj_GetRadius(object);
    CubeWorld_Insert(&object->model.base, &origin, b->world, object->model.base.obj.radius);
    b->object = Task_NewRef(objectTask);
    ModelViewBox_SetModel(b, MTP_GetVirModel(MODELVIEWBOX_MODEL));
}

/*
ModelViewBox_OnRun: shown without a model, the box takes it from the
common package (once); the view follows the box wherever the layout has
put it; then the base run.
*/
static void ModelViewBox_OnRun(QTask* task, void* data) {
    ModelViewBox* b = reinterpret_cast<ModelViewBox*>(task);
    if (b->model == nullptr && ModelViewBox_GetObject(b) != nullptr) {
        if (VirModel* model = ModelViewBox_LoadCommonModels(b)) {
            ModelViewBox_SetModel(b, model);
        }
    }
    // Outside a level no global light publishes the objects' ambient colour:
    // the box's grey is given to the renderer while the box shows.
    Light_SetAmbient(Environment_Light.categories[1].ambient);
    ModelViewBox_PlaceView(b);
    MenuWindow_OnRun(task, data);
}

// ModelViewBox_OnDraw: the outline alone (no fill, never highlighted), then the children.
static void ModelViewBox_OnDraw(QTask* task, void*) {
    MenuWindow* w = reinterpret_cast<MenuWindow*>(task);
    ModelViewBox_PlaceView(reinterpret_cast<ModelViewBox*>(task));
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
    if (b->common != nullptr) {
        MTP_Free(b->common);
        b->common = nullptr;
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
    TaskType_SetHandlerNoArg(modelviewbox_type, QTASK_EVENT_RUN, ModelViewBox_OnRun);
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
