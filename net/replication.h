// Player replication: the game messages through which the network manager
// creates and removes players (CRPL, DEPL), brings a joining client up to
// date (INIT), moves humans (HNUP, ZNUP), shares statistics (STAT) and the
// teams' score (TSCR), gives equipment (EQUI) and drops weapons (DROP,
// RQDR); the quantisers and position packing the pose entries use; the team
// and model names; the network manager's handlers of these messages.
//
// Every body is written and read field by field, little-endian, the code at
// offset 0 (the 8-byte sender and sequence prefix of the message layer comes
// in front of it). A reader checks the code and the length first and then
// the fields a peer could make harmful, and says why it refused a message.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "net/netmessage.h"
#include "net/networkclient.h"

struct QTask;

// --- Quantisers and position packing -----------------------------------------------------
// A value over +-range to a byte (127 is zero): limited to the range, over
// the range times 127, rounded half away from zero, plus 127, within 0..255.
// Not a number, or a range that is not above 0, gives the middle.
uint8_t NetManager_QuantizeToByte(float value, float range);
// The same to 16 bits with 32767 for 127, within 0..65535.
uint16_t NetManager_QuantizeToWord(float value, float range);
// (byte - 127) x range x (1/127), and (word - 32767) x range x (1/32767).
float NetManager_DequantizeByte(uint8_t q, float range);
float NetManager_DequantizeWord(uint16_t q, float range);
// What the quantising loses: |value - restored value|.
float NetManager_ByteQuantizationError(float value, float range);
float NetManager_WordQuantizationError(float value, float range);
// A position in metres to hundredths of a metre, each component truncated
// toward zero (-0.019 m is -1). Beyond the int32 range the value is limited
// to it; not a number gives 0.
void NetManager_PackPosition(const Vec3d* metres, int32_t out[3]);
// Hundredths back to metres (x 0.01).
void NetManager_UnpackPosition(const int32_t in[3], Vec3d* metres);

// --- Sizes and codes ---------------------------------------------------------------------
constexpr uint32_t NETMSG_CRPL_CODE = NetMessage_Code("CRPL");
constexpr uint32_t NETMSG_DEPL_CODE = NetMessage_Code("DEPL");
constexpr uint32_t NETMSG_INIT_CODE = NetMessage_Code("INIT");
constexpr uint32_t NETMSG_SETT_CODE = NetMessage_Code("SETT");
constexpr uint32_t NETMSG_TSCR_CODE = NetMessage_Code("TSCR");
constexpr uint32_t NETMSG_STAT_CODE = NetMessage_Code("STAT");
constexpr uint32_t NETMSG_EQUI_CODE = NetMessage_Code("EQUI");
constexpr uint32_t NETMSG_DROP_CODE = NetMessage_Code("DROP");
constexpr uint32_t NETMSG_RQDR_CODE = NetMessage_Code("RQDR");
constexpr uint32_t NETMSG_HNUP_CODE = NetMessage_Code("HNUP");
constexpr uint32_t NETMSG_ZNUP_CODE = NetMessage_Code("ZNUP");

constexpr int32_t NETMSG_CRPL_BYTES = 224;
constexpr int32_t NETMSG_DEPL_BYTES = 16;
constexpr int32_t NETMSG_INIT_BYTES = 216;
constexpr int32_t NETMSG_SETT_BYTES = 88;
constexpr int32_t NETMSG_TSCR_BYTES = 48;
constexpr int32_t NETMSG_EQUI_BYTES = 24;
constexpr int32_t NETMSG_DROP_BYTES = 72;
constexpr int32_t NETMSG_RQDR_BYTES = 72;
constexpr int32_t NETMSG_STAT_HEADER_BYTES = 12;
constexpr int32_t NETMSG_STAT_BLOCK_BYTES = 72;
constexpr int32_t NETMSG_HNUP_HEADER_BYTES = 12;
constexpr int32_t NETMSG_POSE_ENTRY_BYTES = 32;
constexpr int32_t NETMSG_ZNUP_HEADER_BYTES = 24;
constexpr int32_t NETMSG_ZNUP_ENTRY_BYTES = 14;
constexpr int32_t NETMSG_POSE_TRAILER_BYTES = 4;   // after HNUP entries and the ZNUP stream
constexpr int32_t NETMSG_ZNUP_MAX_WIDTH = 32;

