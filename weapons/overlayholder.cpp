// OverlayHolder: shows one of four overlays under the game's main view
// while its visible expression is non-zero and drives both infrared
// switches from its infrared expression.
#include "weapons/overlayholder.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "menus/gamescreen.h"
#include "script/script_symbols.h"
#include "weapons/binocularoverlay.h"
#include "weapons/laserdesignatoroverlay.h"
#include "weapons/sniperoverlay.h"
#include "weapons/zoomoverlay.h"
#include "world/qobj.h"

// Each run turns two level expressions into actions: one decides whether an overlay task exists,
// the other sets the infrared switches. The holder keeps the overlay through a task reference,
// because the overlay normally hangs under the main view and can vanish with it. Hiding, world
// removal and deletion of the holder all end in the same clean-up routine. Registration builds one
// parameter list that serves all holders, and the expression texts it exposes must be compiled
// before the run handler can use them.
uint16_t OverlayHolder_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Built at registration and handed out to any holder that is asked for its parameters, so it must
// outlive them; only unregistering frees it.
ParamList* overlayholder_params;
ParamEnumeration overlayholder_kinds;  // "OVERLAY_.*"

OverlayHolder* OverlayHolder_From(QTask* task) { return reinterpret_cast<OverlayHolder*>(task); }

// Hides: both infrared switches off, the overlay deleted and the reference dropped.
void OverlayHolder_Hide(OverlayHolder* holder) {
    if (holder->overlay == nullptr) return;
    // Yields null when the overlay was already deleted elsewhere. The reference itself still
    // exists then, so it is released below in either case.
    QTask* overlay = QTaskRef_GetTask(holder->overlay);
    if (overlay != nullptr) {
        ZoomOverlay_SetInfraredSwitches(0);
        Task_Delete(overlay);
    }
    Task_ReleaseRef(holder->overlay);
    holder->overlay = nullptr;
}

// Fills the fields the run handler reads. With visible at 0 and no compiled expression, a new
// holder shows nothing.
void OverlayHolder_CreateHandler(QTask* task, void*) {
    OverlayHolder* holder = OverlayHolder_From(task);
    holder->overlay = nullptr;
    LevelExpression_Init(&holder->visibleExpression);
    LevelExpression_Init(&holder->infraredExpression);
    holder->showDistance = 1;
    holder->visible = 0;
    holder->overlayType = OVERLAY_BINOCULAR;
}

void OverlayHolder_DeleteHandler(QTask* task, void*) {
    OverlayHolder* holder = OverlayHolder_From(task);
    LevelExpression_Free(&holder->visibleExpression);
    LevelExpression_Free(&holder->infraredExpression);
    // An overlay under the main view is not a child of this task and would stay on screen if it
    // were not deleted here.
    OverlayHolder_Hide(holder);
}

// Only the overlay goes; the holder and its visible value stay, so a later run can make a new one.
void OverlayHolder_RemoveHandler(QTask* task, void*) { OverlayHolder_Hide(OverlayHolder_From(task)); }

void OverlayHolder_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = overlayholder_params; }

// Recompiles both sources after the parameters changed; the task is passed as the context, as it
// is again at evaluation.
void OverlayHolder_UpdateInternalData(QTask* task, void*) {
    OverlayHolder* holder = OverlayHolder_From(task);
    LevelExpression_Compile(&holder->visibleExpression, task);
    LevelExpression_Compile(&holder->infraredExpression, task);
}

// An expression's value as an integer (truncated); 0 for a value that is not a number or out of range.
int32_t OverlayHolder_Integer(double value) {
    // The range test comes before the cast because converting an out-of-range double to int32_t is
    // undefined. The lower bound is exclusive at -2147483649 since truncation goes towards zero:
    // -2147483648.5 still gives -2147483648. Likewise 0.9 becomes 0, which counts as hidden.
    if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0) return 0;
    return int32_t(value);
}

/*
OverlayHolder_RunHandler: the visible expression decides; hidden, the
overlay goes. Shown, the infrared expression drives both switches and the
overlay of the chosen kind is made when there is none.
*/
void OverlayHolder_RunHandler(QTask* task, void*) {
    OverlayHolder* holder = OverlayHolder_From(task);
    // Without a valid expression the last value stands, which is 0 from creation.
    if (LevelExpression_IsValid(&holder->visibleExpression)) {
        holder->visible = OverlayHolder_Integer(LevelExpression_Evaluate(&holder->visibleExpression, task));
    }
    if (holder->visible == 0) {
        OverlayHolder_Hide(holder);
        return;
    }
    // Evaluated on every shown run, before the early return for an existing overlay, so the
    // switches follow the expression while the overlay is up. Without a valid expression they are
    // left as they are.
    if (LevelExpression_IsValid(&holder->infraredExpression)) {
        ZoomOverlay_SetInfraredSwitches(
            OverlayHolder_Integer(LevelExpression_Evaluate(&holder->infraredExpression, task)));
    }
    if (holder->overlay != nullptr && QTaskRef_GetTask(holder->overlay) == nullptr) {
        // Deleted from elsewhere (its parent went): made again.
        Task_ReleaseRef(holder->overlay);
        holder->overlay = nullptr;
    }
    // The kind and the distance setting are read only when an overlay is made; changing either
    // while one is up takes effect after it has been hidden or deleted.
    if (holder->overlay != nullptr) return;
    const uint16_t type = OverlayHolder_TypeFor(holder->overlayType);
    // The reference stays null here, so the next shown run tries again.
    if (type == QTASK_TYPE_UNDEFINED) return;
    QTask* parent = OverlayHolder_GetMainView();
    // With no main view the overlay becomes a child of the holder itself.
    QTask* overlay = Task_Create(type, parent != nullptr ? parent : task, nullptr);
    holder->overlay = Task_NewRef(overlay);
    if (type == BinocularOverlay_Type) {
        BinocularOverlay_SetShowDistance(overlay, holder->showDistance);
    }
}

}  // namespace

