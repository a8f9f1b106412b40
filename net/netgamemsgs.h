// The damage, kill and activation game messages: their little-endian
// layouts, written and read field by field.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

// --- Damage and kill ------------------------------------------------------------------------
// DAMG (72 bytes): 0 code, 4 net time, 8 damage (float, before the body
// part's multiplier), 12 body part, 16 cause, 20 victim id, 24 shooter id
// (-1: not a player), 28 reserved, 32 hit point (three doubles), 56 shot
// direction (three floats), 68 the weapon type id (-1: none).
constexpr uint32_t NETMSG_DAMG_CODE = 0x44414D47u;  // 'DAMG'
constexpr int32_t NETMSG_DAMG_BYTES = 72;
struct NetDamageMessage {
    int32_t netTime;
    float damage;
    int32_t bodyPart;
    int32_t cause;
    int32_t victim;
    int32_t shooter;
    Vec3d point;
    Vec3 direction;
    int32_t weaponId;
};
void NetDamage_Write(const NetDamageMessage* m, uint8_t out[NETMSG_DAMG_BYTES]);
// False (record untouched) for fewer than 72 bytes or another code.
bool NetDamage_Read(const uint8_t* bytes, int32_t size, NetDamageMessage* m);
// KILL (32 bytes): 0 code, 4 net time, 8 killer id (-1 none), 12 victim id,
// 16 body part, 20 cause, 24 weapon id (-1 none), 28 spawn-kill byte, 29..31 zero.
constexpr uint32_t NETMSG_KILL_CODE = 0x4B494C4Cu;  // 'KILL'
constexpr int32_t NETMSG_KILL_BYTES = 32;
struct NetKillMessage {
    int32_t netTime;
    int32_t killer;
    int32_t victim;
    int32_t bodyPart;
    int32_t cause;
    int32_t weaponId;
    uint8_t spawnKill;
};
void NetKill_Write(const NetKillMessage* m, uint8_t out[NETMSG_KILL_BYTES]);
bool NetKill_Read(const uint8_t* bytes, int32_t size, NetKillMessage* m);

// --- Activation ('ACTI', 24 bytes) ---------------------------------------------------------------
// {code, net time, action, level task index (-1: none), client id, value}:
// a client's use of a switch, door or ladder, sent to the server.
constexpr int32_t NETMSG_ACTI_BYTES = 24;
struct NetActivateMessage {
    int32_t netTime;
    int32_t action;
    int32_t levelIndex;
    int32_t clientId;
    int32_t value;
};
// Writes the message (code first) into `out`; the bytes written, 0 when `room` is short.
int32_t NetActivate_Write(const NetActivateMessage* message, uint8_t* out, int32_t room);
// Reads a message of exactly 24 bytes with the code; 0 for anything else.
int NetActivate_Read(const uint8_t* data, int32_t size, NetActivateMessage* out);
