// Magic objects: the definition table, DefineMagicObj and the MagicObj type.
#include "world/magicobj.h"

#include <cstring>

#include <cmath>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/trianglequery.h"
#include "world/worldquery.h"

uint16_t UpdateMagicObj_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetParseMagicObjParameters_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetMagicObjParameterSize_Event = QTASK_EVENT_UNDEFINED;
uint16_t MagicObjEnter_Event = QTASK_EVENT_UNDEFINED;
uint16_t SetMagicObjParameters_Event = QTASK_EVENT_UNDEFINED;
uint16_t CreateMagicObj_Event = QTASK_EVENT_UNDEFINED;
uint16_t MagicObj_Type = QTASK_TYPE_UNDEFINED;

static MagicObjDef magicobj_defs[MAGICOBJDEF_MAX];
static int magicobj_defCount;

// A parameter block is the size its type reports; a size past this is refused.
static constexpr int32_t MAGICOBJ_MAX_BLOCK = 1 << 20;

[[noreturn]] static void MagicObjDef_Full() {
    PC_Fatal("Too many magic object definitions (%d).", MAGICOBJDEF_MAX);
}

static void MagicObjDef_CopyName(char* field, const char* text) {
    std::strncpy(field, text != nullptr ? text : "", MAGICOBJ_NAME_SIZE - 1);
    field[MAGICOBJ_NAME_SIZE - 1] = '\0';
}

/*
DefineMagicObj: name, model, task type, then the type's parameters, on the
row at the row count. A type that reports a parameter size gets a block of
that size and parses it from argument 3 on. The row is built apart and takes
its place in the table only once every argument is read: an argument may
itself be a DefineMagicObj, which takes the row at the count first.
*/
static ScriptValue* MagicObj_DefineNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    result->i = 1;
    result->r = 1.0;
    result->s = "";
    if (magicobj_defCount >= MAGICOBJDEF_MAX) {
        MagicObjDef_Full();
    }
    int argc = Script_GetArgCount(ctx);
    if (argc < 3) {
        Script_Error("DefineMagicObj: %d arguments, at least 3 needed\n", argc);
        return result;
    }
    MagicObjDef row{};
    Script_GetStringArg(0, ctx, row.name, MAGICOBJ_NAME_SIZE);
    row.name[MAGICOBJ_NAME_SIZE - 1] = '\0';
    Script_GetStringArg(1, ctx, row.modelName, MAGICOBJ_NAME_SIZE);
    row.modelName[MAGICOBJ_NAME_SIZE - 1] = '\0';
    row.taskType = static_cast<uint16_t>(Script_GetIntArg(2, ctx));
    if (TaskType_IsDefined(row.taskType) && GetMagicObjParameterSize_Event < QTASK_MAX_EVENTS &&
        QTask_GetHandler(GetMagicObjParameterSize_Event, row.taskType) != nullptr) {
        int32_t size = 0;
        TaskType_CallHandler(GetMagicObjParameterSize_Event, row.taskType, &size);
        if (size > 0 && size <= MAGICOBJ_MAX_BLOCK) {
            row.parameters = Mem_Alloc(4, static_cast<size_t>(size));
            std::memset(row.parameters, 0, static_cast<size_t>(size));
            if (GetParseMagicObjParameters_Event < QTASK_MAX_EVENTS &&
                QTask_GetHandler(GetParseMagicObjParameters_Event, row.taskType) != nullptr) {
                MagicObjParseRecord parse{row.parameters, ctx, 3};
                try {
                    TaskType_CallHandler(GetParseMagicObjParameters_Event, row.taskType, &parse);
                } catch (...) {
                    Mem_Free(row.parameters);  // a fatal error in an argument, raised as an exception
                    throw;
                }
            }
        } else if (size != 0) {
            Script_Error("DefineMagicObj: %s: parameter size %d\n", row.name, size);
        }
    }
    // The arguments may have filled the table meanwhile.
    if (magicobj_defCount >= MAGICOBJDEF_MAX) {
        Mem_Free(row.parameters);
        MagicObjDef_Full();
    }
    magicobj_defs[magicobj_defCount++] = row;
    return result;
}

void MagicObj_InitEvents() {
    uint16_t root = QTask_GetTypeID();
    UpdateMagicObj_Event = TaskEvent_Create(root, "UpdateMagicObj");
    GetParseMagicObjParameters_Event = TaskEvent_Create(root, "GetParseMagicObjParameters");
    GetMagicObjParameterSize_Event = TaskEvent_Create(root, "GetMagicObjParameterSize");
    MagicObjEnter_Event = TaskEvent_Create(root, "MagicObjEnter");
    SetMagicObjParameters_Event = TaskEvent_Create(root, "SetMagicObjParameters");
    Script_RegisterFunction("DefineMagicObj", MagicObj_DefineNative, -1);
}

