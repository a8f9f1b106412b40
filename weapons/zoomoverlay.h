// Zoom overlays: the parameter object that names an overlay's sprite file
// for a weapon (ZoomOverlay, also an overlay that draws nothing), the two
// infrared switches every overlay and the thermal sight drive, and the
// drawing pieces the scope, binocular and designator screens share: the
// eye they are positioned at, the mirrored screen mask, the range readout
// and the compass tape.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "render/transcontext.h"

struct Sprite;
struct TextObj;
struct WeaponParentParameters;

constexpr int32_t ZOOMOVERLAY_SPRITE_NAME = 256;
// The range readout's trace: 1000 m in world units (4096 units a metre).
constexpr double ZOOMOVERLAY_RANGE = 4096000.0;
constexpr double ZOOMOVERLAY_UNITS_PER_METRE = 4096.0;
// Sprite draw flags and blend mode of the masks; line flags of the rings.
constexpr uint32_t ZOOMOVERLAY_SPRITE_FLAGS = 0x1000000u;
constexpr uint32_t ZOOMOVERLAY_LINE_FLAGS = 0x1800000u;
constexpr uint32_t ZOOMOVERLAY_LINE_FLAGS_NEXT = 0x800000u;
// Overlays draw at once, over the frame's 3D view, as the rest of the HUD does.
constexpr int32_t ZOOMOVERLAY_QUEUE = -1;

// The parameter object: "Sprite filename".
struct ZoomOverlay {
    QTask task;
    char spriteFilename[ZOOMOVERLAY_SPRITE_NAME];
};

extern uint16_t ZoomOverlay_Type;
void ZoomOverlay_Register();
void ZoomOverlay_DeleteType();

// --- The two infrared switches ----------------------------------------------------
// The game's infrared view switch the sight overlays and the thermal viewer read.
extern int32_t InfraredViewFlag;
// Sets the game's infrared view switch (InfraredViewFlag) and the renderer's
// infrared drawing switch together; any non-zero value is stored as 1.
void ZoomOverlay_SetInfraredSwitches(int32_t value);
void ZoomOverlay_SetRenderInfrared(int32_t value);
int32_t ZoomOverlay_GetRenderInfrared();

// --- The eye an overlay draws from ------------------------------------------------
struct ZoomOverlayEye {
    Vec3d position;           // world units
    Vec3 direction;           // the forward axis (second column of the orientation)
    Matrix33 orientation;
    TransContext context;
};
// Weapon_PositionOverlay's record is the holder's WeaponParentParameters:
// copies the position and orientation and derives the direction.
void ZoomOverlay_PositionEye(ZoomOverlayEye* eye, const WeaponParentParameters* parent);
// Sets up the eye's transform context with the tangent and makes it active.
void ZoomOverlay_BeginDraw(ZoomOverlayEye* eye, float tangent);
// Clears the renderer's count of transform-context changes for the frame.
void ZoomOverlay_EndDraw();

// --- Shared drawing -------------------------------------------------------------
// The display (or current viewport) size in pixels.
void ZoomOverlay_ScreenSize(int32_t* width, int32_t* height);
// A sprite's current frame width in pixels (0 without a sprite).
int32_t ZoomOverlay_FrameWidth(const Sprite* sprite);
// A sprite quad from (x0, y0) to (x1, y1), full colour, the mask flags;
// a NULL sprite draws nothing.
void ZoomOverlay_DrawSpriteRect(const Sprite* sprite, float x0, float y0, float x1, float y1, uint32_t flags);
// A quarter mask four times, mirrored, its inner corner at the centre.
void ZoomOverlay_DrawQuarterMask(const Sprite* sprite, int32_t width, int32_t height);
// A left-half picture twice, mirrored, over the full height.
void ZoomOverlay_DrawHalfMask(const Sprite* sprite, int32_t width, int32_t height);
// A black line of the given width and flags.
void ZoomOverlay_Line(float x0, float y0, float x1, float y1, float width, uint32_t flags);
// A circle about (cx, cy) as `chords` chords.
void ZoomOverlay_Circle(float cx, float cy, float radius, int32_t chords, float width, uint32_t flags);

// The range trace from the eye along its direction over 1000 m, ignoring
// `ignore`, with the given trace flags: the hit distance in world units, or
// a negative value when nothing lies within 1000 m (also for a zero direction).
double ZoomOverlay_TraceRange(const ZoomOverlayEye* eye, QTask* ignore, uint32_t flags);
// The readout text: "<label>: <metres>m" on a hit, "<label>: 1000+m" without.
void ZoomOverlay_FormatRange(char* out, int32_t size, double distance);

// The compass tape: letters "W", "N", "E", "S" (created by the caller),
// heading in radians, tape at (left, top) of the width, colour on 0..128.
struct ZoomOverlayCompass {
    float left, top, width;
    float colour[3];
};
// Heading of a direction: atan2(y, x) in 0..2 pi.
float ZoomOverlay_Heading(const Vec3& direction);
// The x of tick i on a tape of that width at that heading (wrapped into 0..width).
float ZoomOverlay_TickX(int32_t tick, float heading, float width);
void ZoomOverlay_DrawCompass(const ZoomOverlayCompass* tape, TextObj* const letters[4], float heading);
// Texts on the readout font (NULL when the font is missing): one text, the
// four compass letters; freeing gives each text's use of the font back.
TextObj* ZoomOverlay_CreateText(const char* text);
void ZoomOverlay_CreateLetters(TextObj* letters[4]);
void ZoomOverlay_FreeTexts(TextObj** texts, int32_t count);
