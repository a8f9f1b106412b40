// Human camera: the list of humans a camera may follow, the camera task that
// asks its human where to be every step and every interpolated frame, its
// seven placements (first person, chase, orbit, scripted, the human's view,
// orbit with the mouse, orbit that follows the heading), the push-out from
// walls, the free-direction search and the offer of the view.
#include "humans/humancamera.h"

#include <cmath>
#include <initializer_list>

#include "app/flow.h"
#include "core/input.h"
#include "core/flowclock.h"
#include "core/pc_error.h"
#include "core/timer.h"
#include "environment/terrain.h"
#include "game/levelflow.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "render/screen.h"
#include "world/qobj.h"
#include "world/worldquery.h"

uint16_t HumanCamera_Type = QTASK_TYPE_UNDEFINED;

namespace {

// --- Module state ---------------------------------------------------------------------------
struct HumanCameraSlot {
    QTaskRef* ref;
    uint8_t used;
};
HumanCameraSlot humancamera_slots[HUMANCAMERA_MAX_HUMANS];
uint16_t humancamera_infoEvent = QTASK_EVENT_UNDEFINED;
// The first-person model's field of view of the last answer, for the renderer.
float humancamera_objectFieldOfView = 0.0f;

// Pitches of the free-direction search, tried in this order (multiples of 0.194168).
constexpr float humancamera_searchPitches[HUMANCAMERA_SEARCH_PITCHES] = {
    0.582504f, 0.194168f, 0.0f, 0.970839f, 1.359175f, -0.388336f, -0.776672f, -1.165007f};

// Push-out directions: the vertices of an icosahedron.
constexpr float HC_A = 0.5257f;
constexpr float HC_B = 0.8507f;
constexpr Vec3 humancamera_pushDirections[HUMANCAMERA_PUSH_DIRECTIONS] = {
    {0.0f, HC_A, HC_B},  {0.0f, HC_A, -HC_B},  {0.0f, -HC_A, HC_B},  {0.0f, -HC_A, -HC_B},
    {HC_B, 0.0f, HC_A},  {HC_B, 0.0f, -HC_A},  {-HC_B, 0.0f, HC_A},  {-HC_B, 0.0f, -HC_A},
    {HC_A, HC_B, 0.0f},  {HC_A, -HC_B, 0.0f},  {-HC_A, HC_B, 0.0f},  {-HC_A, -HC_B, 0.0f},
};

const char* const HUMANCAMERA_LIST_ERROR = "ERROR IN HUMANCAMERA HUMANLIST";

HumanCamera* HumanCamera_From(QTask* task) { return reinterpret_cast<HumanCamera*>(task); }
QTask* HumanCamera_HumanTask(Human* human) { return &human->bone.model.base.obj.task; }

float HumanCamera_Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// An angle brought into -pi .. pi.
float HumanCamera_Wrap(float a) {
    const float pi = float(MATH_PI);
    while (a > pi) a -= 2.0f * pi;
    while (a < -pi) a += 2.0f * pi;
    return a;
}

// The vector v of the body's frame in world axes.
Vec3d HumanCamera_ToWorld(const Matrix33& m, double x, double y, double z) {
    return {m.m[0] * x + m.m[1] * y + m.m[2] * z, m.m[3] * x + m.m[4] * y + m.m[5] * z,
            m.m[6] * x + m.m[7] * y + m.m[8] * z};
}

// The world vector v in the body's frame (the transpose: the frame is a rotation).
Vec3d HumanCamera_ToBody(const Matrix33& m, const Vec3d& v) {
    return {m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
            m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
}

// The unit direction of a pitch and heading in the body's frame, in world axes.
Vec3d HumanCamera_Direction(const Matrix33& frame, float pitch, float heading) {
    const double cp = std::cos(double(pitch));
    return HumanCamera_ToWorld(frame, cp * std::cos(double(heading)), cp * std::sin(double(heading)),
                               std::sin(double(pitch)));
}

/*
HumanCamera_TurnEye: an eye frame (right, forward, up) turned by -90 degrees
about its first axis into the renderer's camera frame (right, down,
forward): the second column becomes minus the third, the third the second.
*/
void HumanCamera_TurnEye(const Matrix33& eye, Matrix33* out) {
    Matrix33 m = eye;
    for (int r = 0; r < 3; r++) {
        out->m[r * 3 + 0] = m.m[r * 3 + 0];
        out->m[r * 3 + 1] = -m.m[r * 3 + 2];
        out->m[r * 3 + 2] = m.m[r * 3 + 1];
    }
    out->counter = Math_NextCounter(m.counter, 0);
}

// Releases both references to the followed human.
void HumanCamera_ReleaseTarget(HumanCamera* camera) {
    for (QTaskRef** ref : {&camera->human, &camera->humanSecond}) {
        if (*ref != nullptr) {
            Task_ReleaseRef(*ref);
            *ref = nullptr;
        }
    }
}

// Follows the human of a slot in use: both references and both indices.
// A slot whose human is gone is the list's fatal error.
void HumanCamera_FollowSlot(HumanCamera* camera, int index) {
    QTask* task = QTaskRef_GetTask(humancamera_slots[index].ref);
    if (task == nullptr) {
        PC_FatalError("%s", HUMANCAMERA_LIST_ERROR);
        return;
    }
    camera->human = Task_NewRef(task);
    camera->humanSecond = Task_NewRef(task);
    camera->slot = camera->slotSecond = index;
}

// FollowNext and FollowPrevious: the first slot in use `step` by `step` from the current one.
void HumanCamera_FollowStep(HumanCamera* camera, int step) {
    HumanCamera_ReleaseTarget(camera);
    for (int k = 1; k <= HUMANCAMERA_MAX_HUMANS; k++) {
        const int index = ((camera->slot + step * k) % HUMANCAMERA_MAX_HUMANS + HUMANCAMERA_MAX_HUMANS) %
                          HUMANCAMERA_MAX_HUMANS;
        if (humancamera_slots[index].used) {
            HumanCamera_FollowSlot(camera, index);
            return;
        }
    }
}

// The cube world of the followed human (NULL: none to trace in).
CubeWorld* HumanCamera_World(HumanCamera* camera) {
    Human* human = HumanCamera_GetTarget(camera);
    return human != nullptr ? human->bone.model.world : nullptr;
}

/*
HumanCamera_SetFirstPerson: the camera and the chase target take the
answer's eye; the camera looks the way the eye looks, with its field of view.
*/
void HumanCamera_SetFirstPerson(HumanCamera* camera) {
    camera->position = camera->info.position;
    camera->chaseTarget = camera->info.position;
    HumanCamera_TurnEye(camera->info.orientation, &camera->orientation);
    camera->fieldOfView = camera->info.vFOV;
}

// Chase limits: the distance within 0.25 m .. 100 m, the pitch within 89 degrees.
void HumanCamera_ClampOrbit(HumanCamera* camera) {
    camera->orbitDistance =
        HumanCamera_Clamp(camera->orbitDistance, HUMANCAMERA_CHASE_DISTANCE, HUMANCAMERA_CHASE_MAX_DISTANCE);
    camera->orbitPitch = HumanCamera_Clamp(camera->orbitPitch, -HUMANCAMERA_MAX_PITCH, HUMANCAMERA_MAX_PITCH);
}

/*
HumanCamera_PlaceChase: behind the body along the chase angles, looking at a
target whose height is smoothed so that steps and jumps do not jolt the view.
*/
void HumanCamera_PlaceChase(HumanCamera* camera) {
    const double d = camera->orbitDistance;
    if (d == 0.0) {
        HumanCamera_SetFirstPerson(camera);
        return;
    }
    Matrix33 angles;
    Matrix_FromAngles(&angles, camera->orbitPitch, 0.0f, camera->orbitHeading);
    // The forward axis of the angles (their second column), in the body's frame.
    const Vec3d offset = HumanCamera_ToWorld(camera->info.bodyOrientation, -d * angles.m[1], -d * angles.m[4],
                                             -d * angles.m[7]);
    camera->chaseTarget.x = camera->info.position.x;
    camera->chaseTarget.y = camera->info.position.y;
    camera->chaseTarget.z = HUMANCAMERA_CHASE_SMOOTHING * camera->info.position.z +
                            (1.0 - HUMANCAMERA_CHASE_SMOOTHING) * camera->chaseTarget.z;
    camera->position = {camera->chaseTarget.x + offset.x, camera->chaseTarget.y + offset.y,
                        camera->chaseTarget.z + offset.z};
    const Vec3d target = camera->chaseTarget;
    const Vec3d from = camera->position;
    HumanCamera_LookAt(camera, &target, &from);
    camera->fieldOfView = std::tan(HUMANCAMERA_FOV_ANGLE);
}

// The orbit position of the current pitch, heading and distance around the answer's position.
void HumanCamera_PlaceOrbit(HumanCamera* camera) {
    const Vec3d dir = HumanCamera_Direction(camera->info.bodyOrientation, camera->orbitPitch, camera->orbitHeading);
    const double d = camera->orbitDistance;
    camera->position = {camera->info.position.x + d * dir.x, camera->info.position.y + d * dir.y,
                        camera->info.position.z + d * dir.z};
}

/*
HumanCamera_PushOut: twelve traces of 0.5 m around the camera; each that hits
pushes by what is left of its reach along the hit surface's normal, turned
to face back along the trace; the camera moves by the average push. Returns
1 when anything other than the followed human was met.
*/
int HumanCamera_PushOut(HumanCamera* camera) {
    CubeWorld* world = HumanCamera_World(camera);
    if (world == nullptr) {
        return 0;
    }
    Vec3d starts[HUMANCAMERA_PUSH_DIRECTIONS];
    Vec3d ends[HUMANCAMERA_PUSH_DIRECTIONS];
    TraceResult results[HUMANCAMERA_PUSH_DIRECTIONS] = {};
    for (int i = 0; i < HUMANCAMERA_PUSH_DIRECTIONS; i++) {
        const Vec3& d = humancamera_pushDirections[i];
        starts[i] = camera->position;
        ends[i] = {camera->position.x + HUMANCAMERA_PUSH_REACH * d.x, camera->position.y + HUMANCAMERA_PUSH_REACH * d.y,
                   camera->position.z + HUMANCAMERA_PUSH_REACH * d.z};
    }
    Human* followed = HumanCamera_GetTarget(camera);
    QTask* followedTask = followed != nullptr ? HumanCamera_HumanTask(followed) : nullptr;
    // The camera orbits inside the followed body's reach: its own triangles never push it.
    Human_TraceLinesLeavingOut(world, starts, ends, results, HUMANCAMERA_PUSH_DIRECTIONS, followedTask);
    Vec3d sum{0.0, 0.0, 0.0};
    int hits = 0;
    int metOther = 0;
    for (int i = 0; i < HUMANCAMERA_PUSH_DIRECTIONS; i++) {
        const TraceResult& r = results[i];
        if (!r.hit) {
            continue;
        }
        const Vec3& d = humancamera_pushDirections[i];
        Vec3 n = r.normal;
        const float along = n.x * d.x + n.y * d.y + n.z * d.z;
        if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
            n = {-d.x, -d.y, -d.z};  // a hit without a normal pushes straight back
        } else if (along > 0.0f) {
            n = {-n.x, -n.y, -n.z};  // a back face: push away from it all the same
        }
        double left = HUMANCAMERA_PUSH_REACH - r.distance;
        if (!(left > 0.0)) left = 0.0;
        sum = {sum.x + left * n.x, sum.y + left * n.y, sum.z + left * n.z};
        hits++;
        if (r.object != followedTask) {
            metOther = 1;
        }
    }
    if (hits > 0) {
        camera->position = {camera->position.x + sum.x / hits, camera->position.y + sum.y / hits,
                            camera->position.z + sum.z / hits};
    }
    return metOther;
}

// Pitch, heading and distance again from where the camera is now (the distance at most the maximum).
void HumanCamera_OrbitFromPosition(HumanCamera* camera) {
    const Vec3d world{camera->position.x - camera->info.position.x, camera->position.y - camera->info.position.y,
                      camera->position.z - camera->info.position.z};
    const Vec3d local = HumanCamera_ToBody(camera->info.bodyOrientation, world);
    const double length = std::sqrt(local.x * local.x + local.y * local.y + local.z * local.z);
    if (!(length > 0.0)) {
        camera->orbitDistance = 0.0f;
        return;
    }
    camera->orbitDistance = float(length) < camera->orbitMaxDistance ? float(length) : camera->orbitMaxDistance;
    double s = local.z / length;
    s = s > 1.0 ? 1.0 : (s < -1.0 ? -1.0 : s);
    camera->orbitPitch = float(std::asin(s));
    if (local.x != 0.0 || local.y != 0.0) {
        camera->orbitHeading = float(std::atan2(local.y, local.x));
    }
}

// Mode 5's orbit: as mode 3's, marked as in its first step.
void HumanCamera_ResetOrbitLocked(HumanCamera* camera) {
    HumanCamera_ResetOrbit(camera);
    camera->flags |= HUMANCAMERA_FLAG_FIRST_ORBIT_STEP;
}

// The mouse's movement since the last read, scaled to radians: pitch, then heading.
void HumanCamera_MouseTurn(float* pitch, float* heading) {
    const MouseState* mouse = Mouse_Get();
    *pitch = mouse != nullptr ? mouse->y * HUMANCAMERA_MOUSE_SCALE : 0.0f;
    *heading = mouse != nullptr ? mouse->x * HUMANCAMERA_MOUSE_SCALE : 0.0f;
}

// The value of the heading spline at a time: before, inside or after its span.
float HumanCamera_SplineHeading(const Spline* spline, uint32_t time) {
    Vec3d value{0.0, 0.0, 0.0};
    Vec3d derivative{0.0, 0.0, 0.0};
    const int32_t since = Timer_Diff(time, spline->startTime);
    if (since < 0) {
        Spline_EvalBeforeStart(spline, time, &value, &derivative);
    } else if (since > spline->duration) {
        Spline_EvalAfterEnd(spline, time, &value, &derivative);
    } else {
        Spline_Eval(spline, time, &value, &derivative);
    }
    return float(value.x);
}

// The heading's rate of turn (radians a millisecond) at a time within the
// span, read from the coefficients: the spline module reads speeds below one
// unit a millisecond as zero, and every turn rate is far below that.
double HumanCamera_SplineSpeed(const Spline* spline, uint32_t time) {
    double u = double(Timer_Diff(time, spline->startTime));
    u = u < 0.0 ? 0.0 : (u > double(spline->duration) ? double(spline->duration) : u);
    const SplineAxis& x = spline->x;
    return x.c1 + 2.0 * x.c2 * u + 3.0 * x.c3 * u * u;
}

/*
HumanCamera_FollowHeading: the orbit's frame turns after the body's heading
along a 500 ms spline, started again when it ran out or strayed more than
9 degrees from the heading wanted; the spline's speed carries over, so the
camera swings smoothly.
*/
void HumanCamera_FollowHeading(HumanCamera* camera) {
    float a = 0.0f, b = 0.0f, g = 0.0f;
    Matrix_ToAngles(camera->info.bodyOrientation, &a, &b, &g);
    const float wanted = HumanCamera_Wrap(g - float(MATH_PI));
    const uint32_t now = Flow_GetTime();
    Spline* spline = &camera->headingSpline;
    const bool running = spline->duration != 0;
    float current = running ? HumanCamera_SplineHeading(spline, now) : camera->heading;
    if (!running || Timer_Diff(now, spline->startTime) > HUMANCAMERA_SPLINE_MS ||
        std::fabs(HumanCamera_Wrap(current - wanted)) > HUMANCAMERA_SPLINE_TOLERANCE) {
        const double speed = running ? HumanCamera_SplineSpeed(spline, now) : 0.0;
        const float from = HumanCamera_Wrap(current);
        const float to = from + HumanCamera_Wrap(wanted - from);
        const Vec3d p0{from, 0.0, 0.0}, t0{speed, 0.0, 0.0};
        const Vec3d p1{to, 0.0, 0.0}, t1{0.0, 0.0, 0.0};
        Spline_Initialize(spline, HUMANCAMERA_SPLINE_MS, &p0, &t0, &p1, &t1, now);
        current = HumanCamera_SplineHeading(spline, now);
    }
    camera->heading = current;
    Matrix_FromAngles(&camera->info.bodyOrientation, a, b, camera->heading + float(MATH_PI));
}

/*
HumanCamera_OfferView: the view of this frame to the camera's view record,
with the level's time of day when the offer is taken.
*/
void HumanCamera_OfferView(HumanCamera* camera) {
    if (camera->viewport == nullptr) {
        return;
    }
    FirstPerson_SubmitView(int32_t(Screen_GetFrameCount()), camera->viewport, &camera->task, &camera->position,
                           &camera->orientation, camera->fieldOfView, HUMANCAMERA_VIEW_ASPECT,
                           HUMANCAMERA_VIEW_PRIORITY, &camera->task, camera->firstPerson);
    if (camera->viewport->owner == &camera->task) {
        camera->viewport->timeOfDay = LevelFlow_GetTimeOfDay();
    }
}

}  // namespace

