// Status messages and the message screen: the StatusMessage task type
// (send condition, lines of language keys, voice and lip-sync, the map
// computer's log) and the StatusMessageScreen task type under the HUD, which
// opens a box for each message and types its line in.
#include "game/statusmessage.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/flowclock.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/ptrarray.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "core/serialize.h"
#include "game/computerobjectives.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/levelflow.h"
#include "menus/language.h"
#include "menus/statusscreen.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "sound/soundres.h"
#include "world/boneobj.h"
#include "world/editorobj.h"

// Both type ids stay undefined until their Register functions run. StatusMessage_New and
// StatusMessageScreen_New test for that value and return NULL, so a call before registration
// creates nothing.
uint16_t StatusMessage_Type = QTASK_TYPE_UNDEFINED;
uint16_t StatusMessageScreen_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr const char* STATUSMESSAGE_TEXTS = "LANGUAGE:messages.res";
constexpr const char* STATUSMESSAGE_LINE_FONT = "LOCAL:common/fonts/font1.fnt";
constexpr const char* STATUSMESSAGE_SUBTITLE_FONT = "LOCAL:common/fonts/font4.fnt";
// The HUD's text font, the first of these that is there: the message stack
// starts three of its lines below the HUD's top lines.
constexpr const char* STATUSMESSAGE_HUD_FONTS[] = {"STATUSSCREEN:fontmp.fnt", "LOCAL:common/fonts/font3.fnt"};
// The position in this table is also the index into the screen's sprites. A message picks its
// picture by comparing its "Sprite" text with these names exactly, prefix included; any other text
// gives a box without a picture.
constexpr const char* STATUSMESSAGE_SPRITE_NAMES[STATUSMESSAGE_SPRITES] = {
    "STATUSSCREEN:iska.spr", "STATUSSCREEN:note.spr", "STATUSSCREEN:ammo.spr", "STATUSSCREEN:weapon.spr"};
// The bone object's word that holds its morph value (the lip-sync writes it).
constexpr int STATUSMESSAGE_MORPH_WORD = 0;
// The list of all messages: its first capacity and growth.
constexpr int STATUSMESSAGE_LIST_CAPACITY = 128;
constexpr int STATUSMESSAGE_LIST_GROW = 32;

ParamList* statusmessage_params;
ParamList* statusmessage_saved;
// Holds plain pointers to the live messages: StatusMessage_Create adds one and
// StatusMessage_Delete takes it out. Destroying the list does not delete the messages.
PtrArray* statusmessage_list;
QTask* statusmessage_screen;    // the message screen made last
// Set only when StatusMessage_LoadTexts loaded the archive itself, so that
// StatusMessage_UnloadTexts leaves alone an archive that was already there.
int8_t statusmessage_textsLoaded;

StatusMessage* StatusMessage_Of(QTask* task) { return reinterpret_cast<StatusMessage*>(task); }
StatusMessageScreen* MessageScreen_Of(QTask* task) { return reinterpret_cast<StatusMessageScreen*>(task); }

bool StatusMessage_IsMultiplayer() { return Game_GetMode() != 0; }

// The level flow's tick (ticks since the level started), 0 without a level flow.
int32_t StatusMessage_LevelTick() {
    const LevelFlow* flow = LevelFlow_GetCurrent();
    return flow != nullptr ? flow->tick : 0;
}

// A blank is not a separator, so a key may contain blanks; ParseLine trims the ones around it.
// IsComment looks at the second character only after a first '/', so it does not read past the
// terminator.
bool StatusMessage_IsSeparator(char c) { return c == ',' || c == '\t' || c == '\n' || c == '\r'; }
bool StatusMessage_IsComment(const char* text, int32_t pos) { return text[pos] == '/' && text[pos + 1] == '/'; }

// Skips separators, blanks and comments (from "//" to the line end) from pos: the next key's start.
int32_t StatusMessage_SkipSeparators(const char* text, int32_t pos) {
    // Goes round again after each comment, because more separators or another comment may follow.
    // A comment's skip stops on its newline, which the next pass takes as a separator, or on the
    // terminator, where the comment test fails and the position is returned.
    for (;;) {
        while (StatusMessage_IsSeparator(text[pos]) || text[pos] == ' ') {
            pos++;
        }
        if (!StatusMessage_IsComment(text, pos)) {
            return pos;
        }
        while (text[pos] != '\0' && text[pos] != '\n') {
            pos++;
        }
    }
}

// Copies at most outSize - 1 characters of text, always terminated; the length copied.
int32_t StatusMessage_CopyCut(char* out, int32_t outSize, const char* text, int32_t length) {
    // Needs outSize of at least 1. With outSize 8 and a length of 10, seven characters are copied
    // and out[7] becomes the terminator. A caller sees the cut by comparing the result with the
    // length it passed.
    if (length > outSize - 1) {
        length = outSize - 1;
    }
    std::memcpy(out, text, static_cast<size_t>(length));
    out[length] = '\0';
    return length;
}

// The text a line shows: the language text of a key, the line itself without keys.
const char* StatusMessage_LineText(const char* line, int keys) { return keys ? Language_GetText(line) : line; }

// The next line of the message into its line buffer; 0 at the end of its text.
int StatusMessage_NextLine(StatusMessage* m) {
    // The key is parsed into a local buffer first, since the language text that replaces it can be
    // much longer or shorter. At the end of the text m->line and hasLine keep the last line, so
    // its share of the duration can still be computed while the box finishes.
    char key[STATUSMESSAGE_TEXT_SIZE];
    if (!StatusMessage_ParseLine(m->text, &m->parsePos, m->keys, key, sizeof(key))) {
        return 0;
    }
    const char* text = StatusMessage_LineText(key, m->keys);
    StatusMessage_CopyCut(m->line, sizeof(m->line), text, static_cast<int32_t>(std::strlen(text)));
    m->hasLine = 1;
    return 1;
}

// Clears the current line along with the position: while hasLine is 0, StatusMessage_LineSteps
// answers with the whole duration instead of the share of a line from an earlier showing.
void StatusMessage_Rewind(StatusMessage* m) {
    m->parsePos = 0;
    m->hasLine = 0;
    m->line[0] = '\0';
}

// Counts the lines and sums the lengths of their texts (each cut to the box).
void StatusMessage_CountLines(StatusMessage* m) {
    // Walks the text with a position of its own, so a showing in progress is not moved. Lengths
    // are capped the same way NextLine cuts them; otherwise the shares of the lines would not add
    // up to the duration.
    m->lineCount = 0;
    m->totalLength = 0;
    int32_t pos = 0;
    char key[STATUSMESSAGE_TEXT_SIZE];
    while (StatusMessage_ParseLine(m->text, &pos, m->keys, key, sizeof(key))) {
        const size_t length = std::strlen(StatusMessage_LineText(key, m->keys));
        m->lineCount++;
        m->totalLength += static_cast<int32_t>(length < STATUSMESSAGE_TEXT_SIZE ? length : STATUSMESSAGE_TEXT_SIZE - 1);
    }
}

// --- Voice and lip-sync --------------------------------------------------------------------------

