// Editor objects: the EditorRigidObj base of placed helpers, the EditCamera
// shot with its aiming and link-following helpers, and Hermite segments.
#include "world/editorobj.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "world/cameracube.h"
#include "game/cutscene.h"
#include "world/qobj.h"
#include "world/rigidobj.h"

// Supplies the base of the editor's placed helpers, the camera shot built on that base, and the
// cubic curve that runs between two values. The base keeps helpers out of world events and passes
// updates and runs down to their children. A camera's fields are set through a parameter list, and
// its update then settles the filter value, the field of view and the link's pose. Aiming and
// following ask the other task for its pose through the camera-target event, so a task whose type
// has no handler for it can be neither target nor link. The base type has to be registered before
// the camera type.
uint16_t EditorRigidObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t EditCamera_Type = QTASK_TYPE_UNDEFINED;

namespace {

ParamList* editcam_params;
// The FILTER parameter is given this object's address, so it is freed after editcam_params.
ParamEnumeration editcam_filterChoices;

EditCamera* AsCamera(QTask* task) { return reinterpret_cast<EditCamera*>(task); }

// The task a level task id names, when its type answers GetCameraTarget.
QTask* EditorObj_CameraTargetTask(int32_t id) {
    if (id < 0 || id >= LEVELQTASKID_COUNT) {
        return nullptr;
    }
    QTask* task = LevelQTaskID_GetTask(id);
    // A type without the handler would leave the caller's record at its defaults, which would pass
    // for a real pose at the origin.
    if (task == nullptr || QTask_GetHandler(QTASK_EVENT_GETCAMERATARGET, task->type) == nullptr) {
        return nullptr;
    }
    return task;
}

Matrix33 Transposed(const Matrix33& m) {
    Matrix33 t;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            // For a pure rotation the transpose is the inverse, which is what
            // EditCamera_FollowLink needs. Element 1 of the result is element 3 of the source.
            t.m[r * 3 + c] = m.m[c * 3 + r];
        }
    }
    t.counter = m.counter;
    return t;
}

Vec3d TransformD(const Matrix33& m, const Vec3d& v) {
    return Vec3d{m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
                 m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

// True for a text that is one identifier (a constant's name).
bool IsPlainName(const char* text) {
    // The cast matters because isalpha is undefined for negative char values.
    // "CAMERAFILTER_TYPE_NONE" passes, "1+2" stops at the digit here and "A+1" at the plus sign in
    // the loop.
    if (text[0] == '\0' || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) {
        return false;
    }
    for (const char* p = text; *p != '\0'; p++) {
        if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '_')) {
            return false;
        }
    }
    return true;
}

/*
EditCamera_EvalFilter: the filter name as an integer script expression. A
plain name that no symbol holds (the camera filters are not registered)
gives 0 without a script error, as the default "CAMERAFILTER_TYPE_NONE" does.
*/
int32_t EditCamera_EvalFilter(const char* name) {
    char text[EDITCAMERA_FILTER_NAME + 1];
    std::snprintf(text, sizeof(text), "%s", name);
    if (text[0] == '\0') {
        return 0;
    }
    ScriptSymbol* symbol = nullptr;
    // A known name and a real expression such as "1+2" both go on to the evaluator; an unknown
    // plain name ends here.
    if (IsPlainName(text) && !Script_FindSymbol(text, &symbol)) {
        return 0;
    }
    return Script_EvalIntText(text);
}

// --- EditCamera handlers ---------------------------------------------------------------

void EditCamera_Create(QTask* task, void*) {
    EditCamera* camera = AsCamera(task);
    camera->fov = 1.0f;
    // Level task ids start at 0, so a zero here would name a real slot; -1 fails the range checks.
    camera->linkId = -1;
    camera->targetId = -1;
    camera->smoothToNext = 1;
    camera->updateLinkContinuously = 1;
    camera->updateTargetContinuously = 1;
    camera->timeOfDay = -1.0f;
    Matrix_SetIdentity(&camera->linkOrientation);
    std::snprintf(camera->filterName, sizeof(camera->filterName), "%s", "CAMERAFILTER_TYPE_NONE");
    camera->filter = EditCamera_EvalFilter(camera->filterName);
    camera->noise = 0.5f;
}

void EditCamera_Delete(QTask* task, void*) {
    EditCamera* camera = AsCamera(task);
    // The symbols go first, while the task and its helpers still exist.
    EditorRigidObj_RemoveSymbols(task);
    for (QTask*& helper : camera->helpers) {
        if (helper != nullptr) {
            Task_Delete(helper);
            helper = nullptr;
        }
    }
}

