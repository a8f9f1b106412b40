// LaserDesignatorOverlay: the laser designator's screen. Over the
// binocular mask it shows the range to what lies under the aim, the lock
// state (locked on, the countdown of a running designation, or no lock)
// and a green aiming cross. Mission scripts set the lock state with the
// native LaserDesignatorOverlay_SetLockedOnStatus. The overlay also ends a
// designation whose target lies beyond the range of the local player's
// designator.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "render/transcontext.h"

struct TextObj;

// The view's field-of-view tangent in the screen's own transform context.
constexpr float LASERDESIGNATOROVERLAY_TANGENT = 1.5707964f;
// The range trace: 1000 m; its flags (besides the forest's bit).
constexpr double LASERDESIGNATOROVERLAY_RANGE = 4096000.0;
constexpr uint32_t LASERDESIGNATOROVERLAY_TRACE_FLAGS = 0x98000000u;
// The countdown: 20 seconds of 30 steps.
constexpr float LASERDESIGNATOROVERLAY_COUNTDOWN = 20.0f;
constexpr float LASERDESIGNATOROVERLAY_STEPS_PER_SECOND = 30.0f;
constexpr const char* LASERDESIGNATOROVERLAY_SPRITE = "binoculars.spr";
constexpr const char* LASERDESIGNATOROVERLAY_RANGE_KEY = "weapons/strings/Binoculars/range";
constexpr const char* LASERDESIGNATOROVERLAY_LOCKED_KEY = "BOMB_LOCKED_ON";
constexpr const char* LASERDESIGNATOROVERLAY_NO_LOCK_KEY = "NO_LOCK";
constexpr int32_t LASERDESIGNATOROVERLAY_TEXT_SIZE = 128;

struct LaserDesignatorOverlay {
    QTask task;
    Vec3d eyePosition;
    float viewDirection[3];
    Matrix33 eyeOrientation;
    TransContext context;
    TextObj* rangeText;
    TextObj* statusText;
    const char* fontName;   // the font the texts were made on, released with them
    // What the last draw showed (tests and the tool).
    char shownRange[LASERDESIGNATOROVERLAY_TEXT_SIZE];
    char shownStatus[LASERDESIGNATOROVERLAY_TEXT_SIZE];
};

extern uint16_t LaserDesignatorOverlay_Type;

// The type, its constant and the native LaserDesignatorOverlay_SetLockedOnStatus.
void LaserDesignatorOverlay_Register();
// The shutdown's two steps: the native goes, then the type.
void LaserDesignatorOverlay_RemoveSetLockedOnStatus();
void LaserDesignatorOverlay_DeleteType();

// The lock-on status scripts set (0 at start, kept until a script changes it).
int32_t LaserDesignatorOverlay_GetLockedOnStatus();
void LaserDesignatorOverlay_SetLockedOnStatus(int32_t status);

// The status line for a lock-on status and the designation state at the
// level step given: the locked text, "L: %.3f" of the seconds left (never
// below 0), or the no-lock text.
void LaserDesignatorOverlay_FormatStatus(char* out, int32_t size, int32_t locked, int designating, int32_t startStep,
                                         int32_t step);
// The range line: "LABEL: Nm" of the metres (rounded up) on a hit, "LABEL: 1000+m" otherwise.
void LaserDesignatorOverlay_FormatRange(char* out, int32_t size, int hit, double metres);

// This frame's two lines: the range trace from the eye (which may end a
// designation beyond the local player's designator range) and the lock
// state, into shownRange and shownStatus.
void LaserDesignatorOverlay_Update(LaserDesignatorOverlay* overlay);
// Draws the screen for a display of width x height (the StatusDisplay
// path calls it after setting up its own transform context).
void LaserDesignatorOverlay_Draw(LaserDesignatorOverlay* overlay, float width, float height);
