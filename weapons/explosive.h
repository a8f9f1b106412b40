// Explosive: the live-explosives list, where every thrown grenade, placed
// bomb and laid mine files itself while it lives. A cut-scene or a level
// restart empties it by deleting its members. A new explosive is refused
// (nothing spent) when the list has no room, rather than overfilling it.
#pragma once

struct QTaskList;
struct QTask;

// The list (the shared registry of live explosives); NULL outside the
// object messages' life.
QTaskList* Explosive_GetList();
// Whether `count` more explosives fit.
int Explosive_HasRoom(int count);
// Files an explosive; 0 (not filed) when the list is full or missing.
int Explosive_Add(QTask* task);
void Explosive_Remove(QTask* task);
// Deletes every live bomb, mine and grenade.
void Explosive_DeleteAll();
