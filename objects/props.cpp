// Props carried as magic objects (see props.h).
#include "objects/props.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "vehicles/plane.h"
#include "vehicles/train.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicleparts.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/magicobjconfig.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"
#include "world/tagitem.h"
#include "world/worldquery.h"
#include "ai/aidetection.h"

// Defines five kinds of carried part: a turning dish, a swinging hatch, a zone that tests humans
// while it moves, a part that blows up once hurt enough, and a loose physics body. Each register
// function creates a task type and hangs handlers on it, and from then on control arrives through
// events. Settings come from the arguments of a script definition or from tag items and end in a
// parameter block; the dish, hatch and exploding part keep a pointer to it from their create
// handler. Damage and hits are only noted when they arrive, and the run handlers act on them at
// the next step.
uint16_t RadarDish_Type = QTASK_TYPE_UNDEFINED;
uint16_t Hatch_Type = QTASK_TYPE_UNDEFINED;
uint16_t DeathZone_Type = QTASK_TYPE_UNDEFINED;
// Created by DeathZone_Register and sent to humans by DeathZone_Ask, so registration has to come
// before any zone runs.
uint16_t DeathZoneHitTestEvent_Event = QTASK_EVENT_UNDEFINED;
uint16_t ExplodeMagicObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t GenericPhysicsMagicObj_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr float PROPS_DEG_TO_RAD = 0.017453292f;
// Speeds in the parameter blocks are per second while run handlers work per step, so a speed of 90
// degrees a second becomes 90 / 30 = 3 degrees a step.
constexpr float PROPS_STEPS_PER_SECOND = 30.0f;
// Turns the metres of a parameter block into world units: a radius of 5 becomes 20480.
constexpr float PROPS_UNITS_PER_METRE = 4096.0f;
constexpr float PROPS_PHYSICS_DAMPING_LINEAR = 0.96f;
constexpr float PROPS_PHYSICS_DAMPING_ANGULAR = 0.92f;
constexpr int PROPS_EXPLOSION_TARGETS = 0;   // the registry blasts look through
constexpr const char* PROPS_DEBRIS_MODEL = "1009_01_1";

// These strings are lookup keys as well as labels: the tag item readers find a setting by its
// exact spelling, so it has to match the stored items.
const char* const HATCH_MAX_ANGLE = "HATCH - Max angle";
const char* const EXPLODE_DAMAGED_MODEL = "EXPLODEMAGICOBJ - Damaged model";
const char* const EXPLODE_SOUND = "EXPLODEMAGICOBJ - Sound";
const char* const EXPLODE_MAX_DAMAGE = "EXPLODEMAGICOBJ - Max damage before destruction";
const char* const EXPLODE_RADIUS = "EXPLODEMAGICOBJ - Explosion radius";
const char* const EXPLODE_FALLOFF = "EXPLODEMAGICOBJ - Explosion falloff radius";
const char* const EXPLODE_DAMAGE = "EXPLODEMAGICOBJ - Explosion damage";
const char* const EXPLODE_DELAY = "EXPLODEMAGICOBJ - Delay";
const char* const EXPLODE_FRAGMENTS = "EXPLODEMAGICOBJ - Fragments";
const char* const EXPLODE_FIREBALLS = "EXPLODEMAGICOBJ - Fireballs";

void Props_SetHandler(uint16_t type, uint16_t event, QTaskHandler handler) {
    // An id at or above QTASK_MAX_EVENTS is skipped without a message. The id is passed by value
    // at registration, so an event created later is not picked up; create the events before
    // registering the types.
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, event, handler);
}

// A definition's argument i, or the default when the call gave fewer.
float Props_ArgReal(const MagicObjParseRecord* record, int i, float fallback) {
    // The index counts from the call's first argument, so the parse handlers add record->first to
    // it.
    return i < Script_GetArgCount(record->args) ? float(Script_GetRealArg(i, record->args)) : fallback;
}
int32_t Props_ArgInt(const MagicObjParseRecord* record, int i, int32_t fallback) {
    return i < Script_GetArgCount(record->args) ? Script_GetIntArg(i, record->args) : fallback;
}
// A text argument cut to the field (always ended).
void Props_ArgText(const MagicObjParseRecord* record, int i, char* out, size_t size, const char* fallback) {
    if (i >= Script_GetArgCount(record->args)) {
        std::snprintf(out, size, "%s", fallback);
        return;
    }
    // The text goes through a roomy buffer first, and snprintf then cuts it to the field and ends
    // it. A null result leaves an empty field, not the fallback, which is only for an argument
    // that was not given.
    char buffer[256] = {};
    const char* text = Script_GetStringArg(i, record->args, buffer, int(sizeof(buffer)));
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}
// A real tag item clamped to its declared range (a hand-edited file may hold anything).
float Props_TagReal(const char* name, QTask* holder, float fallback, float low, float high) {
    const float v = TagItem_GetReal32(name, holder, 1, fallback);
    // The finite test has to come before the clamp, because std::clamp hands a NaN straight
    // through. With the range 0 to 1000 a stored 2000 becomes 1000, while NaN or infinity gives
    // the fallback, which is not clamped itself.
    return std::isfinite(v) ? std::clamp(v, low, high) : fallback;
}
int32_t Props_TagInt(const char* name, QTask* holder, int32_t fallback, int32_t low, int32_t high) {
    return std::clamp(TagItem_GetInt32(name, holder, 1, fallback), low, high);
}

