// Scroll list boxes and list boxes: filling through collect scripts, the
// choice by keys, pointer and arrows, the slide bar's positions, the bounds
// of both lists, and the options functions that fill them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/flow.h"
#include "core/flowclock.h"
#include "core/input.h"
#include "core/levelid.h"
#include "core/param.h"
#include "game/mission.h"
#include "menu_test.h"
#include "menus/config.h"
#include "menus/listbox.h"
#include "menus/menumanager.h"
#include "menus/picturebox.h"
#include "menus/slidebar.h"
#include "menus/scrolllistbox.h"
#include "menus/textbox.h"
#include "menus/gfxoptions.h"
#include "sound/sound.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "temp_dir.h"

namespace {

// What the test natives add and count.
struct Fill {
    // Stays 0 in tests that use the two switches below, so Test_AddScroll then adds just the
    // special entries and results holds nothing else.
    int adds = 0;                  // entries Test_AddScroll / Test_AddList add, keys 0..adds-1
    // Kept in call order, so with adds alone results[i] belongs to the i-th addition and its size
    // tells how often the native called the box.
    std::vector<int> results;      // the result of every addition
    // Serves two hooks: the list box's modify script and the scroll list box's select script both
    // call Test_Count.
    int modifyRuns = 0;            // Test_Count calls
    int duplicate = 0;             // add key 5 twice, names "first" then "second"
    int longName = 0;              // add key 77 with a name of 300 characters
} fill;

// Runs as a collect script while the box is being filled, which is when ScrollListBox_AddItem
// accepts entries. The three parts are independent and read fill at call time, so a test sets fill
// before loading and may change it before a refill.
ScriptValue* Test_AddScroll(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    if (fill.duplicate) {
        fill.results.push_back(ScrollListBox_AddItem(5, "first", 0));
        fill.results.push_back(ScrollListBox_AddItem(5, "second", 0));
    }
    if (fill.longName) {
        // The temporary string lives until the full call expression ends, so the pointer is good
        // for the addition but not afterwards.
        fill.results.push_back(ScrollListBox_AddItem(77, std::string(300, 'n').c_str(), 0));
    }
    for (int i = 0; i < fill.adds; i++) {
        // Key and index are the same here, which keeps every key of the loop distinct, so no
        // addition is turned down as a duplicate.
        fill.results.push_back(ScrollListBox_AddItem(i, ("entry " + std::to_string(i)).c_str(), 0));
    }
    return Script_SetIntValue(r, 1);
}

// Keys start at 10, so a key can't be mistaken for an index: with adds = 3 the entries 0, 1, 2
// have the keys 10, 11, 12.
ScriptValue* Test_AddList(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    for (int i = 0; i < fill.adds; i++) {
        fill.results.push_back(ListBox_AddItem(10 + i, ("choice " + std::to_string(i)).c_str()));
    }
    return Script_SetIntValue(r, 1);
}

ScriptValue* Test_Count(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    fill.modifyRuns++;
    return Script_SetIntValue(r, 1);
}

// The order of names here fixes the order of the arguments that follow id, type and name in the
// Task_New calls below. For ScrollListBox that is font, collect, get, set, width, height, select,
// focus; a change here has to be made in LoadScroll or LoadList too.
const char* const kDeclarations =
    "Task_DeclareParameters(\"ScrollListBox\", \"Font Resource\", \"String32\", \"Collect Items Script\", "
    "\"VarString\", \"Get Data Script\", \"VarString\", \"Set Data Script\", \"VarString\", \"Width\", \"Int32\", "
    "\"Height\", \"Int32\", \"On Select Item\", \"VarString\", \"On Focus Item\", \"VarString\");\n"
    "Task_DeclareParameters(\"ListBox\", \"Sprite Resource\", \"String32\", \"Font Resource\", \"String32\", "
    "\"Width\", \"Int32\", \"Collect Items Script\", \"VarString\", \"Get Data Script\", \"VarString\", "
    "\"Set Data Script\", \"VarString\", \"Modify Data Script\", \"VarString\", \"isEnabled Expression\", "
    "\"VarString\");\n"
    "Task_DeclareParameters(\"TextBox\", \"Font Resource\", \"String32\", \"Width\", \"Int32\", \"Height\", "
    "\"Int32\", \"Collect Items\", \"VarString\", \"Get Active Picture\", \"VarString\");\n";

// Adds the quotes without escaping anything, so the text must not hold a double quote itself. An
// empty text becomes a pair of quotes, an empty script parameter.
std::string Quote(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// Fixture that writes a small menu as script text, loads it through MenuTest and hands back the
// box found by its task id. Tests with several cases call TearDown and SetUp themselves after each
// case, so every case gets a new menu and a cleared fill; ending on SetUp leaves the fixture ready
// for the framework's own TearDown.
class ListBoxTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // fill is shared by the whole file, so counts and switches of the test or case before
        // would carry over without this. It also means that a test must set fill after SetUp, not
        // before a manual TearDown and SetUp.
        fill = Fill{};
        Script_RegisterIntFunction("Test_AddScroll", Test_AddScroll, 0);
        Script_RegisterIntFunction("Test_AddList", Test_AddList, 0);
        Script_RegisterIntFunction("Test_Count", Test_Count, 0);
    }
    void TearDown() override {
        MenuTest::TearDown();
        // The natives are removed after the base class has torn down, the reverse of SetUp, so
        // their names still resolve during that teardown.
        Script_RemoveSymbol("Test_AddScroll");
        Script_RemoveSymbol("Test_AddList");
        Script_RemoveSymbol("Test_Count");
    }
    // A screen holding one scroll list box (id 901) without a font, so a line is one unit high.
    ScrollListBox* LoadScroll(const std::string& name, const std::string& collect, int height,
                              const std::string& getData = "", const std::string& select = "") {
        // Manager, screen and box are nested as child tasks. The box is 200 wide, and the set-data
        // and focus scripts stay empty, so tests see the effects of the collect, get-data and
        // select scripts alone.
        std::string body = std::string(kDeclarations) +
                           "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
                           "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
                           "    Task_New(901, \"ScrollListBox\", \"\", \"\", " +
                           Quote(collect) + ", " + Quote(getData) + ", \"\", 200, " + std::to_string(height) + ", " +
                           Quote(select) + ", \"\")));\n";
        // A failed load gives null, which the callers check with ASSERT_NE before they touch the
        // box.
        if (Load(name, body) == nullptr) {
            return nullptr;
        }
        Settle();
        // The id has to match the one in the script text above. The cast is unchecked: it relies
        // on 901 naming a ScrollListBox, whose first part is its window and task.
        return reinterpret_cast<ScrollListBox*>(LevelQTaskID_GetTask(901));
    }
    // A screen holding one list box (id 902).
    ListBox* LoadList(const std::string& name, const std::string& collect, const std::string& getData,
                      const std::string& modify, const std::string& font = "", int width = 100) {
        // Same nesting as in LoadScroll, with the parameters in ListBox order: sprite, font,
        // width, collect, get, set, modify, enabled. Set-data and the enabled expression stay
        // empty.
        std::string body = std::string(kDeclarations) +
                           "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
                           "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
                           "    Task_New(902, \"ListBox\", \"\", \"arrow\", " +
                           Quote(font) + ", " + std::to_string(width) + ", " + Quote(collect) + ", " +
                           Quote(getData) + ", \"\", " + Quote(modify) + ", \"\")));\n";
        if (Load(name, body) == nullptr) {
            return nullptr;
        }
        Settle();
        return reinterpret_cast<ListBox*>(LevelQTaskID_GetTask(902));
    }
    // Sends one run event straight to one task, so a test decides exactly how many runs the box
    // gets between two checks.
    static void Run(QTask* task) { Task_SendEventNoArg(task, QTASK_EVENT_RUN); }
};

