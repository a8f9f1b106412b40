// Human queries: the Human type's answers to the camera, the renderer, the
// world's sight lines, shots, the AI, the map computer and the area
// triggers, and the per-step activation search.
#include "humans/humanquery.h"
#include "game/computerobject.h"

#include <cmath>
#include <cstdio>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/aidetection.h"
#include "app/flow.h"
#include "core/flowclock.h"
#include "core/qtask.h"
#include "core/random.h"
#include "environment/sector.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "net/netmanager.h"
#include "net/server.h"
#include "net/networkclient.h"
#include "net/humanremote.h"
#include "net/netclock.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanmove.h"
#include "humans/humanplayernet.h"
#include "humans/humanmove.h"
#include "humans/humanview.h"
#include "humans/humancamera.h"
#include "objects/levelobjects.h"
#include "render/light.h"
#include "render/meshrender.h"
#include "render/renderclip.h"
#include "render/viewport.h"
#include "render/renderobjects.h"
#include "render/screen.h"
#include "weapons/weaponmagicobj.h"
#include "weapons/zoom.h"
#include "weapons/gunshot.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/animcontroller.h"
#include "world/boneobj.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/viewportqtask.h"
#include "world/worldquery.h"

namespace {

// A flash light lights what stands within 10 m of the human.
constexpr float HUMANQUERY_FLASHLIGHT_REACH = 40960.0f;

int HumanQuery_DefaultBodyDraw(QTask* task, void* data);

HumanBodyDraw humanquery_bodyDraw = HumanQuery_DefaultBodyDraw;
uint32_t humanquery_teamBits[8];
uint32_t humanquery_anyBit;

Human* HumanQuery_From(QTask* task) { return reinterpret_cast<Human*>(task); }
QTask* HumanQuery_Task(Human* human) { return &human->bone.model.base.obj.task; }
Vec3d& HumanQuery_Position(Human* human) { return human->bone.model.base.obj.position; }
HumanView* HumanQuery_ViewOf(const Human* human) { return reinterpret_cast<HumanView*>(human->pHumanView); }

bool HumanQuery_IsA(const QTask* task, uint16_t type) {
    return task != nullptr && type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, type);
}
bool HumanQuery_IsNetworkGame() { return Game_GetMode() == 1; }

double HumanQuery_Fraction() {
    RandomState* random = Game_GetLevelRandom();
    return random != nullptr ? Random_Fraction(random) : 0.0;
}

void HumanQuery_ReleaseRef(QTaskRef** ref) {
    if (*ref != nullptr) {
        Task_ReleaseRef(*ref);
        *ref = nullptr;
    }
}

// Column i of a frame (the axes are the columns).
Vec3 HumanQuery_Axis(const Matrix33& m, int i) { return Vec3{m.m[i], m.m[3 + i], m.m[6 + i]}; }

// The viewport being drawn looks through the game's human camera, which
// follows this human and shows it in first person.
bool HumanQuery_CameraShowsFirstPerson(QTask* human) {
    FirstPersonView* camera = ViewportQTask_GetCurrentCamera();
    // The owner of another camera's offer need not be a task: the camera module compares it.
    if (camera == nullptr || camera->owner == nullptr || HumanCamera_Type == QTASK_TYPE_UNDEFINED) {
        return false;
    }
    return HumanCamera_ShowsFirstPersonOf(camera->owner, human) != 0;
}

// --- Drawing --------------------------------------------------------------------------------
/*
HumanQuery_LitDraw: the body (or its view) lit to at least the ground's
brightness under it, with its flash light; the scene lights are put back
afterwards.
*/
void HumanQuery_LitDraw(Human* h, QTask* drawn, uint16_t baseType, void* data) {
    SceneLights* scene = Scene_GetLights();
    Lightsource* sun = scene != nullptr ? const_cast<Lightsource*>(scene->sun) : nullptr;
    float oldAmbient[3] = {0.0f, 0.0f, 0.0f};
    float oldSun[3] = {0.0f, 0.0f, 0.0f};
    if (scene != nullptr) {
        float ambient[3] = {scene->ambient[0], scene->ambient[1], scene->ambient[2]};
        for (int i = 0; i < 3; i++) oldAmbient[i] = ambient[i];
        const float a = (ambient[0] + ambient[1] + ambient[2]) / 3.0f;
        float s = 0.0f;
        if (sun != nullptr) {
            for (int i = 0; i < 3; i++) oldSun[i] = sun->colour[i];
            s = (sun->colour[0] + sun->colour[1] + sun->colour[2]) / 6.0f;
        }
        float c = 0.0f;
        if (s > 0.0f) {
            c = (h->vLightLevel - a) / s;
            c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
        }
        const float b = h->vLightLevel - c * s - a;
        if (b > 0.0f) {
            for (float& v : ambient) v = std::fmin(std::fmax(v + b, 0.0f), 1.0f);
        }
        if (sun != nullptr) {
            for (float& v : sun->colour) v *= c;
            Light_Update(sun);
        }
        Light_SetAmbient(ambient);
    }
    const Vec3& flash = h->flashLightColour;
    const bool flashOn = flash.x != 0.0f || flash.y != 0.0f || flash.z != 0.0f;
    if (flashOn) {
        const Vec3d& p = HumanQuery_Position(h);
        const double at[3] = {p.x, p.y, p.z};
        const float colour[3] = {flash.x, flash.y, flash.z};
        Light_AddPoint(at, colour, HUMANQUERY_FLASHLIGHT_REACH);
    }
    TaskType_CallBaseHandler(baseType, QTASK_EVENT_ENTER, drawn, data);
    if (flashOn) {
        Light_PopEntry();
    }
    if (scene != nullptr) {
        if (sun != nullptr) {
            for (int i = 0; i < 3; i++) sun->colour[i] = oldSun[i];
            Light_Update(sun);
        }
        Light_SetAmbient(oldAmbient);
    }
}

