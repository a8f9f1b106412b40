// Vehicle parts: gears, wheels, car doors and hit zones. Each is a magic
// object of its vehicle's model, created under the vehicle's part container
// and driven by the vehicle's step; its values come from a DefineMagicObj
// definition or from the tag items of a MagicObjConfig.
#include "vehicles/vehicleparts.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai/aidetection.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "vehicles/carblocks.h"
#include "vehicles/car.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "vehicles/vehicle.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/magicobjconfig.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/physicsbody.h"
#include "world/physicsobjtype.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

// Animates and places the moving parts of vehicles, with one task type for each kind of part. For
// gears, wheels and doors, a run event advances the joint angles and an update event rebuilds the
// world pose from the carrier's pose, the mounting and those angles, so stepping and placing stay
// separate. The steps read the vehicle through Vehicle_GetPartControls, and wheels on a car also
// read a view of their wheel slot. Tuning values sit in parameter blocks filled from script
// arguments or tag items, except for wheels, which use a physics-object type of the same name. Hit
// zones carry values but answer collisions and traces with nothing. The register functions must
// run before parts are created, and the delete functions undo them.
uint16_t Gear_Type = QTASK_TYPE_UNDEFINED;
uint16_t Wheel_Type = QTASK_TYPE_UNDEFINED;
uint16_t CarDoor_Type = QTASK_TYPE_UNDEFINED;
uint16_t HitZone_Type = QTASK_TYPE_UNDEFINED;
// Built by CarDoor_Register and freed by CarDoor_DeleteTypeAndParamList, which sets it back to
// null.
ParamList* CarDoor_ParamList;

namespace {

constexpr float PARTS_DEG_TO_RAD = 0.017453292f;
// Turns a speed per second into a speed per step, so door speeds assume thirty steps a second.
constexpr float PARTS_STEPS_PER_SECOND = 30.0f;

// These strings are the lookup keys of the tag items as well as labels. Changing one makes the
// reader miss values stored under the old text and fall back to the default.
const char* const GEAR_MAX_ANGLE = "GEAR - Max angle";
const char* const GEAR_STEERING = "GEAR - Steering gear";
const char* const GEAR_X_FRICTION = "GEAR - X friction";
const char* const GEAR_Y_FRICTION = "GEAR - Y friction";
const char* const GEAR_BOUNCE = "GEAR - Bounce factor";
const char* const CARDOOR_AXIS = "CARDOOR - Rotation axis";
const char* const CARDOOR_SPEED = "CARDOOR - Rotation speed (deg/sec)";
const char* const CARDOOR_MAX_ANGLE = "CARDOOR - Max angle";
const char* const HITZONE_MAX_DAMAGE = "HITZONE - Max damage";
const char* const HITZONE_SMOKE = "HITZONE - Smoke damage level";

ParamEnumeration carDoorAxisChoices;
// Guards the one-time filling of carDoorAxisChoices, so that registering the door type again does
// not add the patterns twice. Cleared when the choices are freed.
bool carDoorAxisChoicesReady;

void Parts_SetHandler(uint16_t type, uint16_t event, QTaskHandler handler) {
    // The event numbers of other modules are variables or call results rather than constants, so
    // one outside the handler table is dropped here instead of being written past its end.
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, event, handler);
}

// --- Reading definitions ------------------------------------------------------------
// A definition's value at index i, or the default when the call gave fewer.
float Parts_ArgReal(const MagicObjParseRecord* record, int i, float fallback) {
    // Arguments are positional: a definition can leave out values at its end, but to give a later
    // one it must also give those before it.
    return i < Script_GetArgCount(record->args) ? float(Script_GetRealArg(i, record->args)) : fallback;
}
int32_t Parts_ArgInt(const MagicObjParseRecord* record, int i, int32_t fallback) {
    return i < Script_GetArgCount(record->args) ? Script_GetIntArg(i, record->args) : fallback;
}

// --- Placing a part -------------------------------------------------------------------
const ModelObj* Parts_CarrierModel(const MagicObj* part) {
    // The cast needs a carrier whose structure begins with a ModelObj. The type is not checked
    // here, just the null owner.
    return part->owner != nullptr ? reinterpret_cast<const ModelObj*>(part->owner) : nullptr;
}

/*
Parts_Place: the part at `local` in its carrier's frame, turned by the
carrier's orientation times `mounted` (its mounting orientation with its
joint). A filed part is moved in the cube world with the largest of its
scale factors times its model's radius.
*/
void Parts_Place(MagicObj* part, const Vec3d& position, const Matrix33& orientation, const Vec3& local,
                 const Matrix33& mounted) {
    ModelObj& m = part->rigid.model;
    // Only the local offset is worked out in float; it is then added to the double position, which
    // keeps precision far from the world's origin.
    const Vec3 offset = Matrix_Transform(orientation, local);
    const Vec3d at{position.x + offset.x, position.y + offset.y, position.z + offset.z};
    // The largest scale factor is used so that the sphere still encloses a model stretched
    // unevenly: scales 1, 2 and 1.5 with a model radius of 3 give 6.
    const float radius = std::fmax(m.scale.x, std::fmax(m.scale.y, m.scale.z)) * VirModel_GetRadius(m.model);
    // A filed part has to move through the cube world, which is handed the new position and radius
    // together. Writing the fields directly would leave it filed under its old place.
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) {
        CubeWorld_Move(&at, &m.base, m.world, radius);
    } else {
        m.base.obj.position = at;
        m.base.obj.radius = radius;
    }
    Matrix_Multiply(orientation, mounted, &m.orientation);
    // Set after the multiplication and derived from the counters of both factors, so the product's
    // counter follows a change in either one.
    m.orientation.counter = Math_NextCounter(orientation.counter, mounted.counter);
}

