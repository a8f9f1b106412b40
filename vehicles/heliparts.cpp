// The helicopter's parts: rotors, the sliding door, the sprung wheels and
// the rocket pod (see heliparts.h).
#include "vehicles/heliparts.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai/aidetection.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "environment/hazinglayers.h"
#include "game/game.h"
#include "render/light.h"
#include "render/meshrender.h"
#include "render/rendermode.h"
#include "render/rigidobjrender.h"
#include "script/script_symbols.h"
#include "weapons/bullethole.h"
#include "vehicles/heli.h"
#include "vehicles/missile.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicleparts.h"
#include "world/cubeworld.h"
#include "world/magicobjconfig.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

// Mounts rotors, sliding doors, wheels and rocket pods on a vehicle, each as a task type of its
// own. An update event places a part from its carrier's pose, a run event advances it, and the
// result (rotor angle, door offset, pod countdown) stays in the part for the next update, draw or
// step. Doors, wheels and pods take their values from a parameter block, filled from script
// arguments or from tag items; a rotor takes them from the physics-object type that bears its
// definition's name. Rotor steps act back on the vehicle by adding forces to its body. The
// register functions give the type ids their values, so they come before the first part is
// created.
uint16_t Rotor_Type = QTASK_TYPE_UNDEFINED;
uint16_t HeliDoor_Type = QTASK_TYPE_UNDEFINED;
uint16_t HeliWheel_Type = QTASK_TYPE_UNDEFINED;
uint16_t RocketPod_Type = QTASK_TYPE_UNDEFINED;
ParamList* HeliDoor_ParamList;
// Below 0 means that no render method exists; Rotor_OnEnter then leaves the blades out and still
// passes the draw on to the children.
int32_t Rotor_RenderMethod = -1;

namespace {

constexpr float HELIPARTS_DEG_TO_RAD = 0.017453293f;
constexpr float HELIPARTS_UNITS_PER_METRE = 4096.0f;
// Metres per second to units per step: 4096 units per metre divided by 30 steps per second gives
// 136.53.
constexpr float HELIPARTS_MS_TO_UNITS_PER_STEP = 136.53334f;

const char* const HELIDOOR_AXIS = "HELIDOOR - Movement axis";
const char* const HELIDOOR_SPEED = "HELIDOOR - Movement speed (m/s)";
const char* const HELIDOOR_DISTANCE = "HELIDOOR - Movement distance (m)";
const char* const HELIWHEEL_SPRING = "HELIWHEEL - Spring radius (m)";
const char* const HELIWHEEL_RADIUS = "HELIWHEEL - Wheel radius (m)";
const char* const ROCKETPOD_DELAY = "ROCKETPOD - Fire delay (seconds)";
const char* const HELIDOOR_AXIS_NAMES[3] = {"HELIDOOR_AXIS_X", "HELIDOOR_AXIS_Y", "HELIDOOR_AXIS_Z"};

ParamEnumeration heliDoorAxisChoices;
// True from HeliDoor_Register until HeliDoor_DeleteTypeAndParamList, so that registering again
// does not add the same patterns a second time.
bool heliDoorAxisChoicesReady;

// The owner is checked for being a vehicle before the cast, so callers get NULL both for a part
// without an owner and for one mounted on something else.
Vehicle* Parts_Vehicle(const MagicObj* part) {
    return part->owner != nullptr && Vehicle_IsVehicle(part->owner) ? reinterpret_cast<Vehicle*>(part->owner)
                                                                      : nullptr;
}

// The part's name in its definition (the name of the magic object).
const char* Parts_DefinitionName(const MagicObjInit* init) {
    // The configuration's name goes before the name in the init record. The result can be NULL,
    // which is why callers test it before they print it or look it up.
    if (init == nullptr) return nullptr;
    return init->config != nullptr ? init->config->name : init->definitionName;
}

// Placed without a joint: the carrier's pose times the mounting pose.
void Parts_PlacePlain(MagicObj* part, const void* data) {
    Vec3d position{};
    Matrix33 orientation{};
    // Without a carrier pose the part stays where it was; nothing is written to it.
    if (!VehiclePart_CarrierPose(part, data, &position, &orientation)) return;
    VehiclePart_Place(part, position, orientation, part->rigid.model.relativePosition,
                      part->rigid.model.relativeOrientation);
}

/*
HeliParts_BlockSight: a door or a pod is in the way of a sight line unless it
is one of the line's ends or its vehicle is the one looking.
*/
void HeliParts_BlockSight(QTask* task, void* data) {
    AIDetectionSightQuery* query = static_cast<AIDetectionSightQuery*>(data);
    if (query == nullptr) return;
    const QTask* owner = reinterpret_cast<const MagicObj*>(task)->owner;
    const bool end = task == query->observer || task == query->observerAgain || task == query->target;
    // Only the looking vehicle is let off, not the one looked at: a door still blocks a line whose
    // target is the helicopter it hangs on.
    const bool ownLook = owner != nullptr && (owner == query->observer || owner == query->observerAgain);
    query->takesPart = end || ownLook ? 0 : 1;
}

// A shot at a door, a pod or a rotor is a shot at its vehicle.
void HeliParts_PassHit(QTask* task, void* data) {
    QTask* owner = reinterpret_cast<MagicObj*>(task)->owner;
    // The hit record goes on unchanged, so the vehicle handles it as if it had been struck itself.
    // A part without an owner drops the hit.
    if (owner != nullptr) Task_SendEvent(owner, ObjMsg_GetWeaponHitEvent(), data);
}

// --- Rotor ----------------------------------------------------------------------------
Rotor* AsRotor(QTask* task) { return reinterpret_cast<Rotor*>(task); }

void Rotor_OnCreate(QTask* task, void* data) {
    const MagicObjInit* init = static_cast<const MagicObjInit*>(data);
    VehiclePart_MarkMissingModel(init);
    // The base handler comes before the rotor's own fields are set, and rotor->type must hold NULL
    // before the lookup, since the warning below depends on it.
    TaskType_CallBaseHandler(Rotor_Type, QTASK_EVENT_CREATE, task, data);
    Rotor* rotor = AsRotor(task);
    rotor->angle = 0.0f;
    rotor->warned = 0;
    rotor->type = nullptr;
    const char* name = Parts_DefinitionName(init);
    if (name != nullptr && name[0] != '\0') {
        PhysicsObjType* type = PhysicsObjType_Find(name);
        // The type is kept, not its block. Each step and each draw asks Rotor_GetPhysicsBlock
        // again, so a type whose parameters were cleared by Rotor_OnTypeDelete is noticed.
        if (Rotor_GetPhysicsBlock(type) != nullptr) rotor->type = type;
    }
    if (init != nullptr && rotor->type == nullptr) {
        PC_Warning("Rotor \"%.16s\": no rotor physics-object type of that name; it neither turns nor draws",
                   name != nullptr ? name : "");
        // Marks the rotor as reported, so Rotor_Step does not warn about it a second time.
        rotor->warned = 1;
    }
}


void Rotor_OnRun(QTask* task, void*) {
    // A rotor that cannot turn returns 0 from its step, and then its children do not run either.
    if (Rotor_Step(AsRotor(task))) Task_RunChildren(task);
}

void Rotor_OnUpdate(QTask* task, void* data) {
    Rotor* rotor = AsRotor(task);
    // The rotor is placed first because what hangs on it is updated from its new pose.
    Parts_PlacePlain(&rotor->magic, data);
    MagicObj_PassOnUpdate(&rotor->magic.rigid.model);
}

/*
Rotor_OnEnter: the rotor's draw record goes straight to the current mode's
RotorPrimitive (the blade copies), then what hangs on the rotor is drawn.
*/
void Rotor_OnEnter(QTask* task, void* data) {
    Rotor* rotor = AsRotor(task);
    if (Rotor_RenderMethod >= 0) {
        int32_t lightCount = 0;
        const int32_t* lights = Light_TakeEntries(&lightCount);
        int32_t hazeCount = 0;
        Hazinglayers** haze = Hazinglayers_TakeGathered(Hazinglayers_GetInUse(), &hazeCount);
        // The record lives on the stack and only points to the lights and haze layers, so a draw
        // method may use it during the call but must not keep it.
        RotorDrawRecord record{task, lights, lightCount, haze, hazeCount};
        RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), Rotor_RenderMethod, &record);
    }
    ModelObj& m = rotor->magic.rigid.model;
    // The message points at the rotor's live position and orientation. That works because
    // Rotor_DrawPrimitive has put the rotor's own orientation back by now; otherwise the children
    // would be drawn with the tilt of the last blade.
    MagicObjEnterMessage enter{nullptr, &m.base.obj.position, &m.orientation, 1};
    if (const MagicObjEnterMessage* incoming = static_cast<const MagicObjEnterMessage*>(data)) {
        // The record of the incoming message is handed down; the pose is replaced by the rotor's.
        enter.record = incoming->record;
    }
    if (MagicObjEnter_Event < QTASK_MAX_EVENTS) {
        Task_SendEventToChildren(task, MagicObjEnter_Event, &enter);
        // Objects in the magic container are not among the rotor's direct children here, so they
        // are sent the same message separately.
        if (m.magicContainer != nullptr) Task_SendEventToChildren(m.magicContainer, MagicObjEnter_Event, &enter);
    }
}

