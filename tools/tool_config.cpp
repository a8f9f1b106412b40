// tessavoor-tool config and missions: the options file read and written as
// the program does, and the mission definitions and list.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/hash.h"
#include "game/mission.h"
#include "menus/config.h"
#include "menus/gfxoptions.h"
#include "menus/keybindings.h"
#include "menus/language.h"
#include "tools/tool.h"

namespace {

// Callback for HashTable_ForEach, run by Tool_PrintProfile. The value is read as a
// MissionScoreRecord and user as a pointer to the profile's index, so the caller must pass the
// address of an int and a table that holds such records. The key is ignored, as the record carries
// its own missionID.
void Tool_PrintScore(HashTable*, void*, void* value, void* user) {
    const auto* s = static_cast<const MissionScoreRecord*>(value);
    int index = *static_cast<int*>(user);
    std::printf("score %d %d %d %d %d %d %d %d\n", index, s->missionID, s->difficulty, s->time, s->timesSpotted,
                s->shotsFired, s->hits, s->health);
}

// Each line starts with a keyword and the profile's index, so the lines of several profiles can be
// told apart.
void Tool_PrintProfile(int index, const PlayerProfile& p) {
    std::printf("profile %d %s\n", index, p.name);
    std::printf("difficulty %d %d\n", index, p.difficulty);
    std::printf("language %d %s\n", index, Language_GetName(p.language));
    std::printf("reached %d %d %d %d\n", index, p.reachedMission[0], p.reachedMission[1], p.reachedMission[2]);
    std::printf("mouse %d %d %.6f\n", index, p.mouseNotInverted, static_cast<double>(p.mouseSensitivity));
    // Stops at KEYBINDING_MAX even when bindingCount is larger.
    for (int i = 0; i < p.bindingCount && i < KEYBINDING_MAX; i++) {
        const InputBinding& b = p.bindings[i];
        // Flags and bits give the action, source and code give the key. A lookup that yields null
        // is printed as "-", which keeps the number of fields and keeps a null pointer away from
        // %s.
        const KeyBindingAction* action = KeyBinding_GetAction(KeyBinding_FindAction(b.flags, b.bits));
        const KeyBindingKey* key = KeyBinding_GetKey(KeyBinding_FindKey(b.source, b.code));
        const char* device = KeyBinding_GetDeviceName(b.source);
        std::printf("binding %d %s %s %s\n", index, action != nullptr ? action->name : "-",
                    device != nullptr ? device : "-", key != nullptr ? key->name : "-");
    }
    std::printf("display %d %d %d %d %s\n", index, p.width, p.height, p.depth, p.deviceName);
    const GfxOptionSet& g = p.gfx;
    // The order of the arguments must follow the format exactly: modelDetail, terrainDetail and
    // gamma are the three %.2f slots, and printf has undefined behaviour on a mismatch.
    std::printf("detail %d %d %d %.2f %d %d %d %d %d %d %d %.2f %d %d %.2f\n", index, p.detailLevel, g.textureDetail,
                static_cast<double>(g.modelDetail), g.stencilShadows, g.textureCompression, g.highQualityForests,
                g.windOnForests, g.lensFlares, g.bulletHitEffects, g.waterQuality, static_cast<double>(g.terrainDetail),
                p.antialiasing, p.filtering, static_cast<double>(p.gamma));
    std::printf("sound %d %d %.2f %d %.2f %d %.2f %d %d\n", index, p.effectsOn, static_cast<double>(p.effectsVolume),
                p.musicOn, static_cast<double>(p.musicVolume), p.speechOn, static_cast<double>(p.speechVolume),
                p.soundProvider, p.speakerSetup);
    // A profile without a score table prints no score lines.
    if (p.scores != nullptr) {
        HashTable_ForEach(p.scores, Tool_PrintScore, &index);
    }
}

}  // namespace

/*
Tool_Config: Config_Load of the file (the player's "config.qsc" unless given), each
profile printed, then with --write Config_Save into OUT. The password is
said to be set or not, never shown.
*/
int Tool_Config(int argc, char** argv) {
    const char* path = CONFIG_FILE;
    const char* out = nullptr;
    bool pathGiven = false;
    for (int i = 0; i < argc; i++) {
        // Taken once, and only with a word after it. A trailing or second "--write" falls through
        // to the usage error, because it starts with '-'. With "--write a.qsc b.qsc", a.qsc is
        // skipped over as OUT and b.qsc becomes the path.
        if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc && out == nullptr) {
            out = argv[++i];
        } else if (argv[i][0] != '-' && !pathGiven) {
            path = argv[i];
            pathGiven = true;
        } else {
            return Tool_UsageError("config");
        }
    }
    Config_Load(path);
    const GameOptions* options = Config_GetOptions();
    std::printf("profiles %d %d\n", options->profileCount, options->activeProfile);
    std::printf("password %s\n", Config_IsContentControlPasswordEnabled() ? "set" : "none");
    for (int i = 0; i < options->profileCount; i++) {
        Tool_PrintProfile(i, options->profiles[i]);
    }
    // Nothing above changes the options, so what is saved is what was loaded and printed.
    if (out != nullptr) {
        Config_Save(out);
        std::printf("written %s\n", out);
    }
    return 0;
}

/*
Tool_Missions: the definitions the start-up made from "LOCAL:missions" (or
from FOLDER), then the mission list in order.
*/
int Tool_Missions(int argc, char** argv) {
    if (argc > 1) {
        return Tool_UsageError("missions");
    }
    // The folder is loaded before either loop asks for its count.
    if (argc == 1) {
        Mission_LoadFolder(argv[0]);
    }
    for (int i = 0; i < Mission_GetCount(); i++) {
        const MissionDef* m = Mission_GetDefinition(i);
        char code[5];
        // Unpacks the code from the high byte down, with shifts of 24, 16, 8 and 0. A zero byte
        // would end the string early, so it becomes '-': 0x41420000 prints as "AB--".
        for (int c = 0; c < 4; c++) {
            char letter = static_cast<char>((m->code >> (8 * (3 - c))) & 0xFF);
            code[c] = letter != '\0' ? letter : '-';
        }
        code[4] = '\0';
        std::printf("mission %d code %s\n", m->missionID, code);
        std::printf("mission %d name %s\n", m->missionID, m->name);
        std::printf("mission %d description %s\n", m->missionID, m->description);
        std::printf("mission %d text8 %s\n", m->missionID, m->text8);
        std::printf("mission %d folder %s\n", m->missionID, m->missionFolder);
        std::printf("mission %d location %s %s\n", m->missionID, m->locationFolder, m->locationPackage);
        std::printf("mission %d level %s %s\n", m->missionID, m->levelFolder, m->levelPackage);
        std::printf("mission %d picture %s\n", m->missionID, m->picture);
    }
    // The list has its own count and order, so i is a position here, not a definition's index.
    for (int i = 0; i < Mission_GetListCount(); i++) {
        std::printf("list %d %d\n", i, Mission_GetListItemID(i));
    }
    return 0;
}