// --- Registration ---------------------------------------------------------------------------------

/*
HumanCamera_Register: the type with its handlers (the draw event places the
camera again for every interpolated frame), the question every human
answers, and an empty list.
*/
void HumanCamera_Register() {
    HumanCamera_Type = TaskType_Create(0, int32_t(sizeof(HumanCamera)), "HumanCamera", QTask_GetTypeID());
    humancamera_infoEvent = TaskEvent_Create(QTask_GetTypeID(), "GetHumanCameraInfo");
    TaskType_SetHandler(HumanCamera_Type, QTASK_EVENT_CREATE, HumanCamera_CreateHandler);
    TaskType_SetHandlerNoArg(HumanCamera_Type, QTASK_EVENT_RUN, HumanCamera_RunHandler);
    TaskType_SetHandlerNoArg(HumanCamera_Type, QTASK_EVENT_DELETE, HumanCamera_DeleteHandler);
    if (Flow_GetDrawInterpolateEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandlerNoArg(HumanCamera_Type, Flow_GetDrawInterpolateEvent(), HumanCamera_DrawHandler);
    }
    // Fresh slots: references of an earlier start-up belong to a pool that is gone.
    for (HumanCameraSlot& slot : humancamera_slots) {
        slot = HumanCameraSlot{};
    }
}

