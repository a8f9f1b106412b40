// Plane: the task type of a fixed-wing aircraft flown from recorded channels (see plane.h).
#include "vehicles/plane.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/input.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "game/game.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "vehicles/vehicleparts.h"
#include "world/animtask.h"
#include "world/cubeworld.h"
#include "world/magicobj.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

// Flies an aircraft one fixed step at a time from animation channels. The animation events arrive
// at the handlers here: key presses become channel values in Plane_KeysToChannels,
// Plane_ApplyChannels turns channel values into targets and toggles, and Plane_FlightStep turns
// those into forces on the physics body. Tick 0 rebuilds the start state from the level
// parameters, so a replay begins the same way each time, and keyframes carry the state in between.
// The gear and hatch states are shared with the parts through the small accessors at the end.
// Plane_Register must run before planes are created, and after the vehicle type exists.
uint16_t Plane_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t PLANE_PARAM_FLAGS = 7;
// Pi / 360 is half a degree in radians. A control coefficient multiplied by it is therefore the
// whole travel in degrees: 20 with the control at 1 gives 10 degrees, or about 0.175 radians, to
// one side.
constexpr float PLANE_HALF_DEGREE = 3.14159265358979f / 360.0f;
constexpr const char* PLANE_ENGINE_SOUND = "su27";
constexpr const char* PLANE_CONSTANT = "TASKTYPE_PLANE";

// Coefficients of the vehicle block.
constexpr int PLANE_B_CRUISE = 0;
constexpr int PLANE_B_PITCH = 1;
// The smoothing coefficients are the share of the old control value kept in each step: 0 follows
// the target at once, and values near 1 make the control sluggish.
constexpr int PLANE_B_PITCH_SMOOTH = 2;
constexpr int PLANE_B_ROLL = 3;
constexpr int PLANE_B_ROLL_SMOOTH = 4;
constexpr int PLANE_B_YAW = 5;
constexpr int PLANE_B_YAW_SMOOTH = 6;
// Given in km/h; Plane_FlightStep converts it before comparing it with the body's speed. Zero or
// less turns the speed-dependent damping off.
constexpr int PLANE_B_TOP_SPEED = 7;
// Thrust change for one flight step while the real thrust is 0.8 or more; the next coefficient is
// used below that. No time factor is applied, so both depend on the step length.
constexpr int PLANE_B_RATE_HIGH = 8;
constexpr int PLANE_B_RATE_LOW = 9;

// Key codes of the input layer's key array.
constexpr int PLANE_KEY_GRAVE = 0x29;
// The digit row is addressed as this code plus 0 to 9, so it relies on the ten codes being
// consecutive, 0x02 to 0x0B.
constexpr int PLANE_KEY_1 = 0x02;  // 1 to 9 and 0 follow in order
constexpr int PLANE_KEY_Q = 0x10;
constexpr int PLANE_KEY_G = 0x22;
constexpr int PLANE_KEY_K = 0x25;
constexpr int PLANE_KEY_Z = 0x2C;
constexpr int PLANE_KEY_X = 0x2D;
constexpr int PLANE_KEY_C = 0x2E;
constexpr int PLANE_KEY_B = 0x30;
constexpr int PLANE_KEY_N = 0x31;
constexpr int PLANE_KEY_M = 0x32;
constexpr int PLANE_KEY_LCONTROL = 0x1D;
constexpr int PLANE_KEY_RCONTROL = 0x9D;
constexpr int PLANE_KEY_UP = 0xC8;
constexpr int PLANE_KEY_LEFT = 0xCB;
constexpr int PLANE_KEY_RIGHT = 0xCD;
constexpr int PLANE_KEY_DOWN = 0xD0;
// The limits of the N and M nudges, which match the ends of the digit row: 0.8 for key 1 and 0.8 +
// 9 * 0.05 = 1.25 for key 0.
constexpr float PLANE_THRUST_LOW = 0.8f;
constexpr float PLANE_THRUST_HIGH = 1.25f;

// The entries are matched to channels by position, so a new or moved entry has to go together with
// the PLANE_CHANNEL_* indices that Plane_ApplyChannels and Plane_KeysToChannels use.
constexpr AnimChannelDescription PLANE_CHANNEL_DESCRIPTIONS[PLANE_CHANNELS] = {
    {"dAlpha", 0.0f, -360.0f, 360.0f}, {"dBeta", 0.0f, -360.0f, 360.0f}, {"dGamma", 0.0f, -360.0f, 360.0f},
    {"Thrust", 0.0f, 0.0f, 1.0f},      {"Fire", 0.0f, 0.0f, 1.0f},       {"Cockpit", 0.0f, 0.0f, 1.0f},
    {"Gear", 0.0f, 0.0f, 1.0f},        {"Break", 0.0f, 0.0f, 1.0f},      {"Catapult", 0.0f, 0.0f, 1.0f},
    {"Force Z", 0.0f, 0.0f, 1.0f}};

// Shared by all planes: made at registration, handed out by Plane_GetParameterList and freed by
// Plane_Unregister.
ParamList* plane_params;
static_assert(PLANE_CHANNELS <= ANIMTASK_CHANNELS, "the animation task holds the plane's channels");

// The handlers cast the other way, from QTask* to Plane*, which works only while the task stays
// the very first member down this chain. Nothing may be placed before the vehicle in Plane.
QTask* Plane_Task(Plane* plane) { return &plane->vehicle.physics.rigid.model.base.obj.task; }
ModelObj& Plane_Model(Plane* plane) { return plane->vehicle.physics.rigid.model; }

// The sound is held by reference because it can end by itself. The task is deleted only if it
// still exists, but the reference is released in both cases. Clearing the pointer makes a second
// call harmless, which matters because both the removal from the cube world and the plane's
// deletion come here.
void Plane_DeleteSound(Plane* plane) {
    if (plane->engineSound == nullptr) return;
    if (QTask* sound = QTaskRef_GetTask(plane->engineSound)) Task_Delete(sound);
    Task_ReleaseRef(plane->engineSound);
    plane->engineSound = nullptr;
}

