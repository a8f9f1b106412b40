// FlashBang: the flash of a flash grenade, its event to the humans, its
// scorch, puffs and sound.
#include "weapons/flashbang.h"

#include <cstddef>
#include <type_traits>
#include <vector>

#include "core/core.h"
#include "core/objectfile.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/playerdamage.h"
#include "render/particle2d.h"
#include "sound/sounddef.h"
#include "weapons/bullethole.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

uint16_t FlashBang_Type = QTASK_TYPE_UNDEFINED;
uint16_t FlashBang_Event = QTASK_EVENT_UNDEFINED;

// The human player's handler reads the event's data as its own record: the
// two must begin alike.
static_assert(std::is_standard_layout_v<FlashBangInfo> && std::is_standard_layout_v<HumanPlayerFlashBang>);
static_assert(offsetof(FlashBangInfo, position) == offsetof(HumanPlayerFlashBang, position));
static_assert(offsetof(FlashBangInfo, range) == offsetof(HumanPlayerFlashBang, radius));

namespace {

// The puffs: a 20-particle system of large grey clouds.
constexpr float FLASHBANG_SMOKE_SIZE = 2457.6f;
constexpr float FLASHBANG_SMOKE_DISTANCE = 819200.0f;
constexpr int32_t FLASHBANG_SMOKE_FLAGS = 0x1000008;
constexpr float FLASHBANG_SMOKE_GROWTH = 0.014583333f;
constexpr int32_t FLASHBANG_SMOKE_PARTICLES = 20;
constexpr float FLASHBANG_SMOKE_GREY = 127.0f;
// A puff rises at 1.5 to 3 times 37.9 units a step, lives 30 steps.
constexpr double FLASHBANG_PUFF_RISE = 37.925926;
constexpr double FLASHBANG_PUFF_SPIN = 0.043633234;
constexpr double FLASHBANG_PUFF_SPIN_BASE = 0.020362176;
constexpr int16_t FLASHBANG_PUFF_FRAMES = 90;
constexpr float FLASHBANG_PUFF_LIFE = 30.0f;

FlashBangStats flashbang_stats;

FlashBang* FlashBang_From(QTask* task) { return reinterpret_cast<FlashBang*>(task); }

// The parent of flashes, puffs and sounds: the current level, else the effects' parent.
QTask* FlashBang_Parent() {
    QTask* level = Level_GetCurrent();
    return level != nullptr ? level : Core_GetEffectsParent();
}

/*
FlashBang_TellHumans: the FlashBang event to every human of the global
list, in list order. A human's answer may change the list (a human leaves
it, or is deleted): the humans of the moment of the flash are noted first,
and each is told once if it is still in the list when its turn comes.
*/
void FlashBang_TellHumans(const Vec3d* position, float range, int32_t team) {
    const QTaskList* humans = Human_GetList();
    if (humans == nullptr || humans->count <= 0 || FlashBang_Event == QTASK_EVENT_UNDEFINED) {
        return;
    }
    const std::vector<QTask*> present(humans->items, humans->items + humans->count);
    FlashBangInfo info{position, range, team};
    for (QTask* human : present) {
        humans = Human_GetList();
        if (human == nullptr || humans == nullptr || !QTaskList_Find(humans, human, nullptr)) {
            continue;
        }
        flashbang_stats.humansTold++;
        Task_SendEvent(human, FlashBang_Event, &info);
    }
}

/*
FlashBang_Scorch: half a metre of burn mark on the ground under the flash,
when the ground result names an object that takes decals.
*/
void FlashBang_Scorch(const TraceResult* ground) {
    if (ground == nullptr || ground->object == nullptr || CreateBulletHole_Event == QTASK_EVENT_UNDEFINED ||
        QTask_GetHandler(CreateBulletHole_Event, ground->object->type) == nullptr) {
        return;
    }
    BulletHoleRequest scorch{ground, 0, Precache_FindTexture(FLASHBANG_SCORCH_TEXTURE), FLASHBANG_SCORCH_SIZE};
    flashbang_stats.scorches++;
    Task_SendEvent(ground->object, CreateBulletHole_Event, &scorch);
}

// Create: no team until the spawn gives one; the puffs' particle system.
void FlashBang_CreateHandler(QTask* task, void*) {
    FlashBang* f = FlashBang_From(task);
    f->team = FLASHBANG_NO_TEAM;
    f->smoke = nullptr;
    CubeWorld* world = Game_GetCurrentWorld();
    if (world == nullptr) {
        return;  // nowhere to show the puffs
    }
    const Vec3 still{0.0f, 0.0f, 0.0f};
    const float grey[3] = {FLASHBANG_SMOKE_GREY, FLASHBANG_SMOKE_GREY, FLASHBANG_SMOKE_GREY};
    Particle2DSystem* system =
        Particle2D_Create(FlashBang_Parent(), world, Precache_FindSprite(FLASHBANG_SMOKE_SPRITE), &still, grey,
                          FLASHBANG_SMOKE_SIZE, FLASHBANG_SMOKE_SIZE, FLASHBANG_SMOKE_DISTANCE, FLASHBANG_SMOKE_FLAGS,
                          0, FLASHBANG_SMOKE_GROWTH, 0.0f, FLASHBANG_SMOKE_PARTICLES, nullptr);
    if (system != nullptr) {
        f->smoke = Task_NewRef(&system->base.obj.task);
    }
}

/*
FlashBang_RunHandler: the flash's only step: three puffs rising from it,
the sound, and the task goes (the puffs live on in their system, which
goes when the last has died).
*/
void FlashBang_RunHandler(QTask* task, void*) {
    FlashBang* f = FlashBang_From(task);
    if (QTask* smoke = QTaskRef_GetTask(f->smoke)) {
        Particle2DSystem* system = reinterpret_cast<Particle2DSystem*>(smoke);
        RandomState* random = Game_GetLevelRandom();
        for (int i = 0; i < FLASHBANG_PUFFS; i++) {
            const double r1 = Random_Fraction(random);
            const double r2 = Random_Fraction(random);
            const double r3 = Random_Fraction(random);
            const Vec3 rise{0.0f, 0.0f, float((r1 + 1.0) * 1.5 * FLASHBANG_PUFF_RISE)};
            const float scale = float((r2 + 1.0) * 0.25);
            const float spin = float((r3 - 0.5) * 2.0 * FLASHBANG_PUFF_SPIN + FLASHBANG_PUFF_SPIN_BASE);
            // The particle values in the system's order: the scale factor goes first.
            if (Particle2D_AddParticle(&rise, system, &f->position, scale, spin, 0.0f, 1.0f, FLASHBANG_PUFF_FRAMES,
                                       FLASHBANG_PUFF_LIFE) != nullptr) {
                flashbang_stats.puffs++;
            }
        }
    }
    flashbang_stats.sounds++;
    if (QTask* sound = SoundDef_CreateInstance(FLASHBANG_SOUND, FlashBang_Parent())) {
        Task_SendEvent(sound, SetSoundPosition_Event, &f->position);
    }
    Task_Delete(task);
}

// Delete: the reference to the puffs goes; the puffs stay.
void FlashBang_DeleteHandler(QTask* task, void*) {
    FlashBang* f = FlashBang_From(task);
    if (f->smoke != nullptr) {
        Task_ReleaseRef(f->smoke);
        f->smoke = nullptr;
    }
}

}  // namespace