// The voice starts when the message names one and none plays: its length becomes the duration.
void StatusMessage_StartSound(StatusMessage* m) {
    // A reference whose task is gone does not count as playing, so the voice can start again at
    // the next showing. The stale reference is released further down, before it is overwritten.
    if (m->sound[0] == '\0' || QTaskRef_GetTask(m->soundInstance) != nullptr) {
        return;
    }
    QTask* instance = SoundDef_CreateInstance(m->sound, &m->task);
    if (instance == nullptr) {
        return;
    }
    if (m->soundInstance != nullptr) {
        Task_ReleaseRef(m->soundInstance);
    }
    m->soundInstance = Task_NewRef(instance);
    // Turns the length in ticks into seconds, replacing the "Duration" parameter. LineSteps
    // multiplies by GAME_FREQUENCY again, so the lines together last about as long as the voice.
    // When no instance could be created, the parameter's value stays in force.
    m->duration = static_cast<float>(SoundDef_GetLength(instance)) / static_cast<float>(GAME_FREQUENCY);
    if (SetSoundRelativeToMicrophone_Event != QTASK_EVENT_UNDEFINED) {
        uint8_t relative = 1;
        Task_SendEvent(instance, SetSoundRelativeToMicrophone_Event, &relative);
    }
}

void StatusMessage_StopSound(StatusMessage* m) {
    if (m->soundInstance == nullptr) {
        return;
    }
    // The task has to be looked up before the reference is released, because the reference must
    // not be used afterwards. The lookup gives NULL when the sound has already ended and its task
    // is gone; then only the reference is given back.
    QTask* instance = QTaskRef_GetTask(m->soundInstance);
    Task_ReleaseRef(m->soundInstance);
    m->soundInstance = nullptr;
    if (instance != nullptr) {
        Task_Delete(instance);
    }
}

// Every face the message names gets this step's lip-sync value as its morph value.
void StatusMessage_SetLipSync(StatusMessage* m) {
    if (m->morphIdCount == 0 || BoneDynCubeObj_Type == QTASK_TYPE_UNDEFINED) {
        return;
    }
    // One value is looked up per step and shared by the faces. Past the end of the voice's table
    // it is 0, so the faces are set back to 0 while the message is still displayed.
    const int32_t value = StatusMessage_LipSyncValue(m->sound, m->nTicks);
    for (int32_t i = 0; i < m->morphIdCount; i++) {
        QTask* face = LevelQTaskID_GetTask(m->morphIds[i]);
        // The ids come from level data and may name a missing task or one of another type; the
        // type test is what makes the cast to BoneDynCubeObj valid.
        if (face != nullptr && TaskType_IsA(face->type, BoneDynCubeObj_Type)) {
            reinterpret_cast<BoneDynCubeObj*>(face)->words[STATUSMESSAGE_MORPH_WORD] = value;
        }
    }
}

// --- The message's screen slot --------------------------------------------------------------------

void StatusMessage_LeaveScreen(StatusMessage* m) {
    // Slot -1 means no box, and calling this again then does nothing. The index must be reset
    // here: the slot may be given to another message next, and a stale index would remove that
    // message's box.
    if (m->slot >= 0 && statusmessage_screen != nullptr) {
        StatusMessageScreen_RemoveMessage(m->slot, statusmessage_screen);
    }
    m->slot = -1;
}

void StatusMessage_EnterScreen(StatusMessage* m) {
    // The old box goes first, so a message holds at most one slot and its own slot is free again
    // for the new line. AddMessage returns -1 when the slots are full; the message then runs on
    // without a box.
    StatusMessage_LeaveScreen(m);
    if (statusmessage_screen != nullptr) {
        m->slot = StatusMessageScreen_AddMessage(statusmessage_screen, &m->task);
    }
}

// --- Script variables ---------------------------------------------------------------------------

struct StatusMessageVariable {
    const char* suffix;
    size_t offset;
    int32_t size;
};
// The suffixes are the names under which scripts see the fields, so their spelling is part of the
// script interface. The last column is the field's size in bytes and must follow the type of the
// field.
constexpr StatusMessageVariable STATUSMESSAGE_VARIABLES[] = {
    {".isSendt", offsetof(StatusMessage, isSent), 1},
    {".nTickSendt", offsetof(StatusMessage, tickSent), 4},
    {".isFinishedDisplay", offsetof(StatusMessage, isFinishedDisplay), 1},
    {".nFinishedDisplay", offsetof(StatusMessage, finishedDisplay), 4},
    {".nTicksSinceFinishedDisplay", offsetof(StatusMessage, ticksSinceFinishedDisplay), 4},
};

void StatusMessage_RegisterSymbols(QTask* task, void*) {
    StatusMessage* m = StatusMessage_Of(task);
    // The flag makes registering and removing safe to repeat, in step with each other. What is
    // published is the address of the field inside the task, so the names have to go before the
    // task does; StatusMessage_Delete sees to that.
    if (m->symbolsRegistered) {
        return;
    }
    for (const StatusMessageVariable& v : STATUSMESSAGE_VARIABLES) {
        EditorRigidObj_PublishInt(task, v.suffix, reinterpret_cast<char*>(m) + v.offset, v.size);
    }
    m->symbolsRegistered = 1;
}

void StatusMessage_RemoveSymbols(QTask* task, void*) {
    StatusMessage* m = StatusMessage_Of(task);
    if (!m->symbolsRegistered) {
        return;
    }
    for (const StatusMessageVariable& v : STATUSMESSAGE_VARIABLES) {
        EditorRigidObj_RemoveInt(task, v.suffix);
    }
    m->symbolsRegistered = 0;
}

// --- Handlers ---------------------------------------------------------------------------------------

void StatusMessage_Create(QTask* task, void*) {
    StatusMessage* m = StatusMessage_Of(task);
    // Clears what lies behind the QTask base and leaves the base, already set up by the task
    // system, untouched. The fields whose start value is not zero must therefore be set after this
    // line.
    std::memset(reinterpret_cast<char*>(m) + sizeof(QTask), 0, sizeof(StatusMessage) - sizeof(QTask));
    LevelExpression_Init(&m->send);
    Matrix_SetIdentity(&m->orientation);
    m->duration = STATUSMESSAGE_DURATION_DEFAULT;
    // Starts at -1 so that the first finished showing brings it to 0 and the second to 1.
    m->finishedDisplay = -1;
    // Zero would be a valid slot, so the cleared value has to be replaced: otherwise the first
    // LeaveScreen would remove the box of whichever message owns slot 0.
    m->slot = -1;
    m->keys = 1;
    m->parsePos = 0;
    if (statusmessage_list == nullptr) {
        statusmessage_list = PtrArray_Create(STATUSMESSAGE_LIST_CAPACITY, STATUSMESSAGE_LIST_GROW, 1);
    }
    PtrArray_Add(statusmessage_list, m);
}

void StatusMessage_FreeText(char** text) {
    if (*text != nullptr) {
        Mem_Free(*text);
        *text = nullptr;
    }
}

void StatusMessage_Delete(QTask* task, void*) {
    StatusMessage* m = StatusMessage_Of(task);
    // The box goes first, while the slot index is still valid, then the voice and the published
    // names that point into this task. When StatusMessage_Finish has already done the first two,
    // these calls find slot -1 and no sound and do nothing.
    StatusMessage_LeaveScreen(m);
    StatusMessage_StopSound(m);
    StatusMessage_RemoveSymbols(task, nullptr);
    // The list can be gone already, since StatusMessage_Unregister destroys it and sets it to
    // NULL.
    if (statusmessage_list != nullptr) {
        PtrArray_Remove(statusmessage_list, m);
    }
    LevelExpression_Free(&m->send);
    StatusMessage_FreeText(&m->text);
    StatusMessage_FreeText(&m->morphIdText);
}

