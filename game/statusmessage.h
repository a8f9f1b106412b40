// Status messages: the short texts typed into boxes in the upper left of the
// screen during a mission (briefings over the radio, hints, "Saving
// complete", picked-up ammunition). A StatusMessage task waits for its send
// condition, then shows its lines one after the other, each for its share
// of the duration, plays its voice with lip-sync on the faces it names and
// writes every line it shows to the map computer's log. The message screen,
// a child of the HUD, holds up to 24 of them at once and types them in.
// Cut-scene messages are subtitles at the bottom and are never logged; in
// multiplayer a message goes straight to the HUD's status lines.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "render/sprite.h"

struct TextObj;

// The message screen's slots: messages shown at once.
constexpr int STATUSMESSAGE_SLOTS = 24;
// A language key (one line of a "Text" list) without its terminator.
constexpr int STATUSMESSAGE_KEY_CHARS = 255;
// A box's text buffer (and a line's text) with its terminator.
constexpr int STATUSMESSAGE_TEXT_SIZE = 4096;
// "Sprite" and "Sound" names with their terminator.
constexpr int STATUSMESSAGE_NAME_SIZE = 256;
// Level task ids a "Morph QTask IDs" list may name: 0 .. 4095.
constexpr int32_t STATUSMESSAGE_MORPH_ID_LIMIT = 4096;
// The faces one message moves; further ids are warned about and ignored.
constexpr int STATUSMESSAGE_MORPH_IDS = 64;
// "TickSent" of a message that has started but shows no line yet.
constexpr int32_t STATUSMESSAGE_NOT_SENT = -10000000;
// The lines a box shows and the lines its text is laid out into.
constexpr int STATUSMESSAGE_BOX_LINES = 3;
constexpr int STATUSMESSAGE_LAYOUT_LINES = 9;
// The four message sprites, in the order of the names below.
constexpr int STATUSMESSAGE_SPRITES = 4;
// Steps a fully typed box stays before its message counts as printed.
constexpr int32_t STATUSMESSAGE_HOLD_STEPS = 30;
// The step from which a box types, and the steps per character.
constexpr int32_t STATUSMESSAGE_TYPE_START = 9;
constexpr int32_t STATUSMESSAGE_TYPE_STEPS = 2;
// "Duration" limits and default, in seconds.
constexpr float STATUSMESSAGE_DURATION_DEFAULT = 5.0f;
constexpr float STATUSMESSAGE_DURATION_MAX = 100.0f;

struct StatusMessage {
    QTask task;                               // an EditorRigidObj
    Vec3d position;                           // "Position"
    Matrix33 orientation;                     // "Orientation"
    LevelExpression send;                     // "Send"
    char* text;                               // "Text" (owned, NULL when empty)
    char sprite[STATUSMESSAGE_NAME_SIZE];     // "Sprite"
    char sound[STATUSMESSAGE_NAME_SIZE];      // "Sound"
    int8_t isSendOnce;                        // "Is send once"
    int8_t isCutscene;                        // "Cutscene message"
    float duration;                           // "Duration", seconds
    char* morphIdText;                        // "Morph QTask IDs" (owned, NULL when empty)
    // Saved state.
    int32_t tickSent;                         // "TickSent": the level tick the current line was shown at
    int32_t finishedDisplay;                  // "FinishedDisplay": showings finished (-1 none)
    int32_t ticksSinceFinishedDisplay;        // "TicksSinceFinishedDisplay"
    int8_t isForceSend;                       // "isForceSend": shows at once, once, then deletes itself
    int8_t isDisplay;                         // "isDisplay"
    int8_t isSent;                            // "isSent"
    int8_t isFinishedDisplay;                 // "isFinishedDisplay"
    int8_t isFinishedPrinting;                // "isFinishedPrinting": its box is typed and held
    int32_t nTicks;                           // "nTicks": steps displayed (the lip-sync index)
    // Working state.
    int8_t keys;                              // 1: the text is a list of language keys
    int8_t hasLine;                           // a current line was taken
    int8_t symbolsRegistered;
    int32_t parsePos;                         // where the next line starts; -1 at the end
    int32_t lineCount;                        // lines of the text
    int32_t totalLength;                      // their texts' lengths together
    int32_t slot;                             // the message screen's slot, -1 none
    QTaskRef* soundInstance;                  // the playing voice, NULL none
    int32_t morphIdCount;
    int16_t morphIds[STATUSMESSAGE_MORPH_IDS];
    char line[STATUSMESSAGE_TEXT_SIZE];       // the current line's text
};

