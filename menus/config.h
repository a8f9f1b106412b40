// Game options and player profiles: the one options record with up to 16
// profiles, kept on disk as CONFIG_FILE, a script of GO... calls that
// Config_Save writes and Config_Load runs. Every option read at run time is
// a field of the active profile.
#pragma once

#include <cstdint>

#include "core/inputport.h"
#include "menus/keybindings.h"

struct HashTable;
struct FileHandle;

// The options file, in the player's folder (its compiled image "config.qvm"
// beside it).
constexpr const char* CONFIG_FILE = "PLAYER:config.qsc";
constexpr int CONFIG_MAX_PROFILES = 16;
constexpr int CONFIG_NAME_SIZE = 32;
constexpr int CONFIG_DEVICE_TEXT = 256;
constexpr int CONFIG_PASSWORD_TEXT = 32;  // a password in the clear: at most 31 characters
// "sha256$" + 32 hexadecimal salt digits + "$" + 64 digest digits.
constexpr int CONFIG_DIGEST_TEXT = 7 + 32 + 1 + 64 + 1;
constexpr int CONFIG_SCORE_BUCKETS = 512;
constexpr int CONFIG_DIFFICULTIES = 3;

// The graphics values of a detail level: ten 32-bit fields.
struct GfxOptionSet {
    int32_t textureDetail;      // 0 high, 1 low, 2 ultra low
    float modelDetail;          // 0 to 1, 1 full detail
    int32_t stencilShadows;
    int32_t textureCompression;
    int32_t highQualityForests;
    int32_t windOnForests;
    int32_t lensFlares;
    int32_t bulletHitEffects;
    int32_t waterQuality;       // 0 normal, 1 high, 2 highest
    float terrainDetail;        // 0 to 1
};

// A mission's statistics (ten numbers) and the 15 rank targets in force when
// it was stored, target[rank][category].
constexpr int MISSIONSCORE_RANKS = 3;
constexpr int MISSIONSCORE_CATEGORIES = 5;
struct MissionScoreRecord {
    int32_t difficulty;
    int32_t missionID;
    int32_t timesSpotted;
    int32_t shotsFired;
    int32_t counterA;
    int32_t hits;
    int32_t counterB;
    int32_t time;      // steps, 30 a second
    int32_t counterC;
    int32_t health;    // percent
    float targets[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES];
};

struct PlayerProfile {
    int32_t difficulty;  // 0 Easy, 1 Medium, 2 Hard
    int32_t language;
    uint8_t hideInventory;
    uint8_t blood;
    int32_t detailLevel;  // 0 High, 1 Medium, 2 Low, 3 Custom
    GfxOptionSet gfx;
    int32_t width, height, depth;
    uint8_t forceSoftwareVP;
    uint8_t transparency;
    char deviceName[CONFIG_DEVICE_TEXT];
    char deviceDescription[CONFIG_DEVICE_TEXT];
    float crosshairThickness;
    float crosshairColour[3];
    float gamma;
    float crosshairAlpha;
    int32_t antialiasing;  // 0 off, 1 two, 2 four, 3 six samples
    int32_t filtering;     // 0 bilinear, 1 trilinear, 2 anisotropic
    float effectsVolume, musicVolume, speechVolume;
    int32_t soundProvider;
    uint8_t effectsOn, musicOn, speechOn;
    uint8_t reverseStereo;
    int32_t speakerSetup;  // 0, 1 headphones, 3, 4, 5
    InputBinding bindings[KEYBINDING_MAX];
    int32_t bindingCount;
    int32_t mouseNotInverted;
    float mouseSensitivity;
    char name[CONFIG_NAME_SIZE];
    int32_t reachedMission[CONFIG_DIFFICULTIES];
    HashTable* scores;  // MissionScoreRecord by "Mission:%d"
};

struct GameOptions {
    int32_t profileCount;
    int32_t activeProfile;
    PlayerProfile profiles[CONFIG_MAX_PROFILES];
    char password[CONFIG_DIGEST_TEXT];  // the stored digest form, "" for none
};

// --- Start-up and the file ----------------------------------------------------------
void Config_Register();
void Config_Unregister();
void Config_Load(const char* path);
// Writes the file through a part file renamed into place; a failed write is
// said on the "Default" console and leaves the old file. When the program
// runs compiled scripts only, the source is deleted once its image compiled.
void Config_Save(const char* path);
// The text alone, without its image; 1 when the file now holds it.
int Config_WriteFile(const char* path);
void Config_SetDefaults();
void Config_ResetProfileSlot(int index);
void Config_CreateScoreTable(int index);
void Config_DestroyScoreTables();
void Config_ApplyActiveProfile();
// The engine's own options record (tests read it; the script interface changes it).
GameOptions* Config_GetOptions();
// The active profile, NULL while there is none.
PlayerProfile* Config_GetActivePlayerProfile();

// --- Profiles --------------------------------------------------------------------
int Config_GetProfileCount();
int Config_GetActiveProfile();
// Sets the active index; refused (0) outside 0..count-1.
int Config_SetActiveProfile(int index);
int Config_CreateNewPlayerProfile(const char* name, int difficulty);
int Config_DeletePlayerProfile(int index);
void Config_UnlockMission(int missionID);
// The mission id at a profile's reached-mission index for its difficulty, -1 when the list is shorter.
int Config_PlayerGetActiveMission(int profileIndex);

// --- Accessors of the active profile ---------------------------------------------
const InputBinding* Config_GetActiveProfileBindings(int* count);
int Config_GetActiveDifficulty();
int Config_GetActiveLanguage();
int Config_GetActiveHideInventory();
float Config_GetActiveEffectsVolume();
float Config_GetActiveMusicVolume();
float Config_GetActiveSpeechVolume();
int Config_GetActiveReachedMission();

// --- Mission scores ---------------------------------------------------------------
MissionScoreRecord* Config_FindMissionScore(int missionID);
// Stores the record's ten numbers and the targets (15 values, NULL: zeros).
void Config_StoreMissionScore(const MissionScoreRecord* record, const float* targets);

// --- Content-control password ------------------------------------------------------
void Config_SetContentControlPassword(const char* text);
int Config_VerifyContentControlPassword(const char* text);
int Config_IsContentControlPasswordEnabled();
// The stored form of a GOContentControlPW argument: a digest form as it is,
// any other non-empty text (a password in the clear) as its digest.
void Config_SetStoredPassword(const char* text);
