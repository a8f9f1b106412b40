// GenericPhysicsObj: a loose rigid body placed in a level (a crate, a
// barrel). It carries a model whose name is also the name of its
// physics-object type, starts with a given velocity, falls under gravity and
// is pushed by bullets and explosions. A body at rest is not stepped until
// something wakes it.
#pragma once

#include <cstdint>

#include "world/physicsobj.h"

struct GenericPhysicsObj {
    PhysicsObj physics;
};

extern uint16_t GenericPhysicsObj_Type;
// The type with its handlers, parameters and TASKTYPE_GENERICPHYSICSOBJ.
void GenericPhysicsObj_Register();
void GenericPhysicsObj_Unregister();
