// Car: the task type of a car or truck placed in a level (see car.h).
#include "vehicles/car.h"

#include <cmath>
#include <cstring>

#include <cstddef>
#include <cstdio>

#include "core/flowclock.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "objects/wire.h"
#include "core/input.h"
#include "core/objectfile.h"
#include "core/random.h"
#include "core/serialize.h"
#include "game/computermap.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "vehicles/cardrive.h"
#include "vehicles/carblocks.h"
#include "vehicles/vehicleparts.h"
#include "weapons/explosion.h"
#include "weapons/weapontype.h"
#include "world/animtask.h"
#include "world/editrigidobj.h"
#include "world/magicobj.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/tagitem.h"

// Makes a drivable car or truck that can be blown up out of a generic vehicle task: handlers
// answer the engine's events, and they work on one Car record reached by casting the QTask
// pointer. The level's parameters become model, physics type, pose and view cone; after that,
// animation channels set the controls and step the physics, while the run event looks after sound,
// door, gun detector and parts. A hit only raises a flag, which the run event turns into
// explosions, a countdown and a wreck, after which it leaves the car alone. The type and its
// parameter lists are shared by the cars and must be registered before the first one is created.
uint16_t Car_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t CAR_PARAM_FLAGS = 7;
// For the view cone's angles: the default 90 degrees becomes about 1.571 radians.
constexpr float CAR_DEG_TO_RAD = 3.14159265358979f / 180.0f;
// World lengths are in these units, so the default view length of 50 m becomes 204800.
constexpr float CAR_UNITS_PER_METRE = 4096.0f;
// The notify list, and the explosion-target list every blast sends ExplosionHit to.
constexpr int CAR_NOTIFY_REGISTRY = 1;
constexpr int CAR_EXPLOSION_REGISTRY = 0;
// Bodies tell the objects near them where they are from 1 m above their origin.
constexpr double CAR_NOTIFY_LIFT = 4096.0;
// The detector's class mask, flags and view and sight periods.
constexpr uint32_t CAR_DETECTOR_CLASSES = 1;
constexpr uint32_t CAR_DETECTOR_FLAGS = 4;
constexpr int32_t CAR_DETECTOR_VIEW_STEPS = 4;
constexpr int32_t CAR_DETECTOR_SIGHT_STEPS = 8;

// Keyboard key codes of the input layer's key array.
constexpr int CAR_KEY_GRAVE = 0x29;
constexpr int CAR_KEY_1 = 0x02;  // 1 to 9 and 0 follow in order
constexpr int CAR_KEY_B = 0x30;
constexpr int CAR_KEY_N = 0x31;
constexpr int CAR_KEY_M = 0x32;
constexpr int CAR_KEY_L = 0x26;
constexpr int CAR_KEY_LCONTROL = 0x1D;
constexpr int CAR_KEY_RCONTROL = 0x9D;
constexpr int CAR_KEY_LEFT = 0xCB;
constexpr int CAR_KEY_RIGHT = 0xCD;
// The thrust of the keys 1, 2, ..., 9, 0.
constexpr float CAR_DIGIT_THRUST[10] = {-0.25f, -0.125f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};

constexpr AnimChannelDescription CAR_CHANNEL_DESCRIPTIONS[CAR_CHANNELS] = {
    {"dGamma", 0.0f, -360.0f, 360.0f}, {"Thrust", 0.0f, 0.0f, 1.0f}, {"PilotAnim", 0.0f, 0.0f, 1.0f},
    {"Break", 0.0f, 0.0f, 1.0f},       {"Lights", 0.0f, 0.0f, 1.0f}};

// Explosions of a destroyed car.
constexpr const char* CAR_DEBRIS_SOUND = "1009_01_1";
constexpr const char* CAR_EXPLOSION_SOUND = "explo_03_l";
constexpr int32_t CAR_EXPLOSION_AIEVENT = 20;
constexpr int32_t CAR_EXPLOSION_AIFLAGS = 0x402;
constexpr float CAR_EXPLOSION_AIRANGE = 307200.0f;  // 75 m

// The level script reaches the byte by its offset inside the Car. The table's length is passed as
// a literal 1 wherever it is used, so another entry means changing those calls too.
constexpr LevelObjectByteVariable car_variables[] = {{"isExploded", offsetof(Car, isExploded)}};

const ParamRange car_viewLengthRange{0.0, 1000.0};
const ParamRange car_angleRange{-360.0, 360.0};
// Both lists hold offsets, not addresses in one car, so one pair serves every car.
// Car_BuildParameterList makes them and Car_Unregister frees them.
ParamList* car_params;
ParamList* car_saved;

void Car_MakeWreck(Car* car);

// The task sits at the very start of the Car through the chain of first members. Each cast from
// QTask* back to Car* here depends on that layout.
QTask* Car_Task(Car* car) { return &car->vehicle.physics.rigid.model.base.obj.task; }
ModelObj& Car_Model(Car* car) { return car->vehicle.physics.rigid.model; }

// Ends an owned task and gives up the reference to it. The task may have gone by itself while the
// reference was kept, so the two are checked separately; the pointer is nulled, which makes a
// second call harmless.
void Car_DeleteRef(QTaskRef** ref) {
    if (*ref == nullptr) return;
    if (QTask* task = QTaskRef_GetTask(*ref)) Task_Delete(task);
    Task_ReleaseRef(*ref);
    *ref = nullptr;
}

void Car_InitDetector(Car* car) {
    AIDetection_InitDetector(&car->detector, 0, CAR_DETECTOR_FLAGS, CAR_DETECTOR_CLASSES, CAR_DETECTOR_VIEW_STEPS,
                             CAR_DETECTOR_SIGHT_STEPS);
}

// The detector empty and set up again, as after a falling "Can fire".
void Car_ResetDetector(Car* car) {
    AIDetection_ClearDetector(&car->detector);
    Car_InitDetector(car);
}

// Every part follows the car's pose.
void Car_UpdateParts(Car* car) {
    QTask* parts = Vehicle_GetPartContainer(&car->vehicle);
    // An event id outside the table means the event was not registered, and then there is nothing
    // to send.
    if (parts == nullptr || UpdateMagicObj_Event >= QTASK_MAX_EVENTS) return;
    ModelObj& m = Car_Model(car);
    // The message carries the addresses of the car's own position and orientation, so the parts
    // read the pose as it stands when the event arrives.
    MagicObjUpdateMessage message{&m.base.obj.position, &m.orientation, Car_Task(car)};
    Task_SendEventToChildren(parts, UpdateMagicObj_Event, &message);
}

