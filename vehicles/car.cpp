// Car: the task type of a car or truck placed in a level (see car.h).
#include "vehicles/car.h"

#include <cmath>
#include <cstring>

#include "core/flowclock.h"
#include "core/pc_error.h"
#include "vehicles/carblocks.h"
#include "vehicles/vehicleparts.h"
#include "world/animtask.h"
#include "world/modelobj.h"

uint16_t Car_Type = QTASK_TYPE_UNDEFINED;

namespace {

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


void Car_OnCreate(QTask* task, void*) {
    Car* car = reinterpret_cast<Car*>(task);
    car->soundChannels = new CarSoundChannels{3, {0, 0, 0}};
    car->engineSound = nullptr;
    car->wreck = nullptr;
    std::memset(&car->wheels, 0, sizeof(car->wheels));
    Vehicle_InitBase(&car->vehicle);
    Vehicle_AddLive(&car->vehicle);
    car->vehicle.originalThrust = 0.0f;
    car->gunActive = 0;
    car->destroyed = 0;
    car->isExploded = 0;
    car->lastRunStep = -1;
    car->explosionCountdown = -1;
    LevelExpression_Init(&car->openDoor);
    LevelExpression_Init(&car->canFire);
    LevelExpression_Init(&car->playSound);
    car->viewAlpha = 90.0f * 3.14159265f / 180.0f;
    car->viewGamma = 90.0f * 3.14159265f / 180.0f;
    car->viewLength = 50.0f;
    std::memset(&car->gun, 0, sizeof(car->gun));
    std::strncpy(car->gun.barrelModel, "661_04_1", sizeof(car->gun.barrelModel) - 1);
    car->gun.maxAlpha = 90.0f;
    car->gun.maxGamma = 360.0f;
    car->gun.ammo = 10000;
    car->gun.alphaSpeed = 360.0f;
    car->gun.gammaSpeed = 360.0f;
    car->gun.betaSpeed = 1000.0f;
    car->gun.accuracy = 0.3f;
    std::strncpy(car->gun.weaponId, "WEAPON_ID_M2HB", sizeof(car->gun.weaponId) - 1);
    car->stepped = 1;
    std::memset(car->previousKeys, 0, sizeof(car->previousKeys));
}

/*
Car_ExplosionSequence: once destroyed, the car counts down to its wreck: 10
steps for a plain car, 30 for one whose explosions go off at its explosion
vertices; at the end its parts are gone and it is out of the world.
*/
void Car_ExplosionSequence(Car* car) {
    if (!car->destroyed) return;
    if (car->explosionCountdown == -1) {
        const CarPhysicsBlock* block = Car_GetBlock(car);
        const bool vertices = block != nullptr && block->explosionVertexCount > 0;
        car->explosionCountdown = vertices ? CAR_WRECK_STEPS_VERTICES : CAR_WRECK_STEPS_PLAIN;
    }
    if (car->explosionCountdown > -1) {
        const int32_t before = car->explosionCountdown--;
        if (before == 1) {
            Vehicle_DeleteParts(&car->vehicle);
            car->isExploded = 1;
        }
    }
}

void Car_OnRun(QTask* task, void*) {
    Car* car = reinterpret_cast<Car*>(task);
    const int32_t step = Flow_GetStepCount();
    if (step == car->lastRunStep) return;
    car->lastRunStep = step;
    if (car->isExploded) return;
    if (QTask* parts = Vehicle_GetPartContainer(&car->vehicle)) Task_SendEvent(parts, QTASK_EVENT_RUN, nullptr);
    car->stepped = 0;
    Car_ExplosionSequence(car);
}

void Car_OnDelete(QTask* task, void*) {
    Car* car = reinterpret_cast<Car*>(task);
    Vehicle_DeleteParts(&car->vehicle);
    PhysicsBody_FreeForces(&car->vehicle.physics.body);
    if (car->engineSound != nullptr) {
        if (QTask* sound = QTaskRef_GetTask(car->engineSound)) Task_Delete(sound);
        Task_ReleaseRef(car->engineSound);
        car->engineSound = nullptr;
    }
    if (car->wreck != nullptr) {
        if (QTask* wreck = QTaskRef_GetTask(car->wreck)) Task_Delete(wreck);
        Task_ReleaseRef(car->wreck);
        car->wreck = nullptr;
    }
    delete car->soundChannels;
    car->soundChannels = nullptr;
    LevelExpression_Free(&car->openDoor);
    LevelExpression_Free(&car->canFire);
    LevelExpression_Free(&car->playSound);
    Vehicle_RemoveLive(&car->vehicle);
}

void Car_OnUpdateAnimData(QTask* task, void* data) {
    AnimUpdateData* update = static_cast<AnimUpdateData*>(data);
    if (update == nullptr || update->channels == nullptr) return;
    Car_ApplyChannels(reinterpret_cast<Car*>(task), update->tick, update->channels);
}

void Car_OnChannelDescription(QTask*, void* data) {
    AnimChannelQuery* query = static_cast<AnimChannelQuery*>(data);
    if (query == nullptr) return;
    query->description = query->channel >= 0 && query->channel < CAR_CHANNELS
                             ? &CAR_CHANNEL_DESCRIPTIONS[query->channel]
                             : nullptr;
}

}  // namespace

