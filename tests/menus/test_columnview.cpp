// Column views: filling through the collect script, sorting by a column as
// text and as numbers (and the script function's refusals), the slide bar
// when the rows do not fit, the choice by pointer and keys, and "Is Enabled"
// holding back the select script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/flowclock.h"
#include "core/indexedpool.h"
#include "core/input.h"
#include "core/levelid.h"
#include "core/resource.h"
#include "app/flow.h"
#include "menu_test.h"
#include "menus/columnview.h"
#include "menus/config.h"
#include "menus/language.h"
#include "menus/menumanager.h"
#include "menus/slidebar.h"
#include "net/netlog.h"
#include "render/screen.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"

namespace {

// The rows Test_FillColumns adds, one text per column.
std::vector<std::vector<std::string>> columnview_rows;
int columnview_orphans = 0;  // cells added to the first column without a row
int columnview_translate = 0;  // the first column's cells are language keys
int columnview_selects = 0;
std::vector<std::string> columnview_log;

ScriptValue* ColumnViewTest_Fill(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    ColumnView_Clear(ColumnView_GetCurrent());
    for (const auto& row : columnview_rows) {
        const int32_t index = ColumnView_NewRow();
        for (size_t c = 0; c < row.size(); c++) {
            ColumnView_AddItem(int32_t(c), index, c == 0 ? columnview_translate : 0, row[c].c_str());
        }
    }
    for (int i = 0; i < columnview_orphans; i++) ColumnView_AddItem(0, 99, 0, "orphan");
    return Script_SetIntValue(r, 1);
}

ScriptValue* ColumnViewTest_Select(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    columnview_selects++;
    return Script_SetIntValue(r, 1);
}

void ColumnViewTest_Log(const char* text) { columnview_log.emplace_back(text); }

const char* const kColumnViewDeclarations =
    "Task_DeclareParameters(\"ColumnView\", \"Width\", \"Int32\", \"Height\", \"Int32\", \"Font Resource\", "
    "\"String32\", \"On Run\", \"VarString\", \"Collect Items Script\", \"VarString\", \"Get Data Script\", "
    "\"VarString\", \"Set Data Script\", \"VarString\", \"On Select Item\", \"VarString\", \"On Focus\", "
    "\"VarString\", \"Is Enabled\", \"VarString\");\n"
    "Task_DeclareParameters(\"ColumnViewColumn\", \"Width\", \"Int32\", \"Column data type\", \"EnumInt32\");\n";

std::string ColumnViewTest_Quote(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

class ColumnViewTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        columnview_rows.clear();
        columnview_orphans = 0;
        columnview_translate = 0;
        columnview_selects = 0;
        columnview_log.clear();
        Script_RegisterIntFunction("Test_FillColumns", ColumnViewTest_Fill, 0);
        Script_RegisterIntFunction("Test_Select", ColumnViewTest_Select, 0);
        NetManager_SetLogTap(ColumnViewTest_Log);
    }
    void TearDown() override {
        MenuTest::TearDown();
        NetManager_SetLogTap(nullptr);
        Script_RemoveSymbol("Test_FillColumns");
        Script_RemoveSymbol("Test_Select");
    }
    // A screen holding one view (id 901) without a font, so that a row is one
    // unit high, with a text column and a numeric column.
    ColumnView* LoadView(const std::string& name, int height, const std::string& getData = "",
                         const std::string& select = "", const std::string& enabled = "",
                         const std::string& onRun = "") {
        const std::string widgets =
            "    Task_New(901, \"ColumnView\", \"\", 200, " + std::to_string(height) + ", \"\", " +
            ColumnViewTest_Quote(onRun) + ", \"Test_FillColumns()\", " + ColumnViewTest_Quote(getData) + ", \"\", " +
            ColumnViewTest_Quote(select) + ", \"\", " + ColumnViewTest_Quote(enabled) +
            ",\n"
            "      Task_New(-1, \"ColumnViewColumn\", \"\", 120, COLUMNVIEW_DATATYPE_BASICSTRING),\n"
            "      Task_New(-1, \"ColumnViewColumn\", \"\", 60, COLUMNVIEW_DATATYPE_NUMERICSTRING))";
        if (LoadScreen(name, kColumnViewDeclarations, widgets) == nullptr) {
            return nullptr;
        }
        return ColumnView_From(LevelQTaskID_GetTask(901));
    }
    static void Run(ColumnView* view) { Task_SendEventNoArg(&view->window.task, QTASK_EVENT_RUN); }
    // The texts of one column in display order.
    static std::vector<std::string> Column(const ColumnView* view, int column) {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < ColumnView_GetRowCount(view); i++) texts.emplace_back(ColumnView_GetText(view, i, column));
        return texts;
    }
    static bool Logged(const std::string& line) {
        for (const std::string& text : columnview_log) {
            if (text == line) return true;
        }
        return false;
    }
};