// The mounting orientation times a joint rotation.
Matrix33 Parts_Mounted(const MagicObj* part, const Matrix33& joint) {
    Matrix33 out{};
    // The order matters: the joint is the right-hand factor, and Parts_Place later puts the
    // carrier's orientation to the left of this product. Swapping them would turn the part about
    // the wrong axes.
    Matrix_Multiply(part->rigid.model.relativeOrientation, joint, &out);
    return out;
}

// A part whose definition names a model that does not exist: the definition
// is rewritten "** name **" so that the editor shows it missing, once (a name
// already marked is left as it is).
void Parts_MarkMissingModel(const MagicObjInit* init) {
    MagicObjDef* config = init != nullptr ? init->config : nullptr;
    // The second character is the mark's test: "door" becomes "** door **", whose second character
    // is a star, so a later part from the same definition returns here without another warning.
    if (config == nullptr || config->modelName[0] == '\0' || config->modelName[1] == '*' ||
        MTP_GetVirModel(config->modelName) != nullptr) {
        return;
    }
    // Cut to the field, as the field holds it.
    char wide[MAGICOBJ_NAME_SIZE + 8];
    // A long name loses its closing stars when cut to the field, but the leading ones survive, and
    // they are what the test above looks at.
    std::snprintf(wide, sizeof(wide), "** %.15s **", config->modelName);
    char marked[MAGICOBJ_NAME_SIZE] = {};
    std::memcpy(marked, wide, sizeof(marked) - 1);
    // Warns before the name is overwritten, so the message still shows the model that was asked
    // for.
    PC_Warning("Vehicle part \"%.16s\": model \"%.16s\" not available", config->name, config->modelName);
    std::memcpy(config->modelName, marked, sizeof(marked));
}

// The carrier's pose of an UpdateMagicObj, or the carrier's own pose.
bool Parts_CarrierPose(const MagicObj* part, const void* data, Vec3d* position, Matrix33* orientation) {
    // With a message, its pose is the one used: if either pointer is missing the function fails
    // instead of falling back to the carrier. On failure the outputs are left untouched, so
    // callers must check the result.
    if (data != nullptr) {
        const MagicObjUpdateMessage* message = static_cast<const MagicObjUpdateMessage*>(data);
        if (message->position == nullptr || message->orientation == nullptr) return false;
        *position = *message->position;
        *orientation = *message->orientation;
        return true;
    }
    const ModelObj* carrier = Parts_CarrierModel(part);
    if (carrier == nullptr) return false;
    *position = carrier->base.obj.position;
    *orientation = carrier->orientation;
    return true;
}

// AIDetection_LineOfSight: a wheel or a door blocks a detector's sight unless
// it is one of the two tasks of the query or the target is its own carrier.
void Parts_BlockSight(QTask* task, void* data) {
    AIDetectionSightQuery* query = static_cast<AIDetectionSightQuery*>(data);
    if (query == nullptr) return;
    const MagicObj* part = reinterpret_cast<const MagicObj*>(task);
    query->takesPart = task != query->observer && task != query->observerAgain && query->target != part->owner;
}

// --- Gear -----------------------------------------------------------------------------
Gear* AsGear(QTask* task) { return reinterpret_cast<Gear*>(task); }
// Null when the part was created without a parameter block; the callers here treat that as a gear
// that neither folds nor steers.
const GearParameters* Gear_Block(const Gear* gear) {
    return static_cast<const GearParameters*>(gear->magic.parameters);
}
float Gear_MaxAngle(const Gear* gear) {
    // The gear's block keeps its angle in degrees and converts at each use, 90 giving about 1.571
    // radians. The door's block differs: it is converted once, when read.
    const GearParameters* block = Gear_Block(gear);
    return block != nullptr ? block->maxAngle * PARTS_DEG_TO_RAD : 0.0f;
}

// Combines the fold angle about x with the steering angle about z. The result of
// Vehicle_GetPartControls can be ignored because it resets the controls before it can fail.
void Gear_Place(Gear* gear, const Vec3d& position, const Matrix33& orientation) {
    VehiclePartControls controls{};
    Vehicle_GetPartControls(gear->magic.owner, &controls);
    const GearParameters* block = Gear_Block(gear);
    // Steering needs both a steering gear and the gear-down flag, so a gear being retracted does
    // not swing with the yaw control.
    const float steer = block != nullptr && block->steering && controls.gearDown ? controls.yaw * GEAR_STEER_RANGE : 0.0f;
    Matrix33 joint{};
    Matrix_FromAngles(&joint, gear->angle, 0.0f, steer);
    Parts_Place(&gear->magic, position, orientation, gear->magic.rigid.model.relativePosition,
                Parts_Mounted(&gear->magic, joint));
}

// The base handler runs before the owner is used, and after the model name has been checked. The
// gear then starts at the end of its travel that matches the gear-down flag, so a new vehicle does
// not show it folding or unfolding.
void Gear_OnCreate(QTask* task, void* data) {
    Parts_MarkMissingModel(static_cast<const MagicObjInit*>(data));
    TaskType_CallBaseHandler(Gear_Type, QTASK_EVENT_CREATE, task, data);
    Gear* gear = AsGear(task);
    gear->warned = 0;
    VehiclePartControls controls{};
    Vehicle_GetPartControls(gear->magic.owner, &controls);
    gear->angle = controls.gearDown ? 0.0f : Gear_MaxAngle(gear);
    Vec3d position{};
    Matrix33 orientation{};
    // Null is passed on purpose: the data of a create event is a MagicObjInit, which
    // Parts_CarrierPose would misread as an update message.
    if (Parts_CarrierPose(&gear->magic, nullptr, &position, &orientation)) Gear_Place(gear, position, orientation);
}

