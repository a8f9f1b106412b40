// The Game task: the level-load sequence of its creation, the per-step run,
// the deletion in reverse order, the level's start and end, the in-game
// fonts and the session state other modules read.
#include "game/game.h"

#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "core/app.h"
#include "core/commandline.h"
#include "script/script_symbols.h"
#include "core/file.h"
#include "core/flowclock.h"
#include "core/input.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "core/rundelayed.h"
#include "game/loadingscreen.h"
#include "game/mission.h"
#include "game/computer.h"
#include "game/computerobjectives.h"
#include "game/gamestate.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "menus/gamescreen.h"
#include "net/netlog.h"
#include "game/statusmessage.h"
#include "weapons/explosive.h"
#include "game/carryover.h"
#include "game/cutscene.h"
#include "game/savegame.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "humans/humanplayer.h"
#include "menus/config.h"
#include "menus/gfxoptions.h"
#include "menus/language.h"
#include "menus/missionscore.h"
#include "environment/lightmap.h"
#include "render/camerafilter.h"
#include "render/d3dmesh.h"
#include "render/display.h"
#include "render/font.h"
#include "render/lensflare.h"
#include "render/mtp.h"
#include "script/debugconsoletask.h"
#include "script/objectfile_load.h"
#include "sound/microphone.h"
#include "sound/sound.h"
#include "sound/sounddef.h"
#include "sound/soundinst.h"
#include "sound/soundres.h"
#include "weapons/weaponnet.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"
#include "world/viewportqtask.h"

uint16_t Game_Type = QTASK_TYPE_UNDEFINED;
PoolNode* Game_TaskRef;

static GameTask* game_current;
static int32_t game_musicEnabled;
static RandomState game_noGameRandom{RANDOM_SEED_S0, RANDOM_SEED_S1, RANDOM_SEED_S2};
static uint32_t game_noGameLevel;  // the level serial the generator above was started for
static GameLoadTrace game_loadTrace;
static int32_t game_loadAdvance;
static char game_fontArchive[RESOURCE_NAME_MAX];
static char game_languageFolder[RESOURCE_NAME_MAX];

// The level's random seeds (both states of the game start from them).
constexpr uint32_t GAME_LEVEL_SEED_S0 = 0xd1ea0316u;
constexpr uint32_t GAME_LEVEL_SEED_S1 = 0xc672f756u;
constexpr uint32_t GAME_LEVEL_SEED_S2 = 0x5dbf1acdu;
// The priority with which the game's camera offers its view.
constexpr float GAME_CAMERA_PRIORITY = 300.0f;

// ---------------------------------------------------------------------------
// Session state

QTask* Game_GetCurrent() { return game_current != nullptr ? &game_current->task : nullptr; }
GameTask* Game_GetCurrentGame() { return game_current; }
// The mission state is the game's; without a game (level logic run on its
// own, in tools and tests) the module keeps it.
static int32_t game_looseMissionState;
int Game_GetMissionState() { return game_current != nullptr ? game_current->missionState : game_looseMissionState; }
void Game_SetMissionState(int state) {
    game_looseMissionState = state;
    if (game_current != nullptr) {
        game_current->missionState = state;
    }
}

QTask* Game_GetPlayerTask(int slot) {
    if (game_current == nullptr || slot < 0 || slot >= GAME_PLAYER_SLOTS) {
        return nullptr;
    }
    return QTaskRef_GetTask(game_current->players[slot]);
}

int Game_IsPaused() { return game_current != nullptr ? game_current->paused : 0; }

// Game_SetPaused: a network game never pauses, whoever asks.
void Game_SetPaused(int flag) {
    if (game_current == nullptr || Game_GetMode() == GAME_GAMEMODE_MULTIPLAYER) {
        return;
    }
    game_current->paused = static_cast<uint8_t>(flag != 0);
}

int Game_IsMusicEnabled() { return game_musicEnabled; }
void Game_SetMusicEnabled(int flag) { game_musicEnabled = (flag != 0 && !App_IsDedicated()) ? 1 : 0; }

/*
Game_GetLevelRandom: the game's generator, started afresh by each level it
begins. Without a game (the tools, a level loaded on its own) a generator of
its own stands in, started afresh for each new level as well, so that loading
the same objects twice draws the same numbers (the spawn points' headings,
say) and a saved level reads back to what was saved.
*/
RandomState* Game_GetLevelRandom() {
    if (game_current != nullptr) {
        return &game_current->random;
    }
    if (Level_GetCurrent() != nullptr && Level_GetSerial() != game_noGameLevel) {
        game_noGameLevel = Level_GetSerial();
        game_noGameRandom = RandomState{RANDOM_SEED_S0, RANDOM_SEED_S1, RANDOM_SEED_S2};
    }
    return &game_noGameRandom;
}

// The current world: the game's level world while a level is loaded (the
// tools and tests set one of their own without a game).
static CubeWorld* game_currentWorld;
CubeWorld* Game_GetCurrentWorld() { return game_currentWorld; }
void Game_SetCurrentWorld(CubeWorld* world) { game_currentWorld = world; }

int Game_GetMissionNumber() { return Game_GetMissionID(); }

void Game_SetLoadTrace(GameLoadTrace trace) { game_loadTrace = trace; }
int Game_GetLoadAdvance() { return game_loadAdvance; }

// ---------------------------------------------------------------------------
// Loading helpers

