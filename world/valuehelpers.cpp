// SmoothQTask, NoiseQTask, RotateAttachment and MoveRigidObj.
#include "world/valuehelpers.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "render/display.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"
#include "world/magicobj.h"
#include "world/editorobj.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/screengrab.h"
#include "world/tagitem.h"

// ---------------------------------------------------------------------------
// Published variables

struct HelperVariable {
    // Suffix joined to the task's unique name with a dot to form the script name, such as vValue
    // after the name and a dot.
    const char* suffix;
    // Address of the task's own double. It points into the task, so the symbol has to go before
    // the task does, which the Delete handlers see to.
    double* storage;
};

// Takes down the script variables under the name saved at publishing time, not the task's present
// name, so a task renamed since then still loses its old symbols. The bound flag makes a second
// call do nothing, which lets both the remove event and the Delete handler call it.
static void HelperSymbols_Remove(HelperSymbols* symbols, const char* const* suffixes, int count) {
    if (!symbols->bound) {
        return;
    }
    for (int i = 0; i < count; i++) {
        // The 16 extra bytes hold the dot, the terminator and the longest suffix used here,
        // vIdealValue with 11 characters. A longer suffix needs a larger margin.
        char name[QTASK_UNIQUE_NAME_SIZE + 16];
        std::snprintf(name, sizeof(name), "%s.%s", symbols->name, suffixes[i]);
        Script_RemoveSymbol(name);
    }
    symbols->bound = 0;
}

// Publishes a task's doubles as name.suffix variables. It can be called repeatedly: any earlier
// set is removed first. The callers pass one or two variables.
static void HelperSymbols_Publish(QTask* task, HelperSymbols* symbols, const HelperVariable* variables, int count) {
    const char* suffixes[4];
    for (int i = 0; i < count && i < 4; i++) {
        suffixes[i] = variables[i].suffix;
    }
    // Must come before the unique name is fetched, because removal rebuilds the old symbol names
    // from symbols->name, which the next call overwrites.
    HelperSymbols_Remove(symbols, suffixes, count);
    QTask_GetUniqueName(task, symbols->name, sizeof(symbols->name));
    for (int i = 0; i < count; i++) {
        char name[QTASK_UNIQUE_NAME_SIZE + 16];
        std::snprintf(name, sizeof(name), "%s.%s", symbols->name, variables[i].suffix);
        Script_RegisterRealVariable(name, variables[i].storage);
    }
    // Set last, once the names exist, so that HelperSymbols_Remove knows there is something to
    // take down.
    symbols->bound = 1;
}

// Decides whether an update event goes on to the children. The event data is an optional int32:
// null or 0 passes it down, and a nonzero value keeps the update to this task.
static bool Helper_PassesDown(void* data) { return data == nullptr || *static_cast<int32_t*>(data) == 0; }
// A missing source and an empty one count the same: the task then falls back to its plain stored
// value instead of evaluating.
static bool Helper_HasText(const LevelExpression& e) { return e.source != nullptr && e.source[0] != '\0'; }

// ---------------------------------------------------------------------------
// Smoothing

double SmoothQTask_Approach(double real, double ideal, double up, double down) {
    // A non-finite ideal leaves the value where it is, so one bad evaluation cannot spoil the
    // smoothed state that later runs build on.
    if (!std::isfinite(ideal) || !std::isfinite(real)) {
        return real;
    }
    // Moves by at most one rate per call and stops exactly on the ideal. From 0.9 towards 1.0 with
    // up at 0.25, the sum 1.15 is cut to 1.0. A rate of 0 holds the value still in that direction,
    // and so does a non-finite rate.
    if (real < ideal && std::isfinite(up)) {
        real = std::fmin(real + up, ideal);
    } else if (real > ideal && std::isfinite(down)) {
        real = std::fmax(real - down, ideal);
    }
    return real;
}

/*
SmoothQTask_Quantise: the step truncates toward zero; the truncation is done
in floating point, so a quotient beyond the 32-bit integers cannot overflow.
*/
double SmoothQTask_Quantise(double real, double step, double minimum, double maximum) {
    // With a step of 0.25, 0.9 gives a quotient of 3.6, truncated to 3, hence 0.75; -0.9 gives
    // -0.75. A step of 0 or a non-finite one turns rounding off, which also avoids the division by
    // zero.
    if (step != 0.0 && std::isfinite(step)) {
        double q = std::trunc(real / step);
        if (std::isfinite(q)) {
            real = step * q;
        }
    }
    // The limits are applied after the rounding, so a limit is returned exactly even when it is no
    // multiple of the step. The maximum is tested last and therefore wins if the two limits cross.
    if (real < minimum) {
        real = minimum;
    }
    if (real > maximum) {
        real = maximum;
    }
    return real;
}

// ---------------------------------------------------------------------------
// SmoothQTask

static uint16_t smooth_type = QTASK_TYPE_UNDEFINED;
static ParamList* smooth_params;
// Used for removal, and has to list the same suffixes that SmoothQTask_RegisterSymbols publishes;
// a name found only there would stay registered after the task is gone.
static const char* const smooth_suffixes[] = {"vRealValue", "vIdealValue"};

