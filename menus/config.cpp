// Game options and player profiles: the options record, its defaults, the
// config.qsc loaders and writer, profiles, mission progress, mission scores
// and the content-control password.
#include "menus/config.h"
#include "game/savegame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "core/app.h"
#include "core/file.h"
#include "core/hash.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "core/unwind.h"
#include "game/mission.h"
#include "menus/gfxoptions.h"
#include "menus/language.h"
#include "menus/optionsfill.h"
#include "menus/optionsnatives.h"
#include "menus/sha256.h"
#include "render/direct3d.h"
#include "script/debugconsole.h"
#include "script/qvm.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "sound/sound.h"

namespace {

GameOptions config_options;
// Set by GOComplete while Config_Load runs the file.
int32_t config_complete = 0;
// Set while the loaders ignore what follows a refused GOPlayer (a 17th profile).
int32_t config_skipProfile = 0;
int32_t config_loading = 0;  // the options file runs
char config_scoreKey[64];

constexpr const char* CONFIG_DIFFICULTY_NAMES[CONFIG_DIFFICULTIES] = {"GD_1", "GD_2", "GD_3"};
constexpr const char* CONFIG_DIGEST_PREFIX = "sha256$";

const char* Config_Bool(int value) { return value != 0 ? "TRUE" : "FALSE"; }

// The profile the loaders write into: the one begun last, NULL before any
// (or while the loaders skip a refused profile).
PlayerProfile* Config_LastProfile() {
    if (config_skipProfile || config_options.profileCount <= 0 || config_options.profileCount > CONFIG_MAX_PROFILES) {
        return nullptr;
    }
    return &config_options.profiles[config_options.profileCount - 1];
}

const char* Config_ScoreKey(int missionID) {
    std::snprintf(config_scoreKey, sizeof(config_scoreKey), "Mission:%d", missionID);
    return config_scoreKey;
}

void Config_FreeScore(HashTable*, void*, void* value, void*) { Mem_Free(value); }

void Config_DestroyScoreTable(PlayerProfile* profile) {
    if (profile->scores != nullptr) {
        HashTable_ForEach(profile->scores, Config_FreeScore, nullptr);
        HashTable_Destroy(profile->scores);
        profile->scores = nullptr;
    }
}

// A score record in a profile's table, made when missing.
MissionScoreRecord* Config_ScoreSlot(PlayerProfile* profile, int missionID) {
    if (profile->scores == nullptr) {
        profile->scores = HashTable_CreateString(1, CONFIG_SCORE_BUCKETS, 1);
    }
    const char* key = Config_ScoreKey(missionID);
    auto* record = static_cast<MissionScoreRecord*>(HashTable_Lookup(profile->scores, key));
    if (record == nullptr) {
        record = static_cast<MissionScoreRecord*>(Mem_Alloc(8, sizeof(MissionScoreRecord)));
        std::memset(record, 0, sizeof(*record));
        record->missionID = missionID;
        HashTable_Insert(profile->scores, key, record);
    }
    return record;
}

// A name fit for the file: its quotes, backslashes and control characters
// would end or bend the string they are written in.
void Config_SafeText(const char* text, char* out, size_t size) {
    size_t i = 0;
    for (; text[i] != '\0' && i + 1 < size; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out[i] = (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) ? '_' : static_cast<char>(c);
    }
    out[i] = '\0';
}

// --- Content-control password ----------------------------------------------------------------

bool Config_IsHex(const char* text, size_t count) {
    for (size_t i = 0; i < count; i++) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// "sha256$" + 32 salt digits + "$" + 64 digest digits.
bool Config_IsDigestForm(const char* text) {
    return std::strlen(text) == CONFIG_DIGEST_TEXT - 1 && std::strncmp(text, CONFIG_DIGEST_PREFIX, 7) == 0 &&
           Config_IsHex(text + 7, 32) && text[39] == '$' && Config_IsHex(text + 40, 64);
}

// The digest form of a clear text (at most 31 characters of it) under a salt of 32 hexadecimal digits.
void Config_MakeDigest(const char* salt, const char* text, char* out) {
    char clear[CONFIG_PASSWORD_TEXT];
    std::snprintf(clear, sizeof(clear), "%s", text);
    char message[32 + CONFIG_PASSWORD_TEXT];
    std::snprintf(message, sizeof(message), "%.32s%s", salt, clear);
    uint8_t digest[SHA256_DIGEST_SIZE];
    Sha256_Digest(message, std::strlen(message), digest);
    char hex[SHA256_DIGEST_SIZE * 2 + 1];
    Sha256_ToHex(digest, SHA256_DIGEST_SIZE, hex);
    std::snprintf(out, CONFIG_DIGEST_TEXT, "%s%.32s$%s", CONFIG_DIGEST_PREFIX, salt, hex);
}

void Config_NewSalt(char* out) {
    std::random_device source;
    uint8_t bytes[16];
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(source());
    }
    Sha256_ToHex(bytes, sizeof(bytes), out);
}

// --- Loaders of config.qsc ---------------------------------------------------------------------

int Config_Args(ScriptCallContext* ctx) { return Script_GetArgCount(ctx); }

ScriptValue* Config_Done(ScriptValue* r) { return Script_SetEmptyValue(r); }

ScriptValue* Config_GOVersion(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (Config_Args(ctx) == 1 && Script_GetIntArg(0, ctx) < 5) {
        Script_SetBreakEnabled(1);
    }
    return Config_Done(r);
}

ScriptValue* Config_GOStart(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (Config_Args(ctx) >= 1) {
        Config_DestroyScoreTables();
        config_options.profileCount = 0;
        config_options.activeProfile = Script_GetIntArg(0, ctx);
        config_skipProfile = 0;
    }
    return Config_Done(r);
}

ScriptValue* Config_GOContentControlPW(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (Config_Args(ctx) >= 1) {
        char text[CONFIG_DIGEST_TEXT + 8];
        Script_GetStringArg(0, ctx, text, sizeof(text));
        Config_SetStoredPassword(text);
    }
    return Config_Done(r);
}

ScriptValue* Config_GOPlayer(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (Config_Args(ctx) < 1) {
        return Config_Done(r);
    }
    if (config_options.profileCount >= CONFIG_MAX_PROFILES) {
        config_skipProfile = 1;  // a 17th profile: it and its lines are left out
        return Config_Done(r);
    }
    config_skipProfile = 0;
    PlayerProfile& profile = config_options.profiles[config_options.profileCount++];
    profile.bindingCount = 0;
    std::fill(std::begin(profile.reachedMission), std::end(profile.reachedMission), 0);
    Config_DestroyScoreTable(&profile);
    profile.scores = HashTable_CreateString(1, CONFIG_SCORE_BUCKETS, 1);
    Script_GetStringArg(0, ctx, profile.name, CONFIG_NAME_SIZE);
    profile.name[CONFIG_NAME_SIZE - 1] = '\0';
    return Config_Done(r);
}

ScriptValue* Config_GOActiveMission(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    PlayerProfile* profile = Config_LastProfile();
    if (profile != nullptr && Config_Args(ctx) >= 2) {
        int32_t d = Script_GetIntArg(0, ctx);
        if (d >= 0 && d < CONFIG_DIFFICULTIES) {
            profile->reachedMission[d] = Script_GetIntArg(1, ctx);
        }
    }
    return Config_Done(r);
}

// Loaders of one integer, real or switch field of the last profile: the
// field's offset in the context word.
ScriptValue* Config_GOInt(ScriptValue* r, uintptr_t field, ScriptCallContext* ctx) {
    if (PlayerProfile* profile = Config_LastProfile(); profile != nullptr && Config_Args(ctx) >= 1) {
        int32_t value = Script_GetIntArg(0, ctx);
        std::memcpy(reinterpret_cast<char*>(profile) + field, &value, sizeof(value));
    }
    return Config_Done(r);
}
ScriptValue* Config_GOReal(ScriptValue* r, uintptr_t field, ScriptCallContext* ctx) {
    if (PlayerProfile* profile = Config_LastProfile(); profile != nullptr && Config_Args(ctx) >= 1) {
        float value = static_cast<float>(Script_GetRealArg(0, ctx));
        std::memcpy(reinterpret_cast<char*>(profile) + field, &value, sizeof(value));
    }
    return Config_Done(r);
}
ScriptValue* Config_GOBool(ScriptValue* r, uintptr_t field, ScriptCallContext* ctx) {
    if (PlayerProfile* profile = Config_LastProfile(); profile != nullptr && Config_Args(ctx) >= 1) {
        reinterpret_cast<uint8_t*>(profile)[field] = Script_GetIntArg(0, ctx) != 0 ? 1 : 0;
    }
    return Config_Done(r);
}

ScriptValue* Config_GOInRemap(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* profile = Config_LastProfile(); profile != nullptr && Config_Args(ctx) >= 3) {
        KeyBinding_Add(profile->bindings, &profile->bindingCount, Script_GetIntArg(0, ctx), Script_GetIntArg(1, ctx),
                       Script_GetIntArg(2, ctx));
    }
    return Config_Done(r);
}