// Moves the plane in the cube world to `at` (or just sets it while unfiled).
void Plane_MoveTo(Plane* plane, const Vec3d& at) {
    ModelObj& m = Plane_Model(plane);
    m.base.obj.position = at;
    // An unfiled plane has no place in the world's grid to update, so the position alone is enough
    // for it. A filed one has to be moved through the world, with its current radius, or queries
    // would look for it in the old place.
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) {
        CubeWorld_Move(&m.base.obj.position, &m.base, m.world, Plane_GetRadius(plane));
    }
}

// The part container made again with the model's parts.
void Plane_RebuildParts(Plane* plane) {
    ModelObj& m = Plane_Model(plane);
    QTask* self = Plane_Task(plane);
    // The old parts go first, since the container pointer is overwritten on the next line and they
    // could no longer be reached through it.
    Vehicle_DeleteParts(&plane->vehicle);
    m.magicContainer = MagicObjContainer_Create(nullptr, self);
    const int flag = RigidObj_GetLodIndex(self) == -1 ? 1 : 0;
    ModelObj_CreateMagicObjs(&m, m.magicContainer, self, flag, DynCubeObj_IsFiled(&m.base) ? 1 : 0);
}

void Plane_UpdateParts(Plane* plane) {
    QTask* parts = Vehicle_GetPartContainer(&plane->vehicle);
    if (parts == nullptr || UpdateMagicObj_Event >= QTASK_MAX_EVENTS) return;
    ModelObj& m = Plane_Model(plane);
    // The message points at the plane's own position and orientation, so both must hold their
    // final values for this step before the parts are told.
    MagicObjUpdateMessage message{&m.base.obj.position, &m.orientation, Plane_Task(plane)};
    Task_SendEventToChildren(parts, UpdateMagicObj_Event, &message);
}

/*
Plane_ApplyType: the physics-object type of the model's name. A type that
is not a plane's (another task type's block) is not flown with.
*/
void Plane_ApplyType(Plane* plane) {
    PhysicsObj& body = plane->vehicle.physics;
    PhysicsObjType* type = body.modelName[0] != '\0' ? PhysicsObjType_Find(body.modelName) : nullptr;
    // Plane_GetBlock casts the type's parameters to a VehiclePhysicsBlock without looking further.
    // This test is what makes that cast valid, as another task type may store a different block
    // there.
    if (type != nullptr && (type->taskType != Plane_Type || type->parameters == nullptr)) type = nullptr;
    if (type == nullptr) {
        body.type = nullptr;
        return;
    }
    PhysicsObj_SetType(&body, type);
}

// The start velocity: "Speed", or along the forward axis from the thrust when "Speed" is zero.
void Plane_SetStartVelocity(Plane* plane) {
    PhysicsObj& body = plane->vehicle.physics;
    const Vec3& speed = body.startSpeed;
    const bool zero = speed.x == 0.0f && speed.y == 0.0f && speed.z == 0.0f;
    const VehiclePhysicsBlock* block = Plane_GetBlock(plane);
    if (zero) {
        if (block == nullptr) return;
        const float s = plane->vehicle.originalThrust * block->coefficients[PLANE_B_CRUISE] * PLANE_START_SPEED_FACTOR;
        const Matrix33& o = Plane_Model(plane).orientation;
        // Elements 1, 4 and 7 are the second column of the row-ordered matrix, the plane's forward
        // axis in world space.
        body.body.velocity = Vec3{o.m[1] * s, o.m[4] * s, o.m[7] * s};
    } else {
        body.body.velocity = speed;
    }
    // The velocity was written directly, so the values the body derives from it have to be worked
    // out again, as Plane_GearContact does after its braking.
    PhysicsMotion_SplitVelocity(&body.body);
}

// Leaves a plane that is valid but cannot use its surfaces yet: no model name, no surface records,
// gear down, canopy shut and full thrust. The real values come with the parameters in
// Plane_OnUpdateInternalData.
void Plane_OnCreate(QTask* task, void*) {
    Plane* plane = reinterpret_cast<Plane*>(task);
    ModelObj& m = Plane_Model(plane);
    RigidObj_Reset(&plane->vehicle.physics.rigid, Game_GetCurrentWorld());
    const Vec3d origin{0.0, 0.0, 0.0};
    // The plane is filed at the origin with the radius it has at this moment; Plane_MoveTo files
    // it properly once the start position and model are known.
    if (m.world != nullptr) CubeWorld_Insert(&m.base, &origin, m.world, Plane_GetRadius(plane));
    // Owned by the plane and freed in Plane_OnDelete. The sound is given a pointer to this block,
    // so its layout, the count 2 followed by two values, must be kept.
    plane->soundChannels = new PlaneSoundChannels{2, {0, 0}};
    plane->engineSound = nullptr;
    plane->vehicle.physics.modelName[0] = '\0';
    Vehicle_InitBase(&plane->vehicle);
    plane->vehicle.originalThrust = 1.0f;
    plane->canopyParam = 0;
    plane->gearParam = 1;
    plane->gearTouching = 0;
    plane->surfaceCount = 0;
    std::memset(plane->baseSurfaces, 0, sizeof(plane->baseSurfaces));
    std::memset(plane->surfaces, 0, sizeof(plane->surfaces));
    plane->vehicle.physics.startPosition = origin;
    Matrix_SetIdentity(&plane->vehicle.physics.startOrientation);
    Matrix_SetIdentity(&m.orientation);
    Plane_ResetStates(plane);
    LevelExpression_Init(&plane->playSound);
}

// Undoes Plane_OnCreate and whatever was attached since. The type is only forgotten, not freed,
// because it is shared by all planes of the same model.
void Plane_OnDelete(QTask* task, void*) {
    Plane* plane = reinterpret_cast<Plane*>(task);
    ModelObj& m = Plane_Model(plane);
    Vehicle_DeleteParts(&plane->vehicle);
    plane->vehicle.physics.type = nullptr;
    PhysicsBody_FreeForces(&plane->vehicle.physics.body);
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) CubeWorld_Remove(m.world, &m.base);
    delete plane->soundChannels;
    plane->soundChannels = nullptr;
    LevelExpression_Free(&plane->playSound);
    Plane_DeleteSound(plane);
}

