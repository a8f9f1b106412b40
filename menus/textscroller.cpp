// The text scroller (see textscroller.h).
#include "menus/textscroller.h"

#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "core/inputport.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "game/gamestate.h"
#include "net/localmode.h"
#include "net/netlog.h"
#include "render/screen.h"
#include "render/textobj.h"

// Keeps ten timed lines in a ring and draws them as a column that fades in and out.
// TextScroller_Add wraps a text and hands the pieces to TextScroller_AddLine, which overwrites the
// oldest slot and stamps it with an expiry step. The run handler switches expired lines off, and
// the draw handler walks the ring from oldest to newest, asking TextScroller_GetLineAlpha for the
// strength of the lines it shows. Expiry, run and fade share the step count of
// TextScroller_GetStep, so they must go on using the same source.
uint16_t TextScroller_Type = QTASK_TYPE_UNDEFINED;

// While a multiplayer level loads the scrollers take no lines.
static constexpr int32_t TEXTSCROLLER_MODE_LOADING = 10;

int32_t TextScroller_GetStep() {
    FlowTask* root = Flow_GetRoot();
    return root != nullptr ? root->stepCount : Game_GetStepCount();
}

void TextScroller_GetColour(int32_t colourCode, float* red, float* green, float* blue) {
    static const float colours[TEXTSCROLLER_COLOURS][3] = {
        {128.0f, 64.0f, 38.4f}, {128.0f, 76.8f, 76.8f}, {0.0f, 128.0f, 0.0f},   {76.8f, 128.0f, 76.8f},
        {0.0f, 76.8f, 128.0f},  {128.0f, 128.0f, 128.0f}, {128.0f, 51.2f, 128.0f}, {128.0f, 128.0f, 0.0f},
    };
    // The check must come before the table is indexed, as the code arrives unchecked from the
    // callers.
    if (colourCode < 0 || colourCode >= TEXTSCROLLER_COLOURS) {
        PC_Fatal("Unknown colour code");
    }
    *red = colours[colourCode][0];
    *green = colours[colourCode][1];
    *blue = colours[colourCode][2];
}

void TextScroller_AddLine(TextScroller* scroller, const char* line, int32_t colourCode) {
    // TextScroller_Add passes a null scroller when its task is not a scroller; its lines end here.
    if (scroller == nullptr || line == nullptr) return;
    float red = 0.0f, green = 0.0f, blue = 0.0f;
    // Looked up before the loading test, so an unknown code is fatal even while lines are being
    // refused.
    TextScroller_GetColour(colourCode, &red, &green, &blue);
    if (Game_GetMode() == 1 && NetManager_GetLocalMode() == TEXTSCROLLER_MODE_LOADING) return;
    // The ring index names the oldest slot, which is reused even if its line is still showing.
    // After slot 9 the index goes back to 0.
    TextScrollerLine* slot = &scroller->lines[scroller->ring];
    scroller->ring = (scroller->ring + 1) % TEXTSCROLLER_LINES;
    std::snprintf(slot->shown, sizeof(slot->shown), "%s", line);
    if (slot->text != nullptr) {
        TextObj_SetText(slot->text, slot->shown);
        TextObj_SetRGB(slot->text, red, green, blue);
    }
    slot->active = 1;
    // A line added at step 100 with a lifetime of 300 expires at 400, and the run handler switches
    // it off at step 401.
    slot->expiry = TextScroller_GetStep() + scroller->lifetime;
}