ScriptValue* Config_GOGfxDisp(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* profile = Config_LastProfile(); profile != nullptr && Config_Args(ctx) >= 3) {
        profile->width = Script_GetIntArg(0, ctx);
        profile->height = Script_GetIntArg(1, ctx);
        profile->depth = Script_GetIntArg(2, ctx);
        if (App_IsDedicated()) {
            profile->width = 640;
            profile->height = 480;
        }
    }
    return Config_Done(r);
}

ScriptValue* Config_GOGfxDevice(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* profile = Config_LastProfile(); profile != nullptr && Config_Args(ctx) >= 1) {
        Script_GetStringArg(0, ctx, profile->deviceName, CONFIG_DEVICE_TEXT);
        profile->deviceName[CONFIG_DEVICE_TEXT - 1] = '\0';
    }
    return Config_Done(r);
}

ScriptValue* Config_GOCrossHairColour(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* profile = Config_LastProfile(); profile != nullptr && Config_Args(ctx) >= 3) {
        for (int i = 0; i < 3; i++) {
            profile->crosshairColour[i] = static_cast<float>(Script_GetRealArg(i, ctx));
        }
    }
    return Config_Done(r);
}

ScriptValue* Config_GOGameLang(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* profile = Config_LastProfile(); profile != nullptr && Config_Args(ctx) >= 1) {
        int32_t language = Script_GetIntArg(0, ctx);
        if (language >= 0 && language < LANGUAGE_COUNT) {
            profile->language = language;
        }
    }
    return Config_Done(r);
}

