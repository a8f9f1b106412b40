// Map computer objects and markers: the ComputerObject task that walks the
// shown lists and sends DrawComputerObject with one shared record, the
// record's projection, and the marker drawing helpers the objects call.
#include "game/computerobject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "game/computer.h"
#include "game/computerhilight.h"
#include "game/computerobjectives.h"
#include "weapons/aistationarygun.h"
#include "game/computermap.h"
#include "game/conditionalcontainer.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/localmode.h"
#include "net/spawnarea.h"
#include "humans/human.h"
#include "menus/config.h"
#include "menus/language.h"
#include "objects/levelobjects.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/transcontext.h"
#include "script/script_symbols.h"
#include "vehicles/vehicle.h"
#include "vehicles/carblocks.h"
#include "vehicles/car.h"
#include "vehicles/vehicleparts.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"
#include "game/netmission.h"

uint16_t DrawComputerObject_Event = QTASK_EVENT_UNDEFINED;
uint16_t DrawCameraCone_Event = QTASK_EVENT_UNDEFINED;
uint16_t ComputerObject_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Marker colours on a 0..255 scale, by colour value.
constexpr float computerobject_colours[6][3] = {{255.0f, 0.0f, 0.0f},   {255.0f, 255.0f, 0.0f},
                                                {0.0f, 200.0f, 0.0f},   {64.0f, 255.0f, 64.0f},
                                                {0.0f, 0.0f, 255.0f},   {102.0f, 153.0f, 255.0f}};
// The ground marker's colour: table entry 5 halved.
constexpr int32_t COMPUTEROBJECT_GROUND_COLOUR = 5;
// The box outline, a closed polyline.
constexpr float computerobject_box[10] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f};
constexpr const char* COMPUTEROBJECT_TRIANGLE_SPRITE = "triangle.spr";
constexpr const char* COMPUTEROBJECT_DIAMOND_SPRITE = "diamond.spr";
// The vertical trace below a ground marker: 500 m above to 100 m below.
constexpr double COMPUTEROBJECT_TRACE_ABOVE = 2048000.0;
constexpr double COMPUTEROBJECT_TRACE_BELOW = 409600.0;
constexpr float COMPUTEROBJECT_LABEL_OFFSET = 10.0f;
constexpr float COMPUTEROBJECT_LABEL_COLUMN = 128.0f;
constexpr const char* COMPUTEROBJECT_LABEL_FONT = "LOCAL:common/fonts/font4.fnt";
// Draw queue: at once.
constexpr int32_t COMPUTEROBJECT_QUEUE = -1;
// Quads and lines use the depth and alpha given.
constexpr uint32_t COMPUTEROBJECT_DRAW_FLAGS = 0x40000 | 0x80000;

void ComputerObject_ScreenSize(float* w, float* h) { Computer_GetScreenSize(w, h); }

/*
ComputerObject_ToCamera: a world point into the record's camera space:
subtract the camera position, multiply by the transposed orientation.
*/
void ComputerObject_ToCamera(const ComputerObjectDrawInfo* info, const Vec3d& world, float out[3]) {
    const double d[3] = {world.x - info->cameraPosition.x, world.y - info->cameraPosition.y,
                         world.z - info->cameraPosition.z};
    const float* m = info->cameraOrientation.m;
    for (int column = 0; column < 3; ++column) {
        out[column] = static_cast<float>(d[0] * m[0 * 3 + column] + d[1] * m[1 * 3 + column] + d[2] * m[2 * 3 + column]);
    }
}

/*
ComputerObject_SendToList: sends DrawComputerObject with the record to every
member of a list (a list that does not exist yet is skipped).
*/
void ComputerObject_SendToList(QTaskList* list, uint16_t event, ComputerObjectDrawInfo* info) {
    if (list == nullptr || event == QTASK_EVENT_UNDEFINED) return;
    for (int32_t i = 0; i < list->count; ++i) {
        if (QTask* task = list->items[i]) Task_SendEvent(task, event, info);
    }
}