// UpdateInternalData: "Send" compiled, the text rewound and its lines counted, the faces read.
void StatusMessage_UpdateInternalData(QTask* task, void*) {
    StatusMessage* m = StatusMessage_Of(task);
    LevelExpression_Compile(&m->send, task);
    // Written as a negated comparison so that a duration that is not a number also becomes 0;
    // "duration < 0" would let it through to the step calculation.
    if (!(m->duration >= 0.0f)) {
        m->duration = 0.0f;
    } else if (m->duration > STATUSMESSAGE_DURATION_MAX) {
        m->duration = STATUSMESSAGE_DURATION_MAX;
    }
    // The text may have changed, so the old position and the old sum of lengths no longer fit it.
    // Both are renewed together because LineSteps divides the current line's length by that sum.
    StatusMessage_Rewind(m);
    StatusMessage_CountLines(m);
    char owner[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, owner, sizeof(owner));
    m->morphIdCount = StatusMessage_ParseMorphIds(m->morphIdText, m->morphIds, STATUSMESSAGE_MORPH_IDS, owner);
}

// The frame of a displayed message's current line: its share of the duration in steps.
int32_t StatusMessage_LineSteps(const StatusMessage* m) {
    const float all = static_cast<float>(GAME_FREQUENCY) * m->duration;
    // Covers a message without text and the time before the first line, and keeps the division
    // below away from a zero total. A message with only a voice is thus held for the voice's whole
    // length.
    if (!m->hasLine || m->totalLength <= 0) {
        return static_cast<int32_t>(all + 0.5f);
    }
    // With a duration of 8 seconds and lines of 10 and 30 characters, the first gets 8 * 10 / 40 =
    // 2 seconds and the second 6. Adding 0.5 rounds to the nearest step, which works because the
    // value is not negative.
    const float share = all * static_cast<float>(std::strlen(m->line)) / static_cast<float>(m->totalLength);
    return static_cast<int32_t>(share + 0.5f);
}

// Starts a showing: the first line is taken at once (its time counts from the start mark).
void StatusMessage_Start(StatusMessage* m) {
    // The mark replaces the tick of an earlier showing. RunSingle also tests for it, so that a
    // message without any line does not finish in the step in which it starts.
    m->tickSent = STATUSMESSAGE_NOT_SENT;
    m->isDisplay = 1;
    m->isFinishedDisplay = 0;
    // Must come before the first use of LineSteps in the same step, because the voice's length
    // replaces the duration that is shared out among the lines.
    StatusMessage_StartSound(m);
    m->isSent = 1;
}

/*
StatusMessage_Finish: the showing ends; a forced message deletes itself
(true: the task is gone), any other waits again with its text rewound.
*/
bool StatusMessage_Finish(StatusMessage* m) {
    StatusMessage_LeaveScreen(m);
    StatusMessage_StopSound(m);
    // The caller must not touch the message after true is returned. StatusMessage_New sets this
    // flag, so messages made from code clean themselves up, while those placed in a level stay and
    // can be shown again.
    if (m->isForceSend) {
        Task_Delete(&m->task);
        return true;
    }
    m->nTicks = 0;
    m->isDisplay = 0;
    m->isFinishedDisplay = 1;
    m->finishedDisplay++;
    StatusMessage_Rewind(m);
    return false;
}

bool StatusMessage_SendHolds(StatusMessage* m) {
    // A forced message needs no expression. For the others, a missing, empty or uncompiled "Send"
    // counts as false, so such a message is not sent by itself.
    if (m->isForceSend) {
        return true;
    }
    const LevelExpression* e = &m->send;
    if (e->source == nullptr || e->source[0] == '\0' || !LevelExpression_IsValid(e)) {
        return false;
    }
    return Script_RealToInt(LevelExpression_Evaluate(&m->send, &m->task)) != 0;
}

/*
StatusMessage_RunSingle: waits for the send condition, then shows line
after line, each for its share of the duration; after the last line the
message finishes once its box is typed and held (a message with no box,
because it has no line or no slot was free, does not wait for one).
Returns false when the message deleted itself.
*/
bool StatusMessage_RunSingle(StatusMessage* m) {
    if (m->isFinishedDisplay) {
        m->ticksSinceFinishedDisplay++;
        // Leaving before the condition is tested is what keeps a send-once message from showing a
        // second time. Without the flag, the message starts again as soon as "Send" holds, even in
        // the step after it finished.
        if (m->isSendOnce) {
            return true;
        }
    }
    if (!m->isDisplay && StatusMessage_SendHolds(m)) {
        StatusMessage_Start(m);
    }
    if (!m->isDisplay) {
        return true;
    }
    // Runs before nTicks is raised, so the first step of a showing uses entry 0 of the voice's
    // table. StatusMessage_Finish sets nTicks back to 0 for the next showing.
    StatusMessage_SetLipSync(m);
    m->nTicks++;
    const int32_t tick = StatusMessage_LevelTick();
    // The comparison includes the last tick: a line taken at tick 100 with a share of 50 steps
    // stays through tick 150, and the next one is taken at 151.
    if (m->tickSent + StatusMessage_LineSteps(m) >= tick) {
        return true;
    }
    if (StatusMessage_NextLine(m)) {
        // The new line replaces the box of the previous one, even when that was not fully typed
        // yet. Only the last line is waited for until it has been typed and held.
        StatusMessage_EnterScreen(m);
        m->tickSent = tick;
        return true;
    }
    // Reached when no line is left. A slot below 0 counts as printed, since without a box nobody
    // would set isFinishedPrinting; this also lets a message finish whose box was removed by
    // StatusMessage_RemoveAll.
    const bool printed = m->isFinishedPrinting || m->slot < 0;
    if (m->tickSent != STATUSMESSAGE_NOT_SENT && printed) {
        if (StatusMessage_Finish(m)) {
            return false;
        }
    }
    // Two cases get here with the message still displayed: its box is not done, and it is checked
    // again after another share of the last line; or it has no line at all, and the whole duration
    // starts to count now.
    m->tickSent = tick;
    return true;
}

// Multiplayer: the line goes straight to the HUD's status lines when the condition holds.
void StatusMessage_RunMultiplayer(StatusMessage* m) {
    // Once sent, the message does nothing more than count steps: finishedDisplay is 0 in the step
    // of sending and grows by one per step after it, unlike in single player, where it counts
    // showings.
    if (m->isSent) {
        m->finishedDisplay++;
        return;
    }
    if (!StatusMessage_SendHolds(m)) {
        return;
    }
    // Only the first line of the text is used here; there is no box, no voice and no timing, so
    // the display flags are set at once below.
    if (!m->hasLine) {
        StatusMessage_NextLine(m);
    }
    StatusScreen_AddLoggedMessage(m->line, 0);
    m->isFinishedPrinting = 1;
    m->finishedDisplay = 0;
    m->isSent = 1;
}

void StatusMessage_Run(QTask* task, void*) {
    StatusMessage* m = StatusMessage_Of(task);
    if (StatusMessage_IsMultiplayer()) {
        StatusMessage_RunMultiplayer(m);
    } else if (!StatusMessage_RunSingle(m)) {
        // The message has deleted itself, so task must not be used any more, not even to run its
        // children.
        return;
    }
    EditorRigidObj_RunChildren(task);
}