static void SmoothQTask_Create(QTask* task, void*) {
    SmoothQTask* s = reinterpret_cast<SmoothQTask*>(task);
    s->position = {0, 0, 0};
    Matrix_SetIdentity(&s->orientation);
    s->ideal = s->real = s->initialIdeal = s->initialReal = 0.0;
    s->increment = s->decrement = s->minimum = 0.0;
    // With these defaults, rounding to whole numbers and then clamping to 0..1 leaves 0 or 1 as
    // the result. Intermediate values need a smaller step or a step of 0.
    s->maximum = 1.0;
    s->step = 1.0;
    LevelExpression_Init(&s->value);
    // Has to be cleared before the first publish, since HelperSymbols_Publish starts with a
    // removal that would otherwise build names from an unset buffer.
    s->symbols.bound = 0;
}

static void SmoothQTask_Run(QTask* task, void*) {
    SmoothQTask* s = reinterpret_cast<SmoothQTask*>(task);
    // The children go first, so the expression below is evaluated after they have had their turn
    // in this run.
    Task_RunChildren(task);
    double ideal = Helper_HasText(s->value) ? LevelExpression_Evaluate(&s->value, task) : s->initialIdeal;
    // A non-finite result is dropped and the previous ideal stays in force, so the value goes on
    // approaching the last good target.
    if (std::isfinite(ideal)) {
        s->ideal = ideal;
    }
    s->real = SmoothQTask_Approach(s->real, s->ideal, s->increment, s->decrement);
    // The rounded and limited value is stored back into real, so the next run starts its approach
    // from the published number and not from an unrounded one.
    s->real = SmoothQTask_Quantise(s->real, s->step, s->minimum, s->maximum);
}

static void SmoothQTask_UpdateInternalData(QTask* task, void* data) {
    SmoothQTask* s = reinterpret_cast<SmoothQTask*>(task);
    if (Helper_PassesDown(data)) {
        Task_SendEventToChildren(task, Param_GetUpdateInternalDataEvent(), data);
    }
    // The source text is an editable parameter, so the expression is compiled again on each
    // update.
    LevelExpression_Compile(&s->value, task);
    // An update restarts the smoothing from the initial real value, with 0 standing in for a
    // non-finite one. The ideal is left alone, as the next run works it out anew.
    s->real = std::isfinite(s->initialReal) ? s->initialReal : 0.0;
}

static void SmoothQTask_RegisterSymbols(QTask* task, void*) {
    SmoothQTask* s = reinterpret_cast<SmoothQTask*>(task);
    // The order and spelling match smooth_suffixes. The addresses are those of the live fields
    // that Run rewrites, so nothing has to be published again when the values change.
    const HelperVariable v[] = {{"vRealValue", &s->real}, {"vIdealValue", &s->ideal}};
    HelperSymbols_Publish(task, &s->symbols, v, 2);
}
static void SmoothQTask_RemoveSymbols(QTask* task, void*) {
    HelperSymbols_Remove(&reinterpret_cast<SmoothQTask*>(task)->symbols, smooth_suffixes, 2);
}
// The symbols go first, while the fields they point to still exist; then the expression is freed.
// Removal does nothing if the task was never published.
static void SmoothQTask_Delete(QTask* task, void*) {
    SmoothQTask_RemoveSymbols(task, nullptr);
    LevelExpression_Free(&reinterpret_cast<SmoothQTask*>(task)->value);
}
// The event data is the address of a ParamList pointer to fill in. The list is shared by all tasks
// of the type and stays owned by it, so the receiver must not free it.
static void SmoothQTask_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = smooth_params; }

// The parameters both smoothing types share, up to the decrement.
template <typename T>
static void Helper_AddSmoothingParams(ParamList* list) {
    // The offsets come from the template type, so both structs can share these seven entries even
    // if the fields sit at different places. Each type used here must have fields of these names.
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), offsetof(T, position), 7, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), offsetof(T, orientation), 7, nullptr);
    ParamList_Add(list, "Value", ParamType_GetVarString(), offsetof(T, value.source), 7, nullptr);
    ParamList_Add(list, "Initial ideal value", ParamType_GetReal64(), offsetof(T, initialIdeal), 7, nullptr);
    ParamList_Add(list, "Initial real value", ParamType_GetReal64(), offsetof(T, initialReal), 7, nullptr);
    ParamList_Add(list, "Increment value", ParamType_GetReal64(), offsetof(T, increment), 7, nullptr);
    ParamList_Add(list, "Decrement value", ParamType_GetReal64(), offsetof(T, decrement), 7, nullptr);
}
// Kept apart from the shared seven so that NoiseQTask can put its four random settings in between.
template <typename T>
static void Helper_AddFinalParams(ParamList* list) {
    ParamList_Add(list, "Minimum final value", ParamType_GetReal64(), offsetof(T, minimum), 7, nullptr);
    ParamList_Add(list, "Maximum final value", ParamType_GetReal64(), offsetof(T, maximum), 7, nullptr);
    ParamList_Add(list, "Step value", ParamType_GetReal64(), offsetof(T, step), 7, nullptr);
}