ScriptValue* Config_GOGameDiff(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* profile = Config_LastProfile(); profile != nullptr && Config_Args(ctx) >= 1) {
        int32_t difficulty = Script_GetIntArg(0, ctx);
        if (difficulty >= 0 && difficulty < CONFIG_DIFFICULTIES) {
            profile->difficulty = difficulty;
        }
    }
    return Config_Done(r);
}

// GOSoundSpeech, GOSoundMusic, GOSoundFX: switch and volume; the context is the channel 0..2.
ScriptValue* Config_GOSound(ScriptValue* r, uintptr_t channel, ScriptCallContext* ctx) {
    if (PlayerProfile* profile = Config_LastProfile(); profile != nullptr && Config_Args(ctx) >= 2) {
        uint8_t on = Script_GetIntArg(0, ctx) != 0 ? 1 : 0;
        float volume = static_cast<float>(Script_GetRealArg(1, ctx));
        if (channel == 0) {
            profile->speechOn = on;
            profile->speechVolume = volume;
        } else if (channel == 1) {
            profile->musicOn = on;
            profile->musicVolume = volume;
        } else {
            profile->effectsOn = on;
            profile->effectsVolume = volume;
        }
    }
    return Config_Done(r);
}

ScriptValue* Config_GOSpeakerSetup(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (PlayerProfile* profile = Config_LastProfile(); profile != nullptr && Config_Args(ctx) >= 1) {
        profile->speakerSetup = Script_GetIntArg(0, ctx);
        Sound_SetSpeakerType(profile->speakerSetup);
    }
    return Config_Done(r);
}

ScriptValue* Config_GOPlayerMissionStats(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    PlayerProfile* profile = Config_LastProfile();
    if (profile == nullptr || Config_Args(ctx) != 25) {
        return Config_Done(r);
    }
    MissionScoreRecord* record = Config_ScoreSlot(profile, Script_GetIntArg(0, ctx));
    record->difficulty = Script_GetIntArg(1, ctx);
    record->counterB = Script_GetIntArg(2, ctx);
    record->health = Script_GetIntArg(3, ctx);
    record->hits = Script_GetIntArg(4, ctx);
    record->counterA = Script_GetIntArg(5, ctx);
    record->shotsFired = Script_GetIntArg(6, ctx);
    record->timesSpotted = Script_GetIntArg(7, ctx);
    record->time = Script_GetIntArg(8, ctx);
    record->counterC = Script_GetIntArg(9, ctx);
    for (int i = 0; i < MISSIONSCORE_RANKS * MISSIONSCORE_CATEGORIES; i++) {
        record->targets[i / MISSIONSCORE_CATEGORIES][i % MISSIONSCORE_CATEGORIES] =
            static_cast<float>(Script_GetRealArg(10 + i, ctx));
    }
    return Config_Done(r);
}

ScriptValue* Config_GOComplete(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    config_complete = 1;
    return Config_Done(r);
}

ScriptValue* Config_DefineGameOptions(ScriptValue* r, uintptr_t, ScriptCallContext*) { return Config_Done(r); }

struct ConfigLoader {
    const char* name;
    ScriptNative fn;
    uintptr_t context;
};
const ConfigLoader CONFIG_LOADERS[] = {
    {"GOVersion", Config_GOVersion, 0},
    {"GOStart", Config_GOStart, 0},
    {"GOContentControlPW", Config_GOContentControlPW, 0},
    {"GOPlayer", Config_GOPlayer, 0},
    {"GOActiveMission", Config_GOActiveMission, 0},
    {"GOInMouInv", Config_GOInt, offsetof(PlayerProfile, mouseNotInverted)},
    {"GOInMouSens", Config_GOReal, offsetof(PlayerProfile, mouseSensitivity)},
    {"GOInRemap", Config_GOInRemap, 0},
    {"GOGfxDisp", Config_GOGfxDisp, 0},
    {"GOGfxDevice", Config_GOGfxDevice, 0},
    {"GOGfxGamma", Config_GOReal, offsetof(PlayerProfile, gamma)},
    {"GOGfxCrossHairAlpha", Config_GOReal, offsetof(PlayerProfile, crosshairAlpha)},
    {"GoGfxCrossHairThickness", Config_GOReal, offsetof(PlayerProfile, crosshairThickness)},
    {"GoGfxCrossHairColour", Config_GOCrossHairColour, 0},
    {"GOGfxForceSoftwareVP", Config_GOBool, offsetof(PlayerProfile, forceSoftwareVP)},
    {"GOGameLang", Config_GOGameLang, 0},
    {"GOGameDiff", Config_GOGameDiff, 0},
    {"GOIsBlood", Config_GOBool, offsetof(PlayerProfile, blood)},
    {"GOGameIsHideInventory", Config_GOBool, offsetof(PlayerProfile, hideInventory)},
    {"GOSoundSpeech", Config_GOSound, 0},
    {"GOSoundMusic", Config_GOSound, 1},
    {"GOSoundFX", Config_GOSound, 2},
    {"GO3DSoundProvider", Config_GOInt, offsetof(PlayerProfile, soundProvider)},
    {"GOSpeakerSetup", Config_GOSpeakerSetup, 0},
    {"GOPlayerMissionStats", Config_GOPlayerMissionStats, 0},
    {"DefineGameOptions", Config_DefineGameOptions, 0},
};

