// Door: hinged and sliding doors of a level, their locks, their sounds,
// the humans and the AI at them, their network item and their portal.
#include "objects/door.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai/aigraph.h"
#include "ai/humanai.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "environment/sector.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humanquery.h"
#include "menus/actionmenu.h"
#include "net/gameitem.h"
#include "objects/levelobjects.h"
#include "render/mesh.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

uint16_t Door_Type = QTASK_TYPE_UNDEFINED;
uint16_t Door_OpenClose_Event = QTASK_EVENT_UNDEFINED;
uint16_t Door_AttachToPortal_Event = QTASK_EVENT_UNDEFINED;

namespace {

constexpr uint8_t DOOR_PARAM_FLAGS = 7;
constexpr double DOOR_UNITS_PER_METRE = 4096.0;
constexpr float DOOR_STEPS_PER_SECOND = 30.0f;
constexpr float DOOR_DEGREES_TO_RADIANS = 0.017453292f;
// A rest of the swing within this share of one step more ends it.
constexpr float DOOR_STEP_SLACK = 1.0001f;
// Below this swing (degrees) the door does not turn: a sliding door.
constexpr float DOOR_MIN_ANGLE = 0.001f;
// From this opening on an open door counts as open (state and lock).
constexpr float DOOR_OPEN_SHARE = 0.6f;
// The handle is offered to an asker within these bounds of it (world
// units): x along the door from where he stands, z up from his eye.
constexpr double DOOR_OFFER_X_MIN = -4096.0, DOOR_OFFER_X_MAX = 1843.2;
constexpr double DOOR_OFFER_Z = 4096.0;
// The portal traces start and end half a metre before and behind the door's centre.
constexpr float DOOR_PORTAL_REACH = 2048.0f;
constexpr int32_t DOOR_MAX_PORTAL_INDEX = SECTOR_MAX_PORTAL_ID;
constexpr const char* DOOR_DEFAULT_ACTIVATE_SOUND = "tba_picklock";
// Action-menu pictures: the lock pick and the door.
constexpr int32_t DOOR_PICTURE_LOCKED = 2;
constexpr int32_t DOOR_PICTURE_DOOR = 5;

ParamList* door_params;
ParamList* door_savedParams;
const ParamRange door_stopRange{-10.0, 10.0};
const ParamRange door_sliderRange{0.0, 1.0};
const ParamRange door_angleRange{-360.0, 360.0};
// The lower bound is the single-precision 0.05 widened to a double.
const ParamRange door_openTimeRange{double(0.05f), 100.0};

QTask* Door_Task(Door* d) { return &d->rigid.model.base.obj.task; }
ModelObj& Door_Model(Door* d) { return d->rigid.model; }
const Vec3d& Door_Position(Door* d) { return d->rigid.model.base.obj.position; }

Vec3 Door_Column(const Matrix33& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }
double Door_Dot(const Vec3d& v, const Vec3& axis) { return v.x * axis.x + v.y * axis.y + v.z * axis.z; }
Vec3d Door_Sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3d Door_Add(const Vec3d& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double Door_Distance2(const Vec3d& a, const Vec3d& b) {
    const Vec3d d = Door_Sub(a, b);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void Door_ClearRenderData(Door* d) {
    std::memset(d->rigid.lightmap, 0, sizeof(d->rigid.lightmap));
    d->rigid.lightmapSet = nullptr;
}

// The radius the door is filed with: its model's reach times its scale, 1 without a model.
float Door_Radius(Door* d) { return Door_Model(d).model != nullptr ? RigidObj_GetRadius(&d->rigid) : 1.0f; }

// Keeps the door's offset to the ancestor that answers Attach.
void Door_AttachToParent(Door* d) {
    ModelObj& m = Door_Model(d);
    m.attach.word0 = -1;
    m.attach.word1 = 0;
    if (Attach_Event < QTASK_MAX_EVENTS) Task_SendEventUp(Door_Task(d), Attach_Event, &m.attach);
    ModelObj_StoreRelativeTransform(&m);
}

// Plays a sound definition at the door; a name that names none plays nothing.
QTask* Door_PlaySound(Door* d, const char* name) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    QTask* sound = SoundDef_CreateInstance(name, Door_Task(d));
    if (sound != nullptr && SetSoundPosition_Event < QTASK_MAX_EVENTS) {
        Vec3d at = Door_Position(d);
        Task_SendEvent(sound, SetSoundPosition_Event, &at);
    }
    return sound;
}

// Both sides of a portal are linked.
bool Door_IsLinked(const Door* d) {
    return d->portalIndex[0] != DOOR_NO_PORTAL && d->portalIndex[1] != DOOR_NO_PORTAL;
}

// The room of a linked side, NULL when it is gone or the side is not linked.
Sector* Door_Room(const Door* d, int side) {
    if (d->portalIndex[side] == DOOR_NO_PORTAL) return nullptr;
    return Sector_From(QTaskRef_GetTask(d->sectors[side]));
}

// Opens (1) or closes (0) the linked portal's counter in both rooms by one.
void Door_CountPortal(Door* d, int open) {
    for (int side = 0; side < 2; side++) {
        if (Sector* room = Door_Room(d, side)) Sector_ChangePortalCount(open, room, d->portalIndex[side]);
    }
}

// Sets the linked portal's counter in both rooms.
void Door_SetPortal(Door* d, int open) {
    for (int side = 0; side < 2; side++) {
        if (Sector* room = Door_Room(d, side)) Sector_SetPortalOpen(open, room, d->portalIndex[side]);
    }
}

/*
Door_Unlink: the portal is left open for drawing and the rooms released. A
door snapped into the portal goes back to its own place: otherwise nothing
would ever take it back once it is no longer linked.
*/
void Door_Unlink(Door* d) {
    for (int side = 0; side < 2; side++) {
        if (d->sectors[side] != nullptr && d->portalIndex[side] != DOOR_NO_PORTAL) {
            if (Sector* room = Sector_From(QTaskRef_GetTask(d->sectors[side]))) {
                Sector_SetPortalOpen(1, room, d->portalIndex[side]);
            }
        }
        if (d->sectors[side] != nullptr) Task_ReleaseRef(d->sectors[side]);
        d->sectors[side] = nullptr;
        d->portalIndex[side] = DOOR_NO_PORTAL;
    }
    if (d->isSnapped) {
        d->isSnapped = 0;
        d->basePosition = d->startPosition;
        Door_UpdateTransform(d);
    }
}

// The centre of the model (model space): its bounding sphere's centre.
Vec3 Door_ModelCentre(Door* d) {
    const VirModel* model = Door_Model(d).model;
    if (model == nullptr || model->levelCount <= 0 || model->levels[0] == nullptr || model->levels[0]->mesh == nullptr) {
        return {0.0f, 0.0f, 0.0f};
    }
    const float* c = model->levels[0]->mesh->header.sphereCentre;
    return {c[0], c[1], c[2]};
}

/*
Door_TracePortal: one portal trace; a hit of a room's portal (its index in
the hit's surface class) below the portal limit answers, anything else
leaves the door unlinked.
*/
bool Door_TracePortal(Door* d, const Vec3d& from, const Vec3d& to, QTask** room, uint16_t* index, Vec3d* hit) {
    CubeWorld* world = Door_Model(d).world;
    if (world == nullptr) return false;
    TraceResult result{};
    result.point = to;
    World_TraceLines(world, &from, &to, &result, 1, Door_AttachToPortal_Event, nullptr, 0xFFFFFFFFu);
    if (!result.hit || result.object == nullptr || !Sector_IsRoom(result.object)) return false;
    if (result.surfaceClass < 0 || result.surfaceClass >= DOOR_MAX_PORTAL_INDEX) return false;
    *room = result.object;
    *index = uint16_t(result.surfaceClass);
    *hit = result.point;
    return true;
}

// Whether the render mode draws the door's model as transparent.
bool Door_IsTransparent(Door* d) {
    const ModelObj& m = Door_Model(d);
    MeshRenderObject view{m.base.obj.position, m.base.obj.radius, nullptr, m.model};
    MeshTransparentArgs args{&view, 0, 0};
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), MeshRender_GetIsTransparent(), &args);
    return args.transparent != 0;
}