TEST_F(ColumnViewTest, TheCollectScriptFillsRowsAndCellsInOrder) {
    columnview_rows = {{"alpha", "3"}, {"bravo", "12"}};
    ColumnView* view = LoadView("cvfill", 100);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(ColumnView_GetRowCount(view), 2);
    EXPECT_EQ(Column(view, 0), (std::vector<std::string>{"alpha", "bravo"}));
    EXPECT_EQ(Column(view, 1), (std::vector<std::string>{"3", "12"}));
    EXPECT_EQ(ColumnView_GetRowIndex(view, 1), 1);
    // A text keeps at most 63 characters; outside a collect script nothing is added.
    columnview_rows = {{std::string(100, 'x'), "1"}};
    view->update = 1;  // "%s.isUpdate"
    Run(view);
    EXPECT_EQ(view->update, 0);
    ASSERT_EQ(ColumnView_GetRowCount(view), 1);
    EXPECT_EQ(std::string(ColumnView_GetText(view, 0, 0)), std::string(63, 'x'));
    EXPECT_EQ(ColumnView_NewRow(), -1);
    ColumnView_AddItem(0, 0, 0, "stray");
    EXPECT_EQ(IndexedPool_Count(ColumnView_GetColumn(view, 0)->cells), 1);
}

// A translated cell shows its key's text in the language in force when it is
// shown: a language change after the view was filled shows at once (and the
// view holds no text of the table it was filled in).
TEST_F(ColumnViewTest, TranslatedCellsFollowALanguageChange) {
    static const char english[] = "Harbour";
    static const char french[] = "Port";
    ResourceNode* nodes[] = {Resource_AddStatic("LOCAL:ENGLISH/cvtest/harbour", english, sizeof(english)),
                             Resource_AddStatic("LOCAL:FRENCH/cvtest/harbour", french, sizeof(french))};
    Config_SetDefaults();  // a new player's profile
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    ASSERT_NE(profile, nullptr);
    profile->language = LANGUAGE_ENGLISH;
    columnview_translate = 1;
    columnview_rows = {{"cvtest/harbour", "cvtest/harbour"}};
    ColumnView* view = LoadView("cvlang", 100);
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(ColumnView_GetText(view, 0, 0), "Harbour");
    EXPECT_STREQ(ColumnView_GetText(view, 0, 1), "cvtest/harbour") << "an untranslated cell shows its text";
    profile->language = LANGUAGE_FRENCH;
    EXPECT_STREQ(ColumnView_GetText(view, 0, 0), "Port");
    Config_SetDefaults();
    for (ResourceNode* node : nodes) Resource_FreeNode(node);
}

TEST_F(ColumnViewTest, ClearDropsCellsAddedWithoutARow) {
    columnview_rows = {{"one", "1"}, {"two"}};
    columnview_orphans = 2;
    ColumnView* view = LoadView("cvclear", 100);
    ASSERT_NE(view, nullptr);
    ColumnViewColumn* first = ColumnView_GetColumn(view, 0);
    ASSERT_EQ(ColumnView_GetRowCount(view), 2);
    EXPECT_EQ(IndexedPool_Count(first->cells), 4);
    EXPECT_EQ(IndexedPool_Count(ColumnView_GetColumn(view, 1)->cells), 1);
    ColumnView_Clear(view);
    EXPECT_EQ(ColumnView_GetRowCount(view), 0);
    EXPECT_EQ(IndexedPool_Count(first->cells), 0);
    EXPECT_EQ(IndexedPool_Count(ColumnView_GetColumn(view, 1)->cells), 0);
    // Filled again, the rows show their own cells and no orphan.
    columnview_orphans = 0;
    view->update = 1;
    Run(view);
    EXPECT_EQ(Column(view, 0), (std::vector<std::string>{"one", "two"}));
}

