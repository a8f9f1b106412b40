// Humans: the player functions that callers outside the player's own step
// use: the multiplayer client creates and respawns the local player and
// reads its pose for the wire, the camera asks for the player's position
// between steps, the AI squads count how often the player was spotted, and
// the map computer's save screen asks whether and how often the player may
// still save. The pose record travels from byte 12 of the 48-byte 'HNUP'
// message, little-endian, written and read field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mathlib.h"

struct HumanPlayer;
struct QTask;

// --- The pose record ---------------------------------------------------------------------
constexpr uint32_t HUMANPLAYER_NETPOSE_CODE = 0x484E5550;   // 'HNUP'
constexpr int HUMANPLAYER_NETPOSE_MESSAGE_SIZE = 48;        // the whole 'HNUP' message
constexpr int HUMANPLAYER_NETPOSE_OFFSET = 12;              // record byte n is message byte 12 + n
constexpr int HUMANPLAYER_NETPOSE_SIZE = HUMANPLAYER_NETPOSE_MESSAGE_SIZE - HUMANPLAYER_NETPOSE_OFFSET;

// Quantising ranges of the record's packed values.
constexpr float HUMANPLAYER_NETPOSE_VELOCITY_RANGE = 40960.0f;   // world units per second
constexpr float HUMANPLAYER_NETPOSE_PITCH_RANGE = 1.5707963f;    // pi / 2
constexpr float HUMANPLAYER_NETPOSE_HEADING_RANGE = 3.1415927f;  // pi
constexpr float HUMANPLAYER_NETPOSE_PITCH_RATE_RANGE = 20.0f;    // radians per second
constexpr float HUMANPLAYER_NETPOSE_HEADING_RATE_RANGE = 30.0f;  // radians per second

// The pose record as its fields; HumanPlayerNetPose_Write lays them out.
// HumanPlayer_GetNetPose fills what the player knows and leaves the sender's
// bytes (client id, bytes 1-3, 19 and the tail) as the caller set them.
struct HumanPlayerNetPose {
    uint8_t clientId;          // 0: the local client's id, written by the sender
    uint8_t reserved1[3];      // 1-3: not written by the player
    int32_t position[3];       // 4-15: predicted position, hundredths of a metre
    uint8_t velocity[3];       // 16-18: units per second over +-40960
    uint8_t reserved19;        // 19: not written by the player
    uint16_t pitch;            // 20-21: vViewAlpha over +-pi/2
    uint16_t heading;          // 22-23: vIdealGamma in 0..2pi, less pi, over +-pi
    uint8_t pitchRate;         // 24: radians per second over +-20
    uint8_t headingRate;       // 25: radians per second over +-30
    uint8_t mainAnimKind;      // 26: low byte of nMainAnimKind
    uint8_t upperBody;         // 27: low byte of eCurrentUpperBody
    uint8_t isDisplayPlayer;   // 28
    uint8_t tail[HUMANPLAYER_NETPOSE_SIZE - 29];   // 29-35: not written by the player
};

// Lays the record out in `size` bytes (at least HUMANPLAYER_NETPOSE_SIZE),
// little-endian; false (nothing written) when the buffer is too small.
bool HumanPlayerNetPose_Write(const HumanPlayerNetPose* pose, uint8_t* bytes, size_t size);
// Reads a record from `size` bytes; false (record untouched) when too short.
bool HumanPlayerNetPose_Read(const uint8_t* bytes, size_t size, HumanPlayerNetPose* pose);
// Writes the whole 48-byte 'HNUP' message: code, network time, 1, three
// zero bytes, then the record from byte 12 (its client id is byte 12).
void HumanPlayerNetPose_WriteMessage(const HumanPlayerNetPose* pose, int32_t netTime,
                                     uint8_t message[HUMANPLAYER_NETPOSE_MESSAGE_SIZE]);

// --- Player functions ------------------------------------------------------------------
// Creates a HumanPlayer under `parent` with the network creation data, its
// placement, team and model, and its HumanPlayerInput child; NULL (and no
// child) when the task cannot be created.
HumanPlayer* HumanPlayer_Create(QTask* parent, const Vec3d* position, float gamma, const char* model, int32_t team,
                                void* creationData);
// Brings the player back to life at the spawn point with that number. An
// unknown number leaves the player where it is, with a log line.
void HumanPlayer_RespawnAt(HumanPlayer* player, int32_t spawnNumber);
// The player's position extrapolated from its last step to now. A query:
// it never rewrites the time of the step it measures from.
Vec3d HumanPlayer_PredictPosition(HumanPlayer* player);
// Fills the pose record's player fields (see HumanPlayerNetPose) and counts
// what quantising lost in the player's pose statistics.
void HumanPlayer_GetNetPose(HumanPlayer* player, HumanPlayerNetPose* pose);
// The same on the 48-byte 'HNUP' message the pose update builds: fills the
// record from message byte 12 on, leaving the bytes the sender set (12 to
// 15, 31 and 41 to 47) as they are.
void HumanPlayer_GetNetPose(HumanPlayer* player, uint8_t* message);
// The multiplayer step's send rates.
void HumanPlayer_UpdateSendRates(HumanPlayer* player);
// The scores key (multiplayer): nothing shows scores until the score screen is built.
void HumanPlayer_UpdateScoresKey(HumanPlayer* player);
// The player's send-now flag, cleared as it is read; never set until the pose sending asks for an early pose.
int HumanPlayer_TakeSendNow(HumanPlayer* player);
// The AI squads spotted the player: counts unless DisableSpottedIncrease holds.
void HumanPlayer_IncreaseSpotted(HumanPlayer* player);
// The map computer's save screen: the share of saves left (0..1) at the
// active profile's difficulty, and whether saving is allowed now.
float HumanPlayer_GetSaveBatteryLevel(HumanPlayer* player);
bool HumanPlayer_CanSaveGame(HumanPlayer* player);