QTask* Props_Task(MagicObj* m) { return &m->rigid.model.base.obj.task; }

float Props_Radius(const ModelObj& m) {
    // The largest axis scale is used so that the sphere still covers a model stretched along one
    // axis: scale (1, 2, 1) with a radius of 300 gives 600. Without a model the bare scale is
    // returned.
    const float scale = std::fmax(m.scale.x, std::fmax(m.scale.y, m.scale.z));
    return m.model != nullptr ? scale * VirModel_GetRadius(m.model) : scale;
}

uintptr_t Props_FloatBits(float v) {
    // Copies the bit pattern instead of converting the number, so 1.0f is stored as 0x3F800000 and
    // not as 1. A reader of the slot has to copy the bits back into a float the same way.
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

// --- RadarDish ----------------------------------------------------------------------
RadarDish* AsDish(QTask* task) { return reinterpret_cast<RadarDish*>(task); }

void RadarDish_OnCreate(QTask* task, void* data) {
    // The base handler runs first because the lines below read the parameters pointer and the
    // orientation from the base part. The dish starts at its full speed, with no spin-up; without
    // a block it stands still.
    TaskType_CallBaseHandler(RadarDish_Type, QTASK_EVENT_CREATE, task, data);
    RadarDish* dish = AsDish(task);
    dish->block = static_cast<const RadarDishParameters*>(dish->magic.parameters);
    dish->targetSpeed = dish->block != nullptr ? dish->block->speed : 0.0f;
    dish->speed = dish->targetSpeed;
    dish->angle = 0.0f;
    // Kept as the fixed pose from which each turn is computed; RadarDish_OnUpdateInternalData also
    // puts it back.
    dish->rest = dish->magic.rigid.model.orientation;
    // Slot 0 stays 1, and slot 1 holds the float bits of the speed ratio, rewritten each step. The
    // array is a separate allocation owned by the dish, and the sound is given its address, so it
    // must live as long as the sound may ask.
    dish->soundChannels = static_cast<uintptr_t*>(Mem_Alloc(4, 2 * sizeof(uintptr_t)));
    dish->soundChannels[0] = 1;
    dish->soundChannels[1] = 0;
    dish->sound = nullptr;
    if (dish->block != nullptr && dish->block->sound[0] != '\0') {
        if (QTask* sound = SoundDef_CreateInstance(dish->block->sound, task)) dish->sound = Task_NewRef(sound);
    }
}

// The new speed: towards the target by `step`, never beyond it.
float RadarDish_Approach(float speed, float target, float step) {
    // The min and max stop the last step from overshooting: from 10 towards 0 by 3 the speed goes
    // 7, 4, 1, 0. The step must not be negative, and a step of 0 leaves the speed as it is.
    if (speed < target) return std::fmin(speed + step, target);
    if (speed > target) return std::fmax(speed - step, target);
    return speed;
}

void RadarDish_OnRun(QTask* task, void*) {
    // Children run before the block is tested, so they keep going on a dish that has no
    // parameters.
    Task_RunChildren(task);
    RadarDish* dish = AsDish(task);
    if (dish->block == nullptr) return;
    // The acceleration is per second squared, so it is divided once here for the change of speed,
    // and the speed is divided again below for the change of angle: 60 gives 2 degrees a second
    // more per step.
    dish->speed = RadarDish_Approach(dish->speed, dish->targetSpeed, dish->block->acceleration / PROPS_STEPS_PER_SECOND);
    dish->angle += dish->speed / PROPS_STEPS_PER_SECOND;
    // A non-finite angle would never come down; start again from 0.
    if (!std::isfinite(dish->angle)) dish->angle = 0.0f;
    // Bringing the angle down keeps the float fine enough for small steps; fmod also copes with
    // several turns at once, so 725 becomes 5.
    if (dish->angle >= 360.0f) dish->angle = std::fmod(dish->angle, 360.0f);
    Matrix33 turn{};
    Matrix_SetRotationZ(&turn, dish->angle * PROPS_DEG_TO_RAD);
    ModelObj& m = dish->magic.rigid.model;
    // The counter is saved across the multiply and put back one higher, so it grows by exactly one
    // a step whatever the multiply leaves there.
    const int32_t counter = m.orientation.counter;
    // Always starts from the rest pose and the total angle, not from the last orientation, so
    // rounding errors do not build up in the matrix.
    Matrix_Multiply(dish->rest, turn, &m.orientation);
    m.orientation.counter = counter + 1;
    // The share of full speed, for the sound: 45 of 90 gives 0.5. The test avoids a division by
    // zero for a dish whose set speed is 0.
    const float ratio = dish->block->speed != 0.0f ? dish->speed / dish->block->speed : 0.0f;
    dish->soundChannels[1] = Props_FloatBits(std::clamp(ratio, 0.0f, 1.0f));
}

// Only the target changes; RadarDish_OnRun then brings the speed down by the block's acceleration.
// No handler here raises the target again, so one hit of any strength stops the dish for good.
void RadarDish_OnWeaponHit(QTask* task, void*) { AsDish(task)->targetSpeed = 0.0f; }

void RadarDish_OnUpdateInternalData(QTask* task, void* data) {
    RadarDish* dish = AsDish(task);
    // Only the orientation goes back to rest. The angle is kept, so the next run step turns the
    // dish to where it would have been.
    dish->magic.rigid.model.orientation = dish->rest;
    // A null pointer or a zero passes the event on to the children; a non-zero number keeps it to
    // the dish alone.
    if (data == nullptr || *static_cast<const int32_t*>(data) == 0) {
        for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
            Task_SendEvent(child, Param_GetUpdateInternalDataEvent(), data);
        }
    }
}

