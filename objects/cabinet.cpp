// Cabinet: the search object, its drawers, in-use flags, saved state and
// per-instance variables.
#include "objects/cabinet.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/flowclock.h"
#include "core/pc_error.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "humans/humanquery.h"
#include "objects/levelobjects.h"
#include "objects/wire.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"
#include "world/magicobjconfig.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

// Runs searchable cabinets and the drawers that slide out of them. Flags set by the searcher, or
// by the public calls at the end, are turned by Cabinet_OnRun into one shared slide value, which
// each drawer reads from its owner and adds to its own shut position. Activation is tracked
// separately, as a level step that expires unless it is renewed. The slide is not among the values
// saved here, so loading rebuilds it from the saved drawer flags. Cabinet_Register creates both
// task types and must run before either object is created.
uint16_t Drawer_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t CABINET_PARAM_FLAGS = 7;
constexpr float CABINET_DEFAULT_SEARCH_TIME = 3.0f;
constexpr const char* CABINET_DEFAULT_SOUND = "tba_searchcab";
// The offer box before the cabinet: in front of it (along its y axis), within 0.75 m sideways.
constexpr double CABINET_OFFER_SIDE = 3072.0;

ParamList* cabinet_params;
ParamList* cabinet_saved;

// Registering and removing the script symbols both walk this table, so a variable added here is
// covered in both directions.
constexpr LevelObjectByteVariable cabinet_variables[] = {
    {"isInUse", offsetof(Cabinet, isInUse)},
    {"isLastInUse", offsetof(Cabinet, isLastInUse)},
    {"isSearched", offsetof(Cabinet, isSearched)},
};
constexpr int CABINET_VARIABLE_COUNT = int(sizeof(cabinet_variables) / sizeof(cabinet_variables[0]));

void Cabinet_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Cabinet_Type, QTASK_EVENT_CREATE, task, data);
    Cabinet* c = reinterpret_cast<Cabinet*>(task);
    // These defaults are written after the base handler, and parameters read later replace them.
    c->searchTime = CABINET_DEFAULT_SEARCH_TIME;
    std::snprintf(c->activateSound, sizeof(c->activateSound), "%s", CABINET_DEFAULT_SOUND);
    c->isAborted = c->isChanged = c->isOpenDrawer = c->isCloseDrawer = c->isSearched = 0;
    c->isInUse = c->isLastInUse = c->isOpenNow = c->isCloseNow = c->isDrawersMoving = 0;
    c->isSymbolsRegistered = 0;
    c->seenOpenDrawer = c->seenCloseDrawer = c->seenAborted = 0;
    c->nLastInUseTick = 0;
    c->drawerSlide = 0.0f;
    // Cabinet_OnDelete takes the cabinet out of this registry again.
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_AddUnique(list, task);
}

/*
Cabinet_StepDrawers: one step of the drawers. Opening and closing move by
the drawer's step, which is far larger than the travel, so a drawer reaches
its end on the first step; a jump request puts it there at once. Reaching
the end stops the drawers.
*/
void Cabinet_StepDrawers(Cabinet* c) {
    // The open flag stays set after the drawers arrive; isDrawersMoving is what ends the stepping.
    // From shut, 0 + 671088.625 exceeds 819.2, so the slide is cut to 819.2 and the movement ends
    // in the same call.
    if (c->isOpenDrawer) {
        c->drawerSlide += CABINET_DRAWER_STEP;
        if (c->drawerSlide > CABINET_DRAWER_OPEN) {
            c->drawerSlide = CABINET_DRAWER_OPEN;
            c->isDrawersMoving = 0;
        }
    }
    // With both flags set the closing wins, since it runs second: the slide goes to 819.2, then
    // below zero, and ends at 0.
    if (c->isCloseDrawer) {
        c->drawerSlide -= CABINET_DRAWER_STEP;
        if (c->drawerSlide < 0.0f) {
            c->drawerSlide = 0.0f;
            c->isDrawersMoving = 0;
        }
    }
    // The jumps come after the steps and so override them: a break during opening ends at 0 even
    // with isOpenDrawer still set. Each jump request is used up here, unlike the open and close
    // flags.
    if (c->isCloseNow) {
        c->drawerSlide = 0.0f;
        c->isCloseNow = 0;
        c->isDrawersMoving = 0;
    }
    if (c->isOpenNow) {
        c->drawerSlide = CABINET_DRAWER_OPEN;
        c->isOpenNow = 0;
        c->isDrawersMoving = 0;
    }
}