/*
TextScroller_Add: the words (runs of blanks separate them; blanks at either
end vanish) are put into lines greedily, each word followed by one blank,
and a line closes with the word that brings its count to 70 or more. A
single word longer than a line is cut.
*/
void TextScroller_Add(const char* text, QTask* task, int32_t colourCode) {
    if (text == nullptr) return;
    // Exactly 1024 characters still pass.
    if (std::strlen(text) > size_t(TEXTSCROLLER_TEXT_MAX)) {
        NetManager_Log("%s", "TextScroller_Add: Skipping very long text\n");
        return;
    }
    TextScroller* scroller = nullptr;
    // The type is checked before the cast. For a null task or one of another type the scroller
    // stays null, and the wrapping below has no effect.
    if (task != nullptr && TextScroller_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, TextScroller_Type)) {
        scroller = reinterpret_cast<TextScroller*>(task);
    }
    char line[TEXTSCROLLER_LINE_MAX + 1];
    // The two counters differ for long words: length stops at the buffer's limit, while count goes
    // on with the full word length and so decides when the line closes.
    int32_t length = 0;   // characters in `line`
    int32_t count = 0;    // the wrap count: word lengths plus one blank each
    const char* p = text;
    for (;;) {
        while (*p == ' ') p++;
        if (*p == '\0') break;
        const char* word = p;
        while (*p != '\0' && *p != ' ') p++;
        const int32_t wordLength = int32_t(p - word);
        // The extra pass with i equal to wordLength writes the blank. A word of 300 characters on
        // an empty line fills 254 places, loses the rest and its blank, and closes the line with a
        // count of 301.
        for (int32_t i = 0; i <= wordLength && length < TEXTSCROLLER_LINE_MAX; i++) {
            line[length++] = i < wordLength ? word[i] : ' ';
        }
        count += wordLength + 1;
        // The word that reaches the limit stays on the line: at a count of 66 a word of 5 letters
        // makes 72, and the line closes with it included.
        if (count >= TEXTSCROLLER_WRAP) {
            line[length] = '\0';
            TextScroller_AddLine(scroller, line, colourCode);
            length = 0;
            count = 0;
        }
    }
    // A count of 0 means the last word has just closed a line, or that the text held nothing but
    // blanks; no empty line is added then.
    if (count > 0) {
        line[length] = '\0';
        TextScroller_AddLine(scroller, line, colourCode);
    }
}

float TextScroller_GetLineAlpha(const TextScroller* scroller, int32_t slot) {
    const TextScrollerLine& line = scroller->lines[slot];
    // The steps since the line was added. With a lifetime of 100, age 3 gives f = 0.03 and alpha
    // 0.6, age 50 gives 1, and age 90 gives 0.5.
    const int32_t age = scroller->lifetime - (line.expiry - TextScroller_GetStep());
    if (age > scroller->lifetime) return 0.0f;
    // Guards the division below. A line with lifetime 0 is shown at full strength during the step
    // it was added in.
    if (scroller->lifetime <= 0) return 1.0f;
    const float f = float(age) / float(scroller->lifetime);
    if (f < 0.05f) return f * 20.0f;
    if (f > 0.8f) return 1.0f - (f - 0.8f) * 5.0f;
    return 1.0f;
}

static void TextScroller_CreateHandler(QTask* task, void* data) {
    TextScroller* scroller = reinterpret_cast<TextScroller*>(task);
    const TextScrollerCreateData* create = static_cast<const TextScrollerCreateData*>(data);
    scroller->x = create != nullptr ? create->x : 0.0f;
    scroller->y = create != nullptr ? create->y : 0.0f;
    scroller->lifetime = create != nullptr ? create->lifetime : 0;
    int32_t visible = create != nullptr ? create->visibleLines : TEXTSCROLLER_LINES;
    // Clamped to 1..10 so that the number of slots the draw handler skips stays within 0..9.
    scroller->visible = visible < 1 ? 1 : (visible > TEXTSCROLLER_LINES ? TEXTSCROLLER_LINES : visible);
    scroller->ring = 0;
    Sprite* font = create != nullptr ? create->font : nullptr;
    for (int32_t i = 0; i < TEXTSCROLLER_LINES; i++) {
        TextScrollerLine* line = &scroller->lines[i];
        line->active = 0;
        line->expiry = 0;
        // Set before the font test, because the draw and delete handlers tell a slot without a
        // text object by this null.
        line->text = nullptr;
        std::snprintf(line->shown, sizeof(line->shown), "%d: NOT SET", int(i));
        if (font == nullptr) continue;
        line->text = TextObj_Create(font, 0.0f, 0.0f, line->shown);
        TextObj_SetQueue(line->text, 0);
        TextObj_SetAlpha(line->text, 1.0f);
        TextObj_SetRGB(line->text, 0.0f, 0.0f, 0.0f);
    }
}