// The body through its base type, lit; 0 when it is outside the view.
int HumanQuery_DefaultBodyDraw(QTask* task, void* data) {
    Human* h = HumanQuery_From(task);
    if (BoneObj_IsCulled(&h->bone, nullptr)) {
        return 0;
    }
    HumanQuery_LitDraw(h, task, Human_GetTypeID(), data);
    return 1;
}

// Whether this body is drawn through its clip rectangles.
bool HumanQuery_DrawsClipped(Human* h, QTask* task) {
    if (!Render_IsClipModeOn() || Render_NoClipFlag != 0 || h->bone.model.model == nullptr) {
        return false;
    }
    const bool brain = h->pHumanAI != nullptr && HumanAI_GetExclusionFlag(h->pHumanAI) == 0;
    return brain || HumanQuery_IsA(task, HumanRemote_Type);
}

// One draw through a rectangle: the clip rectangle set for it.
int HumanQuery_DrawInRect(QTask* task, void* data, const int32_t rect[4]) {
    Render_SetClipRect(rect);
    return humanquery_bodyDraw(task, data);
}

/*
HumanQuery_DrawClipped: once per seen rectangle of the human's room (nothing
when the room is not seen), else once per outdoor rectangle, else not at all
under the clip flag and once otherwise. The clip rectangle is put back after
rectangle draws. Returns how many draws were not culled, -1 when none was
tried.
*/
int HumanQuery_DrawClipped(Human* h, QTask* task, void* data) {
    const RenderClipRect saved = Render_ClipRect;
    // The viewport's own corners are exact (fractional) and come back as they were.
    const ViewportClip savedClip = Viewport_GetCurrent()->clip;
    int drawn = 0;
    int tried = 0;
    if (h->sector != nullptr) {
        const SectorView* view = Sector_GetView(static_cast<QTask*>(h->sector));
        if (view == nullptr || !view->visible) {
            return -1;
        }
        for (int32_t i = 0; view->rects != nullptr && i < view->rectCount; i++) {
            const SectorRect& r = view->rects[i];
            const int32_t rect[4] = {int32_t(r.x0), int32_t(r.y0), int32_t(r.x1), int32_t(r.y1)};
            drawn += HumanQuery_DrawInRect(task, data, rect);
            tried++;
        }
    } else if (Render_OutdoorRects != nullptr) {
        for (int32_t i = 0; Render_OutdoorRects->items != nullptr && i < Render_OutdoorRects->count; i++) {
            drawn += HumanQuery_DrawInRect(task, data, Render_OutdoorRects->items[i]);
            tried++;
        }
    } else if (Render_ClipMode.flag != 0) {
        return -1;
    } else {
        return humanquery_bodyDraw(task, data);
    }
    if (tried > 0) {
        Render_SetClipRect(saved.rect);
        const float leftTop[2] = {savedClip.left, savedClip.top};
        const float rightBottom[2] = {savedClip.right, savedClip.bottom};
        Viewport_SetCorners(Viewport_GetCurrent(), leftTop, rightBottom);
    }
    return tried > 0 ? drawn : -1;
}

}  // namespace

void Human_SetBodyDraw(HumanBodyDraw draw) {
    humanquery_bodyDraw = draw != nullptr ? draw : HumanQuery_DefaultBodyDraw;
}