// Exact, case-sensitive; the earliest row wins.
MagicObjDef* MagicObjDef_Find(const char* name) {
    for (int i = 0; i < magicobj_defCount; i++) {
        if (magicobj_defs[i].name[0] != '\0' && std::strcmp(magicobj_defs[i].name, name) == 0) {
            return &magicobj_defs[i];
        }
    }
    return nullptr;
}

MagicObjDef* MagicObjDef_Alloc() {
    for (int i = 0; i < magicobj_defCount; i++) {
        if (magicobj_defs[i].name[0] == '\0') {
            return &magicobj_defs[i];
        }
    }
    if (magicobj_defCount >= MAGICOBJDEF_MAX) {
        MagicObjDef_Full();
    }
    MagicObjDef* row = &magicobj_defs[magicobj_defCount++];
    *row = MagicObjDef{};
    return row;
}

void MagicObjDef_Free(MagicObjDef* row) {
    if (row == nullptr) {
        return;
    }
    Mem_Free(row->parameters);
    row->parameters = nullptr;
    row->name[0] = '\0';
}

MagicObjDef* MagicObjDef_Set(const char* name, const char* model, uint16_t taskType, void* block) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    char key[MAGICOBJ_NAME_SIZE];
    MagicObjDef_CopyName(key, name);
    MagicObjDef_Free(MagicObjDef_Find(key));
    MagicObjDef* row = MagicObjDef_Alloc();
    MagicObjDef_CopyName(row->name, key);
    MagicObjDef_CopyName(row->modelName, model);
    row->taskType = taskType;
    row->parameters = block;
    return row;
}

void MagicObjDef_FreeAll() {
    TaskEvent_DeleteAndClear(&SetMagicObjParameters_Event);
    TaskEvent_DeleteAndClear(&MagicObjEnter_Event);
    TaskEvent_DeleteAndClear(&GetMagicObjParameterSize_Event);
    TaskEvent_DeleteAndClear(&GetParseMagicObjParameters_Event);
    TaskEvent_DeleteAndClear(&UpdateMagicObj_Event);
    MagicObjDef_FreeRows();
}

void MagicObjDef_FreeRows() {
    for (int i = 0; i < magicobj_defCount; i++) {
        MagicObjDef_Free(&magicobj_defs[i]);
    }
    magicobj_defCount = 0;
}

int MagicObjDef_GetCount() { return magicobj_defCount; }

MagicObjDef* MagicObjDef_Get(int index) {
    return index >= 0 && index < magicobj_defCount ? &magicobj_defs[index] : nullptr;
}

// ---------------------------------------------------------------------------
// The MagicObj type

static int32_t (*magicobj_frameSource)();

static MagicObj* AsMagic(QTask* task) { return reinterpret_cast<MagicObj*>(task); }

/*
MagicObj_Setup: the model the definition names (none when it is missing:
the object keeps radius 1), the world pose at the magic point, owner,
parameter block and draw queue from the record; filed in the cube world
when the record (or the caller) asks for it; then attached to the carrier
as a whole, so that its relative transform holds the magic point.
*/
void MagicObj_Setup(MagicObj* object, const MagicObjInit* init, int alwaysFile) {
    const MagicObjDef* config = init->config;
    VirModel* model = config != nullptr ? MTP_GetVirModel(config->modelName) : nullptr;
    RigidObj_Reset(&object->rigid, init->world);
    ModelObj& m = object->rigid.model;
    m.base.obj.position = init->position;
    m.orientation = init->orientation;
    object->owner = init->creator;
    object->parameters = config != nullptr ? config->parameters : nullptr;
    object->keyframes = nullptr;
    m.base.drawQueue = init->drawQueue;
    m.trailing[2] = init->trailing;
    // Filed by the model's reach from its origin, as rigid objects are: a part
    // whose sphere lies off its origin would otherwise stick out of its cube.
    float radius = TriangleQuery_ModelReach(model);
    if (alwaysFile) {
        radius *= std::fmax(m.scale.x, std::fmax(m.scale.y, m.scale.z));
    }
    if ((init->filed || alwaysFile) && init->world != nullptr) {
        CubeWorld_Insert(&m.base, &init->position, init->world, radius);
    } else {
        m.base.obj.radius = radius;
    }
    RigidObj_SetModel(model, &object->rigid);
    ModelObj_SetAttachment(&m, nullptr);
}

static void MagicObj_Create(QTask* task, void* data) {
    MagicObj* object = AsMagic(task);
    if (data == nullptr) {
        // Made without a carrier (an object file, a test): an unfiled object without a model.
        RigidObj_Reset(&object->rigid, nullptr);
        object->owner = nullptr;
        object->parameters = nullptr;
        object->keyframes = nullptr;
        return;
    }
    MagicObj_Setup(object, static_cast<const MagicObjInit*>(data), 0);
}

