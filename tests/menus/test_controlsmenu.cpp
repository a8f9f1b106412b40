// The controls menu: rows filled from the active profile, the key capture
// of a clicked cell (keys taken from the row that had them, Escape empties
// a cell), clicks that select nothing, the reset request and the rows
// stored back into the profile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/input.h"
#include "menu_test.h"
#include "menus/config.h"
#include "menus/controlsmenu.h"
#include "menus/cursor.h"
#include "menus/keybindings.h"
#include "menus/menuwindow.h"
#include "platform/window.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"

namespace {

// Rows of the action table (names and order from the key binding table).
enum Row {
    // The numbers index header[row] and keys[column][row] directly, so they must follow the order
    // of the key binding table. The four ROW_TAB rows at 0, 14, 26 and 42 are section headers,
    // whose two cells stay at -1.
    ROW_TAB_MOVEMENT = 0,
    ROW_MOVEFORWARDS = 1,
    ROW_JUMP = 7,
    ROW_TOGGLESTANDLIE = 11,
    ROW_TAB_ACTIONS = 14,
    ROW_COMPUTERLOG = 22,
    ROW_TAB_COMBAT = 26,
    ROW_FIRE = 27,
    ROW_ALTERNATEFIRE = 28,
    ROW_TAB_MULTIPLAYER = 42,
    ROW_SHOP = 43,
    ROW_CHANGETEAMS = 48,
};

// DirectInput scan codes of the keys the cases press.
constexpr int32_t SCAN_W = 0x11, SCAN_K = 0x25, SCAN_L = 0x26, SCAN_J = 0x24, SCAN_UP = 0xC8, SCAN_SPACE = 0x39,
                  SCAN_NUMPAD0 = 0x52, SCAN_ADD = 0x4E, SCAN_LCTRL = 0x1D;

// A cell holds an index into the key table, not a scan code, so expected values go through
// KeyBinding_FindKey first. For the keyboard the code is a scan code, for the mouse it is a button
// bit as in buttonMask: 1 for the first button, 2 for the second.
int32_t Key(int32_t scan) { return KeyBinding_FindKey(INPUTPORT_DEVICE_KEYBOARD, scan); }
int32_t MouseKey(int32_t bit) { return KeyBinding_FindKey(INPUTPORT_DEVICE_MOUSE, bit); }

class ControlsMenuTest : public MenuTest {
protected:
    // The active profile and the input state are reached through global accessors and outlive a
    // test. The cases rewrite bindings and hold keys, so defaults are put back and all keys
    // released first; a key left down would be captured by the next waiting cell.
    void SetUp() override {
        MenuTest::SetUp();
        Config_SetDefaults();
        std::memset(Keyboard_Get()->current, 0, sizeof(Keyboard_Get()->current));
        Mouse_Get()->buttonMask = 0;
    }
    void TearDown() override {
        std::memset(Keyboard_Get()->current, 0, sizeof(Keyboard_Get()->current));
        Mouse_Get()->buttonMask = 0;
        MenuTest::TearDown();
    }
    // Screen 900 holding the widget alone, shown and interactive.
    ControlsMenu* LoadControls() {
        std::string body =
            "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
            "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
            "    Task_New(950, \"ControlsMenu\", \"\")));\n";
        MenuManager* m = Load("controls", body);
        // EXPECT plus an explicit return is used because a fatal ASSERT returns no value and does
        // not compile in a function that returns a pointer. Callers assert on the result, which is
        // null when the load fails, no screen is current or the screen has no controls widget.
        EXPECT_NE(m, nullptr);
        if (m == nullptr) {
            return nullptr;
        }
        Settle();
        EXPECT_EQ(m->action, MENUACTION_INTERACTIVE);
        QTask* screen = m->currentScreen;
        return screen != nullptr ? reinterpret_cast<ControlsMenu*>(Task_FindChild(screen, ControlsMenu_Type))
                                 : nullptr;
    }
    // A click (move, press, release) at a menu-space point, one step each.
    void Click(int32_t x, int32_t y) {
        // The position is packed as in the lParam of WM_MOUSEMOVE, y in the high 16 bits and x in
        // the low 16. Menu coordinates are converted first, because the cursor takes screen
        // pixels. The button does not travel with the message: it is set in the polled mask, and a
        // step must run with it down and another with it up.
        intptr_t position = (MenuWindow_ToScreenY(y) << 16) | MenuWindow_ToScreenX(x);
        Cursor_OnMouseMessage(nullptr, WM_MOUSEMOVE, 0, position);
        Step();
        Mouse_Get()->buttonMask = 1;
        Step();
        Mouse_Get()->buttonMask = 0;
        Step();
    }
    // Makes a cell wait as a click on it does.
    void Wait(ControlsMenu* c, int row, int column) {
        // This skips the hit test and sets the same four values that the click test below checks
        // after a real click. If selecting a cell ever sets more state, add it here too, or the
        // capture cases will start from a state no click produces.
        c->waiting = 1;
        c->editedRow = row;
        c->editedColumn = column;
        c->window.manager->action = MENUACTION_NOMOUSE;
    }
    // The column comes first in keys: keys[0] holds the first keys of all rows, keys[1] the
    // second. Since -1 is an empty cell, a row without bindings is expected as -1, -1.
    static void ExpectRow(const ControlsMenu* c, int row, int32_t first, int32_t second) {
        EXPECT_EQ(c->keys[0][row], first) << "row " << row;
        EXPECT_EQ(c->keys[1][row], second) << "row " << row;
    }
};

// The values are read straight after Task_Create, before any step runs, so x and y are the
// creation defaults and not the corner that the click test reads from a loaded widget.
TEST_F(ControlsMenuTest, CreatedCentredWithEmptyCellsAndNothingWaiting) {
    QTask* task = Task_Create(ControlsMenu_Type, parent, nullptr);
    ASSERT_NE(task, nullptr);
    ControlsMenu* c = reinterpret_cast<ControlsMenu*>(task);
    EXPECT_EQ(c->window.x, 300);
    EXPECT_EQ(c->window.y, 230);
    EXPECT_EQ(c->window.width, 534);
    EXPECT_EQ(c->window.height, 200);
    EXPECT_EQ(c->window.hAlign, ALIGNMODE_CENTRE);
    EXPECT_EQ(c->window.vAlign, 1);
    EXPECT_EQ(c->offset, 0);
    EXPECT_EQ(c->editedRow, -1);
    EXPECT_EQ(c->waiting, 0);
    for (int row = 0; row < CONTROLSMENU_ROWS; row++) {
        ExpectRow(c, row, -1, -1);
    }
    Task_Delete(task);
}

TEST_F(ControlsMenuTest, RowsFilledFromTheActiveProfile) {
    ControlsMenu* c = LoadControls();
    ASSERT_NE(c, nullptr);
    for (int row : {ROW_TAB_MOVEMENT, ROW_TAB_ACTIONS, ROW_TAB_COMBAT, ROW_TAB_MULTIPLAYER}) {
        EXPECT_EQ(c->header[row], 1) << row;
        ExpectRow(c, row, -1, -1);
    }
    EXPECT_EQ(c->header[ROW_MOVEFORWARDS], 0);
    ExpectRow(c, ROW_MOVEFORWARDS, Key(SCAN_W), Key(SCAN_UP));
    ExpectRow(c, ROW_JUMP, Key(SCAN_SPACE), Key(SCAN_NUMPAD0));
    ExpectRow(c, ROW_FIRE, Key(SCAN_LCTRL), MouseKey(1));
    // One binding: the same key in both cells; none: both empty.
    ExpectRow(c, ROW_CHANGETEAMS, Key(SCAN_K), Key(SCAN_K));
    ExpectRow(c, ROW_TOGGLESTANDLIE, -1, -1);

    // Three bindings of one action: the first and the last are shown and stored.
    PlayerProfile* p = Config_GetActivePlayerProfile();
    ASSERT_NE(p, nullptr);
    // The profile is overwritten with three bindings that all have flags 4 and bits 0, the pair
    // that stands for MoveForwards. ControlsMenu_Fill must be called afterwards, because the rows
    // are a copy and do not follow the profile.
    p->bindingCount = 3;
    for (int i = 0; i < 3; i++) {
        const int32_t scans[3] = {SCAN_W, SCAN_UP, SCAN_K};
        p->bindings[i] = InputBinding{4, 0, INPUTPORT_DEVICE_KEYBOARD, scans[i]};
    }
    ControlsMenu_Fill(c);
    ExpectRow(c, ROW_MOVEFORWARDS, Key(SCAN_W), Key(SCAN_K));
    // K now belongs to MoveForwards, and the profile holds no binding for ChangeTeams, so that row
    // goes from K, K to empty.
    ExpectRow(c, ROW_CHANGETEAMS, -1, -1);
    // A row has room for two keys, so storing it writes back two bindings: of W, Up and K the
    // middle one, Up, is lost, and bindingCount falls from 3 to 2.
    ControlsMenu_Store(c);
    ASSERT_EQ(p->bindingCount, 2);
    EXPECT_EQ(p->bindings[0].code, SCAN_W);
    EXPECT_EQ(p->bindings[1].code, SCAN_K);
}

TEST_F(ControlsMenuTest, ACapturedKeyLeavesTheRowThatHadIt) {
    struct Case {
        const char* what;
        int row, column;
        int32_t scan;     // key held, 0 none
        uint32_t mouse;   // buttons held
        bool escape;      // the Escape character is queued instead
        int otherRow;     // a second row that changes, -1 none
        // Expected cells after the capture: row0 and row1 for the edited row, other0 and other1
        // for otherRow. The last pair is not looked at when otherRow is -1.
        int32_t row0, row1, other0, other1;
    };
    // A key can sit in one row at a time, and a row never keeps an empty first cell before a
    // filled second one. In the second case Jump shows Space and Numpad 0, and W goes into its
    // first cell. MoveForwards had W and Up: it loses W, Up moves to the first cell and the second
    // becomes -1. A row with one binding shows it twice, so J replaces both K cells of
    // ChangeTeams.
    const Case cases[] = {
        {"K to MoveForwards leaves ChangeTeams", ROW_MOVEFORWARDS, 0, SCAN_K, 0, false, ROW_CHANGETEAMS,
         Key(SCAN_K), Key(SCAN_UP), -1, -1},
        {"W to Jump: MoveForwards' second key moves up", ROW_JUMP, 0, SCAN_W, 0, false, ROW_MOVEFORWARDS,
         Key(SCAN_W), Key(SCAN_NUMPAD0), Key(SCAN_UP), -1},
        {"L into ChangeTeams' second cell", ROW_CHANGETEAMS, 1, SCAN_L, 0, false, ROW_COMPUTERLOG, Key(SCAN_K),
         Key(SCAN_L), -1, -1},
        {"J into the first of a row showing one key in both", ROW_CHANGETEAMS, 0, SCAN_J, 0, false, ROW_SHOP,
         Key(SCAN_J), Key(SCAN_J), Key(SCAN_ADD), -1},
        {"mouse button 2 into Fire's second cell", ROW_FIRE, 1, 0, 2, false, ROW_ALTERNATEFIRE, Key(SCAN_LCTRL),
         MouseKey(2), -1, -1},
        {"Escape empties the cell and the second key moves up", ROW_MOVEFORWARDS, 0, 0, 0, true, -1, Key(SCAN_UP),
         -1, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Config_SetDefaults();
        ControlsMenu* c = LoadControls();
        ASSERT_NE(c, nullptr);
        MenuManager* m = c->window.manager;
        Wait(c, t.row, t.column);
        // Nothing pressed: the cell keeps waiting.
        Step();
        EXPECT_EQ(c->waiting, 1);
        EXPECT_EQ(m->action, MENUACTION_NOMOUSE);
        // A character is queued although the capture reads held keys. The HasChars check below
        // then proves that ending the capture empties the queue, so that typed text does not stay
        // behind. In the Escape case the queue is cleared first, leaving Escape as its sole
        // character.
        Keyboard_PushChar('x');
        if (t.escape) {
            Keyboard_ClearChars();
            Keyboard_PushChar(KEYCHAR_ESCAPE);
        }
        if (t.scan != 0) {
            // The high bit, 0x80, marks a key as held in a DirectInput keyboard state. Cases
            // without a key have scan 0 and skip this; the release below then writes 0 to entry 0,
            // which no case sets.
            Keyboard_Get()->current[t.scan] = 0x80;
        }
        Mouse_Get()->buttonMask = t.mouse;
        Step();
        Keyboard_Get()->current[t.scan] = 0;
        Mouse_Get()->buttonMask = 0;
        EXPECT_EQ(c->waiting, 0);
        EXPECT_EQ(c->editedRow, -1);
        EXPECT_EQ(m->action, MENUACTION_INTERACTIVE);
        EXPECT_FALSE(Keyboard_HasChars());
        ExpectRow(c, t.row, t.row0, t.row1);
        if (t.otherRow >= 0) {
            ExpectRow(c, t.otherRow, t.other0, t.other1);
        }
        // The manager goes before the next pass loads the same script again with the same task
        // ids.
        Task_Delete(&m->task);
    }
}

TEST_F(ControlsMenuTest, EscapeHeldKeepsTheCellWaiting) {
    ControlsMenu* c = LoadControls();
    ASSERT_NE(c, nullptr);
    Wait(c, ROW_MOVEFORWARDS, 0);
    // Entry 1 is Escape's scan code. Here the key is held but no Escape character is queued, so
    // the cell is neither emptied nor filled: while Escape is down even K is not taken. K stays
    // held, so the first step after Escape is released captures it.
    Keyboard_Get()->current[1] = 0x80;   // Escape down
    Keyboard_Get()->current[SCAN_K] = 0x80;
    Step();
    EXPECT_EQ(c->waiting, 1);
    ExpectRow(c, ROW_MOVEFORWARDS, Key(SCAN_W), Key(SCAN_UP));
    Keyboard_Get()->current[1] = 0;
    Step();
    EXPECT_EQ(c->waiting, 0);
    ExpectRow(c, ROW_MOVEFORWARDS, Key(SCAN_K), Key(SCAN_UP));
}

TEST_F(ControlsMenuTest, AClickSelectsAKeyCellButNeverAHeaderOrARowPastTheLast) {
    ControlsMenu* c = LoadControls();
    ASSERT_NE(c, nullptr);
    MenuManager* m = c->window.manager;
    // The corner is read from the loaded widget, so the click points follow its alignment on the
    // page.
    const int32_t x = c->window.x, y = c->window.y;
    struct Case {
        const char* what;
        int offset;
        int32_t dx, dy;  // from the widget's corner
        bool selects;
        int row, column;
    } cases[] = {
        {"a header row", 0, 100, 10, false, 0, 0},
        {"row 1, first key", 0, 300, 30, true, ROW_MOVEFORWARDS, 0},
        {"row 1, second key", 0, 400, 30, true, ROW_MOVEFORWARDS, 1},
        {"the last row, scrolled to the end", 43, 300, 190, true, 52, 0},
        {"row 55 when scrolled past the end", 50, 300, 110, false, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        c->offset = t.offset;
        Click(x + t.dx, y + t.dy);
        EXPECT_EQ(c->waiting, t.selects ? 1 : 0);
        if (t.selects) {
            EXPECT_EQ(c->editedRow, t.row);
            EXPECT_EQ(c->editedColumn, t.column);
            EXPECT_EQ(m->action, MENUACTION_NOMOUSE);
            Keyboard_PushChar(KEYCHAR_ESCAPE);  // ends the wait
            Step();
            EXPECT_EQ(c->waiting, 0);
            // Ending the wait with Escape emptied the clicked cell, so the rows are filled again
            // from default bindings before the next case.
            Config_SetDefaults();
            ControlsMenu_Fill(c);
        } else {
            EXPECT_EQ(m->action, MENUACTION_INTERACTIVE);
        }
    }
}

TEST_F(ControlsMenuTest, TheResetRequestRestoresTheDefaultsAndTheRowsStoreThemAgain) {
    ControlsMenu* c = LoadControls();
    ASSERT_NE(c, nullptr);
    // The widget's two script variables under its unique name.
    std::string offsetName = std::string(c->symbolName) + ".nOffset";
    std::string resetName = std::string(c->symbolName) + ".isReset";
    ScriptSymbol* symbol = nullptr;
    ASSERT_TRUE(Script_FindSymbol(offsetName.c_str(), &symbol)) << offsetName;
    ASSERT_TRUE(Script_FindSymbol(resetName.c_str(), &symbol)) << resetName;
    // The field is changed after the variable was registered, and the script still reads 12: the
    // symbol is bound to the field itself and not to a copy of it.
    c->offset = 12;
    EXPECT_EQ(Script_EvalIntText(offsetName.c_str()), 12);

    PlayerProfile* p = Config_GetActivePlayerProfile();
    ASSERT_NE(p, nullptr);
    // Bindings, mouse inversion and sensitivity are all moved away from their defaults, and the
    // empty row confirms it, so the checks after the step can pass only if the reset did the work.
    p->bindingCount = 0;
    p->mouseNotInverted = 0;
    p->mouseSensitivity = 0.9f;
    ControlsMenu_Fill(c);
    ExpectRow(c, ROW_MOVEFORWARDS, -1, -1);
    // The flag is a request that the widget's next run carries out and clears. That run also
    // refills the rows: the test does not call ControlsMenu_Fill again before checking them.
    c->resetRequest = 1;
    Step();
    EXPECT_EQ(c->resetRequest, 0);
    EXPECT_EQ(p->bindingCount, 83);
    EXPECT_EQ(p->mouseNotInverted, 1);
    EXPECT_FLOAT_EQ(p->mouseSensitivity, 0.4f);
    ExpectRow(c, ROW_MOVEFORWARDS, Key(SCAN_W), Key(SCAN_UP));

    // Storing the rows gives the same 83 bindings in row order.
    InputBinding defaults[KEYBINDING_MAX];
    ASSERT_EQ(KeyBinding_SetDefaults(defaults), 83);
    // The change-data event makes the widget write its rows to the profile. Comparing with a
    // freshly built default table, entry by entry, shows that a fill and a store lose nothing and
    // keep the order, which holds as long as no default action has more than two bindings.
    Task_SendEventNoArg(&c->window.task, MenuWindow_GetChangeDataEvent());
    ASSERT_EQ(p->bindingCount, 83);
    for (int i = 0; i < 83; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p->bindings[i].flags, defaults[i].flags);
        EXPECT_EQ(p->bindings[i].bits, defaults[i].bits);
        EXPECT_EQ(p->bindings[i].source, defaults[i].source);
        EXPECT_EQ(p->bindings[i].code, defaults[i].code);
    }
}

TEST_F(ControlsMenuTest, ARebindReachesTheProfileOnlyWhenTheScreenIsApplied) {
    ControlsMenu* c = LoadControls();
    ASSERT_NE(c, nullptr);
    Wait(c, ROW_MOVEFORWARDS, 0);
    Keyboard_Get()->current[SCAN_K] = 0x80;
    Step();
    Keyboard_Get()->current[SCAN_K] = 0;
    EXPECT_EQ(Config_GetKeyForAction(4, 0), SCAN_W);  // not stored yet
    Task_SendEventNoArg(&c->window.task, MenuWindow_GetChangeDataEvent());
    EXPECT_EQ(Config_GetKeyForAction(4, 0), SCAN_K);
    EXPECT_EQ(Config_GetKeyForAction(0, 0x8000), 0);  // ChangeTeams lost its key
    int count = 0;
    Config_GetActiveProfileBindings(&count);
    // The 83 defaults less one: MoveForwards still has two keys, now K and Up, while ChangeTeams
    // lost K, its single binding.
    EXPECT_EQ(count, 82);
}

}  // namespace
