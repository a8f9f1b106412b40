// Smoke emitters (see smoke.h).
#include "objects/smoke.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/random.h"
#include "core/serialize.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "render/particle2d.h"
#include "script/script_symbols.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/tagitem.h"

uint16_t Smoke_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t SMOKE_PARAM_FLAGS = 7;
constexpr int SMOKE_PARAMETERS = 26;
constexpr float SMOKE_STEPS_PER_SECOND = 30.0f;
constexpr double SMOKE_UNITS_PER_METRE = 4096.0;
// One particle for every 30 of the accumulator: the factor is particles a second.
constexpr float SMOKE_EMIT_COST = 30.0f;
constexpr int32_t SMOKE_DAMAGE_INTERVAL = 30;
// A speed of 1 m/s in world units a step, as the emitters have always used it.
constexpr float SMOKE_SPEED_PER_METRE = 136.0f;
constexpr float SMOKE_GRAVITY_UNITS = -204.8f;
constexpr float SMOKE_COLOUR_SCALE = 63.0f;
constexpr float SMOKE_RANGE = 409600.0f;
constexpr float SMOKE_TWO_PI = 6.2831855f;
// A fireball that was not set to do damage burns whoever stands in it.
constexpr float SMOKE_FIREBALL_DAMAGE = 0.5f;
constexpr float SMOKE_FIREBALL_RADIUS = 1.0f;
// The longest start delay and fade a particle record holds (16-bit ticks).
constexpr float SMOKE_MAX_TICKS = 32767.0f;
constexpr int32_t SMOKE_FLAGS_BY_MODE[3] = {0x1080000, 0x1000008, 0x1000010};
constexpr const char* SMOKE_SPRITES[SMOKE_SPRITE_COUNT] = {"fireball.spr", "blood1.spr", "smoke2.spr", "smoke1.spr"};

ParamList* smoke_params;
// Every smoke draws its start points and spins from one stream that starts
// afresh whenever a smoke is created, so that smokes made in the same order
// emit the same patterns on every run.
RandomState smoke_random;

Smoke* Smoke_Of(QTask* task) { return reinterpret_cast<Smoke*>(task); }

// Seconds to whole steps, truncated and held to what a particle record stores.
int16_t Smoke_Ticks(float seconds) {
    const int32_t steps = Param_SecondsToSteps(seconds);
    if (steps <= 0) return 0;
    return int16_t(steps < int32_t(SMOKE_MAX_TICKS) ? steps : int32_t(SMOKE_MAX_TICKS));
}

void Smoke_DropSystem(Smoke* s) {
    if (QTask* system = QTaskRef_GetTask(s->system)) Task_Delete(system);
    Task_ReleaseRef(s->system);
    s->system = nullptr;
}

void Smoke_OnCreate(QTask* task, void*) {
    Smoke* s = Smoke_Of(task);
    std::memset(reinterpret_cast<char*>(s) + sizeof(EditorRigidObj), 0, sizeof(Smoke) - sizeof(EditorRigidObj));
    s->particleCount = 100;
    s->spread = 0.7853982f;
    s->minVelocity = 4.5f;
    s->maxVelocity = 6.0f;
    s->colour[0] = s->colour[1] = s->colour[2] = 2.0f;
    s->lifeTime = 0.5f;
    s->fadeTime = 1.0f;
    s->sprite = 3;
    s->particleSize = 0.5f;
    s->sizeDelta = 2.6666667f;
    s->intensity = 1.0f;
    s->lastIntensity = 1.0f;
    s->vGenerateFactor = 30.0;
    s->viewCutoff = 100.0f;
    s->direction = Vec3{0.0f, 0.0f, 1.0f};
    LevelExpression_Init(&s->generateFactor);
    Random_Seed(&smoke_random);
}

// The frame the smoke follows: its ancestors' answer to Attach (none: the world).
void Smoke_AskFrame(Smoke* s) {
    AttachAnswer answer{};
    answer.word0 = -1;
    if (Attach_Event < QTASK_MAX_EVENTS) Task_SendEventUp(&s->base.task, Attach_Event, &answer);
    s->framePosition = answer.position;
    s->frameOrientation = answer.orientation;
}

