// Fuzz entry: random channel vectors into the local player, one step for each
// 63 bytes of the input (at least one, at most 300).
// The program starts once through its own start-up lists in a private folder
// with the sample weapons, the common package (the player's model) and the
// world package, whose slab, widened to 200 m square with its top at the
// player's feet, is the ground: the player stands, walks, runs, crouches,
// lies, jumps and lands on it, and a dead body comes to rest on it. Each
// input makes a fresh player and drives it as its input task would: a
// HumanUpdate with 63 channels (any value, NaN and infinities included, the
// channel lock switched by the input), then the level's run and the delayed
// runs. No input may end the program; both machines stay in their tables and
// nothing the channels reach becomes NaN.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "app/startup.h"
#include "core/app.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "fatal_guard.h"
#include "fuzz_weapons_support.h"
#include "humans/humanplayer.h"
#include "render/mtp.h"
#include "weapons/ammotype.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "fuzz_live.h"

namespace {

// The most steps an input drives. An input drives one step for each vector
// of channels it holds: past its end the bytes would repeat, and a short
// input run for the whole count spent most of its time replaying them (a
// player killed by its first vector lay dead for 299 more steps).
constexpr int FUZZPLAYER_STEPS = 300;
QTask* fuzzplayer_level = nullptr;
QTask* fuzzplayer_ground = nullptr;

void FuzzPlayer_Start() {
    fuzzplayer_level = fuzzweapons::StartBodies("tv_fuzz_humanplayer");
    fuzzplayer_ground = fuzzweapons::PlaceGround(fuzzplayer_level);
}

// The step's channel vector from the input's bytes at `at` on (wrapping).
// The bytes a vector can read (its channels and a raw value's four after the
// last) are copied into a local window first, so that each channel reads
// the window without the wrap and without a checked access into the input.
void FuzzPlayer_Channels(const uint8_t* data, size_t size, size_t at, float* out) {
    constexpr size_t WINDOW = HUMAN_CHANNELS + 4;
    uint8_t window[WINDOW];
    if (at + WINDOW <= size) {
        std::memcpy(window, data + at, WINDOW);
    } else {
        for (size_t k = 0; k < WINDOW; k++) window[k] = fuzzweapons::ChannelByte(data, size, at + k);
    }
    float values[HUMAN_CHANNELS];
    for (int k = 0; k < HUMAN_CHANNELS; k++) values[k] = fuzzweapons::ChannelValue(window, WINDOW, size_t(k));
    std::memcpy(out, values, sizeof(values));
}

bool FuzzPlayer_Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzPlayer_Start();
        started = true;
    }
    if (size == 0) return 0;
    // Model slots are taken for a whole level, one for each name: the first
    // use of a model takes its slot, later ones find it.
    const int32_t modelSlots = MTP_GetVirModelCount();
    HumanPlayer* p = nullptr;
    try {
        QTask* task = Task_Create(HumanPlayer_GetTypeID(), fuzzplayer_level, nullptr);
        p = reinterpret_cast<HumanPlayer*>(task);
        std::snprintf(p->human.Model, sizeof(p->human.Model), "%s", "velko_1");
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        p->human.damage.maxDamage = 100.0f;
        const StateRecordFn* enter = HumanPlayer_GetEnterTable();
        const StateRecordFn* actionEnter = HumanPlayer_GetActionEnterTable();
        size_t at = 0;
        const size_t vectors = (size + HUMAN_CHANNELS - 1) / HUMAN_CHANNELS;
        const int steps = vectors < size_t(FUZZPLAYER_STEPS) ? int(vectors) : FUZZPLAYER_STEPS;
        int deadSteps = 0;
        for (int step = 0; step < steps && p != nullptr; step++) {
            float channels[HUMAN_CHANNELS];
            FuzzPlayer_Channels(data, size, at, channels);
            at += HUMAN_CHANNELS;
            p->human.isLockChannel = (data[at % size] & 0xF0) == 0xF0 ? 1 : 0;
            const float* sent = channels;
            Task_SendEvent(task, Human_GetUpdateEvent(), &sent);
            Task_RunChildren(fuzzplayer_level);
            RunDelayed_Flush();
            if (HumanPlayer_GetLocal() != p) break;  // the player deleted itself
            const Human& h = p->human;
            const int32_t s = h.State.nStateState, a = p->Action.nStateState;
            if (s < 0 || s >= HUMANPLAYER_STATE_COUNT || enter[s] == nullptr) __builtin_trap();
            if (a < 0 || a >= HUMANPLAYER_ACTION_STATE_COUNT || actionEnter[a] == nullptr) __builtin_trap();
            // c - c is 0 for a finite channel and NaN otherwise, and a NaN
            // stays in the sum: one test for the whole vector.
            float now[HUMAN_CHANNELS];
            std::memcpy(now, h.avChannel, sizeof(now));
            float notFinite = 0.0f;
            for (float c : now) notFinite += c - c;
            if (!(notFinite == 0.0f)) __builtin_trap();
            const Vec3d& pos = h.bone.model.base.obj.position;
            if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) __builtin_trap();
            if (!FuzzPlayer_Finite(p->steeredVelocity) || !FuzzPlayer_Finite(h.tDeltaTranslation)) __builtin_trap();
            if (!std::isfinite(h.vVisibilityFactor) || !std::isfinite(p->vMovementSpeedScale)) __builtin_trap();
            // A body whose death animation has ended only falls on through
            // the empty world: past two such steps each repeats the last one's code.
            if (h.isDead && h.isDeathAnimationDone && ++deadSteps >= 2) break;
        }
        if (HumanPlayer_GetLocal() == p) Task_Delete(task);
        // A dying player drops its weapon as a pickup, which lies in the level after it.
        fuzzweapons::ClearLevel(fuzzplayer_level, fuzzplayer_ground);
        const VirModel* models = MTP_GetVirModels();
        for (int32_t i = modelSlots; i < MTP_GetVirModelCount(); i++) {
            if (MTP_FindVirModel(models[i].name) != &models[i]) __builtin_trap();  // a name's second slot
        }
    } catch (const tv::FatalCaught& fatal) {
        std::fprintf(stderr, "fuzz_humanplayer: %s\n", fatal.text.c_str());
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