// NULL also when the wanted type was not registered, which lets Car_GunDetector fall back to the
// car's own pose.
QTask* Car_FindPart(Car* car, uint16_t type) {
    QTask* parts = Vehicle_GetPartContainer(&car->vehicle);
    if (parts == nullptr || type == QTASK_TYPE_UNDEFINED) return nullptr;
    return Task_FindChild(parts, type);
}

// Gives each field a default that the level's parameters may overwrite later. The car is filed in
// the world at the origin for now, because its start position is known only when
// Car_OnUpdateInternalData runs and moves it.
void Car_OnCreate(QTask* task, void*) {
    Car* car = reinterpret_cast<Car*>(task);
    ModelObj& m = Car_Model(car);
    RigidObj_Reset(&car->vehicle.physics.rigid, Game_GetCurrentWorld());
    const Vec3d origin{0.0, 0.0, 0.0};
    if (m.world != nullptr) CubeWorld_Insert(&m.base, &origin, m.world, Car_GetRadius(car));
    car->soundChannels = new CarSoundChannels{3, {0, 0, 0}};
    car->engineSound = nullptr;
    car->wreck = nullptr;
    car->vehicle.physics.modelName[0] = '\0';
    std::memset(&car->wheels, 0, sizeof(car->wheels));
    Vehicle_InitBase(&car->vehicle);
    Vehicle_AddLive(&car->vehicle);
    car->vehicle.originalThrust = 0.0f;
    car->gunActive = 0;
    car->destroyed = 0;
    car->isExploded = 0;
    // No step has run yet, so a car created in step 0 still runs in that step.
    car->lastRunStep = -1;
    // -1 means that no explosion has begun; Car_ExplosionSequence starts one only from this value.
    car->explosionCountdown = -1;
    LevelExpression_Init(&car->openDoor);
    LevelExpression_Init(&car->canFire);
    LevelExpression_Init(&car->playSound);
    car->viewAlpha = 90.0f;
    car->viewGamma = 90.0f;
    car->viewLength = 50.0f;
    std::memset(&car->gun, 0, sizeof(car->gun));
    std::snprintf(car->gun.barrelModel, sizeof(car->gun.barrelModel), "%s", "661_04_1");
    car->gun.maxAlpha = 90.0f;
    car->gun.maxGamma = 360.0f;
    car->gun.ammo = 10000;
    car->gun.alphaSpeed = 360.0f;
    car->gun.gammaSpeed = 360.0f;
    car->gun.betaSpeed = 1000.0f;
    car->gun.accuracy = 0.3f;
    std::snprintf(car->gun.weaponId, sizeof(car->gun.weaponId), "%s", "WEAPON_ID_M2HB");
    // Counts as already stepped, so the first Car_OnRun does not send the pose to the parts.
    car->stepped = 1;
    car->symbolsRegistered = 0;
    std::memset(&car->detector, 0, sizeof(car->detector));
    std::memset(&car->detectorView, 0, sizeof(car->detectorView));
    Car_InitDetector(car);
    car->vehicle.physics.startPosition = origin;
    Matrix_SetIdentity(&car->vehicle.physics.startOrientation);
    Matrix_SetIdentity(&m.orientation);
    if (Attach_Event < QTASK_MAX_EVENTS) Task_SendEventUp(task, Attach_Event, &m.attach);
    ModelObj_StoreRelativeTransform(&m);
    // From here on blasts reach this task, so Car_OnDelete has to take it off the list again.
    if (QTaskList* list = ObjMsg_GetRegistry(CAR_EXPLOSION_REGISTRY)) QTaskList_Add(list, task);
}