int Rotor_MethodHandler(void* record) { return Rotor_DrawPrimitive(record); }

void Rotor_OnTypeSize(QTask*, void* data) {
    if (int32_t* size = static_cast<int32_t*>(data)) *size = int32_t(sizeof(RotorPhysicsBlock));
}

/*
Rotor_OnTypeParse: the values in the order lift flag, tail flag, blade
count, largest tilt in degrees, speed factor, name. A negative blade count
is refused.
*/
void Rotor_OnTypeParse(QTask*, void* data) {
    PhysicsObjTypeParseRecord* parse = static_cast<PhysicsObjTypeParseRecord*>(data);
    if (parse == nullptr || parse->block == nullptr) return;
    RotorPhysicsBlock* block = static_cast<RotorPhysicsBlock*>(parse->block);
    VehicleValueSource source;
    // Each read takes the next value from the source, so the order of the reads below is the order
    // of the script arguments. Moving one line shifts the meaning of the values after it.
    VehicleValues_Open(&source, parse->args, parse->first);
    block->lift = uint8_t(VehicleValues_Int(&source));
    block->tail = uint8_t(VehicleValues_Int(&source));
    block->bladeCount = VehicleValues_Int(&source);
    block->maxTilt = VehicleValues_Real(&source) * HELIPARTS_DEG_TO_RAD;
    block->speedFactor = VehicleValues_Real(&source);
    VehicleValues_String(&source, block->name, int(sizeof(block->name)));
    // The count is judged only if all the reads succeeded, so one bad definition does not get a
    // second message about a value that was never read. A count of 0 passes: such a rotor draws no
    // blades and its angle stands still.
    if (!source.failed && block->bladeCount < 0) {
        Script_Error("DefinePhysicsObjType: type %s: blade count %d below 0\n", source.typeName,
                     int(block->bladeCount));
        source.failed = 1;
    }
    if (source.failed) parse->refused = 1;
}

