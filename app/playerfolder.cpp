// The player's folder: its choice, its making and its first files.
#include "app/playerfolder.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/commandline.h"
#include "core/file.h"
#include "core/pc_error.h"
#include "platform/fs.h"

namespace {

// The folder under the user's data folder.
constexpr const char* PLAYERFOLDER_NAME = "tessavoor";
// What "PLAYER:" stands for when the folder cannot hold files.
constexpr const char* PLAYERFOLDER_MEMORY = "RAM:player/";

// The files of the game folder that give a new player folder its first
// contents; a group is copied only when the player folder has none of it
// (an options file is its text, its compiled image or both).
struct PlayerFolderDefault {
    const char* files[2];
};
constexpr PlayerFolderDefault playerfolder_defaults[] = {
    {{"config.qsc", "config.qvm"}},
    {{"networkconfig.cfg", nullptr}},
};

std::string playerfolder_chosen;  // as given ("" for the game folder)
bool playerfolder_nowhere;        // the player's own folder was asked for, and nothing names it

void PlayerFolder_OnHomeSwitch(const char* value) { playerfolder_chosen = value != nullptr ? value : ""; }

/*
PlayerFolder_Copy: one file of the game folder into the player's folder,
written whole or not at all.
*/
void PlayerFolder_Copy(const char* name) {
    std::string from = std::string("LOCAL:") + name;
    std::string to = std::string(FILE_PLAYER_ALIAS) + name;
    size_t size = 0;
    void* data = File_Load(from.c_str(), &size);
    if (data == nullptr) {
        return;
    }
    FileHandle* file = File_OpenReplacement(to.c_str());
    bool written = file != nullptr && (size == 0 || File_Write(file, data, size) != 0);
    if (!File_CloseReplacement(file, to.c_str(), written ? 1 : 0)) {
        PC_Warning("Could not copy %s into the player folder.", name);
    }
    File_Free(data);
}

void PlayerFolder_CopyDefaults() {
    for (const PlayerFolderDefault& group : playerfolder_defaults) {
        bool present = false;
        for (const char* name : group.files) {
            present = present || (name != nullptr && File_Exists((std::string(FILE_PLAYER_ALIAS) + name).c_str()));
        }
        if (present) {
            continue;
        }
        for (const char* name : group.files) {
            if (name != nullptr && File_Exists((std::string("LOCAL:") + name).c_str())) {
                PlayerFolder_Copy(name);
            }
        }
    }
}

// The files of the run go to memory; the warning says where they would have gone and why not.
void PlayerFolder_UseMemory(const std::string& folder, const std::string& reason) {
    File_SetPlayerPath(PLAYERFOLDER_MEMORY);
    PC_Warning("The player folder %s cannot be used (%s): options, profiles, saves and logs of this run are not "
               "kept.",
               folder.c_str(), reason.c_str());
}

}  // namespace

/*
PlayerFolder_Choose: the `Home:` switch holds for both kinds; a relative
folder is taken from the current folder.
*/
void PlayerFolder_Choose(PlayerFolderKind kind) {
    playerfolder_chosen.clear();
    playerfolder_nowhere = false;
    CommandLine_ParseStoredSwitch(PlayerFolder_OnHomeSwitch, "Home:");
    if (!playerfolder_chosen.empty() || kind == PLAYERFOLDER_GAME) {
        return;
    }
    const char* home = std::getenv("TESSAVOOR_HOME");
    if (home != nullptr && home[0] != '\0') {
        playerfolder_chosen = home;
        return;
    }
    std::string data;
    if (Plat_GetUserDataFolder(&data)) {
        playerfolder_chosen = data + "/" + PLAYERFOLDER_NAME;
    } else {
        playerfolder_nowhere = true;  // the start-up row says so
    }
}

void PlayerFolder_Start() {
    File_SetPlayerPath(nullptr);
    if (playerfolder_nowhere) {
        PlayerFolder_UseMemory("~/.local/share/tessavoor", "neither HOME nor XDG_DATA_HOME is set");
        return;
    }
    if (playerfolder_chosen.empty()) {
        return;
    }
    std::string folder = playerfolder_chosen;
    if (folder[0] != '/') {
        std::string current;
        if (!Plat_GetCurrentFolder(&current)) {
            PlayerFolder_UseMemory(folder, "the current folder cannot be read");
            return;
        }
        folder = current + "/" + folder;
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    folder += '/';
    // Checked before anything is made: a folder the file layer cannot name is not made either.
    if (!File_SetPlayerPath(("LOCAL:" + folder).c_str())) {
        PlayerFolder_UseMemory(folder, "its path is too long or holds a ';'");
        return;
    }
    std::string reason;
    if (!Plat_MakeWritableFolder(folder.c_str(), &reason)) {
        PlayerFolder_UseMemory(folder, reason);
        return;
    }
    PlayerFolder_CopyDefaults();
}

void PlayerFolder_Stop() {
    File_SetPlayerPath(nullptr);
    File_SetPlayerLogs(1);
    playerfolder_chosen.clear();
    playerfolder_nowhere = false;
}