constexpr int32_t NETREPL_WEAPON_SLOTS = 13;
constexpr int32_t NETREPL_NAME_BYTES = 64;
constexpr int32_t NETREPL_MODEL_BYTES = 16;
constexpr int32_t NETREPL_SESSION_BYTES = 204;     // the session record INIT carries
constexpr int32_t NETREPL_MAX_POSE_ENTRIES = 255;  // the count is one byte
// Teams a message may name: -1 (none chosen yet), 0 and 1.
constexpr int32_t NETREPL_TEAM_NONE = -1;
constexpr int32_t NETREPL_BODIES = 3;              // bodies per team

// Why a reader refused a message (NETREPL_OK: taken).
enum NetReplStatus : int32_t {
    NETREPL_OK = 0,
    NETREPL_SHORT,          // fewer bytes than the message holds
    NETREPL_BAD_CODE,       // another code at offset 0
    NETREPL_BAD_TEAM,       // a team other than -1, 0, 1
    NETREPL_BAD_BODY,       // a body index outside 0..2
    NETREPL_BAD_TEXT,       // a name without its NUL within its width
    NETREPL_NOT_FINITE,     // a position or angle that is not a finite number
    NETREPL_BAD_WIDTH,      // a ZNUP bit width above 32
};
// A short text for logs ("short", "bad team", ...).
const char* NetRepl_StatusText(NetReplStatus status);

// --- CRPL, create player (224 bytes) ----------------------------------------------------------
struct NetCreatePlayerMessage {
    int32_t netTime;
    int32_t clientId;
    int32_t team;
    int32_t currentWeapon;                      // -1 none
    int32_t weapons[NETREPL_WEAPON_SLOTS];      // -1 empty
    int32_t ammo[NETREPL_WEAPON_SLOTS];
    float viewFactor;                           // tan of half the field of view
    uint8_t dead;
    uint8_t newPlayer;
    int32_t bandwidth;
    char name[NETREPL_NAME_BYTES];
    char model[NETREPL_MODEL_BYTES];
};
void NetCreatePlayer_Write(const NetCreatePlayerMessage* m, uint8_t out[NETMSG_CRPL_BYTES]);
// Refuses a bad team or a name or model without its NUL. Weapon ids that the
// weapon list does not know become -1 (the current weapon too); a view factor
// that is not a finite number above 0 becomes tan(pi/4).
NetReplStatus NetCreatePlayer_Read(const uint8_t* bytes, int32_t size, NetCreatePlayerMessage* m);

// --- DEPL, destroy player (16 bytes) ----------------------------------------------------------
enum NetDestroyReason : int32_t {
    NETREPL_REASON_KICKED = 0,
    NETREPL_REASON_LEFT = 1,
    NETREPL_REASON_LOST = 2,
    NETREPL_REASON_SHUTDOWN = 3,
    NETREPL_REASON_IDLING = 4,
};
struct NetDestroyPlayerMessage {
    int32_t netTime;
    int32_t clientId;
    uint8_t reason;
};
void NetDestroyPlayer_Write(const NetDestroyPlayerMessage* m, uint8_t out[NETMSG_DEPL_BYTES]);
NetReplStatus NetDestroyPlayer_Read(const uint8_t* bytes, int32_t size, NetDestroyPlayerMessage* m);
// The language key of a reason ("mp/left"; any unknown reason "mp/goneunknown").
const char* NetManager_DestroyReasonKey(int32_t reason);

// --- INIT, game settings (216 bytes) ---------------------------------------------------------
struct NetInitMessage {
    int32_t netTime;
    uint8_t session[NETREPL_SESSION_BYTES];     // the server's session record as it goes on the wire
};
void NetInit_Write(const NetInitMessage* m, uint8_t out[NETMSG_INIT_BYTES]);
NetReplStatus NetInit_Read(const uint8_t* bytes, int32_t size, NetInitMessage* m);

// --- SETT, player settings (88 bytes) ------------------------------------------------------
struct NetSettingsMessage {
    int32_t netTime;
    int32_t clientId;
    int32_t team;
    int32_t body;       // 0..2
    int32_t skin;
    char name[NETREPL_NAME_BYTES];
};
void NetSettings_Write(const NetSettingsMessage* m, uint8_t out[NETMSG_SETT_BYTES]);
NetReplStatus NetSettings_Read(const uint8_t* bytes, int32_t size, NetSettingsMessage* m);