// The offset of the live position in the frame: rotation transposed x (live - frame position).
void Smoke_ComputeOffset(Smoke* s) {
    Vec3d d = s->livePosition;
    if (s->framePosition != nullptr) {
        d = Vec3d{d.x - s->framePosition->x, d.y - s->framePosition->y, d.z - s->framePosition->z};
    }
    if (s->frameOrientation != nullptr) {
        const float* m = s->frameOrientation->m;
        s->attachOffset = Vec3{float(m[0] * d.x + m[3] * d.y + m[6] * d.z), float(m[1] * d.x + m[4] * d.y + m[7] * d.z),
                               float(m[2] * d.x + m[5] * d.y + m[8] * d.z)};
    } else {
        s->attachOffset = Vec3{float(d.x), float(d.y), float(d.z)};
    }
}

const Sprite* Smoke_Sprite(int32_t index) {
    // An index outside the table names no picture: the particles are kept but not drawn.
    if (index < 0 || index >= SMOKE_SPRITE_COUNT) return nullptr;
    return Precache_FindSprite(SMOKE_SPRITES[index]);
}

void Smoke_MakeSystem(Smoke* s) {
    if (s->sprite == 0 && !s->doDamage) {
        s->doDamage = 1;
        s->damagePerSecond = SMOKE_FIREBALL_DAMAGE;
        s->damageRadius = SMOKE_FIREBALL_RADIUS;
    }
    const Vec3 gravity{0.0f, 0.0f, s->gravity * SMOKE_GRAVITY_UNITS};
    const float colour[3] = {s->colour[0] * SMOKE_COLOUR_SCALE, s->colour[1] * SMOKE_COLOUR_SCALE,
                             s->colour[2] * SMOKE_COLOUR_SCALE};
    const float half = s->particleSize * float(SMOKE_UNITS_PER_METRE);
    const int32_t flags = s->fadeMode >= 0 && s->fadeMode <= 2 ? SMOKE_FLAGS_BY_MODE[s->fadeMode] : SMOKE_FLAGS_BY_MODE[0];
    Particle2DSystem* system =
        Particle2D_Create(&s->base.task, Game_GetCurrentWorld(), Smoke_Sprite(s->sprite), &gravity, colour, half, half,
                          SMOKE_RANGE, flags, 0, s->sizeDelta / SMOKE_STEPS_PER_SECOND, 0.0f, s->particleCount, nullptr);
    if (system == nullptr) return;   // a pool size outside 1 .. 65535: the smoke stays idle
    s->system = Task_NewRef(&system->base.obj.task);
    Particle2D_SetDeleteWhenEmpty(system, 0);
}

/*
Smoke_OnUpdate: the live position from "Position"; the same intensity as
last time rebuilds the particle system, a changed one keeps it; a missing
system is made; the view cutoff, the expression and the attachment follow.
*/
void Smoke_OnUpdate(QTask* task, void*) {
    Smoke* s = Smoke_Of(task);
    s->livePosition = s->position;
    if (s->intensity == s->lastIntensity) Smoke_DropSystem(s);
    s->lastIntensity = s->intensity;
    s->moved = 0;
    Matrix33 turn;
    Matrix_FromAngles(&turn, s->alpha, 0.0f, s->gamma);
    s->direction = Matrix_Transform(turn, Vec3{0.0f, 0.0f, 1.0f});
    if (Smoke_GetSystem(s) == nullptr) Smoke_MakeSystem(s);
    if (Particle2DSystem* system = Smoke_GetSystem(s)) {
        Particle2D_SetMaxDistance(system, s->viewCutoff * float(SMOKE_UNITS_PER_METRE));
    }
    LevelExpression_Compile(&s->generateFactor, task);
    Smoke_AskFrame(s);
    Smoke_ComputeOffset(s);
}

