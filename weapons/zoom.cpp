// Zoom and ThermoSight: the fire types of scopes and magnifiers. The
// trigger toggles the holder's zoom, the zoom inputs step the view's wanted
// field of view between the two limits, reload leaves the zoom; the thermal
// sight also keeps the infrared view on while zoomed.
#include "weapons/zoom.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "weapons/zoomoverlay.h"

uint16_t Zoom_Type = QTASK_TYPE_UNDEFINED;
uint16_t ThermoSight_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr int ZOOM_PARAMETERS = 10;
constexpr float ZOOM_DEG_HALF_TO_RAD = 0.5f * 0.017453292f;

ParamList* zoom_params;
ParamList* zoom_thermoParams;

Zoom* Zoom_From(QTask* task) { return reinterpret_cast<Zoom*>(task); }

// Whether a task is a Human (or derived).
bool Zoom_IsHuman(const QTask* task) {
    const uint16_t human = Human_GetTypeID();
    return task != nullptr && TaskType_IsDefined(human) && TaskType_IsA(task->type, human);
}

// Whether "Overlay QTaskType" names a defined task type.
bool Zoom_OverlayDefined(const Zoom* zoom) {
    return zoom->overlayType >= 0 && zoom->overlayType < QTASK_MAX_TYPES && zoom->overlayType != TASKTYPE_NONE &&
           TaskType_IsDefined(zoom->overlayType);
}

// The rate that brings vFOV to `wanted` in three view steps.
float Zoom_Rate(const HumanView* view, float wanted) { return std::fabs((view->vFOV - wanted) * ZOOM_RATE_SHARE); }

// Create: the defaults, no derived tangents yet.
void Zoom_CreateHandler(QTask* task, void*) {
    Zoom* zoom = Zoom_From(task);
    zoom->minTangent = 0.0f;
    zoom->maxTangent = 0.0f;
    zoom->minFov = 5.0f;
    zoom->maxFov = 90.0f;
    zoom->stepFactor = 2.0f;
    zoom->breathOffset[0] = zoom->breathOffset[1] = zoom->breathOffset[2] = 0.0f;
    zoom->loopSound = 0;
    zoom->sound[0] = '\0';
    zoom->overlayType = TASKTYPE_NONE;
    zoom->overlayTypeInUse = TASKTYPE_NONE;
    zoom->overlayParameters = nullptr;
}

// Delete: the overlay parameter object goes with the zoom.
void Zoom_DeleteHandler(QTask* task, void*) {
    Zoom* zoom = Zoom_From(task);
    WeaponType_DeleteParameters(&zoom->overlayParameters);
    if (zoom->overlayParameters != nullptr) {
        Task_ReleaseRef(zoom->overlayParameters);
        zoom->overlayParameters = nullptr;
    }
}

void Zoom_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = zoom_params; }
void ThermoSight_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = zoom_thermoParams; }

// UpdateInternalData: both limits as view tangents.
void Zoom_UpdateInternalData(QTask* task, void*) {
    Zoom* zoom = Zoom_From(task);
    zoom->minTangent = std::tan(zoom->minFov * ZOOM_DEG_HALF_TO_RAD);
    zoom->maxTangent = std::tan(zoom->maxFov * ZOOM_DEG_HALF_TO_RAD);
}

// The overlay parameter object for the chosen overlay type, under the zoom.
void Zoom_MakeOverlayParameters(Zoom* zoom) {
    WeaponType_DeleteParameters(&zoom->overlayParameters);
    if (zoom->overlayParameters != nullptr) {
        Task_ReleaseRef(zoom->overlayParameters);
        zoom->overlayParameters = nullptr;
    }
    zoom->overlayParameters = WeaponType_CreateParameters(&zoom->task, zoom->overlayType);
    zoom->overlayTypeInUse = uint16_t(zoom->overlayType);
}

// UpdateInternalDataAfterLoad: the loaded zoom makes its overlay parameters.
void Zoom_AfterLoad(QTask* task, void*) { Zoom_MakeOverlayParameters(Zoom_From(task)); }

// WeaponType-CreateParameters (sent to the type): a zoom under the parent and its overlay parameters.
void Zoom_CreateParameters(QTask*, void* data) {
    WeaponParamCreateRequest* request = static_cast<WeaponParamCreateRequest*>(data);
    WeaponTypeParameters_CreateOfType(Zoom_Type, request);
    if (request != nullptr && request->result != nullptr) {
        Zoom_MakeOverlayParameters(Zoom_From(request->result));
    }
}