// --- Per-instance script variables ---------------------------------------------------------
struct DoorSymbol {
    const char* field;
    size_t offset;
    bool isByte;
};
constexpr DoorSymbol door_symbols[] = {
    {"isLocked", offsetof(Door, isLocked), true},         {"isOpen", offsetof(Door, isOpen), true},
    {"isClosed", offsetof(Door, isClosed), true},         {"isLastClosed", offsetof(Door, isLastClosed), true},
    {"isLastOpen", offsetof(Door, isLastOpen), true},     {"isPicked", offsetof(Door, isPicked), true},
    {"nDoorOpenTicks", offsetof(Door, nOpenTicks), false},
};

void Door_SymbolName(QTask* task, const char* field, char* out, size_t size) {
    char unique[128];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    std::snprintf(out, size, "%s.%s", unique, field);
}

void Door_OnRegisterSymbols(QTask* task, void*) {
    Door* d = reinterpret_cast<Door*>(task);
    if (d->isSymbolsRegistered) return;
    uint8_t* base = reinterpret_cast<uint8_t*>(d);
    for (const DoorSymbol& s : door_symbols) {
        char name[192];
        Door_SymbolName(task, s.field, name, sizeof(name));
        ScriptSymbol* existing = nullptr;
        if (Script_FindSymbol(name, &existing)) continue;
        if (s.isByte) {
            Script_RegisterBoolVariable(name, reinterpret_cast<int8_t*>(base + s.offset));
        } else {
            Script_RegisterIntVariable(name, reinterpret_cast<int32_t*>(base + s.offset));
        }
    }
    d->isSymbolsRegistered = 1;
}

void Door_OnRemoveSymbols(QTask* task, void*) {
    Door* d = reinterpret_cast<Door*>(task);
    if (!d->isSymbolsRegistered) return;
    for (const DoorSymbol& s : door_symbols) {
        char name[192];
        Door_SymbolName(task, s.field, name, sizeof(name));
        ScriptSymbol* existing = nullptr;
        if (Script_FindSymbol(name, &existing)) Script_RemoveSymbol(name);
    }
    d->isSymbolsRegistered = 0;
}

// --- Handlers -----------------------------------------------------------------------------