/*
ComputerObject_Draw: the Draw handler: the record starts from the game's
view (the map camera while the map shows), then each list the kind mask asks
for gets DrawComputerObject.
*/
void ComputerObject_Draw(QTask* task, void*) {
    const int32_t mask = ComputerObject_GetKindMask(task);
    ComputerObjectDrawInfo info;
    GameTask* game = Game_GetCurrentGame();
    if (game != nullptr) {
        ComputerObject_StartRecord(&info, game->view.position, game->view.orientation, game->view.fieldOfView);
    } else {
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        ComputerObject_StartRecord(&info, Vec3d{}, identity, 1.0f);
    }
    ComputerObject_DrawAll(&info, mask);
}

// Registration of the script constants.
struct ComputerObjectConstant {
    const char* name;
    int32_t value;
};
constexpr ComputerObjectConstant computerobject_constants[] = {
    {"MARKER_NONE", MARKER_NONE},
    {"MARKER_BOX", MARKER_BOX},
    {"MARKER_COLOR_NONE", MARKER_COLOR_NONE},
    {"MARKER_COLOR_RED", MARKER_COLOR_RED},
    {"MARKER_COLOR_YELLOW", MARKER_COLOR_YELLOW},
    {"MARKER_COLOR_GREEN", MARKER_COLOR_GREEN},
    {"MARKER_COLOR_BLUE", MARKER_COLOR_BLUE},
};

}  // namespace

/*
ComputerObject_DrawAll: one drawing pass with a started record: humans,
vehicles and highlights by the mask; in multiplayer the local team's spawn
areas and the placed bomb whatever the mask; the security cameras from zoom
level 1 for the defending team; the shared object list and the gun holders.
*/
void ComputerObject_DrawAll(ComputerObjectDrawInfo* info, int32_t mask) {
    const uint16_t event = DrawComputerObject_Event;
    if (event == QTASK_EVENT_UNDEFINED) return;
    if (mask & COMPUTEROBJECT_KIND_HUMANS) ComputerObject_SendToList(Human_GetList(), event, info);
    if (mask & COMPUTEROBJECT_KIND_VEHICLES) ComputerObject_SendToList(ObjMsg_GetRegistry(4), event, info);
    if (mask & COMPUTEROBJECT_KIND_HILIGHTS) ComputerObject_SendToList(ComputerHilight_GetList(), event, info);
    const bool multiplayer = Game_IsMultiplayer() != 0;
    if (multiplayer) {
        const int32_t team = NetManager_GetLocalTeam();
        if (team >= 0) SpawnArea_ForEachOfTeam(info, team);
        if (QTask* bomb = PlacedBomb_GetPlaced()) Task_SendEvent(bomb, event, info);
    }
    if ((mask & COMPUTEROBJECT_KIND_CAMERAS) && ComputerMap_GetZoomLevel() >= 1 && multiplayer) {
        const int32_t team = NetManager_GetLocalTeam();
        const int32_t attacking = NetworkMission_GetAttackingTeam();
        if (team >= 0 && team != attacking) {
            QTaskList* cameras = SecurityCamera_GetList();
            ComputerObject_SendToList(cameras, event, info);
            ComputerObject_SendToList(cameras, DrawCameraCone_Event, info);
            if (QTask* selected = ComputerMap_GetSelectedCamera()) SCamera_SetSelected(selected, 1);
        }
    }
    if (mask & COMPUTEROBJECT_KIND_OBJECTS) {
        ComputerObject_SendToList(ObjMsg_GetRegistry(2), event, info);
        ComputerObject_SendToList(AIStationaryGunHolder_GetList(), event, info);
    }
}