// Advances the angle and reports the resulting state to the owner. The gear itself is not moved
// here; the new angle shows when Gear_Place next runs.
void Gear_OnRun(QTask* task, void*) {
    Gear* gear = AsGear(task);
    VehiclePartControls controls{};
    if (!Vehicle_GetPartControls(gear->magic.owner, &controls)) return;
    if (Gear_Block(gear) == nullptr) {
        // The flag limits the warning to one for each gear, since this handler runs again on each
        // step.
        if (!gear->warned) PC_Warning("Gear without parameters: it does not move");
        gear->warned = 1;
        return;
    }
    Plane_SetGearState(gear->magic.owner, Gear_Step(gear, &controls));
}

void Gear_OnUpdate(QTask* task, void* data) {
    Gear* gear = AsGear(task);
    Vec3d position{};
    Matrix33 orientation{};
    if (!Parts_CarrierPose(&gear->magic, data, &position, &orientation)) return;
    Gear_Place(gear, position, orientation);
    // Passed on after placing, so that whatever hangs on the gear follows its new pose and not the
    // previous one.
    MagicObj_PassOnUpdate(&gear->magic.rigid.model);
}

// Answers by writing through data. The size must be that of the structure Gear_OnParse fills.
void Gear_OnSize(QTask*, void* data) { *static_cast<int32_t*>(data) = int32_t(sizeof(GearParameters)); }

// Fills the block from the arguments starting at record->first, in the order angle, steering, x
// friction, y friction, bounce. A definition that stops after the angle gets a fixed gear with
// frictions 0.98 and 0.1 and bounce 0.5.
void Gear_OnParse(QTask*, void* data) {
    const MagicObjParseRecord* record = static_cast<const MagicObjParseRecord*>(data);
    GearParameters* block = static_cast<GearParameters*>(record->block);
    const int i = record->first;
    block->maxAngle = Parts_ArgReal(record, i, 90.0f);
    block->steering = uint8_t(Parts_ArgInt(record, i + 1, 0));
    block->xFriction = Parts_ArgReal(record, i + 2, 0.98f);
    block->yFriction = Parts_ArgReal(record, i + 3, 0.1f);
    block->bounce = Parts_ArgReal(record, i + 4, 0.5f);
}

// Builds the same block as Gear_OnParse from named tag items. The defaults are repeated in both
// places and must be changed together, or a gear would behave differently depending on how it was
// defined.
void Gear_OnTagItems(QTask*, void* data) {
    MagicObjConfig* config = static_cast<MagicObjTagItemsMessage*>(data)->config;
    QTask* holder = &config->task;
    auto* block = static_cast<GearParameters*>(Mem_Alloc(4, sizeof(GearParameters)));
    std::memset(block, 0, sizeof(*block));
    block->maxAngle = TagItem_GetReal32(GEAR_MAX_ANGLE, holder, 1, 90.0f);
    block->steering = TagItem_GetBool8(GEAR_STEERING, holder, 1, 0);
    block->xFriction = TagItem_GetReal32(GEAR_X_FRICTION, holder, 1, 0.98f);
    block->yFriction = TagItem_GetReal32(GEAR_Y_FRICTION, holder, 1, 0.1f);
    block->bounce = TagItem_GetReal32(GEAR_BOUNCE, holder, 1, 0.5f);
    // The new block is handed over to the configuration, so it must not be freed or reused here.
    MagicObjConfig_ReplaceBlock(config, block);
}

// --- Wheel ----------------------------------------------------------------------------
Wheel* AsWheel(QTask* task) { return reinterpret_cast<Wheel*>(task); }
bool Wheel_OnCar(const Wheel* wheel) {
    // Car_Type is tested for being defined first, since without a car type there is nothing to
    // compare the owner's type with.
    return wheel->magic.owner != nullptr && TaskType_IsDefined(Car_Type) &&
           TaskType_IsA(wheel->magic.owner->type, Car_Type);
}
// Zero stands for an unknown radius; Wheel_Step checks for it before dividing.
float Wheel_Radius(const Wheel* wheel) {
    const WheelPhysicsBlock* block = Wheel_GetPhysicsBlock(wheel->type);
    return block != nullptr ? block->radius : 0.0f;
}

// How many wheels stand before this one among its carrier's parts.
int32_t Wheel_PartIndex(QTask* task) {
    int32_t index = 0;
    if (task->parent == nullptr) return 0;
    for (QTask* part = Task_GetFirstChild(task->parent); part != nullptr && part != task;
         part = Task_GetNextSibling(part)) {
        // Other parts are skipped: among the children door, wheel, gear, wheel, the last wheel
        // gets index 1.
        if (TaskType_IsA(part->type, Wheel_Type)) index++;
    }
    return index;
}

// Finds the wheel's physics type by name and then its slot on the car. The base handler has to run
// before Wheel_OnCar, which depends on the owner.
void Wheel_OnCreate(QTask* task, void* data) {
    const MagicObjInit* init = static_cast<const MagicObjInit*>(data);
    Parts_MarkMissingModel(init);
    TaskType_CallBaseHandler(Wheel_Type, QTASK_EVENT_CREATE, task, data);
    Wheel* wheel = AsWheel(task);
    wheel->spinRate = wheel->spinAngle = wheel->steeringAngle = 0.0f;
    wheel->slot = -1;
    wheel->warned = 0;
    wheel->type = nullptr;
    // The name in the configuration wins over the definition name when both are there.
    const char* name = init == nullptr                  ? nullptr
                       : init->config != nullptr        ? init->config->name
                                                        : init->definitionName;
    if (name != nullptr && name[0] != '\0') {
        PhysicsObjType* type = PhysicsObjType_Find(name);
        // A type of the right name but without a wheel block is refused, so a non-null type means
        // the radius can be read.
        if (Wheel_GetPhysicsBlock(type) != nullptr) wheel->type = type;
    }
    // Without init data nothing is reported here; the flag stays clear and Wheel_OnRun gives the
    // warning on its first step instead.
    if (init != nullptr && wheel->type == nullptr) {
        // Without its type the wheel has no radius: it stays still rather than turn by a guess.
        PC_Warning("Wheel \"%.16s\": no wheel physics-object type of that name; it does not turn",
                   name != nullptr ? name : "");
        wheel->warned = 1;
    }
    wheel->ownsSlot = 0;
    if (Wheel_OnCar(wheel)) {
        wheel->slot = Car_TakeWheelSlot(wheel->magic.owner);
        // Remembers whether the slot was really taken. An index lent by position must not be given
        // back on deletion, since the car never handed it out.
        wheel->ownsSlot = wheel->slot >= 0;
        // A car whose wheels are all present from its type (or that has no
        // free slot) lends its wheel parts the entries in their order, so
        // that each still stands on its own contact; the count is the car's.
        if (wheel->slot < 0) wheel->slot = Wheel_PartIndex(task);
    }
}