/*
Door_OnCreate: an unplaced closed door filed at the origin of the level's
world, in the activation list, with the defaults of its parameters and, in
a multiplayer game, a network game item.
*/
void Door_OnCreate(QTask* task, void*) {
    Door* d = reinterpret_cast<Door*>(task);
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_AddUnique(list, task);
    ModelObj& m = Door_Model(d);
    RigidObj_Reset(&d->rigid, Game_GetCurrentWorld());
    d->rigid.directDraw = 0;
    Door_ClearRenderData(d);
    d->startPosition = d->basePosition = d->portalPoint = d->tLastPosition = {0.0, 0.0, 0.0};
    if (m.world != nullptr) CubeWorld_Insert(&m.base, &d->basePosition, m.world, Door_Radius(d));
    Matrix_SetIdentity(&m.orientation);
    d->OriginalOrientation = m.orientation;
    d->tLastOrientation = m.orientation;
    d->vOriginalStopX = d->vOriginalStopY = 0.0f;
    d->modelName[0] = '\0';
    d->placedMaxAngle = d->maxAngle = 90.0f;
    d->openTime = 0.5f;
    d->isPickable = d->isOpenBothWays = 0;
    d->vActivateTime = 4.0f;
    LevelExpression_Init(&d->openExpression);
    LevelExpression_Init(&d->closeExpression);
    LevelExpression_Init(&d->lockedExpression);
    d->isStopOnCollision = 1;
    for (char* name : {d->openSound, d->closeSound, d->moveSound, d->beginOpenSound, d->beginCloseSound}) {
        name[0] = '\0';
    }
    std::snprintf(d->activateSound, sizeof(d->activateSound), "%s", DOOR_DEFAULT_ACTIVATE_SOUND);
    d->moveSoundRef = nullptr;
    d->nHoldCount = 0;
    d->vRealPos = d->vIdealPos = d->vIdealAngle = d->vRealAngle = d->vDistance = 0.0f;
    d->nOpenTicks = 0;
    d->isLocked = d->isPicked = d->isOpenDoor = d->isSymbolsRegistered = 0;
    d->isOpen = d->isLastOpen = d->isLastClosed = 0;
    Door_AttachToParent(d);
    d->gameItemId = -1;
    if (Game_GetMode() == GAME_GAMEMODE_MULTIPLAYER) {
        d->gameItemId = NetworkGameItem_Add(task, DOOR_ITEM_DATA_SIZE, -1);
        if (d->gameItemId < 0) PC_FatalError("Too many game items!");
    }
    d->isOpenDoorChanged = 0;
    d->sectors[0] = d->sectors[1] = nullptr;
    d->isSnapped = 0;
    d->lastPortalState = DOOR_STATE_CLOSED;
    d->isClosed = 1;
    d->isLoading = 1;
    d->isLinkToPortal = 1;
    d->portalIndex[0] = d->portalIndex[1] = DOOR_NO_PORTAL;
    d->deltaScale = 1.0f;
}

/*
Door_OnUpdate: the parameters applied. The door stands closed and wanted
closed, posed at its slider, and is linked to its portal once the level
has loaded. A slider outside 0..1 is held to it, one that is no number
reads as closed: the door would never reach a wanted state from it.
*/
void Door_OnUpdate(QTask* task, void*) {
    Door* d = reinterpret_cast<Door*>(task);
    ModelObj& m = Door_Model(d);
    d->basePosition = d->startPosition;
    d->modelName[sizeof(d->modelName) - 1] = '\0';
    VirModel* model = d->modelName[0] != '\0' ? MTP_GetVirModel(d->modelName) : nullptr;
    if (model != m.model) {
        ModelObj_SetModel(model, &m, 0);
        Door_ClearRenderData(d);
    }
    LevelExpression_Compile(&d->openExpression, task);
    LevelExpression_Compile(&d->closeExpression, task);
    LevelExpression_Compile(&d->lockedExpression, task);
    d->isClosed = d->isLastClosed = 1;
    d->isOpen = d->isOpenDoor = d->isLastOpen = 0;
    d->vRealPos = d->vRealPos > 1.0f ? 1.0f : (d->vRealPos >= 0.0f ? d->vRealPos : 0.0f);
    // Slides, swings and scales that are no numbers (a hand-made file) would
    // carry the door out of the world: they read as none.
    for (float* value : {&d->vOriginalStopX, &d->vOriginalStopY, &d->maxAngle}) {
        if (!std::isfinite(*value)) *value = 0.0f;
    }
    if (!std::isfinite(d->deltaScale)) d->deltaScale = 1.0f;
    d->vDistance = std::sqrt(d->vOriginalStopX * d->vOriginalStopX + d->vOriginalStopY * d->vOriginalStopY);
    Task_DeleteRef(&d->moveSoundRef);
    // The offset to the parent is kept for the closed pose at the placed point.
    m.orientation = d->OriginalOrientation;
    if (m.world != nullptr) {
        CubeWorld_Move(&d->basePosition, &m.base, m.world, Door_Radius(d));
    } else {
        m.base.obj.position = d->basePosition;
    }
    d->tLastPosition = m.base.obj.position;
    d->tLastOrientation = m.orientation;
    Door_AttachToParent(d);
    Door_UpdateTransform(d);
    d->placedMaxAngle = d->maxAngle;
    if (!d->isLoading) Door_LinkToPortal(d);
}

void Door_OnAfterLoad(QTask* task, void*) {
    Door* d = reinterpret_cast<Door*>(task);
    Door_LinkToPortal(d);
    d->isLoading = 0;
}

// A level expression's value as the lock keeps it: truncated, low 8 bits;
// what is no number or lies outside the 32-bit range reads as 0.
uint8_t Door_LockValue(double value) {
    if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
    return uint8_t(uint32_t(int32_t(value)) & 0xFFu);
}

// Portal snap and counters: the closed door sits in its portal while the
// camera is nearer the portal than the door's own place.
void Door_SnapAndCount(Door* d) {
    const int32_t state = Door_GetState(Door_Task(d));
    if (GameTask* game = Game_GetCurrentGame()) {
        const Vec3d& camera = game->view.position;
        if (Door_Distance2(camera, d->portalPoint) < Door_Distance2(camera, d->startPosition) &&
            state == DOOR_STATE_CLOSED) {
            if (!d->isSnapped) {
                d->isSnapped = 1;
                d->basePosition = d->portalPoint;
                Door_UpdateTransform(d);
            }
        } else if (d->isSnapped) {
            d->isSnapped = 0;
            d->basePosition = d->startPosition;
            Door_UpdateTransform(d);
        }
    }
    if (state != d->lastPortalState && Door_Room(d, 0) != nullptr && Door_Room(d, 1) != nullptr) {
        if (state == DOOR_STATE_OPENING) Door_CountPortal(d, 1);
        if (state == DOOR_STATE_CLOSED) Door_CountPortal(d, 0);
    }
    d->lastPortalState = state;
}

