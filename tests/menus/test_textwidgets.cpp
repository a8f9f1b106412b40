// Text display widgets: the ASCII box (wrapping, scrolling, bad files),
// the text box (items per key, the bounds, the chosen item, wrapped drawing)
// and the type-writer box (its line table, pauses and the end pause).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/levelid.h"
#include "core/param.h"
#include "menu_test.h"
#include "menus/asciibox.h"
#include "menus/menumanager.h"
#include "menus/slidebar.h"
#include "menus/textbox.h"
#include "menus/typewriterbox.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "temp_dir.h"

namespace {

// Text box items the test native adds: (text, key) pairs, and the results.
std::vector<std::pair<std::string, int>> textItems;
// Filled in the order of textItems, so textResults[i] is the answer to textItems[i]. Both lists
// are at namespace scope because the script function that uses them gets no pointer to the
// fixture.
std::vector<int> textResults;

// The text box tests pass this as the box's "Collect Items" script, so it runs while that box is
// being filled. It keeps going after a refused item and records each answer.
ScriptValue* Test_AddTexts(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    for (const auto& item : textItems) {
        textResults.push_back(TextBox_AddItem(item.first.c_str(), item.second));
    }
    return Script_SetIntValue(r, 1);
}

// The order here is the order in which the Task_New lines below pass their values after the name
// string, so a change to one needs the same change in the other.
const char* const kTextWidgetDeclarations =
    "Task_DeclareParameters(\"AsciiBox\", \"Font Resource\", \"String32\", \"Text File\", \"String32\", "
    "\"Width\", \"Int32\", \"Height\", \"Int32\");\n"
    "Task_DeclareParameters(\"TextBox\", \"Font Resource\", \"String32\", \"Width\", \"Int32\", \"Height\", "
    "\"Int32\", \"Collect Items\", \"VarString\", \"Get Active Picture\", \"VarString\");\n"
    "Task_DeclareParameters(\"TypeWriterBox\", \"Width\", \"Int32\", \"Height\", \"Int32\");\n";

const char* const kFont = "twfont.fnt";

// The words of a line (the text up to its 0).
std::string Line(const char* text) { return std::string(text); }

}  // namespace

class TextWidgetTest : public MenuTest {
protected:
    // Some tests call TearDown and SetUp between their cases. This empties textItems each time, so
    // such a loop has to fill it again before the next load.
    void SetUp() override {
        MenuTest::SetUp();
        textItems.clear();
        textResults.clear();
        Script_RegisterIntFunction("Test_AddTexts", Test_AddTexts, 0);
    }
    void TearDown() override {
        // The base class tears down first, while the font and the script function still exist.
        MenuTest::TearDown();
        // The font is null in tests that never called UseFont. Setting it back to null keeps a
        // second TearDown, after one called inside a test, from releasing it twice.
        if (font != nullptr) {
            Font_Release(font);
            font = nullptr;
        }
        Script_RemoveSymbol("Test_AddTexts");
    }
    // The sample menu font, cached so that the next menu takes it; false without a display.
    bool UseFont() {
        if (!tv::MenuDisplayReady()) {
            return false;
        }
        // Overwriting matters because a test may call this once per case, and copy_file reports an
        // error when the target is already there.
        std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/common/fonts/font3.fnt", kFont,
                                   std::filesystem::copy_options::overwrite_existing);
        font = Font_Get(kFont);
        return font != nullptr;
    }
    MenuManager* LoadWith(const std::string& name, const std::string& widget) {
        return LoadScreen(name, kTextWidgetDeclarations, "    " + widget);
    }
    AsciiBox* LoadAscii(const std::string& name, const std::string& file, int width, int height) {
        // The task number 903 in the script text must match the one looked up below. The result of
        // the load is not looked at here, so callers check the returned box for null.
        LoadWith(name, "Task_New(903, \"AsciiBox\", \"\", \"" + std::string(kFont) + "\", \"" + file + "\", " +
                           std::to_string(width) + ", " + std::to_string(height) + ")");
        return reinterpret_cast<AsciiBox*>(LevelQTaskID_GetTask(903));
    }
    // A measuring text on the font, as the box makes it.
    TextObj* Measure() { return TextObj_Create(font, 0.0f, 0.0f, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"); }
    // Measures with the real font, so the tests can set widths relative to their words instead of
    // relying on fixed pixel numbers.
    int32_t Width(const char* text) {
        TextObj* m = TextObj_Create(font, 0.0f, 0.0f, text);
        int32_t w = TextObj_GetWidth(m);
        TextObj_Free(m);
        return w;
    }
    // The lines of a wrapped block.
    static std::vector<std::string> Lines(const char* text, int32_t count) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < count; i++) {
            lines.push_back(Line(text));
            // Wrapping leaves the lines one after another, each with its own 0. For "aa bb" then
            // "cc" the step is 5 + 1 = 6 and lands on "cc". A count that is too high would read
            // past the block.
            text += std::strlen(text) + 1;
        }
        return lines;
    }
    Sprite* font = nullptr;
};

