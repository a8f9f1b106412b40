// The global light: ambient light, fog, sky and water colours over the time
// of day, published to the renderers once per viewport and frame.
#include "environment/globallight.h"

#include "core/qtask_core.h"

EnvironmentLight Environment_Light;
FogSettings Environment_Fog = {{0.0f, 0.0f, 0.0f}, 0.0f, 0, {0, 0, 0}};
float GlobalLight_Colour[3] = {0.0f, 0.0f, 0.0f};

static uint16_t globallight_type = QTASK_TYPE_UNDEFINED;
static uint16_t globallight_keyType = QTASK_TYPE_UNDEFINED;

void GlobalLight_Register() {
    globallight_type = TaskType_Create(0, int32_t(sizeof(GlobalLight)), "GlobalLight", QTask_GetTypeID());
    globallight_keyType =
        TaskType_Create(0, int32_t(sizeof(GlobalLightKeyframe)), "GlobalLightKeyframe", QTask_GetTypeID());
}
void GlobalLight_Unregister() {
    TaskType_DeleteAndClear(&globallight_keyType);
    TaskType_DeleteAndClear(&globallight_type);
}
uint16_t GlobalLight_GetTypeID() { return globallight_type; }
uint16_t GlobalLightKeyframe_GetTypeID() { return globallight_keyType; }
void GlobalLight_Evaluate(GlobalLight*) {}
void GlobalLight_SetTime(float) {}
GlobalLight* GlobalLight_GetCurrent() { return nullptr; }
void GlobalLight_ViewportRoutine(FirstPersonView*) {}
