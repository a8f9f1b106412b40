// World services that the engine core calls before the world subsystem is built.
#pragma once

#include "core/list.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/physicsbody.h"
#include "world/physicsobjtype.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "world/worldquery.h"
#include "world/animtrigger.h"

struct QTask;

#include "world/rigidobj.h"
#include "world/objmessages.h"


#include <cstdint>

#include "world/screengrab.h"

// --- Start-up of the object system and world services --------------------------------
void TaskTypes_RegisterAll();
void TaskTypes_UnregisterAll();
extern uint16_t ModelLODSettingsContainer_Type;

#include "world/worldorigin.h"

// --- Delayed runs ---------------------------------------------------------------------
// The RunDelayed event (no data) and its queue of task references: a task
// queued with RunDelayed_Queue gets its RunDelayed handler at the end of
// the level's Dynamic run, when it still exists.
extern uint16_t RunDelayed_Event;
void RunDelayed_Init();
void RunDelayed_Quit();
void RunDelayed_Queue(QTask* task);
void RunDelayed_Flush();
int RunDelayed_GetCount();


// --- Level-of-detail settings -----------------------------------------------------------
// The values the LODSettings object publishes for the level choice (until it
// runs: ideal radius 4.0 x 4096, radius influence 1.0, first switch 0, cut-off
// 10.0): ideal radius in world units, then per object family the distance to
// the first switch and the cut-off distance, relative to the object radius.
constexpr int LODSETTINGS_SPLINE = 0, LODSETTINGS_RIGID = 1, LODSETTINGS_BONE = 2;
struct LODSettingsValues {
    float idealRadius;
    float radiusInfluence;
    float firstSwitch[3];
    float cutoff[3];
};
extern LODSettingsValues LODSettings_Values;


// --- Cut scenes ---------------------------------------------------------------------------
// The CutScene task type (parent EditorRigidObj) and the 32-bit value the
// edit cameras under a cut-scene read.
extern uint16_t CutScene_Type;
void CutScene_Register();
void CutScene_Unregister();
int32_t CutScene_GetValue(QTask* cutScene);

// --- Effects parent -----------------------------------------------------------------------
// The engine's task under which free-standing sounds and simulation
// containers are created (NULL: none set).
QTask* Core_GetEffectsParent();
void Core_SetEffectsParent(QTask* task);
// The magic-object types the start-up list registers, and the creation
// record carriers hand to magic objects.
#include "world/magicobj.h"
// --- Rigid object drawing -----------------------------------------------------------------
// The world's model draw of a rigid object: 0 when the object still has to be
// drawn as a rigid mesh by the renderer.
int RigidObj_DrawModel(QTask* object);

// --- Bone objects' view test ------------------------------------------------------------
struct BoneDynCubeObj;
// Non-zero when the object's sphere lies outside the view; *fullyInside tells
// whether it lies wholly inside.
int32_t BoneObj_Exclude(BoneDynCubeObj* object, int32_t* fullyInside);
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