void RadarDish_OnSoundParameters(QTask* task, void* data) {
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (answer == nullptr) return;
    RadarDish* dish = AsDish(task);
    ModelObj& m = dish->magic.rigid.model;
    // The answer gets addresses inside the dish, not copies, so the asker sees later movement and
    // speed without asking again. They hold only while the dish exists.
    answer->position = &m.base.obj.position;
    answer->orientation = m.orientation.m;
    answer->channels = dish->soundChannels;
}

void RadarDish_OnDelete(QTask* task, void* data) {
    RadarDish* dish = AsDish(task);
    // The sound is released before the channels are freed, because it was given their address. The
    // base delete comes last, since the lines above still use the dish's own fields.
    if (dish->sound != nullptr) Task_ReleaseRef(dish->sound);
    dish->sound = nullptr;
    Mem_Free(dish->soundChannels);
    dish->soundChannels = nullptr;
    TaskType_CallBaseHandler(RadarDish_Type, QTASK_EVENT_DELETE, task, data);
}

// Has to name the same struct that RadarDish_OnParse writes, as the two handlers describe one
// block.
void RadarDish_OnSize(QTask*, void* data) { *static_cast<int32_t*>(data) = int32_t(sizeof(RadarDishParameters)); }

void RadarDish_OnParse(QTask*, void* data) {
    const MagicObjParseRecord* record = static_cast<const MagicObjParseRecord*>(data);
    RadarDishParameters* block = static_cast<RadarDishParameters*>(record->block);
    // The arguments are positional from record->first: sound, speed, acceleration. A missing speed
    // or acceleration becomes 0.
    const int i = record->first;
    Props_ArgText(record, i, block->sound, sizeof(block->sound), "");
    block->speed = Props_ArgReal(record, i + 1, 0.0f);
    // A negative acceleration would run away from the target.
    block->acceleration = std::fabs(Props_ArgReal(record, i + 2, 0.0f));
}

// --- Hatch --------------------------------------------------------------------------
Hatch* AsHatch(QTask* task) { return reinterpret_cast<Hatch*>(task); }
float Hatch_MaxAngle(const Hatch* hatch) {
    // The block holds degrees and the angle is in radians, so 90 becomes about 1.571. Without a
    // block the limit is 0 and the hatch has nowhere to swing.
    return hatch->block != nullptr ? hatch->block->maxAngle * PROPS_DEG_TO_RAD : 0.0f;
}

void Hatch_Orient(Hatch* hatch, const Matrix33& owner) {
    // Builds owner times mount times joint: the hatch first turns about its own X axis, then takes
    // its place on the carrier, then follows the carrier. Another order would swing it about the
    // wrong axis.
    Matrix33 joint{};
    Matrix_SetRotationX(&joint, hatch->angle);
    ModelObj& m = hatch->magic.rigid.model;
    Matrix33 mounted{};
    Matrix_Multiply(m.relativeOrientation, joint, &mounted);
    Matrix_Multiply(owner, mounted, &m.orientation);
    // Set from the two source counters, whatever the multiplies wrote: an owner at 5 and a mount
    // at 1 give 8, so a change in either shows in the result.
    m.orientation.counter = owner.counter + m.relativeOrientation.counter + 2;
}

void Hatch_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Hatch_Type, QTASK_EVENT_CREATE, task, data);
    Hatch* hatch = AsHatch(task);
    hatch->block = static_cast<const HatchParameters*>(hatch->magic.parameters);
    // Both flags start at 0 and the call's result is not tested, so with an owner that leaves them
    // alone the hatch begins at its full angle.
    uint8_t gearDown = 0;
    int8_t gearState = 0;
    Plane_GetHatchFlags(hatch->magic.owner, &gearDown, &gearState);
    // Starts at the end position that fits the gear, so a new hatch does not swing through its
    // whole range.
    hatch->angle = gearDown ? 0.0f : Hatch_MaxAngle(hatch);
    Vec3d position{};
    Matrix33 orientation{};
    // Only the orientation is set here, and only if the carrier has a pose; the position is left
    // to Hatch_OnUpdate.
    if (VehiclePart_CarrierPose(&hatch->magic, nullptr, &position, &orientation)) Hatch_Orient(hatch, orientation);
}

void Hatch_OnRun(QTask* task, void*) {
    Hatch* hatch = AsHatch(task);
    uint8_t gearDown = 0;
    int8_t gearState = 0;
    // An owner without hatch flags leaves the angle as it is, and no state is reported.
    if (!Plane_GetHatchFlags(hatch->magic.owner, &gearDown, &gearState)) return;
    const float a = Hatch_MaxAngle(hatch);
    // Gear that is down or still moving draws the angle towards 0, otherwise towards the maximum.
    // Each step keeps a fixed share of the present angle, so the swing is quick at first and slows
    // near its end.
    if (gearDown || gearState != 0) {
        hatch->angle = hatch->angle * HATCH_KEEP;
    } else {
        hatch->angle = a * HATCH_TAKE + hatch->angle * HATCH_KEEP;
    }
    // Reports 1 near angle 0, 0 near the maximum and -1 in between. The blend only creeps up on
    // its end values, so a tolerance is needed instead of an equality test. Angle 0 is tested
    // first, so a hatch with a maximum of 0 reports 1.
    int8_t state = -1;
    if (std::fabs(hatch->angle) < HATCH_STATE_TOLERANCE) {
        state = 1;
    } else if (std::fabs(hatch->angle - a) < HATCH_STATE_TOLERANCE) {
        state = 0;
    }
    Plane_SetHatchState(hatch->magic.owner, state);
}

