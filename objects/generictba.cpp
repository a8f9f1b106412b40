// Timed-action objects (see generictba.h).
#include "objects/generictba.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "menus/actionmenu.h"
#include "menus/statusscreen.h"
#include "objects/terminal.h"
#include "world/objmessages.h"

// Carries a timed action from its offer in the action menu to its finish. The activation handlers
// offer the object and note its use, while GenericTBA_SetFinished leaves a request that the next
// Run turns into the finish. The update handler derives the sprite index and the compiled "Active"
// expression from the level's parameters. The script variables are pointers into the object, so
// deletion has to withdraw them. GenericTBA_Register needs the exploding object's type and
// parameter list to exist, since it builds on both.
uint16_t GenericTBA_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Declared ahead of its definition because GenericTBA_OnDelete withdraws the variables too.
void GenericTBA_Symbols(QTask* task, bool publish);

constexpr uint8_t GENERICTBA_PARAM_FLAGS = 7;
constexpr const char* GENERICTBA_DEFAULT_SOUND = "tba_codepad";
// The choices of "Click to select sprite": the HUD's action sprites.
struct GenericTBASpriteChoices {
    int32_t count;
    const char* const* names;
};
// The drop-down row receives the address of this object, so it has to outlive GenericTBA_Register
// and cannot be a local there.
GenericTBASpriteChoices generictba_spriteChoices;

ParamList* generictba_params;
ParamList* generictba_saved;

// An unchecked cast, meant for handlers, which run on tasks of this type or a derived one. Code
// that holds an arbitrary task goes through GenericTBA_FromTask.
GenericTBA* GenericTBA_Of(QTask* task) { return reinterpret_cast<GenericTBA*>(task); }

// Fills `out` with six entries and returns that count, so the caller's array needs room for them.
// Each entry points at a field and gives its width in bytes: 1 for the flags, 4 for the client id.
// Changing a field's type means changing its width here.
int GenericTBA_Variables(GenericTBA* g, TimedActionVariable* out) {
    const TimedActionVariable variables[] = {
        {".isInUse", &g->isInUse, 1},
        {".isLastInUse", &g->isLastInUse, 1},
        {".isActive", &g->isActive, 1},
        {".isFinished", &g->isFinished, 1},
        {".isFinishedThisTick", &g->isFinishedThisFrame, 1},
        {".nClientID", &g->nClientID, int32_t(sizeof(g->nClientID))},
    };
    const int count = int(sizeof(variables) / sizeof(variables[0]));
    for (int i = 0; i < count; i++) out[i] = variables[i];
    return count;
}

/*
GenericTBA_OnCreate: into the activation list, the exploding object's
creation, its explosion without fireballs, and a usable, idle object with
no sprite.
*/
void GenericTBA_OnCreate(QTask* task, void* data) {
    TimedAction_JoinActivationList(task);
    TaskType_CallBaseHandler(GenericTBA_Type, QTASK_EVENT_CREATE, task, data);
    // The terminal's explosion without fireballs: an explodable object only
    // turns to its destroyed model unless the level gives it fireballs.
    TimedAction_SetExplosion(task);
    GenericTBA* g = GenericTBA_Of(task);
    // Has to come after TimedAction_SetExplosion, so that 0 holds whatever that call put there.
    g->explode.fireballs = 0;
    g->activateOffset[0] = g->activateOffset[1] = g->activateOffset[2] = 0.0;
    g->isExplodable = 0;
    // The expression must be initialised before an update compiles it or a delete frees it.
    LevelExpression_Init(&g->active);
    g->activateAnim[0] = '\0';
    g->activateTime = GENERICTBA_DEFAULT_ACTIVATE_TIME;
    // A null name makes GenericTBA_FindSprite answer -1 and gives GenericTBA_OnDelete nothing to
    // free, so an object whose parameters were never filled in stays valid.
    g->spriteName = nullptr;
    std::snprintf(g->activateSound, sizeof(g->activateSound), "%s", GENERICTBA_DEFAULT_SOUND);
    g->spriteIndex = -1;
    g->isSymbolsRegistered = 0;
    g->isInUse = g->isLastInUse = 0;
    g->nLastInUseTick = 0;
    g->completionRequest = 0;
    // Usable from the start. This is also the current value handed to TimedAction_ActiveValue on
    // the first Run.
    g->isActive = 1;
    g->isFinished = g->isFinishedThisFrame = 0;
    g->nFinishedThisFrameTick = 0;
    g->nClientID = 0;
    g->linkedLevelId = -1;
}

