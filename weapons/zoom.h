// Zoom: the fire type of a scope or magnifier. Its trigger toggles the
// holder's zoom (the view's field of view glides to the widest zoom and an
// overlay task is made under the weapon handler), the zoom inputs step the
// view between two limits, reload leaves it. ThermoSight is a Zoom that
// also switches the infrared view on while zoomed.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct WeaponHandler;
struct HumanView;

constexpr int32_t ZOOM_SOUND_NAME = 32;
// The field-of-view tangents a view returns to out of zoom: tan 45 degrees
// for the eye, tan 30 degrees for the first-person model.
constexpr float ZOOM_REST_FOV = 1.0f;
constexpr float ZOOM_REST_OBJECT_FOV = 0.57735026f;
// One change of zoom takes three view steps.
constexpr float ZOOM_RATE_SHARE = 0.33333334f;

// Handler zoom states.
enum ZoomState : int32_t {
    ZOOMSTATE_OFF = 0,
    ZOOMSTATE_NO_OVERLAY = 1,
    ZOOMSTATE_OVERLAY = 2,
};

struct Zoom {
    QTask task;                // FireType header (no fields of its own)
    float minTangent;          // tan(Minimum FOV / 2)
    float maxTangent;          // tan(Maximum FOV / 2)
    float minFov;              // "Minimum FOV", degrees
    float maxFov;              // "Maximum FOV", degrees
    float stepFactor;          // "Zoom Step Factor"
    float breathOffset[3];     // "Stand/Crouch/Flat Breath Offset (degrees)"
    uint8_t loopSound;         // "Loop Sound"
    char sound[ZOOM_SOUND_NAME];  // "Sound"
    int32_t overlayType;       // "Overlay QTaskType" (512: none)
    uint16_t overlayTypeInUse; // the type the overlay parameters were made for
    QTaskRef* overlayParameters;
};

// Breath offset by pose.
enum ZoomBreathPose : int32_t {
    ZOOM_BREATH_STAND = 0,
    ZOOM_BREATH_CROUCH = 1,
    ZOOM_BREATH_FLAT = 2,
};

extern uint16_t Zoom_Type;
extern uint16_t ThermoSight_Type;
void Zoom_Register();
void Zoom_Unregister();
void ThermoSight_Register();
void ThermoSight_Unregister();

// The Zoom of a weapon's slots (slot 0 first), NULL when it has none.
struct WeaponType;
Zoom* Zoom_OfWeapon(const WeaponType* weapon);
// A breath offset in degrees (0 for a NULL zoom or a pose outside the three).
float Zoom_GetBreathOffset(const Zoom* zoom, int32_t pose);
// The holder view's current vertical field-of-view tangent (vFOV) of a
// weapon handler's user, 1.0 (tan 45 degrees) without a human user.
float Zoom_GetHandlerFov(WeaponHandler* handler);
// The view of a human user (NULL when the user is not a human or has none).
HumanView* Zoom_GetUserView(QTask* user);
