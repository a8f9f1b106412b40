// Fuzz entry: the missile block of physics-object type definitions. The
// program starts once through its own start-up lists in a private folder.
// An input is the text of the values after a definition's common values
// (one contact), run as a DefinePhysicsObjType statement of the Missile
// type. A stored missile type always holds at most 8 surface records and
// terminated sprite and sound names. Types are deleted after each input.
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "core/app.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "objects/levelobjects.h"
#include "vehicles/missile.h"
#include "world/physicsobjtype.h"
#include "fuzz_live.h"
#include "fuzz_physicstype.h"
#include "fuzz_quiet.h"

namespace {

void Start() { fuzzfolder::StartQuietTool("tv_fuzz_missileblock"); }

bool Terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

void CheckMissile(const MissilePhysicsBlock* m) {
    if (m->vehicle.surfaceCount < 0 || m->vehicle.surfaceCount > VEHICLE_MAX_SURFACES ||
        !Terminated(m->smokeSprite, sizeof(m->smokeSprite)) || !Terminated(m->flightSound, sizeof(m->flightSound))) {
        __builtin_trap();
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    const std::string head = std::to_string(Missile_Type) +
                             ", 0, 2.2, 0.085, 0.93, 0.085, \"rocket\", \"\", \"fuzzmissile\", 1, -1, 0, 0, 0.1, 0.0, 0.5"
                             ", 0.5, 0.01, ";
    fuzzphys::DefineAndCheck(head, data, size, "missiles.qsc", [](const PhysicsObjType* t) {
        if (const MissilePhysicsBlock* m = Missile_GetBlock(t)) CheckMissile(m);
    });
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