void Smoke_Emit(Smoke* s, Particle2DSystem* system) {
    const float angle = float(Random_Next(&smoke_random) & 0xFFFF) / 65536.0f * SMOKE_TWO_PI;
    const float r = float(Random_Next(&smoke_random) & 0xFFFF) / 65536.0f * s->radius * float(SMOKE_UNITS_PER_METRE);
    const Vec3d at{s->livePosition.x + double(r * std::cos(angle)), s->livePosition.y + double(r * std::sin(angle)),
                   s->livePosition.z};
    const float spin = (s->minRotation + float(Random_Next(&smoke_random) & 0xFFFF) / 65536.0f *
                                             (s->maxRotation - s->minRotation)) / SMOKE_STEPS_PER_SECOND;
    // A cloud thinned to nothing fades at once rather than over an endless time.
    const float fade = s->intensity > 0.0f ? s->fadeTime / s->intensity : 0.0f;
    Particle2D_Emit(&s->direction, system, &at, s->minVelocity * SMOKE_SPEED_PER_METRE,
                    s->maxVelocity * SMOKE_SPEED_PER_METRE, s->spread, s->intensity, spin, 0.0f, 1.0f,
                    Smoke_Ticks(s->lifeTime), float(Smoke_Ticks(fade)));
}

void Smoke_SendDamage(Smoke* s) {
    QTaskList* humans = Human_GetList();
    const uint16_t event = HumanPlayer_GetSmokeDamageEvent();
    if (humans == nullptr || event >= QTASK_MAX_EVENTS) return;
    HumanPlayerSmokeDamage damage{s->livePosition, s->damagePerSecond,
                                  s->damageRadius * float(SMOKE_UNITS_PER_METRE)};
    // A handler may take a human out of the list (death): walk it from the end.
    for (int32_t i = humans->count - 1; i >= 0; i--) {
        if (i < humans->count) Task_SendEvent(humans->items[i], event, &damage);
    }
}

/*
Smoke_OnRun: with its particle system alive, the smoke carries its
particles along (when it moves them), runs its children, takes the factor
from the expression, hands out damage once a second while it smokes and
emits one particle for every 30 of the accumulated factor.
*/
void Smoke_OnRun(QTask* task, void*) {
    Smoke* s = Smoke_Of(task);
    if (Smoke_GetSystem(s) == nullptr) return;
    if (s->moved && s->moveParticles) {
        const Vec3d by{s->livePosition.x - s->lastPosition.x, s->livePosition.y - s->lastPosition.y,
                       s->livePosition.z - s->lastPosition.z};
        Particle2D_Translate(&by, Smoke_GetSystem(s));
    }
    s->lastPosition = s->livePosition;
    s->moved = 1;
    Task_RunChildren(task);
    Particle2DSystem* system = Smoke_GetSystem(s);
    if (system == nullptr) return;
    if (LevelExpression_IsValid(&s->generateFactor)) {
        s->vGenerateFactor = LevelExpression_Evaluate(&s->generateFactor, task);
    }
    if (s->vGenerateFactor > 0.0 && s->doDamage) {
        if (s->damageCountdown > 0) s->damageCountdown--;
        if (s->damageCountdown <= 0) {
            s->damageCountdown = SMOKE_DAMAGE_INTERVAL;
            Smoke_SendDamage(s);
        }
    }
    // A factor that is no number adds nothing.
    if (std::isfinite(s->vGenerateFactor)) s->accumulator += float(s->vGenerateFactor);
    while (s->accumulator > SMOKE_EMIT_COST) {
        Smoke_Emit(s, system);
        s->accumulator -= SMOKE_EMIT_COST;
    }
}

void Smoke_OnDelete(QTask* task, void*) {
    Smoke* s = Smoke_Of(task);
    EditorRigidObj_RemoveSymbols(task);
    Task_ReleaseRef(s->system);   // the system is a child and goes with the smoke
    s->system = nullptr;
    LevelExpression_Free(&s->generateFactor);
}

void Smoke_OnUpdateAttachment(QTask* task, void*) {
    Smoke* s = Smoke_Of(task);
    Vec3d live{s->attachOffset.x, s->attachOffset.y, s->attachOffset.z};
    if (s->frameOrientation != nullptr) {
        const Vec3 turned = Matrix_Transform(*s->frameOrientation, s->attachOffset);
        live = Vec3d{turned.x, turned.y, turned.z};
    }
    if (s->framePosition != nullptr) {
        live = Vec3d{live.x + s->framePosition->x, live.y + s->framePosition->y, live.z + s->framePosition->z};
    }
    s->livePosition = live;
    Task_SendEventToChildren(task, UpdateAttachment_Event, nullptr);
}