// Gives the slot back before the base handler runs, while the wheel's owner can still be relied
// on.
void Wheel_OnDelete(QTask* task, void* data) {
    Wheel* wheel = AsWheel(task);
    if (Wheel_OnCar(wheel) && wheel->ownsSlot) Car_ReleaseWheelSlot(wheel->magic.owner, wheel->slot);
    wheel->slot = -1;
    TaskType_CallBaseHandler(Wheel_Type, QTASK_EVENT_DELETE, task, data);
}

void Wheel_OnRun(QTask* task, void*) {
    Wheel* wheel = AsWheel(task);
    VehiclePartControls controls{};
    if (!Vehicle_GetPartControls(wheel->magic.owner, &controls)) return;
    if (wheel->type == nullptr) {
        if (!wheel->warned) PC_Warning("Wheel without a wheel physics-object type: it does not turn");
        wheel->warned = 1;
        return;
    }
    CarWheelView view{};
    // The view counts only if the owner is a car and that car knows the slot. Otherwise Wheel_Step
    // gets null and turns the wheel by thrust, as on other vehicles.
    const bool onCar = Wheel_OnCar(wheel) && Car_GetWheelView(wheel->magic.owner, wheel->slot, &view);
    // The cast to Vehicle is allowed because Vehicle_GetPartControls has already returned zero for
    // an owner that is not a vehicle.
    const PhysicsBody* body = &reinterpret_cast<const Vehicle*>(wheel->magic.owner)->physics.body;
    Wheel_Step(wheel, &controls, onCar ? &view : nullptr, body);
    // Children run after the wheel's step, so they see this step's spin and steering angles.
    Task_RunChildren(task);
}

/*
Wheel_OnUpdateAttachment: on a car the wheel sits on its contact point,
raised by its radius and its spring's compression less the car's ride
offset; on any other carrier at its magic point. It spins about its own
x axis and steers about its z axis.
*/
void Wheel_Follow(Wheel* wheel, const void* data) {
    Vec3d position{};
    Matrix33 orientation{};
    if (!Parts_CarrierPose(&wheel->magic, data, &position, &orientation)) return;
    Vec3 local = wheel->magic.rigid.model.relativePosition;
    CarWheelView view{};
    // Asked for again on each placing, because the contact and the suspension change as the car
    // moves. Without a view the magic point chosen above stands.
    if (Wheel_OnCar(wheel) && Car_GetWheelView(wheel->magic.owner, wheel->slot, &view)) {
        local = view.contactPoint;
        // With the contact at z -100, a radius of 40, a suspension offset of 5 and a ride offset
        // of 10, the wheel's centre comes to z -65.
        local.z += Wheel_Radius(wheel) + view.suspensionOffset - view.rideOffset;
    }
    Matrix33 mounted{};
    Matrix_RotateByAngles(wheel->magic.rigid.model.relativeOrientation, &mounted, wheel->spinAngle, 0.0f,
                          wheel->steeringAngle);
    Parts_Place(&wheel->magic, position, orientation, local, mounted);
    // Sent once the wheel is in place, so that objects attached to it are updated from the new
    // pose.
    DynCubeObj_UpdateAttachments(&wheel->magic.rigid.model.base.obj.task, wheel->magic.rigid.model.magicContainer,
                                 UpdateAttachment_Event);
}
// The event's data is not an update message, so it is dropped and the carrier's current pose is
// used.
void Wheel_OnUpdateAttachment(QTask* task, void*) { Wheel_Follow(AsWheel(task), nullptr); }
void Wheel_OnUpdate(QTask* task, void* data) { Wheel_Follow(AsWheel(task), data); }

// The wheel type's block goes with the physics-object types.
void Wheel_OnTypeDelete(QTask*, void* data) {
    PhysicsObjTypeDeleteRecord* record = static_cast<PhysicsObjTypeDeleteRecord*>(data);
    if (record == nullptr || record->type == nullptr) return;
    Mem_Free(record->type->parameters);
    // Cleared so that the type no longer points at freed memory.
    record->type->parameters = nullptr;
}

// --- CarDoor --------------------------------------------------------------------------
CarDoor* AsDoor(QTask* task) { return reinterpret_cast<CarDoor*>(task); }
// Null for a door without parameters; CarDoor_Step then leaves it at angle zero, and it is drawn
// closed.
const CarDoorParameters* CarDoor_Block(const CarDoor* door) {
    return static_cast<const CarDoorParameters*>(door->magic.parameters);
}

// A new door starts shut, with the flag and the angle in agreement, so it does not move until
// CarDoor_SetOpen asks for it.
void CarDoor_OnCreate(QTask* task, void* data) {
    Parts_MarkMissingModel(static_cast<const MagicObjInit*>(data));
    TaskType_CallBaseHandler(CarDoor_Type, QTASK_EVENT_CREATE, task, data);
    CarDoor* door = AsDoor(task);
    door->open = 0;
    door->angle = 0.0f;
}