// Taken out of the world: the voice stops and the box goes.
void StatusMessage_OnRemove(QTask* task, void*) {
    StatusMessage* m = StatusMessage_Of(task);
    // isDisplay is left as it is. With slot -1 a message that still runs counts as printed and
    // finishes when its lines are through.
    StatusMessage_StopSound(m);
    StatusMessage_LeaveScreen(m);
}

// DeSerialize: the text rewound and no slot, then the saved fields as they were written.
void StatusMessage_DeSerialize(QTask* task, void* data) {
    StatusMessage* m = StatusMessage_Of(task);
    // Neither the reading position nor the slot is among the saved fields, so both are set here: a
    // message saved in the middle of a showing reads its text from the first line again and asks
    // the screen for a new slot.
    StatusMessage_Rewind(m);
    m->slot = -1;
    TaskType_CallBaseHandler(StatusMessage_Type, Serialize_GetDeSerializeEvent(), task, data);
}

void StatusMessage_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = statusmessage_params; }
void StatusMessage_GetSerializeParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = statusmessage_saved;
}

// --- The message screen --------------------------------------------------------------------------

float MessageScreen_Width() {
    const DisplayMode* mode = Display_GetMode();
    return static_cast<float>(mode != nullptr ? mode->width : 640);
}
float MessageScreen_Height() {
    const DisplayMode* mode = Display_GetMode();
    return static_cast<float>(mode != nullptr ? mode->height : 480);
}

// A font from the loaded font archive or its own file; NULL when neither has it (nothing is drawn with it).
Sprite* MessageScreen_LoadFont(const char* name) {
    // Looks for the name first, so Font_Get is called only for a font that is there; the users of
    // the fonts handle NULL.
    return Resource_Find(name, nullptr) || File_Exists(name) ? Font_Get(name) : nullptr;
}
// The font is released by name, so the name must be the one it was loaded with. That is why the
// screen remembers hudFontName, whose font is the first of several candidates.
void MessageScreen_ReleaseFont(Sprite** font, const char* name) {
    if (*font != nullptr) {
        Font_ReleaseByName(name);
        *font = nullptr;
    }
}

void MessageScreen_FreeSlot(StatusMessageSlot* slot) {
    // The loop takes references to the pointers so that they are really set to NULL in the slot.
    // The sprite is not freed, as it belongs to the screen and is shared by the slots; the old
    // text may stay, since AddMessage overwrites it.
    for (TextObj*& line : slot->lines) {
        if (line != nullptr) {
            TextObj_Free(line);
            line = nullptr;
        }
    }
    if (slot->message != nullptr) {
        Task_ReleaseRef(slot->message);
        slot->message = nullptr;
    }
    slot->used = 0;
}

// Removes every message from the screen's slots (the messages keep waiting or running).
void MessageScreen_Clear(QTask* screen) {
    for (int32_t i = 0; i < STATUSMESSAGE_SLOTS; i++) {
        // The message has to be fetched before its slot is freed, because that releases the
        // reference to it. Setting its slot to -1 keeps it from later removing a box that has gone
        // to another message in the same slot.
        QTask* message = StatusMessageScreen_GetMessage(i, screen);
        if (message != nullptr) {
            StatusMessage_Of(message)->slot = -1;
        }
        StatusMessageScreen_RemoveMessage(i, screen);
    }
}

void MessageScreen_Create(QTask* task, void*) {
    StatusMessageScreen* s = MessageScreen_Of(task);
    std::memset(reinterpret_cast<char*>(s) + sizeof(QTask), 0, sizeof(StatusMessageScreen) - sizeof(QTask));
    for (int i = 0; i < STATUSMESSAGE_SPRITES; i++) {
        const char* name = STATUSMESSAGE_SPRITE_NAMES[i];
        // A missing picture leaves the pointer NULL and the boxes are drawn without it. The
        // pointers lead into spriteRecords of this same task, so the records must stay where they
        // are while slots use them.
        if ((Resource_Find(name, nullptr) || File_Exists(name)) && Sprite_Load(&s->spriteRecords[i], name) != nullptr) {
            s->sprites[i] = &s->spriteRecords[i];
        }
    }
    s->lineFont = MessageScreen_LoadFont(STATUSMESSAGE_LINE_FONT);
    s->subtitleFont = MessageScreen_LoadFont(STATUSMESSAGE_SUBTITLE_FONT);
    for (const char* name : STATUSMESSAGE_HUD_FONTS) {
        // Stops loading at the first font found; the name stored last then belongs to the loaded
        // font, as ReleaseFont needs it.
        if (s->hudFont == nullptr) {
            s->hudFont = MessageScreen_LoadFont(name);
            s->hudFontName = name;
        }
    }
    // A newly made screen becomes the one that messages use, and the computer's log starts empty
    // with it.
    statusmessage_screen = task;
    ComputerLog_Clear();
}

void MessageScreen_Delete(QTask* task, void*) {
    StatusMessageScreen* s = MessageScreen_Of(task);
    // The slots go before the fonts and sprites, because their text objects were created with
    // these fonts and the slots point to these sprites.
    MessageScreen_Clear(task);
    for (int i = 0; i < STATUSMESSAGE_SPRITES; i++) {
        if (s->sprites[i] != nullptr) {
            Sprite_Free(s->sprites[i]);
            s->sprites[i] = nullptr;
        }
    }
    MessageScreen_ReleaseFont(&s->lineFont, STATUSMESSAGE_LINE_FONT);
    MessageScreen_ReleaseFont(&s->subtitleFont, STATUSMESSAGE_SUBTITLE_FONT);
    MessageScreen_ReleaseFont(&s->hudFont, s->hudFontName);
    // Compared first, so that deleting an older screen does not take away a newer one that has
    // become current.
    if (statusmessage_screen == task) {
        statusmessage_screen = nullptr;
    }
}

// The typed part of a slot laid out into its three line objects.
void MessageScreen_LayoutSlot(StatusMessageScreen* s, StatusMessageSlot* slot, float width) {
    const Sprite* font = slot->isCutscene ? s->subtitleFont : s->lineFont;
    char lines[STATUSMESSAGE_BOX_LINES][STATUSMESSAGE_NAME_SIZE];
    // Laid out anew from the start of the text for each typed character. Layout returns the last
    // three lines, so a longer text scrolls up as it is typed. The font must be the one AddMessage
    // created the text objects with.
    StatusMessageScreen_Layout(font, slot->text, slot->typed, width, lines);
    for (int i = 0; i < STATUSMESSAGE_BOX_LINES; i++) {
        if (slot->lines[i] != nullptr) {
            TextObj_SetText(slot->lines[i], lines[i]);
        }
    }
}