/*
Plane_OnUpdateInternalData: the parameters applied. A model that is not
there is written back as "** name **" once, so that the editor shows it
missing; such a plane has no type and does not fly.
*/
void Plane_OnUpdateInternalData(QTask* task, void*) {
    Plane* plane = reinterpret_cast<Plane*>(task);
    PhysicsObj& body = plane->vehicle.physics;
    ModelObj& m = Plane_Model(plane);
    VirModel* model = Vehicle_FindModel(&plane->vehicle);
    Vehicle_DeleteParts(&plane->vehicle);
    if (model == nullptr) {
        if (m.model != nullptr) RigidObj_SetModel(nullptr, &body.rigid);
        body.type = nullptr;
    } else {
        // The attach answer belongs to the old model, so it is cleared only on a real change;
        // applying parameters again with the same model keeps it.
        if (model != m.model) {
            RigidObj_SetModel(model, &body.rigid);
            m.attach = AttachAnswer{};
        }
        Plane_ApplyType(plane);
        // Must follow Plane_ApplyType, because the reset copies the surface records out of the
        // type just chosen.
        Plane_ResetStates(plane);
    }
    Vehicle& v = plane->vehicle;
    v.vRealThrust = v.vIdealThrust = v.originalThrust;
    Plane_SetStartVelocity(plane);
    Plane_MoveTo(plane, body.startPosition);
    m.orientation = body.startOrientation;
    Plane_RebuildParts(plane);
    if (QTask* parts = Vehicle_GetPartContainer(&v)) {
        // The parts were made a moment ago and have not had their own parameters applied, so the
        // event is passed on to them here.
        Task_SendEventToChildren(parts, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    // The parameter list writes just the source text of "Play sound"; it has no effect until it is
    // compiled here.
    LevelExpression_Compile(&plane->playSound, task);
}

// The engine sound plays unless "Play sound" reads 0.
void Plane_EngineSound(Plane* plane) {
    // An empty or faulty expression is not valid and so lets the sound play. The result is cut to
    // a whole number first, so 0.5 counts as 0 and silences the engine while 1 or -1 keeps it
    // running.
    if (LevelExpression_IsValid(&plane->playSound) &&
        int64_t(LevelExpression_Evaluate(&plane->playSound, Plane_Task(plane))) == 0) {
        Plane_DeleteSound(plane);
        return;
    }
    // A reference whose task is gone means that the sound ended by itself. The stale reference is
    // released and a new instance started, which keeps the engine running. If no instance can be
    // made, the next run tries again.
    if (QTaskRef_GetTask(plane->engineSound) != nullptr) return;
    if (plane->engineSound != nullptr) {
        Task_ReleaseRef(plane->engineSound);
        plane->engineSound = nullptr;
    }
    if (QTask* sound = SoundDef_CreateInstance(PLANE_ENGINE_SOUND, Plane_Task(plane))) {
        plane->engineSound = Task_NewRef(sound);
    }
}

void Plane_OnRun(QTask* task, void*) {
    Plane_EngineSound(reinterpret_cast<Plane*>(task));
    Task_RunChildren(task);
}

void Plane_OnUpdateAnimData(QTask* task, void* data) {
    AnimUpdateData* update = static_cast<AnimUpdateData*>(data);
    if (update == nullptr || update->channels == nullptr) return;
    Plane_ApplyChannels(reinterpret_cast<Plane*>(task), update->tick, update->channels);
}

void Plane_OnChannelDescription(QTask*, void* data) {
    Vehicle_AnswerChannelDescription(data, PLANE_CHANNEL_DESCRIPTIONS, PLANE_CHANNELS);
}

void Plane_OnKeyframeSize(QTask*, void* data) {
    // The size is added to, not set, so that several contributors can share one answer.
    // PlaneKeyframe already contains the vehicle's record, hence the vehicle's size must not be
    // added as well.
    if (AnimKeyframeSize* size = static_cast<AnimKeyframeSize*>(data)) size->size += int32_t(sizeof(PlaneKeyframe));
}

void Plane_OnSaveKeyframe(QTask* task, void* data) {
    AnimSaveKeyframe* save = static_cast<AnimSaveKeyframe*>(data);
    if (save == nullptr || save->destination == nullptr) return;
    // Kept before the vehicle's handler runs, since that handler is free to move the destination
    // on. Both the state bytes and the final destination are counted from this start.
    uint8_t* record = save->destination;
    Vehicle_SaveKeyframeHandler(task, data);
    const Plane* plane = reinterpret_cast<const Plane*>(task);
    // Copied as one run of five bytes, so canopyOpen, gearDown, brake, catapult and forceZChannel
    // must stay adjacent and in this order in PlaneKeyframe.
    const uint8_t states[5] = {plane->canopyOpen, plane->gearDown, plane->vehicle.brake, plane->catapult,
                               plane->forceZChannel};
    std::memcpy(record + offsetof(PlaneKeyframe, canopyOpen), states, sizeof(states));
    // The record takes exactly the size announced by Plane_OnKeyframeSize and skipped by
    // Plane_OnRestoreKeyframe. If the three differ, every record behind this one is read from the
    // wrong place.
    save->destination = record + sizeof(PlaneKeyframe);
}

void Plane_OnRestoreKeyframe(QTask* task, void* data) {
    AnimRestoreKeyframe* restore = static_cast<AnimRestoreKeyframe*>(data);
    if (restore == nullptr || restore->source == nullptr) return;
    Plane* plane = reinterpret_cast<Plane*>(task);
    PlaneKeyframe k;
    // Copied into a local record because the source is a plain byte position that need not be
    // aligned for the structure.
    std::memcpy(&k, restore->source, sizeof(k));
    Vehicle_RestoreKeyframe(&k.vehicle, &plane->vehicle);
    plane->canopyOpen = k.canopyOpen;
    plane->gearDown = k.gearDown;
    plane->vehicle.brake = k.brake;
    plane->catapult = k.catapult;
    plane->forceZChannel = k.forceZChannel;
    // The restored position has to go through Plane_MoveTo as well, so that a filed plane is also
    // moved in the cube world.
    Plane_MoveTo(plane, k.vehicle.position);
    restore->source += sizeof(PlaneKeyframe);
}

void Plane_OnReadChannels(QTask* task, void* data) {
    AnimUpdateData* read = static_cast<AnimUpdateData*>(data);
    if (read == nullptr || read->channels == nullptr) return;
    const KeyboardState* keyboard = Keyboard_Get();
    if (keyboard == nullptr) return;
    Plane_KeysToChannels(reinterpret_cast<Plane*>(task), keyboard->current, keyboard->previous, read->channels);
}

void Plane_OnSoundParameters(QTask* task, void* data) {
    Plane* plane = reinterpret_cast<Plane*>(task);
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (answer == nullptr) return;
    // The answer receives pointers into the plane, not copies, so the sound can follow position
    // and channels without asking again, as long as the plane exists.
    answer->position = &Plane_Model(plane).base.obj.position;
    answer->orientation = nullptr;
    answer->channels = reinterpret_cast<uintptr_t*>(plane->soundChannels);
}

void Plane_OnDynCubeObjRemove(QTask* task, void* data) {
    TaskType_CallBaseHandler(Plane_Type, DynCubeObjRemove_Event, task, data);
    // A plane taken out of the world falls silent. If it goes on running, Plane_OnRun starts a new
    // sound.
    Plane_DeleteSound(reinterpret_cast<Plane*>(task));
}

/*
Plane_OnParseType: the vehicle block, refused when it has fewer surface
records than the flight model reworks (the fuselage, the wing, the tail and
the two control surfaces).
*/
void Plane_OnParseType(QTask* task, void* data) {
    PhysicsObjTypeParseRecord* parse = static_cast<PhysicsObjTypeParseRecord*>(data);
    if (parse == nullptr || parse->block == nullptr) return;
    // The vehicle's handler fills the block, so the surface count can be read only after it, and
    // only when it has not refused already.
    Vehicle_ParsePhysicsObjTypeHandler(task, data);
    if (parse->refused) return;
    const VehiclePhysicsBlock* block = static_cast<const VehiclePhysicsBlock*>(parse->block);
    if (block->surfaceCount < PLANE_MIN_SURFACES) {
        VehicleValueSource source;
        // Opened again merely to get the type's name for the message.
        VehicleValues_Open(&source, parse->args, parse->first);
        Script_Error("DefinePhysicsObjType: plane type %s: %d surface records (at least %d)\n", source.typeName,
                     int(block->surfaceCount), PLANE_MIN_SURFACES);
        parse->refused = 1;
    }
}

void Plane_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = plane_params; }

void Plane_BuildParameterList() {
    struct Row {
        const char* name;
        int type;
        size_t offset;
    };
    // The offsets point at the start values, such as gearParam, and not at the live state, such as
    // gearDown. An edit therefore shows after Plane_OnUpdateInternalData or the next tick 0. The
    // list is sized from this table, so a new row needs no other change.
    const Row rows[] = {
        {"Position", ParamType_GetObjectPos(), offsetof(Plane, vehicle.physics.startPosition)},
        {"Orientation", ParamType_GetReal32x9(), offsetof(Plane, vehicle.physics.startOrientation)},
        {"Original Thrust", ParamType_GetReal32(), offsetof(Plane, vehicle.originalThrust)},
        {"Speed", ParamType_GetReal32x3(), offsetof(Plane, vehicle.physics.startSpeed)},
        {"Model", ParamType_GetString16(), offsetof(Plane, vehicle.physics.modelName)},
        {"Gear", ParamType_GetBool8(), offsetof(Plane, gearParam)},
        {"Canopy", ParamType_GetBool8(), offsetof(Plane, canopyParam)},
        {"Collision detection", ParamType_GetBool8(), offsetof(Plane, vehicle.physics.collisionDetection)},
        {"Force Z", ParamType_GetBool8(), offsetof(Plane, vehicle.physics.forceZ)},
        {"Play sound", ParamType_GetVarString(), offsetof(Plane, playSound.source)},
    };
    plane_params = ParamList_Create(int(std::size(rows)));
    for (const Row& row : rows) ParamList_Add(plane_params, row.name, row.type, int(row.offset), PLANE_PARAM_FLAGS, nullptr);
}

void Plane_SetHandlerIf(uint16_t event, QTaskHandler handler) {
    // An event that has not been created carries an identifier outside the range, and its handler
    // is silently left out. The modules that own these events must therefore register before the
    // plane does.
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(Plane_Type, event, handler);
}

// Turns v about the x axis by a.
Vec3 Plane_TurnX(const Vec3& v, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return Vec3{v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}

float Plane_Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

/*
Plane_GearContact: the first four Gear parts carry the plane on springs
that reach 2 m down from 2 m above each gear's contact point; a contact
nearer than 1.85 m pushes harder and lifts the plane out of the ground.
*/
void Plane_GearContact(Plane* plane, const VehiclePhysicsBlock*) {
    // Cleared before the early returns, so a plane without parts, gears or world counts as
    // airborne in the next step. The gear switch is not consulted here: the position of each gear
    // part's contact vertex decides.
    plane->gearTouching = 0;
    QTask* parts = Vehicle_GetPartContainer(&plane->vehicle);
    if (parts == nullptr || !TaskType_IsDefined(Gear_Type)) return;
    PhysicsObj& body = plane->vehicle.physics;
    ModelObj& m = Plane_Model(plane);
    Vec3d starts[PLANE_MAX_GEARS], ends[PLANE_MAX_GEARS];
    Vec3 levers[PLANE_MAX_GEARS];
    int count = 0;
    for (QTask* part = Task_GetFirstChild(parts); part != nullptr && count < PLANE_MAX_GEARS;
         part = Task_GetNextSibling(part)) {
        if (!TaskType_IsA(part->type, Gear_Type)) continue;
        Vec3d at{0.0, 0.0, 0.0};
        // The world position of the vertex serves the trace, while the local one, shifted by the
        // part's place on the plane, becomes the lever arm of the spring force.
        Obj_GetMagicVertexWorld(&at, part, 0);
        Vec3 local{0.0f, 0.0f, 0.0f};
        Obj_GetMagicVertexLocal(0, &local, part);
        const Vec3& relative = reinterpret_cast<ModelObj*>(part)->relativePosition;
        levers[count] = Vec3{local.x + relative.x, local.y + relative.y, local.z + relative.z};
        starts[count] = Vec3d{at.x, at.y, at.z + PLANE_GEAR_REACH};
        ends[count] = Vec3d{at.x, at.y, at.z};
        count++;
    }
    if (count == 0 || m.world == nullptr) return;
    TraceResult results[PLANE_MAX_GEARS];
    std::memset(results, 0, sizeof(results));
    CollisionQuery query{0, Plane_Task(plane)};
    World_TraceLines(m.world, starts, ends, results, count, QTASK_EVENT_COLLISIONEVAL, &query, 0xFFFFFFFFu);
    const float mass = body.body.mass;
    float deepest = 0.0f;
    for (int k = 0; k < count; k++) {
        if (!results[k].hit) continue;
        // The distance from the top of the line to the ground. At 2 m the ground just meets the
        // contact point; smaller values mean that the wheel has sunk in.
        const float d = float(starts[k].z - results[k].point.z);
        if (d < 0.0f || d > PLANE_GEAR_REACH) continue;
        float f;
        if (d >= PLANE_GEAR_REST) {
            // Rises from 0 at full reach to one whole spring force at the rest distance. With 2 m
            // and 1.85 m, d = 1.925 gives 0.075 / 0.15, half the force.
            f = (PLANE_GEAR_REACH - d) / (PLANE_GEAR_REACH - PLANE_GEAR_REST) * mass * PLANE_GEAR_SPRING_G;
        } else {
            // Continues from 1 at the rest distance up to 2 at d = 0, so the force has no jump
            // where the two formulas meet. With 1.85 m, d = 0.925 gives 1.5 times the force.
            f = ((PLANE_GEAR_REST - d) / PLANE_GEAR_REST + 1.0f) * mass * PLANE_GEAR_SPRING_G;
            if (PLANE_GEAR_REST - d > deepest) deepest = PLANE_GEAR_REST - d;
        }
        const Vec3 force{0.0f, 0.0f, f};
        PhysicsBody_AddForce(&body.body, &force, &levers[k]);
        // Wheel friction that depends on the thrust and is applied once for each touching gear. At
        // thrust 1 three gears leave 0.8 * 0.8 * 0.8 = 0.512 of the horizontal speed; at 1.25
        // nothing is lost; at 0 the first contact stops the plane.
        const float keep = plane->vehicle.vRealThrust * 0.8f;
        body.body.velocity.x *= keep;
        body.body.velocity.y *= keep;
        body.body.angularVelocity.x *= 0.98f;
        body.body.angularVelocity.y *= 0.98f;
        body.body.angularVelocity.z *= 0.98f;
        plane->gearTouching++;
    }
    if (plane->gearTouching > 0) PhysicsMotion_SplitVelocity(&body.body);
    // Only the deepest gear counts, so several sunken gears do not add up. With 1.85 m, distances
    // of 1.6 and 1.7 lift the plane by 0.25.
    if (deepest > 0.0f) {
        Vec3d at = m.base.obj.position;
        at.z += deepest;
        Plane_MoveTo(plane, at);
    }
}

void Plane_SoundChannels(Plane* plane) {
    if (plane->soundChannels == nullptr) return;
    const float values[2] = {plane->vehicle.vRealThrust, plane->vehicle.vRealThrust > 0.01f ? 1.0f : 0.0f};
    for (int i = 0; i < 2; i++) {
        uint32_t bits;
        // The channel block holds raw bits, so the float is copied bit by bit; a plain assignment
        // would turn 0.8 into 0. The first value is the thrust, the second a switch that is 1
        // above a thrust of 0.01.
        std::memcpy(&bits, &values[i], sizeof(bits));
        plane->soundChannels->values[i] = bits;
    }
}

}  // namespace

// --- Registration -----------------------------------------------------------------

void Plane_Register() {
    Plane_Type = TaskType_Create(0, int32_t(sizeof(Plane)), "Plane", Vehicle_GetTypeID());
    TaskType_SetHandler(Plane_Type, QTASK_EVENT_CREATE, Plane_OnCreate);
    TaskType_SetHandler(Plane_Type, QTASK_EVENT_RUN, Plane_OnRun);
    TaskType_SetHandler(Plane_Type, QTASK_EVENT_DELETE, Plane_OnDelete);
    TaskType_SetHandler(Plane_Type, Param_GetParameterListEvent(), Plane_GetParameterList);
    TaskType_SetHandler(Plane_Type, Param_GetUpdateInternalDataEvent(), Plane_OnUpdateInternalData);
    Plane_SetHandlerIf(UpdateSoundParameterList_Event, Plane_OnSoundParameters);
    Plane_SetHandlerIf(AnimTask_GetUpdateAnimDataEvent(), Plane_OnUpdateAnimData);
    Plane_SetHandlerIf(AnimTask_GetChannelDescriptionEvent(), Plane_OnChannelDescription);
    Plane_SetHandlerIf(AnimTask_GetKeyframeSizeEvent(), Plane_OnKeyframeSize);
    Plane_SetHandlerIf(AnimTask_GetSaveKeyframeEvent(), Plane_OnSaveKeyframe);
    Plane_SetHandlerIf(AnimTask_GetRestoreKeyframeEvent(), Plane_OnRestoreKeyframe);
    Plane_SetHandlerIf(AnimTask_GetReadChannelsEvent(), Plane_OnReadChannels);
    Plane_SetHandlerIf(DynCubeObjRemove_Event, Plane_OnDynCubeObjRemove);
    Plane_SetHandlerIf(ParsePhysicsObjType_Event, Plane_OnParseType);
    // The type exists from the first line of this function, but the parameter list and the script
    // constant need to be in place before levels are loaded.
    TaskType_SetAllowSaveAll(Plane_Type);
    Plane_BuildParameterList();
    Script_RegisterIntConstant(PLANE_CONSTANT, Plane_Type);
}

void Plane_Unregister() {
    if (Plane_Type != QTASK_TYPE_UNDEFINED) Script_RemoveSymbol(PLANE_CONSTANT);
    ParamList_Free(plane_params);
    plane_params = nullptr;
    TaskType_DeleteAndClear(&Plane_Type);
}

uint16_t Plane_GetTypeID() { return Plane_Type; }

Plane* Plane_FromTask(QTask* task) {
    // Types derived from the plane are accepted too. After Plane_Unregister the type is undefined
    // and every task is turned down.
    if (task == nullptr || Plane_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Plane_Type)) return nullptr;
    return reinterpret_cast<Plane*>(task);
}

