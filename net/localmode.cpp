// The local player's team, multiplayer mode, mode input, spectator view,
// spawn selection and settings.
#include "net/localmode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/input.h"
#include "core/pc_error.h"
#include "game/gamestate.h"
#include "net/netadmin.h"
#include "net/netshop.h"
#include "net/slotselector.h"
#include "game/radiocom.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "humans/humanplayer.h"
#include "humans/humanplayerinput.h"
#include "humans/humanview.h"
#include "menus/language.h"
#include "menus/config.h"
#include "menus/listbox.h"
#include "menus/menumanager.h"
#include "menus/statusscreen.h"
#include "net/netclock.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/replication.h"
#include "net/session.h"
#include "net/spawnarea.h"
#include "net/teammanager.h"
#include "script/script_symbols.h"
#include "weapons/weaponinventory.h"
#include "world/cubeworld.h"
#include "game/netmission.h"

// Keeps the local player's place in a network game as one mode value and makes menus, camera and
// messages follow it. NetManager_SetLocalMode is the usual way in: it may replace the wanted mode,
// stores the result and asks for the matching menu. NetManager_HandleModeInput drives the rest
// once per update: keys, chat, spawn selection, countdown, spectator view, then the messages that
// tell the others. The shared state is the localmode record and NetManager_eTeam, the team scripts
// see (-1 for none), which can differ from the client's own team while play is held. Settings wait
// behind a flag until NetManager_ApplyLocalSettings takes them.
int32_t NetManager_eTeam = -1;