// The loaders act only while the options file runs: any other script (a
// level's, a line typed into the console) calling one would otherwise start
// the profiles afresh or add to them, and the next save of the options would
// keep that.
ScriptValue* Config_Loader(ScriptValue* r, uintptr_t index, ScriptCallContext* ctx) {
    if (!config_loading || index >= std::size(CONFIG_LOADERS)) {
        return Config_Done(r);
    }
    return CONFIG_LOADERS[index].fn(r, CONFIG_LOADERS[index].context, ctx);
}

/*
Config_FileFilter: what config.qsc may call while it runs: the loaders, the
graphics functions, BreakScript and constants. The file is user-editable
text run as a script; without this it could call any native of the program
(delete profiles, start missions) merely by being read.
*/
int Config_FileFilter(const ScriptSymbol* symbol) {
    if (symbol->kind == SCRIPT_SYMBOL_CONSTANT) {
        return 1;
    }
    const char* name = symbol->name;
    return std::strncmp(name, "GO", 2) == 0 || std::strncmp(name, "Go", 2) == 0 ||
           std::strncmp(name, "GfxOptions_", 11) == 0 || std::strcmp(name, "BreakScript") == 0 ||
           std::strcmp(name, "DefineGameOptions") == 0;
}

// --- Writing ---------------------------------------------------------------------------

struct ConfigScoreWriter {
    FileHandle* file;
};

void Config_WriteScore(HashTable*, void*, void* value, void* user) {
    FileHandle* file = static_cast<ConfigScoreWriter*>(user)->file;
    const auto* s = static_cast<const MissionScoreRecord*>(value);
    File_Printf(file, "%s(%d, %d, %d, %d, %d, %d, %d, %d, %d, %d", "GOPlayerMissionStats", s->missionID, s->difficulty,
                s->counterB, s->health, s->hits, s->counterA, s->shotsFired, s->timesSpotted, s->time, s->counterC);
    for (int i = 0; i < MISSIONSCORE_RANKS * MISSIONSCORE_CATEGORIES; i++) {
        File_Printf(file, ", %.02f",
                    static_cast<double>(s->targets[i / MISSIONSCORE_CATEGORIES][i % MISSIONSCORE_CATEGORIES]));
    }
    File_Printf(file, ");\r\n");
}

void Config_WriteProfile(FileHandle* file, const PlayerProfile& p) {
    char text[CONFIG_DEVICE_TEXT];
    Config_SafeText(p.name, text, sizeof(text));
    File_Printf(file, "%s(\"%s\");\r\n", "GOPlayer", text);
    for (int d = 0; d < CONFIG_DIFFICULTIES; d++) {
        File_Printf(file, "%s(%d, %d);\r\n", "GOActiveMission", d, p.reachedMission[d]);
    }
    File_Printf(file, "%s(%d);\r\n", "GOInMouInv", p.mouseNotInverted);
    File_Printf(file, "%s(%f);\r\n", "GOInMouSens", static_cast<double>(p.mouseSensitivity));
    for (int i = 0; i < p.bindingCount && i < KEYBINDING_MAX; i++) {
        const InputBinding& b = p.bindings[i];
        if (b.flags == 0 && b.bits == 0) {
            continue;
        }
        const KeyBindingAction* action = KeyBinding_GetAction(KeyBinding_FindAction(b.flags, b.bits));
        const char* device = KeyBinding_GetDeviceName(b.source);
        const KeyBindingKey* key = KeyBinding_GetKey(KeyBinding_FindKey(b.source, b.code));
        if (action == nullptr || device == nullptr || key == nullptr) {
            continue;
        }
        File_Printf(file, "%s(", "GOInRemap");
        File_Printf(file, "%s,", action->name);
        File_Printf(file, "%s,", device);
        File_Printf(file, "%s);\r\n", key->name);
    }
    File_Printf(file, "%s(%d, %d, %d);\r\n", "GOGfxDisp", p.width, p.height, p.depth);
    Config_SafeText(p.deviceName, text, sizeof(text));
    File_Printf(file, "%s(\"%s\");\r\n", "GOGfxDevice", text);
    File_Printf(file, "%s(%f);\r\n", "GOGfxGamma", static_cast<double>(p.gamma));
    File_Printf(file, "%s(%f);\r\n", "GOGfxCrossHairAlpha", static_cast<double>(p.crosshairAlpha));
    File_Printf(file, "%s(%f);\r\n", "GoGfxCrossHairThickness", static_cast<double>(p.crosshairThickness));
    File_Printf(file, "%s(%f, %f, %f);\r\n", "GoGfxCrossHairColour", static_cast<double>(p.crosshairColour[0]),
                static_cast<double>(p.crosshairColour[1]), static_cast<double>(p.crosshairColour[2]));
    File_Printf(file, "%s(%s);\r\n", "GOGfxForceSoftwareVP", Config_Bool(p.forceSoftwareVP));
    GfxOptions_WriteProfileLines(file, &p);
    const char* language = Language_GetName(p.language);
    File_Printf(file, "%s(%s);\r\n", "GOGameLang", language[0] != '\0' ? language : "ENGLISH");
    File_Printf(file, "%s(%s);\r\n", "GOGameDiff", CONFIG_DIFFICULTY_NAMES[std::clamp(p.difficulty, 0, 2)]);
    File_Printf(file, "%s(%s);\r\n", "GOIsBlood", Config_Bool(p.blood));
    File_Printf(file, "%s(%s);\r\n", "GOGameIsHideInventory", Config_Bool(p.hideInventory));
    File_Printf(file, "%s(%d, %f);\r\n", "GOSoundSpeech", p.speechOn, static_cast<double>(p.speechVolume));
    File_Printf(file, "%s(%d, %f);\r\n", "GOSoundMusic", p.musicOn, static_cast<double>(p.musicVolume));
    File_Printf(file, "%s(%d, %f);\r\n", "GOSoundFX", p.effectsOn, static_cast<double>(p.effectsVolume));
    File_Printf(file, "%s(%d);\r\n", "GO3DSoundProvider", p.soundProvider);
    File_Printf(file, "%s(%d);\r\n", "GOSpeakerSetup", p.speakerSetup);
    if (p.scores != nullptr) {
        ConfigScoreWriter writer{file};
        HashTable_ForEach(p.scores, Config_WriteScore, &writer);
    }
}

}  // namespace

