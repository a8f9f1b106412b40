// Type-writer boxes: the line table, typing, paging and the end pause.
#include "menus/typewriterbox.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "menus/config.h"
#include "menus/language.h"
#include "menus/menumanager.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/textobj.h"

// Stays at the undefined value until Register has run. Register then fills it and Unregister hands
// it back, so the getter at the end of the file gives a usable id only between those two calls.
static uint16_t typewriterbox_type = QTASK_TYPE_UNDEFINED;
// One parameter list serves every box of this type. Register creates it, the parameter-list event
// hands out the pointer, and Unregister frees it, so a receiver must not free it.
static ParamList* typewriterbox_params;

// The line colours, on the 0..128 scale.
static const float typewriter_colours[TYPEWRITER_COLOURS][3] = {
    {0.0f, 0.0f, 0.0f}, {128.0f, 128.0f, 128.0f}, {51.2f, 76.8f, 128.0f}, {128.0f, 96.0f, 0.0f},
    {115.2f, 115.2f, 128.0f}};

// The order matters: the font field of a line indexes this array and, with the same number, the
// texts array of the box. Reordering the names changes the font of the existing lines.
static const char* const typewriter_fontNames[TYPEWRITER_FONTS] = {"font1.fnt", "font2.fnt", "font3.fnt",
                                                                   "font4.fnt"};