namespace {

// Both messages are four 32-bit little-endian words: code, network time, the local client's id and
// one argument, so 4 x 4 = 16 bytes.
constexpr int32_t LOCALMODE_SPEC_BYTES = 16;
constexpr int32_t LOCALMODE_RQSW_BYTES = 16;
constexpr int32_t LOCALMODE_OBJECTIVES = 3;
// Camera modes of a human: a fixed camera, first person, from behind.
constexpr int32_t LOCALMODE_CAMERA_FIXED = 4;
constexpr int32_t LOCALMODE_CAMERA_FIRST = 6;
constexpr int32_t LOCALMODE_CAMERA_BEHIND = 7;

// The defaults are also the reset state, since LocalMode_Reset assigns a fresh record. A field
// added here needs an initial value that means "nothing going on".
struct LocalModeState {
    int32_t mode = NETMANAGER_MODE_SELECTTEAM;
    // The team asked for but not yet taken; -1 when none waits. NetManager_ForceChangeTeam
    // consumes it.
    int32_t pendingTeam = -1;
    // While set, a change to PLAY is stored as HOLD.
    int warmUp = 0;
    int32_t bodyCycle = 0;
    int32_t faceCounter = 0;
    int32_t modelSelect = 0;
    int32_t requestedScreen = -1;
    int32_t requestedAction = -1;
    int inGameFlag = 0;
    int openedFromGame = 0;
    int firstPersonSpec = 0;
    float spawnYaw = 0.0f;
    float spawnPitch = 0.0f;
    // Updates spent in the DEAD mode, counted by NetManager_HandleModeInput.
    int32_t deadSteps = 0;
    // Updates left until the MAPOVER mode; 0 means no countdown runs.
    int32_t pendingCountdown = 0;
    // Has two readers: NetManager_ApplyLocalSettings applies and announces the settings, and the
    // spawn selection moves on to an area of the new team.
    int settingsChanged = 0;
    // Set once RQSW is sent; no second request goes out until NetManager_ClearSpawnRequest.
    int spawnRequested = 0;
    int32_t lastReportedSpec = -1;
};

LocalModeState localmode;

HumanPlayer* LocalMode_LocalHuman() { return HumanPlayer_GetLocal(); }

bool LocalMode_LocalHumanDead() {
    const HumanPlayer* player = LocalMode_LocalHuman();
    return player != nullptr && player->human.isDead != 0;
}

// Without a menu manager there is no menu to wait for, so that counts as idle.
bool LocalMode_MenuIdle() {
    const MenuManager* m = MenuManager_Get();
    return m == nullptr || m->action == MENUMANAGER_IDLE;
}

// The flag is kept here and mirrored into the menu manager's directIdle. Both are written together
// so that they agree; without a manager only the local copy changes.
void LocalMode_SetInGameFlag(int on) {
    localmode.inGameFlag = on;
    if (MenuManager* m = MenuManager_Get()) m->directIdle = uint8_t(on != 0);
}

// The request is remembered even when no menu manager exists, so NetManager_GetRequestedMenu can
// still report it; with one, the screen and action take effect at once.
void LocalMode_RequestMenu(int32_t screen, int32_t action) {
    localmode.requestedScreen = screen;
    localmode.requestedAction = action;
    if (MenuManager* m = MenuManager_Get()) {
        m->currentScreenId = screen;
        m->action = action;
    }
}

void LocalMode_ResetModelMenus() {
    localmode.bodyCycle = 0;
    localmode.faceCounter = 0;
    localmode.modelSelect = 1;
}

void LocalMode_ShowChat(const char* key, int32_t colour) {
    const char* text = Language_GetText(key);
    // A key without a text in the language table is shown as it stands, so the message is not
    // lost.
    StatusScreen_AddChatLine(text != nullptr ? text : key, colour);
}

// The multiplayer mission the spawn areas hang under (the current area's objective's parent).
QTask* LocalMode_FindMission() {
    // Climbs two levels: area to objective, objective to mission. An area without a parent gives
    // null, and callers have to expect a null mission.
    SpawnArea* area = SpawnArea_GetCurrent();
    if (area == nullptr || area->task.parent == nullptr) return nullptr;
    return area->task.parent->parent;
}

QTask* LocalMode_FindObjective(QTask* mission, int32_t number) {
    // An undefined objective type means no child can be cast to Network_Objective, so the search
    // ends before it looks at one.
    if (mission == nullptr || Network_Objective_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    for (QTask* child = Task_GetFirstChild(mission); child != nullptr; child = Task_GetNextSibling(child)) {
        if (TaskType_IsA(child->type, Network_Objective_Type) &&
            reinterpret_cast<Network_Objective*>(child)->orderNumber == number) {
            return child;
        }
    }
    return nullptr;
}

// The first (or last) spawn area child of an objective.
SpawnArea* LocalMode_EdgeArea(QTask* objective, int last) {
    if (objective == nullptr) return nullptr;
    // Walks forward from the first child or backward from the last and skips children that are not
    // spawn areas, so the result is the outermost area on that side, or null.
    for (QTask* child = last ? Task_GetLastChild(objective) : Task_GetFirstChild(objective); child != nullptr;
         child = last ? Task_GetPrevSibling(child) : Task_GetNextSibling(child)) {
        if (SpawnArea* area = SpawnArea_FromTask(child)) return area;
    }
    return nullptr;
}

/*
LocalMode_CarryBody: the local player's body goes with the view's camera:
refiled at the camera position, bounded by its last step's movement plus its
outer radius (the camera may jump from one player to another), and turned
as the camera when an orientation is given (the spectator view); a frozen
player stays where it is.
*/
void LocalMode_CarryBody(HumanPlayer* player, const Vec3d* at, const Matrix33* orientation) {
    if (HumanPlayer_IsFrozen(player)) return;
    Human* h = &player->human;
    // The orientation is set before the position is compared, so a body that stays in place still
    // turns with the camera.
    if (orientation != nullptr) h->bone.model.orientation = *orientation;
    const Vec3d& now = h->bone.model.base.obj.position;
    if (now.x == at->x && now.y == at->y && now.z == at->z) return;
    if (h->bone.model.world != nullptr) {
        const Vec3& c = h->bone.rootOffset;
        const Vec3& v = h->tTotalSpeed;
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // The length of the root offset plus the bounding radius: an offset of length 3 and a
        // radius of 5 give 8.
        const float outer = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) + h->bone.boundingRadius;
        // A speed that is infinite or not a number would spoil the bound, so then the outer radius
        // alone is used.
        const float bound = std::isfinite(speed) ? speed + outer : outer;
        Vec3d to = *at;
        CubeWorld_Move(&to, &h->bone.model.base, h->bone.model.world, bound);
    } else {
        // A body that is in no world is not filed in any cube, so its position can be written
        // directly.
        h->bone.model.base.obj.position = *at;
    }
}

HumanView* LocalMode_ViewOf(Human* h) { return h != nullptr ? reinterpret_cast<HumanView*>(h->pHumanView) : nullptr; }

// The game camera follows a human: only when it follows another and the human is in its list.
void LocalMode_FollowHuman(Human* h) {
    HumanCamera* camera = reinterpret_cast<HumanCamera*>(Game_GetHumanCamera());
    if (camera == nullptr || h == nullptr || HumanCamera_GetTarget(camera) == h) return;
    for (int i = 0; i < HUMANCAMERA_MAX_HUMANS; i++) {
        if (HumanCamera_GetListedHuman(i) == h) {
            HumanCamera_SetTarget(camera, h);
            return;
        }
    }
}

// The local view shows no other player's weapon.
void LocalMode_DropWeaponModel() {
    HumanPlayer* player = HumanPlayer_GetLocal();
    if (player != nullptr) HumanView_DropWeaponModel(LocalMode_ViewOf(&player->human));
}

// The local human's view as a fixed camera at a place; the body takes the
// camera's orientation when `turnBody` is set.
void LocalMode_SetFixedCamera(HumanPlayer* player, const Vec3d* at, const Matrix33* orientation, bool turnBody) {
    Human* h = &player->human;
    if (HumanView* view = LocalMode_ViewOf(h)) {
        // The override makes the view use the place given here instead of the human's own. It
        // stays on until NetManager_UpdateSpectatorView clears it for a watched player.
        view->isOverride = 1;
        view->tOverridePos = *at;
        view->overrideOrientation = *orientation;
        view->isZoomMode = 0;
        // The view holds tangents, not angles, so both field-of-view angles go through tan. Zoom
        // is switched off first, so a player who died while zoomed does not keep it.
        view->vFOV = std::tan(HUMANVIEW_FOV_ANGLE);
        view->vObjectFOV = std::tan(HUMANVIEW_OBJECT_FOV_ANGLE);
    }
    Human_SetCameraMode(h, LOCALMODE_CAMERA_FIXED);
    LocalMode_FollowHuman(h);
    LocalMode_CarryBody(player, at, turnBody ? orientation : nullptr);
}

// Tells the session whom the local player watches; `target` is -1 for nobody.
// NetManager_HandleModeInput calls it only when the target changed, as the message is guaranteed
// and would otherwise go out every update.
void LocalMode_SendSpectate(int32_t local, int32_t target) {
    uint8_t out[LOCALMODE_SPEC_BYTES];
    Byte_WriteU32LE(out, NetMessage_Code("SPEC"));
    Byte_WriteU32LE(out + 4, uint32_t(NetManager_GetNetTime()));
    Byte_WriteU32LE(out + 8, uint32_t(local));
    Byte_WriteU32LE(out + 12, uint32_t(target));
    NetManager_SendMessage(out, LOCALMODE_SPEC_BYTES, local, 0, NETMESSAGE_GUARANTEED);
}

// Channels 0 to 31 are bits of p1 and 32 to 63 bits of p2: channel 35 is bit 3 of p2. A channel
// must stay below 64, since a larger shift is undefined.
bool LocalMode_Pressed(uint32_t p1, uint32_t p2, int channel) {
    return channel < 32 ? ((p1 >> channel) & 1u) != 0 : ((p2 >> (channel - 32)) & 1u) != 0;
}

// 0 forbids spectating, 1 allows the own team and 2 everyone. Without session info, or with a
// value outside 0..2, the answer is 0, the strictest setting.
int32_t LocalMode_SpectateMode() {
    const NetworkSessionInfo* info = NetManager_GetSessionInfo();
    const int32_t mode = info != nullptr ? info->specMode : 0;
    if (mode < 0 || mode > 2) {
        NetManager_Log("Bad spectate mode, set to NO spectating\n");
        return 0;
    }
    return mode;
}

bool LocalMode_ForcesFirstPerson() {
    const NetworkSessionInfo* info = NetManager_GetSessionInfo();
    return info != nullptr && info->forceFirstSpec != 0;
}

// Gives null for a null client, a client without a human and a task that is no Human, so callers
// need a single test before they use the result.
Human* LocalMode_ClientHuman(NetworkClient* c) {
    QTask* task = c != nullptr ? NetworkClient_GetHuman(&c->header) : nullptr;
    return task != nullptr && Human_IsHuman(task) ? reinterpret_cast<Human*>(task) : nullptr;
}

}  // namespace