void Hatch_OnUpdate(QTask* task, void* data) {
    Hatch* hatch = AsHatch(task);
    Vec3d position{};
    Matrix33 orientation{};
    if (!VehiclePart_CarrierPose(&hatch->magic, data, &position, &orientation)) return;
    Matrix33 joint{};
    Matrix_SetRotationX(&joint, hatch->angle);
    // Places the part with the current joint turn. Hatch_Orient then writes the orientation and
    // its counter from the same angle, and the update is passed on last, when the pose is final.
    VehiclePart_Place(&hatch->magic, position, orientation, hatch->magic.rigid.model.relativePosition,
                      VehiclePart_Mounted(&hatch->magic, joint));
    Hatch_Orient(hatch, orientation);
    MagicObj_PassOnUpdate(&hatch->magic.rigid.model);
}

void Hatch_OnSize(QTask*, void* data) { *static_cast<int32_t*>(data) = int32_t(sizeof(HatchParameters)); }

void Hatch_OnParse(QTask*, void* data) {
    const MagicObjParseRecord* record = static_cast<const MagicObjParseRecord*>(data);
    // A definition without the argument gets 90 degrees, the same default as the tag item.
    static_cast<HatchParameters*>(record->block)->maxAngle = Props_ArgReal(record, record->first, 90.0f);
}

void Hatch_OnTagItems(QTask*, void* data) {
    MagicObjConfig* config = static_cast<MagicObjTagItemsMessage*>(data)->config;
    // The new block is handed over to the configuration and not freed here.
    auto* block = static_cast<HatchParameters*>(Mem_Alloc(4, sizeof(HatchParameters)));
    block->maxAngle = Props_TagReal(HATCH_MAX_ANGLE, &config->task, 90.0f, 0.0f, 180.0f);
    MagicObjConfig_ReplaceBlock(config, block);
}

// --- DeathZone ----------------------------------------------------------------------
DeathZone* AsZone(QTask* task) { return reinterpret_cast<DeathZone*>(task); }

// What the humans read: the world position, the model's box and scale.
void DeathZone_Publish(DeathZone* zone) {
    // The extents are the model's radius on all three axes, a cube around it, and the scale is
    // published apart, not multiplied in. Without a model the extents are 0 and the scale is 1.
    // Call this after every move, or the humans test against the old place.
    const ModelObj& m = zone->magic.rigid.model;
    zone->position = m.base.obj.position;
    const float radius = m.model != nullptr ? VirModel_GetRadius(m.model) : 0.0f;
    zone->extents = Vec3{radius, radius, radius};
    zone->modelScale = m.model != nullptr ? std::fmax(m.scale.x, std::fmax(m.scale.y, m.scale.z)) : 1.0f;
}

void DeathZone_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(DeathZone_Type, QTASK_EVENT_CREATE, task, data);
    DeathZone* zone = AsZone(task);
    // Begins empty, so the first DeathZone_Ask counts only movement made since creation.
    zone->movement = Vec3{0.0f, 0.0f, 0.0f};
    DeathZone_Publish(zone);
}

void DeathZone_OnUpdate(QTask* task, void* data) {
    DeathZone* zone = AsZone(task);
    // Only zones on a vehicle are placed here; others have their movement followed in
    // DeathZone_OnUpdateAttachment.
    if (zone->magic.owner == nullptr || !Vehicle_IsVehicle(zone->magic.owner)) return;
    Vec3d position{};
    Matrix33 orientation{};
    if (!VehiclePart_CarrierPose(&zone->magic, data, &position, &orientation)) return;
    // The identity serves as the joint, because a zone has no turn of its own on its mount.
    Matrix33 still{};
    Matrix_SetIdentity(&still);
    VehiclePart_Place(&zone->magic, position, orientation, zone->magic.rigid.model.relativePosition,
                      VehiclePart_Mounted(&zone->magic, still));
    DeathZone_Publish(zone);
}

void DeathZone_OnUpdateAttachment(QTask* task, void* data) {
    DeathZone* zone = AsZone(task);
    // This has to be a copy, because the base handler called next changes the position in place.
    const Vec3d before = zone->magic.rigid.model.base.obj.position;
    TaskType_CallBaseHandler(DeathZone_Type, UpdateAttachment_Event, task, data);
    const Vec3d& after = zone->magic.rigid.model.base.obj.position;
    // Adds up instead of overwriting, so several updates between two questions all count: 10 and
    // then 5 along x give 15. The subtraction is done in double before narrowing, which keeps
    // small moves exact far from the origin.
    zone->movement.x += float(after.x - before.x);
    zone->movement.y += float(after.y - before.y);
    zone->movement.z += float(after.z - before.z);
    DeathZone_Publish(zone);
}

// A zone never stands between an observer and what it looks at.
void DeathZone_OnLineOfSight(QTask*, void* data) {
    if (AIDetectionSightQuery* query = static_cast<AIDetectionSightQuery*>(data)) query->takesPart = 0;
}

void DeathZone_OnRun(QTask* task, void*) {
    if (Game_IsMultiplayer()) return;
    // The question also clears the gathered movement, so each run step judges only what moved
    // since the one before. The returned count is not needed here.
    DeathZone_Ask(AsZone(task));
}

