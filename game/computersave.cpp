// The map computer's HQ page and its save slots.
#include "game/computersave.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "core/qtask_core.h"
#include "game/computer.h"
#include "game/computeritems.h"
#include "game/gamestate.h"
#include "game/savegame.h"
#include "humans/humanplayer.h"
#include "humans/humanplayerinput.h"
#include "humans/humanplayernet.h"
#include "menus/config.h"
#include "menus/language.h"
#include "menus/menuitem.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "sound/soundinst.h"

// Runs the map computer's page for saving and loading a mission as a state machine. Item callbacks
// and the page's own steps request a state, and Save_Run carries the request out at the end of its
// step, deleting the old items and letting Save_BuildState make the new ones. An upload passes
// from the slot list, with a question if the chosen slot is used, to a progress bar and a pause.
// The saving and loading are not done here: the page writes the slot, counted from 1, into the
// player and sets its flag to quit the computer.
uint16_t ComputerSaveMenu_Type = QTASK_TYPE_UNDEFINED;
uint16_t SaveSlot_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr int SAVESLOT_NAME_SIZE = 256;
constexpr float SAVE_BLACK_DEPTH = 542.48f;
constexpr float SAVE_TEXT_DEPTH = 522.48f;
constexpr uint32_t SAVE_DRAW_FLAGS = 0x40000 | 0x80000;
constexpr float SAVE_GAUGE = 64.0f;

// A menu row that extends a text item. The text item must stay the first member, because the
// callback and the handlers cast an item or a task to this struct. The row owns second, its date
// line; the first line belongs to the text item.
struct SaveSlot {
    ComputerTextItem text;
    int32_t slot;
    char fileName[SAVESLOT_NAME_SIZE];
    int32_t empty;
    TextObj* second;
};

// Callbacks receive a menu item and no page, so they reach the page through this pointer and test
// it for null first. Save_Create sets it and Save_Delete clears it.
ComputerSaveMenu* save_current = nullptr;

int Save_Language() {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    // Without an active profile the global language is used.
    return profile != nullptr ? profile->language : Language_GetCurrent();
}
const char* Save_Text(const char* key) {
    const char* text = Language_LookupText(key, Save_Language(), 1);
    // A key without a translation is shown as it stands, so callers get a string for any key that
    // is not null.
    return text != nullptr ? text : key;
}
void Save_Play(const char* name) { Sound_PlaySample(nullptr, 0, name); }
Sprite* Save_Font(int index) {
    ComputerResources* resources = ComputerMenu_GetResources();
    // The index is not checked and must be a valid one for fonts. Null means there are no
    // resources; callers then make no text or count its width as 0.
    return resources != nullptr ? resources->fonts[index] : nullptr;
}
void Save_Size(float* w, float* h) { Computer_GetScreenSize(w, h); }

ComputerSaveMenu* Save_Of(QTask* task) { return reinterpret_cast<ComputerSaveMenu*>(task); }

// A text of the page in a font (index 2: font3, 3: font4) and colour.
TextObj* Save_NewText(int font, const char* text, float x, float y, int32_t colour) {
    // The caller owns the object. Null comes back when the font or the object is missing, and the
    // code that uses these texts tests for it.
    Sprite* sprite = Save_Font(font);
    if (sprite == nullptr) return nullptr;
    TextObj* object = TextObj_Create(sprite, x, y, text);
    if (object == nullptr) return nullptr;
    const float* c = Computer_GetTextColour(colour);
    TextObj_SetRGB(object, c[0], c[1], c[2]);
    TextObj_SetDepth(object, SAVE_TEXT_DEPTH);
    return object;
}

void Save_SetText(ComputerSaveMenu* menu, int which, const char* text) {
    // A text that could not be created stays null, and changes to it are dropped.
    if (menu->texts[which] != nullptr) TextObj_SetText(menu->texts[which], text);
}

// The common start of every callback: the pending beep; true when select was newly pressed on this item.
bool Save_Selected(MenuItem* item, const MenuActivation* record) {
    // The beep is played before the record is looked at, so it is heard even when nothing was
    // selected. newlyPressed carries the press itself, so a button that stays down does not select
    // again.
    if (item->item.pending && !item->item.active) Save_Play("mapcomp_05");
    return record != nullptr && record->id == item->item.id && (record->newlyPressed & COMPUTER_BUTTON_SELECT) != 0;
}