void CarDoor_OnRun(QTask* task, void*) { CarDoor_Step(AsDoor(task)); }

void CarDoor_OnUpdate(QTask* task, void* data) {
    CarDoor* door = AsDoor(task);
    Vec3d position{};
    Matrix33 orientation{};
    if (!Parts_CarrierPose(&door->magic, data, &position, &orientation)) return;
    const CarDoorParameters* block = CarDoor_Block(door);
    Matrix33 joint{};
    // The angle is already in radians and goes straight to the rotation. Without a block the x
    // axis is chosen, which makes no difference at the closed angle.
    switch (block != nullptr ? block->axis : CARDOOR_AXIS_X) {
        case CARDOOR_AXIS_Y: Matrix_SetRotationY(&joint, door->angle); break;
        case CARDOOR_AXIS_Z: Matrix_SetRotationZ(&joint, door->angle); break;
        default: Matrix_SetRotationX(&joint, door->angle); break;
    }
    Parts_Place(&door->magic, position, orientation, door->magic.rigid.model.relativePosition,
                Parts_Mounted(&door->magic, joint));
    MagicObj_PassOnUpdate(&door->magic.rigid.model);
}

// A shot at a door is a shot at its car.
void CarDoor_OnWeaponHit(QTask* task, void* data) {
    QTask* owner = AsDoor(task)->magic.owner;
    // The hit's data goes on unchanged to the owner, and the door keeps no damage of its own.
    if (owner != nullptr) Task_SendEvent(owner, ObjMsg_GetWeaponHitEvent(), data);
}

void CarDoor_OnSize(QTask*, void* data) { *static_cast<int32_t*>(data) = int32_t(sizeof(CarDoorParameters)); }

// An axis other than the three reads as x (the door turns about its x axis then).
int32_t CarDoor_Axis(int32_t axis) { return axis >= CARDOOR_AXIS_X && axis <= CARDOOR_AXIS_Z ? axis : CARDOOR_AXIS_X; }

// Converts to radians and steps on reading, so CarDoor_Step needs no arithmetic of units. The
// default 30 degrees a second becomes about 0.01745 radians, one degree, per step, and -118
// degrees becomes about -2.06 radians: 118 steps, or nearly four seconds, to open.
void CarDoor_OnParse(QTask*, void* data) {
    const MagicObjParseRecord* record = static_cast<const MagicObjParseRecord*>(data);
    CarDoorParameters* block = static_cast<CarDoorParameters*>(record->block);
    const int i = record->first;
    block->axis = CarDoor_Axis(Parts_ArgInt(record, i, CARDOOR_AXIS_X));
    block->speed = Parts_ArgReal(record, i + 1, 30.0f) * PARTS_DEG_TO_RAD / PARTS_STEPS_PER_SECOND;
    block->maxAngle = Parts_ArgReal(record, i + 2, -118.0f) * PARTS_DEG_TO_RAD;
}

// Takes the same units and defaults as CarDoor_OnParse. All three fields are assigned before the
// block is handed to the configuration.
void CarDoor_OnTagItems(QTask*, void* data) {
    MagicObjConfig* config = static_cast<MagicObjTagItemsMessage*>(data)->config;
    QTask* holder = &config->task;
    auto* block = static_cast<CarDoorParameters*>(Mem_Alloc(4, sizeof(CarDoorParameters)));
    block->axis = CarDoor_Axis(TagItem_GetInt32(CARDOOR_AXIS, holder, 1, CARDOOR_AXIS_X));
    block->speed = TagItem_GetReal32(CARDOOR_SPEED, holder, 1, 30.0f) * PARTS_DEG_TO_RAD / PARTS_STEPS_PER_SECOND;
    block->maxAngle = TagItem_GetReal32(CARDOOR_MAX_ANGLE, holder, 1, -118.0f) * PARTS_DEG_TO_RAD;
    MagicObjConfig_ReplaceBlock(config, block);
}

// --- HitZone --------------------------------------------------------------------------
// Inert: not filed, not drawn, never hit and never colliding.
void HitZone_OnCreate(QTask* task, void* data) {
    HitZone* zone = reinterpret_cast<HitZone*>(task);
    ModelObj_Reset(&zone->magic.rigid.model, nullptr);
    zone->magic.rigid.model.attach = AttachAnswer{};
    const MagicObjInit* init = static_cast<const MagicObjInit*>(data);
    zone->magic.owner = init != nullptr ? init->creator : nullptr;
    // The block is borrowed from the configuration, not copied, so the zone sees that block and
    // must not free it.
    zone->magic.parameters = init != nullptr && init->config != nullptr ? init->config->parameters : nullptr;
    zone->magic.keyframes = nullptr;
}

void HitZone_OnCollision(QTask*, void* data) {
    // Answers that nothing collides; a null query is ignored.
    if (CollisionQuery* query = static_cast<CollisionQuery*>(data)) query->collides = 0;
}

// Answers a trace with a complete miss: fraction and zone are cleared as well as the hit flag, so
// the asker finds no leftovers from an earlier query.
void HitZone_OnTrace(QTask*, void* data) {
    if (HitZoneTraceQuery* query = static_cast<HitZoneTraceQuery*>(data)) {
        query->hit = 0;
        query->fraction = 0.0f;
        query->zone = nullptr;
    }
}

void HitZone_OnSize(QTask*, void* data) { *static_cast<int32_t*>(data) = int32_t(sizeof(HitZoneParameters)); }