/*
Game_PollNetworkWhileLoading: a slow load in a network game must keep the
connection alive, so the network manager runs once between steps; a client
with no client record yet has nothing to keep alive.
*/
int Game_PollNetworkWhileLoading(const char*) {
    if (Game_GetMode() != GAME_GAMEMODE_MULTIPLAYER || game_current == nullptr) {
        return 0;
    }
    QTask* manager = Flow_GetNetManager();
    if (manager == nullptr) {
        return 0;
    }
    if (!App_IsDedicated()) {
        bool client = false;
        for (QTask* c = Task_GetFirstChild(manager); c != nullptr && !client; c = Task_GetNextSibling(c)) {
            client = NetworkClient_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(c->type, NetworkClient_Type);
        }
        if (!client) {
            return 0;
        }
    }
    Flow_RunNetManager();
    return 1;
}

// The cut-scenes offer their views to the game's view record, make their
// filters under the game screen's viewport and count 30 ticks a second.
static void Game_SetUpCutScenes(GameTask* g) {
    CutScene_SetViewRecord(&g->view);
    CutScene_SetViewport(GameScreen_GetViewport(g->gameScreen));
    CutScene_SetTickRate(GAME_FREQUENCY);
}

// One labelled step: the network poll, the trace, the label on the loading screen.
static void Game_Label(LoadingScreen* screen, const char* label) {
    Game_PollNetworkWhileLoading(label);
    if (game_loadTrace != nullptr) {
        game_loadTrace(label);
    }
    LoadingScreen_SetMessage(screen, label);
}

static void Game_Advance(LoadingScreen* screen, int steps) {
    game_loadAdvance += steps;
    LoadingScreen_Advance(screen, steps);
}

void* Game_FindOrLoadArchive(const char* name) {
    // Resource_Load finds a loaded name first and is fatal with the
    // subsystem's message when the file cannot be loaded.
    return Resource_Load(name, nullptr);
}

/*
Game_FreeArchive: an archive member or a static resource belongs to
somebody else (its archive, the program image): only what was loaded as a
file of its own is freed here.
*/
void Game_FreeArchive(const char* name) {
    ResourceNode* node = nullptr;
    if (!Resource_Find(name, &node) || node == nullptr) {
        return;
    }
    if (node->kind == RESOURCE_MEMBER || node->kind == RESOURCE_STATIC) {
        return;
    }
    Resource_FreeNode(node);
}

const char* Game_GetLanguageSoundFolder(const char* folder) {
    const char* language = Language_GetName(Config_GetActiveLanguage());
    if (language == nullptr || language[0] == '\0') {
        language = "ENGLISH";
    }
    char probe[RESOURCE_NAME_MAX];
    std::snprintf(probe, sizeof(probe), "%s/%s/sounds.res", folder, language);
    if (File_Exists(probe)) {
        std::snprintf(game_languageFolder, sizeof(game_languageFolder), "%s/%s", folder, language);
    } else {
        std::snprintf(game_languageFolder, sizeof(game_languageFolder), "%s/ENGLISH", folder);
    }
    return game_languageFolder;
}

// The sound resources of a folder and of its language folder.
static void Game_LoadSounds(const char* folder) {
    SoundRes_LoadFolder(folder);
    SoundRes_LoadFolder(Game_GetLanguageSoundFolder(folder));
}

static void Game_FreeSounds(const char* folder) {
    SoundRes_FreeFolder(folder);
    SoundRes_FreeFolder(Game_GetLanguageSoundFolder(folder));
}

// ---------------------------------------------------------------------------
// Fonts

static void Game_LoadFontEntry(const DirEntry* entry, void*);

/*
Game_LoadFonts: the in-game font archive for the screen width (or the one
named), then every font listed under LOCAL:common/fonts.
*/
void Game_LoadFonts(const char* path) {
    if (path == nullptr) {
        const DisplayMode* mode = Display_GetMode();
        int width = mode != nullptr ? mode->width : 0;
        if (width <= 800) {
            path = "LOCAL:common/fonts/fonts_lo.res";
        } else if (width < 1280) {
            path = "LOCAL:common/fonts/fonts_med.res";
        } else {
            path = "LOCAL:common/fonts/fonts_hi.res";
        }
    }
    std::snprintf(game_fontArchive, sizeof(game_fontArchive), "%s", path);
    Game_FindOrLoadArchive(game_fontArchive);
    Resource_DirList("LOCAL:common/fonts", [](const DirEntry* entry, void* user) -> int {
        Game_LoadFontEntry(entry, user);
        return 1;
    }, nullptr);
}

static bool Game_IsFontName(const char* name) {
    size_t n = std::strlen(name);
    return n > 4 && strcasecmp(name + n - 4, ".fnt") == 0;
}

// A listed entry's name already holds its device and folder. Loaded through
// the font cache, whose count Game_UnloadFonts releases again.
static void Game_LoadFontEntry(const DirEntry* entry, void*) {
    if (entry != nullptr && !entry->isDirectory && Game_IsFontName(entry->name)) {
        Font_Get(entry->name);
    }
}

void Game_UnloadFonts() {
    Resource_DirList("LOCAL:common/fonts", [](const DirEntry* entry, void*) -> int {
        if (entry != nullptr && !entry->isDirectory && Game_IsFontName(entry->name)) {
            Font_ReleaseByName(entry->name);
        }
        return 1;
    }, nullptr);
    if (game_fontArchive[0] != '\0') {
        Game_FreeArchive(game_fontArchive);
        game_fontArchive[0] = '\0';
    }
}