// Fills in the handlers the four task types have in common. Pass null for reg when a type
// publishes no script variables; rem is then ignored as well, so the two belong together.
static void Helper_SetCommonHandlers(uint16_t type, QTaskHandler create, QTaskHandler run, QTaskHandler del,
                                     QTaskHandler update, QTaskHandler list, QTaskHandler reg, QTaskHandler rem) {
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, run);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, del);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), update);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), list);
    if (reg != nullptr) {
        TaskType_SetHandler(type, QTask_GetRegisterLevelScriptSymbolsEvent(), reg);
        TaskType_SetHandler(type, QTask_GetRemoveLevelScriptSymbolsEvent(), rem);
    }
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
}

void SmoothQTask_Register() {
    smooth_type = TaskType_Create(0, sizeof(SmoothQTask), "SmoothQTask", EditorRigidObj_GetTypeID());
    Helper_SetCommonHandlers(smooth_type, SmoothQTask_Create, SmoothQTask_Run, SmoothQTask_Delete,
                             SmoothQTask_UpdateInternalData, SmoothQTask_GetParameterList, SmoothQTask_RegisterSymbols,
                             SmoothQTask_RemoveSymbols);
    // Ten entries: seven from the smoothing helper and three from the final one. The count has to
    // follow when a parameter is added.
    smooth_params = ParamList_Create(10);
    Helper_AddSmoothingParams<SmoothQTask>(smooth_params);
    Helper_AddFinalParams<SmoothQTask>(smooth_params);
    Script_RegisterIntConstant("TASKTYPE_SMOOTHQTASK", smooth_type);
}

// Drops the script constant and the parameter list before the type itself. The pointer is cleared
// so that no stale list is left behind after the free.
void SmoothQTask_Unregister() {
    Script_RemoveSymbol("TASKTYPE_SMOOTHQTASK");
    ParamList_Free(smooth_params);
    smooth_params = nullptr;
    TaskType_DeleteAndClear(&smooth_type);
}

uint16_t SmoothQTask_GetTypeID() { return smooth_type; }

// ---------------------------------------------------------------------------
// NoiseQTask

static uint16_t noise_type = QTASK_TYPE_UNDEFINED;
static ParamList* noise_params;
// Must match the suffix published in NoiseQTask_RegisterSymbols, for the same reason as
// smooth_suffixes.
static const char* const noise_suffixes[] = {"vValue"};

static void NoiseQTask_Create(QTask* task, void*) {
    NoiseQTask* n = reinterpret_cast<NoiseQTask*>(task);
    n->position = {0, 0, 0};
    Matrix_SetIdentity(&n->orientation);
    n->ideal = n->output = n->smoothed = n->noise = 0.0;
    // Starting at 0 makes the first run draw a noise value at once.
    n->countdown = 0;
    n->initialIdeal = n->initialReal = n->increment = n->decrement = 0.0;
    n->randomMinimum = n->randomMaximum = 0.0;
    n->timeMinimum = n->timeMaximum = 0;
    n->minimum = 0.0;
    n->maximum = 1.0;
    n->step = 1.0;
    LevelExpression_Init(&n->value);
    // The generator state lives in the task, so drawing numbers for one task does not advance the
    // sequence of another.
    Random_Seed(&n->random);
    n->symbols.bound = 0;
}

// Keeps three values apart: smoothed follows the ideal, noise is the offset last drawn, and output
// is what scripts see. Smoothed is never rounded here, so small increments add up over many runs
// even when the step is large.
static void NoiseQTask_Run(QTask* task, void*) {
    NoiseQTask* n = reinterpret_cast<NoiseQTask*>(task);
    Task_RunChildren(task);
    double ideal = Helper_HasText(n->value) ? LevelExpression_Evaluate(&n->value, task) : n->initialIdeal;
    if (std::isfinite(ideal)) {
        n->ideal = ideal;
    }
    n->smoothed = SmoothQTask_Approach(n->smoothed, n->ideal, n->increment, n->decrement);
    // The noise is held while the countdown runs. A draw that sets it to 3 is followed by three
    // runs that only count down, and the fourth draws again; a countdown of 0 draws on every run.
    if (n->countdown > 0) {
        n->countdown -= 1;
    } else {
        n->countdown = n->timeMinimum;
        if (n->timeMaximum != n->timeMinimum) {
            RandomState& r = n->random;
            // Advances the three-word random state in place and takes s0 as the new number.
            // Random_Fraction below works on the same state, so the order of the two draws affects
            // the sequence.
            r.s2 ^= r.s0 >> 7;
            r.s1 ^= r.s2;
            r.s0 += r.s1;
            // The added 1 makes the maximum reachable: times 10 to 14 give a span of 5, a
            // remainder of 0 to 4 and a countdown of 10 to 14. The sum wraps to 0 when the maximum
            // is one below the minimum, and the test for 0 avoids a remainder by zero.
            uint32_t span = static_cast<uint32_t>(n->timeMaximum - n->timeMinimum) + 1u;
            n->countdown += static_cast<int32_t>(span != 0 ? r.s0 % span : r.s0);
        }
        n->noise = n->randomMinimum;
        // Scales a fraction into the range: from 0.2 to 0.6, a fraction of 0.5 gives 0.4. When the
        // maximum is not above the minimum, no fraction is drawn and the noise is the minimum
        // itself.
        if (n->randomMaximum - n->randomMinimum > 0.0) {
            n->noise += Random_Fraction(&n->random) * (n->randomMaximum - n->randomMinimum);
        }
    }
    n->output = n->smoothed;
    // The noise reaches the output only during a screen grab. The countdown and the draws above go
    // on regardless, so the sequence does not wait for a grab to begin.
    if (ScreenGrab_IsGrabbing()) {
        n->output += n->noise;
    }
    // Applied after the noise, so the published value keeps to the step and the limits with the
    // noise included.
    n->output = SmoothQTask_Quantise(n->output, n->step, n->minimum, n->maximum);
}