// ---------------------------------------------------------------------------
// ScrollListBox

TEST_F(ListBoxTest, TenEntriesInFourLinesGiveASlideBarOfSevenPositions) {
    ScrollListBox* box = LoadScroll("scroll10", "Config_TestFillListBox()", 8);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count, 10);
    // With lines one unit high, 8 units of height give 4 lines and the 14 of the next test give
    // 10, so 4 units are not available for entries.
    EXPECT_EQ(ScrollListBox_VisibleLines(box), 4);
    EXPECT_TRUE(box->hasScrollBar);
    EXPECT_EQ(SlideBar_GetOptions(box->slideBar), 7);
    EXPECT_EQ(reinterpret_cast<const SlideBar*>(box->slideBar)->horizontal, 0);  // it scrolls up and down
    // The test fill: "Item_1" to "Item_10", keys 1 to 10, names as language keys.
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(box->entries[i].key, i + 1);
        EXPECT_STREQ(box->entries[i].name, ("Item_" + std::to_string(i + 1)).c_str());
        EXPECT_EQ(box->entries[i].translate, 1);
    }
    // The manager's focus task is the slide bar, so the wheel scrolls it.
    EXPECT_EQ(MenuManager_GetFocusTask(MenuManager_Get()), box->slideBar);
    // The list area leaves the slide bar's strip free.
    EXPECT_EQ(box->listArea->width,
              box->window.width - (reinterpret_cast<MenuWindow*>(box->slideBar)->width + 2));
}

