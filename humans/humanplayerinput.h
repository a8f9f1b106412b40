// The player's input task: each step it turns the input port (keys, buttons,
// two axes) into the 63 control channels of its parent human, or takes them
// from a recording; it can append them to a recording, applies the level's
// map-computer conditions, sends them with HumanUpdate and, in a network
// game, sends the player's pose to the server.
//
// Recordings are plain files "BASE_Human<id>_Mission<mission>.bin": one
// record a step of 63 little-endian 32-bit floats (252 bytes), no header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "humans/human.h"

struct InputPortState;

constexpr int HUMANPLAYERINPUT_RECORD_BYTES = HUMAN_CHANNELS * 4;       // 252
constexpr int32_t HUMANPLAYERINPUT_MAX_RECORDS = 36000;                 // 20 minutes at 30 steps a second
constexpr size_t HUMANPLAYERINPUT_NAME_SIZE = 256;                      // base and file names, with the NUL
constexpr int32_t HUMANPLAYERINPUT_POSE_BYTES = 48;                     // the 'HNUP' message
constexpr uint32_t HUMANPLAYERINPUT_POSE_CODE = 0x484E5550u;            // 'HNUP'

// The channels of the table that the input port feeds.
enum : int {
    HPINPUT_TURN = 0,
    HPINPUT_PITCH = 1,
    HPINPUT_FIRE = 6,
    HPINPUT_ALWAYS_ON = 13,
    HPINPUT_SAY = 17,
    HPINPUT_TEAM_SAY = 18,
    HPINPUT_COMPUTER_MAP = 35,
    HPINPUT_THERMAL = 43,
    HPINPUT_COMPUTER_LOG = 44,
    HPINPUT_COMPUTER_OBJECTIVES = 45,
    HPINPUT_COMPUTER_HQ = 46,
    HPINPUT_CONSOLE = 48,
};

// Held word A bit of Fire, newly-pressed word B bit of QuickLoad.
constexpr uint32_t HPINPUT_A_FIRE = 0x80000u;
constexpr uint32_t HPINPUT_B_QUICKLOAD = 0x400u;

struct HumanPlayerInput {
    QTask task;
    const uint8_t* playbackData;   // the loaded recording: a known resource, or the file's bytes (owned)
    int32_t isPlaybackFromFile;    // playbackData came from File_Load and is freed with the task
    int32_t playbackCount;         // records in it
    int32_t playbackIndex;         // records played
    float* recordBuffer;           // HUMANPLAYERINPUT_MAX_RECORDS vectors
    int32_t recordsWritten;
    int32_t recordsCounted;
    LevelExpression mapComputerOn;           // "Mapcomputer on expression"
    LevelExpression mapComputerUnavailable;  // "Mapcomputer unavailable expression"
    int32_t lastPoseTime;                    // ms, -1 before the first
    char recordFile[HUMANPLAYERINPUT_NAME_SIZE];
    char playbackFile[HUMANPLAYERINPUT_NAME_SIZE];
    Vec3d lastPositionSent;
    int32_t isRecord, isPlayback, isIgnoreHeldFire;
    int32_t timeSends, diffSends;            // pose updates sent by time and by change
};

extern uint16_t HumanPlayerInput_Type;

void HumanPlayerInput_Register();
void HumanPlayerInput_Unregister();

// The base names the Record: and Playback: switches gave (NULL when not given).
const char* HumanPlayerInput_GetRecordFile();
const char* HumanPlayerInput_GetPlaybackFile();
// What the switches do, for callers that set them without a command line
// (the tool): an empty base does nothing; a base that does not fit the
// 256-character buffer is refused with a warning and leaves the switch off.
// 1 when the base was taken.
int HumanPlayerInput_SetRecordBase(const char* base);
int HumanPlayerInput_SetPlaybackBase(const char* base);
// Switches both off (a new run of the tool, a test).
void HumanPlayerInput_ClearSwitches();
// Reads both switches from the stored command line (Register does it).
void HumanPlayerInput_ParseSwitches();

// The file of one human's recording: "BASE_Human<id>_Mission<mission>.bin".
// 0 (and out empty) when it does not fit outSize.
int HumanPlayerInput_FormatFileName(char* out, size_t outSize, const char* base, int id, int mission);

// Fills 63 channels from an input port's state (the live input); sensitivity
// and invert come from the active profile, the multiplayer limits from the
// local network mode.
void HumanplayerInput_ReadChannels(float* channels, HumanPlayerInput* input);
// The table alone: the channels a port state gives in single player.
void HumanPlayerInput_FillChannels(float* channels, const InputPortState* port, float sensitivity, int invert);

// Makes the local player's input read Fire as released until it is released once.
void HumanPlayerInput_IgnoreHeldButton();

// The local player's input task's pose-update counts (time-driven, change-driven).
void HumanPlayerInput_GetLocalSendCounts(int32_t* timeSends, int32_t* diffSends);

// Whether the quick-load key was newly pressed in this step.
bool HumanPlayerInput_IsQuickLoadDown();

// The map-computer-on flag the input task writes each step.
int HumanPlayerInput_GetMapComputerOn();

// One record of a recording: 63 little-endian floats into channels; values
// that are not finite read 0.
void HumanPlayerInput_DecodeRecord(const uint8_t* record, float* channels);
void HumanPlayerInput_EncodeRecord(const float* channels, uint8_t* record);
