// Camera tasks: CamTask and its GetInput event, the AnimCam driven by
// keyframe channels, and the GFXCapsViewer editor type.
#include "world/camtask.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/input.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "render/display.h"
#include "render/rendermode.h"
#include "render/screen.h"
#include "script/script_symbols.h"
#include "world/animtask.h"
#include "world/editorobj.h"
#include "world/qobj.h"
#include "world/rigidobj.h"

// Drives a scripted camera from keyframe channels and offers its view once per step, and registers
// the camera task types and a graphics-capabilities info type. Channel values are written into the
// camera's keyframe state, the state's mode procedure turns them into position, orientation and
// zoom, and that view is submitted while the camera is active. The same state block is copied
// whole to save and restore keyframes, and a keyboard reader produces channel records in the
// format the channel step accepts. The base camera type must be registered before the animated
// one, which names it as parent.
uint16_t CamTask_Type = QTASK_TYPE_UNDEFINED;
uint16_t GetInput_Event = QTASK_EVENT_UNDEFINED;
uint16_t AnimCam_Type = QTASK_TYPE_UNDEFINED;
uint16_t GFXCapsViewer_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Keyboard scan codes the camera reads.
enum : int {
    KEY_SPACE = 0x39,
    KEY_LCONTROL = 0x1D,
    KEY_RCONTROL = 0x9D,
    KEY_LSHIFT = 0x2A,
    KEY_RSHIFT = 0x36,
    KEY_1 = 0x02,  // 1 .. 9 are 0x02 .. 0x0A, 0 is 0x0B
    KEY_0 = 0x0B,
    KEY_V = 0x2F,
    KEY_B = 0x30,
    KEY_N = 0x31,
    KEY_F = 0x21,
    KEY_C = 0x2E,
    KEY_A = 0x1E,
    KEY_R = 0x13,
    KEY_E = 0x12,
};

// These are world units at 4096 to the metre: 204800 / 4096 = 50 and 40960 / 4096 = 10.
constexpr double ANIMCAM_RECORD_FAR = 204800.0;   // 50 m
constexpr double ANIMCAM_RECORD_HIGH = 40960.0;   // 10 m
constexpr int GFXCAPS_TEXT = 4096;

ParamList* animcam_params;
// Fallback view record, used while animcam_view is null; AnimCam_GetViewRecord makes the choice.
FirstPersonView animcam_ownView;
FirstPersonView* animcam_view;
char gfxcaps_text[GFXCAPS_TEXT];

// The cast relies on the QTask being the first thing in AnimCam, so the handlers here may be bound
// to AnimCam or a type that begins with one.
AnimCam* AsCam(QTask* task) { return reinterpret_cast<AnimCam*>(task); }

// The camera-target answer of the task a level task id names; false when
// it names none or its type does not answer.
bool AnimCam_TargetOf(int32_t id, CameraTargetRecord* record) {
    *record = {};
    // The record is filled before any test, so on a false return the caller still holds the origin
    // and an identity orientation. The F key in AnimCam_ReadChannels depends on this.
    Matrix_SetIdentity(&record->orientation);
    if (id < 0 || id >= LEVELQTASKID_COUNT) {
        return false;
    }
    QTask* task = LevelQTaskID_GetTask(id);
    // The handler is looked up first so that a type without an answer is reported as false,
    // instead of passing off the default record as a real target.
    if (task == nullptr || QTask_GetHandler(QTASK_EVENT_GETCAMERATARGET, task->type) == nullptr) {
        return false;
    }
    Task_SendEvent(task, QTASK_EVENT_GETCAMERATARGET, record);
    return true;
}