void Save_OnUpload(MenuItem* item, const MenuActivation* record) {
    // Save_Selected stands first in the condition so that its beep does not depend on a page being
    // open.
    if (Save_Selected(item, record) && save_current != nullptr) ComputerSaveMenu_ChooseUpload(save_current);
}
void Save_OnDownload(MenuItem* item, const MenuActivation* record) {
    if (Save_Selected(item, record) && save_current != nullptr) {
        Save_Play("mapcomp_01");
        ComputerSaveMenu_RequestState(save_current, COMPUTERSAVE_STATE_DOWNLOAD);
    }
}
void Save_OnCancel(MenuItem* item, const MenuActivation* record) {
    if (Save_Selected(item, record) && save_current != nullptr) {
        Save_Play("mapcomp_01");
        ComputerSaveMenu_RequestState(save_current, COMPUTERSAVE_STATE_MAIN);
    }
}
void Save_OnYes(MenuItem* item, const MenuActivation* record) {
    if (Save_Selected(item, record) && save_current != nullptr) {
        Save_Play("mapcomp_01");
        // selectedSlot is still the one ComputerSaveMenu_ChooseSlot stored before the question,
        // and the upload goes on with it.
        ComputerSaveMenu_RequestState(save_current, COMPUTERSAVE_STATE_UPLOADING);
    }
}
void Save_OnNo(MenuItem* item, const MenuActivation* record) {
    if (Save_Selected(item, record) && save_current != nullptr) {
        Save_Play("mapcomp_01");
        // Goes back to the slot list and not to the main page, so another slot can be chosen.
        ComputerSaveMenu_RequestState(save_current, COMPUTERSAVE_STATE_UPLOAD);
    }
}
void Save_OnSlot(MenuItem* item, const MenuActivation* record) {
    if (!Save_Selected(item, record) || save_current == nullptr) return;
    if (Game_IsMultiplayer()) HumanPlayerInput_IgnoreHeldButton();
    // The item can be read as a SaveSlot because this callback is given just to the rows made by
    // Save_NewSlot.
    ComputerSaveMenu_ChooseSlot(save_current, reinterpret_cast<SaveSlot*>(item)->slot);
}

