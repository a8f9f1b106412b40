// The start-up and shutdown registration lists.
#pragma once

void App_InitSubsystems();
void App_QuitSubsystems();

// Called with each step's name before the step runs (NULL: no trace).
using AppStepTrace = void (*)(const char* step);
void App_SetStepTrace(AppStepTrace trace);