/*
HumanCamera_Unregister: every human must have left the list by now (a human
still listed was never deleted, or deleted past its handler); the event and
the type go.
*/
void HumanCamera_Unregister() {
    for (const HumanCameraSlot& slot : humancamera_slots) {
        if (slot.used) {
            PC_FatalError("HumanCamera humanlist not empty");
            return;
        }
    }
    if (humancamera_infoEvent != QTASK_EVENT_UNDEFINED) {
        TaskEvent_DeleteAndClear(&humancamera_infoEvent);
    }
    TaskType_DeleteAndClear(&HumanCamera_Type);
}

uint16_t HumanCamera_GetTypeID() { return HumanCamera_Type; }
float HumanCamera_GetObjectFieldOfView() { return humancamera_objectFieldOfView; }
uint16_t HumanCamera_GetInfoEvent() { return humancamera_infoEvent; }

// --- The human list -------------------------------------------------------------------------------

// The first free slot takes the human; with all 128 taken it goes unlisted.
void HumanCamera_AddHuman(Human* human) {
    for (HumanCameraSlot& slot : humancamera_slots) {
        if (!slot.used) {
            slot.ref = Task_NewRef(HumanCamera_HumanTask(human));
            slot.used = 1;
            return;
        }
    }
}

// The human's slot is given back; a slot whose human is gone is the list's fatal error.
void HumanCamera_RemoveHuman(Human* human) {
    QTask* task = HumanCamera_HumanTask(human);
    for (HumanCameraSlot& slot : humancamera_slots) {
        if (!slot.used) {
            continue;
        }
        QTask* listed = QTaskRef_GetTask(slot.ref);
        if (listed == nullptr) {
            PC_FatalError("%s", HUMANCAMERA_LIST_ERROR);
            return;
        }
        if (listed == task) {
            Task_ReleaseRef(slot.ref);
            slot = HumanCameraSlot{};
        }
    }
}