// --- TSCR, team score (48 bytes) -----------------------------------------------------------
struct NetTeamScoreMessage {
    int32_t netTime;
    int32_t score[2];
    int32_t round;
    int32_t mapEndTime;
    int32_t missionStart;   // -1 without a mission
    int32_t missionEnd;     // -1 without a mission
    int32_t warmup;
    int32_t objtime;
    uint8_t loading;
};
void NetTeamScore_Write(const NetTeamScoreMessage* m, uint8_t out[NETMSG_TSCR_BYTES]);
NetReplStatus NetTeamScore_Read(const uint8_t* bytes, int32_t size, NetTeamScoreMessage* m);

// --- STAT, statistics (12 + 72 x count bytes) ---------------------------------------------------
// The blocks are the players' statistics blocks (NetworkClientStats, written
// and read by its own functions).
// Writes the header and `count` blocks into `out`; the bytes written, 0 when `room` is short.
int32_t NetStats_Write(int32_t netTime, const NetworkClientStats* blocks, int32_t count, uint8_t* out, int32_t room);
// The blocks a message holds whole (at most its count), -1 for a refused
// header; block i starts at NETMSG_STAT_HEADER_BYTES + 72 x i. A loss that
// is not a finite number is read as 0 by NetStats_ReadBlock.
int32_t NetStats_Count(const uint8_t* bytes, int32_t size);
void NetStats_ReadBlock(const uint8_t* bytes, int32_t index, NetworkClientStats* block);

// --- EQUI, equipment (24 bytes) ------------------------------------------------------------
struct NetEquipMessage {
    int32_t netTime;
    uint8_t kind;       // 0 weapon, 1 ammunition
    int32_t value;
    int32_t amount;
    int32_t clientId;
};
void NetEquip_Write(const NetEquipMessage* m, uint8_t out[NETMSG_EQUI_BYTES]);
NetReplStatus NetEquip_Read(const uint8_t* bytes, int32_t size, NetEquipMessage* m);

// --- DROP, weapon dropped (72 bytes), and RQDR, request drop (the same layout) ------------------
struct NetDropMessage {
    int32_t netTime;
    Vec3d position;         // world units
    float angles[3];        // radians
    float yaw;
    int32_t weaponId;
    uint16_t itemId;        // network item id of the new pickup
    int32_t loadedRounds;
    int32_t ammo[2];
    int32_t clientId;
};
void NetDrop_Write(const NetDropMessage* m, uint8_t out[NETMSG_DROP_BYTES]);
// Refuses a position or angle that is not finite; an unknown weapon id becomes -1.
NetReplStatus NetDrop_Read(const uint8_t* bytes, int32_t size, NetDropMessage* m);

struct NetRequestDropMessage {
    int32_t netTime;
    int32_t weaponId;
    int32_t clientId;
};
void NetRequestDrop_Write(const NetRequestDropMessage* m, uint8_t out[NETMSG_RQDR_BYTES]);
// False (record untouched) for fewer than 72 bytes or another code.
bool NetRequestDrop_Read(const uint8_t* bytes, int32_t size, NetRequestDropMessage* m);

// --- Pose entries, HNUP and ZNUP ----------------------------------------------------------
// One pose entry (32 bytes on the wire: 0 id, 3 zero; 4 x, 8 y, 12 z;
// 16..18 quantised bytes; 19 zero; 20, 22 quantised words; 24..28 five
// state bytes; 29..31 zero).
struct NetPoseEntry {
    uint8_t clientId;
    int32_t position[3];    // hundredths of a metre
    uint8_t bytes[3];       // velocity x, y, z
    uint16_t words[2];      // pitch, yaw
    uint8_t state[5];       // pitch rate, yaw rate, movement state, action state, in-play flag
};
constexpr int32_t NETREPL_STATE_MOVEMENT = 2;
constexpr int32_t NETREPL_STATE_ACTION = 3;
constexpr uint8_t NETREPL_STATE_NONE = 255;
void NetPoseEntry_Write(const NetPoseEntry* e, uint8_t out[NETMSG_POSE_ENTRY_BYTES]);
void NetPoseEntry_Read(const uint8_t in[NETMSG_POSE_ENTRY_BYTES], NetPoseEntry* e);
// A movement or action state byte that names no animation kind becomes
// NETREPL_STATE_NONE, so that the receiver never indexes its kind table with it.
void NetPoseEntry_CheckStates(NetPoseEntry* e);