/*
Human_EnterHandler: the frame's draw. A spectator following this human sees
through its eyes and not its body; the camera that shows the human in first
person draws its view (the hands) instead of the body; otherwise the body is
drawn, through the rectangles it is seen through while clipping is on, lit
to the ground's brightness with its flash light.
*/
void Human_EnterHandler(QTask* task, void* data) {
    Human* h = HumanQuery_From(task);
    if (HumanQuery_IsNetworkGame() && NetworkClient_LocalFollows(task)) {
        return;
    }
    if (HumanQuery_CameraShowsFirstPerson(task)) {
        HumanView* view = HumanQuery_ViewOf(h);
        if (view == nullptr || !view->isObjectEnabled || !view->isObjectRegistered) {
            return;
        }
        h->nLastDrawTick = int32_t(Screen_GetFrameCount());
        HumanQuery_LitDraw(h, h->pHumanView, HumanView_GetTypeID(), data);
        // The view's own draw handler runs after its base draw: it draws the arms.
        if (view->controller != nullptr) {
            Task_SendEvent(&view->controller->head.task, QTASK_EVENT_ENTER, data);
        }
        return;
    }
    int drawn = 0;
    if (HumanQuery_DrawsClipped(h, task)) {
        drawn = HumanQuery_DrawClipped(h, task, data);
    } else {
        drawn = humanquery_bodyDraw(task, data);
    }
    if (drawn <= 0) {
        return;
    }
    h->nLastDrawTick = int32_t(Screen_GetFrameCount());
}

// --- Sight lines and the closest vertex --------------------------------------------------------
/*
Human_LineOfSightHandler: with a filter event the human's answer to it
decides (the base answer asks it); without one, the body of a human seen in
first person never hides what its own eyes see.
*/
void Human_LineOfSightHandler(QTask* task, void* data) {
    SightQuery* q = static_cast<SightQuery*>(data);
    if (q == nullptr) {
        return;
    }
    Human* h = HumanQuery_From(task);
    if (q->tag == WORLDQUERY_NO_TAG || q->tag >= QTASK_MAX_EVENTS) {
        HumanView* view = HumanQuery_ViewOf(h);
        if (!h->isThirdPerson && h->eHumanCameraMode == HUMANCAMERA_MODE_FIRST_PERSON && view != nullptr &&
            view->isObjectEnabled && view->isObjectRegistered) {
            return;
        }
    }
    TaskType_CallBaseHandler(Human_GetTypeID(), QTASK_EVENT_LINEOFSIGHT, task, data);
}

// The closest vertex of a body the player looks out of is not offered.
void Human_GetClosestVertexHandler(QTask* task, void* data) {
    if (HumanQuery_CameraShowsFirstPerson(task)) {
        return;
    }
    if (GetClosestVertex_Event < QTASK_MAX_EVENTS) {
        TaskType_CallBaseHandler(Human_GetTypeID(), GetClosestVertex_Event, task, data);
    }
}

// --- Shots -----------------------------------------------------------------------------------------
namespace {

/*
HumanQuery_FlyBy: a shot passing the local player whizzes by; a second one
within 15 steps of the last plays only when a random fraction is at least 0.5.
*/
void HumanQuery_FlyBy(Human* h) {
    const int32_t now = Flow_GetStepCount();
    if (h->nNextGunShotMissTick >= 0 && now - h->nNextGunShotMissTick < HUMAN_FLYBY_STEPS &&
        HumanQuery_Fraction() < 0.5) {
        return;
    }
    RandomState* random = Game_GetLevelRandom();
    const uint32_t variant = random != nullptr ? Random_Next(random) % HUMAN_FLYBY_VARIANTS : 0;
    char name[16];
    std::snprintf(name, sizeof(name), "whizzby_%02i", int(variant));
    Human_PlaySoundAt(name, h, &HumanQuery_Position(h));
    h->nNextGunShotMissTick = now;
}

}  // namespace

/*
Human_WeaponCollisionEvaluateHandler: whether a shot may hit this human.
Never a listed task. In multiplayer a shot from a human always may, anything
else by the hit probability; in single player the player is hit by the
probability and a soldier is never hit by one of its own team. A shot past
the local player that is not its own whizzes by.
*/
void Human_WeaponCollisionEvaluateHandler(QTask* task, void* data) {
    WeaponCollisionRecord* q = static_cast<WeaponCollisionRecord*>(data);
    if (q == nullptr) {
        return;
    }
    Human* h = HumanQuery_From(task);
    if (q->excluded[0] == task || q->excluded[1] == task || q->excluded[2] == task) {
        q->answer = 0;
        return;
    }
    QTask* third = q->excluded[2];
    if (HumanQuery_IsNetworkGame()) {
        if (third == nullptr || Human_IsHuman(third)) {
            q->answer = 1;
        } else {
            q->answer = HumanQuery_Fraction() <= double(q->hitProbability) ? 1 : 0;
        }
    } else if (Human_IsPlayer(h)) {
        q->answer = HumanQuery_Fraction() <= double(q->hitProbability) ? 1 : 0;
    } else if (third != nullptr && Human_IsHuman(third) && HumanQuery_From(third)->Team == h->Team) {
        q->answer = 0;
        return;
    } else {
        q->answer = 1;
    }
    HumanPlayer* local = HumanPlayer_GetLocal();
    if (local != nullptr && &local->human == h) {
        HumanQuery_FlyBy(h);
    }
}