TEST_F(ListBoxTest, EntriesThatFitNeedNoSlideBar) {
    // The boundary case: 10 entries in exactly 10 lines. Nothing has to scroll, so no slide bar is
    // made and the list area takes the full width of the window.
    ScrollListBox* box = LoadScroll("scroll10fit", "Config_TestFillListBox()", 14);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ScrollListBox_VisibleLines(box), 10);
    EXPECT_FALSE(box->hasScrollBar);
    EXPECT_EQ(box->listArea->width, box->window.width);
}

TEST_F(ListBoxTest, GetDataChoosesItsKeyOrTheFirstEntry) {
    // Keys run from 1, so key 7 is entry 6. "7.9" is cut to 7 and not rounded to 8. 99 matches no
    // key, and an empty script gives no value; both fall back to entry 0 with key 1.
    struct Case {
        const char* getData;
        int activeEntry;
        int activeKey;
    } cases[] = {{"7", 6, 7}, {"7.9", 6, 7}, {"99", 0, 1}, {"", 0, 1}};
    // Gives each case's script a load name of its own.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("get data '") + c.getData + "'");
        ScrollListBox* box = LoadScroll("scrollget" + std::to_string(n++), "Config_TestFillListBox()", 8, c.getData);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->activeEntry, c.activeEntry);
        EXPECT_EQ(box->activeKey, c.activeKey);
        // The chosen key is also published to scripts, under a symbol made of the task type and
        // the task id, and has to agree with the field.
        EXPECT_EQ(Script_EvalIntText("ScrollListBox_901.nActiveID"), c.activeKey);
        TearDown();
        SetUp();
    }
}

TEST_F(ListBoxTest, AnExistingKeyKeepsItsFirstNameAndAddsNothing) {
    // Both additions use key 5. The second one finds the entry of the first and leaves its name
    // alone.
    fill.duplicate = 1;
    ScrollListBox* box = LoadScroll("scrolldup", "Test_AddScroll()", 8);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count, 1);
    EXPECT_STREQ(box->entries[0].name, "first");
    ASSERT_EQ(fill.results.size(), 2u);
    EXPECT_EQ(fill.results[0], 1);  // the new count
    // The result has two meanings: a new entry gives the count after adding, an existing key gives
    // that entry's index. Here the index is 0, the same value as a refusal, so callers can't tell
    // the two apart by the result.
    EXPECT_EQ(fill.results[1], 0);  // the existing entry's index
}

TEST_F(ListBoxTest, AdditionsPastSixtyFourEntriesAreRefused) {
    // Six more than fit. Additions 0 to 63 return the counts 1 to 64, and the last six,
    // results[64] to results[69], return 0.
    fill.adds = 70;
    ScrollListBox* box = LoadScroll("scrollfull", "Test_AddScroll()", 8);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count, SCROLLLISTBOX_MAX_ENTRIES);
    ASSERT_EQ(fill.results.size(), 70u);
    EXPECT_EQ(fill.results[63], 64);
    for (size_t i = 64; i < fill.results.size(); i++) {
        EXPECT_EQ(fill.results[i], 0) << i;
    }
    EXPECT_STREQ(box->entries[63].name, "entry 63");
    // Outside a collect script nothing is filled.
    EXPECT_EQ(ScrollListBox_AddItem(1000, "late", 0), 0);
    // Reports on the box being filled at the moment, not on the last one: the box above holds its
    // full 64 entries, yet the answer is 0 because no collect script is running.
    EXPECT_EQ(ScrollListBox_IsFull(), 0);
}

TEST_F(ListBoxTest, NamesAreCutTo127Characters) {
    fill.longName = 1;
    ScrollListBox* box = LoadScroll("scrollname", "Test_AddScroll()", 8);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count, 1);
    // Comparing whole strings checks length and content together: the 300 characters end after
    // 127, and the terminating zero follows directly.
    EXPECT_EQ(std::string(box->entries[0].name), std::string(127, 'n'));
}

