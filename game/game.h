// The Game task: the game session. One instance exists while a level is
// loaded; its creation loads the current mission in a fixed order of named
// steps behind the loading screen, its run steps the level and moves on to
// the next mission when the level is complete, its deletion frees the level
// in reverse order. The module also keeps the session state the rest of the
// program reads (the current game, the mission state, the player slots) and
// the level's restart in place.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "core/random.h"
#include "sound/soundinst.h"
#include "world/qobj.h"

struct CubeWorld;
struct LoadingScreen;
struct MissionDef;
struct MTPFile;

constexpr int GAME_PLAYER_SLOTS = 4;
// Steps of the loading screen of a level load, and of a restart.
constexpr int GAME_LOAD_SCREEN_STEPS = 10;
constexpr int GAME_RESTART_SCREEN_STEPS = 5;
// The node-pool growth of a level's cube world.
constexpr int GAME_WORLD_NODES = 3500;
// The sample the game's music handle plays.
constexpr const char* GAME_MUSIC_SAMPLE = "game_music";

enum : int32_t {
    GAME_GAMEMODE_SINGLEPLAYER = 0,
    GAME_GAMEMODE_MULTIPLAYER = 1,
};

enum : int32_t {
    GAME_MISSION_RUNNING = 0,
    GAME_MISSION_COMPLETE = 1,
    GAME_MISSION_FAILED = 2,
};

// DirectInput scan codes of the debug completion key and its modifiers.
constexpr int GAME_KEY_F12 = 0x58;
constexpr int GAME_KEY_LCONTROL = 0x1D;
constexpr int GAME_KEY_LSHIFT = 0x2A;

struct GameTask {
    QTask task;
    int32_t missionState;
    const MissionDef* mission;
    CubeWorld* world;
    MTPFile* commonPackage;
    MTPFile* newPackage;
    MTPFile* locationPackage;
    RandomState random;
    RandomState startRandom;
    QTask* gameScreen;
    QTask* extraLevelTask;
    QTask* level;
    QTaskRef* microphone;
    QTaskRef* spare;
    QTaskRef* camera;
    FirstPersonView view;
    QTaskRef* players[GAME_PLAYER_SLOTS];
    int32_t words[4];
    uint8_t paused;
    void* spriteArchive;
    void* textureArchive;
    SoundHandle music;  // "game_music", looped in the music class; played each step while music is on
    int32_t skipScore;  // set by the debug completion key: no score is recorded
    int32_t heightmapsLoaded;
    QTask* debugConsole;  // the debug console this game made (NULL: one was there before)
};

// --- Session ------------------------------------------------------------------------
// Creates the Game task under `parent` with the loading screen as its
// creation data (the whole level load runs in it); returns the current game.
QTask* Game_New(LoadingScreen* loadingScreen, QTask* parent);
// The current Game task, or NULL.
QTask* Game_GetCurrent();
GameTask* Game_GetCurrentGame();
int Game_GetMissionState();
void Game_SetMissionState(int state);
// The task held by player slot 0..3, or NULL.
QTask* Game_GetPlayerTask(int slot);
int Game_IsPaused();
// Sets the paused flag, except in multiplayer.
void Game_SetPaused(int flag);
int Game_IsMusicEnabled();
// The current level's world, made current by the level load and read by
// creation handlers and by objects that file themselves (NULL: none); the
// tools set one of their own.
CubeWorld* Game_GetCurrentWorld();
void Game_SetCurrentWorld(CubeWorld* world);
int Game_GetMissionNumber();
// The world's random state of the current game (a program-wide one without a game).
RandomState* Game_GetLevelRandom();

// --- Level start and end (the LevelFlow task's creation and deletion) ------------------
void Game_BeginLevel();
void Game_EndLevel();

// --- Loading --------------------------------------------------------------------------
// Between slow loading steps in multiplayer: runs the network manager once.
int Game_PollNetworkWhileLoading(const char* label);
// The in-game fonts: the archive chosen by the screen width when `path` is NULL.
void Game_LoadFonts(const char* path);
void Game_UnloadFonts();
const char* Game_GetFontArchive();
// "%s/%s" with the profile's language when its sounds.res opens, else "%s/ENGLISH".
const char* Game_GetLanguageSoundFolder(const char* folder);
// Finds or loads an archive (fatal "Failed to load resource: '%s'" when it
// cannot be), and frees one found or loaded that way: an archive member or
// a static resource (kinds 1 and 3) is left alone.
void* Game_FindOrLoadArchive(const char* name);
void Game_FreeArchive(const char* name);

// Called with each labelled load or restart step before it runs, and with
// "Flow_ResumeTiming" when the load resumes the flow's timing (NULL: no trace).
using GameLoadTrace = void (*)(const char* label);
void Game_SetLoadTrace(GameLoadTrace trace);
// The loading-screen steps the last load or restart advanced.
int Game_GetLoadAdvance();

// --- Restart ----------------------------------------------------------------------------
// Rebuilds the current level's objects in place; the world, the packages and
// the sounds stay loaded.
void Game_RestartLevel();
// A completed network mission: saves the configurations and asks the flow
// for the next game; the Game task is deleted.
void Game_MPChangeMap(QTask* game);

// --- Registration -----------------------------------------------------------------------
extern uint16_t Game_Type;
void Game_Register();
void Game_DeleteType();
void Game_ReleaseTaskRef();