void HumanCamera_ClearList() {
    for (HumanCameraSlot& slot : humancamera_slots) {
        if (slot.used && slot.ref != nullptr) {
            Task_ReleaseRef(slot.ref);
        }
        slot = HumanCameraSlot{};
    }
}

Human* HumanCamera_GetListedHuman(int index) {
    if (index < 0 || index >= HUMANCAMERA_MAX_HUMANS || !humancamera_slots[index].used) {
        return nullptr;
    }
    return reinterpret_cast<Human*>(QTaskRef_GetTask(humancamera_slots[index].ref));
}

// --- Following ------------------------------------------------------------------------------------

void HumanCamera_SetTarget(HumanCamera* camera, Human* human) {
    camera->request = -1;
    HumanCamera_ReleaseTarget(camera);
    QTask* task = human != nullptr ? HumanCamera_HumanTask(human) : nullptr;
    for (int i = 0; task != nullptr && i < HUMANCAMERA_MAX_HUMANS; i++) {
        if (humancamera_slots[i].used && QTaskRef_GetTask(humancamera_slots[i].ref) == task) {
            HumanCamera_FollowSlot(camera, i);
            return;
        }
    }
    PC_FatalError("%s", HUMANCAMERA_LIST_ERROR);
}

void HumanCamera_FollowFirst(HumanCamera* camera) {
    HumanCamera_ReleaseTarget(camera);
    for (int i = 0; i < HUMANCAMERA_MAX_HUMANS; i++) {
        if (humancamera_slots[i].used) {
            HumanCamera_FollowSlot(camera, i);
            return;
        }
    }
}