// The credits: a heading per page, its lines, and a hidden line that holds the finished page.
static TypeWriterLine typewriter_lines[] = {
    {0, 40, 3, 0, 20, 1, 0, "TESSAVOOR", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "A data-driven tactical shooter", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "and the engine beneath it", nullptr},
    {0, -1, 2, 1, 5, 0, 0, "", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "built in C++20 on Linux", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "from a written description of every part", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "made to be read", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "and changed", nullptr},
    {0, -1, 1, 3, 90, 0, 0, "", nullptr},
    {0, 40, 3, 0, 20, 1, 0, "ENGINE CORE", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "tasks, events and handler tables", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "tracked memory with guard words", nullptr},
    {0, 150, 4, 1, 10, 0, 0, "files, archives and aliases", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "one start-up list for every program", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "one fatal-error guard for all of them", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "each module", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "its own prefix", nullptr},
    {0, -1, 1, 3, 90, 0, 0, "", nullptr},
    {0, 40, 3, 0, 20, 1, 0, "SCRIPT LANGUAGE", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "a compiler to compact images", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "a virtual machine with checked reads", nullptr},
    {0, 150, 4, 1, 10, 0, 0, "natives registered as tables", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "level expressions for designers", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "consoles that speak the same language", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "checked bounds", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "at every read", nullptr},
    {0, -1, 1, 3, 90, 0, 0, "", nullptr},
    {0, 40, 3, 0, 20, 1, 0, "RENDERER", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "a device layer over OpenGL 3.3", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "generated shaders per state combination", nullptr},
    {0, 150, 4, 1, 10, 0, 0, "sprites, fonts and text objects", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "sorted drawing and screen filters", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "software rendering runs the tests", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "whole pixels", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "truncated as written", nullptr},
    {0, -1, 1, 3, 90, 0, 0, "", nullptr},
    {0, 40, 3, 0, 20, 1, 0, "WORLD AND TERRAIN", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "objects, physics and animation", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "skinned and spline meshes", nullptr},
    {0, 150, 4, 1, 10, 0, 0, "terrain grids, forests and water", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "rain, lens flares and shadows", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "lightmaps baked by our own tools", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "metres in the editor", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "units inside", nullptr},
    {0, -1, 1, 3, 90, 0, 0, "", nullptr},
    {0, 40, 3, 0, 20, 1, 0, "SOUND", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "samples and streams through OpenAL Soft", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "sound definitions read by scripts", nullptr},
    {0, 150, 4, 1, 10, 0, 0, "three-dimensional sources and listener", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "music volume as our own gain", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "a null device when no card is there", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "thirty steps", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "every second", nullptr},
    {0, -1, 1, 3, 90, 0, 0, "", nullptr},
    {0, 40, 3, 0, 20, 1, 0, "HUMANS AND WEAPONS", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "soldiers driven by input channels", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "bones, poses and animation tasks", nullptr},
    {0, 150, 4, 1, 10, 0, 0, "weapons, missiles and bullet holes", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "mines that wait in the grass", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "vehicles with doors and wheels", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "channels", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "not keys", nullptr},
    {0, -1, 1, 3, 90, 0, 0, "", nullptr},
    {0, 40, 3, 0, 20, 1, 0, "GAME AND MISSIONS", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "missions defined by scripts", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "level flow and objectives", nullptr},
    {0, 150, 4, 1, 10, 0, 0, "save games as checked records", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "patrol paths and sequences", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "a map computer with its own pages", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "carried over", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "from mission to mission", nullptr},
    {0, -1, 1, 3, 90, 0, 0, "", nullptr},
    {0, 40, 3, 0, 20, 1, 0, "MENUS", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "screens, frames and texts", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "buttons, toggles and slide bars", nullptr},
    {0, 150, 4, 1, 10, 0, 0, "list boxes filled by scripts", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "profiles kept in config.qsc", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "texts in six languages", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "fades of sixteen levels", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "in a 640 by 480 space", nullptr},
    {0, -1, 1, 3, 90, 0, 0, "", nullptr},
    {0, 40, 3, 0, 20, 1, 0, "ARTIFICIAL INTELLIGENCE", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "stimuli queued by priority", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "stacks of actions per soldier", nullptr},
    {0, 150, 4, 1, 10, 0, 0, "detection by sight and sound", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "paths over a navigation graph", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "squads that share their targets", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "covers and", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "lines of fire", nullptr},
    {0, -1, 1, 3, 90, 0, 0, "", nullptr},
    {0, 40, 3, 0, 20, 1, 0, "MULTIPLAYER", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "non-blocking sockets on loopback", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "servers that answer their queries", nullptr},
    {0, 150, 4, 1, 10, 0, 0, "radio messages checked on the server", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "scoreboards, radar and statistics", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "dedicated servers without a window", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "one clock", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "for months of play", nullptr},
    {0, -1, 1, 3, 90, 0, 0, "", nullptr},
    {0, 40, 3, 0, 20, 1, 0, "TOOLS", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "one command line for the data", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "meshes, packages and textures", nullptr},
    {0, 150, 4, 1, 10, 0, 0, "menus walked by keys from a script", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "configs printed one fact a line", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "fuzzers for every loader", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "stable output", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "for scripts", nullptr},
    {0, -1, 1, 3, 90, 0, 0, "", nullptr},
    {0, 40, 3, 0, 20, 1, 0, "QUALITY", nullptr},
    {0, 90, 4, 1, 10, 0, 0, "tests as tables of cases", nullptr},
    {0, 120, 4, 1, 10, 0, 0, "sanitizers on every build", nullptr},
    {0, 150, 4, 1, 10, 0, 0, "benchmarks beside their references", nullptr},
    {0, 180, 4, 1, 10, 0, 0, "bad input gets a clear error", nullptr},
    {0, 210, 4, 1, 10, 0, 0, "never a crash, a hang or lost data", nullptr},
    {-20, 240, 2, 2, 10, 0, 0, "thank you", nullptr},
    {20, 270, 2, 2, 30, 0, 0, "for playing", nullptr},
    {0, -1, 1, 3, -1, 0, 0, "", nullptr},
};
// The count comes from the array itself, so it follows any added or removed line.
constexpr int32_t TYPEWRITER_LINE_COUNT = static_cast<int32_t>(sizeof(typewriter_lines) / sizeof(typewriter_lines[0]));
// 13 pages of 9 lines each make 117. Adding or dropping a line stops the build here until the
// number is changed too, which guards against an accidental edit of the table.
static_assert(TYPEWRITER_LINE_COUNT == 117, "the credits hold 117 lines");

// Returns the shared static table, which the caller must not free. The shown fields stay null
// until some box has resolved its texts.
const TypeWriterLine* TypeWriterBox_GetLines(int32_t* count) {
    // A caller that only wants the table may pass null for the count.
    if (count != nullptr) {
        *count = TYPEWRITER_LINE_COUNT;
    }
    return typewriter_lines;
}