void Smoke_OnParentChanged(QTask* task, void*) {
    Smoke* s = Smoke_Of(task);
    const Vec3d* oldPosition = s->framePosition;
    const Matrix33* oldOrientation = s->frameOrientation;
    Smoke_AskFrame(s);
    if (s->framePosition != oldPosition || s->frameOrientation != oldOrientation) Smoke_ComputeOffset(s);
}

void Smoke_OnCubeRegister(QTask* task, void* data) { Task_SendEventToChildren(task, DynCubeObjRegister_Event, data); }
void Smoke_OnCubeRemove(QTask* task, void* data) { Task_SendEventToChildren(task, DynCubeObjRemove_Event, data); }

void Smoke_OnDeSerializeDone(QTask* task, void*) {
    if (Particle2DSystem* system = Smoke_GetSystem(Smoke_Of(task))) Particle2D_SetDeleteWhenEmpty(system, 0);
}

void Smoke_OnRegisterSymbols(QTask* task, void*) {
    Smoke* s = Smoke_Of(task);
    if (s->symbolsRegistered) return;
    QTask_GetUniqueName(task, s->symbolPrefix, sizeof(s->symbolPrefix));
    char name[QTASK_UNIQUE_NAME_SIZE + 24];
    std::snprintf(name, sizeof(name), "%s.vGenerateFactor", s->symbolPrefix);
    ScriptSymbol* existing = nullptr;
    // A second smoke under the same level id leaves the name to the first.
    if (Script_FindSymbol(name, &existing)) return;
    if (ScriptSymbol* symbol = Script_RegisterRealVariable(name, &s->vGenerateFactor)) {
        symbol->perInstance = 1;
        s->symbolsRegistered = 1;
    }
}

void Smoke_OnRemoveSymbols(QTask* task, void*) {
    Smoke* s = Smoke_Of(task);
    if (!s->symbolsRegistered) return;
    char name[QTASK_UNIQUE_NAME_SIZE + 24];
    std::snprintf(name, sizeof(name), "%s.vGenerateFactor", s->symbolPrefix);
    ScriptSymbol* existing = nullptr;
    if (Script_FindSymbol(name, &existing)) Script_RemoveSymbol(name);
    s->symbolsRegistered = 0;
}

void Smoke_OnGetParameterList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = smoke_params;
}