/*
Door_OnRun: one step. The expressions and the lock are read, the opening
moves towards the wanted state (or keeps still while held), the flags
follow, and the sounds, the magic objects and the portal follow the door.
*/
void Door_OnRun(QTask* task, void*) {
    Door* d = reinterpret_cast<Door*>(task);
    ModelObj& m = Door_Model(d);
    Task_RunChildren(task);
    d->isLastOpen = d->isOpen;
    d->isLastClosed = d->isClosed;
    d->tLastPosition = m.base.obj.position;
    d->tLastOrientation = m.orientation;
    if (d->isLastClosed && LevelExpression_IsValid(&d->openExpression) &&
        LevelExpression_Evaluate(&d->openExpression, task) != 0.0) {
        if (!d->isOpenDoor) d->isOpenDoorChanged = 1;
        d->isOpenDoor = 1;
    }
    if (d->isOpen) {
        d->nOpenTicks++;
        if (LevelExpression_IsValid(&d->closeExpression) && LevelExpression_Evaluate(&d->closeExpression, task) != 0.0) {
            if (d->isOpenDoor) d->isOpenDoorChanged = 1;
            d->isOpenDoor = 0;
        }
    } else {
        d->nOpenTicks = 0;
    }
    if (LevelExpression_IsValid(&d->lockedExpression)) {
        d->isLocked = Door_LockValue(LevelExpression_Evaluate(&d->lockedExpression, task));
    }
    if (d->isPicked) d->isLocked = 0;
    if (d->nHoldCount > 0) {
        d->vIdealPos = d->vRealPos;
        d->nHoldCount--;
    } else {
        d->vIdealPos = d->isOpenDoor ? 1.0f : 0.0f;
    }
    bool moved = false;
    if (d->vRealPos != d->vIdealPos) {
        // An open time out of its range (a hand-made file) moves at once rather than never.
        const float span = d->openTime * DOOR_STEPS_PER_SECOND;
        const float step = span > 0.0f && std::isfinite(span) ? 1.0f / span : 1.0f;
        // What single-precision steps leave short of the end (a few 1e-8) is
        // no step of its own: closing takes as many steps as opening.
        const float rest = std::fabs(d->vIdealPos - d->vRealPos);
        if (rest <= step * DOOR_STEP_SLACK) {
            d->vRealPos = d->vIdealPos;
        } else if (d->vRealPos < d->vIdealPos) {
            d->vRealPos = std::fmin(d->vRealPos + step, d->vIdealPos);
        } else {
            d->vRealPos = std::fmax(d->vRealPos - step, d->vIdealPos);
        }
        Door_UpdateTransform(d);
        moved = true;
    }
    if (d->vIdealPos == d->vRealPos) {
        d->isClosed = d->vIdealPos == 0.0f ? 1 : 0;
        d->isOpen = d->isClosed ? 0 : 1;
    } else {
        d->isClosed = d->isOpen = 0;
    }
    if (moved && m.model == nullptr) return;
    if (d->isOpenDoorChanged) {
        Door_PlaySound(d, d->isOpenDoor ? d->beginOpenSound : d->beginCloseSound);
        d->isOpenDoorChanged = 0;
    }
    if (d->isClosed && !d->isLastClosed) Door_PlaySound(d, d->closeSound);
    if (d->isOpen && !d->isLastOpen) Door_PlaySound(d, d->openSound);
    if (!d->isClosed && !d->isOpen) {
        if (QTaskRef_GetTask(d->moveSoundRef) == nullptr) {
            if (d->moveSoundRef != nullptr) Task_ReleaseRef(d->moveSoundRef);
            d->moveSoundRef = nullptr;
            if (QTask* sound = Door_PlaySound(d, d->moveSound)) d->moveSoundRef = Task_NewRef(sound);
        }
    } else {
        Task_DeleteRef(&d->moveSoundRef);
    }
    if (m.magicContainer != nullptr) Task_SendEventNoArg(m.magicContainer, QTASK_EVENT_RUN);
    if (Door_IsLinked(d)) Door_SnapAndCount(d);
}

void Door_OnOpenClose(QTask* task, void* data) {
    const DoorOpenCloseData* request = static_cast<const DoorOpenCloseData*>(data);
    if (request == nullptr) return;
    Door* d = reinterpret_cast<Door*>(task);
    if (request->open) {
        d->vRealPos = d->vIdealPos = 1.0f;
        if (Door_IsLinked(d)) Door_SetPortal(d, 1);
    } else {
        d->vRealPos = d->vIdealPos = 0.0f;
    }
    if (d->isOpenBothWays) {
        d->maxAngle = request->side ? std::fabs(d->placedMaxAngle) : -std::fabs(d->placedMaxAngle);
    }
    Door_UpdateTransform(d);
}

/*
Door_OnEvaluate: a door the asker may use offers its handle and the
asker's place brought into the door's plane through the handle, when he
stands along the door before the handle (x, from his feet) and the handle
is within reach of his eye (z).
*/
void Door_OnEvaluate(QTask* task, void* data) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    if (q == nullptr || (Door_IsLocked(task) && !Door_CanPickLock(task))) return;
    Door* d = reinterpret_cast<Door*>(task);
    Vec3d handle = Door_Position(d);
    Obj_GetMagicVertexWorld(&handle, task, 0);
    const Matrix33& live = Door_Model(d).orientation;
    const Vec3 xAxis = Door_Column(live, 0), zAxis = Door_Column(live, 2);
    const double x = Door_Dot(Door_Sub(LevelObject_AskerPosition(q), handle), xAxis);
    const double z = Door_Dot(Door_Sub(q->eyePosition, handle), zAxis);
    if (!(x > DOOR_OFFER_X_MIN && x < DOOR_OFFER_X_MAX && z > -DOOR_OFFER_Z && z < DOOR_OFFER_Z)) return;
    LevelObject_Offer(task, q, handle);
    const Vec3d inPlane{handle.x + x * xAxis.x + z * zAxis.x, handle.y + x * xAxis.y + z * zAxis.y,
                        handle.z + x * xAxis.z + z * zAxis.z};
    LevelObject_Offer(task, q, inPlane);
}

