// Environment sound and ambient areas.
#include "objects/ambientarea.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/flowclock.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "game/game.h"
#include "sound/sounddef.h"
#include "sound/sounddefgraph.h"
#include "sound/sounddefsound.h"
#include "sound/sounddeftrigger.h"
#include "world/cameracube.h"
#include "world/qobj.h"
#include "world/worldquery.h"

// Gives a level its background sounds. An EnvironmentSound holds one instance of a named sound,
// created at volume 0; an AmbientArea is an oriented box that plays sounds drawn at random from a
// list while the listener is in it or within its margin. Parameters are written straight into the
// task's fields, the update event turns them into working state (names, pause, compiled
// expression, noisy list entry), and each run step then works out a volume and starts, adjusts or
// drops the sound. The areas share the noisy list and the listener source. Registration has to
// come first, since it creates the types, the parameter lists and the noisy list.
uint16_t EnvironmentSound_Type = QTASK_TYPE_UNDEFINED;
uint16_t AmbientArea_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t AMBIENTAREA_PARAM_FLAGS = 7;
constexpr double AMBIENTAREA_UNITS_PER_METRE = 4096.0;
constexpr double AMBIENTAREA_STEPS_PER_SECOND = 30.0;
// In seconds. 30 * 0.667 + 1 gives 21 steps, so by default the volume rises from 0 to 1 in 21
// steps of 1/21.
constexpr double AMBIENTAREA_DEFAULT_FADE = 0.6666666666666666;

ParamList* environmentsound_params;
ParamList* ambientarea_params;
// Areas with a noise level above 0. Entries are plain task pointers that get cast to AmbientArea
// unchecked, so nothing else may be added and an area has to leave the list before its memory
// goes. Null outside the time between registering and unregistering.
QTaskList* ambientarea_noisy;
// Null selects AmbientArea_GameListener.
AmbientAreaListenerFn ambientarea_listener;

EnvironmentSound* EnvironmentSound_Of(QTask* task) { return reinterpret_cast<EnvironmentSound*>(task); }
AmbientArea* AmbientArea_Of(QTask* task) { return reinterpret_cast<AmbientArea*>(task); }

// Lets go of a held sound. The weak reference is released in either case; deleteTask also deletes
// the sound if it still exists, which has to happen first because the reference is the only way to
// reach it. The slot ends up null, which the run step reads as "no sound held".
void AmbientArea_DropInstance(QTaskRef** instance, bool deleteTask) {
    if (deleteTask) {
        if (QTask* task = QTaskRef_GetTask(*instance)) Task_Delete(task);
    }
    if (*instance != nullptr) Task_DeleteRef(instance);
    *instance = nullptr;
}

void AmbientArea_SendVolume(QTask* instance, double volume) {
    SoundVolumeFactors factors{-1.0f, float(volume)};
    Task_SendEvent(instance, SetSoundVolume_Event, &factors);
}

// --- EnvironmentSound ----------------------------------------------------------------------

void EnvironmentSound_OnUpdate(QTask* task, void*) {
    // Rebuilds the sound from the current name, so repeated updates never leave two instances
    // behind. With an empty name, or when no instance can be made, the slot stays null.
    EnvironmentSound* e = EnvironmentSound_Of(task);
    AmbientArea_DropInstance(&e->instance, true);
    // Ends the text even if a parameter write filled the whole buffer.
    e->sound[ENVIRONMENTSOUND_NAME_SIZE - 1] = '\0';
    QTask* instance = e->sound[0] != '\0' ? SoundDef_CreateInstance(e->sound, task) : nullptr;
    if (instance == nullptr) return;
    e->instance = Task_NewRef(instance);
    AmbientArea_SendVolume(instance, 0.0);
}

void EnvironmentSound_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(EnvironmentSound_Type, QTASK_EVENT_CREATE, task, data);
    EnvironmentSound* e = EnvironmentSound_Of(task);
    e->isEcco = e->isRain = e->isSea = e->isWind = 0;
    std::snprintf(e->sound, sizeof(e->sound), "%s", ENVIRONMENTSOUND_DEFAULT_SOUND);
    // Has to be null before the update below, which starts by dropping whatever the slot holds.
    e->instance = nullptr;
    EnvironmentSound_OnUpdate(task, nullptr);
}

void EnvironmentSound_OnRun(QTask* task, void*) { Task_RunChildren(task); }