const char* Game_GetFontArchive() { return game_fontArchive; }

// ---------------------------------------------------------------------------
// The level-load sequence

/*
Game_CreateHandler: loads the current mission, step by step in a fixed
order, behind the loading screen. Flow timing is suspended for the whole
load so that the fixed-step scheduler does not try to catch up the
loading time.
*/
static void Game_CreateHandler(QTask* task, void* data) {
    GameTask* g = reinterpret_cast<GameTask*>(task);
    LoadingScreen* screen = static_cast<LoadingScreen*>(data);
    const bool server = App_IsDedicated() != 0;
    game_current = g;
    game_loadAdvance = 0;
    g->skipScore = 0;
    if (Game_TaskRef == nullptr) {
        Game_TaskRef = Task_NewRef(task);
    }

    Game_Label(screen, "Setting 3D Sound provider...");
    if (const PlayerProfile* profile = Config_GetActivePlayerProfile()) {
        Sound_Select3DProvider(profile->soundProvider);
    }

    Game_Label(screen, "Suspending timing...");
    Flow_SetFrequency(GAME_FREQUENCY);
    Flow_SuspendTiming();

    Game_Label(screen, "Finding mission...");
    g->mission = Mission_Find(Game_GetMissionID());
    if (g->mission == nullptr) {
        PC_Fatal("The mission ID %d does not exist.", Game_GetMissionID());
    }
    char path[RESOURCE_NAME_MAX];
    std::snprintf(path, sizeof(path), "LOCAL:%s/", g->mission->missionFolder);
    File_RegisterAlias("MISSION:", path);
    MTP_SetPathPrefix("LOCAL:common/");
    g->missionState = GAME_MISSION_RUNNING;

    Game_Label(screen, "Initiating camera...");
    FirstPerson_ResetView(&g->view);
    Config_ApplyGraphicOptions();

    Game_Label(screen, "Initiating weapon handlers...");
    WeaponHandler_BindGameModeHandlers();

    Game_Label(screen, "Creating new world...");
    g->world = CubeWorld_Create(GAME_WORLD_NODES);

    Game_Label(screen, "Registering game materials...");
    GameMaterial_FillWorldTable(g->world);
    Game_SetCurrentWorld(g->world);

    Game_Label(screen, "Initiating LOD Virtual Model System...");
    VirModel_ResetToStartupCount();

    Game_Label(screen, "Loading common resource archive...");
    g->commonPackage = MTP_Load("common");

    Game_Label(screen, "Loading new resource archive...");
    g->newPackage = MTP_Load("new");
    Game_Advance(screen, 1);

    Game_Label(screen, "Loading location resources...");
    std::snprintf(path, sizeof(path), "LOCAL:%s/", g->mission->locationFolder);
    MTP_SetPathPrefix(path);
    g->locationPackage = MTP_Load(g->mission->locationPackage);
    Game_Advance(screen, 1);

    Game_Label(screen, "Loading level resources...");
    std::snprintf(path, sizeof(path), "LOCAL:%s/", g->mission->levelFolder);
    MTP_SetPathPrefix(path);
    Level_SetMissionModels(MTP_Load(g->mission->levelPackage));
    Game_Advance(screen, 1);
    InitModels();

    char sounds[RESOURCE_NAME_MAX];
    std::snprintf(sounds, sizeof(sounds), "LOCAL:%s/sounds", g->mission->locationFolder);
    if (!server) {
        Game_Label(screen, "Loading common sounds...");
        Game_LoadSounds("LOCAL:common/sounds");
        Game_Label(screen, "Loading location sounds...");
        Game_LoadSounds(sounds);
        Game_Label(screen, "Loading mission sounds...");
        Game_LoadSounds("MISSION:sounds");
    }
    Game_Advance(screen, 1);

    Game_Label(screen, "Loading game sprites...");
    g->spriteArchive = Game_FindOrLoadArchive("LOCAL:common/sprites/sprites.res");
    Precache_LoadSprites();
    Game_Advance(screen, 1);

    if (!server) {
        Game_Label(screen, "Loading game texture resources...");
        g->textureArchive = Game_FindOrLoadArchive("LOCAL:common/textures/textures.res");
        Game_Label(screen, "Loading effect textures...");
        D3DMesh_LoadEffectTextures();
        Game_Label(screen, "Loading lensflare textures...");
        Lensflare_LoadTextures("LOCAL:common/textures/lens0");
        Game_Label(screen, "Loading game textures...");
        Precache_LoadTextures();
        Game_Advance(screen, 1);
    }

    Game_Label(screen, "Loading fonts...");
    Game_LoadFonts(nullptr);

    Game_Label(screen, "Loading computer menu resource...");
    Computer_LoadResources();
    Game_Advance(screen, 1);
    Game_Advance(screen, 1);

    Game_Label(screen, "Starting game screen task...");
    g->gameScreen = GameScreen_New(Flow_GetScreen(), g->world, &g->view);

    Game_Label(screen, "Starting level task...");
    g->level = Level_Create(task);
    HumanPlayer_CheckModels();
    Game_Advance(screen, 1);

    if (!server) {
        // The sound system has no started flag of its own to clear: its
        // definitions start when their tasks are made below.
        Game_Label(screen, "Starting sound system...");
        Game_Label(screen, "Generic game sounddefs...");
        SoundSys_Create(task, "LOCAL:common/sounds/");
        Game_Label(screen, "Location specific sounddefs...");
        SoundSys_Create(task, sounds);
        Game_Label(screen, "Level specific sounddefs...");
        SoundSys_Create(task, "MISSION:sounds/");
    }

    Game_Label(screen, "Lightmaps...");
    Lightmap_LoadLevel();
    if (Resource_Exists("MISSION:heightmaps/heightmaps.res") || File_Exists("MISSION:heightmaps/heightmaps.res")) {
        Game_FindOrLoadArchive("MISSION:heightmaps/heightmaps.res");
        g->heightmapsLoaded = 1;
    }
    g->extraLevelTask = nullptr;
    // The menus defined the player's port their own way.
    Flow_DefinePlayerPort();

    Game_Label(screen, "Updating LOD settings...");
    Task_BroadcastEventNoArg(&Flow_GetRoot()->header, Param_GetUpdateInternalDataEvent());
    if (Flow_GetRoot()->detachedTree != nullptr) {
        Task_BroadcastEventNoArg(Flow_GetRoot()->detachedTree, Param_GetUpdateInternalDataEvent());
    }
    Game_SetUpCutScenes(g);

    Game_Label(screen, "Loading objects...");
    std::snprintf(path, sizeof(path), "LOCAL:%s", g->mission->missionFolder);
    Level_LoadObjects(path, GAME_FREQUENCY);

    Game_Label(screen, "Loading carry over...");
    Game_LoadMissionCarryOver(Game_GetMissionID());
    if (Human_GetUpdateAfterCarryoverEvent() < QTASK_MAX_EVENTS) {
        Task_BroadcastEventNoArg(task, Human_GetUpdateAfterCarryoverEvent());
    }
    Game_Advance(screen, 1);

    if (!server) {
        Game_Label(screen, "Setting up music...");
        SoundHandle_Open(GAME_MUSIC_SAMPLE, &g->music, SOUND_LOOPED | SOUND_MUSIC);
    }

    Game_Label(screen, "Loading debugconsole task...");
    if (DebugConsoleTask_Get() == nullptr) {
        g->debugConsole = DebugConsoleTask_Load(Flow_GetScreen());
    }
    MissionScoreScreen_DeleteKept();

    if (Game_GetSaveSlotToLoad() >= 0) {
        Game_Label(screen, "Loading savegame...");
        Game_LoadFromSlot(Game_GetSaveSlotToLoad());
        Game_SetSaveSlotToLoad(-1);
    }

    Game_Label(screen, "Unloading Font Resource...");
    Game_UnloadFonts();

    if (Game_GetMode() != GAME_GAMEMODE_MULTIPLAYER) {
        QTask* player = LevelQTaskID_GetTask(0);
        if (player != nullptr && Human_IsHuman(player)) {
            MissionScore_Record(player);
        }
    }

    if (game_loadTrace != nullptr) {
        game_loadTrace("Flow_ResumeTiming");
    }
    Flow_ResumeTiming();

    Game_Label(screen, "Game has been created...");
}