void Door_OnGetActivate(QTask*, void* data) {
    if (int32_t* answer = static_cast<int32_t*>(data)) *answer = DOOR_ACTIVATE_KIND;
}

void Door_OnNothing(QTask*, void*) {}

// Whether a human at signed distance d from the door's plane stops it.
bool Door_HumanStops(const Door* d, double side) {
    if (d->isOpenDoor) {
        return (d->maxAngle > 0.0f && side >= 0.0) || (d->maxAngle < 0.0f && side <= 0.0);
    }
    return (d->maxAngle > 0.0f && side <= 0.0) || d->maxAngle == 0.0f || (d->maxAngle < 0.0f && side >= 0.0);
}

/*
Door_OnTraceLines: the portal traces and the graph's link traces that let
doors pass go through; others meet the model. A human's collision trace
that meets the door on the side it swings to holds it.
*/
void Door_OnTraceLines(QTask* task, void* data) {
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    if (q == nullptr) return;
    if (q->tag != WORLDQUERY_NO_TAG && q->tag == Door_AttachToPortal_Event) return;
    if (q->tag != WORLDQUERY_NO_TAG && q->tag == AIGraph_NodeLinkCheck_Event && q->data != nullptr &&
        *static_cast<const uint8_t*>(q->data) != 0) {
        return;
    }
    TaskType_CallBaseHandler(Door_Type, QTASK_EVENT_TRACELINES, task, data);
    Door* d = reinterpret_cast<Door*>(task);
    if (!d->isStopOnCollision || (d->maxAngle == 0.0f && d->isOpenDoor)) return;
    if (q->tag == WORLDQUERY_NO_TAG || q->tag != ObjectCollisionEvaluate_Event || q->data == nullptr) return;
    const ObjectCollisionRecord* record = static_cast<const ObjectCollisionRecord*>(q->data);
    if (record->asking == nullptr || !Human_IsHuman(record->asking) || q->results == nullptr) return;
    const Vec3 yAxis = Door_Column(Door_Model(d).orientation, 1);
    for (int i = 0; i < q->count; i++) {
        if (!q->results[i].hit || q->results[i].object != task) continue;
        const double side = Door_Dot(Door_Sub(q->starts[i], Door_Position(d)), yAxis);
        if (!Door_HumanStops(d, side)) break;
        d->nHoldCount = DOOR_HOLD_BLOCKED;
    }
}

// HumanAIFindActivate: the door nearest the AI's point (square distances).
void Door_OnFindActivate(QTask* task, void* data) {
    HumanAIFindActivateQuery* q = static_cast<HumanAIFindActivateQuery*>(data);
    if (q == nullptr) return;
    const double d2 = Door_Distance2(q->position, Door_Position(reinterpret_cast<Door*>(task)));
    if (q->bestDistance < 0.0 || d2 < q->bestDistance) {
        q->bestDistance = d2;
        q->result = task;
    }
}

void Door_OnDrawActionItem(QTask* task, void* data) {
    ActionItemDrawRecord* record = static_cast<ActionItemDrawRecord*>(data);
    if (record == nullptr) return;
    const Door* d = reinterpret_cast<const Door*>(task);
    ActionMenu_DrawActionItem(ActionMenu_GetActionSprite(d->isLocked ? DOOR_PICTURE_LOCKED : DOOR_PICTURE_DOOR),
                              record);
}

void Door_OnGetItemData(QTask* task, void* data) {
    DoorItemData* out = static_cast<DoorItemData*>(data);
    if (out == nullptr) return;
    const Door* d = reinterpret_cast<const Door*>(task);
    out->isLocked = d->isLocked;
    out->isOpen = d->isOpen;
}

// A received record: the lock as sent; the wanted state flips to match
// the sender's unless the door is moving.
void Door_OnItemUpdate(QTask* task, void* data) {
    const DoorItemData* in = static_cast<const DoorItemData*>(data);
    if (in == nullptr) return;
    Door* d = reinterpret_cast<Door*>(task);
    d->isLocked = in->isLocked;
    if (d->vRealPos > 0.0f && d->vRealPos < 1.0f) return;
    if ((in->isOpen && d->isClosed) || (!in->isOpen && d->isOpen)) {
        d->isOpenDoor = d->isOpenDoor ? 0 : 1;
        d->isOpenDoorChanged = 1;
    }
}

void Door_OnUpdateAttachment(QTask* task, void*) {
    Door* d = reinterpret_cast<Door*>(task);
    ModelObj& m = Door_Model(d);
    if (m.world == nullptr) return;
    // Without a parent to follow the live pose is the swung one: it is no
    // new closed pose (a restored state sends this too).
    if (m.attach.position == nullptr || m.attach.orientation == nullptr) {
        if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
            DynCubeObj_UpdateAttachments(task, m.magicContainer, UpdateAttachment_Event);
        }
        return;
    }
    // The offset to the parent was kept for the closed pose.
    ModelObj_UpdateFromParent(&m);
    d->OriginalOrientation = m.orientation;
    d->startPosition = d->basePosition = m.base.obj.position;
    Door_UpdateTransform(d);
}