// --- Team -------------------------------------------------------------------------------------

void NetManager_SetLocalTeam(int32_t team) {
    NetworkClient* local = NetManager_GetLocalClient();
    if (local == nullptr) {
        NetManager_Log("NetManager_SetTeam: Local client is null\n");
        return;
    }
    const int32_t current = NetMission_GetCurrentObjective();
    if (current > 0) {
        QTask* mission = LocalMode_FindMission();
        SpawnArea* found = nullptr;
        // Searches from the current objective down to the first, so the team starts at its most
        // advanced area: with objective 3 current it tries 3, then 2, then 1, and takes the first
        // area of the team it meets.
        for (int32_t k = current; k >= 1 && found == nullptr; k--) {
            QTask* objective = LocalMode_FindObjective(mission, k);
            for (QTask* child = objective != nullptr ? Task_GetFirstChild(objective) : nullptr;
                 child != nullptr && found == nullptr; child = Task_GetNextSibling(child)) {
                SpawnArea* area = SpawnArea_FromTask(child);
                if (area != nullptr && area->team == team) found = area;
            }
        }
        if (found == nullptr) {
            // Returns before any team is written, so the client's team does not change without a
            // spawn area to go with it.
            PC_FatalError("No SpawnArea exist for this team");
            return;
        }
        SpawnArea_SetCurrent(found);
    }
    local->team = team;
    // In HOLD the script-visible team is left alone, since entering that mode set it to -1; the
    // client's own team is still updated.
    if (localmode.mode != NETMANAGER_MODE_HOLD) NetManager_eTeam = team;
}

// Takes the pending team if auto balance is on and it differs from the present one; true tells the
// caller to send the player back to the skin menu. The pending value is cleared afterwards, so one
// request causes one change.
bool NetManager_ForceChangeTeam() {
    if (!NetManager_IsAutoBalance() || localmode.pendingTeam == -1 || localmode.pendingTeam == NetManager_eTeam) {
        return false;
    }
    NetManager_Log("NetManager_ForceChangeTeam: Changing team from %d to %d\n", NetManager_eTeam, localmode.pendingTeam);
    NetManager_SetLocalTeam(localmode.pendingTeam);
    localmode.pendingTeam = -1;
    return true;
}

// Only stores the wish; the next NetManager_SetLocalMode or NetManager_ApplyLocalSettings acts on
// it when auto balance is on. -1 withdraws an earlier request, while a value outside -1..1 returns
// 0 and leaves it standing.
int NetManager_RequestTeamChange(int32_t team) {
    if (team < -1 || team > 1) return 0;
    NetManager_Log("NetManager_RequestTeamChangedCB: Called with valid arg=%d\n", team);
    localmode.pendingTeam = team;
    return 1;
}

int32_t NetManager_GetPendingTeam() { return localmode.pendingTeam; }

int32_t NetManager_GetLocalTeam() { return NetManager_eTeam; }

void NetManager_RememberTeam(QTask* client) {
    NetworkClient* c = NetworkClient_FromTask(client);
    if (c == nullptr) return;
    if (localmode.mode != NETMANAGER_MODE_HOLD) NetManager_eTeam = c->team;
}

// --- Mode ---------------------------------------------------------------------------------------

