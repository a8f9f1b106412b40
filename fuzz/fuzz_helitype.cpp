// Fuzz entry: the helicopter and rotor blocks of physics-object type
// definitions. The program starts once through its own start-up lists in a
// private folder. An input's first byte picks the Heli or the Rotor type;
// the rest is the text of the values after a definition's common values (two
// contacts), run as a DefinePhysicsObjType statement. A stored helicopter
// type holds at most 3 values in list A and 10 in list B and at most 8
// surface records; a stored rotor type has a blade count of 0 or more and a
// terminated name. Types are deleted after each input.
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
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "vehicles/vehicle.h"
#include "vehicles/carblocks.h"
#include "vehicles/car.h"
#include "vehicles/vehicleparts.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "world/physicsobjtype.h"
#include "fuzz_live.h"
#include "fuzz_physicstype.h"
#include "fuzz_quiet.h"

namespace {

void Start() { fuzzfolder::StartQuietTool("tv_fuzz_helitype"); }

void Check(const PhysicsObjType* type) {
    if (const HeliPhysicsBlock* heli = Heli_GetPhysicsBlock(type)) {
        if (heli->countA < 0 || heli->countA > HELI_MAX_LIST_A || heli->countB < 0 || heli->countB > HELI_MAX_LIST_B ||
            heli->vehicle.surfaceCount < 0 || heli->vehicle.surfaceCount > VEHICLE_MAX_SURFACES) {
            __builtin_trap();
        }
    }
    if (const RotorPhysicsBlock* rotor = Rotor_GetPhysicsBlock(type)) {
        if (rotor->bladeCount < 0 || std::memchr(rotor->name, '\0', sizeof(rotor->name)) == nullptr) __builtin_trap();
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    if (size < 1) return 0;
    const uint16_t type = (data[0] & 1) ? Rotor_Type : Heli_Type;
    std::string head = std::to_string(type) + ", 0, 1450.0, 1.5, 5.0, 2.0, \"heli\", \"\", \"fuzzheli\", 2";
    for (int i = 0; i < 2; i++) head += ", " + std::to_string(i) + ", 0, 0, 0.1, 0.6, 0.6";
    head += ", 10.0, 0.0001, ";
    fuzzphys::DefineAndCheck(head, data + 1, size - 1, "helitype.qsc", Check);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