// Undoes the creation. The fields are still read after the base delete handler, so this order
// relies on that handler leaving the object's memory in place.
void GenericTBA_OnDelete(QTask* task, void* data) {
    GenericTBA* g = GenericTBA_Of(task);
    TimedAction_LeaveActivationList(task);
    TaskType_CallBaseHandler(GenericTBA_Type, QTASK_EVENT_DELETE, task, data);
    if (LevelQTaskID_Find(task) >= 0) Task_SendEventNoArg(task, QTask_GetRemoveLevelScriptSymbolsEvent());
    // The variables point into the object: they go with it, level id or not.
    GenericTBA_Symbols(task, false);
    LevelExpression_Free(&g->active);
    // The name belongs to the object. Clearing the pointer afterwards keeps a second pass from
    // freeing it again.
    if (g->spriteName != nullptr) Mem_Free(g->spriteName);
    g->spriteName = nullptr;
}

// Runs when the parameters have been written into the object, and recomputes what depends on them.
// The base handler goes first, for the exploding object's own part.
void GenericTBA_OnUpdate(QTask* task, void* data) {
    TaskType_CallBaseHandler(GenericTBA_Type, Param_GetUpdateInternalDataEvent(), task, data);
    GenericTBA* g = GenericTBA_Of(task);
    // The two names are fixed 32-byte fields that may have been filled to the last byte. Forcing a
    // zero there leaves at most 31 characters and keeps string reads inside the field.
    g->activateAnim[sizeof(g->activateAnim) - 1] = '\0';
    g->activateSound[sizeof(g->activateSound) - 1] = '\0';
    // The name is looked up once here, so drawing the menu entry needs just the index.
    g->spriteIndex = GenericTBA_FindSprite(g->spriteName);
    LevelExpression_Compile(&g->active, task);
}

/*
GenericTBA_OnRun: a pending completion becomes the finish of this step. An
explodable object runs as an exploding object. Any other one never
explodes by itself: once exploded it is simply inactive; once finished it
turns to its destroyed model (which marks it exploded) and runs its
children; until then its children do not run. Then "Active" and the
in-use mark as for a terminal.
*/
void GenericTBA_OnRun(QTask* task, void* data) {
    GenericTBA* g = GenericTBA_Of(task);
    // Cleared before the request is looked at, so the flag lasts exactly one Run. If a request
    // waits at step 100, that Run sets both flags; the Run at step 101 clears this one and leaves
    // isFinished at 1.
    g->isFinishedThisFrame = 0;
    if (g->completionRequest) {
        g->isFinished = 1;
        g->isFinishedThisFrame = 1;
        // The request is a flag and not a count: several calls of GenericTBA_SetFinished before
        // one Run give a single completion.
        g->completionRequest = 0;
        g->nFinishedThisFrameTick = TimedAction_CurrentStep();
    }
    if (g->isExplodable) {
        TaskType_CallBaseHandler(GenericTBA_Type, QTASK_EVENT_RUN, task, data);
    } else if (g->explode.isExploded) {
        g->isActive = 0;
        // The early return skips the "Active" expression, but the in-use mark still has to be
        // brought up to date or it would stay as it was.
        TimedAction_UpdateInUse(&g->isInUse, &g->isLastInUse, g->nLastInUseTick);
        return;
    } else if (g->isFinished) {
        // Since this marks the object exploded, the next Run takes the branch above. The children
        // therefore run in this one step and not again.
        ExplodeObject_SetDestroyed(task);
        Task_RunChildren(task);
    }
    // Exploded wins over the expression. An object that was turned to its destroyed model a few
    // lines up becomes inactive in the same step, and no longer offers its action.
    g->isActive = g->explode.isExploded ? 0 : TimedAction_ActiveValue(&g->active, task, g->isActive);
    TimedAction_UpdateInUse(&g->isInUse, &g->isLastInUse, g->nLastInUseTick);
}

void GenericTBA_OnEvaluateActivate(QTask* task, void* data) {
    const GenericTBA* g = GenericTBA_Of(task);
    if (!g->isActive) return;
    // Computed at each evaluation from the object as it stands now, so the point follows an object
    // that moves or turns.
    const Vec3d point = TimedAction_ActivationPoint(task, g->activateOffset);
    TimedAction_Offer(task, data, &point);
}