/*
Car_OnUpdateInternalData: the parameters applied. A model that is not there
is written back as "** name **" once, so that the editor shows it missing;
such a car has no physics type and does not drive.
*/
void Car_OnUpdateInternalData(QTask* task, void*) {
    Car* car = reinterpret_cast<Car*>(task);
    PhysicsObj& body = car->vehicle.physics;
    ModelObj& m = Car_Model(car);
    car->destroyed = 0;
    car->isExploded = 0;
    Car_ResetDetector(car);
    car->gunActive = 0;
    // The live thrust and its target both restart from the level's value, so the car does not ease
    // over from an old thrust.
    car->vehicle.vIdealThrust = car->vehicle.vRealThrust = car->vehicle.originalThrust;
    // The position is set directly as well, so that a car without a world is placed too; the move
    // that follows keeps the world's filing in agreement with it.
    m.base.obj.position = body.startPosition;
    if (m.world != nullptr) CubeWorld_Move(&body.startPosition, &m.base, m.world, Car_GetRadius(car));
    m.orientation = body.startOrientation;
    // Three cases: no model drops the old one and the physics type, a different model brings its
    // own type, and the same model changes nothing here. In the last case Car_ApplyType is not
    // called, so controls, brake and suspension keep their values.
    VirModel* model = Vehicle_FindModel(&car->vehicle);
    if (model == nullptr) {
        if (m.model != nullptr) RigidObj_SetModel(nullptr, &body.rigid);
        Car_ApplyType(car, nullptr);
    } else if (model != m.model) {
        RigidObj_SetModel(model, &body.rigid);
        Car_ApplyType(car, PhysicsObjType_Find(body.modelName));
    }
    car->detectorView.alpha = double(car->viewAlpha * CAR_DEG_TO_RAD);
    car->detectorView.gamma = double(car->viewGamma * CAR_DEG_TO_RAD);
    car->detectorView.length = double(car->viewLength * CAR_UNITS_PER_METRE);
    // The parts are told after the car's own values are in place, since they can ask the car for
    // some of them, such as the gun parameters.
    if (QTask* parts = Vehicle_GetPartContainer(&car->vehicle)) {
        Task_SendEventToChildren(parts, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    // The three sources are parameters themselves, so they are compiled again whenever the
    // parameters change.
    LevelExpression_Compile(&car->openDoor, task);
    LevelExpression_Compile(&car->canFire, task);
    LevelExpression_Compile(&car->playSound, task);
}

// One explosion of the sequence, with what every explosion of a car shares.
void Car_Explode(Car* car, const Vec3d& at, int32_t delay, float damage, float radius, float falloff, float scorch,
                 int32_t fireballs) {
    ExplosionRequest r{};
    r.centre = at;
    r.detonations = 1;
    r.delay = delay;
    r.damage = damage;
    r.radius = radius;
    r.falloff = falloff;
    r.scorchSize = scorch;
    r.fragments = 3;
    r.fireballs = fireballs;
    r.surface = nullptr;
    // The constant goes in as the model of the fragments; the blast's sound is the one set next.
    r.fragmentModel = CAR_DEBRIS_SOUND;
    r.sound = CAR_EXPLOSION_SOUND;
    r.aiEvent = CAR_EXPLOSION_AIEVENT;
    r.aiFlags = CAR_EXPLOSION_AIFLAGS;
    r.aiRange = CAR_EXPLOSION_AIRANGE;
    r.owner = nullptr;
    r.falloffKind = 1;
    Explosion_Spawn(&r);
}

/*
Car_ExplosionSequence: once destroyed, the car blows up (at its explosion
vertices when its type lists them, with random delays, else once at its
centre) and counts down to its wreck: 30 steps after vertex explosions, 10
after a single one. The wreck takes its place; the parts go and the car
leaves the world.
*/
void Car_ExplosionSequence(Car* car) {
    // Called at the end of each run step, but idle until a hit has set the flag.
    if (!car->destroyed) return;
    ModelObj& m = Car_Model(car);
    const CarPhysicsBlock* block = Car_GetBlock(car);
    if (car->explosionCountdown == -1) {
        const int32_t vertices = block != nullptr ? block->explosionVertexCount : 0;
        if (vertices > 0) {
            for (int32_t i = 0; i < vertices && i < CAR_MAX_EXPLOSION_VERTICES; i++) {
                // A delay of 0 to 29 steps, so the blasts fall inside the 30 steps before the
                // wreck appears. Each vertex takes one number from the level's generator, so the
                // vertex count changes what later users of that generator draw.
                const int32_t delay = int32_t(Random_Next(Game_GetLevelRandom()) % 30u);
                // Starting from the car's centre means that a vertex lookup which writes nothing
                // still leaves a sensible place for the blast.
                Vec3d at = m.base.obj.position;
                Obj_GetMagicVertexWorld(&at, Car_Task(car), block->explosionVertices[i]);
                // In metres: a radius of 6 and a falloff and scorch size of 1.5 each.
                Car_Explode(car, at, delay, 3.0f, 24576.0f, 6144.0f, 6144.0f, 2);
            }
            car->explosionCountdown = CAR_WRECK_STEPS_VERTICES;
        } else {
            const float r = Car_GetRadius(car);
            // The single blast scales with the car: a radius of 8192 units (2 m) gives a blast
            // radius of 2048, a falloff of 409.6 and a scorch size of about 41.
            Car_Explode(car, m.base.obj.position, 0, 1.0f, r * 0.25f, r * 0.05f, r * 0.005f, 1);
            car->explosionCountdown = CAR_WRECK_STEPS_PLAIN;
        }
    }
    // The call that starts the countdown also takes the first step off it. From 30 the values
    // before each call are 30, 29 and so on to 1, so the wreck comes on the 30th call, 29 steps
    // after the first.
    if (car->explosionCountdown > -1) {
        const int32_t before = car->explosionCountdown--;
        if (before == 1) {
            // The wreck copies the car's pose and reads its model name from the physics type, so
            // it is made before the car is taken apart.
            Car_MakeWreck(car);
            Car_DeleteRef(&car->engineSound);
            Vehicle_DeleteParts(&car->vehicle);
            DynCubeObjRemoveData remove{m.world};
            Task_SendEvent(Car_Task(car), DynCubeObjRemove_Event, &remove);
            // The countdown now stands at 0, and another call would carry it on to -1, where the
            // sequence starts over. This flag prevents that, because Car_OnRun returns early once
            // it is set.
            car->isExploded = 1;
        }
    }
}

// The engine sound plays unless "Play sound" reads 0; a stopped one starts anew.
void Car_EngineSound(Car* car) {
    // An expression that is empty or did not compile counts as "play".
    if (LevelExpression_IsValid(&car->playSound) && LevelExpression_Evaluate(&car->playSound, Car_Task(car)) == 0.0) {
        Car_DeleteRef(&car->engineSound);
        return;
    }
    if (QTaskRef_GetTask(car->engineSound) != nullptr) return;
    const CarPhysicsBlock* block = Car_GetBlock(car);
    if (block == nullptr) return;
    // The reference is still held but its sound has ended by itself; it is released before a new
    // one takes its place, or it would leak.
    if (car->engineSound != nullptr) {
        Task_ReleaseRef(car->engineSound);
        car->engineSound = nullptr;
    }
    // The name may fill its whole field without a closing zero, so the copy has one byte more and
    // is always terminated.
    char name[sizeof(block->engineSound) + 1];
    std::memcpy(name, block->engineSound, sizeof(block->engineSound));
    name[sizeof(block->engineSound)] = '\0';
    if (name[0] == '\0') return;
    // When no sound could be created the reference stays NULL, and the next run step tries again.
    if (QTask* sound = SoundDef_CreateInstance(name, Car_Task(car))) car->engineSound = Task_NewRef(sound);
}

// The mounted gun's detector looks from the gun (or the car) while "Can fire" holds.
void Car_GunDetector(Car* car) {
    // Without a valid expression both the detector and the active flag are left as they are.
    if (!LevelExpression_IsValid(&car->canFire)) return;
    // The previous state is kept to notice the change from firing to not firing: the detector is
    // reset once at that change, not in each idle step.
    const uint8_t was = car->gunActive;
    car->gunActive = LevelExpression_Evaluate(&car->canFire, Car_Task(car)) != 0.0 ? 1 : 0;
    if (car->gunActive) {
        ModelObj& m = Car_Model(car);
        // With a gun mounted, the view starts at its barrel and turns with the gun; otherwise it
        // uses the car's centre and heading.
        QTask* gunTask = Car_FindPart(car, AIStationaryGun_Type);
        if (gunTask != nullptr) {
            AIStationaryGun* gun = reinterpret_cast<AIStationaryGun*>(gunTask);
            AIStationaryGun_GetBarrelPosition(gun, &car->detectorView.eye);
            car->detectorView.orientation = reinterpret_cast<ModelObj*>(gunTask)->orientation;
        } else {
            car->detectorView.eye = m.base.obj.position;
            car->detectorView.orientation = m.orientation;
        }
        AIDetection_Update(&car->detector, &car->detectorView, Car_Task(car), 0);
    } else if (was) {
        Car_ResetDetector(car);
    }
}

// The work of one step, in an order that matters: neighbours hear of the car, the expressions are
// read, children and parts run, and the explosion comes last because it may delete the parts.
void Car_OnRun(QTask* task, void*) {
    Car* car = reinterpret_cast<Car*>(task);
    const int32_t step = Flow_GetStepCount();
    // The run event can arrive more than once in a step; only the first one counts, so sounds,
    // children and the explosion countdown advance once.
    if (step == car->lastRunStep) return;
    car->lastRunStep = step;
    if (car->isExploded) return;
    ModelObj& m = Car_Model(car);
    if (QTaskList* list = ObjMsg_GetRegistry(CAR_NOTIFY_REGISTRY); list != nullptr && Notify_Event < QTASK_MAX_EVENTS) {
        const Vec3d& p = m.base.obj.position;
        // The record lives on the stack, so it is valid only while the events are being sent.
        NotifyRecord record{task, Vec3d{p.x, p.y, p.z + CAR_NOTIFY_LIFT}, Car_GetRadius(car)};
        for (int i = 0; i < list->count; i++) {
            // Empty places in the list are passed over, and the count is read again on each round.
            if (QTask* member = list->items[i]) Task_SendEvent(member, Notify_Event, &record);
        }
    }
    Car_EngineSound(car);
    if (LevelExpression_IsValid(&car->openDoor)) {
        // The value is cut to a whole number, so 0.9 counts as 0 and 1.5 as 1.
        CarDoor_SetOpen(task, int32_t(LevelExpression_Evaluate(&car->openDoor, task)));
    }
    Car_GunDetector(car);
    Task_RunChildren(task);
    // The parts hang in a container of their own, not among the car's children, so running the
    // children does not reach them.
    if (QTask* parts = Vehicle_GetPartContainer(&car->vehicle)) Task_RunChildren(parts);
    // Car_ApplyChannels sets this flag when it has driven the car. If it has not done so since the
    // last run, the parts are given the pose here, and the guns among them get a run event after
    // it.
    if (!car->stepped) {
        Car_UpdateParts(car);
        if (QTask* parts = Vehicle_GetPartContainer(&car->vehicle); parts != nullptr && AIStationaryGun_Type != QTASK_TYPE_UNDEFINED) {
            for (QTask* c = Task_GetFirstChild(parts); c != nullptr; c = Task_GetNextSibling(c)) {
                if (TaskType_IsA(c->type, AIStationaryGun_Type)) Task_SendEvent(c, QTASK_EVENT_RUN, nullptr);
            }
        }
    }
    // The flag holds for a single run; the next channel update has to set it again.
    car->stepped = 0;
    Car_ExplosionSequence(car);
}

// Takes back what creation and later steps set up. The order matters where one thing still uses
// another: parts and sounds go while the data they read from the car still exists.
void Car_OnDelete(QTask* task, void*) {
    Car* car = reinterpret_cast<Car*>(task);
    ModelObj& m = Car_Model(car);
    // The parts go first, while the physics type and the rest of the record they may ask for are
    // still there.
    Vehicle_DeleteParts(&car->vehicle);
    car->vehicle.physics.type = nullptr;
    PhysicsBody_FreeForces(&car->vehicle.physics.body);
    // The wreck is not a child of the car in the tree but belongs to it through this reference, so
    // it goes with the car.
    Car_DeleteRef(&car->wreck);
    Car_DeleteRef(&car->engineSound);
    // A car still filed in the world leaves it, whatever its flag says: a level
    // script may set "isExploded" on a car the explosion never took out.
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) CubeWorld_Remove(m.world, &m.base);
    if (QTaskList* list = ObjMsg_GetRegistry(CAR_EXPLOSION_REGISTRY)) QTaskList_RemoveIfPresent(list, task);
    // Sounds were given this address by Car_OnSoundParameters, so the channels are freed only
    // after the engine sound is gone.
    delete car->soundChannels;
    car->soundChannels = nullptr;
    // The script variable points into this record, so it has to be withdrawn before the memory
    // goes.
    LevelObject_SetByteVariables(task, car_variables, 1, 0, &car->symbolsRegistered);
    LevelExpression_Free(&car->openDoor);
    LevelExpression_Free(&car->canFire);
    LevelExpression_Free(&car->playSound);
    Vehicle_RemoveLive(&car->vehicle);
    AIDetection_ClearDetector(&car->detector);
}

/*
Car_OnExplosionHit: only a rocket destroys a car: the blast's weapon must be
a gun whose "Weapon ID" names one of the two rocket launchers, and it must do
damage where the car stands.
*/
void Car_OnExplosionHit(QTask* task, void* data) {
    Car* car = reinterpret_cast<Car*>(task);
    const ExplosionHitInfo* info = static_cast<const ExplosionHitInfo*>(data);
    // A car that has already become a wreck takes no further hits.
    if (info == nullptr || car->isExploded) return;
    const WeaponType* weapon = WeaponType_GetFromID(info->extraWord);
    if (!Car_WeaponDestroys(weapon)) return;
    // There is no health to wear down: any damage above zero at the car's position is enough. Only
    // the flag is set here, and the blasts and deletions wait for the next run step, outside the
    // sending of this event.
    const float damage = Explosion_DamageAtPoint(&info->record, &Car_Model(car).base.obj.position, task,
                                                 Car_GetRadius(car));
    if (damage > 0.0f) car->destroyed = 1;
}

// Unlike a blast, a destroyed hit zone is enough whatever weapon did it.
void Car_OnHitZoneDestroyed(QTask* task, void*) { reinterpret_cast<Car*>(task)->destroyed = 1; }

void Car_OnUpdateAnimData(QTask* task, void* data) {
    AnimUpdateData* update = static_cast<AnimUpdateData*>(data);
    if (update == nullptr || update->channels == nullptr) return;
    Car_ApplyChannels(reinterpret_cast<Car*>(task), update->tick, update->channels);
}

void Car_OnChannelDescription(QTask*, void* data) {
    Vehicle_AnswerChannelDescription(data, CAR_CHANNEL_DESCRIPTIONS, CAR_CHANNELS);
}

void Car_OnKeyframeSize(QTask*, void* data) {
    // Adds to the total instead of setting it, as other data may share the keyframe. The amount
    // must equal what saving and restoring move their pointers by.
    if (AnimKeyframeSize* size = static_cast<AnimKeyframeSize*>(data)) size->size += int32_t(sizeof(CarKeyframe));
}

void Car_OnSaveKeyframe(QTask* task, void* data) {
    AnimSaveKeyframe* save = static_cast<AnimSaveKeyframe*>(data);
    if (save == nullptr || save->destination == nullptr) return;
    // The start is remembered because the vehicle's handler may move the destination itself. At
    // the end the pointer is set from this start, so it advances by exactly one CarKeyframe and
    // not by the vehicle's share on top.
    uint8_t* record = save->destination;
    Vehicle_SaveKeyframeHandler(task, data);
    // The vehicle's part was written at the start of the record, so it must remain the first
    // member of CarKeyframe; only the car's own fields are filled in here.
    CarKeyframe* k = reinterpret_cast<CarKeyframe*>(record);
    k->zero = 0;
    k->brake = reinterpret_cast<Car*>(task)->vehicle.brake;
    k->zeroByte = 0;
    save->destination = record + sizeof(CarKeyframe);
}

void Car_OnRestoreKeyframe(QTask* task, void* data) {
    AnimRestoreKeyframe* restore = static_cast<AnimRestoreKeyframe*>(data);
    if (restore == nullptr || restore->source == nullptr) return;
    Car* car = reinterpret_cast<Car*>(task);
    CarKeyframe k;
    // Copied out because the stream gives no promise of alignment for the structure.
    std::memcpy(&k, restore->source, sizeof(k));
    Vehicle_RestoreKeyframe(&k.vehicle, &car->vehicle);
    car->vehicle.brake = k.brake;
    ModelObj& m = Car_Model(car);
    m.base.obj.position = k.vehicle.position;
    if (m.world != nullptr) CubeWorld_Move(&k.vehicle.position, &m.base, m.world, Car_GetRadius(car));
    // Must match the size reported by Car_OnKeyframeSize, or whatever is read next starts at the
    // wrong byte.
    restore->source += sizeof(CarKeyframe);
}

void Car_OnReadChannels(QTask* task, void* data) {
    AnimUpdateData* read = static_cast<AnimUpdateData*>(data);
    if (read == nullptr || read->channels == nullptr) return;
    Car* car = reinterpret_cast<Car*>(task);
    const KeyboardState* keyboard = Keyboard_Get();
    // Without a keyboard the channels keep whatever the caller put in them.
    if (keyboard == nullptr) return;
    Car_KeysToChannels(car, keyboard->current, keyboard->previous, read->channels);
}

void Car_OnSoundParameters(QTask* task, void* data) {
    Car* car = reinterpret_cast<Car*>(task);
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (answer == nullptr) return;
    ModelObj& m = Car_Model(car);
    // The answer holds addresses inside the car, not copies, so it is good only as long as the car
    // lives.
    answer->position = &m.base.obj.position;
    answer->orientation = m.orientation.m;
    answer->channels = reinterpret_cast<uintptr_t*>(car->soundChannels);
}

void Car_OnDynCubeObjRegister(QTask* task, void* data) {
    // The explosion took the car out of the world; refusing here keeps a later registration from
    // putting it back beside its wreck.
    if (reinterpret_cast<Car*>(task)->isExploded) return;
    TaskType_CallBaseHandler(Car_Type, DynCubeObjRegister_Event, task, data);
}

void Car_OnDynCubeObjRemove(QTask* task, void* data) {
    TaskType_CallBaseHandler(Car_Type, DynCubeObjRemove_Event, task, data);
    // A car out of the world makes no engine noise. The explosion has already dropped the sound
    // when it sends this event, and the second call then does nothing.
    Car_DeleteRef(&reinterpret_cast<Car*>(task)->engineSound);
}

void Car_OnGetGunParams(QTask* task, void* data) {
    if (AIStationaryGunParamsQuery* query = static_cast<AIStationaryGunParamsQuery*>(data)) {
        // Hands out the car's own record, so the gun sees the values last read from the
        // parameters.
        query->answer = &reinterpret_cast<Car*>(task)->gun;
    }
}

void Car_OnLineOfSight(QTask* task, void* data) {
    AIDetectionSightQuery* query = static_cast<AIDetectionSightQuery*>(data);
    // Neither the observer nor its target may block the line between them: a car's own view can
    // start at its centre, inside its body.
    if (query != nullptr) query->takesPart = (query->observer == task || query->target == task) ? 0 : 1;
}

void Car_OnGetDetector(QTask* task, void* data) {
    Car* car = reinterpret_cast<Car*>(task);
    if (AIDetectorAndView* answer = static_cast<AIDetectorAndView*>(data)) {
        answer->detector = &car->detector;
        answer->view = &car->detectorView;
    }
}

// The map computer may follow a car.
void Car_OnComputerMapFollow(QTask*, void* data) {
    if (data != nullptr) *static_cast<int32_t*>(data) = 1;
}

void Car_OnRegisterSymbols(QTask* task, void*) {
    LevelObject_SetByteVariables(task, car_variables, 1, 1, &reinterpret_cast<Car*>(task)->symbolsRegistered);
}
void Car_OnRemoveSymbols(QTask* task, void*) {
    LevelObject_SetByteVariables(task, car_variables, 1, 0, &reinterpret_cast<Car*>(task)->symbolsRegistered);
}

void Car_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = car_params; }
void Car_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = car_saved; }

