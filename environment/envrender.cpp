/*
 * Brings billboards up before the forest renderer and takes them down in reverse; the callback
 * pair does nothing.
 */
#include "environment/envrender.h"

#include "environment/billboard.h"
#include "environment/forestrender.h"

void EnvironmentRender_AddCallbacks() {}

void EnvironmentRender_RemoveCallbacks() {}

void EnvironmentRender_Setup() {
    Billboard_Init();
    ForestRender_Init();
}

void EnvironmentRender_Shutdown() {
    ForestRender_Quit();
    Billboard_Quit();
}