/*
Cabinet_FollowSearcher: the searcher sets the drawer flags (and marks the
cabinet changed or broken off) as its animation goes; a change of the
flags starts the drawers, a search broken off shuts them at once. A new
opening clears the mark of an earlier break.
*/
void Cabinet_FollowSearcher(Cabinet* c) {
    // Only the change from 0 to 1 counts. An isAborted that stays set would otherwise shut the
    // drawers again on every step.
    if (c->isAborted && !c->seenAborted) {
        c->isCloseNow = 1;
        c->isDrawersMoving = 1;
    }
    c->seenAborted = c->isAborted;
    // Comparing with the flags as last seen makes one request start the drawers once, however long
    // the searcher leaves its flag set.
    if (c->isOpenDrawer != c->seenOpenDrawer || c->isCloseDrawer != c->seenCloseDrawer) {
        c->isDrawersMoving = 1;
        // Both the mark and its seen copy are cleared, so the next break shows up as a new change.
        if (c->isOpenDrawer && !c->seenOpenDrawer) c->isAborted = c->seenAborted = 0;
    }
    c->seenOpenDrawer = c->isOpenDrawer;
    c->seenCloseDrawer = c->isCloseDrawer;
}

/*
Cabinet_OnRun: the drawers follow the searcher and move; an activation
older than two level steps is over.
*/
void Cabinet_OnRun(QTask* task, void* data) {
    Cabinet* c = reinterpret_cast<Cabinet*>(task);
    Cabinet_FollowSearcher(c);
    // Read before the step, because Cabinet_StepDrawers clears isDrawersMoving on arrival. Without
    // this copy the drawers would miss the extra run below on the very step that brings them to
    // their end.
    const bool moving = c->isDrawersMoving != 0;
    if (moving) Cabinet_StepDrawers(c);
    // The children (drawers among them) run after the slide has moved.
    TaskType_CallBaseHandler(Cabinet_Type, QTASK_EVENT_RUN, task, data);
    // Runs the drawers in the magic container so that they take up the new slide in this step. A
    // drawer run more than once in a step ends in the same place, as Drawer_OnRun starts from the
    // base position each time and adds nothing up.
    if (QTask* drawers = c->object.rigid.model.magicContainer; moving && drawers != nullptr) Task_RunChildren(drawers);
    // Activated at step 100, the cabinet still counts as in use at 101 and 102; at 103, 103 > 100
    // + 2 clears both flags.
    if (Flow_GetStepCount() > c->nLastInUseTick + CABINET_IN_USE_HOLD) {
        c->isInUse = 0;
        c->isLastInUse = 0;
    } else {
        // isLastInUse trails isInUse: after a first activation the two differ until the next run
        // of the cabinet.
        c->isLastInUse = c->isInUse;
    }
}

void Cabinet_OnEvaluate(QTask* task, void* data) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    if (q == nullptr) return;
    Vec3d point{};
    // Magic vertex 0, where the searcher stands, is the origin for the tests below.
    Obj_GetMagicVertexWorld(&point, task, 0);
    const Matrix33& m = reinterpret_cast<const ModelObj*>(task)->orientation;
    const Vec3d asker = LevelObject_AskerPosition(q);
    const Vec3d d{asker.x - point.x, asker.y - point.y, asker.z - point.z};
    // Elements 1, 4 and 7 are the matrix's second column, the cabinet's y axis; 0, 3 and 6 are its
    // x axis. The dot products give the asker's offset along each.
    const double along = d.x * m.m[1] + d.y * m.m[4] + d.z * m.m[7];
    const double side = d.x * m.m[0] + d.y * m.m[3] + d.z * m.m[6];
    // With an unturned cabinet, an asker at (1000, 500, 0) from the point has along 500 and side
    // 1000 and gets the offer; at (4000, 500, 0) the side is too large. Distance ahead and height
    // are not limited here.
    if (along > 0.0 && std::fabs(side) < CABINET_OFFER_SIDE) LevelObject_Offer(task, q, point);
}