void DeathZone_OnDelete(QTask* task, void* data) {
    TaskType_CallBaseHandler(DeathZone_Type, QTASK_EVENT_DELETE, task, data);
}

// --- ExplodeMagicObj ----------------------------------------------------------------
ExplodeMagicObj* AsExploding(QTask* task) { return reinterpret_cast<ExplodeMagicObj*>(task); }

void ExplodeMagicObj_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(ExplodeMagicObj_Type, QTASK_EVENT_CREATE, task, data);
    ExplodeMagicObj* e = AsExploding(task);
    // The part joins the registry that blasts look through, and ExplodeMagicObj_OnDelete has to
    // take it out again.
    if (QTaskList* list = ObjMsg_GetRegistry(PROPS_EXPLOSION_TARGETS)) QTaskList_AddUnique(list, task);
    e->block = static_cast<const ExplodeMagicObjParameters*>(e->magic.parameters);
    e->damage = 0.0f;
    e->exploded = 0;
    // The limit and the blast damage are copied into the part, so they can differ from part to
    // part while the block is only read. Without a block both are 0, and the run handler then
    // never explodes the part.
    e->maxDamage = e->block != nullptr ? e->block->maxDamage : 0.0f;
    e->explosionDamage = e->block != nullptr ? e->block->damage : 0.0f;
}

void ExplodeMagicObj_OnWeaponHit(QTask* task, void* data) {
    const WeaponHitInfo* hit = static_cast<const WeaponHitInfo*>(data);
    // Hits only add up here and the run handler decides, so several hits within one step still
    // make one explosion.
    if (hit != nullptr) AsExploding(task)->damage += hit->damage;
}

void ExplodeMagicObj_OnExplosionHit(QTask* task, void* data) {
    const ExplosionHitInfo* info = static_cast<const ExplosionHitInfo*>(data);
    ExplodeMagicObj* e = AsExploding(task);
    if (info == nullptr || info->record.centre == nullptr || e->exploded) return;
    const ModelObj& m = e->magic.rigid.model;
    const Vec3d at = m.base.obj.position;
    // The damage is worked out at the part's position with its scaled radius, so the part counts
    // as a ball and not as a point.
    e->damage += Explosion_DamageAtPoint(&info->record, &at, task, Props_Radius(m));
}

/*
ExplodeMagicObj_Explode: the damaged model (a missing one is reported and
the part keeps its model: a level keeps running), then the blast at the
part's position.
*/
void ExplodeMagicObj_Explode(ExplodeMagicObj* e) {
    QTask* task = Props_Task(&e->magic);
    ModelObj& m = e->magic.rigid.model;
    // One byte longer than the field and zeroed, so a name that fills the field to its last byte
    // is still ended. The sound name below is treated the same way.
    char name[sizeof(e->block->damagedModel) + 1] = {};
    std::memcpy(name, e->block->damagedModel, sizeof(e->block->damagedModel));
    VirModel* damaged = MTP_GetVirModel(name);
    if (damaged == nullptr) {
        PC_Warning("VirModel \"%s\" not available", name);
    } else if (damaged != m.model) {
        ModelObj_SetModel(damaged, &m, 0);
        std::memset(e->magic.rigid.lightmap, 0, sizeof(e->magic.rigid.lightmap));
        e->magic.rigid.lightmapSet = nullptr;
    }
    // Children are told even if the model did not change, but only once the event exists.
    const uint16_t changeModel = MeshRender_GetChangeModelEvent();
    if (changeModel < QTASK_MAX_EVENTS) {
        for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
            Task_SendEvent(child, changeModel, nullptr);
        }
    }
    char sound[sizeof(e->block->sound) + 1] = {};
    std::memcpy(sound, e->block->sound, sizeof(e->block->sound));
    ExplosionRequest request{};
    request.centre = m.base.obj.position;
    request.detonations = 1;
    request.delay = 0;
    // The damage comes from the part's own copy, while the radii and the counts are read from the
    // block.
    request.damage = e->explosionDamage;
    request.radius = e->block->radius * PROPS_UNITS_PER_METRE;
    request.falloff = e->block->falloff * PROPS_UNITS_PER_METRE;
    request.scorchSize = 6144.0f;
    request.fragments = e->block->fragments;
    request.fireballs = e->block->fireballs;
    request.surface = nullptr;
    request.fragmentModel = PROPS_DEBRIS_MODEL;
    // Points at the local buffer above, which is gone when this function returns.
    request.sound = sound;
    request.aiEvent = EXPLOSION_AIEVENT;
    request.aiFlags = 0x402;
    request.aiRange = 307200.0f;
    request.extraWord = 0;
    request.owner = nullptr;
    request.falloffKind = 0;
    Explosion_Spawn(&request);
}

void ExplodeMagicObj_OnRun(QTask* task, void*) {
    ExplodeMagicObj* e = AsExploding(task);
    // A total that just reaches the limit is enough: with a limit of 3, three hits of 1 explode
    // the part. A limit of 0 explodes it on its first run step. Written with a negated test, a NaN
    // total leaves the part whole.
    if (e->exploded || e->block == nullptr || !(e->damage >= e->maxDamage)) return;
    // Marked first: the blast's own ExplosionHit must not explode the part twice.
    e->exploded = 1;
    ExplodeMagicObj_Explode(e);
}