/*
Save_NewSlot: a slot row: its file's mission time and date when it holds a
valid save, else "Unused"; the five slots chain vertically with Cancel
above the first and below the last.
*/
SaveSlot* Save_NewSlot(ComputerSaveMenu* menu, int32_t slot, bool enabled) {
    // Rows need the menu's holder as their parent and a registered type; without either no row is
    // made.
    if (menu->items == nullptr || SaveSlot_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    SaveSlot* s = reinterpret_cast<SaveSlot*>(Task_Create(SaveSlot_Type, &menu->items->task, nullptr));
    if (s == nullptr) return nullptr;
    s->slot = slot;
    s->second = nullptr;
    SaveGame_ActiveSlotName(s->fileName, sizeof(s->fileName), Game_GetMissionID(), slot);
    char text[128] = "";
    char date[128] = "";
    SaveGameInfoRecord record{};
    // A row counts as filled when both the save's info and its file date can be read. Otherwise
    // date is emptied again below, since the failed attempt may have written to it.
    if (SaveGameInfo_Read(&record, s->fileName, 1, nullptr) != 0 &&
        Game_FormatSaveSlotDate(date, sizeof(date), s->fileName) != 0) {
        Game_FormatSaveSlotTime(&record, text, sizeof(text));
        s->empty = 0;
    } else {
        std::snprintf(text, sizeof(text), "%s", Save_Text("computer/Unused"));
        date[0] = '\0';
        s->empty = 1;
    }
    float W = 0.0f;
    float H = 0.0f;
    Save_Size(&W, &H);
    const float x = 0.15625f * W;
    // On a 640 by 480 screen the rows start at (100, 120) and lie 35 apart, so slot 2 is at y 190.
    // Save_BuildState puts the overwrite question on the row with the same formula, so the two
    // must change together.
    const float y = (0.25f + 0.072916664f * static_cast<float>(slot)) * H;
    const int32_t id = COMPUTERSAVE_ITEM_FIRST_SLOT + slot;
    // Slot 0 has Cancel above it and slot 1 below. Left and right are given the same neighbours as
    // up and down.
    const int32_t up = slot == 0 ? COMPUTERSAVE_ITEM_CANCEL : id - 1;
    const int32_t down = slot == COMPUTERSAVE_SLOTS - 1 ? COMPUTERSAVE_ITEM_CANCEL : id + 1;
    ComputerTextItem_Set(&s->text, id, up, down, up, down, enabled ? 0 : 1, x, y, Save_Font(3), text, 1, 2,
                         Save_OnSlot);
    Sprite* font = Save_Font(3);
    // The date goes one font height below the first line, in the same font.
    s->second = Save_NewText(3, date, x, y + (font != nullptr ? static_cast<float>(Font_GetHeight(font)) : 0.0f), 1);
    return s;
}

void SaveSlot_OnDelete(QTask* task, void* data) {
    // This handler stands in for the text item's on slot tasks, so it has to call that one itself
    // after freeing what the row added.
    SaveSlot* s = reinterpret_cast<SaveSlot*>(task);
    if (s->second != nullptr) TextObj_Free(s->second);
    s->second = nullptr;
    // The text item's own delete frees its text.
    if (QTaskHandler parent = QTask_GetHandler(QTASK_EVENT_DELETE, ComputerTextItem_Type)) parent(task, data);
}

void SaveSlot_OnDraw(QTask* task, void* data) {
    SaveSlot* s = reinterpret_cast<SaveSlot*>(task);
    // The text item's draw handler is looked up and called here, because the slot type sets its
    // own; without the call the first line would not be drawn.
    if (QTaskHandler parent = QTask_GetHandler(Screen_GetDrawEvent(), ComputerTextItem_Type)) parent(task, data);
    if (s->second != nullptr) {
        // The date line is not part of the text item, so its colour is kept in step by hand: it is
        // lit when the row is active and not disabled.
        const bool active = s->text.item.item.active && !s->text.item.item.disabled;
        const float* c = Computer_GetTextColour(active ? s->text.activeColour : s->text.normalColour);
        TextObj_SetRGB(s->second, c[0], c[1], c[2]);
        TextObj_Draw(s->second);
    }
}

ComputerTextItem* Save_Choice(ComputerSaveMenu* menu, int32_t id, int32_t up, int32_t down, int32_t left,
                              int32_t right, float x, float y, int font, const char* key, MenuItemCallback callback) {
    // Choices are created under menu->items, so Save_Run can remove a state's items with one call.
    if (menu->items == nullptr) return nullptr;
    return ComputerTextItem_New(&menu->items->task, id, up, down, left, right, 0, x, y, Save_Font(font),
                                Save_Text(key), 1, 2, callback);
}

/*
Save_BuildState: the items of a state, after the old ones are gone; the
chosen item is made active at the end.
*/
void Save_BuildState(ComputerSaveMenu* menu, int32_t state) {
    float W = 0.0f;
    float H = 0.0f;
    Save_Size(&W, &H);
    HumanPlayer* player = ComputerSaveMenu_Player();
    const bool multiplayer = Game_IsMultiplayer() != 0;
    int32_t activate = 0;
    switch (state) {
    case COMPUTERSAVE_STATE_UPLOAD:
    case COMPUTERSAVE_STATE_DOWNLOAD: {
        // Cancel closes the ring of rows: up leads to item 14 and down to item 10, the ids of the
        // last and first slot.
        Save_Choice(menu, COMPUTERSAVE_ITEM_CANCEL, 14, 10, 14, 10, 0.15625f * W, 0.6145833f * H, 2, "computer/Cancel",
                    Save_OnCancel);
        Save_SetText(menu, COMPUTERSAVE_TEXT_SUBTITLE,
                     Save_Text(state == COMPUTERSAVE_STATE_UPLOAD ? "computer/Upload mission data to VARNEX H.Q"
                                                                  : "computer/Download mission data from VARNEX H.Q"));
        for (int32_t slot = 0; slot < COMPUTERSAVE_SLOTS; ++slot) Save_NewSlot(menu, slot, true);
        if (state == COMPUTERSAVE_STATE_UPLOAD) {
            // With a free slot the player is not asked: the first free one is taken and the upload
            // requested while this state is still being built. The request is carried out on the
            // next step, so choosing a slot by hand is for when the slots are full.
            const int32_t free = ComputerSaveMenu_FirstFreeSlot();
            if (free >= 0) {
                menu->selectedSlot = free;
                ComputerSaveMenu_RequestState(menu, COMPUTERSAVE_STATE_UPLOADING);
            }
        }
        const int32_t last = player != nullptr ? player->newestSaveSlot : 0;
        // newestSaveSlot counts from 1, so 1 to 5 become the item ids 10 to 14; 0 or a value out
        // of range starts on Cancel. The 9 must agree with COMPUTERSAVE_ITEM_FIRST_SLOT, from
        // which Save_NewSlot counts.
        activate = last >= 1 && last <= COMPUTERSAVE_SLOTS ? last + 9 : COMPUTERSAVE_ITEM_CANCEL;
        break;
    }
    case COMPUTERSAVE_STATE_OVERWRITE: {
        Sprite* font = Save_Font(3);
        const float y = (0.25f + 0.072916664f * static_cast<float>(menu->selectedSlot)) * H;
        // The line is laid out from right to left, since its right end is fixed at 0.875 W while
        // the widths depend on the language. With W 640 and widths of 20 (No), 15 (separator), 25
        // (Yes), 5 (blank) and 90 (question), they start at 540, 525, 500 and, for the question,
        // 405.
        float x = 0.875f * W;
        const char* no = Save_Text("computer/No");
        const char* yes = Save_Text("computer/Yes");
        const float noWidth = font != nullptr ? static_cast<float>(Font_GetStringWidth(font, no)) : 0.0f;
        x -= noWidth;
        if (menu->items != nullptr) {
            ComputerTextItem_New(&menu->items->task, COMPUTERSAVE_ITEM_NO, 8, 8, 8, 8, 0, x, y, font, no, 1, 2,
                                 Save_OnNo);
        }
        const float sepWidth = font != nullptr ? static_cast<float>(Font_GetStringWidth(font, " / ")) : 0.0f;
        x -= sepWidth;
        if (menu->texts[COMPUTERSAVE_TEXT_SEPARATOR] != nullptr) {
            TextObj_SetPosition(menu->texts[COMPUTERSAVE_TEXT_SEPARATOR], x, y);
        }
        const float yesWidth = font != nullptr ? static_cast<float>(Font_GetStringWidth(font, yes)) : 0.0f;
        x -= yesWidth;
        if (menu->items != nullptr) {
            ComputerTextItem_New(&menu->items->task, COMPUTERSAVE_ITEM_YES, 9, 9, 9, 9, 0, x, y, font, yes, 1, 2,
                                 Save_OnYes);
        }
        const float blank = font != nullptr ? static_cast<float>(Font_GetStringWidth(font, " ")) : 0.0f;
        const char* question = Save_Text("computer/Overwrite?");
        const float qWidth = font != nullptr ? static_cast<float>(Font_GetStringWidth(font, question)) : 0.0f;
        x -= blank + qWidth;
        if (menu->texts[COMPUTERSAVE_TEXT_OVERWRITE] != nullptr) {
            TextObj_SetPosition(menu->texts[COMPUTERSAVE_TEXT_OVERWRITE], x, y);
        }
        // The row is made again as a disabled one, so the player sees which save is at stake while
        // the choice lies between Yes and No.
        Save_NewSlot(menu, menu->selectedSlot, false);
        activate = COMPUTERSAVE_ITEM_YES;
        break;
    }
    case COMPUTERSAVE_STATE_UPLOADING:
        // No items are built for this state, so it offers no Cancel; the bar runs to its end.
        menu->progress = 0.0f;
        break;
    case COMPUTERSAVE_STATE_COMPLETE:
        Save_SetText(menu, COMPUTERSAVE_TEXT_PERCENT, Save_Text("computer/Complete"));
        menu->countdown = COMPUTERSAVE_PAUSE_STEPS;
        if (player != nullptr) {
            // The use is counted as soon as the bar is full, before the pause. The battery is read
            // after the count goes up, so the gauge can take this save into account. savePending
            // counts from 1, so slot 0 is stored as 1.
            player->nSavesUsed += 1;
            player->savePending = menu->selectedSlot + 1;
            menu->battery = HumanPlayer_GetSaveBatteryLevel(player);
        }
        break;
    default: {
        const bool canSave = player != nullptr && HumanPlayer_CanSaveGame(player);
        // The page is shown again before the choices are made, because firstTab and lastTab are
        // filled here and the choices link to them.
        menu->items = ComputerMenu_Show(&menu->task, &menu->firstTab, &menu->lastTab, COMPUTER_PAGE_HEADQUARTERS);
        // When saving is not allowed there is no Upload item, so Download leads straight down to
        // the first tab.
        const int32_t down = canSave ? COMPUTERSAVE_ITEM_UPLOAD : menu->firstTab;
        Save_Choice(menu, COMPUTERSAVE_ITEM_DOWNLOAD, menu->lastTab, down, menu->lastTab, down, 0.15625f * W,
                    0.1875f * H, 3, "Download mission data from VARNEX H.Q", Save_OnDownload);
        if (canSave) {
            Save_Choice(menu, COMPUTERSAVE_ITEM_UPLOAD, COMPUTERSAVE_ITEM_DOWNLOAD, menu->firstTab,
                        COMPUTERSAVE_ITEM_DOWNLOAD, menu->firstTab, 0.15625f * W, 0.22291666f * H, 3,
                        "Upload mission data to VARNEX H.Q", Save_OnUpload);
        }
        // The subtitle has the same position as the Download choice (0.15625 W, 0.1875 H), so it
        // is emptied or the two would overlap.
        Save_SetText(menu, COMPUTERSAVE_TEXT_SUBTITLE, "");
        activate = COMPUTERSAVE_ITEM_UPLOAD;
        break;
    }
    }
    (void)multiplayer;
    // Drops the button edges before an item is made active, so the press that led to this state
    // does not select that item as well.
    ComputerMenu_ClearButtonEdges();
    if (activate != 0 && menu->items != nullptr) MenuItem_Activate(&menu->items->task, activate);
}

void Save_Create(QTask* task, void*) {
    ComputerSaveMenu* menu = Save_Of(task);
    save_current = menu;
    float W = 0.0f;
    float H = 0.0f;
    Save_Size(&W, &H);
    menu->items = ComputerMenu_Show(task, &menu->firstTab, &menu->lastTab, COMPUTER_PAGE_HEADQUARTERS);
    // Nothing is built yet: with the main state requested, the first Save_Run makes the items in
    // the same way as for a later change.
    menu->state = COMPUTERSAVE_STATE_NONE;
    menu->requestedState = COMPUTERSAVE_STATE_MAIN;
    menu->texts[COMPUTERSAVE_TEXT_TITLE] = Save_NewText(2, Save_Text("computer/VARNEX HQ"), 0.0f, 0.104166664f * H, 3);
    if (TextObj* title = menu->texts[COMPUTERSAVE_TEXT_TITLE]) {
        // The width is known once the text exists, so the title is centred afterwards: W 640 and a
        // width of 100 give x 270.
        TextObj_SetPosition(title, (W - static_cast<float>(TextObj_GetWidth(title))) / 2.0f, 0.104166664f * H);
    }
    menu->texts[COMPUTERSAVE_TEXT_SUBTITLE] = Save_NewText(2, "", 0.15625f * W, 0.1875f * H, 3);
    // The question and the separator get their places in Save_BuildState, when the slot asked
    // about is known.
    menu->texts[COMPUTERSAVE_TEXT_OVERWRITE] = Save_NewText(3, Save_Text("computer/Overwrite?"), 0.0f, 0.0f, 0);
    menu->texts[COMPUTERSAVE_TEXT_SEPARATOR] = Save_NewText(3, " / ", 0.0f, 0.0f, 1);
    HumanPlayer* player = ComputerSaveMenu_Player();
    // Without a player the level is 0, so the page shows the low battery text and
    // ComputerSaveMenu_ChooseUpload refuses.
    menu->battery = player != nullptr ? HumanPlayer_GetSaveBatteryLevel(player) : 0.0f;
    const bool low = menu->battery <= 0.0f;
    TextObj* battery = Save_NewText(3, Save_Text(low ? "computer/BATTERY LOW" : "computer/Battery Level"), 0.0f,
                                    0.0f, low ? 0 : 1);
    if (battery != nullptr) {
        // Ends at the gauge's left edge and lines up with its bottom. On a 640 by 480 screen these
        // are x 500 and y 310 + 64 = 374, less the text's own width and height.
        TextObj_SetPosition(battery, 0.78125f * W - static_cast<float>(TextObj_GetWidth(battery)),
                            0.6458333f * H + SAVE_GAUGE - static_cast<float>(TextObj_GetHeight(battery)));
    }
    menu->texts[COMPUTERSAVE_TEXT_BATTERY] = battery;
    TextObj* label = Save_NewText(3, "", 0.15625f * W, 0.0f, 1);
    if (label != nullptr) {
        // Keeps the label 2 units above the progress bar, which starts at 0.7916667 H.
        TextObj_SetPosition(label, 0.15625f * W, 0.7916667f * H - 2.0f - static_cast<float>(TextObj_GetHeight(label)));
    }
    menu->texts[COMPUTERSAVE_TEXT_LABEL] = label;
    // Has no place yet: Save_Run moves it behind the label while uploading, as the label's width
    // depends on the language.
    menu->texts[COMPUTERSAVE_TEXT_PERCENT] = Save_NewText(3, "", 0.0f, 0.0f, 3);
}

void Save_Delete(QTask* task, void*) {
    ComputerSaveMenu* menu = Save_Of(task);
    // The loop variable is a reference, so the null is written back into the array and no freed
    // text stays there.
    for (TextObj*& text : menu->texts) {
        if (text != nullptr) TextObj_Free(text);
        text = nullptr;
    }
    if (save_current == menu) save_current = nullptr;
}

/*
Save_Run: the children, the upload's progress, the pause after it that
hands the save to the player (who closes the computer and saves), and the
requested state.
*/
void Save_Run(QTask* task, void*) {
    ComputerSaveMenu* menu = Save_Of(task);
    // The children run first, so a state that an item requests while they run is carried out at
    // the end of this same step.
    Task_RunChildren(task);
    if (menu->state == COMPUTERSAVE_STATE_UPLOADING) {
        char text[128];
        std::snprintf(text, sizeof(text), "%s:", Save_Text("computer/Uploading"));
        Save_SetText(menu, COMPUTERSAVE_TEXT_LABEL, text);
        // Shows the progress reached before this step's increase, so the first value is 0%.
        std::snprintf(text, sizeof(text), "%d%%", static_cast<int>(menu->progress * 100.0f));
        Save_SetText(menu, COMPUTERSAVE_TEXT_PERCENT, text);
        TextObj* label = menu->texts[COMPUTERSAVE_TEXT_LABEL];
        if (label != nullptr && menu->texts[COMPUTERSAVE_TEXT_PERCENT] != nullptr) {
            float rect[4];
            TextObj_GetRect(label, rect);
            // Puts the percentage directly behind the label on the same line, again in each step,
            // after the label's text has been set.
            TextObj_SetPosition(menu->texts[COMPUTERSAVE_TEXT_PERCENT], rect[0] + rect[2], rect[1]);
        }
        // The progress counts whole hundredths: adding 0.01 as a float would
        // reach 1 only after 101 steps.
        const int32_t hundredths = static_cast<int32_t>(menu->progress * 100.0f + 0.5f) + 1;
        // From 0.37 the rounding gives 37 and the increase 38, so the progress becomes 0.38.
        // Starting from a whole number in each step keeps rounding errors from adding up.
        menu->progress = static_cast<float>(hundredths) * COMPUTERSAVE_UPLOAD_STEP;
        if (hundredths >= 100) {
            menu->progress = 1.0f;
            // The request is met at the end of this same call, so the complete state is built in
            // the step that fills the bar.
            ComputerSaveMenu_RequestState(menu, COMPUTERSAVE_STATE_COMPLETE);
        }
    } else if (menu->state == COMPUTERSAVE_STATE_COMPLETE) {
        if (menu->countdown > 0) --menu->countdown;
        // Further steps, if any come before the page closes, write the same values again. The
        // owner is looked up at this moment and may be missing, in which case nothing is handed
        // over.
        if (menu->countdown < 1) {
            if (HumanPlayer* player = ComputerSaveMenu_Player()) {
                player->saveRequest = menu->selectedSlot + 1;
                // In multiplayer 0 is stored, which makes the slot list open on Cancel.
                player->newestSaveSlot = Game_IsMultiplayer() ? 0 : menu->selectedSlot + 1;
                player->isQuitComputer = 1;
            }
        }
    }
    if (menu->requestedState != COMPUTERSAVE_STATE_NONE) {
        ComputerMenu_ClearButtonEdges();
        // The items are removed here and not in the callbacks, because a callback belongs to one
        // of the very items that go.
        if (menu->items != nullptr) Task_DeleteChildren(&menu->items->task);
        menu->state = menu->requestedState;
        // Cleared before the build, since Save_BuildState may request the next state itself.
        // Clearing it afterwards would lose that request, and the automatic choice of a free slot
        // would not start the upload.
        menu->requestedState = COMPUTERSAVE_STATE_NONE;
        Save_BuildState(menu, menu->state);
    }
}

void Save_Draw(QTask* task, void*) {
    ComputerSaveMenu* menu = Save_Of(task);
    float W = 0.0f;
    float H = 0.0f;
    Save_Size(&W, &H);
    // The black behind the page first and at once: a depth-tested fill would be
    // sorted and drawn after the overlay and the pointer, and hide them.
    Draw2D_RectDepth(0.0f, 0.0f, W, H, 0.0f, 0.0f, 0.0f, 0, -1, SAVE_BLACK_DEPTH);
    for (int which : {COMPUTERSAVE_TEXT_TITLE, COMPUTERSAVE_TEXT_SUBTITLE, COMPUTERSAVE_TEXT_BATTERY}) {
        if (menu->texts[which] != nullptr) TextObj_Draw(menu->texts[which]);
    }
    // Both texts exist as long as the page does, so the state decides whether they are drawn.
    if (menu->state == COMPUTERSAVE_STATE_OVERWRITE) {
        for (int which : {COMPUTERSAVE_TEXT_OVERWRITE, COMPUTERSAVE_TEXT_SEPARATOR}) {
            if (menu->texts[which] != nullptr) TextObj_Draw(menu->texts[which]);
        }
    }
    const float level = menu->battery;
    const float top[3] = {128.0f, 128.0f, 0.0f};
    // The lower edge loses green as the level falls: yellow like the upper edge at 1, red at 0.
    const float bottom[3] = {128.0f, 128.0f * level, 0.0f};
    const float gauge[4][3] = {{top[0], top[1], top[2]}, {top[0], top[1], top[2]},
                               {bottom[0], bottom[1], bottom[2]}, {bottom[0], bottom[1], bottom[2]}};
    const float alphas[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The gauge sinks from the top while its bottom stays put. At H 480 and level 0.25 it starts
    // at 310 + 48 = 358 and is 16 high, ending at 374 as a full one does.
    Draw2D_GradientRect(0.78125f * W, 0.6458333f * H + (1.0f - level) * SAVE_GAUGE, SAVE_GAUGE, level * SAVE_GAUGE,
                        gauge, alphas, SAVE_TEXT_DEPTH, SAVE_DRAW_FLAGS, -1);
    if (ComputerResources* resources = ComputerMenu_GetResources()) {
        if (resources->battery != nullptr) {
            const float x = 0.78125f * W;
            const float y = 0.6458333f * H;
            // The corners run top left, top right, bottom left, bottom right; the colour arrays
            // for the gauge and the bar follow the same order.
            const float quad[8] = {x, y, x + SAVE_GAUGE, y, x, y + SAVE_GAUGE, x + SAVE_GAUGE, y + SAVE_GAUGE};
            const float* c = Computer_GetTextColour(1);
            Draw2D_SpriteQuadAlphaDepth(resources->battery, quad, c[0], c[1], c[2], 1.0f, SAVE_TEXT_DEPTH, 0,
                                        SAVE_DRAW_FLAGS, -1);
        }
    }
    if (menu->state == COMPUTERSAVE_STATE_UPLOADING || menu->state == COMPUTERSAVE_STATE_COMPLETE) {
        const float p = menu->progress;
        // The right end has a fixed colour and the left end's green rises with the progress, so a
        // full bar has one even colour.
        const float bar[4][3] = {{0.0f, 128.0f * p, 128.0f}, {0.0f, 128.0f, 128.0f}, {0.0f, 128.0f * p, 128.0f},
                                 {0.0f, 128.0f, 128.0f}};
        // The bar grows from a fixed left end: at W 640 and progress 0.5 it is 210 of 420 units
        // wide.
        Draw2D_GradientRect(0.15625f * W, 0.7916667f * H, p * 0.65625f * W, 0.016666668f * H, bar, alphas,
                            SAVE_TEXT_DEPTH, SAVE_DRAW_FLAGS, -1);
        for (int which : {COMPUTERSAVE_TEXT_LABEL, COMPUTERSAVE_TEXT_PERCENT}) {
            if (menu->texts[which] != nullptr) TextObj_Draw(menu->texts[which]);
        }
    }
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), nullptr);
}

}  // namespace