void EditCamera_Run(QTask* task, void*) { EditorRigidObj_RunChildren(task); }

void EditCamera_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = editcam_params; }

/*
EditCamera_UpdateInternalData: the filter's value, the field of view within
its range (a value that is no number takes the default 1.0), no target on
itself, and the link's pose as it is now, taken after the link itself has
been brought up to date. A link that answers no camera-target query is
dropped.
*/
void EditCamera_UpdateInternalData(QTask* task, void* data) {
    EditCamera* camera = AsCamera(task);
    camera->filterName[EDITCAMERA_FILTER_NAME - 1] = '\0';
    camera->filter = EditCamera_EvalFilter(camera->filterName);
    // Not-a-number has to be caught first, as both comparisons below are false for it and it would
    // slip through. Of the ordinary values, 0 becomes 0.001 and 5 becomes 3.
    if (std::isnan(camera->fov)) {
        camera->fov = 1.0f;
    }
    if (camera->fov < EDITCAMERA_FOV_MIN) {
        camera->fov = EDITCAMERA_FOV_MIN;
    }
    if (camera->fov > EDITCAMERA_FOV_MAX) {
        camera->fov = EDITCAMERA_FOV_MAX;
    }
    if (camera->targetId >= 0 && camera->targetId < LEVELQTASKID_COUNT &&
        LevelQTaskID_GetTask(camera->targetId) == task) {
        camera->targetId = -1;
    }
    // The pose starts from neutral so that a camera without a usable link does not keep that of an
    // earlier one.
    camera->linkPosition = {0.0, 0.0, 0.0};
    Matrix_SetIdentity(&camera->linkOrientation);
    // There are three outcomes: an id that is out of range or names no task is kept with the
    // neutral pose, a task that answers gives its pose, and a task that does not answer clears the
    // id.
    if (camera->linkId >= 0 && camera->linkId < LEVELQTASKID_COUNT && LevelQTaskID_GetTask(camera->linkId) != nullptr) {
        QTask* link = EditorObj_CameraTargetTask(camera->linkId);
        if (link != nullptr) {
            Task_SendEvent(link, Param_GetUpdateInternalDataEvent(), data);
            CameraTargetRecord record{};
            Matrix_SetIdentity(&record.orientation);
            Task_SendEvent(link, QTASK_EVENT_GETCAMERATARGET, &record);
            camera->linkPosition = record.position;
            camera->linkOrientation = record.orientation;
        } else {
            camera->linkId = -1;
        }
    }
    EditorRigidObj_UpdateChildren(task, data);
}

// Each parameter is bound to its field by offset, so fields can move within EditCamera, but a
// changed field type needs the matching ParamType here.
void EditCamera_BuildParams() {
    Enumeration_Init(&editcam_filterChoices, EnumParam_AllScriptConstants);
    Enumeration_AddPattern(&editcam_filterChoices, "CAMERAFILTER_TYPE_.*");
    ParamList* list = ParamList_Create(17);
    const uint8_t save = PARAM_FLAG_SAVE;
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(EditCamera, position)), save, nullptr);
    ParamList_Add(list, "Alpha", ParamType_GetAngle(), int(offsetof(EditCamera, alpha)), save, nullptr);
    ParamList_Add(list, "Beta", ParamType_GetAngle(), int(offsetof(EditCamera, beta)), save, nullptr);
    ParamList_Add(list, "Gamma", ParamType_GetAngle(), int(offsetof(EditCamera, gamma)), save, nullptr);
    ParamList_Add(list, "FOV", ParamType_GetReal32(), int(offsetof(EditCamera, fov)), save, nullptr);
    ParamList_Add(list, "Duration", ParamType_GetReal32(), int(offsetof(EditCamera, duration)), save, nullptr);
    ParamList_Add(list, "Link task ID", ParamType_GetInt32(), int(offsetof(EditCamera, linkId)), save, nullptr);
    ParamList_Add(list, "Update link continously", ParamType_GetBool8(),
                  int(offsetof(EditCamera, updateLinkContinuously)), save, nullptr);
    ParamList_Add(list, "Target task ID", ParamType_GetInt32(), int(offsetof(EditCamera, targetId)), save, nullptr);
    ParamList_Add(list, "Update target continously", ParamType_GetBool8(),
                  int(offsetof(EditCamera, updateTargetContinuously)), save, nullptr);
    ParamList_Add(list, "Smooth to next", ParamType_GetBool8(), int(offsetof(EditCamera, smoothToNext)), save,
                  nullptr);
    ParamList_Add(list, "Time of day (-1 means use default)", ParamType_GetReal32(),
                  int(offsetof(EditCamera, timeOfDay)), save, nullptr);
    ParamList_Add(list, "FILTER", EnumParam_GetString32Type(), int(offsetof(EditCamera, filterName)), save,
                  &editcam_filterChoices);
    ParamList_AddRanged(list, int(offsetof(EditCamera, noise)), ParamType_GetReal32(), "Noise", save, 0.0, 1.0);
    ParamList_Add(list, "Filter color", ParamType_GetRGB(), int(offsetof(EditCamera, filterColor)), save, nullptr);
    ParamList_AddRanged(list, int(offsetof(EditCamera, cameraShake)), ParamType_GetReal32(), "Camera shake", save,
                        0.0, 1.0);
    editcam_params = list;
}

}  // namespace