void HumanCamera_FollowNext(HumanCamera* camera) { HumanCamera_FollowStep(camera, 1); }
void HumanCamera_FollowPrevious(HumanCamera* camera) { HumanCamera_FollowStep(camera, -1); }

Human* HumanCamera_GetTarget(const HumanCamera* camera) {
    return reinterpret_cast<Human*>(QTaskRef_GetTask(camera->human));
}

int HumanCamera_ShowsFirstPersonOf(QTask* camera, QTask* human) {
    if (camera == nullptr || human == nullptr || HumanCamera_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(camera->type, HumanCamera_Type)) {
        return 0;
    }
    const HumanCamera* c = HumanCamera_From(camera);
    return QTaskRef_GetTask(c->human) == human && c->lastMode == HUMANCAMERA_MODE_FIRST_PERSON ? 1 : 0;
}

int HumanCamera_LooksThroughEyeOf(QTask* camera, QTask* human) {
    if (camera == nullptr || human == nullptr || HumanCamera_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(camera->type, HumanCamera_Type)) {
        return 0;
    }
    const HumanCamera* c = HumanCamera_From(camera);
    const bool eye = c->lastMode == HUMANCAMERA_MODE_FIRST_PERSON || c->lastMode == HUMANCAMERA_MODE_AT_VIEW;
    return QTaskRef_GetTask(c->human) == human && eye ? 1 : 0;
}