ComputerSaveMenu* ComputerSaveMenu_GetCurrent() { return save_current; }

void ComputerSaveMenu_RequestState(ComputerSaveMenu* menu, int32_t state) {
    // Just notes the wish; Save_Run acts on it. A second request before then replaces the first.
    if (menu != nullptr) menu->requestedState = state;
}

bool ComputerSaveMenu_SlotUsed(int32_t slot) {
    char name[256];
    // The name is built for the current mission, so another mission's saves do not fill these
    // slots. The info is read at each call and not remembered, so the answer follows the files as
    // they are now.
    SaveGame_ActiveSlotName(name, sizeof(name), Game_GetMissionID(), slot);
    SaveGameInfoRecord record{};
    return SaveGameInfo_Read(&record, name, 1, nullptr) != 0;
}

int32_t ComputerSaveMenu_FirstFreeSlot() {
    // The lowest free slot wins. With slots 0 and 1 used and 2 free the result is 2, after three
    // reads; -1 means that no slot is free.
    for (int32_t slot = 0; slot < COMPUTERSAVE_SLOTS; ++slot) {
        if (!ComputerSaveMenu_SlotUsed(slot)) return slot;
    }
    return -1;
}

void ComputerSaveMenu_ChooseSlot(ComputerSaveMenu* menu, int32_t slot) {
    if (menu == nullptr || slot < 0 || slot >= COMPUTERSAVE_SLOTS) return;
    // A choice counts in the upload and download lists; in the other states it does nothing.
    if (menu->state == COMPUTERSAVE_STATE_UPLOAD) {
        Save_Play("mapcomp_01");
        menu->selectedSlot = slot;
        // selectedSlot is stored before either state is requested, because the question's row and
        // the later save request both read it. A used slot goes through the question first.
        ComputerSaveMenu_RequestState(menu, ComputerSaveMenu_SlotUsed(slot) ? COMPUTERSAVE_STATE_OVERWRITE
                                                                            : COMPUTERSAVE_STATE_UPLOADING);
    } else if (menu->state == COMPUTERSAVE_STATE_DOWNLOAD) {
        // An empty slot cannot be loaded: it gets a different sound and the list stays open.
        if (!ComputerSaveMenu_SlotUsed(slot)) {
            Save_Play("mapcomp_06");
            return;
        }
        Save_Play("mapcomp_01");
        if (HumanPlayer* player = ComputerSaveMenu_Player()) {
            // The player's fields count slots from 1, so slot 0 is requested as 1. The page loads
            // nothing itself; it leaves the request and the quit flag with the player.
            player->loadRequest = slot + 1;
            player->newestSaveSlot = Game_IsMultiplayer() ? 0 : slot + 1;
            player->isQuitComputer = 1;
        }
    }
}

