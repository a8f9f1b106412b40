// PlaceExplosiveTBA: the spot at which the player places a charge by a
// timed action against a surface; its offer to the activation search and
// the charge it names.
#include "weapons/placeexplosivetba.h"

#include <cmath>
#include <cstddef>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "humans/humanquery.h"
#include "world/objmessages.h"

uint16_t PlaceExplosiveTBA_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr double PLACETBA_UNITS_PER_METRE = 4096.0;
constexpr uint8_t PLACETBA_PARAM_FLAGS = 7;

ParamList* placetba_params;

/*
PlaceTBA_Create: the timed-action object's creation (it joins the
activation list), then the spot's two defaults.
*/
void PlaceTBA_Create(QTask* task, void* data) {
    TaskType_CallBaseHandler(PlaceExplosiveTBA_Type, QTASK_EVENT_CREATE, task, data);
    PlaceExplosiveTBA* spot = reinterpret_cast<PlaceExplosiveTBA*>(task);
    spot->activateRadius = PLACEEXPLOSIVETBA_DEFAULT_RADIUS;
    spot->tba.linkedLevelId = PLACEEXPLOSIVETBA_NO_TASK;
}

// PlaceTBA_Delete: the spot goes as a timed-action object (out of the activation list).
void PlaceTBA_Delete(QTask* task, void* data) {
    TaskType_CallBaseHandler(PlaceExplosiveTBA_Type, QTASK_EVENT_DELETE, task, data);
}

void PlaceTBA_GetParameterList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = placetba_params;
}

// EvaluateActivate: the activation search's query.
void PlaceTBA_Evaluate(QTask* task, void* data) {
    PlaceExplosiveTBA_Evaluate(reinterpret_cast<PlaceExplosiveTBA*>(task), static_cast<HumanActivateQuery*>(data));
}

// GetActivate: a timed action at a surface.
void PlaceTBA_GetActivate(QTask*, void* data) {
    if (int32_t* answer = static_cast<int32_t*>(data)) *answer = PLACEEXPLOSIVETBA_ACTIVATE_TYPE;
}

}  // namespace

/*
PlaceExplosiveTBA_Evaluate

Only an active spot takes part, and only while no other object has
answered the query. The spot (magic vertex 1) must lie nearer to the eye
than "Activate radius (meters)" and ahead of it; in the view's frame its
vertical angle from the forward axis must be below the query's first
limit and its horizontal angle below the second. The spot then answers,
and the two limits become its own angles, so that an object nearer to the
middle of the view can still take the query after it.
*/
void PlaceExplosiveTBA_Evaluate(PlaceExplosiveTBA* spot, HumanActivateQuery* query) {
    if (spot == nullptr || query == nullptr || !spot->tba.isActive) return;
    Vec3d vertex{};
    Obj_GetMagicVertexWorld(&vertex, &spot->tba.explode.object.rigid.model.base.obj.task, 1);
    const double dx = vertex.x - query->eyePosition.x;
    const double dy = vertex.y - query->eyePosition.y;
    const double dz = vertex.z - query->eyePosition.z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double reach = double(spot->activateRadius) * PLACETBA_UNITS_PER_METRE;
    if (!(distance < reach) || query->answer != nullptr) return;
    const Matrix33& m = query->eyeOrientation;
    const double x = dx * m.m[0] + dy * m.m[3] + dz * m.m[6];
    const double y = dx * m.m[1] + dy * m.m[4] + dz * m.m[7];
    const double z = dx * m.m[2] + dy * m.m[5] + dz * m.m[8];
    if (!(y > 0.0)) return;
    const double upright = std::sqrt(y * y + z * z);
    const float vertical = upright > 0.0 ? float(std::fabs(std::acos(std::fmin(1.0, y / upright)))) : 0.0f;
    const float horizontal = std::fabs(Vec2_AngleFromY(float(x), float(y)));
    if (vertical < query->coneHorizontal && horizontal < query->coneVertical) {
        query->coneHorizontal = vertical;
        query->coneVertical = horizontal;
        query->answer = &spot->tba.explode.object.rigid.model.base.obj.task;
    }
}

PlaceExplosiveTBA* PlaceExplosiveTBA_FromTask(QTask* task) {
    if (task == nullptr || PlaceExplosiveTBA_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(task->type, PlaceExplosiveTBA_Type)) {
        return nullptr;
    }
    return reinterpret_cast<PlaceExplosiveTBA*>(task);
}

int32_t PlaceExplosiveTBA_GetTaskToPlace(QTask* task) {
    const PlaceExplosiveTBA* spot = PlaceExplosiveTBA_FromTask(task);
    return spot != nullptr ? spot->tba.linkedLevelId : PLACEEXPLOSIVETBA_NO_TASK;
}

/*
PlaceExplosiveTBA_Register

The type derives from the timed-action object, whose run (completion) and
update (active state) it keeps; its own creation, deletion, offer and
answer, and the timed-action object's parameters followed by its two.
*/
void PlaceExplosiveTBA_Register() {
    PlaceExplosiveTBA_Type =
        TaskType_Create(0, int32_t(sizeof(PlaceExplosiveTBA)), "PlaceExplosiveTBA", GenericTBA_Type);
    const uint16_t type = PlaceExplosiveTBA_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, PlaceTBA_Create);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, PlaceTBA_Delete);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), PlaceTBA_GetParameterList);
    if (EvaluateActivate_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, EvaluateActivate_Event, PlaceTBA_Evaluate);
    if (GetActivate_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, GetActivate_Event, PlaceTBA_GetActivate);
    TaskType_SetAllowSaveAll(type);
    ParamList* list = ParamList_CreateFromType(GenericTBA_Type, 2);
    ParamList_Add(list, "Activate radius (meters)", ParamType_GetReal32(),
                  int(offsetof(PlaceExplosiveTBA, activateRadius)), PLACETBA_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Task ID to place", ParamType_GetInt32(),
                  int(offsetof(PlaceExplosiveTBA, tba) + offsetof(GenericTBA, linkedLevelId)), PLACETBA_PARAM_FLAGS,
                  nullptr);
    placetba_params = list;
}

void PlaceExplosiveTBA_Unregister() {
    TaskType_DeleteAndClear(&PlaceExplosiveTBA_Type);
    ParamList_Free(placetba_params);
    placetba_params = nullptr;
}
