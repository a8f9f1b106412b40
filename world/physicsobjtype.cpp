// Physics object types: the table, its definition function and the scripts.
#include "world/physicsobjtype.h"

#include <cmath>
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "render/mtp.h"
#include "render/renderobjects.h"
#include "script/script_load.h"
#include "script/script_symbols.h"

uint16_t ParsePhysicsObjType_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetPhysicsObjTypeSize_Event = QTASK_EVENT_UNDEFINED;
uint16_t PhysicsObjTypeDelete_Event = QTASK_EVENT_UNDEFINED;

static PhysicsObjType physicsobjtype_table[PHYSICSOBJTYPE_MAX];
static int physicsobjtype_count;

// A parameter block is the size its type reports; a size past this is refused.
static constexpr int32_t PHYSICSOBJTYPE_MAX_BLOCK = 1 << 20;
// Arguments before the contacts: type, value, mass, three sides, name, text, model, contact count.
static constexpr int PHYSICSOBJTYPE_FIXED_ARGS = 10;

static void PhysicsObjType_String(int i, ScriptCallContext* ctx, char* field, int size) {
    field[0] = '\0';
    if (Script_HasArg(i, ctx)) {
        Script_GetStringArg(i, ctx, field, size);
        field[size - 1] = '\0';
    }
}

/*
PhysicsObjType_DefineNative: fills the next free record. A definition whose
arguments do not hold its contacts and rest values is refused with a script
error, before anything is counted or allocated. The record is built apart
and stored once every argument is read.
*/
static ScriptValue* PhysicsObjType_DefineNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    result->i = 1;
    result->r = 1.0;
    result->s = "";
    // The table is fixed: one more definition than it holds is fatal, as every full table is.
    if (physicsobjtype_count >= PHYSICSOBJTYPE_MAX) {
        PC_Fatal("Too many physics object types (%d).", PHYSICSOBJTYPE_MAX);
    }
    int argc = Script_GetArgCount(ctx);
    if (argc < PHYSICSOBJTYPE_FIXED_ARGS) {
        Script_Error("DefinePhysicsObjType: %d arguments, at least %d needed\n", argc, PHYSICSOBJTYPE_FIXED_ARGS + 2);
        return result;
    }
    PhysicsObjType record{};
    record.taskType = static_cast<uint16_t>(Script_GetIntArg(0, ctx));
    record.value = Script_GetIntArg(1, ctx);
    record.mass = static_cast<float>(Script_GetRealArg(2, ctx));
    for (int i = 0; i < 3; i++) {
        record.dimensions[i] = static_cast<float>(Script_GetRealArg(3 + i, ctx));
    }
    PhysicsObjType_String(6, ctx, record.name, sizeof(record.name));
    PhysicsObjType_String(7, ctx, record.text, sizeof(record.text));
    PhysicsObjType_String(8, ctx, record.modelName, sizeof(record.modelName));
    for (int i = 0; i < physicsobjtype_count; i++) {
        if (std::strcmp(physicsobjtype_table[i].modelName, record.modelName) == 0) {
            PC_Fatal("Physics obj model %s is defined multiple times.", record.modelName);
        }
    }
    int32_t contacts = Script_GetIntArg(9, ctx);
    // The record holds 16 contacts, and each needs its six values and the two rest values after them.
    if (contacts < 0 || contacts > PHYSICSOBJTYPE_MAX_CONTACTS ||
        argc < PHYSICSOBJTYPE_FIXED_ARGS + contacts * 6 + 2) {
        Script_Error("DefinePhysicsObjType: model %s: contact count %d (0 to %d, six values each and two rest "
                     "values; %d arguments)\n",
                     record.modelName, contacts, PHYSICSOBJTYPE_MAX_CONTACTS, argc);
        return result;
    }
    record.contactCount = contacts;
    int a = PHYSICSOBJTYPE_FIXED_ARGS;
    for (int i = 0; i < contacts; i++) {
        PhysicsContactDef& c = record.contacts[i];
        c.magicVertex = Script_GetIntArg(a++, ctx);
        c.a = Script_GetIntArg(a++, ctx);
        c.b = Script_GetIntArg(a++, ctx);
        c.restitution = static_cast<float>(Script_GetRealArg(a++, ctx));
        c.c = static_cast<float>(Script_GetRealArg(a++, ctx));
        c.friction = static_cast<float>(Script_GetRealArg(a++, ctx));
    }
    record.restSpeed = static_cast<float>(Script_GetRealArg(a++, ctx));
    record.restSpin = static_cast<float>(Script_GetRealArg(a++, ctx));
    if (TaskType_IsDefined(record.taskType) && GetPhysicsObjTypeSize_Event < QTASK_MAX_EVENTS &&
        QTask_GetHandler(GetPhysicsObjTypeSize_Event, record.taskType) != nullptr) {
        int32_t size = 0;
        TaskType_CallHandler(GetPhysicsObjTypeSize_Event, record.taskType, &size);
        // A size the type cannot mean gets no block (and nothing to parse into).
        if (size > 0 && size <= PHYSICSOBJTYPE_MAX_BLOCK) {
            record.parameters = Mem_Alloc(4, static_cast<size_t>(size));
            std::memset(record.parameters, 0, static_cast<size_t>(size));
            PhysicsObjTypeParseRecord parse{record.parameters, ctx, a};
            try {
                TaskType_CallHandler(ParsePhysicsObjType_Event, record.taskType, &parse);
            } catch (...) {
                Mem_Free(record.parameters);  // a fatal error in an argument, raised as an exception
                throw;
            }
            if (parse.refused) {
                Mem_Free(record.parameters);
                return result;
            }
        } else if (size != 0) {
            Script_Error("DefinePhysicsObjType: model %s: parameter size %d\n", record.modelName, size);
        }
    }
    // The record takes its place only now: an argument may itself have been a
    // definition, which took the next record (and may have filled the table
    // or defined the same model).
    for (int i = 0; i < physicsobjtype_count; i++) {
        if (std::strcmp(physicsobjtype_table[i].modelName, record.modelName) == 0) {
            Mem_Free(record.parameters);
            PC_Fatal("Physics obj model %s is defined multiple times.", record.modelName);
        }
    }
    if (physicsobjtype_count >= PHYSICSOBJTYPE_MAX) {
        Mem_Free(record.parameters);
        PC_Fatal("Too many physics object types (%d).", PHYSICSOBJTYPE_MAX);
    }
    physicsobjtype_table[physicsobjtype_count++] = record;
    return result;
}

