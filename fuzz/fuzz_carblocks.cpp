// Fuzz entry: the car and wheel blocks of physics-object type definitions.
// The program starts once through its own start-up lists in a private
// folder. An input's first byte picks the Car or the Wheel type; the rest is
// the text of the values after a definition's common values (four
// contacts), run as a DefinePhysicsObjType statement. A stored car type
// always holds at most 16 wheel entries, each on one of its contacts with a
// suspension, at most 10 explosion vertices and terminated names; a wheel
// type's name is terminated. Types are deleted after each input.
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
#include "vehicles/carblocks.h"
#include "vehicles/vehicle.h"
#include "vehicles/car.h"
#include "vehicles/vehicleparts.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "world/physicsobjtype.h"
#include "fuzz_live.h"
#include "fuzz_physicstype.h"
#include "fuzz_quiet.h"

namespace {

void Start() { fuzzfolder::StartQuietTool("tv_fuzz_carblocks"); }

bool Terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

void CheckCar(const PhysicsObjType* type, const CarPhysicsBlock* car) {
    if (car->vehicle.surfaceCount < 0 || car->vehicle.surfaceCount > VEHICLE_MAX_SURFACES ||
        car->wheelCount < 0 || car->wheelCount > CAR_MAX_WHEELS || car->explosionVertexCount < 0 ||
        car->explosionVertexCount > CAR_MAX_EXPLOSION_VERTICES ||
        !Terminated(car->engineSound, sizeof(car->engineSound)) || !Terminated(car->wreckModel, sizeof(car->wreckModel))) {
        __builtin_trap();
    }
    for (int i = 0; i < car->wheelCount; i++) {
        const CarWheelEntry& w = car->wheels[i];
        if (w.contactIndex < 0 || w.contactIndex >= type->contactCount || !(w.suspensionLength > 0.0f)) {
            __builtin_trap();
        }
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
    const uint16_t type = (data[0] & 1) ? Wheel_Type : Car_Type;
    std::string head = std::to_string(type) + ", 0, 1300.0, 1.8, 4.3, 1.4, \"car\", \"\", \"fuzzcar\", 4";
    for (int i = 0; i < 4; i++) head += ", " + std::to_string(i) + ", 0, 0, 0.2, 0.0, 0.9";
    head += ", 0.5, 0.01, ";
    fuzzphys::DefineAndCheck(head, data + 1, size - 1, "carblocks.qsc", [](const PhysicsObjType* t) {
        if (const CarPhysicsBlock* car = Car_GetPhysicsBlock(t)) CheckCar(t, car);
        if (const WheelPhysicsBlock* wheel = Wheel_GetPhysicsBlock(t)) {
            if (!Terminated(wheel->name, sizeof(wheel->name))) __builtin_trap();
        }
    });
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