// ---------------------------------------------------------------------------
// AsciiBox

TEST_F(TextWidgetTest, WrapBreaksBeforeTheWordThatDoesNotFitAndKeepsALongWordWhole) {
    if (!UseFont()) {
        GTEST_SKIP() << "no display or font";
    }
    TextObj* measure = Measure();
    // Exactly the width of "aa bb", so the first two cases also check that a line as wide as the
    // limit still fits.
    const int32_t fits = Width("aa bb");
    // The long word is one pixel too wide for its limit, yet it gets a line of its own and is not
    // cut. Two newlines in a row give an empty line, a tab and a carriage return stay in the text,
    // and an empty text still counts as one line.
    struct Case {
        std::string text;
        int32_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {"aa bb cc", fits, {"aa bb", "cc"}},
        {"aa bb", fits, {"aa bb"}},
        {"a LONGLONGLONGWORD b", Width("LONGLONGLONGWORD") - 1, {"a", "LONGLONGLONGWORD", "b"}},
        {"LONGLONGLONGWORD", 1, {"LONGLONGLONGWORD"}},
        {"one\n\ntwo", 1000, {"one", "", "two"}},
        {"tab\tand\r\nline", 1000, {"tab\tand\r", "line"}},
        {"", 100, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The wrap works in place and puts a 0 at each break, so it needs a writable copy. The
        // copied range has no terminator, which is why one is added.
        std::vector<char> block(c.text.begin(), c.text.end());
        block.push_back('\0');
        int32_t count = AsciiBox_WrapText(measure, font, block.data(), c.width);
        // Must stop the test on a wrong count, because Lines trusts that count when it walks the
        // block.
        ASSERT_EQ(count, static_cast<int32_t>(c.lines.size()));
        EXPECT_EQ(Lines(block.data(), count), c.lines);
    }
    TextObj_Free(measure);
}

TEST_F(TextWidgetTest, TheBoxWrapsItsFileAtItsWidthLess28) {
    if (!UseFont()) {
        GTEST_SKIP() << "no display or font";
    }
    // Two words that fit in width - 28 together, and a third that does not.
    const int32_t width = Width("alpha beta") + 28;
    // The break after "beta" comes from the width and the one after "gamma" from the newline.
    tv::WriteWholeFile("wrap.txt", "alpha beta gamma\nVERYVERYVERYVERYLONGWORD");
    AsciiBox* box = LoadAscii("asciiwrap", "LOCAL:wrap.txt", width, 200);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->block, nullptr);
    ASSERT_EQ(box->lineCount, 3);
    EXPECT_EQ(Lines(box->firstShown, 3),
              (std::vector<std::string>{"alpha beta", "gamma", "VERYVERYVERYVERYLONGWORD"}));
}