static void MagicObj_Delete(QTask* task, void*) {
    MagicObj* object = AsMagic(task);
    ModelObj& m = object->rigid.model;
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) {
        CubeWorld_Remove(m.world, &m.base);
    }
    if (m.model != nullptr) {
        ModelObj_SetModel(nullptr, &m, 0);
        std::memset(object->rigid.lightmap, 0, sizeof(object->rigid.lightmap));
        object->rigid.lightmapSet = nullptr;
    }
}

static void MagicObj_Run(QTask* task, void*) { Task_RunChildren(task); }

// Never collides with itself or with the object that carries it.
static void MagicObj_CollisionEval(QTask* task, void* data) {
    CollisionQuery* query = static_cast<CollisionQuery*>(data);
    const MagicObj* object = reinterpret_cast<const MagicObj*>(task);
    query->collides = query->asking != task && query->asking != object->owner ? 1 : 0;
}

/*
MagicObj_DrawRigid: the message's record pointer becomes the record's draw
value (0 for no record), and the object draws as a rigid object with it.
*/
static void MagicObj_DrawRigid(QTask* task, MagicObjEnterMessage* message) {
    void* value = nullptr;
    if (message->record != nullptr) {
        std::memcpy(&value, message->record, sizeof(value));
    }
    message->record = value;
    QTaskHandler draw = QTask_GetHandler(QTASK_EVENT_ENTER, RigidDynCubeObj_Type);
    if (draw != nullptr) {
        draw(task, value);
    }
}

static void MagicObj_OnMagicEnter(QTask* task, void* data) {
    MagicObjEnterMessage message = *static_cast<MagicObjEnterMessage*>(data);
    MagicObj_DrawRigid(task, &message);
}

void MagicObj_PassOnUpdate(ModelObj* object) {
    MagicObjUpdateMessage next{&object->base.obj.position, &object->orientation, &object->base.obj.task};
    Task_SendEventToChildren(&object->base.obj.task, UpdateMagicObj_Event, &next);
    if (object->magicContainer != nullptr) {
        Task_SendEventToChildren(object->magicContainer, UpdateMagicObj_Event, &next);
    }
}

void MagicObj_Follow(MagicObj* object, const MagicObjUpdateMessage* message) {
    ModelObj& m = object->rigid.model;
    m.attach.position = message->position;
    m.attach.orientation = message->orientation;
    m.attach.pointPosition = nullptr;
    m.attach.pointOrientation = nullptr;
    ModelObj_UpdateFromParent(&m);
    MagicObj_PassOnUpdate(&m);
}

static void MagicObj_OnUpdate(QTask* task, void* data) {
    MagicObj_Follow(AsMagic(task), static_cast<const MagicObjUpdateMessage*>(data));
}

void MagicObj_QuatToMatrix(const Quat& q, Matrix33* out) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    float* m = out->m;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y - z * w);
    m[2] = 2.0f * (x * z + y * w);
    m[3] = 2.0f * (x * y + z * w);
    m[4] = 1.0f - 2.0f * (x * x + z * z);
    m[5] = 2.0f * (y * z - x * w);
    m[6] = 2.0f * (x * z - y * w);
    m[7] = 2.0f * (y * z + x * w);
    m[8] = 1.0f - 2.0f * (x * x + y * y);
    out->counter = q.counter;
}

/*
MagicObj_ApplyKeyframes: the last keyframe at or before t, and the one after
it; between them the rotation is the spherical blend and the position the
straight one. Before the first keyframe nothing has been passed and the
pose stays as it is.
*/
int MagicObj_ApplyKeyframes(MagicObj* object, int32_t t) {
    const MagicObjKeyframe* k0 = nullptr;
    const MagicObjKeyframe* k = object->keyframes;
    // A list is walked at most this far: a cyclic list must not hang the step.
    for (int guard = 0; k != nullptr && t >= k->frame && guard < 65536; guard++) {
        k0 = k;
        k = k->next;
    }
    if (k0 == nullptr) {
        return 0;
    }
    ModelObj& m = object->rigid.model;
    const MagicObjKeyframe* k1 = k0->next;
    if (k1 == nullptr || k1->frame <= k0->frame) {
        MagicObj_QuatToMatrix(k0->rotation, &m.relativeOrientation);
        m.relativePosition = k0->position;
        return 1;
    }
    float f = float(t - k0->frame) / float(k1->frame - k0->frame);
    Quat q{};
    Quat_Slerp(k1->rotation, k0->rotation, f, &q);
    MagicObj_QuatToMatrix(q, &m.relativeOrientation);
    m.relativePosition = {k0->position.x + (k1->position.x - k0->position.x) * f,
                          k0->position.y + (k1->position.y - k0->position.y) * f,
                          k0->position.z + (k1->position.z - k0->position.z) * f};
    return 1;
}

