// The moving parts of a plane: control surfaces (Rudder), the canopy
// (CockpitShield) and the engine's flame (Afterburner). Each is a magic
// object of the plane's model, created under the plane's part container and
// placed by the plane's UpdateMagicObj each step.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/random.h"
#include "render/rendermode.h"
#include "world/magicobj.h"

struct ParamList;

// --- Rudder -----------------------------------------------------------------------
constexpr int32_t RUDDER_AILERON = 0;
constexpr int32_t RUDDER_TAILERON_LEFT = 1;
constexpr int32_t RUDDER_TAILERON_RIGHT = 2;
constexpr int32_t RUDDER_GAMMA = 3;
// The definition's values as given: the rudder type and the largest angle in degrees.
struct RudderParameters {
    int32_t rudderType;
    float maxAngle;
};
struct Rudder {
    MagicObj magic;
};

// --- CockpitShield ----------------------------------------------------------------
struct CockpitShieldParameters {
    float maxAngle;  // degrees
};
struct CockpitShield {
    MagicObj magic;
    float angle;     // radians
};
// The share of the way to its target the canopy moves each step.
constexpr float COCKPITSHIELD_FOLLOW = 0.01999998f;

// --- Afterburner ------------------------------------------------------------------
struct Afterburner {
    MagicObj magic;
    float intensity;
};
// The draw record of an afterburner's flame, queued by depth.
struct AfterburnerDrawRecord {
    RenderPrimitive header;
    QTask* object;
    float colour[3];        // intensity times 255, red, green and blue
    const int32_t* lights;  // the light list at the time of drawing
    int32_t lightCount;
    void* hazeLayers;       // the haze-layer list at the time of drawing
    int32_t hazeCount;
    int32_t queue;          // the draw queue it went to
};

// --- Module -----------------------------------------------------------------------
extern uint16_t Rudder_Type;
extern uint16_t CockpitShield_Type;
extern uint16_t Afterburner_Type;
extern ParamList* Rudder_ParamList;
extern int32_t Afterburner_RenderMethod;

void Rudder_Register();
void CockpitShield_Register();
void Afterburner_Register();
void Rudder_DeleteTypeAndParamList();
void CockpitShield_DeleteType();
void Afterburner_DeleteTypeAndRenderMethod();

// The rudder's turn (radians about its own x axis) for the carrier's pitch,
// roll and yaw; `limit` caps the tailerons' turn from above. A type outside
// the four turns by 0.
float Rudder_Angle(const RudderParameters* block, float pitch, float roll, float yaw, float limit);
// The canopy's target angle and one step towards it.
float CockpitShield_Target(const CockpitShield* shield);
void CockpitShield_Step(CockpitShield* shield);
// The flame's goal intensity for a current thrust, and one step of the flame.
float Afterburner_Goal(float thrust);
void Afterburner_Step(Afterburner* burner, float thrust);
// The random stream every afterburner shares (seeded whenever one is created).
RandomState* Afterburner_Random();
// The afterburner's draw (Enter); the last record submitted (NULL before any).
void Afterburner_Enter(QTask* task, void* data);
const AfterburnerDrawRecord* Afterburner_LastRecord();