void NetManager_SetLocalMode(int32_t mode) {
    const int32_t asked = mode;
    if (NetManager_IsAutoBalance() && mode != LOCALMODE_MODE_START) {
        const bool changed = NetManager_ForceChangeTeam();
        if (changed) LocalMode_ShowChat("mp/FORCE_TEAM_CHANGE", 5);
        // Under auto balance the player does not choose a team, so SELECTTEAM turns into
        // SELECTSKIN. A forced change does the same to other modes: a request for PLAY with team 0
        // and pending team 1 switches to team 1 and ends in the skin menu.
        if (changed || mode == NETMANAGER_MODE_SELECTTEAM) {
            mode = NETMANAGER_MODE_SELECTSKIN;
            LocalMode_ResetModelMenus();
        }
    }
    if (localmode.warmUp && mode == NETMANAGER_MODE_PLAY) {
        // Only the stored mode becomes HOLD; `mode` and `asked` remain PLAY. The switch therefore
        // clears the menus as for play, and the team is not reset to -1 below.
        localmode.mode = NETMANAGER_MODE_HOLD;
    } else {
        if (NetworkClient* local = NetManager_GetLocalClient()) NetManager_eTeam = local->team;
        localmode.mode = mode;
    }
    if (localmode.mode != NETMANAGER_MODE_SPECTATE) LocalMode_DropWeaponModel();
    // Raised for every mode first; the cases in which the game itself takes input lower it again.
    // A mode that falls to the default keeps it raised.
    LocalMode_SetInGameFlag(1);
    switch (mode) {
        case NETMANAGER_MODE_SELECTTEAM:
            LocalMode_RequestMenu(995, 0);
            break;
        case NETMANAGER_MODE_SELECTSKIN:
            // A living player has to die before changing skin, so the suicide is sent before the
            // menu opens. With no human, or a dead one, there is nothing to send.
            if (LocalMode_LocalHuman() != nullptr && !LocalMode_LocalHumanDead()) NetManager_SendSuicide();
            LocalMode_RequestMenu(996, 0);
            break;
        case NETMANAGER_MODE_SPECTATE:
            LocalMode_RequestMenu(984, 0);
            break;
        case NETMANAGER_MODE_SHOP:
            Netshop_SetActiveMenu(-1);
            LocalMode_RequestMenu(907, 2);
            break;
        case LOCALMODE_MODE_RADIO:
            RadioCom_SetActiveMenu();
            LocalMode_SetInGameFlag(0);
            LocalMode_RequestMenu(908, 2);
            break;
        case NETMANAGER_MODE_SPAWN:
            LocalMode_SetInGameFlag(0);
            NetManager_RemoveLocalOverlay();
            break;
        case NETMANAGER_MODE_HOLD:
        case NETMANAGER_MODE_PLAY:
            LocalMode_SetInGameFlag(0);
            // A dead player cannot go on playing, so the mode changes again to SPECTATE. The
            // nested call sets its own flag and menu, which is why the flag is lowered before it
            // and not after.
            if (LocalMode_LocalHumanDead()) NetManager_SetLocalMode(NETMANAGER_MODE_SPECTATE);
            // Comes after the nested call, because that one copies the client's team into
            // NetManager_eTeam and would overwrite the -1.
            if (asked == NETMANAGER_MODE_HOLD) NetManager_eTeam = -1;
            break;
        default:
            break;
    }
}

int32_t NetManager_GetLocalMode() { return localmode.mode; }
void NetManager_SetPlayHold(int flag) { localmode.warmUp = flag != 0; }
void NetManager_SetMultiplayerInputMode(int mode) { NetManager_SetLocalMode(mode); }

void NetManager_GetModelMenuState(int32_t* cycle, int32_t* face, int32_t* select) {
    *cycle = localmode.bodyCycle;
    *face = localmode.faceCounter;
    *select = localmode.modelSelect;
}

void NetManager_SetModelMenuState(int32_t cycle, int32_t face, int32_t select) {
    localmode.bodyCycle = cycle;
    localmode.faceCounter = face;
    localmode.modelSelect = select;
}

void NetManager_GetRequestedMenu(int32_t* screen, int32_t* action) {
    *screen = localmode.requestedScreen;
    *action = localmode.requestedAction;
}

int NetManager_GetInGameMenuFlag() { return localmode.inGameFlag; }
int NetManager_GetOpenedFromGameFlag() { return localmode.openedFromGame; }
// Counts calls of NetManager_HandleModeInput, not milliseconds; 0 cancels a running countdown.
void NetManager_SetPendingModeCountdown(int32_t updates) { localmode.pendingCountdown = updates; }

// --- Input ---------------------------------------------------------------------------------------

void NetManager_HandleModeInput(uint32_t p1, uint32_t p2) {
    const bool multiplayer = Game_GetMode() == 1;
    int32_t mode = localmode.mode;
    if (LocalMode_MenuIdle() && (!multiplayer || mode == NETMANAGER_MODE_PLAY || mode == NETMANAGER_MODE_HOLD)) {
        const bool shop = Netshop_IsShopAllowed() != 0;
        // Both slots are tested independently, so pressing both ammo keys in one update buys for
        // both, each if it can be afforded.
        for (int slot = 1; slot <= 2; slot++) {
            if (LocalMode_Pressed(p1, p2, slot == 1 ? LOCALMODE_CH_AMMO1 : LOCALMODE_CH_AMMO2) && shop &&
                Netshop_CanAffordAmmo(slot)) {
                Netshop_BuyAmmo(slot);
            }
        }
        // A chain, so one key wins per update: shop before radio, radio before team. If the shop
        // is not allowed, its key falls through to the others.
        if (LocalMode_Pressed(p1, p2, LOCALMODE_CH_SHOP) && shop) {
            localmode.openedFromGame = 1;
            NetManager_SetLocalMode(NETMANAGER_MODE_SHOP);
        } else if (LocalMode_Pressed(p1, p2, LOCALMODE_CH_RADIO1) || LocalMode_Pressed(p1, p2, LOCALMODE_CH_RADIO2)) {
            localmode.openedFromGame = 1;
            RadioCom_SetActiveMenu();
            SlotSelector_SelectCategory(LocalMode_Pressed(p1, p2, LOCALMODE_CH_RADIO1) ? 1 : 2);
            NetManager_SetLocalMode(LOCALMODE_MODE_RADIO);
        } else if (LocalMode_Pressed(p1, p2, LOCALMODE_CH_TEAM)) {
            NetManager_SetLocalMode(NETMANAGER_MODE_SELECTTEAM);
        }
    } else if (multiplayer) {
        const bool radio1 = LocalMode_Pressed(p1, p2, LOCALMODE_CH_RADIO1);
        if (mode == LOCALMODE_MODE_RADIO && (radio1 || LocalMode_Pressed(p1, p2, LOCALMODE_CH_RADIO2))) {
            const int32_t category = radio1 ? 1 : 2;
            RadioCom_SetActiveMenu();
            // The key of the other category switches to it, and the key of the open one closes the
            // menu: with category 1 open, radio key 2 shows category 2, and pressing it again
            // returns to PLAY.
            if (SlotSelector_GetActiveKey() != category) {
                SlotSelector_SelectCategory(category);
            } else {
                MenuManager_Leave(0, MENUMANAGER_IDLE, 908);
                NetManager_SetLocalMode(NETMANAGER_MODE_PLAY);
            }
        } else if (mode == NETMANAGER_MODE_SHOP && LocalMode_Pressed(p1, p2, LOCALMODE_CH_SHOP)) {
            // Raised while the menu closes, so code run by MenuManager_Leave that asks
            // NetManager_GetOpenedFromGameFlag sees 1, and lowered before play resumes.
            localmode.openedFromGame = 1;
            MenuManager_Leave(0, MENUMANAGER_IDLE, 907);
            localmode.openedFromGame = 0;
            NetManager_SetLocalMode(NETMANAGER_MODE_PLAY);
        }
    }
    NetworkClient* local = NetManager_GetLocalClient();
    if (local != nullptr) NetworkClient_HandleChatInput(local);
    if (localmode.mode == NETMANAGER_MODE_SPAWN) NetManager_UpdateSpawnSelection(p1);
    // The first test keeps a finished countdown at 0. A value of 3 goes to 2, 1 and 0, and the
    // third update switches to MAPOVER.
    if (localmode.pendingCountdown > 0 && --localmode.pendingCountdown == 0) {
        NetManager_SetLocalMode(LOCALMODE_MODE_MAPOVER);
    }
    // Read again, since the keys, the spawn request or the countdown may have changed the mode
    // since the top of the function.
    mode = localmode.mode;
    if (mode == NETMANAGER_MODE_SELECTTEAM || mode == NETMANAGER_MODE_SELECTSKIN || mode == NETMANAGER_MODE_SPECTATE ||
        mode == LOCALMODE_MODE_MAPOVER || mode == LOCALMODE_MODE_START) {
        NetManager_UpdateSpectatorView(p1);
    }
    local = NetManager_GetLocalClient();
    const int32_t spectated = NetManager_GetSpectatedClientID();
    // spectatedId remembers what was last sent, so one SPEC goes out per change, including the
    // change back to nobody (-1).
    if (local != nullptr && spectated != local->spectatedId) {
        LocalMode_SendSpectate(local->id, spectated);
        local->spectatedId = spectated;
    }
    if (localmode.mode == NETMANAGER_MODE_DEAD) {
        // The counter goes on while a menu is open, so once the wait is over the switch happens on
        // the first update with the menus idle.
        if (++localmode.deadSteps > LOCALMODE_DEAD_STEPS && LocalMode_MenuIdle()) {
            NetManager_SetLocalMode(NETMANAGER_MODE_SPECTATE);
            localmode.deadSteps = 0;
        }
    }
}