void Rotor_OnTypeDelete(QTask*, void* data) {
    PhysicsObjTypeDeleteRecord* record = static_cast<PhysicsObjTypeDeleteRecord*>(data);
    if (record == nullptr || record->type == nullptr) return;
    Mem_Free(record->type->parameters);
    // Clearing the pointer makes Rotor_GetPhysicsBlock return NULL for this type, so a rotor that
    // still refers to it stops instead of reading freed memory.
    record->type->parameters = nullptr;
}

// The rotor's orientation times a turn about x by the azimuth and about z by the tilt.
Matrix33 Rotor_BladeOrientation(const Matrix33& rotor, float azimuth, float tilt) {
    Matrix33 out{};
    Matrix_RotateX(rotor, &out, azimuth);
    Matrix_RotateZ(out, &out, tilt);
    // The counter tells how many turns the matrix has been through since it was last rebuilt.
    // Every turn adds a little rounding error, so past ROTOR_REBUILD_COUNTER the axes are made
    // square and of unit length again.
    out.counter = Math_NextCounter(rotor.counter, 1);
    if (out.counter > ROTOR_REBUILD_COUNTER) {
        // The axes are the columns of the matrix. The x axis keeps its direction, z is taken
        // square to x and the old y, and y is then derived from z and x, so the error ends up in y
        // and z and the handedness stays the same.
        const Vec3 x = Vec3_Normalised(Vec3{out.m[0], out.m[3], out.m[6]});
        const Vec3 y0{out.m[1], out.m[4], out.m[7]};
        const Vec3 z = Vec3_Normalised(Vec3_Cross(x, y0));
        const Vec3 y = Vec3_Normalised(Vec3_Cross(z, x));
        out.m[0] = x.x, out.m[3] = x.y, out.m[6] = x.z;
        out.m[1] = y.x, out.m[4] = y.y, out.m[7] = y.z;
        out.m[2] = z.x, out.m[5] = z.y, out.m[8] = z.z;
        out.counter = 0;
    }
    return out;
}

// --- HeliDoor -------------------------------------------------------------------------
HeliDoor* AsDoor(QTask* task) { return reinterpret_cast<HeliDoor*>(task); }
const HeliDoorParameters* HeliDoor_Block(const HeliDoor* door) {
    return static_cast<const HeliDoorParameters*>(door->magic.parameters);
}
// An axis outside X to Z, as a script may give it, counts as X, so the stored block holds one of
// the three known values.
int32_t HeliDoor_Axis(int32_t axis) { return axis >= HELIDOOR_AXIS_X && axis <= HELIDOOR_AXIS_Z ? axis : HELIDOOR_AXIS_X; }

void HeliDoor_OnCreate(QTask* task, void* data) {
    VehiclePart_MarkMissingModel(static_cast<const MagicObjInit*>(data));
    TaskType_CallBaseHandler(HeliDoor_Type, QTASK_EVENT_CREATE, task, data);
    HeliDoor* door = AsDoor(task);
    // A door starts closed, whatever state the vehicle is in; from there HeliDoor_Step moves it.
    door->open = 0;
    door->offset = 0.0f;
}
void HeliDoor_OnRun(QTask* task, void*) { HeliDoor_Step(AsDoor(task)); }

void HeliDoor_OnUpdate(QTask* task, void* data) {
    HeliDoor* door = AsDoor(task);
    Vec3d position{};
    Matrix33 orientation{};
    if (!VehiclePart_CarrierPose(&door->magic, data, &position, &orientation)) return;
    // A copy, so the mounting position itself is not changed. Adding the offset to the stored
    // position would move the door further at each update.
    Vec3 local = door->magic.rigid.model.relativePosition;
    const HeliDoorParameters* block = HeliDoor_Block(door);
    // The offset is added before the carrier's pose is applied, so the door slides along the
    // vehicle's axis and not along the world's. A door without a block takes the X case, where its
    // offset is still 0.
    switch (block != nullptr ? block->axis : HELIDOOR_AXIS_X) {
        case HELIDOOR_AXIS_Y: local.y += door->offset; break;
        case HELIDOOR_AXIS_Z: local.z += door->offset; break;
        default: local.x += door->offset; break;
    }
    VehiclePart_Place(&door->magic, position, orientation, local, door->magic.rigid.model.relativeOrientation);
    MagicObj_PassOnUpdate(&door->magic.rigid.model);
}

// Must match the struct HeliDoor_OnParse writes through record->block.
void HeliDoor_OnSize(QTask*, void* data) { *static_cast<int32_t*>(data) = int32_t(sizeof(HeliDoorParameters)); }

void HeliDoor_Fill(HeliDoorParameters* block, int32_t axis, float speed, float distance) {
    block->axis = HeliDoor_Axis(axis);
    // With the default values 0.6 m/s becomes 81.92 units per step and 2.65 m becomes 10854.4
    // units, so the door needs 133 steps, about 4.4 seconds, to open.
    block->speed = speed * HELIPARTS_MS_TO_UNITS_PER_STEP;
    block->travel = distance * HELIPARTS_UNITS_PER_METRE;
}

void HeliDoor_OnParse(QTask*, void* data) {
    const MagicObjParseRecord* record = static_cast<const MagicObjParseRecord*>(data);
    const int i = record->first;
    // The last argument of each read is its default: axis X, 0.6 m/s, 2.65 m. HeliDoor_OnTagItems
    // uses the same ones, so change them in both places or the two ways of defining a door will
    // differ.
    HeliDoor_Fill(static_cast<HeliDoorParameters*>(record->block), VehiclePart_ArgInt(record, i, HELIDOOR_AXIS_X),
                  VehiclePart_ArgReal(record, i + 1, 0.6f), VehiclePart_ArgReal(record, i + 2, 2.65f));
}