static void TextScroller_RunHandler(QTask* task, void*) {
    TextScroller* scroller = reinterpret_cast<TextScroller*>(task);
    const int32_t now = TextScroller_GetStep();
    for (TextScrollerLine& line : scroller->lines) {
        if (line.active && line.expiry < now) line.active = 0;
    }
}

// Oldest first from the ring index; with the scores key held all ten slots, else the newest `visible`.
static void TextScroller_DrawHandler(QTask* task, void*) {
    TextScroller* scroller = reinterpret_cast<TextScroller*>(task);
    const InputPortState* port = InputPort_GetState(0);
    const bool scores = port != nullptr && (port->bits & TEXTSCROLLER_SCORES_BIT) != 0;
    // With 4 visible lines skip starts at 6, so the six oldest slots are passed over and the last
    // four can be drawn.
    int32_t skip = scores ? 0 : TEXTSCROLLER_LINES - scroller->visible;
    float y = scroller->y;
    for (int32_t n = 0; n < TEXTSCROLLER_LINES; n++) {
        const int32_t slot = (scroller->ring + n) % TEXTSCROLLER_LINES;
        TextScrollerLine& line = scroller->lines[slot];
        if (line.text == nullptr) {
            // A slot without a text object takes up no height but still counts as one of the
            // skipped slots.
            skip--;
            continue;
        }
        if (line.active && skip <= 0) {
            TextObj_SetAlpha(line.text, TextScroller_GetLineAlpha(scroller, slot));
            TextObj_SetFlags(line.text, 0, TEXTOBJ_VERTEX_ALPHA);
            // The position is cut to whole pixels, while the running y keeps its fraction so that
            // rounding does not add up down the column.
            TextObj_SetPosition(line.text, float(int32_t(scroller->x)), float(int32_t(y)));
            TextObj_Draw(line.text);
        }
        // Skipped and inactive slots advance y as well, so the newest line keeps its place at the
        // bottom whatever the other slots hold. A text 20 pixels high moves y by 22.
        y += 1.1f * float(TextObj_GetHeight(line.text));
        skip--;
    }
}

static void TextScroller_DeleteHandler(QTask* task, void*) {
    TextScroller* scroller = reinterpret_cast<TextScroller*>(task);
    for (TextScrollerLine& line : scroller->lines) {
        if (line.text != nullptr) TextObj_Free(line.text);
        line.text = nullptr;
    }
}

void TextScroller_Register() {
    TextScroller_Type = TaskType_Create(0, sizeof(TextScroller), "TextScroller", QTask_GetTypeID());
    TaskType_SetHandler(TextScroller_Type, QTASK_EVENT_CREATE, TextScroller_CreateHandler);
    TaskType_SetHandlerNoArg(TextScroller_Type, QTASK_EVENT_RUN, TextScroller_RunHandler);
    TaskType_SetHandlerNoArg(TextScroller_Type, QTASK_EVENT_DELETE, TextScroller_DeleteHandler);
    // The draw event must exist by now; if it does not, the type is registered without a draw
    // handler and its lines do not appear.
    if (Screen_GetDrawEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(TextScroller_Type, Screen_GetDrawEvent(), TextScroller_DrawHandler);
    }
}

void TextScroller_Unregister() { TaskType_DeleteAndClear(&TextScroller_Type); }
void TextScroller_DeleteType() { TextScroller_Unregister(); }

QTask* TextScroller_New(QTask* parent, const TextScrollerCreateData* data) {
    if (TextScroller_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    // The cast is there for Task_Create's parameter; TextScroller_CreateHandler reads the data
    // through a const pointer.
    return Task_Create(TextScroller_Type, parent, const_cast<TextScrollerCreateData*>(data));
}