// --- Spectating ----------------------------------------------------------------------------------

NetworkClient* NetManager_NextSpectateTarget(NetworkClient* current, int backwards) {
    const int32_t mode = LocalMode_SpectateMode();
    if (mode == 0) return current;
    NetworkClient* local = NetManager_GetLocalClient();
    const int32_t team = local != nullptr ? local->team : NetManager_eTeam;
    QTask* localHuman = local != nullptr ? NetworkClient_GetHuman(&local->header) : nullptr;
    auto step = [backwards](NetworkClient* c) { return backwards ? NetManager_PrevClient(c) : NetManager_NextClient(c); };
    const int32_t total = NetManager_CountClients();
    NetworkClient* c = current;
    // The count ends the walk when `current` is null or no longer listed, since then no client
    // would ever equal it.
    for (int32_t i = 0; i <= total; i++) {
        c = step(c);
        // Past the end of the list, stepping from null starts again at the other end.
        if (c == nullptr) c = step(nullptr);
        if (c == nullptr || c == current) break;
        Human* h = LocalMode_ClientHuman(c);
        if (h == nullptr || h->isDead || reinterpret_cast<QTask*>(h) == localHuman) {
            continue;
        }
        if (mode == 1 && c->team != team) continue;
        return c;
    }
    return current;
}

NetworkClient* NetManager_FindClientOnTeam(int32_t team) {
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->team == team) return c;
    }
    return nullptr;
}

int NetManager_IsFirstPersonSpectating() { return localmode.firstPersonSpec; }