// ---------------------------------------------------------------------------
// EditorRigidObj

/*
EditorRigidObj_Register: the helper base opts out of the world's events by
setting them explicitly to none, so that handlers later set on QTask are
not copied down to the helpers.
*/
void EditorRigidObj_Register() {
    EditorRigidObj_Type = TaskType_Create(0, int32_t(sizeof(EditorRigidObj)), "EditorRigidObj", QTask_GetTypeID());
    const uint16_t events[] = {QTASK_EVENT_ENTER,    QTASK_EVENT_TRACELINES,      QTASK_EVENT_GETNEXTZ,
                               QTASK_EVENT_GETMATERIAL, QTASK_EVENT_GETCAMERATARGET, QTASK_EVENT_LINEOFSIGHT,
                               GetClosestVertex_Event, DynCubeObjRemove_Event,     DynCubeObjRegister_Event};
    for (uint16_t event : events) {
        if (event < QTASK_MAX_EVENTS) {
            TaskType_SetHandler(EditorRigidObj_Type, event, nullptr);
        }
    }
}

void EditorRigidObj_Unregister() { TaskType_DeleteAndClear(&EditorRigidObj_Type); }

uint16_t EditorRigidObj_GetTypeID() { return EditorRigidObj_Type; }

void EditorRigidObj_UpdateChildren(QTask* task, void* data) {
    // Children are sent null instead of the data, so helpers below them carry the update on down.
    if (data != nullptr && *static_cast<const int32_t*>(data) != 0) {
        return;
    }
    Task_SendEventToChildren(task, Param_GetUpdateInternalDataEvent(), nullptr);
}

void EditorRigidObj_RunChildren(QTask* task) { Task_RunChildren(task); }

void EditorRigidObj_RemoveSymbols(QTask* task) {
    if (LevelQTaskID_Find(task) >= 0) {
        Task_SendEventNoArg(task, QTask_GetRemoveLevelScriptSymbolsEvent());
    }
}

bool EditorRigidObj_PublishIntAs(const char* prefix, const char* suffix, void* storage, int32_t size) {
    char name[QTASK_UNIQUE_NAME_SIZE + 32];
    // Publishing and removing build the name in buffers of the same size, so a text too long is
    // cut alike in both and still matches.
    std::snprintf(name, sizeof(name), "%s%s", prefix, suffix);
    ScriptSymbol* existing = nullptr;
    if (Script_FindSymbol(name, &existing)) return false;
    ScriptNative accessor = size == 1 ? Script_GetBoolVariable : Script_GetIntVariable;
    // The symbol refers to the storage by address, so it has to be removed before that memory
    // goes.
    return Script_RegisterSymbol(name, accessor, reinterpret_cast<uintptr_t>(storage), size, SCRIPT_SYMBOL_VARIABLE,
                                 SCRIPT_TYPE_INT, 1) != nullptr;
}

// Removal goes by name alone. An object whose publish returned false must not call this, or the
// first owner's variable would be removed.
void EditorRigidObj_RemoveIntAs(const char* prefix, const char* suffix) {
    char name[QTASK_UNIQUE_NAME_SIZE + 32];
    std::snprintf(name, sizeof(name), "%s%s", prefix, suffix);
    ScriptSymbol* existing = nullptr;
    if (Script_FindSymbol(name, &existing)) Script_RemoveSymbol(name);
}

bool EditorRigidObj_PublishInt(QTask* task, const char* suffix, void* storage, int32_t size) {
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    return EditorRigidObj_PublishIntAs(unique, suffix, storage, size);
}