// Reads the maximum damage first and the smoke level second, with 5 and 0 as defaults.
// HitZone_OnTagItems repeats these defaults.
void HitZone_OnParse(QTask*, void* data) {
    const MagicObjParseRecord* record = static_cast<const MagicObjParseRecord*>(data);
    HitZoneParameters* block = static_cast<HitZoneParameters*>(record->block);
    block->maxDamage = Parts_ArgReal(record, record->first, 5.0f);
    block->smokeDamageLevel = Parts_ArgReal(record, record->first + 1, 0.0f);
}

void HitZone_OnTagItems(QTask*, void* data) {
    MagicObjConfig* config = static_cast<MagicObjTagItemsMessage*>(data)->config;
    QTask* holder = &config->task;
    auto* block = static_cast<HitZoneParameters*>(Mem_Alloc(4, sizeof(HitZoneParameters)));
    block->maxDamage = TagItem_GetReal32(HITZONE_MAX_DAMAGE, holder, 1, 5.0f);
    block->smokeDamageLevel = TagItem_GetReal32(HITZONE_SMOKE, holder, 1, 0.0f);
    MagicObjConfig_ReplaceBlock(config, block);
}

// --- Registration ---------------------------------------------------------------------
// The type under MagicObj, its reader handlers, TASKTYPE_ constant and configuration choice.
uint16_t Parts_CreateType(const char* name, int32_t size, const char* constant, QTaskHandler sizeHandler,
                          QTaskHandler parseHandler, QTaskHandler tagItemsHandler) {
    // MagicObj_Type and the event variables are read at this moment, so they must have their
    // values before a part type is registered.
    const uint16_t type = TaskType_Create(0, size, name, MagicObj_Type);
    Parts_SetHandler(type, GetMagicObjParameterSize_Event, sizeHandler);
    Parts_SetHandler(type, GetParseMagicObjParameters_Event, parseHandler);
    Parts_SetHandler(type, MagicObjUpdateTagItems_Event, tagItemsHandler);
    Script_RegisterIntConstant(constant, type);
    MagicObjConfig_AddTaskTypeChoice(constant);
    return type;
}

// Takes the address of the type variable, as it is cleared along with the type. The test comes
// first because the script constant exists only for a registered type.
void Parts_DeleteType(uint16_t* type, const char* constant) {
    if (*type != QTASK_TYPE_UNDEFINED) Script_RemoveSymbol(constant);
    TaskType_DeleteAndClear(type);
}

}  // namespace

// --- Steps ----------------------------------------------------------------------------

int8_t Gear_Step(Gear* gear, const VehiclePartControls* controls) {
    const float maxAngle = Gear_MaxAngle(gear);
    // The gear comes down only when it is wanted down and the hatch state is 1. In any other hatch
    // state it heads for its maximum angle, even with the gear-down flag set.
    const float target = controls->gearDown && controls->hatchState == 1 ? 0.0f : maxAngle;
    // Closes a fixed share of the remaining gap on each step, so the motion is quick at first and
    // slows towards the end.
    if (gear->angle != target) gear->angle = GEAR_FOLLOW * target + (1.0f - GEAR_FOLLOW) * gear->angle;
    // Easing alone would only creep nearer to the target; the snap ends the motion on the exact
    // value.
    if (std::fabs(gear->angle - target) < GEAR_SNAP) gear->angle = target;
    // Tested before the retracted state, so a gear whose maximum angle is zero reports 1, fully
    // down, at all times.
    if (std::fabs(gear->angle) < GEAR_STATE_TOLERANCE) return 1;
    // Measured by size, so that a gear retracting to a negative angle reports it too.
    if (std::fabs(std::fabs(maxAngle) - std::fabs(gear->angle)) < GEAR_STATE_TOLERANCE) return 0;
    // Neither end has been reached: the gear is still travelling.
    return -1;
}

// Slows the wheels of one side in a turn and leaves the other side at full speed. For side 1 a
// steering value of 0.25 gives 0.5 and 0.5 gives 0; beyond that the factor turns negative. Side 0
// mirrors this for negative values, and within 0.01 of the centre both sides get 1.
float Wheel_DifferentialFactor(int32_t side, float s) {
    if (side == 1 && s > 0.01f) return (0.5f - s) * 2.0f;
    if (side == 0 && s < -0.01f) return (s + 0.5f) * 2.0f;
    return 1.0f;
}

/*
Wheel_Step: on a car the wheel rolls at the speed of the body at its
contact while that touches the ground (standing below 40.96 units per
step); in the air a driven wheel turns at its share of the drive and a
free wheel runs down. On any other vehicle it turns by the thrust. The
brake stops it.
*/
void Wheel_Step(Wheel* wheel, const VehiclePartControls* controls, const CarWheelView* view, const PhysicsBody* body) {
    if (view != nullptr) {
        float speed = 0.0f;
        if (view->touching) {
            if (body != nullptr) {
                // The speed is taken at the contact point, not at the body's centre, so wheels on
                // the outside of a turning car roll faster than those on the inside.
                const Vec3 v = PhysicsMotion_PointVelocity(body, &view->contactPoint);
                speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            }
            // Small remaining movements of a parked car would otherwise keep its wheels turning
            // slowly.
            if (speed < WHEEL_STANDING_SPEED) speed = 0.0f;
        } else if (view->driven && view->drivenCount > 0) {
            speed = controls->realThrust * PHYSICSOBJ_GRAVITY * view->driveFactor / float(view->drivenCount) *
                    WHEEL_AIR_DRIVE_SHARE;
        }
        if (view->differential) speed *= Wheel_DifferentialFactor(view->side, controls->yaw);
        const float radius = Wheel_Radius(wheel);
        // Distance per step over radius gives radians per step: 30 units at a radius of 15 is 2. A
        // radius of zero gives no roll instead of a division by zero.
        const float rolled = radius > 0.0f ? speed / radius : 0.0f;
        // Blends the new rate with the previous one, so the spin does not jump when the wheel
        // lands or leaves the ground.
        wheel->spinRate = (1.0f - WHEEL_SPIN_KEEP) * rolled + WHEEL_SPIN_KEEP * wheel->spinRate;
        // The range is in degrees and the sign is reversed for the rotation about z: a range of 30
        // with yaw 0.5 gives -15 degrees, about -0.262 radians. Wheels that do not steer keep the
        // angle they had.
        if (view->steering) wheel->steeringAngle = -(view->steeringRange * controls->yaw * PARTS_DEG_TO_RAD);
    } else {
        // Off a car there is no contact or radius to work from, so the thrust itself serves as the
        // angle per step.
        wheel->spinRate = controls->realThrust;
    }
    // Comes after both branches so that it overrides them. It also clears the rate that the
    // smoothing keeps, so after braking the spin builds up again from zero.
    if (controls->brake) wheel->spinRate = 0.0f;
    wheel->spinAngle -= wheel->spinRate;
}