void Door_OnRemove(QTask* task, void* data) {
    Door* d = reinterpret_cast<Door*>(task);
    if (Door_IsLinked(d)) {
        Door_SetPortal(d, 1);
        d->lastPortalState = DOOR_STATE_OPEN;
    }
    TaskType_CallBaseHandler(Door_Type, DynCubeObjRemove_Event, task, data);
}

void Door_OnDeSerialize(QTask* task, void* data) {
    Door* d = reinterpret_cast<Door*>(task);
    Task_DeleteRef(&d->moveSoundRef);
    TaskType_CallBaseHandler(Door_Type, Serialize_GetDeSerializeEvent(), task, data);
    if (Door_IsLinked(d)) {
        // The portal is the door's own: its counters are set for the restored
        // state (the restore has already opened them once on leaving the
        // world), and the next step does not count that state again.
        Door_SetPortal(d, d->isClosed ? 0 : 1);
        d->lastPortalState = Door_GetState(task);
    }
}

void Door_OnDelete(QTask* task, void*) {
    Door* d = reinterpret_cast<Door*>(task);
    ModelObj& m = Door_Model(d);
    Task_DeleteRef(&d->moveSoundRef);
    // A door that is gone shuts no portal.
    if (Door_IsLinked(d)) Door_SetPortal(d, 1);
    for (QTaskRef*& room : d->sectors) {
        if (room != nullptr) Task_ReleaseRef(room);
        room = nullptr;
    }
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_RemoveIfPresent(list, task);
    if (m.model != nullptr) {
        ModelObj_SetModel(nullptr, &m, 0);
        Door_ClearRenderData(d);
    }
    // The variables point into the door: they go with it whoever registered them.
    Door_OnRemoveSymbols(task, nullptr);
    LevelExpression_Free(&d->openExpression);
    LevelExpression_Free(&d->closeExpression);
    LevelExpression_Free(&d->lockedExpression);
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) CubeWorld_Remove(m.world, &m.base);
    if (d->gameItemId >= 0) NetworkGameItem_Remove(d->gameItemId);
    d->gameItemId = -1;
}

void Door_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = door_params; }
void Door_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = door_savedParams; }

void Door_SetHandlerIf(uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(Door_Type, event, handler);
}

void Door_AddParam(ParamList* list, const char* name, int type, size_t offset, const ParamRange* range = nullptr) {
    ParamList_Add(list, name, type, int(offset), DOOR_PARAM_FLAGS, const_cast<ParamRange*>(range));
}

void Door_BuildParameterList() {
    // The rigid objects have no parameters of their own to start from.
    const ParamList* parent = ParamList_GetForType(RigidDynCubeObj_Type);
    ParamList* list = parent != nullptr ? ParamList_CopyExtend(parent, 23) : ParamList_Create(23);
    Door_AddParam(list, "Position start", ParamType_GetObjectPos(), offsetof(Door, startPosition));
    Door_AddParam(list, "Position stop X", ParamType_GetReal32(), offsetof(Door, vOriginalStopX), &door_stopRange);
    Door_AddParam(list, "Position stop Y", ParamType_GetReal32(), offsetof(Door, vOriginalStopY), &door_stopRange);
    Door_AddParam(list, "Position slider", ParamType_GetReal32(), offsetof(Door, vRealPos), &door_sliderRange);
    Door_AddParam(list, "Orientation", ParamType_GetReal32x9(), offsetof(Door, OriginalOrientation));
    Door_AddParam(list, "Model", ParamType_GetString16(), offsetof(Door, modelName));
    Door_AddParam(list, "Max angle", ParamType_GetReal32(), offsetof(Door, maxAngle), &door_angleRange);
    Door_AddParam(list, "Open time", ParamType_GetReal32(), offsetof(Door, openTime), &door_openTimeRange);
    Door_AddParam(list, "Pickable", ParamType_GetBool8(), offsetof(Door, isPickable));
    Door_AddParam(list, "Open Both Ways", ParamType_GetBool8(), offsetof(Door, isOpenBothWays));
    Door_AddParam(list, "Pick lock time (s)", ParamType_GetReal32(), offsetof(Door, vActivateTime));
    Door_AddParam(list, "Locked expression", ParamType_GetVarString(), offsetof(Door, lockedExpression.source));
    Door_AddParam(list, "Open door expression", ParamType_GetVarString(), offsetof(Door, openExpression.source));
    Door_AddParam(list, "Close door expression", ParamType_GetVarString(), offsetof(Door, closeExpression.source));
    Door_AddParam(list, "StopOnCollision", ParamType_GetBool8(), offsetof(Door, isStopOnCollision));
    Door_AddParam(list, "Link up to a portal", ParamType_GetBool8(), offsetof(Door, isLinkToPortal));
    Door_AddParam(list, "Delta scale factor", ParamType_GetReal32(), offsetof(Door, deltaScale));
    Door_AddParam(list, "Open sound", ParamType_GetString16(), offsetof(Door, openSound));
    Door_AddParam(list, "Close sound", ParamType_GetString16(), offsetof(Door, closeSound));
    Door_AddParam(list, "Move sound", ParamType_GetString16(), offsetof(Door, moveSound));
    Door_AddParam(list, "Begin open sound", ParamType_GetString16(), offsetof(Door, beginOpenSound));
    Door_AddParam(list, "Begin close sound", ParamType_GetString16(), offsetof(Door, beginCloseSound));
    Door_AddParam(list, "Activate Sound", ParamType_GetString32(), offsetof(Door, activateSound));
    door_params = list;
}

