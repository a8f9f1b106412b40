// Map computer objects and markers: the ComputerObject task that asks every
// shown object to draw its marker on the map page, the one drawing record
// the objects fill (DrawComputerObject, DrawCameraCone), and the drawing
// helpers the objects call: ground sprite, turned shape, text label.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

struct QTask;
struct Sprite;

// --- Marker constants (also script constants) -------------------------------------------------
constexpr int32_t MARKER_NONE = -1;
constexpr int32_t MARKER_BOX = 0;
constexpr int32_t MARKER_TRIANGLE = 1;        // no script constant
constexpr int32_t MARKER_TRIANGLE_LARGE = 2;  // one and a half times the triangle; no script constant
constexpr int32_t MARKER_DIAMOND = 3;         // no script constant
constexpr int32_t MARKER_COLOR_NONE = -1;
constexpr int32_t MARKER_COLOR_RED = 0;
constexpr int32_t MARKER_COLOR_YELLOW = 1;
constexpr int32_t MARKER_COLOR_GREEN = 2;
constexpr int32_t MARKER_COLOR_BLUE = 4;

// Kind mask bits: which lists the draw handler walks.
constexpr int32_t COMPUTEROBJECT_KIND_HUMANS = 1;
constexpr int32_t COMPUTEROBJECT_KIND_VEHICLES = 2;
constexpr int32_t COMPUTEROBJECT_KIND_HILIGHTS = 4;
constexpr int32_t COMPUTEROBJECT_KIND_CAMERAS = 8;
constexpr int32_t COMPUTEROBJECT_KIND_OBJECTS = 16;
constexpr int32_t COMPUTEROBJECT_KIND_ALL = 31;

// Markers never shrink below this size (world units) on the map.
constexpr float COMPUTEROBJECT_MIN_SIZE = 3072.0f;
// The screen depth every marker is drawn at.
constexpr float COMPUTEROBJECT_DEPTH = 532.48f;

// The ComputerObject task: the map page's child that draws the markers.
struct ComputerObject {
    QTask task;
    int32_t kindMask;  // COMPUTEROBJECT_KIND_* bits
};

// The record sent with DrawComputerObject and DrawCameraCone. One record
// serves all objects of one drawing pass: the draw handler fills the camera
// fields and starts the rest at zero (shape and colour MARKER_NONE); each
// object writes the fields it needs and calls the drawing helpers. The
// positions are held by value so that no object leaves a pointer to its own
// stack behind for the next one.
struct ComputerObjectDrawInfo {
    Vec3d cameraPosition;
    Matrix33 cameraOrientation;  // columns: right, down, forward (world space), as the viewport camera
    float viewFactor;            // tangent of half the field of view
    Vec3d objectPosition;
    Matrix33 objectOrientation;
    float objectSize;            // world units
    const Sprite* sprite;        // ground marker; NULL: none
    int32_t shape;               // MARKER_NONE, MARKER_BOX, 1, 2, 3
    int32_t colour;              // index into the marker colour table; MARKER_COLOR_NONE
    const char* titleKey;        // language-text key shown at zoom level 1; NULL or empty: none
    const char* infoKey;         // language-text key shown at zoom levels 2 and 3
};

// A projected marker point: screen pixels and the depth used (at least 1).
struct ComputerObjectScreenPoint {
    float x;
    float y;
    float depth;
};

// The task type and the two events (any task type may answer them; data:
// a ComputerObjectDrawInfo).
extern uint16_t ComputerObject_Type;
extern uint16_t DrawComputerObject_Event;
extern uint16_t DrawCameraCone_Event;

// Registration: the type, both events, the rigid-object and vehicle
// handlers, the precached shape sprites and the marker constants.
void ComputerObject_Register();
void ComputerObject_DeleteType();
void DrawComputerObject_DeleteEvent();
void DrawCameraCone_DeleteEvent();

int32_t ComputerObject_GetKindMask(const QTask* task);
void ComputerObject_SetKindMask(QTask* task, int32_t mask);

// Starts a record for one drawing pass from a camera (object fields zero,
// shape and colour MARKER_NONE).
void ComputerObject_StartRecord(ComputerObjectDrawInfo* info, const Vec3d& cameraPosition,
                                const Matrix33& cameraOrientation, float viewFactor);
// A point in camera space (x right, y down, depth forward: the world offset
// times the transposed camera orientation) to screen pixels on the W by H
// screen; depth below 1 counts as 1; with clamp the point stays inside the
// map's border.
ComputerObjectScreenPoint ComputerObject_ProjectToScreen(float x, float y, float depth,
                                                         const ComputerObjectDrawInfo* info, int clamp);
// A world point through the record's camera to screen pixels (no clamp).
ComputerObjectScreenPoint ComputerObject_ProjectPoint(const ComputerObjectDrawInfo* info, const Vec3d& world);
// The world point hit by a vertical trace through the record's object
// (500 m above to 100 m below); the object position when nothing is hit.
Vec3d ComputerObject_TraceGround(const ComputerObjectDrawInfo* info);

// One drawing pass with a started record over the lists the mask names
// (the Draw handler of ComputerObject runs it with the game's view).
void ComputerObject_DrawAll(ComputerObjectDrawInfo* info, int32_t mask);

// Where a shape is drawn: projected centre (moved back along the heading for
// triangles and diamonds), the screen scales of the object's size, the
// half-width and half-height of the sprite quad, the heading (radians) and
// the size used (never below COMPUTEROBJECT_MIN_SIZE).
struct ComputerObjectShape {
    float x, y;
    float sx, sy;
    float w, h;
    float heading;
    float size;
};
ComputerObjectShape ComputerObject_ShapeGeometry(const ComputerObjectDrawInfo* info, float scaleX, float scaleY);
// The text key a label shows at a zoom level (NULL: no label).
const char* ComputerObject_LabelKey(const ComputerObjectDrawInfo* info, int32_t zoomLevel);
// A rigid object's marker size: bounding radius times its model's largest scale (1 without a model).
float ComputerObject_RigidObjectSize(const QTask* task);

// The drawing helpers the objects call from their DrawComputerObject handlers.
void ComputerObject_DrawMarker(const ComputerObjectDrawInfo* info);
void ComputerObject_DrawShape(const ComputerObjectDrawInfo* info);
void ComputerObject_DrawLabel(const ComputerObjectDrawInfo* info);
// A viewer's mark on the map (a spawn area, a remote team-mate): the shape
// and colour given, at the place and orientation given, as large as the
// range; the caller's record (its camera) is left as it was.
void ComputerObject_DrawCameraCone(const ComputerObjectDrawInfo* info, const Vec3d& position,
                                   const Matrix33& orientation, float range, int32_t shape, int32_t colour);

// The handlers installed for RigidDynCubeObj and Vehicle (inherited by
// their derived types unless they set their own).
void ComputerObject_DrawRigidObject(QTask* task, void* data);
void ComputerObject_DrawVehicle(QTask* task, void* data);

// The marker colour table (0..255 per channel), indexed by colour value
// 0..5; false for any other index.
bool ComputerObject_GetMarkerColour(int32_t colour, float rgb[3]);

// The shared icon of placed explosives, drawn at a remote charge's place on
// the map: the mine highlight sprite of the computer's resources; NULL while
// they are not loaded.
const Sprite* ComputerObject_GetPlacedExplosiveSprite();