// The unique name is worked out again here; if it has changed since publishing, the old variable
// is not found. EditorRigidObj_RemoveIntAs with the kept prefix covers that case.
void EditorRigidObj_RemoveInt(QTask* task, const char* suffix) {
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    EditorRigidObj_RemoveIntAs(unique, suffix);
}

// ---------------------------------------------------------------------------
// EditCamera

void EditCamera_Register() {
    EditCamera_Type = TaskType_Create(0, int32_t(sizeof(EditCamera)), "EditCamera", EditorRigidObj_Type);
    uint16_t type = EditCamera_Type;
    TaskType_ReserveFlag(EDITCAMERA_TYPE_FLAG);
    TaskType_SetFlags(type, EDITCAMERA_TYPE_FLAG);
    Script_RegisterIntConstant("TASKTYPE_EDITCAMERA", type);
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, EditCamera_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, EditCamera_Delete);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, EditCamera_Run);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), EditCamera_GetParameterList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), EditCamera_UpdateInternalData);
    TaskType_SetAllowSaveAll(type);
    const uint16_t none[] = {QTASK_EVENT_TRACELINES, QTASK_EVENT_LINEOFSIGHT, QTASK_EVENT_ENTER,
                             DynCubeObjRegister_Event, DynCubeObjRemove_Event};
    for (uint16_t event : none) {
        if (event < QTASK_MAX_EVENTS) {
            TaskType_SetHandler(type, event, nullptr);
        }
    }
    EditCamera_BuildParams();
}

void EditCamera_Unregister() {
    ParamList_Free(editcam_params);
    editcam_params = nullptr;
    Enumeration_Free(&editcam_filterChoices);
    Script_RemoveSymbol("TASKTYPE_EDITCAMERA");
    TaskType_ReleaseFlag(EDITCAMERA_TYPE_FLAG);
    TaskType_DeleteAndClear(&EditCamera_Type);
}

uint16_t EditCamera_GetTypeID() { return EditCamera_Type; }

int32_t EditCamera_GetCutSceneValue(QTask* task) {
    // A CutScene_Type outside the type range cannot be searched for, so the answer is 0 without a
    // walk.
    if (task == nullptr || CutScene_Type >= QTASK_MAX_TYPES) {
        return 0;
    }
    return CutScene_GetValue(Task_FindAncestor(task, CutScene_Type));
}

// Siblings win over children on a normal step. If A is followed by B and B has a child C, a start
// at A goes to B, then to C, and C is returned; a child of A is passed over. With first set, A's
// own child is tried at once instead.
QTask* EditCamera_FindLast(QTask* task, int first) {
    bool skipSibling = first != 0;
    while (task != nullptr) {
        QTask* next = skipSibling ? nullptr : Task_FindNextSibling(task, EditCamera_Type);
        skipSibling = false;
        if (next == nullptr) {
            next = Task_FindChild(task, EditCamera_Type);
        }
        if (next == nullptr) {
            return task;
        }
        task = next;
    }
    return task;
}

// Looking from (0, 0, 0) to (0, 5, 0) gives forward (0, 1, 0), right (1, 0, 0) and up (0, 0, 1).
void EditCamera_LookBasis(const Vec3d& from, const Vec3d& to, Vec3d* forward, Vec3d* right, Vec3d* up) {
    *forward = {to.x - from.x, to.y - from.y, to.z - from.z};
    if (Vec3d_IsZero(*forward)) {
        *forward = {1.0, 0.0, 0.0};
    }
    Vec3d_Normalize(forward);
    *right = Vec3d_Cross(*forward, Vec3d{0.0, 0.0, 1.0});
    // Straight up or down the cross product is zero and could not be normalised. For forward (0,
    // 0, 1) the substitute right (1, 0, 0) leads to up (0, -1, 0).
    if (Vec3d_LengthSquared(*right) == 0.0) {
        *right = {1.0, 0.0, 0.0};
    }
    Vec3d_Normalize(right);
    *up = Vec3d_Cross(*right, *forward);
    Vec3d_Normalize(up);
}

