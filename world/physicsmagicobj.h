// PhysicsMagicObj: a magic object with a rigid body. It follows its carrier
// like any magic object (UpdateMagicObj); a derived type lets it fly by
// stepping it with PhysicsObj_Step. Its physics definition is the one of its
// model's name, or the default box.
#pragma once

#include <cstdint>

#include "world/magicobj.h"
#include "world/physicsobj.h"

struct PhysicsMagicObj {
    PhysicsObj physics;
    QTask* owner;  // the object that carries it
};

extern uint16_t PhysicsMagicObj_Type;
// The type, its handlers, TASKTYPE_PHYSICSMAGICOBJ and its TaskType choice.
void PhysicsMagicObj_Register();
void PhysicsMagicObj_Unregister();
