// The network manager idle and busy. Idle: one simulated second of an idle
// multiplayer manager (no connection) as the frame loop drives it, its Run
// once a millisecond (1000 network steps and 63 main updates). Busy: the
// receive and dispatch of unguaranteed pose messages from the server to a
// client, numbered in order, to the manager and a child with a handler; the memory manager's live block
// count is reported to show that dispatch allocates nothing. Reference from
// the same run: a bare event send to a task, the engine's cheapest dispatch.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/startup.h"
#include "bench_start.h"
#include "core/flowclock.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "menu_setup.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"

namespace {

uint32_t netmanagerbench_clock = 1000;
uint32_t NetManagerBench_Clock() { return netmanagerbench_clock; }
int64_t netmanagerbench_handled;
void NetManagerBench_Handler(QTask*, void*) { netmanagerbench_handled++; }

struct NetManagerBenchWorld {
    QTask* root = nullptr;
    NetManager* manager = nullptr;
    uint16_t childType = QTASK_TYPE_UNDEFINED;
};

NetManagerBenchWorld& NetManagerBench_World() {
    static NetManagerBenchWorld world;
    if (world.root == nullptr) {
        const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_bench_netmanager");
        tv::BenchStart_RemoveAtEnd(folder);
        if (folder.empty()) {
            std::abort();
        }
        tv::BenchStart_Profile(APP_PROFILE_TOOL);
        Flow_SetTimeSource(NetManagerBench_Clock);
        NetManager_SetLogTap(nullptr);
        world.childType = TaskType_Create(0, int32_t(sizeof(QTask)), "NetManagerBenchChild", QTask_GetTypeID());
        TaskType_SetHandler(world.childType, NetManager_FindGameMessage(NetMessage_Code("HNUP")),
                            NetManagerBench_Handler);
        world.root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        world.manager = reinterpret_cast<NetManager*>(Task_Create(NetManager_GetTypeID(), world.root, nullptr));
        NetManager_PushInterruptState(&world.manager->header, 0);
        NetManager_SetMultiplayer(1);
        NetManager_SetLocalClientID(3);  // a client: messages come from the server
        Task_Create(world.childType, &world.manager->header, nullptr);
        tv::BenchStart_AtEnd([] {
            NetManager_PopInterruptState(&world.manager->header);
            Task_Delete(world.root);
            Flow_SetTimeSource(nullptr);
        });
    }
    return world;
}

void BM_NetManagerIdleSecond(benchmark::State& state) {
    NetManagerBenchWorld& world = NetManagerBench_World();
    for (auto _ : state) {
        for (int ms = 0; ms < 1000; ms++) {
            netmanagerbench_clock++;
            Task_SendEvent(&world.manager->header, QTASK_EVENT_RUN, nullptr);
        }
    }
    state.counters["steps"] = double(world.manager->stepCount);
}
BENCHMARK(BM_NetManagerIdleSecond)->Unit(benchmark::kMicrosecond);

void BM_NetManagerDispatch100k(benchmark::State& state) {
    NetManagerBench_World();  // the manager and its handlers, made once
    std::vector<uint8_t> message(8 + 48, 0);
    // From the server (sender 0) to this client, as the transport hands them over.
    message[8] = 'P', message[9] = 'U', message[10] = 'N', message[11] = 'H';  // HNUP on the wire
    int32_t sequence = 0;
    const int blocksBefore = Mem_GetLiveCount();
    for (auto _ : state) {
        for (int i = 0; i < 100000; i++) {
            message[4] = uint8_t(sequence), message[5] = uint8_t(sequence >> 8);
            message[6] = uint8_t(sequence >> 16), message[7] = uint8_t(sequence >> 24);
            sequence++;
            NetManager_ReceiveGameMessage(message.data(), int32_t(message.size()), 0, 0);
        }
    }
    state.counters["ns_per_message"] = benchmark::Counter(double(state.iterations()) * 100000.0,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["blocks_added"] = double(Mem_GetLiveCount() - blocksBefore);
    state.counters["handled"] = double(netmanagerbench_handled);
}
BENCHMARK(BM_NetManagerDispatch100k)->Unit(benchmark::kMillisecond);

// Reference: 10^5 bare event sends to a task with a handler.
void BM_NetManagerReferenceEventSend100k(benchmark::State& state) {
    NetManagerBenchWorld& world = NetManagerBench_World();
    QTask* child = Task_GetFirstChild(&world.manager->header);
    while (child != nullptr && child->type != world.childType) child = Task_GetNextSibling(child);
    const uint16_t event = NetManager_FindGameMessage(NetMessage_Code("HNUP"));
    for (auto _ : state) {
        for (int i = 0; i < 100000; i++) {
            Task_SendEvent(child, event, nullptr);
            benchmark::ClobberMemory();
        }
    }
    state.counters["ns_per_send"] = benchmark::Counter(double(state.iterations()) * 100000.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NetManagerReferenceEventSend100k)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