// Each line's shown text: its key looked up in the language, else the text itself.
static void TypeWriterBox_Resolve(TypeWriterBox* b, int language) {
    // The results are written into the shared static table, not into the box, so the last language
    // resolved applies to every box that uses the table. This is also why the table is not const.
    for (int32_t i = 0; i < b->lineCount; i++) {
        TypeWriterLine* line = &b->lines[i];
        // Only lines marked as keys go through the lookup. A plain line points shown at its own
        // text, so nothing is allocated and nothing has to be freed later.
        const char* shown = line->isKey ? Language_LookupText(line->text, language, 1) : line->text;
        // A key with no translation shows the key itself, which keeps the pointer non-null for
        // typing and drawing.
        line->shown = shown != nullptr ? shown : line->text;
    }
}

// Can be called repeatedly: each pointer is cleared after its free, so a second call finds nothing
// to do. Both the delete handler and the data update rely on this.
static void TypeWriterBox_FreeTexts(TypeWriterBox* b) {
    for (TextObj*& text : b->texts) {
        if (text != nullptr) {
            TextObj_Free(text);
            text = nullptr;
        }
    }
}

static void TypeWriterBox_OnCreate(QTask* task, void* data) {
    // The base handler runs first, so that the size and alignment set below replace whatever it
    // put there.
    MenuWindow_OnCreate(task, data);
    // The cast works because the type is registered with the size of TypeWriterBox and the window
    // is its first member, so task, window and box share one address. Keep the window first in the
    // struct.
    TypeWriterBox* b = reinterpret_cast<TypeWriterBox*>(task);
    b->window.width = 100;
    b->window.height = 100;
    b->window.hAlign = ALIGNMODE_CENTRE;
    b->window.vAlign = 1;
    b->symbolsRegistered = 0;
    // With no lines and a count of zero, the run handler types nothing and the draw handler skips
    // the text until the internal data has been updated.
    b->lines = nullptr;
    b->lineCount = 0;
    b->current = 0;
    b->pageStart = 0;
    b->typed = 0;
    b->wait = 0;
    b->steps = 0;
    b->endPause = 0;
    // The pointers must be null before the first data update, because that update frees whatever
    // they hold.
    for (TextObj*& text : b->texts) {
        text = nullptr;
    }
}

static void TypeWriterBox_OnDelete(QTask* task, void*) {
    TypeWriterBox* b = reinterpret_cast<TypeWriterBox*>(task);
    // Only the text objects belong to the box. The lines point into the static table and are left
    // alone.
    TypeWriterBox_FreeTexts(b);
    b->symbolsRegistered = 0;
}

static void TypeWriterBox_OnUpdateInternalData(QTask* task, void* data) {
    TypeWriterBox* b = reinterpret_cast<TypeWriterBox*>(task);
    b->lines = typewriter_lines;
    b->lineCount = TYPEWRITER_LINE_COUNT;
    // The event can arrive more than once for the same box, for instance after a parameter
    // changed, so the old text objects go before new ones are made. Without this they would leak.
    TypeWriterBox_FreeTexts(b);
    // Fonts are looked up through the manager. A box without one gets no text objects; its typing
    // still advances, but its lines are not drawn.
    if (MenuManager* m = b->window.manager) {
        for (int i = 0; i < TYPEWRITER_FONTS; i++) {
            // A font that is not found leaves its slot null, and the lines that use it are skipped
            // when drawn.
            if (Sprite* font = Resource_FindFont(m, typewriter_fontNames[i])) {
                b->texts[i] = TextObj_Create(font, 0.0f, 0.0f, "");
                TextObj_SetFlags(b->texts[i], 0xFFFFFFFFu, 0);
            }
        }
    }
    // Has to come after the table and its count are set, since resolving loops over both.
    TypeWriterBox_Resolve(b, Config_GetActiveLanguage());
    MenuWindow_OnUpdateInternalData(task, data);
}

static void TypeWriterBox_OnChangeLanguage(QTask* task, void*) {
    TypeWriterBox* b = reinterpret_cast<TypeWriterBox*>(task);
    Task_SendEventToChildren(task, MenuWindow_GetChangeLanguageEvent(), nullptr);
    // Here the manager's language takes priority and the configured one is the fallback. The
    // typing position is kept, so a line whose text gets shorter than the typed count simply
    // counts as finished at the next step.
    TypeWriterBox_Resolve(b, b->window.manager != nullptr ? b->window.manager->language : Config_GetActiveLanguage());
}

