// Save games and save slots: the header call, the writer and reader of save
// files, the slot files of the current mission, their load sequence, the
// newest slot, the slot texts and the slot natives of the menus.
#include "game/savegame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/flow.h"
#include "core/file.h"
#include "core/filedevice.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "core/serialize.h"
#include "core/unwind.h"
#include "game/game.h"
#include "game/computerobjectives.h"
#include "game/gamestate.h"
#include "game/statusmessage.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanplayernet.h"
#include "menus/config.h"
#include "menus/language.h"
#include "menus/scrolllistbox.h"
#include "objects/levelobjects.h"
#include "render/mtp.h"
#include "script/qvm.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "script/serialize_load.h"
#include "sound/sounddefbase.h"
#include "weapons/bullethole.h"
#include "weapons/gunshoteffect.h"
#include "weapons/pickup.h"
#include "weapons/bomb.h"

namespace {

char savegame_lastStatus[64];
int32_t savegame_pendingSlot = -1;
char savegame_pendingFile[SAVEGAME_NAME_MAX * 2];
ScriptSymbolFilter savegame_savedFilter;

// The status message of a save or load; kept for the tools and tests.
void SaveGame_Status(const char* text) {
    std::snprintf(savegame_lastStatus, sizeof(savegame_lastStatus), "%s", text);
    StatusMessage_New(Game_GetCurrent(), text, nullptr, nullptr, 1);
}

// A name built from a file name and a suffix; 0 when it does not fit.
int SaveGame_Derived(char* out, size_t size, const char* fileName, const char* suffix) {
    int n = std::snprintf(out, size, "%s%s", fileName, suffix);
    return n > 0 && static_cast<size_t>(n) < size ? 1 : 0;
}

// While a header is checked only the header call and the stop point are
// visible: a file without its stop point can restore nothing then.
int SaveGame_HeaderSymbolAllowed(const ScriptSymbol* symbol) {
    return std::strcmp(symbol->name, "SaveGameInfo") == 0 || std::strcmp(symbol->name, "BreakScript") == 0;
}

/*
SaveGame_IsLoadableImage: a save file must be a whole QVM image that the
loader accepts; anything else (text, a cut or damaged image, an archive, a
missing file) is no save. The bytes are read plainly, not as a resource, so
that no file is taken for an archive (whose damage would be fatal) and the
image loader's fatal error is never reached.
*/
int SaveGame_IsLoadableImage(const char* fileName) {
    if (fileName == nullptr || !File_Exists(fileName)) {
        return 0;
    }
    size_t size = 0;
    void* data = File_Load(fileName, &size);
    if (data == nullptr) {
        return 0;
    }
    char why[128];
    int loadable = QVM_IsImage(data, size) && QVM_ValidateImage(data, size, why, sizeof(why)) ? 1 : 0;
    File_Free(data);
    return loadable;
}

// Deletes every task of the type (or a derived one) in the tree, depth first.
void SaveGame_DeleteTypeInTree(QTask* task, uint16_t type, bool withoutIdOnly) {
    if (task == nullptr || type >= QTASK_MAX_TYPES) {
        return;
    }
    QTask* child = Task_GetFirstChild(task);
    while (child != nullptr) {
        QTask* next = Task_GetNextSibling(child);
        SaveGame_DeleteTypeInTree(child, type, withoutIdOnly);
        if (TaskType_IsA(child->type, type) && (!withoutIdOnly || LevelQTaskID_Find(child) < 0)) {
            Task_Delete(child);
        }
        child = next;
    }
}

/*
SaveGame_ClearForLoad: what a save restores, or what does not survive a
load, goes before the save runs: missiles, sound definitions of the level,
bullet holes, placed mines, dropped pickups, the shown status messages and
the unlisted status-message tasks, the computer log and the gunshot effect.
*/
void SaveGame_ClearForLoad() {
    Missile_DeleteAll();
    QTask* level = Level_GetCurrent();
    SaveGame_DeleteTypeInTree(level, SoundDefBase_Type, false);
    BulletHole_DeleteAll();
    Mine_DeleteAll();
    Pickup_DeleteDropped();
    StatusMessage_RemoveAll();
    SaveGame_DeleteTypeInTree(level, StatusMessage_Type, true);
    ComputerLog_Clear();
    Task_DeleteRef(&GunShotEffect_TaskRef);
}

// Slots are named with the active profile's difficulty.
int SaveGame_Difficulty() { return Config_GetActiveDifficulty(); }

bool SaveGame_SlotIsValid(int mission, int slot, SaveGameInfoRecord* record) {
    char name[SAVEGAME_NAME_MAX];
    SaveGame_ActiveSlotName(name, sizeof(name), mission, slot);
    SaveGameInfoRecord local;
    return SaveGameInfo_Read(record != nullptr ? record : &local, name, 1, nullptr) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The header call

/*
SaveGameInfo (version, mission, time): with three arguments or more they go
into the record the symbol's context points at, valid when the version is
above 62; with fewer the record stays all zero. Without a record (a call
outside a save file's run) nothing is stored.
*/
ScriptValue* SaveGameInfo_Native(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    Script_SetIntValue(result, 0);
    SaveGameInfoRecord* record = reinterpret_cast<SaveGameInfoRecord*>(value);
    if (record == nullptr || Script_GetArgCount(ctx) < 3) {
        return result;
    }
    record->version = Script_GetIntArg(0, ctx);
    record->missionID = Script_GetIntArg(1, ctx);
    record->missionTime = Script_GetIntArg(2, ctx);
    record->valid = record->version > SAVEGAME_OLDEST_INVALID_VERSION ? 1 : 0;
    return result;
}

// ---------------------------------------------------------------------------
// Files

void SaveGame_SlotName(char* out, size_t size, int profile, int difficulty, int mission, int slot) {
    std::snprintf(out, size, "PLAYER:savegames/%d-%d-%d-%d.varnex2save", profile, difficulty, mission, slot);
}

void SaveGame_ActiveSlotName(char* out, size_t size, int mission, int slot) {
    SaveGame_SlotName(out, size, Config_GetActiveProfile(), SaveGame_Difficulty(), mission, slot);
}

/*
SaveGameInfo_Write: the text goes to NAME.src, is compiled into NAME.part
and NAME.part is renamed over NAME; the text is removed afterwards. Any
failure (the folder cannot be written, a write, the compile, the rename)
removes what was made and leaves NAME as it was.
*/
int SaveGameInfo_Write(const SaveGameInfoRecord* record, const char* fileName, QTask* root, const char* tag) {
    if (record == nullptr || !record->valid || fileName == nullptr || root == nullptr) {
        return 0;
    }
    char source[SAVEGAME_NAME_MAX + 8];
    char part[SAVEGAME_NAME_MAX + 8];
    if (!SaveGame_Derived(source, sizeof(source), fileName, ".src") ||
        !SaveGame_Derived(part, sizeof(part), fileName, ".part")) {
        return 0;
    }
    FileHandle* file = File_Open("w", source);
    if (file == nullptr) {
        return 0;
    }
    File_Printf(file, "%s(%d, %d, %d);\r\nBreakScript();\r\n", "SaveGameInfo", record->version, record->missionID,
                record->missionTime);
    int written = Serialize_WriteTree(root, file);
    if (!File_Close(file) || !written) {
        File_Delete(source);
        return 0;
    }
    File_Delete(part);
    Script_CompileToFile(source, part, tag);
    File_Delete(source);
    if (!SaveGame_IsLoadableImage(part) || !File_Rename(part, fileName)) {
        File_Delete(part);
        return 0;
    }
    return 1;
}

/*
SaveGameInfo_Read: the symbol's context points at the record while the
file runs. A file that is no loadable image is not run at all. Checking
runs with only the header names visible and the stop point enabled; a
whole run sees the state-file names, and a run that ended in an error
reads as invalid, so the caller never takes a half-run file as loaded.
*/
int SaveGameInfo_Read(SaveGameInfoRecord* record, const char* fileName, int checkOnly, QTask* target) {
    std::memset(record, 0, sizeof(*record));
    Script_SetSymbolContext("SaveGameInfo", record);
    int ranWhole = 0;
    ScriptProgram* program = nullptr;
    if (SaveGame_IsLoadableImage(fileName)) {
        program = Script_LoadSource(fileName);
    }
    if (program != nullptr) {
        if (checkOnly) {
            savegame_savedFilter = Script_GetSymbolFilter();
            Script_SetSymbolFilter(SaveGame_HeaderSymbolAllowed);
        } else {
            Serialize_BeginRestricted();
        }
        {
            Unwind_Guard lift([&] {
                Script_SetBreakEnabled(0);
                if (checkOnly) {
                    Script_SetSymbolFilter(savegame_savedFilter);
                } else {
                    Serialize_EndRestricted();
                }
                Script_Free(program);
                Script_SetSymbolContext("SaveGameInfo", nullptr);
            });
            Script_SetBreakEnabled(checkOnly ? 1 : 0);
            ranWhole = Script_Run(program);
        }
        Script_SetBreakEnabled(0);
        if (checkOnly) {
            Script_SetSymbolFilter(savegame_savedFilter);
        } else {
            Serialize_EndRestricted();
            if (target != nullptr) {
                Serialize_SendEventRecursive(target, Serialize_GetDeSerializeDoneEvent(), nullptr);
            }
        }
        Script_Free(program);
    } else {
        record->valid = 0;
    }
    Script_SetSymbolContext("SaveGameInfo", nullptr);
    if (!checkOnly && !ranWhole) {
        record->valid = 0;
    }
    return record->valid;
}

// ---------------------------------------------------------------------------
// Slots

/*
Game_SaveToSlot: the player's time goes into the header; the Game task's
tree is written. Flow timing stands still meanwhile.
*/
int Game_SaveToSlot(int slot) {
    Flow_SuspendTiming();
    int saved = 0;
    QTask* player = LevelQTaskID_GetTask(0);
    QTask* game = Game_GetCurrent();
    if (slot >= 0 && slot < SAVEGAME_SLOTS && player != nullptr && Human_IsHuman(player) && game != nullptr) {
        const Human* human = reinterpret_cast<const Human*>(player);
        SaveGameInfoRecord record = {SAVEGAME_VERSION, Game_GetMissionID(), human->nTime, 1};
        char name[SAVEGAME_NAME_MAX];
        SaveGame_ActiveSlotName(name, sizeof(name), Game_GetMissionID(), slot);
        saved = SaveGameInfo_Write(&record, name, game, SAVEGAME_SLOT_TAG);
    }
    SaveGame_Status(saved ? "Saving complete" : "Saving failed");
    Flow_ResumeTiming();
    return saved;
}

/*
Game_LoadFromSlot: the slot is checked (header and image) before anything
is cleared; an invalid slot changes nothing and says nothing. A whole run
that fails leaves the level half restored, so the level is then rebuilt
from its objects (the restart event, taken at the flow's next turn, as the
caller may be one of the level's tasks) and "Loading failed" is said.
*/
int Game_LoadFromSlot(int slot) {
    Flow_SuspendTiming();
    char name[sizeof(savegame_pendingFile)];
    SaveGame_ActiveSlotName(name, sizeof(name), Game_GetMissionID(), slot);
    if (savegame_pendingFile[0] != '\0') {
        std::snprintf(name, sizeof(name), "%s", savegame_pendingFile);
        savegame_pendingFile[0] = '\0';
    }
    SaveGameInfoRecord record;
    QTask* game = Game_GetCurrent();
    if (slot < 0 || slot >= SAVEGAME_SLOTS || game == nullptr || !SaveGameInfo_Read(&record, name, 1, nullptr)) {
        Flow_ResumeTiming();
        return 0;
    }
    SaveGame_ClearForLoad();
    int loaded = SaveGameInfo_Read(&record, name, 0, game);
    if (loaded) {
        SaveGame_Status("Loading complete");
    } else {
        Game_SetSaveSlotToLoad(-1);
        Flow_SetRequestedEvent(FLOW_EVENT_RESTART_GAME);
        SaveGame_Status("Loading failed");
    }
    Flow_ResumeTiming();
    return loaded;
}

/*
Game_FindNewestSaveSlot: the readable slot with the latest file time. A
player coming into a level asks for it (its quick load), and most slots
are usually missing: the folder listings their case-insensitive lookups
need are taken once for the whole scan.
*/
int Game_FindNewestSaveSlot(int profile, int mission) {
    FileDevice_BeginListingReuse();
    Unwind_Guard reuse([] { FileDevice_EndListingReuse(); });
    int best = -1;
    uint64_t bestTime = 0;
    for (int slot = 0; slot < SAVEGAME_SLOTS; slot++) {
        char name[SAVEGAME_NAME_MAX];
        SaveGame_SlotName(name, sizeof(name), profile, SaveGame_Difficulty(), mission, slot);
        SaveGameInfoRecord record;
        if (!SaveGameInfo_Read(&record, name, 1, nullptr)) {
            continue;
        }
        FileTime time = {};
        if (File_GetTime(name, &time) != 0) {
            continue;
        }
        // Strictly newer wins: of equal times the lower slot stays.
        uint64_t value = FileTime_ToU64(time);
        if (best < 0 || value > bestTime) {
            best = slot;
            bestTime = value;
        }
    }
    FileDevice_EndListingReuse();
    return best;
}

/*
Game_FormatSaveSlotDate: the file time (100 ns units since 1601) as local
time in the locale's short date and time forms.
*/
int Game_FormatSaveSlotDate(char* out, size_t size, const char* fileName) {
    if (size > 0) {
        out[0] = '\0';
    }
    SaveGameInfoRecord record;
    FileTime time = {};
    if (!SaveGameInfo_Read(&record, fileName, 1, nullptr) || File_GetTime(fileName, &time) != 0) {
        return 0;
    }
    constexpr uint64_t unixEpoch = 116444736000000000ull;
    uint64_t value = FileTime_ToU64(time);
    std::time_t seconds = value > unixEpoch ? static_cast<std::time_t>((value - unixEpoch) / 10000000ull) : 0;
    std::tm local = {};
    localtime_r(&seconds, &local);
    char date[64];
    char clock[64];
    if (std::strftime(date, sizeof(date), "%x", &local) == 0) {
        date[0] = '\0';
    }
    if (std::strftime(clock, sizeof(clock), "%X", &local) == 0) {
        clock[0] = '\0';
    }
    std::snprintf(out, size, "(%s %s)", date, clock);
    return 1;
}

void Game_FormatMissionTime(int32_t ticks, char* out, size_t size) {
    int32_t seconds = ticks > 0 ? ticks / SAVEGAME_TICKS_PER_SECOND : 0;
    std::snprintf(out, size, "%d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

void Game_FormatSaveSlotTime(const SaveGameInfoRecord* record, char* out, size_t size) {
    char time[32];
    Game_FormatMissionTime(record != nullptr ? record->missionTime : 0, time, sizeof(time));
    const char* label = Language_GetText("menusystem/Mission Time");
    std::snprintf(out, size, "%s: %s", label != nullptr ? label : "", time);
}

const char* SaveGame_GetLastStatus() { return savegame_lastStatus; }
int Game_GetSaveSlotToLoad() { return savegame_pendingSlot; }
void Game_SetSaveSlotToLoad(int slot) { savegame_pendingSlot = slot; }

// A name that does not fit is dropped: a cut name would be another file's.
void Game_SetSaveFileToLoad(const char* path) {
    savegame_pendingFile[0] = '\0';
    if (path != nullptr && std::strlen(path) < sizeof(savegame_pendingFile)) {
        std::snprintf(savegame_pendingFile, sizeof(savegame_pendingFile), "%s", path);
    }
}

// ---------------------------------------------------------------------------
// Profiles

namespace {

struct SaveGameProfileFile {
    std::string folder;  // "PLAYER:savegames/" or "PLAYER:savegames/missions/"
    std::string name;    // the file name alone
    int profile;
    int numbers[3];      // what follows the profile
    bool carryOver;
};

struct SaveGameListing {
    std::vector<SaveGameProfileFile>* files;
    const char* folder;
};

// Save slots "P-D-M-S.varnex2save" and carry-over files "coPPDDMM.qsc" of a listing.
int SaveGame_CollectProfileFile(const DirEntry* entry, void* user) {
    const SaveGameListing* listing = static_cast<const SaveGameListing*>(user);
    if (entry->isDirectory || entry->name == nullptr) {
        return 0;
    }
    const char* slash = std::strrchr(entry->name, '/');
    const char* base = slash != nullptr ? slash + 1 : entry->name;
    SaveGameProfileFile file;
    file.folder = listing->folder;
    file.name = base;
    int p = 0;
    int a = 0;
    int b = 0;
    int c = 0;
    int used = 0;
    constexpr const char* slotSuffix = ".varnex2save";
    if (std::sscanf(base, "%d-%d-%d-%d%n", &p, &a, &b, &c, &used) == 4 && p >= 0 &&
        std::strcmp(base + used, slotSuffix) == 0) {
        file.carryOver = false;
    } else if (std::strlen(base) == 12 && std::strncmp(base, "co", 2) == 0 && std::strcmp(base + 8, ".qsc") == 0 &&
               std::all_of(base + 2, base + 8, [](char ch) { return ch >= '0' && ch <= '9'; })) {
        p = (base[2] - '0') * 10 + (base[3] - '0');
        a = (base[4] - '0') * 10 + (base[5] - '0');
        b = (base[6] - '0') * 10 + (base[7] - '0');
        file.carryOver = true;
    } else {
        return 0;
    }
    file.profile = p;
    file.numbers[0] = a;
    file.numbers[1] = b;
    file.numbers[2] = c;
    listing->files->push_back(file);
    return 0;
}

}  // namespace

/*
SaveGame_ProfileDeleted: file names hold the profile's index, and deleting
a profile moves every later profile one index down; their files follow, in
rising order, after the deleted profile's own files are removed.
*/
void SaveGame_ProfileDeleted(int index) {
    std::vector<SaveGameProfileFile> files;
    SaveGameListing slots = {&files, "PLAYER:savegames/"};
    SaveGameListing missions = {&files, "PLAYER:savegames/missions/"};
    File_DirList("PLAYER:savegames", SaveGame_CollectProfileFile, &slots);
    File_DirList("PLAYER:savegames/missions", SaveGame_CollectProfileFile, &missions);
    std::stable_sort(files.begin(), files.end(),
                     [](const SaveGameProfileFile& x, const SaveGameProfileFile& y) { return x.profile < y.profile; });
    for (const SaveGameProfileFile& file : files) {
        std::string path = file.folder + file.name;
        if (file.profile == index) {
            File_Delete(path.c_str());
            continue;
        }
        if (file.profile < index) {
            continue;
        }
        char target[SAVEGAME_NAME_MAX];
        if (file.carryOver) {
            std::snprintf(target, sizeof(target), "%sco%02d%02d%02d.qsc", file.folder.c_str(), file.profile - 1,
                          file.numbers[0], file.numbers[1]);
        } else {
            SaveGame_SlotName(target, sizeof(target), file.profile - 1, file.numbers[0], file.numbers[1],
                              file.numbers[2]);
        }
        File_Rename(path.c_str(), target);
    }
}

// ---------------------------------------------------------------------------
// Script interface

namespace {

ScriptValue* SaveGame_NativeGetNumberOfValidSaveGames(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    int mission = Script_GetIntArg(0, ctx);
    int count = 0;
    for (int slot = 0; slot < SAVEGAME_QUICKSAVE_SLOT; slot++) {
        if (SaveGame_SlotIsValid(mission, slot, nullptr)) {
            count++;
        }
    }
    return Script_SetIntValue(result, count);
}

/*
SaveGame_FormatSlotText: a used slot as both save lists show it: its file's
date and its mission time, the quick-save slot marked with its name.
*/
constexpr int SAVEGAME_SLOT_TEXT = 400;
void SaveGame_FormatSlotText(int mission, int slot, const SaveGameInfoRecord* record, char* text, size_t size) {
    char name[SAVEGAME_NAME_MAX];
    SaveGame_ActiveSlotName(name, sizeof(name), mission, slot);
    char date[160];
    char time[160];
    Game_FormatSaveSlotDate(date, sizeof(date), name);
    Game_FormatSaveSlotTime(record, time, sizeof(time));
    if (slot == SAVEGAME_QUICKSAVE_SLOT) {
        const char* quick = Language_GetText("menusystem/Quicksave");
        std::snprintf(text, size, "%s [%s] %s", date, quick != nullptr ? quick : "", time);
    } else {
        std::snprintf(text, size, "%s %s", date, time);
    }
}

ScriptValue* SaveGame_NativeFillSaveGameScrollListBox(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    const int mission = Game_GetMissionID();
    for (int slot = 0; slot < SAVEGAME_SLOTS; slot++) {
        SaveGameInfoRecord record;
        if (!SaveGame_SlotIsValid(mission, slot, &record)) {
            continue;
        }
        char text[SAVEGAME_SLOT_TEXT];
        SaveGame_FormatSlotText(mission, slot, &record, text, sizeof(text));
        ScrollListBox_AddItem(slot, text, 0);
    }
    ScrollListBox_AddItem(SAVEGAME_RESTART_MISSION, "menusystem/Restart Mission", 1);
    return Script_SetIntValue(result, 0);
}

// A slot outside 0..5 (a script's value) leaves no slot pending, as the restart number does.
ScriptValue* SaveGame_NativeSetMenuLoadFromSlot(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    int slot = Script_GetIntArg(0, ctx);
    Game_SetSaveSlotToLoad(slot >= 0 && slot < SAVEGAME_SLOTS ? slot : -1);
    return Script_SetIntValue(result, 0);
}

/*
SaveGame_NativeFillSaveSlotScrollListBox: the save page's list: every slot
a player saves into by choice (0 to 4; the quick-save slot is the quick-save
key's), each under its slot number, a slot in use with its date and
mission-time texts as the load list shows them, a free one as
"menusystem/Empty Slot".
*/
ScriptValue* SaveGame_NativeFillSaveSlotScrollListBox(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    const int mission = Game_GetMissionID();
    for (int slot = 0; slot < SAVEGAME_QUICKSAVE_SLOT && !ScrollListBox_IsFull(); slot++) {
        SaveGameInfoRecord record;
        if (!SaveGame_SlotIsValid(mission, slot, &record)) {
            ScrollListBox_AddItem(slot, "menusystem/Empty Slot", 1);
            continue;
        }
        char text[SAVEGAME_SLOT_TEXT];
        SaveGame_FormatSlotText(mission, slot, &record, text, sizeof(text));
        ScrollListBox_AddItem(slot, text, 0);
    }
    return Script_SetIntValue(result, 0);
}

/*
SaveGame_NativeSetMenuSaveToSlot: the menu's save goes through the player's
save request, as the map computer's does, so that the game is written at a
safe point of the player's own step once the menu has closed and the game
runs again. Refused (0) without a living local player who may save now
(single player, not locked), or for a slot outside 0..4.
*/
ScriptValue* SaveGame_NativeSetMenuSaveToSlot(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    const int slot = Script_GetIntArg(0, ctx);
    HumanPlayer* player = HumanPlayer_GetLocal();
    if (slot < 0 || slot >= SAVEGAME_QUICKSAVE_SLOT || player == nullptr || player->human.isDead ||
        !HumanPlayer_CanSaveGame(player)) {
        return Script_SetIntValue(result, 0);
    }
    HumanPlayer_RequestSave(player, slot);
    return Script_SetIntValue(result, 1);
}

ScriptValue* SaveGame_NativeGetNewestSaveGameSlot(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    int slot = Game_FindNewestSaveSlot(Config_GetActiveProfile(), Game_GetMissionID());
    return Script_SetIntValue(result, slot >= 0 ? slot : SAVEGAME_RESTART_MISSION);
}

constexpr const char* savegame_nativeNames[] = {"Game_GetNumberOfValidSaveGames", "Game_FillSaveGameScrollListBox",
                                                "Game_SetMenuLoadFromSlot",       "Game_GetNewestSaveGameSlot",
                                                "Game_FillSaveSlotScrollListBox", "Game_SetMenuSaveToSlot"};

}  // namespace

/*
SaveGameInfo_Register: the SaveGameInfo native (any number of arguments);
then the virtual models defined so far become the ones that survive level
changes, as start-up ends here.
*/
void SaveGameInfo_Register() {
    Script_RegisterIntFunction("SaveGameInfo", SaveGameInfo_Native, -1);
    VirModel_SetStartupCount();
}

void SaveGameInfo_Unregister() { Script_RemoveSymbol("SaveGameInfo"); }

void SaveGame_RegisterNatives() {
    Script_RegisterIntFunction(savegame_nativeNames[0], SaveGame_NativeGetNumberOfValidSaveGames, 1);
    Script_RegisterIntFunction(savegame_nativeNames[1], SaveGame_NativeFillSaveGameScrollListBox, 0);
    Script_RegisterIntFunction(savegame_nativeNames[2], SaveGame_NativeSetMenuLoadFromSlot, 1);
    Script_RegisterIntFunction(savegame_nativeNames[3], SaveGame_NativeGetNewestSaveGameSlot, 0);
    Script_RegisterIntFunction(savegame_nativeNames[4], SaveGame_NativeFillSaveSlotScrollListBox, 0);
    Script_RegisterIntFunction(savegame_nativeNames[5], SaveGame_NativeSetMenuSaveToSlot, 1);
}

void SaveGame_RemoveNatives() {
    for (const char* name : savegame_nativeNames) {
        Script_RemoveSymbol(name);
    }
}