// --- Start-up ------------------------------------------------------------------------------

GameOptions* Config_GetOptions() { return &config_options; }

PlayerProfile* Config_GetActivePlayerProfile() {
    if (config_options.profileCount <= 0 || config_options.activeProfile < 0 ||
        config_options.activeProfile >= config_options.profileCount ||
        config_options.activeProfile >= CONFIG_MAX_PROFILES) {
        return nullptr;
    }
    return &config_options.profiles[config_options.activeProfile];
}

/*
Config_Register: the loaders, the options script functions and constants,
the render devices; an empty password and 16 reset slots. The record is
cleared first without freeing: a start-up after a shutdown that skipped
Config_Unregister finds pointers into memory already given back.
*/
void Config_Register() {
    std::memset(&config_options, 0, sizeof(config_options));
    config_complete = 0;
    config_skipProfile = 0;
    config_loading = 0;
    for (size_t i = 0; i < std::size(CONFIG_LOADERS); i++) {
        Script_RegisterSymbol(CONFIG_LOADERS[i].name, Config_Loader, i, -1, SCRIPT_SYMBOL_FUNCTION, SCRIPT_TYPE_INT, 0);
    }
    KeyBinding_RegisterConstants();
    for (int i = 0; i < LANGUAGE_COUNT; i++) {
        Script_RegisterIntConstant(Language_GetName(i), i);
    }
    for (int i = 0; i < CONFIG_DIFFICULTIES; i++) {
        Script_RegisterIntConstant(CONFIG_DIFFICULTY_NAMES[i], i);
    }
    OptionsNatives_Register();
    OptionsFill_Register();
    GfxOptions_ClearDevices();  // enumerated when first needed
    config_options.password[0] = '\0';
    for (int i = 0; i < CONFIG_MAX_PROFILES; i++) {
        Config_ResetProfileSlot(i);
    }
}

void Config_Unregister() {
    Config_DestroyScoreTables();
    Language_Shutdown();
}

void Config_ResetProfileSlot(int index) {
    if (index < 0 || index >= CONFIG_MAX_PROFILES) {
        return;
    }
    PlayerProfile& p = config_options.profiles[index];
    std::memset(&p, 0, sizeof(p));
    p.crosshairThickness = 1.0f;
    p.crosshairColour[0] = 1.0f;
    p.crosshairColour[1] = 0.25f;
    p.crosshairColour[2] = 0.0f;
    p.soundProvider = Sound_GetCurrentProvider();
    p.speakerSetup = 0;
    p.filtering = 0;
    p.antialiasing = 0;
    p.detailLevel = 0;
    p.gfx = *GfxOptions_GetDefaultSet();
}

void Config_CreateScoreTable(int index) {
    if (index < 0 || index >= CONFIG_MAX_PROFILES) {
        return;
    }
    Config_DestroyScoreTable(&config_options.profiles[index]);
    config_options.profiles[index].scores = HashTable_CreateString(1, CONFIG_SCORE_BUCKETS, 1);
}

void Config_DestroyScoreTables() {
    for (PlayerProfile& profile : config_options.profiles) {
        Config_DestroyScoreTable(&profile);
    }
}

/*
Config_SetDefaults: one profile, "Arlen Velko" on Medium, in the language of
the system's country, with the default graphics, sound and bindings.
*/
void Config_SetDefaults() {
    PlayerProfile& p = config_options.profiles[0];
    std::snprintf(p.name, sizeof(p.name), "%s", "Arlen Velko");
    std::fill(std::begin(p.reachedMission), std::end(p.reachedMission), 0);
    config_options.profileCount = 1;
    config_options.activeProfile = 0;
    p.difficulty = 1;
    p.language = Language_FromCountry(App_GetLocaleCountry());
    p.blood = 1;
    Config_ResetGraphicOptions(&p);
    p.effectsOn = p.musicOn = p.speechOn = 1;
    p.effectsVolume = 1.0f;
    p.musicVolume = 0.8f;
    p.speechVolume = 1.0f;
    p.reverseStereo = 0;
    p.speakerSetup = 0;
    p.soundProvider = Sound_GetCurrentProvider();
    p.bindingCount = KeyBinding_SetDefaults(p.bindings);
    p.mouseNotInverted = 1;
    p.mouseSensitivity = 0.4f;
    Config_CreateScoreTable(0);
}