TEST_F(TextWidgetTest, WithThreeOfTenLinesShownAndTheSliderAtOneTheFirstShownLineIsNine) {
    if (!UseFont()) {
        GTEST_SKIP() << "no display or font";
    }
    std::string text;
    for (int i = 0; i < 10; i++) {
        // The last line gets no newline: nine newlines make ten lines.
        text += "line" + std::to_string(i) + (i < 9 ? "\n" : "");
    }
    tv::WriteWholeFile("ten.txt", text);
    TextObj* measure = Measure();
    const int32_t lineHeight = TextObj_GetHeight(measure) + 2;
    TextObj_Free(measure);
    // With a line height of 16 the box would be 4 + 48 + 8 = 60 high. The extra half line checks
    // that a line with only part of its height free is not counted as shown.
    AsciiBox* box = LoadAscii("asciiscroll", "LOCAL:ten.txt", 300, 4 + 3 * lineHeight + lineHeight / 2);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->lineCount, 10);
    EXPECT_EQ(box->lineHeight, lineHeight);
    Task_SendEventNoArg(&box->window.task, Screen_GetDrawEvent());  // the slide bar takes one option per line
    EXPECT_EQ(SlideBar_GetOptions(box->slideBar), 10);
    // The bar stands upright on the box's right edge, as high as the box.
    const SlideBar* bar = reinterpret_cast<const SlideBar*>(box->slideBar);
    EXPECT_EQ(bar->horizontal, 0);
    EXPECT_EQ(bar->window.x, box->window.x + box->window.width - 19);
    EXPECT_EQ(bar->window.height, box->window.height);
    EXPECT_EQ(AsciiBox_ShownLines(box), 3);
    SlideBar_SetIndex(box->slideBar, 10);  // past the end: the value is 1
    // The box takes the bar's position over when it runs, so this event has to come before
    // firstIndex and firstShown are checked.
    Task_SendEventNoArg(&box->window.task, QTASK_EVENT_RUN);
    EXPECT_EQ(box->firstIndex, 9);
    EXPECT_STREQ(box->firstShown, "line9");
    // Only one line is left from index 9 on (10 - 9), although the box has room for three.
    EXPECT_EQ(AsciiBox_ShownLines(box), 1);
    // And back to the top, line by line through the separators.
    SlideBar_SetIndex(box->slideBar, 2);
    Task_SendEventNoArg(&box->window.task, QTASK_EVENT_RUN);
    EXPECT_EQ(box->firstIndex, 2);
    EXPECT_STREQ(box->firstShown, "line2");
    Task_SendEventNoArg(&box->window.task, Screen_GetDrawEvent());
}

TEST_F(TextWidgetTest, AMissingEmptyOrHugeFileNeverFaultsTheBox) {
    if (!UseFont()) {
        GTEST_SKIP() << "no display or font";
    }
    tv::WriteWholeFile("empty.txt", "");
    // Ten megabytes without a space or newline are a single word, which is kept whole, so one line
    // is expected.
    tv::WriteWholeFile("huge.txt", std::string(10 * 1024 * 1024, 'x'));
    // The length is given because the constructor would otherwise stop at the first 0. Zeros
    // inside the file must not add to the line count.
    tv::WriteWholeFile("zeros.txt", std::string("a\0b\0c", 5));
    // An empty file and a missing one differ: the empty file gives a block with one empty line,
    // the missing one gives no block and no lines.
    struct Case {
        const char* file;
        bool loaded;
        int32_t lines;
    } cases[] = {{"LOCAL:missing.txt", false, 0},
                 {"LOCAL:empty.txt", true, 1},
                 {"LOCAL:huge.txt", true, 1},
                 {"LOCAL:zeros.txt", true, 1},
                 {"", false, 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        AsciiBox* box = LoadAscii("asciibad" + std::to_string(n++), c.file, 200, 100);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->block != nullptr, c.loaded);
        EXPECT_EQ(box->lineCount, c.lines);
        for (int i = 0; i < 3; i++) {
            Step();
        }
        // Position 5 is past the end in every case here, as none has more than one line.
        SlideBar_SetIndex(box->slideBar, 5);
        Task_SendEventNoArg(&box->window.task, QTASK_EVENT_RUN);
        // The highest index allowed is that of the last line, or 0 when there are no lines at all.
        EXPECT_LE(box->firstIndex, box->lineCount > 0 ? box->lineCount - 1 : 0);
        Task_SendEventNoArg(&box->window.task, Screen_GetDrawEvent());
        TearDown();
        SetUp();
        // TearDown released the font, so each case has to fetch it again before the next box is
        // loaded.
        ASSERT_TRUE(UseFont());
    }
    std::filesystem::remove("huge.txt");
}