/*
Two clicks on the chosen entry less than half a second apart (the step
frequency x 0.5, here 30 x 0.5 = 15 steps) run "On Select Item"; 15 steps
apart they do not; a click on another entry only chooses it.
*/
TEST_F(ListBoxTest, DoubleClickOnTheChosenEntryRunsTheSelectScript) {
    // The limit of 15 steps is exclusive: a gap of 14 still counts as a double click, 15 does not.
    // The gap of 1 covers two clicks in close succession.
    struct Case {
        int gap;
        int runs;
    } cases[] = {{14, 1}, {15, 0}, {1, 1}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap));
        ASSERT_EQ(Flow_GetRoot(), nullptr);  // the test owns the step counter
        int32_t steps = 100;
        uint32_t offset = 0;
        // The clock reads the step counter through these pointers, so adding to `steps` below
        // moves time on for the box. Both variables are locals of this pass of the loop, and the
        // clock must be detached before they go out of scope.
        FlowClock_Attach(&steps, &offset);
        ScrollListBox* box = LoadScroll("scrollclick" + std::to_string(n++), "Config_TestFillListBox()", 8, "",
                                        "Test_Count()");
        ASSERT_NE(box, nullptr);
        MenuManager* m = MenuManager_Get();
        // One click takes two runs: the first sees the button pressed and held, the second sees it
        // released. The flags are written into the manager by hand, so they also have to be
        // cleared by hand, or the next run would see the same press or release again.
        auto click = [&](int row) {
            m->mouseX = box->listArea->x + 10;
            m->mouseY = box->listArea->y + row;  // one unit per line
            m->mousePressed = 1;
            m->mouseHeld = 1;
            m->mouseReleased = 0;
            Run(&box->window.task);
            m->mousePressed = 0;
            m->mouseHeld = 0;
            m->mouseReleased = 1;
            Run(&box->window.task);
            m->mouseReleased = 0;
        };
        // The first click on entry 2 chooses it; the second, `gap` steps later, is on the chosen entry.
        click(2);
        EXPECT_EQ(box->activeEntry, 2);
        EXPECT_EQ(box->activeKey, 3);
        // Entry 0 was the chosen one after loading, so the first click lands on another entry: it
        // moves the choice and leaves the select script alone.
        EXPECT_EQ(fill.modifyRuns, 0);
        // Moves the attached clock on: with a gap of 14 the counter goes from 100 to 114, and 114
        // - 100 is below 15.
        steps += c.gap;
        click(2);
        EXPECT_EQ(fill.modifyRuns, c.runs);
        // Detaches the clock from the two locals before teardown and before they end with this
        // pass.
        FlowClock_Attach(nullptr, nullptr);
        TearDown();
        SetUp();
    }
}

TEST_F(ListBoxTest, TabGivesTheKeysThatMoveAndScrollTheChoice) {
    ScrollListBox* box = LoadScroll("scrollkeys", "Config_TestFillListBox()", 8);
    ASSERT_NE(box, nullptr);
    MenuManager* m = MenuManager_Get();
    // The test sets the focus flag itself; the next run of the box reacts to it by taking the
    // keyboard from the manager.
    box->window.tabFocus = 1;
    Run(&box->window.task);
    EXPECT_TRUE(box->keyFocus);
    EXPECT_EQ(MenuManager_GetKeyboardOwner(m), &box->window.task);
    // Down six times: entry 6 is the seventh line, so the first shown line is 3.
    for (int i = 0; i < 6; i++) {
        // The keys are queued, and the single run after the loop works through all six of them.
        Keyboard_PushChar(KEYCHAR_DOWN);
    }
    Run(&box->window.task);
    EXPECT_EQ(box->activeEntry, 6);
    EXPECT_EQ(box->activeKey, 7);
    // The choice is kept on the last of the 4 shown lines when it moves down: 6 - 4 + 1 = 3.
    EXPECT_EQ(ScrollListBox_FirstVisible(box), 3);
    // Down past the last entry stays on it; the first shown line is the last position, 6.
    for (int i = 0; i < 10; i++) {
        Keyboard_PushChar(KEYCHAR_DOWN);
    }
    Run(&box->window.task);
    // Ten more steps from entry 6 would reach 16, so the choice is held at the last index, 9. It
    // doesn't wrap, unlike the choice of a ListBox.
    EXPECT_EQ(box->activeEntry, 9);
    EXPECT_EQ(ScrollListBox_FirstVisible(box), 6);
    // Up back above the shown lines scrolls up.
    for (int i = 0; i < 5; i++) {
        Keyboard_PushChar(KEYCHAR_UP);
    }
    Run(&box->window.task);
    EXPECT_EQ(box->activeEntry, 4);
    EXPECT_EQ(ScrollListBox_FirstVisible(box), 4);
    // Escape gives the keys back.
    box->window.tabFocus = 0;
    Keyboard_PushChar(KEYCHAR_ESCAPE);
    Run(&box->window.task);
    EXPECT_FALSE(box->keyFocus);
    EXPECT_EQ(MenuManager_GetKeyboardOwner(m), nullptr);
}

TEST_F(ListBoxTest, TheUpdateFlagRefillsTheBox) {
    // Three entries fit in the 4 lines, so the box starts without the need for a slide bar.
    fill.adds = 3;
    ScrollListBox* box = LoadScroll("scrollupdate", "Test_AddScroll()", 8);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count, 3);
    // The native reads this when the collect script runs again, so the box still holds 3 entries
    // until the refill.
    fill.adds = 12;
    box->refill = 1;  // "%s.isUpdate"
    Run(&box->window.task);
    // The run clears the flag itself, so one request gives one refill.
    EXPECT_EQ(box->refill, 0);
    EXPECT_EQ(box->count, 12);
    // 12 entries no longer fit in 4 lines: the refill has to make the slide bar as well, with 12 -
    // 4 + 1 = 9 positions.
    EXPECT_TRUE(box->hasScrollBar);
    EXPECT_EQ(SlideBar_GetOptions(box->slideBar), 12 - 4 + 1);
}