/*
Config_RegisterText: the options file is the user's text whatever its first
bytes are. The script loader reads a file it finds no resource for as the
resource layer does, as an archive when it begins with an archive's header
("RESOURCE", a KZFF container of form IRES), which would make a settings
file that starts so a bad archive and a fatal error. So the file is
registered whole under its name first, and the loader takes it from there
(and Script_Free releases it). A missing file is left to the loader (the
compiled image beside it, or no file at all).
*/
static void Config_RegisterText(const char* path) {
    if (Resource_Find(path, nullptr) || !File_Exists(path)) {
        return;
    }
    size_t size = 0;
    void* data = File_Load(path, &size);
    if (data == nullptr) {
        return;
    }
    FileTime time = {0, 0};
    File_GetTime(path, &time);
    if (Resource_AddNode(path, nullptr, data, size, RESOURCE_WHOLE_FILE, &time) == nullptr) {
        File_Free(data);  // a name the resources cannot hold: the loader reports it as ever
    }
}

/*
Config_ImageLoads: whether a file's bytes would make a program: an image
("QIMG") must pass the checks the image loader makes, since that loader
stops the program on an image it refuses; text is left to the interpreter.
For the compiled image read in the text's place, anything but a sound
image is refused here (the resource layer would take a file beginning
"RESOURCE" for an archive and stop the program on it). WHY gets the reason.
*/
static bool Config_ImageLoads(const char* file, bool mustBeImage, char* why, size_t whySize) {
    size_t size = 0;
    void* data = File_Load(file, &size);
    if (data == nullptr) {
        std::snprintf(why, whySize, "it cannot be read");
        return false;
    }
    bool loads = true;
    if (QVM_IsImage(data, size)) {
        loads = QVM_ValidateImage(data, size, why, whySize) != 0;
    } else if (mustBeImage) {
        std::snprintf(why, whySize, "it is no compiled script image");
        loads = false;
    }
    File_Free(data);
    return loads;
}

/*
Config_SetAside: a file that does not load is renamed to "NAME.damaged"
(or "NAME.damaged.N" when that exists), so that the next save does not
overwrite what went wrong and the next start finds no file. OUT gets the
new name, or the old one when the rename failed.
*/
static void Config_SetAside(const char* file, char* out, size_t size) {
    std::snprintf(out, size, "%s", file);
    char name[SCRIPT_PATH_SIZE * 2 + 32];
    for (int n = 0; n < 100; n++) {
        if (n == 0) {
            std::snprintf(name, sizeof(name), "%s.damaged", file);
        } else {
            std::snprintf(name, sizeof(name), "%s.damaged.%d", file, n);
        }
        if (File_Exists(name)) {
            continue;
        }
        if (File_Rename(file, name)) {
            std::snprintf(out, size, "%s", name);
        }
        return;
    }
}

// A damaged options file: kept aside, a warning naming it, and the defaults.
static void Config_RefuseFile(const char* file, const char* why) {
    char kept[SCRIPT_PATH_SIZE * 2 + 32];
    Config_SetAside(file, kept, sizeof(kept));
    PC_Warning("Config_Load(): the options file %s does not load (%s); it was kept as %s and the defaults are used",
               file, why, kept);
}

/*
Config_Load: the defaults, then the file run as a script with the loaders
(read as text whatever it begins with, see Config_RegisterText);
a missing, older or cut file (GOComplete never reached) leaves the
defaults. The active index is held to the profiles the file made.
*/
void Config_Load(const char* path) {
    Config_DestroyScoreTables();
    Config_SetDefaults();
    config_complete = 0;
    config_skipProfile = 0;
    Script_RegisterFunction("GOComplete", Config_GOComplete, 0);
    // The file the loader would read (the text, else its compiled image) is
    // checked first: one that does not load is set aside, not fatal.
    char image[SCRIPT_PATH_SIZE * 2];
    const char* file = nullptr;
    if (!Resource_Find(path, nullptr)) {
        if (File_Exists(path)) {
            file = path;
        } else if (Script_DerivedName(path, ".qvm", image, sizeof(image)) && !Resource_Find(image, nullptr) &&
                   File_Exists(image)) {
            file = image;
        }
    }
    char why[160] = "";
    ScriptProgram* program = nullptr;
    if (file != nullptr && !Config_ImageLoads(file, file == image, why, sizeof(why))) {
        Config_RefuseFile(file, why);
        file = nullptr;
    } else {
        Config_RegisterText(path);
        program = Script_LoadSource(path);
    }
    int ran = 1;
    if (program != nullptr) {
        ScriptSymbolFilter previous = Script_GetSymbolFilter();
        Script_SetSymbolFilter(Config_FileFilter);
        {
            // A fatal error inside the file puts the filter back and frees the program.
            Unwind_Guard release([&] {
                config_loading = 0;
                Script_SetSymbolFilter(previous);
                Script_Free(program);
            });
            config_loading = 1;
            ran = Script_Run(program);
            config_loading = 0;
        }
        Script_SetSymbolFilter(previous);
        Script_Free(program);
    }
    // Text that fails before its end is as damaged as a bad image (an older
    // file that stops itself early is not: it ran without an error).
    if (!ran && !config_complete && file != nullptr) {
        Config_RefuseFile(file, "its script fails");
    }
    Script_SetBreakEnabled(0);
    if (!config_complete || config_options.profileCount <= 0) {
        Config_DestroyScoreTables();
        Config_SetDefaults();
    }
    config_options.activeProfile = std::clamp(config_options.activeProfile, 0, config_options.profileCount - 1);
    config_skipProfile = 0;
    Script_RemoveSymbol("GOComplete");
    Config_ValidateDisplaySettings();
    Config_ApplyActiveProfile();
}