void MessageScreen_StepSlot(StatusMessageScreen* s, StatusMessageSlot* slot) {
    // A cutscene line has no box to open and is complete from the start: it is laid out once in
    // step 0 and only its hold time is counted after that. On a 640 wide screen it may take
    // 0.96875 * 640 = 620 pixels.
    if (slot->isCutscene) {
        if (slot->steps == 0) {
            MessageScreen_LayoutSlot(s, slot, 0.96875f * MessageScreen_Width());
        } else {
            slot->completeSteps++;
        }
    } else if (slot->steps < 2) {
        // The box first grows to full height in steps 0 and 1, half each, and then in width by a
        // seventh per step. The width needs seven such steps, 2 to 8, so changing
        // STATUSMESSAGE_TYPE_START means changing this fraction too.
        slot->heightFactor += 0.5f;
    } else if (slot->steps < STATUSMESSAGE_TYPE_START) {
        slot->widthFactor += 1.0f / 7.0f;
    } else {
        // One character is added every STATUSMESSAGE_TYPE_STEPS steps, starting in the first
        // typing step. The 6 pixels taken off the width are 3 on either side, matching the offset
        // at which DrawBox places the text.
        if ((slot->steps - STATUSMESSAGE_TYPE_START) % STATUSMESSAGE_TYPE_STEPS == 0 && slot->typed < slot->length) {
            slot->typed++;
            MessageScreen_LayoutSlot(s, slot, static_cast<float>(slot->boxWidth - 6));
        }
        // Counts already in the step that types the last character. An empty line is complete at
        // once, so its box is held and finished too.
        if (slot->typed >= slot->length) {
            slot->completeSteps++;
        }
    }
    // Only reports that the box is done. The box stays on the screen until the message itself
    // takes its next line, finishes, or is removed.
    if (slot->completeSteps > STATUSMESSAGE_HOLD_STEPS) {
        QTask* message = QTaskRef_GetTask(slot->message);
        if (message != nullptr) {
            StatusMessage_Of(message)->isFinishedPrinting = 1;
        }
    }
    slot->steps++;
}

void MessageScreen_Run(QTask* task, void*) {
    // A pause freezes the opening, the typing and the hold time; drawing goes on in
    // MessageScreen_Draw, which does not test for it.
    if (Game_IsPaused()) {
        return;
    }
    StatusMessageScreen* s = MessageScreen_Of(task);
    for (StatusMessageSlot& slot : s->slots) {
        if (slot.used) {
            MessageScreen_StepSlot(s, &slot);
        }
    }
}

void MessageScreen_DrawLines(const StatusMessageSlot* slot, float x, float y) {
    for (TextObj* line : slot->lines) {
        if (line == nullptr) {
            // The text objects are missing when the font could not be loaded; then no text is
            // drawn.
            continue;
        }
        TextObj_SetPosition(line, x, y);
        TextObj_SetRGB(line, 51.2f, 76.8f, 128.0f);
        TextObj_Draw(line);
        y += static_cast<float>(TextObj_GetHeight(line));
    }
}

// One box: the sprite once opened, the three lines, and the box scaled by its opening.
void MessageScreen_DrawBox(const StatusMessageSlot* slot, float x, float y) {
    const Sprite* sprite = slot->sprite;
    const float spriteWidth = sprite != nullptr ? static_cast<float>(sprite->frames[0].width) : 0.0f;
    // The picture appears once typing has begun, but the text is placed to the right of it from
    // the start, so the text does not shift when it appears.
    if (sprite != nullptr && slot->steps > STATUSMESSAGE_TYPE_START) {
        Draw2D_Sprite(sprite, 0, x, y, 128.0f, 128.0f, 128.0f, 0, 0);
    }
    MessageScreen_DrawLines(slot, x + spriteWidth + 3.0f, y + 2.0f);
    const float fullWidth = spriteWidth + static_cast<float>(slot->boxWidth);
    const float fullHeight = static_cast<float>(slot->boxHeight);
    const float w = fullWidth * slot->widthFactor;
    const float h = fullHeight * slot->heightFactor;
    // Half of the missing size goes to each side, so the box opens from its centre: with a full
    // width of 200 and a factor of 0.5 it is 100 wide and starts 50 pixels to the right of x.
    const float bx = x + (fullWidth - w) * 0.5f;
    const float by = y + (fullHeight - h) * 0.5f;
    Draw2D_RectAlpha(bx, by, w, h, 0.0f, 0.0f, 0.0f, 0.33f, QVERTEX_VERTEX_ALPHA, 0);
    // The second, lighter layer is strong in the first steps and faint afterwards, which makes the
    // box flash as it opens.
    Draw2D_RectAlpha(bx, by, w, h, 51.2f, 51.2f, 51.2f, slot->steps <= 1 ? 0.75f : 0.15f, QVERTEX_VERTEX_ALPHA, 0);
    const float frame[3] = {65.28f, 80.64f, 125.44f};
    // The first corner is repeated as the fifth, so that four lines from corner i to corner i + 1
    // close the frame.
    const float corners[5][2] = {{bx, by}, {bx + w, by}, {bx + w, by + h}, {bx, by + h}, {bx, by}};
    for (int i = 0; i < 4; i++) {
        Draw2D_Line(corners[i][0], corners[i][1], 1.0f, corners[i + 1][0], corners[i + 1][1], 1.0f, frame, frame, 1.0f,
                    1.0f, 0, 0);
    }
}

void MessageScreen_Draw(QTask* task, void*) {
    StatusMessageScreen* s = MessageScreen_Of(task);
    const StatusMessageSlot* subtitle = nullptr;
    int32_t subtitleTick = 0;
    const float lineHeight = s->hudFont != nullptr ? static_cast<float>(Font_GetHeight(s->hudFont)) : 0.0f;
    // With a HUD line height of 12 the first box starts at 76 + 36 = 112; a box 40 high puts the
    // next one at 112 + 40 + 5 = 157. Boxes follow the order of the slots, not the age of the
    // messages, and close up when one leaves.
    float y = 76.0f + 3.0f * lineHeight;
    for (const StatusMessageSlot& slot : s->slots) {
        if (!slot.used) {
            continue;
        }
        QTask* message = QTaskRef_GetTask(slot.message);
        if (slot.isCutscene) {
            const int32_t tick = message != nullptr ? StatusMessage_Of(message)->tickSent : 0;
            // Subtitles would cover each other, so one is chosen: the line taken last. On equal
            // ticks the lower slot stays, and a slot whose message is gone counts as tick 0.
            if (subtitle == nullptr || tick > subtitleTick) {
                subtitle = &slot;
                subtitleTick = tick;
            }
            continue;
        }
        MessageScreen_DrawBox(&slot, 5.0f, y);
        y += static_cast<float>(slot.boxHeight) + 5.0f;
    }
    if (subtitle != nullptr) {
        // The position scales with the screen: at 640 by 480 it is 10 pixels from the left and
        // about 415 from the top.
        MessageScreen_DrawLines(subtitle, 0.015625f * MessageScreen_Width(), 0.8645833f * MessageScreen_Height());
    }
}

ScriptValue* MessageScreen_NativeClearMessages(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    StatusMessage_RemoveAll();
    return Script_SetRealValue(result, 1.0);
}

}  // namespace

// --- Parsing ---------------------------------------------------------------------------------------

