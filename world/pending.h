// World services that the engine core calls before the world subsystem is built.
#pragma once

#include "core/list.h"

struct QTask;

// A cube of the cube world as the tree dump reads it: the objects filed in
// the cube (pooled nodes whose data is the task) and the eight child cubes.
struct CubeWorld {
    ListHeader objects;
    CubeWorld* children[8];
};

// The sample name of a SoundDefSound task, or NULL.
const char* SoundDefSound_GetSampleName(QTask* task);
// The name held by a RigidDynCubeObj's model data, or NULL when no model data is set.
const char* RigidDynCubeObj_GetModelName(QTask* task);