// Picks whom to watch and places the local view there, or at the mission's fixed camera when there
// is nobody or the mode is not SPECTATE. Does nothing while the local human lives, except in
// MAPOVER. `flags` are the step and view keys of this update.
void NetManager_UpdateSpectatorView(uint32_t flags) {
    NetManager* manager = NetManager_Get();
    if (manager == nullptr || !(LocalMode_LocalHumanDead() || localmode.mode == LOCALMODE_MODE_MAPOVER)) return;
    NetworkClient* target = NetManager_FindClient(manager->spectatedClientID);
    const bool stepped = (flags & (LOCALMODE_FLAG_NEXT | LOCALMODE_FLAG_PREV | LOCALMODE_FLAG_VIEW)) != 0;
    // Without a valid target a new one is looked for at once, so the player need not press a key
    // when the watched one leaves.
    if (target == nullptr || (flags & LOCALMODE_FLAG_NEXT) != 0) {
        target = NetManager_NextSpectateTarget(target, 0);
    } else if ((flags & LOCALMODE_FLAG_PREV) != 0) {
        target = NetManager_NextSpectateTarget(target, 1);
    }
    if (LocalMode_ForcesFirstPerson()) {
        localmode.firstPersonSpec = 1;
    } else if ((flags & LOCALMODE_FLAG_VIEW) != 0) {
        localmode.firstPersonSpec = !localmode.firstPersonSpec;
    }
    HumanPlayer* player = LocalMode_LocalHuman();
    Human* self = player != nullptr ? &player->human : nullptr;
    Human* watched = LocalMode_ClientHuman(target);
    if (target != nullptr && watched != nullptr && localmode.mode == NETMANAGER_MODE_SPECTATE) {
        // A watched player who dies stays in view for LOCALMODE_SPECTATE_DEAD_MS after his death;
        // then the target is given up and the view is left as it is for this update.
        if (watched->isDead && NetManager_GetNetTime() - target->deathTime > LOCALMODE_SPECTATE_DEAD_MS) {
            // The weapon of a player no longer watched is not shown at his body either.
            manager->spectatedClientID = -1;
            LocalMode_DropWeaponModel();
            return;
        }
        HumanView* view = LocalMode_ViewOf(self);
        if (view != nullptr) {
            // In first person the local view holds the watched player's weapon (a new
            // one when he or his weapon changed); from behind it holds none.
            if (localmode.firstPersonSpec && !watched->isThirdPerson) {
                HumanView_ShowWeaponModel(view, watched, HUMANVIEW_WEAPON_MODEL_SPECTATED);
                HumanView_PlaceWeaponModel(view);
            } else {
                HumanView_DropWeaponModel(view);
            }
        }
        manager->spectatedClientID = target->id;
        if (self == nullptr) return;
        // Releases the fixed camera that an earlier update or the spawn view may have set;
        // otherwise the override would hide the watched player's view.
        if (view != nullptr) view->isOverride = 0;
        const int32_t cameraMode = Human_GetCameraMode(self);
        // The camera is set up again only after a key or when coming from another camera mode, so
        // the camera mode is not restarted on each update.
        if (stepped || (cameraMode != LOCALMODE_CAMERA_FIRST && cameraMode != LOCALMODE_CAMERA_BEHIND)) {
            LocalMode_FollowHuman(watched);
            const int32_t wanted = localmode.firstPersonSpec ? LOCALMODE_CAMERA_FIRST : LOCALMODE_CAMERA_BEHIND;
            Human_SetCameraMode(self, wanted);
            Human_SetCameraMode(watched, wanted);
        }
        // The dead player's body travels with the watched one, so that its place in the world
        // matches what the view shows.
        LocalMode_CarryBody(player, Human_GetPosition(watched), Human_GetOrientation(watched));
        return;
    }
    manager->spectatedClientID = -1;
    LocalMode_DropWeaponModel();
    if (self == nullptr) return;
    Vec3d at{};
    Matrix33 orientation{};
    if (!NetMission_GetStartCamera(&at, &orientation)) {
        // No mission camera: the view stays where the local human is.
        at = *Human_GetPosition(self);
        orientation = *Human_GetOrientation(self);
    }
    LocalMode_SetFixedCamera(player, &at, &orientation, true);
}

// --- Spawning ------------------------------------------------------------------------------------

SpawnArea* NetManager_CycleSpawnObjective(SpawnArea* area, int backwards) {
    QTask* mission = LocalMode_FindMission();
    const int32_t a = SpawnArea_GetObjective(area);
    const int32_t c = NetMission_GetCurrentObjective();
    const int32_t t = NetworkMission_GetAttackingTeam();
    int32_t next;
    if (!backwards) {
        // The team that does not attack goes no further than the current objective: with objective
        // 2 current it steps from 2 to 1, while the attackers step from 2 to 3.
        if (a >= c && NetManager_eTeam != t) {
            next = 1;
        } else {
            next = a == 1 ? 2 : a == 3 ? 1 : a + 1;
        }
    } else {
        // The mirror of the forward step: from objective 1 the attackers wrap to 3 and the others
        // to the current objective, so with 2 current they go to 2.
        next = a == 1 ? (NetManager_eTeam == t ? 3 : c) : a == 3 ? 2 : a - 1;
    }
    // The current objective can lie outside 1..3, for example 0 when none is set; the first one is
    // used then.
    if (next < 1 || next > LOCALMODE_OBJECTIVES) next = 1;
    // Going backwards enters the new objective at its last area, so the order is the exact reverse
    // of going forwards.
    return LocalMode_EdgeArea(LocalMode_FindObjective(mission, next), backwards);
}

// Runs in the SPAWN mode and has three parts: choose the area, turn the view there, and send the
// spawn request. Needs idle menus, a dead local human and a local client.
void NetManager_UpdateSpawnSelection(uint32_t p1) {
    NetworkClient* local = NetManager_GetLocalClient();
    if (!LocalMode_MenuIdle() || !LocalMode_LocalHumanDead() || local == nullptr) return;
    // Changed settings act like the next key, as the selected area may belong to the team the
    // player just left.
    const bool next = ((p1 >> LOCALMODE_CH_NEXT) & 1u) != 0 || localmode.settingsChanged;
    const bool prev = ((p1 >> LOCALMODE_CH_PREV) & 1u) != 0;
    SpawnArea* current = SpawnArea_GetCurrent();
    // The area already suits the team, so the flag is simply dropped. After a walk it is still
    // set, and the next update clears it here.
    if (next && localmode.settingsChanged && current != nullptr && current->team == NetManager_eTeam) {
        localmode.settingsChanged = 0;
    } else if ((next || prev) && current != nullptr) {
        // Each objective holds a bounded number of areas; the walk stops after one round of all.
        SpawnArea* area = current;
        for (int guard = 0; guard < 4096; guard++) {
            QTask* sibling = &area->task;
            SpawnArea* found = nullptr;
            for (;;) {
                sibling = prev ? Task_GetPrevSibling(sibling) : Task_GetNextSibling(sibling);
                if (sibling == nullptr) break;
                if ((found = SpawnArea_FromTask(sibling)) != nullptr) break;
            }
            // No area is left among the siblings, so the walk goes on in the neighbouring
            // objective.
            if (found == nullptr) found = NetManager_CycleSpawnObjective(area, prev ? 1 : 0);
            if (found == nullptr || found == current) {
                area = found != nullptr ? found : current;
                break;
            }
            // An area of the other team is no result, but the walk goes on from it.
            area = found;
            if (area->team == NetManager_eTeam) break;
        }
        // Checked once more because the walk can also end back at the start or at its limit; an
        // area of another team is never selected.
        if (area->team == NetManager_eTeam) SpawnArea_SetCurrent(area);
    }
    NetManager_UpdateSpawnView();
    if (((p1 >> LOCALMODE_CH_SPAWN) & 1u) == 0 || localmode.spawnRequested) return;
    // Refused before anything is sent, and spawnRequested stays 0, so the player can try again
    // once he has the money.
    if (!NetworkClient_CanAffordSpawn(local)) {
        LocalMode_ShowChat("mp/SPAWN_TOO_EXPENSIVE", 0);
        SpawnInfo(local, "NetManager_UpdateSpawnDENIED");
        return;
    }
    SpawnArea* area = SpawnArea_GetCurrent();
    uint8_t out[LOCALMODE_RQSW_BYTES];
    Byte_WriteU32LE(out, NetMessage_Code("RQSW"));
    Byte_WriteU32LE(out + 4, uint32_t(NetManager_GetNetTime()));
    Byte_WriteU32LE(out + 8, uint32_t(local->id));
    // The area goes out as its level task id, -1 when none is selected, because a pointer means
    // nothing on another machine.
    Byte_WriteU32LE(out + 12, uint32_t(area != nullptr ? LevelQTaskID_Find(&area->task) : -1));
    NetManager_SendMessage(out, LOCALMODE_RQSW_BYTES, local->id, 0, NETMESSAGE_GUARANTEED);
    localmode.spawnRequested = 1;
    HumanPlayerInput_IgnoreHeldButton();
    NetClock_ClearSpeedRing();
}

