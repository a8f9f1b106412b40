// Weapon messages: every weapon request of a handler is written as a
// message, in single player too. The dispatch hands it straight to the
// handler in single player (game mode 0); in a network game (mode 1) it
// fills the header, sends it to the server where the rules say so and
// carries it out locally where they say so. Received messages are checked
// and delivered to the handler their header names.
//
// Layout (little-endian; the message is a byte image, never a struct):
//   0 code, 4 net time ms, 8 client id, 12 level id, 16 has-user byte,
//   17..19 reserved; the payload follows at 20.
#pragma once

#include <cstddef>
#include <cstdint>

struct QTask;
struct WeaponHandler;

// Four-letter codes, as 32-bit constants (their bytes read backwards in memory).
constexpr uint32_t WEAPONMSG_FIRE = 0x57534652;      // 'WSFR'
constexpr uint32_t WEAPONMSG_RELEASE = 0x57535253;   // 'WSRS'
constexpr uint32_t WEAPONMSG_RELOAD = 0x5753524C;    // 'WSRL'
constexpr uint32_t WEAPONMSG_ZOOM = 0x57535A4D;      // 'WSZM'
constexpr uint32_t WEAPONMSG_ACTIVATE = 0x57534154;  // 'WSAT'

constexpr size_t WEAPONMSG_HEADER = 20;
constexpr size_t WEAPONMSG_FIRE_SIZE = 48;
constexpr size_t WEAPONMSG_RELEASE_SIZE = 72;
constexpr size_t WEAPONMSG_RELOAD_SIZE = 20;
constexpr size_t WEAPONMSG_ZOOM_SIZE = 24;
constexpr size_t WEAPONMSG_ACTIVATE_SIZE = 52;
constexpr size_t WEAPONMSG_MAX = 72;
constexpr size_t WEAPONMSG_ID_TEXT = 32;
constexpr size_t WEAPONMSG_FIRE_AT_NETID = 23;     // the fire message's network id byte             // the activation's "Weapon ID" text field
// The network code's prefix before a received weapon message: sender id and sequence.
constexpr size_t WEAPONMSG_GAME_PREFIX = 8;

// A weapon message as the handler builds it and the handlers read it.
struct WeaponNetMessage {
    uint8_t bytes[WEAPONMSG_MAX];
    size_t length;
};

// The decoded fields of each payload (handlers read these; the image is what travels).
struct WeaponFireMsg {
    int32_t netTime;
    int32_t weaponId;
    int32_t slot;
    int32_t stepsSincePull;
    uint8_t netId;
    float metres[3];
    float angles[3];
};
struct WeaponReleaseMsg {
    int32_t weaponId;
    int32_t slot;
    int32_t fireMode;
    double position[3];
    float angles[3];
    int32_t stepsHeld;
};

// Builders: each writes the code and its payload, header zeroed.
void WeaponMsg_BuildFire(WeaponNetMessage* msg, int32_t weaponId, int32_t slot, uint8_t stepsSincePull,
                         const float metres[3], const float angles[3]);
void WeaponMsg_BuildRelease(WeaponNetMessage* msg, int32_t weaponId, int32_t slot, int32_t fireMode,
                            const double position[3], const float angles[3], int32_t stepsHeld);
void WeaponMsg_BuildReload(WeaponNetMessage* msg);
void WeaponMsg_BuildZoom(WeaponNetMessage* msg, int32_t direction);
void WeaponMsg_BuildActivate(WeaponNetMessage* msg, const char* weaponId);
uint32_t WeaponMsg_GetCode(const WeaponNetMessage* msg);
// Decoders of a message already checked for length.
void WeaponMsg_ReadFire(const WeaponNetMessage* msg, WeaponFireMsg* out);
void WeaponMsg_ReadRelease(const WeaponNetMessage* msg, WeaponReleaseMsg* out);
int32_t WeaponMsg_ReadZoom(const WeaponNetMessage* msg);
// The activation's id text, always terminated (cut at byte 51).
const char* WeaponMsg_ActivateText(const WeaponNetMessage* msg, char out[WEAPONMSG_ID_TEXT]);
// The whole length a code's message must have; 0 for an unknown code.
size_t WeaponMsg_ExpectedLength(uint32_t code);

// The only path from a request to its execution.
void WeaponHandler_Dispatch(uint32_t code, WeaponNetMessage* msg, WeaponHandler* handler, size_t length);
// Fills the header as the sender does (net time, client id, level id, has-user).
void WeaponHandler_FillHeader(WeaponNetMessage* msg, WeaponHandler* handler);
// Picks the handlers of the weapon events for the current game mode.
void WeaponHandler_BindGameModeHandlers();
// Binds the five codes to the weapon events (at registration).
void WeaponNet_BindCodes();

// The network handlers (the data is the received game message: prefix, then the weapon message).
void Weapon_NetFireHandler(QTask* task, void* data);
void Weapon_NetReleaseHandler(QTask* task, void* data);
void Weapon_NetReloadHandler(QTask* task, void* data);
void Weapon_NetZoomHandler(QTask* task, void* data);
void Weapon_NetActivateHandler(QTask* task, void* data);

// A received game message as the network code hands it over.
struct WeaponGameMessage {
    int32_t sender;           // the transport's sender client id
    WeaponNetMessage msg;     // the weapon message, checked
};

// Delivery of a received game message (prefix of 8 bytes, then the weapon
// message): checks it and sends it as the bound event to the handler its
// header names. Returns 1 when delivered; 0 when dropped (short or unknown
// code, weapon id beyond the list, slot not 0/1, unknown client, has-user 0
// naming no gun holder, on a server a header client id other than the
// sender's, a request about a weapon the handler does not carry and hold).
int WeaponNet_Receive(const uint8_t* data, size_t size, int32_t sender, int32_t onServer, int32_t localClient);