void Car_Register() {
    Car_Type = TaskType_Create(0, int32_t(sizeof(Car)), "Car", Vehicle_GetTypeID());
    TaskType_SetHandler(Car_Type, QTASK_EVENT_CREATE, Car_OnCreate);
    TaskType_SetHandler(Car_Type, QTASK_EVENT_RUN, Car_OnRun);
    TaskType_SetHandler(Car_Type, QTASK_EVENT_DELETE, Car_OnDelete);
    if (AnimTask_GetUpdateAnimDataEvent() < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(Car_Type, AnimTask_GetUpdateAnimDataEvent(), Car_OnUpdateAnimData);
        TaskType_SetHandler(Car_Type, AnimTask_GetChannelDescriptionEvent(), Car_OnChannelDescription);
    }
}

void Car_Unregister() { TaskType_DeleteAndClear(&Car_Type); }

Car* Car_FromTask(QTask* task) {
    if (task == nullptr || Car_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Car_Type)) return nullptr;
    return reinterpret_cast<Car*>(task);
}

const CarPhysicsBlock* Car_GetBlock(const Car* car) {
    return car != nullptr && car->vehicle.physics.type != nullptr ? Car_GetPhysicsBlock(car->vehicle.physics.type)
                                                                   : nullptr;
}

float Car_GetRadius(const Car* car) {
    const ModelObj& model = car->vehicle.physics.rigid.model;
    const float scale = std::fmax(model.scale.x, std::fmax(model.scale.y, model.scale.z));
    return scale * (model.model != nullptr ? VirModel_GetRadius(model.model) : 1.0f);
}