namespace {

// Where a human hears a shot pass: its head.
void HumanQuery_ListeningPoint(Human* h, Vec3d* out) {
    *out = HumanQuery_Position(h);
    if (HumanQuery_IsA(HumanQuery_Task(h), HumanPlayer_Type) && h->anim.nHeadBone >= 0 &&
        h->anim.nHeadBone < h->bone.boneCount) {
        BoneObj_GetBoneWorldPos(h->anim.nHeadBone, &h->bone, out);
    }
}

}  // namespace

/*
Human_EvaluateGunShotHandler: shots of others (not of the human's own team)
that pass within 2 m are told to the human's brain as near misses.
*/
void Human_EvaluateGunShotHandler(QTask* task, void* data) {
    const GunShotEvaluation* q = static_cast<const GunShotEvaluation*>(data);
    if (q == nullptr) {
        return;
    }
    Human* h = HumanQuery_From(task);
    QTask* shooter = QTaskRef_GetTask(q->shooter);
    int32_t shooterTeam = 0;
    if (q->shooter != nullptr) {
        if (shooter == task) {
            return;
        }
        shooterTeam = shooter != nullptr && Human_IsHuman(shooter) ? HumanQuery_From(shooter)->Team : 1;
        if (shooterTeam == h->Team) {
            return;
        }
    }
    Vec3d ear{};
    HumanQuery_ListeningPoint(h, &ear);
    GunShotNearMiss misses[HUMAN_NEAR_MISS_MAX];
    int count = GunShot_FindNearMisses(q->gunShot, &ear, HUMAN_NEAR_MISS_RADIUS, misses, HUMAN_NEAR_MISS_MAX);
    count = count < 0 ? 0 : (count > HUMAN_NEAR_MISS_MAX ? HUMAN_NEAR_MISS_MAX : count);
    if (h->pHumanAI == nullptr || HumanAISendEvent_Event >= QTASK_MAX_EVENTS) {
        return;
    }
    for (int i = 0; i < count; i++) {
        const Vec3d& p = misses[i].nearPoint;
        const double dx = ear.x - p.x, dy = ear.y - p.y, dz = ear.z - p.z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        AIEvent event{};
        event.type = AIEVENT_GUNSHOTMISS;
        event.team = shooter != nullptr ? shooterTeam : 0;
        event.flags = HUMAN_NEAR_MISS_AI_FLAGS;
        event.range = d + HUMAN_NEAR_MISS_EXTRA_RANGE;
        event.position = &p;
        // A shot through the ear itself has no direction.
        event.direction = d > 0.0 ? Vec3{float(dx / d), float(dy / d), float(dz / d)} : Vec3{0.0f, 0.0f, 0.0f};
        event.object = nullptr;  // the shot list is no task: a brain keeps a reference to the event's task
        event.source = shooter;
        Task_SendEvent(h->pHumanAI, HumanAISendEvent_Event, &event);
    }
}

/*
Human_GetParentParametersHandler: where the human's weapon fires from. A
network human fires from its curves' place raised by its pose; any other
from its eye.
*/
void Human_GetParentParametersHandler(QTask* task, void* data) {
    WeaponParentParameters* q = static_cast<WeaponParentParameters*>(data);
    if (q == nullptr) {
        return;
    }
    Human* h = HumanQuery_From(task);
    if (HumanQuery_IsA(task, HumanRemote_Type)) {
        Vec3d at = HumanQuery_Position(h);
        float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;
        Matrix_ToAngles(h->bone.model.orientation, &alpha, &beta, &gamma);
        Vec3 angles{alpha, beta, gamma};
        HumanRemote_EvaluatePose(task, NetManager_GetNetTime(), &at, &angles);
        const double raise = h->ePose == 0 ? HUMAN_REMOTE_FIRE_STANDING
                             : h->ePose == 1 ? HUMAN_REMOTE_FIRE_CROUCHING
                                             : 0.0;
        q->position[0] = at.x;
        q->position[1] = at.y;
        q->position[2] = at.z + raise;
        Matrix_FromAngles(&q->orientation, angles.x, angles.y, angles.z);
        return;
    }
    Vec3d at{};
    Human_GetFirePoint(h, &at, &q->orientation);
    q->position[0] = at.x;
    q->position[1] = at.y;
    q->position[2] = at.z;
}

void Human_GetFirePoint(const Human* human, Vec3d* position, Matrix33* orientation) {
    const HumanView* view = HumanQuery_ViewOf(human);
    if (view == nullptr) {
        *position = human->bone.model.base.obj.position;
        *orientation = human->bone.model.orientation;
        return;
    }
    const bool placed = view->tPos.x != 0.0 || view->tPos.y != 0.0 || view->tPos.z != 0.0;
    if (placed) {
        *position = view->tPos;
        *orientation = view->tOrientation;
        return;
    }
    *position = human->bone.model.base.obj.position;
    Human_GetEyePosition(human, position);
    Matrix_FromAngles(orientation, human->vAlpha + view->vViewAlpha, 0.0f, human->vGamma + view->vViewGamma);
}