void ExplodeMagicObj_OnDelete(QTask* task, void* data) {
    // Leaves the registry before the base delete, so a later blast finds no pointer to a deleted
    // part.
    if (QTaskList* list = ObjMsg_GetRegistry(PROPS_EXPLOSION_TARGETS)) QTaskList_RemoveIfPresent(list, task);
    TaskType_CallBaseHandler(ExplodeMagicObj_Type, QTASK_EVENT_DELETE, task, data);
}

void ExplodeMagicObj_OnSize(QTask*, void* data) {
    *static_cast<int32_t*>(data) = int32_t(sizeof(ExplodeMagicObjParameters));
}

void ExplodeMagicObj_OnParse(QTask*, void* data) {
    const MagicObjParseRecord* record = static_cast<const MagicObjParseRecord*>(data);
    auto* block = static_cast<ExplodeMagicObjParameters*>(record->block);
    const int i = record->first;
    // The position decides the meaning, and the order differs from the tag items below: fireballs
    // come before fragments, and falloff and damage before the radius. A new argument belongs at
    // the end, or existing definitions shift. The defaults match those of
    // ExplodeMagicObj_OnTagItems and should be changed together.
    Props_ArgText(record, i, block->damagedModel, sizeof(block->damagedModel), "603_03_1");
    Props_ArgText(record, i + 1, block->sound, sizeof(block->sound), "explosion0");
    block->maxDamage = Props_ArgReal(record, i + 2, 3.0f);
    block->fireballs = Props_ArgInt(record, i + 3, 6);
    block->fragments = Props_ArgInt(record, i + 4, 5);
    block->delay = Props_ArgReal(record, i + 5, 0.0f);
    block->falloff = Props_ArgReal(record, i + 6, 5.0f);
    block->damage = Props_ArgReal(record, i + 7, 3.0f);
    block->radius = Props_ArgReal(record, i + 8, 5.0f);
}

void ExplodeMagicObj_OnTagItems(QTask*, void* data) {
    MagicObjConfig* config = static_cast<MagicObjTagItemsMessage*>(data)->config;
    QTask* holder = &config->task;
    auto* block = static_cast<ExplodeMagicObjParameters*>(Mem_Alloc(4, sizeof(ExplodeMagicObjParameters)));
    // Zeroed first so that the bytes behind the end of each text are defined;
    // ExplodeMagicObj_Explode copies the fields whole.
    std::memset(block, 0, sizeof(*block));
    std::snprintf(block->damagedModel, sizeof(block->damagedModel), "%s",
                  TagItem_GetString16(EXPLODE_DAMAGED_MODEL, holder, 1, "603_03_1"));
    std::snprintf(block->sound, sizeof(block->sound), "%s", TagItem_GetString16(EXPLODE_SOUND, holder, 1, "explosion0"));
    block->maxDamage = Props_TagReal(EXPLODE_MAX_DAMAGE, holder, 3.0f, 0.0f, 1000.0f);
    block->radius = Props_TagReal(EXPLODE_RADIUS, holder, 5.0f, 0.0f, 1000.0f);
    block->falloff = Props_TagReal(EXPLODE_FALLOFF, holder, 5.0f, 0.0f, 1000.0f);
    block->damage = Props_TagReal(EXPLODE_DAMAGE, holder, 3.0f, 0.0f, 1000.0f);
    block->delay = Props_TagReal(EXPLODE_DELAY, holder, 0.0f, 0.0f, 1000.0f);
    // Both counts are held to 0 to 10, which bounds what one blast can create from edited
    // settings.
    block->fragments = Props_TagInt(EXPLODE_FRAGMENTS, holder, 5, 0, 10);
    block->fireballs = Props_TagInt(EXPLODE_FIREBALLS, holder, 6, 0, 10);
    MagicObjConfig_ReplaceBlock(config, block);
}

// --- GenericPhysicsMagicObj ---------------------------------------------------------
PhysicsObj& Body(QTask* task) { return reinterpret_cast<GenericPhysicsMagicObj*>(task)->base.physics; }

// The type's mass comes first; the body's own is used when no type is set.
float Props_Mass(const PhysicsObj& p) { return p.type != nullptr ? p.type->mass : p.body.mass; }