// Rows of m times the column vector v, kept in double because world positions need more precision
// than float. The x axis (1, 0, 0) comes out as (m[0], m[3], m[6]), so the columns of m are the
// turned axes.
Vec3d TransformD(const Matrix33& m, const Vec3d& v) {
    return Vec3d{m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
                 m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

// The camera turn that makes the second axis the first one's "down" and the
// third one forward: the rotation about x by -pi/2.
Matrix33 AnimCam_ViewTurn() {
    Matrix33 turn;
    Matrix_SetRotationX(&turn, float(-MATH_HALF_PI));
    return turn;
}

// --- Mode procedures ----------------------------------------------------------------------

/*
AnimCam_ModeAim: looks from the A point at the B point, each kept while its
lock is on. The camera's third axis points from A to B, its second axis is
-up; equal points look along +x, and a vertical view takes x as its right.
*/
void AnimCam_ModeAim(AnimCam* camera) {
    AnimCamKeyframe& s = camera->state;
    CameraTargetRecord record;
    Vec3d a = s.displacement;
    // A negative objectA means the displacement is itself the world point to look from. With an
    // object the displacement is an offset, applied further down once the orientation is known.
    if (s.objectA >= 0) {
        a = AnimCam_TargetOf(s.objectA, &record) ? record.position : Vec3d{0.0, 0.0, 0.0};
    }
    // While the lock is off the stored point is refreshed on each step, so switching the lock on
    // freezes the point of the step before. With the lock on and nothing stored yet, the current
    // point is taken and held from then on.
    if (s.lockA && s.storedA) {
        a = s.lockedA;
    } else {
        s.lockedA = a;
        s.storedA = 1;
    }
    Vec3d b = AnimCam_TargetOf(s.objectB, &record) ? record.position : Vec3d{0.0, 0.0, 0.0};
    if (s.lockB && s.storedB) {
        b = s.lockedB;
    } else {
        s.lockedB = b;
        s.storedB = 1;
    }
    Vec3d forward, right, up;
    EditCamera_LookBasis(a, b, &forward, &right, &up);
    Matrix33 look;
    // Each basis vector fills a column, in the order right, forward, up: column 1 is forward, in
    // elements 1, 4 and 7. The view turn multiplied on the right then rearranges these axes into
    // the camera's own order.
    const Vec3d columns[3] = {right, forward, up};
    for (int c = 0; c < 3; c++) {
        look.m[c] = float(columns[c].x);
        look.m[3 + c] = float(columns[c].y);
        look.m[6 + c] = float(columns[c].z);
    }
    look.counter = 0;
    Matrix_Multiply(look, AnimCam_ViewTurn(), &camera->orientation);
    camera->orientation.counter = 1;
    if (s.objectA < 0) {
        camera->position = s.displacement;
    } else {
        // The offset is turned by the orientation just computed, so it is measured along the
        // camera's axes. The multiplication above must therefore come first.
        Vec3d offset = TransformD(camera->orientation, s.displacement);
        camera->position = {a.x + offset.x, a.y + offset.y, a.z + offset.z};
    }
    // The speed is added after the position is set, so it shows one step later: displacement 100
    // with speed 5 gives 100 now and 105 on the next call. It is an amount per call, not scaled by
    // time.
    s.displacement = {s.displacement.x + s.displacementSpeed.x, s.displacement.y + s.displacementSpeed.y,
                      s.displacement.z + s.displacementSpeed.z};
    camera->zoom = 1.0f;
}

// AnimCam_ModeRelative: rides with A, the displacement in A's frame.
void AnimCam_ModeRelative(AnimCam* camera) {
    AnimCamKeyframe& s = camera->state;
    CameraTargetRecord record;
    if (AnimCam_TargetOf(s.objectA, &record)) {
        Matrix_Multiply(record.orientation, AnimCam_ViewTurn(), &camera->orientation);
        // The offset uses the target's own orientation without the view turn, so the displacement
        // stays in the object's axes and not the camera's.
        Vec3d offset = TransformD(record.orientation, s.displacement);
        camera->position = {record.position.x + offset.x, record.position.y + offset.y,
                            record.position.z + offset.z};
    } else {
        // Without a target the displacement is a plain world position and the camera is left
        // unrotated, without the view turn.
        Matrix_SetIdentity(&camera->orientation);
        camera->position = s.displacement;
    }
    s.displacement = {s.displacement.x + s.displacementSpeed.x, s.displacement.y + s.displacementSpeed.y,
                      s.displacement.z + s.displacementSpeed.z};
    camera->zoom = 1.0f;
}

// Clearing active stops the offer in the same AnimCam_SubmitView call, which tests it after the
// mode has run. Clearing enabled keeps the next step from copying a set flag back into active; a
// reset or a restored keyframe can set it again.
void AnimCam_ModeNone(AnimCam* camera) {
    camera->active = 0;
    camera->state.enabled = 0;
}

// One selectable mode: the name shown for it and the procedure run on each step.
struct AnimCamMode {
    const char* name;
    AnimCamModeProc proc;
};
// The index is the value of channel 0, so reordering entries changes what existing channel data
// selects. A null procedure is allowed: AnimCam_SubmitView skips the step and the camera keeps its
// last position and orientation.
const AnimCamMode animcam_modes[] = {
    {"Flyby", nullptr},
    {"Circle", nullptr},
    {"Aim", AnimCam_ModeAim},
    {"Relative", AnimCam_ModeRelative},
    {"(None)", AnimCam_ModeNone},
};

// A number outside 0 to 4 leaves both the current mode and its name as they were.
void AnimCam_SetMode(AnimCam* camera, int32_t mode) {
    if (mode < 0 || mode >= int32_t(sizeof(animcam_modes) / sizeof(animcam_modes[0]))) {
        return;
    }
    camera->state.mode = animcam_modes[mode].proc;
    std::snprintf(camera->modeName, sizeof(camera->modeName), "%s", animcam_modes[mode].name);
}

// --- Channel descriptions ---------------------------------------------------------------------

const AnimChannelDescription animcam_channels[ANIMCAM_CHANNELS] = {
    {"SetMode", 0.0f, 0.0f, 4.0f},
    {"ObjectA", 0.0f, -1.0f, 1000.0f},
    {"ObjectB", 0.0f, -1.0f, 1000.0f},
    {"DisplacementX", 1.0f, -1e30f, 1e30f},
    {"DisplacementY", 1.0f, -1e30f, 1e30f},
    {"DisplacementZ", 1.0f, -1e30f, 1e30f},
    {"dDisplacementX", 1.0f, -1e30f, 1e30f},
    {"dDisplacementY", 1.0f, -1e30f, 1e30f},
    {"dDisplacementZ", 1.0f, -1e30f, 1e30f},
    {"UpdateTargetFactor", 0.0f, 0.0f, 1.0f},
    {"Alpha", 0.0f, -360.0f, 360.0f},
    {"DeltaAlpha", 0.0f, -360.0f, 360.0f},
    {"Beta", 0.0f, -360.0f, 360.0f},
    {"Delta Beta", 0.0f, -360.0f, 360.0f},
    {"Gamma", 0.0f, -360.0f, 360.0f},
    {"Delta Gamma", 0.0f, -360.0f, 360.0f},
    {"Radius", 1.0f, 1.0f, 1000.0f},
    {"Delta Radius", 1.0f, -1000.0f, 1000.0f},
    {"isLockAlpha", 0.0f, 0.0f, 1.0f},
    {"isLockBeta", 0.0f, 0.0f, 1.0f},
    {"isLockGamma", 0.0f, 0.0f, 1.0f},
    {"MatrixMode", 0.0f, 0.0f, 100.0f},
};

// --- Handlers ------------------------------------------------------------------------------------

void AnimCam_Create(QTask* task, void*) {
    AnimCam* camera = AsCam(task);
    camera->viewOwner = nullptr;
    Matrix_SetIdentity(&camera->orientation);
    // -1 names no task; AnimCam_TargetOf rejects negative ids before looking them up.
    for (int32_t& id : camera->targetIds) {
        id = -1;
    }
    // The reset sets enabled, so it has to run before the flag is copied into active.
    AnimCam_Reset(camera);
    camera->active = camera->state.enabled;
    std::snprintf(camera->modeName, sizeof(camera->modeName), "%s", "(Default)");
    camera->currentA = camera->currentB = -1;
}

void AnimCam_Run(QTask* task, void*) {
    AnimCam* camera = AsCam(task);
    // Space switches the camera off through enabled, which persists after the key is released;
    // clearing active alone would be undone by the copy below.
    if (Keyboard_IsDown(KEY_SPACE)) {
        camera->state.enabled = 0;
    }
    camera->active = camera->state.enabled;
    AnimCam_SubmitView(camera);
}

void AnimCam_UpdateAnimData(QTask* task, void* data) {
    AnimCam* camera = AsCam(task);
    const auto* update = static_cast<const AnimUpdateData*>(data);
    camera->active = camera->state.enabled;
    AnimCam_ApplyChannels(camera, update->channels);
    // Tick 0 returns the state to its defaults, a positive tick runs the mode and offers the view,
    // and a negative tick applies the channels without offering anything.
    if (update->tick == 0) {
        AnimCam_Reset(camera);
    } else if (update->tick > 0) {
        AnimCam_SubmitView(camera);
    }
}

void AnimCam_GetChannelDescription(QTask*, void* data) {
    auto* query = static_cast<AnimChannelQuery*>(data);
    // A channel number outside the table gives a null description, which the asker must be ready
    // for.
    query->description =
        query->channel >= 0 && query->channel < ANIMCAM_CHANNELS ? &animcam_channels[query->channel] : nullptr;
}

void AnimCam_GetKeyframeSize(QTask*, void* data) {
    // The buffers given to save and restore must hold this many bytes, since both copy the whole
    // state.
    static_cast<AnimKeyframeSize*>(data)->size = int32_t(sizeof(AnimCamKeyframe));
}

void AnimCam_SaveKeyframe(QTask* task, void* data) {
    // The copy takes in the mode's procedure pointer, the locked points and the enabled flag, so
    // restoring brings back locks and on/off state too. The pointer has meaning only within the
    // running program.
    std::memcpy(static_cast<AnimSaveKeyframe*>(data)->destination, &AsCam(task)->state, sizeof(AnimCamKeyframe));
}

void AnimCam_RestoreKeyframe(QTask* task, void* data) {
    // The mode name is kept outside the state, so restoring changes the mode without changing the
    // name.
    std::memcpy(&AsCam(task)->state, static_cast<AnimRestoreKeyframe*>(data)->source, sizeof(AnimCamKeyframe));
}

// True on the step where the key goes down, so holding a toggle key does not flip it again and
// again.
bool Pressed(int key) { return Keyboard_IsDown(key) && !Keyboard_WasDown(key); }

// The recorded fields of the C, A and R keys: the current objects, the six
// stored values as displacement and speed, the toggles as locks.
void AnimCam_RecordFields(AnimCam* camera, float* c, int mode) {
    c[0] = float(mode);
    c[1] = float(camera->currentA);
    c[2] = float(camera->currentB);
    for (int i = 0; i < 6; i++) {
        // recorded[0..2] go to channels 3 to 5, the displacement, and recorded[3..5] to channels 6
        // to 8, the speed.
        c[3 + i] = float(camera->recorded[i]);
    }
    for (int i = 0; i < 3; i++) {
        c[18 + i] = float(camera->toggles[i]);
    }
}

/*
AnimCam_ReadChannels: an editor's recording of the keyboard into a record
of 22 channels, all -999.0 (keep) but those a key sets.
*/
void AnimCam_ReadChannels(QTask* task, void* data) {
    AnimCam* camera = AsCam(task);
    float* c = static_cast<float*>(data);
    // Channels left at the keep value are skipped by AnimCam_ApplyChannels, so a key changes just
    // the fields it writes.
    for (int i = 0; i < ANIMCAM_CHANNELS; i++) {
        c[i] = ANIMCAM_KEEP;
    }
    bool ctrl = Keyboard_IsDown(KEY_LCONTROL) || Keyboard_IsDown(KEY_RCONTROL);
    bool shift = Keyboard_IsDown(KEY_LSHIFT) || Keyboard_IsDown(KEY_RSHIFT);
    // Without Ctrl the loop does not run at all. There is no break, so with several digits held
    // the highest one decides.
    for (int k = 0; ctrl && k < ANIMCAM_TARGET_IDS; k++) {
        // The 0 key's code follows that of 9, so it is picked out separately; k = 9 gives 0x02 + 9
        // - 1 = 0x0A, the 9 key.
        int key = k == 0 ? KEY_0 : KEY_1 + k - 1;
        if (!Keyboard_IsDown(key)) {
            continue;
        }
        (shift ? camera->currentB : camera->currentA) = camera->targetIds[k];
        if (k == 9) {
            camera->recordingWord = 0;
        }
    }
    const int toggleKeys[3] = {KEY_V, KEY_B, KEY_N};
    for (int i = 0; i < 3; i++) {
        if (Pressed(toggleKeys[i])) {
            camera->toggles[i] = uint8_t(!camera->toggles[i]);
        }
    }
    // The keys form one chain, so a call records at most one mode, with F taking precedence, then
    // C, A, R and E.
    if (Pressed(KEY_F)) {
        CameraTargetRecord record;
        // The result can be ignored because a failed lookup leaves the origin and identity. The
        // point recorded below is then (0, 204800, 40960).
        AnimCam_TargetOf(camera->currentB, &record);
        const Matrix33& m = record.orientation;
        c[0] = float(ANIMCAM_MODE_AIM);
        // No object A, so the aim mode reads channels 3 to 5 as a fixed world point to look from.
        c[1] = -1.0f;
        c[2] = float(camera->currentB);
        c[3] = float(record.position.x + ANIMCAM_RECORD_FAR * m.m[3] + ANIMCAM_RECORD_HIGH * m.m[6]);
        c[4] = float(record.position.y + ANIMCAM_RECORD_FAR * m.m[4] + ANIMCAM_RECORD_HIGH * m.m[7]);
        c[5] = float(record.position.z + ANIMCAM_RECORD_FAR * m.m[5] + ANIMCAM_RECORD_HIGH * m.m[8]);
        for (int i = 0; i < 3; i++) {
            c[6 + i] = float(camera->recorded[3 + i]);
            c[18 + i] = float(camera->toggles[i]);
        }
    } else if (Pressed(KEY_C)) {
        AnimCam_RecordFields(camera, c, ANIMCAM_MODE_CIRCLE);
    } else if (Pressed(KEY_A)) {
        AnimCam_RecordFields(camera, c, ANIMCAM_MODE_AIM);
    } else if (Pressed(KEY_R)) {
        AnimCam_RecordFields(camera, c, ANIMCAM_MODE_RELATIVE);
    } else if (Keyboard_IsDown(KEY_E)) {
        c[0] = float(ANIMCAM_MODE_NONE);
    }
}

void AnimCam_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = animcam_params; }
void GFXCapsViewer_PrintInfo(QTask*, void* data) {
    // Emptied first so that a display without the capabilities method yields an empty string and
    // not the text of an earlier call.
    gfxcaps_text[0] = '\0';
    if (Display_Methods.getGfxCaps > 0) {
        RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), Display_Methods.getGfxCaps, gfxcaps_text);
    }
    // Ends the string within the buffer whatever the method wrote. The caller receives a pointer
    // to this shared buffer, whose text is replaced by the next query.
    gfxcaps_text[GFXCAPS_TEXT - 1] = '\0';
    *static_cast<const char**>(data) = gfxcaps_text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