void Door_BuildSavedList() {
    ParamList* parent = nullptr;
    const uint16_t listEvent = Serialize_GetSerializeParameterListEvent();
    QTaskHandler parentList = listEvent < QTASK_MAX_EVENTS ? QTask_GetHandler(listEvent, RigidDynCubeObj_Type) : nullptr;
    if (parentList != nullptr) parentList(nullptr, &parent);
    ParamList* list = parent != nullptr ? ParamList_CopyExtend(parent, 21) : ParamList_Create(21);
    const int real = ParamType_GetReal32(), flag = ParamType_GetBool8();
    const struct {
        const char* name;
        int type;
        size_t offset;
    } saved[] = {
        {"vOriginalStopX", real, offsetof(Door, vOriginalStopX)},
        {"vOriginalStopY", real, offsetof(Door, vOriginalStopY)},
        {"OriginalOrientation", ParamType_GetReal32x9(), offsetof(Door, OriginalOrientation)},
        {"vRealPos", real, offsetof(Door, vRealPos)},
        {"vIdealAngle", real, offsetof(Door, vIdealAngle)},
        {"vRealAngle", real, offsetof(Door, vRealAngle)},
        {"vIdealPos", real, offsetof(Door, vIdealPos)},
        {"vDistance", real, offsetof(Door, vDistance)},
        {"isLocked", flag, offsetof(Door, isLocked)},
        {"isOpen", flag, offsetof(Door, isOpen)},
        {"isClosed", flag, offsetof(Door, isClosed)},
        {"isLastOpen", flag, offsetof(Door, isLastOpen)},
        {"isLastClosed", flag, offsetof(Door, isLastClosed)},
        {"isPicked", flag, offsetof(Door, isPicked)},
        {"isStopOnCollision", flag, offsetof(Door, isStopOnCollision)},
        {"isOpenDoorChanged", flag, offsetof(Door, isOpenDoorChanged)},
        {"isOpenDoor", flag, offsetof(Door, isOpenDoor)},
        {"vActivateTime", real, offsetof(Door, vActivateTime)},
        {"nOpenTicks", ParamType_GetInt32(), offsetof(Door, nOpenTicks)},
        {"tLastOrientation", ParamType_GetReal32x9(), offsetof(Door, tLastOrientation)},
        {"tLastPosition", ParamType_GetReal64x3(), offsetof(Door, tLastPosition)},
    };
    for (const auto& s : saved) ParamList_Add(list, s.name, s.type, int(s.offset), DOOR_PARAM_FLAGS, nullptr);
    door_savedParams = list;
}

}  // namespace

/*
Door_UpdateTransform: the slide along the door's own x and y axes and the
swing about its own z axis, both in proportion to the opening, from the
base position and the closed orientation.
*/
void Door_UpdateTransform(Door* d) {
    ModelObj& m = Door_Model(d);
    const Vec3 slide{float(d->vOriginalStopX * d->vRealPos * DOOR_UNITS_PER_METRE),
                     float(d->vOriginalStopY * d->vRealPos * DOOR_UNITS_PER_METRE), 0.0f};
    const Vec3d at = Door_Add(d->basePosition, Matrix_Transform(d->OriginalOrientation, slide));
    if (m.world != nullptr) {
        CubeWorld_Move(&at, &m.base, m.world, Door_Radius(d));
    } else {
        m.base.obj.position = at;
    }
    if (d->maxAngle > DOOR_MIN_ANGLE || d->maxAngle < -DOOR_MIN_ANGLE) {
        Matrix_RotateZ(d->OriginalOrientation, &m.orientation, d->maxAngle * d->vRealPos * DOOR_DEGREES_TO_RADIANS);
    } else {
        m.orientation = d->OriginalOrientation;
    }
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        DynCubeObj_UpdateAttachments(Door_Task(d), m.magicContainer, UpdateAttachment_Event);
    }
}

/*
Door_LinkToPortal: the door traces half a metre through its centre both
ways; a room's portal met each way links it, and the portal is open for
drawing unless the door is closed. The portal point brings the model's
centre onto the portal's middle.
*/
void Door_LinkToPortal(Door* d) {
    Door_Unlink(d);
    if (!d->isLinkToPortal || Door_Model(d).model == nullptr || Door_IsTransparent(d)) return;
    const Vec3 c = Door_ModelCentre(d);
    const Matrix33& o = d->OriginalOrientation;
    const Vec3d s1 = Door_Add(d->basePosition, Matrix_Transform(o, Vec3{c.x, c.y - DOOR_PORTAL_REACH, c.z}));
    const Vec3d s2 = Door_Add(d->basePosition, Matrix_Transform(o, Vec3{c.x, c.y + DOOR_PORTAL_REACH, c.z}));
    QTask* rooms[2] = {};
    uint16_t indexes[2] = {};
    Vec3d hits[2] = {};
    if (!Door_TracePortal(d, s1, s2, &rooms[0], &indexes[0], &hits[0]) ||
        !Door_TracePortal(d, s2, s1, &rooms[1], &indexes[1], &hits[1])) {
        return;
    }
    for (int side = 0; side < 2; side++) {
        d->sectors[side] = Task_NewRef(rooms[side]);
        d->portalIndex[side] = indexes[side];
    }
    d->lastPortalState = Door_GetState(Door_Task(d));
    Door_SetPortal(d, d->lastPortalState != DOOR_STATE_CLOSED ? 1 : 0);
    const Vec3d centre = Door_Add(d->basePosition, Matrix_Transform(o, c));
    const double scale = d->deltaScale;
    d->portalPoint = {d->basePosition.x + ((hits[0].x + hits[1].x) / 2.0 - centre.x) * scale,
                      d->basePosition.y + ((hits[0].y + hits[1].y) / 2.0 - centre.y) * scale,
                      d->basePosition.z + ((hits[0].z + hits[1].z) / 2.0 - centre.z) * scale};
}

Door* Door_FromTask(QTask* task) {
    if (task == nullptr || Door_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Door_Type)) return nullptr;
    return reinterpret_cast<Door*>(task);
}

uint16_t Door_GetTypeID() { return Door_Type; }