// A world-frame vector in the body's frame (the transposed orientation).
Vec3 Props_ToBody(const Matrix33& m, const Vec3& v) {
    // Each result is the dot product with one column of the matrix, which for a pure rotation
    // undoes it: a vector equal to the first column (m[0], m[3], m[6]) comes out as (1, 0, 0).
    return Vec3{m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
                m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
}

// `v` brought to `length`; false for a vector without a direction.
bool Props_Scale(Vec3* v, float length) {
    // The vector (3, 0, 4) brought to 10 has length 5, so the factor is 2 and the result (6, 0,
    // 8). The negated test catches a NaN as well as 0, and on failure the vector is left
    // unchanged.
    const float l = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    if (!(l > 0.0f) || !std::isfinite(l)) return false;
    const float k = length / l;
    *v = Vec3{v->x * k, v->y * k, v->z * k};
    return true;
}

// A part made outside a world (an object file, a carrier without one) has
// nothing to fall through or collide with: it waits.
void GenericPhysicsMagicObj_OnRun(QTask* task, void*) {
    PhysicsObj& p = Body(task);
    // A resting body is not stepped, which saves the collision work until something disturbs it.
    // Its children still run below.
    if (p.rigid.model.world != nullptr && !PhysicsObj_IsAtRest(&p)) {
        // Names the part itself to the collision search, so that it does not collide with its own
        // model.
        CollisionQuery skipSelf{1, task};
        PhysicsObj_Step(&p, PHYSICSOBJ_GRAVITY, PROPS_PHYSICS_DAMPING_LINEAR, PROPS_PHYSICS_DAMPING_ANGULAR,
                        p.rigid.model.world, QTASK_EVENT_COLLISIONEVAL, &skipSelf);
    }
    Task_RunChildren(task);
}

void GenericPhysicsMagicObj_OnWeaponHit(QTask* task, void* data) {
    const WeaponHitInfo* hit = static_cast<const WeaponHitInfo*>(data);
    if (hit == nullptr) return;
    PhysicsObj& p = Body(task);
    // The direction arrives in world axes, while the hit point is local to the part, so it is
    // turned into the body's frame to match.
    Vec3 push = Props_ToBody(p.rigid.model.orientation, hit->direction);
    // The push grows with the mass, so light and heavy parts gain the same speed from a shot. The
    // hit's damage plays no role.
    if (!Props_Scale(&push, PROP_SHOT_PUSH * Props_Mass(p))) return;
    // A hit away from the centre can also spin the part; without a trace the push goes through its
    // origin.
    const Vec3 at = hit->trace != nullptr ? hit->trace->localPoint : Vec3{0.0f, 0.0f, 0.0f};
    PhysicsBody_AddForce(&p.body, &push, &at);
    // Set only after a force was really added; the early returns leave the body as it was.
    p.disturbed = 1;
}

void GenericPhysicsMagicObj_OnExplosionHit(QTask* task, void* data) {
    const ExplosionHitInfo* info = static_cast<const ExplosionHitInfo*>(data);
    if (info == nullptr || info->record.centre == nullptr) return;
    PhysicsObj& p = Body(task);
    const Vec3d& at = p.rigid.model.base.obj.position;
    // Points from the blast to the part. Only the direction is used, as the length is replaced
    // below, so distance does not weaken the push.
    const Vec3 away{float(at.x - info->record.centre->x), float(at.y - info->record.centre->y),
                    float(at.z - info->record.centre->z)};
    Vec3 push = Props_ToBody(p.rigid.model.orientation, away);
    // A blast at the very centre has no direction to push in.
    if (!Props_Scale(&push, PROP_BLAST_PUSH * Props_Mass(p))) return;
    const Vec3 centre{0.0f, 0.0f, 0.0f};
    PhysicsBody_AddForce(&p.body, &push, &centre);
    p.disturbed = 1;
}

void GenericPhysicsMagicObj_OnDelete(QTask* task, void* data) {
    // Cleared before the base delete, which therefore finds no type set. The type is not freed
    // here.
    Body(task).type = nullptr;
    TaskType_CallBaseHandler(GenericPhysicsMagicObj_Type, QTASK_EVENT_DELETE, task, data);
}

}  // namespace

int32_t DeathZone_Ask(DeathZone* zone) {
    // Finds how the zone moves: by its train, else by its vehicle, else by the movement gathered
    // from attachment updates. A zone at rest asks nobody. Returns how many humans were sent the
    // event, not how many were hit.
    QTask* owner = zone->magic.owner;
    bool moving = false;
    Vec3 speed{0.0f, 0.0f, 0.0f};
    if (owner != nullptr && Train_FromTask(owner) != nullptr) {
        Train* train = Train_FromTask(owner);
        // A train task whose parent is also a train takes the parent's speed; only one level is
        // climbed.
        if (Train* parent = Train_FromTask(owner->parent)) train = parent;
        moving = train->vSpeed != 0.0f;
        // A train's speed is a single number and goes into x. The vehicle branch passes a velocity
        // and the last branch a distance since the previous question, so the receiver has to look
        // at the owner before reading it.
        speed = Vec3{train->vSpeed, 0.0f, 0.0f};
    } else if (owner != nullptr && Vehicle_IsVehicle(owner)) {
        Vehicle* vehicle = reinterpret_cast<Vehicle*>(owner);
        moving = !PhysicsObj_IsAtRest(&vehicle->physics);
        speed = vehicle->physics.body.velocity;
    } else {
        const Vec3& v = zone->movement;
        moving = v.x * v.x + v.y * v.y + v.z * v.z > 0.0f;
        speed = v;
    }
    int32_t asked = 0;
    QTaskList* humans = moving ? Human_GetList() : nullptr;
    if (humans != nullptr) {
        // One record on the stack serves all humans, so it holds only during the loop, and
        // whatever one receiver writes into it the next one sees.
        DeathZoneHitTest test{zone, speed};
        for (int32_t i = 0; i < humans->count; i++) {
            if (humans->items[i] == nullptr) continue;
            Task_SendEvent(humans->items[i], DeathZoneHitTestEvent_Event, &test);
            asked++;
        }
    }
    // Cleared even when nobody was asked, so old movement cannot count twice.
    zone->movement = Vec3{0.0f, 0.0f, 0.0f};
    return asked;
}

void RadarDish_Register() {
    // No tag item handler is given, so the dish gets its parameters only from a script definition.
    RadarDish_Type = VehiclePart_CreateType("RadarDish", int32_t(sizeof(RadarDish)), "TASKTYPE_RADARDISH",
                                            RadarDish_OnSize, RadarDish_OnParse, nullptr);
    const uint16_t t = RadarDish_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, RadarDish_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, RadarDish_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, RadarDish_OnDelete);
    Props_SetHandler(t, Param_GetUpdateInternalDataEvent(), RadarDish_OnUpdateInternalData);
    Props_SetHandler(t, ObjMsg_GetWeaponHitEvent(), RadarDish_OnWeaponHit);
    Props_SetHandler(t, UpdateSoundParameterList_Event, RadarDish_OnSoundParameters);
}