/*
ComputerObject_Register: the events any task type may answer to draw itself
on the map, the task type that sends them, the handlers of rigid objects and
vehicles, the shape sprites on the precache list and the marker constants.
*/
void ComputerObject_Register() {
    DrawComputerObject_Event = TaskEvent_Create(QTask_GetTypeID(), "DrawComputerObject");
    DrawCameraCone_Event = TaskEvent_Create(QTask_GetTypeID(), "DrawCameraCone");
    ConditionalContainer_BindMapEvents();
    ComputerObject_Type = TaskType_Create(0, sizeof(ComputerObject), "ComputerObject", QTask_GetTypeID());
    TaskType_SetHandler(ComputerObject_Type, Screen_GetDrawEvent(), ComputerObject_Draw);
    if (RigidDynCubeObj_Type != QTASK_TYPE_UNDEFINED) {
        TaskType_SetHandler(RigidDynCubeObj_Type, DrawComputerObject_Event, ComputerObject_DrawRigidObject);
    }
    if (ComputerHilight_Type != QTASK_TYPE_UNDEFINED) {
        TaskType_SetHandler(ComputerHilight_Type, DrawComputerObject_Event, ComputerHilight_DrawComputerObject);
    }
    const uint16_t vehicle = Vehicle_GetTypeID();
    if (vehicle != QTASK_TYPE_UNDEFINED) {
        TaskType_SetHandler(vehicle, DrawComputerObject_Event, ComputerObject_DrawVehicle);
    }
    Precache_AddSprite(COMPUTEROBJECT_TRIANGLE_SPRITE);
    Precache_AddSprite(COMPUTEROBJECT_DIAMOND_SPRITE);
    for (const ComputerObjectConstant& c : computerobject_constants) Script_RegisterIntConstant(c.name, c.value);
}

void DrawComputerObject_DeleteEvent() { TaskEvent_DeleteAndClear(&DrawComputerObject_Event); }
void DrawCameraCone_DeleteEvent() { TaskEvent_DeleteAndClear(&DrawCameraCone_Event); }
void ComputerObject_DeleteType() { TaskType_DeleteAndClear(&ComputerObject_Type); }

int32_t ComputerObject_GetKindMask(const QTask* task) {
    return task != nullptr ? reinterpret_cast<const ComputerObject*>(task)->kindMask : 0;
}
void ComputerObject_SetKindMask(QTask* task, int32_t mask) {
    if (task != nullptr) reinterpret_cast<ComputerObject*>(task)->kindMask = mask;
}

/*
ComputerObject_StartRecord: the record of one drawing pass: the camera
fields, everything else zero, shape and colour none.
*/
void ComputerObject_StartRecord(ComputerObjectDrawInfo* info, const Vec3d& cameraPosition,
                                const Matrix33& cameraOrientation, float viewFactor) {
    *info = ComputerObjectDrawInfo{};
    info->cameraPosition = cameraPosition;
    info->cameraOrientation = cameraOrientation;
    info->viewFactor = viewFactor;
    info->shape = MARKER_NONE;
    info->colour = MARKER_COLOR_NONE;
}

/*
ComputerObject_ProjectToScreen: the projection of every marker. A depth
below 1 (behind the camera too) counts as 1 so that nothing divides by zero
or flips; with clamp the point stays within the map's frame so that objects
off the view keep a marker at the border.
*/
ComputerObjectScreenPoint ComputerObject_ProjectToScreen(float x, float y, float depth,
                                                         const ComputerObjectDrawInfo* info, int clamp) {
    float W = 0.0f;
    float H = 0.0f;
    ComputerObject_ScreenSize(&W, &H);
    const float d = std::max(depth, 1.0f);
    const float factor = info->viewFactor > 0.0f ? info->viewFactor : 1.0f;
    const float k = (W / 2.0f) / (d * factor);
    ComputerObjectScreenPoint p{W / 2.0f + k * x, H / 2.0f + (4.0f * H / (3.0f * W)) * k * y, d};
    if (clamp) {
        p.x = std::clamp(p.x, 0.15f * W, 0.85f * W);
        p.y = std::clamp(p.y, 0.1f * H, 0.8f * H);
    }
    return p;
}