namespace {

// The index-th weapon magic object among a controller's children (NULL when there are fewer).
QTask* HumanQuery_WeaponObject(QTask* controller, int32_t index) {
    if (controller == nullptr || index < 0) {
        return nullptr;
    }
    for (QTask* c = Task_GetFirstChild(controller); c != nullptr; c = Task_GetNextSibling(c)) {
        if (HumanQuery_IsA(c, WeaponMagicObj_Type) && index-- == 0) {
            return c;
        }
    }
    return nullptr;
}

}  // namespace

/*
Human_GetWeaponObjectHandler: the weapon magic object of the hands that hold
the weapon: the view's arms for the player in first person, else the body's
upper-body or main controller.
*/
void Human_GetWeaponObjectHandler(QTask* task, void* data) {
    HumanWeaponObjectQuery* q = static_cast<HumanWeaponObjectQuery*>(data);
    if (q == nullptr) {
        return;
    }
    Human* h = HumanQuery_From(task);
    HumanView* view = HumanQuery_ViewOf(h);
    QTask* controller = nullptr;
    if (HumanQuery_IsA(task, HumanPlayer_Type) && view != nullptr && !h->isThirdPerson && !view->isOverride &&
        h->eHumanCameraMode == HUMANCAMERA_MODE_FIRST_PERSON) {
        // The arms are placed where the body now is, but a query moves
        // nothing on: asking again (a muzzle flash, a casing, a tracer in
        // the same step) finds the same view and the same random numbers.
        HumanView_UpdatePlace(view, h);
        controller = view->controller != nullptr ? &view->controller->head.task : nullptr;
        q->firstPerson = 1;
    } else {
        AnimController* active = h->anim.pUpperAnimController != nullptr ? h->anim.pUpperAnimController
                                                                         : h->anim.pMainAnimController;
        controller = active != nullptr ? &active->head.task : nullptr;
        q->firstPerson = 0;
    }
    q->answer = HumanQuery_WeaponObject(controller, q->index);
}

// --- The camera ------------------------------------------------------------------------------
/*
HumanQuery_PlaceForFrame: a frame drawn between two steps sees another
player's human moved on along its position segment (HumanRemote), and the
local player where it is predicted to be by now (along the last step's
displacement): its body is put there for the placement of the eye and the
first-person model, and put back. The turn of the step is not applied
again (that would turn the player once more for every frame drawn), nor
the lying view's limit (it sets the pitch the next step aims from), nor
does anything that runs on the step's clock move on: however many frames
are drawn, the steps play the same.
*/
static void HumanQuery_PlaceForFrame(QTask* task, Human* h, HumanView* view) {
    if (!Flow_IsInterpolating()) {
        return;
    }
    if (HumanQuery_IsA(task, HumanRemote_Type)) {
        // Another player's human is not put back: it moves on along its
        // segment to where it is by now, as its next step would take it.
        HumanRemote_CollideWithTerrain(task);
        Human_UpdateAttachments(h);
        if (view != nullptr) HumanView_UpdatePlace(view, h);
        return;
    }
    if (view == nullptr || !HumanQuery_IsA(task, HumanPlayer_Type)) {
        return;
    }
    HumanPlayer* player = reinterpret_cast<HumanPlayer*>(task);
    Vec3d& position = h->bone.model.base.obj.position;
    const Vec3d stepPosition = position;
    position = HumanPlayer_PredictPosition(player);
    HumanView_UpdatePlace(view, h);
    position = stepPosition;
}

/*
Human_GetHumanCameraInfoHandler: the camera asks every frame where to be.
The answer is the view's eye, orientation and fields of view with the body's
orientation and camera mode; the orbit modes look at the body's centre, third
person asks for the chase camera, a scripted override for its own place.
The third-person key is read once a step by the player's update, never here.
*/
void Human_GetHumanCameraInfoHandler(QTask* task, void* data) {
    HumanCameraInfo* info = static_cast<HumanCameraInfo*>(data);
    if (info == nullptr) {
        return;
    }
    Human* h = HumanQuery_From(task);
    HumanView* view = HumanQuery_ViewOf(h);
    HumanQuery_PlaceForFrame(task, h, view);
    info->bodyOrientation = h->bone.model.orientation;
    info->mode = h->eHumanCameraMode;
    if (view != nullptr) {
        info->position = view->tPos;
        info->orientation = view->tOrientation;
        info->vFOV = view->vFOV;
        info->vObjectFOV = view->vObjectFOV;
    } else {
        // A human without a view answers from its body.
        info->position = HumanQuery_Position(h);
        info->orientation = h->bone.model.orientation;
    }
    if (info->mode == HUMANCAMERA_MODE_ORBIT || info->mode == HUMANCAMERA_MODE_ORBIT_MOUSE) {
        BoneObj_GetCentreWorld(&h->bone, &info->position);
    }
    if (h->isThirdPerson) {
        info->mode = HUMANCAMERA_MODE_CHASE;
    } else if (view != nullptr && view->isOverride) {
        info->position = view->tOverridePos;
        info->orientation = view->overrideOrientation;
        info->mode = HUMANCAMERA_MODE_SCRIPTED;
    }
}