void Smoke_BuildParameters() {
    ParamList* list = ParamList_Create(SMOKE_PARAMETERS);
    const uint8_t f = SMOKE_PARAM_FLAGS;
    const int r32 = ParamType_GetReal32();
    const int i32 = ParamType_GetInt32();
    const int angle = ParamType_GetAngle();
    auto at = [](size_t offset) { return int(offset); };
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), at(offsetof(Smoke, position)), f, nullptr);
    ParamList_AddRanged(list, at(offsetof(Smoke, alpha)), angle, "Alpha", f, 0.0, double(3.1415927f));
    ParamList_AddRanged(list, at(offsetof(Smoke, gamma)), angle, "Gamma", f, -double(3.1415927f), double(3.1415927f));
    ParamList_AddRanged(list, at(offsetof(Smoke, particleCount)), i32, "Number of Particles", f, 1.0, 65535.0);
    ParamList_AddRanged(list, at(offsetof(Smoke, radius)), r32, "Radius", f, 0.0, 5.0);
    ParamList_Add(list, "Maximum Random Angle", angle, at(offsetof(Smoke, spread)), f, nullptr);
    ParamList_AddRanged(list, at(offsetof(Smoke, minVelocity)), r32, "Minimum Velocity", f, 0.0, 14.6484375);
    ParamList_AddRanged(list, at(offsetof(Smoke, maxVelocity)), r32, "Maximum Velocity", f, 0.0, 14.6484375);
    ParamList_Add(list, "Colour", ParamType_GetRGB(), at(offsetof(Smoke, colour)), f, nullptr);
    ParamList_AddRanged(list, at(offsetof(Smoke, lifeTime)), r32, "Life Time", f, 0.0, 4.0);
    ParamList_AddRanged(list, at(offsetof(Smoke, fadeTime)), r32, "Fade Time", f, 0.0, 4.0);
    ParamList_AddRanged(list, at(offsetof(Smoke, fadeMode)), i32, "Fade Mode", f, 0.0, 2.0);
    ParamList_AddRanged(list, at(offsetof(Smoke, sprite)), i32, "Sprite index", f, 0.0, 3.0);
    ParamList_AddRanged(list, at(offsetof(Smoke, particleSize)), r32, "Particle Size", f, 0.0, 5.0);
    ParamList_AddRanged(list, at(offsetof(Smoke, sizeDelta)), r32, "Particle Size Delta", f, -150.0, 150.0);
    ParamList_Add(list, "Minimum Rotation Speed", angle, at(offsetof(Smoke, minRotation)), f, nullptr);
    ParamList_Add(list, "Maximum Rotation Speed", angle, at(offsetof(Smoke, maxRotation)), f, nullptr);
    ParamList_AddRanged(list, at(offsetof(Smoke, intensity)), r32, "Intensity", f, 0.0, 1.0);
    ParamList_AddRanged(list, at(offsetof(Smoke, gravity)), r32, "Gravity factor", f, -1.0, 1.0);
    ParamList_AddRanged(list, at(offsetof(Smoke, vGenerateFactor)), ParamType_GetReal64(),
                        "Initial generate factor value", f, 0.0, 150.0);
    ParamList_Add(list, "Generate factor", ParamType_GetVarString(), at(offsetof(Smoke, generateFactor.source)), f,
                  nullptr);
    ParamList_Add(list, "Move Particles", ParamType_GetBool8(), at(offsetof(Smoke, moveParticles)), f, nullptr);
    ParamList_Add(list, "View cutoff", r32, at(offsetof(Smoke, viewCutoff)), f, nullptr);
    ParamList_Add(list, "Do Damage", ParamType_GetBool8(), at(offsetof(Smoke, doDamage)), f, nullptr);
    ParamList_Add(list, "Damage Per Sec", r32, at(offsetof(Smoke, damagePerSecond)), f, nullptr);
    ParamList_Add(list, "Damage Radius (m)", r32, at(offsetof(Smoke, damageRadius)), f, nullptr);
    smoke_params = list;
}

Smoke* Smoke_Checked(QTask* task) { return Smoke_FromTask(task); }

}  // namespace

Smoke* Smoke_FromTask(QTask* task) {
    if (task == nullptr || Smoke_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Smoke_Type)) return nullptr;
    return Smoke_Of(task);
}

Particle2DSystem* Smoke_GetSystem(Smoke* smoke) {
    return smoke != nullptr ? reinterpret_cast<Particle2DSystem*>(QTaskRef_GetTask(smoke->system)) : nullptr;
}

QTask* Smoke_Create(QTask* parent, const Vec3d* position, const SmokeEmitterSettings* settings) {
    if (Smoke_Type == QTASK_TYPE_UNDEFINED || position == nullptr || settings == nullptr) return nullptr;
    QTask* task = Task_Create(Smoke_Type, parent, nullptr);
    if (task == nullptr) return nullptr;
    Smoke* s = Smoke_Of(task);
    s->position = *position;
    s->alpha = settings->alpha;
    s->gamma = settings->gamma;
    s->particleCount = settings->particleCount;
    s->radius = settings->radius;
    s->spread = settings->spread;
    s->minVelocity = settings->minVelocity;
    s->maxVelocity = settings->maxVelocity;
    std::memcpy(s->colour, settings->colour, sizeof(s->colour));
    s->lifeTime = settings->lifeTime;
    s->fadeTime = settings->fadeTime;
    s->fadeMode = settings->fadeMode;
    s->sprite = settings->sprite;
    s->particleSize = settings->particleSize;
    s->sizeDelta = settings->sizeDelta;
    s->minRotation = settings->minRotation;
    s->maxRotation = settings->maxRotation;
    s->intensity = settings->intensity;
    s->vGenerateFactor = settings->generateFactor;
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    return task;
}

void Smoke_SetLivePosition(QTask* task, const Vec3d* position) {
    if (Smoke* s = Smoke_Checked(task); s != nullptr && position != nullptr) s->livePosition = *position;
}

void Smoke_SetGenerateFactor(QTask* task, float factor) {
    if (Smoke* s = Smoke_Checked(task)) s->vGenerateFactor = double(factor);
}

