// Conditional containers: level objects that exist in the world only while
// a condition the level designer wrote holds. While it holds the container
// files its children in the cube world, runs them and shows them on the map
// computer; an expression runs when the condition starts to hold and
// another when it stops.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"
#include "world/worldorigin.h"

struct ConditionalContainer {
    Container container;
    LevelExpression condition;   // "Condition"
    LevelExpression runAtStart;  // "Run at start"
    LevelExpression runAtStop;   // "Run at stop"
    int8_t isRun;                // the condition's last value; "%s.isRun", saved as "isRun"
    uint8_t symbolsRegistered;
    int8_t childrenRegistered;   // the children are filed in the world; saved as "isChildrenRegistered"
    char symbolName[QTASK_UNIQUE_NAME_SIZE];  // the unique name "%s.isRun" was published under
};

extern uint16_t ConditionalContainer_Type;
void ConditionalContainer_Register();
void ConditionalContainer_Unregister();
// Binds the map computer's DrawComputerObject handler once that event exists
// (it is made after this type); a no-op before.
void ConditionalContainer_BindMapEvents();