// Channel 22 newly pressed toggles third person.
void Human_UpdateThirdPersonToggle(Human* human) {
    if (human->avChannel[HUMAN_CHANNEL_THIRD_PERSON] != 0.0f &&
        human->avLastChannel[HUMAN_CHANNEL_THIRD_PERSON] == 0.0f) {
        human->isThirdPerson = human->isThirdPerson ? 0 : 1;
    }
}

// --- The AI ------------------------------------------------------------------------------------
// An AI event goes on to the human's children (its brain among them), unless
// it is the human's own event about itself.
void Human_HumanAISendEventHandler(QTask* task, void* data) {
    const AIEvent* event = static_cast<const AIEvent*>(data);
    if (event != nullptr && event->source == task && event->object == task) {
        return;
    }
    if (HumanAISendEvent_Event < QTASK_MAX_EVENTS) {
        Task_SendEventToChildren(task, HumanAISendEvent_Event, data);
    }
}

// The detection class, eye, body and feet points, team and state.
void Human_GetDetectionInfoHandler(QTask* task, void* data) {
    AIDetectionInfo* info = static_cast<AIDetectionInfo*>(data);
    if (info == nullptr) {
        return;
    }
    Human* h = HumanQuery_From(task);
    const Vec3d& at = HumanQuery_Position(h);
    info->classBit = Human_GetDetectionBit();
    info->eye = at;
    Human_GetEyePosition(h, &info->eye);
    info->feet = Vec3d{at.x, at.y, at.z + HUMAN_FEET_RAISE};
    info->body = Vec3d{(info->eye.x + info->feet.x) * 0.5, (info->eye.y + info->feet.y) * 0.5,
                       (info->eye.z + info->feet.z) * 0.5};
    info->team = h->Team;
    info->alive = h->isDead ? 0 : 1;
    info->inWorld = h->isInWorld;
}

/*
Human_CheckFirePathHandler: a friend of the asker (not the asker) is
measured against the fire line; the one nearest to it is recorded with its
offsets along the asker's frame.
*/
void Human_CheckFirePathHandler(QTask* task, void* data) {
    AIFirePathQuery* q = static_cast<AIFirePathQuery*>(data);
    if (q == nullptr || q->frame == nullptr || task == q->asker) {
        return;
    }
    Human* h = HumanQuery_From(task);
    const Human* asker = q->asker != nullptr && Human_IsHuman(q->asker) ? HumanQuery_From(q->asker) : nullptr;
    if (asker == nullptr || asker->Team != h->Team) {
        return;
    }
    const Vec3d& at = HumanQuery_Position(h);
    const double dx = at.x - q->origin.x, dy = at.y - q->origin.y, dz = at.z - q->origin.z;
    const Vec3 side = HumanQuery_Axis(*q->frame, 0);
    const Vec3 forward = HumanQuery_Axis(*q->frame, 1);
    const Vec3 up = HumanQuery_Axis(*q->frame, 2);
    const double t = dx * up.x + dy * up.y + dz * up.z;
    const double a = dx * side.x + dy * side.y + dz * side.z;
    const double f = dx * forward.x + dy * forward.y + dz * forward.z;
    const double distance = std::sqrt(t * t + a * a);
    if (q->bestDistance < 0.0 || distance < q->bestDistance) {
        q->bestDistance = distance;
        q->side = a;
        q->forward = f;
        q->up = t;
    }
}

// --- The map computer ------------------------------------------------------------------------
/*
Human_DrawComputerObjectHandler: a living human's marker 1 m above its
centre, friends (teams 0 and 2) in colour 3, others in 4; its view cone when
the map viewer sees it.
*/
void Human_DrawComputerObjectHandler(QTask* task, void* data) {
    ComputerObjectDrawInfo* marker = static_cast<ComputerObjectDrawInfo*>(data);
    Human* h = HumanQuery_From(task);
    if (marker == nullptr || h->isDead) {
        return;
    }
    Vec3d centre{};
    BoneObj_GetCentreWorld(&h->bone, &centre);
    marker->objectPosition = Vec3d{centre.x, centre.y, centre.z + HUMAN_MARKER_RAISE};
    marker->objectOrientation = h->bone.model.orientation;
    marker->objectSize = HUMAN_MARKER_SIZE;
    marker->shape = HUMAN_MARKER_STYLE;
    marker->colour = (h->Team == 0 || h->Team == 2) ? HUMAN_MARKER_COLOUR_FRIEND : HUMAN_MARKER_COLOUR_OTHER;
    if (!h->isInWorld) {
        return;
    }
    // The marker's point in the viewer's camera space, as the renderer's view test takes it:
    // across, down and depth along the camera orientation's three columns.
    const Vec3d& p = marker->objectPosition;
    const Vec3d& v = marker->cameraPosition;
    const Vec3 d{float(p.x - v.x), float(p.y - v.y), float(p.z - v.z)};
    const Matrix33& m = marker->cameraOrientation;
    const float local[3] = {d.x * m.m[0] + d.y * m.m[3] + d.z * m.m[6], d.x * m.m[1] + d.y * m.m[4] + d.z * m.m[7],
                            d.x * m.m[2] + d.y * m.m[5] + d.z * m.m[8]};
    if (MeshRender_ExcludeObject(local, HUMAN_MARKER_SIZE, nullptr) != 0) {
        return;
    }
    CubeWorld* world = h->bone.model.world != nullptr ? h->bone.model.world : Game_GetCurrentWorld();
    if (world == nullptr) {
        return;
    }
    SightResult sight{};
    if (World_LineOfSight(world, &marker->objectPosition, &marker->cameraPosition, WORLDQUERY_NO_TAG, nullptr,
                          WORLDQUERY_MASK_OBJECTS, 0, &sight)) {
        ComputerObject_DrawShape(marker);
    }
}