static void NoiseQTask_UpdateInternalData(QTask* task, void* data) {
    NoiseQTask* n = reinterpret_cast<NoiseQTask*>(task);
    if (Helper_PassesDown(data)) {
        Task_SendEventToChildren(task, Param_GetUpdateInternalDataEvent(), data);
    }
    LevelExpression_Compile(&n->value, task);
    // Only the smoothed value restarts; the output follows from it on the next run.
    n->smoothed = std::isfinite(n->initialReal) ? n->initialReal : 0.0;
}

static void NoiseQTask_RegisterSymbols(QTask* task, void*) {
    NoiseQTask* n = reinterpret_cast<NoiseQTask*>(task);
    const HelperVariable v[] = {{"vValue", &n->output}};
    HelperSymbols_Publish(task, &n->symbols, v, 1);
}
static void NoiseQTask_RemoveSymbols(QTask* task, void*) {
    HelperSymbols_Remove(&reinterpret_cast<NoiseQTask*>(task)->symbols, noise_suffixes, 1);
}
static void NoiseQTask_Delete(QTask* task, void*) {
    NoiseQTask_RemoveSymbols(task, nullptr);
    LevelExpression_Free(&reinterpret_cast<NoiseQTask*>(task)->value);
}
static void NoiseQTask_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = noise_params; }

void NoiseQTask_Register() {
    noise_type = TaskType_Create(0, sizeof(NoiseQTask), "NoiseQTask", EditorRigidObj_GetTypeID());
    Helper_SetCommonHandlers(noise_type, NoiseQTask_Create, NoiseQTask_Run, NoiseQTask_Delete,
                             NoiseQTask_UpdateInternalData, NoiseQTask_GetParameterList, NoiseQTask_RegisterSymbols,
                             NoiseQTask_RemoveSymbols);
    // Fourteen entries: seven shared, four random settings and three final ones.
    noise_params = ParamList_Create(14);
    Helper_AddSmoothingParams<NoiseQTask>(noise_params);
    ParamList_Add(noise_params, "Minimum random value", ParamType_GetReal64(), offsetof(NoiseQTask, randomMinimum), 7,
                  nullptr);
    ParamList_Add(noise_params, "Maximum random value", ParamType_GetReal64(), offsetof(NoiseQTask, randomMaximum), 7,
                  nullptr);
    ParamList_Add(noise_params, "Minimum time between random switches", ParamType_GetInt32(),
                  offsetof(NoiseQTask, timeMinimum), 7, nullptr);
    ParamList_Add(noise_params, "Maximum time between random switches", ParamType_GetInt32(),
                  offsetof(NoiseQTask, timeMaximum), 7, nullptr);
    Helper_AddFinalParams<NoiseQTask>(noise_params);
    Script_RegisterIntConstant("TASKTYPE_NOISEQTASK", noise_type);
}

void NoiseQTask_Unregister() {
    Script_RemoveSymbol("TASKTYPE_NOISEQTASK");
    ParamList_Free(noise_params);
    noise_params = nullptr;
    TaskType_DeleteAndClear(&noise_type);
}

uint16_t NoiseQTask_GetTypeID() { return noise_type; }

// ---------------------------------------------------------------------------
// RotateAttachment

static uint16_t rotate_type = QTASK_TYPE_UNDEFINED;
static ParamList* rotate_params;
// The RotateAttachment whose children are running at the moment, or null. This is how the script
// function, which receives no task, finds the one it should act on.
static RotateAttachment* rotate_running;

// Weak references only: releasing them leaves the tasks alone.
static void RotateAttachment_Release(RotateAttachment* r) {
    // Each pointer is cleared after its release, so calling this again, as an update followed by a
    // delete does, releases nothing twice.
    if (r->magic != nullptr) {
        Task_ReleaseRef(r->magic);
        r->magic = nullptr;
    }
    if (r->owner != nullptr) {
        Task_ReleaseRef(r->owner);
        r->owner = nullptr;
    }
}