/*
Car_KeysToChannels: the channels the editor records while a designer drives
the car from the keyboard. The digit row sets the thrust in eighths, N and M
nudge it, B brakes, a new press of L switches the lights.
*/
void Car_KeysToChannels(const Car* car, const uint8_t* keys, const uint8_t* previous, float* channels) {
    auto held = [&](int k) { return (keys[k] & 0x80) != 0; };
    auto pressed = [&](int k) { return held(k) && (previous[k] & 0x80) == 0; };
    channels[CAR_CHANNEL_STEER] = 0.0f;
    if (!held(CAR_KEY_LCONTROL) && !held(CAR_KEY_RCONTROL)) {
        channels[CAR_CHANNEL_STEER] = (held(CAR_KEY_RIGHT) ? 1.0f : 0.0f) - (held(CAR_KEY_LEFT) ? 1.0f : 0.0f);
    }
    float thrust = CAR_CHANNEL_NONE;
    if (held(CAR_KEY_GRAVE)) thrust = 0.0f;
    for (int i = 0; i < 10; i++) {
        if (held(CAR_KEY_1 + i)) thrust = CAR_DIGIT_THRUST[i];
    }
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
    if (channels[CAR_CHANNEL_THRUST] != CAR_CHANNEL_NONE) v.vIdealThrust = channels[CAR_CHANNEL_THRUST];
    v.controlTargets[2] = channels[CAR_CHANNEL_STEER];
    v.brake = channels[CAR_CHANNEL_BRAKE] != CAR_CHANNEL_NONE ? 1 : 0;
    PhysicsObj& body = v.physics;
    ModelObj& model = body.rigid.model;
    if (tick != 0) {
        if (QTask* parts = Vehicle_GetPartContainer(&v)) Task_SendEvent(parts, QTASK_EVENT_RUN, nullptr);
        car->stepped = 1;
        CarDrive_Step(car, model.world, nullptr);
        return;
    }
    model.base.obj.position = body.startPosition;
    model.orientation = body.startOrientation;
    if (model.world != nullptr && DynCubeObj_IsFiled(&model.base)) {
        CubeWorld_Move(&model.base.obj.position, &model.base, model.world, Car_GetRadius(car));
    }
    channels[CAR_CHANNEL_THRUST] = -1.0f;
    channels[CAR_CHANNEL_PILOT] = -2.0f;
    if (body.type != nullptr) {
        PhysicsObj_SetType(&body, body.type);
        CarDrive_ApplyRideOffset(&body, Car_GetBlock(car));
    }
    v.vRealThrust = v.vIdealThrust = v.originalThrust;
    for (int i = 0; i < 3; i++) v.controls[i] = v.controlTargets[i] = 0.0f;
    car->destroyed = 0;
    car->isExploded = 0;
    car->explosionCountdown = -1;
}

int Car_IsRocketWeapon(const char* weaponId) {
    if (weaponId == nullptr) return 0;
    return std::strstr(weaponId, "WEAPON_ID_RPG7") != nullptr || std::strstr(weaponId, "WEAPON_ID_RPG18") != nullptr;
}

// --- Wheel slots the car's Wheel parts take -------------------------------------------

int32_t Car_TakeWheelSlot(QTask* task) {
    Car* car = Car_FromTask(task);
    const CarPhysicsBlock* block = Car_GetBlock(car);
    if (block == nullptr) return -1;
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
    if (car == nullptr || slot < 0 || slot >= CAR_MAX_WHEELS || !car->wheels.slots[slot].present) return;
    car->wheels.slots[slot].present = 0;
    car->wheels.count--;
}

int Car_GetWheelView(QTask* task, int32_t slot, CarWheelView* out) {
    Car* car = Car_FromTask(task);
    const CarPhysicsBlock* block = Car_GetBlock(car);
    if (block == nullptr || out == nullptr || slot < 0 || slot >= block->wheelCount || slot >= CAR_MAX_WHEELS) return 0;
    const CarWheelEntry& entry = block->wheels[slot];
    const PhysicsObj& body = car->vehicle.physics;
    const int32_t c = entry.contactIndex;
    const bool valid = c >= 0 && c < body.contactCount;
    out->contact = c;
    out->driven = entry.driven;
    out->steering = entry.steering;
    out->steeringRange = entry.steeringRange;
    out->touching = car->wheels.slots[slot].touching;
    out->contactPoint = valid ? body.contacts[c].localPosition : Vec3{0.0f, 0.0f, 0.0f};
    out->suspensionOffset = valid ? car->wheels.suspensionOffset[c] : 0.0f;
    out->rideOffset = block->rideOffset;
    out->side = valid ? body.contacts[c].a : 0;
    out->differential = block->differential;
    out->driveFactor = block->vehicle.coefficients[8];
    out->drivenCount = car->wheels.drivenCount;
    return 1;
}