TEST_F(TextWidgetTest, WithoutAFontTheBoxLoadsNoText) {
    tv::WriteWholeFile("nofont.txt", "some text");
    LoadWith("asciinofont", "Task_New(903, \"AsciiBox\", \"\", \"nofont.fnt\", \"LOCAL:nofont.txt\", 200, 100)");
    AsciiBox* box = reinterpret_cast<AsciiBox*>(LevelQTaskID_GetTask(903));
    ASSERT_NE(box, nullptr);
    // The text file exists and could be read, so the empty block comes from the missing font
    // alone.
    EXPECT_EQ(box->block, nullptr);
    Step();
}

// ---------------------------------------------------------------------------
// TextBox

TEST_F(TextWidgetTest, ATextBoxKeepsOneItemPerKeyAndAtMost32) {
    textItems = {{"first", 4}, {"again", 4}, {"second", 6}};
    // With the three above this makes 43 texts. "first", "second" and "many0" to "many29" fill the
    // 32 places; "again" repeats key 4 and the last ten find the box full.
    for (int i = 0; i < 40; i++) {
        textItems.emplace_back("many" + std::to_string(i), 100 + i);
    }
    LoadWith("textitems", "Task_New(904, \"TextBox\", \"\", \"\", 200, 100, \"Test_AddTexts()\", \"\")");
    TextBox* box = reinterpret_cast<TextBox*>(LevelQTaskID_GetTask(904));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count, TEXTBOX_MAX_ITEMS);
    // On a repeated key the earlier text stays: "first" is not replaced by "again".
    EXPECT_STREQ(box->items[0].textKey, "first");
    EXPECT_EQ(box->items[0].key, 4);
    EXPECT_STREQ(box->items[1].textKey, "second");
    // Guards the fixed indexes below. "many0" is at index 3, so "many29" is at 32.
    ASSERT_EQ(textResults.size(), textItems.size());
    EXPECT_EQ(textResults[0], 1);
    EXPECT_EQ(textResults[1], 0);  // the key is there already
    EXPECT_EQ(textResults[32], 1);  // "many29", the 32nd item
    EXPECT_EQ(textResults[33], 0);  // the 33rd: refused
    // Without a language text the key is shown.
    EXPECT_STREQ(box->items[1].text, "second");
    EXPECT_EQ(TextBox_AddItem("late", 1), 0);  // nothing is being filled now
}

