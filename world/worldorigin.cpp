// Container, Origo, CubeModifier and PushButton.
#include "world/worldorigin.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "menus/menuitem.h"
#include "render/mtp.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "script/textbuffer.h"
#include "world/cubeworld.h"
#include "world/magicobj.h"
#include "world/editorobj.h"
#include "core/list.h"
#include "world/rigidobj.h"
#include "world/qobj.h"
#include "world/tagitem.h"

// The event of the lightmap calculation, when that module has created it.
static uint16_t WorldOrigin_FindEvent(const char* name) {
    // The callback has no captures, so the name sought and the number found travel through its
    // user pointer. If no event matches, the result is QTASK_EVENT_UNDEFINED, which callers test
    // before they install a handler.
    struct Lookup {
        const char* name;
        uint16_t number;
    } lookup{name, QTASK_EVENT_UNDEFINED};
    TaskEvent_Enumerate(
        [](const TaskEventInfo* info, void* user) {
            Lookup* l = static_cast<Lookup*>(user);
            // Once a number is stored this test fails for the remaining events, so the first match
            // wins. Events without a name are skipped before the comparison.
            if (l->number == QTASK_EVENT_UNDEFINED && info->name != nullptr && std::strcmp(info->name, l->name) == 0) {
                l->number = info->number;
            }
        },
        &lookup);
    return lookup.number;
}

// ---------------------------------------------------------------------------
// Container

static uint16_t container_type = QTASK_TYPE_UNDEFINED;
// Looked up once, when the container type is registered. An event created after that is not
// noticed.
static uint16_t container_lightmapEvent = QTASK_EVENT_UNDEFINED;
static ParamList* container_params;

static void Container_Create(QTask* task, void*) { reinterpret_cast<Container*>(task)->excludeFromLightmaps = 0; }
static void Container_Run(QTask* task, void*) { Task_RunChildren(task); }

// World events reach every child, whatever the event.
static void Container_PassOn(QTask* task, void* data, uint16_t event) {
    // The next sibling is read before the event is sent, so a child may delete or move itself in
    // its handler without breaking the walk. It must not delete the sibling after it, whose
    // pointer is already held.
    for (QTask* child = Task_GetFirstChild(task); child != nullptr;) {
        QTask* next = Task_GetNextSibling(child);
        Task_SendEvent(child, event, data);
        child = next;
    }
}
// A handler receives the task and the data but not the event number, so each forwarded event needs
// a small function of its own that names it.
static void Container_MagicObjEnter(QTask* t, void* d) { Container_PassOn(t, d, MagicObjEnter_Event); }
static void Container_Register_(QTask* t, void* d) { Container_PassOn(t, d, DynCubeObjRegister_Event); }
static void Container_Remove(QTask* t, void* d) { Container_PassOn(t, d, DynCubeObjRemove_Event); }
static void Container_ParentChanged(QTask* t, void*) { Container_PassOn(t, nullptr, QTASK_EVENT_PARENTCHANGED); }
static void Container_UpdateAttachment(QTask* t, void* d) { Container_PassOn(t, d, UpdateAttachment_Event); }
// A set flag stops the event here, which hides the whole subtree from the enumeration and not just
// the container.
static void Container_EnumerateLightmap(QTask* t, void* d) {
    if (reinterpret_cast<Container*>(t)->excludeFromLightmaps == 0) {
        Container_PassOn(t, d, container_lightmapEvent);
    }
}
// The caller passes the address of a list pointer and gets the shared list, which stays owned by
// this module and is freed on unregistering.
static void WorldOriginContainer_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = container_params; }

