#include "environment/envrender.h"

void EnvironmentRender_AddCallbacks() {}

void EnvironmentRender_RemoveCallbacks() {}

void EnvironmentRender_Setup() {}

void EnvironmentRender_Shutdown() {}