const VehiclePhysicsBlock* Plane_GetBlock(const Plane* plane) {
    const PhysicsObjType* type = plane != nullptr ? plane->vehicle.physics.type : nullptr;
    return type != nullptr ? static_cast<const VehiclePhysicsBlock*>(type->parameters) : nullptr;
}

float Plane_GetRadius(const Plane* plane) {
    const ModelObj& model = plane->vehicle.physics.rigid.model;
    // The largest scale is used so that the sphere still covers an unevenly scaled model: scales
    // 1, 2 and 1 with a model radius of 5 give 10. Without a model the radius is the scale alone.
    const float scale = std::fmax(model.scale.x, std::fmax(model.scale.y, model.scale.z));
    return scale * (model.model != nullptr ? VirModel_GetRadius(model.model) : 1.0f);
}

/*
Plane_CopySurfaces: the two control surfaces, 4 m to either side, share
the tail record's coefficient half and half. They are the plane's own: the
shared type keeps its records as defined.
*/
void Plane_CopySurfaces(Plane* plane) {
    const VehiclePhysicsBlock* block = Plane_GetBlock(plane);
    if (block == nullptr) return;
    const int n = block->surfaceCount < VEHICLE_MAX_SURFACES ? block->surfaceCount : VEHICLE_MAX_SURFACES;
    plane->surfaceCount = n;
    for (int i = 0; i < n; i++) plane->baseSurfaces[i] = block->surfaces[i];
    if (n >= PLANE_MIN_SURFACES) {
        const VehicleSurface& tail = block->surfaces[2];
        for (int side = 0; side < 2; side++) {
            VehicleSurface& s = plane->baseSurfaces[3 + side];
            // Records 3 and 4 of the type are overwritten here. A tail coefficient of 0.4 gives
            // each side 0.2, while the tail record itself keeps its 0.4.
            s.coefficient = tail.coefficient * 0.5f;
            s.direction = tail.direction;
            s.point = Vec3{side == 0 ? PLANE_SURFACE_SPAN : -PLANE_SURFACE_SPAN, -tail.point.y, tail.point.z};
        }
    }
    for (int i = 0; i < n; i++) plane->surfaces[i] = plane->baseSurfaces[i];
}