void NetManager_TurnSpawnView(float dx, float dy, int invert) {
    const float clampTo = LOCALMODE_SPAWN_VIEW_LIMIT;
    float yaw = localmode.spawnYaw + (invert ? -0.5f : 0.5f) * dx;
    float pitch = localmode.spawnPitch - 0.5f * dy;
    // A value that is not a number fails both comparisons of the clamp and would pass through it,
    // then stay in the stored angle for good; so it is set to 0 first.
    if (!std::isfinite(yaw)) yaw = 0.0f;
    if (!std::isfinite(pitch)) pitch = 0.0f;
    // Half the mouse movement is added and the sum held within the limit: a dx of 0.2 turns the
    // yaw by 0.1, or by -0.1 when inverted. `invert` does not affect the pitch.
    localmode.spawnYaw = yaw < -clampTo ? -clampTo : yaw > clampTo ? clampTo : yaw;
    localmode.spawnPitch = pitch < -clampTo ? -clampTo : pitch > clampTo ? clampTo : pitch;
}

void NetManager_GetSpawnView(float* yaw, float* pitch) {
    *yaw = localmode.spawnYaw;
    *pitch = localmode.spawnPitch;
}

void NetManager_UpdateSpawnView() {
    HumanPlayer* player = LocalMode_LocalHuman();
    SpawnArea* area = SpawnArea_GetCurrent();
    if (player == nullptr || area == nullptr) return;
    const MouseState* mouse = Mouse_Get();
    if (mouse != nullptr) {
        const PlayerProfile* profile = Config_GetActivePlayerProfile();
        NetManager_TurnSpawnView(mouse->x, mouse->y, profile != nullptr && profile->mouseNotInverted == 0 ? 1 : 0);
    }
    Matrix33 yawed{};
    Matrix33 turned{};
    // Starts from the area's own orientation on each update and applies the whole stored yaw, then
    // the pitch, so rounding errors do not add up over time.
    Matrix_RotateZ(area->cameraOrientation, &yawed, localmode.spawnYaw);
    Matrix_RotateX(yawed, &turned, localmode.spawnPitch);
    // The body goes to the area's camera but is not turned, as this is only a preview of the
    // place.
    LocalMode_SetFixedCamera(player, &area->cameraPosition, &turned, false);
}

int NetManager_IsSpawnRequested() { return localmode.spawnRequested; }
void NetManager_ClearSpawnRequest() { localmode.spawnRequested = 0; }

// --- Settings ------------------------------------------------------------------------------------

void NetManager_SetSettingsChanged() { localmode.settingsChanged = 1; }

// Takes changed settings in one go: model and names, mode, weapons, then the SETT message. The
// message comes last because a forced team change on the way alters the team it reports. Without
// the flag nothing happens, so it can be called at any time.
void NetManager_ApplyLocalSettings() {
    if (!localmode.settingsChanged) return;
    NetworkClient* local = NetManager_GetLocalClient();
    Human* human = LocalMode_ClientHuman(local);
    if (local != nullptr) {
        std::snprintf(local->teamBaseName, sizeof(local->teamBaseName), "%s", NetManager_TeamBaseName(local->team));
        NetManager_FormatModelName(local->skin, local->body, local->model, local->team);
        if (human != nullptr) Human_SetModelAndTeam(human, local->model, local->team);
    }
    if (localmode.mode == NETMANAGER_MODE_PLAY) {
        int32_t next = NETMANAGER_MODE_SPAWN;
        if (NetManager_IsAutoBalance() && NetManager_ForceChangeTeam()) {
            LocalMode_ShowChat("mp/FORCE_TEAM_CHANGE", 5);
            LocalMode_ResetModelMenus();
            next = NETMANAGER_MODE_SELECTSKIN;
        }
        if (local != nullptr) NetManager_eTeam = local->team;
        // Written directly and not through NetManager_SetLocalMode, as the pending team was
        // already dealt with above; the flag and menu work for the new mode is therefore repeated
        // here.
        localmode.mode = next;
        LocalMode_SetInGameFlag(1);
        if (next == NETMANAGER_MODE_SPAWN) {
            LocalMode_SetInGameFlag(0);
            NetManager_RemoveLocalOverlay();
        } else {
            if (LocalMode_LocalHuman() != nullptr && !LocalMode_LocalHumanDead()) NetManager_SendSuicide();
            LocalMode_RequestMenu(996, 0);
        }
    }
    if (human != nullptr && human->pWeaponHandler != nullptr && local != nullptr) {
        // Emptied first, so weapons of the former team do not remain beside the new knife and
        // pistol. Team 1 gets the Makarov, any other team the Glock.
        WeaponHandler_Clear(human->pWeaponHandler);
        WeaponHandler_GiveWeapon(human->pWeaponHandler, "WEAPON_ID_KNIFE", 1);
        WeaponHandler_GiveWeapon(human->pWeaponHandler, local->team == 1 ? "WEAPON_ID_MAKAROV" : "WEAPON_ID_GLOCK", 1);
    }
    if (local != nullptr) {
        NetSettingsMessage m{};
        m.netTime = NetManager_GetNetTime();
        m.clientId = local->id;
        m.team = local->team;
        m.body = local->body;
        m.skin = local->skin;
        std::snprintf(m.name, sizeof(m.name), "%s", local->name);
        uint8_t out[NETMSG_SETT_BYTES];
        NetSettings_Write(&m, out);
        NetManager_SendMessage(out, NETMSG_SETT_BYTES, local->id, 0, NETMESSAGE_GUARANTEED);
    }
    localmode.settingsChanged = 0;
}