TEST_F(ListBoxTest, AFullScrollListBoxDrawsAtEveryFadeLevel) {
    fill.adds = 64;
    ScrollListBox* box = LoadScroll("scrolldraw", "Test_AddScroll()", 100);
    ASSERT_NE(box, nullptr);
    MenuManager* m = MenuManager_Get();
    for (int fade = 0; fade <= MENUMANAGER_FADE_FULL; fade += 4) {
        // Sets the fade level on the manager and then sends the draw event to the box directly, so
        // each pass draws at exactly this level.
        m->drawnFade = fade;
        Task_SendEventNoArg(&box->window.task, Screen_GetDrawEvent());
    }
    // Nothing about the picture is compared; the test passes when every draw call returns.
    SUCCEED();
}

// ---------------------------------------------------------------------------
// The mission selection box

TEST_F(ListBoxTest, TheMissionBoxListsTheMissionsUpToTheReachedOne) {
    std::filesystem::create_directories("missions");
    std::string defines;
    for (int id : {11, 12, 13, 14}) {
        // The missions differ in id and name, while the text key "Text" and the picture "pic.jpg"
        // are the same for all. The keys are therefore what tells the items apart in the text and
        // picture boxes.
        defines += "DefineMission(" + std::to_string(id) + ", \"L\", \"O\", \"C\", \"1\", \"Mission" +
                   std::to_string(id) +
                   "\", \"Text\", \"t8\", \"missions/x\", \"locations/town\", \"levels/terrain\", \"town\", "
                   "\"terrain\", \"pic.jpg\");\n";
    }
    std::filesystem::create_directories("missions/all");
    tv::WriteWholeFile("missions/all/mission.qsc", defines);
    // The list order 12, 14, 11, 13 is not the order of the ids, so a box that sorted by id or
    // followed the definitions would fail.
    tv::WriteWholeFile("missions/list.qsc",
                       "DefineMissionListItem(12);\nDefineMissionListItem(14);\nDefineMissionListItem(11);\n"
                       "DefineMissionListItem(13);\n");
    // Reads the files written above, so it has to come after them.
    Mission_LoadFolder("LOCAL:missions");
    Config_Load("none.qsc");
    PlayerProfile* p = Config_GetActivePlayerProfile();
    ASSERT_NE(p, nullptr);
    // The reached mission is a position in the mission list, counted from 0, and is itself
    // included: 2 gives the first three missions, 0 gives just 12. 9 lies past the end and gives
    // all four.
    struct Case {
        int reached;
        std::vector<int> keys;
    } cases[] = {{2, {12, 14, 11}}, {0, {12}}, {9, {12, 14, 11, 13}}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("reached " + std::to_string(c.reached));
        // Fetched again in every case, because the menus were torn down and set up since the last
        // use of the pointer.
        p = Config_GetActivePlayerProfile();
        // Progress is kept for each difficulty, so the value has to go into the slot of the
        // profile's current one.
        p->reachedMission[p->difficulty] = c.reached;
        ScrollListBox* box = LoadScroll("scrollmissions" + std::to_string(n++), "Config_FillMissionSelectionBox()", 40);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->count, static_cast<int>(c.keys.size()));
        for (size_t i = 0; i < c.keys.size(); i++) {
            EXPECT_EQ(box->entries[i].key, c.keys[i]);
            EXPECT_STREQ(box->entries[i].name, ("Mission" + std::to_string(c.keys[i])).c_str());
            EXPECT_EQ(box->entries[i].translate, 1);
        }
        // The teardowns within a case must leave the profile as it is: the reached mission is set
        // once, and the text and picture boxes below are expected to show the same missions.
        TearDown();
        SetUp();
        // The text box of the same missions: their descriptions, keyed by mission id.
        std::string body = std::string(kDeclarations) +
                           "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
                           "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
                           "    Task_New(904, \"TextBox\", \"\", \"\", 200, 100, \"Config_FillMissionTextBox()\", \"\")));\n";
        ASSERT_NE(Load("textmissions" + std::to_string(n), body), nullptr);
        Settle();
        auto* text = reinterpret_cast<TextBox*>(LevelQTaskID_GetTask(904));
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->count, static_cast<int>(c.keys.size()));
        for (size_t i = 0; i < c.keys.size(); i++) {
            EXPECT_EQ(text->items[i].key, c.keys[i]);
            EXPECT_STREQ(text->items[i].textKey, "Text");
        }
        TearDown();
        SetUp();
        // The picture box of the same missions: their pictures, keyed by mission id.
        body = std::string(kDeclarations) +
               "Task_DeclareParameters(\"PictureBox\", \"Width\", \"Int32\", \"Height\", \"Int32\", "
               "\"Collect Items\", \"VarString\", \"Get Active Picture\", \"VarString\", \"Get RGBA\", "
               "\"VarString\", \"On Click Script\", \"VarString\", \"Click Sound Resource\", \"String32\");\n"
               "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
               "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
               "    Task_New(905, \"PictureBox\", \"\", 200, 100, \"Config_FillMissionPictureBox()\", \"\", \"\", "
               "\"\", \"\")));\n";
        // n was already raised when the scroll box was loaded, so the names of a case carry
        // different numbers; the prefixes keep the three loads apart.
        ASSERT_NE(Load("picturemissions" + std::to_string(n), body), nullptr);
        Settle();
        auto* pictures = reinterpret_cast<PictureBox*>(LevelQTaskID_GetTask(905));
        ASSERT_NE(pictures, nullptr);
        ASSERT_EQ(pictures->count, static_cast<int>(c.keys.size()));
        for (size_t i = 0; i < c.keys.size(); i++) {
            EXPECT_EQ(pictures->pictures[i].key, c.keys[i]);
            EXPECT_STREQ(pictures->pictures[i].spriteName, "pic.jpg");
        }
        TearDown();
        SetUp();
    }
    // The files have to go before the folder is loaded again, or that load would read the same
    // missions once more.
    std::filesystem::remove_all("missions");
    Mission_LoadFolder("LOCAL:missions");
}