int StatusMessage_ParseLine(const char* text, int32_t* pos, int keys, char* out, int32_t outSize) {
    // Returns 1 with a line in out, or 0 at the end. Position -1 marks the end and is stored as
    // soon as nothing follows the key, so the call that returns the last key already sets it and
    // the next call returns 0. An outSize of 0 is refused because not even the terminator would
    // fit.
    if (outSize <= 0) {
        return 0;
    }
    out[0] = '\0';
    if (text == nullptr || *pos < 0) {
        *pos = -1;
        return 0;
    }
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    // The position may come from a longer text than the one passed now; reading on from there
    // would go past the terminator.
    if (*pos > length) {
        *pos = -1;
        return 0;
    }
    if (!keys) {
        // The whole text is the one line.
        if (*pos != 0 || length == 0) {
            *pos = -1;
            return 0;
        }
        if (StatusMessage_CopyCut(out, outSize, text, length) < length) {
            DebugConsole_Printf("StatusMessage: a text of %d characters is cut to %d\n", length, outSize - 1);
        }
        *pos = length;
        return 1;
    }
    // For "A B , //x" followed by a new line with "C", start is 0 and the key ends at the comma,
    // position 4; trimming gives "A B". The position then skips the comma, the blank and the
    // comment and ends on "C" at 10.
    int32_t start = StatusMessage_SkipSeparators(text, *pos);
    if (text[start] == '\0') {
        *pos = -1;
        return 0;
    }
    int32_t end = start;
    while (text[end] != '\0' && !StatusMessage_IsSeparator(text[end]) && !StatusMessage_IsComment(text, end)) {
        end++;
    }
    int32_t last = end;
    while (last > start && text[last - 1] == ' ') {
        last--;
    }
    // A key is limited by the buffer and by STATUSMESSAGE_KEY_CHARS, whichever is smaller. The
    // copy below gets room + 1 because CopyCut counts the terminator.
    int32_t room = outSize - 1 < STATUSMESSAGE_KEY_CHARS ? outSize - 1 : STATUSMESSAGE_KEY_CHARS;
    if (last - start > room) {
        DebugConsole_Printf("StatusMessage: a key of %d characters is cut to %d\n", last - start, room);
    }
    int32_t kept = StatusMessage_CopyCut(out, room + 1, text + start, last - start);
    // Cutting a long key can leave a blank inside it at the new end; it would make the key differ
    // from its entry, so it is trimmed again.
    while (kept > 0 && out[kept - 1] == ' ') {
        out[--kept] = '\0';
    }
    *pos = StatusMessage_SkipSeparators(text, end);
    if (text[*pos] == '\0') {
        *pos = -1;
    }
    return 1;
}

// Unlike ParseLine, this also splits at blanks. From "7, x7, 12345" it stores 7 and reports the
// others, one for its letter and one for its length. Duplicates are kept, and the result is the
// number of ids stored, not the number found.
int32_t StatusMessage_ParseMorphIds(const char* text, int16_t* ids, int32_t capacity, const char* owner) {
    int32_t count = 0;
    if (text == nullptr) {
        return 0;
    }
    const char* p = text;
    while (*p != '\0') {
        while (*p == ',' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ' ') {
            p++;
        }
        if (*p == '\0') {
            break;
        }
        const char* start = p;
        while (*p != '\0' && *p != ',' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ' ') {
            p++;
        }
        const int32_t length = static_cast<int32_t>(p - start);
        int32_t value = 0;
        // At most four digits are accepted, so value cannot overflow before it is compared with
        // the limit. A minus sign is not a digit, which rules out negative ids as well.
        bool valid = length > 0 && length <= 4;
        for (int32_t i = 0; valid && i < length; i++) {
            valid = start[i] >= '0' && start[i] <= '9';
            value = value * 10 + (start[i] - '0');
        }
        if (!valid || value >= STATUSMESSAGE_MORPH_ID_LIMIT) {
            DebugConsole_Printf("%s: \"Morph QTask IDs\": '%.*s' is not a level task id (0 to %d)\n", owner,
                                length > 32 ? 32 : static_cast<int>(length), start,
                                STATUSMESSAGE_MORPH_ID_LIMIT - 1);
            continue;
        }
        // Goes on reading after the array is full, so that each surplus id is reported; none is
        // written past capacity.
        if (count >= capacity) {
            DebugConsole_Printf("%s: \"Morph QTask IDs\": more than %d ids, %d ignored\n", owner, capacity, value);
            continue;
        }
        ids[count++] = static_cast<int16_t>(value);
    }
    return count;
}

int32_t StatusMessage_LipSyncValue(const char* sound, int32_t step) {
    // 0 is the answer whenever there is no value: no voice, no table for it, or a step before its
    // start or past its end.
    if (sound == nullptr || sound[0] == '\0' || step < 0) {
        return 0;
    }
    int32_t count = 0;
    const int32_t* values = SoundSyn_Find(sound, &count);
    return values != nullptr && step < count ? values[step] : 0;
}

// --- Messages ----------------------------------------------------------------------------------------

