// Weapon messages: the byte images of the five codes, the game-mode
// dispatch, the event handlers of a network game and the checked delivery
// of received messages.
#include "weapons/weaponnet.h"

#include <cstring>

#include "core/byteorder.h"
#include "core/levelid.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "game/gamestate.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/netclock.h"
#include "net/netlog.h"
#include "game/radiocom.h"
#include "net/netmanager.h"
#include "weapons/grenade.h"
#include "weapons/aistationarygun.h"
#include "weapons/stationarygun.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"

// ---------------------------------------------------------------------------
// Byte images

static void WeaponMsg_Begin(WeaponNetMessage* msg, uint32_t code, size_t length) {
    // Clearing the whole buffer makes every byte that a builder does not write go out as zero.
    // That covers the header at bytes 4 to 16, which WeaponHandler_FillHeader writes later, and
    // the gaps between fields.
    std::memset(msg->bytes, 0, sizeof(msg->bytes));
    Byte_WriteU32LE(&msg->bytes[0], code);
    msg->length = length;
}

void WeaponMsg_BuildFire(WeaponNetMessage* msg, int32_t weaponId, int32_t slot, uint8_t stepsSincePull,
                         const float metres[3], const float angles[3]) {
    WeaponMsg_Begin(msg, WEAPONMSG_FIRE, WEAPONMSG_FIRE_SIZE);
    // The weapon number travels in one byte here, so it can hold 0 to 255; a release carries the
    // same number in four bytes.
    msg->bytes[20] = uint8_t(weaponId);
    msg->bytes[21] = uint8_t(slot);
    msg->bytes[22] = stepsSincePull;
    msg->bytes[WEAPONMSG_FIRE_AT_NETID] = 0;  // the server fills in the network id
    for (int i = 0; i < 3; i++) {
        // Metres fill bytes 24 to 35 and angles 36 to 47: for i = 2 the writes start at 32 and 44.
        // WeaponMsg_ReadFire uses the same offsets, so the two must change together.
        Byte_WriteF32LE(&msg->bytes[24 + 4 * i], metres[i]);
        Byte_WriteF32LE(&msg->bytes[36 + 4 * i], angles[i]);
    }
}

void WeaponMsg_BuildRelease(WeaponNetMessage* msg, int32_t weaponId, int32_t slot, int32_t fireMode,
                            const double position[3], const float angles[3], int32_t stepsHeld) {
    WeaponMsg_Begin(msg, WEAPONMSG_RELEASE, WEAPONMSG_RELEASE_SIZE);
    // Bytes 26 to 31 stay zero, which puts the three 8-byte positions at 32, 40 and 48. The angles
    // follow at 56, 60 and 64, and the held steps at 68.
    Byte_WriteU32LE(&msg->bytes[20], uint32_t(weaponId));
    msg->bytes[24] = uint8_t(int8_t(slot));
    msg->bytes[25] = uint8_t(fireMode);
    for (int i = 0; i < 3; i++) {
        Byte_WriteF64LE(&msg->bytes[32 + 8 * i], position[i]);
        Byte_WriteF32LE(&msg->bytes[56 + 4 * i], angles[i]);
    }
    Byte_WriteU32LE(&msg->bytes[68], uint32_t(stepsHeld < 0 ? 0 : stepsHeld));
}

void WeaponMsg_BuildReload(WeaponNetMessage* msg) { WeaponMsg_Begin(msg, WEAPONMSG_RELOAD, WEAPONMSG_RELOAD_SIZE); }

void WeaponMsg_BuildZoom(WeaponNetMessage* msg, int32_t direction) {
    WeaponMsg_Begin(msg, WEAPONMSG_ZOOM, WEAPONMSG_ZOOM_SIZE);
    // The cast to unsigned keeps the bit pattern, so a negative direction comes back negative from
    // WeaponMsg_ReadZoom.
    Byte_WriteU32LE(&msg->bytes[20], uint32_t(direction));
}

void WeaponMsg_BuildActivate(WeaponNetMessage* msg, const char* weaponId) {
    WeaponMsg_Begin(msg, WEAPONMSG_ACTIVATE, WEAPONMSG_ACTIVATE_SIZE);
    if (weaponId != nullptr) {
        size_t length = std::strlen(weaponId);
        // A longer id is cut to leave the last byte of the field at the zero WeaponMsg_Begin put
        // there. A null id sends an empty text.
        if (length > WEAPONMSG_ID_TEXT - 1) {
            length = WEAPONMSG_ID_TEXT - 1;
        }
        std::memcpy(&msg->bytes[20], weaponId, length);
    }
}

