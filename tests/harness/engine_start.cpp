// Build support: the program's start-up and shutdown lists under a test's parts.
#include "engine_start.h"

#include "app/startup.h"
#include "render/display.h"

namespace tv {

/*
Engine_Start: the start-up list under the parts. The display's callback pool
is emptied by Display_Init once per run; a start without the devices part
never runs it, yet the object layer links its frame-end callback into that
pool, and unlinking does not free a node. Each such start is a run of its
own, so its pool starts empty as Display_Init leaves it: a process that
brings the object layer up again and again (a fuzz entry recovering from a
fatal error, a test suite) would otherwise use up the pool's nodes.
*/
void Engine_Start(unsigned parts) {
    if ((parts & STEP_PART_OBJECT_LAYER) != 0 && (parts & STEP_PART_DEVICES) == 0) {
        Display_InitCallbacks();
    }
    App_StartEngine(parts);
}

void Engine_Stop(unsigned parts) { App_StopEngine(parts); }

}  // namespace tv