// "On Run" refills the rows every step: the selection stays, and a change of the row count lays the view out.
TEST_F(ColumnViewTest, OnRunRefillsEachStepKeepingTheSelection) {
    columnview_rows.assign(2, {"row", "1"});
    ColumnView* view = LoadView("cvonrun", 8, "1", "", "", "Test_FillColumns()");
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->hasScrollBar);
    columnview_rows.assign(10, {"row", "1"});
    Run(view);
    EXPECT_EQ(ColumnView_GetRowCount(view), 10);
    EXPECT_TRUE(view->hasScrollBar);
    EXPECT_EQ(SlideBar_GetOptions(view->slideBar), 10 - 4 + 1);
    EXPECT_EQ(view->selected, 1);
    Run(view);
    EXPECT_EQ(ColumnView_GetRowCount(view), 10);
    EXPECT_EQ(view->selected, 1);
    EXPECT_EQ(Script_EvalIntText("ColumnView_901.nActiveID"), 1);
}

/*
Direction 0 turns the column's last direction round: it starts at 1, so
three sorts give descending, ascending, descending; a sort by another
column sets this one to -1, so that its next sort with 0 is ascending.
*/
TEST_F(ColumnViewTest, SortsWithDirectionZeroTurnTheColumnsLastDirectionRound) {
    columnview_rows = {{"bravo", "2"}, {"alpha", "3"}, {"charlie", "1"}};
    ColumnView* view = LoadView("cvsort", 100);
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> ascending = {"alpha", "bravo", "charlie"};
    const std::vector<std::string> descending = {"charlie", "bravo", "alpha"};
    Script_EvalIntText("ColumnView_Sort(901, 0, 0)");
    EXPECT_EQ(Column(view, 0), descending);
    Script_EvalIntText("ColumnView_Sort(901, 0, 0)");
    EXPECT_EQ(Column(view, 0), ascending);
    Script_EvalIntText("ColumnView_Sort(901, 0, 0)");
    EXPECT_EQ(Column(view, 0), descending);
    // By the numbers, then the names again with 0: ascending.
    Script_EvalIntText("ColumnView_Sort(901, 1, 1)");
    EXPECT_EQ(Column(view, 1), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(ColumnView_GetColumn(view, 0)->direction, -1);
    Script_EvalIntText("ColumnView_Sort(901, 0, 0)");
    EXPECT_EQ(Column(view, 0), ascending);
    // An explicit direction is taken as it is.
    Script_EvalIntText("ColumnView_Sort(901, 0, -1)");
    EXPECT_EQ(Column(view, 0), descending);
    // The rows keep their cells: the index of the row shown first is charlie's.
    EXPECT_EQ(ColumnView_GetRowIndex(view, 0), 2);
    // The most negative direction is descending, and turning it round is ascending.
    Script_EvalIntText("ColumnView_Sort(901, 0, -2147483647 - 1)");
    EXPECT_EQ(Column(view, 0), descending);
    Script_EvalIntText("ColumnView_Sort(901, 0, 0)");
    EXPECT_EQ(Column(view, 0), ascending);
    Script_EvalIntText("ColumnView_Sort(901, 0, 2147483647)");
    EXPECT_EQ(Column(view, 0), ascending);
    Script_EvalIntText("ColumnView_Sort(901, 0, 0)");
    EXPECT_EQ(Column(view, 0), descending);
}

TEST_F(ColumnViewTest, TextSortsNaturallyAndNumbersSortByValue) {
    struct Case {
        const char* what;
        int column;
        std::vector<std::string> texts;
        std::vector<std::string> ascending;
    } cases[] = {
        {"a name ending in 2 before the same ending in 10, case ignored", 0,
         {"name10", "Name2", "name1"}, {"name1", "Name2", "name10"}},
        {"numbers: 8 before 10", 1, {"10", "8", "9"}, {"8", "9", "10"}},
        {"numbers by value, not as text", 1, {"1.5", "1.25", "-3"}, {"-3", "1.25", "1.5"}},
        {"the number a text starts with; no number counts as 0", 1, {"12/16", "-", "3/8"}, {"-", "3/8", "12/16"}},
        {"NaN counts as 0", 1, {"5", "nan", "-1"}, {"-1", "nan", "5"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        columnview_rows.clear();
        for (const std::string& text : c.texts) {
            columnview_rows.push_back(c.column == 0 ? std::vector<std::string>{text, "0"}
                                                    : std::vector<std::string>{"x", text});
        }
        ColumnView* view = LoadView("cvorder" + std::to_string(n++), 100);
        ASSERT_NE(view, nullptr);
        ColumnView_Sort(view, c.column, 1);
        EXPECT_EQ(Column(view, c.column), c.ascending);
        TearDown();
        SetUp();
    }
}

// ColumnView_Sort needs exactly three arguments and the level id of a view below 4096; else nothing changes.
TEST_F(ColumnViewTest, SortRefusesAWrongArgumentCountAndIdsThatNameNoView) {
    columnview_rows = {{"bravo", "2"}, {"alpha", "3"}, {"charlie", "1"}};
    ColumnView* view = LoadView("cvrefuse", 100);
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> loaded = {"bravo", "alpha", "charlie"};
    for (const char* call : {"ColumnView_Sort(901, 0)", "ColumnView_Sort(901)", "ColumnView_Sort(901, 0, 0, 0)",
                             "ColumnView_Sort(5000, 0, 0)", "ColumnView_Sort(-1, 0, 0)", "ColumnView_Sort(900, 0, 0)",
                             "ColumnView_Sort(3333, 0, 0)"}) {
        SCOPED_TRACE(call);
        Script_EvalIntText(call);
        EXPECT_EQ(Column(view, 0), loaded);
        EXPECT_EQ(ColumnView_GetColumn(view, 0)->direction, 1);
        EXPECT_EQ(ColumnView_GetColumn(view, 1)->direction, 1);
    }
}

TEST_F(ColumnViewTest, TheSlideBarShowsOnlyWhenTheRowsDoNotFit) {
    struct Case {
        int rows;
        int height;
        bool bar;
    } cases[] = {{3, 100, false}, {96, 100, false}, {10, 8, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows in height " + std::to_string(c.height));
        columnview_rows.assign(size_t(c.rows), {"row", "1"});
        ColumnView* view = LoadView("cvbar" + std::to_string(n++), c.height);
        ASSERT_NE(view, nullptr);
        const int visible = c.height - 4;  // one unit a row without a font
        EXPECT_EQ(ColumnView_VisibleRows(view), visible);
        EXPECT_EQ(bool(view->hasScrollBar), c.bar);
        if (c.bar) {
            const int barWidth = reinterpret_cast<MenuWindow*>(view->slideBar)->width;
            EXPECT_EQ(SlideBar_GetOptions(view->slideBar), c.rows - visible + 1);
            EXPECT_EQ(view->listArea->width, view->window.width - (barWidth + 2));
            EXPECT_EQ(MenuManager_GetFocusTask(MenuManager_Get()), view->slideBar);
        } else {
            EXPECT_EQ(view->listArea->width, view->window.width);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ColumnViewTest, KeysMoveTheSelectionAndKeepItVisible) {
    columnview_rows.assign(10, {"row", "1"});
    ColumnView* view = LoadView("cvkeys", 8, "-1");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selected, -1);
    view->window.tabFocus = 1;
    Run(view);
    EXPECT_TRUE(view->keyFocus);
    EXPECT_EQ(MenuManager_GetKeyboardOwner(MenuManager_Get()), &view->window.task);
    for (int i = 0; i < 7; i++) Keyboard_PushChar(KEYCHAR_DOWN);
    Run(view);
    EXPECT_EQ(view->selected, 6);
    EXPECT_EQ(Script_EvalIntText("ColumnView_901.nActiveID"), 6);
    EXPECT_EQ(SlideBar_GetIndex(view->slideBar), 3);  // row 6 is the last of four shown
    EXPECT_TRUE(Logged("No item level expression\n"));
    for (int i = 0; i < 10; i++) Keyboard_PushChar(KEYCHAR_UP);
    Run(view);
    EXPECT_EQ(view->selected, 0);
    EXPECT_EQ(SlideBar_GetIndex(view->slideBar), 0);
    view->window.tabFocus = 0;
    Keyboard_PushChar(KEYCHAR_ESCAPE);
    Run(view);
    EXPECT_FALSE(view->keyFocus);
    EXPECT_EQ(MenuManager_GetKeyboardOwner(MenuManager_Get()), nullptr);
}

// With "Is Enabled" giving 0 Enter only logs "Selection DISABLED"; otherwise it runs the select script.
TEST_F(ColumnViewTest, IsEnabledHoldsBackEnterOnTheSelectedRow) {
    struct Case {
        const char* enabled;
        int selects;
        bool disabled;
    } cases[] = {{"0", 0, true}, {"1", 1, false}, {"", 1, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Is Enabled '") + c.enabled + "'");
        columnview_rows = {{"alpha", "1"}, {"bravo", "2"}};
        ColumnView* view = LoadView("cvenabled" + std::to_string(n++), 100, "1", "Test_Select()", c.enabled);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->selected, 1);
        view->window.tabFocus = 1;
        Run(view);
        Keyboard_PushChar(KEYCHAR_RETURN);
        Run(view);
        EXPECT_EQ(columnview_selects, c.selects);
        EXPECT_EQ(Logged("Selection DISABLED\n"), c.disabled);
        // A new selection tells the log what "Is Enabled" gives.
        Keyboard_PushChar(KEYCHAR_UP);
        Run(view);
        EXPECT_TRUE(Logged(c.enabled[0] == '\0' ? "No item level expression\n"
                                                : c.disabled ? "Item is DISABLED\n" : "Item is ENABLED\n"));
        TearDown();
        SetUp();
    }
}

/*
A click on another row selects it; a second click on the selected row less
than half the step rate in steps later (15 at 30) acts on it, 16 steps
later it is a single click.
*/
TEST_F(ColumnViewTest, ADoubleClickActsOnlyWithinHalfTheStepRate) {
    struct Case {
        int gap;
        int selects;
    } cases[] = {{14, 1}, {16, 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap));
        ASSERT_EQ(Flow_GetRoot(), nullptr);  // the test owns the step counter
        int32_t steps = 100;
        uint32_t offset = 0;
        FlowClock_Attach(&steps, &offset);
        columnview_rows = {{"alpha", "1"}, {"bravo", "2"}, {"charlie", "3"}};
        ColumnView* view = LoadView("cvclick" + std::to_string(n++), 100, "-1", "Test_Select()");
        ASSERT_NE(view, nullptr);
        MenuManager* m = MenuManager_Get();
        auto click = [&](int row) {
            m->mouseX = view->listArea->x + 10;
            m->mouseY = view->listArea->y + row;  // one unit per row
            m->mousePressed = 1;
            m->mouseHeld = 1;
            m->mouseReleased = 0;
            Run(view);
            m->mousePressed = 0;
            m->mouseHeld = 0;
            m->mouseReleased = 1;
            Run(view);
            m->mouseReleased = 0;
        };
        click(2);
        EXPECT_EQ(view->selected, 2);
        EXPECT_EQ(columnview_selects, 0);
        steps += c.gap;
        click(2);
        EXPECT_EQ(columnview_selects, c.selects);
        FlowClock_Attach(nullptr, nullptr);
        TearDown();
        SetUp();
    }
}

TEST_F(ColumnViewTest, AFullViewDrawsAtEveryFadeLevel) {
    columnview_rows.assign(40, {"Harbour Server", "12/16"});
    ColumnView* view = LoadView("cvdraw", 30, "3");
    ASSERT_NE(view, nullptr);
    MenuManager* m = MenuManager_Get();
    for (int fade = 0; fade <= MENUMANAGER_FADE_FULL; fade += 4) {
        m->drawnFade = fade;
        Task_SendEventNoArg(&view->window.task, Screen_GetDrawEvent());
    }
    SUCCEED();
}