uint32_t WeaponMsg_GetCode(const WeaponNetMessage* msg) { return Byte_ReadU32LE(&msg->bytes[0]); }

void WeaponMsg_ReadFire(const WeaponNetMessage* msg, WeaponFireMsg* out) {
    out->netTime = int32_t(Byte_ReadU32LE(&msg->bytes[4]));
    out->weaponId = msg->bytes[20];
    // Going through int8_t restores the sign: byte 255 reads as -1, not 255, and is then caught by
    // the slot range tests.
    out->slot = int32_t(int8_t(msg->bytes[21]));
    out->stepsSincePull = msg->bytes[22];
    out->netId = msg->bytes[WEAPONMSG_FIRE_AT_NETID];
    for (int i = 0; i < 3; i++) {
        out->metres[i] = Byte_ReadF32LE(&msg->bytes[24 + 4 * i]);
        out->angles[i] = Byte_ReadF32LE(&msg->bytes[36 + 4 * i]);
    }
}

void WeaponMsg_ReadRelease(const WeaponNetMessage* msg, WeaponReleaseMsg* out) {
    out->weaponId = int32_t(Byte_ReadU32LE(&msg->bytes[20]));
    out->slot = int32_t(int8_t(msg->bytes[24]));
    out->fireMode = msg->bytes[25];
    for (int i = 0; i < 3; i++) {
        out->position[i] = Byte_ReadF64LE(&msg->bytes[32 + 8 * i]);
        out->angles[i] = Byte_ReadF32LE(&msg->bytes[56 + 4 * i]);
    }
    // The value comes from the sender, so the clamp in WeaponMsg_BuildRelease cannot be relied on
    // and is repeated: 0xFFFFFFFF reads as -1 and becomes 0.
    int32_t held = int32_t(Byte_ReadU32LE(&msg->bytes[68]));
    out->stepsHeld = held < 0 ? 0 : held;
}

int32_t WeaponMsg_ReadZoom(const WeaponNetMessage* msg) { return int32_t(Byte_ReadU32LE(&msg->bytes[20])); }

// The text need not be terminated on the wire: it is cut at byte 51.
const char* WeaponMsg_ActivateText(const WeaponNetMessage* msg, char out[WEAPONMSG_ID_TEXT]) {
    // The caller owns the buffer, which must hold the full WEAPONMSG_ID_TEXT bytes. It is also the
    // return value, so the call can stand directly inside a comparison.
    std::memcpy(out, &msg->bytes[20], WEAPONMSG_ID_TEXT);
    out[WEAPONMSG_ID_TEXT - 1] = '\0';
    return out;
}