void Plane_ResetStates(Plane* plane) {
    plane->canopyOpen = plane->canopyParam;
    plane->gearDown = plane->gearParam;
    // The gear and hatch states start at the same value as the gear switch, so a plane that starts
    // with its gear down has it fully out instead of moving it.
    plane->gearState = int8_t(plane->gearParam);
    plane->hatchState = int8_t(plane->gearParam);
    plane->vehicle.brake = 0;
    plane->catapult = 0;
    plane->forceZChannel = 0;
    if (plane->vehicle.physics.type != nullptr) Plane_CopySurfaces(plane);
}

/*
Plane_ApplyChannels: a channel of -1 holds no event. Tick 0 puts the plane
back at its recorded start; a later tick flies one step; a negative tick
only takes the channels.
*/
void Plane_ApplyChannels(Plane* plane, int32_t tick, const float* channels) {
    Vehicle& v = plane->vehicle;
    const float thrust = channels[PLANE_CHANNEL_THRUST];
    // The thrust goal lasts until the next event, unlike the steering targets below, which are
    // replaced on each call.
    if (thrust != PLANE_CHANNEL_NONE) v.vIdealThrust = thrust;
    // The three steering channels have no "no event" value: -1 is full deflection to one side
    // here.
    v.controlTargets[0] = channels[PLANE_CHANNEL_ALPHA];
    v.controlTargets[1] = channels[PLANE_CHANNEL_BETA];
    v.controlTargets[2] = channels[PLANE_CHANNEL_GAMMA];
    if (channels[PLANE_CHANNEL_COCKPIT] != PLANE_CHANNEL_NONE) {
        // The value is a toggle, not a state: 1 flips the canopy, 0 leaves it. Gear and force Z
        // work in the same way.
        plane->canopyOpen = uint8_t((plane->canopyOpen ^ int32_t(channels[PLANE_CHANNEL_COCKPIT])) & 1);
    }
    if (channels[PLANE_CHANNEL_GEAR] != PLANE_CHANNEL_NONE) {
        plane->gearDown = uint8_t((plane->gearDown ^ int32_t(channels[PLANE_CHANNEL_GEAR])) & 1);
    }
    // Brake and catapult are on just while an event is present, and any event will do, even one
    // with the value 0.
    v.brake = channels[PLANE_CHANNEL_BRAKE] != PLANE_CHANNEL_NONE ? 1 : 0;
    plane->catapult = channels[PLANE_CHANNEL_CATAPULT] != PLANE_CHANNEL_NONE ? 1 : 0;
    if (channels[PLANE_CHANNEL_FORCEZ] != PLANE_CHANNEL_NONE) {
        plane->forceZChannel = uint8_t((plane->forceZChannel ^ int32_t(channels[PLANE_CHANNEL_FORCEZ])) & 1);
    }
    if (tick < 0) return;
    if (tick > 0) {
        Plane_FlightStep(plane);
        // The parts move after the flight step, so a gear that folds or unfolds now affects the
        // ground contact in the next step.
        if (QTask* parts = Vehicle_GetPartContainer(&v)) Task_SendEvent(parts, QTASK_EVENT_RUN, nullptr);
        return;
    }
    PhysicsObj& body = v.physics;
    ModelObj& m = Plane_Model(plane);
    // From here on the start state replaces what was taken from the channels above, so toggles,
    // thrust and steering given at tick 0 have no lasting effect.
    Plane_MoveTo(plane, body.startPosition);
    m.orientation = body.startOrientation;
    if (body.type != nullptr) PhysicsObj_SetType(&body, body.type);
    // Both thrusts are set, so the engine starts at its power instead of climbing to it.
    v.vRealThrust = v.vIdealThrust = v.originalThrust;
    for (int i = 0; i < 3; i++) v.controls[i] = v.controlTargets[i] = 0.0f;
    // The states first, so that the new gears take the reset gear state's pose.
    Plane_ResetStates(plane);
    Plane_RebuildParts(plane);
    // The spin of an earlier flight would otherwise carry over into the new one.
    body.body.angularMomentum = Vec3{0.0f, 0.0f, 0.0f};
    body.body.angularVelocity = Vec3{0.0f, 0.0f, 0.0f};
    // Comes after the start orientation has been set, because a derived start speed points along
    // it.
    Plane_SetStartVelocity(plane);
    Plane_UpdateParts(plane);
}

