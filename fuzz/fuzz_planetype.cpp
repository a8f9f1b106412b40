// Fuzz entry: the plane's physics-object type definitions. The program
// starts once through its own start-up lists in a private folder. An
// input is the text of the values after a plane definition's common values
// (four contacts), run as a DefinePhysicsObjType statement. A stored plane
// type holds 5 to 8 surface records; a plane is then flown with each stored
// type for a few steps (reset, flights, a negative tick) and deleted, and
// the type's block must be as it was stored: planes keep their rebuilt
// control surfaces to themselves. Types are deleted after each input.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "vehicles/plane.h"
#include "world/physicsobjtype.h"
#include "fuzz_live.h"
#include "fuzz_physicstype.h"
#include "fuzz_quiet.h"

namespace {

void Start() { fuzzfolder::StartQuietTool("tv_fuzz_planetype"); }

void Fly(PhysicsObjType* type) {
    const VehiclePhysicsBlock before = *static_cast<const VehiclePhysicsBlock*>(type->parameters);
    QTask* task = Task_Create(Plane_Type, nullptr, nullptr);
    Plane* plane = Plane_FromTask(task);
    PhysicsObj_SetType(&plane->vehicle.physics, type);
    float channels[PLANE_CHANNELS];
    const float values[PLANE_CHANNELS] = {1.0f, -1.0f, 0.5f, 0.9f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    const int32_t ticks[] = {0, 1, 2, 3, -1, 0, 1};
    for (int32_t tick : ticks) {
        std::memcpy(channels, values, sizeof(channels));
        Plane_ApplyChannels(plane, tick, channels);
    }
    Task_Delete(task);
    if (std::memcmp(&before, type->parameters, sizeof(before)) != 0) __builtin_trap();
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    std::string head = std::to_string(Plane_Type) + ", 0, 4000.0, 4.06, 7.65, 1.22, \"plane\", \"\", \"fuzzplane\", 4";
    for (int i = 0; i < 4; i++) head += ", " + std::to_string(i) + ", 0, 0, 0.2, 0.5, 0.5";
    head += ", 10.0, 0.0001, ";
    fuzzphys::DefineAndCheck(head, data, size, "planetype.qsc", [](PhysicsObjType* t) {
        if (t == nullptr || t->taskType != Plane_Type || t->parameters == nullptr) return;
        const int32_t n = static_cast<const VehiclePhysicsBlock*>(t->parameters)->surfaceCount;
        if (n < PLANE_MIN_SURFACES || n > VEHICLE_MAX_SURFACES) __builtin_trap();
        try {
            Fly(t);
        } catch (const tv::FatalCaught&) {
            __builtin_trap();
        }
    });
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