size_t WeaponMsg_ExpectedLength(uint32_t code) {
    switch (code) {
        case WEAPONMSG_FIRE: return WEAPONMSG_FIRE_SIZE;
        case WEAPONMSG_RELEASE: return WEAPONMSG_RELEASE_SIZE;
        case WEAPONMSG_RELOAD: return WEAPONMSG_RELOAD_SIZE;
        case WEAPONMSG_ZOOM: return WEAPONMSG_ZOOM_SIZE;
        case WEAPONMSG_ACTIVATE: return WEAPONMSG_ACTIVATE_SIZE;
        // Zero stands for an unknown code, and WeaponNet_Receive drops such a message. A new code
        // needs its length here before it can be received.
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Dispatch

static uint16_t WeaponNet_EventOfCode(uint32_t code) {
    // Serves the single-player path of WeaponHandler_Dispatch, where an undefined event means that
    // nothing is sent. Received messages find their event through the codes registered in
    // WeaponNet_BindCodes instead, so both tables must agree.
    switch (code) {
        case WEAPONMSG_ACTIVATE: return WeaponActivate_Event;
        case WEAPONMSG_FIRE: return WeaponFire_Event;
        case WEAPONMSG_RELOAD: return WeaponReload_Event;
        case WEAPONMSG_RELEASE: return WeaponRelease_Event;
        case WEAPONMSG_ZOOM: return WeaponZoom_Event;
        default: return QTASK_EVENT_UNDEFINED;
    }
}

/*
WeaponHandler_FillHeader: the user's client id (-1 when the user is gone,
0 without a user reference), the holder's level id and has-user.
*/
void WeaponHandler_FillHeader(WeaponNetMessage* msg, WeaponHandler* handler) {
    // Client 0 can also mean that there is no user, so byte 16 is what tells the two apart. With
    // has-user 0 the receiver ignores the client id and finds the gun holder by its level id.
    int32_t client = 0;
    if (handler->user != nullptr) {
        QTask* user = QTaskRef_GetTask(handler->user);
        client = user != nullptr ? NetManager_GetClientIdByHuman(user) : -1;
    }
    Byte_WriteU32LE(&msg->bytes[4], uint32_t(NetManager_GetNetTime()));
    Byte_WriteU32LE(&msg->bytes[8], uint32_t(client));
    Byte_WriteU32LE(&msg->bytes[12], uint32_t(handler->levelId));
    msg->bytes[16] = handler->user != nullptr ? 1 : 0;
    msg->bytes[17] = msg->bytes[18] = msg->bytes[19] = 0;
}

static void WeaponNet_Send(const WeaponNetMessage* msg, size_t length) {
    // The client id is read back from byte 8, so the header must be filled before this is called.
    NetManager_SendMessage(msg->bytes, int32_t(length), int32_t(Byte_ReadU32LE(&msg->bytes[8])), 0, 1);
}

// These categories are not fired at once when a request is outstanding: WeaponHandler_Dispatch
// only sends the message, and WeaponNet_Receive lets the player's own fire message through for
// them.
static bool WeaponNet_IsThrownCategory(int32_t category) {
    return category == WEAPONCATEGORY_GRENADE || category == WEAPONCATEGORY_PROXIMITYMINE ||
           category == WEAPONCATEGORY_FLASHBANG || category == WEAPONCATEGORY_SMOKEGRENADE;
}

/*
WeaponHandler_Dispatch: in single player the message goes straight to the
handler's handler of its event; in a network game it is carried out
locally, sent to the server, or both, by code.
*/
void WeaponHandler_Dispatch(uint32_t code, WeaponNetMessage* msg, WeaponHandler* handler, size_t length) {
    int32_t mode = Game_GetMode();
    QTask* task = &handler->header;
    msg->length = length;
    if (mode == 0) {
        // The event receives the bare WeaponNetMessage, with the header as the caller left it,
        // since WeaponHandler_FillHeader is reached only in a network game.
        uint16_t event = WeaponNet_EventOfCode(code);
        if (event < QTASK_MAX_EVENTS) {
            Task_SendEvent(task, event, msg);
        }
        return;
    }
    if (mode != 1) {
        PC_Fatal("Weapon: GameMode (%d) not defined", mode);
    }
    // An activation whose header already reads client -1, level id -1 and has-user 1 is a forced
    // one. It keeps that header, gets only a fresh time and is carried out here without being
    // sent.
    bool forced = code == WEAPONMSG_ACTIVATE && int32_t(Byte_ReadU32LE(&msg->bytes[8])) == -1 &&
                  int32_t(Byte_ReadU32LE(&msg->bytes[12])) == -1 && msg->bytes[16] == 1;
    if (!forced) {
        WeaponHandler_FillHeader(msg, handler);
    } else {
        Byte_WriteU32LE(&msg->bytes[4], uint32_t(NetManager_GetNetTime()));
    }
    switch (code) {
        case WEAPONMSG_ACTIVATE:
            // A handler with a level id also switches weapon here without sending. The others send
            // the request and wait in WEAPONSTATE_SENT.
            if (forced || handler->levelId != 0) {
                Weapon_SingleActivateHandler(task, msg);
            } else {
                WeaponNet_Send(msg, length);
                handler->firingState = WEAPONSTATE_SENT;
            }
            return;
        case WEAPONMSG_FIRE: {
            int32_t slot = int32_t(int8_t(msg->bytes[21]));
            if (slot < 0 || slot > 1) {
                return;
            }
            // Without an outstanding request for the slot, the shot is carried out here only and
            // no message leaves.
            if (!handler->slots[slot].requestOutstanding) {
                Weapon_SingleFireHandler(task, msg);
                return;
            }
            WeaponType* weapon = WeaponHandler_GetActiveWeaponType(handler);
            if (weapon != nullptr && WeaponNet_IsThrownCategory(weapon->category)) {
                WeaponNet_Send(msg, length);
                handler->firingState = WEAPONSTATE_SENT;
                return;
            }
            // The shot is tried first and sent only if it left the handler in WEAPONSTATE_FIRED,
            // so an attempt that fired nothing is not announced. The state must therefore be read
            // after the call.
            Weapon_SingleFireHandler(task, msg);
            if (handler->firingState == WEAPONSTATE_FIRED) {
                WeaponNet_Send(msg, length);
            }
            return;
        }
        case WEAPONMSG_RELEASE: {
            int32_t slot = int32_t(int8_t(msg->bytes[24]));
            // Slot 1 releases stay local, and so do slot 0 releases of a weapon with one round in
            // succession. With 3 rounds in succession, a slot 0 release is sent and then carried
            // out here as well.
            bool localOnly = slot == 1 || (slot == 0 && WeaponHandler_GetRoundsInSuccession(handler->active) == 1);
            if (!localOnly) {
                WeaponNet_Send(msg, length);
            }
            Weapon_SingleReleaseHandler(task, msg);
            return;
        }
        case WEAPONMSG_ZOOM:
            // The zoom takes effect here at once, which is why WeaponNet_Receive drops the
            // player's own zoom message: applying it again would zoom twice.
            Weapon_SingleZoomHandler(task, msg);
            WeaponNet_Send(msg, length);
            return;
        // A reload comes through here: it is sent but not carried out, and the handler waits in
        // WEAPONSTATE_SENT.
        default:
            WeaponNet_Send(msg, length);
            handler->firingState = WEAPONSTATE_SENT;
            return;
    }
}

/*
WeaponHandler_BindGameModeHandlers: the handlers of the weapon events for
the current game's mode; other modes leave them as they are.
*/
void WeaponHandler_BindGameModeHandlers() {
    if (WeaponHandler_Type >= QTASK_MAX_TYPES) {
        return;
    }
    // The two sets expect different data: the single-player handlers take a bare WeaponNetMessage,
    // the network ones a WeaponGameMessage around it. Bound for the wrong mode, a handler would
    // read its data as the wrong type, so this must run again whenever the mode changes.
    int32_t mode = Game_GetMode();
    uint16_t type = WeaponHandler_Type;
    if (mode == 0) {
        TaskType_SetHandler(type, WeaponFire_Event, Weapon_SingleFireHandler);
        TaskType_SetHandler(type, WeaponRelease_Event, Weapon_SingleReleaseHandler);
        TaskType_SetHandler(type, WeaponReload_Event, Weapon_SingleReloadHandler);
        TaskType_SetHandler(type, WeaponZoom_Event, Weapon_SingleZoomHandler);
        TaskType_SetHandler(type, WeaponActivate_Event, Weapon_SingleActivateHandler);
    } else if (mode == 1) {
        TaskType_SetHandler(type, WeaponFire_Event, Weapon_NetFireHandler);
        TaskType_SetHandler(type, WeaponRelease_Event, Weapon_NetReleaseHandler);
        TaskType_SetHandler(type, WeaponReload_Event, Weapon_NetReloadHandler);
        TaskType_SetHandler(type, WeaponZoom_Event, Weapon_NetZoomHandler);
        TaskType_SetHandler(type, WeaponActivate_Event, Weapon_NetActivateHandler);
    } else {
        return;
    }
    // Deactivation has no message code, and one handler serves both modes.
    TaskType_SetHandler(type, WeaponDeActivate_Event, Weapon_DeActivateHandler);
}

// A new code needs a line here as well as in WeaponMsg_ExpectedLength and WeaponNet_EventOfCode,
// and its event needs a handler in both modes.
void WeaponNet_BindCodes() {
    NetManager_RegisterGameMessage(WEAPONMSG_FIRE, WeaponFire_Event, 0);
    NetManager_RegisterGameMessage(WEAPONMSG_RELEASE, WeaponRelease_Event, 0);
    NetManager_RegisterGameMessage(WEAPONMSG_RELOAD, WeaponReload_Event, 0);
    NetManager_RegisterGameMessage(WEAPONMSG_ZOOM, WeaponZoom_Event, 0);
    NetManager_RegisterGameMessage(WEAPONMSG_ACTIVATE, WeaponActivate_Event, 0);
}

// ---------------------------------------------------------------------------
// Network handlers: the data is the received game message.

void Weapon_NetFireHandler(QTask* task, void* data) {
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    WeaponGameMessage* game = static_cast<WeaponGameMessage*>(data);
    int32_t slot = int32_t(int8_t(game->msg.bytes[21]));
    // The slot indexes handler->slots just below, so anything but 0 or 1 is dropped first.
    if (slot < 0 || slot > 1) {
        return;
    }
    // The request counts as answered even if no weapon is active any more, so the flag is cleared
    // before that test. Otherwise the slot would stay marked as waiting.
    handler->slots[slot].requestOutstanding = 0;
    if (handler->active == nullptr) {
        NetManager_Log("Weapon: Fire event, but no active weapon\n");
        return;
    }
    // A grenade thrown by a player: the server tells the thrower's team.
    if (NetManager_IsServer() && slot != 1 && handler->active->weapon != nullptr &&
        handler->active->weapon->category == WEAPONCATEGORY_GRENADE) {
        // If the thrower's client is no longer known, only the radio message is left out; the
        // throw itself still goes on.
        if (const NetworkClient* thrower = NetManager_FindClient(game->sender)) {
            RadioCom_SendAutomaticEvent(thrower->id, thrower->team, 0, 0);
        }
    }
    Weapon_SingleFireHandler(task, &game->msg);
}

void Weapon_NetReleaseHandler(QTask* task, void* data) {
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(task);
    // Raised before the release is carried out, so that the handler already finds it set; it is
    // not lowered here.
    handler->remoteFireEnable = 1;
    Weapon_SingleReleaseHandler(task, &static_cast<WeaponGameMessage*>(data)->msg);
}

void Weapon_NetReloadHandler(QTask* task, void* data) {
    // Only the wrapper is taken off: the single-player handler does the work on the inner message
    // and never sees the sender.
    Weapon_SingleReloadHandler(task, &static_cast<WeaponGameMessage*>(data)->msg);
}

void Weapon_NetZoomHandler(QTask* task, void* data) {
    Weapon_SingleZoomHandler(task, &static_cast<WeaponGameMessage*>(data)->msg);
}

void Weapon_NetActivateHandler(QTask* task, void* data) {
    Weapon_SingleActivateHandler(task, &static_cast<WeaponGameMessage*>(data)->msg);
}

// ---------------------------------------------------------------------------
// Delivery

// The weapon handler of a gun holder: the handler of its stationary gun, a
// child or grandchild of the holder.
static WeaponHandler* WeaponNet_FindGunHandler(QTask* holder) {
    // A handler directly under the holder wins. Failing that, the children are tried in order and
    // the first one with a handler beneath it decides; null makes WeaponNet_Receive drop the
    // message.
    QTask* direct = Task_FindChild(holder, WeaponHandler_Type);
    if (direct != nullptr) {
        return reinterpret_cast<WeaponHandler*>(direct);
    }
    for (QTask* child = Task_GetFirstChild(holder); child != nullptr; child = Task_GetNextSibling(child)) {
        QTask* found = Task_FindChild(child, WeaponHandler_Type);
        if (found != nullptr) {
            return reinterpret_cast<WeaponHandler*>(found);
        }
    }
    return nullptr;
}

/*
WeaponNet_Receive: a received message reaches a handler only when it is
whole, names a handler that exists, and (for a fire or a release) a weapon
in the list, carried and held, in slot 0 or 1. On the server the header's
client id must be the sender's, so that nobody works another player's
weapon.
*/
int WeaponNet_Receive(const uint8_t* data, size_t size, int32_t sender, int32_t onServer, int32_t localClient) {
    // The minimum size keeps the subtraction below from wrapping and guarantees that the header
    // bytes read before the copy exist.
    if (data == nullptr || size < WEAPONMSG_GAME_PREFIX + WEAPONMSG_HEADER || Game_GetMode() != 1) {
        return 0;
    }
    const uint8_t* bytes = data + WEAPONMSG_GAME_PREFIX;
    size_t length = size - WEAPONMSG_GAME_PREFIX;
    uint32_t code = Byte_ReadU32LE(bytes);
    size_t expected = WeaponMsg_ExpectedLength(code);
    // A longer message is accepted, but only the expected bytes are copied and the rest is
    // ignored.
    if (expected == 0 || length < expected) {
        return 0;
    }
    uint16_t event = NetManager_FindGameMessage(code);
    if (event >= QTASK_MAX_EVENTS || WeaponHandler_Type >= QTASK_MAX_TYPES) {
        return 0;
    }
    WeaponGameMessage game;
    game.sender = sender;
    std::memset(game.msg.bytes, 0, sizeof(game.msg.bytes));
    std::memcpy(game.msg.bytes, bytes, expected);
    game.msg.length = expected;
    int32_t client = int32_t(Byte_ReadU32LE(&bytes[8]));
    int32_t levelId = int32_t(Byte_ReadU32LE(&bytes[12]));
    uint8_t hasUser = bytes[16];
    if (hasUser > 1) {
        return 0;
    }
    // For sender 3, a message with a user passes only if it names client 3. One without a user
    // passes only if 3 is the server's own local client. Machines that are not the server skip
    // this test.
    if (onServer && ((hasUser == 1 && client != sender) || (hasUser == 0 && sender != localClient))) {
        return 0;
    }
    WeaponHandler* handler = nullptr;
    if (hasUser == 1) {
        QTask* human = NetManager_GetClientHuman(client);
        if (human == nullptr) {
            return 0;
        }
        QTask* found = Task_FindChild(human, WeaponHandler_Type);
        handler = found != nullptr ? reinterpret_cast<WeaponHandler*>(found) : nullptr;
    } else {
        QTask* holder = LevelQTaskID_GetTask(levelId);
        // Without a user the level id must name a task of exactly the stationary gun holder type;
        // any other task is refused.
        if (holder == nullptr || AIStationaryGunHolder_Type >= QTASK_MAX_TYPES ||
            holder->type != AIStationaryGunHolder_Type) {
            return 0;
        }
        handler = WeaponNet_FindGunHandler(holder);
    }
    if (handler == nullptr) {
        return 0;
    }
    int32_t count = WeaponHandler_GetItemCount(handler);
    // Stays null for reload, zoom and activate. The later uses of item therefore test for the fire
    // code first, and a fire only gets that far with an item that was found.
    WeaponItem* item = nullptr;
    if (code == WEAPONMSG_FIRE || code == WEAPONMSG_RELEASE) {
        // The two messages keep the weapon number and slot at different places and widths, so each
        // is read by its code. With 5 items in the list, numbers 0 to 4 pass.
        int32_t weaponId = code == WEAPONMSG_FIRE ? int32_t(bytes[20]) : int32_t(Byte_ReadU32LE(&bytes[20]));
        int32_t slot = code == WEAPONMSG_FIRE ? int32_t(int8_t(bytes[21])) : int32_t(int8_t(bytes[24]));
        if (weaponId < 0 || weaponId >= count || slot < 0 || slot > 1) {
            return 0;
        }
        item = WeaponHandler_GetItemAt(handler, weaponId);
        // Being carried is not enough: the item must be the very one the handler holds now, so a
        // shot that arrives after a weapon change is dropped.
        if (item == nullptr || !item->carried || item != handler->active) {
            return 0;
        }
    }
    // A message about this machine's own player may repeat what WeaponHandler_Dispatch has already
    // done here. Zoom and ordinary shots are dropped for that reason, while thrown weapons pass.
    bool own = hasUser == 1 && client == localClient;
    if (own) {
        if (code == WEAPONMSG_ZOOM) {
            return 0;
        }
        if (code == WEAPONMSG_FIRE && item->weapon != nullptr && !WeaponNet_IsThrownCategory(item->weapon->category)) {
            return 0;
        }
        if (code == WEAPONMSG_ACTIVATE) {
            char text[WEAPONMSG_ID_TEXT];
            if (std::strcmp(WeaponMsg_ActivateText(&game.msg, text), "WEAPON_ID_BINOCULARS") == 0) {
                return 0;
            }
        }
    }
    // The server names a thrown grenade before it is carried out, so that its
    // 'UPGR' updates find it on every machine, and passes the throw on to all
    // clients (its relay of other messages leaves grenades out).
    if (onServer && code == WEAPONMSG_FIRE && item->weapon != nullptr &&
        item->weapon->weaponClass == WEAPONTYPE_GRENADE) {
        // The id goes into the copy, not into the received data, and before both the relay and the
        // local event, so that all of them carry the same number.
        game.msg.bytes[WEAPONMSG_FIRE_AT_NETID] = Grenade_NextNetID();
        NetManager_SendToConnectedClients(game.msg.bytes, int32_t(expected), NETMESSAGE_GUARANTEED);
    }
    // The record is a local variable, so a handler must not keep its address. The result 1 says
    // that the message was handed over, not that the weapon fired or changed.
    Task_SendEvent(&handler->header, event, &game);
    return 1;
}