uint16_t OverlayHolder_TypeFor(int32_t kind) {
    uint16_t type = QTASK_TYPE_UNDEFINED;
    switch (kind) {
        case OVERLAY_BINOCULAR: type = BinocularOverlay_Type; break;
        case OVERLAY_ZOOM: type = ZoomOverlay_Type; break;
        case OVERLAY_SNIPER: type = SniperOverlay_Type; break;
        case OVERLAY_LASERDESIGNATOR: type = LaserDesignatorOverlay_Type; break;
        default: break;
    }
    // The bound is tested first so that TaskType_IsDefined is asked only about indices inside the
    // type table. The type variables are read at each call, so the overlay types may be registered
    // after this one.
    return type < QTASK_MAX_TYPES && TaskType_IsDefined(type) ? type : QTASK_TYPE_UNDEFINED;
}

// Resolves the reference afresh on each call, so callers get null for an overlay that has since
// been deleted.
QTask* OverlayHolder_GetOverlay(OverlayHolder* holder) {
    return holder != nullptr ? QTaskRef_GetTask(holder->overlay) : nullptr;
}

QTask* OverlayHolder_GetMainView() {
    QTask* game = Game_GetCurrent();
    if (game == nullptr) return nullptr;
    return GameScreen_GetViewport(reinterpret_cast<GameTask*>(game)->gameScreen);
}

void OverlayHolder_Register() {
    OverlayHolder_Type = TaskType_Create(0, int32_t(sizeof(OverlayHolder)), "OverlayHolder", QTask_GetTypeID());
    TaskType_SetHandler(OverlayHolder_Type, QTASK_EVENT_CREATE, OverlayHolder_CreateHandler);
    TaskType_SetHandler(OverlayHolder_Type, QTASK_EVENT_RUN, OverlayHolder_RunHandler);
    TaskType_SetHandler(OverlayHolder_Type, QTASK_EVENT_DELETE, OverlayHolder_DeleteHandler);
    TaskType_SetHandler(OverlayHolder_Type, Param_GetParameterListEvent(), OverlayHolder_GetParameterList);
    TaskType_SetHandler(OverlayHolder_Type, Param_GetUpdateInternalDataEvent(), OverlayHolder_UpdateInternalData);
    TaskType_SetHandler(OverlayHolder_Type, DynCubeObjRemove_Event, OverlayHolder_RemoveHandler);
    TaskType_SetHandler(OverlayHolder_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    static const struct {
        const char* name;
        int32_t value;
    } constants[] = {{"OVERLAY_BINOCULAR", OVERLAY_BINOCULAR},
                     {"OVERLAY_ZOOM", OVERLAY_ZOOM},
                     {"OVERLAY_SNIPER", OVERLAY_SNIPER},
                     {"OVERLAY_LASERDESIGNATOR", OVERLAY_LASERDESIGNATOR}};
    for (const auto& c : constants) Script_RegisterIntConstant(c.name, c.value);
    // The choices for the overlay type come from script constants matching the pattern, which
    // takes in the four registered just above.
    Enumeration_Init(&overlayholder_kinds, EnumParam_AllScriptConstants);
    Enumeration_AddPattern(&overlayholder_kinds, "OVERLAY_.*");
    const uint8_t f = 7;
    overlayholder_params = ParamList_Create(4);
    // Entries address their field by byte offset, so the parameter type must fit the field's type.
    // For the two expressions the field is the source text, which has no effect until it is
    // compiled.
    ParamList_Add(overlayholder_params, "Visible expression", ParamType_GetVarString(),
                  int(offsetof(OverlayHolder, visibleExpression.source)), f, nullptr);
    ParamList_Add(overlayholder_params, "Infrared expression", ParamType_GetVarString(),
                  int(offsetof(OverlayHolder, infraredExpression.source)), f, nullptr);
    ParamList_Add(overlayholder_params, "Overlay type", EnumParam_GetInt32Type(),
                  int(offsetof(OverlayHolder, overlayType)), f, &overlayholder_kinds);
    ParamList_Add(overlayholder_params, "Show Distance", ParamType_GetBool8(), int(offsetof(OverlayHolder, showDistance)),
                  f, nullptr);
}

void OverlayHolder_Unregister() {
    // These names must match the ones registered, or a constant stays behind in the script
    // symbols.
    for (const char* name : {"OVERLAY_BINOCULAR", "OVERLAY_ZOOM", "OVERLAY_SNIPER", "OVERLAY_LASERDESIGNATOR"}) {
        Script_RemoveSymbol(name);
    }
    // The list goes before the enumeration because its overlay type entry holds the enumeration's
    // address.
    ParamList_Free(overlayholder_params);
    overlayholder_params = nullptr;
    Enumeration_Free(&overlayholder_kinds);
    TaskType_DeleteAndClear(&OverlayHolder_Type);
}
