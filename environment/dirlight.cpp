// Directional lights: sun and moon over the time of day, their renderer
// records, hard shadows and the sun sprite.
#include "environment/dirlight.h"

#include "core/qtask_core.h"
#include "game/pending.h"
#include "render/shadowvolume.h"

static uint16_t dirlight_type = QTASK_TYPE_UNDEFINED;
static uint16_t dirlight_keyType = QTASK_TYPE_UNDEFINED;

static void Dirlight_Create(QTask* task, void*) {
    Dirlight* light = reinterpret_cast<Dirlight*>(task);
    light->setting = 5;
    light->world = Game_GetCurrentWorld();
    light->direction[0] = light->direction[1] = 0.0f;
    light->direction[2] = 1.0f;
    for (int i = 0; i < 3; i++) {
        light->frontColour[i] = light->backColour[i] = 0.0f;
    }
}

void Dirlight_Register() {
    dirlight_type = TaskType_Create(0, int32_t(sizeof(Dirlight)), "Dirlight", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(dirlight_type, QTASK_EVENT_CREATE, Dirlight_Create);
    dirlight_keyType = TaskType_Create(0, int32_t(sizeof(DirlightKeyframe)), "DirlightKeyframe", QTask_GetTypeID());
}
void Dirlight_Unregister() {
    TaskType_DeleteAndClear(&dirlight_keyType);
    TaskType_DeleteAndClear(&dirlight_type);
}
uint16_t Dirlight_GetTypeID() { return dirlight_type; }
uint16_t DirlightKeyframe_GetTypeID() { return dirlight_keyType; }

void Dirlight_Activate(const float* direction, float strength, int32_t shadowSwitch, int32_t shadowsOption) {
    Shadow_SetState(shadowsOption && shadowSwitch && Shadow_StencilSupported() ? 1 : 0, strength, direction);
}