void PhysicsObjType_Register() {
    uint16_t root = QTask_GetTypeID();
    ParsePhysicsObjType_Event = TaskEvent_Create(root, "ParsePhysicsObjType");
    GetPhysicsObjTypeSize_Event = TaskEvent_Create(root, "GetPhysicsObjTypeSize");
    PhysicsObjTypeDelete_Event = TaskEvent_Create(root, "PhysicsObjTypeDelete");
    Script_RegisterFunction("DefinePhysicsObjType", PhysicsObjType_DefineNative, -1);
}

void PhysicsObjType_Unregister() {
    TaskEvent_DeleteAndClear(&PhysicsObjTypeDelete_Event);
    TaskEvent_DeleteAndClear(&GetPhysicsObjTypeSize_Event);
    TaskEvent_DeleteAndClear(&ParsePhysicsObjType_Event);
}

void PhysicsObjType_ParseConfigFile(const char* path) {
    ScriptProgram* program = Script_Load(path);
    if (program == nullptr) {
        PC_Fatal("PhysicsObjType_ParseConfigFile(): Couldn't load script: %s", path);
    }
    Script_Run(program);
    Script_Free(program);
}

void PhysicsObjType_ParseConfigFiles(const char* directory) { Script_DirList(directory, PhysicsObjType_ParseConfigFile); }

// Exact, case-sensitive.
PhysicsObjType* PhysicsObjType_Find(const char* modelName) {
    for (int i = 0; i < physicsobjtype_count; i++) {
        if (std::strcmp(physicsobjtype_table[i].modelName, modelName) == 0) {
            return &physicsobjtype_table[i];
        }
    }
    return nullptr;
}