void EnvironmentSound_OnDelete(QTask* task, void* data) {
    // The sound is dropped before the base handler, while the task's own fields are still valid.
    AmbientArea_DropInstance(&EnvironmentSound_Of(task)->instance, true);
    TaskType_CallBaseHandler(EnvironmentSound_Type, QTASK_EVENT_DELETE, task, data);
}

void EnvironmentSound_GetParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = environmentsound_params;
}

// --- AmbientArea ---------------------------------------------------------------------------

// The next value of the level's random generator as a fraction 0 <= r < 1 (its low 16 bits).
double AmbientArea_Draw() { return double(Random_Next(Game_GetLevelRandom()) & 0xFFFFu) / 65536.0; }

// A new pause before the next sound: ("Min delay" + r * "Random wait") seconds in steps.
void AmbientArea_DrawPause(AmbientArea* a) {
    // With "Min delay" 2, "Random wait" 4 and a draw of 0.5 this is (0.5 * 4 + 2) * 30 = 120
    // steps.
    const double ticks = (AmbientArea_Draw() * a->randomWait + a->minDelay) * AMBIENTAREA_STEPS_PER_SECOND;
    // Negative, infinite and NaN results mean no pause. The cap of 2.0e9 keeps the conversion
    // within int32_t.
    a->countdown = std::isfinite(ticks) && ticks > 0.0 ? int32_t(std::min(ticks, 2.0e9)) : 0;
}

// The point in the area's frame, in metres (absolute per axis).
void AmbientArea_ToFrame(const AmbientArea* a, const Vec3d* point, double out[3]) {
    // Works in doubles on the offset from the area's centre, before any scaling.
    const double d[3] = {point->x - a->position.x, point->y - a->position.y, point->z - a->position.z};
    const float* m = a->orientation.m;
    for (int i = 0; i < 3; i++) {
        // Multiplies by the transposed matrix, which for a pure rotation is its inverse, and so
        // turns a world offset into the area's axes. Dropping the sign lets one comparison per
        // axis cover both sides, which makes "Size" a half extent. With no rotation, an offset of
        // -8192 units on x becomes 2 metres.
        out[i] = std::fabs((m[i] * d[0] + m[3 + i] * d[1] + m[6 + i] * d[2]) / AMBIENTAREA_UNITS_PER_METRE);
    }
}

// Splits "SoundDef" into names at blanks, commas and semicolons (at most 8, each cut to 31 characters).
void AmbientArea_ParseNames(AmbientArea* a) {
    a->soundText[AMBIENTAREA_TEXT_SIZE - 1] = '\0';
    a->nameCount = 0;
    const char* p = a->soundText;
    while (*p != '\0' && a->nameCount < AMBIENTAREA_MAX_NAMES) {
        // "wind, birds" gives "wind" and then "birds": the run of separators is skipped first,
        // then the name is measured up to the next one.
        const size_t skip = std::strspn(p, " ,;");
        p += skip;
        const size_t length = std::strcspn(p, " ,;");
        // Only separators were left at the end of the text.
        if (length == 0) break;
        const size_t kept = std::min(length, size_t(AMBIENTAREA_NAME_SIZE - 1));
        std::memcpy(a->names[a->nameCount], p, kept);
        a->names[a->nameCount][kept] = '\0';
        a->nameCount++;
        // Advances by the full length, not the kept one, so the tail of a cut name is not taken
        // for another name.
        p += length;
    }
}

// Flag bit 0x20 on every sound an instance plays: its volume follows the music option.
void AmbientArea_SetMusicFlag(QTask* task) {
    // The flag is or-ed in, leaving the handle's other flags alone. A task that is none of the
    // three types is passed over, but its children are still visited.
    if (TaskType_IsA(task->type, SoundDefSound_Type)) {
        reinterpret_cast<SoundDefSound*>(task)->handle.flags |= int32_t(SOUND_MUSIC);
    } else if (TaskType_IsA(task->type, SoundDefGraph_Type)) {
        reinterpret_cast<SoundDefGraph*>(task)->handle.flags |= int32_t(SOUND_MUSIC);
    } else if (TaskType_IsA(task->type, SoundDefTriggerOnce_Type)) {
        reinterpret_cast<SoundDefTriggerOnce*>(task)->handle.flags |= int32_t(SOUND_MUSIC);
    }
    // Recurses because the playing sounds may sit at any depth below the instance. Only tasks that
    // exist at the time of the call are marked.
    for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
        AmbientArea_SetMusicFlag(child);
    }
}