// --- Cameras --------------------------------------------------------------------------------------

HumanCamera* HumanCamera_Create(FirstPersonView* viewport, QTask* parent) {
    HumanCamera* camera = HumanCamera_From(Task_Create(HumanCamera_Type, parent, nullptr));
    camera->viewport = viewport;
    HumanCamera_RunHandler(&camera->task, nullptr);
    return camera;
}

/*
HumanCamera_CreateHandler: at the origin, looking along identity, following
nobody, with a 45-degree field of view; on the flow's draw list so that each
interpolated frame places it again.
*/
void HumanCamera_CreateHandler(QTask* task, void*) {
    HumanCamera* c = HumanCamera_From(task);
    c->position = {0.0, 0.0, 0.0};
    Matrix_SetIdentity(&c->orientation);
    c->fieldOfView = std::tan(HUMANCAMERA_FOV_ANGLE);
    c->viewport = nullptr;
    c->human = c->humanSecond = nullptr;
    c->info = HumanCameraInfo{};
    Matrix_SetIdentity(&c->info.orientation);
    Matrix_SetIdentity(&c->info.bodyOrientation);
    c->lastMode = 0;
    c->chaseTarget = {0.0, 0.0, 0.0};
    c->orbitPitch = c->orbitHeading = 0.0f;
    c->orbitDistance = c->orbitMaxDistance = 0.0f;
    c->slot = c->slotSecond = -1;
    c->flags = 0;
    c->headingSpline = Spline{};
    c->heading = 0.0f;
    c->request = -1;
    c->firstPerson = 0;
    QTaskList* list = Flow_GetDrawList();
    if (list != nullptr && !QTaskList_Find(list, task, nullptr)) {
        QTaskList_Add(list, task);
    }
}

void HumanCamera_DeleteHandler(QTask* task, void*) {
    HumanCamera_ReleaseTarget(HumanCamera_From(task));
    if (QTaskList* list = Flow_GetDrawList()) {
        QTaskList_RemoveIfPresent(list, task);
    }
}

void HumanCamera_DrawHandler(QTask* task, void* data) { HumanCamera_RunHandler(task, data); }

