// Fuzz entry: random channel vectors into an AI soldier, one step for each
// 63 bytes of the input (at least one, at most 45).
// The program starts once through its own start-up lists in a private folder
// with the sample weapons, the common package (the soldier's model) and the
// world package's slab widened to 200 m square as the ground; each input
// makes a fresh soldier with a brain and a rifle in hand and drives it
// through its brain as a driver would: 63 channels (any value, NaN and
// infinities included; the channel lock and the walk mode switched by the
// input), then the level's run and the delayed runs. No input may end the
// program; the body stays in a kind of its table (0 to 152, a body state)
// and nothing the channels reach becomes NaN.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "ai/humanai.h"
#include "app/startup.h"
#include "core/app.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "fatal_guard.h"
#include "fuzz_weapons_support.h"
#include "humans/humansoldier.h"
#include "render/mtp.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "fuzz_live.h"

namespace {

// The most steps an input drives: one for each vector of channels it holds
// (a second and a half of play: long enough for every transition the
// states make on a signal, short enough to try many inputs).
constexpr int FUZZSOLDIER_STEPS = 45;
QTask* fuzzsoldier_level = nullptr;

void FuzzSoldier_Start() {
    fuzzsoldier_level = fuzzweapons::StartBodies("tv_fuzz_soldier");
    fuzzweapons::PlaceGround(fuzzsoldier_level);
}

// Names what went wrong, then stops the run as a find.
[[noreturn]] void FuzzSoldier_Fail(const char* what) {
    std::fprintf(stderr, "fuzz_soldier: %s\n", what);
    __builtin_trap();
}

bool FuzzSoldier_Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzSoldier_Start();
        started = true;
    }
    if (size == 0) return 0;
    try {
        QTask* task = Task_Create(HumanSoldier_GetTypeID(), fuzzsoldier_level, nullptr);
        HumanSoldier* s = reinterpret_cast<HumanSoldier*>(task);
        Human* h = &s->human;
        std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
        h->Team = HUMAN_TEAM_BAD;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        QTask* brainTask = Task_Create(HumanAI_Type, task, nullptr);
        Task_SendEvent(brainTask, Param_GetUpdateInternalDataEvent(), nullptr);
        HumanAI* brain = HumanAI_FromTask(brainTask);
        h->damage.maxDamage = 1.0f;
        if (h->pWeaponHandler != nullptr && (data[0] & 1) != 0) {
            WeaponHandler_GiveWeapon(h->pWeaponHandler, "WEAPON_ID_RIFLE", 1);
            WeaponHandler_Activate(h->pWeaponHandler, "WEAPON_ID_RIFLE", 1);
        }
        const StateRecordFn* enter = HumanSoldier_GetEnterTable();
        size_t at = 0;
        const size_t vectors = (size + HUMAN_CHANNELS - 1) / HUMAN_CHANNELS;
        const int steps = vectors < size_t(FUZZSOLDIER_STEPS) ? int(vectors) : FUZZSOLDIER_STEPS;
        for (int step = 0; step < steps; step++) {
            float channels[HUMANAI_CHANNELS];
            for (float& c : channels) c = fuzzweapons::ChannelValue(data, size, at++);
            const uint8_t flags = data[at % size];
            h->isLockChannel = (flags & 0xF0) == 0xF0 ? 1 : 0;
            if ((flags & 0x0F) == 0x0F) s->isWalkMode = s->isWalkMode ? 0 : 1;
            HumanAI_SetChannels(brain, channels);
            Task_RunChildren(fuzzsoldier_level);
            RunDelayed_Flush();
            const int32_t kind = h->State.nStateState;
            if (kind < 0 || kind >= SOLDIER_KIND_COUNT || enter[kind] == nullptr) FuzzSoldier_Fail("kind outside the table");
            for (float c : h->avChannel) {
                if (!std::isfinite(c)) FuzzSoldier_Fail("channel not finite");
            }
            const Vec3d& pos = h->bone.model.base.obj.position;
            if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) FuzzSoldier_Fail("position");
            if (!FuzzSoldier_Finite(h->tDeltaTranslation) || !FuzzSoldier_Finite(h->tSpeed)) FuzzSoldier_Fail("movement");
            if (!std::isfinite(h->vGamma) || !std::isfinite(h->vVisibilityFactor)) FuzzSoldier_Fail("heading or visibility");
            if (!std::isfinite(s->vAimYaw) || !std::isfinite(s->vAimPitch)) FuzzSoldier_Fail("aim angles");
            if (s->nActivateTargetID < 0 || s->nActivateTargetID > 4095) FuzzSoldier_Fail("activation id");
        }
        Task_Delete(task);
    } catch (const tv::FatalCaught&) {
        FuzzSoldier_Fail("fatal error");
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