void CamTask_Register() {
    CamTask_Type = TaskType_Create(0, int32_t(sizeof(CamTask)), "CamTask", QTask_GetTypeID());
    // The event belongs to the type just created, so the type id must exist first; unregistering
    // goes in the reverse order.
    GetInput_Event = TaskEvent_Create(CamTask_Type, "GetInput");
}

void CamTask_Unregister() {
    TaskEvent_DeleteAndClear(&GetInput_Event);
    TaskType_DeleteAndClear(&CamTask_Type);
}

void AnimCam_Register() {
    AnimCam_Type = TaskType_Create(0, int32_t(sizeof(AnimCam)), "AnimCam", CamTask_Type);
    uint16_t type = AnimCam_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, AnimCam_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, AnimCam_Run);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), AnimCam_GetParameterList);
    TaskType_SetAllowSaveAll(type);
    TaskType_SetHandler(type, AnimTask_GetUpdateAnimDataEvent(), AnimCam_UpdateAnimData);
    TaskType_SetHandler(type, AnimTask_GetChannelDescriptionEvent(), AnimCam_GetChannelDescription);
    TaskType_SetHandler(type, AnimTask_GetKeyframeSizeEvent(), AnimCam_GetKeyframeSize);
    TaskType_SetHandler(type, AnimTask_GetSaveKeyframeEvent(), AnimCam_SaveKeyframe);
    TaskType_SetHandler(type, AnimTask_GetRestoreKeyframeEvent(), AnimCam_RestoreKeyframe);
    TaskType_SetHandler(type, AnimTask_GetReadChannelsEvent(), AnimCam_ReadChannels);
    animcam_params = ParamList_Create(ANIMCAM_TARGET_IDS);
    static const char* const names[ANIMCAM_TARGET_IDS] = {"TargetID 0", "TargetID 1", "TargetID 2", "TargetID 3",
                                                           "TargetID 4", "TargetID 5", "TargetID 6", "TargetID 7",
                                                           "TargetID 8", "TargetID 9"};
    for (int i = 0; i < ANIMCAM_TARGET_IDS; i++) {
        // Each parameter points at one array element by its byte offset in AnimCam: id 3 lies 3 x
        // 4 = 12 bytes past the start of targetIds.
        ParamList_Add(animcam_params, names[i], ParamType_GetInt32(),
                      int(offsetof(AnimCam, targetIds) + sizeof(int32_t) * size_t(i)), PARAM_FLAG_SAVE, nullptr);
    }
    FirstPerson_ResetView(&animcam_ownView);
    // Offers carry the frame number as their level, and a non-negative number never equals
    // INT32_MIN. This must follow the reset of the view.
    animcam_ownView.level = INT32_MIN;
    animcam_view = nullptr;
}

