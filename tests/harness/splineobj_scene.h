// Build support shared by the spline placement benchmark and fuzz entry:
// the spline scene's start (the spline path types are among the engine's)
// and a level world as the current world that the waypoints are made in.
#pragma once

#include "app/startup.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "spline_scene.h"
#include "world/cubeworld.h"
#include "world/splineobj.h"

namespace tv {

inline void SplineObjScene_Start() {
    SplineScene_Start();
    Game_SetCurrentWorld(CubeWorld_Create(CUBEWORLD_LEVEL_NODES));
}

}  // namespace tv