/*
HumanCamera_RunHandler: ask the followed human where to be, place the camera
by the mode of the answer and offer the view. Without a human to follow it
takes the first listed one and offers nothing this time.
*/
void HumanCamera_RunHandler(QTask* task, void*) {
    HumanCamera* c = HumanCamera_From(task);
    Human* human = HumanCamera_GetTarget(c);
    if (human == nullptr) {
        HumanCamera_FollowFirst(c);
        return;
    }
    Task_SendEvent(HumanCamera_HumanTask(human), humancamera_infoEvent, &c->info);
    const int32_t mode = c->info.mode;
    const bool changed = mode != c->lastMode;
    c->lastMode = mode;
    c->firstPerson = 0;
    float pitchTurn = 0.0f, headingTurn = 0.0f;
    switch (mode) {
        case HUMANCAMERA_MODE_FIRST_PERSON:
            if (changed) c->orbitDistance = 0.0f;
            HumanCamera_SetFirstPerson(c);
            c->firstPerson = 1;
            break;
        case HUMANCAMERA_MODE_CHASE:
            if (changed) {
                c->orbitDistance = HUMANCAMERA_CHASE_DISTANCE;
                c->orbitPitch = c->orbitHeading = 0.0f;
            }
            HumanCamera_ClampOrbit(c);
            HumanCamera_PlaceChase(c);
            break;
        case HUMANCAMERA_MODE_ORBIT:
            if (changed) HumanCamera_ResetOrbit(c);
            HumanCamera_MouseTurn(&pitchTurn, &headingTurn);
            HumanCamera_Orbit(c, pitchTurn, headingTurn);
            break;
        case HUMANCAMERA_MODE_SCRIPTED:
            HumanCamera_SetFirstPerson(c);
            break;
        case HUMANCAMERA_MODE_ORBIT_MOUSE: {
            if (changed) HumanCamera_ResetOrbitLocked(c);
            // In its first step the orbit of a player with a live view stays where the reset put it.
            const bool player = HumanPlayer_GetTypeID() != QTASK_TYPE_UNDEFINED &&
                                TaskType_IsA(HumanCamera_HumanTask(human)->type, HumanPlayer_GetTypeID());
            if (!((c->flags & HUMANCAMERA_FLAG_FIRST_ORBIT_STEP) && player && human->pHumanView != nullptr)) {
                HumanCamera_MouseTurn(&pitchTurn, &headingTurn);
                HumanCamera_Orbit(c, pitchTurn, headingTurn);
            }
            c->flags &= ~HUMANCAMERA_FLAG_FIRST_ORBIT_STEP;
            break;
        }
        case HUMANCAMERA_MODE_AT_VIEW: {
            const HumanView* view = reinterpret_cast<const HumanView*>(human->pHumanView);
            if (view != nullptr) {
                c->position = view->tPos;
                HumanCamera_TurnEye(view->tOrientation, &c->orientation);
                c->fieldOfView = view->vFOV;
            }
            break;
        }
        case HUMANCAMERA_MODE_FOLLOW: {
            if (changed) {
                HumanCamera_ResetOrbit(c);
                c->headingSpline = Spline{};
            }
            float mousePitch = 0.0f, mouseHeading = 0.0f;
            HumanCamera_MouseTurn(&mousePitch, &mouseHeading);
            pitchTurn = mousePitch;
            headingTurn = human->isDead
                              ? mouseHeading
                              : HumanCamera_Wrap(-c->orbitHeading - float(MATH_PI) / 2.0f) * 0.25f;
            HumanCamera_FollowHeading(c);
            HumanCamera_Orbit(c, pitchTurn, headingTurn);
            break;
        }
        default:
            break;  // no placement
    }
    HumanCamera_OfferView(c);
    humancamera_objectFieldOfView = c->info.vObjectFOV;
}

// --- Placement ------------------------------------------------------------------------------------

/*
HumanCamera_Orbit: at most 6 degrees of turn a step, the pitch kept within
-71.2 .. 89 degrees; placed around the answer's position, pushed out of
walls, and looking at the position again. While nothing but the followed
human is near, the distance grows back toward its maximum by 1 m a second.
*/
void HumanCamera_Orbit(HumanCamera* camera, float pitchChange, float headingChange) {
    pitchChange = HumanCamera_Clamp(pitchChange, -HUMANCAMERA_MAX_TURN, HUMANCAMERA_MAX_TURN);
    headingChange = HumanCamera_Clamp(headingChange, -HUMANCAMERA_MAX_TURN, HUMANCAMERA_MAX_TURN);
    camera->orbitPitch =
        HumanCamera_Clamp(camera->orbitPitch - pitchChange, HUMANCAMERA_MIN_ORBIT_PITCH, HUMANCAMERA_MAX_PITCH);
    camera->orbitHeading += headingChange;
    HumanCamera_PlaceOrbit(camera);
    const int metOther = HumanCamera_PushOut(camera);
    HumanCamera_OrbitFromPosition(camera);
    const Vec3d target = camera->info.position;
    const Vec3d from = camera->position;
    HumanCamera_LookAt(camera, &target, &from);
    if (metOther) {
        return;
    }
    camera->orbitDistance += HUMANCAMERA_ORBIT_GROWTH;
    if (camera->orbitDistance > camera->orbitMaxDistance) {
        camera->orbitDistance = camera->orbitMaxDistance;
    }
}

// The orbit starts close, may grow to 2.5 m, and looks for a free direction first.
void HumanCamera_ResetOrbit(HumanCamera* camera) {
    camera->orbitDistance = HUMANCAMERA_ORBIT_DISTANCE;
    camera->orbitMaxDistance = HUMANCAMERA_ORBIT_MAX_DISTANCE;
    camera->orbitPitch = camera->orbitHeading = 0.0f;
    camera->fieldOfView = std::tan(HUMANCAMERA_FOV_ANGLE);
    HumanCamera_FindFreeDirection(camera, 0);
}

