// Fuzz entry: the local player's mode input. The program starts once through
// its own start-up lists with the sample weapons and the common package;
// each input makes a network manager with a local player (alive or dead),
// two other players on either team with humans, and then runs steps: each
// step's two channel masks, a mode asked for (any value), a menu action, a
// spectate mode, the autobalance and warm-up flags, a pending forced team and
// a mouse movement come from the input; an optional byte a step freezes the
// local player, draws an interpolated frame (the network manager's spawn
// view), arms the other players with a weapon or none and turns them to
// third person. The level holds a mission with one objective and a spawn
// area of each team. No input may end the program; the mode stays one of 0
// to 10 (or what was asked for), the spawn view within its limits, the
// spectated id a known player or -1, the local view holds a weapon model only
// while spectating, of the spectated player, a frozen player's body stays
// where it was, and nothing the input made outlives it.
#include <cmath>
#include <cstring>

#include "app/flow.h"
#include "core/param.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "fuzz_weapons_support.h"
#include "net_players.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "game/netmission.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "net/humanremote.h"
#include "menus/menumanager.h"
#include "net/localmode.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/session.h"
#include "net/spawnarea.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "render/mtp.h"
#include "world/cubeworld.h"

namespace {

QTask* fuzzmode_level = nullptr;

void FuzzMode_Start() {
    fuzzweapons::Start("tv_fuzz_modeinput", {"weapons", "common", "material"});
    MTP_SetPathPrefix("LOCAL:common/");
    MTP_Load("common");
    Game_SetCurrentWorld(CubeWorld_Create(64));
    fuzzmode_level = Level_Create(nullptr);
}

// The weapons the other players may hold (by the two bits of their arming).
constexpr const char* fuzzmode_weapons[] = {nullptr, "WEAPON_ID_RIFLE", "WEAPON_ID_PISTOL", "WEAPON_ID_KNIFE"};

void FuzzMode_Arm(Human* h, uint32_t choice) {
    if (h == nullptr || h->pWeaponHandler == nullptr) return;
    const char* id = fuzzmode_weapons[choice & 3];
    if (id == nullptr) {
        h->pWeaponHandler->active = nullptr;
        return;
    }
    WeaponHandler_GiveWeapon(h->pWeaponHandler, id, 1);
    h->pWeaponHandler->active = WeaponHandler_FindWeapon(h->pWeaponHandler, id);
}

// A mission under the level: objective 1 with a spawn area of each team.
void FuzzMode_MakeMission() {
    QTask* mission = Task_Create(Network_Mission_Type, fuzzmode_level, nullptr);
    QTask* objective = Task_Create(Network_Objective_Type, mission, nullptr);
    reinterpret_cast<Network_Objective*>(objective)->orderNumber = 1;
    for (int32_t team = 0; team <= 1; team++) {
        SpawnArea* area = reinterpret_cast<SpawnArea*>(Task_Create(SpawnArea_Type, objective, nullptr));
        area->team = team;
        area->cameraPosition = Vec3d{4096.0 * (team + 1), 2048.0, 1024.0};
        Matrix_SetIdentity(&area->cameraOrientation);
        SpawnArea_SetCurrent(area);
    }
    NetMission_SetCurrentObjective(1);
}

struct FuzzModeReader {
    const uint8_t* data;
    size_t size, at;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; i++) w = (w << 8) | Byte();
        return w;
    }
    float Real() {
        const uint32_t bits = Word();
        float f = 0.0f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }
};

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzMode_Start();
        started = true;
    }
    if (size < 2) return 0;
    try {
        FuzzModeReader in{data, size, 0};
        Game_SetMode(1);
        const NetworkSessionInfo session = *NetManager_GetSessionInfo();
        const NetworkConfig config = *NetworkConfig_Get();
        QTask* manager = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
        NetManager_SetLocalClientID(3);
        const uint8_t setup = in.Byte();
        NetworkClient* local = tv::NetPlayers_Make(manager, 3, setup & 1, 1);
        QTask* player = Task_Create(HumanPlayer_GetTypeID(), fuzzmode_level, nullptr);
        HumanPlayer* p = reinterpret_cast<HumanPlayer*>(player);
        std::snprintf(p->human.Model, sizeof(p->human.Model), "%s", "velko_1");
        Task_SendEvent(player, Param_GetUpdateInternalDataEvent(), nullptr);
        p->human.isDead = (setup & 2) ? 1 : 0;
        NetManager_SetClientHuman(3, player);
        for (int32_t id = 4; id <= 5; id++) {
            NetworkClient* c = tv::NetPlayers_Make(manager, id, (setup >> id) & 1, 0);
            const Vec3d at{1000.0 * id, 0.0, 0.0};
            QTask* h = HumanRemote_New(fuzzmode_level, &at, 0.0f, "velko_1", c->team, &c->id);
            NetManager_SetClientHuman(id, h);
            reinterpret_cast<Human*>(h)->isDead = (setup >> (id + 2)) & 1;
        }
        FuzzMode_MakeMission();
        while (in.at < in.size) {
            const uint8_t op = in.Byte();
            const uint8_t extra = (op & 128) ? in.Byte() : 0;
            HumanPlayer_SetFrozen(p, extra & 1);
            for (int32_t id = 4; id <= 5; id++) {
                Human* other = reinterpret_cast<Human*>(NetworkClient_GetHuman(&NetManager_FindClient(id)->header));
                if (extra & 2) FuzzMode_Arm(other, uint32_t(extra >> (id == 4 ? 2 : 4)));
                if (other != nullptr && (extra & 64)) other->isThirdPerson = uint8_t(!other->isThirdPerson);
            }
            const uint32_t p1 = in.Word(), p2 = in.Word();
            if (op & 1) NetManager_SetLocalMode(int32_t(in.Byte() % 12));
            if (op & 2) NetManager_GetSessionInfo()->specMode = int32_t(int8_t(in.Byte())) % 4;
            if (op & 4) {
                const uint8_t flags = in.Byte();
                NetworkConfig_Get()->autoBalance = flags & 1;
                NetManager_GetSessionInfo()->autoBalance = flags & 1;
                NetManager_SetPlayHold((flags >> 1) & 1);
                NetManager_RequestTeamChange(int32_t(flags >> 2) % 4 - 1);
                p->human.isDead = (flags >> 4) & 1;
            }
            if (op & 8) NetManager_TurnSpawnView(in.Real(), in.Real(), op & 16);
            if (op & 32) local->team = (op >> 6) & 1;
            const Vec3d before = p->human.bone.model.base.obj.position;
            NetManager_HandleModeInput(p1, p2);
            if (extra & 128) Task_SendEventNoArg(manager, Flow_GetDrawInterpolateEvent());
            const Vec3d& after = p->human.bone.model.base.obj.position;
            if ((extra & 1) && (after.x != before.x || after.y != before.y || after.z != before.z)) __builtin_trap();
            HumanView* view = reinterpret_cast<HumanView*>(p->human.pHumanView);
            if (view != nullptr && view->weaponModel != nullptr) {
                NetworkClient* watched = NetManager_FindClient(NetManager_GetSpectatedClientID());
                Human* source = HumanView_GetWeaponModelSource(view);
                if (NetManager_GetLocalMode() != NETMANAGER_MODE_SPECTATE || watched == nullptr || source == nullptr ||
                    NetworkClient_GetHuman(&watched->header) != &source->bone.model.base.obj.task) {
                    __builtin_trap();
                }
            }
            float yaw = 0.0f, pitch = 0.0f;
            NetManager_GetSpawnView(&yaw, &pitch);
            if (!(std::fabs(yaw) <= LOCALMODE_SPAWN_VIEW_LIMIT) || !(std::fabs(pitch) <= LOCALMODE_SPAWN_VIEW_LIMIT)) {
                __builtin_trap();
            }
            const int32_t mode = NetManager_GetLocalMode();
            if (mode < 0 || mode > 11) __builtin_trap();
            const int32_t spectated = NetManager_GetSpectatedClientID();
            if (spectated != -1 && NetManager_FindClient(spectated) == nullptr) __builtin_trap();
        }
        Task_Delete(manager);
        SpawnArea_SetCurrent(nullptr);
        NetMission_SetCurrentObjective(0);
        Task_DeleteChildren(fuzzmode_level);
        *NetManager_GetSessionInfo() = session;
        *NetworkConfig_Get() = config;
        LocalMode_Reset();
        Game_SetMode(0);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