void AnimCam_Unregister() {
    ParamList_Free(animcam_params);
    animcam_params = nullptr;
    animcam_view = nullptr;
    TaskType_DeleteAndClear(&AnimCam_Type);
}

void GFXCapsViewer_Register() {
    GFXCapsViewer_Type = TaskType_Create(0, int32_t(sizeof(QTask)), "GFXCapsViewer", QTASK_TYPE_UNDEFINED);
    TaskType_SetAllowSaveAll(GFXCapsViewer_Type);
    TaskType_SetHandler(GFXCapsViewer_Type, QTask_GetPrintQTaskInfoEvent(), GFXCapsViewer_PrintInfo);
}

void GFXCapsViewer_Unregister() { TaskType_DeleteAndClear(&GFXCapsViewer_Type); }

uint16_t CamTask_GetTypeID() { return CamTask_Type; }
uint16_t CamTask_GetInputEvent() { return GetInput_Event; }
uint16_t AnimCam_GetTypeID() { return AnimCam_Type; }
uint16_t GFXCapsViewer_GetTypeID() { return GFXCapsViewer_Type; }

// The pointer is kept, not the record, so the record must outlive its use here; passing null
// returns to the module's own view.
void AnimCam_SetViewRecord(FirstPersonView* view) { animcam_view = view; }
FirstPersonView* AnimCam_GetViewRecord() { return animcam_view != nullptr ? animcam_view : &animcam_ownView; }