QTask* Door_FindNearest(const Vec3d* point) {
    QTaskList* list = ObjMsg_GetRegistry(0);
    if (point == nullptr || list == nullptr) return nullptr;
    HumanAIFindActivateQuery query{*point, -1.0, nullptr};
    const uint16_t event = HumanAI_GetFindActivateEventID();
    for (int32_t i = 0; i < list->count; i++) {
        if (list->items[i] != nullptr) Task_SendEvent(list->items[i], event, &query);
    }
    return query.result;
}

int32_t Door_GetState(QTask* door) {
    const Door* d = Door_FromTask(door);
    if (d == nullptr) return DOOR_STATE_CLOSED;
    if (d->isOpen && d->vRealPos > DOOR_OPEN_SHARE) return DOOR_STATE_OPEN;
    if (d->isOpenDoor) return DOOR_STATE_OPENING;
    if (d->isClosed) return DOOR_STATE_CLOSED;
    return DOOR_STATE_CLOSING;
}

bool Door_IsLocked(QTask* door) {
    const Door* d = Door_FromTask(door);
    return d != nullptr && d->isLocked != 0;
}

bool Door_CanPickLock(QTask* door) {
    const Door* d = Door_FromTask(door);
    if (d == nullptr) return false;
    const bool open = d->isOpen && d->vRealPos > DOOR_OPEN_SHARE;
    return !open && !d->isOpenDoor && d->isClosed && d->isPickable;
}

/*
Door_Toggle: flips the wanted state. A door that opens both ways swings
away from its user: by the positive angle when he stands on the negative
side of its y axis. Without a user it swings as placed.
*/
void Door_Toggle(QTask* door, const Vec3d* user) {
    Door* d = Door_FromTask(door);
    if (d == nullptr) return;
    d->isOpenDoor = d->isOpenDoor ? 0 : 1;
    d->isOpenDoorChanged = 1;
    if (!d->isOpenDoor) return;
    if (d->isOpenBothWays && user != nullptr) {
        const double side = Door_Dot(Door_Sub(*user, d->basePosition), Door_Column(d->OriginalOrientation, 1));
        d->maxAngle = side < 0.0 ? std::fabs(d->placedMaxAngle) : -std::fabs(d->placedMaxAngle);
    } else {
        d->maxAngle = d->placedMaxAngle;
    }
}

bool Door_IsBlocking(QTask* door) {
    const Door* d = Door_FromTask(door);
    return d != nullptr && d->isStopOnCollision && d->nHoldCount > 0 && Door_GetState(door) != DOOR_STATE_OPEN;
}

bool Door_IsStopped(QTask* door) { return Door_IsBlocking(door); }

void Door_Register() {
    Door_Type = TaskType_Create(0, int32_t(sizeof(Door)), "Door", RigidDynCubeObj_Type);
    Door_OpenClose_Event = TaskEvent_Create(Door_Type, "Door_OpenClose");
    Door_AttachToPortal_Event = TaskEvent_Create(QTask_GetTypeID(), "Door_AttachToPortal");
    TaskType_SetHandler(Door_Type, QTASK_EVENT_CREATE, Door_OnCreate);
    TaskType_SetHandler(Door_Type, QTASK_EVENT_RUN, Door_OnRun);
    TaskType_SetHandler(Door_Type, QTASK_EVENT_DELETE, Door_OnDelete);
    TaskType_SetHandler(Door_Type, QTASK_EVENT_TRACELINES, Door_OnTraceLines);
    TaskType_SetHandler(Door_Type, Param_GetParameterListEvent(), Door_GetParameterList);
    TaskType_SetHandler(Door_Type, Param_GetUpdateInternalDataEvent(), Door_OnUpdate);
    Door_SetHandlerIf(QTask_GetUpdateInternalDataAfterLoadEvent(), Door_OnAfterLoad);
    Door_SetHandlerIf(Serialize_GetSerializeParameterListEvent(), Door_GetSavedList);
    Door_SetHandlerIf(Serialize_GetDeSerializeEvent(), Door_OnDeSerialize);
    Door_SetHandlerIf(UpdateAttachment_Event, Door_OnUpdateAttachment);
    Door_SetHandlerIf(DynCubeObjRemove_Event, Door_OnRemove);
    Door_SetHandlerIf(EvaluateActivate_Event, Door_OnEvaluate);
    Door_SetHandlerIf(GetActivate_Event, Door_OnGetActivate);
    Door_SetHandlerIf(Activate_Event, Door_OnNothing);
    Door_SetHandlerIf(HumanAI_GetFindActivateEventID(), Door_OnFindActivate);
    Door_SetHandlerIf(DrawActionItem_Event, Door_OnDrawActionItem);
    Door_SetHandlerIf(Door_OpenClose_Event, Door_OnOpenClose);
    Door_SetHandlerIf(NetworkGIGetItemData_Event, Door_OnGetItemData);
    Door_SetHandlerIf(NetworkGIUpdate_Event, Door_OnItemUpdate);
    Door_SetHandlerIf(QTask_GetRegisterLevelScriptSymbolsEvent(), Door_OnRegisterSymbols);
    Door_SetHandlerIf(QTask_GetRemoveLevelScriptSymbolsEvent(), Door_OnRemoveSymbols);
    TaskType_SetAllowSaveAll(Door_Type);
    Door_BuildParameterList();
    Door_BuildSavedList();
}

void Door_Unregister() {
    ParamList_Free(door_params);
    door_params = nullptr;
    ParamList_Free(door_savedParams);
    door_savedParams = nullptr;
    TaskEvent_DeleteAndClear(&Door_OpenClose_Event);
    TaskEvent_DeleteAndClear(&Door_AttachToPortal_Event);
    TaskType_DeleteAndClear(&Door_Type);
}
