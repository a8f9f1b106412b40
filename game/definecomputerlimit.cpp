// The map computer's area limit: a square in the level (its centre and the
// side in metres) that keeps the map camera inside it. The newest limit
// made is the current one; deleting it leaves the map unbounded.
#include "game/definecomputerlimit.h"

#include <cstddef>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"

uint16_t DefineComputerLimit_Type = QTASK_TYPE_UNDEFINED;

namespace {

DefineComputerLimit* definecomputerlimit_current = nullptr;
ParamList* definecomputerlimit_params = nullptr;

void DefineComputerLimit_OnCreate(QTask* task, void*) {
    DefineComputerLimit* limit = reinterpret_cast<DefineComputerLimit*>(task);
    limit->position = Vec3d{0.0, 0.0, 0.0};
    limit->quadrantSize = 0.0f;
    definecomputerlimit_current = limit;
}

// The current limit goes with its task (and only with its own: a limit
// made later and deleted first leaves the other one in place).
void DefineComputerLimit_OnDelete(QTask* task, void*) {
    if (reinterpret_cast<QTask*>(definecomputerlimit_current) == task) {
        definecomputerlimit_current = nullptr;
    }
}

void DefineComputerLimit_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = definecomputerlimit_params;
}

// Half the side of the square in world units; a negative size counts as its
// size (the square is the same whichever sign the level writes).
double DefineComputerLimit_Half(const DefineComputerLimit* limit) {
    const double side = limit->quadrantSize < 0.0f ? -limit->quadrantSize : limit->quadrantSize;
    return side * 0.5 * DEFINECOMPUTERLIMIT_UNITS_PER_METRE;
}

double DefineComputerLimit_ClampOne(double value, double centre, double half) {
    if (value < centre - half) return centre - half;
    if (value > centre + half) return centre + half;
    return value;
}

}  // namespace

/*
DefineComputerLimit_Register: a savable level object with the parameters
"Position" and "Quadrant Size (m)"; its internal data need no update.
*/
void DefineComputerLimit_Register() {
    DefineComputerLimit_Type =
        TaskType_Create(0, sizeof(DefineComputerLimit), "DefineComputerLimit", QTask_GetTypeID());
    const uint16_t type = DefineComputerLimit_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, DefineComputerLimit_OnCreate);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, DefineComputerLimit_OnDelete);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), DefineComputerLimit_GetParameterList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    definecomputerlimit_params = ParamList_Create(2);
    ParamList_Add(definecomputerlimit_params, "Position", ParamType_GetReal64x3(),
                  offsetof(DefineComputerLimit, position), PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(definecomputerlimit_params, "Quadrant Size (m)", ParamType_GetReal32(),
                  offsetof(DefineComputerLimit, quadrantSize), PARAM_FLAG_SAVE, nullptr);
}

void DefineComputerLimit_Unregister() {
    ParamList_Free(definecomputerlimit_params);
    definecomputerlimit_params = nullptr;
    definecomputerlimit_current = nullptr;
    TaskType_DeleteAndClear(&DefineComputerLimit_Type);
}

DefineComputerLimit* DefineComputerLimit_GetCurrent() { return definecomputerlimit_current; }

// x and y into the square of the current limit (z is the ground follow's).
void DefineComputerLimit_Clamp(Vec3d* position) {
    const DefineComputerLimit* limit = definecomputerlimit_current;
    if (limit == nullptr) {
        return;
    }
    const double half = DefineComputerLimit_Half(limit);
    position->x = DefineComputerLimit_ClampOne(position->x, limit->position.x, half);
    position->y = DefineComputerLimit_ClampOne(position->y, limit->position.y, half);
}

bool DefineComputerLimit_Contains(const Vec3d* position) {
    const DefineComputerLimit* limit = definecomputerlimit_current;
    if (limit == nullptr) {
        return true;
    }
    const double half = DefineComputerLimit_Half(limit);
    return position->x >= limit->position.x - half && position->x <= limit->position.x + half &&
           position->y >= limit->position.y - half && position->y <= limit->position.y + half;
}