// HNUP: the bytes written (16 + 32 x count), 0 when `room` is short or the count above 255.
int32_t NetPoseUpdate_Write(int32_t netTime, const NetPoseEntry* entries, int32_t count, uint8_t* out, int32_t room);
// The entries a HNUP holds whole, at most its count and `max`; their time in
// *netTime. -1 for a refused header.
int32_t NetPoseUpdate_Read(const uint8_t* bytes, int32_t size, int32_t* netTime, NetPoseEntry* entries, int32_t max);

// ZNUP: base = the smallest x, y and z of the entries; each axis's width the
// smallest n >= 1 with 2^n - 1 not below that axis's spread (unsigned). The
// bytes written (28 + 14 x count + the stream's bytes), 0 when `room` is
// short or the count is not within 1..255.
int32_t NetPackedPoseUpdate_Write(int32_t netTime, const NetPoseEntry* entries, int32_t count, uint8_t* out,
                                  int32_t room);
// Decodes the entries a ZNUP holds whole (fixed part and all their stream
// bits), at most its count and `max`; -1 for a refused header or a width
// above 32 (*status says which).
int32_t NetPackedPoseUpdate_Read(const uint8_t* bytes, int32_t size, int32_t* netTime, NetPoseEntry* entries,
                                 int32_t max, NetReplStatus* status);
// The three bit widths and the base the writer chooses for these entries.
void NetPackedPoseUpdate_Plan(const NetPoseEntry* entries, int32_t count, uint8_t widths[3], int32_t base[3]);

// --- Team names and model names ---------------------------------------------------------------
// The eight names: the two teams, the three bodies of the first team, the three of the second.
constexpr int32_t NETREPL_TEAM_NAME_COUNT = 8;
const char* NetManager_TeamBaseName(int32_t index);
// "%s%d_1" from the body name of that team (team 0: entry 2 + body, team 1:
// entry 5 + body) and the skin, within NETREPL_MODEL_BYTES; other teams and
// bodies outside 0..2 leave `out` as it was.
void NetManager_FormatModelName(int32_t skin, int32_t body, char out[NETREPL_MODEL_BYTES], int32_t team);

// --- Death texts --------------------------------------------------------------------------
// The language key and colour of a KILL's line: spawn kills go to the message
// scroller, the others to the chat scroller.
struct NetKillText {
    const char* key;
    int32_t colour;
    int messageScroller;    // 1: the HUD message scroller, 0: the chat scroller
};
struct NetKillFacts {
    int32_t killer;         // -1 none
    int32_t victim;
    int32_t cause;
    int32_t bodyPart;
    int knife;              // the weapon was WEAPON_ID_KNIFE
    int spawnKill;
    int sameTeam;           // victim and killer, or victim and local player, share a team
};
NetKillText NetManager_KillText(const NetKillFacts* facts);

// --- The network manager's handlers and senders ---------------------------------------------
// Sets the manager type's handlers of CRPL, DEPL, INIT, TSCR, STAT, HNUP and
// ZNUP (after the message layer created their events).
void NetReplication_RegisterHandlers(uint16_t managerType);
// On the server a client speaks only for itself: 0 when the body (code
// first) of a message from client `sender` names another player in its
// client id (CRPL, DEPL, SETT, RQDR), a STAT block or a HNUP entry (logged).
int NetReplication_CheckSender(const uint8_t* body, int32_t size, int32_t sender);
// The server's team score (TSCR) to every client with an id other than 0.
void NetManager_BroadcastTeamScore();
// The same when the map control's score interval has passed since the last (server).
void NetManager_BroadcastTeamScoreWhenDue(uint32_t now);
// Deletes the local human's zoom overlay (zoom off).
void NetManager_RemoveLocalOverlay();
// The server's statistics (every player's block) to each client whose last
// STAT is more than 8000 ms old.
void NetManager_SendServerStats();
// The client's own block to the server.
void NetManager_SendClientStats();
// The server gives a client a shop item (EQUI to every player).
void AddEquipment(int32_t clientId, int32_t itemId);
// The server drops a client's weapon as a pickup (DROP to every client).
void NetManager_DropWeapon(int32_t clientId, int32_t weaponId);
// Drops requested so far and the last weapon asked for (statistics for tests).
int NetManager_GetDropCount();
int32_t NetManager_GetLastDroppedWeapon();
// The client asks the server to drop the local player's weapon of type
// weaponId (never the knife): RQDR, guaranteed, to the server.
void NetManager_RequestDrop(int32_t weaponId);