/*
PhysicsObjType_MeasureContacts: the extents of the contact points on a
model. Each contact sits on the model's magic vertex of its number; a number
the model does not have (or no model at all) puts it at the origin. The
extents are in model units (world units) while the stored sides are metres,
so they are divided by 4096. A type without contacts has nothing to measure
and gets zero sides.
*/
// The sides of the box around the contact points, in metres.
static void PhysicsObjType_MeasurePoints(PhysicsObjType* type, const Vec3* points, int count) {
    Vec3 lo{0, 0, 0}, hi{0, 0, 0};
    for (int i = 0; i < count; i++) {
        const Vec3& p = points[i];
        if (i == 0) {
            lo = hi = p;
        }
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    type->dimensions[0] = std::fabs(hi.x - lo.x) / PHYSICSOBJTYPE_UNITS_PER_METRE;
    type->dimensions[1] = std::fabs(hi.y - lo.y) / PHYSICSOBJTYPE_UNITS_PER_METRE;
    type->dimensions[2] = std::fabs(hi.z - lo.z) / PHYSICSOBJTYPE_UNITS_PER_METRE;
}

static int PhysicsObjType_ContactCount(const PhysicsObjType* type) {
    return type->contactCount < PHYSICSOBJTYPE_MAX_CONTACTS ? type->contactCount : PHYSICSOBJTYPE_MAX_CONTACTS;
}

void PhysicsObjType_MeasureContacts(PhysicsObjType* type, const VirModelMagicVertex* vertices, int32_t count) {
    Vec3 points[PHYSICSOBJTYPE_MAX_CONTACTS] = {};
    int contacts = PhysicsObjType_ContactCount(type);
    for (int i = 0; i < contacts; i++) {
        int32_t n = type->contacts[i].magicVertex;
        if (vertices != nullptr && n >= 0 && n < count) {
            points[i] = {vertices[n].x, vertices[n].y, vertices[n].z};
        }
    }
    PhysicsObjType_MeasurePoints(type, points, contacts);
}

// PhysicsObjType_ComputeBounds: measures the contacts on the magic vertices
// of the type's model (the first level's).
void PhysicsObjType_ComputeBounds(PhysicsObjType* type) {
    const VirModel* model = MTP_GetVirModel(type->modelName);
    Vec3 points[PHYSICSOBJTYPE_MAX_CONTACTS] = {};
    int contacts = PhysicsObjType_ContactCount(type);
    for (int i = 0; i < contacts; i++) {
        VirModelMagicVertex v;
        if (VirModel_GetMagicVertex(model, type->contacts[i].magicVertex, &v)) {
            points[i] = {v.x, v.y, v.z};
        }
    }
    PhysicsObjType_MeasurePoints(type, points, contacts);
}

float* PhysicsObjType_GetDimensions(PhysicsObjType* type) {
    if (type->dimensions[0] == 0.0f || type->dimensions[1] == 0.0f || type->dimensions[2] == 0.0f) {
        PhysicsObjType_ComputeBounds(type);
    }
    return type->dimensions;
}

void PhysicsObjType_DeleteAll() {
    for (int i = 0; i < physicsobjtype_count; i++) {
        PhysicsObjType* type = &physicsobjtype_table[i];
        PhysicsObjTypeDeleteRecord record{type};
        if (TaskType_IsDefined(type->taskType) && PhysicsObjTypeDelete_Event < QTASK_MAX_EVENTS &&
            QTask_GetHandler(PhysicsObjTypeDelete_Event, type->taskType) != nullptr) {
            TaskType_CallHandler(PhysicsObjTypeDelete_Event, type->taskType, &record);
        } else {
            // A type that cannot release its block (its type gone, or no handler) would leak it.
            Mem_Free(type->parameters);
        }
        type->parameters = nullptr;
    }
    physicsobjtype_count = 0;
}

PhysicsObjType* PhysicsObjType_Get(int index) {
    return index >= 0 && index < PHYSICSOBJTYPE_MAX ? &physicsobjtype_table[index] : nullptr;
}

int PhysicsObjType_GetCount() { return physicsobjtype_count; }