// ---------------------------------------------------------------------------
// Operations

void AnimCam_ApplyChannels(AnimCam* camera, const float* c) {
    AnimCamKeyframe& s = camera->state;
    // An exact float comparison works because the keep value is stored unchanged, not computed. It
    // also means a channel cannot be set to that very value.
    auto keep = [](float v) { return v == ANIMCAM_KEEP; };
    if (!keep(c[0])) {
        // Goes through AnimCam_SetMode so that an out-of-range number is ignored and the name
        // follows the mode.
        AnimCam_SetMode(camera, Script_RealToInt(double(c[0])));
    }
    if (!keep(c[1])) s.objectA = Script_RealToInt(double(c[1]));
    if (!keep(c[2])) s.objectB = Script_RealToInt(double(c[2]));
    double* displacement[3] = {&s.displacement.x, &s.displacement.y, &s.displacement.z};
    double* speed[3] = {&s.displacementSpeed.x, &s.displacementSpeed.y, &s.displacementSpeed.z};
    for (int i = 0; i < 3; i++) {
        if (!keep(c[3 + i])) *displacement[i] = double(c[3 + i]);
        if (!keep(c[6 + i])) *speed[i] = double(c[6 + i]);
    }
    // The order here must match channels 9 to 17 in the description table: channel 16, Radius, is
    // entry 16 - 9 = 7.
    float* floats[9] = {&s.updateTargetFactor, &s.alpha, &s.deltaAlpha, &s.beta,       &s.deltaBeta,
                        &s.gamma,              &s.deltaGamma, &s.radius, &s.deltaRadius};
    for (int i = 0; i < 9; i++) {
        if (!keep(c[9 + i])) *floats[i] = c[9 + i];
    }
    // Channels 18 and 19, described as isLockAlpha and isLockBeta, set lockA and lockB, which hold
    // the two points of the aim mode.
    uint8_t* locks[3] = {&s.lockA, &s.lockB, &s.lockGamma};
    for (int i = 0; i < 3; i++) {
        if (!keep(c[18 + i])) *locks[i] = uint8_t(Script_RealToInt(double(c[18 + i])));
    }
    if (!keep(c[21])) s.matrixMode = Script_RealToInt(double(c[21]));
}