static void RotateAttachment_Create(QTask* task, void*) {
    RotateAttachment* r = reinterpret_cast<RotateAttachment*>(task);
    r->magic = r->owner = nullptr;
    for (int i = 0; i < 3; i++) {
        r->increment[i] = r->target[i] = r->current[i] = 0.0f;
    }
    r->instance = 0;
    r->modelName[0] = '\0';
}

static void RotateAttachment_Delete(QTask* task, void*) { RotateAttachment_Release(reinterpret_cast<RotateAttachment*>(task)); }

// Looks up the attachment to turn: from the nearest RigidDynCubeObj ancestor to its magic
// container, then to the child of the wanted model and instance. If any of these is missing, both
// references stay null and Run does no more than run the children.
static void RotateAttachment_UpdateInternalData(QTask* task, void*) {
    RotateAttachment* r = reinterpret_cast<RotateAttachment*>(task);
    RotateAttachment_Release(r);
    for (int i = 0; i < 3; i++) {
        // A speed edited as a parameter applies at once; only the script function sets up a
        // gradual change.
        r->current[i] = r->target[i];
        r->increment[i] = 0.0f;
    }
    QTask* owner = Task_FindAncestorDerived(task, RigidDynCubeObj_GetTypeID());
    if (owner == nullptr) {
        return;
    }
    QTask* container = reinterpret_cast<RigidDynCubeObj*>(owner)->model.magicContainer;
    if (container == nullptr) {
        return;
    }
    // Forces a terminator into the fixed-size buffer before strcmp reads it.
    r->modelName[sizeof(r->modelName) - 1] = '\0';
    int n = r->instance;
    for (QTask* child = Task_GetFirstChild(container); child != nullptr; child = Task_GetNextSibling(child)) {
        // The range test comes first, so that TaskType_IsA is not asked about a type ID beyond the
        // limit.
        if (MagicObj_Type >= QTASK_MAX_TYPES || !TaskType_IsA(child->type, MagicObj_Type)) {
            continue;
        }
        const char* name = RigidDynCubeObj_GetModelName(child);
        if (name == nullptr || std::strcmp(name, r->modelName) != 0) {
            continue;
        }
        // Counts down over the matching children only. With models A, B, A and instance 1, the
        // first A lowers n to 0, B is skipped by name and the second A is taken.
        if (n-- == 0) {
            r->magic = Task_NewRef(child);
            r->owner = Task_NewRef(owner);
            return;
        }
    }
}