TEST_F(TextWidgetTest, GetActivePictureChoosesTheItemOfItsTruncatedValue) {
    textItems = {{"zero", 0}, {"one", 1}, {"two", 2}, {"three", 3}};
    // The value is matched against the item keys after its fraction is cut off, so 2.9 gives key
    // 2. A value without an item, such as 7, and an empty script both leave item 0 chosen.
    struct Case {
        const char* active;
        int current;
    } cases[] = {{"2.9", 2}, {"3", 3}, {"7", 0}, {"", 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        LoadWith("textactive" + std::to_string(n++),
                 "Task_New(904, \"TextBox\", \"\", \"\", 200, 100, \"Test_AddTexts()\", \"" + std::string(c.active) +
                     "\")");
        TextBox* box = reinterpret_cast<TextBox*>(LevelQTaskID_GetTask(904));
        ASSERT_NE(box, nullptr);
        // The choice is made when the box runs, not when it is loaded.
        Task_SendEventNoArg(&box->window.task, QTASK_EVENT_RUN);
        EXPECT_EQ(box->current, c.current);
        TearDown();
        SetUp();
        // SetUp has just emptied the list, and the next box collects its items while it loads.
        textItems = {{"zero", 0}, {"one", 1}, {"two", 2}, {"three", 3}};
    }
}

TEST_F(TextWidgetTest, DrawWrappedBreaksBetweenWordsAndBoundsLongWords) {
    if (!UseFont()) {
        GTEST_SKIP() << "no display or font";
    }
    // Drawn inside a live menu, whose viewport takes the words.
    ASSERT_NE(LoadWith("textwrapdraw", "Task_New(904, \"TextBox\", \"\", \"\", 200, 100, \"\", \"\")"), nullptr);
    Step();
    const int32_t h = Font_GetHeight(font);
    // Each word is measured together with the space after it. One pixel more than this sum holds
    // "aa bb " but not "cc", which gives two lines.
    const int32_t two = Font_GetStringWidth(font, "aa ") + Font_GetStringWidth(font, "bb ");
    TextObj* object = TextObj_Create(font, 0.0f, 0.0f, "");
    // A word of 1000 letters is split into 255 + 255 + 255 + 235. One of 600 gives 255 + 255 + 90;
    // at width 1 even "x" moves down, so the first line stays empty and the count is 1 + 5 = 6.
    struct Case {
        std::string text;
        int32_t width;
        int32_t lines;  // the result is the top + lines x the character height
    } cases[] = {
        {"aa bb cc", two + 1, 2},
        {"aa bb cc", 100000, 1},
        {"", 100, 1},
        {std::string(1000, 'w'), 100000, 1},         // pieces of 255 characters side by side
        {"x " + std::string(600, 'w') + " y", 1, 6},  // every word moves down: x, three pieces, y
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20) + " width " + std::to_string(c.width));
        // The first argument is the top and the second the left edge, so the result counts from 10
        // and not from 20.
        int32_t bottom = TextBox_DrawWrapped(10, 20, 1.0f, c.width, 100, c.text.c_str(), font, object, 1.0f);
        EXPECT_EQ(bottom, 10 + c.lines * h);
    }
    // Without a text or a font the top comes back unchanged, unlike an empty text, which still
    // takes up one line.
    EXPECT_EQ(TextBox_DrawWrapped(10, 20, 1.0f, 100, 100, nullptr, font, object, 1.0f), 10);
    EXPECT_EQ(TextBox_DrawWrapped(10, 20, 1.0f, 100, 100, "text", nullptr, object, 1.0f), 10);
    Step();
    TextObj_Free(object);
}

// ---------------------------------------------------------------------------
// TypeWriterBox

TEST_F(TextWidgetTest, TheCreditsTableHas117LinesEndingInTheEndPause) {
    int32_t count = 0;
    const TypeWriterLine* lines = TypeWriterBox_GetLines(&count);
    ASSERT_EQ(count, 117);
    EXPECT_TRUE(lines[0].pageStart);
    EXPECT_EQ(lines[count - 1].pause, -1);
    EXPECT_EQ(lines[count - 1].y, -1);
    for (int32_t i = 0; i < count; i++) {
        SCOPED_TRACE(i);
        EXPECT_NE(lines[i].text, nullptr);
        // Colour and font are indexes, so each line must stay below the size of its table.
        EXPECT_GE(lines[i].colour, 0);
        EXPECT_LT(lines[i].colour, TYPEWRITER_COLOURS);
        EXPECT_GE(lines[i].font, 0);
        EXPECT_LT(lines[i].font, TYPEWRITER_FONTS);
        EXPECT_GE(lines[i].pause, -1);
        // At most 254 characters, which is 255 bytes with the closing 0.
        EXPECT_LT(std::strlen(lines[i].text), 255u);
    }
}