// The game's listener: where the driver hears from, and whether a room of a building holds it.
void AmbientArea_GameListener(Vec3d* position, int* insideBuilding) {
    Sound_GetListener(nullptr, position, nullptr);
    *insideBuilding = 0;
    CubeWorld* world = Game_GetCurrentWorld();
    // Without a world or a usable sector event the listener counts as outside.
    if (world == nullptr || GetSector_Event >= QTASK_MAX_EVENTS) return;
    // The rooms are looked up once a step for all areas.
    static int lastStep = -1;
    // The cached answer is reused only for the same step and exactly the same position, so a
    // listener that moves within a step is looked up again.
    static Vec3d lastPosition{};
    static int lastInside = 0;
    const int step = Flow_GetStepCount();
    if (step == lastStep && lastPosition.x == position->x && lastPosition.y == position->y &&
        lastPosition.z == position->z) {
        *insideBuilding = lastInside;
        return;
    }
    Vec3d located = *position;
    // Zeroed, so if nothing answers the event the sector stays null and the result is "outside".
    CameraSectorRecord record{};
    record.cameraPosition = &located;
    record.word = 1;
    CubeWorld_EventAtPoint(world, GetSector_Event, &record, &located, 0xFFFFFFFFu);
    lastInside = record.sector != nullptr && record.sector != record.interior ? 1 : 0;
    lastStep = step;
    lastPosition = *position;
    *insideBuilding = lastInside;
}

// Brings the list in line with a noise level. Looking the task up first keeps repeated updates
// from adding it twice, and the negated comparison also removes an area whose level is NaN.
void AmbientArea_UpdateNoisyList(QTask* task, float level) {
    if (ambientarea_noisy == nullptr) return;
    const bool listed = QTaskList_Find(ambientarea_noisy, task, nullptr);
    if (!listed && level > 0.0f) {
        QTaskList_Add(ambientarea_noisy, task);  // fatal "QTaskList is full" past 200
    } else if (listed && !(level > 0.0f)) {
        QTaskList_Remove(ambientarea_noisy, task);
    }
}

// Sets the defaults a new area has before its parameters arrive. Unlike EnvironmentSound it does
// not run its update, so the name count stays 0 and the area stays silent until the update event
// comes.
void AmbientArea_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(AmbientArea_Type, QTASK_EVENT_CREATE, task, data);
    AmbientArea* a = AmbientArea_Of(task);
    a->position = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&a->orientation);
    for (double& s : a->size) s = 1.0;
    a->falloff = 10.0;
    a->minDelay = a->randomWait = 0.0;
    std::memset(a->soundText, 0, sizeof(a->soundText));
    a->insideBuildings = a->outsideBuildings = 1;
    a->musicVolume = 0;
    LevelExpression_Init(&a->onExpression);
    a->fadeTime = AMBIENTAREA_DEFAULT_FADE;
    a->noiseLevel = 0.0f;
    std::memset(a->names, 0, sizeof(a->names));
    a->nameCount = 0;
    a->volume = a->target = 0.0;
    a->countdown = 0;
    a->instance = nullptr;
}

// Derives the working state after a parameter change. A sound already playing is left alone, so
// new names count from the next start.
void AmbientArea_OnUpdate(QTask* task, void*) {
    AmbientArea* a = AmbientArea_Of(task);
    AmbientArea_ParseNames(a);
    AmbientArea_DrawPause(a);
    LevelExpression_Compile(&a->onExpression, task);
    AmbientArea_UpdateNoisyList(task, a->noiseLevel);
}

