// Fuzz entry: DefineMagicObj definitions of the helicopter's parts. The
// program starts once through its own start-up lists in a private folder. An
// input's first byte picks a row of the table below; the rest is the text
// of the values after the task type, run as a DefineMagicObj statement. Each
// stored block holds the values in the part's units: a door's axis is one of
// the three. A part is then made from every definition the input left, run
// for a few steps without a vehicle, and deleted; the rows are freed after
// each input.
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
#include "vehicles/heli.h"
#include "world/magicobj.h"
#include "fuzz_live.h"
#include "fuzz_physicstype.h"
#include "fuzz_quiet.h"

namespace {

void Start() { fuzzfolder::StartQuietTool("tv_fuzz_heliparts"); }

// The part types of the entry: one row each.
uint16_t* const HELIPARTS_TYPES[] = {&HeliDoor_Type, &HeliWheel_Type, &RocketPod_Type, &Rotor_Type};
constexpr size_t HELIPARTS_ROWS = sizeof(HELIPARTS_TYPES) / sizeof(HELIPARTS_TYPES[0]);

bool Ours(uint16_t type) {
    for (uint16_t* t : HELIPARTS_TYPES) {
        if (*t == type) return true;
    }
    return false;
}

void CheckRow(const MagicObjDef* row) {
    if (std::memchr(row->name, '\0', sizeof(row->name)) == nullptr ||
        std::memchr(row->modelName, '\0', sizeof(row->modelName)) == nullptr) {
        __builtin_trap();
    }
    if (row->taskType == HeliDoor_Type) {
        const HeliDoorParameters* door = static_cast<const HeliDoorParameters*>(row->parameters);
        if (door == nullptr || door->axis < HELIDOOR_AXIS_X || door->axis > HELIDOOR_AXIS_Z) __builtin_trap();
    }
    if ((row->taskType == HeliWheel_Type || row->taskType == RocketPod_Type) && row->parameters == nullptr) {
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
    if (size < 1) return 0;
    const uint16_t type = *HELIPARTS_TYPES[data[0] % HELIPARTS_ROWS];
    fuzzphys::DefinePart(type, data + 1, size - 1, "heliparts.qsc");
    QTask* holder = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    for (int i = 0; i < MagicObjDef_GetCount(); i++) {
        MagicObjDef* row = MagicObjDef_Get(i);
        if (row->name[0] == '\0') continue;
        CheckRow(row);
        if (!Ours(row->taskType)) continue;
        MagicObjInit init{};
        init.config = row;
        init.attachId = -1;
        Matrix_SetIdentity(&init.orientation);
        init.definitionName = row->name;
        Task_Create(row->taskType, holder, &init);
    }
    for (int step = 0; step < 3; step++) Task_RunChildren(holder);
    Task_Delete(holder);
    MagicObjDef_FreeRows();
    Script_SetBreakRequest(0);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
