// OverlayHolder: a level task that shows one of four screen overlays
// (binoculars, a plain zoom, a scope, the designator's screen) on the
// player's screen while its level expression is true, independent of any
// weapon, and copies its infrared expression to both infrared switches.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"

enum OverlayHolderKind : int32_t {
    OVERLAY_BINOCULAR = 0,
    OVERLAY_ZOOM = 1,
    OVERLAY_SNIPER = 2,
    OVERLAY_LASERDESIGNATOR = 3,
};

struct OverlayHolder {
    QTask task;
    QTaskRef* overlay;                 // the overlay it made
    LevelExpression visibleExpression;   // "Visible expression"
    LevelExpression infraredExpression;  // "Infrared expression"
    uint8_t showDistance;              // "Show Distance"
    int32_t visible;                   // last value of the visible expression
    int32_t overlayType;               // "Overlay type"
};

extern uint16_t OverlayHolder_Type;
void OverlayHolder_Register();
void OverlayHolder_Unregister();

// The overlay task type shown for an "Overlay type" value; undefined for a
// value outside the four constants.
uint16_t OverlayHolder_TypeFor(int32_t kind);
// The overlay shown now (NULL when none).
QTask* OverlayHolder_GetOverlay(OverlayHolder* holder);
// Where overlays go: the game's main view (NULL when there is no game).
QTask* OverlayHolder_GetMainView();
