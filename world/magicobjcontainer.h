// Magic-object containers: the task that holds the magic objects one model
// object carries (they are its children) and relays the carrier's events to
// them; its owner is the carrier.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct MagicObjContainer {
    QTask task;
    QTask* owner;  // the model object whose magic objects it holds
};

extern uint16_t MagicObjContainer_Type;

// The type and its handlers (Run, MagicObjEnter, Attach, GetShadowInfoEvent);
// after the magic objects' events exist.
void MagicObjContainer_Register();
void MagicObjContainer_Unregister();
// A container under `parent` that holds the magic objects of `owner`.
QTask* MagicObjContainer_Create(QTask* parent, QTask* owner);