void ThermoSight_CreateParameters(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(ThermoSight_Type, static_cast<WeaponParamCreateRequest*>(data));
}

// WeaponType-DeleteParameters: the overlay parameters first, then the zoom itself.
void Zoom_DeleteParameters(QTask* task, void* data) {
    WeaponType_DeleteParameters(&Zoom_From(task)->overlayParameters);
    TaskType_CallBaseHandler(Zoom_Type, WeaponTypeDeleteParameters_Event, task, data);
}

void Zoom_UpdateTagItem(QTask*, void*) {}

// Leaves the view's zoom: tan 45 degrees for the eye, tan 30 for the model.
void Zoom_RestoreView(HumanView* view) {
    view->isZoomMode = 0;
    view->vFOV = ZOOM_REST_FOV;
    view->vObjectFOV = ZOOM_REST_OBJECT_FOV;
}

/*
Zoom_Toggle: a zoomed view leaves zoom (the handler's zoom reset deletes the
overlay); otherwise the view starts its glide to the widest zoom and, for a
defined overlay type, an overlay is made under the handler (not for another
machine's player in multiplayer). A zoom without overlay type never sets
the view's zoom mode, so its handler state also counts as zoomed: the
second press leaves it.
*/
void Zoom_Toggle(Zoom* zoom, WeaponHandler* handler, QTask* user) {
    HumanView* view = Zoom_GetUserView(user);
    if (view == nullptr || handler == nullptr) return;
    if (view->isZoomMode || handler->zoomState != ZOOMSTATE_OFF) {
        Zoom_RestoreView(view);
        if (Zoom_OverlayDefined(zoom) && handler->overlay != nullptr) {
            Task_Delete(handler->overlay);
            handler->overlay = nullptr;
        }
        WeaponHandler_SetZoom(handler, ZOOMSTATE_OFF);
        return;
    }
    if (Zoom_OverlayDefined(zoom)) {
        view->isZoomMode = 1;
        HumanPlayer* local = HumanPlayer_GetLocal();
        const bool remote = Game_IsMultiplayer() && (local == nullptr || reinterpret_cast<QTask*>(local) != user);
        if (!remote) {
            if (handler->overlay != nullptr) {
                Task_Delete(handler->overlay);
                handler->overlay = nullptr;
            }
            QTask* parameters = QTaskRef_GetTask(zoom->overlayParameters);
            handler->overlay = Task_Create(uint16_t(zoom->overlayType), &handler->header, parameters);
        }
        handler->zoomState = ZOOMSTATE_OVERLAY;
    } else {
        handler->zoomState = ZOOMSTATE_NO_OVERLAY;
    }
    view->wantedFOV = zoom->maxTangent;
    view->zoomRate = Zoom_Rate(view, zoom->maxTangent);
}

// The user of a weapon record: the given one, else the handler's user, else
// the handler's holder (a human's handler is used by the human holding it).
QTask* Zoom_User(WeaponHandler* handler, QTask* given) {
    if (given != nullptr) return given;
    if (handler == nullptr) return nullptr;
    QTask* user = WeaponHandler_GetUser(handler);
    return user != nullptr ? user : WeaponHandler_GetHolder(handler);
}

void Zoom_FireHandler(QTask* task, void* data) {
    WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data);
    if (request == nullptr) return;
    QTask* user = Zoom_User(request->handler, request->user);
    if (!Zoom_IsHuman(user)) return;
    request->busySteps = 0;
    request->roundsUsed = 0;
    Zoom_Toggle(Zoom_From(task), request->handler, user);
}