// Restarts the credits from the first line, after the children have had the event. Lines and text
// objects are left as they are, so this relies on an earlier data update.
static void TypeWriterBox_OnInitData(QTask* task, void*) {
    TypeWriterBox* b = reinterpret_cast<TypeWriterBox*>(task);
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
    b->current = 0;
    b->pageStart = 0;
    b->typed = 0;
    b->steps = 0;
    b->endPause = 0;
    // 16 steps pass before the first character appears on the 17th. The first line's own pause of
    // 20 is not used here, because a pause is applied only when typing moves on to a line.
    b->wait = 16;
}

static void TypeWriterBox_PassChangeData(QTask* task, void*) {
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

// Counts bytes, the same unit that the precision in the draw code's format string uses. An empty
// line has length 0 and is therefore finished as soon as its wait is over.
static int32_t TypeWriterBox_Length(const TypeWriterLine* line) {
    return line->shown != nullptr ? static_cast<int32_t>(std::strlen(line->shown)) : 0;
}

/*
TypeWriterBox_OnRun: one step of typing. While the wait lasts nothing is
typed; then one character every 3 steps; a finished line makes the next one
current, holding for its pause + 3 steps (the end pause of 253 steps for
pause -1); a page-start line clears the page. The box keeps the menu's demo
timer from running out while it shows.
*/
static void TypeWriterBox_OnRun(QTask* task, void*) {
    // Worked example: after a restart, the 9 letters of the first heading appear on steps 17, 21
    // and so on up to 49. Step 53 finds the line complete and moves to the second line, whose
    // pause of 10 gives a wait of 13. Steps 54 to 66 count that down, and step 67 types its first
    // character.
    TypeWriterBox* b = reinterpret_cast<TypeWriterBox*>(task);
    if (b->lineCount > 0) {
        if (b->wait > 0) {
            b->wait--;
        } else {
            // Three steps count this down and the next one acts, so characters come four steps
            // apart. A change of line overwrites the value below.
            b->wait = 3;
            // Reached only once the wait is over, so this ends the fade. The flag therefore covers
            // exactly the countdown that started with it.
            b->endPause = 0;
            // Keeps the index valid for the table accesses below.
            if (b->current < 0 || b->current >= b->lineCount) {
                b->current = 0;
            }
            if (b->typed >= TypeWriterBox_Length(&b->lines[b->current])) {
                b->current = b->current + 1 < b->lineCount ? b->current + 1 : 0;
                b->typed = 0;
                // The pause read here belongs to the line just entered, not the one just finished.
                // It is held before the first character of that line is typed. The hidden line at
                // the end of a page uses this to keep the page on screen: its pause of 90 gives a
                // wait of 93.
                const TypeWriterLine* line = &b->lines[b->current];
                if (line->pause == -1) {
                    b->wait = TYPEWRITER_END_PAUSE;
                    b->endPause = 1;
                } else {
                    b->wait = line->pause + 3;
                }
                // Drawing starts at this index, so moving it is what makes the previous page
                // disappear. The hidden closing lines do not start a page, so the finished page
                // stays visible during their wait and during the final fade.
                if (line->pageStart) {
                    b->pageStart = b->current;
                }
            } else {
                b->typed++;
            }
        }
    }
    // Counts during waits too, so the cursor keeps blinking while typing is held.
    b->steps++;
    MenuWindow_OnRun(task, nullptr);
    if (b->window.manager != nullptr) {
        b->window.manager->activity = 1;
    }
}

/*
TypeWriterBox_FadeColour: during the end pause with wait m the lines fade
(alpha x m / 16 while m < 16) and, while m < 32, every component c moves
to white: k / 16 x (c - 128) + 128 with k = max(m - 16, 0).
*/
void TypeWriterBox_FadeColour(int32_t m, const float in[3], float out[3], float* alphaFactor) {
    *alphaFactor = m < 16 ? static_cast<float>(m) / 16.0f : 1.0f;
    // Example with a component of 0: at m = 32 it is still 0, at m = 24 k is 8 and the result is
    // 0.5 x (0 - 128) + 128 = 64, and at m = 16 it reaches 128. From 15 down the colour stays
    // white and only the alpha drops, to 0.5 at m = 8 and 0 at m = 0.
    for (int i = 0; i < 3; i++) {
        out[i] = in[i];
        if (m < 32) {
            int32_t k = m - 16 > 0 ? m - 16 : 0;
            out[i] = static_cast<float>(k) / 16.0f * (in[i] - 128.0f) + 128.0f;
        }
    }
}

static void TypeWriterBox_DrawLine(TypeWriterBox* b, int32_t index, float alpha) {
    const TypeWriterLine* line = &b->lines[index];
    // The font test protects the array index below. A y of -1 marks a line that takes time but has
    // no picture; as it returns here, no cursor shows while such a line is current.
    if (line->font < 0 || line->font >= TYPEWRITER_FONTS || line->y == -1) {
        return;
    }
    TextObj* text = b->texts[line->font];
    if (text == nullptr) {
        return;
    }
    // A colour outside the table falls back to entry 1, whose three components are all 128.
    int32_t colourIndex = line->colour >= 0 && line->colour < TYPEWRITER_COLOURS ? line->colour : 1;
    float colour[3];
    float lineAlpha = alpha;
    // Every line of the page reads the same wait, so they all fade together. The factor multiplies
    // the menu's own fade instead of replacing it.
    if (b->endPause) {
        float factor = 1.0f;
        TypeWriterBox_FadeColour(b->wait, typewriter_colours[colourIndex], colour, &factor);
        lineAlpha *= factor;
    } else {
        std::memcpy(colour, typewriter_colours[colourIndex], sizeof(colour));
    }
    const char* shown = line->shown != nullptr ? line->shown : "";
    // The whole text goes in first so that the width below is that of the finished line. Measuring
    // the typed part instead would make centred and right-aligned lines slide as characters are
    // added.
    TextObj_SetText(text, shown);
    int32_t widest = TextObj_GetWidth(text);
    // With a box width of 600 and a text width of 200, an x of 0 gives 200, an x of -20 gives 600
    // - 200 - 8 - 20 = 372, and an x of 20 gives 28. The 8 is a margin on either side, which
    // centred lines do not need.
    int32_t x = line->x == 0 ? (b->window.width - widest) / 2
                : line->x < 0 ? b->window.width - widest - 8 + line->x
                              : line->x + 8;
    float sx = static_cast<float>(MenuWindow_ToScreenX(b->window.x + x));
    float sy = static_cast<float>(MenuWindow_ToScreenY(b->window.y + line->y));
    bool isCurrent = index == b->current;
    // Only the current line is cut to its typed part. The earlier lines of the page are complete
    // and keep the full text set above.
    if (isCurrent) {
        char typed[256];
        // Leaves room for the terminating zero, so at most 255 characters of the line being typed
        // are shown.
        int32_t n = b->typed < static_cast<int32_t>(sizeof(typed)) - 1 ? b->typed : sizeof(typed) - 1;
        std::snprintf(typed, sizeof(typed), "%.*s", static_cast<int>(n), shown);
        TextObj_SetText(text, typed);
    }
    TextObj_SetPosition(text, sx, sy);
    // Lines with the same font share one text object, so text, position, colour and alpha are all
    // set again before each draw.
    TextObj_SetRGB(text, colour[0], colour[1], colour[2]);
    TextObj_SetAlpha(text, lineAlpha);
    TextObj_SetFlags(text, 0, TEXTOBJ_VERTEX_ALPHA);
    TextObj_Draw(text);
    // Bit 3 of the step counter changes every 8 steps: the cursor is hidden for steps 0 to 7,
    // shown for 8 to 15, hidden again for 16 to 23, and so on.
    if (isCurrent && (b->steps & 8) != 0) {
        float height = static_cast<float>(TextObj_GetHeight(text));
        // The text object now holds the typed part, so its width puts the cursor directly after
        // the last typed character. The block is as high as the text and three quarters of that
        // wide.
        Draw2D_RectAlpha(sx + static_cast<float>(TextObj_GetWidth(text)), sy, height * 0.75f, height, colour[0],
                         colour[1], colour[2], lineAlpha, QVERTEX_VERTEX_ALPHA, 0);
    }
}

// The lines from the page start to the current one, then the children and the box.
static void TypeWriterBox_OnDraw(QTask* task, void*) {
    TypeWriterBox* b = reinterpret_cast<TypeWriterBox*>(task);
    int32_t fade = b->window.manager != nullptr ? b->window.manager->drawnFade : MENUMANAGER_FADE_FULL;
    // The text appears only in the upper part of the menu fade: a level of 8 or less gives 0, 12
    // gives 0.5 and 16 gives 1. Lower levels would turn negative and are clamped below.
    float alpha = static_cast<float>(fade - 8) / 8.0f;
    if (alpha < 0.0f) {
        alpha = 0.0f;
    }
    // Covers a box drawn before its data update, when there is no table yet, and keeps the index
    // of the current line within it.
    if (b->lines != nullptr && b->lineCount > 0 && b->current >= 0 && b->current < b->lineCount) {
        int32_t index = b->pageStart >= 0 && b->pageStart < b->lineCount ? b->pageStart : 0;
        // The guard limits the walk to one pass over the table. With both indices in range the
        // current line is met within that pass, even if the page start lies behind it and the walk
        // has to wrap.
        for (int32_t guard = 0; guard < b->lineCount; guard++) {
            TypeWriterBox_DrawLine(b, index, alpha);
            if (index == b->current) {
                break;
            }
            index = index + 1 < b->lineCount ? index + 1 : 0;
        }
    }
    MenuWindow_OnDraw(task, nullptr);
    MenuWindow_DrawBox(&b->window, 0.5f, alpha, 0);
}

static void TypeWriterBox_OnRegisterSymbols(QTask* task, void*) {
    reinterpret_cast<TypeWriterBox*>(task)->symbolsRegistered = 1;
}
static void TypeWriterBox_OnRemoveSymbols(QTask* task, void*) {
    reinterpret_cast<TypeWriterBox*>(task)->symbolsRegistered = 0;
}
static void TypeWriterBox_OnGetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = typewriterbox_params;
}

