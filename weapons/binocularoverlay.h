// The binocular screen: a binocular mask over the whole screen, a range
// readout, a compass tape and a target box around every human in view that
// the viewer can see, coloured by team and kept for a few seconds after it
// leaves sight. In the infrared view only the infrared picture is drawn.
// Made by a Zoom whose overlay type names it (then a child of the holder's
// weapon handler, drawn through StatusDisplay) or by an OverlayHolder (then
// a child of the game's main view, drawn through the view's Draw).
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "render/transcontext.h"

struct FirstPersonView;
struct TextObj;
struct Sprite;

constexpr int BINOCULAROVERLAY_TARGETS = 10;                 // tracked humans at most (the nearest win)
constexpr int32_t BINOCULAROVERLAY_TARGET_LIFE_MS = 3000;    // a slot outlives the last sighting by this
constexpr int32_t BINOCULAROVERLAY_SPIN_MS = 250;            // a new box spins and shrinks for this long
constexpr double BINOCULAROVERLAY_RANGE = 4096000.0;         // 1000 m: the range trace and its "nothing" value
constexpr double BINOCULAROVERLAY_NEAR_RANGE = 4096.0;       // 1 m: from here on the near clip comes closer
constexpr float BINOCULAROVERLAY_NEAR_CLIP = 1228.8f;        // 0.3 m
constexpr const char* BINOCULAROVERLAY_SPRITE = "binoculars.spr";
constexpr const char* BINOCULAROVERLAY_INFRARED_SPRITE = "infravision.spr";
constexpr const char* BINOCULAROVERLAY_RANGE_KEY = "weapons/strings/Binoculars/range";
// The readout and compass letters are written in this font.
constexpr const char* BINOCULAROVERLAY_FONT = "LOCAL:common/fonts/font3.fnt";

// One tracked human. The human is only compared, never followed: a slot may
// outlive its human by up to the slot's life.
struct BinocularTarget {
    const QTask* human;       // NULL: a free slot
    int32_t notTeam1;         // its "Team" is not 1: a green box, else dark red
    int32_t hidden;           // its line of sight to the camera is blocked: no box
    int32_t seen;             // seen in this draw
    float radius;             // world units
    float depth;              // in view, world units; the sort key
    uint32_t lastSeen;        // engine timer, ms
    uint32_t firstSeen;       // engine timer, ms: the box's spin starts here
    float x, y;               // screen position, pixels
};

struct BinocularOverlay {
    QTask header;
    TextObj* rangeText;
    TextObj* letters[4];      // "W", "N", "E", "S"
    Matrix33 eyeOrientation;  // the eye's frame (right, forward, up)
    Vec3d eyePosition;        // world units
    float tangent;            // the StatusDisplay path's field-of-view tangent when no viewer's view gives one
    float viewDirection[3];   // the eye's forward axis
    TransContext context;     // the StatusDisplay path's own transform context
    BinocularTarget targets[BINOCULAROVERLAY_TARGETS];
    int32_t showDistance;     // draw the range readout (1 at creation)
    double measuredDistance;  // of the last range trace, world units; 1000 m when nothing was hit
    int32_t rangeHit;         // the last range trace hit something (the readout's plain form)
    float savedNear;          // the main view's near clipping distance at creation
    Sprite* font;             // held for the text objects
};

// --- Registration -----------------------------------------------------------------
extern uint16_t BinocularOverlay_Type;
// The type with its handlers, the script constant TASKTYPE_BINOCULAROVERLAY,
// and the mask on the sprite precache list.
void BinocularOverlay_Register();
// The constant and the type go (the shutdown list's step).
void BinocularOverlay_DeleteType();

// --- Operations ---------------------------------------------------------------------
// The overlay of a task, or NULL when the task is not a binocular overlay.
BinocularOverlay* BinocularOverlay_From(QTask* task);
// The range readout's switch, which an OverlayHolder sets after creating the overlay.
void BinocularOverlay_SetShowDistance(QTask* overlay, int32_t show);
// The camera whose near clipping distance the overlay changes: the current
// game's view record, or (without a game) the cameras' shared view record.
FirstPersonView* BinocularOverlay_GetMainCamera();
// The human that looks through the overlay: the first Human (or derived)
// among the overlay's ancestors; NULL when there is none.
QTask* BinocularOverlay_FindViewer(QTask* overlay);
// The slot a sighting of a human at a depth goes to (-1: none); *isNew is
// set when the human does not hold it yet.
int BinocularOverlay_FindSlot(const BinocularOverlay* overlay, const QTask* human, float depth, bool* isNew);
// One sighting of a human at a depth (the slot update of the target boxes):
// its own slot, else a free one, else the first farther one; false when the
// ten slots hold nearer humans.
bool BinocularOverlay_RecordTarget(BinocularOverlay* overlay, const QTask* human, float depth, float radius,
                                   int32_t hidden, int32_t notTeam1, float x, float y, uint32_t now);
// The box of a slot `ageMs` after its first sighting: turn in radians and
// the factor on its final size (no turn and 11 at age 0, a quarter turn and
// 1 from 250 ms on; ages below 0 count as 0).
void BinocularOverlay_BoxSpin(int32_t ageMs, float* turn, float* scale);
// The range readout's text: the label with the distance in whole metres on
// a hit, "1000+" metres without one.
void BinocularOverlay_FormatRange(const char* label, int32_t hit, double distance, char* out, int size);

// Counters of the draws since the last reset (tests, benchmarks).
struct BinocularOverlayStats {
    int32_t draws;
    int32_t sightTests;       // line-of-sight tests of the target boxes
    int32_t rangeTraces;
    int32_t boxesDrawn;
};
const BinocularOverlayStats* BinocularOverlay_GetStats();
void BinocularOverlay_ResetStats();