// The wreck at the car's place, replacing any earlier one.
void Car_MakeWreck(Car* car) {
    // The old wreck goes even when no new one can be made, as for a car without a physics type or
    // without a wreck model.
    Car_DeleteRef(&car->wreck);
    const CarPhysicsBlock* block = Car_GetBlock(car);
    if (block == nullptr || block->wreckModel[0] == '\0') return;
    ModelObj& m = Car_Model(car);
    char wreck[sizeof(block->wreckModel) + 1];
    std::memcpy(wreck, block->wreckModel, sizeof(block->wreckModel));
    wreck[sizeof(block->wreckModel)] = '\0';
    // The wreck becomes a child of the car's parent, so it does not depend on the car staying in
    // the world.
    if (EditRigidObj* w = EditRigidObj_Create(Car_Task(car)->parent, wreck, &m.base.obj.position, &m.orientation)) {
        car->wreck = Task_NewRef(reinterpret_cast<QTask*>(w));
    }
}

/*
Car_OnDeSerialize: after a saved state was read. The motion values follow
the loaded velocity; a car saved after it exploded gets its parts back (they
went with the explosion) and its wreck again.
*/
void Car_OnDeSerialize(QTask* task, void* data) {
    Car* car = reinterpret_cast<Car*>(task);
    // The inherited handler goes first; the steps below work on what it has restored.
    TaskType_CallBaseHandler(Car_Type, Serialize_GetDeSerializeEvent(), task, data);
    PhysicsMotion_SplitVelocity(&car->vehicle.physics.body);
    Car_ResetDetector(car);
    // Neither the flag nor the countdown is in the saved list, so a car saved between the hit and
    // its wreck comes back undamaged.
    car->destroyed = 0;
    car->explosionCountdown = -1;
    ModelObj& m = Car_Model(car);
    // The container is missing when the parts were deleted with the explosion; a car that still
    // has its parts keeps them.
    if (m.magicContainer == nullptr) {
        m.magicContainer = MagicObjContainer_Create(nullptr, task);
        const int flag = RigidObj_GetLodIndex(task) == -1 ? 1 : 0;
        ModelObj_CreateMagicObjs(&m, m.magicContainer, task, flag, DynCubeObj_IsFiled(&m.base) ? 1 : 0);
    }
    // Removed in either case: loading a state from before the explosion must not leave the later
    // wreck standing beside the whole car.
    Car_DeleteRef(&car->wreck);
    if (car->isExploded) Car_MakeWreck(car);
}

