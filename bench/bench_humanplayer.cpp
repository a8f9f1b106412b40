// Humans: one step of the local player (HumanUpdate with the channels of a
// run forwards, the level's run and the delayed run), to be read as a share
// of the 33 ms simulation step; reference: the step of one plain Human in
// the same level set-up; the step armed and firing (both machines at
// work) against the unarmed one. And the state machine step alone with the player's
// two detectors and with all twenty; reference: the step with none.
// And the pose update and contact traces of a body dying in its death
// animation, which every step of a dead body not yet at rest does;
// reference: BM_PlayerStep.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "engine_start.h"
#include "game/game.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/playerstates.h"
#include "humans/staterecord.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"

namespace {

std::filesystem::path benchplayer_oldDir, benchplayer_dir;
MTPFile* benchplayer_common;
CubeWorld* benchplayer_world;
int32_t benchplayer_step;
uint32_t benchplayer_offset;

void BenchPlayer_Start() {
    benchplayer_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_humanplayer_XXXXXX";
    benchplayer_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material"}) {
        std::filesystem::copy(data / folder, benchplayer_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchplayer_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    MTP_SetPathPrefix("LOCAL:common/");
    benchplayer_common = MTP_Load("common");
    FlowClock_Attach(&benchplayer_step, &benchplayer_offset);
    benchplayer_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchplayer_world);
}

void BenchPlayer_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchplayer_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchplayer_common != nullptr) MTP_Free(benchplayer_common);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchplayer_oldDir);
    std::filesystem::remove_all(benchplayer_dir);
}

// A level holding one human of the type, "velko_1", that does not die.
Human* BenchPlayer_Human(QTask* level, uint16_t type) {
    Human* h = reinterpret_cast<Human*>(Task_Create(type, level, nullptr));
    std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
    h->Position = Vec3d{100000.0, 100000.0, 100000.0};
    Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    h->damage.maxDamage = 1.0e30f;
    return h;
}

void BenchPlayer_FreeLevel(QTask* level) {
    DynCubeObjRemoveData rem{benchplayer_world};
    Task_SendEventToChildren(level, DynCubeObjRemove_Event, &rem);
    Task_Delete(level);
}

// The player's step: its input's HumanUpdate, then the tree and the delayed runs.
void BM_PlayerStep(benchmark::State& state) {
    QTask* level = Level_Create(nullptr);
    Human* h = BenchPlayer_Human(level, HumanPlayer_GetTypeID());
    float channels[HUMAN_CHANNELS] = {};
    channels[4] = 1.0f;    // forwards
    channels[13] = -1.0f;  // as the live input sends it
    const float* data = channels;
    for (auto _ : state) {
        Task_SendEvent(&h->bone.model.base.obj.task, Human_GetUpdateEvent(), &data);
        Task_RunChildren(level);
        RunDelayed_Flush();
        benchplayer_step++;
    }
    BenchPlayer_FreeLevel(level);
}
BENCHMARK(BM_PlayerStep);

// The player's step with both machines at work: running forwards with the
// sample rifle, pulling the trigger for 3 steps in every 9 (fire, released,
// ready), reloading from spare rounds whenever the magazine runs dry.
// Reference: BM_PlayerStep (the same run forwards, no weapon in hand).
void BM_PlayerStepArmed(benchmark::State& state) {
    static QTask* definitions = nullptr;
    if (definitions == nullptr) {
        definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        AmmoType_LoadDefinitions(definitions);
        WeaponType_LoadDefinitions(definitions);
    }
    QTask* level = Level_Create(nullptr);
    Human* h = BenchPlayer_Human(level, HumanPlayer_GetTypeID());
    WeaponHandler* handler = h->pWeaponHandler;
    WeaponHandler_GiveWeapon(handler, "WEAPON_ID_RIFLE", 1);
    WeaponHandler_Activate(handler, "WEAPON_ID_RIFLE", 0);
    float channels[HUMAN_CHANNELS] = {};
    channels[4] = 1.0f;    // forwards
    channels[13] = -1.0f;  // as the live input sends it
    const float* data = channels;
    int64_t steps = 0;
    for (auto _ : state) {
        channels[6] = (steps % 9) < 3 ? 1.0f : 0.0f;
        if (handler->active != nullptr && handler->active->clip[0] == 0) {
            WeaponHandler_AddAmmo("AMMO_ID_556X45", handler, 30);
            channels[8] = 1.0f;
        } else {
            channels[8] = 0.0f;
        }
        Task_SendEvent(&h->bone.model.base.obj.task, Human_GetUpdateEvent(), &data);
        Task_RunChildren(level);
        RunDelayed_Flush();
        benchplayer_step++;
        steps++;
    }
    BenchPlayer_FreeLevel(level);
}
BENCHMARK(BM_PlayerStepArmed);