/*
Zoom_StepHandler: one zoom step divides (in) or multiplies (out) the
wanted tangent by the step factor; a step past either limit is ignored,
not clamped. An accepted step plays the zoom's sound at the view.
*/
void Zoom_StepHandler(QTask* task, void* data) {
    const WeaponZoomRequest* request = static_cast<const WeaponZoomRequest*>(data);
    if (request == nullptr || request->handler == nullptr || request->handler->zoomState == ZOOMSTATE_OFF) return;
    QTask* user = Zoom_User(request->handler, request->holder);
    if (!Zoom_IsHuman(user)) return;
    HumanView* view = Zoom_GetUserView(user);
    if (view == nullptr) return;
    Zoom* zoom = Zoom_From(task);
    const float wanted = request->direction != 0 ? view->wantedFOV / zoom->stepFactor
                                                 : view->wantedFOV * zoom->stepFactor;
    if (!(wanted >= zoom->minTangent && wanted <= zoom->maxTangent)) return;
    view->wantedFOV = wanted;
    view->zoomRate = Zoom_Rate(view, wanted);
    if (zoom->sound[0] != '\0') {
        char name[ZOOM_SOUND_NAME + 1];
        std::memcpy(name, zoom->sound, ZOOM_SOUND_NAME);
        name[ZOOM_SOUND_NAME] = '\0';
        if (QTask* sound = SoundDef_CreateInstance(name, &view->bone.model.base.obj.task)) {
            SoundDef_SetPosition(sound, &view->tPos);
        }
    }
}

// Weapon_Reload: the view leaves its zoom; the handler's state is the handler's reload's.
void Zoom_ReloadHandler(QTask*, void* data) {
    const WeaponReloadRequest* request = static_cast<const WeaponReloadRequest*>(data);
    if (request == nullptr) return;
    QTask* user = Zoom_User(request->handler, request->user);
    if (!Zoom_IsHuman(user)) return;
    if (HumanView* view = Zoom_GetUserView(user)) Zoom_RestoreView(view);
}

// ThermoSight's trigger: the zoom toggle, then the infrared view follows the zoom state.
void ThermoSight_FireHandler(QTask* task, void* data) {
    WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data);
    if (request == nullptr) return;
    QTask* user = Zoom_User(request->handler, request->user);
    if (!Zoom_IsHuman(user)) return;
    Zoom_FireHandler(task, data);
    if (request->handler == nullptr) return;
    const int32_t on = request->handler->zoomState != ZOOMSTATE_OFF ? 1 : 0;
    InfraredViewFlag = on;
    request->handler->infrared = on;
}

// ThermoSight holstered: the infrared view goes off and the handler leaves zoom.
void ThermoSight_DeActivateHandler(QTask*, void* data) {
    const WeaponSwitchRequest* request = static_cast<const WeaponSwitchRequest*>(data);
    InfraredViewFlag = 0;
    if (request != nullptr && request->handler != nullptr) {
        request->handler->infrared = 0;
        WeaponHandler_SetZoom(request->handler, ZOOMSTATE_OFF);
    }
}


void Zoom_BuildParams() {
    const uint8_t f = 7;
    auto at = [](size_t offset) { return static_cast<int>(offset); };
    zoom_params = ParamList_Create(ZOOM_PARAMETERS);
    ParamList_AddRanged(zoom_params, at(offsetof(Zoom, minFov)), ParamType_GetDegrees(), "Minimum FOV", f, 1.0, 90.0);
    ParamList_AddRanged(zoom_params, at(offsetof(Zoom, maxFov)), ParamType_GetDegrees(), "Maximum FOV", f, 1.0, 90.0);
    ParamList_AddRanged(zoom_params, at(offsetof(Zoom, stepFactor)), ParamType_GetReal32(), "Zoom Step Factor", f, 0.0,
                        10.0);
    ParamList_Add(zoom_params, "Overlay QTaskType", EnumParam_GetInt32Type(), at(offsetof(Zoom, overlayType)), f,
                  WeaponType_GetTaskTypeList());
    ParamList_Add(zoom_params, "Loop Sound", ParamType_GetBool8(), at(offsetof(Zoom, loopSound)), f, nullptr);
    ParamList_Add(zoom_params, "Sound", ParamType_GetString32(), at(offsetof(Zoom, sound)), f, nullptr);
    static const char* const breath[3] = {"Stand Breath Offset (degrees)", "Crouch Breath Offset (degrees)",
                                          "Flat Breath Offset (degrees)"};
    for (int i = 0; i < 3; i++) {
        ParamList_AddRanged(zoom_params, at(offsetof(Zoom, breathOffset) + size_t(i) * sizeof(float)),
                            ParamType_GetReal32(), breath[i], f, 0.0, 10.0);
    }
}

}  // namespace

HumanView* Zoom_GetUserView(QTask* user) {
    if (!Zoom_IsHuman(user)) return nullptr;
    QTask* view = reinterpret_cast<Human*>(user)->pHumanView;
    return view != nullptr ? reinterpret_cast<HumanView*>(view) : nullptr;
}