void Car_BuildParameterList() {
    // The list is made for 24 entries, the number of rows below; a new row needs this number
    // raised.
    ParamList* list = ParamList_Create(24);
    const uint8_t f = CAR_PARAM_FLAGS;
    const ParamRange* any = nullptr;
    struct Row {
        const char* name;
        int type;
        size_t offset;
        const ParamRange* range;
    };
    const Row rows[] = {
        {"Position", ParamType_GetObjectPos(), offsetof(Car, vehicle.physics.startPosition), any},
        {"Orientation", ParamType_GetReal32x9(), offsetof(Car, vehicle.physics.startOrientation), any},
        {"Original Thrust", ParamType_GetReal32(), offsetof(Car, vehicle.originalThrust), any},
        {"Speed", ParamType_GetReal32x3(), offsetof(Car, vehicle.physics.startSpeed), any},
        {"Model", ParamType_GetString16(), offsetof(Car, vehicle.physics.modelName), any},
        {"Collision detection", ParamType_GetBool8(), offsetof(Car, vehicle.physics.collisionDetection), any},
        {"Force Z", ParamType_GetBool8(), offsetof(Car, vehicle.physics.forceZ), any},
        {"Open door", ParamType_GetVarString(), offsetof(Car, openDoor.source), any},
        {"Can fire", ParamType_GetVarString(), offsetof(Car, canFire.source), any},
        {"Play sound", ParamType_GetVarString(), offsetof(Car, playSound.source), any},
        {"ViewCone Alpha (degrees)", ParamType_GetDegrees(), offsetof(Car, viewAlpha), any},
        {"ViewCone Gamma (degrees)", ParamType_GetDegrees(), offsetof(Car, viewGamma), any},
        {"ViewCone Length (meter)", ParamType_GetReal32(), offsetof(Car, viewLength), &car_viewLengthRange},
        {"Barrel model", ParamType_GetString16(), offsetof(Car, gun.barrelModel), any},
        {"Rotationsound", ParamType_GetString16(), offsetof(Car, gun.rotationSound), any},
        {"Min Alpha (deg)", ParamType_GetReal32(), offsetof(Car, gun.minAlpha), &car_angleRange},
        {"Max Alpha (deg)", ParamType_GetReal32(), offsetof(Car, gun.maxAlpha), &car_angleRange},
        {"Max Gamma (deg)", ParamType_GetReal32(), offsetof(Car, gun.maxGamma), &car_angleRange},
        {"Ammo", ParamType_GetInt32(), offsetof(Car, gun.ammo), any},
        {"Alpha speed (deg/sec)", ParamType_GetReal32(), offsetof(Car, gun.alphaSpeed), any},
        {"Gamma speed (deg/sec)", ParamType_GetReal32(), offsetof(Car, gun.gammaSpeed), any},
        {"Beta speed (deg/sec)", ParamType_GetReal32(), offsetof(Car, gun.betaSpeed), any},
        {"Accuracy", ParamType_GetReal32(), offsetof(Car, gun.accuracy), ParamRange_Unit()},
        {"WeaponID", ParamType_GetString32(), offsetof(Car, gun.weaponId), any},
    };
    for (const Row& row : rows) {
        // The list is given the address of the range, so the ranges have to live as long as the
        // list, which is why they are file-level constants.
        ParamList_Add(list, row.name, row.type, int(row.offset), f,
                      const_cast<void*>(static_cast<const void*>(row.range)));
    }
    car_params = list;

    // The saved state: the model object's entries, then the motion, the
    // explosion and the thrusts.
    ParamList* inherited = nullptr;
    const uint16_t listEvent = Serialize_GetSerializeParameterListEvent();
    QTaskHandler parentList = listEvent < QTASK_MAX_EVENTS ? QTask_GetHandler(listEvent, RigidDynCubeObj_Type) : nullptr;
    // The handler is called directly with no task, which works only for handlers that do not look
    // at it, as Car_GetSavedList does not.
    if (parentList != nullptr) parentList(nullptr, &inherited);
    // A copy is extended, so the base type's list stays as it is and Car_Unregister can free this
    // one by itself. Without an inherited list the saved state is just the five rows below.
    ParamList* saved = inherited != nullptr ? ParamList_CopyExtend(inherited, 5) : ParamList_Create(5);
    const Row state[] = {
        {"Velocity", ParamType_GetReal32x3(), offsetof(Car, vehicle.physics.body.velocity), any},
        {"VelocityDir", ParamType_GetReal32x3(), offsetof(Car, vehicle.physics.body.direction), any},
        {"isExploded", ParamType_GetBool8(), offsetof(Car, isExploded), any},
        {"vRealThrust", ParamType_GetReal32(), offsetof(Car, vehicle.vRealThrust), any},
        {"vIdealThrust", ParamType_GetReal32(), offsetof(Car, vehicle.vIdealThrust), any},
    };
    for (const Row& row : state) ParamList_Add(saved, row.name, row.type, int(row.offset), f, nullptr);
    car_saved = saved;
}