void MagicObj_Interpolate(QTask* task, void*) {
    MagicObj* object = AsMagic(task);
    if (object->keyframes != nullptr && magicobj_frameSource != nullptr) {
        MagicObj_ApplyKeyframes(object, magicobj_frameSource());
    }
}

void MagicObj_BindInterpolate(uint16_t interpolateEvent, int32_t (*source)()) {
    magicobj_frameSource = source;
    if (MagicObj_Type != QTASK_TYPE_UNDEFINED && interpolateEvent < QTASK_MAX_EVENTS) {
        TaskType_SetHandlerNoArg(MagicObj_Type, interpolateEvent, MagicObj_Interpolate);
    }
}

void MagicObj_Register() {
    MagicObj_Type = TaskType_Create(0, sizeof(MagicObj), "MagicObj", RigidDynCubeObj_Type);
    CreateMagicObj_Event = TaskEvent_Create(QTask_GetTypeID(), "CreateMagicObj");
    TaskType_SetHandler(MagicObj_Type, QTASK_EVENT_CREATE, MagicObj_Create);
    TaskType_SetHandlerNoArg(MagicObj_Type, QTASK_EVENT_RUN, MagicObj_Run);
    TaskType_SetHandlerNoArg(MagicObj_Type, QTASK_EVENT_DELETE, MagicObj_Delete);
    // Drawn by its carrier through MagicObjEnter, never as a visited object.
    TaskType_SetHandler(MagicObj_Type, QTASK_EVENT_ENTER, QTask_Nothing);
    TaskType_SetHandler(MagicObj_Type, QTASK_EVENT_COLLISIONEVAL, MagicObj_CollisionEval);
    if (SetMagicObjParameters_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(MagicObj_Type, SetMagicObjParameters_Event, QTask_Nothing);
        TaskType_SetHandler(MagicObj_Type, MagicObjEnter_Event, MagicObj_OnMagicEnter);
        TaskType_SetHandler(MagicObj_Type, UpdateMagicObj_Event, MagicObj_OnUpdate);
    }
    Script_RegisterIntConstant("TASKTYPE_MAGICOBJ", MagicObj_Type);
}

void MagicObj_Unregister() {
    Script_RemoveSymbol("TASKTYPE_MAGICOBJ");
    TaskEvent_DeleteAndClear(&CreateMagicObj_Event);
    TaskType_DeleteAndClear(&MagicObj_Type);
}

/*
MagicObj_CreateFromDefinition: the definition of the name decides the task
type and the model; without one, a plain MagicObj of the model of that name.
The new object gets CreateMagicObj with the record once it is made.
*/
static uint16_t magicobj_roomType = QTASK_TYPE_UNDEFINED;
static int32_t (*magicobj_portalCount)(const Mesh* mesh);

void MagicObj_SetRoomType(uint16_t type, int32_t (*portalCount)(const Mesh* mesh)) {
    magicobj_roomType = type;
    magicobj_portalCount = portalCount;
}

QTask* MagicObj_CreateFromDefinition(QTask* parent, MagicObjInit* init) {
    MagicObjDef fallback{};
    MagicObjDef* config = MagicObjDef_Find(init->definitionName != nullptr ? init->definitionName : "");
    if (config == nullptr) {
        MagicObjDef_CopyName(fallback.name, init->definitionName);
        MagicObjDef_CopyName(fallback.modelName, init->definitionName);
        fallback.taskType = MagicObj_Type;
        config = &fallback;
    }
    if (config == &fallback && TaskType_IsDefined(magicobj_roomType) && magicobj_portalCount != nullptr) {
        // A model with portals is a room of the building that carries it.
        VirModel* model = MTP_GetVirModel(fallback.modelName);
        if (model != nullptr && magicobj_portalCount(VirModel_GetLevelMesh(model, 0)) > 0) {
            fallback.taskType = magicobj_roomType;
        }
    }
    if (config == &fallback && !TaskType_IsDefined(fallback.taskType)) {
        return nullptr;  // magic objects are not registered (tools, tests of the carriers alone)
    }
    if (!TaskType_IsDefined(config->taskType) || config->taskType == QTask_GetTypeID()) {
        PC_Warning("Magic object \"%s\": task type %d is not a magic object type", config->name, config->taskType);
        return nullptr;
    }
    init->config = config;
    QTask* task = Task_Create(config->taskType, parent, init);
    if (CreateMagicObj_Event < QTASK_MAX_EVENTS) {
        Task_SendEvent(task, CreateMagicObj_Event, init);
    }
    init->config = config == &fallback ? nullptr : config;
    return task;
}

QTask* ModelObj_FirstMagicObj(ModelObj* object) {
    if (object == nullptr || object->magicContainer == nullptr) {
        return nullptr;
    }
    return Task_GetFirstChild(object->magicContainer);
}