ComputerObjectScreenPoint ComputerObject_ProjectPoint(const ComputerObjectDrawInfo* info, const Vec3d& world) {
    float c[3];
    ComputerObject_ToCamera(info, world, c);
    return ComputerObject_ProjectToScreen(c[0], c[1], c[2], info, 0);
}

/*
ComputerObject_TraceGround: the ground under the object: one vertical
segment from 500 m above to 100 m below; the object position itself when the
segment hits nothing or there is no world.
*/
Vec3d ComputerObject_TraceGround(const ComputerObjectDrawInfo* info) {
    const Vec3d& p = info->objectPosition;
    CubeWorld* world = Game_GetCurrentWorld();
    if (world == nullptr) return p;
    const Vec3d start{p.x, p.y, p.z + COMPUTEROBJECT_TRACE_ABOVE};
    const Vec3d end{p.x, p.y, p.z - COMPUTEROBJECT_TRACE_BELOW};
    TraceResult result{};
    World_TraceLines(world, &start, &end, &result, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
    return result.hit ? result.point : p;
}

/*
ComputerObject_DrawMarker: the record's sprite on the ground below the
object, kept at the map's border when off the view.
*/
void ComputerObject_DrawMarker(const ComputerObjectDrawInfo* info) {
    if (info == nullptr || info->sprite == nullptr) return;
    const Vec3d ground = ComputerObject_TraceGround(info);
    float c[3];
    ComputerObject_ToCamera(info, ground, c);
    const ComputerObjectScreenPoint p = ComputerObject_ProjectToScreen(c[0], c[1], c[2], info, 1);
    float w = 0.0f;
    float h = 0.0f;
    if (info->sprite->frames != nullptr) {
        w = info->sprite->frames[0].width;
        h = info->sprite->frames[0].height;
    }
    const float* rgb = computerobject_colours[COMPUTEROBJECT_GROUND_COLOUR];
    Draw2D_SpriteAlphaDepth(info->sprite, 0, p.x - w / 2.0f, p.y - h / 2.0f, rgb[0] * 0.5f, rgb[1] * 0.5f,
                            rgb[2] * 0.5f, 1.0f, COMPUTEROBJECT_DEPTH, COMPUTEROBJECT_DRAW_FLAGS, COMPUTEROBJECT_QUEUE);
}

/*
ComputerObject_ShapeGeometry: where and how large the record's shape is
drawn: the projected point, the scales for the object's size (never below
3072 units) and the heading; the quad of triangles and diamonds shrinks
towards 128 pixels and moves a third of its height back along the heading.
*/
ComputerObjectShape ComputerObject_ShapeGeometry(const ComputerObjectDrawInfo* info, float scaleX, float scaleY) {
    ComputerObjectShape s{};
    s.size = std::max(info->objectSize, COMPUTEROBJECT_MIN_SIZE);
    float c[3];
    ComputerObject_ToCamera(info, info->objectPosition, c);
    const ComputerObjectScreenPoint p = ComputerObject_ProjectToScreen(c[0], c[1], c[2], info, 0);
    s.sx = scaleX * s.size / p.depth;
    s.sy = scaleY * s.size / p.depth;
    float a = 0.0f;
    float b = 0.0f;
    Matrix_ToAngles(info->objectOrientation, &a, &b, &s.heading);
    s.x = p.x;
    s.y = p.y;
    s.w = (s.sx - 128.0f) * 0.9f + 128.0f;
    s.h = (s.sy - 128.0f) * 0.9f + 128.0f;
    if (info->shape == MARKER_TRIANGLE_LARGE) {
        s.w *= 1.5f;
        s.h *= 1.5f;
    }
    if (info->shape == MARKER_TRIANGLE || info->shape == MARKER_TRIANGLE_LARGE || info->shape == MARKER_DIAMOND) {
        s.x -= std::sin(s.heading) * s.h / 3.0f;
        s.y -= std::cos(s.heading) * s.h / 3.0f;
    }
    return s;
}

/*
ComputerObject_DrawShape: triangles and diamonds as a pulsing sprite quad
turned with the heading; any other shape as the box outline.
*/
void ComputerObject_DrawShape(const ComputerObjectDrawInfo* info) {
    if (info == nullptr || info->shape == MARKER_NONE) return;
    const TransContext* context = TransContext_GetActive();
    const float scaleX = context != nullptr ? context->scaleX : 1.0f;
    const float scaleY = context != nullptr ? context->scaleY : 1.0f;
    const ComputerObjectShape s = ComputerObject_ShapeGeometry(info, scaleX, scaleY);
    float rgb[3] = {255.0f, 255.0f, 255.0f};
    ComputerObject_GetMarkerColour(info->colour, rgb);
    if (info->shape == MARKER_TRIANGLE || info->shape == MARKER_TRIANGLE_LARGE || info->shape == MARKER_DIAMOND) {
        const Sprite* sprite = Precache_FindSprite(info->shape == MARKER_DIAMOND ? COMPUTEROBJECT_DIAMOND_SPRITE
                                                                                  : COMPUTEROBJECT_TRIANGLE_SPRITE);
        if (sprite == nullptr) return;
        const float c = std::cos(s.heading);
        const float n = std::sin(s.heading);
        // Corners (-w,-h), (w,-h), (-w,h), (w,h) turned by the heading.
        const float corners[4][2] = {{-s.w, -s.h}, {s.w, -s.h}, {-s.w, s.h}, {s.w, s.h}};
        float points[8];
        for (int i = 0; i < 4; ++i) {
            points[i * 2] = s.x + corners[i][0] * c + corners[i][1] * n;
            points[i * 2 + 1] = s.y - corners[i][0] * n + corners[i][1] * c;
        }
        const float alpha = 0.5f + 0.2f * std::sin(0.1f * static_cast<float>(Game_GetStepCount()));
        Draw2D_SpriteQuadAlphaDepth(sprite, points, rgb[0] * 0.5f, rgb[1] * 0.5f, rgb[2] * 0.5f, alpha,
                                    COMPUTEROBJECT_DEPTH, 0, COMPUTEROBJECT_DRAW_FLAGS, COMPUTEROBJECT_QUEUE);
        return;
    }
    Draw2D_PolyLine(5, computerobject_box, s.x, s.y, COMPUTEROBJECT_DEPTH, rgb, 0.75f, 1.0f, -s.heading, s.sx, s.sy,
                    COMPUTEROBJECT_DRAW_FLAGS, COMPUTEROBJECT_QUEUE);
}

/*
ComputerObject_DrawCameraCone: a copy of the pass's record (its camera)
with the viewer's place, orientation, range, shape and colour, drawn as a
shape; no ground sprite and no label.
*/
void ComputerObject_DrawCameraCone(const ComputerObjectDrawInfo* info, const Vec3d& position,
                                   const Matrix33& orientation, float range, int32_t shape, int32_t colour) {
    if (info == nullptr) return;
    ComputerObjectDrawInfo cone = *info;
    cone.objectPosition = position;
    cone.objectOrientation = orientation;
    cone.objectSize = range;
    cone.sprite = nullptr;
    cone.shape = shape;
    cone.colour = colour;
    cone.titleKey = nullptr;
    cone.infoKey = nullptr;
    ComputerObject_DrawShape(&cone);
}

/*
ComputerObject_LabelKey: the text key a label shows at a zoom level: none at
0, the title at 1, the info at 2 and 3 (an empty key shows nothing).
*/
const char* ComputerObject_LabelKey(const ComputerObjectDrawInfo* info, int32_t zoomLevel) {
    const char* key = nullptr;
    if (zoomLevel == 1) key = info->titleKey;
    if (zoomLevel == 2 || zoomLevel == 3) key = info->infoKey;
    return key != nullptr && key[0] != '\0' ? key : nullptr;
}

/*
ComputerObject_DrawLabel: the label's text in the active language, word
wrapped in a column right of the ground point.
*/
void ComputerObject_DrawLabel(const ComputerObjectDrawInfo* info) {
    if (info == nullptr) return;
    const char* key = ComputerObject_LabelKey(info, ComputerMap_GetZoomLevel());
    if (key == nullptr) return;
    const Vec3d ground = ComputerObject_TraceGround(info);
    float c[3];
    ComputerObject_ToCamera(info, ground, c);
    const ComputerObjectScreenPoint p = ComputerObject_ProjectToScreen(c[0], c[1], c[2], info, 1);
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    const int language = profile != nullptr ? profile->language : Language_GetCurrent();
    const char* text = Language_LookupText(key, language, 1);
    Computer_DrawWrappedText(0, p.y, p.x + COMPUTEROBJECT_LABEL_OFFSET, COMPUTEROBJECT_DEPTH,
                             COMPUTEROBJECT_LABEL_COLUMN, text != nullptr ? text : key, COMPUTEROBJECT_LABEL_FONT);
}

/*
ComputerObject_RigidObjectSize: a rigid object's marker size: its bounding
radius times the largest of its model's three scale factors.
*/
float ComputerObject_RigidObjectSize(const QTask* task) {
    const RigidDynCubeObj* rigid = reinterpret_cast<const RigidDynCubeObj*>(task);
    const Vec3& scale = rigid->model.scale;
    float largest = std::max(scale.x, std::max(scale.y, scale.z));
    if (rigid->model.model == nullptr || largest <= 0.0f) largest = 1.0f;
    return rigid->model.base.obj.radius * largest;
}

void ComputerObject_DrawRigidObject(QTask* task, void* data) {
    ComputerObjectDrawInfo* info = static_cast<ComputerObjectDrawInfo*>(data);
    if (info == nullptr || task == nullptr) return;
    const RigidDynCubeObj* rigid = reinterpret_cast<const RigidDynCubeObj*>(task);
    info->objectPosition = rigid->model.base.obj.position;
    info->objectOrientation = rigid->model.orientation;
    info->objectSize = ComputerObject_RigidObjectSize(task);
    ComputerObject_DrawMarker(info);
    ComputerObject_DrawShape(info);
    ComputerObject_DrawLabel(info);
}

/*
ComputerObject_DrawVehicle: a yellow box for a vehicle filed in the world,
at zoom levels 1 and 2 only.
*/
void ComputerObject_DrawVehicle(QTask* task, void* data) {
    ComputerObjectDrawInfo* info = static_cast<ComputerObjectDrawInfo*>(data);
    if (info == nullptr || task == nullptr) return;
    const int32_t zoom = ComputerMap_GetZoomLevel();
    if (zoom != 1 && zoom != 2) return;
    const RigidDynCubeObj* rigid = reinterpret_cast<const RigidDynCubeObj*>(task);
    if (rigid->model.base.cube == nullptr) return;
    info->objectPosition = rigid->model.base.obj.position;
    info->objectOrientation = rigid->model.orientation;
    info->objectSize = ComputerObject_RigidObjectSize(task);
    info->shape = MARKER_BOX;
    info->colour = MARKER_COLOR_YELLOW;
    ComputerObject_DrawShape(info);
}

bool ComputerObject_GetMarkerColour(int32_t colour, float rgb[3]) {
    if (colour < 0 || colour >= 6) return false;
    for (int i = 0; i < 3; ++i) rgb[i] = computerobject_colours[colour][i];
    return true;
}

/*
ComputerObject_GetPlacedExplosiveSprite

Remote bombs and mines mark their place with the highlight table's mine
sprite, so the map shows them as the designer's mine highlights look.
*/
const Sprite* ComputerObject_GetPlacedExplosiveSprite() {
    ComputerResources* resources = ComputerMenu_GetResources();
    return resources != nullptr ? resources->hilight[COMPUTER_HILIGHT_MINE] : nullptr;
}