// For events owned by other modules: one that was not registered has an id outside the table and
// is skipped without a message.
void Car_SetHandlerIf(uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(Car_Type, event, handler);
}

}  // namespace

/*
Car_Register: the type under Vehicle with its parameters, channels,
keyframes, detector, gun parameters and level variable.
*/
void Car_Register() {
    // The type comes first, since the handlers are attached to it. The modules whose events are
    // used below must be registered earlier still, because Car_SetHandlerIf drops an event that
    // has no id yet.
    Car_Type = TaskType_Create(0, int32_t(sizeof(Car)), "Car", Vehicle_GetTypeID());
    TaskType_SetHandler(Car_Type, QTASK_EVENT_CREATE, Car_OnCreate);
    TaskType_SetHandler(Car_Type, QTASK_EVENT_RUN, Car_OnRun);
    TaskType_SetHandler(Car_Type, QTASK_EVENT_DELETE, Car_OnDelete);
    TaskType_SetHandler(Car_Type, Param_GetParameterListEvent(), Car_GetParameterList);
    TaskType_SetHandler(Car_Type, Param_GetUpdateInternalDataEvent(), Car_OnUpdateInternalData);
    Car_SetHandlerIf(UpdateSoundParameterList_Event, Car_OnSoundParameters);
    Car_SetHandlerIf(ObjMsg_GetExplosionHitEvent(), Car_OnExplosionHit);
    Car_SetHandlerIf(Vehicle_GetHitZoneDestroyedEvent(), Car_OnHitZoneDestroyed);
    Car_SetHandlerIf(AnimTask_GetUpdateAnimDataEvent(), Car_OnUpdateAnimData);
    Car_SetHandlerIf(AnimTask_GetChannelDescriptionEvent(), Car_OnChannelDescription);
    Car_SetHandlerIf(AnimTask_GetKeyframeSizeEvent(), Car_OnKeyframeSize);
    Car_SetHandlerIf(AnimTask_GetSaveKeyframeEvent(), Car_OnSaveKeyframe);
    Car_SetHandlerIf(AnimTask_GetRestoreKeyframeEvent(), Car_OnRestoreKeyframe);
    Car_SetHandlerIf(AnimTask_GetReadChannelsEvent(), Car_OnReadChannels);
    Car_SetHandlerIf(AIDetection_GetLineOfSightEvent(), Car_OnLineOfSight);
    Car_SetHandlerIf(AIDetection_GetDetectorEvent(), Car_OnGetDetector);
    Car_SetHandlerIf(DynCubeObjRegister_Event, Car_OnDynCubeObjRegister);
    Car_SetHandlerIf(DynCubeObjRemove_Event, Car_OnDynCubeObjRemove);
    Car_SetHandlerIf(AIStationaryGunGetGunParams_Event, Car_OnGetGunParams);
    Car_SetHandlerIf(ComputerMapFollowQTask_Event, Car_OnComputerMapFollow);
    Car_SetHandlerIf(ObjMsg_GetWeaponCollisionEvaluateEvent(), ObjMsg_CollideUnlessListed);
    Car_SetHandlerIf(QTask_GetRegisterLevelScriptSymbolsEvent(), Car_OnRegisterSymbols);
    Car_SetHandlerIf(QTask_GetRemoveLevelScriptSymbolsEvent(), Car_OnRemoveSymbols);
    Car_SetHandlerIf(Serialize_GetSerializeParameterListEvent(), Car_GetSavedList);
    Car_SetHandlerIf(Serialize_GetDeSerializeEvent(), Car_OnDeSerialize);
    TaskType_SetAllowSaveAll(Car_Type);
    Car_BuildParameterList();
    Script_RegisterIntConstant("TASKTYPE_CAR", Car_Type);
}

