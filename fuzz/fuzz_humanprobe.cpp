// Fuzz entry: the local player among random boxes, driven by random runs of
// movement channels through its real per-step update (the movement and the
// collision probes). The program starts once through its own start-up lists
// in a private folder with the sample weapons, the "common" package (the
// player's model) and the "world" package (its 1 m box with collision sets
// and the 10 m slab). Each input places up to four boxes of 0.5 to 4 m on
// the slab, scaled from the sample box, leaves out those the player would
// stand in, and plays up to 24 steps (5 m of running) of channel runs (forwards, backwards,
// sideways, turning, jumping, crouching, walking). After every step the
// player's position must be finite and outside every box; no channel, speed
// or ground field may become NaN. Boxes lower than 0.5 m are left out: the
// lowest wall probe runs at 0.4 m and the ground probe steps onto what is
// lower than its start offset, so an obstacle between the two is neither.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "fuzz_weapons_support.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/humanplayer.h"
#include "humans/playerstates.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "world/rigidobj.h"

namespace {

constexpr int FUZZPROBE_MAX_STEPS = 24;
constexpr int FUZZPROBE_MAX_BOXES = 4;
constexpr double FUZZPROBE_BOX_MODEL_HALF = 2048.0;  // the sample box is 1 m across
constexpr double FUZZPROBE_INSIDE = 1.0;             // how far in a point must be to count as inside

CubeWorld* fuzzprobe_world = nullptr;
QTask* fuzzprobe_level = nullptr;

struct FuzzProbeBox {
    Vec3d lo, hi;
};

void FuzzProbe_Start() {
    fuzzweapons::Start("tv_fuzz_humanprobe", {"weapons", "common", "material"});
    MTP_SetPathPrefix("LOCAL:common/");
    MTP_Load("common");
    fuzzweapons::LoadWorldPackage();
    Game_SetMode(0);
    fuzzprobe_world = CubeWorld_Create(64);
    Game_SetCurrentWorld(fuzzprobe_world);
    fuzzprobe_level = Level_Create(nullptr);
}

// A rigid object of a sample model, its centre at a position, scaled, filed in the world.
QTask* FuzzProbe_Place(const char* model, Vec3d position, Vec3 scale) {
    auto* object = reinterpret_cast<RigidDynCubeObj*>(Task_Create(RigidDynCubeObj_Type, fuzzprobe_level, nullptr));
    RigidObj_Reset(object, fuzzprobe_world);
    object->model.base.obj.position = position;
    RigidObj_SetModel(MTP_GetVirModel(model), object);
    object->model.scale = scale;
    DynCubeObjRegisterData record{0, fuzzprobe_world, 0};
    Task_SendEvent(&object->model.base.obj.task, DynCubeObjRegister_Event, &record);
    return &object->model.base.obj.task;
}

bool FuzzProbe_Inside(const FuzzProbeBox& b, const Vec3d& p, double margin) {
    return p.x > b.lo.x + margin && p.x < b.hi.x - margin && p.y > b.lo.y + margin && p.y < b.hi.y - margin &&
           p.z > b.lo.z + margin && p.z < b.hi.z - margin;
}

bool FuzzProbe_Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool FuzzProbe_FiniteD(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Reads the input a byte at a time; 0 past its end.
struct FuzzProbeReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Next() { return at < size ? data[at++] : 0; }
};

int FuzzProbe_TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzProbe_Start();
        started = true;
    }
    if (size < 2) return 0;
    FuzzProbeReader in{data, size};
    std::vector<QTask*> made;
    try {
        // The slab: 10 m square, its top at z 0, under the origin.
        made.push_back(FuzzProbe_Place("slab", Vec3d{0.0, 0.0, -1024.0}, Vec3{1.0f, 1.0f, 1.0f}));
        // The player's spot, and boxes standing on the slab within 2.5 m of it.
        const Vec3d start{0.0, 0.0, 0.0};
        FuzzProbeBox boxes[FUZZPROBE_MAX_BOXES];
        int boxCount = 0;
        const int wanted = 1 + in.Next() % FUZZPROBE_MAX_BOXES;
        for (int i = 0; i < wanted; i++) {
            const double cx = (double(in.Next()) - 127.5) * 80.0;  // within 2.5 m
            const double cy = (double(in.Next()) - 127.5) * 80.0;
            const double hx = 256.0 + double(in.Next()) * 32.0;     // half-sides 0.06 to 2 m
            const double hy = 256.0 + double(in.Next()) * 32.0;
            const double height = 2048.0 + double(in.Next()) * 56.0;  // 0.5 to 4 m
            FuzzProbeBox b{Vec3d{cx - hx, cy - hy, 0.0}, Vec3d{cx + hx, cy + hy, height}};
            // The player starts outside every box, its probe square clear of it.
            if (FuzzProbe_Inside(b, Vec3d{start.x, start.y, 1.0}, -410.0)) continue;
            boxes[boxCount++] = b;
            made.push_back(FuzzProbe_Place("box", Vec3d{cx, cy, height / 2.0},
                                           Vec3{float(hx / FUZZPROBE_BOX_MODEL_HALF), float(hy / FUZZPROBE_BOX_MODEL_HALF),
                                                float(height / 2.0 / FUZZPROBE_BOX_MODEL_HALF)}));
        }
        QTask* task = Task_Create(HumanPlayer_GetTypeID(), fuzzprobe_level, nullptr);
        made.push_back(task);
        auto* p = reinterpret_cast<HumanPlayer*>(task);
        std::snprintf(p->human.Model, sizeof(p->human.Model), "%s", "velko_1");
        p->human.Position = start;
        p->human.Gamma = float(in.Next()) * 0.0245f;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        p->human.damage.maxDamage = 1.0e30f;
        // Channel runs: a byte of held keys, a turn rate and a length each.
        int steps = 0;
        while (steps < FUZZPROBE_MAX_STEPS && in.at < in.size && HumanPlayer_GetLocal() == p) {
            const uint8_t keys = in.Next();
            const float turn = (float(in.Next()) - 127.5f) / 127.5f;
            const int length = 1 + in.Next() % 16;
            for (int k = 0; k < length && steps < FUZZPROBE_MAX_STEPS; k++, steps++) {
                float channels[HUMAN_CHANNELS] = {};
                channels[HPCHANNEL_FORWARDS] = (keys & 1) ? 1.0f : 0.0f;
                channels[HPCHANNEL_BACKWARDS] = (keys & 2) ? 1.0f : 0.0f;
                channels[HPCHANNEL_LEFT] = (keys & 4) ? 1.0f : 0.0f;
                channels[HPCHANNEL_RIGHT] = (keys & 8) ? 1.0f : 0.0f;
                channels[HPCHANNEL_JUMP] = (keys & 16) ? 1.0f : 0.0f;
                channels[HPCHANNEL_CROUCH] = (keys & 32) ? 1.0f : 0.0f;
                channels[HPCHANNEL_WALK] = (keys & 64) && k == 0 ? 1.0f : 0.0f;
                channels[HPCHANNEL_TOGGLE_STAND_LIE] = (keys & 128) && k == 0 ? 1.0f : 0.0f;
                channels[HPCHANNEL_TURN] = turn;
                const float* sent = channels;
                Task_SendEvent(task, Human_GetUpdateEvent(), &sent);
                Task_RunChildren(fuzzprobe_level);
                RunDelayed_Flush();
                if (HumanPlayer_GetLocal() != p) break;  // the player deleted itself
                const Human& h = p->human;
                const Vec3d& pos = h.bone.model.base.obj.position;
                if (!FuzzProbe_FiniteD(pos)) __builtin_trap();
                for (int b = 0; b < boxCount; b++) {
                    if (FuzzProbe_Inside(boxes[b], pos, FUZZPROBE_INSIDE)) __builtin_trap();
                }
                if (!FuzzProbe_Finite(h.tDeltaTranslation) || !FuzzProbe_Finite(h.tSpeed) ||
                    !FuzzProbe_Finite(h.tImpactSpeed) || !FuzzProbe_Finite(p->steeredVelocity) ||
                    !FuzzProbe_Finite(h.groundProbe.tGroundNormal) || !FuzzProbe_Finite(h.tShadowNormal) ||
                    !FuzzProbe_Finite(h.smoothGroundNormal) || !std::isfinite(h.vDistanceToGround) ||
                    !std::isfinite(h.vGroundAngle) || !std::isfinite(h.vLightLevel)) {
                    __builtin_trap();
                }
            }
        }
        if (HumanPlayer_GetLocal() != p) made.pop_back();  // already gone
        DynCubeObjRemoveData rem{fuzzprobe_world};
        for (QTask* t : made) Task_SendEvent(t, DynCubeObjRemove_Event, &rem);
        for (QTask* t : made) Task_Delete(t);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(FuzzProbe_TestOneInput)