// ---------------------------------------------------------------------------
// ListBox

TEST_F(ListBoxTest, AGetDataValueMatchingNoKeyShowsEntryZeroAndItsFirstRunRunsTheModifyScript) {
    fill.adds = 3;  // keys 10, 11, 12
    // 99 matches none of the three keys, and the box still shows entry 0.
    ListBox* box = LoadList("listnomatch", "Test_AddList()", "99", "Test_Count()");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count, 3);
    // Its first run takes entry 0's key and runs the modify script, once.
    Run(&box->window.task);
    EXPECT_EQ(box->current, 0);
    EXPECT_EQ(box->currentKey, 10);
    // Taking key 10 counts as a change of the choice although the user did nothing, and that is
    // why the modify script runs.
    EXPECT_EQ(fill.modifyRuns, 1);
    Run(&box->window.task);
    EXPECT_EQ(fill.modifyRuns, 1);  // nothing changed since
}

TEST_F(ListBoxTest, LeftAndRightStepAndWrapAtBothEnds) {
    fill.adds = 3;
    // Key 12 belongs to the last entry. Because it matches, the key is set from the start and the
    // modify script has no reason to run.
    ListBox* box = LoadList("liststep", "Test_AddList()", "12", "Test_Count()");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->currentKey, 12);
    EXPECT_EQ(fill.modifyRuns, 0);
    // Code -2 steps forward and -1 back. From 12 the first -2 wraps to 10, and from 10 the second
    // -1 wraps to 12; code 0 leaves the choice alone.
    struct Step {
        int32_t code;
        int key;
    } steps[] = {{-2, 10}, {-2, 11}, {-1, 10}, {-1, 12}, {-1, 11}, {0, 11}};
    int runs = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("code " + std::to_string(s.code));
        int before = box->currentKey;
        // Written straight into the window, in place of a click or key that would give the same
        // code.
        box->window.inputCode = s.code;
        Run(&box->window.task);
        EXPECT_EQ(box->currentKey, s.key);
        // The run uses up the code, so one input gives one step even when more runs follow.
        EXPECT_EQ(box->window.inputCode, 0);
        // The modify script is expected once for each real change: the first five steps raise the
        // count to 5, and code 0 leaves it there.
        runs += box->currentKey != before ? 1 : 0;
        EXPECT_EQ(fill.modifyRuns, runs);
        EXPECT_EQ(Script_EvalIntText("ListBox_902.nActiveID"), s.key);
    }
}

TEST_F(ListBoxTest, AdditionsPast128EntriesAreRefused) {
    // Two more than fit: the last accepted addition, results[127], returns the count 128, and the
    // two after it return 0.
    fill.adds = 130;
    ListBox* box = LoadList("listfull", "Test_AddList()", "", "");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count, LISTBOX_MAX_ENTRIES);
    ASSERT_EQ(fill.results.size(), 130u);
    EXPECT_EQ(fill.results[127], 128);
    EXPECT_EQ(fill.results[128], 0);
    EXPECT_EQ(fill.results[129], 0);
    EXPECT_EQ(ListBox_AddItem(1, "late"), 0);  // nothing is being filled now
}