QTask* StatusMessage_New(QTask* parent, const char* text, const char* sprite, const char* sound, int keys) {
    // In multiplayer no task is made: the text goes to the status lines at once and the result is
    // NULL. Callers therefore cannot take NULL as a sign that the message was not shown.
    if (StatusMessage_IsMultiplayer()) {
        if (text != nullptr && text[0] != '\0') {
            StatusScreen_AddLoggedMessage(keys ? Language_GetText(text) : text, 0);
        }
        return nullptr;
    }
    if (parent == nullptr || StatusMessage_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    QTask* task = Task_Create(StatusMessage_Type, parent, nullptr);
    if (task == nullptr) {
        return nullptr;
    }
    StatusMessage* m = StatusMessage_Of(task);
    if (text != nullptr && text[0] != '\0') {
        const size_t length = std::strlen(text);
        // Allocated with Mem_Alloc because StatusMessage_Delete frees it with Mem_Free; the caller
        // keeps its own string. Without text the pointer stays NULL, which ParseLine treats as a
        // text with no lines.
        m->text = static_cast<char*>(Mem_Alloc(1, length + 1));
        std::memcpy(m->text, text, length + 1);
    }
    std::snprintf(m->sprite, sizeof(m->sprite), "%s", sprite != nullptr ? sprite : "");
    std::snprintf(m->sound, sizeof(m->sound), "%s", sound != nullptr ? sound : "");
    m->keys = keys != 0 ? 1 : 0;
    m->isSendOnce = 1;
    // Starts the message in its next step without a "Send" expression and makes it delete itself
    // after the showing, so the returned pointer is good only until then.
    m->isForceSend = 1;
    // Must come after the text and keys are set: it counts the lines, and with keys it measures
    // their language texts rather than the keys.
    StatusMessage_UpdateInternalData(task, nullptr);
    return task;
}

int32_t StatusMessage_GetCount() { return statusmessage_list != nullptr ? PtrArray_Count(statusmessage_list) : 0; }

void StatusMessage_DeleteUnlisted() {
    // Deleting removes from the list: walk from the end.
    for (int32_t i = StatusMessage_GetCount() - 1; i >= 0; i--) {
        // Deleting one message may take others off the list, so the index is checked against the
        // present count before it is used.
        if (i >= StatusMessage_GetCount()) {
            continue;
        }
        StatusMessage* m = static_cast<StatusMessage*>(PtrArray_Get(statusmessage_list, i));
        // Messages with a level task id are kept; the rest, such as those made while playing that
        // were given none, are deleted.
        if (LevelQTaskID_Find(&m->task) < 0) {
            Task_Delete(&m->task);
        }
    }
}

void Game_ReleaseStatusNode() {}

void StatusMessage_RemoveAll() {
    if (statusmessage_screen != nullptr) {
        MessageScreen_Clear(statusmessage_screen);
    }
}

void StatusMessage_LoadTexts() {
    // When the archive is already present it is used as it is and the flag stays 0, which leaves
    // its release to whoever loaded it.
    if (statusmessage_textsLoaded || Resource_Find(STATUSMESSAGE_TEXTS, nullptr)) {
        return;
    }
    size_t size = 0;
    void* data = File_Load(STATUSMESSAGE_TEXTS, &size);
    // The last test makes sure that the parsed archive can be found under the name by which it is
    // looked up and later freed; a file that parses but does not give that name is treated as a
    // failed load.
    if (data == nullptr || Resource_ParseFile(data, size, STATUSMESSAGE_TEXTS) == nullptr ||
        !Resource_Find(STATUSMESSAGE_TEXTS, nullptr)) {
        PC_Fatal("Failed to load resource: '%s'", STATUSMESSAGE_TEXTS);
    }
    statusmessage_textsLoaded = 1;
}

void StatusMessage_UnloadTexts() {
    if (statusmessage_textsLoaded) {
        Game_FreeArchive(STATUSMESSAGE_TEXTS);
        statusmessage_textsLoaded = 0;
    }
}

// --- The message screen ------------------------------------------------------------------------------

QTask* StatusMessageScreen_New(QTask* statusScreen) {
    if (StatusMessageScreen_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    return Task_Create(StatusMessageScreen_Type, statusScreen, nullptr);
}

QTask* StatusMessageScreen_GetCurrent() { return statusmessage_screen; }

int32_t StatusMessageScreen_AddMessage(QTask* screen, QTask* message) {
    if (screen == nullptr || message == nullptr || !TaskType_IsA(message->type, StatusMessage_Type)) {
        return -1;
    }
    StatusMessageScreen* s = MessageScreen_Of(screen);
    int32_t index = 0;
    // Takes the lowest free slot. When the slots are full the result is -1 and no older box is
    // pushed out.
    while (index < STATUSMESSAGE_SLOTS && s->slots[index].used) {
        index++;
    }
    if (index == STATUSMESSAGE_SLOTS) {
        return -1;
    }
    StatusMessage* m = StatusMessage_Of(message);
    StatusMessageSlot* slot = &s->slots[index];
    // Clears the fields declared before text, and the text itself is written further down. A new
    // field that must start at zero therefore belongs in front of text. The slot must have been
    // freed before, as its old pointers are overwritten here.
    std::memset(slot, 0, offsetof(StatusMessageSlot, text));
    slot->used = 1;
    slot->message = Task_NewRef(message);
    // Reset for each line; otherwise the mark left by the previous line's box would let the
    // message finish before this one is typed.
    m->isFinishedPrinting = 0;
    slot->isCutscene = m->isCutscene;
    for (int i = 0; i < STATUSMESSAGE_SPRITES; i++) {
        if (std::strcmp(m->sprite, STATUSMESSAGE_SPRITE_NAMES[i]) == 0) {
            slot->sprite = s->sprites[i];
        }
    }
    Sprite* font = m->isCutscene ? s->subtitleFont : s->lineFont;
    int32_t lineHeight = 0;
    // Without a font there are no text objects and the box has no text width, but the characters
    // are still counted through, so the message can finish.
    if (font != nullptr) {
        for (TextObj*& line : slot->lines) {
            line = TextObj_Create(font, 0.0f, 0.0f, "");
        }
        lineHeight = Font_GetHeight(font);
        // The width of forty letters "A" is for the text alone; DrawBox adds the picture's width
        // to it.
        slot->boxWidth = 40 * Font_GetStringWidth(font, "A");
    }
    const int32_t spriteHeight = slot->sprite != nullptr ? slot->sprite->frames[0].height : 0;
    // High enough for the picture or for three lines with 2 pixels above and below, whichever is
    // more: with a line height of 12 the text needs 40, so a picture 32 high gives 40 and one 64
    // high gives 64.
    slot->boxHeight = spriteHeight > 3 * lineHeight + 4 ? spriteHeight : 3 * lineHeight + 4;
    slot->length = StatusMessage_CopyCut(slot->text, sizeof(slot->text), m->line, static_cast<int32_t>(std::strlen(m->line)));
    if (m->isCutscene) {
        // Cutscene lines show in full at once and do not go into the computer's log; other lines
        // are typed and are logged here, when their box opens.
        slot->typed = slot->length;
    } else {
        slot->typed = 0;
        ComputerLog_AddLine(slot->text);
    }
    return index;
}

void StatusMessageScreen_RemoveMessage(int32_t slot, QTask* screen) {
    if (screen == nullptr || slot < 0 || slot >= STATUSMESSAGE_SLOTS) {
        return;
    }
    // An unused slot is ignored, so removing twice does no harm. The message's own slot field is
    // not changed here; LeaveScreen and MessageScreen_Clear do that.
    StatusMessageSlot* record = &MessageScreen_Of(screen)->slots[slot];
    if (record->used) {
        MessageScreen_FreeSlot(record);
    }
}

QTask* StatusMessageScreen_GetMessage(int32_t slot, QTask* screen) {
    // NULL can mean a bad index, an unused slot, or a used slot whose message task no longer
    // exists.
    if (screen == nullptr || slot < 0 || slot >= STATUSMESSAGE_SLOTS || !MessageScreen_Of(screen)->slots[slot].used) {
        return nullptr;
    }
    return QTaskRef_GetTask(MessageScreen_Of(screen)->slots[slot].message);
}

const StatusMessageSlot* StatusMessageScreen_GetSlot(QTask* screen, int32_t slot) {
    // Checks the type of the task as well, so another task may be passed and gives NULL. The slot
    // returned can be unused; the caller has to look at its used field.
    if (screen == nullptr || slot < 0 || slot >= STATUSMESSAGE_SLOTS || StatusMessageScreen_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(screen->type, StatusMessageScreen_Type)) {
        return nullptr;
    }
    return &MessageScreen_Of(screen)->slots[slot];
}

/*
StatusMessageScreen_Layout: breaks the text (its first length characters)
into lines no wider than width: at a line end, or at the last blank before
the width is passed (a word with no blank before it breaks where it
overflows). At most nine lines are made; the last three fill out.
*/
int32_t StatusMessageScreen_Layout(const Sprite* font, const char* text, int32_t length, float width,
                                   char out[STATUSMESSAGE_BOX_LINES][STATUSMESSAGE_NAME_SIZE]) {
    int32_t starts[STATUSMESSAGE_LAYOUT_LINES];
    int32_t ends[STATUSMESSAGE_LAYOUT_LINES];
    int32_t lines = 0;
    int32_t pos = 0;
    while (pos < length && lines < STATUSMESSAGE_LAYOUT_LINES) {
        int32_t end = pos;
        int32_t lastBlank = -1;
        int32_t lineWidth = 0;
        // With no font each character counts 1. For "ab cd ef" and width 5, the blank after "cd"
        // would make 6, so the line goes back to the blank at 2 and holds "ab"; the next starts at
        // 3 and takes "cd ef". The length limit keeps a line within its output buffer.
        while (end < length && text[end] != '\n' && end - pos < STATUSMESSAGE_NAME_SIZE - 1) {
            char glyph[2] = {text[end], '\0'};
            const int32_t advance = font != nullptr ? Font_GetStringWidth(font, glyph) : 1;
            // The test for end > pos lets one character through even when it is wider than the
            // line. Without it the position would not move and the same line would be made again
            // and again.
            if (lineWidth + advance > width && end > pos) {
                break;
            }
            if (text[end] == ' ') {
                lastBlank = end;
            }
            lineWidth += advance;
            end++;
        }
        int32_t next = end;
        // The blank at which a line breaks is dropped, as is a newline below. A blank at the very
        // start of the line is not used, since breaking there would give an empty line.
        if (end < length && text[end] != '\n' && lastBlank > pos) {
            end = lastBlank;
            next = lastBlank + 1;
        } else if (end < length && text[end] == '\n') {
            next = end + 1;
        }
        starts[lines] = pos;
        ends[lines] = end;
        lines++;
        pos = next;
    }
    for (int i = 0; i < STATUSMESSAGE_BOX_LINES; i++) {
        out[i][0] = '\0';
    }
    const int32_t first = lines > STATUSMESSAGE_BOX_LINES ? lines - STATUSMESSAGE_BOX_LINES : 0;
    for (int32_t i = first; i < lines; i++) {
        StatusMessage_CopyCut(out[i - first], STATUSMESSAGE_NAME_SIZE, text + starts[i], ends[i] - starts[i]);
    }
    return lines;
}

// --- Registration ------------------------------------------------------------------------------------

void StatusMessage_Register() {
    const uint16_t type = TaskType_Create(0, sizeof(StatusMessage), "StatusMessage", EditorRigidObj_GetTypeID());
    StatusMessage_Type = type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, StatusMessage_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, StatusMessage_Delete);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, StatusMessage_Run);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), StatusMessage_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), StatusMessage_GetParameterList);
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(), StatusMessage_GetSerializeParameterList);
    TaskType_SetHandler(type, Serialize_GetDeSerializeEvent(), StatusMessage_DeSerialize);
    TaskType_SetHandler(type, QTask_GetRegisterLevelScriptSymbolsEvent(), StatusMessage_RegisterSymbols);
    TaskType_SetHandler(type, QTask_GetRemoveLevelScriptSymbolsEvent(), StatusMessage_RemoveSymbols);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
    // The handler is set only if the event exists by now, so the type that creates it has to be
    // registered before this one.
    if (DynCubeObjRemove_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, DynCubeObjRemove_Event, StatusMessage_OnRemove);
    }
    if (statusmessage_list == nullptr) {
        statusmessage_list = PtrArray_Create(STATUSMESSAGE_LIST_CAPACITY, STATUSMESSAGE_LIST_GROW, 1);
    }
    const uint8_t save = PARAM_FLAG_SAVE;
    statusmessage_params = ParamList_Create(10);
    ParamList_Add(statusmessage_params, "Position", ParamType_GetObjectPos(), offsetof(StatusMessage, position), save,
                  nullptr);
    ParamList_Add(statusmessage_params, "Orientation", ParamType_GetReal32x9(), offsetof(StatusMessage, orientation),
                  save, nullptr);
    ParamList_Add(statusmessage_params, "Send", ParamType_GetVarString(), offsetof(StatusMessage, send.source), save,
                  nullptr);
    ParamList_Add(statusmessage_params, "Text", ParamType_GetVarString(), offsetof(StatusMessage, text), save, nullptr);
    ParamList_Add(statusmessage_params, "Sprite", ParamType_GetString256(), offsetof(StatusMessage, sprite), save,
                  nullptr);
    ParamList_Add(statusmessage_params, "Sound", ParamType_GetString256(), offsetof(StatusMessage, sound), save, nullptr);
    ParamList_Add(statusmessage_params, "Is send once", ParamType_GetBool8(), offsetof(StatusMessage, isSendOnce), save,
                  nullptr);
    ParamList_Add(statusmessage_params, "Cutscene message", ParamType_GetBool8(), offsetof(StatusMessage, isCutscene),
                  save, nullptr);
    ParamList_AddRanged(statusmessage_params, offsetof(StatusMessage, duration), ParamType_GetReal32(), "Duration", save,
                        0.0, STATUSMESSAGE_DURATION_MAX);
    ParamList_Add(statusmessage_params, "Morph QTask IDs", ParamType_GetVarString(),
                  offsetof(StatusMessage, morphIdText), save, nullptr);
    struct Saved {
        const char* name;
        int type;
        size_t offset;
    };
    // These fields carry a showing across a save. The current line, the reading position and the
    // slot are not among them, and StatusMessage_DeSerialize sets those anew.
    const Saved saved[] = {
        {"TickSent", ParamType_GetInt32(), offsetof(StatusMessage, tickSent)},
        {"FinishedDisplay", ParamType_GetInt32(), offsetof(StatusMessage, finishedDisplay)},
        {"TicksSinceFinishedDisplay", ParamType_GetInt32(), offsetof(StatusMessage, ticksSinceFinishedDisplay)},
        {"isForceSend", ParamType_GetBool8(), offsetof(StatusMessage, isForceSend)},
        {"isDisplay", ParamType_GetBool8(), offsetof(StatusMessage, isDisplay)},
        {"isSent", ParamType_GetBool8(), offsetof(StatusMessage, isSent)},
        {"isFinishedDisplay", ParamType_GetBool8(), offsetof(StatusMessage, isFinishedDisplay)},
        {"isFinishedPrinting", ParamType_GetBool8(), offsetof(StatusMessage, isFinishedPrinting)},
        {"nTicks", ParamType_GetInt32(), offsetof(StatusMessage, nTicks)},
    };
    statusmessage_saved = ParamList_Create(static_cast<int>(sizeof(saved) / sizeof(saved[0])));
    for (const Saved& s : saved) {
        ParamList_Add(statusmessage_saved, s.name, s.type, static_cast<int>(s.offset), save, nullptr);
    }
}