QTask* Game_New(LoadingScreen* loadingScreen, QTask* parent) {
    Task_Create(Game_Type, parent, loadingScreen);
    return Game_GetCurrent();
}

// ---------------------------------------------------------------------------
// Run

/*
Game_NextMission: a completed single-player mission is scored (unless the
debug key completed it), and the next mission of the list loads; after the
last one, or for a mission not in the list, the end-of-game pictures.
*/
static void Game_NextMission(GameTask* g) {
    if (!g->skipScore) {
        QTask* player = Game_GetPlayerTask(0);
        if (player != nullptr && Human_IsHuman(player)) {
            MissionScore_Record(player);
        }
    }
    g->skipScore = 0;
    const MissionListItem* item = Mission_FindListItem(Game_GetMissionID());
    int index = item != nullptr ? Mission_GetListIndex(item) : -1;
    if (item != nullptr && index >= 0 && index + 1 < Mission_GetListCount()) {
        int next = Mission_GetListItemID(index + 1);
        Game_SetMissionID(next);
        Config_UnlockMission(next);
        Config_Save(CONFIG_FILE);
        Game_SaveMissionCarryOver(next);
        Flow_SetRequestedEvent(FLOW_EVENT_GAME);
        LoadingScreen* screen = LoadingScreen_New(1, next, 1);
        Task_Delete(&g->task);
        LoadingScreen_Delete(screen);
        return;
    }
    Flow_SetRequestedEvent(FLOW_EVENT_CREDITS);
    Task_Delete(&g->task);
}

/*
Game_RunMusic: the music plays on while it is enabled (also while the game
is paused); otherwise its key is dropped, so the sound ends at the mixer's
next update and starts again from the beginning when music comes back.
*/
static void Game_RunMusic(GameTask* g) {
    if (game_musicEnabled) {
        SoundHandle_Play(&g->music);
    } else {
        g->music.key = 0;
    }
}

// Game_ApplyProfileVolumes: the music line (both channels) and the effects from the active profile.
static void Game_ApplyProfileVolumes() {
    if (Config_GetActivePlayerProfile() != nullptr) {
        const float music = Config_GetActiveMusicVolume();
        Sound_SetMixerVolume(music, music);
        Sound_SetEffectsVolume(Config_GetActiveEffectsVolume());
    }
}