TEST_F(ListBoxTest, ATextWiderThanTheBoxEndsInDots) {
    // The test measures text with a real font and is skipped where no display can be had.
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/common/fonts/font3.fnt", "lbfont.fnt",
                               std::filesystem::copy_options::overwrite_existing);
    // This reference is given back with Font_Release at the end.
    Sprite* font = Font_Get("lbfont.fnt");
    ASSERT_NE(font, nullptr);
    const int room = 100;
    struct Case {
        std::string text;
        bool cut;
    } cases[] = {{"Short", false}, {std::string(80, 'W'), true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[LISTBOX_TEXT_SIZE + 4];
        ListBox_FitText(font, c.text.c_str(), room, out, sizeof(out));
        std::string shown = out;
        // A text that fits comes back unchanged and without dots, the empty one included.
        if (!c.cut) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown.substr(shown.size() - 3), "...");
        std::string kept = shown.substr(0, shown.size() - 3);
        EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0);
        // Once a text is cut, 12 units of the room are set aside for the dots, so the kept part
        // may take up to 100 - 12 = 88. Together with the check below this pins the cut to the
        // longest beginning that fits.
        EXPECT_LE(Font_GetStringWidth(font, kept.c_str()), room - 12);
        // One more character would not have fitted.
        std::string more = c.text.substr(0, kept.size() + 1);
        EXPECT_GT(Font_GetStringWidth(font, more.c_str()), room - 12);
    }
    Font_Release(font);
}

// ---------------------------------------------------------------------------
// The options functions that fill lists

