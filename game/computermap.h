// The map page of the map computer: the real world drawn by the ordinary
// renderer from a map camera that hangs 225 m above the ground and looks
// straight down, with the markers of the ComputerObject child on top.
// Scrolling (Ctrl + arrows, dragging), four zoom levels, following a human
// or an object, panning to a clicked point, and in single player clicks that
// detonate remote mines and pick security cameras.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

// World units: 4096 to the metre.
constexpr double COMPUTERMAP_HEIGHT = 921600.0;      // 225 m above the ground
constexpr double COMPUTERMAP_GROUND_TRACE = 1843200.0;  // 450 m down
constexpr double COMPUTERMAP_CLICK_TRACE = 4096000.0;   // 1000 m along the click ray
constexpr double COMPUTERMAP_PAN_STOP = 409.6;         // panning stops within this in x and y
constexpr float COMPUTERMAP_SCROLL_STEP = 27306.666f;
constexpr float COMPUTERMAP_DRAG_SCALE = 819200.0f;
constexpr float COMPUTERMAP_CLICK_RADIUS2 = 167772160.0f;  // times the view factor
constexpr int32_t COMPUTERMAP_DOUBLE_CLICK_STEPS = 13;
constexpr int COMPUTERMAP_ZOOM_LEVELS = 4;
// Half field-of-view angle per zoom level, radians: 45, 15, 6.25 and 1 degrees.
inline constexpr float COMPUTERMAP_ZOOM_ANGLES[COMPUTERMAP_ZOOM_LEVELS] = {0.7853982f, 0.2617994f, 0.10908308f,
                                                                          0.017453292f};
// The game view's distance value while the map is shown, and otherwise.
constexpr float COMPUTERMAP_VIEW_DISTANCE = 4096.0f;
constexpr float COMPUTERMAP_VIEW_DISTANCE_OFF = 409.6f;

struct ComputerMap {
    QTask task;
    Matrix33 viewOrientation;
    Matrix33 baseOrientation;  // -pi/2 about x; its second column is the camera's offset direction
    float viewFactor;          // tan of half the field of view, eased towards the zoom level's value
    float flickerLevel;
    int32_t flickerCountdown;
    int32_t selectCountdown;   // double clicks
    int32_t cancelCountdown;
    float clickX, clickY;      // screen pixels
    QTaskRef* followed;
    QTaskRef* movingSound;
    QTask* objects;            // the ComputerObject child
    QTask* selectedCamera;
    uint32_t previousButtons;
    // Per step: a click point was set, and whether it came from a zoom.
    uint8_t clicked;
    uint8_t zoomClick;
    uint8_t zoomInRequest;
    uint8_t zoomOutRequest;
};

extern uint16_t ComputerMap_Type;
extern uint16_t ComputerMapFollowQTask_Event;  // data: a byte answer
// Non-zero while the map computer's map is shown (effects keep the near plane).
extern int32_t ComputerMap_DrawingMapView;

void ComputerMap_Register();
void ComputerMap_DeleteType();
void ComputerMapFollowQTask_DeleteEvent();

QTask* ComputerMap_GetCurrent();
int32_t ComputerMap_GetZoomLevel();
void ComputerMap_SetZoomLevel(int32_t level);  // clamped to 0..3
void ComputerMap_ResetZoom();
// The map camera (survives closing the computer), the saved map position and the pan target.
void ComputerMap_GetCameraPosition(Vec3d* out);
void ComputerMap_SetCameraPosition(const Vec3d* position);
void ComputerMap_GetSavedPosition(Vec3d* out);
void ComputerMap_SetSavedPosition(const Vec3d* position);
void ComputerMap_GetPanTarget(Vec3d* out);
void ComputerMap_SetPanTarget(const Vec3d* target);
// The task the next map centres on (the objectives page's linked task; the
// owner when the computer opens); NULL clears it.
void ComputerMap_SetCentreTask(QTask* task);
QTask* ComputerMap_GetCentreTask();
// The followed task of the current map, or NULL.
QTask* ComputerMap_GetFollowed(const ComputerMap* map);
// The security camera picked by a click (NULL: none).
QTask* ComputerMap_GetSelectedCamera();
// The camera of the map view: orientation and view factor of the current map.
const Matrix33* ComputerMap_GetViewOrientation();
float ComputerMap_GetViewFactor();
// Asks for a zoom in or out at the next step (the local player's zoom actions do the same).
void ComputerMap_RequestZoom(ComputerMap* map, int direction);
// Places the camera 225 m above the position the task's GetCameraTarget gives.
void ComputerMap_PlaceAbove(ComputerMap* map, QTask* task);
// The point of the world a click at screen (px, py) hits: 1 and the point when
// the trace from the map camera hits something within 1000 m.
int ComputerMap_TraceClick(const ComputerMap* map, float px, float py, Vec3d* hit);
// The same, with the object the trace hit.
int ComputerMap_TraceClickObject(const ComputerMap* map, float px, float py, Vec3d* hit, QTask** object);
// Sets off the first remote mine within the click's reach (squared distance
// below radius2) of the point: armed with 9 steps to go. True when one was.
bool ComputerMap_DetonateRemoteMine(const Vec3d& point, double radius2);
// The screen point of a world point seen by the map camera (depth below 1 counts as 1).
void ComputerMap_ProjectWorld(const ComputerMap* map, const Vec3d& point, float* x, float* y);
