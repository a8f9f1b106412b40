// The environment renderer's place in the render-object start-up: its device
// callbacks and its last set-up, after the terrain renderer.
#pragma once

// Links the environment renderer's device-lost, device-restored and
// render-mode callbacks; the remove undoes it.
void EnvironmentRender_AddCallbacks();
void EnvironmentRender_RemoveCallbacks();
// The last renderer set-up of the environment (the renderers that hook into
// the state caches after everything else) and its undo.
void EnvironmentRender_Setup();
void EnvironmentRender_Shutdown();