void HeliDoor_OnTagItems(QTask*, void* data) {
    MagicObjConfig* config = static_cast<MagicObjTagItemsMessage*>(data)->config;
    QTask* holder = &config->task;
    auto* block = static_cast<HeliDoorParameters*>(Mem_Alloc(4, sizeof(HeliDoorParameters)));
    HeliDoor_Fill(block, TagItem_GetInt32(HELIDOOR_AXIS, holder, 1, HELIDOOR_AXIS_X),
                  TagItem_GetReal32(HELIDOOR_SPEED, holder, 1, 0.6f),
                  TagItem_GetReal32(HELIDOOR_DISTANCE, holder, 1, 2.65f));
    // The new block is handed over to the configuration and not freed here.
    MagicObjConfig_ReplaceBlock(config, block);
}

// --- HeliWheel ------------------------------------------------------------------------
const HeliWheelParameters* HeliWheel_Block(const HeliWheel* wheel) {
    return static_cast<const HeliWheelParameters*>(wheel->magic.parameters);
}

void HeliWheel_OnCreate(QTask* task, void* data) {
    const MagicObjInit* init = static_cast<const MagicObjInit*>(data);
    VehiclePart_MarkMissingModel(init);
    TaskType_CallBaseHandler(HeliWheel_Type, QTASK_EVENT_CREATE, task, data);
    HeliWheel* wheel = reinterpret_cast<HeliWheel*>(task);
    wheel->warned = 0;
    // The parameters are looked at only after the base create handler has run. A wheel without
    // them is kept, but HeliWheel_WheelRadius and HeliWheel_SpringRadius then return 0 for it.
    if (init != nullptr && HeliWheel_Block(wheel) == nullptr) {
        PC_Warning("HeliWheel \"%.16s\": no wheel values; it does not carry its helicopter",
                   Parts_DefinitionName(init) != nullptr ? Parts_DefinitionName(init) : "");
        wheel->warned = 1;
    }
}
void HeliWheel_OnUpdate(QTask* task, void* data) {
    MagicObj* part = &reinterpret_cast<HeliWheel*>(task)->magic;
    Parts_PlacePlain(part, data);
    MagicObj_PassOnUpdate(&part->rigid.model);
}
void HeliWheel_OnSize(QTask*, void* data) { *static_cast<int32_t*>(data) = int32_t(sizeof(HeliWheelParameters)); }

void HeliWheel_OnParse(QTask*, void* data) {
    const MagicObjParseRecord* record = static_cast<const MagicObjParseRecord*>(data);
    HeliWheelParameters* block = static_cast<HeliWheelParameters*>(record->block);
    // Both radii are given in metres and kept in units: the defaults 0.15 and 0.3 become 614.4 and
    // 1228.8. HeliWheel_OnTagItems repeats these defaults.
    block->springRadius = VehiclePart_ArgReal(record, record->first, 0.15f) * HELIPARTS_UNITS_PER_METRE;
    block->wheelRadius = VehiclePart_ArgReal(record, record->first + 1, 0.3f) * HELIPARTS_UNITS_PER_METRE;
}

void HeliWheel_OnTagItems(QTask*, void* data) {
    MagicObjConfig* config = static_cast<MagicObjTagItemsMessage*>(data)->config;
    QTask* holder = &config->task;
    auto* block = static_cast<HeliWheelParameters*>(Mem_Alloc(4, sizeof(HeliWheelParameters)));
    block->springRadius = TagItem_GetReal32(HELIWHEEL_SPRING, holder, 1, 0.15f) * HELIPARTS_UNITS_PER_METRE;
    block->wheelRadius = TagItem_GetReal32(HELIWHEEL_RADIUS, holder, 1, 0.3f) * HELIPARTS_UNITS_PER_METRE;
    MagicObjConfig_ReplaceBlock(config, block);
}

// --- RocketPod ------------------------------------------------------------------------
RocketPod* AsPod(QTask* task) { return reinterpret_cast<RocketPod*>(task); }

// The fire delay in steps; a delay of 0 or less (or no block) counts as one step.
int32_t RocketPod_Delay(const RocketPod* pod) {
    const RocketPodParameters* block = static_cast<const RocketPodParameters*>(pod->magic.parameters);
    return block != nullptr && block->fireDelay > 0 ? block->fireDelay : 1;
}

int32_t RocketPod_RandomBelow(int32_t n) {
    // Gives 0 to n - 1. The remainder is taken unsigned, so it cannot be negative, and n of 0 or
    // less gives 0 instead of a division by zero. The numbers come from the level's generator, so
    // an added or dropped call shifts the later draws from it.
    return n > 0 ? int32_t(Random_Next(Game_GetLevelRandom()) % uint32_t(n)) : 0;
}

void RocketPod_OnCreate(QTask* task, void* data) {
    VehiclePart_MarkMissingModel(static_cast<const MagicObjInit*>(data));
    TaskType_CallBaseHandler(RocketPod_Type, QTASK_EVENT_CREATE, task, data);
    RocketPod* pod = AsPod(task);
    // Drawn after the base handler, as the delay is read from the pod's parameters. The random
    // start keeps pods that were created together from firing in the same step.
    pod->countdown = RocketPod_RandomBelow(RocketPod_Delay(pod));
}
void RocketPod_OnRun(QTask* task, void*) { RocketPod_Step(AsPod(task)); }
void RocketPod_OnUpdate(QTask* task, void* data) {
    MagicObj* part = &AsPod(task)->magic;
    Parts_PlacePlain(part, data);
    MagicObj_PassOnUpdate(&part->rigid.model);
}
void RocketPod_OnSize(QTask*, void* data) { *static_cast<int32_t*>(data) = int32_t(sizeof(RocketPodParameters)); }