void Smoke_SetIntensity(QTask* task, float intensity) {
    if (Smoke* s = Smoke_Checked(task)) s->intensity = intensity;
}

/*
Smoke_Create (grenade cloud): the emitter settings that follow from the
cloud record: particles rising (rise .. rise + drift m/s) in a half sphere
from a disc of the cloud's radius (at most 5 m), each living the longest
life of 4 s and fading over 4 x the record's fade, grey at twice the
record's colour, half the start size across, growing by a quarter of the
growth a second; the first emission value x 30 particles a second, and a
damaging cloud hands out its damage a step x 30 once a second.
*/
QTask* Smoke_Create(QTask* parent, const Vec3d* centre, const SmokeSettings* cloud) {
    if (centre == nullptr || cloud == nullptr) return nullptr;
    SmokeEmitterSettings e{};
    e.particleCount = 150;
    e.radius = std::clamp(cloud->radius / float(SMOKE_UNITS_PER_METRE), 0.0f, 5.0f);
    e.spread = cloud->spread;
    e.minVelocity = std::max(cloud->rise, 0.0f);
    e.maxVelocity = std::max(cloud->rise + cloud->drift, e.minVelocity);
    e.colour[0] = cloud->colour.x * 4.0f;
    e.colour[1] = cloud->colour.y * 4.0f;
    e.colour[2] = cloud->colour.z * 4.0f;
    e.lifeTime = std::clamp(cloud->life, 0.0f, 4.0f);
    e.fadeTime = std::clamp(cloud->fade * 4.0f, 0.0f, 4.0f);
    e.sprite = cloud->sprite;
    e.particleSize = std::clamp(cloud->startSize * 0.5f, 0.0f, 5.0f);
    e.sizeDelta = cloud->growth * 0.25f;
    e.minRotation = -0.2f;
    e.maxRotation = 0.2f;
    e.intensity = std::clamp(cloud->density, 0.0f, 1.0f);
    e.generateFactor = std::clamp(double(cloud->emission[0]) * 30.0, 0.0, 150.0);
    QTask* task = Smoke_Create(parent, centre, &e);
    if (Smoke* s = Smoke_Checked(task); s != nullptr && cloud->damage > 0.0f) {
        s->doDamage = 1;
        s->damagePerSecond = cloud->damage * SMOKE_STEPS_PER_SECOND;
        s->damageRadius = cloud->radius / float(SMOKE_UNITS_PER_METRE);
    }
    return task;
}

void Smoke_SetPosition(QTask* smoke, const Vec3d* centre) { Smoke_SetLivePosition(smoke, centre); }

void Smoke_StopEmission(QTask* smoke) { Smoke_SetGenerateFactor(smoke, 0.0f); }

void Smoke_Register() {
    Smoke_BuildParameters();
    Smoke_Type = TaskType_Create(0, int32_t(sizeof(Smoke)), "Smoke", EditorRigidObj_GetTypeID());
    const uint16_t t = Smoke_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Smoke_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, Smoke_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Smoke_OnDelete);
    TaskType_SetHandler(t, QTASK_EVENT_PARENTCHANGED, Smoke_OnParentChanged);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), Smoke_OnUpdate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), Smoke_OnGetParameterList);
    TaskType_SetHandler(t, Serialize_GetDeSerializeDoneEvent(), Smoke_OnDeSerializeDone);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), Smoke_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), Smoke_OnRemoveSymbols);
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, UpdateAttachment_Event, Smoke_OnUpdateAttachment);
    if (DynCubeObjRegister_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, DynCubeObjRegister_Event, Smoke_OnCubeRegister);
    if (DynCubeObjRemove_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, DynCubeObjRemove_Event, Smoke_OnCubeRemove);
    TaskType_SetAllowSaveAll(t);
    Script_RegisterIntConstant("TASKTYPE_SMOKE", t);
    for (const char* sprite : SMOKE_SPRITES) Precache_AddSprite(sprite);
    Random_Seed(&smoke_random);
}

void Smoke_Unregister() {
    Script_RemoveSymbol("TASKTYPE_SMOKE");
    ParamList_Free(smoke_params);
    smoke_params = nullptr;
    TaskType_DeleteAndClear(&Smoke_Type);
}
