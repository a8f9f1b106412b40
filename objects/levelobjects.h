// The level objects' shared declarations: the type and event ids the
// start-up and shutdown lists name, the register and unregister steps of the
// types without a module header of their own, the push-object record, the
// services the player and the AI ask of usable objects, and the headers of
// every level-object module.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/mathlib.h"
#include "core/qtask.h"

struct QTask;
struct ParamList;

// --- Registration -----------------------------------------------------------------
extern uint16_t ExplodeObject_Type;
extern uint16_t GlassContainer_Type;
extern uint16_t GlassRun_Event;
extern uint16_t GlassShatter_Type;
extern uint16_t Glass_Type;
extern uint16_t Switch_Type;
extern uint16_t Cabinet_Type;
extern uint16_t Ladder_Type;
extern uint16_t Wire_Type;
extern uint16_t Elevator_Type;
extern uint16_t Lift_Type;
extern uint16_t ElevatorFloorIndicator_Type;
extern uint16_t RotatingObject_Type;
extern uint16_t ConveyorBelt_Type;
// PushObject: sent each step to the object a human stands on; a conveyor
// adds its push (world units a step) to the answer. Made with the conveyor
// type, on the base type so that any object may answer.
extern uint16_t PushObject_Event;
struct PushObjectRecord {
    Vec3 push;             // the answer, 0 when sent
    int32_t reserved[2];   // 0
    QTask* groundObject;   // a copy of the asker's ground trace: the object,
    Vec3d groundPoint;     // the hit point
    Vec3 groundNormal;     // and the normal
    const void* groundMaterial;  // the game material under the asker (NULL: none)
};
extern uint16_t Missile_Type;
void ExplodeObject_Register();
void GlassContainer_Register();
void GlassShatter_Register();
void Glass_Register();
void Switch_Register();
void Cabinet_Register();
void Ladder_Register();
void Wire_Register();
void Elevator_Register();
void Lift_Register();
void ElevatorFloorIndicator_Register();
void RotatingObject_Register();
void ConveyorBelt_Register();
void Missile_Register();
void Cabinet_Unregister();
void ConveyorBelt_Unregister();
void ElevatorFloorIndicator_Unregister();
void Elevator_Unregister();
void ExplodeObject_Unregister();
void Ladder_Unregister();
void Lift_Unregister();
void Missile_Unregister();
struct VirModel;
// The model's 16-bit setting that picks a missile's smoke emission point (0:
// its position, 1: magic vertex 0, other: magic vertex 1). Stand-in: 0 until
// the model records carry it.
int32_t VirModel_GetSmokeEmissionSetting(const VirModel* model);
// Deletes every listed missile smoke trail and empties the list (a save load, the type's end).
void Missile_DeleteAll();
void RotatingObject_Unregister();
void Switch_Unregister();
void Wire_Unregister();

// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void Glass_DeleteType();
void GlassShatter_DeleteType();
void GlassContainer_DeleteSymbolEventAndType();
// The trigger box type, as the world's start-up list registers it.
#include "objects/areaactivate.h"

// --- The medipack fire type ------------------------------------------------------------
#include "objects/medipack.h"

// --- Explodable objects ------------------------------------------------------------------
#include "objects/explodeobject.h"

// --- Security cameras -------------------------------------------------------------------
#include "objects/scamera.h"

// --- Death zones and area criteria -------------------------------------------------------
// Props carried as magic objects (death zones, hatches, dishes, exploding and loose parts).
#include "objects/props.h"
// AreaActivate criteria and their counting record: objects/areaactivate.h.

// --- Elevators and smoke clouds --------------------------------------------------------
// An elevator: a world object a human may stand on; the player does not
// jump while it stands on one. Derived from the rigid world objects.
bool Elevator_IsElevator(const QTask* task);
// Smoke emitters and the grenade's smoke cloud.
#include "objects/smoke.h"

// --- What an AI body writes into an object it activates ---------------------------------
// The fields belong to the object's type. A plain activation (GetActivate
// answer 1) sets the object's activated flag, its activation time word (`time`)
// and clears one more word of it; a toggle (answer 2) inverts its toggle byte
// and sets its changed byte. Neutral until those types are built.
void ActivatedObject_MarkUsed(QTask* object, int32_t time);
void ActivatedObject_Toggle(QTask* object);

// --- Usable level objects: the records the player's activation reads ----------------------------
// Until the level objects are built, the eight usable types are placed models
// (an EditRigidObj: "Position", "Orientation", "Model", ...) followed by the
// fields the player reads and writes, filled from their level parameters.
// Each joins the activation list, offers itself to EvaluateActivate (the
// HumanActivateQuery of humans/humanquery.h) and answers GetActivate (an
// int32_t) with its activation type. Their own behaviour (door swing, drawer
// animation, completion scripts) comes with the level objects.
#include "world/editrigidobj.h"

constexpr int LEVELOBJ_SOUND_NAME_SIZE = 32;

#include "objects/door.h"

#include "objects/cabinet.h"

// A terminal (magic vertex 1 is its keyboard) and a timed-action object
// (magic vertex 1 plus the activation offset is where it is used).
#include "objects/terminal.h"
#include "objects/generictba.h"

#include "objects/ladder.h"

#include "objects/fence.h"
#include "objects/minefield.h"

#include "objects/wire.h"

// A switch.
#include "objects/switch.h"

// Alarm controls and lights, generators and radios.
#include "objects/alarm.h"
#include "objects/generator.h"
#include "objects/radio.h"

// HumanAIFindActivate: the usable object of the activation list nearest the
// position that can be activated from it (within 2 m), nearer than the best
// distance so far (-1: none yet); it writes itself and its distance.
constexpr double HUMANAI_FIND_ACTIVATE_REACH = 8192.0;
struct HumanAIFindActivateQuery {
    Vec3d position;
    double bestDistance;  // -1 none yet
    QTask* result;        // NULL none
};
void HumanAIFindActivate(HumanAIFindActivateQuery* query);

// The usable objects' offer to the player's activation search: the asker's
// feet (the human's position, else the query's eye point), and a point
// offered to the asker's view cone (the object answers when it is taken).
struct HumanActivateQuery;
Vec3d LevelObject_AskerPosition(const HumanActivateQuery* query);
void LevelObject_Offer(QTask* object, HumanActivateQuery* query, const Vec3d& point);

// The activation type an object answers (0 when it answers none), and
// whether it is one of these eight types.
int32_t LevelObject_GetActivateType(QTask* object);
bool LevelObject_IsUsable(QTask* object);