// --- Script functions ------------------------------------------------------------------------------

namespace {

bool LocalMode_InMultiplayer() { return Game_GetMode() == 1; }

ScriptValue* LocalMode_Native_SetTeam(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // Outside multiplayer, or without an argument, the team stays as it is; the body and face
    // choices below are reset in either case.
    if (LocalMode_InMultiplayer() && Script_GetArgCount(ctx) >= 1) {
        NetManager_SetLocalTeam(Script_GetIntArg(0, ctx));
        localmode.modelSelect = 1;
    }
    localmode.bodyCycle = 0;
    localmode.faceCounter = 0;
    return Script_SetEmptyValue(result);
}

ScriptValue* LocalMode_Native_GetTeam(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, NetManager_eTeam);
}

ScriptValue* LocalMode_Native_FillTeams(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    // The item ids are the team numbers, so a selected id can be used as a team directly.
    ListBox_AddItem(0, NetManager_TeamBaseName(0));
    ListBox_AddItem(1, NetManager_TeamBaseName(1));
    return Script_SetEmptyValue(result);
}

ScriptValue* LocalMode_Native_RequestTeamChange(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (LocalMode_InMultiplayer() && Script_GetArgCount(ctx) == 1) NetManager_RequestTeamChange(Script_GetIntArg(0, ctx));
    return Script_SetEmptyValue(result);
}

ScriptValue* LocalMode_Native_SetMode(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) >= 1) NetManager_SetLocalMode(Script_GetIntArg(0, ctx));
    return Script_SetEmptyValue(result);
}

ScriptValue* LocalMode_Native_IsMode(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // Compares with the stored mode: while play is held, asking for PLAY gives 0, because HOLD is
    // stored. No argument gives 0 too.
    const int on = Script_GetArgCount(ctx) >= 1 && Script_GetIntArg(0, ctx) == localmode.mode;
    return Script_SetIntValue(result, on ? 1 : 0);
}

struct LocalModeConstant {
    const char* name;
    int32_t value;
};
// One table for registering and removing, so a constant added here is handled by both.
constexpr LocalModeConstant localmode_constants[] = {
    {"NETMANAGER_MODE_SELECTTEAM", NETMANAGER_MODE_SELECTTEAM}, {"NETMANAGER_MODE_SELECTSKIN", NETMANAGER_MODE_SELECTSKIN},
    {"NETMANAGER_MODE_SPECTATE", NETMANAGER_MODE_SPECTATE},     {"NETMANAGER_MODE_SHOP", NETMANAGER_MODE_SHOP},
    {"NETMANAGER_MODE_SPAWN", NETMANAGER_MODE_SPAWN},           {"NETMANAGER_MODE_PLAY", NETMANAGER_MODE_PLAY},
    {"NETMANAGER_MODE_DEAD", NETMANAGER_MODE_DEAD},
};
// The names LocalMode_RegisterScript adds by hand, the variable included. A new one must be
// entered here as well, or its symbol stays behind after LocalMode_UnregisterScript.
constexpr const char* localmode_functions[] = {
    "NetManager_SetTeam", "NetManager_GetTeam", "NetManager_FillTeams", "NetManager_RequestTeamChange",
    "NetManager_SetMode", "NetManager_isMode", "NetManager_eTeam",
};

}  // namespace

void LocalMode_RegisterScript() {
    // The functions registered with -1 check their argument count themselves.
    Script_RegisterFunction("NetManager_SetTeam", LocalMode_Native_SetTeam, -1);
    Script_RegisterIntFunction("NetManager_GetTeam", LocalMode_Native_GetTeam, 0);
    Script_RegisterFunction("NetManager_FillTeams", LocalMode_Native_FillTeams, 0);
    Script_RegisterFunction("NetManager_RequestTeamChange", LocalMode_Native_RequestTeamChange, -1);
    Script_RegisterFunction("NetManager_SetMode", LocalMode_Native_SetMode, -1);
    Script_RegisterIntFunction("NetManager_isMode", LocalMode_Native_IsMode, -1);
    // Registered by address, so scripts see each change of the team at once.
    Script_RegisterIntVariable("NetManager_eTeam", &NetManager_eTeam);
    for (const LocalModeConstant& c : localmode_constants) Script_RegisterIntConstant(c.name, c.value);
}

void LocalMode_UnregisterScript() {
    for (const char* name : localmode_functions) Script_RemoveSymbol(name);
    for (const LocalModeConstant& c : localmode_constants) Script_RemoveSymbol(c.name);
}

// NetManager_eTeam lies outside the record and has to be reset separately.
void LocalMode_Reset() {
    localmode = LocalModeState{};
    NetManager_eTeam = -1;
}
