// What the pickup types share (see pickup.h).
#include "weapons/pickup.h"

#include <algorithm>

#include "core/qtask.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "weapons/ammopickup.h"
#include "weapons/gunpickup.h"
#include "world/objmessages.h"
#include "world/rigidobj.h"

namespace {
constexpr int PICKUP_REGISTRY = 2;
}

QTaskList* Pickup_GetList() { return ObjMsg_GetRegistry(PICKUP_REGISTRY); }

// A full list leaves the pickup off it (not takeable) rather than ending the game.
void Pickup_AddToList(QTask* pickup) {
    QTaskList* list = Pickup_GetList();
    if (list == nullptr || pickup == nullptr || QTaskList_Find(list, pickup, nullptr)) {
        return;
    }
    if (list->count < list->capacity) {
        QTaskList_Add(list, pickup);
    }
}

void Pickup_RemoveFromList(QTask* pickup) {
    if (QTaskList* list = Pickup_GetList()) {
        QTaskList_RemoveIfPresent(list, pickup);
    }
}

// The largest model extent times the model's scale, never under 1 m.
float Pickup_GetReach(const RigidDynCubeObj* object) {
    const float extent = object->model.model != nullptr ? RigidObj_GetRadius(object) : 0.0f;
    return std::max(extent, PICKUP_MIN_REACH);
}

/*
Pickup_SendFrom: the query the player's scan makes, from a human's eye
point, sent to one object.
*/
int32_t Pickup_SendFrom(QTask* human, QTask* object, int32_t askOnly) {
    if (human == nullptr || object == nullptr || Pickup_Event >= QTASK_MAX_EVENTS) {
        return 0;
    }
    PickupQuery query{};
    if (Human_IsHuman(human)) {
        Human_GetEyePosition(reinterpret_cast<Human*>(human), &query.position);
    } else {
        query.position = reinterpret_cast<ModelObj*>(human)->base.obj.position;
    }
    query.picker = human;
    query.askOnly = askOnly;
    Task_SendEvent(object, Pickup_Event, &query);
    return query.answer;
}

void Pickup_NoCollision(QTask*, void* data) {
    if (data != nullptr) static_cast<ObjectCollisionRecord*>(data)->answer = 0;
}

void Pickup_NoGround(QTask*, void* data) {
    if (data != nullptr) static_cast<GroundEvaluateRecord*>(data)->answer = 0;
}

void Pickup_BindNoCollision(uint16_t type) {
    if (ObjectCollisionEvaluate_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, ObjectCollisionEvaluate_Event, Pickup_NoCollision);
    }
    if (GetNextZEvaluate_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, GetNextZEvaluate_Event, Pickup_NoGround);
    }
}

// Walks the list from its end, since each delete takes the pickup off it.
void Pickup_DeleteDropped() {
    QTaskList* list = Pickup_GetList();
    if (list == nullptr) {
        return;
    }
    for (int i = list->count - 1; i >= 0; i--) {
        QTask* task = i < list->count ? list->items[i] : nullptr;
        if (task == nullptr) continue;
        const bool gun = GunPickup_Type < QTASK_MAX_TYPES && TaskType_IsA(task->type, GunPickup_Type);
        const bool ammo = AmmoPickup_Type < QTASK_MAX_TYPES && TaskType_IsA(task->type, AmmoPickup_Type);
        if (gun || ammo) {
            Task_Delete(task);
            QTaskList_RemoveIfPresent(list, task);
        }
    }
}