void ComputerSaveMenu_ChooseUpload(ComputerSaveMenu* menu) {
    if (menu == nullptr) return;
    // An empty battery refuses the upload with a sound and leaves the main page as it is.
    if (menu->battery > 0.0f) {
        Save_Play("mapcomp_01");
        ComputerSaveMenu_RequestState(menu, COMPUTERSAVE_STATE_UPLOAD);
    } else {
        Save_Play("mapcomp_06");
    }
}

HumanPlayer* ComputerSaveMenu_Player() {
    QTask* owner = Computer_GetMapOwner();
    // The computer's owner need not be a human player, so its type is checked before the cast.
    // Null is an ordinary result, and the callers here test for it.
    if (owner == nullptr || HumanPlayer_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(owner->type, HumanPlayer_Type)) {
        return nullptr;
    }
    return reinterpret_cast<HumanPlayer*>(owner);
}

void ComputerSaveMenu_Register() {
    ComputerSaveMenu_Type = TaskType_Create(0, sizeof(ComputerSaveMenu), "ComputerSaveMenu", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(ComputerSaveMenu_Type, QTASK_EVENT_CREATE, Save_Create);
    TaskType_SetHandlerNoArg(ComputerSaveMenu_Type, QTASK_EVENT_DELETE, Save_Delete);
    TaskType_SetHandlerNoArg(ComputerSaveMenu_Type, QTASK_EVENT_RUN, Save_Run);
    TaskType_SetHandler(ComputerSaveMenu_Type, Screen_GetDrawEvent(), Save_Draw);
    // Slots take over the text item's behaviour only if that type is registered before this runs;
    // otherwise they fall back to the plain task type.
    const uint16_t parent = ComputerTextItem_Type != QTASK_TYPE_UNDEFINED ? ComputerTextItem_Type : QTask_GetTypeID();
    SaveSlot_Type = TaskType_Create(0, sizeof(SaveSlot), "SaveSlot", parent);
    // These two replace the text item's handlers for slots, and both call the replaced one
    // themselves.
    TaskType_SetHandlerNoArg(SaveSlot_Type, QTASK_EVENT_DELETE, SaveSlot_OnDelete);
    TaskType_SetHandler(SaveSlot_Type, Screen_GetDrawEvent(), SaveSlot_OnDraw);
}

void ComputerSaveMenu_DeleteType() { TaskType_DeleteAndClear(&ComputerSaveMenu_Type); }
void SaveSlot_DeleteType() { TaskType_DeleteAndClear(&SaveSlot_Type); }