/*
AnimCam_SubmitView: the mode's step, then the offer of the view while the
camera is on. The offer's level is the frame number, so that a new frame's
offers start a fresh choice.
*/
void AnimCam_SubmitView(AnimCam* camera) {
    // The mode runs before the active test because it may switch the camera off itself. It also
    // runs while the camera is inactive, so a displacement with a speed keeps moving unseen.
    if (camera->state.mode != nullptr) {
        camera->state.mode(camera);
    }
    camera->state.lastMode = camera->state.mode;
    if (!camera->active) {
        return;
    }
    FirstPerson_SubmitView(int32_t(Screen_GetFrameCount()), AnimCam_GetViewRecord(), camera->viewOwner,
                           &camera->position, &camera->orientation, camera->zoom, 1.0f, ANIMCAM_VIEW_PRIORITY,
                           &camera->base.task, 0);
}

void AnimCam_Reset(AnimCam* camera) {
    AnimCamKeyframe& s = camera->state;
    // Clearing the whole state also drops the stored lock points, so the next aim step takes fresh
    // ones. The target ids, current objects and toggles lie outside the state and survive.
    s = {};
    // Relative mode with no object A and a zero displacement puts the camera unrotated at the
    // world origin until channels say otherwise.
    s.mode = AnimCam_ModeRelative;
    s.objectA = s.objectB = -1;
    // Sets enabled but not active; the callers copy the flag across when they next need it.
    s.enabled = 1;
    s.matrixMode = 1;
}
