// The weapon handler: a trigger pull with its shot, a burst shot, a fire
// message built and dispatched, and a received message delivered, each
// with its engine allocations counted (the counter "allocs" per iteration;
// none is expected); and the delayed step of 128 handlers. Reference: one
// handler's delayed step with nothing held. The program starts through its
// own start-up lists in a private folder with a rifle defined.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench_start.h"
#include "core/app.h"
#include "core/mathlib.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/rundelayed.h"
#include "game/gamestate.h"
#include "net/networkclient.h"
#include "script/script_symbols.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weaponnet.h"
#include "weapons/weapontype.h"

namespace {

struct BenchGun {
    QTask header;
};

// Both ids are assigned in Start, so tasks of these types can be created only after it has run.
uint16_t bench_holderType;
uint16_t bench_gunType;

// Gives a fixed place and a tilted orientation, so each shot works with the same non-trivial
// matrix.
void HolderParameters(QTask*, void* data) {
    WeaponParentParameters* out = static_cast<WeaponParentParameters*>(data);
    out->position[0] = 4096.0;
    out->position[1] = 8192.0;
    out->position[2] = 0.0;
    Matrix_FromAngles(&out->orientation, 0.1f, 0.2f, 0.3f);
}
void GunCreate(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(bench_gunType, static_cast<WeaponParamCreateRequest*>(data));
}
// Ammo id 0 is the single type that Start defines, so the ammo definitions must be loaded before
// this is asked.
void GunAmmoInfo(QTask*, void* data) {
    WeaponAmmoInfoEntry* entry = static_cast<WeaponAmmoInfoEntry*>(data);
    entry->ammoType = AmmoType_GetFromID(0);
    entry->roundsPerShot = 1;
    entry->bulletsPerRound = 1;
    entry->clipSize = 1000000;
}
// Reports one round used and creates nothing, which keeps projectile work out of the timings.
void GunFire(QTask*, void* data) { static_cast<WeaponFireRequest*>(data)->roundsUsed = 1; }

struct Bench {
    std::filesystem::path dir;
    QTask* root = nullptr;
};

// The first call does the whole set-up and later calls return the same object. The order matters:
// folder, start-up, gun type, script constant, definition files, then loading.
Bench& Start() {
    static Bench bench;
    static bool started = false;
    if (started) {
        return bench;
    }
    started = true;
    char pattern[] = "/tmp/tv_bench_weapons_XXXXXX";
    bench.dir = mkdtemp(pattern);
    tv::BenchStart_RemoveAtEnd(bench.dir);
    // Entered before the start-up, so relative paths opened from here on land in the private
    // folder.
    std::filesystem::current_path(bench.dir);
    std::filesystem::create_directories(bench.dir / "weapons");
    {
        // The weapons archive the definitions keep resident: an archive with no members.
        std::string archive(32, '\0');
        // Replaces 8 bytes with 8, so the archive stays 32 bytes long: the tag, then 24 zero
        // bytes.
        archive.replace(0, 8, "RESOURCE");
        std::ofstream(bench.dir / "weapons" / "weapons.res", std::ios::binary) << archive;
    }
    // The last argument 0 keeps a value already in the environment, so a driver can still be
    // chosen from outside.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_ResetState();
    tv::BenchStart_Profile(APP_PROFILE_TOOL);
    bench_gunType = TaskType_Create(0, int32_t(sizeof(BenchGun)), "BenchGun", FireType_Type);
    TaskType_SetHandler(bench_gunType, WeaponTypeCreateParameters_Event, GunCreate);
    TaskType_SetHandler(bench_gunType, WeaponTypeGetAmmoInfo_Event, GunAmmoInfo);
    TaskType_SetHandler(bench_gunType, WeaponFire_Event, GunFire);
    // The weapon script below names its fire type by this constant, so it must exist before the
    // definitions load.
    Script_RegisterIntConstant("TASKTYPE_BENCHGUN", bench_gunType);
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // it is loaded.
    std::ofstream(bench.dir / "weapons" / "ammo.qsc")
        << "Task_DeclareParameters(\"AmmoType\", \"Ammo ID\", \"String32\");\nTask_New(-1, \"AmmoType\", \"\", \"AMMO_ID_B556\");\n";
    std::ofstream(bench.dir / "weapons" / "weapon.qsc")
        << "Task_DeclareParameters(\"WeaponType\", \"Weapon ID\", \"String32\", \"Available FireModes\", \"Int32\", "
           "\"Firemode Rounds In Succession\", \"Int32\", \"Primary Fire TaskType\", \"EnumInt32\", \"Primary Force "
           "Reload\", \"bool8\");\n"
           "Task_New(-1, \"WeaponType\", \"\", \"WEAPON_ID_BRIFLE\", 1, 30, TASKTYPE_BENCHGUN, 0);\n";
    bench_holderType = TaskType_Create(0, int32_t(sizeof(QTask)), "BenchHolder", QTask_GetTypeID());
    TaskType_SetHandler(bench_holderType, WeaponGetParentParameters_Event, HolderParameters);
    bench.root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(bench.root);
    WeaponType_LoadDefinitions(bench.root);
    Game_SetMode(0);
    WeaponHandler_BindGameModeHandlers();
    return bench;
}

// Hands the holder back through the pointer. Callers delete only the holder, never the handler
// itself.
WeaponHandler* NewArmedHandler(QTask** holder) {
    *holder = Task_Create(bench_holderType, nullptr, nullptr);
    WeaponHandler* handler = WeaponHandler_Create(*holder, 5);
    WeaponHandler_GiveWeapon(handler, "WEAPON_ID_BRIFLE", 1);
    if (handler->active != nullptr) {
        // Matches the clip size reported by GunAmmoInfo, so the rifle starts with a full clip.
        handler->active->clip[0] = 1000000;
    }
    return handler;
}

// A trigger pull in single player: the message, the dispatch and the shot.
void BM_WeaponPullAndShot(benchmark::State& state) {
    Start();
    QTask* holder = nullptr;
    WeaponHandler* handler = NewArmedHandler(&holder);
    uint64_t allocs = 0;
    for (auto _ : state) {
        uint64_t before = Mem_GetAllocCount();
        // Clearing these makes each call a new pull instead of the continuation of the last one.
        handler->busy = 0;
        handler->slots[0].pullStarted = 0;
        handler->slots[0].roundsThisPull = 0;
        WeaponHandler_Fire(handler, 0);
        allocs += Mem_GetAllocCount() - before;
        // Refilled after the allocation count is taken, but still within the timed loop.
        handler->active->clip[0] = 1000000;
    }
    // Divided by the iterations: 500 allocations in 1000 iterations show as 0.5.
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    Task_Delete(holder);
}
BENCHMARK(BM_WeaponPullAndShot);

// A burst shot of the delayed step (no message).
void BM_WeaponBurstStep(benchmark::State& state) {
    Start();
    QTask* holder = nullptr;
    WeaponHandler* handler = NewArmedHandler(&holder);
    uint64_t allocs = 0;
    for (auto _ : state) {
        uint64_t before = Mem_GetAllocCount();
        handler->burst = 1;
        handler->busy = 0;
        handler->slots[0].roundsThisPull = 0;
        // Sent straight to the handler, so the cost of the delayed queue is not included.
        Task_SendEventNoArg(&handler->header, RunDelayed_Event);
        allocs += Mem_GetAllocCount() - before;
        handler->active->clip[0] = 1000000;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    Task_Delete(holder);
}
BENCHMARK(BM_WeaponBurstStep);

// A fire message received in a network game: checked, delivered and carried out.
void BM_WeaponReceiveMessage(benchmark::State& state) {
    Start();
    Game_SetMode(1);
    WeaponHandler_BindGameModeHandlers();
    QTask* holder = nullptr;
    WeaponHandler* handler = NewArmedHandler(&holder);
    // Must be set before the message is received, and is cleared below before the holder is
    // deleted, so no pointer to a dead task remains.
    NetManager_SetClientHuman(1, holder);
    WeaponHandler_SetUser(handler, holder);
    WeaponNetMessage msg;
    const float metres[3] = {1, 2, 0};
    const float angles[3] = {0, 0, 0};
    WeaponMsg_BuildFire(&msg, 0, 0, 0, metres, angles);
    WeaponHandler_FillHeader(&msg, handler);
    // Eight zero bytes precede the message, so its bytes start at offset 8.
    uint8_t data[8 + WEAPONMSG_FIRE_SIZE] = {};
    std::memcpy(data + 8, msg.bytes, WEAPONMSG_FIRE_SIZE);
    uint64_t allocs = 0;
    for (auto _ : state) {
        uint64_t before = Mem_GetAllocCount();
        handler->busy = 0;
        benchmark::DoNotOptimize(WeaponNet_Receive(data, sizeof(data), 1, 1, 0));
        allocs += Mem_GetAllocCount() - before;
        handler->active->clip[0] = 1000000;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    NetManager_SetClientHuman(1, nullptr);
    Task_Delete(holder);
    // Start does nothing on later calls, so single-player mode and its handlers must be restored
    // here.
    Game_SetMode(0);
    WeaponHandler_BindGameModeHandlers();
}
BENCHMARK(BM_WeaponReceiveMessage);

// The delayed step of 128 handlers, each holding a rifle in a burst.
void BM_WeaponRunDelayed128(benchmark::State& state) {
    Start();
    std::vector<QTask*> holders(128);
    std::vector<WeaponHandler*> handlers(128);
    for (size_t i = 0; i < holders.size(); i++) {
        handlers[i] = NewArmedHandler(&holders[i]);
    }
    for (auto _ : state) {
        for (WeaponHandler* handler : handlers) {
            handler->burst = 1;
            handler->busy = 0;
            handler->slots[0].roundsThisPull = 0;
            RunDelayed_Queue(&handler->header);
        }
        // One iteration covers 128 handlers: 256 microseconds would mean 2 per handler when
        // compared with the idle reference.
        RunDelayed_Flush();
    }
    for (QTask* holder : holders) {
        Task_Delete(holder);
    }
}
BENCHMARK(BM_WeaponRunDelayed128)->Unit(benchmark::kMicrosecond);

// Reference: one handler's delayed step with nothing held.
void BM_WeaponRunDelayedIdle(benchmark::State& state) {
    Start();
    QTask* holder = Task_Create(bench_holderType, nullptr, nullptr);
    WeaponHandler* handler = WeaponHandler_Create(holder, 5);
    for (auto _ : state) {
        Task_SendEventNoArg(&handler->header, RunDelayed_Event);
    }
    Task_Delete(holder);
}
BENCHMARK(BM_WeaponRunDelayedIdle);

}  // namespace

TV_BENCHMARK_MAIN();