// The window type must be registered before this, because its id is passed as the parent type and
// its events are used as handler keys below.
void TypeWriterBox_Register() {
    typewriterbox_type = TaskType_Create(0, sizeof(TypeWriterBox), "TypeWriterBox", MenuWindow_GetTypeID());
    uint16_t t = typewriterbox_type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, TypeWriterBox_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, TypeWriterBox_OnDelete);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, TypeWriterBox_OnRun);
    TaskType_SetHandlerNoArg(t, Screen_GetDrawEvent(), TypeWriterBox_OnDraw);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), TypeWriterBox_OnUpdateInternalData);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), TypeWriterBox_OnGetParameterList);
    TaskType_SetHandler(t, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetInitDataEvent(), TypeWriterBox_OnInitData);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetChangeDataEvent(), TypeWriterBox_PassChangeData);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetChangeLanguageEvent(), TypeWriterBox_OnChangeLanguage);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), TypeWriterBox_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), TypeWriterBox_OnRemoveSymbols);
    TaskType_SetHandler(t, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // The parameters are stored by offset straight into the box. The size set in the create
    // handler is thus only a default for a box whose data gives none.
    ParamList* p = ParamList_Create(2);
    typewriterbox_params = p;
    ParamList_Add(p, "Width", ParamType_GetInt32(), offsetof(TypeWriterBox, window.width), 7, nullptr);
    ParamList_Add(p, "Height", ParamType_GetInt32(), offsetof(TypeWriterBox, window.height), 7, nullptr);
}

// Frees the list and clears the pointer, then gives up the type. Boxes of this type should be gone
// by then, since their handlers return this list.
void TypeWriterBox_Unregister() {
    ParamList_Free(typewriterbox_params);
    typewriterbox_params = nullptr;
    TaskType_DeleteAndClear(&typewriterbox_type);
}

uint16_t TypeWriterBox_GetTypeID() { return typewriterbox_type; }