void GenericTBA_OnGetActivate(QTask*, void* data) {
    if (data != nullptr) *static_cast<int32_t*>(data) = GENERICTBA_ACTIVATE_KIND;
}

// Starting the action just stamps the step of use. Nothing here finishes it: that takes a later
// GenericTBA_SetFinished.
void GenericTBA_OnActivate(QTask* task, void*) {
    GenericTBA* g = GenericTBA_Of(task);
    TimedAction_MarkInUse(&g->isInUse, &g->nLastInUseTick);
}

// DrawActionItem: the chosen action sprite; no sprite draws nothing.
void GenericTBA_OnDrawActionItem(QTask* task, void* data) {
    ActionItemDrawRecord* record = static_cast<ActionItemDrawRecord*>(data);
    if (record == nullptr) return;
    const GenericTBA* g = GenericTBA_Of(task);
    ActionMenu_DrawActionItem(g->spriteIndex >= 0 ? ActionMenu_GetActionSprite(g->spriteIndex) : nullptr, record);
}

// Publishing and removal build the same table, so what is removed matches what was registered. The
// table itself is a local; the lasting parts are the fields it points at and the prefix kept in
// the object.
void GenericTBA_Symbols(QTask* task, bool publish) {
    GenericTBA* g = GenericTBA_Of(task);
    TimedActionVariable variables[TIMEDACTION_MAX_VARIABLES];
    const int count = GenericTBA_Variables(g, variables);
    TimedAction_Symbols(task, GenericTBA_Type, &g->isSymbolsRegistered, g->symbolPrefix, variables, count, publish);
}
void GenericTBA_OnRegisterSymbols(QTask* task, void*) { GenericTBA_Symbols(task, true); }
void GenericTBA_OnRemoveSymbols(QTask* task, void*) { GenericTBA_Symbols(task, false); }

// Hands out the shared list itself and not a copy. It stays owned here until GenericTBA_Unregister
// frees it.
void GenericTBA_OnGetParameterList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = generictba_params;
}
void GenericTBA_OnGetSavedList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = generictba_saved;
}

}  // namespace

// The test for an undefined type makes this answer NULL before registration and after
// unregistration, instead of comparing against a type that does not exist.
GenericTBA* GenericTBA_FromTask(QTask* task) {
    if (task == nullptr || GenericTBA_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, GenericTBA_Type)) {
        return nullptr;
    }
    return GenericTBA_Of(task);
}

// The client id is stored at once, while the finished flags wait for Run. With two calls before
// that Run, the later client is the one recorded.
void GenericTBA_SetFinished(QTask* object, int32_t clientId) {
    if (GenericTBA* g = GenericTBA_FromTask(object)) {
        g->completionRequest = 1;
        g->nClientID = clientId;
    }
}

float GenericTBA_GetActivateTime(QTask* object) {
    const GenericTBA* g = GenericTBA_FromTask(object);
    return g != nullptr ? g->activateTime : 0.0f;
}

// The pointer leads into the object: it must not be kept beyond the object's life, and a parameter
// update can change the text behind it.
const char* GenericTBA_GetActivateSound(QTask* object) {
    const GenericTBA* g = GenericTBA_FromTask(object);
    return g != nullptr ? g->activateSound : nullptr;
}

const char* GenericTBA_GetActivateAnim(QTask* object) {
    const GenericTBA* g = GenericTBA_FromTask(object);
    return g != nullptr ? g->activateAnim : nullptr;
}

// The index returned is the one ActionMenu_GetActionSprite is later called with, so the order of
// the status screen's names matters and not just their presence.
int32_t GenericTBA_FindSprite(const char* name) {
    if (name == nullptr) return -1;
    const char* const* names = StatusScreen_GetActionSpriteNames();
    for (int32_t i = 0; i < STATUSSCREEN_ACTION_SPRITES; i++) {
        if (std::strcmp(names[i], name) == 0) return i;
    }
    return -1;
}

ParamList* GenericTBA_GetParameterList() { return generictba_params; }
ParamList* GenericTBA_GetSavedList() { return generictba_saved; }