void Hatch_Register() {
    Hatch_Type = VehiclePart_CreateType("Hatch", int32_t(sizeof(Hatch)), "TASKTYPE_HATCH", Hatch_OnSize,
                                        Hatch_OnParse, Hatch_OnTagItems);
    TaskType_SetHandler(Hatch_Type, QTASK_EVENT_CREATE, Hatch_OnCreate);
    TaskType_SetHandler(Hatch_Type, QTASK_EVENT_RUN, Hatch_OnRun);
    Props_SetHandler(Hatch_Type, UpdateMagicObj_Event, Hatch_OnUpdate);
}

void DeathZone_Register() {
    // The three nulls mean that a zone has no parameter block: nothing to size, parse or read from
    // tag items.
    DeathZone_Type = VehiclePart_CreateType("DeathZone", int32_t(sizeof(DeathZone)), "TASKTYPE_DEATHZONE", nullptr,
                                            nullptr, nullptr);
    const uint16_t t = DeathZone_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, DeathZone_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, DeathZone_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, DeathZone_OnDelete);
    // The null handlers here and below replace what the base type would do, so a zone takes no
    // part in line traces, hits or vertex searches.
    TaskType_SetHandler(t, QTASK_EVENT_TRACELINES, nullptr);
    Props_SetHandler(t, UpdateMagicObj_Event, DeathZone_OnUpdate);
    Props_SetHandler(t, UpdateAttachment_Event, DeathZone_OnUpdateAttachment);
    Props_SetHandler(t, AIDetection_LineOfSight_Event, DeathZone_OnLineOfSight);
    Props_SetHandler(t, ObjMsg_GetWeaponHitEvent(), nullptr);
    Props_SetHandler(t, ObjMsg_GetExplosionHitEvent(), nullptr);
    Props_SetHandler(t, GetClosestVertex_Event, nullptr);
    // Created on the root task type, not on the zone's, because the receivers are humans.
    DeathZoneHitTestEvent_Event = TaskEvent_Create(QTask_GetTypeID(), "DeathZoneHitTestEvent");
}

void ExplodeMagicObj_Register() {
    ExplodeMagicObj_Type =
        VehiclePart_CreateType("ExplodeMagicObj", int32_t(sizeof(ExplodeMagicObj)), "TASKTYPE_EXPLODEMAGICOBJ",
                               ExplodeMagicObj_OnSize, ExplodeMagicObj_OnParse, ExplodeMagicObj_OnTagItems);
    const uint16_t t = ExplodeMagicObj_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, ExplodeMagicObj_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, ExplodeMagicObj_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, ExplodeMagicObj_OnDelete);
    Props_SetHandler(t, ObjMsg_GetWeaponHitEvent(), ExplodeMagicObj_OnWeaponHit);
    Props_SetHandler(t, ObjMsg_GetExplosionHitEvent(), ExplodeMagicObj_OnExplosionHit);
}

void GenericPhysicsMagicObj_Register() {
    // Built directly on the physics part type, which must exist by now. The script constant and
    // the configuration choice are therefore added by hand below.
    GenericPhysicsMagicObj_Type = TaskType_Create(0, int32_t(sizeof(GenericPhysicsMagicObj)),
                                                  "GenericPhysicsMagicObj", PhysicsMagicObj_Type);
    const uint16_t t = GenericPhysicsMagicObj_Type;
    TaskType_SetHandler(t, QTASK_EVENT_RUN, GenericPhysicsMagicObj_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, GenericPhysicsMagicObj_OnDelete);
    Props_SetHandler(t, ObjMsg_GetWeaponHitEvent(), GenericPhysicsMagicObj_OnWeaponHit);
    Props_SetHandler(t, ObjMsg_GetExplosionHitEvent(), GenericPhysicsMagicObj_OnExplosionHit);
    Script_RegisterIntConstant("TASKTYPE_GENERICPHYSICSMAGICOBJ", t);
    MagicObjConfig_AddTaskTypeChoice("TASKTYPE_GENERICPHYSICSMAGICOBJ");
}

// The name has to be the one used at registration, here and in the other delete functions.
void Hatch_DeleteType() { VehiclePart_DeleteType(&Hatch_Type, "TASKTYPE_HATCH"); }
void ExplodeMagicObj_DeleteType() { VehiclePart_DeleteType(&ExplodeMagicObj_Type, "TASKTYPE_EXPLODEMAGICOBJ"); }
void GenericPhysicsMagicObj_DeleteType() {
    VehiclePart_DeleteType(&GenericPhysicsMagicObj_Type, "TASKTYPE_GENERICPHYSICSMAGICOBJ");
}
void RadarDish_DeleteType() { VehiclePart_DeleteType(&RadarDish_Type, "TASKTYPE_RADARDISH"); }
void DeathZone_DeleteType() { VehiclePart_DeleteType(&DeathZone_Type, "TASKTYPE_DEATHZONE"); }
// Separate from DeathZone_DeleteType, so a shutdown has to call both.
void DeathZoneHitTestEvent_DeleteEvent() { TaskEvent_DeleteAndClear(&DeathZoneHitTestEvent_Event); }