/*
Config_WriteFile: the text of the options through a part file that replaces
the file only when whole; 1 when the file now holds it.
*/
int Config_WriteFile(const char* path) {
    FileHandle* file = File_OpenReplacement(path);
    if (file == nullptr) {
        return 0;
    }
    File_Printf(file, "GOVersion(%d);\r\n", 5);
    File_Printf(file, "BreakScript();\r\n");
    File_Printf(file, "%s(%d);\r\n", "GOStart", config_options.activeProfile);
    File_Printf(file, "%s(\"%s\");\r\n", "GOContentControlPW", config_options.password);
    for (int i = 0; i < config_options.profileCount && i < CONFIG_MAX_PROFILES; i++) {
        Config_WriteProfile(file, config_options.profiles[i]);
    }
    File_Printf(file, "%s();\r\n", "GOComplete");
    return File_CloseReplacement(file, path, 1);
}

/*
Config_Save: the text, then its image beside it; with compiled scripts only,
the source goes once the image compiled.
*/
void Config_Save(const char* path) {
    if (!Config_WriteFile(path)) {
        DebugConsole_Printf("Config_Save(): couldn't write %s\n", path);
        return;
    }
    char image[SCRIPT_PATH_SIZE * 2];
    if (!Script_DerivedName(path, ".qvm", image, sizeof(image))) {
        return;
    }
    Script_SetErrorFlag(0);
    Script_Precompile(path);
    bool compiled = Script_GetErrorFlag() == 0 && File_Exists(image);
    Script_SetErrorFlag(0);
    if (App_GetCompiledScriptsOnly() && compiled) {
        File_Delete(path);
    }
}

void Config_ApplyActiveProfile() {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    if (profile == nullptr) {
        return;
    }
    Language_SetAlias(profile->language);
    Sound_SetMixerVolume(profile->musicVolume, profile->musicVolume);
    Sound_SetEffectsVolume(profile->effectsVolume);
    GfxOptions_SetSoftwareVertexProcessing(profile->forceSoftwareVP);
}

// --- Profiles --------------------------------------------------------------------------------

int Config_GetProfileCount() { return config_options.profileCount; }
int Config_GetActiveProfile() { return config_options.activeProfile; }

int Config_SetActiveProfile(int index) {
    if (index < 0 || index >= config_options.profileCount) {
        return 0;
    }
    config_options.activeProfile = index;
    return 1;
}

/*
Config_CreateNewPlayerProfile: a new profile takes the active one's
settings; refused for a 17th profile, an empty name or a name that matches
another's, ignoring case and trailing blanks and tabs.
*/
int Config_CreateNewPlayerProfile(const char* name, int difficulty) {
    if (name == nullptr || config_options.profileCount >= CONFIG_MAX_PROFILES) {
        return 0;
    }
    char trimmed[CONFIG_NAME_SIZE];
    std::snprintf(trimmed, sizeof(trimmed), "%s", name);
    size_t length = std::strlen(trimmed);
    while (length > 0 && (trimmed[length - 1] == ' ' || trimmed[length - 1] == '\t')) {
        trimmed[--length] = '\0';
    }
    if (length == 0) {
        return 0;
    }
    for (int i = 0; i < config_options.profileCount; i++) {
        char other[CONFIG_NAME_SIZE];
        std::snprintf(other, sizeof(other), "%s", config_options.profiles[i].name);
        size_t n = std::strlen(other);
        while (n > 0 && (other[n - 1] == ' ' || other[n - 1] == '\t')) {
            other[--n] = '\0';
        }
        if (strcasecmp(other, trimmed) == 0) {
            return 0;
        }
    }
    difficulty = std::clamp(difficulty, 0, CONFIG_DIFFICULTIES - 1);
    if (config_options.profileCount == 0) {
        Config_SetDefaults();
        PlayerProfile& p = config_options.profiles[0];
        std::snprintf(p.name, sizeof(p.name), "%s", name);
        p.difficulty = difficulty;
        return 1;
    }
    int index = config_options.profileCount;
    PlayerProfile& p = config_options.profiles[index];
    p = config_options.profiles[std::clamp(config_options.activeProfile, 0, index - 1)];
    p.difficulty = difficulty;
    std::snprintf(p.name, sizeof(p.name), "%s", name);
    std::fill(std::begin(p.reachedMission), std::end(p.reachedMission), 0);
    p.scores = nullptr;  // the copy's table belongs to the active profile
    Config_CreateScoreTable(index);
    config_options.activeProfile = index;
    config_options.profileCount++;
    return 1;
}

int Config_DeletePlayerProfile(int index) {
    if (index < 0 || index >= config_options.profileCount) {
        return 0;
    }
    Config_DestroyScoreTable(&config_options.profiles[index]);
    if (config_options.activeProfile >= index && config_options.activeProfile > 0) {
        config_options.activeProfile--;
    }
    for (int i = index; i + 1 < config_options.profileCount; i++) {
        config_options.profiles[i] = config_options.profiles[i + 1];
    }
    config_options.profiles[config_options.profileCount - 1].scores = nullptr;  // moved down
    Config_ResetProfileSlot(config_options.profileCount - 1);
    config_options.profileCount--;
    // The save and carry-over files are named by profile index: they move with the profiles.
    SaveGame_ProfileDeleted(index);
    return 1;
}