Zoom* Zoom_OfWeapon(const WeaponType* weapon) {
    if (weapon == nullptr || Zoom_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    for (int32_t slot = 0; slot < WEAPONTYPE_SLOT_COUNT; slot++) {
        QTask* object = WeaponType_GetSlotObject(weapon, slot);
        if (object != nullptr && TaskType_IsA(object->type, Zoom_Type)) return Zoom_From(object);
    }
    return nullptr;
}

float Zoom_GetBreathOffset(const Zoom* zoom, int32_t pose) {
    if (zoom == nullptr || pose < 0 || pose > 2) return 0.0f;
    return zoom->breathOffset[pose];
}

float Zoom_GetHandlerFov(WeaponHandler* handler) {
    HumanView* view = handler != nullptr ? Zoom_GetUserView(WeaponHandler_GetUser(handler)) : nullptr;
    if (view == nullptr && handler != nullptr) view = Zoom_GetUserView(handler->header.parent);
    return view != nullptr ? view->vFOV : ZOOM_REST_FOV;
}

void Zoom_Register() {
    Zoom_Type = TaskType_Create(0, int32_t(sizeof(Zoom)), "Zoom", FireType_Type);
    TaskType_SetHandler(Zoom_Type, QTASK_EVENT_CREATE, Zoom_CreateHandler);
    TaskType_SetHandler(Zoom_Type, QTASK_EVENT_DELETE, Zoom_DeleteHandler);
    TaskType_SetHandler(Zoom_Type, Param_GetParameterListEvent(), Zoom_GetParameterList);
    TaskType_SetHandler(Zoom_Type, Param_GetUpdateInternalDataEvent(), Zoom_UpdateInternalData);
    TaskType_SetHandlerNoArg(Zoom_Type, QTask_GetUpdateInternalDataAfterLoadEvent(), Zoom_AfterLoad);
    TaskType_SetHandler(Zoom_Type, WeaponTypeCreateParameters_Event, Zoom_CreateParameters);
    TaskType_SetHandler(Zoom_Type, WeaponTypeDeleteParameters_Event, Zoom_DeleteParameters);
    TaskType_SetHandler(Zoom_Type, TagItem_GetUpdateEvent(), Zoom_UpdateTagItem);
    TaskType_SetHandler(Zoom_Type, WeaponFire_Event, Zoom_FireHandler);
    TaskType_SetHandler(Zoom_Type, WeaponZoom_Event, Zoom_StepHandler);
    TaskType_SetHandler(Zoom_Type, WeaponReload_Event, Zoom_ReloadHandler);
    TaskType_SetHandler(Zoom_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    Zoom_BuildParams();
    Script_RegisterIntConstant("TASKTYPE_ZOOM", Zoom_Type);
}

void Zoom_Unregister() {
    Script_RemoveSymbol("TASKTYPE_ZOOM");
    ParamList_Free(zoom_params);
    zoom_params = nullptr;
    TaskType_DeleteAndClear(&Zoom_Type);
}

void ThermoSight_Register() {
    ThermoSight_Type = TaskType_Create(0, int32_t(sizeof(Zoom)), "ThermoSight", Zoom_Type);
    // Create, Delete and the zoom step, reload and load handlers are the Zoom's (inherited).
    TaskType_SetHandler(ThermoSight_Type, WeaponTypeCreateParameters_Event, ThermoSight_CreateParameters);
    TaskType_SetHandler(ThermoSight_Type, Param_GetParameterListEvent(), ThermoSight_GetParameterList);
    TaskType_SetHandler(ThermoSight_Type, WeaponFire_Event, ThermoSight_FireHandler);
    TaskType_SetHandler(ThermoSight_Type, WeaponDeActivate_Event, ThermoSight_DeActivateHandler);
    TaskType_SetHandler(ThermoSight_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
    zoom_thermoParams = ParamList_CopyExtend(zoom_params, 0);
    Script_RegisterIntConstant("TASKTYPE_THERMOSIGHT", ThermoSight_Type);
}

void ThermoSight_Unregister() {
    Script_RemoveSymbol("TASKTYPE_THERMOSIGHT");
    ParamList_Free(zoom_thermoParams);
    zoom_thermoParams = nullptr;
    TaskType_DeleteAndClear(&ThermoSight_Type);
}
