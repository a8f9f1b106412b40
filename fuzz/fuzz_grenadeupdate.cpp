// Fuzz entry: 'UPGR' grenade updates as a network client receives them. The
// program starts once through its own start-up lists in a private folder;
// three grenades (network ids 0, 1 and 2) lie in a level of a client game.
// Each input goes whole to the grenades' own receive path. A message that
// reads back writes the same bytes (the padding aside), and no grenade's
// interpolation ever reads a value that is not a finite number.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/startup.h"
#include "core/app.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/timer.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "game/gamestate.h"
#include "net/netmanager.h"
#include "weapons/grenade.h"
#include "world/spline.h"
#include "fuzz_live.h"

namespace {

QTask* fuzz_grenades[3];

void Start() {
    fuzzfolder::Make("tv_fuzz_grenadeupdate");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_ResetState();
    App_SetCompileScripts(0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    Game_SetMode(1);
    NetManager_SetServer(0);
    QTask* level = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    Matrix33 frame{};
    Matrix_SetIdentity(&frame);
    const Vec3 still{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; i++) {
        const Vec3d at{4096.0 * i, 0.0, 4096.0};
        fuzz_grenades[i] = Grenade_Create(level, uint8_t(i), nullptr, &at, &frame, &still, nullptr, 60000);
        if (fuzz_grenades[i] == nullptr) {
            __builtin_trap();
        }
    }
}

bool Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    GrenadeUpdate update{};
    if (GrenadeUpdate_Read(data, size, &update)) {
        uint8_t again[GRENADE_UPDATE_SIZE];
        GrenadeUpdate_Write(&update, again);
        for (size_t i = 0; i < GRENADE_UPDATE_SIZE; i++) {
            const bool padding = i == 45 || i >= 49;
            if (!padding && again[i] != data[i]) {
                __builtin_trap();
            }
        }
    }
    try {
        Grenade_ReceiveUpdate(data, size);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();  // no message may end the program
    }
    for (QTask* task : fuzz_grenades) {
        Grenade* g = reinterpret_cast<Grenade*>(task);
        Vec3d position{}, derivative{};
        Spline_EvalAtTime(&g->spline, Timer_GetTime() + 75u, &position, &derivative);
        if (!Finite(position) || !Finite(derivative)) {
            __builtin_trap();
        }
        g->fuse = 60000;
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