/*
FlashBang_Spawn: the flash task with its ranges, team and place; then every
human hears of it (however far: each judges the range itself), then the
ground, when there is any, takes the scorch.
*/
QTask* FlashBang_Spawn(const Vec3d* position, const TraceResult* ground, float range, float range2, int32_t team) {
    if (position == nullptr || FlashBang_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    // Away from any level (a tool, or a throw during teardown) nothing would
    // run the flash or free it, nor its puffs: no flash then.
    QTask* parent = FlashBang_Parent();
    if (parent == nullptr) {
        return nullptr;
    }
    QTask* task = Task_Create(FlashBang_Type, parent, nullptr);
    if (task == nullptr) {
        return nullptr;
    }
    FlashBang* f = FlashBang_From(task);
    f->range = range;
    f->range2 = range2;
    f->team = team;
    f->position = *position;
    flashbang_stats.spawned++;
    // The flash's own copy of the position travels with the event: it outlives the caller's.
    FlashBang_TellHumans(&f->position, range, team);
    FlashBang_Scorch(ground);
    return task;
}

void FlashBang_Register() {
    FlashBang_Event = TaskEvent_Create(QTask_GetTypeID(), "FlashBang");
    FlashBang_Type = TaskType_Create(FLASHBANG_POOL, sizeof(FlashBang), "FlashBang", QTask_GetTypeID());
    // One step long: never saved.
    TaskType_SetAllowSaveNone(FlashBang_Type);
    TaskType_SetHandler(FlashBang_Type, QTASK_EVENT_CREATE, FlashBang_CreateHandler);
    TaskType_SetHandler(FlashBang_Type, QTASK_EVENT_RUN, FlashBang_RunHandler);
    TaskType_SetHandler(FlashBang_Type, QTASK_EVENT_DELETE, FlashBang_DeleteHandler);
    Precache_AddTexture(FLASHBANG_SCORCH_TEXTURE);
    Precache_AddSprite(FLASHBANG_SMOKE_SPRITE);
}

void FlashBang_DeleteEvent() { TaskEvent_DeleteAndClear(&FlashBang_Event); }
void FlashBang_DeleteType() { TaskType_DeleteAndClear(&FlashBang_Type); }

const FlashBangStats* FlashBang_GetStats() { return &flashbang_stats; }
void FlashBang_ResetStats() { flashbang_stats = FlashBangStats{}; }