// Whole seconds to steps, held where an int32 holds it.
int32_t RocketPod_SecondsToSteps(int32_t seconds) {
    return Param_WholeSecondsToSteps(seconds);
}

void RocketPod_OnParse(QTask*, void* data) {
    const MagicObjParseRecord* record = static_cast<const MagicObjParseRecord*>(data);
    // The value is in whole seconds, 15 by default, as in RocketPod_OnTagItems. At 30 steps per
    // second that makes a delay of 450 steps.
    static_cast<RocketPodParameters*>(record->block)->fireDelay =
        RocketPod_SecondsToSteps(VehiclePart_ArgInt(record, record->first, 15));
}

void RocketPod_OnTagItems(QTask*, void* data) {
    MagicObjConfig* config = static_cast<MagicObjTagItemsMessage*>(data)->config;
    auto* block = static_cast<RocketPodParameters*>(Mem_Alloc(4, sizeof(RocketPodParameters)));
    block->fireDelay = RocketPod_SecondsToSteps(TagItem_GetInt32(ROCKETPOD_DELAY, &config->task, 1, 15));
    MagicObjConfig_ReplaceBlock(config, block);
}

// The shared parts of the four types (the magic object's delete removes them from the cube world).
uint16_t HeliParts_CreateType(const char* name, int32_t size, const char* constant, QTaskHandler sizeHandler,
                              QTaskHandler parseHandler, QTaskHandler tagItemsHandler, QTaskHandler create,
                              QTaskHandler run, QTaskHandler update) {
    const uint16_t t = VehiclePart_CreateType(name, size, constant, sizeHandler, parseHandler, tagItemsHandler);
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, create);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, run);
    VehiclePart_SetHandler(t, UpdateMagicObj_Event, update);
    return t;
}

}  // namespace

// --- Steps ----------------------------------------------------------------------------

const RotorPhysicsBlock* Rotor_GetPhysicsBlock(const PhysicsObjType* type) {
    // The task type is compared before the cast, so the block of another kind of physics object is
    // not read as a rotor's. The test for an undefined Rotor_Type keeps a type that is itself
    // undefined from matching before registration.
    if (type == nullptr || type->parameters == nullptr || Rotor_Type == QTASK_TYPE_UNDEFINED ||
        type->taskType != Rotor_Type) {
        return nullptr;
    }
    return static_cast<const RotorPhysicsBlock*>(type->parameters);
}

/*
Rotor_Step: the lift along the vehicle's up axis, leaning forward as the
nose drops; the counter-torque while the vehicle touches nothing; the
rotor angle by the blade count, the speed factor and the thrust.
*/
int Rotor_Step(Rotor* rotor) {
    const RotorPhysicsBlock* block = Rotor_GetPhysicsBlock(rotor->type);
    Vehicle* v = Parts_Vehicle(&rotor->magic);
    if (block == nullptr || v == nullptr || v->physics.type == nullptr) {
        // Reported once for each rotor; the warned flag is shared with Rotor_OnCreate, so a rotor
        // that had no type from the start stays quiet here.
        if (!rotor->warned) PC_Warning("Rotor without a rotor type or on a vehicle without a type: it does not turn");
        rotor->warned = 1;
        return 0;
    }
    const float m = v->physics.type->mass;
    const float t = v->vRealThrust;
    const Matrix33& o = v->physics.rigid.model.orientation;
    PhysicsBody& body = v->physics.body;
    // Scaling by the mass makes the thrust an acceleration: the same thrust lifts a light and a
    // heavy helicopter equally fast.
    const float f = m * t * ROTOR_GRAVITY;
    if (block->lift && f != 0.0f) {
        // The nose direction laid flat on the ground. In level flight it stands at 90 degrees to
        // the up axis and the forward part of the force is 0. With the nose 30 degrees down the
        // angle is 60 degrees, its cosine 0.5, and half of f pushes forward; a raised nose gives a
        // push backward. With the nose straight up or down there is no flat direction, and the
        // angle is taken as 0.
        const Vec3 forward{o.m[1], o.m[4], 0.0f};
        const Vec3 up{o.m[2], o.m[5], o.m[8]};
        const float a = forward.x != 0.0f || forward.y != 0.0f ? Vec3_AngleBetween(forward, up) : 0.0f;
        const Vec3 force{0.0f, std::cos(a) * f, f};
        const Vec3 centre{0.0f, 0.0f, 0.0f};
        PhysicsBody_AddForce(&body, &force, &centre);
    }
    // Wheels on the ground hold the vehicle against turning, so the torque is left out while one
    // touches. The count is that of the last step, and for an owner that is not a helicopter it is
    // 0.
    if (t != 0.0f && (block->lift || block->tail) && Heli_GetGroundContacts(rotor->magic.owner) == 0) {
        const float push = m * t * ROTOR_TORQUE;
        // A tail rotor pushes the other way with the same strength at the same lever, so one lift
        // rotor and one tail rotor cancel each other out. A helicopter with only one of them
        // starts to turn. If both flags are set, the tail's direction is used.
        const Vec3 force{block->tail ? -push : push, 0.0f, 0.0f};
        const Vec3 lever{0.0f, ROTOR_TORQUE_LEVER, 0.0f};
        PhysicsBody_AddForce(&body, &force, &lever);
    }
    // Example: 4 blades, a speed factor of 0.1 and a thrust of 0.5 add 0.2 per step.
    rotor->angle += float(block->bladeCount) * block->speedFactor * t;
    return 1;
}