void Container_Register() {
    container_type = TaskType_Create(0, sizeof(Container), "Container", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(container_type, QTASK_EVENT_CREATE, Container_Create);
    TaskType_SetHandlerNoArg(container_type, QTASK_EVENT_RUN, Container_Run);
    TaskType_SetHandler(container_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(container_type, Param_GetParameterListEvent(), WorldOriginContainer_GetParameterList);
    // This event is tested because its module may not have created it. The event numbers used
    // without a test are read once, here, so they must be set before this runs.
    if (MagicObjEnter_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(container_type, MagicObjEnter_Event, Container_MagicObjEnter);
    }
    TaskType_SetHandler(container_type, DynCubeObjRegister_Event, Container_Register_);
    TaskType_SetHandler(container_type, DynCubeObjRemove_Event, Container_Remove);
    TaskType_SetHandlerNoArg(container_type, QTASK_EVENT_PARENTCHANGED, Container_ParentChanged);
    TaskType_SetHandler(container_type, UpdateAttachment_Event, Container_UpdateAttachment);
    container_lightmapEvent = WorldOrigin_FindEvent("EnumerateLightmap");
    if (container_lightmapEvent != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(container_type, container_lightmapEvent, Container_EnumerateLightmap);
    }
    container_params = ParamList_Create(1);
    ParamList_Add(container_params, "Exclude from lightmaps", ParamType_GetBool8(),
                  offsetof(Container, excludeFromLightmaps), 7, nullptr);
}

void Container_Unregister() {
    // The pointer is cleared after the free, so a late request for the list gets null and not
    // freed memory.
    ParamList_Free(container_params);
    container_params = nullptr;
    TaskType_DeleteAndClear(&container_type);
}

uint16_t Container_GetTypeID() { return container_type; }
QTask* Container_New(QTask* parent) { return Task_Create(container_type, parent, nullptr); }

// ---------------------------------------------------------------------------
// Origo


static uint16_t origo_type = QTASK_TYPE_UNDEFINED;
static ParamList* origo_params;
// The insertion, each move and the object's own radius field all use this one value, so that the
// cube tree and the object agree on its size.
constexpr float ORIGO_RADIUS = 4096.0f;
constexpr double ORIGO_LIMIT = 1073741824.0;  // 2^30

int32_t Origo_EvenCoordinate(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // Clamping first keeps the conversion to int32_t defined for huge values. NaN and the
    // infinities have already been answered with 0.
    value = std::fmax(-ORIGO_LIMIT, std::fmin(ORIGO_LIMIT, value));
    int32_t whole = static_cast<int32_t>(value);
    return whole & ~1;
}

static void Origo_Create(QTask* task, void*) {
    Origo* o = reinterpret_cast<Origo*>(task);
    CubeWorld* world = Game_GetCurrentWorld();
    o->world = world;
    o->position = {0, 0, 0};
    for (int i = 0; i < 3; i++) {
        o->evenPosition[i] = o->firstOrigin[i] = 0;
    }
    // Makes the next update fix the first origin from whatever position has been loaded by then.
    o->initialised = 0;
    RigidObj_Reset(&o->rigid, world);
    o->rigid.model.world = world;
    o->rigid.directDraw = 0;
    VirModel* model = MTP_GetVirModel("orvik");
    if (model != nullptr) {
        ModelObj_SetModel(model, &o->rigid.model, 0);
    }
    // Set after the model, so the radius is 4096 whatever the model call stored.
    o->rigid.model.base.obj.radius = ORIGO_RADIUS;
    // Without a current world the object stays unfiled, which is why deletion and update both test
    // for filing.
    if (world != nullptr) {
        CubeWorld_Insert(&o->rigid.model.base, &o->position, world, ORIGO_RADIUS);
    }
}

static void Origo_Delete(QTask* task, void*) {
    Origo* o = reinterpret_cast<Origo*>(task);
    // Only the origin whose position is published may clear the globals. Deleting another one
    // leaves the published address and offset as they are.
    if (Origo_PositionAddress == &o->position.x) {
        Origo_PositionAddress = nullptr;
        Origo_WorldOffset[0] = Origo_WorldOffset[1] = Origo_WorldOffset[2] = 0;
    }
    // Taken out of the world before the model is released, and only if it was filed in the first
    // place.
    if (DynCubeObj_IsFiled(&o->rigid.model.base) && o->world != nullptr) {
        CubeWorld_Remove(o->world, &o->rigid.model.base);
    }
    if (o->rigid.model.model != nullptr) {
        ModelObj_SetModel(nullptr, &o->rigid.model, 0);
    }
}

static void Origo_InGameEval(QTask*, void* data) {
    if (data != nullptr) {
        *static_cast<int32_t*>(data) = 0;
    }
}

static void Origo_GetCameraTarget(QTask* task, void* data) {
    Origo* o = reinterpret_cast<Origo*>(task);
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    record->position = o->position;
    Matrix_SetIdentity(&record->orientation);
    // The radius is asked for only when there is a model; otherwise the camera gets 1.
    record->radius = o->rigid.model.model != nullptr ? RigidObj_GetRadius(&o->rigid) : 1.0f;
}

/*
Origo_UpdateInternalData: the first update fixes the world's origin offset at
the even integers of the position; every update makes this the position
object files are written relative to, and files the origin object at its
place relative to the first origin.
*/
static void Origo_UpdateInternalData(QTask* task, void*) {
    Origo* o = reinterpret_cast<Origo*>(task);
    const double p[3] = {o->position.x, o->position.y, o->position.z};
    // firstOrigin is set once and then stays. Later moves change only evenPosition and the offset
    // derived from it.
    if (!o->initialised) {
        o->initialised = 1;
        for (int i = 0; i < 3; i++) {
            o->firstOrigin[i] = Origo_EvenCoordinate(p[i]);
        }
        // Objects placed before the origin are filed again under its offset.
        if (o->world != nullptr) {
            CubeWorld_SetOriginOffset(o->world, o->firstOrigin);
        }
    }
    // Publishes an address inside this task, so the origin updated last is the one in force, and
    // its deletion has to withdraw the pointer.
    Origo_PositionAddress = &o->position.x;
    for (int i = 0; i < 3; i++) {
        o->evenPosition[i] = Origo_EvenCoordinate(p[i]);
        // Example for one axis: a first update at 101.5 gives firstOrigin 100 and offset 0. A move
        // to 205 gives evenPosition 204 and offset 100 - 204 = -104, while the local coordinate
        // below becomes 205 - 100 = 105.
        Origo_WorldOffset[i] = o->firstOrigin[i] - o->evenPosition[i];
    }
    // Measured from the first origin and not from the even position, because that is the offset
    // the world was given. The fraction of the position is kept.
    Vec3d local{p[0] - o->firstOrigin[0], p[1] - o->firstOrigin[1], p[2] - o->firstOrigin[2]};
    if (o->world != nullptr && DynCubeObj_IsFiled(&o->rigid.model.base)) {
        CubeWorld_Move(&local, &o->rigid.model.base, o->world, ORIGO_RADIUS);
    }
    // Written whether or not the object is filed, so an origin without a world still has its local
    // position.
    o->rigid.model.base.obj.position = local;
}

static void Origo_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = origo_params; }

void Origo_Register() {
    origo_type = TaskType_Create(0, sizeof(Origo), "Origo", RigidDynCubeObj_GetTypeID());
    TaskType_SetHandlerNoArg(origo_type, QTASK_EVENT_CREATE, Origo_Create);
    TaskType_SetHandlerNoArg(origo_type, QTASK_EVENT_DELETE, Origo_Delete);
    TaskType_SetHandler(origo_type, QTASK_EVENT_ENTER, QTask_Nothing);
    TaskType_SetHandler(origo_type, QTASK_EVENT_GETCAMERATARGET, Origo_GetCameraTarget);
    TaskType_SetHandler(origo_type, DynCubeObjInGameEval_Event, Origo_InGameEval);
    for (uint16_t event : {QTASK_EVENT_TRACELINES, QTASK_EVENT_LINEOFSIGHT, QTASK_EVENT_GETNEXTZ,
                           QTASK_EVENT_GETMATERIAL, QTASK_EVENT_COLLISIONEVAL}) {
        TaskType_SetHandler(origo_type, event, nullptr);
    }
    // Looked up by name because the event may not exist; in that case there is no entry to set.
    uint16_t closest = WorldOrigin_FindEvent("GetClosestVertex");
    if (closest != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(origo_type, closest, nullptr);
    }
    TaskType_SetHandler(origo_type, Param_GetUpdateInternalDataEvent(), Origo_UpdateInternalData);
    TaskType_SetHandler(origo_type, Param_GetParameterListEvent(), Origo_GetParameterList);
    TaskType_SetHandler(origo_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    origo_params = ParamList_Create(1);
    ParamList_Add(origo_params, "Position", ParamType_GetObjectPos(), offsetof(Origo, position), 7, nullptr);
}

void Origo_Unregister() {
    // The address may still point into an origin task, so it is withdrawn together with its offset
    // before the type goes.
    Origo_PositionAddress = nullptr;
    Origo_WorldOffset[0] = Origo_WorldOffset[1] = Origo_WorldOffset[2] = 0;
    ParamList_Free(origo_params);
    origo_params = nullptr;
    TaskType_DeleteAndClear(&origo_type);
}

uint16_t Origo_GetTypeID() { return origo_type; }

// ---------------------------------------------------------------------------
// CubeModifier

static uint16_t cubemod_type = QTASK_TYPE_UNDEFINED;
static ParamList* cubemod_params;
// Borrowed pointers to the live modifiers. An entry keeps its slot for life, and deletions leave
// gaps that later creations fill from the lowest slot up.
static CubeModifier* cubemod_table[CUBEMODIFIER_MAX];

static void CubeModifier_Create(QTask* task, void*) {
    CubeModifier* c = reinterpret_cast<CubeModifier*>(task);
    int slot = 0;
    while (slot < CUBEMODIFIER_MAX && cubemod_table[slot] != nullptr) {
        slot++;
    }
    if (slot == CUBEMODIFIER_MAX) {
        // The lines below rely on this call not returning, since slot is then one past the end of
        // the table.
        PC_Fatal("Too many cube modifiers (100).");
    }
    cubemod_table[slot] = c;
    c->world = Game_GetCurrentWorld();
    c->position = c->cubeMin = c->cubeMax = {0, 0, 0};
    // At level 10 half the edge is 2^20, so a new modifier covers a cube with an edge of 2097152.
    c->level = 10;
    c->expression[0] = '\0';
}

static void CubeModifier_Delete(QTask* task, void*) {
    // The loop variable is a reference to the table's pointer, so assigning null empties the slot
    // itself and not a copy.
    for (CubeModifier*& entry : cubemod_table) {
        if (entry == reinterpret_cast<CubeModifier*>(task)) {
            entry = nullptr;
        }
    }
}

// Half the cube's edge at the modifier's level; a level outside the octree's 0..30 is held at its end.
static int64_t CubeModifier_Half(const CubeModifier* c) {
    // Level 0 gives 2^30 and level 30 gives 1, so the edge runs from 2^31 down to 2. The result is
    // 64 bits wide because 2^31 does not fit in int32_t. The level field itself is not corrected,
    // only the copy used here.
    int32_t level = c->level < 0 ? 0 : (c->level > 30 ? 30 : c->level);
    return int64_t{1} << (30 - level);
}

static void CubeModifier_UpdateInternalData(QTask* task, void*) {
    CubeModifier* c = reinterpret_cast<CubeModifier*>(task);
    // Ensures the text ends inside its buffer, whatever filled it.
    c->expression[sizeof(c->expression) - 1] = '\0';
    int64_t edge = 2 * CubeModifier_Half(c);
    const double p[3] = {c->position.x, c->position.y, c->position.z};
    double lo[3];
    // The cube grid is fixed in world coordinates that include the origin offset. Each axis
    // therefore adds the offset, rounds down to the grid and takes the offset off again. At level
    // 26 the edge is 32; with offset 100 and position 50, 150 rounds down to 128 and the cube runs
    // from 28 to 60.
    for (int i = 0; i < 3; i++) {
        int64_t o = c->world != nullptr ? c->world->originOffset[i] : 0;
        // Limits the value so that the conversion to a 64-bit integer stays defined; a coordinate
        // that is not finite counts as 0.
        double v = std::isfinite(p[i]) ? std::fmax(-4294967296.0, std::fmin(4294967296.0, p[i])) : 0.0;
        int64_t at = static_cast<int64_t>(static_cast<double>(o) + v);
        // The edge is a power of two, so clearing the bits below it rounds down for negative
        // numbers too: with edge 32, -5 becomes -32.
        lo[i] = static_cast<double>((at & ~(edge - 1)) - o);
    }
    c->cubeMin = {lo[0], lo[1], lo[2]};
    c->cubeMax = {lo[0] + edge, lo[1] + edge, lo[2] + edge};
}

static void CubeModifier_GetCameraTarget(QTask* task, void* data) {
    CubeModifier* c = reinterpret_cast<CubeModifier*>(task);
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    record->position = c->position;
    Matrix_SetIdentity(&record->orientation);
    // Four halves make twice the edge, so at level 26 the camera is told a radius of 64.
    record->radius = static_cast<float>(4 * CubeModifier_Half(c));
}

static void CubeModifier_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = cubemod_params; }

void CubeModifier_Register() {
    // Slots are emptied before the type exists, so no modifier can be in the table yet.
    std::memset(cubemod_table, 0, sizeof(cubemod_table));
    // The base type's number is read here, so EditorRigidObj must be registered first.
    cubemod_type = TaskType_Create(0, sizeof(CubeModifier), "CubeModifier", EditorRigidObj_GetTypeID());
    TaskType_SetHandlerNoArg(cubemod_type, QTASK_EVENT_CREATE, CubeModifier_Create);
    TaskType_SetHandlerNoArg(cubemod_type, QTASK_EVENT_DELETE, CubeModifier_Delete);
    TaskType_SetHandler(cubemod_type, Param_GetUpdateInternalDataEvent(), CubeModifier_UpdateInternalData);
    TaskType_SetHandler(cubemod_type, QTASK_EVENT_GETCAMERATARGET, CubeModifier_GetCameraTarget);
    TaskType_SetHandler(cubemod_type, Param_GetParameterListEvent(), CubeModifier_GetParameterList);
    TaskType_SetHandler(cubemod_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    cubemod_params = ParamList_Create(3);
    ParamList_Add(cubemod_params, "Position", ParamType_GetObjectPos(), offsetof(CubeModifier, position), 7, nullptr);
    ParamList_Add(cubemod_params, "Level", ParamType_GetInt32(), offsetof(CubeModifier, level), 7, nullptr);
    ParamList_Add(cubemod_params, "Expression", ParamType_GetString256(), offsetof(CubeModifier, expression), 7,
                  nullptr);
}

void CubeModifier_Unregister() {
    ParamList_Free(cubemod_params);
    cubemod_params = nullptr;
    TaskType_DeleteAndClear(&cubemod_type);
}

uint16_t CubeModifier_GetTypeID() { return cubemod_type; }
// The count is no upper bound for slot numbers, because deletions leave gaps. To visit every
// modifier, walk all CUBEMODIFIER_MAX slots through CubeModifier_Get and skip the nulls.
int CubeModifier_GetCount() {
    int n = 0;
    for (CubeModifier* entry : cubemod_table) {
        n += entry != nullptr;
    }
    return n;
}
CubeModifier* CubeModifier_Get(int slot) { return slot >= 0 && slot < CUBEMODIFIER_MAX ? cubemod_table[slot] : nullptr; }

// ---------------------------------------------------------------------------
// PushButton

static uint16_t pushbutton_type = QTASK_TYPE_UNDEFINED;

static void PushButton_Draw(QTask* task, void*) {
    PushButton* b = reinterpret_cast<PushButton*>(task);
    TextObj* t = b->text;
    // A text without a buffer draws nothing, though its hit box is still registered, as that needs
    // only the text object.
    if (t == nullptr || t->buffer == nullptr) {
        return;
    }
    // The extra flag bit is added for this call only; the flags stored in the text object do not
    // change.
    TextBuffer_Draw(t->buffer, t->x, t->y, t->red, t->green, t->blue, t->alpha, t->depth, t->flags | 0x40000000u,
                    t->queue);
}

static void PushButton_RegisterHitbox(QTask* task, void* data) {
    PushButton* b = reinterpret_cast<PushButton*>(task);
    if (b->text == nullptr || data == nullptr) {
        return;
    }
    // The rectangle is read from the text on every registration, so the clickable area follows the
    // text and not the button's x, y, w and h.
    b->hitBox.owner = task;
    TextObj_GetRect(b->text, b->hitBox.rect);
    // The list node is part of the button, so nothing is allocated. The button must stay alive as
    // long as the list is in use, and the node can be in only one list at a time.
    List_AddTail(&b->hitBox.node, static_cast<ListHeader*>(data));
}

void PushButton_Register() {
    pushbutton_type = TaskType_Create(0, sizeof(PushButton), "PushButton", MenuItem_GetTypeID());
    TaskType_SetHandler(pushbutton_type, Screen_GetDrawEvent(), PushButton_Draw);
    TaskType_SetHandler(pushbutton_type, MenuItem_GetRegisterHitboxEvent(), PushButton_RegisterHitbox);
}

void PushButton_Unregister() { TaskType_DeleteAndClear(&pushbutton_type); }
uint16_t PushButton_GetTypeID() { return pushbutton_type; }

// The button starts without a parent, so the caller has to attach it to the task tree. The text
// pointer is stored as given, and the text must outlive the button's draw and hit box events; null
// is accepted and turns both into no-ops.
QTask* PushButton_New(int32_t x, int32_t y, int32_t w, int32_t h, void* pointer, uint8_t byte, void* pointer2,
                      TextObj* text) {
    QTask* task = Task_Create(pushbutton_type, nullptr, nullptr);
    PushButton* b = reinterpret_cast<PushButton*>(task);
    b->x = x;
    b->y = y;
    b->w = w;
    b->h = h;
    b->pointer = pointer;
    b->byte = byte;
    b->zero[0] = b->zero[1] = 0;
    b->pointer2 = pointer2;
    std::memset(&b->hitBox, 0, sizeof(b->hitBox));
    b->text = text;
    return task;
}