// Rows normalised, then the third rebuilt from the first two and the second from the third and first.
static void RotateAttachment_Orthonormalise(Matrix33* m) {
    Vec3 x{m->m[0], m->m[1], m->m[2]};
    Vec3 y{m->m[3], m->m[4], m->m[5]};
    auto normalise = [](Vec3& v) {
        float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A zero-length row is left as it is, which avoids dividing by zero.
        if (l > 0.0f) {
            v = {v.x / l, v.y / l, v.z / l};
        }
    };
    auto cross = [](const Vec3& a, const Vec3& b) {
        return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    normalise(x);
    normalise(y);
    // The first row keeps its direction and the others give way. Rows (1, 0, 0) and (0.1, 1, 0)
    // give a third row of (0, 0, 1) once normalised, and crossing that with the first turns the
    // second into (0, 1, 0).
    Vec3 z = cross(x, y);
    normalise(z);
    y = cross(z, x);
    normalise(y);
    const float rows[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
    std::memcpy(m->m, rows, sizeof(rows));
    m->counter = 0;
}

static void RotateAttachment_Run(QTask* task, void*) {
    RotateAttachment* r = reinterpret_cast<RotateAttachment*>(task);
    // The previous pointer is saved and put back, so a RotateAttachment nested among the children
    // does not cut the outer one off from script calls made by its later children.
    RotateAttachment* outer = rotate_running;
    rotate_running = r;
    // Runs before the speeds are stepped, so a target speed set by a child's script already counts
    // in this run.
    Task_RunChildren(task);
    rotate_running = outer;
    // The reference is weak, so the attachment may have gone since the last update; there is then
    // nothing to turn.
    QTask* magic = QTaskRef_GetTask(r->magic);
    if (magic == nullptr) {
        return;
    }
    for (int i = 0; i < 3; i++) {
        // Steps each speed towards its target and stops there. With current 0, target 0.2 and
        // increment 0.05 it arrives after four runs, and the clamp holds it from then on. The sign
        // of the increment chooses which side to clamp.
        float next = r->current[i] + r->increment[i];
        r->current[i] = r->increment[i] >= 0.0f ? std::fmin(next, r->target[i]) : std::fmax(next, r->target[i]);
    }
    Matrix33 rotation;
    // The current speeds serve directly as angles, so each is the turn made per run and not per
    // second.
    Matrix_FromAngles(&rotation, r->current[0], r->current[1], r->current[2]);
    ModelObj* model = &reinterpret_cast<RigidDynCubeObj*>(magic)->model;
    Matrix_Multiply(model->relativeOrientation, rotation, &model->relativeOrientation);
    // Needed on every run, because the orientation is a running product and float rounding would
    // slowly skew and scale it.
    RotateAttachment_Orthonormalise(&model->relativeOrientation);
    // Sent last, when the attachment's relative orientation is complete.
    Task_SendEventNoArg(magic, UpdateAttachment_Event);
}

/*
RotateAttachment_SetTargetSpeed (axis, steps, speed): the running
RotateAttachment heads for the speed on that axis over the given steps.
*/
static ScriptValue* RotateAttachment_NativeSetTargetSpeed(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // The same zero result goes back on every path, so a script cannot tell a refused call from an
    // accepted one by it.
    result->i = 0;
    result->r = 0.0;
    result->s = "";
    if (Script_GetArgCount(ctx) != 3) {
        return result;
    }
    int32_t axis = Script_GetIntArg(0, ctx);
    int32_t steps = Script_GetIntArg(1, ctx);
    double speed = Script_GetRealArg(2, ctx);
    RotateAttachment* r = rotate_running;
    // Works only while a RotateAttachment is running its children. Outside that time, or with an
    // axis other than 0, 1 or 2 or a non-finite speed, the speeds stay unchanged.
    if (r == nullptr || axis < 0 || axis > 2 || !std::isfinite(speed)) {
        return result;
    }
    // Zero or negative steps count as one, so the division below is valid and the target is
    // reached in a single step.
    if (steps < 1) {
        steps = 1;
    }
    r->target[axis] = static_cast<float>(speed);
    // Measured from the current speed, so a call made during an earlier change carries on smoothly
    // from there.
    r->increment[axis] = (r->target[axis] - r->current[axis]) / static_cast<float>(steps);
    return result;
}

static void RotateAttachment_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = rotate_params; }

void RotateAttachment_Register() {
    rotate_type = TaskType_Create(0, sizeof(RotateAttachment), "RotateAttachment", QTask_GetTypeID());
    Helper_SetCommonHandlers(rotate_type, RotateAttachment_Create, RotateAttachment_Run, RotateAttachment_Delete,
                             RotateAttachment_UpdateInternalData, RotateAttachment_GetParameterList, nullptr, nullptr);
    rotate_params = ParamList_Create(5);
    // The editable range is a quarter of pi, about 0.785, in either direction, for each axis and
    // each run.
    const double quarter = MATH_PI / 4.0;
    ParamList_AddRanged(rotate_params, offsetof(RotateAttachment, target[0]), ParamType_GetReal32(),
                        "AlphaRotationSpeed", 7, -quarter, quarter);
    ParamList_AddRanged(rotate_params, offsetof(RotateAttachment, target[1]), ParamType_GetReal32(),
                        "BetaRotationSpeed", 7, -quarter, quarter);
    ParamList_AddRanged(rotate_params, offsetof(RotateAttachment, target[2]), ParamType_GetReal32(),
                        "GammaRotationSpeed", 7, -quarter, quarter);
    ParamList_AddRanged(rotate_params, offsetof(RotateAttachment, instance), ParamType_GetInt32(),
                        "Attachment model instance", 7, 0.0, 10.0);
    ParamList_Add(rotate_params, "Attachment model", ParamType_GetString16(), offsetof(RotateAttachment, modelName), 7,
                  nullptr);
    Script_RegisterFunction("RotateAttachment_SetTargetSpeed", RotateAttachment_NativeSetTargetSpeed, 3);
}

void RotateAttachment_Unregister() {
    Script_RemoveSymbol("RotateAttachment_SetTargetSpeed");
    ParamList_Free(rotate_params);
    rotate_params = nullptr;
    // Leaves the script function no task to reach after the type is gone.
    rotate_running = nullptr;
    TaskType_DeleteAndClear(&rotate_type);
}

uint16_t RotateAttachment_GetTypeID() { return rotate_type; }

// ---------------------------------------------------------------------------
// MoveRigidObj

static uint16_t move_type = QTASK_TYPE_UNDEFINED;
static ParamList* move_params;
static const char* const move_suffixes[] = {"vValue"};

double MoveRigidObj_WrapValue(double value, double fallback) {
    // The fallback is the caller's choice: Run passes the value last applied, which amounts to no
    // change, while the update passes 0, which shows pose 0.
    if (!std::isfinite(value)) {
        return fallback;
    }
    // Brings negative values up by a period of 2 before the wrap to 1 below: -0.25 becomes 1.75
    // and then 0.75.
    if (value < 0.0) {
        value = std::fmod(value, 2.0);
        if (value < 0.0) {
            value += 2.0;
        }
    }
    // Whole numbers above 1 end at 1 and not at 0, so 2.0 shows pose 1, while 1.25 gives 0.25. The
    // value 1.0 itself is left untouched.
    if (value > 1.0) {
        value = std::fmod(value, 1.0);
        if (value == 0.0) {
            value = 1.0;
        }
    }
    return value;
}

void MoveRigidObj_Apply(MoveRigidObj* object, double value) {
    // The whole part picks the starting pose and the fraction the blend towards the other. A value
    // of 0.25 gives three quarters of pose 0 and one quarter of pose 1; 1.0 starts from pose 1
    // with a fraction of 0, which is pose 1 exactly.
    int i = static_cast<int>(value);
    if (i < 0 || i > 1) {
        i = 0;
    }
    int j = (i + 1) % 2;
    double f = value - i;
    const Vec3d& a = object->position[i];
    const Vec3d& b = object->position[j];
    Vec3d position{(1 - f) * a.x + f * b.x, (1 - f) * a.y + f * b.y, (1 - f) * a.z + f * b.z};
    float ff = static_cast<float>(f);
    Matrix33 orientation;
    // The angles are blended one by one as plain numbers, and the matrix is built from the result.
    Matrix_FromAngles(&orientation, (1 - ff) * object->alpha[i] + ff * object->alpha[j],
                      (1 - ff) * object->beta[i] + ff * object->beta[j],
                      (1 - ff) * object->gamma[i] + ff * object->gamma[j]);
    ModelObj* model = &object->rigid.model;
    model->orientation = orientation;
    // An object without a world only has its position and orientation set.
    if (model->world != nullptr) {
        CubeWorld_Move(&position, &model->base, model->world, RigidObj_GetRadius(&object->rigid));
    }
    model->base.obj.position = position;
    // Remembered so that Run can skip the move while the value stays the same.
    object->lastApplied = value;
}

static void MoveRigidObj_Create(QTask* task, void*) {
    MoveRigidObj* m = reinterpret_cast<MoveRigidObj*>(task);
    CubeWorld* world = Game_GetCurrentWorld();
    RigidObj_Reset(&m->rigid, world);
    m->rigid.model.world = world;
    m->rigid.directDraw = 0;
    for (int p = 0; p < 2; p++) {
        m->position[p] = m->positionCopy[p] = {0, 0, 0};
        m->alpha[p] = m->beta[p] = m->gamma[p] = 0.0f;
        // Differs from the zero angles set above, so the first update sees a pose as edited unless
        // its angles have all become -1 and its position is still zero.
        m->alphaCopy[p] = m->betaCopy[p] = m->gammaCopy[p] = -1.0f;
    }
    m->modelName[0] = m->appliedModel[0] = '\0';
    m->value = 0.0;
    // Lies outside the 0 to 1 that wrapping yields, so the first finite value counts as new.
    m->lastApplied = -1.0;
    m->animate = 0;
    LevelExpression_Init(&m->morph);
    m->symbols.bound = 0;
    // Set before the insertion below, which passes this radius on to the world.
    m->rigid.model.base.obj.radius = RigidObj_GetRadius(&m->rigid);
    if (world != nullptr) {
        CubeWorld_Insert(&m->rigid.model.base, &m->position[0], world, m->rigid.model.base.obj.radius);
    }
}

static void MoveRigidObj_RemoveSymbols(QTask* task, void*) {
    HelperSymbols_Remove(&reinterpret_cast<MoveRigidObj*>(task)->symbols, move_suffixes, 1);
}
static void MoveRigidObj_RegisterSymbols(QTask* task, void*) {
    MoveRigidObj* m = reinterpret_cast<MoveRigidObj*>(task);
    const HelperVariable v[] = {{"vValue", &m->value}};
    HelperSymbols_Publish(task, &m->symbols, v, 1);
}

static void MoveRigidObj_Delete(QTask* task, void*) {
    MoveRigidObj* m = reinterpret_cast<MoveRigidObj*>(task);
    // Comes first, because the published variable points at a field of this task.
    MoveRigidObj_RemoveSymbols(task, nullptr);
    LevelExpression_Free(&m->morph);
    ModelObj* model = &m->rigid.model;
    // The object leaves the world only if it is still filed there, and before its model is taken
    // away.
    if (DynCubeObj_IsFiled(&model->base) && model->world != nullptr) {
        CubeWorld_Remove(model->world, &model->base);
    }
    if (model->model != nullptr) {
        ModelObj_SetModel(nullptr, model, 0);
    }
}

static void MoveRigidObj_Run(QTask* task, void*) {
    MoveRigidObj* m = reinterpret_cast<MoveRigidObj*>(task);
    Task_RunChildren(task);
    if (Helper_HasText(m->morph)) {
        double v = LevelExpression_Evaluate(&m->morph, task);
        // A failed evaluation keeps the previous value, so the object stays in its place.
        if (std::isfinite(v)) {
            m->value = v;
        }
    }
    double value = MoveRigidObj_WrapValue(m->value, m->lastApplied);
    // Spares the matrix and the world move when nothing has changed. A non-finite value also ends
    // here, as wrapping then returns lastApplied itself.
    if (value == m->lastApplied || value < 0.0) {
        return;
    }
    MoveRigidObj_Apply(m, value);
}

// Compares a pose with its saved copy and brings the copy up to date, so an edit is reported once.
// The position is compared byte for byte, hence 0.0 and -0.0 count as different.
static bool MoveRigidObj_PoseEdited(MoveRigidObj* m, int p) {
    bool edited = std::memcmp(&m->position[p], &m->positionCopy[p], sizeof(Vec3d)) != 0 ||
                  m->alpha[p] != m->alphaCopy[p] || m->beta[p] != m->betaCopy[p] || m->gamma[p] != m->gammaCopy[p];
    if (edited) {
        m->positionCopy[p] = m->position[p];
        m->alphaCopy[p] = m->alpha[p];
        m->betaCopy[p] = m->beta[p];
        m->gammaCopy[p] = m->gamma[p];
    }
    return edited;
}

static void MoveRigidObj_UpdateInternalData(QTask* task, void* data) {
    MoveRigidObj* m = reinterpret_cast<MoveRigidObj*>(task);
    // Jumps to the pose just edited so that the change can be seen. Counting down lets pose 0 win
    // when both have changed, as on a first update where both differ from their copies.
    for (int p = 1; p >= 0; p--) {
        if (MoveRigidObj_PoseEdited(m, p)) {
            m->value = p;
        }
    }
    m->modelName[sizeof(m->modelName) - 1] = '\0';
    // The model is looked up and set only when its name has changed. An empty name sets a null
    // model.
    if (std::strcmp(m->modelName, m->appliedModel) != 0) {
        std::memcpy(m->appliedModel, m->modelName, sizeof(m->appliedModel));
        VirModel* model = m->modelName[0] != '\0' ? MTP_GetVirModel(m->modelName) : nullptr;
        ModelObj_SetModel(model, &m->rigid.model, 0);
    }
    // Called directly and not left to Run: after a pose edit the value may equal lastApplied, and
    // Run would then skip the move.
    MoveRigidObj_Apply(m, MoveRigidObj_WrapValue(m->value, 0.0));
    if (Helper_PassesDown(data)) {
        Task_SendEventToChildren(task, Param_GetUpdateInternalDataEvent(), data);
    }
    LevelExpression_Compile(&m->morph, task);
}

static void MoveRigidObj_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = move_params; }

