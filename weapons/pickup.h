// What the pickup types share: the query of the shared object message
// "Pickup" that the player sends every step to the objects of the pickup
// list, the list itself, the reach of a pickup and the answers that keep
// pickups from blocking or carrying other objects.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct QTask;
struct QTaskList;
struct RigidDynCubeObj;

// The data of "Pickup": the picker's eye point and the picker; askOnly set
// means the picker only wants to know whether the object is in reach; the
// object sets answer to 1 when it is (and, without askOnly, gives itself).
struct PickupQuery {
    Vec3d position;
    QTask* picker;
    int32_t askOnly;
    int32_t answer;
};

// The least reach of a pickup: 1 m.
constexpr float PICKUP_MIN_REACH = 4096.0f;

// The shared pickup list (object registry 2, 256 places), NULL outside a
// running object system.
QTaskList* Pickup_GetList();
void Pickup_AddToList(QTask* pickup);
void Pickup_RemoveFromList(QTask* pickup);
// The largest model extent times the model's scale, at least 1 m.
float Pickup_GetReach(const RigidDynCubeObj* object);
// Sends "Pickup" from a human at its eye point (its position when it has no
// eye point) to an object; the object's answer (1: in reach).
int32_t Pickup_SendFrom(QTask* human, QTask* object, int32_t askOnly);
// The answers of ObjectCollisionEvaluate and GetNextZEvaluate: no.
void Pickup_NoCollision(QTask* task, void* data);
void Pickup_NoGround(QTask* task, void* data);
// Binds the two answers above for a pickup type.
void Pickup_BindNoCollision(uint16_t type);
// When a saved game is loaded: every gun and ammunition pickup on the list
// goes (the saved game brings back those it holds).
void Pickup_DeleteDropped();