static void Game_RunHandler(QTask* task, void*) {
    GameTask* g = reinterpret_cast<GameTask*>(task);
    const bool multiplayer = Game_GetMode() == GAME_GAMEMODE_MULTIPLAYER;
    // The debug completion key: F12 going down with left Control and left Shift held.
    if (!multiplayer && Keyboard_IsDown(GAME_KEY_F12) && !Keyboard_WasDown(GAME_KEY_F12) &&
        Keyboard_IsDown(GAME_KEY_LCONTROL) && Keyboard_IsDown(GAME_KEY_LSHIFT)) {
        g->missionState = GAME_MISSION_COMPLETE;
        g->skipScore = 1;
    }
    if (g->missionState != GAME_MISSION_COMPLETE) {
        // A failed mission keeps running: the menus react to it.
        if (!g->paused) {
            Task_RunChildren(task);
            // The players of a network game are children of the level outside
            // any Dynamic, whose run would flush their delayed runs; a map
            // without a Dynamic never would. The list is empty after a
            // Dynamic's flush, so nothing runs twice.
            RunDelayed_Flush();
            // The camera has no parent to run it: it places itself by the
            // player once the level has stepped, and offers the step's view.
            if (QTask* camera = QTaskRef_GetTask(g->camera)) {
                Task_SendEventNoArg(camera, QTASK_EVENT_RUN);
            }
        }
        Game_RunMusic(g);
        return;
    }
    if (multiplayer) {
        QTask* manager = Flow_GetNetManager();
        if (manager != nullptr) {
            NetManager_PushInterruptState(manager, 1);
        }
        Game_SavePlayerCarryOver();
        Game_MPChangeMap(task);
        if (manager != nullptr) {
            NetManager_PopInterruptState(manager);
        }
        return;
    }
    Game_NextMission(g);
}

// ---------------------------------------------------------------------------
// Delete

// Takes the level's objects out of the world and deletes them; no object
// keeps its LevelQTaskID.
static void Game_FreeLevelObjects(GameTask* g) {
    QTask* level = Level_GetCurrent();
    if (level != nullptr) {
        DynCubeObjRemoveData removal{g->world};
        Task_SendEventToChildren(level, DynCubeObjRemove_Event, &removal);
        Task_DeleteChildren(level);
    }
    LevelQTaskID_ClearAllDefined();
}

/*
Game_DeleteHandler: frees the level in the reverse order of its load. In
a network game the network manager's own interrupt calls do nothing
meanwhile.
*/
static void Game_DeleteHandler(QTask* task, void*) {
    GameTask* g = reinterpret_cast<GameTask*>(task);
    const bool server = App_IsDedicated() != 0;
    QTask* manager = Game_GetMode() == GAME_GAMEMODE_MULTIPLAYER ? Flow_GetNetManager() : nullptr;
    if (manager != nullptr) {
        NetManager_PushInterruptState(manager, 1);
    }
    Game_PollNetworkWhileLoading("Deleting debug console...");
    if (g->debugConsole != nullptr) {
        DebugConsoleTask_Free();
        g->debugConsole = nullptr;
    }
    Game_PollNetworkWhileLoading("Stopping sounds...");
    Sound_StopAll();
    Game_PollNetworkWhileLoading("Deleting level objects...");
    Game_FreeLevelObjects(g);
    if (g->extraLevelTask != nullptr) {
        Task_Delete(g->extraLevelTask);
        g->extraLevelTask = nullptr;
    }
    if (g->heightmapsLoaded) {
        Game_FreeArchive("MISSION:heightmaps/heightmaps.res");
        g->heightmapsLoaded = 0;
    }
    Game_PollNetworkWhileLoading("Freeing lightmaps...");
    Lightmap_FreeLevel();
    Game_PollNetworkWhileLoading("Deleting game screen...");
    // The cut-scenes' view record and filter viewport go with the game.
    CutScene_SetViewRecord(nullptr);
    CutScene_SetViewport(nullptr);
    if (g->gameScreen != nullptr) {
        Task_Delete(g->gameScreen);
        g->gameScreen = nullptr;
    }
    Game_PollNetworkWhileLoading("Freeing lensflare textures...");
    if (!server) {
        Lensflare_FreeTextures();
    }
    Game_PollNetworkWhileLoading("Freeing sprites...");
    Precache_FreeSprites();
    if (g->spriteArchive != nullptr) {
        Game_FreeArchive("LOCAL:common/sprites/sprites.res");
        g->spriteArchive = nullptr;
    }
    Game_PollNetworkWhileLoading("Freeing effect textures...");
    if (!server) {
        D3DMesh_FreeEffectTextures();
    }
    Game_PollNetworkWhileLoading("Freeing textures...");
    Precache_FreeTextures();
    Game_PollNetworkWhileLoading("Freeing texture archive...");
    if (g->textureArchive != nullptr) {
        Game_FreeArchive("LOCAL:common/textures/textures.res");
        g->textureArchive = nullptr;
    }
    Game_PollNetworkWhileLoading("Freeing computer resources...");
    Computer_FreeResources();
    DeinitModels();
    Game_PollNetworkWhileLoading("Freeing level package...");
    if (Level_GetMissionModels() != nullptr) {
        Level_FreeMissionModels();
    }
    Game_PollNetworkWhileLoading("Freeing sounds...");
    if (!server && g->mission != nullptr) {
        char sounds[RESOURCE_NAME_MAX];
        std::snprintf(sounds, sizeof(sounds), "LOCAL:%s/sounds", g->mission->locationFolder);
        Game_FreeSounds("MISSION:sounds");
        Game_FreeSounds(sounds);
        Game_FreeSounds("LOCAL:common/sounds");
    }
    Game_PollNetworkWhileLoading("Freeing packages...");
    for (MTPFile** package : {&g->locationPackage, &g->newPackage, &g->commonPackage}) {
        if (*package != nullptr) {
            MTP_Free(*package);
            *package = nullptr;
        }
    }
    Game_PollNetworkWhileLoading("Freeing world...");
    if (g->world != nullptr) {
        if (Game_GetCurrentWorld() == g->world) {
            Game_SetCurrentWorld(nullptr);
        }
        CubeWorld_Free(g->world);
        g->world = nullptr;
    }
    Game_PollNetworkWhileLoading("Removing mission alias...");
    File_RemoveAlias("MISSION:");
    if (manager != nullptr) {
        NetManager_PopInterruptState(manager);
    }
    if (Game_TaskRef != nullptr) {
        Task_ReleaseRef(Game_TaskRef);
        Game_TaskRef = nullptr;
    }
    game_current = nullptr;
}