void StatusMessage_Unregister() {
    ParamList_Free(statusmessage_saved);
    ParamList_Free(statusmessage_params);
    statusmessage_saved = statusmessage_params = nullptr;
    // Set to NULL after it is destroyed, because StatusMessage_Delete and StatusMessage_GetCount
    // test the pointer and StatusMessage_Create makes a new list when it is missing.
    if (statusmessage_list != nullptr) {
        PtrArray_Destroy(statusmessage_list);
        statusmessage_list = nullptr;
    }
    TaskType_DeleteAndClear(&StatusMessage_Type);
}

void StatusMessageScreen_Register() {
    const uint16_t type = TaskType_Create(0, sizeof(StatusMessageScreen), "StatusMessageScreen", QTask_GetTypeID());
    StatusMessageScreen_Type = type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, MessageScreen_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, MessageScreen_Delete);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, MessageScreen_Run);
    // Drawing depends on the screen's draw event being there already; without it the slots still
    // step, so messages finish, but nothing is drawn.
    if (Screen_GetDrawEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, Screen_GetDrawEvent(), MessageScreen_Draw);
    }
    Script_RegisterFunction("StatusMessageScreen_ClearMessages", MessageScreen_NativeClearMessages, 0);
    statusmessage_screen = nullptr;
}

void StatusMessageScreen_DeleteType() {
    // The script function goes before the type, so scripts can no longer reach it once the type is
    // deleted.
    Script_RemoveSymbol("StatusMessageScreen_ClearMessages");
    TaskType_DeleteAndClear(&StatusMessageScreen_Type);
}
