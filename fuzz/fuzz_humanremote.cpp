// Fuzz entry: another player's human fed with pose updates. The program
// starts once through its own start-up lists in a private folder with the
// sample weapons and the common package (the players' model), on a clock the
// input moves. Each input makes a fresh remote human and splits the input
// into records: a pose entry (32 bytes as the wire carries it) with any
// interval, pose time and "smooth" value, a clock step followed by a tick,
// a spawn at any place and heading, or a relayed pose, which is read back.
// No input may end the program; the human's place, heading and the relayed
// pose stay finite numbers, and nothing the input made outlives it.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/param.h"
#include "core/qtask.h"
#include "core/rundelayed.h"
#include "core/timer.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "fuzz_weapons_support.h"
#include "game/gamestate.h"
#include "net/humanremote.h"
#include "net/netclock.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"

namespace {

QTask* fuzzremote_level = nullptr;
uint64_t fuzzremote_clock = 0;

int FuzzRemote_ReadClock(uint64_t* count) {
    *count = fuzzremote_clock;
    return 1;
}

uint32_t FuzzRemote_Word(const uint8_t* data, size_t size, size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; k++) v |= uint32_t(at + k < size ? data[at + k] : 0) << (8 * k);
    return v;
}

bool FuzzRemote_Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void FuzzRemote_Check(HumanRemote* r) {
    Human* h = &r->human;
    if (!FuzzRemote_Finite(*Human_GetPosition(h)) || !std::isfinite(h->vIdealGamma)) __builtin_trap();
    QTask* task = reinterpret_cast<QTask*>(r);
    Vec3d at{};
    Vec3 angles{};
    if (HumanRemote_EvaluatePose(task, NetManager_GetNetTime(), &at, &angles) &&
        (!FuzzRemote_Finite(at) || !std::isfinite(angles.x) || !std::isfinite(angles.z))) {
        __builtin_trap();
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        fuzzremote_level = fuzzweapons::StartBodies("tv_fuzz_humanremote");
        Timer_SetCounterSource(FuzzRemote_ReadClock, 1000);
        fuzzremote_clock = 1000000;
        Timer_Init();
        started = true;
    }
    if (size == 0) return 0;
    try {
        Game_SetMode(1);
        NetManager_SetServer(data[0] & 1);
        NetManager_SetNetTime(int32_t(FuzzRemote_Word(data, size, 1)));
        const int32_t id = 3;
        const Vec3d origin{0.0, 0.0, 0.0};
        int32_t creation = id;
        QTask* task = HumanRemote_New(fuzzremote_level, &origin, 0.0f, "velko_1", data[0] >> 7, &creation);
        HumanRemote* r = HumanRemote_FromTask(task);
        if (r == nullptr) __builtin_trap();
        r->human.isDead = 0;
        size_t at = 5;
        while (at < size) {
            const uint8_t op = data[at++];
            switch (op & 3) {
            case 0: {
                // A pose: the entry, then interval, time offset and smooth value.
                uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES] = {};
                const size_t take = size - at < sizeof(entry) ? size - at : sizeof(entry);
                std::memcpy(entry, data + at, take);
                at += take;
                const int32_t interval = int32_t(FuzzRemote_Word(data, size, at));
                const int32_t offset = int32_t(FuzzRemote_Word(data, size, at + 4));
                NetworkConfig_Get()->smoothPercent = int32_t(int8_t(at + 8 < size ? data[at + 8] : 100));
                at += 9;
                NetworkClientPose pose{};
                NetworkClient_UnpackPose(entry, &pose);
                const int32_t poseTime = int32_t(uint32_t(NetManager_GetNetTime()) + uint32_t(offset));
                HumanRemote_ApplyPose(task, &pose, op & 4 ? interval : interval & 0x3FF, poseTime);
                break;
            }
            case 1: {
                // A clock step (ms) and a tick.
                const uint32_t step = op >> 2;
                fuzzremote_clock += step * (op & 0x80 ? 97u : 1u);
                NetManager_SetNetTime(int32_t(uint32_t(NetManager_GetNetTime()) + step));
                Task_RunChildren(fuzzremote_level);
                RunDelayed_Flush();
                break;
            }
            case 2: {
                // A spawn at a raw place and heading (non-finite values included).
                float v[4];
                for (int k = 0; k < 4; k++) {
                    const uint32_t bits = FuzzRemote_Word(data, size, at + 4 * size_t(k));
                    std::memcpy(&v[k], &bits, sizeof(float));
                }
                at += 16;
                const Vec3d place{double(v[0]), double(v[1]), double(v[2])};
                HumanRemote_RestartAt(task, &place, v[3]);
                break;
            }
            default: {
                // The relayed pose reads back as finite values.
                uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES] = {};
                HumanRemote_BuildPose(task, entry);
                NetworkClientPose back{};
                NetworkClient_UnpackPose(entry, &back);
                if (!FuzzRemote_Finite(back.position) || !std::isfinite(back.heading) || !std::isfinite(back.pitch)) {
                    __builtin_trap();
                }
                break;
            }
            }
            FuzzRemote_Check(r);
        }
        Task_Delete(task);
        NetworkConfig_Get()->smoothPercent = 100;
        NetManager_SetServer(0);
        Game_SetMode(0);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
