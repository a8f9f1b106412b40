// CarAI: the driver of a car. A posed figure placed as a child of the car it
// drives; every step it sends the car the same controls a recorded track
// would (UpdateAnimData: steering, thrust, brake), driving along a patrol
// path over a navigation graph, chasing what the car's gun has spotted, and
// stopping when told to or when shot dead.
#pragma once

#include <cstdint>

#include "ai/graph.h"
#include "core/levelid.h"
#include "game/patrolpath.h"
#include "humans/human.h"
#include "world/editboneobj.h"

struct Car;
struct Graph;

// Steps a chased target stays chased after it was last detected (20 s).
constexpr int32_t CARAI_CHASE_STEPS = 600;
// Forward speed in world units per step to km/h.
constexpr float CARAI_KMH_PER_UNIT = 0.0263671875f;

struct CarAI {
    EditBoneObj figure;
    // Parameters ("Position", "Orientation" and "Driver Model" live in the figure).
    char drivingAnimation[32];     // "Driving animation"
    char idleAnimation[32];        // "Idle animation"
    char deathAnimation[32];       // "Death animation"
    LevelExpression driving;       // "Driving expression"
    char aiType[32];               // "AI Type"
    int32_t graphId;               // "Graph ID"
    int32_t routeId;               // "Route ID"
    // Saved state.
    int32_t currentCommandId;      // level id of the cursor's command, -1: none
    int32_t lastEndCommandId;      // level id of the last END passed, -1: none
    uint8_t isDead;
    HumanDamage damage;            // total, capacity and per hit zone
    int32_t time;                  // steps; the tick sent to the car
    int32_t pathIndex;             // progress along the route
    int32_t startNode;
    int32_t edgeNode0;             // -1 while not on a route edge
    int32_t edgeNode1;
    int32_t destNode;
    float commandSetSpeed;         // km/h, from the last SETSPEED
    // Working state.
    Car* car;
    Graph* graph;
    PatrolPathCursor cursor;
    PathSearch searches[2];        // the route's search and the one being tried
    int32_t activeSearch;          // index of the route's search
    uint8_t drivingFlag;           // the driving animation plays
    uint8_t started;               // the patrol path was started
    uint8_t stopRequest;
    uint8_t symbolsRegistered;
    float thrust;
    float steering;
    float brake;
    float speedTarget;             // km/h
    float cruiseSpeed;             // km/h
    int32_t delayCount;
    QTaskRef* chaseTarget;
    int32_t chaseTimer;
};

extern uint16_t CarAI_Type;
void CarAI_Register();
void CarAI_Unregister();

// The driver a task is, NULL for any other task.
CarAI* CarAI_FromTask(QTask* task);

// The speed controller: thrust and brake for a wanted speed (km/h) at the
// car's forward speed (km/h) and current thrust. Brakes when stopping or
// when more than 3 km/h too fast.
void CarAI_SpeedControl(float speedTarget, float forwardKmh, float realThrust, uint8_t stopRequest, float* thrust,
                        float* brake);
// The steering value for a heading error (radians, positive to the left of
// straight ahead) at a thrust: full lock beyond 10 degrees, less steering at
// high thrust.
float CarAI_Steer(float heading, float thrust);