// --- Activation ------------------------------------------------------------------------------
void Human_SetActivatedObject(Human* human, QTask* object) {
    HumanQuery_ReleaseRef(&human->activatedObject);
    if (object != nullptr) {
        human->activatedObject = Task_NewRef(object);
    }
}
QTask* Human_GetActivatedObject(const Human* human) { return QTaskRef_GetTask(human->activatedObject); }

void Human_SetActivationTarget(Human* human, QTask* object) {
    HumanQuery_ReleaseRef(&human->activationTarget);
    if (object != nullptr) {
        human->activationTarget = Task_NewRef(object);
    }
}
QTask* Human_GetActivationTarget(const Human* human) { return QTaskRef_GetTask(human->activationTarget); }

/*
Human_UpdateActivation: the target lives one step. A human on the ground
that may activate asks the objects around it (the player's own human in a
cone of 45 degrees either side of its eye, others all round); the object
that answers is the new target. The object in use is driven with the
human's channels.
*/
void Human_UpdateActivation(Human* human) {
    HumanQuery_ReleaseRef(&human->activationTarget);
    QTask* task = HumanQuery_Task(human);
    CubeWorld* world = human->bone.model.world != nullptr ? human->bone.model.world : Game_GetCurrentWorld();
    if ((human->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND) != 0 && !human->isLockActivate && world != nullptr &&
        EvaluateActivate_Event < QTASK_MAX_EVENTS) {
        HumanActivateQuery q{};
        q.human = task;
        const HumanView* view = HumanQuery_ViewOf(human);
        q.eyePosition = view != nullptr ? view->tPos : HumanQuery_Position(human);
        q.eyeOrientation = view != nullptr ? view->tOrientation : human->bone.model.orientation;
        q.bodyOrientation = human->bone.model.orientation;
        const float cone = Human_IsPlayer(human) ? HUMAN_ACTIVATE_CONE_PLAYER : HUMAN_ACTIVATE_CONE_OTHER;
        q.coneHorizontal = cone;
        q.coneVertical = cone;
        q.range = HUMAN_ACTIVATE_RANGE;
        CubeWorld_QuerySphere(world, &HumanQuery_Position(human), EvaluateActivate_Event, &q,
                              double(human->bone.boundingRadius), 0xFFFFFFFFu);
        if (q.answer != nullptr) {
            human->activationTarget = Task_NewRef(q.answer);
        }
    }
    if (QTask* used = QTaskRef_GetTask(human->activatedObject)) {
        if (Activate_Event < QTASK_MAX_EVENTS) {
            HumanActivateUse use{task, HumanQuery_Position(human), human->avChannel, human->avLastChannel,
                                 human->nActivateTime};
            Task_SendEvent(used, Activate_Event, &use);
        }
        human->nActivateTime++;
    }
}

// --- Other questions ----------------------------------------------------------------------------
QTask* Human_GetSector(Human* human) {
    CubeWorld* world = human->bone.model.world != nullptr ? human->bone.model.world : Game_GetCurrentWorld();
    if (world == nullptr || GetSector_Event >= QTASK_MAX_EVENTS) {
        return nullptr;
    }
    CameraSectorRecord record{};
    record.cameraPosition = &HumanQuery_Position(human);
    CubeWorld_EventAtPoint(world, GetSector_Event, &record, &HumanQuery_Position(human), 0xFFFFFFFFu);
    return record.sector;
}

bool Human_IsPlayer(const Human* human) {
    const HumanPlayer* player = HumanPlayer_GetLocal();
    return player != nullptr && &player->human == human;
}

bool Human_HoldsZoomWeapon(Human* human) {
    WeaponHandler* handler = human->pWeaponHandler;
    if (handler == nullptr || handler->zoomState == 0) {
        return false;
    }
    const WeaponType* held = WeaponHandler_GetActiveWeaponType(handler);
    return held != nullptr && Zoom_Type != QTASK_TYPE_UNDEFINED && held->slots[1].chosenType == int32_t(Zoom_Type);
}