/*
AmbientArea_OnRun: the target volume from where the listener stands (full
in the box, falling off linearly over the margin, nothing when switched
off or outside the margin), the volume faded toward it or away when the
listener's place (in or out of buildings) is not allowed; then the sound:
deleted at volume 0, kept at the volume while it plays, started after the
pause when the listener is within the margin.
*/
void AmbientArea_OnRun(QTask* task, void*) {
    AmbientArea* a = AmbientArea_Of(task);
    a->target = 0.0;
    bool inside = false;
    bool on = true;
    // An area with no expression, or one that is not valid, counts as switched on.
    if (a->onExpression.source != nullptr && a->onExpression.source[0] != '\0' &&
        LevelExpression_IsValid(&a->onExpression)) {
        const double value = LevelExpression_Evaluate(&a->onExpression, task);
        // Only the low byte of the whole part counts: 1.9 is on, while 0.5 and 256 are off. The
        // magnitude test comes first because converting a double beyond the int64_t range is
        // undefined.
        on = std::isfinite(value) && std::fabs(value) < 9.0e18 && (int64_t(value) & 0xFF) != 0;
    }
    Vec3d listener{};
    int insideBuilding = 0;
    (ambientarea_listener != nullptr ? ambientarea_listener : AmbientArea_GameListener)(&listener, &insideBuilding);
    if (on) {
        double local[3];
        AmbientArea_ToFrame(a, &listener, local);
        bool withinMargin = true;
        bool withinBox = true;
        double outside = 0.0;
        for (int i = 0; i < 3; i++) {
            // Written as a negation so that a NaN coordinate counts as outside.
            if (!(local[i] <= a->size[i] + a->falloff)) withinMargin = false;
            if (local[i] > a->size[i]) {
                withinBox = false;
                // Sums only the axes that stick out, which gives the squared distance to the
                // nearest point of the box.
                outside += (local[i] - a->size[i]) * (local[i] - a->size[i]);
            }
        }
        if (withinMargin) {
            inside = true;
            // With a half extent of 5, a falloff of 10 and the listener at 8 on one axis, the
            // distance is 3 and the target 0.7. The margin is tested per axis, so near a corner
            // the distance can exceed the falloff (8 out on two axes is about 11.3); the max turns
            // that into 0.
            a->target = withinBox ? 1.0 : std::max(0.0, 1.0 - std::sqrt(outside) / a->falloff);
            if (!std::isfinite(a->target)) a->target = 0.0;  // a zero margin
        }
    }
    const bool allowed = insideBuilding ? a->insideBuildings != 0 : a->outsideBuildings != 0;
    // The + 1.0 keeps the divisor from being 0: a fade time of 0 gives a step of 1, the full
    // change at once.
    const double step = 1.0 / (AMBIENTAREA_STEPS_PER_SECOND * a->fadeTime + 1.0);
    // Clears only the direction and leaves the target, so walking into a disallowed place fades
    // the sound out step by step. Leaving the margin or switching off sets the target to 0, which
    // silences it in the same step.
    if (!allowed) inside = false;
    a->volume += inside ? step : -step;
    // The target is a ceiling: the volume climbs toward it by steps but follows it down at once.
    a->volume = std::min(std::max(a->volume, 0.0), a->target);

    if (a->volume <= 0.0) {
        // Redrawn on every silent step, so the pause starts counting when the area becomes
        // audible, not while the listener is far away.
        AmbientArea_DrawPause(a);
        AmbientArea_DropInstance(&a->instance, true);
    } else if (a->instance != nullptr) {
        if (QTask* instance = QTaskRef_GetTask(a->instance)) {
            AmbientArea_SendVolume(instance, a->volume);
        } else {
            // The sound has ended by itself. Only the stale reference is left to release, and a
            // new pause runs before the next pick.
            AmbientArea_DrawPause(a);
            AmbientArea_DropInstance(&a->instance, false);
        }
    } else if (inside) {
        // Drawn on every waiting step, even while the countdown runs. Moving it into the test
        // below would change the sequence that the level's shared generator hands out.
        const double r = AmbientArea_Draw();
        if (a->countdown == 0 && a->nameCount > 0) {
            // With 3 names a draw of 0.5 gives 1.5, cut to index 1. The min keeps the index within
            // the list.
            const int32_t index = std::min(int32_t(r * a->nameCount), a->nameCount - 1);
            // If no instance can be made the countdown stays at 0, so the next step tries again
            // with a new pick.
            if (QTask* instance = SoundDef_CreateInstance(a->names[index], task)) {
                uint8_t relative = 1;
                Task_SendEvent(instance, SetSoundRelativeToMicrophone_Event, &relative);
                if (a->musicVolume) AmbientArea_SetMusicFlag(instance);
                a->instance = Task_NewRef(instance);
                AmbientArea_SendVolume(instance, a->volume);
            }
        }
    }
    // Also runs in the step that drew the pause, and stops at 0, the value that permits a start.
    if (a->countdown > 0) a->countdown--;
    Task_RunChildren(task);
}

