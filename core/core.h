// Core start-up and shutdown.
#pragma once

// Brings up the engine core: failure handlers, memory, the task system.
bool Core_Start();
// Shuts the core down in the reverse order and returns every tracked block.
void Core_Stop();
