// The map computer's pages: the mission log list and its scrolling, the
// plan pictures' arrows, the objectives page's states and column, the word
// wrapping of every computer text, and the HQ page's save and load choices.
#include <cstring>
#include <string>
#include <vector>

#include "game/computer.h"
#include "game/computerobjectives.h"
#include "game/computersave.h"
#include "game/missionobjectives.h"
#include "logic_test.h"

namespace tv {
namespace {

// Checks the computer's pages mostly through small functions fed with tables of inputs and
// expected results, so no page has to be opened. Two tests go further: the plan test creates and
// deletes plan tasks, and the upload test steps a save page through its states. The log and the
// plan array are shared by the whole program, so the log is emptied after each test and plans are
// counted from whatever was there before. The wrapping test supplies its own measuring and placing
// callbacks, which makes the expected line breaks simple sums.
class ComputerPagesTest : public LogicTest {
protected:
    // Lines left in the shared log would shift the entries that a later test reads by index.
    void TearDown() override {
        ComputerLog_Clear();
        LogicTest::TearDown();
    }
};

// --- The log ------------------------------------------------------------------------------

TEST_F(ComputerPagesTest, LogKeepsEveryLineOldestFirst) {
    ComputerLog_Clear();
    EXPECT_EQ(ComputerLog_GetCount(), 0);
    char line[32];
    for (int i = 0; i < 129; ++i) {
        std::snprintf(line, sizeof(line), "line %d", i);
        ComputerLog_AddLine(line);
    }
    line[0] = 'X';  // the list holds its own copies
    ASSERT_EQ(ComputerLog_GetCount(), 129);
    EXPECT_STREQ(ComputerLog_GetLine(0), "line 0");
    EXPECT_STREQ(ComputerLog_GetLine(128), "line 128");
    // An index outside the list gives null on either side; it is not clamped to the nearest entry.
    EXPECT_EQ(ComputerLog_GetLine(129), nullptr);
    EXPECT_EQ(ComputerLog_GetLine(-1), nullptr);
    ComputerLog_Clear();
    EXPECT_EQ(ComputerLog_GetCount(), 0);
    // A null line still takes a place in the list and reads back as an empty string, unlike the
    // null that an index out of range gives.
    ComputerLog_AddLine(nullptr);
    EXPECT_STREQ(ComputerLog_GetLine(0), "");
}

TEST_F(ComputerPagesTest, LogScrolling) {
    struct Case {
        int32_t count, scroll;
        int32_t older, newer;
    };
    // The list shows 15 rows, so the furthest scroll is count - 15 and never below 0: 16 lines
    // allow 1, 40 lines allow 25. Scrolling newer needs no count, since it just steps down and
    // stops at 0.
    const Case cases[] = {
        {0, 0, 0, 0},   {15, 0, 0, 0},  {10, 0, 0, 0}, {16, 0, 1, 0},
        {16, 1, 1, 0},  {40, 24, 25, 23}, {40, 25, 25, 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputerLog_ScrollOlder(c.scroll, c.count), c.older) << c.count << " " << c.scroll;
        EXPECT_EQ(ComputerLog_ScrollNewer(c.scroll), c.newer) << c.count << " " << c.scroll;
    }
}

// Row 0 shows the newest entry not scrolled past; rows beyond the list show nothing.
TEST_F(ComputerPagesTest, LogRowsNewestFirst) {
    struct Case {
        int32_t row, scroll, count, entry;
    };
    // The entry is count - 1 - scroll - row: with 40 lines scrolled by 5, row 0 gives 34 and row
    // 14 gives 20. Row 15 gives -1 although entry 19 exists, because it lies below the 15 visible
    // rows. Row 3 of a 3-line list gives -1 because the sum runs below 0.
    const Case cases[] = {{0, 0, 3, 2}, {2, 0, 3, 0},   {3, 0, 3, -1},  {0, 5, 40, 34},
                          {14, 5, 40, 20}, {15, 0, 40, -1}, {0, 0, 0, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ComputerLog_RowEntry(c.row, c.scroll, c.count), c.entry) << c.row << " " << c.scroll;
    }
}

// --- Plans --------------------------------------------------------------------------------

TEST_F(ComputerPagesTest, PlanArrows) {
    struct Case {
        int32_t index, count, previous, next;
    };
    // The arrows stop at both ends and do not wrap: index 2 of 3 stays at 2. With no plans at all
    // the index stays 0 and does not become -1.
    const Case cases[] = {{0, 1, 0, 0}, {0, 3, 0, 1}, {2, 3, 1, 2}, {1, 3, 0, 2}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ComputerPlanMenu_Previous(c.index), c.previous) << c.index << "/" << c.count;
        EXPECT_EQ(ComputerPlanMenu_Next(c.index, c.count), c.next) << c.index << "/" << c.count;
    }
}

TEST_F(ComputerPagesTest, PlansJoinAndLeaveTheArray) {
    // Plans that already exist keep their places, so the new ones are expected at before and
    // before + 1.
    const int32_t before = ComputerPlan_GetCount();
    ComputerPlan* a = New<ComputerPlan>(ComputerPlan_Type);
    ComputerPlan* b = New<ComputerPlan>(ComputerPlan_Type);
    EXPECT_EQ(ComputerPlan_GetCount(), before + 2);
    // A picture that is not there leaves the plan without one.
    std::snprintf(a->fileName, sizeof(a->fileName), "%s", "LOCAL:no/such/plan.tga");
    Update(&a->task);
    EXPECT_EQ(a->picture, nullptr);
    Task_Delete(&a->task);
    EXPECT_EQ(ComputerPlan_GetCount(), before + 1);
    // Deleting the first plan closes the gap: the second moves down from before + 1 to before, so
    // an index kept across a deletion may name another plan.
    EXPECT_EQ(ComputerPlan_Get(before), &b->task);
    EXPECT_EQ(ComputerPlan_Get(before + 1), nullptr);
}

// --- Objectives ---------------------------------------------------------------------------

TEST_F(ComputerPagesTest, ObjectiveStates) {
    struct Case {
        int32_t complete, failed;
        bool multiplayer, owner;
        const char* word;
        int32_t colour;
    };
    // In single player a failure outweighs completion. In multiplayer the failed flag is ignored,
    // and a completed objective reads COMPLETE for its owner but FAILED for everyone else.
    const Case cases[] = {
        {0, 0, false, false, "INCOMPLETE", 4}, {1, 0, false, false, "COMPLETE", 2},
        {0, 1, false, false, "FAILED", 0},     {1, 1, false, false, "FAILED", 0},
        {1, 0, true, true, "COMPLETE", 2},     {1, 0, true, false, "FAILED", 0},
        {0, 1, true, true, "INCOMPLETE", 4},   {0, 0, true, false, "INCOMPLETE", 4},
    };
    for (const Case& c : cases) {
        ComputerObjective objective{};
        objective.isComplete = c.complete;
        objective.isFailed = c.failed;
        const ComputerObjectiveState s = ComputerObjectives_State(&objective, c.multiplayer, c.owner);
        EXPECT_STREQ(s.word, c.word) << c.complete << c.failed << c.multiplayer << c.owner;
        EXPECT_EQ(s.colour, c.colour) << c.word;
    }
}

TEST_F(ComputerPagesTest, ObjectiveColumn) {
    // The column scales with the screen width: 98 at 640 becomes 98 * 1024 / 640 = 156.8 at 1024.
    EXPECT_FLOAT_EQ(ComputerObjectives_ColumnX(640.0f, false), 98.0f);
    EXPECT_FLOAT_EQ(ComputerObjectives_ColumnX(640.0f, true), 200.0f);
    EXPECT_FLOAT_EQ(ComputerObjectives_ColumnX(1024.0f, false), 156.8f);
}

TEST_F(ComputerPagesTest, SummaryIsEmptyInSinglePlayer) {
    // Both buffers start with text, so the test passes only if the call itself writes the empty
    // strings.
    char tags[64] = "x";
    char current[64] = "y";
    ComputerObjectives_GetSummary(tags, sizeof(tags), current, sizeof(current));
    EXPECT_STREQ(tags, "");
    EXPECT_STREQ(current, "");
}

// --- Word wrapping ------------------------------------------------------------------------

struct WrapPlaced {
    std::string word;
    float x;
    int32_t line;
};
// Each character is 10 wide, so "aaa" measures 30, and 40 with the space after it.
float WrapTest_Measure(const char*, size_t length, void*) { return 10.0f * static_cast<float>(length); }
// The word is copied by its length, so it need not end in a terminator. The context is the vector
// handed to the wrapping call.
void WrapTest_Place(const char* word, size_t length, float x, int32_t line, void* context) {
    static_cast<std::vector<WrapPlaced>*>(context)->push_back({std::string(word, length), x, line});
}

TEST_F(ComputerPagesTest, WordWrapping) {
    struct Case {
        const char* text;
        float column;
        int32_t lines;
        std::vector<int32_t> wordLines;
    };
    // A word must be strictly narrower than the room left, so an exact fit moves to the next line.
    // Empty text gives 0 lines, not 1.
    const Case cases[] = {
        {"aaa bbb ccc", 100.0f, 2, {0, 0, 1}},     // 40 + 40, then 30 is not narrower than the 20 left
        {"aaa bbb", 80.0f, 1, {0, 0}},             // 30 is narrower than the 40 left
        {"aaa bbbb", 80.0f, 2, {0, 1}},            // 40 is not narrower than the 40 left
        {"aaaaaaaaaaaaaaa b", 100.0f, 2, {0, 1}},  // a word wider than the column stands alone
        {"x aaaaaaaaaaaaaaa y", 100.0f, 3, {0, 1, 2}},
        {"", 100.0f, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<WrapPlaced> placed;
        const int32_t lines = Computer_WrapText(c.text, c.column, WrapTest_Measure, WrapTest_Place, &placed);
        std::vector<int32_t> wordLines;
        for (const WrapPlaced& p : placed) wordLines.push_back(p.line);
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(wordLines, c.wordLines) << c.text;
        // A word that starts a line starts at the column's left edge.
        for (size_t i = 1; i < placed.size(); ++i) {
            // The first word has no word before it to compare with, so its position is not checked
            // here.
            if (placed[i].line != placed[i - 1].line) {
                EXPECT_EQ(placed[i].x, 0.0f) << placed[i].word;
            }
        }
    }
}

// --- The HQ page --------------------------------------------------------------------------

TEST_F(ComputerPagesTest, SlotsWithoutFilesAreFree) {
    EXPECT_FALSE(ComputerSaveMenu_SlotUsed(0));
    EXPECT_EQ(ComputerSaveMenu_FirstFreeSlot(), 0);
}

TEST_F(ComputerPagesTest, UploadNeedsBattery) {
    struct Case {
        float battery;
        int32_t requested;
    };
    // Only an empty battery is seen to refuse the upload; the table does not pin down where
    // between 0 and 0.2 the limit lies.
    const Case cases[] = {{0.0f, COMPUTERSAVE_STATE_NONE}, {0.2f, COMPUTERSAVE_STATE_UPLOAD},
                          {1.0f, COMPUTERSAVE_STATE_UPLOAD}};
    for (const Case& c : cases) {
        ComputerSaveMenu menu{};
        menu.state = COMPUTERSAVE_STATE_MAIN;
        menu.battery = c.battery;
        ComputerSaveMenu_ChooseUpload(&menu);
        EXPECT_EQ(menu.requestedState, c.requested) << c.battery;
    }
}

TEST_F(ComputerPagesTest, SlotChoices) {
    // Upload into an empty slot uploads at once; download from an empty slot does nothing.
    ComputerSaveMenu menu{};
    menu.state = COMPUTERSAVE_STATE_UPLOAD;
    // The same call serves both directions, and the page's current state decides what choosing a
    // slot means.
    ComputerSaveMenu_ChooseSlot(&menu, 3);
    EXPECT_EQ(menu.selectedSlot, 3);
    EXPECT_EQ(menu.requestedState, COMPUTERSAVE_STATE_UPLOADING);
    ComputerSaveMenu down{};
    down.state = COMPUTERSAVE_STATE_DOWNLOAD;
    ComputerSaveMenu_ChooseSlot(&down, 2);
    EXPECT_EQ(down.requestedState, COMPUTERSAVE_STATE_NONE);
    ComputerSaveMenu_ChooseSlot(&down, 7);  // no such slot
    EXPECT_EQ(down.requestedState, COMPUTERSAVE_STATE_NONE);
}

// The upload runs 100 steps, then the pause of 30 steps; without a player
// nothing is asked of anyone and the page stays complete.
TEST_F(ComputerPagesTest, UploadTakesOneHundredSteps) {
    ComputerSaveMenu* menu = New<ComputerSaveMenu>(ComputerSaveMenu_Type);
    Run(&menu->task);
    EXPECT_EQ(menu->state, COMPUTERSAVE_STATE_MAIN);
    // A request only takes effect in the next step, and that step does not advance the progress,
    // which is still 0 after it.
    ComputerSaveMenu_RequestState(menu, COMPUTERSAVE_STATE_UPLOADING);
    Run(&menu->task);
    ASSERT_EQ(menu->state, COMPUTERSAVE_STATE_UPLOADING);
    EXPECT_EQ(menu->progress, 0.0f);
    Run(&menu->task, 99);
    EXPECT_EQ(menu->state, COMPUTERSAVE_STATE_UPLOADING);
    EXPECT_LT(menu->progress, 1.0f);
    Run(&menu->task);
    EXPECT_EQ(menu->state, COMPUTERSAVE_STATE_COMPLETE);
    // The comparison is exact, so the progress has to end on 1 itself and not on a rounded sum
    // close to it.
    EXPECT_EQ(menu->progress, 1.0f);
    // The step that completes the upload also sets the countdown but does not count it down: 29
    // more steps leave 1, and the 30th reaches 0.
    EXPECT_EQ(menu->countdown, 30);
    Run(&menu->task, 29);
    EXPECT_EQ(menu->countdown, 1);
    Run(&menu->task);
    EXPECT_EQ(menu->countdown, 0);
}

}  // namespace
}  // namespace tv