// Deletes the sound when the area is taken out of the world. The volume is left as it was, so if
// the area runs again a new sound has to wait out the fresh pause.
void AmbientArea_OnCubeRemove(QTask* task, void*) {
    AmbientArea* a = AmbientArea_Of(task);
    AmbientArea_DrawPause(a);
    AmbientArea_DropInstance(&a->instance, true);
}

void AmbientArea_OnDelete(QTask* task, void* data) {
    AmbientArea* a = AmbientArea_Of(task);
    // Has to happen before the task is gone, because AmbientArea_GetNoiseLevel reads through the
    // list's pointers.
    if (ambientarea_noisy != nullptr) QTaskList_RemoveIfPresent(ambientarea_noisy, task);
    AmbientArea_DropInstance(&a->instance, false);
    LevelExpression_Free(&a->onExpression);
    TaskType_CallBaseHandler(AmbientArea_Type, QTASK_EVENT_DELETE, task, data);
}

void AmbientArea_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = ambientarea_params; }

}  // namespace

EnvironmentSound* EnvironmentSound_FromTask(QTask* task) {
    // The type test makes the cast valid. Before registration there is no type to compare with, so
    // the answer is null.
    if (task == nullptr || EnvironmentSound_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(task->type, EnvironmentSound_Type)) {
        return nullptr;
    }
    return EnvironmentSound_Of(task);
}

AmbientArea* AmbientArea_FromTask(QTask* task) {
    if (task == nullptr || AmbientArea_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, AmbientArea_Type)) {
        return nullptr;
    }
    return AmbientArea_Of(task);
}

// Fills in the parameters from code. Null arguments leave their fields unchanged, but the falloff
// is always written. The position is in world units, size (three half extents) and falloff in
// metres. Only the raw text of the names is stored; they are split when the update event reaches
// the area.
void AmbientArea_Setup(QTask* area, const Vec3d* position, const char* names, const Matrix33* orientation,
                       const double* size, double falloff) {
    AmbientArea* a = AmbientArea_FromTask(area);
    if (a == nullptr) return;
    if (position != nullptr) a->position = *position;
    if (names != nullptr) std::snprintf(a->soundText, sizeof(a->soundText), "%s", names);
    if (orientation != nullptr) a->orientation = *orientation;
    if (size != nullptr) std::copy(size, size + 3, a->size);
    a->falloff = falloff;
}

// Returns the highest noise level among the areas around a point, each capped at 1. Overlapping
// areas do not add up: 0.3 and 0.6 give 0.6. The level is the same throughout box and margin, and
// neither the "On expression" nor the current volume plays a part.
float AmbientArea_GetNoiseLevel(const Vec3d* point) {
    if (ambientarea_noisy == nullptr || point == nullptr) return 0.0f;
    float level = 0.0f;
    for (int i = 0; i < ambientarea_noisy->count; i++) {
        const AmbientArea* a = AmbientArea_Of(ambientarea_noisy->items[i]);
        const float noise = std::min(a->noiseLevel, 1.0f);
        // Skips areas that cannot raise the result before doing the frame conversion; a NaN level
        // is skipped too.
        if (!(noise > level)) continue;
        double local[3];
        AmbientArea_ToFrame(a, point, local);
        if (local[0] < a->size[0] + a->falloff && local[1] < a->size[1] + a->falloff &&
            local[2] < a->size[2] + a->falloff) {
            level = noise;
        }
    }
    return level;
}

QTaskList* AmbientArea_GetNoisyList() { return ambientarea_noisy; }

// Replaces the source of the listener's position and in-building state for all areas; null goes
// back to the game's own.
void AmbientArea_SetListenerSource(AmbientAreaListenerFn fn) { ambientarea_listener = fn; }

void EnvironmentSound_Register() {
    // The type has to exist before the handlers below can be attached to its id.
    EnvironmentSound_Type =
        TaskType_Create(0, int32_t(sizeof(EnvironmentSound)), "EnvironmentSound", QTask_GetTypeID());
    const uint16_t t = EnvironmentSound_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, EnvironmentSound_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, EnvironmentSound_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, EnvironmentSound_OnDelete);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), EnvironmentSound_OnUpdate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), EnvironmentSound_GetParameterListHandler);
    TaskType_SetAllowSaveNoChildren(t);
    const uint8_t f = AMBIENTAREA_PARAM_FLAGS;
    // The count matches the five entries added below; keep the two in step.
    ParamList* list = ParamList_Create(5);
    ParamList_Add(list, "Ecco on", ParamType_GetBool8(), int(offsetof(EnvironmentSound, isEcco)), f, nullptr);
    ParamList_Add(list, "Rain on", ParamType_GetBool8(), int(offsetof(EnvironmentSound, isRain)), f, nullptr);
    ParamList_Add(list, "Sea on", ParamType_GetBool8(), int(offsetof(EnvironmentSound, isSea)), f, nullptr);
    ParamList_Add(list, "Wind on", ParamType_GetBool8(), int(offsetof(EnvironmentSound, isWind)), f, nullptr);
    ParamList_Add(list, "Ambient rain sound", ParamType_GetString16(), int(offsetof(EnvironmentSound, sound)), f,
                  nullptr);
    environmentsound_params = list;
}

