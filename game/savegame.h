// Save games and save slots: a save file is a state script (a header call
// that identifies the save, a stop point, the DefineTaskState records of the
// game's task tree) compiled into a QVM image. Six slots exist per profile,
// difficulty and mission; slot 5 is the quick-save slot. The same writer and
// reader serve the mission carry-over files.
#pragma once

#include <cstddef>
#include <cstdint>

struct QTask;
struct ScriptValue;
struct ScriptCallContext;

constexpr int32_t SAVEGAME_VERSION = 63;
// A header is valid when its version is above this.
constexpr int32_t SAVEGAME_OLDEST_INVALID_VERSION = 62;
constexpr int SAVEGAME_SLOTS = 6;
constexpr int SAVEGAME_QUICKSAVE_SLOT = 5;
// Stands for restarting the mission without loading in the slot natives.
constexpr int32_t SAVEGAME_RESTART_MISSION = 12345678;
constexpr int SAVEGAME_NAME_MAX = 128;
// Mission time is counted in simulation ticks, 30 a second.
constexpr int32_t SAVEGAME_TICKS_PER_SECOND = 30;
// The text stored at the end of a save slot's image.
constexpr const char* SAVEGAME_SLOT_TAG = "Yohoo!";

// The header record of a save or carry-over file.
struct SaveGameInfoRecord {
    int32_t version;
    int32_t missionID;
    int32_t missionTime;  // ticks; 0 in carry-over files
    int32_t valid;
};

// --- Files ------------------------------------------------------------------------
// Writes the header and the root's state into fileName and compiles it into
// an image (tag: the text stored at its end, NULL for none). The text and
// the image are made beside the file and the image is renamed over it only
// when all of it was written, so a failure keeps the previous file. 1 when
// written; 0 (nothing changed) when the record is not valid or a step fails.
int SaveGameInfo_Write(const SaveGameInfoRecord* record, const char* fileName, QTask* root, const char* tag);
// Reads a save file's header record. Check only: the image is validated and
// run up to its stop point with nothing but SaveGameInfo and BreakScript
// visible, so nothing is restored. Otherwise the whole file runs with the
// state-file names into target's tree, and DeSerializeDone follows. Returns
// the valid flag: a valid header in an image that loaded and (when run
// whole) ran to its end without an error.
int SaveGameInfo_Read(SaveGameInfoRecord* record, const char* fileName, int checkOnly, QTask* target);

// "PLAYER:savegames/%d-%d-%d-%d.varnex2save" (profile, difficulty, mission, slot).
void SaveGame_SlotName(char* out, size_t size, int profile, int difficulty, int mission, int slot);
// The slot name of the active profile and difficulty.
void SaveGame_ActiveSlotName(char* out, size_t size, int mission, int slot);

// --- Slots ------------------------------------------------------------------------
// The slot the next level load (or restart) loads, -1 for none.
int Game_GetSaveSlotToLoad();
void Game_SetSaveSlotToLoad(int slot);
// A save named on the command line: the next slot load reads this file in
// place of the slot's own name, once ("" or NULL: none).
void Game_SetSaveFileToLoad(const char* path);
// Saves the current game into a slot (0..5): 1 when written.
int Game_SaveToSlot(int slot);
// Loads a slot into the current game: 1 when a valid save was loaded.
int Game_LoadFromSlot(int slot);
// The slot of the profile's mission (active difficulty) whose valid save is
// newest, of equal times the lower one; -1 when none holds a valid save.
int Game_FindNewestSaveSlot(int profile, int mission);
// "(%s %s)" with the file's local date and time in the locale's short
// forms: 1; 0 and an empty text when the file is not a valid save.
int Game_FormatSaveSlotDate(char* out, size_t size, const char* fileName);
// "%d:%02d:%02d": hours, minutes and seconds of ticks / 30 seconds.
void Game_FormatMissionTime(int32_t ticks, char* out, size_t size);
// "%s: %s": the language text "menusystem/Mission Time" and the record's time.
void Game_FormatSaveSlotTime(const SaveGameInfoRecord* record, char* out, size_t size);
// The last status text a save or load sent ("Saving complete", ...), "" before any.
const char* SaveGame_GetLastStatus();

// --- Profiles -----------------------------------------------------------------------
// A profile was deleted: its save and carry-over files go, and those of the
// later profiles are renamed one index down, as their profiles moved.
void SaveGame_ProfileDeleted(int index);

// --- Script interface -----------------------------------------------------------------
// The header call of save files (any number of arguments).
ScriptValue* SaveGameInfo_Native(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx);
void SaveGameInfo_Register();
void SaveGameInfo_Unregister();
// The slot natives, registered with the game's natives.
void SaveGame_RegisterNatives();
void SaveGame_RemoveNatives();