// Undoes the registration in reverse order. No car should be left by then, as its handlers hand
// out the lists freed here.
void Car_Unregister() {
    Script_RemoveSymbol("TASKTYPE_CAR");
    ParamList_Free(car_params);
    car_params = nullptr;
    ParamList_Free(car_saved);
    car_saved = nullptr;
    TaskType_DeleteAndClear(&Car_Type);
}

// The checked way from a task to a car: types derived from Car pass, while NULL, other types and
// the time before registration give NULL.
Car* Car_FromTask(QTask* task) {
    if (task == nullptr || Car_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Car_Type)) return nullptr;
    return reinterpret_cast<Car*>(task);
}

// NULL for a NULL car as well as for one without a physics type, so callers can test the block
// alone.
const CarPhysicsBlock* Car_GetBlock(const Car* car) {
    return car != nullptr && car->vehicle.physics.type != nullptr ? Car_GetPhysicsBlock(car->vehicle.physics.type)
                                                                   : nullptr;
}

float Car_GetRadius(const Car* car) { return Vehicle_GetRadius(&car->vehicle); }

// Puts the controls at rest and ties the car to a physics type, or to none.
// Car_OnUpdateInternalData uses it when the model changes or is missing.
void Car_ApplyType(Car* car, PhysicsObjType* type) {
    PhysicsObj& body = car->vehicle.physics;
    Vehicle& v = car->vehicle;
    v.vRealThrust = v.vIdealThrust = v.originalThrust;
    // Values and targets are cleared together, so no control goes on moving towards an old target.
    for (int i = 0; i < 3; i++) v.controls[i] = v.controlTargets[i] = 0.0f;
    v.brake = 0;
    if (type == nullptr) {
        body.type = nullptr;
        // Counting against no block leaves the wheel record without entries from the former type.
        CarDrive_CountWheels(&car->wheels, nullptr);
        return;
    }
    // The type must be set before the block is fetched, because Car_GetBlock reads it from the
    // body. Tick 0 in Car_ApplyChannels repeats the type and the ride offset in the same order.
    PhysicsObj_SetType(&body, type);
    const CarPhysicsBlock* block = Car_GetBlock(car);
    CarDrive_ApplyRideOffset(&body, block);
    CarDrive_CountWheels(&car->wheels, block);
    std::memset(car->wheels.suspensionOffset, 0, sizeof(car->wheels.suspensionOffset));
}

/*
Car_KeysToChannels: the channels the editor records while a designer drives
the car from the keyboard. The digit row sets the thrust in eighths, N and M
nudge it, B brakes, a new press of L switches the lights.
*/
void Car_KeysToChannels(const Car* car, const uint8_t* keys, const uint8_t* previous, float* channels) {
    // The top bit of a key's byte says that it is down; a press is a key down now that was up in
    // the previous state.
    auto held = [&](int k) { return (keys[k] & 0x80) != 0; };
    auto pressed = [&](int k) { return held(k) && (previous[k] & 0x80) == 0; };
    channels[CAR_CHANNEL_STEER] = 0.0f;
    if (!held(CAR_KEY_LCONTROL) && !held(CAR_KEY_RCONTROL)) {
        // Left gives -1, right 1, and both together cancel out to 0. With either Control key down
        // the arrows do not steer.
        channels[CAR_CHANNEL_STEER] = (held(CAR_KEY_RIGHT) ? 1.0f : 0.0f) - (held(CAR_KEY_LEFT) ? 1.0f : 0.0f);
    }
    // Later keys win: a digit over the grave key, a higher digit over a lower one, and N or M over
    // all of them. Holding 1 and 5 gives 0.375, the value for 5. With no thrust key the channel
    // stays empty and the car keeps its thrust.
    float thrust = CAR_CHANNEL_NONE;
    if (held(CAR_KEY_GRAVE)) thrust = 0.0f;
    for (int i = 0; i < 10; i++) {
        if (held(CAR_KEY_1 + i)) thrust = CAR_DIGIT_THRUST[i];
    }
    // One step for each press, not for each frame held, counted from the current target and kept
    // within 0 to 1: from 0.995, M gives 1.
    if (pressed(CAR_KEY_N)) thrust = std::fmax(car->vehicle.vIdealThrust - 0.01f, 0.0f);
    if (pressed(CAR_KEY_M)) thrust = std::fmin(car->vehicle.vIdealThrust + 0.01f, 1.0f);
    channels[CAR_CHANNEL_THRUST] = thrust;
    channels[CAR_CHANNEL_BRAKE] = held(CAR_KEY_B) ? 1.0f : CAR_CHANNEL_NONE;
    channels[CAR_CHANNEL_LIGHTS] = pressed(CAR_KEY_L) ? 1.0f : CAR_CHANNEL_NONE;
}