void EnvironmentSound_Unregister() {
    ParamList_Free(environmentsound_params);
    environmentsound_params = nullptr;
    TaskType_DeleteAndClear(&EnvironmentSound_Type);
}

void AmbientArea_Register() {
    AmbientArea_Type = TaskType_Create(0, int32_t(sizeof(AmbientArea)), "AmbientArea", EditorRigidObj_GetTypeID());
    const uint16_t t = AmbientArea_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, AmbientArea_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, AmbientArea_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, AmbientArea_OnDelete);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), AmbientArea_OnUpdate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), AmbientArea_GetParameterListHandler);
    // The cube events are hooked only if their ids are within the event table.
    if (DynCubeObjRegister_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, DynCubeObjRegister_Event, QTask_Nothing);
    if (DynCubeObjRemove_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(t, DynCubeObjRemove_Event, AmbientArea_OnCubeRemove);
    }
    TaskType_SetAllowSaveNoChildren(t);
    const uint8_t f = AMBIENTAREA_PARAM_FLAGS;
    // The count matches the thirteen entries added below; keep the two in step.
    ParamList* list = ParamList_Create(13);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(AmbientArea, position)), f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(AmbientArea, orientation)), f, nullptr);
    ParamList_Add(list, "Size", ParamType_GetReal64x3(), int(offsetof(AmbientArea, size)), f, nullptr);
    ParamList_Add(list, "Falloff", ParamType_GetReal64(), int(offsetof(AmbientArea, falloff)), f, nullptr);
    ParamList_Add(list, "Min delay", ParamType_GetReal64(), int(offsetof(AmbientArea, minDelay)), f, nullptr);
    ParamList_Add(list, "Random wait", ParamType_GetReal64(), int(offsetof(AmbientArea, randomWait)), f, nullptr);
    ParamList_Add(list, "SoundDef", ParamType_GetString256(), int(offsetof(AmbientArea, soundText)), f, nullptr);
    ParamList_Add(list, "Inside Buildings", ParamType_GetBool8(), int(offsetof(AmbientArea, insideBuildings)), f,
                  nullptr);
    ParamList_Add(list, "Outside Buildings", ParamType_GetBool8(), int(offsetof(AmbientArea, outsideBuildings)), f,
                  nullptr);
    // Bound to the source text inside the expression, so a change takes effect only once the
    // update handler compiles it again.
    ParamList_Add(list, "On expression", ParamType_GetVarString(), int(offsetof(AmbientArea, onExpression.source)), f,
                  nullptr);
    // Within this range the fade step lies between 1 (0 seconds) and 1/301 (10 seconds).
    ParamList_AddRanged(list, int(offsetof(AmbientArea, fadeTime)), ParamType_GetReal64(), "Fade time", f, 0.0, 10.0);
    ParamList_Add(list, "Controlled By Music Volume Setting", ParamType_GetBool8(),
                  int(offsetof(AmbientArea, musicVolume)), f, nullptr);
    ParamList_Add(list, "Noise level", ParamType_GetReal32(), int(offsetof(AmbientArea, noiseLevel)), f, nullptr);
    ambientarea_params = list;
    ambientarea_noisy = QTaskList_New(AMBIENTAREA_MAX_NOISY);
}

void AmbientArea_Unregister() {
    QTaskList_Delete(ambientarea_noisy);
    // Cleared so that the handlers and AmbientArea_GetNoiseLevel, which test it for null, do not
    // touch the deleted list.
    ambientarea_noisy = nullptr;
    ParamList_Free(ambientarea_params);
    ambientarea_params = nullptr;
    TaskType_DeleteAndClear(&AmbientArea_Type);
}