/*
EditCamera_LookAtTarget: the columns are right, -up and forward of the
basis towards the target's camera point.
*/
void EditCamera_LookAtTarget(int32_t targetId, const Vec3d* cameraPosition, Matrix33* orientation) {
    QTask* target = EditorObj_CameraTargetTask(targetId);
    if (target == nullptr) {
        return;
    }
    CameraTargetRecord record{};
    Matrix_SetIdentity(&record.orientation);
    Task_SendEvent(target, QTASK_EVENT_GETCAMERATARGET, &record);
    Vec3d forward, right, up;
    EditCamera_LookBasis(*cameraPosition, record.position, &forward, &right, &up);
    // Negating up keeps this a proper rotation, as right x -up = forward. With right (1, 0, 0), up
    // (0, 0, 1) and forward (0, 1, 0) the rows become (1, 0, 0), (0, 0, 1) and (0, -1, 0).
    const Vec3d columns[3] = {right, {-up.x, -up.y, -up.z}, forward};
    for (int c = 0; c < 3; c++) {
        orientation->m[c] = float(columns[c].x);
        orientation->m[3 + c] = float(columns[c].y);
        orientation->m[6 + c] = float(columns[c].z);
    }
    orientation->counter = 0;
}

// Position and orientation are changed in place, so the caller has to pass the camera as it was
// placed at the link's start pose each time; feeding the result back in with the same start pose
// would add the motion twice. An id that gives no answering task leaves both untouched.
void EditCamera_FollowLink(int32_t linkId, const Vec3d* startPosition, const Matrix33* startOrientation,
                           Vec3d* cameraPosition, Matrix33* cameraOrientation) {
    QTask* link = EditorObj_CameraTargetTask(linkId);
    if (link == nullptr) {
        return;
    }
    CameraTargetRecord record{};
    Matrix_SetIdentity(&record.orientation);
    Task_SendEvent(link, QTASK_EVENT_GETCAMERATARGET, &record);
    Matrix33 back = Transposed(*startOrientation);
    Vec3d offset{cameraPosition->x - startPosition->x, cameraPosition->y - startPosition->y,
                 cameraPosition->z - startPosition->z};
    // The offset is first expressed in the link's own axes at the start, then turned by its
    // present orientation. With the link going from (10, 0, 0) unturned to (20, 5, 0) turned 90
    // degrees from x to y, a camera at (12, 0, 0) has offset (2, 0, 0), which becomes (0, 2, 0),
    // and ends at (20, 7, 0).
    Vec3d local = TransformD(back, offset);
    Vec3d moved = TransformD(record.orientation, local);
    *cameraPosition = {record.position.x + moved.x, record.position.y + moved.y, record.position.z + moved.z};
    Matrix33 turn;
    // The turn since the start: the present orientation times the inverse of the start one, which
    // is identity while the link has not rotated.
    Matrix_Multiply(record.orientation, back, &turn);
    Matrix_Multiply(turn, *cameraOrientation, cameraOrientation);
}

// ---------------------------------------------------------------------------
// Hermite segments

namespace {

template <typename Segment, typename T>
void Hermite_Init(Segment* s, T p0, T p1, T m0, T m1) {
    s->m0 = m0;
    s->p0 = p0;
    // Chosen with b so that the curve meets p1 with slope m1 at t = 1. For p0 = 0, p1 = 1 and both
    // slopes 0, a = -2 and b = 3, and t = 0.5 gives 0.5.
    s->a = T(2) * p0 - T(2) * p1 + m0 + m1;
    s->b = T(3) * p1 - T(3) * p0 - T(2) * m0 - m1;
}

}  // namespace

void HermiteSegment_Init(HermiteSegment* segment, float p0, float p1, float m0, float m1) {
    Hermite_Init(segment, p0, p1, m0, m1);
}
// Nested form of the cubic. t is not clamped, so values outside 0 .. 1 run on along the same
// curve.
float HermiteSegment_Evaluate(const HermiteSegment* s, float t) { return ((s->a * t + s->b) * t + s->m0) * t + s->p0; }
// Slope per unit of t, 3a t^2 + 2b t + m0; for a = -2, b = 3 and m0 = 0 it is 1.5 at t = 0.5.
float HermiteSegment_Derivative(const HermiteSegment* s, float t) { return (3.0f * s->a * t + 2.0f * s->b) * t + s->m0; }
// The same template computes in double throughout here, since T sets the type of the constants
// too.
void HermiteSegment_Init(HermiteSegmentD* segment, double p0, double p1, double m0, double m1) {
    Hermite_Init(segment, p0, p1, m0, m1);
}
double HermiteSegment_Evaluate(const HermiteSegmentD* s, double t) {
    return ((s->a * t + s->b) * t + s->m0) * t + s->p0;
}
double HermiteSegment_Derivative(const HermiteSegmentD* s, double t) {
    return (3.0 * s->a * t + 2.0 * s->b) * t + s->m0;
}
