// Build support: the program's start-up and shutdown lists under a test's parts.
#include "engine_start.h"

#include "app/startup.h"

namespace tv {

void Engine_Start(unsigned parts) { App_StartEngine(parts); }

void Engine_Stop(unsigned parts) { App_StopEngine(parts); }

}  // namespace tv
