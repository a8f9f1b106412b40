// Train: a locomotive with a chain of wagons running along a rail path
// (a SplineObj named by its level id). It has no rigid-body physics: the
// head keeps a distance along the rail, advanced each step by a speed
// that follows the recorded thrust, and places itself and every wagon on
// the path from that distance. The head is the Train whose parent is no
// Train; its Train children are the wagons, in child order behind it.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "vehicles/vehicle.h"

struct QTask;
#include "core/qtask.h"

constexpr int TRAIN_CHANNELS = 2;
constexpr int TRAIN_CHANNEL_THRUST = 0;
constexpr int TRAIN_CHANNEL_PILOT = 1;
// The most cars one train places (the head and its wagons).
constexpr int TRAIN_MAX_CARS = 64;
// km/h into world units per step: 4,096,000 units a kilometre, 108,000 steps an hour.
constexpr float TRAIN_KMH_TO_UNITS = 4096000.0f * 9.259259e-6f;

// The sound's channel record: the count, then pitch and moving, each a float's bits.
struct TrainSoundChannels {
    uintptr_t count;
    uintptr_t values[2];
};

// The train's keyframe record.
struct TrainKeyframe {
    float speed;
    float pos;
    float realThrust;
    float idealThrust;
};

struct Train {
    Vehicle vehicle;
    // Parameters.
    float startPos;            // "Position": start distance along the rail
    int32_t railId;            // "RailroadQTaskID"
    char modelName[256];       // "Model"
    float acceleration;        // "Acceleration": share of the thrust difference taken per step
    float maxSpeed;            // "MaxSpeed", km/h at full thrust
    uint8_t flip;              // "Flip Direction"
    float displacementX;       // "Displacement X", metres
    float displacementZ;       // "Displacement Z", metres
    LevelExpression playSound; // "Play Sound"
    // State.
    float vSpeed;              // world units per step
    float vPos;                // distance along the rail
    float carLength;           // between the coupling points (magic vertices 0 and 1)
    int32_t wagonCount;        // kept by the head
    uint8_t positioned;
    QTaskRef* sound;
    TrainSoundChannels* soundChannels;
    int32_t lastRunStep;
};

extern uint16_t Train_Type;
void Train_Register();
void Train_Unregister();

// The train a task is, NULL for any other task.
Train* Train_FromTask(QTask* task);
// The head of the train a car belongs to (the car itself when it is the head).
Train* Train_GetHead(Train* car);
// Places the head and all its wagons on the rail from the head's vPos.
void Train_Place(Train* head);
// Does the work of UpdateAnimData for tick and channel values.
void Train_ApplyChannels(Train* train, int32_t tick, float* channels);
// The channel values of the held keys (keys: the current key array;
// previous: the one of the last poll).
void Train_KeysToChannels(const uint8_t* keys, const uint8_t* previous, float* channels);
