// The object system's own events: the named events Deactivate, Activate and
// GetState, the animation triggers and the LZ codec in compression slot 0
// (the start-up's ObjectSystem_Init makes them after the render objects).
//
// Events are not looked up by name: these Activate, Deactivate and GetState
// are ids of their own, apart from the events of the same names that the
// delayed activation, the flag sequences and the shared object messages
// make. A handler pairs with the senders that use the same getter.
#pragma once

#include <cstdint>

void ObjectSystem_CreateEvents();
void ObjectSystem_DeleteEvents();
uint16_t ObjectSystem_GetDeactivateEvent();
uint16_t ObjectSystem_GetActivateEvent();
uint16_t ObjectSystem_GetStateEvent();

// The task every world object is a child of: the one set, else the current
// level (NULL: no world).
struct QTask;
QTask* World_GetRoot();
void World_SetRoot(QTask* root);