void MoveRigidObj_Register() {
    move_type = TaskType_Create(0, sizeof(MoveRigidObj), "MoveRigidObj", RigidDynCubeObj_GetTypeID());
    Helper_SetCommonHandlers(move_type, MoveRigidObj_Create, MoveRigidObj_Run, MoveRigidObj_Delete,
                             MoveRigidObj_UpdateInternalData, MoveRigidObj_GetParameterList,
                             MoveRigidObj_RegisterSymbols, MoveRigidObj_RemoveSymbols);
    // Twelve entries: four for each of the two poses and four single ones.
    move_params = ParamList_Create(12);
    for (int p = 0; p < 2; p++) {
        static const char* const names[2][4] = {{"Position 0", "Alpha 0", "Beta 0", "Gamma 0"},
                                                {"Position 1", "Alpha 1", "Beta 1", "Gamma 1"}};
        // Adds p elements to the array's offset, so one loop describes both poses; the angles
        // below do the same with floats.
        ParamList_Add(move_params, names[p][0], ParamType_GetObjectPos(),
                      static_cast<int>(offsetof(MoveRigidObj, position) + p * sizeof(Vec3d)), 7, nullptr);
        ParamList_Add(move_params, names[p][1], ParamType_GetAngle(),
                      static_cast<int>(offsetof(MoveRigidObj, alpha) + p * sizeof(float)), 7, nullptr);
        ParamList_Add(move_params, names[p][2], ParamType_GetAngle(),
                      static_cast<int>(offsetof(MoveRigidObj, beta) + p * sizeof(float)), 7, nullptr);
        ParamList_Add(move_params, names[p][3], ParamType_GetAngle(),
                      static_cast<int>(offsetof(MoveRigidObj, gamma) + p * sizeof(float)), 7, nullptr);
    }
    ParamList_Add(move_params, "Model", ParamType_GetString16(), offsetof(MoveRigidObj, modelName), 3, nullptr);
    ParamList_Add(move_params, "Morph value", ParamType_GetVarString(), offsetof(MoveRigidObj, morph.source), 7,
                  nullptr);
    ParamList_Add(move_params, "Value", ParamType_GetReal64(), offsetof(MoveRigidObj, value), 3, nullptr);
    ParamList_Add(move_params, "Animate", ParamType_GetBool8(), offsetof(MoveRigidObj, animate), 3, nullptr);
    Script_RegisterIntConstant("TASKTYPE_MOVERIGIDOBJ", move_type);
}

void MoveRigidObj_Unregister() {
    Script_RemoveSymbol("TASKTYPE_MOVERIGIDOBJ");
    ParamList_Free(move_params);
    move_params = nullptr;
    TaskType_DeleteAndClear(&move_type);
}

uint16_t MoveRigidObj_GetTypeID() { return move_type; }