// A dead body's contacts: the whole pose is interpolated from its blenders
// (the death animation among them) and its 14 contact segments traced, as
// in every step of a body that is not at rest yet. The player dies by its
// suicide key and plays 10 steps of its death animation first.
// Reference: BM_PlayerStep.
void BM_DeadBodyContacts(benchmark::State& state) {
    QTask* level = Level_Create(nullptr);
    Human* h = BenchPlayer_Human(level, HumanPlayer_GetTypeID());
    float channels[HUMAN_CHANNELS] = {};
    const float* data = channels;
    for (int step = 0; step < 11; step++) {
        channels[HPCHANNEL_SUICIDE] = step == 0 ? 1.0f : 0.0f;
        Task_SendEvent(&h->bone.model.base.obj.task, Human_GetUpdateEvent(), &data);
        Task_RunChildren(level);
        RunDelayed_Flush();
        benchplayer_step++;
    }
    if (!h->isDead) state.SkipWithError("the player did not die");
    for (auto _ : state) {
        h->bone.poseChanged = 1;
        Human_DeadBodyContacts(h);
        benchmark::DoNotOptimize(h->deadBodyPush);
    }
    BenchPlayer_FreeLevel(level);
}
BENCHMARK(BM_DeadBodyContacts);

// Reference: a plain Human's step in the same set-up.
void BM_PlainHumanStep(benchmark::State& state) {
    QTask* level = Level_Create(nullptr);
    BenchPlayer_Human(level, Human_GetTypeID());
    for (auto _ : state) {
        Task_RunChildren(level);
        RunDelayed_Flush();
        benchplayer_step++;
    }
    BenchPlayer_FreeLevel(level);
}
BENCHMARK(BM_PlainHumanStep);

// --- The state machine step ------------------------------------------------------------
int32_t benchplayer_signalStep;
void BenchPlayer_Signals(StateRecord* record, QTask*) {
    // Taps of both keys every few steps, so that the detectors move.
    record->bStateSignal = ((++benchplayer_signalStep / 3) & 1) ? (0x200 | 0x80000) : 0;
}
void BenchPlayer_Update(StateRecord* record, QTask*) { benchmark::DoNotOptimize(record->nStateCompletedSequence); }
void BenchPlayer_Enter(StateRecord* record, QTask*) { StateRecord_SetHandler(record, BenchPlayer_Update); }

const StateSequenceStep benchplayer_fire[4] = {{1, 0, 0x200}, {0, 6, 0x200}, {1, 6, 0x200}, {0, 6, 0x200}};
const StateSequenceStep benchplayer_next[4] = {{1, 0, 0x80000}, {0, 6, 0x80000}, {1, 6, 0x80000}, {0, 6, 0x80000}};

void BM_StateRecordStep(benchmark::State& state) {
    static const StateRecordFn enter[1] = {BenchPlayer_Enter};
    std::vector<StateSequence> sequences;
    for (int i = 0; i < int(state.range(0)); i++) {
        sequences.push_back(StateSequence{4, (i & 1) ? benchplayer_next : benchplayer_fire});
    }
    StateRecord record{};
    StateRecord_Init(&record, BenchPlayer_Signals, enter, nullptr, 1, 0, sequences.data(), int32_t(sequences.size()));
    for (auto _ : state) {
        StateRecord_Step(&record, nullptr);
    }
}
BENCHMARK(BM_StateRecordStep)->Arg(0)->Arg(2)->Arg(20);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    BenchPlayer_Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchPlayer_Stop();
    return passed ? 0 : 1;
}
