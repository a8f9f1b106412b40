// Fuzz entry: arbitrary bytes as received bomb placement records ('BOMB',
// 136 bytes) at the bomb sites. The program starts once through its own
// start-up lists in a private folder with the C4 defined; a level holds two
// sites (level ids 60 and 61, 4 m each way, 10 m apart) and the human of
// network client 3 stands in the first. The first byte picks the sender
// (0 to 3) and whether this machine is the server; the rest is the record.
// After the record the level runs one step. A placed bomb always lies in its
// site, carries the C4 weapon's own model and finite countdowns; what an
// input placed is taken away again before the next.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "game/gamestate.h"
#include "net/netbomb.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "humans/human.h"
#include "weapons/ammotype.h"
#include "weapons/bomb.h"
#include "weapons/c4bomb.h"
#include "weapons/c4bombarea.h"
#include "weapons/weapontype.h"
#include "fuzz_live.h"

namespace {

QTask* fuzzbomb_level;
C4BombArea* fuzzbomb_sites[2];
QTask* fuzzbomb_human;

const char* const kFuzzBombAmmo =
    "Task_DeclareParameters(\"AmmoType\", \"Ammo ID\", \"String32\");\n"
    "Task_New(-1, \"AmmoType\", \"\", \"AMMO_ID_F556\");\n";
const char* const kFuzzBombWeapons =
    "Task_DeclareParameters(\"WeaponType\", \"Weapon ID\", \"String32\", \"Weapon Type\", \"EnumInt32\", "
    "\"Weapon Category\", \"EnumInt32\", \"Fixed Model (Used by GunPickup)\", \"String32\", "
    "\"Primary Fire TaskType\", \"EnumInt32\");\n"
    "Task_DeclareParameters(\"WeaponTypeParameterContainer\", \"Parameter ID\", \"Int32\");\n"
    "Task_DeclareParameters(\"C4Bomb\", \"AmmoType\", \"EnumInt32\", \"Rounds Per Minute\", \"Int32\", "
    "\"Effective Range (meters)\", \"Real32\", \"Time before arming (seconds)\", \"Real32\", "
    "\"Explosion radius (meters)\", \"Real32\");\n"
    "Task_New(-1, \"WeaponType\", \"\", \"WEAPON_ID_C4BOMB\", 8, 9, \"c4_world\", TASKTYPE_C4BOMB,\n"
    "  Task_New(-1, \"WeaponTypeParameterContainer\", \"\", 0,\n"
    "    Task_New(-1, \"C4Bomb\", \"\", -1, 30, 5.0, 5.0, 15.0)));\n";

C4BombArea* FuzzBomb_Site(double x, int id) {
    C4BombArea* site = reinterpret_cast<C4BombArea*>(Task_Create(C4BombArea_Type, fuzzbomb_level, nullptr));
    site->position = Vec3d{x, 0.0, 0.0};
    Matrix_SetIdentity(&site->orientation);
    for (float& d : site->dimensions) d = 16384.0f;
    Task_SendEvent(&site->task, Param_GetUpdateInternalDataEvent(), nullptr);
    LevelQTaskID_Define(&site->task, id);
    return site;
}

void FuzzBomb_Start() {
    std::filesystem::path dir = fuzzfolder::Make("tv_fuzz_bombrecord");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_ResetState();
    App_SetCompileScripts(0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    std::ofstream(dir / "weapons" / "ammo.qsc") << kFuzzBombAmmo;
    std::ofstream(dir / "weapons" / "weapon.qsc") << kFuzzBombWeapons;
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(root);
    WeaponType_LoadDefinitions(root);
    if (C4Bomb_GetCurrentParameters() == nullptr) __builtin_trap();
    Game_SetMode(1);
    fuzzbomb_level = Level_Create(nullptr);
    fuzzbomb_sites[0] = FuzzBomb_Site(0.0, 60);
    fuzzbomb_sites[1] = FuzzBomb_Site(40960.0, 61);
    fuzzbomb_human = Task_Create(Human_GetTypeID(), fuzzbomb_level, nullptr);
    Human* h = reinterpret_cast<Human*>(fuzzbomb_human);
    h->bone.model.base.obj.position = Vec3d{1024.0, 0.0, 0.0};
    NetManager_SetClientHuman(3, fuzzbomb_human);
}

// A site's bomb lies in its box with the C4's model and finite countdowns.
void FuzzBomb_Check(C4BombArea* site) {
    QTask* task = C4BombArea_GetBomb(site);
    if (task == nullptr) return;
    const Bomb* bomb = Bomb_FromTask(task);
    if (bomb == nullptr || !C4BombArea_IsInside(site, &site->placement.position) ||
        std::strcmp(site->placement.model, "c4_world") != 0 || bomb->nTimeBeforeArm < 0 ||
        bomb->nTimeBeforeExplode < 0) {
        __builtin_trap();
    }
}

// What an input placed goes again: the bombs and the sites' words.
void FuzzBomb_Clear() {
    for (C4BombArea* site : fuzzbomb_sites) {
        if (QTask* bomb = C4BombArea_GetBomb(site)) Task_Delete(bomb);
        C4BombArea_GetBomb(site);
        site->bombExploded = site->bombDisarmed = site->inUse = site->usePlacement = 0;
        site->actiSent = 0;
    }
    NetManager_ClearSent();
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzBomb_Start();
        started = true;
    }
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    const int32_t sender = pick & 3;
    const int onServer = (pick >> 2) & 1;
    const int32_t local = onServer ? 0 : 5;
    try {
        NetBomb_Receive(data + 1, int32_t(size - 1), sender, onServer, local);
        // A second record in the same input (a defuse after a plant, a repeat).
        if (size > 1 + BOMBPLACEMENT_BYTES) {
            const size_t rest = size - 1 - BOMBPLACEMENT_BYTES;
            NetBomb_Receive(data + 1 + BOMBPLACEMENT_BYTES, int32_t(rest), sender, onServer, local);
        }
        Task_RunChildren(fuzzbomb_level);
        RunDelayed_Flush();
        for (C4BombArea* site : fuzzbomb_sites) FuzzBomb_Check(site);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    FuzzBomb_Clear();
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