/*
Car_ApplyChannels: a channel of -1 holds no value; the brake channel brakes
with any value. Tick 0 puts the car back to its start, whole again.
*/
void Car_ApplyChannels(Car* car, int32_t tick, float* channels) {
    Vehicle& v = car->vehicle;
    // An empty channel keeps the earlier target, whereas steering below is taken over as it comes.
    if (channels[CAR_CHANNEL_THRUST] != CAR_CHANNEL_NONE) v.vIdealThrust = channels[CAR_CHANNEL_THRUST];
    v.controlTargets[2] = channels[CAR_CHANNEL_STEER];
    v.brake = channels[CAR_CHANNEL_BRAKE] != CAR_CHANNEL_NONE ? 1 : 0;
    PhysicsObj& body = v.physics;
    ModelObj& model = body.rigid.model;
    if (tick != 0) {
        if (QTask* parts = Vehicle_GetPartContainer(&v)) Task_SendEvent(parts, QTASK_EVENT_RUN, nullptr);
        // Tells Car_OnRun that the car was driven in this step, so it does not pass the pose on a
        // second time.
        car->stepped = 1;
        CarDrive_Step(car, model.world, nullptr);
        return;
    }
    model.base.obj.position = body.startPosition;
    model.orientation = body.startOrientation;
    if (model.world != nullptr && DynCubeObj_IsFiled(&model.base)) {
        CubeWorld_Move(&model.base.obj.position, &model.base, model.world, Car_GetRadius(car));
    }
    // The caller's array is changed too: its thrust now reads as empty, so the original thrust
    // restored below is not replaced by the value that came in.
    channels[CAR_CHANNEL_THRUST] = -1.0f;
    channels[CAR_CHANNEL_PILOT] = -2.0f;
    if (body.type != nullptr) {
        PhysicsObj_SetType(&body, body.type);
        CarDrive_ApplyRideOffset(&body, Car_GetBlock(car));
    }
    v.vRealThrust = v.vIdealThrust = v.originalThrust;
    v.controls[2] = v.controlTargets[2] = 0.0f;
    car->destroyed = 0;
    car->isExploded = 0;
    car->explosionCountdown = -1;
    // Tick 0 returns without a physics step, so the parts are brought to the restored pose here.
    Car_UpdateParts(car);
}

int Car_WeaponDestroys(const WeaponType* weapon) {
    // Checked before the id is looked at: anything that is not a gun leaves the car whole,
    // whatever it is called.
    if (weapon == nullptr || weapon->weaponClass != WEAPONTYPE_GUN) return 0;
    char id[sizeof(weapon->weaponId) + 1];
    std::memcpy(id, weapon->weaponId, sizeof(weapon->weaponId));
    id[sizeof(weapon->weaponId)] = '\0';
    // The name may stand anywhere in the id, so an id with more text before or after it also
    // counts.
    return std::strstr(id, "WEAPON_ID_RPG7") != nullptr || std::strstr(id, "WEAPON_ID_RPG18") != nullptr;
}

// --- Wheel slots the car's Wheel parts take -------------------------------------------

int32_t Car_TakeWheelSlot(QTask* task) {
    Car* car = Car_FromTask(task);
    const CarPhysicsBlock* block = Car_GetBlock(car);
    if (block == nullptr) return -1;
    // Bounded by the type's wheel count and by the table, as the type's data could name more
    // wheels than there are slots.
    for (int i = 0; i < block->wheelCount && i < CAR_MAX_WHEELS; i++) {
        if (!car->wheels.slots[i].present) {
            car->wheels.slots[i].present = 1;
            car->wheels.count++;
            return i;
        }
    }
    return -1;
}

void Car_ReleaseWheelSlot(QTask* task, int32_t slot) {
    Car* car = Car_FromTask(task);
    // A slot that is already free is ignored, so releasing twice does not lower the count twice.
    if (car == nullptr || slot < 0 || slot >= CAR_MAX_WHEELS || !car->wheels.slots[slot].present) return;
    car->wheels.slots[slot].present = 0;
    car->wheels.count--;
}

// Collects what a wheel part needs to know from three places: the type's wheel entry, the body's
// contact and the car's wheel record. Returns 0 and writes nothing when the slot or the car does
// not fit.
int Car_GetWheelView(QTask* task, int32_t slot, CarWheelView* out) {
    Car* car = Car_FromTask(task);
    const CarPhysicsBlock* block = Car_GetBlock(car);
    if (block == nullptr || out == nullptr || slot < 0 || slot >= block->wheelCount || slot >= CAR_MAX_WHEELS) return 0;
    const CarWheelEntry& entry = block->wheels[slot];
    const PhysicsObj& body = car->vehicle.physics;
    const int32_t c = entry.contactIndex;
    // The entry's contact number comes from the type's data and may not exist on this body;
    // contact point, suspension offset and side then read as zero, and the call still succeeds.
    const bool valid = c >= 0 && c < body.contactCount;
    out->contact = c;
    out->driven = entry.driven;
    out->steering = entry.steering;
    out->steeringRange = entry.steeringRange;
    out->touching = car->wheels.slots[slot].touching;
    out->contactPoint = valid ? body.contacts[c].localPosition : Vec3{0.0f, 0.0f, 0.0f};
    // The suspension offset is stored by contact number, while the touching flag above is stored
    // by wheel slot; the two indices need not be equal.
    out->suspensionOffset = valid ? car->wheels.suspensionOffset[c] : 0.0f;
    out->rideOffset = block->rideOffset;
    out->side = valid ? body.contacts[c].a : 0;
    out->differential = block->differential;
    out->driveFactor = block->vehicle.coefficients[CARDRIVE_COEF_DRIVE_FACTOR];
    out->drivenCount = car->wheels.drivenCount;
    return 1;
}