void Plane_FlightStep(Plane* plane) {
    Vehicle& v = plane->vehicle;
    if (!Vehicle_CanStep(&v)) return;
    const VehiclePhysicsBlock* block = Plane_GetBlock(plane);
    if (block == nullptr) return;
    PhysicsObj& body = v.physics;
    ModelObj& m = Plane_Model(plane);
    const float* b = block->coefficients;
    const float mass = body.body.mass;
    // A plane on its wheels touches the ground too, though its body's contacts are off.
    const bool onGround = body.touchingCount != 0 || plane->gearTouching != 0;

    // 1. Speed as a share of the top speed (a type without one has no speed damping).
    const float topSpeed = b[PLANE_B_TOP_SPEED] * PLANE_KMH_TO_UNITS;
    const float ratio = topSpeed > 0.0f ? Plane_Clamp01(body.body.speed / topSpeed) : 0.0f;

    // 2. The body's contacts carry it only while the gear is up.
    for (int i = 0; i < body.contactCount && i < PHYSICSOBJ_MAX_CONTACTS; i++) {
        // With the gear down the springs of Plane_GearContact carry the plane, and enabled body
        // contacts would push against the ground a second time.
        body.contacts[i].enabled = plane->gearDown ? 0 : 1;
    }

    // 3. Thrust.
    const float rate = v.vRealThrust >= 0.8f ? b[PLANE_B_RATE_HIGH] : b[PLANE_B_RATE_LOW];
    float goal = v.vIdealThrust;
    // On the ground anything below full thrust is cut, so 0.8 merely taxis at 0.2 while 1.0 and
    // above give full power for take-off. A goal of 0.5 becomes -0.1, which the cut-off below
    // turns into 0.
    if (onGround && goal < 1.0f) goal -= 0.6f;
    if (v.vRealThrust < goal) {
        // The real thrust moves by one rate step and stops exactly at the goal, so it cannot swing
        // around it.
        v.vRealThrust = v.vRealThrust + rate < goal ? v.vRealThrust + rate : goal;
    } else if (v.vRealThrust > goal) {
        v.vRealThrust = v.vRealThrust - rate > goal ? v.vRealThrust - rate : goal;
    }
    if (v.vRealThrust < 0.001f) v.vRealThrust = 0.0f;

    // 4. Controls.
    const float damp = 0.995f - ratio * 0.00083f;
    const float smooth[3] = {b[PLANE_B_PITCH_SMOOTH], b[PLANE_B_ROLL_SMOOTH], b[PLANE_B_YAW_SMOOTH]};
    for (int i = 0; i < 3; i++) {
        // With a smoothing of 0.9, an old control of 0 and a target of 1, a slow plane gets 0.1 *
        // 0.995 = 0.0995. The damping keeps a held control slightly below its target and grows
        // with speed, from 0.995 to about 0.9942.
        v.controls[i] = (smooth[i] * v.controls[i] + (1.0f - smooth[i]) * v.controlTargets[i]) * damp;
    }

    const int n = plane->surfaceCount;
    if (n >= PLANE_MIN_SURFACES) {
        // 5. Control surfaces.
        const bool moving = !onGround || body.body.speed >= 10.0f;
        if ((v.controls[0] != 0.0f || v.controls[1] != 0.0f || v.controls[2] != 0.0f) && moving) {
            const float a = v.controls[0] * b[PLANE_B_PITCH] * PLANE_HALF_DEGREE;
            const float r = v.controls[1] * b[PLANE_B_ROLL] * PLANE_HALF_DEGREE;
            const float limit = b[PLANE_B_PITCH];
            // Pitch turns both surfaces the same way and roll turns them against each other: a =
            // 0.1 and r = 0.05 give -0.15 on one side and -0.05 on the other.
            const float angles[2] = {std::fmin(-(r + a), limit), std::fmin(r - a, limit)};
            for (int side = 0; side < 2; side++) {
                // Turned from the neutral direction, so the angle is absolute and does not add to
                // that of the last step.
                plane->surfaces[3 + side].direction = Plane_TurnX(plane->baseSurfaces[3 + side].direction, angles[side]);
            }
        }
        // 6. The air brake.
        const float c1 = plane->baseSurfaces[1].coefficient, c2 = plane->baseSurfaces[2].coefficient;
        if (v.brake) {
            plane->surfaces[1].coefficient = 3.0f * c1;
            plane->surfaces[2].coefficient = 0.75f * c2;
            // Three quarters of the half share, matching the cut made to the tail: 0.75 * 0.5 =
            // 0.375.
            plane->surfaces[3].coefficient = 0.375f * c2;
            plane->surfaces[4].coefficient = 0.375f * c2;
        } else {
            // Put back from the neutral set, so releasing the brake leaves no trace of the
            // scaling.
            for (int i = 1; i <= 4; i++) plane->surfaces[i].coefficient = plane->baseSurfaces[i].coefficient;
        }
    }

    // 7. Catapult.
    const Vec3 centre{0.0f, 0.0f, 0.0f};
    if (plane->catapult) {
        const Vec3 push{0.0f, mass * PLANE_CATAPULT_FACTOR, 0.0f};
        // Acts at the centre, so it pushes the plane forward without turning it.
        PhysicsBody_AddForce(&body.body, &push, &centre);
    }

    // 8. Engine, 10 m ahead; in the air it turns with the rudder.
    if (v.vRealThrust != 0.0f) {
        const float f = mass * v.vRealThrust * PLANE_GRAVITY;
        Vec3 force{0.0f, f, 0.0f};
        if (!onGround) {
            const float g = b[PLANE_B_YAW] * v.controls[2] * PLANE_HALF_DEGREE;
            // The force keeps its size and only tilts sideways. Because it acts ahead of the
            // centre, the sideways part yaws the plane; on the ground it points straight ahead and
            // has no turning effect.
            force = Vec3{-std::sin(g) * f, std::cos(g) * f, 0.0f};
        }
        const Vec3 arm{0.0f, PLANE_ENGINE_ARM, 0.0f};
        PhysicsBody_AddForce(&body.body, &force, &arm);
    }

    // 9. Landing gear.
    Plane_GearContact(plane, block);

    // 10. Air and the physics step.
    if (!PhysicsObj_IsAtRest(&body)) {
        // Slow taxiing skips the air forces; in the air they apply at any speed.
        if (n != 0 && (!onGround || body.body.speed > PLANE_SURFACE_SPEED)) {
            PhysicsSurface records[VEHICLE_MAX_SURFACES];
            for (int i = 0; i < n; i++) {
                const VehicleSurface& s = plane->surfaces[i];
                records[i] = PhysicsSurface{s.coefficient, s.direction, s.point};
            }
            // The air stands still, so the wind felt by the surfaces is the plane's velocity
            // reversed.
            const Vec3 wind{-body.body.velocity.x, -body.body.velocity.y, -body.body.velocity.z};
            PhysicsBody_AddSurfaceForces(&body.body, &wind, &m.orientation, records, n, PLANE_AIR_COEFFICIENT);
        }
        CollisionQuery query{0, Plane_Task(plane)};
        if (m.world != nullptr) {
            PhysicsObj_Step(&body, PLANE_GRAVITY, 1.0f, 0.92f, m.world, QTASK_EVENT_COLLISIONEVAL, &query);
        } else {
            // Without a world there is nothing to collide with, so the body is only moved by its
            // forces.
            PhysicsObj_Integrate(&body, PLANE_GRAVITY, 1.0f, 0.92f);
        }
    }

    // 11. Parts follow; 12. the sound's channels.
    Plane_UpdateParts(plane);
    Plane_SoundChannels(plane);
}