void Cabinet_OnGetActivate(QTask*, void* data) {
    if (int32_t* answer = static_cast<int32_t*>(data)) *answer = CABINET_ACTIVATE_KIND;
}

// Activating again before the hold runs out renews the step, so a searcher that keeps activating
// keeps the cabinet in use.
void Cabinet_OnActivate(QTask* task, void*) {
    Cabinet* c = reinterpret_cast<Cabinet*>(task);
    c->isInUse = 1;
    c->nLastInUseTick = Flow_GetStepCount();
}

// DeSerialize: loaded drawers jump to the state they were moving to.
void Cabinet_OnDeSerialize(QTask* task, void* data) {
    TaskType_CallBaseHandler(Cabinet_Type, Serialize_GetDeSerializeEvent(), task, data);
    Cabinet* c = reinterpret_cast<Cabinet*>(task);
    // The seen copies are matched to the loaded flags, or Cabinet_FollowSearcher would take the
    // loaded state for a new request on the next run.
    c->seenOpenDrawer = c->isOpenDrawer;
    c->seenCloseDrawer = c->isCloseDrawer;
    c->seenAborted = c->isAborted;
    // isOpenDrawer stays set once the drawers are out, so this also restores drawers that were
    // fully open when saved. The jump itself happens in the next Cabinet_OnRun.
    if (c->isOpenDrawer) {
        c->isOpenNow = 1;
        c->isDrawersMoving = 1;
    }
    if (c->isCloseDrawer) {
        c->isCloseNow = 1;
        c->isDrawersMoving = 1;
    }
}

void Cabinet_OnRegisterSymbols(QTask* task, void*) {
    LevelObject_SetByteVariables(task, cabinet_variables, CABINET_VARIABLE_COUNT, 1,
                                 &reinterpret_cast<Cabinet*>(task)->isSymbolsRegistered);
}
void Cabinet_OnRemoveSymbols(QTask* task, void*) {
    LevelObject_SetByteVariables(task, cabinet_variables, CABINET_VARIABLE_COUNT, 0,
                                 &reinterpret_cast<Cabinet*>(task)->isSymbolsRegistered);
}

void Cabinet_OnDelete(QTask* task, void* data) {
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_RemoveIfPresent(list, task);
    // The script variables refer to bytes inside this cabinet, so they are removed while it still
    // exists, before the base handler deletes it.
    Cabinet_OnRemoveSymbols(task, nullptr);
    TaskType_CallBaseHandler(Cabinet_Type, QTASK_EVENT_DELETE, task, data);
}

// Saved states hold every cabinet, wherever it stands in the level.
void Cabinet_OnSerialize(QTask* task, void* data) {
    // Naming EditRigidObj_Type instead of Cabinet_Type starts one level higher, so EditRigidObj's
    // own serialize handler is passed over and its parent's runs.
    TaskType_CallBaseHandler(EditRigidObj_Type, Serialize_GetSerializeEvent(), task, data);
}

/*
Drawer_OnCreate: a magic object at its magic point, shut. A definition
naming a model that is not there gives a drawer without model and a
warning (a data error must not stop the game).
*/
void Drawer_OnCreate(QTask* task, void* data) {
    const MagicObjInit* init = static_cast<const MagicObjInit*>(data);
    // The checks run from left to right, so a missing record or configuration is never read. An
    // empty model name is accepted without a warning.
    if (init != nullptr && init->config != nullptr && init->config->modelName[0] != '\0' &&
        MTP_GetVirModel(init->config->modelName) == nullptr) {
        // The precision in the format stops the print after 16 characters, even if the name field
        // has no terminator.
        PC_Warning("VirModel \"%.16s\" not available: the drawer has no model", init->config->modelName);
    }
    TaskType_CallBaseHandler(Drawer_Type, QTASK_EVENT_CREATE, task, data);
    Drawer* d = reinterpret_cast<Drawer*>(task);
    // Read only after the base handler has placed the model; that position is the shut one.
    d->basePosition = d->magic.rigid.model.base.obj.position;
    d->slide = {0.0f, 0.0f, 0.0f};
}

