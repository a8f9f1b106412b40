#include "environment/envrender.h"

#include "environment/billboard.h"

void EnvironmentRender_AddCallbacks() {}

void EnvironmentRender_RemoveCallbacks() {}

void EnvironmentRender_Setup() { Billboard_Init(); }

void EnvironmentRender_Shutdown() { Billboard_Quit(); }