// The direction comes from comparing angle and target, so the speed is a plain size and the
// maximum angle may have either sign. Opening to -2.06 counts down from 0, and closing counts back
// up.
void CarDoor_Step(CarDoor* door) {
    const CarDoorParameters* block = CarDoor_Block(door);
    if (block == nullptr) return;
    const float target = door->open ? block->maxAngle : 0.0f;
    if (door->angle < target) {
        door->angle += block->speed;
        // Stops exactly at the target; without this the door would overshoot and swing back and
        // forth around it.
        if (door->angle > target) door->angle = target;
    } else if (door->angle > target) {
        door->angle -= block->speed;
        if (door->angle < target) door->angle = target;
    }
}

// Returns null for a null task, a task that is not a vehicle, a vehicle without a part container
// or an unregistered door type, so callers need to test just the result.
CarDoor* CarDoor_FindFirst(QTask* vehicle) {
    if (vehicle == nullptr || !Vehicle_IsVehicle(vehicle)) return nullptr;
    QTask* parts = Vehicle_GetPartContainer(reinterpret_cast<Vehicle*>(vehicle));
    if (parts == nullptr || !TaskType_IsDefined(CarDoor_Type)) return nullptr;
    QTask* door = Task_FindChild(parts, CarDoor_Type);
    return door != nullptr ? AsDoor(door) : nullptr;
}

void CarDoor_SetOpen(QTask* vehicle, int32_t value) {
    // Sets the wish alone; the door then swings over the following steps. It reaches the first
    // door found, and a vehicle without one is left as it is.
    if (CarDoor* door = CarDoor_FindFirst(vehicle)) door->open = uint8_t(value);
}

// Gathers what the parts need from the vehicle. The output is reset before the owner is checked,
// so after a return of 0 it holds default values and not stale ones.
int Vehicle_GetPartControls(QTask* vehicle, VehiclePartControls* out) {
    *out = VehiclePartControls{};
    if (vehicle == nullptr || !Vehicle_IsVehicle(vehicle)) return 0;
    const Vehicle* v = reinterpret_cast<const Vehicle*>(vehicle);
    out->realThrust = v->vRealThrust;
    out->yaw = v->controls[2];
    out->brake = v->brake;
    Plane_GetGearFlags(vehicle, &out->gearDown, &out->hatchState);
    return 1;
}

// --- Registration ---------------------------------------------------------------------

void Gear_Register() {
    // The type must be created first, as the handlers below are attached to its number.
    Gear_Type = Parts_CreateType("Gear", int32_t(sizeof(Gear)), "TASKTYPE_GEAR", Gear_OnSize, Gear_OnParse,
                                 Gear_OnTagItems);
    TaskType_SetHandler(Gear_Type, QTASK_EVENT_CREATE, Gear_OnCreate);
    TaskType_SetHandler(Gear_Type, QTASK_EVENT_RUN, Gear_OnRun);
    Parts_SetHandler(Gear_Type, UpdateMagicObj_Event, Gear_OnUpdate);
}

void Wheel_Register() {
    // No parameter handlers are given, because a wheel takes its values from its physics-object
    // type and not from a block of its own.
    Wheel_Type = Parts_CreateType("Wheel", int32_t(sizeof(Wheel)), "TASKTYPE_WHEEL", nullptr, nullptr, nullptr);
    const uint16_t t = Wheel_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Wheel_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, Wheel_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Wheel_OnDelete);
    TaskType_SetHandler(t, QTASK_EVENT_TRACELINES, nullptr);
    TaskType_SetHandler(t, QTASK_EVENT_GETNEXTZ, nullptr);
    Parts_SetHandler(t, UpdateMagicObj_Event, Wheel_OnUpdate);
    Parts_SetHandler(t, UpdateAttachment_Event, Wheel_OnUpdateAttachment);
    // Hits on a wheel end here with no effect, unlike those on a door, which go on to the car.
    Parts_SetHandler(t, ObjMsg_GetWeaponHitEvent(), QTask_Nothing);
    Parts_SetHandler(t, ObjMsg_GetExplosionHitEvent(), QTask_Nothing);
    Parts_SetHandler(t, AIDetection_LineOfSight_Event, Parts_BlockSight);
    Parts_SetHandler(t, PhysicsObjTypeDelete_Event, Wheel_OnTypeDelete);
}