TEST_F(ListBoxTest, FillFunctionsAddTheirChoicesWithTheirValues) {
    // The keys are the setting values behind the choices and need not rise with the order shown:
    // the speaker setups are listed as 0, 3, 1, 4, 5. Keys and texts are compared by position, so
    // both lists must stay in step.
    struct Case {
        const char* collect;
        std::vector<int> keys;
        std::vector<const char*> texts;  // language keys; without language texts the key is shown
    } cases[] = {
        {"Config_FillDifficultyLevelListBox()", {0, 1, 2}, {"Easy", "Medium", "Hard"}},
        {"Config_FillSpeakerSetupListBox()",
         {0, 3, 1, 4, 5},
         {"2 Speakers", "4 Speakers", "Headphones", "Dolby 5.1", "Dolby 7.1"}},
        {"GfxOptions_FillDetailLevelListBox()",
         {0, 1, 2, 3},
         {"High Detail", "Medium Detail", "Low Detail", "Custom Detail"}},
        {"GfxOptions_FillTextureDetailListBox()",
         {0, 1, 2},
         {"High Texture Detail", "Low Texture Detail", "Ultra Low Texture Detail"}},
        {"GfxOptions_FillAntialiasingModeListBox()",
         {0, 1, 2, 3},
         {"Antialiasing Disabled", "Antialiasing x 2", "Antialiasing x 4", "Antialiasing x 6"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collect);
        ListBox* box = LoadList("listfill" + std::to_string(n++), c.collect, "", "");
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->count, static_cast<int>(c.keys.size()));
        for (size_t i = 0; i < c.keys.size(); i++) {
            EXPECT_EQ(box->entries[i].key, c.keys[i]);
            EXPECT_STREQ(box->entries[i].text, c.texts[i]);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ListBoxTest, ProfilesFillWithTheirIndexesUntranslated) {
    Config_Load("none.qsc");
    // The loaded configuration already has profile 0, so the new one gets index 1, which is also
    // its key in the box.
    ASSERT_EQ(Config_CreateNewPlayerProfile("Second Player", 1), 1);
    ScrollListBox* box = LoadScroll("scrollprofiles", "Config_FillPlayerProfileListBox()", 40);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count, Config_GetProfileCount());
    for (int i = 0; i < box->count; i++) {
        EXPECT_EQ(box->entries[i].key, i);
        EXPECT_STREQ(box->entries[i].name, Config_GetOptions()->profiles[i].name);
        // Profile names are the players' own words, so they are shown as they stand and not looked
        // up as language keys, unlike the mission names.
        EXPECT_EQ(box->entries[i].translate, 0);
    }
    // Loads the same configuration as at the start, so that the added profile isn't carried into
    // other tests.
    Config_Load("none.qsc");
}

TEST_F(ListBoxTest, TheGraphicsChoicesFollowWhatTheDeviceSupports) {
    ListBox* water = LoadList("listwater", "GfxOptions_FillWaterQualityLevelListBox()", "", "");
    ASSERT_NE(water, nullptr);
    // How many choices there are depends on the device, but their order is fixed: with two entries
    // they must be the first two names. The upper limit also keeps the loop inside waterNames.
    ASSERT_GE(water->count, 1);
    ASSERT_LE(water->count, 3);
    const char* waterNames[] = {"Normal Water Quality", "High Water Quality", "Highest Water Quality"};
    for (int i = 0; i < water->count; i++) {
        EXPECT_EQ(water->entries[i].key, i);
        EXPECT_STREQ(water->entries[i].text, waterNames[i]);
    }
    TearDown();
    SetUp();
    ListBox* filter = LoadList("listfilter", "GfxOptions_FillTextureFilteringModeListBox()", "", "");
    ASSERT_NE(filter, nullptr);
    ASSERT_GE(filter->count, 1);
    const char* filterNames[] = {"Bilinear Filtering", "Trilinear Filtering", "Anisotropic Filtering"};
    for (int i = 0; i < filter->count; i++) {
        EXPECT_EQ(filter->entries[i].key, i);
        EXPECT_STREQ(filter->entries[i].text, filterNames[i]);
    }
}

// Device and profile indexes from scripts outside the filled lists are refused with 0 and add nothing.
TEST_F(ListBoxTest, ResolutionsOfADeviceOutsideTheListAreRefused) {
    for (const char* call :
         {"Config_FillScreenResolutionListBox(-1)", "Config_FillScreenResolutionListBox(7)",
          "Config_FillScreenResolutionListBox()", "Config_GraphicOptionsGetResolution(-1)",
          "Config_GraphicOptionsGetResolution(7)", "Config_GraphicOptionsSetDevice(7)",
          "Config_GraphicOptionsSetDevice(-1)", "Config_SetActivePlayerProfileIndex(16)",
          "Config_SetActivePlayerProfileIndex(-1)"}) {
        SCOPED_TRACE(call);
        // Evaluated directly, with no box being filled. Both sides of each range are tried, and
        // for the resolutions a call without an argument as well.
        EXPECT_EQ(Script_EvalIntText(call), 0);
    }
    ListBox* box = LoadList("listres", "Config_FillScreenResolutionListBox(-1)", "", "");
    ASSERT_NE(box, nullptr);
    // Repeats a refused call as a real collect script, since the result 0 alone would not show
    // that the box stayed empty.
    EXPECT_EQ(box->count, 0);
    TearDown();
    SetUp();
    // Device 0's modes as "%dx%dx%d" with their packed values.
    box = LoadList("listres0", "Config_FillScreenResolutionListBox(0)", "", "");
    ASSERT_NE(box, nullptr);
    for (int i = 0; i < box->count; i++) {
        int32_t key = box->entries[i].key;
        // The top six bits hold the third number, and from 32 on it sets the sign bit. For
        // 640x480x60 the packed value is 60 * 2^26 + 640 * 2^13 + 480 = 4031775200, a negative
        // int32; shifting it unsigned gives back 60.
        uint32_t packed = static_cast<uint32_t>(key);
        std::string text = std::to_string((packed >> 13) & 0x1FFF) + "x" + std::to_string(packed & 0x1FFF) + "x" +
                           std::to_string(packed >> 26);
        EXPECT_EQ(text, box->entries[i].text);
        // Modes narrower than 640 must not be offered.
        EXPECT_GE(static_cast<int>((packed >> 13) & 0x1FFF), 640);
    }
}

TEST_F(ListBoxTest, DevicesAndSoundProvidersFillWithTheirIndexes) {
    ListBox* devices = LoadList("listdevices", "Config_FillRenderDeviceListBox()", "", "");
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->count, GfxOptions_GetDeviceCount());
    for (int i = 0; i < devices->count; i++) {
        EXPECT_EQ(devices->entries[i].key, i);
        // The box shows the device's own description, in the order of the device list, so a chosen
        // key can be used as a device index.
        EXPECT_STREQ(devices->entries[i].text, GfxOptions_GetDevice(i)->description);
    }
    TearDown();
    SetUp();
    ScrollListBox* providers = LoadScroll("scrollproviders", "Config_Fill3DProviderScrollListBox()", 40);
    ASSERT_NE(providers, nullptr);
    // Also holds when there are no sound providers: the box is then empty and the loop checks
    // nothing.
    ASSERT_EQ(providers->count, Sound_GetProviderCount());
    for (int i = 0; i < providers->count; i++) {
        EXPECT_EQ(providers->entries[i].key, i);
        EXPECT_STREQ(providers->entries[i].name, Sound_GetProviderName(i));
        // Provider names are shown as they are, not looked up as language keys.
        EXPECT_EQ(providers->entries[i].translate, 0);
    }
}