// One box of the message screen.
struct StatusMessageSlot {
    int8_t used;
    QTaskRef* message;
    int32_t steps;                            // steps since it was added
    int32_t completeSteps;                    // steps since its text was complete
    float widthFactor, heightFactor;          // the box's opening, 0 .. 1
    Sprite* sprite;                           // one of the screen's message sprites, NULL none
    TextObj* lines[STATUSMESSAGE_BOX_LINES];
    int32_t typed;                            // characters typed
    int32_t length;                           // characters of the text
    int32_t boxHeight, boxWidth;
    int8_t isCutscene;
    char text[STATUSMESSAGE_TEXT_SIZE];
};

struct StatusMessageScreen {
    QTask task;
    StatusMessageSlot slots[STATUSMESSAGE_SLOTS];
    Sprite spriteRecords[STATUSMESSAGE_SPRITES];
    Sprite* sprites[STATUSMESSAGE_SPRITES];   // NULL where the file is missing
    Sprite* lineFont;                         // "font1.fnt"
    Sprite* subtitleFont;                     // "font4.fnt"
    Sprite* hudFont;                          // the HUD's font: the stack starts below its lines
    const char* hudFontName;                  // the name it was taken by
};

extern uint16_t StatusMessage_Type;
extern uint16_t StatusMessageScreen_Type;
void StatusMessage_Register();
void StatusMessage_Unregister();
void StatusMessageScreen_Register();
void StatusMessageScreen_DeleteType();

// --- Messages ---------------------------------------------------------------------------------
// Shows a message under the parent at once and once (a text of language keys
// when keys is set), deleting itself when it is done; NULL in multiplayer,
// where the text goes straight to the HUD's status lines, and without a parent.
QTask* StatusMessage_New(QTask* parent, const char* text, const char* sprite, const char* sound, int keys);
// Deletes every status message that has no level task id (after loading a saved game).
void StatusMessage_DeleteUnlisted();
// Empties the slots of the current message screen.
void StatusMessage_RemoveAll();
// After a saved game was loaded by the player: the Game keeps no status node
// of its own (the messages live under their screen), so nothing is released.
void Game_ReleaseStatusNode();
// The messages that exist (tests and the tool).
int32_t StatusMessage_GetCount();
// Loads and releases "LANGUAGE:messages.res"; a missing archive is fatal.
void StatusMessage_LoadTexts();
void StatusMessage_UnloadTexts();

// --- Text parsing (bounded; also the fuzz entry's door) ------------------------------------------
// Takes the next line of a text from *pos: with keys set the key up to the
// next comma, tab, line end or "//" (blanks around it trimmed, at most 255
// characters; a longer key is cut with a warning), then skips separators
// and comment lines; *pos becomes -1 at the end. The key (or with keys
// clear the whole text, cut to the box) is copied to out. Returns 1 when a
// line was taken, 0 at the end.
int StatusMessage_ParseLine(const char* text, int32_t* pos, int keys, char* out, int32_t outSize);
// The level task ids of a "Morph QTask IDs" text (numbers separated by
// commas, tabs, line ends or blanks): each valid id in 0 .. 4095 into ids
// (up to capacity); anything else is warned about (naming the owner) and
// skipped. The count stored.
int32_t StatusMessage_ParseMorphIds(const char* text, int16_t* ids, int32_t capacity,
                                    const char* owner = "StatusMessage");
// The lip-sync value of a sound at a step: 0 past the end of its data or without data.
int32_t StatusMessage_LipSyncValue(const char* sound, int32_t step);

// --- The message screen -----------------------------------------------------------------------
// A message screen under the HUD (its second child).
QTask* StatusMessageScreen_New(QTask* statusScreen);
// The screen made last and not yet deleted (NULL when none).
QTask* StatusMessageScreen_GetCurrent();
// Puts the message's current line into the first free slot: the slot, or -1 when all 24 are used.
int32_t StatusMessageScreen_AddMessage(QTask* screen, QTask* message);
void StatusMessageScreen_RemoveMessage(int32_t slot, QTask* screen);
// The message of a used slot (NULL otherwise).
QTask* StatusMessageScreen_GetMessage(int32_t slot, QTask* screen);
// A slot's record (NULL outside the slots or for another task).
const StatusMessageSlot* StatusMessageScreen_GetSlot(QTask* screen, int32_t slot);
// Lays a text out into lines no wider than width on the font (at the last
// blank before the limit, or at a line end), at most 9; the last three
// lines into out (empty when fewer). Returns the lines made.
int32_t StatusMessageScreen_Layout(const Sprite* font, const char* text, int32_t length, float width,
                                   char out[STATUSMESSAGE_BOX_LINES][STATUSMESSAGE_NAME_SIZE]);