/*
Rotor_BladeTilt: the blades lie flatter the more thrust there is and tilt
with the climb; a first coefficient of 0 leaves the climb out (it divides).
*/
float Rotor_BladeTilt(const RotorPhysicsBlock* block, float thrust, float climb, float b0) {
    const float p = block->maxTilt;
    float share = 1.0f - thrust;
    // Full tilt at a thrust of 0 or less, none at 1, and from 1.1 on a tenth of the largest tilt
    // the other way. With a largest tilt of 0.2 and a thrust of 0.7 the share is 0.3 and the tilt
    // -0.06, before the climb is taken off.
    share = share < -0.1f ? -0.1f : share > 1.0f ? 1.0f : share;
    float tilt = -(share * p);
    if (b0 != 0.0f) tilt -= climb * ROTOR_CLIMB_TILT * p / (b0 * 0.4f);
    // The definition may give a negative largest tilt, which turns the direction round; the
    // absolute value keeps the lower limit below the upper one.
    const float limit = std::fabs(p);
    return tilt < -limit ? -limit : tilt > limit ? limit : tilt;
}

/*
Rotor_DrawPrimitive: each blade copy is the rotor's mesh drawn with the
rotor's orientation turned by its azimuth and the blade tilt; the rotor's
own orientation is put back afterwards.
*/
int Rotor_DrawPrimitive(void* argument) {
    const RotorDrawRecord* record = static_cast<const RotorDrawRecord*>(argument);
    if (record == nullptr || record->rotor == nullptr) return 0;
    Rotor* rotor = AsRotor(record->rotor);
    const RotorPhysicsBlock* block = Rotor_GetPhysicsBlock(rotor->type);
    Vehicle* v = Parts_Vehicle(&rotor->magic);
    ModelObj& m = rotor->magic.rigid.model;
    // Returns 0, as no copy is drawn. These cases are tested before the orientation is touched, so
    // nothing has to be put back.
    if (block == nullptr || v == nullptr || v->physics.type == nullptr || m.model == nullptr) return 0;
    const VehiclePhysicsBlock* vehicleBlock = static_cast<const VehiclePhysicsBlock*>(v->physics.type->parameters);
    // A vehicle type without a block gives 0, which makes Rotor_BladeTilt leave the climb out.
    const float b0 = vehicleBlock != nullptr ? vehicleBlock->coefficients[0] : 0.0f;
    const Matrix33& o = v->physics.rigid.model.orientation;
    const Vec3 up{o.m[2], o.m[5], o.m[8]};
    const float t = v->vRealThrust;
    // The climb is the speed along the vehicle's own up axis, not the change of height, so a
    // banked helicopter sliding sideways also tilts its blades.
    const float tilt = Rotor_BladeTilt(block, t, Vec3_Dot(v->physics.body.velocity, up), b0);
    // The copies lie speed factor times thrust apart, so together they span what Rotor_Step adds
    // to the angle in one step. With 0.1 and 0.5 that is 0.05 from one copy to the next, and with
    // no thrust they lie on top of each other.
    const float step = block->speedFactor * t;
    float azimuth = rotor->angle * ROTOR_AZIMUTH_FACTOR;
    // A copy and not a reference, since the loop overwrites m.orientation. Every blade is turned
    // from this one, so rounding errors do not add up from blade to blade.
    const Matrix33 own = m.orientation;
    const int32_t method = MeshRender_GetDrawRigidMesh();
    int drawn = 0;
    for (int32_t i = 0; i < block->bladeCount; i++) {
        // The draw record names only the task and carries no pose, so the blade's orientation has
        // to stand in the rotor itself while the method runs.
        m.orientation = Rotor_BladeOrientation(own, azimuth, tilt);
        MeshDrawRecord draw{record->rotor, record->lightCodes, record->lightCount, record->hazeLayers,
                            record->hazeCount, RIGIDOBJ_PASS_NORMAL, 1, 0};
        RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), method, &draw);
        azimuth += step;
        drawn++;
    }
    m.orientation = own;
    return drawn;
}

void HeliDoor_Step(HeliDoor* door) {
    const HeliDoorParameters* block = HeliDoor_Block(door);
    if (block == nullptr) return;
    const float target = door->open ? block->travel : 0.0f;
    // The offset moves by one speed step and stops exactly at the target; without the two limits
    // it would swing around it. Closing from 50 at 81.92 per step gives -31.92, which is set to 0.
    // A door told to turn back halfway goes on from where it is.
    if (door->offset < target) {
        door->offset += block->speed;
        if (door->offset > target) door->offset = target;
    } else if (door->offset > target) {
        door->offset -= block->speed;
        if (door->offset < target) door->offset = target;
    }
}