// --- Area criteria ---------------------------------------------------------------------------
namespace {

/*
HumanQuery_CountIn: a network client leaves the count to the server; the
server tells the clients when the count changed, naming the client of the
last human counted.
*/
int HumanQuery_CountIn(QTask* area, AreaActivateCount* record, bool (*counts)(Human*, const AreaActivateCount*)) {
    const bool network = HumanQuery_IsNetworkGame();
    const bool server = network && NetManager_IsServer();
    if (network && !server) {
        record->serverDecides = 1;
        return 0;
    }
    QTaskList* list = Human_GetList();
    for (int32_t i = 0; list != nullptr && i < list->count; i++) {
        Human* h = HumanQuery_From(list->items[i]);
        if (counts(h, record) && AreaActivate_Contains(record, &HumanQuery_Position(h))) {
            record->count++;
            if (server) {
                record->clientId = NetManager_GetClientIdByHuman(list->items[i]);
            }
        }
    }
    if (server && record->count != record->previousCount) {
        Server_BroadcastActivate(area, record->count, record->clientId);
    }
    return record->count;
}

bool HumanQuery_CountsAny(Human* h, const AreaActivateCount*) { return h->isInWorld != 0; }

bool HumanQuery_CountsTeam(Human* h, const AreaActivateCount* record) {
    if (h->isDead && h->pHumanAI != nullptr) {
        return false;
    }
    const uint32_t bit = Human_GetTeamCriteriaBit(h->Team);
    return bit != 0 && (record->criteriaMask & bit) != 0;
}

}  // namespace

int Human_CriteriaAny(QTask* area, void* data) {
    AreaActivateCount* record = static_cast<AreaActivateCount*>(data);
    return record != nullptr ? HumanQuery_CountIn(area, record, HumanQuery_CountsAny) : 0;
}

int Human_CriteriaTeam(QTask* area, void* data) {
    AreaActivateCount* record = static_cast<AreaActivateCount*>(data);
    return record != nullptr ? HumanQuery_CountIn(area, record, HumanQuery_CountsTeam) : 0;
}

uint32_t Human_GetTeamCriteriaBit(int32_t team) { return team >= 0 && team < 8 ? humanquery_teamBits[team] : 0; }

void Human_RegisterCriteria() {
    humanquery_anyBit = AreaActivate_RegisterCriteria("CRITERIA_HUMAN", Human_CriteriaAny);
    for (int team = 0; team < 8; team++) {
        char name[24];
        std::snprintf(name, sizeof(name), "CRITERIA_HUMAN%d", team);
        humanquery_teamBits[team] = AreaActivate_RegisterCriteria(name, Human_CriteriaTeam);
    }
}

void Human_RemoveCriteria() {
    AreaActivate_RemoveCriteria("CRITERIA_HUMAN");
    for (int team = 0; team < 8; team++) {
        char name[24];
        std::snprintf(name, sizeof(name), "CRITERIA_HUMAN%d", team);
        AreaActivate_RemoveCriteria(name);
        humanquery_teamBits[team] = 0;
    }
    humanquery_anyBit = 0;
}

// --- Registration ----------------------------------------------------------------------------
namespace {
void HumanQuery_SetHandler(uint16_t type, uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, event, handler);
    }
}
}  // namespace

void Human_SetQueryHandlers(uint16_t type) {
    HumanQuery_SetHandler(type, QTASK_EVENT_ENTER, Human_EnterHandler);
    HumanQuery_SetHandler(type, QTASK_EVENT_LINEOFSIGHT, Human_LineOfSightHandler);
    HumanQuery_SetHandler(type, GetClosestVertex_Event, Human_GetClosestVertexHandler);
    HumanQuery_SetHandler(type, GetWeaponObject_Event, Human_GetWeaponObjectHandler);
    HumanQuery_SetHandler(type, WeaponGetParentParameters_Event, Human_GetParentParametersHandler);
    HumanQuery_SetHandler(type, ObjMsg_GetWeaponCollisionEvaluateEvent(), Human_WeaponCollisionEvaluateHandler);
    HumanQuery_SetHandler(type, HumanCamera_GetInfoEvent(), Human_GetHumanCameraInfoHandler);
    HumanQuery_SetHandler(type, HumanAISendEvent_Event, Human_HumanAISendEventHandler);
    HumanQuery_SetHandler(type, AIDetection_GetDetectionInfo_Event, Human_GetDetectionInfoHandler);
    HumanQuery_SetHandler(type, HumanAICheckFirePath_Event, Human_CheckFirePathHandler);
    HumanQuery_SetHandler(type, DrawComputerObject_Event, Human_DrawComputerObjectHandler);
    HumanQuery_SetHandler(type, Human_GetEvaluateGunShotEvent(), Human_EvaluateGunShotHandler);
    HumanQuery_SetHandler(type, GetShadowInfo_Event, Human_GetShadowInfoHandler);
}
