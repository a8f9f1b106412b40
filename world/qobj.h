// World object base types: QObj, the root of every object with a place in
// the level, and DynCubeObj, which is filed in the cube world; the
// FirstPerson view offer through which camera owners compete for the view.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "core/qtask_core.h"

struct CubeNode;
struct CubeWorld;

struct QObj {
    QTask task;
    Vec3d position;        // what the cube world files the object by
    int32_t words[4];      // per-object words of derived types
    float radius;          // bounding sphere around the position
    void* drawData;        // data of the object's Enter event
    uintptr_t extra;
};

struct DynCubeObj {
    QObj obj;
    CubeNode* cube;        // NULL while not filed
    DynCubeObj* prev;      // links of the cube's (or the always-drawn) list
    DynCubeObj* next;
    int32_t excluded;      // while set the drawing walk does not queue Enter
    QTask* sector;         // the sector the object is registered with
    int32_t drawQueue;     // 0..15, 5 after initialisation
};

constexpr int DYNCUBEOBJ_DEFAULT_QUEUE = 5;

// DynCubeObjRegister data: the world is the second word.
struct DynCubeObjRegisterData {
    uintptr_t word0;
    CubeWorld* world;
    uintptr_t word2;
};
// DynCubeObjRemove data: the world is the first word.
struct DynCubeObjRemoveData {
    CubeWorld* world;
};

extern uint16_t QObj_Type;
extern uint16_t GetObjectBoundingSphere_Event;
void QObj_Register();
void QObj_Unregister();
uint16_t QObj_GetTypeID();
uint16_t QObj_GetBoundingSphereEvent();

extern uint16_t DynCubeObj_Type;
extern uint16_t DynCubeObjInGameEval_Event;
// The register and remove events, held by the task system's core so that
// its Static container can pass them on.
inline uint16_t& DynCubeObjRegister_Event = Static_RegisterEvent;
inline uint16_t& DynCubeObjRemove_Event = Static_RemoveEvent;
void DynCubeObj_Register();
void DynCubeObj_Unregister();
uint16_t DynCubeObj_GetTypeID();
// Clears every QObj and DynCubeObj field and sets the draw queue to 5.
void DynCubeObj_Init(DynCubeObj* object);
inline bool DynCubeObj_IsFiled(const DynCubeObj* object) { return object->cube != nullptr; }
// Sends UpdateAttachment to the magic-object container's children, then to the object's children.
void DynCubeObj_UpdateAttachments(QTask* object, QTask* magicContainer, uint16_t updateAttachmentEvent);

// Calls the render method `method` (an id of the renderer's method table) of
// the current render mode with the object as its record; 0 when the mode
// has no handler for it.
int QObj_CallRenderMethod(QTask* object, int32_t method);

// The first-person view record.
struct FirstPersonView {
    Matrix33 orientation;
    Vec3d position;
    float fieldOfView;
    float nearDistance;    // 409.6 after reset
    float aspect;
    float priority;        // best accepted this frame; -1 after reset
    int32_t level;
    int32_t offers;
    QTask* offering;
    int32_t valueC;
    QTask* owner;
    float timeOfDay;       // the camera's time of day (hours); 0 after reset
};
// FirstPerson event data.
struct FirstPersonNotice {
    QTask* owner;
    QTask* offering;
    int32_t valueC;
};

constexpr float FIRSTPERSON_NEAR = 409.6f;

extern uint16_t FirstPerson_Event;
void FirstPerson_InitEvent();
void FirstPerson_QuitEvent();
QTaskList* FirstPerson_GetListeners();
void FirstPerson_ResetView(FirstPersonView* view);
void FirstPerson_ResetNear(FirstPersonView* view);
void FirstPerson_SubmitView(int32_t level, FirstPersonView* view, QTask* owner, const Vec3d* position,
                            const Matrix33* orientation, float fieldOfView, float aspect, float priority,
                            QTask* offering, int32_t valueC);

// The root layer of world objects as one unit: QObj, the FirstPerson event,
// DynCubeObj, the deferred-event nodes and the world-query events; and its
// shutdown in reverse.
void FirstPerson_Init();
void FirstPerson_Quit();