/*
Plane_KeysToChannels: the arrows fly (unless Ctrl is held), Z and X yaw,
the digit row sets the thrust from 0.80 to 1.25 (the key left of 1 stops
the engine), N and M nudge it; new presses of C, G, K and Q toggle the
canopy, the gear, the catapult and the force-Z state; B brakes while held.
*/
void Plane_KeysToChannels(const Plane* plane, const uint8_t* keys, const uint8_t* previous, float* channels) {
    // The high bit of a key's byte marks it as down. A new press needs it set now and clear in the
    // previous state, so a held key toggles just once.
    auto held = [&](int k) { return (keys[k] & 0x80) != 0; };
    auto pressed = [&](int k) { return held(k) && (previous[k] & 0x80) == 0; };
    auto key = [&](int k) { return held(k) ? 1.0f : 0.0f; };
    // While Ctrl is held the two channels keep whatever the caller put in them.
    if (!held(PLANE_KEY_LCONTROL) && !held(PLANE_KEY_RCONTROL)) {
        channels[PLANE_CHANNEL_BETA] = key(PLANE_KEY_RIGHT) - key(PLANE_KEY_LEFT);
        channels[PLANE_CHANNEL_ALPHA] = key(PLANE_KEY_DOWN) - key(PLANE_KEY_UP);
    }
    channels[PLANE_CHANNEL_GAMMA] = key(PLANE_KEY_X) - key(PLANE_KEY_Z);
    float thrust = PLANE_CHANNEL_NONE;
    if (held(PLANE_KEY_GRAVE)) thrust = 0.0f;
    for (int i = 0; i < 10; i++) {
        // With several digits held the highest one wins, and any digit overrides the stop key.
        if (held(PLANE_KEY_1 + i)) thrust = 0.8f + 0.05f * float(i);
    }
    const float target = plane != nullptr ? plane->vehicle.vIdealThrust : 0.0f;
    // Nudges start from the thrust goal, not the real thrust. From a stopped engine N jumps to
    // 0.8, while M gives 0.01. If both are pressed in the same step, M wins.
    if (pressed(PLANE_KEY_N)) thrust = std::fmax(target - 0.01f, PLANE_THRUST_LOW);
    if (pressed(PLANE_KEY_M)) thrust = std::fmin(target + 0.01f, PLANE_THRUST_HIGH);
    channels[PLANE_CHANNEL_THRUST] = thrust;
    channels[PLANE_CHANNEL_COCKPIT] = pressed(PLANE_KEY_C) ? 1.0f : PLANE_CHANNEL_NONE;
    channels[PLANE_CHANNEL_GEAR] = pressed(PLANE_KEY_G) ? 1.0f : PLANE_CHANNEL_NONE;
    channels[PLANE_CHANNEL_CATAPULT] = pressed(PLANE_KEY_K) ? 1.0f : PLANE_CHANNEL_NONE;
    channels[PLANE_CHANNEL_FORCEZ] = pressed(PLANE_KEY_Q) ? 1.0f : PLANE_CHANNEL_NONE;
    channels[PLANE_CHANNEL_BRAKE] = held(PLANE_KEY_B) ? 1.0f : PLANE_CHANNEL_NONE;
}

// --- What the parts read and write ----------------------------------------------------

int Plane_GetGearFlags(QTask* task, uint8_t* gearDown, int8_t* hatchState) {
    Plane* plane = Plane_FromTask(task);
    if (plane == nullptr) return 0;
    *gearDown = plane->gearDown;
    *hatchState = plane->hatchState;
    return 1;
}

void Plane_SetGearState(QTask* task, int8_t state) {
    if (Plane* plane = Plane_FromTask(task)) plane->gearState = state;
}

void Plane_SetHatchState(QTask* task, int8_t state) {
    if (Plane* plane = Plane_FromTask(task)) plane->hatchState = state;
}

int Plane_GetHatchFlags(QTask* task, uint8_t* gearDown, int8_t* gearState) {
    Plane* plane = Plane_FromTask(task);
    if (plane == nullptr) return 0;
    *gearDown = plane->gearDown;
    *gearState = plane->gearState;
    return 1;
}