HeliDoor* HeliDoor_FindFirst(QTask* vehicle) {
    // The type test matters before registration, when there is no valid door type to search for.
    // Only the vehicle's part container is searched, and only its first door is returned.
    if (vehicle == nullptr || !Vehicle_IsVehicle(vehicle) || HeliDoor_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* parts = Vehicle_GetPartContainer(reinterpret_cast<Vehicle*>(vehicle));
    QTask* door = parts != nullptr ? Task_FindChild(parts, HeliDoor_Type) : nullptr;
    return door != nullptr ? AsDoor(door) : nullptr;
}

/*
RocketPod_Step: while the countdown is below 0 every target the vehicle's
detector has in sight, ahead of the pod within its cone and not hidden
from it, draws a missile; each shot sets the countdown to the delay plus a
random part of it. A vehicle without a detector gives the pod nothing to
fire at.
*/
int32_t RocketPod_Step(RocketPod* pod) {
    int32_t fired = 0;
    QTask* owner = pod->magic.owner;
    // Both pointers start as NULL and the owner's handler fills them in. An owner that does not
    // answer leaves them so, and the pod only counts down.
    AIDetectorAndView found{nullptr, nullptr};
    if (pod->countdown < 0 && owner != nullptr && AIDetection_GetDetectorEvent() < QTASK_MAX_EVENTS) {
        Task_SendEvent(owner, AIDetection_GetDetectorEvent(), &found);
    }
    if (pod->countdown < 0 && found.detector != nullptr) {
        QTask* self = &pod->magic.rigid.model.base.obj.task;
        const ModelObj& m = pod->magic.rigid.model;
        const Vec3d& at = m.base.obj.position;
        const Matrix33& o = m.orientation;
        const Vehicle* v = Parts_Vehicle(&pod->magic);
        const int32_t delay = RocketPod_Delay(pod);
        for (AIDetectionEntry& entry : found.detector->entries) {
            if (!entry.inUse || !(entry.sight[0] || entry.sight[1] || entry.sight[2])) continue;
            QTask* target = AIDetection_EntryTask(&entry);
            if (target == nullptr) continue;
            // A copy of the place where the target was last seen; the missile is aimed there.
            const Vec3d aim = entry.lastSeen;
            // The difference is taken in the precision of the positions and only then narrowed to
            // float, so far from the origin the direction keeps its detail.
            const Vec3 world{float(aim.x - at.x), float(aim.y - at.y), float(aim.z - at.z)};
            // The transpose of a rotation is its inverse, so this turns the world direction into
            // the pod's own frame, where y points ahead.
            const Vec3 d = PhysicsBody_MulTransposed(o, world);
            // Only x and y count, so the cone limits the angle to the side and not the height: a
            // target at (3, 3, 9) is 45 degrees off, just as one at (3, 3, 0). A negative y lies
            // behind the pod.
            if (d.y < 0.0f || std::fabs(Vec2_AngleFromY(d.x, d.y)) >= ROCKETPOD_CONE) continue;
            // The query names the pod and its vehicle beside the target. HeliParts_BlockSight
            // therefore lets the line pass this pod and the other doors and pods of the same
            // vehicle.
            AIDetectionSightQuery query{0, self, owner, target};
            SightResult sight{1.0f, nullptr};
            if (!World_LineOfSight(Game_GetCurrentWorld(), &at, &aim, AIDetection_LineOfSight_Event, &query,
                                   AIDETECTION_SIGHT_FLAGS, 0xFFFFFFFFu, &sight)) {
                continue;
            }
            // The missile starts ahead of the pod along its y axis, the second column of the
            // orientation. The sight line above was measured from the pod's own position.
            const Vec3d start{at.x + ROCKETPOD_MUZZLE * o.m[1], at.y + ROCKETPOD_MUZZLE * o.m[4],
                              at.z + ROCKETPOD_MUZZLE * o.m[7]};
            // The vehicle's current speed is added to the launch speed, so a fast helicopter does
            // not catch up with its own missile at launch. Without a vehicle that part is 0.
            const float speed = (v != nullptr ? v->physics.body.speed : 0.0f) * ROCKETPOD_SPEED_TO_MS +
                                ROCKETPOD_LAUNCH_SPEED;
            Missile_Create(ROCKETPOD_MISSILE, Dynamic_GetCurrent(), self, self, &start, &o, speed, &aim, nullptr, 0);
            // With a delay of 450 this gives 450 to 899, so the next shot can come 451 to 900
            // steps later, about 15 to 30 seconds. The loop goes on to the other entries, so
            // several missiles can leave in one step, and the countdown drawn for the last one
            // holds.
            pod->countdown = delay + RocketPod_RandomBelow(delay);
            fired++;
        }
    }
    // Counted down on every call, fired or not. A pod without a target stays below 0 and looks
    // again at each step.
    pod->countdown--;
    return fired;
}

float HeliWheel_WheelRadius(const HeliWheel* wheel) {
    const HeliWheelParameters* block = HeliWheel_Block(wheel);
    return block != nullptr ? block->wheelRadius : 0.0f;
}
float HeliWheel_SpringRadius(const HeliWheel* wheel) {
    const HeliWheelParameters* block = HeliWheel_Block(wheel);
    return block != nullptr ? block->springRadius : 0.0f;
}

// --- Registration ---------------------------------------------------------------------

void Rotor_Register() {
    Rotor_Type = HeliParts_CreateType("Rotor", int32_t(sizeof(Rotor)), "TASKTYPE_ROTOR", nullptr, nullptr, nullptr,
                                      Rotor_OnCreate, Rotor_OnRun, Rotor_OnUpdate);
    const uint16_t t = Rotor_Type;
    // Weapon hits go on to the vehicle, while explosion hits and bullet holes get no handler on
    // the rotor.
    VehiclePart_SetHandler(t, ObjMsg_GetWeaponHitEvent(), HeliParts_PassHit);
    VehiclePart_SetHandler(t, ObjMsg_GetExplosionHitEvent(), nullptr);
    VehiclePart_SetHandler(t, CreateBulletHole_Event, nullptr);
    TaskType_SetHandler(t, QTASK_EVENT_ENTER, Rotor_OnEnter);
    // The same handler serves both enter events, so a rotor draws its blades whether it is reached
    // as a plain child or through a magic object's message.
    VehiclePart_SetHandler(t, MagicObjEnter_Event, Rotor_OnEnter);
    VehiclePart_SetHandler(t, ParsePhysicsObjType_Event, Rotor_OnTypeParse);
    VehiclePart_SetHandler(t, GetPhysicsObjTypeSize_Event, Rotor_OnTypeSize);
    VehiclePart_SetHandler(t, PhysicsObjTypeDelete_Event, Rotor_OnTypeDelete);
    Rotor_RenderMethod = RenderMode_CreateMethod("RotorPrimitive");
    RenderMode_SetMethodAll(Rotor_RenderMethod, Rotor_MethodHandler);
}

void HeliDoor_Register() {
    HeliDoor_Type = HeliParts_CreateType("HeliDoor", int32_t(sizeof(HeliDoor)), "TASKTYPE_HELIDOOR", HeliDoor_OnSize,
                                         HeliDoor_OnParse, HeliDoor_OnTagItems, HeliDoor_OnCreate, HeliDoor_OnRun,
                                         HeliDoor_OnUpdate);
    VehiclePart_SetHandler(HeliDoor_Type, ObjMsg_GetWeaponHitEvent(), HeliParts_PassHit);
    VehiclePart_SetHandler(HeliDoor_Type, ObjMsg_GetExplosionHitEvent(), nullptr);
    VehiclePart_SetHandler(HeliDoor_Type, AIDetection_LineOfSight_Event, HeliParts_BlockSight);
    // The constant's value is its place in HELIDOOR_AXIS_NAMES, so the order of that array has to
    // agree with the axis values HeliDoor_OnUpdate switches on.
    for (int32_t axis = 0; axis < 3; axis++) Script_RegisterIntConstant(HELIDOOR_AXIS_NAMES[axis], axis);
    if (!heliDoorAxisChoicesReady) {
        Enumeration_Init(&heliDoorAxisChoices, EnumParam_AllScriptConstants);
        for (const char* axis : HELIDOOR_AXIS_NAMES) Enumeration_AddPattern(&heliDoorAxisChoices, axis);
        heliDoorAxisChoicesReady = true;
    }
    HeliDoor_ParamList = ParamList_Create(1);
    // The parameter refers to heliDoorAxisChoices by address, so the enumeration has to outlive
    // the list.
    ParamList_Add(HeliDoor_ParamList, HELIDOOR_AXIS, EnumParam_GetInt32Type(), int(offsetof(HeliDoorParameters, axis)),
                  7, &heliDoorAxisChoices);
}

void HeliWheel_Register() {
    HeliWheel_Type = HeliParts_CreateType("HeliWheel", int32_t(sizeof(HeliWheel)), "TASKTYPE_HELIWHEEL",
                                          HeliWheel_OnSize, HeliWheel_OnParse, HeliWheel_OnTagItems,
                                          HeliWheel_OnCreate, QTask_Nothing, HeliWheel_OnUpdate);
    // Unlike the other parts, a wheel swallows weapon hits; they do not reach the vehicle.
    VehiclePart_SetHandler(HeliWheel_Type, ObjMsg_GetWeaponHitEvent(), QTask_Nothing);
    VehiclePart_SetHandler(HeliWheel_Type, ObjMsg_GetExplosionHitEvent(), QTask_Nothing);
}

void RocketPod_Register() {
    RocketPod_Type = HeliParts_CreateType("RocketPod", int32_t(sizeof(RocketPod)), "TASKTYPE_ROCKETPOD",
                                          RocketPod_OnSize, RocketPod_OnParse, RocketPod_OnTagItems,
                                          RocketPod_OnCreate, RocketPod_OnRun, RocketPod_OnUpdate);
    VehiclePart_SetHandler(RocketPod_Type, ObjMsg_GetWeaponHitEvent(), HeliParts_PassHit);
    VehiclePart_SetHandler(RocketPod_Type, ObjMsg_GetExplosionHitEvent(), nullptr);
    VehiclePart_SetHandler(RocketPod_Type, AIDetection_LineOfSight_Event, HeliParts_BlockSight);
}

void Rotor_DeleteTypeAndRenderMethod() {
    VehiclePart_DeleteType(&Rotor_Type, "TASKTYPE_ROTOR");
    // The handler is taken out of the render modes before the method is freed, and the index then
    // goes back to -1 so that Rotor_OnEnter no longer calls it.
    if (Rotor_RenderMethod >= 0) RenderMode_SetMethodAll(Rotor_RenderMethod, nullptr);
    RenderMode_FreeMethod(Rotor_RenderMethod);
    Rotor_RenderMethod = -1;
}

void HeliDoor_DeleteTypeAndParamList() {
    // The list goes first because its axis parameter points to the enumeration freed below.
    ParamList_Free(HeliDoor_ParamList);
    HeliDoor_ParamList = nullptr;
    if (heliDoorAxisChoicesReady) {
        Enumeration_Free(&heliDoorAxisChoices);
        heliDoorAxisChoicesReady = false;
    }
    // The type id shows whether the axis constants were registered, so it is tested before
    // VehiclePart_DeleteType is given its address.
    if (HeliDoor_Type != QTASK_TYPE_UNDEFINED) {
        for (const char* axis : HELIDOOR_AXIS_NAMES) Script_RemoveSymbol(axis);
    }
    VehiclePart_DeleteType(&HeliDoor_Type, "TASKTYPE_HELIDOOR");
}

// The constant's name has to be the one given at registration, here and in the other delete
// functions.
void HeliWheel_DeleteType() { VehiclePart_DeleteType(&HeliWheel_Type, "TASKTYPE_HELIWHEEL"); }
void RocketPod_DeleteType() { VehiclePart_DeleteType(&RocketPod_Type, "TASKTYPE_ROCKETPOD"); }
