// Patrol paths: the cursor that walks a path's commands (start, advance,
// END loop markers), the command checks, and the list of known paths.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "game/patrolpath.h"
#include "logic_test.h"

namespace {

constexpr int PATROLTEST_PATH_ID = 70;

class PatrolPathTest : public tv::LogicTest {
protected:
    // A path with one command per entry; a WALKTO's parameter is its position + 1 (the node it walks to).
    PatrolPath* Path(std::initializer_list<int32_t> commands, int id = PATROLTEST_PATH_ID) {
        PatrolPath* path = New<PatrolPath>(PatrolPath_Type, id);
        int n = 0;
        for (int32_t value : commands) {
            PatrolPathCommand* c = New<PatrolPathCommand>(PatrolPathCommand_Type, -1, &path->base.obj.task);
            c->command = value;
            c->parameter = ++n;
            Update(&c->task);
        }
        Update(&path->base.obj.task);
        return path;
    }
    // The parameters of the commands the cursor is on after start and each advance; 0 for NULL.
    static std::vector<int> Walk(PatrolPathCursor* cursor, int startIndex, int advances) {
        PatrolPath_Start(cursor, PATROLTEST_PATH_ID, startIndex);
        std::vector<int> seen{cursor->current != nullptr ? cursor->current->parameter : 0};
        for (int i = 0; i < advances; i++) {
            PatrolPathCommand* next = PatrolPath_NextCommand(cursor);
            seen.push_back(next != nullptr ? next->parameter : 0);
        }
        return seen;
    }
};

constexpr int32_t W = PATROLPATHCOMMAND_WALKTO;
constexpr int32_t E = PATROLPATHCOMMAND_END;

TEST_F(PatrolPathTest, CursorWalksTheCommands) {
    struct Case {
        const char* name;
        std::initializer_list<int32_t> commands;
        int start;
        std::vector<int> seen;  // the start's command, then each advance (0: NULL)
        int current;            // the cursor's command at the end
    };
    const Case cases[] = {
        {"[walk A, walk B] runs round", {W, W}, 0, {1, 2, 1, 2, 1}, 1},
        {"[walk A, END, walk B, walk C] runs its tail once", {W, E, W, W}, 0, {1, 3, 4, 0, 0}, 4},
        {"a start at an END moves past it (it is no marker yet)", {W, E, W, W}, 1, {3, 4, 1, 3}, 3},
        {"a start after an END knows it as the marker", {W, E, W, W}, 3, {4, 0}, 4},
        {"a start at a last END goes to the first command", {W, W, E}, 2, {1, 2, 0}, 3},
        {"a last END without a marker is passed once", {W, W, E}, 0, {1, 2, 0, 0}, 3},
        {"a start past the end names no command", {W, W}, 5, {0, 1, 2}, 2},
        {"a negative start names no command", {W, W}, -1, {0, 1}, 1},
        {"a lone END", {E}, 0, {1, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatrolPath* path = Path(c.commands);
        PatrolPathCursor cursor{};
        EXPECT_EQ(Walk(&cursor, c.start, static_cast<int>(c.seen.size()) - 1), c.seen);
        EXPECT_EQ(cursor.path, path);
        ASSERT_NE(cursor.current, nullptr);
        EXPECT_EQ(cursor.current->parameter, c.current);
        Task_Delete(&path->base.obj.task);
    }
}

// The cursor's own fields start as documented; an unknown or empty path leaves no path.
TEST_F(PatrolPathTest, StartPlacesTheCursor) {
    Path({W, W});
    PatrolPathCursor cursor{};
    PatrolPath_Start(&cursor, PATROLTEST_PATH_ID, 0);
    EXPECT_EQ(cursor.byte0, 0);
    EXPECT_EQ(cursor.byte1, 1);
    for (int32_t word : cursor.user) EXPECT_EQ(word, -1);
    EXPECT_EQ(cursor.loopMarker, nullptr);
    PatrolPath_Start(&cursor, 71, 0);
    EXPECT_EQ(cursor.path, nullptr) << "no path with that id";
    EXPECT_EQ(PatrolPath_NextCommand(&cursor), nullptr);
    Path({}, 72);
    PatrolPath_Start(&cursor, 72, 0);
    EXPECT_EQ(cursor.path, nullptr) << "a path without commands";
}

TEST_F(PatrolPathTest, TwoEndsInARowAreFatal) {
    Path({W, E, E, W});
    PatrolPathCursor cursor{};
    PatrolPath_Start(&cursor, PATROLTEST_PATH_ID, 0);
    EXPECT_FATAL(PatrolPath_NextCommand(&cursor), "END command following END command");
}

// A command outside -1..11 becomes -1 when its data is updated; the expression decides the condition,
// its value converted to an integer and narrowed to 8 bits.
TEST_F(PatrolPathTest, CommandsAndConditions) {
    PatrolPath* path = New<PatrolPath>(PatrolPath_Type, PATROLTEST_PATH_ID);
    PatrolPathCommand* c = New<PatrolPathCommand>(PatrolPathCommand_Type, -1, &path->base.obj.task);
    EXPECT_EQ(c->command, -1);
    EXPECT_EQ(c->parameter, -1);
    EXPECT_EQ(c->nodeId, -1);
    for (auto [value, kept] : {std::pair{42, -1}, {-2, -1}, {12, -1}, {11, 11}, {0, 0}, {-1, -1}}) {
        c->command = value;
        Update(&c->task);
        EXPECT_EQ(PatrolPathCommand_GetCommand(c), kept) << value;
    }
    EXPECT_FALSE(PatrolPathCommand_TestCondition(c)) << "no expression";
    for (auto [text, holds] : {std::pair{"0.5", false}, {"1", true}, {"256", false}, {"-1", true}, {"1 +", false}}) {
        SetText(&c->expression.source, text);
        Update(&c->task);
        EXPECT_EQ(PatrolPathCommand_TestCondition(c), holds) << text;
    }
    EXPECT_EQ(Eval("PATROLPATHCOMMAND_SET_UPPERBODY_ANIM"), 11.0);
    EXPECT_EQ(Eval("PATROLPATHCOMMAND_NONE"), -1.0);
}

// Paths are found by their level task id once updated, and forgotten when deleted.
TEST_F(PatrolPathTest, KnownPathsList) {
    PatrolPath* a = Path({W}, 70);
    PatrolPath* b = Path({W, W}, 71);
    EXPECT_EQ(PatrolPath_Find(70), a);
    EXPECT_EQ(PatrolPath_Find(71), b);
    EXPECT_EQ(b->commandCount, 2);
    Update(&a->base.obj.task);
    EXPECT_EQ(PatrolPath_Find(70), a) << "updated twice, listed once";
    Task_Delete(&a->base.obj.task);
    EXPECT_EQ(PatrolPath_Find(70), nullptr);
    EXPECT_EQ(PatrolPath_Find(71), b);
    PatrolPath* unnamed = New<PatrolPath>(PatrolPath_Type);
    Update(&unnamed->base.obj.task);
    EXPECT_EQ(unnamed->levelId, -1);
    EXPECT_EQ(unnamed->listed, 0);
}

}  // namespace
