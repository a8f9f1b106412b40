// The map page of the map computer: a camera hanging 225 m above the ground
// looking straight down shows the real world through the main viewport;
// the player scrolls, drags, zooms in four steps, follows a clicked human
// or object, pans to a clicked point, and in single player clicks remote
// mines off and picks security cameras.
#include "game/computermap.h"

#include <cmath>
#include <cstring>

#include "core/input.h"
#include "core/inputport.h"
#include "core/random.h"
#include "game/computer.h"
#include "game/definecomputerlimit.h"
#include "game/game.h"
#include "game/levelflow.h"
#include "game/computerobject.h"
#include "menus/gamescreen.h"
#include "humans/human.h"
#include "menus/menuitem.h"
#include "objects/levelobjects.h"
#include "render/draw2d.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/bomb.h"
#include "world/rigidobj.h"
#include "world/viewportqtask.h"
#include "world/worldquery.h"

uint16_t ComputerMap_Type = QTASK_TYPE_UNDEFINED;
uint16_t ComputerMapFollowQTask_Event = QTASK_EVENT_UNDEFINED;
int32_t ComputerMap_DrawingMapView = 0;

namespace {

constexpr int COMPUTERMAP_KEY_LCONTROL = 0x1D;
constexpr int COMPUTERMAP_KEY_RCONTROL = 0x9D;
constexpr int COMPUTERMAP_KEY_UP = 0xC8;
constexpr int COMPUTERMAP_KEY_LEFT = 0xCB;
constexpr int COMPUTERMAP_KEY_RIGHT = 0xCD;
constexpr int COMPUTERMAP_KEY_DOWN = 0xD0;
constexpr uint32_t COMPUTERMAP_MOUSE_LEFT = 0x1u;
constexpr uint32_t COMPUTERMAP_WHEEL_UP = 0x100u;
constexpr uint32_t COMPUTERMAP_WHEEL_DOWN = 0x200u;
// The local player's zoom actions in its input port's action flags.
constexpr uint32_t COMPUTERMAP_ACTION_ZOOM_IN = 1u << 25;
constexpr uint32_t COMPUTERMAP_ACTION_ZOOM_OUT = 1u << 26;
constexpr float COMPUTERMAP_VIEW_PRIORITY = 2000.0f;
constexpr int32_t COMPUTERMAP_OBJECT_KINDS = 31;

// The module's shared state: the camera and zoom outlive the map page.
struct ComputerMapState {
    QTask* current;
    Vec3d camera;
    Vec3d saved;
    Vec3d panTarget;  // all zero: none
    Vec3d dragAnchor;
    int16_t zoomLevel;
    QTaskRef* centre;
    QTask* selectedCamera;
    float viewFactor;  // of the current map (1 without one)
};
ComputerMapState computermap = {nullptr, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, nullptr, nullptr, 1.0f};
Matrix33 computermap_viewOrientation;

ComputerMap* ComputerMap_As(QTask* task) { return reinterpret_cast<ComputerMap*>(task); }

bool ComputerMap_IsZero(const Vec3d& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

void ComputerMap_SetRef(QTaskRef** ref, QTask* task) {
    if (*ref != nullptr) {
        Task_ReleaseRef(*ref);
        *ref = nullptr;
    }
    if (task != nullptr) {
        *ref = Task_NewRef(task);
    }
}

float ComputerMap_ZoomFactor(int32_t level) {
    return std::tan(COMPUTERMAP_ZOOM_ANGLES[level < 0 ? 0 : level >= COMPUTERMAP_ZOOM_LEVELS ? 3 : level]);
}

// The random numbers of the flicker: the computer's own state, never the game's.
RandomState* ComputerMap_Random() { return Computer_GetDrawRandom(); }

ViewportQTask* ComputerMap_MainViewport() {
    GameTask* game = Game_GetCurrentGame();
    return game != nullptr ? reinterpret_cast<ViewportQTask*>(GameScreen_GetViewport(game->gameScreen)) : nullptr;
}

// The map camera offered to the game view, with the level's time of day.
void ComputerMap_OfferView(ComputerMap* map) {
    GameTask* game = Game_GetCurrentGame();
    if (game == nullptr) {
        return;
    }
    FirstPerson_SubmitView(int32_t(Screen_GetFrameCount()), &game->view, &map->task, &computermap.camera,
                           &map->viewOrientation, map->viewFactor, 1.0f, COMPUTERMAP_VIEW_PRIORITY, &map->task, 0);
    if (game->view.owner == &map->task) {
        game->view.timeOfDay = LevelFlow_GetTimeOfDay();
    }
}

// The position a task gives for GetCameraTarget; false when it does not answer.
bool ComputerMap_CameraTarget(QTask* task, Vec3d* out) {
    if (task == nullptr || QTask_GetHandler(QTASK_EVENT_GETCAMERATARGET, task->type) == nullptr) {
        return false;
    }
    CameraTargetRecord record;
    std::memset(&record, 0, sizeof(record));
    Task_SendEvent(task, QTASK_EVENT_GETCAMERATARGET, &record);
    *out = record.position;
    return true;
}

void ComputerMap_ReleaseFollow(ComputerMap* map) { ComputerMap_SetRef(&map->followed, nullptr); }

/*
ComputerMap_TryFollow: the current follow ends; the task is followed when it
names a camera target and says yes to ComputerMapFollowQTask (the answer is
read as a whole word, cleared first, so a handler writing a byte or a word
both answer).
*/
void ComputerMap_TryFollow(ComputerMap* map, QTask* task) {
    ComputerMap_ReleaseFollow(map);
    if (task == nullptr || ComputerMapFollowQTask_Event == QTASK_EVENT_UNDEFINED) {
        return;
    }
    if (QTask_GetHandler(QTASK_EVENT_GETCAMERATARGET, task->type) == nullptr ||
        QTask_GetHandler(ComputerMapFollowQTask_Event, task->type) == nullptr) {
        return;
    }
    int32_t answer = 0;
    Task_SendEvent(task, ComputerMapFollowQTask_Event, &answer);
    if (answer != 0) {
        ComputerMap_SetRef(&map->followed, task);
    }
}

// The zoom effect: the screen flickers up and the zoom sound plays.
void ComputerMap_ZoomEffect(ComputerMap* map) {
    map->flickerLevel = 0.95f + 0.05f * float(Random_Fraction(ComputerMap_Random()));
    map->flickerCountdown = 15 + int32_t(Random_Next(ComputerMap_Random()) % 75u);
    SoundDef_PlayOnce("mapcomp_03", nullptr, 0);
}

void ComputerMap_CursorToCentre() {
    float w = 0.0f;
    float h = 0.0f;
    Computer_GetScreenSize(&w, &h);
    ComputerMenu_SetCursor(w * 0.5f, h * 0.5f);
}

bool ComputerMap_ItemActive() {
    MenuItemTask* holder = ComputerMenu_GetItems();
    return holder != nullptr && MenuItem_FindActive(&holder->task) != nullptr;
}

// Squared distance in the world between a task's filed position and a point.
double ComputerMap_Distance2(QTask* task, const Vec3d& point) {
    const QObj* object = reinterpret_cast<const QObj*>(task);
    return Vec3d_DistanceSquared(object->position, point);
}

/*
ComputerMap_Click: the ground under the click point. A human near it is the
follow candidate; in single player a remote mine near it goes off while
the left button is held, and a security camera near it is picked. A zoom
click on open ground inside the area limit pans there; a human is followed
on a zoom click, else the object hit is followed when it may be; a click
into nothing ends the follow.
*/
void ComputerMap_Click(ComputerMap* map, uint32_t mouseButtons) {
    ViewportQTask* viewport = ComputerMap_MainViewport();
    if (viewport != nullptr) {
        const float* r = viewport->screen;
        if (r[2] > 0.0f && r[3] > 0.0f &&
            (map->clickX < r[0] || map->clickX > r[0] + r[2] || map->clickY < r[1] || map->clickY > r[1] + r[3])) {
            return;
        }
    }
    Vec3d hit{0.0, 0.0, 0.0};
    QTask* hitObject = nullptr;
    const int traced = ComputerMap_TraceClickObject(map, map->clickX, map->clickY, &hit, &hitObject);
    if (traced) {
        computermap.dragAnchor = hit;
    }
    const double radius2 = double(map->viewFactor) * COMPUTERMAP_CLICK_RADIUS2;
    QTask* candidate = nullptr;
    bool mineClicked = false;
    bool cameraClicked = false;
    if (traced) {
        if (QTaskList* humans = Human_GetList()) {
            for (int32_t i = 0; i < humans->count && candidate == nullptr; i++) {
                if (ComputerMap_Distance2(humans->items[i], hit) < radius2) {
                    candidate = humans->items[i];
                }
            }
        }
        if (Computer_IsSinglePlayer()) {
            if ((mouseButtons & COMPUTERMAP_MOUSE_LEFT) != 0) {
                mineClicked = ComputerMap_DetonateRemoteMine(hit, radius2);
            }
            if (QTaskList* cameras = SecurityCamera_GetList()) {
                for (int32_t i = 0; i < cameras->count; i++) {
                    if (ComputerMap_Distance2(cameras->items[i], hit) < radius2) {
                        map->selectedCamera = cameras->items[i];
                        computermap.selectedCamera = cameras->items[i];
                        cameraClicked = true;
                        break;
                    }
                }
            }
        }
    }
    if (!traced) {
        ComputerMap_ReleaseFollow(map);
        return;
    }
    if (!mineClicked && !cameraClicked && map->zoomClick && DefineComputerLimit_Contains(&hit)) {
        computermap.panTarget = hit;
    }
    if (candidate != nullptr && map->zoomClick) {
        ComputerMap_TryFollow(map, candidate);
    } else if (hitObject != nullptr) {
        ComputerMap_TryFollow(map, hitObject);
    }
}

}  // namespace

/*
ComputerMap_DetonateRemoteMine: the first remote mine of the mine list
within the click's reach is set off: armed, with 9 steps to go. True when
one was.
*/
bool ComputerMap_DetonateRemoteMine(const Vec3d& point, double radius2) {
    QTaskList* mines = Mine_GetList();
    if (mines == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < mines->count; i++) {
        QTask* task = mines->items[i];
        Mine* mine = Mine_FromTask(task);
        if (mine == nullptr || !mine->isRemoteMine || ComputerMap_Distance2(task, point) >= radius2) {
            continue;
        }
        mine->isArmed = 1;
        mine->nTimeBeforeExplode = 9;
        return true;
    }
    return false;
}

/*
ComputerMap_TraceClickObject: a ray from the map camera through the screen
point, turned by the camera's orientation, traced 1000 m through the world.
The ray inverts the projection of the map's markers, so a click on a
marker's place finds the ground under it.
*/
int ComputerMap_TraceClickObject(const ComputerMap* map, float px, float py, Vec3d* hit, QTask** object) {
    float w = 0.0f;
    float h = 0.0f;
    Computer_GetScreenSize(&w, &h);
    const float aspect = 0.75f * w / h;
    const float sx = (2.0f * px - w) * map->viewFactor / w;
    const float sy = (2.0f * py - h) * aspect * map->viewFactor / w;
    const float* m = map->viewOrientation.m;
    Vec3d direction{m[0] * sx + m[1] * sy + m[2], m[3] * sx + m[4] * sy + m[5], m[6] * sx + m[7] * sy + m[8]};
    Vec3d_Normalize(&direction);
    const Vec3d start = computermap.camera;
    // The world's traces answer only segments that stay inside its cubes: the
    // ray is cut where it has come down as far as the ground follow looks
    // (450 m below the camera, which hangs 225 m above the ground).
    double length = COMPUTERMAP_CLICK_TRACE;
    if (direction.z < 0.0 && -direction.z * length > COMPUTERMAP_GROUND_TRACE) {
        length = COMPUTERMAP_GROUND_TRACE / -direction.z;
    }
    const Vec3d end{start.x + direction.x * length, start.y + direction.y * length, start.z + direction.z * length};
    CubeWorld* world = Game_GetCurrentWorld();
    if (world == nullptr) {
        return 0;
    }
    TraceResult result{};
    result.point = end;
    World_TraceLines(world, &start, &end, &result, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
    if (!result.hit) {
        return 0;
    }
    *hit = result.point;
    if (object != nullptr) {
        *object = result.object;
    }
    return 1;
}

int ComputerMap_TraceClick(const ComputerMap* map, float px, float py, Vec3d* hit) {
    return ComputerMap_TraceClickObject(map, px, py, hit, nullptr);
}

// Screen point of a world point seen by the map camera (the markers' projection).
void ComputerMap_ProjectWorld(const ComputerMap* map, const Vec3d& point, float* x, float* y) {
    float w = 0.0f;
    float h = 0.0f;
    Computer_GetScreenSize(&w, &h);
    const float* m = map->viewOrientation.m;
    const double dx = point.x - computermap.camera.x;
    const double dy = point.y - computermap.camera.y;
    const double dz = point.z - computermap.camera.z;
    const double cx = m[0] * dx + m[3] * dy + m[6] * dz;
    const double cy = m[1] * dx + m[4] * dy + m[7] * dz;
    double depth = m[2] * dx + m[5] * dy + m[8] * dz;
    if (depth < 1.0) {
        depth = 1.0;
    }
    const double k = (w * 0.5) / (depth * map->viewFactor);
    *x = float(w * 0.5 + k * cx);
    *y = float(h * 0.5 + (4.0 * h / (3.0 * w)) * k * cy);
}

namespace {

// Input step 1: Ctrl with the arrow keys scrolls; true when the map moved.
bool ComputerMap_Scroll(ComputerMap* map) {
    if (!Keyboard_IsDown(COMPUTERMAP_KEY_LCONTROL) && !Keyboard_IsDown(COMPUTERMAP_KEY_RCONTROL)) {
        return false;
    }
    float stepX = 0.0f;
    float stepY = 0.0f;
    bool moved = false;
    if (Keyboard_IsDown(COMPUTERMAP_KEY_UP)) {
        stepY += COMPUTERMAP_SCROLL_STEP;
        moved = true;
    }
    if (Keyboard_IsDown(COMPUTERMAP_KEY_DOWN)) {
        stepY -= COMPUTERMAP_SCROLL_STEP;
        moved = true;
    }
    if (Keyboard_IsDown(COMPUTERMAP_KEY_LEFT)) {
        stepX = -COMPUTERMAP_SCROLL_STEP;
        moved = true;
    }
    if (Keyboard_IsDown(COMPUTERMAP_KEY_RIGHT)) {
        stepX += COMPUTERMAP_SCROLL_STEP;
        moved = true;
    }
    if (!moved) {
        return false;
    }
    ComputerMap_ReleaseFollow(map);
    const double scale = std::pow(double(map->viewFactor), 0.7);
    computermap.camera.x += stepX * scale;
    computermap.camera.y += stepY * scale;
    return true;
}

// Input step 2: dragging with the left button; true when the map moved.
bool ComputerMap_Drag(ComputerMap* map, uint32_t mouseButtons) {
    if ((mouseButtons & COMPUTERMAP_MOUSE_LEFT) == 0 || ComputerMap_ItemActive()) {
        ComputerMenu_SetDragging(0);
        return false;
    }
    if (!ComputerMenu_IsDragging()) {
        ComputerMenu_SetDragging(1);
        ComputerMenu_GetCursor(&map->clickX, &map->clickY);
        map->clicked = 1;
    }
    float mx = 0.0f;
    float my = 0.0f;
    ComputerMenu_GetMouseMotion(&mx, &my);
    const double scale = std::pow(double(map->viewFactor), 0.7);
    computermap.camera.x += -mx * COMPUTERMAP_DRAG_SCALE * scale;
    computermap.camera.y += my * COMPUTERMAP_DRAG_SCALE * scale;
    ComputerMap_ReleaseFollow(map);
    return true;
}

// Input step 3: double clicks of select and cancel, and the zoom actions.
void ComputerMap_DoubleClicks(ComputerMap* map) {
    const uint32_t pressed = ComputerMenu_GetButtonsPressed();
    const bool itemActive = ComputerMap_ItemActive();
    if (map->selectCountdown > 0) map->selectCountdown--;
    if (map->cancelCountdown > 0) map->cancelCountdown--;
    if ((pressed & COMPUTER_BUTTON_SELECT) != 0 && !itemActive) {
        if (map->selectCountdown > 0) {
            map->zoomInRequest = 1;
            map->selectCountdown = 0;
        } else {
            map->selectCountdown = COMPUTERMAP_DOUBLE_CLICK_STEPS;
        }
    }
    if ((pressed & COMPUTER_BUTTON_CANCEL) != 0 && !itemActive) {
        if (map->cancelCountdown > 0) {
            map->zoomOutRequest = 1;
            map->cancelCountdown = 0;
        } else {
            map->cancelCountdown = COMPUTERMAP_DOUBLE_CLICK_STEPS;
        }
    }
    if (const InputPortState* port = InputPort_GetState(0)) {
        if (port->newFlags & COMPUTERMAP_ACTION_ZOOM_IN) map->zoomInRequest = 1;
        if (port->newFlags & COMPUTERMAP_ACTION_ZOOM_OUT) map->zoomOutRequest = 1;
    }
}

// Input steps 4 and 5: a followed task is the pan target; panning moves a third of the way.
void ComputerMap_FollowAndPan(ComputerMap* map) {
    if (map->followed != nullptr) {
        QTask* followed = QTaskRef_GetTask(map->followed);
        Vec3d target{0.0, 0.0, 0.0};
        if (followed != nullptr && ComputerMap_CameraTarget(followed, &target)) {
            computermap.panTarget = target;
        } else if (followed == nullptr) {
            ComputerMap_ReleaseFollow(map);
            computermap.panTarget = Vec3d{0.0, 0.0, 0.0};
        }
    }
    if (ComputerMap_IsZero(computermap.panTarget)) {
        return;
    }
    const double dx = computermap.panTarget.x - computermap.camera.x;
    const double dy = computermap.panTarget.y - computermap.camera.y;
    // Compared in single precision, as the distances are kept.
    if (float(std::fabs(dx)) <= float(COMPUTERMAP_PAN_STOP) && float(std::fabs(dy)) <= float(COMPUTERMAP_PAN_STOP)) {
        computermap.panTarget = Vec3d{0.0, 0.0, 0.0};
        return;
    }
    computermap.camera.x += dx / 3.0;
    computermap.camera.y += dy / 3.0;
}

// Input step 6: zooming in (centring on the point under the pointer) and out.
void ComputerMap_Zoom(ComputerMap* map, uint32_t mouseButtons) {
    const uint32_t newly = mouseButtons & ~map->previousButtons;
    if ((newly & COMPUTERMAP_WHEEL_UP) != 0 || map->zoomInRequest) {
        ComputerMenu_GetCursor(&map->clickX, &map->clickY);
        map->clicked = 1;
        map->zoomClick = 1;
        ComputerMap_CursorToCentre();
        if (computermap.zoomLevel < COMPUTERMAP_ZOOM_LEVELS - 1) {
            computermap.zoomLevel++;
            ComputerMap_ZoomEffect(map);
        }
    } else if ((newly & COMPUTERMAP_WHEEL_DOWN) != 0 || map->zoomOutRequest) {
        if (computermap.zoomLevel > 0) {
            computermap.zoomLevel--;
            ComputerMap_ZoomEffect(map);
            ComputerMap_CursorToCentre();
        }
    }
    map->zoomInRequest = 0;
    map->zoomOutRequest = 0;
    map->viewFactor += (ComputerMap_ZoomFactor(computermap.zoomLevel) - map->viewFactor) / 3.0f;
    computermap.viewFactor = map->viewFactor;
}

// Input step 8: the moving sound plays while the map moves.
void ComputerMap_MovingSound(ComputerMap* map, bool moved) {
    QTask* sound = QTaskRef_GetTask(map->movingSound);
    if (moved && sound == nullptr) {
        QTask* parent = Game_GetCurrent();
        sound = parent != nullptr ? SoundDef_CreateInstance("mapcomp_04", parent) : nullptr;
        if (sound != nullptr) {
            uint8_t relative = 1;
            if (SetSoundRelativeToMicrophone_Event != QTASK_EVENT_UNDEFINED) {
                Task_SendEvent(sound, SetSoundRelativeToMicrophone_Event, &relative);
            }
            ComputerMap_SetRef(&map->movingSound, sound);
        }
    } else if (!moved && sound != nullptr) {
        Task_Delete(sound);
        ComputerMap_SetRef(&map->movingSound, nullptr);
    }
}

void ComputerMap_Input(ComputerMap* map) {
    const MouseState* mouse = Mouse_Get();
    const uint32_t mouseButtons = mouse != nullptr ? mouse->buttonMask : 0u;
    map->clicked = 0;
    map->zoomClick = 0;
    bool moved = ComputerMap_Scroll(map);
    moved = ComputerMap_Drag(map, mouseButtons) || moved;
    ComputerMap_DoubleClicks(map);
    ComputerMap_FollowAndPan(map);
    ComputerMap_Zoom(map, mouseButtons);
    if (map->clicked) {
        ComputerMap_Click(map, mouseButtons);
    }
    ComputerMap_MovingSound(map, moved);
    map->previousButtons = mouseButtons;
}

// --- Handlers -------------------------------------------------------------------------------

/*
ComputerMap_OnCreate: the camera looks straight down; a centre task (the
player on opening, an objective's task) puts it 225 m above that task; the
view is offered and the world is drawn again, now from the map camera; the
marker child and the tab column are made.
*/
void ComputerMap_OnCreate(QTask* task, void*) {
    ComputerMap* map = ComputerMap_As(task);
    std::memset(reinterpret_cast<char*>(map) + sizeof(QTask), 0, sizeof(ComputerMap) - sizeof(QTask));
    computermap.current = task;
    ComputerMap_DrawingMapView = 1;
    Matrix_SetRotationX(&map->baseOrientation, float(-MATH_HALF_PI));
    Matrix_RotateX(map->baseOrientation, &map->viewOrientation, float(-MATH_HALF_PI));
    computermap_viewOrientation = map->viewOrientation;
    if (QTask* centre = ComputerMap_GetCentreTask()) {
        ComputerMap_PlaceAbove(map, centre);
        ComputerMap_SetCentreTask(nullptr);
    }
    map->viewFactor = ComputerMap_ZoomFactor(computermap.zoomLevel);
    computermap.viewFactor = map->viewFactor;
    ComputerMap_OfferView(map);
    // Both switches the computer cleared: the renderer walks the world only
    // while its world drawing is on, and the view passes the other on.
    if (ViewportQTask* viewport = ComputerMap_MainViewport()) {
        viewport->drawWorld = 1;
        viewport->clear = 1;
    }
    if (ComputerObject_Type != QTASK_TYPE_UNDEFINED) {
        map->objects = Task_Create(ComputerObject_Type, task, nullptr);
        ComputerObject_SetKindMask(map->objects, 0);
    }
    map->flickerLevel = 1.0f;
    map->flickerCountdown = 60;
    int32_t first = 0;
    int32_t last = 0;
    ComputerMenu_Show(task, &first, &last, COMPUTER_PAGE_MAP);
    map->selectedCamera = nullptr;
    computermap.selectedCamera = nullptr;
}

void ComputerMap_OnRun(QTask* task, void*) {
    ComputerMap* map = ComputerMap_As(task);
    if (Game_IsPaused()) {
        ComputerMap_OfferView(map);
        return;
    }
    if (map->objects != nullptr) {
        ComputerObject_SetKindMask(map->objects, COMPUTERMAP_OBJECT_KINDS);
    }
    Task_RunChildren(task);
    ComputerMap_Input(map);
    if (CubeWorld* world = Game_GetCurrentWorld()) {
        TraceResult result{};
        const double down = -COMPUTERMAP_GROUND_TRACE;
        result.point = Vec3d{computermap.camera.x, computermap.camera.y, computermap.camera.z + down};
        World_TraceVertical2(world, &result, &computermap.camera, 1, &down, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
        if (result.hit) {
            computermap.camera.z = result.point.z + COMPUTERMAP_HEIGHT;
        }
    }
    DefineComputerLimit_Clamp(&computermap.camera);
    ComputerMap_OfferView(map);
    if (GameTask* game = Game_GetCurrentGame()) {
        game->view.nearDistance = COMPUTERMAP_VIEW_DISTANCE;
    }
    if (map->flickerCountdown == 0) {
        map->flickerLevel = 0.1f + 0.4f * float(Random_Fraction(ComputerMap_Random()));
        map->flickerCountdown = 15 + int32_t(Random_Next(ComputerMap_Random()) % 75u);
    } else {
        map->flickerCountdown--;
    }
    map->flickerLevel -= 0.033333335f;
}

// Draw: the grabbed ground point stays under the pointer; the compass; the children.
void ComputerMap_OnDraw(QTask* task, void*) {
    ComputerMap* map = ComputerMap_As(task);
    if (ComputerMenu_IsDragging()) {
        float x = 0.0f;
        float y = 0.0f;
        ComputerMap_ProjectWorld(map, computermap.dragAnchor, &x, &y);
        ComputerMenu_SetCursor(x, y);
    }
    float w = 0.0f;
    float h = 0.0f;
    Computer_GetScreenSize(&w, &h);
    if (const Sprite* compass = ComputerMenu_GetResources()->compass) {
        if (compass->frames != nullptr && compass->frameCount > 0) {
            const float x = 520.0f / 640.0f * w;
            const float y = 50.0f / 480.0f * h;
            const float fw = compass->frames[0].width * w / 640.0f;
            const float fh = compass->frames[0].height * h / 480.0f;
            const float points[8] = {x, y, x + fw, y, x, y + fh, x + fw, y + fh};
            Draw2D_SpriteQuadAlphaDepth(compass, points, 128.0f, 128.0f, 128.0f, 1.0f, COMPUTER_DEPTH_ITEMS, 0, 0, -1);
        }
    }
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), nullptr);
}

/*
ComputerMap_OnDelete: the moving sound stops; the camera's place is kept
for the next map; the world is hidden again and the game view forgets the
map camera.
*/
void ComputerMap_OnDelete(QTask* task, void*) {
    ComputerMap* map = ComputerMap_As(task);
    if (QTask* sound = QTaskRef_GetTask(map->movingSound)) {
        Task_Delete(sound);
    }
    ComputerMap_SetRef(&map->movingSound, nullptr);
    computermap.saved = computermap.camera;
    if (computermap.current == task) {
        computermap.current = nullptr;
        ComputerMap_DrawingMapView = 0;
    }
    ComputerMap_ReleaseFollow(map);
    if (ViewportQTask* viewport = ComputerMap_MainViewport()) {
        viewport->drawWorld = 0;
        viewport->clear = 0;
    }
    if (GameTask* game = Game_GetCurrentGame()) {
        game->view.priority = -1.0f;
        if (game->view.owner == task || game->view.offering == task) {
            // Nothing may find the deleted map through the view it offered.
            game->view.owner = nullptr;
            game->view.offering = nullptr;
        }
        game->view.position = Vec3d{0.0, 0.0, 0.0};
        Matrix_SetIdentity(&game->view.orientation);
        game->view.nearDistance = COMPUTERMAP_VIEW_DISTANCE_OFF;
    }
    computermap.selectedCamera = nullptr;
}

}  // namespace

// --- Registration ---------------------------------------------------------------------------

void ComputerMap_Register() {
    ComputerMap_Type = TaskType_Create(0, sizeof(ComputerMap), "ComputerMap", QTask_GetTypeID());
    TaskType_SetHandler(ComputerMap_Type, QTASK_EVENT_CREATE, ComputerMap_OnCreate);
    TaskType_SetHandlerNoArg(ComputerMap_Type, QTASK_EVENT_RUN, ComputerMap_OnRun);
    TaskType_SetHandler(ComputerMap_Type, QTASK_EVENT_DELETE, ComputerMap_OnDelete);
    TaskType_SetHandlerNoArg(ComputerMap_Type, Screen_GetDrawEvent(), ComputerMap_OnDraw);
    ComputerMapFollowQTask_Event = TaskEvent_Create(QTask_GetTypeID(), "ComputerMapFollowQTask");
    Script_RegisterShortVariable("Computer_nZoomLevel", &computermap.zoomLevel);
}

void ComputerMap_DeleteType() {
    ComputerMap_SetCentreTask(nullptr);
    TaskType_DeleteAndClear(&ComputerMap_Type);
}
void ComputerMapFollowQTask_DeleteEvent() { TaskEvent_DeleteAndClear(&ComputerMapFollowQTask_Event); }

// --- Accessors ------------------------------------------------------------------------------

QTask* ComputerMap_GetCurrent() { return computermap.current; }
int32_t ComputerMap_GetZoomLevel() { return computermap.zoomLevel; }
void ComputerMap_SetZoomLevel(int32_t level) {
    computermap.zoomLevel =
        int16_t(level < 0 ? 0 : level >= COMPUTERMAP_ZOOM_LEVELS ? COMPUTERMAP_ZOOM_LEVELS - 1 : level);
}
void ComputerMap_ResetZoom() { computermap.zoomLevel = 0; }
void ComputerMap_GetCameraPosition(Vec3d* out) { *out = computermap.camera; }
void ComputerMap_SetCameraPosition(const Vec3d* position) { computermap.camera = *position; }
void ComputerMap_GetSavedPosition(Vec3d* out) { *out = computermap.saved; }
void ComputerMap_SetSavedPosition(const Vec3d* position) { computermap.saved = *position; }
void ComputerMap_GetPanTarget(Vec3d* out) { *out = computermap.panTarget; }
void ComputerMap_SetPanTarget(const Vec3d* target) { computermap.panTarget = *target; }
void ComputerMap_SetCentreTask(QTask* task) { ComputerMap_SetRef(&computermap.centre, task); }
QTask* ComputerMap_GetCentreTask() { return QTaskRef_GetTask(computermap.centre); }
QTask* ComputerMap_GetFollowed(const ComputerMap* map) {
    return map != nullptr ? QTaskRef_GetTask(map->followed) : nullptr;
}
QTask* ComputerMap_GetSelectedCamera() { return computermap.current != nullptr ? computermap.selectedCamera : nullptr; }
const Matrix33* ComputerMap_GetViewOrientation() { return &computermap_viewOrientation; }
float ComputerMap_GetViewFactor() { return computermap.viewFactor; }

void ComputerMap_RequestZoom(ComputerMap* map, int direction) {
    if (map == nullptr) {
        return;
    }
    if (direction > 0) map->zoomInRequest = 1;
    if (direction < 0) map->zoomOutRequest = 1;
}

/*
ComputerMap_PlaceAbove: the camera hangs 225 m above the task's camera
target; a map without a saved place, or asked to centre, uses the task, any
other map its saved place.
*/
void ComputerMap_PlaceAbove(ComputerMap* map, QTask* task) {
    Vec3d point = computermap.saved;
    if (ComputerMap_IsZero(computermap.saved) || ComputerMap_GetCentreTask() != nullptr) {
        if (!ComputerMap_CameraTarget(task, &point)) {
            point = computermap.saved;
        }
    }
    const float* m = map->baseOrientation.m;
    // The base orientation's second column, times -225 m.
    computermap.camera = Vec3d{point.x + m[1] * -COMPUTERMAP_HEIGHT, point.y + m[4] * -COMPUTERMAP_HEIGHT,
                               point.z + m[7] * -COMPUTERMAP_HEIGHT};
}