/*
GenericTBA_Register: the type on the exploding object, whose parameter and
saved lists it extends with its own.
*/
void GenericTBA_Register() {
    const uint16_t type = TaskType_Create(0, int32_t(sizeof(GenericTBA)), "GenericTBA", ExplodeObject_Type);
    GenericTBA_Type = type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, GenericTBA_OnCreate);
    TaskType_SetHandler(type, QTASK_EVENT_RUN, GenericTBA_OnRun);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, GenericTBA_OnDelete);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), GenericTBA_OnGetParameterList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), GenericTBA_OnUpdate);
    TaskType_SetHandler(type, QTask_GetRegisterLevelScriptSymbolsEvent(), GenericTBA_OnRegisterSymbols);
    TaskType_SetHandler(type, QTask_GetRemoveLevelScriptSymbolsEvent(), GenericTBA_OnRemoveSymbols);
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(), GenericTBA_OnGetSavedList);
    TimedAction_SetActivationHandlers(type, GenericTBA_OnEvaluateActivate, GenericTBA_OnGetActivate,
                                      GenericTBA_OnActivate);
    // The handler is set only if the event already has a valid number at this moment. The event
    // therefore has to be created before this type is registered.
    if (DrawActionItem_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, DrawActionItem_Event, GenericTBA_OnDrawActionItem);
    }

    generictba_spriteChoices =
        GenericTBASpriteChoices{STATUSSCREEN_ACTION_SPRITES, StatusScreen_GetActionSpriteNames()};
    // The base list is copied, so the exploding object's own list stays as it is. The 9 is the
    // three offsets plus the six rows below; an added row has to raise it.
    generictba_params = ParamList_CopyExtend(ExplodeObject_GetParameterList(), 9);
    const char* const offsets[3] = {"Activate Offset X", "Activate Offset Y", "Activate Offset Z"};
    for (int axis = 0; axis < 3; axis++) {
        // The offsets are an array of doubles, so the axes lie 8 bytes apart: "Activate Offset Z"
        // is found 16 bytes after the first.
        const int offset = int(offsetof(GenericTBA, activateOffset) + sizeof(double) * size_t(axis));
        ParamList_AddRanged(generictba_params, offset, ParamType_GetReal64(), offsets[axis], GENERICTBA_PARAM_FLAGS,
                            -GENERICTBA_OFFSET_LIMIT, GENERICTBA_OFFSET_LIMIT);
    }
    // "Active" is written into the expression's source text, and takes effect when
    // GenericTBA_OnUpdate compiles it. The sprite row likewise stores a name, whose index is found
    // in the same handler.
    const struct {
        const char* name;
        int type;
        size_t offset;
        void* extra;
    } rows[] = {
        {"Explodable", ParamType_GetBool8(), offsetof(GenericTBA, isExplodable), nullptr},
        {"Active", ParamType_GetVarString(), offsetof(GenericTBA, active.source), nullptr},
        {"Activate Anim", ParamType_GetString32(), offsetof(GenericTBA, activateAnim), nullptr},
        {"Activate Time (s)", ParamType_GetReal32(), offsetof(GenericTBA, activateTime), nullptr},
        {"Click to select sprite", ParamType_GetDropDownCombo(), offsetof(GenericTBA, spriteName),
         &generictba_spriteChoices},
        {"Activate Sound", ParamType_GetString32(), offsetof(GenericTBA, activateSound), nullptr},
    };
    for (const auto& r : rows) {
        ParamList_Add(generictba_params, r.name, r.type, int(r.offset), GENERICTBA_PARAM_FLAGS, r.extra);
    }

    // The second value is true for the 8-bit flags and false for the 32-bit step numbers; it has
    // to match the width of the field.
    const TimedActionSavedRow saved[] = {
        {"isInUse", true, offsetof(GenericTBA, isInUse)},
        {"isLastInUse", true, offsetof(GenericTBA, isLastInUse)},
        {"nLastInUseTick", false, offsetof(GenericTBA, nLastInUseTick)},
        {"isActive", true, offsetof(GenericTBA, isActive)},
        {"isFinished", true, offsetof(GenericTBA, isFinished)},
        {"isFinishedThisFrame", true, offsetof(GenericTBA, isFinishedThisFrame)},
        {"nFinishedThisFrameTick", false, offsetof(GenericTBA, nFinishedThisFrameTick)},
    };
    generictba_saved = TimedAction_BuildSavedList(saved, int(sizeof(saved) / sizeof(saved[0])));
}

// The pointers are cleared along with the lists, so the two getters answer NULL afterwards and not
// a freed list.
void GenericTBA_Unregister() {
    ParamList_Free(generictba_params);
    generictba_params = nullptr;
    ParamList_Free(generictba_saved);
    generictba_saved = nullptr;
    TaskType_DeleteAndClear(&GenericTBA_Type);
}