void CarDoor_Register() {
    CarDoor_Type = Parts_CreateType("CarDoor", int32_t(sizeof(CarDoor)), "TASKTYPE_CARDOOR", CarDoor_OnSize,
                                    CarDoor_OnParse, CarDoor_OnTagItems);
    const uint16_t t = CarDoor_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, CarDoor_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, CarDoor_OnRun);
    Parts_SetHandler(t, UpdateMagicObj_Event, CarDoor_OnUpdate);
    Parts_SetHandler(t, ObjMsg_GetWeaponHitEvent(), CarDoor_OnWeaponHit);
    Parts_SetHandler(t, AIDetection_LineOfSight_Event, Parts_BlockSight);
    const char* const axes[] = {"CARDOOR_AXIS_X", "CARDOOR_AXIS_Y", "CARDOOR_AXIS_Z"};
    // The loop index becomes the script value, so the names must stay in the order of the axis
    // numbers that CarDoor_Axis accepts.
    for (int32_t axis = 0; axis < 3; axis++) Script_RegisterIntConstant(axes[axis], axis);
    if (!carDoorAxisChoicesReady) {
        Enumeration_Init(&carDoorAxisChoices, EnumParam_AllScriptConstants);
        for (const char* axis : axes) Enumeration_AddPattern(&carDoorAxisChoices, axis);
        carDoorAxisChoicesReady = true;
    }
    // The axis with its three choices, as the editor offers it.
    CarDoor_ParamList = ParamList_Create(1);
    // Tied to the structure by the field's offset, and given the address of the choices, which
    // must therefore outlive the list.
    ParamList_Add(CarDoor_ParamList, CARDOOR_AXIS, EnumParam_GetInt32Type(), int(offsetof(CarDoorParameters, axis)), 7,
                  &carDoorAxisChoices);
}

void HitZone_Register() {
    HitZone_Type = Parts_CreateType("HitZone", int32_t(sizeof(HitZone)), "TASKTYPE_HITZONE", HitZone_OnSize,
                                    HitZone_OnParse, HitZone_OnTagItems);
    const uint16_t t = HitZone_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, HitZone_OnCreate);
    // The empty delete handler matches HitZone_OnCreate: the base create was not run, so the base
    // delete is not run either.
    for (uint16_t event : {uint16_t(QTASK_EVENT_RUN), uint16_t(QTASK_EVENT_DELETE), UpdateMagicObj_Event}) {
        Parts_SetHandler(t, event, QTask_Nothing);
    }
    for (uint16_t event : {uint16_t(QTASK_EVENT_ENTER), uint16_t(QTASK_EVENT_TRACELINES), GetClosestVertex_Event,
                           DynCubeObjRegister_Event, DynCubeObjRemove_Event, MagicObjEnter_Event,
                           ObjMsg_GetWeaponHitEvent(), ObjMsg_GetExplosionHitEvent()}) {
        Parts_SetHandler(t, event, nullptr);
    }
    // Collision and trace queries get handlers of their own because they expect an answer written
    // into their data.
    TaskType_SetHandler(t, QTASK_EVENT_COLLISIONEVAL, HitZone_OnCollision);
    Parts_SetHandler(t, Vehicle_GetTraceHitZoneEvent(), HitZone_OnTrace);
}

void Gear_DeleteType() { Parts_DeleteType(&Gear_Type, "TASKTYPE_GEAR"); }
void Wheel_DeleteType() { Parts_DeleteType(&Wheel_Type, "TASKTYPE_WHEEL"); }
void HitZone_DeleteType() { Parts_DeleteType(&HitZone_Type, "TASKTYPE_HITZONE"); }

void CarDoor_DeleteTypeAndParamList() {
    // The list goes before the choices, since it was given their address.
    ParamList_Free(CarDoor_ParamList);
    CarDoor_ParamList = nullptr;
    if (carDoorAxisChoicesReady) {
        Enumeration_Free(&carDoorAxisChoices);
        carDoorAxisChoicesReady = false;
    }
    // The type number shows whether the axis constants were registered, so this must come before
    // Parts_DeleteType clears it.
    if (CarDoor_Type != QTASK_TYPE_UNDEFINED) {
        for (const char* axis : {"CARDOOR_AXIS_X", "CARDOOR_AXIS_Y", "CARDOOR_AXIS_Z"}) Script_RemoveSymbol(axis);
    }
    Parts_DeleteType(&CarDoor_Type, "TASKTYPE_CARDOOR");
}

// --- Shared by the other part modules -------------------------------------------------

void VehiclePart_Place(MagicObj* part, const Vec3d& position, const Matrix33& orientation, const Vec3& local,
                       const Matrix33& mounted) {
    // The helpers above have internal linkage, so other part modules reach them through these
    // forwarders. A change to a helper's behaviour therefore affects their parts as well.
    Parts_Place(part, position, orientation, local, mounted);
}
Matrix33 VehiclePart_Mounted(const MagicObj* part, const Matrix33& joint) { return Parts_Mounted(part, joint); }
void VehiclePart_MarkMissingModel(const MagicObjInit* init) { Parts_MarkMissingModel(init); }
bool VehiclePart_CarrierPose(const MagicObj* part, const void* data, Vec3d* position, Matrix33* orientation) {
    // The same rule holds for outside callers: on false the position and orientation have not been
    // written.
    return Parts_CarrierPose(part, data, position, orientation);
}
float VehiclePart_ArgReal(const MagicObjParseRecord* record, int i, float fallback) {
    return Parts_ArgReal(record, i, fallback);
}
int32_t VehiclePart_ArgInt(const MagicObjParseRecord* record, int i, int32_t fallback) {
    return Parts_ArgInt(record, i, fallback);
}
uint16_t VehiclePart_CreateType(const char* name, int32_t size, const char* constant, QTaskHandler sizeHandler,
                                QTaskHandler parseHandler, QTaskHandler tagItemsHandler) {
    return Parts_CreateType(name, size, constant, sizeHandler, parseHandler, tagItemsHandler);
}
// Needs the address of the module's own type variable, not a copy, so that the variable itself is
// cleared.
void VehiclePart_DeleteType(uint16_t* type, const char* constant) { Parts_DeleteType(type, constant); }
void VehiclePart_SetHandler(uint16_t type, uint16_t event, QTaskHandler handler) {
    Parts_SetHandler(type, event, handler);
}