// The carrier moved: the drawer follows to its magic point, its new base.
void Drawer_OnFollow(QTask* task, void* data) {
    TaskType_CallBaseHandler(Drawer_Type, UpdateMagicObj_Event, task, data);
    Drawer* d = reinterpret_cast<Drawer*>(task);
    // The slide is not added here; the next Drawer_OnRun puts the drawer out again from the new
    // base.
    d->basePosition = d->magic.rigid.model.base.obj.position;
}

// Drawer_OnRun: out by its cabinet's slide along its own y axis.
void Drawer_OnRun(QTask* task, void*) {
    Drawer* d = reinterpret_cast<Drawer*>(task);
    const Cabinet* c = Cabinet_FromTask(d->magic.owner);
    // A drawer whose owner is no cabinet stays where it is.
    if (c == nullptr) return;
    d->slide.y = c->drawerSlide;
    ModelObj& m = d->magic.rigid.model;
    // The slide is turned from the drawer's frame into the world. Unturned and fully open, (0,
    // 819.2, 0) puts the drawer 819.2 units further along world y than its base.
    const Vec3 out = Matrix_Transform(m.orientation, d->slide);
    const Vec3d at{d->basePosition.x + out.x, d->basePosition.y + out.y, d->basePosition.z + out.z};
    // A filed drawer moves through the world so that its filing keeps up with its position;
    // writing the position alone is enough only when it is not filed.
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) {
        CubeWorld_Move(&at, &m.base, m.world, m.base.obj.radius);
    } else {
        m.base.obj.position = at;
    }
}

void Cabinet_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = cabinet_params; }
void Cabinet_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = cabinet_saved; }

}  // namespace

void Cabinet_Register() {
    Cabinet_Type = TaskType_Create(0, int32_t(sizeof(Cabinet)), "Cabinet", EditRigidObj_Type);
    const uint16_t t = Cabinet_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Cabinet_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, Cabinet_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Cabinet_OnDelete);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), Cabinet_GetParameterList);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), Cabinet_GetSavedList);
    TaskType_SetHandler(t, Serialize_GetSerializeEvent(), Cabinet_OnSerialize);
    TaskType_SetHandler(t, Serialize_GetDeSerializeEvent(), Cabinet_OnDeSerialize);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), Cabinet_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), Cabinet_OnRemoveSymbols);
    const struct {
        uint16_t event;
        QTaskHandler handler;
    } handlers[] = {
        {ObjMsg_GetEvaluateActivateEvent(), Cabinet_OnEvaluate},
        {ObjMsg_GetGetActivateEvent(), Cabinet_OnGetActivate},
        {ObjMsg_GetActivateEvent(), Cabinet_OnActivate},
        {ObjMsg_GetWeaponHitEvent(), QTask_Nothing},
    };
    for (const auto& h : handlers) {
        // These ids are looked up at run time; one that is not below QTASK_MAX_EVENTS is skipped.
        if (h.event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, h.event, h.handler);
    }
    TaskType_SetAllowSaveAll(t);

    const uint8_t f = CABINET_PARAM_FLAGS;
    ParamList* list = ParamList_Create(5);
    // Offsets taken within EditRigidObj hold for a Cabinet as well, because that object is its
    // first member.
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(EditRigidObj, placedPosition)), f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(EditRigidObj, placedOrientation)), f,
                  nullptr);
    ParamList_Add(list, "Model", ParamType_GetString16(), int(offsetof(EditRigidObj, modelName)), f, nullptr);
    ParamList_Add(list, "Search Time (s)", ParamType_GetReal32(), int(offsetof(Cabinet, searchTime)), f, nullptr);
    ParamList_Add(list, "Activate Sound", ParamType_GetString32(), int(offsetof(Cabinet, activateSound)), f, nullptr);
    cabinet_params = list;

    ParamList* inherited = Serialize_GetParameterList(EditRigidObj_Type);
    // Extends a copy, so the parent type's own list stays as it was. The six places are the four
    // flags, nLastInUseTick and isSearched.
    ParamList* saved = inherited != nullptr ? ParamList_CopyExtend(inherited, 6) : ParamList_Create(6);
    const struct {
        const char* name;
        size_t offset;
    } flags[] = {{"isOpenDrawer", offsetof(Cabinet, isOpenDrawer)}, {"isCloseDrawer", offsetof(Cabinet, isCloseDrawer)},
                 {"isInUse", offsetof(Cabinet, isInUse)},           {"isLastInUse", offsetof(Cabinet, isLastInUse)}};
    for (const auto& flag : flags) ParamList_Add(saved, flag.name, ParamType_GetBool8(), int(flag.offset), f, nullptr);
    ParamList_Add(saved, "nLastInUseTick", ParamType_GetInt32(), int(offsetof(Cabinet, nLastInUseTick)), f, nullptr);
    ParamList_Add(saved, "isSearched", ParamType_GetBool8(), int(offsetof(Cabinet, isSearched)), f, nullptr);
    cabinet_saved = saved;

    Drawer_Type = TaskType_Create(0, int32_t(sizeof(Drawer)), "Drawer", MagicObj_Type);
    TaskType_SetHandler(Drawer_Type, QTASK_EVENT_CREATE, Drawer_OnCreate);
    TaskType_SetHandler(Drawer_Type, QTASK_EVENT_RUN, Drawer_OnRun);
    if (UpdateMagicObj_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(Drawer_Type, UpdateMagicObj_Event, Drawer_OnFollow);
    // The constant is registered before its name is offered as a task type for magic object
    // definitions.
    Script_RegisterIntConstant("TASKTYPE_DRAWER", Drawer_Type);
    MagicObjConfig_AddTaskTypeChoice("TASKTYPE_DRAWER");
}

