// Door: a rigid model placed in a level that swings about its own vertical
// axis (hinged), slides in its own horizontal plane (sliding), or both,
// between a closed pose and an open pose over its open time. It may be
// locked by a level expression and picked by the player, opens and closes
// on the player's use, on expressions, on the AI's approach and on network
// updates, holds still while a human stands in its way, plays its sounds,
// and closes the sector portal it fills while it is shut. The model's
// origin is the hinge; its magic vertex 0 is the handle.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/rigidobj.h"

constexpr int DOOR_NAME_SIZE = 16;
constexpr int DOOR_ACTIVATE_SOUND_SIZE = 32;
// A portal index that marks a side without a link.
constexpr uint16_t DOOR_NO_PORTAL = 0xFFFF;
// Steps a blocking human holds the door, and the steps the AI holds it open (10 s).
constexpr int32_t DOOR_HOLD_BLOCKED = 15;
constexpr int32_t DOOR_HOLD_AI = 300;
// The door's activation kind (GetActivate).
constexpr int32_t DOOR_ACTIVATE_KIND = 2;

struct Door {
    RigidDynCubeObj rigid;
    Vec3d startPosition;            // "Position start": the placed hinge
    Vec3d basePosition;             // the pose is computed from here (start, or the portal point while snapped)
    float vOriginalStopX;           // "Position stop X" (m): slide of the open door along its x axis
    float vOriginalStopY;           // "Position stop Y" (m)
    Matrix33 OriginalOrientation;   // "Orientation": the closed door
    float vRealPos;                 // "Position slider": 0 closed .. 1 open
    uint8_t isOpenBothWays;         // "Open Both Ways"
    uint8_t isPickable;             // "Pickable"
    float placedMaxAngle;           // "Max angle" as placed (degrees)
    float maxAngle;                 // "Max angle": swing of the open door about its z axis, signed
    float openTime;                 // "Open time" (s)
    char modelName[DOOR_NAME_SIZE]; // "Model"
    char openSound[DOOR_NAME_SIZE];
    char closeSound[DOOR_NAME_SIZE];
    char moveSound[DOOR_NAME_SIZE];
    char beginOpenSound[DOOR_NAME_SIZE];
    char beginCloseSound[DOOR_NAME_SIZE];
    char activateSound[DOOR_ACTIVATE_SOUND_SIZE];  // "Activate Sound": played while the lock is picked
    float vIdealAngle, vRealAngle;  // kept at 0
    float vIdealPos;                // the opening the door moves towards
    float vDistance;                // length of the slide (m)
    LevelExpression openExpression;   // "Open door expression"
    LevelExpression closeExpression;  // "Close door expression"
    LevelExpression lockedExpression; // "Locked expression"
    float vActivateTime;            // "Pick lock time (s)"
    int32_t nOpenTicks;             // steps since the door became open; 0 while not open
    Matrix33 tLastOrientation;      // at the start of the step
    Vec3d portalPoint;              // where the base goes while snapped into the portal
    Vec3d tLastPosition;            // at the start of the step
    QTaskRef* moveSoundRef;         // the playing "Move sound"
    int32_t gameItemId;             // network game item (multiplayer), -1 none
    int32_t nHoldCount;             // steps the door keeps its opening
    uint8_t isLoading;              // set until the level has loaded: no portal link meanwhile
    uint8_t isLinkToPortal;         // "Link up to a portal"
    uint8_t isLocked, isOpen, isClosed, isLastOpen, isLastClosed, isPicked;
    uint8_t isStopOnCollision;      // "StopOnCollision"
    uint8_t isOpenDoorChanged;      // the wanted state changed since the begin sounds
    uint8_t isOpenDoor;             // wanted state: 1 open, 0 closed
    uint8_t isSymbolsRegistered;
    int32_t lastPortalState;        // Door_GetState when the portal counters last changed
    int32_t isSnapped;              // the base is the portal point
    QTaskRef* sectors[2];           // the rooms on both sides of the linked portal
    uint16_t portalIndex[2];        // the portal's index in each room; DOOR_NO_PORTAL unlinked
    float deltaScale;               // "Delta scale factor"
};

constexpr int32_t DOOR_STATE_OPEN = 0, DOOR_STATE_CLOSED = 1, DOOR_STATE_OPENING = 2, DOOR_STATE_CLOSING = 3;

// The data of Door_OpenClose: the open flag (non-zero: open) and the side
// flag (doors that open both ways: non-zero gives the positive swing).
struct DoorOpenCloseData {
    int32_t open;
    int32_t side;
};

// The data of the network game item's record: what NetworkGI-GetItemData
// fills and NetworkGI-Update reads.
struct DoorItemData {
    uint8_t isLocked;
    uint8_t isOpen;
};
constexpr int32_t DOOR_ITEM_DATA_SIZE = 2;

extern uint16_t Door_Type;
extern uint16_t Door_OpenClose_Event;
extern uint16_t Door_AttachToPortal_Event;
void Door_Register();
void Door_Unregister();
uint16_t Door_GetTypeID();

// The door a task is, NULL for any other task.
Door* Door_FromTask(QTask* task);
// 0 open, 1 closed, 2 opening, 3 closing; 1 for what is no door.
int32_t Door_GetState(QTask* door);
// Locked (the locked expression's low 8 bits, unless picked); false for what is no door.
bool Door_IsLocked(QTask* door);
// The lock may be picked: not open, not wanted open, closed and pickable.
bool Door_CanPickLock(QTask* door);
// Flips the wanted state; opening a both-ways door swings it away from `user`.
void Door_Toggle(QTask* door, const Vec3d* user);
// Held by a blocking human (stops on collision, hold running, not open); the AI waits at it.
bool Door_IsBlocking(QTask* door);
bool Door_IsStopped(QTask* door);
// The AI's door search at a door link of its path: HumanAIFindActivate sent
// to every member of the activation list; the nearest door, NULL for none.
QTask* Door_FindNearest(const Vec3d* point);
// Applies the pose of the current opening (slide and swing) and moves the door there.
void Door_UpdateTransform(Door* door);
// Undoes any portal link, then looks for the portal the door fills.
void Door_LinkToPortal(Door* door);
