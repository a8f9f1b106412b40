// Fuzz entry: DefineMagicObj definitions of the aircraft part types and of
// the props a model carries (dish, hatch, death zone, exploding and loose
// parts). The
// program starts once through its own start-up lists in a private folder.
// An input's first byte picks a row of the table below (its part type and
// the check of its stored block); the rest is the text of the values after
// the task type, run as a DefineMagicObj statement. A part is then made on a
// plane from every definition of the table's types the input left, placed
// and run for a few steps with the canopy opened and the engine at full
// thrust (the gear lowered halfway through, so that hatches swing both
// ways), shot at and caught in a blast, and deleted; the rows are freed
// after each input. Further parts join by a row of the table.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "app/startup.h"
#include "core/app.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "objects/props.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/objmessages.h"
#include "world/magicobj.h"
#include "fuzz_live.h"
#include "fuzz_physicstype.h"
#include "fuzz_quiet.h"

namespace {

void Start() { fuzzfolder::StartQuietTool("tv_fuzz_aircraftparts"); }

// A block the definition must have stored (the values as given, in the block's units).
void NeedBlock(const MagicObjDef* row) {
    if (row->parameters == nullptr) __builtin_trap();
}

// An exploding part's two names end inside their fields.
void NeedExplodeBlock(const MagicObjDef* row) {
    NeedBlock(row);
    const auto* block = static_cast<const ExplodeMagicObjParameters*>(row->parameters);
    if (std::memchr(block->damagedModel, '\0', sizeof(block->damagedModel)) == nullptr ||
        std::memchr(block->sound, '\0', sizeof(block->sound)) == nullptr) {
        __builtin_trap();
    }
}

// A dish's sound name ends inside its field.
void NeedDishBlock(const MagicObjDef* row) {
    NeedBlock(row);
    const auto* block = static_cast<const RadarDishParameters*>(row->parameters);
    if (std::memchr(block->sound, '\0', sizeof(block->sound)) == nullptr) __builtin_trap();
}

struct PartRow {
    const uint16_t* type;
    void (*check)(const MagicObjDef* row);  // NULL: nothing to check
};

const PartRow kRows[] = {
    {&Rudder_Type, NeedBlock},
    {&CockpitShield_Type, NeedBlock},
    {&Afterburner_Type, nullptr},
    {&RadarDish_Type, NeedDishBlock},
    {&Hatch_Type, NeedBlock},
    {&ExplodeMagicObj_Type, NeedExplodeBlock},
    {&DeathZone_Type, nullptr},
    {&GenericPhysicsMagicObj_Type, nullptr},
};

const PartRow* RowOf(uint16_t type) {
    for (const PartRow& row : kRows) {
        if (*row.type == type) return &row;
    }
    return nullptr;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    if (size < 1) return 0;
    const PartRow& picked = kRows[data[0] % std::size(kRows)];
    fuzzphys::DefinePart(*picked.type, data + 1, size - 1, "aircraftparts.qsc");
    QTask* carrier = Task_Create(Plane_Type, nullptr, nullptr);
    Plane* plane = Plane_FromTask(carrier);
    QTask* parts = Vehicle_GetPartContainer(&plane->vehicle);
    for (int i = 0; i < MagicObjDef_GetCount(); i++) {
        MagicObjDef* row = MagicObjDef_Get(i);
        if (row->name[0] == '\0') continue;
        if (std::memchr(row->name, '\0', sizeof(row->name)) == nullptr ||
            std::memchr(row->modelName, '\0', sizeof(row->modelName)) == nullptr) {
            __builtin_trap();
        }
        const PartRow* known = RowOf(row->taskType);
        if (known == nullptr) continue;
        if (known->check != nullptr) known->check(row);
        MagicObjInit init{};
        init.config = row;
        init.creator = carrier;
        init.attachId = -1;
        Matrix_SetIdentity(&init.orientation);
        init.definitionName = row->name;
        Task_Create(row->taskType, parts, &init);
    }
    plane->canopyOpen = 1;
    plane->vehicle.vRealThrust = 1.25f;
    plane->vehicle.controls[0] = 1.0f;
    plane->vehicle.controls[1] = -1.0f;
    ModelObj& m = plane->vehicle.physics.rigid.model;
    MagicObjUpdateMessage place{&m.base.obj.position, &m.orientation, carrier};
    for (int step = 0; step < 4; step++) {
        if (step == 2) plane->gearDown = uint8_t(!plane->gearDown);
        Task_RunChildren(parts);
        Task_SendEventToChildren(parts, UpdateMagicObj_Event, &place);
    }
    TraceResult trace{};
    trace.localPoint = Vec3{100.0f, -50.0f, 25.0f};
    WeaponHitInfo hit{&trace, 10.0f, Vec3{0.0f, 4096.0f, 0.0f}, nullptr, nullptr, nullptr};
    Task_SendEventToChildren(parts, ObjMsg_GetWeaponHitEvent(), &hit);
    const Vec3d centre{m.base.obj.position.x, m.base.obj.position.y, m.base.obj.position.z - 4096.0};
    ExplosionHitInfo blast{};
    blast.record.centre = &centre;
    blast.record.damage = 50.0f;
    blast.record.innerRadius = 8192.0f;
    blast.record.falloff = 8192.0f;
    Task_SendEventToChildren(parts, ObjMsg_GetExplosionHitEvent(), &blast);
    Task_RunChildren(parts);
    Task_Delete(carrier);
    // An exploding part's blast is not the input's to keep.
    Explosion_DeleteOnLoad();
    MagicObjDef_FreeRows();
    Script_SetBreakRequest(0);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