/*
A line becomes current holding for its pause + 3 steps before its first
character: a pause of 30 holds 33 steps; pause -1 starts the 253-step end
pause.
*/
TEST_F(TextWidgetTest, PausesHoldTheirStepsAndTheLastLineStartsTheEndPause) {
    LoadWith("typewriter", "Task_New(905, \"TypeWriterBox\", \"\", 600, 400)");
    TypeWriterBox* box = reinterpret_cast<TypeWriterBox*>(LevelQTaskID_GetTask(905));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->lineCount, 117);
    Task_SendEventNoArg(&box->window.task, MenuWindow_GetInitDataEvent());
    // Checked before the first run event, because running uses up the wait.
    EXPECT_EQ(box->wait, 16);
    int32_t pause30 = -1;
    for (int32_t i = 1; i < box->lineCount; i++) {
        if (box->lines[i].pause == 30 && box->lines[i].text[0] != '\0') {
            pause30 = i;
            break;
        }
    }
    ASSERT_GT(pause30, 0);
    auto run = [&] { Task_SendEventNoArg(&box->window.task, QTASK_EVENT_RUN); };
    int guard = 0;
    // The guard ends the loop if the line never comes up, so the check below fails instead of the
    // test hanging.
    while (box->current != pause30 && guard++ < 100000) {
        run();
    }
    ASSERT_EQ(box->current, pause30);
    EXPECT_EQ(box->wait, 33);
    int held = 0;
    while (box->typed == 0 && held < 1000) {
        run();
        // The step that types the first character is not counted: 33 steps pass with nothing typed
        // and the 34th types.
        held += box->typed == 0 ? 1 : 0;
    }
    EXPECT_EQ(held, 33);
    EXPECT_EQ(box->typed, 1);
    // On to the end pause.
    guard = 0;
    while (box->current != box->lineCount - 1 && guard++ < 1000000) {
        run();
    }
    ASSERT_EQ(box->current, box->lineCount - 1);
    EXPECT_EQ(box->wait, TYPEWRITER_END_PAUSE);
    EXPECT_EQ(box->endPause, 1);
    // 26 rounds of 10 make 260 steps, enough to pass the 253 of the end pause. Drawing once per
    // round takes in the fade as well, at waits of about 23, 13 and 3.
    for (int fade = 0; fade < 260; fade += 10) {
        Task_SendEventNoArg(&box->window.task, Screen_GetDrawEvent());
        for (int i = 0; i < 10; i++) {
            run();
        }
    }
    // After the end pause the credits start again from the first page.
    EXPECT_EQ(box->pageStart, 0);
    EXPECT_EQ(box->endPause, 0);
    EXPECT_TRUE(MenuManager_Get()->activity);
}

TEST_F(TextWidgetTest, TheEndPauseTurnsTheLinesWhiteThenFadesThem) {
    const float blue[3] = {51.2f, 76.8f, 128.0f};
    // Down to a wait of 32 the colour is unchanged, from 32 to 16 it moves to 128, and from 16 to
    // 0 the alpha falls. At 24 it is halfway: 51.2 + 76.8 / 2 = 89.6; at 8 the alpha is 8 / 16 =
    // 0.5.
    struct Case {
        int32_t wait;
        float red;
        float alpha;
    } cases[] = {{100, 51.2f, 1.0f}, {32, 51.2f, 1.0f}, {24, 89.6f, 1.0f}, {16, 128.0f, 1.0f}, {8, 128.0f, 0.5f},
                 {0, 128.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        float out[3];
        float alpha = 0.0f;
        TypeWriterBox_FadeColour(c.wait, blue, out, &alpha);
        EXPECT_NEAR(out[0], c.red, 1e-3f);
        // The third channel starts at 128 already, so it must hold that value at every wait.
        EXPECT_NEAR(out[2], 128.0f, 1e-3f);
        EXPECT_NEAR(alpha, c.alpha, 1e-6f);
    }
}