void Cabinet_Unregister() {
    ParamList_Free(cabinet_params);
    // Cleared after freeing, so the list handlers cannot answer with a dangling pointer.
    cabinet_params = nullptr;
    ParamList_Free(cabinet_saved);
    cabinet_saved = nullptr;
    Script_RemoveSymbol("TASKTYPE_DRAWER");
    TaskType_DeleteAndClear(&Drawer_Type);
    TaskType_DeleteAndClear(&Cabinet_Type);
}

// The public functions below go through this check, so they accept null or a task of another type
// and then change nothing or answer a neutral value.
Cabinet* Cabinet_FromTask(QTask* task) {
    return task != nullptr && Cabinet_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, Cabinet_Type)
               ? reinterpret_cast<Cabinet*>(task)
               : nullptr;
}

void Cabinet_OpenDrawers(QTask* cabinet) {
    if (Cabinet* c = Cabinet_FromTask(cabinet)) {
        // The seen copies are set along with the flags, so Cabinet_FollowSearcher finds no change;
        // that is why isDrawersMoving has to be set here directly.
        c->isOpenDrawer = c->seenOpenDrawer = 1;
        c->isCloseDrawer = c->seenCloseDrawer = 0;
        c->isDrawersMoving = 1;
    }
}
void Cabinet_CloseDrawers(QTask* cabinet) {
    if (Cabinet* c = Cabinet_FromTask(cabinet)) {
        c->isOpenDrawer = c->seenOpenDrawer = 0;
        c->isCloseDrawer = c->seenCloseDrawer = 1;
        c->isDrawersMoving = 1;
    }
}
void Cabinet_ShutDrawers(QTask* cabinet) {
    if (Cabinet* c = Cabinet_FromTask(cabinet)) {
        // The open and close flags are left alone. On the next run the jump overrides them, and
        // the movement then ends with the drawers shut.
        c->isCloseNow = 1;
        c->isDrawersMoving = 1;
    }
}
float Cabinet_GetSearchTime(QTask* cabinet) {
    const Cabinet* c = Cabinet_FromTask(cabinet);
    return c != nullptr ? c->searchTime : 0.0f;
}
const char* Cabinet_GetActivateSound(QTask* cabinet) {
    const Cabinet* c = Cabinet_FromTask(cabinet);
    // The pointer leads into the cabinet itself, so it is good only as long as the cabinet exists.
    return c != nullptr ? c->activateSound : "";
}
void Cabinet_SetSearched(QTask* cabinet) {
    // Only creation resets this flag here, and it is saved, so a searched cabinet stays searched
    // after a load.
    if (Cabinet* c = Cabinet_FromTask(cabinet)) c->isSearched = 1;
}
uint16_t Cabinet_GetTypeID() { return Cabinet_Type; }