void Config_UnlockMission(int missionID) {
    const MissionListItem* item = Mission_FindListItem(missionID);
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    if (item == nullptr || profile == nullptr) {
        return;
    }
    int position = Mission_GetListIndex(item);
    int difficulty = std::clamp(profile->difficulty, 0, CONFIG_DIFFICULTIES - 1);
    if (profile->reachedMission[difficulty] < position) {
        for (int d = 0; d <= difficulty; d++) {
            profile->reachedMission[d] = std::max(profile->reachedMission[d], position);
        }
    }
}

int Config_PlayerGetActiveMission(int profileIndex) {
    if (profileIndex < 0 || profileIndex >= config_options.profileCount) {
        return -1;
    }
    const PlayerProfile& p = config_options.profiles[profileIndex];
    int reached = p.reachedMission[std::clamp(p.difficulty, 0, CONFIG_DIFFICULTIES - 1)];
    const MissionListItem* item = Mission_GetListItem(reached);
    return item != nullptr ? item->missionID : -1;
}

// --- Accessors ------------------------------------------------------------------------------

const InputBinding* Config_GetActiveProfileBindings(int* count) {
    const PlayerProfile* p = Config_GetActivePlayerProfile();
    *count = p != nullptr ? std::clamp(p->bindingCount, 0, KEYBINDING_MAX) : 0;
    return p != nullptr ? p->bindings : nullptr;
}
int Config_GetActiveDifficulty() {
    const PlayerProfile* p = Config_GetActivePlayerProfile();
    return p != nullptr ? p->difficulty : 1;
}
int Config_GetActiveLanguage() {
    const PlayerProfile* p = Config_GetActivePlayerProfile();
    return p != nullptr ? p->language : LANGUAGE_ENGLISH;
}
int Config_GetActiveHideInventory() {
    const PlayerProfile* p = Config_GetActivePlayerProfile();
    return p != nullptr ? p->hideInventory : 0;
}
float Config_GetActiveEffectsVolume() {
    const PlayerProfile* p = Config_GetActivePlayerProfile();
    return p != nullptr ? p->effectsVolume : 1.0f;
}
float Config_GetActiveMusicVolume() {
    const PlayerProfile* p = Config_GetActivePlayerProfile();
    return p != nullptr ? p->musicVolume : 0.8f;
}
float Config_GetActiveSpeechVolume() {
    const PlayerProfile* p = Config_GetActivePlayerProfile();
    return p != nullptr ? p->speechVolume : 1.0f;
}
int Config_GetActiveReachedMission() {
    const PlayerProfile* p = Config_GetActivePlayerProfile();
    return p != nullptr ? p->reachedMission[std::clamp(p->difficulty, 0, CONFIG_DIFFICULTIES - 1)] : 0;
}

// --- Mission scores ---------------------------------------------------------------------------

MissionScoreRecord* Config_FindMissionScore(int missionID) {
    PlayerProfile* p = Config_GetActivePlayerProfile();
    if (p == nullptr || p->scores == nullptr) {
        return nullptr;
    }
    return static_cast<MissionScoreRecord*>(HashTable_Lookup(p->scores, Config_ScoreKey(missionID)));
}

void Config_StoreMissionScore(const MissionScoreRecord* record, const float* targets) {
    PlayerProfile* p = Config_GetActivePlayerProfile();
    if (p == nullptr || record == nullptr) {
        return;
    }
    MissionScoreRecord* stored = Config_ScoreSlot(p, record->missionID);
    float kept[MISSIONSCORE_RANKS][MISSIONSCORE_CATEGORIES] = {};
    if (targets != nullptr) {
        std::memcpy(kept, targets, sizeof(kept));
    }
    *stored = *record;
    std::memcpy(stored->targets, kept, sizeof(kept));
}

// --- Content-control password ------------------------------------------------------------------

void Config_SetStoredPassword(const char* text) {
    if (text == nullptr || text[0] == '\0') {
        config_options.password[0] = '\0';
    } else if (Config_IsDigestForm(text)) {
        std::snprintf(config_options.password, sizeof(config_options.password), "%s", text);
    } else {
        Config_SetContentControlPassword(text);
    }
}

void Config_SetContentControlPassword(const char* text) {
    if (text == nullptr || text[0] == '\0') {
        config_options.password[0] = '\0';
        return;
    }
    char salt[33];
    Config_NewSalt(salt);
    Config_MakeDigest(salt, text, config_options.password);
}

int Config_VerifyContentControlPassword(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    if (config_options.password[0] == '\0') {
        return text[0] == '\0' ? 1 : 0;
    }
    if (!Config_IsDigestForm(config_options.password)) {
        return 0;
    }
    char candidate[CONFIG_DIGEST_TEXT];
    Config_MakeDigest(config_options.password + 7, text, candidate);
    unsigned difference = 0;
    for (int i = 0; i < CONFIG_DIGEST_TEXT - 1; i++) {
        difference |= static_cast<unsigned>(candidate[i] ^ config_options.password[i]);
    }
    return difference == 0 ? 1 : 0;
}

int Config_IsContentControlPasswordEnabled() { return config_options.password[0] != '\0' ? 1 : 0; }