// ---------------------------------------------------------------------------
// Level start and end

static void Game_ClearRef(QTaskRef** ref) {
    if (*ref != nullptr) {
        Task_ReleaseRef(*ref);
        *ref = nullptr;
    }
}

/*
Game_BeginLevel: the level's own start (the LevelFlow's creation): seeds,
the player slot, the game's camera following the player and the listener
on the camera. Also runs when the level restarts without a new Game.
*/
void Game_BeginLevel() {
    GameTask* g = game_current;
    if (g == nullptr) {
        return;
    }
    if (VirModel* none = MTP_GetVirModel("none")) {
        none->levelCount = 0;
    }
    g->random = RandomState{GAME_LEVEL_SEED_S0, GAME_LEVEL_SEED_S1, GAME_LEVEL_SEED_S2};
    g->startRandom = g->random;
    g->paused = 0;
    for (QTaskRef*& slot : g->players) {
        Game_ClearRef(&slot);
    }
    std::memset(g->words, 0, sizeof(g->words));
    QTask* player = LevelQTaskID_GetTask(0);
    if (player != nullptr) {
        g->players[0] = Task_NewRef(player);
    }
    Game_ClearRef(&g->spare);
    g->spare = Task_NewRef(nullptr);
    Game_ClearRef(&g->camera);
    HumanCamera* camera = HumanCamera_Create(&g->view, nullptr);
    QTask* cameraTask = reinterpret_cast<QTask*>(camera);
    g->camera = Task_NewRef(cameraTask);
    Game_SetHumanCamera(cameraTask);
    if (player != nullptr && Human_IsHuman(player)) {
        HumanCamera_SetTarget(camera, reinterpret_cast<Human*>(player));
    }
    Game_ClearRef(&g->microphone);
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    QTask* microphone = SoundSysMicrophone_Create(nullptr, cameraTask, &g->view.position, &identity, nullptr);
    if (microphone != nullptr) {
        g->microphone = Task_NewRef(microphone);
        GameScreen_SetListener(g->gameScreen, microphone);
    }
    Game_ApplyProfileVolumes();
}

// Game_EndLevel: the level's own end: the status messages and the tasks of
// the level start go.
void Game_EndLevel() {
    GameTask* g = game_current;
    if (g == nullptr) {
        return;
    }
    StatusMessage_RemoveAll();
    for (QTaskRef** ref : {&g->spare, &g->camera, &g->microphone}) {
        QTask* held = QTaskRef_GetTask(*ref);
        if (ref == &g->microphone) {
            GameScreen_SetListener(g->gameScreen, nullptr);
        }
        if (ref == &g->camera) {
            Game_SetHumanCamera(nullptr);
        }
        Game_ClearRef(ref);
        if (held != nullptr) {
            Task_Delete(held);
        }
    }
    for (QTaskRef*& slot : g->players) {
        Game_ClearRef(&slot);
    }
}

// ---------------------------------------------------------------------------
// Restart

static void Game_RestartStep(LoadingScreen* screen, const char* label) { Game_Label(screen, label); }