/*
HumanCamera_FindFreeDirection: from the answer's position, the pitches of
the table in order, each with 8 headings from -90 degrees by 45 (or the
first only), traced over the maximum distance plus 0.5 m. The first
direction that meets nothing, or meets the terrain while looking upwards,
is taken at the full length; otherwise the longest hit. The orbit keeps
0.5 m from what it met, never a negative distance.
*/
void HumanCamera_FindFreeDirection(HumanCamera* camera, int oneHeading) {
    const double length = double(camera->orbitMaxDistance) + HUMANCAMERA_PUSH_REACH;
    const int headings = oneHeading ? 1 : HUMANCAMERA_SEARCH_HEADINGS;
    CubeWorld* world = HumanCamera_World(camera);
    Human* followed = HumanCamera_GetTarget(camera);
    QTask* followedTask = followed != nullptr ? HumanCamera_HumanTask(followed) : nullptr;
    const uint16_t terrainType = Terrain_GetTypeID();
    float bestPitch = humancamera_searchPitches[0];
    float bestHeading = -float(MATH_PI) / 2.0f;
    double best = -1.0;
    for (float pitch : humancamera_searchPitches) {
        Vec3d starts[HUMANCAMERA_SEARCH_HEADINGS];
        Vec3d ends[HUMANCAMERA_SEARCH_HEADINGS];
        TraceResult results[HUMANCAMERA_SEARCH_HEADINGS] = {};
        float headingOf[HUMANCAMERA_SEARCH_HEADINGS];
        for (int k = 0; k < headings; k++) {
            headingOf[k] = -float(MATH_PI) / 2.0f + float(k) * float(MATH_PI) / 4.0f;
            const Vec3d dir = HumanCamera_Direction(camera->info.bodyOrientation, pitch, headingOf[k]);
            starts[k] = camera->info.position;
            ends[k] = {starts[k].x + length * dir.x, starts[k].y + length * dir.y, starts[k].z + length * dir.z};
        }
        // From the body's centre: the followed body itself is no obstacle.
        Human_TraceLinesLeavingOut(world, starts, ends, results, headings, followedTask);
        for (int k = 0; k < headings; k++) {
            const TraceResult& r = results[k];
            const bool terrain = r.object != nullptr && terrainType != QTASK_TYPE_UNDEFINED &&
                                 TaskType_IsA(r.object->type, terrainType);
            if (!r.hit || (terrain && pitch > 0.0f)) {
                camera->orbitPitch = pitch;
                camera->orbitHeading = headingOf[k];
                camera->orbitDistance = float(length - HUMANCAMERA_PUSH_REACH);
                return;
            }
            if (r.distance > best) {
                best = r.distance;
                bestPitch = pitch;
                bestHeading = headingOf[k];
            }
        }
    }
    camera->orbitPitch = bestPitch;
    camera->orbitHeading = bestHeading;
    const double distance = best - HUMANCAMERA_PUSH_REACH;
    camera->orbitDistance = distance > 0.0 ? float(distance) : 0.0f;
}

/*
HumanCamera_LookAt: a frame whose forward axis points from the camera to the
target with the world's z up (straight above or below: forward is +y),
turned into the renderer's camera frame.
*/
void HumanCamera_LookAt(HumanCamera* camera, const Vec3d* target, const Vec3d* from) {
    Vec3d f{target->x - from->x, target->y - from->y, target->z - from->z};
    const double horizontal = std::sqrt(f.x * f.x + f.y * f.y);
    const double length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    if (!(horizontal > 1e-9 * (length > 1.0 ? length : 1.0))) {
        f = {0.0, 1.0, 0.0};
    } else {
        f = {f.x / length, f.y / length, f.z / length};
    }
    // side = forward x (0, 0, 1); up = side x forward.
    Vec3d s{f.y, -f.x, 0.0};
    const double sl = std::sqrt(s.x * s.x + s.y * s.y);
    s = {s.x / sl, s.y / sl, 0.0};
    Vec3d u{s.y * f.z - s.z * f.y, s.z * f.x - s.x * f.z, s.x * f.y - s.y * f.x};
    const double ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    u = {u.x / ul, u.y / ul, u.z / ul};
    Matrix33 eye;
    const double columns[3][3] = {{s.x, s.y, s.z}, {f.x, f.y, f.z}, {u.x, u.y, u.z}};
    for (int col = 0; col < 3; col++) {
        for (int r = 0; r < 3; r++) {
            eye.m[r * 3 + col] = float(columns[col][r]);
        }
    }
    eye.counter = camera->orientation.counter;
    HumanCamera_TurnEye(eye, &camera->orientation);
}
