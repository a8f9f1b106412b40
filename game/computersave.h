// The map computer's HQ page: saving the game by uploading mission data to
// HQ into one of five slots (costing battery) and loading it again by
// downloading. The page is a small state machine; the save or load itself
// is done by the player and the game after the computer closes.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct MenuItemTask;
struct TextObj;
struct HumanPlayer;

constexpr int32_t COMPUTERSAVE_SLOTS = 5;
// Steps of an upload (the progress grows by 0.01) and of the pause after it.
constexpr float COMPUTERSAVE_UPLOAD_STEP = 0.01f;
constexpr int32_t COMPUTERSAVE_PAUSE_STEPS = 30;

enum : int32_t {
    COMPUTERSAVE_STATE_NONE = 0,
    COMPUTERSAVE_STATE_MAIN = 1,
    COMPUTERSAVE_STATE_UPLOAD = 2,     // choose a slot to save into
    COMPUTERSAVE_STATE_DOWNLOAD = 3,   // choose a slot to load
    COMPUTERSAVE_STATE_OVERWRITE = 4,  // confirm overwriting a used slot
    COMPUTERSAVE_STATE_UPLOADING = 5,
    COMPUTERSAVE_STATE_COMPLETE = 6,
};

// Item ids of the page.
enum : int32_t {
    COMPUTERSAVE_ITEM_UPLOAD = 5,
    COMPUTERSAVE_ITEM_DOWNLOAD = 6,
    COMPUTERSAVE_ITEM_CANCEL = 7,
    COMPUTERSAVE_ITEM_YES = 8,
    COMPUTERSAVE_ITEM_NO = 9,
    COMPUTERSAVE_ITEM_FIRST_SLOT = 10,
};

// The texts of the page, in order.
enum : int32_t {
    COMPUTERSAVE_TEXT_PERCENT,
    COMPUTERSAVE_TEXT_LABEL,
    COMPUTERSAVE_TEXT_BATTERY,
    COMPUTERSAVE_TEXT_OVERWRITE,
    COMPUTERSAVE_TEXT_SEPARATOR,
    COMPUTERSAVE_TEXT_SUBTITLE,
    COMPUTERSAVE_TEXT_TITLE,
    COMPUTERSAVE_TEXTS,
};

struct ComputerSaveMenu {
    QTask task;
    MenuItemTask* items;
    TextObj* texts[COMPUTERSAVE_TEXTS];
    int32_t state;
    int32_t requestedState;  // 0: none
    int32_t firstTab, lastTab;
    int32_t selectedSlot;
    float battery;   // 0..1
    float progress;  // 0..1
    int32_t countdown;
};

extern uint16_t ComputerSaveMenu_Type;
extern uint16_t SaveSlot_Type;
void ComputerSaveMenu_Register();
void ComputerSaveMenu_DeleteType();
void SaveSlot_DeleteType();

// The current HQ page (NULL: none).
ComputerSaveMenu* ComputerSaveMenu_GetCurrent();
// Asks for a state; it is built on the page's next step.
void ComputerSaveMenu_RequestState(ComputerSaveMenu* menu, int32_t state);
// Whether a slot of the current mission holds a valid save (the slot file
// of the active profile and difficulty).
bool ComputerSaveMenu_SlotUsed(int32_t slot);
// The first slot without a valid save (-1: all used).
int32_t ComputerSaveMenu_FirstFreeSlot();
// A slot chosen on the page: in the upload state it saves (at once when
// empty, else after the overwrite question); in the download state a used
// slot asks the player to load it, an empty one only beeps.
void ComputerSaveMenu_ChooseSlot(ComputerSaveMenu* menu, int32_t slot);
// The upload choice of the main state: with battery left it asks for the
// upload state, without it only beeps.
void ComputerSaveMenu_ChooseUpload(ComputerSaveMenu* menu);
// The player the page saves and loads for (the map owner), or NULL.
HumanPlayer* ComputerSaveMenu_Player();