/*
Game_RestartLevel: rebuilds only the level's objects behind a loading
screen of 5 steps; the Game task, the world, the packages and the sounds
stay, so the new LevelFlow starts the level again. A pending save slot in
single player loads that save instead.
*/
void Game_RestartLevel() {
    GameTask* g = game_current;
    if (g == nullptr) {
        return;
    }
    const bool multiplayer = Game_GetMode() == GAME_GAMEMODE_MULTIPLAYER;
    Flow_SuspendTiming();
    game_loadAdvance = 0;
    // The microphone follows the game's camera, which the level's end
    // (the old LevelFlow's deletion) deletes with it.
    if (!multiplayer && Game_GetSaveSlotToLoad() >= 0) {
        Game_LoadFromSlot(Game_GetSaveSlotToLoad());
        Game_SetSaveSlotToLoad(-1);
        Flow_ResumeTiming();
        return;
    }
    if (multiplayer) {
        Game_SavePlayerCarryOver();
    }
    LoadingScreen* screen = LoadingScreen_New(GAME_RESTART_SCREEN_STEPS, Game_GetMissionID(), 1);
    LoadingScreen_SetTextColour(screen, 1.0f, 1.0f, 1.0f);  // white: 128 on the renderer's scale
    Game_RestartStep(screen, "Clearing sounds...");
    Sound_StopAll();
    Game_Advance(screen, 1);
    Game_RestartStep(screen, "Removing status messages...");
    StatusMessage_RemoveAll();
    Game_RestartStep(screen, "Clearing computer log...");
    ComputerLog_Clear();
    Game_Advance(screen, 1);
    Game_RestartStep(screen, "Freeing objects...");
    Game_FreeLevelObjects(g);
    Game_Advance(screen, 1);
    Game_RestartStep(screen, "Updating LOD settings...");
    Task_BroadcastEventNoArg(&Flow_GetRoot()->header, Param_GetUpdateInternalDataEvent());
    if (Flow_GetRoot()->detachedTree != nullptr) {
        Task_BroadcastEventNoArg(Flow_GetRoot()->detachedTree, Param_GetUpdateInternalDataEvent());
    }
    Game_SetUpCutScenes(g);
    Game_RestartStep(screen, "Loading level objects...");
    // The object file of MISSION:, named through the mission folder the alias stands for.
    char folder[RESOURCE_NAME_MAX];
    std::snprintf(folder, sizeof(folder), "LOCAL:%s", g->mission->missionFolder);
    Level_LoadObjects(folder, GAME_FREQUENCY);
    if (!multiplayer) {
        Game_LoadMissionCarryOver(Game_GetMissionID());
    } else {
        Game_LoadPlayerCarryOver(Game_GetMissionID());
    }
    if (Human_GetUpdateAfterCarryoverEvent() < QTASK_MAX_EVENTS) {
        Task_BroadcastEventNoArg(&g->task, Human_GetUpdateAfterCarryoverEvent());
    }
    Game_Advance(screen, 1);
    Game_Advance(screen, 1);
    Game_RestartStep(screen, "Deleting loading picture...");
    LoadingScreen_Delete(screen);
    Flow_ResumeTiming();
}

/*
Game_MPChangeMap: a completed network mission: the configuration is
saved and the flow makes the next game for the map the network manager
chose.
*/
void Game_MPChangeMap(QTask* game) {
    NetManager_Log("GAME_MPCHANGEMAP\n");
    Game_PollNetworkWhileLoading("GAME_MPCHANGEMAP");
    LoadingScreen* screen = LoadingScreen_New(1, Game_GetMissionID(), 1);
    LoadingScreen_SetTextColour(screen, 1.0f, 1.0f, 1.0f);  // white: 128 on the renderer's scale
    Game_Label(screen, "Saving config...");
    Config_Save(CONFIG_FILE);
    Game_Label(screen, "Saving network config...");
    NetworkConfig_Save(NETWORKCONFIG_FILE);
    Flow_SetRequestedEvent(FLOW_EVENT_GAME);
    Game_Label(screen, "Deleting game...");
    Task_Delete(game);
    LoadingScreen_Delete(screen);
}

// ---------------------------------------------------------------------------
// Script interface

// MATH_PI is the stored double 3.1415926535897944, not the nearest double to pi.
static double game_mathPi = 3.1415926535897944;
static double game_worldMeter = 4096.0;

static ScriptValue* Game_Done(ScriptValue* result) {
    Script_SetIntValue(result, 1);
    result->r = 1.0;
    return result;
}

/*
Game_NativeSetGameMode: the menus choose between a game of one's own and a
network game here, so the multiplayer flag that the flow and the network
manager read follows the mode: multiplayer raises the listen-server flag
(the machine serves its own game unless a server was chosen to join), any
other mode leaves the network game and forgets the port of the last join,
which would otherwise keep the next single-player start a network game. A
dedicated server keeps its switch.
*/
static ScriptValue* Game_NativeSetGameMode(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const int32_t mode = Script_GetIntArg(0, ctx);
    Game_SetMode(mode);
    if (mode == GAME_GAMEMODE_MULTIPLAYER) {
        App_SetListenServer(1);
    } else if (!App_IsDedicated()) {
        App_SetListenServer(0);
        App_SetPort(0);
    }
    return Game_Done(result);
}

static ScriptValue* Game_NativeGetGameMode(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, Game_GetMode());
}

static ScriptValue* Game_NativeSetMission(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Game_SetMissionID(Script_GetIntArg(0, ctx));
    return Game_Done(result);
}

static ScriptValue* Game_NativeUpdateVolume(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Game_ApplyProfileVolumes();
    return Game_Done(result);
}

// The humans of the four player slots.
template <typename Fn>
static void Game_ForEachPlayerHuman(Fn fn) {
    for (int slot = 0; slot < GAME_PLAYER_SLOTS; slot++) {
        QTask* task = Game_GetPlayerTask(slot);
        if (task != nullptr && Human_IsHuman(task)) {
            fn(reinterpret_cast<Human*>(task));
        }
    }
}

static ScriptValue* Game_NativeDisablePlayerInput(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Game_ForEachPlayerHuman([](Human* h) {
        std::memset(h->avLastChannel, 0, sizeof(h->avLastChannel));
        std::memset(h->avChannel, 0, sizeof(h->avChannel));
        h->isLockChannel = 1;
    });
    return Game_Done(result);
}

static ScriptValue* Game_NativeEnablePlayerInput(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Game_ForEachPlayerHuman([](Human* h) { h->isLockChannel = 0; });
    return Game_Done(result);
}

// Both channels of the music line take the one volume.
static ScriptValue* Game_NativeSetMusicVolume(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const float volume = static_cast<float>(Script_GetRealArg(0, ctx));
    Sound_SetMixerVolume(volume, volume);
    return Game_Done(result);
}

static ScriptValue* Game_NativeSetSFXVolume(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    Sound_SetEffectsVolume(static_cast<float>(Script_GetRealArg(0, ctx)));
    return Game_Done(result);
}

static ScriptValue* Game_NativeEnableMusic(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Game_SetMusicEnabled(1);
    return Game_Done(result);
}

static ScriptValue* Game_NativeDisableMusic(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Game_SetMusicEnabled(0);
    return Game_Done(result);
}

static ScriptValue* Game_NativeCutsceneDelete(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    Explosive_DeleteAll();
    return Game_Done(result);
}

static void Game_OnLevelSwitch(const char* value) {
    Game_SetMissionID(CommandLine_ParseInt(value));
    App_SetIntro(0);
}

/*
Game_Register: the Level switch, the game mode from the network switches,
the Game task type and the session's script constants and natives.
*/
void Game_Register() {
    CommandLine_ParseStoredSwitch(Game_OnLevelSwitch, "Level");
    Game_SetMode(Game_IsMultiplayer());
    Game_SetStepCount(0);
    if (Game_IsMultiplayer()) {
        // A port or either server switch starts a network game: no intro.
        App_SetIntro(0);
    }
    Game_Type = TaskType_Create(0, sizeof(GameTask), "Game", QTask_GetTypeID());
    TaskType_SetHandler(Game_Type, QTASK_EVENT_CREATE, Game_CreateHandler);
    TaskType_SetHandler(Game_Type, QTASK_EVENT_RUN, Game_RunHandler);
    TaskType_SetHandler(Game_Type, QTASK_EVENT_DELETE, Game_DeleteHandler);
    Script_RegisterIntConstant("GAME_FREQUENCY", GAME_FREQUENCY);
    Script_RegisterSymbol("WORLD_METER", Script_GetRealVariable, reinterpret_cast<uintptr_t>(&game_worldMeter), 8,
                          SCRIPT_SYMBOL_CONSTANT, SCRIPT_TYPE_REAL, 0);
    Script_RegisterSymbol("MATH_PI", Script_GetRealVariable, reinterpret_cast<uintptr_t>(&game_mathPi), 8,
                          SCRIPT_SYMBOL_CONSTANT, SCRIPT_TYPE_REAL, 0);
    Script_RegisterIntConstant("GAME_GAMEMODE_SINGLEPLAYER", GAME_GAMEMODE_SINGLEPLAYER);
    Script_RegisterIntConstant("GAME_GAMEMODE_MULTIPLAYER", GAME_GAMEMODE_MULTIPLAYER);
    Script_RegisterFunction("Game_SetGameMode", Game_NativeSetGameMode, 1);
    Script_RegisterIntFunction("Game_GetGameMode", Game_NativeGetGameMode, 0);
    Script_RegisterFunction("Game_SetMission", Game_NativeSetMission, 1);
    Script_RegisterFunction("Game_UpdateVolume", Game_NativeUpdateVolume, 0);
    Script_RegisterFunction("Game_DisablePlayerInput", Game_NativeDisablePlayerInput, 0);
    Script_RegisterFunction("Game_EnablePlayerInput", Game_NativeEnablePlayerInput, 0);
    Script_RegisterFunction("Game_SetMusicVolume", Game_NativeSetMusicVolume, 1);
    Script_RegisterFunction("Game_SetSFXVolume", Game_NativeSetSFXVolume, 1);
    Script_RegisterFunction("Game_EnableMusic", Game_NativeEnableMusic, 0);
    Script_RegisterFunction("Game_DisableMusic", Game_NativeDisableMusic, 0);
    Script_RegisterFunction("Game_CutsceneDelete", Game_NativeCutsceneDelete, 1);
    SaveGame_RegisterNatives();
    // The camera filters' start-up defaults: the HandiCam's battery symbol
    // and time code, the band filter's camera caption.
    HandiCamFilter_SetSymbol("LOCAL:common/sprites/battery.spr", 4, 2);
    HandiCamFilter_SetTimeCodeFont("LOCAL:common/fonts/font3.fnt", 117, 20);
    CameraFilter_SetCaption("LOCAL:common/fonts/font3.fnt", 0.9f, 0.2f, -50.0f, 0.0f);
}

void Game_DeleteType() {
    for (const char* name : {"GAME_FREQUENCY", "WORLD_METER", "MATH_PI", "GAME_GAMEMODE_SINGLEPLAYER",
                             "GAME_GAMEMODE_MULTIPLAYER", "Game_SetGameMode", "Game_GetGameMode", "Game_SetMission",
                             "Game_UpdateVolume", "Game_DisablePlayerInput", "Game_EnablePlayerInput",
                             "Game_SetMusicVolume", "Game_SetSFXVolume", "Game_EnableMusic", "Game_DisableMusic",
                             "Game_CutsceneDelete"}) {
        Script_RemoveSymbol(name);
    }
    SaveGame_RemoveNatives();
    TaskType_DeleteAndClear(&Game_Type);
}

// Frees the game task reference kept by the Game module.
void Game_ReleaseTaskRef() {
    Task_ReleaseRef(Game_TaskRef);
    Game_TaskRef = nullptr;
}
